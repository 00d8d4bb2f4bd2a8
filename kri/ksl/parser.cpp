#include "kri/ksl/parser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "base/log.h"

namespace ksl {

namespace {

using D = Diagnostic_Severity;
using K = Token_Kind;

Registry& reg(Parser& p) { return *p.compilation->registry; }
Reporter& rep(Parser& p) { return *p.compilation->reporter; }
Compilation& comp(Parser& p) { return *p.compilation; }

Token* skip(Token* t) {
    while (t && token_is_trivia(t->kind) && t->next) t = t->next;
    return t;
}

Token* read(Parser& p) {
    if (p.peeked) return p.peeked;
    Token* t = skip(p.cursor);
    if (t->kind != K::EOF_ && t->next)
        p.cursor = skip(t->next);
    else
        p.cursor = t;
    return t;
}

Token* peek(Parser& p) {
    p.peeked = read(p);
    return p.peeked;
}

Token* next(Parser& p) {
    Token* t = read(p);
    p.peeked = nullptr;
    return t;
}

bool accept(Parser& p, K kind, Token** out = nullptr) {
    Token* t = peek(p);
    if (t->kind != kind) return false;
    p.peeked = nullptr;
    if (out) *out = t;
    return true;
}

std::string str(std::string_view s) { return std::string(s); }

bool expect(Parser& p, K kind, const char* description, Token** out = nullptr) {
    Token* t = next(p);
    if (out) *out = t;
    if (t->kind == kind) return true;
    reporter_report_diagnostic(rep(p), D::ERROR, t->position.offset, "Expected %s, but got '%s'", description,
                               str(t->text).c_str());
    p.failed = true;
    return false;
}

// The token after what was read: peeked when set, else the cursor.
Token* upcoming(Parser& p) { return p.peeked ? p.peeked : skip(p.cursor); }
int32_t next_offset(Parser& p) { return upcoming(p)->position.offset; }
Position span_from(Parser& p, int32_t start) { return {start, next_offset(p) - start}; }

bool names_type(Parser& p, std::string_view name) {
    Symbol* s = symbol_table_lookup(comp(p).scope, name);
    return s && s->base.id == &tag_Type;
}

bool expect_identifier(Parser& p, Token** out) {
    if (!expect(p, K::IDENTIFIER, "an identifier", out)) return false;
    if (comp(p).scope->is_builtin && names_type(p, (*out)->text)) {
        reporter_report_diagnostic(rep(p), D::ERROR, (*out)->position.offset,
                                   "Expected an identifier, but got type '%s'", str((*out)->text).c_str());
        p.failed = true;
        return false;
    }
    return true;
}

bool accept_name(Parser& p, Token** out) {
    Token* t = peek(p);
    if (t->kind != K::IDENTIFIER) return false;
    if (comp(p).scope->is_builtin && names_type(p, t->text)) return false;
    p.peeked = nullptr;
    *out = t;
    return true;
}

bool stack_overflow(Parser& p) {
    if (p.depth < parser_depth_limit) return false;
    reporter_report_diagnostic(rep(p), D::ERROR, skip(p.cursor)->position.offset, "Stack overflow");
    p.failed = true;
    return true;
}

struct Depth_Guard {
    Parser& p;
    int saved;
    explicit Depth_Guard(Parser& parser) : p(parser), saved(parser.depth) { ++p.depth; }
    ~Depth_Guard() { p.depth = saved; }
};

struct Scope_Guard {
    Compilation& c;
    Symbol_Table* saved;
    explicit Scope_Guard(Compilation& compilation) : c(compilation), saved(compilation.scope) {
        c.scope = symbol_table_make(saved, saved->is_builtin, saved->memory);
    }
    ~Scope_Guard() { c.scope = saved; }
};

// Number syntax.
int digit_value(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'z') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'Z') return ch - 'A' + 10;
    return 99;
}

struct Integer {
    bool valid = false;
    bool huge = false;  // beyond 64 bits
    uint64_t value = 0;
};

Integer parse_integer(std::string_view s) {
    Integer r;
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() >= 3 && s[0] == '0') {
        const char b = s[1];
        const int bases[] = {2, 8, 10, 16, 12};
        const char* prefixes = "bodxz";
        if (const char* f = std::strchr(prefixes, b); f && b) {
            base = bases[f - prefixes];
            s.remove_prefix(2);
        }
    }
    bool any = false;
    for (const char ch : s) {
        if (ch == '_') continue;
        const int d = digit_value(ch);
        if (d >= base) return r;
        any = true;
        uint64_t v;
        if (__builtin_mul_overflow(r.value, static_cast<uint64_t>(base), &v) ||
            __builtin_add_overflow(v, static_cast<uint64_t>(d), &v)) {
            r.huge = true;
        }
        r.value = v;
    }
    r.valid = any;
    if (negative) r.value = 0 - r.value;
    return r;
}

bool parse_float(std::string_view s, double* out) {
    std::string clean;
    size_t i = 0;
    const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    if (hex) {
        clean = "0x";
        i = 2;
    }
    int digits = 0, dots = 0;
    for (; i < s.size(); ++i) {
        const char ch = s[i];
        if (ch == '_') continue;
        if (ch == '.') {
            if (++dots > 1) return false;
            clean += ch;
            continue;
        }
        const bool is_digit = hex ? std::isxdigit(static_cast<unsigned char>(ch)) != 0 : (ch >= '0' && ch <= '9');
        if (!is_digit) break;
        ++digits;
        clean += ch;
    }
    if (digits == 0) return false;
    if (i < s.size()) {
        const char e = s[i];
        if (hex ? (e != 'p' && e != 'P') : (e != 'e' && e != 'E')) return false;
        clean += e;
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) clean += s[i++];
        int exponent_digits = 0;
        for (; i < s.size(); ++i) {
            if (s[i] == '_') continue;
            if (s[i] < '0' || s[i] > '9') return false;
            clean += s[i];
            ++exponent_digits;
        }
        if (exponent_digits == 0) return false;
    } else if (hex) {
        return false;
    }
    *out = std::strtod(clean.c_str(), nullptr);
    return true;
}

// Modifiers and layout qualifiers.
struct Qualifier {
    const char* names[2];
};
constexpr Qualifier qualifiers[layout_flag_count] = {
    {{"location", nullptr}},     {{"binding", nullptr}},      {{"builtin", nullptr}},     {{"local_size_x", nullptr}},
    {{"local_size_y", nullptr}}, {{"local_size_z", nullptr}}, {{"rgba_unorm8", "rgba8"}}, {{"rgba_unorm16", "rgba16"}},
    {{"rgba_u8", "rgba8ui"}},    {{"rgba_u16", "rgba16ui"}},  {{"rgba_u32", "rgba32ui"}}, {{"rgba_f16", "rgba16f"}},
    {{"rgba_f32", "rgba32f"}},   {{"rg_unorm8", "rg8"}},      {{"rg_unorm16", "rg16"}},   {{"rg_u8", "rg8ui"}},
    {{"rg_u16", "rg16ui"}},      {{"rg_u32", "rg32ui"}},      {{"rg_f16", "rg16f"}},      {{"rg_f32", "rg32f"}},
    {{"r_unorm8", "r8"}},        {{"r_unorm16", "r16"}},      {{"r_u8", "r8ui"}},         {{"r_u16", "r16ui"}},
    {{"r_u32", "r32ui"}},        {{"r_f16", "r16f"}},         {{"r_f32", "r32f"}},        {{"std430", nullptr}},
};

