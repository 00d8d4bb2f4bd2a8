#include "cindrova2/shader/render.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "base/gl/gl.h"
#include "base/log.h"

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

// Reads both files and compares them with the sources held; takes both when
// either differs. True when the sources changed.
bool take_changed_files(Render_Program* p) {
    std::string vs, fs;
    read_file(p->filename_vertex, &vs);
    read_file(p->filename_fragment, &fs);
    const uint64_t hv = fnv1_64(vs), hf = fnv1_64(fs);
    if (hv == p->hash_vertex && hf == p->hash_fragment) {
        log_info("Timestamp [%s, %s] changed, but content the same.", p->filename_vertex.c_str(),
                 p->filename_fragment.c_str());
        return false;
    }
    log_info("Timestamp [%s, %s] changed, and content changed.", p->filename_vertex.c_str(),
             p->filename_fragment.c_str());
    p->source_vertex = std::move(vs);
    p->source_fragment = std::move(fs);
    p->hash_vertex = hv;
    p->hash_fragment = hf;
    return true;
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
                                      std::string_view filename_vertex, std::string_view filename_fragment) {
    auto p = std::make_unique<Render_Program>();
    p->source_vertex = source_vertex;
    p->source_fragment = source_fragment;
    p->filename_vertex = filename_vertex;
    p->filename_fragment = filename_fragment;
    p->hash_vertex = fnv1_64(source_vertex);
    p->hash_fragment = fnv1_64(source_fragment);
    if (!p->filename_vertex.empty() && !p->filename_fragment.empty()) {
        int64_t tv = 0, tf = 0;
        if (file_time(p->filename_vertex, &tv) && file_time(p->filename_fragment, &tf)) {
            p->timestamps_valid = true;
            p->timestamp_vertex = tv;
            p->timestamp_fragment = tf;
            take_changed_files(p.get());
        } else {
            log_error("Timestamp [%s, %s] cannot be read.", p->filename_vertex.c_str(), p->filename_fragment.c_str());
        }
    }
    const Compiled c = compile_and_link(p->source_vertex, p->source_fragment);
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
    if (tv == p->timestamp_vertex && tf == p->timestamp_fragment) return;
    p->timestamp_vertex = tv;
    p->timestamp_fragment = tf;
    if (!take_changed_files(p)) return;
    const Compiled c = compile_and_link(p->source_vertex, p->source_fragment);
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
