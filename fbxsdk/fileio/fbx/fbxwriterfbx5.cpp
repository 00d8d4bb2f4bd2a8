#include "fbxsdk/fileio/fbx/fbxwriterfbx5.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <strings.h>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxchannelio.h"
#include "fbxsdk/fileio/fbx/fbxcharacterio.h"
#include "fbxsdk/fileio/fbx/fbxcrctrailer.h"
#include "fbxsdk/fileio/fbx/fbxembeddedcontent.h"
#include "fbxsdk/fileio/fbx/fbxencryption.h"
#include "fbxsdk/fileio/fbx/fbxlightsettingsio.h"
#include "fbxsdk/fileio/fbx/fbxmodelio.h"
#include "fbxsdk/fileio/fbx/fbxreaderhelpers.h"
#include "fbxsdk/fileio/fbx/fbxrecordfile.h"
#include "fbxsdk/fileio/fbx/fbxsceneextrasio.h"
#include "fbxsdk/fileio/fbx/fbxsummaryio.h"
#include "fbxsdk/fileio/fbx/fbxtakeio.h"
#include "fbxsdk/fileio/fbx/fbxthumbnailio.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx5scene.h"
#include "fbxsdk/fileio/fbx/fbxwritescenestate.h"
#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/fileio/fbxlocale.h"
#include "fbxsdk/utils/fbxpathutils.h"

namespace fbxsdk {

namespace {

const int kFileVersion = 5800;

double PropertyDouble(const FbxObject* o, const char* name, double def = 0.0) {
    FbxProperty p = o->FindProperty(name);
    double v = def;
    if (p.IsValid()) p.Get(&v, eFbxDouble);
    return v;
}

int PropertyInt(const FbxObject* o, const char* name, int def = 0) {
    FbxProperty p = o->FindProperty(name);
    int v = def;
    if (p.IsValid()) p.Get(&v, eFbxInt);
    return v;
}

FbxDouble3 PropertyDouble3(const FbxObject* o, const char* name, FbxDouble3 def = FbxDouble3(0, 0, 0)) {
    FbxProperty p = o->FindProperty(name);
    FbxDouble3 v = def;
    if (p.IsValid()) p.Get(&v, eFbxDouble3);
    return v;
}

// The keys of a material's "Shininess" property (the name in any case) in a
// layer: the FBX 5 takes hold a hundred times the value. Scale multiplies
// them for the write (false when the property has no curves there);
// GiveBack puts back the values they had before, exactly.
class FbxShininessKeys {
public:
    bool Scale(FbxObject& object, FbxAnimLayer& layer, double factor);
    void GiveBack();

private:
    std::vector<std::pair<FbxAnimCurve*, std::vector<float>>> mSaved;
};

bool FbxShininessKeys::Scale(FbxObject& object, FbxAnimLayer& layer, double factor) {
    FbxProperty p = object.FindProperty("Shininess", false);
    FbxAnimCurveNode* cn = p.IsValid() ? p.GetCurveNode(&layer, false) : nullptr;
    for (unsigned c = 0; cn && c < cn->GetChannelsCount(); c++)
        for (int i = 0; i < cn->GetCurveCount(c); i++) {
            FbxAnimCurve* curve = cn->GetCurve(c, (unsigned)i);
            if (!curve) continue;
            std::vector<float> values;
            for (int k = 0; k < curve->KeyGetCount(); k++) {
                values.push_back(curve->KeyGetValue(k));
                curve->KeySetValue(k, (float)(values.back() * factor));
            }
            mSaved.emplace_back(curve, std::move(values));
        }
    return !mSaved.empty();
}

void FbxShininessKeys::GiveBack() {
    for (auto& [curve, values] : mSaved)
        for (int k = 0; k < curve->KeyGetCount() && k < (int)values.size(); k++)
            curve->KeySetValue(k, values[(size_t)k]);
    mSaved.clear();
}

}  // namespace

const FbxCameraViewField kCameraViewFields[] = {
    {"ViewFrustumPlane", "ViewFrustumBackPlaneMode", 'i'},
    {"ForegroundTransparent", "ShowFrontplate", 'i'},
    {"BackgroundTreshold", "BackgroundAlphaTreshold", 'd'},
    {"DisplayMode", "", 'f'},
    {"ViewFrustumPlaneDistance", "BackPlaneDistance", 'd'},
    {"ViewFrustumPlaneDistanceMode", "BackPlaneDistanceMode", 'i'},
    {"ViewLookAt", "ViewCameraToLookAt", 'i'},
    {"ViewFrustum", "ViewFrustumNearFarPlane", 'i'},
    {"ShowGrid", "ShowGrid", 'i'},
    {"ShowAzimut", "ShowAzimut", 'i'},
    {"ShowName", "ShowName", 'i'},
    {"ShowInfoOnMoving", "ShowInfoOnMoving", 'i'},
    {"ShowTimeCode", "ShowTimeCode", 'i'},
    {"DisplaySafeArea", "DisplaySafeArea", 'i'},
    {"SafeAreaStyle", "SafeAreaDisplayStyle", 'i'},
    {"DisplaySafeAreaOnRender", "DisplaySafeAreaOnRender", 'i'},
    {"ShowAudio", "ShowAudio", 'i'},
    {"BackGroundColor", "BackgroundColor", '3'},
    {"AudioColor", "AudioColor", '3'},
    {"UseFrameColor", "UseFrameColor", 'i'},
    {"FrameColor", "FrameColor", '3'},
};
const int kCameraViewFieldCount = (int)(sizeof kCameraViewFields / sizeof kCameraViewFields[0]);
const char* const kBackPlateFlags[4] = {"BackPlateFitImage", "BackPlateCenter", "BackPlateKeepRatio", "BackPlateCrop"};
const char* const kApertureFormats[12] = {"Custom",
                                          "16mm Theatrical",
                                          "Super 16mm",
                                          "35mm Academy",
                                          "35mm TV Projection",
                                          "35mm Full Aperture",
                                          "35mm 1.85 Projection",
                                          "35mm Anamorphic",
                                          "70mm Projection",
                                          "VistaVision",
                                          "Dynavision",
                                          "Imax"};

namespace {
// Names of a texture's settings in the layout, by value; the first name of
// each list is the one other values get.
const char* const kAlphaSources[] = {"None", "RGB_Intensity", "Alpha_Black"};
const char* const kMappingTypes[] = {"None", "Planar", "Spherical", "Cylindrical", "Box", "Face", "UV", "Environment"};
const char* const kPlanarNormals[] = {"X", "Y", "Z"};
const char* const kTextureUses[] = {"Standard",           "ShadowMap",    "LightMap", "SphericalReflexionMap",
                                    "SphereReflexionMap", "BumpNormalMap"};
template <size_t N> const char* NameOf(const char* const (&names)[N], int value, const char* other) {
    return value >= 0 && value < (int)N ? names[value] : other;
}
template <size_t N> int ValueOf(const char* const (&names)[N], const char* name, int other) {
    for (size_t i = 0; i < N; i++)
        if (!std::strcmp(names[i], name)) return (int)i;
    return other;
}
}  // namespace

const char* FbxTextureAlphaSourceName(int source) { return NameOf(kAlphaSources, source, "None"); }
const char* FbxTextureMappingTypeName(int type) { return NameOf(kMappingTypes, type, "UV"); }
const char* FbxTexturePlanarNormalName(int normal) { return NameOf(kPlanarNormals, normal, "X"); }
const char* FbxTextureUseName(int use) { return NameOf(kTextureUses, use, "Standard"); }
int FbxTextureAlphaSourceOfName(const char* name) { return ValueOf(kAlphaSources, name, 0); }
int FbxTextureMappingTypeOfName(const char* name) { return ValueOf(kMappingTypes, name, 0); }
int FbxTexturePlanarNormalOfName(const char* name) { return ValueOf(kPlanarNormals, name, 0); }
int FbxTextureUseOfName(const char* name) { return ValueOf(kTextureUses, name, 0); }

struct FbxWriterFbx5Impl : FbxRecordWriting {
    FbxWriterFbx5Impl(FbxWriterFbx5& o, FbxManager& m, FbxStatus& s, int mode)
        : owner(o), manager(m), status(&s), file_mode(mode) {
        io.SetFbx5Mode(true);
    }

    FbxWriterFbx5& owner;
    FbxManager& manager;
    FbxStatus* status;
    FbxIOSettings* settings = nullptr;
    FbxIOSettings own_settings;
    int file_mode;
    // The exporter's header record (null for a writer made without one).
    FbxFileHeaderInfo* header = nullptr;
    FbxOutputTarget target;
    // Media names of the file textures, by file (the "Media" section).
    struct Video {
        std::string name, path, relative;
    };
    std::vector<Video> videos;
    FbxScene* scene = nullptr;
    // What the scene's preparation changed, given back after the write.
    FbxWriterFbx5SceneChanges prepared;
    // For one write: which channels of each texture (translation, rotation,
    // scaling, alpha) and material (ambient, diffuse, specular, emissive,
    // opacity, shininess, reflectivity) are keyed, for the blocks' animated
    // lists.
    std::map<const FbxTexture*, std::array<bool, 4>> texture_channels;
    std::map<const FbxSurfaceMaterial*, std::array<bool, 7>> material_channels;

    bool Binary() const { return file_mode == 1 || file_mode == 2; }
    // An encrypted file (mode 2, a file of its own): the key of the caller's
    // password for this write.
    bool encrypted = false;
    FbxFileProtection protection;
    bool Option(const char* option, bool def) const { return settings->GetBoolProp(option, def); }

    // --- records -------------------------------------------------------------

    void Field3D(const char* name, const FbxDouble3& v) {
        Begin(name);
        for (int c = 0; c < 3; c++) w->ValueD(v[c]);
        End(false);
    }
    void FieldInts(const char* name, const std::vector<int>& v) {
        Begin(name);
        for (int i : v) w->ValueI(i);
        End(false);
    }
    void FieldDoubles(const char* name, const std::vector<double>& v) {
        Begin(name);
        for (double d : v) w->ValueD(d);
        End(false);
    }
    void FieldMatrix(const char* name, const FbxAMatrix& m) {
        Begin(name);
        for (int k = 0; k < 16; k++) w->ValueD(m.mData[k / 4][k % 4]);
        End(false);
    }
    void Comment(const char* text) { io.WriteComment(text); }
    void Banner(const char* title) {
        Comment(title);
        Comment(std::string(52, '-').c_str());
        Comment("");
    }
    int64_t Time(FbxTime t) const { return FbxTimeToLegacyTicks(t.Get()); }
    void FieldSpan(const char* name, FbxTime start, FbxTime stop) {
        Begin(name);
        w->ValueL(Time(start));
        w->ValueL(Time(stop));
        End(false);
    }

    // --- header and summary ----------------------------------------------------

    void WriteHeaderExtension() {
        if (header) header->mFileVersion = kFileVersion;
        Nest();
        io.WriteHeaderExtensionBegin();
        FbxIOHeaderWriting h;
        h.header_version = 1003;
        h.file_version = kFileVersion;
        h.info = header;
        if (encrypted) {
            h.encryption_type = true;
            h.salt = protection.salt;
            h.check = protection.check;
        }
        io.WriteHeaderInfo(h);
        io.WriteHeaderExtensionEnd();
        io.WriteHeaderFinish();
    }

    std::string ActiveTake() const { return FbxActiveTakeName(*scene); }