Modifier_Flags modifier_bits(K kind) {
    using F = Modifier_Flag;
    switch (kind) {
    case K::IN: return bit(F::IN);
    case K::OUT: return bit(F::OUT);
    case K::INOUT: return bit(F::IN) | bit(F::OUT);
    case K::UNIFORM: return bit(F::UNIFORM);
    case K::CONST: return bit(F::CONST);
    case K::SHARED:
    case K::WORKGROUP: return bit(F::SHARED);
    case K::FLAT: return bit(F::FLAT);
    case K::NOPERSPECTIVE: return bit(F::NOPERSPECTIVE);
    case K::READONLY: return bit(F::READONLY);
    case K::WRITEONLY: return bit(F::WRITEONLY);
    case K::BUFFER: return bit(F::BUFFER);
    case K::RESTRICT: return bit(F::RESTRICT);
    case K::VOLATILE: return bit(F::VOLATILE);
    default: return 0;
    }
}

Modifiers parse_modifiers(Parser& p) {
    Modifiers m;
    const int32_t start = peek(p)->position.offset;
    int32_t end = -1;
    if (accept(p, K::LAYOUT)) {
        if (expect(p, K::LPAREN, "'('")) {
            for (;;) {
                Token* q = next(p);
                int row = -1;
                for (int i = 0; i < layout_flag_count && row < 0; ++i) {
                    for (const char* n : qualifiers[i].names)
                        if (n && q->text == n) row = i;
                }
                if (row < 0) {
                    reporter_report_diagnostic(rep(p), D::ERROR, q->position.offset, "Unknown layout qualifier: '%s'",
                                               str(q->text).c_str());
                } else {
                    const uint32_t b = 1u << row;
                    if (m.layout.flags & b)
                        reporter_report_diagnostic(rep(p), D::ERROR, q->position.offset,
                                                   "Layout qualifier '%s' appears more than once",
                                                   str(q->text).c_str());
                    m.layout.flags |= b;
                    if (row <= static_cast<int>(Layout_Flag::LOCAL_SIZE_Z)) {
                        Token* literal = nullptr;
                        if (!expect(p, K::EQ, "'='") || !expect(p, K::LITERAL_INT, "an integer literal", &literal))
                            break;
                        const Integer v = parse_integer(literal->text);
                        const auto value = static_cast<int64_t>(v.value);
                        if (!v.valid || value < 0 || literal->text.find_first_of("+-") == 0) {
                            reporter_report_diagnostic(rep(p), D::ERROR, literal->position.offset,
                                                       "Expected a non-negative integer literal, but got '%s'",
                                                       str(literal->text).c_str());
                        } else {
                            // Arguments beyond the int range are kept at the largest one.
                            const int stored = value > 2147483647 ? 2147483647 : static_cast<int>(value);
                            switch (static_cast<Layout_Flag>(row)) {
                            case Layout_Flag::LOCATION: m.layout.location = stored; break;
                            case Layout_Flag::BINDING: m.layout.binding = stored; break;
                            case Layout_Flag::BUILTIN: m.layout.builtin = static_cast<Builtin>(stored); break;
                            case Layout_Flag::LOCAL_SIZE_X: m.layout.local_size_x = stored; break;
                            case Layout_Flag::LOCAL_SIZE_Y: m.layout.local_size_y = stored; break;
                            default: m.layout.local_size_z = stored; break;
                            }
                        }
                    }
                }
                if (accept(p, K::RPAREN)) break;
                if (!expect(p, K::COMMA, "','")) break;
            }
        }
    }
    const int32_t after_layout = peek(p)->position.offset;
    for (;;) {
        Token* t = peek(p);
        const Modifier_Flags bits = modifier_bits(t->kind);
        if (!bits) break;
        next(p);
        if (m.flags & bits) {
            reporter_report_diagnostic(rep(p), D::ERROR, t->position.offset, "Duplicate modifier '%s'",
                                       str(t->text).c_str());
            break;
        }
        m.flags |= bits;
        end = t->position.offset;
    }
    if (end < 0) end = after_layout;
    m.position = {start, end - start};
    return m;
}

// Forward declarations of the grammar.
bool parse_expression(Parser& p, Expression** out);
bool parse_assignment(Parser& p, Expression** out);
bool parse_unary(Parser& p, Expression** out);
bool parse_statement(Parser& p, Statement** out);
bool parse_block(Parser& p, Statement** out);

Expression* poison(Parser& p, Position position) { return expression_poison_make(comp(p), position); }

Position join(const Expression* a, const Expression* b) {
    if (a->node.position.offset == -1 || b->node.position.offset == -1) return a->node.position;
    return {a->node.position.offset, b->node.position.offset + b->node.position.length - a->node.position.offset};
}

Expression* binary(Parser& p, Expression* lhs, K op, Expression* rhs) {
    const Position position = join(lhs, rhs);
    Expression* e = expression_binary_convert(comp(p), position, lhs, op, rhs);
    return e ? e : poison(p, position);
}

// The binary levels, loosest (logical xor) to tightest (multiplicative): each
// reads its operands with the next level and folds them left to right.
using Level = bool (*)(Parser&, Expression**);

bool binary_level(Parser& p, std::initializer_list<K> ops, Level operand, Expression** out) {
    Expression* left = nullptr;
    if (!operand(p, &left)) return false;
    for (;;) {
        const K op = peek(p)->kind;
        if (std::find(ops.begin(), ops.end(), op) == ops.end()) break;
        next(p);
        if (stack_overflow(p)) return false;
        Expression* right = nullptr;
        {
            Depth_Guard guard(p);
            if (!operand(p, &right)) return false;
        }
        left = binary(p, left, op, right);
    }
    *out = left;
    return true;
}

bool parse_multiplicative(Parser& p, Expression** out) {
    return binary_level(p, {K::MUL, K::DIV, K::REM}, parse_unary, out);
}
bool parse_additive(Parser& p, Expression** out) {
    return binary_level(p, {K::PLUS, K::MINUS}, parse_multiplicative, out);
}
bool parse_shift(Parser& p, Expression** out) { return binary_level(p, {K::SHL, K::SHR}, parse_additive, out); }
bool parse_relational(Parser& p, Expression** out) {
    return binary_level(p, {K::GT, K::LT, K::GE, K::LE}, parse_shift, out);
}
bool parse_equality(Parser& p, Expression** out) { return binary_level(p, {K::EQEQ, K::NE}, parse_relational, out); }
bool parse_bitwise_and(Parser& p, Expression** out) { return binary_level(p, {K::BITAND}, parse_equality, out); }
bool parse_bitwise_xor(Parser& p, Expression** out) { return binary_level(p, {K::BITXOR}, parse_bitwise_and, out); }
bool parse_bitwise_or(Parser& p, Expression** out) { return binary_level(p, {K::BITOR}, parse_bitwise_xor, out); }
bool parse_logical_and(Parser& p, Expression** out) { return binary_level(p, {K::LOGAND}, parse_bitwise_or, out); }
bool parse_logical_xor(Parser& p, Expression** out) { return binary_level(p, {K::LOGXOR}, parse_logical_and, out); }

bool parse_assignment_rhs(Parser& p, K op, Expression** left) {
    next(p);
    if (stack_overflow(p)) return false;
    Expression* right = nullptr;
    {
        Depth_Guard guard(p);
        if (!parse_assignment(p, &right)) return false;
    }
    *left = binary(p, *left, op, right);
    return true;
}

bool is_assignment_op(K k) { return k == K::EQ || (k >= K::CADD && k <= K::CBITAND); }

