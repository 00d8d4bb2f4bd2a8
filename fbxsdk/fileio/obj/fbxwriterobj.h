#pragma once
// The OBJ writer: every mesh of a scene as a group of world-space vertices,
// texture coordinates, normals and faces (triangulated unless asked
// otherwise, deformed by blend shapes and skin when asked), with a material
// library beside the file whose diffuse maps are copied next to it. The
// caller's scene is left as it was.
#include <cstdio>
#include <deque>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fbxsdk/fileio/fbxiopluginregistry.h"
#include "fbxsdk/fileio/fbxnameclashresolver.h"
#include "fbxsdk/fileio/fbxwriter.h"

namespace fbxsdk {

class FbxSurfaceMaterial;
class FbxFileTexture;
class FbxLayerElementNormal;
class FbxMesh;

class FbxWriterObj : public FbxWriter {
public:
    FbxWriterObj(FbxManager& manager, int id, FbxStatus& status) : FbxWriter(manager, id, status) {}
    FbxWriterObj(FbxManager& manager, int id) : FbxWriter(manager, id) {}
    ~FbxWriterObj() override;

    bool FileCreate(const char* path) override;
    bool FileClose() override;
    bool IsFileOpen() override { return file_ != nullptr; }
    // Write prepares the scene here: plain unique names, and the
    // materials' textures moved onto the meshes' texture layer elements.
    // It does so on its own copy of the scene, or, when names are all it
    // changes, on the scene itself, whose names it gives back when done.
    // The post-process has nothing to undo.
    bool Write(FbxDocument* document) override;
    bool PreprocessScene(FbxScene& scene) override;
    bool PostprocessScene(FbxScene& scene) override;
    const std::vector<std::string>& GetMessages() const { return messages_; }

private:
    void Print(std::FILE* f, const char* format, ...);
    // A statement of real numbers ("v", "Kd", ...): the head and each number
    // as " %lf" prints it, then the line's end.
    void PrintReals(std::FILE* f, const char* head, std::initializer_list<double> values);
    void PrintLine(std::FILE* f, const std::string& line);
    // Before writing: surfaces made meshes, meshes triangulated when asked,
    // and whether any written node has materials or diffuse textures.
    void PrepareNodes(FbxNode* node);
    void PrepareGeometry(FbxNode* node);
    // Whether the mesh's normals need a point per polygon vertex.
    static bool SplitsPerPolygonVertex(FbxMesh* mesh);
    bool IsExportedGeometry(FbxNode* node) const;
    bool HasMaterialTextures(const FbxScene& scene) const;
    // held: the scene's own objects, in address order.
    bool NeedsPrivateCopy(const std::vector<const FbxObject*>& held, FbxNode* node) const;
    void NoteMaterials(FbxNode* node);
    void WriteNode(FbxNode* node);
    void MoveNormals(FbxNode* node, FbxMesh* mesh, FbxLayerElementNormal* normal, const std::vector<FbxVector4>& rest,
                     const std::vector<FbxVector4>& deformed, std::vector<FbxVector4>& normals);
    bool CreateMaterialLibrary();
    void CreateDefaultMaterial();
    // The unique name of a (material, texture) pair; a new pair's block is
    // written to the library.
    const std::string& GetMaterialEntry(FbxSurfaceMaterial* material, FbxFileTexture* texture);
    int FindMaterialEntry(FbxSurfaceMaterial* material, FbxFileTexture* texture) const;
    void WriteMaterial(const std::string& name, FbxSurfaceMaterial* material, FbxFileTexture* texture);
    void WriteTransparency(const FbxDouble3& colour, double factor);
    void ReleaseMaterials();
    bool CopyTexture(const std::string& source);
    std::string Unique(const std::string& name);
    std::FILE* file_ = nullptr;
    std::FILE* mtl_ = nullptr;
    std::string path_;
    bool triangulate_ = true, deformation_ = true, dissolve_ = false, failed_ = false, needs_materials_ = false;
    int vertex_base_ = 0, uv_base_ = 0, normal_base_ = 0;
    struct MaterialEntry {
        FbxSurfaceMaterial* material;
        FbxFileTexture* texture;
        std::string name;
    };
    // In creation order; names are handed out by reference, so entries are
    // kept in a deque.
    std::deque<MaterialEntry> entries_;
    // Each entry's place by its pair, so that a file of many materials
    // finds each in the same time.
    std::map<std::pair<const FbxSurfaceMaterial*, const FbxFileTexture*>, size_t> entry_places_;
    std::string mtl_name_;
    FbxNameClashResolver resolver_;  // unique material names
    FbxSurfaceMaterial* default_material_ = nullptr;
    // Recorded here and on the manager's user notification.
    void Note(const std::string& m);
    std::vector<std::string> messages_;
    std::string line_;  // the line being made, its room kept between lines
};

void FbxRegisterObjWriter(FbxIOPluginRegistry& registry);

}  // namespace fbxsdk
