// Draws and dispatches on OpenGL: fixed-function state through the shadow
// cache, register upload, texture, image and storage-buffer binding with
// the barriers shader writes need, and the draw call itself.
#include <algorithm>
#include <cstring>

#include "base/gl/gl.h"
#include "kri/backend_gl_internal.h"

namespace kri {

using namespace gl;

namespace {

const GLenum blend_factors[] = {GL_ZERO,
                                GL_ONE,
                                GL_SRC_COLOR,
                                GL_ONE_MINUS_SRC_COLOR,
                                GL_DST_COLOR,
                                GL_ONE_MINUS_DST_COLOR,
                                GL_SRC_ALPHA,
                                GL_ONE_MINUS_SRC_ALPHA,
                                GL_DST_ALPHA,
                                GL_ONE_MINUS_DST_ALPHA,
                                GL_CONSTANT_COLOR,
                                GL_CONSTANT_ALPHA,
                                GL_ONE_MINUS_CONSTANT_ALPHA,
                                GL_ONE_MINUS_CONSTANT_COLOR,
                                GL_SRC_ALPHA_SATURATE};
const GLenum blend_equations[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
const GLenum depth_compares[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
const GLenum stencil_compares[] = {GL_NEVER,  GL_LESS,  GL_LEQUAL,   GL_GREATER,
                                   GL_GEQUAL, GL_EQUAL, GL_NOTEQUAL, GL_ALWAYS};
const GLenum stencil_ops[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_INCR_WRAP, GL_DECR, GL_DECR_WRAP, GL_INVERT};

template <typename T, size_t N> GLenum pick(const T (&table)[N], uint8_t i) {
    return table[std::min<size_t>(i, N - 1)];
}

template <typename T> bool same(const T& a, const T& b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }

void enable(GLenum cap, bool on) {
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
}

std::string key_of(const void* bytes, size_t size) { return std::string(static_cast<const char*>(bytes), size); }

GLuint sampler_for(GL_Backend& gl, const Sampler_Description& d) {
    const std::string key = key_of(&d, sizeof(d));
    if (GLuint sampler = gl.sampler_cache.find(key)) return sampler;
    static const GLenum minification[2][3] = {{GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR},
                                              {GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR}};
    static const GLenum wraps[] = {GL_REPEAT, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_BORDER};
    GLuint sampler = 0;
    glCreateSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
                        (GLint)minification[d.min_filter ? 1 : 0][std::min<int>(d.mip_mode, 2)]);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, d.mag_filter ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, (GLint)pick(wraps, d.wrap[0]));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, (GLint)pick(wraps, d.wrap[1]));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, (GLint)pick(wraps, d.wrap[2]));
    glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, d.min_lod);
    glSamplerParameterf(sampler, GL_TEXTURE_MAX_LOD, d.max_lod);
    // OpenGL refuses a maximum below 1 (no anisotropic filtering).
    glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY, std::max(d.max_anisotropy, 1.0f));
    if (d.wrap[0] == 3 || d.wrap[1] == 3 || d.wrap[2] == 3)
        glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, d.border);
    gl.sampler_cache.insert(gl, key, sampler);
    return sampler;
}

GLuint heap_buffer(const Buffer_Record& buffer) { return buffer.heap ? gl_part(*buffer.heap).buffer : 0; }

}  // namespace

