#include "cindrova2/simulator_setup/simulator_setup_particle_shapes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "base/gl/gl.h"
#include "cindrova2/nodes/node_shape_particles.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/simulator/textures.h"
#include "cindrova2/simulator/uniforms.h"
#include "cindrova2/simulator_setup/simulator_setup_convert.h"
#include "cindrova2/simulator_setup/simulator_setup_particles.h"
#include "cindrova2/simulator_setup/simulator_setup_render.h"
#include "graph/queries.h"

namespace cindrova2 {

namespace cs = cindrova_simulator;
using nodes::Node_Shape_Particles;
using nodes::Particle_CPU;
using Collision = cs::Particles_Collision_Type;

namespace {

constexpr float DEG = float(M_PI / 180.0);

using base::add;
using base::cross;
using base::dot;
using base::length;
using base::sub;

base::Vec3 rotate(const base::DQuat& q, base::Vec3 v) { return base::to_f32(base::quat_rotate(q, base::to_f64(v))); }

bool alive(const Particle_CPU& p) { return p.init_lifetime > p.current_life; }

bool collides(Collision c) { return c == Collision::Collide || c == Collision::Collide_and_Generate_Impacts; }
bool kills(Collision c) { return c == Collision::Kill || c == Collision::Kill_and_Generate_Impacts; }
bool impacts(Collision c) {
    return c == Collision::Collide_and_Generate_Impacts || c == Collision::Kill_and_Generate_Impacts;
}

// A by-life table at the particle's age, or 1 when the table is switched off.
float by_life(bool on, const std::array<float, nodes::LIFE_CURVE_SAMPLES>& table, float t) {
    if (!on) return 1.0f;
    return table[size_t(std::clamp(t, 0.0f, 1.0f) * 255.0f)];
}

void reset_node(Node_Shape_Particles* p) {
    p->has_bursted = true;
    p->particles_emission_accumulation = 0;
    p->time_before_next_burst = 0;
    p->simulation_particles.clear();
}

std::vector<Node_Shape_Particles*> shape_particle_nodes(graph::Context* graph) {
    std::vector<Node_Shape_Particles*> out;
    for (graph::Node* node : graph->nodes)
        if (auto* p = graph::node_as<Node_Shape_Particles>(node)) out.push_back(p);
    return out;
}

int64_t spawn_count(Node_Shape_Particles* p, float dt) {
    if (!p->emission) return 0;
    int64_t n = 0;
    switch (p->spawn_type) {
    case cs::Particles_Spawn_Type::Continuous: {
        const float x = float(p->spawn_rate) * dt + p->particles_emission_accumulation;
        const float whole = std::floor(x);
        n = int64_t(whole);
        p->particles_emission_accumulation = x - whole;
        break;
    }
    case cs::Particles_Spawn_Type::Multi_Burst:
        if (p->time_before_next_burst <= 0) {
            n = int64_t(std::trunc(double(p->burst_size)));
            p->time_before_next_burst = float(p->time_between_bursts);
        }
        break;
    case cs::Particles_Spawn_Type::Single_Burst:
        if (!p->has_bursted) {
            n = int64_t(std::trunc(double(p->burst_size)));
            p->has_bursted = true;
        }
        break;
    }
    return std::clamp<int64_t>(n, 0, MAX_SHAPE_PARTICLES - int64_t(p->simulation_particles.size()));
}

float lerp_range(const graph::Min_Max_Float& r, float k) { return float(r[0] + (r[1] - r[0]) * k); }

void spawn(Node_Shape_Particles* p, int64_t n, double simulation_time, float dt) {
    int64_t s = int64_t(std::trunc(simulation_time * 60)) + int64_t(std::trunc(double(p->seed))) * 91273;
    const base::DQuat q = base::quat_from_euler_degrees(p->transform.rotation);
    for (int64_t k = 0; k < n; ++k) {
        float r[15];
        for (float& v : r) v = particle_random(&s);
        base::Vec3 offset{0, 0, 0};
        switch (p->initial_pos_type) {
        case cs::Particles_Initial_Position_Type::Center_Position: break;
        case cs::Particles_Initial_Position_Type::Range: {
            base::Vec3 b{r[0], r[1], r[2]};
            if (p->pos_surface) {
                const float hi = std::max({b[0], b[1], b[2]}), lo = std::min({b[0], b[1], b[2]});
                for (float& c : b)
                    if (c == hi || c == lo) {
                        c = c < 0.5f ? 0.0f : 1.0f;
                        break;
                    }
            }
            for (int c = 0; c < 3; ++c) offset[size_t(c)] = float(p->pos_range[size_t(c)]) * (2 * b[size_t(c)] - 1);
            break;
        }
        case cs::Particles_Initial_Position_Type::Sphere:
            offset = base::scale(base::normalized(base::Vec3{2 * r[0] - 1, 2 * r[1] - 1, 2 * r[2] - 1}),
                                 float(p->pos_radius) * (p->pos_surface ? 1.0f : r[3]));
            break;
        }
        base::Vec3 v{0, 0, 0};
        const base::Vec3 lo = base::to_f32(p->min_speed), hi = base::to_f32(p->max_speed);
        const float emit = float(p->emit_min + (p->emit_max - p->emit_min) * r[7]);
        switch (p->initial_speed_type) {
        case cs::Particles_Initial_Speed_Type::Velocity_Range:
            if (p->extreme_speed) {
                const base::Vec3 d = base::normalized(base::Vec3{r[7] - 0.5f, r[8] - 0.5f, r[9] - 0.5f});
                for (int c = 0; c < 3; ++c) v[size_t(c)] = lo[size_t(c)] + (hi[size_t(c)] - lo[size_t(c)]) * (d[size_t(c)] + 1) / 2;
            } else {
                const float rr[3] = {r[7], r[8], r[9]};
                for (int c = 0; c < 3; ++c) v[size_t(c)] = lo[size_t(c)] + (hi[size_t(c)] - lo[size_t(c)]) * rr[c];
            }
            break;
        case cs::Particles_Initial_Speed_Type::Velocity_Cone: {
            const base::Vec3 D = base::to_f32(p->cone_direction);
            const base::Vec3 n = length(D) > 0 ? base::normalized(D) : base::Vec3{0, 0, 1};
            const base::Vec3 hint = std::abs(n[1]) < 0.999f ? base::Vec3{0, 1, 0} : base::Vec3{1, 0, 0};
            const base::Vec3 e1 = base::normalized(cross(hint, n));
            const base::Vec3 e2 = cross(n, e1);
            const float c = std::cos(float(p->cone_spread) * DEG);
            const float cos_t = c + (1 - c) * r[7];
            const float sin_t = std::sqrt(std::max(0.0f, 1 - cos_t * cos_t));
            const float phi = float(2 * M_PI) * r[8];
            v = base::scale(add(base::scale(D, cos_t), base::scale(add(base::scale(e1, std::cos(phi)), base::scale(e2, std::sin(phi))), sin_t)), emit);
            break;
        }
        case cs::Particles_Initial_Speed_Type::Velocity_From_Position:
            v = length(offset) > 0 ? base::scale(base::normalized(offset), emit) : base::Vec3{0, 0, 0};
            break;
        }
        Particle_CPU particle{};
        particle.init_lifetime = lerp_range(p->life_range, r[4]);
        particle.init_size = lerp_range(p->size_range, r[5]);
        particle.dragging = lerp_range(p->dragging_pc_range, r[10]);
        const base::Vec3 rmin = base::to_f32(p->min_init_rotation_speed),
                         rmax = base::to_f32(p->max_init_rotation_speed);
        const float rr[3] = {r[12], r[13], r[14]};
        for (int c = 0; c < 3; ++c)
            particle.rotational_speed[size_t(c)] = (rmin[size_t(c)] + (rmax[size_t(c)] - rmin[size_t(c)]) * rr[c]) * dt * DEG;
        particle.position = add(base::to_f32(p->transform.position), rotate(q, offset));
        particle.velocity = base::scale(rotate(q, v), float(p->speed_scale));
        particle.size = particle.init_size;
        if (p->simulation_particles.size() == p->simulation_particles.capacity())
            p->simulation_particles.reserve(p->simulation_particles.capacity() * 2 + 8);
        p->simulation_particles.push_back(particle);
    }
}

struct Bounds {
    base::Vec3 low, high;
};

void update_particle(Node_Shape_Particles* p, Particle_CPU& q, size_t i, const Bounds& bounds, double simulation_time,
                     float dt) {
    const float pc_bounce = pc(p->collisions_bounce), pc_friction = pc(p->collisions_friction);
    const float t = q.current_life / (q.init_lifetime + 0.0001f);
    q.impact_intensity = std::max(0.0f, q.impact_intensity - dt / (float(p->impact_decay) + 0.0001f));
    const float speed = length(q.velocity);
    const float impact_size = (1 + pc(p->impact_velocity_scale_size) * speed) * q.size;
    auto reduce_life = [&] {
        q.current_life +=
            std::max(0.0f, pc(p->impact_life_reduction) * ((q.init_lifetime - q.current_life) -
                                                           pc(p->impact_velocity_scale_life_reduction) * speed));
    };
    auto impact_at = [&](base::Vec3 where) {
        q.impact_intensity = 1;
        q.impact_stored_size = impact_size;
        q.impact_position = where;
    };
    auto kill = [&] { q.current_life = q.init_lifetime + 0.0001f; };

    if (q.feedback_collision && alive(q)) {
        const Collision c = p->collisions_shapes;
        if (collides(c)) {
            const base::Vec3 v = add(q.velocity, {0, 0, float(p->gravity) * dt});
            const float k = dot(v, q.feedback_normal);
            if (k < 0) {
                q.velocity = sub(base::scale(sub(v, base::scale(q.feedback_normal, k)), 1 - pc_friction),
                                 base::scale(q.feedback_normal, pc_bounce * k));
                q.position = q.feedback_position;
                reduce_life();
                if (impacts(c)) impact_at(q.position);
                q.velocity = add(q.velocity, base::scale(q.feedback_velocity, pc(p->collisions_transfer) / dt));
            }
        } else if (kills(c)) {
            kill();
            if (impacts(c)) impact_at(q.feedback_position);
        }
    } else {
        q.velocity[2] += float(p->gravity) * dt;
        const float a = pc(p->advection) * by_life(p->advection_scale_by_life, p->advection_scale_life_values, t);
        const float T = pc(p->tightness) * by_life(p->tightness_scale_by_life, p->tightness_scale_life_values, t);
        q.velocity = add(base::scale(add(q.velocity, base::scale(q.feedback_velocity, a)), 1 - T), base::scale(q.feedback_velocity, T / dt));
    }
    q.current_life += dt;
    q.size = q.init_size * by_life(p->size_scale_by_life, p->size_scale_life_values, t);

    int64_t s = int64_t(std::trunc(double(p->seed))) * 91273 + int64_t(std::trunc(simulation_time * 60)) + 10 * int64_t(i);
    const float chaos = float(p->chaos_range[1]) * dt * by_life(p->chaos_scale_by_life, p->chaos_scale_life_values, t);
    for (int c = 0; c < 3; ++c) q.velocity[size_t(c)] += chaos * (2 * particle_random(&s) - 1);
    q.velocity = base::scale(q.velocity, 1 - 0.6f * q.dragging * dt * by_life(p->drag_scale_by_life, p->drag_scale_life_values, t));
    q.position = add(q.position, base::scale(q.velocity, dt));

    struct Face {
        int axis;
        bool high;
        Collision type;
    };
    const Face faces[6] = {{2, false, p->collisions_z_minus}, {2, true, p->collisions_z_plus},
                           {1, false, p->collisions_y_minus}, {1, true, p->collisions_y_plus},
                           {0, false, p->collisions_x_minus}, {0, true, p->collisions_x_plus}};
    for (const Face& f : faces) {
        if (!alive(q)) break;
        const size_t a = size_t(f.axis);
        const bool hit = f.high ? q.position[a] >= bounds.high[a] - q.size : q.position[a] <= bounds.low[a] + q.size;
        if (!hit) continue;
        if (collides(f.type)) {
            reduce_life();
            const float magnitude = pc_bounce * std::abs(q.velocity[a]);
            q.velocity[a] = f.high ? -magnitude : magnitude;
            q.position[a] = f.high ? bounds.high[a] - q.size : bounds.low[a] + q.size;
            for (size_t o = 0; o < 3; ++o)
                if (o != a) q.velocity[o] *= 1 - pc_friction;
            if (impacts(f.type)) impact_at(q.position);
        } else if (kills(f.type)) {
            kill();
            if (impacts(f.type)) impact_at(q.position);
        }
    }
}

// The particle's rotational speed (radians per step about X, Y, Z) as the
// quaternion of that rotation (built from the half angles), X first.
void rotational_quaternion(const base::Vec3& r, float out[4]) {
    const base::DQuat q = base::quat_from_euler_degrees(base::DVec3{r[0] / DEG, r[1] / DEG, r[2] / DEG});
    for (int c = 0; c < 4; ++c) out[c] = float(q[size_t(c)]);
}

// Uploads `bytes` of `data` into `buffer`, at most as much as it holds.
void upload_clamped(uint32_t buffer, const void* data, size_t bytes) {
    GLint capacity = 0;
    gl::glGetNamedBufferParameteriv(buffer, GL_BUFFER_SIZE, &capacity);
    bytes = std::min(bytes, size_t(std::max(capacity, 0)));
    if (bytes > 0) gl::glNamedBufferSubData(buffer, 0, GLsizeiptr(bytes), data);
}

// The collision pass against the collider shapes and models, and its
// read-back; dt is the step in seconds.
bool run_collision_pass(cs::Context* ctx, float dt, std::vector<Particle_GPU_Feedback>* feedback) {
    cs::Simulation_Context& sim_ctx = ctx->sim_ctx;
    const cs::Program_Type type =
        cs::depth_program(cs::Program_Type::Shapes_Particles_Collisions_2, sim_ctx.uniforms_distance_ops_colliders_max_depth);
    if (type == cs::Program_Type::Invalid || cs::program_handle(ctx->programs[size_t(type)]) == 0) return false;
    if (sim_ctx.ssbo_particles == 0 || sim_ctx.ssbo_particles_feedback == 0) return false;
    const int64_t count = int64_t(sim_ctx.uniforms_particles.size());
    if (count > 0)
        gl::glNamedBufferSubData(sim_ctx.ssbo_particles, 0, GLsizeiptr(count * sizeof(cs::Particle_GPU)),
                                 sim_ctx.uniforms_particles.data());
    if (sim_ctx.ssbo_distance_fields_collider != 0)
        upload_clamped(sim_ctx.ssbo_distance_fields_collider, sim_ctx.uniforms_distance_ops_colliders.data(),
                       sim_ctx.uniforms_distance_ops_colliders.size() * sizeof(cs::Distance_Op));
    cs::use_program(*ctx, type);
    cs::set_uniform_1i(*ctx, type, "particles_count", int32_t(count));
    const int32_t size[3] = {int32_t(sim_ctx.num_voxels[0]), int32_t(sim_ctx.num_voxels[1]), int32_t(sim_ctx.num_voxels[2])};
    cs::set_uniform_3i(*ctx, type, "size", size);
    cs::set_uniform_1f(*ctx, type, "delta_time", dt);
    cs::set_uniform_1f(*ctx, type, "time_in_seconds", float(sim_ctx.simulation_time));
    cs::set_uniforms_colliders(*ctx, type, sim_ctx.collision_uniforms);
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, sim_ctx.ssbo_distance_fields_collider);
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, sim_ctx.ssbo_particles);
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, sim_ctx.ssbo_particles_feedback);
    const cs::Texture_Name textures[10] = {
        cs::Texture_Name::Velocity,        cs::Texture_Name::Pressure,        cs::Texture_Name::Animation_SDF_Velocity0,
        cs::Texture_Name::Animation_SDF_Velocity1, cs::Texture_Name::Animation_SDF_Velocity2,
        cs::Texture_Name::Animation_SDF_Velocity3, cs::Texture_Name::Animation_Mask0, cs::Texture_Name::Animation_Mask1,
        cs::Texture_Name::Animation_Mask2, cs::Texture_Name::Animation_Mask3,
    };
    for (int unit = 0; unit < 10; ++unit) cs::bind_texture(*ctx, textures[unit], unit, 0);
    cs::dispatch_compute(cs::compute_program(*ctx, type), uint32_t(std::max<int64_t>(count, 1)), 1, 1);
    gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_BUFFER_UPDATE_BARRIER_BIT);
    feedback->assign(size_t(MAX_SHAPE_PARTICLES), Particle_GPU_Feedback{});
    gl::glGetNamedBufferSubData(sim_ctx.ssbo_particles_feedback, 0,
                                GLsizeiptr(feedback->size() * sizeof(Particle_GPU_Feedback)), feedback->data());
    return true;
}

}  // namespace

