// The technique preprocessor: "#pragma KVX" directives build a module or a
// technique out of a file; every other line is collected as source text.
#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "base/log.h"
#include "kri/module.h"

namespace kri {

namespace {

template <typename E, size_t N> bool parse_word(std::string_view word, const char* const (&words)[N], E& out) {
    for (size_t i = 0; i < N; ++i)
        if (word == words[i]) {
            out = (E)i;
            return true;
        }
    out = E{};
    return false;
}

const char* const value_kind_words[] = {
    "sampler1D", "sampler2D", "sampler3D", "samplerCM", "image1D", "image2D", "image3D", "imageCM", "int",    "uint",
    "float",     "ivec2",     "ivec3",     "ivec4",     "uvec2",   "uvec3",   "uvec4",   "vec2",    "vec3",   "vec4",
    "mat2x2",    "mat3x3",    "mat4x4",    "mat2x3",    "mat3x2",  "mat2x4",  "mat4x2",  "mat3x4",  "mat4x3", "bool"};
const char* const format_words[] = {"rgba_unorm8", "rgba_unorm16", "rgba_u8",    "rgba_u16",  "rgba_u32", "rgba_f16",
                                    "rgba_f32",    "rg_unorm8",    "rg_unorm16", "rg_u8",     "rg_u16",   "rg_u32",
                                    "rg_f16",      "rg_f32",       "r_unorm8",   "r_unorm16", "r_u8",     "r_u16",
                                    "r_u32",       "r_f16",        "r_f32",      "d24_s8",    "d32f",     "d32f_s8"};
const char* const buffer_words[] = {"ivec2",        "ivec3", "ivec4", "uvec2", "uvec3", "uvec4",  "vec2",
                                    "vec3",         "vec4",  "int",   "uint",  "float", "mat4x4", "compute_indirect",
                                    "draw_indirect"};
const char* const inout_words[] = {"int",   "uint",  "float", "ivec2", "ivec3", "ivec4",
                                   "uvec2", "uvec3", "uvec4", "vec2",  "vec3",  "vec4"};
const char* const interpolant_words[] = {"flat", "smooth", "noperspective"};
const char* const shader_words[] = {"", "vertex", "fragment", "compute"};
const char* const configuration_words[] = {"general", "variant", "permute"};

bool is_sampler(Value_Kind k) { return k <= Value_Kind::SAMPLERCM; }
bool is_image(Value_Kind k) { return k >= Value_Kind::IMAGE1D && k <= Value_Kind::IMAGECM; }

bool digits_in_base(std::string_view text, int base, uint64_t& out) {
    uint64_t value = 0;
    bool any = false;
    for (char c : text) {
        if (c == '_') continue;
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'z')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'Z')
            d = c - 'A' + 10;
        if (d < 0 || d >= base) return false;
        if (value > (UINT64_MAX - (uint64_t)d) / (uint64_t)base) return false;
        value = value * (uint64_t)base + (uint64_t)d;
        any = true;
    }
    out = value;
    return any;
}

}  // namespace

bool parse_unsigned(std::string_view text, uint64_t& out) {
    out = 0;
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    int base = 10;
    if (text.size() >= 2 && text[0] == '0') {
        const char p = text[1];
        base = p == 'b' ? 2 : p == 'o' ? 8 : p == 'd' ? 10 : p == 'z' ? 12 : p == 'x' ? 16 : 0;
        if (base)
            text.remove_prefix(2);
        else
            base = 10;
    }
    return digits_in_base(text, base, out);
}

bool parse_signed(std::string_view text, int64_t& out) {
    out = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
        if (!text.empty() && (text[0] == '-' || text[0] == '+')) return false;
    }
    uint64_t magnitude = 0;
    if (!parse_unsigned(text, magnitude)) return false;
    if (magnitude > (negative ? (uint64_t)INT64_MAX + 1 : (uint64_t)INT64_MAX)) return false;
    out = negative ? (int64_t)(0 - magnitude) : (int64_t)magnitude;
    return true;
}

bool parse_shader_kind(std::string_view word, Shader_Kind& out) {
    if (word.empty()) {
        out = Shader_Kind::NONE;
        return false;
    }
    return parse_word(word, shader_words, out);
}
bool parse_configuration_kind(std::string_view word, Technique_Configuration_Kind& out) {
    return parse_word(word, configuration_words, out);
}
bool parse_value_kind(std::string_view word, Value_Kind& out) { return parse_word(word, value_kind_words, out); }
bool parse_inout_kind(std::string_view word, Shader_InOut_Kind& out) { return parse_word(word, inout_words, out); }
bool parse_buffer_kind(std::string_view word, Storage_Buffer_Kind& out) { return parse_word(word, buffer_words, out); }
bool parse_texture_format(std::string_view word, Texture_Format& out) { return parse_word(word, format_words, out); }