void apply_pipeline_state(GL_Backend& gl, const Pipeline_State& want, int attachments) {
    Pipeline_State& have = gl.pipeline;
    if (!gl.pipeline_known) {
        // Nothing is known of the context: send every group once.
        std::memset(&have, 0xFF, sizeof(have));
        gl.pipeline_known = true;
    }
    if (want.scissor_enabled != have.scissor_enabled) enable(GL_SCISSOR_TEST, want.scissor_enabled);
    if (want.scissor_enabled && !same(want.scissor, have.scissor))
        glScissor(want.scissor[0], want.scissor[1], want.scissor[2], want.scissor[3]);
    have.scissor_enabled = want.scissor_enabled;
    std::memcpy(have.scissor, want.scissor, sizeof(want.scissor));
    for (int i = 0; i < std::min(attachments, 8); ++i) {
        const Blend_State& w = want.attachments[i];
        Blend_State& h = have.attachments[i];
        if (w.enabled != h.enabled) {
            if (w.enabled)
                glEnablei(GL_BLEND, (GLuint)i);
            else
                glDisablei(GL_BLEND, (GLuint)i);
        }
        if (w.mask != h.mask)
            glColorMaski((GLuint)i, w.mask & 1, (w.mask >> 1) & 1, (w.mask >> 2) & 1, (w.mask >> 3) & 1);
        if (w.enabled) {
            if (w.source_color != h.source_color || w.destination_color != h.destination_color ||
                w.source_alpha != h.source_alpha || w.destination_alpha != h.destination_alpha || !h.enabled)
                glBlendFuncSeparatei((GLuint)i, pick(blend_factors, w.source_color),
                                     pick(blend_factors, w.destination_color), pick(blend_factors, w.source_alpha),
                                     pick(blend_factors, w.destination_alpha));
            if (w.color_equation != h.color_equation || w.alpha_equation != h.alpha_equation || !h.enabled)
                glBlendEquationSeparatei((GLuint)i, pick(blend_equations, w.color_equation),
                                         pick(blend_equations, w.alpha_equation));
        }
        h = w;
    }
    if (want.depth_test != have.depth_test) enable(GL_DEPTH_TEST, want.depth_test);
    if (want.depth_test) {
        if (want.depth_write != have.depth_write) glDepthMask(want.depth_write ? GL_TRUE : GL_FALSE);
        if (want.depth_compare != have.depth_compare) glDepthFunc(pick(depth_compares, want.depth_compare));
        if (!same(want.depth_range, have.depth_range)) glDepthRangef(want.depth_range[0], want.depth_range[1]);
        have.depth_write = want.depth_write;
        have.depth_compare = want.depth_compare;
        std::memcpy(have.depth_range, want.depth_range, sizeof(want.depth_range));
    }
    have.depth_test = want.depth_test;
    if (want.culling != have.culling) enable(GL_CULL_FACE, want.culling);
    if (want.culling) {
        if (want.front_face != have.front_face) glFrontFace(want.front_face ? GL_CCW : GL_CW);
        if (want.cull_face != have.cull_face) glCullFace(want.cull_face ? GL_BACK : GL_FRONT);
        have.front_face = want.front_face;
        have.cull_face = want.cull_face;
    }
    have.culling = want.culling;
    if (want.stencil_enabled != have.stencil_enabled) enable(GL_STENCIL_TEST, want.stencil_enabled);
    if (want.stencil_enabled)
        for (int f = 0; f < 2; ++f) {
            const GLenum face = f == 0 ? GL_FRONT : GL_BACK;
            const Stencil_Face& w = want.stencil[f];
            Stencil_Face& h = have.stencil[f];
            if (w.write_mask != h.write_mask) glStencilMaskSeparate(face, w.write_mask);
            if (w.compare != h.compare || w.reference != h.reference || w.compare_mask != h.compare_mask)
                glStencilFuncSeparate(face, pick(stencil_compares, w.compare), w.reference, w.compare_mask);
            if (w.fail != h.fail || w.depth_fail != h.depth_fail || w.pass != h.pass)
                glStencilOpSeparate(face, pick(stencil_ops, w.fail), pick(stencil_ops, w.depth_fail),
                                    pick(stencil_ops, w.pass));
            h = w;
        }
    have.stencil_enabled = want.stencil_enabled;
    int first = -1, last = -1;
    for (int i = 0; i < 8; ++i) {
        if (same(want.viewports[i], have.viewports[i])) continue;
        if (want.viewports[i][2] <= 0 || want.viewports[i][3] <= 0) break;
        if (first < 0) first = i;
        last = i;
    }
    if (first >= 0 && first == last) {
        glViewportIndexedf((GLuint)first, want.viewports[first][0], want.viewports[first][1], want.viewports[first][2],
                           want.viewports[first][3]);
    } else if (first >= 0) {
        glViewportArrayv((GLuint)first, last - first + 1, &want.viewports[first][0]);
    }
    std::memcpy(have.viewports, want.viewports, sizeof(want.viewports));
    ++gl.pipeline_applications;
}

