#include "cindrova2/simulator/simulator_run_filters.h"

#include <cmath>
#include <initializer_list>
#include <numbers>

#include "base/gl/gl.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/gpu_zone.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/simulator/uniforms.h"

namespace cindrova_simulator {

namespace {

using PT = Program_Type;

// The sector masks live once per process: K0_Texture keeps them between
// frames, and the blur is redone only when the sharpness changes.
Sector_Mask_State sector_state;

// One texture input of a pass: a chain and its slot.
struct Input {
    const Texture_Swap_Chain* chain;
    int64_t slot;
};

// Binds the inputs to texture units 0, 1, 2 and the output to image unit 0;
// the caller then sets the uniforms and calls finish_pass.
void bind_pass(Context& ctx, std::initializer_list<Input> inputs, const Texture_Swap_Chain& output, int64_t slot) {
    int unit = 0;
    for (const Input& in : inputs) bind_texture_chain(ctx, *in.chain, unit++, in.slot);
    bind_image_chain(ctx, output, 0, slot);
}

void finish_pass(Context& ctx, PT program, uint32_t w, uint32_t h) {
    dispatch_program(ctx, program, w, h, 1);
    // The next pass fetches what this one stored and may store where it fetched.
    gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
}

void set_canvas(Context& ctx, PT program, uint32_t w, uint32_t h) {
    set_uniform_1f(ctx, program, "cvsHeight", float(h));
    set_uniform_1f(ctx, program, "cvsWidth", float(w));
}

void copy_pass(Context& ctx, Input from, const Texture_Swap_Chain& to, int64_t slot, uint32_t w, uint32_t h) {
    bind_pass(ctx, {from}, to, slot);
    use_program(ctx, PT::Copy);
    finish_pass(ctx, PT::Copy, w, h);
}

void gaussian_pass(Context& ctx, PT program, Input from, const Texture_Swap_Chain& to, int64_t slot, float sigma,
                   bool force_alpha_one, uint32_t w, uint32_t h) {
    bind_pass(ctx, {from}, to, slot);
    set_uniform_1f(ctx, program, "sigma", sigma);
    set_uniform_bool(ctx, program, "force_alpha_one", force_alpha_one);
    finish_pass(ctx, program, w, h);
}

void akf_pass(Context& ctx, const Uniforms_Postprocess_Secondary& u, Input source, Input flow, Input masks,
              const Texture_Swap_Chain& to, int64_t slot, uint32_t w, uint32_t h) {
    const PT p = PT::Raytrace_Postprocess_Filter_AKF;
    bind_pass(ctx, {source, flow, masks}, to, slot);
    set_uniform_1f(ctx, p, "radius", u.post_proc_extra_AKF_radius);
    set_uniform_1f(ctx, p, "q", u.post_proc_extra_AKF_radius);
    set_uniform_1f(ctx, p, "alpha", 1.0f - u.post_proc_extra_AKF_anisotropy);
    set_canvas(ctx, p, w, h);
    finish_pass(ctx, p, w, h);
}

void fxdog_passes(Context& ctx, const Uniforms_Postprocess_Secondary& u, Input source, Input flow,
                  const Texture_Swap_Chain& work, uint32_t w, uint32_t h) {
    PT p = PT::Raytrace_Postprocess_Filter_P_FXDoG;
    bind_pass(ctx, {source, flow}, work, 0);
    set_uniform_1f(ctx, p, "sigma", u.post_proc_extra_P_FXDOG_sigma);
    set_uniform_1f(ctx, p, "k", u.post_proc_extra_P_FXDOG_k);
    set_uniform_1f(ctx, p, "p", u.post_proc_extra_P_FXDOG_p);
    set_canvas(ctx, p, w, h);
    finish_pass(ctx, p, w, h);

    p = PT::Raytrace_Postprocess_Filter_FXDoG;
    bind_pass(ctx, {{&work, 0}, flow}, work, 2);
    set_uniform_1f(ctx, p, "sigma_m", u.post_proc_extra_FXDOG_sigma_m);
    set_uniform_1f(ctx, p, "phi", u.post_proc_extra_FXDOG_contrast);
    set_uniform_1f(ctx, p, "epsilon", (1.0f - u.post_proc_extra_FXDOG_luminosity) * 150.0f);
    set_canvas(ctx, p, w, h);
    finish_pass(ctx, p, w, h);
}

// Makes sure the masks exist and slot 2 holds them blurred for the current
// sharpness.
void prepare_sector_masks(Context& ctx, float sharpness) {
    if (!sector_state.built) k0k1k2k3(ctx);
    // An ordered comparison: a NaN sharpness never triggers a blur.
    if (!(sharpness < sector_state.last_sharpness || sharpness > sector_state.last_sharpness)) return;
    sector_state.last_sharpness = sharpness;
    const Texture_Swap_Chain& k0 = ctx.textures[size_t(Texture_Name::K0_Texture)];
    const float sigma = sector_mask_sigma(sharpness);
    const uint32_t n = SECTOR_MASK_SIZE;
    gaussian_pass(ctx, PT::Raytrace_Postprocess_Filter_GAU_H, {&k0, 0}, k0, 1, sigma, false, n, n);
    gaussian_pass(ctx, PT::Raytrace_Postprocess_Filter_GAU_V, {&k0, 1}, k0, 2, sigma, false, n, n);
}

}  // namespace

std::vector<float> sector_masks() {
    const int n = SECTOR_MASK_SIZE;
    std::vector<float> rgba(size_t(SECTOR_MASK_COUNT * n * n), 0.0f);
    for (int k = 0; k < SECTOR_MASK_COUNT; k++)
        for (int y = 0; y < n; y++)
            for (int x = 0; x < n; x++) {
                const double xp = x - 16 + 0.5;
                const double yp = y - 16 + 0.5;
                const double r = std::sqrt(xp * xp + yp * yp);
                double t = std::atan2(yp, xp) * 0.5 / std::numbers::pi + k * 0.125;
                if (t > 0.5) t -= 1.0;
                if (t < -0.5) t += 1.0;
                rgba[size_t((y * n + x) * 4 + k)] = std::abs(t) <= 0.0625 && r < 16.0 ? 1.0f : 0.0f;
            }
    return rgba;
}

void k0k1k2k3(Context& ctx) {
    const std::vector<float> masks = sector_masks();
    upload_texture_chain(ctx, ctx.textures[size_t(Texture_Name::K0_Texture)], 0, SECTOR_MASK_SIZE, SECTOR_MASK_SIZE, 0,
                         masks.data());
    sector_state.built = true;
}

float sector_mask_sigma(float sharpness) { return (1.0f - sharpness) * 7.75f; }

Sector_Mask_State sector_mask_state() { return sector_state; }

void forget_sector_masks() { sector_state = Sector_Mask_State{}; }

void do_raymarch_postprocess_extra(Context& ctx, Texture_Swap_Chain& image, Texture_Swap_Chain& work) {
    const Uniforms_Postprocess_Secondary& u = ctx.sim_ctx.uniforms_postprocess_secondary;
    if (u.rendering_style == int32_t(Rendering_Style::Realistic)) return;
    // A stored value outside the enumeration runs no pass, like Pixelized.
    const bool known = u.rendering_style > 0 && u.rendering_style <= int32_t(Rendering_Style::Colored_thick_strokes);
    const auto style = known ? Rendering_Style(u.rendering_style) : Rendering_Style::Pixelized;

    Gpu_Zone zone("Render: Raymarch Extra Postprocess");
    const uint32_t w = uint32_t(ctx.sim_ctx.render_size[0]);
    const uint32_t h = uint32_t(ctx.sim_ctx.render_size[1]);
    const Input s1{&image, 1};
    const Input w0{&work, 0}, w1{&work, 1}, w2{&work, 2};
    // One filter from S1 into W0 with the canvas size and its own uniforms,
    // then W0 copied back into S1.
    auto single_pass = [&](PT p, auto&& set_uniforms) {
        bind_pass(ctx, {s1}, work, 0);
        set_canvas(ctx, p, w, h);
        set_uniforms(p);
        finish_pass(ctx, p, w, h);
        copy_pass(ctx, w0, image, 1, w, h);
    };

    switch (style) {
    case Rendering_Style::Realistic:
    case Rendering_Style::Pixelized: return;
    case Rendering_Style::Edge_detect_filter:
        single_pass(PT::Raytrace_Postprocess_Filter_EdgeDetect, [&](PT p) {
            set_uniform_3f(ctx, p, "edge_detect_color", u.edge_detect_color);
            set_uniform_1f(ctx, p, "edge_detect_ramp", u.edge_detect_ramp);
            set_uniform_1i(ctx, p, "edge_detect_style", u.edge_detect_style);
            set_uniform_1f(ctx, p, "edge_detect_base", u.edge_detect_base);
        });
        return;
    case Rendering_Style::Chromatic_abberation:
        single_pass(PT::Raytrace_Postprocess_Filter_ChromaticAbberations, [&](PT p) {
            set_uniform_1f(ctx, p, "chromatic_abb_distort", u.chromatic_abb_distort);
            set_uniform_1i(ctx, p, "chromatic_abb_iterations", u.chromatic_abb_iterations);
        });
        return;
    case Rendering_Style::Kuwahara:
        single_pass(PT::Raytrace_Postprocess_Filter_Kuwahara, [&](PT p) {
            set_uniform_1f(ctx, p, "kuwahara_intensity", u.kuwahara_intensity);
            set_uniform_1f(ctx, p, "kuwahara_radius", u.post_proc_extra_AKF_radius);
        });
        return;
    case Rendering_Style::Anisotropic_Kuwahara:
    case Rendering_Style::Colored_thin_strokes:
    case Rendering_Style::Thick_strokes:
    case Rendering_Style::High_contrast_strokes:
    case Rendering_Style::Colored_thick_strokes: break;
    }

    prepare_sector_masks(ctx, u.post_proc_extra_AKF_sharpness);

    // The flow field: structure tensor, smoothed, then its eigenvectors. W1
    // holds the flow map for every pass below (texture unit 1).
    bind_pass(ctx, {s1}, work, 0);
    use_program(ctx, PT::Raytrace_Postprocess_Filter_SST);
    finish_pass(ctx, PT::Raytrace_Postprocess_Filter_SST, w, h);
    gaussian_pass(ctx, PT::Raytrace_Postprocess_Filter_GAU_H, w0, work, 1, u.post_proc_extra_GAU_sigma, true, w, h);
    gaussian_pass(ctx, PT::Raytrace_Postprocess_Filter_GAU_V, w1, work, 0, u.post_proc_extra_GAU_sigma, true, w, h);
    bind_pass(ctx, {w0}, work, 1);
    use_program(ctx, PT::Raytrace_Postprocess_Filter_TFM);
    finish_pass(ctx, PT::Raytrace_Postprocess_Filter_TFM, w, h);

    const Texture_Swap_Chain& k0 = ctx.textures[size_t(Texture_Name::K0_Texture)];
    switch (style) {
    case Rendering_Style::Anisotropic_Kuwahara:
        akf_pass(ctx, u, s1, w1, {&k0, 2}, work, 0, w, h);
        copy_pass(ctx, w0, image, 1, w, h);
        break;
    case Rendering_Style::Colored_thin_strokes: {
        const PT p = PT::Raytrace_Postprocess_Filter_LIC;
        bind_pass(ctx, {s1, w1}, work, 0);
        set_uniform_1f(ctx, p, "sigma", u.post_proc_extra_LIC_sigma);
        set_canvas(ctx, p, w, h);
        finish_pass(ctx, p, w, h);
        copy_pass(ctx, w0, image, 1, w, h);
        break;
    }
    case Rendering_Style::Thick_strokes:
        fxdog_passes(ctx, u, s1, w1, work, w, h);
        copy_pass(ctx, w2, image, 1, w, h);
        break;
    case Rendering_Style::High_contrast_strokes: {
        PT p = PT::Raytrace_Postprocess_Filter_P_FDoG;
        bind_pass(ctx, {s1, w1}, work, 0);
        set_uniform_1f(ctx, p, "sigma_e", u.post_proc_extra_P_FDOG_sigma_e);
        set_uniform_1f(ctx, p, "sigma_r", u.post_proc_extra_P_FDOG_sigma_r);
        set_uniform_1f(ctx, p, "tau", u.post_proc_extra_P_FDOG_tau);
        set_canvas(ctx, p, w, h);
        finish_pass(ctx, p, w, h);
        p = PT::Raytrace_Postprocess_Filter_FDoG;
        bind_pass(ctx, {w0, w1}, work, 2);
        set_uniform_1f(ctx, p, "sigma_m", u.post_proc_extra_FDOG_sigma_m);
        set_uniform_1f(ctx, p, "phi", u.post_proc_extra_FDOG_phi);
        set_canvas(ctx, p, w, h);
        finish_pass(ctx, p, w, h);
        copy_pass(ctx, w2, image, 1, w, h);
        break;
    }
    case Rendering_Style::Colored_thick_strokes:
        fxdog_passes(ctx, u, s1, w1, work, w, h);
        // The unblurred masks: the sharpness setting does not reach this style.
        akf_pass(ctx, u, s1, w1, {&k0, 0}, work, 0, w, h);
        bind_pass(ctx, {w0, w2}, image, 1);
        use_program(ctx, PT::Raytrace_Postprocess_Filter_Abstraction);
        finish_pass(ctx, PT::Raytrace_Postprocess_Filter_Abstraction, w, h);
        break;
    default: break;
    }
}

}  // namespace cindrova_simulator
