#include <unordered_set>
#include <vector>

#include "kri/ksl/ir_expression.h"
#include "kri/ksl/ir_statement.h"
#include "kri/ksl/visitor.h"

namespace ksl {

const Record_Tag tag_Element_Declaration_Struct{"Element_Declaration_Struct"};
const Record_Tag tag_Element_Interface_Block{"Element_Interface_Block"};
const Record_Tag tag_Element_Declaration_Modifiers{"Element_Declaration_Modifiers"};
const Record_Tag tag_Element_Declaration_Variable{"Element_Declaration_Variable"};
const Record_Tag tag_Element_Declaration_Function{"Element_Declaration_Function"};
const Record_Tag tag_Element_Function_Definition{"Element_Function_Definition"};

namespace {

using D = Diagnostic_Severity;

template <typename R> const R* as(const Statement* s) { return reinterpret_cast<const R*>(s); }
template <typename R> R* as(Statement* s) { return reinterpret_cast<R*>(s); }

void struct_description(const Node* n, std::string& out) {
    const Type* t = reinterpret_cast<const Element_Declaration_Struct*>(n)->type;
    out += "struct ";
    out += t->name();
    out += " { ";
    for (const Field& f : t->fields()) {
        if (f.modifiers.layout.flags) out += layout_to_string(f.modifiers.layout);
        if (f.modifiers.flags) out += modifier_flags_to_string(f.modifiers.flags);
        out += " ";
        out += node_description(&f.type->symbol_base.base);
        out += " ";
        out += f.name;
        out += "; ";
    }
    out += "};";
}
void modifiers_description(const Node* n, std::string& out) {
    const Modifiers& m = reinterpret_cast<const Element_Declaration_Modifiers*>(n)->modifiers;
    if (m.layout.flags) out += layout_to_string(m.layout);
}
void variable_element_description(const Node* n, std::string& out) {
    const auto* d = reinterpret_cast<const Element_Declaration_Variable*>(n)->declaration;
    d->statement.node.description(&d->statement.node, out);
}
void definition_description(const Node* n, std::string& out) {
    const auto* d = reinterpret_cast<const Element_Function_Definition*>(n);
    out += node_description(&d->declaration->symbol.base);
    out += " ";
    d->body->statement.node.description(&d->body->statement.node, out);
}
void no_description(const Node* n, std::string& out) {
    // Blocks and prototypes are never quoted; name them for the log.
    out += reinterpret_cast<const Element*>(n)->node.id->name;
}

template <typename R> R* make(Compilation& c, const Record_Tag& tag, Position position, Description_Fn description) {
    R* r = ir_new<R>(c.memory);
    node_init(r->element.node, position, &tag);
    r->element.node.description = description;
    return r;
}

struct Finalizer {
    Compilation& c;
    Function_Declaration* f;
    int nesting = 0;
    std::vector<int> loop_counts{0};
    int depth = 0;

