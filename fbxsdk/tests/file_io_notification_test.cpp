// What the Collada and OBJ readers and writers meet and go past reaches the
// manager's user notification, entry 7, through the importer and exporter a
// user calls.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "format_test_helpers.h"

using namespace fbxsdk;
using format_test::Manager;

namespace {

std::string WriteFile(const std::string& name, const std::string& text) {
    const std::string path = testing::TempDir() + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
}

std::vector<std::string> FileIODetails(const FbxUserNotification& notes) {
    std::vector<std::string> details;
    if (const FbxUserNotification::Entry* entry = notes.FindEntry(7))
        for (const FbxString& d : entry->details) details.push_back(d.Buffer());
    return details;
}

bool Has(const std::vector<std::string>& details, const std::string& text) {
    for (const std::string& d : details)
        if (d == text) return true;
    return false;
}

const char* kColladaTail =
    "<library_visual_scenes><visual_scene id=\"s\">"
    "<node id=\"persp\" name=\"persp\"/>"
    "<node id=\"lamp\" name=\"lamp\"><instance_light url=\"#nolight\"/></node>"
    "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#s\"/></scene></COLLADA>";

}  // namespace

// Each file imports (the problems do not end the read) and leaves its
// details on entry 7, with the reader's own texts.
TEST(FileIONotification, ReadersReportWhatTheyPassOver) {
    struct Case {
        const char* file;
        std::string text;
        std::vector<std::string> details;
    };
    const std::vector<Case> cases = {
        {"notes_old.dae",
         std::string("<?xml version=\"1.0\"?><COLLADA version=\"1.3\"><asset><up_axis>W_UP</up_axis></asset>") +
             kColladaTail,
         {"Warning: Old Collada format (1.3). This format is weakly supported and could cause read errors. There "
          "is strong support for Collada format 1.4.*.",
          "Warning: Unrecognized up_axis value: W_UP", "Warning: Camera persp will not be imported.",
          "ERROR: No <light> element with ID \"nolight\" exists."}},
        {"notes_unsupported.obj",
         "mtllib no_such_library.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nlod 1\nf 1 2 3\n",
         {"Unable to load material library\n", "Object not supported : lod\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Manager m;
        FbxUserNotification notes;
        m.m->SetUserNotification(&notes);
        const std::string path = WriteFile(c.file, c.text);
        FbxImporter* importer = FbxImporter::Create(m.m, "");
        ASSERT_TRUE(importer->Initialize(path.c_str()));
        FbxScene* scene = FbxScene::Create(m.m, "s");
        EXPECT_TRUE(importer->Import(scene));
        importer->Destroy();
        const std::vector<std::string> details = FileIODetails(notes);
        for (const std::string& d : c.details) EXPECT_TRUE(Has(details, d)) << d;
        m.m->SetUserNotification(nullptr);
    }
}

// Without a notification object the same problems are dropped and the read
// still succeeds.
TEST(FileIONotification, WithoutNotificationNothingIsRecorded) {
    Manager m;
    const std::string path =
        WriteFile("notes_none.dae", std::string("<?xml version=\"1.0\"?><COLLADA version=\"1.4.1\">") + kColladaTail);
    FbxImporter* importer = FbxImporter::Create(m.m, "");
    ASSERT_TRUE(importer->Initialize(path.c_str()));
    FbxScene* scene = FbxScene::Create(m.m, "s");
    EXPECT_TRUE(importer->Import(scene));
    importer->Destroy();
}

// A .dae written into a folder that does not exist yet: the folder is made,
// the file written, and the writer's warning for the null node is on
// entry 7. The OBJ writer's texture copy that finds no file is reported the
// same way.
TEST(FileIONotification, WritersReportIntoTheNotification) {
    Manager m;
    FbxUserNotification notes;
    m.m->SetUserNotification(&notes);
    FbxScene* scene = FbxScene::Create(m.m, "written");
    FbxNode* locator = FbxNode::Create(scene, "Locator");
    locator->SetNodeAttribute(FbxNull::Create(scene, ""));
    scene->GetRootNode()->AddChild(locator);
    FbxNode* box = FbxNode::Create(scene, "Box");
    scene->GetRootNode()->AddChild(box);
    format_test::AddTwoMaterialCube(scene, box);
    FbxFileTexture* texture = FbxFileTexture::Create(scene, "map");
    texture->SetFileName((testing::TempDir() + "no_such_map.png").c_str());
    box->GetMaterial(0)->FindProperty("DiffuseColor").ConnectSrcObject(texture);

    const std::string folder = testing::TempDir() + "notes_new_folder/deeper";
    std::filesystem::remove_all(testing::TempDir() + "notes_new_folder");
    for (const char* name : {"scene.dae", "scene.obj"}) {
        SCOPED_TRACE(name);
        const std::string path = folder + "/" + name;
        FbxExporter* exporter = FbxExporter::Create(m.m, "");
        ASSERT_TRUE(exporter->Initialize(path.c_str())) << exporter->GetStatus().GetErrorString();
        EXPECT_TRUE(exporter->Export(scene)) << exporter->GetStatus().GetErrorString();
        exporter->Destroy();
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    const std::vector<std::string> details = FileIODetails(notes);
    EXPECT_TRUE(Has(details,
                    "Warning: 'Null' type not supported by COLLADA. Only the transform data of node: 'Locator' will "
                    "be saved."));
    EXPECT_TRUE(Has(details, "Unable to locate texture file \"" + testing::TempDir() + "no_such_map.png\".\n"));
    m.m->SetUserNotification(nullptr);
}
