// The GPU side of image exports: read-backs through the ring into the
// export images (rows flipped, channels routed, luminance), the writers
// (PNG checked with Python's imaging library, multi-layer and multi-part
// EXR with exrheader and oiiotool), flipbook sheets, the per-frame driver
// over a whole export, writer failures, cancel and the thumbnail export.
#include <unistd.h>

#include <cmath>
#include <deque>
#include <set>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "base/gl/gl.h"
#include "base/half.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/program_table_data.h"
#include "cindrova2/simulator/shader_preprocess.h"
#include "cindrova2/simulator/simulator_run.h"
#include "cindrova2/simulator_setup/simulator_setup.h"
#include "cindrova2/simulator_setup/simulator_setup_run.h"
#include "cindrova2/nodes/node_collider.h"
#include "cindrova2/nodes/node_emitter.h"
#include "cindrova2/nodes/node_export_particles.h"
#include "cindrova2/nodes/node_export_vdb.h"
#include "cindrova2/nodes/node_forces.h"
#include "cindrova2/nodes/node_ground.h"
#include "cindrova2/nodes/node_import.h"
#include "cindrova2/nodes/node_lights.h"
#include "cindrova2/nodes/node_particles_emitter.h"
#include "cindrova2/nodes/node_scene.h"
#include "cindrova2/simulator/model_upload.h"
#include "cindrova2/simulator_setup/simulator_setup_models.h"
#include "cindrova2/export/tests/export_metadata.h"
#include "cindrova2/nodes/node_shading.h"
#include "cindrova2/nodes/node_shape_primitive.h"
#include "cindrova2/nodes/node_skybox.h"
#include "cindrova2/nodes/node_volume.h"
#include "cindrova2/simulator/textures.h"
#include "cindrova2/simulator_setup/tests/simulator_gl_checks.h"
#include "testing/gl_checks/gl_checks.h"
#include "cindrova2/export/tests/export_fixture.h"
#include "kam/image.h"

using cindrova_simulator::Capture_Type;
using namespace cindrova2;
using export_test::Export_Fixture;
using export_test::pil_pixel;
using export_test::pil_read;
using export_test::run_tool;
using TN = cindrova_simulator::Texture_Name;

namespace {

// A capture target of w x h whose current texture holds a pattern: the GL
// row r (bottom-up) of column c is (c * 10, r * 20, 200 - c, 255 - r * 3) / 255.
cindrova_simulator::Texture_Swap_Chain pattern_chain(int w, int h, int shift = 0) {
    cindrova_simulator::Texture_Swap_Chain chain = cindrova_simulator::make_texture_chain(
        TN::External, cindrova_simulator::Internal_Texture_Format::RGBA16F, uint32_t(w), uint32_t(h), 0, true,
        cindrova_simulator::Texture_Addressing_Mode::Clamp, false, 3);
    std::vector<float> texels(size_t(w * h * 4));
    for (int r = 0; r < h; r++)
        for (int c = 0; c < w; c++) {
            float* t = &texels[size_t((r * w + c) * 4)];
            t[0] = float(c * 10 + shift) / 255.0f;
            t[1] = float(r * 20) / 255.0f;
            t[2] = float(200 - c) / 255.0f;
            t[3] = float(255 - r * 3) / 255.0f;
        }
    gl::glBindTexture(GL_TEXTURE_2D, GLuint(chain.current_handle));
    gl::glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_FLOAT, texels.data());
    gl::glBindTexture(GL_TEXTURE_2D, 0);
    return chain;
}

// A chain of w x h filled with one colour.
cindrova_simulator::Texture_Swap_Chain color_chain(int w, int h, const float rgba[4]) {
    cindrova_simulator::Texture_Swap_Chain chain = cindrova_simulator::make_texture_chain(
        TN::External, cindrova_simulator::Internal_Texture_Format::RGBA16F, uint32_t(w), uint32_t(h), 0, true,
        cindrova_simulator::Texture_Addressing_Mode::Clamp, false, 3);
    std::vector<float> texels(size_t(w * h * 4));
    for (size_t i = 0; i < texels.size(); i++) texels[i] = rgba[i % 4];
    gl::glBindTexture(GL_TEXTURE_2D, GLuint(chain.current_handle));
    gl::glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_FLOAT, texels.data());
    gl::glBindTexture(GL_TEXTURE_2D, 0);
    return chain;
}

int luminance8(int r, int g, int b) {
    const float l =
        0.2126f * std::pow(float(r), 2.2f) + 0.7152f * std::pow(float(g), 2.2f) + 0.0722f * std::pow(float(b), 2.2f);
    return int(std::trunc(std::pow(l, 0.45454547f)));
}

struct Readback_Test : Export_Fixture {
    // Waits for every write request and collects them as the driver does.
    void wait_for_writes() {
        for (kam::Resource* r : state.readback_queue.requests) {
            EXPECT_EQ(kam::wait(r), kam::Status::COMPLETED) << kam::resource_private(r)->handler;
            kam::dispose(r);
        }
        state.readback_queue.requests.clear();
    }
    // Reads the capture of one frame of the node back into its images and writes them.
    bool read_back_frame(nodes::Node_Render* r, const cindrova_simulator::Texture_Swap_Chain& chain, int64_t k,
                         int64_t frame) {
        Readback_Queue& q = state.readback_queue;
        Readback_Frame& f = readback_begin_frame(q);
        Export_Group* group = export_group_get_by_node_id(state, r->node.id);
        const Export_Cell cell = export_cell(r, k);
        for (auto& capture : group->captures) readback_issue(q, f, *capture, chain, cell);
        f.nodes.push_back(r);
        f.node_frames.push_back(frame);
        f.node_cells.push_back(k);
        f.frame = frame;
        q.read_index++;
        return async_buffer_read(state, f);
    }
};

TEST_F(Readback_Test, RowsComeOutTopDownAndChannelsFollowTheirLinks) {
    REQUIRE_EXPORT_GL();
    const int W = 70, H = 67;  // more than one 64-pixel tile each way
    nodes::Node_Render* r = render_node("$(safename)_###", W, H);
    // Colour: red and blue swapped, green kept. Luma: the source's channel A
    // (component 3) is the luminance. Both rows share one capture.
    nodes::Node_Render_Row* color = add_row(r, Capture_Type::Render_Viewport, "Color", 3, {{0, 2}, {1, 1}, {2, 0}});
    add_row(r, Capture_Type::Render_Viewport, "Luma", 2, {{3, 0}, {0, 1}});
    (void)color;
    ASSERT_TRUE(export_group_init(state, r, -1));
    Export_Group* group = export_group_get_by_node_id(state, r->node.id);
    ASSERT_EQ(group->images.size(), 2u);
    ASSERT_EQ(group->captures.size(), 1u);
    ASSERT_EQ(group->captures[0]->routes.size(), 2u);

    cindrova_simulator::Texture_Swap_Chain chain = pattern_chain(W, H);
    ASSERT_TRUE(read_back_frame(r, chain, 0, 7));
    wait_for_writes();
    cindrova_simulator::delete_texture_chain(chain);

    const std::vector<std::string> c = pil_read(root + "/color_007.png");
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(c[0], "70 67 RGB");
    const std::vector<std::string> l = pil_read(root + "/luma_007.png");
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l[0], "70 67 LA");
    struct Probe {
        int x, y;
    };
    for (const Probe p : {Probe{0, 0}, Probe{69, 0}, Probe{5, 66}, Probe{64, 63}, Probe{33, 64}}) {
        const int gl_row = H - 1 - p.y;  // the image is top-down
        const int R = p.x * 10 % 256, G = gl_row * 20, B = 200 - p.x;
        const int Rv = p.x * 10 > 255 ? 255 : R;
        const int Gv = G > 255 ? 255 : G;
        EXPECT_EQ(pil_pixel(c, p.x, p.y), (std::vector<int>{B, Gv, Rv})) << p.x << "," << p.y;
        EXPECT_EQ(pil_pixel(l, p.x, p.y), (std::vector<int>{luminance8(Rv, Gv, B), Rv})) << p.x << "," << p.y;
    }
}

TEST_F(Readback_Test, FlipbookCellsLandWhereTheGridSaysAndTheSheetIsWrittenOnce) {
    REQUIRE_EXPORT_GL();
    nodes::Node_Render* r = render_node("sheet_$(colrow)", 4, 4);
    r->export_mode = nodes::Export_Image_Mode::Flipbook;
    r->sizes.flipbook_size[0] = 31;  // not a multiple of 3: the cells still touch
    r->sizes.flipbook_size[1] = 30;
    r->sizes.flipbook_col_row = {3.0, 3.0};
    r->unbounded_num_frames = 9;
    r->absolute_frames = true;  // the frame number is the step: it does not decide when the sheet is written
    add_row(r, Capture_Type::Render_Viewport, "Color", 3, {{0, 0}, {1, 1}, {2, 2}});
    ASSERT_TRUE(export_group_init(state, r, -1));
    for (int k = 0; k < 9; k++) {
        const Export_Cell cell = export_cell(r, k);
        const float color[4] = {float(k + 1) * 25 / 255.0f, float(k) * 10 / 255.0f, 1.0f, 1.0f};
        cindrova_simulator::Texture_Swap_Chain chain = color_chain(int(cell.w), int(cell.h), color);
        ASSERT_TRUE(read_back_frame(r, chain, k, 100 + k));
        cindrova_simulator::delete_texture_chain(chain);
        EXPECT_EQ(state.readback_queue.requests.size(), k == 8 ? 1u : 0u) << k;
        wait_for_writes();
    }
    // Later frames of an absolute-numbered flipbook rewrite nothing.
    EXPECT_EQ(export_test::list_folder(root), (std::vector<std::string>{"sheet_3x3.png"}));
    const std::vector<std::string> s = pil_read(root + "/sheet_3x3.png");
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s[0], "31 30 RGB");
    for (int k = 0; k < 9; k++) {
        const Export_Cell cell = export_cell(r, k);
        const std::vector<int> expected = {(k + 1) * 25, k * 10, 255};
        // Cells fill the sheet row by row from the top left; every corner of each cell has its colour.
        EXPECT_EQ(cell.x, int32_t(std::lround((k % 3) * 31.0 / 3)));
        EXPECT_EQ(cell.y, (k / 3) * 10);
        for (auto [x, y] :
             {std::pair{cell.x, cell.y}, std::pair{int32_t(cell.x + cell.w - 1), int32_t(cell.y + cell.h - 1)}})
            EXPECT_EQ(pil_pixel(s, x, y), expected) << "cell " << k << " at " << x << "," << y;
    }
    // No pixel of the sheet is left out between cells.
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 31; x++) ASSERT_EQ(pil_pixel(s, x, y)[2], 255) << x << "," << y;
}

