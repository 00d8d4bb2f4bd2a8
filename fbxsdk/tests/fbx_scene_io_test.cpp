#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;

namespace {

using fbx_file_test::Data;
using fbx_file_test::Manager;

std::string Temp(const std::string& name) { return testing::TempDir() + "/" + name; }

std::string ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// What a progress callback heard; it cancels once past `cancel_above`.
struct Heard {
    std::vector<float> percentages;
    std::vector<std::string> texts;
    float cancel_above = 1000;
    static bool Callback(void* args, float percentage, const char* status) {
        auto* h = static_cast<Heard*>(args);
        h->percentages.push_back(percentage);
        h->texts.emplace_back(status ? status : "");
        return percentage <= h->cancel_above;
    }
    bool Rising() const {
        for (size_t i = 1; i < percentages.size(); i++)
            if (percentages[i] < percentages[i - 1]) return false;
        return true;
    }
    bool Holds(const char* text) const {
        for (const std::string& t : texts)
            if (t == text) return true;
        return false;
    }
};

FbxScene* Import(FbxManager* m, const std::string& path, Heard& heard, std::string& error) {
    FbxImporter* importer = FbxImporter::Create(m, "");
    importer->SetProgressCallback(&Heard::Callback, &heard);
    FbxScene* scene = FbxScene::Create(m, "imported");
    const bool ok = importer->Initialize(path.c_str()) && importer->Import(scene);
    error = importer->GetStatus().GetErrorString();
    importer->Destroy();
    return ok ? scene : nullptr;
}

bool Export(FbxManager* m, FbxScene* scene, const std::string& path, int format, Heard& heard, std::string& error) {
    FbxExporter* exporter = FbxExporter::Create(m, "");
    exporter->SetProgressCallback(&Heard::Callback, &heard);
    const bool ok = exporter->Initialize(path.c_str(), format) && exporter->Export(scene);
    error = exporter->GetStatus().GetErrorString();
    exporter->Destroy();
    return ok;
}

// An FBX 6 file held in memory, read by the FBX 7 reader.
using Fbx6Text = fbx_file_test::TextRead;

std::string Fbx6(const std::string& objects, const std::string& connections) {
    return fbx_file_test::WithFbx6Definitions(
        "; FBX 6.1.0 project file\nFBXHeaderExtension:  {\n FBXHeaderVersion: 1003\n FBXVersion: 6100\n}\n"
        "Objects:  {\n" +
        objects + "}\nConnections:  {\n" + connections + "}\n");
}

FbxDouble3 Vec(const FbxObject* o, const char* name) {
    FbxDouble3 v;
    o->FindProperty(name).Get(&v, eFbxDouble3);
    return v;
}

void ExpectVec(const FbxDouble3& v, double x, double y, double z) {
    EXPECT_DOUBLE_EQ(v[0], x);
    EXPECT_DOUBLE_EQ(v[1], y);
    EXPECT_DOUBLE_EQ(v[2], z);
}

int CountNodes(FbxNode* n) {
    int count = 1;
    for (int i = 0; i < n->GetChildCount(); i++) count += CountNodes(n->GetChild(i));
    return count;
}

}  // namespace

// Producer cameras stored as models move into the camera settings: their
// nodes leave the scene, the settings' cameras take their values (the
// explicit view fields winning over the properties), and a model of a
// producer name that is no camera stays.
TEST(ProducerCameras, TopLevelCameraModelsMoveIntoTheCameraSettings) {
    const std::string objects =
        "Model: \"Model::Producer Top\", \"Camera\" {\n Version: 232\n Properties60:  {\n"
        "  Property: \"Position\", \"Vector\", \"\",9,9,9\n  Property: \"FocalLength\", \"Number\", \"A+\",77\n"
        " }\n Position: 0,4000,0\n Up: 0,0,-1\n LookAt: 0,0,0\n}\n"
        "Model: \"Model::Producer Front\", \"Null\" {\n Version: 232\n}\n"
        "Model: \"Model::Eye\", \"Camera\" {\n Version: 232\n Properties60:  {\n"
        "  Property: \"Position\", \"Vector\", \"\",1,2,3\n }\n Position: 5,5,5\n}\n"
        "Model: \"Model::Producer Left\", \"Camera\" {\n Version: 232\n Position: -4000,0,0\n}\n";
    const std::string connections =
        "Connect: \"OO\", \"Model::Eye\", \"Model::Scene\"\n"
        "Connect: \"OO\", \"Model::Producer Front\", \"Model::Scene\"\n"
        "Connect: \"OO\", \"Model::Producer Left\", \"Model::Scene\"\n";
    Fbx6Text t(Fbx6(objects, connections));
    ASSERT_NE(t.scene, nullptr) << t.status.GetErrorString();
    EXPECT_EQ(t.scene->FindNodeByName("Producer Top"), nullptr);
    EXPECT_EQ(t.scene->FindNodeByName("Producer Left"), nullptr);
    ASSERT_NE(t.scene->FindNodeByName("Producer Front"), nullptr);
    ASSERT_NE(t.scene->FindNodeByName("Eye"), nullptr);
    // Root, "Eye" and the null.
    EXPECT_EQ(CountNodes(t.scene->GetRootNode()), 3);
    FbxGlobalCameraSettings& settings = t.scene->GetGlobalCameraSettings();
    FbxCamera* top = settings.GetCameraProducerTop();
    ASSERT_NE(top, nullptr);
    ExpectVec(Vec(top, "Position"), 0, 4000, 0);
    ExpectVec(Vec(top, "UpVector"), 0, 0, -1);
    EXPECT_DOUBLE_EQ(top->FindProperty("FocalLength").Get<double>(), 77);
    ASSERT_NE(top->GetNode(), nullptr);
    ExpectVec(top->GetNode()->LclTranslation.Get(), 0, 4000, 0);
    ExpectVec(Vec(settings.GetCameraProducerLeft(), "Position"), -4000, 0, 0);
    // An ordinary camera's properties say more than its fields.
    ExpectVec(Vec(t.scene->FindNodeByName("Eye")->GetCamera(), "Position"), 1, 2, 3);
    // No camera of the scene is left without its node.
    for (int i = 0; i < t.scene->GetSrcObjectCount<FbxCamera>(); i++)
        EXPECT_NE(t.scene->GetSrcObject<FbxCamera>(i)->GetNode(), nullptr)
            << t.scene->GetSrcObject<FbxCamera>(i)->GetName();
}

