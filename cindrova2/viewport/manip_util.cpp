// The manipulators of the viewport's nodes.
//
// Sections, in order: placements (positions, rotations and instances of
// the nodes that have manipulators); Control transforms, the manipulator
// records and the writers (the records generated from the nodes each frame,
// a drag's change applied to the node, the dragged values written back).
#include "cindrova2/viewport/manip_util.h"

#include "base/gl/gl.h"

#include <cmath>
#include <initializer_list>

#include "base/math.h"
#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/nodes/node_collider.h"
#include "cindrova2/nodes/node_emitter.h"
#include "cindrova2/nodes/node_forces.h"
#include "cindrova2/nodes/node_import.h"
#include "cindrova2/nodes/node_lights.h"
#include "cindrova2/nodes/node_particles_emitter.h"
#include "cindrova2/nodes/node_shape_blend.h"
#include "cindrova2/nodes/node_shape_burst.h"
#include "cindrova2/nodes/node_shape_modifier.h"
#include "cindrova2/nodes/node_shape_particles.h"
#include "cindrova2/nodes/node_shape_primitive.h"
#include "cindrova2/nodes/node_shape_transform.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/nodes/node_traversal.h"
#include "cindrova2/overlay/overlay.h"
#include "cindrova2/overlay/overlay_manipulate.h"
#include "cindrova2/project/project.h"
#include "cindrova2/simulator/records.h"
#include "cindrova2/viewport/vector_grid.h"
#include "kui/kui.h"

// ===========================================================================
// Placements

namespace cindrova2 {

namespace {

constexpr double DEG = 0.017453292519943295;
constexpr double RAD = 57.29577951308232;


template <class... T> bool is_any(const graph::Node* n) { return (graph::node_is<T>(n) || ...); }

template <class T> T* data(graph::Node* n) { return graph::node_data<T>(n); }

// The kinds whose placement is their `transform` (the other movable kinds).
template <class T> std::optional<base::DVec3> transform_position(graph::Node* n) {
    if (!graph::node_is<T>(n)) return std::nullopt;
    return data<T>(n)->transform.position;
}

struct Instance {
    base::DVec3 position{};
    base::DQuat rotation{0, 0, 0, 1};
};

Instance own_transform(graph::Node* n) {
    Instance own;
    if (std::optional<base::DVec3> p = manip_position(n, 0)) own.position = *p;
    if (std::optional<base::DVec3> r = manip_rotation(n)) own.rotation = base::quat_from_euler_degrees(*r);
    return own;
}

Instance compose(const Instance& outer, const Instance& own) {
    Instance r;
    const base::DVec3 turned = base::quat_rotate(outer.rotation, own.position);
    for (size_t i = 0; i < 3; ++i) r.position[i] = outer.position[i] + turned[i];
    r.rotation = base::quat_mul(outer.rotation, own.rotation);
    return r;
}

bool is_passing(const graph::Node* n) {
    using namespace nodes;
    return is_any<Node_Shape_Primitive, Node_Shape_Burst, Node_Shape_Blend, Node_Shape_Modifier, Node_Shape_Transform,
                  Node_Force_Point, Node_Force_Line, Node_Force_Toroidal, Node_Force_Vorticles, Node_Force_Noise,
                  Node_Force_Vector_Field, Node_Light_Point, Node_Light_Ambient, Node_Light_Directional,
                  Node_Light_Spot>(n);
}

bool is_end(const graph::Node* n) {
    using namespace nodes;
    return is_any<Node_Import, Node_Shape_Particles, Node_Camera, Node_Emitter, Node_Particles_Emitter, Node_Collider>(
        n);
}

// The pins the node's first output is linked to, across subgraph
// boundaries; empty when no link resolves.
std::vector<graph::Pin*> first_output_targets(graph::Node* n) {
    std::vector<graph::Pin*> targets;
    if (n->outputs.empty() || !n->outputs[0]) return targets;
    graph::Pin* out = &n->outputs[0]->base;
    bool resolves = false;
    for (graph::Pin* link : out->raw_links) resolves |= graph::resolve_pin_passthrough(link, false) != nullptr;
    if (!resolves) return targets;
    for (graph::Pin* link : out->raw_links) graph::flatten_passthrough_pins(&targets, link);
    return targets;
}

struct Walk {
    std::vector<Optional_Vec3>* positions;
    std::vector<Optional_Vec3>* rotations;
    graph::Node* only_node;
    bool emitters_only;
    // Links never cycle through outputs in a sound graph; a file could make
    // one, so the walk stops at a depth no real chain reaches.
    static constexpr int MAX_DEPTH = 256;

