// Alembic models: polygon meshes of an Ogawa archive, converted to Z-up
// triangle meshes with their parents' transforms (animated meshes as one
// vertex frame a sample, animated transforms as keyframes), cameras with
// their animated transform and field of view, and one animation a time
// sampling.
#include "kam/format_abc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory_resource>
#include <string>
#include <unordered_map>

#include "base/allocator.h"
#include "base/half.h"
#include "base/log.h"
#include "kam/format_obj.h"
#include "kam/model_slices.h"
#include "kam/scene_check.h"
#include "kio/kind.h"

namespace kam {

using alembic::Array_Property_Data;
using alembic::Compound_Property_Data;
using alembic::Object;
using alembic::Object_Header;
using alembic::Plain_Old_Data_Type;
using alembic::Property;
using alembic::Scalar_Property_Data;

namespace {

const char* pod_name(Plain_Old_Data_Type pod) {
    static const char* const NAMES[] = {"Boolean", "Uint8",   "Int8",    "Uint16",  "Int16",
                                        "Uint32",  "Int32",   "Uint64",  "Int64",   "Float16",
                                        "Float32", "Float64", "String",  "Wstring", "Num_Types"};
    const auto i = static_cast<size_t>(pod);
    return i < std::size(NAMES) ? NAMES[i] : "Unknown";
}

std::string_view meta_value(const alembic::Archive_Metadata* m, std::string_view key) {
    if (!m) return {};
    auto it = m->find(key);
    return it == m->end() ? std::string_view{} : it->second;
}

const Property* find_property(const Compound_Property_Data* c, std::string_view name) {
    if (!c) return nullptr;
    auto it = c->property_map.find(name);
    if (it == c->property_map.end() || it->second >= c->properties.size()) return nullptr;
    return &c->properties[it->second];
}

void collect_by_schema(const Object* object, std::string_view schema, std::vector<const Object_Header*>* out) {
    // Depth first, each object's children in order, on a list of its own: the
    // nesting of objects is bounded only by the size of the file.
    std::vector<std::pair<const Object*, size_t>> path{{object, 0}};
    while (!path.empty()) {
        auto& [at, next] = path.back();
        if (next == at->children.size()) {
            path.pop_back();
            continue;
        }
        const Object_Header& h = at->children[next++];
        if (meta_value(h.metadata, "schema") == schema) out->push_back(&h);
        if (h.object) path.emplace_back(h.object, 0);
    }
}

Matrix identity() {
    Matrix m{};
    m[0] = m[5] = m[10] = m[15] = 1.0;
    return m;
}

// A · B: A applies first to row vectors.
Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += a[i * 4 + k] * b[k * 4 + j];
            r[i * 4 + j] = s;
        }
    return r;
}

Matrix axis_rotation(double x, double y, double z, double degrees) {
    const double len = std::sqrt(x * x + y * y + z * z);
    if (len > 0) {
        x /= len;
        y /= len;
        z /= len;
    }
    const double t = degrees * 0.017453292519943295, c = std::cos(t), s = std::sin(t), d = 1 - c;
    return {x * x * d + c,     x * y * d + z * s, x * z * d - y * s, 0,
            x * y * d - z * s, y * y * d + c,     y * z * d + x * s, 0,
            x * z * d + y * s, y * z * d - x * s, z * z * d + c,     0,
            0,                 0,                 0,                 1};
}

// Checks one array sample against its data: at least one dimension, and
// dims[0] values of `value_size` bytes lie inside the stored bytes.
bool sample_count(const alembic::Array_Sample& s, uint64_t value_size, uint64_t* count) {
    if (s.dims.empty() || value_size == 0) return false;
    if (s.dims[0] > s.data.size() / value_size) return false;
    *count = s.dims[0];
    return true;
}

struct Attribute {
    const Array_Property_Data* data = nullptr;
    Geo_Scope scope = Geo_Scope::NONE;
    Plain_Old_Data_Type pod = Plain_Old_Data_Type::Float32;
    uint8_t extent = 0;
    const uint8_t* values = nullptr;
    uint64_t count = 0;
};

struct Mesh_Properties {
    const Array_Property_Data* face_counts = nullptr;
    const Array_Property_Data* face_indices = nullptr;
    const Array_Property_Data* points = nullptr;
    Attribute normals;
    Attribute colors;
};

const Array_Property_Data* required(const Compound_Property_Data* geom, std::string_view name) {
    const Array_Property_Data* p = get_array_property(geom, name);
    return p && p->header && p->num_samples > 0 && !p->samples.empty() ? p : nullptr;
}

const char* scope_text(const Array_Property_Data* p, std::string* buffer) {
    *buffer = std::string(p->header ? meta_value(p->header->header.metadata, "geoScope") : std::string_view{});
    return buffer->c_str();
}

