// Wavefront OBJ meshes.
#include "kam/format_obj.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory_resource>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/allocator.h"
#include "kam/model_slices.h"
#include "base/log.h"

namespace kam {

namespace {

struct Attribute {
    float c[6];
};

struct Corner_Key {
    uint32_t p, t, n;
    bool operator==(const Corner_Key&) const = default;
};
struct Corner_Hash {
    size_t operator()(const Corner_Key& k) const {
        uint64_t h = k.p * 0x9E3779B97F4A7C15ull;
        h ^= (k.t + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
        h ^= (k.n + 0x165667B19E3779F9ull) * 0x94D049BB133111EBull;
        return static_cast<size_t>(h ^ (h >> 31));
    }
};

constexpr uint32_t ABSENT = 0xFFFFFFFFu;

struct Obj_Group {
    std::string name = "Unnamed";
    std::string node_name = "Unnamed";
    std::unordered_map<Corner_Key, uint32_t, Corner_Hash> vertex_map;
    std::vector<Vec4> positions;
    std::vector<Vec4> normals;
    std::vector<Vec4> colors;
    std::vector<Vec2> coordinates;
    std::vector<uint32_t> indices;
    bool has_normals = true;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

size_t skip_letters(std::string_view s, size_t at) {
    while (at < s.size() && is_letter(s[at])) ++at;
    return at;
}
size_t skip_blanks(std::string_view s, size_t at) {
    while (at < s.size() && is_blank(s[at])) ++at;
    return at;
}

// One number token: decimal or hexadecimal floating point, "inf",
// "infinity" and "nan", with underscores between digits skipped.
bool parse_float(std::string_view token, float* out) {
    char text[128];
    size_t n = 0;
    for (char c : token) {
        if (c == '_') continue;
        if (n + 1 >= sizeof text) return false;
        text[n++] = c;
    }
    if (n == 0) return false;
    text[n] = 0;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end != text + n) return false;
    *out = static_cast<float>(v);
    return true;
}

// A number a mesh can use: a value beyond single precision, an infinity or
// NaN would spread through every bound and transform computed from it.
bool parse_finite(std::string_view token, float* out, std::string* error) {
    if (!parse_float(token, out)) {
        *error = "not a number: \"" + std::string(token.substr(0, 32)) + "\"";
        return false;
    }
    if (!std::isfinite(*out)) {
        *error = "not a finite number: \"" + std::string(token.substr(0, 32)) + "\"";
        return false;
    }
    return true;
}

// Reads one to six numbers after the keyword. Any other word, a trailing
// "#" comment among them, makes the line fail.
bool read_attribute(std::string_view line, std::vector<Attribute>& list, std::string* error) {
    list.push_back(Attribute{});
    Attribute& a = list.back();
    size_t at = skip_blanks(line, skip_letters(line, 0));
    int count = 0;
    while (at < line.size()) {
        if (count == 6) {
            *error = "more than six numbers";
            return false;
        }
        size_t end = at;
        while (end < line.size() && !is_blank(line[end])) ++end;
        if (!parse_finite(line.substr(at, end - at), &a.c[count], error)) return false;
        ++count;
        at = skip_blanks(line, end);
    }
    if (count == 0) {
        *error = "no number";
        return false;
    }
    return true;
}

// One index of a corner: optional sign, digits and underscores. Values too
// large for 32 bits saturate and are then refused as out of range.
int64_t parse_index(std::string_view s, size_t* at) {
    size_t i = *at;
    bool negative = false;
    if (i + 1 < s.size() && (s[i] == '-' || s[i] == '+')) {
        negative = s[i] == '-';
        ++i;
    }
    int64_t v = 0;
    while (i < s.size() && (is_digit(s[i]) || s[i] == '_')) {
        if (s[i] != '_') v = std::min<int64_t>(v * 10 + (s[i] - '0'), int64_t(1) << 40);
        ++i;
    }
    *at = i;
    return negative ? -v : v;
}

// An index against the length of its list: 1-based or negative from the
// end; 0, an index that was not given and one that names no record read so
// far are absent (the vertex takes zeros for it).
uint32_t resolve(int64_t value, uint64_t length) {
    if (value == 0) return ABSENT;
    const int64_t r = value > 0 ? value - 1 : int64_t(length) + value;
    if (r < 0 || uint64_t(r) >= length) return ABSENT;
    return static_cast<uint32_t>(r);
}

float length3(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

void generate_normals(Obj_Group& g) {
    for (size_t t = 0; t + 2 < g.indices.size(); t += 3) {
        const float* p0 = g.positions[g.indices[t]].v;
        const float* p1 = g.positions[g.indices[t + 1]].v;
        const float* p2 = g.positions[g.indices[t + 2]].v;
        const float a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const float b[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        const float len = length3(n);
        // A triangle of zero area (or one too large to measure) has no
        // direction and adds nothing.
        if (!(len > 0) || !std::isfinite(len)) continue;
        for (int k = 0; k < 3; ++k) {
            float* dst = g.normals[g.indices[t + k]].v;
            for (int c = 0; c < 3; ++c) dst[c] += n[c] / len;
        }
    }
    for (Vec4& n : g.normals) {
        const float len = length3(n.v);
        // A vertex of no triangle keeps a zero normal; so does one whose
        // faces cancel out to nothing measurable.
        if (!(len > 0) || !std::isfinite(len)) {
            n.v[0] = n.v[1] = n.v[2] = 0;
            continue;
        }
        for (int c = 0; c < 3; ++c) n.v[c] /= len;
        if (!std::isfinite(n.v[0]) || !std::isfinite(n.v[1]) || !std::isfinite(n.v[2])) n.v[0] = n.v[1] = n.v[2] = 0;
    }
}

// Closes the group under construction into a mesh; the group reopens empty
// under the same name.
void mesh_convert(Obj_Group& g, std::vector<FBX_Mesh>& meshes, base::Allocator* allocator) {
    meshes.push_back(FBX_Mesh{});
    FBX_Mesh& m = meshes.back();
    m.transform.scale = FBX_Vector{{1, 1, 1, 0}};
    if (!g.has_normals) generate_normals(g);
    m.name = copy_string(g.name, allocator);
    m.node_name = copy_string(g.node_name, allocator);
    std::pmr::polymorphic_allocator<FBX_Vertices> a(allocator);
    m.vertices = a.new_object<FBX_Vertices>();
    m.vertices->positions = take(g.positions, allocator);
    m.vertices->normals = take(g.normals, allocator);
    m.vertices->colors = take(g.colors, allocator);
    m.vertices->uv0 = take(g.coordinates, allocator);
    m.indices = take(g.indices, allocator);
    g.vertex_map.clear();
    g.has_normals = true;
}

struct Reader_State {
    std::vector<Attribute> lists[3];
    Obj_Group group;
    std::vector<FBX_Mesh> meshes;
};

bool read_face(std::string_view line, Reader_State& s, std::string* error) {
    size_t at = skip_letters(line, 0);
    if (at >= line.size()) return true;
    Obj_Group& g = s.group;
    uint32_t first = 0, previous = 0;
    int corners = 0;
    for (;;) {
        at = skip_blanks(line, at);
        if (at >= line.size() || line[at] == '#') return true;
        const size_t start = at;
        bool slash_after_normal = false;
        int64_t values[3] = {0, 0, 0};
        values[0] = parse_index(line, &at);
        if (at < line.size() && line[at] == '/') {
            ++at;
            values[1] = parse_index(line, &at);
            if (at < line.size() && line[at] == '/') {
                ++at;
                values[2] = parse_index(line, &at);
                // A '/' right after the normal index is passed over: the
                // next corner may follow it directly ("f 1/2/3/4 ...").
                if (at < line.size() && line[at] == '/') {
                    ++at;
                    slash_after_normal = true;
                }
            }
        }
        if (at == start || (!slash_after_normal && at < line.size() && !is_blank(line[at]) && line[at] != '#')) {
            *error = "not a face corner";
            return false;
        }
        uint32_t key[3];
        for (int k = 0; k < 3; ++k) key[k] = resolve(values[k], s.lists[k].size());
        const Corner_Key ck{key[0], key[1], key[2]};
        uint32_t index;
        auto found = g.vertex_map.find(ck);
        if (found != g.vertex_map.end()) {
            index = found->second;
        } else {
            if (g.positions.size() >= ABSENT) {
                *error = "too many vertices in one group";
                return false;
            }
            index = static_cast<uint32_t>(g.positions.size());
            g.vertex_map.emplace(ck, index);
            // OBJ files are Y-up (as Blender, Maya and assimp write them):
            // the file's (x, y, z) is the model's (x, -z, y), which the
            // writer turns back.
            if (key[0] != ABSENT) {
                const float* c = s.lists[0][key[0]].c;
                g.positions.push_back(Vec4{{c[0], -c[2], c[1], 1}});
                g.colors.push_back(Vec4{{c[3], c[4], c[5], 1}});
            } else {
                g.positions.push_back(Vec4{{0, 0, 0, 0}});
                g.colors.push_back(Vec4{{0, 0, 0, 0}});
            }
            if (key[1] != ABSENT) {
                const float* c = s.lists[1][key[1]].c;
                g.coordinates.push_back(Vec2{{c[0], c[1]}});
            } else {
                g.coordinates.push_back(Vec2{{0, 0}});
            }
            if (key[2] != ABSENT) {
                const float* c = s.lists[2][key[2]].c;
                g.normals.push_back(Vec4{{c[0], -c[2], c[1], 1}});
            } else {
                g.normals.push_back(Vec4{{0, 0, 0, 0}});
                g.has_normals = false;
            }
        }
        if (corners == 0) {
            first = index;
        } else if (corners >= 2) {
            g.indices.push_back(first);
            g.indices.push_back(previous);
            g.indices.push_back(index);
        }
        previous = index;
        ++corners;
    }
}

void free_meshes(std::vector<FBX_Mesh>& meshes) {
    for (FBX_Mesh& m : meshes) mesh_delete(&m);
    meshes.clear();
}

bool read_lines(std::string_view text, Reader_State& s, base::Allocator* allocator, std::string* error) {
    size_t at = 0;
    uint64_t number = 0;
    while (at <= text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view line = text.substr(at, nl - at);
        at = nl + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line.remove_prefix(std::min(skip_blanks(line, 0), line.size()));
        if (line.empty()) continue;
        std::string why;
        bool ok = true;
        switch (line[0]) {
        case 'f':
            ok = read_face(line, s, &why);
            break;
        case 'g':
        case 'o': {
            size_t b = skip_blanks(line, skip_letters(line, 0));
            size_t e = line.size();
            while (e > b && is_blank(line[e - 1])) --e;
            const size_t closed = s.meshes.size();
            // The faces read so far belong to the group that was open: close
            // it under its own name, then open the next one. Every group line
            // closes a mesh, even an empty one, so that the mesh indices stay
            // those that projects key their per-mesh settings by.
            mesh_convert(s.group, s.meshes, allocator);
            s.group.name = e > b ? std::string(line.substr(b, e - b)) : "Unnamed." + std::to_string(closed);
            break;
        }
        case 'v':
            if (line.size() == 1) {
                why = "a vertex line without data";
                ok = false;
            } else if (line[1] == 't') {
                ok = read_attribute(line, s.lists[int(Attribute_Kind::COORDINATE)], &why);
            } else if (line[1] == 'n') {
                ok = read_attribute(line, s.lists[int(Attribute_Kind::NORMAL)], &why);
            } else if (line[1] == ' ') {
                ok = read_attribute(line, s.lists[int(Attribute_Kind::POSITION)], &why);
            }
            break;
        default:
            break;
        }
        if (!ok) {
            *error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
    }
    if (!s.group.indices.empty()) mesh_convert(s.group, s.meshes, allocator);
    // Group lines alone give meshes without triangles, which a model may
    // hold; a file without a group or a face holds none.
    if (s.meshes.empty()) {
        *error = "no faces";
        return false;
    }
    return true;
}

}  // namespace

void mesh_delete(FBX_Mesh* mesh) {
    base::Allocator* allocator = base::context_allocator();
    release(mesh->name, allocator);
    release(mesh->node_name, allocator);
    release(mesh->indices, allocator);
    if (FBX_Vertices* v = mesh->vertices) {
        release(v->positions, allocator);
        release(v->tangents, allocator);
        release(v->normals, allocator);
        release(v->colors, allocator);
        release(v->uv0, allocator);
        std::pmr::polymorphic_allocator<FBX_Vertices> a(allocator);
        a.delete_object(v);
        mesh->vertices = nullptr;
    }
}

void obj_free(FBX_Scene* scene) {
    if (!scene) return;
    base::Allocator* allocator = base::context_allocator();
    for (uint64_t i = 0; i < scene->models.count; ++i) {
        FBX_Model& model = scene->models.data[i];
        for (uint64_t k = 0; k < model.meshes.count; ++k) mesh_delete(&model.meshes.data[k]);
        release(model.meshes, allocator);
    }
    release(scene->models, allocator);
    std::pmr::polymorphic_allocator<FBX_Scene> a(allocator);
    a.delete_object(scene);
}

Obj_Result obj_read_text(const char* data, uint64_t size) {
    base::Allocator* allocator = base::context_allocator();
    Obj_Result result;
    Reader_State s;
    try {
        if (!read_lines(std::string_view(data, size), s, allocator, &result.error)) {
            free_meshes(s.meshes);
            return result;
        }
        std::pmr::polymorphic_allocator<FBX_Scene> a(allocator);
        FBX_Scene* scene = a.new_object<FBX_Scene>();
        std::vector<FBX_Model> models(1, FBX_Model{});
        try {
            models[0].meshes = take(s.meshes, allocator);
            scene->models = take(models, allocator);
        } catch (const std::bad_alloc&) {
            release(models[0].meshes, allocator);
            a.delete_object(scene);
            throw;
        }
        result.scene = scene;
        result.ok = true;
    } catch (const std::bad_alloc&) {
        free_meshes(s.meshes);
        result.error = "out of memory";
    }
    return result;
}

Read_Result obj_read(Context*, kio::Stream* stream, uint64_t) {
    kio::Bytes_Result file = read_model_file(stream);
    if (!file.ok) return {};
    // The row reports a refused file as MALFORMED and logs nothing itself.
    Obj_Result r = obj_read_text(reinterpret_cast<const char*>(file.data.data()), file.data.size());
    if (!r.ok) {
        read_error("%s", r.error.c_str());
        return {};
    }
    return {r.scene, true};
}

void obj_free_asset(Context*, void* scene) { obj_free(static_cast<FBX_Scene*>(scene)); }

// ---- writer ----------------------------------------------------------------

void write_float(std::string* out, float value) {
    if (std::isnan(value)) {
        out->append("NaN");
        return;
    }
    if (std::isinf(value)) {
        out->append(value < 0 ? "-Inf" : "+Inf");
        return;
    }
    char text[64];
    text[0] = std::signbit(value) ? '-' : '+';
    const auto r = std::to_chars(text + 1, text + sizeof text, std::fabs(value), std::chars_format::fixed);
    out->append(text, r.ptr);
}

namespace {

void write_u32(std::string* out, uint32_t value) {
    char text[16];
    const auto r = std::to_chars(text, text + sizeof text, value);
    out->append(text, r.ptr);
}

// v' = v + w u + q.xyz x u, u = 2 (q.xyz x v).
void rotate(const float* q, float* v) {
    const float u[3] = {2 * (q[1] * v[2] - q[2] * v[1]), 2 * (q[2] * v[0] - q[0] * v[2]),
                        2 * (q[0] * v[1] - q[1] * v[0])};
    const float c[3] = {q[1] * u[2] - q[2] * u[1], q[2] * u[0] - q[0] * u[2], q[0] * u[1] - q[1] * u[0]};
    for (int i = 0; i < 3; ++i) v[i] = v[i] + q[3] * u[i] + c[i];
}

void write_triple(std::string* out, const char* keyword, const float* v) {
    out->append(keyword);
    write_float(out, v[0]);
    out->push_back(' ');
    write_float(out, v[1]);
    out->push_back(' ');
    write_float(out, v[2]);
}

void obj_write_mesh(std::string* out, const FBX_Mesh& mesh, uint32_t base) {
    static const Slice<Vec4> none4{nullptr, 0};
    static const Slice<Vec2> none2{nullptr, 0};
    const FBX_Vertices* vx = mesh.vertices;
    const Slice<Vec4>& positions = vx ? vx->positions : none4;
    const Slice<Vec4>& normals = vx ? vx->normals : none4;
    const Slice<Vec4>& colors = vx ? vx->colors : none4;
    const uint64_t count = positions.count;
    if (normals.count && normals.count != count)
        log_warn("Mesh has %llu positions but %llu normals", (unsigned long long)count, (unsigned long long)normals.count);
    if (colors.count && colors.count != count)
        log_warn("Mesh has %llu positions but %llu colors", (unsigned long long)count, (unsigned long long)colors.count);
    const Slice<Vec2>* uv = nullptr;
    int channels = 0;
    if (vx) {
        for (const Slice<Vec2>* c : {&vx->uv0, &vx->uv1, &vx->uv2, &vx->uv3}) {
            if (!c->count) continue;
            if (!uv) uv = c;
            ++channels;
        }
    }
    if (channels > 1) log_warn("Mesh has %d UV channels. Only the first channel will be exported.", channels);
    if (uv && uv->count != count)
        log_warn("Mesh has %llu positions but %llu UVs", (unsigned long long)count, (unsigned long long)uv->count);
    const Slice<Vec2>& uvs = uv ? *uv : none2;

    const bool write_colors = colors.count != 0;
    const float* t = mesh.transform.translation.v;
    const float* q = mesh.transform.rotation.v;
    const float* s = mesh.transform.scale.v;
    for (uint64_t i = 0; i < count; ++i) {
        const float* p = positions.data[i].v;
        float v[3] = {s[0] * p[0], s[1] * p[1], s[2] * p[2]};
        rotate(q, v);
        const float w[3] = {v[0] + t[0], v[2] + t[2], -(v[1] + t[1])};
        write_triple(out, "v ", w);
        if (write_colors) {
            static const float zero[3] = {0, 0, 0};
            const float* c = i < colors.count ? colors.data[i].v : zero;
            for (int k = 0; k < 3; ++k) {
                out->push_back(' ');
                write_float(out, c[k]);
            }
        }
        out->push_back('\n');
    }
    const uint64_t real_uvs = std::min(uvs.count, count);
    for (uint64_t i = 0; i < count; ++i) {
        const float* c = i < real_uvs ? uvs.data[i].v : nullptr;
        out->append("vt ");
        write_float(out, c ? c[0] : 0.0f);
        out->push_back(' ');
        write_float(out, c ? c[1] : 0.0f);
        out->push_back('\n');
    }
    const uint64_t real_normals = std::min(normals.count, count);
    for (uint64_t i = 0; i < count; ++i) {
        float w[3] = {0, 0, 0};
        if (i < real_normals) {
            float n[3];
            for (int k = 0; k < 3; ++k) n[k] = normals.data[i].v[k];
            rotate(q, n);
            // A zero normal (a vertex of no measurable face) stays zero.
            const float len = length3(n);
            if (len > 0 && std::isfinite(len))
                for (int k = 0; k < 3; ++k) n[k] /= len;
            else
                n[0] = n[1] = n[2] = 0;
            w[0] = n[0];
            w[1] = n[2];
            w[2] = -n[1];
        }
        write_triple(out, "vn ", w);
        out->push_back('\n');
    }
    for (uint64_t i = 0; i + 3 <= mesh.indices.count; i += 3) {
        out->append("f ");
        for (int k = 0; k < 3; ++k) {
            if (k) out->push_back(' ');
            const uint32_t corner = mesh.indices.data[i + k] + base + 1;
            write_u32(out, corner);
            if (real_uvs || real_normals) {
                out->push_back('/');
                if (real_uvs) write_u32(out, corner);
                if (real_normals) {
                    out->push_back('/');
                    write_u32(out, corner);
                }
            }
        }
        out->push_back('\n');
    }
}

}  // namespace

bool obj_format(const FBX_Scene* scene, std::string* out) {
    try {
        out->reserve(1048576);
        uint32_t base = 0;
        for (uint64_t m = 0; m < scene->models.count; ++m) {
            const FBX_Model& model = scene->models.data[m];
            for (uint64_t k = 0; k < model.meshes.count; ++k) {
                const FBX_Mesh& mesh = model.meshes.data[k];
                obj_write_mesh(out, mesh, base);
                base += static_cast<uint32_t>(mesh.vertices ? mesh.vertices->positions.count : 0);
            }
        }
        return true;
    } catch (const std::bad_alloc&) {
        log_debug("Failed to initialize virtual arena");
        return false;
    }
}

bool obj_write(kio::Stream* dst, const FBX_Scene* scene) {
    std::string text;
    if (!obj_format(scene, &text)) return false;
    if (!kio::stream_ok(dst)) return false;
    const uint64_t start = kio::stream_cursor(dst);
    uint64_t done = 0;
    while (done < text.size()) {
        const kio::Count_Result r = kio::stream_write_at(dst, text.data() + done, text.size() - done, start + done);
        if (!r.ok || r.count == 0) return false;
        done += r.count;
    }
    return kio::stream_seek(dst, int64_t(start + done), kio::Seek_From::START);
}

bool obj_write_asset(Context*, kio::Stream* dst, void* data, uint64_t) {
    return obj_write(dst, &static_cast<Scene_Export*>(data)->scene);
}

void* scene_hand_over(Context*, void* data, uint64_t flags) { return (flags & 1) ? data : nullptr; }

void obj_export_free(Context*, void* data) {
    auto* record = static_cast<Scene_Export*>(data);
    if (!record) return;
    delete record->arena;
    std::pmr::polymorphic_allocator<Scene_Export> a(base::context_allocator());
    a.delete_object(record);
}

}  // namespace kam
