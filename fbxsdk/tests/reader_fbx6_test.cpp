// The FBX 6 reader: files of major version 6 read through the importer give
// the scene the shared sections gave before; its read sequence honours the
// import options, sends its events, keeps the caller's numeric locale and
// reads into documents that are not scenes.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fbxsdk/core/fbxplugin.h"
#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxioevents.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx6.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx7.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;

namespace {
using fbx_file_test::AddTriangleBox;
using fbx_file_test::Data;
using fbx_file_test::Fbx61BoxFileHead;
using fbx_file_test::FirstDifference;
using fbx_file_test::Manager;

std::string WriteTemp(const char* name, const std::string& text) {
    const std::string path = testing::TempDir() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The one-box file with a text put in place of its first `find` (or after
// it), written to a temporary file.
std::string EditedBoxFile(const char* name, const std::string& find, const std::string& put, bool after) {
    std::string text = Fbx61BoxFileHead();
    const size_t at = text.find(find);
    if (after)
        text.insert(at + find.size(), put);
    else
        text.replace(at, find.size(), put);
    return WriteTemp(name, fbx_file_test::WithFbx6Definitions(text, true));
}

// A take moving the model named along X to `x` (its take file is not
// there: the take is in the file).
std::string TakeMoving(const char* take, const char* model, int x) {
    return std::string("\tTake: \"") + take + "\" {\n\t\tFileName: \"" + take + ".tak\"\n" +
           "\t\tLocalTime: 0,46186158000\n\t\tReferenceTime: 0,46186158000\n"
           "\t\tModel: \"" +
           model +
           "\" {\n\t\t\tVersion: 1.1\n\t\t\tChannel: \"Transform\" {\n"
           "\t\t\t\tChannel: \"T\" {\n\t\t\t\t\tChannel: \"X\" {\n\t\t\t\t\t\tDefault: 0\n"
           "\t\t\t\t\t\tKeyVer: 4005\n\t\t\t\t\t\tKeyCount: 2\n"
           "\t\t\t\t\t\tKey: 0,0,L,46186158000," +
           std::to_string(x) +
           ",L\n\t\t\t\t\t\tColor: 1,1,1\n\t\t\t\t\t}\n"
           "\t\t\t\t\tLayerType: 1\n\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n";
}

// One take "Walk" moving "Box" along X.
std::string BoxWithTake() {
    return Fbx61BoxFileHead() + "Takes:  {\n\tCurrent: \"Walk\"\n" + TakeMoving("Walk", "Model::Box", 10) + "}\n";
}

// Every object of the scene with its class, its connections and what the
// scene's content hangs on: node transforms and attributes, mesh counts,
// curve keys.
std::string Dump(FbxDocument* document) {
    std::ostringstream out;
    for (int i = 0; i < document->GetSrcObjectCount(); i++) {
        FbxObject* o = document->GetSrcObject(i);
        out << o->GetClassId().GetName() << " " << o->GetName() << " src " << o->GetSrcObjectCount() << " dst "
            << o->GetDstObjectCount() << "\n";
        if (auto* node = FbxCast<FbxNode>(o)) {
            const FbxDouble3 t = node->LclTranslation.Get(), r = node->LclRotation.Get();
            out << "  parent " << (node->GetParent() ? node->GetParent()->GetName() : "-") << " t " << t[0] << ","
                << t[1] << "," << t[2] << " r " << r[0] << "," << r[1] << "," << r[2] << " attributes "
                << node->GetNodeAttributeCount() << " materials " << node->GetMaterialCount() << "\n";
        }
        if (auto* mesh = FbxCast<FbxMesh>(o))
            out << "  points " << mesh->GetControlPointsCount() << " polygons " << mesh->GetPolygonCount() << " layers "
                << mesh->GetLayerCount() << "\n";
        if (auto* curve = FbxCast<FbxAnimCurve>(o)) out << "  keys " << curve->KeyGetCount() << "\n";
    }
    return out.str();
}

// The same with the objects in the order of their entries: readers that
// walk the record types in other orders make the objects in other orders.
std::string SortedDump(FbxDocument* document) {
    std::istringstream in(Dump(document));
    std::vector<std::string> entries;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("  ", 0) != 0 || entries.empty()) entries.emplace_back();
        entries.back() += line + "\n";
    }
    std::sort(entries.begin(), entries.end());
    std::string out;
    for (const std::string& e : entries) out += e;
    return out;
}

struct Reading {
    FbxStatus status;
    FbxIOSettings settings;
};

// The scene of a file as the FBX 7 reader's own sequence reads the FBX 6
// layout (the one the FBX 5 reader hands its 5.8 files to).
FbxScene* ReadWithSharedSequence(FbxManager* m, const std::string& path) {
    FbxStatus status;
    FbxReaderFbx7 reader(*m, nullptr, 0, status);
    reader.AcceptLayout58(true);
    FbxScene* scene = FbxScene::Create(m, "shared");
    // The FBX 6 reader starts from a cleared scene (no document information
    // unless the file has some); so does this one.
    scene->Clear();
    if (!reader.FileOpen(path.c_str()) || !reader.GetReadOptions(true) || !reader.Read(scene)) return nullptr;
    return scene;
}

// Through the importer, with its options.
FbxDocument* Import(FbxManager* m, const std::string& path, FbxDocument* into, FbxIOSettings* settings = nullptr,
                    FbxStatus* status = nullptr) {
    FbxImporter* importer = FbxImporter::Create(m, "");
    const bool read = importer->Initialize(path.c_str(), -1, settings) && importer->Import(into);
    if (status) *status = importer->GetStatus();
    importer->Destroy();
    return read ? into : nullptr;
}

// Through the importer with one FBX import option set.
bool ImportWith(FbxManager* m, const std::string& path, const char* option, bool value, FbxScene* scene,
                FbxStatus& status) {
    FbxIOSettings settings(*m->GetIOPluginRegistry());
    settings.SetBoolProp((std::string("Import|AdvOptGrp|FileFormat|Fbx|") + option).c_str(), value);
    return Import(m, path, scene, &settings, &status) != nullptr;
}

// A file opened and read by the reader given, which then knows its objects.
testing::AssertionResult OpenAndRead(FbxReaderFbx6& reader, const std::string& path, FbxDocument* document,
                                     const FbxStatus& status) {
    if (!reader.FileOpen(path.c_str())) return testing::AssertionFailure() << "open: " << status.GetErrorString();
    if (!reader.Read(document)) return testing::AssertionFailure() << "read: " << status.GetErrorString();
    return testing::AssertionSuccess();
}

// The one-box file with records put after the box's, read into a scene
// (or into a document that is none) by a reader that then knows its objects.
struct BoxAndRecords {
    Manager m;
    FbxStatus status;
    FbxReaderFbx6 reader{*m.m, nullptr, 0, status};
    FbxDocument* document = nullptr;
    testing::AssertionResult read = testing::AssertionFailure();
    BoxAndRecords(const char* file, const std::string& records, bool scene = true) {
        const std::string path =
            EditedBoxFile(file, "\tModel: \"Model::Box\", \"Null\" {\n\t\tVersion: 232\n\t}\n", records, true);
        document = scene ? static_cast<FbxDocument*>(FbxScene::Create(m.m, "")) : FbxDocument::Create(m.m, "plain");
        read = OpenAndRead(reader, path, document, status);
    }
};

struct Heard {
    std::vector<std::string> events;
    void Listen(FbxManager* m) {
        FbxEmitter& e = m->GetEventEmitter();
        e.AddHandler<FbxEventPreImport>([this](const FbxEventPreImport& ev) { events.push_back(ev.GetEventName()); });
        e.AddHandler<FbxEventPostImport>([this](const FbxEventPostImport& ev) { events.push_back(ev.GetEventName()); });
    }
};

// Fixtures of major version 6: the hand-written ASCII files and what our
// FBX 6 writer makes, binary and ASCII.
TEST(ReaderFbx6, SixFilesReadAsTheSharedSectionsReadThem) {
    Manager m;
    std::vector<std::string> files = {Data("handwritten_cube_fbx61.fbx"), Data("sdk_geometry_records_fbx61.fbx")};
    FbxScene* made = FbxScene::Create(m.m, "made");
    AddTriangleBox(made)->LclTranslation.Set(FbxDouble3(1, 2, 3));
    for (int kind : {FbxWriterFbx7::eBINARY, FbxWriterFbx7::eASCII}) {
        const std::string path = testing::TempDir() + (kind == FbxWriterFbx7::eBINARY ? "/six_b.fbx" : "/six_a.fbx");
        FbxStatus status;
        FbxWriterFbx6 writer(*m.m, nullptr, kind, 0, status);
        ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(made) && writer.FileClose())
            << status.GetErrorString();
        files.push_back(path);
    }
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        FbxStatus status;
        FbxReaderFbx6 reader(*m.m, nullptr, 0, status);
        ASSERT_TRUE(reader.FileOpen(file.c_str())) << status.GetErrorString();
        int major = 0, minor = 0, revision = 0;
        reader.GetVersion(major, minor, revision);
        EXPECT_EQ(major, 6);
        reader.FileClose();
        FbxScene* before = ReadWithSharedSequence(m.m, file);
        ASSERT_NE(before, nullptr);
        FbxScene* now = FbxScene::Create(m.m, "now");
        ASSERT_NE(Import(m.m, file, now, nullptr, &status), nullptr) << status.GetErrorString();
        const std::string a = SortedDump(before), b = SortedDump(now);
        EXPECT_GT(a.size(), 200u);
        EXPECT_EQ(FirstDifference(a, b), "");
    }
}

