// Models and their attributes as the FBX 7 reader makes them: target
// rotations, pivots from the properties and IK effector defaults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;

namespace {

using fbx_file_test::Manager;
using Read7 = fbx_file_test::TextRead;

// One model of the given block, with a marker attribute of that sub-type
// and block.
std::string ModelFile(const std::string& model_body, const char* attribute_type, const std::string& attribute_body) {
    return std::string(
               "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n"
               "\tFBXVersion: 7400\n}\nObjects:  {\n"
               "\tNodeAttribute: 2, \"NodeAttribute::Effector\", \"") +
           attribute_type + "\" {\n" + attribute_body + "\t}\n\tModel: 1, \"Model::Effector\", \"" + attribute_type +
           "\" {\n\t\tVersion: 232\n" + model_body + "\t}\n}\nConnections:  {\n\tC: \"OO\",1,0\n\tC: \"OO\",2,1\n}\n";
}

FbxNode* OnlyNode(FbxScene* scene) {
    return scene && scene->GetRootNode()->GetChildCount() == 1 ? scene->GetRootNode()->GetChild(0) : nullptr;
}

}  // namespace

// The model's target rotations and its pivot properties land in the node:
// the up-target rotation apart from the post-target one, the pivots in the
// source pivot set and in the transform record.
TEST(ReaderFbx7Nodes, TargetRotationsAndPivotsComeFromTheModel) {
    const std::string model =
        "\t\tPostTargetRotation: 10,20,30\n\t\tUpTargetRotation: 1,2,3\n"
        "\t\tProperties70:  {\n"
        "\t\t\tP: \"RotationPivot\", \"Vector3D\", \"Vector\", \"\",4,5,6\n"
        "\t\t\tP: \"PreRotation\", \"Vector3D\", \"Vector\", \"\",0,90,0\n\t\t}\n";
    Read7 r(ModelFile(model, "Null", "\t\tTypeFlags: \"Null\"\n"));
    FbxNode* node = OnlyNode(r.scene);
    ASSERT_NE(node, nullptr) << r.status.GetErrorString();
    EXPECT_EQ(node->GetUpTargetRotation(), FbxVector4(1, 2, 3, 0));
    EXPECT_EQ(node->GetPostTargetRotation(), FbxVector4(10, 20, 30, 0));
    EXPECT_EQ(node->GetRotationPivot(FbxNode::eSourcePivot), FbxVector4(4, 5, 6, 1));
    EXPECT_EQ(node->GetPreRotation(FbxNode::eSourcePivot), FbxVector4(0, 90, 0, 1));
    EXPECT_EQ(node->GetTransform().GetRotationPivot(), FbxVector4(4, 5, 6, 1));
}

// An IK effector read from the older fields takes their reach and pull
// values as its defaults; a default set on an effector that lost the
// property makes it again, animatable.
TEST(ReaderFbx7Nodes, IKEffectorDefaultsAndTheirProperties) {
    const std::string body =
        "\t\tIKReachTranslation: 40\n\t\tIKReachRotation: 60\n\t\tIKPull: 0.5\n"
        "\t\tIKPullHips: 0.25\n";
    Read7 r(ModelFile("", "IKEffector", body));
    FbxNode* node = OnlyNode(r.scene);
    ASSERT_NE(node, nullptr) << r.status.GetErrorString();
    auto* marker = FbxCast<FbxMarker>(node->GetNodeAttribute());
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->GetType(), FbxMarker::eEffectorIK);
    const struct {
        const char* name;
        double value;
    } values[] = {{"IK Reach Translation", 40}, {"IK Reach Rotation", 60}, {"IK Pull", 0.5}, {"IK Pull Hips", 0.25}};
    for (const auto& v : values) {
        SCOPED_TRACE(v.name);
        FbxProperty p = marker->FindProperty(v.name);
        ASSERT_TRUE(p.IsValid());
        EXPECT_EQ(p.Get<double>(), v.value);
        EXPECT_TRUE(p.GetFlag(FbxPropertyFlags::eAnimatable));
    }

    marker->FindProperty("IK Pull").Destroy();
    ASSERT_FALSE(marker->FindProperty("IK Pull").IsValid());
    marker->SetDefaultIKPull(0.75);
    FbxProperty pull = marker->FindProperty("IK Pull");
    ASSERT_TRUE(pull.IsValid());
    EXPECT_EQ(pull.Get<double>(), 0.75);
    EXPECT_TRUE(pull.GetFlag(FbxPropertyFlags::eAnimatable));
    // Other markers keep no IK values.
    Manager m;
    FbxMarker* plain = FbxMarker::Create(m.m, "plain");
    plain->SetDefaultIKPull(0.75);
    EXPECT_FALSE(plain->FindProperty("IK Pull").IsValid());
}

