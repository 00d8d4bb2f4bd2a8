#pragma once
// How far a long operation (an import, an export) has got: a total amount of
// work, the amount done and a status text, reported as a percentage to a
// callback the caller installs. The callback answers false to cancel; the
// operation reads the cancel state after its steps and stops at the next one.
// A progress may be updated from the operation's thread while another thread
// asks for it.
#include <mutex>
#include <string>

namespace fbxsdk {

// Receives (its argument, the percentage done from 0 to 100, the status
// text); false cancels the operation.
using FbxProgressCallback = bool (*)(void* args, float percentage, const char* status);

class FbxProgress {
public:
    void SetProgressCallback(FbxProgressCallback callback, void* args);
    // The total amount of work; a negative total is 0.
    void SetTotal(float total);
    float GetTotal() const;
    // Advances by the step (the amount done stays within the total), takes
    // the status text when one is given and tells the callback.
    void Update(float step, const char* status = nullptr);
    // Nothing done, no status text, not cancelled; the total stays.
    void Reset();
    // All done: the callback hears 100 percent.
    void Complete(const char* status = nullptr);
    // The percentage done (0 for a total of 0), with the status text.
    float GetProgress(std::string* status = nullptr) const;
    void Cancel();
    bool IsCanceled() const;

private:
    float Percentage() const;
    mutable std::mutex mutex_;
    FbxProgressCallback callback_ = nullptr;
    void* args_ = nullptr;
    float total_ = 0, done_ = 0;
    std::string status_;
    bool canceled_ = false;
};

}  // namespace fbxsdk