TEST_F(Readback_Test, MultiLayerAndMultiPartExrCarryTheDestinationNames) {
    REQUIRE_EXPORT_GL();
    const int W = 9, H = 5;
    nodes::Node_Render* r = render_node("beauty_##", W, H);
    r->file_type = nodes::Exported_Image_File_Type::Exr;
    r->exr_type = nodes::EXR_Type::Multi_Layer;
    add_row(r, Capture_Type::Render_Viewport, "color", 3, {{0, 0}, {1, 1}, {2, 2}});
    add_row(r, Capture_Type::Render_Viewport, "mask", 1, {{3, 0}});
    ASSERT_TRUE(export_group_init(state, r, -1));
    Export_Group* group = export_group_get_by_node_id(state, r->node.id);
    EXPECT_EQ(group->images[0]->bytes_per_pixel, 6);  // half floats
    EXPECT_EQ(group->captures[0]->slots[0].byte_size, W * H * 8);
    cindrova_simulator::Texture_Swap_Chain chain = pattern_chain(W, H);
    ASSERT_TRUE(read_back_frame(r, chain, 0, 3));
    wait_for_writes();

    const std::string path = root + "/beauty_03.exr";
    const std::string header = run_tool("exrheader '" + path + "' 2>&1");
    EXPECT_NE(header.find("name (type string): \"Cindrova\""), std::string::npos) << header;
    for (const char* channel : {"color.B, 16-bit floating-point", "color.G, 16-bit floating-point",
                                "color.R, 16-bit floating-point", "mask.R, 16-bit floating-point"})
        EXPECT_NE(header.find(channel), std::string::npos) << channel << "\n" << header;
    EXPECT_NE(header.find("piz"), std::string::npos) << header;
    const std::string info = run_tool("oiiotool --info -v '" + path + "' 2>&1");
    EXPECT_NE(info.find("9 x    5, 4 channel, half"), std::string::npos) << info;
    EXPECT_NE(info.find("color.R, color.G, color.B, mask.R"), std::string::npos) << info;
    // Multi-part: one part per layer, named after it, read back layer by layer.
    r->exr_type = nodes::EXR_Type::Multi_Part;
    r->filename = "parts_##";
    ASSERT_TRUE(read_back_frame(r, chain, 0, 4));
    wait_for_writes();
    const std::string parts = run_tool("exrheader '" + root + "/parts_04.exr' 2>&1");
    EXPECT_NE(parts.find("name (type string): \"color\""), std::string::npos) << parts;
    EXPECT_NE(parts.find("name (type string): \"mask\""), std::string::npos) << parts;
    const std::string parts_info = run_tool("oiiotool --info -v -a '" + root + "/parts_04.exr' 2>&1");
    EXPECT_NE(parts_info.find("subimage  0"), std::string::npos) << parts_info;
    EXPECT_NE(parts_info.find("subimage  1"), std::string::npos) << parts_info;
    // The default name of a multi-layer file: its one file is named after
    // the node, no placeholder is left in it.
    r->filename = "$(project)_$(safename)_$(name)_##";
    r->node.label = "Main Render";
    ASSERT_TRUE(read_back_frame(r, chain, 0, 6));
    wait_for_writes();
    size_t named = 0;
    for (const std::string& file : export_test::list_folder(root)) {
        EXPECT_EQ(file.find("$("), std::string::npos) << file;
        if (file.ends_with("_main_render_Main Render_06.exr")) named++;
    }
    EXPECT_EQ(named, 1u);
    // Single-layer: one file per destination, bare channel names.
    r->exr_type = nodes::EXR_Type::Single_Layer;
    r->filename = "single_$(name)_##";
    ASSERT_TRUE(read_back_frame(r, chain, 0, 5));
    wait_for_writes();
    const std::string single = run_tool("exrheader '" + root + "/single_color_05.exr' 2>&1");
    for (const char* channel :
         {"\n    B, 16-bit floating-point", "\n    G, 16-bit floating-point", "\n    R, 16-bit floating-point"})
        EXPECT_NE(single.find(channel), std::string::npos) << channel << "\n" << single;
    EXPECT_NE(run_tool("oiiotool --info '" + root + "/single_mask_05.exr' 2>&1").find("9 x    5, 1 channel, half"),
              std::string::npos);
    kam::Resource* read = kam::read_file(&assets, root + "/parts_04.exr", 0, "", kio::Cache_Policy{});
    ASSERT_EQ(kam::wait(read), kam::Status::COMPLETED);
    auto* image = static_cast<kam::Image*>(kam::result(read));
    ASSERT_EQ(image->layers.size(), 2u);
    EXPECT_EQ(image->layers[0]->name, "color");
    EXPECT_EQ(image->layers[1]->name, "mask");
    // Top-left pixel of the mask: component 3, the luminance of GL row H - 1
    // (red 0, green (H - 1) x 20, blue 200) of the half-float capture.
    uint16_t h = 0;
    std::memcpy(&h, image->layers[1]->data.data(), 2);
    const float luminance = 0.7152f * float((H - 1) * 20) / 255.0f + 0.0722f * 200.0f / 255.0f;
    EXPECT_NEAR(base::half_to_float(h), luminance, 1e-3f);
    kam::dispose(read);
    cindrova_simulator::delete_texture_chain(chain);
}

TEST_F(Readback_Test, TwoChannelTgaIsStoredAsGreyAndAlpha) {
    REQUIRE_EXPORT_GL();
    nodes::Node_Render* r = render_node("ga_#", 6, 4);
    r->file_type = nodes::Exported_Image_File_Type::Tga;
    add_row(r, Capture_Type::Render_Viewport, "ga", 2, {{0, 0}, {1, 1}});
    ASSERT_TRUE(export_group_init(state, r, -1));
    cindrova_simulator::Texture_Swap_Chain chain = pattern_chain(6, 4);
    ASSERT_TRUE(read_back_frame(r, chain, 0, 2));
    wait_for_writes();
    cindrova_simulator::delete_texture_chain(chain);
    const std::vector<std::string> t = pil_read(root + "/ga_2.tga");
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t[0], "6 4 LA");
    EXPECT_EQ(pil_pixel(t, 3, 0), (std::vector<int>{30, 60}));
}

}  // namespace

namespace {

using export_test::simulator;

struct Driver_Test : Readback_Test {
    cindrova_simulator::Context* sim = nullptr;
    double clock = 100;
    int64_t step = 0;

