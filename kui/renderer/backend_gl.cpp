// The OpenGL back-end: the sorted vertex words are the index buffer (each
// arrives as gl_VertexID), the primitive records one shader storage buffer;
// textures live in 128 slots and up to 16 are referenced per frame. The frame
// is drawn in runs that sample at most one texture, each with a program built
// for the kinds of primitive it holds (see draw_runs).
#include <SDL.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/allocator.h"
#include "base/embedded.h"
#include "base/gl/gl.h"
#include "base/log.h"
#include "kui/kprofiler/profiler.h"
#include "kui/renderer/backend.h"
#include "kui/renderer/backend_gl_internal.h"

extern const base::Embedded_File kui_renderer_shaders_files[];

namespace kui_renderer {

using namespace gl;
namespace kp = korvane_profiler;

namespace {

constexpr int Slot_Count = 128;
constexpr int64_t Max_Referenced = 16;
// The index buffer holds every word the draw list can hold; the storage buffer
// every byte of its primitive buffer.
constexpr int64_t Index_Buffer_Bytes = Vertex_Buffer_Capacity * int64_t(sizeof(Vertex));
constexpr int64_t Storage_Buffer_Bytes = Primitive_Buffer_Capacity;

struct Slot {
    GLuint name = 0;
    bool owned = false;
};

struct GL_Context {
    base::Allocator* allocator = nullptr;   // that made this context
    SDL_Window* window = nullptr;
    SDL_GLContext gl_context = nullptr;
    GLuint vertex_array = 0;
    GLuint index_buffer = 0;
    GLuint storage_buffer = 0;
    GLuint program = 0;  // every kind of primitive and texturing
    GLuint vertex_shader = 0;
    // The programs of the runs by their features; made on first use.
    std::vector<std::pair<uint32_t, GLuint>> run_programs;
    Slot slots[Slot_Count];
    std::bitset<Slot_Count> used;
    Slot* referenced[Max_Referenced] = {};
    int64_t referenced_len = 0;
    std::array<uint32_t, 2> size{0, 0};
};

struct Pixel_Format {
    GLenum internal_format, format, type;
};

Pixel_Format pixel_format(Channel_Kind kind) {
    switch (kind) {
        case Channel_Kind::NONE: return {0, 0, 0};
        case Channel_Kind::R: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
        case Channel_Kind::RG: return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE};
        case Channel_Kind::RGBA: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
        case Channel_Kind::RF16: return {GL_R16F, GL_RED, GL_HALF_FLOAT};
        case Channel_Kind::RGF16: return {GL_RG16F, GL_RG, GL_HALF_FLOAT};
        case Channel_Kind::RGBAF16: return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT};
    }
    return {0, 0, 0};
}

Slot* slot_of(Texture* texture) { return reinterpret_cast<Slot*>(texture); }
int slot_index(GL_Context* c, Slot* slot) { return int(slot - c->slots); }

int lowest_free_slot(GL_Context* c) {
    for (int i = 0; i < Slot_Count; ++i)
        if (!c->used[size_t(i)]) return i;
    return -1;
}

void free_slot(GL_Context* c, Slot* slot) {
    c->used[size_t(slot_index(c, slot))] = false;
    *slot = Slot{};
}

void free_linked_slots(GL_Context* c) {
    for (int i = 0; i < Slot_Count; ++i)
        if (c->used[size_t(i)] && !c->slots[i].owned) free_slot(c, &c->slots[i]);
    c->referenced_len = 0;
}

// The loader's procedure-address callback.
void* set_proc_address(const char* name) {
    void* address = SDL_GL_GetProcAddress(name);
    if (!address) log_error("Could not find OpenGL procedure: '%s'", name);
    return address;
}

