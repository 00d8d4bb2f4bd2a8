#include "kri/ksl/ir_expression.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace ksl {

const Record_Tag tag_Expression_Literal{"Expression_Literal"};
const Record_Tag tag_Expression_Reference_Variable{"Expression_Reference_Variable"};
const Record_Tag tag_Expression_Reference_Function{"Expression_Reference_Function"};
const Record_Tag tag_Expression_Reference_Type{"Expression_Reference_Type"};
const Record_Tag tag_Expression_Prefix{"Expression_Prefix"};
const Record_Tag tag_Expression_Postfix{"Expression_Postfix"};
const Record_Tag tag_Expression_Ternary{"Expression_Ternary"};
const Record_Tag tag_Expression_Binary{"Expression_Binary"};
const Record_Tag tag_Expression_Swizzle{"Expression_Swizzle"};
const Record_Tag tag_Expression_Index{"Expression_Index"};
const Record_Tag tag_Expression_Access{"Expression_Access"};
const Record_Tag tag_Expression_Function_Call{"Expression_Function_Call"};
const Record_Tag tag_Expression_Constructor_Scalar_Cast{"Expression_Constructor_Scalar_Cast"};
const Record_Tag tag_Expression_Constructor_Splat{"Expression_Constructor_Splat"};
const Record_Tag tag_Expression_Constructor_Compound_Cast{"Expression_Constructor_Compound_Cast"};
const Record_Tag tag_Expression_Constructor_Matrix_Diagonal{"Expression_Constructor_Matrix_Diagonal"};
const Record_Tag tag_Expression_Constructor_Matrix_Resize{"Expression_Constructor_Matrix_Resize"};
const Record_Tag tag_Expression_Constructor_Array_Cast{"Expression_Constructor_Array_Cast"};
const Record_Tag tag_Expression_Constructor_Compound{"Expression_Constructor_Compound"};
const Record_Tag tag_Expression_Constructor_Array{"Expression_Constructor_Array"};
const Record_Tag tag_Expression_Constructor_Struct{"Expression_Constructor_Struct"};
const Record_Tag tag_Expression_Poison{"Expression_Poison"};

namespace {

using P = Operator_Precedence;
using D = Diagnostic_Severity;

Registry& reg(Compilation& c) { return *c.registry; }

template <typename R> R* as(Expression* e) { return reinterpret_cast<R*>(e); }
template <typename R> const R* as(const Expression* e) { return reinterpret_cast<const R*>(e); }

void error(Compilation& c, int32_t offset, const char* format, ...) __attribute__((format(printf, 3, 4)));
void report(Compilation& c, D severity, int32_t offset, const char* format, ...) __attribute__((format(printf, 4, 5)));

void vreport(Compilation& c, D severity, int32_t offset, const char* format, va_list args) {
    char buffer[1024];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    reporter_report_diagnostic(*c.reporter, severity, offset, "%s", buffer);
}
void error(Compilation& c, int32_t offset, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vreport(c, D::ERROR, offset, format, args);
    va_end(args);
}
void report(Compilation& c, D severity, int32_t offset, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vreport(c, severity, offset, format, args);
    va_end(args);
}

std::string text(const Expression* e) { return expression_text(e); }
std::string tname(const Type* t) { return t->display(); }
int32_t end_of(const Expression* e) { return e->node.position.offset + e->node.position.length; }

void expression_description(const Node* node, std::string& out) {
    const Expression* e = reinterpret_cast<const Expression*>(node);
    e->op_description_fn(e, P::SEQUENCE, out);
}

void expression_default_op_description(const Expression* e, P, std::string&) {
    internal_error("No operator description for %p", static_cast<const void*>(e));
}

bool expression_constant_none(const Expression*, int64_t, double* value) {
    *value = 0.0;
    return false;
}

// The defaults every expression kind starts from; each kind's maker replaces
// what it needs.
void expression_init(Expression* e, const Record_Tag& tag, Position position, Type* type) {
    node_init(e->node, position, &tag);
    e->node.description = expression_description;
    e->type = type;
    e->op_description_fn = expression_default_op_description;
    e->constant_fn = expression_constant_none;
}

template <typename R> R* make_expression(Compilation& c, const Record_Tag& tag, Position position, Type* type) {
    R* r = ir_new<R>(c.memory);
    expression_init(&r->expression, tag, position, type);
    return r;
}

const char* op_text(Token_Kind k) { return token_kind_display(k); }

P binary_precedence(Token_Kind op) {
    switch (op) {
    case Token_Kind::MUL:
    case Token_Kind::DIV:
    case Token_Kind::REM: return P::MULTIPLICATIVE;
    case Token_Kind::PLUS:
    case Token_Kind::MINUS: return P::ADDITIVE;
    case Token_Kind::SHL:
    case Token_Kind::SHR: return P::SHIFT;
    case Token_Kind::GT:
    case Token_Kind::LT:
    case Token_Kind::GE:
    case Token_Kind::LE: return P::RELATIONAL;
    case Token_Kind::EQEQ:
    case Token_Kind::NE: return P::EQUALITY;
    case Token_Kind::BITAND: return P::BITAND;
    case Token_Kind::BITXOR: return P::BITXOR;
    case Token_Kind::BITOR: return P::BITOR;
    case Token_Kind::LOGAND: return P::LOGAND;
    case Token_Kind::LOGXOR: return P::LOGXOR;
    case Token_Kind::LOGOR: return P::LOGOR;
    case Token_Kind::COMMA: return P::SEQUENCE;
    default: return P::ASSIGNMENT;
    }
}

bool is_assignment(Token_Kind op) {
    return op == Token_Kind::EQ || (op >= Token_Kind::CADD && op <= Token_Kind::CBITAND);
}

bool is_integer_kind(Number_Kind k) { return k == Number_Kind::SIGNED || k == Number_Kind::UNSIGNED; }
bool is_number_kind(Number_Kind k) { return k == Number_Kind::FLOAT || is_integer_kind(k); }

void wrap(bool parenthesise, std::string& out, const std::string& inner) {
    if (parenthesise) {
        out += '(';
        out += inner;
        out += ')';
    } else {
        out += inner;
    }
}

// Operator chains can nest as deep as the text is long; the walks over them
// stop at this depth with a safe answer instead of exhausting the stack.
constexpr int walk_depth_limit = 2000;
thread_local int describe_depth = 0;

std::string describe(const Expression* e, P p) {
    std::string s;
    if (describe_depth >= walk_depth_limit) return "...";
    ++describe_depth;
    e->op_description_fn(e, p, s);
    --describe_depth;
    return s;
}

void expression_literal_description(const Expression* e, P, std::string& out) {
    const double v = as<Expression_Literal>(e)->value;
    char buffer[512];
    switch (e->type->number_kind()) {
    case Number_Kind::BOOLEAN: out += static_cast<int64_t>(v) != 0 ? "true" : "false"; return;
    case Number_Kind::SIGNED:
    case Number_Kind::UNSIGNED: {
        const int64_t i = std::isfinite(v) && std::fabs(v) < 9.2e18 ? static_cast<int64_t>(v) : 0;
        std::snprintf(buffer, sizeof buffer, "%d", static_cast<int32_t>(static_cast<uint32_t>(i)));
        out += buffer;
        return;
    }
    default:
        std::snprintf(buffer, sizeof buffer, "%.128f", static_cast<double>(static_cast<float>(v)));
        out += buffer;
        return;
    }
}

bool expression_literal_constant(const Expression* e, int64_t, double* value) {
    *value = as<Expression_Literal>(e)->value;
    return true;
}

void variable_op_description(const Expression* e, P, std::string& out) {
    out += as<Expression_Reference_Variable>(e)->variable->symbol.name;
}
void type_reference_description(const Node* n, std::string& out) {
    out += reinterpret_cast<const Expression_Reference_Type*>(n)->value->name();
}
void function_reference_description(const Node*, std::string& out) { out += "<function>"; }
// A type or function named where a value was due still shows in messages
// that quote the expression around it.
void type_reference_op_description(const Expression* e, P, std::string& out) {
    type_reference_description(&e->node, out);
}
void function_reference_op_description(const Expression* e, P, std::string& out) {
    function_reference_description(&e->node, out);
}

void prefix_description(const Expression* e, P p, std::string& out) {
    const auto* x = as<Expression_Prefix>(e);
    wrap(P::PREFIX >= p, out, std::string(op_text(x->op)) + describe(x->operand, P::PREFIX));
}
void postfix_description(const Expression* e, P p, std::string& out) {
    const auto* x = as<Expression_Postfix>(e);
    wrap(P::POSTFIX >= p, out, describe(x->operand, P::POSTFIX) + op_text(x->op));
}
void binary_description(const Expression* e, P p, std::string& out) {
    const auto* x = as<Expression_Binary>(e);
    const P q = binary_precedence(x->op);
    wrap(q >= p, out, describe(x->lhs, q) + " " + op_text(x->op) + " " + describe(x->rhs, q));
}
void ternary_description(const Expression* e, P p, std::string& out) {
    const auto* x = as<Expression_Ternary>(e);
    wrap(P::TERNARY >= p, out,
         describe(x->test, P::TERNARY) + " ? " + describe(x->on_true, P::TERNARY) + " : " +
             describe(x->on_false, P::TERNARY));
}
void index_description(const Expression* e, P, std::string& out) {
    const auto* x = as<Expression_Index>(e);
    out += describe(x->base, P::POSTFIX) + "[" + describe(x->index, P::SEQUENCE) + "]";
}
void access_description(const Expression* e, P, std::string& out) {
    const auto* x = as<Expression_Access>(e);
    const std::string base = describe(x->base, P::POSTFIX);
    out += base;
    if (!base.empty()) out += '.';
    const Type* t = x->base->type;
    if (t->is_array()) t = t->component_type();
    out += t->fields()[static_cast<size_t>(x->index)].name;
}
// The component letters of a swizzle ("x", "y", "z", "w").
void component_array_description(const Component_Array& comps, std::string& out) {
    for (int i = 0; i < comps.len; ++i) out += "xyzw"[static_cast<int>(comps.data[i]) & 3];
}
void swizzle_description(const Expression* e, P, std::string& out) {
    const auto* x = as<Expression_Swizzle>(e);
    out += describe(x->base, P::POSTFIX) + ".";
    component_array_description(x->components, out);
}
void call_description(const Expression* e, P, std::string& out) {
    const auto* x = as<Expression_Function_Call>(e);
    out += x->function->symbol.name;
    out += '(';
    for (size_t i = 0; i < x->arguments.size(); ++i) {
        if (i) out += ", ";
        out += describe(x->arguments[i], P::SEQUENCE);
    }
    out += ')';
}
void constructor_description(const Expression* e, P, std::string& out) {
    const auto* x = as<Expression_Constructor>(e);
    out += tname(e->type);
    out += '(';
    if (x->arguments) {
        for (size_t i = 0; i < x->arguments->size(); ++i) {
            if (i) out += ", ";
            out += describe((*x->arguments)[i], P::SEQUENCE);
        }
    } else if (x->argument) {
        out += describe(x->argument, P::SEQUENCE);
    }
    out += ')';
}
void poison_description(const Expression*, P, std::string& out) { out += "<poison>"; }

// Constant slots of constructors.
bool list_constant(const Expression* e, int64_t slot, double* value) {
    const auto* x = as<Expression_Constructor>(e);
    auto one = [&](const Expression* a) -> int {
        const int64_t n = a->type->slot_count();
        if (slot < n) return a->constant_fn(a, slot, value) ? 1 : 0;
        slot -= n;
        return -1;
    };
    if (x->arguments) {
        for (const Expression* a : *x->arguments) {
            const int r = one(a);
            if (r >= 0) return r == 1;
        }
    } else if (x->argument) {
        const int r = one(x->argument);
        if (r >= 0) return r == 1;
    }
    *value = 0.0;
    return false;
}
bool splat_constant(const Expression* e, int64_t, double* value) {
    const Expression* a = as<Expression_Constructor>(e)->argument;
    return a->constant_fn(a, 0, value);
}
bool diagonal_constant(const Expression* e, int64_t slot, double* value) {
    const int64_t rows = e->type->rows();
    if (slot / rows == slot % rows) return splat_constant(e, 0, value);
    *value = 0.0;
    return false;
}
bool resize_constant(const Expression* e, int64_t slot, double* value) {
    const int64_t rows = e->type->rows();
    const int64_t column = slot / rows, row = slot % rows;
    const Expression* a = as<Expression_Constructor>(e)->argument;
    const Type* s = a->type;
    if (column < s->columns() && row < s->rows()) return a->constant_fn(a, column * s->rows() + row, value);
    *value = column == row ? 1.0 : 0.0;
    return column == row;
}

Expression* constructor_single(Compilation& c, const Record_Tag& tag, Position position, Type* type, Expression* a) {
    auto* x = make_expression<Expression_Constructor>(c, tag, position, type);
    x->argument = a;
    x->expression.op_description_fn = constructor_description;
    x->expression.constant_fn = &tag == &tag_Expression_Constructor_Splat             ? splat_constant
                                : &tag == &tag_Expression_Constructor_Matrix_Diagonal ? diagonal_constant
                                : &tag == &tag_Expression_Constructor_Matrix_Resize   ? resize_constant
                                                                                      : list_constant;
    return &x->expression;
}

Expression* constructor_multiple(Compilation& c, const Record_Tag& tag, Position position, Type* type,
                                 const std::vector<Expression*>& arguments) {
    auto* x = make_expression<Expression_Constructor>(c, tag, position, type);
    x->arguments = ir_new<Pmr_Vector<Expression*>>(c.memory, arguments.begin(), arguments.end(), c.memory);
    x->expression.op_description_fn = constructor_description;
    x->expression.constant_fn = list_constant;
    return &x->expression;
}

void set_position(Expression* e, Position p) { e->node.position = p; }

}  // namespace