    // After every section, in an extension section of a binary file of its
    // own (the field layer refuses it to text files): the template mark, the
    // protection, the counts (a constraint per character), the scene
    // information and the selected takes, each with the scene's thumbnail.
    void WriteSummary() {
        if (!io.ProjectWriteExtensionBegin(false)) return;
        FbxSummary summary;
        settings->SetBoolProp("Export|AdvOptGrp|Fbx|Template", FbxSceneIsTemplate(*scene));
        summary.mTemplate = Option("Export|AdvOptGrp|Fbx|Template", false);
        // Only an encrypted file is protected: its key comes from the
        // password, which is not stored.
        summary.mPasswordProtection = encrypted;
        const int characters = scene->GetCharacterCount();
        summary.mCounts[FbxSummary::eModel] = scene->GetRootNode()->GetChildCount(true);
        summary.mCounts[FbxSummary::eCharacter] = characters;
        summary.mCounts[FbxSummary::eConstraint] = characters;
        summary.mCounts[FbxSummary::eMedia] = (int)videos.size();
        summary.mCurrentTake = ActiveTake().c_str();
        summary.mTakes = FbxSummaryTakes(*scene);
        FbxWriteSummaryField(
            io, summary, [&]() { WriteSceneInfo(); }, [&]() { WriteThumbnail(); });
        io.CloseSection();
    }

    void WriteSceneInfo() { FbxWriteSceneInfo(*w, scene->GetDocumentInfo(), false, nullptr); }

    // --- media and textures -------------------------------------------------------

    // The diffuse file texture of a material, or none.
    static FbxFileTexture* DiffuseTexture(FbxSurfaceMaterial* m) {
        FbxProperty p = m ? m->FindProperty("DiffuseColor") : FbxProperty();
        return p.IsValid()
                   ? FbxCast<FbxFileTexture>(p.GetSrcObject(FbxCriteria::ObjectType(FbxFileTexture::ClassId), 0))
                   : nullptr;
    }

    // One "Video" per file the textures and the camera backgrounds use,
    // named after the file (a texture's without its extension), numbered
    // where two files share a name. A camera keeps the name of its
    // background's media (none without a background file).
    // Names the media the textures and camera backgrounds use (before the
    // summary, which counts them).
    void CollectMedia() {
        videos.clear();
        std::map<std::string, std::string> name_of_path;
        std::set<std::string> names;
        auto media_name = [&](const char* file, const char* relative, bool extension) {
            const std::string path = file && *file ? FbxPathUtils::Clean(file).Buffer() : "";
            if (path.empty()) return std::string();
            auto known = name_of_path.find(path);
            if (known != name_of_path.end()) return known->second;
            std::string base =
                path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
            if (!extension && base.find('.') != std::string::npos) base = base.substr(0, base.rfind('.'));
            if (base.empty()) return std::string();
            std::string name = base;
            for (int k = 1; names.count(name); k++) name = base + std::to_string(k);
            names.insert(name);
            name_of_path[path] = name;
            videos.push_back({name, path, RelativeFileName(path, relative)});
            return name;
        };
        // Each texture and camera keeps the name of its media (none without
        // a file).
        for (int i = 0; i < scene->GetSrcObjectCount<FbxFileTexture>(); i++) {
            FbxFileTexture* t = scene->GetSrcObject<FbxFileTexture>(i);
            t->SetMediaName(media_name(t->GetFileName(), t->GetRelativeFileName(), false).c_str());
        }
        for (int i = 0; i < scene->GetSrcObjectCount<FbxCamera>(); i++) {
            FbxCamera* camera = scene->GetSrcObject<FbxCamera>(i);
            camera->SetBackgroundMediaName(media_name(camera->GetBackgroundFileName(), nullptr, true).c_str());
        }
    }

    // A media file's name relative to the folder of the file being written
    // (the path itself when it lies elsewhere); a write into memory or into
    // another writer's file has no folder and keeps the texture's own
    // relative name.
    std::string RelativeFileName(const std::string& path, const char* own) const {
        const std::string& file = target.GetPath();
        if (!target.IsOpen() || file.empty() || !own_file) return own && *own ? own : path;
        const FbxString folder = FbxPathUtils::GetFolderName(file.c_str());
        return FbxPathUtils::GetRelativeFilePath(folder.Buffer(), FbxPathUtils::GetFullPath(path.c_str()).Buffer())
            .Buffer();
    }
    bool own_file = false;

    // The "Media" section; answers the number of media written.
    int WriteMedia(bool embed) {
        Begin("Media");
        Begin("Video");
        for (const Video& v : videos) {
            Begin("Video");
            w->ValueS(v.name.c_str());
            FieldS("Type", "Clip");
            WriteVideoFile(v, embed);
            End(true);
        }
        End(true);
        End(true);
        return (int)videos.size();
    }

    // A clip's file names; with the embed flag, binary files carry the
    // file's bytes too (text files only name it).
    bool WriteVideoFile(const Video& v, bool embed) {
        const bool inside = embed && Binary();
        if (inside) {
            FieldI("Version", 101);
            FieldI("OriginalFormat", 1);
            FieldS("OriginalFilename", v.path.c_str());
        }
        FieldS("Filename", v.path.c_str());
        FieldS("RelativeFilename", v.relative.c_str());
        return !inside || FbxWriteEmbeddedContent(*this, {}, v.path.c_str(), v.relative.c_str(), FbxVideo::ClassId);
    }

    void WriteTexture(const FbxFileTexture* t) {
        Begin("Texture");
        w->ValueS(t->GetName());
        FieldS("Type", t->GetTextureTypeName());
        FieldI("Version", 202);
        FieldS("TextureName", t->GetName());
        FieldS("Media", t->GetMediaName());
        const FbxDouble3 translation = t->Translation.Get(), scaling = t->Scaling.Get();
        Begin("Translation");
        for (int k = 0; k < 2; k++) w->ValueD(translation[k]);
        End(false);
        Begin("Scaling");
        for (int k = 0; k < 2; k++) w->ValueD(scaling[k]);
        End(false);
        Begin("ModelUVTranslation");
        for (int k = 0; k < 2; k++) w->ValueD(t->GetUVTranslation()[k]);
        End(false);
        Begin("ModelUVScaling");
        for (int k = 0; k < 2; k++) w->ValueD(t->GetUVScaling()[k]);
        End(false);
        Field3D("Rotation", t->Rotation.Get());
        FieldD("TextureAlpha", t->Alpha.Get());
        FieldS("Texture_Alpha_Source", FbxTextureAlphaSourceName(t->GetAlphaSource()));
        FieldInts("Cropping", {t->GetCropping0(), t->GetCropping1(), t->GetCropping2(), t->GetCropping3()});
        FieldS("Texture_Mapping_Type", FbxTextureMappingTypeName(t->GetMappingType()));
        FieldS("Texture_Planar_Mapping_Normal", FbxTexturePlanarNormalName(t->GetPlanarMappingNormal()));
        FieldI("SwapUV", t->GetSwapUV() ? 1 : 0);
        FieldI("MaterialMode", (int)t->GetMaterialUse());
        FieldS("TextureUse", FbxTextureUseName((int)t->GetTextureUse()));
        FieldI("WrapU", t->WrapModeU.Get());
        FieldI("WrapV", t->WrapModeV.Get());
        FieldI("BlendMode", t->CurrentTextureBlendMode.Get());
        auto keyed = texture_channels.find(t);
        if (keyed != texture_channels.end())
            WriteAnimatedList(keyed->second.data(), {"Translation", "Rotation", "Scaling", "Alpha"}, {0, 1, 2, 3});
        End(true);
    }

    // "AnimatedProperty" and "Animated", each naming the keyed channels in
    // the order given (indices into the flags); nothing when none is keyed.
    void WriteAnimatedList(const bool* flags, std::initializer_list<const char*> names,
                           std::initializer_list<int> order) {
        std::vector<const char*> listed;
        auto name = names.begin();
        for (int k : order) {
            if (flags[k]) listed.push_back(name[k]);
        }
        if (listed.empty()) return;
        for (const char* field : {"AnimatedProperty", "Animated"}) {
            Begin(field);
            for (const char* n : listed) w->ValueS(n);
            End(false);
        }
    }

    // Fills the channel tables: the texture transforms and material colours
    // keyed on X, Y or Z. Alpha, opacity, shininess and reflectivity are
    // single values the test does not cover: never set.
    void FillChannelTables() {
        texture_channels.clear();
        material_channels.clear();
        for (int i = 0; i < scene->GetSrcObjectCount<FbxTexture>(); i++) {
            const FbxTexture* t = scene->GetSrcObject<FbxTexture>(i);
            std::array<bool, 4>& flags = texture_channels[t];
            flags = {KeyedColor(t, "Translation"), KeyedColor(t, "Rotation"), KeyedColor(t, "Scaling"), false};
        }
        for (int i = 0; i < scene->GetSrcObjectCount<FbxSurfaceMaterial>(); i++) {
            const FbxSurfaceMaterial* m = scene->GetSrcObject<FbxSurfaceMaterial>(i);
            std::array<bool, 7>& flags = material_channels[m];
            flags = {KeyedColor(m, "AmbientColor"),
                     KeyedColor(m, "DiffuseColor"),
                     KeyedColor(m, "SpecularColor"),
                     KeyedColor(m, "EmissiveColor"),
                     false,
                     false,
                     false};
        }
    }

    // The textures of the node's materials, in material order, written in
    // place; a polygon's texture id is its material's texture (-1: none).
    void WriteTextures(FbxNode* node, FbxMesh& mesh) {
        std::vector<FbxFileTexture*> textures;
        std::vector<int> texture_of_material;
        for (int i = 0; i < node->GetSrcObjectCount<FbxSurfaceMaterial>(); i++) {
            FbxFileTexture* t = DiffuseTexture(node->GetSrcObject<FbxSurfaceMaterial>(i));
            int at = -1;
            for (size_t k = 0; t && k < textures.size() && at < 0; k++)
                if (textures[k] == t) at = (int)k;
            if (t && at < 0) {
                at = (int)textures.size();
                textures.push_back(t);
                WriteTexture(t);
            }
            texture_of_material.push_back(at);
        }
        texture_ids.clear();
        model_textures.assign(textures.begin(), textures.end());
        if (textures.empty()) return;
        FbxLayerElementMaterial* e = mesh.GetElementMaterial(0);
        for (int p = 0; p < mesh.GetPolygonCount(); p++) {
            int m = 0;
            if (e && e->GetIndexArray().GetCount() > 0) {
                const int at = e->GetMappingMode() == FbxLayerElement::eByPolygon ? p : 0;
                m = at < e->GetIndexArray().GetCount() ? e->GetIndexArray().GetAt(at) : 0;
            }
            texture_ids.push_back(m >= 0 && m < (int)texture_of_material.size() ? texture_of_material[m] : -1);
        }
    }
    std::vector<int> texture_ids;
    // The mesh's "TextureMode" (empty: none written).
    std::string texture_mode;
    // The "Texture" blocks of the model being written, in order: what the
    // texture ids of its layers count in.
    std::vector<const FbxFileTexture*> model_textures;
    // The geometry's diffuse texture elements with their layers, and for
    // each the block every texture of its direct array went to (-1: none).
    std::vector<std::pair<FbxLayer*, FbxLayerElementTexture*>> texture_layers;
    std::vector<std::vector<int>> layer_blocks;

