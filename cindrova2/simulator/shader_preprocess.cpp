#include "cindrova2/simulator/shader_preprocess.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "base/gl/gl.h"
#include "base/log.h"
#include "cindrova2/simulator/shader_constants.h"

extern const base::Embedded_File cindrova_shaders_files[];
extern const size_t cindrova_shaders_file_count;

namespace cindrova_simulator {

namespace {

std::span<const base::Embedded_File> installed_sources;

// Every preprocessing failure is reported through this one procedure.
__attribute__((format(printf, 1, 2))) void error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string message = base::vformat(format, args);
    va_end(args);
    base::log(base::Log_Level::Error, CINDROVA_HERE, message);
}

const base::Embedded_File* find_source(std::string_view name) {
    for (const base::Embedded_File& f : shader_sources()) {
        if (f.path && std::strlen(f.path) == name.size() && std::memcmp(f.path, name.data(), name.size()) == 0)
            return &f;
    }
    return nullptr;
}

// The whole file at `path` (relative to the working directory), or false.
bool read_entire_file(const std::string& path, std::string& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::string data;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) data.append(buffer, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) return false;
    out = std::move(data);
    return true;
}

bool same_digest(const void* a, size_t a_size, const void* b, size_t b_size) {
    XXH128_hash_t x = XXH3_128bits(a, a_size);
    XXH128_hash_t y = XXH3_128bits(b, b_size);
    return XXH128_isEqual(x, y) != 0;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// A base-10 integer with an optional sign; underscores between digits are skipped.
bool parse_int(std::string_view s, int64_t& value) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i >= s.size()) return false;
    int64_t v = 0;
    bool digits = false;
    for (; i < s.size(); i++) {
        char c = s[i];
        if (c == '_') {
            if (!digits) return false;
            continue;
        }
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        digits = true;
    }
    if (!digits) return false;
    value = negative ? -v : v;
    return true;
}

// Reads the work-group size from a "layout(... local_size_x = N ...)" line.
bool read_local_size(std::string_view line, uint32_t local_size[3]) {
    size_t open = line.find('(');
    size_t close = line.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        error("Malformed local_size");
        return false;
    }
    std::string_view inside = line.substr(open + 1, close - open - 1);
    while (true) {
        size_t comma = inside.find(',');
        std::string_view piece = inside.substr(0, comma);
        size_t eq = piece.find('=');
        if (eq == std::string_view::npos) {
            error("Malformed local_size");
            return false;
        }
        std::string_view key = trim(piece.substr(0, eq));
        std::string_view value_text = trim(piece.substr(eq + 1));
        int64_t value = 0;
        if (!parse_int(value_text, value)) return false;
        int axis = key == "local_size_x" ? 0 : key == "local_size_y" ? 1 : key == "local_size_z" ? 2 : -1;
        if (axis < 0) {
            error("Malformed local_size");
            return false;
        }
        local_size[axis] = value == 0 ? 1u : uint32_t(value);
        if (comma == std::string_view::npos) break;
        inside.remove_prefix(comma + 1);
    }
    return true;
}

}  // namespace

std::span<const base::Embedded_File> builtin_shader_sources() {
    return {cindrova_shaders_files, cindrova_shaders_file_count};
}

std::span<const base::Embedded_File> shader_sources() {
    return installed_sources.empty() ? builtin_shader_sources() : installed_sources;
}

void set_shader_sources(std::span<const base::Embedded_File> table) { installed_sources = table; }