void upload_registers(GL_Backend& gl, const Program_Record& program, const Program_Binding& binding,
                      const uint8_t* data) {
    (void)gl;
    const GLuint name = gl_part(const_cast<Program_Record&>(program)).program;
    const uint8_t* end = data + binding.register_bytes;
    for (int64_t i = 0; i < program.registers.length && i < 128; ++i) {
        if (!((binding.register_mask[i / 64] >> (i % 64)) & 1)) continue;
        const Value_Kind kind = program.registers[i].kind;
        const uint32_t stride = register_stride(kind);
        if (data + stride > end) break;
        if ((program.upload_mask[i / 64] >> (i % 64)) & 1) {
            const GLint l = (GLint)i;
            // The packed values sit at any byte; the entry points read them aligned.
            alignas(16) uint8_t value[80] = {};
            std::memcpy(value, data, std::min<size_t>(stride, sizeof(value)));
            const auto* f = reinterpret_cast<const GLfloat*>(value);
            const auto* u = reinterpret_cast<const GLuint*>(value);
            const auto* s = reinterpret_cast<const GLint*>(value);
            switch (kind) {
            case Value_Kind::UINT: glProgramUniform1uiv(name, l, 1, u); break;
            case Value_Kind::FLOAT: glProgramUniform1fv(name, l, 1, f); break;
            case Value_Kind::IVEC2: glProgramUniform2iv(name, l, 1, s); break;
            case Value_Kind::IVEC3: glProgramUniform3iv(name, l, 1, s); break;
            case Value_Kind::IVEC4: glProgramUniform4iv(name, l, 1, s); break;
            case Value_Kind::UVEC2: glProgramUniform2uiv(name, l, 1, u); break;
            case Value_Kind::UVEC3: glProgramUniform3uiv(name, l, 1, u); break;
            case Value_Kind::UVEC4: glProgramUniform4uiv(name, l, 1, u); break;
            case Value_Kind::VEC2: glProgramUniform2fv(name, l, 1, f); break;
            case Value_Kind::VEC3: glProgramUniform3fv(name, l, 1, f); break;
            case Value_Kind::VEC4: glProgramUniform4fv(name, l, 1, f); break;
            case Value_Kind::MAT2X2: glProgramUniformMatrix2fv(name, l, 1, GL_FALSE, f); break;
            case Value_Kind::MAT3X3: glProgramUniformMatrix3fv(name, l, 1, GL_FALSE, f); break;
            case Value_Kind::MAT4X4: glProgramUniformMatrix4fv(name, l, 1, GL_FALSE, f); break;
            case Value_Kind::MAT2X3: glProgramUniformMatrix2x3fv(name, l, 1, GL_FALSE, f); break;
            case Value_Kind::MAT3X2: glProgramUniformMatrix3x2fv(name, l, 1, GL_FALSE, f); break;
            case Value_Kind::MAT2X4: glProgramUniformMatrix2x4fv(name, l, 1, GL_FALSE, f); break;
            case Value_Kind::MAT4X2: glProgramUniformMatrix4x2fv(name, l, 1, GL_FALSE, f); break;
            case Value_Kind::MAT3X4: glProgramUniformMatrix3x4fv(name, l, 1, GL_FALSE, f); break;
            case Value_Kind::MAT4X3: glProgramUniformMatrix4x3fv(name, l, 1, GL_FALSE, f); break;
            default: glProgramUniform1iv(name, l, 1, s); break;
            }
        }
        data += stride;
    }
}