    void recurse(graph::Node* n, const Instance& t, int depth) {
        if (!n || !n->on || depth > MAX_DEPTH) return;
        if (is_passing(n)) {
            const std::vector<graph::Pin*> targets = first_output_targets(n);
            if (targets.empty()) return;
            const Instance next = compose(t, own_transform(n));
            for (graph::Pin* p : targets)
                if (!emitters_only || graph::node_is<nodes::Node_Particles_Emitter>(p->parent))
                    recurse(p->parent, next, depth + 1);
        } else if (is_end(n)) {
            if (only_node && n != only_node) return;
            const Instance at = compose(t, own_transform(n));
            const base::DVec3 e = base::quat_to_euler(at.rotation);
            positions->push_back(at.position);
            rotations->push_back(base::DVec3{e[0] * RAD, e[1] * RAD, e[2] * RAD});
        } else {
            positions->push_back(base::DVec3{});
            rotations->push_back(base::DVec3{});
        }
    }
};

}  // namespace


std::optional<std::array<double, 3>> manip_position(graph::Node* n, int index) {
    using namespace nodes;
    if (graph::node_is<Node_Light_Directional>(n))
        return index == 0 ? data<Node_Light_Directional>(n)->light_source_position
                          : data<Node_Light_Directional>(n)->light_target_position;
    if (graph::node_is<Node_Light_Spot>(n))
        return index == 0 ? data<Node_Light_Spot>(n)->light_position : data<Node_Light_Spot>(n)->light_target_position;
    if (graph::node_is<Node_Light_Point>(n)) return data<Node_Light_Point>(n)->light_position;
    if (graph::node_is<Node_Light_Ambient>(n)) return data<Node_Light_Ambient>(n)->ambient_position;
    if (graph::node_is<Node_Camera>(n)) return data<Node_Camera>(n)->position;
    if (graph::node_is<Node_Import>(n)) return data<Node_Import>(n)->curr_xform.position;
    for (auto get : {transform_position<Node_Force_Vector_Field>, transform_position<Node_Force_Noise>,
                     transform_position<Node_Shape_Primitive>, transform_position<Node_Force_Line>,
                     transform_position<Node_Force_Point>, transform_position<Node_Force_Toroidal>,
                     transform_position<Node_Force_Vorticles>, transform_position<Node_Emitter>,
                     transform_position<Node_Particles_Emitter>, transform_position<Node_Collider>,
                     transform_position<Node_Shape_Transform>, transform_position<Node_Shape_Particles>,
                     transform_position<Node_Shape_Burst>, transform_position<Node_Simulation>})
        if (std::optional<base::DVec3> p = get(n)) return p;
    return std::nullopt;
}

std::optional<std::array<double, 3>> manip_rotation(graph::Node* n) {
    using namespace nodes;
    if (graph::node_is<Node_Camera>(n)) {
        const Node_Camera* c = data<Node_Camera>(n);
        return base::DVec3{c->pitch, c->roll, c->yaw};
    }
    if (graph::node_is<Node_Import>(n)) return data<Node_Import>(n)->curr_xform.rotation;
    // Position-only kinds, lights and the other kinds: no rotation.
    if (is_any<Node_Force_Point, Node_Force_Vorticles, Node_Simulation>(n) || !manip_position(n, 0)) return std::nullopt;
    if (is_any<Node_Light_Directional, Node_Light_Spot, Node_Light_Point, Node_Light_Ambient>(n)) return std::nullopt;
    const Node_Transform* t = nodes::node_field<Node_Transform>(n, "transform");
    if (!t) return std::nullopt;
    return t->rotation;
}

bool node_type_has_manipulator(const graph::Node* n, int64_t mode) {
    using namespace nodes;
    switch (mode) {
    case 0:
        return is_any<Node_Camera, Node_Collider, Node_Emitter, Node_Force_Line, Node_Force_Noise, Node_Force_Point,
                      Node_Force_Toroidal, Node_Force_Vector_Field, Node_Force_Vorticles, Node_Import,
                      Node_Light_Ambient, Node_Light_Directional, Node_Light_Point, Node_Light_Spot,
                      Node_Particles_Emitter, Node_Shape_Burst, Node_Shape_Particles, Node_Shape_Primitive,
                      Node_Shape_Transform, Node_Simulation>(n);
    case 1:
        return is_any<Node_Camera, Node_Collider, Node_Emitter, Node_Force_Line, Node_Force_Noise,
                      Node_Force_Toroidal, Node_Force_Vector_Field, Node_Import, Node_Light_Directional,
                      Node_Light_Spot, Node_Particles_Emitter, Node_Shape_Burst, Node_Shape_Particles,
                      Node_Shape_Primitive, Node_Shape_Transform>(n);
    case 2: return is_any<Node_Force_Noise, Node_Import, Node_Shape_Particles, Node_Shape_Primitive>(n);
    default: return false;
    }
}

void collect_manipulators(graph::Node* node, std::vector<Optional_Vec3>* positions,
                          std::vector<Optional_Vec3>* rotations, graph::Node* only_node, bool emitters_only) {
    if (!node) return;
    Walk walk{positions, rotations, only_node, emitters_only};
    for (graph::Pin* p : first_output_targets(node)) walk.recurse(p->parent, Instance{}, 0);
}

}  // namespace cindrova2

// ===========================================================================
// Control transforms, the manipulator records and the writers

