// Command execution on OpenGL: resource creation and destruction, transfers,
// blits and clears, timers, and the barriers between shader writes and
// later reads.
#include <SDL2/SDL.h>

#include <algorithm>

#include "base/gl/gl.h"
#include "base/log.h"
#include "kri/backend_gl_internal.h"

namespace kri {

using namespace gl;

namespace {

const GL_Format formats[] = {
    {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
    {GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT},
    {GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE},
    {GL_RGBA16UI, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT},
    {GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT},
    {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT},
    {GL_RGBA32F, GL_RGBA, GL_FLOAT},
    {GL_RG8, GL_RG, GL_UNSIGNED_BYTE},
    {GL_RG16, GL_RG, GL_UNSIGNED_SHORT},
    {GL_RG8UI, GL_RG_INTEGER, GL_UNSIGNED_BYTE},
    {GL_RG16UI, GL_RG_INTEGER, GL_UNSIGNED_SHORT},
    {GL_RG32UI, GL_RG_INTEGER, GL_UNSIGNED_INT},
    {GL_RG16F, GL_RG, GL_HALF_FLOAT},
    {GL_RG32F, GL_RG, GL_FLOAT},
    {GL_R8, GL_RED, GL_UNSIGNED_BYTE},
    {GL_R16, GL_RED, GL_UNSIGNED_SHORT},
    {GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE},
    {GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT},
    {GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT},
    {GL_R16F, GL_RED, GL_HALF_FLOAT},
    {GL_R32F, GL_RED, GL_FLOAT},
    {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8},
    {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT},
    {GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV},
};
static_assert(sizeof(formats) / sizeof(formats[0]) == (size_t)Texture_Format::COUNT);

using F = Texture_Format;
const std::vector<F> view_classes[] = {
    {F::R_U8, F::R_UNORM8},
    {F::R_F16, F::RG_U8, F::R_U16, F::R_UNORM16, F::RG_UNORM8},
    {F::RG_F16, F::R_F32, F::RGBA_U8, F::RG_U16, F::R_U32, F::RGBA_UNORM8, F::RG_UNORM16},
    {F::RGBA_F16, F::RG_F32, F::RGBA_U16, F::RG_U32, F::RGBA_UNORM16},
    {F::RGBA_F32, F::RGBA_U32},
};

const std::vector<F>* view_class(F format) {
    for (const auto& c : view_classes)
        if (std::find(c.begin(), c.end(), format) != c.end()) return &c;
    return nullptr;
}

int view_home(F format) { return (int)(((uint32_t)format * 2654435761u) >> 28); }

GLenum texture_target(uint8_t type) {
    static const GLenum targets[] = {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP};
    return targets[type & 3];
}

void heap_barrier_clear(GL_Backend& gl, GLbitfield bits) {
    for (int kind = 0; kind < BARRIER_COUNT; ++kind)
        if (bits & heap_barrier_bits[kind])
            for (Heap_Record* heap : gl.heaps) gl_part(*heap).barriers[kind].ranges.clear();
}

// The barrier an update of a heap range needs after shader writes.
void update_barrier(GL_Backend& gl, Heap_Record& heap, uint64_t offset, uint64_t length) {
    if (!barrier_list_overlaps(gl_part(heap).barriers[BARRIER_UPDATE], offset, offset + length)) return;
    glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    heap_barrier_clear(gl, GL_BUFFER_UPDATE_BARRIER_BIT);
}

void bind_pack_buffer(GL_Backend& gl, GLuint name) {
    if (gl.pixel_pack_buffer == name) return;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, name);
    gl.pixel_pack_buffer = name;
}

void bind_unpack_buffer(GL_Backend& gl, GLuint name) {
    if (gl.pixel_unpack_buffer == name) return;
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, name);
    gl.pixel_unpack_buffer = name;
}

uint8_t* staging_address(const Transfer_Record& transfer) {
    return transfer.chunk ? transfer.chunk->memory + transfer.offset : nullptr;
}

// Where a level starts in the staged image of the whole mip chain, the
// levels packed one after another.
uint64_t level_offset(const Texture_Record& t, int level) {
    uint64_t offset = 0;
    for (int i = 0; i < level && i < max_mip_levels; ++i) offset += t.levels[i].bytes;
    return offset;
}

// A texel's place in the staged mip chain: its level's start, then rows and
// slices of that level.
uint64_t texel_offset(const Texture_Record& t, int level, uint32_t x, uint32_t y, uint32_t z) {
    const Mip_Level& l = t.levels[level];
    return level_offset(t, level) +
           (uint64_t)bits_per_texel(t.format) * (x + (uint64_t)l.size[0] * (y + (uint64_t)l.size[1] * z)) / 8;
}

void upload(GL_Backend& gl, const Upload_Command& c) {
    Transfer_Record& transfer = *c.transfer;
    if (transfer.length == 0) {
        if (transfer.promise) promise_finish(*transfer.promise, 2);
        return;
    }
    bind_unpack_buffer(gl, 0);
    const uint8_t* source = staging_address(transfer);
    if (c.destination.tag == Resource_Tag::Heap) {
        auto& heap = *static_cast<Heap_Record*>(c.destination.pointer);
        const GLuint buffer = gl_part(heap).buffer;
        if (c.region.tag == Region_Tag::Heap_Sub) {
            const Heap_Subregion& r = c.region.heap_sub;
            update_barrier(gl, heap, r.offset, (uint64_t)r.length);
            glNamedBufferSubData(buffer, (GLintptr)r.offset, (GLsizeiptr)r.length, source + r.suboffset);
        } else {
            update_barrier(gl, heap, 0, transfer.length);
            glNamedBufferSubData(buffer, 0, (GLsizeiptr)transfer.length, source);
        }
    } else if (c.destination.tag == Resource_Tag::Texture) {
        auto& t = *static_cast<Texture_Record*>(c.destination.pointer);
        const GL_Format& f = gl_format(t.format);
        const GLuint name = gl_part(t).name;
        texture_update_barrier(gl, t);
        if (c.region.tag == Region_Tag::Texture) {
            const int level = std::clamp(c.region.texture.level, 0, max_mip_levels - 1);
            const Mip_Level& l = t.levels[level];
            set_unpack_layout(gl, 0, 0);
            source += level_offset(t, level);
            switch (t.type) {
            case 0: glTextureSubImage1D(name, level, 0, (GLsizei)l.size[0], f.format, f.type, source); break;
            case 1:
                glTextureSubImage2D(name, level, 0, 0, (GLsizei)l.size[0], (GLsizei)l.size[1], f.format, f.type,
                                    source);
                break;
            case 2:
                glTextureSubImage3D(name, level, 0, 0, 0, (GLsizei)l.size[0], (GLsizei)l.size[1], (GLsizei)l.size[2],
                                    f.format, f.type, source);
                break;
            default:
                for (int face = 0; face < 6; ++face)
                    glTextureSubImage3D(name, level, 0, 0, face, (GLsizei)l.size[0], (GLsizei)l.size[1], 1, f.format,
                                        f.type, source + face * (l.bytes / 6));
            }
        } else if (c.region.tag == Region_Tag::Texture_Sub) {
            const Texture_Subregion& r = c.region.texture_sub;
            const int level = std::clamp(r.level, 0, max_mip_levels - 1);
            const Mip_Level& l = t.levels[level];
            set_unpack_layout(gl, t.type == 0 ? 0 : (GLint)l.size[0], t.type == 2 ? (GLint)l.size[1] : 0);
            switch (t.type) {
            case 0:
                glTextureSubImage1D(name, level, (GLint)r.offset[0], (GLsizei)r.size[0], f.format, f.type,
                                    source + texel_offset(t, level, r.offset[0], 0, 0));
                break;
            case 1:
                glTextureSubImage2D(name, level, (GLint)r.offset[0], (GLint)r.offset[1], (GLsizei)r.size[0],
                                    (GLsizei)r.size[1], f.format, f.type,
                                    source + texel_offset(t, level, r.offset[0], r.offset[1], 0));
                break;
            case 2:
                glTextureSubImage3D(name, level, (GLint)r.offset[0], (GLint)r.offset[1], (GLint)r.offset[2],
                                    (GLsizei)r.size[0], (GLsizei)r.size[1], (GLsizei)r.size[2], f.format, f.type,
                                    source + texel_offset(t, level, r.offset[0], r.offset[1], r.offset[2]));
                break;
            default:
                glTextureSubImage3D(
                    name, level, (GLint)r.offset[0], (GLint)r.offset[1], (GLint)r.face, (GLsizei)r.size[0],
                    (GLsizei)r.size[1], 1, f.format, f.type,
                    source + (uint32_t)r.face * (l.bytes / 6) + texel_offset(t, level, r.offset[0], r.offset[1], 0));
            }
        }
    }
    if (transfer.promise) promise_finish(*transfer.promise, 1);
}

void download(GL_Backend& gl, const Download_Command& c) {
    Transfer_Record& transfer = *c.transfer;
    if (transfer.length == 0) {
        if (transfer.promise) promise_finish(*transfer.promise, 2);
        return;
    }
    uint8_t* destination = staging_address(transfer);
    if (c.source.tag == Resource_Tag::Heap) {
        auto& heap = *static_cast<Heap_Record*>(c.source.pointer);
        uint64_t offset = 0, length = heap.size, suboffset = 0;
        if (c.region.tag == Region_Tag::Heap_Sub) {
            offset = c.region.heap_sub.offset;
            length = (uint64_t)c.region.heap_sub.length;
            suboffset = c.region.heap_sub.suboffset;
        }
        length = std::min(length, transfer.length - std::min(transfer.length, suboffset));
        update_barrier(gl, heap, offset, length);
        glGetNamedBufferSubData(gl_part(heap).buffer, (GLintptr)offset, (GLsizeiptr)length, destination + suboffset);
        if (transfer.promise) promise_finish(*transfer.promise, 1);
    } else if (c.source.tag == Resource_Tag::Texture) {
        auto& t = *static_cast<Texture_Record*>(c.source.pointer);
        const GL_Format& f = gl_format(t.format);
        texture_update_barrier(gl, t);
        if (c.region.tag == Region_Tag::Texture_Sub) {
            const Texture_Subregion& r = c.region.texture_sub;
            const int level = std::clamp(r.level, 0, max_mip_levels - 1);
            const Mip_Level& l = t.levels[level];
            bind_pack_buffer(gl, 0);
            set_pack_layout(gl, t.type == 0 ? 0 : (GLint)l.size[0], t.type == 2 ? (GLint)l.size[1] : 0);
            const uint64_t at = texel_offset(t, level, r.offset[0], r.offset[1], r.offset[2]);
            if (at < transfer.length)
                glGetTextureSubImage(gl_part(t).name, level, (GLint)r.offset[0], (GLint)r.offset[1], (GLint)r.offset[2],
                                     (GLsizei)r.size[0], (GLsizei)r.size[1], (GLsizei)r.size[2], f.format, f.type,
                                     (GLsizei)(transfer.length - at), destination + at);
            if (transfer.promise) promise_finish(*transfer.promise, 1);
        } else {
            // A whole level comes back through a pixel buffer, collected a few updates later.
            const int level =
                c.region.tag == Region_Tag::Texture ? std::clamp(c.region.texture.level, 0, max_mip_levels - 1) : 0;
            const Mip_Level& l = t.levels[level];
            GLuint buffer = 0;
            glCreateBuffers(1, &buffer);
            glNamedBufferStorage(buffer, (GLsizeiptr)std::max<uint64_t>(l.bytes, 1), nullptr, GL_MAP_READ_BIT);
            bind_pack_buffer(gl, buffer);
            gl.pending_downloads.push_back(Pending_Download{c.source, c.region, c.transfer, buffer, 4});
            set_pack_layout(gl, 0, 0);
            glGetTextureImage(gl_part(t).name, level, f.format, f.type, (GLsizei)l.bytes, nullptr);
        }
    }
}

void blit(GL_Backend& gl, const Blit_Command& c) {
    if (c.source.tag == Resource_Tag::Heap && c.destination.tag == Resource_Tag::Heap) {
        auto& source = *static_cast<Heap_Record*>(c.source.pointer);
        auto& destination = *static_cast<Heap_Record*>(c.destination.pointer);
        const Heap_Subregion& s = c.source_region.heap_sub;
        const Heap_Subregion& d = c.destination_region.heap_sub;
        GLbitfield bits = 0;
        if (barrier_list_overlaps(gl_part(source).barriers[BARRIER_UPDATE], s.offset, s.offset + (uint64_t)s.length) ||
            barrier_list_overlaps(gl_part(destination).barriers[BARRIER_UPDATE], d.offset,
                                  d.offset + (uint64_t)s.length))
            bits = GL_BUFFER_UPDATE_BARRIER_BIT;
        if (bits) {
            glMemoryBarrier(bits);
            heap_barrier_clear(gl, bits);
        }
        glCopyNamedBufferSubData(gl_part(source).buffer, gl_part(destination).buffer, (GLintptr)s.offset,
                                 (GLintptr)d.offset, (GLsizeiptr)s.length);
    } else if (c.source.tag == Resource_Tag::Texture && c.destination.tag == Resource_Tag::Texture) {
        auto& source = *static_cast<Texture_Record*>(c.source.pointer);
        auto& destination = *static_cast<Texture_Record*>(c.destination.pointer);
        const Texture_Subregion& s = c.source_region.texture_sub;
        const Texture_Subregion& d = c.destination_region.texture_sub;
        const GLenum target = texture_target(source.type);
        texture_update_barrier(gl, source);
        texture_update_barrier(gl, destination);
        glCopyImageSubData(gl_part(source).name, target, s.level, (GLint)s.offset[0], (GLint)s.offset[1],
                           (GLint)s.offset[2], gl_part(destination).name, target, d.level, (GLint)d.offset[0],
                           (GLint)d.offset[1], (GLint)d.offset[2], (GLsizei)s.size[0], (GLsizei)s.size[1],
                           (GLsizei)s.size[2]);
    } else if (c.source.tag == Resource_Tag::Target && c.destination.tag == Resource_Tag::Target) {
        auto& source = *static_cast<Target_Record*>(c.source.pointer);
        auto& destination = *static_cast<Target_Record*>(c.destination.pointer);
        const bool source_swap = source.header.context && &source == source.header.context->default_target;
        const bool destination_swap =
            destination.header.context && &destination == destination.header.context->default_target;
        const GLuint read = source_swap ? gl.swap_framebuffer : gl_part(source).framebuffer;
        const GLuint draw = destination_swap ? gl.swap_framebuffer : gl_part(destination).framebuffer;
        const Target_Region& from = c.source_region.target;
        const Target_Region& to = c.destination_region.target;
        GLbitfield mask = 0;
        if (c.attachments & 1) mask |= GL_DEPTH_BUFFER_BIT;
        if (c.attachments & 2) mask |= GL_STENCIL_BUFFER_BIT;
        for (uint32_t i = 0; i < std::min<uint32_t>(to.count, 8); ++i)
            if (c.attachments & (4u << i)) mask |= GL_COLOR_BUFFER_BIT;
        if (mask & GL_COLOR_BUFFER_BIT) {
            if (!destination_swap) {
                uint8_t list[8];
                const uint32_t n = std::min<uint32_t>(to.count, 8);
                for (uint32_t i = 0; i < n; ++i) list[i] = (uint8_t)std::min<uint32_t>(to.buffers[i], 8);
                set_draw_buffers(gl, destination, list, n, 0);
            }
            if (!source_swap && from.count > 0) {
                const GLenum wanted = GL_COLOR_ATTACHMENT0 + from.buffers[0];
                GL_Target& g = gl_part(source);
                if (g.read_buffer != wanted) {
                    glNamedFramebufferReadBuffer(read, wanted);
                    g.read_buffer = wanted;
                }
            }
        }
        if (mask)
            glBlitNamedFramebuffer(read, draw, 0, 0, (GLint)source.size[0], (GLint)source.size[1], 0, 0,
                                   (GLint)destination.size[0], (GLint)destination.size[1], mask, GL_NEAREST);
    }
}

struct Clear_Format {
    GLenum internal, format, type;
};

Clear_Format clear_format(const Clear_Value& v) {
    if (v.srgb) return {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE};
    static const GLenum internal[4][10] = {
        {GL_R8, GL_R16, GL_R16F, GL_R32F, GL_R8I, GL_R16I, GL_R32I, GL_R8UI, GL_R16UI, GL_R32UI},
        {GL_RG8, GL_RG16, GL_RG16F, GL_RG32F, GL_RG8I, GL_RG16I, GL_RG32I, GL_RG8UI, GL_RG16UI, GL_RG32UI},
        {GL_RGB8, GL_RGB16, GL_RGB16F, GL_RGB32F, GL_RGB8I, GL_RGB16I, GL_RGB32I, GL_RGB8UI, GL_RGB16UI, GL_RGB32UI},
        {GL_RGBA8, GL_RGBA16, GL_RGBA16F, GL_RGBA32F, GL_RGBA8I, GL_RGBA16I, GL_RGBA32I, GL_RGBA8UI, GL_RGBA16UI,
         GL_RGBA32UI}};
    static const GLenum plain[4] = {GL_RED, GL_RG, GL_RGB, GL_RGBA};
    static const GLenum integer[4] = {GL_RED_INTEGER, GL_RG_INTEGER, GL_RGB_INTEGER, GL_RGBA_INTEGER};
    static const GLenum types[10] = {GL_UNSIGNED_BYTE,  GL_UNSIGNED_SHORT, GL_HALF_FLOAT, GL_FLOAT,
                                     GL_BYTE,           GL_SHORT,          GL_INT,        GL_UNSIGNED_BYTE,
                                     GL_UNSIGNED_SHORT, GL_UNSIGNED_INT};
    const int n = std::clamp<int>(v.components, 1, 4) - 1;
    const int e = std::min<int>((int)v.element, 9);
    return {internal[n][e], e >= 4 ? integer[n] : plain[n], types[e]};
}

void clear(GL_Backend& gl, const Clear_Command& c) {
    if (c.object.tag == Resource_Tag::Heap) {
        auto& heap = *static_cast<Heap_Record*>(c.object.pointer);
        const Clear_Format f = clear_format(c.value);
        if (c.region.tag == Region_Tag::Heap_Sub) {
            const Heap_Subregion& r = c.region.heap_sub;
            update_barrier(gl, heap, r.offset, (uint64_t)r.length);
            glClearNamedBufferSubData(gl_part(heap).buffer, f.internal, (GLintptr)r.offset, (GLsizeiptr)r.length,
                                      f.format, f.type, c.value.bytes);
        } else {
            update_barrier(gl, heap, 0, heap.size);
            glClearNamedBufferData(gl_part(heap).buffer, f.internal, f.format, f.type, c.value.bytes);
        }
    } else if (c.object.tag == Resource_Tag::Texture) {
        auto& t = *static_cast<Texture_Record*>(c.object.pointer);
        const Clear_Format f = clear_format(c.value);
        texture_update_barrier(gl, t);
        if (c.region.tag == Region_Tag::Texture_Sub) {
            const Texture_Subregion& r = c.region.texture_sub;
            glClearTexSubImage(gl_part(t).name, r.level, (GLint)r.offset[0], (GLint)r.offset[1], (GLint)r.offset[2],
                               (GLsizei)r.size[0], (GLsizei)r.size[1], (GLsizei)r.size[2], f.format, f.type,
                               c.value.bytes);
        } else {
            glClearTexImage(gl_part(t).name, c.region.tag == Region_Tag::Texture ? c.region.texture.level : 0, f.format,
                            f.type, c.value.bytes);
        }
    } else if (c.object.tag == Resource_Tag::Target) {
        auto& target = *static_cast<Target_Record*>(c.object.pointer);
        const bool swap = target.header.context && &target == target.header.context->default_target;
        const GLuint framebuffer = swap ? gl.swap_framebuffer : gl_part(target).framebuffer;
        const Clear_Target_Data& d = c.target;
        // Clears obey the write masks and the scissor: the state they need goes
        // through the shadow copy, so that later draws see what GL has.
        const bool depth = d.clears & 1, stencil = d.clears & 2;
        Pipeline_State state = default_pipeline_state();
        if (depth) {
            state.depth_test = 1;
            state.depth_write = 1;
            state.depth_compare = 7;
        }
        if (stencil) {
            state.stencil_enabled = 1;
            state.stencil[0].write_mask = 0xFFFF;
            state.stencil[0].compare = 7;
        }
        // The region lists the attachments; colour i of the clear goes to the
        // i-th listed one, which is draw buffer i once the list is set.
        const Target_Region& region = c.region.target;
        const uint32_t listed = std::min<uint32_t>(region.count, 8);
        uint8_t list[8] = {};
        int highest = -1;
        for (uint32_t i = 0; i < listed; ++i) {
            list[i] = (uint8_t)std::min<uint32_t>(region.buffers[i], 0xFF);
            const uint32_t a = region.buffers[i];
            if (!(d.clears & (4u << i)) || a >= 8) continue;
            if (gl.pipeline_known) state.attachments[a] = gl.pipeline.attachments[a];
            state.attachments[a].mask = 0xF;
            highest = std::max(highest, (int)a);
        }
        state.viewports[0][2] = (float)std::max<uint32_t>(target.size[0], 1);
        state.viewports[0][3] = (float)std::max<uint32_t>(target.size[1], 1);
        apply_pipeline_state(gl, state, highest + 1);
        set_draw_buffers(gl, target, list, listed, 0);
        for (uint32_t i = 0; i < listed; ++i)
            if (d.clears & (4u << i)) glClearNamedFramebufferfv(framebuffer, GL_COLOR, (GLint)i, d.colors[i]);
        const int n = target.attachment_count;
        const Texture_Format last = n > 0 && target.attachments[n - 1].texture
                                        ? target.attachments[n - 1].texture->format
                                        : Texture_Format::RGBA_UNORM8;
        if (depth && stencil && (last == Texture_Format::D24_S8 || last == Texture_Format::D32F_S8)) {
            glClearNamedFramebufferfi(framebuffer, GL_DEPTH_STENCIL, 0, d.depth, (GLint)d.stencil);
        } else if (depth) {
            glClearNamedFramebufferfv(framebuffer, GL_DEPTH, 0, &d.depth);
        } else if (stencil) {
            const GLint value = (GLint)d.stencil;
            glClearNamedFramebufferiv(framebuffer, GL_STENCIL, 0, &value);
        }
    }
}

void belt(GL_Backend& gl, const Belt_Command& c) {
    if (!c.first) {
        gl.staging_fences.push_back(
            Staging_Fence{c.ring_offset, c.length, c.client_wait, glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0)});
        return;
    }
    std::vector<Staging_Fence> kept;
    for (const Staging_Fence& fence : gl.staging_fences) {
        if (fence.start < c.ring_offset + c.length && c.ring_offset < fence.start + fence.length) {
            if (c.client_wait) {
                // The CPU waits: first a look, then flushing and a second at a time.
                GLenum result = glClientWaitSync(fence.sync, 0, 0);
                while (result == GL_TIMEOUT_EXPIRED)
                    result = glClientWaitSync(fence.sync, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull);
                if (result == GL_WAIT_FAILED) gl.failed.exchange(1);
            } else {
                glWaitSync(fence.sync, 0, GL_TIMEOUT_IGNORED);
            }
            glDeleteSync(fence.sync);
        } else {
            kept.push_back(fence);
        }
    }
    gl.staging_fences.swap(kept);
}

