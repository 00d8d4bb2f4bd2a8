#include "fbxsdk/fileio/obj/fbxwriterobj.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "fbxsdk/core/fbxobject.h"
#include "fbxsdk/fileio/fbxexportdeform.h"
#include "fbxsdk/fileio/fbxformatplugin.h"
#include "fbxsdk/fileio/fbxwritescenecopy.h"
#include "fbxsdk/fileio/namecvt/fbxnameconverter.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/geometry/fbxmesh.h"
#include "fbxsdk/scene/shading/fbxsurfacematerial.h"
#include "fbxsdk/utils/fbxgeometryconverter.h"
#include "fbxsdk/utils/fbxusernotification.h"

namespace fbxsdk {

namespace {
std::string FileName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
std::string Folder(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}
// Colour property times its factor (a missing factor counts as 1).
FbxDouble3 Colour(FbxSurfaceMaterial* m, const char* colour, const char* factor) {
    FbxProperty c = m->FindProperty(colour), f = m->FindProperty(factor);
    const double k = f.IsValid() ? f.Get<double>() : 1.0;
    const FbxDouble3 v = c.IsValid() ? c.Get<FbxDouble3>() : FbxDouble3(0, 0, 0);
    return FbxDouble3(v[0] * k, v[1] * k, v[2] * k);
}
// Whether the scene holds the object (held sorted by address: a search in
// it stays in few cache lines where a hashed set of every object would not).
bool Holds(const std::vector<const FbxObject*>& held, const FbxObject* object) {
    return std::binary_search(held.begin(), held.end(), object);
}
FbxFileTexture* DiffuseTexture(FbxSurfaceMaterial* m) {
    FbxProperty p = m ? m->FindProperty("DiffuseColor") : FbxProperty();
    for (int i = 0; p.IsValid() && i < p.GetSrcObjectCount(); i++)
        if (auto* t = FbxCast<FbxFileTexture>(p.GetSrcObject(i))) return t;
    return nullptr;
}
}  // namespace

FbxWriterObj::~FbxWriterObj() { FileClose(); }

bool FbxWriterObj::FileCreate(const char* path) {
    FileClose();
    // The file's folder is made when it is missing.
    if (path && !Folder(path).empty()) {
        std::error_code ec;
        std::filesystem::create_directories(Folder(path), ec);
    }
    file_ = path ? std::fopen(StageOutput(path).c_str(), "wb") : nullptr;
    if (!file_) {
        DiscardOutputs();
        status_->SetCode(FbxStatus::eFailure, "File not opened");
        return false;
    }
    path_ = path;
    failed_ = false;
    return true;
}

bool FbxWriterObj::FileClose() {
    if (!file_) return false;
    bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!ok) {
        status_->SetCode(FbxStatus::eFailure, "out of disk space");
        DiscardOutputs();
        return false;
    }
    return CommitOutputs();
}

void FbxWriterObj::Print(std::FILE* f, const char* format, ...) {
    if (!f) return;
    va_list args;
    va_start(args, format);
    if (std::vfprintf(f, format, args) < 0) failed_ = true;
    va_end(args);
}

namespace {
// A real number as "%lf" prints it (six decimals, rounded to nearest from
// its exact value), without the cost of a format for every number.
void AppendReal(std::string& line, double v) {
    char text[400];
    if (std::isfinite(v)) {
        const std::to_chars_result r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 6);
        if (r.ec == std::errc()) {
            line.append(text, r.ptr);
            return;
        }
    }
    const int n = std::snprintf(text, sizeof text, "%lf", v);
    if (n > 0) line.append(text, (size_t)std::min(n, (int)sizeof text - 1));
}
void AppendInt(std::string& line, int v) {
    char text[16];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, v);
    line.append(text, r.ptr);
}
}  // namespace

void FbxWriterObj::PrintLine(std::FILE* f, const std::string& line) {
    if (f && std::fwrite(line.data(), 1, line.size(), f) != line.size()) failed_ = true;
}

void FbxWriterObj::PrintReals(std::FILE* f, const char* head, std::initializer_list<double> values) {
    line_.assign(head);
    for (double v : values) {
        line_ += ' ';
        AppendReal(line_, v);
    }
    line_ += '\n';
    PrintLine(f, line_);
}