// With the keep option the objects connected to a producer camera's model
// (here a material) follow it to the settings' node.
TEST(ProducerCameras, KeptSourceObjectsFollowTheCamera) {
    const std::string objects =
        "Model: \"Model::Producer Perspective\", \"Camera\" {\n Version: 232\n Position: 1,2,3\n}\n"
        "Material: \"Material::Paint\", \"\" {\n Version: 102\n}\n";
    const std::string connections = "Connect: \"OO\", \"Material::Paint\", \"Model::Producer Perspective\"\n";
    for (bool keep : {false, true}) {
        FbxIOSettings settings;
        settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|KeepProducerCamSrcObj", keep);
        Fbx6Text t(Fbx6(objects, connections), &settings);
        ASSERT_NE(t.scene, nullptr) << t.status.GetErrorString();
        FbxNode* node = t.scene->GetGlobalCameraSettings().GetCameraProducerPerspective()->GetNode();
        ExpectVec(node->LclTranslation.Get(), 1, 2, 3);
        EXPECT_EQ(node->GetSrcObjectCount<FbxSurfaceMaterial>(), keep ? 1 : 0) << keep;
        EXPECT_EQ(t.scene->FindNodeByName("Producer Perspective"), nullptr);
    }
}

// An import tells its callback how far it has got, object by object, up to
// 100 percent; an export of the scene does the same.
TEST(Progress, ImportAndExportReportTheirStepsUpToTheEnd) {
    Manager m;
    Heard in;
    std::string error;
    FbxScene* scene = Import(m.m, Data("blender_skinned.fbx"), in, error);
    ASSERT_NE(scene, nullptr) << error;
    // One step per object and connection, then the end.
    EXPECT_GT(in.percentages.size(), 20u);
    EXPECT_TRUE(in.Rising());
    EXPECT_GT(in.percentages[in.percentages.size() / 2], 0.0f);
    EXPECT_LT(in.percentages[in.percentages.size() / 2], 100.0f);
    EXPECT_FLOAT_EQ(in.percentages.back(), 100.0f);
    FbxNode* any_node = scene->GetRootNode()->GetChild(0);
    ASSERT_NE(any_node, nullptr);
    EXPECT_TRUE(in.Holds(any_node->GetName()));
    for (int format : {0, 1}) {
        Heard out;
        ASSERT_TRUE(Export(m.m, scene, Temp("progress.fbx"), format, out, error)) << error;
        EXPECT_GT(out.percentages.size(), 10u) << format;
        EXPECT_TRUE(out.Rising()) << format;
        EXPECT_LT(out.percentages.front(), 100.0f) << format;
        EXPECT_FLOAT_EQ(out.percentages.back(), 100.0f) << format;
        EXPECT_TRUE(out.Holds(any_node->GetName())) << format;
    }
}

// A relative file name is taken from the current folder with its "." and
// ".." resolved first, so a folder it passes through need not exist.
TEST(FileNames, ARelativeNameIsResolvedAgainstTheCurrentFolder) {
    Manager m;
    Heard in;
    std::string error;
    FbxScene* scene = Import(m.m, Data("blender_skinned.fbx"), in, error);
    ASSERT_NE(scene, nullptr) << error;
    const std::filesystem::path here = std::filesystem::current_path();
    const std::filesystem::path dir = Temp("relative_names");
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    for (int format : {0, 1}) {
        std::filesystem::remove(dir / "relative.fbx");
        Heard out, back;
        EXPECT_TRUE(Export(m.m, scene, "missing/../relative.fbx", format, out, error)) << format << " " << error;
        EXPECT_TRUE(std::filesystem::exists(dir / "relative.fbx")) << format;
        FbxScene* read = Import(m.m, "relative.fbx", back, error);
        EXPECT_NE(read, nullptr) << format << " " << error;
        if (read) {
            EXPECT_EQ(read->GetNodeCount(), scene->GetNodeCount()) << format;
        }
    }
    std::filesystem::current_path(here);
    std::filesystem::remove_all(dir);
}

namespace {
int WriterNamed(FbxManager* m, const char* description);
}  // namespace

// A callback that answers false stops the import with a message, and stops
// an export before anything is written over the file that was there.
TEST(Progress, ACancelStopsTheImportAndLeavesTheFileThatWasThere) {
    Manager m;
    Heard all;
    std::string error;
    FbxScene* scene = Import(m.m, Data("blender_skinned.fbx"), all, error);
    ASSERT_NE(scene, nullptr) << error;
    Heard early;
    early.cancel_above = 10;
    EXPECT_EQ(Import(m.m, Data("blender_skinned.fbx"), early, error), nullptr);
    EXPECT_EQ(error, "The import was cancelled");
    EXPECT_LT(early.percentages.size(), all.percentages.size() / 2);
    EXPECT_LT(early.percentages.back(), 100.0f);

    const std::string path = Temp("kept.fbx");
    {
        std::ofstream f(path, std::ios::binary);
        f << "the file that was there";
    }
    // The cancelled export answers false without an error of its own, in
    // the FBX 7 and the FBX 6 writer.
    for (const char* description : {"FBX binary (*.fbx)", "FBX 6.0 binary (*.fbx)"}) {
        SCOPED_TRACE(description);
        Heard stop;
        stop.cancel_above = 10;
        error = "unset";
        EXPECT_FALSE(Export(m.m, scene, path, WriterNamed(m.m, description), stop, error));
        EXPECT_EQ(error, "");
        EXPECT_EQ(ReadBytes(path), "the file that was there");
    }
}