void profile(GL_Backend& gl, const Profile_Command& c) {
    if (!c.timer) return;
    GL_Timer& t = gl_part(*c.timer);
    if (c.begin) {
        glQueryCounter(t.queries[gl.frame_index][0], GL_TIMESTAMP);
        t.pending |= uint64_t(1) << gl.frame_index;
    } else {
        glQueryCounter(t.queries[gl.frame_index][1], GL_TIMESTAMP);
    }
}

GLuint source_texture(const Resource& r, uint32_t level, Texture_Record** texture) {
    *texture = nullptr;
    if (r.tag == Resource_Tag::Texture)
        *texture = static_cast<Texture_Record*>(r.pointer);
    else if (r.tag == Resource_Tag::Target) {
        auto* target = static_cast<Target_Record*>(r.pointer);
        if (target->attachment_count > 0) *texture = target->attachments[std::min<uint32_t>(level, 7)].texture;
    }
    return *texture ? gl_part(**texture).name : 0;
}

void ring_init(GL_Ring& ring, uint32_t length, uint32_t frame_size, GLbitfield flags) {
    std::memset(&ring, 0, sizeof(ring));
    ring.length = std::clamp<uint32_t>(length, 2, 8);
    glCreateBuffers((GLsizei)ring.length, ring.names);
    for (uint32_t i = 0; i < ring.length; ++i)
        glNamedBufferStorage(ring.names[i], (GLsizeiptr)std::max<uint32_t>(frame_size, 1), nullptr, flags);
}

}  // namespace

