#include "testing/gl_checks/gl_checks.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <unordered_map>

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include "base/gl/gl.h"

namespace gl_checks {

// ---- Reading shader sources ------------------------------------------------

namespace {

bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The offsets of `word` standing as a whole identifier in `text`.
std::vector<size_t> token_positions(std::string_view text, std::string_view word) {
    std::vector<size_t> at;
    if (word.empty()) return at;
    for (size_t p = text.find(word); p != std::string_view::npos; p = text.find(word, p + 1)) {
        const bool starts = p == 0 || !ident_char(text[p - 1]);
        const bool ends = p + word.size() >= text.size() || !ident_char(text[p + word.size()]);
        if (starts && ends) at.push_back(p);
    }
    return at;
}

size_t skip_space_back(std::string_view text, size_t p) {
    while (p > 0 && std::isspace(static_cast<unsigned char>(text[p - 1]))) p--;
    return p;
}

size_t skip_space(std::string_view text, size_t p) {
    while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) p++;
    return p;
}

// The identifier that ends at `end` (exclusive), or "".
std::string_view ident_before(std::string_view text, size_t end) {
    size_t start = end;
    while (start > 0 && ident_char(text[start - 1])) start--;
    return text.substr(start, end - start);
}

// The declaration text that leads to `p`: back to the previous ';', '{' or '}'.
std::string_view declaration_before(std::string_view text, size_t p) {
    size_t start = p;
    while (start > 0 && text[start - 1] != ';' && text[start - 1] != '}' && text[start - 1] != '{') start--;
    return text.substr(start, p - start);
}

bool has_token(std::string_view text, std::string_view word) { return !token_positions(text, word).empty(); }

// Past `[...]` and `.member` chains that follow an identifier.
size_t skip_selectors(std::string_view text, size_t p) {
    while (true) {
        p = skip_space(text, p);
        if (p < text.size() && text[p] == '[') {
            int depth = 0;
            for (; p < text.size(); p++) {
                if (text[p] == '[') depth++;
                if (text[p] == ']' && --depth == 0) break;
            }
            p++;
        } else if (p < text.size() && text[p] == '.' && p + 1 < text.size() &&
                   !std::isdigit(static_cast<unsigned char>(text[p + 1]))) {
            p++;
            while (p < text.size() && ident_char(text[p])) p++;
        } else {
            return p;
        }
    }
}

bool assignment_at(std::string_view text, size_t p) {
    if (p >= text.size()) return false;
    const std::string_view rest = text.substr(p, 3);
    if (rest.starts_with("++") || rest.starts_with("--")) return true;
    if (rest.starts_with("=")) return !rest.starts_with("==");
    static const char* const compound[] = {"+=", "-=", "*=", "/=", "%=", "|=", "&=", "^=", "<<=", ">>="};
    for (const char* op : compound)
        if (rest.starts_with(op)) return true;
    return false;
}

// ---- The code a program runs ---------------------------------------------------
//
// The text the driver compiles holds every variant's code: the branches of
// "#if" its defines leave out, and functions only those branches call. The
// accesses are read from what remains: the conditionals evaluated, the
// macros expanded by name, and only the functions main reaches.

std::string replace_token(std::string_view text, std::string_view word, std::string_view with);

struct Macro {
    std::string body;
    bool function = false;
    std::vector<std::string> parameters;
};
using Macros = std::map<std::string, Macro, std::less<>>;

std::string strip_comments(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        if (text.substr(i, 2) == "//") {
            while (i < text.size() && text[i] != '\n') i++;
            if (i < text.size()) out += '\n';
        } else if (text.substr(i, 2) == "/*") {
            size_t end = text.find("*/", i + 2);
            for (size_t k = i; k < std::min(end, text.size()); k++)
                if (text[k] == '\n') out += '\n';
            i = end == std::string_view::npos ? text.size() : end + 1;
            out += ' ';
        } else if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
            i++;  // a continued line
        } else {
            out += text[i];
        }
    }
    return out;
}

// The value of an "#if" expression: integers, defined(NAME), macros by
// their value (0 when not defined), ! ~ unary -, * / %, + -, << >>,
// comparisons, & ^ |, && ||, parentheses.
class Condition {
public:
    Condition(std::string_view text, const Macros& macros, int depth) : text_(text), macros_(macros), depth_(depth) {}
    int64_t value() { return binary(0); }

private:
    std::string_view text_;
    const Macros& macros_;
    int depth_;
    size_t at_ = 0;

    void space() { at_ = skip_space(text_, at_); }
    bool take(std::string_view op) {
        space();
        if (text_.substr(at_, op.size()) != op) return false;
        // "&" is not the start of "&&", nor "<" of "<<" or "<=".
        const char next = at_ + op.size() < text_.size() ? text_[at_ + op.size()] : '\0';
        if (op.size() == 1 && (next == op[0] || (next == '=' && (op == "<" || op == ">" || op == "!")))) return false;
        at_ += op.size();
        return true;
    }
    std::string_view ident() {
        space();
        size_t start = at_;
        while (at_ < text_.size() && ident_char(text_[at_])) at_++;
        return text_.substr(start, at_ - start);
    }
    int64_t unary() {
        if (take("!")) return !unary();
        if (take("-")) return -unary();
        if (take("+")) return unary();
        if (take("~")) return ~unary();
        if (take("(")) {
            const int64_t v = binary(0);
            take(")");
            return v;
        }
        space();
        if (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) {
            size_t start = at_;
            while (at_ < text_.size() && ident_char(text_[at_])) at_++;
            return int64_t(std::strtoll(std::string(text_.substr(start, at_ - start)).c_str(), nullptr, 0));
        }
        const std::string_view name = ident();
        if (name.empty()) {
            if (at_ < text_.size()) at_++;
            return 0;
        }
        if (name == "defined") {
            const bool paren = take("(");
            const bool known = macros_.find(ident()) != macros_.end();
            if (paren) take(")");
            return known;
        }
        auto m = macros_.find(name);
        if (m == macros_.end() || depth_ > 16) return 0;
        return Condition(m->second.body, macros_, depth_ + 1).value();
    }
    int64_t binary(int level) {
        static const std::vector<std::vector<std::string_view>> levels = {
            {"||"},       {"&&"},     {"|"},          {"^"}, {"&"}, {"==", "!="}, {"<=", ">=", "<", ">"},
            {"<<", ">>"}, {"+", "-"}, {"*", "/", "%"}};
        if (level == int(levels.size())) return unary();
        int64_t v = binary(level + 1);
        while (true) {
            std::string_view op;
            for (std::string_view o : levels[size_t(level)])
                if (take(o)) {
                    op = o;
                    break;
                }
            if (op.empty()) return v;
            const int64_t r = binary(level + 1);
            if (op == "||")
                v = v || r;
            else if (op == "&&")
                v = v && r;
            else if (op == "|")
                v |= r;
            else if (op == "^")
                v ^= r;
            else if (op == "&")
                v &= r;
            else if (op == "==")
                v = v == r;
            else if (op == "!=")
                v = v != r;
            else if (op == "<=")
                v = v <= r;
            else if (op == ">=")
                v = v >= r;
            else if (op == "<")
                v = v < r;
            else if (op == ">")
                v = v > r;
            else if (op == "<<")
                v = r >= 0 && r < 63 ? v << r : 0;
            else if (op == ">>")
                v = r >= 0 && r < 63 ? v >> r : 0;
            else if (op == "+")
                v += r;
            else if (op == "-")
                v -= r;
            else if (op == "*")
                v *= r;
            else if (op == "/")
                v = r ? v / r : 0;
            else if (op == "%")
                v = r ? v % r : 0;
        }
    }
};

// The lines the conditionals keep, without directives; the macros defined.
std::string active_lines(std::string_view text, Macros& macros) {
    struct Level {
        bool active, taken, parent;
    };
    std::vector<Level> stack;
    auto active = [&] { return stack.empty() || stack.back().active; };
    std::string out;
    size_t from = 0;
    while (from <= text.size()) {
        size_t nl = text.find('\n', from);
        if (nl == std::string_view::npos) nl = text.size();
        const std::string_view line = text.substr(from, nl - from);
        from = nl + 1;
        const size_t hash = skip_space(line, 0);
        if (hash >= line.size() || line[hash] != '#') {
            if (active())
                out.append(line).append("\n");
            else
                out += '\n';
            if (nl == text.size()) break;
            continue;
        }
        size_t p = skip_space(line, hash + 1);
        size_t q = p;
        while (q < line.size() && ident_char(line[q])) q++;
        const std::string_view directive = line.substr(p, q - p);
        const std::string_view rest = line.substr(q);
        auto evaluate = [&] { return Condition(rest, macros, 0).value() != 0; };
        auto name_in_rest = [&] {
            const size_t s = skip_space(rest, 0);
            size_t e = s;
            while (e < rest.size() && ident_char(rest[e])) e++;
            return std::string(rest.substr(s, e - s));
        };
        if (directive == "if" || directive == "ifdef" || directive == "ifndef") {
            const bool parent = active();
            bool on = false;
            if (parent) {
                if (directive == "if")
                    on = evaluate();
                else
                    on = (macros.find(name_in_rest()) != macros.end()) == (directive == "ifdef");
            }
            stack.push_back({parent && on, on, parent});
        } else if (directive == "elif" && !stack.empty()) {
            Level& l = stack.back();
            const bool on = l.parent && !l.taken && evaluate();
            l.active = on;
            l.taken = l.taken || on;
        } else if (directive == "else" && !stack.empty()) {
            Level& l = stack.back();
            l.active = l.parent && !l.taken;
            l.taken = true;
        } else if (directive == "endif" && !stack.empty()) {
            stack.pop_back();
        } else if (directive == "define" && active()) {
            const std::string name = name_in_rest();
            const size_t start = rest.find(name) + name.size();
            std::string_view body = rest.substr(start);
            Macro m;
            if (!body.empty() && body[0] == '(') {
                const size_t close = body.find(')');
                std::string_view list = body.substr(1, close == std::string_view::npos ? 0 : close - 1);
                for (size_t from_p = 0; from_p <= list.size();) {
                    size_t comma = list.find(',', from_p);
                    if (comma == std::string_view::npos) comma = list.size();
                    const std::string_view one = list.substr(from_p, comma - from_p);
                    const size_t a = skip_space(one, 0);
                    m.parameters.emplace_back(one.substr(a, skip_space_back(one, one.size()) - a));
                    from_p = comma + 1;
                }
                m.function = true;
                body = close == std::string_view::npos ? std::string_view() : body.substr(close + 1);
            }
            m.body = std::string(body);
            macros[name] = std::move(m);
        } else if (directive == "undef" && active()) {
            macros.erase(name_in_rest());
        }
        out += '\n';
        if (nl == text.size()) break;
    }
    return out;
}

// Every macro named in the text replaced by its body (without its
// arguments put in: the names the checks look for stand in the body).
std::string expand_macros(const std::string& text, const Macros& macros) {
    std::string current = text;
    for (int round = 0; round < 4; round++) {
        std::string out;
        bool changed = false;
        for (size_t i = 0; i < current.size();) {
            if (ident_char(current[i]) && (i == 0 || !ident_char(current[i - 1]))) {
                size_t e = i;
                while (e < current.size() && ident_char(current[e])) e++;
                auto m = macros.find(std::string_view(current).substr(i, e - i));
                const size_t open = skip_space(current, e);
                if (m != macros.end() && !m->second.function) {
                    out += " " + m->second.body + " ";
                    changed = true;
                } else if (m != macros.end() && open < current.size() && current[open] == '(') {
                    // The arguments, split at the commas outside parentheses.
                    std::vector<std::string> arguments(1);
                    size_t k = open + 1;
                    for (int depth = 0; k < current.size(); k++) {
                        const char c = current[k];
                        if (c == ')' && depth == 0) break;
                        if (c == '(') depth++;
                        if (c == ')') depth--;
                        if (c == ',' && depth == 0)
                            arguments.emplace_back();
                        else
                            arguments.back() += c;
                    }
                    std::string body = m->second.body;
                    for (size_t a = 0; a < m->second.parameters.size() && a < arguments.size(); a++)
                        body = replace_token(body, m->second.parameters[a], arguments[a]);
                    out += " " + body + " ";
                    changed = true;
                    e = k + 1;
                } else {
                    out.append(current, i, e - i);
                }
                i = e;
            } else {
                out += current[i++];
            }
        }
        current = std::move(out);
        if (!changed) break;
    }
    return current;
}

}  // namespace

std::string reachable_source(std::string_view source) {
    Macros macros;
    const std::string text = expand_macros(active_lines(strip_comments(source), macros), macros);
    // The functions: a name, its parameters and a body at the outermost level.
    std::multimap<std::string, std::pair<size_t, size_t>, std::less<>> functions;
    std::string global;
    int depth = 0;
    size_t body_start = 0;
    std::string body_name;
    for (size_t i = 0; i < text.size(); i++) {
        const char c = text[i];
        if (c == '{') {
            if (depth == 0) {
                // A function's body when ")" comes before it, after "name(".
                const size_t b = skip_space_back(text, i);
                body_name.clear();
                if (b > 0 && text[b - 1] == ')') {
                    int d = 0;
                    size_t k = b - 1;
                    for (;; k--) {
                        if (text[k] == ')') d++;
                        if (text[k] == '(' && --d == 0) break;
                        if (k == 0) break;
                    }
                    body_name = std::string(ident_before(text, skip_space_back(text, k)));
                }
                body_start = i;
            }
            depth++;
        } else if (c == '}') {
            depth = std::max(depth - 1, 0);
            if (depth == 0) {
                if (!body_name.empty()) {
                    functions.emplace(body_name, std::make_pair(body_start, i + 1));
                    global += "{}";
                } else {
                    global.append(text, body_start, i + 1 - body_start);
                }
                continue;
            }
        }
        if (depth == 0 && c != '}') global += c;
    }
    std::string out = global;
    std::set<std::string, std::less<>> reached;
    std::vector<std::string> pending = {"main"};
    while (!pending.empty()) {
        const std::string name = pending.back();
        pending.pop_back();
        if (!reached.insert(name).second) continue;
        auto [first, last] = functions.equal_range(name);
        for (auto f = first; f != last; ++f) {
            const std::string_view body =
                std::string_view(text).substr(f->second.first, f->second.second - f->second.first);
            out += "\n";
            out += body;
            for (size_t p = 0; p < body.size(); p++) {
                if (body[p] != '(') continue;
                const std::string_view callee = ident_before(body, skip_space_back(body, p));
                if (!callee.empty() && functions.count(callee) && !reached.count(callee)) pending.emplace_back(callee);
            }
        }
    }
    return out;
}

