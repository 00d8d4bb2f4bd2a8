#pragma once
// The FBX 6 reader: binary and ASCII files of major version 6 (6000, 6100)
// read into a document, normally a scene: the header, references,
// definitions, objects, the "Version5" settings, connections and takes
// (each take a stack of one layer), then the passes over the scene that
// need all of them. The FBX 7 reader hands such files over to it. A reader
// ends before its manager.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fbxsdk/fileio/fbx/fbxreaderhelpers.h"
#include "fbxsdk/fileio/fbx/fbxsectionreading.h"
#include "fbxsdk/fileio/fbxfileheaderinfo.h"
#include "fbxsdk/fileio/fbxreader.h"
#include "fbxsdk/scene/fbxlayer.h"
#include "fbxsdk/scene/fbxtakeinfo.h"
#include "fbxsdk/utils/fbxcharptrset.h"

namespace fbxsdk {

class FbxAnimCurveNode;
class FbxAnimLayer;
class FbxAnimStack;
class FbxBindingOperator;
class FbxBindingTable;
class FbxBoundary;
class FbxCache;
class FbxCamera;
class FbxCameraStereo;
class FbxCharacter;
class FbxCharacterLink;
class FbxCharacterPose;
class FbxCluster;
class FbxConstraint;
class FbxContainer;
class FbxFileTexture;
class FbxGeometry;
class FbxLayerContainer;
class FbxNode;
class FbxNodeAttribute;
class FbxGlobalSettings;
class FbxImporter;
class FbxLayeredTexture;
class FbxMarker;
class FbxMesh;
class FbxNurbsCurve;
class FbxPatch;
class FbxPose;
class FbxNull;
class FbxSelectionNode;
class FbxSelectionSet;
class FbxSet;
class FbxSkeleton;
class FbxSkin;
class FbxSubDiv;
class FbxTakeTimeWarps;
class FbxThumbnail;
class FbxTrimNurbsSurface;
class FbxVideo;
class FbxIO;
class FbxIOSettings;
class FbxSceneChecker;
class KFCurveNode;
struct KFCurveNodeHandle;

class FbxReaderFbx6 : public FbxReader {
public:
    FbxReaderFbx6(FbxManager& manager, FbxImporter* importer, int id, FbxStatus& status);
    ~FbxReaderFbx6() override;

    // The file's version; 0.0.0 while no file is open.
    void GetVersion(int& major, int& minor, int& revision) override;
    // By path (a relative one from the current folder), with the open flags
    // of the last call that gave them.
    bool FileOpen(const char* path) override;
    // Flag 1: the axes, unit and frame rate of the global settings are read
    // at open; flag 2: the object counts of the definitions.
    bool FileOpen(const char* path, int flags);
    // The bytes of a file in memory, which must outlive the reading; a file
    // object opens through the base.
    bool FileOpenMemory(const void* data, size_t size);
    // Reads the caller's stream whole (from its start) and opens those bytes.
    bool FileOpen(FbxStream* stream, void* stream_data) override;
    using FbxReader::FileOpen;
    bool IsFileOpen() override;
    bool FileClose() override;
    bool GetReadOptions(bool parse_file_as_needed) override;
    // The same with another field layer in place of the reader's own (null
    // for its own).
    bool GetReadOptions(FbxIO* fbx, bool parse_file_as_needed);
    // The file's "Takes" list: names, comments and spans.
    FbxArray<FbxTakeInfo*>* GetTakeInfo() override;
    // The scene information of the file's header; the reader owns it.
    FbxDocumentInfo* GetSceneInfo() override;
    bool Read(FbxDocument* document) override;
    // The read from another field layer (null for the reader's own), which
    // stands in for the reader's own for the read.
    bool Read(FbxDocument* document, FbxIO* fbx);
    bool GetStatistics(FbxStatistics* statistics) override;
    // From the global settings read at open (FileOpen with bit 0).
    bool GetAxisInfo(FbxAxisSystem* axis, FbxSystemUnit* unit) override;
    // False until the global settings read at open gave a time mode.
    bool GetFrameRate(FbxTime::EMode& mode) override;
    // Array counts and index bounds are checked unless relaxed.
    void SetStrictCheck(bool on);
    // Options to read with in place of the importer's (not owned).
    void SetIOSettings(FbxIOSettings* settings);
    FbxIOSettings* GetIOSettings() const;
    // Advanced by one step per object and per connection read.
    void SetProgressHandler(FbxProgress* progress) override;
    // Handed to the field layer of every file opened (not owned).
    void SetEmbeddedFileCallback(FbxEmbeddedFileCallback* callback) override;
    // FBX files are read from any stream the field layer takes.
    bool SupportsStreams() const override { return true; }
    // The header of the file opened; the importer's record gets a copy.
    const FbxFileHeaderInfo& GetFileHeaderInfo() const { return mHeader; }
    // An object read, by its name as the file writes it ("Model::Cube");
    // "Model::Scene" names the scene's root node. Null when none.
    FbxObject* FindObject(const char* name) const;
    // Spot lights of older files keep their cones in "HotSpot" and "Cone
    // angle": those values, of the angles' own type, become the inner and
    // outer angles (the FBX 5 reader's pass too).
    static void ConvertSpotLightCones(FbxScene& scene);
    // The camera switcher's animated "Camera Index" counts through the
    // switcher's camera names as the file lists them: in every layer of
    // every stack it is made to count through the scene's cameras (from 1)
    // instead. Values naming no camera are left alone.
    static void RemapCameraSwitcherIndices(FbxScene& scene);
    // The objects of every document nested in another (the given one, or
    // one it holds, at any depth) lose the prefix of their document's name:
    // "Sub::Cube" in the document "Sub" becomes "Cube".
    static void RemoveDocumentNamePrefix(FbxDocument* document);

