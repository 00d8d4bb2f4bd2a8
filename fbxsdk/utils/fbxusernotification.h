#pragma once
// The accumulator of warnings the readers and writers report: an entry is
// declared once, then details (the objects concerned) attach to it, each
// distinct detail kept once and every attachment recorded in order.
#include <map>
#include <memory>
#include <vector>

#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

class FbxManager;

class FbxUserNotification {
public:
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
    void Reset();

    int GetEntryCount() const { return (int)order_.size(); }
    const Entry* GetEntry(int i) const { return i >= 0 && i < GetEntryCount() ? order_[i] : nullptr; }
    const Entry* FindEntry(int id) const;
    int GetDetailRecordCount() const { return (int)records_.size(); }
    const DetailRecord* GetDetailRecord(int i) const {
        return i >= 0 && i < GetDetailRecordCount() ? &records_[i] : nullptr;
    }

private:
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
