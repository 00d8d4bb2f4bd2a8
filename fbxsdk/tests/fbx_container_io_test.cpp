// Containers in FBX files: their records, and the template files they
// embed, written into the media folder of the file read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fbx_file_test_helpers.h"
#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbxembeddedfilecallback.h"
#include "fbxsdk/fileio/fbxio.h"

using namespace fbxsdk;
using fbx_file_test::Manager;

namespace {

std::string Temp(const std::string& name) { return (std::filesystem::path(testing::TempDir()) / name).string(); }

std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

const char* const kRig =
    "<?xml version=\"1.0\"?><templates><template name=\"rig\"><extends template=\"a.b.base\"/></template>"
    "</templates>";
const char* const kBase = "<?xml version=\"1.0\"?><templates><template name=\"base\"/></templates>";

// A scene with the container "Rig" of the template "a.b.rig", whose file
// (in its own folder, beside that of the template it extends) is `source`.
FbxScene* MakeScene(FbxManager* m, const std::string& source, const char* template_path) {
    std::filesystem::create_directories(source);
    std::ofstream(source + "/rig.template", std::ios::binary) << kRig;
    std::ofstream(source + "/base.template", std::ios::binary) << kBase;
    FbxScene* scene = FbxScene::Create(m, "scene");
    FbxContainer* rig = FbxContainer::Create(scene, "Rig");
    rig->TemplateName.Set(FbxString("a.b.rig"));
    rig->TemplatePath.Set(FbxString(template_path ? template_path : (source + "/rig.template").c_str()));
    rig->TemplateVersion.Set(FbxString("2.1"));
    return scene;
}

FbxContainer* FindContainer(FbxScene* scene) { return scene->GetSrcObject<FbxContainer>(0); }

}  // namespace

