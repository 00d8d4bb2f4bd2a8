// Solver settings, the advection block with its emitters and forces, the
// collider block and the render mask.
#include <algorithm>
#include <cmath>

#include "cindrova2/nodes/node_collider.h"
#include "cindrova2/nodes/node_emitter.h"
#include "cindrova2/nodes/node_forces.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/nodes/node_traversal.h"
#include "cindrova2/nodes/node_volume.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator_setup/simulator_setup_convert.h"
#include "cindrova2/simulator_setup/simulator_setup_internal.h"
#include "cindrova2/simulator_setup/simulator_setup_forces.h"
#include "cindrova2/simulator_setup/simulator_setup_shapes.h"

namespace cindrova2 {

using cindrova_simulator::Simulation_Context;

namespace {

// Enabled nodes of kind T in the order of the connected list.
template <class T> std::vector<T*> connected_of_kind(std::span<graph::Node* const> connected) {
    std::vector<T*> out;
    for (graph::Node* n : connected)
        if (graph::node_is_enabled(n))
            if (T* d = graph::node_as<T>(n)) out.push_back(d);
    return out;
}

struct Component_Emission {
    float strength = 0, rate = 0, max = 0, tightness = 0;
};

Component_Emission component_emission(cindrova_simulator::Component_Emission_Type type, double value, double rate,
                                       double max, double scale) {
    using T = cindrova_simulator::Component_Emission_Type;
    switch (type) {
        case T::Add: return {0, float(rate * scale), 100000, 0};
        case T::Add_Clamped: return {0, float(rate * scale), float(max * scale), 0};
        case T::Replace: return {float(value * scale), 0, float(max * scale), 1};
        default: return {0, 0, 100000, 0};
    }
}

// Force positions into grid units.
void forces_to_domain(std::span<cindrova_simulator::Force> forces, const nodes::Node_Simulation* sim) {
    for (auto& f : forces)
        for (int i = 0; i < 3; ++i)
            f.pos[i] = float((double(f.pos[i]) + sim->zero_position_in_units[size_t(i)]) / sim->voxel_size);
}

void fill_simulation_part(const nodes::Node_Simulation* s, const Simulation_Context& ctx,
                          cindrova_simulator::Uniforms_Advect_Simulation* u) {
    const nodes::Node_Simulation_adv_parameters& sel = s->adv_mode ? s->adv_parameters : s->remap_parameters;
    const float dt = 1.0f / float(s->timestep);
    auto rate = [&](double v) { return std::pow(float(1 - v * 0.01), dt); };
    for (int i = 0; i < 3; ++i) u->num_voxels[i] = truncate_to_i32(s->num_voxels[size_t(i)]);
    u->dt = dt;
    u->buoyancy = pc(s->buoyancy);
    u->smoke_weight = pc(s->smoke_weight);
    u->fuel_weight = pc(s->fuel_weight);
    u->force_tightness = pc(s->force_tightness_pc);
    u->simulation_mode = int32_t(s->simulation_mode);
    u->sim_frame = uint32_t(uint64_t(ctx.steps));
    u->mask_shape = int32_t(s->mask_shape);
    u->mask_intensity = float(s->mask_intensity);
    u->mask_distance = float(s->mask_distance);
    u->extinction_smoke_temperature = float(sel.extinction_smoke_temperature + 0.001);
    u->extinction_flames_loss = pc(sel.extinction_flames_loss);
    u->extinction_smoke_gain = pc(sel.extinction_smoke_gain);
    u->combustion_flames_gain = pc(sel.combustion_flames_gain);
    u->combustion_fuel_loss = pc(sel.combustion_fuel_loss);
    u->combustion_gas_release = pc(sel.combustion_gas_release);
    u->combustion_prog_combustion = pc(sel.combustion_prog_combustion);
    u->combustion_prog_extinction = pc(sel.combustion_prog_extinction);
    u->combustion_temperature_gain = float(sel.combustion_temperature_gain);
    u->combustion_ignition_temperature = float(sel.combustion_ignition_temperature);
    u->fuel_OIF = pc(sel.fuel_OIF);
    u->flames_oxygen_weight = float(1 - sel.flames_oxygen_weight * 0.01);
    u->temperature_cooling = rate(sel.temperature_cooling);
    u->force_dissipation_rate = rate(sel.force_dissipation_rate);
    u->smoke_dissipation_rate = rate(sel.smoke_dissipation_rate);
    u->flames_dissipation_rate = rate(sel.flames_dissipation_rate);
    u->fuel_dissipation_rate = rate(sel.fuel_dissipation_rate);
    u->smoke_dissipation = float(sel.smoke_dissipation) * dt;
    u->flames_dissipation = float(sel.flames_dissipation) * dt;
    u->fuel_dissipation = float(sel.fuel_dissipation) * dt;
    u->force_diffusion = float(sel.force_diffusion_speed);
    u->temperature_diffusion = float(sel.temperature_diffusion_speed);
    u->fuel_diffusion = float(sel.fuel_diffusion_speed);
    u->smoke_diffusion = float(sel.smoke_diffusion_speed);
    u->flames_diffusion = float(sel.flames_diffusion_speed);
    u->color_diffusion = float(sel.color_diffusion_speed);
    for (int i = 0; i < 3; ++i)
        u->advection_offset[i] = float(s->advection_offset[size_t(i)] + s->timestep * double(ctx.bounds_delta[i]));
    u->overall_gravity = float(s->overall_gravity * s->voxel_size * 0.1 * 0.01);
    double wind[3];
    double length = 0;
    for (int i = 0; i < 3; ++i) {
        wind[i] = s->wind_direction[size_t(i)] * s->wind_speed;
        length += wind[i] * wind[i];
    }
    length = std::sqrt(length);
    for (int i = 0; i < 3; ++i) u->wind_direction[i] = length > 0 ? float(wind[i] / length) : 0.0f;
    u->wind_speed = float(std::fabs(s->wind_speed));
    u->wind_chaos = float(s->wind_chaos);
    copy3(s->wind_randomization, u->wind_randomization);
    u->shredding_temp_threshold = float(s->shredding_temp_threshold);
    u->shredding_threshold_width = float(s->shredding_threshold_width);
    u->shredding_intensity = pc(s->shredding_intensity);
}

void fill_emitter_part(const nodes::Node_Emitter* e, cindrova_simulator::Uniforms_Advect_Emitter* u) {
    const Component_Emission t = component_emission(e->temperature_emission_type, e->simple_temperature,
                                                    e->simple_temperature_rate, e->temperature_max, 1);
    const Component_Emission f =
        component_emission(e->fuel_emission_type, e->simple_fuel, e->simple_fuel_rate, e->fuel_max, 0.01);
    const Component_Emission s =
        component_emission(e->smoke_emission_type, e->simple_smoke, e->simple_smoke_rate, e->smoke_max, 0.01);
    u->temperature_strength = t.strength;
    u->temperature_rate = t.rate;
    u->temperature_max = t.max;
    u->temperature_tightness = t.tightness;
    u->fuel_strength = f.strength;
    u->fuel_rate = f.rate;
    u->fuel_max = f.max;
    u->fuel_tightness = f.tightness;
    u->smoke_strength = s.strength;
    u->smoke_rate = s.rate;
    u->smoke_max = s.max;
    u->smoke_tightness = s.tightness;
    u->emit_pulse_cycle = float(e->burst_interval + e->burst_duration);
    u->emit_pulse_active = float(e->burst_duration / (e->burst_duration + e->burst_interval + 0.001));
    u->emit_active = e->active ? 1.0f : 0.0f;
    copy3(e->smoke_primary_color, u->smoke_primary_color);
    copy3(e->emitter_albedo, u->emitter_albedo);
    for (int i = 0; i < 3; ++i)
        u->emitter_emissive[i] =
            e->emitter_emit_light ? float(e->emitter_emissive[i] * e->emitter_emissive_intensity) : 0.0f;
    u->divergence_rate = pc(e->divergence_rate);
    u->divergence_rnd_intensity = pc(e->divergence_rnd_intensity);
    u->velocity_transfer = float(e->velocity_transfer * 0.05);
    u->divergence_rnd_scale = float(e->divergence_rnd_scale);
    u->divergence_rnd_speed = float(e->divergence_rnd_speed);
    u->emission_smoothness = float(e->emission_smoothness);
    u->divergence_rnd_seed = truncate_to_i32(e->divergence_rnd_seed);
    using F = cindrova_simulator::Advect_Emitter_Flags;
    uint32_t flags = 0;
    if (e->show_emitter) flags |= 1u << uint32_t(F::SHOW_EMITTER);
    if (e->show_emitter || e->shadow_caster) flags |= 1u << uint32_t(F::SHADOW_CASTER);
    u->flags = flags;
}

void fill_vorticles(const nodes::Node_Force_Vorticles* v, const nodes::Node_Simulation* s, Simulation_Context* c) {
    const double vs = s->voxel_size;
    c->vorticles_active = v->vorticles_active;
    c->vorticles_seed = truncate_to_i32(v->vorticles_seed);
    c->vorticles_count = truncate_to_i32(std::min(double(v->vorticles_count), 512.0));
    c->vorticles_min_size = float(v->vorticles_min_size);
    c->vorticles_max_size = float(v->vorticles_max_size);
    c->vorticles_ramp = float(v->vorticles_ramp);
    c->vorticles_min_velocity = float(v->vorticles_min_velocity);
    c->vorticles_max_velocity = float(v->vorticles_max_velocity);
    c->vorticles_min_push_velocity = float(v->vorticles_min_push_velocity);
    c->vorticles_max_push_velocity = float(v->vorticles_max_push_velocity);
    c->vorticles_min_life = float(v->vorticles_min_life);
    c->vorticles_max_life = float(v->vorticles_max_life);
    c->vorticles_advection = pc(v->vorticles_advection);
    c->vorticles_damping = pc(v->vorticles_damping);
    c->vorticles_randomize_orientation = pc(v->vorticles_randomize_orientation);
    c->vorticles_spawn_position_type = int32_t(v->vorticles_spawn_position_type);
    c->vorticles_spawn_rotation_type = int32_t(v->vorticles_spawn_rotation_type);
    c->vorticles_spawn_rotation_axis = int32_t(v->vorticles_spawn_rotation_axis);
    c->vorticles_size_spreading = int32_t(v->vorticles_size_spreading);
    copy3(v->vorticles_orientation_const, c->vorticles_orientation_const);
    c->vorticles_invert_rotation_axis = v->vorticles_invert_rotation_axis;
    c->vorticles_randomize_rotation_axis = v->vorticles_randomize_rotation_axis;
    c->vorticles_surface = v->vorticles_surface;
    for (int i = 0; i < 3; ++i) c->vorticles_randomize_position[i] = float(v->vorticles_randomize_position[size_t(i)] / vs);
    float p[8] = {};
    using P = cindrova_simulator::Vorticles_Position_Type;
    switch (v->vorticles_spawn_position_type) {
        case P::Box:
            for (int i = 0; i < 3; ++i) p[i] = float(v->vorticles_box_size[size_t(i)] / vs);
            break;
        case P::Sphere: p[0] = float(v->vorticles_sphere_radius / vs); break;
        case P::Line: p[0] = float(v->vorticles_line_length / vs); break;
        case P::Spiral:
            p[0] = float(v->vorticles_spiral_radius / vs);
            p[1] = float(v->vorticles_spiral_revolutions);
            p[2] = float(v->vorticles_spiral_height / vs);
            p[3] = pc(v->vorticles_spiral_pinching);
            break;
        default: break;
    }
    float* params[8] = {&c->vorticles_param0, &c->vorticles_param1, &c->vorticles_param2, &c->vorticles_param3,
                        &c->vorticles_param4, &c->vorticles_param5, &c->vorticles_param6, &c->vorticles_param7};
    for (int i = 0; i < 8; ++i) *params[i] = p[i];
    for (int i = 0; i < 3; ++i)
        c->vorticles_position[i] =
            float((v->transform.position[size_t(i)] + s->zero_position_in_units[size_t(i)]) / vs);
    const Quat q = quat_from_euler_degrees(v->transform.rotation);
    std::copy(q.begin(), q.end(), c->vorticles_rotation);
}

}  // namespace

void setup_solver_settings(const Setup_Nodes& found, cindrova_simulator::Context* ctx) {
    if (!found.sim || !ctx) return;
    const nodes::Node_Simulation* s = found.sim;
    Simulation_Context& c = ctx->sim_ctx;
    c.collision_fudge = float(1 - s->collision_fudge / 100);
    c.hourglass_filter_strength = pc(s->hourglass_filter_strength);
    const nodes::Projection_Controls& proj = s->projection_controls;
    c.projection_iterations = truncate_to_i64(proj.projection_iterations);
    c.multigrid_iterations = truncate_to_i64(proj.multigrid_iterations);
    c.solve_iterations = truncate_to_i64(proj.solve_iterations);
    c.sor_iterations = truncate_to_i64(proj.sor_iterations);
    c.correction_iterations = truncate_to_i64(proj.correction_iterations);
    c.smooth_omega = pc(proj.smooth_omega);
    c.solve_omega = pc(proj.solve_omega);
    c.sor_omega = pc(proj.sor_omega);
    c.reuse_pressure_solution = s->reuse_pressure_solution;
    c.prevent_velocity_leakage = s->prevent_velocity_leakage;

    c.blocking_floor = s->blocking_floor;
    c.blocking_ceiling = s->blocking_ceiling;
    c.blocking_minus_x = s->blocking_minus_x;
    c.blocking_plus_x = s->blocking_plus_x;
    c.blocking_minus_y = s->blocking_minus_y;
    c.blocking_plus_y = s->blocking_plus_y;
    for (int i = 0; i < 3; ++i) {
        c.bounds_offset[i] = float(s->transform.position[size_t(i)]);
        c.bounds_delta[i] = float(s->transform.position[size_t(i)] - s->previous_transform.position[size_t(i)]);
    }
    // The coarse swirls' strength: the node's percentage weighted by a
    // quarter (the confinement pass makes it a fraction, as the others).
    c.large_vorticity = float(s->large_vorticity * 0.25);
    c.vorticity_ramp = float(std::max(s->vorticity_ramp, 0.000999));
    c.vorticity = float(s->vorticity);
    c.vorticity_velocity = float(s->vorticity_velocity);
    c.vorticity_temperature = float(s->vorticity_temperature);
    c.vorticity_smoke = float(s->vorticity_smoke);
    c.vorticity_constant = float(s->vorticity_constant);
    for (int i = 0; i < 2; ++i) {
        c.vorticity_smoke_range[i] = float(s->vorticity_smoke_range[i]);
        c.vorticity_temperature_range[i] = float(s->vorticity_temperature_range[i]);
    }

    graph::Node* sim_node = &found.sim->node;
    if (found.vorticles && nodes_are_linked(&found.vorticles->node, sim_node))
        fill_vorticles(found.vorticles, s, &c);
    else
        c.vorticles_active = false;
}

void setup_advection(const Setup_Nodes& found, cindrova_simulator::Context* ctx) {
    if (!found.sim || !ctx) return;
    nodes::Node_Simulation* s = found.sim;
    Simulation_Context& c = ctx->sim_ctx;
    cindrova_simulator::Uniforms_Advect block{};
    const std::vector<nodes::Node_Emitter*> emitters = connected_of_kind<nodes::Node_Emitter>(found.connected);
    c.uniforms_forces.clear();
    c.uniforms_particles_forces.clear();
    c.uniforms_distance_ops.clear();
    c.uniforms_distance_ops_max_depth = 0;
    auto& ops = c.uniforms_distance_ops;
    int64_t& depth = c.uniforms_distance_ops_max_depth;

    fill_simulation_part(s, c, &block.sim);

    // The Simulation node's own forces, on the volume and on the particles.
    auto scan_simulation_forces = [&](std::vector<cindrova_simulator::Force>* forces, uint32_t modes) {
        const size_t first_op = ops.size();
        scan_force_node_tree(s, &s->node, forces, &ops, &depth, modes, c);
        forces_to_domain(*forces, s);
        convert_distance_ops_to_domain(std::span(ops).subspan(first_op), s);
    };
    scan_simulation_forces(&c.uniforms_forces, FORCE_MODES_VOLUME);
    block.sim.start_forces = 0;
    block.sim.num_forces = int32_t(c.uniforms_forces.size());
    scan_simulation_forces(&c.uniforms_particles_forces, FORCE_MODES_PARTICLES);

    const size_t count = std::min<size_t>(emitters.size(), 8);
    for (size_t i = 0; i < count; ++i) {
        nodes::Node_Emitter* e = emitters[i];
        cindrova_simulator::Uniforms_Advect_Emitter& slot = block.emitter[i];
        const Shape_Program shapes = append_shape_program(&e->node, &ops, &depth, s, c);

        const size_t f0 = c.uniforms_forces.size();
        const size_t first_op = ops.size();
        scan_force_node_tree(s, &e->node, &c.uniforms_forces, &ops, &depth, FORCE_MODES_VOLUME, c);
        convert_distance_ops_to_domain(std::span(ops).subspan(first_op), s);
        // The emitter's forces follow the emitter.
        const Quat q = quat_from_euler_degrees(e->transform.rotation);
        for (size_t k = f0; k < c.uniforms_forces.size(); ++k) {
            cindrova_simulator::Force& f = c.uniforms_forces[k];
            const Quat r = quat_mul(q, Quat{f.rot[0], f.rot[1], f.rot[2], f.rot[3]});
            std::copy(r.begin(), r.end(), f.rot);
            const Vec3 p = quat_rotate(q, Vec3{f.pos[0], f.pos[1], f.pos[2]});
            for (int a = 0; a < 3; ++a)
                f.pos[a] = float((double(p[size_t(a)]) + e->transform.position[size_t(a)] +
                                  s->zero_position_in_units[size_t(a)]) / s->voxel_size);
        }
        fill_emitter_part(e, &slot);
        slot.start_shapes = shapes.start;
        slot.num_shapes = shapes.count;
        slot.start_forces = int32_t(f0);
        slot.num_forces = int32_t(c.uniforms_forces.size() - f0);
    }
    block.emitterCount = int32_t(count);
    c.advection_uniforms = block;

    cindrova_simulator::Uniforms_Advect_Limited limited{};
    for (int i = 0; i < 8; ++i) {
        const auto& from = block.emitter[i];
        auto& to = limited.emitter[i];
        to.emit_pulse_cycle = from.emit_pulse_cycle;
        to.start_shapes = from.start_shapes;
        to.num_shapes = from.num_shapes;
        std::copy(std::begin(from.emitter_albedo), std::end(from.emitter_albedo), to.emitter_albedo);
        std::copy(std::begin(from.emitter_emissive), std::end(from.emitter_emissive), to.emitter_emissive);
        to.flags = from.flags;
    }
    limited.emitterCount = block.emitterCount;
    c.advection_uniforms_limited = limited;
}

void setup_colliders_and_masks(const Setup_Nodes& found, cindrova_simulator::Context* ctx) {
    if (!found.sim || !ctx) return;
    nodes::Node_Simulation* s = found.sim;
    Simulation_Context& c = ctx->sim_ctx;
    cindrova_simulator::Uniforms_Colliders block{};
    const std::vector<nodes::Node_Collider*> colliders = connected_of_kind<nodes::Node_Collider>(found.connected);
    c.uniforms_distance_ops_colliders.clear();
    int64_t depth = 0;
    const size_t count = std::min<size_t>(colliders.size(), 8);
    using Flags = cindrova_simulator::Advect_Collider_Flags;
    auto bit = [](Flags f) { return 1u << uint32_t(f); };
    for (size_t i = 0; i < count; ++i) {
        nodes::Node_Collider* col = colliders[i];
        cindrova_simulator::Uniforms_Advect_Collider& slot = block.collider[i];
        const Shape_Program shapes = append_shape_program(&col->node, &c.uniforms_distance_ops_colliders, &depth, s, c);
        using M = nodes::Volume_Particle_Mode;
        const bool linked = nodes_are_linked(&col->node, &s->node);
        const bool volume = linked && (col->mode == M::Volume_And_Particles || col->mode == M::Volume);
        const bool particle = linked && (col->mode == M::Volume_And_Particles || col->mode == M::Particles);
        copy3(col->collider_albedo, slot.collider_albedo);
        for (int a = 0; a < 3; ++a)
            slot.collider_emissive[a] = float(col->collider_emissive[a] * col->collider_emissive_intensity);
        slot.velocity_transfer_volume = volume ? pc(col->velocity_transfer) : 0.0f;
        slot.velocity_transfer_particle = particle ? pc(col->velocity_transfer) : 0.0f;
        slot.start_shapes = shapes.start;
        slot.num_shapes = shapes.count;
        const bool active = col->collider_active && !col->ignore_collisions;
        slot.collider_active = active ? 1.0f : 0.0f;
        uint32_t flags = 0;
        if (col->show_collider) flags |= bit(Flags::SHOW_COLLIDER);
        if (col->show_collider || col->shadow_caster) flags |= bit(Flags::SHADOW_CASTER);
        if (col->collider_emit_light) flags |= bit(Flags::COLLIDER_EMIT_LIGHT);
        if (active) flags |= bit(Flags::DO_COLLISIONS);
        if (active && volume) flags |= bit(Flags::VOLUME_COLLIDER);
        if (active && particle) flags |= bit(Flags::PARTICLE_COLLIDER);
        slot.flags = flags;
    }
    block.colliderCount = int32_t(count);
    c.uniforms_distance_ops_colliders_max_depth = depth;
    c.collision_uniforms = block;

    // The render mask of the Volume Processing node.
    c.uniforms_distance_ops_masks.clear();
    c.uniforms_distance_ops_masks_max_depth = 0;
    c.masking_uniforms.start_shapes = 0;
    c.masking_uniforms.num_shapes = 0;
    if (found.vol) {
        int64_t mask_depth = 0;
        append_shape_program(&found.vol->node, &c.uniforms_distance_ops_masks, &mask_depth, s, c);
        c.masking_uniforms.num_shapes = int32_t(c.uniforms_distance_ops_masks.size());
        c.uniforms_distance_ops_masks_max_depth = mask_depth;
    }
}

}  // namespace cindrova2
