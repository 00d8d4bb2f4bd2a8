#pragma once
// The section readers the FBX 6 and FBX 7 readers share (header, references,
// definitions, objects, connections, takes and the passes over the scene
// after them), for a reader that keeps its own field layer and read
// sequence. Internal to the FBX readers.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fbxsdk/fileio/fbxfileheaderinfo.h"
#include "fbxsdk/scene/fbxtakeinfo.h"

namespace fbxsdk {

class FbxAnimLayer;
class FbxAxisSystem;
class FbxCameraStereo;
class FbxCameraSwitcher;
class FbxCluster;
class FbxLayerContainer;
class FbxMesh;
class FbxPatch;
class FbxDocumentInfo;
class FbxGeometry;
class FbxTemplateMap;
class FbxImporter;
class FbxIO;
class FbxIOSettings;
class FbxLayerContainer;
class FbxLayerElement;
class FbxManager;
class FbxMarker;
class FbxNode;
class FbxObject;
class FbxProgress;
class FbxProperty;
class FbxReader;
class FbxScene;
class FbxShape;
class FbxStatistics;
class FbxSystemUnit;
class KFCurveNode;
struct FbxReaderFbx7Impl;

// The layer elements of one geometry record before the "Layer" fields
// place them, each kind's in file order: by element type (normals to
// visibility), and per texture channel (diffuse first) its textures and
// its UV sets. A null entry holds a place and is placed nowhere.
struct FbxLayerElementLists {
    std::vector<FbxLayerElement*> kinds[14];
    std::vector<FbxLayerElement*> textures[17];
    std::vector<FbxLayerElement*> uvs[17];
};
// Reads every element field of the geometry's record (its block entered)
// into the lists.
using FbxLayerElementReader = std::function<void(FbxLayerContainer&, FbxLayerElementLists&)>;

class FbxSectionReading {
public:
    // Plug-in parameter records are handed to the owner's extensions.
    FbxSectionReading(FbxManager& manager, FbxImporter* importer, FbxStatus& status, FbxReader& owner);
    ~FbxSectionReading();
    FbxSectionReading(const FbxSectionReading&) = delete;
    FbxSectionReading& operator=(const FbxSectionReading&) = delete;

    // The field layer the sections are read from (not owned; null for none,
    // which forgets the scene information read) and the path of its file
    // (empty for one read from memory).
    void UseFieldLayer(FbxIO* io, const char* path);
    // An encrypted file is decrypted into memory with the caller's password:
    // 1 when it was encrypted (the bytes are in DecryptedBytes), 0 for a file
    // that is not, -1 (the status set) for a wrong password or an unreadable
    // file.
    int Unprotect(const char* path, const void* data, size_t size);
    const std::vector<uint8_t>& DecryptedBytes() const;
    void ForgetDecryptedBytes();

    // The options read with (null: the importer's), the strictness of the
    // data checks, the progress advanced and whether it is advanced now.
    void SetIOSettings(FbxIOSettings* settings);
    FbxIOSettings* Options() const;
    // An import option ("LayerElementHole" ...) as the reader took it for
    // this read; the sections follow it over the settings' value.
    void SetImportFlag(const char* name, bool on);
    void SetStrict(bool on);
    void SetProgress(FbxProgress* progress);
    void SetProgressPaused(bool paused);
    // Fields are found by name again from the first.
    void Rewind();
    // The reader of the element fields of geometry records (shapes keep
    // the shared one); the shared reader when none is given.
    void SetLayerElementReader(FbxLayerElementReader reader);
    // The reader of a marker attribute's fields, its type set (the shared
    // one when none is given).
    void SetMarkerReader(std::function<void(FbxMarker&)> reader);
    // The reader of a take's property channels whose layers are not merged
    // into the base: each block, its further layers too, into the
    // property's curve nodes; without one the base layer alone is read.
    void SetChannelLayersReader(std::function<bool(FbxProperty&, FbxIO&, FbxStatus*)> reader);
    // The reader of one "Shape" block of a geometry (its block entered),
    // the shape named and to be filled; the shared one when none is given.
    void SetShapeReader(std::function<bool(FbxShape&, FbxGeometry&)> reader);
    // The class templates live in the owner's store (which must outlive
    // this object; it is cleared at each Begin), and applier(object) gives
    // each object made its class's template before its block is read.
    void SetClassTemplates(FbxTemplateMap& store, std::function<bool(FbxObject*)> applier);