// A normal or colour array as the checks leave it: usable, or no data.
Attribute check_attribute(const Array_Property_Data* p, const char* what, uint64_t point_samples, bool colour) {
    Attribute a;
    if (!p || !p->header) return a;
    const alembic::Property_Header& h = p->header->header;
    std::string scope;
    a.scope = get_geo_scope(h);
    if (a.scope == Geo_Scope::NONE) {
        log_warn("Unsupported mesh %s geoScope '%s'. Ignoring %s...", what, scope_text(p, &scope), what);
        return {};
    }
    const Plain_Old_Data_Type pod = h.data_type.pod;
    const bool type_ok = colour ? (pod == Plain_Old_Data_Type::Uint8 || pod == Plain_Old_Data_Type::Float16 ||
                                   pod == Plain_Old_Data_Type::Float32)
                                : pod == Plain_Old_Data_Type::Float32;
    if (!type_ok) {
        log_warn("Unsupported mesh %s data type: %s. Ignoring %s...", what, pod_name(pod), what);
        return {};
    }
    const uint8_t e = h.data_type.extent;
    if (colour ? (e != 3 && e != 4) : e != 3) {
        log_warn("Unsupported mesh %s extent: %u. Ignoring %s...", what, unsigned(e), what);
        return {};
    }
    if (p->num_samples != point_samples) {
        log_warn("Mesh %s and positions samples do not match in size: %llu != %llu. Ignoring %s...", what,
                 (unsigned long long)p->num_samples, (unsigned long long)point_samples, what);
        return {};
    }
    a.data = p;
    a.pod = pod;
    a.extent = e;
    return a;
}

// Sample i of an array property (the last stored one past the end).
const alembic::Array_Sample* sample_of(const Array_Property_Data* p, uint64_t i) {
    if (!p || p->samples.empty()) return nullptr;
    return &p->samples[std::min<uint64_t>(i, p->samples.size() - 1)];
}

// Reads the attribute's sample `s` and checks it holds a value for every
// point (per-point data) or every polygon corner (per-corner data).
bool bind_attribute(Attribute* a, const char* what, uint64_t points, uint64_t corners, uint64_t s = 0) {
    if (!a->data) return true;
    uint64_t n = 0;
    const uint64_t need = a->scope == Geo_Scope::VERTEX ? points : corners;
    const alembic::Array_Sample* sample = sample_of(a->data, s);
    if (!sample || !sample_count(*sample, alembic::pod_size(a->pod) * a->extent, &n) || n < need) {
        log_warn("Mesh %s hold %llu values where %llu are needed. Ignoring %s...", what, (unsigned long long)n,
                 (unsigned long long)need, what);
        *a = {};
        return false;
    }
    a->values = sample->data.data();
    a->count = n;
    return true;
}

Vec4 read_vec3(const uint8_t* values, uint64_t i, float w) {
    float v[3];
    std::memcpy(v, values + i * 12, 12);
    return {{v[0], -v[2], v[1], w}};
}

Vec4 read_color(const Attribute& a, uint64_t i) {
    Vec4 c{{1, 1, 1, 1}};
    const uint8_t* p = a.values + i * alembic::pod_size(a.pod) * a.extent;
    for (int k = 0; k < a.extent; ++k) {
        switch (a.pod) {
        case Plain_Old_Data_Type::Uint8: c.v[k] = float(p[k]) / 255.0f; break;
        case Plain_Old_Data_Type::Float16: {
            uint16_t h;
            std::memcpy(&h, p + 2 * k, 2);
            c.v[k] = base::half_to_float(h);
            break;
        }
        default: std::memcpy(&c.v[k], p + 4 * k, 4); break;
        }
    }
    return c;
}

Vec4 flat_normal(const Vec4& p0, const Vec4& p1, const Vec4& p2) {
    const float a[3] = {p1.v[0] - p0.v[0], p1.v[1] - p0.v[1], p1.v[2] - p0.v[2]};
    const float b[3] = {p2.v[0] - p0.v[0], p2.v[1] - p0.v[1], p2.v[2] - p0.v[2]};
    float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(len > 0)) return {{0, 0, 0, 0}};
    return {{n[0] / len, n[1] / len, n[2] / len, 0}};
}