void recorder_init(GL_Backend& gl, Recorder_Record& recorder) {
    ring_init(gl_part(recorder), (uint32_t)gl.recorder_pbos, recorder.frame_size, GL_MAP_READ_BIT);
}

void replayer_init(GL_Backend& gl, Replayer_Record& replayer) {
    ring_init(gl_part(replayer), (uint32_t)gl.replayer_pbos, replayer.frame_size, GL_MAP_WRITE_BIT);
}

void record(GL_Backend& gl, Recorder_Record& recorder) {
    GL_Ring& ring = gl_part(recorder);
    if (!ring.length) return;
    set_pack_layout(gl, 0, 0);
    bind_pack_buffer(gl, ring.names[ring.write_index % ring.length]);
    ++ring.write_index;
    Texture_Record* texture = nullptr;
    const GLuint name = source_texture(recorder.source, recorder.level, &texture);
    if (texture) {
        const GL_Format& f = gl_format(texture->format);
        if (recorder.source.tag == Resource_Tag::Target) {
            const GLuint framebuffer = gl_part(*static_cast<Target_Record*>(recorder.source.pointer)).framebuffer;
            if (gl.read_framebuffer != framebuffer) {
                glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
                gl.read_framebuffer = framebuffer;
            }
            glReadPixels(0, 0, (GLsizei)texture->size[0], (GLsizei)texture->size[1], f.format, f.type, nullptr);
        } else {
            texture_update_barrier(gl, *texture);
            glGetTextureImage(name, (GLint)recorder.level, f.format, f.type, (GLsizei)recorder.frame_size, nullptr);
        }
    }
    if (ring.write_index >= ring.length) {
        const GLuint oldest = ring.names[ring.read_index % ring.length];
        if (const void* frame = glMapNamedBuffer(oldest, GL_READ_ONLY)) {
            if (recorder.deliver) recorder.deliver(recorder.user, frame, recorder.frame_size);
            glUnmapNamedBuffer(oldest);
            ++ring.read_index;
        }
    }
}

