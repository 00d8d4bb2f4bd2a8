#include "expr_lang/expr_lang.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>

#include "base/allocator.h"
#include "base/log.h"
#include "expr_lang/builtins.h"
#include "expr_lang/function_tables.h"
#include "expr_lang/parser.h"

namespace expr_lang {

namespace {

constexpr int32_t rune_error = 0xFFFD;
constexpr int32_t rune_bom = 0xFEFF;
constexpr uint16_t max_error_count = 0xFFFF;

std::once_flag init_once;

std::string_view copy_to_temp(std::string_view s) {
    if (s.empty()) return {};
    auto* data = static_cast<char*>(base::temp_arena().allocate(s.size(), 1));
    std::memcpy(data, s.data(), s.size());
    return {data, s.size()};
}

void record_error(Parser& p, std::string_view message) {
    if (p.error_count == 0) p.first_error = copy_to_temp(message);
    if (p.error_count < max_error_count) p.error_count++;
}

bool is_ascii_letter(int32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_decimal(int32_t c) { return c >= '0' && c <= '9'; }
bool is_ident_char(int32_t c) {
    return is_ascii_letter(c) || is_decimal(c) || c == '.' || c == '[' || c == ']' || c == '_';
}
// The one-letter names of constants that are not ASCII: pi, tau and the
// golden ratio (two forms of phi).
bool is_greek_constant(int32_t c) { return c == 0x3C0 || c == 0x3C4 || c == 0x3C6 || c == 0x3D5; }

int digit_value(int32_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 16;
}

struct Decoded {
    int32_t rune;
    int width;
};

// UTF-8 decoding; any malformed, overlong, surrogate or truncated sequence
// decodes to U+FFFD with width 1.
Decoded decode_rune(std::string_view s) {
    const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char s0 = b(0);
    if (s0 < 0x80) return {s0, 1};
    int width;
    unsigned char lo = 0x80, hi = 0xBF;
    if (s0 >= 0xC2 && s0 <= 0xDF) width = 2;
    else if (s0 >= 0xE0 && s0 <= 0xEF) {
        width = 3;
        if (s0 == 0xE0) lo = 0xA0;
        if (s0 == 0xED) hi = 0x9F;
    } else if (s0 >= 0xF0 && s0 <= 0xF4) {
        width = 4;
        if (s0 == 0xF0) lo = 0x90;
        if (s0 == 0xF4) hi = 0x8F;
    } else {
        return {rune_error, 1};
    }
    if (s.size() < size_t(width)) return {rune_error, 1};
    unsigned char s1 = b(1);
    if (s1 < lo || s1 > hi) return {rune_error, 1};
    for (int i = 2; i < width; i++)
        if (b(i) < 0x80 || b(i) > 0xBF) return {rune_error, 1};
    int32_t r;
    if (width == 2) r = ((s0 & 0x1F) << 6) | (s1 & 0x3F);
    else if (width == 3) r = ((s0 & 0x0F) << 12) | ((s1 & 0x3F) << 6) | (b(2) & 0x3F);
    else r = ((s0 & 0x07) << 18) | ((s1 & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    return {r, width};
}

int precedence(Token t) {
    switch (t) {
    case Token::Add:
    case Token::Sub: return 1;
    case Token::Mul:
    case Token::Quo:
    case Token::Rem: return 2;
    case Token::Pow: return 3;
    default: return 0;
    }
}

// The remainder with the sign of a.
double remainder_of(double a, double b) {
    double aa = std::fabs(a), bb = std::fabs(b);
    double r = aa - std::round(aa / bb) * bb;
    if (r < 0) r += bb;
    return std::copysign(r, a);
}

Value combine(Parser& p, Token op, Value x, Value y) {
    if (!x.is_f64()) return x;
    if (!y.is_f64()) return y;
    double a = x.f64, b = y.f64;
    switch (op) {
    case Token::Add: return Value::number(a + b);
    case Token::Sub: return Value::number(a - b);
    case Token::Mul: return Value::number(a * b);
    case Token::Quo:
    case Token::Rem:
        if (b == 0) {
            record_error(p, "failed binary value calculation");
            return Value::none();
        }
        return Value::number(op == Token::Quo ? a / b : remainder_of(a, b));
    case Token::Pow: return Value::number(std::pow(a, b));
    default: return Value::none();
    }
}

// Text of a number token without its "_" separators.
std::string_view strip_separators(std::string_view text, std::string& buffer) {
    if (text.find('_') == std::string_view::npos) return text;
    buffer.clear();
    for (char c : text)
        if (c != '_') buffer.push_back(c);
    return buffer;
}

// Whether a decimal number that a double cannot hold is too large (rather
// than too small): its first significant digit stands left of the point once
// the exponent is applied.
bool decimal_too_large(std::string_view digits) {
    const size_t e = std::min(digits.find_first_of("eE"), digits.size());
    const std::string_view mantissa = digits.substr(0, e);
    const size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::string_view whole = mantissa.substr(0, point);
    const std::string_view fraction = mantissa.substr(std::min(point + 1, mantissa.size()));
    int64_t place = 0;  // the power of ten of the first significant digit
    const size_t first = whole.find_first_not_of('0');
    if (first != std::string_view::npos) {
        place = int64_t(whole.size() - first) - 1;
    } else {
        const size_t nonzero = fraction.find_first_not_of('0');
        if (nonzero == std::string_view::npos) return false;
        place = -int64_t(nonzero) - 1;
    }
    int64_t exponent = 0;
    bool negative = false;
    size_t i = e + 1;
    if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) negative = digits[i++] == '-';
    for (; i < digits.size(); i++) exponent = std::min<int64_t>(exponent * 10 + (digits[i] - '0'), 1000000000);
    return place + (negative ? -exponent : exponent) > 0;
}

double convert_float(std::string_view text) {
    std::string buffer;
    std::string_view digits = strip_separators(text, buffer);
    double v = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (end != digits.data() + digits.size()) return 0;
    // Past the largest double the number is infinite (so no finite result
    // stands in for it); below the smallest it is 0.
    if (ec == std::errc::result_out_of_range)
        return decimal_too_large(digits) ? std::numeric_limits<double>::infinity() : 0;
    if (ec != std::errc()) return 0;
    return v;
}

double convert_integer(std::string_view text) {
    int base = 10;
    if (text.size() >= 2 && text[0] == '0') {
        char c = text[1];
        if (c == 'b') base = 2;
        else if (c == 'o') base = 8;
        else if (c == 'x') base = 16;
        else if (c == 'B' || c == 'O' || c == 'X') return 0;  // the conversion knows lower-case prefixes only
    }
    if (base != 10) {
        // Accumulated in f64 so that values beyond 64 bits keep their magnitude.
        double v = 0;
        bool any = false;
        for (char c : text.substr(2)) {
            if (c == '_') continue;
            int d = digit_value(static_cast<unsigned char>(c));
            if (d >= base) return 0;
            v = v * base + d;
            any = true;
        }
        return any ? v : 0;
    }
    return convert_float(text);
}

Value resolve_identifier(Parser& p, std::string_view name) {
    if (auto f = function_from_name(name)) return Value::of_function(*f);
    if (name == "pi" || name == "Pi" || name == "PI" || name == "\u03C0") return Value::number(3.141592653589793);
    if (name == "tau" || name == "Tau" || name == "TAU" || name == "\u03C4") return Value::number(6.283185307179586);
    if (name == "phi" || name == "Phi" || name == "PHI" || name == "\u03C6" || name == "\u03D5")
        return Value::number(1.618033988749895);
    if (name == "e" || name == "E") return Value::number(2.718281828459045);
    if (p.lookup) {
        // A variable is a number or nothing; a lookup cannot hand back a function.
        Value v = p.lookup(name, p.lookup_data);
        if (v.is_f64()) return v;
    }
    return Value::none();
}

Value eval_call(Parser& p, Value callee) {
    scan_token(p);  // "("
    Value args[max_call_arguments];
    int n = 0;
    while (p.tok != Token::Close_Paren && p.tok != Token::Eof) {
        if (n == max_call_arguments) {
            parser_error(p, "maximum number of arguments met for function call, maximum is %d", max_call_arguments);
            break;
        }
        args[n++] = eval_binary_expr(p, 1);
        if (p.tok != Token::Comma) break;
        scan_token(p);
    }
    Scanned close = scan_token(p);
    if (close.tok != Token::Close_Paren)
        parser_error(p, "expected ), got %.*s", int(close.lit.size()), close.lit.data());

    double a[max_call_arguments] = {};
    for (int i = 0; i < n; i++) {
        if (args[i].is_f64()) a[i] = args[i].f64;
        else record_error(p, "expected a number as function call argument");
    }

    if (callee.tag == Value_Tag::Function) {
        Function f = callee.function;
        Function alias = arity_aliases[n][static_cast<int>(f)];
        if (alias != Function::_invalid) f = alias;
        const int i = static_cast<int>(f);
        switch (n) {
        case 0:
            if (nullary_procs[i]) return Value::number(nullary_procs[i]());
            break;
        case 1:
            if (unary_procs[i]) return Value::number(unary_procs[i](a[0]));
            break;
        case 2:
            if (binary_procs[i]) return Value::number(binary_procs[i](a[0], a[1]));
            break;
        case 3:
            if (ternary_procs[i]) return Value::number(ternary_procs[i](a[0], a[1], a[2]));
            break;
        default: break;
        }
        parser_error(p, "invalid function used '%s' with %d argument%s", function_name(f), n, n == 1 ? "" : "s");
        return callee;
    }
    if (callee.is_f64() && n == 1) return Value::number(callee.f64 * a[0]);
    record_error(p, "invalid use of call");
    return callee;
}

// A call is written as a name right before "(": an identifier that starts
// with a letter, whatever it ends with ("max(", "atan2 (").
bool holds_function_call(std::string_view text) {
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '(') continue;
        size_t j = i;
        while (j > 0 && text[j - 1] == ' ') j--;
        if (j == 0) continue;
        unsigned char last = static_cast<unsigned char>(text[j - 1]);
        if (is_ascii_letter(last)) return true;
        if (!is_ident_char(last)) continue;
        size_t start = j - 1;
        while (start > 0 && is_ident_char(static_cast<unsigned char>(text[start - 1]))) start--;
        if (is_ascii_letter(static_cast<unsigned char>(text[start]))) return true;
    }
    return false;
}

}  // namespace

void parser_error(Parser& p, const char* format, ...) {
    if (p.error_count == 0) {
        va_list args;
        va_start(args, format);
        std::string message = base::vformat(format, args);
        va_end(args);
        p.first_error = copy_to_temp(message);
    }
    if (p.error_count < max_error_count) p.error_count++;
}

std::string_view rune_text(int32_t ch, char (&buffer)[8]) {
    uint32_t c = static_cast<uint32_t>(ch);
    if (ch < 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = rune_error;
    int n;
    if (c < 0x80) {
        buffer[0] = char(c);
        n = 1;
    } else if (c < 0x800) {
        buffer[0] = char(0xC0 | (c >> 6));
        buffer[1] = char(0x80 | (c & 0x3F));
        n = 2;
    } else if (c < 0x10000) {
        buffer[0] = char(0xE0 | (c >> 12));
        buffer[1] = char(0x80 | ((c >> 6) & 0x3F));
        buffer[2] = char(0x80 | (c & 0x3F));
        n = 3;
    } else {
        buffer[0] = char(0xF0 | (c >> 18));
        buffer[1] = char(0x80 | ((c >> 12) & 0x3F));
        buffer[2] = char(0x80 | ((c >> 6) & 0x3F));
        buffer[3] = char(0x80 | (c & 0x3F));
        n = 4;
    }
    return {buffer, size_t(n)};
}

void advance_rune(Parser& p) {
    if (p.read_offset >= p.src.size()) {
        p.offset = p.src.size();
        p.ch = -1;
        return;
    }
    p.offset = p.read_offset;
    int32_t r = static_cast<unsigned char>(p.src[p.read_offset]);
    int width = 1;
    if (r == 0) {
        record_error(p, "NUL character found");
    } else if (r >= 0x80) {
        Decoded d = decode_rune(p.src.substr(p.read_offset));
        r = d.rune;
        width = d.width;
        if (r == rune_error && width == 1) {
            char buffer[8];
            record_error(p, std::string("invalid character found ").append(rune_text(r, buffer)));
        } else if (r == rune_bom && p.offset > 0) {
            record_error(p, "invalid BOM found");
        }
    }
    p.read_offset += size_t(width);
    p.ch = r;
}

Token scan_exponent(Parser& p, Token tok) {
    if (p.ch != 'e' && p.ch != 'E') return tok;
    tok = Token::Float;
    advance_rune(p);
    if (p.ch == '+' || p.ch == '-') advance_rune(p);
    if (!is_decimal(p.ch)) {
        record_error(p, "invalid number");
        return tok;
    }
    while (is_decimal(p.ch) || p.ch == '_') advance_rune(p);
    return tok;
}

Token scan_number(Parser& p, bool seen_point) {
    if (seen_point) {
        // The point is read: a Float, digits or none. A text the conversion
        // cannot read (a lone ".") is the number 0, with no error.
        while (is_decimal(p.ch) || p.ch == '_') advance_rune(p);
        return scan_exponent(p, Token::Float);
    }
    Token tok = Token::Integer;
    if (p.ch == '0') {
        advance_rune(p);
        int base = 0;
        const char* name = nullptr;
        switch (p.ch) {
        case 'b':
        case 'B': base = 2; name = "binary"; break;
        case 'o':
        case 'O': base = 8; name = "octal"; break;
        case 'x':
        case 'X': base = 16; name = "hexadecimal"; break;
        default: break;
        }
        if (base != 0) {
            advance_rune(p);
            bool any = false;
            while (p.ch == '_' || (p.ch >= 0 && p.ch < 0x80 && digit_value(p.ch) < base)) {
                any = any || p.ch != '_';
                advance_rune(p);
            }
            if (!any) parser_error(p, "expected %s digits after prefix", name);
            return Token::Integer;
        }
    }
    while (is_decimal(p.ch) || p.ch == '_') advance_rune(p);
    if (p.ch == '.') {
        tok = Token::Float;
        advance_rune(p);
        while (is_decimal(p.ch) || p.ch == '_') advance_rune(p);
    }
    return scan_exponent(p, tok);
}

Scanned scan_token(Parser& p) {
    Scanned result{p.tok, p.lit};
    while (p.ch == '\t' || p.ch == '\n' || p.ch == '\v' || p.ch == '\f' || p.ch == '\r' || p.ch == ' ')
        advance_rune(p);
    const size_t start = p.offset;
    Token tok = Token::Illegal;
    if (is_ascii_letter(p.ch)) {
        while (is_ident_char(p.ch)) advance_rune(p);
        tok = Token::Ident;
    } else if (is_greek_constant(p.ch)) {
        advance_rune(p);
        tok = Token::Ident;
    } else if (is_decimal(p.ch)) {
        tok = scan_number(p, false);
    } else {
        int32_t c = p.ch;
        advance_rune(p);
        switch (c) {
        case -1: tok = Token::Eof; break;
        case '+': tok = Token::Add; break;
        case '-': tok = Token::Sub; break;
        case '*':
            if (p.ch == '*') {
                advance_rune(p);
                tok = Token::Pow;
            } else {
                tok = Token::Mul;
            }
            break;
        case '/': tok = Token::Quo; break;
        case '%': tok = Token::Rem; break;
        case '^': tok = Token::Pow; break;
        case '(': tok = Token::Open_Paren; break;
        case ')': tok = Token::Close_Paren; break;
        case ',': tok = Token::Comma; break;
        case ';': tok = Token::Semicolon; break;
        case '.': tok = scan_number(p, true); break;
        case rune_bom: tok = Token::Illegal; break;  // already reported where it was read
        default: {
            char buffer[8];
            record_error(p, std::string("invalid token found ").append(rune_text(c, buffer)));
            tok = Token::Illegal;
        }
        }
    }
    p.tok = tok;
    p.lit = p.src.substr(start, p.offset - start);
    return result;
}

Value eval_binary_expr(Parser& p, int min_precedence) {
    Value x = eval_unary_expr(p);
    while (precedence(p.tok) >= min_precedence && precedence(p.tok) > 0) {
        for (int prec = precedence(p.tok); prec >= min_precedence; prec--) {
            while (precedence(p.tok) == prec) {
                Token op = scan_token(p).tok;
                Value y = eval_binary_expr(p, prec + 1);
                x = combine(p, op, x, y);
            }
        }
    }
    return x;
}

Value eval_unary_expr(Parser& p) {
    if (p.depth >= max_nesting_depth) {
        // Nothing is consumed: the enclosing levels unwind through tokens they do not expect.
        parser_error(p, "maximum nesting depth met for expression, maximum is %d", max_nesting_depth);
        return Value::none();
    }
    p.depth++;
    Value x;
    switch (p.tok) {
    case Token::Add:
    case Token::Sub: {
        Scanned op = scan_token(p);
        x = eval_unary_expr(p);
        if (x.is_f64()) {
            if (op.tok == Token::Sub) x.f64 = -x.f64;
        } else {
            parser_error(p, "invalid value for unary operator %.*s", int(op.lit.size()), op.lit.data());
        }
        break;
    }
    case Token::Integer: x = Value::number(convert_integer(scan_token(p).lit)); break;
    case Token::Float: x = Value::number(convert_float(scan_token(p).lit)); break;
    case Token::Ident: x = resolve_identifier(p, scan_token(p).lit); break;
    case Token::Open_Paren:
        scan_token(p);
        x = eval_binary_expr(p, 1);
        scan_token(p);  // normally ")"; a missing one is forgiven
        break;
    default: break;
    }
    while (p.tok == Token::Open_Paren) x = eval_call(p, x);
    p.depth--;
    return x;
}

const char* function_name(Function f) {
    int i = static_cast<int>(f);
    return i >= 0 && i < function_count ? function_names[i] : "";
}

std::optional<Function> function_from_name(std::string_view name) {
    for (int i = 1; i < function_count; i++)
        if (name == function_names[i]) return static_cast<Function>(i);
    return std::nullopt;
}

void init() {
    std::call_once(init_once, [] {
        fill_procedure_tables();
        fill_normal_tables();
    });
}

Evaluate_Result evaluate(std::string_view text, Lookup_Proc lookup, void* lookup_data) {
    init();

    // Decimal commas: in a text without calls, "1,5" means 1.5.
    if (text.find(',') != std::string_view::npos && !holds_function_call(text)) {
        auto* copy = static_cast<char*>(base::temp_arena().allocate(text.size(), 1));
        for (size_t i = 0; i < text.size(); i++) copy[i] = text[i] == ',' ? '.' : text[i];
        text = std::string_view(copy, text.size());
    }

    Parser p;
    p.src = text;
    p.ch = ' ';
    p.lookup = lookup;
    p.lookup_data = lookup_data;
    advance_rune(p);
    if (p.ch == rune_bom) advance_rune(p);
    scan_token(p);

    Value v = eval_binary_expr(p, 1);

    Evaluate_Result result;
    if (v.is_f64()) {
        double d = v.f64 == 0 ? 0.0 : v.f64;  // -0 reads as 0
        if (std::isfinite(d) && p.error_count == 0) {
            result.value = d;
            result.ok = true;
            return result;
        }
    }
    // Any problem fails the whole expression; a finite number computed past
    // an error is not a result.
    result.ok = false;
    result.error = p.error_count > 0 ? p.first_error : std::string_view("invalid expression");
    return result;
}

}  // namespace expr_lang