bool parse_assignment(Parser& p, Expression** out) {
    Expression* e = nullptr;
    if (!binary_level(p, {K::LOGOR}, parse_logical_xor, &e)) return false;
    if (accept(p, K::QUESTION)) {
        if (stack_overflow(p)) return false;
        Expression *a = nullptr, *b = nullptr;
        {
            Depth_Guard guard(p);
            if (!parse_expression(p, &a)) return false;
            if (!expect(p, K::COLON, "':'")) return false;
            if (!parse_assignment(p, &b)) return false;
        }
        const Position position = join(e, b);
        e = expression_ternary_convert(comp(p), position, e, a, b);
        if (!e) return false;
    }
    while (is_assignment_op(peek(p)->kind)) {
        if (!parse_assignment_rhs(p, peek(p)->kind, &e)) return false;
    }
    *out = e;
    return true;
}

bool parse_expression(Parser& p, Expression** out) {
    Expression* e = nullptr;
    if (!parse_assignment(p, &e)) return false;
    while (peek(p)->kind == K::COMMA) {
        if (!parse_assignment_rhs(p, K::COMMA, &e)) return false;
    }
    *out = e;
    return true;
}

Expression* literal_int(Parser& p, Token* t) {
    std::string_view text = t->text;
    const bool unsigned_form = !text.empty() && (text.back() == 'u' || text.back() == 'U');
    if (unsigned_form) text.remove_suffix(1);
    const Integer v = parse_integer(text);
    double value = 0;
    if (!v.valid || (unsigned_form && !text.empty() && text[0] == '-')) {
        reporter_report_diagnostic(rep(p), D::ERROR, t->position.offset, "Malformed integer literal: '%s'",
                                   str(t->text).c_str());
    } else {
        const uint64_t limit = unsigned_form ? 4294967295ull : 2147483647ull;
        if (v.huge || v.value > limit) {
            reporter_report_diagnostic(rep(p), D::ERROR, t->position.offset, "Literal integer '%s' is too large",
                                       str(t->text).c_str());
            if (unsigned_form) {
                reporter_report_diagnostic(rep(p), D::ERROR, t->position.offset,
                                           "  Note: The largest integer literal of 'uint' type is: %u", 4294967295u);
            } else {
                reporter_report_diagnostic(rep(p), D::ERROR, t->position.offset,
                                           "  Note: The largest integer literal of 'int' type is: %d", 2147483647);
            }
        } else {
            value = static_cast<double>(v.value);
        }
    }
    return expression_literal_make(comp(p), t->position, value, reg(p).type_literal_int);
}

Expression* literal_float(Parser& p, Token* t) {
    std::string_view text = t->text;
    if (!text.empty() && (text.back() == 'f' || text.back() == 'F')) {
        reporter_report_diagnostic(rep(p), D::WARNING, t->position.offset,
                                   "Floating-point literal should not have '%c' suffix", text.back());
        text.remove_suffix(1);
    }
    double value = 0;
    if (!parse_float(text, &value)) {
        reporter_report_diagnostic(rep(p), D::ERROR, t->position.offset, "Malformed floating-point literal: '%s'",
                                   str(text).c_str());
        value = 0;
    }
    return expression_literal_make(comp(p), t->position, value, reg(p).type_literal_float);
}

bool parse_suffix(Parser& p, Expression** io, int entry) {
    Expression* e = *io;
    for (int k = 0;; ++k) {
        Token* t = peek(p);
        const bool dot_number = t->kind == K::LITERAL_FLOAT && !t->text.empty() && t->text[0] == '.';
        if (t->kind != K::LPAREN && t->kind != K::LBRACKET && t->kind != K::DOT && t->kind != K::INC &&
            t->kind != K::DEC && !dot_number)
            break;
        const int d = entry + k;
        if (d >= parser_depth_limit - 1) {
            reporter_report_diagnostic(rep(p), D::ERROR, skip(p.cursor)->position.offset, "Stack overflow");
            p.failed = true;
            return false;
        }
        next(p);
        p.depth = d + 2;
        const int32_t start = e->node.position.offset;
        if (t->kind == K::LPAREN) {
            std::vector<Expression*> args;
            if (peek(p)->kind != K::RPAREN) {
                for (;;) {
                    Expression* a = nullptr;
                    if (!parse_assignment(p, &a)) return false;
                    args.push_back(a);
                    if (!accept(p, K::COMMA)) break;
                }
            }
            expect(p, K::RPAREN, "')'");
            const Position position = span_from(p, start);
            Expression* call = expression_function_call_make(comp(p), position, e, args);
            e = call ? call : poison(p, position);
            if (p.failed) return false;
        } else if (t->kind == K::LBRACKET) {
            if (accept(p, K::RBRACKET)) {
                reporter_report_diagnostic(rep(p), D::ERROR, t->position.offset, "Missing index in '[]'");
                e = poison(p, span_from(p, start));
            } else {
                Expression* index = nullptr;
                if (!parse_expression(p, &index)) return false;
                if (!expect(p, K::RBRACKET, "']'")) return false;
                e = expression_index_convert(comp(p), span_from(p, start), e, index);
            }
        } else if (t->kind == K::DOT) {
            Token* name = nullptr;
            if (!expect(p, K::IDENTIFIER, "identifier", &name)) {
                reporter_report_diagnostic(rep(p), D::ERROR, name->position.offset,
                                           "Expected field name or swizzle after '.'");
                *io = poison(p, span_from(p, start));
                return false;
            }
            e = expression_swizzle_convert(comp(p), span_from(p, start), e, name->text, name->position.offset);
        } else if (dot_number) {
            std::string name(t->text.substr(1));
            Token* after = peek(p);
            if (after->kind == K::IDENTIFIER) {
                name += after->text;
                next(p);
            }
            const std::string_view kept = ir_keep(comp(p).memory, name);
            e = expression_swizzle_convert(comp(p), span_from(p, start), e, kept, t->position.offset + 1);
        } else {
            e = expression_postfix_make(comp(p), span_from(p, start), e, t->kind);
        }
    }
    *io = e;
    return true;
}

bool parse_unary(Parser& p, Expression** out) {
    Token* t = peek(p);
    const int entry = p.depth;
    Expression* e = nullptr;
    switch (t->kind) {
    case K::INC:
    case K::DEC:
    case K::PLUS:
    case K::MINUS:
    case K::BITNOT:
    case K::LOGNOT: {
        next(p);
        if (stack_overflow(p)) return false;
        Expression* operand = nullptr;
        {
            Depth_Guard guard(p);
            if (!parse_unary(p, &operand)) return false;
        }
        const Position position{t->position.offset,
                                operand->node.position.offset + operand->node.position.length - t->position.offset};
        *out = expression_prefix_convert(comp(p), t->kind, operand, position);
        return true;
    }
    case K::LITERAL_TRUE:
    case K::LITERAL_FALSE:
        next(p);
        e = expression_literal_make(comp(p), t->position, t->kind == K::LITERAL_TRUE ? 1.0 : 0.0, reg(p).type_bool);
        break;
    case K::IDENTIFIER: {
        next(p);
        e = expression_reference_make(comp(p).scope, comp(p), t->text, t->position);
        if (!e) e = poison(p, t->position);
        break;
    }
    case K::LITERAL_FLOAT:
        next(p);
        e = literal_float(p, t);
        break;
    case K::LITERAL_INT:
        next(p);
        e = literal_int(p, t);
        break;
    case K::LPAREN: {
        next(p);
        if (stack_overflow(p)) return false;
        {
            Depth_Guard guard(p);
            if (!parse_expression(p, &e)) return false;
            expect(p, K::RPAREN, "')' to complete expression");
        }
        e->node.position = span_from(p, t->position.offset);
        if (p.failed) return false;
        break;
    }
    case K::SEMICOLON:
        next(p);
        // An operand that is missing altogether ("x = ;") is named, so that
        // the statement does not vanish without a message.
        reporter_report_diagnostic(rep(p), D::ERROR, t->position.offset, "Expected expression, but got '%s'", ";");
        p.failed = true;
        return false;
    default:
        next(p);
        reporter_report_diagnostic(rep(p), D::ERROR, t->position.offset, "Expected expression, but got '%s'",
                                   str(t->text).c_str());
        p.failed = true;
        return false;
    }
    const bool ok = parse_suffix(p, &e, entry);
    p.depth = entry;
    if (!ok) return false;
    *out = e;
    return true;
}