void recorder_fini(GL_Backend& gl, Recorder_Record& recorder) {
    GL_Ring& ring = gl_part(recorder);
    if (!ring.length) return;
    // Frames still in flight are delivered before the ring goes.
    while (ring.read_index != ring.write_index) {
        const GLuint name = ring.names[ring.read_index % ring.length];
        if (const void* frame = glMapNamedBuffer(name, GL_READ_ONLY)) {
            if (recorder.deliver) recorder.deliver(recorder.user, frame, recorder.frame_size);
            glUnmapNamedBuffer(name);
        }
        ++ring.read_index;
    }
    for (uint32_t i = 0; i < ring.length; ++i) forget_buffer(gl, ring.names[i]);
    glDeleteBuffers((GLsizei)ring.length, ring.names);
    std::memset(&ring, 0, sizeof(ring));
}

void replay(GL_Backend& gl, Replayer_Record& replayer) {
    GL_Ring& ring = gl_part(replayer);
    if (!ring.length) return;
    const GLuint writing = ring.names[ring.write_index % ring.length];
    void* frame = glMapNamedBuffer(writing, GL_WRITE_ONLY);
    if (frame) {
        if (!replayer.fill ||
            !replayer.fill(replayer.user, frame, replayer.frame_size, ring.write_index > ring.length)) {
            glUnmapNamedBuffer(writing);
            return;
        }
        ++ring.write_index;
    }
    if (ring.write_index >= ring.length && replayer.destination.tag == Resource_Tag::Texture) {
        // Unmapped first: a buffer may be read for an upload only when no mapping is open.
        if (frame) glUnmapNamedBuffer(writing);
        frame = nullptr;
        bind_unpack_buffer(gl, ring.names[ring.read_index % ring.length]);
        ++ring.read_index;
        auto& t = *static_cast<Texture_Record*>(replayer.destination.pointer);
        const GL_Format& f = gl_format(t.format);
        const GLuint name = gl_part(t).name;
        const GLint level = (GLint)replayer.level;
        texture_update_barrier(gl, t);
        set_unpack_layout(gl, 0, 0);
        if (t.type == 2)
            glTextureSubImage3D(name, level, 0, 0, 0, (GLsizei)t.size[0], (GLsizei)t.size[1], (GLsizei)t.size[2],
                                f.format, f.type, nullptr);
        else if (t.type == 1)
            glTextureSubImage2D(name, level, 0, 0, (GLsizei)t.size[0], (GLsizei)t.size[1], f.format, f.type, nullptr);
        else if (t.type == 0)
            glTextureSubImage1D(name, level, 0, (GLsizei)t.size[0], f.format, f.type, nullptr);
        bind_unpack_buffer(gl, 0);
    }
    if (frame) glUnmapNamedBuffer(writing);
}

