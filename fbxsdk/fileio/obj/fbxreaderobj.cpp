#include "fbxsdk/fileio/obj/fbxreaderobj.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "fbxsdk/core/fbxobject.h"
#include "fbxsdk/fileio/common/fbxbufferedfile.h"
#include "fbxsdk/fileio/fbxcachedfile.h"
#include "fbxsdk/fileio/fbxformatplugin.h"
#include "fbxsdk/fileio/fbxnameclashresolver.h"
#include "fbxsdk/fileio/fbxwriter.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/geometry/fbxmesh.h"
#include "fbxsdk/scene/geometry/fbxnurbs.h"
#include "fbxsdk/utils/fbxmaterialconverter.h"
#include "fbxsdk/utils/fbxpathutils.h"
#include "fbxsdk/scene/shading/fbxsurfacematerial.h"
#include "fbxsdk/utils/fbxusernotification.h"

namespace fbxsdk {

namespace {
struct ObjFaceVertex {
    int vertexIndex, uvIndex, normalIndex;
};

struct ObjFace {
    bool allNormals = true;
    bool textured = false;
    FbxSurfaceMaterial* material = nullptr;
    FbxFileTexture* texture = nullptr;
    int smoothingGroup = 0;
    std::vector<ObjFaceVertex> corners;
};

struct ObjFaceGroup {
    // Smoothing groups in ascending order of their numbers read as unsigned.
    std::map<unsigned long long, std::vector<ObjFace>> faces;
    bool allNormals = true, allTextured = true, anyTextured = false;
    int faceCount = 0;
};

struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

std::string Strip(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    const size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// One line of a file, read in pieces, with its end of line; false when
// nothing more can be read (the end of the file, or a read error, so that
// the statement loop always ends).
bool ReadLine(FbxFile& file, std::string& line) {
    line.clear();
    char piece[1024];
    while (file.ReadString(piece, sizeof piece)) {
        line += piece;
        if (!line.empty() && (line.back() == '\n' || line.back() == '\r')) break;
    }
    return !line.empty();
}

// The next statement of a file: its keyword and the rest of its line, a "\"
// at the end of a line continuing it on the next; blank lines are skipped.
// False at the end of the file.
bool ReadStatement(std::string& keyword, std::string& arguments, FbxFile& file) {
    std::string line, pending, full;
    for (;;) {
        if (!ReadLine(file, line)) {
            if (Strip(pending).empty()) return false;
            full = Strip(pending);
            break;
        }
        const std::string stripped = Strip(line);
        if (!stripped.empty() && stripped.back() == '\\') {
            pending += stripped.substr(0, stripped.size() - 1) + " ";
            continue;
        }
        full = Strip(pending + line);
        pending.clear();
        if (!full.empty()) break;
    }
    const size_t end = full.find_first_of(" \t");
    keyword = full.substr(0, end);
    arguments = end == std::string::npos ? std::string() : Strip(full.substr(end));
    return true;
}

int ResolveIndex(long i, size_t n) {
    if (i < -0x7fffffffL || i > 0x7fffffffL) return -1;
    if (i < 0) return (size_t)(-i) <= n ? (int)((long)n + i) : -1;
    if (i > 0) return (size_t)i <= n ? (int)(i - 1) : -1;
    return -1;
}

// A regular file opened for reading through its own buffer; null when it
// cannot be. Devices and pipes are refused: a library named "/dev/zero"
// would never end.
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::unique_ptr<FbxBufferedFile> OpenBuffered(const std::string& path) {
    if (!IsRegularFile(path)) return nullptr;
    auto file = std::make_unique<FbxBufferedFile>();
    if (!file->Open(path.c_str(), FbxFile::eReadOnly)) return nullptr;
    return file;
}

// The OBJ file itself: read through a cache of cache_kib KiB, or plainly
// when that is 0 or less. Same refusals as OpenBuffered.
std::unique_ptr<FbxFile> OpenObjFile(const std::string& path, int cache_kib) {
    if (!IsRegularFile(path)) return nullptr;
    std::unique_ptr<FbxFile> file;
    if (cache_kib > 0)
        file = std::make_unique<FbxCachedFile>((size_t)cache_kib * 1024);
    else
        file = std::make_unique<FbxFile>();
    if (!file->Open(path.c_str(), FbxFile::eReadOnly)) return nullptr;
    return file;
}

std::string Folder(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// A name from the file joined to a folder (a name with a drive, or that
// starts with // or \\, stands alone), its "." and ".." parts resolved.
std::string Join(const std::string& folder, const std::string& name) {
    if (name.empty() || name[0] == '/' || name.find(':') != std::string::npos || name.rfind("\\\\", 0) == 0 ||
        folder.empty())
        return name;
    return FbxPathUtils::Clean((folder + (folder.back() == '/' ? "" : "/") + name).c_str()).Buffer();
}
}  // namespace

void ApplyMtlTransparency(FbxSurfaceLambert* material, bool has_dissolve, const double* dissolve, bool has_transparency,
                          const double* transparency, bool has_filter, const double* filter_color) {
    if (!material) return;
    const FbxDouble3 white(1, 1, 1);
    if (has_dissolve) {
        material->TransparentColor.Set(white);
        material->TransparencyFactor.Set(1.0 - *dissolve);
    } else if (has_transparency) {
        material->TransparentColor.Set(has_filter ? FbxDouble3(filter_color[0], filter_color[1], filter_color[2])
                                                  : white);
        material->TransparencyFactor.Set(*transparency);
    } else if (has_filter) {
        material->TransparentColor.Set(FbxDouble3(filter_color[0], filter_color[1], filter_color[2]));
        material->TransparencyFactor.Set(1.0);
    }
}

void SetTransparency(FbxSurfaceLambert* material, bool has_dissolve, const double* dissolve, bool has_transparency,
                     const double* transparency, bool has_filter, const double* filter_color) {
    ApplyMtlTransparency(material, has_dissolve, dissolve, has_transparency, transparency, has_filter, filter_color);
}

struct FbxReaderObjImpl {
    FbxManager& manager;
    FbxStatus& status;
    FbxIOSettings* settings = nullptr;
    std::string path;
    std::unique_ptr<FbxFile> file;
    std::vector<std::string> messages;
    FbxScene* scene = nullptr;
    std::vector<FbxVector4> positions, normals;
    std::vector<FbxVector2> uvs;
    std::map<std::string, ObjFaceGroup, NoCase> groups;
    std::vector<std::unique_ptr<FbxBufferedFile>> libraries;
    bool materials_enabled = false;
    // A "usemtl" found a material with a texture: every group's node is
    // shown fully shaded.
    bool any_texture = false;
    std::map<std::string, std::pair<FbxSurfaceMaterial*, FbxFileTexture*>> materials;
    FbxSurfaceMaterial* material = nullptr;
    FbxFileTexture* texture = nullptr;
    FbxNameClashResolver resolver;  // unique node names
    int surface_type = 0, degree_u = 0, degree_v = 0;
    bool rational = false;

    FbxReaderObjImpl(FbxManager& m, FbxStatus& s) : manager(m), status(s) {}

    void Note(const std::string& m) {
        FbxNotifyFileIO(manager, FbxString(m.c_str()));
        for (const std::string& e : messages)
            if (e == m) return;
        messages.push_back(m);
    }

    std::string Unique(const std::string& name) { return resolver.Resolved(name); }

    bool LoadMaterialLibraries(const std::string& arguments) {
        std::istringstream words(arguments);
        std::string word;
        bool any = false, all = true;
        while (words >> word) {
            any = true;
            std::unique_ptr<FbxBufferedFile> library = OpenBuffered(word);
            if (!library) library = OpenBuffered(Join(Folder(path), word));
            if (library)
                libraries.push_back(std::move(library));
            else
                all = false;
        }
        return any && all;
    }

    void CloseMaterialLibraries() {
        for (auto& library : libraries) library->Close();
        libraries.clear();
    }

    bool LoadMaterial(const std::string& name, FbxSurfaceMaterial*& out, FbxFileTexture*& map) {
        out = nullptr;
        map = nullptr;
        for (auto& library : libraries) {
            library->Seek(0, FbxFile::eBegin);
            bool in_block = false, found = false;
            double ka[3], kd[3], ks[3], tf[3], ns = 0, tr = 0, d = 0;
            bool has_ka = false, has_kd = false, has_ks = false, has_tf = false, has_ns = false, has_tr = false,
                 has_d = false;
            int illum = 2;
            std::string keyword, arguments;
            while (ReadStatement(keyword, arguments, *library)) {
                if (keyword == "newmtl") {
                    if (in_block) break;
                    std::istringstream w(arguments);
                    std::string first;
                    w >> first;
                    in_block = first == name;
                    found = found || in_block;
                    continue;
                }
                if (!in_block) continue;
                const char* a = arguments.c_str();
                if (keyword == "Ka") has_ka = std::sscanf(a, "%lf%lf%lf", &ka[0], &ka[1], &ka[2]) == 3;
                if (keyword == "Kd") has_kd = std::sscanf(a, "%lf%lf%lf", &kd[0], &kd[1], &kd[2]) == 3;
                if (keyword == "Ks") has_ks = std::sscanf(a, "%lf%lf%lf", &ks[0], &ks[1], &ks[2]) == 3;
                if (keyword == "Tf") has_tf = std::sscanf(a, "%lf%lf%lf", &tf[0], &tf[1], &tf[2]) == 3;
                if (keyword == "illum" && std::sscanf(a, "%d", &illum) != 1) illum = 2;
                if (keyword == "Ns") has_ns = std::sscanf(a, "%lf", &ns) == 1;
                if (keyword == "Tr") has_tr = std::sscanf(a, "%lf", &tr) == 1;
                if (keyword == "d") has_d = std::sscanf(a, "%lf", &d) == 1;
                if (keyword == "map_Kd") {
                    map = FbxFileTexture::Create(scene, name.c_str());
                    const std::string file = Strip(arguments);
                    map->SetRelativeFileName(file.c_str());
                    map->SetFileName(Join(Folder(path), file).c_str());
                }
            }
            if (!found) continue;
            FbxSurfaceLambert* m = illum < 2 ? FbxSurfaceLambert::Create(scene, name.c_str())
                                             : FbxSurfacePhong::Create(scene, name.c_str());
            if (has_ka) {
                m->Ambient.Set(FbxDouble3(ka[0], ka[1], ka[2]));
                m->AmbientFactor.Set(1.0);
            }
            if (has_kd) {
                m->Diffuse.Set(FbxDouble3(kd[0], kd[1], kd[2]));
                m->DiffuseFactor.Set(1.0);
            }
            if (auto* phong = FbxCast<FbxSurfacePhong>(m)) {
                if (has_ks) {
                    phong->Specular.Set(FbxDouble3(ks[0], ks[1], ks[2]));
                    phong->SpecularFactor.Set(1.0);
                }
                if (has_ns) phong->Shininess.Set(ns);
            }
            SetTransparency(m, has_d, &d, has_tr, &tr, has_tf, tf);
            out = m;
            return true;
        }
        return false;
    }

    void UseMaterial(const std::string& arguments) {
        std::istringstream w(arguments);
        std::string name;
        w >> name;
        if (name.empty()) return;
        auto it = materials.find(name);
        if (it != materials.end() && it->second.first) {
            material = it->second.first;
            texture = it->second.second;
            any_texture = any_texture || texture;
            return;
        }
        FbxSurfaceMaterial* m = nullptr;
        FbxFileTexture* t = nullptr;
        if (!LoadMaterial(name, m, t)) {
            Note("Unable to read material \"" + name + "\" in .mtl file\n");
            materials_enabled = false;
        }
        if (t)
            if (auto* lambert = FbxCast<FbxSurfaceLambert>(m)) {
                const FbxDouble3 d = lambert->Diffuse.Get();
                if (std::fabs(d[0]) < 1e-6 && std::fabs(d[1]) < 1e-6 && std::fabs(d[2]) < 1e-6)
                    lambert->Diffuse.Set(FbxDouble3(1, 1, 1));
            }
        materials[name] = {m, t};
        material = m;
        texture = t;
        any_texture = any_texture || t;
    }

    // A corner "v", "v/t", "v//n" or "v/t/n".
    static bool ParseFaceCorner(const std::string& word, long& v, long& t, long& n) {
        t = n = 0;
        std::vector<std::string> fields;
        size_t a = 0;
        while (a <= word.size()) {
            const size_t b = word.find('/', a);
            const std::string f = word.substr(a, b == std::string::npos ? std::string::npos : b - a);
            if (!f.empty()) fields.push_back(f);
            if (b == std::string::npos) break;
            a = b + 1;
        }
        if (fields.empty() || fields.size() > 3) return false;
        auto number = [](const std::string& s) { return std::strtol(s.c_str(), nullptr, 10); };
        v = number(fields[0]);
        if (v == 0) return false;
        if (word.find("//") != std::string::npos) {
            if (fields.size() > 1) n = number(fields[1]);
        } else {
            if (fields.size() > 1) t = number(fields[1]);
            if (fields.size() > 2) n = number(fields[2]);
        }
        return true;
    }

    bool ParseFace(ObjFace& face, const std::string& arguments) {
        std::vector<std::string> words;
        std::string word;
        for (char c : arguments + " ") {
            if (c == ' ') {
                if (!word.empty()) words.push_back(word);
                word.clear();
            } else {
                word += c;
            }
        }
        if (words.size() < 3) return false;
        for (const std::string& w : words) {
            long v, t, n;
            if (!ParseFaceCorner(w, v, t, n)) return false;
            const ObjFaceVertex corner{ResolveIndex(v, positions.size()), ResolveIndex(t, uvs.size()),
                                       ResolveIndex(n, normals.size())};
            if (corner.vertexIndex < 0) continue;
            if (corner.normalIndex < 0) face.allNormals = false;
            face.corners.push_back(corner);
        }
        // Corners naming vertices the file lacks are left out; the face
        // keeps the others, and goes only when none is left.
        return !face.corners.empty();
    }

    // Surface arguments: the parameter range and the control points.
    void ParseSurface(std::vector<int>& points, const std::string& arguments) {
        std::istringstream words(arguments);
        std::vector<std::string> list;
        for (std::string w; words >> w;) list.push_back(w);
        for (size_t i = 4; list.size() > 3 && i < list.size(); i++) {
            long pv, pt, pn;
            if (!ParseFaceCorner(list[i], pv, pt, pn)) break;
            const int index = ResolveIndex(pv, positions.size());
            if (index >= 0) points.push_back(index);
        }
    }

    // "parm u ..." or "parm v ...": the knots of that direction.
    static void ParseParameters(std::vector<double>& u, std::vector<double>& v, const std::string& arguments) {
        std::istringstream p(arguments);
        std::string direction;
        p >> direction;
        if (direction != "u" && direction != "v") return;
        for (double value; p >> value;) (direction == "u" ? u : v).push_back(value);
    }

    bool Parse() {
        std::string group = "default";
        int smoothing = 0;
        std::string keyword, arguments;
        while (ReadStatement(keyword, arguments, *file)) {
            const char* a = arguments.c_str();
            if (keyword[0] == '#') continue;
            if (keyword == "mtllib") {
                materials_enabled = true;
                if (!LoadMaterialLibraries(arguments)) {
                    Note("Unable to load material library\n");
                    materials_enabled = false;
                }
            } else if (keyword == "usemtl") {
                UseMaterial(arguments);
            } else if (keyword == "g") {
                group = arguments;
                for (char& c : group)
                    if (c == ' ') c = '_';
                if (group.empty()) group = "default";
            } else if (keyword == "s") {
                int n;
                char word[21] = {};
                if (std::sscanf(a, "%d", &n) == 1)
                    smoothing = n;
                else if (std::sscanf(a, "%20s", word) == 1 && std::string(word) == "off")
                    smoothing = 0;
            } else if (keyword == "mg" || keyword == "o") {
                // Merging groups and object names are not imported: an
                // object's faces stay in the group they are in.
            } else if (keyword == "v") {
                double x, y, z, w = 1;
                if (std::sscanf(a, "%lf%lf%lf%lf", &x, &y, &z, &w) < 3) return false;
                positions.push_back(FbxVector4(x, y, z, w));
            } else if (keyword == "vn") {
                double x, y, z;
                if (std::sscanf(a, "%lf%lf%lf", &x, &y, &z) < 3) return false;
                normals.push_back(FbxVector4(x, y, z, 0));
            } else if (keyword == "vt") {
                double u, v = 0, w;
                if (std::sscanf(a, "%lf%lf%lf", &u, &v, &w) < 1) return false;
                uvs.push_back(FbxVector2(u, v));
            } else if (keyword == "f") {
                ObjFaceGroup& g = groups[group];
                ObjFace face;
                face.smoothingGroup = smoothing;
                if (materials_enabled) {
                    face.material = material;
                    face.texture = texture;
                }
                face.textured = face.texture != nullptr;
                if (!ParseFace(face, arguments)) continue;
                g.allNormals = g.allNormals && face.allNormals;
                g.anyTextured = g.anyTextured || face.textured;
                g.allTextured = g.allTextured && face.textured;
                g.faceCount++;
                g.faces[(unsigned long long)(long long)smoothing].push_back(std::move(face));
            } else if (keyword == "cstype") {
                char first[21] = {}, second[21] = {};
                const int n = std::sscanf(a, "%20s%20s", first, second);
                const std::string type = std::string(first) == "rat" && n == 2 ? second : first;
                rational = std::string(first) == "rat";
                static const char* types[] = {"bmatrix", "bezier", "bspline", "cardinal", "taylor"};
                for (int i = 0; i < 5; i++)
                    if (type == types[i]) surface_type = i + 1;
            } else if (keyword == "deg") {
                if (std::sscanf(a, "%d%d", &degree_u, &degree_v) < 1) degree_u = degree_v = 0;
            } else if (keyword == "vp") {
                double u, v, w;
                if (std::sscanf(a, "%lf%lf%lf", &u, &v, &w) < 1) return false;
            } else if (keyword == "bmat" || keyword == "step") {
            } else if (keyword == "curv" || keyword == "curv2") {
                while (ReadStatement(keyword, arguments, *file) && keyword != "end") {}
            } else if (keyword == "surf") {
                if (surface_type == 0) return false;
                std::vector<int> points;
                std::vector<double> u, v;
                ParseSurface(points, arguments);
                while (ReadStatement(keyword, arguments, *file) && keyword != "end")
                    if (keyword == "parm") ParseParameters(u, v, arguments);
                FbxNode* node = FbxNode::Create(scene, Unique(group).c_str());
                if (FbxNurbs* nurbs = BuildNurbsSurface(points, u, v, node)) {
                    node->SetNodeAttribute(nurbs);
                    scene->GetRootNode()->AddChild(node);
                } else {
                    node->Destroy();
                }
            } else {
                Note("Object not supported : " + keyword + "\n");
            }
        }
        return true;
    }

    // A rational B-spline surface, OBJ's v direction as the FBX U one.
    FbxNurbs* BuildNurbsSurface(const std::vector<int>& points, const std::vector<double>& u,
                                const std::vector<double>& v, FbxNode* node) {
        if (surface_type != 3 || !rational || degree_u < 1 || degree_v < 1 || degree_u > 32 || degree_v > 32)
            return nullptr;
        const long nu = (long)u.size() - degree_u - 1, nv = (long)v.size() - degree_v - 1;
        if (nu < 1 || nv < 1 || nu * nv != (long)points.size()) {
            Note("A surface whose control points and knots do not agree is not imported\n");
            return nullptr;
        }
        FbxNurbs* nurbs = FbxNurbs::Create(scene, "");
        nurbs->SetOrder(degree_v + 1, degree_u + 1);
        nurbs->InitControlPoints((int)nv, FbxNurbs::eOpen, (int)nu, FbxNurbs::eOpen);
        nurbs->SetStep(3, 3);
        double* uk = nurbs->GetUKnotVector();
        double* vk = nurbs->GetVKnotVector();
        for (int i = 0; uk && i < nurbs->GetUKnotCount() && i < (int)v.size(); i++) uk[i] = v[(size_t)i];
        for (int i = 0; vk && i < nurbs->GetVKnotCount() && i < (int)u.size(); i++) vk[i] = u[(size_t)i];
        for (long k = 0; k < (long)points.size(); k++)
            nurbs->SetControlPointAt(positions[(size_t)points[(size_t)k]], (int)(k / nu + nv * (k % nu)));
        // Its material on the node, its texture (whose directions are
        // exchanged too) as the diffuse texture of its first layer.
        if (material) nurbs->AddMaterial(material, 0, node, false);
        if (texture) {
            texture->UVSwap.Set(true);
            nurbs->AddTexture(texture, 0);
        }
        return nurbs;
    }

    FbxMesh* BuildGroupMesh(ObjFaceGroup& group, FbxNode* node) {
        if (group.faceCount == 0) return nullptr;
        FbxMesh* mesh = FbxMesh::Create(scene, "");
        std::map<int, int> control_point;
        std::vector<int> order;
        for (auto& [s, faces] : group.faces)
            for (ObjFace& f : faces)
                for (const ObjFaceVertex& c : f.corners)
                    if (control_point.emplace(c.vertexIndex, (int)order.size()).second) order.push_back(c.vertexIndex);
        mesh->InitControlPoints((int)order.size());
        for (size_t i = 0; i < order.size(); i++) {
            // The "v" line's w (1 when it has none) stays with the point.
            mesh->SetControlPointAt(positions[(size_t)order[i]], (int)i);
        }
        if (mesh->GetLayerCount() == 0) mesh->CreateLayer();
        FbxLayerElementMaterial* me = mesh->CreateElementMaterial();
        me->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        me->SetMappingMode(materials_enabled ? FbxLayerElement::eByPolygon : FbxLayerElement::eAllSame);
        if (!materials_enabled) me->GetIndexArray().Add(0);
        FbxLayerElementUV* uv = nullptr;
        if (!uvs.empty()) {
            uv = mesh->CreateElementUV("");
            uv->SetMappingMode(FbxLayerElement::eByPolygonVertex);
            uv->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        }
        FbxLayerElementNormal* ne = nullptr;
        if (group.allNormals && !normals.empty()) {
            ne = mesh->CreateElementNormal();
            ne->SetMappingMode(FbxLayerElement::eByPolygonVertex);
            ne->SetReferenceMode(FbxLayerElement::eDirect);
        }
        FbxLayerElementSmoothing* smoothing = nullptr;
        for (auto& [s, faces] : group.faces)
            if (s != 0 && !smoothing) {
                smoothing = mesh->CreateElementSmoothing();
                smoothing->SetMappingMode(FbxLayerElement::eByPolygon);
                smoothing->SetReferenceMode(FbxLayerElement::eDirect);
            }
        std::map<FbxSurfaceMaterial*, int> material_index;
        std::vector<FbxFileTexture*> polygon_textures;
        FbxVector2 last_uv(0, 0);
        for (auto& [s, faces] : group.faces)
            for (ObjFace& f : faces) {
                int mi = 0;
                if (materials_enabled && f.material) {
                    auto it = material_index.find(f.material);
                    if (it == material_index.end()) {
                        node->ConnectSrcObject(f.material);
                        it = material_index.emplace(f.material, (int)material_index.size()).first;
                    }
                    mi = it->second;
                }
                polygon_textures.push_back(materials_enabled ? f.texture : nullptr);
                mesh->BeginPolygon(mi, -1, -1, false);
                if (materials_enabled && me->GetIndexArray().GetCount() < mesh->GetPolygonCount())
                    me->GetIndexArray().Add(mi);
                for (const ObjFaceVertex& c : f.corners) {
                    mesh->AddPolygon(control_point[c.vertexIndex]);
                    if (uv) {
                        if (c.uvIndex >= 0) last_uv = uvs[(size_t)c.uvIndex];
                        uv->GetIndexArray().Add(uv->GetDirectArray().Add(last_uv));
                    }
                    if (ne) ne->GetDirectArray().Add(normals[(size_t)c.normalIndex]);
                }
                mesh->EndPolygon();
                if (smoothing) smoothing->GetDirectArray().Add((int)(long long)s);
            }
        IndexTextures(*mesh, polygon_textures);
        if (any_texture) node->SetShadingMode(FbxNode::eFullShading);
        return mesh;
    }

    // The polygons' maps become layer 0's diffuse textures, indexed by
    // polygon in the order they are first met; a polygon without one
    // wears none (-1: the material converter, which later moves the maps
    // onto the materials, leaves its material plain).
    void IndexTextures(FbxMesh& mesh, const std::vector<FbxFileTexture*>& polygon_textures) {
        std::map<FbxFileTexture*, int> index;
        for (FbxFileTexture* t : polygon_textures)
            if (t && !index.count(t)) index[t] = mesh.AddTexture(t, 0, FbxLayerElement::eTextureDiffuse);
        if (index.empty()) return;
        FbxLayerElementTexture* element = mesh.GetLayer(0)->GetTextures(FbxLayerElement::eTextureDiffuse);
        element->SetMappingMode(FbxLayerElement::eByPolygon);
        element->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        element->GetIndexArray().Clear();
        for (FbxFileTexture* t : polygon_textures) element->GetIndexArray().Add(t ? index[t] : -1);
    }

    bool BuildScene() {
        FbxNode* parent = scene->GetRootNode();
        const bool reference =
            settings ? settings->GetBoolProp("Import|AdvOptGrp|FileFormat|Obj|ReferenceNode", true) : true;
        if (reference) {
            std::string base =
                path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
            const size_t dot = base.find_last_of('.');
            if (dot != std::string::npos) base = base.substr(0, dot);
            FbxNode* root = FbxNode::Create(scene, (base + "_root").c_str());
            parent->AddChild(root);
            parent = root;
        }
        for (auto& [name, group] : groups) {
            FbxNode* node = FbxNode::Create(scene, Unique(name).c_str());
            FbxMesh* mesh = BuildGroupMesh(group, node);
            if (!mesh) {
                node->Destroy();
                return false;
            }
            node->SetNodeAttribute(mesh);
            parent->AddChild(node);
        }
        return true;
    }
};

FbxReaderObj::FbxReaderObj(FbxManager& manager, int id, FbxStatus& status)
    : FbxReader(manager, id, status), impl_(std::make_unique<FbxReaderObjImpl>(manager, status)) {}
FbxReaderObj::FbxReaderObj(FbxManager& manager, int id)
    : FbxReader(manager, id), impl_(std::make_unique<FbxReaderObjImpl>(manager, GetStatus())) {}
FbxReaderObj::~FbxReaderObj() = default;

void FbxReaderObj::GetVersion(int& major, int& minor, int& revision) { major = minor = revision = 0; }

bool FbxReaderObj::FileOpen(const char* path) {
    FileClose();
    const FbxIOSettings* settings = impl_->settings;
    const int cache_kib = settings ? settings->GetIntProp("Import|AdvOptGrp|Cache|CacheSize", 8) : 8;
    impl_->file = OpenObjFile(path ? path : "", cache_kib);
    if (!impl_->file) {
        status_->SetCode(FbxStatus::eFailure, "File not opened");
        return false;
    }
    // Kept absolute: libraries and maps are found beside the file and their
    // file names stay right wherever the scene is written.
    impl_->path = path;
    if (impl_->path[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) impl_->path = std::string(cwd) + "/" + impl_->path;
    }
    return true;
}

bool FbxReaderObj::FileClose() {
    if (impl_->file) impl_->file->Close();
    impl_->file.reset();
    return true;
}

bool FbxReaderObj::IsFileOpen() { return impl_->file != nullptr; }
const FbxFile* FbxReaderObj::GetOpenFile() const { return impl_->file.get(); }
bool FbxReaderObj::GetReadOptions(bool) { return true; }
void FbxReaderObj::SetIOSettings(FbxIOSettings* settings) { impl_->settings = settings; }
const std::vector<std::string>& FbxReaderObj::GetMessages() const { return impl_->messages; }

bool FbxReaderObj::Read(FbxDocument* document) {
    FbxScene* scene = FbxFormatPluginScene(document, *status_);
    if (!scene) return false;
    if (!impl_->file) {
        status_->SetCode(FbxStatus::eFailure, "File not opened");
        return false;
    }
    impl_->scene = scene;
    impl_->file->Seek(0, FbxFile::eBegin);
    bool ok = impl_->Parse() && impl_->BuildScene();
    impl_->CloseMaterialLibraries();
    if (ok) {
        FbxMaterialConverter converter(GetManager());
        converter.ConnectTexturesToMaterials(scene);
    }
    // Face corners that name no vertex of the file were left out without a
    // word, as were faces left with fewer than three corners.
    return ok && !status_->Error();
}

namespace {
void* ObjInfo(int request, int) {
    static FbxFormatPlugin format = {{"obj", nullptr}, {"Alias OBJ (*.obj)", nullptr}, {nullptr, nullptr}};
    return FbxFormatPluginInfo(format, request);
}
}  // namespace

void FbxRegisterObjReader(FbxIOPluginRegistry& registry) { FbxRegisterFormatReader<FbxReaderObj>(registry, ObjInfo); }

}  // namespace fbxsdk
