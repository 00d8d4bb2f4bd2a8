// The summary of FBX 5 and FBX 6 binary files: written after the main
// section into an extension section, read back with its takes and scene
// information; the header's summary of files written before still reads,
// and a file without one is scanned.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxchannelio.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx6.h"
#include "fbxsdk/fileio/fbx/fbxrecordfile.h"
#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;

namespace {

using fbx_file_test::Manager;

const char kOptions[] = "Import|AdvOptGrp|FileFormat|Fbx|";
std::string Option(const char* name) { return std::string(kOptions) + name; }

FbxTimeSpan Seconds(double start, double stop) {
    FbxTime a, b;
    a.SetSecondDouble(start);
    b.SetSecondDouble(stop);
    return FbxTimeSpan(a, b);
}

// Three nodes (one the template marker in a name-space), a titled document
// with a thumbnail and four takes: "Default", "Walk" (described, with its
// spans), "Run" (left unselected) and "Jump" (no take info).
FbxScene* MakeScene(FbxManager* m) {
    FbxScene* scene = FbxScene::Create(m, "summed");
    for (const char* name : {"Body", "Arm", "rig:~fbxexport~"})
        scene->GetRootNode()->AddChild(FbxNode::Create(scene, name));
    FbxDocumentInfo* info = FbxDocumentInfo::Create(m, "");
    info->Title.Set(FbxString("Harbour"));
    info->Author.Set(FbxString("K. Voss"));
    FbxThumbnail* thumbnail = FbxThumbnail::Create(scene, "");
    thumbnail->SetDataFormat(FbxThumbnail::eRGB_24);
    thumbnail->SetSize(FbxThumbnail::e64x64);
    std::vector<unsigned char> pixels((size_t)thumbnail->GetSizeInBytes(), 0x5A);
    thumbnail->SetThumbnailImage(pixels.data());
    info->SetSceneThumbnail(thumbnail);
    scene->SetDocumentInfo(info);
    for (const char* name : {"Default", "Walk", "Run", "Jump"}) {
        FbxAnimStack* stack = FbxAnimStack::Create(scene, name);
        stack->ConnectSrcObject(FbxAnimLayer::Create(scene, "Base"));
        if (std::string(name) == "Walk") scene->SetCurrentAnimationStack(stack);
    }
    FbxTakeInfo walk;
    walk.mName = "Walk";
    walk.mDescription = "a slow walk";
    walk.mLocalTimeSpan = Seconds(0, 2);
    walk.mReferenceTimeSpan = Seconds(0, 3);
    scene->SetTakeInfo(walk);
    FbxTakeInfo run;
    run.mName = "Run";
    run.mSelect = false;
    scene->SetTakeInfo(run);
    return scene;
}

struct Layout {
    const char* name;
    bool six;
};

std::vector<uint8_t> Write(FbxManager* m, FbxScene* scene, const Layout& l, FbxIOSettings* settings = nullptr) {
    FbxStatus status;
    std::vector<uint8_t> bytes;
    if (l.six) {
        FbxWriterFbx6 writer(*m, nullptr, FbxWriterFbx7::eBINARY, 0, status);
        if (settings) writer.SetIOSettings(settings);
        EXPECT_TRUE(writer.FileCreateInMemory() && writer.Write(scene) && writer.FileClose())
            << status.GetErrorString();
        bytes = writer.TakeMemoryFile();
    } else {
        FbxWriterFbx5 writer(*m, nullptr, 0, status, 1);
        if (settings) writer.SetIOSettings(settings);
        EXPECT_TRUE(writer.FileCreateInMemory() && writer.Write(scene) && writer.FileClose())
            << status.GetErrorString();
        bytes = writer.TakeMemoryFile();
    }
    return bytes;
}

// What the "Summary" of the current block holds, as text lines.
std::vector<std::string> SummaryLines(FbxIO& io) {
    std::vector<std::string> lines;
    FbxEachBlock(io, "Summary", [&](const std::string&) {
        lines.push_back("Template " + std::to_string(io.FieldReadI("Template", -1)));
        lines.push_back("PasswordProtection " + std::to_string(io.FieldReadI("PasswordProtection", -1)));
        FbxEachBlock(io, "ContentCount", [&](const std::string&) {
            lines.push_back("Model " + std::to_string(io.FieldReadI("Model", -1)));
            return true;
        });
        lines.push_back(std::string("SceneInfo ") + (io.FieldCount("SceneInfo") ? "yes" : "no"));
        FbxEachBlock(io, "Takes", [&](const std::string&) {
            lines.push_back(std::string("Current ") + io.FieldReadC("Current", "-"));
            return FbxEachBlock(io, "Take", [&](const std::string& name) {
                lines.push_back("Take " + name + " \"" + io.FieldReadC("Comments", "") + "\" thumbnail " +
                                std::to_string(io.FieldCount("Thumbnail")));
                return true;
            });
        });
        return true;
    });
    return lines;
}

std::string WriteFile(const char* name, const std::vector<uint8_t>& bytes) {
    const std::string path = testing::TempDir() + "/" + name;
    std::ofstream(path, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
    return path;
}

}  // namespace

// The writers put the summary in an extension section after the main one
// (the header keeps none): the template mark, the protection of a file that
// has none, the takes the takes section writes (not "Default", not one left
// unselected), each with the scene's thumbnail, and the scene information.
TEST(FbxFileSummary, WritersPutItInAnExtensionSectionAfterTheMainOne) {
    for (const Layout& l : {Layout{"FBX 5", false}, Layout{"FBX 6", true}}) {
        SCOPED_TRACE(l.name);
        Manager m;
        FbxIOSettings settings;
        // A password does not protect a file that is not encrypted.
        settings.SetStringProp("Export|AdvOptGrp|Fbx|Password", "unused");
        const std::vector<uint8_t> bytes = Write(m.m, MakeScene(m.m), l, &settings);
        EXPECT_TRUE(settings.GetBoolProp("Export|AdvOptGrp|Fbx|Template", false));
        FbxIO io;
        ASSERT_TRUE(io.ProjectOpenMemory(bytes.data(), bytes.size()));
        FbxEachBlock(io, "FBXHeaderExtension", [&](const std::string&) {
            EXPECT_EQ(io.FieldCount("Summary"), 0);
            return true;
        });
        io.FieldReadResetPosition();
        ASSERT_EQ(io.ProjectGetExtensionSectionCount(), 1);
        ASSERT_TRUE(io.ProjectOpenExtensionSection(0));
        EXPECT_EQ(io.GetCurrentSection(), 1);
        const std::vector<std::string> expected = {"Template 1",
                                                   "PasswordProtection 0",
                                                   "Model 3",
                                                   "SceneInfo yes",
                                                   "Current Walk",
                                                   "Take Walk \"a slow walk\" thumbnail 1",
                                                   "Take Jump \"\" thumbnail 1"};
        EXPECT_EQ(SummaryLines(io), expected);
        io.CloseSection();
        EXPECT_EQ(io.GetCurrentSection(), -1);
        // The main section's fields are found as before.
        EXPECT_EQ(io.FieldCount("FBXHeaderExtension"), 1);
    }
}

// An encrypted FBX 5 file says in its summary that it is protected (its
// records read once the protection is taken off with the password).
TEST(FbxFileSummary, AnEncryptedFbx5FileSaysItIsProtected) {
    Manager m;
    FbxIOSettings settings;
    settings.SetStringProp("Export|AdvOptGrp|Fbx|Password", "tide");
    FbxStatus status;
    FbxWriterFbx5 writer(*m.m, nullptr, 0, status, 2);
    writer.SetIOSettings(&settings);
    ASSERT_TRUE(writer.FileCreateInMemory() && writer.Write(MakeScene(m.m)) && writer.FileClose())
        << status.GetErrorString();
    std::vector<uint8_t> bytes = writer.TakeMemoryFile();
    ASSERT_TRUE(fbx_file_test::TakeProtectionOff(bytes, "tide"));
    FbxIO io;
    ASSERT_TRUE(io.ProjectOpenMemory(bytes.data(), bytes.size()));
    ASSERT_TRUE(io.ProjectOpenExtensionSection(io.ProjectGetExtensionSectionCount() - 1));
    const std::vector<std::string> lines = SummaryLines(io);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "PasswordProtection 1");
}

