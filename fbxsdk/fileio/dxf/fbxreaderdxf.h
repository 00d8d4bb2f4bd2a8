#pragma once
// The DXF reader: AutoCAD DXF files in the ASCII group-code form. Polyface
// meshes (POLYLINE with VERTEX records), 3DFACE entities and INSERT block
// references become meshes, grouped into one node per layer (the default),
// per entity or per block, with one lambert material per AutoCAD colour
// index. DXF is Z-up: a point (x, y, z) is stored as (x, z, -y), under a
// node "Fbx_Root" turned back by 90 degrees about X unless asked otherwise.
#include <memory>

#include "fbxsdk/fileio/fbxiopluginregistry.h"
#include "fbxsdk/fileio/fbxreader.h"

namespace fbxsdk {

struct FbxReaderDxfImpl;

class FbxReaderDxf : public FbxReader {
public:
    FbxReaderDxf(FbxManager& manager, int id, FbxStatus& status);
    FbxReaderDxf(FbxManager& manager, int id);
    ~FbxReaderDxf() override;

    void GetVersion(int& major, int& minor, int& revision) override;
    bool FileOpen(const char* path) override;
    // Reads a file held in memory (copied).
    bool FileOpenMemory(const void* data, size_t size);
    bool FileClose() override;
    bool IsFileOpen() override;
    bool GetReadOptions(bool parse_file_as_needed) override;
    bool Read(FbxDocument* document) override;
    // "Import|AdvOptGrp|Dxf|ObjectDerivation" (0 by layer, 1 by entity, 2 by
    // block), "...|WeldVertices" and "...|ReferenceNode" are read from here.
    void SetIOSettings(FbxIOSettings* settings);

private:
    std::unique_ptr<FbxReaderDxfImpl> impl_;
};

// Registers the DXF reader (".dxf"); once per registry.
void FbxRegisterDxfReader(FbxIOPluginRegistry& registry);

}  // namespace fbxsdk