std::string FbxWriterObj::Unique(const std::string& name) { return resolver_.Resolved(name); }

void FbxWriterObj::Note(const std::string& m) {
    messages_.push_back(m);
    FbxNotifyFileIO(GetManager(), FbxString(m.c_str()));
}

bool FbxWriterObj::CopyTexture(const std::string& source) {
    const std::string destination = (Folder(path_).empty() ? std::string() : Folder(path_) + "/") + FileName(source);
    struct stat st;
    if (::stat(destination.c_str(), &st) == 0) return true;
    std::FILE* in = std::fopen(source.c_str(), "rb");
    if (!in) {
        Note("Unable to locate texture file \"" + source + "\".\n");
        return false;
    }
    std::FILE* out = std::fopen(destination.c_str(), "wb");
    if (!out) {
        std::fclose(in);
        Note("Error writing texture file \"" + destination + "\".\n");
        return false;
    }
    char buffer[1024];
    size_t n;
    bool ok = true;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        if (std::fwrite(buffer, 1, n, out) != n) ok = false;
    if (std::ferror(in)) ok = false;
    std::fclose(in);
    if (std::fclose(out) != 0) ok = false;
    if (!ok) Note("Error writing texture file \"" + destination + "\".\n");
    return ok;
}

int FbxWriterObj::FindMaterialEntry(FbxSurfaceMaterial* material, FbxFileTexture* texture) const {
    const auto it = entry_places_.find({material, texture});
    return it == entry_places_.end() ? -1 : int(it->second);
}

const std::string& FbxWriterObj::GetMaterialEntry(FbxSurfaceMaterial* material, FbxFileTexture* texture) {
    const int found = FindMaterialEntry(material, texture);
    if (found >= 0) return entries_[size_t(found)].name;
    std::string name = material->GetName();
    const size_t space = name.find(' ');
    if (space != std::string::npos) name[space] = '_';
    entry_places_[{material, texture}] = entries_.size();
    entries_.push_back({material, texture, Unique(name)});
    WriteMaterial(entries_.back().name, material, texture);
    return entries_.back().name;
}

// The transparency of a material from its transparent colour scaled by its
// factor.
void FbxWriterObj::WriteTransparency(const FbxDouble3& c, double f) {
    if (!dissolve_) {
        PrintReals(mtl_, "Tf", {f * c[0], f * c[1], f * c[2]});
        PrintReals(mtl_, "Tr", {1.0});
    } else {
        PrintReals(mtl_, "d", {1 - ((c[0] + c[1] + c[2]) / 3) * f});
        PrintReals(mtl_, "Tf", {1.0, 1.0, 1.0});
    }
}

void FbxWriterObj::WriteMaterial(const std::string& name, FbxSurfaceMaterial* material, FbxFileTexture* texture) {
    if (!mtl_) return;
    Print(mtl_, "\nnewmtl %s\n", name.c_str());
    // Only a standard texture is a diffuse map; shadow, light and other maps
    // have no statement here.
    if (texture && texture->GetTextureUse() == FbxTexture::eStandard) {
        CopyTexture(texture->GetFileName());
        Print(mtl_, "map_Kd %s\n", FileName(texture->GetFileName()).c_str());
    }
    // For a material of another kind that has only one of the colour and
    // the factor, the other counts as full (white, factor 1), and one with
    // neither has no transparency lines.
    auto transparency = [&]() {
        const FbxProperty colour = material->FindProperty("TransparentColor"),
                          factor = material->FindProperty("TransparencyFactor");
        if (!colour.IsValid() && !factor.IsValid()) return;
        WriteTransparency(colour.IsValid() ? colour.Get<FbxDouble3>() : FbxDouble3(1, 1, 1),
                          factor.IsValid() ? factor.Get<double>() : 1.0);
    };
    const FbxDouble3 ka = Colour(material, "AmbientColor", "AmbientFactor"),
                     kd = Colour(material, "DiffuseColor", "DiffuseFactor"),
                     ks = Colour(material, "SpecularColor", "SpecularFactor");
    const bool phong = FbxCast<FbxSurfacePhong>(material) != nullptr;
    const bool lambert = FbxCast<FbxSurfaceLambert>(material) != nullptr;
    if (phong || lambert) {
        PrintReals(mtl_, "Ka", {ka[0], ka[1], ka[2]});
        PrintReals(mtl_, "Kd", {kd[0], kd[1], kd[2]});
        if (phong) {
            PrintReals(mtl_, "Ks", {ks[0], ks[1], ks[2]});
            Print(mtl_, "illum 2\n");
            PrintReals(mtl_, "Ns", {material->FindProperty("ShininessExponent").Get<double>()});
        } else {
            Print(mtl_, "illum 1\n");
        }
        transparency();
    } else {
        if (material->FindProperty("AmbientColor").IsValid()) PrintReals(mtl_, "Ka", {ka[0], ka[1], ka[2]});
        if (material->FindProperty("DiffuseColor").IsValid()) PrintReals(mtl_, "Kd", {kd[0], kd[1], kd[2]});
        if (material->FindProperty("SpecularColor").IsValid()) PrintReals(mtl_, "Ks", {ks[0], ks[1], ks[2]});
        Print(mtl_, "illum 2\n");
        if (material->FindProperty("ShininessExponent").IsValid())
            PrintReals(mtl_, "Ns", {material->FindProperty("ShininessExponent").Get<double>() * 100});
        transparency();
    }
}

