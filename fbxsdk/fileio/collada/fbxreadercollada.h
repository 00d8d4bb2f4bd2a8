#pragma once
// The Collada reader: COLLADA 1.4 documents (".dae") read into a scene: the
// asset's axis system and unit, the visual scene's node hierarchy with
// their transforms, cameras, lights, meshes and lines with their layer
// elements, effects, materials and image textures, skin controllers with
// clusters and a bind pose, morph controllers as blend shapes, and
// animation channels as curves. The XML is parsed with entity expansion,
// DTD loading and network access off; a document type declaration is
// refused.
#include <libxml/tree.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "fbxsdk/fileio/collada/fbxcolladautils.h"
#include "fbxsdk/fileio/fbxiopluginregistry.h"
#include "fbxsdk/fileio/fbxreader.h"
#include "fbxsdk/scene/fbxlayer.h"
#include "fbxsdk/scene/fbxtakeinfo.h"

namespace fbxsdk {

class FbxAnimCurve;
class FbxAnimLayer;
class FbxCamera;
class FbxFileTexture;
class FbxGeometry;
class FbxImporter;
class FbxLight;
class FbxMesh;
class FbxNode;
class FbxScene;
class FbxSurfaceMaterial;
class ColladaAnimationCurveData;

// What one reader holds: the parsed document, its asset, the table of the
// libraries' elements by id with the objects made of them, the sources,
// animation channels and clips, and the nodes by id and sid.
struct FbxReaderColladaState {
    struct ElementEntry {
        xmlNode* element = nullptr;
        FbxObject* object = nullptr;
        bool imported = false;
        std::vector<FbxObject*> geometries;
    };

    struct AnimationClip {
        std::string id;
        std::set<std::string> animations;
        FbxAnimLayer* layer = nullptr;
    };

    // A <source>: its float or name array and accessor.
    struct SourceView {
        std::vector<double> values;
        ColladaStringArray names;
        long count = 0;
        long stride = 1;
        bool corrupted = false;
    };

    FbxManager& manager;
    FbxStatus& status;
    std::string file_name;
    std::string folder;
    bool open = false;
    xmlDoc* doc = nullptr;
    xmlNode* root = nullptr;
    bool have_asset = false;
    FbxAxisSystem axis;
    FbxSystemUnit unit{100.0};
    std::string title, subject, author, keywords, revision, comment;
    // One take per animation clip, named after it; owned.
    FbxArray<FbxTakeInfo*> take_infos;
    std::vector<std::string> messages;
    FbxScene* scene = nullptr;
    FbxAnimLayer* default_layer = nullptr;
    std::map<std::string, ElementEntry> elements;
    std::map<FbxString, xmlNode*> sources;
    // Interpolation names already reported as unsupported.
    std::set<std::string> reported_interpolations;
    std::map<std::string, std::vector<xmlNode*>> channels;
    std::vector<AnimationClip> clips;
    std::map<std::string, xmlNode*> pending_skins;
    std::map<std::string, FbxNode*> nodes_by_id, nodes_by_sid;
    std::map<FbxNode*, std::string> look_at_targets;  // node -> id of the node it aims at
    std::map<std::string, FbxGeometry*> skin_geometry;
    ColladaEffectParameters effect_parameters;
    int node_depth = 0;
    long library_node_copies = 0;
    // The by-polygon-vertex elements of the mesh being read: the source
    // each was last filled from and where that source's items start.
    std::map<FbxLayerElement*, std::pair<std::string, int>> polygon_sources;
    struct OffsetEntry {
        int offset;
        FbxLayerElementArrayTemplate<int>* indices;
        int limit;
        int base;
        bool operator<(const OffsetEntry& o) const { return offset < o.offset; }
    };

    FbxReaderColladaState(FbxManager& m, FbxStatus& s) : manager(m), status(s) {}
    ~FbxReaderColladaState() {
        if (doc) xmlFreeDoc(doc);
        for (int i = 0; i < take_infos.GetCount(); i++) delete take_infos[i];
    }
};

class FbxReaderCollada : public FbxReader, private FbxReaderColladaState {
public:
    FbxReaderCollada(FbxManager& manager, int id, FbxStatus& status);
    FbxReaderCollada(FbxManager& manager, int id);
    ~FbxReaderCollada() override;

