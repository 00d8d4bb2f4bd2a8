// Simplifications of binary expressions before a node is made: assignments
// and comparisons of an expression with itself, logic with a constant side,
// and integer operations by a constant power of two.
#include <cstdint>
#include <string>
#include <vector>

#include "kri/ksl/ir_expression.h"
#include "kri/ksl/lex.h"
#include "kri/ksl/registry.h"
#include "kri/ksl/reporter.h"

namespace ksl {

namespace {

bool is_integer_kind(Number_Kind k) { return k == Number_Kind::SIGNED || k == Number_Kind::UNSIGNED; }

bool is_literal_of(const Expression* e, Number_Kind kind) {
    return is(e, tag_Expression_Literal) && e->type->number_kind() == kind;
}

bool truth(const Expression* e) {
    return static_cast<const Expression_Literal*>(static_cast<const void*>(e))->value != 0;
}

Expression* repositioned(Expression* e, Position position) {
    e->node.position = position;
    return e;
}

Expression* bool_literal(Compilation& c, Position position, bool value) {
    return expression_literal_make(c, position, value ? 1.0 : 0.0, c.registry->type_bool);
}

// The text of the comparison a lint names, with its operands' own texts.
std::string described(Expression* lhs, Token_Kind op, Expression* rhs) {
    return expression_text(lhs, Operator_Precedence::EQUALITY) + " " + token_kind_display(op) + " " +
           expression_text(rhs, Operator_Precedence::EQUALITY);
}

struct Magic {
    uint32_t magic, addend, shift;
};

// The multiplier, addend and shift that divide a u32 by d (not a power of
// two) with a multiplication's high word.
Magic unsigned_magic(uint32_t d) {
    uint32_t q = 0x7FFFFFFFu / d, m = 0x7FFFFFFFu % d, addend = 0, p32 = 0, delta = 0;
    int p = 31;
    do {
        ++p;
        p32 = p == 32 ? 1u : 2u * p32;
        if (m + 1 >= d - m) {
            if (q >= 0x7FFFFFFFu) addend = 1;
            q = 2 * q + 1;
            m = 2 * m + 1 - d;
        } else {
            if (q >= 0x80000000u) addend = 1;
            q = 2 * q;
            m = 2 * m + 1;
        }
        delta = d - 1 - m;
    } while (p < 64 && p32 < delta);
    return {q + 1, addend, static_cast<uint32_t>(p - 32)};
}

}  // namespace

Expression* expression_binary_simplify(Compilation& c, Position position, Expression* lhs, Token_Kind op,
                                       Expression* rhs, Type* type) {
    Expression* l = expression_resolve_const(lhs);
    Expression* r = expression_resolve_const(rhs);
    using K = Token_Kind;
    if (op == K::EQ && analysis_is_same_expression(l, r)) {
        reporter_report_diagnostic(*c.reporter, Diagnostic_Severity::WARNING, position.offset,
                                   "Suspicious assignment of '%s' with itself", expression_text(l).c_str());
        return repositioned(r, position);
    }
    const bool logic = op == K::LOGOR || op == K::LOGXOR || op == K::LOGAND || op == K::EQEQ || op == K::NE;
    if (logic && is_literal_of(l, Number_Kind::BOOLEAN)) {
        const bool a = truth(l);
        if (is_literal_of(r, Number_Kind::BOOLEAN)) {
            const bool b = truth(r);
            switch (op) {
            case K::LOGOR: return bool_literal(c, position, a || b);
            case K::LOGXOR: return bool_literal(c, position, a != b);
            case K::LOGAND: return bool_literal(c, position, a && b);
            case K::EQEQ: return bool_literal(c, position, a == b);
            default: return bool_literal(c, position, a != b);
            }
        }
        if ((!a && op == K::LOGAND) || (a && op == K::LOGOR)) return repositioned(l, position);
        if ((a && op == K::LOGAND) || (!a && op == K::LOGOR) || (!a && op == K::LOGXOR) || (a && op == K::EQEQ) ||
            (!a && op == K::NE))
            return repositioned(r, position);
    } else if (logic && is_literal_of(r, Number_Kind::BOOLEAN)) {
        const bool b = truth(r);
        if (!expression_has_side_effects(l) && ((!b && op == K::LOGAND) || (b && op == K::LOGOR)))
            return repositioned(r, position);
        if ((b && op == K::LOGAND) || (!b && op == K::LOGOR) || (!b && op == K::LOGXOR) || (b && op == K::EQEQ) ||
            (!b && op == K::NE))
            return repositioned(l, position);
    }
    if ((op == K::EQEQ || op == K::NE) && analysis_is_same_expression(l, r)) {
        const std::string text = described(l, op, r);
        if (l->type->component_type()->number_kind() == Number_Kind::FLOAT) {
            reporter_report_diagnostic(*c.reporter, Diagnostic_Severity::SUGGESTION, position.offset,
                                       "Suspicious floating-point comparison: '%s'. Should be rewritten as: '%s(%s)'",
                                       text.c_str(), op == K::EQEQ ? "!isnan" : "isnan", expression_text(l).c_str());
        } else {
            reporter_report_diagnostic(*c.reporter, Diagnostic_Severity::WARNING, position.offset,
                                       "Suspicious comparison: '%s' always evaluates %s", text.c_str(),
                                       op == K::EQEQ ? "true" : "false");
        }
        return bool_literal(c, position, op == K::EQEQ);
    }
    // Shift amounts of integer literals outside the type's bits.
    if ((op == K::SHL || op == K::SHR) && is(l, tag_Expression_Literal) && is(r, tag_Expression_Literal) &&
        is_integer_kind(l->type->number_kind()) && is_integer_kind(r->type->number_kind())) {
        const auto amount =
            static_cast<int64_t>(static_cast<const Expression_Literal*>(static_cast<const void*>(r))->value);
        if (amount < 0 || amount > 31) {
            const std::string tname(type->scalar_type_for_literal()->name());
            reporter_report_diagnostic(*c.reporter, Diagnostic_Severity::ERROR, position.offset,
                                       "Out of range %s-shift amount '%d' for type '%s'. The valid range is '0..%d'",
                                       op == K::SHL ? "left" : "right", static_cast<int>(amount), tname.c_str(), 31);
            return nullptr;
        }
    }
    // An unsigned scalar by a power of two: shifts and masks; the remainder
    // of a signed one goes through the support function, which evaluates it
    // once. A signed division keeps its operator: it truncates toward zero,
    // which a shift would not for negative values.
    const bool is_unsigned = l->type->number_kind() == Number_Kind::UNSIGNED;
    if ((op == K::MUL || op == K::DIV || op == K::REM) && type->is_scalar() && l->type->is_scalar() &&
        !is(l, tag_Expression_Literal) && is(r, tag_Expression_Literal) && is_integer_kind(r->type->number_kind()) &&
        (is_unsigned || (op != K::DIV && is_integer_kind(l->type->number_kind())))) {
        const auto value =
            static_cast<int64_t>(static_cast<const Expression_Literal*>(static_cast<const void*>(r))->value);
        if (value > 0 && (value & (value - 1)) == 0 && value <= (int64_t{1} << 31)) {
            int k = 0;
            while ((int64_t{1} << k) < value) ++k;
            Type* amount_type = c.registry->type_literal_int;
            if (op == K::REM && !is_unsigned) {
                Expression* callee = expression_reference_make(c.scope, c, "__ksl_rem_i32", position);
                if (!callee) return nullptr;
                std::vector<Expression*> args = {
                    lhs, expression_literal_make(c, rhs->node.position, static_cast<double>(value - 1), amount_type),
                    expression_literal_make(c, rhs->node.position, static_cast<double>(-value), amount_type)};
                return expression_function_call_make(c, position, callee, args);
            }
            if (op == K::REM) {
                return expression_binary_make(
                    c, position, lhs, K::BITAND,
                    expression_literal_make(c, rhs->node.position, static_cast<double>(value - 1), amount_type), type);
            }
            return expression_binary_make(c, position, lhs, op == K::MUL ? K::SHL : K::SHR,
                                          expression_literal_make(c, rhs->node.position, k, amount_type), type);
        }
        // Any other divisor of an unsigned value: a multiplication by its
        // magic number in the support function. A zero divisor stays.
        if (op == K::DIV && l->type->number_kind() == Number_Kind::UNSIGNED && value > 1 && value <= 0xFFFFFFFF) {
            const Magic m = unsigned_magic(static_cast<uint32_t>(value));
            Expression* callee = expression_reference_make(c.scope, c, "__ksl_div_u32", position);
            if (!callee) return nullptr;
            const Position at{position.offset - 1, 0};
            // Typed as the parameters are: the magic number exceeds i32.
            Type* int_type = c.registry->type_u32;
            std::vector<Expression*> args = {lhs, expression_literal_make(c, at, m.magic, int_type),
                                             expression_literal_make(c, at, m.addend, int_type),
                                             expression_literal_make(c, at, m.shift, int_type)};
            return expression_function_call_make(c, position, callee, args);
        }
    }
    return nullptr;
}

}  // namespace ksl
