// The project model: files (round trip, settings entries, conversions), the
// lifecycle, open and save with their dialogs, recent projects and path
// variables.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/reflect_define.h"
#include "cindrova2/overlay/overlay.h"
#include "cindrova2/project/project.h"
#include "graph/test_kinds/kinds_world.h"
#include "graph/automation.h"
#include "graph/evaluate.h"
#include "kio/kio.h"

namespace {

namespace cm = cindrova2;
using test_world::Node_Camera;
using test_world::Node_Collider;
using test_world::Node_Probe;
using test_world::Node_Render;
using test_world::Node_Seeded;
using test_world::Node_Simulation;
using Buf = std::vector<uint8_t>;

Buf read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Buf((std::istreambuf_iterator<char>(in)), {});
}
void write_file(const std::string& path, const Buf& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}
// Replaces every occurrence of a text of the same length and switches the hash off.
void patch(Buf& b, std::string_view from, std::string_view to) {
    ASSERT_EQ(from.size(), to.size());
    bool found = false;
    for (size_t i = 0; i + from.size() <= b.size(); ++i)
        if (std::memcmp(b.data() + i, from.data(), from.size()) == 0) {
            std::memcpy(b.data() + i, to.data(), to.size());
            found = true;
        }
    ASSERT_TRUE(found) << from;
    std::memset(b.data() + 24, 0, 4);
}

struct Project_Test : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(w.registered);
        ASSERT_TRUE(kio::init(&ctx, kio::Init_Options{"", kio::Init_Flag::MEM_MOUNT | kio::Init_Flag::EXE_MOUNT, nullptr}));
        dir = std::filesystem::temp_directory_path() / ("project_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        cm::App& a = cm::app();
        a = cm::App{};
        a.kio = &ctx;
        a.registry = &w.registry;
        a.preferences.max_undo_history = 128;
        a.file_dialog = [this](const cm::File_Dialog_Request& r, std::string* chosen) {
            dialog_requests.push_back(r);
            if (next_dialog_answer.empty()) return false;
            *chosen = next_dialog_answer;
            return true;
        };
        a.current = cm::new_project_with_graph(graph::new_context(&w.registry));
    }
    void TearDown() override {
        cm::delete_project(cm::app().current);
        cm::app() = cm::App{};
        kio::fini(&ctx);
        std::filesystem::remove_all(dir);
    }
    std::string path(const std::string& name) { return (dir / name).string(); }
    cm::Project* project() { return cm::app().current; }
    // Writes the bytes to a file and opens it; the window shows its issues.
    void open_showing_issues(const char* name, const Buf& bytes) {
        write_file(path(name), bytes);
        ASSERT_TRUE(cm::open_project_internal(path(name)));
        ASSERT_TRUE(cm::dialog_shown());
        EXPECT_EQ(cm::app().dialog.title, "Issues when loading project");
    }
    template <class T> T* add() {
        T* n = graph::new_node<T>(&w.registry);
        graph::add_node_without_selecting(project()->graph, &n->node);
        return n;
    }
    // A project with content everywhere the file has a place for it.
    void fill() {
        cm::Project* p = project();
        Node_Probe* probe = add<Node_Probe>();
        probe->amount = 6.5;
        Node_Render* render = add<Node_Render>();
        p->current_render_node_id = render->node.id;
        Node_Camera* cam = add<Node_Camera>();
        p->current_camera_id = cam->node.id;
        p->settings.loop = true;
        p->settings.loop_region = {1, 3};
        p->settings.frames_per_second = 24;
        p->settings.notes_text = "notes";
        p->settings.projection_recipe = "jacobi 4";
        p->settings.show_bbox = true;
        p->settings.export_quality.SDF_aa = cm::SDF_Aa_Mode::None;
        p->settings.export_quality.SOIT_quality = cm::SOIT_Quality::Low;
        p->settings.export_quality.raymarch_step_len = 0.5;
        cm::project_add_tag(p, "smoke");
        cm::project_add_tag(p, "fire");
        cm::set_node_f64(p->default_camera, "exposed.position.1", -55.5);
        cm::set_node_f64(p->default_camera, "exposed.yaw", 0.1);
        cm::set_node_f64(p->default_camera, "distance", 59.25);
        cm::app().variation.total_variations = 3;
        cm::app().variation.project_copy_filename = "copy_$(variation##)";
        cm::app().variation.excluded_nodes = {7, 9};
        p->thumbnail = cm::load_thumbnail_custom(std::vector<uint8_t>{0xff, 0xd8, 0xff, 0xd9});
        p->thumbnail->columns = 4;
        p->thumbnail->rows = 2;
        p->thumbnail->frame_count = 8;
        p->thumbnail->animated = true;
    }

    test_world::World w{test_world::MODULATOR_KINDS | test_world::STORED_KINDS};
    kio::Context ctx;
    std::filesystem::path dir;
    std::vector<cm::File_Dialog_Request> dialog_requests;
    std::string next_dialog_answer;
};

TEST_F(Project_Test, SaveOpenSaveGivesIdenticalBytes) {
    fill();
    cm::Project* p = project();
    const std::string first = path("first.cindr");
    ASSERT_TRUE(cm::save_project_internal(first, true));
    EXPECT_FALSE(cm::project_has_changes(p));
    EXPECT_EQ(p->path, first);
    const uint64_t camera_id = p->default_camera->id;

    cm::app().variation = cm::Variation_Export_Config{};
    ASSERT_TRUE(cm::open_project_internal(first));
    cm::Project* q = project();
    ASSERT_NE(q, nullptr);
    EXPECT_FALSE(cm::project_has_changes(q));
    EXPECT_EQ(q->settings.loop_region, (std::array<double, 2>{1, 3}));
    EXPECT_TRUE(q->settings.loop);
    EXPECT_EQ(q->settings.frames_per_second, 24);
    EXPECT_EQ(q->settings.notes_text, "notes");
    EXPECT_EQ(q->settings.projection_recipe, "jacobi 4");
    EXPECT_TRUE(q->settings.show_bbox);
    EXPECT_EQ(q->settings.export_quality.SDF_aa, cm::SDF_Aa_Mode::None);
    EXPECT_EQ(q->settings.export_quality.SOIT_quality, cm::SOIT_Quality::Low);
    EXPECT_EQ(q->settings.export_quality.raymarch_step_len, 0.5);
    EXPECT_EQ(q->tags, (std::vector<std::string>{"smoke", "fire"}));
    EXPECT_EQ(q->default_camera->id, camera_id);
    double v = 0;
    ASSERT_TRUE(cm::get_node_f64(q->default_camera, "exposed.position.1", &v));
    EXPECT_EQ(v, -55.5);
    cm::get_node_f64(q->default_camera, "distance", &v);
    EXPECT_EQ(v, 59.25);
    EXPECT_EQ(q->version, "1.2.5");
    EXPECT_EQ(q->graph->nodes.size(), 3u);
    EXPECT_EQ(q->current_camera_id, q->graph->nodes[2]->id);
    EXPECT_EQ(q->current_render_node_id, q->graph->nodes[1]->id);
    EXPECT_EQ(cm::app().variation.total_variations, 3);
    EXPECT_EQ(cm::app().variation.project_copy_filename, "copy_$(variation##)");
    EXPECT_EQ(cm::app().variation.excluded_nodes, (std::vector<uint64_t>{7, 9}));
    ASSERT_NE(q->thumbnail, nullptr);
    EXPECT_EQ(q->thumbnail->image.size(), 4u);
    EXPECT_EQ(q->thumbnail->columns, 4);
    EXPECT_EQ(q->thumbnail->frame_count, 8);
    EXPECT_TRUE(q->thumbnail->animated);

    const std::string second = path("second.cindr");
    ASSERT_TRUE(cm::save_project_internal(second, true));
    EXPECT_EQ(read_file(first), read_file(second));
}

