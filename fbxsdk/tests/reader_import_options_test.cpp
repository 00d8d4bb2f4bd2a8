// The FBX readers' import options that leave layer elements and constraints
// out: a scene holding every layer element kind, a skin and a constraint,
// written in the FBX 7 and FBX 6 layouts and read with one option off at a
// time.
#include <gtest/gtest.h>

#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"
#include "fbxsdk/tests/fbx_layouts_test_helpers.h"

using namespace fbxsdk;
using fbx_file_test::Manager;
using fbx_layouts_test::Layout;

namespace {

using E = FbxLayerElement;

// The layer element kinds an option can leave out, with that option.
struct Gated {
    const char* option;
    E::EType kind;
};

const Gated kGated[] = {{"LayerElementNormal", E::eNormal},
                        {"LayerElementBinormal", E::eBiNormal},
                        {"LayerElementTangent", E::eTangent},
                        {"LayerElementVertexColor", E::eVertexColor},
                        {"LayerElementPolygroup", E::ePolygonGroup},
                        {"LayerElementSmoothing", E::eSmoothing},
                        {"LayerElementUserData", E::eUserData},
                        {"LayerElementVisibility", E::eVisibility},
                        {"LayerElementEdgeCrease", E::eEdgeCrease},
                        {"LayerElementVertexCrease", E::eVertexCrease},
                        {"LayerElementHole", E::eHole}};

template <class T> T* Element(FbxLayer* layer, E::EType kind, E::EMappingMode mapping) {
    auto* e = (T*)layer->CreateLayerElementOfType(kind);
    e->SetMappingMode(mapping);
    return e;
}

// A quad with every layer element kind on layer 0 and a diffuse UV set, a
// skin binding it to a bone and a constraint moving the bone.
FbxScene* BuildScene(FbxManager* m) {
    FbxScene* scene = FbxScene::Create(m, "options");
    FbxNode* node = FbxNode::Create(scene, "Quad");
    scene->GetRootNode()->AddChild(node);
    FbxMesh* mesh = FbxMesh::Create(scene, "QuadMesh");
    node->SetNodeAttribute(mesh);
    mesh->InitControlPoints(4);
    for (int i = 0; i < 4; i++) mesh->SetControlPointAt(FbxVector4(i % 2, i / 2, 0, 1), i);
    mesh->BeginPolygon();
    for (int v : {0, 1, 3, 2}) mesh->AddPolygon(v);
    mesh->EndPolygon();
    mesh->BuildMeshEdgeArray();
    if (mesh->GetLayerCount() == 0) mesh->CreateLayer();
    FbxLayer* l = mesh->GetLayer(0);
    for (E::EType kind : {E::eNormal, E::eBiNormal, E::eTangent}) {
        auto* e = Element<FbxLayerElementTemplate<FbxVector4>>(l, kind, E::eByControlPoint);
        for (int i = 0; i < 4; i++) e->GetDirectArray().Add(FbxVector4(0, 0, 1, 1));
    }
    auto* colors = Element<FbxLayerElementVertexColor>(l, E::eVertexColor, E::eByControlPoint);
    for (int i = 0; i < 4; i++) colors->GetDirectArray().Add(FbxColor(0.25 * i, 0, 1, 1));
    auto* groups = Element<FbxLayerElementPolygonGroup>(l, E::ePolygonGroup, E::eByPolygon);
    groups->SetReferenceMode(E::eIndex);
    groups->GetIndexArray().Add(7);
    Element<FbxLayerElementSmoothing>(l, E::eSmoothing, E::eByPolygon)->GetDirectArray().Add(1);
    auto* visibility = Element<FbxLayerElementVisibility>(l, E::eVisibility, E::eByEdge);
    auto* edges = Element<FbxLayerElementCrease>(l, E::eEdgeCrease, E::eByEdge);
    for (int i = 0; i < mesh->GetMeshEdgeCount(); i++) {
        visibility->GetDirectArray().Add(i != 1);
        edges->GetDirectArray().Add(0.25 * i);
    }
    auto* points = Element<FbxLayerElementCrease>(l, E::eVertexCrease, E::eByControlPoint);
    for (int i = 0; i < 4; i++) points->GetDirectArray().Add(i == 3 ? 1.0 : 0.0);
    Element<FbxLayerElementHole>(l, E::eHole, E::eByPolygon)->GetDirectArray().Add(false);
    FbxLayerElementUserData* user = FbxLayerElementUserData::Create(mesh, "Paint", 7, {eFbxDouble}, {"wetness"});
    if (user) {
        user->SetMappingMode(E::eByPolygonVertex);
        user->ResizeAllDirectArrays(4);
        for (int i = 0; i < 4; i++) (*user->GetDirectArray(0))[(size_t)i] = 0.125 * i;
        l->SetLayerElementOfType(user, E::eUserData);
    }
    auto* uv = (FbxLayerElementUV*)l->CreateLayerElementOfType(E::eTextureDiffuse, true);
    uv->SetName("map1");
    uv->SetMappingMode(E::eByControlPoint);
    for (int i = 0; i < 4; i++) uv->GetDirectArray().Add(FbxVector2(i % 2, i / 2));

    FbxNode* bone = FbxNode::Create(scene, "Bone");
    scene->GetRootNode()->AddChild(bone);
    FbxSkin* skin = FbxSkin::Create(scene, "Skin");
    FbxCluster* cluster = FbxCluster::Create(scene, "Cluster");
    cluster->SetLink(bone);
    for (int i = 0; i < 4; i++) cluster->AddControlPointIndex(i, 1.0);
    skin->AddCluster(cluster);
    mesh->AddDeformer(skin);

    FbxNode* target = FbxNode::Create(scene, "Target");
    scene->GetRootNode()->AddChild(target);
    FbxConstraintPosition* position = FbxConstraintPosition::Create(scene, "Follow");
    position->ConstrainedObject.ConnectSrcObject(bone);
    position->ConstraintSources.ConnectSrcObject(target);
    return scene;
}

// What a read kept: the quad's layer 0 and the scene's skins and constraints.
struct Kept {
    FbxLayer* layer = nullptr;
    int skins = 0;
    int constraints = 0;
};

Kept ReadWith(FbxManager* m, const std::string& path, const char* off, std::string& error) {
    FbxIOSettings settings;
    if (off) settings.SetBoolProp((std::string("Import|AdvOptGrp|FileFormat|Fbx|") + off).c_str(), false);
    FbxStatus status;
    fbx_file_test::ProbedFbxReader reader(m, status);
    reader.SetIOSettings(&settings);
    FbxScene* back = FbxScene::Create(m, "read");
    Kept kept;
    if (!(reader.FileOpen(path.c_str()) && reader.GetReadOptions(true) && reader.Read(back))) {
        error = status.GetErrorString();
        return kept;
    }
    FbxNode* quad = back->FindNodeByName("Quad");
    FbxMesh* mesh = quad ? FbxCast<FbxMesh>(quad->GetNodeAttribute()) : nullptr;
    if (!mesh) {
        error = "no quad mesh";
        return kept;
    }
    kept.layer = mesh->GetLayer(0);
    kept.skins = mesh->GetDeformerCount(FbxDeformer::eSkin);
    kept.constraints = back->GetSrcObjectCount<FbxConstraint>();
    return kept;
}

const Layout kWritten[] = {
    {"fbx7_binary", 7, true}, {"fbx7_ascii", 7, false}, {"fbx6_binary", 6, true}, {"fbx6_ascii", 6, false}};

}  // namespace