Source_Access image_access_in_source(std::string_view source, std::string_view image) {
    Source_Access access;
    bool may_read = true, may_write = true;
    for (size_t p : token_positions(source, image)) {
        const size_t before = skip_space_back(source, p);
        const char c = before > 0 ? source[before - 1] : '\0';
        if (c == '(') {
            const std::string_view call = ident_before(source, skip_space_back(source, before - 1));
            if (call == "imageLoad") {
                access.reads = true;
            } else if (call == "imageStore") {
                access.writes = true;
            } else if (call.starts_with("imageAtomic")) {
                access.reads = access.writes = access.atomics = true;
            } else if (call == "imageSize" || call == "imageSamples") {
            } else if (!call.empty()) {
                access.reads = access.writes = true;  // handed to a function of the program
            }
        } else if (c == ',') {
            access.reads = access.writes = true;  // a later argument of a function of the program
        } else if (ident_char(c)) {
            const std::string_view declaration = declaration_before(source, p);
            if (has_token(declaration, "uniform")) {
                if (has_token(declaration, "writeonly")) may_read = false;
                if (has_token(declaration, "readonly")) may_write = false;
            }
        }
    }
    access.reads = access.reads && may_read;
    access.writes = access.writes && may_write;
    return access;
}

Source_Access block_access_in_source(std::string_view source, std::string_view block) {
    Source_Access access{true, true};
    for (size_t p : token_positions(source, block)) {
        const size_t before = skip_space_back(source, p);
        if (ident_before(source, before) != "buffer") continue;
        const std::string_view declaration = declaration_before(source, p);
        if (has_token(declaration, "readonly")) access.writes = false;
        if (has_token(declaration, "writeonly")) access.reads = false;
        const size_t open = source.find('{', p);
        if (open == std::string_view::npos || !access.writes) return access;
        size_t close = open;
        for (int depth = 0; close < source.size(); close++) {
            if (source[close] == '{') depth++;
            if (source[close] == '}' && --depth == 0) break;
        }
        // The members: the last name of each declaration in the block.
        std::vector<std::string_view> members;
        const std::string_view body = source.substr(open + 1, close - open - 1);
        size_t from = 0;
        for (size_t semi; (semi = body.find(';', from)) != std::string_view::npos; from = semi + 1) {
            std::string_view decl = body.substr(from, semi - from);
            const size_t bracket = decl.find('[');
            if (bracket != std::string_view::npos) decl = decl.substr(0, bracket);
            const std::string_view name = ident_before(decl, skip_space_back(decl, decl.size()));
            if (!name.empty()) members.push_back(name);
        }
        // Written when a member is assigned to or handed to an atomic; read
        // plainly anywhere else (a compound assignment reads too).
        bool written = false, plain_read = false, atomic = false;
        for (std::string_view member : members) {
            for (size_t q : token_positions(source, member)) {
                if (q > open && q < close) continue;
                size_t b = skip_space_back(source, q);
                if (b > 0 && source[b - 1] == '.')
                    b = skip_space_back(source, b - 1 - ident_before(source, b - 1).size());
                if (b > 0 && source[b - 1] == '(' &&
                    ident_before(source, skip_space_back(source, b - 1)).starts_with("atomic")) {
                    written = atomic = true;
                    continue;
                }
                const size_t after = skip_selectors(source, q + member.size());
                const bool increment =
                    (b > 1 && (source.substr(b - 2, 2) == "++" || source.substr(b - 2, 2) == "--")) ||
                    source.substr(after, 2) == "++" || source.substr(after, 2) == "--";
                const bool stored = assignment_at(source, after);
                if (stored || increment) written = true;
                if (!stored || increment || (after < source.size() && source[after] != '=')) plain_read = true;
            }
        }
        access.writes = written;
        access.appends_only = access.reads && atomic && !plain_read;
        return access;
    }
    return access;
}