// A kind whose metadata differs between the two writer passes.
struct Node_Fickle {
    graph::Node node;
    double value;
};
BASE_REFLECT_DECLARE(Node_Fickle);
BASE_REFLECT_RECORD(Node_Fickle, (node, value))
int fickle_calls = 0;
void fickle_write(graph::Node*, graph::Metadata_Handler* handler) {
    graph::add_metadata_entry(handler, "grows", std::string(size_t(++fickle_calls) * 40, 'x'));
}

TEST_F(Project_Test, FailedSavesLeaveTheFileAsItWas) {
    add<Node_Probe>();
    const std::string file = path("kept.cindr");
    ASSERT_TRUE(cm::save_project_internal(file, true));
    const Buf before = read_file(file);
    add<Node_Probe>();
    ASSERT_TRUE(undo::commit(project()->undo, project()->graph));

    static std::vector<graph::Parameter_Info> params(1);
    params[0].key = "value";
    params[0].default_value = graph::default_of(0.0);
    static graph::Node_Info info;
    info.base.label = "Fickle";
    info.base.vtable.write_metadata = &fickle_write;
    info.parameters = params;
    ASSERT_TRUE(graph::registry_add_node<Node_Fickle>(&w.registry, &info));
    add<Node_Fickle>();
    EXPECT_FALSE(cm::save_project_internal(file, true));   // the passes disagree: nothing is written
    EXPECT_EQ(read_file(file), before);
    ASSERT_TRUE(cm::dialog_shown());
    EXPECT_EQ(cm::app().dialog.title, "Could not save project");
    EXPECT_TRUE(cm::project_has_changes(project()));
    EXPECT_TRUE(cm::project_to_bytes(project()).empty());
}

TEST_F(Project_Test, PreviewGridWithoutCellsIsGuarded) {
    project()->thumbnail = cm::load_thumbnail_custom(std::vector<uint8_t>{1, 2, 3});
    project()->thumbnail->columns = 0;
    project()->thumbnail->rows = 0;
    project()->thumbnail->frame_rate = std::nan("");
    ASSERT_TRUE(cm::save_project_internal(path("grid.cindr"), true));
    ASSERT_TRUE(cm::open_project_internal(path("grid.cindr")));
    ASSERT_NE(project()->thumbnail, nullptr);
    EXPECT_EQ(project()->thumbnail->columns, 1);
    EXPECT_EQ(project()->thumbnail->rows, 1);
    EXPECT_EQ(project()->thumbnail->frame_rate, 60);
}

TEST_F(Project_Test, SettingsEntriesInFieldOrder) {
    serialize::Bytes b = cm::project_to_bytes(project());
    serialize::Reader r;
    ASSERT_EQ(serialize::reader_init_from_bytes(r, b), serialize::Reader_Error::None);
    std::vector<std::string> keys;
    std::string sdf;
    for (uint32_t i = 0; i < r.header.metadata.length; ++i) {
        serialize::Metadata_Record m;
        std::memcpy(&m, b.data() + r.header.metadata.offset + 48 * i, 48);
        keys.emplace_back(serialize::reader_string(r, m.key));
        if (keys.back() == "project.export_quality.SDF_aa") {
            serialize::String s;
            std::memcpy(&s, m.payload, 8);
            sdf = serialize::reader_string(r, s);
            EXPECT_EQ(m.tag, 13u);
        }
        if (keys.back() == "project.export_quality") {
            EXPECT_EQ(m.tag, 0u);
        }
    }
    size_t settings = 0;
    for (const std::string& k : keys) settings += k.rfind("project.", 0) == 0;
    EXPECT_EQ(settings, 35u);
    EXPECT_EQ(sdf, "FXAA");
    EXPECT_EQ(keys.front(), "cindrova_version");
    EXPECT_EQ(keys[1], "project.loop_region");
    EXPECT_EQ(keys[8], "project.export_quality");
    EXPECT_EQ(keys[9], "project.export_quality.lighting_quality");
    EXPECT_EQ(keys[35], "project.display_a");
    EXPECT_EQ(keys.back(), "variation_export_config");
    EXPECT_EQ(keys.size(), 48u);
    EXPECT_EQ(r.header.preview.length, 0u);   // no thumbnail, no preview
    EXPECT_EQ(r.header.tags.length, 0u);
}

TEST_F(Project_Test, SettingsOfTheWrongKindOrWithoutTheirRecordKeepDefaults) {
    project()->settings.frames_per_second = 30;
    project()->settings.export_quality.SDF_aa = cm::SDF_Aa_Mode::None;
    Buf b = [&] {
        serialize::Bytes s = cm::project_to_bytes(project());
        return Buf(s.begin(), s.end());
    }();
    // frames_per_second stored as an i64; the export_quality record renamed away.
    serialize::Reader r;
    ASSERT_EQ(serialize::reader_init_from_bytes(r, b), serialize::Reader_Error::None);
    for (uint32_t i = 0; i < r.header.metadata.length; ++i) {
        serialize::Metadata_Record m;
        const size_t at = r.header.metadata.offset + 48 * i;
        std::memcpy(&m, b.data() + at, 48);
        if (serialize::reader_string(r, m.key) == "project.frames_per_second") {
            const uint64_t five = 5;
            std::memcpy(b.data() + at + 40, &five, 8);
        }
    }
    patch(b, std::string_view("project.export_quality\0", 23), std::string_view("project.export_qualitx\0", 23));
    write_file(path("odd.cindr"), b);
    cm::Project* loaded = nullptr;
    ASSERT_EQ(cm::load_project_from_file(path("odd.cindr"), nullptr, &loaded), serialize::Reader_Error::None);
    EXPECT_EQ(loaded->settings.frames_per_second, 60);
    EXPECT_EQ(loaded->settings.export_quality.SDF_aa, cm::SDF_Aa_Mode::FXAA);
    cm::delete_project(loaded);
}

TEST_F(Project_Test, VersionOrder) {
    EXPECT_TRUE(cm::version_less("1.0.9", "1.1.0"));
    EXPECT_TRUE(cm::version_less("", "1.1.0"));
    EXPECT_TRUE(cm::version_less("1.0.3", "1.1.0"));
    for (const char* v : {"1.1.0", "1.2.5", "1.10.0"}) EXPECT_FALSE(cm::version_less(v, "1.1.0")) << v;
}