// Each layer element option off leaves out its kind alone; the constraint
// option leaves out the constraint and nothing else; the link option, which
// covers only the links a geometry keeps in place, leaves the skin object
// that the writers write. All options on, everything comes back.
TEST(ReaderImportOptions, EachOptionLeavesOutItsOwnRecords) {
    for (const Layout& layout : kWritten) {
        SCOPED_TRACE(layout.name);
        Manager m;
        const std::string path = testing::TempDir() + "/import_options_" + layout.name + ".fbx";
        ASSERT_EQ(fbx_layouts_test::Write(m.m, BuildScene(m.m), layout, path), "");

        const char* rows[] = {nullptr,
                              "LayerElementNormal",
                              "LayerElementBinormal",
                              "LayerElementTangent",
                              "LayerElementVertexColor",
                              "LayerElementPolygroup",
                              "LayerElementSmoothing",
                              "LayerElementUserData",
                              "LayerElementVisibility",
                              "LayerElementEdgeCrease",
                              "LayerElementVertexCrease",
                              "LayerElementHole",
                              "Constraint",
                              "Link"};
        for (const char* off : rows) {
            SCOPED_TRACE(off ? off : "all on");
            std::string error;
            const Kept kept = ReadWith(m.m, path, off, error);
            ASSERT_NE(kept.layer, nullptr) << error;
            for (const Gated& g : kGated) {
                const bool gone = off && std::string(off) == g.option;
                EXPECT_EQ(kept.layer->GetLayerElementOfType(g.kind) == nullptr, gone) << g.option;
            }
            EXPECT_NE(kept.layer->GetUVs(E::eTextureDiffuse), nullptr);
            EXPECT_EQ(kept.skins, 1);
            EXPECT_EQ(kept.constraints, off && std::string(off) == "Constraint" ? 0 : 1);
        }
    }
}

