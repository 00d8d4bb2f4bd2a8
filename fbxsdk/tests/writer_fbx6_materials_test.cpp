// The FBX 6 writer's shading objects and smaller object blocks: materials
// with their older colour properties, file and layered textures, videos
// with their file names and embedded bytes, binding tables and operators,
// caches, containers, generic nodes, weighted maps, clusters and the
// nodes of a pose; what reads back, and what an object written after the
// one it references leaves out.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fbx_file_test_helpers.h"
#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx6.h"
#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/utils/fbxusernotification.h"
#include "writer_fbx6_test_helpers.h"

using namespace fbxsdk;
using fbx_file_test::ReadScene;
using writer_fbx6_test::BlockOf;
using writer_fbx6_test::Has;
using writer_fbx6_test::Manager;
using writer_fbx6_test::Write;

namespace {

// A folder of its own below the test program's folder.
struct UniqueTempDir {
    std::string path;
    explicit UniqueTempDir(const char* name) : path(testing::TempDir() + "/" + name) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    std::string File(const std::string& name) const { return path + "/" + name; }
};

TEST(WriterFbx6Materials, LegacyPropertiesGoIntoTheFileOnly) {
    Manager m;
    UniqueTempDir dir("fbx6-materials");
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxSurfacePhong* phong = FbxSurfacePhong::Create(scene, "shiny");
    phong->Reflection.Set(FbxDouble3(1, 1, 1));
    phong->ReflectionFactor.Set(0.5);
    phong->Diffuse.Set(FbxDouble3(0.5, 0.25, 1));
    phong->DiffuseFactor.Set(0.5);
    FbxSurfaceLambert* lambert = FbxSurfaceLambert::Create(scene, "matte");
    lambert->TransparentColor.Set(FbxDouble3(0.5, 0.5, 0.5));
    lambert->TransparencyFactor.Set(1.0);
    // A property of a legacy name the material held is gone after the write.
    FbxProperty own = FbxProperty::Create(lambert, FbxDoubleDT(), "Opacity", "", false);
    own.Set(0.75);

    const std::string text = Write(*m.m, scene, dir.File("materials.fbx"));
    const std::string shiny = BlockOf(text, "Material: \"Material::shiny\"");
    EXPECT_TRUE(Has(shiny, "ShadingModel: \"phong\"")) << shiny;
    for (const char* name : {"Emissive", "Ambient", "Diffuse", "Specular", "Shininess", "Opacity", "Reflectivity"})
        EXPECT_TRUE(Has(shiny, std::string("Property: \"") + name + "\"")) << name;
    EXPECT_TRUE(Has(shiny, "Property: \"Reflectivity\", \"double\", \"\", 0.25")) << shiny;
    EXPECT_TRUE(Has(shiny, "Property: \"Diffuse\", \"Vector3D\", \"\", 0.25, 0.125, 0.5")) << shiny;
    const std::string matte = BlockOf(text, "Material: \"Material::matte\"");
    EXPECT_TRUE(Has(matte, "Property: \"Opacity\", \"double\", \"\", 0.5")) << matte;
    EXPECT_FALSE(Has(matte, "Specular")) << matte;
    for (const char* name : {"Emissive", "Ambient", "Diffuse", "Specular", "Shininess", "Opacity", "Reflectivity"}) {
        EXPECT_FALSE(phong->FindProperty(name).IsValid()) << name;
        EXPECT_FALSE(lambert->FindProperty(name).IsValid()) << name;
    }

    std::string error;
    FbxScene* back = ReadScene(m.m, dir.File("materials.fbx"), &error);
    ASSERT_NE(back, nullptr) << error;
    FbxSurfacePhong* read = FbxCast<FbxSurfacePhong>(back->GetMaterial("shiny"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Diffuse.Get(), FbxDouble3(0.5, 0.25, 1));
    EXPECT_EQ(read->ReflectionFactor.Get(), 0.5);
    EXPECT_STREQ(read->ShadingModel.Get().Buffer(), "Phong");
    FbxSurfaceLambert* read_matte = FbxCast<FbxSurfaceLambert>(back->GetMaterial("matte"));
    ASSERT_NE(read_matte, nullptr);
    EXPECT_EQ(read_matte->TransparentColor.Get(), FbxDouble3(0.5, 0.5, 0.5));
    // A material of version 102 keeps the older properties as its file
    // gives them.
    for (const char* name : {"Emissive", "Diffuse", "Opacity", "Reflectivity"})
        EXPECT_TRUE(read->FindProperty(name).IsValid()) << name;
    EXPECT_DOUBLE_EQ(read->FindProperty("Reflectivity").Get<double>(), 0.25);
    EXPECT_DOUBLE_EQ(read_matte->FindProperty("Opacity").Get<double>(), 0.5);
}

TEST(WriterFbx6Materials, AnInstanceWritesWhatDiffersFromItsOriginal) {
    const struct {
        const char* name;
        bool change_diffuse;
        bool change_model;
    } cases[] = {{"same", false, false}, {"other diffuse", true, false}, {"other model", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Manager m;
        UniqueTempDir dir("fbx6-material-instance");
        FbxScene* scene = FbxScene::Create(m.m, "s");
        // The instance comes first among the sources: the original is
        // written before it all the same.
        FbxSurfaceLambert* instance = FbxSurfaceLambert::Create(scene, "instance");
        FbxSurfaceLambert* original = FbxSurfaceLambert::Create(scene, "original");
        ASSERT_TRUE(instance->SetReferenceTo(original));
        if (c.change_diffuse) instance->Diffuse.Set(FbxDouble3(0, 1, 0));
        if (c.change_model) instance->ShadingModel.Set("Unlit");
        const std::string text = Write(*m.m, scene, dir.File("instance.fbx"));
        const size_t at_original = text.find("Material: \"Material::original\"");
        const size_t at_instance = text.find("Material: \"Material::instance\"");
        ASSERT_NE(at_instance, std::string::npos) << text;
        EXPECT_LT(at_original, at_instance);
        const std::string block = BlockOf(text, "Material: \"Material::instance\"");
        EXPECT_EQ(Has(block, "\t\tShadingModel: "), c.change_model) << block;
        EXPECT_FALSE(Has(block, "\t\tMultiLayer: ")) << block;
        EXPECT_EQ(Has(block, "Property: \"Diffuse\""), c.change_diffuse) << block;
        EXPECT_FALSE(Has(block, "Property: \"Emissive\"")) << block;
        EXPECT_TRUE(Has(BlockOf(text, "Material: \"Material::original\""), "Property: \"Emissive\""));
    }
}

TEST(WriterFbx6Textures, FileTexturesCarryTheirFieldsAndInstancesOnlyTheirChanges) {
    Manager m;
    UniqueTempDir dir("fbx6-textures");
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxFileTexture* copy = FbxFileTexture::Create(scene, "copy");
    FbxFileTexture* wood = FbxFileTexture::Create(scene, "wood");
    // In the output folder: the videos made for the textures name the same
    // relative file.
    const std::string file = dir.File("wood.png");
    wood->SetFileName(file.c_str());
    wood->SetRelativeFileName("wood.png");
    wood->SetMediaName("woodclip");
    wood->SetUVTranslation(FbxVector2(0.5, 0.25));
    wood->SetUVScaling(FbxVector2(2, 3));
    wood->SetAlphaSource(FbxTexture::eBlack);
    ASSERT_TRUE(copy->SetReferenceTo(wood));
    copy->SetFileName(file.c_str());
    copy->SetRelativeFileName("wood.png");
    copy->SetMediaName("woodclip");
    copy->SetUVTranslation(FbxVector2(0.5, 0.25));
    copy->SetUVScaling(FbxVector2(2, 3));
    copy->SetAlphaSource(FbxTexture::eRGBIntensity);
    FbxProceduralTexture::Create(scene, "noise");

    const std::string text = Write(*m.m, scene, dir.File("textures.fbx"));
    const std::string full = BlockOf(text, "Texture: \"Texture::wood\"");
    for (const char* field :
         {"Type: \"TextureVideoClip\"", "Version: 202", "TextureName: \"Texture::wood\"", "Media: \"Video::woodclip\"",
          "RelativeFilename: \"wood.png\"", "ModelUVTranslation: 0.5, 0.25", "ModelUVScaling: 2, 3",
          "Texture_Alpha_Source: \"Alpha_Black\"", "Cropping: 0, 0, 0, 0"})
        EXPECT_TRUE(Has(full, field)) << field << "\n" << full;
    EXPECT_TRUE(Has(full, "FileName: \"" + file + "\"")) << full;
    const std::string instance = BlockOf(text, "Texture: \"Texture::copy\"");
    EXPECT_LT(text.find("Texture: \"Texture::wood\""), text.find("Texture: \"Texture::copy\""));
    EXPECT_TRUE(Has(instance, "Version: 202")) << instance;
    EXPECT_TRUE(Has(instance, "TextureName: \"Texture::copy\""));
    EXPECT_TRUE(Has(instance, "Texture_Alpha_Source: \"RGB_Intensity\""));
    for (const char* field : {"Type:", "Media:", "FileName:", "RelativeFilename:", "ModelUV", "Cropping:"})
        EXPECT_FALSE(Has(instance, field)) << field << "\n" << instance;
    EXPECT_FALSE(Has(text, "::noise\"")) << text;
}

TEST(WriterFbx6Textures, LayeredTexturesKeepTheirBlendModes) {
    Manager m;
    UniqueTempDir dir("fbx6-layered");
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxLayeredTexture* layered = FbxLayeredTexture::Create(scene, "stack");
    FbxFileTexture* a = FbxFileTexture::Create(scene, "a");
    FbxFileTexture* b = FbxFileTexture::Create(scene, "b");
    layered->ConnectSrcObject(a);
    layered->ConnectSrcObject(b);
    ASSERT_TRUE(layered->SetTextureBlendMode(0, FbxTexture::eAdditive));
    ASSERT_TRUE(layered->SetTextureBlendMode(1, FbxTexture::eModulate));
    const std::string text = Write(*m.m, scene, dir.File("layered.fbx"));
    const std::string block = BlockOf(text, "LayeredTexture: \"LayeredTexture::stack\"");
    EXPECT_TRUE(Has(block, "\t\tLayeredTexture: 100\n")) << block;
    EXPECT_FALSE(Has(block, "Version:")) << block;
    std::string error;
    FbxScene* back = ReadScene(m.m, dir.File("layered.fbx"), &error);
    ASSERT_NE(back, nullptr) << error;
    ASSERT_EQ(back->GetSrcObjectCount<FbxLayeredTexture>(), 1);
    FbxLayeredTexture* read = back->GetSrcObject<FbxLayeredTexture>(0);
    ASSERT_EQ(read->GetSrcObjectCount<FbxTexture>(), 2);
    FbxTexture::EBlendMode mode = FbxTexture::eOver;
    EXPECT_TRUE(read->GetTextureBlendMode(0, mode));
    EXPECT_EQ(mode, FbxTexture::eAdditive);
    EXPECT_TRUE(read->GetTextureBlendMode(1, mode));
    EXPECT_EQ(mode, FbxTexture::eModulate);
}

TEST(WriterFbx6Videos, FileNamesAreTakenFromTheOutputFolder) {
    Manager m;
    UniqueTempDir dir("fbx6-videos");
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxVideo* relative = FbxVideo::Create(scene, "relative");
    relative->SetRelativeFileName("clips/walk.avi");
    FbxVideo* absolute = FbxVideo::Create(scene, "absolute");
    absolute->SetFileName(dir.File("media/run.avi").c_str());
    // An instance holds only its properties; its original's names are its.
    FbxVideo* instance = FbxVideo::Create(scene, "instance");
    ASSERT_TRUE(instance->SetReferenceTo(absolute));
    const std::string text = Write(*m.m, scene, dir.File("videos.fbx"));
    const std::string copy = BlockOf(text, "Video: \"Video::instance\"");
    EXPECT_TRUE(Has(copy, "Properties60:")) << copy;
    for (const char* field : {"Type:", "UseMipMap:", "Filename:"}) EXPECT_FALSE(Has(copy, field)) << field << copy;
    const std::string joined = std::filesystem::path(dir.File("clips/walk.avi")).lexically_normal().generic_string();
    EXPECT_STREQ(relative->GetFileName().Buffer(), joined.c_str());
    const std::string walk = BlockOf(text, "Video: \"Video::relative\"");
    EXPECT_TRUE(Has(walk, "Type: \"Clip\"")) << walk;
    EXPECT_TRUE(Has(walk, "Filename: \"" + joined + "\"")) << walk;
    EXPECT_TRUE(Has(walk, "RelativeFilename: \"clips/walk.avi\"")) << walk;
    const std::string run = BlockOf(text, "Video: \"Video::absolute\"");
    EXPECT_TRUE(Has(run, "RelativeFilename: \"media/run.avi\"")) << run;
    EXPECT_STREQ(absolute->GetRelativeFileName().Buffer(), "media/run.avi");
    // Written into memory, there is no folder to be relative to.
    FbxVideo* kept = FbxVideo::Create(scene, "kept");
    kept->SetFileName("/media/kept.avi");
    kept->SetRelativeFileName("kept.avi");
    FbxStatus status;
    FbxWriterFbx6 memory(*m.m, nullptr, FbxWriterFbx6::eASCII, 0, status);
    ASSERT_TRUE(memory.FileCreateInMemory() && memory.Write(scene) && memory.FileClose()) << status.GetErrorString();
    const std::vector<uint8_t> bytes = memory.TakeMemoryFile();
    EXPECT_TRUE(Has(BlockOf(std::string(bytes.begin(), bytes.end()), "Video: \"Video::kept\""),
                    "RelativeFilename: \"kept.avi\""));
    EXPECT_STREQ(kept->GetRelativeFileName().Buffer(), "kept.avi");
    // Embedding is for binary files: a text file names the media only.
    FbxIOSettings settings;
    settings.SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", true);
    const std::string ascii = Write(*m.m, scene, dir.File("videos_ascii.fbx"), FbxWriterFbx6::eASCII, &settings);
    for (const char* field : {"OriginalFormat", "OriginalFilename", "Content:"})
        EXPECT_FALSE(Has(ascii, field)) << field;
}

TEST(WriterFbx6Videos, BinaryFilesEmbedTheMediaOrReportItMissing) {
    Manager m;
    UniqueTempDir dir("fbx6-embed");
    { std::ofstream(dir.File("frame.png"), std::ios::binary) << "FRAMEBYTES"; }
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxVideo* present = FbxVideo::Create(scene, "present");
    present->SetFileName(dir.File("frame.png").c_str());
    FbxVideo* missing = FbxVideo::Create(scene, "missing");
    missing->SetFileName(dir.File("gone.png").c_str());
    FbxUserNotification notes;
    m.m->SetUserNotification(&notes);
    FbxIOSettings settings;
    settings.SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", true);
    const std::string bytes = Write(*m.m, scene, dir.File("embedded.fbx"), FbxWriterFbx6::eBINARY, &settings);
    m.m->SetUserNotification(nullptr);
    ASSERT_FALSE(bytes.empty());
    EXPECT_TRUE(Has(bytes, "FRAMEBYTES"));
    EXPECT_TRUE(Has(bytes, "OriginalFilename"));
    const FbxUserNotification::Entry* entry = notes.FindEntry(6);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->details.size(), 1u);
    EXPECT_STREQ(entry->details[0].Buffer(), dir.File("gone.png").c_str());

    FbxIO io;
    ASSERT_TRUE(io.ProjectOpenMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(io.FieldReadBegin("Objects") && io.FieldReadBlockBegin());
    std::vector<std::pair<std::string, int>> contents;
    for (int i = 0; i < io.FieldGetInstanceCount("Video"); i++) {
        ASSERT_TRUE(io.FieldReadBegin("Video"));
        const std::string name = io.FieldReadC();
        ASSERT_TRUE(io.FieldReadBlockBegin());
        contents.emplace_back(name, io.FieldGetInstanceCount("Content"));
        EXPECT_EQ(io.FieldReadI("Version", 0), 101) << name;
        io.FieldReadBlockEnd();
        io.FieldReadEnd();
    }
    EXPECT_EQ(contents, (std::vector<std::pair<std::string, int>>{{"Video::present", 1}, {"Video::missing", 0}}));
}

TEST(WriterFbx6Bindings, TablesFillTheirRelativeAddressAndEmbedWhatIsNotSkipped) {
    Manager m;
    UniqueTempDir dir("fbx6-bindings");
    { std::ofstream(dir.File("shader.xml"), std::ios::binary) << "SHADERTEXT"; }
    const struct {
        const char* name;
        const char* relative;
        bool skip_absolute;
        const char* expected_relative;
        int versions;
        bool embedded;
    } cases[] = {{"absolute only", "", false, "shader.xml", 2, true},
                 {"both kept", "keep/me.xml", false, "keep/me.xml", 2, true},
                 {"skipped", "", true, "shader.xml", 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FbxScene* scene = FbxScene::Create(m.m, "s");
        FbxBindingTable* table = FbxBindingTable::Create(scene, "table");
        table->DescAbsoluteURL.Set(FbxString(dir.File("shader.xml").c_str()));
        table->DescRelativeURL.Set(FbxString(c.relative));
        FbxBindingTableEntry& entry = table->AddNewEntry();
        entry.SetSource("diffuse");
        entry.SetDestination("color");
        FbxBindingOperator* op = FbxBindingOperator::Create(scene, "op");
        op->AddNewEntry().SetSource("uv");
        FbxIOSettings settings;
        settings.SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", true);
        settings.SetStringList(
            "Export|AdvOptGrp|Fbx|Embedded_Skipped_Properties",
            c.skip_absolute ? std::vector<std::string>{"DescAbsoluteURL"} : std::vector<std::string>{"thumbnail"});
        const std::string bytes = Write(*m.m, scene, dir.File("bindings.fbx"), FbxWriterFbx6::eBINARY, &settings);
        EXPECT_STREQ(table->DescRelativeURL.Get().Buffer(), c.expected_relative);
        FbxIO io;
        ASSERT_TRUE(io.ProjectOpenMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        ASSERT_TRUE(io.FieldReadBegin("Objects") && io.FieldReadBlockBegin());
        ASSERT_TRUE(io.FieldReadBegin("BindingTable") && io.FieldReadBlockBegin());
        EXPECT_EQ(io.FieldGetInstanceCount("Version"), c.versions);
        EXPECT_EQ(io.FieldGetInstanceCount("File"), c.embedded ? 1 : 0);
        ASSERT_TRUE(io.FieldReadBegin("Entry"));
        EXPECT_STREQ(io.FieldReadC(), "diffuse");
        io.FieldReadC();
        EXPECT_STREQ(io.FieldReadC(), "color");
        io.FieldReadEnd();
        io.FieldReadBlockEnd();
        io.FieldReadEnd();
        EXPECT_TRUE(io.FieldReadBegin("BindingOperator"));
        scene->Destroy();
    }
}

TEST(WriterFbx6Objects, SmallerKindsReadBack) {
    Manager m;
    UniqueTempDir dir("fbx6-objects");
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxGenericNode* generic = FbxGenericNode::Create(scene, "helper");
    FbxProperty::Create(generic, FbxDoubleDT(), "weight").Set(2.5);
    FbxContainer::Create(scene, "box");
    FbxImplementation* implementation = FbxImplementation::Create(scene, "impl");
    implementation->RenderAPI.Set("OpenGL");
    // A cache no deformer uses is not written.
    FbxCache* cache = FbxCache::Create(scene, "points");
    cache->SetCacheFileName("points.mc", dir.File("points.mc").c_str());
    FbxNode* node = FbxNode::Create(scene, "cloth");
    scene->GetRootNode()->AddChild(node);
    FbxMesh* mesh = FbxMesh::Create(scene, "cloth");
    mesh->InitControlPoints(3);
    node->SetNodeAttribute(mesh);
    FbxVertexCacheDeformer* deformer = FbxVertexCacheDeformer::Create(scene, "cached");
    deformer->SetCache(cache);
    mesh->AddDeformer(deformer);
    FbxGeometryWeightedMap* map = FbxGeometryWeightedMap::Create(scene, "map");
    FbxWeightedMapping values(3, 2);
    values.Add(0, 1, 0.25);
    values.Add(2, 0, 0.5);
    values.Add(2, 1, 0.75);
    map->SetValues(&values);

    const std::string text = Write(*m.m, scene, dir.File("objects.fbx"));
    EXPECT_TRUE(Has(text, "IndexMapping: 0, 1, 1, 0.25\n")) << text;
    EXPECT_TRUE(Has(text, "IndexMapping: 2, 2, 0, 0.5, 1, 0.75\n")) << text;
    EXPECT_FALSE(Has(text, "IndexMapping: 1,")) << text;
    std::string error;
    FbxScene* back = ReadScene(m.m, dir.File("objects.fbx"), &error);
    ASSERT_NE(back, nullptr) << error;
    ASSERT_EQ(back->GetSrcObjectCount<FbxGenericNode>(), 1);
    EXPECT_EQ(back->GetSrcObject<FbxGenericNode>(0)->FindProperty("weight").Get<double>(), 2.5);
    ASSERT_EQ(back->GetSrcObjectCount<FbxContainer>(), 1);
    EXPECT_STREQ(back->GetSrcObject<FbxContainer>(0)->GetName(), "box");
    ASSERT_EQ(back->GetSrcObjectCount<FbxImplementation>(), 1);
    EXPECT_STREQ(back->GetSrcObject<FbxImplementation>(0)->RenderAPI.Get().Buffer(), "OpenGL");
    ASSERT_EQ(back->GetSrcObjectCount<FbxCache>(), 1);
    FbxString relative, absolute;
    back->GetSrcObject<FbxCache>(0)->GetCacheFileName(relative, absolute);
    EXPECT_STREQ(relative.Buffer(), "points.mc");
    ASSERT_EQ(back->GetSrcObjectCount<FbxGeometryWeightedMap>(), 1);
    const FbxWeightedMapping* read = back->GetSrcObject<FbxGeometryWeightedMap>(0)->GetValues();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetElementCount(FbxWeightedMapping::eSource), 3);
    EXPECT_EQ(read->GetElementCount(FbxWeightedMapping::eDestination), 2);
    ASSERT_EQ(read->GetRelationCount(FbxWeightedMapping::eSource, 2), 2);
    EXPECT_EQ(read->GetRelation(FbxWeightedMapping::eSource, 2, 1).weight, 0.75);
    EXPECT_EQ(read->GetRelationCount(FbxWeightedMapping::eSource, 1), 0);
}

TEST(WriterFbx6Objects, ClustersWriteTheirModeAndPosesTheirLocalFlags) {
    Manager m;
    UniqueTempDir dir("fbx6-clusters");
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxNode* body = FbxNode::Create(scene, "body");
    FbxNode* bone = FbxNode::Create(scene, "bone");
    scene->GetRootNode()->AddChild(body);
    scene->GetRootNode()->AddChild(bone);
    FbxMesh* mesh = FbxMesh::Create(scene, "mesh");
    mesh->InitControlPoints(2);
    body->SetNodeAttribute(mesh);
    FbxSkin* skin = FbxSkin::Create(scene, "skin");
    mesh->AddDeformer(skin);
    const struct {
        const char* name;
        FbxCluster::ELinkMode mode;
        const char* field;
    } modes[] = {{"plain", FbxCluster::eNormalize, nullptr},
                 {"added", FbxCluster::eAdditive, "Mode: \"Additive\""},
                 {"whole", FbxCluster::eTotalOne, "Mode: \"Total1\""}};
    for (const auto& c : modes) {
        FbxCluster* cluster = FbxCluster::Create(scene, c.name);
        cluster->SetLink(bone);
        cluster->SetLinkMode(c.mode);
        cluster->AddControlPointIndex(1, 0.5);
        skin->AddCluster(cluster);
    }
    FbxPose* bind = FbxPose::Create(scene, "bind");
    bind->SetIsBindPose(true);
    bind->Add(bone, FbxAMatrix());
    FbxPose* rest = FbxPose::Create(scene, "rest");
    rest->SetIsBindPose(false);
    rest->Add(body, FbxAMatrix(), true);
    rest->Add(bone, FbxAMatrix(), false);

    const std::string text = Write(*m.m, scene, dir.File("clusters.fbx"));
    for (const auto& c : modes) {
        const std::string block = BlockOf(text, std::string("Deformer: \"SubDeformer::") + c.name + "\"");
        ASSERT_FALSE(block.empty()) << c.name << "\n" << text;
        if (c.field)
            EXPECT_TRUE(Has(block, c.field)) << block;
        else
            EXPECT_FALSE(Has(block, "Mode:")) << block;
        EXPECT_TRUE(Has(block, "Indexes: 1\n")) << block;
        EXPECT_TRUE(Has(block, "Weights: 0.5\n")) << block;
    }
    EXPECT_FALSE(Has(BlockOf(text, "Pose: \"Pose::bind\""), "Local")) << text;
    const std::string rest_block = BlockOf(text, "Pose: \"Pose::rest\"");
    EXPECT_TRUE(Has(rest_block, "Node: \"Model::body\"")) << rest_block;
    EXPECT_TRUE(Has(rest_block, "Local: 1")) << rest_block;
    EXPECT_TRUE(Has(rest_block, "Local: 0")) << rest_block;

    std::string error;
    FbxScene* back = ReadScene(m.m, dir.File("clusters.fbx"), &error);
    ASSERT_NE(back, nullptr) << error;
    std::vector<int> read_modes;
    for (int i = 0; i < back->GetSrcObjectCount<FbxCluster>(); i++)
        read_modes.push_back(back->GetSrcObject<FbxCluster>(i)->GetLinkMode());
    EXPECT_EQ(read_modes, (std::vector<int>{FbxCluster::eNormalize, FbxCluster::eAdditive, FbxCluster::eTotalOne}));
}

TEST(WriterFbx6Objects, DocumentsWriteOnlyPlainCollections) {
    Manager m;
    UniqueTempDir dir("fbx6-collections");
    FbxDocument* library = FbxDocument::Create(m.m, "library");
    FbxCollection::Create(library, "plain");
    FbxSelectionSet::Create(library, "derived");
    FbxImplementation::Create(library, "impl");
    const std::string text = Write(*m.m, library, dir.File("library.fbx"));
    EXPECT_TRUE(Has(text, "Collection: \"Collection::plain\"")) << text;
    EXPECT_FALSE(Has(text, "Collection: \"Collection::derived\"")) << text;
    EXPECT_TRUE(Has(text, "Implementation: \"Implementation::impl\"")) << text;
}

}  // namespace
