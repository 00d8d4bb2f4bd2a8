#include "fbxsdk/fileio/fbxreader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fbxsdk/core/fbxplugin.h"
#include "fbxsdk/fileio/fbxfile.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/utils/fbxnameconflict.h"
#include "fbxsdk/utils/fbxusernotification.h"

namespace fbxsdk {

namespace {

constexpr size_t kCopyPiece = 32768;

bool IsFile(const char* path) {
    struct stat st;
    return path && *path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// A new empty file named from the prefix in the temporary directory, made
// so that no other file can take its place; its path, or "" on failure.
std::string MakeTemporaryFile(const char* prefix, FILE** out) {
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/" + prefix + "XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) return "";
    *out = fdopen(fd, "wb");
    if (!*out) {
        close(fd);
        unlink(path.c_str());
        return "";
    }
    return path;
}

}  // namespace

FbxReader::~FbxReader() {
    for (const std::string& path : temporary_copies_) unlink(path.c_str());
}

bool FbxReader::FileOpen(FbxFile* file) {
    if (!file) return false;
    const std::string on_disk = file->GetFilePathName();
    if (IsFile(on_disk.c_str())) {
        delete file;
        return FileOpen(on_disk.c_str());
    }
    FILE* copy = nullptr;
    const std::string path = MakeTemporaryFile("kfbxreader", &copy);
    if (path.empty()) {
        delete file;
        return false;
    }
    temporary_copies_.push_back(path);
    std::vector<char> piece(kCopyPiece);
    file->Seek(0, FbxFile::eBegin);
    for (;;) {
        const size_t n = file->Read(piece.data(), piece.size());
        if (n == 0) break;
        // A short write leaves a partial copy, which the format reader judges.
        if (std::fwrite(piece.data(), 1, n, copy) != n) break;
    }
    std::fclose(copy);
    delete file;
    return FileOpen(path.c_str());
}

bool FbxReader::FileOpen(FbxStream*, void*) {
    status_->SetCode(FbxStatus::eInvalidParameter, "The file format does not support streams");
    return false;
}

bool FbxReader::ReadWholeStream(FbxStream* stream, void* stream_data) {
    stream_bytes_.clear();
    if (!stream || !stream->Open(stream_data)) {
        // The stream and its data are named by their addresses.
        status_->SetCode(FbxStatus::eFailure, "Unable to open stream %x with data %x", (unsigned)(uintptr_t)stream,
                         (unsigned)(uintptr_t)stream_data);
        return false;
    }
    stream->SetPosition(0);
    for (;;) {
        const size_t at = stream_bytes_.size();
        stream_bytes_.resize(at + (size_t(1) << 16));
        const size_t n = stream->Read(stream_bytes_.data() + at, stream_bytes_.size() - at);
        stream_bytes_.resize(at + n);
        if (n == 0) break;
    }
    const bool failed = stream->GetError() != 0;
    stream->Close();
    if (failed) {
        stream_bytes_.clear();
        status_->SetCode(FbxStatus::eFailure, "Unable to open file '%s'", "stream");
        return false;
    }
    return true;
}

FbxStatistics& FbxStatistics::operator=(const FbxStatistics& other) {
    if (&other == this) return *this;
    Reset();
    for (int i = 0; i < other.GetNbItems(); i++) {
        mItemName.Add(other.mItemName[i]);
        mItemCount.Add(other.mItemCount[i]);
    }
    return *this;
}

void FbxStatistics::Reset() {
    mItemName.Clear();
    mItemCount.Clear();
}

bool FbxStatistics::GetItemPair(int index, FbxString& name, int& count) const {
    if (index < 0 || index >= GetNbItems()) return false;
    name = mItemName[index];
    count = mItemCount[index];
    return true;
}

int FbxStatistics::GetCount(const char* name) const {
    for (int i = 0; i < GetNbItems(); i++)
        if (mItemName[i] == name) return mItemCount[i];
    return 0;
}

bool FbxFileStatistics::AddItem(const char* name, int count) {
    mItemName.Add(FbxString(name ? name : ""));
    mItemCount.Add(count);
    return true;
}

void FbxReader::SetCurrentCameraResolution(const char* camera, const char* mode, double width, double height) {
    if (camera_resolution_.set) return;
    camera_resolution_.camera = camera;
    camera_resolution_.mode = mode;
    camera_resolution_.width = width;
    camera_resolution_.height = height;
    camera_resolution_.set = true;
}

bool FbxReader::GetCurrentCameraResolution(FbxString& camera, FbxString& mode, double& width, double& height) const {
    if (!camera_resolution_.set) return false;
    camera = camera_resolution_.camera;
    mode = camera_resolution_.mode;
    width = camera_resolution_.width;
    height = camera_resolution_.height;
    return true;
}

bool FbxReader::ReportDuplicateNodeNames(FbxNode* root, FbxString& text) {
    const std::vector<FbxString> names = FbxFindDuplicateNodeNames(root);
    for (const FbxString& name : names) {
        text += "\n    ";
        text += name.Buffer();
    }
    return names.empty();
}

void FbxReader::ReadPluginParameters(const char* name, const char* version) {
    const std::string n = name ? name : "", v = version ? version : "";
    if (FbxPlugIn* plugin = manager_.FindPlugIn(n.c_str(), v.c_str())) {
        FbxObject* parameters = FbxObject::Create(&manager_, (n + " Parameters").c_str());
        if (!parameters) return;
        PluginReadParameters(*parameters);
        plugin->ReadParameters(*parameters);
        parameters->Destroy();
        return;
    }
    if (FbxUserNotification* notes = manager_.GetUserNotification()) {
        constexpr int kMissingExtension = 7;
        notes->AddEntry(kMissingExtension, "Missing FBX Plug-in Extension",
                        "An FBX extension plug-in used during the import process is missing.", 2);
        notes->AddDetail(kMissingExtension,
                         FbxString("The FBX plug-in cannot locate FBX plug-in extension " + n + " version " + v +
                                   " that is associated with this file. The import process will "
                                   "continue without it, which may cause unexpected results."));
    }
}

void FbxReader::NotifyPluginsReadBegin(FbxScene& scene) {
    for (int i = 0; i < manager_.GetPlugInCount(); i++) manager_.GetPlugIn(i)->ReadBegin(scene);
}

void FbxReader::NotifyPluginsReadEnd(FbxScene& scene) {
    for (int i = 0; i < manager_.GetPlugInCount(); i++) manager_.GetPlugIn(i)->ReadEnd(scene);
}

}  // namespace fbxsdk
