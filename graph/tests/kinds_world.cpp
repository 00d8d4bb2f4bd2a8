#include "graph/tests/kinds_world.h"

#include "base/reflect_define.h"

namespace kinds_test {

BASE_REFLECT_ENUM(Target_Mode, First, Second, Third, Fourth)
BASE_REFLECT_RECORD(Node_Target, (node, amount, plain4, tint, color, flag, mode, extra, hidden, squared))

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

void target_get_parameters(Node* node, std::string_view, std::vector<std::string>* result) {
    Node_Target* t = node_data<Node_Target>(node);
    for (const char* key : {"amount", "plain4", "tint", "color", "flag", "mode", "squared"}) result->emplace_back(key);
    if (t->show_extra) result->emplace_back("extra");
    result->emplace_back("#hidden hidden");
}

void target_update(Node* node) { node_data<Node_Target>(node)->update_calls++; }

}  // namespace

World::World() {
    registry_init(&registry);
    registered = register_modulator_kinds(&registry, &infos);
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
    Pin_Info control;
    control.base.label = "Control";
    target_inputs = {control};
    target.base.label = "Target";
    target.base.vtable.get_parameters = &target_get_parameters;
    target.base.vtable.update = &target_update;
    target.parameters = target_params;
    target.input_pins = target_inputs;
    registered = registry_add_node<Node_Target>(&registry, &target) && registered;
    root = new_context(&registry);
}

World::~World() {
    if (root) delete_context(root, true);
    registry_fini(&registry);
}

void link_to_parameter(Node* modulator, Node* node, i64 id) {
    if (!node->parameter_pins.count(id)) add_parameter_pin(node, id);
    link_pin(modulator->outputs[0], node->parameter_pins[id]);
}

void link_to_input(Node* from, Node* to, size_t input) { link_pin(from->outputs[0], to->inputs[input]); }

}  // namespace kinds_test