TEST(ReaderFbx6, ANullDocumentIsRefusedWithoutEvents) {
    Manager m;
    Heard heard;
    heard.Listen(m.m);
    FbxStatus status;
    FbxReaderFbx6 reader(*m.m, nullptr, 0, status);
    ASSERT_TRUE(reader.FileOpen(Data("handwritten_cube_fbx61.fbx").c_str()));
    for (bool own : {true, false}) {
        status.Clear();
        EXPECT_FALSE(own ? reader.Read(nullptr) : reader.Read(nullptr, nullptr));
        EXPECT_EQ(status.GetCode(), FbxStatus::eFailure);
        EXPECT_STREQ(status.GetErrorString(), "Invalid document handle");
    }
    EXPECT_TRUE(heard.events.empty());
    // Without a file the read fails after announcing the document.
    reader.FileClose();
    FbxScene* scene = FbxScene::Create(m.m, "");
    EXPECT_FALSE(reader.Read(scene));
    EXPECT_STREQ(status.GetErrorString(), "File not opened");
    EXPECT_EQ(heard.events, std::vector<std::string>{"FbxEventPreImport"});
    EXPECT_FALSE(reader.FileClose());
    EXPECT_STREQ(status.GetErrorString(), "File not opened");
}

// A protected file opened with its password is not read once the options
// give another; the caller's locale comes back all the same.
TEST(ReaderFbx6, AWrongPasswordFailsTheReadWithoutPostImport) {
    Manager m;
    FbxScene* secret = FbxScene::Create(m.m, "secret");
    AddTriangleBox(secret);
    const std::string path = testing::TempDir() + "/secret_six.fbx";
    FbxIOSettings out;
    out.SetStringProp("Export|AdvOptGrp|Fbx|Password", "open sesame");
    FbxStatus status;
    FbxWriterFbx6 writer(*m.m, nullptr, FbxWriterFbx7::eENCRYPTED, 0, status);
    writer.SetIOSettings(&out);
    ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(secret) && writer.FileClose())
        << status.GetErrorString();

    FbxIOSettings in;
    in.SetStringProp("Import|AdvOptGrp|FileFormat|Fbx|Password", "open sesame");
    FbxReaderFbx6 reader(*m.m, nullptr, 0, status);
    reader.SetIOSettings(&in);
    ASSERT_TRUE(reader.FileOpen(path.c_str())) << status.GetErrorString();
    Heard heard;
    heard.Listen(m.m);
    in.SetStringProp("Import|AdvOptGrp|FileFormat|Fbx|Password", "open sesame!");
    std::setlocale(LC_NUMERIC, "C.UTF-8");
    FbxScene* scene = FbxScene::Create(m.m, "");
    EXPECT_FALSE(reader.Read(scene));
    EXPECT_EQ(status.GetCode(), FbxStatus::ePasswordError);
    EXPECT_STREQ(status.GetErrorString(), "Wrong password");
    EXPECT_EQ(heard.events, std::vector<std::string>{"FbxEventPreImport"});
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C.UTF-8");
    EXPECT_EQ(scene->FindNodeByName("Box"), nullptr);

    // With the right one again the same reader reads it, and says so.
    in.SetStringProp("Import|AdvOptGrp|FileFormat|Fbx|Password", "open sesame");
    status.Clear();
    EXPECT_TRUE(reader.Read(scene)) << status.GetErrorString();
    EXPECT_NE(scene->FindNodeByName("Box"), nullptr);
    EXPECT_EQ(heard.events.back(), "FbxEventPostImport");
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C.UTF-8");
    std::setlocale(LC_NUMERIC, "C");

    // Through the importer a wrong password stops at the opening.
    FbxIOSettings wrong(*m.m->GetIOPluginRegistry());
    wrong.SetStringProp("Import|AdvOptGrp|FileFormat|Fbx|Password", "");
    EXPECT_EQ(Import(m.m, path, FbxScene::Create(m.m, ""), &wrong, &status), nullptr);
    EXPECT_EQ(status.GetCode(), FbxStatus::ePasswordError);
}

TEST(ReaderFbx6, TakesAreReadOnlyWithAnimation) {
    Manager m;
    const std::string path = WriteTemp("six_take.fbx", BoxWithTake());
    for (bool animation : {true, false}) {
        SCOPED_TRACE(animation);
        FbxScene* scene = FbxScene::Create(m.m, "");
        FbxStatus status;
        ASSERT_TRUE(ImportWith(m.m, path, "Animation", animation, scene, status)) << status.GetErrorString();
        ASSERT_NE(scene->FindNodeByName("Box"), nullptr);
        EXPECT_EQ(scene->GetSrcObjectCount<FbxAnimStack>(), animation ? 1 : 0);
        EXPECT_EQ(scene->GetSrcObjectCount<FbxAnimCurve>(), animation ? 1 : 0);
    }
}

// A polygon naming a point the mesh lacks leaves the mesh out of a strict
// read (the model stays, with the fault in the status); the relaxed check
// keeps the index as the file has it and says so.
TEST(ReaderFbx6, RelaxedCheckLetsAFaultyFileRead) {
    Manager m;
    const std::string path = EditedBoxFile("six_faulty.fbx", "Model: \"Model::Box\", \"Null\" {",
                                           "Model: \"Model::Box\", \"Mesh\" {\n\t\tVertices: 0,0,0,1,0,0,0,1,0\n"
                                           "\t\tPolygonVertexIndex: 0,1,-8\n\t\tGeometryVersion: 124",
                                           false);
    for (bool relaxed : {false, true}) {
        SCOPED_TRACE(relaxed);
        FbxScene* scene = FbxScene::Create(m.m, "");
        FbxStatus status;
        ASSERT_TRUE(ImportWith(m.m, path, "RelaxedFbxCheck", relaxed, scene, status)) << status.GetErrorString();
        FbxNode* box = scene->FindNodeByName("Box");
        ASSERT_NE(box, nullptr);
        FbxMesh* mesh = box->GetMesh();
        if (relaxed) {
            ASSERT_NE(mesh, nullptr);
            ASSERT_EQ(mesh->GetPolygonCount(), 1);
            EXPECT_EQ(mesh->GetPolygonVertex(0, 2), 7);
            EXPECT_EQ(status.GetCode(), FbxStatus::eFailure);
        } else {
            EXPECT_EQ(mesh, nullptr);
            EXPECT_EQ(status.GetCode(), FbxStatus::eIndexOutOfRange);
        }
    }
}