    // Before the read: the header, the import options the importer shows
    // and the take list.
    void ReadFileHeader(FbxFileHeaderInfo& header);
    void ReadImportOptions();
    void ReadTakeInfos(FbxTakeInfoList& takes);
    // The properties of the plug-in parameters record being read.
    void ApplyPluginParameters(FbxObject& parameters);

    // The read, section by section, into a scene. Begin forgets what an
    // earlier read left; the take list (may be null) says which takes are
    // read and with what offset.
    void Begin(FbxScene& scene, FbxTakeInfoList* takes);
    bool ReadSceneInfoSection();
    // False when a reference that must resolve stayed unresolved.
    bool ReadReferences();

    // The "Objects" section record by record, for a reader that chooses
    // what each record makes. One record as the FBX 6 layout writes it: its
    // type, full name ("Model::Cube"), the name without its prefix, the
    // sub-type and the object it is an instance of (null for none), with the
    // reference name that object goes by (empty for none).
    struct ObjectRecord {
        std::string type, full_name, name, sub_type, reference_name;
        FbxObject* referenced = nullptr;
    };
    // The block entered; false when there is none.
    bool BeginObjects();
    // Within the block of a record: a "SceneInfo" record's information, which
    // becomes the scene's (false for information of another kind); an
    // object's property block; a class's property template of the
    // definitions (false when the class has one already).
    bool ReadSceneInfoRecord();
    // The scene the read fills (the staging scene of another document).
    FbxScene* ReadingScene() const;
    void ReadPropertyBlock(FbxObject& object);
    bool ReadPropertyTemplate(const std::string& class_name);
    void EndObjects();
    int ObjectCount(const char* type) const;
    // The next record of a type opened and its values read; false when none
    // is left. `valid` is false for a record without a name (the fault
    // said; its field must still be closed).
    bool NextObject(const char* type, ObjectRecord& record, bool& valid);
    bool EnterObjectBlock();
    void LeaveObjectBlock();
    // The record's field closed and the progress advanced; false when the
    // import was cancelled.
    bool EndObject(const ObjectRecord& record);
    // The record's field closed unread, to be read in a later walk; and the
    // walks over the records of every type started again.
    void PassObject();
    void RestartObjects();
    // Whether the import options keep records of that type and sub-type.
    bool Wanted(const ObjectRecord& record) const;
    // The object of a record: an instance or a copy of its referenced
    // object, else one of the class its type and sub-type make, with the
    // class template of the definitions, registered under its full name
    // (the first object given a name keeps it). Null when none is made.
    FbxObject* CreateOrCloneObject(const ObjectRecord& record);
    // An object of the class registered for the record's type and
    // sub-type (registered now when none is), derived from FbxObject.
    FbxObject* CreateGenericObject(const ObjectRecord& record);
    // The rest of an object's block once it is made: geometry, links,
    // skin and cluster data, pose nodes, media, then its properties.
    bool ReadObjectBody(FbxObject& object);
    // The pieces of a "Model" record: its node (an instance or a copy of
    // its referenced object when it has one); the attribute of a sub-type
    // the model holds in place, made from its name and referenced object
    // (NURBS grids read with it; null for sub-types of records of their own;
    // ok false for a fault a strict read stops at); the model's property
    // block, whose attribute properties go to the attribute (null for
    // none).
    FbxNode* MakeModelNode(const ObjectRecord& record);
    FbxObject* MakeModelAttribute(const std::string& sub, const std::string& name, FbxObject* referenced, bool& ok);
    FbxObject* ReferencedObject(const char* reference_name);
    // An object made by the owner, found by its name in the file from now
    // on (by the connections among others); a name given before keeps its
    // first object.
    void RegisterObject(const std::string& full_name, FbxObject& object);
    void ReadModelProperties(FbxNode& node, FbxObject* attribute);
    // An object's version and properties once its own fields are read.
    bool ReadObjectProperties(FbxObject& object);
    void ReadStereoPrecompContent(FbxCameraStereo& stereo);
    // A switcher's "CameraId" and the names of "CameraIndexName".
    void ReadCameraSwitcher(FbxCameraSwitcher& switcher);
    // A patch's grid and layers.
    bool ReadPatchFields(FbxPatch& patch);
    // The fields of a mesh: subdivision display settings, control points,
    // polygons (false for an index a strict read refuses), edges (false
    // for a value past the corners, said), layers.
    void ReadMeshSmoothness(FbxMesh& mesh);
    bool ReadMeshVertices(FbxMesh& mesh);
    bool ReadMeshPolygons(FbxMesh& mesh);
    bool ReadMeshEdges(FbxMesh& mesh);
    bool ReadLayers(FbxLayerContainer& geometry);
    // One "Link" block into its cluster, linked later to the node of the
    // name; false for counts that disagree.
    bool ReadLink(FbxCluster& cluster, int control_points, const std::string& link_name);
    // A NURBS record, whose grid makes its geometry.
    bool ReadNurbsRecord(const ObjectRecord& record);
    // A record handled as the shared object walk handles it (plug-in
    // parameters, animation curves and curve nodes, any other object).
    bool ReadOtherRecord(const ObjectRecord& record);
    // An object made for a record that failed: forgotten and destroyed.
    void DiscardObject(FbxObject& object);
    // Whether the record's object is still kept (a character pose without
    // its pose scene is left out by its body's read).
    bool Holds(const ObjectRecord& record) const;

