// "Mod: Math": one expression per component over three input vectors and
// the time. The arithmetic is the expression language's; the node supplies
// its inputs (the sliders, or the raw signals of the linked modulators).
#include "expr_lang/math_modulator.h"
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

// The input procedure of the expression evaluation: input k at time t.
expr_lang::Vec3 math_input(void* node, int k, double t) { return node_math_input(static_cast<Node*>(node), k, t); }

struct Expressions {
    std::string_view texts[3];
    explicit Expressions(Node* node) {
        Node_Math* m = node_data<Node_Math>(node);
        for (size_t i = 0; i < 3; i++) texts[i] = m->expressions[i];
    }
};

Signal math_output(Node* node, f64 t) {
    Expressions e(node);
    return expr_lang::math_modulator_output(node, &math_input, e.texts, t);
}

// The panels show the error of each expression as it stands at time 0.
void math_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* result) {
    Expressions e(node);
    expr_lang::math_get_parameters(node, &math_input, e.texts, tab, *result);
}

}  // namespace

expr_lang::Value node_math_lookup_variable(std::string_view name, void* data) {
    const Node_Math_Context* ctx = static_cast<const Node_Math_Context*>(data);
    if (!ctx) return expr_lang::Value::none();
    expr_lang::Math_Evaluation_Context context{ctx->node, &math_input, int(ctx->component), ctx->time};
    return expr_lang::math_lookup_variable(name, &context);
}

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