namespace {

int WriterNamed(FbxManager* m, const char* description) {
    FbxIOPluginRegistry* registry = m->GetIOPluginRegistry();
    FbxRegisterFbx6Writer(*registry);
    for (int i = 0; i < registry->GetWriterFormatCount(); i++)
        if (!std::strcmp(registry->GetWriterFormatDescription(i), description)) return i;
    return -1;
}

// Opens a file through an importer and hands its header record over.
bool OpenedHeader(FbxManager* m, const std::string& path, FbxFileHeaderInfo& header, std::string& error) {
    FbxImporter* importer = FbxImporter::Create(m, "");
    const bool ok = importer->Initialize(path.c_str());
    header = *importer->GetFileHeaderInfo();
    error = importer->GetStatus().GetErrorString();
    importer->Destroy();
    return ok;
}

}  // namespace

// The header of a file says who made it, when and in which version, as the
// making tool wrote it.
TEST(FileHeader, OpeningAFileFillsTheImportersRecord) {
    struct Case {
        const char* fixture;
        int version;
        const char* creator;
        FbxLocalTime stamp;
    };
    const Case cases[] = {
        {"blender_cube.fbx", 7400, "Blender (stable FBX IO) - 3.4.1 - 4.37.1", {2026, 12, 19, 12, 53, 36, 203}},
        {"assimp_box_ascii.fbx", 7500, "Open Asset Import Library (Assimp) 5.2.0", {2026, 12, 19, 9, 16, 46, 0}},
        {"handwritten_cube_fbx61.fbx", 6100, "hand-written test file", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        Manager m;
        FbxFileHeaderInfo header;
        std::string error;
        ASSERT_TRUE(OpenedHeader(m.m, Data(c.fixture), header, error)) << error;
        EXPECT_EQ(header.mFileVersion, c.version);
        EXPECT_STREQ(header.mCreator.Buffer(), c.creator);
        EXPECT_EQ(header.mCreationTimeStampPresent, c.stamp.mYear > 0);
        EXPECT_TRUE(header.mCreationTimeStamp == c.stamp);
        EXPECT_FALSE(header.mDefaultRenderResolution.mIsOK);
    }
}

// What the caller puts in the exporter's header record comes back from the
// file in every layout, but for the camera resolution, which only FBX 6
// headers carry; without a record of its own a file names this SDK and the
// time it was written.
TEST(FileHeader, TheExportersRecordTravelsThroughTheFile) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    scene->GetRootNode()->AddChild(FbxNode::Create(scene, "Cube"));
    struct Case {
        const char* writer;
        int version;
        bool resolution;
    };
    for (const Case& c : {Case{"FBX binary (*.fbx)", 7700, false}, Case{"FBX ascii (*.fbx)", 7700, false},
                          Case{"FBX 6.0 binary (*.fbx)", 6100, true}, Case{"FBX 6.0 ascii (*.fbx)", 6100, true}}) {
        SCOPED_TRACE(c.writer);
        const int format = WriterNamed(m.m, c.writer);
        ASSERT_GE(format, 0);
        const std::string path = Temp("header.fbx");
        FbxExporter* exporter = FbxExporter::Create(m.m, "");
        FbxFileHeaderInfo* out = exporter->GetFileHeaderInfo();
        out->mCreator = "Maker 2.1";
        out->mCreationTimeStampPresent = true;
        out->mCreationTimeStamp = {2024, 5, 6, 7, 8, 9, 10};
        out->mDefaultRenderResolution.mIsOK = true;
        out->mDefaultRenderResolution.mCameraName = "Producer Perspective";
        out->mDefaultRenderResolution.mResolutionMode = "Fixed Resolution";
        out->mDefaultRenderResolution.mResolutionW = 640;
        out->mDefaultRenderResolution.mResolutionH = 480;
        ASSERT_TRUE(exporter->Initialize(path.c_str(), format) && exporter->Export(scene))
            << exporter->GetStatus().GetErrorString();
        EXPECT_EQ(out->mFileVersion, c.version);
        const FbxLocalTime sent = out->mCreationTimeStamp;
        exporter->Destroy();
        FbxFileHeaderInfo in;
        std::string error;
        ASSERT_TRUE(OpenedHeader(m.m, path, in, error)) << error;
        EXPECT_EQ(in.mFileVersion, c.version);
        EXPECT_STREQ(in.mCreator.Buffer(), "Maker 2.1");
        EXPECT_TRUE(in.mCreationTimeStamp == sent);
        EXPECT_EQ(in.mDefaultRenderResolution.mIsOK, c.resolution);
        if (c.resolution) {
            EXPECT_STREQ(in.mDefaultRenderResolution.mCameraName.Buffer(), "Producer Perspective");
            EXPECT_STREQ(in.mDefaultRenderResolution.mResolutionMode.Buffer(), "Fixed Resolution");
            EXPECT_EQ(in.mDefaultRenderResolution.mResolutionW, 640);
            EXPECT_EQ(in.mDefaultRenderResolution.mResolutionH, 480);
        }

        exporter = FbxExporter::Create(m.m, "");
        ASSERT_TRUE(exporter->Initialize(path.c_str(), format) && exporter->Export(scene));
        exporter->Destroy();
        ASSERT_TRUE(OpenedHeader(m.m, path, in, error)) << error;
        EXPECT_STREQ(in.mCreator.Buffer(), "Cindrova FBX SDK");
        EXPECT_GE(in.mCreationTimeStamp.mYear, 2024);
        EXPECT_FALSE(in.mDefaultRenderResolution.mIsOK);
    }
}

namespace {

// A quad with two shapes: "Up" of the older version with its normals, and
// "Later", whose version keeps normals in layers, not in a plain field.
const char* kShapesFbx7 = R"(; FBX 7.4.0 project file
FBXHeaderExtension:  {
	FBXHeaderVersion: 1003
	FBXVersion: 7400
}
Objects:  {
	Geometry: 10, "Geometry::Quad", "Mesh" {
		Vertices: *12 {
			a: 0,0,0,1,0,0,1,1,0,0,1,0
		}
		PolygonVertexIndex: *4 {
			a: 0,1,2,-4
		}
	}
	Geometry: 20, "Geometry::Up", "Shape" {
		Version: 100
		Indexes: *2 {
			a: 1,2
		}
		Vertices: *6 {
			a: 0,0,1,0,0,1
		}
		Normals: *6 {
			a: 0.6,0.0000004,0.8,-1,0,0
		}
	}
	Geometry: 21, "Geometry::Later", "Shape" {
		Version: 101
		Indexes: *1 {
			a: 3
		}
		Vertices: *3 {
			a: 0,0,2
		}
		Normals: *3 {
			a: 1,0,0
		}
	}
	Model: 1, "Model::Quad", "Mesh" {
		Version: 232
	}
	Deformer: 30, "Deformer::Blend", "BlendShape" {
		Version: 100
	}
	Deformer: 31, "SubDeformer::Up", "BlendShapeChannel" {
		Version: 100
		DeformPercent: 0
	}
	Deformer: 32, "SubDeformer::Later", "BlendShapeChannel" {
		Version: 100
		DeformPercent: 0
	}
}
Connections:  {
	C: "OO",1,0
	C: "OO",10,1
	C: "OO",30,10
	C: "OO",31,30
	C: "OO",32,30
	C: "OO",20,31
	C: "OO",21,32
}
)";