TEST(FbxContainerIO, EmbeddedTemplatesLandInTheMediaFolder) {
    const struct {
        const char* name;
        fbx_file_test::File_Layout layout;
        bool embed;
        // Below the media folder; empty: nothing extracted, the path kept.
        const char* own;
        const char* base;
    } cases[] = {
        {"fbx7", {"binary_7400", 0, "FBX201400", false}, true, "rig.template", "base.template"},
        {"fbx7_ascii", {"ascii_7400", 1, "FBX201400", false}, true, "rig.template", "base.template"},
        {"fbx6",
         {"six_binary", 0, "FBX201000", true},
         true,
         "templates/a/b/rig.template",
         "templates/a/b/base.template"},
        {"not_embedded", {"binary_7400", 0, "FBX201400", false}, false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Manager m;
        const std::string source = Temp(std::string("src_") + c.name);
        FbxScene* scene = MakeScene(m.m, source, nullptr);
        FbxIOSettings settings;
        settings.SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", c.embed);
        FbxStatus status;
        const int mode = c.layout.format ? FbxWriterFbx7::eASCII : FbxWriterFbx7::eBINARY;
        std::unique_ptr<FbxWriter> writer(
            c.layout.six ? static_cast<FbxWriter*>(new FbxWriterFbx6(*m.m, nullptr, mode, 0, status))
                         : new FbxWriterFbx7(*m.m, nullptr, mode, 0, status));
        writer->SetIOSettings(&settings);
        writer->SetExportVersionString(c.layout.version);
        const std::string path = Temp(std::string("containers_") + c.name + ".fbx");
        ASSERT_TRUE(writer->FileCreate(path.c_str()) && writer->Write(scene) && writer->FileClose())
            << status.GetErrorString();
        // The files embedded are the ones the file carries, not the sources.
        std::filesystem::remove_all(source);

        std::string error;
        FbxScene* back = fbx_file_test::ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        FbxContainer* rig = FindContainer(back);
        ASSERT_NE(rig, nullptr);
        EXPECT_STREQ(rig->GetName(), "Rig");
        EXPECT_STREQ(rig->TemplateName.Get().Buffer(), "a.b.rig");
        EXPECT_STREQ(rig->TemplateVersion.Get().Buffer(), "2.1");
        const std::string media = Temp(std::string("containers_") + c.name + ".fbm");
        if (!*c.own) {
            EXPECT_EQ(rig->TemplatePath.Get().Buffer(), source + "/rig.template");
            EXPECT_FALSE(std::filesystem::exists(media));
            continue;
        }
        EXPECT_EQ(rig->TemplatePath.Get().Buffer(), media + "/" + c.own);
        EXPECT_EQ(Slurp(media + "/" + c.own), kRig);
        EXPECT_EQ(Slurp(media + "/" + c.base), kBase);
    }
}

// Names from a file never place a template outside the media folder.
TEST(FbxContainerIO, TemplateNamesStayInsideTheMediaFolder) {
    Manager m;
    const std::string source = Temp("src_outside");
    FbxScene* scene = MakeScene(m.m, source, nullptr);
    FbxContainer* rig = FindContainer(scene);
    // The template file is found under this name; the reader takes only its
    // last part.
    std::filesystem::create_directories(source + "/deep/er");
    std::ofstream(source + "/deep/er/rig.template", std::ios::binary) << kRig;
    rig->TemplatePath.Set(FbxString((source + "/deep/er/../../deep/er/rig.template").c_str()));
    FbxIOSettings settings;
    settings.SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", true);
    FbxStatus status;
    FbxWriterFbx7 writer(*m.m, nullptr, FbxWriterFbx7::eBINARY, 0, status);
    writer.SetIOSettings(&settings);
    const std::string path = Temp("outside/containers.fbx");
    std::filesystem::create_directories(Temp("outside"));
    ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose());
    std::string error;
    FbxScene* back = fbx_file_test::ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    const std::string media = Temp("outside/containers.fbm");
    EXPECT_EQ(FindContainer(back)->TemplatePath.Get().Buffer(), media + "/rig.template");
    // The extended template's file was not beside this one: its content is
    // empty, and extracted all the same.
    EXPECT_TRUE(std::filesystem::exists(media + "/base.template"));
    for (const auto& e : std::filesystem::recursive_directory_iterator(Temp("outside")))
        EXPECT_EQ(e.path().string().rfind(Temp("outside"), 0), 0u) << e.path();
}