bool is_constructor(const Expression* e) {
    const Record_Tag* t = e->node.id;
    return t == &tag_Expression_Constructor_Scalar_Cast || t == &tag_Expression_Constructor_Splat ||
           t == &tag_Expression_Constructor_Compound_Cast || t == &tag_Expression_Constructor_Matrix_Diagonal ||
           t == &tag_Expression_Constructor_Matrix_Resize || t == &tag_Expression_Constructor_Array_Cast ||
           t == &tag_Expression_Constructor_Compound || t == &tag_Expression_Constructor_Array ||
           t == &tag_Expression_Constructor_Struct;
}

std::string expression_text(const Expression* e, Operator_Precedence p) {
    if (is(e, tag_Expression_Reference_Type) || is(e, tag_Expression_Reference_Function)) {
        return node_description(&e->node);
    }
    return describe(e, p);
}

Expression* expression_literal_make(Compilation& c, Position position, double value, Type* type) {
    auto* l = make_expression<Expression_Literal>(c, tag_Expression_Literal, position, type);
    l->value = value;
    l->expression.op_description_fn = expression_literal_description;
    l->expression.constant_fn = expression_literal_constant;
    return &l->expression;
}

Expression* expression_poison_make(Compilation& c, Position position) {
    auto* x = make_expression<Expression_Poison>(c, tag_Expression_Poison, position, reg(c).type_poison);
    x->expression.op_description_fn = poison_description;
    return &x->expression;
}

Expression* expression_reference_type_make(Compilation& c, Position position, Type* type) {
    if (type->kind == Type_Kind::GENERIC || type->is_literal()) {
        error(c, position.offset, "Cannot use generic type '%s' here", tname(type).c_str());
        return nullptr;
    }
    auto* r =
        make_expression<Expression_Reference_Type>(c, tag_Expression_Reference_Type, position, reg(c).type_invalid);
    r->value = type;
    r->expression.node.description = type_reference_description;
    r->expression.op_description_fn = type_reference_op_description;
    return &r->expression;
}

namespace {
Expression* expression_reference_variable_make(Compilation& c, Position position, Variable* v) {
    auto* r =
        make_expression<Expression_Reference_Variable>(c, tag_Expression_Reference_Variable, position, v->symbol.type);
    r->variable = v;
    r->reference_kind = Variable_Reference_Kind::R;
    r->expression.op_description_fn = variable_op_description;
    return &r->expression;
}
}  // namespace

Expression* expression_access_make(Compilation& c, Position position, Expression* base, int index, Access_Kind kind) {
    const Type* t = base->type;
    auto* a = make_expression<Expression_Access>(c, tag_Expression_Access, position,
                                                 t->fields()[static_cast<size_t>(index)].type);
    a->base = base;
    a->index = index;
    a->kind = kind;
    a->expression.op_description_fn = access_description;
    return &a->expression;
}

namespace {

Expression* expression_reference_function_make(Compilation& c, Position position, Function_Declaration* f) {
    auto* r = make_expression<Expression_Reference_Function>(c, tag_Expression_Reference_Function, position,
                                                             reg(c).type_invalid);
    r->overload = f;
    r->expression.node.description = function_reference_description;
    r->expression.op_description_fn = function_reference_op_description;
    return &r->expression;
}

// The expression that stands for a symbol found by name.
Expression* symbol_instantiate(Compilation& c, Symbol* s, Position position) {
    if (s->base.id == &tag_Type) return expression_reference_type_make(c, position, reinterpret_cast<Type*>(s));
    if (s->base.id == &tag_Variable)
        return expression_reference_variable_make(c, position, reinterpret_cast<Variable*>(s));
    if (s->base.id == &tag_Field_Symbol) {
        auto* f = reinterpret_cast<Field_Symbol*>(s);
        return expression_access_make(c, position, expression_reference_variable_make(c, position, f->owner), f->index,
                                      Access_Kind::ANON);
    }
    if (s->base.id == &tag_Function_Declaration)
        return expression_reference_function_make(c, position, reinterpret_cast<Function_Declaration*>(s));
    internal_error("Unsupported symbol type");
}

}  // namespace

Expression* expression_reference_make(Symbol_Table* scope, Compilation& c, std::string_view name, Position position) {
    Symbol* s = symbol_table_lookup(scope, name);
    if (!s) {
        const std::string n(name);
        error(c, position.offset, "Unknown identifier: '%s'", n.c_str());
        return nullptr;
    }
    return symbol_instantiate(c, s, position);
}

namespace {
Expression* declared_value(const Variable* v) {
    const Node* d = v->declaring_element;
    if (is(d, tag_Statement_Variable_Declaration))
        return reinterpret_cast<const Statement_Variable_Declaration*>(d)->value;
    if (is(d, tag_Element_Declaration_Variable))
        return reinterpret_cast<const Element_Declaration_Variable*>(d)->declaration->value;
    return nullptr;
}

// Children of an expression, for the walks below.
template <typename F> bool any_child(const Expression* e, F&& f) {
    const Record_Tag* t = e->node.id;
    if (t == &tag_Expression_Prefix) return f(as<Expression_Prefix>(e)->operand);
    if (t == &tag_Expression_Postfix) return f(as<Expression_Postfix>(e)->operand);
    if (t == &tag_Expression_Ternary) {
        const auto* x = as<Expression_Ternary>(e);
        return f(x->test) || f(x->on_true) || f(x->on_false);
    }
    if (t == &tag_Expression_Binary) return f(as<Expression_Binary>(e)->lhs) || f(as<Expression_Binary>(e)->rhs);
    if (t == &tag_Expression_Swizzle) return f(as<Expression_Swizzle>(e)->base);
    if (t == &tag_Expression_Index) return f(as<Expression_Index>(e)->base) || f(as<Expression_Index>(e)->index);
    if (t == &tag_Expression_Access) return f(as<Expression_Access>(e)->base);
    if (t == &tag_Expression_Function_Call) {
        for (const Expression* a : as<Expression_Function_Call>(e)->arguments)
            if (f(a)) return true;
        return false;
    }
    if (is_constructor(e)) {
        const auto* x = as<Expression_Constructor>(e);
        if (x->arguments) {
            for (const Expression* a : *x->arguments)
                if (f(a)) return true;
            return false;
        }
        return x->argument && f(x->argument);
    }
    return false;
}
}  // namespace

namespace {
bool constant_visit_expression(const Expression* e, int depth);
bool side_effects_visit_expression(const Expression* e, int depth);
}  // namespace

bool expression_is_constant(const Expression* e) { return constant_visit_expression(e, 0); }
bool expression_has_side_effects(const Expression* e) { return side_effects_visit_expression(e, 0); }

namespace {

bool constant_visit_expression(const Expression* e, int depth) {
    if (depth > walk_depth_limit) return false;
    const Record_Tag* t = e->node.id;
    if (t == &tag_Expression_Literal) return true;
    if (t == &tag_Expression_Constructor_Splat || t == &tag_Expression_Constructor_Compound ||
        t == &tag_Expression_Constructor_Matrix_Diagonal || t == &tag_Expression_Constructor_Matrix_Resize ||
        t == &tag_Expression_Constructor_Array || t == &tag_Expression_Constructor_Struct) {
        return !any_child(e, [depth](const Expression* a) { return !constant_visit_expression(a, depth + 1); });
    }
    return false;
}

bool side_effects_visit_expression(const Expression* e, int depth) {
    if (depth > walk_depth_limit) return true;
    if (is(e, tag_Expression_Function_Call) &&
        !(as<Expression_Function_Call>(e)->function->modifier_flags & bit(Modifier_Flag::PURE)))
        return true;
    if (is(e, tag_Expression_Postfix)) return true;
    if (is(e, tag_Expression_Prefix)) {
        const Token_Kind op = as<Expression_Prefix>(e)->op;
        if (op == Token_Kind::INC || op == Token_Kind::DEC) return true;
    }
    if (is(e, tag_Expression_Binary) && is_assignment(as<Expression_Binary>(e)->op)) return true;
    return any_child(e, [depth](const Expression* a) { return side_effects_visit_expression(a, depth + 1); });
}

}  // namespace

Expression* expression_resolve_const(Expression* e) {
    Expression* x = e;
    for (int guard = 0; guard < 1024 && is(x, tag_Expression_Reference_Variable); ++guard) {
        const auto* r = as<Expression_Reference_Variable>(x);
        if (r->reference_kind != Variable_Reference_Kind::R) return e;
        if (!(r->variable->modifiers.flags & bit(Modifier_Flag::CONST))) return e;
        Expression* v = declared_value(r->variable);
        if (!v) return e;
        x = v;
    }
    if (is(x, tag_Expression_Reference_Variable)) return e;
    return expression_is_constant(x) ? x : e;
}

bool expression_constant_integer(Expression* e, int64_t* value) {
    Expression* r = expression_resolve_const(e);
    if (is(r, tag_Expression_Literal) && is_integer_kind(r->type->number_kind())) {
        const double v = as<Expression_Literal>(r)->value;
        *value = std::isfinite(v) && std::fabs(v) < 9.2e18 ? static_cast<int64_t>(v) : 0;
        return true;
    }
    *value = 0;
    return false;
}

