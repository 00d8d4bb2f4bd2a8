// FBX 5 files of the old layout: the take the file calls current is the
// option the read options give and the scene's active one, each take's
// layer is "Layer0"; user properties are named after their types.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;
using fbx_file_test::Manager;

TEST(ReaderFbx5Takes, TheCurrentTakeIsTheOptionAndTheActiveStack) {
    const std::string text =
        "; FBX 5.0.0 project file\n"
        "Model: \"Model::Box\" {\n}\n"
        "Takes:  {\n\tCurrent: \"Run\"\n"
        "\tTake: \"Walk\" {\n\t\tLocalTime: 0,46186158000\n\t}\n"
        "\tTake: \"Run\" {\n\t\tLocalTime: 0,23093079000\n\t}\n}\n";
    const std::string path = fbx_file_test::WriteTempFile("takes5.fbx", text);
    Manager m;
    FbxIOSettings settings(*m.m->GetIOPluginRegistry());
    FbxImporter* importer = FbxImporter::Create(m.m, "");
    ASSERT_TRUE(importer->Initialize(path.c_str(), -1, &settings)) << importer->GetStatus().GetErrorString();
    FbxScene* scene = FbxScene::Create(m.m, "read");
    ASSERT_TRUE(importer->Import(scene)) << importer->GetStatus().GetErrorString();
    importer->Destroy();
    EXPECT_EQ(std::string(settings.GetStringProp("Import|AdvOptGrp|FileFormat|Fbx|Current_Take_Name", "-").c_str()),
              "Run");
    ASSERT_EQ(scene->GetSrcObjectCount<FbxAnimStack>(), 2);
    FbxProperty active = scene->FindProperty("ActiveAnimStackName");
    ASSERT_TRUE(active.IsValid());
    EXPECT_STREQ(active.Get<FbxString>().Buffer(), "Run");
    for (int i = 0; i < 2; i++) {
        FbxAnimStack* stack = scene->GetSrcObject<FbxAnimStack>(i);
        ASSERT_EQ(stack->GetSrcObjectCount<FbxAnimLayer>(), 1);
        EXPECT_STREQ(stack->GetSrcObject<FbxAnimLayer>(0)->GetName(), "Layer0");
    }
}

TEST(ReaderFbx5OldLayout, UserPropertiesAreNamedAfterTheirTypes) {
    const std::string text =
        "; FBX 5.0.0 project file\n"
        "Model: \"Model::Box\" {\n"
        "\tUserProperty:  {\n\t\tName: \"Power\"\n\t\tType: \"Number\"\n\t\tLabel: \"How strong\"\n"
        "\t\tValue: 2.5\n\t\tMax: 10\n\t}\n"
        "\tUserProperty:  {\n\t\tName: \"Aim\"\n\t\tType: \"Vector\"\n\t\tValue: 1,2,3\n\t}\n"
        "\tUserProperty:  {\n\t\tName: \"Lit\"\n\t\tType: \"Bool\"\n\t\tValue: 1\n\t}\n"
        "}\n";
    Manager m;
    FbxStatus status;
    FbxScene* scene = fbx_file_test::ReadScene(m.m, fbx_file_test::WriteTempFile("user5.fbx", text), status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    FbxNode* box = scene->FindNodeByName("Box");
    ASSERT_NE(box, nullptr);
    FbxProperty power = box->FindProperty("Power (Number)");
    ASSERT_TRUE(power.IsValid());
    EXPECT_EQ(power.Get<double>(), 2.5);
    EXPECT_STREQ(power.GetLabel(), "How strong");
    for (FbxPropertyFlags::EFlags flag :
         {FbxPropertyFlags::eUserDefined, FbxPropertyFlags::eAnimatable, FbxPropertyFlags::eImported})
        EXPECT_TRUE(power.GetFlag(flag)) << flag;
    EXPECT_EQ(power.GetMaxLimit(), 10.0);
    EXPECT_EQ(power.GetMinLimit(), -HUGE_VAL);
    FbxProperty aim = box->FindProperty("Aim");
    ASSERT_TRUE(aim.IsValid());
    EXPECT_EQ(aim.Get<FbxDouble3>(), FbxDouble3(1, 2, 3));
    FbxProperty lit = box->FindProperty("Lit (Bool)");
    ASSERT_TRUE(lit.IsValid());
    EXPECT_TRUE(lit.Get<bool>());
}

// The FBX 5 layout 5.8 knows no mapping by edge: an element of it maps
// nothing there, by edge in the same file of FBX 6.1.
TEST(ReaderFbx5OldLayout, ByEdgeMapsNothingInLayout58) {
    std::string six = fbx_file_test::FileText(fbx_file_test::Data("handwritten_cube_fbx61.fbx"));
    const std::string by_corner = "MappingInformationType: \"ByPolygonVertex\"";
    ASSERT_NE(six.find(by_corner), std::string::npos);
    six.replace(six.find(by_corner), by_corner.size(), "MappingInformationType: \"ByEdge\"");
    std::string five = six;
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"FBX 6.1.0 project file", "FBX 5.8.0 project file"},
          {"FBXVersion: 6100", "FBXVersion: 5800"}}) {
        ASSERT_NE(five.find(from), std::string::npos) << from;
        five.replace(five.find(from), from.size(), to);
    }
    for (const auto& [text, mapping] :
         {std::pair{six, FbxLayerElement::eByEdge}, std::pair{five, FbxLayerElement::eNone}}) {
        SCOPED_TRACE(mapping);
        Manager m;
        FbxStatus status;
        FbxScene* scene =
            fbx_file_test::ReadScene(m.m, fbx_file_test::WriteTempFile("by_edge.fbx", text), status, false);
        ASSERT_NE(scene, nullptr) << status.GetErrorString();
        FbxMesh* mesh = fbx_file_test::FirstMesh(scene);
        ASSERT_NE(mesh, nullptr);
        ASSERT_NE(mesh->GetElementNormal(0), nullptr);
        EXPECT_EQ(mesh->GetElementNormal(0)->GetMappingMode(), mapping);
    }
}