    void SetUp() override {
        Readback_Test::SetUp();
        if (!have_gl) return;
        sim = simulator();
        sim->kam_ctx = &assets;
        app().exports.services->sim = sim;
        app().preferences.post_export_command.clear();
    }
    // A Render node of n frames exporting one row, linked to a Scene and a Camera.
    nodes::Node_Render* exportable(const std::string& filename, int w, int h, int frames) {
        nodes::Node_Render* r = render_node(filename, w, h);
        r->unbounded_num_frames = double(frames);
        add_row(r, Capture_Type::Render_Viewport, "Color", 3, {{0, 0}, {1, 1}, {2, 2}});
        connect_scene(r);
        return r;
    }
    // Smoke from an emitter shape in a grid of 16^3 voxels of 0.25 m at 60
    // steps a second, through a Volume Processing node (its masking pass
    // makes the fields that the renderer shows, as in every project) and lit
    // by a Shading node; the camera, 6 m in front of the grid at its centre's
    // height, looks along +Y. For the Render node made by `exportable`.
    void smoke_scene() {
        simulation->num_voxels = {16.0, 16.0, 16.0};
        simulation->voxel_size = 0.25;
        simulation->timestep = 60;
        auto* shading = add<nodes::Node_Shading>();
        auto* volume = add<nodes::Node_Volume>();
        link(&simulation->node, "Volume", &volume->node, "Volume");
        link(&volume->node, "Volume", scene, "Volume");
        link(&shading->node, "Shading", scene, "Shading");
        add_emitter_shape();
        auto* cam = reinterpret_cast<nodes::Node_Camera*>(camera);
        cam->exposed.position = {0.0, -6.0, 0.0};
        cam->exposed.field_of_view = 45;
        cam->exposed.yaw = cam->exposed.pitch = cam->exposed.roll = 0;
    }
    // One frame of the main loop: the step (its set-up takes the run
    // request), then the export update inside it.
    void frame(bool stepped = true) {
        app().setup.run_request = RUN_REQUEST_NONE;
        state.in_step = true;
        sim->sim_ctx.should_step = stepped;
        sim->sim_ctx.steps = step;
        export_update(state, sim, &clock);
        state.in_step = false;
        if (stepped) step++;
        clock += 0.5;
    }
    // Frames until the export ends (writes are waited for between frames).
    // The progress shown last while the export ran (frames done, total).
    std::pair<int, int> last_progress{-1, -1};
    int run_to_end(int limit = 50) {
        int frames = 0;
        while (state.active && frames < limit) {
            frame();
            frames++;
            if (state.active) last_progress = {state.frames_exported, state.frame_count};
            for (kam::Resource* r : state.readback_queue.requests) kam::wait(r);
        }
        return frames;
    }
};

TEST_F(Driver_Test, TwoFrameSequenceRunsThroughTheRing) {
    REQUIRE_EXPORT_GL();
    nodes::Node_Render* r = exportable("out_###", 16, 12, 2);
    app().preferences.post_export_command = "$quit";
    graph::Node* list[] = {&r->node};
    export_init(state, clock, list, false);
    ASSERT_TRUE(state.active);
    EXPECT_EQ(state.frame_count, 2);

    frame();  // captures frame 0
    frame();  // captures frame 1
    EXPECT_EQ(state.readback_queue.write_index, 2);
    EXPECT_EQ(state.readback_queue.read_index, 0);
    EXPECT_TRUE(export_test::list_folder(root).empty());
    EXPECT_EQ(state.frames_exported, 2);
    EXPECT_DOUBLE_EQ(r->node.export_progress, 0.5);
    frame();  // the node is done and leaves the list
    EXPECT_TRUE(state.renders.empty());
    EXPECT_DOUBLE_EQ(r->node.export_progress, 1.0);
    frame();  // reads back and writes frame 0
    EXPECT_EQ(state.readback_queue.read_index, 1);
    frame();  // frame 1
    EXPECT_EQ(state.readback_queue.read_index, 2);
    EXPECT_TRUE(state.active);
    for (kam::Resource* h : state.readback_queue.requests) kam::wait(h);
    frame();  // every write has finished: the end
    EXPECT_FALSE(state.active);
    EXPECT_TRUE(state.groups.empty());
    EXPECT_EQ(export_test::list_folder(root), (std::vector<std::string>{"out_000.png", "out_001.png"}));
    for (const char* name : {"out_000.png", "out_001.png"}) {
        const std::vector<std::string> image = pil_read(root + "/" + name);
        ASSERT_FALSE(image.empty());
        EXPECT_EQ(image[0], "16 12 RGB") << name;
    }
    EXPECT_TRUE(take_command("switch-tab-to-export"));
    EXPECT_TRUE(take_command("quit"));  // the post-export command
    EXPECT_DOUBLE_EQ(app().exports.last_finish_time, clock - 0.5);
    EXPECT_TRUE(app().exports.last_finished);
}

TEST_F(Driver_Test, FramesWithoutAStepWriteNothing) {
    REQUIRE_EXPORT_GL();
    nodes::Node_Render* r = exportable("still_#", 8, 8, 3);
    graph::Node* list[] = {&r->node};
    export_init(state, clock, list, false);
    ASSERT_TRUE(state.active);
    frame(false);
    frame(false);
    EXPECT_EQ(state.frames_exported, 0);
    EXPECT_EQ(state.readback_queue.write_index, 0);
    EXPECT_EQ(r->num_exported_frames, 0);
    // A frozen simulation or a pending reset opens the gate like a step.
    sim->sim_ctx.is_frozen = true;
    frame(false);
    sim->sim_ctx.is_frozen = false;
    EXPECT_EQ(state.frames_exported, 1);
    EXPECT_EQ(r->num_exported_frames, 1);
    // Outside the step nothing happens at all.
    export_update(state, sim, &clock);
    EXPECT_EQ(state.frames_exported, 1);
}

// Nodes with no frames to export are left out; an export of only such
// nodes starts, has nothing to do and ends in its first frame with no file.
TEST_F(Driver_Test, NodesWithoutFramesAreSkipped) {
    REQUIRE_EXPORT_GL();
    nodes::Node_Render* none = exportable("none_#", 8, 8, 0);
    auto* vdb = add<nodes::Node_Export_VDB>();
    vdb->directory = root;
    vdb->filename = "empty_#";
    vdb->num_frames = 0;
    link(&add<nodes::Node_Volume>()->node, "VDB", &vdb->node, "VDB");
    graph::Node* only_empty[] = {&none->node, &vdb->node};
    export_init(state, clock, only_empty, false);
    ASSERT_TRUE(state.active) << app().dialog.message;
    EXPECT_EQ(state.frame_count, 0);
    EXPECT_TRUE(state.renders.empty());
    EXPECT_TRUE(state.vdbs.empty());
    EXPECT_EQ(state.vdb_block, nullptr);
    frame();
    EXPECT_FALSE(state.active);
    EXPECT_FALSE(dialog_shown()) << app().dialog.message;
    EXPECT_TRUE(export_test::list_folder(root).empty());

    // Beside a node that has frames, the empty one does not count.
    nodes::Node_Render* some = exportable("some_#", 8, 8, 2);
    graph::Node* mixed[] = {&none->node, &some->node};
    export_init(state, clock, mixed, false);
    ASSERT_TRUE(state.active);
    EXPECT_EQ(state.frame_count, 2);
    EXPECT_EQ(state.renders, (std::vector<nodes::Node_Render*>{some}));
    export_cancel(state);
}

TEST_F(Driver_Test, StrideAndAbsoluteFramesName) {
    REQUIRE_EXPORT_GL();
    nodes::Node_Render* r = exportable("abs_####", 8, 8, 3);
    r->first_frame = 2;
    r->stride_frames = 2;
    r->absolute_frames = true;
    r->directory = root + "/new/deeper";  // made by the export
    graph::Node* list[] = {&r->node};
    export_init(state, clock, list, false);
    ASSERT_TRUE(state.active);
    EXPECT_EQ(state.frame_count, 7);  // steps 0 to 6
    run_to_end();
    EXPECT_FALSE(state.active);
    EXPECT_EQ(last_progress, std::make_pair(7, 7));
    EXPECT_EQ(export_test::list_folder(root + "/new/deeper"),
              (std::vector<std::string>{"abs_0002.png", "abs_0004.png", "abs_0006.png"}));
}

// A PNG writer that fails from its second image on, after writing a few bytes.
std::atomic<int> png_writes{0};
kam::Write_Proc real_png = nullptr;
bool failing_png(kam::Context* ctx, kio::Stream* dst, void* image, uint64_t flags) {
    if (png_writes.fetch_add(1) == 0) return real_png(ctx, dst, image, flags);
    kio::stream_write(dst, "\x89PNG", 4);
    return false;
}

TEST_F(Driver_Test, WriterFailureEndsTheExportAndKeepsEarlierFiles) {
    REQUIRE_EXPORT_GL();
    nodes::Node_Render* r = exportable("f_#", 8, 8, 4);
    // A file from an earlier export under the second frame's name.
    std::ofstream(root + "/f_1.png") << "earlier";
    for (kam::Writer& w : assets.writers)
        if (w.name == "PNG") {
            real_png = w.write;
            w.write = failing_png;
        }
    png_writes = 0;
    graph::Node* list[] = {&r->node};
    export_init(state, clock, list, false);
    ASSERT_TRUE(state.active);
    run_to_end();
    EXPECT_FALSE(state.active);
    ASSERT_TRUE(dialog_shown());
    EXPECT_EQ(app().dialog.title, "Export Error");
    EXPECT_EQ(app().dialog.heading, "Failed to export");
    // The message, then the file, its folder and the cause.
    EXPECT_EQ(app().dialog.message,
              "A fatal error occured during the export.\n\"f_1.png\" could not be written in the "
              "folder \"" +
                  root + "\": the file could not be written.");
    EXPECT_EQ(app().dialog.icon, "popup_error");
    EXPECT_FALSE(take_command("switch-tab-to-export"));
    EXPECT_FALSE(app().exports.last_finished);
    // The first frame stays a good file and the earlier file is untouched; no
    // broken or temporary file is left.
    EXPECT_EQ(export_test::list_folder(root), (std::vector<std::string>{"f_0.png", "f_1.png"}));
    EXPECT_EQ(pil_read(root + "/f_0.png")[0], "8 8 RGB");
    std::ifstream earlier(root + "/f_1.png");
    std::string text((std::istreambuf_iterator<char>(earlier)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "earlier");
}

TEST_F(Driver_Test, UnwritableFolderEndsTheExport) {
    REQUIRE_EXPORT_GL();
    std::ofstream(root + "/blocker") << "a file where a folder should be";
    nodes::Node_Render* r = exportable("x_#", 8, 8, 2);
    r->directory = root + "/blocker/out";
    graph::Node* list[] = {&r->node};
    export_init(state, clock, list, false);
    ASSERT_TRUE(state.active);
    run_to_end();
    EXPECT_FALSE(state.active);
    ASSERT_TRUE(dialog_shown());
    EXPECT_EQ(app().dialog.heading, "Failed to export");
    EXPECT_NE(app().dialog.message.find("in the folder \"" + root + "/blocker/out\": Not a folder"), std::string::npos)
        << app().dialog.message;
    EXPECT_EQ(export_test::list_folder(root), (std::vector<std::string>{"blocker"}));
}

TEST_F(Driver_Test, CancelMidExportLeavesNoBuffersTexturesOrRequests) {
    REQUIRE_EXPORT_GL();
    nodes::Node_Render* r = exportable("c_#", 40, 30, 6);
    add_row(r, Capture_Type::Alpha, "Alpha", 1, {{0, 0}});
    r->filename = "c_$(safename)_#";
    graph::Node* list[] = {&r->node};
    export_init(state, clock, list, false);
    ASSERT_TRUE(state.active);
    for (int i = 0; i < 5; i++) frame();
    // Two captures, three buffers each; write requests may be in flight.
    std::vector<GLuint> buffers;
    for (auto& [id, group] : state.groups)
        for (auto& capture : group->captures)
            for (Export_Readback_Slot& s : capture->slots) buffers.push_back(s.buffer);
    ASSERT_EQ(buffers.size(), 6u);
    std::vector<GLuint> textures;
    for (int64_t i = 0; i < 3; i++)
        textures.push_back(GLuint(cindrova_simulator::get_texture_chain_handle(*state.capture_target, i)));
    textures.push_back(GLuint(state.preview_texture->current_handle));
    for (GLuint b : buffers) EXPECT_TRUE(gl::glIsBuffer(b));
    for (GLuint t : textures) EXPECT_TRUE(gl::glIsTexture(t));
    EXPECT_GT(state.readback_queue.write_index, state.readback_queue.read_index);

    app().exports.last_finished = true;  // an earlier export that finished
    export_cancel(state);
    EXPECT_FALSE(app().exports.last_finished);
    EXPECT_FALSE(state.active);
    EXPECT_TRUE(state.groups.empty());
    EXPECT_TRUE(state.readback_queue.requests.empty());
    EXPECT_EQ(state.readback_queue.write_index, 0);
    EXPECT_EQ(state.capture_target, nullptr);
    EXPECT_EQ(r->node.export_progress, 0.0);
    for (GLuint b : buffers) EXPECT_FALSE(gl::glIsBuffer(b)) << b;
    for (GLuint t : textures) EXPECT_FALSE(gl::glIsTexture(t)) << t;
    // The asset context finishes the writes it had; nothing of the export waits.
    kam::fini(&assets);
    ASSERT_TRUE(kam::init(&assets, &pool, &files));
    // Cancel is valid again on a cleared state.
    export_cancel(state);
    EXPECT_FALSE(state.active);
}

// The export's render pauses for input between its passes; a cancel asked
// for in such a pause (the progress window's button in the UI step there)
// leaves the frame's targets alone: the frame stops at its next capture and
// is neither read back nor counted, no new export starts inside it, and the
// next request after the frame ends the export.
TEST_F(Driver_Test, ACancelAskedForBetweenTheExportFramesPassesEndsTheExportAfterTheFrame) {
    REQUIRE_EXPORT_GL();
    nodes::Node_Render* r = exportable("p_#", 24, 16, 4);
    add_row(r, Capture_Type::Alpha, "Alpha", 1, {{0, 0}});
    r->filename = "p_$(safename)_#";
    graph::Node* list[] = {&r->node};
    export_init(state, clock, list, false);
    ASSERT_TRUE(state.active);
    frame();
    ASSERT_EQ(state.frames_exported, 1);
    const int64_t issued = state.readback_queue.write_index;

    static Export_State* exporting = nullptr;
    static int pauses = 0;
    static bool targets_kept = true, ended_at_once = false;
    static graph::Node* again = nullptr;
    exporting = &state;
    again = &r->node;
    pauses = 0;
    void (*const kept)() = sim->yield;
    sim->yield = [] {
        pauses++;
        if (pauses == 1) {
            ended_at_once = export_request_cancel(*exporting);
            graph::Node* const nodes[] = {again};
            export_init(*exporting, 0, nodes, false);
        }
        targets_kept = targets_kept && exporting->capture_target &&
                       gl::glIsTexture(GLuint(exporting->capture_target->current_handle)) && !exporting->groups.empty();
    };
    app().exports.state.lend(&state);
    sim->sim_ctx.should_step = true;
    sim->sim_ctx.steps = step;
    export_frame_update(sim, clock, true);
    app().exports.state.lend(nullptr);
    sim->yield = kept;

    EXPECT_GT(pauses, 1);
    EXPECT_FALSE(ended_at_once);
    EXPECT_TRUE(targets_kept);
    EXPECT_TRUE(state.active);
    EXPECT_EQ(state.frames_exported, 1);
    EXPECT_EQ(r->num_exported_frames, 1);
    // The frame's captures were not read back: the one begun holds none.
    ASSERT_LE(state.readback_queue.write_index, issued + 1);
    if (state.readback_queue.write_index > issued) {
        EXPECT_TRUE(state.readback_queue.frames[issued % 3].nodes.empty());
    }
    // Later frames export nothing; the next request ends the export.
    frame();
    EXPECT_EQ(state.frames_exported, 1);
    EXPECT_TRUE(export_request_cancel(state));
    EXPECT_FALSE(state.active);
    EXPECT_TRUE(state.groups.empty());
    EXPECT_EQ(state.capture_target, nullptr);
}

TEST_F(Driver_Test, ThumbnailExportWritesJpgsIntoMemoryAndSetsTheThumbnail) {
    REQUIRE_EXPORT_GL();
    nodes::Node_Render* r = exportable("thumb", 16, 16, 4);
    r->export_mode = nodes::Export_Image_Mode::Flipbook;
    r->sizes.flipbook_size[0] = 32;
    r->sizes.flipbook_size[1] = 32;
    r->sizes.flipbook_col_row = {2.0, 2.0};
    export_init_thumbnail(state, clock, r, 0, false);
    ASSERT_TRUE(state.active);
    EXPECT_TRUE(state.thumbnail);
    EXPECT_EQ(state.thumbnail_columns, 2);
    EXPECT_EQ(state.thumbnail_frame_count, 4);
    std::vector<std::string> written;
    while (state.active) {
        frame();
        // The files the thumbnail export hands to the JPG writer.
        for (kam::Resource* h : state.readback_queue.requests) {
            kam::wait(h);
            written.push_back(std::get<kam::Write>(kam::resource_private(h)->request).path);
        }
        ASSERT_LT(step, 20);
    }
    EXPECT_FALSE(dialog_shown()) << app().dialog.message;
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].rfind("mem://", 0), 0u) << written[0];
    // The recorded file is gone from the memory mount; nothing went to disk.
    EXPECT_FALSE(kio::query(&files, written[0]).ok);
    EXPECT_TRUE(export_test::list_folder(root).empty());
    ASSERT_NE(project->thumbnail, nullptr);
    EXPECT_EQ(project->thumbnail->columns, 2);
    EXPECT_EQ(project->thumbnail->rows, 2);
    EXPECT_EQ(project->thumbnail->frame_count, 4);
    EXPECT_TRUE(project->thumbnail->animated);
    ASSERT_GT(project->thumbnail->image.size(), 3u);
    EXPECT_EQ(project->thumbnail->image[0], 0xFF);  // a JPG
    EXPECT_EQ(project->thumbnail->image[1], 0xD8);
}