    // --- Layer elements of geometry records -------------------------------
    // A "MappingInformationType" as a mapping mode: "ByVertice" (and the
    // older "ByVertex") 1, "ByPolygonVertex" 2, "ByPolygon" 3, "ByEdge" 4,
    // "AllSame" 5, anything else 0; compared exactly.
    static int ConvertMappingMode(const char* name);
    // The message of a layer element's count fault (count) or index fault
    // for an element type from normals (1) to textures (14); null for
    // another type.
    static const char* GetLayerElementErrorMessage(int type, bool count);
    // A texture element's "BlendMode" name as a blend mode (5, normal, for
    // a name of none).
    static int BlendModeFromName(const char* name);
    // The index field of an element (its block entered) into `indices`,
    // checked against the element's mapping on the geometry: the count the
    // mapping asks (code 3 when it differs) and each value inside the
    // direct array, -1 only where an item may have none (code 4). The count
    // read; 0 for a missing field or a fault, which empties the element.
    static int ReadLayerElementIndexArray(FbxIO& fbx, FbxStatus& status, const char* field,
                                          FbxLayerElementArrayTemplate<int>& indices, FbxLayerContainer* geometry,
                                          FbxLayerElement* element, int type);

    // Gives the object its class's template of the map before the object's
    // own block is read: values the file writes then override the
    // template's. Each value and flag the template property sets itself
    // goes to the object's property of its hierarchical name unless that
    // one sets it itself; a property only the template has is made on the
    // object (under its parent, which must be there). False for a null
    // object or a class without a template.
    static bool ApplyClassTemplate(const FbxTemplateMap& templates, FbxObject* object);
    // Whether the property sets any of its low flags (static to UI hidden
    // and the bits above, up to the 23rd) itself rather than taking them
    // from its class.
    static bool PropertyHasAnyFlag(const FbxProperty& property);
    static constexpr int kTemplateFlagBits = 23;

private:
    // The import options the read steps consult, copied at each read.
    struct ImportFlags {
        bool animation = true, audio = true, shape = true, normals = true, binormals = true, tangents = true,
             vertex_colors = true, polygon_groups = true, smoothing = true, user_data = true, visibility = true,
             edge_crease = true, vertex_crease = true, holes = true, legacy_shape_normals = true, links = true,
             constraints = true, extract_embedded = true;
    };