// A character pose's scene (an FBX 5 document inside the file) is read with
// the caller's options, its content options off only while it is read.
TEST(ReaderFbx5OldLayout, APoseSceneIsReadWithTheCallersOptions) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "rig");
    FbxNode* hips = FbxNode::Create(scene, "hips");
    scene->GetRootNode()->AddChild(hips);
    scene->CreateCharacterPose("stance");
    FbxCharacterPose* pose = scene->GetCharacterPose(0);
    FbxNode* pose_hips = FbxNode::Create(pose->GetPoseScene(), "pose_hips");
    pose->GetRootNode()->AddChild(pose_hips);
    const std::string path = testing::TempDir() + "/pose_scene.fbx";
    FbxStatus status;
    FbxWriterFbx6 writer(*m.m, nullptr, FbxWriterFbx6::eASCII, 0, status);
    ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose())
        << status.GetErrorString();
    FbxIOSettings settings(*m.m->GetIOPluginRegistry());
    settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|Texture", true);
    settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|Gobo", false);
    FbxImporter* importer = FbxImporter::Create(m.m, "");
    FbxScene* back = FbxScene::Create(m.m, "back");
    ASSERT_TRUE(importer->Initialize(path.c_str(), -1, &settings) && importer->Import(back))
        << importer->GetStatus().GetErrorString();
    importer->Destroy();
    ASSERT_EQ(back->GetCharacterPoseCount(), 1);
    EXPECT_NE(back->GetCharacterPose(0)->GetPoseScene()->FindNodeByName("pose_hips"), nullptr);
    // The caller's options are as the caller left them.
    EXPECT_TRUE(settings.GetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|Texture", false));
    EXPECT_FALSE(settings.GetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|Gobo", true));
    EXPECT_TRUE(settings.GetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|Model", false));
}

// A model of type "Effector" holds an effector skeleton.
TEST(ReaderFbx5OldLayout, AnEffectorModelHoldsAnEffectorSkeleton) {
    const std::string text = "; FBX 5.0.0 project file\nModel: \"Model::Tip\" {\n\tType: \"Effector\"\n}\n";
    Manager m;
    FbxStatus status;
    FbxScene* scene = fbx_file_test::ReadScene(m.m, fbx_file_test::WriteTempFile("effector5.fbx", text), status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    FbxNode* tip = scene->FindNodeByName("Tip");
    ASSERT_NE(tip, nullptr);
    ASSERT_NE(tip->GetSkeleton(), nullptr);
    EXPECT_EQ(tip->GetSkeleton()->GetSkeletonType(), FbxSkeleton::eEffector);
}

// An old layout's "Limits" table: switches, defaults (both ends of the
// translation and scaling limits, the pre-rotation), rotation order and
// post-rotation; a kind left automatic still takes its default.
TEST(ReaderFbx5OldLayout, TheLimitsTableSetsTheNodesLimitsAndRotation) {
    const std::string text =
        "; FBX 5.0.0 project file\nModel: \"Model::Arm\" {\n\tLimits:  {\n"
        "\t\tTAuto: 0\n\t\tRAuto: 0\n\t\tTEnable: 1\n\t\tTXDefault: 2\n\t\tRXDefault: 30\n"
        "\t\tRType: 0\n\t\tRXAxis: 5\n\t\tSXDefault: 2\n\t}\n}\n";
    Manager m;
    FbxStatus status;
    FbxScene* scene = fbx_file_test::ReadScene(m.m, fbx_file_test::WriteTempFile("limits5.fbx", text), status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    FbxNode* arm = scene->FindNodeByName("Arm");
    ASSERT_NE(arm, nullptr);
    FbxLimits& t = arm->GetTranslationLimits();
    EXPECT_TRUE(t.GetActive());
    EXPECT_EQ(t.GetMin(), FbxVector4(2, 0, 0, 0));
    EXPECT_EQ(t.GetMax(), FbxVector4(2, 0, 0, 0));
    EXPECT_EQ(arm->GetPreRotation(FbxNode::eSourcePivot), FbxVector4(30, 0, 0, 0));
    EXPECT_EQ(arm->GetPostRotation(FbxNode::eSourcePivot), FbxVector4(5, 0, 0, 0));
    EFbxRotationOrder order;
    arm->GetRotationOrder(FbxNode::eSourcePivot, order);
    EXPECT_EQ(order, eSphericXYZ);
    // Scaling stays unlimited; its default is read all the same.
    FbxLimits& scaling = arm->GetScalingLimits();
    EXPECT_FALSE(scaling.GetActive());
    EXPECT_EQ(scaling.GetMin(), FbxVector4(2, 1, 1, 0));
    EXPECT_EQ(scaling.GetMax(), FbxVector4(2, 1, 1, 0));
}

namespace {

// A camera model of the old layout around the given fields, read back.
FbxCamera* ReadOldCamera(Manager& m, const std::string& fields, const char* file) {
    const std::string text =
        "; FBX 5.0.0 project file\n"
        "Model: \"Model::Cam\" {\n\tVersion: 101\n\tType: \"Camera\"\n" +
        fields + "}\n";
    FbxStatus status;
    FbxScene* scene = fbx_file_test::ReadScene(m.m, fbx_file_test::WriteTempFile(file, text), status);
    if (!scene) {
        ADD_FAILURE() << status.GetErrorString();
        return nullptr;
    }
    FbxNode* node = scene->FindNodeByName("Cam");
    return node ? FbxCast<FbxCamera>(node->GetNodeAttribute()) : nullptr;
}

}  // namespace

// The camera's own version decides how its aspect and lens are given.
TEST(ReaderFbx5OldLayout, CameraVersionGatesAspectAndLens) {
    struct Case {
        const char* fields;
        double aspect_w, aspect_h, focal, fov;
    };
    const Case cases[] = {
        {"\tVersion: 116\n\tAspectW: 640.7\n\tAspectH: 480.2\n\tAperture: 40\n", 640, 480, -1, 40},
        {"\tVersion: 117\n\tAspectW: 640.7\n\tAspectH: 480.2\n", 640.7, 480.2, -1, 0},
        {"\tVersion: 209\n\tAperture: 40\n\tFocalLength: 50\n", 0, 0, -1, 40},
        {"\tVersion: 210\n", 0, 0, 35.0, -1},
        {"\tVersion: 220\n\tAperture: 40\n", 0, 0, 35.0, 40},
        {"\tVersion: 220\n\tFocalLength: 50\n", 0, 0, 50.0, -1},
    };
    Manager m;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        FbxCamera* cam = ReadOldCamera(m, c.fields, "camversion5.fbx");
        ASSERT_NE(cam, nullptr);
        FbxCamera* fresh = FbxCamera::Create(m.m, "fresh");
        EXPECT_NEAR(cam->FindProperty("AspectWidth").Get<double>(), c.aspect_w, 1e-9);
        EXPECT_NEAR(cam->FindProperty("AspectHeight").Get<double>(), c.aspect_h, 1e-9);
        const double focal = c.focal < 0 ? fresh->FindProperty("FocalLength").Get<double>() : c.focal;
        const double fov = c.fov < 0 ? fresh->FindProperty("FieldOfView").Get<double>() : c.fov;
        EXPECT_EQ(cam->FindProperty("FocalLength").Get<double>(), focal);
        EXPECT_EQ(cam->FindProperty("FieldOfView").Get<double>(), fov);
        fresh->Destroy();
    }
}

// Formats, film backs, back-plate flags, projection and the values absent
// fields give.
TEST(ReaderFbx5OldLayout, CameraFieldTablesAndDefaults) {
    Manager m;
    FbxCamera* cam = ReadOldCamera(m,
                                   "\tVersion: 220\n\tType: 1\n\tFormatName: \"PAL\"\n"
                                   "\tApertureFormat: \"Film::35mm Anamorphic\"\n\tDisplayMode: 9\n"
                                   "\tRoll: 12\n",
                                   "camtables5.fbx");
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->FindProperty("CameraProjectionType").Get<int>(), 1);
    EXPECT_EQ(cam->FindProperty("CameraFormat").Get<int>(), 3);
    EXPECT_EQ(cam->FindProperty("FilmFormatIndex").Get<int>(), 7);
    EXPECT_TRUE(cam->FindProperty("BackPlateFitImage").Get<bool>());
    EXPECT_FALSE(cam->FindProperty("BackPlateCenter").Get<bool>());
    EXPECT_FALSE(cam->FindProperty("BackPlateKeepRatio").Get<bool>());
    EXPECT_TRUE(cam->FindProperty("BackPlateCrop").Get<bool>());
    EXPECT_EQ(cam->FindProperty("Roll").Get<double>(), 12.0);
    // Absent fields.
    EXPECT_EQ(cam->FindProperty("AudioColor").Get<FbxDouble3>(), FbxDouble3(0, 1, 0));
    EXPECT_EQ(cam->FindProperty("FrameColor").Get<FbxDouble3>(), FbxDouble3(0.3, 0.3, 0.3));
    EXPECT_EQ(cam->FindProperty("OrthoZoom").Get<double>(), 1.0);
    EXPECT_EQ(cam->FindProperty("NearPlane").Get<double>(), 10.0);
    EXPECT_EQ(cam->FindProperty("FarPlane").Get<double>(), 4000.0);
    EXPECT_EQ(cam->FindProperty("BackPlaneDistance").Get<double>(), 100.0);
    EXPECT_EQ(cam->FindProperty("ViewFrustumBackPlaneMode").Get<int>(), 2);
    EXPECT_EQ(cam->FindProperty("BackgroundAlphaTreshold").Get<double>(), 0.5);
    EXPECT_TRUE(cam->FindProperty("ShowInfoOnMoving").Get<bool>());
    EXPECT_FALSE(cam->FindProperty("ShowAudio").Get<bool>());

    // An empty film back is the TV projection one, an unknown one custom;
    // no "DisplayMode" centres and keeps the ratio; no projection is the
    // perspective one.
    for (const auto& [value, index] : {std::pair{"", 4}, std::pair{"Odd", 0}}) {
        cam = ReadOldCamera(m, std::string("\tVersion: 220\n\tApertureFormat: \"") + value + "\"\n", "camfilm5.fbx");
        ASSERT_NE(cam, nullptr);
        EXPECT_EQ(cam->FindProperty("FilmFormatIndex").Get<int>(), index) << value;
        EXPECT_EQ(cam->FindProperty("CameraProjectionType").Get<int>(), 0);
        EXPECT_FALSE(cam->FindProperty("BackPlateFitImage").Get<bool>());
        EXPECT_TRUE(cam->FindProperty("BackPlateCenter").Get<bool>());
        EXPECT_TRUE(cam->FindProperty("BackPlateKeepRatio").Get<bool>());
        EXPECT_FALSE(cam->FindProperty("BackPlateCrop").Get<bool>());
    }
}

namespace {

// A four-point old-layout mesh with the given "Shape" blocks, read
// relaxed or strict.
struct ShapedRead {
    Manager m;
    FbxStatus status;
    FbxScene* scene = nullptr;
    FbxMesh* mesh = nullptr;
    ShapedRead(const std::string& shapes, bool strict) {
        const std::string text =
            "; FBX 5.0.0 project file\n"
            "Model: \"Model::Box\" {\n\tVersion: 194\n" +
            shapes +
            "\tGeometryVersion: 123\n\tVertices: 0,0,0,1,0,0,1,1,0,0,1,0\n"
            "\tPolygonVertexIndex: 0,1,2,-4\n}\n";
        scene = fbx_file_test::ReadScene(m.m, fbx_file_test::WriteTempFile("shapes5.fbx", text), status, strict);
        FbxNode* node = scene ? scene->FindNodeByName("Box") : nullptr;
        mesh = node ? node->GetMesh() : nullptr;
    }
};

}  // namespace

// Faults of a shape block are said and cut; the read goes on, strict or
// not. Channels and the blend shape are unnamed, the shape keeps the name.
TEST(ReaderFbx5OldLayout, ShapeBlocksAreCutAndReported) {
    struct Case {
        const char* name;
        const char* block;
        const char* message;
        FbxVector4 first, second;  // points 0 and 1 of the shape
    } cases[] = {
        {"offsets at the listed points", "\t\tIndexes: 0,1\n\t\tVertices: 1,0,0,0,2,0\n", "", FbxVector4(1, 0, 0),
         FbxVector4(1, 2, 0)},
        {"an index of no point", "\t\tIndexes: 5,1\n\t\tVertices: 1,0,0,0,2,0\n",
         "Invalid parameter while reading shape indices", FbxVector4(0, 0, 0), FbxVector4(1, 2, 0)},
        {"more offsets than points", "\t\tIndexes: 0,1\n\t\tVertices: 1,0,0,0,2,0,0,0,0,0,0,0,0,0,0\n",
         "Invalid shape control points size", FbxVector4(1, 0, 0), FbxVector4(1, 2, 0)},
        {"more offsets than indices", "\t\tIndexes: 1\n\t\tVertices: 0,2,0,9,9,9,9,9,9\n",
         "Invalid shape control points size greater than indices array", FbxVector4(0, 0, 0), FbxVector4(1, 2, 0)},
    };
    for (bool strict : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (strict ? " strict" : " relaxed"));
            ShapedRead read(std::string("\tShape: \"Shape::Smile.Mouth\" {\n") + c.block + "\t}\n", strict);
            ASSERT_NE(read.mesh, nullptr) << read.status.GetErrorString();
            if (*c.message) {
                EXPECT_EQ(read.status.GetCode(), FbxStatus::eInvalidParameter);
                EXPECT_NE(std::string(read.status.GetErrorString()).find(c.message), std::string::npos)
                    << read.status.GetErrorString();
            }
            ASSERT_EQ(read.mesh->GetDeformerCount(FbxDeformer::eBlendShape), 1);
            auto* blend = static_cast<FbxBlendShape*>(read.mesh->GetDeformer(0, FbxDeformer::eBlendShape));
            EXPECT_STREQ(blend->GetName(), "");
            ASSERT_EQ(blend->GetBlendShapeChannelCount(), 1);
            FbxBlendShapeChannel* channel = blend->GetBlendShapeChannel(0);
            EXPECT_STREQ(channel->GetName(), "");
            FbxShape* shape = channel->GetTargetShape(0);
            ASSERT_NE(shape, nullptr);
            EXPECT_STREQ(shape->GetName(), "Smile.Mouth");
            EXPECT_EQ(channel->GetTargetShapeFullWeights()[0], 100.0);
            ASSERT_EQ(shape->GetControlPointsCount(), 4);
            for (int k = 0; k < 3; k++) {
                EXPECT_EQ(shape->GetControlPointAt(0)[k], c.first[k]) << k;
                EXPECT_EQ(shape->GetControlPointAt(1)[k], c.second[k]) << k;
            }
        }
}

// The blend shape is there even when no shape follows; the import option
// leaves it out with the shapes.
TEST(ReaderFbx5OldLayout, AMeshWithoutShapesHasAnEmptyBlendShape) {
    ShapedRead read("", true);
    ASSERT_NE(read.mesh, nullptr) << read.status.GetErrorString();
    ASSERT_EQ(read.mesh->GetDeformerCount(FbxDeformer::eBlendShape), 1);
    EXPECT_EQ(
        static_cast<FbxBlendShape*>(read.mesh->GetDeformer(0, FbxDeformer::eBlendShape))->GetBlendShapeChannelCount(),
        0);
}

// An old-layout NURBS takes its materials and shapes as a mesh does; its
// layer 0 shows one material for all of it.
TEST(ReaderFbx5OldLayout, ANurbsKeepsItsShapesAndOneMaterial) {
    std::string points, knots_u, knots_v;
    for (int i = 0; i < 12; i++)
        points += (i ? "," : "") + std::to_string(i % 4) + "," + std::to_string(i / 4) + ",0,1";
    for (int i = 0; i < 8; i++) knots_u += (i ? "," : "") + std::to_string(i);
    for (int i = 0; i < 6; i++) knots_v += (i ? "," : "") + std::to_string(i);
    const std::string text =
        "; FBX 5.0.0 project file\n"
        "Model: \"Model::Grid\" {\n\tVersion: 194\n\tType: \"Nurb\"\n"
        "\tMaterial: \"Material::Paint\" {\n\t\tDiffuse: 1,0,0\n\t}\n"
        "\tShape: \"Bump\" {\n\t\tIndexes: 5\n\t\tVertices: 0,0,2\n\t}\n"
        "\tNurbVersion: 100\n\tNurbOrder: 4,3\n\tDimensions: 4,3\n\tStep: 4,4\n\tForm: \"Open\",\"Open\"\n"
        "\tPoints: " +
        points + "\n\tMultiplicityU: 1,1,1,1\n\tMultiplicityV: 1,1,1\n\tKnotVectorU: " + knots_u +
        "\n\tKnotVectorV: " + knots_v + "\n}\n";
    Manager m;
    FbxStatus status;
    FbxScene* scene = fbx_file_test::ReadScene(m.m, fbx_file_test::WriteTempFile("nurbs5.fbx", text), status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    FbxNode* node = scene->FindNodeByName("Grid");
    ASSERT_NE(node, nullptr);
    auto* nurbs = FbxCast<FbxNurbs>(node->GetNodeAttribute());
    ASSERT_NE(nurbs, nullptr) << status.GetErrorString();
    EXPECT_EQ(node->GetMaterialCount(), 1);
    ASSERT_EQ(nurbs->GetDeformerCount(FbxDeformer::eBlendShape), 1);
    auto* blend = static_cast<FbxBlendShape*>(nurbs->GetDeformer(0, FbxDeformer::eBlendShape));
    ASSERT_EQ(blend->GetBlendShapeChannelCount(), 1);
    FbxShape* shape = blend->GetBlendShapeChannel(0)->GetTargetShape(0);
    ASSERT_NE(shape, nullptr);
    EXPECT_STREQ(shape->GetName(), "Bump");
    ASSERT_EQ(shape->GetControlPointsCount(), 12);
    EXPECT_EQ(shape->GetControlPointAt(5)[2], 2.0);
    ASSERT_GE(nurbs->GetLayerCount(), 1);
}

// Shape animation a NURBS keeps by the older names (a property of the
// geometry named after the shape) moves onto the shape's channel in the
// layer; a mesh's is left as it is.
TEST(ReaderFbx5OldLayout, LegacyShapeAnimationMovesOntoTheChannel) {
    for (bool mesh : {false, true}) {
        SCOPED_TRACE(mesh ? "mesh" : "NURBS");
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        FbxNode* node = FbxNode::Create(scene, "Grid");
        scene->GetRootNode()->AddChild(node);
        FbxGeometry* geometry = mesh ? (FbxGeometry*)FbxMesh::Create(scene, "g") : FbxNurbs::Create(scene, "g");
        node->SetNodeAttribute(geometry);
        FbxBlendShape* blend = FbxBlendShape::Create(scene, "");
        FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(scene, "");
        FbxShape* shape = FbxShape::Create(scene, "Bump");
        blend->AddBlendShapeChannel(channel);
        channel->AddTargetShape(shape, 100.0);
        geometry->AddDeformer(blend);
        FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
        FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Layer0");
        stack->Add(layer);
        FbxProperty legacy = FbxProperty::Create(geometry, channel->DeformPercent.GetPropertyDataType(), "Bump");
        legacy.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
        FbxAnimCurveNode* old = legacy.GetCurveNode(layer, true);
        ASSERT_NE(old, nullptr);
        FbxAnimCurve* curve = FbxAnimCurve::Create(scene, "");
        old->ConnectToChannel(curve, 0u);
        geometry->ConvertLegacyShapeAnimation(layer);
        FbxAnimCurveNode* moved = channel->DeformPercent.GetCurveNode(layer, false);
        if (mesh) {
            EXPECT_EQ(moved, nullptr);
            EXPECT_EQ(legacy.GetCurveNode(layer, false), old);
        } else {
            ASSERT_NE(moved, nullptr);
            EXPECT_EQ(moved->GetCurve(0u), curve);
            EXPECT_EQ(legacy.GetCurveNode(layer, false), nullptr);
        }
    }
}

// An old-layout scene, its meshes' blend shapes with them (the empty one
// of a mesh without shapes too), written as FBX 7 and as FBX 6 reads back
// strictly with the same shapes.
TEST(ReaderFbx5OldLayout, ItsShapesSurviveAWriteInTheNewerLayouts) {
    const fbx_file_test::File_Layout layouts[] = {{"FBX 7.4 binary", 0, "FBX201400", false},
                                                  {"FBX 6.1 ASCII", 1, "FBX200611", true}};
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        Manager m;
        std::string error;
        FbxScene* scene = fbx_file_test::ReadScene(m.m, fbx_file_test::Data("fbx5/handwritten_fbx50.fbx"), &error);
        ASSERT_NE(scene, nullptr) << error;
        FbxScene* back =
            fbx_file_test::WriteAndReadBack(m.m, scene, layout, testing::TempDir() + "/fbx5_shapes_again.fbx", &error);
        ASSERT_NE(back, nullptr) << error;
        FbxNode* tri = back->FindNodeByName("Tri");
        ASSERT_NE(tri, nullptr);
        ASSERT_NE(tri->GetMesh(), nullptr);
        ASSERT_EQ(tri->GetMesh()->GetShapeCount(), 1);
        EXPECT_STREQ(tri->GetMesh()->GetShape(0)->GetName(), "Lift");
        EXPECT_EQ(tri->GetMesh()->GetShape(0)->GetControlPointAt(3)[2], 2.0);
    }
}

// Colours an old-layout mesh could not keep leave an empty element, which
// a newer layout writes and reads back strictly.
TEST(ReaderFbx5OldLayout, AnEmptiedColourElementSurvivesAWrite) {
    ShapedRead read("\tVertexColorInfo: {\n\t\tMappingInformationType: \"ByPolygon\"\n\t\tColors: 1,0,0,1\n\t}\n",
                    true);
    ASSERT_NE(read.mesh, nullptr) << read.status.GetErrorString();
    ASSERT_NE(read.mesh->GetElementVertexColor(0), nullptr);
    EXPECT_EQ(read.mesh->GetElementVertexColor(0)->GetDirectArray().GetCount(), 0);
    for (const fbx_file_test::File_Layout& layout :
         {fbx_file_test::File_Layout{"FBX 7.4 binary", 0, "FBX201400", false},
          fbx_file_test::File_Layout{"FBX 6.1 ASCII", 1, "FBX200611", true}}) {
        SCOPED_TRACE(layout.name);
        std::string error;
        FbxScene* back = fbx_file_test::WriteAndReadBack(read.m.m, read.scene, layout,
                                                         testing::TempDir() + "/fbx5_colours_again.fbx", &error);
        ASSERT_NE(back, nullptr) << error;
        FbxNode* box = back->FindNodeByName("Box");
        ASSERT_NE(box, nullptr);
        ASSERT_NE(box->GetMesh(), nullptr);
        EXPECT_EQ(box->GetMesh()->GetPolygonCount(), 1);
    }
}

// A model of type "CameraSwitcher" holds a switcher with the names of its
// cameras, each without its class prefix.
TEST(ReaderFbx5OldLayout, ACameraSwitcherModelHoldsItsCameraNames) {
    const std::string text =
        "; FBX 5.0.0 project file\n"
        "Model: \"Model::Switch\" {\n\tVersion: 194\n\tType: \"CameraSwitcher\"\n\tCameraId: 2\n"
        "\tCameraIndexName: \"Model::Left\", \"Right\"\n}\n";
    Manager m;
    FbxStatus status;
    FbxScene* scene = fbx_file_test::ReadScene(m.m, fbx_file_test::WriteTempFile("switcher5.fbx", text), status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    FbxNode* node = scene->FindNodeByName("Switch");
    ASSERT_NE(node, nullptr);
    auto* switcher = FbxCast<FbxCameraSwitcher>(node->GetNodeAttribute());
    ASSERT_NE(switcher, nullptr);
    ASSERT_EQ(switcher->GetCameraNameCount(), 2);
    EXPECT_STREQ(switcher->GetCameraName(0), "Left");
    EXPECT_STREQ(switcher->GetCameraName(1), "Right");
}

// Every material of the old layout is a Phong one: its shading model
// lower-cased ("phong" when absent), each colour given with its factor at
// 1, a reflectivity with a white reflection; no alpha leaves transparency.
TEST(ReaderFbx5OldLayout, MaterialsArePhongWithTheFieldsTheyGive) {
    ShapedRead read(
        "\tMaterial: \"Material::Shiny\" {\n\t\tSpecular: 0.5,0.5,0.5\n\t\tReflectivity: 0.25\n\t}\n"
        "\tMaterial: \"Material::Matte\" {\n\t\tShadingModel: \"Lambert\"\n\t\tDiffuse: 0,0,1\n"
        "\t\tSpecular: 0.1,0.2,0.3\n\t}\n",
        true);
    ASSERT_NE(read.mesh, nullptr) << read.status.GetErrorString();
    FbxNode* node = read.mesh->GetNode();
    ASSERT_EQ(node->GetMaterialCount(), 2);
    auto* shiny = FbxCast<FbxSurfacePhong>(node->GetMaterial(0));
    auto* matte = FbxCast<FbxSurfacePhong>(node->GetMaterial(1));
    ASSERT_NE(shiny, nullptr);
    ASSERT_NE(matte, nullptr);
    EXPECT_STREQ(shiny->GetName(), "Shiny");
    EXPECT_STREQ(shiny->ShadingModel.Get().Buffer(), "phong");
    EXPECT_EQ(shiny->SpecularFactor.Get(), 1.0);
    EXPECT_EQ(shiny->ReflectionFactor.Get(), 0.25);
    EXPECT_EQ(shiny->Reflection.Get(), FbxDouble3(1, 1, 1));
    FbxSurfacePhong* fresh = FbxSurfacePhong::Create(read.m.m, "fresh");
    EXPECT_EQ(shiny->TransparencyFactor.Get(), fresh->TransparencyFactor.Get());
    EXPECT_STREQ(matte->ShadingModel.Get().Buffer(), "lambert");
    EXPECT_EQ(matte->Diffuse.Get(), FbxDouble3(0, 0, 1));
    EXPECT_EQ(matte->Specular.Get(), FbxDouble3(0.1, 0.2, 0.3));
}

namespace {

// A file written by hand read by the FBX 5 reader; null with the reason in
// error when the read fails.
FbxScene* ReadHandWritten(Manager& m, const char* file, const std::string& text, std::string& error) {
    return fbx_file_test::ReadScene(m.m, fbx_file_test::WriteTempFile(file, text), &error);
}

}  // namespace

// The defaults of a take's channels without keys become the values of the
// properties they animate: three channels as a triple, one as a number.
TEST(ReaderFbx5Takes, ChannelDefaultsBecomeThePropertyValues) {
    const std::string text =
        "; FBX 5.0.0 project file\n"
        "Model: \"Model::Box\" {\n}\n"
        "Takes:  {\n\tCurrent: \"Walk\"\n"
        "\tTake: \"Walk\" {\n\t\tLocalTime: 0,46186158000\n"
        "\t\tModel: \"Model::Box\" {\n"
        "\t\t\tChannel: \"Transform\" {\n\t\t\t\tChannel: \"T\" {\n"
        "\t\t\t\t\tChannel: \"X\" {\n\t\t\t\t\t\tDefault: 1.5\n\t\t\t\t\t}\n"
        "\t\t\t\t\tChannel: \"Y\" {\n\t\t\t\t\t\tDefault: -2\n\t\t\t\t\t}\n"
        "\t\t\t\t\tChannel: \"Z\" {\n\t\t\t\t\t\tDefault: 4\n\t\t\t\t\t}\n"
        "\t\t\t\t}\n"
        "\t\t\t\tChannel: \"R\" {\n\t\t\t\t\tChannel: \"Z\" {\n\t\t\t\t\t\tDefault: 30\n\t\t\t\t\t}\n\t\t\t\t}\n"
        "\t\t\t}\n"
        "\t\t\tChannel: \"Visibility\" {\n\t\t\t\tDefault: 0.25\n\t\t\t}\n"
        "\t\t}\n\t}\n}\n";
    Manager m;
    std::string error;
    FbxScene* scene = ReadHandWritten(m, "take_defaults5.fbx", text, error);
    ASSERT_NE(scene, nullptr) << error;
    FbxNode* box = scene->FindNodeByName("Box");
    ASSERT_NE(box, nullptr);
    const FbxDouble3 t = box->LclTranslation.Get();
    EXPECT_DOUBLE_EQ(t[0], 1.5);
    EXPECT_DOUBLE_EQ(t[1], -2);
    EXPECT_DOUBLE_EQ(t[2], 4);
    // A group of one channel sets the component it names.
    const FbxDouble3 r = box->LclRotation.Get();
    EXPECT_DOUBLE_EQ(r[0], 0);
    EXPECT_DOUBLE_EQ(r[2], 30);
    EXPECT_DOUBLE_EQ(box->Visibility.Get(), 0.25);
}

namespace {

// The mesh of the model "Quad" of an old-layout text, read strictly or not;
// the read succeeds and says nothing (null otherwise, the fault added).
FbxMesh* QuadOfASilentRead(Manager& m, const std::string& text, bool strict) {
    FbxStatus status;
    FbxReaderFbx5 reader(*m.m, nullptr, 0, status);
    reader.SetStrictCheck(strict);
    FbxScene* scene = FbxScene::Create(m.m, "read");
    if (!reader.FileOpenMemory(text.data(), text.size()) || !reader.GetReadOptions(true) || !reader.Read(scene) ||
        *status.GetErrorString()) {
        ADD_FAILURE() << "read: " << status.GetErrorString();
        return nullptr;
    }
    FbxNode* quad = scene->FindNodeByName("Quad");
    return quad ? quad->GetMesh() : nullptr;
}

}  // namespace

// A further layer's UVs: by control point, indexed, as many indices as
// points, an index as large as the UV count read as 0 without a word, by a
// strict read as by a relaxed one.
TEST(ReaderFbx5OldLayout, LayerTextureInfoUVsIndexTheirPoints) {
    std::string textures;
    for (const char* name : {"T0", "T1", "T2", "T3"})
        textures += std::string("\tTexture: \"Texture::") + name + "\" {\n\t\tMedia: \"" + name + "\"\n\t}\n";
    const std::string text = "; FBX 5.0.0 project file\nModel: \"Model::Quad\" {\n\tVersion: 194\n" + textures +
                             "\tGeometryVersion: 123\n"
                             "\tVertices: 0,0,0,1,0,0,1,1,0,0,1,0\n"
                             "\tPolygonVertexIndex: 0,1,-3,0,2,-4,1,2,-4\n"
                             "\tGeometryLayer: 1 {\n\t\tLayerTextureInfo:  {\n"
                             "\t\t\tTextureMode: 6\n\t\t\tTextureBlendMode: 3\n\t\t\tTextureIdCount: 3\n"
                             "\t\t\tTextureId: 3,3,1\n"
                             "\t\t\tUVMode: 4\n\t\t\tUVCount: 2\n\t\t\tUV: 0,0,1,1\n"
                             "\t\t\tUVIdCount: 5\n\t\t\tUVId: 0,1,2,1,1\n"
                             "\t\t}\n\t}\n}\n";
    for (bool strict : {true, false}) {
        SCOPED_TRACE(strict ? "strict" : "relaxed");
        Manager m;
        FbxMesh* mesh = QuadOfASilentRead(m, text, strict);
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->GetPolygonCount(), 3);
        // The textures go onto the materials after the read; the layer's UVs
        // stay.
        ASSERT_EQ(mesh->GetLayerCount(), 2);
        FbxLayerElementUV* uv = mesh->GetLayer(1)->GetUVs(FbxLayerElement::eTextureDiffuse);
        ASSERT_NE(uv, nullptr);
        EXPECT_EQ(uv->GetMappingMode(), FbxLayerElement::eByControlPoint);
        EXPECT_EQ(uv->GetReferenceMode(), FbxLayerElement::eIndexToDirect);
        ASSERT_EQ(uv->GetDirectArray().GetCount(), 2);
        ASSERT_EQ(uv->GetIndexArray().GetCount(), 4);
        EXPECT_EQ(uv->GetIndexArray().GetAt(1), 1);
        EXPECT_EQ(uv->GetIndexArray().GetAt(2), 0);
    }
}

// Texture and UV modes a layer does not know leave it unmapped; the mesh is
// kept whole and the read says nothing, strict or relaxed.
TEST(ReaderFbx5OldLayout, LayerTextureInfoModesNotKnownLeaveTheLayerUnmapped) {
    const struct {
        const char* what;
        const char* fields;
        FbxLayerElement::EMappingMode texture_mapping;
        int uv_mapping;  // -1: no UV element
    } cases[] = {
        {"texture mode 5", "\t\t\tTextureMode: 5\n", FbxLayerElement::eNone, -1},
        {"UV mode 5", "\t\t\tUVMode: 5\n\t\t\tUVCount: 1\n\t\t\tUV: 0,0\n", FbxLayerElement::eNone,
         FbxLayerElement::eNone},
    };
    for (const auto& c : cases)
        for (bool strict : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (strict ? " strict" : " relaxed"));
            const std::string text =
                "; FBX 5.0.0 project file\nModel: \"Model::Quad\" {\n\tVersion: 194\n"
                "\tTexture: \"Texture::T0\" {\n\t\tMedia: \"T0\"\n\t}\n"
                "\tVertices: 0,0,0,1,0,0,1,1,0,0,1,0\n\tPolygonVertexIndex: 0,1,-3,0,2,-4\n"
                "\tGeometryLayer: 1 {\n\t\tLayerTextureInfo:  {\n" +
                std::string(c.fields) + "\t\t}\n\t}\n}\n";
            Manager m;
            FbxMesh* mesh = QuadOfASilentRead(m, text, strict);
            ASSERT_NE(mesh, nullptr);
            EXPECT_EQ(mesh->GetPolygonCount(), 2);
            ASSERT_EQ(mesh->GetLayerCount(), 2);
            FbxLayerElementTexture* e = mesh->GetLayer(1)->GetTextures(FbxLayerElement::eTextureDiffuse);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->GetMappingMode(), c.texture_mapping);
            FbxLayerElementUV* uv = mesh->GetLayer(1)->GetUVs(FbxLayerElement::eTextureDiffuse);
            EXPECT_EQ(uv ? (int)uv->GetMappingMode() : -1, c.uv_mapping);
        }
}

