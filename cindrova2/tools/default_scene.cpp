#include "cindrova2/tools/default_scene.h"

#include <array>
#include <string>
#include <vector>

#include "base/embedded.h"
#include "base/log.h"
#include "cindrova2/nodes/node_import.h"
#include "cindrova2/nodes/node_shading.h"
#include "cindrova2/nodes/node_traversal.h"
#include "graph/evaluate.h"
#include "graph/node_colors.h"
#include "graph/parameter.h"

// The scene's picture, a frame of its plume: the file's one-frame preview.
extern const base::Embedded_File cindrova_default_preview_files[];

namespace cindrova2 {

namespace {

struct Scene_Builder {
    graph::Registry* registry;
    graph::Context* graph;
    std::string* message;
    bool ok = true;

    void fail(const std::string& why) {
        if (ok && message) *message = why;
        ok = false;
    }

    // Node ids are fixed so that the file is the same on every run.
    graph::Node* add(std::string_view type_name, u64 id, f64 x, f64 y) {
        auto type = registry->node_string_type_map.find(type_name);
        if (type == registry->node_string_type_map.end()) {
            fail("no node kind " + std::string(type_name));
            return nullptr;
        }
        graph::Node* n = graph::new_node(registry, type->second);
        if (!n) {
            fail("node kind " + std::string(type_name) + " could not be made");
            return nullptr;
        }
        n->id = id;
        n->pos = {x, y};
        graph::add_node_without_selecting(graph, n);
        return n;
    }

    static graph::Input_Pin* parameter_pin(graph::Node* node, std::string_view label) {
        const i64 n = node->info ? node->info->parameter_count : 0;
        for (i64 i = 0; i < n; ++i) {
            graph::Parameter_Info* info = graph::get_parameter_info(node, i);
            if (!info || info->label != label) continue;
            if (!node->parameter_pins.count(i)) graph::add_parameter_pin(node, i);
            auto it = node->parameter_pins.find(i);
            return it == node->parameter_pins.end() ? nullptr : it->second;
        }
        return nullptr;
    }