namespace {

// The format qualifiers of images and the internal formats they stand for.
struct Image_Format {
    const char* qualifier;
    GLenum format;
    const char* name;
    int bits;  // a texel's
};
#define GL_CHECKS_FORMAT(q, f, bits) \
    { #q, f, #f, bits }
const Image_Format image_formats[] = {
    GL_CHECKS_FORMAT(rgba32f, GL_RGBA32F, 128),
    GL_CHECKS_FORMAT(rgba16f, GL_RGBA16F, 64),
    GL_CHECKS_FORMAT(rg32f, GL_RG32F, 64),
    GL_CHECKS_FORMAT(rg16f, GL_RG16F, 32),
    GL_CHECKS_FORMAT(r11f_g11f_b10f, GL_R11F_G11F_B10F, 32),
    GL_CHECKS_FORMAT(r32f, GL_R32F, 32),
    GL_CHECKS_FORMAT(r16f, GL_R16F, 16),
    GL_CHECKS_FORMAT(rgba16, GL_RGBA16, 64),
    GL_CHECKS_FORMAT(rgb10_a2, GL_RGB10_A2, 32),
    GL_CHECKS_FORMAT(rgba8, GL_RGBA8, 32),
    GL_CHECKS_FORMAT(rg16, GL_RG16, 32),
    GL_CHECKS_FORMAT(rg8, GL_RG8, 16),
    GL_CHECKS_FORMAT(r16, GL_R16, 16),
    GL_CHECKS_FORMAT(r8, GL_R8, 8),
    GL_CHECKS_FORMAT(rgba16_snorm, GL_RGBA16_SNORM, 64),
    GL_CHECKS_FORMAT(rgba8_snorm, GL_RGBA8_SNORM, 32),
    GL_CHECKS_FORMAT(rg16_snorm, GL_RG16_SNORM, 32),
    GL_CHECKS_FORMAT(rg8_snorm, GL_RG8_SNORM, 16),
    GL_CHECKS_FORMAT(r16_snorm, GL_R16_SNORM, 16),
    GL_CHECKS_FORMAT(r8_snorm, GL_R8_SNORM, 8),
    GL_CHECKS_FORMAT(rgba32i, GL_RGBA32I, 128),
    GL_CHECKS_FORMAT(rgba16i, GL_RGBA16I, 64),
    GL_CHECKS_FORMAT(rgba8i, GL_RGBA8I, 32),
    GL_CHECKS_FORMAT(rg32i, GL_RG32I, 64),
    GL_CHECKS_FORMAT(rg16i, GL_RG16I, 32),
    GL_CHECKS_FORMAT(rg8i, GL_RG8I, 16),
    GL_CHECKS_FORMAT(r32i, GL_R32I, 32),
    GL_CHECKS_FORMAT(r16i, GL_R16I, 16),
    GL_CHECKS_FORMAT(r8i, GL_R8I, 8),
    GL_CHECKS_FORMAT(rgba32ui, GL_RGBA32UI, 128),
    GL_CHECKS_FORMAT(rgba16ui, GL_RGBA16UI, 64),
    GL_CHECKS_FORMAT(rgb10_a2ui, GL_RGB10_A2UI, 32),
    GL_CHECKS_FORMAT(rgba8ui, GL_RGBA8UI, 32),
    GL_CHECKS_FORMAT(rg32ui, GL_RG32UI, 64),
    GL_CHECKS_FORMAT(rg16ui, GL_RG16UI, 32),
    GL_CHECKS_FORMAT(rg8ui, GL_RG8UI, 16),
    GL_CHECKS_FORMAT(r32ui, GL_R32UI, 32),
    GL_CHECKS_FORMAT(r16ui, GL_R16UI, 16),
    GL_CHECKS_FORMAT(r8ui, GL_R8UI, 8),
};
#undef GL_CHECKS_FORMAT

// A texel's bits in a format of the table (0: not in it).
int format_bits(GLenum format) {
    for (const Image_Format& f : image_formats)
        if (f.format == format) return f.bits;
    return 0;
}

// The internal format of a texture's level, as the driver answers it.
GLenum texture_internal_format(GLuint texture, GLint level) {
    GLint internal = 0;
    gl::glGetTextureLevelParameteriv(texture, level, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    return GLenum(internal);
}

std::string format_name(GLenum format) {
    for (const Image_Format& f : image_formats)
        if (f.format == format) return f.name;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%04X", format);
    return hex;
}

}  // namespace

std::string image_sharing_in_source(std::string_view source) {
    if (!has_token(source, "barrier")) return {};
    const bool memory_barrier = has_token(source, "memoryBarrierImage") || has_token(source, "memoryBarrier") ||
                                has_token(source, "groupMemoryBarrier");
    std::set<std::string, std::less<>> seen;
    for (size_t p : token_positions(source, "uniform")) {
        // The image declared after "uniform": its type, then its name.
        size_t at = skip_space(source, p + 7), end = at;
        while (end < source.size() && ident_char(source[end])) end++;
        const std::string_view type = source.substr(at, end - at);
        if (type.find("image") == std::string_view::npos) continue;
        at = skip_space(source, end), end = at;
        while (end < source.size() && ident_char(source[end])) end++;
        const std::string name(source.substr(at, end - at));
        if (name.empty() || !seen.insert(name).second) continue;
        const Source_Access access = image_access_in_source(source, name);
        if (!access.reads || !access.writes || access.atomics) continue;
        if (!has_token(declaration_before(source, at), "coherent"))
            return "loads and stores image \"" + name + "\" across barrier() without declaring it coherent";
        if (!memory_barrier)
            return "loads and stores image \"" + name + "\" across barrier() with no memoryBarrierImage() before it";
    }
    return {};
}

std::string image_format_in_source(std::string_view source, std::string_view image) {
    for (size_t p : token_positions(source, image)) {
        const size_t before = skip_space_back(source, p);
        if (before == 0 || !ident_char(source[before - 1])) continue;
        const std::string_view declaration = declaration_before(source, p);
        if (!has_token(declaration, "uniform")) continue;
        const size_t layout = declaration.find("layout");
        if (layout == std::string_view::npos) return {};
        const size_t open = declaration.find('(', layout), close = declaration.find(')', layout);
        if (open == std::string_view::npos || close == std::string_view::npos || close < open) return {};
        const std::string_view qualifiers = declaration.substr(open + 1, close - open - 1);
        for (const Image_Format& f : image_formats)
            if (has_token(qualifiers, f.qualifier)) return f.qualifier;
        return {};
    }
    return {};
}

// ---- The order check's rewrite ---------------------------------------------

namespace {

std::string replace_token(std::string_view text, std::string_view word, std::string_view with) {
    std::string out;
    size_t from = 0;
    for (size_t p : token_positions(text, word)) {
        out.append(text.substr(from, p - from));
        out.append(with);
        from = p + word.size();
    }
    out.append(text.substr(from));
    return out;
}

}  // namespace

std::string rewrite_compute_source(std::string_view source, bool permute) {
    std::vector<std::pair<std::string_view, std::string_view>> names = {
        {"gl_WorkGroupID", "CINDROVA_ORDER_GROUP_ID"},
        {"gl_GlobalInvocationID", "CINDROVA_ORDER_GLOBAL_ID"},
        {"gl_NumWorkGroups", "cindrova_order_groups"},
    };
    if (permute) {
        names.push_back({"gl_LocalInvocationID", "CINDROVA_ORDER_LOCAL_ID"});
        names.push_back({"gl_LocalInvocationIndex", "CINDROVA_ORDER_LOCAL_INDEX"});
    }
    bool uses = false;
    for (const auto& n : names) uses = uses || has_token(source, n.first);
    const size_t version = source.starts_with("#version") ? 0 : source.find("\n#version");
    const size_t end = version == std::string_view::npos ? std::string_view::npos : source.find('\n', version + 1);
    if (!uses || end == std::string_view::npos) return std::string(source);

    std::string body(source.substr(end + 1));
    for (const auto& n : names) body = replace_token(body, n.first, n.second);
    std::string out(source.substr(0, end + 1));
    out +=
        "uniform uvec3 cindrova_order_offset;\n"
        "uniform uvec3 cindrova_order_groups;\n"
        "uniform uvec3 cindrova_order_size;\n"
        "#define CINDROVA_ORDER_GROUP_ID (gl_WorkGroupID + cindrova_order_offset)\n";
    if (permute) {
        out +=
            "uniform uvec2 cindrova_order_permutation;\n"
            "#define CINDROVA_ORDER_LOCAL_INDEX ((gl_LocalInvocationIndex * cindrova_order_permutation.x + "
            "cindrova_order_permutation.y) % (cindrova_order_size.x * cindrova_order_size.y * cindrova_order_size.z))\n"
            "#define CINDROVA_ORDER_LOCAL_ID uvec3(CINDROVA_ORDER_LOCAL_INDEX % cindrova_order_size.x, "
            "(CINDROVA_ORDER_LOCAL_INDEX / cindrova_order_size.x) % cindrova_order_size.y, "
            "CINDROVA_ORDER_LOCAL_INDEX / (cindrova_order_size.x * cindrova_order_size.y))\n"
            "#define CINDROVA_ORDER_GLOBAL_ID (CINDROVA_ORDER_GROUP_ID * cindrova_order_size + "
            "CINDROVA_ORDER_LOCAL_ID)\n";
    } else {
        out +=
            "#define CINDROVA_ORDER_GLOBAL_ID (gl_GlobalInvocationID + cindrova_order_offset * cindrova_order_size)\n";
    }
    const long line = 2 + long(std::count(source.begin(), source.begin() + long(end), '\n'));
    out += "#line " + std::to_string(line) + "\n";
    out += body;
    return out;
}

// ---- The state the checks keep -------------------------------------------

namespace {

enum Kind : int {
    Image_Load,
    Texel_Fetch,
    Storage_Block,
    Uniform_Block,
    Indirect_Command,
    Vertex_Fetch,
    Element_Fetch,
    Framebuffer,
    Texture_Update,
    Buffer_Update,
    Atomic_Counter,
    Pixel_Buffer,
    KIND_COUNT
};

struct Kind_Row {
    GLbitfield bit;
    const char* bit_name;
    const char* how;
};
const Kind_Row kinds[KIND_COUNT] = {
    {GL_SHADER_IMAGE_ACCESS_BARRIER_BIT, "GL_SHADER_IMAGE_ACCESS_BARRIER_BIT", "image load"},
    {GL_TEXTURE_FETCH_BARRIER_BIT, "GL_TEXTURE_FETCH_BARRIER_BIT", "texel fetch"},
    {GL_SHADER_STORAGE_BARRIER_BIT, "GL_SHADER_STORAGE_BARRIER_BIT", "storage block"},
    {GL_UNIFORM_BARRIER_BIT, "GL_UNIFORM_BARRIER_BIT", "uniform block"},
    {GL_COMMAND_BARRIER_BIT, "GL_COMMAND_BARRIER_BIT", "indirect command"},
    {GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT, "GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT", "vertex fetch"},
    {GL_ELEMENT_ARRAY_BARRIER_BIT, "GL_ELEMENT_ARRAY_BARRIER_BIT", "element fetch"},
    {GL_FRAMEBUFFER_BARRIER_BIT, "GL_FRAMEBUFFER_BARRIER_BIT", "framebuffer access"},
    {GL_TEXTURE_UPDATE_BARRIER_BIT, "GL_TEXTURE_UPDATE_BARRIER_BIT", "texture update"},
    {GL_BUFFER_UPDATE_BARRIER_BIT, "GL_BUFFER_UPDATE_BARRIER_BIT", "buffer update"},
    {GL_ATOMIC_COUNTER_BARRIER_BIT, "GL_ATOMIC_COUNTER_BARRIER_BIT", "atomic counter"},
    {GL_PIXEL_BUFFER_BARRIER_BIT, "GL_PIXEL_BUFFER_BARRIER_BIT", "pixel transfer"},
};

// A shader write not yet known to be covered.
struct Write {
    uint64_t epoch = 0;
    std::string by;
    // The pass (see begin_pass): the pieces of one share it.
    uint64_t pass = 0;
};
struct Buffer_Write {
    int64_t offset = 0, end = 0;
    Write write;
    bool appends_only = false;
};
// A shader's read, which a later shader store must wait for (the store's
// barrier bit makes it wait for every access before the barrier), kept as
// the writes are.
using Read = Write;
using Buffer_Read = Buffer_Write;

struct Image_Unit {
    GLuint texture = 0;
    GLint level = 0;
    GLenum access = GL_READ_WRITE;
    GLenum format = 0;
};
struct Buffer_Binding {
    GLuint buffer = 0;
    int64_t offset = 0, size = 0;  // size 0: the whole buffer
};

struct Opaque_Uniform {
    std::string name;
    std::vector<GLint> locations;  // one per array element
    bool image = false;
    bool known = false;  // the source was seen
    Source_Access access;
    GLenum format = 0;  // of the declaration's format qualifier (0: none, or not an image)
};
struct Block {
    std::string name;
    GLuint index = 0;
    bool known = false;
    Source_Access access{true, true};
};
struct Program_Info {
    bool linked = false;
    bool compute = false;
    GLint local[3] = {1, 1, 1};
    std::vector<Opaque_Uniform> opaque;
    std::vector<Block> storage, uniform_blocks;
    std::vector<GLuint> atomic_bindings;
    GLint order_offset = -1, order_groups = -1, order_size = -1, order_permutation = -1;
    // An image the invocations of a group share across barrier() unsoundly
    // (image_sharing_in_source), "" for none.
    std::string sharing;
};

// A persistent read mapping as the host sees it on a GPU: a copy of the
// buffer that takes what the GPU wrote only once a fence after it (and,
// for shader writes, after a client-mapped barrier) has been waited for.
// While such a write is pending the copy's pages are closed: a host read
// there faults, is noted, and then reads the old contents.
struct Pending_Write {
    int64_t offset = 0, end = 0;
    uint64_t epoch = 0;
    bool shader = false;
    std::string by;
};
struct Mapping {
    GLuint buffer = 0;
    int64_t offset = 0, size = 0;
    const uint8_t* real = nullptr;
    uint8_t* shadow = nullptr;
    size_t bytes = 0;  // the copy's, whole pages
    std::vector<Pending_Write> pending;
    volatile sig_atomic_t read_while_pending = 0;  // set by the fault handler
};
struct Fence {
    uint64_t epoch = 0, client_barrier = 0;
};

struct Framebuffer_Attachment {
    GLuint texture = 0;
    GLint level = 0;
};

bool is_image_type(GLenum type) { return type >= GL_IMAGE_1D && type <= GL_UNSIGNED_INT_IMAGE_2D_MULTISAMPLE_ARRAY; }

// (The unsigned vectors' types lie among the samplers'.)
bool is_sampler_type(GLenum type) {
    if (type == GL_UNSIGNED_INT_VEC2 || type == GL_UNSIGNED_INT_VEC3 || type == GL_UNSIGNED_INT_VEC4) return false;
    return (type >= GL_SAMPLER_1D && type <= GL_SAMPLER_2D_RECT_SHADOW) ||
           (type >= GL_SAMPLER_1D_ARRAY && type <= GL_UNSIGNED_INT_SAMPLER_BUFFER) ||
           (type >= GL_SAMPLER_CUBE_MAP_ARRAY && type <= GL_UNSIGNED_INT_SAMPLER_CUBE_MAP_ARRAY) ||
           (type >= GL_SAMPLER_2D_MULTISAMPLE && type <= GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE_ARRAY);
}

constexpr int GUARANTEED_IMAGE_UNITS = 8;     // GL_MAX_COMPUTE_IMAGE_UNIFORMS in GL 4.5
constexpr int GUARANTEED_STORAGE_BLOCKS = 8;  // GL_MAX_COMPUTE_SHADER_STORAGE_BLOCKS in GL 4.5

}  // namespace

// The entry points the checks replace, with the driver's behind them.
// clang-format off
#define GL_CHECKS_ENTRY_POINTS(X)                                                                                    \
    X(glCreateShader) X(glShaderSource) X(glAttachShader) X(glLinkProgram) X(glDeleteProgram) X(glUseProgram)        \
    X(glBindImageTexture) X(glBindTextureUnit) X(glActiveTexture) X(glBindTexture) X(glBindTextures)                 \
    X(glBindBufferBase) X(glBindBufferRange) X(glBindBuffer) X(glBindFramebuffer) X(glNamedFramebufferTexture)       \
    X(glNamedFramebufferTextureLayer) X(glFramebufferTexture) X(glFramebufferTexture2D)                              \
    X(glFramebufferTextureLayer) X(glBindVertexArray) X(glVertexArrayVertexBuffer) X(glVertexArrayElementBuffer)     \
    X(glTextureView) X(glDeleteTextures) X(glDeleteBuffers) X(glDeleteFramebuffers) X(glMemoryBarrier)               \
    X(glMemoryBarrierByRegion) X(glDispatchCompute) X(glDispatchComputeIndirect) X(glDrawArrays)                     \
    X(glDrawArraysInstanced) X(glDrawArraysInstancedBaseInstance) X(glDrawElements) X(glDrawElementsInstanced)       \
    X(glDrawElementsBaseVertex) X(glDrawElementsInstancedBaseVertex) X(glDrawRangeElements)                          \
    X(glDrawArraysIndirect) X(glDrawElementsIndirect) X(glMultiDrawArraysIndirect)                                   \
    X(glMultiDrawElementsIndirect) X(glCopyImageSubData) X(glCopyNamedBufferSubData) X(glCopyBufferSubData)          \
    X(glBlitFramebuffer) X(glBlitNamedFramebuffer) X(glClearTexImage) X(glClearTexSubImage)                          \
    X(glClearNamedBufferData) X(glClearNamedBufferSubData) X(glClearBufferData) X(glClearBufferSubData)              \
    X(glClear) X(glClearNamedFramebufferfv) X(glClearNamedFramebufferiv) X(glClearNamedFramebufferuiv)               \
    X(glClearNamedFramebufferfi) X(glClearBufferfv) X(glClearBufferiv) X(glClearBufferuiv) X(glClearBufferfi)        \
    X(glTexImage2D) X(glTexImage3D) X(glTexStorage2D) X(glTexStorage3D) X(glTextureStorage2D) X(glTextureStorage3D)  \
    X(glTexSubImage2D) X(glTexSubImage3D) X(glTextureSubImage1D) X(glTextureSubImage2D) X(glTextureSubImage3D)       \
    X(glBufferSubData) X(glNamedBufferSubData) X(glBufferData) X(glNamedBufferData) X(glNamedBufferStorage)          \
    X(glBufferStorage) X(glGenerateTextureMipmap) X(glReadPixels) X(glReadnPixels) X(glGetTexImage)                  \
    X(glGetTextureImage) X(glGetTextureSubImage) X(glGetBufferSubData) X(glGetNamedBufferSubData) X(glMapBuffer)     \
    X(glMapBufferRange) X(glMapNamedBuffer) X(glMapNamedBufferRange) X(glPushDebugGroup) X(glGetIntegerv)            \
    X(glGetIntegeri_v) X(glPopDebugGroup) X(glFenceSync) X(glClientWaitSync) X(glGetSynciv) X(glDeleteSync)       \
    X(glFinish) X(glUnmapBuffer) X(glUnmapNamedBuffer)
// clang-format on

struct Checks::State {
    Options options;
    Checks* owner = nullptr;
#define GL_CHECKS_REAL(name) decltype(gl::name) real_##name = nullptr;
    GL_CHECKS_ENTRY_POINTS(GL_CHECKS_REAL)
#undef GL_CHECKS_REAL

    std::vector<std::string> faults;
    std::set<std::string> fault_set;
    uint64_t dispatches = 0, split = 0;

    uint64_t epoch = 1;
    uint64_t last_barrier[32] = {};
    std::unordered_map<GLuint, std::map<GLint, Write>> texture_writes;
    std::unordered_map<GLuint, std::vector<Buffer_Write>> buffer_writes;
    // The latest shader read of each level (-1: of every level, a sampler's)
    // and buffer range, by each program.
    std::unordered_map<GLuint, std::map<GLint, std::vector<Read>>> texture_reads;
    std::unordered_map<GLuint, std::vector<Buffer_Read>> buffer_reads;
    std::vector<std::unique_ptr<Mapping>> mappings;  // the persistent read mappings
    std::unordered_map<GLsync, Fence> fences;

    // Bindings.
    GLuint program = 0;
    std::array<Image_Unit, 32> images{};
    std::array<GLuint, 96> texture_units{};
    GLuint active_unit = 0;
    std::map<std::pair<GLenum, GLuint>, Buffer_Binding> indexed;
    std::map<GLenum, GLuint> bound;
    GLuint draw_framebuffer = 0, read_framebuffer = 0;
    std::unordered_map<GLuint, std::map<GLenum, Framebuffer_Attachment>> attachments;
    GLuint vertex_array = 0;
    std::unordered_map<GLuint, std::map<GLuint, GLuint>> vertex_buffers;
    std::unordered_map<GLuint, GLuint> element_buffers;
    std::unordered_map<GLuint, std::pair<GLuint, GLint>> views;  // view -> (texture, first level)
    std::vector<std::string> groups;
    // The pass of the current dispatch, its program and what it touched.
    uint64_t current_pass = 0;
    std::string pass_program;
    std::map<std::string, int> pass_parts;

    // Programs.
    std::unordered_map<GLuint, GLenum> shader_types;
    std::unordered_map<GLuint, std::string> shader_sources;
    std::unordered_map<GLuint, std::vector<GLuint>> attached;
    std::unordered_map<GLuint, std::string> program_sources;
    std::unordered_map<GLuint, Program_Info> programs;

    // ---- Names --------------------------------------------------------------

    std::string pass_name(GLuint p) const {
        std::string name = owner->program_name ? owner->program_name(p) : std::string();
        if (name.empty()) name = "program " + std::to_string(p);
        return with_group(name);
    }
    std::string with_group(std::string name) const {
        if (!groups.empty()) {
            name += " (in ";
            for (size_t i = 0; i < groups.size(); i++) name += (i ? "/" : "") + groups[i];
            name += ")";
        }
        return name;
    }
    std::string texture_label(GLuint t, GLint level) const {
        std::string name = owner->texture_name ? owner->texture_name(t) : std::string();
        std::string label = "texture " + std::to_string(t);
        if (!name.empty()) label += " \"" + name + "\"";
        if (level >= 0) label += " level " + std::to_string(level);
        return label;
    }
    std::string buffer_label(GLuint b) const {
        std::string name = owner->buffer_name ? owner->buffer_name(b) : std::string();
        std::string label = "buffer " + std::to_string(b);
        if (!name.empty()) label += " \"" + name + "\"";
        return label;
    }

    void fault(const std::string& text) {
        if (fault_set.insert(text).second) faults.push_back(text);
    }

    // ---- Writes and reads -------------------------------------------------

    std::pair<GLuint, GLint> resolve(GLuint texture, GLint level) const {
        for (int depth = 0; depth < 8; depth++) {
            auto v = views.find(texture);
            if (v == views.end()) break;
            texture = v->second.first;
            level += v->second.second;
        }
        return {texture, level};
    }

    bool covered(const Write& w, int kind) const { return last_barrier[__builtin_ctz(kinds[kind].bit)] > w.epoch; }

    void report(const std::string& reader, const std::string& resource, int kind, const Write& w) {
        fault(reader + " reads " + resource + " by " + kinds[kind].how + " after " + w.by + " wrote it, with no " +
              kinds[kind].bit_name + " between");
    }

    // A read of one level (-1: every level) of a texture.
    void read_texture(const std::string& reader, GLuint texture, GLint level, int kind) {
        if (!options.barriers || texture == 0) return;
        auto [t, l] = resolve(texture, level < 0 ? 0 : level);
        auto found = texture_writes.find(t);
        if (found == texture_writes.end()) return;
        for (const auto& [write_level, w] : found->second) {
            if (level >= 0 && write_level != l) continue;
            if (!covered(w, kind)) report(reader, texture_label(t, write_level), kind, w);
        }
    }
    void shader_writes_texture(const std::string& writer, GLuint texture, GLint level) {
        if (texture == 0) return;
        auto [t, l] = resolve(texture, level);
        texture_writes[t][l] = Write{++epoch, writer, current_pass};
    }
    // A write that later commands see without a barrier (a copy, a clear, a draw).
    void coherent_write_texture(GLuint texture, GLint level) {
        auto [t, l] = resolve(texture, level < 0 ? 0 : level);
        auto found = texture_writes.find(t);
        if (found == texture_writes.end()) return;
        if (level < 0)
            found->second.clear();
        else
            found->second.erase(l);
    }

    void read_buffer(const std::string& reader, GLuint buffer, int64_t offset, int64_t size, int kind,
                     bool appends_only = false) {
        if (!options.barriers || buffer == 0) return;
        auto found = buffer_writes.find(buffer);
        if (found == buffer_writes.end()) return;
        const int64_t end = size <= 0 ? INT64_MAX : offset + size;
        for (const Buffer_Write& w : found->second)
            if (w.offset < end && offset < w.end && !covered(w.write, kind) && !(appends_only && w.appends_only))
                report(reader, buffer_label(buffer), kind, w.write);
    }
    void shader_writes_buffer(const std::string& writer, GLuint buffer, int64_t offset, int64_t size,
                              bool appends_only = false) {
        if (buffer == 0) return;
        const int64_t end = size <= 0 ? INT64_MAX : offset + size;
        auto& list = buffer_writes[buffer];
        std::erase_if(list, [&](const Buffer_Write& w) { return w.offset >= offset && w.end <= end; });
        list.push_back(Buffer_Write{offset, end, Write{++epoch, writer, current_pass}, appends_only});
        mapped_write(writer, buffer, offset, size, true);
    }
    void coherent_write_buffer(GLuint buffer, int64_t offset, int64_t size) {
        auto found = buffer_writes.find(buffer);
        if (found == buffer_writes.end()) return;
        const int64_t end = size <= 0 ? INT64_MAX : offset + size;
        std::erase_if(found->second, [&](const Buffer_Write& w) { return w.offset >= offset && w.end <= end; });
    }

    // ---- Stores after reads and writes ----------------------------------------
    //
    // A shader store waits for the accesses before it (another pass's
    // loads, fetches and stores of the same memory) only where its barrier
    // bit was issued between. Dispatches of one program (the pieces of a
    // pass) are taken to touch apart.

    void shader_reads_texture(const std::string& reader, GLuint texture, GLint level) {
        if (!options.barriers || texture == 0) return;
        auto [t, l] = resolve(texture, level < 0 ? 0 : level);
        std::vector<Read>& reads = texture_reads[t][level < 0 ? -1 : l];
        const uint64_t at = ++epoch;
        // A read of an earlier pass stays until a store's bit covers it.
        for (Read& r : reads)
            if (r.by == reader && (r.pass == current_pass || bit_since(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT, r.epoch))) {
                r.epoch = at;
                r.pass = current_pass;
                return;
            }
        reads.push_back(Read{at, reader, current_pass});
    }
    void shader_reads_buffer(const std::string& reader, GLuint buffer, int64_t offset, int64_t size,
                             bool appends_only = false) {
        if (!options.barriers || buffer == 0) return;
        const int64_t end = size <= 0 ? INT64_MAX : offset + size;
        std::vector<Buffer_Read>& reads = buffer_reads[buffer];
        const uint64_t at = ++epoch;
        for (Buffer_Read& r : reads)
            if (r.write.by == reader && r.offset == offset && r.end == end &&
                (r.write.pass == current_pass || bit_since(GL_SHADER_STORAGE_BARRIER_BIT, r.write.epoch))) {
                r.write.epoch = at;
                r.write.pass = current_pass;
                r.appends_only = appends_only;
                return;
            }
        reads.push_back(Buffer_Read{offset, end, Read{at, reader, current_pass}, appends_only});
    }
    // New storage: what was written and read before is gone.
    void forget_buffer(GLuint buffer) {
        buffer_writes.erase(buffer);
        buffer_reads.erase(buffer);
    }
    bool bit_since(GLbitfield bit, uint64_t at) const { return last_barrier[__builtin_ctz(bit)] > at; }

    // Before `writer` stores into a texture level by image stores (`reads`:
    // it loads the level too, the read check has seen the write before).
    void store_after_accesses(const std::string& writer, GLuint texture, GLint level, bool reads) {
        if (!options.barriers || texture == 0) return;
        auto [t, l] = resolve(texture, level);
        const GLbitfield bit = GL_SHADER_IMAGE_ACCESS_BARRIER_BIT;
        auto found = texture_reads.find(t);
        if (found != texture_reads.end())
            for (GLint at : {l, GLint(-1)}) {
                auto level_reads = found->second.find(at);
                if (level_reads == found->second.end()) continue;
                for (const Read& r : level_reads->second)
                    if (r.pass != current_pass && !bit_since(bit, r.epoch))
                        fault(writer + " stores to " + texture_label(t, l) + " after " + r.by +
                              " read it, with no GL_SHADER_IMAGE_ACCESS_BARRIER_BIT between");
            }
        if (reads) return;
        auto writes = texture_writes.find(t);
        if (writes == texture_writes.end()) return;
        auto w = writes->second.find(l);
        if (w != writes->second.end() && w->second.pass != current_pass && !bit_since(bit, w->second.epoch))
            fault(writer + " stores to " + texture_label(t, l) + " after " + w->second.by +
                  " wrote it, with no GL_SHADER_IMAGE_ACCESS_BARRIER_BIT between");
    }
    // Before `writer` stores into a buffer range through a storage block.
    void store_after_accesses(const std::string& writer, GLuint buffer, int64_t offset, int64_t size, bool appends_only,
                              bool reads) {
        if (!options.barriers || buffer == 0) return;
        const int64_t end = size <= 0 ? INT64_MAX : offset + size;
        const GLbitfield bit = GL_SHADER_STORAGE_BARRIER_BIT;
        auto found = buffer_reads.find(buffer);
        if (found != buffer_reads.end())
            for (const Buffer_Read& r : found->second)
                if (r.offset < end && offset < r.end && r.write.pass != current_pass &&
                    !bit_since(bit, r.write.epoch) && !(appends_only && r.appends_only))
                    fault(writer + " stores to " + buffer_label(buffer) + " after " + r.write.by +
                          " read it, with no GL_SHADER_STORAGE_BARRIER_BIT between");
        if (reads) return;
        auto writes = buffer_writes.find(buffer);
        if (writes == buffer_writes.end()) return;
        for (const Buffer_Write& w : writes->second)
            if (w.offset < end && offset < w.end && w.write.pass != current_pass && !bit_since(bit, w.write.epoch) &&
                !(appends_only && w.appends_only))
                fault(writer + " stores to " + buffer_label(buffer) + " after " + w.write.by +
                      " wrote it, with no GL_SHADER_STORAGE_BARRIER_BIT between");
    }

    // ---- Persistent read mappings ------------------------------------------------

    static void set_access(Mapping& m, int protection) { mprotect(m.shadow, m.bytes, protection); }

    void* map_for_reading(GLuint buffer, int64_t offset, int64_t size, void* real) {
        if (!options.mapped_reads || !real || size <= 0) return real;
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        auto m = std::make_unique<Mapping>();
        m->buffer = buffer;
        m->offset = offset;
        m->size = size;
        m->real = static_cast<const uint8_t*>(real);
        m->bytes = (size_t(size) + page - 1) / page * page;
        void* copy = mmap(nullptr, m->bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (copy == MAP_FAILED) return real;
        m->shadow = static_cast<uint8_t*>(copy);
        std::memcpy(m->shadow, m->real, size_t(size));
        set_access(*m, PROT_READ);
        mappings.push_back(std::move(m));
        return copy;
    }
    void unmap(GLuint buffer) {
        poll_mapped_reads();
        std::erase_if(mappings, [&](const std::unique_ptr<Mapping>& m) {
            if (m->buffer != buffer) return false;
            munmap(m->shadow, m->bytes);
            return true;
        });
    }
    // A write into a buffer (by a shader or by a command) that the host sees
    // through a mapping only after the fence that follows it.
    void mapped_write(const std::string& by, GLuint buffer, int64_t offset, int64_t size, bool shader) {
        const int64_t end = size <= 0 ? INT64_MAX : offset + size;
        for (auto& m : mappings) {
            if (m->buffer != buffer || end <= m->offset || m->offset + m->size <= offset) continue;
            poll_mapped_reads();
            m->pending.push_back(Pending_Write{offset, end, ++epoch, shader, by});
            set_access(*m, PROT_NONE);
        }
    }
    // The host has seen a fence pass (or waited for the GL to finish): what
    // was written before it, shader writes before a client-mapped barrier
    // before it, is in the host's copy.
    void fence_passed(const Fence& f) {
        poll_mapped_reads();
        for (auto& m : mappings) {
            if (m->pending.empty()) continue;
            set_access(*m, PROT_READ | PROT_WRITE);
            std::erase_if(m->pending, [&](const Pending_Write& w) {
                if (w.epoch >= f.epoch || (w.shader && w.epoch >= f.client_barrier)) return false;
                const int64_t from = std::max(w.offset, m->offset), to = std::min(w.end, m->offset + m->size);
                std::memcpy(m->shadow + (from - m->offset), m->real + (from - m->offset), size_t(to - from));
                return true;
            });
            set_access(*m, m->pending.empty() ? PROT_READ : PROT_NONE);
        }
    }
    Fence fence_now() { return Fence{++epoch, last_barrier[__builtin_ctz(GL_CLIENT_MAPPED_BUFFER_BARRIER_BIT)]}; }
    // The host reads the fault handler noted.
    void poll_mapped_reads() {
        for (auto& m : mappings) {
            if (!m->read_while_pending) continue;
            m->read_while_pending = 0;
            for (const Pending_Write& w : m->pending)
                fault("the host reads " + buffer_label(m->buffer) + " through its persistent mapping after " + w.by +
                      " wrote it, with no " +
                      (w.shader ? "GL_CLIENT_MAPPED_BUFFER_BARRIER_BIT and fence waited for" : "fence waited for") +
                      " between");
        }
    }

    void barrier(GLbitfield bits) {
        ++epoch;
        for (int b = 0; b < 32; b++)
            if (bits & (1u << b)) last_barrier[b] = epoch;
    }

    GLuint bound_buffer(GLenum target) const {
        auto found = bound.find(target);
        return found == bound.end() ? 0 : found->second;
    }

    // ---- Programs -----------------------------------------------------------

    Program_Info& info(GLuint p, bool compute) {
        auto found = programs.find(p);
        if (found != programs.end()) return found->second;
        Program_Info& in = programs[p];
        if (p == 0) return in;
        GLint status = GL_FALSE;
        gl::glGetProgramiv(p, GL_LINK_STATUS, &status);
        in.linked = status == GL_TRUE;
        if (!in.linked) return in;
        auto source = program_sources.find(p);
        const bool known = source != program_sources.end();
        const std::string reachable = known ? reachable_source(source->second) : std::string();
        const std::string_view text = reachable;

        GLint count = 0;
        gl::glGetProgramInterfaceiv(p, GL_UNIFORM, GL_ACTIVE_RESOURCES, &count);
        for (GLint i = 0; i < count; i++) {
            const GLenum props[] = {GL_TYPE, GL_ARRAY_SIZE, GL_BLOCK_INDEX};
            GLint values[3] = {};
            gl::glGetProgramResourceiv(p, GL_UNIFORM, GLuint(i), 3, props, 3, nullptr, values);
            char name[256] = {};
            gl::glGetProgramResourceName(p, GL_UNIFORM, GLuint(i), sizeof name, nullptr, name);
            const std::string_view n(name);
            if (n == "cindrova_order_offset") in.order_offset = gl::glGetUniformLocation(p, name);
            if (n == "cindrova_order_groups") in.order_groups = gl::glGetUniformLocation(p, name);
            if (n == "cindrova_order_size") in.order_size = gl::glGetUniformLocation(p, name);
            if (n == "cindrova_order_permutation") in.order_permutation = gl::glGetUniformLocation(p, name);
            const GLenum type = GLenum(values[0]);
            if (values[2] != -1 || !(is_image_type(type) || is_sampler_type(type))) continue;
            Opaque_Uniform u;
            u.name = n.ends_with("[0]") ? std::string(n.substr(0, n.size() - 3)) : std::string(n);
            u.image = is_image_type(type);
            for (GLint k = 0; k < std::max(values[1], 1); k++) {
                const std::string element = values[1] > 1 ? u.name + "[" + std::to_string(k) + "]" : std::string(n);
                u.locations.push_back(gl::glGetUniformLocation(p, element.c_str()));
            }
            if (known && u.image) {
                u.known = true;
                u.access = image_access_in_source(text, u.name);
                const std::string qualifier = image_format_in_source(text, u.name);
                for (const Image_Format& f : image_formats)
                    if (qualifier == f.qualifier) u.format = f.format;
            }
            in.opaque.push_back(std::move(u));
        }
        auto blocks = [&](GLenum interface, std::vector<Block>& out, bool storage) {
            GLint n = 0;
            gl::glGetProgramInterfaceiv(p, interface, GL_ACTIVE_RESOURCES, &n);
            for (GLint i = 0; i < n; i++) {
                char name[256] = {};
                gl::glGetProgramResourceName(p, interface, GLuint(i), sizeof name, nullptr, name);
                Block b;
                b.name = name;
                b.index = GLuint(i);
                if (storage && known) {
                    std::string base = b.name;
                    if (const size_t bracket = base.find('['); bracket != std::string::npos) base.resize(bracket);
                    b.known = true;
                    b.access = block_access_in_source(text, base);
                }
                out.push_back(std::move(b));
            }
        };
        blocks(GL_SHADER_STORAGE_BLOCK, in.storage, true);
        blocks(GL_UNIFORM_BLOCK, in.uniform_blocks, false);
        GLint atomics = 0;
        gl::glGetProgramInterfaceiv(p, GL_ATOMIC_COUNTER_BUFFER, GL_ACTIVE_RESOURCES, &atomics);
        for (GLint i = 0; i < atomics; i++) {
            const GLenum prop = GL_BUFFER_BINDING;
            GLint binding = 0;
            gl::glGetProgramResourceiv(p, GL_ATOMIC_COUNTER_BUFFER, GLuint(i), 1, &prop, 1, nullptr, &binding);
            in.atomic_bindings.push_back(GLuint(binding));
        }
        if (compute) {
            GLint local[3] = {0, 0, 0};
            gl::glGetProgramiv(p, GL_COMPUTE_WORK_GROUP_SIZE, local);
            in.compute = local[0] > 0;
            if (in.compute) std::memcpy(in.local, local, sizeof local);
            if (in.compute && known) in.sharing = image_sharing_in_source(text);
        }
        return in;
    }

    GLuint block_binding(GLuint p, GLenum interface, GLuint index) const {
        const GLenum prop = GL_BUFFER_BINDING;
        GLint binding = 0;
        gl::glGetProgramResourceiv(p, interface, index, 1, &prop, 1, nullptr, &binding);
        return GLuint(binding);
    }

    // A dispatch's pass. The pass before goes on where the program is the
    // same (by its name and debug group: the variants of a program compiled
    // for parts of the image or of the grid are pieces of its pass too) and
    // every texture level and storage buffer the dispatch touches keeps the
    // part it has in the pass: only read, or stored (and maybe read). The
    // pieces of a pass read its inputs and store its outputs, each its own
    // part of them; a pass of a ping-pong stores what the one before read.
    void begin_pass(const Program_Info& in) {
        std::map<std::string, int> touched;  // resource -> 1 read, 2 stored, 3 both
        for (const Opaque_Uniform& u : in.opaque)
            for (GLint location : u.locations) {
                if (location < 0) continue;
                GLint unit = -1;
                gl::glGetUniformiv(program, location, &unit);
                if (!u.image) {
                    if (unit >= 0 && size_t(unit) < texture_units.size() && texture_units[size_t(unit)])
                        touched["t" + std::to_string(resolve(texture_units[size_t(unit)], 0).first)] |= 1;
                    continue;
                }
                if (unit < 0 || size_t(unit) >= images.size() || images[size_t(unit)].texture == 0) continue;
                const Image_Unit& b = images[size_t(unit)];
                const bool reads = u.known ? u.access.reads : b.access != GL_WRITE_ONLY;
                const bool writes = u.known ? u.access.writes : b.access != GL_READ_ONLY;
                const auto [t, l] = resolve(b.texture, b.level);
                touched["t" + std::to_string(t) + "." + std::to_string(l)] |= (reads ? 1 : 0) | (writes ? 2 : 0);
            }
        for (const Block& b : in.storage) {
            auto found =
                indexed.find({GL_SHADER_STORAGE_BUFFER, block_binding(program, GL_SHADER_STORAGE_BLOCK, b.index)});
            if (found == indexed.end() || found->second.buffer == 0) continue;
            touched["b" + std::to_string(found->second.buffer)] |= (b.access.reads ? 1 : 0) | (b.access.writes ? 2 : 0);
        }
        // Each texture as a whole too: a ping-pong of texel fetches into
        // image stores touches the two textures by different keys (a
        // sampler's and a level's), yet stores what the dispatch before
        // fetched.
        std::map<std::string, int> whole;
        for (const auto& [resource, part] : touched)
            if (resource[0] == 't') whole["w" + resource.substr(1, resource.find('.') - 1)] |= part;
        touched.insert(whole.begin(), whole.end());
        const std::string name = pass_name(program);
        bool goes_on = name == pass_program;
        for (const auto& [resource, part] : touched) {
            auto before = pass_parts.find(resource);
            if (before != pass_parts.end() && (before->second & 2) != (part & 2)) goes_on = false;
        }
        if (!goes_on) {
            current_pass++;
            pass_parts.clear();
            pass_program = name;
        }
        pass_parts.insert(touched.begin(), touched.end());
    }

    // What a dispatch or draw with the current program reads and writes.
    void run_program(const char* what, bool draw, GLenum indirect_target, int64_t indirect_offset) {
        dispatches++;
        Program_Info& in = info(program, !draw);
        const std::string pass = pass_name(program);
        if (options.binds && !in.linked) {
            fault(std::string(what) + " with " + pass + ", which did not link");
            return;
        }
        begin_pass(in);
        // The rasteriser's image stores reach every invocation at once; a
        // GPU's reach the others of the group only through a coherent image
        // and a memory barrier before the execution barrier.
        if (options.binds && !in.sharing.empty()) fault(pass + " " + in.sharing);
        // Reads first: the writes of this command are not before its own reads.
        struct Image_Write {
            GLuint texture;
            GLint level;
            bool reads;
        };
        std::vector<Image_Write> image_writes;
        int image_units = 0;
        for (const Opaque_Uniform& u : in.opaque) {
            for (GLint location : u.locations) {
                if (location < 0) continue;
                GLint unit = -1;
                gl::glGetUniformiv(program, location, &unit);
                if (!u.image) {
                    if (unit >= 0 && size_t(unit) < texture_units.size()) {
                        read_texture(pass, texture_units[size_t(unit)], -1, Texel_Fetch);
                        shader_reads_texture(pass, texture_units[size_t(unit)], -1);
                    }
                    continue;
                }
                image_units++;
                if (unit < 0 || size_t(unit) >= images.size()) continue;
                const Image_Unit& b = images[size_t(unit)];
                if (b.texture == 0) continue;
                const bool reads = u.known ? u.access.reads : b.access != GL_WRITE_ONLY;
                const bool writes = u.known ? u.access.writes : b.access != GL_READ_ONLY;
                if (options.binds && u.known && reads && b.access == GL_WRITE_ONLY)
                    fault(pass + " loads from image \"" + u.name + "\" through unit " + std::to_string(unit) +
                          ", bound GL_WRITE_ONLY");
                if (options.binds && u.known && writes && b.access == GL_READ_ONLY)
                    fault(pass + " stores to image \"" + u.name + "\" through unit " + std::to_string(unit) +
                          ", bound GL_READ_ONLY");
                // Loads, stores and atomics convert from and to the declared
                // format, not the unit's: through another, what they answer
                // or leave is undefined. A unit of another texel size than
                // its texture's takes no access at all.
                if (options.binds && u.known && (reads || writes) && u.format != 0 && b.format != u.format) {
                    const char* verb = u.access.atomics  ? " takes atomics on image \""
                                       : reads && writes ? " loads from and stores to image \""
                                       : reads           ? " loads from image \""
                                                         : " stores to image \"";
                    fault(pass + verb + u.name + "\" declared " + format_name(u.format) + " through unit " +
                          std::to_string(unit) + ", bound " + format_name(b.format));
                }
                if (options.binds && (reads || writes)) {
                    const GLenum internal = texture_internal_format(b.texture, b.level);
                    if (internal != 0 && format_bits(internal) != 0 && format_bits(b.format) != 0 &&
                        format_bits(internal) != format_bits(b.format))
                        fault(pass + " binds unit " + std::to_string(unit) + " for image \"" + u.name + "\" as " +
                              format_name(b.format) + " over a texture of " + format_name(internal));
                }
                if (reads) read_texture(pass, b.texture, b.level, Image_Load);
                if (reads) shader_reads_texture(pass, b.texture, b.level);
                if (writes) image_writes.push_back({b.texture, b.level, reads});
            }
        }
        // Without the guaranteed limits answered a program may take what the driver has.
        GLint driver_units = GUARANTEED_IMAGE_UNITS;
        if (!options.guaranteed_limits) real_glGetIntegerv(GL_MAX_COMPUTE_IMAGE_UNIFORMS, &driver_units);
        if (options.binds && image_units > std::max(driver_units, GLint(GUARANTEED_IMAGE_UNITS)))
            fault(pass + " uses " + std::to_string(image_units) + " image units, more than the " +
                  std::to_string(driver_units) +
                  (options.guaranteed_limits ? " GL 4.5 guarantees" : " the driver has"));
        if (options.binds && int(in.storage.size()) > GUARANTEED_STORAGE_BLOCKS)
            fault(pass + " uses " + std::to_string(in.storage.size()) + " storage blocks, more than the " +
                  std::to_string(GUARANTEED_STORAGE_BLOCKS) + " GL 4.5 guarantees");

        struct Block_Write {
            Buffer_Binding binding;
            bool appends_only, reads;
        };
        std::vector<Block_Write> buffer_writes_now;
        for (const Block& b : in.storage) {
            auto found =
                indexed.find({GL_SHADER_STORAGE_BUFFER, block_binding(program, GL_SHADER_STORAGE_BLOCK, b.index)});
            if (found == indexed.end() || found->second.buffer == 0) continue;
            const Buffer_Binding& bb = found->second;
            if (b.access.reads) {
                read_buffer(pass, bb.buffer, bb.offset, bb.size, Storage_Block, b.access.appends_only);
                shader_reads_buffer(pass, bb.buffer, bb.offset, bb.size, b.access.appends_only);
            }
            if (b.access.writes) buffer_writes_now.push_back({bb, b.access.appends_only, b.access.reads});
        }
        for (const Block& b : in.uniform_blocks) {
            auto found = indexed.find({GL_UNIFORM_BUFFER, block_binding(program, GL_UNIFORM_BLOCK, b.index)});
            if (found == indexed.end()) continue;
            read_buffer(pass, found->second.buffer, found->second.offset, found->second.size, Uniform_Block);
            shader_reads_buffer(pass, found->second.buffer, found->second.offset, found->second.size);
        }
        for (GLuint binding : in.atomic_bindings) {
            auto found = indexed.find({GL_ATOMIC_COUNTER_BUFFER, binding});
            if (found == indexed.end()) continue;
            read_buffer(pass, found->second.buffer, found->second.offset, found->second.size, Atomic_Counter, true);
            buffer_writes_now.push_back({found->second, true, true});
        }
        if (indirect_target) {
            read_buffer(pass, bound_buffer(indirect_target), indirect_offset, 16, Indirect_Command);
            shader_reads_buffer(pass, bound_buffer(indirect_target), indirect_offset, 16);
        }
        if (draw) {
            auto vb = vertex_buffers.find(vertex_array);
            if (vb != vertex_buffers.end())
                for (const auto& [index, buffer] : vb->second) {
                    read_buffer(pass, buffer, 0, 0, Vertex_Fetch);
                    shader_reads_buffer(pass, buffer, 0, 0);
                }
            auto fb = attachments.find(draw_framebuffer);
            if (fb != attachments.end() && draw_framebuffer != 0)
                for (const auto& [point, a] : fb->second) {
                    read_texture(pass, a.texture, a.level, Framebuffer);
                    coherent_write_texture(a.texture, a.level);
                }
        }
        for (const Image_Write& w : image_writes) {
            store_after_accesses(pass, w.texture, w.level, w.reads);
            shader_writes_texture(pass, w.texture, w.level);
        }
        for (const Block_Write& w : buffer_writes_now) {
            const Buffer_Binding& bb = w.binding;
            store_after_accesses(pass, bb.buffer, bb.offset, bb.size, w.appends_only, w.reads);
            shader_writes_buffer(pass, bb.buffer, bb.offset, bb.size, w.appends_only);
        }
    }

    void draw_elements(const char* what, GLenum indirect_target) {
        auto eb = element_buffers.find(vertex_array);
        if (eb != element_buffers.end()) {
            read_buffer(pass_name(program), eb->second, 0, 0, Element_Fetch);
            shader_reads_buffer(pass_name(program), eb->second, 0, 0);
        }
        run_program(what, true, indirect_target, 0);
    }

    // The texture levels a framebuffer reads or writes (none for the window's).
    void framebuffer_access(const std::string& who, GLuint framebuffer, bool writes) {
        if (framebuffer == 0) return;
        auto fb = attachments.find(framebuffer);
        if (fb == attachments.end()) return;
        for (const auto& [point, a] : fb->second) {
            read_texture(who, a.texture, a.level, Framebuffer);
            if (writes) coherent_write_texture(a.texture, a.level);
        }
    }

    // A copy, clear, update or readback of a texture level (-1: all).
    void texture_command(const char* what, GLuint texture, GLint level, bool writes) {
        pass_program.clear();
        const std::string who = with_group(what);
        read_texture(who, texture, level, Texture_Update);
        if (writes) coherent_write_texture(texture, level);
    }
    void buffer_command(const char* what, GLuint buffer, int64_t offset, int64_t size, bool writes) {
        pass_program.clear();
        const std::string who = with_group(what);
        read_buffer(who, buffer, offset, size, Buffer_Update);
        if (writes) coherent_write_buffer(buffer, offset, size);
        if (writes) mapped_write(who, buffer, offset, size, false);
    }
    void unpack_from(const char* what) {
        if (GLuint b = bound_buffer(GL_PIXEL_UNPACK_BUFFER)) read_buffer(with_group(what), b, 0, 0, Pixel_Buffer);
    }

    // The work groups a dispatch takes along each axis: the driver's, or the
    // smaller limit of the options.
    GLuint group_limit(GLuint axis) {
        GLint value = 0;
        real_glGetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_COUNT, axis, &value);
        GLuint limit = value > 0 ? GLuint(value) : 65535u;
        if (options.work_group_count_limit > 0) limit = std::min(limit, options.work_group_count_limit);
        return limit;
    }
    void check_group_counts(const char* what, const GLuint groups[3]) {
        if (!options.binds) return;
        for (GLuint axis = 0; axis < 3; axis++) {
            const GLuint limit = group_limit(axis);
            if (groups[axis] <= limit) continue;
            fault(std::string(what) + " with " + pass_name(program) + " of " + std::to_string(groups[0]) + " x " +
                  std::to_string(groups[1]) + " x " + std::to_string(groups[2]) + " work groups, more than the " +
                  std::to_string(limit) + " the driver takes along " + "xyz"[axis]);
            return;
        }
    }

    // ---- The order check ----------------------------------------------------

    void ordered_dispatch(GLuint gx, GLuint gy, GLuint gz) {
        Program_Info& in = info(program, true);
        const bool rewritten =
            in.order_offset >= 0 || in.order_groups >= 0 || in.order_permutation >= 0 || in.order_size >= 0;
        if (!rewritten || !in.compute) {
            real_glDispatchCompute(gx, gy, gz);
            return;
        }
        std::mt19937 random(options.seed * 7919u + uint32_t(dispatches));
        if (in.order_groups >= 0) gl::glProgramUniform3ui(program, in.order_groups, gx, gy, gz);
        if (in.order_size >= 0)
            gl::glProgramUniform3ui(program, in.order_size, GLuint(in.local[0]), GLuint(in.local[1]),
                                    GLuint(in.local[2]));
        if (in.order_permutation >= 0) {
            const uint32_t n = uint32_t(in.local[0] * in.local[1] * in.local[2]);
            uint32_t a = 1, b = 0;
            if (options.permute_invocations && n > 1) {
                do a = 1 + random() % (n - 1);
                while (std::gcd(a, n) != 1);
                b = random() % n;
            }
            gl::glProgramUniform2ui(program, in.order_permutation, a, b);
        }
        if (options.order == Group_Order::Normal || in.order_offset < 0 || uint64_t(gx) * gy * gz <= 1) {
            if (in.order_offset >= 0) gl::glProgramUniform3ui(program, in.order_offset, 0, 0, 0);
            real_glDispatchCompute(gx, gy, gz);
            return;
        }
        GLuint unit[3] = {1, 1, 1};
        const uint64_t max = std::max<uint32_t>(options.max_pieces, 1);
        if (uint64_t(gx) * gy * gz > max) unit[0] = gx;
        if (uint64_t(gy) * gz > max && unit[0] == gx) unit[1] = gy;
        std::vector<std::array<GLuint, 3>> pieces;
        for (GLuint z = 0; z < gz; z += unit[2])
            for (GLuint y = 0; y < gy; y += unit[1])
                for (GLuint x = 0; x < gx; x += unit[0]) pieces.push_back({x, y, z});
        if (options.order == Group_Order::Reversed)
            std::reverse(pieces.begin(), pieces.end());
        else
            std::shuffle(pieces.begin(), pieces.end(), random);
        split++;
        for (const auto& piece : pieces) {
            gl::glProgramUniform3ui(program, in.order_offset, piece[0], piece[1], piece[2]);
            real_glDispatchCompute(unit[0], unit[1], unit[2]);
        }
    }
};

namespace {

Checks::State* g = nullptr;
struct sigaction previous_segv_handler {};

bool order_rewrite_on(const Options& o) {
    return o.rewrite_shaders || o.order != Group_Order::Normal || o.permute_invocations;
}

// ---- The replacements ---------------------------------------------------------

GLuint APIENTRY w_glCreateShader(GLenum type) {
    GLuint s = g->real_glCreateShader(type);
    g->shader_types[s] = type;
    return s;
}
void APIENTRY w_glShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths) {
    std::string text;
    for (GLsizei i = 0; i < count; i++) {
        if (lengths && lengths[i] >= 0)
            text.append(strings[i], size_t(lengths[i]));
        else
            text.append(strings[i]);
    }
    auto type = g->shader_types.find(shader);
    if (type != g->shader_types.end() && type->second == GL_COMPUTE_SHADER && order_rewrite_on(g->options))
        // Always with the invocations' indices through the permutation (the
        // identity unless asked for): one text for every order, so the
        // driver's cache compiles each program once.
        text = rewrite_compute_source(text, true);
    const GLchar* p = text.c_str();
    const GLint length = GLint(text.size());
    g->real_glShaderSource(shader, 1, &p, &length);
    g->shader_sources[shader] = std::move(text);
}
void APIENTRY w_glAttachShader(GLuint program, GLuint shader) {
    g->real_glAttachShader(program, shader);
    g->attached[program].push_back(shader);
}
void APIENTRY w_glLinkProgram(GLuint program) {
    g->real_glLinkProgram(program);
    std::string text;
    bool all = true;
    for (GLuint s : g->attached[program]) {
        auto found = g->shader_sources.find(s);
        if (found == g->shader_sources.end())
            all = false;
        else
            text += found->second + "\n";
    }
    g->attached.erase(program);
    if (all)
        g->program_sources[program] = std::move(text);
    else
        g->program_sources.erase(program);
    g->programs.erase(program);
}
void APIENTRY w_glDeleteProgram(GLuint program) {
    g->real_glDeleteProgram(program);
    g->program_sources.erase(program);
    g->programs.erase(program);
    g->attached.erase(program);
}
void APIENTRY w_glUseProgram(GLuint program) {
    g->real_glUseProgram(program);
    g->program = program;
}
void APIENTRY w_glBindImageTexture(GLuint unit, GLuint texture, GLint level, GLboolean layered, GLint layer,
                                   GLenum access, GLenum format) {
    g->real_glBindImageTexture(unit, texture, level, layered, layer, access, format);
    if (unit < g->images.size()) g->images[unit] = Image_Unit{texture, level, access, format};
}
void APIENTRY w_glBindTextureUnit(GLuint unit, GLuint texture) {
    g->real_glBindTextureUnit(unit, texture);
    if (unit < g->texture_units.size()) g->texture_units[unit] = texture;
}
void APIENTRY w_glActiveTexture(GLenum unit) {
    g->real_glActiveTexture(unit);
    g->active_unit = unit - GL_TEXTURE0;
}
void APIENTRY w_glBindTexture(GLenum target, GLuint texture) {
    g->real_glBindTexture(target, texture);
    if (g->active_unit < g->texture_units.size()) g->texture_units[g->active_unit] = texture;
}
void APIENTRY w_glBindTextures(GLuint first, GLsizei count, const GLuint* textures) {
    g->real_glBindTextures(first, count, textures);
    for (GLsizei i = 0; i < count; i++)
        if (first + GLuint(i) < g->texture_units.size())
            g->texture_units[first + GLuint(i)] = textures ? textures[i] : 0;
}
void APIENTRY w_glBindBufferBase(GLenum target, GLuint index, GLuint buffer) {
    g->real_glBindBufferBase(target, index, buffer);
    g->indexed[{target, index}] = Buffer_Binding{buffer, 0, 0};
    g->bound[target] = buffer;
}
void APIENTRY w_glBindBufferRange(GLenum target, GLuint index, GLuint buffer, GLintptr offset, GLsizeiptr size) {
    g->real_glBindBufferRange(target, index, buffer, offset, size);
    g->indexed[{target, index}] = Buffer_Binding{buffer, int64_t(offset), int64_t(size)};
    g->bound[target] = buffer;
}
void APIENTRY w_glBindBuffer(GLenum target, GLuint buffer) {
    g->real_glBindBuffer(target, buffer);
    g->bound[target] = buffer;
    if (target == GL_ELEMENT_ARRAY_BUFFER) g->element_buffers[g->vertex_array] = buffer;
}
void APIENTRY w_glBindFramebuffer(GLenum target, GLuint framebuffer) {
    g->real_glBindFramebuffer(target, framebuffer);
    if (target == GL_FRAMEBUFFER || target == GL_DRAW_FRAMEBUFFER) g->draw_framebuffer = framebuffer;
    if (target == GL_FRAMEBUFFER || target == GL_READ_FRAMEBUFFER) g->read_framebuffer = framebuffer;
}
void attach(GLuint framebuffer, GLenum point, GLuint texture, GLint level) {
    if (texture == 0)
        g->attachments[framebuffer].erase(point);
    else
        g->attachments[framebuffer][point] = Framebuffer_Attachment{texture, level};
}
GLuint framebuffer_of(GLenum target) {
    return target == GL_READ_FRAMEBUFFER ? g->read_framebuffer : g->draw_framebuffer;
}
void APIENTRY w_glNamedFramebufferTexture(GLuint fb, GLenum point, GLuint texture, GLint level) {
    g->real_glNamedFramebufferTexture(fb, point, texture, level);
    attach(fb, point, texture, level);
}
void APIENTRY w_glNamedFramebufferTextureLayer(GLuint fb, GLenum point, GLuint texture, GLint level, GLint layer) {
    g->real_glNamedFramebufferTextureLayer(fb, point, texture, level, layer);
    attach(fb, point, texture, level);
}
void APIENTRY w_glFramebufferTexture(GLenum target, GLenum point, GLuint texture, GLint level) {
    g->real_glFramebufferTexture(target, point, texture, level);
    attach(framebuffer_of(target), point, texture, level);
}
void APIENTRY w_glFramebufferTexture2D(GLenum target, GLenum point, GLenum textarget, GLuint texture, GLint level) {
    g->real_glFramebufferTexture2D(target, point, textarget, texture, level);
    attach(framebuffer_of(target), point, texture, level);
}
void APIENTRY w_glFramebufferTextureLayer(GLenum target, GLenum point, GLuint texture, GLint level, GLint layer) {
    g->real_glFramebufferTextureLayer(target, point, texture, level, layer);
    attach(framebuffer_of(target), point, texture, level);
}
void APIENTRY w_glBindVertexArray(GLuint vao) {
    g->real_glBindVertexArray(vao);
    g->vertex_array = vao;
}
void APIENTRY w_glVertexArrayVertexBuffer(GLuint vao, GLuint index, GLuint buffer, GLintptr offset, GLsizei stride) {
    g->real_glVertexArrayVertexBuffer(vao, index, buffer, offset, stride);
    if (buffer)
        g->vertex_buffers[vao][index] = buffer;
    else
        g->vertex_buffers[vao].erase(index);
}
void APIENTRY w_glVertexArrayElementBuffer(GLuint vao, GLuint buffer) {
    g->real_glVertexArrayElementBuffer(vao, buffer);
    g->element_buffers[vao] = buffer;
}
void APIENTRY w_glTextureView(GLuint view, GLenum target, GLuint original, GLenum format, GLuint min_level,
                              GLuint levels, GLuint min_layer, GLuint layers) {
    g->real_glTextureView(view, target, original, format, min_level, levels, min_layer, layers);
    g->views[view] = {original, GLint(min_level)};
}
void APIENTRY w_glDeleteTextures(GLsizei n, const GLuint* textures) {
    g->real_glDeleteTextures(n, textures);
    for (GLsizei i = 0; i < n; i++) {
        g->texture_writes.erase(textures[i]);
        g->texture_reads.erase(textures[i]);
        g->views.erase(textures[i]);
    }
}
void APIENTRY w_glDeleteBuffers(GLsizei n, const GLuint* buffers) {
    g->real_glDeleteBuffers(n, buffers);
    for (GLsizei i = 0; i < n; i++) {
        g->buffer_writes.erase(buffers[i]);
        g->buffer_reads.erase(buffers[i]);
        g->unmap(buffers[i]);
    }
}
void APIENTRY w_glDeleteFramebuffers(GLsizei n, const GLuint* framebuffers) {
    g->real_glDeleteFramebuffers(n, framebuffers);
    for (GLsizei i = 0; i < n; i++) g->attachments.erase(framebuffers[i]);
}
void APIENTRY w_glMemoryBarrier(GLbitfield bits) {
    g->real_glMemoryBarrier(bits);
    g->barrier(bits);
}
void APIENTRY w_glMemoryBarrierByRegion(GLbitfield bits) {
    g->real_glMemoryBarrierByRegion(bits);
    g->barrier(bits);
}
void APIENTRY w_glDispatchCompute(GLuint x, GLuint y, GLuint z) {
    g->run_program("glDispatchCompute", false, 0, 0);
    const GLuint groups[3] = {x, y, z};
    g->check_group_counts("glDispatchCompute", groups);
    if (order_rewrite_on(g->options))
        g->ordered_dispatch(x, y, z);
    else
        g->real_glDispatchCompute(x, y, z);
}
void APIENTRY w_glDispatchComputeIndirect(GLintptr offset) {
    g->run_program("glDispatchComputeIndirect", false, GL_DISPATCH_INDIRECT_BUFFER, int64_t(offset));
    if (!order_rewrite_on(g->options) && !g->options.binds) {
        g->real_glDispatchComputeIndirect(offset);
        return;
    }
    // The command as the GPU would read it: checked, then issued as it
    // stands or piece by piece.
    GLuint command[3] = {0, 0, 0};
    g->real_glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);  // not counted as the program's
    g->real_glGetNamedBufferSubData(g->bound_buffer(GL_DISPATCH_INDIRECT_BUFFER), offset, sizeof command, command);
    g->check_group_counts("glDispatchComputeIndirect", command);
    if (!order_rewrite_on(g->options)) {
        g->real_glDispatchComputeIndirect(offset);
        return;
    }
    if (uint64_t(command[0]) * command[1] * command[2] == 0) return;
    g->ordered_dispatch(command[0], command[1], command[2]);
}
void APIENTRY w_glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    g->run_program("glDrawArrays", true, 0, 0);
    g->real_glDrawArrays(mode, first, count);
}
void APIENTRY w_glDrawArraysInstanced(GLenum mode, GLint first, GLsizei count, GLsizei instances) {
    g->run_program("glDrawArraysInstanced", true, 0, 0);
    g->real_glDrawArraysInstanced(mode, first, count, instances);
}
void APIENTRY w_glDrawArraysInstancedBaseInstance(GLenum mode, GLint first, GLsizei count, GLsizei instances,
                                                  GLuint base) {
    g->run_program("glDrawArraysInstancedBaseInstance", true, 0, 0);
    g->real_glDrawArraysInstancedBaseInstance(mode, first, count, instances, base);
}
void APIENTRY w_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    g->draw_elements("glDrawElements", 0);
    g->real_glDrawElements(mode, count, type, indices);
}
void APIENTRY w_glDrawElementsInstanced(GLenum mode, GLsizei count, GLenum type, const void* indices,
                                        GLsizei instances) {
    g->draw_elements("glDrawElementsInstanced", 0);
    g->real_glDrawElementsInstanced(mode, count, type, indices, instances);
}
void APIENTRY w_glDrawElementsBaseVertex(GLenum mode, GLsizei count, GLenum type, const void* indices, GLint base) {
    g->draw_elements("glDrawElementsBaseVertex", 0);
    g->real_glDrawElementsBaseVertex(mode, count, type, indices, base);
}
void APIENTRY w_glDrawElementsInstancedBaseVertex(GLenum mode, GLsizei count, GLenum type, const void* indices,
                                                  GLsizei instances, GLint base) {
    g->draw_elements("glDrawElementsInstancedBaseVertex", 0);
    g->real_glDrawElementsInstancedBaseVertex(mode, count, type, indices, instances, base);
}
void APIENTRY w_glDrawRangeElements(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type,
                                    const void* indices) {
    g->draw_elements("glDrawRangeElements", 0);
    g->real_glDrawRangeElements(mode, start, end, count, type, indices);
}
void APIENTRY w_glDrawArraysIndirect(GLenum mode, const void* indirect) {
    g->run_program("glDrawArraysIndirect", true, GL_DRAW_INDIRECT_BUFFER,
                   int64_t(reinterpret_cast<uintptr_t>(indirect)));
    g->real_glDrawArraysIndirect(mode, indirect);
}
void APIENTRY w_glDrawElementsIndirect(GLenum mode, GLenum type, const void* indirect) {
    g->draw_elements("glDrawElementsIndirect", GL_DRAW_INDIRECT_BUFFER);
    g->real_glDrawElementsIndirect(mode, type, indirect);
}
void APIENTRY w_glMultiDrawArraysIndirect(GLenum mode, const void* indirect, GLsizei count, GLsizei stride) {
    g->run_program("glMultiDrawArraysIndirect", true, GL_DRAW_INDIRECT_BUFFER,
                   int64_t(reinterpret_cast<uintptr_t>(indirect)));
    g->real_glMultiDrawArraysIndirect(mode, indirect, count, stride);
}
void APIENTRY w_glMultiDrawElementsIndirect(GLenum mode, GLenum type, const void* indirect, GLsizei count,
                                            GLsizei stride) {
    g->draw_elements("glMultiDrawElementsIndirect", GL_DRAW_INDIRECT_BUFFER);
    g->real_glMultiDrawElementsIndirect(mode, type, indirect, count, stride);
}
void APIENTRY w_glCopyImageSubData(GLuint src, GLenum src_target, GLint src_level, GLint sx, GLint sy, GLint sz,
                                   GLuint dst, GLenum dst_target, GLint dst_level, GLint dx, GLint dy, GLint dz,
                                   GLsizei w, GLsizei h, GLsizei d) {
    if (src_target != GL_RENDERBUFFER) g->texture_command("glCopyImageSubData", src, src_level, false);
    if (dst_target != GL_RENDERBUFFER) g->texture_command("glCopyImageSubData", dst, dst_level, true);
    g->real_glCopyImageSubData(src, src_target, src_level, sx, sy, sz, dst, dst_target, dst_level, dx, dy, dz, w, h, d);
}
void APIENTRY w_glCopyNamedBufferSubData(GLuint read, GLuint write, GLintptr ro, GLintptr wo, GLsizeiptr size) {
    g->buffer_command("glCopyNamedBufferSubData", read, int64_t(ro), int64_t(size), false);
    g->buffer_command("glCopyNamedBufferSubData", write, int64_t(wo), int64_t(size), true);
    g->real_glCopyNamedBufferSubData(read, write, ro, wo, size);
}
void APIENTRY w_glCopyBufferSubData(GLenum rt, GLenum wt, GLintptr ro, GLintptr wo, GLsizeiptr size) {
    g->buffer_command("glCopyBufferSubData", g->bound_buffer(rt), int64_t(ro), int64_t(size), false);
    g->buffer_command("glCopyBufferSubData", g->bound_buffer(wt), int64_t(wo), int64_t(size), true);
    g->real_glCopyBufferSubData(rt, wt, ro, wo, size);
}
void APIENTRY w_glBlitFramebuffer(GLint a, GLint b, GLint c, GLint d, GLint e, GLint f, GLint h, GLint i,
                                  GLbitfield mask, GLenum filter) {
    g->framebuffer_access(g->with_group("glBlitFramebuffer"), g->read_framebuffer, false);
    g->framebuffer_access(g->with_group("glBlitFramebuffer"), g->draw_framebuffer, true);
    g->real_glBlitFramebuffer(a, b, c, d, e, f, h, i, mask, filter);
}
void APIENTRY w_glBlitNamedFramebuffer(GLuint read, GLuint draw, GLint a, GLint b, GLint c, GLint d, GLint e, GLint f,
                                       GLint h, GLint i, GLbitfield mask, GLenum filter) {
    g->framebuffer_access(g->with_group("glBlitNamedFramebuffer"), read, false);
    g->framebuffer_access(g->with_group("glBlitNamedFramebuffer"), draw, true);
    g->real_glBlitNamedFramebuffer(read, draw, a, b, c, d, e, f, h, i, mask, filter);
}
void APIENTRY w_glClearTexImage(GLuint texture, GLint level, GLenum format, GLenum type, const void* data) {
    g->texture_command("glClearTexImage", texture, level, true);
    g->real_glClearTexImage(texture, level, format, type, data);
}
void APIENTRY w_glClearTexSubImage(GLuint texture, GLint level, GLint x, GLint y, GLint z, GLsizei w, GLsizei h,
                                   GLsizei d, GLenum format, GLenum type, const void* data) {
    // A part of the level: the writes before it stay.
    g->texture_command("glClearTexSubImage", texture, level, false);
    g->real_glClearTexSubImage(texture, level, x, y, z, w, h, d, format, type, data);
}
void APIENTRY w_glClearNamedBufferData(GLuint buffer, GLenum internal, GLenum format, GLenum type, const void* data) {
    g->buffer_command("glClearNamedBufferData", buffer, 0, 0, true);
    g->real_glClearNamedBufferData(buffer, internal, format, type, data);
}
void APIENTRY w_glClearNamedBufferSubData(GLuint buffer, GLenum internal, GLintptr offset, GLsizeiptr size,
                                          GLenum format, GLenum type, const void* data) {
    g->buffer_command("glClearNamedBufferSubData", buffer, int64_t(offset), int64_t(size), true);
    g->real_glClearNamedBufferSubData(buffer, internal, offset, size, format, type, data);
}
void APIENTRY w_glClearBufferData(GLenum target, GLenum internal, GLenum format, GLenum type, const void* data) {
    g->buffer_command("glClearBufferData", g->bound_buffer(target), 0, 0, true);
    g->real_glClearBufferData(target, internal, format, type, data);
}
void APIENTRY w_glClearBufferSubData(GLenum target, GLenum internal, GLintptr offset, GLsizeiptr size, GLenum format,
                                     GLenum type, const void* data) {
    g->buffer_command("glClearBufferSubData", g->bound_buffer(target), int64_t(offset), int64_t(size), true);
    g->real_glClearBufferSubData(target, internal, offset, size, format, type, data);
}
void APIENTRY w_glClear(GLbitfield mask) {
    g->framebuffer_access(g->with_group("glClear"), g->draw_framebuffer, true);
    g->real_glClear(mask);
}
void APIENTRY w_glClearNamedFramebufferfv(GLuint fb, GLenum buffer, GLint drawbuffer, const GLfloat* value) {
    g->framebuffer_access(g->with_group("glClearNamedFramebufferfv"), fb, true);
    g->real_glClearNamedFramebufferfv(fb, buffer, drawbuffer, value);
}
void APIENTRY w_glClearNamedFramebufferiv(GLuint fb, GLenum buffer, GLint drawbuffer, const GLint* value) {
    g->framebuffer_access(g->with_group("glClearNamedFramebufferiv"), fb, true);
    g->real_glClearNamedFramebufferiv(fb, buffer, drawbuffer, value);
}
void APIENTRY w_glClearNamedFramebufferuiv(GLuint fb, GLenum buffer, GLint drawbuffer, const GLuint* value) {
    g->framebuffer_access(g->with_group("glClearNamedFramebufferuiv"), fb, true);
    g->real_glClearNamedFramebufferuiv(fb, buffer, drawbuffer, value);
}
void APIENTRY w_glClearNamedFramebufferfi(GLuint fb, GLenum buffer, GLint drawbuffer, GLfloat depth, GLint stencil) {
    g->framebuffer_access(g->with_group("glClearNamedFramebufferfi"), fb, true);
    g->real_glClearNamedFramebufferfi(fb, buffer, drawbuffer, depth, stencil);
}
void APIENTRY w_glClearBufferfv(GLenum buffer, GLint drawbuffer, const GLfloat* value) {
    g->framebuffer_access(g->with_group("glClearBufferfv"), g->draw_framebuffer, true);
    g->real_glClearBufferfv(buffer, drawbuffer, value);
}
void APIENTRY w_glClearBufferiv(GLenum buffer, GLint drawbuffer, const GLint* value) {
    g->framebuffer_access(g->with_group("glClearBufferiv"), g->draw_framebuffer, true);
    g->real_glClearBufferiv(buffer, drawbuffer, value);
}
void APIENTRY w_glClearBufferuiv(GLenum buffer, GLint drawbuffer, const GLuint* value) {
    g->framebuffer_access(g->with_group("glClearBufferuiv"), g->draw_framebuffer, true);
    g->real_glClearBufferuiv(buffer, drawbuffer, value);
}
void APIENTRY w_glClearBufferfi(GLenum buffer, GLint drawbuffer, GLfloat depth, GLint stencil) {
    g->framebuffer_access(g->with_group("glClearBufferfi"), g->draw_framebuffer, true);
    g->real_glClearBufferfi(buffer, drawbuffer, depth, stencil);
}
GLuint active_texture() { return g->active_unit < g->texture_units.size() ? g->texture_units[g->active_unit] : 0; }
// New storage without data: with Options::fill_new_storage it holds that
// pattern, as a GPU's holds what its memory held before.
GLuint bound_texture_of(GLenum target) {
    const GLenum binding = target == GL_TEXTURE_3D         ? GL_TEXTURE_BINDING_3D
                           : target == GL_TEXTURE_2D_ARRAY ? GL_TEXTURE_BINDING_2D_ARRAY
                           : target == GL_TEXTURE_2D       ? GL_TEXTURE_BINDING_2D
                           : target == GL_TEXTURE_1D_ARRAY ? GL_TEXTURE_BINDING_1D_ARRAY
                                                           : 0;
    GLint texture = 0;
    if (binding != 0) g->real_glGetIntegerv(binding, &texture);
    return GLuint(texture);
}
void fill_new_storage(GLenum target, GLint level, GLenum format, GLenum type, const void* pixels, bool sized) {
    if (!g->options.fill_new_storage || pixels || !sized) return;
    GLint unpack = 0;
    g->real_glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpack);
    if (unpack != 0) return;
    const GLuint texture = bound_texture_of(target);
    uint8_t pattern[16];
    std::memset(pattern, g->options.fill_byte, sizeof pattern);
    if (texture != 0) g->real_glClearTexImage(texture, level, format, type, pattern);
}
// The format and type that clear every channel of a texture level to the
// fill bytes (false for one the clear cannot take, such as a depth-stencil).
bool fill_format_of(GLuint texture, GLint level, GLenum& format, GLenum& type) {
    GLint sizes[4] = {}, component = 0, depth = 0, stencil = 0;
    const GLenum size_names[4] = {GL_TEXTURE_RED_SIZE, GL_TEXTURE_GREEN_SIZE, GL_TEXTURE_BLUE_SIZE,
                                  GL_TEXTURE_ALPHA_SIZE};
    for (int c = 0; c < 4; c++) gl::glGetTextureLevelParameteriv(texture, level, size_names[c], &sizes[c]);
    gl::glGetTextureLevelParameteriv(texture, level, GL_TEXTURE_DEPTH_SIZE, &depth);
    gl::glGetTextureLevelParameteriv(texture, level, GL_TEXTURE_STENCIL_SIZE, &stencil);
    if (depth > 0) {
        if (stencil > 0) return false;
        format = GL_DEPTH_COMPONENT;
        type = GL_FLOAT;
        return true;
    }
    gl::glGetTextureLevelParameteriv(texture, level, sizes[0] > 0 ? GL_TEXTURE_RED_TYPE : GL_TEXTURE_ALPHA_TYPE,
                                     &component);
    const bool integer = component == GL_INT || component == GL_UNSIGNED_INT;
    const int channels = sizes[3] > 0 ? 4 : sizes[2] > 0 ? 3 : sizes[1] > 0 ? 2 : sizes[0] > 0 ? 1 : 0;
    if (channels == 0) return false;
    const GLenum plain[4] = {GL_RED, GL_RG, GL_RGB, GL_RGBA};
    const GLenum whole[4] = {GL_RED_INTEGER, GL_RG_INTEGER, GL_RGB_INTEGER, GL_RGBA_INTEGER};
    format = integer ? whole[channels - 1] : plain[channels - 1];
    // Channels of 8, 16 and 32 bits take the fill bytes as they stand (half
    // floats included); the others, a float of them.
    const bool is_signed = component == GL_INT || component == GL_SIGNED_NORMALIZED;
    const bool is_float = component == GL_FLOAT;
    switch (sizes[0] > 0 ? sizes[0] : sizes[3]) {
    case 32: type = is_float ? GL_FLOAT : is_signed ? GL_INT : GL_UNSIGNED_INT; break;
    case 16: type = is_float ? GL_HALF_FLOAT : is_signed ? GL_SHORT : GL_UNSIGNED_SHORT; break;
    case 8: type = is_signed ? GL_BYTE : GL_UNSIGNED_BYTE; break;
    default: type = integer ? GL_UNSIGNED_BYTE : GL_FLOAT; break;
    }
    return true;
}
// The immutable storage of `levels` levels made by glTex(ture)Storage holds
// the pattern too.
void fill_new_levels(GLuint texture, GLsizei levels) {
    if (!g->options.fill_new_storage || texture == 0) return;
    uint8_t pattern[16];
    std::memset(pattern, g->options.fill_byte, sizeof pattern);
    for (GLint level = 0; level < levels; level++) {
        GLenum format = 0, type = 0;
        if (fill_format_of(texture, level, format, type))
            g->real_glClearTexImage(texture, level, format, type, pattern);
    }
}
void APIENTRY w_glTexStorage2D(GLenum target, GLsizei levels, GLenum internal, GLsizei w, GLsizei h) {
    g->real_glTexStorage2D(target, levels, internal, w, h);
    fill_new_levels(bound_texture_of(target), levels);
}
void APIENTRY w_glTexStorage3D(GLenum target, GLsizei levels, GLenum internal, GLsizei w, GLsizei h, GLsizei d) {
    g->real_glTexStorage3D(target, levels, internal, w, h, d);
    fill_new_levels(bound_texture_of(target), levels);
}
void APIENTRY w_glTextureStorage2D(GLuint texture, GLsizei levels, GLenum internal, GLsizei w, GLsizei h) {
    g->real_glTextureStorage2D(texture, levels, internal, w, h);
    fill_new_levels(texture, levels);
}
void APIENTRY w_glTextureStorage3D(GLuint texture, GLsizei levels, GLenum internal, GLsizei w, GLsizei h, GLsizei d) {
    g->real_glTextureStorage3D(texture, levels, internal, w, h, d);
    fill_new_levels(texture, levels);
}
void APIENTRY w_glTexImage2D(GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border,
                             GLenum format, GLenum type, const void* pixels) {
    g->real_glTexImage2D(target, level, internal, w, h, border, format, type, pixels);
    fill_new_storage(target, level, format, type, pixels, w > 0 && h > 0);
}
void APIENTRY w_glTexImage3D(GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLsizei d, GLint border,
                             GLenum format, GLenum type, const void* pixels) {
    g->real_glTexImage3D(target, level, internal, w, h, d, border, format, type, pixels);
    fill_new_storage(target, level, format, type, pixels, w > 0 && h > 0 && d > 0);
}
void APIENTRY w_glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format,
                                GLenum type, const void* pixels) {
    g->unpack_from("glTexSubImage2D");
    g->texture_command("glTexSubImage2D", active_texture(), level, false);
    g->real_glTexSubImage2D(target, level, x, y, w, h, format, type, pixels);
}
void APIENTRY w_glTexSubImage3D(GLenum target, GLint level, GLint x, GLint y, GLint z, GLsizei w, GLsizei h, GLsizei d,
                                GLenum format, GLenum type, const void* pixels) {
    g->unpack_from("glTexSubImage3D");
    g->texture_command("glTexSubImage3D", active_texture(), level, false);
    g->real_glTexSubImage3D(target, level, x, y, z, w, h, d, format, type, pixels);
}
void APIENTRY w_glTextureSubImage1D(GLuint texture, GLint level, GLint x, GLsizei w, GLenum format, GLenum type,
                                    const void* pixels) {
    g->unpack_from("glTextureSubImage1D");
    g->texture_command("glTextureSubImage1D", texture, level, false);
    g->real_glTextureSubImage1D(texture, level, x, w, format, type, pixels);
}
void APIENTRY w_glTextureSubImage2D(GLuint texture, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format,
                                    GLenum type, const void* pixels) {
    g->unpack_from("glTextureSubImage2D");
    g->texture_command("glTextureSubImage2D", texture, level, false);
    g->real_glTextureSubImage2D(texture, level, x, y, w, h, format, type, pixels);
}
void APIENTRY w_glTextureSubImage3D(GLuint texture, GLint level, GLint x, GLint y, GLint z, GLsizei w, GLsizei h,
                                    GLsizei d, GLenum format, GLenum type, const void* pixels) {
    g->unpack_from("glTextureSubImage3D");
    g->texture_command("glTextureSubImage3D", texture, level, false);
    g->real_glTextureSubImage3D(texture, level, x, y, z, w, h, d, format, type, pixels);
}
void APIENTRY w_glBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
    g->buffer_command("glBufferSubData", g->bound_buffer(target), int64_t(offset), int64_t(size), true);
    g->real_glBufferSubData(target, offset, size, data);
}
void APIENTRY w_glNamedBufferSubData(GLuint buffer, GLintptr offset, GLsizeiptr size, const void* data) {
    g->buffer_command("glNamedBufferSubData", buffer, int64_t(offset), int64_t(size), true);
    g->real_glNamedBufferSubData(buffer, offset, size, data);
}
// New storage: what was written before is gone. Made without data, it holds
// the fill bytes with fill_new_storage.
void fill_new_buffer(GLuint buffer, GLsizeiptr size, const void* data) {
    if (!g->options.fill_new_storage || data || size <= 0 || buffer == 0) return;
    const uint8_t byte = g->options.fill_byte;
    g->real_glClearNamedBufferData(buffer, GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE, &byte);
}
void APIENTRY w_glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    g->real_glBufferData(target, size, data, usage);
    g->forget_buffer(g->bound_buffer(target));
    fill_new_buffer(g->bound_buffer(target), size, data);
}
void APIENTRY w_glNamedBufferData(GLuint buffer, GLsizeiptr size, const void* data, GLenum usage) {
    g->real_glNamedBufferData(buffer, size, data, usage);
    g->forget_buffer(buffer);
    fill_new_buffer(buffer, size, data);
}
void APIENTRY w_glNamedBufferStorage(GLuint buffer, GLsizeiptr size, const void* data, GLbitfield flags) {
    g->real_glNamedBufferStorage(buffer, size, data, flags);
    g->forget_buffer(buffer);
    fill_new_buffer(buffer, size, data);
}
void APIENTRY w_glBufferStorage(GLenum target, GLsizeiptr size, const void* data, GLbitfield flags) {
    g->real_glBufferStorage(target, size, data, flags);
    g->forget_buffer(g->bound_buffer(target));
    fill_new_buffer(g->bound_buffer(target), size, data);
}
void APIENTRY w_glGenerateTextureMipmap(GLuint texture) {
    g->texture_command("glGenerateTextureMipmap", texture, 0, false);
    g->real_glGenerateTextureMipmap(texture);
}
void APIENTRY w_glReadPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* pixels) {
    g->framebuffer_access(g->with_group("glReadPixels"), g->read_framebuffer, false);
    g->real_glReadPixels(x, y, w, h, format, type, pixels);
}
void APIENTRY w_glReadnPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, GLsizei size,
                              void* pixels) {
    g->framebuffer_access(g->with_group("glReadnPixels"), g->read_framebuffer, false);
    g->real_glReadnPixels(x, y, w, h, format, type, size, pixels);
}
void APIENTRY w_glGetTexImage(GLenum target, GLint level, GLenum format, GLenum type, void* pixels) {
    g->texture_command("glGetTexImage", active_texture(), level, false);
    g->real_glGetTexImage(target, level, format, type, pixels);
}
void APIENTRY w_glGetTextureImage(GLuint texture, GLint level, GLenum format, GLenum type, GLsizei size, void* pixels) {
    g->texture_command("glGetTextureImage", texture, level, false);
    g->real_glGetTextureImage(texture, level, format, type, size, pixels);
}
void APIENTRY w_glGetTextureSubImage(GLuint texture, GLint level, GLint x, GLint y, GLint z, GLsizei w, GLsizei h,
                                     GLsizei d, GLenum format, GLenum type, GLsizei size, void* pixels) {
    g->texture_command("glGetTextureSubImage", texture, level, false);
    g->real_glGetTextureSubImage(texture, level, x, y, z, w, h, d, format, type, size, pixels);
}
void APIENTRY w_glGetBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, void* data) {
    g->buffer_command("glGetBufferSubData", g->bound_buffer(target), int64_t(offset), int64_t(size), false);
    g->real_glGetBufferSubData(target, offset, size, data);
}
void APIENTRY w_glGetNamedBufferSubData(GLuint buffer, GLintptr offset, GLsizeiptr size, void* data) {
    g->buffer_command("glGetNamedBufferSubData", buffer, int64_t(offset), int64_t(size), false);
    g->real_glGetNamedBufferSubData(buffer, offset, size, data);
}
void* APIENTRY w_glMapBuffer(GLenum target, GLenum access) {
    g->buffer_command("glMapBuffer", g->bound_buffer(target), 0, 0, access != GL_READ_ONLY);
    return g->real_glMapBuffer(target, access);
}
void* APIENTRY w_glMapBufferRange(GLenum target, GLintptr offset, GLsizeiptr size, GLbitfield access) {
    g->buffer_command("glMapBufferRange", g->bound_buffer(target), int64_t(offset), int64_t(size),
                      (access & GL_MAP_WRITE_BIT) != 0);
    void* real = g->real_glMapBufferRange(target, offset, size, access);
    if ((access & GL_MAP_PERSISTENT_BIT) && (access & GL_MAP_READ_BIT) && !(access & GL_MAP_WRITE_BIT))
        return g->map_for_reading(g->bound_buffer(target), int64_t(offset), int64_t(size), real);
    return real;
}
void* APIENTRY w_glMapNamedBuffer(GLuint buffer, GLenum access) {
    g->buffer_command("glMapNamedBuffer", buffer, 0, 0, access != GL_READ_ONLY);
    return g->real_glMapNamedBuffer(buffer, access);
}
void* APIENTRY w_glMapNamedBufferRange(GLuint buffer, GLintptr offset, GLsizeiptr size, GLbitfield access) {
    g->buffer_command("glMapNamedBufferRange", buffer, int64_t(offset), int64_t(size),
                      (access & GL_MAP_WRITE_BIT) != 0);
    void* real = g->real_glMapNamedBufferRange(buffer, offset, size, access);
    if ((access & GL_MAP_PERSISTENT_BIT) && (access & GL_MAP_READ_BIT) && !(access & GL_MAP_WRITE_BIT))
        return g->map_for_reading(buffer, int64_t(offset), int64_t(size), real);
    return real;
}
void APIENTRY w_glPushDebugGroup(GLenum source, GLuint id, GLsizei length, const GLchar* message) {
    g->real_glPushDebugGroup(source, id, length, message);
    g->groups.emplace_back(length < 0 ? std::string(message) : std::string(message, size_t(length)));
}
// The limits GL 4.5 guarantees, no more: what a program beyond them does
// on the smallest driver shows on this one.
void APIENTRY w_glGetIntegerv(GLenum name, GLint* value) {
    g->real_glGetIntegerv(name, value);
    if (!g->options.guaranteed_limits || !value) return;
    switch (name) {
    case GL_MAX_IMAGE_UNITS:
    case GL_MAX_COMBINED_IMAGE_UNIFORMS:
    case GL_MAX_COMPUTE_IMAGE_UNIFORMS:
    case GL_MAX_FRAGMENT_IMAGE_UNIFORMS: *value = std::min(*value, GLint(GUARANTEED_IMAGE_UNITS)); break;
    case GL_MAX_COMPUTE_SHADER_STORAGE_BLOCKS:
    case GL_MAX_COMBINED_SHADER_STORAGE_BLOCKS:
    case GL_MAX_FRAGMENT_SHADER_STORAGE_BLOCKS:
    case GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS: *value = std::min(*value, GLint(GUARANTEED_STORAGE_BLOCKS)); break;
    default: break;
    }
}
void APIENTRY w_glGetIntegeri_v(GLenum name, GLuint index, GLint* value) {
    if (name == GL_MAX_COMPUTE_WORK_GROUP_COUNT && value && index < 3) {
        *value = GLint(std::min<GLuint>(g->group_limit(index), INT_MAX));
        return;
    }
    g->real_glGetIntegeri_v(name, index, value);
}
GLsync APIENTRY w_glFenceSync(GLenum condition, GLbitfield flags) {
    GLsync sync = g->real_glFenceSync(condition, flags);
    if (sync) g->fences[sync] = g->fence_now();
    return sync;
}
void fence_signalled(GLsync sync) {
    auto found = g->fences.find(sync);
    if (found != g->fences.end()) g->fence_passed(found->second);
}
GLenum APIENTRY w_glClientWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout) {
    const GLenum result = g->real_glClientWaitSync(sync, flags, timeout);
    if (result == GL_ALREADY_SIGNALED || result == GL_CONDITION_SATISFIED) fence_signalled(sync);
    return result;
}
void APIENTRY w_glGetSynciv(GLsync sync, GLenum name, GLsizei count, GLsizei* length, GLint* values) {
    g->real_glGetSynciv(sync, name, count, length, values);
    if (name == GL_SYNC_STATUS && values && count > 0 && values[0] == GL_SIGNALED) fence_signalled(sync);
}
void APIENTRY w_glDeleteSync(GLsync sync) {
    g->real_glDeleteSync(sync);
    g->fences.erase(sync);
}
void APIENTRY w_glFinish() {
    g->real_glFinish();
    g->fence_passed(g->fence_now());
}
GLboolean APIENTRY w_glUnmapBuffer(GLenum target) {
    g->unmap(g->bound_buffer(target));
    return g->real_glUnmapBuffer(target);
}
GLboolean APIENTRY w_glUnmapNamedBuffer(GLuint buffer) {
    g->unmap(buffer);
    return g->real_glUnmapNamedBuffer(buffer);
}

