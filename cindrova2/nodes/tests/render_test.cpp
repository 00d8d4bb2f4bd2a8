// The Render node: rows of captured passes, channel routing, tabs, and the
// rows and links saved as metadata.
#include <gtest/gtest.h>

#include <cstring>

#include "cindrova2/nodes/kinds.h"
#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/nodes/node_render.h"
#include "cindrova2/nodes/tests/kind_fixture.h"

namespace nodes_test::render {
namespace {

using cindrova_simulator::Capture_Type;
using nodes::Node_Render;
using nodes::Node_Render_Channel;

struct Render_Node : Kind_Fixture {
    void SetUp() override {
        ASSERT_TRUE(nodes::register_node_render(&registry));
        ASSERT_TRUE(nodes::register_node_camera(&registry));
    }
    std::vector<std::string> list(Node_Render* r, std::string_view tab) { return listing(&r->node, tab); }
};

bool linked(const Node_Render_Channel& a, const Node_Render_Channel& b) {
    const auto count = [](const Node_Render_Channel& x, const Node_Render_Channel& y) {
        return std::count(x.links.begin(), x.links.end(), &y);
    };
    return count(a, b) == 1 && count(b, a) == 1;
}

std::vector<graph::u8> records(std::initializer_list<std::array<graph::i64, 4>> links) {
    std::vector<graph::u8> bytes;
    for (const auto& l : links)
        for (graph::i64 v : l)
            for (int i = 0; i < 8; i++) bytes.push_back(graph::u8(graph::u64(v) >> (8 * i)));
    return bytes;
}

void expect_default_rows(Node_Render* r) {
    ASSERT_EQ(r->rows.size(), 2u);
    const auto& all = *r->rows[0];
    const auto& alpha = *r->rows[1];
    EXPECT_EQ(all.src.type, Capture_Type::Render_All);
    EXPECT_EQ(all.dst.name, "Render All");
    EXPECT_EQ(all.dst.channel_count, 4);
    for (int c = 0; c < 3; c++) EXPECT_TRUE(linked(all.src.channels[c], all.dst.channels[c])) << c;
    EXPECT_TRUE(all.src.channels[3].links.empty());
    EXPECT_EQ(alpha.src.type, Capture_Type::Alpha);
    EXPECT_EQ(alpha.dst.name, "Alpha");
    EXPECT_EQ(alpha.dst.channel_count, 1);
    ASSERT_EQ(alpha.src.channels[0].links.size(), 1u);
    EXPECT_TRUE(linked(alpha.src.channels[0], all.dst.channels[3]));
    EXPECT_TRUE(alpha.dst.channels[0].links.empty());
}

TEST_F(Render_Node, NewNodeExportsRenderAllWithAlpha) {
    Node_Render* r = make<Node_Render>();
    EXPECT_EQ(r->node.info->parameter_count, 60);
    EXPECT_TRUE(r->node.info->exporter);
    EXPECT_EQ(r->filename, "$(project)_$(safename)");
    EXPECT_DOUBLE_EQ(r->display_scale_multiplier, 100);
    expect_default_rows(r);
}

TEST_F(Render_Node, RowsAndLinks) {
    Node_Render* r = make<Node_Render>();
    nodes::Node_Render_Row* mv = nodes::node_render_add_row(r, Capture_Type::Motion_Vector, false);
    EXPECT_EQ(mv->dst.channel_count, 3);
    EXPECT_EQ(mv->dst.name, "Motion Vector");
    for (int c = 0; c < 3; c++) EXPECT_TRUE(linked(mv->src.channels[c], mv->dst.channels[c]));
    EXPECT_EQ(nodes::capture_type_source_channel_name(Capture_Type::Motion_Vector, 2), "Z");
    nodes::Node_Render_Row* depth = nodes::node_render_add_row(r, Capture_Type::Depth, true);
    EXPECT_EQ(r->rows[0].get(), depth);
    EXPECT_EQ(depth->dst.channel_count, 1);
    EXPECT_EQ(depth->src.channels[0].links.size(), 1u);

    // HDR follows the colour rows.
    r->rows[1]->src.hdr = true;  // Render All
    EXPECT_TRUE(nodes::node_render_add_row(r, Capture_Type::Shapes_All, false)->src.hdr);
    EXPECT_FALSE(nodes::node_render_add_row(r, Capture_Type::Temperature, false)->src.hdr);

    // A destination has one source; relinking a pair keeps one link.
    nodes::node_render_link_channels(&mv->src.channels[0], &depth->dst.channels[0]);
    EXPECT_TRUE(depth->src.channels[0].links.empty());
    EXPECT_TRUE(linked(mv->src.channels[0], depth->dst.channels[0]));
    EXPECT_EQ(mv->src.channels[0].links.size(), 2u);  // its own R and depth's R
    nodes::node_render_link_channels(&mv->src.channels[0], &depth->dst.channels[0]);
    EXPECT_EQ(mv->src.channels[0].links.size(), 2u);
    EXPECT_EQ(depth->dst.channels[0].links.size(), 1u);

    const nodes::Channel_Indices at = nodes::node_render_channel_to_indices(r, &depth->dst.channels[0]);
    EXPECT_TRUE(at.found);
    EXPECT_EQ(at.row, 0);
    EXPECT_EQ(at.channel, 0);

    // Removing rows drops their links on both sides.
    nodes::node_render_remove_row(r, depth);
    EXPECT_EQ(mv->src.channels[0].links.size(), 1u);
    while (r->rows.size() > 3) nodes::node_render_remove_row(r, r->rows.back().get());
    nodes::node_render_remove_row(r, r->rows.back().get());
    EXPECT_EQ(r->export_preview_idx, 1);
    nodes::node_render_remove_row(r, r->rows.back().get());
    nodes::node_render_remove_row(r, r->rows.back().get());
    EXPECT_EQ(r->export_preview_idx, 0);
    EXPECT_TRUE(r->rows.empty());
}

TEST_F(Render_Node, UpdateCutsChannelsBeyondThePassAndTheLayer) {
    Node_Render* r = make<Node_Render>();
    nodes::Node_Render_Row* depth = nodes::node_render_add_row(r, Capture_Type::Depth, false);
    nodes::node_render_link_channels(&depth->src.channels[2], &r->rows[0]->dst.channels[3]);
    r->rows[0]->dst.channel_count = 2;
    r->node.vtable->update(&r->node);
    EXPECT_TRUE(depth->src.channels[2].links.empty());
    EXPECT_TRUE(r->rows[0]->dst.channels[2].links.empty());
    EXPECT_TRUE(r->rows[0]->dst.channels[3].links.empty());
    EXPECT_TRUE(r->rows[1]->src.channels[0].links.empty());  // Alpha fed channel A
    EXPECT_TRUE(linked(r->rows[0]->src.channels[1], r->rows[0]->dst.channels[1]));
}

TEST_F(Render_Node, MetadataRoundTrip) {
    Node_Render* r = make<Node_Render>();
    const auto entries = write_metadata(&r->node);
    ASSERT_EQ(entries.size(), 13u);
    const char* keys[] = {"row.0.active", "row.0.src.type", "row.0.src.hdr", "row.0.dst.name",
                          "row.0.dst.channel_count", "row.0.src.background_color"};
    for (int i = 0; i < 6; i++) EXPECT_EQ(entries[size_t(i)].key, keys[i]);
    EXPECT_EQ(entries[7].key, "row.1.src.type");
    EXPECT_EQ(std::get<graph::i64>(entries[7].value), 8);
    EXPECT_EQ(entries[12].key, "channel_links");
    EXPECT_EQ(std::get<std::vector<graph::u8>>(entries[12].value),
              records({{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 2, 0, 2}, {1, 0, 0, 3}}));

    Node_Render* back = make<Node_Render>();
    nodes::node_render_add_row(back, Capture_Type::Smoke, false);
    read_metadata(&back->node, entries);
    expect_default_rows(back);

    // A node without rows still writes the (empty) link list.
    while (!back->rows.empty()) nodes::node_render_remove_row(back, back->rows.back().get());
    const auto empty = write_metadata(&back->node);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_TRUE(std::get<std::vector<graph::u8>>(empty[0].value).empty());
}

TEST_F(Render_Node, ALinkToAnotherNodesChannelStopsTheWriter) {
    Node_Render* r = make<Node_Render>();
    Node_Render* other = make<Node_Render>();
    nodes::node_render_link_channels(&r->rows[0]->src.channels[3], &other->rows[0]->dst.channels[3]);
    EXPECT_DEATH(write_metadata(&r->node), "channel \\(0x[0-9a-f]+\\) is not contained in node \\(0x[0-9a-f]+\\)");
}

TEST_F(Render_Node, ReadMetadataTakesDefaultsAndDistrustsTheFile) {
    using E = graph::Metadata_Entry;
    Node_Render* r = make<Node_Render>();
    std::vector<graph::u8> links = records({{0, 0, 1, 0},      // good
                                            {5, 0, 0, 0},      // no such source row
                                            {0, 0, -1, 0},     // negative row
                                            {0, 4, 1, 1},      // no such channel
                                            {1, 0, 0, 99},
                                            {0, 1, 1, 1}});    // good
    links.resize(links.size() + 20);                            // a trailing partial record
    read_metadata(&r->node, {E{"row.0.active", false},          // its value is not looked at
                             E{"row.0.src.type", graph::i64(200)},  // no such pass
                             E{"row.0.dst.channel_count", graph::i64(1000)}, E{"row.1.active", true},
                             E{"row.1.src.type", std::string("Depth")}, E{"row.1.dst.channel_count", graph::i64(-3)},
                             E{"row.1.dst.name", graph::i64(4)}, E{"row.1.src.hdr", true},
                             E{"row.1.src.background_color", std::array<double, 3>{0.1, 0.2, 0.3}},
                             E{"row.3.active", true},  // after a gap: not read
                             E{"channel_links", links}});
    ASSERT_EQ(r->rows.size(), 2u);
    EXPECT_EQ(r->rows[0]->src.type, Capture_Type::Render_Viewport);
    EXPECT_EQ(r->rows[0]->dst.name, "Render Viewport");
    EXPECT_EQ(r->rows[0]->dst.channel_count, 4);
    EXPECT_EQ(r->rows[1]->src.type, Capture_Type::Render_Viewport);
    EXPECT_EQ(r->rows[1]->dst.channel_count, 1);
    EXPECT_EQ(r->rows[1]->dst.name, "Render Viewport");
    EXPECT_TRUE(r->rows[1]->src.hdr);
    EXPECT_EQ(r->rows[1]->src.background_color, (std::array<double, 3>{0.1, 0.2, 0.3}));
    EXPECT_TRUE(linked(r->rows[0]->src.channels[0], r->rows[1]->dst.channels[0]));
    EXPECT_TRUE(linked(r->rows[0]->src.channels[1], r->rows[1]->dst.channels[1]));
    EXPECT_EQ(r->rows[0]->src.channels[0].links.size(), 1u);
    r->node.vtable->update(&r->node);  // the cut of channel B beyond count 1 leaves no dangling link
    EXPECT_TRUE(r->rows[0]->src.channels[1].links.empty());

    // Absent entries: a missing channel count gives 3; no row 0 leaves no rows.
    read_metadata(&r->node, {E{"row.0.active", true}});
    ASSERT_EQ(r->rows.size(), 1u);
    EXPECT_EQ(r->rows[0]->dst.channel_count, 3);
    read_metadata(&r->node, {});
    EXPECT_TRUE(r->rows.empty());
}

TEST_F(Render_Node, ExportTab) {
    Node_Render* r = make<Node_Render>();
    EXPECT_EQ(list(r, "Render Passes"), (std::vector<std::string>{"#capture_types"}));
    EXPECT_EQ(list(r, "Export"), (std::vector<std::string>{"export_mode", "sizes.flipbook_size",
                                                           "sizes.flipbook_col_row", "#flipbook_col_row", "#space",
                                                           "first_frame", "unbounded_num_frames", "stride_frames",
                                                           "numbering_offset", "absolute_frames", "#space", "#filepath",
                                                           "#export_now"}));
    r->unbounded_num_frames = 65;
    EXPECT_EQ(list(r, "Export")[6].rfind("#attention unbounded_num_frames The number of frames exceeds", 0), 0u);
    r->export_mode = nodes::Export_Image_Mode::Sequence;
    EXPECT_EQ(list(r, "Export"), (std::vector<std::string>{"export_mode", "sizes.sprite_size", "#space", "first_frame",
                                                           "unbounded_num_frames", "stride_frames", "numbering_offset",
                                                           "absolute_frames", "#space", "#filepath", "#export_now"}));
    // A camera upstream with another aspect.
    auto* camera = make<nodes::Node_Camera>();
    graph::link_pin(camera->node.outputs[0], r->node.inputs[0]);
    EXPECT_EQ(list(r, "Export")[1], "sizes.sprite_size");
    camera->display_resolution = {{graph::Integer(400), graph::Integer(200)}};
    EXPECT_EQ(list(r, "Export")[1],
              "#attention sizes.sprite_size Camera's aspect ratio does not match Render node's aspect ratio");
    camera->node.label = "Shot cam";
    r->export_mode = nodes::Export_Image_Mode::Flipbook;
    EXPECT_EQ(list(r, "Export")[1],
              "#attention sizes.flipbook_size Shot cam's aspect ratio does not match Render node's aspect ratio");
}

TEST_F(Render_Node, RenderSettingsFollowTheRows) {
    Node_Render* r = make<Node_Render>();
    const std::vector<std::string> common = {
        "render.common.blend_mode", "render.common.invert_render_alpha", "render.common.shapes_rendering",
        "render.common.shapes_masking", "render.common.invert_shapes_alpha", "render.common.volume_occludes_particles",
        "render.common.particles_occlude_volume", "render.common.render_volume", "render.common.render_particles"};
    EXPECT_EQ(list(r, "Render Settings"), common);
    r->render.common.blend_mode = cindrova_simulator::Blend_Mode::Straight_Alpha;
    EXPECT_EQ(list(r, "Render Settings")[1], "render.common.emissive_alpha_mode");
    r->render.common.blend_mode = cindrova_simulator::Blend_Mode::Premultiplied_Alpha;

    nodes::node_render_add_row(r, Capture_Type::Sixpoint_BBF, false);
    nodes::node_render_add_row(r, Capture_Type::Sixpoint_TLR, false);
    nodes::node_render_add_row(r, Capture_Type::Depth, false);
    std::vector<std::string> want = common;
    want.insert(want.end(), {"#space", "render.depth.depth_min", "render.depth.depth_max", "#space",
                             "render.six_point.six_points_world_space", "render.six_point.six_points_black_background",
                             "render.six_point.six_points_density_boost", "render.six_point.six_points_exposure",
                             "render.six_point.six_points_gamma", "render.six_point.six_points_blacks",
                             "render.six_point.six_points_whites", "render.six_point.six_points_per_direction_params",
                             "render.six_point.six_points_global_att_pc"});
    EXPECT_EQ(list(r, "Render Settings"), want);
    r->render.six_point.six_points_per_direction_params = true;
    const auto with_directions = list(r, "Render Settings");
    ASSERT_EQ(with_directions.size(), want.size() - 1 + 3 + 1 + 3);
    EXPECT_EQ(with_directions.back(), "render.six_point.six_points_global_att_pc_fr");
    for (const std::string& k : with_directions) {
        if (k[0] != '#') {
            EXPECT_TRUE(r->node.info->parameter_name_map.count(k)) << k;
        }
    }
    EXPECT_TRUE(list(r, "Nothing").empty());
}

}  // namespace
}  // namespace nodes_test::render