// Records are read kind by kind, not in file order: attributes, then
// models, then materials, then the other kinds; constraints last.
TEST(ReaderFbx7Nodes, ObjectKindsAreReadInTheirOrder) {
    const std::string text =
        "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
        "Objects:  {\n"
        "\tConstraint: 5, \"Constraint::Aim\", \"Aim\" {\n\t}\n"
        "\tGeometry: 4, \"Geometry::Mesh\", \"Mesh\" {\n\t\tGeometryVersion: 124\n\t}\n"
        "\tMaterial: 3, \"Material::Paint\", \"\" {\n\t\tShadingModel: \"lambert\"\n\t}\n"
        "\tModel: 1, \"Model::Thing\", \"Null\" {\n\t\tVersion: 232\n\t}\n"
        "\tNodeAttribute: 2, \"NodeAttribute::Thing\", \"Null\" {\n\t}\n"
        "}\nConnections:  {\n\tC: \"OO\",1,0\n\tC: \"OO\",2,1\n}\n";
    Read7 r(text);
    ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
    std::vector<std::string> order;
    for (int i = 0; i < r.scene->GetSrcObjectCount(); i++) {
        const std::string name = r.scene->GetSrcObject(i)->GetName();
        if (name == "Thing" || name == "Paint" || name == "Mesh" || name == "Aim")
            order.push_back(r.scene->GetSrcObject(i)->GetClassId().GetName());
    }
    const std::vector<std::string> expected = {"FbxNull", "FbxNode", "FbxSurfaceLambert", "FbxMesh"};
    ASSERT_GE(order.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 4), expected);
    if (order.size() > 4) {
        EXPECT_NE(order.back().find("Constraint"), std::string::npos) << order.back();
    }
}

