#include "cindrova2/serialize/tests/serialize_kinds.h"

#include "base/reflect_define.h"

namespace serialize_test {

BASE_REFLECT_ENUM(Probe_Mode, First, Second, Constant)
BASE_REFLECT_RECORD(Node_Probe, (node, amount, count, flag, toggles, mode, text, color, hard, pair))
BASE_REFLECT_RECORD(Node_Keyed, (node, gain))
BASE_REFLECT_RECORD(Node_Triple, (node, a, b, c))
BASE_REFLECT_RECORD(Camera_Exposed, (position, yaw, pitch, roll, field_of_view, orthographic_width, projection))
BASE_REFLECT_RECORD(Node_Camera, (node, exposed, distance))
BASE_REFLECT_RECORD(Volume_Modulation, (density, heat))
BASE_REFLECT_RECORD(Node_Volume, (node, modulations))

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
    camera.output_pins = {};

    volume_params = {param("modulations.0.density", default_of(1.0), 0, 10),
                     param("modulations.1.heat", default_of(1.0), 0, 10)};
    volume.base.label = "Volume";
    volume.parameters = volume_params;

    registered = registry_add_node<Node_Probe>(&registry, &probe) && registered;
    registered = registry_add_node<Node_Triple>(&registry, &triple) && registered;
    registered = registry_add_node<Node_Keyed>(&registry, &keyed) && registered;
    registered = registry_add_node<Node_Camera>(&registry, &camera) && registered;
    registered = registry_add_node<Node_Volume>(&registry, &volume) && registered;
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
