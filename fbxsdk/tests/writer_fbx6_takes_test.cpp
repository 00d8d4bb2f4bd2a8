// The FBX 6 writer's "Takes" section and the "Version5" settings: the
// takes it lists and their spans, the channels of each animated object, and
// keyed animation that reads back the same at every frame.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "anim_test_helpers.h"
#include "fbx_file_test_helpers.h"
#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx6.h"

using namespace fbxsdk;
using anim_test::Sec;

namespace {

struct Manager {
    FbxManager* m = FbxManager::Create();
    ~Manager() { m->Destroy(); }
};

std::string AsciiOf(FbxManager& m, FbxScene* scene) {
    FbxStatus status;
    FbxWriterFbx6 writer(m, nullptr, FbxWriterFbx6::eASCII, 0, status);
    if (!writer.FileCreateInMemory() || !writer.Write(scene) || !writer.FileClose()) {
        ADD_FAILURE() << status.GetErrorString();
        return {};
    }
    const std::vector<uint8_t> bytes = writer.TakeMemoryFile();
    return std::string(bytes.begin(), bytes.end());
}

// The text of the block that starts with `head` (up to its closing brace at
// the same depth); empty when there is none.
std::string BlockOf(const std::string& text, const std::string& head) {
    const size_t start = text.find(head);
    if (start == std::string::npos) return {};
    int depth = 0;
    for (size_t i = text.find('{', start); i < text.size(); i++) {
        if (text[i] == '{') depth++;
        if (text[i] == '}' && --depth == 0) return text.substr(start, i + 1 - start);
    }
    return {};
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

// Keys (seconds, value) on one channel of the property's curve node in the
// layer.
void Key(FbxProperty p, FbxAnimLayer* layer, unsigned channel, const std::vector<std::pair<double, float>>& keys) {
    p.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
    FbxAnimCurveNode* node = p.GetCurveNode(layer, true);
    ASSERT_NE(node, nullptr) << p.GetName().Buffer();
    FbxAnimCurve* curve = node->GetCurve(channel);
    if (!curve) curve = node->CreateCurve(node->GetName(), channel);
    ASSERT_NE(curve, nullptr);
    curve->KeyModifyBegin();
    for (const auto& [t, v] : keys) {
        const int k = curve->KeyAdd(Sec(t));
        curve->KeySet(k, Sec(t), v, FbxAnimCurveDef::eInterpolationLinear);
    }
    curve->KeyModifyEnd();
}

FbxAnimLayer* FirstLayerOf(FbxScene* scene, const char* take) {
    for (int i = 0; i < scene->GetSrcObjectCount<FbxAnimStack>(); i++) {
        FbxAnimStack* stack = scene->GetSrcObject<FbxAnimStack>(i);
        if (!std::strcmp(stack->GetName(), take)) return stack->GetLayerCount() ? stack->GetLayer(0) : nullptr;
    }
    return nullptr;
}

TEST(WriterFbx6Takes, KeyedChannelsReadBackTheSameAtEveryFrame) {
    for (const int mode : {FbxWriterFbx6::eASCII, FbxWriterFbx6::eBINARY}) {
        SCOPED_TRACE(mode);
        Manager m;
        const anim_test::TakeScene take = anim_test::MakeTakeScene(m.m, "Eye");
        FbxScene* scene = take.scene;
        FbxCamera* camera = FbxCamera::Create(scene, "EyeCamera");
        take.node->SetNodeAttribute(camera);
        FbxSurfaceLambert* paint = fbx_file_test::AddPaintedBox(scene);
        // A transform axis, a rotation axis, an attribute's value and a
        // material's colour, each with keys of its own.
        struct Channel {
            std::string object;
            const char* property;
            unsigned channel;
        };
        const std::vector<Channel> channels = {{"Eye", "Lcl Translation", 0},
                                               {"Eye", "Lcl Rotation", 1},
                                               {"EyeCamera", "FocalLength", 0},
                                               {"Paint", "DiffuseColor", 2}};
        Key(take.node->LclTranslation, take.layer, 0, {{0.0, 1.0f}, {0.5, 4.0f}, {1.0, -2.0f}});
        Key(take.node->LclRotation, take.layer, 1, {{0.25, 0.0f}, {1.0, 90.0f}});
        Key(camera->FindProperty("FocalLength"), take.layer, 0, {{0.0, 35.0f}, {1.0, 50.0f}});
        Key(paint->Diffuse, take.layer, 2, {{0.0, 0.0f}, {0.75, 1.0f}});

        const std::string path = testing::TempDir() + "/six_keyed_" + std::to_string(mode) + ".fbx";
        FbxStatus status;
        FbxWriterFbx6 writer(*m.m, nullptr, mode, 0, status);
        ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose())
            << status.GetErrorString();
        std::string error;
        FbxScene* back = fbx_file_test::ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        FbxAnimLayer* read_layer = FirstLayerOf(back, "Take 001");
        ASSERT_NE(read_layer, nullptr);
        auto find = [](FbxScene* s, const std::string& name) -> FbxObject* {
            for (int i = 0; i < s->GetSrcObjectCount(); i++)
                if (name == s->GetSrcObject(i)->GetName()) return s->GetSrcObject(i);
            return nullptr;
        };
        for (const Channel& c : channels) {
            SCOPED_TRACE(c.object + "." + c.property);
            FbxObject* written = find(scene, c.object);
            FbxObject* read = find(back, c.object);
            ASSERT_TRUE(written && read);
            FbxAnimCurveNode* written_node = written->FindProperty(c.property).GetCurveNode(take.layer, false);
            FbxAnimCurveNode* read_node = read->FindProperty(c.property).GetCurveNode(read_layer, false);
            ASSERT_TRUE(written_node && read_node);
            FbxAnimCurve* a = written_node->GetCurve(c.channel);
            FbxAnimCurve* b = read_node->GetCurve(c.channel);
            ASSERT_TRUE(a && b);
            for (int frame = 0; frame <= 30; frame++) {
                FbxTime t;
                t.SetFrame(frame, FbxTime::eFrames30);
                EXPECT_NEAR(a->Evaluate(t), b->Evaluate(t), 1e-4) << "frame " << frame;
            }
        }
    }
}

TEST(WriterFbx6Takes, TakesAndTheirChannelsFollowWhatTheSceneAnimates) {
    const struct Case {
        const char* name;
        std::function<void(const anim_test::TakeScene&)> build;
        std::vector<std::string> present, absent;
    } cases[] = {
        // A rotation alone is the one inner channel of "Transform".
        {"rotation_only",
         [](const anim_test::TakeScene& t) {
             Key(t.node->LclRotation, t.layer, 2, {{0.0, 0.0f}, {1.0, 45.0f}});
         },
         {"Model: \"Model::Head\" {", "Channel: \"Transform\" {", "Channel: \"R\" {"},
         {"Channel: \"T\" {", "Channel: \"S\" {"}},
        // A node whose attribute alone is animated still gets its block,
        // without a transform.
        {"camera_attribute_only",
         [](const anim_test::TakeScene& t) {
             FbxCamera* camera = FbxCamera::Create(t.scene, "HeadCamera");
             t.node->SetNodeAttribute(camera);
             Key(camera->FindProperty("FocalLength"), t.layer, 0, {{0.0, 20.0f}, {2.0, 80.0f}});
         },
         {"Model: \"Model::Head\" {", "Channel: \"FocalLength\" {"},
         {"Channel: \"Transform\""}},
        // Nothing keyed: one frame from 0, and no model block.
        {"nothing_keyed",
         [](const anim_test::TakeScene&) {},
         {"Take: \"Take 001\" {", "LocalTime: 0, 1539538600", "ReferenceTime: 0, 1539538600"},
         {"Model: \"Model::Head\""}},
        // Otherwise the take spans what the nodes key.
        {"spans_the_keys",
         [](const anim_test::TakeScene& t) {
             Key(t.node->LclTranslation, t.layer, 0, {{0.5, 0.0f}, {2.0, 1.0f}});
         },
         {"LocalTime: 23093079000, 92372316000", "ReferenceTime: 23093079000, 92372316000"},
         {}},
        {"blank_in_the_name",
         [](const anim_test::TakeScene& t) { t.stack->SetName("Run Fast\tNow"); },
         {"Take: \"Run Fast\tNow\" {", "FileName: \"Run_Fast_Now.tak\""},
         {}},
        {"unselected_take_info",
         [](const anim_test::TakeScene& t) {
             FbxTakeInfo info;
             info.mName = "Take 001";
             info.mSelect = false;
             t.scene->SetTakeInfo(info);
         },
         {"Takes:  {"},
         {"Take: \"Take 001\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Manager m;
        const anim_test::TakeScene take = anim_test::MakeTakeScene(m.m, "Head");
        c.build(take);
        const std::string takes = BlockOf(AsciiOf(*m.m, take.scene), "\nTakes:  {");
        ASSERT_FALSE(takes.empty());
        for (const std::string& part : c.present) EXPECT_NE(takes.find(part), std::string::npos) << part << takes;
        for (const std::string& part : c.absent) EXPECT_EQ(takes.find(part), std::string::npos) << part << takes;
    }
}

// The camera switcher's channels stand right after the models comment, in
// no block of their own, before the model blocks.
TEST(WriterFbx6Takes, TheCameraSwitchersChannelsComeFirstWithoutABlock) {
    Manager m;
    const anim_test::TakeScene take = anim_test::MakeTakeScene(m.m, "Head");
    FbxNode* node = FbxNode::Create(take.scene, "Camera Switcher");
    take.scene->GetRootNode()->AddChild(node);
    FbxCameraSwitcher* switcher = FbxCameraSwitcher::Create(take.scene, "");
    node->SetNodeAttribute(switcher);
    take.scene->GetGlobalCameraSettings().SetCameraSwitcher(switcher);
    ASSERT_EQ(take.scene->GetGlobalCameraSettings().GetCameraSwitcher(), switcher);
    Key(switcher->CameraIndex, take.layer, 0, {{0.0, 1.0f}, {1.0, 2.0f}});
    Key(take.node->LclTranslation, take.layer, 0, {{0.0, 0.0f}, {1.0, 1.0f}});
    const std::string takes = BlockOf(AsciiOf(*m.m, take.scene), "\nTakes:  {");
    const size_t comment = takes.find(";Models animation\n");
    ASSERT_NE(comment, std::string::npos) << takes;
    const size_t rule = takes.find('\n', takes.find(";-", comment));
    const size_t first = takes.find_first_not_of(" \t\n", rule);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(takes.compare(first, 22, "Channel: \"Camera Index"), 0) << takes.substr(first, 60);
    EXPECT_NE(takes.find("Model: \"Model::Head\" {", first), std::string::npos);
}

// A stack without a layer gets a take without channels; the takes after it
// keep theirs, and the file reads back with all of them.
TEST(WriterFbx6Takes, AStackWithoutALayerLosesNoOtherTake) {
    Manager m;
    const anim_test::TakeScene take = anim_test::MakeTakeScene(m.m, "Head");
    FbxAnimStack::Create(take.scene, "Empty");
    FbxAnimStack* later = FbxAnimStack::Create(take.scene, "Later");
    FbxAnimLayer* later_layer = FbxAnimLayer::Create(take.scene, "LaterBase");
    later->Add(later_layer);
    Key(take.node->LclTranslation, later_layer, 1, {{0.0, 0.0f}, {1.0, 3.0f}});
    const std::string path = testing::TempDir() + "/six_layerless.fbx";
    FbxStatus status;
    FbxWriterFbx6 writer(*m.m, nullptr, FbxWriterFbx6::eASCII, 0, status);
    ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(take.scene) && writer.FileClose())
        << status.GetErrorString();
    std::string error;
    FbxScene* back = fbx_file_test::ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    ASSERT_NE(FirstLayerOf(back, "Empty"), nullptr);
    FbxAnimLayer* read = FirstLayerOf(back, "Later");
    ASSERT_NE(read, nullptr);
    FbxNode* head = back->FindNodeByName("Head");
    ASSERT_NE(head, nullptr);
    FbxAnimCurveNode* moved = head->LclTranslation.GetCurveNode(read, false);
    ASSERT_NE(moved, nullptr);
    ASSERT_NE(moved->GetCurve(1), nullptr);
    EXPECT_NEAR(moved->GetCurve(1)->Evaluate(Sec(1.0)), 3.0, 1e-6);
}

TEST(WriterFbx6Settings, TheVersion5BlocksHoldTheScenesSettings) {
    for (const bool markers : {false, true}) {
        SCOPED_TRACE(markers);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "settings");
        FbxGlobalSettings& settings = scene->GetGlobalSettings();
        if (markers) {
            settings.AddTimeMarker({"Start", Sec(0.5), false});
            settings.AddTimeMarker({"Loop", Sec(2.0), true});
        }
        settings.DefaultCamera.Set("Producer Top");
        scene->GetGlobalCameraSettings().SetDefaultViewingMode(2);
        scene->GetGlobalLightSettings().SetFogColor(FbxColor(0.25, 0.5, 0.75, 0.2));
        const std::string text = AsciiOf(*m.m, scene);
        // The settings object carries no name or type values.
        EXPECT_NE(text.find("\tGlobalSettings:  {\n\t\tVersion: 1000"), std::string::npos) << text;
        const std::string v5 = BlockOf(text, "\nVersion5:  {");
        ASSERT_FALSE(v5.empty());
        EXPECT_NE(v5.find("FlogEnable: 0"), std::string::npos) << v5;
        EXPECT_NE(v5.find("FogColor: 0.25, 0.5, 0.75, 1"), std::string::npos) << v5;
        const std::string time = BlockOf(v5, "\n\tSettings:  {");
        EXPECT_EQ(Count(time, "TimeMarker: "), markers ? 2 : 0) << time;
        if (markers) {
            EXPECT_LT(time.find("\"Start\""), time.find("\"Loop\""));
        }
        EXPECT_NE(v5.find("DefaultCamera: \"Producer Top\""), std::string::npos);
        EXPECT_NE(v5.find("DefaultViewingMode: 2"), std::string::npos);
    }
}

}  // namespace
