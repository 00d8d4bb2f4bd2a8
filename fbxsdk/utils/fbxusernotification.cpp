#include "fbxsdk/utils/fbxusernotification.h"

#include "fbxsdk/core/fbxobject.h"

namespace fbxsdk {

int FbxUserNotification::AddEntry(int id, const FbxString& name, const FbxString& description, int category) {
    if (entries_.count(id)) return id;
    auto e = std::make_unique<Entry>();
    e->category = category;
    e->name = name;
    e->description = description;
    order_.push_back(e.get());
    entries_[id] = std::move(e);
    return id;
}

int FbxUserNotification::AddDetail(int id, FbxString detail) {
    auto it = id < 0 ? entries_.end() : entries_.find(id);
    if (it == entries_.end()) return -1;
    Entry& e = *it->second;
    e.pending = false;
    int index = -1;
    if (!detail.IsEmpty()) {
        bool known = false;
        for (const FbxString& d : e.details) known = known || d == detail;
        if (!known) {
            e.details.push_back(detail);
            index = (int)e.details.size() - 1;
        }
    }
    records_.push_back({&e, index});
    return (int)records_.size() - 1;
}

const FbxUserNotification::Entry* FbxUserNotification::FindEntry(int id) const {
    auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : it->second.get();
}

void FbxUserNotification::ClearAccumulator() {
    // Records point into the entries: they go first.
    records_.clear();
    order_.clear();
    entries_.clear();
}

FbxUserNotification::~FbxUserNotification() = default;

bool FbxUserNotification::InitAccumulator(const char* log_file_name) {
    log_text_ = std::make_unique<FbxString>();
    log_file_.reset();
    log_written_ = 0;
    initialized_ = true;
    if (!log_file_name || !*log_file_name) return true;
    log_file_.reset(std::fopen(log_file_name, "w"));
    return log_file_ != nullptr;
}

void FbxUserNotification::OutputAccumulator() {
    if (!log_text_) return;
    for (const Entry* e : order_) {
        if (e->pending) continue;
        *log_text_ += e->name + ": " + e->description + "\n";
        for (const FbxString& d : e->details) *log_text_ += "    " + d + "\n";
    }
    if (log_file_ && !log_text_->IsEmpty())
        log_written_ += (long)std::fwrite(log_text_->Buffer(), 1, log_text_->GetLen(), log_file_.get());
}

void FbxUserNotification::Reset() {
    if (!initialized_) return;
    OutputAccumulator();
    CloseSession();
    ClearAccumulator();
    log_text_.reset();
    // A file the session wrote nothing to is closed all the same.
    log_file_.reset();
    log_written_ = 0;
    log_file_cached_ = UseLogFile();
    initialized_ = false;
}

void FbxNotifyFileIO(FbxManager& manager, const FbxString& detail) {
    FbxUserNotification* notes = manager.GetUserNotification();
    if (!notes) return;
    notes->AddEntry(kFbxFileIONotification, "File input/output",
                    "Problems met while a file was read or written; the work went on past them.", 2);
    notes->AddDetail(kFbxFileIONotification, detail);
}

}  // namespace fbxsdk
