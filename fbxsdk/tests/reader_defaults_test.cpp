// What every reader inherits: opening on a file object, the current camera
// resolution, the report of repeated node names and the plug-in extensions.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <iterator>
#include <string>
#include <vector>

#include "fbxsdk/core/fbxplugin.h"
#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx5.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx7.h"
#include "fbxsdk/fileio/fbxfile.h"
#include "fbxsdk/utils/fbxusernotification.h"

using namespace fbxsdk;

namespace {

std::string Data(const char* name) { return std::string(CINDROVA_TEST_DATA) + "/" + name; }

std::vector<char> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A reader that only notes what it was opened on.
class NotingReader : public FbxReader {
public:
    explicit NotingReader(FbxManager& m) : FbxReader(m, 0) {}
    bool FileOpen(const char* path) override {
        opened = path;
        struct stat st;
        size = stat(path, &st) == 0 ? (long)st.st_size : -1;
        return true;
    }
    using FbxReader::FileOpen;
    bool FileClose() override { return true; }
    bool IsFileOpen() override { return !opened.empty(); }
    bool GetReadOptions(bool) override { return true; }
    bool Read(FbxDocument*) override { return true; }
    std::string opened;
    long size = -1;
};

// A plug-in that records what it hears.
class Listening : public FbxPlugIn {
public:
    Listening(const char* name, const char* version) : FbxPlugIn(Definition{name, version}) {}
    void ReadBegin(FbxScene& scene) override { heard.push_back("begin " + std::to_string(scene.GetNodeCount())); }
    void ReadParameters(FbxObject& p) override { heard.push_back(std::string("parameters ") + p.GetName()); }
    void ReadEnd(FbxScene& scene) override { heard.push_back("end " + std::to_string(scene.GetNodeCount())); }
    std::vector<std::string> heard;
};

// Registers a listening plug-in with the manager, which owns it.
Listening* Register(FbxManager* m, const char* name, const char* version) {
    auto p = std::make_unique<Listening>(name, version);
    Listening* raw = p.get();
    m->RegisterPlugIn(std::move(p));
    return raw;
}

class ReaderDefaults : public ::testing::Test {
protected:
    void SetUp() override { manager = FbxManager::Create(); }
    void TearDown() override { manager->Destroy(); }
    FbxManager* manager = nullptr;
};

}  // namespace

TEST_F(ReaderDefaults, VersionIsZeroAndTheFirstCameraResolutionStays) {
    NotingReader reader(*manager);
    int major = 9, minor = 9, revision = 9;
    reader.GetVersion(major, minor, revision);
    EXPECT_EQ(major + minor + revision, 0);
    FbxString camera("untouched"), mode;
    double w = -1, h = -1;
    EXPECT_FALSE(reader.GetCurrentCameraResolution(camera, mode, w, h));
    EXPECT_STREQ(camera.Buffer(), "untouched");
    reader.SetCurrentCameraResolution("Producer Perspective", "Fixed Resolution", 640, 480);
    reader.SetCurrentCameraResolution("Other", "Window Size", 1, 1);
    ASSERT_TRUE(reader.GetCurrentCameraResolution(camera, mode, w, h));
    EXPECT_STREQ(camera.Buffer(), "Producer Perspective");
    EXPECT_STREQ(mode.Buffer(), "Fixed Resolution");
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
}

TEST_F(ReaderDefaults, StatisticsKeepTheirItemsThroughCopiesAndRefuseOutsideIndices) {
    FbxStatistics plain;
    EXPECT_FALSE(plain.AddItem("Model", 3));
    EXPECT_EQ(plain.GetNbItems(), 0);

    FbxFileStatistics gathered;
    EXPECT_TRUE(gathered.AddItem("Model", 3));
    EXPECT_TRUE(gathered.AddItem("Geometry", 2));
    FbxStatistics& self = gathered;
    gathered = self;
    ASSERT_EQ(gathered.GetNbItems(), 2);

    plain = gathered;
    gathered.Reset();
    EXPECT_EQ(gathered.GetNbItems(), 0);
    ASSERT_EQ(plain.GetNbItems(), 2);
    FbxString name("untouched");
    int count = -1;
    for (int index : {-1, 2}) {
        EXPECT_FALSE(plain.GetItemPair(index, name, count)) << index;
        EXPECT_STREQ(name.Buffer(), "untouched");
        EXPECT_EQ(count, -1);
    }
    ASSERT_TRUE(plain.GetItemPair(1, name, count));
    EXPECT_STREQ(name.Buffer(), "Geometry");
    EXPECT_EQ(count, 2);
}

TEST_F(ReaderDefaults, RepeatedNodeNamesAreReportedOnce) {
    struct Case {
        std::vector<const char*> names;
        const char* text;
    };
    const Case cases[] = {
        {{"A", "B", "A", "A", "B"}, "\n    A\n    B"}, {{"A", "B", "C"}, ""}, {{"x", "x"}, "\n    x"}};
    for (const Case& c : cases) {
        FbxScene* scene = FbxScene::Create(manager, "scene");
        FbxNode* parent = scene->GetRootNode();
        for (const char* n : c.names) {
            FbxNode* node = FbxNode::Create(scene, n);
            parent->AddChild(node);
            parent = node;  // a chain, so that the walk order is the list order
        }
        FbxString text("head");
        EXPECT_EQ(FbxReader::ReportDuplicateNodeNames(scene->GetRootNode(), text), std::string(c.text).empty());
        EXPECT_EQ(std::string(text.Buffer()), std::string("head") + c.text);
        scene->Destroy();
    }
}