    void GetVersion(int& major, int& minor, int& revision) override;
    bool FileOpen(const char* path) override;
    // Parses a document held in memory (copied by the parser).
    bool FileOpenMemory(const void* data, size_t size);
    bool FileClose() override;
    bool IsFileOpen() override;
    bool GetReadOptions(bool parse_file_as_needed) override;
    bool Read(FbxDocument* document) override;
    // The asset's axis system and unit; false before a successful open.
    bool GetAxisInfo(FbxAxisSystem* axis, FbxSystemUnit* unit) override;
    // A take info per animation clip of the file, named after the clip.
    FbxArray<FbxTakeInfo*>* GetTakeInfo() override;
    // The problems that did not end the read, "ERROR: " or "Warning: "
    // first, in the order met.
    const std::vector<std::string>& GetMessages() const;

private:
    // The steps of a read, from the document down to the curves.
    void FreeDocument();
    void Error(const std::string& m);
    void Warning(const std::string& m);
    void Corrupted(const char* m = "Corrupted data structure");
    // ---- open ---------------------------------------------------------
    bool Parse(const char* data, size_t size);
    void ImportAsset(xmlNode* asset);
    static void Word(xmlNode* n, std::string& out);
    // ---- read ---------------------------------------------------------
    bool ImportDocument(FbxScene* s);
    void CheckVersion(const std::string& v);
    void IndexElements(xmlNode* parent, const char* name, int depth);
    // Sources of the animation, geometry and controller libraries by id,
    // and the <animation> elements of every channel target.
    void IndexSourcesAndChannels();
    void IndexSources(xmlNode* n);
    void IndexChannels(xmlNode* n, int depth);
    ElementEntry* FindElementEntry(const std::string& id);
    FbxObject* LookupElementById(const char* library, const char* element_name, const std::string& id);
    FbxObject* ImportLibraryElement(const char* library, xmlNode* element);
    // ---- visual scene and nodes ----------------------------------------
    bool ImportScene();
    bool ImportVisualScene(xmlNode* vs);
    void ImportVisualSceneExtension(xmlNode* t, const std::string& id);
    // The visual scene's techniques: the timeline (FCOLLADA), the frame rate
    // (MAX3D) and display layers (MAYA).
    void ImportVisualSceneFColladaExtension(xmlNode* technique);
    void ImportVisualSceneMax3dExtension(xmlNode* technique);
    void ImportVisualSceneMayaExtension(xmlNode* technique);
    static bool IsImportableNodeId(const std::string& id);
    FbxNode* ImportNode(xmlNode* element);
    void ImportNodeExtension(xmlNode* t, FbxNode* node, const std::string& id);
    // A node's techniques: visibility (FCOLLADA, XSI) and the look-at
    // target (FBX).
    void ImportNodeFColladaExtension(xmlNode* technique, FbxNode* node);
    void ImportNodeXsiExtension(xmlNode* technique, FbxNode* node);
    void ImportNodeFbxExtension(xmlNode* technique, FbxNode* node);
    void BindMaterials(FbxNode* node, xmlNode* instance, std::vector<std::string>& symbols);
    // ---- transforms ----------------------------------------------------
    static int ReadRotateAxis(xmlNode* rotate, FbxVector4& v);
    static FbxVector4 Vector3(xmlNode* n);
    bool ReadTransforms(xmlNode* element, FbxNode* node);
    static void SetRotationOrderFromAxes(FbxNode* node, const std::vector<int>& axes);
    static bool ReadLookAt(xmlNode* element, FbxVector4& eye, FbxVector4& interest, FbxVector4& up, FbxAMatrix& M);
    // ---- sources ---------------------------------------------------------
    // A float source, else a name source: its values bounded by what the
    // array declares and holds.
    bool ReadSource(xmlNode* source, SourceView& view);
    // ---- geometry ------------------------------------------------------
    FbxGeometry* ImportGeometry(const std::string& id, const std::vector<std::string>& symbols);
    template <class T> static FbxLayerElementTemplate<T>* Element(FbxLayer* layer, FbxLayerElement::EType type);
    FbxGeometry* ImportMesh(xmlNode* mesh_element, xmlNode* geometry, const std::vector<std::string>& symbols,
                            std::vector<FbxObject*>& list);
    bool ImportVertices(xmlNode* vertices, FbxGeometry* geometry);
    bool ImportPolygons(xmlNode* mesh_element, FbxMesh* mesh, const std::vector<std::string>& symbols);
    // Append a primitive input's source to a by-polygon-vertex element (once
    // for primitives that share the source) and return the element's index
    // array; `base` is where the source's items start in the element.
    FbxLayerElementArrayTemplate<int>* ReadPolygonVectorSource(FbxLayerElementTemplate<FbxVector4>* element,
                                                               const SourceView& view, const std::string& source_id,
                                                               int& base);
    FbxLayerElementArrayTemplate<int>* ReadPolygonUVSource(FbxLayerElementTemplate<FbxVector2>* element,
                                                           const SourceView& view, const std::string& source_id,
                                                           int& base);
    FbxLayerElementArrayTemplate<int>* ReadPolygonColorSource(FbxLayerElementTemplate<FbxColor>* element,
                                                              const SourceView& view, const std::string& source_id,
                                                              int& base);
    bool BeginPolygonSource(FbxLayerElement* element, int items, const std::string& source_id, int& base);
    void PadUVIndexArrays(FbxMesh* mesh);
    // ---- cameras and lights ---------------------------------------------
    FbxObject* ImportCamera(xmlNode* element);
    FbxObject* ImportLight(xmlNode* element);
    // ---- effects and materials ----------------------------------------------
    xmlNode* FindNewParam(const std::string& sid);
    xmlNode* FindSetParam(const std::string& ref);
    // An effect made in NVIDIA FX Composer: a material drawn by a CGFX shader
    // whose parameters the material's <setparam> elements give.
    FbxSurfaceMaterial* ImportFxComposerEffect(xmlNode* technique);
    // A shader parameter as a property of the material named after it.
    void ImportEffectParameter(FbxObject* object, const std::string& name, xmlNode* value);
    FbxObject* ImportEffect(xmlNode* effect);
    void ImportShadingParameter(xmlNode* element, FbxProperty property, bool colour);
    bool ImportTransparency(xmlNode* shading, FbxSurfaceMaterial* material);
    FbxObject* ImportTexture(xmlNode* texture);
    // Wrapping and blending from the MAYA technique of the texture's first
    // <extra>; without it the texture keeps its settings.
    void ImportTextureSettings(xmlNode* texture, FbxFileTexture* t);
    FbxObject* ImportImage(xmlNode* image);
    FbxObject* ImportMaterial(xmlNode* material);
    // ---- controllers ---------------------------------------------------------
    FbxGeometry* ImportController(const std::string& id, const std::vector<std::string>& symbols);
    FbxGeometry* ImportMorph(xmlNode* morph, const std::vector<std::string>& symbols);
    void ImportUninstancedMorphs();
    void SetStackSpansFromKeys();
    void ImportSkin(const std::string& controller, xmlNode* skin);
    // ---- animation -------------------------------------------------------
    FbxAnimLayer* GetAnimLayerForAnimation(const std::string& animation);
    // The sampler behind the animation's channel to a target, read into
    // its key arrays, and the layer its curves go on. False without keys;
    // `corrupted` tells a sampler whose sources could not be read.
    bool ReadSampler(xmlNode* animation, const std::string& target, ColladaAnimationCurveData& data,
                     FbxAnimLayer*& layer, bool* corrupted = nullptr);
    static FbxAnimCurve* Curve(FbxProperty& p, FbxAnimLayer* layer, unsigned channel);
    void FillCurve(ColladaAnimationCurveData& data, FbxAnimCurve* curve, int component, double factor);
    // Curves of one property channel (or all three for a vector target).
    double LengthFactor(ColladaAnimationCurveData& data);
    void ImportPropertyAnimation(FbxProperty property, const std::string& target, int component, double scale = 1.0,
                                 bool length = false);
    void BindVectorAnimation(FbxProperty property, const std::string& target, bool length = false);
    // A matrix channel: each key decomposed into translation, rotation and
    // scaling keys. False when the channel's values are not matrices.
    bool ImportNodeAnimation(FbxNode* node, const std::string& target);
};

// True when a node's transform elements map onto the FBX transform
// properties (no matrix, known sids, at most the FBX number of each kind).
bool ColladaCheckTransformStack(const xmlNode* node);
// Adds the offset to every key of the node's translation curves, in every
// layer of every stack of its scene.
void ColladaOffsetTranslationCurves(FbxNode* node, const double offset[3]);

// Registers the Collada reader (".dae") in a registry; once per registry.
void FbxRegisterColladaReader(FbxIOPluginRegistry& registry);

}  // namespace fbxsdk