// The checks of one mesh object; false (with the reason logged) drops it.
bool poly_mesh_init(const Object_Header& h, Mesh_Properties* out) {
    const Compound_Property_Data* geom = h.object ? get_compound_property(&h.object->properties, ".geom") : nullptr;
    if (!geom) {
        log_error("Mesh object missing '.geom' compound property");
        return false;
    }
    out->face_counts = required(geom, ".faceCounts");
    if (!out->face_counts) {
        log_error("'.geom' missing '.faceCounts' array property");
        return false;
    }
    out->face_indices = required(geom, ".faceIndices");
    if (!out->face_indices) {
        log_error("'.geom' missing '.faceIndices' array property");
        return false;
    }
    out->points = required(geom, "P");
    if (!out->points) {
        log_error("'.geom' missing 'P' array property");
        return false;
    }
    const alembic::Data_Type fc = out->face_counts->header->header.data_type;
    const alembic::Data_Type fi = out->face_indices->header->header.data_type;
    const alembic::Data_Type pt = out->points->header->header.data_type;
    if (fc.pod != Plain_Old_Data_Type::Int32) {
        log_error("Unsupported mesh face counts data type: %s", pod_name(fc.pod));
        return false;
    }
    if (fi.pod != Plain_Old_Data_Type::Int32) {
        log_error("Unsupported mesh face indices data type: %s", pod_name(fi.pod));
        return false;
    }
    if (pt.pod != Plain_Old_Data_Type::Float32) {
        log_error("Unsuported mesh positions data type: %s", pod_name(pt.pod));
        return false;
    }
    if (fc.extent != 1) {
        log_error("Unsupported mesh face counts extent: %u", unsigned(fc.extent));
        return false;
    }
    if (fi.extent != 1) {
        log_error("Unsupported mesh face indices extent: %u", unsigned(fi.extent));
        return false;
    }
    if (pt.extent != 3) {
        log_error("Unsupported mesh positions extent: %u", unsigned(pt.extent));
        return false;
    }
    const uint64_t n = out->face_counts->num_samples;
    if (n != out->face_indices->num_samples) {
        log_error("Mesh face counts and indices samples do not match in size: %llu != %llu", (unsigned long long)n,
                  (unsigned long long)out->face_indices->num_samples);
        return false;
    }
    if (n != out->points->num_samples) {
        log_error("Mesh face counts and positions samples do not match in size: %llu != %llu", (unsigned long long)n,
                  (unsigned long long)out->points->num_samples);
        return false;
    }
    out->normals = check_attribute(get_array_property(geom, "N"), "normals", n, false);
    out->colors =
        check_attribute(find_color_property(get_compound_property(geom, ".arbGeomParams")), "colors", n, true);
    return true;
}

// One sample of a mesh, checked against its data: the polygon sizes add up
// to no more than the corners stored, every corner names a stored point and
// the normals and colours cover what they describe.
struct Mesh_Sample {
    uint64_t polygons = 0, indices = 0, points = 0;
    const uint8_t* counts = nullptr;
    const uint8_t* index_bytes = nullptr;
    const uint8_t* point_bytes = nullptr;
    Attribute normals, colors;
    std::vector<uint64_t> tri_corners;   // corner positions, three a triangle

    int32_t count_at(uint64_t i) const {
        int32_t v;
        std::memcpy(&v, counts + 4 * i, 4);
        return v;
    }
    uint64_t point_of(uint64_t q) const {
        int32_t v;
        std::memcpy(&v, index_bytes + 4 * q, 4);
        return uint64_t(v);
    }
};

bool load_sample(const Mesh_Properties& p, uint64_t s, Mesh_Sample* out) {
    const alembic::Array_Sample* fc = sample_of(p.face_counts, s);
    const alembic::Array_Sample* fi = sample_of(p.face_indices, s);
    const alembic::Array_Sample* pt = sample_of(p.points, s);
    if (!fc || !fi || !pt || !sample_count(*fc, 4, &out->polygons) || !sample_count(*fi, 4, &out->indices) ||
        !sample_count(*pt, 12, &out->points)) {
        log_error("Mesh array dimensions exceed their stored data");
        return false;
    }
    out->counts = fc->data.data();
    out->index_bytes = fi->data.data();
    out->point_bytes = pt->data.data();
    uint64_t corners = 0;
    for (uint64_t i = 0; i < out->polygons; ++i) {
        const int32_t n = out->count_at(i);
        if (n < 0 || uint64_t(n) > out->indices - corners) {
            log_error("Mesh polygon %llu has %d corners where %llu are left", (unsigned long long)i, n,
                      (unsigned long long)(out->indices - corners));
            return false;
        }
        corners += uint64_t(n);
    }
    for (uint64_t q = 0; q < corners; ++q) {
        int32_t v;
        std::memcpy(&v, out->index_bytes + 4 * q, 4);
        if (v < 0 || uint64_t(v) >= out->points) {
            log_error("Mesh corner %llu names point %d of %llu", (unsigned long long)q, v,
                      (unsigned long long)out->points);
            return false;
        }
    }
    out->normals = p.normals;
    out->colors = p.colors;
    bind_attribute(&out->normals, "normals", out->points, corners, s);
    bind_attribute(&out->colors, "colors", out->points, corners, s);
    // Each polygon of n >= 3 corners at r .. r + n - 1 gives the triangles
    // (r + j, r + j - 1, r): the reverse of the file's order.
    uint64_t r = 0;
    for (uint64_t i = 0; i < out->polygons; ++i) {
        const uint64_t n = uint64_t(out->count_at(i));
        for (uint64_t j = 2; j < n; ++j) out->tri_corners.insert(out->tri_corners.end(), {r + j, r + j - 1, r});
        r += n;
    }
    return true;
}

struct Vertex_Arrays {
    std::vector<Vec4> positions, normals, colors;
};

