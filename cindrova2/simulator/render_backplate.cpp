#include "cindrova2/simulator/render_backplate.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <thread>

#include "base/gl/gl.h"
#include "base/half.h"
#include "base/log.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/gpu_zone.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/simulator/uniforms.h"
#include "kam/context.h"
#include "kam/image.h"
#include "kio/kio.h"

namespace cindrova_simulator {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads of backplate images: widen three-channel layers to four (request
// option 2), no format hint, the read cache of 256 pages of 4096 bytes.
constexpr uint64_t READ_OPTIONS = 2;
constexpr kio::Cache_Policy READ_CACHE = {4096, 256};

// One channel value of a layer as a float in 0..1 (floats as they are).
float channel_value(const uint8_t* p, kam::Image_Channel_Type type) {
    using CT = kam::Image_Channel_Type;
    switch (type) {
    case CT::UNORM8:
    case CT::U8: return float(p[0]) / 255.0f;
    case CT::UNORM16:
    case CT::U16: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return float(v) / 65535.0f;
    }
    case CT::F16: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return base::half_to_float(v);
    }
    case CT::F32: {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    case CT::U32: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return float(double(v) / 4294967295.0);
    }
    }
    return 0.0f;
}

int channel_bytes(kam::Image_Channel_Type type) {
    using CT = kam::Image_Channel_Type;
    switch (type) {
    case CT::UNORM8:
    case CT::U8: return 1;
    case CT::UNORM16:
    case CT::U16:
    case CT::F16: return 2;
    case CT::F32:
    case CT::U32: return 4;
    }
    return 0;
}

using Clock = std::chrono::steady_clock;

int64_t elapsed_ms(const Backplate_Read& read) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - read.started).count();
}

void end_read(Backplate_Read& read) {
    kam::dispose(read.request);
    read.request = nullptr;
    read.name.clear();
}

