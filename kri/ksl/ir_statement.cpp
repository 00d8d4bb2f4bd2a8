#include "kri/ksl/ir_statement.h"

#include <cmath>
#include <cstdio>
#include <unordered_set>

#include "kri/ksl/ir_expression.h"

namespace ksl {

const Record_Tag tag_Statement_Nop{"Statement_Nop"};
const Record_Tag tag_Statement_Expression{"Statement_Expression"};
const Record_Tag tag_Statement_Variable_Declaration{"Statement_Variable_Declaration"};
const Record_Tag tag_Statement_Block{"Statement_Block"};
const Record_Tag tag_Statement_If{"Statement_If"};
const Record_Tag tag_Statement_For{"Statement_For"};
const Record_Tag tag_Statement_Do{"Statement_Do"};
const Record_Tag tag_Statement_Switch{"Statement_Switch"};
const Record_Tag tag_Statement_Case{"Statement_Case"};
const Record_Tag tag_Statement_Return{"Statement_Return"};
const Record_Tag tag_Statement_Break{"Statement_Break"};
const Record_Tag tag_Statement_Continue{"Statement_Continue"};
const Record_Tag tag_Statement_Discard{"Statement_Discard"};

namespace {

using D = Diagnostic_Severity;

template <typename R> R* as(Statement* s) { return reinterpret_cast<R*>(s); }
template <typename R> const R* as(const Statement* s) { return reinterpret_cast<const R*>(s); }

bool never_empty(const Statement*) { return false; }
bool always_empty(const Statement*) { return true; }
bool block_empty(const Statement* s) {
    for (const Statement* x : as<Statement_Block>(s)->statements)
        if (!x->is_empty(x)) return false;
    return true;
}

void describe(const Statement* s, std::string& out) { s->node.description(&s->node, out); }
void nop_description(const Node*, std::string& out) { out += ";"; }
void expression_statement_description(const Node* n, std::string& out) {
    out += expression_text(reinterpret_cast<const Statement_Expression*>(n)->expression) + ";";
}
void declaration_description(const Node* n, std::string& out) {
    const auto* d = reinterpret_cast<const Statement_Variable_Declaration*>(n);
    const Variable* v = d->variable;
    if (v->modifiers.layout.flags) out += layout_to_string(v->modifiers.layout) + " ";
    if (v->modifiers.flags) out += modifier_flags_to_string(v->modifiers.flags) + " ";
    const Type* t = d->base_type;
    out += node_description(&t->symbol_base.base);
    out += ' ';
    out += v->symbol.name;
    for (const Type* a = v->symbol.type; a->is_array(); a = a->component_type())
        out += "[" + std::to_string(a->columns()) + "]";
    if (d->value) out += " = " + expression_text(d->value);
    out += ";";
}
void block_description(const Node* n, std::string& out) {
    const auto* b = reinterpret_cast<const Statement_Block*>(n);
    const bool braces = b->block_kind == Block_Kind::BRACED || b->statements.empty();
    if (braces) out += "{\n";
    for (size_t i = 0; i < b->statements.size(); ++i) {
        if (i) out += "\n";
        describe(b->statements[i], out);
    }
    if (braces) {
        if (!b->statements.empty()) out += "\n";
        out += "}";
    }
}
void if_description(const Node* n, std::string& out) {
    const auto* s = reinterpret_cast<const Statement_If*>(n);
    out += "if (" + expression_text(s->test) + ") ";
    describe(s->on_true, out);
    if (s->on_false) {
        out += "else ";
        describe(s->on_false, out);
    }
}
void for_description(const Node* n, std::string& out) {
    const auto* s = reinterpret_cast<const Statement_For*>(n);
    out += "for (";
    if (s->initializer) {
        describe(s->initializer, out);
    } else {
        out += ";";
    }
    out += " ";
    if (s->test) out += expression_text(s->test);
    out += "; ";
    if (s->next) out += expression_text(s->next);
    out += ") ";
    describe(s->body, out);
}
void do_description(const Node* n, std::string& out) {
    const auto* s = reinterpret_cast<const Statement_Do*>(n);
    out += "do ";
    describe(s->body, out);
    out += " while (" + expression_text(s->test) + ");";
}
void case_description(const Node* n, std::string& out) {
    const auto* s = reinterpret_cast<const Statement_Case*>(n);
    out += s->is_default ? "default" : "case " + std::to_string(s->value);
    out += ":\n";
    describe(s->body, out);
}
void switch_description(const Node* n, std::string& out) {
    const auto* s = reinterpret_cast<const Statement_Switch*>(n);
    out += "switch (" + expression_text(s->value) + ") {";
    for (const Statement_Case* k : s->cases) describe(&k->statement, out);
    out += "}";
}
void return_description(const Node* n, std::string& out) {
    const auto* s = reinterpret_cast<const Statement_Return*>(n);
    out += "return";
    if (s->expression) out += " " + expression_text(s->expression);
    out += ";";
}
void break_description(const Node*, std::string& out) { out += "break;"; }
void continue_description(const Node*, std::string& out) { out += "continue;"; }
void discard_description(const Node*, std::string& out) { out += "discard;"; }

template <typename R, typename... Args> R* make(Compilation& c, const Record_Tag& tag, Position position,
                                                Description_Fn description, bool (*empty)(const Statement*),
                                                Args&&... args) {
    R* r = ir_new<R>(c.memory, static_cast<Args&&>(args)...);
    node_init(r->statement.node, position, &tag);
    r->statement.node.description = description;
    r->statement.is_empty = empty;
    return r;
}

bool effect_on_top(const Expression* e) {
    if (is(e, tag_Expression_Function_Call))
        return !(reinterpret_cast<const Expression_Function_Call*>(e)->function->modifier_flags &
                 bit(Modifier_Flag::PURE));
    if (is(e, tag_Expression_Postfix)) return true;
    if (is(e, tag_Expression_Prefix)) {
        const Token_Kind op = reinterpret_cast<const Expression_Prefix*>(e)->op;
        return op == Token_Kind::INC || op == Token_Kind::DEC;
    }
    if (is(e, tag_Expression_Binary)) {
        const Token_Kind op = reinterpret_cast<const Expression_Binary*>(e)->op;
        return op == Token_Kind::EQ || (op >= Token_Kind::CADD && op <= Token_Kind::CBITAND);
    }
    return false;
}

// The variable a branch or body declares without a scope of its own.
const Statement_Variable_Declaration* declares_variable(const Statement* s) {
    if (is(s, tag_Statement_Variable_Declaration)) return as<Statement_Variable_Declaration>(s);
    if (is(s, tag_Statement_Block)) {
        const auto* b = as<Statement_Block>(s);
        if (b->block_kind != Block_Kind::BRACED && !b->statements.empty() &&
            is(b->statements[0], tag_Statement_Variable_Declaration))
            return as<Statement_Variable_Declaration>(b->statements[0]);
    }
    return nullptr;
}

bool reject_declaration(Compilation& c, const Statement* s) {
    if (const auto* d = declares_variable(s)) {
        const std::string n(d->variable->symbol.name);
        reporter_report_diagnostic(*c.reporter, D::ERROR, d->variable->symbol.base.position.offset,
                                   "Cannot declare variable '%s' here. Must be in a scope", n.c_str());
        return true;
    }
    return false;
}

Expression* declared_value(const Variable* v) {
    const Node* d = v->declaring_element;
    if (is(d, tag_Statement_Variable_Declaration))
        return reinterpret_cast<const Statement_Variable_Declaration*>(d)->value;
    if (is(d, tag_Element_Declaration_Variable))
        return reinterpret_cast<const Element_Declaration_Variable*>(d)->declaration->value;
    return nullptr;
}

// A global's initialiser may use literals, const variables and operators on
// them, nothing that needs the program to run: true when it uses anything
// else.
bool analysis_is_constant_initializer(const Expression* e, int depth = 0) {
    if (depth > 2000) return true;
    if (is(e, tag_Expression_Poison) || is(e, tag_Expression_Reference_Type) ||
        is(e, tag_Expression_Reference_Function) || is(e, tag_Expression_Function_Call))
        return true;
    if (is(e, tag_Expression_Binary) && reinterpret_cast<const Expression_Binary*>(e)->op == Token_Kind::COMMA)
        return true;
    if (is(e, tag_Expression_Literal)) return false;
    if (is(e, tag_Expression_Reference_Variable)) {
        const Variable* v = reinterpret_cast<const Expression_Reference_Variable*>(e)->variable;
        if (!(v->modifiers.flags & bit(Modifier_Flag::CONST))) return true;
        return v->storage == Variable_Storage::PARAMETER || v->storage == Variable_Storage::INTERFACE_BLOCK;
    }
    std::vector<const Expression*> children;
    expression_children(e, children);
    for (const Expression* c : children)
        if (analysis_is_constant_initializer(c, depth + 1)) return true;
    return false;
}

Statement* statement_case_make(Compilation& c, Position position, int64_t value, Statement* body) {
    auto* k = make<Statement_Case>(c, tag_Statement_Case, position, case_description, never_empty);
    k->body = body;
    k->is_default = false;
    k->value = value;
    return &k->statement;
}

Statement* statement_case_make_default(Compilation& c, Position position, Statement* body) {
    auto* k = make<Statement_Case>(c, tag_Statement_Case, position, case_description, never_empty);
    k->body = body;
    k->is_default = true;
    k->value = -1;
    return &k->statement;
}

// Reports every value case whose value an earlier case has; true when there
// was one.
bool find_duplicate_case_statements(Compilation& c, const std::vector<Statement_Case*>& cases) {
    std::unordered_set<int64_t> seen;
    bool duplicates = false;
    for (Statement_Case* k : cases) {
        if (k->is_default) continue;
        if (!seen.insert(k->value).second) {
            reporter_report_diagnostic(*c.reporter, D::ERROR, k->statement.node.position.offset, "Duplicate case: '%d'",
                                       static_cast<int>(k->value));
            duplicates = true;
        }
    }
    return duplicates;
}

// A loop whose initialiser declares several variables: the declarations go
// before the loop in a block of their own.
Statement* statement_for_convert(Compilation& c, Position position, Statement* init, Expression* test, Expression* step,
                                 Statement* body) {
    auto* f = make<Statement_For>(c, tag_Statement_For, position, for_description, never_empty);
    f->symbol_table = nullptr;
    f->initializer = nullptr;
    f->test = test;
    f->next = step;
    f->body = body;
    return statement_block_make(c, position, {init, &f->statement}, Block_Kind::BRACED, nullptr);
}

}  // namespace

bool statement_is_empty(const Statement* s) { return s->is_empty(s); }

Statement* statement_nop_make(Compilation& c, Position position, Statement* s) {
    if (!s) return &make<Statement_Nop>(c, tag_Statement_Nop, position, nop_description, always_empty)->statement;
    if (position.offset != -1 && s->node.position.offset == -1) s->node.position = position;
    return s;
}

Statement* statement_expression_make(Compilation& c, Expression* e) {
    const bool effect = effect_on_top(e) || expression_has_side_effects(e);
    if (!effect) {
        if (!is(e, tag_Expression_Poison))
            reporter_report_diagnostic(*c.reporter, D::WARNING, e->node.position.offset,
                                       "Statement has no side-effects");
        if (c.user_program) return statement_nop_make(c, e->node.position, nullptr);
    }
    auto* s = make<Statement_Expression>(c, tag_Statement_Expression, e->node.position,
                                         expression_statement_description, never_empty);
    s->expression = e;
    return &s->statement;
}

Statement* statement_block_make(Compilation& c, Position position, const std::vector<Statement*>& list, Block_Kind kind,
                                Symbol_Table* table) {
    if (kind == Block_Kind::BRACED || (table && !table->symbols.empty())) {
        auto* b = make<Statement_Block>(c, tag_Statement_Block, position, block_description, block_empty, c.memory);
        b->statements.assign(list.begin(), list.end());
        b->block_kind = kind;
        b->symbol_table = table;
        return &b->statement;
    }
    if (list.empty()) return statement_nop_make(c, position, nullptr);
    if (list.size() == 1) return list[0];
    Statement* only = nullptr;
    int non_empty = 0;
    for (Statement* s : list) {
        if (!s->is_empty(s)) {
            ++non_empty;
            only = s;
        }
    }
    if (non_empty <= 1) return only ? only : list[0];
    auto* b = make<Statement_Block>(c, tag_Statement_Block, position, block_description, block_empty, c.memory);
    b->statements.assign(list.begin(), list.end());
    b->block_kind = kind;
    b->symbol_table = nullptr;
    return &b->statement;
}

Statement* statement_compound_block_make(Compilation& c, Statement* r, Statement* added) {
    if (!r || r->is_empty(r)) return added;
    if (!added || added->is_empty(added)) return r;
    if (is(r, tag_Statement_Block) && as<Statement_Block>(r)->block_kind == Block_Kind::COMPOUND) {
        as<Statement_Block>(r)->statements.push_back(added);
        return r;
    }
    Position p = r->node.position;
    if (r->node.position.offset != -1 && added->node.position.offset != -1)
        p.length = added->node.position.offset + added->node.position.length - r->node.position.offset;
    return statement_block_make(c, p, {r, added}, Block_Kind::COMPOUND, nullptr);
}

Statement* statement_variable_declaration_make(Compilation& c, Position position, Modifiers modifiers, Type* type,
                                               std::string_view name, Variable_Storage storage, Expression* value) {
    Variable* v = variable_make(c, position, modifiers, type, name, storage);
    if (!v) return nullptr;
    Type* ct = v->symbol.type;
    int64_t n = 0;
    if (ct->is_array()) {
        n = ct->columns();
        ct = ct->component_type();
    }
    const int32_t at = v->symbol.base.position.offset;
    Registry& r = *c.registry;
    if (ct->matches(r.type_invalid)) {
        reporter_report_diagnostic(*c.reporter, D::ERROR, at, "Invalid type");
        return nullptr;
    }
    if (ct->kind == Type_Kind::VOID) {
        reporter_report_diagnostic(*c.reporter, D::ERROR, at, "Cannot declare variable with type 'void'");
        return nullptr;
    }
    if (value) {
        const int32_t vat = value->node.position.offset;
        if (is_opaque_kind(value->type->kind)) {
            reporter_report_diagnostic(*c.reporter, D::ERROR, vat, "Cannot initialize variable with opaque type '%s'",
                                       value->type->display().c_str());
            return nullptr;
        }
        if (modifiers.flags & bit(Modifier_Flag::IN)) {
            reporter_report_diagnostic(*c.reporter, D::ERROR, vat,
                                       "Cannot initialize variable declared with 'in' modifier");
            return nullptr;
        }
        if (modifiers.flags & bit(Modifier_Flag::OUT)) {
            reporter_report_diagnostic(*c.reporter, D::ERROR, vat,
                                       "Cannot initialize variable declared with 'out' modifier");
            return nullptr;
        }
        if (modifiers.flags & bit(Modifier_Flag::UNIFORM)) {
            reporter_report_diagnostic(*c.reporter, D::ERROR, vat, "Cannot initialize uniform");
            return nullptr;
        }
        Expression* converted = nullptr;
        if (!expression_coerce(c, v->symbol.type, value, &converted)) return nullptr;
        value = converted;
    }
    if ((modifiers.flags & bit(Modifier_Flag::CONST)) && !value) {
        reporter_report_diagnostic(*c.reporter, D::ERROR, at, "A variable declared with 'const' must be initialized");
        return nullptr;
    }
    if (storage == Variable_Storage::GLOBAL && value && analysis_is_constant_initializer(value)) {
        reporter_report_diagnostic(*c.reporter, D::ERROR, value->node.position.offset,
                                   "Global variables must be initialized with a constant expression");
        return nullptr;
    }
    bool made = false;
    Type* base = type_array_make(c.scope, ct, n, &made);
    if (made && !symbol_table_add(c.scope, &base->symbol_base)) {
        const std::string bn(base->name());
        reporter_report_diagnostic(*c.reporter, D::ERROR, at, "Symbol '%s' was already defined", bn.c_str());
    }
    auto* d = make<Statement_Variable_Declaration>(c, tag_Statement_Variable_Declaration, position,
                                                   declaration_description, never_empty);
    d->variable = v;
    d->base_type = base;
    d->value = value;
    v->declaring_element = &d->statement.node;
    const std::string vn(v->symbol.name);
    if (storage == Variable_Storage::GLOBAL) {
        if (symbol_table_lookup(c.scope, v->symbol.name)) {
            reporter_report_diagnostic(*c.reporter, D::ERROR, at, "Symbol '%s' already declared", vn.c_str());
            return nullptr;
        }
    }
    if (!symbol_table_add(c.scope, &v->symbol))
        reporter_report_diagnostic(*c.reporter, D::ERROR, at, "Symbol '%s' was already defined", vn.c_str());
    return &d->statement;
}

Statement* statement_if_make(Compilation& c, Position position, Expression* test, Statement* a, Statement* b) {
    Expression* x = nullptr;
    if (!expression_coerce(c, c.registry->type_bool, test, &x)) return nullptr;
    if (reject_declaration(c, a)) return nullptr;
    if (b && reject_declaration(c, b)) return nullptr;
    if (is(a, tag_Statement_Nop))
        reporter_report_diagnostic(*c.reporter, D::WARNING, a->node.position.offset,
                                   "Suspicious ';' (semicolon) after 'if' statement");
    if (b && is(b, tag_Statement_Nop))
        reporter_report_diagnostic(*c.reporter, D::WARNING, b->node.position.offset,
                                   "Suspicious ';' (semicolon) after 'else' statement");
    if (b && analysis_is_same_statement(a, b))
        reporter_report_diagnostic(*c.reporter, D::WARNING, position.offset,
                                   "The body of the 'if' statement is equivalent to the body of the 'else' statement");
    auto node = [&](Statement* t, Statement* f) {
        auto* s = make<Statement_If>(c, tag_Statement_If, position, if_description, never_empty);
        s->test = x;
        s->on_true = t;
        s->on_false = f;
        return &s->statement;
    };
    if (!c.user_program) return node(a, b);
    const bool ea = a->is_empty(a);
    const bool eb = !b || b->is_empty(b);
    if (ea && eb) return statement_expression_make(c, x);
    Expression* r = x;
    for (int guard = 0; guard < 1024 && is(r, tag_Expression_Reference_Variable); ++guard) {
        const auto* ref = reinterpret_cast<const Expression_Reference_Variable*>(r);
        Expression* v = (ref->reference_kind == Variable_Reference_Kind::R &&
                         (ref->variable->modifiers.flags & bit(Modifier_Flag::CONST)))
                            ? declared_value(ref->variable)
                            : nullptr;
        if (!v) {
            r = x;
            break;
        }
        r = v;
    }
    if (!is(r, tag_Expression_Reference_Variable) && !expression_is_constant(r)) r = x;
    if (is(r, tag_Expression_Literal) && r->type->number_kind() == Number_Kind::BOOLEAN) {
        const double v = reinterpret_cast<const Expression_Literal*>(r)->value;
        const bool truth = std::isfinite(v) && static_cast<int64_t>(v) != 0;
        if (truth) return (!ea || is(a, tag_Statement_Nop)) ? a : statement_nop_make(c, {0, 0}, nullptr);
        return (b && (!eb || is(b, tag_Statement_Nop))) ? b : statement_nop_make(c, {0, 0}, nullptr);
    }
    if (ea && !is(a, tag_Statement_Nop)) a = statement_nop_make(c, {0, 0}, nullptr);
    if (b && eb) b = nullptr;
    return node(a, b);
}

Statement* statement_for_make(Compilation& c, Position position, Statement* init, Expression* test, Expression* step,
                              Statement* body, bool is_while) {
    bool multi = false;
    if (init && !init->is_empty(init) && !is(init, tag_Statement_Variable_Declaration) &&
        !is(init, tag_Statement_Expression)) {
        bool ok = is(init, tag_Statement_Block) && as<Statement_Block>(init)->block_kind != Block_Kind::BRACED;
        if (ok) {
            for (const Statement* s : as<Statement_Block>(init)->statements)
                ok = ok && is(s, tag_Statement_Variable_Declaration);
        }
        if (!ok) {
            reporter_report_diagnostic(*c.reporter, D::ERROR, position.offset,
                                       "Cannot use this statement in a for loop initializer");
            return nullptr;
        }
        multi = true;
    }
    Expression* x = nullptr;
    if (test && !expression_coerce(c, c.registry->type_bool, test, &x)) return nullptr;
    if (step && is(step, tag_Expression_Reference_Type)) {
        reporter_report_diagnostic(*c.reporter, D::ERROR, step->node.position.offset + step->node.position.length,
                                   "Incomplete expression");
        reporter_report_diagnostic(*c.reporter, D::ERROR, step->node.position.offset,
                                   "Cannot use incomplete expression here");
        return nullptr;
    }
    if (is(body, tag_Statement_Nop))
        reporter_report_diagnostic(*c.reporter, D::WARNING, body->node.position.offset,
                                   "Suspicious ';' (semicolon) after '%s' statement", is_while ? "while" : "for");
    if (reject_declaration(c, body)) return nullptr;
    if (multi) return statement_for_convert(c, position, init, x, step, body);
    auto* f = make<Statement_For>(c, tag_Statement_For, position, for_description, never_empty);
    f->symbol_table = c.scope;
    f->initializer = init;
    f->test = x;
    f->next = step;
    f->body = body;
    return &f->statement;
}

Statement* statement_do_make(Compilation& c, Position position, Statement* body, Expression* test) {
    Expression* x = nullptr;
    if (!expression_coerce(c, c.registry->type_bool, test, &x)) return nullptr;
    if (reject_declaration(c, body)) return nullptr;
    auto* d = make<Statement_Do>(c, tag_Statement_Do, position, do_description, never_empty);
    d->body = body;
    d->test = x;
    return &d->statement;
}

Statement* statement_switch_convert(Compilation& c, Position position, Expression* value,
                                    const std::vector<Expression*>& values, const std::vector<Statement*>& bodies) {
    std::vector<Statement_Case*> cases;
    for (size_t i = 0; i < values.size(); ++i) {
        if (!values[i]) {
            cases.push_back(as<Statement_Case>(statement_case_make_default(c, position, bodies[i])));
            continue;
        }
        Expression* x = nullptr;
        if (!expression_coerce(c, value->type, values[i], &x)) return nullptr;
        int64_t v = 0;
        if (!expression_constant_integer(x, &v)) {
            reporter_report_diagnostic(*c.reporter, D::ERROR, values[i]->node.position.offset,
                                       "Case must be a constant integer");
            return nullptr;
        }
        cases.push_back(as<Statement_Case>(statement_case_make(c, values[i]->node.position, v, bodies[i])));
    }
    if (find_duplicate_case_statements(c, cases)) return nullptr;
    auto* s = make<Statement_Switch>(c, tag_Statement_Switch, position, switch_description, never_empty, c.memory);
    s->value = value;
    s->cases.assign(cases.begin(), cases.end());
    s->symbols = c.scope;
    return &s->statement;
}

Statement* statement_break_make(Compilation& c, Position position) {
    return &make<Statement_Break>(c, tag_Statement_Break, position, break_description, never_empty)->statement;
}
Statement* statement_continue_make(Compilation& c, Position position) {
    return &make<Statement_Continue>(c, tag_Statement_Continue, position, continue_description, never_empty)->statement;
}
Statement* statement_discard_make(Compilation& c, Position position) {
    return &make<Statement_Discard>(c, tag_Statement_Discard, position, discard_description, never_empty)->statement;
}
Statement* statement_return_make(Compilation& c, Position position, Expression* e) {
    auto* r = make<Statement_Return>(c, tag_Statement_Return, position, return_description, never_empty);
    r->expression = e;
    return &r->statement;
}

bool analysis_is_same_statement(const Statement* a, const Statement* b) {
    if (!a || !b) return a == b;
    if (a->node.id != b->node.id) return false;
    const Record_Tag* t = a->node.id;
    if (t == &tag_Statement_Expression)
        return analysis_is_same_expression(as<Statement_Expression>(a)->expression,
                                           as<Statement_Expression>(b)->expression);
    if (t == &tag_Statement_Return)
        return analysis_is_same_expression(as<Statement_Return>(a)->expression, as<Statement_Return>(b)->expression);
    if (t == &tag_Statement_Block) {
        const auto &x = as<Statement_Block>(a)->statements, &y = as<Statement_Block>(b)->statements;
        if (x.size() != y.size()) return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (!analysis_is_same_statement(x[i], y[i])) return false;
        return true;
    }
    if (t == &tag_Statement_Nop || t == &tag_Statement_Break || t == &tag_Statement_Continue ||
        t == &tag_Statement_Discard)
        return true;
    if (t == &tag_Statement_Variable_Declaration) {
        const auto *x = as<Statement_Variable_Declaration>(a), *y = as<Statement_Variable_Declaration>(b);
        return x->variable->symbol.name == y->variable->symbol.name && x->base_type == y->base_type &&
               analysis_is_same_expression(x->value, y->value);
    }
    if (t == &tag_Statement_If) {
        const auto *x = as<Statement_If>(a), *y = as<Statement_If>(b);
        return analysis_is_same_expression(x->test, y->test) && analysis_is_same_statement(x->on_true, y->on_true) &&
               analysis_is_same_statement(x->on_false, y->on_false);
    }
    if (t == &tag_Statement_For) {
        const auto *x = as<Statement_For>(a), *y = as<Statement_For>(b);
        return analysis_is_same_statement(x->initializer, y->initializer) &&
               analysis_is_same_expression(x->test, y->test) && analysis_is_same_expression(x->next, y->next) &&
               analysis_is_same_statement(x->body, y->body);
    }
    if (t == &tag_Statement_Do) {
        const auto *x = as<Statement_Do>(a), *y = as<Statement_Do>(b);
        return analysis_is_same_expression(x->test, y->test) && analysis_is_same_statement(x->body, y->body);
    }
    return false;
}

}  // namespace ksl
