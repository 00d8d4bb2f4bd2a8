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

#include "fbxsdk/fileio/fbx/fbxsectionreading.h"
#include "fbxsdk/fileio/fbxfileheaderinfo.h"
#include "fbxsdk/fileio/fbxreader.h"
#include "fbxsdk/scene/fbxtakeinfo.h"
#include "fbxsdk/utils/fbxcharptrset.h"

namespace fbxsdk {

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
class FbxMesh;
class FbxNurbsCurve;
class FbxPatch;
class FbxPose;
class FbxSelectionNode;
class FbxSelectionSet;
class FbxSkin;
class FbxSubDiv;
class FbxTakeTimeWarps;
class FbxThumbnail;
class FbxTrimNurbsSurface;
class FbxVideo;
class FbxIO;
class FbxIOSettings;
class FbxSceneChecker;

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

private:
    // The import options the read steps consult, copied at each read.
    struct ImportFlags {
        bool animation = true, audio = true, shape = true, normals = true, binormals = true, tangents = true,
             vertex_colors = true, polygon_groups = true, smoothing = true, user_data = true, visibility = true,
             edge_crease = true, vertex_crease = true, holes = true, legacy_shape_normals = true, links = true,
             constraints = true, extract_embedded = true;
    };

    void PluginReadParameters(FbxObject& parameters) override;
    // After the field layer opened the file: its version, header and the
    // reads the open flags ask for.
    bool AfterOpen(const char* path);
    void CopyImportFlags();
    bool ImportOption(const char* name, bool def) const;

    // The read options: from the header's summary, or from a scan of the
    // file.
    bool ReadSummarySection();
    void ReadOptionsFromMainSection();
    // The sections, in the order the read takes them.
    bool ReadSceneInfoSection();
    // False when a reference that must resolve stayed unresolved.
    bool ReadReferences();
    // The "Objects" section record by record, each made and read as its
    // type and sub-type say; false when a strict read stops at a fault.
    using ObjectRecord = FbxSectionReading::ObjectRecord;
    // In the order of the definitions' types, then the types they left out.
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
    bool ReadNodeAttribute(FbxObject& attribute);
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
    bool ReadVideo(FbxVideo& video);
    bool ReadSkin(FbxSkin& skin);
    bool ReadCluster(FbxCluster& cluster);
    bool ReadCharacterPose(const ObjectRecord& record, FbxCharacterPose& pose);
    bool ReadPose(FbxPose& pose);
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
    ImportFlags mImportFlags;
    FbxIOSettings* mSettings = nullptr;
    FbxFileHeaderInfo mHeader;
    std::string mPath;
    // The section code shared with the FBX 7 reader.
    std::unique_ptr<FbxSectionReading> mSections;
};

}  // namespace fbxsdk
