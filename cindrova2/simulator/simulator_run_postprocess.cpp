#include "cindrova2/simulator/simulator_run_postprocess.h"

#include <algorithm>
#include <string>

#include "base/gl/gl.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/gpu_zone.h"
#include "cindrova2/simulator/program_features.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/simulator/uniforms.h"

namespace cindrova_simulator {

namespace {

using TN = Texture_Name;
using PT = Program_Type;

// After a pass: the passes after it fetch what it stored, and store where it
// fetched or stored (their stores wait for its accesses behind the image bit).
void fetch_barrier() { gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT); }

// Before a pass that loads what the passes before it stored, through image
// units as well as texture fetches.
void load_barrier() { gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT); }

TN bloom_level(int level) { return TN(int(TN::Render_Bloom0) + level); }

const char* const bloom_chain_defines = "#define BLOOM_CHAIN 1\n";

// The chain binds both slots of every level at once: more image units than
// GL 4.5 guarantees (8), so it runs only where the driver has them.
bool bloom_chain_fits() {
    GLint units = 0, uniforms = 0;
    gl::glGetIntegerv(GL_MAX_IMAGE_UNITS, &units);
    gl::glGetIntegerv(GL_MAX_COMPUTE_IMAGE_UNIFORMS, &uniforms);
    return std::min(units, uniforms) >= 2 * BLOOM_LEVELS;
}

// Whether the chain's variant is compiled and linked (it is compiled on
// first use); the entry holds the general program again afterwards. A
// variant that failed is never dispatched: the levels run one by one.
bool bloom_chain_linked(Context& ctx) {
    specialize_program_keeping_uniforms(ctx, PT::Bloom_Select_Color, bloom_chain_defines);
    const bool linked = ctx.specializations.current[size_t(PT::Bloom_Select_Color)] == bloom_chain_defines;
    specialize_program_keeping_uniforms(ctx, PT::Bloom_Select_Color, "");
    return linked;
}

void dispatch_render_size(Context& ctx, PT p) {
    const int64_t* s = ctx.sim_ctx.render_size;
    use_program(ctx, p);
    dispatch_program(ctx, p, uint32_t(std::clamp<int64_t>(s[0], 0, INT32_MAX)),
                     uint32_t(std::clamp<int64_t>(s[1], 0, INT32_MAX)), 1);
    fetch_barrier();
}

