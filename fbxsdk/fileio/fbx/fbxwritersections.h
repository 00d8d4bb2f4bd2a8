#pragma once
// The record code of the FBX writers' sections, as the FBX 7 writer keeps
// it, opened to the FBX 6 writer: a file's records are collected in memory
// and laid out (binary, ASCII or encrypted) when the write ends. Internal
// to the FBX writers.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

class FbxAnimStack;
class FbxDocument;
class FbxDocumentInfo;
class FbxEmbeddedFileCallback;
class FbxFileHeaderInfo;
class FbxGlobalLightSettings;
class FbxIO;
class FbxIOBinaryWriter;
class FbxIOSettings;
class FbxLayerContainer;
class FbxManager;
class FbxNodeAttribute;
class FbxNode;
class FbxObject;
class FbxPose;
class FbxOutputTarget;
class FbxProgress;
class FbxReferenceNameTable;
class FbxScene;
class FbxThumbnail;
class FbxWriter;
struct FbxRecordWriting;
struct FbxWriterFbx7Impl;

// One "ObjectType" of the definitions section.
struct FbxWriterSectionType {
    std::string name;
    FbxClassId class_id;
    int count = 0;
    bool generic = true;
};

class FbxWriterSections {
public:
    // The records of the FBX 6 layout (file version 6100) for the writer
    // `front` (its plug-ins and registry entry), reporting into `status`.
    FbxWriterSections(FbxManager& manager, FbxStatus& status, FbxWriter& front, FbxFileHeaderInfo* header);
    ~FbxWriterSections();
    FbxWriterSections(const FbxWriterSections&) = delete;
    FbxWriterSections& operator=(const FbxWriterSections&) = delete;

    // Where the file goes (created and closed by the writer).
    FbxOutputTarget& Target();
    // 0 ASCII, 1 binary, 2 binary and encrypted.
    void SetFileMode(int mode);
    // Property templates in the definitions and "Properties70" blocks for
    // the objects (the version-7 layout of an FBX 6 file).
    void SetLayout(bool templates, bool properties70);
    void SetProgress(FbxProgress* progress);
    // Asked for the bytes of the files the write embeds (not owned).
    void SetEmbeddedFileCallback(FbxEmbeddedFileCallback* callback);
    // While paused, object blocks do not advance the progress.
    void SetProgressPaused(bool paused);
    // The instance names the object headers give (not owned).
    void SetReferenceNames(FbxReferenceNameTable* table);
    // The summary of a binary file's header extension, written by the FBX 6
    // writer through the field layer while the header is written; only
    // binary files of a scene written on their own hold one.
    void SetSummaryWriter(std::function<void()> write);
    bool CanWriteSummary() const;
    // The field layer of the records being written.
    FbxIO& IO();
    // The scene information block, and a thumbnail inside another block.
    void WriteSceneInfo(FbxDocumentInfo* info);
    void WriteThumbnail(FbxThumbnail& thumbnail);
    // The writers the objects section asks for the blocks of the
    // sub-documents (at its head) and for the models (where the nodes come).
    void SetObjectWriters(std::function<void(FbxDocument*)> documents, std::function<void(FbxDocument*)> models);
    // ... for the scene information among the objects ...
    void SetSceneInfoWriter(std::function<void(FbxDocumentInfo*)> scene_info);
    // ... and for a scene's poses (where the poses come).
    void SetPoseWriter(std::function<void(FbxDocument*)> poses);
    // ... and for a geometry's texture elements (after its materials), with
    // the model being written (null for a geometry of its own) and the
    // geometry's element index table.
    void SetLayerTextureWriter(std::function<void(FbxLayerContainer&, FbxNode*, std::map<const void*, int>&)> textures);
    // The poses as "Pose" blocks, each after the one it is an instance of;
    // those the file leaves out are skipped.
    void WritePoses(const std::vector<FbxPose*>& poses);
    // The writers the objects section asks for the thumbnails, selection
    // nodes and selection sets where the first of each kind comes (each
    // writes them all), the version 5 settings for the shadow planes and
    // each take for its time warps.
    void SetKindWriters(std::function<void(FbxDocument*)> thumbnails, std::function<void(FbxDocument*)> selection_nodes,
                        std::function<void(FbxDocument*)> selection_sets);
    void SetShadowPlanesWriter(std::function<void(FbxGlobalLightSettings&)> planes);
    void SetTimeWarpsWriter(std::function<void(FbxDocument*, FbxAnimStack*)> warps);
    // A thumbnail, selection node or selection set as an object of its own;
    // false for one the file leaves out or holds already.
    bool WriteThumbnailObject(FbxThumbnail& thumbnail);
    // Whether a front end's own writer of a kind writes the object now (not
    // left out, not written yet, the export not cancelled); it counts as
    // written from then on.
    bool TakeObject(FbxObject& object);
    bool WriteSelectionRecord(FbxObject& selection);
    // The take's "TimeWarps" block (nothing when the scene keeps none).
    void WriteTimeWarps(FbxScene& scene, FbxAnimStack& stack);
    // A sub-document's block: header, version and properties.
    void WriteDocumentRecord(FbxDocument* document);
    // The nodes as "Model" blocks, each after the one it is an instance of;
    // those the file leaves out (not savable ones) are skipped.
    void WriteModels(const std::vector<FbxNode*>& nodes);
    // Objects of sub-documents written in this one, each linked back to the
    // document it belongs to in the connections.
    void SetMovedObjects(std::vector<std::pair<FbxObject*, FbxDocument*>> moved);