FbxShape* ShapeNamed(FbxScene* scene, const char* name) {
    for (int i = 0; i < scene->GetSrcObjectCount<FbxShape>(); i++)
        if (!std::strcmp(scene->GetSrcObject<FbxShape>(i)->GetName(), name)) return scene->GetSrcObject<FbxShape>(i);
    return nullptr;
}

FbxLayerElementNormal* ShapeNormals(FbxShape* shape) {
    FbxLayer* layer = shape ? shape->GetLayer(0) : nullptr;
    return layer ? layer->GetNormals() : nullptr;
}

}  // namespace

// Shapes of the older version keep their normals (when they are not
// computed again from the deformed base): those of the points they list at
// those points, zero at the others, near-zero values exactly zero; the
// normals option off, or a newer shape, reads none from the plain field.
TEST(ShapeNormals, OlderShapesKeepTheNormalsOfTheirPoints) {
    const std::string text = kShapesFbx7;
    for (bool normals : {true, false}) {
        SCOPED_TRACE(normals);
        FbxIOSettings settings;
        settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|LayerElementNormal", normals);
        settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|CalculateLegacyShapeNormal", false);
        Fbx6Text t(text, &settings);
        ASSERT_NE(t.scene, nullptr) << t.status.GetErrorString();
        FbxShape* up = ShapeNamed(t.scene, "Up");
        ASSERT_NE(up, nullptr);
        EXPECT_EQ(up->GetControlPointsCount(), 4);
        EXPECT_EQ(up->GetControlPointAt(2)[2], 1.0);
        EXPECT_EQ(ShapeNormals(ShapeNamed(t.scene, "Later")), nullptr);
        FbxLayerElementNormal* n = ShapeNormals(up);
        if (!normals) {
            EXPECT_EQ(n, nullptr);
            continue;
        }
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->GetMappingMode(), FbxLayerElement::eByControlPoint);
        EXPECT_EQ(n->GetReferenceMode(), FbxLayerElement::eDirect);
        ASSERT_EQ(n->GetDirectArray().GetCount(), 4);
        const FbxVector4 a = n->GetDirectArray().GetAt(1), b = n->GetDirectArray().GetAt(2);
        EXPECT_EQ(a[0], 0.6);
        EXPECT_EQ(a[1], 0.0);
        EXPECT_EQ(a[2], 0.8);
        EXPECT_EQ(b[0], -1.0);
        for (int i : {0, 3}) EXPECT_TRUE(n->GetDirectArray().GetAt(i) == FbxVector4(0, 0, 0, 0)) << i;
    }
}

// Blender's shape keys are of the older version: every shape of its file
// comes with normals laid out as its base mesh's (one per polygon vertex).
TEST(ShapeNormals, BlenderShapeKeysComeWithTheirNormals) {
    Manager m;
    Heard heard;
    std::string error;
    FbxScene* scene = Import(m.m, Data("blender_shape_anim.fbx"), heard, error);
    ASSERT_NE(scene, nullptr) << error;
    ASSERT_GT(scene->GetSrcObjectCount<FbxShape>(), 0);
    for (int i = 0; i < scene->GetSrcObjectCount<FbxShape>(); i++) {
        FbxShape* shape = scene->GetSrcObject<FbxShape>(i);
        FbxLayerElementNormal* n = ShapeNormals(shape);
        ASSERT_NE(n, nullptr) << shape->GetName();
        EXPECT_GT(shape->GetControlPointIndicesCount(), 0) << shape->GetName();
        const auto* base = FbxCast<FbxMesh>(shape->GetBaseGeometry());
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(n->GetMappingMode(), FbxLayerElement::eByPolygonVertex) << shape->GetName();
        EXPECT_EQ(n->GetDirectArray().GetCount(), base->GetPolygonVertexCount()) << shape->GetName();
    }
}

namespace {

FbxAudio* OnlyAudio(FbxScene* scene) {
    return scene->GetSrcObjectCount<FbxAudio>() == 1 ? scene->GetSrcObject<FbxAudio>(0) : nullptr;
}

}  // namespace

