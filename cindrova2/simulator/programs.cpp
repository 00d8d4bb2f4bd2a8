#include "cindrova2/simulator/programs.h"

#include <SDL2/SDL.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "base/gl/gl.h"
#include "base/log.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/panic.h"
#include "cindrova2/simulator/program_table_data.h"
#include "cindrova2/simulator/shader_constants.h"
#include "cindrova2/simulator/shader_preprocess.h"

namespace cindrova_simulator {

Handle program_handle(const Program& p) {
    if (auto* c = std::get_if<Program_Compute>(&p)) return c->handle;
    if (auto* r = std::get_if<Program_Raster>(&p)) return r->handle;
    return 0;
}

const Uniform_Map* program_uniforms(const Program& p) {
    if (auto* c = std::get_if<Program_Compute>(&p)) return &c->uniforms;
    if (auto* r = std::get_if<Program_Raster>(&p)) return &r->uniforms;
    return nullptr;
}

const Program_Array& program_table() {
    static const Program_Array table = [] {
        Program_Array t;
        for (int i = 0; i < PROGRAM_TYPE_COUNT; i++) {
            const Program_Row& row = program_rows[i];
            if (row.tag == 1) {
                Program_Compute c;
                c.filename_compute = row.file0;
                std::memcpy(c.consts, row.consts, sizeof c.consts);
                c.consts_cnt = row.consts_cnt;
                t[i] = std::move(c);
            } else if (row.tag == 2) {
                Program_Raster r;
                r.filename_vertex = row.file0;
                r.filename_fragment = row.file1;
                std::memcpy(r.consts, row.consts, sizeof r.consts);
                r.consts_cnt = row.consts_cnt;
                t[i] = std::move(r);
            }
        }
        return t;
    }();
    return table;
}

std::string format_shader_listing(std::string_view source, std::string_view info_log, bool nvidia) {
    std::vector<std::string_view> lines;
    std::string_view rest = source;
    while (!rest.empty()) {
        size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    }
    if (!lines.empty() && lines.back().empty()) lines.pop_back();

    long error_line = -1;
    long first = 1, last = long(lines.size());
    if (nvidia) {
        size_t open = info_log.find('(');
        size_t close = open == std::string_view::npos ? std::string_view::npos : info_log.find(')', open);
        if (close != std::string_view::npos) {
            std::string number(info_log.substr(open + 1, close - open - 1));
            char* end = nullptr;
            long e = std::strtol(number.c_str(), &end, 10);
            if (end && end != number.c_str() && *end == '\0') {
                error_line = e;
                first = std::max(1L, e - 4);
                last = std::min(long(lines.size()), e + 5);
            }
        }
    }
    std::string out;
    for (long n = first; n <= last; n++) {
        std::string text(lines[size_t(n - 1)]);
        if (n == error_line)
            out += base::format("\x1b[31m% 4ld \x1b[0m | \x1b[1m%s\n\x1b[0m", n, text.c_str());
        else
            out += base::format("% 4ld  | %s\n", n, text.c_str());
    }
    return out;
}

// ---- Compilation ---------------------------------------------------------

namespace {

// Linked: compiled and linked on a compile thread, the results not yet looked at.
enum class Compile_State { Compiling, Linking, Linked };

struct Pending_Program {
    Program_Type type;
    Compile_State state;
    Shader_Result shaders[2];
    uint32_t program;
    bool preprocessed = false;   // the sources were found and submitted
};

bool vendor_is_nvidia() {
    static const bool nvidia = [] {
        const char* vendor = reinterpret_cast<const char*>(gl::glGetString(GL_VENDOR));
        return vendor && (std::strstr(vendor, "NVIDIA") || std::strstr(vendor, "nvidia"));
    }();
    return nvidia;
}

// The compile log, then the compiled text with line numbers on standard output.
void shader_error(const Shader_Result& result) {
    GLint length = 0;
    gl::glGetShaderiv(result.shader, GL_INFO_LOG_LENGTH, &length);
    if (length == 0) return;
    std::string info(size_t(length), '\0');
    GLsizei written = 0;
    gl::glGetShaderInfoLog(result.shader, length, &written, info.data());
    info.resize(size_t(written));
    log_error("Shader \"%s\" failed to compile:\n%s", result.filename.c_str(), info.c_str());

    std::fputs(format_shader_listing(result.source, info, vendor_is_nvidia()).c_str(), stdout);
    std::fflush(stdout);
}

void program_validate(uint32_t program) {
    GLint length = 0;
    gl::glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length == 0) return;
    std::string info(size_t(length), '\0');
    GLsizei written = 0;
    gl::glGetProgramInfoLog(program, length, &written, info.data());
    info.resize(size_t(written));
    log_error("\n%s", info.c_str());
}

[[noreturn]] void fail(std::vector<Pending_Program>& pending) {
    for (Pending_Program& p : pending) {
        for (Shader_Result& s : p.shaders) {
            if (s.shader == 0) continue;
            if (p.state == Compile_State::Linking) gl::glDetachShader(p.program, s.shader);
            s.filename.clear();
            s.source.clear();
            gl::glDeleteShader(s.shader);
        }
        gl::glDeleteProgram(p.program);
    }
    pending.clear();
    panic("Shader compilation error");
}

Uniform_Map get_uniforms_from_program(uint32_t program) {
    Uniform_Map map;
    GLint count = 0;
    gl::glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    if (count <= 0) return map;
    map.reserve(size_t(count));
    for (GLint i = 0; i < count; i++) {
        char name[256];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        gl::glGetActiveUniform(program, GLuint(i), sizeof name, &length, &size, &type, name);
        Uniform_Info info;
        info.location = gl::glGetUniformLocation(program, name);
        info.size = size;
        info.kind = type;
        info.name.assign(name, size_t(length));
        std::string key = info.name;
        map.emplace(std::move(key), std::move(info));
    }
    return map;
}

bool shader_complete(uint32_t shader) {
    GLint done = GL_FALSE;
    gl::glGetShaderiv(shader, GL_COMPLETION_STATUS_ARB, &done);
    return done == GL_TRUE;
}

}  // namespace