// Types and declarations.
Type* declare_array_type(Parser& p, Type* element, int64_t size, Position position) {
    int64_t checked = 0;
    if (!array_size_check(comp(p), element, position, position, size, &checked)) return reg(p).type_poison;
    bool made = false;
    Type* a = type_array_make(comp(p).scope, element, checked, &made);
    if (made && !symbol_table_add(comp(p).scope, &a->symbol_base))
        reporter_report_diagnostic(rep(p), D::ERROR, position.offset, "Symbol '%s' was already defined",
                                   str(a->name()).c_str());
    return a;
}

Type* declare_unsized_array_type(Parser& p, Type* element, Position position) {
    if (is_opaque_kind(element->kind)) {
        reporter_report_diagnostic(rep(p), D::ERROR, position.offset, "Cannot have an array of type '%s'",
                                   element->display().c_str());
        return reg(p).type_poison;
    }
    if (element->kind == Type_Kind::VOID) {
        reporter_report_diagnostic(rep(p), D::ERROR, position.offset, "Cannot have an array of type 'void'");
        return reg(p).type_poison;
    }
    bool made = false;
    Type* a = type_array_make(comp(p).scope, element, -1, &made);
    if (made && !symbol_table_add(comp(p).scope, &a->symbol_base))
        reporter_report_diagnostic(rep(p), D::ERROR, position.offset, "Symbol '%s' was already defined",
                                   str(a->name()).c_str());
    return a;
}

bool parse_array_size(Parser& p, int64_t* size) {
    *size = 1;
    Token* t = peek(p);
    if (t->kind == K::RBRACKET) {
        reporter_report_diagnostic(rep(p), D::ERROR, t->position.offset, "Unsized array is not allowed here");
        return true;
    }
    Expression* e = nullptr;
    if (!parse_expression(p, &e)) return false;
    if (is(e, tag_Expression_Poison)) return true;
    int64_t v = 0;
    if (!expression_constant_integer(e, &v)) {
        reporter_report_diagnostic(rep(p), D::WARNING, e->node.position.offset,
                                   "An array must have size with const integer type, got '%s' instead",
                                   e->type->display().c_str());
    } else if (v > 2147483647) {
        reporter_report_diagnostic(rep(p), D::ERROR, e->node.position.offset,
                                   "The size '%lld' is too large for an array", static_cast<long long>(v));
    } else if (v < 1) {
        reporter_report_diagnostic(rep(p), D::ERROR, e->node.position.offset,
                                   "An array must have a positive, non-zero size");
    } else {
        *size = v;
    }
    return true;
}

bool parse_array_dimensions(Parser& p, Position position, Type** type) {
    std::vector<std::pair<int64_t, Position>> dims;
    while (accept(p, K::LBRACKET)) {
        int64_t size = -1;
        if (!accept(p, K::RBRACKET)) {
            if (!parse_array_size(p, &size)) return false;
            if (!expect(p, K::RBRACKET, "']'")) return false;
        }
        dims.push_back({size, span_from(p, position.offset)});
    }
    for (size_t i = dims.size(); i-- > 0;) {
        *type = dims[i].first < 1 ? declare_unsized_array_type(p, *type, dims[i].second)
                                  : declare_array_type(p, *type, dims[i].first, dims[i].second);
    }
    return true;
}

bool parse_type(Parser& p, Modifiers& m, Type** type) {
    *type = nullptr;
    Token* name = nullptr;
    if (!expect(p, K::IDENTIFIER, "a type", &name)) return false;
    Symbol* s = symbol_table_lookup(comp(p).scope, name->text);
    if (!s || s->base.id != &tag_Type) {
        reporter_report_diagnostic(rep(p), D::ERROR, name->position.offset, "No type named '%s'",
                                   str(name->text).c_str());
        *type = reg(p).type_invalid;
        return true;
    }
    // A generic set stands for a family of overloads of the built-in
    // functions; the atomic counters and the textures without a sampler have
    // no operation, and GLSL has no name for them: a program's own
    // declarations need a type the writer can name. What is declared with
    // one is poisoned, so that the one message is all the author reads.
    const Type* named = reinterpret_cast<Type*>(s);
    if (comp(p).user_program) {
        const char* refusal = named->kind == Type_Kind::GENERIC   ? "Cannot use generic type '%s' here"
                              : named->kind == Type_Kind::ATOMIC  ? "Cannot use atomic type '%s' here"
                              : named->kind == Type_Kind::TEXTURE ? "Cannot use texture type '%s' here"
                                                                  : nullptr;
        if (refusal) {
            reporter_report_diagnostic(rep(p), D::ERROR, name->position.offset, refusal, named->display().c_str());
            *type = reg(p).type_poison;
            return true;
        }
    }
    if (m.flags || m.layout.flags)
        m.flags =
            static_cast<Modifier_Flags>(m.flags & ~(bit(Modifier_Flag::READONLY) | bit(Modifier_Flag::WRITEONLY)));
    *type = reinterpret_cast<Type*>(s);
    return parse_array_dimensions(p, span_from(p, name->position.offset), type);
}

bool parse_local_variable_declaration(Parser& p, int32_t start, Modifiers m, Type* base, Token* name, Statement** out) {
    Compilation& c = comp(p);
    Type* t = base;
    *out = nullptr;
    if (!parse_array_dimensions(p, span_from(p, start), &t)) return false;
    Expression* value = nullptr;
    if (accept(p, K::EQ) && !parse_assignment(p, &value)) return false;
    Statement* r =
        statement_variable_declaration_make(c, span_from(p, start), m, t, name->text, Variable_Storage::LOCAL, value);
    bool normal = true;
    while (accept(p, K::COMMA)) {
        Token* n = nullptr;
        Type* tn = base;
        Expression* v = nullptr;
        if (!expect_identifier(p, &n) || !parse_array_dimensions(p, span_from(p, n->position.offset), &tn) ||
            (accept(p, K::EQ) && !parse_assignment(p, &v))) {
            normal = false;
            break;
        }
        Statement* s = statement_variable_declaration_make(c, span_from(p, n->position.offset), m, tn, n->text,
                                                           Variable_Storage::LOCAL, v);
        r = statement_compound_block_make(c, r, s);
    }
    if (normal) expect(p, K::SEMICOLON, "';'");
    if (!r) r = statement_nop_make(c, span_from(p, start), nullptr);
    if (r->node.position.offset == -1) r->node.position = span_from(p, start);
    *out = r;
    return true;
}

bool parse_declaration_head(Parser& p, Modifiers* m, Type** type, Token** name) {
    *m = parse_modifiers(p);
    if (p.failed || !parse_type(p, *m, type)) return false;
    return expect_identifier(p, name);
}