namespace cindrova2 {

namespace {

using overlay::Manip;
using overlay::Manip_Kind;
using M3 = std::array<std::array<float, 3>, 3>;  // [column][row], as the control transform holds it

template <class T> std::optional<nodes::Movable_Fields> fields_if(graph::Node* n) {
    if (!graph::node_is<T>(n)) return std::nullopt;
    return nodes::movable_fields(data<T>(n));
}

// M^-1 of a [column][row] matrix, [row][column]; false when M cannot be inverted.
bool invert(const M3& col, base::Mat3* inv) {
    base::Mat3 a;  // a[row][column]
    for (size_t c = 0; c < 3; ++c)
        for (size_t r = 0; r < 3; ++r) a[r][c] = col[c][r];
    return base::mat3_inverse(a, inv);
}

base::DQuat own_rotation(graph::Node* n) {
    if (std::optional<base::DVec3> r = manip_rotation(n)) return base::quat_from_euler_degrees(*r);
    return {0, 0, 0, 1};
}

base::DVec3 manip_scale(graph::Node* n) {
    using namespace nodes;
    if (graph::node_is<Node_Import>(n)) {
        const double s = data<Node_Import>(n)->curr_xform.scale;
        return {s, s, s};
    }
    if (graph::node_is<Node_Force_Vector_Field>(n)) {
        const double s = data<Node_Force_Vector_Field>(n)->scale;
        return {s, s, s};
    }
    if (graph::node_is<Node_Force_Noise>(n)) {
        const double s = data<Node_Force_Noise>(n)->scale;
        return {s, s, s};
    }
    if (graph::node_is<Node_Shape_Primitive>(n)) {
        using T = cindrova_simulator::Primitive_Emit_Type;
        const Node_Shape_Primitive* d = data<Node_Shape_Primitive>(n);
        const auto all = [](double v) { return base::DVec3{v, v, v}; };
        switch (d->type) {
        case T::Sphere: return all(d->sphere_radius);
        case T::Box: return d->box_size;
        case T::Rounded_Box: return d->rounded_box_size;
        case T::Torus: return all(d->torus_outer_radius);
        case T::Cylinder: return {d->cylinder_radius, d->cylinder_radius, d->cylinder_height};
        case T::Rounded_Cylinder:
            return {d->rounded_cylinder_radius * std::sqrt(2.0), d->rounded_cylinder_radius * std::sqrt(2.0),
                    d->rounded_cylinder_height};
        case T::Tube: return {d->tube_radius * std::sqrt(2.0), d->tube_radius * std::sqrt(2.0), d->tube_height};
        case T::Cone: return all(d->cone_height);
        case T::Rounded_Cone: return all(d->rounded_cone_height);
        case T::Hemisphere: return all(d->hemisphere_radius);
        case T::Spiral: return all(d->spiral_radius);
        default: return {1, 1, 1};
        }
    }
    return {1, 1, 1};
}

base::DMat4 rotation_basis(const base::DQuat& q) {
    const base::DMat3 r = base::quat_to_matrix(q);
    base::DMat4 m = base::mat4_identity<double>();
    for (size_t c = 0; c < 3; ++c)
        for (size_t row = 0; row < 3; ++row) m[c * 4 + row] = r[row][c];
    return m;
}

// The fields a rebuild outside a drag always sets.
void rebuild_fields(Manip* r, Manip_Kind kind, bool transform_kind) {
    r->start_position = r->position;
    r->move_offset = {};
    r->drag_rotation = r->rotation;
    r->values[0] = 0;
    if (transform_kind) r->extent2 = {1, 1, 1};
    r->kind = kind;
}

// Record i of a gizmo array for this frame: grown when missing, and cleared
// when it held a gizmo of another kind (a record of the same kind keeps its
// drag fields).
Manip& record_for(std::vector<Manip>* arr, size_t i, Manip_Kind kind) {
    if (arr->size() < i + 1) overlay::resize_manips(arr, i + 1);
    Manip& r = (*arr)[i];
    if (r.kind != kind) r = Manip{};
    r.kind = kind;
    return r;
}

// Instances of the node found by the downstream walk.
struct Instances {
    std::vector<Optional_Vec3> positions, rotations;
};

Instances instances_of(graph::Node* n, graph::Node* only = nullptr, bool emitters_only = false) {
    Instances in;
    collect_manipulators(n, &in.positions, &in.rotations, only, emitters_only);
    return in;
}


// One record per instance: position = Pi + Ri own position; rotation = Ri own rotation.
size_t fill_instances(std::vector<Manip>* arr, size_t first, graph::Node* n, Manip_Kind kind, bool transform_kind,
                      const Instances& in, bool with_basis) {
    const base::DVec3 own_p = manip_position(n, 0).value_or(base::DVec3{});
    const base::DQuat own_q = own_rotation(n);
    const size_t count = in.positions.size();
    if (arr->size() < first + count) overlay::resize_manips(arr, first + count);
    for (size_t i = 0; i < count; ++i) {
        if (!in.positions[i] || !in.rotations[i]) continue;
        Manip& r = record_for(arr, first + i, kind);
        const base::DQuat ri = base::quat_from_euler_degrees(*in.rotations[i]);
        const base::DVec3 turned = base::quat_rotate(ri, own_p);
        r.position = base::add(*in.positions[i], turned);
        if (r.active && transform_kind) continue;
        r.rotation = base::quat_mul(ri, own_q);
        r.extent = manip_scale(n);
        if (with_basis) r.basis = rotation_basis(r.rotation);
        rebuild_fields(&r, kind, transform_kind);
    }
    return count;
}

template <class T> void falloff_radii(Manip* r, const T* d) {
    if (d->falloff_type != cindrova_simulator::Falloff_Type::None) {
        const double a = d->falloff_start, b = d->falloff_start + d->falloff_distance;
        r->extent = {a, a, a};
        r->extent2 = {b, b, b};
    } else {
        r->extent = {};
        r->extent2 = {};
    }
}

// The visualisation-grid fields shared by the grid records and the vector field.
template <class T> void grid_visual_fields(Manip* r, const T* d) {
    r->values = {d->visual_offset_x, d->visual_offset_y, d->visual_offset_z};
    r->flag = d->visual_heatmap;
    r->angle = d->visual_arrow_thiccness;
    r->subtype = d->visual_mode != cindrova_simulator::Vector_Grid_Vis_Mode::_3D_Grid ? 1 : 0;
    r->arrow_type = d->visual_arrow_type != cindrova_simulator::Vector_Grid_Vis_Arrow_Type::Arrow ? 1 : 0;
    const int64_t axis = int64_t(d->visual_axis);
    if (axis >= 0 && axis <= 2) r->axis = axis;
    r->arrow_color = int64_t(d->visual_arrow_color);
}

base::DVec3 grid_world_size(const cindrova_simulator::Simulation_Context* sim) {
    if (!sim) return {};
    return {double(sim->voxel_size) * double(sim->num_voxels[0]), double(sim->voxel_size) * double(sim->num_voxels[1]),
            double(sim->voxel_size) * double(sim->num_voxels[2])};
}

// The centre of the simulation grid (32-bit arithmetic, as the box drawing uses).
base::DVec3 grid_centre(const cindrova_simulator::Simulation_Context* sim, const base::DVec3& extent) {
    base::DVec3 c{};
    for (size_t i = 0; i < 3; ++i)
        c[i] = double(float(extent[i]) / 2.0f - (sim ? sim->zero_position_in_units[i] : 0.0f));
    return c;
}

// The arrows of a grid of the world size: per axis the size times the
// density, rounded up; stored as the simulation's grid size, and the storage
// buffer the simulator fills for the gizmo holds that many (the two axes
// across the slice in the slice mode).
void size_vector_grid(cindrova_simulator::Simulation_Context* sim, const base::DVec3& size, double density,
                      bool slice, int64_t axis) {
    if (!sim) return;
    int64_t counts[3];
    for (size_t i = 0; i < 3; ++i) {
        const double c = std::ceil(size[i] * density);
        counts[i] = std::isfinite(c) ? std::clamp<int64_t>(int64_t(c), 0, 4096) : 0;
        sim->vector_grid_size[i] = int32_t(counts[i]);
    }
    int64_t count = counts[0] * counts[1] * counts[2];
    if (slice && axis >= 0 && axis <= 2) {
        count = 1;
        for (int64_t i = 0; i < 3; ++i)
            if (i != axis) count *= counts[i];
    }
    // Only while the simulator's buffer exists (and so its GL context).
    if (count * 2 == sim->ssbo_vector_grid_size || sim->ssbo_vector_grid == 0) return;
    gl::glBindBuffer(GL_SHADER_STORAGE_BUFFER, sim->ssbo_vector_grid);
    gl::glBufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(count * 32), nullptr, GL_STATIC_DRAW);
    gl::glClearBufferData(GL_SHADER_STORAGE_BUFFER, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, nullptr);
    sim->ssbo_vector_grid_size = count * 2;
}

template <class T>
size_t append_grid(overlay::Context* ctx, cindrova_simulator::Simulation_Context* sim, const T* d, Manip_Kind kind,
                   double strength_length, size_t k) {
    Manip& r = record_for(&ctx->specific_manips, k, kind);
    r.extent = grid_world_size(sim);
    r.position = grid_centre(sim, r.extent);
    double density = sim ? sim->vector_grid_density : 0;
    if (d->visual_mode != cindrova_simulator::Vector_Grid_Vis_Mode::_3D_Grid) density *= 3.75;
    r.extent2 = {density, d->visual_min_size, d->visual_size};
    grid_visual_fields(&r, d);
    r.length = strength_length;
    r.grid_render_handle = sim ? sim->vector_grid_render_handle : 0;
    r.grid_max_index = kind == Manip_Kind::Simulation_Grid && sim ? sim->vector_grid_max_index : -1;
    r.basis = base::mat4_identity<double>();
    size_vector_grid(sim, r.extent, density, r.subtype == 1, int64_t(d->visual_axis));
    return k + 1;
}

template <class T> double strengths_length(const T* d) {
    return (std::abs(d->push_strength) + std::abs(d->twist_strength) + std::abs(d->repel_strength)) * 1.5;
}

bool shown(const graph::Node* n) { return n && n->on && !n->disabled; }

bool reaches_enabled_particle_emitter(graph::Node* n) {
    if (n->outputs.empty() || !n->outputs[0]) return false;
    std::vector<graph::Pin*> targets;
    for (graph::Pin* link : n->outputs[0]->base.raw_links) graph::flatten_passthrough_pins(&targets, link);
    for (graph::Pin* p : targets)
        if (p && graph::node_is<nodes::Node_Particles_Emitter>(p->parent) && shown(p->parent)) return true;
    return false;
}

void two_point_light_record(Manip* r, graph::Node* n, double azimuth, double elevation, int64_t node_part,
                            bool same_kind_before, Manip_Kind kind) {
    r->active_part = same_kind_before ? node_part : 0;
    if (!(r->active && r->hover_axis[0])) r->angle = -azimuth * DEG;
    if (r->active) return;
    r->rotation = base::quat_from_euler<double>({azimuth * DEG, elevation * DEG, 0});
    r->point_a = *manip_position(n, 0);
    r->point_b = *manip_position(n, 1);
    r->position = r->active_part != 0 ? r->point_b : r->point_a;
    rebuild_fields(r, kind, true);
}

// Azimuth and elevation of a light defined by positions, else its angles.
std::array<double, 2> light_angles(bool by_positions, const base::DVec3& from, const base::DVec3& to, double azimuth,
                                   double elevation) {
    if (!by_positions) return {azimuth, elevation};
    return base::aim_angles_degrees(from, to);
}

base::DQuat light_rotation(const std::array<double, 2>& angles) {
    return base::quat_mul(base::quat_axis(2, -angles[0] * DEG), base::quat_axis(0, (angles[1] - 90) * DEG));
}

// A two-point light's own gizmo: at its position, pointing at its target
// (or by its angles); the look-at line shows (active part 1).
template <class T> void light_specific(Manip* r, const T* d, const base::DVec3& source) {
    const bool by_angles = int(d->light_dir_definition) == 0;
    r->position = source;
    r->point_b = by_angles ? source : d->light_target_position;
    r->rotation = light_rotation(light_angles(int(d->light_dir_definition_prev) != 0, source, d->light_target_position,
                                              d->light_azimuth, d->light_elevation));
    r->active_part = 1;
}

}  // namespace