// The material library beside the file: its name with ".obj" (in any case)
// made ".mtl", in the file's own folder.
bool FbxWriterObj::CreateMaterialLibrary() {
    // The extension is found in a lower-cased copy; the path keeps its own
    // case (the folders are case-sensitive here).
    const int at = FbxString(path_).Lower().Find(".obj");
    if (at < 0) return false;
    FbxString mtl_path(path_);
    if (!mtl_path.FindAndReplace(mtl_path.Mid((size_t)at, 4), ".mtl", (size_t)at)) return false;
    mtl_ = std::fopen(StageOutput(mtl_path.Std()).c_str(), "wb");
    if (!mtl_) return false;
    mtl_name_ = FileName(mtl_path.Std());
    Print(mtl_, "# \n# Wavefront material file\n# Created with Vidarove FBX SDK\n# \n");
    return true;
}

// Meshes without a material use "default", made unique among the entry
// names when it is created (its entries are then "default1", "default2",
// and so on).
void FbxWriterObj::CreateDefaultMaterial() {
    default_material_ = FbxSurfaceMaterial::Create(&manager_, Unique("default").c_str());
}

void FbxWriterObj::ReleaseMaterials() {
    if (default_material_) default_material_->Destroy();
    default_material_ = nullptr;
    entries_.clear();
    entry_places_.clear();
    if (mtl_ && std::fclose(mtl_) != 0) failed_ = true;
    mtl_ = nullptr;
    mtl_name_.clear();
}

// OBJ names are single words: the names are made plain and unique; the
// materials' diffuse maps move onto the meshes' texture layer elements,
// where the faces find them (a scene whose materials hold no texture has
// nothing to move).
bool FbxWriterObj::PreprocessScene(FbxScene& scene) {
    FbxSceneNameConverter(&scene).ConvertNames(3);
    if (HasMaterialTextures(scene)) FbxMoveTexturesToLayerElements(scene);
    return true;
}

// The write changed only its copy of the scene, or names it gives back
// itself, so nothing is moved back.
bool FbxWriterObj::PostprocessScene(FbxScene&) { return false; }

// Whether any texture of the scene's manager is held by a material: only
// then has the move of textures onto layers anything to move. Textures are
// few beside the objects they are found among, and each knows what holds
// it; a texture held by a material of another scene counts too, which at
// worst moves nothing.
bool FbxWriterObj::HasMaterialTextures(const FbxScene& scene) const {
    const FbxManager* manager = scene.GetFbxManager();
    for (int i = 0; manager && i < manager->GetObjectCount(); i++) {
        const FbxTexture* texture = FbxCast<FbxTexture>(manager->GetObject(i));
        for (int d = 0; texture && d < texture->GetDstPropertyCount(); d++)
            if (FbxCast<FbxSurfaceMaterial>(texture->RootProperty.GetDstProperty(d).GetFbxObject())) return true;
    }
    return false;
}

