// The OBJ writer's deformation: skinned points and normals are written where
// the bones put them, with the bones' evaluated transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/obj/fbxwriterobj.h"
#include "format_test_helpers.h"

using namespace fbxsdk;
using namespace format_test;

namespace {

struct Written {
    std::vector<FbxVector4> v, vn;
};

Written ReadBack(const std::string& path) {
    Written w;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return w;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        double x, y, z;
        if (std::sscanf(line, "v %lf %lf %lf", &x, &y, &z) == 3) w.v.emplace_back(x, y, z);
        if (std::sscanf(line, "vn %lf %lf %lf", &x, &y, &z) == 3) w.vn.emplace_back(x, y, z);
    }
    std::fclose(f);
    return w;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The face normals of the helper's cube, in its face order.
const double kFaceNormal[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};

}  // namespace

// One bone weighs every point fully. Each case says where a point and a
// normal must go: the bone's pre-rotation counts (it is evaluated, not
// rebuilt from the local values), an additive skin moves the points
// relative to its associate model, and the normals (one per corner, so
// several per control point) turn with the points but do not move.
TEST(ObjWriter, SkinnedPointsAndNormals) {
    struct Case {
        const char* name;
        FbxCluster::ELinkMode mode;
        bool associate, pre_rotation, deform;
        FbxAMatrix expected;  // applied to the rest points
    };
    FbxAMatrix turn, up5, up5_back3;
    turn.SetR(FbxVector4(0, 0, 90));
    up5.SetT(FbxVector4(0, 5, 0));
    up5_back3.SetT(FbxVector4(0, 5, -3));
    const Case cases[] = {
        {"pre-rotated bone", FbxCluster::eNormalize, false, true, true, turn},
        {"additive, associate model", FbxCluster::eAdditive, true, false, true, up5_back3},
        {"additive, no associate model", FbxCluster::eAdditive, false, false, true, up5},
        {"deformation off", FbxCluster::eNormalize, false, true, false, FbxAMatrix()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "skin");
        FbxNode* node = FbxNode::Create(scene, "Box");
        scene->GetRootNode()->AddChild(node);
        FbxMesh* mesh = AddTwoMaterialCube(scene, node);
        FbxLayerElementNormal* normals = mesh->CreateElementNormal();
        normals->SetMappingMode(FbxLayerElement::eByPolygonVertex);
        normals->SetReferenceMode(FbxLayerElement::eDirect);
        for (int f = 0; f < 6; f++)
            for (int k = 0; k < 4; k++)
                normals->GetDirectArray().Add(FbxVector4(kFaceNormal[f][0], kFaceNormal[f][1], kFaceNormal[f][2], 0));
        FbxNode* bone = FbxNode::Create(scene, "Bone");
        scene->GetRootNode()->AddChild(bone);
        bone->SetNodeAttribute(FbxSkeleton::Create(scene, ""));
        if (c.pre_rotation) {
            bone->SetRotationActive(true);
            bone->SetPreRotation(FbxNode::eSourcePivot, FbxVector4(0, 0, 90));
        } else {
            bone->LclTranslation.Set(FbxDouble3(0, 5, 0));
        }
        FbxCluster* cluster = AddOneBoneSkin(scene, mesh, bone, c.mode);
        if (c.associate) {
            FbxNode* model = FbxNode::Create(scene, "Model");
            scene->GetRootNode()->AddChild(model);
            model->LclTranslation.Set(FbxDouble3(0, 0, 3));
            cluster->SetAssociateModel(model);
            cluster->SetTransformAssociateModelMatrix(FbxAMatrix());
        }

        const std::vector<int> corners(mesh->GetPolygonVertices(), mesh->GetPolygonVertices() + 24);
        FbxIOSettings settings;
        settings.SetBoolProp("Export|AdvOptGrp|FileFormat|Obj|Triangulate", false);
        settings.SetBoolProp("Export|AdvOptGrp|FileFormat|Obj|Deformation", c.deform);
        const std::string path = testing::TempDir() + "obj_skin.obj";
        {
            FbxWriterObj writer(*m.m, 0);
            writer.SetIOSettings(&settings);
            ASSERT_TRUE(writer.FileCreate(path.c_str()));
            ASSERT_TRUE(writer.Write(scene));
            ASSERT_TRUE(writer.FileClose());
        }
        // The split is the written copy's: the caller's mesh keeps its
        // points, corners and the skin's own cluster.
        EXPECT_EQ(mesh->GetControlPointsCount(), 8);
        EXPECT_EQ(std::vector<int>(mesh->GetPolygonVertices(), mesh->GetPolygonVertices() + 24), corners);
        EXPECT_EQ(normals->GetMappingMode(), FbxLayerElement::eByPolygonVertex);
        FbxSkin* skin = static_cast<FbxSkin*>(mesh->GetDeformer(0, FbxDeformer::eSkin));
        ASSERT_TRUE(skin && skin->GetClusterCount() == 1);
        EXPECT_EQ(skin->GetCluster(0), cluster);
        EXPECT_EQ(cluster->GetControlPointIndicesCount(), 8);
        const Written w = ReadBack(path);
        // Normals by corner: every corner became a point of its own, in
        // corner order, and the faces number them in turn.
        ASSERT_EQ(w.v.size(), 24u);
        for (int i = 0; i < 24; i++) {
            const int p = corners[(size_t)i];
            const FbxVector4 e = c.expected.MultT(FbxVector4(p & 1 ? 1 : -1, p & 2 ? 1 : -1, p & 4 ? 1 : -1));
            for (int k = 0; k < 3; k++) EXPECT_NEAR(w.v[(size_t)i][k], e[k], 1e-5) << "v " << i;
        }
        EXPECT_NE(Slurp(path).find("f 1//1 2//2 3//3 4//4\n"), std::string::npos);
        ASSERT_EQ(w.vn.size(), 24u);
        FbxAMatrix rotation = c.expected;
        rotation.SetT(FbxVector4(0, 0, 0));
        for (int i = 0; i < 24; i++) {
            const double* n = kFaceNormal[i / 4];
            const FbxVector4 e = rotation.MultT(FbxVector4(n[0], n[1], n[2], 0));
            for (int k = 0; k < 3; k++) EXPECT_NEAR(w.vn[(size_t)i][k], e[k], 1e-5) << "vn " << i;
        }
    }
}
