#pragma once
// The arithmetic of the "Mod: Math" modulator: three expressions, one per
// signal component, over three input vectors (a, b, c) and the time t. The
// node kind owns its data, pins and links; it hands the evaluation here a
// procedure that reads input k at time t (the slider, or the sum of the
// linked modulators' signals).
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "expr_lang/expr_lang.h"

namespace expr_lang {

using Vec3 = std::array<double, 3>;

// Input k (0 "Input A", 1 "Input B", 2 "Input C") of the node at time t,
// computed afresh at every variable reference.
using Math_Input_Proc = Vec3 (*)(void* node, int k, double t);

// What the variable lookup sees while one expression is evaluated.
struct Math_Evaluation_Context {
    void* node;
    Math_Input_Proc input;
    int component;  // 0, 1 or 2: the expression under evaluation
    double t;       // seconds
};

// The lookup handed to evaluate (context: a Math_Evaluation_Context):
// "a[0]", "a.x", "A[0]", "A.x" ... for the components of a, b and c; the
// single letters "a"/"A", "b"/"B", "c"/"C" for the component under
// evaluation; "t"/"T" for the time. Every other name has no value.
Value math_lookup_variable(std::string_view name, void* context);

// The signal at time t: component i is expressions[i]'s value, or 0 when it
// fails. A node reached again while its own signal is being computed (links
// that close a loop) gives (0, 0, 0), as does a chain of more than
// max_math_nesting Math nodes feeding each other.
Vec3 math_modulator_output(void* node, Math_Input_Proc input, const std::string_view (&expressions)[3], double t);
inline constexpr int max_math_nesting = 32;

// The rows of a tab: "Output" lists "#modulator_output"; "Main" lists
// "ins.0", "ins.1", "ins.2", then per expression "expressions.%d", or
// "#attention expressions.%d %s" with the error it has at time 0; any
// other tab lists nothing.
void math_get_parameters(void* node, Math_Input_Proc input, const std::string_view (&expressions)[3],
                         std::string_view tab, std::vector<std::string>& result);

}  // namespace expr_lang