    // Starts the records of a document write (into `writer` when given,
    // else into memory for the target) and writes the header; false with
    // the status set when the file cannot be started.
    bool Open(FbxDocument* document, FbxIOSettings* settings, const std::string& version, FbxIOBinaryWriter* writer);
    // Ends the records; for a write into memory lays them out and delivers
    // them to the target. Answers ok unless the delivery failed.
    bool Close(bool ok);

    bool WriteDocumentDescription(FbxDocument* document);
    bool WriteReferences();
    void WriteDefinitions(FbxDocument* document, const std::vector<FbxWriterSectionType>& types);
    void WriteObjects(FbxDocument* document);
    void WriteConnections(FbxDocument* document);
    void WriteTakes(FbxDocument* document);
    // The "Version5" block's pieces and its comment lines (text files only).
    void WriteComments(const char* text);
    void BeginField(const char* name);
    void EndField();
    void WriteSceneRenderSettings(FbxScene& scene);
    void WriteTimeSettings(FbxScene& scene);
    void WriteRendererSetting(FbxScene& scene);
    // An object's properties block.
    void WriteObjectProperties(FbxObject& object);

    // What the FBX 6 writer's own object writers build on.
    // The record helpers of the file being written: the field layer with
    // blocks opened on demand, and the raw value writer.
    FbxRecordWriting& RecordWriting();
    // An object's header field, left open for its sub-block: the object's
    // prefixed name ("Model::Cube"), the sub-type and, for an instance of an
    // object the reference table names, "ReferenceTo" with that name.
    bool WriteObjectHeader(const FbxObject& object, const char* record, const char* sub_type);
    // An object's properties block, with the properties of a model's
    // attribute written inside it after the model's own (when given).
    void WriteObjectProperties(const FbxObject& object, const FbxNodeAttribute* inline_attribute);
    // One property record; of_attribute for one of a model's inline
    // attribute.
    void WritePropertyRecord(FbxProperty property, bool of_attribute);
    // The name the reference table gives the object (null for none).
    const char* GetReferenceName(const FbxObject* object);
    // A progress cancel seen while writing objects.
    bool Cancelled() const;

private:
    std::unique_ptr<FbxWriterFbx7Impl> impl_;
    struct Records;
    std::unique_ptr<Records> records_;
};

}  // namespace fbxsdk