TEST_F(Driver_Test, ThumbnailOfALoopingSimulationAsksToFixTheBounds) {
    REQUIRE_EXPORT_GL();
    nodes::Node_Render* r = exportable("thumb", 8, 8, 32);
    r->export_mode = nodes::Export_Image_Mode::Sequence;
    simulation->looping_mode = cindrova_simulator::Simulation_Looping_Mode::Loop_Simulation;
    sim->sim_ctx.loop_bounds[0] = 0;
    sim->sim_ctx.loop_bounds[1] = 63;
    export_init_thumbnail(state, clock, r, 0, false);
    EXPECT_FALSE(state.active);
    ASSERT_TRUE(dialog_shown());
    EXPECT_EQ(app().dialog.title, "Cannot Export");
    EXPECT_EQ(app().dialog.heading, "Cannot Export With Current Settings");
    EXPECT_EQ(app().dialog.buttons, (std::vector<std::string>{"Set Bounds", "Cancel"}));
    answer_dialog(0);
    EXPECT_TRUE(state.active);
    EXPECT_EQ(sim->sim_ctx.loop_bounds[0], 0);
    EXPECT_EQ(sim->sim_ctx.loop_bounds[1], 31);
    EXPECT_EQ(double(simulation->repeat_frames), 31);
    EXPECT_TRUE(project->settings.loop);
    export_cancel(state);
    sim->sim_ctx.looping_mode = cindrova_simulator::Simulation_Looping_Mode::No_Looping;
}