GLbitfield apply_texture_barriers(GL_Backend& gl, const Program_Binding& b) {
    struct Use {
        uint8_t pending = 0, usage = 0;
    };
    std::map<Texture_Record*, Use> uses;
    for (uint32_t i = 0; i < b.texture_count && i < max_texture_units; ++i)
        if (Texture_Record* t = b.textures[i].texture) {
            uses[t].pending |= gl_part(*t).barrier_flags;
            uses[t].usage |= 1;
        }
    for (uint32_t i = 0; i < b.image_count && i < max_image_units; ++i)
        if (Texture_Record* t = b.images[i].texture) {
            uses[t].pending |= gl_part(*t).barrier_flags;
            uses[t].usage |= b.images[i].access & 3;
        }
    bool read_after_write = false, write_after_access = false;
    for (const auto& [t, use] : uses) {
        read_after_write |= (use.pending & 2) && (use.usage & 1);
        write_after_access |= (use.usage & 2) && use.pending;
    }
    GLbitfield bits = 0;
    if (read_after_write) {
        // The read may be a texel fetch or an image load: one barrier covers
        // both, and both kinds of read of every texture written before it.
        bits |= GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT;
        write_after_access = true;
    }
    if (write_after_access) {
        bits |= GL_SHADER_IMAGE_ACCESS_BARRIER_BIT;
        for (Texture_Record* t : gl.written_textures) gl_part(*t).barrier_flags &= (uint8_t)~2;
        for (Texture_Record* t : gl.read_textures) gl_part(*t).barrier_flags &= (uint8_t)~1;
        gl.written_textures.clear();
        gl.read_textures.clear();
    }
    const bool any = bits != 0, image = (bits & GL_SHADER_IMAGE_ACCESS_BARRIER_BIT) != 0;
    for (const auto& [t, use] : uses) {
        uint8_t& flags = gl_part(*t).barrier_flags;
        const bool read = (use.usage & 1) || ((use.pending & 1) && !image);
        const bool write = (use.usage & 2) || ((use.pending & 2) && !any);
        flags = (uint8_t)((read ? 1 : 0) | (write ? 2 : 0));
        if (read) gl.read_textures.insert(t);
        if (write) gl.written_textures.insert(t);
        if (use.usage & 2) gl.stored_textures.insert(t);
    }
    return bits;
}

void texture_update_barrier(GL_Backend& gl, Texture_Record& texture) {
    if (!gl.stored_textures.contains(&texture)) return;
    glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    gl.stored_textures.clear();
}

void bind_images(GL_Backend& gl, const Program_Binding& b) {
    for (uint32_t i = 0; i < b.image_count && i < max_image_units; ++i) {
        const Image_Binding& im = b.images[i];
        if (!im.texture) continue;
        const GL_Texture& g = gl_part(*im.texture);
        // Another format of the size class goes through the texture's view of it;
        // without one the texture is bound as it is.
        Texture_Format format = im.format;
        GLuint name = format == im.texture->format ? g.name : texture_view(g, format);
        if (!name) {
            name = g.name;
            format = im.texture->format;
        }
        const GLenum access = (im.access & 3) == 3 ? GL_READ_WRITE : (im.access & 2) ? GL_WRITE_ONLY : GL_READ_ONLY;
        const bool layered = im.texture->type == 2 || im.texture->type == 3;
        const Image_Unit wanted{name, im.level, 0, access, gl_format(format).internal};
        Image_Unit& unit = gl.image_units[i];
        if (unit.name == wanted.name && unit.level == wanted.level && unit.layer == wanted.layer &&
            unit.access == wanted.access && unit.format == wanted.format)
            continue;
        glBindImageTexture(i, name, im.level, layered ? GL_TRUE : GL_FALSE, 0, access, wanted.format);
        unit = wanted;
        ++gl.image_binds;
    }
}

void set_draw_buffers(GL_Backend& gl, Target_Record& target, const uint8_t* list, uint32_t count, uint8_t srgb_mask) {
    if (target.header.context && &target == target.header.context->default_target) return;
    GL_Target& g = gl_part(target);
    count = std::min<uint32_t>(count, 8);
    // Only RGBA_UNORM8 attachments have an sRGB view to write through.
    uint8_t mask = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t a = list[i];
        if (a >= 8 || (int)a >= target.attachment_count || !(srgb_mask & (1u << a))) continue;
        const Texture_Record* texture = target.attachments[a].texture;
        if (texture && gl_part(*const_cast<Texture_Record*>(texture)).srgb_view) mask |= (uint8_t)(1u << a);
    }
    if (mask != g.srgb_mask) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t a = list[i];
            if (a >= 8 || (int)a >= target.attachment_count) continue;
            const uint8_t bit = (uint8_t)(1u << a);
            if ((mask & bit) == (g.srgb_mask & bit)) continue;
            const Target_Attachment& at = target.attachments[a];
            if (!at.texture) continue;
            const GL_Texture& t = gl_part(*at.texture);
            const GLuint name = (mask & bit) ? t.srgb_view : t.name;
            const GLenum point = GL_COLOR_ATTACHMENT0 + a;
            if (at.texture->type == 2 || at.texture->type == 3)
                glNamedFramebufferTextureLayer(g.framebuffer, point, name, (GLint)at.level,
                                               (GLint)(at.texture->type == 3 ? at.face : at.layer));
            else
                glNamedFramebufferTexture(g.framebuffer, point, name, (GLint)at.level);
            g.srgb_mask = (uint8_t)((g.srgb_mask & ~bit) | (mask & bit));
            ++gl.srgb_reattachments;
        }
    }
    GLenum buffers[8];
    for (uint32_t i = 0; i < count; ++i) buffers[i] = GL_COLOR_ATTACHMENT0 + list[i];
    if ((int32_t)count == g.draw_buffer_count && std::memcmp(buffers, g.draw_buffers, count * sizeof(GLenum)) == 0)
        return;
    if (count == 0)
        glNamedFramebufferDrawBuffer(g.framebuffer, GL_NONE);
    else if (count == 1)
        glNamedFramebufferDrawBuffer(g.framebuffer, buffers[0]);
    else
        glNamedFramebufferDrawBuffers(g.framebuffer, (GLsizei)count, buffers);
    std::memcpy(g.draw_buffers, buffers, count * sizeof(GLenum));
    g.draw_buffer_count = (int32_t)count;
}

