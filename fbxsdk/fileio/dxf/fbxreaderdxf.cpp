#include "fbxsdk/fileio/dxf/fbxreaderdxf.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fbxsdk/core/fbxobject.h"
#include "fbxsdk/fileio/dxf/fbxdxfcolor.h"
#include "fbxsdk/fileio/fbxformatplugin.h"
#include "fbxsdk/fileio/fbxnameclashresolver.h"
#include "fbxsdk/fileio/fbxwriter.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/geometry/fbxmesh.h"
#include "fbxsdk/scene/shading/fbxsurfacematerial.h"

namespace fbxsdk {

namespace {
struct Pair {
    int code = -1;  // no pair read
    std::string text;
};

// Case-insensitive name order, as AutoCAD compares layer names.
struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

// Points and polygon records [n, colour, i1 .. in] (corners in reverse
// order); element 0 says whether a polygon had a positive colour.
struct Accumulator {
    std::vector<FbxVector4> vertices;
    std::vector<int> polygons{0, 0};
};

struct Placement {
    double x = 0, y = 0, z = 0, sx = 1, sy = 1, sz = 1, angle = 0;
    // The block's base point: it lands on the insertion point.
    double bx = 0, by = 0, bz = 0;
    int flags = 0;
};

// Every insert copies its block's nodes.
constexpr int kMaxInserts = 4096;

bool Same(const FbxVector4& a, const FbxVector4& b) {
    for (int i = 0; i < 4; i++)
        if (std::fabs(a[i] - b[i]) > 1e-6) return false;
    return true;
}

double Number(const std::string& s) { return std::strtod(s.c_str(), nullptr); }
int Integer(const std::string& s) {
    const long v = std::strtol(s.c_str(), nullptr, 10);
    return v > 0x7fffffffL ? 0x7fffffff : v < -0x7fffffffL ? -0x7fffffff : (int)v;
}
}  // namespace

struct FbxReaderDxfImpl {
    FbxManager& manager;
    FbxStatus& status;
    FbxIOSettings* settings = nullptr;
    bool open = false;
    std::vector<Pair> pairs;
    size_t pos = 0;
    size_t blocks = 0;
    FbxScene* scene = nullptr;
    bool weld = true;
    std::map<std::string, int, NoCase> layers;
    FbxSurfaceLambert* materials[256] = {};
    int material_count = 0;
    FbxNameClashResolver resolver;  // unique node names
    int insert_depth = 0;
    int inserts = 0;

    FbxReaderDxfImpl(FbxManager& m, FbxStatus& s) : manager(m), status(s) {}

    // Group pairs: a code line and a value line, its first word.
    void Parse(const std::string& data) {
        pairs.clear();
        size_t at = 0;
        auto line = [&](std::string& out) {
            if (at >= data.size()) return false;
            size_t end = data.find_first_of("\r\n", at);
            if (end == std::string::npos) end = data.size();
            out.assign(data, at, end - at);
            at = end;
            if (at < data.size() && data[at] == '\r') at++;
            if (at < data.size() && data[at] == '\n') at++;
            return true;
        };
        std::string code, value;
        while (line(code) && line(value)) {
            const size_t a = value.find_first_not_of(" \t");
            const size_t b = a == std::string::npos ? a : value.find_first_of(" \t", a);
            pairs.push_back({Integer(code), a == std::string::npos ? std::string() : value.substr(a, b - a)});
        }
        pos = 0;
    }
    bool ReadGroupPair(Pair& p) {
        if (pos >= pairs.size()) return false;
        p = pairs[pos++];
        return true;
    }

    std::string Unique(const std::string& name) { return resolver.Resolved(name); }