// A document that is no scene takes the objects, connections and takes.
TEST(ReaderFbx6, ADocumentThatIsNoSceneIsRead) {
    Manager m;
    const std::string path = WriteTemp("six_document.fbx", BoxWithTake());
    FbxDocument* document = FbxDocument::Create(m.m, "plain");
    FbxStatus status;
    ASSERT_NE(Import(m.m, path, document, nullptr, &status), nullptr) << status.GetErrorString();
    FbxNode* box = document->GetSrcObject<FbxNode>(0);
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(box->GetName(), "Box");
    EXPECT_EQ(document->GetSrcObjectCount<FbxNode>(), 1);
    EXPECT_EQ(document->GetSrcObjectCount<FbxGlobalSettings>(), 0);
    ASSERT_EQ(document->GetSrcObjectCount<FbxAnimStack>(), 1);
    EXPECT_STREQ(document->GetSrcObject<FbxAnimStack>(0)->GetName(), "Walk");
    EXPECT_EQ(document->GetSrcObjectCount<FbxAnimCurve>(), 1);
    FbxAnimLayer* layer = document->GetSrcObject<FbxAnimStack>(0)->GetSrcObject<FbxAnimLayer>(0);
    ASSERT_NE(layer, nullptr);
    EXPECT_NE(box->LclTranslation.GetCurveNode(layer), nullptr);
}

// The names the file gives, the scene's own among them; a name given twice
// names its first object, which is the one the connections reach.
TEST(ReaderFbx6, ObjectsAreFoundByTheirFileNames) {
    Manager m;
    const std::string path =
        EditedBoxFile("six_twice.fbx", "Model: \"Model::Box\", \"Null\" {\n\t\tVersion: 232\n\t}\n",
                      "\tModel: \"Model::Box\", \"Null\" {\n\t\tVersion: 232\n\t\tProperties60:  {\n"
                      "\t\t\tProperty: \"Lcl Translation\", \"Lcl Translation\", \"A+\",7,8,9\n\t\t}\n\t}\n",
                      true);
    FbxStatus status;
    FbxReaderFbx6 reader(*m.m, nullptr, 0, status);
    ASSERT_TRUE(reader.FileOpen(path.c_str())) << status.GetErrorString();
    FbxScene* scene = FbxScene::Create(m.m, "");
    ASSERT_TRUE(reader.Read(scene)) << status.GetErrorString();
    EXPECT_EQ(reader.FindObject("Model::Scene"), scene->GetRootNode());
    auto* box = FbxCast<FbxNode>(reader.FindObject("Model::Box"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->LclTranslation.Get()[0], 0.0);
    EXPECT_EQ(box->GetParent(), scene->GetRootNode());
    EXPECT_EQ(reader.FindObject("Model::Nothing"), nullptr);
}

TEST(ReaderFbx6, TheFrameRateIsKnownOnlyAfterTheSettingsPreRead) {
    Manager m;
    const std::string path = EditedBoxFile("six_rate.fbx", "Objects:  {\n",
                                           "\tGlobalSettings:  {\n\t\tVersion: 1000\n\t\tProperties60:  {\n"
                                           "\t\t\tProperty: \"TimeMode\", \"enum\", \"\",11\n"
                                           "\t\t\tProperty: \"UnitScaleFactor\", \"double\", \"\",2.54\n\t\t}\n\t}\n",
                                           true);
    FbxStatus status;
    FbxReaderFbx6 reader(*m.m, nullptr, 0, status);
    FbxTime::EMode mode = FbxTime::eDefaultMode;
    ASSERT_TRUE(reader.FileOpen(path.c_str(), 2));
    EXPECT_FALSE(reader.GetFrameRate(mode));
    FbxStatistics statistics;
    EXPECT_TRUE(reader.GetStatistics(&statistics));
    EXPECT_EQ(statistics.GetCount("Model"), 1);
    ASSERT_TRUE(reader.FileOpen(path.c_str(), 1));
    ASSERT_TRUE(reader.GetFrameRate(mode));
    EXPECT_EQ(mode, (FbxTime::EMode)11);
    EXPECT_FALSE(reader.GetStatistics(&statistics));
    EXPECT_EQ(statistics.GetNbItems(), 0);
    FbxAxisSystem axis;
    FbxSystemUnit unit;
    EXPECT_FALSE(reader.GetAxisInfo(nullptr, &unit));
    ASSERT_TRUE(reader.GetAxisInfo(&axis, &unit));
    EXPECT_DOUBLE_EQ(unit.GetScaleFactor(), 2.54);
}

}  // namespace