// An audio clip's sound embedded in a file comes back with the clip; read
// from a path it is extracted into the folder "<file>.fbm" beside the file,
// under the last part of its name only, which the clip then names.
TEST(EmbeddedMedia, AudioClipsCarryTheirSoundThroughTheFile) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(Temp("audio"));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string sound = "RIFF\x04\0\0\0WAVEfmt beep beep";
    const std::string wav = (dir / "beep.wav").string();
    {
        std::ofstream f(wav, std::ios::binary);
        f << sound;
    }
    struct Case {
        const char* name;       // the clip's file name
        bool from_file;         // its sound read from that file, else held
        bool extract;           // the import option
        const char* extracted;  // the file the clip names afterwards, in "clip.fbm"
    };
    const Case cases[] = {
        {"beep.wav", true, true, "beep.wav"},
        {"../../escape.wav", false, true, "escape.wav"},
        {"beep.wav", true, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        FbxAudio* audio = FbxAudio::Create(scene, "Beep");
        audio->SetFileName(c.from_file ? wav.c_str() : c.name);
        if (!c.from_file) audio->SetContent(std::vector<uint8_t>(sound.begin(), sound.end()));
        FbxIOSettings out;
        out.SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", true);
        const std::string file = (dir / "clip.fbx").string();
        fs::remove_all(dir / "clip.fbm");
        FbxExporter* exporter = FbxExporter::Create(m.m, "");
        ASSERT_TRUE(exporter->Initialize(file.c_str(), 0, &out) && exporter->Export(scene))
            << exporter->GetStatus().GetErrorString();
        exporter->Destroy();
        // The clip names its file from the folder of the file written.
        if (c.from_file) {
            EXPECT_STREQ(audio->GetRelativeFileName().Buffer(), "beep.wav");
        }
        // The sound travels in the file, not beside it.
        const std::string moved = wav + ".away";
        fs::rename(wav, moved);

        FbxIOSettings in;
        in.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|ExtractEmbeddedData", c.extract);
        FbxImporter* importer = FbxImporter::Create(m.m, "");
        FbxScene* back = FbxScene::Create(m.m, "back");
        ASSERT_TRUE(importer->Initialize(file.c_str(), -1, &in) && importer->Import(back))
            << importer->GetStatus().GetErrorString();
        importer->Destroy();
        fs::rename(moved, wav);
        FbxAudio* read = OnlyAudio(back);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(std::string(read->GetContent().begin(), read->GetContent().end()), sound);
        EXPECT_FALSE(fs::exists(dir.parent_path() / "escape.wav"));
        EXPECT_FALSE(fs::exists(dir / "escape.wav"));
        if (!c.extracted) {
            EXPECT_FALSE(fs::exists(dir / "clip.fbm"));
            EXPECT_STREQ(read->GetRelativeFileName().Buffer(), "beep.wav");
            continue;
        }
        const fs::path target = dir / "clip.fbm" / c.extracted;
        EXPECT_EQ(ReadBytes(target.string()), sound);
        EXPECT_EQ(fs::path(read->GetFileName().Buffer()), target);
        EXPECT_EQ(fs::path(read->GetRelativeFileName().Buffer()), fs::path("clip.fbm") / c.extracted);
        // Written again, the clip embeds what it holds.
        Heard unused;
        std::string error;
        ASSERT_TRUE(Export(m.m, back, (dir / "again.fbx").string(), 0, unused, error)) << error;
    }
}

// With the audio option off an import leaves the audio clips out.
TEST(EmbeddedMedia, TheAudioOptionLeavesClipsOut) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxAudio::Create(scene, "Beep")->SetFileName("beep.wav");
    const std::string file = Temp("no_audio.fbx");
    Heard unused;
    std::string error;
    ASSERT_TRUE(Export(m.m, scene, file, 1, unused, error)) << error;
    for (bool audio : {true, false}) {
        FbxIOSettings in;
        in.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|Audio", audio);
        FbxImporter* importer = FbxImporter::Create(m.m, "");
        FbxScene* back = FbxScene::Create(m.m, "back");
        ASSERT_TRUE(importer->Initialize(file.c_str(), -1, &in) && importer->Import(back));
        importer->Destroy();
        EXPECT_EQ(back->GetSrcObjectCount<FbxAudio>(), audio ? 1 : 0);
    }
}

namespace {

FbxScene* ThroughFbx5(FbxManager* m, FbxScene* scene, bool binary, std::string& error) {
    const std::string path = Temp(binary ? "layout5_binary.fbx" : "layout5_ascii.fbx");
    FbxStatus status;
    FbxWriterFbx5 writer(*m, nullptr, 0, status, binary ? 1 : 0);
    if (!writer.FileCreate(path.c_str()) || !writer.Write(scene) || !writer.FileClose()) {
        error = status.GetErrorString();
        return nullptr;
    }
    FbxReaderFbx5 reader(*m, nullptr, 0, status);
    FbxScene* back = FbxScene::Create(m, "back");
    if (!reader.FileOpen(path.c_str()) || !reader.GetReadOptions(true) || !reader.Read(back)) {
        error = status.GetErrorString();
        return nullptr;
    }
    return back;
}

FbxLight* AddLight(FbxScene* scene, const char* name, const char* gobo, bool ground, bool volume, bool front) {
    FbxNode* node = FbxNode::Create(scene, name);
    scene->GetRootNode()->AddChild(node);
    FbxLight* light = FbxLight::Create(scene, name);
    node->SetNodeAttribute(light);
    light->FileName.Set(FbxString(gobo));
    light->DrawGroundProjection.Set(ground);
    light->DrawVolumetricLight.Set(volume);
    light->DrawFrontFacingVolumetricLight.Set(front);
    return light;
}

}  // namespace

// The gobos of the lights travel through the older layout: each light
// projects its image with its three drawing switches again, lights sharing
// an image and switches share one gobo.
TEST(Fbx5Layout, LightsKeepTheirGobos) {
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        AddLight(scene, "Key", "/maps/window.tif", true, false, true);
        AddLight(scene, "Fill", "/maps/window.tif", true, false, true);
        AddLight(scene, "Rim", "/maps/leaves.tif", false, true, false);
        AddLight(scene, "Plain", "", false, false, false);
        std::string error;
        FbxScene* back = ThroughFbx5(m.m, scene, binary, error);
        ASSERT_NE(back, nullptr) << error;
        struct Expect {
            const char* node;
            const char* gobo;
            bool flags[3];
        };
        for (const Expect& e : {Expect{"Key", "/maps/window.tif", {true, false, true}},
                                Expect{"Fill", "/maps/window.tif", {true, false, true}},
                                Expect{"Rim", "/maps/leaves.tif", {false, true, false}}}) {
            FbxNode* node = back->FindNodeByName(e.node);
            ASSERT_NE(node, nullptr) << e.node;
            FbxLight* light = node->GetLight();
            ASSERT_NE(light, nullptr) << e.node;
            EXPECT_STREQ(light->FileName.Get().Buffer(), e.gobo) << e.node;
            EXPECT_EQ(light->DrawGroundProjection.Get(), e.flags[0]) << e.node;
            EXPECT_EQ(light->DrawVolumetricLight.Get(), e.flags[1]) << e.node;
            EXPECT_EQ(light->DrawFrontFacingVolumetricLight.Get(), e.flags[2]) << e.node;
        }
        EXPECT_STREQ(back->FindNodeByName("Plain")->GetLight()->FileName.Get().Buffer(), "");
        if (binary) continue;
        // Two lights, one image and the same switches: one gobo.
        const std::string written = ReadBytes(Temp("layout5_ascii.fbx"));
        size_t gobos = 0;
        for (size_t at = written.find("GoboPath: \"/maps/window.tif\""); at != std::string::npos;
             at = written.find("GoboPath: \"/maps/window.tif\"", at + 1))
            gobos++;
        EXPECT_EQ(gobos, 1u);
    }
}