void replayer_fini(GL_Backend& gl, Replayer_Record& replayer) {
    GL_Ring& ring = gl_part(replayer);
    if (!ring.length) return;
    for (uint32_t i = 0; i < ring.length; ++i) forget_buffer(gl, ring.names[i]);
    glDeleteBuffers((GLsizei)ring.length, ring.names);
    std::memset(&ring, 0, sizeof(ring));
}

const GLbitfield heap_barrier_bits[BARRIER_COUNT] = {GL_BUFFER_UPDATE_BARRIER_BIT, GL_COMMAND_BARRIER_BIT,
                                                     GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT, GL_ELEMENT_ARRAY_BARRIER_BIT,
                                                     GL_SHADER_STORAGE_BARRIER_BIT};

const GL_Format& gl_format(Texture_Format format) { return formats[std::min((size_t)format, (size_t)F::COUNT - 1)]; }

bool barrier_list_overlaps(const Barrier_List& list, uint64_t start, uint64_t end) {
    const Array<Barrier_Range>& r = list.ranges;
    int64_t lo = 0, hi = r.length;
    while (lo < hi) {
        const int64_t mid = (lo + hi) / 2;
        if (r[mid].start < start)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (int64_t i : {lo - 1, lo})
        if (i >= 0 && i < r.length && std::max(start, r[i].start) < std::min(end, r[i].end)) return true;
    return false;
}

void barrier_list_insert(Barrier_List& list, uint64_t start, uint64_t end) {
    Array<Barrier_Range>& r = list.ranges;
    int64_t at = 0;
    while (at < r.length && r[at].start < start) ++at;
    if (!r.push(Barrier_Range{start, end})) return;
    std::memmove(&r[at + 1], &r[at], (size_t)(r.length - at - 1) * sizeof(Barrier_Range));
    r[at] = Barrier_Range{start, end};
    int64_t out = 0;
    for (int64_t i = 1; i < r.length; ++i) {
        if (r[out].end >= r[i].start)
            r[out].end = std::max(r[out].end, r[i].end);
        else
            r[++out] = r[i];
    }
    r.length = out + 1;
}

GLuint texture_view(const GL_Texture& texture, Texture_Format format) {
    const int home = view_home(format);
    for (int probe = 0; probe < 16; ++probe) {
        const int slot = (home + probe) & 15;
        if (!(texture.view_mask & (1u << slot))) return 0;
        if (texture.view_formats[slot] == (uint16_t)format) return texture.views[slot];
    }
    return 0;
}

void forget_buffer(GL_Backend& gl, GLuint name) {
    for (Buffer_Range& range : gl.storage_ranges)
        if (range.buffer == name) range = Buffer_Range{};
    for (GLuint* binding :
         {&gl.dispatch_indirect_buffer, &gl.draw_indirect_buffer, &gl.pixel_pack_buffer, &gl.pixel_unpack_buffer})
        if (*binding == name) *binding = 0;
}

void forget_object(GL_Backend& gl, GLuint name) {
    if (gl.current_program == name) gl.current_program = 0;
    for (GLuint& unit : gl.texture_units)
        if (unit == name) unit = 0;
    for (Image_Unit& unit : gl.image_units)
        if (unit.name == name) unit = Image_Unit{};
}

void gl_initialize(GL_Backend& gl, const Initialize_Command& command) {
    const Resource& object = command.object;
    switch (object.tag) {
    case Resource_Tag::Texture: {
        auto& t = *static_cast<Texture_Record*>(object.pointer);
        GL_Texture& g = gl_part(t);
        std::memset(&g, 0, sizeof(g));
        const GLenum target = texture_target(t.type);
        glCreateTextures(target, 1, &g.name);
        const int levels = std::max(t.level_count, 1);
        glTextureParameteri(g.name, GL_TEXTURE_BASE_LEVEL, 0);
        glTextureParameteri(g.name, GL_TEXTURE_MAX_LEVEL, levels - 1);
        const GL_Format& f = gl_format(t.format);
        const GLsizei w = (GLsizei)std::max(t.size[0], 1u), h = (GLsizei)std::max(t.size[1], 1u),
                      d = (GLsizei)std::max(t.size[2], 1u);
        if (t.type == 0)
            glTextureStorage1D(g.name, levels, f.internal, w);
        else if (t.type == 2)
            glTextureStorage3D(g.name, levels, f.internal, w, h, d);
        else
            glTextureStorage2D(g.name, levels, f.internal, w, h);
        const GLuint layers = t.type == 3 ? 6 : 1;
        if (const std::vector<F>* c = is_depth_format(t.format) ? nullptr : view_class(t.format)) {
            for (F other : *c) {
                if (other == t.format) continue;
                GLuint view = 0;
                glGenTextures(1, &view);
                glTextureView(view, target, g.name, gl_format(other).internal, 0, (GLuint)levels, 0, layers);
                const int home = view_home(other);
                for (int probe = 0; probe < 16; ++probe) {
                    const int slot = (home + probe) & 15;
                    if (g.view_mask & (1u << slot)) continue;
                    g.view_mask |= (uint16_t)(1u << slot);
                    g.view_formats[slot] = (uint16_t)other;
                    g.views[slot] = view;
                    break;
                }
            }
        }
        if (t.format == F::RGBA_UNORM8) {
            glGenTextures(1, &g.srgb_view);
            glTextureView(g.srgb_view, target, g.name, GL_SRGB8_ALPHA8, 0, (GLuint)levels, 0, layers);
        }
        break;
    }
    case Resource_Tag::Timer: {
        auto& timer = *static_cast<Timer_Record*>(object.pointer);
        GL_Timer& g = gl_part(timer);
        std::memset(&g, 0, sizeof(g));
        for (auto& pair : g.queries) glCreateQueries(GL_TIMESTAMP, 2, pair);
        gl.timers.push_back(&timer);
        break;
    }
    case Resource_Tag::Target: {
        auto& target = *static_cast<Target_Record*>(object.pointer);
        if (target.header.context && &target == target.header.context->default_target) break;
        GL_Target& g = gl_part(target);
        std::memset(&g, 0, sizeof(g));
        glCreateFramebuffers(1, &g.framebuffer);
        GLenum buffers[8];
        int colors = 0;
        for (int i = 0; i < target.attachment_count; ++i) {
            const Target_Attachment& a = target.attachments[i];
            if (!a.texture) continue;
            GLenum point = GL_COLOR_ATTACHMENT0 + i;
            if (a.texture->format == F::D24_S8 || a.texture->format == F::D32F_S8)
                point = GL_DEPTH_STENCIL_ATTACHMENT;
            else if (a.texture->format == F::D32F)
                point = GL_DEPTH_ATTACHMENT;
            else
                buffers[colors++] = point;
            if (a.texture->type == 2 || a.texture->type == 3)
                glNamedFramebufferTextureLayer(g.framebuffer, point, gl_part(*a.texture).name, (GLint)a.level,
                                               (GLint)(a.texture->type == 3 ? a.face : a.layer));
            else
                glNamedFramebufferTexture(g.framebuffer, point, gl_part(*a.texture).name, (GLint)a.level);
        }
        glNamedFramebufferDrawBuffers(g.framebuffer, colors, buffers);
        g.draw_buffer_count = colors;
        std::memcpy(g.draw_buffers, buffers, sizeof(GLenum) * (size_t)colors);
        break;
    }
    case Resource_Tag::Heap: {
        auto& heap = *static_cast<Heap_Record*>(object.pointer);
        GL_Heap& g = gl_part(heap);
        std::memset(static_cast<void*>(&g), 0, sizeof(g));
        glCreateBuffers(1, &g.buffer);
        const bool staging = heap.header.context && &heap == heap.header.context->stream_heap;
        const GLbitfield flags =
            staging           ? GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT | GL_DYNAMIC_STORAGE_BIT
            : (heap.kind & 2) ? GL_DYNAMIC_STORAGE_BIT | GL_CLIENT_STORAGE_BIT
                              : GL_DYNAMIC_STORAGE_BIT;
        glNamedBufferStorage(g.buffer, (GLsizeiptr)std::max<uint64_t>(heap.size, 1), nullptr, flags);
        if (staging) {
            gl.staging_heap = &heap;
            gl.staging_mapping = static_cast<uint8_t*>(glMapNamedBufferRange(
                g.buffer, 0, (GLsizeiptr)heap.size, GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT));
        }
        gl.heaps.push_back(&heap);
        break;
    }
    case Resource_Tag::Recorder: recorder_init(gl, *static_cast<Recorder_Record*>(object.pointer)); break;
    case Resource_Tag::Replayer: replayer_init(gl, *static_cast<Replayer_Record*>(object.pointer)); break;
    case Resource_Tag::Program:
        program_init(gl, *static_cast<Program_Record*>(object.pointer), command.promise);
        return;  // the program's promise finishes when it is linked
    default: break;
    }
    if (command.promise) promise_finish(*command.promise, 1);
}

void gl_destroy(GL_Backend& gl, const Resource& object) {
    for (size_t i = 0; i < gl.pending_downloads.size();) {
        Pending_Download& d = gl.pending_downloads[i];
        if (d.resource.tag == object.tag && d.resource.pointer == object.pointer) {
            glDeleteBuffers(1, &d.buffer);
            forget_buffer(gl, d.buffer);
            gl.pending_downloads.erase(gl.pending_downloads.begin() + (std::ptrdiff_t)i);
        } else {
            ++i;
        }
    }
    switch (object.tag) {
    case Resource_Tag::Texture: {
        auto* t = static_cast<Texture_Record*>(object.pointer);
        gl.written_textures.erase(t);
        gl.read_textures.erase(t);
        gl.stored_textures.erase(t);
        GL_Texture& g = gl_part(*t);
        for (int slot = 0; slot < 16; ++slot)
            if (g.view_mask & (1u << slot)) {
                forget_object(gl, g.views[slot]);
                glDeleteTextures(1, &g.views[slot]);
            }
        if (g.srgb_view) {
            forget_object(gl, g.srgb_view);
            glDeleteTextures(1, &g.srgb_view);
        }
        forget_object(gl, g.name);
        if (!g.foreign) glDeleteTextures(1, &g.name);
        std::memset(&g, 0, sizeof(g));
        break;
    }
    case Resource_Tag::Timer: {
        auto* timer = static_cast<Timer_Record*>(object.pointer);
        for (auto& pair : gl_part(*timer).queries) glDeleteQueries(2, pair);
        gl.timers.erase(std::remove(gl.timers.begin(), gl.timers.end(), timer), gl.timers.end());
        break;
    }
    case Resource_Tag::Target: {
        GL_Target& g = gl_part(*static_cast<Target_Record*>(object.pointer));
        if (!g.framebuffer) break;
        if (gl.draw_framebuffer == g.framebuffer) gl.draw_framebuffer = 0;
        if (gl.read_framebuffer == g.framebuffer) gl.read_framebuffer = 0;
        glDeleteFramebuffers(1, &g.framebuffer);
        g.framebuffer = 0;
        break;
    }
    case Resource_Tag::Heap: {
        auto* heap = static_cast<Heap_Record*>(object.pointer);
        GL_Heap& g = gl_part(*heap);
        forget_buffer(gl, g.buffer);
        if (heap == gl.staging_heap) {
            glUnmapNamedBuffer(g.buffer);
            for (const Staging_Fence& fence : gl.staging_fences) glDeleteSync(fence.sync);
            gl.staging_fences.clear();
            gl.staging_heap = nullptr;
            gl.staging_mapping = nullptr;
        }
        glDeleteBuffers(1, &g.buffer);
        // Cached vertex arrays may name the buffer.
        gl.vertex_array_cache.clear(gl);
        for (Barrier_List& list : g.barriers) list.ranges.release();
        gl.heaps.erase(std::remove(gl.heaps.begin(), gl.heaps.end(), heap), gl.heaps.end());
        g.buffer = 0;
        break;
    }
    case Resource_Tag::Program: program_destroy(gl, *static_cast<Program_Record*>(object.pointer)); break;
    case Resource_Tag::Recorder: recorder_fini(gl, *static_cast<Recorder_Record*>(object.pointer)); break;
    case Resource_Tag::Replayer: replayer_fini(gl, *static_cast<Replayer_Record*>(object.pointer)); break;
    default: break;
    }
}

bool gl_submit(void* data, Command_Buffer& buffer, Context&) {
    GL_Backend& gl = *static_cast<GL_Backend*>(data);
    if (gl.shared_context) reclaim_shared_context(gl);
    int64_t at = 0;
    while (at + (int64_t)sizeof(Command_Header) <= buffer.length) {
        const auto* header = reinterpret_cast<const Command_Header*>(buffer.data + at);
        if (header->size < sizeof(Command_Header) || at + (int64_t)header->size > buffer.length) break;
        if (gl.debug) {
            std::lock_guard<std::mutex> guard(gl.history_lock);
            gl.history.push_back(History_Entry{header->kind, header->label});
        }
        switch (header->kind) {
        case Command_Kind::Initialize: gl_initialize(gl, *reinterpret_cast<const Initialize_Command*>(header)); break;
        case Command_Kind::Destroy: gl_destroy(gl, reinterpret_cast<const Destroy_Command*>(header)->object); break;
        case Command_Kind::Upload: upload(gl, *reinterpret_cast<const Upload_Command*>(header)); break;
        case Command_Kind::Download: download(gl, *reinterpret_cast<const Download_Command*>(header)); break;
        case Command_Kind::Blit: blit(gl, *reinterpret_cast<const Blit_Command*>(header)); break;
        case Command_Kind::Dispatch: dispatch(gl, *reinterpret_cast<const Dispatch_Command*>(header)); break;
        case Command_Kind::Draw:
        case Command_Kind::Draw_Indirect: draw(gl, *reinterpret_cast<const Draw_Command*>(header)); break;
        case Command_Kind::Record: {
            auto* recorder = reinterpret_cast<const Record_Command*>(header)->recorder;
            if (recorder) record(gl, *recorder);
            break;
        }
        case Command_Kind::Replay: {
            auto* replayer = reinterpret_cast<const Replay_Command*>(header)->replayer;
            if (replayer) replay(gl, *replayer);
            break;
        }
        case Command_Kind::Dispatch_Indirect: dispatch(gl, *reinterpret_cast<const Dispatch_Command*>(header)); break;
        case Command_Kind::Clear: clear(gl, *reinterpret_cast<const Clear_Command*>(header)); break;
        case Command_Kind::Belt: belt(gl, *reinterpret_cast<const Belt_Command*>(header)); break;
        case Command_Kind::Profile: profile(gl, *reinterpret_cast<const Profile_Command*>(header)); break;
        case Command_Kind::Debug: {
            if (!gl.debug) break;
            const auto& c = *reinterpret_cast<const Debug_Command*>(header);
            if (c.id)
                glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, c.id, (GLsizei)c.length, c.message);
            else
                glPopDebugGroup();
            break;
        }
        case Command_Kind::Reconfigure: {
            const auto& c = *reinterpret_cast<const Reconfigure_Command*>(header);
            swap_target_resize(gl, c.width, c.height);
            SDL_GL_SetSwapInterval(c.vsync ? -1 : 0);
            break;
        }
        case Command_Kind::Generate_Mipmaps: {
            const auto& c = *reinterpret_cast<const Generate_Mipmaps_Command*>(header);
            if (c.texture) {
                texture_update_barrier(gl, *c.texture);
                glGenerateTextureMipmap(gl_part(*c.texture).name);
            }
            break;
        }
        default: break;
        }
        at += (int64_t)header->size;
    }
    return !gl.failed.load();
}