namespace {

bool stopping(const Context& ctx) { return ctx.stop_compiling && ctx.stop_compiling(); }

// Frees the programs not yet linked when the start-up stops compiling.
void abandon(std::vector<Pending_Program>& pending) {
    for (Pending_Program& p : pending) {
        for (Shader_Result& s : p.shaders)
            if (s.shader != 0) gl::glDeleteShader(s.shader);
        gl::glDeleteProgram(p.program);
    }
    log_info("Stopped compiling GPU programs: %d left uncompiled", int(pending.size()));
    pending.clear();
}

// Preprocesses and submits the program's shaders in the current context;
// false when a source could not be preprocessed.
bool submit_compile(Pending_Program& p, const Program& entry, bool parallel) {
    if (auto* c = std::get_if<Program_Compute>(&entry)) {
        std::span<const int64_t> consts(c->consts, size_t(c->consts_cnt));
        return shader_compile_file(GL_COMPUTE_SHADER, c->filename_compute ? c->filename_compute : "", consts, parallel,
                                   p.shaders[0]);
    }
    auto& r = std::get<Program_Raster>(entry);
    std::span<const int64_t> consts(r.consts, size_t(r.consts_cnt));
    return shader_compile_file(GL_VERTEX_SHADER, r.filename_vertex ? r.filename_vertex : "", consts, parallel,
                               p.shaders[0]) &&
           shader_compile_file(GL_FRAGMENT_SHADER, r.filename_fragment ? r.filename_fragment : "", consts, parallel,
                               p.shaders[1]);
}

// The cores this process may run on (what taskset or a container allows).
int usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// A context of its own for a compile thread, sharing its objects with the
// window's context; a hidden window of one pixel to make it current with.
struct Compile_Worker {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    std::thread thread;
};

// Up to `count` compile contexts beside the current one; none when the
// current context is not an SDL window's (a test's context) or the window
// system gives no second context.
std::vector<Compile_Worker> make_compile_workers(int count) {
    std::vector<Compile_Worker> workers;
    SDL_Window* main_window = SDL_GL_GetCurrentWindow();
    SDL_GLContext main_gl = SDL_GL_GetCurrentContext();
    if (!main_window || !main_gl || count < 2) return workers;
    int share = 0;
    SDL_GL_GetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, &share);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    for (int i = 0; i < count; i++) {
        SDL_Window* window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) break;
        // Made current here; the window's context is made current again so
        // that the next one shares with it too.
        SDL_GLContext gl = SDL_GL_CreateContext(window);
        SDL_GL_MakeCurrent(main_window, main_gl);
        if (!gl) {
            SDL_DestroyWindow(window);
            break;
        }
        workers.push_back({window, gl, {}});
    }
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, share);
    if (workers.size() < 2) {
        for (Compile_Worker& w : workers) {
            SDL_GL_DeleteContext(w.gl);
            SDL_DestroyWindow(w.window);
        }
        workers.clear();
    }
    return workers;
}

