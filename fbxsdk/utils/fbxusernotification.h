#pragma once
// The accumulator of warnings the readers and writers report: an entry is
// declared once, then details (the objects concerned) attach to it, each
// distinct detail kept once and every attachment recorded in order.
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

class FbxManager;

class FbxUserNotification {
public:
    FbxUserNotification() = default;
    FbxUserNotification(const FbxUserNotification&) = delete;
    FbxUserNotification& operator=(const FbxUserNotification&) = delete;
    virtual ~FbxUserNotification();

    // Starts a session: an empty log text and, with a file name, a log file
    // that the session's entries are written to when it ends. False when
    // the file cannot be made (the session then has the text only).
    bool InitAccumulator(const char* log_file_name = nullptr);
    bool IsInitialized() const { return initialized_; }
    // The session's log text (null outside a session).
    const FbxString* GetLogText() const { return log_text_.get(); }
    // What UseLogFile answered when the last session ended.
    bool GetLogFileCached() const { return log_file_cached_; }
    struct Entry {
        bool pending = true;  // no detail attached yet
        int category = 0;
        FbxString name, description;
        std::vector<FbxString> details;
    };
    struct DetailRecord {
        const Entry* entry;
        int detail;  // position in the entry's details, -1 when nothing new was added
    };

    // An id already declared keeps its first entry. Answers the id.
    int AddEntry(int id, const FbxString& name, const FbxString& description, int category);
    // The index of the new record, -1 for an unknown id.
    int AddDetail(int id, FbxString detail);
    void ClearAccumulator();
    // Ends the session (nothing outside one): its entries are put out, the
    // session closes, the records, entries, log text and log file go, and
    // whether a log file is used is cached for the next session.
    void Reset();

    int GetEntryCount() const { return (int)order_.size(); }
    const Entry* GetEntry(int i) const { return i >= 0 && i < GetEntryCount() ? order_[i] : nullptr; }
    const Entry* FindEntry(int id) const;
    int GetDetailRecordCount() const { return (int)records_.size(); }
    const DetailRecord* GetDetailRecord(int i) const {
        return i >= 0 && i < GetDetailRecordCount() ? &records_[i] : nullptr;
    }

protected:
    // The three steps of Reset an application may replace: the entries
    // written to the log text (and the log file), the end of the session,
    // and whether the next sessions are to keep a log file (none here).
    virtual void OutputAccumulator();
    virtual void CloseSession() {}
    virtual bool UseLogFile() const { return false; }

private:
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    bool initialized_ = false;
    bool log_file_cached_ = false;
    std::unique_ptr<FbxString> log_text_;
    std::unique_ptr<std::FILE, FileCloser> log_file_;
    long log_written_ = 0;  // bytes the log file took
    std::map<int, std::unique_ptr<Entry>> entries_;
    std::vector<Entry*> order_;
    std::vector<DetailRecord> records_;
};

// Entry 7 gathers what file readers and writers met and went past (the
// Collada and OBJ formats): the detail goes to the manager's notification,
// the entry declared first when no one has; without a notification object
// nothing is recorded.
constexpr int kFbxFileIONotification = 7;
void FbxNotifyFileIO(FbxManager& manager, const FbxString& detail);

}  // namespace fbxsdk
