#pragma once
// Shared by the tests of the Collada, DXF and OBJ plug-ins: the FBX file
// tests' manager for one test, reading through a reader class, node lookup by name, and the
// cube of six quads with two materials the writers are tried on.
#include <unistd.h>

#include <string>

#include "fbx_file_test_helpers.h"
#include "fbxsdk/fbxsdk.h"

namespace format_test {

using fbx_file_test::Manager;

// A test data path made absolute, as the readers keep file names.
inline std::string Absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[4096];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

inline fbxsdk::FbxNode* Find(fbxsdk::FbxScene* scene, const char* name) {
    for (int i = 0; i < scene->GetNodeCount(); i++)
        if (std::string(scene->GetNode(i)->GetName()) == name) return scene->GetNode(i);
    return nullptr;
}

// Reads a file into a new scene; null (with the status text) on failure.
template <class Reader, class Setup>
fbxsdk::FbxScene* ReadWith(fbxsdk::FbxManager* manager, const std::string& path, std::string* error, Setup setup) {
    Reader reader(*manager, 0);
    setup(reader);
    fbxsdk::FbxScene* scene = fbxsdk::FbxScene::Create(manager, "read");
    const bool ok = reader.FileOpen(path.c_str()) && reader.Read(scene);
    if (error) *error = reader.GetStatus().GetErrorString();
    return ok ? scene : nullptr;
}

// A cube of side 2 around the node's origin: control point i at (+-1, +-1,
// +-1) by its bits, six quads of which the first three take material 0 (a
// red phong "Red") and the last three material 1 (a blue lambert "Blue").
inline fbxsdk::FbxMesh* AddTwoMaterialCube(fbxsdk::FbxScene* scene, fbxsdk::FbxNode* node) {
    using namespace fbxsdk;
    FbxMesh* mesh = FbxMesh::Create(scene, "");
    node->SetNodeAttribute(mesh);
    mesh->InitControlPoints(8);
    for (int i = 0; i < 8; i++) mesh->SetControlPointAt(FbxVector4(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1), i);
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {1, 3, 7, 5}, {3, 2, 6, 7}, {2, 0, 4, 6}};
    FbxLayerElementMaterial* materials = mesh->CreateElementMaterial();
    materials->SetMappingMode(FbxLayerElement::eByPolygon);
    materials->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    for (int f = 0; f < 6; f++) {
        mesh->BeginPolygon(f < 3 ? 0 : 1);
        for (int k : faces[f]) mesh->AddPolygon(k);
        mesh->EndPolygon();
    }
    if (materials->GetIndexArray().GetCount() == 0)
        for (int f = 0; f < 6; f++) materials->GetIndexArray().Add(f < 3 ? 0 : 1);
    FbxSurfacePhong* red = FbxSurfacePhong::Create(scene, "Red");
    red->Diffuse.Set(FbxDouble3(1, 0, 0));
    red->Shininess.Set(12.0);
    FbxSurfaceLambert* blue = FbxSurfaceLambert::Create(scene, "Blue");
    blue->Diffuse.Set(FbxDouble3(0, 0, 1));
    node->ConnectSrcObject(red);
    node->ConnectSrcObject(blue);
    return mesh;
}

// A skin of one cluster linking `bone`, bound where both stand at the
// origin, weighing every control point of the mesh fully.
inline fbxsdk::FbxCluster* AddOneBoneSkin(fbxsdk::FbxScene* scene, fbxsdk::FbxMesh* mesh, fbxsdk::FbxNode* bone,
                                          fbxsdk::FbxCluster::ELinkMode mode) {
    using namespace fbxsdk;
    FbxSkin* skin = FbxSkin::Create(scene, "");
    FbxCluster* cluster = FbxCluster::Create(scene, "");
    cluster->SetLink(bone);
    cluster->SetLinkMode(mode);
    cluster->SetTransformMatrix(FbxAMatrix());
    cluster->SetTransformLinkMatrix(FbxAMatrix());
    for (int i = 0; i < mesh->GetControlPointsCount(); i++) cluster->AddControlPointIndex(i, 1.0);
    skin->AddCluster(cluster);
    mesh->AddDeformer(skin);
    return cluster;
}

}  // namespace format_test