bool shader_preprocess(std::string_view name, std::span<const int64_t> constants, Included_Set& included,
                       uint32_t local_size[3], std::string& out) {
    out.clear();
    std::string text;
    if (name == SHADER_ENUMERATIONS_SOURCE) {
        text = shader_enumeration_constants() + shader_limit_constants();
    } else {
        const base::Embedded_File* row = find_source(name);
        if (!row) {
            error("Source %.*s not found", int(name.size()), name.data());
            return false;
        }
        // A file on disk at the same relative path replaces the built-in text
        // when its bytes differ, so shaders can be edited without rebuilding.
        std::string disk;
        if (read_entire_file(std::string(name), disk) && !same_digest(disk.data(), disk.size(), row->data, row->size))
            text = std::move(disk);
        else
            text.assign(reinterpret_cast<const char*>(row->data), row->size);
    }

    for (size_t i = 0; i < constants.size(); i++) {
        std::string key = base::format("COOL_COMPILE_TIME_CONSTANT%d", int(i));
        std::string value = base::format("%lld", static_cast<long long>(constants[i]));
        size_t at = text.find(key);
        if (at == std::string::npos) continue;
        std::string replaced;
        replaced.reserve(text.size());
        size_t from = 0;
        for (; at != std::string::npos; at = text.find(key, from)) {
            replaced.append(text, from, at - from);
            replaced += value;
            from = at + key.size();
        }
        replaced.append(text, from, std::string::npos);
        text = std::move(replaced);
    }

    // A program included by another keeps only its body: its "#version"
    // line would otherwise stand after the includer's code.
    const bool nested = included.contains(std::string(name));
    std::string result;
    result.reserve(text.size() + 64);
    std::string_view rest = text;
    while (!rest.empty()) {
        size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);

        std::string_view stripped = line;
        while (!stripped.empty() && is_space(stripped.front())) stripped.remove_prefix(1);

        if (stripped.starts_with("#include")) {
            size_t first = line.find('"');
            size_t last = line.rfind('"');
            if (first == std::string_view::npos || first == last) {
                error("Malformed include");
                out.clear();
                return false;
            }
            std::string include(line.substr(first + 1, last - first - 1));
            if (!included.contains(include)) {
                included.emplace(include, true);
                std::string expanded;
                if (!shader_preprocess(include, constants, included, local_size, expanded)) {
                    out.clear();
                    return false;
                }
                result += expanded;
            }
        } else if (nested && stripped.starts_with("#version")) {
            // dropped; the line itself stays so that line numbers keep their place
        } else if (stripped.starts_with("layout") && line.find("local_size_") != std::string_view::npos) {
            if (!read_local_size(line, local_size)) {
                out.clear();
                return false;
            }
            result += line;
        } else {
            result += line;
        }
        result += '\n';
    }
    out = std::move(result);
    return true;
}

bool shader_compile_file(uint32_t shader_type, std::string_view filename, std::span<const int64_t> constants,
                         bool /*parallel*/, Shader_Result& result) {
    return shader_compile_file(shader_type, filename, constants, std::string_view(), result);
}

bool shader_compile_file(uint32_t shader_type, std::string_view filename, std::span<const int64_t> constants,
                         std::string_view prelude, Shader_Result& result) {
    result = Shader_Result{};
    Included_Set included;
    uint32_t local_size[3] = {1, 1, 1};
    std::string source;
    if (!shader_preprocess(filename, constants, included, local_size, source)) return false;
    if (!prelude.empty()) {
        // After the "#version" line (the first one), then back to line 2.
        size_t version = source.starts_with("#version") ? 0 : source.find("\n#version");
        size_t end = version == std::string::npos ? std::string::npos : source.find('\n', version + 1);
        if (end == std::string::npos) {
            log_error("Shader %.*s has no #version line for its variant", int(filename.size()), filename.data());
            return false;
        }
        std::string text(prelude);
        if (!text.ends_with('\n')) text += '\n';
        long next_line = 2 + long(std::count(source.begin(), source.begin() + long(end), '\n'));
        text += "#line " + std::to_string(next_line) + "\n";
        source.insert(end + 1, text);
    }

    // With parallel compilation the driver returns at once and finishes in
    // the background; the caller polls for completion.
    uint32_t shader = gl::glCreateShader(shader_type);
    const char* text = source.data();
    GLint length = GLint(source.size());
    gl::glShaderSource(shader, 1, &text, &length);
    gl::glCompileShader(shader);

    result.shader = shader;
    std::memcpy(result.local_size, local_size, sizeof local_size);
    result.filename.assign(filename);
    result.source = std::move(source);
    return true;
}

}  // namespace cindrova_simulator