namespace {

// Binds `count` names to units 0 and up where the shadow differs: one unit
// alone, several at once.
template <typename One, typename Many> void bind_units(GLuint* shadow, const GLuint* names, uint32_t count, One one,
                                                       Many many, uint64_t& one_calls, uint64_t& many_calls) {
    uint32_t changed = 0, unit = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (shadow[i] != names[i]) {
            ++changed;
            unit = i;
        }
    if (changed == 0) return;
    if (changed == 1) {
        one(unit, names[unit]);
        ++one_calls;
    } else {
        many((GLsizei)count, names);
        ++many_calls;
    }
    std::memcpy(shadow, names, count * sizeof(GLuint));
}

}  // namespace

void bind_textures_and_samplers(GL_Backend& gl, const Program_Binding& b) {
    const uint32_t count = std::min(b.texture_count, max_texture_units);
    GLuint names[max_texture_units] = {}, samplers[max_texture_units] = {};
    for (uint32_t i = 0; i < count; ++i) {
        const Texture_Binding& t = b.textures[i];
        if (t.texture) {
            const GL_Texture& g = gl_part(*t.texture);
            // Sampled as sRGB through the texture's sRGB view, else through
            // the view of the format asked for, else as it is.
            if (t.sampler.srgb && g.srgb_view)
                names[i] = g.srgb_view;
            else if (t.has_view && t.view != t.texture->format)
                names[i] = texture_view(g, t.view);
            if (!names[i]) names[i] = g.name;
        }
        samplers[i] = sampler_for(gl, t.sampler);
    }
    bind_units(
        gl.texture_units, names, count, [](GLuint unit, GLuint name) { glBindTextureUnit(unit, name); },
        [](GLsizei n, const GLuint* all) { glBindTextures(0, n, all); }, gl.texture_unit_binds, gl.texture_multi_binds);
    bind_units(
        gl.sampler_units, samplers, count, [](GLuint unit, GLuint sampler) { glBindSampler(unit, sampler); },
        [](GLsizei n, const GLuint* all) { glBindSamplers(0, n, all); }, gl.sampler_unit_binds, gl.sampler_multi_binds);
}