// A statement that begins with an identifier or "const": a declaration when
// the text reads as one, else an expression statement.
bool parse_identifier_statement(Parser& p, Statement** out) {
    *out = nullptr;
    Token* first = peek(p);
    const int32_t start = first->position.offset;
    if (first->kind == K::CONST) {
        Modifiers m;
        Type* type = nullptr;
        Token* name = nullptr;
        if (!parse_declaration_head(p, &m, &type, &name)) return false;
        return parse_local_variable_declaration(p, start, m, type, name, out);
    }
    if (first->kind == K::IDENTIFIER && names_type(p, first->text)) {
        const Parser saved = {p.compilation, p.failed, p.peeked, p.cursor, p.depth, {}};
        reporter_push_frame(rep(p));
        Modifiers m;
        Type* type = nullptr;
        Token* name = nullptr;
        if (parse_declaration_head(p, &m, &type, &name)) {
            reporter_accept_frame(rep(p));
            return parse_local_variable_declaration(p, start, m, type, name, out);
        }
        p.failed = saved.failed;
        p.peeked = saved.peeked;
        p.cursor = saved.cursor;
        p.depth = saved.depth;
        reporter_reject_frame(rep(p));
    }
    Expression* e = nullptr;
    if (!parse_expression(p, &e)) return false;
    if (!expect(p, K::SEMICOLON, "';'")) return false;
    if (is(e, tag_Expression_Reference_Type)) {
        reporter_report_diagnostic(rep(p), D::ERROR, e->node.position.offset + e->node.position.length,
                                   "Incomplete expression");
        return true;
    }
    *out = statement_expression_make(comp(p), e);
    return true;
}

Statement* or_nop(Parser& p, Statement* s) { return s ? s : statement_nop_make(comp(p), {-1, 0}, nullptr); }

bool parse_switch_case_body(Parser& p, std::vector<Expression*>& values, std::vector<Statement*>& bodies,
                            Expression* value) {
    if (!expect(p, K::COLON, "':'")) return false;
    std::vector<Statement*> list;
    for (;;) {
        const K k = peek(p)->kind;
        if (k == K::CASE || k == K::DEFAULT || k == K::RBRACE) break;
        if (k == K::EOF_) {
            expect(p, K::RBRACE, "'}'");
            return false;
        }
        Statement* s = nullptr;
        if (!parse_statement(p, &s)) return false;
        if (s) list.push_back(s);
    }
    values.push_back(value);
    bodies.push_back(statement_block_make(comp(p), {0, 0}, list, Block_Kind::UNBRACED, nullptr));
    return true;
}

bool parse_case(Parser& p, std::vector<Expression*>& values, std::vector<Statement*>& bodies) {
    Expression* v = nullptr;
    if (!expect(p, K::CASE, "'case'") || !parse_expression(p, &v)) return false;
    return parse_switch_case_body(p, values, bodies, v);
}

bool parse_statement_inner(Parser& p, Statement** out) {
    Compilation& c = comp(p);
    Token* t = peek(p);
    const int32_t start = t->position.offset;
    *out = nullptr;
    switch (t->kind) {
    case K::IF: {
        Expression* test = nullptr;
        Statement *a = nullptr, *b = nullptr;
        if (!expect(p, K::IF, "'if'") || !expect(p, K::LPAREN, "'('") || !parse_expression(p, &test) ||
            !expect(p, K::RPAREN, "')'") || !parse_statement(p, &a))
            return false;
        if (p.failed) return false;
        a = or_nop(p, a);
        if (accept(p, K::ELSE)) {
            if (!parse_statement(p, &b) || p.failed) return false;
            b = or_nop(p, b);
        }
        const Position position = span_from(p, start);
        *out = statement_nop_make(c, position, statement_if_make(c, position, test, a, b));
        return true;
    }
    case K::FOR: {
        if (!expect(p, K::FOR, "'for'") || !expect(p, K::LPAREN, "'('")) return false;
        Statement *init = nullptr, *body = nullptr;
        Expression *test = nullptr, *step = nullptr;
        {
            Scope_Guard scope(c);
            if (!accept(p, K::SEMICOLON)) {
                if (!parse_identifier_statement(p, &init) || p.failed) return false;
            }
            if (peek(p)->kind != K::SEMICOLON && !parse_expression(p, &test)) return false;
            if (!expect(p, K::SEMICOLON, "';'")) return false;
            if (peek(p)->kind != K::RPAREN && !parse_expression(p, &step)) return false;
            if (!expect(p, K::RPAREN, "')'")) return false;
            if (!parse_statement(p, &body) || p.failed) return false;
            body = or_nop(p, body);
        }
        const Position position = span_from(p, start);
        *out = statement_nop_make(c, position, statement_for_make(c, position, init, test, step, body, false));
        return true;
    }
    case K::WHILE: {
        Expression* test = nullptr;
        Statement* body = nullptr;
        if (!expect(p, K::WHILE, "'while'") || !expect(p, K::LPAREN, "'('") || !parse_expression(p, &test) ||
            !expect(p, K::RPAREN, "')'") || !parse_statement(p, &body) || p.failed)
            return false;
        body = or_nop(p, body);
        const Position position = span_from(p, start);
        *out = statement_nop_make(c, position, statement_for_make(c, position, nullptr, test, nullptr, body, true));
        return true;
    }
    case K::DO: {
        Expression* test = nullptr;
        Statement* body = nullptr;
        if (!expect(p, K::DO, "'do'") || !parse_statement(p, &body) || p.failed) return false;
        body = or_nop(p, body);
        if (!expect(p, K::WHILE, "'while'") || !expect(p, K::LPAREN, "'('") || !parse_expression(p, &test) ||
            !expect(p, K::RPAREN, "')'") || !expect(p, K::SEMICOLON, "';'"))
            return false;
        const Position position = span_from(p, start);
        *out = statement_nop_make(c, position, statement_do_make(c, position, body, test));
        return true;
    }
    case K::SWITCH: {
        Expression* value = nullptr;
        if (!expect(p, K::SWITCH, "'switch'") || !expect(p, K::LPAREN, "'('") || !parse_expression(p, &value) ||
            !expect(p, K::RPAREN, "')'") || !expect(p, K::LBRACE, "'{'"))
            return false;
        std::vector<Expression*> values;
        std::vector<Statement*> bodies;
        bool first_default = false;
        if (accept(p, K::DEFAULT)) {
            first_default = true;
            if (!parse_switch_case_body(p, values, bodies, nullptr)) return false;
        }
        while (peek(p)->kind == K::CASE) {
            if (!parse_case(p, values, bodies)) return false;
        }
        Token* d = nullptr;
        if (accept(p, K::DEFAULT, &d)) {
            if (first_default) {
                reporter_report_diagnostic(rep(p), D::ERROR, d->position.offset, "Duplicate 'default' case");
                return false;
            }
            if (!parse_switch_case_body(p, values, bodies, nullptr)) return false;
        }
        if (!expect(p, K::RBRACE, "'}'")) return false;
        const Position position = span_from(p, start);
        *out = statement_nop_make(c, position, statement_switch_convert(c, position, value, values, bodies));
        return true;
    }
    case K::BREAK:
    case K::CONTINUE: {
        const bool is_break = t->kind == K::BREAK;
        if (!expect(p, t->kind, is_break ? "'break'" : "'continue'") || !expect(p, K::SEMICOLON, "';'")) return false;
        *out = is_break ? statement_break_make(c, t->position) : statement_continue_make(c, t->position);
        return true;
    }
    case K::DISCARD: {
        if (!expect(p, K::DISCARD, "'discard'") || !expect(p, K::SEMICOLON, "';'")) return false;
        if (c.program_kind != Program_Kind::FRAGMENT) {
            reporter_report_diagnostic(rep(p), D::ERROR, t->position.offset,
                                       "Use of 'discard' statement is only allowed in fragment shaders");
            return false;
        }
        *out = statement_discard_make(c, t->position);
        return true;
    }
    case K::RETURN: {
        Expression* e = nullptr;
        if (!expect(p, K::RETURN, "'return'")) return false;
        if (peek(p)->kind != K::SEMICOLON && !parse_expression(p, &e)) return false;
        if (!expect(p, K::SEMICOLON, "';'")) return false;
        *out = statement_return_make(c, span_from(p, start), e);
        return true;
    }
    case K::CONST:
    case K::IDENTIFIER: return parse_identifier_statement(p, out);
    case K::LBRACE: return parse_block(p, out);
    case K::SEMICOLON:
        next(p);
        *out = statement_nop_make(c, {-1, 0}, nullptr);
        return true;
    default: {
        Expression* e = nullptr;
        if (!parse_expression(p, &e) || !expect(p, K::SEMICOLON, "';'")) return false;
        *out = statement_expression_make(c, e);
        return true;
    }
    }
}

