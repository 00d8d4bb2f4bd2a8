#include "cindrova2/simulator/model.h"

#include <algorithm>
#include <cmath>

namespace cindrova_simulator {


kam::FBX_Transform lerp_transform(const kam::FBX_Transform& a, const kam::FBX_Transform& b, float t) {
    kam::FBX_Transform r{};
    for (int i = 0; i < 4; i++) {
        r.translation.v[i] = (1 - t) * a.translation.v[i] + t * b.translation.v[i];
        r.scale.v[i] = (1 - t) * a.scale.v[i] + t * b.scale.v[i];
    }
    base::Quat qa = {a.rotation.v[0], a.rotation.v[1], a.rotation.v[2], a.rotation.v[3]};
    base::Quat qb = {b.rotation.v[0], b.rotation.v[1], b.rotation.v[2], b.rotation.v[3]};
    float dot = qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3];
    if (dot < 0) {
        for (float& c : qb) c = -c;
        dot = -dot;
    }
    base::Quat q;
    if (dot > 0.9999999f) {
        for (int i = 0; i < 4; i++) q[i] = qa[i] + t * (qb[i] - qa[i]);
    } else {
        const float theta = std::acos(dot), s = std::sin(theta);
        const float wa = std::sin((1 - t) * theta) / s, wb = std::sin(t * theta) / s;
        for (int i = 0; i < 4; i++) q[i] = qa[i] * wa + qb[i] * wb;
    }
    const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (len > 0)
        for (int i = 0; i < 4; i++) r.rotation.v[i] = q[i] / len;
    else
        r.rotation = {{0, 0, 0, 1}};
    return r;
}

namespace {

// A frame count or index from a float, bounded so that the conversion is defined.
int64_t to_index(double v) {
    if (!(v == v)) return 0;
    return int64_t(std::clamp(v, -4.0e18, 4.0e18));
}

}  // namespace

Animation_Frames get_animation_frames(double time, bool loop, bool override_fps, float fps, float frame_offset,
                                      float duration_offset, const cindrova_simulator::Animation* animation) {
    Animation_Frames out;
    // An animation without frames has nothing to sample.
    if (!animation || animation->frame_count == 0) return out;
    const float frame_rate = animation->frame_rate;
    const float rate = override_fps ? fps : frame_rate;
    float span = std::max(animation->duration, 0.0f) + (frame_rate > 0 ? duration_offset / frame_rate : 0.0f);
    if (rate != 0) span *= std::fabs(frame_rate / rate);
    const float n = std::fabs(span * rate) + 1;
    float p = (rate != 0 ? float(time) - frame_offset / std::fabs(rate) : float(time)) * rate;
    if (loop) {
        p = std::fmod(p, n);
        if (p < 0) p += n;
        if (!std::isfinite(p)) p = 0;
    } else if (rate >= 0) {
        p = std::min(n, std::max(p, 0.0f));
    } else {
        p = p >= -n ? p : -n;  // NaN becomes -n
        p = std::min(p, 0.0f) + n;
    }
    const int64_t k = std::max<int64_t>(to_index(std::ceil(double(n))), 1);
    const int64_t i = to_index(std::floor(double(p)));
    if (loop) {
        out.a = i % k;
        out.b = (out.a + 1) % k;
    } else {
        out.a = std::min(k - 1, std::max<int64_t>(i, 0));
        out.b = std::min(out.a + 1, k - 1);
    }
    const int64_t last = int64_t(animation->frame_count) - 1;
    out.a = std::clamp<int64_t>(out.a, 0, last);
    out.b = std::clamp<int64_t>(out.b, 0, last);
    const float fraction = p - std::floor(p);
    out.fraction = std::isfinite(fraction) ? fraction : 0;
    return out;
}

const Animation* current_animation(const Asset* asset) {
    if (!asset || asset->curr_anim_index < 0 || asset->animations.empty()) return nullptr;
    const size_t i = std::min(size_t(asset->curr_anim_index), asset->animations.size() - 1);
    return &asset->animations[i];
}

}  // namespace cindrova_simulator