// Binary files answer from the summary of their header, even without a
// scan; text files have none and are scanned when asked.
TEST(ReaderFbx6, ReadOptionsComeFromTheSummaryOrAScan) {
    Manager m;
    FbxScene* made = FbxScene::Create(m.m, "made");
    AddTriangleBox(made);
    made->GetRootNode()->AddChild(FbxNode::Create(made, "Rig:~fbxexport~"));
    FbxDocumentInfo* info = FbxDocumentInfo::Create(made, "info");
    info->Title.Set("Summed up");
    made->SetDocumentInfo(info);
    struct Case {
        int kind;
        bool summary;
    };
    for (const Case& c : {Case{FbxWriterFbx7::eBINARY, true}, Case{FbxWriterFbx7::eASCII, false}}) {
        SCOPED_TRACE(c.summary);
        const std::string path = testing::TempDir() + "/six_options.fbx";
        FbxStatus status;
        FbxWriterFbx6 writer(*m.m, nullptr, c.kind, 0, status);
        ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(made) && writer.FileClose())
            << status.GetErrorString();
        FbxIOSettings settings;
        FbxReaderFbx6 reader(*m.m, nullptr, 0, status);
        reader.SetIOSettings(&settings);
        ASSERT_TRUE(reader.FileOpen(path.c_str()));
        EXPECT_EQ(reader.GetReadOptions(false), c.summary);
        EXPECT_EQ(settings.GetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|Template", false), c.summary);
        ASSERT_TRUE(reader.GetReadOptions(true));
        EXPECT_TRUE(settings.GetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|Template", false));
        EXPECT_EQ(settings.GetIntProp("Import|AdvOptGrp|FileFormat|Fbx|Model_Count", -1), 2);
        EXPECT_FALSE(settings.GetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|Password_Enable", true));
        if (c.summary) {
            ASSERT_NE(reader.GetSceneInfo(), nullptr);
            EXPECT_STREQ(reader.GetSceneInfo()->Title.Get().Buffer(), "Summed up");
        }
        FbxScene* scene = FbxScene::Create(m.m, "");
        EXPECT_TRUE(reader.Read(scene)) << status.GetErrorString();
        EXPECT_NE(scene->FindNodeByName("Box"), nullptr);
        reader.FileClose();
        EXPECT_FALSE(reader.GetReadOptions(true));
        EXPECT_STREQ(status.GetErrorString(), "File not opened");
    }
}

// FBX 6 files name a spot light's cone angles "HotSpot" and "Cone angle";
// they come back as the inner and outer angles.
TEST(ReaderFbx6, SpotConesComeBackFromTheirOlderNames) {
    Manager m;
    FbxScene* made = FbxScene::Create(m.m, "made");
    FbxNode* node = FbxNode::Create(made, "Spot");
    FbxLight* light = FbxLight::Create(made, "SpotLight");
    light->LightType.Set(FbxLight::eSpot);
    light->InnerAngle.Set(20.0);
    light->OuterAngle.Set(45.0);
    node->SetNodeAttribute(light);
    made->GetRootNode()->AddChild(node);
    for (int kind : {FbxWriterFbx7::eBINARY, FbxWriterFbx7::eASCII}) {
        SCOPED_TRACE(kind);
        const std::string path = testing::TempDir() + "/six_spot.fbx";
        FbxStatus status;
        FbxWriterFbx6 writer(*m.m, nullptr, kind, 0, status);
        ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(made) && writer.FileClose())
            << status.GetErrorString();
        FbxScene* scene = FbxScene::Create(m.m, "");
        ASSERT_NE(Import(m.m, path, scene, nullptr, &status), nullptr) << status.GetErrorString();
        FbxNode* spot = scene->FindNodeByName("Spot");
        ASSERT_NE(spot, nullptr);
        FbxLight* back = spot->GetLight();
        ASSERT_NE(back, nullptr);
        EXPECT_DOUBLE_EQ(back->InnerAngle.Get(), 20.0);
        EXPECT_DOUBLE_EQ(back->OuterAngle.Get(), 45.0);
    }
}

// Records put among the objects of the one-box file, read into a scene or
// into a document that is none: what each type and sub-type make, and
// under which name the reader finds it afterwards.
TEST(ReaderFbx6, EachObjectRecordMakesWhatItsKindCallsFor) {
    struct Case {
        const char* what;
        const char* records;
        bool scene;
        const char* class_name;  // objects of this class the document holds
        int count;
        const char* found;  // a name the reader finds ("" for none)
        bool found_is_null;
    };
    const Case cases[] = {
        {"a material named twice is read once",
         "\tMaterial: \"Material::Red\", \"\" {\n\t\tShadingModel: \"phong\"\n\t}\n"
         "\tMaterial: \"Material::Red\", \"\" {\n\t\tShadingModel: \"lambert\"\n\t}\n",
         true, "FbxSurfacePhong", 1, "Material::Red", false},
        {"the second material makes no lambert",
         "\tMaterial: \"Material::Red\", \"\" {\n\t\tShadingModel: \"phong\"\n\t}\n"
         "\tMaterial: \"Material::Red\", \"\" {\n\t\tShadingModel: \"lambert\"\n\t}\n",
         true, "FbxSurfaceLambert", 0, "", false},
        {"a collection of any sub-type is a collection", "\tCollection: \"Collection::Group\", \"Folder\" {\n\t}\n",
         true, "FbxCollection", 1, "Collection::Group", false},
        {"a bind pose is no named object",
         "\tPose: \"Pose::Bind\", \"BindPose\" {\n\t\tType: \"BindPose\"\n\t\tVersion: 100\n\t\tNbPoseNodes: 0\n\t}\n",
         true, "FbxPose", 1, "Pose::Bind", true},
        {"a pose of another kind makes nothing", "\tPose: \"Pose::Odd\", \"Odd\" {\n\t\tType: \"BindPose\"\n\t}\n",
         true, "FbxPose", 0, "Pose::Odd", true},
        {"a skin needs a scene", "\tDeformer: \"Deformer::Skin\", \"Skin\" {\n\t\tVersion: 101\n\t}\n", false,
         "FbxSkin", 0, "Deformer::Skin", true},
        {"a skin of a scene", "\tDeformer: \"Deformer::Skin\", \"Skin\" {\n\t\tVersion: 101\n\t}\n", true, "FbxSkin", 1,
         "Deformer::Skin", false},
        {"a container outside a scene is a plain object", "\tContainer: \"Container::Box\", \"\" {\n\t}\n", false,
         "FbxContainer", 0, "Container::Box", false},
        {"a container of a scene", "\tContainer: \"Container::Box\", \"\" {\n\t}\n", true, "FbxContainer", 1,
         "Container::Box", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoxAndRecords read("six_records.fbx", c.records, c.scene);
        ASSERT_TRUE(read.read);
        FbxDocument* document = read.document;
        FbxReaderFbx6& reader = read.reader;
        int count = 0;
        for (int i = 0; i < document->GetSrcObjectCount(); i++)
            count += std::string(document->GetSrcObject(i)->GetClassId().GetName()) == c.class_name;
        EXPECT_EQ(count, c.count);
        if (*c.found) {
            EXPECT_EQ(reader.FindObject(c.found) == nullptr, c.found_is_null);
        }
        // The box is read whatever comes beside it.
        EXPECT_NE(FbxCast<FbxNode>(reader.FindObject("Model::Box")), nullptr);
    }
}

// An attribute record is made by its sub-type as a model's attribute is: a
// mesh reads its geometry fields, a null its properties, and the geometry
// kinds that have records of their own make nothing here.
TEST(ReaderFbx6, AttributeRecordsAreMadeAsTheModelsAttributesAre) {
    BoxAndRecords read("six_attribute_records.fbx",
                       "\tNodeAttribute: \"NodeAttribute::Tri\", \"Mesh\" {\n"
                       "\t\tVertices: 0,0,0,1,0,0,0,1,0\n\t\tPolygonVertexIndex: 0,1,-3\n\t}\n"
                       "\tNodeAttribute: \"NodeAttribute::Dot\", \"Null\" {\n"
                       "\t\tProperties60:  {\n\t\t\tProperty: \"Size\", \"double\", \"\",42\n\t\t}\n\t}\n"
                       "\tNodeAttribute: \"NodeAttribute::Smooth\", \"Subdiv\" {\n\t}\n");
    ASSERT_TRUE(read.read);
    auto* mesh = FbxCast<FbxMesh>(read.reader.FindObject("NodeAttribute::Tri"));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetControlPointsCount(), 3);
    EXPECT_EQ(mesh->GetPolygonCount(), 1);
    auto* dot = FbxCast<FbxNull>(read.reader.FindObject("NodeAttribute::Dot"));
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(dot->Size.Get(), 42.0);
    EXPECT_EQ(read.reader.FindObject("NodeAttribute::Smooth"), nullptr);
}

// A mesh whose polygons read is kept whatever becomes of its layers, links
// and shapes: in a document that is no scene, where no blend shape can be
// made of its "Shape" blocks, the mesh and a model's mesh keep their
// points, polygons and skin links.
TEST(ReaderFbx6, AMeshStaysWhenItsShapesCannotBeMade) {
    const std::string body =
        "\t\tVertices: 0,0,0,1,0,0,0,1,0\n\t\tPolygonVertexIndex: 0,1,-3\n"
        "\t\tLink: \"Model::Box\" {\n\t\t\tIndexes: 0,1,2\n\t\t\tWeights: 1,0.5\n\t\t}\n"
        "\t\tShape: \"Smile.Mouth\" {\n\t\t\tIndexes: 1\n\t\t\tVertices: 0,1,0\n\t\t}\n";
    BoxAndRecords read("six_plain_document_meshes.fbx",
                       "\tNodeAttribute: \"NodeAttribute::Tri\", \"Mesh\" {\n" + body +
                           "\t}\n\tModel: \"Model::Face\", \"Mesh\" {\n\t\tVersion: 232\n" + body + "\t}\n",
                       false);
    ASSERT_TRUE(read.read);
    auto* face = FbxCast<FbxNode>(read.reader.FindObject("Model::Face"));
    ASSERT_NE(face, nullptr);
    for (FbxMesh* mesh : {FbxCast<FbxMesh>(read.reader.FindObject("NodeAttribute::Tri")), face->GetMesh()}) {
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetControlPointsCount(), 3);
        EXPECT_EQ(mesh->GetPolygonCount(), 1);
        ASSERT_EQ(mesh->GetDeformerCount(FbxDeformer::eSkin), 1);
        FbxCluster* cluster = static_cast<FbxSkin*>(mesh->GetDeformer(0, FbxDeformer::eSkin))->GetCluster(0);
        ASSERT_NE(cluster, nullptr);
        EXPECT_EQ(cluster->GetControlPointIndicesCount(), 3);
    }
}

// Skeleton and null models of older files: an effector is a skeleton of its
// own type, and each kind takes the fields its type reads (a limb node's
// size of the record itself in hundredths, its colour only from the block).
TEST(ReaderFbx6, SkeletonAndNullModelsReadTheirTypesFields) {
    auto model = [](const char* name, const char* type, const char* fields) {
        return std::string("\tModel: \"Model::") + name + "\", \"" + type + "\" {\n\t\tVersion: 232\n" + fields +
               "\t}\n";
    };
    const char* block = "\t\tProperties:  {\n\t\t\tSize: 3\n\t\t\tColor: 1,0,0\n\t\t}\n";
    BoxAndRecords read("six_skeletons.fbx",
                       model("Tip", "Effector", "") + model("Joint", "LimbNode", "\t\tSize: 0.5\n") +
                           model("Painted", "LimbNode", block) +
                           model("Arm", "Limb", (std::string("\t\tLimbLength: 2\n") + block).c_str()) +
                           model("Hip", "Root", block) +
                           model("Dot", "Null", "\t\tProperties:  {\n\t\t\tSize: 9\n\t\t}\n"));
    ASSERT_TRUE(read.read);
    auto* scene = FbxCast<FbxScene>(read.document);
    struct Case {
        const char* node;
        FbxSkeleton::EType type;
        double size, length;
        bool colored;
    };
    for (const Case& c :
         {Case{"Tip", FbxSkeleton::eEffector, 100, 1, false}, Case{"Joint", FbxSkeleton::eLimbNode, 50, 1, false},
          Case{"Painted", FbxSkeleton::eLimbNode, 3, 1, true}, Case{"Arm", FbxSkeleton::eLimb, 3, 2, true},
          Case{"Hip", FbxSkeleton::eRoot, 3, 1, false}}) {
        SCOPED_TRACE(c.node);
        FbxSkeleton* skeleton = scene->FindNodeByName(c.node)->GetSkeleton();
        ASSERT_NE(skeleton, nullptr);
        EXPECT_EQ(skeleton->GetSkeletonType(), c.type);
        EXPECT_EQ(skeleton->Size.Get(), c.size);
        EXPECT_EQ(skeleton->LimbLength.Get(), c.length);
        EXPECT_EQ(skeleton->GetLimbNodeColorIsSet(), c.colored);
        if (c.colored) {
            EXPECT_EQ(skeleton->GetLimbNodeColor().mGreen, 0.0);
        }
    }
    auto* dot = FbxCast<FbxNull>(scene->FindNodeByName("Dot")->GetNodeAttribute());
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(dot->Size.Get(), 9.0);
}

