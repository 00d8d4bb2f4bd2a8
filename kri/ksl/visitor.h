#pragma once
// A search over the typed IR: the walkers hand every direct child of a node
// to the visitor's procedures and stop at the first that answers true. They
// do not descend by themselves; a procedure that wants the grandchildren
// calls the walker again on the node it was given.
#include <unordered_set>
#include <vector>

#include "kri/ksl/ir.h"

namespace ksl {

struct Visitor {
    bool (*visit_expression)(Visitor& visitor, const Expression* e) = nullptr;
    bool (*visit_statement)(Visitor& visitor, const Statement* s) = nullptr;
    bool (*visit_element)(Visitor& visitor, const Element* e) = nullptr;
};

bool program_visit_expression(Visitor& visitor, const Expression* e);
bool program_visit_statement(Visitor& visitor, const Statement* s);
bool program_visit_element(Visitor& visitor, const Element* e);

// What the program's "main" reaches: the functions it calls, directly or
// through other functions, and the global variables those bodies (and the
// initialisers of those globals) read or write.
struct Usage {
    std::unordered_set<const Function_Declaration*> functions;
    std::unordered_set<const Variable*> variables;
};
Usage analysis_usage(const std::vector<Element*>& elements);

}  // namespace ksl