    // --- Layer elements of geometry records -------------------------------
    // Every element field of the geometry's record, kind by kind in the
    // order the import options allow, into the lists the "Layer" fields
    // place from. Each kind's reader takes every field of its name and
    // lists the elements in file order; a faulty array empties its element
    // (the fault said) and the read goes on.
    using LayerElementList = std::vector<FbxLayerElement*>;
    void ReadLayerElements(FbxLayerContainer& geometry, FbxLayerElementLists& lists);
    bool ReadLayerElementMaterial(FbxLayerContainer& geometry, LayerElementList& list);
    bool ReadLayerElementNormal(FbxLayerContainer& geometry, LayerElementList& list);
    bool ReadLayerElementBinormal(FbxLayerContainer& geometry, LayerElementList& list);
    bool ReadLayerElementTangent(FbxLayerContainer& geometry, LayerElementList& list);
    bool ReadLayerElementColor(FbxLayerContainer& geometry, LayerElementList& list);
    bool ReadLayerElementPolygonGroup(FbxLayerContainer& geometry, LayerElementList& list);
    bool ReadLayerElementSmoothing(FbxLayerContainer& geometry, LayerElementList& list);
    bool ReadLayerElementEdgeCrease(FbxLayerContainer& geometry, LayerElementList& list);
    bool ReadLayerElementVertexCrease(FbxLayerContainer& geometry, LayerElementList& list);
    bool ReadLayerElementHole(FbxLayerContainer& geometry, LayerElementList& list);
    bool ReadLayerElementUserData(FbxLayerContainer& geometry, LayerElementList& list);
    bool ReadLayerElementVisibility(FbxLayerContainer& geometry, LayerElementList& list);
    // Once per texture channel (FbxLayerElement::eTextureDiffuse on).
    bool ReadLayerElementTexture(FbxLayerContainer& geometry, LayerElementList& list, int channel);
    bool ReadLayerElementUV(FbxLayerContainer& geometry, LayerElementList& list, int channel);
    // The values of an int field as they are, into the array sized to
    // them; the count read (0 without the field).
    static int ReadIntArrayField(FbxIO& fbx, const char* field, FbxLayerElementArrayTemplate<int>& out);
    // The index field of an element, checked when the read is strict and
    // taken as it is otherwise.
    int ReadElementIndices(const char* field, FbxLayerElementArrayTemplate<int>& indices, FbxLayerContainer& geometry,
                           FbxLayerElement& element, int type);

    // --- Textures and media after the objects ----------------------------
    // The position of the first string equal to `text`, or -1.
    static int FindStringIndex(const FbxString& text, const std::vector<FbxString>& strings);
    // The file textures' names cleaned, each given its name relative to the
    // file's folder when it has none; the media names of cameras' back and
    // front planes and of lights become the file names of the first texture
    // of that media.
    void ResolveMediaFileNames(FbxDocument& document);
    // A texture whose file is not where its name says takes the file its
    // relative name finds beside the FBX file, when one is there (only
    // while embedded files are extracted and no callback takes them).
    void FindTextureBesideTheFile(FbxFileTexture& texture);
    // Each layered texture takes the "Texture alpha" of the textures it
    // stacks.
    void CopyLayeredTextureAlphas(FbxDocument& document);

    // --- Attribute records -------------------------------------------------
    // A marker's fields, its type set; always true.
    bool ReadMarker(FbxMarker& marker);

    // One "Shape" block of a geometry (its block entered): the shape takes
    // the geometry's control points moved by the block's offsets at the
    // points it lists. An index of no point is said and its offset left
    // out; offsets past the points or the indices are said and cut. The
    // geometry is read on whatever the block holds.
    bool ReadShape(FbxShape& shape, FbxGeometry& geometry);
    void ReadShapeNormals(FbxShape& shape, FbxGeometry& geometry, const std::vector<int>& indices);

