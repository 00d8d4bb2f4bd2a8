// The field layer's sections, paths and media folder as the FBX 7 reader
// uses them, and the header record the reader reads the scene information
// of a file into.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxbinarysink.h"
#include "fbxsdk/fileio/fbx/fbxreaderhelpers.h"
#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;

namespace {

using fbx_file_test::Data;
using fbx_file_test::FileText;
using fbx_file_test::Manager;
namespace fs = std::filesystem;

const char* const kEmbedded = "blender_texture_embedded.fbx";

// A fresh folder under the test's temporary folder.
fs::path Folder(const char* name) {
    const fs::path folder = fs::path(testing::TempDir()) / "fbx7_field_layer" / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Writes a scene whose information has that title; the file's path.
std::string WriteTitled(FbxManager* m, const fs::path& path, const char* title) {
    FbxScene* scene = FbxScene::Create(m, "titled");
    FbxDocumentInfo* info = FbxDocumentInfo::Create(m, "");
    info->Title.Set(FbxString(title));
    scene->SetDocumentInfo(info);
    FbxStatus status;
    FbxWriterFbx7 writer(*m, nullptr, FbxWriterFbx7::eBINARY, 0, status);
    EXPECT_TRUE(writer.FileCreate(path.string().c_str()) && writer.Write(scene) && writer.FileClose())
        << status.GetErrorString();
    scene->Destroy();
    return path.string();
}

}  // namespace

TEST(FieldLayer, VersionNumbersSplitIntoMajorMinorRevision) {
    const struct {
        int version, major, minor, revision;
    } cases[] = {{7400, 7, 4, 0}, {7700, 7, 7, 0}, {6100, 6, 1, 0}, {7099, 7, 0, 99}, {5800, 5, 8, 0}, {0, 0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        int major = -1, minor = -1, revision = -1;
        FbxIO::ProjectConvertVersionNumber(c.version, major, minor, revision);
        EXPECT_EQ(major, c.major);
        EXPECT_EQ(minor, c.minor);
        EXPECT_EQ(revision, c.revision);
    }
}

// The main section is the top level: opened, the field search is there;
// an open section stays where it is when opened again; the rewind finds a
// field read before once more; closed, no section is selected.
TEST(FieldLayer, MainSectionOpensAtTheTopLevelAndRewinds) {
    FbxIO io;
    FbxStatus status;
    ASSERT_TRUE(io.ProjectOpenFile(Data(kEmbedded).c_str(), &status)) << status.GetErrorString();
    EXPECT_EQ(io.GetCurrentSection(), -1);
    ASSERT_TRUE(io.OpenMainSection());
    EXPECT_EQ(io.GetCurrentSection(), 0);
    EXPECT_EQ(io.GetSectionVersion(0), io.GetFileVersionNumber());
    EXPECT_GE(io.GetSectionVersion(0), 7000);
    EXPECT_EQ(io.GetSectionVersion(1), 0);

    ASSERT_TRUE(io.FieldReadBegin("Objects"));
    ASSERT_TRUE(io.FieldReadBlockBegin());
    FbxIOBlock* objects = io.GetCurrentBlock();
    EXPECT_TRUE(io.OpenMainSection());
    EXPECT_EQ(io.GetCurrentBlock(), objects);
    io.FieldReadBlockEnd();
    io.FieldReadEnd();

    EXPECT_FALSE(io.FieldReadBegin("Objects"));
    io.FieldReadResetPosition();
    EXPECT_TRUE(io.FieldReadBegin("Objects"));
    io.FieldReadEnd();

    io.CloseSection();
    EXPECT_EQ(io.GetCurrentSection(), -1);
    EXPECT_EQ(io.GetCurrentBlock(), io.GetTopBlock());
    io.ProjectClose();
    EXPECT_FALSE(io.OpenMainSection());
    EXPECT_EQ(io.GetSectionVersion(0), 0);
}

TEST(FieldLayer, NamesResolveAgainstTheFolderOfTheFileRead) {
    const fs::path folder = Folder("paths");
    const std::string path = (folder / "scene.fbx").string();
    fs::copy_file(Data(kEmbedded), path);
    FbxIO io;
    ASSERT_TRUE(io.ProjectOpenFile(path.c_str()));
    EXPECT_EQ(std::string(io.GetFilename()), path);
    const struct {
        const char* name;
        std::string expected;
    } cases[] = {
        {"maps/wood.png", (folder / "maps/wood.png").string()},
        {"../up.png", (folder.parent_path() / "up.png").string()},
        {"./same/./x.png", (folder / "same/x.png").string()},
        {"/elsewhere/../abs.png", "/abs.png"},
        // A ':' of the name's own is no drive: the take file lies beside the file.
        {"a:b.tak", (folder / "a:b.tak").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(io.GetFullFilePath(c.name)), c.expected);
    }
    // The media folder: beside the file, or inside the extraction folder.
    EXPECT_EQ(std::string(io.GetMediaFolder().Buffer()), (folder / "scene.fbm").string());
    io.SetEmbeddingExtractionFolder((folder / "out").string().c_str());
    EXPECT_EQ(std::string(io.GetEmbeddingExtractionFolder()), (folder / "out").string());
    EXPECT_EQ(std::string(io.GetMediaFolder().Buffer()), (folder / "out" / "scene.fbm").string());

    // Bytes in memory have no file: no media folder, names stay as given.
    const std::string bytes = FileText(path);
    FbxIO memory;
    ASSERT_TRUE(memory.ProjectOpenMemory(bytes.data(), bytes.size()));
    EXPECT_STREQ(memory.GetFilename(), "");
    EXPECT_TRUE(memory.GetMediaFolder().IsEmpty());
    EXPECT_EQ(std::string(memory.GetFullFilePath("maps/wood.png")), "maps/wood.png");
}

// The importer's extraction folder takes the embedded image: it is written
// into "<file>.fbm" inside that folder, nothing beside the file read.
TEST(FieldLayer, ImporterExtractsIntoItsEmbeddingExtractionFolder) {
    const fs::path folder = Folder("importer");
    const fs::path target = folder / "chosen";
    const std::string path = (folder / kEmbedded).string();
    fs::copy_file(Data(kEmbedded), path);
    Manager m;
    FbxImporter* importer = FbxImporter::Create(m.m, "");
    importer->SetEmbeddingExtractionFolder(target.string().c_str());
    FbxScene* scene = FbxScene::Create(m.m, "s");
    ASSERT_TRUE(importer->Initialize(path.c_str()) && importer->Import(scene))
        << importer->GetStatus().GetErrorString();
    importer->Destroy();
    const fs::path extracted = target / "blender_texture_embedded.fbm" / "checker.png";
    EXPECT_TRUE(fs::exists(extracted));
    EXPECT_FALSE(fs::exists(folder / "blender_texture_embedded.fbm"));
    FbxFileTexture* texture = scene->GetSrcObject<FbxFileTexture>(0);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(std::string(texture->GetFileName()), extracted.string());
}

// The header record holds the scene information read with the header;
// a second file opened by the same reader gives its own, not the first's.
TEST(ReaderFbx7HeaderInfo, EachFileOpenedReadsItsOwnSceneInformation) {
    const fs::path folder = Folder("header");
    Manager m;
    const std::string first = WriteTitled(m.m, folder / "first.fbx", "First");
    const std::string second = WriteTitled(m.m, folder / "second.fbx", "Second");
    FbxStatus status;
    FbxReaderFbx7 reader(*m.m, nullptr, 0, status);
    const struct {
        const std::string& path;
        const char* title;
    } cases[] = {{first, "First"}, {second, "Second"}, {first, "First"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_TRUE(reader.FileOpen(c.path.c_str())) << status.GetErrorString();
        const auto* header = dynamic_cast<const FbxReaderFbx7HeaderInfo*>(&reader.GetFileHeaderInfo());
        ASSERT_NE(header, nullptr);
        ASSERT_NE(header->mSceneInfo, nullptr);
        EXPECT_EQ(header->mSceneInfo, reader.GetSceneInfo());
        EXPECT_EQ(header->mSceneInfo->Title.Get(), FbxString(c.title));
        EXPECT_GE(header->mFileVersion, 7000);
        ASSERT_TRUE(reader.FileClose());
    }
}

// The words of layer elements and patches: mapping and reference words are
// compared exactly ("ByVertex" is the older word for control points),
// patch types without case; anything else is the default.
TEST(FieldWords, MappingReferenceAndPatchWords) {
    const struct {
        const char* text;
        int mapping, reference, patch;
    } cases[] = {
        {"ByVertice", 1, 0, 4},     {"ByVertex", 1, 0, 4},      {"ByPolygonVertex", 2, 0, 4}, {"ByPolygon", 3, 0, 4},
        {"ByEdge", 4, 0, 4},        {"AllSame", 5, 0, 4},       {"byvertice", 0, 0, 4},       {"", 0, 0, 4},
        {"Index", 0, 1, 4},         {"IndexToDirect", 0, 2, 4}, {"Direct", 0, 0, 4},          {"bezier", 0, 0, 0},
        {"BEZIERQUADRIC", 0, 0, 1}, {"Cardinal", 0, 0, 2},      {"bspline", 0, 0, 3},         {"Linear", 0, 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseMappingMode(c.text), c.mapping);
        EXPECT_EQ(ParseReferenceMode(c.text), c.reference);
        EXPECT_EQ(ParsePatchType(c.text), c.patch);
    }
    EXPECT_EQ(ParseMappingMode(nullptr), 0);
    EXPECT_EQ(ParseReferenceMode(nullptr), 0);
    EXPECT_EQ(ParsePatchType(nullptr), 4);
}

TEST(BinarySinks, MemoryAndFileSinksTakeWhatWasReserved) {
    FbxBinaryMemorySink memory;
    EXPECT_FALSE(memory.Reserve(-1));
    ASSERT_TRUE(memory.Reserve(4));
    EXPECT_TRUE(memory.Write("abc", 3));
    EXPECT_FALSE(memory.Write("de", 2));
    EXPECT_TRUE(memory.Write("d", 1));
    EXPECT_EQ(memory.GetBlob().ToString(), FbxString("abcd"));

    const fs::path folder = Folder("sinks");
    const fs::path nested = folder / "made" / "on" / "demand.bin";
    FbxBinaryFileSink file(nested.string().c_str());
    EXPECT_FALSE(file.Write("x", 1));
    ASSERT_TRUE(file.Reserve(5));
    EXPECT_TRUE(file.Write("hello", 5));
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(FileText(nested.string()), "hello");
    // A folder that is a file cannot be made.
    FbxBinaryFileSink blocked((nested / "below.bin").string().c_str());
    EXPECT_FALSE(blocked.Reserve(1));
}

// An embedded file is decoded straight into its place in the media folder;
// one whose chunks fall short of its size is not left there half written.
TEST(BinarySinks, EmbeddedFilesAreWrittenWholeOrNotAtAll) {
    const struct {
        const char* name;
        int total;
        bool written;
    } cases[] = {{"whole", 5, true}, {"short", 10, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = Folder(c.name);
        const std::string path = (folder / "scene.fbx").string();
        {
            std::ofstream out(path);
            out << "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n"
                   "\tFBXVersion: 7400\n}\nObjects:  {\n}\nEmbedding:  {\n\tFile:  {\n\t\tFilename: \"note.txt\"\n"
                   "\t\tContent: "
                << c.total << " {\n\t\t\tBinaryData: \"aGVsbG8=\"\n\t\t}\n\t}\n}\n";
        }
        Manager m;
        FbxStatus status;
        FbxReaderFbx7 reader(*m.m, nullptr, 0, status);
        FbxScene* scene = FbxScene::Create(m.m, "s");
        ASSERT_TRUE(reader.FileOpen(path.c_str()) && reader.GetReadOptions(true)) << status.GetErrorString();
        EXPECT_EQ(reader.Read(scene), c.written);
        const fs::path extracted = folder / "scene.fbm" / "note.txt";
        EXPECT_EQ(fs::exists(extracted), c.written);
        if (c.written) {
            EXPECT_EQ(FileText(extracted.string()), "hello");
        }
        if (!c.written) {
            EXPECT_STREQ(status.GetErrorString(), "Error decoding binary data chunk. The file may be corrupted.");
        }
    }
}