// Compiles and links the programs on the workers, each taking the next
// program not yet taken, while this thread keeps the window system and the
// splash informed. A program is left Compiling when no worker took it.
void compile_on_workers(std::vector<Compile_Worker>& workers, Context& ctx, std::vector<Pending_Program>& pending) {
    std::atomic<size_t> next{0};
    std::atomic<int64_t> done{0};
    std::atomic<int> running{int(workers.size())};
    const base::Logger logger = base::context_logger();
    for (Compile_Worker& w : workers) {
        w.thread = std::thread([&, logger, worker = &w] {
            base::set_context_logger(logger);
            if (SDL_GL_MakeCurrent(worker->window, worker->gl) == 0) {
                for (size_t k; !stopping(ctx) && (k = next.fetch_add(1)) < pending.size();) {
                    Pending_Program& p = pending[k];
                    p.preprocessed = submit_compile(p, ctx.programs[size_t(p.type)], false);
                    if (p.preprocessed) {
                        for (const Shader_Result& sh : p.shaders)
                            if (sh.shader) gl::glAttachShader(p.program, sh.shader);
                        gl::glLinkProgram(p.program);
                    }
                    p.state = Compile_State::Linked;
                    done.fetch_add(1);
                }
                // What this context did is complete before another uses it.
                gl::glFinish();
                SDL_GL_MakeCurrent(worker->window, nullptr);
            }
            running.fetch_sub(1);
        });
    }
    const int64_t total = int64_t(pending.size());
    while (running.load() > 0) {
        pump_events();
        report_programs_compiled(ctx.splash_ctx, std::min(done.load(), total), total);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    for (Compile_Worker& w : workers) {
        w.thread.join();
        SDL_GL_DeleteContext(w.gl);
        SDL_DestroyWindow(w.window);
    }
    report_programs_compiled(ctx.splash_ctx, std::min(done.load(), total), total);
}

}  // namespace

namespace {

std::atomic<uint32_t> groups_per_axis{MAX_DISPATCH_GROUPS_PER_AXIS};

// The driver's work-group count limit along every axis, at most the one GL
// guarantees: what the programs about to be built are given.
void read_dispatch_limit() {
    uint32_t limit = MAX_DISPATCH_GROUPS_PER_AXIS;
    if (gl::glGetIntegeri_v) {
        for (GLuint axis = 0; axis < 3; axis++) {
            GLint value = 0;
            gl::glGetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_COUNT, axis, &value);
            if (value > 0) limit = std::min(limit, uint32_t(value));
        }
    }
    groups_per_axis = limit;
    set_shader_dispatch_limit(limit);
}

}  // namespace