    // The diffuse texture elements of the geometry's layers, in layer
    // order, with their layers.
    static std::vector<std::pair<FbxLayer*, FbxLayerElementTexture*>> TextureLayers(FbxGeometry& g) {
        std::vector<std::pair<FbxLayer*, FbxLayerElementTexture*>> out;
        for (int l = 0; l < g.GetLayerCount(); l++)
            if (FbxLayerElementTexture* e = g.GetLayer(l)->GetTextures(FbxLayerElement::eTextureDiffuse))
                out.emplace_back(g.GetLayer(l), e);
        return out;
    }

    // A "Texture" block for every file texture of the element, in place.
    std::vector<int> WriteElementTextures(FbxLayerElementTexture& e) {
        std::vector<int> blocks;
        for (int i = 0; i < e.GetDirectArray().GetCount(); i++) {
            const FbxFileTexture* t = FbxCast<FbxFileTexture>(e.GetDirectArray().GetAt(i));
            blocks.push_back(t ? (int)model_textures.size() : -1);
            if (!t) continue;
            WriteTexture(t);
            model_textures.push_back(t);
        }
        return blocks;
    }

    // Whether the geometry's layer 0 holds its first diffuse textures: they
    // then belong to the body, the other texture layers to "GeometryLayer"
    // blocks.
    bool BodyTextures(FbxGeometry& g) const {
        return !texture_layers.empty() && texture_layers.front().first == g.GetLayer(0);
    }

    // The model's "Texture" blocks, in place: every layer's diffuse
    // textures, layer by layer (a texture two layers use is written for
    // each). A mesh whose layer 0 holds no diffuse textures shows those of
    // its materials first, their polygons' ids following the materials.
    void WriteGeometryTextures(FbxNode* node, FbxGeometry& g) {
        model_textures.clear();
        texture_ids.clear();
        texture_mode.clear();
        layer_blocks.clear();
        texture_layers = TextureLayers(g);
        FbxMesh* mesh = FbxCast<FbxMesh>(&g);
        const bool body = BodyTextures(g);
        if (mesh && !body) WriteTextures(node, *mesh);
        const bool material_textures = !model_textures.empty();
        for (const auto& [layer, e] : texture_layers) layer_blocks.push_back(WriteElementTextures(*e));
        if (!mesh) return;
        if (body) {
            BodyTextureIds(*mesh);
        } else if (material_textures) {
            texture_mode = "ByPolygon";
        } else if (!model_textures.empty()) {
            // The textures of further layers alone feed no material.
            texture_mode = "ByPolygon";
            texture_ids.assign(mesh->GetPolygonCount(), -1);
        }
    }

    // The texture ids of layer 0's diffuse element: its index of every
    // polygon, or one for the whole model. Our reader gives a model without
    // an id its last block, so a whole-model texture that is not the last
    // still names its block.
    void BodyTextureIds(FbxMesh& mesh) {
        FbxLayerElementTexture& e = *texture_layers.front().second;
        const std::vector<int>& blocks = layer_blocks.front();
        const auto block = [&](int item) {
            const int k = e.GetReferenceMode() == FbxLayerElement::eDirect
                              ? item
                              : (item < e.GetIndexArray().GetCount() ? e.GetIndexArray().GetAt(item) : -1);
            return k >= 0 && k < (int)blocks.size() ? blocks[(size_t)k] : -1;
        };
        if (e.GetMappingMode() == FbxLayerElement::eByPolygon) {
            texture_mode = "ByPolygon";
            for (int p = 0; p < mesh.GetPolygonCount(); p++) texture_ids.push_back(block(p));
        } else if (e.GetMappingMode() == FbxLayerElement::eAllSame) {
            texture_mode = "ByModel";
            const int b = block(0);
            if (b >= 0 && b != (int)model_textures.size() - 1) texture_ids.push_back(b);
        }
    }

    // One "GeometryLayer" block per texture layer other than the body's,
    // numbered from 0, each with its texture and UV information; false when
    // a layer's textures cannot be written (its block then holds its number
    // alone).
    bool WriteGeometryLayers(FbxGeometry& g) {
        bool ok = true;
        int index = 0;
        const bool skip_first = g.GetAttributeType() == FbxNodeAttribute::eMesh && BodyTextures(g);
        for (size_t t = skip_first ? 1 : 0; t < texture_layers.size(); t++) {
            Begin("GeometryLayer");
            FieldI("LayerIndex", index++);
            ok = WriteLayerTextureInfo(g, t) && ok;
            End(true);
        }
        return ok;
    }

    bool WriteLayerTextureInfo(FbxGeometry& g, size_t t) {
        FbxLayer& layer = *texture_layers[t].first;
        FbxLayerElementTexture& e = *texture_layers[t].second;
        const std::vector<int>& blocks = layer_blocks[t];
        FbxMesh* mesh = FbxCast<FbxMesh>(&g);
        const int mapping = (int)e.GetMappingMode();
        const int ids = e.GetIndexArray().GetCount();
        if (mapping != FbxLayerElement::eNone && mapping != FbxLayerElement::eAllSame &&
            (mapping != FbxLayerElement::eByPolygon || !mesh))
            return false;
        if (e.GetReferenceMode() != FbxLayerElement::eIndexToDirect) return false;
        if ((mapping == FbxLayerElement::eAllSame && ids > 1) ||
            (mapping == FbxLayerElement::eByPolygon && ids != mesh->GetPolygonCount()))
            return false;
        Begin("LayerTextureInfo");
        FieldI("TextureBlendMode", (int)e.GetBlendMode());
        FieldI("TextureMode", mapping == FbxLayerElement::eByPolygon ? 6
                              : mapping == FbxLayerElement::eAllSame ? 2
                                                                     : 0);
        FieldI("TextureIdCount", ids);
        // The ids count in the model's texture blocks, as our reader takes
        // them: the layer's own blocks follow those of earlier layers.
        std::vector<int> values;
        for (int i = 0; i < ids; i++) {
            const int k = e.GetIndexArray().GetAt(i);
            values.push_back(k >= 0 && k < (int)blocks.size() && blocks[(size_t)k] >= 0 ? blocks[(size_t)k] : 0);
        }
        FieldInts("TextureId", values);
        // The layer's UVs, when they map as the layout can say: by control
        // point or by polygon corner, directly or through indices.
        FbxLayerElementUV* uv = layer.GetUVs(FbxLayerElement::eTextureDiffuse);
        int uv_mapping = uv ? (int)uv->GetMappingMode() : 0;
        const bool direct = uv && uv->GetReferenceMode() == FbxLayerElement::eDirect;
        const bool indexed = uv && uv->GetReferenceMode() == FbxLayerElement::eIndexToDirect;
        const int used = !uv ? 0 : direct ? uv->GetDirectArray().GetCount() : uv->GetIndexArray().GetCount();
        if (!(direct || indexed) ||
            (uv_mapping == FbxLayerElement::eByControlPoint && used != g.GetControlPointsCount()) ||
            (uv_mapping == FbxLayerElement::eByPolygonVertex && (!mesh || used != mesh->GetPolygonVertexCount())) ||
            (uv_mapping != FbxLayerElement::eByControlPoint && uv_mapping != FbxLayerElement::eByPolygonVertex))
            uv_mapping = 0;
        FieldI("UVMode", uv_mapping == FbxLayerElement::eByControlPoint    ? (direct ? 3 : 4)
                         : uv_mapping == FbxLayerElement::eByPolygonVertex ? (direct ? 7 : 8)
                                                                           : 0);
        if (uv_mapping != 0) {
            auto& values_uv = uv->GetDirectArray();
            FieldI("UVCount", values_uv.GetCount());
            std::vector<double> pairs;
            for (int i = 0; i < values_uv.GetCount(); i++)
                pairs.insert(pairs.end(), {values_uv.GetAt(i)[0], values_uv.GetAt(i)[1]});
            FieldDoubles("UV", pairs);
            if (indexed) {
                FieldI("UVIdCount", uv->GetIndexArray().GetCount());
                std::vector<int> uv_ids;
                for (int i = 0; i < uv->GetIndexArray().GetCount(); i++) {
                    const int k = uv->GetIndexArray().GetAt(i);
                    uv_ids.push_back(k >= 0 && k < values_uv.GetCount() ? k : 0);
                }
                FieldInts("UVId", uv_ids);
            }
        }
        End(true);
        return true;
    }

    // --- models -------------------------------------------------------------------

    void WriteModels(FbxNode* node) {
        for (FbxNode* n : FbxNodesInTreeOrder(node, false)) WriteModel(n);
    }

    void WriteModel(FbxNode* node) {
        WriteModelHeader(node);
        WriteModelBody(node);
        WriteModelTransformChannels(node);
        WriteModelChildren(node);
        WriteModelEnd(node);
    }
    void WriteModelHeader(FbxNode* node) {
        Begin("Model");
        w->ValueS(node->GetName());
    }
    void WriteModelTransformChannels(FbxNode* node) { WriteTransformDefaults(node); }
    void WriteModelChildren(FbxNode* node) {
        if (node->GetChildCount() == 0) return;
        Begin("Children");
        for (int i = 0; i < node->GetChildCount(); i++) w->ValueS(node->GetChild(i)->GetName());
        End(false);
    }
    void WriteModelEnd(FbxNode*) { End(true); }

    void WriteModelBody(FbxNode* node) {
        WriteModelHead(node);
        WriteModelLookAt(node);
        WriteAnimatableProperties(node);
        WriteNodeAttribute(node);
        WriteModelProperties(node);
    }

    // The field layer's FBX 5 mode: set for every file this writer creates,
    // and the writers embedding pose scenes set it for theirs. In it models
    // carry no "Properties" block and curves are stored as key lists of
    // version 4004 (4005 outside it).
    int KeyVersion() const { return io.GetFbx5Mode() ? 4004 : 4005; }
    // Written inside another writer's file.
    bool nested = false;

    // The node's properties that are not animatable, then those of its
    // attribute, each as a field of its name; only outside the FBX 5 mode.
    void WriteModelProperties(FbxNode* node) {
        if (io.GetFbx5Mode()) return;
        FbxModelPropertiesFromPivotsAndLimits(*node);
        WritePropertiesBlock(node);
    }
    void WritePropertiesBlock(FbxNode* node) {
        Begin("Properties");
        FieldI("Version", 100);
        FbxObject* attribute = node->GetSrcObject<FbxNodeAttribute>(0);
        for (FbxObject* o : {(FbxObject*)node, attribute}) {
            if (!o) continue;
            for (FbxProperty p = o->GetFirstProperty(); p.IsValid(); p = o->GetNextProperty(p)) {
                if (p.GetFlag(FbxPropertyFlags::eAnimatable)) continue;
                Begin(p.GetHierarchicalName().Buffer());
                WritePropertyValue(p);
                End(false);
            }
        }
        End(true);
    }
    // A property's value by its type; types the block has no form for
    // give the field no value.
    void WritePropertyValue(const FbxProperty& p) {
        const FbxValue* v = p.RawValue();
        switch (p.GetPropertyDataType().GetType()) {
        case eFbxBool: w->ValueI(p.Get<bool>() ? 1 : 0); break;
        case eFbxInt:
        case eFbxEnum: w->ValueI(p.Get<int>()); break;
        case eFbxFloat: w->ValueF((float)p.Get<double>()); break;
        case eFbxDouble: w->ValueD(p.Get<double>()); break;
        case eFbxDouble3:
            for (int k = 0; k < 3; k++) w->ValueD(p.Get<FbxDouble3>()[k]);
            break;
        case eFbxDouble4:
        case eFbxDouble4x4:
            for (int k = 0; v && k < (p.GetPropertyDataType().GetType() == eFbxDouble4 ? 4 : 16); k++)
                w->ValueD(v->d[k]);
            break;
        case eFbxString: w->ValueS(p.Get<FbxString>().Buffer()); break;
        case eFbxTime: w->ValueL(Time(p.Get<FbxTime>())); break;
        case eFbxDistance:
            if (v) {
                w->ValueF((float)v->d[0]);
                w->ValueS(v->s.c_str());
            }
            break;
        default: break;
        }
    }
    void WriteModelLookAt(FbxNode* node) { FbxWriteModelTargets(*this, *node); }