// The file's text with `defines` put after its first line (the #version).
GLuint compile(GLenum stage, const base::Embedded_File& file, std::string_view defines = {}) {
    GLuint shader = glCreateShader(stage);
    const std::string_view text(reinterpret_cast<const char*>(file.data), file.size);
    const size_t line_end = std::min(text.find('\n'), text.size());
    std::string source(text.substr(0, line_end));
    source.append("\n").append(defines);
    if (line_end < text.size()) source.append(text.substr(line_end + 1));
    const char* source_text = source.c_str();
    GLint length = GLint(source.size());
    glShaderSource(shader, 1, &source_text, &length);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char message[4096] = {};
        glGetShaderInfoLog(shader, sizeof(message), nullptr, message);
        log_error("Could not compile shader %s: %s", file.path, message);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

const base::Embedded_File* shader_file(std::string_view path) {
    for (const base::Embedded_File* file = kui_renderer_shaders_files; file->path; ++file)
        if (path == file->path) return file;
    return nullptr;
}

// The #define lines of a run's features.
std::string feature_defines(uint32_t features) {
    static constexpr std::pair<uint32_t, const char*> names[] = {
        {Run_Rounded_Clip, "HAS_ROUNDED_CLIP"},
        {Run_Rect_Rounded, "HAS_RECT_ROUNDED"},
        {Run_Rect_Rounded_Outline, "HAS_RECT_ROUNDED_OUTLINE"},
        {Run_Circle, "HAS_CIRCLE"},
        {Run_Vertex_HSV, "HAS_VERTEX_HSV"},
        {Run_Color_Ring, "HAS_COLOR_RING"},
        {Run_Dashed_Line, "HAS_DASHED_LINE"},
        {Run_Line_AA, "HAS_LINE_AA"},
        {Run_Texture, "HAS_TEXTURE"},
    };
    std::string out = "#define REFERENCED_TEXTURES " + std::to_string(Max_Referenced) + "\n";
    if (features == Run_All_Features) return out + "#define ALL_FEATURES\n";
    for (const auto& [bit, name] : names)
        if (features & bit) out.append("#define ").append(name).append("\n");
    return out;
}

// The program of the features over the context's vertex shader; 0 when it
// does not link (said in the log).
GLuint link_program(GL_Context* c, uint32_t features) {
    const base::Embedded_File* fragment_file = shader_file("ui_fragment.glsl");
    if (!c->vertex_shader || !fragment_file) return 0;
    GLuint fragment = compile(GL_FRAGMENT_SHADER, *fragment_file, feature_defines(features));
    if (!fragment) return 0;
    GLuint program = glCreateProgram();
    glAttachShader(program, c->vertex_shader);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glDetachShader(program, c->vertex_shader);
    glDeleteShader(fragment);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char message[4096] = {};
        glGetProgramInfoLog(program, sizeof(message), nullptr, message);
        log_error("Could not link the UI program: %s", message);
        glDeleteProgram(program);
        return 0;
    }
    GLint units[Max_Referenced] = {};
    for (GLint i = 0; i < GLint(Max_Referenced); ++i) units[i] = i;
    glProgramUniform1iv(program, glGetUniformLocation(program, "u_textures"), GLsizei(Max_Referenced), units);
    return program;
}

// The program of a run's features, linked on first use; the one of every
// feature when that fails or while the back-end draws with that one alone.
GLuint run_program(GL_Context* c, uint32_t features) {
    if (gl_one_program_flag()) return c->program;
    for (const auto& [key, program] : c->run_programs)
        if (key == features) return program ? program : c->program;
    const GLuint program = link_program(c, features);
    c->run_programs.emplace_back(features, program);
    return program ? program : c->program;
}

// The entry points this back-end calls; without them it cannot start.
bool required_entry_points_present() {
    const void* required[] = {
        reinterpret_cast<void*>(glGenVertexArrays), reinterpret_cast<void*>(glBindVertexArray),
        reinterpret_cast<void*>(glCreateBuffers), reinterpret_cast<void*>(glNamedBufferStorage),
        reinterpret_cast<void*>(glNamedBufferSubData), reinterpret_cast<void*>(glCreateShader),
        reinterpret_cast<void*>(glCreateProgram), reinterpret_cast<void*>(glUseProgram),
        reinterpret_cast<void*>(glGetUniformLocation), reinterpret_cast<void*>(glUniform1i),
        reinterpret_cast<void*>(glUniformMatrix4fv), reinterpret_cast<void*>(glBindBuffer),
        reinterpret_cast<void*>(glBindBufferBase), reinterpret_cast<void*>(glBindTextureUnit),
        reinterpret_cast<void*>(glDrawElements), reinterpret_cast<void*>(glCreateTextures),
        reinterpret_cast<void*>(glTextureStorage2D), reinterpret_cast<void*>(glTextureSubImage2D),
        reinterpret_cast<void*>(glTextureParameteri), reinterpret_cast<void*>(glDeleteTextures),
        reinterpret_cast<void*>(glPixelStorei), reinterpret_cast<void*>(glBlendFunc),
        reinterpret_cast<void*>(glClear), reinterpret_cast<void*>(glViewport),
    };
    for (const void* entry : required)
        if (!entry) return false;
    return true;
}

void gl_fini(void* ctx);

