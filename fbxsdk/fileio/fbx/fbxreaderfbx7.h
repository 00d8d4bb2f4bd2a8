#pragma once
// The FBX 7 reader: binary and ASCII files of versions 7000 to 7700 read into
// a scene (global settings, property templates, models and their attributes,
// meshes with their layer elements, shapes, skins, materials, textures,
// poses, animation stacks, layers, curve nodes and curves, and the
// connections between them). An importer gets the reader of its file's
// version from the registry's factory; FBX 5 and FBX 6 files are refused
// here (they have readers of their own). A reader ends before its manager.
#include <functional>
#include <memory>

#include "fbxsdk/fileio/fbxfileheaderinfo.h"
#include "fbxsdk/fileio/fbxiopluginregistry.h"
#include "fbxsdk/fileio/fbxreader.h"
#include "fbxsdk/fileio/fbxwriter.h"
#include "fbxsdk/scene/fbxtakeinfo.h"

namespace fbxsdk {

class FbxDocumentInfo;
class FbxGeometry;
class FbxIO;
class FbxImporter;
class FbxLayerContainer;
struct FbxLayerElementLists;
class FbxShape;
struct FbxReaderFbx7Impl;

// The header record of an FBX 7 file opened: the header's fields and the
// scene information that follows them in the header (owned by the reader;
// null when the file has none).
class FbxReaderFbx7HeaderInfo : public FbxFileHeaderInfo {
public:
    explicit FbxReaderFbx7HeaderInfo(FbxReaderFbx7Impl* impl = nullptr) : mImpl(impl) {}
    void Reset() override;
    // The scene information of the header, read anew (the one of an earlier
    // file is dropped); always true.
    bool ReadExtendedHeaderInformation(FbxIO* io) override;
    FbxDocumentInfo* mSceneInfo = nullptr;
    FbxReaderFbx7Impl* mImpl = nullptr;
};

class FbxReaderFbx7 : public FbxReader {
public:
    FbxReaderFbx7(FbxManager& manager, FbxImporter* importer, int id, FbxStatus& status);
    // With a status of its own (readers made through the registry).
    FbxReaderFbx7(FbxManager& manager, FbxImporter* importer, int id);
    ~FbxReaderFbx7() override;

    void GetVersion(int& major, int& minor, int& revision) override;
    bool FileOpen(const char* path) override;
    // A file object (a memory file) opens too.
    using FbxReader::FileOpen;
    // Bit 0: read the global settings at open; bit 1: the statistics pre-pass.
    bool FileOpen(const char* path, int flags);
    // Opens the bytes of a file held in memory (not copied: they must outlive
    // the reading).
    bool FileOpenMemory(const void* data, size_t size);
    // Reads the caller's stream whole (from its start) and opens those bytes.
    bool FileOpen(FbxStream* stream, void* stream_data) override;
    bool SupportsStreams() const override { return true; }
    bool FileClose() override;
    bool IsFileOpen() override;
    bool GetReadOptions(bool parse_file_as_needed) override;
    // The file's "Takes" list: names, comments and spans.
    FbxArray<FbxTakeInfo*>* GetTakeInfo() override;
    // The header's scene information.
    FbxDocumentInfo* GetSceneInfo() override;
    bool Read(FbxDocument* document) override;
    bool GetStatistics(FbxStatistics* statistics) override;
    // From the global settings read at open (FileOpen with bit 0).
    bool GetAxisInfo(FbxAxisSystem* axis, FbxSystemUnit* unit) override;
    bool GetFrameRate(FbxTime::EMode& mode) override;
    // Array counts and index bounds are checked unless relaxed.
    void SetStrictCheck(bool on);
    // Files of the FBX 5.8 layout (objects, connections and takes as in
    // FBX 6) are accepted too: the FBX 5 reader hands them over.
    void AcceptLayout58(bool on);
    // What the objects of such a file go through once read, before their
    // connections are made (the FBX 5 reader's merges of twin objects).
    // The passes tell `merged` of each object they give up for another,
    // before destroying it: the connections and takes that name it find the
    // one kept.
    using MergedObject = std::function<void(FbxObject* given_up, FbxObject* kept)>;
    using Layout58ObjectPasses = std::function<void(FbxScene& scene, const MergedObject& merged)>;
    void SetLayout58ObjectPasses(Layout58ObjectPasses passes);
    // The layer elements of such a file's geometry records, read by the FBX
    // 5 reader's rules (its block entered) instead of this reader's.
    using Layout58LayerElements =
        std::function<void(FbxIO& io, FbxLayerContainer& geometry, FbxLayerElementLists& lists)>;
    void SetLayout58LayerElements(Layout58LayerElements reader);
    // The import options ("Import|AdvOptGrp|FileFormat|Fbx|ExtractEmbeddedData",
    // default on: files embedded in a file read from a path are written into
    // the folder "<file>.fbm" beside it, or inside
    // "Import|IncludeGrp|EmbedTexture|ExtractFolder"; with
    // "Import|AdvOptGrp|FileFormat|Fbx|RelaxedFbxCheck" the reader checks as
    // SetStrictCheck(false) does); not owned.
    void SetIOSettings(FbxIOSettings* settings);
    // Advanced by one step per object and per connection read; a cancel
    // stops the read after the object being read.
    void SetProgressHandler(FbxProgress* progress) override;
    // Embedded files are handed to the callback (not owned) instead of being
    // written into the media folder, as it answers; null for none.
    void SetEmbeddedFileCallback(FbxEmbeddedFileCallback* callback) override;
    // Embedded files go into a media folder inside this folder ("" or null:
    // the settings' extract folder, else beside the file read).
    void SetEmbeddingExtractionFolder(const char* folder) override;
    // The header of the file opened; the importer's record gets a copy.
    const FbxFileHeaderInfo& GetFileHeaderInfo() const;
    // A shape's normals, binormals, tangents, vertex colours and UVs as a
    // file keeps them (one entry per item of the mesh base's element, -1 for
    // items left alone) made whole from its base; nothing for other bases.
    static void CompleteShapeLayerElements(FbxGeometry* base, FbxShape* shape);

private:
    // The properties of the file's parameter record of a plug-in extension.
    void PluginReadParameters(FbxObject& parameters) override;
    // The version check after the field layer opened the file (by path or in
    // memory).
    bool AfterOpen(const char* path, const void* data, size_t size);
    void ReadCameraResolution();
    std::unique_ptr<FbxReaderFbx7Impl> impl_;
    FbxTakeInfoList take_list_;
};

// Registers the FBX 7 reader (".fbx") in a registry as a built-in format,
// the native one when none is set; once per registry.
void FbxRegisterFbx7Reader(FbxIOPluginRegistry& registry);

}  // namespace fbxsdk