    // --- Takes -------------------------------------------------------------
    // The take's "LayerNames" block (field layer at the take's block) into
    // its layer list and current layer.
    static void ReadTakeLayerNames(FbxIO& fbx, FbxTakeInfo& take);
    // A property's "Channel" block, the field layer standing at it, read by
    // the curve node of the property in the stack's first layer: its keys
    // go to that curve node, and the channel's layer of id f to the curve
    // node in the stack's layer f, made ("Layer" and f) when the stack has
    // none; a property whose curve node there has no channels reads
    // nothing. False when the stack has no layer.
    bool ReadPropertyChannelLayers(FbxIO& fbx, FbxProperty& property, FbxAnimStack& stack, FbxStatus* status);
    // The channels of a channel tree node into a curve node of `count`
    // channels: each channel's default, and its keys and extrapolation as
    // the channel's curve; a node that runs through one of the take's time
    // warps gets the warp's curve (from the take's time-warp set) as a
    // source.
    void ConvertCurveNodeChannels(const KFCurveNodeHandle& node, int count, FbxAnimCurveNode& target);
    // A plug-in's parameter object given the properties its record holds.
    void ReadPluginParameters(FbxObject& parameters);

    void PluginReadParameters(FbxObject& parameters) override;
    // After the field layer opened the file: its version, header and the
    // reads the open flags ask for.
    bool AfterOpen(const char* path);
    void CopyImportFlags();
    bool ImportOption(const char* name, bool def) const;

    // The read options: from the file's summary, or from a scan of the
    // main section; a summary of what the scan found is offered to the
    // file (false when it takes none).
    bool ReadSummarySection();
    void ReadOptionsFromMainSection();
    bool WriteSummarySection(bool overwrite);
    // The sections, in the order the read takes them. The scene
    // information of the header, else of the file's summary.
    bool ReadSceneInfoSection();
    bool ReadSceneInfoRecords();
    // False when a reference that must resolve stayed unresolved.
    bool ReadReferences();
    // The "Objects" section record by record, each made and read as its
    // type and sub-type say; false when a strict read stops at a fault.
    using ObjectRecord = FbxSectionReading::ObjectRecord;
    // The types the definitions list, in their order; no others.
    bool ReadObjects(FbxDocument& document, const std::vector<std::string>& definitions);
    bool ReadObject(FbxDocument& document, const ObjectRecord& record);
    bool ReadObjectOfScene(const ObjectRecord& record, bool& handled);
    bool ReadGeometry(const ObjectRecord& record);
    FbxObject* CreateOrCloneObject(const ObjectRecord& record);
    // Registered under the record's full name; a name read before keeps
    // its first object.
    void KeepObject(const ObjectRecord& record, FbxObject* object);
    // The record's object made, read by `read` when it is a T, and kept.
    template <class T> bool MakeAndRead(const ObjectRecord& record, bool (FbxReaderFbx6::*read)(T&));
    // The readers of the records' kinds.
    bool ReadNodeAttribute(FbxNodeAttribute& attribute);
    bool ReadSubdiv(FbxSubDiv& subdiv);
    bool ReadNurbs(const ObjectRecord& record);
    bool ReadNurbsSurface(const ObjectRecord& record);
    bool ReadPatch(FbxPatch& patch);
    bool ReadNurbsCurve(FbxNurbsCurve& curve);
    bool ReadTrimNurbsSurface(FbxTrimNurbsSurface& surface);
    bool ReadBoundary(FbxBoundary& boundary);
    bool ReadSurfaceMaterial(const ObjectRecord& record);
    bool ReadFileTexture(FbxFileTexture& texture);
    bool ReadThumbnailObject(FbxThumbnail& thumbnail);
    // A "SceneInfo" record whose block is entered, of that type: the
    // scene's new information, null for a type other than "UserData"
    // (any case).
    FbxDocumentInfo* ReadSceneInfo(const std::string& type);
    FbxDocumentInfo* ReadHeaderSceneInfo();
    void DestroySceneInfoScene();
    FbxScene* SceneInfoTarget() const;
    // The "Thumbnail" record of the block being read, with its properties;
    // null for none, or for one whose size or encoding is not kept.
    FbxThumbnail* ReadThumbnail();
    bool ReadVideo(FbxVideo& video);
    bool ReadSkin(FbxSkin& skin);
    bool ReadCluster(FbxCluster& cluster);
    bool ReadCharacterPose(const ObjectRecord& record, FbxCharacterPose& pose);
    // A bind or rest pose's entries; always true.
    bool ReadPose(FbxPose& pose, bool is_bind_pose);
    bool ReadContainer(FbxContainer& container);
    bool ReadGenericNode(FbxObject& node);
    bool ReadConstraint(FbxConstraint& constraint);
    bool ReadCache(FbxCache& cache);
    bool ReadPlainObject(FbxObject& object);
    bool ReadBindingTable(FbxBindingTable& table);
    bool ReadBindingOperator(FbxBindingOperator& op);
    bool ReadSelectionNode(FbxSelectionNode& selection);
    bool ReadSelectionSet(FbxSelectionSet& set);
    bool ReadLayeredTextureBlendModes(FbxLayeredTexture& texture);
    bool ReadProperties(FbxObject& object);
    void ReadSceneCameraSwitcher(FbxScene& scene);
    // The selected takes of the file, each a stack of one layer; false when
    // one failed (the others are still read).
    bool ReadTakes(FbxScene& scene);
    bool ReadTake(FbxScene& scene, FbxTakeInfo& take);
    // The animated objects of the take being read, each record found by the
    // name the file gives it.
    bool ReadTakeContent(FbxScene& scene, FbxAnimStack& stack, FbxTakeInfo& take);
    bool ReadTakeChannels(FbxObject& object);
    // The take's time warps, kept for its channels until its end.
    void ReadTimeWarps(FbxScene& scene, const char* take);
    // The take's animation moved by its import offset.
    bool ApplyTakeImportOffset(FbxScene& scene, const FbxTakeInfo& take);
    bool CheckScene();
    bool FixUps(FbxScene& scene);
    // After the takes: the camera animation the scene holds in another form.
    void FixCameraAnimation(FbxScene& scene);
    void RebuildTrimSurfaceRegions();
    void FixSubDivisions();
    // Shape weights kept as properties named after their shapes move to
    // their channels.
    void ConvertLegacyShapeAnimation(FbxScene& scene);
    void RenameObjects();
    void StoreMediaFolder(FbxDocument& document);
    void PauseProgress(bool paused);
    // The objects read, by name, and the nodes of "Model" objects.
    void ListObjects(FbxScene& scene);