Backend_Started gl_init(const Backend_Options& options) {
    base::Allocator* allocator = base::context_allocator();
    auto* c = new (allocator->allocate(sizeof(GL_Context), 16)) GL_Context();
    c->allocator = allocator;
    c->window = options.window;
    c->gl_context = options.window ? SDL_GL_CreateContext(options.window) : nullptr;
    if (!c->gl_context) {
        log_error("Could not initialize OpenGL: %s", SDL_GetError());
        gl_fini(c);
        return {};
    }
    gl::load(set_proc_address);
    if (!required_entry_points_present()) {
        log_error("Could not load OpenGL");
        gl_fini(c);
        return {};
    }
    glGenVertexArrays(1, &c->vertex_array);
    glBindVertexArray(c->vertex_array);
    glCreateBuffers(1, &c->index_buffer);
    glNamedBufferStorage(c->index_buffer, Index_Buffer_Bytes, nullptr, GL_DYNAMIC_STORAGE_BIT);
    glCreateBuffers(1, &c->storage_buffer);
    glNamedBufferStorage(c->storage_buffer, Storage_Buffer_Bytes, nullptr, GL_DYNAMIC_STORAGE_BIT);

    if (const base::Embedded_File* vertex_file = shader_file("ui_vertex.glsl"))
        c->vertex_shader = compile(GL_VERTEX_SHADER, *vertex_file);
    c->program = link_program(c, Run_All_Features);
    if (!c->program) {
        gl_fini(c);
        return {};
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    return {c, true};
}

void gl_fini(void* ctx) {
    auto* c = static_cast<GL_Context*>(ctx);
    if (!c) return;
    if (c->gl_context) {
        free_linked_slots(c);
        if (c->vertex_array) glDeleteVertexArrays(1, &c->vertex_array);
        if (c->index_buffer) glDeleteBuffers(1, &c->index_buffer);
        if (c->storage_buffer) glDeleteBuffers(1, &c->storage_buffer);
        if (c->program) glDeleteProgram(c->program);
        for (const auto& [key, program] : c->run_programs)
            if (program) glDeleteProgram(program);
        if (c->vertex_shader) glDeleteShader(c->vertex_shader);
        SDL_GL_DeleteContext(c->gl_context);
    }
    base::Allocator* allocator = c->allocator;
    std::destroy_at(c);
    allocator->deallocate(c, sizeof(GL_Context), 16);
}

bool gl_begin(void* ctx, std::array<float, 4> clear_color, std::array<uint32_t, 2> dimensions, bool) {
    auto* c = static_cast<GL_Context*>(ctx);
    c->size = dimensions;
    glEnable(GL_BLEND);
    glViewport(0, 0, GLsizei(dimensions[0]), GLsizei(dimensions[1]));
    glClearColor(clear_color[0], clear_color[1], clear_color[2], clear_color[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    return true;
}

bool gl_end(void* ctx, Draw_List* list) {
    auto* c = static_cast<GL_Context*>(ctx);
    // The profiler's GPU zone pushes the debug group itself when its groups are on.
    const kp::Location here = kp::location_of(CINDROVA_HERE);
    const bool profiler_group = kp::global_state().flags.load(std::memory_order_acquire) & kp::OpenGL_Debug_Groups;
    const bool debug_group = !profiler_group && glPushDebugGroup != nullptr && glPopDebugGroup != nullptr;
    if (debug_group) glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, -1, "Render UI");
    kp::begin_opengl_block("Render UI", here);

    const float w = float(std::max<uint32_t>(c->size[0], 1));
    const float h = float(std::max<uint32_t>(c->size[1], 1));
    glViewport(0, 0, GLsizei(c->size[0]), GLsizei(c->size[1]));
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);

    const int64_t words = draw_word_count(list, Index_Buffer_Bytes / int64_t(sizeof(Vertex)));
    const int64_t bytes = std::clamp<int64_t>(list->primitive_size, 0,
                                              std::min<int64_t>(int64_t(list->primitive_buffer.size()), Storage_Buffer_Bytes));
    if (words > 0) glNamedBufferSubData(c->index_buffer, 0, words * int64_t(sizeof(Vertex)), list->sorted_vertex_buffer.data());
    if (bytes > 0) glNamedBufferSubData(c->storage_buffer, 0, bytes, list->primitive_buffer.data());

    const float projection[16] = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1};
    glBindVertexArray(c->vertex_array);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, c->index_buffer);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, c->storage_buffer);
    // Every referenced texture keeps its own unit for the whole frame and a run
    // only names the one it samples. Rebinding one unit between draws let
    // llvmpipe, once the simulation had played for a while, flush and wait for
    // the rasterizer at every change of texture, so each such draw ran alone.
    for (int64_t j = 0; j < c->referenced_len; ++j) glBindTextureUnit(GLuint(j), c->referenced[j]->name);
    GLuint bound = 0;
    for (const Draw_Run& run : draw_runs(list, words, c->referenced_len)) {
        const GLuint program = run_program(c, run.features);
        if (program != bound) {
            glUseProgram(program);
            glUniformMatrix4fv(glGetUniformLocation(program, "u_proj"), 1, GL_FALSE, projection);
            bound = program;
        }
        glUniform1i(glGetUniformLocation(program, "u_texture_id"), int(run.texture));
        glDrawElements(GL_TRIANGLES, GLsizei(run.word_count), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(uintptr_t(run.word_offset) * sizeof(Vertex)));
    }
    if (c->window) {
        const kp::Zone zone("Swap Buffers", CINDROVA_HERE);
        SDL_GL_SwapWindow(c->window);
    }
    free_linked_slots(c);

    kp::end_opengl_block("Render UI", here);
    if (debug_group) glPopDebugGroup();
    return true;
}

