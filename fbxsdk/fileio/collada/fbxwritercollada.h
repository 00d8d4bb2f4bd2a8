#pragma once
// The Collada writer: a scene written as a COLLADA 1.4.1 document (".dae"):
// the asset with its axis system and unit, the node hierarchy with its
// transforms (FBX's transform stack as sid'ed elements, or one matrix),
// cameras, lights, meshes with their normals, UVs and colours in one
// primitive per material, phong and lambert effects with their image
// textures, skins and morphs as controllers, and the curves of the nodes'
// translation, rotation and scaling as animation channels.
#include <memory>
#include <string>
#include <vector>

#include "fbxsdk/fileio/fbxiopluginregistry.h"
#include "fbxsdk/fileio/fbxwriter.h"

namespace fbxsdk {

struct FbxWriterColladaImpl;

class FbxWriterCollada : public FbxWriter {
public:
    FbxWriterCollada(FbxManager& manager, int id, FbxStatus& status);
    FbxWriterCollada(FbxManager& manager, int id);
    ~FbxWriterCollada() override;

    bool FileCreate(const char* path) override;
    bool FileClose() override;
    bool IsFileOpen() override;
    bool Write(FbxDocument* document) override;
    // The problems that did not end the write, "ERROR: " or "Warning: "
    // first, in the order met.
    const std::vector<std::string>& GetMessages() const;

private:
    std::unique_ptr<FbxWriterColladaImpl> impl_;
};

// Registers the Collada writer (".dae") in a registry; once per registry.
void FbxRegisterColladaWriter(FbxIOPluginRegistry& registry);

}  // namespace fbxsdk
