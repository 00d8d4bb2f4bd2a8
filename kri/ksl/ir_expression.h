#pragma once
// The expression makers: every expression the parser reads is checked,
// folded where it is constant, and built by one of these.
#include <string_view>
#include <vector>

#include "kri/ksl/ir.h"
#include "kri/ksl/registry.h"

namespace ksl {

Expression* expression_literal_make(Compilation& c, Position position, double value, Type* type);
Expression* expression_poison_make(Compilation& c, Position position);
Expression* expression_reference_make(Symbol_Table* scope, Compilation& c, std::string_view name, Position position);
Expression* expression_reference_type_make(Compilation& c, Position position, Type* type);
Expression* expression_access_make(Compilation& c, Position position, Expression* base, int index, Access_Kind kind);
Expression* expression_resolve_const(Expression* e);
bool expression_is_constant(const Expression* e);
bool expression_has_side_effects(const Expression* e);
bool expression_constant_integer(Expression* e, int64_t* value);
// May the expression be evaluated twice where it was written once.
bool expression_is_simple(const Expression* e, int depth = 0);

Expression* expression_prefix_convert(Compilation& c, Token_Kind op, Expression* operand, Position position);
Expression* expression_prefix_make(Compilation& c, Position position, Token_Kind op, Expression* operand);
Expression* expression_postfix_make(Compilation& c, Position position, Expression* operand, Token_Kind op);
Expression* expression_ternary_convert(Compilation& c, Position position, Expression* test, Expression* on_true,
                                       Expression* on_false);
Expression* expression_binary_convert(Compilation& c, Position position, Expression* lhs, Token_Kind op,
                                      Expression* rhs);
Expression* expression_binary_make(Compilation& c, Position position, Expression* lhs, Token_Kind op, Expression* rhs,
                                   Type* type);
// The expression a binary operation simplifies to, or nullptr when it stays
// (also after an error it reported).
Expression* expression_binary_simplify(Compilation& c, Position position, Expression* lhs, Token_Kind op,
                                       Expression* rhs, Type* type);
bool expression_assigned_variable(Compilation& c, Expression* target, Variable** variable);

Expression* expression_constructor_convert(Compilation& c, Position position, Type* type,
                                           std::vector<Expression*>& arguments, bool report_superfluous);
Expression* expression_constructor_array_make(Compilation& c, Position position, Type* type,
                                              std::vector<Expression*>& arguments);
Expression* expression_constructor_struct_make(Compilation& c, Position position, Type* type,
                                               std::vector<Expression*>& arguments);
Expression* expression_constructor_compound_make_constants(Compilation& c, Position position, Type* type,
                                                           const std::vector<double>& values);
bool expression_coerce(Compilation& c, Type* type, Expression* e, Expression** result);

Expression* expression_swizzle_convert(Compilation& c, Position position, Expression* base, std::string_view name,
                                       int32_t name_offset);
Expression* expression_index_convert(Compilation& c, Position position, Expression* base, Expression* index);
bool array_size_check(Compilation& c, Type* type, Position position, Position size_position, int64_t size,
                      int64_t* out);
Expression* expression_function_call_make(Compilation& c, Position position, Expression* callee,
                                          std::vector<Expression*>& arguments);
// The value of a built-in function's call on constant arguments, or nullptr
// when it is not evaluated here (or an argument is out of its domain, which is
// reported).
Expression* fold_intrinsic(Compilation& c, Position position, const Function_Declaration* function,
                           const std::vector<Expression*>& arguments, Type* return_type);

bool analysis_is_same_expression(const Expression* a, const Expression* b);
// The direct sub-expressions, in order.
void expression_children(const Expression* e, std::vector<const Expression*>& out);

}  // namespace ksl
