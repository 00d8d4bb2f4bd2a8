#include "cindrova2/simulator_setup/simulator_setup_particles.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "cindrova2/nodes/node_import.h"
#include "cindrova2/nodes/node_particles_emitter.h"
#include "cindrova2/nodes/node_scene.h"
#include "cindrova2/nodes/node_shape_primitive.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/nodes/node_traversal.h"
#include "cindrova2/simulator_setup/simulator_setup_convert.h"
#include "cindrova2/simulator_setup/simulator_setup_gradients.h"
#include "cindrova2/simulator_setup/simulator_setup_particle_shapes.h"
#include "cindrova2/simulator_setup/simulator_setup_render.h"

namespace cindrova2 {

namespace cs = cindrova_simulator;
using nodes::Node_Particles_Emitter;

namespace {

// The pins linked to a node's input with the label, flattened through
// subgraph boundaries, in link order.
std::vector<graph::Pin*> linked_pins(graph::Node* node, std::string_view label) {
    graph::Input_Pin* pin = graph::find_input_pin(node, label);
    if (!pin) return {};
    return graph::flatten_pin_links(pin->base.raw_links);
}

// The Simulation node's "Particles" output reaches a Scene node.
bool particles_output_reaches_scene(nodes::Node_Simulation* sim) {
    for (graph::Output_Pin* out : sim->node.outputs) {
        if (!out->base.info || out->base.info->label != "Particles") continue;
        for (graph::Pin* p : graph::flatten_pin_links(out->base.raw_links))
            if (graph::node_is<nodes::Node_Scene>(p->parent)) return true;
        return false;
    }
    return false;
}


int32_t curve_row(const graph::Node& node, size_t index, int32_t missing = 0) {
    return index < node.curve_datas.size() ? int32_t(node.curve_datas[index].unique_id) : missing;
}

// The emission shape fields of a primitive.
void primitive_shape_fields(const nodes::Node_Shape_Primitive* p, cs::Particles_Emitter_Data* out) {
    using P = cs::Primitive_Emit_Type;
    using E = cs::Particle_Emission_Type;
    E type = E::Point;
    auto box = [&](double x, double y, double z) {
        out->part_emission_box_size[0] = float(x);
        out->part_emission_box_size[1] = float(y);
        out->part_emission_box_size[2] = float(z);
    };
    switch (p->type) {
    case P::Sphere: type = E::Sphere; out->part_emission_sphere_radius = float(p->sphere_radius); break;
    case P::Box: type = E::Box; box(p->box_size[0] * 0.5, p->box_size[1] * 0.5, p->box_size[2] * 0.5); break;
    case P::Rounded_Box:
        type = E::Rounded_Box;
        box(p->rounded_box_size[0] * 0.5, p->rounded_box_size[1] * 0.5, p->rounded_box_size[2] * 0.5);
        out->part_emission_box_bevel = float(p->rounded_box_bevel * 0.5);
        break;
    case P::Capsule: type = E::Capsule; box(p->capsule_radius, p->capsule_length, 0); break;
    case P::Torus:
        type = E::Torus;
        out->part_emission_torus_minor_radius = float(p->torus_inner_radius);
        out->part_emission_torus_major_radius = float(p->torus_outer_radius);
        break;
    case P::Cylinder:
        type = E::Cylinder;
        out->part_emission_cylinder_height = float(2 * p->cylinder_height);
        out->part_emission_cylinder_radius = float(p->cylinder_radius);
        break;
    case P::Rounded_Cylinder:
        type = E::Rounded_Cylinder;
        box(p->rounded_cylinder_radius, p->rounded_cylinder_height, p->rounded_cylinder_bevel);
        break;
    case P::Tube:
        type = E::Tube;
        out->part_emission_cylinder_height = float(2 * p->tube_height);
        out->part_emission_cylinder_radius = float(p->tube_radius);
        out->part_emission_tube_thickness = float(p->tube_thickness);
        break;
    case P::Cone: type = E::Cone; box(p->cone_radius_one, p->cone_radius_two, p->cone_height); break;
    case P::Rounded_Cone:
        type = E::Rounded_Cone;
        box(p->rounded_cone_radius_one, p->rounded_cone_radius_two, p->rounded_cone_height);
        break;
    case P::Ellipsoid: type = E::Ellipsoid; copy3(p->ellipsoid_radius, out->part_emission_ellipsoid_size); break;
    case P::Hemisphere: type = E::Hemisphere; out->part_emission_sphere_radius = float(p->hemisphere_radius); break;
    case P::Spiral:
        type = E::Spiral;
        out->part_emission_spiral_radius = float(p->spiral_radius);
        out->part_emission_spiral_revolutions = float(p->spiral_revolutions);
        out->part_emission_spiral_height = float(p->spiral_height);
        out->part_emission_spiral_pinching = pc(p->spiral_pinching);
        break;
    }
    out->part_emission_type = type;
}

// World position and rotation of a primitive under the emitter, for one
// transform pair.
void place_primitive(const nodes::Node_Transform& emitter, const nodes::Node_Transform& shape, float position[3],
                     float rotation_q[4]) {
    const base::DQuat qe = base::quat_from_euler_degrees(emitter.rotation);
    const base::DQuat qs = base::quat_from_euler_degrees(shape.rotation);
    const base::DVec3 v = base::quat_rotate(qe, shape.position);
    for (size_t c = 0; c < 3; ++c) position[c] = float(emitter.position[c] + v[c]);
    const base::DQuat q = base::quat_mul(qe, qs);
    for (size_t c = 0; c < 4; ++c) rotation_q[c] = float(q[c]);
}

}  // namespace


void setup_particles_data(const Setup_Nodes& found, cs::Particles_Data* data) {
    data->has_particles = found.part_connect && (found.sim_connect || found.vol_connect);
    if (found.part_connect && found.sim_connect && found.particles_render)
        data->main_rendering_mode = found.vol_connect ? cs::Main_Rendering_Mode::Hybrid_Experimental
                                                      : cs::Main_Rendering_Mode::Particles_Experimental;
    else if (found.part_connect && found.sim_connect && found.particles_inject)
        data->main_rendering_mode = cs::Main_Rendering_Mode::Volumetric_Inject;
    else
        data->main_rendering_mode = cs::Main_Rendering_Mode::Volumetric;

    // The drawing's global display scale is a factor over every emitter's
    // display size. Each emitter's own "Display scale multiplier" (percent)
    // is its size setting, already a factor in its record, so the global one
    // is 1 on every frame: a value left from an earlier frame or project
    // never rescales the particles.
    data->part_display_scale = 1.0f;
    if (found.part_connect) {
        const nodes::Node_Simulation* sim = found.sim;
        data->part_HQ_rendering = sim->part_HQ_rendering;
        data->part_simulation_connected = 1.0f;
        data->part_trail_inertia = pc(sim->part_trail_inertia);
        data->part_trail_sphere_radius = pc(sim->part_trail_sphere_radius);
        data->part_trail_sphere_stretch = pc(sim->part_trail_sphere_stretch);
        data->part_trail_color_attenuation = float(1 - sim->part_trail_color_attenuation * 0.01);
        data->part_trail_inverted_ramp = sim->part_trail_inverted_ramp ? 1.0f : 0.0f;
        data->part_trail_type = sim->part_trail_type;
        const int64_t folding = std::clamp<int64_t>(int64_t(sim->part_trail_folding), 0, 5);
        data->part_trail_folding = int64_t(1) << folding;
        const int64_t size = std::clamp<int64_t>(int64_t(sim->part_trail_size), 0, 9);
        data->part_trail_group = size == 0 ? 1 : int64_t(1) << (size + 1);
    } else {
        data->part_HQ_rendering = false;
        data->part_trail_type = cs::Particles_Trail_Type::Follow;
        data->part_simulation_connected = 0.0f;
        data->part_trail_group = 1;
        data->part_trail_folding = 1;
        data->part_trail_color_attenuation = 1.0f;
        data->part_trail_sphere_radius = 10.0f;
        data->part_trail_sphere_stretch = 1.0f;
        data->part_trail_inertia = 0.0f;
        data->part_trail_inverted_ramp = 0.0f;
    }
}

void particles_emitter_data_from_node(Node_Particles_Emitter* e, cs::Particles_Emitter_Data* out,
                                      nodes::Node_Simulation* sim, graph::Pin* shape_pin, int64_t shape_count,
                                      std::span<cs::Model* const> model_slots) {
    // Render switch, injection gates and flags.
    out->part_render = e->part_render && particles_output_reaches_scene(sim);
    out->part_inject_light = e->part_inject_light && e->part_type == cs::Particle_Type::Emissive;
    out->part_inject_occlusion = e->part_inject_occlusion && e->part_type == cs::Particle_Type::Lit;
    int32_t flags = 0;
    if (out->part_render) flags |= EMITTER_FLAG_RENDER;
    if (out->part_inject_light) flags |= EMITTER_FLAG_INJECT_LIGHT;
    if (out->part_inject_occlusion) flags |= EMITTER_FLAG_INJECT_OCCLUSION;
    if (e->part_injection) flags |= EMITTER_FLAG_INJECTION;
    if (e->part_type == cs::Particle_Type::Lit) flags |= EMITTER_FLAG_LIT;
    if (e->part_type == cs::Particle_Type::Emissive) flags |= EMITTER_FLAG_EMISSIVE;
    if (e->part_pause_until_unfreeze) flags |= EMITTER_FLAG_PAUSE_UNTIL_UNFREEZE;
    if (e->part_unfreeze_with_collision) flags |= EMITTER_FLAG_UNFREEZE_WITH_COLLISION;
    if (e->part_unfreeze_with_mask) flags |= EMITTER_FLAG_UNFREEZE_WITH_MASK;
    out->flags = flags;

    copy3(e->transform.position, out->position);
    copy3(e->transform.rotation, out->rotation);
    copy3(e->previous_transform.position, out->previous_position);
    copy3(e->previous_transform.rotation, out->previous_rotation);
    copy3(e->penultimate_transform.position, out->penultimate_position);
    copy3(e->penultimate_transform.rotation, out->penultimate_rotation);

    // Shape.
    bool emission_enabled = true;
    graph::Node* shape = shape_pin ? shape_pin->parent : nullptr;
    if (!shape) {
        out->part_emission_type = cs::Particle_Emission_Type::Point;
    } else if (graph::node_is<nodes::Node_Shape_Primitive>(shape)) {
        auto* p = graph::node_data<nodes::Node_Shape_Primitive>(shape);
        emission_enabled = p->shape_active;
        primitive_shape_fields(p, out);
        place_primitive(e->transform, p->transform, out->position, out->rotation_q);
        place_primitive(e->previous_transform, p->previous_transform, out->previous_position, out->previous_rotation_q);
        place_primitive(e->penultimate_transform, p->penultimate_transform, out->penultimate_position,
                        out->penultimate_rotation_q);
    } else if (graph::node_is<nodes::Node_Import>(shape)) {
        if (cs::Asset* asset = graph::node_data<nodes::Node_Import>(shape)->asset) {
            const int64_t index = asset->model_index;
            const bool uploaded = index >= 0 && index < int64_t(model_slots.size()) && model_slots[size_t(index)] &&
                                  model_slots[size_t(index)]->uploaded;
            if (uploaded) {
                out->part_polygons_model_index = index;
                out->part_emission_type = cs::Particle_Emission_Type::From_Polygons;
                int64_t position = 0;
                for (size_t i = 0; i < shape->outputs.size(); ++i)
                    if (&shape->outputs[i]->base == shape_pin) position = int64_t(i);
                out->part_polygons_emission_mask = position;
            } else {
                out->part_polygons_model_index = -1;
            }
        }
    }

    // Rate and burst are shared among the emitter's shapes.
    const double k = 1.0 / double(std::max<int64_t>(shape_count, 1));
    const bool emitting = emission_enabled && e->node.on;
    out->part_emission_rate = emitting ? float(e->part_emission_rate * k) : 0.0f;
    out->part_emission_burst_size = emitting ? float(e->part_emission_burst_size * k) : 0.0f;

    out->part_emitter_active = e->part_emitter_active;
    out->part_emitter_burst = e->part_emitter_burst;
    out->part_blend_type = e->part_blend_type;
    out->part_type = e->part_type;
    out->part_emission_style = uint8_t(e->part_emission_style);
    out->part_emission_cond = uint8_t(e->part_emission_cond);
    out->part_emission_density = float(e->part_emission_density);
    out->part_style_entangled_count = round_to_i32(e->part_style_entangled_count);
    out->part_style_clumped_count = round_to_i32(e->part_style_clumped_count);
    out->part_style_clumped_size = float(e->part_style_clumped_size);
    out->part_emission_cluster_size = float(e->part_emission_cluster_size);
    out->particles_min_size = float(e->particles_size_limits[0]);
    out->particles_max_size = float(e->particles_size_limits[1]);
    out->particles_min_mass = float(e->particles_mass_limits[0]);
    out->particles_max_mass = float(e->particles_mass_limits[1]);
    out->particles_min_physics = float(1 - e->particles_physics_limits[1] * 0.01);
    out->particles_max_physics = float(1 - e->particles_physics_limits[0] * 0.01);
    out->particles_min_lifetime = float(e->particles_lifetime_limits[0]);
    out->particles_max_lifetime = float(e->particles_lifetime_limits[1]);
    out->particles_initial_color_type = uint8_t(e->particles_initial_color_type);
    out->particles_initial_temperature_type = uint8_t(e->particles_initial_temperature_type);
    out->particles_color_filter_type = uint8_t(e->particles_color_filter_type);
    out->part_emission_velocity_ref = e->part_emission_velocity_ref;
    out->part_emission_surface = e->part_emission_surface;
    out->part_emission_jitter = float(e->part_emission_jitter);
    out->part_trail_group = 0;
    out->part_trail_folding = 0;
    out->part_initial_velocity_type = uint8_t(e->part_initial_velocity_type);
    copy3(e->part_cone_direction, out->part_cone_direction);
    copy3(e->pos_force_offset, out->pos_force_offset);
    copy3(e->part_min_speed, out->part_min_speed);
    copy3(e->part_max_speed, out->part_max_speed);
    out->part_extreme_speed = e->part_extreme_speed;
    out->part_cone_inherited = e->part_cone_inherited;
    out->part_cone_spread = float(e->part_cone_spread * M_PI / 180.0);
    out->part_cone_filled = pc(e->part_cone_filled);
    out->part_cone_rounding = pc(e->part_cone_rounding);
    out->part_emit_min = float(e->part_emit_limits[0]);
    out->part_emit_max = float(e->part_emit_limits[1]);
    out->part_speed_scale = float(e->part_speed_scale);
    out->part_inject_smoke = pc(e->part_inject_smoke);
    out->part_inject_flames = pc(e->part_inject_flames);
    out->part_inject_temperature_ramp = curve_row(e->node, 1);
    if (e->particles_initial_temperature_type == cs::Particle_Initial_Temperature_Type::Uniform_Temperature) {
        out->part_inject_temperature_min = float(e->part_uniform_temperature);
        out->part_inject_temperature_max = float(e->part_uniform_temperature);
    } else {
        out->part_inject_temperature_min = float(e->part_inject_temperature[0]);
        out->part_inject_temperature_max = float(e->part_inject_temperature[1]);
    }
    out->part_inject_fuel = pc(e->part_inject_fuel);
    out->part_inject_velocity = pc(e->part_inject_velocity);
    out->particles_velocity_transfer = pc(e->particles_velocity_transfer);
    out->part_colliders_repulsion_distance = float(e->part_colliders_repulsion_distance);
    out->part_colliders_repulsion_intensity = pc(e->part_colliders_repulsion_intensity);
    out->particles_force_rnd_coherent = pc(e->particles_force_rnd_coherent);
    out->particles_bounciness_min = pc(e->particles_bounciness_limits[0]);
    out->particles_bounciness_max = pc(e->particles_bounciness_limits[1]);
    out->particles_friction_min = pc(e->particles_friction_limits[0]);
    out->particles_friction_max = pc(e->particles_friction_limits[1]);
    out->particles_occlusion = pc(e->particles_occlusion);
    out->particles_color_filter_flip = e->particles_color_filter_flip;
    const graph::Min_Max_Float* filter = nullptr;
    switch (e->particles_color_filter_type) {
    case cs::Particle_Color_Filter_Type::Modulation_Over_Life: filter = &e->particles_filter_life_limits; break;
    case cs::Particle_Color_Filter_Type::Modulation_Over_Size: filter = &e->particles_filter_size_limits; break;
    case cs::Particle_Color_Filter_Type::Modulation_Over_Speed: filter = &e->particles_filter_speed_limits; break;
    case cs::Particle_Color_Filter_Type::Uniform_Color_Modulation: break;
    }
    if (filter) {
        const bool flip = e->particles_color_filter_flip;
        out->particles_filter_min = float((*filter)[flip ? 1 : 0]);
        out->particles_filter_max = float((*filter)[flip ? 0 : 1]);
    }
    for (int c = 0; c < 4; ++c) {
        out->particles_initial_color[c] = float(e->particles_initial_color[c]);
        out->particles_modulation_color[c] = float(e->particles_modulation_color[c]);
    }
    out->part_display_scale = pc(e->part_display_scale);
    out->particles_color_boost = float(e->particles_color_boost);
    out->particles_alpha = float(e->particles_alpha);
    out->particles_alpha_att = float(e->particles_alpha_att);
    out->particles_color_att = float(e->particles_color_att);
    out->particles_size_curve = curve_row(e->node, 0);
    out->particles_time_rnd = float(e->particles_time_rnd);
    out->particles_cycle_duration = float(e->particles_cycle_duration);
    out->particles_max_speed = float(e->particles_max_speed);
    out->particles_noise_frequency = float(e->particles_noise_frequency);
    out->particles_noise_speed = float(e->particles_noise_speed);
    out->particles_fading_rate = float(e->particles_fading_rate);
    out->part_smoke_fading_rate = float(e->part_smoke_fading_rate);
    out->part_flames_fading_rate = float(e->part_flames_fading_rate);
    out->part_temperature_fading_rate = float(e->part_temperature_fading_rate);
    out->part_fuel_fading_rate = float(e->part_fuel_fading_rate);
    out->part_velocity_fading_rate = float(e->part_velocity_fading_rate);
    out->part_bounce_randomization = float(e->part_bounce_randomization);
    out->part_tightness = float(e->part_tightness);
    out->part_gravity_intensity = float(e->part_gravity_intensity);
    out->part_velocity_damping = float(e->part_velocity_damping);
    out->particles_fading_probability = float(e->particles_fading_probability);
    out->particles_velocity_scale = float(e->particles_velocity_scale);
    out->particles_render_type = e->particles_render_type;
    out->particles_blur_type = uint8_t(e->particles_blur_type);
    out->particles_velocity_limit = float(e->particles_velocity_limit);
    out->particles_sharpness = float(e->particles_sharpness);
    out->particles_roundness = float(e->particles_roundness);
    out->part_emission_frozen = e->part_emission_frozen;
    out->part_injection = e->part_injection && nodes_are_linked(&e->node, &sim->node);
    out->part_bound_type = uint8_t(e->part_bound_type);
    out->part_ground_type = uint8_t(e->part_ground_type);
    out->part_unfreeze_min_simulation_force = float(e->part_unfreeze_min_simulation_force);
    out->part_unfreeze_min_particles_force = float(e->part_unfreeze_min_particles_force);
    out->part_unfreeze_with_collision = e->part_unfreeze_with_collision;
    out->part_unfreeze_with_mask = e->part_unfreeze_with_mask;
    out->part_curve_fade = curve_row(e->node, 2);
    out->seed = truncate_to_i32(e->seed);
}

namespace {

// The pins linked to the emitter's "Shape" input when at least one of its
// links resolves through subgraph boundaries; empty otherwise.
std::vector<graph::Pin*> emitter_shape_pins(Node_Particles_Emitter* e) {
    graph::Input_Pin* pin = graph::find_input_pin(&e->node, "Shape");
    if (!pin || !graph::first_linked_pin(&pin->base)) return {};
    return graph::flatten_pin_links(pin->base.raw_links);
}

// One record per enabled shape of the emitter, each sharing the rate.
void append_shape_records(Node_Particles_Emitter* e, nodes::Node_Simulation* sim,
                          const std::vector<graph::Pin*>& shapes, cs::Particles_Emitter_Data* record,
                          std::span<cs::Model* const> models, std::vector<cs::Particles_Emitter_Data>* out) {
    for (graph::Pin* shape : shapes) {
        if (!graph::node_is_enabled(shape->parent)) continue;
        particles_emitter_data_from_node(e, record, sim, shape, int64_t(shapes.size()), models);
        out->push_back(*record);
    }
}

void gradient_into(graph::Node* node, std::string_view pin, bool* has, cs::Color_Gradient_Data* data) {
    graph::Node_Color_Gradient* gradient = linked_gradient_node(graph::find_input_pin(node, pin), nullptr);
    if (!gradient) return;
    *has = true;
    gradient_linear_colors(gradient, data->colors);
}

// The Emitter: Particles node on a pin of the "Emitters" input, unless it is
// disabled: a disabled emitter neither emits nor keeps the particle passes
// running.
Node_Particles_Emitter* enabled_emitter(graph::Pin* pin) {
    graph::Node* node = pin->parent;
    if (!graph::node_is<Node_Particles_Emitter>(node) || node->disabled) return nullptr;
    return graph::node_data<Node_Particles_Emitter>(node);
}

// The connection flags with the disabled emitters left out: when emitters
// are linked, the particles are connected only through enabled ones, and
// only those render or inject.
Setup_Nodes without_disabled_emitters(const Setup_Nodes& found, const std::vector<graph::Pin*>& emitters) {
    Setup_Nodes out = found;
    bool linked = false, enabled = false, render = false, inject = false;
    for (graph::Pin* pin : emitters) {
        if (!graph::node_is<Node_Particles_Emitter>(pin->parent)) continue;
        linked = true;
        Node_Particles_Emitter* e = enabled_emitter(pin);
        if (!e) continue;
        enabled = true;
        render = render || e->part_render;
        inject = inject || e->part_injection || e->part_inject_light || e->part_inject_occlusion;
    }
    if (!linked) return out;
    out.part_connect = found.part_connect && enabled;
    out.particles_render = found.particles_render && render;
    out.particles_inject = found.particles_inject && inject;
    return out;
}

}  // namespace

void setup_particle_emitters(const Setup_Nodes& found, cs::Context* ctx, std::pmr::memory_resource* allocator) {
    (void)allocator;
    cs::Simulation_Context& sim_ctx = ctx->sim_ctx;
    nodes::Node_Simulation* sim = found.sim;
    const std::vector<graph::Pin*> emitters = linked_pins(&sim->node, "Emitters");
    setup_particles_data(without_disabled_emitters(found, emitters), &sim_ctx.particles_data);

    std::vector<cs::Particles_Emitter_Data>& records = sim_ctx.particles_emitters_data;
    std::vector<cs::Distance_Op>& masks = sim_ctx.uniforms_distance_ops_particles;
    records.clear();
    masks.clear();
    sim_ctx.uniforms_distance_ops_particles_max_depth = 0;
    const std::span<cs::Model* const> models(sim_ctx.models);

    // The records are large: one scratch record, zeroed per emitter.
    auto record = std::make_unique<cs::Particles_Emitter_Data>();
    for (size_t link = 0; link < emitters.size(); ++link) {
        Node_Particles_Emitter* e = enabled_emitter(emitters[link]);
        if (!e) continue;
        graph::Node* node = &e->node;
        *record = cs::Particles_Emitter_Data{};
        if (int64_t(link) < MAX_PARTICLE_GRADIENTS) {
            gradient_into(node, "Initial color", &record->has_initial_color_gradient,
                          &record->initial_color_gradient_data);
            gradient_into(node, "Modulation color", &record->has_color_over_life_gradient,
                          &record->color_over_life_gradient_data);
        }
        const size_t start = masks.size();
        distance_op_scan_node_tree(node, &masks, nullptr, Shape_Placement{}, sim_ctx);
        convert_distance_ops_to_domain(std::span(masks).subspan(start), sim);
        record->start_shape = int32_t(start);
        record->num_shapes = int32_t(masks.size() - start);
        sim_ctx.uniforms_distance_ops_particles_max_depth =
            std::max(sim_ctx.uniforms_distance_ops_particles_max_depth, nodes::get_shape_node_stack_depth(node));

        const std::vector<graph::Pin*> shapes = emitter_shape_pins(e);
        if (!shapes.empty()) {
            append_shape_records(e, sim, shapes, record.get(), models, &records);
        } else {
            particles_emitter_data_from_node(e, record.get(), sim, nullptr, 1, models);
            records.push_back(*record);
        }
    }

    // The simulation's own list: only emitters with a shape, without
    // gradients or masks.
    std::vector<cs::Particles_Emitter_Data>& sim_records = sim_ctx.particles_emitters_sim_data;
    sim_records.clear();
    for (graph::Pin* pin : emitters) {
        Node_Particles_Emitter* e = enabled_emitter(pin);
        if (!e) continue;
        *record = cs::Particles_Emitter_Data{};
        append_shape_records(e, sim, emitter_shape_pins(e), record.get(), models, &sim_records);
    }
}

void setup_particle_state(const Setup_Nodes& found, graph::Context* graph, cs::Context* ctx, bool hard_reset) {
    if (hard_reset) std::fill(ctx->gpu_particles_ctx.burst_status.begin(), ctx->gpu_particles_ctx.burst_status.end(), false);
    (void)found;
    do_update_particles(graph, ctx, hard_reset);
}

}  // namespace cindrova2