// One vertex per triangle corner; without normals, each triangle's flat one.
Vertex_Arrays deindexed(const Mesh_Sample& m) {
    Vertex_Arrays out;
    const Attribute& n = m.normals;
    const Attribute& c = m.colors;
    for (uint64_t q : m.tri_corners) {
        const uint64_t v = m.point_of(q);
        out.positions.push_back(read_vec3(m.point_bytes, v, 1));
        if (n.values) out.normals.push_back(read_vec3(n.values, n.scope == Geo_Scope::VERTEX ? v : q, 0));
        out.colors.push_back(c.values ? read_color(c, c.scope == Geo_Scope::VERTEX ? v : q) : Vec4{{1, 1, 1, 1}});
    }
    if (!n.values) {
        for (size_t t = 0; t + 2 < out.positions.size(); t += 3) {
            const Vec4 f = flat_normal(out.positions[t], out.positions[t + 1], out.positions[t + 2]);
            out.normals.insert(out.normals.end(), {f, f, f});
        }
    }
    return out;
}

FBX_Vertices* new_vertices(Vertex_Arrays& a, base::Allocator* allocator) {
    std::pmr::polymorphic_allocator<FBX_Vertices> pa(allocator);
    FBX_Vertices* v = pa.new_object<FBX_Vertices>();
    std::memset(v, 0, sizeof(FBX_Vertices));
    v->positions = take(a.positions, allocator);
    v->normals = take(a.normals, allocator);
    v->colors = take(a.colors, allocator);
    return v;
}

// A static mesh from sample 0: shared vertices and a triangle list when the
// normals and colours are both per point, else one vertex per corner.
bool read_single_mesh_sample(const Mesh_Properties& p, FBX_Mesh* mesh, base::Allocator* allocator) {
    Mesh_Sample m;
    if (!load_sample(p, 0, &m)) return false;
    Vertex_Arrays a;
    std::vector<uint32_t> index_out;
    if (m.normals.scope == Geo_Scope::VERTEX && m.colors.scope == Geo_Scope::VERTEX) {
        for (uint64_t i = 0; i < m.points; ++i) a.positions.push_back(read_vec3(m.point_bytes, i, 1));
        for (uint64_t i = 0; i < m.normals.count; ++i) a.normals.push_back(read_vec3(m.normals.values, i, 0));
        for (uint64_t i = 0; i < m.colors.count; ++i) a.colors.push_back(read_color(m.colors, i));
        // Extra normals or colours beyond the points would give the vertex
        // arrays different lengths.
        a.normals.resize(m.points);
        a.colors.resize(m.points);
        for (uint64_t q : m.tri_corners) index_out.push_back(uint32_t(m.point_of(q)));
    } else {
        a = deindexed(m);
    }
    mesh->vertices = new_vertices(a, allocator);
    mesh->indices = take(index_out, allocator);
    return true;
}

constexpr uint64_t MAX_ANIMATED_VERTICES = uint64_t(1) << 23;

// An animated mesh: one vertex frame a sample (never indexed), frame 0 being
// the mesh's vertices; a sample that does not fit its data drops the mesh.
bool read_multiple_mesh_samples(const Mesh_Properties& p, uint64_t animation, FBX_Mesh* mesh,
                                base::Allocator* allocator) {
    const uint64_t S = p.face_counts->num_samples;
    if (S == 0) {
        log_error("Mesh animation has no samples");
        return false;
    }
    std::vector<Vertex_Arrays> frames;
    uint64_t total = 0;
    for (uint64_t s = 0; s < S; ++s) {
        Mesh_Sample m;
        if (!load_sample(p, s, &m)) return false;
        // Samples may share one stored sample, so the frames are not bounded
        // by the file's size: a mesh past this many vertices in all is refused.
        total += m.tri_corners.size();
        if (total > MAX_ANIMATED_VERTICES) {
            log_error("Mesh animation of %llu samples exceeds %llu vertices", (unsigned long long)S,
                      (unsigned long long)MAX_ANIMATED_VERTICES);
            return false;
        }
        frames.push_back(deindexed(m));
    }
    std::vector<FBX_Vertices> records(frames.size());
    for (size_t f = 0; f < frames.size(); ++f) {
        FBX_Vertices* v = new_vertices(frames[f], allocator);
        records[f] = *v;
        std::pmr::polymorphic_allocator<FBX_Vertices>(allocator).delete_object(v);
    }
    std::vector<FBX_Vertex_Animation> va(1);
    std::memset(va.data(), 0, sizeof(FBX_Vertex_Animation));
    va[0].id = animation;
    va[0].frames = take(records, allocator);
    mesh->vertex_animations = take(va, allocator);
    mesh->vertices = mesh->vertex_animations.data[0].frames.data;
    return true;
}

void set_default_transform(FBX_Mesh* mesh) {
    mesh->transform.translation = {{0, 0, 0, 1}};
    mesh->transform.rotation = {{0, 0, 0, 1}};
    mesh->transform.scale = {{1, 1, 1, 0}};
}

}  // namespace

std::vector<const Object_Header*> find_all_objects_by_schema(const Object* object, std::string_view schema) {
    std::vector<const Object_Header*> out;
    if (object) collect_by_schema(object, schema, &out);
    return out;
}

