// An open Alembic archive as scene content: nodes for transforms and
// geometry, meshes with normals and UVs, materials from Maya-style shader
// networks, an FbxCache with a vertex-cache deformer per animated property,
// and keyed transform curves.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/alembic/fbxalembic_internal.h"
#include "fbxsdk/fileio/alembic/fbxalembicadapter.h"

namespace fbxsdk {

using namespace abcx;
using alembic::Plain_Old_Data_Type;
using alembic::Property;

namespace {

// ---------------------------------------------------------------------------
// Transforms: the ".xform" operations composed into a matrix for column
// vectors (the last operation applies first), split into translation, XYZ
// Euler rotation in degrees and scale.

using M4 = std::array<double, 16>;  // row-major, column vectors

M4 Identity() {
    M4 m{};
    m[0] = m[5] = m[10] = m[15] = 1;
    return m;
}

M4 Mul(const M4& a, const M4& b) {
    M4 r{};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            for (int k = 0; k < 4; k++) r[i * 4 + j] += a[i * 4 + k] * b[k * 4 + j];
    return r;
}

M4 AxisRotation(double x, double y, double z, double degrees) {
    const double len = std::sqrt(x * x + y * y + z * z);
    if (len > 0) x /= len, y /= len, z /= len;
    const double t = degrees * M_PI / 180.0, c = std::cos(t), s = std::sin(t), d = 1 - c;
    M4 m = Identity();
    m[0] = x * x * d + c, m[1] = x * y * d - z * s, m[2] = x * z * d + y * s;
    m[4] = x * y * d + z * s, m[5] = y * y * d + c, m[6] = y * z * d - x * s;
    m[8] = x * z * d - y * s, m[9] = y * z * d + x * s, m[10] = z * z * d + c;
    return m;
}

std::vector<double> Doubles(const alembic::Scalar_Sample* s, uint32_t extent) {
    std::vector<double> v;
    if (!s || s->data.size() < size_t(extent) * 8) return v;
    v.resize(extent);
    std::memcpy(v.data(), s->data.data(), size_t(extent) * 8);
    return v;
}

// The local matrix of a transform object at a time.
M4 LocalMatrix(const alembic::Object* o, double seconds) {
    const alembic::Compound_Property_Data* x = Compound(Find(&o->properties, ".xform"));
    const alembic::Scalar_Property_Data* ops = Scalar(Find(x, ".ops"));
    const alembic::Scalar_Property_Data* vals = Scalar(Find(x, ".vals"));
    M4 m = Identity();
    if (!ops || !vals || !ops->header || !vals->header) return m;
    const alembic::Scalar_Sample* os = ScalarSampleAt(ops, seconds);
    const uint32_t nv = vals->header->header.data_type.extent;
    const std::vector<double> v = vals->header->header.data_type.pod == Plain_Old_Data_Type::Float64
                                      ? Doubles(ScalarSampleAt(vals, seconds), nv)
                                      : std::vector<double>();
    if (!os) return m;
    size_t at = 0;
    auto take = [&](size_t n, double* out) {
        if (at + n > v.size()) return false;
        for (size_t i = 0; i < n; i++) out[i] = v[at + i];
        at += n;
        return true;
    };
    for (uint8_t code : os->data) {
        double a[16];
        M4 op = Identity();
        switch (code >> 4) {
        case 0:  // scale
            if (!take(3, a)) return m;
            op[0] = a[0], op[5] = a[1], op[10] = a[2];
            break;
        case 1:  // translate
            if (!take(3, a)) return m;
            op[3] = a[0], op[7] = a[1], op[11] = a[2];
            break;
        case 2:  // rotate about an axis
            if (!take(4, a)) return m;
            op = AxisRotation(a[0], a[1], a[2], a[3]);
            break;
        case 3:  // matrix, stored for row vectors
            if (!take(16, a)) return m;
            for (int r = 0; r < 4; r++)
                for (int c = 0; c < 4; c++) op[c * 4 + r] = a[r * 4 + c];
            break;
        case 4:
        case 5:
        case 6:
            if (!take(1, a)) return m;
            op = AxisRotation((code >> 4) == 4, (code >> 4) == 5, (code >> 4) == 6, a[0]);
            break;
        default: return m;
        }
        m = Mul(m, op);
    }
    return m;
}

void Decompose(const M4& m, FbxDouble3& t, FbxDouble3& r, FbxDouble3& s) {
    t = FbxDouble3(m[3], m[7], m[11]);
    double c[3][3];
    double len[3];
    for (int j = 0; j < 3; j++) {
        len[j] = std::sqrt(m[j] * m[j] + m[4 + j] * m[4 + j] + m[8 + j] * m[8 + j]);
        for (int i = 0; i < 3; i++) c[i][j] = len[j] > 0 ? m[i * 4 + j] / len[j] : (i == j);
    }
    const double det = c[0][0] * (c[1][1] * c[2][2] - c[1][2] * c[2][1]) -
                       c[0][1] * (c[1][0] * c[2][2] - c[1][2] * c[2][0]) +
                       c[0][2] * (c[1][0] * c[2][1] - c[1][1] * c[2][0]);
    if (det < 0) {
        len[0] = -len[0];
        for (int i = 0; i < 3; i++) c[i][0] = -c[i][0];
    }
    s = FbxDouble3(len[0], len[1], len[2]);
    // R = Rz Ry Rx: X applies first.
    const double deg = 180.0 / M_PI;
    const double sy = std::clamp(-c[2][0], -1.0, 1.0);
    double rx, ry = std::asin(sy), rz;
    if (std::abs(sy) < 0.9999999) {
        rx = std::atan2(c[2][1], c[2][2]);
        rz = std::atan2(c[1][0], c[0][0]);
    } else {
        rx = std::atan2(-c[1][2], c[1][1]);
        rz = 0;
    }
    r = FbxDouble3(rx * deg, ry * deg, rz * deg);
}

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---------------------------------------------------------------------------
// Materials

bool IsPhong(const FbxSurfaceMaterial* m) { return m && m->Is<FbxSurfacePhong>(); }

void SetColor(FbxSurfaceMaterial* m, const char* property, double r, double g, double b) {
    FbxProperty p = m->FindProperty(property);
    if (p.IsValid()) p.Set(FbxDouble3(r, g, b));
}
void SetFactor(FbxSurfaceMaterial* m, const char* property, double v) {
    FbxProperty p = m->FindProperty(property);
    if (p.IsValid()) p.Set(v);
}

void ApplyShaderParameters(FbxSurfaceMaterial* material, const alembic::Compound_Property_Data* params,
                           double seconds) {
    if (!material || !params) return;
    const bool phong = IsPhong(material);
    for (const Property& p : params->properties) {
        if (p.header.data_type.pod != Plain_Old_Data_Type::Float32) continue;
        const alembic::Scalar_Sample* s = ScalarSampleAt(Scalar(&p), seconds);
        const uint8_t extent = p.header.data_type.extent;
        if (!s || s->data.size() < size_t(extent) * 4) continue;
        float f[3] = {};
        std::memcpy(f, s->data.data(), size_t(std::min<uint8_t>(extent, 3)) * 4);
        const std::string_view name = p.header.name;
        if (extent == 3) {
            const char* target = name == "ambientColor"               ? "AmbientColor"
                                 : name == "color"                    ? "DiffuseColor"
                                 : name == "transparency"             ? "TransparentColor"
                                 : name == "incandescence"            ? "EmissiveColor"
                                 : (name == "specularColor" && phong) ? "SpecularColor"
                                                                      : nullptr;
            if (target) SetColor(material, target, f[0], f[1], f[2]);
        } else if (extent == 1) {
            if (name == "diffuse")
                SetFactor(material, "DiffuseFactor", f[0]);
            else if (name == "cosinePower" && phong)
                SetFactor(material, "ShininessExponent", f[0]);
            else if (name == "eccentricity" && phong)
                SetFactor(material, "ShininessExponent",
                          f[0] < 0.05f ? 300.0 : double(0.5f * powf(std::min(f[0], 0.5f), -2.106f)));
        }
    }
}

void ApplyFileParameters(FbxFileTexture* texture, const alembic::Compound_Property_Data* params, double seconds) {
    if (!texture || !params) return;
    for (const Property& p : params->properties) {
        if (p.header.name != "fileTextureName") continue;
        const alembic::Scalar_Sample* s = ScalarSampleAt(Scalar(&p), seconds);
        if (!s) continue;
        if (p.header.data_type.pod == Plain_Old_Data_Type::String) {
            const std::string name(reinterpret_cast<const char*>(s->data.data()),
                                   strnlen(reinterpret_cast<const char*>(s->data.data()), s->data.size()));
            texture->SetFileName(name.c_str());
        } else if (p.header.data_type.pod == Plain_Old_Data_Type::Wstring) {
            // Stored as UTF-32 code units: narrowed to UTF-8.
            std::string out;
            for (size_t i = 0; i + 4 <= s->data.size(); i += 4) {
                uint32_t c;
                std::memcpy(&c, s->data.data() + i, 4);
                if (!c) break;
                if (c < 0x80)
                    out += char(c);
                else if (c < 0x800)
                    out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 63));
                else if (c < 0x10000)
                    out += char(0xE0 | (c >> 12)), out += char(0x80 | ((c >> 6) & 63)), out += char(0x80 | (c & 63));
                else
                    out += char(0xF0 | (c >> 18)), out += char(0x80 | ((c >> 12) & 63)),
                        out += char(0x80 | ((c >> 6) & 63)), out += char(0x80 | (c & 63));
            }
            texture->SetFileName(out.c_str());
        }
    }
}