// Casts and constructors.
namespace {

Expression* expression_constructor_scalar_cast_make(Compilation& c, Position position, Type* type, Expression* a) {
    if (a->type->matches(type)) return a;
    for (;;) {
        if (is(a, tag_Expression_Literal))
            return expression_literal_make(c, position, as<Expression_Literal>(a)->value, type);
        if (is(a, tag_Expression_Constructor_Scalar_Cast) && a->type->is_literal()) {
            a = as<Expression_Constructor>(a)->argument;
            if (a->type->matches(type)) return a;
            continue;
        }
        break;
    }
    return constructor_single(c, tag_Expression_Constructor_Scalar_Cast, position, type, a);
}

Expression* expression_constructor_splat_make(Compilation& c, Position position, Type* type, Expression* a) {
    if (type->is_scalar()) {
        set_position(a, position);
        return a;
    }
    return constructor_single(c, tag_Expression_Constructor_Splat, position, type, expression_resolve_const(a));
}

Expression* expression_constructor_compound_cast_make(Compilation& c, Position position, Type* type, Expression* a) {
    if (a->type->matches(type)) {
        set_position(a, position);
        return a;
    }
    return constructor_single(c, tag_Expression_Constructor_Compound_Cast, position, type, expression_resolve_const(a));
}

Expression* expression_constructor_matrix_resize_make(Compilation& c, Position position, Type* type, Expression* a) {
    if (type->rows() == a->type->rows() && type->columns() == a->type->columns()) return a;
    return constructor_single(c, tag_Expression_Constructor_Matrix_Resize, position, type, a);
}

Expression* expression_constructor_matrix_diagonal_make(Compilation& c, Position position, Type* type, Expression* a) {
    return constructor_single(c, tag_Expression_Constructor_Matrix_Diagonal, position, type,
                              expression_resolve_const(a));
}

Expression* expression_constructor_array_cast_make(Compilation& c, Position position, Type* type, Expression* a) {
    if (type->matches(a->type)) {
        set_position(a, position);
        return a;
    }
    return constructor_single(c, tag_Expression_Constructor_Array_Cast, position, type, a);
}

Expression* expression_constructor_compound_make(Compilation& c, Position position, Type* type,
                                                 const std::vector<Expression*>& args) {
    if (args.size() == 1 && (type->is_scalar() || (type->is_vector() && args[0]->type->matches(type)))) {
        set_position(args[0], position);
        return args[0];
    }
    Expression* node = constructor_multiple(c, tag_Expression_Constructor_Compound, position, type, args);
    if (!c.user_program) return node;
    Pmr_Vector<Expression*>& own = *as<Expression_Constructor>(node)->arguments;
    std::vector<Expression*> list(own.begin(), own.end());
    size_t m = 0;
    for (const Expression* a : list)
        m += is(a, tag_Expression_Constructor_Compound) ? as<Expression_Constructor>(a)->arguments->size() : 1;
    bool flattened = false;
    if (m > list.size()) {
        std::vector<Expression*> flat;
        for (Expression* a : list) {
            if (is(a, tag_Expression_Constructor_Compound)) {
                for (Expression* x : *as<Expression_Constructor>(a)->arguments) flat.push_back(x);
            } else {
                flat.push_back(a);
            }
        }
        std::string rewritten = tname(type) + "(";
        for (size_t i = 0; i < flat.size(); ++i) rewritten += (i ? ", " : "") + text(flat[i]);
        rewritten += ")";
        report(c, D::SUGGESTION, position.offset,
               "Superfluous nested constructor expression: '%s'. Should be rewritten as: '%s'", text(node).c_str(),
               rewritten.c_str());
        list = flat;
        flattened = true;
    }
    for (size_t i = 0; i < list.size(); ++i) {
        list[i] = expression_resolve_const(list[i]);
        if (!flattened) own[i] = list[i];
    }
    if (type->is_matrix() || list.empty()) return node;
    Expression* candidate = nullptr;
    for (Expression* e : list) {
        if (!e->type->is_scalar()) {
            if (!is(e, tag_Expression_Constructor_Splat)) return node;
            e = as<Expression_Constructor>(e)->argument;
        }
        if (!candidate) {
            candidate = e;
        } else if (expression_has_side_effects(e) || !analysis_is_same_expression(e, candidate)) {
            return node;
        }
    }
    report(c, D::SUGGESTION, position.offset,
           "The arguments to the '%s' constructor forms a splat. Should be rewritten as: '%s(%s)'", tname(type).c_str(),
           tname(type).c_str(), text(candidate).c_str());
    return expression_constructor_splat_make(c, position, type, candidate);
}

Expression* scalar_constructor(Compilation& c, Position position, Type* type, std::vector<Expression*>& args) {
    type = type->scalar_type_for_literal();
    if (args.size() != 1) {
        error(c, position.offset, "Cannot construct '%s' (expected exactly 1 argument, but got %d)",
              tname(type).c_str(), static_cast<int>(args.size()));
        return nullptr;
    }
    if (args[0]->type->is_scalar()) return expression_constructor_scalar_cast_make(c, position, type, args[0]);
    error(c, position.offset, "Cannot slice '%s' to '%s'. Perhaps you wanted '%s.%s' instead",
          tname(args[0]->type).c_str(), tname(type).c_str(), text(args[0]).c_str(), "x");
    return nullptr;
}

}  // namespace

bool expression_coerce(Compilation& c, Type* type, Expression* e, Expression** result) {
    *result = nullptr;
    if (!e) return false;
    if (is(e, tag_Expression_Reference_Type)) {
        reporter_report_diagnostic(*c.reporter, D::ERROR, end_of(e), "Incomplete expression");
        return false;
    }
    if (e->type->matches(type)) {
        *result = e;
        return true;
    }
    if (type_coercion_cost(e->type, type).impossible) {
        error(c, e->node.position.offset, "Expected expression of type '%s', but got '%s'", tname(type).c_str(),
              tname(e->type).c_str());
        return false;
    }
    if (type->is_scalar()) {
        *result = expression_constructor_scalar_cast_make(c, e->node.position, type, e);
    } else if (type->is_vector() || type->is_matrix()) {
        *result = expression_constructor_compound_cast_make(c, e->node.position, type, e);
    } else if (type->is_array()) {
        *result = expression_constructor_array_cast_make(c, e->node.position, type, e);
    } else {
        error(c, e->node.position.offset,
              "Cannot construct '%s' as no suitable type conversion exists from '%s' to '%s'", tname(type).c_str(),
              tname(e->type).c_str(), tname(type).c_str());
        return false;
    }
    return true;
}

namespace {

// The general vector and matrix path: every argument contributes its slots.
Expression* compound_constructor(Compilation& c, Position position, Type* type, std::vector<Expression*>& args) {
    const int64_t total = type->rows() * type->columns();
    int64_t sum = 0;
    for (Expression*& a : args) {
        Type* at = a->type;
        if (!at->is_scalar() && !at->is_vector()) {
            error(c, position.offset, "Cannot pass argument: '%s' of type '%s' to '%s' constructor", text(a).c_str(),
                  tname(at).c_str(), tname(type).c_str());
            return nullptr;
        }
        Type* p = registry_type_of_shape(reg(c), type->component_type(), at->columns(), 1);
        if (p->kind == Type_Kind::VOID) {
            error(c, position.offset, "Cannot pass argument: '%s' of type '%s' to '%s' constructor", text(a).c_str(),
                  tname(at).c_str(), tname(type).c_str());
            return nullptr;
        }
        std::vector<Expression*> one{a};
        a = expression_constructor_convert(c, a->node.position, p, one, false);
        if (!a) return nullptr;
        sum += p->columns();
    }
    if (sum == total) return expression_constructor_compound_make(c, position, type, args);
    error(c, position.offset, "Too %s arguments to '%s' constructor (expected %d, but got %d)",
          sum > total ? "many" : "few", tname(type).c_str(), static_cast<int>(total), static_cast<int>(sum));
    return nullptr;
}

}  // namespace

Expression* expression_constructor_array_make(Compilation& c, Position position, Type* type,
                                              std::vector<Expression*>& args) {
    if (type->is_or_contains_atomic()) {
        error(c, position.offset, "Cannot construct array type '%s' with atomic", tname(type).c_str());
        return nullptr;
    }
    const size_t n = args.size();
    if (n == 1 && args[0]->type->is_array() && !type_coercion_cost(args[0]->type, type).impossible)
        return expression_constructor_array_cast_make(c, position, type, args[0]);
    if (static_cast<int64_t>(n) == type->columns()) {
        for (Expression*& a : args) {
            Expression* r = nullptr;
            if (!expression_coerce(c, type->component_type(), a, &r)) return nullptr;
            a = r;
        }
        return constructor_multiple(c, tag_Expression_Constructor_Array, position, type, args);
    }
    error(c, position.offset, "Cannot construct '%s' (expected %d arguments, but got %d)", tname(type).c_str(),
          static_cast<int>(type->columns()), static_cast<int>(n));
    return nullptr;
}

Expression* expression_constructor_struct_make(Compilation& c, Position position, Type* type,
                                               std::vector<Expression*>& args) {
    const size_t n = args.size();
    const auto& fields = type->fields();
    if (n == fields.size()) {
        for (size_t i = 0; i < n; ++i) {
            Expression* r = nullptr;
            if (!expression_coerce(c, fields[i].type, args[i], &r)) return nullptr;
            args[i] = r;
        }
        return constructor_multiple(c, tag_Expression_Constructor_Struct, position, type, args);
    }
    error(c, position.offset, "Cannot construct '%s' (expected %d arguments, but got %d)", tname(type).c_str(),
          static_cast<int>(fields.size()), static_cast<int>(n));
    return nullptr;
}

Expression* expression_constructor_convert(Compilation& c, Position position, Type* type,
                                           std::vector<Expression*>& args, bool report_superfluous) {
    const size_t n = args.size();
    for (Expression* a : args)
        if (a->type == reg(c).type_poison) return nullptr;
    if (n == 1 && args[0]->type->matches(type) && !is_opaque_kind(type->component_type()->kind)) {
        if (report_superfluous)
            report(c, D::SUGGESTION, position.offset,
                   "Superfluous type cast: '%s(%s)'. Expression is already of correct type", tname(type).c_str(),
                   text(args[0]).c_str());
        set_position(args[0], position);
        return args[0];
    }
    if (type->is_scalar()) return scalar_constructor(c, position, type, args);
    if (type->is_vector() || type->is_matrix()) {
        if (n == 1) {
            Type* a = args[0]->type;
            if (type->is_vector() && a->is_vector() && a->component_type()->matches(type->component_type()) &&
                type->slot_count() < a->slot_count()) {
                error(c, position.offset, "Cannot slice '%s' to '%s'. Perhaps you wanted '%s.%s' instead",
                      tname(a).c_str(), tname(type).c_str(), text(args[0]).c_str(),
                      std::string("xyz").substr(0, static_cast<size_t>(type->slot_count())).c_str());
                return nullptr;
            }
            if (a->is_scalar()) {
                std::vector<Expression*> one{args[0]};
                Expression* s = scalar_constructor(c, position, type->component_type(), one);
                if (!s) return nullptr;
                return type->is_matrix() ? expression_constructor_matrix_diagonal_make(c, position, type, s)
                                         : expression_constructor_splat_make(c, position, type, s);
            }
            if (a->is_vector() && type->is_vector() && a->columns() == type->columns())
                return expression_constructor_compound_cast_make(c, position, type, args[0]);
            if (a->is_matrix() && type->is_matrix()) {
                Type* m = registry_type_of_shape(reg(c), type->component_type(), a->columns(), a->rows());
                if (m->kind == Type_Kind::VOID) {
                    error(c, position.offset, "Cannot construct '%s' from '%s'", tname(type).c_str(), tname(a).c_str());
                    return nullptr;
                }
                return expression_constructor_matrix_resize_make(
                    c, position, type, expression_constructor_compound_cast_make(c, position, m, args[0]));
            }
            if (a->is_matrix() && a->slot_count() == 4 && type->is_vector() && type->columns() == 4) {
                Type* v = registry_type_of_shape(reg(c), a->component_type(), 4, 1);
                return expression_constructor_compound_cast_make(
                    c, position, type, expression_constructor_compound_make(c, position, v, {args[0]}));
            }
        }
        return compound_constructor(c, position, type, args);
    }
    if (type->is_array() && type->columns() > 0) return expression_constructor_array_make(c, position, type, args);
    if (!type->is_struct()) {
        error(c, position.offset, "Cannot construct a value of type '%s'", tname(type).c_str());
        return nullptr;
    }
    return expression_constructor_struct_make(c, position, type, args);
}

