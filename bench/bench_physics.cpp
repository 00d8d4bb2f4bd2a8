#include "bench/bench_physics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/gl/gl.h"
#include "bench/bench_scene.h"
#include "cindrova2/simulator/simulator_run.h"
#include "cindrova2/simulator/simulator_run_projection.h"
#include "cindrova2/simulator/simulator_run_parts.h"
#include "cindrova2/simulator/textures.h"

namespace bench {

namespace cs = cindrova_simulator;
using TN = cs::Texture_Name;

namespace {

struct Field_Stats {
    double rms = 0, max = 0, sum = 0;
};

std::vector<float> read_chain(cs::Context& ctx, TN name, int64_t slot, int components) {
    gl::glFinish();
    cs::Texture_Swap_Chain& c = ctx.textures[size_t(name)];
    std::vector<float> data(size_t(c.w) * c.h * c.d * size_t(components));
    gl::glGetTextureImage(GLuint(cs::get_texture_chain_handle(c, slot)), 0, components == 1 ? GL_RED : GL_RGBA,
                          GL_FLOAT, GLsizei(data.size() * sizeof(float)), data.data());
    return data;
}

Field_Stats stats(const std::vector<float>& v, int components, int lane) {
    Field_Stats s;
    const size_t n = v.size() / size_t(components);
    for (size_t i = 0; i < n; i++) {
        const double x = v[i * size_t(components) + size_t(lane)];
        s.rms += x * x;
        s.max = std::max(s.max, std::fabs(x));
        s.sum += x;
    }
    s.rms = n ? std::sqrt(s.rms / double(n)) : 0;
    return s;
}

// The divergence the projection has to remove from the current velocity
// (the injected expansion taken off), on the collision voxels of this step.
Field_Stats divergence(cs::Context& ctx) {
    cs::do_divergence(ctx, true, false);
    return stats(read_chain(ctx, TN::Divergence, 0, 1), 1, 0);
}

double residual_rms(cs::Context& ctx) {
    cs::do_projection_residual(ctx, TN::Pressure, TN::Divergence, TN::Collision0, TN::Pressure, 0);
    return stats(read_chain(ctx, TN::Pressure, 1, 1), 1, 0).rms;
}

// The half float nearest above |v| minus the one below (2^-24 among the
// subnormals).
double half_spacing(double v) {
    v = std::fabs(v);
    return v < 6.103515625e-05 ? std::ldexp(1.0, -24) : std::ldexp(1.0, int(std::floor(std::log2(v))) - 10);
}

// What storing a field in half floats alone costs the projection, measured
// on the grid's interior (two voxels from the box, where the stencils are
// the plain ones): the rms of the pressure operator applied to a rounding
// error of each pressure voxel, and of the divergence of a rounding error
// of each velocity component, the errors drawn evenly within half a
// spacing either side (round to nearest).
struct Rounding_Floor {
    double pressure = 0, velocity = 0;
};

Rounding_Floor rounding_floor(cs::Context& ctx) {
    const auto p = read_chain(ctx, TN::Pressure, 0, 1);
    const auto v = read_chain(ctx, TN::Velocity, 0, 4);
    const cs::Texture_Swap_Chain& c = ctx.textures[size_t(TN::Pressure)];
    const long w = long(c.w), h = long(c.h), d = long(c.d);
    uint32_t seed = 1;
    auto error = [&](double value) {
        seed = seed * 1664525u + 1013904223u;
        return (double(seed >> 8) / 16777216.0 - 0.5) * half_spacing(value);
    };
    std::vector<double> dp(p.size()), dv(v.size());
    for (size_t i = 0; i < p.size(); i++) dp[i] = error(p[i]);
    for (size_t i = 0; i < v.size(); i++) dv[i] = error(v[i]);
    auto at = [&](long x, long y, long z) { return size_t((z * h + y) * w + x); };
    Rounding_Floor f;
    double count = 0;
    for (long z = 2; z < d - 2; z++)
        for (long y = 2; y < h - 2; y++)
            for (long x = 2; x < w - 2; x++) {
                const double a = 0.25 * (dp[at(x - 2, y, z)] + dp[at(x + 2, y, z)] + dp[at(x, y - 2, z)] +
                                         dp[at(x, y + 2, z)] + dp[at(x, y, z - 2)] + dp[at(x, y, z + 2)]) -
                                 1.5 * dp[at(x, y, z)];
                const double div =
                    0.5 * (dv[4 * at(x + 1, y, z)] - dv[4 * at(x - 1, y, z)] + dv[4 * at(x, y + 1, z) + 1] -
                           dv[4 * at(x, y - 1, z) + 1] + dv[4 * at(x, y, z + 1) + 2] - dv[4 * at(x, y, z - 1) + 2]);
                f.pressure += a * a;
                f.velocity += div * div;
                count++;
            }
    if (count > 0) {
        f.pressure = std::sqrt(f.pressure / count);
        f.velocity = std::sqrt(f.velocity / count);
    }
    return f;
}

// One step without its projection: the velocity is left as the projection
// would find it, and the projection settings are kept for it.
void step_unprojected(cindrova2::Project* project, cs::Context* ctx, double time) {
    cs::Simulation_Context& sim = ctx->sim_ctx;
    int64_t iterations = 0;
    decltype(sim.projection_recipe) recipe{};
    simulate_frame(project, ctx, time, [&](cs::Context* c) {
        iterations = c->sim_ctx.projection_iterations;
        recipe = c->sim_ctx.projection_recipe;
        c->sim_ctx.projection_iterations = 0;
        c->sim_ctx.projection_recipe = {};
    });
    sim.projection_iterations = iterations;
    sim.projection_recipe = recipe;
}

}  // namespace

void print_physics(cindrova2::Project* project, cs::Context* ctx, int& frame, double dt) {
    cs::Simulation_Context& sim = ctx->sim_ctx;

    // Divergence before and after one projection, with the step's settings.
    step_unprojected(project, ctx, frame++ * dt);
    cs::do_prepare_collision(*ctx);
    const Field_Stats before = divergence(*ctx);
    const auto velocity_before = read_chain(*ctx, TN::Velocity, 0, 4);
    cs::do_pressure_projection(ctx);
    const double left = residual_rms(*ctx);
    const Field_Stats after = divergence(*ctx);
    std::printf("physics: residual left by the projection's solve rms %.3e\n", left);
    std::printf("physics: velocity divergence before projection rms %.3e max %.3e, after rms %.3e max %.3e "
                "(rms falls %.1fx)\n",
                before.rms, before.max, after.rms, after.max, after.rms > 0 ? before.rms / after.rms : INFINITY);
    std::printf("physics: the projection leaves %.2f%% of the incoming divergence (rms), its solve a residual of %.2f%%\n",
                before.rms > 0 ? 100 * after.rms / before.rms : 0.0, before.rms > 0 ? 100 * left / before.rms : 0.0);
    {
        // The floor no solve gets under: both fields are stored as half floats.
        const Rounding_Floor f = rounding_floor(*ctx);
        const double share = before.rms > 0 ? 100 / before.rms : 0.0;
        std::printf(
            "physics: rounding to half floats alone leaves %.2f%% (the pressure's, a residual rms %.3e) and "
            "%.2f%% (the velocity's, rms %.3e) of the incoming divergence, together %.2f%%\n",
            share * f.pressure, f.pressure, share * f.velocity, f.velocity, share * std::hypot(f.pressure, f.velocity));
    }

    // The residual through the V-cycles of this projection, one at a time,
    // from the same velocity.
    {
        cs::Texture_Swap_Chain& v = ctx->textures[size_t(TN::Velocity)];
        gl::glTextureSubImage3D(GLuint(v.current_handle), 0, 0, 0, 0, GLsizei(v.w), GLsizei(v.h), GLsizei(v.d),
                                GL_RGBA, GL_FLOAT, velocity_before.data());
        const int64_t cycles = std::max<int64_t>(sim.multigrid_iterations, 1);
        const int64_t sor = sim.sor_iterations, correction = sim.correction_iterations;
        const bool leak = sim.prevent_velocity_leakage;
        cs::do_divergence(*ctx, true, true);
        double r = residual_rms(*ctx);
        std::printf("physics: residual rms %.3e from rest;", r);
        sim.multigrid_iterations = 1;
        sim.sor_iterations = sim.correction_iterations = 0;
        sim.prevent_velocity_leakage = false;
        for (int64_t c = 0; c < cycles; c++) {
            cs::do_multigrid(*ctx);
            const double next = residual_rms(*ctx);
            std::printf(" V-cycle %lld cuts it %.1fx;", (long long)c, next > 0 ? r / next : INFINITY);
            r = next;
        }
        sim.multigrid_iterations = cycles;
        sim.sor_iterations = sor;
        sim.correction_iterations = correction;
        sim.prevent_velocity_leakage = leak;
        std::printf("\n");
        cs::do_gradient(*ctx);
    }

    // Smoke in a closed box: every wall blocked, nothing injected (the
    // emitters' programs skipped, and the particles inject nothing), so only
    // advection, diffusion and the projection move it. The emitters'
    // programs write the expansion the projection keeps: with them skipped it
    // is cleared as they would leave it without emitters, or the last
    // injecting step's expansion would go on swelling the smoke.
    auto closed = [](cs::Context* c) {
        cs::Simulation_Context& s = c->sim_ctx;
        s.blocking_floor = s.blocking_ceiling = s.blocking_minus_x = s.blocking_plus_x = true;
        s.blocking_minus_y = s.blocking_plus_y = true;
        s.uniforms_distance_ops_max_depth = 22;
        for (auto& emitter : s.particles_emitters_data) emitter.part_injection = false;
        cs::do_set_value(c, TN::Extra_Divergence, 0, 0.0f);
    };
    // The step that closes the box still moves the smoke with the open box's
    // velocity (inflow through the faces, the emitters' expansion, which an
    // advected amount takes as a gain); the steps after it show what the
    // closed box keeps.
    double total = stats(read_chain(*ctx, TN::Advection, 0, 4), 4, 0).sum;
    std::vector<double> change;
    for (int i = 0; i < 6; i++) {
        simulate_frame(project, ctx, frame++ * dt, closed);
        const double next = stats(read_chain(*ctx, TN::Advection, 0, 4), 4, 0).sum;
        if (total != 0) change.push_back((next - total) / std::fabs(total));
        total = next;
    }
    std::printf("physics: total smoke in a closed box (no injection) changes in the step that closes it by");
    for (size_t i = 0; i < change.size(); i++)
        std::printf(i == 1 ? ", then per step by %+.3f%%" : " %+.3f%%", 100 * change[i]);
    std::printf("\n");
}

namespace {

const char* TRILINEAR_PASS = R"(#version 440 core
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;
layout(binding = 0) uniform sampler3D velocity;
layout(binding = 1) uniform sampler3D advected;
layout(rgba16f, binding = 0) writeonly uniform image3D result;
uniform float dt;   // the step in voxels per unit of velocity
void main() {
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    ivec3 n = imageSize(result);
    if (any(greaterThanEqual(cell, n))) return;
    vec3 back = vec3(cell) + 0.5 - dt * texelFetch(velocity, cell, 0).xyz;
    imageStore(result, cell, textureLod(advected, back / vec3(n), 0.0));
}
)";

}  // namespace

