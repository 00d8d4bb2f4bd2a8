// Where an export puts its file: under the name given and nowhere else, a
// folder or an unknown version refused before anything is made, and a
// refused or cancelled write leaving the file that was there (or none).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/scene/animation/fbxtimecode.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;

namespace {

namespace fs = std::filesystem;
using fbx_file_test::Manager;

struct Format {
    const char* name;
    const char* find;  // a description, or an extension
    const char* extension;
    bool has_versions;
};

const Format kFormats[] = {
    {"fbx7", "FBX binary (*.fbx)", "fbx", true},
    {"fbx7ascii", "FBX ascii (*.fbx)", "fbx", true},
    {"fbx6", "FBX 6.0 binary (*.fbx)", "fbx", true},
    {"fbx6ascii", "FBX 6.0 ascii (*.fbx)", "fbx", true},
    {"obj", "obj", "obj", false},
    {"dxf", "dxf", "dxf", false},
    {"collada", "dae", "dae", false},
    {"bvh", "bvh", "bvh", false},
};

int WriterOf(FbxManager& m, const Format& f) {
    FbxIOPluginRegistry* r = m.GetIOPluginRegistry();
    if (!std::strchr(f.find, ' ')) return r->FindWriterByExtension(f.find);
    for (int i = 0; i < r->GetWriterFormatCount(); i++)
        if (const char* d = r->GetWriterFormatDescription(i); d && !std::strcmp(d, f.find)) return i;
    return -1;
}

// A scene every writer takes: a chain of three skeleton joints with a mesh
// beside it.
FbxScene* Rig(FbxManager& m) {
    FbxScene* scene = FbxScene::Create(&m, "rig");
    FbxNode* parent = scene->GetRootNode();
    for (const char* name : {"hips", "spine", "head"}) {
        FbxNode* joint = FbxNode::Create(scene, name);
        FbxSkeleton* skeleton = FbxSkeleton::Create(scene, "");
        skeleton->SetSkeletonType(FbxSkeleton::eLimbNode);
        joint->SetNodeAttribute(skeleton);
        joint->LclTranslation.Set(FbxDouble3(0, 1, 0));
        parent->AddChild(joint);
        parent = joint;
    }
    return scene;
}

std::string Folder(const char* test) {
    const std::string dir = testing::TempDir() + "/exporter_output_" + test;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The names in a folder, sorted, joined with spaces.
std::string Listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : " ") + n;
    return out;
}

bool Export(FbxManager& m, FbxScene* scene, const std::string& path, int format, const char* version,
            std::string* error = nullptr, FbxProgressCallback progress = nullptr) {
    FbxExporter* exporter = FbxExporter::Create(&m, "");
    bool ok = exporter->Initialize(path.c_str(), format);
    if (ok) {
        if (version) exporter->SetFileExportVersion(version);
        if (progress) exporter->SetProgressCallback(progress, nullptr);
        ok = exporter->Export(scene);
    }
    if (error) *error = exporter->GetStatus().GetErrorString();
    exporter->Destroy();
    return ok;
}

TEST(ExporterOutput, EveryWriterWritesTheNameGivenAndNoOther) {
    Manager m;
    FbxScene* scene = Rig(*m.m);
    const std::string dir = Folder("names");
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.name);
        const int id = WriterOf(*m.m, f);
        ASSERT_GE(id, 0);
        // Another extension than the format's, and none at all.
        for (const std::string& name : {std::string(f.name) + ".out", std::string(f.name) + "_plain"}) {
            std::string error;
            ASSERT_TRUE(Export(*m.m, scene, dir + "/" + name, id, nullptr, &error)) << error;
            EXPECT_GT(fs::file_size(dir + "/" + name), 0u) << name;
            EXPECT_FALSE(fs::exists(dir + "/" + name + ".fbx")) << name;
            EXPECT_FALSE(fs::exists(dir + "/" + name + ".part")) << name;
        }
    }
    // The OBJ writer's material library is named after the file, not the
    // temporary it was written under.
    EXPECT_FALSE(fs::exists(dir + "/obj.out.part")) << Listing(dir);
}

TEST(ExporterOutput, AFolderPathIsRefusedByEveryWriter) {
    Manager m;
    FbxScene* scene = Rig(*m.m);
    const std::string dir = Folder("folder");
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.name);
        const std::string target = dir + "/" + f.name + "." + f.extension;
        fs::create_directories(target);
        std::string error;
        EXPECT_FALSE(Export(*m.m, scene, target, WriterOf(*m.m, f), nullptr, &error));
        EXPECT_NE(error.find("a folder has that name"), std::string::npos) << error;
        EXPECT_TRUE(fs::is_directory(target));
        EXPECT_TRUE(fs::is_empty(target));
    }
    // Nothing was made beside the folders either.
    EXPECT_EQ(Listing(dir), "bvh.bvh collada.dae dxf.dxf fbx6.fbx fbx6ascii.fbx fbx7.fbx fbx7ascii.fbx obj.obj");
}

