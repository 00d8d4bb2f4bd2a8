// The control transform of movable nodes: the Import node linked to a node's
// "Import control" pin drives it with its own transform, combined with the
// animated matrix of the linked mesh or bone when the model provides one.
#include <cmath>

#include "cindrova2/nodes/node_import.h"
#include "cindrova2/nodes/node_transform.h"
#include "cindrova2/nodes/node_traversal.h"

namespace nodes {

namespace {

using Quat = std::array<f32, 4>;
using Mat3 = std::array<std::array<f32, 3>, 3>;  // [row][column]

Quat mul(const Quat& a, const Quat& b) {
    return {
        a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1], a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
        a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3], a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

Quat normalize(const Quat& q) {
    const f32 len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (!(len > 0)) return {0, 0, 0, 1};
    return {q[0] / len, q[1] / len, q[2] / len, q[3] / len};
}

Mat3 rotation_matrix(const Quat& q) {
    const f32 x = q[0], y = q[1], z = q[2], w = q[3];
    return {{{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
             {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
             {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}}};
}

Quat matrix_quat(const Mat3& m) {
    const f32 trace = m[0][0] + m[1][1] + m[2][2];
    Quat q;
    if (trace > 0) {
        const f32 s = std::sqrt(trace + 1) * 2;
        q = {(m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s, 0.25f * s};
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const f32 s = std::sqrt(1 + m[0][0] - m[1][1] - m[2][2]) * 2;
        q = {0.25f * s, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s, (m[2][1] - m[1][2]) / s};
    } else if (m[1][1] > m[2][2]) {
        const f32 s = std::sqrt(1 + m[1][1] - m[0][0] - m[2][2]) * 2;
        q = {(m[0][1] + m[1][0]) / s, 0.25f * s, (m[1][2] + m[2][1]) / s, (m[0][2] - m[2][0]) / s};
    } else {
        const f32 s = std::sqrt(1 + m[2][2] - m[0][0] - m[1][1]) * 2;
        q = {(m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, 0.25f * s, (m[1][0] - m[0][1]) / s};
    }
    return normalize(q);
}

Quat axis_quat(int axis, f32 radians) {
    Quat q{0, 0, 0, std::cos(radians * 0.5f)};
    q[axis] = std::sin(radians * 0.5f);
    return q;
}

}  // namespace

Control_Transform get_control_transform(const Movable_Fields& f) {
    Control_Transform out;
    graph::Input_Pin* pin = *f.control_pin;
    if (!pin) return out;
    graph::Pin* linked = graph::first_linked_pin(&pin->base);
    if (!linked || !node_is_kind(linked->parent, "Node_Import")) return out;
    Node_Import* import = graph::node_data<Node_Import>(linked->parent);

    const Import_TRS own = import_transform_to_trs(import->curr_xform);
    const f32 si = own.scale[0];
    const Mat3 ri = rotation_matrix(own.rotation);
    std::array<f32, 3> t = own.translation;
    Quat q = own.rotation;
    std::array<f32, 3> s = {si, si, si};

    const Control_Pin_Transform a = get_control_pin_transform(pin);
    if (a.found) {
        Mat3 ra{};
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
        q = normalize(mul(q, matrix_quat(ra)));
    }

    const auto& ri_flags = *f.rotation_inherit;
    if (!(ri_flags[0] && ri_flags[1] && ri_flags[2])) {
        const Mat3 r = rotation_matrix(q);
        f32 z = std::atan2(r[1][0], r[0][0]);
        f32 y = std::atan2(-r[2][0], std::sqrt(r[2][1] * r[2][1] + r[2][2] * r[2][2]));
        f32 x = std::atan2(r[2][1], r[2][2]);
        if (!ri_flags[0]) x = 0;
        if (!ri_flags[1]) y = 0;
        if (!ri_flags[2]) z = 0;
        q = mul(axis_quat(2, z), mul(axis_quat(1, y), axis_quat(0, x)));
    }
    for (size_t i = 0; i < 3; i++) {
        if (!(*f.scale_inherit)[i]) s[i] = 1;
        if (!(*f.position_inherit)[i]) t[i] = 0;
    }

    const Mat3 r = rotation_matrix(q);
    for (size_t c = 0; c < 3; c++)
        for (size_t row = 0; row < 3; row++) out.m[c][row] = r[row][c] * s[c];
    out.t = t;
    out.found = true;
    return out;
}

}  // namespace nodes