void complete_downloads(GL_Backend& gl) {
    for (size_t i = 0; i < gl.pending_downloads.size();) {
        Pending_Download& d = gl.pending_downloads[i];
        Transfer_Record& transfer = *d.transfer;
        if (transfer.length != 0 && --d.countdown >= 0) {
            ++i;
            continue;
        }
        if (transfer.length == 0) {
            if (transfer.promise) promise_finish(*transfer.promise, 2);
        } else {
            auto& t = *static_cast<Texture_Record*>(d.resource.pointer);
            const int level =
                d.region.tag == Region_Tag::Texture ? std::clamp(d.region.texture.level, 0, max_mip_levels - 1) : 0;
            // The level lands at its place in the staged mip chain.
            const uint64_t at = std::min(level_offset(t, level), transfer.length);
            const uint64_t bytes = std::min(t.levels[level].bytes, transfer.length - at);
            const void* mapped = glMapNamedBuffer(d.buffer, GL_READ_ONLY);
            if (mapped) std::memcpy(staging_address(transfer) + at, mapped, (size_t)bytes);
            if (transfer.promise) promise_finish(*transfer.promise, mapped ? 1 : 2);
        }
        glDeleteBuffers(1, &d.buffer);
        forget_buffer(gl, d.buffer);
        gl.pending_downloads.erase(gl.pending_downloads.begin() + (std::ptrdiff_t)i);
    }
}

