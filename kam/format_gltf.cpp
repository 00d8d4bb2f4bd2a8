#include "kam/format_gltf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "kio/kio.h"

namespace kam {

namespace {

struct Document {
    std::vector<std::string> buffers, views, accessors, meshes, nodes;
};

std::string number(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(v));
    return text;
}

// One buffer, its view and its accessor; answers the accessor's index.
size_t add_stream(Document& d, const void* data, size_t bytes, const std::string& view_extra,
                  const std::string& accessor_fields) {
    const size_t i = d.buffers.size();
    d.buffers.push_back("{\"byteLength\":" + std::to_string(bytes) + ",\"uri\":\"data:application/octet-stream;base64," +
                        base64_encode(data, bytes) + "\"}");
    d.views.push_back("{\"buffer\":" + std::to_string(i) + ",\"byteOffset\":0,\"byteLength\":" + std::to_string(bytes) +
                      view_extra + "}");
    d.accessors.push_back("{\"bufferView\":" + std::to_string(i) + ",\"byteOffset\":0," + accessor_fields + "}");
    return i;
}

template <typename T>
bool present(const Slice<T>& s) {
    return s.data && s.count > 0;
}

// glTF is Y-up: the model's (x, y, z) is the file's (x, z, -y).
Vec4 y_up(const Vec4& v) { return Vec4{{v.v[0], v.v[2], -v.v[1], v.v[3]}}; }

// Unit directions in the file's axes, or nothing when one of them has no
// direction (a reader then makes its own normals or tangents). Tangents
// keep their handedness in w, as +1 or -1.
std::vector<Vec4> unit_directions(const Slice<Vec4>& s, bool tangents) {
    std::vector<Vec4> out(size_t(s.count));
    for (uint64_t i = 0; i < s.count; i++) {
        Vec4 v = y_up(s.data[i]);
        const float len = std::sqrt(v.v[0] * v.v[0] + v.v[1] * v.v[1] + v.v[2] * v.v[2]);
        if (!(len > 0) || !std::isfinite(len)) return {};
        for (int c = 0; c < 3; c++) v.v[c] /= len;
        v.v[3] = tangents ? (v.v[3] < 0 ? -1.0f : 1.0f) : 0.0f;
        out[size_t(i)] = v;
    }
    return out;
}

// A mesh without positions has nothing a glTF primitive could draw: it is
// left out.
bool add_mesh(Document& d, const FBX_Mesh& mesh) {
    static const FBX_Vertices none{};
    const FBX_Vertices& v = mesh.vertices ? *mesh.vertices : none;
    const uint64_t n = present(v.positions) ? v.positions.count : 0;
    if (n == 0) return true;
    std::string primitive = "{";
    if (present(mesh.indices)) {
        for (uint64_t i = 0; i < mesh.indices.count; i++)
            if (mesh.indices.data[i] >= n) return false;
        const size_t a = add_stream(d, mesh.indices.data, mesh.indices.count * 4, ",\"target\":34963",
                                    "\"componentType\":5125,\"count\":" + std::to_string(mesh.indices.count) +
                                        ",\"type\":\"SCALAR\"");
        primitive += "\"indices\":" + std::to_string(a) + ",\"mode\":4,";
    } else {
        primitive += "\"mode\":0,";
    }
    primitive += "\"attributes\":{";
    bool first = true;
    auto attribute = [&](const char* name, const void* data, uint64_t count, size_t stride, const char* type,
                         const std::string& extra) {
        // Every attribute of a primitive has the positions' count: a stream
        // of another length cannot be exported with them.
        if (!data || count == 0 || count != n) return;
        const size_t a = add_stream(d, data, count * stride,
                                    ",\"byteStride\":" + std::to_string(stride) + ",\"target\":34962",
                                    "\"componentType\":5126,\"count\":" + std::to_string(count) + ",\"type\":\"" +
                                        type + "\"" + extra);
        primitive += std::string(first ? "" : ",") + "\"" + name + "\":" + std::to_string(a);
        first = false;
    };
    std::vector<Vec4> positions(static_cast<size_t>(n));
    float lo[3], hi[3];
    for (uint64_t i = 0; i < n; i++) {
        positions[size_t(i)] = y_up(v.positions.data[i]);
        for (int c = 0; c < 3; c++) {
            const float x = positions[size_t(i)].v[c];
            if (!std::isfinite(x)) return false;
            lo[c] = i == 0 ? x : std::min(lo[c], x);
            hi[c] = i == 0 ? x : std::max(hi[c], x);
        }
    }
    attribute("POSITION", positions.data(), n, 16, "VEC3",
              ",\"min\":[" + number(lo[0]) + "," + number(lo[1]) + "," + number(lo[2]) + "],\"max\":[" + number(hi[0]) +
                  "," + number(hi[1]) + "," + number(hi[2]) + "]");
    const std::vector<Vec4> normals = unit_directions(v.normals, false);
    attribute("NORMAL", normals.data(), normals.size(), 16, "VEC3", "");
    // glTF's texture origin is the top left corner, the model's the bottom left.
    auto flipped = [](const Slice<Vec2>& uv) {
        std::vector<Vec2> out(size_t(uv.count));
        for (uint64_t i = 0; i < uv.count; i++) out[size_t(i)] = Vec2{{uv.data[i].v[0], 1.0f - uv.data[i].v[1]}};
        return out;
    };
    const std::vector<Vec2> uv0 = flipped(v.uv0), uv1 = flipped(v.uv1);
    attribute("TEXCOORD_0", uv0.data(), uv0.size(), 8, "VEC2", "");
    attribute("TEXCOORD_1", uv1.data(), uv1.size(), 8, "VEC2", "");
    const std::vector<Vec4> tangents = unit_directions(v.tangents, true);
    attribute("TANGENT", tangents.data(), tangents.size(), 16, "VEC4", "");
    attribute("COLOR_0", v.colors.data, v.colors.count, 16, "VEC4", "");
    primitive += "}}";
    d.nodes.push_back("{\"mesh\":" + std::to_string(d.meshes.size()) + "}");
    d.meshes.push_back("{\"primitives\":[" + primitive + "]}");
    return true;
}

std::string join(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); i++) out += (i ? "," : "") + items[i];
    return out + "]";
}

}  // namespace