uint32_t dispatch_groups_per_axis() { return groups_per_axis; }

void init_programs(Context& ctx, bool parallel) {
    read_dispatch_limit();
    std::vector<Pending_Program> pending;

    // Phase 1: the programs to build.
    for (int i = 0; i < PROGRAM_TYPE_COUNT; i++) {
        Program& entry = ctx.programs[size_t(i)];
        if (program_tag(entry) == 0) continue;
        pending.push_back(Pending_Program{Program_Type(i), Compile_State::Compiling, {}, gl::glCreateProgram()});
    }

    auto start = std::chrono::steady_clock::now();
    const int64_t total = int64_t(pending.size());
    report_programs_compiled(ctx.splash_ctx, 0, total);

    // A cold start compiles for minutes on a software driver, which compiles
    // on the calling thread: every usable core gets a context of its own.
    std::vector<Compile_Worker> workers = make_compile_workers(std::min<int>(usable_cores(), int(total)));
    const bool on_workers = !workers.empty();
    if (on_workers) {
        log_info("Compiling %d GPU programs on %d threads", int(total), int(workers.size()));
        compile_on_workers(workers, ctx, pending);
    }
    // Then (or else) every program no worker took is submitted here before
    // any is waited for.
    for (Pending_Program& p : pending) {
        if (p.state != Compile_State::Compiling || stopping(ctx)) continue;
        p.preprocessed = submit_compile(p, ctx.programs[size_t(p.type)], parallel);
        if (!p.preprocessed) fail(pending);
    }
    int finished = 0;

    // Phase 2: poll until every program is linked.
    while (!pending.empty()) {
        if (stopping(ctx)) {
            abandon(pending);
            return;
        }
        for (size_t k = 0; k < pending.size();) {
            Pending_Program& p = pending[k];
            if (p.state == Compile_State::Linked && !p.preprocessed) fail(pending);
            if (p.state == Compile_State::Compiling || p.state == Compile_State::Linked) {
                if (parallel && p.state == Compile_State::Compiling) {
                    bool complete = true;
                    for (const Shader_Result& s : p.shaders)
                        if (s.shader && !shader_complete(s.shader)) complete = false;
                    if (!complete) {
                        k++;
                        continue;
                    }
                }
                for (const Shader_Result& s : p.shaders) {
                    if (!s.shader) continue;
                    GLint status = GL_FALSE;
                    gl::glGetShaderiv(s.shader, GL_COMPILE_STATUS, &status);
                    if (status != GL_TRUE) {
                        shader_error(s);
                        fail(pending);
                    }
                }
                if (p.state == Compile_State::Compiling) {
                    for (const Shader_Result& s : p.shaders)
                        if (s.shader) gl::glAttachShader(p.program, s.shader);
                    gl::glLinkProgram(p.program);
                }
                p.state = Compile_State::Linking;
                if (auto* c = std::get_if<Program_Compute>(&ctx.programs[size_t(p.type)]))
                    std::memcpy(c->local_size, p.shaders[0].local_size, sizeof c->local_size);
            }
            // Linking.
            if (parallel) {
                GLint done = GL_FALSE;
                gl::glGetProgramiv(p.program, GL_COMPLETION_STATUS_ARB, &done);
                if (done != GL_TRUE) {
                    k++;
                    continue;
                }
            }
            GLint status = GL_FALSE;
            gl::glGetProgramiv(p.program, GL_LINK_STATUS, &status);
            if (status != GL_TRUE) {
                program_validate(p.program);
                fail(pending);
            }
            for (Shader_Result& s : p.shaders) {
                s.filename.clear();
                s.source.clear();
                if (!s.shader) continue;
                gl::glDetachShader(p.program, s.shader);
                gl::glDeleteShader(s.shader);
            }
            Uniform_Map uniforms = get_uniforms_from_program(p.program);
            Program& entry = ctx.programs[size_t(p.type)];
            if (auto* c = std::get_if<Program_Compute>(&entry)) {
                c->handle = p.program;
                c->uniforms = std::move(uniforms);
            } else if (auto* r = std::get_if<Program_Raster>(&entry)) {
                r->handle = p.program;
                r->uniforms = std::move(uniforms);
            }
            pending.erase(pending.begin() + long(k));
            finished++;
            pump_events();
            // The workers have reported their count already.
            if (!on_workers) report_programs_compiled(ctx.splash_ctx, finished, total);
        }
    }

    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    char text[64];
    auto end = std::to_chars(text, text + sizeof text - 1, ms).ptr;
    *end = '\0';
    log_info("Total processing time: \t%s ms", text);
}