std::optional<nodes::Movable_Fields> movable_fields_of(graph::Node* n) {
    using namespace nodes;
    for (auto get : {fields_if<Node_Shape_Transform>, fields_if<Node_Shape_Primitive>, fields_if<Node_Collider>,
                     fields_if<Node_Simulation>, fields_if<Node_Emitter>, fields_if<Node_Force_Noise>,
                     fields_if<Node_Force_Vorticles>, fields_if<Node_Force_Line>, fields_if<Node_Force_Point>,
                     fields_if<Node_Shape_Particles>, fields_if<Node_Force_Vector_Field>, fields_if<Node_Force_Toroidal>,
                     fields_if<Node_Shape_Burst>, fields_if<Node_Particles_Emitter>})
        if (std::optional<Movable_Fields> f = get(n)) return f;
    return std::nullopt;
}

nodes::Control_Transform get_control_transform(graph::Node* n) {
    const std::optional<nodes::Movable_Fields> f = movable_fields_of(n);
    return f ? nodes::get_control_transform(*f) : nodes::Control_Transform{};
}

void apply_manip_position(graph::Node* n, const std::array<double, 3>& p, int64_t part) {
    using namespace nodes;
    if (std::optional<Movable_Fields> f = movable_fields_of(n)) {
        const Control_Transform c = nodes::get_control_transform(*f);
        base::Mat3 inv;
        if (!c.found) {
            *f->position = p;
        } else if (invert(c.m, &inv)) {
            // offset = M^-1 p - M^-1 t, in single precision.
            const base::Vec3 pf = base::to_f32(p);
            for (size_t i = 0; i < 3; ++i) {
                const float a = inv[i][0] * pf[0] + inv[i][1] * pf[1] + inv[i][2] * pf[2];
                const float b = inv[i][0] * c.t[0] + inv[i][1] * c.t[1] + inv[i][2] * c.t[2];
                (*f->position_offset)[i] = double(a - b);
            }
        }
        // A control matrix that cannot be inverted leaves the offset as it was.
        return;
    }
    if (graph::node_is<Node_Camera>(n))
        data<Node_Camera>(n)->exposed.position = p;
    else if (graph::node_is<Node_Import>(n))
        data<Node_Import>(n)->curr_xform.position = p;
    else if (graph::node_is<Node_Light_Point>(n))
        data<Node_Light_Point>(n)->light_position = p;
    else if (graph::node_is<Node_Light_Ambient>(n))
        data<Node_Light_Ambient>(n)->ambient_position = p;
    else if (graph::node_is<Node_Light_Spot>(n))
        (part == 0 ? data<Node_Light_Spot>(n)->light_position : data<Node_Light_Spot>(n)->light_target_position) = p;
    else if (graph::node_is<Node_Light_Directional>(n))
        (part == 0 ? data<Node_Light_Directional>(n)->light_source_position
                   : data<Node_Light_Directional>(n)->light_target_position) = p;
}

void apply_manip_rotation(graph::Node* n, const std::array<double, 3>& a) {
    using namespace nodes;
    if (graph::node_is<Node_Import>(n)) {
        data<Node_Import>(n)->curr_xform.rotation = a;
        return;
    }
    const std::optional<Movable_Fields> f = movable_fields_of(n);
    if (!f || !f->rotation || !f->rotation_offset) return;
    const Control_Transform c = nodes::get_control_transform(*f);
    if (!c.found) {
        *f->rotation = a;
        return;
    }
    base::Mat3 inv;
    if (!invert(c.m, &inv)) return;
    const base::Mat3 r = base::mat3_from_euler<float>({float(a[0] * DEG), float(a[1] * DEG), float(a[2] * DEG)});
    const base::Vec3 e = base::mat3_to_euler(base::mat3_mul(inv, r));
    *f->rotation_offset = {double(e[0]) * RAD, double(e[1]) * RAD, double(e[2]) * RAD};
}