// Gobo assignments as other files hold them: names may carry their type
// prefix, the first of two gobos of one name wins, and assignments naming a
// missing gobo, a missing node or a node without a light change nothing.
TEST(Fbx5Layout, GoboAssignmentsOfOtherFiles) {
    const std::string text =
        std::string("; FBX 5.0.0 project file\n") +
        "Model: \"Model::Lamp\" {\n Type: \"Light\"\n LightType: 0\n}\n"
        "Model: \"Model::Box\" {\n}\n"
        "Model: \"Model::Other\" {\n Type: \"Light\"\n LightType: 0\n}\n"
        "GoboManager:  {\n"
        " Gobo:  {\n  GoboName: \"Gobo::g\"\n  GoboPath: \"first.tif\"\n  DrawComponent: 1,1,0\n }\n"
        " Gobo:  {\n  GoboName: \"g\"\n  GoboPath: \"second.tif\"\n }\n"
        " LightGobo: \"Model::Lamp\", \"Gobo::g\"\n"
        " LightGobo: \"Box\", \"g\"\n"
        " LightGobo: \"Nobody\", \"g\"\n"
        " LightGobo: \"Other\", \"missing\"\n"
        "}\n";
    Manager m;
    FbxStatus status;
    FbxReaderFbx5 reader(*m.m, nullptr, 0, status);
    FbxScene* scene = FbxScene::Create(m.m, "s");
    ASSERT_TRUE(reader.FileOpenMemory(text.data(), text.size()) && reader.GetReadOptions(true) && reader.Read(scene))
        << status.GetErrorString();
    FbxLight* lamp = scene->FindNodeByName("Lamp")->GetLight();
    ASSERT_NE(lamp, nullptr);
    EXPECT_STREQ(lamp->FileName.Get().Buffer(), "first.tif");
    EXPECT_TRUE(lamp->DrawGroundProjection.Get());
    EXPECT_TRUE(lamp->DrawVolumetricLight.Get());
    EXPECT_FALSE(lamp->DrawFrontFacingVolumetricLight.Get());
    FbxLight* other = scene->FindNodeByName("Other")->GetLight();
    ASSERT_NE(other, nullptr);
    EXPECT_STREQ(other->FileName.Get().Buffer(), "");
    EXPECT_EQ(scene->FindNodeByName("Box")->GetLight(), nullptr);
}

// The producer cameras' views travel through the older layout's settings;
// writing hides their nodes and draws them as wire frames.
TEST(Fbx5Layout, ProducerCamerasKeepTheirViews) {
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        scene->GetRootNode()->AddChild(FbxNode::Create(scene, "Cube"));
        FbxGlobalCameraSettings& out = scene->GetGlobalCameraSettings();
        out.GetCameraProducerTop()->FindProperty("Position").Set(FbxDouble3(0, 1234, 0));
        out.GetCameraProducerPerspective()->FindProperty("FocalLength").Set(55.0);
        out.GetCameraProducerBottom()->FindProperty("NearPlane").Set(3.0);
        std::string error;
        FbxScene* back = ThroughFbx5(m.m, scene, binary, error);
        ASSERT_NE(back, nullptr) << error;
        FbxGlobalCameraSettings& in = back->GetGlobalCameraSettings();
        ExpectVec(Vec(in.GetCameraProducerTop(), "Position"), 0, 1234, 0);
        EXPECT_DOUBLE_EQ(in.GetCameraProducerPerspective()->FindProperty("FocalLength").Get<double>(), 55.0);
        EXPECT_DOUBLE_EQ(in.GetCameraProducerBottom()->FindProperty("NearPlane").Get<double>(), 3.0);
        FbxNode* node = out.GetCameraProducerTop()->GetNode();
        EXPECT_FALSE(node->GetVisibility());
        EXPECT_FALSE(node->Show.Get());
        EXPECT_EQ(node->mShadingMode, FbxNode::eWireFrame);
        // The cameras stay out of the node tree.
        EXPECT_EQ(back->FindNodeByName("Producer Top"), nullptr);
    }
}

namespace {

// A texture and a generic node whose files travel in the "Embedding"
// section; the node also holds a blob property.
std::string EmbeddingFbx7(const std::string& texture_name, const std::string& content_size = "12") {
    return R"(; FBX 7.4.0 project file
FBXHeaderExtension:  {
	FBXHeaderVersion: 1003
	FBXVersion: 7400
}
Objects:  {
	Texture: 5, "Texture::Wood", "" {
		Type: "TextureVideoClip"
		Version: 202
		TextureName: "Texture::Wood"
		Properties70:  {
			P: "Notes", "KString", "", "U", "first.txt|second.txt"
		}
		FileName: "/gone/wood.png"
		RelativeFilename: "wood.png"
	}
	GenericNode: 6, "GenericNode::Keeper", "" {
		Properties70:  {
			P: "Data", "Blob", "", "U",11 {
				BinaryData: "aGVsbG8g", "d29ybGQ="
			}
		}
	}
}
Connections:  {
}
Embedding:  {
	File: "1" {
		Filename: ")" +
           texture_name + R"("
		Content: )" +
           content_size + R"( {
			BinaryData: "UE5HREFUQS0xMjM0"
		}
		Consumers:  {
			Consumer: 5, "Notes", 1
		}
	}
}
)";
}

