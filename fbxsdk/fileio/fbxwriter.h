#pragma once
// The base of every file-format writer, and the export options that writers
// read by "|"-separated paths ("Export|AdvOptGrp|Fbx|Animation").
#include <map>
#include <string>
#include <vector>

#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

class FbxManager;
class FbxDocument;
class FbxScene;
class FbxNode;

// Export and import options by path; a missing option answers the default
// the caller gives.
class FbxIOSettings {
public:
    void SetBoolProp(const char* path, bool value) { values_[path] = value ? "1" : "0"; }
    void SetIntProp(const char* path, int value) { values_[path] = std::to_string(value); }
    void SetStringProp(const char* path, const char* value) { values_[path] = value ? value : ""; }
    bool GetBoolProp(const char* path, bool def) const;
    int GetIntProp(const char* path, int def) const;
    std::string GetStringProp(const char* path, const char* def) const;
    // A list option (the children of an option property, in order).
    void SetStringList(const char* path, std::vector<std::string> items) { lists_[path] = std::move(items); }
    const std::vector<std::string>* GetStringList(const char* path) const;
    bool Has(const char* path) const { return values_.count(path) != 0; }

private:
    std::map<std::string, std::string> values_;
    std::map<std::string, std::vector<std::string>> lists_;
};

class FbxWriter {
public:
    FbxWriter(FbxManager& manager, int id, FbxStatus& status) : manager_(manager), id_(id), status_(&status) {}
    // A writer made without a caller's status keeps its own.
    FbxWriter(FbxManager& manager, int id) : manager_(manager), id_(id), status_(&own_status_) {}
    virtual ~FbxWriter() = default;
    FbxWriter(const FbxWriter&) = delete;
    FbxWriter& operator=(const FbxWriter&) = delete;

    virtual bool FileCreate(const char* path) = 0;
    virtual bool FileClose() = 0;
    virtual bool IsFileOpen() = 0;
    virtual void GetWriteOptions() {}
    virtual bool Write(FbxDocument* document) = 0;
    virtual bool PreprocessScene(FbxScene&) { return true; }
    virtual bool PostprocessScene(FbxScene&) { return true; }
    virtual bool SupportsStreams() const { return false; }

    // The first node below the root that starts a chain of single children
    // (the node whose only child has only one child ...); null when none.
    FbxNode* FindRootNode(FbxScene& scene) const;
    // Names of the nodes that hold a space, a tab or a line break.
    std::vector<std::string> CheckSpaceInNodeNameRecursive(FbxNode* node) const;

    void SetExportVersionString(const char* version) { version_ = version ? version : ""; }
    const std::string& GetExportVersionString() const { return version_; }
    FbxIOSettings* GetIOSettings() const { return settings_; }
    void SetIOSettings(FbxIOSettings* settings) { settings_ = settings; }
    void SetResamplingRate(double rate) { resampling_rate_ = rate; }
    double GetResamplingRate() const { return resampling_rate_; }
    FbxManager& GetManager() const { return manager_; }
    int GetWriterID() const { return id_; }
    FbxStatus& GetStatus() const { return *status_; }

protected:
    FbxManager& manager_;
    int id_;
    FbxStatus* status_;
    std::string version_;
    FbxIOSettings* settings_ = nullptr;
    double resampling_rate_ = 0.0;

private:
    FbxStatus own_status_;
};

}  // namespace fbxsdk
