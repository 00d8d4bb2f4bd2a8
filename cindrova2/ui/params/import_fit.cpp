#include "cindrova2/ui/params/import_fit.h"

#include <algorithm>
#include <cmath>

#include "base/math.h"
#include "cindrova2/nodes/node_import.h"
#include "cindrova2/simulator/model.h"

namespace cindrova2 {

namespace cs = cindrova_simulator;

namespace {

std::array<float, 3> rotate(const std::array<float, 4>& q, const std::array<float, 3>& v) {
    const base::Vec3_Of<float> r =
        base::quat_rotate(base::Quat_Of<float>{q[0], q[1], q[2], q[3]}, base::Vec3_Of<float>{v[0], v[1], v[2]});
    return {r[0], r[1], r[2]};
}

}  // namespace

void scale_and_center_to_fit(nodes::Node_Import_Transform* xform, const cs::AABB& bounds, const Fit_Domain& d) {
    // The trial transform: no translation of its own, a scale of 1.
    nodes::Node_Import_Transform trial = *xform;
    trial.position = {0, 0, 0};
    trial.master_scale = cs::Master_Scale::X_1;
    trial.scale = 100;
    const nodes::Import_TRS trs = nodes::import_transform_to_trs(trial);
    std::array<float, 3> mn{INFINITY, INFINITY, INFINITY}, mx{-INFINITY, -INFINITY, -INFINITY};
    for (int corner = 0; corner < 8; corner++) {
        std::array<float, 3> p;
        for (int a = 0; a < 3; a++) p[a] = (corner >> a) & 1 ? bounds.max_extent[a] : bounds.min_extent[a];
        const std::array<float, 3> r = rotate(trs.rotation, p);
        for (int a = 0; a < 3; a++) {
            const float w = r[a] + trs.translation[a];
            mn[a] = std::min(mn[a], w);
            mx[a] = std::max(mx[a], w);
        }
    }
    std::array<float, 3> ext, centre, size;
    float s = INFINITY;
    for (int a = 0; a < 3; a++) {
        ext[a] = mx[a] - mn[a];
        centre[a] = (mn[a] + mx[a]) / 2;
        size[a] = d.voxel_size * float(d.num_voxels[a]);
        if (ext[a] > 0) s = std::min(s, size[a] / ext[a]);
    }
    if (!std::isfinite(s) || !(s > 0)) return;  // a model without extent, or no domain
    for (int a = 0; a < 3; a++) {
        const float h = s * ext[a] / 2;
        const float lo = std::min(h, size[a] - h), hi = std::max(h, size[a] - h);
        const float c = std::clamp(d.zero_position[a], lo, hi);
        xform->position[a] = double(c - d.zero_position[a] - s * centre[a]);
    }
    const float decade = std::floor(std::log(s) / 2.3025851f);
    const int master = std::clamp(int(decade) + 4, 0, 8);
    xform->master_scale = cs::Master_Scale(master);
    xform->scale = double(s / std::pow(10.0f, float(master - 4)) * 100);
}

void auto_pivot(nodes::Node_Import_Transform* xform, const cs::AABB& bounds) {
    const int master = std::clamp(int(xform->master_scale), 0, 8);
    const float k = float(xform->scale / 100) * std::pow(10.0f, float(master - 4));
    const nodes::Import_TRS trs = nodes::import_transform_to_trs(*xform);
    std::array<float, 3> moved;
    std::array<double, 3> pivot;
    for (int a = 0; a < 3; a++) {
        pivot[a] = -(double(bounds.min_extent[a]) + double(bounds.max_extent[a])) / 2;
        moved[a] = k * float(xform->pivot[a] - pivot[a]);
    }
    const std::array<float, 3> r = rotate(trs.rotation, moved);
    for (int a = 0; a < 3; a++) xform->position[a] += double(r[a]);
    xform->pivot = pivot;
}

}  // namespace cindrova2