// Only the attribute kinds make attributes: an attribute record of another
// type makes no object at all (whatever class the manager knows by that
// name), and a model of such a sub-type is read without an attribute.
TEST(ReaderFbx6, TypesOfNoAttributeKindMakeNoAttribute) {
    Manager m;
    FbxStatus status;
    FbxReaderFbx6 reader{*m.m, nullptr, 0, status};
    std::string records;
    for (const char* type : {"Widget", "CachedEffect", "NurbsSurface", "Subdiv"})
        records += std::string("\tNodeAttribute: \"NodeAttribute::") + type + "\", \"" + type +
                   "\" {\n\t\tProperties60:  {\n\t\t\tProperty: \"Size\", \"double\", \"U\",7\n\t\t}\n\t}\n" +
                   "\tModel: \"Model::" + type + "Holder\", \"" + type + "\" {\n\t\tVersion: 232\n\t}\n";
    const std::string path =
        EditedBoxFile("six_widget.fbx", "\tModel: \"Model::Box\", \"Null\" {\n\t\tVersion: 232\n\t}\n", records, true);
    FbxScene* scene = FbxScene::Create(m.m, "");
    ASSERT_TRUE(OpenAndRead(reader, path, scene, status));
    for (const char* type : {"Widget", "CachedEffect", "NurbsSurface", "Subdiv"}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(reader.FindObject((std::string("NodeAttribute::") + type).c_str()), nullptr);
        auto* holder = FbxCast<FbxNode>(reader.FindObject((std::string("Model::") + type + "Holder").c_str()));
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(holder->GetNodeAttribute(), nullptr);
    }
    for (int i = 0; i < scene->GetSrcObjectCount(); i++)
        for (const char* type : {"Widget", "CachedEffect", "NurbsSurface", "Subdiv"})
            EXPECT_STRNE(scene->GetSrcObject(i)->GetName(), type);
    // The attribute kinds still make theirs.
    auto* box = FbxCast<FbxNode>(reader.FindObject("Model::Box"));
    ASSERT_NE(box, nullptr);
    EXPECT_NE(FbxCast<FbxNull>(box->GetNodeAttribute()), nullptr);
}

// Pose entries name nodes read before by their full names; only a rest
// pose's entries are local, and an entry naming no node is dropped while
// the rest of the pose is kept.
TEST(ReaderFbx6, PoseEntriesFindTheirNodesAndOnlyRestPosesAreLocal) {
    const std::string entry_box =
        "\t\tPoseNode:  {\n\t\t\tNode: \"Model::Box\"\n"
        "\t\t\tMatrix: 1,0,0,0,0,1,0,0,0,0,1,0,5,6,7,1\n\t\t\tLocal: 1\n\t\t}\n";
    const std::string entry_stray = "\t\tPoseNode:  {\n\t\t\tNode: \"Box\"\n\t\t}\n";
    auto pose = [&](const char* name, const char* kind, int count) {
        return std::string("\tPose: \"Pose::") + name + "\", \"" + kind + "\" {\n\t\tType: \"" + kind +
               "\"\n\t\tVersion: 100\n\t\tNbPoseNodes: " + std::to_string(count) + "\n" + entry_box + entry_stray +
               "\t}\n";
    };
    BoxAndRecords read("six_poses.fbx",
                       pose("Bound", "BindPose", 2) + pose("Resting", "RestPose", 2) + pose("Empty", "RestPose", 0));
    ASSERT_TRUE(read.read);
    auto* scene = FbxCast<FbxScene>(read.document);
    struct Case {
        const char* name;
        bool bind;
        int count;
        bool local;
    };
    for (const Case& c :
         {Case{"Bound", true, 1, false}, Case{"Resting", false, 1, true}, Case{"Empty", false, 0, false}}) {
        SCOPED_TRACE(c.name);
        FbxPose* found = nullptr;
        for (int i = 0; i < scene->GetSrcObjectCount<FbxPose>(); i++)
            if (!std::strcmp(scene->GetSrcObject<FbxPose>(i)->GetName(), c.name))
                found = scene->GetSrcObject<FbxPose>(i);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->IsBindPose(), c.bind);
        ASSERT_EQ(found->GetCount(), c.count);
        if (c.count == 0) continue;
        EXPECT_STREQ(found->GetNode(0)->GetName(), "Box");
        EXPECT_EQ(found->IsLocalMatrix(0), c.local);
        EXPECT_EQ(found->GetMatrix(0).GetT()[1], 6.0);
    }
}

// Definitions that list poses before models: a pose's entries still find
// the nodes read after it.
TEST(ReaderFbx6, PoseEntriesFindNodesReadAfterThem) {
    std::string text = Fbx61BoxFileHead();
    const std::string model_type = "\tObjectType: \"Model\" {";
    text.insert(text.find(model_type), "\tObjectType: \"Pose\" {\n\t\tCount: 1\n\t}\n");
    const std::string box = "\tModel: \"Model::Box\", \"Null\" {\n\t\tVersion: 232\n\t}\n";
    text.insert(text.find(box) + box.size(),
                "\tPose: \"Pose::Early\", \"BindPose\" {\n\t\tType: \"BindPose\"\n\t\tNbPoseNodes: 1\n"
                "\t\tPoseNode:  {\n\t\t\tNode: \"Model::Box\"\n\t\t}\n\t}\n");
    Manager m;
    FbxStatus status;
    FbxReaderFbx6 reader(*m.m, nullptr, 0, status);
    FbxScene* scene = FbxScene::Create(m.m, "");
    ASSERT_TRUE(OpenAndRead(reader, WriteTemp("six_early_pose.fbx", text), scene, status));
    ASSERT_EQ(scene->GetSrcObjectCount<FbxPose>(), 1);
    FbxPose* pose = scene->GetSrcObject<FbxPose>(0);
    ASSERT_EQ(pose->GetCount(), 1);
    EXPECT_STREQ(pose->GetNode(0)->GetName(), "Box");
    // Without a matrix the entry's is the identity.
    EXPECT_TRUE(pose->GetMatrix(0) == FbxAMatrix());
}