// Up to geometry version 123 a further texture layer leaves layer 0's ids
// counting in the model's textures, an id past them on the first; later
// versions list layer 0's textures in a layer of their own.
TEST(ReaderFbx5OldLayout, OldGeometriesCountTheirTextureIdsInTheModelsTextures) {
    // Polygon 2's id 3 is past the two textures. The textures of both layers
    // then move onto the polygons' materials.
    const struct {
        int version;
        std::vector<std::string> polygons;  // the textures each polygon's material shows
    } cases[] = {
        // Polygon 0 has T1 on both layers: its layered texture holds it
        // twice.
        {123, {"T1 T1", "T0 T1", "T0 T1"}},
        {124, {"T1", "T1", "T1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // Each texture shows a clip of its own file: textures of one file
        // and the same settings are one texture.
        std::string clips, textures;
        for (const char* name : {"T0", "T1"}) {
            clips += std::string("\t\tVideo: \"Video::") + name +
                     "\" {\n\t\t\tType: \"Clip\"\n\t\t\tFilename: \"/maps/" + name + ".png\"\n\t\t}\n";
            textures += std::string("\tTexture: \"Texture::") + name + "\" {\n\t\tMedia: \"" + name + "\"\n\t}\n";
        }
        const std::string text = "; FBX 5.0.0 project file\nMedia: {\n\tVideo: {\n" + clips +
                                 "\t}\n}\nModel: \"Model::Quad\" {\n\tVersion: 194\n" + textures +
                                 "\tGeometryVersion: " + std::to_string(c.version) +
                                 "\n"
                                 "\tVertices: 0,0,0,1,0,0,1,1,0,0,1,0\n"
                                 "\tPolygonVertexIndex: 0,1,-3,0,2,-4,1,2,-4\n"
                                 "\tGeometryLayer: 1 {\n\t\tLayerTextureInfo:  {\n"
                                 "\t\t\tTextureMode: 2\n\t\t\tTextureIdCount: 1\n\t\t\tTextureId: 1\n"
                                 "\t\t}\n\t}\n"
                                 "\tTextureMode: \"ByPolygon\"\n"
                                 "\tTextureId: 1,0,3\n}\n";
        Manager m;
        std::string error;
        FbxScene* scene = ReadHandWritten(m, "texture_ids5.fbx", text, error);
        ASSERT_NE(scene, nullptr) << error;
        FbxNode* node = scene->FindNodeByName("Quad");
        ASSERT_NE(node, nullptr);
        FbxMesh* mesh = node->GetMesh();
        ASSERT_NE(mesh, nullptr);
        FbxLayerElementMaterial* e = mesh->GetElementMaterial(0);
        ASSERT_NE(e, nullptr);
        std::vector<std::string> shown;
        for (int p = 0; p < mesh->GetPolygonCount(); p++) {
            const int at = e->GetMappingMode() == FbxLayerElement::eByPolygon ? p : 0;
            ASSERT_LT(at, e->GetIndexArray().GetCount());
            FbxSurfaceMaterial* material = node->GetMaterial(e->GetIndexArray().GetAt(at));
            ASSERT_NE(material, nullptr);
            FbxProperty diffuse = material->FindProperty("DiffuseColor");
            std::string names;
            for (int k = 0; k < diffuse.GetSrcObjectCount(); k++) {
                FbxObject* texture = diffuse.GetSrcObject(k);
                if (auto* layered = FbxCast<FbxLayeredTexture>(texture))
                    for (int j = 0; j < layered->GetSrcObjectCount<FbxTexture>(); j++)
                        names +=
                            std::string(names.empty() ? "" : " ") + layered->GetSrcObject<FbxTexture>(j)->GetName();
                else
                    names += std::string(names.empty() ? "" : " ") + texture->GetName();
            }
            shown.push_back(names);
        }
        EXPECT_EQ(shown, c.polygons);
    }
}

// A texture record without a mapping type maps by none; one that names it
// takes it.
TEST(ReaderFbx5OldLayout, TextureMappingTypesComeFromTheirRecordOnly) {
    Manager m;
    std::string error;
    FbxScene* scene = ReadHandWritten(
        m, "texture_mapping5.fbx",
        "; FBX 5.0.0 project file\nModel: \"Model::Card\" {\n\tVersion: 194\n"
        "\tTexture: \"Texture::Plain\" {\n\t\tMedia: \"plain\"\n\t}\n"
        "\tTexture: \"Texture::Wrapped\" {\n\t\tMedia: \"wrapped\"\n\t\tTexture_Mapping_Type: \"UV\"\n\t}\n"
        "\tVertices: 0,0,0,1,0,0,0,1,0\n\tPolygonVertexIndex: 0,1,-3\n}\n",
        error);
    ASSERT_NE(scene, nullptr) << error;
    for (const auto& [name, type] : {std::pair{"Plain", FbxTexture::eNull}, {"Wrapped", FbxTexture::eUV}}) {
        FbxFileTexture* texture = nullptr;
        for (int i = 0; i < scene->GetSrcObjectCount<FbxFileTexture>(); i++)
            if (!std::strcmp(scene->GetSrcObject<FbxFileTexture>(i)->GetName(), name))
                texture = scene->GetSrcObject<FbxFileTexture>(i);
        ASSERT_NE(texture, nullptr) << name;
        EXPECT_EQ(texture->GetMappingType(), type) << name;
    }
}

// A texture's alpha outside 0 to 1 is taken at the nearer end; its two-value
// translation and scaling get 0 and 1 as their third value.
TEST(ReaderFbx5OldLayout, TextureAlphasAreKeptBetweenZeroAndOne) {
    Manager m;
    std::string error;
    FbxScene* scene =
        ReadHandWritten(m, "texture_alpha5.fbx",
                        "; FBX 5.0.0 project file\nModel: \"Model::Card\" {\n\tVersion: 194\n"
                        "\tTexture: \"Texture::Bright\" {\n\t\tMedia: \"bright\"\n\t\tTextureAlpha: 1.5\n"
                        "\t\tTranslation: 0.25,0.5\n\t\tScaling: 2,2\n\t}\n"
                        "\tTexture: \"Texture::Dark\" {\n\t\tMedia: \"dark\"\n\t\tTextureAlpha: -0.5\n\t}\n"
                        "\tVertices: 0,0,0,1,0,0,0,1,0\n\tPolygonVertexIndex: 0,1,-3\n}\n",
                        error);
    ASSERT_NE(scene, nullptr) << error;
    for (const auto& [name, alpha] : {std::pair{"Bright", 1.0}, {"Dark", 0.0}}) {
        SCOPED_TRACE(name);
        FbxFileTexture* texture = nullptr;
        for (int i = 0; i < scene->GetSrcObjectCount<FbxFileTexture>(); i++)
            if (!std::strcmp(scene->GetSrcObject<FbxFileTexture>(i)->GetName(), name))
                texture = scene->GetSrcObject<FbxFileTexture>(i);
        ASSERT_NE(texture, nullptr);
        EXPECT_DOUBLE_EQ(texture->GetDefaultAlpha(), alpha);
        if (alpha == 1.0) {
            const FbxDouble3 t = texture->Translation.Get(), s = texture->Scaling.Get();
            EXPECT_EQ(std::vector<double>({t[0], t[1], t[2]}), std::vector<double>({0.25, 0.5, 0}));
            EXPECT_EQ(std::vector<double>({s[0], s[1], s[2]}), std::vector<double>({2, 2, 1}));
        }
    }
}