// A thumbnail export cancelled half-way leaves none of the files it wrote
// into memory; a node without frames starts nothing; a repeating
// simulation shorter than the range asks to set its repeat frames.
TEST_F(Driver_Test, ThumbnailCancelRemovesItsFilesAndRepeatFramesAreAskedFor) {
    REQUIRE_EXPORT_GL();
    nodes::Node_Render* r = exportable("thumb_#", 8, 8, 8);
    // The home screen, which holds the simulation back, gives way to the capture.
    app().show_home_screen = true;
    export_init_thumbnail(state, clock, r, 0, false);
    ASSERT_TRUE(state.active);
    EXPECT_FALSE(app().show_home_screen);
    for (int i = 0; i < 20 && state.readback_queue.written_files.empty(); i++) {
        frame();
        for (kam::Resource* h : state.readback_queue.requests) kam::wait(h);
    }
    ASSERT_TRUE(state.active);
    const std::vector<std::string> written = state.readback_queue.written_files;
    ASSERT_FALSE(written.empty());
    for (const std::string& path : written) EXPECT_TRUE(kio::query(&files, path).ok) << path;
    export_cancel(state);
    for (const std::string& path : written) EXPECT_FALSE(kio::query(&files, path).ok) << path;
    EXPECT_EQ(project->thumbnail, nullptr);

    nodes::Node_Render* none = exportable("none", 8, 8, 0);
    app().dialog.open_requested = false;
    app().show_home_screen = true;
    export_init_thumbnail(state, clock, none, 0, false);
    EXPECT_FALSE(state.active);
    EXPECT_FALSE(dialog_shown());
    EXPECT_FALSE(app().show_home_screen);

    simulation->looping_mode = cindrova_simulator::Simulation_Looping_Mode::Repeat_Simulation;
    simulation->repeat_frames = 4;
    export_init_thumbnail(state, clock, r, 0, false);
    EXPECT_FALSE(state.active);
    ASSERT_TRUE(dialog_shown());
    EXPECT_EQ(app().dialog.message,
              "Simulation node has a looping mode of \"Repeat Simulation\" frame count which is "
              "less than the maximum frame of the export.");
    EXPECT_EQ(app().dialog.icon, "popup_warning");
    EXPECT_EQ(app().dialog.buttons, (std::vector<std::string>{"Set Repeat Frames", "Cancel"}));
    answer_dialog(0);
    ASSERT_TRUE(state.active);
    EXPECT_EQ(double(simulation->repeat_frames), 7);  // the last frame of 0 to 7
    EXPECT_TRUE(project->settings.loop);
    export_cancel(state);
    sim->sim_ctx.looping_mode = cindrova_simulator::Simulation_Looping_Mode::No_Looping;
}

TEST_F(Driver_Test, VariationExportAsksOncePerRun) {
    REQUIRE_EXPORT_GL();
    nodes::Node_Render* r = exportable("v_#", 8, 8, 1);
    std::ofstream(root + "/v_0.png") << "exists";
    static int restarts = 0;
    restarts = 0;
    app().exports.variation_start = [] { restarts++; };
    app().preferences.export_warn_on_overwrite = true;
    variation_end_run();
    graph::Node* list[] = {&r->node};
    EXPECT_FALSE(variation_start_export(list));
    EXPECT_TRUE(variation_export_finished());
    ASSERT_TRUE(dialog_shown());
    answer_dialog(0);  // "Overwrite": the variation exporter starts again
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(app().exports.overwrite_confirmed);
    app().dialog.open_requested = false;
    EXPECT_TRUE(variation_start_export(list));  // not asked again in this run
    EXPECT_FALSE(dialog_shown());
    EXPECT_FALSE(variation_export_finished());
    export_cancel(*app().exports.state);
    EXPECT_TRUE(variation_export_finished());
    variation_end_run();
    EXPECT_FALSE(variation_start_export(list));
    EXPECT_TRUE(dialog_shown());
    // Without the warning a refused export reports false.
    app().preferences.export_warn_on_overwrite = false;
    r->filename = "";
    EXPECT_FALSE(variation_start_export(list));
    EXPECT_EQ(app().dialog.message, "One or more export nodes have no filename set.");
    app().exports.variation_start = nullptr;
}

// With two Render nodes no preview is drawn: the preview is black every
// frame, whatever it held before.
TEST_F(Driver_Test, WithTwoRenderNodesThePreviewIsClearedEveryFrame) {
    REQUIRE_EXPORT_GL();
    nodes::Node_Render* a = exportable("a_#", 8, 8, 3);
    nodes::Node_Render* b = exportable("b_#", 8, 8, 3);
    graph::Node* list[] = {&a->node, &b->node};
    export_init(state, clock, list, false);
    ASSERT_TRUE(state.active);
    frame();
    ASSERT_TRUE(state.preview_texture && state.preview_texture->current_handle);
    const GLuint preview = GLuint(state.preview_texture->current_handle);
    const float ones[4] = {1, 1, 1, 1};
    gl::glClearTexImage(preview, 0, GL_RGBA, GL_FLOAT, ones);
    frame();
    ASSERT_EQ(GLuint(state.preview_texture->current_handle), preview);  // the same 8 x 8 chain
    std::vector<float> pixels(8 * 8 * 4, -1.0f);
    gl::glGetTextureImage(preview, 0, GL_RGBA, GL_FLOAT, GLsizei(pixels.size() * sizeof(float)), pixels.data());
    EXPECT_EQ(pixels, std::vector<float>(pixels.size(), 0.0f));
    export_cancel(state);
}

}  // namespace

namespace {

struct Preview_Test : Driver_Test {};

TEST_F(Preview_Test, PreviewShowsTheColourOpaqueOverBlack) {
    REQUIRE_EXPORT_GL();
    const int W = 11, H = 9;
    state.capture_target = std::make_unique<cindrova_simulator::Texture_Swap_Chain>(pattern_chain(W, H));
    state.preview_texture = std::make_unique<cindrova_simulator::Texture_Swap_Chain>(
        cindrova_simulator::make_texture_chain(TN::External, cindrova_simulator::Internal_Texture_Format::RGBA16F, W, H,
                                               0, true, cindrova_simulator::Texture_Addressing_Mode::Clamp, false, 1));
    Export_Capture capture;
    Export_Cell cell;
    cell.w = W;
    cell.h = H;
    auto read_preview = [&] {
        std::vector<float> out(size_t(W * H * 4));
        // Read without binding: the simulator's bind caches stay true.
        gl::glGetTextureImage(GLuint(state.preview_texture->current_handle), 0, GL_RGBA, GL_FLOAT,
                              GLsizei(out.size() * sizeof(float)), out.data());
        return out;
    };
    struct Case {
        Capture_Type type;
        bool hdr;
        cindrova_simulator::Blend_Mode blend;
    };
    for (const Case c : {Case{Capture_Type::Render_Viewport, true, cindrova_simulator::Blend_Mode::Premultiplied_Alpha},
                         Case{Capture_Type::Smoke, true, cindrova_simulator::Blend_Mode::Straight_Alpha},
                         Case{Capture_Type::Smoke, false, cindrova_simulator::Blend_Mode::Straight_Alpha}}) {
        capture.capture_type = c.type;
        capture.hdr = c.hdr;
        capture.blend_mode = c.blend;
        export_preview(*sim, state, capture, cell);
        const std::vector<float> p = read_preview();
        for (int r = 0; r < H; r += 4)
            for (int x = 0; x < W; x += 5) {
                const float* v = &p[size_t((r * W + x) * 4)];
                float rgb[3] = {std::min(x * 10 / 255.0f, 65504.0f), r * 20 / 255.0f, (200 - x) / 255.0f};
                // Render_Viewport shows no alpha; the Smoke capture is composited with its alpha.
                const float a = c.type == Capture_Type::Render_Viewport ? 1.0f : (255 - r * 3) / 255.0f;
                for (int k = 0; k < 3; k++) {
                    float expected = rgb[k];
                    if (c.blend == cindrova_simulator::Blend_Mode::Straight_Alpha) {
                        expected = c.hdr ? rgb[k] * a : std::pow(std::pow(rgb[k], 2.2f) * a, 1 / 2.2f);
                    }
                    EXPECT_NEAR(v[k], expected, 4e-3f) << int(c.type) << " " << x << "," << r << " " << k;
                }
                EXPECT_EQ(v[3], 1.0f);
            }
    }
}

// The frame loop of the application around a real simulation: the set-up,
// the step and the export update, until the export ends.
// The sum of every channel value of a pil_read image.
int64_t channel_sum(const std::vector<std::string>& lines) {
    int64_t sum = 0;
    for (size_t i = 1; i < lines.size(); i++) {
        const std::string& row = lines[i];
        size_t at = 0;
        while (at < row.size()) {
            size_t end = row.find_first_of(" ,", at);
            if (end == std::string::npos) end = row.size();
            if (end > at) sum += std::stoll(row.substr(at, end - at));
            at = end + 1;
        }
    }
    return sum;
}

struct End_To_End_Test : Driver_Test {};

TEST_F(End_To_End_Test, SequenceOfASmallSimulationThroughSetupStepAndRender) {
    REQUIRE_EXPORT_GL();
    nodes::Node_Render* r = exportable("e2e_$(safename)_##", 24, 16, 3);
    add_row(r, Capture_Type::Alpha, "Alpha", 1, {{0, 0}});
    smoke_scene();
    graph::Node* list[] = {&r->node};
    export_init(state, clock, list, true);
    ASSERT_TRUE(state.active) << app().dialog.message;
    EXPECT_TRUE(project->playing);
    EXPECT_EQ(app().setup.run_request, RUN_REQUEST_HARD_RESET);
    export_test::run_simulated_export(state, project, sim, &clock, 40);
    EXPECT_FALSE(state.active);
    EXPECT_FALSE(dialog_shown()) << app().dialog.message;
    EXPECT_FALSE(project->playing);
    // The simulation really stepped: one step per exported frame at least.
    EXPECT_GE(sim->sim_ctx.steps, 3);
    const std::vector<std::string> files = export_test::list_folder(root);
    EXPECT_EQ(files, (std::vector<std::string>{"e2e_alpha_00.png", "e2e_alpha_01.png", "e2e_alpha_02.png",
                                               "e2e_color_00.png", "e2e_color_01.png", "e2e_color_02.png"}));
    std::map<std::string, int64_t> sums;
    for (const std::string& f : files) {
        const std::vector<std::string> image = pil_read(root + "/" + f);
        ASSERT_FALSE(image.empty());
        EXPECT_EQ(image[0], f.find("alpha") != std::string::npos ? "24 16 L" : "24 16 RGB") << f;
        EXPECT_EQ(image.size(), 17u) << f;
        sums[f] = channel_sum(image);
    }
    // The smoke is in the pictures, and it grows from frame to frame.
    for (const char* layer : {"alpha", "color"}) {
        const std::string name = std::string("e2e_") + layer + "_0";
        EXPECT_GT(sums[name + "1.png"], 0) << layer;
        EXPECT_GT(sums[name + "1.png"], sums[name + "0.png"]) << layer;
        EXPECT_GT(sums[name + "2.png"], sums[name + "1.png"]) << layer;
    }
    // The emitter sits on the grid's floor straight ahead at the camera's
    // height: its smoke is in the middle columns and the upper half.
    const std::vector<std::string> alpha = pil_read(root + "/e2e_alpha_02.png");
    int64_t left = 0, right = 0, top = 0, bottom = 0;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 24; x++) {
            const std::vector<int> v = pil_pixel(alpha, x, y);
            ASSERT_EQ(v.size(), 1u);
            (x < 12 ? left : right) += v[0];
            (y < 8 ? top : bottom) += v[0];
        }
    EXPECT_NEAR(double(left), double(right), 0.2 * double(left + right));
    EXPECT_GT(top, 4 * bottom);
}