TEST_F(Project_Test, OlderProjectsAreConverted) {
    Node_Simulation* sim = add<Node_Simulation>();
    sim->master_flame = 50;
    sim->master_smoke_dissipation = 10;
    sim->voxel_size = 0.5;
    add<Node_Collider>();
    Node_Seeded* seeded = add<Node_Seeded>();
    graph::add_parameter_pin(&seeded->node, 4);   // pinned_seed: driven by a pin
    Node_Simulation* zero = add<Node_Simulation>();
    zero->voxel_size = 0;                          // must not divide by zero
    serialize::Bytes s = cm::project_to_bytes(project());
    Buf b(s.begin(), s.end());
    patch(b, "1.2.5", "1.0.9");
    patch(b, "post_parameter_randomization", "xost_parameter_randomization");
    write_file(path("old.cindr"), b);
    cm::Project* p = nullptr;
    ASSERT_EQ(cm::load_project_from_file(path("old.cindr"), nullptr, &p), serialize::Reader_Error::None);
    auto* s2 = graph::node_data<Node_Simulation>(p->graph->nodes[0]);
    EXPECT_DOUBLE_EQ(s2->adv_parameters.temperature_cooling, 50 * -0.01 * 45 + 50);
    EXPECT_DOUBLE_EQ(s2->adv_parameters.smoke_dissipation_rate, 9.5);
    EXPECT_EQ(s2->projection_controls.sor_iterations, 1.0);
    EXPECT_EQ(s2->projection_controls.sor_omega, 100);
    EXPECT_DOUBLE_EQ(s2->advection_offset[1], 60 / (0.5 * 60));
    auto* c2 = graph::node_data<Node_Collider>(p->graph->nodes[1]);
    EXPECT_FALSE(c2->collider_active);
    EXPECT_EQ(c2->velocity_transfer, 100);
    auto* z = graph::node_data<Node_Simulation>(p->graph->nodes[3]);
    EXPECT_EQ(z->advection_offset[0], 30);
    EXPECT_TRUE(std::isfinite(z->advection_offset[0]));
    graph::Node* n = p->graph->nodes[2];
    EXPECT_TRUE(n->parameter_randomization.count(0));    // "Seed"
    EXPECT_TRUE(n->parameter_randomization.count(1));    // "Noise Seed"
    EXPECT_FALSE(n->parameter_randomization.count(2));   // "Seeds"
    EXPECT_FALSE(n->parameter_randomization.count(3));   // "Reseed"
    EXPECT_FALSE(n->parameter_randomization.count(4));   // a pin drives it
    EXPECT_FALSE(cm::project_has_changes(p));
    cm::delete_project(p);

    // The same file from this version converts nothing.
    write_file(path("new.cindr"), Buf(s.begin(), s.end()));
    ASSERT_EQ(cm::load_project_from_file(path("new.cindr"), nullptr, &p), serialize::Reader_Error::None);
    EXPECT_EQ(graph::node_data<Node_Simulation>(p->graph->nodes[0])->advection_offset[1], 60);
    EXPECT_TRUE(p->graph->nodes[2]->parameter_randomization.empty());
    cm::delete_project(p);
}

TEST_F(Project_Test, TagsAndShortName) {
    cm::Project* p = project();
    cm::project_add_tag(p, "  big #fire ball ");
    cm::project_add_tag(p, "smoke");
    cm::project_add_tag(p, "big fire ball");
    EXPECT_EQ(p->tags, (std::vector<std::string>{"smoke", "big-fire-ball"}));
    cm::project_remove_tag(p, "smoke");
    EXPECT_EQ(p->tags, (std::vector<std::string>{"big-fire-ball"}));
    EXPECT_EQ(cm::get_project_short_name(p), "Untitled");
    p->path = "/some/dir/smoke.final.cindr";
    EXPECT_EQ(cm::get_project_short_name(p), "smoke");
}

TEST_F(Project_Test, StepProject) {
    cm::Project* p = project();
    p->playing = true;
    p->settings.loop = true;
    p->settings.loop_region = {0, 2};
    cm::step_project(p, 2.5, true);
    EXPECT_DOUBLE_EQ(p->time, 0.5);
    p->settings.loop_region = {1.0, 1.2};
    cm::step_project(p, 1.2, true);
    EXPECT_DOUBLE_EQ(p->time, 1.2);

    p->settings.loop = false;
    p->time = 0;
    cm::step_project(p, 1, false);
    EXPECT_DOUBLE_EQ(p->time, 1.0 / 60);
    cm::step_project(p, 1, false);   // the simulation did not move
    EXPECT_DOUBLE_EQ(p->time, 1.0 / 60);
    Node_Simulation* sim = add<Node_Simulation>();
    sim->timestep = 0.5;             // below 1: one second per frame
    p->time = 0;
    cm::step_project(p, 2, false);
    EXPECT_DOUBLE_EQ(p->time, 1.0);
    p->playing = false;
    p->recording = true;
    cm::step_project(p, 3, false);
    EXPECT_FALSE(p->recording);
}

TEST_F(Project_Test, Cameras) {
    cm::Project* p = project();
    EXPECT_EQ(cm::get_viewport_camera(p), p->default_camera);
    Node_Camera* cam = add<Node_Camera>();
    Node_Render* render = add<Node_Render>();
    Node_Probe* probe = add<Node_Probe>();
    p->current_camera_id = probe->node.id;   // not a camera: the default camera
    EXPECT_EQ(cm::get_viewport_camera(p), p->default_camera);
    p->current_camera_id = cam->node.id;
    EXPECT_EQ(cm::get_viewport_camera(p), &cam->node);
    EXPECT_EQ(cm::get_render_camera(p), nullptr);
    graph::link_pin(cam->node.outputs[0], render->node.inputs[1]);
    EXPECT_EQ(cm::get_render_camera(p), &cam->node);
    graph::unlink_pin(graph::Any_Pin_Ptr(render->node.inputs[1]));
    p->graph->active_node_id = cam->node.id;
    EXPECT_EQ(cm::get_render_camera(p), &cam->node);   // the active camera wins
}

TEST_F(Project_Test, WorldToScreen) {
    Node_Camera* cam = add<Node_Camera>();
    cam->exposed.position = {0, -10, 0};
    cam->forward = {0, 2, 0};   // normalised on the way
    cam->right = {1, 0, 0};
    cam->up = {0, 0, 1};
    cam->exposed.field_of_view = 90;
    cam->display_resolution = {200, 100};
    const cm::Viewport_Rect rect{10, 20, 200, 100};
    // The point straight ahead lands in the middle.
    auto centre = cm::camera_world_to_screen(nullptr, {0, 0, 0}, &cam->node, rect);
    EXPECT_DOUBLE_EQ(centre[0], 110);
    EXPECT_DOUBLE_EQ(centre[1], 70);
    // Horizontal field of view 90 degrees: x = depth reaches the right edge.
    auto right = cm::camera_world_to_screen(nullptr, {10, 0, 0}, &cam->node, rect);
    EXPECT_NEAR(right[0], 210, 1e-9);
    // Orthographic: half-width = width x voxel size.
    Node_Simulation* sim = add<Node_Simulation>();
    sim->voxel_size = 0.5;
    cam->exposed.projection = 1;
    cam->exposed.orthographic_width = 20;
    auto ortho = cm::camera_world_to_screen(&sim->node, {10, 0, 0}, &cam->node, rect);
    EXPECT_NEAR(ortho[0], 210, 1e-9);
    // Degenerate sizes give finite numbers.
    cam->display_resolution = {0, 0};
    auto flat = cm::camera_world_to_screen(&sim->node, {5, 0, 0}, &cam->node, cm::Viewport_Rect{0, 0, 0, 0});
    EXPECT_TRUE(std::isfinite(flat[0]) && std::isfinite(flat[1]));
}

TEST_F(Project_Test, CyclicLinksFromAFileEnd) {
    Node_Probe* a = add<Node_Probe>();
    Node_Probe* b = add<Node_Probe>();
    Node_Render* render = add<Node_Render>();
    graph::link_pin(a->node.outputs[0], b->node.inputs[0]);
    graph::link_pin(b->node.outputs[0], a->node.inputs[0]);
    graph::link_pin(a->node.outputs[0], render->node.inputs[0]);
    ASSERT_TRUE(cm::save_project_internal(path("cycle.cindr"), true));
    ASSERT_TRUE(cm::open_project_internal(path("cycle.cindr")));
    EXPECT_EQ(cm::get_render_camera(project()), nullptr);
}