    // The user-defined properties of a node, in depth-first order.
    static std::vector<FbxProperty> UserProperties(FbxNode* node) {
        std::vector<FbxProperty> out;
        for (FbxProperty p = node->GetFirstProperty(); p.IsValid(); p = node->GetNextProperty(p))
            if (p.GetFlag(FbxPropertyFlags::eUserDefined)) out.push_back(p);
        return out;
    }

    static FbxString Stripped(const FbxProperty& p) {
        FbxString name = p.GetName();
        FbxWriterFbx5::StripTypeSuffix(name);
        return name;
    }

    static bool KeyedColor(const FbxObject* o, const char* property) {
        for (const char* channel : {"X", "Y", "Z"})
            if (FbxWriterFbx5::HasKeyedChannel(o, property, channel)) return true;
        return false;
    }
    static bool Animated(const FbxObject* o, const char* type) {
        return FbxWriterFbx5::HasAnimatedPropertyOfType(o, nullptr, nullptr, FbxGetDataTypeFromName(type));
    }

    // The channels a model animates, by their internal and their property
    // names, then a block per user-defined property.
    void WriteAnimatableProperties(FbxNode* node) {
        std::vector<std::pair<std::string, std::string>> entries = {{"mTranslationProperty", "Lcl Translation"},
                                                                    {"mRotationProperty", "Lcl Rotation"},
                                                                    {"mScalingProperty", "Lcl Scaling"}};
        // The attribute's animated values, by kind (a switcher has none).
        FbxNodeAttribute* a = node->GetNodeAttribute();
        if (Animated(node, "Visibility")) entries.emplace_back("mVisibilityProperty", "Visibility");
        if (FbxCast<FbxLight>(a)) {
            if (KeyedColor(a, "Color")) entries.emplace_back("mLightColor", "Color");
        } else if (FbxCast<FbxCameraSwitcher>(a)) {
        } else if (FbxCast<FbxCamera>(a)) {
            if (KeyedColor(a, "BackgroundColor")) entries.emplace_back("mBackColorProperty", "BackgroundColor");
        } else if (FbxMarker* marker = FbxCast<FbxMarker>(a)) {
            // The marker carries its own values, each of a type of its own.
            if (marker->GetType() == FbxMarker::eOptical && Animated(a, "Occlusion"))
                entries.emplace_back("Occlusion", "Occlusion");
            for (const char* reach : {"IK Reach Translation", "IK Reach Rotation"})
                if (marker->GetType() == FbxMarker::eEffectorIK && Animated(a, reach))
                    entries.emplace_back(reach, reach);
        }
        const std::vector<FbxProperty> user = UserProperties(node);
        for (const FbxProperty& p : user) {
            const std::string name = Stripped(p).Buffer();
            entries.emplace_back(name, name);
        }
        Begin("AnimatedProperty");
        for (const auto& e : entries) w->ValueS(e.first.c_str());
        End(false);
        Begin("Animated");
        for (const auto& e : entries) w->ValueS(e.second.c_str());
        End(false);
        for (const FbxProperty& p : user) {
            Begin("UserProperty");
            FieldS("Name", Stripped(p).Buffer());
            FieldS("Type", p.GetPropertyDataType().GetName());
            FieldS("Label", *p.GetLabel() ? p.GetLabel() : p.GetName().Buffer());
            if (p.HasMinLimit() && p.GetMinLimit() > -HUGE_VAL) FieldD("Min", p.GetMinLimit());
            if (p.HasMaxLimit() && p.GetMaxLimit() < HUGE_VAL) FieldD("Max", p.GetMaxLimit());
            End(true);
        }
    }

    // The version, layer and take flags, visibility, shading, culling and
    // limits of a model.
    void WriteModelHead(FbxNode* node) {
        WriteModelVersion(node);
        WriteModelTakeFlags(node);
        WriteModelShading(node);
        WriteModelCulling(node);
        WriteModelLimits(node);
    }
    void WriteModelVersion(FbxNode*) { FieldI("Version", 194); }
    void WriteModelTakeFlags(FbxNode*) {
        FieldI("MultiLayer", 0);
        FieldI("MultiTake", 0);
    }
    void WriteModelShading(FbxNode* node) {
        if (!node->GetVisibility()) FieldS("Hidden", "True");
        static const char kShading[] = {0, 'W', 'F', 'Y', 'T', 'U'};
        const int shading = (int)node->mShadingMode;
        if (shading >= 1 && shading <= 5) {
            Begin("Shading");
            w->ValueC(kShading[shading]);
            End(false);
        }
    }
    void WriteModelCulling(FbxNode* node) {
        FieldS("Culling", node->mCullingType == FbxNode::eCullingOnCCW  ? "CullingOnCCW"
                          : node->mCullingType == FbxNode::eCullingOnCW ? "CullingOnCW"
                                                                        : "CullingOff");
    }

    // The limits of translation, rotation and scaling: whether each is
    // automatic (inactive), and for the others their switches, defaults,
    // bounds and (rotation) order, axis and axis length, each value only
    // where it differs from the neutral one.
    void WriteModelLimits(FbxNode* node) {
        FbxNodeLimitsEditor limits(node);
        static const char kKinds[] = "TRS";
        static const char kAxes[] = "XYZ";
        bool automatic[3];
        Begin("Limits");
        for (int k = 0; k < 3; k++) {
            automatic[k] = limits.GetAuto(k);
            FieldI((std::string(1, kKinds[k]) + "Auto").c_str(), automatic[k] ? 1 : 0);
        }
        for (int k = 0; k < 3; k++)
            if (!automatic[k]) FieldI((std::string(1, kKinds[k]) + "Enable").c_str(), limits.GetEnable(k) ? 1 : 0);
        using Get = FbxVector4 (FbxNodeLimitsEditor::*)(int) const;
        const std::pair<const char*, Get> values[] = {{"Default", &FbxNodeLimitsEditor::GetDefault},
                                                      {"Min", &FbxNodeLimitsEditor::GetMin},
                                                      {"Max", &FbxNodeLimitsEditor::GetMax}};
        for (const auto& [suffix, get] : values)
            for (int k = 0; k < 3; k++) {
                if (automatic[k]) continue;
                const FbxVector4 v = (limits.*get)(k);
                const double neutral = k == FbxNodeLimitsEditor::eScaling ? 1.0 : 0.0;
                for (int c = 0; c < 3; c++)
                    if (!(v[c] == neutral)) FieldD((std::string(1, kKinds[k]) + kAxes[c] + suffix).c_str(), v[c]);
            }
        if (!automatic[FbxNodeLimitsEditor::eRotation]) {
            if (limits.GetRotationType() != 1) FieldI("RType", limits.GetRotationType());
            if (limits.GetRotationClampType() != 0) FieldI("RClampType", limits.GetRotationClampType());
            const FbxVector4 axis = limits.GetRotationAxis();
            for (int c = 0; c < 3; c++)
                if (axis[c] != 0.0) FieldD((std::string("R") + kAxes[c] + "Axis").c_str(), axis[c]);
            if (limits.GetAxisLength() != 1.0) FieldD("AxisLen", limits.GetAxisLength());
        }
        End(true);
    }

    void WriteNodeAttribute(FbxNode* node) {
        FbxNodeAttribute* a = node->GetNodeAttribute();
        const bool model = Option("Export|AdvOptGrp|Fbx|Model", true);
        if (!a) return WriteNull(nullptr);
        switch (a->GetAttributeType()) {
        case FbxNodeAttribute::eSkeleton: WriteSkeleton(*(FbxSkeleton*)a); return;
        case FbxNodeAttribute::eMesh:
            if (model) {
                WriteMesh(node, *(FbxMesh*)a);
                return;
            }
            break;
        case FbxNodeAttribute::eNurbs:
        case FbxNodeAttribute::eNurbsSurface:
            if (model && WriteNurbs(node, *(FbxGeometry*)a)) return;
            break;
        case FbxNodeAttribute::ePatch:
            if (model && WritePatch(node, *FbxCast<FbxPatch>(a))) return;
            break;
        case FbxNodeAttribute::eCamera: WriteCamera(node, *(FbxCamera*)a); return;
        case FbxNodeAttribute::eCameraSwitcher: WriteCameraSwitcher(*FbxCast<FbxCameraSwitcher>(a)); return;
        case FbxNodeAttribute::eLight: WriteLight(*(FbxLight*)a); return;
        case FbxNodeAttribute::eNull: WriteNull(FbxCast<FbxNull>(a)); return;
        case FbxNodeAttribute::eMarker: WriteMarker(*FbxCast<FbxMarker>(a)); return;
        case FbxNodeAttribute::eOpticalReference: WriteOpticalReference(); return;
        // The layout has no body for the other kinds (a stereo camera among
        // them): the model is written without one, or as a plain null when
        // the models' contents are left out.
        default:
            if (model) return;
            break;
        }
        WriteNull(nullptr);
    }

    void WriteNull(FbxNull* null) {
        FieldS("Type", "Null");
        FieldS("TypeFlags", "Null");
        Begin("Properties");
        FieldI("Version", 100);
        FieldD("Size", null ? null->Size.Get() : 100.0);
        End(true);
    }

    // A marker: its look, size and colour.
    void WriteMarker(FbxMarker& marker) {
        if (marker.GetType() >= FbxMarker::eStandard && marker.GetType() <= FbxMarker::eEffectorIK)
            FieldS("Type", marker.GetTypeName());
        FieldS("TypeFlags", "Marker");
        Begin("Properties");
        FieldI("Version", 100);
        FieldI("Look", marker.Look.Get());
        FieldD("Size", marker.Size.Get());
        const FbxDouble3 color = PropertyDouble3(&marker, "Color", FbxDouble3(0.8, 0.8, 0.8));
        Begin("Color");
        for (int k = 0; k < 3; k++) w->ValueD(color[k]);
        End(false);
        FieldI("ShowLabel", marker.ShowLabel.Get() ? 1 : 0);
        End(true);
        // An animated reach goes with the take instead.
        if (marker.GetType() == FbxMarker::eEffectorIK) {
            if (!Animated(&marker, "IK Reach Translation"))
                FieldD("IKReachTranslation", marker.GetIKReachTranslation());
            if (!Animated(&marker, "IK Reach Rotation")) FieldD("IKReachRotation", marker.GetIKReachRotation());
        }
        // The colour once more, as the default values of its channels.
        Begin("Channel");
        w->ValueS("Color");
        for (int k = 0; k < 3; k++) {
            Begin("Channel");
            w->ValueS(k == 0 ? "X" : k == 1 ? "Y" : "Z");
            FieldD("Default", color[k]);
            End(true);
        }
        End(true);
    }

