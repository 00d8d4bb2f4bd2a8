#include "fbxsdk/core/fbxprogress.h"

#include <algorithm>

namespace fbxsdk {

void FbxProgress::SetProgressCallback(FbxProgressCallback callback, void* args) {
    std::lock_guard<std::mutex> lock(mutex_);
    callback_ = callback;
    args_ = args;
}

void FbxProgress::SetTotal(float total) {
    std::lock_guard<std::mutex> lock(mutex_);
    total_ = total > 0 ? total : 0;
    done_ = std::min(done_, total_);
}

float FbxProgress::GetTotal() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return total_;
}

float FbxProgress::Percentage() const { return total_ > 0 ? done_ / total_ * 100.0f : 0.0f; }

void FbxProgress::Update(float step, const char* status) {
    FbxProgressCallback callback;
    void* args;
    float percentage;
    std::string text;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = std::clamp(done_ + step, 0.0f, total_);
        if (status) status_ = status;
        callback = callback_;
        args = args_;
        percentage = Percentage();
        text = status_;
    }
    // The callback runs outside the lock: it may ask for the progress.
    if (callback && !callback(args, percentage, text.c_str())) Cancel();
}

void FbxProgress::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = 0;
    status_.clear();
    canceled_ = false;
}

void FbxProgress::Complete(const char* status) {
    FbxProgressCallback callback;
    void* args;
    std::string text;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = total_;
        if (status) status_ = status;
        callback = callback_;
        args = args_;
        text = status_;
    }
    if (callback) callback(args, 100.0f, text.c_str());
}

float FbxProgress::GetProgress(std::string* status) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (status) *status = status_;
    return Percentage();
}

void FbxProgress::Cancel() {
    std::lock_guard<std::mutex> lock(mutex_);
    canceled_ = true;
}

bool FbxProgress::IsCanceled() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return canceled_;
}

}  // namespace fbxsdk