TEST(ExporterOutput, UnknownVersionsAreRefusedAndKnownOnesWritten) {
    struct Case {
        const char* format;
        const char* version;
        bool known;
    };
    const Case cases[] = {
        {"FBX binary (*.fbx)", "FBX202000", true},      {"FBX binary (*.fbx)", "FBX201100", true},
        {"FBX binary (*.fbx)", "FBX201000", false},     {"FBX binary (*.fbx)", "FBX209900", false},
        {"FBX binary (*.fbx)", "7.7", false},           {"FBX binary (*.fbx)", "", true},
        {"FBX 6.0 binary (*.fbx)", "FBX201000", true},  {"FBX 6.0 binary (*.fbx)", "FBX200611", true},
        {"FBX 6.0 binary (*.fbx)", "FBX60_MB60", true}, {"FBX 6.0 binary (*.fbx)", "FBX200900v7", true},
        {"FBX 6.0 binary (*.fbx)", "FBX202000", false}, {"FBX 6.0 binary (*.fbx)", "fbx201000", false},
    };
    Manager m;
    FbxScene* scene = Rig(*m.m);
    const std::string dir = Folder("versions");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.version);
        const std::string path = dir + "/" + std::to_string(n++) + ".fbx";
        std::string error;
        EXPECT_EQ(Export(*m.m, scene, path, WriterOf(*m.m, {"", c.format, "fbx", true}), c.version, &error), c.known)
            << error;
        EXPECT_EQ(fs::exists(path), c.known);
        if (!c.known) {
            EXPECT_EQ(error, std::string("Unknown export version '") + c.version + "'");
        }
    }
}

bool Cancel(void*, float, const char*) { return false; }

// An FBX 7.7 header carries the time-code definition that holds while the
// export runs; the exporter's end puts the definition back to 127.
TEST(ExporterOutput, TheHeaderCarriesTheTimecodeDefinition) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "scene");
    const std::string dir = Folder("timecode");
    for (int definition : {0, 127}) {
        const std::string path = dir + "/tc" + std::to_string(definition) + ".fbx";
        FbxSetTimecodeDefinition(definition);
        std::string error;
        ASSERT_TRUE(
            Export(*m.m, scene, path, WriterOf(*m.m, {"", "FBX ascii (*.fbx)", "fbx", true}), "FBX202000", &error))
            << error;
        EXPECT_NE(Contents(path).find("TCDefinition: " + std::to_string(definition)), std::string::npos) << definition;
        EXPECT_EQ(FbxGetTimecodeDefinition(), 127);
    }
    // Older versions of the built-in writers hold no "OtherFlags" block.
    const struct {
        const char* format;
        const char* version;
        bool flags;
    } versions[] = {{"FBX ascii (*.fbx)", "FBX202000", true},
                    {"FBX ascii (*.fbx)", "FBX201900", true},
                    {"FBX ascii (*.fbx)", "FBX201800", false},
                    {"FBX ascii (*.fbx)", "FBX201100", false},
                    {"FBX 6.0 ascii (*.fbx)", "FBX201000", false}};
    for (const auto& v : versions) {
        SCOPED_TRACE(v.version);
        const std::string path = dir + "/flags_" + v.version + ".fbx";
        std::string error;
        ASSERT_TRUE(Export(*m.m, scene, path, WriterOf(*m.m, {"", v.format, "fbx", true}), v.version, &error)) << error;
        EXPECT_EQ(Contents(path).find("OtherFlags:") != std::string::npos, v.flags);
    }
}

TEST(ExporterOutput, ARefusedWriteLeavesTheFileThatWasThereOrNone) {
    Manager m;
    FbxScene* rig = Rig(*m.m);
    FbxScene* empty = FbxScene::Create(m.m, "empty");
    const std::string dir = Folder("refused");
    struct Case {
        const char* format;
        FbxScene* scene;
        FbxProgressCallback progress;
        const char* error;
    };
    const Case cases[] = {
        {"bvh", empty, nullptr, "Can not find root node"},
        {"FBX binary (*.fbx)", rig, Cancel, nullptr},
        {"FBX ascii (*.fbx)", rig, Cancel, nullptr},
        {"FBX 6.0 binary (*.fbx)", rig, Cancel, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const int id = WriterOf(*m.m, {"", c.format, "", false});
        ASSERT_GE(id, 0);
        const std::string fresh = dir + "/fresh" + std::to_string(n);
        const std::string kept = dir + "/kept" + std::to_string(n++);
        std::ofstream(kept) << "the earlier file";
        for (const std::string& path : {fresh, kept}) {
            std::string error;
            EXPECT_FALSE(Export(*m.m, c.scene, path, id, nullptr, &error, c.progress));
            if (c.error) {
                EXPECT_EQ(error, std::string(c.error));
            }
        }
        EXPECT_FALSE(fs::exists(fresh));
        EXPECT_EQ(Contents(kept), "the earlier file");
    }
    EXPECT_EQ(Listing(dir), "kept0 kept1 kept2 kept3");
}

}  // namespace