bool parse_statement(Parser& p, Statement** out) {
    *out = nullptr;
    if (stack_overflow(p)) return false;
    Depth_Guard guard(p);
    return parse_statement_inner(p, out);
}

bool parse_block(Parser& p, Statement** out) {
    *out = nullptr;
    Token* open = nullptr;
    if (!expect(p, K::LBRACE, "'{'", &open)) return false;
    if (stack_overflow(p)) return false;
    Depth_Guard guard(p);
    Compilation& c = comp(p);
    Scope_Guard scope(c);
    std::vector<Statement*> list;
    for (;;) {
        Token* t = peek(p);
        if (t->kind == K::EOF_) {
            reporter_report_diagnostic(rep(p), D::ERROR, t->position.offset, "Expected '}', but got EOF");
            return false;
        }
        if (t->kind == K::RBRACE) {
            next(p);
            *out = statement_block_make(c, span_from(p, open->position.offset), list, Block_Kind::BRACED, c.scope);
            return true;
        }
        Statement* s = nullptr;
        parse_statement(p, &s);
        if (p.failed) return false;
        if (s) list.push_back(s);
    }
}

// Top-level declarations.
void add_variable_declaration(Parser& p, int32_t start, Modifiers m, Type* base, Token* name) {
    Compilation& c = comp(p);
    Type* t = base;
    if (!parse_array_dimensions(p, span_from(p, start), &t)) return;
    Expression* value = nullptr;
    if (accept(p, K::EQ) && !parse_assignment(p, &value)) return;
    Statement* s =
        statement_variable_declaration_make(c, span_from(p, start), m, t, name->text, Variable_Storage::GLOBAL, value);
    if (s)
        p.elements.push_back(
            element_declaration_variable_make(c, reinterpret_cast<Statement_Variable_Declaration*>(s)));
    while (accept(p, K::COMMA)) {
        Token* n = nullptr;
        if (!accept_name(p, &n)) return;
        Type* tn = base;
        if (!parse_array_dimensions(p, span_from(p, n->position.offset), &tn)) return;
        Expression* v = nullptr;
        if (accept(p, K::EQ) && !parse_assignment(p, &v)) return;
        Statement* sn = statement_variable_declaration_make(c, span_from(p, n->position.offset), m, tn, n->text,
                                                            Variable_Storage::GLOBAL, v);
        if (sn)
            p.elements.push_back(
                element_declaration_variable_make(c, reinterpret_cast<Statement_Variable_Declaration*>(sn)));
    }
    expect(p, K::SEMICOLON, "';'");
}

void add_struct_declaration(Parser& p, Element* e) { p.elements.push_back(e); }
void add_interface_block(Parser& p, Element* e) { p.elements.push_back(e); }

bool parse_struct_declaration(Parser& p, Modifiers m, int32_t first) {
    Compilation& c = comp(p);
    Token *kw = nullptr, *name = nullptr, *open = nullptr;
    if (!expect(p, K::STRUCT, "'struct'", &kw) || !expect_identifier(p, &name) || !expect(p, K::LBRACE, "'{'", &open))
        return false;
    (void)first;
    if (stack_overflow(p)) return false;
    auto* fields = ir_new<Pmr_Vector<Field>>(c.memory, c.memory);
    {
        Depth_Guard guard(p);
        while (!accept(p, K::RBRACE)) {
            const int32_t group = peek(p)->position.offset;
            Modifiers fm = parse_modifiers(p);
            Type* type = nullptr;
            if (p.failed || !parse_type(p, fm, &type)) return false;
            for (;;) {
                Token* field = nullptr;
                if (!expect_identifier(p, &field)) return false;
                Type* ft = type;
                while (accept(p, K::LBRACKET)) {
                    int64_t size = 1;
                    if (!parse_array_size(p, &size)) return false;
                    if (!expect(p, K::RBRACKET, "']")) return false;
                    ft = declare_array_type(p, ft, size, span_from(p, group));
                }
                fields->push_back({span_from(p, group), fm, field->text, ft});
                if (!accept(p, K::COMMA)) break;
            }
            if (!expect(p, K::SEMICOLON, "';'")) return false;
        }
    }
    add_struct_declaration(p,
                           element_declaration_struct_make(c, span_from(p, kw->position.offset), name->text, fields));
    Token* declarator = nullptr;
    Type* type = reinterpret_cast<Element_Declaration_Struct*>(p.elements.back())->type;
    if (accept_name(p, &declarator)) {
        add_variable_declaration(p, declarator->position.offset, m, type, declarator);
    } else {
        expect(p, K::SEMICOLON, "';'");
    }
    return true;
}