// A host read of a mapping's closed copy: noted, then let through to the
// old contents. Any other fault goes to the handler before.
void mapped_read_handler(int signal, siginfo_t* info, void* context) {
    const uint8_t* at = static_cast<const uint8_t*>(info->si_addr);
    if (g)
        for (auto& m : g->mappings)
            if (at >= m->shadow && at < m->shadow + m->bytes) {
                m->read_while_pending = 1;
                Checks::State::set_access(*m, PROT_READ);
                return;
            }
    // Not a mapping's: the fault happens again under the handler before.
    sigaction(SIGSEGV, &previous_segv_handler, nullptr);
    (void)signal;
    (void)context;
}

void APIENTRY w_glPopDebugGroup() {
    g->real_glPopDebugGroup();
    if (!g->groups.empty()) g->groups.pop_back();
}

}  // namespace

// ---- Checks -------------------------------------------------------------------

Checks::Checks(const Options& options) : state_(std::make_unique<State>()) {
    state_->options = options;
    state_->owner = this;
}

Checks::~Checks() { uninstall(); }

bool Checks::install() {
    if (g) return g == state_.get();
    State& s = *state_;
#define GL_CHECKS_SWAP_IN(name) \
    s.real_##name = gl::name;   \
    if (gl::name) gl::name = w_##name;
    GL_CHECKS_ENTRY_POINTS(GL_CHECKS_SWAP_IN)
#undef GL_CHECKS_SWAP_IN
    g = state_.get();
    if (s.options.mapped_reads) {
        struct sigaction action {};
        action.sa_sigaction = mapped_read_handler;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(SIGSEGV, &action, &previous_segv_handler);
    }
    return true;
}