    FbxSurfaceLambert* Material(int colour) {
        if (colour < 0 || colour > 255) return nullptr;
        if (!materials[colour]) {
            FbxSurfaceLambert* m =
                FbxSurfaceLambert::Create(scene, ("Material" + std::to_string(material_count++)).c_str());
            double c[3] = {0, 0, 0};
            DxfColorFromIndex(colour, c);
            m->Diffuse.Set(FbxDouble3(c[0], c[1], c[2]));
            materials[colour] = m;
        }
        return materials[colour];
    }
    static int MaterialIndex(FbxNode* node, FbxSurfaceMaterial* m) {
        for (int i = 0; i < node->GetSrcObjectCount<FbxSurfaceMaterial>(); i++)
            if (node->GetSrcObject<FbxSurfaceMaterial>(i) == m) return i;
        node->ConnectSrcObject(m);
        return node->GetSrcObjectCount<FbxSurfaceMaterial>() - 1;
    }

    int EntityColour(int colour, const std::string& layer) {
        if (colour != 0) return colour;
        auto it = layers.find(layer);
        const int c = it == layers.end() ? 0 : it->second;
        return c == -0x7fffffff - 1 ? 0x7fffffff : std::abs(c);
    }

    bool ReadTables() {
        Pair p;
        while (ReadGroupPair(p)) {
            if (p.code != 0) continue;
            if (p.text == "ENDSEC") return true;
            if (p.text != "TABLE") continue;
            if (!ReadGroupPair(p)) return false;
            if (p.code != 2 || p.text != "LAYER") {
                while (ReadGroupPair(p))
                    if (p.code == 0 && p.text == "ENDTAB") break;
                continue;
            }
            std::string name;
            int colour = 0;
            bool in_entry = false;
            while (ReadGroupPair(p)) {
                if (p.code == 0) {
                    if (in_entry && !name.empty()) layers[name] = colour;
                    in_entry = p.text == "LAYER";
                    if (p.text == "ENDTAB") break;
                } else if (p.code == 2) {
                    name = p.text;
                } else if (p.code == 62) {
                    colour = Integer(p.text);
                }
            }
        }
        return false;
    }

    // A VERTEX record; whether the entity after it is a VERTEX again.
    bool ReadVertex(Accumulator& acc, size_t base, int default_colour) {
        double x = 0, y = 0, z = 0;
        int colour = default_colour, flags = 0, f[4] = {0, 0, 0, 0};
        Pair p;
        while (ReadGroupPair(p)) {
            switch (p.code) {
            case 0: {
                if (flags == 192) acc.vertices.push_back(FbxVector4(x, z, -y, 1));
                if (flags == 128) {
                    if (colour > 0) acc.polygons[0] = 1;
                    if (f[0] && f[1] && f[2]) {
                        const int a = std::abs(f[0]), b = std::abs(f[1]), c = std::abs(f[2]), d = std::abs(f[3]);
                        if (f[3] == 0) {
                            if (a != b && b != c && a != c)
                                acc.polygons.insert(acc.polygons.end(), {3, colour, c - 1 + (int)base,
                                                                         b - 1 + (int)base, a - 1 + (int)base});
                        } else {
                            acc.polygons.insert(acc.polygons.end(), {4, colour, d - 1 + (int)base, c - 1 + (int)base,
                                                                     b - 1 + (int)base, a - 1 + (int)base});
                        }
                    }
                }
                const bool again = p.text == "VERTEX";
                if (!again) pos--;
                return again;
            }
            case 10: x = Number(p.text); break;
            case 20: y = Number(p.text); break;
            case 30: z = Number(p.text); break;
            case 62: colour = Integer(p.text); break;
            case 70: flags = Integer(p.text); break;
            case 71: f[0] = Integer(p.text); break;
            case 72: f[1] = Integer(p.text); break;
            case 73: f[2] = Integer(p.text); break;
            case 74: f[3] = Integer(p.text); break;
            default: break;
            }
        }
        return false;
    }

