#include "cindrova2/simulator/simulator_run_histograms.h"

#include <algorithm>
#include <cmath>

#include "base/gl/gl.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/gpu_zone.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/simulator/textures.h"
#include "cindrova2/simulator/uniforms.h"

namespace cindrova_simulator {

extern const double histogram_base_bin_width[HISTOGRAM_KINDS] = {0.01, 100.0, 0.01, 0.01};

namespace {

using PT = Program_Type;

void clear_bins(uint32_t buffer) {
    const uint32_t zero = 0;
    gl::glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    gl::glClearBufferData(GL_SHADER_STORAGE_BUFFER, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, &zero);
    gl::glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
}

}  // namespace

uint32_t create_histogram_buffer() {
    uint32_t buffer = 0;
    gl::glGenBuffers(1, &buffer);
    gl::glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    gl::glBufferData(GL_SHADER_STORAGE_BUFFER, HISTOGRAM_BUFFER_BYTES, nullptr, GL_STATIC_DRAW);
    gl::glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    clear_bins(buffer);
    return buffer;
}

void compute_histograms(Context& ctx, uint32_t bin_buffer, const float bin_width[HISTOGRAM_KINDS]) {
    Gpu_Zone zone("Compute Histograms");
    const PT p = PT::Histograms;
    const Texture_Swap_Chain& volume = ctx.textures[size_t(Texture_Name::Advection)];
    clear_bins(bin_buffer);
    bind_texture(ctx, Texture_Name::Advection, 0, 1);
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, bin_buffer);
    const int32_t size[3] = {int32_t(volume.w), int32_t(volume.h), int32_t(volume.d)};
    set_uniform_3i(ctx, p, "size", size);
    set_uniform_4f(ctx, p, "bin_size", bin_width);
    use_program(ctx, p);
    dispatch_program(ctx, p, volume.w, volume.h, volume.d);
    // The drawing reads the counts from the storage buffer.
    gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT);
}

void draw_histogram(Context& ctx, uint32_t bin_buffer, uint32_t picture, int kind, double range_lo, double range_hi,
                    double bin_width, double y_scale, bool log_y) {
    Gpu_Zone zone("Draw Histograms");
    const PT p = PT::Histogram_Draw;
    const Texture_Swap_Chain& volume = ctx.textures[size_t(Texture_Name::Advection)];
    double total = double(volume.w) * double(volume.h) * double(volume.d);
    if (log_y) total = std::log10(total);
    gl::glBindImageTexture(0, picture, 0, GL_TRUE, 0, GL_WRITE_ONLY, GL_RGBA8);
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, bin_buffer);
    set_uniform_1i(ctx, p, "bin_offset", std::clamp(kind, 0, HISTOGRAM_KINDS - 1) * HISTOGRAM_BINS);
    const float pixel_to_hist[2] = {float(HISTOGRAM_BINS) / HISTOGRAM_IMAGE_W,
                                    float(total / (y_scale * HISTOGRAM_IMAGE_H))};
    set_uniform_2f(ctx, p, "pixel_to_hist", pixel_to_hist);
    const float bounds[2] = {float(range_lo / bin_width), float(range_hi / bin_width)};
    set_uniform_2f(ctx, p, "bounds", bounds);
    set_uniform_bool(ctx, p, "log_y", log_y);
    use_program(ctx, p);
    dispatch_program(ctx, p, HISTOGRAM_IMAGE_W, HISTOGRAM_IMAGE_H, 1);
    gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
}

}  // namespace cindrova_simulator
