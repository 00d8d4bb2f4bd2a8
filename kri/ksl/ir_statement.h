#pragma once
// The statement and top-level element makers.
#include <string_view>
#include <vector>

#include "kri/ksl/ir.h"
#include "kri/ksl/registry.h"

namespace ksl {

Statement* statement_nop_make(Compilation& c, Position position, Statement* statement);
Statement* statement_expression_make(Compilation& c, Expression* e);
Statement* statement_block_make(Compilation& c, Position position, const std::vector<Statement*>& statements,
                                Block_Kind kind, Symbol_Table* table);
Statement* statement_compound_block_make(Compilation& c, Statement* r, Statement* added);
Statement* statement_variable_declaration_make(Compilation& c, Position position, Modifiers modifiers, Type* type,
                                               std::string_view name, Variable_Storage storage, Expression* value);
Statement* statement_if_make(Compilation& c, Position position, Expression* test, Statement* a, Statement* b);
Statement* statement_for_make(Compilation& c, Position position, Statement* init, Expression* test, Expression* step,
                              Statement* body, bool is_while);
Statement* statement_do_make(Compilation& c, Position position, Statement* body, Expression* test);
Statement* statement_switch_convert(Compilation& c, Position position, Expression* value,
                                    const std::vector<Expression*>& values, const std::vector<Statement*>& bodies);
Statement* statement_break_make(Compilation& c, Position position);
Statement* statement_continue_make(Compilation& c, Position position);
Statement* statement_discard_make(Compilation& c, Position position);
Statement* statement_return_make(Compilation& c, Position position, Expression* e);
bool statement_is_empty(const Statement* s);
bool analysis_is_same_statement(const Statement* a, const Statement* b);

Element* element_declaration_struct_make(Compilation& c, Position position, std::string_view name,
                                         const Pmr_Vector<Field>* fields);
Element* element_interface_block_make(Compilation& c, Position position, Modifiers modifiers, std::string_view name,
                                      const Pmr_Vector<Field>* fields, std::string_view instance, int64_t size);
Element* element_declaration_modifiers_make(Compilation& c, const Modifiers& modifiers);
Element* element_declaration_variable_make(Compilation& c, Statement_Variable_Declaration* declaration);
Element* element_declaration_function_make(Compilation& c, Position position, Function_Declaration* declaration);
Element* element_function_definition_convert(Compilation& c, const std::vector<Element*>& elements, Position position,
                                             Function_Declaration* declaration, Statement_Block* body);

}  // namespace ksl