    void WriteSkeleton(FbxSkeleton& s) {
        switch (s.GetSkeletonType()) {
        case FbxSkeleton::eRoot: WriteSkeletonRoot(s); break;
        case FbxSkeleton::eLimb: WriteSkeletonLimb(s); break;
        case FbxSkeleton::eLimbNode: WriteSkeletonLimbNode(s); break;
        case FbxSkeleton::eEffector: WriteSkeletonEffector(s); break;
        }
    }
    void WriteSkeletonRoot(FbxSkeleton& s) {
        FieldS("Type", "Root");
        Begin("TypeFlags");
        w->ValueS("Null");
        w->ValueS("Skeleton");
        w->ValueS("Root");
        End(false);
        Begin("Properties");
        FieldI("Version", 100);
        FieldD("Size", s.Size.Get());
        End(true);
    }
    // An effector is stored as a root.
    void WriteSkeletonEffector(FbxSkeleton& s) { WriteSkeletonRoot(s); }
    void WriteSkeletonLimb(FbxSkeleton& s) { WriteSkeletonBone(s, "Limb", true); }
    void WriteSkeletonLimbNode(FbxSkeleton& s) { WriteSkeletonBone(s, "LimbNode", false); }
    void WriteSkeletonBone(FbxSkeleton& s, const char* type, bool length) {
        FieldS("Type", type);
        FieldS("TypeFlags", "Skeleton");
        if (length) FieldD("LimbLength", s.LimbLength.Get());
        Begin("Properties");
        FieldI("Version", 100);
        FieldD("Size", s.Size.Get());
        Field3D("Color", PropertyDouble3(&s, "Color", FbxDouble3(0.8, 0.8, 0.8)));
        End(true);
    }

    void WriteLight(FbxLight& l) {
        FieldS("Type", "Light");
        FieldS("TypeFlags", "Light");
        FieldI("GeometryVersion", 123);
        FieldI("LightTypeVersion", 202);
        FieldI("LightType", l.LightType.Get());
        FieldI("CastLight", l.CastLight.Get() ? 1 : 0);
        Field3D("Color", PropertyDouble3(&l, "Color", FbxDouble3(1, 1, 1)));
        FieldD("Intensity", l.Intensity.Get());
        FieldD("ConeAngle", l.OuterAngle.Get());
        FieldD("Fog", l.Fog.Get());
    }

    // A producer camera's body comes without its leading "Type".
    void WriteCamera(FbxNode* node, FbxCamera& c, bool with_type = true) {
        if (with_type) FieldS("Type", "Camera");
        FieldS("TypeFlags", "Camera");
        FieldI("Version", 220);
        FieldS("Name", node->GetName());
        Field3D("Position", PropertyDouble3(&c, "Position"));
        Field3D("Up", PropertyDouble3(&c, "UpVector", FbxDouble3(0, 1, 0)));
        Field3D("LookAt", PropertyDouble3(&c, "InterestPosition"));
        FieldD("Roll", PropertyDouble(&c, "Roll"));
        FieldD("TurnTable", PropertyDouble(&c, "TurnTable"));
        FieldI("Type", PropertyInt(&c, "CameraProjectionType"));
        static const char* const kFormats[] = {"Custom",  "D1 NTSC", "NTSC",    "PAL",    "D1 PAL",     "HD",
                                               "640x480", "320x200", "320x240", "Custom", "Full Screen"};
        const int format = PropertyInt(&c, "CameraFormat");
        FieldS("FormatName", format >= 0 && format <= 10 ? kFormats[format] : "Custom");
        FieldI("AspectType", PropertyInt(&c, "AspectRatioMode"));
        FieldD("AspectW", PropertyDouble(&c, "AspectWidth", 320));
        FieldD("AspectH", PropertyDouble(&c, "AspectHeight", 200));
        FieldD("PixelRatio", PropertyDouble(&c, "PixelAspectRatio", 1));
        FieldD("NearPlane", PropertyDouble(&c, "NearPlane", 10));
        FieldD("FarPlane", PropertyDouble(&c, "FarPlane", 4000));
        FieldI("CameraLock", PropertyInt(&c, "LockMode"));
        const int aperture = PropertyInt(&c, "FilmFormatIndex");
        FieldS("ApertureFormat", aperture >= 0 && aperture <= 11 ? kApertureFormats[aperture] : "Custom");
        FieldI("ApertureMode", PropertyInt(&c, "ApertureMode"));
        Begin("CameraAperture");
        w->ValueD(PropertyDouble(&c, "FilmWidth", 0.816));
        w->ValueD(PropertyDouble(&c, "FilmHeight", 0.612));
        End(false);
        FieldD("SqueezeRatio", PropertyDouble(&c, "FilmSqueezeRatio", 1));
        FieldD("FocalLength", PropertyDouble(&c, "FocalLength"));
        FieldD("Aperture", PropertyDouble(&c, "FieldOfView"));
        FieldD("FieldOfViewXProperty", PropertyDouble(&c, "FieldOfViewX"));
        FieldD("FieldOfViewYProperty", PropertyDouble(&c, "FieldOfViewY"));
        FieldD("OpticalCenterXProperty", PropertyDouble(&c, "OpticalCenterX"));
        FieldD("OpticalCenterYProperty", PropertyDouble(&c, "OpticalCenterY"));
        if (c.GetBackgroundMediaName()) FieldS("Media", c.GetBackgroundMediaName());
        // The view's planes, overlays and colours: (field, property) by the
        // kind of value the field holds.
        for (const FbxCameraViewField& f : kCameraViewFields) {
            switch (f.kind) {
            case 'i': FieldI(f.field, PropertyInt(&c, f.property)); break;
            case 'd': FieldD(f.field, PropertyDouble(&c, f.property)); break;
            case '3': Field3D(f.field, PropertyDouble3(&c, f.property)); break;
            case 'f': FieldI(f.field, FbxWriterFbx5::GetCameraBackPlateFlags(c)); break;
            }
        }
        Begin("CameraAndLens");
        Begin("DepthOfField");
        w->ValueI(PropertyInt(&c, "UseDepthOfField"));
        w->ValueI(PropertyInt(&c, "FocusSource"));
        w->ValueD(PropertyDouble(&c, "FocusAngle"));
        w->ValueD(PropertyDouble(&c, "FocusDistance"));
        End(false);
        Begin("Antialiasing");
        w->ValueI(PropertyInt(&c, "UseAntialiasing"));
        w->ValueI(PropertyInt(&c, "AntialiasingMethod"));
        w->ValueD(PropertyDouble(&c, "AntialiasingIntensity"));
        End(false);
        Begin("OverSampling");
        for (const char* n : {"FrameSamplingCount", "FrameSamplingType", "UseAccumulationBuffer"})
            w->ValueI(PropertyInt(&c, n));
        End(false);
        FieldI("UseOverSamplingTime", PropertyInt(&c, "UseRealTimeDOFAndAA"));
        End(true);
    }

    // A camera switcher's body: which camera it shows.
    void WriteCameraSwitcher(FbxCameraSwitcher& switcher) {
        FieldS("AnimationMode", "Global");
        FieldI("Version", 100);
        FieldS("Name", "Camera Switcher");
        FieldI("CameraId", switcher.GetCameraIndex());
        FieldI("CameraName", 100);
    }

    // The "Switcher" block of a scene with cameras: the scene's camera
    // switcher (its model's body) and the names of the cameras it picks
    // from, in the scene's order.
    void WriteCameraSwitcherSection() {
        if (scene->GetSrcObjectCount<FbxCamera>() == 0) return;
        Begin("Switcher");
        FbxCameraSwitcher* switcher = scene->GetGlobalCameraSettings().GetCameraSwitcher();
        if (switcher && switcher->GetNode()) WriteModelBody(switcher->GetNode());
        Begin("CameraIndexName");
        for (int i = 0; i < scene->GetSrcObjectCount<FbxCamera>(); i++)
            w->ValueS(scene->GetSrcObject<FbxCamera>(i)->GetName());
        End(false);
        End(true);
    }

    // An optical reference is a marker the layout knows by its type alone.
    void WriteOpticalReference() {
        FieldS("Type", "Optical");
        FieldS("TypeFlags", "Marker");
    }

    // --- geometry ---------------------------------------------------------------

    void WriteMaterial(FbxSurfaceMaterial* m) {
        FbxString shading;
        FbxDouble3 ambient, diffuse, specular, emissive;
        double shininess, opacity, reflectivity;
        FbxWriterFbx5::GetMaterialColors(m, shading, ambient, diffuse, specular, emissive, shininess, opacity,
                                         reflectivity);
        Begin("Material");
        w->ValueS(m->GetName());
        FieldI("Version", 100);
        std::string model = shading.Buffer();
        for (char& ch : model) ch = (char)std::tolower((unsigned char)ch);
        FieldS("ShadingModel", model.c_str());
        Field3D("Ambient", ambient);
        Field3D("Diffuse", diffuse);
        Field3D("Specular", specular);
        Field3D("Emissive", emissive);
        FieldD("Shininess", shininess);
        FieldD("Alpha", opacity);
        FieldD("Reflectivity", reflectivity);
        auto keyed = material_channels.find(m);
        if (keyed != material_channels.end())
            WriteAnimatedList(keyed->second.data(),
                              {"Ambient", "Diffuse", "Specular", "Emissive", "Opacity", "Shininess", "Reflectivity"},
                              {3, 0, 1, 2, 4, 6, 5});
        End(true);
    }

    void WriteClusterLink(FbxCluster* cluster) {
        FbxNode* link = cluster->GetLink();
        if (!link) return;
        Begin("Link");
        w->ValueS(link->GetName());
        if (cluster->GetLinkMode() == FbxCluster::eAdditive) FieldS("Mode", "Additive");
        if (cluster->GetLinkMode() == FbxCluster::eTotalOne) FieldS("Mode", "Total1");
        Begin("UserData");
        w->ValueS(cluster->GetUserDataID());
        w->ValueS(cluster->GetUserData());
        End(false);
        const int n = cluster->GetControlPointIndicesCount();
        std::vector<int> indices(cluster->GetControlPointIndices(), cluster->GetControlPointIndices() + n);
        std::vector<double> weights(cluster->GetControlPointWeights(), cluster->GetControlPointWeights() + n);
        FieldInts("Indexes", indices);
        FieldDoubles("Weights", weights);
        FbxAMatrix transform, transform_link;
        cluster->GetTransformMatrix(transform);
        cluster->GetTransformLinkMatrix(transform_link);
        FieldMatrix("Transform", transform_link.Inverse() * transform);
        FieldMatrix("TransformLink", transform_link);
        // The model an additive link works against, and the parent's matrix.
        if (cluster->GetAssociateModel()) {
            FbxAMatrix transform_associate;
            cluster->GetTransformAssociateModelMatrix(transform_associate);
            Begin("AssociateModel");
            w->ValueS(cluster->GetAssociateModelName());
            FieldMatrix("Transform", transform_link.Inverse() * transform_associate);
            End(true);
        }
        if (cluster->IsTransformParentSet()) {
            FbxAMatrix parent;
            cluster->GetTransformParentMatrix(parent);
            FieldMatrix("TransformParent", parent);
        }
        End(true);
    }