void fini_programs(Context& ctx) {
    for (Program& entry : ctx.programs) {
        auto release = [](auto& p) {
            if (p.handle) gl::glDeleteProgram(GLuint(p.handle));
            p.uniforms = Uniform_Map();
            p.handle = 0;
        };
        if (auto* c = std::get_if<Program_Compute>(&entry)) release(*c);
        if (auto* r = std::get_if<Program_Raster>(&entry)) release(*r);
    }
    for (auto& [key, variant] : ctx.specializations.parked)
        if (variant.handle) gl::glDeleteProgram(GLuint(variant.handle));
    ctx.specializations = Program_Specializations();
}

// ---- Specialized programs ---------------------------------------------------

namespace {

// Compiles and links one variant at once; a handle of 0 on failure (logged).
Program_Variant compile_variant(const Program_Compute& entry, Program_Type type, const std::string& defines) {
    Program_Variant v;
    Shader_Result shader;
    std::span<const int64_t> consts(entry.consts, size_t(entry.consts_cnt));
    if (!shader_compile_file(GL_COMPUTE_SHADER, entry.filename_compute ? entry.filename_compute : "", consts, defines,
                             shader))
        return v;
    GLint status = GL_FALSE;
    gl::glGetShaderiv(shader.shader, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE) {
        shader_error(shader);
        gl::glDeleteShader(shader.shader);
        return v;
    }
    GLuint program = gl::glCreateProgram();
    gl::glAttachShader(program, shader.shader);
    gl::glLinkProgram(program);
    gl::glDetachShader(program, shader.shader);
    gl::glDeleteShader(shader.shader);
    gl::glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        program_validate(program);
        gl::glDeleteProgram(program);
        return v;
    }
    if (std::memcmp(shader.local_size, entry.local_size, sizeof entry.local_size) != 0) {
        log_error("The variant of %s has another work-group size", program_type_name(type));
        gl::glDeleteProgram(program);
        return v;
    }
    v.handle = program;
    v.uniforms = get_uniforms_from_program(program);
    return v;
}

}  // namespace

namespace {
bool specialization_on = true;
}  // namespace

void set_program_specialization(bool on) { specialization_on = on; }
bool program_specialization() { return specialization_on; }

namespace {

// The lines of `defines` that name an image's format: a load through
// another format than the bound texture's is undefined, so these hold for a
// general program too.
std::string format_defines(const std::string& defines) {
    std::string kept;
    for (size_t from = 0; from < defines.size();) {
        size_t end = defines.find('\n', from);
        end = end == std::string::npos ? defines.size() : end + 1;
        const std::string_view line = std::string_view(defines).substr(from, end - from);
        if (line.starts_with(IMAGE_FORMAT_DEFINE)) kept += line;
        from = end;
    }
    return kept;
}

}  // namespace

std::string image_format_define(std::string_view image, const Texture_Swap_Chain& chain) {
    if (chain.internal == Internal_Texture_Format::RGBA32F) return {};
    std::string qualifier(internal_format_name(chain.internal));
    for (char& c : qualifier) c = char(std::tolower(static_cast<unsigned char>(c)));
    return std::string(IMAGE_FORMAT_DEFINE) + std::string(image) + " " + qualifier + "\n";
}