bool parse_access(std::string_view field, uint8_t& access, uint8_t& memory) {
    access = memory = 0;
    const size_t open = field.find('('), close = field.find(')');
    if ((open == std::string_view::npos) != (close == std::string_view::npos)) return false;
    const std::string_view word = field.substr(0, open);
    uint8_t a = 0;
    if (word == "r")
        a = 1;
    else if (word == "w")
        a = 2;
    else if (word == "rw" || word == "wr")
        a = 3;
    else
        return false;
    uint8_t m = 2;  // RESTRICT unless "mayalias"
    if (open != std::string_view::npos) {
        if (close < open) return false;
        std::string_view list = field.substr(open + 1, close - open - 1);
        if (!list.empty()) {
            for (;;) {
                const size_t plus = list.find('+');
                const std::string_view piece = list.substr(0, plus);
                if (piece == "volatile") {
                    if (m & 1) return false;
                    m |= 1;
                } else if (piece == "mayalias") {
                    if (!(m & 2)) return false;
                    m &= (uint8_t)~2;
                } else {
                    return false;
                }
                if (plus == std::string_view::npos) break;
                list.remove_prefix(plus + 1);
            }
        }
    }
    access = a;
    memory = m;
    return true;
}

bool parse_uniform_type(std::string_view field, Technique_Uniform_Type& out) {
    out = Technique_Uniform_Type{};
    const size_t open = field.find('('), colon = field.find(':'), close = field.rfind(')');
    const bool has_open = open != std::string_view::npos, has_close = close != std::string_view::npos;
    Value_Kind kind{};
    if (!has_open && !has_close) {
        if (!parse_value_kind(field, kind) || kind < Value_Kind::INT) return false;
        out.kind = kind;
        return true;
    }
    if (has_open != has_close || close < open) return false;
    if (!parse_value_kind(field.substr(0, open), kind)) return false;
    Technique_Uniform_Type t;
    t.kind = kind;
    if (is_sampler(kind)) {
        if (colon != std::string_view::npos) return false;
        if (!parse_texture_format(field.substr(open + 1, close - open - 1), t.format)) return false;
        t.has_format = true;
    } else if (is_image(kind)) {
        if (colon == std::string_view::npos || colon < open || colon > close) return false;
        if (!parse_texture_format(field.substr(open + 1, colon - open - 1), t.format)) return false;
        if (!parse_access(field.substr(colon + 1, close - colon - 1), t.access, t.memory)) return false;
        t.has_format = t.has_access = true;
    } else {
        return false;
    }
    out = t;
    return true;
}

bool parse_inout_type(std::string_view field, Shader_InOut_Kind& kind, bool& has_interpolant,
                      Shader_InOut_Interpolant_Kind& interpolant) {
    kind = {};
    has_interpolant = false;
    interpolant = {};
    const size_t open = field.find('('), close = field.find(')');
    if (open == std::string_view::npos && close == std::string_view::npos) return parse_inout_kind(field, kind);
    if ((open == std::string_view::npos) != (close == std::string_view::npos) || close < open) return false;
    if (!parse_inout_kind(field.substr(0, open), kind)) return false;
    if (!parse_word(field.substr(open + 1, close - open - 1), interpolant_words, interpolant)) {
        kind = {};
        return false;
    }
    has_interpolant = true;
    return true;
}

bool parse_buffer_type(std::string_view field, Storage_Buffer_Kind& kind, int64_t& count) {
    kind = {};
    count = 0;
    const size_t open = field.find('['), close = field.find(']');
    if (open == std::string_view::npos && close == std::string_view::npos) return parse_buffer_kind(field, kind);
    if ((open == std::string_view::npos) != (close == std::string_view::npos) || close < open) return false;
    Storage_Buffer_Kind k{};
    if (!parse_buffer_kind(field.substr(0, open), k)) return false;
    if (close == open + 1) {
        kind = k;
        count = -1;
        return true;
    }
    int64_t n = 0;
    if (!parse_signed(field.substr(open + 1, close - open - 1), n) || n < 1) return false;
    kind = k;
    count = n;
    return true;
}