Expression* expression_constructor_compound_make_constants(Compilation& c, Position position, Type* type,
                                                           const std::vector<double>& values) {
    std::vector<Expression*> literals;
    for (const double v : values) literals.push_back(expression_literal_make(c, position, v, type->component_type()));
    if (type->is_scalar() && literals.size() == 1) return literals[0];
    return expression_constructor_compound_make(c, position, type, literals);
}

bool expression_is_simple(const Expression* e, int depth) {
    if (depth > 64) return false;
    const Record_Tag* t = e->node.id;
    if (t == &tag_Expression_Literal || t == &tag_Expression_Reference_Variable) return true;
    if (t == &tag_Expression_Swizzle) return expression_is_simple(as<Expression_Swizzle>(e)->base, depth + 1);
    if (t == &tag_Expression_Access) return expression_is_simple(as<Expression_Access>(e)->base, depth + 1);
    if (t == &tag_Expression_Constructor_Scalar_Cast || t == &tag_Expression_Constructor_Compound_Cast ||
        t == &tag_Expression_Constructor_Matrix_Diagonal || t == &tag_Expression_Constructor_Splat)
        return expression_is_simple(as<Expression_Constructor>(e)->argument, depth + 1);
    if (t == &tag_Expression_Prefix) {
        const Token_Kind op = as<Expression_Prefix>(e)->op;
        return op != Token_Kind::INC && op != Token_Kind::DEC &&
               expression_is_simple(as<Expression_Prefix>(e)->operand, depth + 1);
    }
    if (t == &tag_Expression_Index) {
        const Expression* i = as<Expression_Index>(e)->index;
        return is(i, tag_Expression_Literal) && is_integer_kind(i->type->number_kind()) &&
               expression_is_simple(as<Expression_Index>(e)->base, depth + 1);
    }
    if (t == &tag_Expression_Constructor_Compound) return expression_is_constant(e);
    if (t == &tag_Expression_Constructor_Array || t == &tag_Expression_Constructor_Struct)
        return e->type->slot_count() <= 4 && expression_is_constant(e);
    return false;
}

// Prefix, postfix and conditional operators.
namespace {

Expression* prefix_node(Compilation& c, Position position, Token_Kind op, Expression* e) {
    auto* x = make_expression<Expression_Prefix>(c, tag_Expression_Prefix, position, e->type);
    x->op = op;
    x->operand = e;
    x->expression.op_description_fn = prefix_description;
    return &x->expression;
}

// The constant value of every slot, or false at the first slot without one.
bool apply_to_elements(const Expression* r, std::vector<double>& values) {
    const int64_t n = r->type->slot_count();
    values.clear();
    for (int64_t i = 0; i < n; ++i) {
        double v = 0;
        if (!r->constant_fn(r, i, &v)) return false;
        values.push_back(v);
    }
    return true;
}

bool foldable(const Expression* r) {
    return is(r, tag_Expression_Constructor_Splat) || is(r, tag_Expression_Literal) ||
           is(r, tag_Expression_Constructor_Compound);
}

// Constant negation: true with the negated value, false when the operand
// has no constant form that folds.
bool negate_operands(Compilation& c, Position position, Expression* e, Expression** result, int depth = 0) {
    Expression* r = expression_resolve_const(e);
    *result = nullptr;
    if (depth > 64) return false;
    if (is(r, tag_Expression_Constructor_Matrix_Diagonal) && expression_is_constant(r)) {
        Expression* a = nullptr;
        if (!negate_operands(c, position, as<Expression_Constructor>(r)->argument, &a, depth + 1)) return false;
        *result = expression_constructor_matrix_diagonal_make(c, position, r->type, a);
        return true;
    }
    if (is(r, tag_Expression_Constructor_Array) && expression_is_constant(r)) {
        std::vector<Expression*> elements;
        for (Expression* x : *as<Expression_Constructor>(r)->arguments) {
            Expression* n = nullptr;
            elements.push_back(
                negate_operands(c, position, x, &n, depth + 1) ? n : prefix_node(c, position, Token_Kind::MINUS, x));
        }
        *result = constructor_multiple(c, tag_Expression_Constructor_Array, position, r->type, elements);
        return true;
    }
    std::vector<double> values;
    if (foldable(r) && apply_to_elements(r, values)) {
        for (double& v : values) v = -v;
        *result = expression_constructor_compound_make_constants(c, position, r->type, values);
        return true;
    }
    if (is(r, tag_Expression_Prefix) && as<Expression_Prefix>(r)->op == Token_Kind::MINUS) {
        *result = as<Expression_Prefix>(r)->operand;
        return true;
    }
    return false;
}

Token_Kind inverse_comparison(Token_Kind op) {
    switch (op) {
    case Token_Kind::EQEQ: return Token_Kind::NE;
    case Token_Kind::NE: return Token_Kind::EQEQ;
    case Token_Kind::GT: return Token_Kind::LE;
    case Token_Kind::LT: return Token_Kind::GE;
    case Token_Kind::GE: return Token_Kind::LT;
    case Token_Kind::LE: return Token_Kind::GT;
    default: return Token_Kind::INVALID;
    }
}

}  // namespace

namespace {

Expression* negate_operand(Compilation& c, Position position, Expression* e) {
    Expression* n = nullptr;
    if (negate_operands(c, position, e, &n)) return n;
    return prefix_node(c, position, Token_Kind::MINUS, e);
}

Expression* bitwise_not_operand(Compilation& c, Position position, Expression* e) {
    const Token_Kind op = Token_Kind::BITNOT;
    Expression* r = expression_resolve_const(e);
    std::vector<double> values;
    if (foldable(r) && apply_to_elements(r, values)) {
        for (double& v : values) {
            const int64_t i = std::isfinite(v) && std::fabs(v) < 9.2e18 ? static_cast<int64_t>(v) : 0;
            v = static_cast<double>(static_cast<int32_t>(~static_cast<uint32_t>(i)));
        }
        return expression_constructor_compound_make_constants(c, position, r->type, values);
    }
    if (is(r, tag_Expression_Prefix) && as<Expression_Prefix>(r)->op == Token_Kind::BITNOT) {
        Expression* inner = as<Expression_Prefix>(r)->operand;
        set_position(inner, position);
        return inner;
    }
    return prefix_node(c, position, op, e);
}

Expression* logical_not_operand(Compilation& c, Position position, Expression* e) {
    const Token_Kind op = Token_Kind::LOGNOT;
    Expression* r = expression_resolve_const(e);
    if (is(r, tag_Expression_Binary) && inverse_comparison(as<Expression_Binary>(r)->op) != Token_Kind::INVALID) {
        const auto* b = as<Expression_Binary>(r);
        return expression_binary_make(c, position, b->lhs, inverse_comparison(b->op), b->rhs, r->type);
    }
    if (is(r, tag_Expression_Prefix) && as<Expression_Prefix>(r)->op == Token_Kind::LOGNOT) {
        Expression* inner = as<Expression_Prefix>(r)->operand;
        report(c, D::SUGGESTION, position.offset, "Superfulous double negation: '!(%s)'. Should be rewritten as: '%s'",
               text(r).c_str(), text(inner).c_str());
        return inner;
    }
    if (is(r, tag_Expression_Literal)) {
        const double v = as<Expression_Literal>(r)->value;
        const bool nonzero = std::isfinite(v) ? static_cast<int64_t>(std::fmod(v, 9.2e18)) != 0 : true;
        return expression_literal_make(c, position, nonzero ? 0.0 : 1.0, reg(c).type_bool);
    }
    return prefix_node(c, position, op, e);
}

}  // namespace

Expression* expression_prefix_make(Compilation& c, Position position, Token_Kind op, Expression* e) {
    switch (op) {
    case Token_Kind::PLUS: set_position(e, position); return e;
    case Token_Kind::MINUS: return negate_operand(c, position, e);
    case Token_Kind::BITNOT:
        if (e->type->is_literal()) {
            Expression* r = nullptr;
            if (expression_coerce(c, e->type->scalar_type_for_literal(), e, &r)) e = r;
        }
        return bitwise_not_operand(c, position, e);
    case Token_Kind::LOGNOT: return logical_not_operand(c, position, e);
    case Token_Kind::INC:
    case Token_Kind::DEC: return prefix_node(c, position, op, e);
    default:
        error(c, position.offset, "Unsupported prefix operator '%s'", op_text(op));
        return prefix_node(c, position, op, e);
    }
}

Expression* expression_prefix_convert(Compilation& c, Token_Kind op, Expression* e, Position position) {
    const Type* t = e->type;
    const std::string n = tname(t);
    bool ok = false;
    switch (op) {
    case Token_Kind::INC:
    case Token_Kind::DEC:
        ok = is_number_kind(t->number_kind());
        if (!ok)
            error(c, position.offset, "The %s operator cannot be applied on '%s'",
                  op == Token_Kind::INC ? "'++' (prefix increment)" : "'--' (prefix decrement)", n.c_str());
        break;
    case Token_Kind::PLUS:
    case Token_Kind::MINUS:
        ok = !t->is_array() && is_number_kind(t->component_type()->number_kind());
        if (!ok)
            error(c, position.offset, "The %s operator cannot be applied on '%s'",
                  op == Token_Kind::PLUS ? "'+' (prefix plus)" : "'-' (prefix minus)", n.c_str());
        break;
    case Token_Kind::BITNOT:
        ok = !t->is_array() && is_integer_kind(t->component_type()->number_kind());
        if (!ok) error(c, position.offset, "The '~' (bitwise not) operator cannot be applied on '%s'", n.c_str());
        break;
    case Token_Kind::LOGNOT:
        ok = t->number_kind() == Number_Kind::BOOLEAN;
        if (!ok) error(c, position.offset, "The '!' (logical not) operator cannot be applied on '%s'", n.c_str());
        break;
    default: internal_error("Unsupported prefix operator");
    }
    if (!ok) return expression_poison_make(c, position);
    Expression* r = expression_prefix_make(c, position, op, e);
    return r ? r : expression_poison_make(c, position);
}

Expression* expression_postfix_make(Compilation& c, Position position, Expression* e, Token_Kind op) {
    if (!is_number_kind(e->type->number_kind())) {
        error(c, e->node.position.offset, "Operator '%s' cannot be used with '%s'", op_text(op),
              tname(e->type).c_str());
        return expression_poison_make(c, position);
    }
    auto* x = make_expression<Expression_Postfix>(c, tag_Expression_Postfix, position, e->type);
    x->operand = e;
    x->op = op;
    x->expression.op_description_fn = postfix_description;
    return &x->expression;
}