    // Connections, definitions, document, settings, models, cameras, links,
    // characters and meshes.
    // The "Connections" records, each joining two objects read (or a
    // property of either); always true.
    bool ReadConnectionSection(FbxDocument& document);
    void ReadConnection(FbxDocument& document);
    // What the FBX 6 writer connects to a node for the attribute it holds
    // (a deformer, a weighted map, a light's or camera's texture) goes to
    // that attribute: the destination given is replaced.
    static void RedirectConnectionDestination(FbxObject* source, FbxObject*& destination);
    // The "Document" block's name (left as given without one); always true.
    bool ReadDocumentDescription(FbxDocument& document, FbxString& name);
    // The object types in the order first listed, and the class templates;
    // always true.
    bool ReadDefinitionSection(FbxDocument& document, std::vector<std::string>& definitions);
    // At open: the object counts of the definitions and the summary.
    void ReadDefinitionStatistics();
    // The property block of the record being read into the object.
    bool ReadPropertyBlock(FbxObject& object);
    // The scene's settings object ("GlobalSettings"); always true.
    bool ReadGlobalSettings(FbxGlobalSettings& settings);
    // At open: the axes, unit and time mode of the file's settings.
    void ReadGlobalSettingsInfo();
    // "Version5": light settings, then "Settings" and "RendererSetting".
    void ReadVersion5Settings(FbxScene& scene);
    void ReadGlobalTimeSettings(FbxScene& scene);
    void ReadGlobalCameraSettings(FbxScene& scene);
    // "Model::" and a producer camera's (or the switcher's) name: the name.
    static std::string ConvertCameraName(const std::string& name);
    // A "Model" record: its node, how it is shown, the attribute it holds
    // and their property block.
    bool ReadModel(const ObjectRecord& record);
    bool ReadModelShading(FbxNode& node);
    bool ReadModelTargetRotations(FbxNode& node);
    bool ReadModelNodeAttribute(FbxNode& node, const ObjectRecord& model, bool& accept_properties);
    bool ReadModelProperties(FbxNode& node, bool accept_attribute_properties);
    FbxNodeAttribute* CreateNodeAttribute(const std::string& type, const std::string& name,
                                          const std::string& full_name, FbxObject* referenced, bool& ok);
    void ReadSkeletonFields(FbxSkeleton& skeleton);
    void ReadNullFields(FbxNull& null);
    bool ReadCamera(FbxCamera& camera);
    bool ReadCameraStereo(FbxCameraStereo& stereo);
    bool ReadStereoCameraPrecompContent(FbxCameraStereo& stereo);
    // A mesh's fields, layers, inline links and shapes.
    bool ReadMesh(FbxMesh& mesh);
    bool ReadMeshSmoothness(FbxMesh& mesh);
    bool ReadMeshVertices(FbxMesh& mesh);
    bool ReadMeshPolygonVertexIndex(FbxMesh& mesh);
    bool ReadMeshEdges(FbxMesh& mesh);
    bool ReadLayers(FbxLayerContainer& geometry);
    bool ReadLinks(FbxGeometry& geometry);
    bool ReadLink(FbxCluster& cluster, FbxGeometry& geometry, const std::string& link_name);
    bool ReadShapes(FbxMesh& mesh);
    // A character's links: single ones by node id, groups of them, and the
    // rotation space of each.
    bool ReadCharacter(FbxCharacter& character);
    bool ReadCharacterLink(FbxCharacter& character, int id);
    bool ReadCharacterLinkGroup(FbxCharacter& character, int group);
    bool ReadCharacterLinkRotationSpace(FbxCharacterLink& link);