    // A POLYLINE after its (0, POLYLINE) pair; false when it had no VERTEX.
    bool AppendPolyline(Accumulator& acc, std::string& layer) {
        int colour = 0;
        Pair p;
        bool read = false;
        while ((read = ReadGroupPair(p)) && p.code != 0) {
            if (p.code == 8) layer = p.text;
            if (p.code == 62) colour = Integer(p.text);
        }
        if (!read) return false;  // the file ends inside the entity
        if (p.code != 0 || p.text != "VERTEX") {
            pos--;  // the next entity's pair is read again by the caller
            return false;
        }
        colour = EntityColour(colour, layer);
        const size_t base = acc.vertices.size();
        while (ReadVertex(acc, base, colour)) {}
        return true;
    }

    // A 3DFACE after its (0, 3DFACE) pair; false when its corners collapse.
    bool Append3DFace(Accumulator& acc, std::string& layer, bool weld_corners) {
        double c[4][3] = {};
        int colour = 0;
        Pair p;
        while (ReadGroupPair(p)) {
            if (p.code == 0) {
                pos--;
                break;
            }
            if (p.code == 8) layer = p.text;
            if (p.code == 62) colour = Integer(p.text);
            if (p.code >= 10 && p.code <= 13) c[p.code - 10][0] = Number(p.text);
            if (p.code >= 20 && p.code <= 23) c[p.code - 20][1] = Number(p.text);
            if (p.code >= 30 && p.code <= 33) c[p.code - 30][2] = Number(p.text);
        }
        colour = EntityColour(colour, layer);
        FbxVector4 corner[4];
        for (int k = 0; k < 4; k++) corner[k] = FbxVector4(c[k][0], c[k][2], -c[k][1], 1);
        const int n = Same(corner[2], corner[3]) ? 3 : 4;
        for (int a = 0; a < n; a++)
            for (int b = a + 1; b < n; b++)
                if (Same(corner[a], corner[b])) return false;
        if (colour > 0) acc.polygons[0] = 1;
        acc.polygons.push_back(n);
        acc.polygons.push_back(colour);
        for (int k = n - 1; k >= 0; k--) {
            int index = -1;
            if (weld_corners)
                for (size_t v = 0; v < acc.vertices.size() && index < 0; v++)
                    if (Same(acc.vertices[v], corner[k])) index = (int)v;
            if (index < 0) {
                index = (int)acc.vertices.size();
                acc.vertices.push_back(corner[k]);
            }
            acc.polygons.push_back(index);
        }
        return true;
    }

    FbxMesh* MeshOfPoints(const Accumulator& acc) {
        FbxMesh* mesh = FbxMesh::Create(scene, "");
        mesh->InitControlPoints((int)acc.vertices.size());
        for (size_t i = 0; i < acc.vertices.size(); i++) mesh->SetControlPointAt(acc.vertices[i], (int)i);
        return mesh;
    }

    FbxMesh* BuildMesh(Accumulator& acc, FbxNode* node) {
        FbxMesh* mesh = MeshOfPoints(acc);
        const int count = (int)acc.vertices.size();
        if (acc.polygons[0]) mesh->InitMaterialIndices(FbxLayerElement::eByPolygon);
        std::map<int, int> index_of_colour;
        const std::vector<int>& r = acc.polygons;
        for (size_t c = 2; c < r.size();) {
            const int n = r[c];
            if (n < 2 || c + 2 + (size_t)n > r.size()) {
                mesh->Destroy();
                return nullptr;
            }
            const int colour = r[c + 1];
            int mi = -1;
            if (colour >= 0 && colour <= 255) {
                auto it = index_of_colour.find(colour);
                if (it == index_of_colour.end())
                    it = index_of_colour.emplace(colour, std::max(0, MaterialIndex(node, Material(colour)))).first;
                mi = it->second;
            }
            std::vector<int> corners(r.begin() + (long)c + 2, r.begin() + (long)c + 2 + n);
            for (int i : corners)
                if (i < 0 || i >= count) {
                    status.SetCode(FbxStatus::eIndexOutOfRange, "Index out of range");
                    mesh->Destroy();
                    return nullptr;
                }
            if (corners.size() > 1 && corners.back() == corners.front()) corners.pop_back();
            if (corners.size() == 2) corners.push_back(corners[0]);
            const FbxVector4 a = acc.vertices[corners[1]] - acc.vertices[corners[0]];
            const FbxVector4 b = acc.vertices[corners[0]] - acc.vertices[corners.back()];
            const FbxVector4 axb = a.CrossProduct(b);
            const FbxVector4 cc = a.CrossProduct(axb);
            if (b.DotProduct(cc) < 0) std::reverse(corners.begin(), corners.end());
            mesh->BeginPolygon(mi, -1, -1, true);
            for (int i : corners) mesh->AddPolygon(i);
            mesh->EndPolygon();
            c += 2 + (size_t)n;
        }
        return mesh;
    }