namespace {

bool bool_literal(const Expression* e, bool* value) {
    if (!is(e, tag_Expression_Literal) || e->type->number_kind() != Number_Kind::BOOLEAN) return false;
    *value = static_cast<int64_t>(as<Expression_Literal>(e)->value) != 0;
    return true;
}

Expression* expression_ternary_make(Compilation& c, Position position, Expression* test, Expression* x, Expression* y) {
    Expression* s = expression_resolve_const(test);
    bool b = false;
    if (bool_literal(s, &b)) {
        report(c, D::WARNING, position.offset,
               b ? "The ternary condition: '%s' always evaluates true"
                 : "The ternary condition: '%s' always evaluates false",
               text(test).c_str());
        Expression* r = b ? x : y;
        set_position(r, position);
        return r;
    }
    Expression* xr = expression_resolve_const(x);
    Expression* yr = expression_resolve_const(y);
    if (analysis_is_same_expression(xr, yr)) {
        report(c, D::WARNING, position.offset, "The ternary expression has identical true and false expressions");
        if (expression_has_side_effects(s))
            return expression_binary_make(c, position, s, Token_Kind::COMMA, xr, xr->type);
        set_position(xr, position);
        return xr;
    }
    bool xb = false, yb = false;
    const bool x_is = bool_literal(xr, &xb), y_is = bool_literal(yr, &yb);
    auto suggest = [&](Expression* rewrite) -> Expression* {
        report(c, D::SUGGESTION, position.offset,
               "The ternary expression: '%s ? %s : %s'. Should be rewritten as: '%s'", text(test).c_str(),
               text(xr).c_str(), text(yr).c_str(), text(rewrite).c_str());
        return c.user_program ? rewrite : nullptr;
    };
    if (y_is && !yb) {
        Expression* r =
            (x_is && xb) ? s : expression_binary_make(c, position, s, Token_Kind::LOGAND, xr, reg(c).type_bool);
        if (Expression* out = suggest(r)) return out;
    }
    if (x_is && xb) {
        if (Expression* out = suggest(expression_binary_make(c, position, s, Token_Kind::LOGOR, yr, reg(c).type_bool)))
            return out;
    }
    if (x_is && !xb && y_is && yb) {
        if (Expression* out = suggest(expression_prefix_make(c, position, Token_Kind::LOGNOT, s))) return out;
    }
    auto literal_is = [](const Expression* e, double v) {
        return is(e, tag_Expression_Literal) && as<Expression_Literal>(e)->value == v;
    };
    if (literal_is(yr, 0.0) && literal_is(xr, 1.0)) {
        if (Expression* out = suggest(expression_constructor_scalar_cast_make(c, position, xr->type, s))) return out;
    }
    if (c.user_program && literal_is(yr, 1.0) && literal_is(xr, 0.0))
        return expression_constructor_scalar_cast_make(c, position, xr->type,
                                                       expression_prefix_make(c, position, Token_Kind::LOGNOT, s));
    auto* t = make_expression<Expression_Ternary>(c, tag_Expression_Ternary, position, xr->type);
    t->test = s;
    t->on_true = xr;
    t->on_false = yr;
    t->expression.op_description_fn = ternary_description;
    return &t->expression;
}

}  // namespace

Expression* expression_ternary_convert(Compilation& c, Position position, Expression* test, Expression* x,
                                       Expression* y) {
    Expression* coerced = nullptr;
    if (!expression_coerce(c, reg(c).type_bool, test, &coerced)) return nullptr;
    if (!x || !y) return nullptr;
    Type* t = x->type;
    Type* f = y->type;
    if (is_opaque_kind(t->component_type()->kind)) {
        error(c, position.offset, "Use of expression with opaque type '%s' in ternary expression is not allowed",
              tname(t).c_str());
        return nullptr;
    }
    Type* common = nullptr;
    if (!is_opaque_kind(t->kind) && t->kind != Type_Kind::VOID) {
        const Type_Coercion_Cost a = type_coercion_cost(f, t);
        const Type_Coercion_Cost b = type_coercion_cost(t, f);
        if (!a.impossible && b.impossible) {
            common = t;
        } else if (!b.impossible && a.impossible) {
            common = f;
        } else if (a.demotion < b.demotion || (a.demotion == b.demotion && a.promotion < b.promotion)) {
            common = a.impossible ? nullptr : t;
        } else {
            common = b.impossible ? nullptr : f;
        }
    }
    if (!common) {
        if (t->kind == Type_Kind::VOID) {
            error(c, x->node.position.offset, "Ternary expression of type 'void' is not allowed");
        } else {
            error(c, x->node.position.offset,
                  "Both sides of ternary expression do not have matching types: '%s' : '%s'", tname(t).c_str(),
                  tname(f).c_str());
        }
        return nullptr;
    }
    if (common->is_or_contains_array()) {
        error(c, position.offset, "Ternary result cannot be of array type");
        return nullptr;
    }
    Expression *cx = nullptr, *cy = nullptr;
    if (!expression_coerce(c, common, x, &cx) || !expression_coerce(c, common, y, &cy)) return nullptr;
    return expression_ternary_make(c, position, coerced, cx, cy);
}

// Binary operators.
namespace {

struct Operand_Types {
    bool ok = false;
    Type *lhs = nullptr, *rhs = nullptr, *result = nullptr;
};

bool is_compound(Token_Kind op) { return op >= Token_Kind::CADD && op <= Token_Kind::CBITAND; }
bool integer_only(Token_Kind op) {
    switch (op) {
    case Token_Kind::REM:
    case Token_Kind::SHL:
    case Token_Kind::SHR:
    case Token_Kind::BITOR:
    case Token_Kind::BITXOR:
    case Token_Kind::BITAND:
    case Token_Kind::CREM:
    case Token_Kind::CSHL:
    case Token_Kind::CSHR:
    case Token_Kind::CBITOR:
    case Token_Kind::CBITXOR:
    case Token_Kind::CBITAND: return true;
    default: return false;
    }
}
bool relational(Token_Kind op) {
    return op == Token_Kind::GT || op == Token_Kind::LT || op == Token_Kind::GE || op == Token_Kind::LE;
}

Type* common_type(Type* l, Type* r, bool only_r_to_l) {
    const Type_Coercion_Cost rl = type_coercion_cost(r, l);
    if (only_r_to_l) return rl.impossible ? nullptr : l;
    const Type_Coercion_Cost lr = type_coercion_cost(l, r);
    if (rl.impossible && lr.impossible) return nullptr;
    if (rl.impossible) return r;
    if (lr.impossible) return l;
    if (rl.demotion < lr.demotion || (rl.demotion == lr.demotion && rl.promotion < lr.promotion)) return l;
    return r;
}

// A product with linear-algebra meaning: matrix by matrix or vector, vector
// by matrix.
bool is_matrix_product(Token_Kind op, const Type* l, const Type* r) {
    return (op == Token_Kind::MUL || op == Token_Kind::CMUL) &&
           ((l->is_matrix() && (r->is_matrix() || r->is_vector())) || (l->is_vector() && r->is_matrix()));
}

Operand_Types binary_operand_types(Registry& r, Token_Kind op, Type* l, Type* rt, int depth = 0) {
    Operand_Types o;
    if (depth > 4) return o;
    if (op == Token_Kind::COMMA) {
        if (is_opaque_kind(l->kind) || is_opaque_kind(rt->kind)) return o;
        return {true, l, rt, rt};
    }
    if (op == Token_Kind::LOGOR || op == Token_Kind::LOGXOR || op == Token_Kind::LOGAND) {
        if (type_coercion_cost(l, r.type_bool).impossible || type_coercion_cost(rt, r.type_bool).impossible) return o;
        return {true, r.type_bool, r.type_bool, r.type_bool};
    }
    if (op == Token_Kind::EQ) {
        if (l->kind == Type_Kind::VOID || type_coercion_cost(rt, l).impossible) return o;
        return {true, l, l, l};
    }
    if (op == Token_Kind::EQEQ || op == Token_Kind::NE) {
        if (is_opaque_kind(l->kind) || l->kind == Type_Kind::VOID) return o;
        Type* cm = common_type(l, rt, false);
        if (!cm) return o;
        return {true, cm, cm, r.type_bool};
    }
    const auto numeric = [](const Type* t) { return t->is_scalar() || t->is_vector() || t->is_matrix(); };
    if (!numeric(l) || !numeric(rt)) return o;
    if (l->component_type()->number_kind() == Number_Kind::BOOLEAN ||
        rt->component_type()->number_kind() == Number_Kind::BOOLEAN)
        return o;
    if (is_matrix_product(op, l, rt)) {
        const Operand_Types k =
            binary_operand_types(r, Token_Kind::MUL, l->component_type(), rt->component_type(), depth + 1);
        if (!k.ok) return o;
        int64_t columns = 0, rows = 0;
        if (l->is_matrix() && rt->is_matrix()) {
            if (rt->rows() != l->columns()) return o;
            columns = rt->columns();
            rows = l->rows();
        } else if (l->is_matrix()) {
            if (rt->columns() != l->columns()) return o;
            columns = l->rows();
            rows = 1;
        } else {
            if (rt->rows() != l->columns()) return o;
            columns = rt->columns();
            rows = 1;
        }
        Type* result = registry_type_of_shape(r, k.result, columns, rows);
        if (op == Token_Kind::CMUL && !(result->columns_fn && result->kind != Type_Kind::VOID &&
                                        result->columns() == l->columns() && result->rows() == l->rows()))
            return o;
        return {true, registry_type_of_shape(r, k.result, l->columns(), l->rows()),
                registry_type_of_shape(r, k.result, rt->columns(), rt->rows()), result};
    }
    if (!relational(op)) {
        if ((l->is_vector() || l->is_matrix()) && rt->is_scalar()) {
            const Operand_Types k = binary_operand_types(r, op, l->component_type(), rt, depth + 1);
            if (!k.ok) return o;
            Type* shaped = registry_type_of_shape(r, k.lhs, l->columns(), l->rows());
            return {true, shaped, k.rhs, registry_type_of_shape(r, k.result, l->columns(), l->rows())};
        }
        if (!is_compound(op) && (rt->is_vector() || rt->is_matrix()) && l->is_scalar()) {
            const Operand_Types k = binary_operand_types(r, op, l, rt->component_type(), depth + 1);
            if (!k.ok) return o;
            Type* shaped = registry_type_of_shape(r, k.rhs, rt->columns(), rt->rows());
            return {true, k.lhs, shaped, registry_type_of_shape(r, k.result, rt->columns(), rt->rows())};
        }
    }
    if (!(l->is_scalar() && rt->is_scalar()) && !(!relational(op) && (l->is_vector() || l->is_matrix()))) return o;
    if (integer_only(op) &&
        (!is_integer_kind(l->component_type()->number_kind()) || !is_integer_kind(rt->component_type()->number_kind())))
        return o;
    Type* cm = common_type(l, rt, is_compound(op));
    if (!cm) return o;
    return {true, cm, cm, relational(op) ? r.type_bool : cm};
}

// An integer literal's value as the 64-bit integer folding works on: out of
// range and NaN give the smallest value, as a float-to-integer conversion
// of the hardware would.
int64_t literal_integer(double v) {
    if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<int64_t>(v);
}

bool comparison(Token_Kind op) {
    switch (op) {
    case Token_Kind::EQEQ:
    case Token_Kind::NE:
    case Token_Kind::GT:
    case Token_Kind::LT:
    case Token_Kind::GE:
    case Token_Kind::LE: return true;
    default: return false;
    }
}

template <typename T> bool compared(Token_Kind op, T x, T y) {
    switch (op) {
    case Token_Kind::EQEQ: return x == y;
    case Token_Kind::NE: return x != y;
    case Token_Kind::GT: return x > y;
    case Token_Kind::LT: return x < y;
    case Token_Kind::GE: return x >= y;
    default: return x <= y;
    }
}

// Folds scalar integer and float literal arithmetic and comparisons, so that
// sizes and case values written as expressions are constants. Integer results
// keep their 64 bits; an error leaves the operation to be built unfolded.
Expression* fold_binary(Compilation& c, Position position, Expression* lhs, Token_Kind op, Expression* rhs,
                        Type* type) {
    Expression* a = expression_resolve_const(lhs);
    Expression* b = expression_resolve_const(rhs);
    if (!is(a, tag_Expression_Literal) || !is(b, tag_Expression_Literal)) return nullptr;
    const double x = as<Expression_Literal>(a)->value, y = as<Expression_Literal>(b)->value;
    const Number_Kind k = a->type->number_kind();
    if (is_integer_kind(k) && is_integer_kind(b->type->number_kind())) {
        const int64_t i = literal_integer(x), j = literal_integer(y);
        const auto u = static_cast<uint64_t>(i), w = static_cast<uint64_t>(j);
        int64_t v;
        if (comparison(op)) return expression_literal_make(c, position, compared(op, i, j) ? 1.0 : 0.0, type);
        switch (op) {
        case Token_Kind::PLUS: v = static_cast<int64_t>(u + w); break;
        case Token_Kind::MINUS: v = static_cast<int64_t>(u - w); break;
        case Token_Kind::MUL: v = static_cast<int64_t>(u * w); break;
        case Token_Kind::DIV:
        case Token_Kind::REM:
            if (j == 0) {
                error(c, position.offset, "Division by zero");
                return nullptr;
            }
            if (j == -1 && i == INT64_MIN) {
                error(c, position.offset, "Expression: '%lld / %lld' overflows", static_cast<long long>(i),
                      static_cast<long long>(j));
                return nullptr;
            }
            v = op == Token_Kind::DIV ? i / j : i % j;
            break;
        case Token_Kind::SHL:
            if (w > 31) return nullptr;
            v = static_cast<int64_t>(u << j);
            break;
        case Token_Kind::SHR:
            if (w > 31) return nullptr;
            v = i >> j;
            break;
        case Token_Kind::BITAND: v = i & j; break;
        case Token_Kind::BITOR: v = i | j; break;
        case Token_Kind::BITXOR: v = i ^ j; break;
        default: return nullptr;
        }
        return expression_literal_make(c, position, static_cast<double>(v), type);
    }
    if (k == Number_Kind::FLOAT && b->type->number_kind() == Number_Kind::FLOAT) {
        if (comparison(op)) return expression_literal_make(c, position, compared(op, x, y) ? 1.0 : 0.0, type);
        switch (op) {
        case Token_Kind::PLUS: return expression_literal_make(c, position, x + y, type);
        case Token_Kind::MINUS: return expression_literal_make(c, position, x - y, type);
        case Token_Kind::MUL: return expression_literal_make(c, position, x * y, type);
        case Token_Kind::DIV: return expression_literal_make(c, position, x / y, type);
        default: return nullptr;
        }
    }
    return nullptr;
}

}  // namespace