void generate_manip(overlay::Context* ctx, graph::Node* n, const graph::Node* viewport_camera) {
    using namespace nodes;
    std::vector<Manip>& arr = ctx->manips;
    if (!n || !node_type_has_manipulator(n, int64_t(ctx->manip_mode))) {
        overlay::resize_manips(&arr, 0);
        return;
    }
    const bool rotate = ctx->manip_mode == overlay::Manip_Mode::Rotate;
    if (is_any<Node_Light_Directional, Node_Light_Spot>(n)) {
        const bool dir = graph::node_is<Node_Light_Directional>(n);
        const Manip_Kind kind = dir ? Manip_Kind::Directional_Light : Manip_Kind::Spot_Light;
        const bool same = !arr.empty() && arr[0].kind == kind;
        overlay::resize_manips(&arr, 1);
        int64_t* node_part = dir ? &data<Node_Light_Directional>(n)->active_part : &data<Node_Light_Spot>(n)->active_part;
        const double az = dir ? data<Node_Light_Directional>(n)->light_azimuth : data<Node_Light_Spot>(n)->light_azimuth;
        const double el =
            dir ? data<Node_Light_Directional>(n)->light_elevation : data<Node_Light_Spot>(n)->light_elevation;
        two_point_light_record(&arr[0], n, az, el, *node_part, same, kind);
        if (arr[0].active_part == 1 && rotate) overlay::resize_manips(&arr, 0);
        return;
    }
    if (graph::node_is<Node_Camera>(n)) {
        if (n == viewport_camera) {
            overlay::resize_manips(&arr, 0);
            return;
        }
        overlay::resize_manips(&arr, 1);
        Manip& r = arr[0];
        const Node_Camera* c = data<Node_Camera>(n);
        if (!(r.active && r.hover_axis[0])) r.angle = c->yaw * DEG;
        if (!r.active) {
            r.position = c->exposed.position;
            r.rotation =
                base::quat_from_euler<double>({c->exposed.roll * DEG, c->exposed.pitch * DEG, c->exposed.yaw * DEG});
            r.extent = manip_scale(n);
            rebuild_fields(&r, Manip_Kind::Camera, true);
        }
        return;
    }
    if (is_any<Node_Shape_Particles, Node_Emitter, Node_Import, Node_Particles_Emitter, Node_Collider>(n)) {
        overlay::resize_manips(&arr, 1);
        Manip& r = arr[0];
        if (!r.active) {
            r.position = *manip_position(n, 0);
            r.rotation = own_rotation(n);
            r.extent = manip_scale(n);
            rebuild_fields(&r, Manip_Kind::Transform, true);
        }
        return;
    }
    const Instances in = instances_of(n);
    overlay::resize_manips(&arr, in.positions.size());
    fill_instances(&arr, 0, n, Manip_Kind::Transform, true, in, false);
}

size_t setup_shape_manip(overlay::Context* ctx, graph::Node* shape, graph::Node* owner, size_t k) {
    using namespace nodes;
    using T = cindrova_simulator::Primitive_Emit_Type;
    const Instances in = instances_of(shape, owner, true);
    std::vector<Manip>& arr = ctx->specific_manips;
    if (arr.size() < k + in.positions.size()) overlay::resize_manips(&arr, k + in.positions.size());
    const Node_Shape_Primitive* d = data<Node_Shape_Primitive>(shape);
    const base::DVec3 own_p = manip_position(shape, 0).value_or(base::DVec3{});
    const base::DQuat own_q = own_rotation(shape);
    for (size_t j = 0; j < in.positions.size(); ++j) {
        if (!in.positions[j] || !in.rotations[j]) continue;
        Manip& r = record_for(&arr, k + j, Manip_Kind::Shape);
        const base::DQuat ri = base::quat_from_euler_degrees(*in.rotations[j]);
        r.position = base::add(*in.positions[j], base::quat_rotate(ri, own_p));
        r.basis = rotation_basis(base::quat_mul(ri, own_q));
        r.subtype = int64_t(d->type);
        const auto all = [](double v) { return base::DVec3{v, v, v}; };
        constexpr double M = 0.05;
        switch (d->type) {
        case T::Sphere: r.extent = all(d->sphere_radius + M); break;
        case T::Box: r.extent = {d->box_size[0] * 0.5 + M, d->box_size[1] * 0.5 + M, d->box_size[2] * 0.5 + M}; break;
        case T::Rounded_Box:
            r.extent = {d->rounded_box_size[0] * 0.5 + M, d->rounded_box_size[1] * 0.5 + M,
                        d->rounded_box_size[2] * 0.5 + M};
            r.extent2 = all(d->rounded_box_bevel);
            break;
        case T::Capsule: r.extent = {d->capsule_radius + M, d->capsule_radius + M, d->capsule_length * 0.5 + M}; break;
        case T::Torus:
            r.extent = all(d->torus_inner_radius + d->torus_outer_radius);
            r.extent2[0] = d->torus_outer_radius;
            r.extent2[1] = d->torus_inner_radius + 0.025;
            break;
        case T::Cylinder: r.extent = {d->cylinder_radius + M, d->cylinder_radius + M, d->cylinder_height + M}; break;
        case T::Rounded_Cylinder:
            r.extent = {d->rounded_cylinder_radius + M, d->rounded_cylinder_radius + M, d->rounded_cylinder_height + M};
            r.extent2 = all(d->rounded_cylinder_bevel);
            break;
        case T::Tube:
            r.extent = {d->tube_radius + M, d->tube_radius + M, d->tube_height + M};
            r.extent2 = all(d->tube_thickness + M);
            break;
        case T::Cone:
            r.extent = {d->cone_radius_one + M, d->cone_radius_one + M, d->cone_height + M};
            r.extent2 = all(d->cone_radius_two + M);
            break;
        case T::Rounded_Cone:
            r.extent = {d->rounded_cone_radius_one + M, d->rounded_cone_radius_one + M, d->rounded_cone_height + M};
            r.extent2 = all(d->rounded_cone_radius_two + M);
            break;
        case T::Ellipsoid:
            r.extent = {d->ellipsoid_radius[0] + M, d->ellipsoid_radius[1] + M, d->ellipsoid_radius[2] + M};
            break;
        case T::Hemisphere: r.extent = all(d->hemisphere_radius + M); break;
        case T::Spiral:
            r.extent = {1, 1, 1};
            r.extent2 = all(d->spiral_pinching);
            r.move_offset = {d->spiral_radius + M, d->spiral_revolutions, d->spiral_height + M};
            break;
        }
    }
    return in.positions.size();
}

