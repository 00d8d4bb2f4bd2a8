#pragma once
// The importer's reader of Alembic archives (".abc"): an FbxAlembicAdapter
// opens the file and imports it into a scene.
#include <memory>

#include "fbxsdk/fileio/fbxreader.h"

namespace fbxsdk {

class FbxAlembicAdapter;
class FbxProgress;
class FbxIOPluginRegistry;

class FbxReaderAlembic : public FbxReader {
public:
    FbxReaderAlembic(FbxManager& manager, int id);
    ~FbxReaderAlembic() override;
    void GetVersion(int& major, int& minor, int& revision) override;
    bool FileOpen(const char* path) override;
    bool FileClose() override;
    bool IsFileOpen() override;
    bool GetReadOptions(bool) override { return true; }
    bool Read(FbxDocument* document) override;
    void SetProgressHandler(FbxProgress* progress) override;

private:
    std::unique_ptr<FbxAlembicAdapter> adapter_;
};

// Lists the reader under the extension "abc".
void FbxRegisterAlembicReader(FbxIOPluginRegistry& registry);

}  // namespace fbxsdk
