#pragma once
// The base of every file-format reader: the manager it creates objects in,
// its format id in the reader registry, the status its errors go to, and the
// per-file statistics of object kinds.
#include <string>
#include <utility>
#include <vector>

#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

class FbxManager;
class FbxDocument;
class FbxProgress;

// Named counts (object kinds of a file and how many of each).
class FbxStatistics {
public:
    void Reset() { items_.clear(); }
    void AddItem(const char* name, int count) { items_.emplace_back(name ? name : "", count); }
    int GetNbItems() const { return (int)items_.size(); }
    bool GetItemPair(int i, std::string& name, int& count) const {
        if (i < 0 || i >= GetNbItems()) return false;
        name = items_[i].first;
        count = items_[i].second;
        return true;
    }
    // The count of a name, 0 when absent.
    int GetCount(const char* name) const {
        for (const auto& [n, c] : items_)
            if (n == name) return c;
        return 0;
    }

private:
    std::vector<std::pair<std::string, int>> items_;
};

class FbxReader {
public:
    FbxReader(FbxManager& manager, int id, FbxStatus& status) : manager_(manager), id_(id), status_(&status) {}
    // A reader made without a caller's status keeps its own.
    FbxReader(FbxManager& manager, int id) : manager_(manager), id_(id), status_(&own_status_) {}
    virtual ~FbxReader() = default;
    FbxReader(const FbxReader&) = delete;
    FbxReader& operator=(const FbxReader&) = delete;

    virtual void GetVersion(int& major, int& minor, int& revision) = 0;
    virtual bool FileOpen(const char* path) = 0;
    virtual bool FileClose() = 0;
    virtual bool IsFileOpen() = 0;
    virtual bool GetReadOptions(bool parse_file_as_needed) = 0;
    virtual bool Read(FbxDocument* document) = 0;
    virtual bool GetStatistics(FbxStatistics* statistics) {
        if (statistics) statistics->Reset();
        return false;
    }
    // The progress a reader advances while it reads (not owned; null for
    // none); readers that report none ignore it.
    virtual void SetProgressHandler(FbxProgress*) {}

    FbxManager& GetManager() const { return manager_; }
    int GetReaderID() const { return id_; }
    FbxStatus& GetStatus() const { return *status_; }

protected:
    FbxManager& manager_;
    int id_;
    FbxStatus* status_;

private:
    FbxStatus own_status_;
};

}  // namespace fbxsdk
