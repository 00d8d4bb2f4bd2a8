// Writes the built-in default project: the scene a new project starts with.
// The scene kinds are described here by their type names and pin labels
// only, so the file holds the nodes, links, groups and the default camera;
// their parameters keep the kinds' defaults when the file is loaded.
//   make_default_project <output.cindr>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base/reflect_define.h"
#include "cindrova2/project/project.h"
#include "graph/kinds.h"
#include "graph/node_colors.h"
#include "graph/parameter.h"

namespace scene {

using graph::Node;

#define SCENE_KIND(NAME)  \
    struct NAME {         \
        Node node;        \
    };                    \
    BASE_REFLECT_DECLARE(NAME); \
    BASE_REFLECT_RECORD(NAME, (node))
SCENE_KIND(Node_Simulation)
SCENE_KIND(Node_Emitter)
SCENE_KIND(Node_Shape_Primitive)
SCENE_KIND(Node_Volume)
SCENE_KIND(Node_Scene)
SCENE_KIND(Node_Render)
SCENE_KIND(Node_Ground)
SCENE_KIND(Node_Skybox)
SCENE_KIND(Node_Light_Directional)
SCENE_KIND(Node_Shading)
SCENE_KIND(Node_Export_Particles)
SCENE_KIND(Node_Export_VDB)
SCENE_KIND(Node_Force_Noise)
SCENE_KIND(Node_Light_Ambient)
SCENE_KIND(Node_Particles_Emitter)
#undef SCENE_KIND

struct Camera_Exposed {
    double position[3];
    double yaw, pitch, roll, field_of_view, orthographic_width;
};
BASE_REFLECT_DECLARE(Camera_Exposed);
BASE_REFLECT_RECORD(Camera_Exposed, (position, yaw, pitch, roll, field_of_view, orthographic_width))
struct Node_Camera {
    Node node;
    Camera_Exposed exposed;
    double distance;
};
BASE_REFLECT_DECLARE(Node_Camera);
BASE_REFLECT_RECORD(Node_Camera, (node, exposed, distance))

}  // namespace scene

namespace {

using namespace cindrova2;

struct Kind {
    graph::Type_Id type;
    std::string label;
    std::vector<std::string> inputs, outputs;
    std::vector<graph::Pin_Info> in_pins, out_pins;
    graph::Node_Info info;
};

graph::Pin_Info pin(const std::string& label) {
    graph::Pin_Info p;
    p.base.label = label;
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.cindr>\n", argv[0]);
        return 2;
    }
    graph::Registry registry;
    graph::registry_init(&registry);
    graph::Modulator_Kind_Infos modulators;
    if (!graph::register_modulator_kinds(&registry, &modulators)) return 1;

    using namespace scene;
    std::vector<Kind> kinds = {
        {base::type_of<Node_Simulation>(), "Simulation", {"Emitters", "Forces"}, {"Volume", "Particles"}, {}, {}, {}},
        {base::type_of<Node_Emitter>(), "Emitter", {"Shapes", "Forces"}, {"Emitter"}, {}, {}, {}},
        {base::type_of<Node_Shape_Primitive>(), "Shape Primitive", {}, {"Shape"}, {}, {}, {}},
        {base::type_of<Node_Volume>(), "Volume", {"Volume"}, {"Volume", "VDB"}, {}, {}, {}},
        {base::type_of<Node_Scene>(), "Scene", {"Particles", "Volume", "Ground", "Skybox", "Shading"}, {"Scene"}, {}, {}, {}},
        {base::type_of<Node_Render>(), "Render", {"Scene", "Camera"}, {}, {}, {}, {}},
        {base::type_of<Node_Camera>(), "Camera", {}, {"Camera"}, {}, {}, {}},
        {base::type_of<Node_Ground>(), "Ground", {}, {"Ground"}, {}, {}, {}},
        {base::type_of<Node_Skybox>(), "Skybox", {"Sun"}, {"Skybox"}, {}, {}, {}},
        {base::type_of<Node_Light_Directional>(), "Directional Light", {}, {"Light"}, {}, {}, {}},
        {base::type_of<Node_Shading>(), "Shading", {"Lights", "Fire color"}, {"Shading"}, {}, {}, {}},
        {base::type_of<Node_Export_Particles>(), "Particle Export", {"Particles"}, {}, {}, {}, {}},
        {base::type_of<Node_Export_VDB>(), "VDB Export", {"VDB"}, {}, {}, {}, {}},
        {base::type_of<Node_Force_Noise>(), "Noise Force", {}, {"Force"}, {}, {}, {}},
        {base::type_of<Node_Light_Ambient>(), "Ambient Light", {}, {"Light"}, {}, {}, {}},
        {base::type_of<Node_Particles_Emitter>(), "Particles Emitter", {"Shape"}, {"Particle Emitter"}, {}, {}, {}},
    };
    std::vector<graph::Parameter_Info> camera_params(7);
    const char* camera_keys[] = {"exposed.position", "exposed.yaw", "exposed.pitch", "exposed.roll",
                                 "exposed.field_of_view", "exposed.orthographic_width", "distance"};
    for (size_t i = 0; i < 7; ++i) {
        camera_params[i].key = camera_keys[i];
        camera_params[i].default_value =
            i == 0 ? graph::default_of(std::array<double, 3>{}) : graph::default_of(0.0);
    }
    for (Kind& k : kinds) {
        for (const std::string& l : k.inputs) k.in_pins.push_back(pin(l));
        for (const std::string& l : k.outputs) k.out_pins.push_back(pin(l));
        k.info.base.label = k.label;
        k.info.input_pins = k.in_pins;
        k.info.output_pins = k.out_pins;
        if (k.type == base::type_of<Node_Camera>()) k.info.parameters = camera_params;
        if (!graph::registry_add_node(&registry, k.type, &k.info)) return 1;
    }