// Each "Shape" of a mesh is a channel of one blend shape, at full weight;
// "deformer.channel" names give the channel its part and the blend shape the
// first shape's. A mesh's shape starts from the mesh's normals, by control
// point, moved at the points it lists.
TEST(ReaderFbx6, MeshShapesMakeOneBlendShapeWithTheirNormals) {
    auto mesh = [](const char* name, const std::string& shapes) {
        return std::string("\tModel: \"Model::") + name +
               "\", \"Mesh\" {\n\t\tVersion: 232\n"
               "\t\tVertices: 0,0,0,1,0,0,0,1,0\n\t\tPolygonVertexIndex: 0,1,-3\n"
               "\t\tLayerElementNormal: 0 {\n\t\t\tVersion: 101\n\t\t\tName: \"\"\n"
               "\t\t\tMappingInformationType: \"ByVertice\"\n\t\t\tReferenceInformationType: \"Direct\"\n"
               "\t\t\tNormals: 0,0,1,0,0,1,0,0,1\n\t\t}\n"
               "\t\tLayer: 0 {\n\t\t\tVersion: 100\n\t\t\tLayerElement:  {\n"
               "\t\t\t\tType: \"LayerElementNormal\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n\t\t}\n" +
               shapes + "\t}\n";
    };
    const std::string mouth =
        "\t\tShape: \"Model::Smile.Mouth\" {\n\t\t\tIndexes: 1\n\t\t\tVertices: 0,1,0\n"
        "\t\t\tNormals: 1,0,0\n\t\t}\n";
    const std::string brow = "\t\tShape: \"Smile.Brow\" {\n\t\t\tIndexes: 2\n\t\t\tVertices: 0,0,1\n\t\t}\n";
    const std::string jaw = "\t\tShape: \"Jaw\" {\n\t\t\tIndexes: 0\n\t\t\tVertices: 1,0,0\n\t\t}\n";
    BoxAndRecords read("six_shapes.fbx", mesh("Face", mouth + brow) + mesh("Chin", jaw) + mesh("Bare", ""));
    ASSERT_TRUE(read.read);
    auto* scene = FbxCast<FbxScene>(read.document);
    struct Case {
        const char* node;
        const char* blend;
        std::vector<std::pair<std::string, std::string>> channels;  // channel, shape
    };
    for (const Case& c : {Case{"Face", "Smile", {{"Mouth", "Smile.Mouth"}, {"Brow", "Smile.Brow"}}},
                          Case{"Chin", "", {{"Jaw", "Jaw"}}}, Case{"Bare", nullptr, {}}}) {
        SCOPED_TRACE(c.node);
        FbxMesh* m = scene->FindNodeByName(c.node)->GetMesh();
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->GetDeformerCount(FbxDeformer::eBlendShape), c.blend ? 1 : 0);
        if (!c.blend) continue;
        auto* blend = FbxCast<FbxBlendShape>(m->GetDeformer(0, FbxDeformer::eBlendShape));
        EXPECT_STREQ(blend->GetName(), c.blend);
        ASSERT_EQ(blend->GetBlendShapeChannelCount(), (int)c.channels.size());
        for (int i = 0; i < (int)c.channels.size(); i++) {
            FbxBlendShapeChannel* channel = blend->GetBlendShapeChannel(i);
            EXPECT_EQ(channel->GetName(), c.channels[(size_t)i].first);
            ASSERT_EQ(channel->GetTargetShapeCount(), 1);
            EXPECT_EQ(channel->GetTargetShape(0)->GetName(), c.channels[(size_t)i].second);
            EXPECT_EQ(channel->GetTargetShapeFullWeights()[0], 100.0);
        }
    }
    FbxShape* smile =
        FbxCast<FbxBlendShape>(scene->FindNodeByName("Face")->GetMesh()->GetDeformer(0, FbxDeformer::eBlendShape))
            ->GetBlendShapeChannel(0)
            ->GetTargetShape(0);
    EXPECT_EQ(smile->GetControlPointAt(1)[1], 1.0);
    ASSERT_GT(smile->GetLayerCount(), 0);
    FbxLayerElementNormal* normals = smile->GetLayer(0)->GetNormals();
    ASSERT_NE(normals, nullptr);
    EXPECT_EQ(normals->GetMappingMode(), FbxLayerElement::eByControlPoint);
    ASSERT_EQ(normals->GetDirectArray().GetCount(), 3);
    const FbxVector4 moved = normals->GetDirectArray().GetAt(1), kept = normals->GetDirectArray().GetAt(0);
    EXPECT_EQ(moved[0], 1.0);
    EXPECT_EQ(moved[2], 1.0);
    EXPECT_EQ(kept[0], 0.0);
    EXPECT_EQ(kept[2], 1.0);
}

// A model without a sub-type holds no attribute, unless it is the camera
// switcher, which is one.
TEST(ReaderFbx6, AModelWithoutSubTypeIsASwitcherOnlyByName) {
    BoxAndRecords read("six_switcher.fbx",
                       "\tModel: \"Model::Camera Switcher\", \"\" {\n\t\tVersion: 232\n\t}\n"
                       "\tModel: \"Model::Bare\", \"\" {\n\t\tVersion: 232\n\t}\n");
    ASSERT_TRUE(read.read);
    auto* switcher = FbxCast<FbxNode>(read.reader.FindObject("Model::Camera Switcher"));
    ASSERT_NE(switcher, nullptr);
    EXPECT_NE(FbxCast<FbxCameraSwitcher>(switcher->GetNodeAttribute()), nullptr);
    auto* bare = FbxCast<FbxNode>(read.reader.FindObject("Model::Bare"));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->GetNodeAttribute(), nullptr);
}

// Older files keep a spot light's cones in "HotSpot" and "Cone angle"; a
// value of the angles' own type replaces the angle (and the older property
// goes), one of another type leaves it as the file gives it.
TEST(ReaderFbx6, OlderSpotConesBecomeTheLightsAngles) {
    struct Case {
        const char* type;
        double inner, outer;
    };
    for (const Case& c : {Case{"Number", 30, 50}, Case{"int", 10, 40}, Case{"double", 30, 50}}) {
        SCOPED_TRACE(c.type);
        Manager m;
        const std::string property = "\t\t\tProperty: \"%s\", \"" + std::string(c.type) + "\", \"AUN\",%d\n";
        auto line = [&](const char* name, int value) {
            char text[200];
            std::snprintf(text, sizeof text, property.c_str(), name, value);
            return std::string(text);
        };
        const std::string path =
            EditedBoxFile("six_cones.fbx", "Model: \"Model::Box\", \"Null\" {\n\t\tVersion: 232\n\t}\n",
                          "Model: \"Model::Box\", \"Light\" {\n\t\tVersion: 232\n\t\tProperties60:  {\n"
                          "\t\t\tProperty: \"LightType\", \"enum\", \"N\",1\n"
                          "\t\t\tProperty: \"InnerAngle\", \"Number\", \"AN\",10\n"
                          "\t\t\tProperty: \"OuterAngle\", \"Number\", \"AN\",40\n" +
                              line("HotSpot", 30) + line("Cone angle", 50) + "\t\t}\n\t}\n",
                          false);
        FbxScene* scene = FbxScene::Create(m.m, "");
        FbxStatus status;
        ASSERT_NE(Import(m.m, path, scene, nullptr, &status), nullptr) << status.GetErrorString();
        FbxNode* node = scene->FindNodeByName("Box");
        ASSERT_NE(node, nullptr);
        FbxLight* light = node->GetLight();
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(light->FindProperty("HotSpot").IsValid(), std::string(c.type) == "int");
        EXPECT_DOUBLE_EQ(light->InnerAngle.Get(), c.inner);
        EXPECT_DOUBLE_EQ(light->OuterAngle.Get(), c.outer);
    }
}

// Each selected take makes its stack, whose layer the take's records
// animate; a take the caller left out makes none, and a record naming no
// object read is passed over.
TEST(ReaderFbx6, SelectedTakesAnimateTheObjectsTheyName) {
    Manager m;
    const std::string path = WriteTemp(
        "six_takes.fbx", Fbx61BoxFileHead() + "Takes:  {\n\tCurrent: \"Run\"\n" + TakeMoving("Walk", "Model::Box", 10) +
                             TakeMoving("Run", "Model::Box", 20) + TakeMoving("Fly", "Model::Ghost", 30) + "}\n");
    FbxStatus status;
    FbxReaderFbx6 reader(*m.m, nullptr, 0, status);
    ASSERT_TRUE(reader.FileOpen(path.c_str())) << status.GetErrorString();
    FbxArray<FbxTakeInfo*>* takes = reader.GetTakeInfo();
    ASSERT_NE(takes, nullptr);
    ASSERT_EQ(takes->GetCount(), 3);
    for (int i = 0; i < takes->GetCount(); i++)
        if (takes->GetAt(i)->mName == "Walk") takes->GetAt(i)->mSelect = false;
    FbxScene* scene = FbxScene::Create(m.m, "");
    ASSERT_TRUE(reader.Read(scene)) << status.GetErrorString();
    std::vector<std::string> stacks;
    for (int i = 0; i < scene->GetSrcObjectCount<FbxAnimStack>(); i++)
        stacks.push_back(scene->GetSrcObject<FbxAnimStack>(i)->GetName());
    EXPECT_EQ(stacks, (std::vector<std::string>{"Run", "Fly"}));
    FbxNode* box = scene->FindNodeByName("Box");
    ASSERT_NE(box, nullptr);
    FbxAnimStack* run = scene->GetSrcObject<FbxAnimStack>(0);
    FbxAnimCurveNode* moved = box->LclTranslation.GetCurveNode(run->GetSrcObject<FbxAnimLayer>(0));
    ASSERT_NE(moved, nullptr);
    FbxAnimCurve* x = moved->GetCurve(0);
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(x->KeyGetCount(), 2);
    EXPECT_FLOAT_EQ(x->KeyGetValue(1), 20.0f);
    FbxAnimStack* fly = scene->GetSrcObject<FbxAnimStack>(1);
    EXPECT_EQ(box->LclTranslation.GetCurveNode(fly->GetSrcObject<FbxAnimLayer>(0)), nullptr);
}

