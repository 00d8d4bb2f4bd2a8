#pragma once
// The Collada reader: COLLADA 1.4 documents (".dae") read into a scene: the
// asset's axis system and unit, the visual scene's node hierarchy with
// their transforms, cameras, lights, meshes and lines with their layer
// elements, effects, materials and image textures, skin controllers with
// clusters and a bind pose, morph controllers as blend shapes, and
// animation channels as curves. The XML is parsed with entity expansion,
// DTD loading and network access off; a document type declaration is
// refused.
#include <memory>
#include <string>
#include <vector>

#include "fbxsdk/fileio/fbxiopluginregistry.h"
#include "fbxsdk/fileio/fbxreader.h"

namespace fbxsdk {

class FbxImporter;
struct FbxReaderColladaImpl;

class FbxReaderCollada : public FbxReader {
public:
    FbxReaderCollada(FbxManager& manager, int id, FbxStatus& status);
    FbxReaderCollada(FbxManager& manager, int id);
    ~FbxReaderCollada() override;

    void GetVersion(int& major, int& minor, int& revision) override;
    bool FileOpen(const char* path) override;
    // Parses a document held in memory (copied by the parser).
    bool FileOpenMemory(const void* data, size_t size);
    bool FileClose() override;
    bool IsFileOpen() override;
    bool GetReadOptions(bool parse_file_as_needed) override;
    bool Read(FbxDocument* document) override;
    // The asset's axis system and unit; false before a successful open.
    bool GetAxisInfo(FbxAxisSystem* axis, FbxSystemUnit* unit);
    // The ids of the file's animation clips (one take each).
    const std::vector<std::string>& GetTakeNames() const;
    // The problems that did not end the read, "ERROR: " or "Warning: "
    // first, in the order met.
    const std::vector<std::string>& GetMessages() const;

private:
    std::unique_ptr<FbxReaderColladaImpl> impl_;
};

// Registers the Collada reader (".dae") in a registry; once per registry.
void FbxRegisterColladaReader(FbxIOPluginRegistry& registry);

}  // namespace fbxsdk