    App& a = app();
    a.registry = &registry;
    graph::Context* g = graph::new_context(&registry);
    auto add = [&](graph::Type_Id type, double x, double y, std::string label = {}) {
        graph::Node* n = graph::new_node(&registry, type);
        n->pos = {x, y};
        n->label = std::move(label);
        graph::add_node_without_selecting(g, n);
        return n;
    };
    graph::Node* sim = add(base::type_of<Node_Simulation>(), 0, 0);
    graph::Node* emitter = add(base::type_of<Node_Emitter>(), -300, 0);
    graph::Node* shape = add(base::type_of<Node_Shape_Primitive>(), -600, 0);
    graph::Node* volume = add(base::type_of<Node_Volume>(), 300, 0);
    graph::Node* scene_node = add(base::type_of<Node_Scene>(), 600, 0);
    graph::Node* render = add(base::type_of<Node_Render>(), 900, 0);
    graph::Node* camera = add(base::type_of<Node_Camera>(), 600, 250);
    graph::Node* ground = add(base::type_of<Node_Ground>(), 300, -250);
    graph::Node* skybox = add(base::type_of<Node_Skybox>(), 300, -400);
    graph::Node* sun = add(base::type_of<Node_Light_Directional>(), 0, -400);
    graph::Node* shading = add(base::type_of<Node_Shading>(), 300, 250);
    graph::Node* particle_export = add(base::type_of<Node_Export_Particles>(), 300, 550);
    graph::Node* vdb_export = add(base::type_of<Node_Export_VDB>(), 600, 550);
    graph::Node* noise_a = add(base::type_of<Node_Force_Noise>(), -600, 250);
    graph::Node* gradient = add(base::type_of<graph::Node_Color_Gradient>(), 0, 250);
    graph::Node* noise_b = add(base::type_of<Node_Force_Noise>(), -300, 250);
    graph::Node* ambient = add(base::type_of<Node_Light_Ambient>(), 0, -250);
    graph::Node* particles_emitter = add(base::type_of<Node_Particles_Emitter>(), -300, -250);

    auto out = [](graph::Node* n, std::string_view label) {
        for (graph::Output_Pin* p : n->outputs)
            if (p->base.info->label == label) return p;
        std::fprintf(stderr, "no output %.*s\n", int(label.size()), label.data());
        std::exit(1);
    };
    auto in = [](graph::Node* n, std::string_view label) {
        for (graph::Input_Pin* p : n->inputs)
            if (p->base.info->label == label) return p;
        std::fprintf(stderr, "no input %.*s\n", int(label.size()), label.data());
        std::exit(1);
    };
    auto link = [&](graph::Node* from, std::string_view o, graph::Node* to, std::string_view i) {
        graph::link_pin(out(from, o), in(to, i));
    };
    link(sim, "Volume", volume, "Volume");
    link(sim, "Particles", scene_node, "Particles");
    link(sim, "Particles", particle_export, "Particles");
    link(emitter, "Emitter", sim, "Emitters");
    link(shape, "Shape", emitter, "Shapes");
    link(shape, "Shape", particles_emitter, "Shape");
    link(volume, "Volume", scene_node, "Volume");
    link(volume, "VDB", vdb_export, "VDB");
    link(scene_node, "Scene", render, "Scene");
    link(camera, "Camera", render, "Camera");
    link(ground, "Ground", scene_node, "Ground");
    link(skybox, "Skybox", scene_node, "Skybox");
    link(sun, "Light", skybox, "Sun");
    link(sun, "Light", shading, "Lights");
    link(shading, "Shading", scene_node, "Shading");
    link(noise_a, "Force", emitter, "Forces");
    link(gradient, "Color", shading, "Fire color");
    link(noise_b, "Force", sim, "Forces");
    link(ambient, "Light", shading, "Lights");
    link(particles_emitter, "Particle Emitter", sim, "Emitters");

    const struct {
        const char* comment;
        std::array<double, 2> pos, size;
    } groups[] = {
        {"Exports Alembic Particles", {250, 500}, {250, 150}},
        {"Exports VDB volumes", {550, 500}, {250, 150}},
        {"Export Flipbooks and Image Sequences", {850, -50}, {250, 150}},
        {"Minor Turbulence", {-350, 200}, {250, 150}},
        {"Choose your emitter type", {-650, -300}, {700, 400}},
        {"Fire Gradient", {-50, 200}, {250, 150}},
    };
    for (const auto& gr : groups) {
        graph::Group* group = graph::add_group(g);
        group->comment = gr.comment;
        group->pos = gr.pos;
        group->size = gr.size;
    }

    Project* p = new_project_with_graph(g);
    graph::Node* c = p->default_camera;
    const double position[3] = {-0.00407, -55.8025, 9.92332};
    for (int i = 0; i < 3; ++i) set_node_f64(c, "exposed.position." + std::to_string(i), position[i]);
    set_node_f64(c, "exposed.yaw", 0.1);
    set_node_f64(c, "exposed.pitch", 2.9);
    set_node_f64(c, "exposed.roll", 0);
    set_node_f64(c, "exposed.field_of_view", 60);
    set_node_f64(c, "exposed.orthographic_width", 100);
    set_node_f64(c, "distance", 59.1193);
    p->current_camera_id = c->id;
    p->current_render_node_id = 0;

    serialize::Bytes bytes = project_to_bytes(p);
    delete_project(p);
    graph::registry_fini(&registry);
    if (bytes.empty()) return 1;
    std::ofstream file(argv[1], std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return file ? 0 : 1;
}
