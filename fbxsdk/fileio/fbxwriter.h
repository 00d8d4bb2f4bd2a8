#pragma once
// The base of every file-format writer; the export options it reads by
// "|"-separated paths ("Export|AdvOptGrp|Fbx|Animation") are in its
// settings tree.
#include <map>
#include <string>
#include <vector>

#include "fbxsdk/core/fbxcore.h"
#include "fbxsdk/fileio/fbxiosettings.h"

namespace fbxsdk {

class FbxManager;
class FbxDocument;
class FbxScene;
class FbxNode;
class FbxProgress;
class FbxIO;
class FbxObject;
class FbxEmbeddedFileCallback;
class FbxStream;

class FbxWriter {
public:
    FbxWriter(FbxManager& manager, int id, FbxStatus& status) : manager_(manager), id_(id), status_(&status) {}
    // A writer made without a caller's status keeps its own.
    FbxWriter(FbxManager& manager, int id) : manager_(manager), id_(id), status_(&own_status_) {}
    virtual ~FbxWriter() { DiscardOutputs(); }
    FbxWriter(const FbxWriter&) = delete;
    FbxWriter& operator=(const FbxWriter&) = delete;

    virtual bool FileCreate(const char* path) = 0;
    // The file written into a caller's stream (opened with the stream data
    // when the write is delivered); writers without stream support refuse.
    virtual bool CreateFileOnStream(FbxStream* /*stream*/, void* /*stream_data*/) { return false; }
    virtual bool FileClose() = 0;
    virtual bool IsFileOpen() = 0;
    virtual void GetWriteOptions() {}
    virtual bool Write(FbxDocument* document) = 0;
    virtual bool PreprocessScene(FbxScene&) { return true; }
    virtual bool PostprocessScene(FbxScene&) { return true; }
    virtual bool SupportsStreams() const { return false; }
    // Whitespace in the names of a subtree: each offending name is appended
    // to the report after a newline and four spaces; true when there is
    // none. Children are checked through this same operation.
    virtual bool CheckNodeNamesForWhitespace(const FbxNode* node, FbxString& report);
    // The progress a writer advances while it writes (not owned; null for
    // none); writers that report none ignore it.
    virtual void SetProgressHandler(FbxProgress*) {}
    // The callback asked for the bytes of the files the writer embeds (not
    // owned; null for none); writers that embed nothing ignore it.
    virtual void SetEmbeddedFileCallback(FbxEmbeddedFileCallback*) {}

    // The first node below the root that starts a chain of single children
    // (the node whose only child has only one child ...); null when none.
    FbxNode* FindRootNode(FbxScene& scene) const;
    // Down the chain of single children from the root's only child, the
    // first selected node; null when the root has not exactly one child or
    // the chain forks or ends before a selected node.
    FbxNode* FindSingleChainRootNode(FbxScene& scene) const;
    // Names of the nodes that hold a space, a tab or a line break.
    std::vector<std::string> CheckSpaceInNodeNameRecursive(FbxNode* node) const;

    // The writer is one of the SDK's own (by its registry entry).
    bool IsBuiltInWriter() const;
    // One "PluginParameters" field per plug-in of the manager, in order:
    // with ids, the parameters object's id first; then the plug-in's name
    // and version and a block the plug-in parameter writer fills.
    void WritePluginSettings(FbxIO& io, bool write_ids);
    // Every plug-in is told, in order, that the scene is about to be
    // written, or was.
    void NotifyPluginsBeforeWrite(FbxScene& scene);
    void NotifyPluginsAfterWrite(FbxScene& scene);

    void SetExportVersionString(const char* version) { version_ = version ? version : ""; }
    const std::string& GetExportVersionString() const { return version_; }
    FbxIOSettings* GetIOSettings() const { return settings_; }
    void SetIOSettings(FbxIOSettings* settings) { settings_ = settings; }
    void SetResamplingRate(double rate) { resampling_rate_ = rate; }
    double GetResamplingRate() const { return resampling_rate_; }
    FbxManager& GetManager() const { return manager_; }
    int GetWriterID() const { return id_; }
    FbxStatus& GetStatus() const { return *status_; }

    // Files written by path go first under a temporary name beside the one
    // asked for (StageOutput); closing the file gives the staged files their
    // names (CommitOutputs, false with the status set when one cannot be
    // renamed), and a write that failed removes them instead
    // (DiscardOutputs), so a refused export leaves the file that was there,
    // or none.
    bool CommitOutputs();
    void DiscardOutputs();
    // A staged file could not take its name at the last commit.
    bool CommitFailed() const { return commit_failed_; }
    // Whether an export version string names a version this writer writes
    // (the empty string asks for its default); writers that have no
    // versions take any.
    virtual bool IsKnownExportVersion(const std::string& /*version*/) const { return true; }

protected:
    // The temporary name to write `path` under until the commit.
    std::string StageOutput(const std::string& path);

    // True, with the status saying why, when the settings ask for a
    // password ("Export|AdvOptGrp|Fbx|Password_Enable" and a non-empty
    // "Export|AdvOptGrp|Fbx|Password") that a write that is not `encrypted`
    // cannot protect the file with: the write is refused rather than done
    // unprotected. `encrypted_format` names the format that can.
    bool RefusesPassword(bool encrypted, const char* encrypted_format);

    // Writes a plug-in's parameters object into the block of its field;
    // nothing here.
    virtual void WritePluginParameters(FbxObject& /*parameters*/) {}

    FbxManager& manager_;
    int id_;
    FbxStatus* status_;
    std::string version_;
    FbxIOSettings* settings_ = nullptr;
    double resampling_rate_ = 0.0;

private:
    FbxStatus own_status_;
    std::vector<std::pair<std::string, std::string>> staged_;
    bool commit_failed_ = false;
};

}  // namespace fbxsdk
