#include "fbxsdk/fileio/alembic/fbxreaderalembic.h"

#include <memory>
#include <mutex>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/alembic/fbxalembicadapter.h"

namespace fbxsdk {

namespace {

// The status object shared by the Alembic readers and their adapters: one
// per thread that makes readers, so that imports on several threads do not
// write one status at once. It lives as long as the process, as readers made
// on a thread may be used after it ends.
FbxStatus& SharedStatus() {
    static std::mutex lock;
    static std::vector<std::unique_ptr<FbxStatus>> statuses;  // every thread's, until the process ends
    thread_local FbxStatus* status = nullptr;
    if (!status) {
        std::lock_guard<std::mutex> g(lock);
        statuses.push_back(std::make_unique<FbxStatus>());
        status = statuses.back().get();
    }
    return *status;
}

FbxReader* CreateAlembicReader(FbxManager& manager, FbxImporter*, int, int plugin_id) {
    return new FbxReaderAlembic(manager, plugin_id);
}

void* AlembicReaderInfo(int request, int) {
    static const char* extensions[] = {"abc", nullptr};
    static const char* descriptions[] = {"Alembic ABC (*.abc)", nullptr};
    switch (request) {
    case FbxIOPluginRegistry::eInfoExtensions: return extensions;
    case FbxIOPluginRegistry::eInfoDescriptions: return descriptions;
    default: return nullptr;
    }
}

}  // namespace

FbxReaderAlembic::FbxReaderAlembic(FbxManager& manager, int id)
    : FbxReader(manager, id, SharedStatus()), adapter_(std::make_unique<FbxAlembicAdapter>(&SharedStatus())) {}

FbxReaderAlembic::~FbxReaderAlembic() { FileClose(); }

void FbxReaderAlembic::GetVersion(int& major, int& minor, int& revision) {
    major = 1;
    minor = 0;
    revision = 0;
}

bool FbxReaderAlembic::FileOpen(const char* path) { return adapter_ && path && *path && adapter_->Open(path, 1); }

bool FbxReaderAlembic::FileClose() {
    adapter_.reset();
    return true;
}

bool FbxReaderAlembic::IsFileOpen() { return adapter_ && adapter_->IsValid(); }

bool FbxReaderAlembic::Read(FbxDocument* document) {
    if (!document) {
        GetStatus().SetCode(FbxStatus::eFailure, "Invalid document handle");
        return false;
    }
    FbxScene* scene = FbxCast<FbxScene>(document);
    return scene && adapter_ && adapter_->ImportScene(scene);
}

void FbxReaderAlembic::SetProgressHandler(FbxProgress* progress) {
    if (adapter_) adapter_->SetProgress(progress);
}

void FbxRegisterAlembicReader(FbxIOPluginRegistry& registry) {
    if (registry.FindReaderByExtension("abc") >= 0) return;
    int first = -1, count = 0;
    registry.RegisterReader(CreateAlembicReader, AlembicReaderInfo, first, count);
}

}  // namespace fbxsdk
