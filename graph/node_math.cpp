// "Mod: Math": one expression per component over three input vectors and
// the time.
#include <cmath>

#include "base/log.h"
#include "graph/kinds_internal.h"
#include "graph/node_modulators.h"

namespace graph {

using namespace kinds_detail;

Signal node_math_input(Node* node, i64 k, f64 t) {
    Node_Math* m = node_data<Node_Math>(node);
    auto pin = node->parameter_pins.find(k);
    if (pin != node->parameter_pins.end()) {
        bool linked = false;
        Signal sum = input_signal(&pin->second->base, t, &linked);
        if (linked) return sum;  // the raw signals replace the slider
    }
    return m->ins[size_t(k)];
}

namespace {

// 0, 1, 2 for a, b, c in either case; -1 otherwise.
i64 input_index(char c) {
    switch (c) {
    case 'a': case 'A': return 0;
    case 'b': case 'B': return 1;
    case 'c': case 'C': return 2;
    default: return -1;
    }
}

// The component named by ".x", ".y", ".z" or "[0]", "[1]", "[2]"; -1 otherwise.
i64 component_suffix(std::string_view rest) {
    if (rest.size() == 2 && rest[0] == '.' && rest[1] >= 'x' && rest[1] <= 'z') return rest[1] - 'x';
    if (rest.size() == 3 && rest[0] == '[' && rest[1] >= '0' && rest[1] <= '2' && rest[2] == ']') return rest[1] - '0';
    return -1;
}

}  // namespace

expr_lang::Value node_math_lookup_variable(std::string_view name, void* data) {
    const Node_Math_Context* ctx = static_cast<const Node_Math_Context*>(data);
    if (!ctx || name.empty()) return expr_lang::Value::none();
    if (name == "t" || name == "T") return expr_lang::Value::number(ctx->time);
    const i64 input = input_index(name[0]);
    if (input < 0) return expr_lang::Value::none();
    const i64 component = name.size() == 1 ? ctx->component : component_suffix(name.substr(1));
    if (component < 0 || component > 2) return expr_lang::Value::none();
    return expr_lang::Value::number(node_math_input(ctx->node, input, ctx->time)[size_t(component)]);
}

namespace {

expr_lang::Evaluate_Result evaluate_expression(Node* node, i64 i, f64 t) {
    Node_Math* m = node_data<Node_Math>(node);
    Node_Math_Context ctx{node, i, t};
    return expr_lang::evaluate(m->expressions[size_t(i)], &node_math_lookup_variable, &ctx);
}

Signal math_output(Node* node, f64 t) {
    Signal s{0, 0, 0};
    for (i64 i = 0; i < 3; i++) {
        expr_lang::Evaluate_Result r = evaluate_expression(node, i, t);
        if (r.ok && r.value && std::isfinite(*r.value)) s[size_t(i)] = *r.value;
    }
    return s;
}

void math_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* result) {
    if (tab == "Output") {
        result->emplace_back("#modulator_output");
    } else if (tab == "Main") {
        result->emplace_back("ins.0");
        result->emplace_back("ins.1");
        result->emplace_back("ins.2");
        for (i64 i = 0; i < 3; i++) {
            // The panels show the error of the expression as it stands at time 0.
            expr_lang::Evaluate_Result r = evaluate_expression(node, i, 0.0);
            if (r.ok)
                result->push_back(base::format("expressions.%d", int(i)));
            else
                result->push_back(base::format("#attention expressions.%d %.*s", int(i), int(r.error.size()), r.error.data()));
        }
    }
}

}  // namespace

Node_Info node_math_info(Registry*) {
    using C = Parameter_Bounds_Clamp;
    using A = std::array<f64, 3>;
    Parameter_Info parameters[] = {
        param("ins.0", "Input A", "", -1, 1, 1, C::Soft, default_of(A{0, 0, 0}),
              "Sliders which can be referenced in the expressions by using the variable a. Specific components can be "
              "accessed by using a.x, a.y, and a.z"),
        param("ins.1", "Input B", "", -1, 1, 1, C::Soft, default_of(A{0, 0, 0}),
              "Sliders which can be referenced in the expressions by using the variable b. Specific components can be "
              "accessed by using b.x, b.y, and b.z"),
        param("ins.2", "Input C", "", -1, 1, 1, C::Soft, default_of(A{0, 0, 0}),
              "Sliders which can be referenced in the expressions by using the variable c. Specific components can be "
              "accessed by using c.x, c.y, and c.z"),
        param("expressions.0", "Expression 1", "", 0, 0, 1, C::Soft, default_string("a.x"), "Expression for the first component"),
        param("expressions.1", "Expression 2", "", 0, 0, 1, C::Soft, default_string("a.y"), "Expression for the second component"),
        param("expressions.2", "Expression 3", "", 0, 0, 1, C::Soft, default_string("a.z"), "Expression for the third component"),
    };
    Pin_Info outputs[] = {pin("Signal", signal_description)};
    Node_Info info =
        modulator_info("Mod: Math", "Outputs a signal the result of mathematical expressions", parameters, {}, outputs);
    info.base.vtable.get_parameters = &math_get_parameters;
    info.base.vtable.modulator_output = &math_output;
    return clone_node_info(info);
}

}  // namespace graph