double trilinear_pass_ms(cs::Context* ctx) {
    if (!gl::glQueryCounter || !gl::glCreateShaderProgramv) return -1;
    const GLuint program = gl::glCreateShaderProgramv(GL_COMPUTE_SHADER, 1, &TRILINEAR_PASS);
    GLint linked = 0;
    gl::glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        gl::glDeleteProgram(program);
        return -1;
    }
    const cs::Texture_Swap_Chain& adv = ctx->textures[size_t(TN::Advection)];
    GLuint target = 0;
    gl::glCreateTextures(GL_TEXTURE_3D, 1, &target);
    gl::glTextureStorage3D(target, 1, GL_RGBA16F, GLsizei(adv.w), GLsizei(adv.h), GLsizei(adv.d));
    gl::glUseProgram(program);
    gl::glProgramUniform1f(program, gl::glGetUniformLocation(program, "dt"),
                           100.0f * ctx->sim_ctx.advection_uniforms.sim.dt);
    gl::glBindTextureUnit(0, GLuint(ctx->textures[size_t(TN::Velocity)].current_handle));
    gl::glBindTextureUnit(1, GLuint(adv.current_handle));
    gl::glBindImageTexture(0, target, 0, GL_TRUE, 0, GL_WRITE_ONLY, GL_RGBA16F);
    GLuint queries[2];
    gl::glGenQueries(2, queries);
    std::vector<double> ms;
    for (int i = 0; i < 5; i++) {
        gl::glQueryCounter(queries[0], GL_TIMESTAMP);
        gl::glDispatchCompute((adv.w + 7) / 8, (adv.h + 7) / 8, (adv.d + 7) / 8);
        gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
        gl::glQueryCounter(queries[1], GL_TIMESTAMP);
        GLuint64 t0 = 0, t1 = 0;
        gl::glGetQueryObjectui64v(queries[0], GL_QUERY_RESULT, &t0);
        gl::glGetQueryObjectui64v(queries[1], GL_QUERY_RESULT, &t1);
        ms.push_back(double(t1 - t0) * 1e-6);
    }
    gl::glDeleteQueries(2, queries);
    gl::glUseProgram(0);
    gl::glDeleteTextures(1, &target);
    gl::glDeleteProgram(program);
    cs::forget_bound_textures(*ctx);
    return percentile(ms, 50);
}

}  // namespace bench