    // Pose entries of nodes not read yet, added once the objects are in.
    struct PendingPoseEntry {
        FbxPose* pose;
        std::string node;
        FbxAMatrix matrix;
        bool local;
    };
    std::vector<PendingPoseEntry> mPendingPoseEntries;
    // The view of the last camera whose fields were read.
    FbxDouble3 mCameraPosition{0, 0, 0}, mCameraUpVector{0, 0, 0}, mCameraInterestPosition{0, 0, 0};
    // Whether the model being read gave its camera a "Position" field.
    bool mCameraViewRead = false;

    std::unique_ptr<FbxIO> mOwnFbx;
    // The field layer read from: the reader's own, or the caller's for a
    // read given one.
    FbxIO* mFbx = nullptr;
    FbxImporter* mImporter;
    FbxCharPtrSet mNodeSet{20};
    std::map<std::string, FbxObject*> mObjectMap;
    bool mParseGlobalSettings = false;
    FbxAxisSystem mAxisSystem;
    FbxSystemUnit mSystemUnit;
    int mFrameRate = 0;
    bool mRetrieveStats = true;
    std::unique_ptr<FbxStatistics> mStatistics;
    FbxTakeInfoList mTakeInfo;
    FbxDocumentInfo* mSceneInfo = nullptr;
    // The scene the header's scene information is read into ahead of the
    // document (owned; gone with the file closed).
    FbxScene* mSceneInfoScene = nullptr;
    FbxProgress* mProgress = nullptr;
    FbxEmbeddedFileCallback* mEmbeddedCallback = nullptr;
    bool mProgressPause = true;
    bool mStrictCheck = true;
    std::unique_ptr<FbxSceneChecker> mSceneCheck;
    // The layer of the take being read (the last take's after the read)
    // and the time warps of its "TimeWarps" block, which its channels find
    // while they live.
    FbxAnimLayer* mAnimLayer = nullptr;
    std::unique_ptr<FbxTakeTimeWarps> mTimeWarpsSet;
    // The scene's time-warp set of the take being read (warp id to curve);
    // null between takes.
    FbxSet* mTakeTimeWarpSet = nullptr;
    ImportFlags mImportFlags;
    FbxIOSettings* mSettings = nullptr;
    FbxFileHeaderInfo mHeader;
    std::string mPath;
    // The class templates of the definitions being read (cleared at each
    // read); the section code makes its objects with them.
    FbxTemplateMap mTemplateMap;
    // The section code shared with the FBX 7 reader.
    std::unique_ptr<FbxSectionReading> mSections;
};

}  // namespace fbxsdk