void ConnectTexture(FbxFileTexture* texture, FbxSurfaceMaterial* material, std::string_view input) {
    const bool phong = IsPhong(material);
    const char* target = input == "ambientColor"                               ? "AmbientColor"
                         : input == "color"                                    ? "DiffuseColor"
                         : input == "transparency"                             ? "TransparentColor"
                         : input == "diffuse"                                  ? "DiffuseFactor"
                         : input == "incandescence"                            ? "EmissiveColor"
                         : !phong                                              ? nullptr
                         : input == "specularColor"                            ? "SpecularColor"
                         : (input == "cosinePower" || input == "eccentricity") ? "ShininessExponent"
                                                                               : nullptr;
    if (!target) return;
    if (input == "color") SetColor(material, "DiffuseColor", 1, 1, 1);
    FbxProperty p = material->FindProperty(target);
    if (p.IsValid()) p.ConnectSrcObject(texture);
}

// A string scalar sample as text.
std::string StringOf(const alembic::Scalar_Sample* s) {
    if (!s) return {};
    const char* c = reinterpret_cast<const char*>(s->data.data());
    return std::string(c, strnlen(c, s->data.size()));
}

// The shader network of a material object: the ".material" compound's
// ".nodes" holds one compound per node with ".type", ".params" and
// ".connections" (strings in pairs: input name, "node.output").
struct NetworkNode {
    std::string name, type;
    const alembic::Compound_Property_Data* params = nullptr;
    std::vector<std::pair<std::string, std::string>> connections;  // input, connected node
};