    // A POLYLINE or 3DFACE into a scratch accumulator of its own.
    bool ReadGeometryEntity(const std::string& kind, Accumulator& scratch, std::string& layer) {
        return kind == "3DFACE" ? Append3DFace(scratch, layer, false) : AppendPolyline(scratch, layer);
    }

    bool ReadEntitiesByLayer(FbxNode* parent) {
        std::map<std::string, Accumulator, NoCase> by_layer;
        Pair p;
        while (ReadGroupPair(p)) {
            if (p.code != 0) continue;
            if (p.text == "POLYLINE" || p.text == "3DFACE") {
                // The layer is known after the entity's pairs.
                std::string layer;
                Accumulator scratch;
                if (ReadGeometryEntity(p.text, scratch, layer))
                    Merge(by_layer[layer], scratch, p.text == "3DFACE" && weld);
            } else if (p.text == "INSERT") {
                ReadInsert(parent);
            } else if (p.text == "ENDSEC" || p.text == "ENDBLK") {
                for (auto& [layer, acc] : by_layer) {
                    FbxNode* node = FbxNode::Create(scene, Unique(layer).c_str());
                    FbxMesh* mesh = BuildMesh(acc, node);
                    if (!mesh) {
                        node->Destroy();
                        if (status.Error()) return false;
                        continue;
                    }
                    node->SetNodeAttribute(mesh);
                    auto it = layers.find(layer);
                    if (it != layers.end() && it->second < 0) {
                        node->SetVisibility(false);
                        FbxProperty show = node->FindProperty("Show");
                        if (show.IsValid()) show.Set(false);
                    }
                    parent->AddChild(node);
                }
                return true;
            }
        }
        return false;
    }

    // Appends a scratch accumulator's points and records (welding 3DFACE
    // corners when asked).
    void Merge(Accumulator& acc, const Accumulator& s, bool weld_points) {
        if (s.polygons[0]) acc.polygons[0] = 1;
        std::vector<int> map(s.vertices.size());
        for (size_t i = 0; i < s.vertices.size(); i++) {
            int index = -1;
            if (weld_points)
                for (size_t v = 0; v < acc.vertices.size() && index < 0; v++)
                    if (Same(acc.vertices[v], s.vertices[i])) index = (int)v;
            if (index < 0) {
                index = (int)acc.vertices.size();
                acc.vertices.push_back(s.vertices[i]);
            }
            map[i] = index;
        }
        for (size_t c = 2; c < s.polygons.size();) {
            const int n = s.polygons[c];
            acc.polygons.push_back(n);
            acc.polygons.push_back(s.polygons[c + 1]);
            for (int k = 0; k < n; k++) {
                const int i = s.polygons[c + 2 + (size_t)k];
                acc.polygons.push_back(i >= 0 && (size_t)i < map.size() ? map[(size_t)i] : i);
            }
            c += 2 + (size_t)n;
        }
    }

