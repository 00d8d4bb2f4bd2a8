#include "cindrova2/serialize/tests/serialize_kinds.h"

#include "base/reflect_define.h"

namespace serialize_test {

BASE_REFLECT_ENUM(Probe_Mode, First, Second, Constant)
BASE_REFLECT_RECORD(Node_Probe, (node, amount, count, flag, toggles, mode, text, color, hard, pair))
BASE_REFLECT_RECORD(Node_Keyed, (node, gain))
BASE_REFLECT_RECORD(Node_Triple, (node, a, b, c))
BASE_REFLECT_RECORD(Camera_Exposed, (position, yaw, pitch, roll, field_of_view, orthographic_width, projection))
BASE_REFLECT_RECORD(Node_Camera, (node, exposed, distance, forward, right, up, display_resolution))
BASE_REFLECT_RECORD(Volume_Modulation, (density, heat))
BASE_REFLECT_RECORD(Node_Volume, (node, modulations))
BASE_REFLECT_RECORD(Sim_Advanced, (temperature_cooling, smoke_dissipation_rate))
BASE_REFLECT_RECORD(Sim_Projection, (sor_iterations, smooth_omega, solve_omega, sor_omega))
BASE_REFLECT_RECORD(Node_Simulation, (node, timestep, adv_mode, master_flame, master_smoke_dissipation, adv_parameters,
                                      projection_controls, advection_offset, voxel_size))
BASE_REFLECT_RECORD(Node_Collider, (node, collider_active, do_collisions, velocity_transfer))
BASE_REFLECT_RECORD(Node_Render, (node, exposure))
BASE_REFLECT_RECORD(Node_Seeded, (node, seed, noise_seed, seeds, reseed, pinned_seed))

namespace {

Parameter_Info param(std::string_view key, Parameter_Default_Value def, f64 min = 0, f64 max = 1) {
    Parameter_Info p;
    p.key = key;
    p.default_value = def;
    p.min = min;
    p.max = max;
    return p;
}

Pin_Info pin(std::string_view label) {
    Pin_Info p;
    p.base.label = label;
    return p;
}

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

thread_local Log_Capture* capture = nullptr;
void capture_line(void*, base::Log_Level, std::string_view message, const base::Source_Location&) {
    if (capture) capture->lines.emplace_back(message);
}

}  // namespace

World::World() {
    registry_init(&registry);
    registered = register_modulator_kinds(&registry, &infos);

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

    simulation_params = {param("timestep", default_of(60.0), 1, 240), param("adv_mode", default_of(false)),
                         param("master_flame", default_of(50.0), 0, 100),
                         param("master_smoke_dissipation", default_of(10.0), 0, 100),
                         param("voxel_size", default_of(0.5), 0, 10),
                         param("advection_offset", default_of(std::array<f64, 3>{30, 60, 90}), -1000, 1000)};
    sim_inputs = {pin("Forces")};
    simulation.base.label = "Simulation";
    simulation.parameters = simulation_params;
    simulation.input_pins = sim_inputs;
    collider_params = {param("collider_active", default_of(true)), param("do_collisions", default_of(false)),
                       param("velocity_transfer", default_of(20.0), 0, 100)};
    collider.base.label = "Collider";
    collider.parameters = collider_params;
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

    volume_params = {param("modulations.0.density", default_of(1.0), 0, 10),
                     param("modulations.1.heat", default_of(1.0), 0, 10)};
    volume.base.label = "Volume";
    volume.parameters = volume_params;

    registered = registry_add_node<Node_Probe>(&registry, &probe) && registered;
    registered = registry_add_node<Node_Triple>(&registry, &triple) && registered;
    registered = registry_add_node<Node_Keyed>(&registry, &keyed) && registered;
    registered = registry_add_node<Node_Camera>(&registry, &camera) && registered;
    registered = registry_add_node<Node_Volume>(&registry, &volume) && registered;
    registered = registry_add_node<Node_Simulation>(&registry, &simulation) && registered;
    registered = registry_add_node<Node_Collider>(&registry, &collider) && registered;
    registered = registry_add_node<Node_Render>(&registry, &render) && registered;
    registered = registry_add_node<Node_Seeded>(&registry, &seeded) && registered;
    root = new_context(&registry);
}

World::~World() {
    if (root) delete_context(root, true);
    registry_fini(&registry);
}

Log_Capture::Log_Capture() {
    capture = this;
    base::Logger l;
    l.procedure = &capture_line;
    previous = base::set_context_logger(l);
}
Log_Capture::~Log_Capture() {
    base::set_context_logger(previous);
    capture = nullptr;
}
bool Log_Capture::contains(std::string_view text) const {
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace serialize_test