// A kind left out still lets the others keep their values and their place.
TEST(ReaderImportOptions, OtherKindsKeepTheirValues) {
    Manager m;
    const std::string path = testing::TempDir() + "/import_options_values.fbx";
    ASSERT_EQ(fbx_layouts_test::Write(m.m, BuildScene(m.m), {"fbx7_ascii", 7, false}, path), "");
    std::string error;
    const Kept kept = ReadWith(m.m, path, "LayerElementVisibility", error);
    ASSERT_NE(kept.layer, nullptr) << error;
    auto* edges = (FbxLayerElementCrease*)kept.layer->GetLayerElementOfType(E::eEdgeCrease);
    ASSERT_NE(edges, nullptr);
    ASSERT_EQ(edges->GetDirectArray().GetCount(), 4);
    EXPECT_DOUBLE_EQ(edges->GetDirectArray().GetAt(3), 0.75);
    auto* groups = (FbxLayerElementPolygonGroup*)kept.layer->GetLayerElementOfType(E::ePolygonGroup);
    ASSERT_NE(groups, nullptr);
    ASSERT_EQ(groups->GetIndexArray().GetCount(), 1);
    EXPECT_EQ(groups->GetIndexArray().GetAt(0), 7);
}

// The FBX 5 layout keeps its normals in a plain field, which the normals
// option leaves out as well.
TEST(ReaderImportOptions, Fbx5NormalsFollowTheNormalsOption) {
    for (const Layout& layout : {Layout{"fbx5_binary", 5, true}, Layout{"fbx5_ascii", 5, false}}) {
        SCOPED_TRACE(layout.name);
        Manager m;
        const std::string path = testing::TempDir() + "/import_options_" + layout.name + ".fbx";
        ASSERT_EQ(fbx_layouts_test::Write(m.m, BuildScene(m.m), layout, path), "");
        for (const char* off : {(const char*)nullptr, "LayerElementNormal"}) {
            SCOPED_TRACE(off ? off : "all on");
            std::string error;
            const Kept kept = ReadWith(m.m, path, off, error);
            ASSERT_NE(kept.layer, nullptr) << error;
            EXPECT_EQ(kept.layer->GetNormals() == nullptr, off != nullptr);
            EXPECT_NE(kept.layer->GetUVs(E::eTextureDiffuse), nullptr);
        }
    }
}

// "Model", "Material" and "Texture" off leave out the scene's nodes, its
// materials or its textures, and nothing else; an FBX 6 file's nodes and
// textures are read whatever the options, its materials only with theirs.
TEST(ReaderImportOptions, ModelMaterialAndTextureLeaveOutTheirObjects) {
    const struct {
        const char* off;
        int nodes, materials, textures;  // FBX 7
        int nodes6, textures6;           // FBX 6
    } rows[] = {
        {nullptr, 1, 1, 1, 1, 1}, {"Model", 0, 1, 1, 1, 1}, {"Material", 1, 0, 1, 1, 1}, {"Texture", 1, 1, 0, 1, 1}};
    for (const Layout& layout : kWritten) {
        SCOPED_TRACE(layout.name);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "painted");
        FbxNode* node = FbxNode::Create(scene, "Quad");
        scene->GetRootNode()->AddChild(node);
        FbxMesh* mesh = FbxMesh::Create(scene, "QuadMesh");
        node->SetNodeAttribute(mesh);
        mesh->InitControlPoints(4);
        for (int i = 0; i < 4; i++) mesh->SetControlPointAt(FbxVector4(i % 2, i / 2, 0, 1), i);
        mesh->BeginPolygon();
        for (int v : {0, 1, 3, 2}) mesh->AddPolygon(v);
        mesh->EndPolygon();
        auto* material = FbxSurfacePhong::Create(scene, "Paint");
        node->AddMaterial(material);
        auto* texture = FbxFileTexture::Create(scene, "Grain");
        texture->SetFileName("grain.png");
        material->Diffuse.ConnectSrcObject(texture);
        const std::string path = testing::TempDir() + "/import_options_objects_" + layout.name + ".fbx";
        ASSERT_EQ(fbx_layouts_test::Write(m.m, scene, layout, path), "");
        for (const auto& row : rows) {
            SCOPED_TRACE(row.off ? row.off : "all on");
            FbxIOSettings settings;
            if (row.off)
                settings.SetBoolProp((std::string("Import|AdvOptGrp|FileFormat|Fbx|") + row.off).c_str(), false);
            FbxStatus status;
            fbx_file_test::ProbedFbxReader reader(m.m, status);
            reader.SetIOSettings(&settings);
            FbxScene* back = FbxScene::Create(m.m, "read");
            ASSERT_TRUE(reader.FileOpen(path.c_str()) && reader.GetReadOptions(true) && reader.Read(back))
                << status.GetErrorString();
            const bool six = layout.writer == 6;
            EXPECT_EQ(back->GetRootNode()->GetChildCount(), six ? row.nodes6 : row.nodes);
            EXPECT_EQ(back->GetSrcObjectCount<FbxSurfaceMaterial>(), row.materials);
            EXPECT_EQ(back->GetSrcObjectCount<FbxTexture>(), six ? row.textures6 : row.textures);
            back->Destroy();
        }
    }
}