// What the writer prepares besides names changes the scene's objects and
// links: materials' textures moved onto layers, surfaces and polygons made
// triangles, meshes split into a point per polygon vertex (their skins'
// clusters replaced). Objects the scene reaches without holding them (those
// not in held) would become the copy's own and take part in its renaming.
// Any of these needs the private copy; otherwise the scene is written as it is.
bool FbxWriterObj::NeedsPrivateCopy(const std::vector<const FbxObject*>& held, FbxNode* node) const {
    if (!Holds(held, node)) return true;
    if (IsExportedGeometry(node)) {
        FbxMesh* mesh = FbxCast<FbxMesh>(node->GetNodeAttribute());
        if (!mesh || (triangulate_ && !mesh->IsTriangleMesh()) || SplitsPerPolygonVertex(mesh) || !Holds(held, mesh))
            return true;
        for (int i = 0; i < node->GetSrcObjectCount<FbxSurfaceMaterial>(); i++)
            if (!Holds(held, node->GetSrcObject<FbxSurfaceMaterial>(i))) return true;
    }
    for (int i = 0; i < node->GetChildCount(); i++)
        if (NeedsPrivateCopy(held, node->GetChild(i))) return true;
    return false;
}

namespace {
// The names a write in place changes, given back when it ends: the renamer
// renames the scene's objects and the nodes of its tree (those of the tree
// the scene holds are kept once, with the others).
class SavedNames {
public:
    SavedNames(const std::vector<FbxObject*>& members, const std::vector<const FbxObject*>& held, FbxNode* root)
        : held_(held) {
        names_.reserve(members.size());
        for (FbxObject* o : members) Keep(o);
        KeepTree(root);
    }
    ~SavedNames() {
        for (auto it = names_.rbegin(); it != names_.rend(); ++it)
            if (std::strcmp(it->first->GetName(), it->second.c_str()) != 0) it->first->SetName(it->second.c_str());
    }
    SavedNames(const SavedNames&) = delete;
    SavedNames& operator=(const SavedNames&) = delete;

private:
    void Keep(FbxObject* object) {
        if (object) names_.emplace_back(object, object->GetName());
    }
    void KeepTree(FbxNode* node) {
        if (!node) return;
        if (!Holds(held_, node)) Keep(node);
        for (int i = 0; i < node->GetChildCount(); i++) KeepTree(node->GetChild(i));
    }
    const std::vector<const FbxObject*>& held_;
    std::vector<std::pair<FbxObject*, std::string>> names_;
};
}  // namespace

bool FbxWriterObj::Write(FbxDocument* document) {
    FbxScene* source = FbxFormatPluginScene(document, *status_);
    if (!source) return false;
    if (!file_) {
        status_->SetCode(FbxStatus::eFailure, "File not created");
        return false;
    }
    if (settings_) {
        triangulate_ = settings_->GetBoolProp("Export|AdvOptGrp|FileFormat|Obj|Triangulate", true);
        deformation_ = settings_->GetBoolProp("Export|AdvOptGrp|FileFormat|Obj|Deformation", true);
        dissolve_ = settings_->GetBoolProp("Export|AdvOptGrp|FileFormat|Obj|UseDissolveFactor", false);
    }
    // The caller's scene is left exactly as it was. Textures, surfaces and
    // triangles are prepared for OBJ in a copy of the scene; a scene that
    // needs only its names made plain is written as it is, its names given
    // back at the end.
    std::vector<FbxObject*> members((size_t)std::max(0, source->GetSrcObjectCount()));
    for (size_t i = 0; i < members.size(); i++) members[i] = source->GetSrcObject((int)i);
    std::vector<const FbxObject*> held(members.begin(), members.end());
    std::sort(held.begin(), held.end());
    std::optional<FbxWriteSceneCopy> copy;
    std::optional<SavedNames> names;
    FbxScene* scene = source;
    if (HasMaterialTextures(*source) || NeedsPrivateCopy(held, source->GetRootNode())) {
        scene = copy.emplace(source).GetScene();
        if (!scene) {
            status_->SetCode(FbxStatus::eFailure, "Could not copy the scene to write");
            return false;
        }
    } else {
        names.emplace(members, held, source->GetRootNode());
    }
    PreprocessScene(*scene);
    vertex_base_ = uv_base_ = normal_base_ = 0;
    entries_.clear();
    entry_places_.clear();
    resolver_.Clear();
    Print(file_, "# \n# Wavefront OBJ file\n# Created with Vidarove FBX SDK\n# \n");
    needs_materials_ = false;
    PrepareNodes(scene->GetRootNode());
    if (needs_materials_) {
        if (CreateMaterialLibrary()) Print(file_, "mtllib %s\n\n", mtl_name_.c_str());
        CreateDefaultMaterial();
    }
    WriteNode(scene->GetRootNode());
    ReleaseMaterials();
    if (std::fflush(file_) != 0) failed_ = true;
    if (failed_) status_->SetCode(FbxStatus::eFailure, "out of disk space");
    return !failed_;
}