Expression* expression_binary_make(Compilation& c, Position position, Expression* lhs, Token_Kind op, Expression* rhs,
                                   Type* type) {
    if (Expression* simpler = expression_binary_simplify(c, position, lhs, op, rhs, type)) return simpler;
    if (Expression* folded = fold_binary(c, position, lhs, op, rhs, type)) return folded;
    auto* x = make_expression<Expression_Binary>(c, tag_Expression_Binary, position, type);
    x->lhs = lhs;
    x->op = op;
    x->rhs = rhs;
    x->expression.op_description_fn = binary_description;
    Expression* node = &x->expression;
    if ((op == Token_Kind::EQEQ || op == Token_Kind::NE) && lhs->type->number_kind() == Number_Kind::FLOAT &&
        rhs->type->number_kind() == Number_Kind::FLOAT) {
        report(c, D::SUGGESTION, position.offset,
               "Impercise floating-point comparison: '%s'. Should be rewritten as: 'abs(%s - %s) %c M_EPSILON'",
               text(node).c_str(), text(lhs).c_str(), text(rhs).c_str(), op == Token_Kind::EQEQ ? '<' : '>');
    }
    if (comparison(op) && analysis_is_same_expression(lhs, rhs)) {
        report(c, D::SUGGESTION, position.offset,
               "Identical sub-expressions to the left and to the right of the '%s' operator.", op_text(op));
    }
    return node;
}

bool expression_assigned_variable(Compilation& c, Expression* e, Variable** variable) {
    for (int guard = 0; guard < 4096; ++guard) {
        if (is(e, tag_Expression_Access)) {
            e = as<Expression_Access>(e)->base;
            continue;
        }
        if (is(e, tag_Expression_Index)) {
            e = as<Expression_Index>(e)->base;
            continue;
        }
        if (is(e, tag_Expression_Swizzle)) {
            const auto* s = as<Expression_Swizzle>(e);
            bool seen[4] = {};
            for (int i = 0; i < s->components.len; ++i) {
                const int k = static_cast<int>(s->components.data[i]) & 3;
                if (seen[k]) {
                    error(c, e->node.position.offset, "Cannot assign to '%c' component more than once in a swizzle",
                          "xyzw"[k]);
                }
                seen[k] = true;
            }
            e = s->base;
            continue;
        }
        if (is(e, tag_Expression_Reference_Variable)) {
            Variable* v = as<Expression_Reference_Variable>(e)->variable;
            const std::string n(v->symbol.name);
            if (v->modifiers.flags & bit(Modifier_Flag::CONST)) {
                error(c, e->node.position.offset, "Cannot modify '%s' variable '%s'", "const", n.c_str());
                return false;
            }
            if (v->modifiers.flags & bit(Modifier_Flag::UNIFORM)) {
                error(c, e->node.position.offset, "Cannot modify '%s' variable '%s'", "uniform", n.c_str());
                return false;
            }
            if ((v->modifiers.flags & bit(Modifier_Flag::IN)) && v->storage == Variable_Storage::GLOBAL) {
                error(c, e->node.position.offset, "Cannot modify 'in' variable '%s'", n.c_str());
                return false;
            }
            *variable = v;
            return true;
        }
        break;
    }
    error(c, e->node.position.offset, "Cannot assign to '%s'", text(e).c_str());
    return false;
}

Expression* expression_binary_convert(Compilation& c, Position position, Expression* lhs, Token_Kind op,
                                      Expression* rhs) {
    if (!lhs || !rhs) return nullptr;
    Type* lt = lhs->type;
    Type* rt = rhs->type;
    const auto int_literal = [](const Expression* e) {
        return is(e, tag_Expression_Literal) && is_integer_kind(e->type->number_kind());
    };
    if (int_literal(lhs) && is_integer_kind(rhs->type->number_kind())) lt = rhs->type;
    if (int_literal(rhs) && is_integer_kind(lhs->type->number_kind())) rt = lhs->type;
    if (is_assignment(op)) {
        Variable* v = nullptr;
        if (!expression_assigned_variable(c, lhs, &v)) return nullptr;
    }
    const Operand_Types o = binary_operand_types(reg(c), op, lt, rt);
    if (!o.ok || o.lhs->kind == Type_Kind::VOID || o.rhs->kind == Type_Kind::VOID ||
        o.result->kind == Type_Kind::VOID) {
        error(c, position.offset, "The binary operator '%s' cannot be applied to types: '%s' and '%s'", op_text(op),
              tname(lt).c_str(), tname(rt).c_str());
        return nullptr;
    }
    if (is_assignment(op) && is_opaque_kind(lhs->type->component_type()->kind)) {
        error(c, position.offset, "Cannot assign to variable with opaque type '%s'", tname(lhs->type).c_str());
        return nullptr;
    }
    Expression *cl = nullptr, *cr = nullptr;
    if (!expression_coerce(c, o.lhs, lhs, &cl)) return nullptr;
    if (!expression_coerce(c, o.rhs, rhs, &cr)) return nullptr;
    return expression_binary_make(c, position, cl, op, cr, o.result);
}

// Swizzles, indexing and field access.
namespace {

Expression* swizzle_node(Compilation& c, Position position, Expression* base, const Component_Array& comps) {
    Type* t = registry_type_of_shape(reg(c), base->type->component_type(), comps.len, 1);
    auto* s = make_expression<Expression_Swizzle>(c, tag_Expression_Swizzle, position, t);
    s->base = base;
    s->components = comps;
    s->expression.op_description_fn = swizzle_description;
    return &s->expression;
}

Expression* expression_swizzle_make(Compilation& c, Position position, Expression* b, Component_Array comps,
                                    int depth = 0);

// A swizzle of a constructor picks the constructor's arguments instead.
Expression* expression_swizzle_optimize(Compilation& c, Position position, Expression* r, const Component_Array& comps,
                                        int depth) {
    const auto& args = *as<Expression_Constructor>(r)->arguments;
    struct Slot {
        int argument;
        int component;
    };
    std::vector<Slot> slots;
    for (size_t i = 0; i < args.size(); ++i) {
        const Type* t = args[i]->type;
        if (!t->is_scalar() && !t->is_vector()) return nullptr;
        const int64_t n = t->is_scalar() ? 1 : t->columns();
        for (int64_t k = 0; k < n && slots.size() < 4; ++k) slots.push_back({static_cast<int>(i), static_cast<int>(k)});
    }
    std::vector<int> uses(args.size(), 0);
    for (int i = 0; i < comps.len; ++i) {
        const auto k = static_cast<size_t>(comps.data[i]);
        if (k >= slots.size()) return nullptr;
        ++uses[static_cast<size_t>(slots[k].argument)];
    }
    for (size_t i = 0; i < args.size(); ++i) {
        if (uses[i] >= 2 && (!expression_is_simple(args[i]) || expression_has_side_effects(args[i]))) return nullptr;
        if (uses[i] == 0 && expression_has_side_effects(args[i])) return nullptr;
    }
    struct Group {
        int argument;
        Component_Array components;
    };
    std::vector<Group> groups;
    for (int i = 0; i < comps.len; ++i) {
        const Slot& s = slots[static_cast<size_t>(comps.data[i])];
        const bool scalar = args[static_cast<size_t>(s.argument)]->type->is_scalar();
        if (!scalar && !groups.empty() && groups.back().argument == s.argument && groups.back().components.len < 4) {
            Component_Array& g = groups.back().components;
            g.data[g.len++] = static_cast<Component>(s.component);
            continue;
        }
        if (groups.size() == 4) return nullptr;
        Group g{s.argument, {}};
        g.components.data[g.components.len++] = static_cast<Component>(s.component);
        groups.push_back(g);
    }
    std::vector<Expression*> parts;
    for (const Group& g : groups) {
        Expression* a = args[static_cast<size_t>(g.argument)];
        parts.push_back(a->type->is_scalar() ? a : expression_swizzle_make(c, position, a, g.components, depth + 1));
    }
    Type* shape = registry_type_of_shape(reg(c), r->type->component_type(), comps.len, 1);
    if (shape->kind == Type_Kind::VOID) return nullptr;
    return expression_constructor_compound_make(c, position, shape, parts);
}

Expression* expression_swizzle_make(Compilation& c, Position position, Expression* b, Component_Array comps,
                                    int depth) {
    Type* t = b->type;
    if (t->is_scalar()) {
        return expression_constructor_splat_make(c, position, registry_type_of_shape(reg(c), t, comps.len, 1), b);
    }
    bool identity = comps.len == t->columns();
    for (int i = 0; identity && i < comps.len; ++i) identity = static_cast<int>(comps.data[i]) == i;
    if (identity) {
        std::string letters;
        component_array_description(comps, letters);
        report(c, D::WARNING, b->node.position.offset, "Suspicious swizzle: '%s.%s' is the same as '%s' (type is '%s')",
               text(b).c_str(), letters.c_str(), text(b).c_str(), tname(t).c_str());
        set_position(b, position);
        return b;
    }
    if (is(b, tag_Expression_Swizzle) && depth < 8) {
        const auto* inner = as<Expression_Swizzle>(b);
        Component_Array composed;
        composed.len = comps.len;
        for (int i = 0; i < comps.len; ++i) composed.data[i] = inner->components.data[static_cast<int>(comps.data[i])];
        return expression_swizzle_make(c, position, inner->base, composed, depth + 1);
    }
    Expression* r = expression_resolve_const(b);
    if (is(r, tag_Expression_Constructor_Compound_Cast) && depth < 8) {
        Type* w = registry_type_of_shape(reg(c), r->type->component_type(), comps.len, 1);
        Expression* h = expression_swizzle_make(c, position, as<Expression_Constructor>(r)->argument, comps, depth + 1);
        return w->columns_fn && w->kind != Type_Kind::VOID && w->columns() < 2
                   ? expression_constructor_scalar_cast_make(c, position, w, h)
                   : expression_constructor_compound_cast_make(c, position, w, h);
    }
    if (is(r, tag_Expression_Constructor_Compound) && depth < 8) {
        if (Expression* o = expression_swizzle_optimize(c, position, r, comps, depth)) return o;
    }
    if (is(r, tag_Expression_Constructor_Splat)) {
        return expression_constructor_splat_make(
            c, position, registry_type_of_shape(reg(c), r->type->component_type(), comps.len, 1),
            as<Expression_Constructor>(r)->argument);
    }
    return swizzle_node(c, position, b, comps);
}

int component_of(uint32_t ch) {
    const char* letters = "xyzwrgbastpq01";
    for (int i = 0; i < 14; ++i)
        if (static_cast<uint32_t>(static_cast<unsigned char>(letters[i])) == ch) return i;
    return -1;
}

}  // namespace