// The secondary pass's settings, to the program of `p` that runs its steps.
// A post-process that runs them in its own pass is compiled for the steps the
// settings use (`joined`): it gets only the settings those steps read.
void send_secondary(Context& ctx, PT p, const Uniforms_Postprocess_Secondary& s, bool joined) {
    const Uniform_Map* reads = joined ? program_uniforms(ctx.programs[size_t(p)]) : nullptr;
    auto wanted = [&](std::string_view name) { return !reads || reads->find(name) != reads->end(); };
    if (wanted("tonemap_dithering")) set_uniform_1f(ctx, p, "tonemap_dithering", s.tonemap_dithering);
    if (wanted("rendering_style")) set_uniform_1i(ctx, p, "rendering_style", s.rendering_style);
    if (wanted("quantization_RGB")) set_uniform_1i(ctx, p, "quantization_RGB", s.quantization_RGB);
    if (wanted("pixel_size")) set_uniform_1i(ctx, p, "pixel_size", s.pixel_size);
    if (wanted("dither_type")) set_uniform_1i(ctx, p, "dither_type", s.dither_type);
    if (wanted("quantization_dithering")) set_uniform_1f(ctx, p, "quantization_dithering", s.quantization_dithering);
    if (wanted("quantization_Hue")) set_uniform_1i(ctx, p, "quantization_Hue", s.quantization_Hue);
    if (wanted("quantization_Value")) set_uniform_1i(ctx, p, "quantization_Value", s.quantization_Value);
    if (wanted("quantization_Saturation")) set_uniform_1i(ctx, p, "quantization_Saturation", s.quantization_Saturation);
    if (wanted("kuwahara_intensity")) set_uniform_1f(ctx, p, "kuwahara_intensity", s.kuwahara_intensity);
    if (wanted("chromatic_abb_distort")) set_uniform_1f(ctx, p, "chromatic_abb_distort", s.chromatic_abb_distort);
    if (wanted("chromatic_abb_iterations"))
        set_uniform_1i(ctx, p, "chromatic_abb_iterations", s.chromatic_abb_iterations);
    if (wanted("edge_detect_color")) set_uniform_3f(ctx, p, "edge_detect_color", s.edge_detect_color);
    if (wanted("edge_detect_ramp")) set_uniform_1f(ctx, p, "edge_detect_ramp", s.edge_detect_ramp);
    if (wanted("edge_detect_style")) set_uniform_1i(ctx, p, "edge_detect_style", s.edge_detect_style);
    if (wanted("edge_detect_base")) set_uniform_1f(ctx, p, "edge_detect_base", s.edge_detect_base);
    if (wanted("vignette_width")) set_uniform_1i(ctx, p, "vignette_width", s.vignette_width);
    if (wanted("vignette_offset")) set_uniform_1i(ctx, p, "vignette_offset", s.vignette_offset);
    if (wanted("vignette_roundness")) set_uniform_1f(ctx, p, "vignette_roundness", s.vignette_roundness);
    if (wanted("vignette_intensity")) set_uniform_1f(ctx, p, "vignette_intensity", s.vignette_intensity);
    if (wanted("remap_ramp")) set_uniform_1f(ctx, p, "remap_ramp", s.remap_ramp);
    if (wanted("remap_dither_intensity")) set_uniform_1f(ctx, p, "remap_dither_intensity", s.remap_dither_intensity);
    if (wanted("remap_style")) set_uniform_1i(ctx, p, "remap_style", s.remap_style);
    if (wanted("remap_dither_type")) set_uniform_1i(ctx, p, "remap_dither_type", s.remap_dither_type);
    if (wanted("remap_dither_size")) set_uniform_1i(ctx, p, "remap_dither_size", s.remap_dither_size);
    if (wanted("remap_weight_channels")) set_uniform_bool(ctx, p, "remap_weight_channels", s.remap_weight_channels);
}

}  // namespace

