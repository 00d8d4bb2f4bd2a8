#include "expr_lang/math_modulator.h"

#include "base/log.h"

namespace expr_lang {
namespace {

// The Math nodes whose signal this thread is computing, innermost last.
thread_local void* active_nodes[max_math_nesting];
thread_local int active_count = 0;

bool is_active(void* node) {
    for (int i = 0; i < active_count; i++)
        if (active_nodes[i] == node) return true;
    return false;
}

// Marks a node as under evaluation for a scope; refused for a node already
// under evaluation and beyond the nesting bound.
class Active_Scope {
public:
    explicit Active_Scope(void* node) {
        if (is_active(node) || active_count == max_math_nesting) return;
        active_nodes[active_count++] = node;
        entered_ = true;
    }
    ~Active_Scope() {
        if (entered_) active_count--;
    }
    Active_Scope(const Active_Scope&) = delete;
    Active_Scope& operator=(const Active_Scope&) = delete;
    bool entered() const { return entered_; }

private:
    bool entered_ = false;
};

int input_index(char letter) {
    switch (letter) {
    case 'a':
    case 'A': return 0;
    case 'b':
    case 'B': return 1;
    case 'c':
    case 'C': return 2;
    default: return -1;
    }
}

// The component a name's suffix selects: ".x" or "[0]" gives 0, and so on.
int component_index(std::string_view suffix) {
    if (suffix == ".x" || suffix == "[0]") return 0;
    if (suffix == ".y" || suffix == "[1]") return 1;
    if (suffix == ".z" || suffix == "[2]") return 2;
    return -1;
}

Evaluate_Result evaluate_component(void* node, Math_Input_Proc input, std::string_view expression, int i, double t) {
    Math_Evaluation_Context context{node, input, i, t};
    return evaluate(expression, math_lookup_variable, &context);
}

}  // namespace

Value math_lookup_variable(std::string_view name, void* context) {
    const auto* ctx = static_cast<const Math_Evaluation_Context*>(context);
    if (name.empty() || !ctx) return Value::none();
    if (name.size() == 1 && (name[0] == 't' || name[0] == 'T')) return Value::number(ctx->t);
    const int k = input_index(name[0]);
    if (k < 0) return Value::none();
    const int component = name.size() == 1 ? ctx->component : component_index(name.substr(1));
    if (component < 0 || component > 2 || !ctx->input) return Value::none();
    return Value::number(ctx->input(ctx->node, k, ctx->t)[size_t(component)]);
}

Vec3 math_modulator_output(void* node, Math_Input_Proc input, const std::string_view (&expressions)[3], double t) {
    Vec3 signal = {0, 0, 0};
    Active_Scope scope(node);
    if (!scope.entered()) return signal;
    for (int i = 0; i < 3; i++) {
        Evaluate_Result r = evaluate_component(node, input, expressions[i], i, t);
        if (r.ok && r.value) signal[size_t(i)] = *r.value;
    }
    return signal;
}

void math_get_parameters(void* node, Math_Input_Proc input, const std::string_view (&expressions)[3],
                         std::string_view tab, std::vector<std::string>& result) {
    if (tab == "Output") {
        result.emplace_back("#modulator_output");
        return;
    }
    if (tab != "Main") return;
    result.emplace_back("ins.0");
    result.emplace_back("ins.1");
    result.emplace_back("ins.2");
    Active_Scope scope(node);
    for (int i = 0; i < 3; i++) {
        Evaluate_Result r = evaluate_component(node, input, expressions[i], i, 0.0);
        if (r.ok) {
            result.push_back(base::format("expressions.%d", i));
        } else {
            result.push_back(base::format("#attention expressions.%d %.*s", i, int(r.error.size()), r.error.data()));
        }
    }
}

}  // namespace expr_lang
