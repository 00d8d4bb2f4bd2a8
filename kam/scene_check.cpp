#include "kam/scene_check.h"

#include <cmath>

#include "base/log.h"

namespace kam {

namespace {

template <typename V> bool finite(const V& v, int lanes) {
    for (int i = 0; i < lanes; ++i)
        if (!std::isfinite(v.v[i])) return false;
    return true;
}

bool finite(const FBX_Transform& t) { return finite(t.translation, 3) && finite(t.rotation, 4) && finite(t.scale, 3); }

template <typename V> bool finite(const Slice<V>& list, uint64_t* at) {
    for (uint64_t i = 0; i < list.count; ++i)
        if (!finite(list.data[i], 3)) {
            *at = i;
            return false;
        }
    return true;
}

// The first frame of any keyframe list that is not finite, or -1.
int64_t bad_frame(const Slice<FBX_Keyframe_Animation>& animations) {
    for (uint64_t a = 0; a < animations.count; ++a)
        for (uint64_t f = 0; f < animations.data[a].frames.count; ++f)
            if (!finite(animations.data[a].frames.data[f])) return int64_t(f);
    return -1;
}

const char* text_of(const String& s) { return s.data && s.length ? s.data : "(unnamed)"; }

std::string vertices_fault(const FBX_Vertices* v) {
    if (!v) return {};
    uint64_t at = 0;
    if (!finite(v->positions, &at)) return base::format("vertex %llu", (unsigned long long)at);
    if (!finite(v->normals, &at)) return base::format("the normal of vertex %llu", (unsigned long long)at);
    return {};
}

}  // namespace

std::string scene_non_finite(const FBX_Scene& scene) {
    for (uint64_t m = 0; m < scene.models.count; ++m) {
        const FBX_Model& model = scene.models.data[m];
        for (uint64_t k = 0; k < model.meshes.count; ++k) {
            const FBX_Mesh& mesh = model.meshes.data[k];
            const char* name = text_of(mesh.name);
            if (!finite(mesh.transform)) return base::format("mesh \"%s\": its transform", name);
            if (std::string v = vertices_fault(mesh.vertices); !v.empty())
                return base::format("mesh \"%s\": %s", name, v.c_str());
            if (const int64_t f = bad_frame(mesh.keyframe_animations); f >= 0)
                return base::format("mesh \"%s\": the transform of frame %lld", name, (long long)f);
            for (uint64_t a = 0; a < mesh.vertex_animations.count; ++a)
                for (uint64_t f = 0; f < mesh.vertex_animations.data[a].frames.count; ++f)
                    if (std::string v = vertices_fault(&mesh.vertex_animations.data[a].frames.data[f]); !v.empty())
                        return base::format("mesh \"%s\": frame %llu, %s", name, (unsigned long long)f, v.c_str());
        }
    }
    for (uint64_t c = 0; c < scene.cameras.count; ++c) {
        const FBX_Camera& camera = scene.cameras.data[c];
        const char* name = text_of(camera.name);
        if (!std::isfinite(camera.fov) || !std::isfinite(camera.near_plane) || !std::isfinite(camera.far_plane) ||
            !std::isfinite(camera.film_dimensions[0]) || !std::isfinite(camera.film_dimensions[1]))
            return base::format("camera \"%s\": its lens", name);
        if (!finite(camera.global_transform)) return base::format("camera \"%s\": its transform", name);
        if (const int64_t f = bad_frame(camera.keyframe_animations); f >= 0)
            return base::format("camera \"%s\": frame %lld", name, (long long)f);
    }
    return {};
}

}  // namespace kam