void generate_manip_specific(overlay::Context* ctx, cindrova_simulator::Simulation_Context* sim, graph::Node* n,
                             bool show_bbox) {
    using namespace nodes;
    // Records are rewritten in place and the array trimmed to what this
    // frame uses, so a record's drag fields last from frame to frame.
    std::vector<Manip>& arr = ctx->specific_manips;
    size_t used = 0;
    const auto one = [&](Manip_Kind kind) -> Manip& {
        used = 1;
        return record_for(&arr, 0, kind);
    };
    if (!n) {
    } else if (graph::node_is<Node_Light_Point>(n)) {
        const Node_Light_Point* d = data<Node_Light_Point>(n);
        Manip& r = one(Manip_Kind::Point_Light);
        r.position = d->light_position;
        r.extent = {d->light_bulb_size, d->light_bulb_size, d->light_bulb_size};
    } else if (graph::node_is<Node_Light_Ambient>(n)) {
        one(Manip_Kind::Ambient_Light).position = data<Node_Light_Ambient>(n)->ambient_position;
    } else if (graph::node_is<Node_Light_Directional>(n)) {
        const Node_Light_Directional* d = data<Node_Light_Directional>(n);
        light_specific(&one(Manip_Kind::Directional_Light), d, d->light_source_position);
    } else if (graph::node_is<Node_Light_Spot>(n)) {
        const Node_Light_Spot* d = data<Node_Light_Spot>(n);
        Manip& r = one(Manip_Kind::Spot_Light);
        light_specific(&r, d, d->light_position);
        r.point_b_start = r.point_b;
        r.values[0] = d->light_cone_angle * DEG;
    } else if (graph::node_is<Node_Camera>(n)) {
        const Node_Camera* c = data<Node_Camera>(n);
        Manip& r = one(Manip_Kind::Camera);
        r.position = c->position;
        r.point_b = r.point_b_start = base::add(c->position, base::scale(c->forward, c->distance));
        r.values[0] = c->field_of_view * DEG;
        r.rotation = base::quat_mul(base::quat_axis(2, c->yaw * DEG), base::quat_axis(0, c->pitch * DEG));
    } else if (graph::node_is<Node_Force_Line>(n)) {
        const Node_Force_Line* d = data<Node_Force_Line>(n);
        const size_t count = used = fill_instances(&arr, 0, n, Manip_Kind::Line_Force, false, instances_of(n), true);
        const double k = d->push_strength >= 0 ? 1 : -1;
        for (size_t i = 0; i < count; ++i) {
            Manip& r = arr[i];
            r.move_offset = base::add(r.position, base::quat_rotate(r.rotation, base::DVec3{0, 0, k}));
            r.length = d->use_segment ? std::max(d->segment_length, 0.01) : 50;
            if (d->push_strength < 0) r.length = -r.length;
            r.flag = !d->use_segment;
            r.values[0] = d->twist_strength;
            falloff_radii(&r, d);
        }
        if (d->visual_enable) used = append_grid(ctx, sim, d, Manip_Kind::Line_Force_Grid, strengths_length(d), used);
    } else if (graph::node_is<Node_Force_Toroidal>(n)) {
        const Node_Force_Toroidal* d = data<Node_Force_Toroidal>(n);
        const size_t count = used = fill_instances(&arr, 0, n, Manip_Kind::Toroidal_Force, false, instances_of(n), true);
        for (size_t i = 0; i < count; ++i) {
            Manip& r = arr[i];
            if (!(r.active && r.value_drag))
                r.values = {std::clamp(d->push_strength, -2.0, 2.0), std::clamp(d->repel_strength, -2.0, 2.0),
                            std::clamp(-d->twist_strength, -2.0, 2.0)};
            falloff_radii(&r, d);
            r.extent2[1] = d->radius;
        }
        if (d->visual_enable) used = append_grid(ctx, sim, d, Manip_Kind::Toroidal_Force_Grid, strengths_length(d), used);
    } else if (graph::node_is<Node_Force_Point>(n)) {
        const Node_Force_Point* d = data<Node_Force_Point>(n);
        const size_t count = used = fill_instances(&arr, 0, n, Manip_Kind::Point_Force, false, instances_of(n), true);
        for (size_t i = 0; i < count; ++i) falloff_radii(&arr[i], d);
        if (d->visual_enable) used = append_grid(ctx, sim, d, Manip_Kind::Point_Force_Grid, 0, used);
    } else if (graph::node_is<Node_Force_Vector_Field>(n)) {
        const Node_Force_Vector_Field* d = data<Node_Force_Vector_Field>(n);
        if (d->visual_enable) {
            const size_t count = used =
                fill_instances(&arr, 0, n, Manip_Kind::Vector_Field_Force, false, instances_of(n), true);
            double density = sim ? sim->vector_grid_density : 0;
            if (d->visual_mode != cindrova_simulator::Vector_Grid_Vis_Mode::_3D_Grid) density *= 3.75;
            size_vector_grid(sim, base::scale(d->size, d->scale), density,
                             d->visual_mode != cindrova_simulator::Vector_Grid_Vis_Mode::_3D_Grid, int64_t(d->visual_axis));
            for (size_t i = 0; i < count; ++i) {
                Manip& r = arr[i];
                r.extent = base::scale(d->size, d->scale);
                r.extent2 = {density, d->visual_min_size, d->visual_size};
                if (!r.active) grid_visual_fields(&r, d);
                r.length = d->max_magnitude;
                r.grid_max_index = -1;
            }
        }
    } else if (graph::node_is<Node_Force_Noise>(n)) {
        const Node_Force_Noise* d = data<Node_Force_Noise>(n);
        if (d->visual_enable) used = append_grid(ctx, sim, d, Manip_Kind::Noise_Force_Grid, 0, used);
    } else if (graph::node_is<Node_Force_Vorticles>(n)) {
        const Node_Force_Vorticles* d = data<Node_Force_Vorticles>(n);
        if (d->visual_enable) used = append_grid(ctx, sim, d, Manip_Kind::Vorticles_Grid, 0, used);
    } else if (graph::node_is<Node_Simulation>(n)) {
        const Node_Simulation* d = data<Node_Simulation>(n);
        if (d->visual_enable) used = append_grid(ctx, sim, d, Manip_Kind::Simulation_Grid, 0, used);
    } else if (graph::node_is<Node_Particles_Emitter>(n)) {
        if (shown(n) && !n->inputs.empty() && n->inputs[0]) {
            std::vector<graph::Pin*> linked;
            for (graph::Pin* link : n->inputs[0]->base.raw_links) graph::flatten_passthrough_pins(&linked, link);
            size_t k = 0;
            for (graph::Pin* p : linked)
                if (p && graph::node_is<Node_Shape_Primitive>(p->parent) && p->parent->on)
                    k += setup_shape_manip(ctx, p->parent, n, k);
            used = k;
        }
    } else if (graph::node_is<Node_Shape_Primitive>(n)) {
        if (shown(n) && reaches_enabled_particle_emitter(n)) used = setup_shape_manip(ctx, n, nullptr, 0);
    }
    overlay::resize_manips(&arr, used);
    if (show_bbox) {
        Manip& r = record_for(&arr, used, Manip_Kind::Domain_Bounds);
        r.extent = grid_world_size(sim);
        r.position = grid_centre(sim, r.extent);
    }
}

