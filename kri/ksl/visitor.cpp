#include "kri/ksl/visitor.h"

#include <string_view>

namespace ksl {

namespace {

template <typename R> const R* as(const void* p) { return static_cast<const R*>(p); }

bool expression(Visitor& v, const Expression* e) { return e && v.visit_expression(v, e); }
bool statement(Visitor& v, const Statement* s) { return s && v.visit_statement(v, s); }

}  // namespace

bool program_visit_expression(Visitor& v, const Expression* e) {
    const Record_Tag* t = e->node.id;
    if (t == &tag_Expression_Literal || t == &tag_Expression_Poison || t == &tag_Expression_Reference_Variable ||
        t == &tag_Expression_Reference_Function || t == &tag_Expression_Reference_Type)
        return false;
    if (t == &tag_Expression_Prefix) return expression(v, as<Expression_Prefix>(e)->operand);
    if (t == &tag_Expression_Postfix) return expression(v, as<Expression_Postfix>(e)->operand);
    if (t == &tag_Expression_Binary) {
        const auto* x = as<Expression_Binary>(e);
        return expression(v, x->lhs) || expression(v, x->rhs);
    }
    if (t == &tag_Expression_Ternary) {
        const auto* x = as<Expression_Ternary>(e);
        return expression(v, x->test) || expression(v, x->on_true) || expression(v, x->on_false);
    }
    if (t == &tag_Expression_Swizzle) return expression(v, as<Expression_Swizzle>(e)->base);
    if (t == &tag_Expression_Access) return expression(v, as<Expression_Access>(e)->base);
    if (t == &tag_Expression_Index) {
        const auto* x = as<Expression_Index>(e);
        return expression(v, x->base) || expression(v, x->index);
    }
    if (t == &tag_Expression_Function_Call) {
        for (const Expression* a : as<Expression_Function_Call>(e)->arguments)
            if (expression(v, a)) return true;
        return false;
    }
    if (is_constructor(e)) {
        const auto* x = as<Expression_Constructor>(e);
        if (!x->arguments) return expression(v, x->argument);
        for (const Expression* a : *x->arguments)
            if (expression(v, a)) return true;
        return false;
    }
    internal_error("Unhandled '%s'", t->name);
}

bool program_visit_statement(Visitor& v, const Statement* s) {
    const Record_Tag* t = s->node.id;
    if (t == &tag_Statement_Nop || t == &tag_Statement_Break || t == &tag_Statement_Continue ||
        t == &tag_Statement_Discard)
        return false;
    if (t == &tag_Statement_Expression) return expression(v, as<Statement_Expression>(s)->expression);
    if (t == &tag_Statement_Return) return expression(v, as<Statement_Return>(s)->expression);
    if (t == &tag_Statement_Variable_Declaration) return expression(v, as<Statement_Variable_Declaration>(s)->value);
    if (t == &tag_Statement_If) {
        const auto* x = as<Statement_If>(s);
        return expression(v, x->test) || statement(v, x->on_true) || statement(v, x->on_false);
    }
    if (t == &tag_Statement_For) {
        const auto* x = as<Statement_For>(s);
        return statement(v, x->initializer) || expression(v, x->test) || expression(v, x->next) ||
               statement(v, x->body);
    }
    if (t == &tag_Statement_Do) {
        const auto* x = as<Statement_Do>(s);
        return expression(v, x->test) || statement(v, x->body);
    }
    if (t == &tag_Statement_Switch) {
        const auto* x = as<Statement_Switch>(s);
        if (expression(v, x->value)) return true;
        for (const Statement_Case* k : x->cases)
            if (k && statement(v, &k->statement)) return true;
        return false;
    }
    if (t == &tag_Statement_Case) return statement(v, as<Statement_Case>(s)->body);
    if (t == &tag_Statement_Block) {
        for (const Statement* x : as<Statement_Block>(s)->statements)
            if (statement(v, x)) return true;
        return false;
    }
    internal_error("ICE");
}

bool program_visit_element(Visitor& v, const Element* e) {
    const Record_Tag* t = e->node.id;
    if (t == &tag_Element_Declaration_Variable)
        return statement(v, &as<Element_Declaration_Variable>(e)->declaration->statement);
    if (t == &tag_Element_Function_Definition)
        return statement(v, &as<Element_Function_Definition>(e)->body->statement);
    if (t == &tag_Element_Declaration_Function || t == &tag_Element_Declaration_Struct ||
        t == &tag_Element_Declaration_Modifiers || t == &tag_Element_Interface_Block)
        return false;
    internal_error("ICE");
}

namespace {

struct Usage_Visitor : Visitor {
    Usage usage;
    // Bodies of functions found but not walked yet: a call chain is followed
    // through this list, not down the stack.
    std::vector<const Function_Declaration*> pending;
};

bool usage_expression(Visitor& visitor, const Expression* e) {
    auto& u = static_cast<Usage_Visitor&>(visitor);
    if (is(e, tag_Expression_Function_Call)) {
        const Function_Declaration* f = as<Expression_Function_Call>(e)->function;
        if (f && u.usage.functions.insert(f).second) u.pending.push_back(f);
    } else if (is(e, tag_Expression_Reference_Variable)) {
        const Variable* x = as<Expression_Reference_Variable>(e)->variable;
        if (x && x->storage == Variable_Storage::GLOBAL && u.usage.variables.insert(x).second) {
            const Node* d = x->declaring_element;
            if (d && d->id == &tag_Element_Declaration_Variable)
                program_visit_element(u, reinterpret_cast<const Element*>(d));
        }
    }
    return program_visit_expression(visitor, e);
}

bool usage_statement(Visitor& visitor, const Statement* s) { return program_visit_statement(visitor, s); }

bool usage_element(Visitor& visitor, const Element* e) {
    auto& u = static_cast<Usage_Visitor&>(visitor);
    if (!is(e, tag_Element_Function_Definition)) return false;
    const Function_Declaration* f = as<Element_Function_Definition>(e)->declaration;
    if (f->symbol.name != std::string_view("main")) return false;
    if (u.usage.functions.insert(f).second) u.pending.push_back(f);
    while (!u.pending.empty()) {
        const Function_Declaration* next = u.pending.back();
        u.pending.pop_back();
        if (next->definition) program_visit_element(u, &next->definition->element);
    }
    return false;
}

}  // namespace

Usage analysis_usage(const std::vector<Element*>& elements) {
    Usage_Visitor v;
    v.visit_expression = usage_expression;
    v.visit_statement = usage_statement;
    v.visit_element = usage_element;
    for (const Element* e : elements) v.visit_element(v, e);
    return std::move(v.usage);
}

}  // namespace ksl
