#include "cindrova2/manip_util.h"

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

namespace cindrova2 {

namespace {

using V3 = std::array<double, 3>;
using Q = std::array<double, 4>;
constexpr double DEG = 0.017453292519943295;
constexpr double RAD = 57.29577951308232;

graph::Type_Id type_of_node(const graph::Node* n) { return n && n->info ? n->info->type : nullptr; }

template <class T> bool is(const graph::Node* n) { return type_of_node(n) == base::type_of<T>(); }

template <class... T> bool is_any(const graph::Node* n) { return (is<T>(n) || ...); }

template <class T> T* data(graph::Node* n) { return graph::node_data<T>(n); }

// The kinds whose placement is their `transform` (the other movable kinds).
template <class T> std::optional<V3> transform_position(graph::Node* n) {
    if (!is<T>(n)) return std::nullopt;
    return data<T>(n)->transform.position;
}

struct Instance {
    V3 position{};
    Q rotation{0, 0, 0, 1};
};

Instance own_transform(graph::Node* n) {
    Instance own;
    if (std::optional<V3> p = manip_position(n, 0)) own.position = *p;
    if (std::optional<V3> r = manip_rotation(n)) own.rotation = quaternion_from_euler((*r)[0] * DEG, (*r)[1] * DEG, (*r)[2] * DEG);
    return own;
}

Instance compose(const Instance& outer, const Instance& own) {
    Instance r;
    const V3 turned = base::quat_rotate(outer.rotation, own.position);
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
                if (!emitters_only || is<nodes::Node_Particles_Emitter>(p->parent)) recurse(p->parent, next, depth + 1);
        } else if (is_end(n)) {
            if (only_node && n != only_node) return;
            const Instance at = compose(t, own_transform(n));
            const V3 e = euler_from_quaternion(at.rotation);
            positions->push_back(at.position);
            rotations->push_back(V3{e[0] * RAD, e[1] * RAD, e[2] * RAD});
        } else {
            positions->push_back(V3{});
            rotations->push_back(V3{});
        }
    }
};

}  // namespace

std::array<double, 4> quaternion_from_euler(double a, double b, double c) {
    return base::quat_from_euler<double>({a, b, c});
}

std::array<double, 3> euler_from_quaternion(const std::array<double, 4>& q) {
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    const double rz = std::atan2(2 * (x * y + z * w), 1 - 2 * (y * y + z * z));
    const double h = 1 - 2 * (x * x + y * y), o = 2 * (y * z + x * w);
    const double ry = std::atan2(-2 * (x * z - y * w), std::sqrt(h * h + o * o));
    const double e = 2 * (y * w + x * z), f = 1 - 2 * (x * x + z * z);
    const double l = 2 * (x * y - z * w), m = 2 * (y * z - x * w);
    const double rx = std::atan2(e * std::sin(rz) - m * std::cos(rz), f * std::cos(rz) - l * std::sin(rz));
    return {rx, ry, rz};
}

std::optional<std::array<double, 3>> manip_position(graph::Node* n, int index) {
    using namespace nodes;
    if (is<Node_Light_Directional>(n))
        return index == 0 ? data<Node_Light_Directional>(n)->light_source_position
                          : data<Node_Light_Directional>(n)->light_target_position;
    if (is<Node_Light_Spot>(n))
        return index == 0 ? data<Node_Light_Spot>(n)->light_position : data<Node_Light_Spot>(n)->light_target_position;
    if (is<Node_Light_Point>(n)) return data<Node_Light_Point>(n)->light_position;
    if (is<Node_Light_Ambient>(n)) return data<Node_Light_Ambient>(n)->ambient_position;
    if (is<Node_Camera>(n)) return data<Node_Camera>(n)->position;
    if (is<Node_Import>(n)) return data<Node_Import>(n)->curr_xform.position;
    for (auto get : {transform_position<Node_Force_Vector_Field>, transform_position<Node_Force_Noise>,
                     transform_position<Node_Shape_Primitive>, transform_position<Node_Force_Line>,
                     transform_position<Node_Force_Point>, transform_position<Node_Force_Toroidal>,
                     transform_position<Node_Force_Vorticles>, transform_position<Node_Emitter>,
                     transform_position<Node_Particles_Emitter>, transform_position<Node_Collider>,
                     transform_position<Node_Shape_Transform>, transform_position<Node_Shape_Particles>,
                     transform_position<Node_Shape_Burst>, transform_position<Node_Simulation>})
        if (std::optional<V3> p = get(n)) return p;
    return std::nullopt;
}

std::optional<std::array<double, 3>> manip_rotation(graph::Node* n) {
    using namespace nodes;
    if (is<Node_Camera>(n)) {
        const Node_Camera* c = data<Node_Camera>(n);
        return V3{c->pitch, c->roll, c->yaw};
    }
    if (is<Node_Import>(n)) return data<Node_Import>(n)->curr_xform.rotation;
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
