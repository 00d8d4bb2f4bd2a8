// A scene's producer cameras, default camera, viewing mode and switcher.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/scene_roundtrip_test_helpers.h"

using namespace fbxsdk;
using scene_test::Scene;

namespace {
FbxDouble3 D3(double x, double y, double z) { return FbxDouble3(x, y, z); }
}  // namespace

TEST(GlobalCameraSettings, ProducerCamerasOfANewScene) {
    Scene s;
    const FbxGlobalCameraSettings& g = s.scene->GetGlobalCameraSettings();
    EXPECT_STREQ(g.GetDefaultCamera(), "Producer Perspective");
    EXPECT_EQ(g.GetDefaultViewingMode(), 0);
    EXPECT_EQ(g.GetCameraSwitcher(), nullptr);
    struct Case {
        FbxGlobalCameraSettings::EProducer which;
        const char* node;
        int projection;
        FbxDouble3 position, up;
    };
    const Case cases[] = {
        {FbxGlobalCameraSettings::ePerspective, "Producer Perspective", 0, D3(0, 75, 300), D3(0, 1, 0)},
        {FbxGlobalCameraSettings::eFront, "Producer Front", 1, D3(0, 0, 10000), D3(0, 1, 0)},
        {FbxGlobalCameraSettings::eBack, "Producer Back", 1, D3(0, 0, -10000), D3(0, 1, 0)},
        {FbxGlobalCameraSettings::eLeft, "Producer Left", 1, D3(-10000, 0, 0), D3(0, 1, 0)},
        {FbxGlobalCameraSettings::eRight, "Producer Right", 1, D3(10000, 0, 0), D3(0, 1, 0)},
        {FbxGlobalCameraSettings::eTop, "Producer Top", 1, D3(0, 10000, 0), D3(0, 0, -1)},
        {FbxGlobalCameraSettings::eBottom, "Producer Bottom", 1, D3(0, -10000, 0), D3(0, 0, -1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        FbxCamera* camera = g.GetCameraProducer(c.which);
        ASSERT_NE(camera, nullptr);
        FbxNode* node = camera->GetNode();
        ASSERT_NE(node, nullptr);
        EXPECT_STREQ(node->GetName(), c.node);
        EXPECT_EQ(camera->Get("CameraProjectionType").Get<int>(), c.projection);
        EXPECT_EQ(camera->Get("Position").Get<FbxDouble3>(), c.position);
        EXPECT_EQ(camera->Get("UpVector").Get<FbxDouble3>(), c.up);
        EXPECT_EQ(camera->Get("FieldOfView").Get<double>(), 40.0);
        EXPECT_NEAR(camera->Get("FocalLength").Get<double>(), camera->ComputeFocalLength(40.0), 1e-9);
        EXPECT_EQ(camera->GetNearPlane(), 0.1);
        EXPECT_EQ(camera->GetFarPlane(), 10000.0);
        EXPECT_FALSE(node->GetVisibility());
        EXPECT_FALSE(node->Show.Get());
        EXPECT_EQ(node->LclTranslation.Get(), c.position);
        // Outside the scene's node tree.
        EXPECT_EQ(node->GetParent(), nullptr);
        EXPECT_FALSE(s.scene->IsConnectedSrcObject(node));
    }
    EXPECT_EQ(s.scene->GetRootNode()->GetChildCount(), 0);
}

namespace {
// Every property of a camera (or node), by name: its type, flags, enum
// items, limits and value read as a string, a number and a vector.
std::vector<std::string> PropertyRecord(const FbxObject& o) {
    std::vector<std::string> out;
    for (FbxProperty p = o.GetFirstProperty(); p.IsValid(); p = o.GetNextProperty(p)) {
        const FbxDouble3 v = p.Get<FbxDouble3>();
        std::string r = std::string(p.GetHierarchicalName().Buffer()) + " " + p.GetPropertyDataType().GetName() + " " +
                        std::to_string(p.GetFlags()) + " " + p.Get<FbxString>().Buffer() + " " +
                        std::to_string(p.Get<double>()) + " " + std::to_string(v[0]) + "," + std::to_string(v[1]) +
                        "," + std::to_string(v[2]) + " [" + std::to_string(p.GetMinLimit()) + "," +
                        std::to_string(p.GetMaxLimit()) + "]";
        for (int e = 0; e < p.GetEnumCount(); e++) r += std::string(" ") + p.GetEnumValue(e);
        out.push_back(r);
    }
    return out;
}
}  // namespace

// A new scene's producer cameras are made straight at their values; they
// must hold exactly what restoring the defaults (which resets each camera
// first) gives, even after a file's values were copied onto them.
TEST(GlobalCameraSettings, NewCamerasHoldWhatRestoringTheDefaultsGives) {
    Scene s;
    FbxGlobalCameraSettings& g = s.scene->GetGlobalCameraSettings();
    std::vector<std::vector<std::string>> made;
    for (int i = 0; i < FbxGlobalCameraSettings::eProducerCount; i++) {
        FbxCamera* camera = g.GetCameraProducer((FbxGlobalCameraSettings::EProducer)i);
        ASSERT_NE(camera, nullptr);
        made.push_back(PropertyRecord(*camera));
        made.push_back(PropertyRecord(*camera->GetNode()));
        EXPECT_GT(made.back().size(), 10u);
    }
    FbxCamera* file = FbxCamera::Create(s.manager, "file");
    file->Get("FieldOfView").Set(12.0);
    file->Get("FilmWidth").Set(2.5);
    file->Get("CameraProjectionType").Set(0);
    for (int i = 0; i < FbxGlobalCameraSettings::eProducerCount; i++)
        ASSERT_TRUE(g.CopyProducerCamera(FbxGlobalCameraSettings::ProducerName((FbxGlobalCameraSettings::EProducer)i),
                                         file, false));
    g.GetCameraProducerTop()->GetNode()->LclTranslation.Set(FbxDouble3(1, 2, 3));
    g.RestoreDefaultSettings();
    for (int i = 0; i < FbxGlobalCameraSettings::eProducerCount; i++) {
        SCOPED_TRACE(FbxGlobalCameraSettings::ProducerName((FbxGlobalCameraSettings::EProducer)i));
        FbxCamera* camera = g.GetCameraProducer((FbxGlobalCameraSettings::EProducer)i);
        EXPECT_EQ(PropertyRecord(*camera), made[2 * i]);
        EXPECT_EQ(PropertyRecord(*camera->GetNode()), made[2 * i + 1]);
    }
}


TEST(GlobalCameraSettings, DefaultCameraNames) {
    Scene s;
    FbxGlobalCameraSettings& g = s.scene->GetGlobalCameraSettings();
    FbxStatus status;
    EXPECT_TRUE(g.SetDefaultCamera("Camera Switcher", &status));
    EXPECT_STREQ(g.GetDefaultCamera(), "Camera Switcher");
    EXPECT_TRUE(g.SetDefaultCamera("Producer Top", &status));
    EXPECT_FALSE(g.SetDefaultCamera("producer top", &status));
    EXPECT_EQ(status.GetCode(), FbxStatus::eFailure);
    EXPECT_STREQ(status.GetErrorString(), "Unable to find specified camera");
    EXPECT_STREQ(g.GetDefaultCamera(), "Producer Top");
    EXPECT_FALSE(g.SetDefaultCamera("", &status));
    EXPECT_EQ(status.GetCode(), FbxStatus::eInvalidParameter);
    EXPECT_FALSE(g.SetDefaultCamera(nullptr));
    FbxNode* shot = FbxNode::Create(s.scene, "producer top");
    s.scene->GetRootNode()->AddChild(shot);
    EXPECT_TRUE(g.SetDefaultCamera("producer top", &status));
    EXPECT_FALSE(status.Error());
    g.SetDefaultViewingMode(3);
    // Clearing the scene brings the defaults back.
    g.GetCameraProducerTop()->Get("Position").Set(D3(1, 2, 3));
    s.scene->Clear();
    EXPECT_STREQ(g.GetDefaultCamera(), "Producer Perspective");
    EXPECT_EQ(g.GetDefaultViewingMode(), 0);
    EXPECT_EQ(g.GetCameraProducerTop()->Get("Position").Get<FbxDouble3>(), D3(0, 10000, 0));
}

TEST(GlobalCameraSettings, CopyingFileCamerasAndSwitchers) {
    Scene s;
    FbxGlobalCameraSettings& g = s.scene->GetGlobalCameraSettings();
    FbxNode* file_node = FbxNode::Create(s.scene, "file left");
    FbxCamera* file_camera = FbxCamera::Create(s.scene, "cam");
    file_node->SetNodeAttribute(file_camera);
    FbxNode* child = FbxNode::Create(s.scene, "marker");
    file_node->AddChild(child);
    file_camera->Get("FieldOfView").Set(12.0);
    EXPECT_FALSE(g.CopyProducerCamera("Producer Middle", file_camera, true));
    EXPECT_FALSE(g.CopyProducerCamera("", file_camera, true));
    EXPECT_FALSE(g.CopyProducerCamera("Producer Left", nullptr, true));
    EXPECT_TRUE(g.CopyProducerCamera("Producer Left", file_camera, false));
    EXPECT_EQ(g.GetCameraProducerLeft()->Get("FieldOfView").Get<double>(), 12.0);
    EXPECT_EQ(g.GetCameraProducerLeft()->GetNode()->GetChildCount(), 0);
    EXPECT_TRUE(g.CopyProducerCamera("Producer Left", file_camera, true));
    FbxNode* left = g.GetCameraProducerLeft()->GetNode();
    EXPECT_EQ(left->GetChildCount(), 1);
    EXPECT_EQ(left->GetNodeAttribute(), g.GetCameraProducerLeft());

    // A second switcher ends the first one's node.
    FbxNode* first_node = FbxNode::Create(s.manager, "Camera Switcher");
    FbxCameraSwitcher* first = FbxCameraSwitcher::Create(s.manager, "");
    first_node->SetNodeAttribute(first);
    g.SetCameraSwitcher(first);
    EXPECT_EQ(g.GetCameraSwitcher(), first);
    const int objects = s.manager->GetObjectCount();
    FbxCameraSwitcher* second = FbxCameraSwitcher::Create(s.manager, "");
    g.SetCameraSwitcher(second);
    EXPECT_EQ(g.GetCameraSwitcher(), second);
    EXPECT_EQ(s.manager->GetObjectCount(), objects);  // one made, the first node gone
    g.DestroyProducerCameras();
    EXPECT_EQ(g.GetCameraProducerPerspective(), nullptr);
    EXPECT_EQ(g.GetCameraSwitcher(), nullptr);
    EXPECT_FALSE(g.CopyProducerCamera("Producer Left", file_camera, false));
}

// The version 5 layout keeps the default camera and viewing mode in its
// renderer settings.
TEST(GlobalCameraSettings, Fbx5FilesKeepTheDefaultCameraAndViewingMode) {
    Scene out, in;
    out.scene->GetGlobalSettings().DefaultCamera.Set(FbxString("Producer Top"));
    out.scene->GetGlobalCameraSettings().SetDefaultViewingMode(2);
    const std::string path = scene_test::TempPath("viewing_mode.fbx");
    for (int binary : {0, 1}) {
        SCOPED_TRACE(binary);
        FbxStatus status;
        {
            FbxWriterFbx5 writer(*out.manager, nullptr, 0, status, binary);
            writer.SetExportVersionString("FBX53_MB55");
            ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(out.scene) && writer.FileClose())
                << status.GetErrorString();
        }
        FbxReaderFbx5 reader(*in.manager, nullptr, 0, status);
        ASSERT_TRUE(reader.FileOpen(path.c_str()) && reader.GetReadOptions(true) && reader.Read(in.scene))
            << status.GetErrorString();
        reader.FileClose();
        EXPECT_EQ(in.scene->GetGlobalCameraSettings().GetDefaultViewingMode(), 2);
        EXPECT_STREQ(in.scene->GetGlobalCameraSettings().GetDefaultCamera(), "Producer Top");
        in.scene->GetGlobalCameraSettings().RestoreDefaultSettings();
    }
}

// The settings own the switcher they are handed: clearing the scene keeps it,
// the manager's teardown (which destroys later objects first) leaves it to
// the scene, and a file read into the scene replaces it.
TEST(GlobalCameraSettings, TheSwitcherBelongsToTheSettings) {
    Scene s;
    FbxGlobalCameraSettings& g = s.scene->GetGlobalCameraSettings();
    FbxNode* node = FbxNode::Create(s.scene, "Camera Switcher");
    s.scene->GetRootNode()->AddChild(node);
    FbxCameraSwitcher* held = FbxCameraSwitcher::Create(s.scene, "Held");
    node->SetNodeAttribute(held);
    g.SetCameraSwitcher(held);
    s.scene->Clear();
    ASSERT_EQ(g.GetCameraSwitcher(), held);
    ASSERT_EQ(held->GetNode(), node);
    EXPECT_STREQ(held->GetNode()->GetName(), "Camera Switcher");

    // Two files, each with a switcher of its own, read into one scene.
    for (const char* name : {"First", "Second"}) {
        SCOPED_TRACE(name);
        Scene out;
        FbxNode* n = FbxNode::Create(out.scene, "Camera Switcher");
        out.scene->GetRootNode()->AddChild(n);
        FbxCameraSwitcher* sw = FbxCameraSwitcher::Create(out.scene, name);
        n->SetNodeAttribute(sw);
        ASSERT_EQ(scene_test::RoundTrip(out.scene, s.scene, 0, "switcher_owner.fbx"), "");
        FbxCameraSwitcher* read = g.GetCameraSwitcher();
        ASSERT_NE(read, nullptr);
        EXPECT_STREQ(read->GetName(), name);
        ASSERT_NE(read->GetNode(), nullptr);
        EXPECT_EQ(s.scene->GetSrcObjectCount<FbxCameraSwitcher>(), 1);
    }
    // The scene goes with the manager; the settings' switcher with it.
    Scene other;
    FbxNode* late = FbxNode::Create(other.scene, "Camera Switcher");
    FbxCameraSwitcher* late_switcher = FbxCameraSwitcher::Create(other.scene, "");
    late->SetNodeAttribute(late_switcher);
    other.scene->GetGlobalCameraSettings().SetCameraSwitcher(late_switcher);
}
