// Programs on OpenGL: the prelude of registers and buffers, the stage texts,
// the driver's compile and link checked on later updates, and the
// program-binary cache.
#include <algorithm>
#include <cinttypes>

#include "base/gl/gl.h"
#include "base/log.h"
#include "kio/kio.h"
#include "kri/backend_gl_internal.h"
#include "kse/kse.h"

namespace kri {

using namespace gl;

namespace {

Stage_Compiler stage_compiler = nullptr;
void* stage_compiler_user = nullptr;
Stage_Compiler_Init stage_compiler_start = nullptr;
Stage_Compiler_Fini stage_compiler_stop = nullptr;

struct Kind_Row {
    const char* name;
    int bits;
    const char* conversion;
};
const Kind_Row kind_rows[] = {
    {"sampler1D", 32, ""},
    {"sampler2D", 32, ""},
    {"sampler3D", 32, ""},
    {"samplerCube", 32, ""},
    {"image1D", 32, ""},
    {"image2D", 32, ""},
    {"image3D", 32, ""},
    {"imageCube", 32, ""},
    {"int", 32, "int"},
    {"uint", 32, ""},
    {"float", 32, "uintBitsToFloat"},
    {"ivec2", 64, "ivec2"},
    {"ivec3", 96, "ivec3"},
    {"ivec4", 128, ""},
    {"uvec2", 64, ""},
    {"uvec3", 96, ""},
    {"uvec4", 128, ""},
    {"vec2", 64, "uintBitsToFloat"},
    {"vec3", 96, "uintBitsToFloat"},
    {"vec4", 128, ""},
    {"mat2x2", 128, ""},
    {"mat3x3", 288, ""},
    {"mat4x4", 512, ""},
    {"mat2x3", 192, ""},
    {"mat3x2", 192, ""},
    {"mat2x4", 256, ""},
    {"mat4x2", 256, ""},
    {"mat3x4", 384, ""},
    {"mat4x3", 384, ""},
    {"bool", 1, ""},
};
static_assert(sizeof(kind_rows) / sizeof(kind_rows[0]) == (size_t)Value_Kind::COUNT);

const Kind_Row& row(Value_Kind kind) { return kind_rows[std::min((size_t)kind, (size_t)Value_Kind::COUNT - 1)]; }

bool is_scalar(Value_Kind kind) { return kind <= Value_Kind::FLOAT || kind == Value_Kind::BOOL; }

bool is_image(Value_Kind kind) { return kind >= Value_Kind::IMAGE1D && kind <= Value_Kind::IMAGECM; }

// The GLSL image format of each texture format; depth formats have none.
const char* const image_format_names[] = {"rgba8",   "rgba16", "rgba8ui", "rgba16ui", "rgba32ui", "rgba16f",
                                          "rgba32f", "rg8",    "rg16",    "rg8ui",    "rg16ui",   "rg32ui",
                                          "rg16f",   "rg32f",  "r8",      "r16",      "r8ui",     "r16ui",
                                          "r32ui",   "r16f",   "r32f",    "",         "",         ""};
static_assert(sizeof(image_format_names) / sizeof(image_format_names[0]) == (size_t)Texture_Format::COUNT);

const char* const storage_types[] = {"ivec2", "ivec3", "ivec4", "uvec2", "uvec3", "uvec4", "vec2",   "vec3",
                                     "vec4",  "int",   "uint",  "float", "mat4",  "uvec4", "uint[5]"};

const char* const inout_names[] = {"int",   "uint",  "float", "ivec2", "ivec3", "ivec4",
                                   "uvec2", "uvec3", "uvec4", "vec2",  "vec3",  "vec4"};
const char* const interpolant_names[] = {"flat", "smooth", "noperspective"};

}  // namespace

void set_stage_compiler(Stage_Compiler compiler, void* user, Stage_Compiler_Init init, Stage_Compiler_Fini fini) {
    stage_compiler = compiler;
    stage_compiler_user = user;
    stage_compiler_start = init;
    stage_compiler_stop = fini;
}

bool stage_compiler_init(const std::vector<std::pair<std::string, std::string>>& defines, std::string& errors) {
    return !stage_compiler_start || stage_compiler_start(stage_compiler_user, defines, errors);
}

void stage_compiler_fini(const std::vector<std::pair<std::string, std::string>>& defines) {
    if (stage_compiler_stop) stage_compiler_stop(stage_compiler_user, defines);
}

const char* value_kind_name(Value_Kind kind) { return row(kind).name; }
int value_kind_bits(Value_Kind kind) { return row(kind).bits; }

Program_Key text_hash(std::string_view text) {
    uint32_t lanes[4] = {5381, 5381, 5381, 5381};
    for (size_t i = 0; i < text.size(); ++i) lanes[i % 4] = lanes[i % 4] * 33 + (uint8_t)text[i];
    return Program_Key{lanes[0] | (uint64_t)lanes[1] << 32, lanes[2] | (uint64_t)lanes[3] << 32};
}

Program_Key program_key(std::string_view driver, std::string_view prelude, std::string_view source0,
                        std::string_view source1) {
    // One text with each part in its place: the same texts swapped between
    // the stages, or built by another driver, give another key.
    std::string all;
    all.reserve(driver.size() + prelude.size() + source0.size() + source1.size() + 64);
    for (std::string_view part : {driver, prelude, source0, source1}) {
        all += std::to_string(part.size());
        all += ':';
        all += part;
    }
    return text_hash(all);
}

std::string key_text(const Program_Key& key) {
    char text[40];
    if (key.high)
        std::snprintf(text, sizeof(text), "%" PRIx64 "%016" PRIx64, key.high, key.low);
    else
        std::snprintf(text, sizeof(text), "%" PRIx64, key.low);
    return text;
}

std::string program_prelude(const Program_Record& program) {
    std::string text;
    for (int64_t i = 0; i < program.registers.length; ++i) {
        const Register_Record& r = program.registers[i];
        if (r.has_format && is_image(r.kind)) {
            const char* format = image_format_names[std::min((size_t)r.format, (size_t)Texture_Format::COUNT - 1)];
            if (*format)
                text += base::format("layout(location = %d, %s) ", (int)i, format);
            else
                text += base::format("layout(location = %d) ", (int)i);
            if (r.has_access) {
                if (r.memory & 2) text += "restrict ";
                if (r.memory & 1) text += "volatile ";
            }
        } else {
            text += base::format("layout(location = %d) ", (int)i);
        }
        if (r.has_access) {
            if ((r.access & 3) == 2)
                text += "writeonly ";
            else if ((r.access & 3) == 1)
                text += "readonly ";
        }
        text += "uniform ";
        if (r.has_format && is_integer_format(r.format)) text += "u";
        text += value_kind_name(r.kind);
        text += base::format(" u_reg%d;\n", (int)i);
    }
    for (int64_t i = 0; i < program.uniforms.length; ++i) {
        const Uniform_Record& u = program.uniforms[i];
        if (u.reg < 0 || u.reg >= program.registers.length) continue;
        const Value_Kind kind = (Value_Kind)u.kind;
        const Value_Kind reg_kind = program.registers[u.reg].kind;
        const int bits = value_kind_bits(kind);
        if (bits == value_kind_bits(reg_kind)) {
            if (u.direct)
                text += base::format("#define %s (u_reg%d)\n", u.name, u.reg);
            else
                text += base::format("#define %s %s(u_reg%d)\n", u.name, row(kind).conversion, u.reg);
        } else if (kind == Value_Kind::BOOL) {
            if (is_scalar(reg_kind))
                text += base::format("#define %s ((u_reg%d & (1u << %uu)) != 0)\n", u.name, u.reg, u.offset % 32);
            else
                text += base::format("#define %s ((u_reg%d.%c & (1u << %uu)) != 0)\n", u.name, u.reg,
                                     "xyzw"[(u.offset / 32) % 4], u.offset % 32);
        } else {
            const std::string letters =
                std::string("xyzw").substr(std::min<size_t>(u.offset / 32, 4), (size_t)bits / 32);
            text += base::format("#define %s %s(u_reg%d.%s)\n", u.name, row(kind).conversion, u.reg, letters.c_str());
        }
    }
    for (int64_t i = 0; i < program.storage_buffers.length; ++i) {
        const Storage_Buffer_Record& b = program.storage_buffers[i];
        text += base::format("layout(std430, binding = %u) buffer buffer_%u { %s", b.binding, b.binding,
                             storage_types[std::min<int>(b.kind, 14)]);
        if (b.length == -1)
            text += "[]";
        else if (b.length > 0)
            text += base::format("[%d]", b.length);
        text += base::format(" b_reg%u; };\n", b.binding);
    }
    for (int64_t i = 0; i < program.storage_buffers.length; ++i) {
        const Storage_Buffer_Record& b = program.storage_buffers[i];
        const bool indirect = b.kind == (uint8_t)Storage_Buffer_Kind::COMPUTE_INDIRECT;
        if (b.length != 0)
            text += base::format("#define %s(index) b_reg%u[(index)]%s\n", b.name, b.binding, indirect ? ".xyz" : "");
        else
            text += base::format("#define %s b_reg%u%s\n", b.name, b.binding, indirect ? ".xyz" : "");
    }
    return text;
}

std::string write_inouts(const Shader_Table& table, bool is_input) {
    std::vector<int> slots;
    for (int i = 0; i < 16; ++i)
        if (table.bits & (1u << i)) slots.push_back(i);
    std::stable_sort(slots.begin(), slots.end(),
                     [&](int a, int b) { return table.values[a].index < table.values[b].index; });
    std::string text;
    for (int slot : slots) {
        const Shader_InOut& v = table.values[slot];
        text += base::format("layout(location = %d) %s ", (int)v.index, is_input ? "in" : "out");
        if (v.has_interpolant)
            text += base::format("%s ", interpolant_names[std::min<uint32_t>((uint32_t)v.interpolant, 2)]);
        text += base::format("%s %s;\n", inout_names[std::min<uint32_t>((uint32_t)v.kind, 11)], table.keys[slot]);
    }
    return text;
}

std::string stage_text(const Shader& shader, std::string_view prelude, int glsl_version) {
    std::string text = base::format("#version %d core\n", glsl_version);
    text += prelude;
    if (shader.kind == Shader_Kind::COMPUTE) {
        const uint32_t* size = shader.local_size;
        const bool has = shader.has_local_size;
        text += base::format("layout(local_size_x = %u, local_size_y = %u, local_size_z = %u) in;\n", has ? size[0] : 0,
                             has ? size[1] : 0, has ? size[2] : 0);
    }
    text += write_inouts(shader.inputs, true);
    text += write_inouts(shader.outputs, false);
    text.append(shader.source ? shader.source : "", (size_t)shader.source_length);
    return text;
}

namespace {

bool cache_in_use(const GL_Backend& gl) { return !gl.binary_formats.empty() && gl.cache_mount && gl.files; }

std::string entry_name(const Program_Key& key) { return "gl://" + key_text(key); }

bool cache_load(GL_Backend& gl, GLuint program, const Program_Key& key) {
    kio::Bytes_Result entry = kio::read_entire_file(gl.files, entry_name(key));
    if (!entry.ok) return false;
    kse::Reader reader = kse::make_reader(entry.data.data(), entry.data.size());
    kse::Value top = kse::read_value(reader);
    if (!top.is(kse::Value_Kind::Object)) return false;
    uint32_t format = 0;
    std::span<const uint8_t> binary;
    for (;;) {
        kse::Value name = kse::read_value(reader);
        if (name.is_end()) break;
        if (!name.is(kse::Value_Kind::String)) return false;
        kse::Value value = kse::read_value(reader);
        if (name.as_string() == "format" && value.is(kse::Value_Kind::Int))
            format = (uint32_t)value.ints[0];
        else if (name.as_string() == "binary" && value.is(kse::Value_Kind::Bytes))
            binary = value.as_bytes();
        else
            return false;
    }
    if (std::find(gl.binary_formats.begin(), gl.binary_formats.end(), (GLint)format) == gl.binary_formats.end())
        return false;
    glProgramBinary(program, format, binary.data(), (GLsizei)binary.size());
    return true;
}

void cache_program(GL_Backend& gl, GLuint program, const Program_Key& key) {
    GLint length = 0;
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0) return;
    std::vector<uint8_t> binary((size_t)length);
    GLenum format = 0;
    GLsizei written = 0;
    glGetProgramBinary(program, length, &written, &format, binary.data());
    kse::Writer writer = kse::make_writer();
    const uint8_t object = 17, end = 18;
    kse::write_raw_bytes(writer, &object, 1);
    kse::write(writer, kse::Value::string("format"));
    kse::write(writer, kse::Value::integer((int64_t)format));
    kse::write(writer, kse::Value::string("binary"));
    kse::write(writer, kse::Value::bytes(binary.data(), (size_t)written));
    kse::write_raw_bytes(writer, &end, 1);
    kio::write_entire_file(gl.files, entry_name(key), writer.data.data(), writer.data.size());
    kse::destroy_writer(writer);
}

void finish(Promise_Record* promise, uint8_t state) {
    if (promise) promise_finish(*promise, state);
}

// A program's name in the log and the source name of its stages: its
// record's address.
std::string program_name(const Program_Record* program) { return base::format("%p", (const void*)program); }

// False when the shading-language compiler refused the stage.
bool shader_compile(GL_Backend& gl, const Program_Record* program, Pending_Shader& shader) {
    if (stage_compiler) {
        const Shader_Kind kind = shader.stage == GL_FRAGMENT_SHADER ? Shader_Kind::FRAGMENT
                                 : shader.stage == GL_VERTEX_SHADER ? Shader_Kind::VERTEX
                                                                    : Shader_Kind::COMPUTE;
        std::string glsl, errors;
        if (!stage_compiler(stage_compiler_user, kind, program_name(program), shader.text, gl.defines, glsl, errors)) {
            if (!errors.empty()) log_error("%s", errors.c_str());
            return false;
        }
        shader.text = std::move(glsl);
    }
    shader.gl_shader = glCreateShader(shader.stage);
    const char* text = shader.text.c_str();
    const GLint length = (GLint)shader.text.size();
    glShaderSource(shader.gl_shader, 1, &text, &length);
    glCompileShader(shader.gl_shader);
    ++gl.stage_compiles;
    return true;
}

void add_shader(GL_Backend& gl, Pending_Program& pending, GLenum stage, std::string_view prelude,
                const Shader& shader) {
    Pending_Shader& slot = pending.shaders[stage == GL_FRAGMENT_SHADER ? 1 : 0];
    slot.stage = stage;
    slot.text = stage_text(shader, prelude, gl.glsl_version);
    slot.gl_shader = 0;
    if (!pending.cached && !shader_compile(gl, pending.program, slot)) pending.failed = true;
}

void shader_validate(const Pending_Shader& shader, const std::string& name) {
    GLint length = 0;
    glGetShaderiv(shader.gl_shader, GL_INFO_LOG_LENGTH, &length);
    std::string info((size_t)std::max(length, 1), '\0');
    glGetShaderInfoLog(shader.gl_shader, (GLsizei)info.size(), nullptr, info.data());
    info.resize(std::strlen(info.c_str()));
    std::string message = "\nShader validation failed for: " + name + "\n" + info;
    size_t start = 0;
    for (int n = 1; start < shader.text.size(); ++n) {
        size_t end = shader.text.find('\n', start);
        if (end == std::string::npos) end = shader.text.size();
        std::string_view line(shader.text.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        message += base::format("\n% 4d  \u2502 ", n);
        message += line;
        start = end + 1;
    }
    log_error("%s", message.c_str());
}

void shader_destroy(Pending_Shader& shader, GLuint program, bool detach) {
    if (shader.gl_shader) {
        if (detach) glDetachShader(program, shader.gl_shader);
        glDeleteShader(shader.gl_shader);
        shader.gl_shader = 0;
    }
    shader.text.clear();
    shader.text.shrink_to_fit();
}

}  // namespace

void program_init(GL_Backend& gl, Program_Record& program, Promise_Record* promise) {
    const GLuint name = glCreateProgram();
    gl_part(program).program = name;
    const std::string prelude = program_prelude(program);
    auto source = [&](int i) {
        const Shader& s = program.shaders[i];
        return std::string_view(s.source ? s.source : "", (size_t)s.source_length);
    };
    const std::string driver = gl.vendor_text + "\n" + gl.renderer_text + "\n" + gl.version_text;
    Pending_Program pending;
    pending.program = &program;
    pending.key = program_key(driver, prelude, source(0), source(1));
    pending.promise = promise;
    if (cache_in_use(gl)) {
        if (cache_load(gl, name, pending.key)) {
            pending.cached = true;
            pending.state = 1;
            ++gl.cached_loads;
        }
        glProgramParameteri(name, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    }
    if (program.layout == Program_Layout::GRAPHICS) {
        add_shader(gl, pending, GL_VERTEX_SHADER, prelude, program.shaders[0]);
        add_shader(gl, pending, GL_FRAGMENT_SHADER, prelude, program.shaders[1]);
    } else if (program.layout == Program_Layout::COMPUTE) {
        add_shader(gl, pending, GL_COMPUTE_SHADER, prelude, program.shaders[0]);
    }
    gl.pending_programs.push_back(std::move(pending));
}

void program_destroy(GL_Backend& gl, Program_Record& program) {
    const GLuint name = gl_part(program).program;
    if (gl.current_program == name) gl.current_program = 0;
    for (size_t i = 0; i < gl.pending_programs.size();) {
        Pending_Program& p = gl.pending_programs[i];
        if (p.program != &program) {
            ++i;
            continue;
        }
        for (Pending_Shader& s : p.shaders) shader_destroy(s, name, p.state == 1);
        gl.pending_programs.erase(gl.pending_programs.begin() + (std::ptrdiff_t)i);
    }
    if (name) glDeleteProgram(name);
    gl_part(program).program = 0;
}

void advance_pending_programs(GL_Backend& gl) {
    for (size_t i = 0; i < gl.pending_programs.size();) {
        Pending_Program& p = gl.pending_programs[i];
        Program_Record& program = *p.program;
        const GLuint g = gl_part(program).program;
        int end = p.failed ? 2 : 0;  // 1 done, 2 failed
        if (!end && p.state == 0) {
            bool waiting = false;
            if (gl.parallel_compile)
                for (const Pending_Shader& s : p.shaders) {
                    GLint done = 1;
                    if (s.gl_shader) glGetShaderiv(s.gl_shader, GL_COMPLETION_STATUS_ARB, &done);
                    if (!done) waiting = true;
                }
            if (waiting) {
                ++i;
                continue;
            }
            for (const Pending_Shader& s : p.shaders) {
                if (!s.gl_shader) continue;
                GLint status = 0;
                glGetShaderiv(s.gl_shader, GL_COMPILE_STATUS, &status);
                if (status != GL_TRUE) {
                    shader_validate(s, program_name(&program));
                    end = 2;
                    break;
                }
            }
            if (!end) {
                for (const Pending_Shader& s : p.shaders)
                    if (s.gl_shader) glAttachShader(g, s.gl_shader);
                glLinkProgram(g);
                p.state = 1;
            }
        }
        if (!end && p.state == 1) {
            GLint done = 1;
            if (gl.parallel_compile) glGetProgramiv(g, GL_COMPLETION_STATUS_ARB, &done);
            if (!done) {
                ++i;
                continue;
            }
            const std::string name = program_name(&program);
            GLint linked = 0;
            glGetProgramiv(g, GL_LINK_STATUS, &linked);
            if (linked == GL_TRUE) {
                for (int64_t r = 0; r < program.registers.length; ++r) {
                    if (glGetUniformLocation(g, base::format("u_reg%d", (int)r).c_str()) != -1) continue;
                    for (Uniform_Record& u : program.uniforms) {
                        if (u.reg != r) continue;
                        if (r < 128) program.upload_mask[r / 64] &= ~(uint64_t(1) << (r % 64));
                        u.reg = -1;
                        log_error("Unused uniform \"%s\" found in %s technique", u.name, name.c_str());
                    }
                }
                if (p.cached)
                    log_info("Loaded cached program: %s", key_text(p.key).c_str());
                else if (cache_in_use(gl))
                    cache_program(gl, g, p.key);
                end = 1;
            } else {
                log_error("Program validation failed for: %s", name.c_str());
                GLint length = 0;
                glGetProgramiv(g, GL_INFO_LOG_LENGTH, &length);
                std::string info((size_t)std::max(length, 1), '\0');
                glGetProgramInfoLog(g, (GLsizei)info.size(), nullptr, info.data());
                info.resize(std::strlen(info.c_str()));
                size_t start = 0;
                while (start < info.size()) {
                    size_t stop = info.find('\n', start);
                    if (stop == std::string::npos) stop = info.size();
                    std::string line = info.substr(start, stop - start);
                    if (!line.empty() && line.back() == '\r') line.pop_back();
                    log_error("%s", line.c_str());
                    start = stop + 1;
                }
                if (p.cached) {
                    // A binary another driver made: build it from its texts again.
                    p.cached = false;
                    p.state = 0;
                    for (Pending_Shader& s : p.shaders)
                        if (s.stage && !shader_compile(gl, p.program, s)) p.failed = true;
                    ++i;
                    continue;
                }
                end = 2;
            }
        }
        finish(p.promise, (uint8_t)end);
        for (Pending_Shader& s : p.shaders) shader_destroy(s, g, p.state == 1);
        gl.pending_programs.erase(gl.pending_programs.begin() + (std::ptrdiff_t)i);
    }
}

}  // namespace kri
