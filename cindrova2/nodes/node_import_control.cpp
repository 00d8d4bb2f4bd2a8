// The control transform of movable nodes: the Import node linked to a node's
// "Import control" pin drives it with its own transform, combined with the
// animated matrix of the linked mesh or bone when the model provides one.
#include <cmath>

#include "base/math.h"
#include "cindrova2/nodes/node_import.h"
#include "cindrova2/nodes/node_transform.h"
#include "cindrova2/nodes/node_traversal.h"

namespace nodes {

namespace {


}  // namespace

Control_Transform get_control_transform(const Movable_Fields& f) {
    Control_Transform out;
    graph::Input_Pin* pin = *f.control_pin;
    if (!pin) return out;
    graph::Pin* linked = graph::first_linked_pin(&pin->base);
    if (!linked || !graph::node_is_kind(linked->parent, "Node_Import")) return out;
    Node_Import* import = graph::node_data<Node_Import>(linked->parent);

    const Import_TRS own = import_transform_to_trs(import->curr_xform);
    const f32 si = own.scale[0];
    const base::Mat3 ri = base::quat_to_matrix(own.rotation);
    std::array<f32, 3> t = own.translation;
    base::Quat q = own.rotation;
    std::array<f32, 3> s = {si, si, si};

    const Control_Pin_Transform a = get_control_pin_transform(pin);
    if (a.found) {
        base::Mat3 ra{};
        for (int c = 0; c < 3; c++) {
            const f32 x = a.matrix[size_t(c * 4)], y = a.matrix[size_t(c * 4 + 1)], z = a.matrix[size_t(c * 4 + 2)];
            const f32 len = std::sqrt(x * x + y * y + z * z);
            s[size_t(c)] = si * len;
            const f32 inv = len > 0 ? 1 / len : 0;
            ra[0][size_t(c)] = x * inv;
            ra[1][size_t(c)] = y * inv;
            ra[2][size_t(c)] = z * inv;
        }
        const f32 ta[3] = {si * a.matrix[12], si * a.matrix[13], si * a.matrix[14]};
        for (int i = 0; i < 3; i++) t[size_t(i)] += ri[i][0] * ta[0] + ri[i][1] * ta[1] + ri[i][2] * ta[2];
        q = base::quat_normalized(base::quat_mul(q, base::matrix_to_quat(ra)));
    }

    const auto& ri_flags = *f.rotation_inherit;
    if (!(ri_flags[0] && ri_flags[1] && ri_flags[2])) {
        // The angles in double precision on the single-precision matrix, then
        // narrowed: x follows from z, so the three still give the rotation
        // where y is at +-90 degrees.
        const base::Mat3 r = base::quat_to_matrix(q);
        base::Mat3_Of<double> rd{};
        for (size_t i = 0; i < 3; i++)
            for (size_t j = 0; j < 3; j++) rd[i][j] = double(r[i][j]);
        const base::Vec3_Of<double> angles = base::mat3_to_euler(rd);
        f32 x = f32(angles[0]), y = f32(angles[1]), z = f32(angles[2]);
        if (!ri_flags[0]) x = 0;
        if (!ri_flags[1]) y = 0;
        if (!ri_flags[2]) z = 0;
        q = base::quat_mul(base::quat_axis(2, z), base::quat_mul(base::quat_axis(1, y), base::quat_axis(0, x)));
    }
    for (size_t i = 0; i < 3; i++) {
        if (!(*f.scale_inherit)[i]) s[i] = 1;
        if (!(*f.position_inherit)[i]) t[i] = 0;
    }

    const base::Mat3 r = base::quat_to_matrix(q);
    for (size_t c = 0; c < 3; c++)
        for (size_t row = 0; row < 3; row++) out.m[c][row] = r[row][c] * s[c];
    out.t = t;
    out.found = true;
    return out;
}

}  // namespace nodes