void do_bloom(Context& ctx, const Texture_Swap_Chain& source, int64_t source_slot, uint64_t chain_pixels) {
    Simulation_Context& sim = ctx.sim_ctx;
    if (!(sim.bloom_intensity > 0)) return;
    Part_Zone zone("Render: Bloom");
    set_uniform_1i(ctx, PT::Bloom_Select_Color, "frame_count", int32_t(sim.frameID));
    set_uniform_1i(ctx, PT::Bloom_Select_Color, "frame_oddness", int32_t(sim.frame_oddness));
    load_barrier();
    // The levels from the first of at most `chain_pixels` pixels on run in
    // one work group (the levels halve, so the rest are smaller still).
    // The chain is a variant of its own: with every program general, none.
    int chain_from = BLOOM_LEVELS;
    while (chain_from > 0 && program_specialization()) {
        const uint32_t* size = ctx.textures[size_t(bloom_level(chain_from - 1))].size;
        if (uint64_t(size[0]) * size[1] > chain_pixels) break;
        chain_from--;
    }
    if (chain_from < BLOOM_LEVELS && !(bloom_chain_fits() && bloom_chain_linked(ctx))) chain_from = BLOOM_LEVELS;
    for (int level = 0; level < chain_from; level++) {
        const TN b = bloom_level(level);
        const uint32_t* size = ctx.textures[size_t(b)].size;
        set_uniform_1i(ctx, PT::Bloom_Select_Color, "level", level);
        if (level == 0)
            bind_image_chain_for_reading(ctx, source, 1, source_slot);
        else
            bind_image_for_reading(ctx, bloom_level(level - 1), 1, 0);
        // The blocks' size as the selection finds it, compiled in where both
        // axes agree.
        const uint32_t* above = level == 0 ? nullptr : ctx.textures[size_t(bloom_level(level - 1))].size;
        const uint32_t source_size[2] = {above ? above[0] : source.w, above ? above[1] : source.h};
        uint32_t block[2];
        for (int k = 0; k < 2; k++) block[k] = std::clamp(source_size[k] / std::max(size[k], 1u), 1u, 4u);
        const bool block_known = program_specialization() && block[0] == block[1];
        const std::string format =
            image_format_define("ABOVE", level == 0 ? source : ctx.textures[size_t(bloom_level(level - 1))]);
        if (block_known || !format.empty())
            specialize_program_keeping_uniforms(
                ctx, PT::Bloom_Select_Color,
                (block_known ? "#define BLOOM_BLOCK " + std::to_string(block[0]) + "\n" : std::string()) + format);
        bind_image(ctx, b, 0, 0);
        use_program(ctx, PT::Bloom_Select_Color);
        dispatch_program(ctx, PT::Bloom_Select_Color, size[0], size[1], 1);
        load_barrier();
        if (block_known || !format.empty()) specialize_program_keeping_uniforms(ctx, PT::Bloom_Select_Color, "");

        // The blurs one axis a pass: on the rasteriser a pass that blurs both
        // through shared memory waits at its barrier longer than a second
        // pass costs.
        bind_image_for_reading(ctx, b, 1, 0);
        bind_image(ctx, b, 0, 1);
        use_program(ctx, PT::Bloom_H_Blur);
        dispatch_program(ctx, PT::Bloom_H_Blur, size[0], size[1], 1);
        load_barrier();

        bind_image_for_reading(ctx, b, 1, 1);
        bind_image(ctx, b, 0, 0);
        use_program(ctx, PT::Bloom_V_Blur);
        dispatch_program(ctx, PT::Bloom_V_Blur, size[0], size[1], 1);
        load_barrier();
    }
    if (chain_from == BLOOM_LEVELS) return;
    const PT chain = PT::Bloom_Select_Color;
    specialize_program_keeping_uniforms(ctx, chain, bloom_chain_defines);
    set_uniform_1i(ctx, chain, "first_level", chain_from);
    if (chain_from == 0)
        bind_texture_chain(ctx, source, 0, source_slot);
    else
        bind_texture(ctx, bloom_level(chain_from - 1), 0, 0);
    for (int level = 0; level < BLOOM_LEVELS; level++) {
        bind_image(ctx, bloom_level(level), level, 0);
        bind_image(ctx, bloom_level(level), BLOOM_LEVELS + level, 1);
    }
    gl::glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    // One work group: the program's local size.
    dispatch_program(ctx, chain, 16, 16, 1);
    fetch_barrier();
    specialize_program_keeping_uniforms(ctx, chain, "");
}

bool postprocess_takes_secondary(const Context& ctx) {
    const Simulation_Context& sim = ctx.sim_ctx;
    const Uniforms_Postprocess_Secondary& s = sim.uniforms_postprocess_secondary;
    const bool pixelized = s.rendering_style == int32_t(Rendering_Style::Pixelized) && s.pixel_size > 1;
    return program_specialization() && s.rendering_style == int32_t(Rendering_Style::Realistic) && !pixelized;
}

