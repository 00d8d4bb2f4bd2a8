// The events the FBX readers and writers send through the manager around
// each read and write, and the mode names of the files.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxioevents.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx7.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"
#include "fbxsdk/tests/fbx_layouts_test_helpers.h"

using namespace fbxsdk;

namespace {

struct Heard {
    std::vector<std::string> events;
    FbxDocument* last = nullptr;
    void Listen(FbxManager* m) {
        FbxEmitter& e = m->GetEventEmitter();
        e.AddHandler<FbxEventPreImport>([this](const FbxEventPreImport& ev) { Note(ev.GetEventName(), ev.mDocument); });
        e.AddHandler<FbxEventPostImport>(
            [this](const FbxEventPostImport& ev) { Note(ev.GetEventName(), ev.mDocument); });
        e.AddHandler<FbxEventPreExport>([this](const FbxEventPreExport& ev) { Note(ev.GetEventName(), ev.mDocument); });
        e.AddHandler<FbxEventPostExport>(
            [this](const FbxEventPostExport& ev) { Note(ev.GetEventName(), ev.mDocument); });
    }
    void Note(const char* name, FbxDocument* d) {
        events.push_back(name);
        last = d;
    }
};

TEST(FbxIOEvents, EachWriteAndReadIsAnnouncedAndReported) {
    const fbx_layouts_test::Layout layouts[] = {
        {"fbx7_binary", 7, true}, {"fbx6_ascii", 6, false}, {"fbx5_ascii", 5, false}};
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.name);
        fbx_file_test::Manager m;
        Heard heard;
        heard.Listen(m.m);
        FbxScene* scene = FbxScene::Create(m.m, "out");
        scene->GetRootNode()->AddChild(FbxNode::Create(scene, "Box"));
        const std::string path = testing::TempDir() + "/events_" + l.name + ".fbx";
        ASSERT_EQ(fbx_layouts_test::Write(m.m, scene, l, path), "");
        // The FBX 5 writer sends none.
        const std::vector<std::string> written =
            l.writer == 5 ? std::vector<std::string>{}
                          : std::vector<std::string>{"FbxEventPreExport", "FbxEventPostExport"};
        EXPECT_EQ(heard.events, written);
        heard.events.clear();
        FbxScene* back = fbx_file_test::ReadScene(m.m, path);
        ASSERT_NE(back, nullptr);
        // Nor does the FBX 5 reader.
        if (l.writer == 5) {
            EXPECT_EQ(heard.events, std::vector<std::string>{});
            continue;
        }
        EXPECT_EQ(heard.events, (std::vector<std::string>{"FbxEventPreImport", "FbxEventPostImport"}));
        EXPECT_EQ(heard.last, back);
    }
}

// A read that fails (an array claiming far more values than it holds) is
// announced, never reported done.
TEST(FbxIOEvents, AFailedReadSendsThePreImportEventOnly) {
    std::ifstream in(fbx_file_test::Data("assimp_box_ascii.fbx"), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string from = "Vertices: *30 {";
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, from.size(), "Vertices: *999999999 {");
    const std::string path = testing::TempDir() + "/events_damaged.fbx";
    std::ofstream(path, std::ios::binary) << text;
    fbx_file_test::Manager m;
    Heard heard;
    heard.Listen(m.m);
    EXPECT_EQ(fbx_file_test::ReadScene(m.m, path), nullptr);
    EXPECT_EQ(heard.events, (std::vector<std::string>{"FbxEventPreImport"}));
}

// A listener may look at an export event as an event of any kind.
TEST(FbxIOEvents, ExportEventsAnswerThroughTheEventBase) {
    fbx_file_test::Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "out");
    std::vector<std::string> names;
    std::vector<int> ids;
    auto note = [&](const FbxEventBase& ev) {
        names.push_back(ev.GetEventName());
        ids.push_back(ev.GetTypeId());
    };
    FbxEmitter& e = m.m->GetEventEmitter();
    e.AddHandler<FbxEventPreExport>([&](const FbxEventPreExport& ev) { note(ev); });
    e.AddHandler<FbxEventPostExport>([&](const FbxEventPostExport& ev) { note(ev); });
    const std::string path = testing::TempDir() + "/events_base.fbx";
    ASSERT_EQ(fbx_layouts_test::Write(m.m, scene, {"fbx6_ascii", 6, false}, path), "");
    EXPECT_EQ(names, (std::vector<std::string>{"FbxEventPreExport", "FbxEventPostExport"}));
    EXPECT_EQ(ids, (std::vector<int>{FbxEventPreExport::GetStaticTypeId(), FbxEventPostExport::GetStaticTypeId()}));
    const FbxEventPreImport import(scene);
    const FbxEventBase& base = import;
    EXPECT_STREQ(base.GetEventName(), "FbxEventPreImport");
    EXPECT_EQ(base.GetTypeId(), FbxEventBase::GetStaticTypeId("FbxEventPreImport"));
}

TEST(FbxIOEvents, ModeNamesAreTheFilesOnes) {
    const struct {
        int mode;
        const char* blend;
    } blends[] = {{-1, "Normal"}, {0, "Translucent"}, {12, "Screen\t"}, {17, "Hardlight\t"},
                  {26, "Hue"},    {31, "MaxBlend"},   {32, "Normal"}};
    for (const auto& b : blends) EXPECT_STREQ(FbxGetBlendModeName(b.mode), b.blend) << b.mode;
    EXPECT_STREQ(FbxGetMappingModeName(2), "ByPolygonVertex");
    EXPECT_STREQ(FbxGetMappingModeName(5), "AllSame");
    EXPECT_STREQ(FbxGetMappingModeName(6), "NoMappingInformation");
    EXPECT_STREQ(FbxGetReferenceModeName(2), "IndexToDirect");
    EXPECT_STREQ(FbxGetReferenceModeName(-3), "Direct");
    EXPECT_NE(FbxEventPreExport::GetStaticTypeId(), FbxEventPostExport::GetStaticTypeId());
    EXPECT_EQ(FbxEventPreImport::GetStaticTypeId(), FbxEventBase::GetStaticTypeId("FbxEventPreImport"));
}

// The end of an export is announced after the scene is given back: a
// listener sees the caller's scene, not the one prepared for the file (an
// FBX 2011 file writes an area light as a point light).
TEST(FbxIOEvents, ThePostExportListenerSeesTheSceneGivenBack) {
    fbx_file_test::Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "out");
    FbxNode* node = FbxNode::Create(scene, "Panel");
    FbxLight* light = FbxLight::Create(scene, "Panel");
    light->LightType.Set(FbxLight::eArea);
    node->SetNodeAttribute(light);
    scene->GetRootNode()->AddChild(node);
    std::vector<int> pre, post;
    FbxEmitter& e = m.m->GetEventEmitter();
    e.AddHandler<FbxEventPreExport>([&](const FbxEventPreExport&) { pre.push_back(light->LightType.Get()); });
    e.AddHandler<FbxEventPostExport>([&](const FbxEventPostExport&) { post.push_back(light->LightType.Get()); });
    const std::string path = testing::TempDir() + "/events_area_light.fbx";
    FbxExporter* exporter = FbxExporter::Create(m.m, "");
    exporter->SetFileExportVersion("FBX201100");
    ASSERT_TRUE(exporter->Initialize(path.c_str(), -1) && exporter->Export(scene))
        << exporter->GetStatus().GetErrorString();
    exporter->Destroy();
    EXPECT_EQ(pre, std::vector<int>{FbxLight::eArea});
    EXPECT_EQ(post, std::vector<int>{FbxLight::eArea});
}

}  // namespace