TEST_F(ReaderDefaults, PluginsHearParametersAndMissingOnesAreReported) {
    Listening* other = Register(manager, "Ext", "2.0");
    Listening* wanted = Register(manager, "Ext", "1.0");
    EXPECT_EQ(manager->FindPlugIn("Ext", "1.0"), wanted);
    NotingReader reader(*manager);
    const int objects = manager->GetObjectCount();
    reader.ReadPluginParameters("Ext", "1.0");
    EXPECT_EQ(wanted->heard, (std::vector<std::string>{"parameters Ext Parameters"}));
    EXPECT_TRUE(other->heard.empty());
    EXPECT_EQ(manager->GetObjectCount(), objects);  // the parameters object is gone
    // Without a notification object, a missing extension is passed over.
    reader.ReadPluginParameters("Gone", "3");
    FbxUserNotification notes;
    manager->SetUserNotification(&notes);
    reader.ReadPluginParameters("Gone", "3");
    reader.ReadPluginParameters("Lost", "1");
    reader.ReadPluginParameters("Gone", "3");
    ASSERT_EQ(notes.GetEntryCount(), 1);
    const FbxUserNotification::Entry* e = notes.FindEntry(7);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name.Buffer(), "Missing FBX Plug-in Extension");
    EXPECT_EQ(e->category, 2);
    ASSERT_EQ(e->details.size(), 2u);
    EXPECT_STREQ(e->details[0].Buffer(),
                 "The FBX plug-in cannot locate FBX plug-in extension Gone version 3 that is associated with this "
                 "file. The import process will continue without it, which may cause unexpected results.");
    manager->SetUserNotification(nullptr);
}

TEST_F(ReaderDefaults, FileObjectsOpenByPathOrThroughACopy) {
    // A memory file: copied whole to a temporary file, removed with the reader.
    std::vector<char> data(100000);
    for (size_t i = 0; i < data.size(); i++) data[i] = (char)(i * 7);
    std::string copy;
    {
        NotingReader reader(*manager);
        auto* memory = new FbxMemoryFile();
        ASSERT_TRUE(memory->Open((const void*)data.data(), data.size()));
        memory->Seek(500);
        ASSERT_TRUE(reader.FileOpen(memory));
        copy = reader.opened;
        EXPECT_NE(copy.find("kfbxreader"), std::string::npos);
        EXPECT_EQ(reader.size, 100000);
        EXPECT_EQ(Bytes(copy), data);
        EXPECT_FALSE(reader.FileOpen((FbxFile*)nullptr));
    }
    struct stat st;
    EXPECT_NE(stat(copy.c_str(), &st), 0);
    // A file on disk opens by its own path.
    NotingReader reader(*manager);
    auto* disk = new FbxFile();
    ASSERT_TRUE(disk->Open(Data("assimp_box_binary.fbx").c_str(), FbxFile::eReadOnly));
    ASSERT_TRUE(reader.FileOpen(disk));
    EXPECT_EQ(reader.opened, Data("assimp_box_binary.fbx"));
}

TEST_F(ReaderDefaults, TheFbxReaderReadsAMemoryFileAndTellsThePlugins) {
    Listening& listener = *Register(manager, "Watch", "1");
    const std::vector<char> bytes = Bytes(Data("assimp_box_binary.fbx"));
    ASSERT_FALSE(bytes.empty());
    FbxStatus status;
    FbxReaderFbx7 reader(*manager, nullptr, 0, status);
    auto* memory = new FbxMemoryFile();
    ASSERT_TRUE(memory->Open((const void*)bytes.data(), bytes.size()));
    // The reader's own opens leave the file-object open in reach.
    ASSERT_TRUE(reader.FileOpen(memory)) << status.GetErrorString();
    FbxScene* scene = FbxScene::Create(manager, "scene");
    ASSERT_TRUE(reader.Read(scene)) << status.GetErrorString();
    reader.FileClose();
    EXPECT_GT(scene->GetNodeCount(), 1);
    ASSERT_EQ(listener.heard.size(), 2u);
    EXPECT_EQ(listener.heard[0], "begin 1");
    EXPECT_EQ(listener.heard[1], "end " + std::to_string(scene->GetNodeCount()));
}