void bind_program(GL_Backend& gl, const Program_Binding& b, GLbitfield extra_bits) {
    bind_textures_and_samplers(gl, b);
    bind_images(gl, b);
    GLbitfield bits = extra_bits;
    for (uint32_t i = 0; i < b.buffer_count && i < 8; ++i) {
        const Storage_Binding& s = b.buffers[i];
        if (!s.buffer || !s.buffer->heap) continue;
        const uint64_t offset = s.buffer->offset + s.offset;
        uint64_t size = s.size ? s.size : (uint64_t)s.buffer->size - s.offset;
        if (gl.device.vendor == Device_Vendor::INTEL) size = (uint64_t)s.buffer->size - s.offset;
        for (int kind = 0; kind < BARRIER_COUNT; ++kind)
            if (kind == BARRIER_STORAGE &&
                barrier_list_overlaps(gl_part(*s.buffer->heap).barriers[kind], offset, offset + size))
                bits |= heap_barrier_bits[kind];
        Buffer_Range& cached = gl.storage_ranges[i];
        const GLuint buffer = heap_buffer(*s.buffer);
        if (cached.buffer != buffer || cached.offset != offset || cached.size < size) {
            glBindBufferRange(GL_SHADER_STORAGE_BUFFER, i, buffer, (GLintptr)offset, (GLsizeiptr)size);
            cached = Buffer_Range{buffer, offset, size};
        }
    }
    const GLuint program = gl_part(*b.program).program;
    if (gl.current_program != program) {
        glUseProgram(program);
        gl.current_program = program;
    }
    bits |= apply_texture_barriers(gl, b);
    gl.last_command_barrier = bits;
    if (bits) {
        glMemoryBarrier(bits);
        ++gl.command_barriers;
        for (int kind = 0; kind < BARRIER_COUNT; ++kind)
            if (bits & heap_barrier_bits[kind])
                for (Heap_Record* heap : gl.heaps) gl_part(*heap).barriers[kind].ranges.clear();
    }
    // What this command's shaders write must be made visible to whoever reads it next.
    for (uint32_t i = 0; i < b.buffer_count && i < 8; ++i) {
        const Storage_Binding& s = b.buffers[i];
        if (!s.buffer || !s.buffer->heap || !(s.access & 2)) continue;
        const uint64_t offset = s.buffer->offset + s.offset;
        const uint64_t size = s.size ? s.size : (uint64_t)s.buffer->size - s.offset;
        for (Barrier_List& list : gl_part(*s.buffer->heap).barriers) barrier_list_insert(list, offset, offset + size);
    }
}

namespace {

// Binds the arguments' buffer of an indirect command (a dispatch's or a
// draw's); the barrier its region needs after shader writes.
GLbitfield bind_indirect(GL_Backend& gl, bool dispatch, const Buffer_Record& buffer, uint64_t offset, uint64_t length) {
    const GLuint name = heap_buffer(buffer);
    GLuint& cached = dispatch ? gl.dispatch_indirect_buffer : gl.draw_indirect_buffer;
    if (cached != name) {
        // Nsight does not take a buffer bound to both indirect targets: the
        // other target lets it go first.
        GLuint& other = dispatch ? gl.draw_indirect_buffer : gl.dispatch_indirect_buffer;
        if (gl.debugger == GL_Debugger::NSIGHT && other == name) {
            glBindBuffer(dispatch ? GL_DRAW_INDIRECT_BUFFER : GL_DISPATCH_INDIRECT_BUFFER, 0);
            other = 0;
        }
        glBindBuffer(dispatch ? GL_DISPATCH_INDIRECT_BUFFER : GL_DRAW_INDIRECT_BUFFER, name);
        cached = name;
    }
    const uint64_t start = buffer.offset + offset;
    return buffer.heap && barrier_list_overlaps(gl_part(*buffer.heap).barriers[BARRIER_COMMAND], start, start + length)
               ? GL_COMMAND_BARRIER_BIT
               : 0;
}

}  // namespace

void dispatch(GL_Backend& gl, const Dispatch_Command& c) {
    if (!c.binding.program || !gl_part(*c.binding.program).program) return;
    const bool indirect = c.header.kind == Command_Kind::Dispatch_Indirect && c.indirect;
    const GLbitfield bits = indirect ? bind_indirect(gl, true, *c.indirect, c.indirect_offset, 12) : 0;
    bind_program(gl, c.binding, bits);
    upload_registers(gl, *c.binding.program, c.binding, reinterpret_cast<const uint8_t*>(&c + 1));
    if (indirect)
        glDispatchComputeIndirect((GLintptr)(c.indirect->offset + c.indirect_offset));
    else
        glDispatchCompute(c.groups[0], c.groups[1], c.groups[2]);
}

namespace {

// Whether shaders wrote bytes of `buffer` from `offset` to its end since the
// last barrier of `kind`.
bool written_since_barrier(const Buffer_Record& buffer, uint64_t offset, int kind) {
    if (!buffer.heap || offset >= (uint64_t)buffer.size) return false;
    const uint64_t start = buffer.offset + offset;
    return barrier_list_overlaps(gl_part(*buffer.heap).barriers[kind], start, buffer.offset + (uint64_t)buffer.size);
}

}  // namespace