    // The layout knows NURBS only: a NURBS surface goes out as a NURBS made
    // of it, a NURBS asking to be flipped as a flipped copy (the scene keeps
    // its own).
    bool WriteNurbs(FbxNode* node, FbxGeometry& g) {
        FbxGeometryConverter converter(&manager);
        FbxNurbs* nurbs = FbxCast<FbxNurbs>(&g);
        FbxNurbs* made = nullptr;
        if (auto* surface = FbxCast<FbxNurbsSurface>(&g)) nurbs = made = converter.ConvertNurbsSurfaceToNurbs(surface);
        if (!nurbs || nurbs->GetControlPointsCount() == 0) {
            if (made) made->Destroy();
            return false;
        }
        if (nurbs->GetApplyFlipUV() || nurbs->GetApplyFlipLinks()) {
            FbxNurbs* flipped = converter.FlipNurbs(nurbs, nurbs->GetApplyFlipUV(), nurbs->GetApplyFlipLinks());
            if (flipped) {
                if (made) made->Destroy();
                nurbs = made = flipped;
            }
        }
        FieldS("Type", "Nurb");
        WriteGeometryAttachments(node, *nurbs);
        FbxWriteNurbsFields(*w, *nurbs, *nurbs, false, 100);
        FieldI("Materials", node->GetSrcObjectCount<FbxSurfaceMaterial>());
        if (made) made->Destroy();
        return true;
    }

    // A patch: its attachments, then its types, counts, display, steps,
    // closed and capped flags and its points through the pivot. False for
    // a patch without control points, which gets the null body.
    // A patch type's name as a value of the open field; none for a type
    // outside the five.
    void WritePatchType(int type) {
        static const char* const kTypes[] = {"Bezier", "BezierQuadric", "Cardinal", "BSpline", "Linear"};
        if (type >= 0 && type <= 4) w->ValueS(kTypes[type]);
    }

    bool WritePatch(FbxNode* node, FbxPatch& patch) {
        if (patch.GetControlPointsCount() == 0) return false;
        FieldS("Type", "Patch");
        WriteGeometryAttachments(node, patch);
        FieldI("PatchVersion", 100);
        FieldInts("SurfaceDisplay", {patch.GetSurfaceMode(), patch.GetUStep(), patch.GetVStep()});
        Begin("PatchType");
        WritePatchType(patch.GetPatchUType());
        WritePatchType(patch.GetPatchVType());
        End(false);
        FieldInts("Dimensions", {patch.GetUCount(), patch.GetVCount()});
        FieldInts("Step", {patch.GetUStep(), patch.GetVStep()});
        FieldInts("Closed", {patch.GetUClosed() ? 1 : 0, patch.GetVClosed() ? 1 : 0});
        FieldInts("UCapped", {patch.GetUCappedBottom() ? 1 : 0, patch.GetUCappedTop() ? 1 : 0});
        FieldInts("VCapped", {patch.GetVCappedBottom() ? 1 : 0, patch.GetVCappedTop() ? 1 : 0});
        FbxAMatrix pivot;
        patch.GetPivot(pivot);
        std::vector<double> points;
        for (int i = 0; i < patch.GetControlPointsCount(); i++) {
            const FbxVector4 p = pivot.MultT(patch.GetControlPointAt(i));
            for (int c = 0; c < 3; c++) points.push_back(p[c]);
        }
        FieldDoubles("Points", points);
        FieldI("Materials", node->GetSrcObjectCount<FbxSurfaceMaterial>());
        return true;
    }

    // Materials, textures, cluster links, shapes and further texture
    // layers, written in place.
    void WriteGeometryAttachments(FbxNode* node, FbxGeometry& g) {
        const int materials = node->GetSrcObjectCount<FbxSurfaceMaterial>();
        for (int i = 0; i < materials; i++) WriteMaterial(node->GetSrcObject<FbxSurfaceMaterial>(i));
        WriteGeometryTextures(node, g);
        if (g.GetDeformerCount(FbxDeformer::eSkin) > 0)
            if (auto* skin = FbxCast<FbxSkin>(g.GetDeformer(0, FbxDeformer::eSkin)))
                for (int i = 0; i < skin->GetClusterCount(); i++) WriteClusterLink(skin->GetCluster(i));
        for (FbxShape* shape : FbxLegacyShapesOf(g)) WriteShape(*shape, shape->GetName(), g);
        WriteGeometryLayers(g);
    }

    // A blend-shape target in place: the points where it differs from its
    // base and their offsets, and for a mesh the offsets of its normals
    // where both keep one normal per control point (zeros otherwise).
    void WriteShape(const FbxShape& shape, const char* name, const FbxGeometry& base) {
        std::vector<int> indices;
        std::vector<double> deltas;
        const bool moved = FbxLegacyShapeDeltas(shape, base, indices, deltas);
        if (base.GetAttributeType() != FbxNodeAttribute::eMesh) {
            FbxWriteLegacyShapeRecord(*w, name, indices, deltas, nullptr);
            return;
        }
        std::vector<double> normals(deltas.size(), 0.0);
        FbxLayerElementNormal* a = PointNormals(shape);
        FbxLayerElementNormal* b = PointNormals(base);
        if (moved && a && b) {
            FbxAMatrix pivot;
            base.GetPivot(pivot);
            for (size_t k = 0; k < indices.size(); k++) {
                const FbxVector4 na = pivot.MultT(a->GetDirectArray().GetAt(indices[k]));
                const FbxVector4 nb = pivot.MultT(b->GetDirectArray().GetAt(indices[k]));
                for (int c = 0; c < 3; c++) normals[k * 3 + (size_t)c] = na[c] - nb[c];
            }
        }
        FbxWriteLegacyShapeRecord(*w, name, indices, deltas, &normals);
    }

    // The normals of the first layer holding some, when they are one per
    // control point given directly; else none.
    static FbxLayerElementNormal* PointNormals(const FbxGeometryBase& g) {
        FbxLayerElementNormal* e = nullptr;
        for (int l = 0; l < g.GetLayerCount() && !e; l++) e = g.GetLayer(l)->GetNormals();
        if (!e || e->GetMappingMode() != FbxLayerElement::eByControlPoint ||
            e->GetReferenceMode() != FbxLayerElement::eDirect ||
            e->GetDirectArray().GetCount() != g.GetControlPointsCount())
            return nullptr;
        return e;
    }

    void WriteMesh(FbxNode* node, FbxMesh& mesh) {
        const int points = mesh.GetControlPointsCount();
        if (points == 0) return;
        const int materials = node->GetSrcObjectCount<FbxSurfaceMaterial>();
        WriteGeometryAttachments(node, mesh);
        FieldI("GeometryVersion", 123);
        FbxAMatrix pivot;
        mesh.GetPivot(pivot);
        WriteMeshVertices(mesh, pivot);
        WriteMeshNormals(mesh, pivot);
        WriteMeshMaterialAssignation(mesh, materials);
        WriteMeshTextureIds();
        WriteMeshPolygonVertexIndex(mesh);
        WriteMeshPolygonGroups(mesh);
        WriteMeshUVInfo(mesh);
        WriteMeshVertexColors(mesh);
    }

    // The control points through the geometry's pivot.
    void WriteMeshVertices(FbxMesh& mesh, const FbxAMatrix& pivot) {
        std::vector<double> values;
        for (int i = 0; i < mesh.GetControlPointsCount(); i++) {
            const FbxVector4 p = pivot.MultT(mesh.GetControlPointAt(i));
            for (int c = 0; c < 3; c++) values.push_back(p[c]);
        }
        FieldDoubles("Vertices", values);
    }

    // The texture of each polygon, or of the whole model.
    void WriteMeshTextureIds() {
        if (texture_mode.empty()) return;
        FieldS("TextureMode", texture_mode.c_str());
        if (texture_mode == "ByPolygon" || !texture_ids.empty()) FieldInts("TextureId", texture_ids);
        texture_ids.clear();
        texture_mode.clear();
    }

    // Each polygon's control points, its last one as its complement.
    void WriteMeshPolygonVertexIndex(FbxMesh& mesh) {
        std::vector<int> polygon_vertices;
        for (int p = 0; p < mesh.GetPolygonCount(); p++)
            for (int k = 0; k < mesh.GetPolygonSize(p); k++) {
                const int v = mesh.GetPolygonVertex(p, k);
                polygon_vertices.push_back(k == mesh.GetPolygonSize(p) - 1 ? ~v : v);
            }
        if (!polygon_vertices.empty()) FieldInts("PolygonVertexIndex", polygon_vertices);
    }

    // The polygons' groups, when they are not all in one.
    void WriteMeshPolygonGroups(FbxMesh& mesh) {
        std::vector<int> groups;
        bool grouped = false;
        for (int p = 0; p < mesh.GetPolygonCount(); p++) {
            groups.push_back(mesh.GetPolygonGroup(p));
            grouped = grouped || groups.back() != groups.front();
        }
        if (grouped) FieldInts("PolygonGroup", groups);
    }

    // Per-item values of an element whose reference goes through an index
    // array: the old layout has no index array for normals, so the values
    // are written in mapping order.
    template <class T> static std::vector<T> MappedValues(FbxLayerElementTemplate<T>& e) {
        std::vector<T> out;
        auto& direct = e.GetDirectArray();
        if (e.GetReferenceMode() == FbxLayerElement::eDirect) {
            for (int i = 0; i < direct.GetCount(); i++) out.push_back(direct.GetAt(i));
            return out;
        }
        auto& index = e.GetIndexArray();
        for (int i = 0; i < index.GetCount(); i++) {
            const int k = index.GetAt(i);
            out.push_back(k >= 0 && k < direct.GetCount() ? direct.GetAt(k) : T());
        }
        return out;
    }

    void WriteMeshNormals(FbxMesh& mesh, const FbxAMatrix& pivot) {
        FbxLayerElementNormal* e = nullptr;
        for (int l = 0; l < mesh.GetLayerCount() && !e; l++) e = mesh.GetLayer(l)->GetNormals();
        if (!e) return;
        std::vector<double> values;
        for (const FbxVector4& n : MappedValues(*e)) {
            const FbxVector4 r = pivot.MultR(n);
            for (int c = 0; c < 3; c++) values.push_back(r[c]);
        }
        FieldDoubles("Normals", values);
    }

    void WriteMeshMaterialAssignation(FbxMesh& mesh, int materials) {
        FbxLayer* layer = mesh.GetLayer(0);
        FbxLayerElementMaterial* e = layer ? layer->GetMaterials() : nullptr;
        const int mapping = e ? (int)e->GetMappingMode() : 0;
        const int count = mapping == FbxLayerElement::eByControlPoint ? mesh.GetControlPointsCount()
                          : mapping == FbxLayerElement::eByPolygon    ? mesh.GetPolygonCount()
                                                                      : 1;
        FieldS("MaterialAssignation", mapping == FbxLayerElement::eByControlPoint ? "ByVertice"
                                      : mapping == FbxLayerElement::eByPolygon    ? "ByPolygon"
                                                                                  : "AllSame");
        std::vector<int> values;
        const bool indexed =
            e && e->GetReferenceMode() != FbxLayerElement::eDirect && e->GetIndexArray().GetCount() > 0;
        for (int i = 0; i < count; i++) {
            if (materials == 0)
                values.push_back(0);
            else if (indexed)
                values.push_back(i < e->GetIndexArray().GetCount() ? e->GetIndexArray().GetAt(i) : 0);
            else
                values.push_back(materials - 1);
        }
        FieldInts("Materials", values);
    }

