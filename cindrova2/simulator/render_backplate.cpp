#include "cindrova2/simulator/render_backplate.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "base/gl/gl.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/gpu_zone.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/simulator/uniforms.h"

namespace cindrova_simulator {

namespace {

Backplate_Services services;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

Internal_Texture_Format backplate_texture_format(Backplate_Pixel_Format format) {
    using F = Backplate_Pixel_Format;
    using I = Internal_Texture_Format;
    switch (format) {
    case F::SRGBA: return I::RGBA8;
    case F::R_UNORM8: return I::R8;
    case F::RG_UNORM8: return I::RG8;
    case F::RGBA_UNORM8: return I::RGBA8;
    case F::R_F16: return I::R16F;
    case F::RG_F16: return I::RG16F;
    case F::RGBA_F16: return I::RGBA16F;
    case F::R_F32: return I::R32F;
    case F::RG_F32: return I::RG32F;
    case F::RGBA_F32: return I::RGBA32F;
    default: return I::Invalid;
    }
}

void set_backplate_services(const Backplate_Services& s) { services = s; }

const Backplate_Services& backplate_services() { return services; }

std::pmr::string image_sequence_frame_name(std::string_view path, int64_t frame, std::pmr::memory_resource* allocator) {
    std::pmr::string out(allocator);
    size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) return out;
    std::string_view stem = path.substr(0, dot);
    std::string_view ext = path.substr(dot + 1);
    size_t n = 0;
    while (n < stem.size() && is_digit(stem[stem.size() - 1 - n])) n++;
    if (n == 0) {
        out.append(stem).append(".").append(ext);
        return out;
    }
    std::string_view prefix = stem.substr(0, stem.size() - n);
    // Saturating: a run of digits longer than a 64-bit number stays at the limit.
    int64_t number = 0;
    for (char c : stem.substr(stem.size() - n)) {
        int digit = c - '0';
        number = number > (INT64_MAX - digit) / 10 ? INT64_MAX : number * 10 + digit;
    }
    number = frame > 0 && number > INT64_MAX - frame ? INT64_MAX : number + frame;
    char digits[32];
    std::snprintf(digits, sizeof digits, "%0*" PRId64, int(std::min<size_t>(n, 30)), number);
    std::string_view formatted = digits;
    out.append(prefix);
    // Digit runs wider than the buffer keep their extra leading zeros.
    if (n > 30 && formatted.size() < n) out.append(n - formatted.size(), '0');
    out.append(formatted).append(".").append(ext);
    return out;
}

int64_t image_sequence_frame_count(kio::Context* kio_ctx, std::string_view path) {
    if (path.find("://") != std::string_view::npos) return 1;
    std::pmr::monotonic_buffer_resource temporary;
    std::pmr::string previous(&temporary);
    for (int64_t i = 0;; i++) {
        std::pmr::string name = image_sequence_frame_name(path, i, &temporary);
        if (!services.file_exists || !services.file_exists(services.user, kio_ctx, name)) return i;
        if (name == previous) return i;
        previous = name;
    }
}

void backplate_scale(float cam_aspect, float viewport_aspect, float scale[2]) {
    if (cam_aspect > viewport_aspect) {
        scale[0] = 1.0f;
        scale[1] = cam_aspect / viewport_aspect;
    } else {
        scale[0] = viewport_aspect / cam_aspect;
        scale[1] = 1.0f;
    }
}

bool backplate_upload_image(Context& ctx, const Backplate_Image& image) {
    const Internal_Texture_Format internal = backplate_texture_format(image.format);
    if (!image.pixels || internal == Internal_Texture_Format::Invalid || image.width == 0 || image.height == 0)
        return false;
    Texture_Swap_Chain& chain = ctx.textures[size_t(Texture_Name::Backplate_Texture)];
    if (chain.current_handle == 0 || chain.w != image.width || chain.h != image.height || chain.internal != internal) {
        delete_texture_chain(chain);
        chain = make_texture_chain(Texture_Name::Backplate_Texture, internal, image.width, image.height, 0, true,
                                   Texture_Addressing_Mode::Clamp, false, 1);
        forget_bound_textures(ctx);
    }
    upload_texture_chain(ctx, chain, 0, int(image.width), int(image.height), 0, image.pixels);
    return true;
}

void backplate_render(Context& ctx, Texture_Swap_Chain& target) {
    Gpu_Zone zone("Render: Backplates");
    Backplate& bp = ctx.sim_ctx.backplate;
    const int64_t count = image_sequence_frame_count(ctx.kio_ctx, bp.filename);
    std::string name;
    if (bp.animated) {
        const int64_t f = std::max<int64_t>(std::min(bp.current_frame, count - 1), 0);
        name = std::string(image_sequence_frame_name(bp.filename, f));
    } else {
        name = bp.filename;
    }

    if (name != bp.last_filepath) {
        if (name.empty()) return;
        Backplate_Image image;
        void* request = nullptr;
        const Backplate_Read_Status status =
            services.read ? services.read(services.user, ctx.kam_ctx, name, &image, &request)
                          : Backplate_Read_Status::No_Request;
        if (status != Backplate_Read_Status::Completed) {
            // Nothing is drawn; the next call reads the file again.
            if (services.release) services.release(services.user, request);
            return;
        }
        const bool shown = backplate_upload_image(ctx, image) || image.pixels == nullptr;
        if (services.release) services.release(services.user, request);
        // A format a backplate cannot show is not remembered, and not drawn.
        if (!shown) return;
        bp.last_filepath = name;
    }

    Texture_Swap_Chain& plate = ctx.textures[size_t(Texture_Name::Backplate_Texture)];
    // No texture yet (the first completed read had no pixels): nothing to draw.
    if (plate.current_handle == 0 || plate.w == 0 || plate.h == 0) return;

    const Program_Type p = Program_Type::Render_Backplate;
    bind_texture_chain(ctx, plate, 0, 0);
    bind_texture_chain(ctx, target, 1, 0);
    bind_image_chain(ctx, target, 0, 0);
    set_uniform_1f(ctx, p, "cam_aspect_ratio", ctx.sim_ctx.cam_aspect);
    set_uniform_1f(ctx, p, "tex_aspect_ratio", float(plate.w) / float(plate.h));
    float scale[2];
    backplate_scale(ctx.sim_ctx.cam_aspect, ctx.sim_ctx.viewport_aspect, scale);
    set_uniform_2f(ctx, p, "scale", scale);
    const float size[2] = {float(target.w), float(target.h)};
    set_uniform_2f(ctx, p, "size", size);
    set_uniform_bool(ctx, p, "straight_alpha", bp.blend_mode == Blend_Mode::Straight_Alpha);
    dispatch_program(ctx, p, uint32_t(ctx.sim_ctx.render_size[0]), uint32_t(ctx.sim_ctx.render_size[1]), 1);
    gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
}

}  // namespace cindrova_simulator