Texture_Created gl_texture_create(void* ctx, const Image& image, Texture_Filter filter, Texture_Wrap wrap,
                                  std::string_view, base::Source_Location) {
    auto* c = static_cast<GL_Context*>(ctx);
    const int index = lowest_free_slot(c);
    if (index < 0) return {};
    Slot* slot = &c->slots[index];
    c->used[size_t(index)] = true;
    slot->owned = true;
    glCreateTextures(GL_TEXTURE_2D, 1, &slot->name);
    if (filter == Texture_Filter::LINEAR || filter == Texture_Filter::NEAREST) {
        const GLint value = filter == Texture_Filter::LINEAR ? GL_LINEAR : GL_NEAREST;
        glTextureParameteri(slot->name, GL_TEXTURE_MIN_FILTER, value);
        glTextureParameteri(slot->name, GL_TEXTURE_MAG_FILTER, value);
    }
    if (wrap == Texture_Wrap::CLAMP || wrap == Texture_Wrap::REPEAT) {
        const GLint value = wrap == Texture_Wrap::CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT;
        glTextureParameteri(slot->name, GL_TEXTURE_WRAP_S, value);
        glTextureParameteri(slot->name, GL_TEXTURE_WRAP_T, value);
    }
    const Pixel_Format format = pixel_format(image.channels);
    if (format.internal_format != 0 && image.width > 0 && image.height > 0) {
        glTextureStorage2D(slot->name, 1, format.internal_format, image.width, image.height);
        if (!image.data.empty())
            glTextureSubImage2D(slot->name, 0, 0, 0, image.width, image.height, format.format, format.type,
                                image.data.data());
    }
    return {reinterpret_cast<Texture*>(slot), true};
}

void gl_texture_destroy(void* ctx, Texture* texture) {
    auto* c = static_cast<GL_Context*>(ctx);
    if (!texture) return;
    Slot* slot = slot_of(texture);
    if (slot->owned) glDeleteTextures(1, &slot->name);
    free_slot(c, slot);
}

void gl_texture_update(void*, Texture* texture, const Image& image) {
    if (!texture || image.data.empty()) return;
    const Pixel_Format format = pixel_format(image.channels);
    if (format.internal_format == 0) return;
    glTextureSubImage2D(slot_of(texture)->name, 0, 0, 0, image.width, image.height, format.format, format.type,
                        image.data.data());
}

Texture_Ref reference_slot(GL_Context* c, Slot* slot) {
    for (int64_t j = 0; j < c->referenced_len; ++j)
        if (c->referenced[j] == slot) return {Texture_Id(j + 2), true};
    if (c->referenced_len == Max_Referenced) return {0, false};
    c->referenced[c->referenced_len] = slot;
    return {Texture_Id(c->referenced_len++ + 2), true};
}

Texture_Ref gl_texture_reference(void* ctx, Texture* texture) {
    if (!texture) return {0, false};
    return reference_slot(static_cast<GL_Context*>(ctx), slot_of(texture));
}

uint64_t gl_texture_handle(void*, Texture* texture) { return texture ? slot_of(texture)->name : 0; }