bool parse_interface_block(Parser& p, Modifiers m, Token* name) {
    Compilation& c = comp(p);
    // A block is a stage's interface: without a storage it is nothing GLSL
    // can declare.
    const auto storage =
        bit(Modifier_Flag::IN) | bit(Modifier_Flag::OUT) | bit(Modifier_Flag::UNIFORM) | bit(Modifier_Flag::BUFFER);
    if (c.user_program && !(m.flags & storage))
        reporter_report_diagnostic(rep(p), D::ERROR, name->position.offset,
                                   "Interface block '%s' must be declared 'in', 'out', 'uniform' or 'buffer'",
                                   str(name->text).c_str());
    // Vertices come in as attributes and fragments leave as colours, one
    // variable each: neither end of the pipeline takes a block.
    const bool in = m.flags & bit(Modifier_Flag::IN), out = m.flags & bit(Modifier_Flag::OUT);
    if (c.user_program && c.program_kind == Program_Kind::VERTEX && in && !out)
        reporter_report_diagnostic(rep(p), D::ERROR, name->position.offset,
                                   "Input block '%s' is not allowed in a vertex shader", str(name->text).c_str());
    if (c.user_program && c.program_kind == Program_Kind::FRAGMENT && out && !in)
        reporter_report_diagnostic(rep(p), D::ERROR, name->position.offset,
                                   "Output block '%s' is not allowed in a fragment shader", str(name->text).c_str());
    next(p);  // the brace
    auto* fields = ir_new<Pmr_Vector<Field>>(c.memory, c.memory);
    while (!accept(p, K::RBRACE)) {
        if (peek(p)->kind == K::EOF_) {
            expect(p, K::RBRACE, "'}'");
            return false;
        }
        const int32_t group = peek(p)->position.offset;
        Modifiers fm = parse_modifiers(p);
        Type* type = nullptr;
        if (p.failed || !parse_type(p, fm, &type)) return false;
        for (;;) {
            Token* field = nullptr;
            if (!expect_identifier(p, &field)) return false;
            Type* ft = type;
            if (accept(p, K::LBRACKET)) {
                if (accept(p, K::RBRACKET)) {
                    ft = declare_unsized_array_type(p, ft, span_from(p, group));
                } else {
                    int64_t size = 1;
                    if (!parse_array_size(p, &size)) return false;
                    ft = declare_array_type(p, ft, size, span_from(p, group));
                    if (!expect(p, K::RBRACKET, "']'")) return false;
                }
            }
            if (!expect(p, K::SEMICOLON, "';'")) return false;
            fields->push_back({span_from(p, group), fm, field->text, ft});
            if (!accept(p, K::COMMA)) break;
        }
    }
    Token* instance = nullptr;
    int64_t size = 0;
    if (accept_name(p, &instance) && accept(p, K::LBRACKET)) {
        if (!parse_array_size(p, &size)) return false;
        expect(p, K::RBRACKET, "']'");
    }
    expect(p, K::SEMICOLON, "';'");
    Element* e = element_interface_block_make(c, name->position, m, name->text, fields,
                                              instance ? instance->text : std::string_view{}, size);
    if (!e) return false;
    add_interface_block(p, e);
    return true;
}

bool add_modifiers(Parser& p, const Modifiers& m) {
    Compilation& c = comp(p);
    next(p);  // the semicolon
    const bool local_size = m.layout.has(Layout_Flag::LOCAL_SIZE_X) || m.layout.has(Layout_Flag::LOCAL_SIZE_Y) ||
                            m.layout.has(Layout_Flag::LOCAL_SIZE_Z);
    if (local_size) {
        if (c.program_kind != Program_Kind::COMPUTE) {
            reporter_report_diagnostic(rep(p), D::ERROR, m.position.offset,
                                       "The 'local_size' layout qualifier is only allowed in a compute shader");
            return false;
        }
        if (!(m.flags & bit(Modifier_Flag::IN))) {
            reporter_report_diagnostic(rep(p), D::ERROR, m.position.offset,
                                       "The 'local_size' layout qualifier must be defined using an 'in' modifier");
            return false;
        }
    }
    p.elements.push_back(element_declaration_modifiers_make(c, m));
    if (local_size) {
        // The value lives in this compile's memory: the compiler puts the
        // module's own value back before the next compile.
        if (Statement_Variable_Declaration* d = work_group_size_declaration(c.scope)) {
            d->value = expression_constructor_compound_make_constants(
                c, m.position, reg(p).type_u32x3,
                {static_cast<double>(m.layout.local_size_x), static_cast<double>(m.layout.local_size_y),
                 static_cast<double>(m.layout.local_size_z)});
        }
    }
    return true;
}

bool same_layout(const Layout& a, const Layout& b) {
    return a.flags == b.flags && a.location == b.location && a.binding == b.binding && a.builtin == b.builtin &&
           a.local_size_x == b.local_size_x && a.local_size_y == b.local_size_y && a.local_size_z == b.local_size_z;
}

// Matches the declaration against the earlier ones of its name and registers
// it: the declaration it stands for, or nullptr when it was refused.
Function_Declaration* function_declaration_convert(Parser& p, int32_t first, const Modifiers& m, Type* r, Token* name,
                                                   const std::vector<Variable*>& parameters) {
    Compilation& c = comp(p);
    const Position position = span_from(p, first);
    const std::string n(name->text);
    Function_Declaration* d = nullptr;
    bool rejected = false;
    if (r->is_array()) {
        reporter_report_diagnostic(rep(p), D::ERROR, name->position.offset, "Function cannot return array type '%s'",
                                   r->display().c_str());
        rejected = true;
    } else if (is_opaque_kind(r->component_type()->kind)) {
        reporter_report_diagnostic(rep(p), D::ERROR, name->position.offset, "Function cannot return opaque type '%s'",
                                   r->display().c_str());
        rejected = true;
    } else if (n == "main" && !parameters.empty()) {
        reporter_report_diagnostic(rep(p), D::ERROR, name->position.offset,
                                   "The 'main' function cannot have parameters");
        rejected = true;
    } else if (n == "main" && !r->matches(reg(p).type_void)) {
        reporter_report_diagnostic(rep(p), D::ERROR, name->position.offset, "The 'main' function must return 'void'");
        rejected = true;
    }
    Intrinsic intrinsic = Intrinsic::NONE;
    if (!rejected && c.scope->is_builtin) {
        auto it = reg(p).intrinsics.find(name->text);
        if (it != reg(p).intrinsics.end()) {
            intrinsic = it->second;
        } else if (!(n.size() >= 5 && n.compare(0, 5, "__ksl") == 0)) {
            base::logf(base::Log_Level::Error, {__FILE__, __LINE__, __func__}, "Unknown intrinsic: '%s'", n.c_str());
            reporter_report_diagnostic(rep(p), D::ERROR, name->position.offset, "Unknown intrinsic '%s'", n.c_str());
            rejected = true;
        }
    }
    if (!rejected) {
        Symbol_Table* where = nullptr;
        Symbol* e = symbol_table_lookup(c.scope, name->text, &where);
        bool make_new = !e;
        if (e && where->is_builtin && !c.scope->is_builtin) {
            reporter_report_diagnostic(rep(p), D::ERROR, name->position.offset,
                                       "Symbol '%s' is a builtin function and cannot be declared", n.c_str());
        } else if (e && !is(e, tag_Function_Declaration)) {
            reporter_report_diagnostic(rep(p), D::ERROR, name->position.offset, "Symbol '%s' was already declared",
                                       n.c_str());
        } else if (e) {
            Function_Declaration* same = nullptr;
            int guard = 0;
            for (auto* o = reinterpret_cast<Function_Declaration*>(e); o && guard < 100000; o = o->overload, ++guard) {
                if (o->parameters.size() != parameters.size()) continue;
                int64_t index = -1;
                bool ok = true;
                for (size_t i = 0; i < parameters.size() && ok; ++i) {
                    Type* ot = o->parameters[i]->symbol.type;
                    if (ot->kind == Type_Kind::GENERIC) {
                        int64_t found = -1;
                        const auto& cs = ot->coercible_types();
                        for (size_t k = 0; k < cs.size() && found < 0; ++k) {
                            const Type_Coercion_Cost cost = type_coercion_cost(parameters[i]->symbol.type, cs[k]);
                            if (!cost.impossible && cost.demotion == 0) found = static_cast<int64_t>(k);
                        }
                        if (found < 0 || (index >= 0 && found != index)) ok = false;
                        index = found;
                        if (ok) ot = cs[static_cast<size_t>(found)];
                    }
                    ok = ok && ot->matches(parameters[i]->symbol.type);
                }
                if (ok) {
                    same = o;
                    break;
                }
            }
            if (!same) {
                if (n == "main") {
                    reporter_report_diagnostic(rep(p), D::ERROR, name->position.offset,
                                               "Duplicate definition of 'main'");
                } else {
                    make_new = true;
                }
            } else {
                bool returns_agree;
                if (same->return_type->kind == Type_Kind::GENERIC) {
                    returns_agree = false;
                    for (Type* cand : same->return_type->coercible_types()) {
                        const Type_Coercion_Cost cost = type_coercion_cost(r, cand);
                        returns_agree |= !cost.impossible && cost.demotion == 0;
                    }
                } else {
                    returns_agree = r->matches(same->return_type);
                }
                bool modifiers_agree = true;
                for (size_t i = 0; i < parameters.size() && returns_agree; ++i) {
                    const Modifiers &a = same->parameters[i]->modifiers, &b = parameters[i]->modifiers;
                    if (a.flags != b.flags || !same_layout(a.layout, b.layout)) {
                        reporter_report_diagnostic(
                            rep(p), D::ERROR, parameters[i]->symbol.base.position.offset,
                            "Modifiers on parameter '%s' (argument '%s') differ between declaration and definition.",
                            str(same->parameters[i]->symbol.name).c_str(), str(parameters[i]->symbol.name).c_str());
                        modifiers_agree = false;
                        break;
                    }
                }
                if (!returns_agree) {
                    reporter_report_diagnostic(rep(p), D::ERROR, first, "Functions differ only in return type");
                } else if (modifiers_agree) {
                    if (same->definition || same->modifier_flags != m.flags) {
                        reporter_report_diagnostic(rep(p), D::ERROR, name->position.offset, "Duplicate definition");
                    } else {
                        d = same;
                    }
                }
            }
        }
        if (make_new) {
            d = ir_new<Function_Declaration>(c.memory, c.memory);
            function_declaration_init(d, position, ir_keep(c.memory, name->text));
            d->parameters.assign(parameters.begin(), parameters.end());
            d->return_type = r;
            d->modifier_flags = m.flags;
            d->intrinsic = intrinsic;
            if (!symbol_table_add(c.scope, &d->symbol))
                reporter_report_diagnostic(rep(p), D::ERROR, name->position.offset, "Symbol '%s' was already defined",
                                           n.c_str());
        }
    }
    return d;
}