// The switcher's animated "Camera Index" counts through its camera names as
// the file lists them; after the takes are read it counts through the
// scene's cameras instead. A value naming no camera stays.
TEST(ReaderFbx6, SwitcherIndexAnimationCountsThroughTheScenesCameras) {
    auto camera = [](const char* name) {
        return std::string("\tModel: \"Model::") + name + "\", \"Camera\" {\n\t\tVersion: 232\n\t}\n";
    };
    const std::string text =
        "; FBX 6.1.0 project file\n"
        "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 6100\n}\n"
        "Definitions:  {\n\tVersion: 100\n\tCount: 3\n\tObjectType: \"Model\" {\n\t\tCount: 3\n\t}\n}\n"
        "Objects:  {\n" +
        camera("CamA") + camera("CamB") +
        "\tModel: \"Model::Switch\", \"CameraSwitcher\" {\n\t\tVersion: 232\n"
        "\t\tName: \"Model::Camera Switcher\"\n\t\tCameraId: 1\n\t\tCameraName: 100\n"
        "\t\tCameraIndexName: \"CamB\", \"CamA\", \"Gone\"\n\t}\n}\n"
        "Connections:  {\n\tConnect: \"OO\", \"Model::CamA\", \"Model::Scene\"\n"
        "\tConnect: \"OO\", \"Model::CamB\", \"Model::Scene\"\n\tConnect: \"OO\", \"Model::Switch\", "
        "\"Model::Scene\"\n}\n"
        "Takes:  {\n\tCurrent: \"Take 001\"\n\tTake: \"Take 001\" {\n"
        "\t\tLocalTime: 0,92372316000\n\t\tReferenceTime: 0,92372316000\n"
        "\t\tModel: \"Model::Switch\" {\n\t\t\tVersion: 1.1\n\t\t\tChannel: \"Camera Index\" {\n"
        "\t\t\t\tDefault: 1\n\t\t\t\tKeyVer: 4005\n\t\t\t\tKeyCount: 3\n"
        "\t\t\t\tKey: 0,1,U,a,n,46186158000,2,U,a,n,92372316000,3,U,a,n\n\t\t\t}\n\t\t}\n\t}\n}\n";
    Manager m;
    FbxStatus status;
    FbxReaderFbx6 reader(*m.m, nullptr, 0, status);
    FbxScene* scene = FbxScene::Create(m.m, "");
    ASSERT_TRUE(OpenAndRead(reader, WriteTemp("six_switcher_take.fbx", text), scene, status));
    FbxCameraSwitcher* switcher = scene->GetGlobalCameraSettings().GetCameraSwitcher();
    ASSERT_NE(switcher, nullptr);
    ASSERT_EQ(scene->GetSrcObjectCount<FbxCamera>(), 2);
    EXPECT_STREQ(scene->GetSrcObject<FbxCamera>(0)->GetNode()->GetName(), "CamA");
    FbxAnimStack* stack = scene->GetSrcObject<FbxAnimStack>(0);
    ASSERT_NE(stack, nullptr);
    FbxAnimCurveNode* node = switcher->CameraIndex.GetCurveNode(stack->GetSrcObject<FbxAnimLayer>(0));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetChannelValue<int>(0, 0), 2);
    FbxAnimCurve* curve = node->GetCurve(0);
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(curve->KeyGetCount(), 3);
    EXPECT_EQ(curve->KeyGetValue(0), 2.0f);
    EXPECT_EQ(curve->KeyGetValue(1), 1.0f);
    EXPECT_EQ(curve->KeyGetValue(2), 3.0f);
}

// The file's top-level "Switcher" block goes to the switcher the scene
// holds (kept through the scene's clearing); a scene without one makes
// none of it.
TEST(ReaderFbx6, ASwitcherBlockFillsTheScenesOwnSwitcher) {
    const std::string path = EditedBoxFile("six_switcher_block.fbx", "Objects:  {",
                                           "Switcher:  {\n\tCameraId: 2\n"
                                           "\tCameraIndexName: \"Model::CamA\", \"Model::CamB\", \"Top\"\n}\n"
                                           "Objects:  {",
                                           false);
    for (bool has_switcher : {true, false}) {
        SCOPED_TRACE(has_switcher);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "");
        if (has_switcher) {
            FbxCameraSwitcher* made = FbxCameraSwitcher::Create(scene, "Camera Switcher");
            FbxNode::Create(scene, "Camera Switcher")->SetNodeAttribute(made);
            scene->GetGlobalCameraSettings().SetCameraSwitcher(made);
        }
        FbxStatus status;
        FbxReaderFbx6 reader(*m.m, nullptr, 0, status);
        ASSERT_TRUE(OpenAndRead(reader, path, scene, status));
        ASSERT_NE(scene->FindNodeByName("Box"), nullptr);
        FbxCameraSwitcher* switcher = scene->GetGlobalCameraSettings().GetCameraSwitcher();
        if (!has_switcher) {
            EXPECT_EQ(switcher, nullptr);
            continue;
        }
        ASSERT_NE(switcher, nullptr);
        EXPECT_EQ(switcher->GetDefaultCameraIndex(), 2);
        ASSERT_EQ(switcher->GetCameraNameCount(), 3);
        EXPECT_STREQ(switcher->GetCameraName(0), "CamA");
        EXPECT_STREQ(switcher->GetCameraName(1), "CamB");
        EXPECT_STREQ(switcher->GetCameraName(2), "Top");
    }
}

// A light model's own fields (the colour, intensity, cone and fog, absent
// ones 0 from type version 202 on; type and cast switch always) come before
// its properties, which say more where they are given.
TEST(ReaderFbx6, LightModelsReadTheirFieldsBeforeTheirProperties) {
    auto light = [](const char* name, const char* fields) {
        return std::string("\tModel: \"Model::") + name + "\", \"Light\" {\n\t\tVersion: 232\n" + fields + "\t}\n";
    };
    const char* fields =
        "\t\tLightTypeVersion: 202\n\t\tColor: 1,0.5,0\n\t\tIntensity: 50\n\t\tConeAngle: 30\n\t\tFog: 20\n"
        "\t\tLightType: 2\n\t\tCastLight: 0\n";
    BoxAndRecords read(
        "six_lights.fbx",
        light("Spot", fields) + light("Older", "\t\tLightTypeVersion: 201\n\t\tIntensity: 50\n\t\tLightType: 1\n") +
            light("Said", (std::string(fields) + "\t\tProperties60:  {\n"
                                                 "\t\t\tProperty: \"Intensity\", \"Number\", \"A+\",75\n\t\t}\n")
                              .c_str()));
    ASSERT_TRUE(read.read);
    auto* scene = FbxCast<FbxScene>(read.document);
    struct Case {
        const char* node;
        FbxLight::EType type;
        double intensity, cone;
        bool cast;
        double green;
    };
    for (const Case& c :
         {Case{"Spot", FbxLight::eSpot, 50, 30, false, 0.5}, Case{"Older", FbxLight::eDirectional, 50, 45, true, 1.0},
          Case{"Said", FbxLight::eSpot, 75, 30, false, 0.5}}) {
        SCOPED_TRACE(c.node);
        FbxNode* node = scene->FindNodeByName(c.node);
        ASSERT_NE(node, nullptr);
        FbxLight* l = node->GetLight();
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->LightType.Get(), c.type);
        EXPECT_EQ(l->Intensity.Get(), c.intensity);
        EXPECT_EQ(l->OuterAngle.Get(), c.cone);
        EXPECT_EQ(l->CastLight.Get(), c.cast);
        EXPECT_EQ(l->Color.Get()[1], c.green);
    }
}