    void WriteMeshUVInfo(FbxMesh& mesh) {
        Begin("GeometryUVInfo");
        FieldI("Version", 240);
        FbxLayer* layer = mesh.GetLayer(0);
        FbxLayerElementUV* uv = layer ? layer->GetUVs(FbxLayerElement::eTextureDiffuse) : nullptr;
        const int mapping = uv ? (int)uv->GetMappingMode() : 0;
        if (!uv || uv->GetDirectArray().GetCount() == 0 ||
            (mapping != FbxLayerElement::eByControlPoint && mapping != FbxLayerElement::eByPolygonVertex)) {
            FieldS("MappingInformationType", "NoMappingInformation");
            End(true);
            return;
        }
        FieldS("MappingInformationType", mapping == FbxLayerElement::eByControlPoint ? "ByVertice" : "ByPolygon");
        std::vector<double> values;
        std::vector<int> indices;
        if (mapping == FbxLayerElement::eByControlPoint) {
            for (const FbxVector2& t : MappedValues(*uv)) values.insert(values.end(), {t[0], t[1]});
        } else {
            auto& direct = uv->GetDirectArray();
            for (int i = 0; i < direct.GetCount(); i++)
                values.insert(values.end(), {direct.GetAt(i)[0], direct.GetAt(i)[1]});
            // UVs given directly need no index list: they are taken in order.
            if (uv->GetReferenceMode() != FbxLayerElement::eDirect)
                for (int i = 0; i < uv->GetIndexArray().GetCount(); i++)
                    indices.push_back(uv->GetIndexArray().GetAt(i));
        }
        FieldDoubles("TextureUV", values);
        if (!indices.empty()) FieldInts("TextureUVVerticeIndex", indices);
        End(true);
    }

    void WriteMeshVertexColors(FbxMesh& mesh) {
        FbxLayerElementVertexColor* e = nullptr;
        for (int l = 0; l < mesh.GetLayerCount() && !e; l++) e = mesh.GetLayer(l)->GetVertexColors();
        if (!e) return;
        const int mapping = (int)e->GetMappingMode();
        if (mapping != FbxLayerElement::eByControlPoint && mapping != FbxLayerElement::eByPolygonVertex) return;
        const int expected =
            mapping == FbxLayerElement::eByControlPoint ? mesh.GetControlPointsCount() : mesh.GetPolygonVertexCount();
        const bool direct = e->GetReferenceMode() == FbxLayerElement::eDirect;
        if ((direct ? e->GetDirectArray().GetCount() : e->GetIndexArray().GetCount()) != expected) return;
        Begin("VertexColorInfo");
        FieldI("Version", 100);
        FieldS("MappingInformationType", mapping == FbxLayerElement::eByControlPoint ? "ByVertice" : "ByPolygonVertex");
        std::vector<double> colors;
        for (int i = 0; i < e->GetDirectArray().GetCount(); i++) {
            const FbxColor c = e->GetDirectArray().GetAt(i);
            colors.insert(colors.end(), {c.mRed, c.mGreen, c.mBlue, c.mAlpha});
        }
        FieldDoubles("Colors", colors);
        if (!direct) {
            std::vector<int> indices;
            for (int i = 0; i < e->GetIndexArray().GetCount(); i++) indices.push_back(e->GetIndexArray().GetAt(i));
            FieldInts("ColorIndex", indices);
        }
        End(true);
    }

    // --- channels ---------------------------------------------------------------

    void WriteTransformChannels(FbxNode* node, FbxAnimLayer* layer) {
        Nest(), FbxWriteTransformChannels(io, *node, layer, KeyVersion());
    }

    // The node's channels with their defaults only: transform, visibility,
    // then the attribute's animatable properties (none for a node of no
    // scene).
    void WriteTransformDefaults(FbxNode* node) {
        FbxScene* owner = node->GetScene();
        if (!owner) return;
        WriteTransformChannels(node, nullptr);
        Begin("Channel");
        w->ValueS("Visibility");
        FieldD("Default", node->Visibility.Get());
        End(true);
        if (FbxNodeAttribute* attribute = node->GetNodeAttribute()) {
            Nest();
            FbxWritePropertyDefaultChannels(io, *attribute, *owner);
        }
    }

    void WriteModelsAnimation(FbxNode* node, FbxAnimLayer* layer) {
        for (FbxNode* n : FbxNodesInTreeOrder(node, false)) WriteModelAnimation(*n, *layer);
    }

    void WriteModelAnimation(FbxNode& node, FbxAnimLayer& layer) { WriteObjectAnimation(node, layer, "Model", false); }

    // An object's block of a take: its animated properties' channels (a
    // block with the version alone when nothing is animated).
    void WriteObjectAnimation(FbxObject& object, FbxAnimLayer& layer, const char* block, bool material) {
        Begin(block);
        w->ValueS(object.GetName());
        WriteAnimationChannels(object, layer, material);
        End(true);
    }

    // The channels of the block: a model's transform, attribute and shape
    // weights, any other object's animated properties. A material's
    // "Shininess" channel holds a hundred times the value (its keys are
    // given back exactly afterwards).
    void WriteAnimationChannels(FbxObject& object, FbxAnimLayer& layer, bool material) {
        FieldD("Version", 1.1);
        FbxShininessKeys shininess;
        if (material) shininess.Scale(object, layer, 100.0);
        Nest();
        if (FbxNode* node = FbxCast<FbxNode>(&object))
            FbxWriteTakeModelChannels(io, *node, layer, KeyVersion());
        else
            FbxWriteObjectTakeChannels(io, object, layer, KeyVersion());
        shininess.GiveBack();
    }

    // While a take is written its shapes carry the names the layout's takes
    // know them by (the shapes of a geometry other than a mesh go by number).
    void TakeShapeNames(const char* take, bool prepare) {
        std::set<FbxGeometry*> done;
        for (int i = 0; i < scene->GetNodeCount(); i++)
            if (auto* g = FbxCast<FbxGeometry>(scene->GetNode(i)->GetNodeAttribute()); g && done.insert(g).second) {
                if (prepare) {
                    g->ClearShapeNames();
                    g->PrepareShapeNames(take);
                } else {
                    g->RestoreShapeNames(take);
                    g->ClearShapeNames();
                }
            }
    }

    bool WriteTakesSection() {
        Banner("Takes and animation section");
        Begin("Takes");
        FieldS("Current", ActiveTake().c_str());
        bool ok = true;
        for (int i = 0; i < scene->GetSrcObjectCount<FbxAnimStack>(); i++) {
            FbxAnimStack* stack = scene->GetSrcObject<FbxAnimStack>(i);
            if (!std::strcmp(stack->GetName(), "Default")) continue;
            // A take the scene's take info leaves unselected is not written.
            FbxTakeInfo* take = FbxTakeInfoToWrite(*scene, *stack);
            if (!take) continue;
            FbxAnimLayer* layer = stack->GetLayerCount() > 0 ? stack->GetLayer(0) : nullptr;
            if (!layer) {
                ok = false;
                break;
            }
            Begin("Take");
            w->ValueS(stack->GetName());
            std::string file = std::string(stack->GetName()) + ".tak";
            for (char& c : file)
                if (c == ' ' || c == '\t') c = '_';
            FieldS("FileName", file.c_str());
            // Unset spans of the take info get the animation's, and keep them.
            FbxTimeSpan local, reference;
            // What the layer keys for the camera switcher's node and the node
            // tree; 0 to 1 second without keys.
            FbxTakeSpansToWrite(*take, FbxDefaultTakeSpan(*scene, layer, FbxTime(FbxTime::kTicksPerSecond)), local,
                                reference);
            FieldSpan("LocalTime", local.GetStart(), local.GetStop());
            FieldSpan("ReferenceTime", reference.GetStart(), reference.GetStop());
            if (!take->mDescription.IsEmpty()) FieldS("Comments", take->mDescription.Buffer());
            WriteThumbnail();
            Banner("Models animation");
            // The camera switcher's node first: which camera is shown when.
            if (FbxCameraSwitcher* switcher = scene->GetGlobalCameraSettings().GetCameraSwitcher())
                if (switcher->GetNode()) WriteModelAnimation(*switcher->GetNode(), *layer);
            TakeShapeNames(stack->GetName(), true);
            WriteModelsAnimation(scene->GetRootNode(), layer);
            TakeShapeNames(stack->GetName(), false);
            Banner("Textures animation");
            for (int t = 0; t < scene->GetSrcObjectCount<FbxTexture>(); t++)
                WriteObjectAnimation(*scene->GetSrcObject<FbxTexture>(t), *layer, "Texture", false);
            Banner("Materials animation");
            for (int t = 0; t < scene->GetSrcObjectCount<FbxSurfaceMaterial>(); t++)
                WriteObjectAnimation(*scene->GetSrcObject<FbxSurfaceMaterial>(t), *layer, "Material", true);
            End(true);
        }
        End(true);
        return ok;
    }

    // --- document blocks ------------------------------------------------------------

    // The scene's thumbnail in a take, its image one value per byte;
    // nothing without one.
    void WriteThumbnail() {
        if (FbxDocumentInfo* info = scene->GetDocumentInfo())
            FbxWriteThumbnailRecord(*w, info->GetSceneThumbnail(), false, nullptr);
    }

    void WriteSceneGenericPersistence() {
        const bool characters = Option("Export|AdvOptGrp|Fbx|Character", true);
        if (scene->GetPoseCount() == 0 && !scene->GetDocumentInfo() &&
            !(characters && scene->GetCharacterPoseCount() > 0))
            return;
        Begin("SceneGenericPersistence");
        if (characters) owner.WriteCharacterPoses(*scene);
        owner.WritePoses(*scene);
        WriteSceneInfo();
        End(true);
    }

    void WriteGlobalSettings() {
        Banner("Global settings");
        WriteSceneRenderSettings();
        WriteRendererSetting();
        WriteProducerCameras();
    }

    // The lighting blocks: the light settings' own ambient colour, fog and
    // shadow planes.
    void WriteSceneRenderSettings() {
        Nest();
        WriteAmbientRenderSettings();
        WriteFogOptions();
        WriteShadowPlanes();
    }
    // The global settings' ambient colour, as the FBX 6 writer has it.
    void WriteAmbientRenderSettings() { FbxWriteAmbientRenderSettings(io, *scene); }
    void WriteFogOptions() { FbxWriteFogOptions(io, scene->GetGlobalLightSettings()); }
    void WriteShadowPlanes() {
        FbxGlobalLightSettings& light = scene->GetGlobalLightSettings();
        if (light.GetShadowPlaneCount() == 0) return;
        io.FieldWriteBegin("ShadowPlanes");
        io.FieldWriteBlockBegin();
        WriteShadowPlanesBody(light);
        io.FieldWriteBlockEnd();
        io.FieldWriteEnd();
    }
    void WriteShadowPlanesBody(FbxGlobalLightSettings& light) { FbxWriteShadowPlanesBody(io, light); }

    void WriteRendererSetting() {
        Nest();
        io.FieldWriteBegin("RendererSetting");
        io.FieldWriteBlockBegin();
        io.FieldWriteC("DefaultCamera", scene->GetGlobalSettings().DefaultCamera.Get());
        io.FieldWriteI("DefaultViewingMode", scene->GetGlobalCameraSettings().GetDefaultViewingMode());
        io.FieldWriteBlockEnd();
        io.FieldWriteEnd();
    }