void read_timers(GL_Backend& gl) {
    gl.frame_index = (gl.frame_index + 1) % 4;
    for (Timer_Record* timer : gl.timers) {
        GL_Timer& t = gl_part(*timer);
        if (!(t.pending & (uint64_t(1) << gl.frame_index))) continue;
        GLuint* pair = t.queries[gl.frame_index];
        for (GLuint available = 0; !available;) glGetQueryObjectuiv(pair[0], GL_QUERY_RESULT_AVAILABLE, &available);
        for (GLuint available = 0; !available;) glGetQueryObjectuiv(pair[1], GL_QUERY_RESULT_AVAILABLE, &available);
        GLuint64 begin = 0, end = 0;
        glGetQueryObjectui64v(pair[0], GL_QUERY_RESULT, &begin);
        glGetQueryObjectui64v(pair[1], GL_QUERY_RESULT, &end);
        t.pending &= ~(uint64_t(1) << gl.frame_index);
        const double elapsed = end > begin ? (double)(end - begin) * 1e-6 : 0.0;
        timer_add_sample(*timer, (double)performance_counter() / (double)performance_frequency(), elapsed);
    }
}

std::vector<GLint> shared_state_fingerprint() {
    static const GLenum bindings[] = {GL_CURRENT_PROGRAM,
                                      GL_VERTEX_ARRAY_BINDING,
                                      GL_ARRAY_BUFFER_BINDING,
                                      GL_ELEMENT_ARRAY_BUFFER_BINDING,
                                      GL_DRAW_FRAMEBUFFER_BINDING,
                                      GL_READ_FRAMEBUFFER_BINDING,
                                      GL_PIXEL_PACK_BUFFER_BINDING,
                                      GL_PIXEL_UNPACK_BUFFER_BINDING,
                                      GL_DISPATCH_INDIRECT_BUFFER_BINDING,
                                      GL_DRAW_INDIRECT_BUFFER_BINDING,
                                      GL_SHADER_STORAGE_BUFFER_BINDING,
                                      GL_UNIFORM_BUFFER_BINDING,
                                      GL_ACTIVE_TEXTURE,
                                      GL_TEXTURE_BINDING_2D,
                                      GL_TEXTURE_BINDING_3D,
                                      GL_SAMPLER_BINDING,
                                      GL_UNPACK_ALIGNMENT,
                                      GL_UNPACK_ROW_LENGTH,
                                      GL_UNPACK_IMAGE_HEIGHT,
                                      GL_PACK_ALIGNMENT,
                                      GL_PACK_ROW_LENGTH,
                                      GL_PACK_IMAGE_HEIGHT,
                                      GL_CLIP_ORIGIN,
                                      GL_CLIP_DEPTH_MODE,
                                      GL_DEPTH_WRITEMASK,
                                      GL_DEPTH_FUNC,
                                      GL_CULL_FACE_MODE,
                                      GL_FRONT_FACE,
                                      GL_BLEND_SRC_RGB,
                                      GL_BLEND_DST_RGB,
                                      GL_BLEND_SRC_ALPHA,
                                      GL_BLEND_DST_ALPHA,
                                      GL_BLEND_EQUATION_RGB,
                                      GL_BLEND_EQUATION_ALPHA,
                                      GL_STENCIL_WRITEMASK,
                                      GL_STENCIL_BACK_WRITEMASK};
    static const GLenum switches[] = {GL_BLEND,
                                      GL_DEPTH_TEST,
                                      GL_CULL_FACE,
                                      GL_SCISSOR_TEST,
                                      GL_STENCIL_TEST,
                                      GL_DEPTH_CLAMP,
                                      GL_FRAMEBUFFER_SRGB,
                                      GL_RASTERIZER_DISCARD,
                                      GL_MULTISAMPLE,
                                      GL_DITHER,
                                      GL_PRIMITIVE_RESTART_FIXED_INDEX};
    std::vector<GLint> values;
    values.reserve(std::size(bindings) + std::size(switches) + 12);
    for (GLenum name : bindings) {
        GLint value = 0;
        glGetIntegerv(name, &value);
        values.push_back(value);
    }
    for (GLenum name : switches) values.push_back(glIsEnabled(name));
    GLint boxes[8] = {};
    glGetIntegerv(GL_VIEWPORT, boxes);
    glGetIntegerv(GL_SCISSOR_BOX, boxes + 4);
    values.insert(values.end(), boxes, boxes + 8);
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    for (GLboolean m : mask) values.push_back(m);
    return values;
}

