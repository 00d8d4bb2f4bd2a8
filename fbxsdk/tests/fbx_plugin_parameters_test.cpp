// What registered plug-ins keep in FBX files: their parameters objects go
// out as "PluginParameters" records (a kind of their own in the
// definitions) and come back to the plug-in on reading; every plug-in hears
// of the write before and after it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fbxsdk/core/fbxplugin.h"
#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbxfileheaderinfo.h"
#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"
#include "fbxsdk/tests/fbx_layouts_test_helpers.h"

using namespace fbxsdk;
using fbx_layouts_test::Layout;

namespace {

struct Shade : FbxPlugIn {
    explicit Shade(int quality) : FbxPlugIn(Definition{"Shade", "2.1"}), quality_out(quality) {}
    void WriteBegin(FbxScene& scene) override { heard.push_back(std::string("before ") + scene.GetName()); }
    void WriteEnd(FbxScene& scene) override { heard.push_back(std::string("after ") + scene.GetName()); }
    void WriteParameters(FbxObject& p) override { FbxProperty::Create(&p, FbxIntDT(), "Quality").Set(quality_out); }
    void ReadParameters(FbxObject& p) override {
        read_name = p.GetName();
        quality_in = p.FindProperty("Quality").Get<int>();
    }
    int quality_out;
    std::vector<std::string> heard;
    std::string read_name;
    int quality_in = -1;
};

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PluginParameters : public testing::TestWithParam<Layout> {};

}  // namespace

TEST_P(PluginParameters, ComeBackToTheirPlugIn) {
    const Layout& l = GetParam();
    fbx_file_test::Manager m;
    auto owned = std::make_unique<Shade>(7);
    Shade* shade = owned.get();
    m.m->RegisterPlugIn(std::move(owned));
    FbxScene* scene = FbxScene::Create(m.m, "out");
    scene->GetRootNode()->AddChild(FbxNode::Create(scene, "Empty"));
    const std::string path = testing::TempDir() + "/plugin_parameters_" + l.name + ".fbx";
    ASSERT_EQ(fbx_layouts_test::Write(m.m, scene, l, path), "");
    EXPECT_EQ(shade->heard, (std::vector<std::string>{"before out", "after out"}));
    if (!l.binary) {
        const std::string text = ReadText(path);
        EXPECT_NE(text.find("ObjectType: \"PluginParameters\" {\n\t\tCount: 1"), std::string::npos);
        EXPECT_NE(text.find(l.writer == 7 ? "PluginParameters: " : "PluginParameters: \"Shade\", \"2.1\""),
                  std::string::npos);
    }
    std::string error;
    FbxScene* back = fbx_file_test::ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_EQ(shade->read_name, "Shade Parameters");
    EXPECT_EQ(shade->quality_in, 7);
    EXPECT_NE(back->FindNodeByName("Empty"), nullptr);

    // Written again, the scene read holds the plug-in's parameters once.
    const std::string again = testing::TempDir() + "/plugin_parameters_again_" + l.name + ".fbx";
    ASSERT_EQ(fbx_layouts_test::Write(m.m, back, l, again), "");
    if (!l.binary) {
        const std::string text = ReadText(again);
        size_t records = 0;
        for (size_t at = text.find("\n\tPluginParameters: "); at != std::string::npos;
             at = text.find("\n\tPluginParameters: ", at + 1))
            records++;
        EXPECT_EQ(records, 1u) << text;
    }
    // Read once more, the plug-in hears of them once; FBX 7 files keep the
    // record in the scene as one object of the record's type and version.
    shade->quality_in = -1;
    FbxScene* third = fbx_file_test::ReadScene(m.m, again, &error);
    ASSERT_NE(third, nullptr) << error;
    EXPECT_EQ(shade->quality_in, 7);
    std::vector<FbxObject*> kept;
    for (int i = 0; i < third->GetSrcObjectCount(); i++) {
        FbxObject* o = third->GetSrcObject(i);
        const char* type = o->GetClassId().GetFbxFileTypeName(true);
        if (type && std::string(type) == "PluginParameters") kept.push_back(o);
    }
    ASSERT_EQ(kept.size(), l.writer == 7 ? 1u : 0u);
    if (!kept.empty()) {
        EXPECT_STREQ(kept[0]->GetName(), "Shade");
        EXPECT_STREQ(kept[0]->GetClassId().GetFbxFileSubTypeName(), "2.1");
        EXPECT_EQ(kept[0]->FindProperty("Quality").Get<int>(), 7);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PluginParameters,
                         testing::Values(fbx_layouts_test::kLayouts[0], fbx_layouts_test::kLayouts[1],
                                         fbx_layouts_test::kLayouts[2], fbx_layouts_test::kLayouts[3]),
                         fbx_layouts_test::LayoutName);

TEST(PluginParametersNone, WithoutPlugInsNothingIsWritten) {
    fbx_file_test::Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "out");
    for (const Layout& l : {fbx_layouts_test::kLayouts[1], fbx_layouts_test::kLayouts[3]}) {
        const std::string path = testing::TempDir() + "/plugin_parameters_none_" + l.name + ".fbx";
        ASSERT_EQ(fbx_layouts_test::Write(m.m, scene, l, path), "");
        EXPECT_EQ(ReadText(path).find("PluginParameters"), std::string::npos) << l.name;
    }
}

// A file says in its header whether a built-in writer made it: the FBX 7
// writer of the registry does not flag it, a writer the registry does not
// know as one of its own does.
TEST(PluginParametersNone, OnlyWritersThatAreNoBuiltInOnesFlagTheirFiles) {
    fbx_file_test::Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "out");
    FbxIOPluginRegistry* registry = m.m->GetIOPluginRegistry();
    FbxRegisterFbx7Writer(*registry);
    int built_in = -1;
    ASSERT_TRUE(registry->FindWriterIDByExtension("a.fbx", built_in));
    for (const int id : {built_in, -1}) {
        const std::string path = testing::TempDir() + "/flagged_" + std::to_string(id) + ".fbx";
        FbxStatus status;
        FbxWriterFbx7 writer(*m.m, nullptr, FbxWriterFbx7::eASCII, id, status);
        ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose())
            << status.GetErrorString();
        EXPECT_EQ(ReadText(path).find("FlagIOPlugin: 1") != std::string::npos, id != built_in) << id;
        FbxIO io;
        ASSERT_TRUE(io.ProjectOpenFile(path.c_str()));
        FbxFileHeaderInfo info;
        ASSERT_TRUE(FbxReadFileHeaderInfo(io, info));
        EXPECT_EQ(info.mIOPlugin, id != built_in) << id;
    }
}