bool FbxWriterObj::IsExportedGeometry(FbxNode* node) const {
    FbxNodeAttribute* a = node->GetNodeAttribute();
    if (!a) return false;
    const FbxNodeAttribute::EType type = a->GetAttributeType();
    return type == FbxNodeAttribute::eMesh || type == FbxNodeAttribute::eNurbs || type == FbxNodeAttribute::ePatch ||
           type == FbxNodeAttribute::eNurbsSurface;
}

// Surfaces become triangle meshes in the node's place; meshes are
// triangulated when asked.
void FbxWriterObj::PrepareGeometry(FbxNode* node) {
    FbxNodeAttribute* a = node->GetNodeAttribute();
    FbxMesh* mesh = FbxCast<FbxMesh>(a);
    FbxGeometryConverter converter(&manager_);
    // An OBJ face corner numbers its normal as its vertex: normals mapped
    // any other way give every polygon vertex a point of its own. (A mesh
    // the split cannot take keeps its normals in their own numbering.)
    if (SplitsPerPolygonVertex(mesh)) converter.SplitMeshPerPolygonVertex(mesh);
    if (mesh && (!triangulate_ || mesh->IsTriangleMesh())) return;
    converter.Triangulate(a, true);
}

bool FbxWriterObj::SplitsPerPolygonVertex(FbxMesh* mesh) {
    FbxLayerElementNormal* normals = mesh ? mesh->GetElementNormal(0) : nullptr;
    return normals && normals->GetMappingMode() != FbxLayerElement::eByControlPoint;
}

void FbxWriterObj::NoteMaterials(FbxNode* node) {
    FbxGeometry* geometry = FbxCast<FbxGeometry>(node->GetNodeAttribute());
    if (node->GetSrcObjectCount<FbxSurfaceMaterial>() > 0 ||
        (geometry && geometry->GetLayerTextureCount(0, FbxLayerElement::eTextureDiffuse) > 0))
        needs_materials_ = true;
}

void FbxWriterObj::PrepareNodes(FbxNode* node) {
    if (IsExportedGeometry(node)) {
        PrepareGeometry(node);
        NoteMaterials(node);
    }
    for (int i = 0; i < node->GetChildCount(); i++) PrepareNodes(node->GetChild(i));
}