namespace {

// The dragged records of an instance-placed node with their instance's
// position and inverse rotation, which take the instance part back out.
template <class F> void for_each_dragged_instance(const std::vector<Manip>& arr, graph::Node* n, const F& f) {
    const Instances in = instances_of(n);
    for (size_t i = 0; i < arr.size() && i < in.positions.size(); ++i) {
        if (!arr[i].active || !in.positions[i] || !in.rotations[i]) continue;
        const base::DQuat ri = base::quat_from_euler_degrees(*in.rotations[i]);
        f(arr[i], *in.positions[i], base::DQuat{-ri[0], -ri[1], -ri[2], ri[3]});
    }
}

}  // namespace

void apply_manip_change(overlay::Context* ctx, graph::Node* n) {
    using namespace nodes;
    if (!n || ctx->manips.empty()) return;
    std::vector<Manip>& arr = ctx->manips;
    const bool single = is_any<Node_Collider, Node_Shape_Transform, Node_Import, Node_Emitter, Node_Particles_Emitter,
                               Node_Shape_Particles>(n);
    const bool two_point_light = is_any<Node_Light_Directional, Node_Light_Spot>(n);
    switch (ctx->manip_mode) {
    case overlay::Manip_Mode::Scale:
        for (const Manip& r : arr) {
            if (!r.active) continue;
            bool set[3];
            base::DVec3 sc;
            int count = 0, planar_count = 0;
            double sum = 0, planar = 0;
            for (size_t i = 0; i < 3; ++i) {
                set[i] = r.hover_axis[i] || r.hover_center;
                sc[i] = r.extent[i] * r.extent2[i];
                if (set[i]) {
                    ++count;
                    sum += sc[i];
                    if (i < 2) ++planar_count, planar += sc[i];
                }
            }
            const double u = count ? sum / count : 0;
            const double v = planar_count ? planar / planar_count : 0;
            if (graph::node_is<Node_Force_Vector_Field>(n)) {
                if (count) data<Node_Force_Vector_Field>(n)->scale = u;
            } else if (graph::node_is<Node_Import>(n)) {
                if (count) data<Node_Import>(n)->curr_xform.scale = u;
            } else if (graph::node_is<Node_Force_Noise>(n)) {
                if (count) data<Node_Force_Noise>(n)->scale = u;
            } else if (graph::node_is<Node_Shape_Primitive>(n)) {
                using T = cindrova_simulator::Primitive_Emit_Type;
                Node_Shape_Primitive* d = data<Node_Shape_Primitive>(n);
                const bool radial = set[0] || set[1];
                switch (d->type) {
                case T::Sphere: if (count) d->sphere_radius = u; break;
                case T::Box: d->box_size = sc; break;
                case T::Rounded_Box: d->rounded_box_size = sc; break;
                case T::Torus:
                    if (count && d->torus_outer_radius != 0) {
                        d->torus_inner_radius *= u / d->torus_outer_radius;
                        d->torus_outer_radius = u;
                    }
                    break;
                case T::Cylinder: if (radial) d->cylinder_radius = v, d->cylinder_height = sc[2]; break;
                case T::Rounded_Cylinder:
                    if (radial) d->rounded_cylinder_radius = v, d->rounded_cylinder_height = sc[2];
                    break;
                case T::Tube: if (radial) d->tube_radius = v, d->tube_height = sc[2]; break;
                case T::Cone:
                    if (count && d->cone_height != 0) {
                        d->cone_radius_one *= u / d->cone_height;
                        d->cone_radius_two *= u / d->cone_height;
                        d->cone_height = u;
                    }
                    break;
                case T::Rounded_Cone:
                    if (count && d->rounded_cone_height != 0) {
                        d->rounded_cone_radius_one *= u / d->rounded_cone_height;
                        d->rounded_cone_radius_two *= u / d->rounded_cone_height;
                        d->rounded_cone_height = u;
                    }
                    break;
                case T::Hemisphere: if (count) d->hemisphere_radius = u; break;
                case T::Spiral: if (count) d->spiral_radius = u; break;
                default: break;
                }
            }
        }
        break;
    case overlay::Manip_Mode::Rotate: {
        const base::DVec3 e = base::quat_to_euler(arr[0].drag_rotation);
        const base::DVec3 deg = {e[0] * RAD, e[1] * RAD, e[2] * RAD};
        if (two_point_light) {
            if (!arr[0].active) break;
            if (graph::node_is<Node_Light_Directional>(n)) {
                data<Node_Light_Directional>(n)->light_azimuth = deg[0];
                data<Node_Light_Directional>(n)->light_elevation = deg[1];
            } else {
                data<Node_Light_Spot>(n)->light_azimuth = deg[0];
                data<Node_Light_Spot>(n)->light_elevation = deg[1];
            }
        } else if (graph::node_is<Node_Camera>(n)) {
            if (!arr[0].active) break;
            Node_Camera* c = data<Node_Camera>(n);
            c->exposed.pitch = deg[1];
            c->exposed.roll = deg[0];
            c->exposed.yaw = deg[2];
        } else if (single) {
            if (arr[0].active) apply_manip_rotation(n, deg);
        } else {
            for_each_dragged_instance(arr, n, [&](const Manip& r, const base::DVec3&, const base::DQuat& inv) {
                const base::DVec3 a = base::quat_to_euler(base::quat_mul(inv, r.drag_rotation));
                apply_manip_rotation(n, {a[0] * RAD, a[1] * RAD, a[2] * RAD});
            });
        }
        break;
    }
    case overlay::Manip_Mode::Move:
        if (two_point_light) {
            const Manip& r = arr[0];
            if (r.active) {
                if (r.active_part == 0) {
                    const base::DVec3 old_source = *manip_position(n, 0), target = *manip_position(n, 1);
                    apply_manip_position(n, r.position, 0);
                    apply_manip_position(n, base::add(target, base::sub(r.position, old_source)), 1);
                } else {
                    apply_manip_position(n, r.position, 1);
                }
            }
            if (graph::node_is<Node_Light_Directional>(n))
                data<Node_Light_Directional>(n)->active_part = r.active_part;
            else data<Node_Light_Spot>(n)->active_part = r.active_part;
        } else if (single || graph::node_is<Node_Camera>(n)) {
            if (arr[0].active) apply_manip_position(n, arr[0].position, 0);
        } else {
            for_each_dragged_instance(arr, n, [&](const Manip& r, const base::DVec3& pi, const base::DQuat& inv) {
                apply_manip_position(n, base::quat_rotate(inv, base::sub(r.position, pi)), 0);
            });
        }
        break;
    case overlay::Manip_Mode::Hidden: break;
    }
}