    // The objects read, by their names in the file ("Model::Cube"); an id
    // given twice names its first object.
    void ListObjects(std::vector<std::pair<std::string, FbxObject*>>& out) const;
    // Two objects of a "Connections" record joined as their kinds call for
    // (a node under a node, an attribute on its node, a deformer on its
    // geometry, a shape on its channel, a cluster on its skin ...).
    void ConnectObjects(FbxObject& src, FbxObject& dst);
    // A record whose source is an animation curve node or curve of the
    // objects read (which are records until the connections are in): kept
    // for the animation pass. False when the source is neither.
    bool KeepAnimationConnection(const char* kind, const char* src, const char* dst, const char* property);
    // Once every record is in, the passes that need them: animation curve
    // nodes made on their properties, producer cameras folded (the nodes in
    // the order offered), the camera switcher, shapes, poses, texture clips,
    // cluster links, layer direct arrays and inherit types.
    void CompleteConnections(const std::vector<FbxNode*>& nodes, bool keep_producer_sources, bool shapes);
    // Within a take's block: its thumbnail, which stands for the scene's
    // where that has none, and the "Channel" fields of one object's record
    // read into the layer (a node's transform channels among them).
    void ReadTakeThumbnail();
    bool ReadTakeChannels(FbxObject& object, FbxAnimLayer& layer);
    // After the takes: trimmed surfaces find their regions, sub-divisions
    // their level meshes, and names lose the suffixes that kept them apart.
    void RebuildTrimSurfaceRegions();
    void FixSubDivisions();
    void DecodeNames();
    // The current take chosen (with animation), characters and constraints
    // completed, producer camera nodes placed, embedded files extracted,
    // sub-document names stripped; false when the extraction failed.
    bool FinishScene(bool animation);
    void End();

    // The folder the embedded media of the file go to (empty for a file
    // read from memory).
    std::string MediaFolder() const;

private:
    std::unique_ptr<FbxReaderFbx7Impl> impl_;
    // "OO" and "OP" records from animation curve nodes and curves, by ids.
    struct AnimationConnection {
        std::string kind, property;
        int64_t src = 0, dst = 0;
    };
    std::vector<AnimationConnection> animation_links_;
};

}  // namespace fbxsdk