void specialize_program(Context& ctx, Program_Type type, const std::string& requested) {
    const std::string general = specialization_on ? std::string() : format_defines(requested);
    const std::string& wanted = specialization_on ? requested : general;
    auto* entry = std::get_if<Program_Compute>(&ctx.programs[size_t(type)]);
    if (!entry || entry->handle == 0) return;
    Program_Specializations& s = ctx.specializations;
    std::string& current = s.current[size_t(type)];
    if (current == wanted) return;
    const int t = int(type);
    std::string defines = wanted;
    auto found = s.parked.find({t, defines});
    if (found != s.parked.end() && found->second.handle == 0) {
        defines.clear();   // it failed before: the general program
    } else if (found == s.parked.end() && !defines.empty()) {
        auto start = std::chrono::steady_clock::now();
        Program_Variant variant = compile_variant(*entry, type, defines);
        if (variant.handle == 0) {
            log_error("The variant of %s for \"%s\" is not used", program_type_name(type), defines.c_str());
            s.parked[{t, defines}] = Program_Variant();   // not tried again
            defines.clear();
        } else {
            double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            log_debug("Compiled %s for the scene's features in %.0f ms", program_type_name(type), ms);
            s.parked[{t, defines}] = std::move(variant);
        }
    }
    if (current == defines) return;
    auto next = s.parked.find({t, defines});
    if (next == s.parked.end()) return;
    Program_Variant taken = std::move(next->second);
    s.parked.erase(next);
    s.parked[{t, current}] = Program_Variant{entry->handle, std::move(entry->uniforms)};
    entry->handle = taken.handle;
    entry->uniforms = std::move(taken.uniforms);
    current = defines;
}

namespace {

// Copies the value of every uniform of `to` that `from` has too (samplers and
// images keep their bindings from the source).
void copy_uniform_values(Handle from, const Uniform_Map& from_map, Handle to, const Uniform_Map& to_map) {
    for (const auto& [name, info] : to_map) {
        auto source = from_map.find(name);
        if (source == from_map.end() || source->second.kind != info.kind) continue;
        int components = 0;
        char family = 0;   // f, i or u
        switch (info.kind) {
            case GL_FLOAT: components = 1, family = 'f'; break;
            case GL_FLOAT_VEC2: components = 2, family = 'f'; break;
            case GL_FLOAT_VEC3: components = 3, family = 'f'; break;
            case GL_FLOAT_VEC4: components = 4, family = 'f'; break;
            case GL_INT: case GL_BOOL: components = 1, family = 'i'; break;
            case GL_INT_VEC2: case GL_BOOL_VEC2: components = 2, family = 'i'; break;
            case GL_INT_VEC3: case GL_BOOL_VEC3: components = 3, family = 'i'; break;
            case GL_INT_VEC4: case GL_BOOL_VEC4: components = 4, family = 'i'; break;
            case GL_UNSIGNED_INT: components = 1, family = 'u'; break;
            case GL_UNSIGNED_INT_VEC2: components = 2, family = 'u'; break;
            case GL_UNSIGNED_INT_VEC3: components = 3, family = 'u'; break;
            case GL_UNSIGNED_INT_VEC4: components = 4, family = 'u'; break;
            default: continue;   // samplers, images and matrices
        }
        // An array's elements by name ("a[0]" is the uniform's own name).
        const std::string base = name.ends_with("[0]") ? name.substr(0, name.size() - 3) : name;
        for (int32_t k = 0; k < std::max(info.size, 1); k++) {
            const std::string element = info.size > 1 ? base + "[" + std::to_string(k) + "]" : name;
            const GLint src = k == 0 ? source->second.location : gl::glGetUniformLocation(GLuint(from), element.c_str());
            const GLint dst = k == 0 ? info.location : gl::glGetUniformLocation(GLuint(to), element.c_str());
            if (src < 0 || dst < 0) continue;
            if (family == 'f') {
                float v[4] = {};
                gl::glGetUniformfv(GLuint(from), src, v);
                const decltype(gl::glProgramUniform1fv) set[4] = {gl::glProgramUniform1fv, gl::glProgramUniform2fv,
                                                                  gl::glProgramUniform3fv, gl::glProgramUniform4fv};
                set[components - 1](GLuint(to), dst, 1, v);
            } else if (family == 'i') {
                GLint v[4] = {};
                gl::glGetUniformiv(GLuint(from), src, v);
                const decltype(gl::glProgramUniform1iv) set[4] = {gl::glProgramUniform1iv, gl::glProgramUniform2iv,
                                                                  gl::glProgramUniform3iv, gl::glProgramUniform4iv};
                set[components - 1](GLuint(to), dst, 1, v);
            } else {
                GLuint v[4] = {};
                gl::glGetUniformuiv(GLuint(from), src, v);
                const decltype(gl::glProgramUniform1uiv) set[4] = {gl::glProgramUniform1uiv, gl::glProgramUniform2uiv,
                                                                   gl::glProgramUniform3uiv, gl::glProgramUniform4uiv};
                set[components - 1](GLuint(to), dst, 1, v);
            }
        }
    }
}

}  // namespace

