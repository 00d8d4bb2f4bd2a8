#include "graph/tests/test_kinds.h"

#include "base/reflect_define.h"

namespace test_kinds {

BASE_REFLECT_ENUM(Waveform, Sine, Square, Triangle)
BASE_REFLECT_ENUM(Mode, First_Mode, Second_Mode, Third_Mode, Fourth_Mode)
BASE_REFLECT_ENUM(Wide_Mode, Low, High)
BASE_REFLECT_RECORD(Exposed, (position, gain))
BASE_REFLECT_RECORD(Modulation, (noise_size, noise_gain))
BASE_REFLECT_RECORD(Node_Oscillator, (node, waveforms, frequency, count, enabled, mode, ins, color, tint, name, exposed,
                                      modulations, mask_refs, range, dims, cells, toggles, signed_value, squared, wide,
                                      quad, gradient, plain4))
BASE_REFLECT_RECORD(Node_Mod_Constant, (node, value))
BASE_REFLECT_RECORD(Node_Mod_ADSR, (node, value))
BASE_REFLECT_RECORD(Node_Mod_Cycle, (node, value))
BASE_REFLECT_RECORD(Node_Mod_Combine, (node, value))
BASE_REFLECT_RECORD(Node_Mod_Math, (node, value))
BASE_REFLECT_RECORD(Node_Mod_Time_Shift, (node, value))
BASE_REFLECT_RECORD(Node_Mod_MIDI, (node, value))
BASE_REFLECT_RECORD(Node_Simulation, (node, timestep, previous_mode))
BASE_REFLECT_RECORD(Node_Collider, (node, radius))
BASE_REFLECT_RECORD(Node_Burst, (node, size, speed))
BASE_REFLECT_RECORD(Node_Subgraph, (node, subgraph_sentinel, gain))
BASE_REFLECT_RECORD(Node_Broken, (node, value))
BASE_REFLECT_RECORD(Node_Prev, (node, previous_value))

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

}  // namespace

World::World() {
    registry_init(&registry);
    registry.get_root_graph_context = &root_graph;
    current = this;

    osc_params = {
        param("waveforms.2", default_of(Waveform::Triangle)),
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
    osc.base.label = "Mod: Oscillator";
    osc.base.vtable.modulator_output = &oscillator_output;
    osc.base.tabs = {};
    osc.parameters = osc_params;
    osc.input_pins = osc_inputs;
    osc.output_pins = osc_outputs;

    static const char* const mod_labels[] = {"Mod: Constant", "Mod: ADSR", "Mod: Cycle", "Mod: Combine",
                                             "Mod: Math",     "Mod: Time Shift", "Mod: MIDI"};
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
    modulator_types = {base::type_of<Node_Mod_Constant>(), base::type_of<Node_Oscillator>(), base::type_of<Node_Mod_ADSR>(),
                       base::type_of<Node_Mod_Cycle>(),    base::type_of<Node_Mod_Combine>(), base::type_of<Node_Mod_Math>(),
                       base::type_of<Node_Mod_Time_Shift>(), base::type_of<Node_Mod_MIDI>()};
    registry.compatible_types_modulator = modulator_types;
    registry.compatible_types_color = modulator_types;
    registry.compatible_types_color_gradient = modulator_types;
    combine_inputs = {pin("Input A", false, modulator_types),
                      pin("Input B", false, modulator_types)};
    mods[3].input_pins = combine_inputs;

    sim_params = {param("timestep", default_of(60.0), 1, 240), param("previous_mode", default_of(Mode::First_Mode))};
    sim_inputs = {pin("Forces")};
    sim_outputs = {pin("Volume")};
    sim.base.label = "Simulation";
    sim.base.max_instances = 1;
    sim.parameters = sim_params;
    sim.input_pins = sim_inputs;
    sim.output_pins = sim_outputs;

    collider_params = {param("radius", default_of(1.0), 0, 10)};
    collider_outputs = {pin("Collider")};
    collider.base.label = "Collider";
    collider.base.max_instances = 8;
    collider.base.import_file_ext = collider_ext;
    collider.parameters = collider_params;
    collider.output_pins = collider_outputs;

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

    registry_add_node<Node_Oscillator>(&registry, &osc);
    registry_add_node<Node_Mod_Constant>(&registry, &mods[0]);
    registry_add_node<Node_Mod_ADSR>(&registry, &mods[1]);
    registry_add_node<Node_Mod_Cycle>(&registry, &mods[2]);
    registry_add_node<Node_Mod_Combine>(&registry, &mods[3]);
    registry_add_node<Node_Mod_Math>(&registry, &mods[4]);
    registry_add_node<Node_Mod_Time_Shift>(&registry, &mods[5]);
    registry_add_node<Node_Mod_MIDI>(&registry, &mods[6]);
    registry_add_node<Node_Simulation>(&registry, &sim);
    registry_add_node<Node_Collider>(&registry, &collider);
    registry_add_node<Node_Burst>(&registry, &burst);
    registry_add_node<Node_Subgraph>(&registry, &subgraph);

    root = new_context(&registry);
}

World::~World() {
    delete_context(root, true);
    registry_fini(&registry);
    if (current == this) current = nullptr;
}

Log_Capture::Log_Capture() {
    base::Logger logger;
    logger.data = this;
    logger.procedure = [](void* data, base::Log_Level, std::string_view message, const base::Source_Location&) {
        static_cast<Log_Capture*>(data)->lines.emplace_back(message);
    };
    previous = base::set_context_logger(logger);
}

Log_Capture::~Log_Capture() { base::set_context_logger(previous); }

bool Log_Capture::contains(const std::string& text) const {
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace test_kinds