    // One entity's mesh: its points as read, each record a polygon of its
    // indices in record order. Only the colours 1 to 255 give a material;
    // a polygon without one takes index 0.
    FbxMesh* BuildEntityMesh(Accumulator& acc, FbxNode* node, bool face) {
        // The records' places, once each is whole and names points the
        // entity has.
        const std::vector<int>& r = acc.polygons;
        std::vector<size_t> records;
        for (size_t c = 2; c < r.size(); c += 2 + (size_t)r[c]) {
            if (r[c] < 2 || c + 2 + (size_t)r[c] > r.size()) return nullptr;
            for (size_t k = c + 2; k < c + 2 + (size_t)r[c]; k++)
                if (r[k] < 0 || r[k] >= (int)acc.vertices.size()) {
                    status.SetCode(FbxStatus::eIndexOutOfRange, "Index out of range");
                    return nullptr;
                }
            records.push_back(c);
        }
        FbxMesh* mesh = MeshOfPoints(acc);
        const bool coloured = face ? r.size() > 3 && r[3] >= 1 && r[3] <= 255 : r[0] != 0;
        if (coloured) mesh->InitMaterialIndices(FbxLayerElement::eByPolygon);
        int index_of_colour[256] = {};
        for (size_t c : records) {
            const int colour = r[c + 1];
            if (colour >= 1 && colour <= 255)
                if (const int added = MaterialIndex(node, Material(colour)); added >= 0)
                    index_of_colour[colour] = added;
            mesh->BeginPolygon(colour >= 1 && colour <= 255 ? index_of_colour[colour] : 0, -1, -1, true);
            for (size_t k = c + 2; k < c + 2 + (size_t)r[c]; k++) mesh->AddPolygon(r[k]);
            mesh->EndPolygon();
        }
        return mesh;
    }

    // One entity as a mesh of its own for the node; null when it has no
    // face.
    FbxMesh* ReadEntityMesh(const char* kind, FbxNode* node) {
        std::string layer;
        Accumulator acc;
        if (!ReadGeometryEntity(kind, acc, layer)) return nullptr;
        return BuildEntityMesh(acc, node, std::string(kind) == "3DFACE");
    }
    FbxMesh* ReadPolylineMesh(FbxNode* node) { return ReadEntityMesh("POLYLINE", node); }
    FbxMesh* ReadFaceMesh(FbxNode* node) { return ReadEntityMesh("3DFACE", node); }

    bool ReadEntitiesByEntity(FbxNode* parent) {
        Pair p;
        while (ReadGroupPair(p)) {
            if (p.code != 0) continue;
            if (p.text == "POLYLINE" || p.text == "3DFACE") {
                const bool polyline = p.text == "POLYLINE";
                FbxNode* node = FbxNode::Create(scene, Unique(p.text).c_str());
                FbxMesh* mesh = polyline ? ReadPolylineMesh(node) : ReadFaceMesh(node);
                if (!mesh) {
                    node->Destroy();
                    if (status.Error()) return false;
                    continue;
                }
                node->SetNodeAttribute(mesh);
                parent->AddChild(node);
            } else if (p.text == "INSERT") {
                ReadInsert(parent);
            } else if (p.text == "ENDSEC" || p.text == "ENDBLK") {
                return true;
            }
        }
        return false;
    }