void specialize_program_keeping_uniforms(Context& ctx, Program_Type type, const std::string& defines) {
    auto* entry = std::get_if<Program_Compute>(&ctx.programs[size_t(type)]);
    if (!entry) return;
    const Handle from = entry->handle;
    const std::string from_defines = ctx.specializations.current[size_t(type)];
    specialize_program(ctx, type, defines);
    if (entry->handle == from || from == 0) return;
    // The program swapped out is parked under its defines, its uniform map with it.
    auto parked = ctx.specializations.parked.find({int(type), from_defines});
    if (parked != ctx.specializations.parked.end())
        copy_uniform_values(from, parked->second.uniforms, entry->handle, entry->uniforms);
}

const Uniform_Map* general_uniforms(const Context& ctx, Program_Type type) {
    const Program& entry = ctx.programs[size_t(type)];
    if (ctx.specializations.current[size_t(type)].empty()) return program_uniforms(entry);
    auto general = ctx.specializations.parked.find({int(type), std::string()});
    return general == ctx.specializations.parked.end() ? program_uniforms(entry) : &general->second.uniforms;
}

// ---- Using and dispatching -------------------------------------------------

uint32_t dispatch_groups(uint32_t size, uint32_t local) {
    if (local == 0) local = 1;
    uint32_t groups = (size + local - 1) / local;
    return groups == 0 ? 1 : groups;
}

void dispatch_compute(const Program_Compute& program, uint32_t x, uint32_t y, uint32_t z) {
    gl::glDispatchCompute(dispatch_groups(x, program.local_size[0]), dispatch_groups(y, program.local_size[1]),
                          dispatch_groups(z, program.local_size[2]));
}

void use_program(Context& ctx, Program_Type type) {
    Handle h = program_handle(ctx.programs[size_t(type)]);
    if (h != ctx.current_bound_program) {
        gl::glUseProgram(GLuint(h));
        ctx.current_bound_program = h;
    }
}

void linear_dispatch_groups(uint64_t count, uint32_t local_x, uint32_t groups[3]) {
    if (local_x == 0) local_x = 1;
    uint64_t total = (count + local_x - 1) / local_x;
    if (total == 0) total = 1;
    const uint64_t limit = dispatch_groups_per_axis();
    uint64_t y = (total + limit - 1) / limit;
    uint64_t z = (y + limit - 1) / limit;
    y = (y + z - 1) / z;
    uint64_t x = (total + y * z - 1) / (y * z);
    groups[0] = uint32_t(x);
    groups[1] = uint32_t(y);
    groups[2] = uint32_t(z);
}

