#pragma once
// The file handling shared by the reader and writer plug-ins of the
// hierarchical motion formats: one owned file object of the format, opened
// by path, with the plug-in's IO settings.
#include <memory>
#include <string>

#include "fbxsdk/fileio/fbxreader.h"
#include "fbxsdk/fileio/fbxwriter.h"

namespace fbxsdk {

template <class File> class FbxMotionFileReader : public FbxReader {
public:
    FbxMotionFileReader(FbxManager& manager, int id, FbxStatus& status) : FbxReader(manager, id, status) {}
    FbxMotionFileReader(FbxManager& manager, int id) : FbxReader(manager, id) {}
    bool FileOpen(const char* path) override {
        if (file_) FileClose();
        file_ = std::make_unique<File>();
        file_->SetIOSettings(Settings());
        if (!path || !file_->Open(path, "r")) {
            file_.reset();
            GetStatus().SetCode(FbxStatus::eFailure, "File not opened");
            return false;
        }
        fileName_ = path;
        return true;
    }
    bool FileClose() override {
        if (!file_) {
            GetStatus().SetCode(FbxStatus::eFailure, "File not opened");
            return false;
        }
        file_.reset();
        fileName_.clear();
        return true;
    }
    bool IsFileOpen() override { return file_ != nullptr; }
    void SetIOSettings(FbxIOSettings* settings) { settings_ = settings; }

protected:
    FbxIOSettings* Settings() { return settings_ ? settings_ : &own_settings_; }
    // False with "File not opened" when no file is open.
    bool CheckOpen() {
        if (file_) return true;
        GetStatus().SetCode(FbxStatus::eFailure, "File not opened");
        return false;
    }
    std::unique_ptr<File> file_;
    std::string fileName_;

private:
    FbxIOSettings* settings_ = nullptr;
    FbxIOSettings own_settings_;
};

template <class File> class FbxMotionFileWriter : public FbxWriter {
public:
    FbxMotionFileWriter(FbxManager& manager, int id, FbxStatus& status) : FbxWriter(manager, id, status) {}
    FbxMotionFileWriter(FbxManager& manager, int id) : FbxWriter(manager, id) {}
    bool FileCreate(const char* path) override {
        file_ = std::make_unique<File>();
        file_->SetIOSettings(Settings());
        fileName_ = path ? path : "";
        if (!path || !file_->Open(StageOutput(path).c_str(), "w")) {
            DiscardOutputs();
            GetStatus().SetCode(FbxStatus::eFailure, "Cannot open file \"%s\" for writing", path ? path : "");
            file_.reset();
            return false;
        }
        return true;
    }
    bool FileClose() override {
        if (!file_) {
            GetStatus().SetCode(FbxStatus::eFailure, "File not opened");
            return false;
        }
        const bool closed = file_->Close();
        file_.reset();
        if (!closed) {
            DiscardOutputs();
            GetStatus().SetCode(FbxStatus::eFailure, "out of disk space");
            return false;
        }
        return CommitOutputs();
    }
    bool IsFileOpen() override { return file_ != nullptr; }
    bool PreprocessScene(FbxScene&) override { return false; }
    bool PostprocessScene(FbxScene&) override { return false; }

protected:
    // The file a failed write names.
    std::string fileName_;
    // True when every write to the file went through; otherwise the status
    // names the file and the result is false.
    bool WriteSucceeded() {
        if (!file_->WriteFailed()) return true;
        GetStatus().SetCode(FbxStatus::eFailure, "Cannot open file \"%s\" for writing", fileName_.c_str());
        return false;
    }
    FbxIOSettings* Settings() { return GetIOSettings() ? GetIOSettings() : &own_settings_; }
    std::unique_ptr<File> file_;

private:
    FbxIOSettings own_settings_;
};

}  // namespace fbxsdk