// The first template of a class stays: a second one for it, in the same
// object type or in that type listed again, changes nothing.
TEST(ReaderFbx7Nodes, TheFirstPropertyTemplateOfAClassStays) {
    auto type = [](const std::string& templates) { return "\tObjectType: \"Model\" {\n" + templates + "\t}\n"; };
    auto visibility = [](int v) {
        return "\t\tPropertyTemplate: \"FbxNode\" {\n\t\t\tProperties70:  {\n"
               "\t\t\t\tP: \"Visibility\", \"Visibility\", \"\", \"A\"," +
               std::to_string(v) + "\n\t\t\t}\n\t\t}\n";
    };
    const struct {
        const char* name;
        std::string definitions;
    } cases[] = {
        {"same type", type(visibility(0) + visibility(1))},
        {"type listed again", type(visibility(0)) + type(visibility(1))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text =
            "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
            "Definitions:  {\n\tVersion: 100\n" +
            c.definitions +
            "}\nObjects:  {\n\tModel: 1, \"Model::Thing\", \"Null\" {\n\t\tVersion: 232\n\t}\n}\n"
            "Connections:  {\n\tC: \"OO\",1,0\n}\n";
        Read7 r(text);
        FbxNode* node = OnlyNode(r.scene);
        ASSERT_NE(node, nullptr) << r.status.GetErrorString();
        EXPECT_EQ(node->FindProperty("Visibility").Get<double>(), 0.0);
    }
}

// Attribute records of older FBX 7 files: a skeleton's size, length and
// colour and a null's size in fields of their own, the sub-types of the
// creation table, and a sub-type of no known class that still becomes the
// model's attribute.
TEST(ReaderFbx7Nodes, AttributeRecordsOfOlderFilesAndUnknownSubTypes) {
    struct Case {
        const char* sub_type;
        std::string body;
        double size, limb_length;
        bool red;  // the limb node colour read as (1, 0, 0)
    };
    const std::string block = "\t\tProperties:  {\n\t\t\tSize: 3\n\t\t\tColor: 1,0,0\n\t\t}\n";
    const std::vector<Case> cases = {
        {"LimbNode", "\t\tSize: 0.5\n", 50, -1, false},
        {"LimbNode", block, 3, -1, true},
        {"Limb", "\t\tLimbLength: 2\n" + block, 3, 2, true},
        {"Root", block, 3, -1, false},
        {"Null", "\t\tProperties:  {\n\t\t\tSize: 7\n\t\t}\n", 7, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sub_type + c.body);
        Read7 r(ModelFile("", c.sub_type, c.body));
        FbxNode* node = OnlyNode(r.scene);
        ASSERT_NE(node, nullptr) << r.status.GetErrorString();
        FbxNodeAttribute* attribute = node->GetNodeAttribute();
        ASSERT_NE(attribute, nullptr);
        EXPECT_DOUBLE_EQ(attribute->FindProperty("Size").Get<double>(), c.size);
        if (auto* skeleton = FbxCast<FbxSkeleton>(attribute)) {
            if (c.limb_length >= 0) {
                EXPECT_DOUBLE_EQ(skeleton->LimbLength.Get(), c.limb_length);
            }
            if (c.red) {
                const FbxColor color = skeleton->GetLimbNodeColor();
                EXPECT_EQ(color.mRed, 1.0);
                EXPECT_EQ(color.mGreen, 0.0);
            }
        }
    }
    {
        Read7 r(ModelFile("", "Effector", ""));
        FbxNode* node = OnlyNode(r.scene);
        ASSERT_NE(node, nullptr) << r.status.GetErrorString();
        auto* skeleton = FbxCast<FbxSkeleton>(node->GetNodeAttribute());
        ASSERT_NE(skeleton, nullptr);
        EXPECT_EQ(skeleton->GetSkeletonType(), FbxSkeleton::eEffector);
    }
    {
        Read7 r(ModelFile("", "CachedEffect", ""));
        FbxNode* node = OnlyNode(r.scene);
        ASSERT_NE(node, nullptr) << r.status.GetErrorString();
        EXPECT_NE(FbxCast<FbxCachedEffect>(node->GetNodeAttribute()), nullptr);
    }
    {
        Read7 r(ModelFile("", "Widget", "\t\tTypeFlags: \"Widget\"\n"));
        FbxNode* node = OnlyNode(r.scene);
        ASSERT_NE(node, nullptr) << r.status.GetErrorString();
        FbxNodeAttribute* attribute = node->GetNodeAttribute();
        ASSERT_NE(attribute, nullptr);
        EXPECT_STREQ(attribute->GetName(), "Effector");
    }
}

// An attribute record of id 0 (the scene's own id) makes no attribute.
TEST(ReaderFbx7Nodes, AnAttributeRecordOfIdZeroMakesNothing) {
    const std::string text =
        "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
        "Objects:  {\n\tNodeAttribute: 0, \"NodeAttribute::Lost\", \"Null\" {\n\t}\n"
        "\tModel: 1, \"Model::Kept\", \"Null\" {\n\t\tVersion: 232\n\t}\n}\n"
        "Connections:  {\n\tC: \"OO\",1,0\n}\n";
    Read7 r(text);
    ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
    ASSERT_NE(OnlyNode(r.scene), nullptr);
    for (int i = 0; i < r.scene->GetSrcObjectCount<FbxNodeAttribute>(); i++)
        EXPECT_STRNE(r.scene->GetSrcObject<FbxNodeAttribute>(i)->GetName(), "Lost");
}
