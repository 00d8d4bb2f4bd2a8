// The OBJ writer's deformation: skinned points and normals are written where
// the bones put them, with the bones' evaluated transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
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
        const Written w = ReadBack(path);
        ASSERT_EQ(w.v.size(), 8u);
        for (int i = 0; i < 8; i++) {
            const FbxVector4 e = c.expected.MultT(FbxVector4(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1));
            for (int k = 0; k < 3; k++) EXPECT_NEAR(w.v[(size_t)i][k], e[k], 1e-5) << "v " << i;
        }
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