bool parse_function_prototype(Parser& p, Function_Declaration* d) {
    Compilation& c = comp(p);
    next(p);  // the semicolon
    if (!d) return false;
    p.elements.push_back(element_declaration_function_make(c, d->symbol.base.position, d));
    return true;
}

bool parse_function_definition(Parser& p, Function_Declaration* d, const std::vector<Variable*>& parameters) {
    Compilation& c = comp(p);
    Scope_Guard scope(c);
    if (d) {
        for (Variable* v : parameters) {
            if (!symbol_table_add(c.scope, &v->symbol))
                reporter_report_diagnostic(rep(p), D::ERROR, v->symbol.base.position.offset,
                                           "Symbol '%s' was already defined", str(v->symbol.name).c_str());
        }
        // A definition of an earlier prototype uses the names it gives now.
        if (d->parameters.size() == parameters.size()) d->parameters.assign(parameters.begin(), parameters.end());
    }
    Statement* body = nullptr;
    Token* open = peek(p);
    const bool ok = parse_block(p, &body);
    if (!d || !ok || !body) return false;
    Element* e = element_function_definition_convert(c, p.elements, span_from(p, open->position.offset), d,
                                                     reinterpret_cast<Statement_Block*>(body));
    if (!e) return false;
    p.elements.push_back(e);
    return true;
}

bool parse_function_declaration(Parser& p, int32_t first, Modifiers m, Type* r, Token* name) {
    Compilation& c = comp(p);
    next(p);  // the parenthesis
    std::vector<Variable*> parameters;
    if (accept(p, K::RPAREN)) {
    } else {
        Token* t = peek(p);
        if (t->kind == K::IDENTIFIER && t->text == "void") {
            next(p);
        } else {
            do {
                const int32_t s = peek(p)->position.offset;
                Modifiers pm = parse_modifiers(p);
                Type* type = nullptr;
                if (p.failed || !parse_type(p, pm, &type)) return false;
                Token* pname = nullptr;
                const bool named = accept_name(p, &pname);
                if (!parse_array_dimensions(p, span_from(p, s), &type)) return false;
                Variable* v = variable_make(c, span_from(p, s), pm, type, named ? pname->text : std::string_view{},
                                            Variable_Storage::PARAMETER);
                if (!v) return false;
                parameters.push_back(v);
            } while (accept(p, K::COMMA));
        }
        if (!expect(p, K::RPAREN, "')'")) return false;
    }
    Function_Declaration* d = function_declaration_convert(p, first, m, r, name, parameters);
    if (peek(p)->kind == K::SEMICOLON) return parse_function_prototype(p, d);
    return parse_function_definition(p, d, parameters);
}

bool parse_declaration(Parser& p, Token* first) {
    Modifiers m = parse_modifiers(p);
    if (p.failed) return false;
    Token* u = peek(p);
    if (u->kind == K::IDENTIFIER && !names_type(p, u->text)) {
        Token* name = nullptr;
        if (!expect_identifier(p, &name)) return false;
        if (peek(p)->kind != K::LBRACE) {
            reporter_report_diagnostic(rep(p), D::ERROR, name->position.offset, "No type named '%s'",
                                       str(name->text).c_str());
            return false;
        }
        return parse_interface_block(p, m, name);
    }
    if (u->kind == K::STRUCT) return parse_struct_declaration(p, m, first->position.offset);
    if (u->kind == K::SEMICOLON) return add_modifiers(p, m);
    Type* type = nullptr;
    Token* name = nullptr;
    if (!parse_type(p, m, &type) || !expect_identifier(p, &name)) return false;
    if (peek(p)->kind == K::LPAREN) return parse_function_declaration(p, first->position.offset, m, type, name);
    add_variable_declaration(p, first->position.offset, m, type, name);
    return true;
}

}  // namespace

Parser parser_make(Compilation& c, Token* first) {
    Parser p;
    p.compilation = &c;
    p.cursor = first;
    return p;
}

bool parse_translation_unit(Parser& p) {
    if (p.failed) return false;
    for (;;) {
        Token* t = peek(p);
        if (t->kind == K::EOF_) return reporter_error_count(rep(p)) == 0;
        if (t->kind == K::INVALID) {
            reporter_report_diagnostic(rep(p), D::ERROR, t->position.offset, "Invalid token");
            return false;
        }
        if (t->kind == K::SEMICOLON) {
            next(p);
            reporter_report_diagnostic(rep(p), D::ERROR, t->position.offset, "Expected a declaration, but got '%s'",
                                       str(t->text).c_str());
            return false;
        }
        if (!parse_declaration(p, t)) return false;
        if (p.failed) return false;
    }
}

Symbol_Table* registry_type_scope(Registry& r, std::pmr::memory_resource* memory) {
    Symbol_Table* scope = symbol_table_make(nullptr, true, memory);
    for (int i = 0; i < builtin_type_count; ++i) symbol_table_add(scope, &r.at(i)->symbol_base);
    return scope;
}

Statement_Variable_Declaration* work_group_size_declaration(Symbol_Table* scope) {
    Symbol* s = symbol_table_lookup(scope, "kri_WorkGroupSize");
    if (!is(s, tag_Variable)) return nullptr;
    Node* d = reinterpret_cast<Variable*>(s)->declaring_element;
    if (is(d, tag_Element_Declaration_Variable))
        d = &reinterpret_cast<Element_Declaration_Variable*>(d)->declaration->statement.node;
    return is(d, tag_Statement_Variable_Declaration) ? reinterpret_cast<Statement_Variable_Declaration*>(d) : nullptr;
}

}  // namespace ksl