std::vector<std::string> Strings(const alembic::Array_Sample* s) {
    std::vector<std::string> out;
    if (!s) return out;
    std::string cur;
    for (uint8_t c : s->data) {
        if (c == 0) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += char(c);
        }
    }
    return out;
}

std::vector<NetworkNode> Network(const alembic::Object* o) {
    std::vector<NetworkNode> out;
    const alembic::Compound_Property_Data* nodes =
        Compound(Find(Compound(Find(&o->properties, ".material")), ".nodes"));
    if (!nodes) return out;
    for (const Property& n : nodes->properties) {
        const alembic::Compound_Property_Data* c = Compound(&n);
        if (!c) continue;
        NetworkNode node;
        node.name = std::string(n.header.name);
        node.type = StringOf(ScalarSampleAt(Scalar(Find(c, ".type")), 0.0));
        node.params = Compound(Find(c, ".params"));
        const std::vector<std::string> conns = Strings(ArraySampleAt(Array(Find(c, ".connections")), 0.0));
        for (size_t k = 0; k + 1 < conns.size(); k += 2) {
            const std::string& target = conns[k + 1];
            node.connections.emplace_back(conns[k], target.substr(0, target.find('.')));
        }
        out.push_back(std::move(node));
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Mesh conversion

FbxMesh* FbxAlembicMeshReader::ConvertPolyMesh(const alembic::Object* o, FbxScene* scene, double seconds) {
    if (!scene || FbxAlembicAdapter::KindOf(o) != FbxAlembicKind::ePolyMesh) return nullptr;
    int n = 0;
    if (!GetPointCount(o, n)) return nullptr;
    std::vector<float> p(size_t(n) * 3);
    if (!ReadPoints(o, seconds, p.data(), n)) return nullptr;
    const alembic::Compound_Property_Data* geom = Geom(o);
    const alembic::Array_Sample* fi = ArraySampleAt(Array(Find(geom, ".faceIndices")), seconds);
    const alembic::Array_Sample* fc = ArraySampleAt(Array(Find(geom, ".faceCounts")), seconds);
    if (!fi || !fc) return nullptr;
    const uint64_t faces = Elements(*fc, 4), indices = Elements(*fi, 4);
    auto at = [](const alembic::Array_Sample* s, uint64_t i) {
        int32_t v;
        std::memcpy(&v, s->data.data() + 4 * i, 4);
        return v;
    };
    // A sample whose faces name points it lacks, or more corners than it
    // stores, is no mesh.
    uint64_t corners = 0;
    for (uint64_t f = 0; f < faces; f++) {
        const int32_t k = at(fc, f);
        if (k < 0 || (corners += uint64_t(k)) > indices) return nullptr;
    }
    for (uint64_t i = 0; i < corners; i++)
        if (at(fi, i) < 0 || at(fi, i) >= n) return nullptr;

    FbxMesh* mesh = FbxMesh::Create(scene, "");
    if (!mesh) return nullptr;
    mesh->InitControlPoints(n);
    for (int i = 0; i < n; i++) mesh->SetControlPointAt(FbxVector4(p[3 * i], p[3 * i + 1], p[3 * i + 2], 1.0), i);
    std::vector<int> map;  // polygon vertex -> position in the face-index array
    uint64_t s = 0;
    for (uint64_t f = 0; f < faces; f++) {
        const int32_t k = at(fc, f);
        if (k < 2) {  // no winding to test: skipped, its corners passed over
            s += uint64_t(k);
            continue;
        }
        auto P = [&](uint64_t q) {
            const int32_t i = at(fi, q);
            return FbxVector4(p[3 * i], p[3 * i + 1], p[3 * i + 2]);
        };
        const FbxVector4 e1 = P(s + 1) - P(s), e2 = P(s) - P(s + k - 1);
        auto cross = [](const FbxVector4& a, const FbxVector4& b) {
            return FbxVector4(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]);
        };
        const FbxVector4 nrm = cross(e1, e2), m = cross(e1, nrm);
        const bool keep = e2[0] * m[0] + e2[1] * m[1] + e2[2] * m[2] >= 0;
        mesh->BeginPolygon(-1, -1, -1, true);
        for (int32_t j = 0; j < k; j++) {
            const uint64_t q = keep ? s + uint64_t(j) : s + uint64_t(k - 1 - j);
            mesh->AddPolygon(at(fi, q), -1);
            map.push_back(int(q));
        }
        mesh->EndPolygon();
        s += uint64_t(k);
    }
    int count = 0;
    if (GetNormalCount(o, count))
        BuildNormals(o, seconds, mesh, count, map);
    else
        mesh->GenerateNormals(true, true, false);
    if (GetUVCount(o, count)) BuildUVs(o, seconds, mesh, count, map);
    return mesh;
}

void FbxAlembicMeshReader::BuildNormals(const alembic::Object* o, double seconds, FbxMesh* mesh, int c,
                                        const std::vector<int>& map) {
    const GeomParam g = Param(Geom(o), "N", 3);
    std::vector<float> v;
    const bool read = g.valid && NormalScope(g.scope) && Expanded(g, seconds, 3, v) && v.size() == size_t(c) * 3;
    const int pv = mesh->GetPolygonVertexCount(), cp = mesh->GetControlPointsCount(), pg = mesh->GetPolygonCount();
    // Corners of skipped faces are passed over in the file but not in the
    // mesh, so a face-varying normal list of the mesh's length may not reach
    // the corners that follow them: such normals are not used.
    bool reachable = true;
    if (read && c == pv && g.scope == "fvr")
        for (int k = 0; k < pv && reachable; k++) reachable = map[size_t(k)] < c;
    if (read && reachable) {
        FbxLayerElementNormal* e = mesh->CreateElementNormal();
        if (!e) return;
        for (int i = 0; i < c; i++) e->GetDirectArray().Add(FbxVector4(v[3 * i], v[3 * i + 1], v[3 * i + 2], 1.0));
        e->SetMappingMode(FbxLayerElement::eByPolygonVertex);
        e->SetReferenceMode(FbxLayerElement::eDirect);
        if (c == pv) {
            if (g.scope == "fvr") {
                e->SetReferenceMode(FbxLayerElement::eIndexToDirect);
                for (int k = 0; k < pv; k++) e->GetIndexArray().Add(map[size_t(k)]);
            }
            return;
        }
        if (c == cp) {
            if (g.scope == "var" || g.scope == "vtx") e->SetMappingMode(FbxLayerElement::eByControlPoint);
            return;
        }
        if (c == pg) {
            if (g.scope == "var") {
                e->SetReferenceMode(FbxLayerElement::eIndexToDirect);
                for (int q = 0; q < pg; q++)
                    for (int k = 0; k < mesh->GetPolygonSize(q); k++) e->GetIndexArray().Add(q);
            }
            return;
        }
        if (c == 0) return;
    }
    mesh->GenerateNormals(true, true, false);
}

void FbxAlembicMeshReader::BuildUVs(const alembic::Object* o, double seconds, FbxMesh* mesh, int c,
                                    const std::vector<int>& map) {
    const GeomParam g = Param(Geom(o), "uv", 2);
    if (!g.valid) return;
    const int pv = mesh->GetPolygonVertexCount(), cp = mesh->GetControlPointsCount();
    const alembic::Array_Sample* ix = g.indices ? ArraySampleAt(g.indices, seconds) : nullptr;
    const uint64_t count = ix ? Elements(*ix, 4) : 0;
    const bool by_polygon_vertex = count == uint64_t(pv);
    if (!by_polygon_vertex && count != uint64_t(cp)) return;
    // Each corner's entry must lie in the index sample (a skipped face's
    // corners are passed over in the file, not in the mesh) and name a value.
    if (by_polygon_vertex)
        for (int k = 0; k < pv; k++) {
            if (uint64_t(map[size_t(k)]) >= count) return;
            uint32_t index;
            std::memcpy(&index, ix->data.data() + 4 * size_t(map[size_t(k)]), 4);
            if (index >= uint32_t(c < 0 ? 0 : c)) return;
        }
    std::vector<float> v(size_t(c) * 2);
    if (!ReadUVs(o, seconds, v.data(), c)) return;
    const std::string name = g.values && g.values->header ? std::string(g.values->header->header.name) : "uv";
    FbxLayerElementUV* e =
        mesh->CreateElementUV(Find(Geom(o), "uv") ? "uv" : name.c_str(), FbxLayerElement::eTextureDiffuse);
    if (!e) return;
    e->SetMappingMode(by_polygon_vertex ? FbxLayerElement::eByPolygonVertex : FbxLayerElement::eByControlPoint);
    e->SetReferenceMode(by_polygon_vertex ? FbxLayerElement::eIndexToDirect : FbxLayerElement::eDirect);
    for (int i = 0; i < c; i++) e->GetDirectArray().Add(FbxVector2(v[2 * i], v[2 * i + 1]));
    if (by_polygon_vertex)
        for (int k = 0; k < pv; k++) {
            uint32_t index;
            std::memcpy(&index, ix->data.data() + 4 * size_t(map[size_t(k)]), 4);
            e->GetIndexArray().Add(int(index));
        }
}

// ---------------------------------------------------------------------------
// Materials

FbxSurfaceMaterial* FbxAlembicAdapter::ImportMaterial(const alembic::Object* o, FbxScene* scene, double seconds) {
    return materials_->ImportMaterial(o, scene, seconds);
}

FbxSurfaceMaterial* FbxAlembicMaterialMap::ImportMaterial(const alembic::Object* o, FbxScene* scene, double seconds) {
    if (!FbxAlembicAdapter::IsMaterial(o) || !scene) return nullptr;
    const FbxAlembicObjectEntry* entry = adapter_.FindObjectEntry(o);
    int index = -1;
    for (int i = 0; entry && i < adapter_.GetObjectCount() && index < 0; i++)
        if (adapter_.GetEntry(i) == entry) index = i;
    const std::string key = index >= 0 ? adapter_.GetObjectName(index) : std::string();
    if (auto it = materials_.find(key); it != materials_.end()) return it->second;
    std::string name;
    for (const alembic::Object_Header& h : o->parent->children)
        if (h.object == o) name = std::string(h.name);
    std::vector<size_t> file_nodes;
    FbxSurfaceMaterial* material = nullptr;
    const std::vector<NetworkNode> network = Network(o);
    for (size_t i = 0; i < network.size(); i++) {
        const NetworkNode& node = network[i];
        if (node.type == "file") file_nodes.push_back(i);
        if (node.type == "lambert") {
            material = FbxSurfaceLambert::Create(scene, name.c_str());
            ApplyShaderParameters(material, node.params, seconds);
        } else if (node.type == "phong" || node.type == "blinn") {
            material = FbxSurfacePhong::Create(scene, name.c_str());
            ApplyShaderParameters(material, node.params, seconds);
        }
        if (!material) continue;
        materials_.emplace(key, material);
        if (file_nodes.empty()) continue;
        for (const auto& [input, target] : node.connections) {
            for (size_t f : file_nodes) {
                if (network[f].name != target) continue;
                FbxFileTexture* texture = FbxFileTexture::Create(scene, "");
                ApplyFileParameters(texture, network[f].params, seconds);
                ConnectTexture(texture, material, input);
                break;
            }
        }
    }
    return material;
}

FbxSurfaceMaterial* FbxAlembicAdapter::FindMaterial(const std::string& full_name) const {
    return materials_->FindMaterial(full_name);
}

FbxSurfaceMaterial* FbxAlembicMaterialMap::FindMaterial(const std::string& full_name) const {
    auto it = materials_.find(full_name);
    return it == materials_.end() ? nullptr : it->second;
}

void FbxAlembicAdapter::AssignMaterial(FbxAlembicObjectEntry& entry) {
    const Property* p = entry.FindScalarProperty(".material.assign");
    if (!p || p->header.data_type.pod != Plain_Old_Data_Type::String) return;
    const alembic::Scalar_Property_Data* s = Scalar(p);
    if (!s || s->samples.empty()) return;
    FbxSurfaceMaterial* material = FindMaterial(StringOf(&s->samples[0]));
    FbxNode* node = FbxCast<FbxNode>(entry.created_object);
    if (!material || !node) return;
    node->ConnectSrcObject(material);
    if (FbxGeometry* g = FbxCast<FbxGeometry>(node->GetNodeAttribute())) {
        FbxLayerElementMaterial* m = g->GetElementMaterial(0);
        if (!m) m = g->CreateElementMaterial();
        if (!m) return;
        m->SetMappingMode(FbxLayerElement::eAllSame);
        m->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        m->GetIndexArray().Add(0);
    }
}

// ---------------------------------------------------------------------------
// Scene import

void FbxAlembicAdapter::SetNodeTransform(FbxNode* node, const alembic::Object* o, double seconds) {
    if (!node || !IsXform(o)) return;
    FbxDouble3 t, r, s;
    Decompose(LocalMatrix(o, seconds), t, r, s);
    node->LclTranslation.Set(t);
    node->LclRotation.Set(r);
    node->LclScaling.Set(s);
}

FbxObject* FbxAlembicAdapter::CreateObject(const alembic::Object* o, FbxNode* parent, FbxScene* scene) {
    if (!IsSupported(o)) return nullptr;
    if (IsMaterial(o)) return ImportMaterial(o, scene, 0.0);
    if (!parent) return nullptr;
    FbxAlembicObjectEntry* entry = FindObjectEntry(o);
    if (!entry) return nullptr;
    const int index =
        int(std::find_if(objects_.begin(), objects_.end(), [&](const auto& e) { return e.get() == entry; }) -
            objects_.begin());
    const std::string& full_name = GetObjectName(index);
    const std::string name = full_name.substr(full_name.rfind('/') + 1);
    FbxNode* node = FbxNode::Create(scene, name.c_str());
    parent->AddChild(node);
    SetNodeTransform(node, o, 0.0);
    node_by_entry_[entry] = node;
    FbxMesh* mesh = CreateGeometry(node, o, scene, 0.0);
    if (mesh && cache_ && entry->IsAnimated()) {
        cache_unused_ = false;
        auto add = [&](const Property* p) {
            if (!p || IsConstant(p) || SampleCount(p) <= 1 || p->header.name == ".selfBnds") return;
            FbxVertexCacheDeformer* d = FbxVertexCacheDeformer::Create(scene, name.c_str());
            d->SetCache(cache_);
            d->Active.Set(true);
            const std::string property(p->header.name);
            d->Channel.Set(FbxString((full_name + "[" + property + "]").c_str()));
            d->Type.Set(property == "P" ? 0 : property == "N" ? 1 : property == "U" ? 2 : 5);
            mesh->AddDeformer(d);
        };
        for (int k = 0; k < entry->GetScalarPropertyCount(); k++) add(entry->GetScalarProperty(k));
        for (int k = 0; k < entry->GetArrayPropertyCount(); k++) add(entry->GetArrayProperty(k));
    }
    return node;
}

// Poly meshes become the node's mesh; curves, subdivision surfaces and
// patches get no attribute.
FbxMesh* FbxAlembicAdapter::CreateGeometry(FbxNode* node, const alembic::Object* o, FbxScene* scene, double seconds) {
    if (!node || KindOf(o) != FbxAlembicKind::ePolyMesh) return nullptr;
    FbxMesh* mesh = FbxAlembicMeshReader::ConvertPolyMesh(o, scene, seconds);
    if (mesh) node->SetNodeAttribute(mesh);
    return mesh;
}

void FbxAlembicAdapter::Advance() const {
    if (progress_) progress_->Update(1.0f);
}

void FbxAlembicAdapter::ImportHierarchy(const alembic::Object* root, FbxNode* root_parent, FbxScene* scene) {
    // Depth first, each object before its children, on a list of its own:
    // objects nest as deep as the file's groups allow.
    std::vector<std::pair<const alembic::Object*, FbxNode*>> stack{{root, root_parent}};
    while (!stack.empty()) {
        auto [o, parent] = stack.back();
        stack.pop_back();
        FbxAlembicObjectEntry* entry = FindObjectEntry(o);
        FbxObject* created = CreateObject(o, parent, scene);
        if (entry && created) entry->created_object = created;
        FbxNode* next = !IsMaterial(o) && FbxCast<FbxNode>(created) ? FbxCast<FbxNode>(created) : parent;
        for (size_t i = o->children.size(); i-- > 0;)
            if (o->children[i].object) stack.emplace_back(o->children[i].object, next);
    }
}

void FbxAlembicAdapter::AnimateTransform(FbxTime start, FbxTime end, const alembic::Object* o, FbxNode* node,
                                         FbxAnimLayer* layer) {
    if (!IsXform(o) || !node || !layer) return;
    const alembic::Compound_Property_Data* x = Compound(Find(&o->properties, ".xform"));
    const Property* vals = Find(x, ".vals");
    const alembic::Time_Sampling* ts = vals ? vals->header.time_sampling : nullptr;
    double step_seconds = ts ? ts->type.time_per_cycle : 0.0;
    // Acyclic samplings have no step: their marker stands for "none".
    if (!(step_seconds > 0) || step_seconds >= alembic::ACYCLIC_TIME_PER_CYCLE * 0.5) step_seconds = 1.0 / 24.0;
    FbxTime step;
    step.SetSecondDouble(step_seconds);
    if (step.Get() <= 0 || start > end) return;
    // The span and the step come from the file: no more than 2^20 keys a
    // curve (twelve hours at 24 frames a second).
    if ((end.Get() - start.Get()) / step.Get() > (int64_t(1) << 20)) return;
    FbxPropertyDouble3* props[3] = {&node->LclTranslation, &node->LclRotation, &node->LclScaling};
    FbxAnimCurve* curves[3][3] = {};
    FbxAnimCurveNode* nodes[3] = {};
    for (int p = 0; p < 3; p++) {
        nodes[p] = props[p]->GetCurveNode(layer, true);
        if (!nodes[p]) return;
        for (int c = 0; c < 3; c++) {
            curves[p][c] = nodes[p]->GetCurve(unsigned(c));
            if (!curves[p][c]) curves[p][c] = nodes[p]->CreateCurve(nodes[p]->GetName(), unsigned(c));
            if (!curves[p][c]) return;
            curves[p][c]->KeyModifyBegin();
        }
    }
    for (FbxTime t = start; t <= end; t = t + step) {
        FbxDouble3 v[3];
        Decompose(LocalMatrix(o, t.GetSecondDouble()), v[0], v[1], v[2]);
        for (int p = 0; p < 3; p++)
            for (int c = 0; c < 3; c++) {
                const int k = curves[p][c]->KeyAdd(t);
                curves[p][c]->KeySetValue(k, float(v[p][c]));
            }
    }
    for (auto& row : curves)
        for (FbxAnimCurve* c : row) c->KeyModifyEnd();
    FbxAnimCurveFilterConstantKeyReducer reducer;
    for (int p = 0; p < 3; p++) {
        FbxAnimCurveNode* cn = props[p]->GetCurveNode(layer, false);
        if (!cn) continue;
        reducer.ApplyToCurveNode(*cn);
        if (cn->IsAnimated(false)) continue;
        for (FbxAnimCurve* c : curves[p]) c->Destroy();
        cn->Destroy();
        if (FbxScene* s = node->GetScene())
            if (FbxAnimEvaluator* e = s->GetAnimationEvaluator()) e->Reset();
    }
}

bool FbxAlembicAdapter::ImportScene(FbxScene* scene) {
    if (!scene || !IsValid()) return false;
    root_node_ = scene->GetRootNode();
    const std::string file = file_name_.Buffer();
    const std::string base = FileNameOf(file);
    cache_ = FbxCache::Create(scene, (base + "Cache").c_str());
    if (cache_) {
        cache_->SetCacheFileName(base.c_str(), file.c_str());
        cache_->SetCacheFileFormat(FbxCache::eAlembicCache);
    }
    cache_unused_ = true;
    // A step for each top object, two for each entry (its material, its
    // transform's keys) and one to finish.
    if (progress_) progress_->SetTotal(float(archive_->root->children.size() + 2 * objects_.size() + 1));
    for (const alembic::Object_Header& h : archive_->root->children) {
        if (h.object) ImportHierarchy(h.object, root_node_, scene);
        Advance();
    }
    if (cache_unused_ && cache_) {
        cache_->Destroy();
        cache_ = nullptr;
    }
    FbxTime start(FbxTime::kInfinite), end(FbxTime::kMinusInfinite);
    for (const auto& e : objects_) {
        start = std::min(start, e->GetStartTime());
        end = std::max(end, e->GetEndTime());
        AssignMaterial(*e);
        Advance();
    }
    FbxAnimStack* stack = FbxAnimStack::Create(scene, base.c_str());
    stack->SetLocalTimeSpan(FbxTimeSpan(start, end));
    stack->SetReferenceTimeSpan(FbxTimeSpan(start, end));
    FbxAnimLayer* layer = FbxAnimLayer::Create(stack, "BaseLayer");
    for (const auto& e : objects_) {
        auto it = node_by_entry_.find(e.get());
        if (it != node_by_entry_.end() && e->GetKind() == FbxAlembicKind::eXform)
            AnimateTransform(start, end, e->GetObjectReader(), it->second, layer);
        Advance();
    }
    return true;
}

}  // namespace fbxsdk
