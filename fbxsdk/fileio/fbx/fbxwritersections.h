#pragma once
// The record code of the FBX writers' sections, as the FBX 7 writer keeps
// it, opened to the FBX 6 writer: a file's records are collected in memory
// and laid out (binary, ASCII or encrypted) when the write ends. Internal
// to the FBX writers.
#include <functional>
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
class FbxGlobalSettings;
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
    // Whether the file can take the FBX 6 writer's summary, written through
    // the field layer after every section: only binary files of a scene
    // written on their own hold one.
    bool CanWriteSummary() const;
    // The field layer of the records being written.
    FbxIO& IO();
    // The scene information block, and a thumbnail inside another block.
    void WriteSceneInfo(FbxDocumentInfo* info);
    void WriteThumbnail(FbxThumbnail& thumbnail);
    // The writers the objects section asks for the blocks of the
    // sub-documents (at its head) and, after the plug-ins' parameters, for
    // the object blocks the front end writes in its own order (the generic
    // pass follows them) ...
    void SetObjectWriters(std::function<void(FbxDocument*)> documents, std::function<void(FbxDocument*)> blocks);
    // ... and for the bodies of meshes, NURBS, NURBS curves and surfaces and
    // patches (true when written) and the layer run of other geometries,
    // with the model being written (null for a geometry of its own).
    void SetGeometryWriters(std::function<bool(FbxNodeAttribute&, FbxNode*)> bodies,
                            std::function<void(FbxLayerContainer&, FbxNode*)> layers);
    // The poses as "Pose" blocks, each after the one it is an instance of;
    // those the file leaves out are skipped.
    void WritePoses(const std::vector<FbxPose*>& poses);
    // A selection node or selection set as an object of its own; false for
    // one the file leaves out or holds already.
    bool WriteSelectionRecord(FbxObject& selection);
    // The take's "TimeWarps" block (nothing when the scene keeps none).
    void WriteTimeWarps(FbxScene& scene, FbxAnimStack& stack);
    // A sub-document's block: header, version and properties.
    void WriteDocumentRecord(FbxDocument* document);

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
    // The "Version5" block's pieces and its comment lines (text files only).
    void WriteComments(const char* text);
    void BeginField(const char* name);
    void EndField();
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
    // One property record; of_attribute for one of a model's inline
    // attribute.
    void WritePropertyRecord(FbxProperty property, bool of_attribute);
    // The name the reference table gives the object (null for none).
    const char* GetReferenceName(const FbxObject* object);
    // A progress cancel seen while writing objects.
    bool Cancelled() const;

    // What the FBX 6 writer's models, node attributes and deformer bodies
    // build on.
    // Marks the object written (its connections follow it); false once the
    // write is cancelled. TakeObject also refuses an object the section
    // leaves out (not savable, the root) or has written already.
    bool MarkWritten(FbxObject& object);
    bool TakeObject(FbxObject& object);
    // One progress step for the object while the objects are written.
    void AdvanceProgress(const FbxObject& object);
    // The property holds the value of its type's template (files with
    // property templates only).
    bool HoldsTemplateValue(const FbxObject& object, const FbxProperty& property);
    // The object's name as headers give it ("Model::Cube").
    std::string GetPrefixedName(const FbxObject& object);
    // A field holding the bytes of the file, else of the alternative one
    // (those the embedded-file callback gives for the owner first), each
    // file once per output file.
    void WriteEmbeddedFile(const FbxObject& owner, const char* file, const char* alternative, const char* field);
    // The writer of the bodies of skins and vertex cache deformers, inside
    // the "Deformer" blocks the section opens for them.
    void SetDeformerBodyWriter(std::function<void(FbxObject&)> body);
    // For the FBX 6 writer's settings, takes and connections.
    // Whether the object has a block of its own in the file written.
    bool IsWritten(const FbxObject* object) const;
    // For the FBX 6 writer's records of characters, constraints, shading
    // objects, deformers and the smaller object kinds.
    // The writer of a pose block's nodes.
    void SetPoseNodesWriter(std::function<void(FbxPose&)> write);
    // A skin's or vertex-cache deformer's "Deformer" block.
    void WriteSharedDeformer(FbxObject& deformer);
    // A field with the bytes of an embedded file (those the embedded-file
    // callback gives, else those held, else the file's own); each file once
    // per output file. False when nothing could be embedded.
    bool WriteEmbeddedContent(const FbxObject& owner, const std::vector<uint8_t>& held, const char* file,
                              const char* field);
    bool HasEmbeddedFileCallback() const;

private:
    std::unique_ptr<FbxWriterFbx7Impl> impl_;
    struct Records;
    std::unique_ptr<Records> records_;
};

}  // namespace fbxsdk