TEST_F(ReaderDefaults, TheFbxReaderHandsParameterRecordsToTheirExtensions) {
    // The ASCII box with a parameter record of one extension that is
    // registered and one that is not.
    const std::vector<char> box = Bytes(Data("assimp_box_ascii.fbx"));
    std::string text(box.begin(), box.end());
    const size_t at = text.find("Objects:  {");
    ASSERT_NE(at, std::string::npos);
    text.insert(at + std::strlen("Objects:  {"),
                "\n\tPluginParameters: 77, \"PluginParameters::Shade\", \"2.1\" {\n\t\tProperties70:  {\n"
                "\t\t\tP: \"Quality\", \"int\", \"Integer\", \"\",7\n\t\t}\n\t}\n"
                "\tPluginParameters: 78, \"PluginParameters::Absent\", \"1\" {\n\t}\n");
    struct Heard : FbxPlugIn {
        Heard() : FbxPlugIn(Definition{"Shade", "2.1"}) {}
        void ReadParameters(FbxObject& p) override {
            name = p.GetName();
            quality = p.FindProperty("Quality").Get<int>();
        }
        std::string name;
        int quality = -1;
    };
    auto plugin = std::make_unique<Heard>();
    Heard* heard = plugin.get();
    manager->RegisterPlugIn(std::move(plugin));
    FbxUserNotification notes;
    manager->SetUserNotification(&notes);
    FbxStatus status;
    FbxReaderFbx7 reader(*manager, nullptr, 0, status);
    ASSERT_TRUE(reader.FileOpenMemory(text.data(), text.size())) << status.GetErrorString();
    FbxScene* scene = FbxScene::Create(manager, "scene");
    ASSERT_TRUE(reader.Read(scene)) << status.GetErrorString();
    reader.FileClose();
    EXPECT_EQ(heard->name, "Shade Parameters");
    EXPECT_EQ(heard->quality, 7);
    const FbxUserNotification::Entry* e = notes.FindEntry(7);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->details.size(), 1u);
    EXPECT_NE(std::string(e->details[0].Buffer()).find("extension Absent version 1 "), std::string::npos);
    EXPECT_NE(scene->FindNodeByName("Box"), nullptr);  // the rest of the file reads as before
    manager->SetUserNotification(nullptr);
}

namespace {

// The 640 x 480 "Fixed Resolution" of the "Producer Perspective" camera, as
// the reader's record holds it, or no record.
void ExpectTheHeadersResolution(FbxReader& reader, bool set) {
    FbxString camera, mode;
    double w = 0, h = 0;
    EXPECT_EQ(reader.GetDefaultRenderResolution(camera, mode, w, h), set);
    EXPECT_EQ(reader.GetCurrentCameraResolution(camera, mode, w, h), set);
    if (!set) return;
    EXPECT_STREQ(camera.Buffer(), "Producer Perspective");
    EXPECT_STREQ(mode.Buffer(), "Fixed Resolution");
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
}

}  // namespace

TEST_F(ReaderDefaults, TheFbxReaderKeepsTheHeadersCameraResolution) {
    const std::vector<char> box = Bytes(Data("assimp_box_ascii.fbx"));
    const std::string plain(box.begin(), box.end());
    auto with = [&](const char* width) {
        std::string text = plain;
        const size_t at = text.find("\tFBXVersion: 7500");
        text.insert(at, std::string("\tCurrentCameraResolution:  {\n\t\tCameraName: \"Producer Perspective\"\n"
                                    "\t\tCameraResolutionMode: \"Fixed Resolution\"\n\t\tCameraResolutionW: ") +
                            width + "\n\t\tCameraResolutionH: 480\n\t}\n");
        return text;
    };
    struct Case {
        std::string text;
        bool set;
    };
    const Case cases[] = {{with("640"), true}, {with("0"), false}, {plain, false}};
    FbxStatus status;
    FbxReaderFbx7 reader(*manager, nullptr, 0, status);
    for (const Case& c : cases) {
        ASSERT_TRUE(reader.FileOpenMemory(c.text.data(), c.text.size())) << status.GetErrorString();
        ExpectTheHeadersResolution(reader, c.set);
        FbxScene* scene = FbxScene::Create(manager, "scene");
        EXPECT_TRUE(reader.Read(scene)) << status.GetErrorString();
        EXPECT_NE(scene->FindNodeByName("Box"), nullptr);
        reader.FileClose();
    }
}

// The FBX 5 reader keeps the camera resolution of the header it opens, and
// each open starts without one.
TEST_F(ReaderDefaults, TheFbx5ReaderKeepsTheHeadersCameraResolution) {
    auto file = [](const char* width) {
        return std::string(
                   "; FBX 5.8.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n"
                   "\tFBXVersion: 5800\n\tCurrentCameraResolution:  {\n"
                   "\t\tCameraName: \"Producer Perspective\"\n\t\tCameraResolutionMode: \"Fixed Resolution\"\n"
                   "\t\tCameraResolutionW: ") +
               width + "\n\t\tCameraResolutionH: 480\n\t}\n}\n";
    };
    struct Case {
        std::string text;
        bool set;
    };
    const Case cases[] = {{file("640"), true}, {file("0"), false}};
    FbxStatus status;
    FbxReaderFbx5 reader(*manager, nullptr, 0, status);
    for (const Case& c : cases) {
        ASSERT_TRUE(reader.FileOpenMemory(c.text.data(), c.text.size())) << status.GetErrorString();
        ExpectTheHeadersResolution(reader, c.set);
        reader.FileClose();
    }
}