    void visit(Statement* s) {
        if (!s || depth >= 4096) return;
        ++depth;
        const Record_Tag* t = s->node.id;
        if (t == &tag_Statement_Return) {
            auto* r = as<Statement_Return>(s);
            if (r->expression) {
                if (f->return_type->kind == Type_Kind::VOID) {
                    reporter_report_diagnostic(*c.reporter, D::ERROR, r->expression->node.position.offset,
                                               "Cannot return from 'void' function");
                    r->expression = nullptr;
                } else {
                    Expression* x = nullptr;
                    expression_coerce(c, f->return_type, r->expression, &x);
                    r->expression = x;
                }
            } else if (f->return_type->kind != Type_Kind::VOID) {
                reporter_report_diagnostic(*c.reporter, D::ERROR, s->node.position.offset,
                                           "Expected function to return '%s'", f->return_type->display().c_str());
            }
        } else if (t == &tag_Statement_Switch) {
            ++nesting;
            loop_counts.push_back(0);
            for (Statement_Case* k : as<Statement_Switch>(s)->cases) visit(k->body);
            loop_counts.pop_back();
            --nesting;
        } else if (t == &tag_Statement_For || t == &tag_Statement_Do) {
            ++nesting;
            ++loop_counts.back();
            if (t == &tag_Statement_For) {
                visit(as<Statement_For>(s)->initializer);
                visit(as<Statement_For>(s)->body);
            } else {
                visit(as<Statement_Do>(s)->body);
            }
            --loop_counts.back();
            --nesting;
        } else if (t == &tag_Statement_Break) {
            if (nesting == 0)
                reporter_report_diagnostic(*c.reporter, D::ERROR, s->node.position.offset,
                                           "Cannot use 'break' statement here. Must be used inside a loop or a switch");
        } else if (t == &tag_Statement_Continue) {
            if (loop_counts.back() == 0) {
                bool outer_loop = false;
                for (size_t i = 0; i + 1 < loop_counts.size(); ++i) outer_loop |= loop_counts[i] >= 1;
                reporter_report_diagnostic(
                    *c.reporter, D::ERROR, s->node.position.offset,
                    outer_loop ? "Cannot use 'continue' statement inside a switch. Must be used inside a loop"
                               : "Cannot use 'continue' statement here. Must be used inside a loop");
            }
        } else if (t == &tag_Statement_Block) {
            for (Statement* x : as<Statement_Block>(s)->statements) visit(x);
        } else if (t == &tag_Statement_If) {
            visit(as<Statement_If>(s)->on_true);
            visit(as<Statement_If>(s)->on_false);
        }
        --depth;
    }
};

// The checks of one definition's statements live while it is checked.
Finalizer function_finalizer_init(Compilation& c, Function_Declaration* d) { return Finalizer{c, d}; }
void function_finalizer_fini(Finalizer& f) { std::vector<int>().swap(f.loop_counts); }

struct Flags {
    bool returns = false, breaks = false, continues = false;
    bool any() const { return returns || breaks || continues; }
};

bool examine(const Statement* s, Flags& f, int depth = 0) {
    if (!s || depth > 4096) return false;
    const Record_Tag* t = s->node.id;
    if (t == &tag_Statement_Return) return f.returns = true;
    if (t == &tag_Statement_Break) return f.breaks = true;
    if (t == &tag_Statement_Continue) return f.continues = true;
    if (t == &tag_Statement_Block) {
        for (const Statement* x : as<Statement_Block>(s)->statements)
            if (examine(x, f, depth + 1)) return true;
        return false;
    }
    if (t == &tag_Statement_Case) return examine(as<Statement_Case>(s)->body, f, depth + 1);
    if (t == &tag_Statement_If) {
        Flags a, b;
        examine(as<Statement_If>(s)->on_true, a, depth + 1);
        if (as<Statement_If>(s)->on_false) examine(as<Statement_If>(s)->on_false, b, depth + 1);
        f.breaks |= a.breaks || b.breaks;
        f.continues |= a.continues || b.continues;
        f.returns |= a.returns && b.returns && as<Statement_If>(s)->on_false;
        return f.any();
    }
    if (t == &tag_Statement_For || t == &tag_Statement_Do) {
        Flags body;
        examine(t == &tag_Statement_For ? as<Statement_For>(s)->body : as<Statement_Do>(s)->body, body, depth + 1);
        f.returns |= body.returns;
        return f.any();
    }
    if (t == &tag_Statement_Switch) {
        const auto& cases = as<Statement_Switch>(s)->cases;
        if (cases.empty()) return false;
        bool has_default = false;
        Flags last;
        for (const Statement_Case* k : cases) {
            has_default |= k->is_default;
            Flags cf;
            examine(k->body, cf, depth + 1);
            if (cf.continues) {
                f.continues = true;
                return false;
            }
            if (cf.breaks) return false;
            last = cf;
        }
        if (last.returns && has_default) f.returns = true;
        return f.any();
    }
    return false;
}

}  // namespace

Element* element_declaration_struct_make(Compilation& c, Position position, std::string_view name,
                                         const Pmr_Vector<Field>* fields) {
    Type* t = type_struct_make(c.memory, position, name, fields, false);
    if (!symbol_table_add(c.scope, &t->symbol_base)) {
        const std::string n(name);
        reporter_report_diagnostic(*c.reporter, D::ERROR, position.offset, "Symbol '%s' was already defined",
                                   n.c_str());
    }
    auto* e = make<Element_Declaration_Struct>(c, tag_Element_Declaration_Struct, position, struct_description);
    e->type = t;
    return &e->element;
}

Element* element_interface_block_make(Compilation& c, Position position, Modifiers modifiers, std::string_view name,
                                      const Pmr_Vector<Field>* fields, std::string_view instance, int64_t size) {
    Type* block = type_struct_make(c.memory, position, name, fields, true);
    Type* vt = block;
    if (size > 0) {
        int64_t checked = 0;
        if (!array_size_check(c, block, position, position, size, &checked)) return nullptr;
        bool made = false;
        vt = type_array_make(c.scope, block, checked, &made);
        if (made && !symbol_table_add(c.scope, &vt->symbol_base)) {
            const std::string n(vt->name());
            reporter_report_diagnostic(*c.reporter, D::ERROR, position.offset, "Symbol '%s' was already defined",
                                       n.c_str());
        }
    }
    Variable* v = variable_make(c, position, modifiers, vt, instance, Variable_Storage::GLOBAL);
    if (!v) return nullptr;
    if (instance.empty()) {
        for (size_t i = 0; i < fields->size(); ++i) {
            Field_Symbol* f = field_symbol_make(c, position, (*fields)[i], v, static_cast<int>(i));
            if (!symbol_table_add(c.scope, &f->symbol)) {
                const std::string n((*fields)[i].name);
                reporter_report_diagnostic(*c.reporter, D::ERROR, position.offset, "Symbol '%s' was already defined",
                                           n.c_str());
            }
        }
    } else if (!symbol_table_add(c.scope, &v->symbol)) {
        const std::string n(instance);
        reporter_report_diagnostic(*c.reporter, D::ERROR, position.offset, "Symbol '%s' was already defined",
                                   n.c_str());
    }
    auto* e = make<Element_Interface_Block>(c, tag_Element_Interface_Block, position, no_description);
    e->variable = v;
    e->symbol_table = c.scope;
    v->interface_block = e;
    return &e->element;
}

Element* element_declaration_modifiers_make(Compilation& c, const Modifiers& modifiers) {
    auto* e = make<Element_Declaration_Modifiers>(c, tag_Element_Declaration_Modifiers, modifiers.position,
                                                  modifiers_description);
    e->modifiers = modifiers;
    return &e->element;
}

Element* element_declaration_variable_make(Compilation& c, Statement_Variable_Declaration* declaration) {
    auto* e = make<Element_Declaration_Variable>(c, tag_Element_Declaration_Variable,
                                                 declaration->statement.node.position, variable_element_description);
    e->declaration = declaration;
    declaration->variable->declaring_element = &e->element.node;
    return &e->element;
}

// Whether a definition's body reaches its own function again through the
// calls it makes: bodies of defined functions are followed through a list,
// each once.
struct Call_Visitor : Visitor {
    std::unordered_set<const Function_Declaration*> seen;
    std::vector<const Function_Declaration*> pending;
    const Function_Declaration* target = nullptr;
};

// The expression's tree is walked with a list of its own, not by recursion:
// an operator chain can be tens of thousands deep.
bool call_expression(Visitor& visitor, const Expression* root) {
    auto& v = static_cast<Call_Visitor&>(visitor);
    std::vector<const Expression*> stack{root};
    while (!stack.empty()) {
        const Expression* e = stack.back();
        stack.pop_back();
        if (!e) continue;
        if (is(e, tag_Expression_Function_Call)) {
            const Function_Declaration* f = reinterpret_cast<const Expression_Function_Call*>(e)->function;
            if (f == v.target) return true;
            if (f && v.seen.insert(f).second) v.pending.push_back(f);
        }
        expression_children(e, stack);
    }
    return false;
}

bool call_statement(Visitor& visitor, const Statement* s) { return program_visit_statement(visitor, s); }

bool is_recursive(const Function_Declaration* d, const Statement_Block* body) {
    Call_Visitor v;
    v.visit_expression = call_expression;
    v.visit_statement = call_statement;
    v.visit_element = program_visit_element;
    v.target = d;
    if (program_visit_statement(v, &body->statement)) return true;
    while (!v.pending.empty()) {
        const Function_Declaration* next = v.pending.back();
        v.pending.pop_back();
        if (next->definition && program_visit_element(v, &next->definition->element)) return true;
    }
    return false;
}

Element* element_declaration_function_make(Compilation& c, Position position, Function_Declaration* declaration) {
    auto* e = make<Element_Declaration_Function>(c, tag_Element_Declaration_Function, position, no_description);
    e->declaration = declaration;
    return &e->element;
}

Element* element_function_definition_convert(Compilation& c, const std::vector<Element*>& elements, Position position,
                                             Function_Declaration* d, Statement_Block* body) {
    Finalizer finalizer = function_finalizer_init(c, d);
    finalizer.visit(&body->statement);
    function_finalizer_fini(finalizer);
    const std::string name(d->symbol.name);
    if (!d->return_type->matches(c.registry->type_void)) {
        Flags f;
        examine(&body->statement, f);
        if (!f.returns) {
            reporter_report_diagnostic(*c.reporter, D::ERROR, body->statement.node.position.offset,
                                       "Function '%s' can exit without returning a value", name.c_str());
            return nullptr;
        }
    }
    // A call chain back into the function has no end on the GPU, which keeps
    // no call stack.
    if (is_recursive(d, body)) {
        reporter_report_diagnostic(*c.reporter, D::ERROR, d->symbol.base.position.offset,
                                   "Function '%s' calls itself, directly or through other functions", name.c_str());
        return nullptr;
    }
    auto* e = make<Element_Function_Definition>(c, tag_Element_Function_Definition, position, definition_description);
    e->declaration = d;
    e->body = body;
    d->definition = e;
    d->intrinsic = Intrinsic::NONE;
    for (const Element* other : elements) {
        if (!is(other, tag_Element_Function_Definition)) continue;
        const auto* o = reinterpret_cast<const Element_Function_Definition*>(other);
        if (analysis_is_same_statement(&o->body->statement, &body->statement)) {
            const std::string on(o->declaration->symbol.name);
            reporter_report_diagnostic(
                *c.reporter, D::WARNING, position.offset,
                "It is suspicious that the body of '%s' function is fully equivalent to the body of the '%s' function.",
                name.c_str(), on.c_str());
        }
    }
    return &e->element;
}

}  // namespace ksl