Expression* expression_swizzle_convert(Compilation& c, Position position, Expression* e, std::string_view name,
                                       int32_t name_offset) {
    Type* t = e->type;
    if (!t->is_vector() && !t->is_scalar()) {
        if (t->is_struct()) {
            const auto& fields = t->fields();
            for (size_t i = 0; i < fields.size(); ++i) {
                if (fields[i].name == name)
                    return expression_access_make(c, position, e, static_cast<int>(i), Access_Kind::DEFAULT);
            }
        }
        const std::string n(name);
        error(c, position.offset, "Type '%s' does not have a field named '%s'", tname(t).c_str(), n.c_str());
        return expression_poison_make(c, position);
    }
    std::vector<int> comps;
    for (size_t i = 0; i < name.size();) {
        const unsigned char b = static_cast<unsigned char>(name[i]);
        uint32_t cp = b;
        size_t width = 1;
        if (b >= 0x80) {
            // Anything outside the fourteen letters is reported the same; a
            // multi-byte character is shown as its replacement.
            cp = 0xFFFD;
            width = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            width = std::min(width, name.size() - i);
        }
        const int k = component_of(cp);
        if (k < 0) {
            error(c, name_offset + static_cast<int32_t>(i), "Unknown swizzle component '%c'",
                  cp < 0x80 ? static_cast<char>(cp) : '?');
            return expression_poison_make(c, position);
        }
        comps.push_back(k);
        i += width;
    }
    if (comps.size() > 4) {
        error(c, name_offset + 4, "Too many components in swizzle");
        return expression_poison_make(c, position);
    }
    static const char* const domains[] = {"position", "color", "coordinate"};
    int domain = -1;
    for (size_t i = 0; i < comps.size(); ++i) {
        if (comps[i] >= 12) continue;
        const int d = comps[i] / 4;
        if (domain < 0) {
            domain = d;
        } else if (d != domain) {
            error(c, name_offset + static_cast<int32_t>(i), "Cannot use swizzle '%c' in %s domain",
                  "xyzwrgbastpq01"[comps[i]], domains[domain]);
            return expression_poison_make(c, position);
        }
    }
    Type* u = t->scalar_type_for_literal();
    if (!u->is_vector() && !u->is_scalar()) {
        error(c, position.offset, "Cannot swizzle expression: '%s' of type '%s'", text(e).c_str(), tname(u).c_str());
        return expression_poison_make(c, position);
    }
    Component_Array letters;
    bool has_digit = false;
    for (size_t i = 0; i < comps.size(); ++i) {
        if (comps[i] >= 12) {
            has_digit = true;
            continue;
        }
        if (comps[i] % 4 >= u->columns()) {
            error(c, name_offset + static_cast<int32_t>(i), "Unknown swizzle component");
            return expression_poison_make(c, position);
        }
        letters.data[letters.len++] = static_cast<Component>(comps[i] % 4);
    }
    if (letters.len == 0) {
        error(c, name_offset, "Swizzle must contain at least one of 'xyzw'");
        return expression_poison_make(c, position);
    }
    Expression* coerced = nullptr;
    if (!expression_coerce(c, u, e, &coerced)) return expression_poison_make(c, position);
    Expression* s = expression_swizzle_make(c, position, coerced, letters);
    if (!has_digit) return s;
    std::vector<Expression*> list{s};
    int64_t slots = s->type->slot_count();
    int one_slot = -1, zero_slot = -1;
    Component_Array map;
    int letter = 0;
    for (const int k : comps) {
        if (k == 13 && one_slot < 0) {
            list.push_back(expression_literal_make(c, position, 1.0, u->component_type()));
            one_slot = static_cast<int>(slots++);
        } else if (k == 12 && zero_slot < 0) {
            list.push_back(expression_literal_make(c, position, 0.0, u->component_type()));
            zero_slot = static_cast<int>(slots++);
        }
        map.data[map.len++] = static_cast<Component>(k == 13 ? one_slot : k == 12 ? zero_slot : letter++);
    }
    Type* shape = registry_type_of_shape(reg(c), u->component_type(), slots, 1);
    if (shape->kind == Type_Kind::VOID) return expression_poison_make(c, position);
    Expression* compound = expression_constructor_compound_make(c, position, shape, list);
    Expression* r = expression_swizzle_make(c, position, compound, map);
    return r ? r : expression_poison_make(c, position);
}

bool array_size_check(Compilation& c, Type* type, Position position, Position size_position, int64_t size,
                      int64_t* out) {
    *out = 0;
    if (is_opaque_kind(type->kind)) {
        error(c, position.offset, "Cannot have an array of type '%s'", tname(type).c_str());
        return false;
    }
    if (type->kind == Type_Kind::VOID) {
        error(c, position.offset, "Cannot have an array of type 'void'");
        return false;
    }
    if (size < 1) {
        error(c, size_position.offset, "An array must have a positive non-zero size");
        return false;
    }
    *out = size;
    return true;
}

namespace {

// An index on a type reference names an array type (a constructor callee).
Expression* index_type(Compilation& c, Position position, Expression* b, Expression* index) {
    Type* t = as<Expression_Reference_Type>(b)->value;
    Expression* coerced = nullptr;
    if (!expression_coerce(c, reg(c).type_u32, index, &coerced)) return expression_poison_make(c, position);
    int64_t size = 0;
    if (!expression_constant_integer(coerced, &size)) {
        error(c, position.offset, "An array must have size with const integer type, got '%s' instead",
              tname(index->type).c_str());
        return expression_poison_make(c, position);
    }
    Type* inner = t;
    std::vector<int64_t> dims;
    while (inner->is_array()) {
        dims.push_back(inner->columns());
        inner = inner->component_type();
    }
    int64_t checked = 0;
    if (!array_size_check(c, inner, position, index->node.position, size, &checked))
        return expression_poison_make(c, position);
    if (checked > 2147483647) {
        error(c, position.offset, "The size '%d' is too large for an array", static_cast<int>(checked));
        return expression_poison_make(c, position);
    }
    dims.push_back(checked);
    Type* a = inner;
    for (size_t i = dims.size(); i-- > 0;) {
        bool made = false;
        a = type_array_make(c.scope, a, dims[i], &made);
        if (made && !symbol_table_add(c.scope, &a->symbol_base)) {
            const std::string n(a->name());
            error(c, position.offset, "Symbol '%s' was already defined", n.c_str());
        }
    }
    Expression* r = expression_reference_type_make(c, position, a);
    return r ? r : expression_poison_make(c, position);
}

Expression* expression_index_make(Compilation& c, Position position, Expression* b, Expression* index) {
    const Type* t = b->type;
    Type* type = t->component_type();
    if (t->is_matrix()) {
        type = t->component_type()->matches(reg(c).type_f32)
                   ? registry_type_of_shape(reg(c), reg(c).type_f32, t->rows(), 1)
                   : registry_type_of_shape(reg(c), t->component_type(), t->rows(), 1);
    }
    auto* x = make_expression<Expression_Index>(c, tag_Expression_Index, position, type);
    x->base = b;
    x->index = index;
    x->expression.op_description_fn = index_description;
    return &x->expression;
}

}  // namespace

Expression* expression_index_convert(Compilation& c, Position position, Expression* b, Expression* index) {
    if (is(b, tag_Expression_Reference_Type)) return index_type(c, position, b, index);
    Type* t = b->type;
    if (!t->is_array() && !t->is_matrix() && !t->is_vector()) {
        error(c, b->node.position.offset, "Cannot index non-array type: '%s'", tname(t).c_str());
        return expression_poison_make(c, position);
    }
    if (!is_integer_kind(index->type->number_kind())) {
        error(c, b->node.position.offset, "Cannot index '%s' with expression of type: '%s'", text(b).c_str(),
              tname(index->type).c_str());
        return expression_poison_make(c, position);
    }
    Expression* k = expression_resolve_const(index);
    if (is(k, tag_Expression_Literal) && is_integer_kind(k->type->number_kind())) {
        const double v = as<Expression_Literal>(k)->value;
        const int64_t n = std::fabs(v) < 9e18 ? static_cast<int64_t>(v) : -1;
        if (n < 0 || (!t->is_unsized_array() && n >= t->columns())) {
            error(c, k->node.position.offset, "Out of bounds index '%d' for type '%s'. The valid range is '0..%d'",
                  static_cast<int>(n), tname(t).c_str(), static_cast<int>(t->columns() - 1));
            return expression_poison_make(c, position);
        }
        if (t->is_vector()) {
            Component_Array one;
            one.data[0] = static_cast<Component>(n);
            one.len = 1;
            return expression_swizzle_make(c, position, b, one);
        }
        Expression* rb = expression_resolve_const(b);
        if (t->is_array() && !expression_has_side_effects(b) && is(rb, tag_Expression_Constructor_Array))
            return (*as<Expression_Constructor>(rb)->arguments)[static_cast<size_t>(n)];
        index = k;
    }
    return expression_index_make(c, position, b, index);
}