bool parse_uniform_variant(std::string_view field, Value_Kind kind, Technique_Uniform_Variant& out) {
    out = Technique_Uniform_Variant{};
    if (kind <= Value_Kind::INT) {
        int64_t v = 0;
        if (!parse_signed(field, v)) return false;
        out.tag = 1;
        out.value.i = (int32_t)v;
        return true;
    }
    if (kind == Value_Kind::UINT) {
        uint64_t v = 0;
        if (!parse_unsigned(field, v)) return false;
        out.tag = 2;
        out.value.u = (uint32_t)v;
        return true;
    }
    if (kind == Value_Kind::FLOAT) {
        const std::string text(field);
        if (text.empty()) return false;
        char* end = nullptr;
        errno = 0;
        const float v = std::strtof(text.c_str(), &end);
        if (end != text.c_str() + text.size()) return false;
        out.tag = 3;
        out.value.f = v;
        return true;
    }
    if (kind == Value_Kind::BOOL) {
        if (field != "true" && field != "false") return false;
        out.tag = 4;
        out.value.b = field == "true";
        return true;
    }
    return false;
}

namespace {

enum Flag : unsigned { W = 1, T = 2, M = 4, V = 8, F = 16, C = 32 };
struct Directive {
    const char* name;
    int arguments;
    unsigned flags;
};
const Directive directives[] = {
    {"name", 1, T | M},      {"shader", 1, T},         {"import", 1, W | M | V | F | C},
    {"uniform", 2, W | T},   {"initial", 2, T},        {"nopack", 1, T},
    {"buffer", 2, W | T},    {"specialize", 2, T},     {"configuration", 2, T},
    {"input", 2, W | V | F}, {"output", 2, W | V | F}, {"repeat", 2, V | F | C},
    {"local_size", 3, C},
};
enum Directive_Id {
    NAME,
    SHADER,
    IMPORT,
    UNIFORM,
    INITIAL,
    NOPACK,
    BUFFER,
    SPECIALIZE,
    CONFIGURATION,
    INPUT,
    OUTPUT,
    REPEAT,
    LOCAL_SIZE
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Splits at runs of white space; non-ASCII spaces (U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) separate too.
size_t unicode_space_length(std::string_view s, size_t i) {
    const auto b = [&](size_t k) { return i + k < s.size() ? (unsigned char)s[i + k] : 0u; };
    if (b(0) == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
    if (b(0) == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;
    if (b(0) == 0xE2 && b(1) == 0x80 &&
        ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
        return 3;
    if (b(0) == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;
    if (b(0) == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;
    return 0;
}

std::vector<std::string_view> split_fields(std::string_view s) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < s.size()) {
        size_t space = 0;
        while (i < s.size() && (is_space(s[i]) || (space = unicode_space_length(s, i)) > 0))
            i += space ? space : 1, space = 0;
        const size_t start = i;
        while (i < s.size() && !is_space(s[i]) && unicode_space_length(s, i) == 0) ++i;
        if (i > start) fields.push_back(s.substr(start, i - start));
    }
    return fields;
}

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

struct Reader {
    const File& file;
    bool technique;
    Module* module = nullptr;
    Technique* tech = nullptr;
    std::optional<Shader_Kind> shader;
    std::string text;
    int64_t line = 0;

    Symbol& symbol() { return technique ? tech->symbol : module->symbol; }

    bool fragment_init() {
        Source_Fragment* target = nullptr;
        if (!technique) {
            target = &module->source;
        } else {
            if (!shader || !tech->shaders[(int)*shader]) return false;
            target = &tech->shaders[(int)*shader]->source;
        }
        target->contents = text;
        target->lines = (int64_t)std::count(text.begin(), text.end(), '\n');
        text.clear();
        return true;
    }

    bool run_directive(int id, const std::vector<std::string_view>& a, const std::string& predicate) {
        if (!technique) {
            if (id == NAME) {
                module->symbol.kind = Symbol_Kind::MODULE;
                module->symbol.name = std::string(a[0]);
                module->symbol.file = file.info;
                return true;
            }
            // IMPORT (a predicate is accepted and ignored).
            if (module->dependencies.find(a[0])) return false;
            return module_add_dependency(*module, a[0]);
        }
        Technique& t = *tech;
        Technique_Shader_Definition* stage = shader ? &*t.shaders[(int)*shader] : nullptr;
        switch (id) {
        case NAME:
            t.symbol.kind = Symbol_Kind::TECHNIQUE;
            t.symbol.name = std::string(a[0]);
            t.symbol.file = file.info;
            return true;
        case CONFIGURATION: {
            Technique_Configuration_Kind kind{};
            if (!parse_configuration_kind(a[0], kind)) return false;
            if (a[1].size() < 4 || !starts_with(a[1], "FOR_") || t.configurations.find(a[1])) return false;
            Technique_Configuration* c = t.configurations.insert(a[1]);
            if (!c) return true;  // a full table drops the entry
            c->kind = kind;
            c->name = std::string(a[1]);
            return true;
        }
        case SPECIALIZE: {
            if (a[0].size() < 4 || !starts_with(a[0], "FOR_")) return false;
            Technique_Configuration* c = technique_find_configuration(t, a[0]);
            if (!c) {
                log_error("Could not find configuration: \"%.*s\" inside technique: \"%s\"", (int)a[0].size(),
                          a[0].data(), t.symbol.name.c_str());
                log_error("  Only the following configurations exist:");
                for (int i = 0; i < 256; ++i)
                    if (t.configurations.occupied(i)) log_error("    %s", t.configurations.values[i].name.c_str());
                return false;
            }
            const char* prefix = c->kind == Technique_Configuration_Kind::VARIANT   ? "USE_"
                                 : c->kind == Technique_Configuration_Kind::PERMUTE ? "HAS_"
                                                                                    : nullptr;
            if (!prefix || a[1].size() < 4 || !starts_with(a[1], prefix)) return false;
            if (std::find(c->specializations.begin(), c->specializations.end(), a[1]) != c->specializations.end())
                return false;
            c->specializations.emplace_back(a[1]);
            return true;
        }
        case UNIFORM: {
            Technique_Uniform_Type type;
            if (!parse_uniform_type(a[0], type)) return false;
            if (a[1].size() < 2 || !starts_with(a[1], "u_") || t.uniforms.find(a[1])) return false;
            const int64_t index = t.uniforms.count;
            Technique_Uniform_Definition* u = t.uniforms.insert(a[1]);
            if (!u) return true;  // a full table drops the entry
            u->name = std::string(a[1]);
            u->predicate = predicate;
            u->type = type;
            u->index = index;
            if (type.kind <= Value_Kind::IMAGECM) {
                u->initial.tag = 1;
                u->initial.value.i = 0;
            }
            return true;
        }
        case INITIAL: {
            Technique_Uniform_Definition* u = t.uniforms.find(a[0]);
            if (!u) return false;
            return parse_uniform_variant(a[1], u->type.kind, u->initial);
        }
        case NOPACK: {
            Technique_Uniform_Definition* u = t.uniforms.find(a[0]);
            if (!u) return false;
            u->type.nopack = true;
            return true;
        }
        case BUFFER: {
            if (a[1].size() < 2 || !starts_with(a[1], "b_") || t.buffers.find(a[1])) return false;
            Storage_Buffer_Kind kind{};
            int64_t count = 0;
            if (!parse_buffer_type(a[0], kind, count)) return false;
            const int64_t index = t.buffers.count;
            Technique_Storage_Buffer_Definition* b = t.buffers.insert(a[1]);
            if (!b) return true;
            *b = Technique_Storage_Buffer_Definition{std::string(a[1]), predicate, kind, count, index};
            return true;
        }
        case SHADER: {
            if (shader && !fragment_init()) return false;
            Shader_Kind kind{};
            if (!parse_shader_kind(a[0], kind) || kind == Shader_Kind::NONE) return false;
            if (t.shaders[(int)kind]) return false;
            const bool graphics = t.shaders[(int)Shader_Kind::VERTEX] || t.shaders[(int)Shader_Kind::FRAGMENT];
            if ((kind == Shader_Kind::COMPUTE && graphics) ||
                (kind != Shader_Kind::COMPUTE && t.shaders[(int)Shader_Kind::COMPUTE]))
                return false;
            Technique_Shader_Definition& d = t.shaders[(int)kind].emplace();
            d.kind = kind;
            d.filename = file.info.path;
            d.line = line;
            shader = kind;
            return true;
        }
        case IMPORT: {
            for (const Technique_Shader_Dependency& d : stage->dependencies)
                if (d.name == a[0]) return false;
            stage->dependencies.push_back(Technique_Shader_Dependency{std::string(a[0]), predicate});
            return true;
        }
        case INPUT:
        case OUTPUT: {
            const bool input = id == INPUT;
            if (!input) {
                const char* prefix = stage->kind == Shader_Kind::VERTEX ? "vs_" : "fs_";
                if (a[1].size() < 3 || !starts_with(a[1], prefix)) return false;
            }
            auto& table = input ? stage->inputs : stage->outputs;
            if (table.count(std::string(a[1]))) return false;
            Technique_Shader_InOut inout;
            if (!parse_inout_type(a[0], inout.kind, inout.has_interpolant, inout.interpolant)) return false;
            if (inout.has_interpolant &&
                ((input && stage->kind == Shader_Kind::VERTEX) || (!input && stage->kind == Shader_Kind::FRAGMENT)))
                return false;
            inout.predicate = predicate;
            inout.index = input ? stage->input_index++ : stage->output_index++;
            table.emplace(std::string(a[1]), std::move(inout));
            return true;
        }
        case REPEAT: return true;
        case LOCAL_SIZE: {
            uint32_t size[3];
            for (int i = 0; i < 3; ++i) {
                int64_t v = 0;
                if (!parse_signed(a[(size_t)i], v) || v < 1) return false;
                size[i] = (uint32_t)v;
            }
            stage->has_local_size = true;
            std::copy(size, size + 3, stage->local_size);
            return true;
        }
        default: return false;
        }
    }

    // One line; false fails the file.
    bool line_in(std::string_view l) {
        const size_t pragma = l.find("#pragma");
        bool candidate = pragma != std::string_view::npos;
        if (candidate)
            for (size_t i = 0; i < pragma; ++i)
                if (!is_space(l[i]) && unicode_space_length(l, i) == 0) {
                    candidate = false;
                    break;
                }
        if (!candidate) {
            text.append(l);
            text += '\n';
            return true;
        }
        std::vector<std::string_view> fields = split_fields(l.substr(pragma));
        if (fields.size() < 3 || fields[1] != "KVX") return true;
        const auto comment = std::find(fields.begin(), fields.end(), std::string_view("//"));
        fields.erase(comment, fields.end());
        if (fields.size() < 3) return false;
        int id = -1;
        for (int i = 0; i < (int)(sizeof(directives) / sizeof(directives[0])); ++i)
            if (fields[2] == directives[i].name) id = i;
        if (id < 0) return false;
        const Directive& d = directives[id];
        std::vector<std::string_view> arguments(fields.begin() + 3, fields.end());
        std::string predicate;
        const auto when = std::find(arguments.begin(), arguments.end(), std::string_view("when"));
        if (when != arguments.end()) {
            if (!(d.flags & W) || when + 1 == arguments.end() || when - arguments.begin() != d.arguments) return false;
            for (auto it = when + 1; it != arguments.end(); ++it) {
                if (!predicate.empty()) predicate += ' ';
                predicate.append(*it);
            }
            arguments.erase(when, arguments.end());
        } else if ((int)arguments.size() != d.arguments) {
            return false;
        }
        if (!technique) {
            if (!(d.flags & M)) return false;
        } else if (!shader) {
            if (!(d.flags & T)) return false;
        } else {
            const unsigned section = *shader == Shader_Kind::VERTEX ? V : *shader == Shader_Kind::FRAGMENT ? F : C;
            if (d.flags & T) {
                if (!(d.flags & (V | F | C)) && id != SHADER) return false;
            } else if (!(d.flags & section)) {
                return false;
            }
        }
        const bool named = !symbol().name.empty();
        if (id == NAME ? named : !named) return false;
        if (!run_directive(id, arguments, predicate)) return false;
        if (technique && !shader) return true;
        text.append(l.substr(0, pragma));
        text += "// ";
        text.append(l.substr(pragma));
        text += '\n';
        return true;
    }

    bool run() {
        std::string_view rest = file.contents;
        while (!rest.empty()) {
            const size_t feed = rest.find('\n');
            std::string_view l = rest.substr(0, feed);
            rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
            ++line;
            if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
            if (l.empty()) continue;
            if (!line_in(l)) return false;
        }
        if (!fragment_init()) return false;
        if (!technique) return true;
        Technique& t = *tech;
        if (t.configurations.count == 0) return false;
        if ((bool)t.shaders[(int)Shader_Kind::VERTEX] != (bool)t.shaders[(int)Shader_Kind::FRAGMENT]) return false;
        if (t.shaders[(int)Shader_Kind::COMPUTE] && !t.shaders[(int)Shader_Kind::COMPUTE]->has_local_size) return false;
        return true;
    }
};

}  // namespace

std::unique_ptr<Module> preprocess_module(const File& file) {
    auto module = std::make_unique<Module>();
    Reader reader{file, false, module.get(), nullptr, {}, {}, 0};
    if (!reader.run()) return nullptr;
    return module;
}

std::unique_ptr<Technique> preprocess_technique(const File& file) {
    auto technique = std::make_unique<Technique>();
    Reader reader{file, true, nullptr, technique.get(), {}, {}, 0};
    if (!reader.run()) return nullptr;
    return technique;
}

}  // namespace kri
