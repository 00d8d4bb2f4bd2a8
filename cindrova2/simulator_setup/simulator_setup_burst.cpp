#include "cindrova2/simulator_setup/simulator_setup_burst.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cindrova2/nodes/node_shape_burst.h"

namespace cindrova2 {

using cindrova_simulator::Distance_Op;

namespace {

// Conversions of values that may be out of range or undefined (a zero
// duration or time step) saturate instead of being undefined.
int64_t to_i64(double v) {
    if (!(v == v)) return 0;
    constexpr double limit = 9.2e18;
    return int64_t(std::clamp(v, -limit, limit));
}

int64_t wrap_add(int64_t a, int64_t b) { return int64_t(uint64_t(a) + uint64_t(b)); }
int64_t wrap_mul(int64_t a, int64_t b) { return int64_t(uint64_t(a) * uint64_t(b)); }

// The element count rounded half away from zero, saturated to 32 bits.
int32_t element_count(const nodes::Node_Shape_Burst* b) {
    const double n = std::round(double(b->element_count));
    return n == n ? int32_t(std::clamp(n, -2147483648.0, 2147483647.0)) : 0;
}

float curve_sample(const nodes::Node_Shape_Burst* b, double progress) {
    const double p = std::clamp(progress, 0.0, 1.0);
    if (b->node.curve_datas.empty()) return float(p);
    const auto& values = b->node.curve_datas[0].values;
    return values[size_t(p * 255.0)];
}

// The element's size factor (K) or start (L) by placement kind; Simultaneous (10) is a start only.
double placement_value(int kind, bool is_start, double ti, float r, double rho, double half_max, const double ext[3],
                       const double off[3]) {
    switch (kind) {
        case 0: return ti;
        case 1: return r;
        case 2: return rho / half_max;
        case 3: return 1 - rho / half_max;
        case 4: return (0.5 * ext[0] + off[0]) / ext[0];
        case 5: return 1 - (0.5 * ext[0] + off[0]) / ext[0];
        case 6: return (0.5 * ext[1] + off[1]) / ext[1];
        case 7: return 1 - (0.5 * ext[1] + off[1]) / ext[1];
        case 8: return (0.5 * ext[2] + off[2]) / ext[2];
        case 9: return 1 - (0.5 * ext[2] + off[2]) / ext[2];
        case 10:
            if (is_start) return 0;
            [[fallthrough]];
        default: return 1;
    }
}

}  // namespace

std::array<float, 18> burst_random_values(int64_t s) {
    std::array<float, 18> r{};
    for (int k = 0; k < 18; ++k) {
        const int64_t x = wrap_add(wrap_mul(wrap_add(s, 123 * k), 134775813), 1);
        const int64_t v = x % 4294967296LL;
        r[size_t(k)] = float(double(v < 0 ? -v : v) * 0x1p-32);
        s = wrap_add(wrap_add(s, to_i64(double(r[size_t(k)]) * double(s))), wrap_mul(9, s) >= 2 ? 1 : 0);
    }
    return r;
}

bool append_burst_elements(nodes::Node_Shape_Burst* b, std::vector<Distance_Op>* ops, const Shape_Placement& parent,
                           const cindrova_simulator::Simulation_Context& sim) {
    if (!b->shape_active) return false;
    const double t = sim.simulation_time;
    const double step = 1.0 / double(sim.timestep);
    const double D = b->complete_burst_duration;
    const Quat q_node = quat_from_euler_degrees(b->transform.rotation);
    const Quat q_parent_node = quat_mul(parent.rotation, q_node);
    const double ext[3] = {b->extend_x_axis, b->extend_y_axis, b->extend_z_axis};
    const double half_max = 0.5 * std::max({ext[0], ext[1], ext[2]});
    const size_t first = ops->size();
    for (int32_t i = 0; i < element_count(b); ++i) {
        nodes::shape_burst_step_trigger(b, t);
        const double T0 = b->last_trigger_time - 10000;
        double u_now, u_next, cycle = 0;
        if (b->burst_emission_type == cindrova_simulator::Burst_Emission_Type::Repeated_Bursts) {
            const double P = D + b->complete_burst_interval;
            const double c = t / P;
            cycle = (c == 0 || std::isinf(c)) ? c : std::floor(c);
            u_now = std::fmod(t, P) / D;
            u_next = u_now + step / D;
        } else {
            u_now = (t - T0) / D;
            u_next = (t + step - T0) / D;
        }
        int64_t s = wrap_mul(to_i64(cycle), 5000);
        s = wrap_add(s, wrap_mul(to_i64(double(b->seed)), 91273));
        s = wrap_add(s, int64_t(int32_t(uint32_t(i) * 1234u)));
        s = wrap_add(s, to_i64(T0 * 60));
        const std::array<float, 18> r = burst_random_values(s);

        const int32_t n = element_count(b);
        const float ti = float(i) / float(n);
        double off[3] = {(r[6] - 0.5) * ext[0], (r[7] - 0.5) * ext[1], (r[8] - 0.5) * ext[2]};
        using Dist = cindrova_simulator::Burst_Distribution_Shape;
        switch (b->distribution_shape) {
            case Dist::Box_Evenly_distributed_on_X: off[0] = (ti - 0.5) * ext[0]; break;
            case Dist::Box_Evenly_distributed_on_Y: off[1] = (ti - 0.5) * ext[1]; break;
            case Dist::Box_Evenly_distributed_on_Z: off[2] = (ti - 0.5) * ext[2]; break;
            case Dist::Ellipsoid_Random:
            case Dist::Ellipsoid_Evenly_Distributed: {
                double d[3] = {2 * (r[6] - 0.5), 2 * (r[7] - 0.5), 2 * (r[8] - 0.5)};
                const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                const double f = b->distribution_shape == Dist::Ellipsoid_Random ? std::pow(double(ti), double(r[3]))
                                                                                 : std::sqrt(double(ti));
                for (int a = 0; a < 3; ++a) off[a] = (len > 0 ? d[a] / len : 0.0) * 0.5 * ext[a] * f;
                break;
            }
            default: break;
        }
        const double rho = std::sqrt(off[0] * off[0] + off[1] * off[1] + off[2] * off[2]);
        // A zero extent makes the axis placements undefined; they count as 0.
        auto defined = [](double v) { return v == v ? v : 0.0; };
        const double K =
            defined(placement_value(int(b->radius_distribution), false, ti, r[3], rho, half_max, ext, off));
        const double L = std::clamp(
            defined(placement_value(int(b->trigger_order), true, ti, r[4], rho, half_max, ext, off)), 0.0, 0.9999);
        const double g_min = b->sphere_expansion_duration[0], g_max = b->sphere_expansion_duration[1];
        const double E = L + (g_min + r[4] * (g_max - g_min)) / D;

        double sigma_now = -100, sigma_next = -100, a = -100;
        if (L <= u_now && u_now <= E) {
            const bool repeated = b->burst_emission_type == cindrova_simulator::Burst_Emission_Type::Repeated_Bursts;
            auto progress = [&](double u) {
                if (!repeated) return (u - L) / (E - L);
                const float x = float(u - L + 1);
                return double(x - std::trunc(x)) / (E - L);
            };
            const double e_min = b->sphere_expansion_range[0], e_max = b->sphere_expansion_range[1];
            sigma_now = (e_min + curve_sample(b, progress(u_now)) * (e_max - e_min)) * 0.01;
            sigma_next = (e_min + curve_sample(b, progress(u_next)) * (e_max - e_min)) * 0.01;
            a = 1;
        }
        const double r_min = b->sphere_initial_radius[0], r_max = b->sphere_initial_radius[1];
        const double R0 = r_min + (r_max - r_min) * std::clamp(K, 0.0, 1.0);
        const double radius = sigma_now * R0;
        const double thickness =
            b->shape_relative_thickness_on ? b->shape_relative_thickness * 0.01 * radius : a * b->shape_thickness;
        const double width = b->shape_relative_width_on ? b->shape_relative_width * 0.01 * radius : a * b->shape_width;

        std::array<double, 3> angles;
        for (int c = 0; c < 3; ++c)
            angles[size_t(c)] = b->shape_rotation[size_t(c)] + b->rotation_randomness[size_t(c)] * (2.0 * r[15 + size_t(c)] - 1);
        const Quat rot = quat_mul(q_parent_node, quat_from_euler_degrees(angles));
        const Vec3 local = quat_rotate(q_node, Vec3{float(off[0]), float(off[1]), float(off[2])});
        const Vec3 in_node = {float(b->transform.position[0]) + local[0], float(b->transform.position[1]) + local[1],
                              float(b->transform.position[2]) + local[2]};
        const Vec3 moved = quat_rotate(parent.rotation, in_node);
        const Vec3 pos = {parent.position[0] + moved[0], parent.position[1] + moved[1], parent.position[2] + moved[2]};

        const int32_t shape = int32_t(b->burst_shape_type);
        const int32_t code = shape > 4 ? 0 : (i == 0 ? EMIT_TYPE_BURST_SPHERE : EMIT_TYPE_MODIFIER_BURST_COMBINER_SPHERE) + shape;
        Distance_Op op = identity_distance_op(code);
        std::copy(rot.begin(), rot.end(), op.rot);
        std::copy(rot.begin(), rot.end(), op.previous_rot);
        std::copy(pos.begin(), pos.end(), op.pos);
        std::copy(pos.begin(), pos.end(), op.previous_pos);
        op.params[0] = float(radius);
        op.params[1] = float(thickness);
        op.params[2] = float(width);
        op.params[4] = float(double(sim.voxel_size) * b->velocity_injection * (sigma_next * R0 - radius));
        ops->push_back(op);
    }
    return ops->size() > first;
}

}  // namespace cindrova2
