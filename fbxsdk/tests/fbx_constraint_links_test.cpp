// The links of constraints to the objects they constrain in FBX 6 and older
// FBX 7 files: written the way those files hold them ("PO", the property
// feeding the object), without changing the scene written, and read back
// into the current form.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "fbx_file_test_helpers.h"
#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbxio.h"

using namespace fbxsdk;
using fbx_file_test::Manager;

namespace {

struct Rig {
    FbxScene* scene;
    FbxNode *arm, *hand, *target;
    FbxConstraintPosition* follow;
    FbxConstraintSingleChainIK* ik;
};

Rig MakeRig(FbxManager* m) {
    Rig r;
    r.scene = FbxScene::Create(m, "rig");
    r.arm = FbxNode::Create(r.scene, "arm");
    r.hand = FbxNode::Create(r.scene, "hand");
    r.target = FbxNode::Create(r.scene, "target");
    r.scene->GetRootNode()->AddChild(r.arm);
    r.arm->AddChild(r.hand);
    r.scene->GetRootNode()->AddChild(r.target);
    r.follow = FbxConstraintPosition::Create(r.scene, "follow");
    r.follow->ConstrainedObject.ConnectSrcObject(r.hand);
    r.follow->ConstraintSources.ConnectSrcObject(r.target);
    r.ik = FbxConstraintSingleChainIK::Create(r.scene, "ik");
    r.ik->FirstJoint.ConnectSrcObject(r.arm);
    r.ik->EndJoint.ConnectSrcObject(r.hand);
    r.ik->Effector.ConnectSrcObject(r.target);
    return r;
}

// The kinds of the connection records that name the property ("PO
// Constrained Object", "OP Effector", ...).
std::set<std::string> LinkRecords(const std::string& path, bool six) {
    std::set<std::string> records;
    FbxIO io;
    if (!io.ProjectOpenFile(path.c_str()) || !io.FieldReadBegin("Connections") || !io.FieldReadBlockBegin())
        return records;
    const char* field = six ? "Connect" : "C";
    const int n = io.FieldGetInstanceCount(field);
    for (int i = 0; i < n && io.FieldReadBegin(field); i++) {
        FbxIOFieldInstance* inst = io.FieldGetCurrentInstance();
        if (inst->GetValueCount() == 4) {
            // The text a value read answers lasts until the next read.
            const std::string kind = io.FieldReadC();
            std::string values[3];
            for (std::string& v : values) {
                const bool id = !six && &v != &values[kind == "PO" ? 1 : 2];
                v = id ? std::to_string(io.FieldReadLL()) : std::string(io.FieldReadC());
            }
            records.insert(kind + " " + (kind == "PO" ? values[1] : values[2]));
        }
        io.FieldReadEnd();
    }
    return records;
}

void ExpectCurrentForm(const Rig& r) {
    EXPECT_EQ(r.follow->ConstrainedObject.GetSrcObject(0), r.hand);
    EXPECT_EQ(r.ik->FirstJoint.GetSrcObject(0), r.arm);
    EXPECT_EQ(r.ik->EndJoint.GetSrcObject(0), r.hand);
    EXPECT_EQ(r.hand->RootProperty.GetSrcPropertyCount(), 0);
    EXPECT_EQ(r.arm->RootProperty.GetSrcPropertyCount(), 0);
}

template <class T> T* Named(FbxScene* scene, const char* name) {
    for (int i = 0; i < scene->GetSrcObjectCount<T>(); i++)
        if (std::string(scene->GetSrcObject<T>(i)->GetName()) == name) return scene->GetSrcObject<T>(i);
    return nullptr;
}

}  // namespace

TEST(FbxConstraintLinks, OlderFilesHoldTheLinksTurnedRoundAndTheSceneStaysAsItWas) {
    const struct {
        fbx_file_test::File_Layout layout;
        bool turned;
    } cases[] = {{{"binary_7400", 0, "FBX201400", false}, true},
                 {{"ascii_7500", 1, "FBX201600", false}, false},
                 {{"six_binary", 0, "FBX201000", true}, true},
                 {{"six_ascii", 1, "FBX201000", true}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout.name);
        Manager m;
        const Rig r = MakeRig(m.m);
        const std::string path =
            (std::filesystem::path(testing::TempDir()) / (std::string("links_") + c.layout.name + ".fbx")).string();
        std::string error;
        FbxScene* back = fbx_file_test::WriteAndReadBack(m.m, r.scene, c.layout, path, &error);
        ASSERT_NE(back, nullptr) << error;
        ExpectCurrentForm(r);

        const std::set<std::string> records = LinkRecords(path, c.layout.six);
        const char* kind = c.turned ? "PO " : "OP ";
        const char* other = c.turned ? "OP " : "PO ";
        for (const char* name : {"Constrained Object", "First Joint", "End Joint"}) {
            EXPECT_TRUE(records.count(std::string(kind) + name)) << name;
            EXPECT_FALSE(records.count(std::string(other) + name)) << name;
        }
        // Links of other properties are written as they are.
        EXPECT_TRUE(records.count("OP Effector"));

        Rig read{back,
                 Named<FbxNode>(back, "arm"),
                 Named<FbxNode>(back, "hand"),
                 Named<FbxNode>(back, "target"),
                 Named<FbxConstraintPosition>(back, "follow"),
                 Named<FbxConstraintSingleChainIK>(back, "ik")};
        ASSERT_TRUE(read.arm && read.hand && read.target && read.follow && read.ik);
        ExpectCurrentForm(read);
        EXPECT_EQ(read.follow->ConstraintSources.GetSrcObject(0), read.target);
        EXPECT_EQ(read.ik->Effector.GetSrcObject(0), read.target);
    }
}