// A password asked for: the formats that cannot protect a file refuse the
// export, saying which format can, and leave no file; the encrypted ones
// write it.
TEST(ExporterOutput, APasswordIsRefusedByWritersThatCannotProtect) {
    const struct {
        const char* description;
        const char* error;  // empty: written
    } cases[] = {
        {"FBX binary (*.fbx)",
         "This format cannot protect a file with a password: export as \"FBX encrypted (*.fbx)\""},
        {"FBX ascii (*.fbx)", "This format cannot protect a file with a password: export as \"FBX encrypted (*.fbx)\""},
        {"FBX 6.0 binary (*.fbx)",
         "This format cannot protect a file with a password: export as \"FBX 6.0 encrypted (*.fbx)\""},
        {"FBX 6.0 ascii (*.fbx)",
         "This format cannot protect a file with a password: export as \"FBX 6.0 encrypted (*.fbx)\""},
        {"FBX encrypted (*.fbx)", ""},
        {"FBX 6.0 encrypted (*.fbx)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        Manager m;
        const std::string dir = Folder("password");
        const Format format{"", c.description, "fbx", true};
        FbxIOSettings settings(*m.m->GetIOPluginRegistry());
        settings.SetBoolProp("Export|AdvOptGrp|Fbx|Password_Enable", true);
        settings.SetStringProp("Export|AdvOptGrp|Fbx|Password", "secret");
        FbxExporter* exporter = FbxExporter::Create(m.m, "");
        const bool ok = exporter->Initialize((dir + "/out.fbx").c_str(), WriterOf(*m.m, format), &settings) &&
                        exporter->Export(Rig(*m.m));
        EXPECT_EQ(ok, !*c.error);
        EXPECT_EQ(std::string(exporter->GetStatus().GetErrorString()), c.error);
        EXPECT_EQ(Listing(dir), *c.error ? "" : "out.fbx");
        exporter->Destroy();
        // Without a password asked for, every one writes.
        if (*c.error) {
            EXPECT_TRUE(Export(*m.m, Rig(*m.m), dir + "/plain.fbx", WriterOf(*m.m, format), nullptr));
        }
    }
}

// "EMBEDDED" puts the bytes of a texture's file into an FBX 7 file; without
// it only its name goes in, even with "Export|IncludeGrp|EmbedTexture".
TEST(ExporterOutput, EmbeddedPutsTextureFilesIntoTheFile) {
    const std::string dir = Folder("embedded");
    const std::string image = dir + "/grain.png";
    const std::string bytes = "grain texture bytes 0123456789 of no other file";
    std::ofstream(image, std::ios::binary) << bytes;
    const struct {
        const char* option;  // null: no option
        bool embedded;
    } rows[] = {{nullptr, false}, {"Export|AdvOptGrp|Fbx|EMBEDDED", true}, {"Export|IncludeGrp|EmbedTexture", false}};
    for (const char* description : {"FBX binary (*.fbx)", "FBX ascii (*.fbx)"})
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(description) + ", " + (row.option ? row.option : "no option"));
            Manager m;
            FbxScene* scene = Rig(*m.m);
            FbxNode* node = scene->GetRootNode()->GetChild(0);
            auto* material = FbxSurfacePhong::Create(scene, "Paint");
            node->AddMaterial(material);
            auto* texture = FbxFileTexture::Create(scene, "Grain");
            texture->SetFileName(image.c_str());
            material->Diffuse.ConnectSrcObject(texture);
            FbxIOSettings settings(*m.m->GetIOPluginRegistry());
            if (row.option) settings.SetBoolProp(row.option, true);
            const std::string path = dir + "/out.fbx";
            FbxExporter* exporter = FbxExporter::Create(m.m, "");
            const Format format{"", description, "fbx", true};
            ASSERT_TRUE(exporter->Initialize(path.c_str(), WriterOf(*m.m, format), &settings) &&
                        exporter->Export(scene))
                << exporter->GetStatus().GetErrorString();
            exporter->Destroy();
            const std::string written = Contents(path);
            EXPECT_NE(written.find("grain.png"), std::string::npos);
            // A text file holds the bytes in base 64: the first 24 bytes
            // make 32 characters that do not depend on what follows.
            const std::string mark = std::strstr(description, "ascii") ? "Z3JhaW4gdGV4dHVyZSBieXRlcyAwMTIz" : bytes;
            EXPECT_EQ(written.find(mark) != std::string::npos, row.embedded);
        }
}