std::string base64_encode(const void* data, size_t size) {
    static const char* const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* p = static_cast<const uint8_t*>(data);
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        const uint32_t b0 = p[i], b1 = i + 1 < size ? p[i + 1] : 0, b2 = i + 2 < size ? p[i + 2] : 0;
        const uint32_t w = (b0 << 16) | (b1 << 8) | b2;
        out += alphabet[(w >> 18) & 63];
        out += alphabet[(w >> 12) & 63];
        out += i + 1 < size ? alphabet[(w >> 6) & 63] : '=';
        out += i + 2 < size ? alphabet[w & 63] : '=';
    }
    return out;
}

bool gltf_format(const FBX_Scene* scene, std::string* out) {
    out->clear();
    if (!scene) return false;
    Document d;
    for (uint64_t m = 0; scene->models.data && m < scene->models.count; m++) {
        const FBX_Model& model = scene->models.data[m];
        for (uint64_t k = 0; model.meshes.data && k < model.meshes.count; k++)
            if (!add_mesh(d, model.meshes.data[k])) return false;
    }
    std::vector<std::string> node_ids;
    for (size_t i = 0; i < d.nodes.size(); i++) node_ids.push_back(std::to_string(i));
    std::string text = "{\"asset\":{\"generator\":\"Korvane\",\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":" +
                       join(node_ids) + "}]";
    if (!d.nodes.empty()) {
        text += ",\"nodes\":" + join(d.nodes) + ",\"meshes\":" + join(d.meshes);
        if (!d.buffers.empty())
            text += ",\"accessors\":" + join(d.accessors) + ",\"bufferViews\":" + join(d.views) +
                    ",\"buffers\":" + join(d.buffers);
    }
    *out = text + "}";
    return true;
}

bool convert_to_gltf(Context*, kio::Stream* dst, void* data, uint64_t) {
    std::string text;
    if (!gltf_format(static_cast<const FBX_Scene*>(data), &text)) return false;
    if (!dst || !kio::stream_ok(dst)) return false;
    uint64_t written = 0;
    const uint64_t at = kio::stream_cursor(dst);
    while (written < text.size()) {
        const kio::Count_Result r = kio::stream_write_at(dst, text.data() + written, text.size() - written, at + written);
        if (!r.ok || r.count == 0) return false;
        written += r.count;
    }
    dst->cursor += written;
    return true;
}

void* gltf_clone(Context*, void* data, uint64_t flags) {
    if (!(flags & 1) || !data) return nullptr;
    static_cast<FBX_Scene*>(data)->use_count++;
    return data;
}

void gltf_free(Context*, void* data) {
    if (data) static_cast<FBX_Scene*>(data)->use_count--;
}

}  // namespace kam
