#pragma once
// The DXF writer: every mesh of a scene as a polyface POLYLINE (triangulated,
// its points in world space, deformed by its blend shapes and skin when
// asked) on a layer of the node's name, coloured by the AutoCAD colour index
// nearest its last material's diffuse colour. The meshes are triangulated in
// the writer's own copy of the scene; the caller's scene is left as it was.
#include <memory>
#include <string>

#include "fbxsdk/fileio/fbxiopluginregistry.h"
#include "fbxsdk/fileio/fbxwriter.h"

namespace fbxsdk {

class FbxWriterDxf : public FbxWriter {
public:
    FbxWriterDxf(FbxManager& manager, int id, FbxStatus& status) : FbxWriter(manager, id, status) {}
    FbxWriterDxf(FbxManager& manager, int id) : FbxWriter(manager, id) {}
    ~FbxWriterDxf() override;

    bool FileCreate(const char* path) override;
    bool FileClose() override;
    bool IsFileOpen() override { return file_ != nullptr; }
    // The "Export|AdvOptGrp|Dxf|Triangulate" option as the last Write read it.
    bool Triangulate() const { return triangulate_; }
    bool Write(FbxDocument* document) override;
    // The names are converted for the file (":" as both separators); Write
    // runs it on its copy of the scene, so nothing is given back after.
    bool PreprocessScene(FbxScene& scene) override;
    bool PostprocessScene(FbxScene&) override { return false; }

private:
    bool Line(const char* text);
    bool Pair(const char* code, const std::string& value);
    void WriteLayer(FbxNode* node);
    void WriteEntity(FbxNode* node);
    std::FILE* file_ = nullptr;
    bool triangulate_ = true;
    bool deformation_ = true;
    bool failed_ = false;
};

// Registers the DXF writer (".dxf"); once per registry.
void FbxRegisterDxfWriter(FbxIOPluginRegistry& registry);

}  // namespace fbxsdk