// Waits at most `wait_ms` for the read to leave PENDING; answers its status.
// The status is polled: the worker holds the future's lock while it reads,
// so waiting on the lock could last as long as the read itself.
kam::Status wait_for_read(const Backplate_Read& read, int64_t wait_ms) {
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(std::max<int64_t>(wait_ms, 0));
    for (;;) {
        const kam::Status s = kam::poll(read.request);
        if (s != kam::Status::PENDING || Clock::now() >= until) return s;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Loads `name` into Backplate_Texture: starts its read when none is under
// way, waits for it at most `wait_ms` and uploads the image once it is there.
// Answers true when the image is in the texture.
bool load_backplate(Context& ctx, const std::string& name, int64_t wait_ms) {
    Backplate_Read& read = ctx.backplate_read;
    if (read.request && read.name != name) end_read(read);   // a frame no longer wanted
    if (!read.request) {
        if (!ctx.kam_ctx) return false;
        read.request = kam::read_file_of_kind(ctx.kam_ctx, name, READ_OPTIONS, kam::KIND_IMAGE, READ_CACHE);
        if (!read.request) return false;
        read.name = name;
        read.started = Clock::now();
    }
    const int64_t left = std::max<int64_t>(read.time_limit_ms - elapsed_ms(read), 0);
    const kam::Status status = wait_for_read(read, std::min(wait_ms, left));
    if (status == kam::Status::PENDING) {
        if (elapsed_ms(read) >= read.time_limit_ms) {
            log_warn("Backplate \"%s\" was not read within %lld ms; trying again", name.c_str(),
                     static_cast<long long>(read.time_limit_ms));
            end_read(read);
        }
        return false;
    }
    if (status != kam::Status::COMPLETED) {
        // Nothing drawn and nothing said; the next call reads the file
        // again. An export that needs the image reports the reason kept here.
        read.error = base::format("cannot read \"%s\": %s", name.c_str(), kam::reason(read.request).c_str());
        end_read(read);
        return false;
    }
    read.error.clear();
    const auto* image = static_cast<const kam::Image*>(kam::result(read.request));
    if (!image) {
        end_read(read);
        return false;
    }
    std::vector<float> converted;
    Backplate_Pixels pixels;
    // An image without pixels is remembered all the same, so that it is not
    // read again frame after frame.
    if (!image->layers.empty() && image->layers[0] && backplate_pixels(*image->layers[0], converted, &pixels))
        backplate_upload(ctx, pixels);
    end_read(read);
    ctx.sim_ctx.backplate.last_filepath = name;
    return true;
}

}  // namespace

Internal_Texture_Format backplate_texture_format(kam::Image_Format format) {
    using F = kam::Image_Format;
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

bool backplate_pixels(const kam::Image_Layer& layer, std::vector<float>& converted, Backplate_Pixels* out) {
    const uint32_t w = layer.dimensions[0], h = layer.dimensions[1];
    const kam::Image_Format_Info& info = kam::image_format_info(layer.format);
    const uint64_t texels = uint64_t(w) * h;
    if (texels == 0 || info.channels == 0 || layer.data.size() < kam::image_layer_size(layer.format, w, h))
        return false;
    out->width = w;
    out->height = h;
    out->internal = backplate_texture_format(layer.format);
    if (out->internal != Internal_Texture_Format::Invalid) {
        out->pixels = layer.data.data();
        return true;
    }
    // Converted to four float channels; the decoded layer itself is shared
    // through the asset cache and stays as it is.
    const int bytes = channel_bytes(info.channel_type);
    const int channels = std::min(info.channels, 4);
    converted.assign(texels * 4, 0.0f);
    const uint8_t* p = layer.data.data();
    for (uint64_t t = 0; t < texels; t++) {
        float* o = &converted[t * 4];
        o[3] = 1.0f;
        for (int c = 0; c < channels; c++) o[c] = channel_value(p + (t * uint64_t(info.channels) + c) * bytes, info.channel_type);
    }
    out->internal = Internal_Texture_Format::RGBA32F;
    out->pixels = converted.data();
    return true;
}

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
        kio::Find_Result found = kio::find_mount_for_path(kio_ctx, name);
        if (!found.ok || !kio::mount_query(found.mount, found.rest).ok) return i;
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

void backplate_upload(Context& ctx, const Backplate_Pixels& pixels) {
    Texture_Swap_Chain& chain = ctx.textures[size_t(Texture_Name::Backplate_Texture)];
    if (chain.current_handle == 0 || chain.w != pixels.width || chain.h != pixels.height ||
        chain.internal != pixels.internal) {
        delete_texture_chain(chain);
        chain = make_texture_chain(Texture_Name::Backplate_Texture, pixels.internal, pixels.width, pixels.height, 0,
                                   true, Texture_Addressing_Mode::Clamp, false, 1);
        forget_bound_textures(ctx);
    }
    gl::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    upload_texture_chain(ctx, chain, 0, int(pixels.width), int(pixels.height), 0, pixels.pixels);
    gl::glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

bool backplate_render(Context& ctx, Texture_Swap_Chain& target, int64_t wait_ms) {
    Part_Zone zone("Render: Backplates");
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
        if (name.empty()) return false;
        if (!load_backplate(ctx, name, wait_ms)) return false;
    }

    Texture_Swap_Chain& plate = ctx.textures[size_t(Texture_Name::Backplate_Texture)];
    if (plate.current_handle == 0 || plate.w == 0 || plate.h == 0) return false;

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
    use_program(ctx, p);
    dispatch_program(ctx, p, uint32_t(std::max<int64_t>(ctx.sim_ctx.render_size[0], 0)),
                     uint32_t(std::max<int64_t>(ctx.sim_ctx.render_size[1], 0)), 1);
    gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
    return true;
}

void backplate_cancel_read(Context& ctx) {
    if (ctx.backplate_read.request) end_read(ctx.backplate_read);
}

}  // namespace cindrova_simulator
