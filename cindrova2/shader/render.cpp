#include "cindrova2/shader/render.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <tuple>
#include <vector>

#include "base/gl/gl.h"
#include "base/log.h"
#include "base/text_include.h"

namespace shader {

namespace {

thread_local std::vector<char> compile_log;
thread_local std::vector<char> link_log;

std::string log_text(const std::vector<char>& log) {
    // The log is kept as GL returned it, terminating NUL included.
    if (log.size() <= 1) return {};
    return std::string(log.data(), log.size() - 1);
}

bool read_file(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

uint32_t compile_stage(GLenum type, std::string_view text, const char* stage) {
    const GLuint s = gl::glCreateShader(type);
    const char* source = text.data();
    const GLint length = GLint(text.size());
    gl::glShaderSource(s, 1, &source, &length);
    gl::glCompileShader(s);
    GLint ok = GL_FALSE;
    gl::glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return s;
    GLint size = 0;
    gl::glGetShaderiv(s, GL_INFO_LOG_LENGTH, &size);
    compile_log.assign(size_t(std::max(size, 0)), '\0');
    if (size > 0) gl::glGetShaderInfoLog(s, size, nullptr, compile_log.data());
    std::fprintf(stderr, "Error in %s:\n%s\n", stage, log_text(compile_log).c_str());
    gl::glDeleteShader(s);
    return 0;
}

void log_failure(const Render_Program& p) {
    log_error("Failed to compile program %s %s", p.filename_vertex.c_str(), p.filename_fragment.c_str());
    log_error("%s", last_compile_log().c_str());
    log_error("%s", last_link_log().c_str());
}

// Reads both files into the sources held when either differs from them;
// true when they did.
bool take_changed_files(Render_Program* p) {
    std::string vs, fs;
    read_file(p->filename_vertex, &vs);
    read_file(p->filename_fragment, &fs);
    const uint64_t hv = fnv1_64(vs), hf = fnv1_64(fs);
    if (hv == p->hash_vertex && hf == p->hash_fragment) return false;
    p->source_vertex = std::move(vs);
    p->source_fragment = std::move(fs);
    p->hash_vertex = hv;
    p->hash_fragment = hf;
    return true;
}

// The text of an include: its file while hot reload is on and the file can
// be read, else the library's text of that path.
bool include_text(const Render_Program& p, std::string_view name, std::string* text) {
    if (p.timestamps_valid && read_file(std::string(name), text)) return true;
    for (const base::Embedded_File& f : p.library)
        if (f.path && name == f.path) {
            text->assign(reinterpret_cast<const char*>(f.data), f.size);
            return true;
        }
    return false;
}

// The text with the lines put after its "#version" line (before the text
// when it has none).
std::string with_defines(const std::string& text, const std::string& defines) {
    size_t at = 0;
    for (size_t line = 0; line < text.size();) {
        const size_t end = text.find('\n', line);
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        const size_t first = text.find_first_not_of(" \t", line);
        if (first != std::string::npos && first < next && text.compare(first, 8, "#version") == 0) {
            at = next;
            break;
        }
        line = next;
    }
    std::string out = text.substr(0, at);
    if (at > 0 && out.back() != '\n') out += '\n';
    out += defines;
    if (!defines.empty() && defines.back() != '\n') out += '\n';
    out += text.substr(at);
    return out;
}

// Both texts with their includes expanded; the included files and their
// times are noted for the poll. False, logged, when an include fails.
bool expand_sources(Render_Program* p, std::string* vs, std::string* fs) {
    const base::Include_Lookup lookup = [p](std::string_view name, std::string* text) {
        return include_text(*p, name, text);
    };
    std::vector<std::string> names;
    for (auto [source, out, filename] : {std::tuple{&p->source_vertex, vs, &p->filename_vertex},
                                         std::tuple{&p->source_fragment, fs, &p->filename_fragment}}) {
        base::Include_Expansion e;
        if (!base::expand_includes(*source, lookup, &e)) {
            log_error("%s in %s", e.error.c_str(), filename->c_str());
            return false;
        }
        *out = std::move(e.text);
        if (out == fs && !p->fragment_defines.empty()) *out = with_defines(*out, p->fragment_defines);
        for (std::string& n : e.names)
            if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(std::move(n));
    }
    p->includes.clear();
    for (std::string& n : names) {
        Render_Program::Include inc{std::move(n), 0};
        if (p->timestamps_valid) file_time(inc.filename, &inc.timestamp);
        p->includes.push_back(std::move(inc));
    }
    return true;
}

uint64_t pair_hash(std::string_view a, std::string_view b) {
    return fnv1_64(std::string(a) + '\0' + std::string(b));
}

// Whether an included file changed its time, appeared or went away since it
// was last seen.
bool includes_changed(const Render_Program& p) {
    for (const Render_Program::Include& inc : p.includes) {
        int64_t t = 0;
        file_time(inc.filename, &t);
        if (t != inc.timestamp) return true;
    }
    return false;
}

}  // namespace

uint64_t fnv1_64(std::string_view text) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        h *= 0x100000001b3ull;
        h ^= c;
    }
    return h;
}

bool file_time(const std::string& path, int64_t* time) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    *time = int64_t(st.st_mtim.tv_sec) * 1000000000 + int64_t(st.st_mtim.tv_nsec);
    return true;
}