const Compound_Property_Data* get_compound_property(const Compound_Property_Data* c, std::string_view name) {
    const Property* p = find_property(c, name);
    return p ? std::get_if<Compound_Property_Data>(&p->data) : nullptr;
}
const Scalar_Property_Data* get_scalar_property(const Compound_Property_Data* c, std::string_view name) {
    const Property* p = find_property(c, name);
    return p ? std::get_if<Scalar_Property_Data>(&p->data) : nullptr;
}
const Array_Property_Data* get_array_property(const Compound_Property_Data* c, std::string_view name) {
    const Property* p = find_property(c, name);
    return p ? std::get_if<Array_Property_Data>(&p->data) : nullptr;
}

Geo_Scope get_geo_scope(const alembic::Property_Header& header) {
    const std::string_view v = meta_value(header.metadata, "geoScope");
    if (v == "vtx" || v == "var") return Geo_Scope::VERTEX;
    if (v == "fvr") return Geo_Scope::FACE_VARYING;
    return Geo_Scope::NONE;
}

const Array_Property_Data* find_color_property(const Compound_Property_Data* c) {
    if (!c) return nullptr;
    for (const Property& p : c->properties) {
        if (const auto* a = std::get_if<Array_Property_Data>(&p.data)) {
            const std::string_view i = meta_value(p.header.metadata, "interpretation");
            if (i == "rgba" || i == "rgb") return a;
        } else if (const auto* sub = std::get_if<Compound_Property_Data>(&p.data)) {
            // The reader bounds the nesting of compounds.
            if (const Array_Property_Data* found = find_color_property(sub)) return found;
        }
    }
    return nullptr;
}