namespace {

template <class T> void write_grid_offsets(const Manip& r, T* d) {
    const auto& h = r.hover_axis;
    using Axis = cindrova_simulator::Vector_Grid_Vis_Axis;
    if (h[0]) {
        d->active_part = 1;
        if (r.active) d->visual_axis = Axis::X;
        d->visual_offset_x = r.values[0];
        if (h[1]) d->visual_offset_y = r.values[1];
        if (h[2]) d->visual_offset_z = r.values[2];
    } else if (h[1]) {
        d->active_part = 2;
        if (r.active) d->visual_axis = Axis::Y;
        d->visual_offset_y = r.values[1];
        if (h[2]) d->visual_offset_z = r.values[2];
    } else if (h[2]) {
        d->active_part = 3;
        if (r.active) d->visual_axis = Axis::Z;
        d->visual_offset_z = r.values[2];
    } else {
        d->active_part = 0;
    }
}

}  // namespace

void write_back_manip_values(overlay::Context* ctx, graph::Node* n) {
    using namespace nodes;
    if (!n) return;
    for (const Manip& r : ctx->specific_manips) {
        if (r.kind == Manip_Kind::Toroidal_Force && graph::node_is<Node_Force_Toroidal>(n)) {
            if (!r.value_drag) continue;
            Node_Force_Toroidal* d = data<Node_Force_Toroidal>(n);
            if (r.hover_axis[0]) d->push_strength = r.values[0];
            if (r.hover_axis[1]) d->repel_strength = r.values[1];
            if (r.hover_axis[2]) d->twist_strength = -r.values[2];
        } else if (r.kind == Manip_Kind::Vector_Field_Force && graph::node_is<Node_Force_Vector_Field>(n)) {
            write_grid_offsets(r, data<Node_Force_Vector_Field>(n));
        } else if (r.kind == Manip_Kind::Noise_Force_Grid && graph::node_is<Node_Force_Noise>(n)) {
            write_grid_offsets(r, data<Node_Force_Noise>(n));
        } else if (r.kind == Manip_Kind::Simulation_Grid && graph::node_is<Node_Simulation>(n)) {
            write_grid_offsets(r, data<Node_Simulation>(n));
        }
    }
}

void set_overlay_camera(overlay::Context* ctx, const nodes::Node_Camera* c, bool project_camera,
                        const overlay::View_Rect& rect, const cindrova_simulator::Simulation_Context* sim,
                        double gizmo_size) {
    const double w = std::max(rect.width, 1), h = std::max(rect.height, 1);
    const double aspect = w / h;
    double k = 1;
    if (!project_camera) {
        const double cw = std::max(double(c->display_resolution[0]), 1.0), ch = std::max(double(c->display_resolution[1]), 1.0);
        const double ca = cw / ch;
        const double across = std::trunc(ca * h);
        if (!(ca > aspect) && across > 0) k = w / across;
    }
    const double voxel = sim && sim->voxel_size > 0 ? sim->voxel_size : 1.0;
    const bool ortho = c->projection == cindrova_simulator::Camera_Projection::Orthographic;
    const base::DVec3 f = base::normalized(c->forward), r = base::normalized(c->right), u = base::normalized(c->up);
    base::DMat4 view = base::mat4_identity<double>();
    for (size_t i = 0; i < 3; ++i) {
        view[i * 4 + 0] = r[i];
        view[i * 4 + 1] = u[i];
        view[i * 4 + 2] = -f[i];
    }
    view[12] = -base::dot(r, c->position);
    view[13] = -base::dot(u, c->position);
    view[14] = base::dot(f, c->position);
    base::DMat4 proj{};
    double fov = c->field_of_view;
    if (!ortho) {
        const double half = std::atan(std::tan(c->field_of_view * DEG / 2) * k);
        fov = 2 * half * RAD;
        const double t = std::tan(half);
        proj[0] = 1 / t;
        proj[5] = aspect / t;
        proj[10] = -1.0000200002000021;
        proj[11] = -1;
        proj[14] = -0.2000020000200002;
        ctx->view_extent = {1, 1};
    } else {
        const double hw = voxel * c->orthographic_width * k, hh = hw / aspect;
        const double n = -0.001, fa = 10000;
        proj[0] = 1 / hw;
        proj[5] = 1 / hh;
        proj[10] = -2 / (fa - n);
        proj[14] = -(fa + n) / (fa - n);
        proj[15] = 1;
        ctx->view_extent = {k * voxel, k * voxel / aspect};
    }
    ctx->view_projection = base::mat4_mul(proj, view);
    ctx->camera_position = c->position;
    ctx->camera_forward = f;
    ctx->camera_right = r;
    ctx->camera_up = u;
    ctx->fov = fov;
    ctx->orthographic = ortho;
    ctx->orthographic_width = c->orthographic_width;
    ctx->aspect_ratio = aspect;
    if (sim)
        ctx->ground_position = {-sim->zero_position_in_units[0], -sim->zero_position_in_units[1],
                                -sim->zero_position_in_units[2]};
    ctx->manipulator_scale = gizmo_size * 0.01;
    ctx->voxel_size = voxel;
    if (sim) ctx->ssbo_vector_grid = sim->ssbo_vector_grid;
}

graph::Node* update_manipulators(overlay::Context* ctx, cindrova_simulator::Simulation_Context* sim, Project* project,
                                 uint64_t widget_id, kui::Context* ui, const overlay::View_Rect& rect,
                                 double gizmo_size) {
    using namespace nodes;
    graph::Node* camera = project ? get_viewport_camera(project) : nullptr;
    if (!project || !project->graph || !camera) {
        overlay::resize_manips(&ctx->manips, 0);
        overlay::resize_manips(&ctx->specific_manips, 0);
        return nullptr;
    }
    if (camera->vtable && camera->vtable->update) camera->vtable->update(camera);
    graph::Node* target = get_force_manip_info(project->graph);
    if (target && is_any<Node_Light_Directional, Node_Light_Spot, Node_Camera>(target) && target->vtable &&
        target->vtable->update)
        target->vtable->update(target);
    generate_manip(ctx, target, camera);
    generate_manip_specific(ctx, sim, target, project->settings.show_bbox);
    set_overlay_camera(ctx, data<Node_Camera>(camera), camera == project->default_camera, rect, sim, gizmo_size);
    overlay::get_manip_hoverinfo(ctx, widget_id, rect, ui);
    target = get_force_manip_info(project->graph);
    apply_manip_change(ctx, target);
    write_back_manip_values(ctx, target);
    return target;
}

}  // namespace cindrova2
