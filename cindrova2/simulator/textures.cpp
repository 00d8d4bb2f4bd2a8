#include "cindrova2/simulator/textures.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <string>

#include "base/gl/gl.h"
#include "base/log.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/panic.h"

namespace cindrova_simulator {

namespace {

struct Internal_Info {
    const char* name;
    uint32_t gl;
    Texture_Format format;
    Texture_Type type;
};

constexpr Internal_Info internal_infos[] = {
    {"Invalid", 0, Texture_Format::Invalid, Texture_Type::Unsigned_Byte},
    {"R8", GL_R8, Texture_Format::R, Texture_Type::Unsigned_Byte},
    {"RG8", GL_RG8, Texture_Format::RG, Texture_Type::Unsigned_Byte},
    {"RGB8", GL_RGB8, Texture_Format::RGB, Texture_Type::Unsigned_Byte},
    {"RGBA8", GL_RGBA8, Texture_Format::RGBA, Texture_Type::Unsigned_Byte},
    {"R8_SNORM", GL_R8_SNORM, Texture_Format::R, Texture_Type::Byte},
    {"RG8_SNORM", GL_RG8_SNORM, Texture_Format::RG, Texture_Type::Byte},
    {"RGB8_SNORM", GL_RGB8_SNORM, Texture_Format::RGB, Texture_Type::Byte},
    {"RGBA8_SNORM", GL_RGBA8_SNORM, Texture_Format::RGBA, Texture_Type::Byte},
    {"R16F", GL_R16F, Texture_Format::R, Texture_Type::Half_Float},
    {"RG16F", GL_RG16F, Texture_Format::RG, Texture_Type::Half_Float},
    {"RGB16F", GL_RGB16F, Texture_Format::RGB, Texture_Type::Half_Float},
    {"RGBA16F", GL_RGBA16F, Texture_Format::RGBA, Texture_Type::Half_Float},
    {"R16_SNORM", GL_R16_SNORM, Texture_Format::R, Texture_Type::Short},
    {"RG16_SNORM", GL_RG16_SNORM, Texture_Format::RG, Texture_Type::Short},
    {"RGB16_SNORM", GL_RGB16_SNORM, Texture_Format::RGB, Texture_Type::Short},
    {"RGBA16_SNORM", GL_RGBA16_SNORM, Texture_Format::RGBA, Texture_Type::Short},
    {"R32F", GL_R32F, Texture_Format::R, Texture_Type::Float},
    {"RG32F", GL_RG32F, Texture_Format::RG, Texture_Type::Float},
    {"RGB32F", GL_RGB32F, Texture_Format::RGB, Texture_Type::Float},
    {"RGBA32F", GL_RGBA32F, Texture_Format::RGBA, Texture_Type::Float},
    {"R8UI", GL_R8UI, Texture_Format::RI, Texture_Type::Unsigned_Byte},
    {"R16UI", GL_R16UI, Texture_Format::RI, Texture_Type::Unsigned_Short},
    {"R32UI", GL_R32UI, Texture_Format::RI, Texture_Type::Unsigned_Int},
};

const char* const addressing_names[] = {"Wrap", "Mirrored", "Clamp", "Border"};
const char* const chain_size_names[] = {"None", "Single", "Double", "Triple", "Quadruple", "Quintuple", "Sextuple", "Septuple"};

// Counts the texture chains made and deleted, in every context. GL hands a
// deleted texture's name out again, so a bind cache filled before a chain
// was made or deleted may hold a name that now stands for another texture
// (or for none); the bind procedures empty a cache whose count is behind.
std::atomic<uint64_t> texture_names_changed{1};

void note_texture_names_changed() { texture_names_changed.fetch_add(1, std::memory_order_relaxed); }

// Empties the context's bind caches when textures were made or deleted since
// they were filled.
void refresh_bind_caches(Context& ctx) {
    const uint64_t now = texture_names_changed.load(std::memory_order_relaxed);
    if (ctx.bind_caches_texture_names == now) return;
    forget_bound_textures(ctx);
    ctx.bind_caches_texture_names = now;
}

bool valid_internal(Internal_Texture_Format f) { return uint32_t(f) >= 1 && uint32_t(f) <= 23; }

// The storage of a chain; a tag outside 1 to 8 is a broken chain record.
std::span<const Handle> storage_of(const Texture_Swap_Chain& chain) {
    const auto& s = chain.handle_storage_variant;
    if (s.tag >= 1 && s.tag <= 7) return {s.array, size_t(s.tag)};
    if (s.tag == SWAP_CHAIN_SLICE_TAG && s.slice.len > 0) return {s.slice.data, size_t(s.slice.len)};
    log_fatal("Incorrect type! Texture_Swap_Chain.handle_storage_variant must be a .Single, .Double, .Triple, "
              ".Quadruple, .Quintuple, .Sextuple or .Septuple array, or a slice. Got %" PRIu64 " %p %s",
              s.tag, static_cast<const void*>(&chain), texture_name_string(chain.name));
    panic("Incorrect type!");
}

std::string handle_list(std::span<const Handle> handles) {
    std::string s = "[";
    for (size_t i = 0; i < handles.size(); i++) {
        if (i) s += ", ";
        s += std::to_string(handles[i]);
    }
    return s + "]";
}

// The storage of `texture` (bound to its target), cleared to zero: what a
// driver leaves in new storage is undefined (a GPU's, what the memory held
// before), and a pass that reads a texel no pass wrote yet then reads the
// same on every card and run.
void allocate_level0(GLuint texture, Texture_Target target, uint32_t internal, uint32_t format, uint32_t type,
                     uint32_t w, uint32_t h, uint32_t d) {
    uint32_t t = gl_target(target);
    switch (target) {
    case Texture_Target::Texture_2D_Array:
    case Texture_Target::Texture_3D:
        gl::glTexImage3D(t, 0, GLint(internal), GLsizei(w), GLsizei(h), GLsizei(d), 0, format, type, nullptr);
        break;
    case Texture_Target::Texture_1D_Array:
    case Texture_Target::Texture_2D:
        gl::glTexImage2D(t, 0, GLint(internal), GLsizei(w), GLsizei(h), 0, format, type, nullptr);
        break;
    case Texture_Target::Texture_1D:
        gl::glTexImage1D(GL_TEXTURE_1D, 0, GLint(internal), GLsizei(w), 0, format, type, nullptr);
        break;
    }
    const bool layered = target == Texture_Target::Texture_3D || target == Texture_Target::Texture_2D_Array;
    const bool rows = layered || target == Texture_Target::Texture_2D || target == Texture_Target::Texture_1D_Array;
    if (w > 0 && (!rows || h > 0) && (!layered || d > 0)) gl::glClearTexImage(texture, 0, format, type, nullptr);
}

}  // namespace

uint32_t gl_target(Texture_Target target) {
    switch (target) {
    case Texture_Target::Texture_1D: return GL_TEXTURE_1D;
    case Texture_Target::Texture_1D_Array: return GL_TEXTURE_1D_ARRAY;
    case Texture_Target::Texture_2D: return GL_TEXTURE_2D;
    case Texture_Target::Texture_2D_Array: return GL_TEXTURE_2D_ARRAY;
    case Texture_Target::Texture_3D: return GL_TEXTURE_3D;
    }
    return 0;
}

uint32_t gl_internal_format(Internal_Texture_Format internal) {
    return valid_internal(internal) ? internal_infos[uint32_t(internal)].gl : 0;
}

uint32_t gl_format(Texture_Format format) {
    switch (format) {
    case Texture_Format::Invalid: return 0;
    case Texture_Format::RI: return GL_RED_INTEGER;
    case Texture_Format::R: return GL_RED;
    case Texture_Format::RG: return GL_RG;
    case Texture_Format::RGB: return GL_RGB;
    case Texture_Format::RGBA: return GL_RGBA;
    }
    return 0;
}

uint32_t gl_type(Texture_Type type) {
    switch (type) {
    case Texture_Type::Unsigned_Byte: return GL_UNSIGNED_BYTE;
    case Texture_Type::Byte: return GL_BYTE;
    case Texture_Type::Unsigned_Short: return GL_UNSIGNED_SHORT;
    case Texture_Type::Unsigned_Int: return GL_UNSIGNED_INT;
    case Texture_Type::Int: return GL_INT;
    case Texture_Type::Short: return GL_SHORT;
    case Texture_Type::Half_Float: return GL_HALF_FLOAT;
    case Texture_Type::Float: return GL_FLOAT;
    }
    return 0;
}

uint32_t gl_wrap_mode(Texture_Addressing_Mode mode) {
    switch (mode) {
    case Texture_Addressing_Mode::Wrap: return GL_REPEAT;
    case Texture_Addressing_Mode::Mirrored: return GL_MIRRORED_REPEAT;
    case Texture_Addressing_Mode::Clamp: return GL_CLAMP_TO_EDGE;
    case Texture_Addressing_Mode::Border: return GL_CLAMP_TO_BORDER;
    }
    return 0;
}

Texture_Format internal_format_to_format(Internal_Texture_Format internal) {
    return valid_internal(internal) ? internal_infos[uint32_t(internal)].format : Texture_Format::Invalid;
}

std::string_view internal_format_name(Internal_Texture_Format internal) {
    return internal_infos[valid_internal(internal) ? uint32_t(internal) : 0].name;
}

Texture_Type internal_format_to_type(Internal_Texture_Format internal) {
    return valid_internal(internal) ? internal_infos[uint32_t(internal)].type : Texture_Type::Unsigned_Byte;
}

int format_to_components(Texture_Format format) {
    switch (format) {
    case Texture_Format::RI:
    case Texture_Format::R: return 1;
    case Texture_Format::RG: return 2;
    case Texture_Format::RGB: return 3;
    case Texture_Format::RGBA: return 4;
    case Texture_Format::Invalid: break;
    }
    return 0;
}

int type_to_size(Texture_Type type) {
    switch (type) {
    case Texture_Type::Unsigned_Byte:
    case Texture_Type::Byte: return 1;
    case Texture_Type::Unsigned_Short:
    case Texture_Type::Short:
    case Texture_Type::Half_Float: return 2;
    case Texture_Type::Unsigned_Int:
    case Texture_Type::Int:
    case Texture_Type::Float: return 4;
    }
    return 0;
}

Texture_Swap_Chain make_texture_chain(Texture_Name name, Internal_Texture_Format internal, uint32_t w, uint32_t h,
                                      uint32_t d, bool linear, Texture_Addressing_Mode addressing, bool layered,
                                      int count) {
    gl::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (!valid_internal(internal)) panic("Unknown texture format.");
    if (count < 1 || count > 7) panic("A texture chain holds 1 to 7 textures.");
    Texture_Format format = internal_format_to_format(internal);
    Texture_Type type = internal_format_to_type(internal);

    Texture_Target target = d != 0   ? (layered ? Texture_Target::Texture_2D_Array : Texture_Target::Texture_3D)
                            : h != 0 ? (layered ? Texture_Target::Texture_1D_Array : Texture_Target::Texture_2D)
                                     : Texture_Target::Texture_1D;
    uint32_t t = gl_target(target);
    GLuint names[7] = {};
    gl::glGenTextures(count, names);
    note_texture_names_changed();
    GLint filter = linear ? GL_LINEAR : GL_NEAREST;
    GLint wrap = GLint(gl_wrap_mode(addressing));
    for (int k = 0; k < count; k++) {
        gl::glBindTexture(t, names[k]);
        std::string label = base::format("CNS Texture: \"%s\" %d", texture_name_string(name), k);
        gl::glObjectLabel(GL_TEXTURE, names[k], GLsizei(label.size()), label.c_str());
        gl::glTexParameteri(t, GL_TEXTURE_MIN_FILTER, filter);
        gl::glTexParameteri(t, GL_TEXTURE_MAG_FILTER, filter);
        if (target == Texture_Target::Texture_3D) {
            gl::glTexParameteri(t, GL_TEXTURE_WRAP_R, wrap);
            gl::glTexParameteri(t, GL_TEXTURE_WRAP_T, wrap);
        } else if (target == Texture_Target::Texture_2D || target == Texture_Target::Texture_2D_Array) {
            gl::glTexParameteri(t, GL_TEXTURE_WRAP_T, wrap);
        }
        gl::glTexParameteri(t, GL_TEXTURE_WRAP_S, wrap);
        allocate_level0(names[k], target, gl_internal_format(internal), gl_format(format), gl_type(type), w, h, d);
        gl::glBindTexture(t, 0);
    }

    Texture_Swap_Chain chain;
    chain.name = name;
    chain.target = target;
    chain.internal = internal;
    chain.format = format;
    chain.type = type;
    chain.w = w;
    chain.h = h;
    chain.d = d;
    chain.data_size = int64_t(count) * std::max<int64_t>(w, 1) * std::max<int64_t>(h, 1) * std::max<int64_t>(d, 1) *
                      format_to_components(format) * type_to_size(type);
    chain.current_handle = names[0];
    chain.current_index = 0;
    chain.handle_storage_variant.tag = uint64_t(count);
    for (int k = 0; k < count; k++) chain.handle_storage_variant.array[k] = names[k];

    log_debug("%s %u %u %u %s %s %s %s %s %s", texture_name_string(name), w, h, d, chain_size_names[count],
              internal_infos[uint32_t(internal)].name, linear ? "true" : "false", addressing_names[uint32_t(addressing) & 3],
              layered ? "true" : "false", handle_list(storage_of(chain)).c_str());
    return chain;
}

std::span<Handle> get_texture_chain_storage(Texture_Swap_Chain& chain) {
    std::span<const Handle> s = storage_of(chain);
    return {const_cast<Handle*>(s.data()), s.size()};
}

Handle get_texture_chain_handle(const Texture_Swap_Chain& chain, int64_t offset) {
    std::span<const Handle> s = storage_of(chain);
    int64_t count = int64_t(s.size());
    return s[size_t(((chain.current_index + offset) % count + count) % count)];
}

void rotate_texture_chain(Texture_Swap_Chain& chain) {
    std::span<const Handle> s = storage_of(chain);
    int64_t count = int64_t(s.size());
    chain.current_index = ((chain.current_index + 1) % count + count) % count;
    chain.current_handle = s[size_t(chain.current_index)];
}

void swap_texture_chain_handles(Texture_Swap_Chain& a, Texture_Swap_Chain& b, int64_t i) {
    std::span<Handle> sa = get_texture_chain_storage(a);
    std::span<Handle> sb = get_texture_chain_storage(b);
    if (i < 0 || i >= int64_t(sb.size())) panic("swap_texture_chain_handles: position outside the chain");
    std::swap(sa[0], sb[size_t(i)]);
    a.current_handle = sa[size_t(a.current_index)];
    b.current_handle = sb[size_t(b.current_index)];
}

void bind_texture_chain(Context& ctx, const Texture_Swap_Chain& chain, int unit, int64_t offset) {
    Handle h = get_texture_chain_handle(chain, offset);
    refresh_bind_caches(ctx);
    if (h == ctx.current_texture_unit_handle[unit]) return;
    gl::glActiveTexture(GL_TEXTURE0 + unsigned(unit));
    gl::glBindTexture(gl_target(chain.target), GLuint(h));
    ctx.current_texture_unit_handle[unit] = h;
}

void bind_texture_handle(Context& ctx, int unit, uint32_t texture) {
    refresh_bind_caches(ctx);
    if (Handle(texture) == ctx.current_texture_unit_handle[unit]) return;
    gl::glBindTextureUnit(GLuint(unit), texture);
    ctx.current_texture_unit_handle[unit] = Handle(texture);
}

namespace {
// Binds a texture of the chain to unit 0 and makes unit 0 the active one, for
// the calls that write the texture bound there; the cache never skips it.
// These writes also run outside a frame's passes (the set-up uploads), so
// unit 0 is left unknown to the cache rather than recorded.
void bind_texture_for_writing(Context& ctx, const Texture_Swap_Chain& chain, int64_t offset) {
    gl::glActiveTexture(GL_TEXTURE0);
    gl::glBindTexture(gl_target(chain.target), GLuint(get_texture_chain_handle(chain, offset)));
    ctx.current_texture_unit_handle[0] = 0;
}
}  // namespace

void forget_bound_textures(Context& ctx) {
    std::fill(std::begin(ctx.current_texture_unit_handle), std::end(ctx.current_texture_unit_handle), Handle(0));
    std::fill(std::begin(ctx.current_image_unit_handle), std::end(ctx.current_image_unit_handle), Handle(0));
}

void bind_texture(Context& ctx, Texture_Name name, int unit, int64_t offset) {
    if (name == Texture_Name::Invalid) return;
    bind_texture_chain(ctx, ctx.textures[size_t(name)], unit, offset);
}

void bind_image_chain(Context& ctx, const Texture_Swap_Chain& chain, int unit, int64_t offset) {
    Handle h = get_texture_chain_handle(chain, offset);
    refresh_bind_caches(ctx);
    if (h == ctx.current_image_unit_handle[unit]) return;
    // Read and write: several passes load and store the image they write
    // (the bloom chain, the shapes' second phase, the voxeliser's maxima),
    // and a load through a unit bound write-only is undefined.
    gl::glBindImageTexture(GLuint(unit), GLuint(h), 0, GL_TRUE, 0, GL_READ_WRITE, gl_internal_format(chain.internal));
    ctx.current_image_unit_handle[unit] = h;
}

void bind_image(Context& ctx, Texture_Name name, int unit, int64_t offset) {
    bind_image_chain(ctx, ctx.textures[size_t(name)], unit, offset);
}

void bind_image_for_reading(Context& ctx, Texture_Name name, int unit, int64_t offset) {
    bind_image_chain_for_reading(ctx, ctx.textures[size_t(name)], unit, offset);
}

void bind_image_chain_for_reading(Context& ctx, const Texture_Swap_Chain& chain, int unit, int64_t offset) {
    refresh_bind_caches(ctx);
    gl::glBindImageTexture(GLuint(unit), GLuint(get_texture_chain_handle(chain, offset)), 0, GL_TRUE, 0, GL_READ_ONLY,
                           gl_internal_format(chain.internal));
    // Unknown to the cache, so the next bind_image there binds for writing.
    ctx.current_image_unit_handle[unit] = 0;
}

void clear_texture_chain(const Texture_Swap_Chain& chain, int64_t offset) {
    static const unsigned char zeros[128] = {};
    const GLuint texture = GLuint(get_texture_chain_handle(chain, offset));
    // After the image stores of the passes before it.
    gl::glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    gl::glClearTexImage(texture, 0, gl_format(chain.format), gl_type(chain.type), zeros);
}

void copy_texture_chain(Context& ctx, Texture_Name source, int64_t source_offset, Texture_Name destination,
                        int64_t destination_offset) {
    const Texture_Swap_Chain& src = ctx.textures[size_t(source)];
    const Texture_Swap_Chain& dst = ctx.textures[size_t(destination)];
    gl::glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    gl::glCopyImageSubData(GLuint(get_texture_chain_handle(src, source_offset)), gl_target(src.target), 0, 0, 0, 0,
                           GLuint(get_texture_chain_handle(dst, destination_offset)), gl_target(dst.target), 0, 0, 0,
                           0, GLsizei(src.w), GLsizei(src.h), GLsizei(src.d));
}

void upload_texture_chain(Context& ctx, const Texture_Swap_Chain& chain, int y_offset, int w, int h, int d,
                          const void* data) {
    bind_texture_for_writing(ctx, chain, 0);
    gl::glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    uint32_t t = gl_target(chain.target);
    uint32_t format = gl_format(chain.format);
    uint32_t type = gl_type(chain.type);
    switch (chain.target) {
    case Texture_Target::Texture_1D_Array:
    case Texture_Target::Texture_2D:
        gl::glTexSubImage2D(t, 0, 0, y_offset, w, h, format, type, data);
        break;
    case Texture_Target::Texture_2D_Array:
    case Texture_Target::Texture_3D:
        gl::glTexSubImage3D(t, 0, 0, y_offset, 0, w, h, d, format, type, data);
        break;
    case Texture_Target::Texture_1D:
        gl::glTexSubImage1D(t, 0, 0, w, format, type, data);
        break;
    }
}

bool texture_change_size(Context& ctx, Texture_Name name, uint32_t w, uint32_t h, uint32_t d,
                         const base::Source_Location& caller) {
    Texture_Swap_Chain& chain = ctx.textures[size_t(name)];
    if (chain.w == w && chain.h == h && chain.d == d) return false;
    std::span<const Handle> handles = storage_of(chain);
    log_debug("Changing %s from %u %u %u to %u %u %u from %s line %d %s", texture_name_string(name), chain.w, chain.h,
              chain.d, w, h, d, caller.procedure ? caller.procedure : "", caller.line, handle_list(handles).c_str());
    chain.w = w;
    chain.h = h;
    chain.d = d;
    // New storage holds no values: the step clears it if it makes none.
    if (name == Texture_Name::Velocity_Coarse) ctx.velocity_coarse_written = true;
    if (name == Texture_Name::Render_Opaque) ctx.opaque_holds_clear = false;
    int components = format_to_components(chain.format);
    int bytes = type_to_size(chain.type);
    if (components == 0) panic("Unknown texture format.");
    if (bytes == 0 || uint32_t(chain.type) > 7) panic("Unknown texture type.");
    for (size_t i = 0; i < handles.size(); i++) {
        bind_texture_for_writing(ctx, chain, int64_t(i));
        allocate_level0(GLuint(handles[i]), chain.target, gl_internal_format(chain.internal), gl_format(chain.format),
                        gl_type(chain.type), w, h, d);
    }
    chain.data_size = int64_t(bytes) * components * int64_t(handles.size()) * std::max<int64_t>(w, 1) *
                      std::max<int64_t>(h, 1) * std::max<int64_t>(d, 1);
    return true;
}

void resize_bloom_textures(Context& ctx) {
    int32_t W = int32_t(ctx.sim_ctx.render_size[0]);
    int32_t H = int32_t(ctx.sim_ctx.render_size[1]);
    const Texture_Swap_Chain& bloom0 = ctx.textures[size_t(Texture_Name::Render_Bloom0)];
    if (int64_t(bloom0.w) == W / 2 && int64_t(bloom0.h) == H / 2) return;
    for (int k = 0; k < 6; k++) {
        int32_t div = 1 << (k + 1);
        texture_change_size(ctx, Texture_Name(int(Texture_Name::Render_Bloom0) + k), uint32_t(std::max(W / div, 4)),
                            uint32_t(std::max(H / div, 4)), 0, CINDROVA_HERE);
    }
}

void resize_SOIT_textures(Context& ctx, int w, int h) {
    const Particles_Data& pd = ctx.sim_ctx.particles_data;
    bool active = pd.has_particles && pd.main_rendering_mode == Main_Rendering_Mode::Hybrid_Experimental &&
                  ctx.gpu_particles_ctx.compact_particle_count != 0;
    int W = active ? w : 4;
    int H = active ? h : 4;
    const Texture_Swap_Chain& particles = ctx.textures[size_t(Texture_Name::Render_Particles)];
    if (int64_t(particles.w) == W && int64_t(particles.h) == H) return;
    texture_change_size(ctx, Texture_Name::Render_Particles, uint32_t(std::max(W, 4)), uint32_t(std::max(H, 4)), 0,
                        CINDROVA_HERE);
    texture_change_size(ctx, Texture_Name::Render_Particles_Occl, uint32_t(std::max(W, 4)), uint32_t(std::max(H, 4)), 0,
                        CINDROVA_HERE);
    forget_particles_drawn_box(ctx.gpu_particles_ctx);
    gl::glBindBuffer(GL_SHADER_STORAGE_BUFFER, ctx.sim_ctx.ssbo_soit_volume);
    gl::glBufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr((int64_t(W) * H * 32) / 64 * 68), nullptr, GL_STATIC_DRAW);
    gl::glClearBufferData(GL_SHADER_STORAGE_BUFFER, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, nullptr);
}

void delete_texture_chain(Texture_Swap_Chain& chain) {
    if (chain.current_handle == 0) return;
    std::span<const Handle> handles = storage_of(chain);
    GLuint names[16];
    GLsizei n = 0;
    for (Handle h : handles) {
        if (n == 16) break;
        names[n++] = GLuint(h);
    }
    gl::glDeleteTextures(n, names);
    note_texture_names_changed();
    chain.w = chain.h = chain.d = 0;
    chain.current_handle = 0;
}

}  // namespace cindrova_simulator