struct EmbeddingRead {
    Manager m;
    FbxStatus status;
    FbxScene* scene = nullptr;
    EmbeddingRead(const std::string& path, const std::string& text, bool extract = true) {
        {
            std::ofstream f(path, std::ios::binary);
            f << text;
        }
        FbxIOSettings settings;
        settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|ExtractEmbeddedData", extract);
        FbxReaderFbx7 reader(*m.m, nullptr, 0, status);
        reader.SetIOSettings(&settings);
        FbxScene* s = FbxScene::Create(m.m, "embedded");
        if (reader.FileOpen(path.c_str()) && reader.GetReadOptions(true) && reader.Read(s)) scene = s;
    }
    std::string Notes() const {
        for (int i = 0; i < scene->GetSrcObjectCount<FbxFileTexture>(); i++)
            return scene->GetSrcObject<FbxFileTexture>(i)->FindProperty("Notes").Get<FbxString>().Buffer();
        return "-";
    }
};

}  // namespace

// The files of the "Embedding" section are written into "<file>.fbm" and
// the properties consuming them point there; a name that would lead out of
// the folder lands inside it under its last part.
TEST(EmbeddedMedia, EmbeddedFilesAreExtractedIntoTheMediaFolderOnly) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(Temp("embedding"));
    struct Case {
        const char* name;
        const char* inside;  // where it lands, inside "scene.fbm"
    };
    for (const Case& c : {Case{"textures/wood.png", "textures/wood.png"}, Case{"../../wood.png", "wood.png"},
                          Case{"/etc/wood.png", "etc/wood.png"}, Case{"C:\\\\maps\\\\wood.png", "maps/wood.png"}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        EmbeddingRead r((dir / "scene.fbx").string(), EmbeddingFbx7(c.name));
        ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
        const fs::path target = dir / "scene.fbm" / c.inside;
        EXPECT_EQ(ReadBytes(target.string()), "PNGDATA-1234");
        EXPECT_EQ(r.Notes(), "first.txt|" + target.string());
        // Nothing was written beside the folder.
        size_t files = 0;
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (e.is_regular_file()) files++;
        EXPECT_EQ(files, 2u);
    }
}

// A blob property keeps its bytes; with extraction off no folder is made;
// content shorter than it says fails the read with a message.
TEST(EmbeddedMedia, BlobsExtractionOffAndShortContent) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(Temp("embedding_off"));
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        EmbeddingRead r((dir / "scene.fbx").string(), EmbeddingFbx7("wood.png"), false);
        ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
        EXPECT_FALSE(fs::exists(dir / "scene.fbm"));
        EXPECT_EQ(r.Notes(), "first.txt|second.txt");
        ASSERT_EQ(r.scene->GetSrcObjectCount<FbxGenericNode>(), 1);
        FbxProperty blob = r.scene->GetSrcObject<FbxGenericNode>(0)->FindProperty("Data");
        ASSERT_TRUE(blob.IsValid());
        EXPECT_EQ(blob.GetPropertyDataType().GetType(), eFbxBlob);
        FbxString bytes;
        ASSERT_TRUE(blob.Get(&bytes, eFbxString));
        EXPECT_STREQ(bytes.Buffer(), "hello world");
    }
    EmbeddingRead r((dir / "short.fbx").string(), EmbeddingFbx7("wood.png", "40"));
    EXPECT_EQ(r.scene, nullptr);
    EXPECT_STREQ(r.status.GetErrorString(), "Error decoding binary data chunk. The file may be corrupted.");
}

// A blob property written into a file, binary or ASCII, comes back byte for
// byte.
TEST(EmbeddedMedia, BlobPropertiesTravelThroughTheFile) {
    const std::string bytes("\0\x01\xff blob \x7f\0end", 13);
    for (int format : {0, 1}) {
        SCOPED_TRACE(format);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        FbxGenericNode* node = FbxGenericNode::Create(scene, "Keeper");
        FbxProperty p = FbxProperty::Create(node, FbxGetDataTypeFromName("Blob"), "Data", "");
        const FbxBlob value(bytes.data(), bytes.size());
        ASSERT_TRUE(p.Set(&value, eFbxBlob, false));
        Heard unused;
        std::string error;
        const std::string path = Temp("blob.fbx");
        ASSERT_TRUE(Export(m.m, scene, path, format, unused, error)) << error;
        FbxScene* back = Import(m.m, path, unused, error);
        ASSERT_NE(back, nullptr) << error;
        ASSERT_EQ(back->GetSrcObjectCount<FbxGenericNode>(), 1);
        FbxString read;
        ASSERT_TRUE(back->GetSrcObject<FbxGenericNode>(0)->FindProperty("Data").Get(&read, eFbxString));
        EXPECT_EQ(read.Std(), bytes);
    }
}

// The file a shading binding table describes travels inside an FBX 6 file
// written with embedding on; read back, it is extracted into "<file>.fbm",
// which the table's addresses then name. With extraction off the table
// keeps the addresses it was written with.
TEST(EmbeddedMedia, Fbx6BindingTablesGiveTheFilesTheyCarry) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(Temp("binding6"));
    for (bool extract : {true, false}) {
        SCOPED_TRACE(extract ? "extracted" : "kept");
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string shader = (dir / "shader.fx").string();
        {
            std::ofstream f(shader, std::ios::binary);
            f << "float4 main() : COLOR { return 1; }";
        }
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        FbxBindingTable* table = FbxBindingTable::Create(scene, "root");
        table->DescAbsoluteURL.Set(FbxString(shader.c_str()));
        FbxIOSettings out;
        out.SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", true);
        const std::string file = (dir / "scene.fbx").string();
        FbxExporter* exporter = FbxExporter::Create(m.m, "");
        ASSERT_TRUE(exporter->Initialize(file.c_str(), WriterNamed(m.m, "FBX 6.0 binary (*.fbx)"), &out) &&
                    exporter->Export(scene))
            << exporter->GetStatus().GetErrorString();
        exporter->Destroy();
        fs::remove(shader);
        FbxIOSettings in;
        in.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|ExtractEmbeddedData", extract);
        FbxImporter* importer = FbxImporter::Create(m.m, "");
        FbxScene* back = FbxScene::Create(m.m, "back");
        ASSERT_TRUE(importer->Initialize(file.c_str(), -1, &in) && importer->Import(back))
            << importer->GetStatus().GetErrorString();
        importer->Destroy();
        ASSERT_EQ(back->GetSrcObjectCount<FbxBindingTable>(), 1);
        const FbxBindingTable* read = back->GetSrcObject<FbxBindingTable>(0);
        const fs::path extracted = dir / "scene.fbm" / "shader.fx";
        if (extract) {
            EXPECT_EQ(ReadBytes(extracted.string()), "float4 main() : COLOR { return 1; }");
            EXPECT_EQ(fs::path(read->DescAbsoluteURL.Get().Buffer()), extracted);
            EXPECT_EQ(fs::path(read->DescRelativeURL.Get().Buffer()), fs::path("scene.fbm") / "shader.fx");
        } else {
            EXPECT_FALSE(fs::exists(extracted));
            EXPECT_EQ(fs::path(read->DescAbsoluteURL.Get().Buffer()), fs::path(shader));
            EXPECT_STREQ(read->DescRelativeURL.Get().Buffer(), "shader.fx");
        }
    }
}