float particle_random(int64_t* state) {
    const int64_t s = *state;
    const int64_t product = int64_t(uint64_t(s) * 134775813ull + 1ull);
    const int64_t m = product % (int64_t(1) << 32);
    const float v = float(double(m < 0 ? -m : m) * (1.0 / 4294967296.0));
    *state = int64_t(uint64_t(s) + uint64_t(int64_t(std::trunc(double(v) * double(s)))) +
                     (9.0 * double(s) >= 2.0 ? 1u : 0u));
    return v;
}

void do_update_particles(graph::Context* graph, cs::Context* ctx, bool hard_reset) {
    if (!graph) return;
    graph::Node* sim_node = graph::find_single_simulation_node(graph);
    cs::Simulation_Context& sim_ctx = ctx->sim_ctx;
    if (sim_node && hard_reset) {
        for (Node_Shape_Particles* p : shape_particle_nodes(graph)) reset_node(p);
        sim_ctx.uniforms_particles.clear();
    }
    if (!sim_ctx.should_step) return;
    // The zone is recorded on every stepping frame, with a Simulation node or without.
    Setup_Zone zone("Sim: Update Particles");
    if (!sim_node) return;
    auto* sim = graph::node_data<nodes::Node_Simulation>(sim_node);
    const std::vector<Node_Shape_Particles*> shapes = shape_particle_nodes(graph);

    const float dt = 1.0f / float(sim->timestep);
    const double voxel = sim->voxel_size;
    Bounds bounds;
    for (size_t a = 0; a < 3; ++a) {
        bounds.low[a] = -sim_ctx.zero_position_in_units[a];
        bounds.high[a] = float(sim_ctx.num_voxels[a]) * sim_ctx.voxel_size - sim_ctx.zero_position_in_units[a];
    }
    for (Node_Shape_Particles* p : shapes) {
        if (p->emission) {
            if (sim_ctx.steps == 1) {
                p->has_bursted = false;
                p->particles_emission_accumulation = 0;
                p->time_before_next_burst = 0;
            }
            p->time_before_next_burst -= dt;
        } else {
            p->has_bursted = false;
            p->particles_emission_accumulation = 0;
            p->time_before_next_burst = -dt;
        }
        if (!p->shape_active) continue;
        spawn(p, spawn_count(p, dt), sim_ctx.simulation_time, dt);
        std::vector<Particle_CPU>& list = p->simulation_particles;
        for (size_t i = 0; i < list.size(); ++i) update_particle(p, list[i], i, bounds, sim_ctx.simulation_time, dt);
        for (size_t i = list.size(); i-- > 0;) {
            if (!alive(list[i]) && list[i].impact_intensity <= 0) {
                list[i] = list.back();
                list.pop_back();
            }
        }
    }
    if (shapes.empty()) return;

    // Hand-over: every node's particles in graph order, at most the GPU
    // buffer's records in all.
    sim_ctx.uniforms_particles.clear();
    const float z[3] = {sim_ctx.zero_position_in_units[0], sim_ctx.zero_position_in_units[1],
                        sim_ctx.zero_position_in_units[2]};
    for (Node_Shape_Particles* p : shapes) {
        p->particle_offset = int32_t(sim_ctx.uniforms_particles.size());
        if (!p->shape_active) continue;
        for (const Particle_CPU& q : p->simulation_particles) {
            if (int64_t(sim_ctx.uniforms_particles.size()) >= MAX_SHAPE_PARTICLES) break;
            cs::Particle_GPU g{};
            for (size_t c = 0; c < 3; ++c) {
                g.position[c] = float((q.position[c] + z[c]) / voxel);
                g.velocity[c] = float(q.velocity[c] * voxel);
                g.impact_position[c] = float((q.impact_position[c] + z[c]) / voxel);
            }
            g.size = alive(q) ? float(q.size / voxel) : -10000.0f;
            g.current_life = q.current_life;
            rotational_quaternion(q.rotational_speed, g.rotational_speed);
            g.impact_size = float(std::max(0.0, double(q.impact_intensity) * p->impact_scale * 0.01 * q.impact_stored_size) / voxel);
            sim_ctx.uniforms_particles.push_back(g);
        }
    }
    if (sim_ctx.uniforms_distance_ops_colliders_max_depth >= MAX_PARTICLE_COLLIDER_DEPTH) return;

    std::vector<Particle_GPU_Feedback> feedback;
    if (!run_collision_pass(ctx, dt, &feedback)) return;
    size_t index = 0;
    for (Node_Shape_Particles* p : shapes) {
        if (!p->shape_active) continue;
        for (Particle_CPU& q : p->simulation_particles) {
            if (index >= feedback.size()) return;
            const Particle_GPU_Feedback& f = feedback[index++];
            q.feedback_collision = f.collision > 0;
            for (size_t c = 0; c < 3; ++c) {
                q.feedback_velocity[c] = float(f.local_velocity[c] * voxel);
                q.feedback_normal[c] = f.normal_at_collision[c];
                q.feedback_position[c] = float(f.position[c] * voxel - z[c]);
            }
        }
    }
}

}  // namespace cindrova2