    // The scene's producer cameras, each a "Camera" of the "Settings" block
    // with its model's head and its camera body; their nodes are hidden
    // and drawn as wire frames, as the layout keeps them.
    void WriteProducerCameras() {
        using S = FbxGlobalCameraSettings;
        const FbxGlobalCameraSettings& cameras = scene->GetGlobalCameraSettings();
        Begin("Settings");
        for (S::EProducer p : {S::ePerspective, S::eTop, S::eFront, S::eRight, S::eLeft, S::eBack, S::eBottom}) {
            FbxCamera* camera = cameras.GetCameraProducer(p);
            FbxNode* node = camera ? camera->GetNode() : nullptr;
            if (!node) continue;
            node->SetVisibility(false);
            node->Show.Set(false);
            node->mShadingMode = FbxNode::eWireFrame;
            Begin("Camera");
            w->ValueS(S::ProducerName(p));
            WriteModelHead(node);
            WriteCamera(node, *camera, false);
            End(true);
        }
        Nest();
        io.FieldWriteI("TimeMode", FbxGetOldTimeModeValue(scene->GetGlobalSettings().GetTimeMode()));
        FbxWriteTimeSettings(io, scene->GetGlobalSettings(), false);
        End(true);
    }

    // The gobos (the images lights project) of the scene's lights, each
    // once for a file and drawing switches, and which light uses which.
    struct Gobo {
        std::string name, path;
        bool flags[3];
    };
    void WriteGoboManager() {
        std::vector<Gobo> gobos;
        std::vector<std::pair<FbxNode*, std::string>> uses;
        int k = 0;
        for (int i = 0; i < scene->GetSrcObjectCount<FbxLight>(); i++) {
            FbxLight* light = scene->GetSrcObject<FbxLight>(i);
            const std::string path = light->FileName.Get().Buffer();
            if (path.empty() || !light->GetNode()) continue;
            Gobo g{"gobo-" + std::to_string(k++),
                   path,
                   {light->DrawGroundProjection.Get(), light->DrawVolumetricLight.Get(),
                    light->DrawFrontFacingVolumetricLight.Get()}};
            std::string name = g.name;
            bool known = false;
            for (const Gobo& o : gobos)
                if (o.path == g.path && std::equal(o.flags, o.flags + 3, g.flags)) {
                    name = o.name;
                    known = true;
                    break;
                }
            if (!known) gobos.push_back(g);
            uses.emplace_back(light->GetNode(), name);
        }
        if (uses.empty()) return;
        Begin("GoboManager");
        WriteGobos(gobos, uses);
        End(true);
    }
    // The records, the last found first, then the lights' uses in order.
    void WriteGobos(const std::vector<Gobo>& gobos, const std::vector<std::pair<FbxNode*, std::string>>& uses) {
        for (auto it = gobos.rbegin(); it != gobos.rend(); ++it) {
            Begin("Gobo");
            WriteGobo(*it);
            End(true);
        }
        for (const auto& [node, name] : uses) {
            Begin("LightGobo");
            w->ValueS(node->GetName());
            w->ValueS(name.c_str());
            End(false);
        }
    }
    void WriteGobo(const Gobo& gobo) {
        FieldI("Version", 250);
        FieldS("GoboName", gobo.name.c_str());
        FieldS("GoboPath", gobo.path.c_str());
        Begin("DrawComponent");
        for (bool f : gobo.flags) w->ValueI(f ? 1 : 0);
        End(false);
    }
};

FbxWriterFbx5::FbxWriterFbx5(FbxManager& manager, FbxExporter* exporter, int id, FbxStatus& status, int mode)
    : FbxWriter(manager, id, status), impl_(std::make_unique<FbxWriterFbx5Impl>(*this, manager, status, mode)) {
    impl_->settings = &impl_->own_settings;
    impl_->header = exporter ? exporter->GetFileHeaderInfo() : nullptr;
}

FbxWriterFbx5::FbxWriterFbx5(FbxManager& manager, FbxExporter* exporter, int id, int mode)
    : FbxWriter(manager, id), impl_(std::make_unique<FbxWriterFbx5Impl>(*this, manager, GetStatus(), mode)) {
    impl_->settings = &impl_->own_settings;
    impl_->header = exporter ? exporter->GetFileHeaderInfo() : nullptr;
}

FbxWriterFbx5::~FbxWriterFbx5() = default;

FbxRecordWriting& FbxWriterFbx5::Records() { return *impl_; }

bool FbxWriterFbx5::CreateFile(const char* path) {
    if (impl_->target.IsOpen()) CloseFile();
    impl_->io.SetFbx5Mode(true);
    const FbxString full = FbxPathUtils::JoinPath(FbxGetCurrentWorkPath(), path, true);
    return impl_->io.CreateProjectWithHeader(impl_->target, full.Buffer(), impl_->Binary(), impl_->file_mode == 2,
                                             impl_->header, status_);
}

bool FbxWriterFbx5::CreateFileOnStream(FbxStream* stream, void* stream_data) {
    if (impl_->target.IsOpen()) CloseFile();
    impl_->io.SetFbx5Mode(true);
    return impl_->io.CreateProjectOnStreamWithHeader(impl_->target, stream, stream_data, impl_->Binary(),
                                                     impl_->file_mode == 2, impl_->header, status_);
}

bool FbxWriterFbx5::FileCreateInMemory() {
    if (impl_->target.IsOpen()) FileClose();
    impl_->io.CreateProjectInMemory(impl_->target, impl_->Binary(), impl_->file_mode == 2, impl_->header);
    return true;
}

std::vector<uint8_t> FbxWriterFbx5::TakeMemoryFile() { return impl_->target.TakeMemory(); }

bool FbxWriterFbx5::CloseFile() { return impl_->io.CloseProject(status_); }

bool FbxWriterFbx5::IsFileOpen() { return impl_->target.IsOpen(); }

// For the layout's own version: every node's transform channels in the
// current take, the pivots the layout cannot hold converted away, NURBS
// surfaces as NURBS and names made unique; RestoreScene gives all of it back.
bool FbxWriterFbx5::PrepareScene(FbxScene& scene) {
    if (version_ == "FBX53_MB55") impl_->prepared.Prepare(scene, GetResamplingRate());
    return false;
}

bool FbxWriterFbx5::RestoreScene(FbxScene&) {
    impl_->prepared.GiveBack();
    return version_ == "FBX53_MB55";
}

bool FbxWriterFbx5::Write(FbxDocument* document) {
    if (!document) {
        status_->SetCode(FbxStatus::eFailure, "Invalid document handle");
        return false;
    }
    FbxScene* scene = FbxCast<FbxScene>(document);
    if (!scene) {
        status_->SetCode(FbxStatus::eFailure, "Document not supported");
        return false;
    }
    FbxNumericLocaleC locale;
    // The caller's scene is left as it was.
    FbxSceneWriteState state;
    state.Take(*scene);
    PrepareScene(*scene);
    const bool ok = WriteSections(document);
    RestoreScene(*scene);
    state.GiveBack();
    return ok;
}

bool FbxWriterFbx5::WriteSections(FbxDocument* document, FbxIO& stream) {
    impl_->io.SetFbx5Mode(stream.GetFbx5Mode());
    impl_->nested = stream.GetNestedExportFlag();
    const bool ok = WriteSections(document, stream.GetWriter());
    impl_->nested = false;
    return ok;
}

bool FbxWriterFbx5::WriteSections(FbxDocument* document, FbxIOBinaryWriter* writer) {
    FbxWriterFbx5Impl& m = *impl_;
    FbxScene* scene = FbxCast<FbxScene>(document);
    if (!scene) return false;
    if (!writer && !m.target.IsOpen()) {
        status_->SetCode(FbxStatus::eFailure, "File not created");
        return false;
    }
    if (settings_) m.settings = settings_;
    m.scene = scene;
    m.videos.clear();
    const bool media = m.Option("Export|AdvOptGrp|Fbx|Texture", true);
    m.own_file = !writer && !m.nested;
    if (media) m.CollectMedia();
    // An encrypted file takes its key from the caller's password, never from
    // anything built in; the password itself is not stored.
    m.encrypted = !writer && m.file_mode == 2;
    if (m.encrypted) {
        const std::string password = m.settings->GetStringProp("Export|AdvOptGrp|Fbx|Password", "");
        if (password.empty()) {
            status_->SetCode(FbxStatus::ePasswordError,
                             "An encrypted FBX file needs a password (Export|AdvOptGrp|Fbx|Password)");
            return false;
        }
        if (!FbxMakeFileProtection(password, m.protection)) {
            status_->SetCode(FbxStatus::eFailure, "No random bytes for the encryption of the file");
            return false;
        }
    }
    std::unique_ptr<FbxRecordFile> out;
    if (writer) {
        m.Attach(writer, m.Binary(), status_);
    } else {
        out = std::make_unique<FbxRecordFile>(kFileVersion);
        m.Attach(&out->Writer(), m.Binary(), status_);
        m.WriteHeaderExtension();
    }
    // A section that left an error ends the sequence.
    auto failed = [&]() {
        if (!status_->Error()) return false;
        status_->SetCode(FbxStatus::eFailure, "Out of disk space");
        return true;
    };
    bool ok = true;
    if (media) m.WriteMedia(m.Option("Export|AdvOptGrp|Fbx|EMBEDDED", false));
    m.WriteCameraSwitcherSection();
    m.FillChannelTables();
    m.Banner("Object definitions");
    m.WriteModels(scene->GetRootNode());
    ok = !failed();
    if (ok && m.Option("Export|AdvOptGrp|Fbx|Animation", true)) {
        m.WriteTakesSection();
        ok = !failed();
    }
    m.texture_channels.clear();
    m.material_channels.clear();
    if (ok && m.Option("Export|AdvOptGrp|Fbx|Gobo", true)) {
        m.WriteGoboManager();
        ok = !failed();
    }
    const bool characters = m.Option("Export|AdvOptGrp|Fbx|Character", true);
    if (ok && characters) {
        WriteCharacters(*scene);
        ok = !failed();
    }
    if (ok) {
        m.WriteSceneGenericPersistence();
        ok = !failed();
    }
    if (ok && characters) {
        WriteConstraints(*scene);
        ok = !failed();
    }
    if (ok && m.Option("Export|AdvOptGrp|Fbx|Global_Settings", true)) {
        m.WriteGlobalSettings();
        ok = !failed();
    }
    // A file of its own is summed up whatever the sections answered.
    if (m.own_file) {
        m.WriteSummary();
        if (ok) ok = !failed();
    }
    m.scene = nullptr;
    m.Detach();
    if (writer) return ok;
    std::vector<uint8_t> bytes;
    if (!out->Finish(m.Binary(), bytes, status_)) ok = false;
    if (ok && m.encrypted && !FbxEncryptFileBody(bytes, m.protection, (uint64_t)m.io.GetHeaderEnd())) {
        status_->SetCode(FbxStatus::eFailure, "Out of disk space");
        ok = false;
    }
    if (ok && m.encrypted) FbxAppendCrcTrailer(bytes);
    m.encrypted = false;
    m.protection = FbxFileProtection();
    // The file goes out through a buffer of the size the options give.
    m.target.SetCacheSize(m.settings->GetIntProp("Export|AdvOptGrp|Cache|CacheSize", 8));
    return m.target.Deliver(bytes, ok, status_);
}

}  // namespace fbxsdk