void FbxWriterObj::WriteNode(FbxNode* node) {
    FbxMesh* mesh = FbxCast<FbxMesh>(node->GetNodeAttribute());
    if (mesh) {
        const int v = mesh->GetControlPointsCount(), p = mesh->GetPolygonCount();
        const int m = node->GetSrcObjectCount<FbxSurfaceMaterial>();
        const FbxAMatrix G = node->EvaluateGlobalTransform();
        FbxAMatrix N = G.Inverse().Transpose();
        N.SetT(FbxVector4(0, 0, 0));
        Print(file_, "g %s\n", node->GetName());
        std::vector<FbxVector4> points((size_t)v);
        for (int i = 0; i < v; i++) points[(size_t)i] = mesh->GetControlPointAt(i);
        FbxLayerElementNormal* normal = mesh->GetElementNormal(0);
        std::vector<FbxVector4> normals;
        if (normal)
            for (int i = 0; i < normal->GetDirectArray().GetCount(); i++)
                normals.push_back(normal->GetDirectArray().GetAt(i));
        const bool shapes = mesh->GetShapeCount() > 0, skinned = mesh->GetDeformerCount(FbxDeformer::eSkin) > 0;
        if (deformation_ && (shapes || skinned)) {
            std::vector<FbxVector4> rest = points;
            if (shapes) ApplyBlendShapes(node, mesh, points);
            if (skinned) ApplySkin(node->GetScene(), G, mesh, points);
            if (normal) MoveNormals(node, mesh, normal, rest, points, normals);
        }
        for (const FbxVector4& q : points) {
            const FbxVector4 w = G.MultT(q);
            PrintReals(file_, "v", {w[0], w[1], w[2]});
        }
        // Texture coordinates and normals, one per polygon vertex as their
        // layer elements map them.
        FbxLayerElementUV* uv = mesh->GetElementUV(0);
        auto value_index = [&](FbxLayerElement* e, FbxLayerElementArrayTemplate<int>& indices, int cp, int k,
                               int poly) {
            int direct = e->GetMappingMode() == FbxLayerElement::eByControlPoint    ? cp
                         : e->GetMappingMode() == FbxLayerElement::eByPolygonVertex ? k
                         : e->GetMappingMode() == FbxLayerElement::eByPolygon       ? poly
                         : e->GetMappingMode() == FbxLayerElement::eAllSame         ? 0
                                                                                    : -1;
            if (direct >= 0 && e->GetReferenceMode() != FbxLayerElement::eDirect)
                direct = direct < indices.GetCount() ? indices.GetAt(direct) : -1;
            return direct;
        };
        // The diffuse textures of the first layer: all the same (the one the
        // index names, else the last) or one per polygon by its index.
        FbxLayerElementTexture* te =
            mesh->GetLayer(0) ? mesh->GetLayer(0)->GetTextures(FbxLayerElement::eTextureDiffuse) : nullptr;
        const int t = te ? te->GetDirectArray().GetCount() : 0;
        const FbxLayerElement::EMappingMode texture_mapping = t > 0 ? te->GetMappingMode() : FbxLayerElement::eNone;
        auto texture_at = [&](int ti) -> FbxTexture* {
            return ti >= 0 && ti < t ? FbxCast<FbxTexture>(te->GetDirectArray().GetAt(ti)) : nullptr;
        };
        auto polygon_texture = [&](int k) -> FbxTexture* {
            if (texture_mapping == FbxLayerElement::eAllSame)
                return texture_at(te->GetReferenceMode() != FbxLayerElement::eDirect &&
                                          te->GetIndexArray().GetCount() > 0
                                      ? te->GetIndexArray().GetAt(0)
                                      : t - 1);
            if (texture_mapping == FbxLayerElement::eByPolygon)
                return texture_at(te->GetReferenceMode() == FbxLayerElement::eDirect ? k
                                  : k < te->GetIndexArray().GetCount()               ? te->GetIndexArray().GetAt(k)
                                                                                     : -1);
            return nullptr;
        };
        auto swapped = [](FbxTexture* texture) { return texture && texture->UVSwap.Get(); };
        auto write_uv = [&](FbxVector2 c, bool swap) {
            if (swap) std::swap(c[0], c[1]);
            PrintReals(file_, "vt", {c[0], c[1]});
        };
        // Without textures, or with one for the whole mesh, the UVs are
        // written as they are stored and the faces number them by their
        // index. With a texture per polygon, each corner of a textured
        // polygon gets its own line, in the texture's orientation; the
        // corners of a polygon without a texture get no texture coordinate.
        // With textures mapped any other way no UV is written.
        int uv_lines = 0;
        std::vector<int> corner_uv;  // per corner, the 1-based "vt" number, 0 for none
        const bool per_polygon_uvs = uv && texture_mapping == FbxLayerElement::eByPolygon;
        const bool direct_uvs = uv && (t == 0 || texture_mapping == FbxLayerElement::eAllSame);
        if (direct_uvs) {
            const bool swap = swapped(polygon_texture(0));
            for (int i = 0; i < uv->GetDirectArray().GetCount(); i++) write_uv(uv->GetDirectArray().GetAt(i), swap);
            uv_lines = uv->GetDirectArray().GetCount();
        } else if (per_polygon_uvs) {
            corner_uv.assign((size_t)std::max(0, mesh->GetPolygonVertexCount()), 0);
            const int count = uv->GetDirectArray().GetCount();
            for (int k = 0; k < p; k++) {
                FbxTexture* texture = polygon_texture(k);
                if (!texture) continue;
                const int start = mesh->GetPolygonVertexIndex(k);
                for (int j = 0; j < mesh->GetPolygonSize(k); j++) {
                    const int cp = mesh->GetPolygonVertex(k, j);
                    const FbxLayerElement::EMappingMode mapping = uv->GetMappingMode();
                    int i = mapping == FbxLayerElement::eByControlPoint || mapping == FbxLayerElement::eByPolygonVertex
                                ? value_index(uv, uv->GetIndexArray(), cp, start + j, k)
                                : 0;
                    // A corner without a valid UV still gets a line, so that
                    // every corner of the face has its number.
                    write_uv(i >= 0 && i < count ? uv->GetDirectArray().GetAt(i) : FbxVector2(0, 0), swapped(texture));
                    if (start + j >= 0 && start + j < (int)corner_uv.size())
                        corner_uv[(size_t)(start + j)] = uv_base_ + ++uv_lines;
                }
            }
        }
        if (normal)
            for (const FbxVector4& deformed : normals) {
                FbxVector4 n = N.MultT(deformed);
                n[3] = 0;
                const double length = n.Length();
                if (length > 0) n = FbxVector4(n[0] / length, n[1] / length, n[2] / length, 0);
                PrintReals(file_, "vn", {n[0], n[1], n[2]});
            }
        FbxLayerElementMaterial* me = mesh->GetElementMaterial();
        // The diffuse map of a polygon: the first layer's texture element
        // (all the same, or by polygon), else the map of its material.
        auto texture_of = [&](int k, FbxSurfaceMaterial* material) -> FbxFileTexture* {
            if (auto* texture = FbxCast<FbxFileTexture>(polygon_texture(k))) return texture;
            return DiffuseTexture(material);
        };
        // The material of a polygon: the one its index names (by polygon),
        // the one of its first control point (by control point), the one
        // the element names or the last (all the same, or no element).
        auto material_of = [&](int k) -> FbxSurfaceMaterial* {
            if (m == 0) return default_material_;
            int mi = m - 1;
            if (me) {
                FbxLayerElementArrayTemplate<int>& indices = me->GetIndexArray();
                switch (me->GetMappingMode()) {
                case FbxLayerElement::eByPolygon: mi = k < indices.GetCount() ? indices.GetAt(k) : 0; break;
                case FbxLayerElement::eAllSame: mi = indices.GetCount() ? indices.GetAt(0) : m - 1; break;
                case FbxLayerElement::eByControlPoint: {
                    const int cp = mesh->GetPolygonSize(k) > 0 ? mesh->GetPolygonVertex(k, 0) : -1;
                    mi = cp >= 0 && cp < indices.GetCount() ? indices.GetAt(cp) : -1;
                    break;
                }
                default: mi = -1; break;
                }
            }
            return mi >= 0 && mi < m ? node->GetSrcObject<FbxSurfaceMaterial>(mi) : nullptr;
        };
        FbxSurfaceMaterial* previous = nullptr;
        FbxFileTexture* previous_texture = nullptr;
        bool first = true;
        for (int k = 0; k < p; k++) {
            FbxSurfaceMaterial* material = material_of(k);
            FbxFileTexture* texture = material ? texture_of(k, material) : nullptr;
            if (material && (first || material != previous || texture != previous_texture))
                Print(file_, "usemtl %s\n", GetMaterialEntry(material, texture).c_str());
            previous = material;
            previous_texture = texture;
            first = false;
            line_.assign("f");
            const int start = mesh->GetPolygonVertexIndex(k);
            for (int j = 0; j < mesh->GetPolygonSize(k); j++) {
                const int cp = std::max(0, mesh->GetPolygonVertex(k, j));
                line_ += ' ';
                AppendInt(line_, vertex_base_ + cp + 1);
                int tn = 0;
                if (direct_uvs) {
                    const int i = value_index(uv, uv->GetIndexArray(), cp, start + j, k);
                    tn = i >= 0 && i < uv->GetDirectArray().GetCount() ? uv_base_ + i + 1 : 0;
                } else if (per_polygon_uvs && start + j >= 0 && start + j < (int)corner_uv.size()) {
                    tn = corner_uv[(size_t)(start + j)];
                }
                const int n = normal ? value_index(normal, normal->GetIndexArray(), cp, start + j, k) : -1;
                if (tn > 0 || n >= 0) line_ += '/';
                if (tn > 0) AppendInt(line_, tn);
                if (n >= 0) {
                    line_ += '/';
                    AppendInt(line_, normal_base_ + n + 1);
                }
            }
            line_ += '\n';
            PrintLine(file_, line_);
        }
        vertex_base_ += v;
        uv_base_ += uv_lines;
        if (normal) normal_base_ += normal->GetDirectArray().GetCount();
    }
    for (int i = 0; i < node->GetChildCount(); i++) WriteNode(node->GetChild(i));
}