// The Depth pass is the smoke's distance from the camera in cells over the
// node's depth range, white at its near end: seen through an orthographic
// camera one metre (four cells) farther back, every pixel of the smoke is
// darker by 4 / (max - min); a range the smoke lies beyond makes it black,
// a longer one a lighter grey, and where no smoke is the pass is black.
TEST_F(End_To_End_Test, TheDepthPassIsTheSmokesDistanceOverTheDepthRange) {
    REQUIRE_EXPORT_GL();
    nodes::Node_Render* r = exportable("depth", 24, 16, 3);
    while (!r->rows.empty()) nodes::node_render_remove_row(r, r->rows.front().get());
    add_row(r, Capture_Type::Depth, "Depth", 1, {{0, 0}});
    add_row(r, Capture_Type::Alpha, "Alpha", 1, {{0, 0}});
    r->filename = "$(safename)_##";
    smoke_scene();
    auto* cam = reinterpret_cast<nodes::Node_Camera*>(camera);
    cam->exposed.projection = cindrova_simulator::Camera_Projection::Orthographic;
    cam->exposed.orthographic_width = 5;
    // The last frame's depth and alpha images, one value a pixel: of a
    // sequence, or of a flipbook sheet of the three frames side by side.
    bool flipbook = false;
    auto depth_of = [&](double camera_y, double near, double far, std::vector<int>* alpha) {
        cam->exposed.position = {0.0, camera_y, 0.0};
        r->render.depth.depth_min = near;
        r->render.depth.depth_max = far;
        graph::Node* list[] = {&r->node};
        export_init(state, clock, list, false);
        EXPECT_TRUE(state.active) << app().dialog.message;
        export_test::run_simulated_export(state, project, sim, &clock, 40);
        EXPECT_FALSE(state.active);
        std::vector<int> out;
        // A flipbook's last frame is its third cell.
        const std::string suffix = flipbook ? ".png" : "_02.png";
        const std::vector<std::string> d = pil_read(root + "/depth" + suffix), a = pil_read(root + "/alpha" + suffix);
        const int x0 = flipbook ? 48 : 0;
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 24; x++) {
                const std::vector<int> v = pil_pixel(d, x0 + x, y), w = pil_pixel(a, x0 + x, y);
                out.push_back(v.size() == 1 ? v[0] : -1);
                if (alpha) alpha->push_back(w.size() == 1 ? w[0] : -1);
            }
        return out;
    };
    for (bool sheet : {false, true}) {
        SCOPED_TRACE(sheet ? "flipbook" : "sequence");
        flipbook = sheet;
        if (sheet) {
            r->export_mode = nodes::Export_Image_Mode::Flipbook;
            r->sizes.flipbook_size[0] = 72;
            r->sizes.flipbook_size[1] = 16;
            r->sizes.flipbook_col_row[0] = 3;
            r->sizes.flipbook_col_row[1] = 1;
            r->filename = "$(safename)";
        }
        std::vector<int> alpha;
        const std::vector<int> near = depth_of(-6, 10, 60, &alpha), far = depth_of(-7, 10, 60, nullptr);
        const std::vector<int> beyond = depth_of(-6, 0, 1, nullptr), whole = depth_of(-6, 0, 200, nullptr);
        // Whether every pixel of the 5 x 5 block around (x, y) passes: the
        // anti-aliasing of the finished alpha mixes each pixel with its
        // neighbours, so that the smoke's outline spreads by a pixel there.
        auto block = [](int x, int y, auto&& pass) {
            for (int j = std::max(0, y - 2); j <= std::min(15, y + 2); j++)
                for (int i = std::max(0, x - 2); i <= std::min(23, x + 2); i++)
                    if (!pass(size_t(j * 24 + i))) return false;
            return true;
        };
        // Depth is not a colour: no pixel at the smoke's outline is mixed with
        // the 0 of the empty pixels beside it, so every pixel the smoke covers
        // carries its distance.
        int smoky = 0, empty = 0;
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 24; x++) {
                SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
                const size_t i = size_t(y * 24 + x);
                if (block(x, y, [&](size_t k) { return alpha[k] == 0; })) {
                    empty++;
                    EXPECT_EQ(near[i], 0);
                    EXPECT_EQ(whole[i], 0);
                }
                if (!(near[i] > 0 && far[i] > 0)) continue;
                smoky++;
                EXPECT_LT(near[i], 255);
                // Four cells of fifty: 20.4 of 255.
                EXPECT_NEAR(near[i] - far[i], 20.4, 1.5);
                EXPECT_EQ(beyond[i], 0);
                // The same distance d over a range four times as long from 10 cells nearer:
                // 255 (1 - d / 200) there is 255 (1 - (d - 10) / 50) here.
                EXPECT_NEAR(4.0 * whole[i] - 714, near[i], 4);
            }
        EXPECT_GT(smoky, 20);
        EXPECT_GT(empty, 80);
    }
}

}  // namespace

namespace {

// The files of an export of a small simulation through the set-up, the step,
// the render and the readback, made by a simulator context of its own under
// the GL checks, and the faults they found.
struct Checked_Export {
    std::map<std::string, std::string> files;  // name -> bytes
    std::string faults;
    uint64_t split = 0;
    // What the simulator context ran with at the end.
    bool upscaled = false, vorticles = false, hybrid = false;
    size_t model_meshes = 0;
};

struct Checked_Export_Test : Driver_Test {
    nodes::Node_Render* render = nullptr;

    // A row of the Render node that takes the channels its source has (a
    // depth or a mask has one).
    void add_capture_row(Capture_Type type, const char* name) {
        std::vector<std::array<int, 2>> links;
        for (int c = 0; c < std::min<int>(3, int(nodes::capture_type_source_channel_count(type))); c++)
            links.push_back({c, c});
        add_row(render, type, name, int64_t(links.size()), links);
    }
    // A collider box shown, the bloom and a secondary style.
    void add_collider_bloom_and_style() {
        auto* collider = add<nodes::Node_Collider>();
        auto* box = add<nodes::Node_Shape_Primitive>();
        box->type = cindrova_simulator::Primitive_Emit_Type::Box;
        box->position = {0.0, 0.0, 1.5};
        collider->collider_active = collider->show_collider = collider->shadow_caster = true;
        link(&box->node, "Shape", &collider->node, "Shapes");
        link(&collider->node, "Collider", &simulation->node, "Colliders");
        auto* scene_node = graph::node_as<nodes::Node_Scene>(scene);
        ASSERT_NE(scene_node, nullptr);
        scene_node->bloom_intensity = 0.5;
        scene_node->rendering_style = cindrova_simulator::Rendering_Style::Edge_detect_filter;
    }

    // The End_To_End scene: smoke from an emitter, seen from in front.
    void make_scene() {
        render = exportable("x", 24, 16, 3);
        add_row(render, Capture_Type::Alpha, "Alpha", 1, {{0, 0}});
        smoke_scene();
    }