TEST_F(Project_Test, NewProjectFromTheDefaultProject) {
    cm::app().preferences.template_project = path("missing.cindr");
    cm::new_project(true);
    ASSERT_TRUE(cm::dialog_shown());
    EXPECT_EQ(cm::app().dialog.title, "Template Project");
    EXPECT_EQ(cm::app().dialog.heading, "The template project could not be loaded.");
    cm::Project* p = project();
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(cm::project_has_changes(p));
    EXPECT_EQ(p->graph->groups.size(), 6u);
    EXPECT_EQ(p->graph->groups[4]->comment, "Choose your emitter type");
    // The kinds these tests register: Simulation, Volume, Render, Camera and the colour gradient.
    EXPECT_EQ(p->graph->nodes.size(), 5u);
    graph::Node* render = nullptr;
    for (graph::Node* n : p->graph->nodes)
        if (graph::node_is_kind(n, "Node_Render")) render = n;
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(render->inputs[1]->base.raw_links.size(), 1u);   // Camera "Camera" -> Render "Camera"
    double yaw = 0, distance = 0;
    cm::get_node_f64(p->default_camera, "exposed.yaw", &yaw);
    cm::get_node_f64(p->default_camera, "distance", &distance);
    EXPECT_EQ(yaw, 0.1);
    EXPECT_EQ(distance, 59.1193);
    EXPECT_EQ(p->current_camera_id, p->default_camera->id);
    EXPECT_TRUE(cm::take_command("center-graph"));
    EXPECT_TRUE(cm::take_command("hard-reset"));

    // The unknown kinds are reported by the reader, not fatal.
    serialize::Reader r;
    ASSERT_EQ(serialize::reader_init_from_bytes(r, cm::default_project_bytes()), serialize::Reader_Error::None);
    std::string issues;
    cm::Project* q = nullptr;
    overlay::context().manip_mode = overlay::Manip_Mode::Scale;
    ASSERT_EQ(cm::load_project_internal(r, &issues, &q), serialize::Reader_Error::None);
    EXPECT_NE(issues.find("Tried to load node of unknown type: Node_Particles_Emitter\n"), std::string::npos);
    EXPECT_EQ(overlay::context().manip_mode, overlay::Manip_Mode::Move) << "an opened project shows the move gizmo";
    cm::delete_project(q);

    overlay::context().manip_mode = overlay::Manip_Mode::Rotate;
    cm::new_project(false);
    EXPECT_TRUE(project()->graph->nodes.empty());
    EXPECT_FALSE(cm::project_has_changes(project()));
    // The window's commit of the untouched graph finds nothing new.
    EXPECT_EQ(undo::commit_snapshot(project()->undo, project()->graph), undo::Commit_Result::Unchanged);
    EXPECT_FALSE(cm::project_has_changes(project()));
    EXPECT_EQ(overlay::context().manip_mode, overlay::Manip_Mode::Move) << "a new project shows the move gizmo";
}

TEST_F(Project_Test, BadFilesAreRefusedAndTheProjectStays) {
    add<Node_Probe>();
    ASSERT_TRUE(cm::save_project_internal(path("good.cindr"), true));
    const Buf good = read_file(path("good.cindr"));
    struct Case {
        const char* name;
        Buf bytes;
        const char* error;
    };
    Buf corrupt = good;
    corrupt[good.size() / 2] ^= 0x5a;
    Buf magic = good;
    magic[1] = 'X';
    Buf future = good;
    future[12] = 2;
    const Case cases[] = {
        {"truncated.cindr", Buf(good.begin(), good.begin() + good.size() / 2), "Short_Read"},
        {"tiny.cindr", Buf(good.begin(), good.begin() + 10), "Short_Read"},
        {"corrupt.cindr", corrupt, "Hash_Corruption"},
        {"magic.cindr", magic, "Invalid_Header"},
    };
    cm::Project* before = project();
    for (const Case& c : cases) {
        write_file(path(c.name), c.bytes);
        EXPECT_FALSE(cm::open_project_internal(path(c.name))) << c.name;
        EXPECT_EQ(project(), before);
        ASSERT_TRUE(cm::dialog_shown());
        EXPECT_EQ(cm::app().dialog.title, "Project Load Error");
        EXPECT_EQ(cm::app().dialog.heading, "Unable to load the project");
        EXPECT_EQ(cm::app().dialog.message,
                  "The project \"" + path(c.name) + "\" was unable to load.\n\nError: " + c.error);
        EXPECT_EQ(cm::app().dialog.buttons, (std::vector<std::string>{"Okay"}));
        cm::answer_dialog(0);
    }
    // Files that cannot be read say why; a pipe does not hold the program.
    std::filesystem::create_directories(path("folder.cindr"));
    ASSERT_EQ(::mkfifo(path("pipe.cindr").c_str(), 0644), 0);
    const std::pair<std::string, std::string> unreadable[] = {
        {"absent.cindr", "Invalid_Path (No such file: "},
        {"folder.cindr", "Invalid_Path (Is a folder: "},
        {"pipe.cindr", "Invalid_Path (Not a regular file: "},
    };
    for (const auto& [name, cause] : unreadable) {
        EXPECT_FALSE(cm::open_project_internal(path(name))) << name;
        EXPECT_EQ(cm::app().dialog.message, "The project \"" + path(name) + "\" was unable to load.\n\nError: " + cause +
                                                path(name) + ")");
        cm::answer_dialog(0);
    }

    // A newer format offers the older program; without one it offers to browse.
    write_file(path("future.cindr"), future);
    EXPECT_FALSE(cm::open_project_internal(path("future.cindr")));
    EXPECT_EQ(project(), before);
    EXPECT_EQ(cm::app().dialog.heading,
              "The project was made with an earlier version of Cindrova and is incompatible with the current version.");
    EXPECT_EQ(cm::app().dialog.buttons, (std::vector<std::string>{"Dismiss", "Browse"}));
}

// A file larger than a project file can be is refused before it is read (a
// sparse file: no memory or disk is spent on it), with the bound named; one
// with bytes after what its header holds reads those bytes not at all.
TEST_F(Project_Test, AFileLargerThanAProjectCanBeIsRefusedBeforeItIsRead) {
    const auto bytes = cm::default_project_bytes();
    Buf good(bytes.begin(), bytes.end());
    write_file(path("huge.cindr"), good);
    ASSERT_EQ(::truncate(path("huge.cindr").c_str(), 5368709120LL), 0);
    cm::Project* p = nullptr;
    EXPECT_EQ(cm::load_project_from_file(path("huge.cindr"), nullptr, &p), serialize::Reader_Error::Invalid_Data);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(
        cm::load_error_text(serialize::Reader_Error::Invalid_Data),
        "Invalid_Data (the file is 5368709120 bytes, larger than the 4 GiB (4294967295 bytes) a project file holds)");

    Buf trailing = good;
    trailing.resize(good.size() + 4096, 0xAB);
    write_file(path("trailing.cindr"), trailing);
    ASSERT_EQ(cm::load_project_from_file(path("trailing.cindr"), nullptr, &p), serialize::Reader_Error::None);
    ASSERT_NE(p, nullptr);
    cm::delete_project(p);
}