// Written, then read back by the readers from the summary alone (no scan
// allowed) and through the importer: the flags, the counts, the take list
// with its description and spans, and the scene information.
TEST(FbxFileSummary, TakesAndSceneInformationRoundTrip) {
    for (const Layout& l : {Layout{"FBX 5", false}, Layout{"FBX 6", true}}) {
        SCOPED_TRACE(l.name);
        Manager m;
        const std::vector<uint8_t> bytes = Write(m.m, MakeScene(m.m), l);

        FbxIOSettings options;
        FbxStatus status;
        std::unique_ptr<FbxReader> reader;
        if (l.six) {
            auto* six = new FbxReaderFbx6(*m.m, nullptr, 0, status);
            six->SetIOSettings(&options);
            reader.reset(six);
            ASSERT_TRUE(six->FileOpenMemory(bytes.data(), bytes.size())) << status.GetErrorString();
        } else {
            auto* five = new FbxReaderFbx5(*m.m, nullptr, 0, status);
            five->SetIOSettings(&options);
            reader.reset(five);
            ASSERT_TRUE(five->FileOpenMemory(bytes.data(), bytes.size())) << status.GetErrorString();
        }
        ASSERT_TRUE(reader->GetReadOptions(false));
        EXPECT_TRUE(options.GetBoolProp(Option("Template").c_str(), false));
        EXPECT_FALSE(options.GetBoolProp(Option("Password_Enable").c_str(), true));
        EXPECT_EQ(options.GetIntProp(Option("Model_Count").c_str(), -1), 3);
        FbxArray<FbxTakeInfo*>* takes = reader->GetTakeInfo();
        ASSERT_NE(takes, nullptr);
        std::vector<std::string> names;
        for (const FbxTakeInfo* take : *takes) names.push_back(take->mName.Buffer());
        EXPECT_EQ(names, (std::vector<std::string>{"Walk", "Jump"}));
        const FbxTakeInfo* walk = FbxFindTakeInfo(takes, "Walk");
        ASSERT_NE(walk, nullptr);
        EXPECT_STREQ(walk->mDescription.Buffer(), "a slow walk");
        EXPECT_EQ(walk->mLocalTimeSpan.GetStop().GetSecondDouble(), 2.0);
        EXPECT_EQ(walk->mReferenceTimeSpan.GetStop().GetSecondDouble(), 3.0);
        FbxDocumentInfo* info = reader->GetSceneInfo();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->Title.Get(), FbxString("Harbour"));
        EXPECT_EQ(info->Author.Get(), FbxString("K. Voss"));
        reader.reset();

        const std::string path = WriteFile(l.six ? "summary6.fbx" : "summary5.fbx", bytes);
        FbxIOSettings imported;
        imported.SetIntProp(Option("Model_Count").c_str(), -1);
        FbxImporter* importer = FbxImporter::Create(m.m, "");
        importer->SetIOSettings(&imported);
        FbxScene* back = FbxScene::Create(m.m, "back");
        ASSERT_TRUE(importer->Initialize(path.c_str()) && importer->Import(back))
            << importer->GetStatus().GetErrorString();
        importer->Destroy();
        EXPECT_EQ(imported.GetIntProp(Option("Model_Count").c_str(), -1), 3);
        EXPECT_TRUE(imported.GetBoolProp(Option("Template").c_str(), false));
        const FbxTakeInfo* read = back->GetTakeInfo("Walk");
        ASSERT_NE(read, nullptr);
        EXPECT_STREQ(read->mDescription.Buffer(), "a slow walk");
        EXPECT_EQ(read->mLocalTimeSpan.GetStop().GetSecondDouble(), 2.0);
        ASSERT_NE(back->GetDocumentInfo(), nullptr);
        EXPECT_EQ(back->GetDocumentInfo()->Title.Get(), FbxString("Harbour"));
    }
}

