// Textures of FBX 6 files after the objects are read: their file names
// cleaned and given a relative form, and the media names lights refer to
// turned into the file names of the textures showing that media.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx6.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"
#include "fbxsdk/tests/reader_fbx6_test_helpers.h"

using namespace fbxsdk;
using fbx_file_test::Fbx61BoxFileHead;

namespace {

std::string Texture(const char* name, const char* media, const std::string& file, const char* relative) {
    return std::string("\tTexture: \"Texture::") + name +
           "\", \"TextureVideoClip\" {\n\t\tType: \"TextureVideoClip\"\n" +
           "\t\tVersion: 202\n\t\tTextureName: \"Texture::" + name + "\"\n\t\tMedia: \"" + media +
           "\"\n\t\tFileName: \"" + file + "\"\n\t\tRelativeFilename: \"" + relative + "\"\n\t}\n";
}

TEST(ReaderFbx6Media, TextureNamesAreCleanedAndLightsFindTheirMedia) {
    const std::string folder = testing::TempDir() + "six_media";
    std::string text = Fbx61BoxFileHead();
    const std::string records = Texture("wood", "Video::clip", folder + "/maps/./sub/../wood.png", "") +
                                Texture("stone", "Video::clip", folder + "/maps/stone.png", "kept/stone.png") +
                                "\tModel: \"Model::Lamp\", \"Light\" {\n\t\tVersion: 232\n\t\tProperties60:  {\n"
                                "\t\t\tProperty: \"FileName\", \"KString\", \"\", \"clip\"\n\t\t}\n\t}\n"
                                "\tModel: \"Model::Other\", \"Light\" {\n\t\tVersion: 232\n\t\tProperties60:  {\n"
                                "\t\t\tProperty: \"FileName\", \"KString\", \"\", \"elsewhere\"\n\t\t}\n\t}\n";
    const std::string box = "\tModel: \"Model::Box\", \"Null\" {\n\t\tVersion: 232\n\t}\n";
    text.insert(text.find(box) + box.size(), records);
    fbx6_test::SixRead read(folder + "_file.fbx", text);
    ASSERT_TRUE(read.read) << read.status.GetErrorString();
    FbxReaderFbx6& reader = read.reader;
    FbxScene* scene = read.scene;
    auto* wood = FbxCast<FbxFileTexture>(reader.FindObject("Texture::wood"));
    auto* stone = FbxCast<FbxFileTexture>(reader.FindObject("Texture::stone"));
    ASSERT_NE(wood, nullptr);
    ASSERT_NE(stone, nullptr);
    EXPECT_STREQ(wood->GetMediaName(), "clip");
    EXPECT_EQ(std::string(wood->GetFileName()), folder + "/maps/wood.png");
    EXPECT_EQ(std::string(wood->GetRelativeFileName()), "six_media/maps/wood.png");
    EXPECT_STREQ(stone->GetRelativeFileName(), "kept/stone.png");
    // The first texture of the media gives its file.
    auto lamp_file = [&](const char* name) {
        FbxNode* node = scene->FindNodeByName(name);
        return node && node->GetLight() ? std::string(node->GetLight()->FileName.Get().Buffer()) : std::string("-");
    };
    EXPECT_EQ(lamp_file("Lamp"), folder + "/maps/wood.png");
    EXPECT_EQ(lamp_file("Other"), "elsewhere");
}

// A texture whose file moved with the FBX file is found beside it by its
// relative name; a relative name of a folder, or of nothing, finds none.
TEST(ReaderFbx6Media, TexturesAreFoundBesideTheFile) {
    const std::string folder = testing::TempDir() + "six_beside";
    std::filesystem::create_directories(folder + "/maps/wood.png.d");
    std::ofstream(folder + "/maps/wood.png") << "png";
    std::string text = Fbx61BoxFileHead();
    const std::string box = "\tModel: \"Model::Box\", \"Null\" {\n\t\tVersion: 232\n\t}\n";
    text.insert(text.find(box) + box.size(), Texture("wood", "", "/gone/maps/wood.png", "maps/wood.png") +
                                                 Texture("dir", "", "/gone/maps/wood.png.d", "maps/wood.png.d") +
                                                 Texture("lost", "", "/gone/maps/lost.png", "maps/lost.png"));
    const struct {
        bool extract;
        const char* wood;
    } cases[] = {{true, "maps/wood.png"}, {false, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extract);
        fbx_file_test::Manager m;
        FbxIOSettings settings(*m.m->GetIOPluginRegistry());
        settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|ExtractEmbeddedData", c.extract);
        fbx6_test::SixRead read(folder + "/scene.fbx", text, true, &settings);
        ASSERT_TRUE(read.read) << read.status.GetErrorString();
        auto file = [&](const char* name) {
            auto* t = FbxCast<FbxFileTexture>(read.reader.FindObject((std::string("Texture::") + name).c_str()));
            return t ? std::string(t->GetFileName()) : std::string("-");
        };
        EXPECT_EQ(file("wood"), c.wood ? folder + "/" + c.wood : std::string("/gone/maps/wood.png"));
        EXPECT_EQ(file("dir"), "/gone/maps/wood.png.d");
        EXPECT_EQ(file("lost"), "/gone/maps/lost.png");
    }
}

}  // namespace