    bool ReadBlock(FbxNode* parent, const std::string& name, const Placement& at, bool top) {
        FbxNode* node = FbxNode::Create(scene, name.c_str());
        Accumulator acc;
        bool geometry = false, nested = false;
        Pair p;
        while (ReadGroupPair(p)) {
            if (p.code != 0) continue;
            if (p.text == "POLYLINE" || p.text == "3DFACE") {
                std::string layer;
                Accumulator scratch;
                if (ReadGeometryEntity(p.text, scratch, layer)) {
                    Merge(acc, scratch, p.text == "3DFACE" && weld);
                    geometry = true;
                }
            } else if (p.text == "INSERT") {
                ReadInsert(top ? parent : node);
                if (!top) nested = true;
            } else if (p.text == "ENDSEC" || p.text == "ENDBLK") {
                if (geometry)
                    if (FbxMesh* mesh = BuildMesh(acc, node)) node->SetNodeAttribute(mesh);
                if (!geometry && !nested) {
                    node->Destroy();
                    return !status.Error();
                }
                if (at.sx != 1 || at.sy != 1 || at.sz != 1) node->LclScaling.Set(FbxDouble3(at.sx, at.sz, at.sy));
                if (at.angle != 0) node->LclRotation.Set(FbxDouble3(0, at.angle, 0));
                // Scaled and turned about the base point, which goes to the
                // insertion point (in the reader's axes: x, z, -y).
                const FbxVector4 base(at.bx, at.bz, -at.by);
                if (at.bx != 0 || at.by != 0 || at.bz != 0) {
                    node->SetRotationPivot(FbxNode::eSourcePivot, base);
                    node->SetScalingPivot(FbxNode::eSourcePivot, base);
                }
                const FbxDouble3 t(at.x - base[0], at.z - base[1], -at.y - base[2]);
                if (t[0] != 0 || t[1] != 0 || t[2] != 0) node->LclTranslation.Set(t);
                parent->AddChild(node);
                return !status.Error();
            }
        }
        node->Destroy();
        return false;
    }

    bool FindBlock(const std::string& name) {
        Pair p;
        if (blocks) {
            pos = blocks;
        } else {
            bool found = false;
            while (!found && ReadGroupPair(p))
                if (p.code == 0 && p.text == "SECTION" && ReadGroupPair(p) && p.code == 2 && p.text == "BLOCKS")
                    found = true;
            if (!found) return false;
        }
        while (ReadGroupPair(p)) {
            if (p.code != 0) continue;
            if (p.text == "EOF") return false;
            if (p.text != "BLOCK") continue;
            while (ReadGroupPair(p)) {
                if (p.code == 0) {
                    if (p.text == "ENDSEC") return false;
                    break;
                }
                if (p.code == 2) {
                    if (p.text == name) return true;
                    break;
                }
            }
        }
        return false;
    }

    // The block header after its name: the base point (10, 20, 30) and the
    // flags (70), up to the first entity, where the reading is left.
    bool ReadBlockBase(Placement& at) {
        Pair p;
        while (ReadGroupPair(p)) {
            switch (p.code) {
            case 0: pos--; return true;
            case 10: at.bx = Number(p.text); break;
            case 20: at.by = Number(p.text); break;
            case 30: at.bz = Number(p.text); break;
            case 70: at.flags = Integer(p.text); break;
            default: break;
            }
        }
        return false;
    }

    bool ReadInsert(FbxNode* parent) {
        std::string name;
        Placement at;
        Pair p;
        bool read = false;
        while ((read = ReadGroupPair(p)) && p.code != 0) {
            switch (p.code) {
            case 2: name = p.text; break;
            case 10: at.x = Number(p.text); break;
            case 20: at.y = Number(p.text); break;
            case 30: at.z = Number(p.text); break;
            case 41: at.sx = Number(p.text); break;
            case 42: at.sy = Number(p.text); break;
            case 43: at.sz = Number(p.text); break;
            case 50: at.angle = Number(p.text); break;
            default: break;
            }
        }
        // A file that ends inside the entity is read no further (stepping
        // back would read this INSERT again, for ever).
        if (!read || p.code != 0) return false;
        const size_t resume = pos - 1;
        // A block that inserts itself, directly or through others, ends at
        // this depth.
        // Blocks that insert the next one twice would double the scene at
        // every level.
        if (!name.empty() && ++inserts > kMaxInserts) {
            status.SetCode(FbxStatus::eFailure, "More than 4096 block inserts");
            pos = resume;
            return false;
        }
        if (!name.empty() && insert_depth < 32 && FindBlock(name) && ReadBlockBase(at)) {
            insert_depth++;
            ReadBlock(parent, Unique(name), at, false);
            insert_depth--;
        }
        pos = resume;
        return true;
    }