// A stereo rig's precomputed file travels inside binary and ASCII files
// written with embedding on, and is extracted into "<file>.fbm".
TEST(EmbeddedMedia, StereoRigsCarryTheirPrecomputedFile) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(Temp("stereo"));
    for (int format : {0, 1}) {
        SCOPED_TRACE(format);
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string precomp = (dir / "rig.precomp").string();
        {
            std::ofstream f(precomp, std::ios::binary);
            f << "precomputed rig";
        }
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        FbxNode* node = FbxNode::Create(scene, "RigNode");
        scene->GetRootNode()->AddChild(node);
        FbxCameraStereo* rig = FbxCameraStereo::Create(scene, "Rig");
        rig->PrecompFileName.Set(FbxString(precomp.c_str()));
        rig->RelativePrecompFileName.Set(FbxString("rig.precomp"));
        node->SetNodeAttribute(rig);
        FbxIOSettings out;
        out.SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", true);
        const std::string file = (dir / "scene.fbx").string();
        FbxExporter* exporter = FbxExporter::Create(m.m, "");
        ASSERT_TRUE(exporter->Initialize(file.c_str(), format, &out) && exporter->Export(scene))
            << exporter->GetStatus().GetErrorString();
        exporter->Destroy();
        fs::remove(precomp);
        Heard unused;
        std::string error;
        FbxScene* back = Import(m.m, file, unused, error);
        ASSERT_NE(back, nullptr) << error;
        auto* read = FbxCast<FbxCameraStereo>(back->FindNodeByName("RigNode")->GetNodeAttribute());
        ASSERT_NE(read, nullptr);
        const fs::path extracted = dir / "scene.fbm" / "rig.precomp";
        EXPECT_EQ(ReadBytes(extracted.string()), "precomputed rig");
        EXPECT_EQ(fs::path(read->PrecompFileName.Get().Buffer()), extracted);
        EXPECT_EQ(fs::path(read->RelativePrecompFileName.Get().Buffer()), fs::path("scene.fbm") / "rig.precomp");
        // A rig that names its file by one name only keeps it unextracted.
        fs::remove_all(dir / "scene.fbm");
        {
            std::ofstream f(precomp, std::ios::binary);
            f << "precomputed rig";
        }
        rig->RelativePrecompFileName.Set(FbxString(""));
        const std::string one_name = (dir / "one_name.fbx").string();
        FbxExporter* again = FbxExporter::Create(m.m, "");
        ASSERT_TRUE(again->Initialize(one_name.c_str(), format, &out) && again->Export(scene))
            << again->GetStatus().GetErrorString();
        again->Destroy();
        fs::remove(precomp);
        FbxScene* kept = Import(m.m, one_name, unused, error);
        ASSERT_NE(kept, nullptr) << error;
        auto* kept_rig = FbxCast<FbxCameraStereo>(kept->FindNodeByName("RigNode")->GetNodeAttribute());
        ASSERT_NE(kept_rig, nullptr);
        EXPECT_FALSE(fs::exists(dir / "one_name.fbm" / "rig.precomp"));
        EXPECT_STREQ(kept_rig->PrecompFileName.Get().Buffer(), precomp.c_str());
        EXPECT_STREQ(kept_rig->RelativePrecompFileName.Get().Buffer(), "");
    }
}

// A binary file whose records are laid out in the other width than its
// version says (32-bit offsets up to 7400, 64-bit from 7500) still reads,
// with the same scene and no error left behind.
TEST(RecordLayout, TheOtherLayoutIsTriedOnce) {
    Manager m;
    Heard unused;
    std::string error;
    FbxScene* cube = Import(m.m, Data("blender_cube.fbx"), unused, error);
    ASSERT_NE(cube, nullptr) << error;
    const std::string written = Temp("layout_7700.fbx");
    ASSERT_TRUE(Export(m.m, cube, written, 0, unused, error)) << error;
    struct Case {
        std::string path;
        uint32_t claimed;
    };
    for (const Case& c : {Case{Data("blender_cube.fbx"), 7500}, Case{written, 7400}}) {
        SCOPED_TRACE(c.path);
        std::string bytes = ReadBytes(c.path);
        ASSERT_GT(bytes.size(), 27u);
        std::memcpy(&bytes[23], &c.claimed, 4);
        Manager n;
        FbxStatus status;
        FbxReaderFbx7 reader(*n.m, nullptr, 0, status);
        FbxScene* scene = FbxScene::Create(n.m, "patched");
        ASSERT_TRUE(reader.FileOpenMemory(bytes.data(), bytes.size()) && reader.GetReadOptions(true) &&
                    reader.Read(scene))
            << status.GetErrorString();
        EXPECT_FALSE(status.Error());
        EXPECT_EQ(CountNodes(scene->GetRootNode()), CountNodes(cube->GetRootNode()));
        FbxNode* node = scene->FindNodeByName("Cube");
        ASSERT_NE(node, nullptr);
        auto* mesh = FbxCast<FbxMesh>(node->GetNodeAttribute());
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetControlPointsCount(), 8);
    }
    // Bytes that parse in neither layout are still refused.
    std::string broken = ReadBytes(Data("blender_cube.fbx"));
    broken.resize(broken.size() / 2);
    FbxStatus status;
    FbxReaderFbx7 reader(*m.m, nullptr, 0, status);
    EXPECT_FALSE(reader.FileOpenMemory(broken.data(), broken.size()));
    EXPECT_TRUE(status.Error());
}
