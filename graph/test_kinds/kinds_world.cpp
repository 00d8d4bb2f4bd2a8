#include "graph/test_kinds/kinds_world.h"

#include "base/reflect_define.h"

namespace test_world {

BASE_REFLECT_ENUM(Test_Waveform, Sine, Square, Triangle)
BASE_REFLECT_ENUM(Mode, First_Mode, Second_Mode, Third_Mode, Fourth_Mode)
BASE_REFLECT_ENUM(Wide_Mode, Low, High)
BASE_REFLECT_RECORD(Exposed, (position, gain))
BASE_REFLECT_RECORD(Modulation, (noise_size, noise_gain))
BASE_REFLECT_RECORD(Node_Test_Oscillator, (node, waveforms, frequency, count, enabled, mode, ins, color, tint, name,
                                           exposed, modulations, mask_refs, range, dims, cells, toggles, signed_value,
                                           squared, wide, quad, gradient, plain4))
BASE_REFLECT_RECORD(Node_Mod_Constant, (node, value))
BASE_REFLECT_RECORD(Node_Mod_ADSR, (node, value))
BASE_REFLECT_RECORD(Node_Mod_Cycle, (node, value))
BASE_REFLECT_RECORD(Node_Mod_Combine, (node, value))
BASE_REFLECT_RECORD(Node_Mod_Math, (node, value))
BASE_REFLECT_RECORD(Node_Mod_Time_Shift, (node, value))
BASE_REFLECT_RECORD(Node_Mod_MIDI, (node, value))
BASE_REFLECT_RECORD(Node_Burst, (node, size, speed))
BASE_REFLECT_RECORD(Node_Subgraph, (node, subgraph_sentinel, gain))
BASE_REFLECT_RECORD(Node_Broken, (node, value))
BASE_REFLECT_RECORD(Node_Prev, (node, previous_value))

BASE_REFLECT_RECORD(Sim_Advanced, (temperature_cooling, smoke_dissipation_rate))
BASE_REFLECT_RECORD(Sim_Projection, (sor_iterations, smooth_omega, solve_omega, sor_omega))
BASE_REFLECT_RECORD(Node_Simulation, (node, timestep, adv_mode, master_flame, master_smoke_dissipation, adv_parameters,
                                      projection_controls, advection_offset, voxel_size, previous_mode))
BASE_REFLECT_RECORD(Node_Collider, (node, collider_active, do_collisions, velocity_transfer, radius))
BASE_REFLECT_RECORD(Camera_Exposed, (position, yaw, pitch, roll, field_of_view, orthographic_width, projection))
BASE_REFLECT_RECORD(Node_Camera, (node, exposed, distance, forward, right, up, display_resolution))
BASE_REFLECT_RECORD(Volume_Modulation, (density, heat))
BASE_REFLECT_RECORD(Node_Volume, (node, modulations))
BASE_REFLECT_RECORD(Node_Render, (node, exposure))

BASE_REFLECT_ENUM(Probe_Mode, First, Second, Constant)
BASE_REFLECT_RECORD(Node_Probe, (node, amount, count, flag, toggles, mode, text, color, hard, pair))
BASE_REFLECT_RECORD(Node_Keyed, (node, gain))
BASE_REFLECT_RECORD(Node_Triple, (node, a, b, c))
BASE_REFLECT_RECORD(Node_Seeded, (node, seed, noise_seed, seeds, reseed, pinned_seed))

BASE_REFLECT_ENUM(Target_Mode, First, Second, Third, Fourth)
BASE_REFLECT_RECORD(Node_Target, (node, amount, plain4, tint, color, flag, mode, extra, hidden, squared))

World* World::current = nullptr;

namespace {

Parameter_Info param(std::string_view key, Parameter_Default_Value def, f64 min = 0, f64 max = 1, f64 exponent = 0) {
    Parameter_Info p;
    p.key = key;
    p.default_value = def;
    p.min = min;
    p.max = max;
    p.exponent = exponent;
    return p;
}

Pin_Info pin(std::string_view label, bool singleton = false, std::span<const Type_Id> types = {}) {
    Pin_Info p;
    p.base.label = label;
    p.base.singleton = singleton;
    p.base.compatible_types = types;
    return p;
}

// --- test kinds

const Enum_Label mode_labels[] = {{1, "Custom Second"}};
const std::string_view xyz_labels[] = {"U", "V", "W"};

std::array<f64, 3> oscillator_output(Node*, f64 t) { return {t, -t, 0}; }

void burst_init(Node* node) { add_curve(node, "sphere_scale", "Sphere scale", curve::Curve_Preset::Ramp_up); }
void burst_update(Node* node) {
    Node_Burst* b = node_data<Node_Burst>(node);
    if (b->update_calls == 0) b->curve_filled_at_update = !node->curve_datas.empty() && !node->curve_datas[0].keys.empty();
    b->update_calls++;
}
const std::string_view burst_tabs[] = {"Main", "#hidden Advanced parameters"};
void burst_get_parameters(Node*, std::string_view tab, std::vector<std::string>* result) {
    if (tab == "Main") {
        result->push_back("size");
        result->push_back("#space");
    } else {
        result->push_back("#attention speed too fast");
        result->push_back("speed");
    }
}
const std::string_view collider_ext[] = {"obj", "fbx"};
const std::string_view burst_ext[] = {"fbx", "abc"};

void subgraph_init(Node* node) {
    Node_Subgraph* s = node_data<Node_Subgraph>(node);
    s->sub.graph = new_context(node->info->registry);
}
void subgraph_delete(Node* node) {
    Node_Subgraph* s = node_data<Node_Subgraph>(node);
    delete_context(s->sub.graph, true);
    s->sub.graph = nullptr;
}

Context* root_graph() { return World::current ? World::current->root : nullptr; }

// --- the target kind

void target_get_parameters(Node* node, std::string_view, std::vector<std::string>* result) {
    Node_Target* t = node_data<Node_Target>(node);
    for (const char* key : {"amount", "plain4", "tint", "color", "flag", "mode", "squared"}) result->emplace_back(key);
    if (t->show_extra) result->emplace_back("extra");
    result->emplace_back("#hidden hidden");
}

void target_update(Node* node) { node_data<Node_Target>(node)->update_calls++; }

// --- stored kinds

void probe_init(Node* node) { add_curve(node, "falloff", "Falloff", curve::Curve_Preset::Ramp_up); }
void probe_update(Node* node) { node_data<Node_Probe>(node)->update_calls++; }

void keyed_write(Node* node, Metadata_Handler* handler) {
    Node_Keyed* k = node_data<Node_Keyed>(node);
    add_metadata_entry(handler, "own_keys", handler->vtable->write_keys(handler, k->own_keys));
}
void keyed_read(Node* node, Metadata_Handler* handler) {
    const Metadata_Entry* e = find_metadata_entry(handler, "own_keys");
    if (!e) return;
    Node_Keyed* k = node_data<Node_Keyed>(node);
    curve::clear_keys_array(k->own_keys);
    for (curve::Key* key : handler->vtable->read_keys(handler, e->value)) {
        curve::append_key(k->own_keys, *key);
        base::context_allocator()->deallocate(key, sizeof(curve::Key), alignof(curve::Key));
    }
}
void keyed_delete(Node* node) {
    Node_Keyed* k = node_data<Node_Keyed>(node);
    curve::clear_keys_array(k->own_keys);
    curve::delete_keys_array(k->own_keys);
}

}  // namespace

World::World(u32 kind_sets) {
    registry_init(&registry);
    registered = true;
    if (kind_sets & MODULATOR_KINDS) registered = register_modulator_kinds(&registry, &infos) && registered;
    if (kind_sets & STAND_IN_KINDS) add_stand_in_kinds();
    if (kind_sets & TARGET_KIND) add_target_kind();
    if (kind_sets & STORED_KINDS) add_stored_kinds();
    root = new_context(&registry);
}

World::~World() {
    if (root) delete_context(root, true);
    registry_fini(&registry);
    if (current == this) current = nullptr;
}

void World::add_simulation_and_collider() {
    if (registry.node_traits.count(base::type_of<Node_Simulation>())) return;
    simulation_params = {param("timestep", default_of(60.0), 1, 240),
                         param("adv_mode", default_of(false)),
                         param("master_flame", default_of(50.0), 0, 100),
                         param("master_smoke_dissipation", default_of(10.0), 0, 100),
                         param("voxel_size", default_of(0.5), 0, 10),
                         param("advection_offset", default_of(std::array<f64, 3>{30, 60, 90}), -1000, 1000),
                         param("previous_mode", default_of(Mode::First_Mode))};
    sim_inputs = {pin("Forces")};
    sim_outputs = {pin("Volume")};
    simulation.base.label = "Simulation";
    simulation.base.max_instances = 1;
    simulation.parameters = simulation_params;
    simulation.input_pins = sim_inputs;
    simulation.output_pins = sim_outputs;

    collider_params = {param("collider_active", default_of(true)), param("do_collisions", default_of(false)),
                       param("velocity_transfer", default_of(20.0), 0, 100), param("radius", default_of(1.0), 0, 10)};
    collider_outputs = {pin("Collider")};
    collider.base.label = "Collider";
    collider.base.max_instances = 8;
    collider.base.import_file_ext = collider_ext;
    collider.parameters = collider_params;
    collider.output_pins = collider_outputs;

    registered = registry_add_node<Node_Simulation>(&registry, &simulation) && registered;
    registered = registry_add_node<Node_Collider>(&registry, &collider) && registered;
}

void World::add_stand_in_kinds() {
    registry.get_root_graph_context = &root_graph;
    current = this;

    osc_params = {
        param("waveforms.2", default_of(Test_Waveform::Triangle)),
        param("frequency", default_of(2.0), 0.1, 20, 2),
        param("count", default_of(Integer(4)), 1, 16),
        param("enabled", default_of(true)),
        param("mode", default_of(Mode::Second_Mode)),
        param("ins.1", default_of(std::array<f64, 3>{1, 2, 3}), 0, 10),
        param("color", default_of(Color_Rgb{{0.5, 0.5, 0.5}}), 5, 7),
        param("tint", default_of(Color_Rgba{{1, 0, 0, 1}})),
        param("name", default_string("osc")),
        param("exposed.position", default_of(std::array<f64, 3>{0, 0, 0}), -5, 5),
        param("modulations.3.noise_gain", default_of(0.5)),
        param("mask_refs.2.1", default_of(Mode::First_Mode)),
        param("range", default_of(Min_Max_Float{{0.2, 0.8}})),
        param("dims", default_of(Image_Dimensions{{Integer(64), Integer(32)}}), 1, 4096),
        param("cells", default_of(std::array<Integer, 3>{Integer(8), Integer(8), Integer(8)}), 1, 64),
        param("toggles", default_of(std::array<bool, 3>{true, false, true})),
        param("signed_value", default_of(0.0), -10, 30),
        param("squared", default_of(2.5), 0, 10, 2),
        param("wide", default_of(Wide_Mode::High)),
        param("quad", default_of(std::array<Integer, 4>{})),
        param("gradient", default_of(Color_Rgba_Gradient{{0, 0, 0, 1}})),
        param("plain4", default_of(std::array<f64, 4>{})),
    };
    osc_params[P_FREQUENCY].label = "Frequency Hz";
    osc_params[P_MODE].enum_labels = mode_labels;
    osc_params[P_EXPOSED_POSITION].component_labels = xyz_labels;
    osc_inputs = {pin("Control", true)};
    osc_outputs = {pin("Signal")};
    osc.base.label = "Mod: Test Oscillator";
    osc.base.vtable.modulator_output = &oscillator_output;
    osc.base.tabs = {};
    osc.parameters = osc_params;
    osc.input_pins = osc_inputs;
    osc.output_pins = osc_outputs;

    static const char* const mod_labels[] = {"Mod: Test Constant", "Mod: Test ADSR", "Mod: Test Cycle",
                                             "Mod: Test Combine",  "Mod: Test Math", "Mod: Test Time Shift",
                                             "Mod: Test MIDI"};
    mod_outputs = {pin("Signal")};
    mod_params.resize(7);
    mods.resize(7);
    for (size_t i = 0; i < 7; i++) {
        mod_params[i] = {param("value", default_of(0.0))};
        mods[i].base.label = mod_labels[i];
        mods[i].base.vtable.modulator_output = &oscillator_output;
        mods[i].parameters = mod_params[i];
        mods[i].output_pins = mod_outputs;
    }
    modulator_types = {base::type_of<Node_Mod_Constant>(), base::type_of<Node_Test_Oscillator>(),
                       base::type_of<Node_Mod_ADSR>(),     base::type_of<Node_Mod_Cycle>(),
                       base::type_of<Node_Mod_Combine>(),  base::type_of<Node_Mod_Math>(),
                       base::type_of<Node_Mod_Time_Shift>(), base::type_of<Node_Mod_MIDI>()};
    registry.compatible_types_modulator = modulator_types;
    registry.compatible_types_color = modulator_types;
    registry.compatible_types_color_gradient = modulator_types;
    combine_inputs = {pin("Input A", false, modulator_types), pin("Input B", false, modulator_types)};
    mods[3].input_pins = combine_inputs;

    burst_params = {param("size", default_of(1.0), 0, 10), param("speed", default_of(3.0), 0, 10)};
    burst_inputs = {pin("Shape")};
    burst.base.label = "Shape: Burst";
    burst.base.tabs = burst_tabs;
    burst.base.import_file_ext = burst_ext;
    burst.base.vtable.init = &burst_init;
    burst.base.vtable.update = &burst_update;
    burst.base.vtable.get_parameters = &burst_get_parameters;
    burst.parameters = burst_params;
    burst.input_pins = burst_inputs;

    subgraph_params = {param("subgraph_sentinel", default_of(Integer(0))), param("gain", default_of(1.0), 0, 2)};
    subgraph.base.label = "Subgraph";
    subgraph.base.vtable.init = &subgraph_init;
    subgraph.base.vtable.delete_ = &subgraph_delete;
    subgraph.parameters = subgraph_params;

    registered = registry_add_node<Node_Test_Oscillator>(&registry, &osc) && registered;
    registered = registry_add_node<Node_Mod_Constant>(&registry, &mods[0]) && registered;
    registered = registry_add_node<Node_Mod_ADSR>(&registry, &mods[1]) && registered;
    registered = registry_add_node<Node_Mod_Cycle>(&registry, &mods[2]) && registered;
    registered = registry_add_node<Node_Mod_Combine>(&registry, &mods[3]) && registered;
    registered = registry_add_node<Node_Mod_Math>(&registry, &mods[4]) && registered;
    registered = registry_add_node<Node_Mod_Time_Shift>(&registry, &mods[5]) && registered;
    registered = registry_add_node<Node_Mod_MIDI>(&registry, &mods[6]) && registered;
    add_simulation_and_collider();
    registered = registry_add_node<Node_Burst>(&registry, &burst) && registered;
    registered = registry_add_node<Node_Subgraph>(&registry, &subgraph) && registered;
}

void World::add_target_kind() {
    target_params = {
        param("amount", default_of(5.0), 0, 10),
        param("plain4", default_of(std::array<f64, 4>{}), 0, 1),
        param("tint", default_of(Color_Rgba{{0, 0, 0, 0}})),
        param("color", default_of(Color_Rgb{{0, 0, 0}})),
        param("flag", default_of(false)),
        param("mode", default_of(Target_Mode::First)),
        param("extra", default_of(0.0), 0, 1),
        param("hidden", default_of(0.0), 0, 1),
        param("squared", default_of(0.0), 0, 10, 2),
    };
    target_inputs = {pin("Control")};
    target.base.label = "Target";
    target.base.vtable.get_parameters = &target_get_parameters;
    target.base.vtable.update = &target_update;
    target.parameters = target_params;
    target.input_pins = target_inputs;
    registered = registry_add_node<Node_Target>(&registry, &target) && registered;
}

void World::add_stored_kinds() {
    probe_params = {
        param("amount", default_of(1.0), 0, 10),
        param("count", default_of(Integer(4)), 1, 16),
        param("flag", default_of(false)),
        param("toggles", default_of(std::array<bool, 3>{true, false, true})),
        param("mode", default_of(Probe_Mode::First)),
        param("text", default_string("hello")),
        param("color", default_of(Color_Rgb{{0.5, 0.5, 0.5}})),
        param("hard", default_of(0.5), 0, 1),
        param("pair", default_of(std::array<f64, 2>{0, 1}), -5, 5),
    };
    probe_params[PR_HARD].bounds_clamp = Parameter_Bounds_Clamp::Clamp_Both;
    probe_inputs = {pin("In"), pin("Other In")};
    probe_outputs = {pin("Out")};
    probe.base.label = "Probe";
    probe.base.vtable.init = &probe_init;
    probe.base.vtable.update = &probe_update;
    probe.parameters = probe_params;
    probe.input_pins = probe_inputs;
    probe.output_pins = probe_outputs;

    triple_params = {param("a", default_of(0.0)), param("b", default_of(0.0)), param("c", default_of(0.0))};
    triple.base.label = "Triple";
    triple.parameters = triple_params;

    keyed_params = {param("gain", default_of(1.0), 0, 2)};
    keyed.base.label = "Keyed";
    keyed.base.vtable.write_metadata = &keyed_write;
    keyed.base.vtable.read_metadata = &keyed_read;
    keyed.base.vtable.delete_ = &keyed_delete;
    keyed.parameters = keyed_params;

    camera_params = {
        param("exposed.position", default_of(std::array<f64, 3>{0, 0, 0}), -100, 100),
        param("exposed.yaw", default_of(0.0), -180, 180),
        param("exposed.pitch", default_of(0.0), -90, 90),
        param("exposed.roll", default_of(0.0), -180, 180),
        param("exposed.field_of_view", default_of(60.0), 1, 179),
        param("exposed.orthographic_width", default_of(100.0), 0.01, 1000),
    };
    camera.base.label = "Camera";
    camera.parameters = camera_params;
    camera_outputs = {pin("Camera")};
    camera.output_pins = camera_outputs;

    volume_params = {param("modulations.0.density", default_of(1.0), 0, 10),
                     param("modulations.1.heat", default_of(1.0), 0, 10)};
    volume.base.label = "Volume";
    volume.parameters = volume_params;

    render_params = {param("exposure", default_of(1.0), 0, 10)};
    render_inputs = {pin("Scene"), pin("Camera")};
    render.base.label = "Render";
    render.parameters = render_params;
    render.input_pins = render_inputs;

    seeded_params = {param("seed", default_of(0.0), 0, 100),  param("noise_seed", default_of(0.0), 0, 100),
                     param("seeds", default_of(0.0), 0, 100), param("reseed", default_of(0.0), 0, 100),
                     param("pinned_seed", default_of(0.0), 0, 100)};
    seeded.base.label = "Seeded";
    seeded.parameters = seeded_params;

    registered = registry_add_node<Node_Probe>(&registry, &probe) && registered;
    registered = registry_add_node<Node_Triple>(&registry, &triple) && registered;
    registered = registry_add_node<Node_Keyed>(&registry, &keyed) && registered;
    registered = registry_add_node<Node_Camera>(&registry, &camera) && registered;
    registered = registry_add_node<Node_Volume>(&registry, &volume) && registered;
    add_simulation_and_collider();
    registered = registry_add_node<Node_Render>(&registry, &render) && registered;
    registered = registry_add_node<Node_Seeded>(&registry, &seeded) && registered;
}

void link_to_parameter(Node* modulator, Node* node, i64 id) {
    if (!node->parameter_pins.count(id)) add_parameter_pin(node, id);
    link_pin(modulator->outputs[0], node->parameter_pins[id]);
}

void link_to_input(Node* from, Node* to, size_t input) { link_pin(from->outputs[0], to->inputs[input]); }

Log_Capture::Log_Capture() {
    base::Logger logger;
    logger.data = this;
    logger.procedure = [](void* data, base::Log_Level, std::string_view message, const base::Source_Location&) {
        static_cast<Log_Capture*>(data)->lines.emplace_back(message);
    };
    previous = base::set_context_logger(logger);
}

Log_Capture::~Log_Capture() { base::set_context_logger(previous); }

bool Log_Capture::contains(std::string_view text) const {
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace test_world