// Calls: a function reference picks the cheapest overload, a type reference
// constructs.
namespace {

// The number kind of an image's texels: "iimage" signed, "uimage" unsigned,
// the others float.
Number_Kind image_texel_kind(const Type* image) {
    const std::string_view n = image->resolve()->name();
    if (n.size() > 1 && n[0] == 'i' && n[1] == 'i') return Number_Kind::SIGNED;
    if (n.size() > 1 && n[0] == 'u' && n[1] == 'i') return Number_Kind::UNSIGNED;
    return Number_Kind::FLOAT;
}

bool is_image_atomic(Intrinsic k) {
    switch (k) {
    case Intrinsic::IMAGEATOMICADD:
    case Intrinsic::IMAGEATOMICMIN:
    case Intrinsic::IMAGEATOMICMAX:
    case Intrinsic::IMAGEATOMICAND:
    case Intrinsic::IMAGEATOMICOR:
    case Intrinsic::IMAGEATOMICXOR:
    case Intrinsic::IMAGEATOMICEXCHANGE:
    case Intrinsic::IMAGEATOMICCOMPSWAP: return true;
    default: return false;
    }
}

// The parameter of a sampling function that GLSL takes only as a constant
// expression, or nullptr.
const char* constant_parameter(Intrinsic k) {
    switch (k) {
    case Intrinsic::TEXTUREOFFSET:
    case Intrinsic::TEXELFETCHOFFSET:
    case Intrinsic::TEXTUREPROJOFFSET:
    case Intrinsic::TEXTURELODOFFSET:
    case Intrinsic::TEXTUREPROJLODOFFSET:
    case Intrinsic::TEXTUREGRADOFFSET:
    case Intrinsic::TEXTUREPROJGRADOFFSET: return "offset";
    case Intrinsic::TEXTUREGATHEROFFSETS: return "offsets";
    default: return nullptr;
    }
}

// An l-value whose root is a variable declared `in`.
bool is_input_lvalue(const Expression* e) {
    for (int depth = 0; e && depth < 64; ++depth) {
        if (is(e, tag_Expression_Reference_Variable))
            return as<Expression_Reference_Variable>(e)->variable->modifiers.flags & bit(Modifier_Flag::IN);
        if (is(e, tag_Expression_Index)) {
            e = as<Expression_Index>(e)->base;
        } else if (is(e, tag_Expression_Access)) {
            e = as<Expression_Access>(e)->base;
        } else if (is(e, tag_Expression_Swizzle)) {
            e = as<Expression_Swizzle>(e)->base;
        } else {
            return false;
        }
    }
    return false;
}

// The rules GLSL puts on some built-in functions' arguments, which their
// prototypes cannot say.
bool intrinsic_arguments_check(Compilation& c, Position position, const Function_Declaration* f,
                               const std::vector<Expression*>& args, Type* return_type) {
    const Intrinsic k = f->intrinsic;
    const std::string name(f->symbol.name);
    if (is_image_atomic(k) && !args.empty()) {
        // GLSL's image atomics take and give the image's own kind; the
        // language converts between its two integer kinds, never between
        // integers and floats.
        const bool float_image = image_texel_kind(args[0]->type) == Number_Kind::FLOAT;
        const bool float_data = return_type->number_kind() == Number_Kind::FLOAT;
        if (float_image != float_data) {
            error(c, position.offset, "Cannot call '%s' with '%s' data on image type '%s'", name.c_str(),
                  tname(return_type).c_str(), tname(args[0]->type).c_str());
            return false;
        }
    }
    for (size_t i = 0; i < args.size() && i < f->parameters.size(); ++i) {
        const std::string_view parameter = f->parameters[i]->symbol.name;
        const char* constant = constant_parameter(k);
        const bool must_be_constant =
            (constant && parameter == constant) ||
            (parameter == "comp" && (k == Intrinsic::TEXTUREGATHER || k == Intrinsic::TEXTUREGATHEROFFSET ||
                                     k == Intrinsic::TEXTUREGATHEROFFSETS));
        if (must_be_constant && !expression_is_constant(expression_resolve_const(args[i]))) {
            error(c, position.offset, "The '%s' argument of '%s' must be a constant expression",
                  std::string(parameter).c_str(), name.c_str());
            return false;
        }
    }
    if ((k == Intrinsic::INTERPOLATEATCENTROID || k == Intrinsic::INTERPOLATEATSAMPLE ||
         k == Intrinsic::INTERPOLATEATOFFSET) &&
        !args.empty() && !is_input_lvalue(args[0])) {
        error(c, position.offset, "The interpolant of '%s' must be an input variable, got '%s'", name.c_str(),
              text(args[0]).c_str());
        return false;
    }
    return true;
}

}  // namespace

Expression* expression_function_call_make(Compilation& c, Position position, Expression* callee,
                                          std::vector<Expression*>& args) {
    if (is(callee, tag_Expression_Poison)) {
        set_position(callee, position);
        return callee;
    }
    if (is(callee, tag_Expression_Reference_Type)) {
        return expression_constructor_convert(c, position, as<Expression_Reference_Type>(callee)->value, args, true);
    }
    if (!is(callee, tag_Expression_Reference_Function)) {
        error(c, position.offset, "Cannot call non-function: '%s'", text(callee).c_str());
        return nullptr;
    }
    Function_Declaration* best = nullptr;
    Final_Types best_types;
    int64_t best_promotion = 0, best_demotion = 0;
    Function_Declaration* head = as<Expression_Reference_Function>(callee)->overload;
    const std::string name(head->symbol.name);
    if (!head->overload) {
        // A single declaration is not ranked: an argument that does not
        // convert is refused by the conversion below, which names both types.
        if (head->parameters.size() != args.size()) {
            error(c, position.offset, "Cannot call '%s' (expected %d %s, but got %d)", name.c_str(),
                  static_cast<int>(head->parameters.size()), head->parameters.size() > 1 ? "arguments" : "argument",
                  static_cast<int>(args.size()));
            return nullptr;
        }
        best_types = function_declaration_determine_final_types(head, args);
        if (best_types.ok) best = head;
    }
    int guard = 0;
    for (Function_Declaration* f = head->overload ? head : nullptr; f && guard < 100000; f = f->overload, ++guard) {
        if (f->parameters.size() != args.size()) continue;
        Final_Types ft = function_declaration_determine_final_types(f, args);
        if (!ft.ok) continue;
        int64_t promotion = 0, demotion = 0;
        bool possible = true;
        for (size_t i = 0; i < args.size() && possible; ++i) {
            const Type_Coercion_Cost cost = type_coercion_cost(args[i]->type, ft.parameters[i]);
            possible = !cost.impossible;
            promotion += cost.promotion;
            demotion += cost.demotion;
        }
        if (!possible) continue;
        // The chain runs from the newest declaration to the oldest, and a tie
        // goes to the one declared first.
        if (!best || demotion < best_demotion || (demotion == best_demotion && promotion <= best_promotion)) {
            best = f;
            best_types = ft;
            best_promotion = promotion;
            best_demotion = demotion;
        }
    }
    if (!best) {
        // Also where the generic parameter types of a single declaration
        // cannot be fixed, so the refusal is never silent.
        error(c, position.offset, "No matching function '%s' for call", name.c_str());
        return nullptr;
    }
    if (name == "main") {
        error(c, position.offset, "Cannot call 'main'");
        return nullptr;
    }
    for (size_t i = 0; i < args.size(); ++i) {
        Expression* r = nullptr;
        if (!expression_coerce(c, best_types.parameters[i], args[i], &r)) return nullptr;
        args[i] = r;
    }
    if (best->intrinsic != Intrinsic::NONE &&
        !intrinsic_arguments_check(c, position, best, args, best_types.return_type))
        return nullptr;
    if (best->intrinsic != Intrinsic::NONE) {
        if (Expression* folded = fold_intrinsic(c, position, best, args, best_types.return_type)) return folded;
    }
    auto* x =
        make_expression<Expression_Function_Call>(c, tag_Expression_Function_Call, position, best_types.return_type);
    new (&x->arguments) Pmr_Vector<Expression*>(args.begin(), args.end(), c.memory);
    x->function = best;
    x->expression.op_description_fn = call_description;
    return &x->expression;
}

namespace {
bool same_expression_at(const Expression* a, const Expression* b, int depth);
}  // namespace

bool analysis_is_same_expression(const Expression* a, const Expression* b) { return same_expression_at(a, b, 0); }

void expression_children(const Expression* e, std::vector<const Expression*>& out) {
    any_child(e, [&](const Expression* x) {
        out.push_back(x);
        return false;
    });
}

namespace {

bool same_components(const Component_Array& a, const Component_Array& b) {
    if (a.len != b.len) return false;
    for (int i = 0; i < a.len; ++i)
        if (a.data[i] != b.data[i]) return false;
    return true;
}

// Two declarations of the same name whose parameters have matching types;
// return types and modifiers are not compared.
bool same_function(const Function_Declaration* a, const Function_Declaration* b) {
    if (a == b) return true;
    if (!a || !b || a->symbol.name != b->symbol.name || a->parameters.size() != b->parameters.size()) return false;
    for (size_t i = 0; i < a->parameters.size(); ++i)
        if (!a->parameters[i]->symbol.type->matches(b->parameters[i]->symbol.type)) return false;
    return true;
}

bool same_expression_at(const Expression* a, const Expression* b, int depth) {
    if (!a || !b) return a == b;
    if (depth > walk_depth_limit) return false;
    if (a == b) return true;
    if (a->node.id != b->node.id || !a->type->matches(b->type)) return false;
    const Record_Tag* t = a->node.id;
    if (t == &tag_Expression_Poison) return true;
    if (t == &tag_Expression_Literal) return as<Expression_Literal>(a)->value == as<Expression_Literal>(b)->value;
    if (t == &tag_Expression_Reference_Variable)
        return as<Expression_Reference_Variable>(a)->variable == as<Expression_Reference_Variable>(b)->variable;
    if (t == &tag_Expression_Reference_Type)
        return as<Expression_Reference_Type>(a)->value == as<Expression_Reference_Type>(b)->value;
    if (t == &tag_Expression_Reference_Function)
        return as<Expression_Reference_Function>(a)->overload == as<Expression_Reference_Function>(b)->overload;
    if (t == &tag_Expression_Prefix && as<Expression_Prefix>(a)->op != as<Expression_Prefix>(b)->op) return false;
    if (t == &tag_Expression_Postfix && as<Expression_Postfix>(a)->op != as<Expression_Postfix>(b)->op) return false;
    if (t == &tag_Expression_Binary && as<Expression_Binary>(a)->op != as<Expression_Binary>(b)->op) return false;
    if (t == &tag_Expression_Access && as<Expression_Access>(a)->index != as<Expression_Access>(b)->index) return false;
    if (t == &tag_Expression_Swizzle &&
        !same_components(as<Expression_Swizzle>(a)->components, as<Expression_Swizzle>(b)->components))
        return false;
    if (t == &tag_Expression_Function_Call &&
        !same_function(as<Expression_Function_Call>(a)->function, as<Expression_Function_Call>(b)->function))
        return false;
    std::vector<const Expression*> ca, cb;
    any_child(a, [&](const Expression* e) {
        ca.push_back(e);
        return false;
    });
    any_child(b, [&](const Expression* e) {
        cb.push_back(e);
        return false;
    });
    if (ca.size() != cb.size()) return false;
    for (size_t i = 0; i < ca.size(); ++i)
        if (!same_expression_at(ca[i], cb[i], depth + 1)) return false;
    return true;
}

}  // namespace

}  // namespace ksl
