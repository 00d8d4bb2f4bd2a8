// File names of the exporters from their templates.
#include <gtest/gtest.h>

#include "base/reflect_define.h"
#include "cindrova2/nodes/kinds.h"
#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/nodes/node_export_templates.h"
#include "cindrova2/nodes/node_render.h"
#include "cindrova2/nodes/tests/kind_fixture.h"

namespace nodes_test::templates {

// The fields of the particle and volume exporters that the builders read.
struct Node_Export_Particles {
    graph::Node node;
    std::string directory;
    std::string filename;
    graph::Integer numbering_offset;
};
BASE_REFLECT_DECLARE(Node_Export_Particles);
BASE_REFLECT_RECORD(Node_Export_Particles, (node, directory, filename, numbering_offset))

namespace {

using nodes::Template_Variables;

struct Export_Templates : Kind_Fixture {
    graph::Node_Info particles_info;
    void SetUp() override {
        ASSERT_TRUE(nodes::register_node_render(&registry));
        ASSERT_TRUE(nodes::register_node_camera(&registry));
        particles_info.base.label = "Export: VDB";
        ASSERT_TRUE(graph::registry_add_node<Node_Export_Particles>(&registry, &particles_info));
    }
};

TEST_F(Export_Templates, ParticleAndVolumeFileNames) {
    auto* e = make<Node_Export_Particles>();
    e->directory = "dir";
    struct Case {
        std::string filename;
        int64_t frame;
        double offset;
        std::string want;
    };
    const Case cases[] = {
        {"out_####", 7, 0, "dir/out_0007.abc"},
        {"out", 7, 0, "dir/out_7.abc"},
        {"out_", 7, 0, "dir/out_7.abc"},
        {"x#", 3, 0, "dir/x3.abc"},
        {"a##b###", 12, 0, "dir/a12b012.abc"},
        {"a##b###", 12345, 0, "dir/a12345b12345.abc"},
        // A run of any width pads to it.
        {"f" + std::string(25, '#'), 42, 0, "dir/f" + std::string(23, '0') + "42.abc"},
        {"out", -1, 100, "dir/out.abc"},
        {"##", -5, 0, "dir/##.abc"},
        {"out", 5, 100.4, "dir/out_105.abc"},
        {"out", 5, 100.5, "dir/out_106.abc"},
        {"x.y", 3, 0, "dir/x.y_3.abc"},
        // The extension in the name is not doubled, in any case; another one stays part of the name.
        {"out_####.abc", 7, 0, "dir/out_0007.abc"},
        {"out.ABC", 7, 0, "dir/out_7.abc"},
        {"out.abc", -1, 0, "dir/out.abc"},
        {".abc", 2, 0, "dir/.abc_2.abc"},
        {"out.vdb", 7, 0, "dir/out.vdb_7.abc"},
        {"$(safenode)_#", 1, 0, "dir/export_vdb_1.abc"},
        {"$(node)", 1, 0, "dir/Export: VDB_1.abc"},
    };
    for (const Case& c : cases) {
        e->filename = c.filename;
        e->numbering_offset = c.offset;
        EXPECT_EQ(nodes::node_export_particles_get_filename(&e->node, c.frame, {}), c.want) << c.filename;
    }
    e->directory = "";
    e->filename = "shot";
    e->numbering_offset = 0;
    EXPECT_EQ(nodes::node_export_vdb_get_filename(&e->node, 2, {}), "/shot_2.vdb");
    e->filename = "output_#####.vdb";
    EXPECT_EQ(nodes::node_export_vdb_get_filename(&e->node, 2, {}), "/output_00002.vdb");
}

TEST_F(Export_Templates, FrameNumbersGoWhereTheTemplateHasItsRuns) {
    auto* e = make<Node_Export_Particles>();
    e->directory = "/renders/take#";
    e->filename = "out_###";
    EXPECT_EQ(nodes::node_export_particles_get_filename(&e->node, 4, {}), "/renders/take4/out_004.abc");
    e->directory = "/renders/frame_##";
    e->filename = "out";
    EXPECT_EQ(nodes::node_export_particles_get_filename(&e->node, 4, {}), "/renders/frame_04/out.abc");
    // A "#" that a variable brings along is part of a name, not a run.
    const Template_Variables folder = {{"$(project_dir)", "/renders/take#2"}, {"$(take)", "#"}};
    e->directory = "$(project_dir)";
    e->filename = "out_###";
    EXPECT_EQ(nodes::node_export_particles_get_filename(&e->node, 4, folder), "/renders/take#2/out_004.abc");
    e->filename = "out_$(take)";
    EXPECT_EQ(nodes::node_export_particles_get_filename(&e->node, 4, folder), "/renders/take#2/out_#_4.abc");
    e->filename = "out";
    e->directory = "/renders/v1.5";
    EXPECT_EQ(nodes::node_export_particles_get_filename(&e->node, 4, {}), "/renders/v1.5/out_4.abc");
    // A node label with a slash names a file, not a folder.
    e->node.label = "fire/smoke";
    e->filename = "$(node)_##";
    EXPECT_EQ(nodes::node_export_particles_get_filename(&e->node, 4, {}), "/renders/v1.5/fire_smoke_04.abc");
    // The safe label keeps its final "_"; next to the template's own "_" it makes no second one.
    e->node.label = "\u00dcber Node!";
    const std::pair<const char*, const char*> safe_cases[] = {
        {"$(safenode)", "/renders/v1.5/ber_node_.abc"},
        {"$(safenode)x", "/renders/v1.5/ber_node_x.abc"},
        {"$(safenode)_##", "/renders/v1.5/ber_node_##.abc"},
        {"a_$(safenode)$(safenode)_", "/renders/v1.5/a_ber_node_ber_node_.abc"},
    };
    for (const auto& [filename, want] : safe_cases) {
        e->filename = filename;
        EXPECT_EQ(nodes::node_export_particles_get_filename(&e->node, -1, {}), want) << filename;
    }
    e->filename = "$(safenode)";
    EXPECT_EQ(nodes::node_export_particles_get_filename(&e->node, 4, {}), "/renders/v1.5/ber_node_4.abc");
}

TEST_F(Export_Templates, VariablesExpand) {
    Template_Variables table = {{"$(a)", "$(b)"}, {"$(b)", "x"}, {"$(c)", "$(c)"}};
    std::string text = "$(a)-$(b)";
    nodes::expand_variables(&text, table);
    EXPECT_EQ(text, "x-x");  // $(a) gave $(b), expanded later in the same pass
    Template_Variables reversed = {{"$(b)", "x"}, {"$(a)", "$(b)"}};
    text = "$(a)";
    nodes::expand_variables(&text, reversed);
    EXPECT_EQ(text, "$(b)");
    text = "$(a)";
    nodes::expand_variables_repeated(&text, reversed);
    EXPECT_EQ(text, "x");
    // A value that names itself stops after eight passes.
    text = "$(c)";
    nodes::expand_variables_repeated(&text, table);
    EXPECT_EQ(text, "$(c)");
}

TEST_F(Export_Templates, RenderFileNames) {
    auto* r = make<nodes::Node_Render>();
    r->directory = "out";
    const Template_Variables project = {{"$(project)", "demo"}};
    const std::string layer = "Emissive + Scattering";
    EXPECT_EQ(nodes::node_render_get_filename(r, &layer, 3, project), "out/demo_emissive_and_scattering.png");
    r->filename = "$(name)_$(colrow)_$(node)_##";
    r->file_type = nodes::Exported_Image_File_Type::Exr;
    EXPECT_EQ(nodes::node_render_get_filename(r, &layer, 3, project), "out/Emissive + Scattering_8x8_Render_##.exr");
    // Without a layer name the node's own placeholders stay.
    EXPECT_EQ(nodes::node_render_get_filename(r, nullptr, 3, project), "out/$(name)_$(colrow)_$(node)_##.exr");

    r->export_mode = nodes::Export_Image_Mode::Sequence;
    r->numbering_offset = 10;
    r->file_type = nodes::Exported_Image_File_Type::Tga;
    r->filename = "$(safename)_$(colrow)";
    const std::string all = "Render All";
    EXPECT_EQ(nodes::node_render_get_filename(r, &all, 3, project), "out/render_all_$(colrow)_13.tga");
    r->filename = "$(safecamera)_####";
    EXPECT_EQ(nodes::node_render_get_filename(r, &all, 3, project), "out/$(safecamera)_0013.tga");
    auto* camera = make<nodes::Node_Camera>();
    camera->node.label = "Main/Cam";
    graph::link_pin(camera->node.outputs[0], r->node.inputs[0]);
    r->filename = "$(camera)-$(safecamera)_####";
    EXPECT_EQ(nodes::node_render_get_filename(r, &all, 3, project), "out/Main_Cam-main_cam_0013.tga");
    const std::string sliced = "a/b";
    r->filename = "$(name)";
    EXPECT_EQ(nodes::node_render_get_filename(r, &sliced, 1, project), "out/a_b_11.tga");
    // A name ending in a bracket leaves no separator of its own beside the template's.
    const std::string six_point = "Six Point 1 (TLR)";
    r->filename = "output_$(safename)_#####";
    r->numbering_offset = 0;
    r->file_type = nodes::Exported_Image_File_Type::Png;
    EXPECT_EQ(nodes::node_render_get_filename(r, &six_point, 0, project), "out/output_six_point_1_tlr_00000.png");
    camera->node.label = "Cam (1)";
    r->filename = "$(safecamera)_$(safenode)_#";
    r->node.label = "Beauty.";
    EXPECT_EQ(nodes::node_render_get_filename(r, &six_point, 2, project), "out/cam_1_beauty_2.png");
}

}  // namespace
}  // namespace nodes_test::templates