// The caller's embedded-file callback is offered each template file before
// it is written: taken or refused, nothing is written and the container
// keeps the path it was written with (the templates its own extends are not
// known then); answered "write", the files land as without a callback.
TEST(FbxContainerIO, TemplateFilesAreOfferedToTheEmbeddedFileCallback) {
    struct Recording : FbxEmbeddedFileCallback {
        EState answer;
        std::vector<std::string> names, contents;
        explicit Recording(EState a) : answer(a) {}
        EState OnEmbeddedFileRead(const FbxClassId& owner, const char* file_name, const void* data,
                                  size_t size) override {
            EXPECT_STREQ(owner.GetName(), "FbxContainer");
            names.push_back(std::filesystem::path(file_name).filename().string());
            contents.emplace_back(static_cast<const char*>(data), size);
            return answer;
        }
    };
    const struct {
        FbxEmbeddedFileCallback::EState answer;
        std::vector<std::string> offered;
        bool written;
    } cases[] = {{FbxEmbeddedFileCallback::eHandled, {"rig.template"}, false},
                 {FbxEmbeddedFileCallback::eFailure, {"rig.template"}, false},
                 {FbxEmbeddedFileCallback::eWriteFile, {"rig.template", "base.template"}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        Manager m;
        const std::string name = "offered_" + std::to_string(c.answer);
        const std::string source = Temp("src_" + name);
        FbxScene* scene = MakeScene(m.m, source, nullptr);
        FbxIOSettings settings;
        settings.SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", true);
        FbxStatus status;
        FbxWriterFbx7 writer(*m.m, nullptr, FbxWriterFbx7::eBINARY, 0, status);
        writer.SetIOSettings(&settings);
        const std::string path = Temp(name + ".fbx");
        ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose());
        std::filesystem::remove_all(source);

        Recording callback(c.answer);
        FbxReaderFbx7 reader(*m.m, nullptr, 0, status);
        reader.SetEmbeddedFileCallback(&callback);
        FbxScene* back = FbxScene::Create(m.m, "back");
        ASSERT_TRUE(reader.FileOpen(path.c_str()) && reader.GetReadOptions(true) && reader.Read(back))
            << status.GetErrorString();
        EXPECT_EQ(callback.names, c.offered);
        ASSERT_FALSE(callback.contents.empty());
        EXPECT_EQ(callback.contents[0], kRig);
        const std::string media = Temp(name + ".fbm");
        EXPECT_EQ(std::filesystem::exists(media + "/rig.template"), c.written);
        EXPECT_EQ(std::filesystem::exists(media + "/base.template"), c.written);
        EXPECT_EQ(FindContainer(back)->TemplatePath.Get().Buffer(),
                  c.written ? media + "/rig.template" : source + "/rig.template");

        // Read from memory there is no media folder: the container's own
        // template file is offered all the same, and nothing is written.
        Recording from_memory(c.answer);
        const std::string bytes = Slurp(path);
        FbxReaderFbx7 memory_reader(*m.m, nullptr, 0, status);
        memory_reader.SetEmbeddedFileCallback(&from_memory);
        FbxScene* again = FbxScene::Create(m.m, "again");
        ASSERT_TRUE(memory_reader.FileOpenMemory(bytes.data(), bytes.size()) && memory_reader.GetReadOptions(true) &&
                    memory_reader.Read(again))
            << status.GetErrorString();
        EXPECT_EQ(from_memory.names, std::vector<std::string>{"rig.template"});
        EXPECT_EQ(from_memory.contents, std::vector<std::string>{kRig});
        EXPECT_EQ(FindContainer(again)->TemplatePath.Get().Buffer(), source + "/rig.template");
    }
}

// With media embedded, a container whose template path is empty still has
// the field of its own template, without value, and no other.
TEST(FbxContainerIO, AnEmptyTemplatePathKeepsItsValuelessContent) {
    for (bool six : {false, true}) {
        SCOPED_TRACE(six);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "scene");
        FbxContainer::Create(scene, "Rig");
        FbxIOSettings settings;
        settings.SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", true);
        FbxStatus status;
        std::unique_ptr<FbxWriter> writer(
            six ? static_cast<FbxWriter*>(new FbxWriterFbx6(*m.m, nullptr, FbxWriterFbx7::eBINARY, 0, status))
                : new FbxWriterFbx7(*m.m, nullptr, FbxWriterFbx7::eBINARY, 0, status));
        writer->SetIOSettings(&settings);
        if (six) writer->SetExportVersionString("FBX201000");
        const std::string path = Temp(six ? "empty_template6.fbx" : "empty_template7.fbx");
        ASSERT_TRUE(writer->FileCreate(path.c_str()) && writer->Write(scene) && writer->FileClose())
            << status.GetErrorString();
        FbxIO io;
        FbxIOTree tree;
        ASSERT_TRUE(io.ProjectOpenFile(path.c_str()) && FbxReadTree(io, tree));
        std::vector<int> contents;
        std::vector<const FbxIORecord*> pending;
        for (const FbxIORecord& r : tree.records) pending.push_back(&r);
        while (!pending.empty()) {
            const FbxIORecord* r = pending.back();
            pending.pop_back();
            if (r->name == "Content") contents.push_back(r->value_count);
            for (const FbxIORecord& child : r->children) pending.push_back(&child);
        }
        EXPECT_EQ(contents, std::vector<int>{0});
    }
}