Texture_Ref gl_texture_link(void* ctx, uint64_t handle) {
    auto* c = static_cast<GL_Context*>(ctx);
    const GLuint name = GLuint(handle);
    for (int i = 0; i < Slot_Count; ++i)
        if (c->used[size_t(i)] && c->slots[i].name == name) return reference_slot(c, &c->slots[i]);
    const int index = lowest_free_slot(c);
    if (index < 0) return {0, false};
    c->used[size_t(index)] = true;
    c->slots[index] = {name, false};
    Texture_Ref ref = reference_slot(c, &c->slots[index]);
    if (!ref.ok) free_slot(c, &c->slots[index]);
    return ref;
}

}  // namespace

int64_t draw_word_count(const Draw_List* list, int64_t index_capacity) {
    return std::clamp<int64_t>(list->vertex_len, 0,
                               std::min<int64_t>(int64_t(list->vertex_buffer.size()), index_capacity));
}

int64_t gl_index_buffer_words() { return Index_Buffer_Bytes / int64_t(sizeof(Vertex)); }

namespace {

bool one_program = false;

// The feature a kind's coverage needs, and the word of its record that holds
// its clip reference.
struct Kind_Info {
    uint32_t feature = 0;
    uint32_t clip_word = 0;
};

Kind_Info kind_info(uint32_t kind) {
    switch (Prim_Kind(kind)) {
    case Prim_Kind::Rect: return {0, 5};
    case Prim_Kind::Rect_Textured: return {0, 10};
    case Prim_Kind::Rect_Rounded: return {Run_Rect_Rounded, 6};
    case Prim_Kind::Rect_Rounded_Outline: return {Run_Rect_Rounded_Outline, 7};
    case Prim_Kind::Circle: return {Run_Circle, 5};
    case Prim_Kind::Vertex: return {0, 3};
    case Prim_Kind::Vertex_Textured: return {0, 6};
    case Prim_Kind::Vertex_HSV: return {Run_Vertex_HSV, 6};
    case Prim_Kind::Color_Ring: return {Run_Color_Ring, 5};
    case Prim_Kind::Dashed_Line: return {Run_Dashed_Line, 8};
    case Prim_Kind::Line_AA: return {Run_Line_AA, 6};
    case Prim_Kind::Poly_Line_AA: return {Run_Line_AA, 6};
    case Prim_Kind::Invalid: break;
    }
    return {};
}

}  // namespace

void gl_set_one_program(bool on) { one_program = on; }
bool gl_one_program_flag() { return one_program; }

std::vector<Draw_Run> draw_runs(const Draw_List* list, int64_t words, int64_t referenced) {
    std::vector<Draw_Run> runs;
    const Vertex* sorted = list->sorted_vertex_buffer.data();
    const int64_t record_words =
        std::clamp<int64_t>(list->primitive_size, 0, int64_t(list->primitive_buffer.size())) / 4;
    for (const Draw_Command& command : list->commands) {
        const int64_t begin = std::min<int64_t>(command.vertex_offset, words);
        const int64_t end = std::min<int64_t>(int64_t(command.vertex_offset) + command.vertex_count, words);
        if (end <= begin) continue;
        const bool sampled = command.texture >= 2 && int64_t(command.texture) - 2 < referenced;
        const Texture_Id texture = sampled ? command.texture : 0;
        const bool joins = !runs.empty() && runs.back().word_offset + runs.back().word_count == uint32_t(begin) &&
                           runs.back().texture == texture;
        if (!joins) runs.push_back({uint32_t(begin), 0, 0, 0});
        Draw_Run& run = runs.back();
        run.word_count = uint32_t(end - run.word_offset);
        if (texture) {
            run.texture = texture;
            run.features |= Run_Texture;
        }
        uint32_t last_record = ~0u;
        for (int64_t i = begin; i < end; ++i) {
            const Vertex word = sorted[i];
            const uint32_t record = word >> 8;
            if (record == last_record) continue;
            last_record = record;
            const Kind_Info info = kind_info(word & 63u);
            run.features |= info.feature;
            if (int64_t(record) + info.clip_word < record_words) {
                uint32_t clip = 0;
                std::memcpy(&clip, list->primitive_buffer.data() + (size_t(record) + info.clip_word) * 4, 4);
                if (clip & Clip_Rounded_Bit) run.features |= Run_Rounded_Clip;
            }
        }
    }
    return runs;
}

const Backend backend_gl = {
    gl_init,           gl_fini,           gl_begin,           gl_end,
    gl_texture_create, gl_texture_destroy, gl_texture_update, gl_texture_reference,
    gl_texture_handle, gl_texture_link,
};

}  // namespace kui_renderer