Program_Compute& compute_program(Context& ctx, Program_Type type) {
    auto* c = std::get_if<Program_Compute>(&ctx.programs[size_t(type)]);
    if (!c) {
        log_fatal("Incorrect type! Program %s is not a compute program", program_type_name(type));
        panic("Incorrect type!");
    }
    return *c;
}

namespace {

// A program that is not built (its source missing, its compile failed) is
// never dispatched: the driver would run whatever program is current, or
// none. Said once a program in the log.
bool dispatchable(const Program_Compute& program, Program_Type type) {
    if (program.handle != 0) return true;
    static std::vector<bool> told(PROGRAM_TYPE_COUNT, false);
    if (!told[size_t(type)]) {
        told[size_t(type)] = true;
        log_error("%s is not built: its dispatches are skipped", program_type_name(type));
    }
    return false;
}

}  // namespace

void dispatch_compute_linear(Context& ctx, Program_Type type, uint64_t count) {
    Program_Compute& program = compute_program(ctx, type);
    if (!dispatchable(program, type)) return;
    use_program(ctx, type);
    uint32_t groups[3];
    linear_dispatch_groups(count, program.local_size[0], groups);
    gl::glDispatchCompute(groups[0], groups[1], groups[2]);
}

void dispatch_program(Context& ctx, Program_Type type, uint32_t x, uint32_t y, uint32_t z) {
    Program_Compute& program = compute_program(ctx, type);
    if (!dispatchable(program, type)) return;
    use_program(ctx, type);
    dispatch_compute(program, x, y, z);
}

// ---- Selecting a family member ------------------------------------------

Program_Type advection_program(int voxel_mode, int velocity_mode, int accuracy, bool upscale) {
    return Program_Type(1 + 12 * velocity_mode + 6 * voxel_mode + 2 * accuracy + (upscale ? 1 : 0));
}

int depth_class(int64_t depth) {
    if (depth < 3) return 0;
    if (depth < 5) return 1;
    if (depth < 9) return 2;
    if (depth <= 21) return 3;
    return -1;
}

Program_Type depth_program(Program_Type family_2, int64_t depth, int stride) {
    int k = depth_class(depth);
    if (k < 0) return Program_Type::Invalid;
    return Program_Type(int(family_2) + k * stride);
}

Program_Type inject_program(int simulation_mode, int64_t depth) {
    return depth_program(simulation_mode == 0 ? Program_Type::Inject_Combustion_2 : Program_Type::Inject_Colored_Smoke_2,
                         depth);
}

Program_Type masking_program(bool vol_connect, bool upscaled, int64_t depth) {
    Program_Type base = vol_connect ? (upscaled ? Program_Type::Masking_Upscaled_2 : Program_Type::Masking_2)
                                    : (upscaled ? Program_Type::Masking_Upscaled_Minimal_2 : Program_Type::Masking_Minimal_2);
    return depth_program(base, depth);
}

Program_Type raymarch_sdf_program(int level, int64_t depth) {
    if (level < 0 || level > 3) return Program_Type::Invalid;
    return depth_program(Program_Type(int(Program_Type::Raytrace_Raymarch_SDF_L0_2) + level), depth, 4);
}

Program_Type diffusion_program(int axis, double four_sigma) {
    int n = int(std::ceil(four_sigma / 4.0)) * 4;
    if (!(four_sigma > 4.0)) n = 4;   // also catches NaN
    if (n > 40) n = 40;
    Program_Type base = axis == 0 ? Program_Type::DiffusionX_4 : axis == 1 ? Program_Type::DiffusionY_4 : Program_Type::DiffusionZ_4;
    return Program_Type(int(base) + n / 4 - 1);
}

}  // namespace cindrova_simulator