void Checks::uninstall() {
    if (g != state_.get()) return;
    State& s = *state_;
#define GL_CHECKS_SWAP_OUT(name) gl::name = s.real_##name;
    GL_CHECKS_ENTRY_POINTS(GL_CHECKS_SWAP_OUT)
#undef GL_CHECKS_SWAP_OUT
    s.poll_mapped_reads();
    // The copies the application still holds show the buffers from now on
    // as they stand (they are not freed: the application may read them).
    for (auto& m : s.mappings) {
        Checks::State::set_access(*m, PROT_READ | PROT_WRITE);
        std::memcpy(m->shadow, m->real, size_t(m->size));
        Checks::State::set_access(*m, PROT_READ);
    }
    s.mappings.clear();
    if (s.options.mapped_reads) sigaction(SIGSEGV, &previous_segv_handler, nullptr);
    g = nullptr;
}

const std::vector<std::string>& Checks::faults() const {
    state_->poll_mapped_reads();
    return state_->faults;
}

std::string Checks::report() const {
    state_->poll_mapped_reads();
    std::string out;
    for (const std::string& f : state_->faults) out += f + "\n";
    return out;
}

void Checks::clear_faults() {
    state_->faults.clear();
    state_->fault_set.clear();
}

uint64_t Checks::dispatches() const { return state_->dispatches; }
uint64_t Checks::split_dispatches() const { return state_->split; }

}  // namespace gl_checks
