// The import and export options of the FBX readers and writers: each one
// turned off leaves out what it names, and only that.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx5.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;

namespace {

using fbx_file_test::Data;
using fbx_file_test::Manager;

// What a read scene holds, by kind.
struct Counts {
    int meshes = 0, stacks = 0, layers = 0, curve_nodes = 0, curves = 0, blend_shapes = 0, channels = 0, shapes = 0,
        materials = 0, material_elements = 0, textures = 0, videos = 0, skins = 0, clusters = 0, audio = 0,
        audio_layers = 0;
    // Materials made to carry a textured model's textures (named after the
    // model), not read from the file.
    int made_materials = 0;
    bool operator==(const Counts&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Counts& c) {
    return o << "meshes " << c.meshes << ", stacks " << c.stacks << ", layers " << c.layers << ", curve nodes "
             << c.curve_nodes << ", curves " << c.curves << ", blend shapes " << c.blend_shapes << ", channels "
             << c.channels << ", shapes " << c.shapes << ", materials " << c.materials << ", material elements "
             << c.material_elements << ", textures " << c.textures << ", videos " << c.videos << ", skins " << c.skins
             << ", clusters " << c.clusters << ", audio " << c.audio << ", audio layers " << c.audio_layers
             << ", made materials " << c.made_materials;
}

Counts CountsOf(FbxScene* scene) {
    Counts c;
    c.meshes = scene->GetSrcObjectCount<FbxMesh>();
    c.stacks = scene->GetSrcObjectCount<FbxAnimStack>();
    c.layers = scene->GetSrcObjectCount<FbxAnimLayer>();
    c.curve_nodes = scene->GetSrcObjectCount<FbxAnimCurveNode>();
    c.curves = scene->GetSrcObjectCount<FbxAnimCurve>();
    c.blend_shapes = scene->GetSrcObjectCount<FbxBlendShape>();
    c.channels = scene->GetSrcObjectCount<FbxBlendShapeChannel>();
    c.shapes = scene->GetSrcObjectCount<FbxShape>();
    c.materials = scene->GetSrcObjectCount<FbxSurfaceMaterial>();
    for (int i = 0; i < c.materials; i++) {
        FbxSurfaceMaterial* material = scene->GetSrcObject<FbxSurfaceMaterial>(i);
        for (int d = 0; d < material->GetDstObjectCount<FbxNode>(); d++)
            if (std::string(material->GetDstObject<FbxNode>(d)->GetName()) + "Mat" == material->GetName()) {
                c.made_materials++;
                break;
            }
    }
    for (int i = 0; i < c.meshes; i++)
        c.material_elements += scene->GetSrcObject<FbxMesh>(i)->GetElementMaterialCount();
    c.textures = scene->GetSrcObjectCount<FbxFileTexture>();
    c.videos = scene->GetSrcObjectCount<FbxVideo>();
    c.skins = scene->GetSrcObjectCount<FbxSkin>();
    c.clusters = scene->GetSrcObjectCount<FbxCluster>();
    c.audio = scene->GetSrcObjectCount<FbxAudio>();
    c.audio_layers = scene->GetSrcObjectCount<FbxAudioLayer>();
    return c;
}

// Reads a file with the options given turned off.
Counts ReadWithout(const std::string& path, const std::vector<std::string>& off) {
    Manager m;
    FbxIOSettings settings;
    for (const std::string& option : off) settings.SetBoolProp(option.c_str(), false);
    FbxStatus status;
    fbx_file_test::ProbedFbxReader reader(m.m, status);
    reader.SetIOSettings(&settings);
    FbxScene* scene = FbxScene::Create(m.m, "read");
    const bool ok = reader.FileOpen(path.c_str()) && reader.GetReadOptions(true) && reader.Read(scene);
    EXPECT_TRUE(ok) << status.GetErrorString();
    return ok ? CountsOf(scene) : Counts{};
}

struct ReadCase {
    const char* file;                       // under the test data, or written by the test
    std::vector<std::string> options;       // turned off together
    std::function<void(Counts&)> left_out;  // what the option takes away
};

void RunReadCases(const std::vector<ReadCase>& cases) {
    for (const ReadCase& c : cases) {
        std::string without;
        for (const std::string& o : c.options) without += " " + o;
        SCOPED_TRACE(std::string(c.file) + " without" + without);
        const std::string path = c.file[0] == '/' ? std::string(c.file) : Data(c.file);
        Counts expected = ReadWithout(path, {});
        c.left_out(expected);
        EXPECT_EQ(ReadWithout(path, c.options), expected);
    }
}

const char* const kImport = "Import|AdvOptGrp|FileFormat|Fbx|";
std::string ImportOption(const char* name) { return std::string(kImport) + name; }

void NoAnimation(Counts& c) { c.stacks = c.layers = c.curve_nodes = c.curves = 0; }

}  // namespace

// FBX 7 files (Blender's cube with an animated shape key) and FBX 6 (the
// writer's copy of Blender's animated camera).
TEST(FbxImportOptions, Fbx7And6ReadersLeaveOutWhatTheOptionsTurnOff) {
    const std::string fbx6 = testing::TempDir() + "/options_camera_fbx6.fbx";
    {
        Manager m;
        FbxStatus status;
        fbx_file_test::ProbedFbxReader reader(m.m, status);
        FbxScene* scene = FbxScene::Create(m.m, "camera");
        const std::string source = Data("blender_camera_anim.fbx");
        ASSERT_TRUE(reader.FileOpen(source.c_str()) && reader.GetReadOptions(true) && reader.Read(scene));
        FbxWriterFbx6 writer(*m.m, nullptr, FbxWriterFbx7::eASCII, 0, status);
        ASSERT_TRUE(writer.FileCreate(fbx6.c_str()) && writer.Write(scene) && writer.FileClose())
            << status.GetErrorString();
    }
    // Older FBX 7 files may keep a skin link in their geometry.
    const std::string linked = testing::TempDir() + "/options_linked_fbx7.fbx";
    {
        Manager m;
        FbxStatus status;
        fbx_file_test::ProbedFbxReader reader(m.m, status);
        FbxScene* scene = FbxScene::Create(m.m, "cube");
        const std::string source = Data("blender_cube.fbx");
        ASSERT_TRUE(reader.FileOpen(source.c_str()) && reader.GetReadOptions(true) && reader.Read(scene));
        FbxWriterFbx7 writer(*m.m, nullptr, FbxWriterFbx7::eASCII, 0, status);
        ASSERT_TRUE(writer.FileCreate(linked.c_str()) && writer.Write(scene) && writer.FileClose());
        std::ifstream in(linked, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string file = text.str();
        const size_t geometry = file.find("\"Mesh\" {\n", file.find("\tGeometry: "));
        ASSERT_NE(geometry, std::string::npos);
        file.insert(geometry + 9,
                    "\t\tLink: \"Model::Cube\" {\n\t\t\tIndexes: *2 {\n\t\t\t\ta: 0,1\n\t\t\t}\n"
                    "\t\t\tWeights: *2 {\n\t\t\t\ta: 1,0.5\n\t\t\t}\n\t\t}\n");
        std::ofstream(linked, std::ios::binary) << file;
    }
    ASSERT_EQ(ReadWithout(linked, {}).clusters, 1);
    ASSERT_GT(ReadWithout(fbx6, {}).curves, 0);
    ASSERT_GT(ReadWithout(Data("blender_shape_anim.fbx"), {}).shapes, 0);
    RunReadCases({
        // The take stays while sound may play in it.
        // The stack the audio option keeps gets a base layer of its own.
        {"blender_shape_anim.fbx",
         {ImportOption("Animation")},
         [](Counts& c) { NoAnimation(c), c.stacks = 1, c.layers = 1; }},
        {"blender_shape_anim.fbx", {ImportOption("Animation"), ImportOption("Audio")}, NoAnimation},
        // The curve node of the shape's percentage stays, with its curve,
        // in its layer, driving nothing. Read with the shape, the base's
        // curve node of the same percentage (the property named like the
        // shape) is folded into the channel's; left without it, that curve
        // node stays on the base. Its shape record is then a geometry of the
        // class of its type and sub-type (a shape) holding its properties
        // alone.
        {"blender_shape_anim.fbx",
         {ImportOption("Shape")},
         [](Counts& c) {
             c.blend_shapes = c.channels = 0;
             c.curve_nodes += 1;
         }},
        {fbx6.c_str(), {ImportOption("Animation")}, NoAnimation},
        {linked.c_str(), {ImportOption("Link")}, [](Counts& c) { c.skins = c.clusters = 0; }},
    });
}

// The old layout (FBX 5.0) keeps materials, textures, skin links and shapes
// in the model; its takes follow the general animation switch only. Without
// the file's materials the textured model wears materials made for its
// textures.
TEST(FbxImportOptions, Fbx5ReaderLeavesOutWhatTheOptionsTurnOff) {
    const char* file = "fbx5/handwritten_fbx50.fbx";
    const Counts all = ReadWithout(Data(file), {});
    ASSERT_EQ(all.materials, 2);
    ASSERT_EQ(all.material_elements, 1);
    ASSERT_EQ(all.textures, 2);
    ASSERT_EQ(all.skins, 1);
    ASSERT_EQ(all.clusters, 1);
    ASSERT_EQ(all.shapes, 1);
    ASSERT_EQ(all.stacks, 1);
    RunReadCases({
        {file, {ImportOption("Material")}, [](Counts& c) { c.made_materials = c.materials; }},
        {file, {ImportOption("Texture")}, [](Counts& c) { c.textures = c.videos = 0; }},
        {file, {ImportOption("Link")}, [](Counts& c) { c.skins = c.clusters = 0; }},
        {file, {ImportOption("Shape")}, [](Counts& c) { c.blend_shapes = c.channels = c.shapes = 0; }},
        {file, {"Import|IncludeGrp|Animation"}, NoAnimation},
        {file, {ImportOption("Animation")}, [](Counts&) {}},
    });
}

// Before the read, the old layout's counts as the importer shows them.
TEST(FbxImportOptions, Fbx5ReadOptionsTellTheFilesCounts) {
    Manager m;
    FbxIOSettings settings;
    settings.SetBoolProp(ImportOption("Template").c_str(), true);
    FbxStatus status;
    fbx_file_test::ProbedFbxReader reader(m.m, status);
    reader.SetIOSettings(&settings);
    ASSERT_TRUE(reader.FileOpen(Data("fbx5/handwritten_fbx50.fbx").c_str()));
    ASSERT_TRUE(reader.GetReadOptions(true));
    EXPECT_FALSE(settings.GetBoolProp(ImportOption("Template").c_str(), true));
    EXPECT_EQ(settings.GetIntProp(ImportOption("Model_Count").c_str(), -1), 3);
    EXPECT_EQ(settings.GetIntProp(ImportOption("Media_Count").c_str(), -1), 2);
    EXPECT_EQ(settings.GetIntProp(ImportOption("Character_Count").c_str(), -1), 0);
    FbxScene* scene = FbxScene::Create(m.m, "read");
    ASSERT_TRUE(reader.Read(scene)) << status.GetErrorString();
    EXPECT_EQ(scene->GetSrcObjectCount<FbxMesh>(), 1);
    EXPECT_EQ(scene->GetSrcObjectCount<FbxFileTexture>(), 2);
}

namespace {

// A mesh under a node animated in x, and a take that carries a sound.
FbxScene* AnimatedScene(FbxManager* m, bool with_audio) {
    FbxScene* scene = FbxScene::Create(m, "scene");
    FbxNode* node = fbx_file_test::AddTriangleBox(scene);
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
    FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Base Layer");
    stack->Add(layer);
    FbxAnimCurveNode* curve_node = node->LclTranslation.GetCurveNode(layer, true);
    EXPECT_NE(curve_node, nullptr);
    FbxAnimCurve* curve = curve_node->CreateCurve(curve_node->GetName(), 0U);
    curve->KeyModifyBegin();
    FbxTime t;
    t.SetSecondDouble(0);
    curve->KeySetValue(curve->KeyAdd(t), 0.f);
    t.SetSecondDouble(1);
    curve->KeySetValue(curve->KeyAdd(t), 5.f);
    curve->KeyModifyEnd();
    stack->SetLocalTimeSpan(FbxTimeSpan(FbxTime(0), t));
    if (with_audio) {
        FbxAudioLayer* sound = FbxAudioLayer::Create(scene, "Sound");
        FbxAudio* clip = FbxAudio::Create(scene, "Click");
        clip->SetFileName("click.wav");
        sound->Add(clip);
        stack->Add(sound);
    }
    return scene;
}

// Writes the scene with the options given false, then reads the file back.
Counts WriteAndRead(bool six, bool with_audio, const std::vector<const char*>& off, std::string* text) {
    const std::string path = testing::TempDir() + "/options_written.fbx";
    {
        Manager m;
        FbxScene* scene = AnimatedScene(m.m, with_audio);
        FbxIOSettings settings;
        for (const char* option : off) settings.SetBoolProp(option, false);
        FbxStatus status;
        std::unique_ptr<FbxWriter> writer(
            six ? static_cast<FbxWriter*>(new FbxWriterFbx6(*m.m, nullptr, FbxWriterFbx7::eASCII, 0, status))
                : new FbxWriterFbx7(*m.m, nullptr, FbxWriterFbx7::eASCII, 0, status));
        writer->SetIOSettings(&settings);
        EXPECT_TRUE(writer->FileCreate(path.c_str()) && writer->Write(scene) && writer->FileClose())
            << status.GetErrorString();
        // The scene the writer had keeps everything it held.
        EXPECT_EQ(scene->GetSrcObjectCount<FbxAnimCurve>(), 1);
        EXPECT_EQ(scene->GetSrcObjectCount<FbxAudio>(), with_audio ? 1 : 0);
    }
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    *text = s.str();
    return ReadWithout(path, {});
}

}  // namespace

TEST(FbxExportOptions, WritersLeaveOutWhatTheOptionsTurnOff) {
    struct Case {
        bool six, audio;
        std::vector<const char*> off;
        std::function<void(Counts&)> left_out;
        std::vector<const char*> absent;  // from the file's text
    };
    auto no_animation = [](Counts& c) { c.stacks = c.layers = c.curve_nodes = c.curves = 0; };
    const std::vector<Case> cases = {
        {false,
         true,
         {"Export|AdvOptGrp|Fbx|Animation"},
         // The take stays for its sound, with an empty first layer.
         [](Counts& c) { c.curve_nodes = c.curves = 0; },
         {"AnimationCurve:", "Takes:"}},
        {false, false, {"Export|AdvOptGrp|Fbx|Animation"}, no_animation, {"AnimationStack:", "AnimationCurve:"}},
        {false, true, {"Export|AdvOptGrp|Fbx|Audio"}, [](Counts& c) { c.audio = c.audio_layers = 0; }, {"Audio:"}},
        {false,
         true,
         {"Export|AdvOptGrp|Fbx|Animation", "Export|AdvOptGrp|Fbx|Audio"},
         [&](Counts& c) { no_animation(c), c.audio = c.audio_layers = 0; },
         {"AnimationStack:", "Audio"}},
        {false, false, {"Export|AdvOptGrp|Fbx|Model"}, [](Counts& c) { c.meshes = 0; }, {"Geometry:"}},
        {true, false, {"Export|AdvOptGrp|Fbx|Animation"}, no_animation, {"Takes:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.six ? "FBX 6" : "FBX 7") + (c.audio ? " with audio" : "") + " without " + c.off[0] +
                     (c.off.size() > 1 ? " and more" : ""));
        std::string all_text, text;
        Counts expected = WriteAndRead(c.six, c.audio, {}, &all_text);
        ASSERT_GT(expected.curves, 0);
        for (const char* absent : c.absent) ASSERT_NE(all_text.find(absent), std::string::npos) << absent;
        c.left_out(expected);
        EXPECT_EQ(WriteAndRead(c.six, c.audio, c.off, &text), expected);
        for (const char* absent : c.absent) EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    }
}

// Before the read the FBX 7 and 6 readers tell the importer the file's
// model count and whether it is a template.
TEST(FbxImportOptions, ReadOptionsTellTheModelCountAndTemplates) {
    for (const bool six : {false, true})
        for (const bool is_template : {false, true}) {
            SCOPED_TRACE(std::string(six ? "FBX 6" : "FBX 7") + (is_template ? ", template" : ""));
            const std::string path = testing::TempDir() + "/options_template.fbx";
            {
                Manager m;
                FbxScene* scene = AnimatedScene(m.m, false);
                FbxNode* marker = FbxNode::Create(scene, is_template ? "Rig:~fbxexport~" : "Rig:~fbxexport~2");
                scene->GetRootNode()->AddChild(marker);
                FbxStatus status;
                std::unique_ptr<FbxWriter> writer(
                    six ? static_cast<FbxWriter*>(new FbxWriterFbx6(*m.m, nullptr, FbxWriterFbx7::eASCII, 0, status))
                        : new FbxWriterFbx7(*m.m, nullptr, FbxWriterFbx7::eBINARY, 0, status));
                ASSERT_TRUE(writer->FileCreate(path.c_str()) && writer->Write(scene) && writer->FileClose())
                    << status.GetErrorString();
            }
            Manager m;
            FbxIOSettings settings;
            settings.SetBoolProp(ImportOption("Template").c_str(), !is_template);
            FbxStatus status;
            fbx_file_test::ProbedFbxReader reader(m.m, status);
            reader.SetIOSettings(&settings);
            ASSERT_TRUE(reader.FileOpen(path.c_str()));
            EXPECT_FALSE(reader.GetReadOptions(false));
            ASSERT_TRUE(reader.GetReadOptions(true));
            EXPECT_EQ(settings.GetBoolProp(ImportOption("Template").c_str(), !is_template), is_template);
            EXPECT_EQ(settings.GetIntProp(ImportOption("Model_Count").c_str(), -1), 2);
            EXPECT_FALSE(settings.GetBoolProp(ImportOption("Password_Enable").c_str(), true));
            // The scan leaves the read whole.
            FbxScene* scene = FbxScene::Create(m.m, "read");
            ASSERT_TRUE(reader.Read(scene)) << status.GetErrorString();
            EXPECT_EQ(scene->GetSrcObjectCount<FbxMesh>(), 1);
            EXPECT_EQ(scene->GetRootNode()->GetChildCount(), 2);
        }
}