namespace {

// A binary FBX 5 file of a model "Only", made record by record: with the
// header's summary of earlier writes (Model 7), with extension sections
// (the summaries' model counts, 0 for a section without a summary), and
// with a protected header.
std::vector<uint8_t> Handmade(bool header_summary, const std::vector<int>& sections, bool protected_header) {
    FbxRecordFile file(5000);
    FbxRecordWriting rw;
    FbxStatus status;
    rw.Attach(&file.Writer(), true, &status);
    rw.io.WriteHeaderExtensionBegin();
    FbxIOHeaderWriting h;
    h.file_version = 5000;
    const uint8_t salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const uint8_t check[16] = {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    if (protected_header) {
        h.encryption_type = true;
        h.salt = salt;
        h.check = check;
    }
    rw.io.WriteHeaderInfo(h);
    auto summary = [&](int models) {
        rw.io.FieldWriteBegin("Summary");
        rw.io.FieldWriteBlockBegin();
        rw.io.FieldWriteI("Version", 101);
        rw.io.FieldWriteBegin("ContentCount");
        rw.io.FieldWriteBlockBegin();
        rw.io.FieldWriteI("Model", models);
        rw.io.FieldWriteBlockEnd();
        rw.io.FieldWriteEnd();
        rw.io.FieldWriteBlockEnd();
        rw.io.FieldWriteEnd();
    };
    if (header_summary) summary(7);
    rw.io.WriteHeaderExtensionEnd();
    rw.io.FieldWriteBegin("Model");
    rw.io.FieldWriteC("Model::Only");
    rw.io.FieldWriteBlockBegin();
    rw.io.FieldWriteI("Version", 232);
    rw.io.FieldWriteBlockEnd();
    rw.io.FieldWriteEnd();
    for (int models : sections) {
        EXPECT_TRUE(rw.io.ProjectWriteExtensionBegin(false));
        if (models > 0)
            summary(models);
        else
            rw.io.FieldWriteI("Note", 1);
        rw.io.CloseSection();
    }
    rw.Detach();
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(file.Finish(true, bytes, &status)) << status.GetErrorString();
    return bytes;
}

}  // namespace

// The last extension section with a summary holds; without one the main
// section is scanned (a summary in the header is not taken), and a
// protected file says so.
TEST(FbxFileSummary, FoundInTheLastSectionWithOneElseScanned) {
    struct Case {
        const char* label;
        bool header_summary;
        std::vector<int> sections;
        bool protected_header;
        int models;     // the model count the options get; -1 for none
        bool scanned;   // the summary-only read finds nothing
        bool password;  // Password_Enable after the full read
    } cases[] = {
        {"the last section with one", true, {2, 5}, false, 5, false, false},
        {"an earlier section", false, {2, 0}, false, 2, false, false},
        {"the header of earlier writes: scanned", true, {}, false, 1, true, false},
        {"none: scanned", false, {0}, false, 1, true, false},
        {"none, protected: scanned", false, {}, true, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<uint8_t> bytes = Handmade(c.header_summary, c.sections, c.protected_header);
        Manager m;
        FbxIOSettings options;
        options.SetIntProp(Option("Model_Count").c_str(), -1);
        FbxStatus status;
        FbxReaderFbx5 reader(*m.m, nullptr, 0, status);
        reader.SetIOSettings(&options);
        ASSERT_TRUE(reader.FileOpenMemory(bytes.data(), bytes.size())) << status.GetErrorString();
        EXPECT_EQ(reader.GetReadOptions(false), !c.scanned);
        EXPECT_EQ(options.GetIntProp(Option("Model_Count").c_str(), -1), c.scanned ? -1 : c.models);
        options.SetBoolProp(Option("Password_Enable").c_str(), !c.password);
        ASSERT_TRUE(reader.GetReadOptions(true));
        EXPECT_EQ(options.GetIntProp(Option("Model_Count").c_str(), -1), c.models);
        EXPECT_EQ(options.GetBoolProp(Option("Password_Enable").c_str(), false), c.password);
        // A file read from memory takes no summary: the scan leaves no
        // status behind.
        EXPECT_EQ(status.GetCode(), FbxStatus::eSuccess);
    }
}

// Text files have no extension sections, and none is written into them.
TEST(FbxFileSummary, TextFilesHaveNoExtensionSections) {
    Manager m;
    FbxStatus status;
    FbxWriterFbx6 writer(*m.m, nullptr, FbxWriterFbx7::eASCII, 0, status);
    ASSERT_TRUE(writer.FileCreateInMemory() && writer.Write(MakeScene(m.m)) && writer.FileClose());
    const std::vector<uint8_t> bytes = writer.TakeMemoryFile();
    FbxIO io;
    ASSERT_TRUE(io.ProjectOpenMemory(bytes.data(), bytes.size()));
    EXPECT_FALSE(io.IsBinary());
    EXPECT_EQ(io.ProjectGetExtensionSectionCount(), 0);
    EXPECT_FALSE(io.ProjectOpenExtensionSection(0));
    EXPECT_FALSE(io.ProjectCreateExtensionSection(false));
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.find("Summary"), std::string::npos);
}