void draw(GL_Backend& gl, const Draw_Command& c) {
    if (!c.binding.program || !gl_part(*c.binding.program).program) return;
    // No target: the swap target, unless the draw covers an area of the
    // framebuffer without attachments. The context's window target is the
    // swap target too, as in clears and blits.
    const bool area = !c.target && c.has_area;
    const bool swap =
        !area && (!c.target || (c.target->header.context && c.target == c.target->header.context->default_target));
    const GLuint framebuffer = area   ? gl.empty_framebuffer
                               : swap ? gl.swap_framebuffer
                                      : gl_part(*c.target).framebuffer;
    // Blend and mask state covers every listed attachment.
    int attachments = 1;
    const uint32_t listed = area ? 0 : std::min<uint32_t>(c.draw_buffer_count, 8);
    for (uint32_t i = 0; i < listed; ++i) attachments = std::max(attachments, std::min<int>(c.draw_buffers[i], 7) + 1);
    apply_pipeline_state(gl, c.state, attachments);
    GLbitfield bits = 0;
    if (area) {
        glNamedFramebufferParameteri(framebuffer, GL_FRAMEBUFFER_DEFAULT_WIDTH, (GLint)c.area[0]);
        glNamedFramebufferParameteri(framebuffer, GL_FRAMEBUFFER_DEFAULT_HEIGHT, (GLint)c.area[1]);
    } else if (!swap) {
        uint8_t srgb_mask = 0;
        for (uint32_t i = 0; i < listed; ++i)
            if (c.draw_buffers[i] < 8 && c.state.attachments[c.draw_buffers[i]].srgb)
                srgb_mask |= (uint8_t)(1u << c.draw_buffers[i]);
        set_draw_buffers(gl, *c.target, c.draw_buffers, listed, srgb_mask);
        // Writes through an sRGB view are encoded only while sRGB conversion is on.
        if (srgb_mask && !gl.framebuffer_srgb) {
            glEnable(GL_FRAMEBUFFER_SRGB);
            gl.framebuffer_srgb = true;
        }
        // Rendering into a texture that shaders wrote as an image.
        for (uint32_t i = 0; i < listed; ++i) {
            const uint8_t a = c.draw_buffers[i];
            if (a >= 8 || (int)a >= c.target->attachment_count || !c.target->attachments[a].texture) continue;
            if (gl_part(*c.target->attachments[a].texture).barrier_flags & 2) bits |= GL_FRAMEBUFFER_BARRIER_BIT;
        }
    }
    if (gl.draw_framebuffer != framebuffer) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
        gl.draw_framebuffer = framebuffer;
    }
    const bool indirect = c.header.kind == Command_Kind::Draw_Indirect && c.indirect;
    if (indirect) bits |= bind_indirect(gl, false, *c.indirect, c.indirect_offset, 20);
    // Vertices and indices that shaders wrote.
    for (const Vertex_Binding& v : c.vertices.bindings)
        if (v.buffer && written_since_barrier(*v.buffer, v.offset, BARRIER_VERTEX))
            bits |= GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT;
    if (c.index_buffer && written_since_barrier(*c.index_buffer, 0, BARRIER_ELEMENT))
        bits |= GL_ELEMENT_ARRAY_BARRIER_BIT;
    bind_program(gl, c.binding, bits);
    upload_registers(gl, *c.binding.program, c.binding, reinterpret_cast<const uint8_t*>(&c + 1));
    // The vertex array of this input and index buffer, from the cache, keyed
    // by GL buffers and offsets (buffer records may move between heaps).
    struct Binding_Key {
        GLuint buffer;
        uint32_t stride;
        uint64_t offset;
        uint32_t attribute_count;
        Vertex_Attribute attributes[8];
    };
    struct Key {
        Binding_Key bindings[2];
        GLuint index_buffer;
    } key;
    std::memset(&key, 0, sizeof(key));
    for (int b = 0; b < 2; ++b) {
        const Vertex_Binding& v = c.vertices.bindings[b];
        if (!v.buffer) continue;
        Binding_Key& k = key.bindings[b];
        k.buffer = heap_buffer(*v.buffer);
        k.stride = v.stride;
        k.offset = v.buffer->offset + v.offset;
        k.attribute_count = std::min<uint32_t>(v.attribute_count, 8);
        std::memcpy(k.attributes, v.attributes, sizeof(Vertex_Attribute) * k.attribute_count);
    }
    key.index_buffer = c.index_buffer ? heap_buffer(*c.index_buffer) : 0;
    const std::string vertex_key = key_of(&key, sizeof(key));
    GLuint vertex_array = gl.vertex_array_cache.find(vertex_key);
    if (!vertex_array) {
        glCreateVertexArrays(1, &vertex_array);
        GLuint location = 0;
        for (GLuint b = 0; b < 2; ++b) {
            const Binding_Key& k = key.bindings[b];
            if (!k.buffer) continue;
            glVertexArrayVertexBuffer(vertex_array, b, k.buffer, (GLintptr)k.offset, (GLsizei)k.stride);
            glVertexArrayBindingDivisor(vertex_array, b, b);
            for (uint32_t a = 0; a < k.attribute_count; ++a, ++location) {
                glEnableVertexArrayAttrib(vertex_array, location);
                glVertexArrayAttribFormat(vertex_array, location, std::min<int>(k.attributes[a].kind, 3) + 1, GL_FLOAT,
                                          GL_FALSE, k.attributes[a].offset);
                glVertexArrayAttribBinding(vertex_array, location, b);
            }
        }
        if (key.index_buffer) glVertexArrayElementBuffer(vertex_array, key.index_buffer);
        gl.vertex_array_cache.insert(gl, vertex_key, vertex_array);
    }
    if (gl.current_vertex_array != vertex_array) {
        glBindVertexArray(vertex_array);
        gl.current_vertex_array = vertex_array;
    }
    static const GLenum modes[] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_LINES, GL_POINTS};
    const GLenum mode = pick(modes, (uint8_t)c.primitive);
    const int selector =
        (c.base_vertex ? 1 : 0) | (c.base_instance ? 2 : 0) | (c.instances ? 4 : 0) | (c.index_buffer ? 8 : 0);
    const GLenum type = c.index_kind ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    const uint64_t index_size = c.index_kind ? 4 : 2;
    const auto* offset =
        reinterpret_cast<const void*>((uintptr_t)(c.index_buffer ? c.first * index_size + c.index_buffer->offset : 0));
    if (indirect) {
        // The counts, first vertex or index, base vertex and instance range
        // come from the arguments' buffer, as the GPU wrote them.
        const auto* arguments = reinterpret_cast<const void*>((uintptr_t)(c.indirect->offset + c.indirect_offset));
        if (c.index_buffer)
            glDrawElementsIndirect(mode, type, arguments);
        else
            glDrawArraysIndirect(mode, arguments);
        return;
    }
    const GLint first = (GLint)c.first;
    const GLsizei count = (GLsizei)c.count, instances = (GLsizei)c.instances;
    switch (selector) {
    case 0: glDrawArrays(mode, first, count); break;
    case 4: glDrawArraysInstanced(mode, first, count, instances); break;
    case 6: glDrawArraysInstancedBaseInstance(mode, first, count, instances, c.base_instance); break;
    case 8: glDrawElements(mode, count, type, offset); break;
    case 9: glDrawElementsBaseVertex(mode, count, type, offset, c.base_vertex); break;
    case 12: glDrawElementsInstanced(mode, count, type, offset, instances); break;
    case 13: glDrawElementsInstancedBaseVertex(mode, count, type, offset, instances, c.base_vertex); break;
    case 14: glDrawElementsInstancedBaseInstance(mode, count, type, offset, instances, c.base_instance); break;
    case 15:
        glDrawElementsInstancedBaseVertexBaseInstance(mode, count, type, offset, instances, c.base_vertex,
                                                      c.base_instance);
        break;
    default: break;  // combinations the recorder never makes
    }
}

GLuint Object_Cache::find(const std::string& key) {
    const auto found = index.find(key);
    if (found == index.end()) return 0;
    order.splice(order.begin(), order, found->second);
    return found->second->second;
}

void Object_Cache::insert(GL_Backend& gl, const std::string& key, GLuint name) {
    if (index.size() >= std::max<size_t>(capacity, 1)) {
        const auto& oldest = order.back();
        if (evict) evict(gl, oldest.second);
        index.erase(oldest.first);
        order.pop_back();
    }
    order.emplace_front(key, name);
    index[key] = order.begin();
}

void Object_Cache::clear(GL_Backend& gl) {
    for (const auto& [key, name] : order)
        if (evict) evict(gl, name);
    order.clear();
    index.clear();
}

}  // namespace kri
