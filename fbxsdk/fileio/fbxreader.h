#pragma once
// The base of every file-format reader: the manager it creates objects in,
// its format id in the reader registry, the status its errors go to, and the
// per-file statistics of object kinds.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

class FbxManager;
class FbxDocument;
class FbxFile;
class FbxNode;
class FbxObject;
class FbxScene;
class FbxProgress;
class FbxEmbeddedFileCallback;

// Named counts (object kinds of a file and how many of each). This base
// takes no items; the readers fill an FbxFileStatistics.
class FbxStatistics {
public:
    FbxStatistics() = default;
    FbxStatistics(const FbxStatistics& other) { *this = other; }
    virtual ~FbxStatistics() { Reset(); }
    // The other's items, in order, in place of this one's.
    FbxStatistics& operator=(const FbxStatistics& other);
    // Nothing here: false.
    virtual bool AddItem(const char* /*name*/, int /*count*/) { return false; }
    void Reset();
    int GetNbItems() const { return mItemName.GetCount(); }
    // False (outputs untouched) for an index outside the items.
    bool GetItemPair(int index, FbxString& name, int& count) const;
    // The count of a name, 0 when absent.
    int GetCount(const char* name) const;

protected:
    // Both always of the same length: item i is (name i, count i).
    FbxArray<FbxString> mItemName;
    FbxArray<int> mItemCount;
};

// The statistics a reader gathers while it opens a file.
class FbxFileStatistics : public FbxStatistics {
public:
    using FbxStatistics::operator=;
    // Appends the item; true.
    bool AddItem(const char* name, int count) override;
};

class FbxStream;

class FbxReader {
public:
    FbxReader(FbxManager& manager, int id, FbxStatus& status) : manager_(manager), id_(id), status_(&status) {}
    // A reader made without a caller's status keeps its own.
    FbxReader(FbxManager& manager, int id) : manager_(manager), id_(id), status_(&own_status_) {}
    // Removes the temporary copies FileOpen made.
    virtual ~FbxReader();
    FbxReader(const FbxReader&) = delete;
    FbxReader& operator=(const FbxReader&) = delete;

    // 0.0.0 unless the format says otherwise.
    virtual void GetVersion(int& major, int& minor, int& revision) { major = minor = revision = 0; }
    virtual bool FileOpen(const char* path) = 0;
    // Opens the reader on a file object, which it takes and destroys: a file
    // on disk by its path, anything else (a memory file) through a temporary
    // copy. False for no file or when the copy cannot be made.
    virtual bool FileOpen(FbxFile* file);
    // Opens the reader on a caller's stream (opened with the stream data);
    // refused with "The file format does not support streams" by readers
    // that read only from paths.
    virtual bool FileOpen(FbxStream* stream, void* stream_data);
    virtual bool FileClose() = 0;
    virtual bool IsFileOpen() = 0;
    virtual bool GetReadOptions(bool parse_file_as_needed) = 0;
    virtual bool Read(FbxDocument* document) = 0;
    // The takes of the open file, as far as the reader learns them before
    // reading (null when the format has none).
    virtual FbxArray<class FbxTakeInfo*>* GetTakeInfo() { return nullptr; }
    // The information the open file gives about its scene (title, author,
    // thumbnail...), read before the scene; null when the file has none or
    // the format keeps none. The reader owns it.
    virtual class FbxDocumentInfo* GetSceneInfo() { return nullptr; }
    virtual bool GetStatistics(FbxStatistics* statistics) {
        if (statistics) statistics->Reset();
        return false;
    }
    // The progress a reader advances while it reads (not owned; null for
    // none); readers that report none ignore it.
    virtual void SetProgressHandler(FbxProgress*) {}
    // The axes and unit, and the frame rate, the open file declares ahead
    // of the read; false where the format (or the file) gives none.
    virtual bool GetAxisInfo(FbxAxisSystem* /*axis*/, FbxSystemUnit* /*unit*/) { return false; }
    virtual bool GetFrameRate(FbxTime::EMode& mode) {
        mode = FbxTime::eDefaultMode;
        return false;
    }
    // Whether the reader reads from a stream as well as from a path.
    virtual bool SupportsStreams() const { return false; }
    // The callback told of the files embedded in the file read (not owned);
    // readers that extract none ignore it.
    virtual void SetEmbeddedFileCallback(FbxEmbeddedFileCallback*) {}
    // The folder the files embedded in the file read are extracted into;
    // readers that extract none ignore it.
    virtual void SetEmbeddingExtractionFolder(const char*) {}

    FbxManager& GetManager() const { return manager_; }
    int GetReaderID() const { return id_; }
    FbxStatus& GetStatus() const { return *status_; }

    // The current camera and resolution a file header names; kept from the
    // first call after opening, later calls change nothing.
    void SetCurrentCameraResolution(const char* camera, const char* mode, double width, double height);
    // False (outputs untouched) until a resolution was set.
    bool GetCurrentCameraResolution(FbxString& camera, FbxString& mode, double& width, double& height) const;
    // The readers' operation for it; the base answers the record above.
    virtual bool GetDefaultRenderResolution(FbxString& camera, FbxString& mode, double& width, double& height) {
        return GetCurrentCameraResolution(camera, mode, width, height);
    }
    void ClearCurrentCameraResolution() { camera_resolution_ = CameraResolution(); }

    // Appends "\n    " and the name for every name that repeats in the tree
    // under (and with) the root, each once; true when no name repeats.
    static bool ReportDuplicateNodeNames(FbxNode* root, FbxString& text);
    virtual bool CheckDuplicateNodeNames(FbxNode* root, FbxString& text) {
        return ReportDuplicateNodeNames(root, text);
    }

    // Hands the parameters a file holds for a plug-in extension to it (name
    // and version must match exactly); a missing extension is reported to
    // the manager's user notification, and the import goes on.
    void ReadPluginParameters(const char* name, const char* version);
    // Tell every registered plug-in, in registration order, that a scene is
    // about to be read or has been.
    void NotifyPluginsReadBegin(FbxScene& scene);
    void NotifyPluginsReadEnd(FbxScene& scene);

protected:
    // Fills the parameters object of a plug-in extension; nothing here.
    virtual void PluginReadParameters(FbxObject& /*parameters*/) {}
    // Reads the caller's stream whole, from its start, into the reader's
    // stream bytes (what a reader of files in memory then opens); false with
    // the status set when the stream does not open or fails.
    bool ReadWholeStream(FbxStream* stream, void* stream_data);
    const std::vector<uint8_t>& StreamBytes() const { return stream_bytes_; }

    FbxManager& manager_;
    int id_;
    FbxStatus* status_;

private:
    struct CameraResolution {
        bool set = false;
        FbxString camera, mode;
        double width = 0, height = 0;
    };
    FbxStatus own_status_;
    CameraResolution camera_resolution_;
    std::vector<std::string> temporary_copies_;
    std::vector<uint8_t> stream_bytes_;
};

}  // namespace fbxsdk