// A model's property block: a user enumeration made with its names, a
// child of an existing compound, a name with no such parent made whole,
// the flags set as the letters say (and cleared where a letter is
// missing), a property only the attribute has written to the attribute.
TEST(ReaderFbx6, PropertyRecordsMakeAndFlagTheirProperties) {
    BoxAndRecords read("six_properties.fbx",
                       "\tModel: \"Model::Lamp\", \"Light\" {\n\t\tVersion: 232\n\t\tProperties60:  {\n"
                       "\t\t\tProperty: \"Mood\", \"enum\", \"U\",2,\"a~b~c\"\n"
                       "\t\t\tProperty: \"Lcl Translation\", \"Lcl Translation\", \"A+\",1,2,3\n"
                       "\t\t\tProperty: \"Lost|Child\", \"Number\", \"\",4\n"
                       "\t\t\tProperty: \"Intensity\", \"Number\", \"A\",60\n"
                       "\t\t}\n\t}\n");
    ASSERT_TRUE(read.read);
    auto* scene = FbxCast<FbxScene>(read.document);
    FbxNode* lamp = scene->FindNodeByName("Lamp");
    ASSERT_NE(lamp, nullptr);
    FbxProperty mood = lamp->FindProperty("Mood");
    ASSERT_TRUE(mood.IsValid());
    EXPECT_TRUE(mood.GetFlag(FbxPropertyFlags::eUserDefined));
    ASSERT_EQ(mood.GetEnumCount(), 3);
    EXPECT_STREQ(mood.GetEnumValue(2), "c");
    EXPECT_EQ(mood.Get<int>(), 2);
    EXPECT_EQ(lamp->LclTranslation.Get()[2], 3.0);
    EXPECT_TRUE(lamp->LclTranslation.GetFlag(FbxPropertyFlags::eAnimatable));
    EXPECT_TRUE(lamp->LclTranslation.GetFlag(FbxPropertyFlags::eAnimated));
    EXPECT_FALSE(lamp->LclTranslation.GetFlag(FbxPropertyFlags::eHidden));
    FbxProperty whole = lamp->FindProperty("Lost|Child");
    ASSERT_TRUE(whole.IsValid());
    EXPECT_EQ(whole.Get<double>(), 4.0);
    ASSERT_NE(lamp->GetLight(), nullptr);
    EXPECT_EQ(lamp->GetLight()->Intensity.Get(), 60.0);
    EXPECT_FALSE(lamp->FindProperty("Intensity").IsValid());
}

// Each value of a record is read in the form of the property it lands on:
// a vector given too few values takes 0 for the rest and one given too many
// takes its own count; a user number of any width, bool and float included,
// takes the two values after it as its limits, those missing as 0.
TEST(ReaderFbx6, ValuesAndUserLimitsAreReadByThePropertysType) {
    BoxAndRecords read("six_property_values.fbx",
                       "\tModel: \"Model::Post\", \"Null\" {\n\t\tVersion: 232\n\t\tProperties60:  {\n"
                       "\t\t\tProperty: \"Lcl Translation\", \"Lcl Translation\", \"A\",1,2\n"
                       "\t\t\tProperty: \"Lcl Scaling\", \"Lcl Scaling\", \"A\",2,3,4,5\n"
                       "\t\t\tProperty: \"Switch\", \"bool\", \"U\",1,0,1\n"
                       "\t\t\tProperty: \"Weight\", \"float\", \"U\",0.25,0.5,2\n"
                       "\t\t\tProperty: \"Spread\", \"double\", \"U\",5,1\n"
                       "\t\t\tProperty: \"Gain\", \"double\", \"U\",1.5\n"
                       "\t\t\tProperty: \"Span\", \"LongLong\", \"U\",8,-3,9\n"
                       "\t\t}\n\t}\n");
    ASSERT_TRUE(read.read);
    FbxNode* post = FbxCast<FbxScene>(read.document)->FindNodeByName("Post");
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(post->LclTranslation.Get(), FbxDouble3(1, 2, 0));
    EXPECT_EQ(post->LclScaling.Get(), FbxDouble3(2, 3, 4));
    const struct {
        const char* name;
        EFbxType type;
        double value, min, max;
    } rows[] = {{"Switch", eFbxBool, 1, 0, 1},
                {"Weight", eFbxFloat, 0.25, 0.5, 2},
                {"Spread", eFbxDouble, 5, 1, 0},
                {"Gain", eFbxDouble, 1.5, 0, 0},
                {"Span", eFbxLongLong, 8, -3, 9}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const FbxProperty p = post->FindProperty(row.name);
        ASSERT_TRUE(p.IsValid());
        EXPECT_EQ(p.GetPropertyDataType().GetType(), row.type);
        EXPECT_EQ(p.Get<double>(), row.value);
        EXPECT_TRUE(p.HasMinLimit() && p.HasMaxLimit());
        EXPECT_EQ(p.GetMinLimit(), row.min);
        EXPECT_EQ(p.GetMaxLimit(), row.max);
    }
}

namespace {
// A plug-in that keeps what its parameters object holds when it is read.
struct Lens : FbxPlugIn {
    Lens() : FbxPlugIn(Definition{"Lens", "1.0"}) {}
    void ReadParameters(FbxObject& p) override {
        heard = true;
        focus = p.FindProperty("Focus").IsValid() ? p.FindProperty("Focus").Get<double>() : -1;
        has_size = p.FindProperty("Size").IsValid();
    }
    bool heard = false, has_size = true;
    double focus = -1;
};
}  // namespace

// A plug-in's parameters record of an FBX 6 file hands the plug-in its own
// properties; those marked for a model's node attribute ("N") are left out.
TEST(ReaderFbx6, PluginParametersLeaveOutNodeAttributeRecords) {
    Manager m;
    auto owned = std::make_unique<Lens>();
    Lens* lens = owned.get();
    m.m->RegisterPlugIn(std::move(owned));
    const std::string path =
        EditedBoxFile("six_plugin_parameters.fbx", "\tModel: \"Model::Box\", \"Null\" {\n\t\tVersion: 232\n\t}\n",
                      "\tPluginParameters: \"Lens\", \"1.0\" {\n\t\tProperties60:  {\n"
                      "\t\t\tProperty: \"Focus\", \"double\", \"U\",35\n"
                      "\t\t\tProperty: \"Size\", \"double\", \"NU\",3\n"
                      "\t\t}\n\t}\n",
                      true);
    FbxStatus status;
    FbxReaderFbx6 reader{*m.m, nullptr, 0, status};
    FbxScene* scene = FbxScene::Create(m.m, "");
    ASSERT_TRUE(OpenAndRead(reader, path, scene, status));
    ASSERT_TRUE(lens->heard);
    EXPECT_EQ(lens->focus, 35.0);
    EXPECT_FALSE(lens->has_size);
}

// An FBX 6 material's class follows its shading model: Phong and Blinn make
// a Phong material that keeps its class's shading model unless its block
// says another, Lambert a Lambert one, and any other name (a class name
// too) a plain material holding that name.
TEST(ReaderFbx6, MaterialsAreMadeByTheirShadingModel) {
    const auto material = [](const char* name, const char* model, const char* block) {
        return std::string("\tMaterial: \"Material::") + name + "\", \"\" {\n\t\tVersion: 102\n\t\tShadingModel: \"" +
               model + "\"\n\t\tMultiLayer: 0\n\t\tProperties60:  {\n" + block + "\t\t}\n\t}\n";
    };
    BoxAndRecords read(
        "six_material_models.fbx",
        material("Shiny", "blinn", "") +
            material("Said", "Blinn", "\t\t\tProperty: \"ShadingModel\", \"KString\", \"\", \"Metal\"\n") +
            material("Matte", "LAMBERT", "") + material("Named", "FbxSurfacePhong", "") + material("Toon", "toon", ""));
    ASSERT_TRUE(read.read);
    const struct {
        const char* name;
        const char* cls;
        const char* model;
    } rows[] = {{"Shiny", "FbxSurfacePhong", "Phong"},
                {"Said", "FbxSurfacePhong", "Metal"},
                {"Matte", "FbxSurfaceLambert", "Lambert"},
                {"Named", "FbxSurfaceMaterial", "FbxSurfacePhong"},
                {"Toon", "FbxSurfaceMaterial", "toon"}};
    FbxScene* scene = FbxCast<FbxScene>(read.document);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FbxSurfaceMaterial* m = nullptr;
        for (int i = 0; i < scene->GetSrcObjectCount<FbxSurfaceMaterial>(); i++)
            if (std::string(scene->GetSrcObject<FbxSurfaceMaterial>(i)->GetName()) == row.name)
                m = scene->GetSrcObject<FbxSurfaceMaterial>(i);
        ASSERT_NE(m, nullptr);
        EXPECT_STREQ(m->GetClassId().GetName(), row.cls);
        EXPECT_STREQ(m->ShadingModel.Get().Buffer(), row.model);
    }
}