Compiled compile_and_link(std::string_view vertex, std::string_view fragment) {
    compile_log.clear();
    link_log.clear();
    const uint32_t vs = compile_stage(GL_VERTEX_SHADER, vertex, "vertex shader");
    if (!vs) return {};
    const uint32_t fs = compile_stage(GL_FRAGMENT_SHADER, fragment, "fragment shader");
    if (!fs) {
        gl::glDeleteShader(vs);
        return {};
    }
    const GLuint p = gl::glCreateProgram();
    gl::glAttachShader(p, vs);
    gl::glAttachShader(p, fs);
    gl::glLinkProgram(p);
    GLint ok = GL_FALSE, size = 0;
    gl::glGetProgramiv(p, GL_LINK_STATUS, &ok);
    gl::glGetProgramiv(p, GL_INFO_LOG_LENGTH, &size);
    gl::glDeleteShader(vs);
    gl::glDeleteShader(fs);
    if (ok == GL_TRUE) return {p, true};
    link_log.assign(size_t(std::max(size, 0)), '\0');
    if (size > 0) gl::glGetProgramInfoLog(p, size, nullptr, link_log.data());
    std::fprintf(stderr, "Error in %s:\n%s\n", "program link", log_text(link_log).c_str());
    gl::glDeleteProgram(p);
    return {};
}

std::string last_compile_log() { return log_text(compile_log); }
std::string last_link_log() { return log_text(link_log); }

Render_Program* render_program_create(std::string_view source_vertex, std::string_view source_fragment,
                                      std::string_view filename_vertex, std::string_view filename_fragment,
                                      std::span<const base::Embedded_File> library,
                                      std::string_view fragment_defines) {
    auto p = std::make_unique<Render_Program>();
    p->fragment_defines = fragment_defines;
    p->source_vertex = source_vertex;
    p->source_fragment = source_fragment;
    p->filename_vertex = filename_vertex;
    p->filename_fragment = filename_fragment;
    p->library = library;
    p->hash_vertex = fnv1_64(source_vertex);
    p->hash_fragment = fnv1_64(source_fragment);
    if (!p->filename_vertex.empty() && !p->filename_fragment.empty()) {
        int64_t tv = 0, tf = 0;
        if (file_time(p->filename_vertex, &tv) && file_time(p->filename_fragment, &tf)) {
            p->timestamps_valid = true;
            p->timestamp_vertex = tv;
            p->timestamp_fragment = tf;
            // The files on disk against the built-in texts: the files win
            // when they differ.
            if (take_changed_files(p.get()))
                log_info("Timestamp [%s, %s] changed, and content changed.", p->filename_vertex.c_str(),
                         p->filename_fragment.c_str());
            else
                log_info("Timestamp [%s, %s] changed, but content the same.", p->filename_vertex.c_str(),
                         p->filename_fragment.c_str());
        } else {
            // A run away from the source tree has no files to watch: the
            // built-in texts are compiled and hot reload stays off, which
            // is nothing the user needs to hear about.
            log_debug("Timestamp [%s, %s] cannot be read.", p->filename_vertex.c_str(), p->filename_fragment.c_str());
        }
    }
    std::string vs, fs;
    if (!expand_sources(p.get(), &vs, &fs)) return p.release();
    p->hash_expanded = pair_hash(vs, fs);
    const Compiled c = compile_and_link(vs, fs);
    if (c.ok) p->handle = c.handle;
    else log_failure(*p);
    return p.release();
}

void render_program_update(Render_Program* p) {
    if (!p || !p->timestamps_valid) return;
    int64_t tv = 0, tf = 0;
    if (!file_time(p->filename_vertex, &tv) || !file_time(p->filename_fragment, &tf)) {
        p->timestamps_valid = false;
        return;
    }
    if (tv == p->timestamp_vertex && tf == p->timestamp_fragment && !includes_changed(*p)) return;
    p->timestamp_vertex = tv;
    p->timestamp_fragment = tf;
    take_changed_files(p);
    std::string vs, fs;
    const bool expanded = expand_sources(p, &vs, &fs);
    const uint64_t h = expanded ? pair_hash(vs, fs) : 0;
    if (expanded && h == p->hash_expanded) {
        log_info("Timestamp [%s, %s] changed, but content the same.", p->filename_vertex.c_str(),
                 p->filename_fragment.c_str());
        return;
    }
    log_info("Timestamp [%s, %s] changed, and content changed.", p->filename_vertex.c_str(),
             p->filename_fragment.c_str());
    p->hash_expanded = h;
    if (!expanded) return;
    const Compiled c = compile_and_link(vs, fs);
    // A failed reload keeps drawing with the last good program. A good one
    // replaces it; the old locations need not hold in the new program.
    if (!c.ok) {
        log_failure(*p);
        return;
    }
    if (p->handle) gl::glDeleteProgram(p->handle);
    p->handle = c.handle;
    p->uniforms.clear();
}

void render_program_destroy(Render_Program* p) {
    if (!p) return;
    if (p->handle) gl::glDeleteProgram(p->handle);
    delete p;
}

int32_t get_loc(Render_Program* p, const char* name) {
    const std::string_view key(name);
    auto it = p->uniforms.find(key);
    if (it != p->uniforms.end()) return it->second;
    if (!p->handle) return -1;
    const int32_t loc = gl::glGetUniformLocation(p->handle, name);
    p->uniforms.emplace(std::string(key), loc);
    return loc;
}

}  // namespace shader