void do_raymarch_postprocess(Context& ctx, const Texture_Swap_Chain& source, int64_t source_slot,
                             const Texture_Swap_Chain& destination, const float image_size[2],
                             const float camera_pixel_offset[2], bool volume_and_particles,
                             std::optional<bool> secondary_reset_alpha, int64_t destination_slot) {
    Part_Zone zone("Render: Raymarch Postprocess");
    const PT p = PT::Raytrace_Postprocess;
    const Uniforms_Postprocess& u = ctx.sim_ctx.uniforms_postprocess;
    std::string defines = "#define POSTPROCESS_TONEMAP " + std::to_string(u.hdr_tonemapping_mode) + "\n";
    if (!(u.bloom_intensity > 0.0f)) defines += "#define POSTPROCESS_BLOOM 0\n";
    const Uniforms_Postprocess_Secondary& s = ctx.sim_ctx.uniforms_postprocess_secondary;
    if (secondary_reset_alpha) defines += "#define POSTPROCESS_SECONDARY 1\n" + secondary_postprocess_defines(s);
    defines += image_format_define("SOURCE", source);
    specialize_program_keeping_uniforms(ctx, p, defines);
    set_uniforms_postprocess(ctx, p, u);
    for (int level = 0; level < BLOOM_LEVELS; level++) bind_texture(ctx, bloom_level(level), 1 + level, 0);
    load_barrier();
    bind_image_chain_for_reading(ctx, source, 1, source_slot);
    bind_image_chain(ctx, destination, 0, destination_slot);
    set_uniform_2f(ctx, p, "image_size", image_size);
    set_uniform_2f(ctx, p, "camera_pixel_offset", camera_pixel_offset);
    set_uniform_bool(ctx, p, "volume_and_particles", volume_and_particles);
    if (secondary_reset_alpha) {
        send_secondary(ctx, p, s, true);
        bind_texture(ctx, TN::Gradient_Array_Texture, 7, 0);
        set_uniform_bool(ctx, p, "reset_alpha", *secondary_reset_alpha);
    }
    dispatch_render_size(ctx, p);
}

void do_raymarch_sdf_postprocess(Context& ctx, const Texture_Swap_Chain& chain, int64_t read_slot, int64_t write_slot,
                                 bool enable_fxaa_export, bool force_fxaa_always,
                                 std::optional<bool> secondary_reset_alpha) {
    Part_Zone zone("Render: Raymarch SDF FXAA Postprocess");
    const PT p = PT::Raytrace_Postprocess_FXAA;
    const bool viewport_fxaa = ctx.sim_ctx.viewport_SDF_aa == SDF_Aa_Mode::FXAA;
    // Without anti-aliasing the pass is a copy.
    const bool active = viewport_fxaa || enable_fxaa_export || force_fxaa_always;
    const Uniforms_Postprocess_Secondary& s = ctx.sim_ctx.uniforms_postprocess_secondary;
    std::string defines = active ? "" : "#define FXAA_ACTIVE 0\n";
    if (secondary_reset_alpha) defines += "#define FXAA_SECONDARY 1\n" + secondary_postprocess_defines(s);
    defines += image_format_define("SOURCE", chain);
    specialize_program_keeping_uniforms(ctx, p, defines);
    load_barrier();
    bind_image_chain_for_reading(ctx, chain, 1, read_slot);
    bind_image_chain(ctx, chain, 0, write_slot);
    bind_texture(ctx, TN::Render, 1, 1);
    bind_texture(ctx, TN::Render_Opaque, 2, 0);
    set_uniform_bool(ctx, p, "enable_fxaa", viewport_fxaa);
    set_uniform_bool(ctx, p, "enable_fxaa_export", enable_fxaa_export);
    set_uniform_bool(ctx, p, "force_fxaa_always", force_fxaa_always);
    set_uniform_1f(ctx, p, "upscale", 1.0f);
    if (secondary_reset_alpha) {
        send_secondary(ctx, p, s, true);
        bind_texture(ctx, TN::Gradient_Array_Texture, 3, 0);
        set_uniform_bool(ctx, p, "reset_alpha", *secondary_reset_alpha);
    }
    dispatch_render_size(ctx, p);
}

void do_raymarch_postprocess_secondary(Context& ctx, const Texture_Swap_Chain& chain, bool reset_alpha) {
    Part_Zone zone("Render: Raymarch Secondary Postprocess");
    const PT p = PT::Raytrace_Postprocess_Sec;
    const Uniforms_Postprocess_Secondary& s = ctx.sim_ctx.uniforms_postprocess_secondary;
    specialize_program_keeping_uniforms(ctx, p, secondary_postprocess_defines(s));
    send_secondary(ctx, p, s, false);
    bind_texture_chain(ctx, chain, 0, 1);
    bind_texture(ctx, TN::Gradient_Array_Texture, 1, 0);
    bind_image_chain(ctx, chain, 0, 0);
    set_uniform_bool(ctx, p, "reset_alpha", reset_alpha);
    dispatch_render_size(ctx, p);
}

}  // namespace cindrova_simulator