    bool Read(FbxScene* s) {
        scene = s;
        const int derivation = settings ? settings->GetIntProp("Import|AdvOptGrp|Dxf|ObjectDerivation", 0) : 0;
        weld = settings ? settings->GetBoolProp("Import|AdvOptGrp|Dxf|WeldVertices", true) : true;
        const bool reference = settings ? settings->GetBoolProp("Import|AdvOptGrp|Dxf|ReferenceNode", true) : true;
        FbxNode* parent = scene->GetRootNode();
        if (reference) {
            FbxNode* root = FbxNode::Create(scene, "Fbx_Root");
            parent->AddChild(root);
            root->LclRotation.Set(FbxDouble3(90, 0, 0));
            parent = root;
        }
        pos = 0;
        Pair p;
        while (ReadGroupPair(p)) {
            if (p.text == "EOF") return true;
            if (p.code != 0 || p.text != "SECTION") continue;
            if (!ReadGroupPair(p)) return false;
            if (p.code != 2) continue;
            if (p.text == "TABLES") {
                ReadTables();
            } else if (p.text == "BLOCKS") {
                blocks = pos;
            } else if (p.text == "ENTITIES") {
                switch (derivation) {
                case 0: return ReadEntitiesByLayer(parent);
                case 1: return ReadEntitiesByEntity(parent);
                case 2: return ReadBlock(parent, "ENTITIES", Placement(), true);
                default: return false;
                }
            }
        }
        return false;
    }
};

FbxReaderDxf::FbxReaderDxf(FbxManager& manager, int id, FbxStatus& status)
    : FbxReader(manager, id, status), impl_(std::make_unique<FbxReaderDxfImpl>(manager, status)) {}
FbxReaderDxf::FbxReaderDxf(FbxManager& manager, int id)
    : FbxReader(manager, id), impl_(std::make_unique<FbxReaderDxfImpl>(manager, GetStatus())) {}
FbxReaderDxf::~FbxReaderDxf() = default;

void FbxReaderDxf::GetVersion(int& major, int& minor, int& revision) { major = minor = revision = 0; }

bool FbxReaderDxf::FileOpen(const char* path) {
    impl_->open = false;
    std::ifstream in(path ? path : "", std::ios::binary);
    if (!path || !in) {
        status_->SetCode(FbxStatus::eFailure, "File not opened");
        return false;
    }
    impl_->Parse(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    impl_->open = true;
    return true;
}

bool FbxReaderDxf::FileOpenMemory(const void* data, size_t size) {
    impl_->Parse(std::string((const char*)data, size));
    impl_->open = true;
    return true;
}

bool FbxReaderDxf::FileClose() {
    impl_->open = false;
    impl_->pairs.clear();
    return true;
}

bool FbxReaderDxf::IsFileOpen() { return impl_->open; }
bool FbxReaderDxf::GetReadOptions(bool) { return true; }
void FbxReaderDxf::SetIOSettings(FbxIOSettings* settings) { impl_->settings = settings; }

bool FbxReaderDxf::Read(FbxDocument* document) {
    FbxScene* scene = FbxFormatPluginScene(document, *status_);
    if (!scene) return false;
    if (!impl_->open) {
        status_->SetCode(FbxStatus::eFailure, "File not opened");
        return false;
    }
    const bool ok = impl_->Read(scene);
    if (!ok && !status_->Error()) status_->SetCode(FbxStatus::eFailure, "Corrupted data structure");
    return ok && !status_->Error();
}


void FbxRegisterDxfReader(FbxIOPluginRegistry& registry) {
    FbxRegisterFormatReader<FbxReaderDxf>(registry, DxfPluginInfo);
}

}  // namespace fbxsdk
