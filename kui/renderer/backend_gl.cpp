// The OpenGL back-end: the whole frame in one program and one draw call. The
// sorted vertex words are the index buffer (each arrives as gl_VertexID), the
// primitive records one shader storage buffer; textures live in 128 slots and
// up to 16 are bound per frame.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "base/allocator.h"
#include "base/embedded.h"
#include "base/gl/gl.h"
#include "base/log.h"
#include "cindrova2/profiler/profiler.h"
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
    GLuint program = 0;
    Slot slots[Slot_Count];
    std::bitset<Slot_Count> used;
    Slot* referenced[Max_Referenced] = {};
    int64_t referenced_len = 0;
    std::array<uint32_t, 2> size{0, 0};
    GLint u_proj = -1;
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

GLuint compile(GLenum stage, const base::Embedded_File& file) {
    GLuint shader = glCreateShader(stage);
    const char* source = reinterpret_cast<const char*>(file.data);
    GLint length = GLint(file.size);
    glShaderSource(shader, 1, &source, &length);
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

GLuint link_program() {
    const base::Embedded_File* vertex_file = shader_file("ui_vertex.glsl");
    const base::Embedded_File* fragment_file = shader_file("ui_fragment.glsl");
    if (!vertex_file || !fragment_file) return 0;
    GLuint vertex = compile(GL_VERTEX_SHADER, *vertex_file);
    GLuint fragment = compile(GL_FRAGMENT_SHADER, *fragment_file);
    GLuint program = 0;
    if (vertex && fragment) {
        program = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glLinkProgram(program);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            char message[4096] = {};
            glGetProgramInfoLog(program, sizeof(message), nullptr, message);
            log_error("Could not link the UI program: %s", message);
            glDeleteProgram(program);
            program = 0;
        }
    }
    if (vertex) glDeleteShader(vertex);
    if (fragment) glDeleteShader(fragment);
    return program;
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

    c->program = link_program();
    if (!c->program) {
        gl_fini(c);
        return {};
    }
    glUseProgram(c->program);
    for (int i = 0; i < Slot_Count; ++i) {
        std::string name = "u_samplers[" + std::to_string(i) + "]";
        GLint location = glGetUniformLocation(c->program, name.c_str());
        if (location >= 0) glUniform1i(location, i);
    }
    c->u_proj = glGetUniformLocation(c->program, "u_proj");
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
    glUseProgram(c->program);
    glUniformMatrix4fv(c->u_proj, 1, GL_FALSE, projection);
    glBindVertexArray(c->vertex_array);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, c->index_buffer);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, c->storage_buffer);
    for (int64_t i = 0; i < c->referenced_len; ++i) glBindTextureUnit(GLuint(i), c->referenced[i]->name);
    glDrawElements(GL_TRIANGLES, GLsizei(words), GL_UNSIGNED_INT, nullptr);
    if (c->window) SDL_GL_SwapWindow(c->window);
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

const Backend backend_gl = {
    gl_init,           gl_fini,           gl_begin,           gl_end,
    gl_texture_create, gl_texture_destroy, gl_texture_update, gl_texture_reference,
    gl_texture_handle, gl_texture_link,
};

}  // namespace kui_renderer