    // `extra`: more nodes to export, each writing files named after the
    // prefix too; `prepare` runs on the new simulator context first.
    Checked_Export export_checked(const gl_checks::Options& options, const std::string& prefix,
                                  const std::vector<graph::Node*>& extra = {},
                                  const std::function<void(cindrova_simulator::Context&)>& prepare = {}) {
        Checked_Export out;
        const cindrova_simulator::Context* named = nullptr;
        gl_checks::Checks checks(options);
        setup_test::name_simulator_objects(checks, &named);
        EXPECT_TRUE(checks.install());
        auto own = std::make_unique<cindrova_simulator::Context>();
        cindrova_simulator::init_simulator(*own, nullptr);
        named = own.get();
        sim = own.get();
        sim->kam_ctx = &assets;
        app().exports.services->sim = sim;
        render->filename = prefix + "_$(safename)_##";
        std::vector<graph::Node*> list = {&render->node};
        for (graph::Node* n : extra) {
            if (auto* v = graph::node_as<nodes::Node_Export_VDB>(n)) v->filename = prefix + "_volume_#";
            if (auto* p = graph::node_as<nodes::Node_Export_Particles>(n)) p->filename = prefix + "_particles";
            list.push_back(n);
        }
        if (prepare) prepare(*sim);
        export_init(state, clock, list, true);
        EXPECT_TRUE(state.active) << app().dialog.message;
        export_test::run_simulated_export(state, project, sim, &clock, 40);
        EXPECT_FALSE(state.active);
        for (const std::string& f : export_test::list_folder(root)) {
            if (!f.starts_with(prefix + "_")) continue;
            std::ifstream in(root + "/" + f, std::ios::binary);
            out.files[f.substr(prefix.size())] =
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        out.faults = checks.report();
        out.split = checks.split_dispatches();
        checks.uninstall();
        const cindrova_simulator::Simulation_Context& sc = sim->sim_ctx;
        out.upscaled = sc.upscaling != cindrova_simulator::Upscaler_Setting::None;
        out.vorticles = sc.vorticles_active;
        out.hybrid =
            sc.particles_data.main_rendering_mode == cindrova_simulator::Main_Rendering_Mode::Hybrid_Experimental;
        for (const cindrova_simulator::Model* m : sc.models)
            if (m && m->uploaded) out.model_meshes += m->meshes.size();
        // The models `prepare` read go with the context.
        if (prepare) cindrova2::unimport_project_assets(project);
        cindrova_simulator::release_simulator(*own);
        sim = simulator();
        app().exports.services->sim = sim;
        return out;
    }
};

// The export's passes and readbacks each follow a barrier of the kind of
// their read, and its pictures are the same, byte for byte, when the work
// groups of every dispatch run in reversed order, their invocations permuted.
TEST_F(Checked_Export_Test, ReadsFollowTheirBarriersAndThePicturesDoNotDependOnTheGroupOrder) {
    REQUIRE_EXPORT_GL();
    make_scene();
    gl_checks::Options plain;
    const Checked_Export normal = export_checked(plain, "normal");
    EXPECT_EQ(normal.faults, "");
    EXPECT_EQ(normal.files.size(), 6u);
    gl_checks::Options reversed;
    reversed.barriers = reversed.binds = false;
    reversed.order = gl_checks::Group_Order::Reversed;
    reversed.permute_invocations = true;
    const Checked_Export r = export_checked(reversed, "reversed");
    EXPECT_GT(r.split, 10u);
    ASSERT_EQ(r.files.size(), normal.files.size());
    for (const auto& [name, bytes] : normal.files) EXPECT_TRUE(r.files.at(name) == bytes) << name << " differs";
}

// Every capture kind a Render node exports beside the colour (the six-point
// pairs and their normal map, the motion vectors, the gradient normals, the
// albedo, the masks and the shapes' passes), over the End_To_End scene with
// a collider box shown, the bloom and a secondary style: the same checks.
TEST_F(Checked_Export_Test, EveryCaptureKindFollowsItsBarriersAndDoesNotDependOnTheGroupOrder) {
    REQUIRE_EXPORT_GL();
    make_scene();
    using C = Capture_Type;
    const std::pair<C, const char*> rows[] = {
        {C::Motion_Vector, "Motion"},
        {C::Sixpoint_TLR, "TLR"},
        {C::Sixpoint_BBF, "BBF"},
        {C::Sixpoint_Normal_Map, "Normals"},
        {C::Gradient_Normal_Map, "Gradient"},
        {C::Albedo, "Albedo"},
        {C::Smoke_Mask, "Smoke"},
        {C::Temperature, "Heat"},
        {C::Shapes_All, "Shapes"},
        {C::Shapes_Shadow_RGB, "Shadow"},
        {C::Depth, "Depth"},
        {C::Emissive_Scattering, "Light"},
    };
    // Each row takes the channels its source has (a depth or a mask has one).
    for (const auto& [type, name] : rows) add_capture_row(type, name);
    add_collider_bloom_and_style();
    gl_checks::Options plain;
    const Checked_Export normal = export_checked(plain, "normal");
    EXPECT_EQ(normal.faults, "");
    EXPECT_GE(normal.files.size(), 3u * (2 + std::size(rows)));
    gl_checks::Options reversed;
    reversed.barriers = reversed.binds = false;
    reversed.order = gl_checks::Group_Order::Shuffled;
    reversed.permute_invocations = true;
    reversed.seed = 5;
    const Checked_Export r = export_checked(reversed, "shuffled");
    EXPECT_GT(r.split, 10u);
    ASSERT_EQ(r.files.size(), normal.files.size());
    for (const auto& [name, bytes] : normal.files) EXPECT_TRUE(r.files.at(name) == bytes) << name << " differs";
    // A driver that takes 32 work groups along an axis: the same files.
    gl_checks::Options limited;
    limited.barriers = false;
    limited.work_group_count_limit = 32;
    const Checked_Export l = export_checked(limited, "limited");
    EXPECT_EQ(l.faults, "");
    ASSERT_EQ(l.files.size(), normal.files.size());
    for (const auto& [name, bytes] : normal.files)
        EXPECT_TRUE(l.files.at(name) == bytes) << name << " differs at 32 work groups a row";
}

// The straight-alpha chain (unmultiply, defringe, background, solidify,
// gamma) of a Smoke row and the shapes drawn unlit, black and as a holdout,
// over the End_To_End scene with a collider box shown: the same checks.
TEST_F(Checked_Export_Test, TheStraightAlphaChainAndTheShapeLevelsFollowTheirBarriersInAnyGroupOrder) {
    REQUIRE_EXPORT_GL();
    make_scene();
    add_row(render, Capture_Type::Smoke, "Smoke", 3, {{0, 0}, {1, 1}, {2, 2}});
    add_collider_bloom_and_style();
    render->render.common.blend_mode = cindrova_simulator::Blend_Mode::Straight_Alpha;
    using S = cindrova_simulator::Shape_Rendering_Mode;
    for (S mode : {S::Regular_unlit, S::Regular_black, S::Holdout}) {
        render->render.common.shapes_rendering = mode;
        const std::string level = std::to_string(int(mode));
        gl_checks::Options plain;
        const Checked_Export normal = export_checked(plain, "normal" + level);
        EXPECT_EQ(normal.faults, "") << "shapes " << level;
        EXPECT_GE(normal.files.size(), 9u) << "shapes " << level;
        gl_checks::Options shuffled;
        shuffled.barriers = shuffled.binds = false;
        shuffled.order = gl_checks::Group_Order::Shuffled;
        shuffled.permute_invocations = true;
        shuffled.seed = 7;
        const Checked_Export r = export_checked(shuffled, "shuffled" + level);
        ASSERT_EQ(r.files.size(), normal.files.size());
        for (const auto& [name, bytes] : normal.files)
            EXPECT_TRUE(r.files.at(name) == bytes) << name << " differs, shapes " << level;
    }
}

// Each secondary style's filters over the export's half-float targets: the
// same checks (the viewport's targets, single floats, are checked in the
// set-up's tests).
TEST_F(Checked_Export_Test, EverySecondaryStyleFollowsItsBarriersAndBindingsInTheExport) {
    REQUIRE_EXPORT_GL();
    make_scene();
    add_collider_bloom_and_style();
    auto* scene_node = graph::node_as<nodes::Node_Scene>(scene);
    ASSERT_NE(scene_node, nullptr);
    using R = cindrova_simulator::Rendering_Style;
    for (int style = int(R::Chromatic_abberation); style <= int(R::Colored_thick_strokes); style++) {
        scene_node->rendering_style = R(style);
        const Checked_Export e = export_checked(gl_checks::Options{}, "style" + std::to_string(style));
        EXPECT_EQ(e.faults, "") << "style " << style;
        EXPECT_EQ(e.files.size(), 6u) << "style " << style;
    }
}

// A sky and a ground behind the smoke, a point and a spot light beside the
// shading's own, into images of an odd width (25 x 16) as a sequence and as
// a flipbook of four cells (the sky stores into the export's half-float
// targets, and into the sheet's): the same checks, and the same files with
// the work groups shuffled.
TEST_F(Checked_Export_Test, TheSkyTheGroundAndPointAndSpotLightsAtAnOddWidthFollowTheirBarriers) {
    REQUIRE_EXPORT_GL();
    make_scene();
    render->sizes.sprite_size[0] = 25;
    auto* sky = add<nodes::Node_Skybox>();
    auto* ground = add<nodes::Node_Ground>();
    link(&sky->node, "Skybox", scene, "Skybox");
    link(&ground->node, "Ground", scene, "Ground");
    graph::Node* shading = nullptr;
    for (graph::Node* n : project->graph->nodes)
        if (graph::node_as<nodes::Node_Shading>(n)) shading = n;
    ASSERT_NE(shading, nullptr);
    auto* point = add<nodes::Node_Light_Point>();
    auto* spot = add<nodes::Node_Light_Spot>();
    point->active = spot->active = true;
    point->light_position = {1.0, -1.0, 1.0};
    spot->light_position = {-1.0, -2.0, 2.0};
    link(&point->node, "Light", shading, "Lights");
    link(&spot->node, "Light", shading, "Lights");
    for (const bool flipbook : {false, true}) {
        const std::string mode = flipbook ? "flipbook" : "sequence";
        if (flipbook) {
            render->export_mode = nodes::Export_Image_Mode::Flipbook;
            render->sizes.flipbook_size[0] = 51;
            render->sizes.flipbook_size[1] = 33;
            render->sizes.flipbook_col_row = {2.0, 2.0};
            render->unbounded_num_frames = 4;
        }
        const Checked_Export checked = export_checked(gl_checks::Options{}, "checked" + mode);
        EXPECT_EQ(checked.faults, "") << mode;
        EXPECT_EQ(checked.files.size(), flipbook ? 2u : 6u) << mode;
        gl_checks::Options shuffled;
        shuffled.barriers = shuffled.binds = false;
        shuffled.order = gl_checks::Group_Order::Shuffled;
        shuffled.permute_invocations = true;
        shuffled.seed = 9;
        const Checked_Export r = export_checked(shuffled, "shuffled" + mode);
        ASSERT_EQ(r.files.size(), checked.files.size()) << mode;
        for (const auto& [name, bytes] : checked.files)
            EXPECT_TRUE(r.files.at(name) == bytes) << name << " differs, " << mode;
    }
}

// Particles drawn in the export, their translucency merged into the
// export's half-float target over the volume and the background (the colour,
// a six-point pair, the smoke and the depth): the same checks, and the same
// files with the work groups shuffled.
TEST_F(Checked_Export_Test, ParticlesMergedIntoTheExportFollowTheirBarriersAndBindings) {
    REQUIRE_EXPORT_GL();
    make_scene();
    auto* sparks = add<nodes::Node_Particles_Emitter>();
    auto* spark_shape = add<nodes::Node_Shape_Primitive>();
    sparks->part_render = true;
    link(&spark_shape->node, "Shape", &sparks->node, "Shape");
    link(&sparks->node, "Particle Emitter", &simulation->node, "Emitters");
    // Over the six-point pairs and the captures of one layer too.
    add_capture_row(Capture_Type::Sixpoint_TLR, "TLR");
    add_capture_row(Capture_Type::Smoke, "Smoke");
    add_capture_row(Capture_Type::Depth, "Depth");
    const Checked_Export merged = export_checked(gl_checks::Options{}, "merged");
    EXPECT_EQ(merged.faults, "");
    EXPECT_EQ(merged.files.size(), 15u);
    gl_checks::Options shuffled;
    shuffled.barriers = shuffled.binds = false;
    shuffled.order = gl_checks::Group_Order::Shuffled;
    shuffled.permute_invocations = true;
    shuffled.seed = 3;
    const Checked_Export r = export_checked(shuffled, "shuffled");
    ASSERT_EQ(r.files.size(), merged.files.size());
    for (const auto& [name, bytes] : merged.files) EXPECT_TRUE(r.files.at(name) == bytes) << name << " differs";
}

// An export of every family of passes (the upscaler, vorticles, particles
// drawn in the volume, a model of three objects as a collider beside a box
// shown, the bloom, a secondary style, the six-point and motion-vector
// captures) with its volume frames and particle cache, twice, each by a
// simulator context of its own: the same images, VDB values and Alembic
// data, byte for byte (the archive's date and the volume's identifier
// aside), with the rasteriser's threads running the work groups in an order
// of their own each time; the first follows its barriers and bindings.
TEST_F(Checked_Export_Test, TwoExportsOfEveryPassFamilyWriteTheSameFiles) {
    REQUIRE_EXPORT_GL();
    make_scene();
    simulation->upscaling = simulation->requested_upscaling = cindrova_simulator::Upscaler_Setting::X2;
    using C = Capture_Type;
    for (const auto& [type, name] : {std::pair<C, const char*>{C::Motion_Vector, "Motion"},
                                     {C::Sixpoint_TLR, "TLR"},
                                     {C::Sixpoint_BBF, "BBF"},
                                     {C::Sixpoint_Normal_Map, "Normals"}})
        add_capture_row(type, name);
    add_collider_bloom_and_style();
    auto* vorticles = add<nodes::Node_Force_Vorticles>();
    vorticles->vorticles_active = true;
    link(&vorticles->node, "Force", &simulation->node, "Forces");
    auto* sparks = add<nodes::Node_Particles_Emitter>();
    auto* spark_shape = add<nodes::Node_Shape_Primitive>();
    sparks->part_render = true;
    link(&spark_shape->node, "Shape", &sparks->node, "Shape");
    link(&sparks->node, "Particle Emitter", &simulation->node, "Emitters");
    std::string boxes;
    for (int k = 0; k < 3; k++) {
        const double x0 = -1.5 + k, y0 = -0.5, z0 = 2.5;
        char line[160];
        boxes += "o Plate" + std::to_string(k) + "\n";
        for (int v = 0; v < 8; v++) {
            std::snprintf(line, sizeof line, "v %.3f %.3f %.3f\n", x0 + ((v & 1) ? 0.6 : 0.0),
                          z0 + ((v & 4) ? 0.3 : 0.0), -(y0 + ((v & 2) ? 1.0 : 0.0)));
            boxes += line;
        }
        for (const auto& f :
             {std::array<int, 4>{1, 3, 4, 2}, {5, 6, 8, 7}, {1, 2, 6, 5}, {3, 7, 8, 4}, {1, 5, 7, 3}, {2, 4, 8, 6}}) {
            std::snprintf(line, sizeof line, "f %d %d %d %d\n", f[0] + 8 * k, f[1] + 8 * k, f[2] + 8 * k, f[3] + 8 * k);
            boxes += line;
        }
    }
    const std::string model_file = root + "/plates.obj";
    std::ofstream(model_file) << boxes;
    auto* plates = add<nodes::Node_Import>();
    plates->filename = model_file;
    auto* model_collider = add<nodes::Node_Collider>();
    model_collider->collider_active = model_collider->show_collider = true;
    link(&plates->node, "Geometry", &model_collider->node, "Shapes");
    link(&model_collider->node, "Collider", &simulation->node, "Colliders");
    auto* volume = add<nodes::Node_Export_VDB>();
    volume->directory = root;
    volume->export_density = volume->export_temperature = volume->export_velocity = true;
    volume->num_frames = 3;
    graph::Node* smoke_volume = nullptr;
    for (graph::Node* n : project->graph->nodes)
        if (graph::node_as<nodes::Node_Volume>(n)) smoke_volume = n;
    ASSERT_NE(smoke_volume, nullptr);
    link(smoke_volume, "VDB", &volume->node, "VDB");
    auto* cache = add<nodes::Node_Export_Particles>();
    cache->directory = root;
    cache->single_file = true;
    cache->num_frames = 3;
    link(&simulation->node, "Particles", &cache->node, "Particles");
    // The model read and uploaded before the export's first step.
    const auto read_models = [&](cindrova_simulator::Context& ctx) {
        for (int i = 0; i < 2000; i++) {
            cindrova2::import_nodes_update(project, &ctx, 0.0);
            bool pending = false;
            for (auto& [id, a] : project->assets)
                pending = pending || static_cast<cindrova_simulator::Asset*>(a)->resource;
            if (!pending) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        cindrova2::import_nodes_update(project, &ctx, 0.0);
    };
    const std::vector<graph::Node*> extra = {&volume->node, &cache->node};
    // The first under the barrier, bind and mapped-read checks (the volume
    // frames' mask passes and readbacks, the particle cache's download).
    gl_checks::Options plain;
    plain.barriers = plain.binds = plain.mapped_reads = false;
    Checked_Export runs[2];
    runs[0] = export_checked(gl_checks::Options{}, "first", extra, read_models);
    runs[1] = export_checked(plain, "second", extra, read_models);
    EXPECT_EQ(runs[0].faults, "");
    size_t volumes = 0, caches = 0, images = 0;
    for (const auto& [name, bytes] : runs[0].files) {
        volumes += name.ends_with(".vdb");
        caches += name.ends_with(".abc");
        images += name.ends_with(".png");
        const auto other = runs[1].files.find(name);
        if (other == runs[1].files.end())
            ADD_FAILURE() << name << " is missing from the second export";
        else
            EXPECT_TRUE(export_test::without_metadata(name, bytes) ==
                        export_test::without_metadata(name, other->second))
                << name << " differs";
    }
    EXPECT_EQ(runs[0].files.size(), runs[1].files.size());
    EXPECT_TRUE(runs[0].upscaled && runs[0].vorticles && runs[0].hybrid);
    EXPECT_GE(runs[0].model_meshes, 3u);
    EXPECT_EQ(volumes, 3u);
    EXPECT_EQ(caches, 1u);
    EXPECT_GE(images, 3u * 6);
}

TEST_F(Driver_Test, RenderNodesDueInOneStepKeepTheirOwnFrameNumbers) {
    REQUIRE_EXPORT_GL();
    nodes::Node_Render* a = exportable("a_#", 8, 8, 3);
    nodes::Node_Render* b = exportable("b_#", 8, 8, 3);
    b->first_frame = 2;  // starts later, so it counts its frames from 0 when a is at 2
    graph::Node* list[] = {&a->node, &b->node};
    export_init(state, clock, list, false);
    ASSERT_TRUE(state.active);
    EXPECT_EQ(state.frame_count, 5);
    run_to_end();
    EXPECT_FALSE(state.active);
    EXPECT_FALSE(dialog_shown()) << app().dialog.message;
    EXPECT_EQ(export_test::list_folder(root),
              (std::vector<std::string>{"a_0.png", "a_1.png", "a_2.png", "b_0.png", "b_1.png", "b_2.png"}));
}

}  // namespace
