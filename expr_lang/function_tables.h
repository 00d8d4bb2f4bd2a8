#pragma once
// The procedure tables of the functions, one per argument count, indexed by
// Function, and the alias table that renames a function for a given argument
// count. Filled once by init(); read-only afterwards.
#include "expr_lang/expr_lang.h"

namespace expr_lang {

inline constexpr int max_call_arguments = 8;

using Nullary_Proc = double (*)();
using Unary_Proc = double (*)(double);
using Binary_Proc = double (*)(double, double);
using Ternary_Proc = double (*)(double, double, double);

extern const char* const function_names[function_count];
// [argument count][called function] -> the function actually called;
// Function::_invalid means no alias.
extern const Function arity_aliases[max_call_arguments + 1][function_count];
// The same table under the name the built-in data gives it.
inline const Function (&function_aliases)[max_call_arguments + 1][function_count] = arity_aliases;

extern Nullary_Proc nullary_procs[function_count];
extern Unary_Proc unary_procs[function_count];
extern Binary_Proc binary_procs[function_count];
extern Ternary_Proc ternary_procs[function_count];

// The name of a function ("sin"), or "" for a value out of range.
const char* function_name(Function f);
// The function of that exact (case-sensitive) name, or none.
std::optional<Function> function_from_name(std::string_view name);

// Zeroes the four procedure tables and fills them: the three-argument table
// first, then the nullary, the binary and the unary one. Called by init().
void fill_procedure_tables();

}  // namespace expr_lang