    void link(graph::Node* from, std::string_view output, graph::Node* to, std::string_view input) {
        if (!from || !to) return;
        graph::Output_Pin* out = nodes::find_output_pin_for_link(from, output, -1);
        graph::Input_Pin* in = graph::find_input_pin(to, input);
        // A parameter driven by a link ("Fire color" of the Shading node) is exposed as a pin first.
        if (!in) in = parameter_pin(to, input);
        if (!out || !in) {
            fail("no pin for the link " + std::string(output) + " -> " + std::string(input));
            return;
        }
        graph::link_pin(out, in);
    }
};

// Ids that look like the random ids of ordinary nodes, fixed per slot.
u64 fixed_id(u64 slot) { return (slot + 1) * 0x9e3779b97f4a7c15ull; }

}  // namespace

Project* build_default_project(graph::Registry* registry, std::string* message) {
    Scene_Builder b{registry, graph::new_context(registry), message};
    u64 slot = 0;
    auto add = [&](std::string_view type, f64 x, f64 y) { return b.add(type, fixed_id(slot++), x, y); };
    graph::Node* sim = add("Node_Simulation", 0, 0);
    graph::Node* emitter = add("Node_Emitter", -300, 0);
    graph::Node* shape = add("Node_Shape_Primitive", -600, 0);
    graph::Node* volume = add("Node_Volume", 300, 0);
    graph::Node* scene = add("Node_Scene", 600, 0);
    graph::Node* render = add("Node_Render", 900, 0);
    graph::Node* camera = add("Node_Camera", 600, 250);
    graph::Node* ground = add("Node_Ground", 300, -250);
    graph::Node* skybox = add("Node_Skybox", 300, -400);
    graph::Node* sun = add("Node_Light_Directional", 0, -400);
    graph::Node* shading = add("Node_Shading", 300, 250);
    graph::Node* particle_export = add("Node_Export_Particles", 300, 550);
    graph::Node* vdb_export = add("Node_Export_VDB", 600, 550);
    graph::Node* noise_a = add("Node_Force_Noise", -600, 250);
    graph::Node* gradient = add("Node_Color_Gradient", 0, 250);
    graph::Node* noise_b = add("Node_Force_Noise", -300, 250);
    graph::Node* ambient = add("Node_Light_Ambient", 0, -250);
    graph::Node* particles_emitter = add("Node_Particles_Emitter", -300, -250);

    // The flames take their colours from the fire gradient linked to "Fire
    // color" (under the black-body scheme the pin and its link would go):
    // from black through deep red and orange to a light orange at the
    // hottest temperatures.
    if (shading)
        graph::node_data<nodes::Node_Shading>(shading)->flames_coloring_source =
            cindrova_simulator::Flames_Coloring_Type::Exposed_Color_Gradient;
    if (gradient) {
        auto& keys = graph::node_data<graph::Node_Color_Gradient>(gradient)->color_gradient.keys;
        keys.clear();
        for (const color_gradient::Key& k : {color_gradient::Key{{0, 0, 0, 1}, 0},
                                              color_gradient::Key{{0.5, 0.05, 0, 1}, 0.3},
                                              color_gradient::Key{{0.9, 0.3, 0.03, 1}, 0.6},
                                              color_gradient::Key{{1, 0.62, 0.18, 1}, 1}})
            keys.push_back(k);
    }

    b.link(sim, "Volume", volume, "Volume");
    b.link(sim, "Particles", scene, "Particles");
    b.link(sim, "Particles", particle_export, "Particles");
    b.link(emitter, "Emitter", sim, "Emitters");
    b.link(shape, "Shape", emitter, "Shapes");
    b.link(shape, "Shape", particles_emitter, "Shape");
    b.link(volume, "Volume", scene, "Volume");
    b.link(volume, "VDB", vdb_export, "VDB");
    b.link(scene, "Scene", render, "Scene");
    b.link(camera, "Camera", render, "Camera");
    b.link(ground, "Ground", scene, "Ground");
    b.link(skybox, "Skybox", scene, "Skybox");
    b.link(sun, "Light", skybox, "Sun");
    b.link(sun, "Light", shading, "Lights");
    b.link(shading, "Shading", scene, "Shading");
    b.link(noise_a, "Force", emitter, "Forces");
    b.link(gradient, "Color", shading, "Fire color");
    b.link(noise_b, "Force", sim, "Forces");
    b.link(ambient, "Light", shading, "Lights");
    b.link(particles_emitter, "Particle Emitter", sim, "Emitters");

    const struct {
        const char* comment;
        std::array<f64, 2> pos, size;
    } groups[] = {
        {"Exports Alembic Particles", {250, 500}, {250, 150}},
        {"Exports VDB volumes", {550, 500}, {250, 150}},
        {"Export Flipbooks and Image Sequences", {850, -50}, {250, 150}},
        {"Minor Turbulence", {-350, 200}, {250, 150}},
        {"Choose your emitter type", {-650, -300}, {700, 400}},
        {"Fire Gradient", {-50, 200}, {250, 150}},
    };
    for (const auto& g : groups) {
        graph::Group* group = graph::add_group(b.graph);
        group->comment = g.comment;
        group->pos = g.pos;
        group->size = g.size;
    }

    if (!b.ok) {
        graph::delete_context(b.graph, true);
        return nullptr;
    }
    Project* p = new_project_with_graph(b.graph);
    graph::Node* c = p->default_camera;
    if (!c) {
        b.fail("no default camera");
        delete_project(p);
        return nullptr;
    }
    c->id = fixed_id(slot++);
    const f64 position[3] = {-0.00407, -55.8025, 9.92332};
    bool set = true;
    for (int i = 0; i < 3; ++i) set &= set_node_f64(c, "exposed.position." + std::to_string(i), position[i]);
    set &= set_node_f64(c, "exposed.yaw", 0.1);
    set &= set_node_f64(c, "exposed.pitch", 2.9);
    set &= set_node_f64(c, "exposed.roll", 0);
    set &= set_node_f64(c, "exposed.field_of_view", 60);
    set &= set_node_f64(c, "exposed.orthographic_width", 100);
    set &= set_node_f64(c, "distance", 59.1193);
    if (!set) {
        b.fail("the default camera lacks a placement field");
        delete_project(p);
        return nullptr;
    }
    if (c->vtable && c->vtable->update) c->vtable->update(c);
    p->current_camera_id = c->id;
    p->current_render_node_id = 0;
    return p;
}

serialize::Bytes default_project_file_bytes(graph::Registry* registry, std::string* message) {
    Project* p = build_default_project(registry, message);
    if (!p) return serialize::Bytes(base::context_allocator());
    // The variation exporter's settings are part of the file: the defaults.
    Variation_Export_Config kept = app().variation;
    variation_reset_config(app().variation);
    const base::Embedded_File& preview = cindrova_default_preview_files[0];
    p->thumbnail = load_thumbnail_custom({preview.data, preview.size});
    // The file keeps the header of the version it records, which has no
    // notes field (the scene has no notes).
    serialize::Bytes bytes = project_to_bytes(p, DEFAULT_PROJECT_VERSION, serialize::OLDER_HEADER_SIZE);
    app().variation = kept;
    delete_project(p);
    return bytes;
}

}  // namespace cindrova2