std::vector<Matrix> read_local_xform(const Object* object) {
    std::vector<Matrix> out;
    const Compound_Property_Data* xform = object ? get_compound_property(&object->properties, ".xform") : nullptr;
    const Scalar_Property_Data* vals = get_scalar_property(xform, ".vals");
    if (!vals || vals->num_samples == 0 || vals->samples.empty() || !vals->header) return out;
    // The channels must be f64 and every sample must hold all of them: a
    // ".vals" of another type or a short sample gives no transform.
    const alembic::Data_Type vt = vals->header->header.data_type;
    if (vt.pod != Plain_Old_Data_Type::Float64) return out;
    const uint64_t bytes = uint64_t(vt.extent) * 8;
    for (const alembic::Scalar_Sample& s : vals->samples)
        if (s.data.size() < bytes) return out;
    const Scalar_Property_Data* ops = get_scalar_property(xform, ".ops");
    if (ops && (!ops->header || ops->header->header.data_type.pod != Plain_Old_Data_Type::Uint8)) ops = nullptr;

    double scratch[256] = {};
    out.reserve(vals->samples.size());
    for (size_t i = 0; i < vals->samples.size(); ++i) {
        if (bytes) std::memcpy(scratch, vals->samples[i].data.data(), bytes);
        std::span<const uint8_t> codes;
        if (ops && !ops->samples.empty()) codes = ops->samples[i < ops->samples.size() ? i : 0].data;
        Matrix m = identity();
        size_t ch = 0;
        for (uint8_t byte : codes) {
            static const uint8_t CHANNELS[16] = {3, 3, 4, 16, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            const uint8_t code = byte >> 4;
            if (ch + CHANNELS[code] > std::size(scratch)) break;
            const double* c = scratch + ch;
            ch += CHANNELS[code];
            Matrix o = identity();
            switch (code) {
            case 0: o[0] = c[0], o[5] = c[1], o[10] = c[2]; break;
            case 1: o[12] = c[0], o[13] = c[1], o[14] = c[2]; break;
            case 2: o = axis_rotation(c[0], c[1], c[2], c[3]); break;
            case 3: std::memcpy(o.data(), c, 16 * sizeof(double)); break;
            case 4: o = axis_rotation(1, 0, 0, c[0]); break;
            case 5: o = axis_rotation(0, 1, 0, c[0]); break;
            case 6: o = axis_rotation(0, 0, 1, c[0]); break;
            default: continue;
            }
            m = multiply(o, m);
        }
        out.push_back(m);
    }
    return out;
}

std::vector<Matrix> read_global_xform(const Object* object) {
    // The chain from the top down, walked without recursion.
    std::vector<const Object*> chain;
    for (const Object* o = object; o; o = o->parent) chain.push_back(o);
    std::vector<Matrix> g;
    for (size_t k = chain.size(); k-- > 0;) {
        std::vector<Matrix> l = read_local_xform(chain[k]);
        if (g.empty()) {
            g = std::move(l);
        } else if (l.empty()) {
            // passes the parent's transform through
        } else if (l.size() == g.size()) {
            for (size_t i = 0; i < l.size(); ++i) l[i] = multiply(l[i], g[i]);
            g = std::move(l);
        } else if (g.size() == 1) {
            for (Matrix& m : l) m = multiply(m, g[0]);
            g = std::move(l);
        } else if (l.size() == 1) {
            for (Matrix& m : g) m = multiply(l[0], m);
        } else {
            log_warn("Alembic Cameras Global Transform Read: parent and child transform lengths are non-congruent: "
                     "parent %d != child %d",
                     int(g.size()), int(l.size()));
            g = std::move(l);
        }
    }
    return g;
}

Transform matrix_to_transform(const Matrix& m, bool camera) {
    double n[3][3];
    double len[3];
    for (int r = 0; r < 3; ++r) {
        len[r] = std::sqrt(m[r * 4] * m[r * 4] + m[r * 4 + 1] * m[r * 4 + 1] + m[r * 4 + 2] * m[r * 4 + 2]);
        for (int c = 0; c < 3; ++c) n[r][c] = len[r] > 0 ? m[r * 4 + c] / len[r] : m[r * 4 + c];
    }
    const double t = n[0][0] + n[1][1] + n[2][2], X = n[0][0] - n[1][1] - n[2][2];
    const double Y = n[1][1] - n[0][0] - n[2][2], Z = n[2][2] - n[0][0] - n[1][1];
    double x, y, z, w;
    auto gh = [](double chosen, double* h) {
        const double g = 0.5 * std::sqrt(chosen + 1);
        *h = 0.25 / g;
        return g;
    };
    double h;
    if (Z > std::max({t, X, Y})) {
        z = gh(Z, &h);
        w = (n[0][1] - n[1][0]) * h, x = (n[0][2] + n[2][0]) * h, y = (n[1][2] + n[2][1]) * h;
    } else if (Y > std::max(X, t)) {
        y = gh(Y, &h);
        w = (n[2][0] - n[0][2]) * h, x = (n[0][1] + n[1][0]) * h, z = (n[1][2] + n[2][1]) * h;
    } else if (X > t) {
        x = gh(X, &h);
        w = (n[1][2] - n[2][1]) * h, y = (n[0][1] + n[1][0]) * h, z = (n[0][2] + n[2][0]) * h;
    } else {
        w = gh(t, &h);
        x = (n[1][2] - n[2][1]) * h, y = (n[2][0] - n[0][2]) * h, z = (n[0][1] - n[1][0]) * h;
    }
    Transform r{};
    r.translation = {{float(m[12]), float(-m[14]), float(m[13]), 1}};
    r.scale = {{float(len[0]), float(len[2]), float(len[1]), 0}};
    if (camera) {
        const double k = 0.5000000000000001;
        r.rotation = {{float(k * (w + x - y - z)), float(k * (w - x + y - z)), float(k * (w + x + y + z)),
                       float(k * (w - x - y + z))}};
    } else {
        r.rotation = {{float(x), float(-z), float(y), float(w)}};
    }
    return r;
}

namespace {

// A time sampling of the archive to its animation: 0 and 1 both give 0, k
// gives k - 1; `entries` (the number of time samplings, at least 1) sizes
// the keyframe arrays of cameras and meshes.
struct Time_Map {
    std::unordered_map<const alembic::Time_Sampling*, uint64_t> index;
    uint64_t entries = 1;
    uint64_t of(const alembic::Time_Sampling* t) const {
        auto at = index.find(t);
        return at == index.end() ? 0 : at->second;
    }
};

std::vector<FBX_Animation> find_all_animations(const alembic::Archive& archive, Time_Map* map,
                                               base::Allocator* allocator) {
    std::vector<FBX_Animation> out;
    const auto& ts = archive.time_samplings;
    map->entries = std::max<uint64_t>(ts.size(), 1);
    if (!ts.empty()) map->index[&ts[0]] = 0;
    for (size_t k = 1; k < ts.size(); ++k) {
        const alembic::Time_Sampling& t = ts[k];
        FBX_Animation a;
        std::memset(&a, 0, sizeof a);
        char name[32];
        std::snprintf(name, sizeof name, "animation%zu", k);
        a.name = copy_string(name, allocator);
        const float tpc = float(t.type.time_per_cycle);
        const uint32_t spc = t.type.num_samples_per_cycle;
        a.frame_rate = tpc > 0 ? float(spc) / tpc : 1.0f;
        a.frame_count = k < archive.max_samples.size() ? uint32_t(archive.max_samples[k]) : 0;
        a.time_range.beg = t.sample_times.empty() ? 0.0f : float(t.sample_times[0]);
        a.time_range.end = spc == 1 ? a.time_range.beg + float(a.frame_count) / a.frame_rate
                                    : (t.sample_times.empty() ? 0.0f : float(t.sample_times.back())) + 1.0f / a.frame_rate;
        a.duration = a.time_range.end - a.time_range.beg;
        out.push_back(a);
        map->index[&t] = k - 1;
    }
    return out;
}

// Sample i of a scalar as 16 numbers: 128 bytes as f64, or 64 to 127 bytes
// as f32; false for fewer.
bool read_sample_16_f64(const Scalar_Property_Data* p, uint64_t i, double out[16]) {
    if (!p || i >= p->samples.size()) return false;
    const std::span<const uint8_t> d = p->samples[i].data;
    if (d.size() >= 128) {
        std::memcpy(out, d.data(), 128);
        return true;
    }
    if (d.size() < 64) return false;
    float f[16];
    std::memcpy(f, d.data(), 64);
    for (int k = 0; k < 16; ++k) out[k] = f[k];
    return true;
}

float camera_fov(const double core[16]) {
    return float(2 * std::atan2(10 * core[1], 2 * core[0]) * 57.29577951308232);
}

FBX_Transform fov_frame(float fov) {
    FBX_Transform t;
    t.translation = {{fov, 0, 0, 0}};
    t.rotation = {{0, 0, 0, 1}};
    t.scale = {{1, 1, 1, 0}};
    return t;
}

// Empty keyframe animations for every time sampling but `index`, which gets
// the frames.
Slice<FBX_Keyframe_Animation> keyframes_at(const Time_Map& map, uint64_t index, std::vector<FBX_Transform>& frames,
                                           base::Allocator* allocator) {
    std::vector<FBX_Keyframe_Animation> list(map.entries);
    std::memset(list.data(), 0, list.size() * sizeof(FBX_Keyframe_Animation));
    const uint64_t at = std::min(index, map.entries - 1);
    list[at].id = at;
    list[at].frames = take(frames, allocator);
    return take(list, allocator);
}

bool read_camera(const Object_Header& h, const Time_Map& map, FBX_Camera* out, base::Allocator* allocator) {
    const Compound_Property_Data* geom = h.object ? get_compound_property(&h.object->properties, ".geom") : nullptr;
    if (!geom) return false;
    *out = FBX_Camera{};
    const Scalar_Property_Data* core = get_scalar_property(geom, ".core");
    if (core && core->num_samples == 0) core = nullptr;
    double values[16] = {};
    if (core && read_sample_16_f64(core, 0, values)) {
        out->film_dimensions[0] = float(10 * values[1]);
        out->film_dimensions[1] = float(10 * values[3]);
        out->fov = camera_fov(values);
        out->near_plane = values[14] > 0 ? float(std::max(values[14], 0.1) * 0.01) : 0.1f;
        out->far_plane = values[15] > 0 ? float(std::max(values[15], 0.1) * 0.01) : 1000.0f;
    }
    const std::vector<Matrix> matrices = read_global_xform(h.object->parent);
    out->name = copy_string(h.name, allocator);
    out->global_transform = matrix_to_transform(matrices.empty() ? identity() : matrices[0], true);
    // The samples the file holds, not the count its header declares: a few
    // bytes can declare four billion samples and store none.
    const uint64_t core_samples = core ? core->samples.size() : 0;
    const uint64_t F = std::max<uint64_t>(core_samples, matrices.size());
    std::vector<FBX_Transform> frames;
    for (uint64_t j = 0; j < F; ++j) {
        FBX_Transform t = out->global_transform;
        float fov = out->fov;
        if (j > 0) {
            // A transform shorter than the camera repeats its last matrix.
            if (matrices.size() > 1) t = matrix_to_transform(matrices[std::min<size_t>(j, matrices.size() - 1)], true);
            double v[16];
            if (core_samples > 1 && read_sample_16_f64(core, j < core_samples ? j : 0, v)) fov = camera_fov(v);
        }
        frames.push_back(t);
        frames.push_back(fov_frame(fov));
    }
    const uint64_t index = core ? map.of(core->header ? core->header->header.time_sampling : nullptr) : 0;
    out->keyframe_animations = keyframes_at(map, index, frames, allocator);
    return true;
}

void free_keyframes(Slice<FBX_Keyframe_Animation>& list, base::Allocator* allocator) {
    for (uint64_t i = 0; i < list.count; ++i) release(list.data[i].frames, allocator);
    release(list, allocator);
}

void free_vertices(FBX_Vertices& v, base::Allocator* allocator) {
    release(v.positions, allocator);
    release(v.tangents, allocator);
    release(v.normals, allocator);
    release(v.colors, allocator);
    release(v.uv0, allocator);
    release(v.uv1, allocator);
    release(v.uv2, allocator);
    release(v.uv3, allocator);
    release(v.bone_weights, allocator);
    release(v.bone_indices, allocator);
}

// What the conversion put into a mesh record; the vertices of an animated
// mesh are its first frame and go with the frames.
void delete_mesh(FBX_Mesh* mesh, base::Allocator* allocator) {
    free_keyframes(mesh->keyframe_animations, allocator);
    for (uint64_t i = 0; i < mesh->vertex_animations.count; ++i) {
        Slice<FBX_Vertices>& frames = mesh->vertex_animations.data[i].frames;
        for (uint64_t f = 0; f < frames.count; ++f) {
            if (mesh->vertices == &frames.data[f]) mesh->vertices = nullptr;
            free_vertices(frames.data[f], allocator);
        }
        release(frames, allocator);
    }
    release(mesh->vertex_animations, allocator);
    mesh_delete(mesh);
}

void read_mesh_transform(const Object_Header& h, const Time_Map& map, uint64_t index, FBX_Mesh* mesh,
                         base::Allocator* allocator) {
    const std::vector<Matrix> matrices = read_global_xform(h.object->parent);
    if (matrices.size() == 1) mesh->transform = matrix_to_transform(matrices[0], false);
    if (matrices.size() <= 1) return;
    std::vector<FBX_Transform> frames;
    for (const Matrix& m : matrices) frames.push_back(matrix_to_transform(m, false));
    mesh->keyframe_animations = keyframes_at(map, index, frames, allocator);
}

}  // namespace

bool abc_read_data(std::span<const uint8_t> data, FBX_Scene** out) {
    alembic::Archive archive;
    const alembic::Error e = alembic::load_ogawa_archive_from_data(data, &archive);
    if (e != alembic::Error::None) {
        log_error("Failed to load Ogawa archive %s", alembic::error_name(e));
        read_error("the Alembic archive is damaged (%s)", alembic::error_name(e));
        return false;
    }
    base::Allocator* allocator = base::context_allocator();
    Time_Map map;
    std::vector<FBX_Animation> animations = find_all_animations(archive, &map, allocator);
    std::vector<FBX_Camera> cameras;
    for (const Object_Header* h : find_all_objects_by_schema(archive.root, "AbcGeom_Camera_v1")) {
        FBX_Camera camera;
        if (read_camera(*h, map, &camera, allocator)) cameras.push_back(camera);
    }
    std::vector<FBX_Mesh> meshes;
    for (const Object_Header* h : find_all_objects_by_schema(archive.root, "AbcGeom_PolyMesh_v1")) {
        Mesh_Properties props;
        if (!poly_mesh_init(*h, &props)) continue;
        FBX_Mesh mesh{};
        set_default_transform(&mesh);
        const uint64_t index = map.of(props.face_counts->header->header.time_sampling);
        const bool still =
            props.face_counts->is_constant && props.face_indices->is_constant && props.points->is_constant;
        const bool ok = still ? read_single_mesh_sample(props, &mesh, allocator)
                              : read_multiple_mesh_samples(props, index, &mesh, allocator);
        if (!ok) {
            delete_mesh(&mesh, allocator);
            continue;
        }
        mesh.name = copy_string(h->name, allocator);
        read_mesh_transform(*h, map, index, &mesh, allocator);
        meshes.push_back(mesh);
    }
    std::pmr::polymorphic_allocator<FBX_Scene> sa(allocator);
    FBX_Scene* scene = sa.new_object<FBX_Scene>();
    std::memset(scene, 0, sizeof *scene);
    std::vector<FBX_Model> models(1);
    std::memset(models.data(), 0, sizeof(FBX_Model));
    models[0].meshes = take(meshes, allocator);
    scene->models = take(models, allocator);
    scene->cameras = take(cameras, allocator);
    scene->animations = take(animations, allocator);
    *out = scene;
    return true;
}

void abc_free_scene(FBX_Scene* scene) {
    if (!scene) return;
    base::Allocator* allocator = base::context_allocator();
    for (uint64_t i = 0; i < scene->animations.count; ++i) release(scene->animations.data[i].name, allocator);
    release(scene->animations, allocator);
    for (uint64_t i = 0; i < scene->cameras.count; ++i) {
        release(scene->cameras.data[i].name, allocator);
        free_keyframes(scene->cameras.data[i].keyframe_animations, allocator);
    }
    release(scene->cameras, allocator);
    for (uint64_t i = 0; i < scene->models.count; ++i) {
        FBX_Model& model = scene->models.data[i];
        for (uint64_t k = 0; k < model.meshes.count; ++k) delete_mesh(&model.meshes.data[k], allocator);
        release(model.meshes, allocator);
    }
    release(scene->models, allocator);
    std::pmr::polymorphic_allocator<FBX_Scene>(allocator).delete_object(scene);
}

bool abc_test(Context*, kio::Stream* stream) {
    if (!stream || !kio::stream_ok(stream)) return false;
    const kio::Size_Result size = kio::stream_size(stream);
    if (!size.ok) {
        stream->ok = false;
        return false;
    }
    uint8_t magic[5];
    uint64_t got = 0;
    while (got < 5) {
        const kio::Count_Result r = kio::stream_read_at(stream, magic + got, 5 - got, got);
        if (!r.ok || r.count == 0) return false;
        got += r.count;
    }
    kio::stream_seek(stream, 5, kio::Seek_From::START);
    return std::memcmp(magic, "Ogawa", 5) == 0;
}

Read_Result abc_read(Context*, kio::Stream* stream, uint64_t) {
    kio::Bytes_Result file = read_model_file(stream);
    if (!file.ok) return {};
    FBX_Scene* scene = nullptr;
    if (!abc_read_data({file.data.data(), file.data.size()}, &scene)) return {};
    if (const std::string fault = scene_non_finite(*scene); !fault.empty()) {
        read_error("a number that is not finite: %s", fault.c_str());
        abc_free_scene(scene);
        return {};
    }
    return {scene, true};
}

void abc_free(Context*, void* data) { abc_free_scene(static_cast<FBX_Scene*>(data)); }

}  // namespace kam