void reclaim_shared_context(GL_Backend& gl) {
    if (gl.shared_fingerprint.empty() || shared_state_fingerprint() != gl.shared_fingerprint) {
        forget_shared_state(gl);
        ++gl.shadow_forgets;
    } else {
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    }
    gl.shared_fingerprint.clear();
}

void forget_shared_state(GL_Backend& gl) {
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    // Names no binding has: the next use binds again.
    const GLuint unknown = ~0u;
    gl.draw_framebuffer = gl.read_framebuffer = unknown;
    gl.pixel_pack_buffer = gl.pixel_unpack_buffer = gl.dispatch_indirect_buffer = gl.draw_indirect_buffer = unknown;
    gl.current_program = unknown;
    gl.current_vertex_array = unknown;
    for (GLuint& unit : gl.texture_units) unit = unknown;
    for (GLuint& unit : gl.sampler_units) unit = unknown;
    for (Image_Unit& unit : gl.image_units) unit = Image_Unit{unknown, -1, -1, 0, 0};
    for (Buffer_Range& range : gl.storage_ranges) range = Buffer_Range{};
    gl.pipeline_known = false;
    gl.unpack_alignment = gl.unpack_row_length = gl.unpack_image_height = -1;
    gl.pack_alignment = gl.pack_row_length = gl.pack_image_height = -1;
    gl.framebuffer_srgb = glIsEnabled(GL_FRAMEBUFFER_SRGB) == GL_TRUE;
}

uint32_t gl_texture_name(Texture_Record& texture) {
    Context* ctx = texture.header.context;
    if (!ctx || ctx->backend_name != "kri-gl" || !texture.header.used.load()) return 0;
    return gl_part(texture).name;
}

Texture_Record* gl_texture_import(Context& ctx, uint32_t name) {
    if (ctx.backend_name != "kri-gl" || !name || !glIsTexture(name)) return nullptr;
    GLint target = 0, width = 0, height = 0, internal = 0;
    glGetTextureParameteriv(name, GL_TEXTURE_TARGET, &target);
    if (target != GL_TEXTURE_2D) return nullptr;
    glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_WIDTH, &width);
    glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_HEIGHT, &height);
    glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    if (width <= 0 || height <= 0) return nullptr;
    Texture_Format format = Texture_Format::RGBA_UNORM8;
    for (int f = 0; f < (int)Texture_Format::COUNT; ++f)
        if ((GLint)gl_format((Texture_Format)f).internal == internal && !is_integer_format((Texture_Format)f)) {
            format = (Texture_Format)f;
            break;
        }
    Texture_Record* texture = texture_create(ctx, (uint32_t)width, (uint32_t)height, format);
    if (!texture) return nullptr;
    // Made already: tracking records no creation, and its destruction keeps the name.
    texture->header.used.store(1);
    GL_Texture& g = gl_part(*texture);
    std::memset(&g, 0, sizeof(g));
    g.name = name;
    g.foreign = 1;
    return texture;
}

}  // namespace kri
