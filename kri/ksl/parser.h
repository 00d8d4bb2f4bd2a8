#pragma once
// The recursive-descent parser: tokens in, checked top-level elements out.
#include <vector>

#include "kri/ksl/ir.h"
#include "kri/ksl/ir_expression.h"
#include "kri/ksl/ir_statement.h"
#include "kri/ksl/lex.h"
#include "kri/ksl/registry.h"

namespace ksl {

inline constexpr int parser_depth_limit = 32;

struct Parser {
    Compilation* compilation = nullptr;
    bool failed = false;
    Token* peeked = nullptr;
    Token* cursor = nullptr;
    int depth = 0;
    std::vector<Element*> elements;
};

Parser parser_make(Compilation& c, Token* first);
// True when the text parsed and the base frame holds no error.
bool parse_translation_unit(Parser& p);

// The scope of the built-in type names ("<builtin:type>"), the root of every
// compile's scopes.
Symbol_Table* registry_type_scope(Registry& registry, std::pmr::memory_resource* memory);

// The declaration of the compute stage's `kri_WorkGroupSize` as `scope` sees
// it; nullptr outside the compute stage.
Statement_Variable_Declaration* work_group_size_declaration(Symbol_Table* scope);

}  // namespace ksl