// Each normal goes through the deformation as the tip of an arrow from its
// control point: the arrow's tip (point plus normal) is deformed like the
// points and the normal becomes the deformed tip minus the deformed point.
// The deformers index control points, so normals that share one (split
// corners) go in turns, the j-th normal of every control point in turn j.
void FbxWriterObj::MoveNormals(FbxNode* node, FbxMesh* mesh, FbxLayerElementNormal* normal,
                               const std::vector<FbxVector4>& rest, const std::vector<FbxVector4>& deformed,
                               std::vector<FbxVector4>& normals) {
    const int v = (int)rest.size();
    // The control point of every direct normal (-1: none uses it).
    std::vector<int> owner(normals.size(), -1);
    auto own = [&](int value, int cp) {
        if (value >= 0 && (size_t)value < owner.size() && owner[(size_t)value] < 0 && cp >= 0 && cp < v)
            owner[(size_t)value] = cp;
    };
    const bool indexed = normal->GetReferenceMode() != FbxLayerElement::eDirect;
    auto value_of = [&](int i) {
        if (!indexed) return i;
        return i >= 0 && i < normal->GetIndexArray().GetCount() ? normal->GetIndexArray().GetAt(i) : -1;
    };
    switch (normal->GetMappingMode()) {
    case FbxLayerElement::eByControlPoint:
        for (int cp = 0; cp < v; cp++) own(value_of(cp), cp);
        break;
    case FbxLayerElement::eByPolygonVertex:
        for (int k = 0, corner = 0; k < mesh->GetPolygonCount(); k++)
            for (int j = 0; j < mesh->GetPolygonSize(k); j++, corner++)
                own(value_of(corner), mesh->GetPolygonVertex(k, j));
        break;
    case FbxLayerElement::eByPolygon:
        for (int k = 0; k < mesh->GetPolygonCount(); k++)
            if (mesh->GetPolygonSize(k) > 0) own(value_of(k), mesh->GetPolygonVertex(k, 0));
        break;
    default:
        if (v > 0) own(value_of(0), 0);
        break;
    }
    std::vector<std::vector<int>> turns;  // per turn: the normal of each control point, or -1
    std::vector<int> seen((size_t)v, 0);
    for (size_t i = 0; i < owner.size(); i++) {
        const int cp = owner[i];
        if (cp < 0) continue;
        const int turn = seen[(size_t)cp]++;
        if ((int)turns.size() <= turn) turns.emplace_back((size_t)v, -1);
        turns[(size_t)turn][(size_t)cp] = (int)i;
    }
    const bool shapes = mesh->GetShapeCount() > 0, skinned = mesh->GetDeformerCount(FbxDeformer::eSkin) > 0;
    const FbxAMatrix G = node->EvaluateGlobalTransform();
    for (const std::vector<int>& turn : turns) {
        std::vector<FbxVector4> E = rest;
        for (int cp = 0; cp < v; cp++)
            if (turn[(size_t)cp] >= 0) {
                const FbxVector4& n = normals[(size_t)turn[(size_t)cp]];
                for (int a = 0; a < 3; a++) E[(size_t)cp][a] += n[a];
            }
        if (shapes) ApplyBlendShapes(node, mesh, E);
        if (skinned) ApplySkin(node->GetScene(), G, mesh, E);
        for (int cp = 0; cp < v; cp++)
            if (turn[(size_t)cp] >= 0) {
                FbxVector4 n = E[(size_t)cp] - deformed[(size_t)cp];
                n[3] = 0;
                normals[(size_t)turn[(size_t)cp]] = n;
            }
    }
}

namespace {
void* ObjWriterInfo(int request, int) {
    static FbxFormatPlugin format = {{"obj", nullptr}, {"Alias OBJ (*.obj)", nullptr}, {nullptr, nullptr}};
    return FbxFormatPluginInfo(format, request);
}
}  // namespace

void FbxRegisterObjWriter(FbxIOPluginRegistry& registry) {
    FbxRegisterFormatWriter<FbxWriterObj>(registry, ObjWriterInfo);
}

}  // namespace fbxsdk
