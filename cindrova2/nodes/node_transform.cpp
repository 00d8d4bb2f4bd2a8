#include "cindrova2/nodes/node_transform.h"

#include <cmath>
#include <cstdio>

#include "base/math.h"
#include "base/reflect_define.h"
#include "cindrova2/nodes/node_import.h"

namespace nodes {

BASE_REFLECT_RECORD(Node_Transform, (position, rotation))

namespace {

constexpr std::string_view CONTROL_PIN_LABEL = "Import control";
constexpr std::string_view CONTROL_PIN_DESCRIPTION = "The connected node will control this node's transform.";


}  // namespace

void update_control_pin(const Movable_Fields& f) {
    graph::Node* node = f.node;
    if (*f.parent_control && !*f.control_pin) {
        // Only an Import node can drive the transform: the pin accepts that kind alone.
        graph::Registry* registry = node->info->registry;
        static const graph::Type_Id import_kind[1] = {base::type_of<Node_Import>()};
        const std::span<const graph::Type_Id> types = import_kind;
        graph::Pin_Info_Base* info =
            graph::new_pin_info(registry, CONTROL_PIN_LABEL, CONTROL_PIN_DESCRIPTION, types, true);
        *f.control_pin = graph::add_input_pin(node, info);
    } else if (!*f.parent_control && *f.control_pin) {
        graph::remove_pin(node, &(*f.control_pin)->base);
        *f.control_pin = nullptr;
    }
}

void update_movable_transform(const Movable_Fields& f) {
    f.transform->position = *f.position;
    if (f.rotation) f.transform->rotation = *f.rotation;
    update_control_pin(f);
    const Control_Transform c = get_control_transform(f);
    if (c.found) apply_control_transform(f, c);
}

void apply_control_transform(const Movable_Fields& f, const Control_Transform& c) {
    // The offset is expressed in the driver's frame: M * offset + t, in single precision.
    const f32 p[3] = {f32((*f.position_offset)[0]), f32((*f.position_offset)[1]), f32((*f.position_offset)[2])};
    for (int i = 0; i < 3; i++) {
        const f32 v = c.m[0][i] * p[0] + c.m[1][i] * p[1] + c.m[2][i] * p[2] + c.t[i];
        f.transform->position[i] = f64(v);
    }
    if (!f.rotation) return;
    const f64 to_radians = 0.017453292519943295;
    const base::Mat3 offset = base::mat3_from_euler<f32>({f32((*f.rotation_offset)[0] * to_radians),
                                                          f32((*f.rotation_offset)[1] * to_radians),
                                                          f32((*f.rotation_offset)[2] * to_radians)});
    base::Mat3 m{};  // rows from the columns of the control matrix
    for (int r = 0; r < 3; r++)
        for (int col = 0; col < 3; col++) m[r][col] = c.m[col][r];
    const auto [x, y, z] = base::mat3_to_euler(base::mat3_mul(m, offset));
    const f64 to_degrees = 57.29577951308232;
    f.transform->rotation = {f64(x) * to_degrees, f64(y) * to_degrees, f64(z) * to_degrees};
}

void append_transform_params(const Movable_Fields& f, std::vector<std::string>* result) {
    result->emplace_back("parent_control");
    if (*f.parent_control) {
        char line[160];
        const auto& p = f.transform->position;
        std::snprintf(line, sizeof line, "#text Position: x: %.3f m, y: %.3f m, z: %.3f m", p[0], p[1], p[2]);
        result->emplace_back(line);
        if (f.rotation) {
            const auto& r = f.transform->rotation;
            std::snprintf(line, sizeof line, "#text Rotation: x: %.3f \u00b0, y: %.3f \u00b0, z: %.3f \u00b0", r[0], r[1],
                          r[2]);
            result->emplace_back(line);
        }
        result->emplace_back("position_inherit");
        result->emplace_back("rotation_inherit");
        result->emplace_back("scale_inherit");
        result->emplace_back("position_offset");
        if (f.rotation) result->emplace_back("rotation_offset");
    } else {
        result->emplace_back("position");
        if (f.rotation) result->emplace_back("rotation");
    }
}

}  // namespace nodes