// A file whose first bytes condemn it costs no more than those bytes: not a
// project file at all (gigabytes of zeros), or one whose header gives it
// more than is read of one file. Each is a sparse file read by a child under
// a memory limit that the whole file would pass, which reports how far its
// peak grew (MiB) or that the answer was another.
TEST_F(Project_Test, AFileIsJudgedByItsHeaderBeforeItsBodyIsRead) {
    const auto bytes = cm::default_project_bytes();
    const Buf good(bytes.begin(), bytes.end());
    struct Case {
        const char* name;
        bool magic;         // the project magic and version, else zeros
        uint32_t recorded;  // the size the header records
        serialize::Reader_Error error;
        const char* why;
    };
    const Case cases[] = {
        {"zeros.cindr", false, 0, serialize::Reader_Error::Invalid_Header, ""},
        {"claims_3gib.cindr", true, 3u << 30, serialize::Reader_Error::Invalid_Data,
         "Invalid_Data (its header gives it 3221225472 bytes, more than the 1 GiB (1073741824 bytes) read of one "
         "file)"},
        {"claims_4gib.cindr", true, 0xFFFFFF00u, serialize::Reader_Error::Invalid_Data,
         "Invalid_Data (its header gives it 4294967040 bytes, more than the 1 GiB (1073741824 bytes) read of one "
         "file)"},
        {"claims_more.cindr", true, 0xFFFFFFFFu, serialize::Reader_Error::Short_Read, "Short_Read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buf head(c.magic ? Buf(good.begin(), good.begin() + 128) : Buf(128, 0));
        if (c.magic) {
            std::memcpy(&head[16], &c.recorded, 4);
            std::memset(&head[24], 0, 4);  // no hash
        }
        write_file(path(c.name), head);
        ASSERT_EQ(::truncate(path(c.name).c_str(), 0xFFFFFFF0LL), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // An exception must not reach the test runner of the child.
            try {
                rusage before{}, after{};
                getrusage(RUSAGE_SELF, &before);
#if !defined(__SANITIZE_ADDRESS__)
                rlimit limit{};
                limit.rlim_cur = limit.rlim_max = 2ull << 30;
                setrlimit(RLIMIT_DATA, &limit);
#endif
                cm::Project* p = nullptr;
                const serialize::Reader_Error e = cm::load_project_from_file(path(c.name), nullptr, &p);
                getrusage(RUSAGE_SELF, &after);
                const bool said = *c.why == 0 || cm::load_error_text(e) == c.why;
                if (e != c.error || p || !said) _exit(200);
                const long grown = (after.ru_maxrss - before.ru_maxrss) / 1024;
                _exit(grown < 199 ? int(grown) : 199);
            } catch (...) {
                _exit(201);
            }
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_NE(WEXITSTATUS(status), 201) << "an exception";
        EXPECT_NE(WEXITSTATUS(status), 200) << "another answer";
        EXPECT_LT(WEXITSTATUS(status), 16) << "MiB grown";
        std::filesystem::remove(path(c.name));
    }
}

// A file of a later version holding settings this one does not know is not
// converted: the conversion's write would drop them. One that holds none is.
TEST_F(Project_Test, ALaterVersionsUnknownSettingsAreNotDroppedByAConversion) {
    project()->settings.notes_text = "keep me";
    ASSERT_TRUE(cm::save_project_internal(path("later.cindr"), true));
    Buf b = read_file(path("later.cindr"));
    const uint32_t no_hash = 0;
    std::memcpy(&b[24], &no_hash, 4);
    auto replace = [&](std::string_view from, std::string_view to) {
        const std::string_view all(reinterpret_cast<const char*>(b.data()), b.size());
        const size_t at = all.find(from);
        ASSERT_NE(at, std::string_view::npos) << from;
        std::memcpy(&b[at], to.data(), to.size());
    };
    replace("1.2.5", "9.2.5");
    write_file(path("later_known.cindr"), b);
    replace("project.notes_text", "project.notes_rich");
    write_file(path("later_unknown.cindr"), b);
    const Buf unknown_before = read_file(path("later_unknown.cindr"));

    EXPECT_EQ(cm::convert_projects_to_read_only({"app", "--convert-to-read-only", path("later_unknown.cindr")}), 1);
    EXPECT_EQ(read_file(path("later_unknown.cindr")), unknown_before);
    EXPECT_EQ(cm::convert_projects_to_read_only({"app", "--convert-to-read-only", path("later_known.cindr")}), 0);
}

// Older files hold settings this version no longer has, or in another
// kind, and the oldest name no version: those entries are passed over, the
// file opens without the damage dialog, unchanged, is converted as an old
// one's, and the read-only conversion writes it.
TEST_F(Project_Test, AnOlderFilesDroppedSettingsArePassedOver) {
    Node_Simulation* sim = add<Node_Simulation>();
    sim->voxel_size = 0.5;
    project()->settings.notes_text = "keep me";
    const serialize::Bytes s = cm::project_to_bytes(project());
    const Buf good(s.begin(), s.end());
    // A 1.0.9 file with a setting since given up.
    Buf older = good;
    patch(older, "1.2.5", "1.0.9");
    patch(older, "project.display_a", "project.display_q");
    Buf versionless = good;
    patch(versionless, "cindrova_version", "project.old_mode");
    patch(versionless, "1.2.5", "fifty");
    struct Case {
        const char* name;
        Buf bytes;
        const char* version;
    } cases[] = {{"older.cindr", older, "1.0.9"}, {"versionless.cindr", versionless, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(path(c.name), c.bytes);
        ASSERT_TRUE(cm::open_project_internal(path(c.name)));
        EXPECT_FALSE(cm::dialog_shown()) << cm::app().dialog.message;
        EXPECT_FALSE(cm::project_has_changes(project()));
        EXPECT_EQ(project()->version, c.version);
        EXPECT_EQ(project()->settings.notes_text, "keep me");
        // Converted as a file older than 1.1.0.
        auto* converted = graph::node_data<Node_Simulation>(project()->graph->nodes[0]);
        EXPECT_DOUBLE_EQ(converted->advection_offset[1], 60 / (0.5 * 60));
        EXPECT_EQ(cm::convert_projects_to_read_only({"app", "--convert-to-read-only", path(c.name)}), 0);
        cm::Project* p = nullptr;
        ASSERT_EQ(cm::load_project_from_file(path(c.name), nullptr, &p), serialize::Reader_Error::None);
        EXPECT_TRUE(p->settings.read_only);
        cm::delete_project(p);
    }
}

// A node of a kind this version does not have is left out and named in the
// message; only in a file of this very version is it damage. A later
// version's file keeps it: the conversion would drop it.
TEST_F(Project_Test, ANodeOfAnUnknownKindIsDamageOnlyInAFileOfThisVersion) {
    add<Node_Simulation>();
    add<Node_Render>();
    const serialize::Bytes s = cm::project_to_bytes(project());
    Buf unknown(s.begin(), s.end());
    patch(unknown, "Node_Render", "Node_Rendex");
    Buf older = unknown, later = unknown;
    patch(older, "1.2.5", "1.0.9");
    patch(later, "1.2.5", "9.9.9");
    struct Case {
        const char* name;
        Buf bytes;
        bool damage;
        int conversion_failures;
    } cases[] = {{"this.cindr", unknown, true, 1}, {"older.cindr", older, false, 0}, {"later.cindr", later, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(open_showing_issues(c.name, c.bytes));
        const std::string& message = cm::app().dialog.message;
        EXPECT_EQ(message.rfind("Tried to load node of unknown type: Node_Rendex\n", 0), 0u) << message;
        EXPECT_EQ(message.find("The project file is damaged") != std::string::npos, c.damage) << message;
        EXPECT_EQ(cm::project_has_changes(project()), c.damage);
        EXPECT_EQ(project()->graph->nodes.size(), 1u);
        cm::answer_dialog(0);
        EXPECT_EQ(cm::convert_projects_to_read_only({"app", "--convert-to-read-only", path(c.name)}),
                  c.conversion_failures);
        EXPECT_EQ(read_file(path(c.name)) == c.bytes, c.conversion_failures != 0);
    }
}

// A conversion writes a new file in the project's place, so a project of
// several names (hard links) is converted under the name given only: the log
// says so, and the other name keeps the project as it was.
TEST_F(Project_Test, AConvertedHardLinkedProjectSaysItsLinkIsSplit) {
    ASSERT_TRUE(cm::save_project_internal(path("linked.cindr"), true));
    ASSERT_EQ(::link(path("linked.cindr").c_str(), path("other_name.cindr").c_str()), 0);
    ASSERT_TRUE(cm::save_project_internal(path("single.cindr"), true));
    const Buf as_it_was = read_file(path("linked.cindr"));
    struct Capture {
        std::vector<std::string> warnings;
        base::Logger previous;
    } capture;
    base::Logger logger;
    logger.procedure = [](void* data, base::Log_Level level, std::string_view message, const base::Source_Location&) {
        if (level == base::Log_Level::Warning) static_cast<Capture*>(data)->warnings.emplace_back(message);
    };
    logger.data = &capture;
    capture.previous = base::set_context_logger(logger);
    const int failed = cm::convert_projects_to_read_only(
        {"app", "--convert-to-read-only", path("linked.cindr"), path("single.cindr")});
    base::set_context_logger(capture.previous);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(
        capture.warnings,
        (std::vector<std::string>{"The converted project (" + path("linked.cindr") +
                                  ") was one of 2 names of one file (hard links): it is now a file of its own, and "
                                  "the other names keep the project as it was"}));
    EXPECT_EQ(read_file(path("other_name.cindr")), as_it_was);
    EXPECT_NE(read_file(path("linked.cindr")), as_it_was);
}

// A metadata array that is not where the header says loses the notes and
// the default camera: the window opens the rest and says the file is
// damaged, so that no save writes the loss unnoticed.
TEST_F(Project_Test, ADamagedMetadataArrayIsShownAsDamage) {
    project()->settings.notes_text = "keep me";
    ASSERT_TRUE(cm::save_project_internal(path("notes.cindr"), true));
    const Buf good = read_file(path("notes.cindr"));
    auto with = [&](uint32_t at, uint32_t value) {
        Buf b = good;
        std::memcpy(&b[at], &value, 4);
        const uint32_t no_hash = 0;
        std::memcpy(&b[24], &no_hash, 4);
        return b;
    };
    uint32_t offset = 0, length = 0;
    std::memcpy(&offset, &good[84], 4);
    std::memcpy(&length, &good[88], 4);
    ASSERT_GT(length, 1u);
    Buf overwritten = with(24, 0);
    std::memset(&overwritten[offset + 48], 0xEE, 48);  // record 1: no key, no kind
    // The record of a key, and a copy of the file with a byte of it changed.
    auto record_of = [&](std::string_view key) {
        for (uint32_t i = 0; i < length; ++i) {
            uint32_t at = 0, size = 0;
            std::memcpy(&at, &good[offset + 48 * i], 4);
            std::memcpy(&size, &good[offset + 48 * i + 4], 4);
            if (std::string_view(reinterpret_cast<const char*>(&good[at]), size) == key) return offset + 48 * i;
        }
        ADD_FAILURE() << "no record " << key;
        return offset;
    };
    auto changed = [&](size_t at, uint8_t value) {
        Buf b = with(24, 0);
        b[at] = value;
        return b;
    };
    uint32_t notes_key = 0, version_key = 0, version_value = 0;
    std::memcpy(&notes_key, &good[record_of("project.notes_text")], 4);
    std::memcpy(&version_key, &good[record_of("cindrova_version")], 4);
    std::memcpy(&version_value, &good[record_of("cindrova_version") + 8], 4);
    // A record whose key is overwritten with another record's key of the same kind.
    auto key_of = [&](std::string_view record, std::string_view other) {
        Buf b = with(24, 0);
        std::memcpy(&b[record_of(record)], &good[record_of(other)], 8);
        return b;
    };
    struct Case {
        const char* name;
        Buf bytes;
        const char* loss;
    };
    const Case cases[] = {
        {"long.cindr", with(88, 0x00FFFFFFu), "the project's metadata array of 16777215 records at "},
        // Emptied, every setting would read as its default.
        {"emptied.cindr", with(88, 0),
         "the project's metadata array is empty: its settings, default camera and version are missing"},
        {"away.cindr", with(84, 0xFFFFFF00u), "lies outside the file"},
        {"shifted.cindr", with(84, offset + 8), "project metadata record "},
        {"overwritten.cindr", overwritten, "project metadata record 1 is damaged"},
        // A key changed in one byte, and a kind changed to another valid one.
        {"key.cindr", changed(notes_key + 17, 'u'), "(\"project.notes_texu\") names nothing a project has"},
        {"string_to_float.cindr", changed(record_of("project.notes_text") + 40, 9),
         "(\"project.notes_text\") holds a value of another kind than its key"},
        {"float_to_int.cindr", changed(record_of("default-camera.distance") + 40, 5),
         "(\"default-camera.distance\") holds a value of another kind than its key"},
        {"distance_as_yaw.cindr", key_of("default-camera.distance", "default-camera.yaw"),
         "(\"default-camera.yaw\") repeats the key of record "},
        {"notes_as_recipe.cindr", key_of("project.notes_text", "project.projection_recipe"),
         "(\"project.projection_recipe\") repeats the key of record "},
        // Without its version the file would be converted as an old one's.
        {"version_key.cindr", changed(version_key + 15, 'X'),
         "(\"cindrova_versioX\") names nothing a project has, and the file names no version"},
        {"version_text.cindr", changed(version_value + 1, '#'), "(\"cindrova_version\") holds no version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(open_showing_issues(c.name, c.bytes));
        EXPECT_NE(
            cm::app().dialog.message.find("The project file is damaged; these parts of it could not be read:\n- "),
            std::string::npos)
            << cm::app().dialog.message;
        EXPECT_NE(cm::app().dialog.message.find(c.loss), std::string::npos) << cm::app().dialog.message;
        // What a save would write is not what the file holds.
        EXPECT_TRUE(cm::project_has_changes(project()));
        cm::answer_dialog(0);
    }
    // The whole file opens with no dialog and its notes.
    ASSERT_TRUE(cm::open_project_internal(path("notes.cindr")));
    EXPECT_FALSE(cm::dialog_shown()) << cm::app().dialog.message;
    EXPECT_EQ(project()->settings.notes_text, "keep me");
}

std::vector<std::vector<std::string>> spawned;
bool spawn_result = true;
bool record_spawn(const std::vector<std::string>& argv) {
    spawned.push_back(argv);
    return spawn_result;
}

TEST_F(Project_Test, OlderProgramIsStartedWithAnArgumentVector) {
    const auto bytes = cm::default_project_bytes();
    Buf future(bytes.begin(), bytes.end());
    ASSERT_GT(future.size(), 128u);
    future[12] = 2;
    const std::string file = path("it's \"quoted\" $(x).cindr");
    write_file(file, future);
    const std::string old = path("old-cindrova");
    write_file(old, Buf{1});
    cm::app().preferences.old_cindrova_path = old;
    cm::app().spawn = &record_spawn;
    spawned.clear();

    spawn_result = false;
    EXPECT_FALSE(cm::open_project_internal(file));
    EXPECT_EQ(cm::app().dialog.buttons, (std::vector<std::string>{"Dismiss", "Launch"}));
    cm::answer_dialog(1);
    ASSERT_EQ(spawned.size(), 1u);
    EXPECT_EQ(spawned[0], (std::vector<std::string>{old, file}));
    EXPECT_FALSE(cm::app().quit);   // it did not start: the application stays

    spawn_result = true;
    EXPECT_FALSE(cm::open_project_internal(file));
    cm::answer_dialog(1);
    EXPECT_TRUE(cm::app().quit);

    // The real launcher: a program that starts quits the application, one that cannot does not.
    cm::app().spawn = nullptr;
    cm::app().quit = false;
    cm::app().preferences.old_cindrova_path = old;   // not executable
    EXPECT_FALSE(cm::open_project_internal(file));
    cm::answer_dialog(1);
    EXPECT_FALSE(cm::app().quit);
    cm::app().preferences.old_cindrova_path = "/bin/true";
    EXPECT_FALSE(cm::open_project_internal(file));
    EXPECT_EQ(cm::app().dialog.buttons, (std::vector<std::string>{"Dismiss", "Launch"}));
    cm::answer_dialog(1);
    EXPECT_TRUE(cm::app().quit);
    cm::app().spawn = &record_spawn;

    // Without the older program, Browse asks for it first.
    cm::app().quit = false;
    cm::app().preferences.old_cindrova_path = path("nowhere/old.exe");
    EXPECT_FALSE(cm::open_project_internal(file));
    next_dialog_answer = old;
    cm::answer_dialog(1);
    EXPECT_EQ(dialog_requests.back().title, "Open Cindrova");
    EXPECT_EQ(dialog_requests.back().file, "old.exe");
    EXPECT_EQ(cm::app().preferences.old_cindrova_path, old);
    EXPECT_TRUE(cm::app().quit);
}

TEST_F(Project_Test, UnsavedChangesDialog) {
    add<Node_Probe>();
    ASSERT_TRUE(cm::save_project_internal(path("other.cindr"), true));
    cm::app().current->path.clear();
    add<Node_Probe>();
    undo::commit(project()->undo, project()->graph);
    ASSERT_TRUE(cm::project_has_changes(project()));
    cm::Project* before = project();

    cm::open_project(path("other.cindr"));
    ASSERT_TRUE(cm::dialog_shown());
    EXPECT_EQ(cm::app().dialog.heading, "The current project has unsaved changes.");
    EXPECT_EQ(cm::app().dialog.buttons, (std::vector<std::string>{"Save", "Cancel", "Don't Save"}));
    cm::answer_dialog(1);   // Cancel
    EXPECT_EQ(project(), before);

    cm::open_project(path("other.cindr"));
    next_dialog_answer = "";       // the save dialog is cancelled: nothing opens
    cm::answer_dialog(0);
    EXPECT_EQ(project(), before);
    EXPECT_EQ(dialog_requests.back().title, "Save Project File");

    cm::open_project(path("other.cindr"));
    next_dialog_answer = path("saved-first.cindr");
    cm::answer_dialog(0);   // Save, then open
    EXPECT_TRUE(std::filesystem::exists(path("saved-first.cindr")));
    EXPECT_NE(project(), before);
    EXPECT_EQ(project()->graph->nodes.size(), 1u);

    add<Node_Probe>();
    undo::commit(project()->undo, project()->graph);
    // The periodic autosave has kept the changes; "Don't Save" drops them too.
    ASSERT_TRUE(cm::dump_project(project(), cm::recovery_file_path()));
    cm::open_project(path("saved-first.cindr"));
    cm::answer_dialog(2);   // Don't Save
    EXPECT_EQ(project()->graph->nodes.size(), 2u);
    EXPECT_FALSE(kio::query(&ctx, cm::recovery_file_path()).ok);
}

// Without a file dialog of the system the application's own dialog asks for
// a typed path: Save As writes there, Open loads it back, a save asked for
// by the unsaved-changes question goes the same way before the project
// opens, and cancelling or an empty path does nothing.
TEST_F(Project_Test, WithoutAFileDialogAPathIsTypedIntoTheApplicationsOwnDialog) {
    cm::app().file_dialog = nullptr;
    kio::select_dialog_provider(&ctx, "null");
    add<Node_Probe>();
    undo::commit(project()->undo, project()->graph);

    EXPECT_FALSE(cm::save_project_as_dialog(false, true));
    ASSERT_TRUE(cm::dialog_shown());
    const cm::App& a = cm::app();
    EXPECT_EQ(a.dialog.title, "Save Project File");
    EXPECT_EQ(a.dialog.heading, "No file dialog is available");
    EXPECT_TRUE(a.dialog.has_input);
    EXPECT_EQ(a.dialog.buttons, (std::vector<std::string>{"Save", "Cancel"}));
    // The proposed path is the executable's folder as a host path.
    const std::string exe_folder = std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/";
    EXPECT_EQ(a.dialog.input, exe_folder);
    cm::app().dialog.input = path("typed.cindr");
    cm::answer_dialog(0);
    ASSERT_TRUE(std::filesystem::exists(path("typed.cindr")));
    EXPECT_EQ(project()->path, path("typed.cindr"));
    EXPECT_FALSE(cm::project_has_changes(project()));

    cm::new_project(false);
    cm::open_project("");
    ASSERT_TRUE(cm::dialog_shown());
    EXPECT_EQ(a.dialog.title, "Open Project File");
    EXPECT_EQ(a.dialog.buttons, (std::vector<std::string>{"Open", "Cancel"}));
    // The proposed path starts in the folder of the last project.
    EXPECT_EQ(a.dialog.input, dir.string() + "/");
    cm::app().dialog.input = path("typed.cindr");
    cm::answer_dialog(0);
    EXPECT_EQ(project()->path, path("typed.cindr"));
    EXPECT_EQ(project()->graph->nodes.size(), 1u);

    // Cancel and an empty path leave everything as it was.
    cm::open_project("");
    cm::answer_dialog(1);
    EXPECT_FALSE(cm::dialog_shown());
    cm::open_project("");
    cm::app().dialog.input.clear();
    cm::answer_dialog(0);
    EXPECT_EQ(project()->path, path("typed.cindr"));

    // Save first, then open: the typed save comes in between.
    cm::new_project(false);
    add<Node_Probe>();
    undo::commit(project()->undo, project()->graph);
    cm::open_project(path("typed.cindr"));
    cm::answer_dialog(0);   // Save
    ASSERT_TRUE(cm::dialog_shown());
    EXPECT_EQ(a.dialog.title, "Save Project File");
    cm::app().dialog.input = path("second.cindr");
    cm::answer_dialog(0);
    EXPECT_TRUE(std::filesystem::exists(path("second.cindr")));
    EXPECT_EQ(project()->path, path("typed.cindr"));
}

TEST_F(Project_Test, ReadOnlyProjectsAndCopies) {
    add<Node_Probe>();
    undo::commit(project()->undo, project()->graph);
    project()->path = path("mine.cindr");
    const auto changed = cm::project_has_changes(project());
    ASSERT_TRUE(changed);

    next_dialog_answer = path("copy.cindr");
    ASSERT_TRUE(cm::save_project_as_dialog(true, false));
    EXPECT_EQ(project()->path, path("mine.cindr"));
    EXPECT_TRUE(cm::project_has_changes(project()));
    EXPECT_FALSE(project()->settings.read_only);
    cm::Project* copy = nullptr;
    ASSERT_EQ(cm::load_project_from_file(path("copy.cindr"), nullptr, &copy), serialize::Reader_Error::None);
    EXPECT_TRUE(copy->settings.read_only);
    cm::delete_project(copy);

    // A read-only copy that cannot be written says so.
    next_dialog_answer = path("no/such/dir/copy.cindr");
    EXPECT_FALSE(cm::save_project_as_dialog(true, false));
    ASSERT_TRUE(cm::dialog_shown());
    EXPECT_EQ(cm::app().dialog.title, "Could not save project");
    EXPECT_EQ(cm::app().dialog.message, "The project was unable to save to '" + path("no/such/dir/copy.cindr") + "'");
    cm::answer_dialog(0);

    // Saving a read-only project offers a copy, which goes through save-as.
    project()->settings.read_only = true;
    cm::perform_shortcut("project-save");
    cm::handle_project_commands();
    ASSERT_TRUE(cm::dialog_shown());
    EXPECT_EQ(cm::app().dialog.heading, "This project was set to read-only to prevent accidental overwrite");
    cm::answer_dialog(0);   // Save Copy
    next_dialog_answer = path("writable.cindr");
    cm::handle_project_commands();
    EXPECT_EQ(project()->path, path("writable.cindr"));
    EXPECT_FALSE(project()->settings.read_only);
    EXPECT_FALSE(cm::project_has_changes(project()));
}

// "Increment and Save" writes the next free numbered name beside the project
// and makes it the current file.
TEST_F(Project_Test, IncrementAndSaveTakesTheNextFreeNumberedName) {
    add<Node_Probe>();
    undo::commit(project()->undo, project()->graph);
    ASSERT_TRUE(cm::save_project_internal(path("scene.cindr"), true));
    cm::perform_shortcut("project-increment-and-save");
    cm::handle_project_commands();
    EXPECT_EQ(project()->path, path("scene_2.cindr"));
    EXPECT_TRUE(std::filesystem::exists(path("scene_2.cindr")));
    // Names that exist are skipped; a digit run is raised in its own width.
    ASSERT_TRUE(cm::save_project_internal(path("shot_009.cindr"), true));
    { std::ofstream(path("shot_010.cindr")) << "taken"; }
    cm::perform_shortcut("project-increment-and-save");
    cm::handle_project_commands();
    EXPECT_EQ(project()->path, path("shot_011.cindr"));
    EXPECT_TRUE(std::filesystem::exists(path("shot_011.cindr")));
}

TEST_F(Project_Test, SaveUndoEditLeavesTheProjectChanged) {
    Node_Probe* probe = add<Node_Probe>();
    undo::commit(project()->undo, project()->graph);
    probe->amount = 3;
    undo::commit(project()->undo, project()->graph);
    ASSERT_TRUE(cm::save_project_internal(path("p.cindr"), true));
    EXPECT_FALSE(cm::project_has_changes(project()));
    ASSERT_TRUE(undo::undo(project()->undo, &project()->graph));
    EXPECT_TRUE(cm::project_has_changes(project()));
    graph::node_data<Node_Probe>(project()->graph->nodes[0])->amount = 4;
    ASSERT_TRUE(undo::commit(project()->undo, project()->graph));
    EXPECT_TRUE(cm::project_has_changes(project()));
}

TEST_F(Project_Test, AnEditNotYetCommittedIsPartOfTheSave) {
    Node_Probe* probe = add<Node_Probe>();
    undo::commit(project()->undo, project()->graph);
    probe->amount = 9;   // the commit of this edit is still waiting for quiet input
    ASSERT_TRUE(cm::save_project_internal(path("quick.cindr"), true));
    EXPECT_FALSE(cm::handle_project_undo_redo({false, 1.0, 2.0}));   // nothing left to commit
    EXPECT_FALSE(cm::project_has_changes(project()));
}

TEST_F(Project_Test, UndoFrameRule) {
    Node_Probe* probe = add<Node_Probe>();
    cm::Project* p = project();
    EXPECT_FALSE(cm::handle_project_undo_redo({false, 1.0, 1.02}));   // input too recent
    EXPECT_TRUE(cm::handle_project_undo_redo({false, 1.0, 1.1}));
    probe = graph::node_data<Node_Probe>(p->graph->nodes[0]);
    probe->amount = 8;
    EXPECT_FALSE(cm::handle_project_undo_redo({true, 2.0, 3.0}));     // a widget is held
    EXPECT_FALSE(cm::handle_project_undo_redo({false, 2.0, 3.0, true}));  // an export runs
    EXPECT_TRUE(cm::handle_project_undo_redo({false, 2.0, 3.0}));
    cm::perform_shortcut("undo");
    EXPECT_TRUE(cm::handle_project_undo_redo({false, 2.0, 3.5}));
    EXPECT_EQ(graph::node_data<Node_Probe>(p->graph->nodes[0])->amount, 1.0);
}

// An undo right after an edit (the edit's quiet-input commit not yet due)
// steps back from the edit, and a redo brings it back.
TEST_F(Project_Test, UndoRightAfterAnEditKeepsTheEditForRedo) {
    add<Node_Probe>();
    cm::Project* p = project();
    EXPECT_TRUE(cm::handle_project_undo_redo({false, 1.0, 1.1}));
    graph::node_data<Node_Probe>(p->graph->nodes[0])->amount = 5;
    cm::perform_shortcut("undo");
    EXPECT_TRUE(cm::handle_project_undo_redo({false, 2.0, 2.01}));
    EXPECT_EQ(graph::node_data<Node_Probe>(p->graph->nodes[0])->amount, 1.0);
    cm::perform_shortcut("redo");
    EXPECT_TRUE(cm::handle_project_undo_redo({false, 2.02, 2.03}));
    EXPECT_EQ(graph::node_data<Node_Probe>(p->graph->nodes[0])->amount, 5.0);
}

TEST_F(Project_Test, RecentProjects) {
    auto& recent = cm::app().preferences.recent_projects;
    cm::update_recent_projects(path("a.cindr"));
    cm::update_recent_projects(path("b.cindr"));
    cm::update_recent_projects(path("a.cindr"));
    EXPECT_EQ(recent, (std::vector<std::string>{path("b.cindr"), path("a.cindr")}));
    cm::update_recent_projects(cm::recovery_file_path());
    EXPECT_EQ(recent.size(), 2u);
    for (int i = 0; i < 100; ++i) cm::update_recent_projects(path("p" + std::to_string(i) + ".cindr"));
    EXPECT_EQ(recent.size(), 100u);
    EXPECT_EQ(recent.front(), path("p0.cindr"));

    ASSERT_TRUE(cm::save_project_internal(path("saved.cindr"), true));
    EXPECT_EQ(cm::app().preferences.last_directories[0], dir.string());
}

TEST_F(Project_Test, PathVariables) {
    cm::app().preferences.user_variables = {{"project", "mine"}, {"who", "first"}, {"who", "second"}, {"nest", "$(who)!"}};
    auto vars = cm::get_global_and_user_variables();
    EXPECT_EQ(vars["$(project)"], "Untitled");
    EXPECT_EQ(vars["$(projectdir)"], ".");
    EXPECT_EQ(vars["$(who)"], "second");
    EXPECT_EQ(vars["$(appversion)"], "1_2_5");
    EXPECT_EQ(vars["$(variation)"], "1");
    EXPECT_EQ(vars["$(variation####)"], "0001");
    EXPECT_EQ(vars["$(date)"].size(), 10u);
    EXPECT_EQ(cm::replace_variables("$(nest)_$(project)", vars), "second!_Untitled");
    project()->path = path("fire.large.cindr");
    cm::app().variation.current_variation = 8;
    vars = cm::get_global_and_user_variables();
    EXPECT_EQ(vars["$(project)"], "fire");
    EXPECT_EQ(vars["$(variation#)"], "9");
    EXPECT_EQ(vars["$(variation##)"], "09");
    EXPECT_EQ(vars["$(variation###)"], "009");
    cm::app().variation.current_variation = 999;
    EXPECT_EQ(cm::get_global_and_user_variables()["$(variation##)"], "1000");
}

}  // namespace
