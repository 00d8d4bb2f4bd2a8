// The FBX 7 writer's front end and records: version choice, failures,
// options, property records and the layout of geometry, seen in the text
// and binary files it writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;
using fbx_file_test::Data;
using fbx_file_test::Manager;
using fbx_file_test::ReadScene;

namespace {

std::string Temp(const std::string& name) { return testing::TempDir() + "/" + name; }

std::string ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A writer of the given mode with its own settings.
struct Writer {
    FbxStatus status;
    FbxIOSettings settings;
    FbxWriterFbx7 w;
    Writer(FbxManager* m, int mode, const char* version) : w(*m, nullptr, mode, 0, status) {
        w.SetIOSettings(&settings);
        w.SetExportVersionString(version);
    }
    bool Write(FbxDocument* doc, const std::string& path) {
        return w.FileCreate(path.c_str()) && w.Write(doc) && w.FileClose();
    }
};

// The text a document writes as ASCII.
std::string AsciiOf(FbxManager* m, FbxDocument* doc, const char* name, FbxIOSettings* options = nullptr) {
    Writer w(m, FbxWriterFbx7::eASCII, "FBX201400");
    if (options) w.w.SetIOSettings(options);
    const std::string path = Temp(name);
    EXPECT_TRUE(w.Write(doc, path)) << w.status.GetErrorString();
    return ReadBytes(path);
}

bool Has(const std::string& text, const std::string& line) { return text.find(line) != std::string::npos; }

uint32_t VersionOf(const std::string& bytes) {
    uint32_t v = 0;
    if (bytes.size() >= 27) std::memcpy(&v, bytes.data() + 23, 4);
    return v;
}

TEST(WriterFbx7Front, VersionStringsChooseTheFileVersion) {
    const struct {
        const char* asked;
        uint32_t file_version;
        const char* kept;
    } cases[] = {
        {"FBX202000", 7700, "FBX202000"},   {"FBX201900", 7700, "FBX201900"}, {"FBX201800", 7500, "FBX201800"},
        {"FBX201600", 7500, "FBX201600"},   {"FBX201400", 7400, "FBX201400"}, {"FBX201300", 7300, "FBX201300"},
        {"FBX201200", 7200, "FBX201200"},   {"FBX201100", 7100, "FBX201100"}, {"FBX201000", 7700, "FBX201000"},
        {"FBX60_MB60", 7700, "FBX60_MB60"}, {"", 7700, "FBX202000"},          {"FBX2099", 7700, "FBX202000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        Manager m;
        FbxScene* scene = ReadScene(m.m, Data("blender_cube.fbx"));
        ASSERT_NE(scene, nullptr);
        Writer w(m.m, FbxWriterFbx7::eBINARY, c.asked);
        const std::string path = Temp(std::string("version_") + c.asked + ".fbx");
        ASSERT_TRUE(w.Write(scene, path)) << w.status.GetErrorString();
        EXPECT_EQ(w.w.GetExportVersionString(), c.kept);
        EXPECT_EQ(w.w.GetFileVersion(), (int)c.file_version);
        const std::string bytes = ReadBytes(path);
        EXPECT_EQ(VersionOf(bytes), c.file_version);
        // Record headers are 64-bit from 7500 on; the reader finds the same
        // mesh either way.
        FbxScene* back = ReadScene(m.m, path);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetSrcObjectCount<FbxMesh>(), 1);
    }
}

TEST(WriterFbx7Front, FailuresAreReportedAndWriteNothing) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    {
        Writer w(m.m, FbxWriterFbx7::eBINARY, "FBX201400");
        EXPECT_FALSE(w.w.Write(nullptr));
        EXPECT_STREQ(w.status.GetErrorString(), "Invalid document handle");
    }
    {
        Writer w(m.m, FbxWriterFbx7::eBINARY, "FBX201400");
        EXPECT_FALSE(w.w.Write(scene));
        EXPECT_STREQ(w.status.GetErrorString(), "File not created");
        EXPECT_FALSE(w.w.FileClose());
        EXPECT_STREQ(w.status.GetErrorString(), "File not opened");
    }
    {
        // An error already in the status: nothing is written.
        Writer w(m.m, FbxWriterFbx7::eBINARY, "FBX201400");
        const std::string path = Temp("held_error.fbx");
        std::remove(path.c_str());
        ASSERT_TRUE(w.w.FileCreate(path.c_str()));
        w.status.SetCode(FbxStatus::eFailure, "earlier");
        EXPECT_FALSE(w.w.Write(scene));
        EXPECT_STREQ(w.status.GetErrorString(), "earlier");
        EXPECT_EQ(ReadBytes(path).size(), 0u);
    }
    {
        Writer w(m.m, FbxWriterFbx7::eBINARY, "FBX201400");
        EXPECT_FALSE(w.w.FileCreate("/no-such-folder/x.fbx"));
        EXPECT_STREQ(w.status.GetErrorString(), "Unable to create file '/no-such-folder/x.fbx'");
    }
    {
        // A failed write leaves the file that was there; a good one replaces
        // it whole, with nothing left beside it.
        const std::string path = Temp("kept.fbx");
        std::ofstream(path, std::ios::binary) << "old bytes";
        Writer failing(m.m, FbxWriterFbx7::eBINARY, "FBX201400");
        ASSERT_TRUE(failing.w.FileCreate(path.c_str()));
        failing.status.SetCode(FbxStatus::eFailure, "earlier");
        EXPECT_FALSE(failing.w.Write(scene));
        EXPECT_EQ(ReadBytes(path), "old bytes");
        Writer good(m.m, FbxWriterFbx7::eBINARY, "FBX201400");
        ASSERT_TRUE(good.Write(scene, path));
        EXPECT_EQ(VersionOf(ReadBytes(path)), 7400u);
        EXPECT_EQ(ReadBytes(path + ".part"), "");
    }
    {
        // Without the "fbx" extension the file keeps the name given: a
        // sibling with ".fbx" added would be reported as this file.
        Writer w(m.m, FbxWriterFbx7::eBINARY, "FBX201400");
        const std::string path = Temp("no_extension");
        std::remove((path + ".fbx").c_str());
        ASSERT_TRUE(w.Write(scene, path));
        EXPECT_EQ(VersionOf(ReadBytes(path)), 7400u);
        EXPECT_EQ(ReadBytes(path + ".fbx"), "");
    }
}

TEST(WriterFbx7Front, OptionsShapeTheFile) {
    Manager m;
    FbxScene* scene = ReadScene(m.m, Data("blender_uv_sphere.fbx"));
    ASSERT_NE(scene, nullptr);
    FbxIOSettings plain;
    EXPECT_TRUE(Has(AsciiOf(m.m, scene, "takes.fbx", &plain), "\nTakes:  {"));
    FbxIOSettings no_animation;
    no_animation.SetBoolProp("Export|AdvOptGrp|Fbx|Animation", false);
    const std::string without = AsciiOf(m.m, scene, "no_takes.fbx", &no_animation);
    EXPECT_FALSE(Has(without, "\nTakes:"));
    EXPECT_TRUE(Has(without, "\nConnections:  {"));
    // Arrays are compressed unless asked not to (or below the minimum size);
    // every form reads back to the same sphere.
    const struct {
        const char* name;
        bool compress;
        int min_size;
        bool smaller;
    } cases[] = {{"compressed", true, 1024, true}, {"plain", false, 1024, false}, {"too_small", true, 1 << 30, false}};
    size_t plain_size = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Writer w(m.m, FbxWriterFbx7::eBINARY, "FBX201400");
        w.settings.SetBoolProp("Export|AdvOptGrp|Fbx|Compress_Arrays", c.compress);
        w.settings.SetIntProp("Export|AdvOptGrp|Fbx|Compress_Minsize", c.min_size);
        const std::string path = Temp(std::string("compression_") + c.name + ".fbx");
        ASSERT_TRUE(w.Write(scene, path));
        const size_t size = ReadBytes(path).size();
        if (!c.compress) plain_size = size;
        if (plain_size) {
            EXPECT_EQ(size < plain_size * 3 / 4, c.smaller) << size << " against " << plain_size;
        }
        FbxScene* back = ReadScene(m.m, path);
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->GetSrcObjectCount<FbxMesh>(), 1);
        EXPECT_EQ(back->GetSrcObject<FbxMesh>(0)->GetPolygonVertexCount(), 480);
    }
}

// P records: type name, label and flags from the data type and the flags.
TEST(WriterFbx7Records, PropertyRecordsNameTheirTypesAndFlags) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxNode* node = FbxNode::Create(scene, "Holder");
    scene->GetRootNode()->AddChild(node);
    auto add = [&](const FbxDataType& type, const char* name, int flags) {
        FbxProperty p = FbxProperty::Create(node, type, name);
        p.ModifyFlag(flags, true);
        return p;
    };
    add(FbxDoubleDT(), "PlainNumber", 0).Set(1.5);
    add(FbxIntDT(), "PlainInteger", 0).Set(7);
    add(FbxBoolDT(), "PlainBool", 0).Set(true);
    add(FbxDoubleDT(), "AnimNumber", FbxPropertyFlags::eAnimatable).Set(2.0);
    add(FbxDoubleDT(), "LockedTwo", FbxPropertyFlags::eLockedMember0 | FbxPropertyFlags::eLockedMember1).Set(0.0);
    add(FbxDoubleDT(), "LockedAll", 0x780).Set(0.0);
    add(FbxDoubleDT(), "MutedOne", 0x800).Set(0.0);
    FbxProperty limited = add(FbxIntDT(), "UserInt", FbxPropertyFlags::eAnimatable | FbxPropertyFlags::eUserDefined);
    limited.Set(5);
    FbxProperty e = add(FbxEnumDT(), "UserEnum", FbxPropertyFlags::eUserDefined);
    e.AddEnumValue("a");
    e.AddEnumValue("b");
    e.AddEnumValue("c");
    e.Set(1);
    add(FbxGetDataTypeFromName("XRefUrl"), "Link", 0).Set(FbxString("x.fbx"));
    add(FbxStringDT(), "Hidden", FbxPropertyFlags::eHidden).Set(FbxString("h"));
    add(FbxDoubleDT(), "NotWritten", FbxPropertyFlags::eNotSavable).Set(9.0);
    const std::string text = AsciiOf(m.m, scene, "properties.fbx");
    const char* lines[] = {
        "P: \"PlainNumber\", \"double\", \"Number\", \"\", 1.5\n",
        "P: \"PlainInteger\", \"int\", \"Integer\", \"\", 7\n",
        "P: \"PlainBool\", \"bool\", \"\", \"\", 1\n",
        "P: \"AnimNumber\", \"Number\", \"\", \"A\", 2\n",
        "P: \"LockedTwo\", \"double\", \"Number\", \"L3\", 0\n",
        "P: \"LockedAll\", \"double\", \"Number\", \"L\", 0\n",
        "P: \"MutedOne\", \"double\", \"Number\", \"M1\", 0\n",
        "P: \"UserInt\", \"Integer\", \"\", \"AU\", 5, 5, 5\n",
        "P: \"UserEnum\", \"enum\", \"\", \"U\", 1, \"a~b~c\"\n",
        "P: \"Link\", \"KString\", \"XRefUrl\", \"\", \"x.fbx\"\n",
        "P: \"Hidden\", \"KString\", \"\", \"H\", \"h\"\n",
        "P: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\", 0, 0, 0\n",
    };
    for (const char* line : lines) EXPECT_TRUE(Has(text, line)) << line;
    EXPECT_FALSE(Has(text, "NotWritten"));
    // The user property without limits has them now, at its value.
    EXPECT_TRUE(limited.HasMinLimit());
    EXPECT_EQ(limited.GetMinLimit(), 5.0);
    EXPECT_EQ(limited.GetMaxLimit(), 5.0);
}

TEST(WriterFbx7Records, SectionsAndRecordsOfASmallScene) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxNode* node = FbxNode::Create(scene, "Quads");
    scene->GetRootNode()->AddChild(node);
    FbxMesh* mesh = FbxMesh::Create(scene, "Quads");
    node->SetNodeAttribute(mesh);
    mesh->InitControlPoints(8);
    for (int i = 0; i < 8; i++) mesh->SetControlPointAt(FbxVector4(i, i % 2, 0), i);
    for (int q = 0; q < 2; q++) {
        mesh->BeginPolygon();
        for (int k = 0; k < 4; k++) mesh->AddPolygon(q * 4 + k);
        mesh->EndPolygon();
    }
    // Layer 0 normals and materials, layer 1 only an element that is not
    // written, layer 2 UVs.
    while (mesh->GetLayerCount() < 3) mesh->CreateLayer();
    auto* n = (FbxLayerElementNormal*)mesh->GetLayer(0)->CreateLayerElementOfType(FbxLayerElement::eNormal);
    n->SetMappingMode(FbxLayerElement::eByControlPoint);
    for (int i = 0; i < 8; i++) n->GetDirectArray().Add(FbxVector4(0, 0, 1, 0));
    auto* s = (FbxLayerElementSmoothing*)mesh->GetLayer(1)->CreateLayerElementOfType(FbxLayerElement::eSmoothing);
    s->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    // A direct material element is written as index-to-direct (with the
    // node's materials, here none).
    auto* mat = mesh->GetLayer(0)->CreateLayerElementOfType(FbxLayerElement::eMaterial);
    mat->SetMappingMode(FbxLayerElement::eAllSame);
    mat->SetReferenceMode(FbxLayerElement::eDirect);
    auto* uv = (FbxLayerElementUV*)mesh->GetLayer(2)->CreateLayerElementOfType(FbxLayerElement::eTextureDiffuse, true);
    uv->SetMappingMode(FbxLayerElement::eByControlPoint);
    for (int i = 0; i < 8; i++) uv->GetDirectArray().Add(FbxVector2(i, 0));
    FbxNode* empty = FbxNode::Create(scene, "Empty");
    empty->SetNodeAttribute(FbxNull::Create(scene, "Empty"));
    node->AddChild(empty);
    const std::string text = AsciiOf(m.m, scene, "small.fbx");
    EXPECT_TRUE(Has(text, "PolygonVertexIndex: *8 {\n\t\t\ta: 0,1,2,-4,4,5,6,-8\n"));
    EXPECT_TRUE(Has(text, "LayerElementNormal: 0 {\n\t\t\tVersion: 102\n"));
    EXPECT_TRUE(Has(text, "NormalsW: *8"));
    EXPECT_FALSE(Has(text, "LayerElementSmoothing: "));
    EXPECT_TRUE(Has(text, "LayerElementMaterial: 0 {"));
    EXPECT_TRUE(Has(text, "\"AllSame\"\n\t\t\tReferenceInformationType: \"IndexToDirect\"\n"));
    // A layer names every element it holds, one that was not written with
    // the index 0.
    EXPECT_TRUE(Has(text,
                    "Layer: 1 {\n\t\t\tVersion: 100\n\t\t\tLayerElement:  {\n\t\t\t\tType: "
                    "\"LayerElementSmoothing\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n\t\t}\n"));
    EXPECT_TRUE(Has(text,
                    "Layer: 2 {\n\t\t\tVersion: 100\n\t\t\tLayerElement:  {\n\t\t\t\tType: "
                    "\"LayerElementUV\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n\t\t}\n"));
    // A null holding only defaults has no property block.
    EXPECT_TRUE(Has(text, "NodeAttribute: "));
    EXPECT_TRUE(Has(text, "\"NodeAttribute::Empty\", \"Null\" {\n\t\tTypeFlags: \"Null\"\n\t}\n"));
    EXPECT_TRUE(Has(text, "\"Model::Quads\", \"Mesh\" {\n\t\tVersion: 232\n"));
    // Banners in the text layout, and the root node as id 0.
    EXPECT_TRUE(
        Has(text, "\n; Object definitions\n;" + std::string(66, '-') + "\n\nDefinitions:  {\n\tVersion: 100\n"));
    EXPECT_TRUE(Has(text, "\n; Object connections\n"));
    // The takes banner is three lines, right after the section before.
    EXPECT_TRUE(Has(text, "}\n;Takes section\n;" + std::string(52, '-') + "\n\nTakes:  {"));
    EXPECT_TRUE(Has(text, "\n\n;Model::Quads, Model::RootNode\n\tC: \"OO\", "));
    EXPECT_TRUE(Has(text, ", 0\n"));
    EXPECT_TRUE(Has(text, "Documents:  {\n\tCount: 1\n\tDocument: "));
    // The scene's document properties (its root objects and active stack
    // name), then its root node.
    EXPECT_TRUE(Has(text,
                    "\"Scene\" {\n\t\tProperties70:  {\n\t\t\tP: \"SourceObject\", \"object\", \"\", \"\"\n"
                    "\t\t\tP: \"ActiveAnimStackName\", \"KString\", \"\", \"\", \"\"\n\t\t}\n\t\tRootNode: 0\n"));
    // The binary layout of the same scene has no comments.
    Writer w(m.m, FbxWriterFbx7::eBINARY, "FBX201400");
    ASSERT_TRUE(w.Write(scene, Temp("small_binary.fbx")));
    const std::string bytes = ReadBytes(Temp("small_binary.fbx"));
    EXPECT_EQ(bytes.find("Object definitions"), std::string::npos);
    EXPECT_EQ(
        bytes.compare(bytes.size() - 16, 16, "\xf8\x5a\x8c\x6a\xde\xf5\xd9\x7e\xec\xe9\x0c\xe3\x75\x8f\x29\x0b", 16),
        0);
}

TEST(WriterFbx7Records, TakesNameTheirFilesAndSpans) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    scene->GetGlobalSettings().SetTimelineDefaultTimeSpan(
        FbxTimeSpan(FbxTime(0), FbxTime(5 * FbxTime::kTicksPerSecond)));
    FbxAnimStack* quiet = FbxAnimStack::Create(scene, "Still\tTake one");
    quiet->Add(FbxAnimLayer::Create(scene, "Base Layer"));
    FbxAnimStack::Create(scene, "Default");
    const std::string text = AsciiOf(m.m, scene, "takes_spans.fbx");
    EXPECT_TRUE(Has(text, "Take: \"Still\tTake one\" {\n\t\tFileName: \"Still_Take_one.tak\"\n"));
    // Without curve nodes a take spans the timeline, in the file's ticks.
    EXPECT_TRUE(Has(text, "LocalTime: 0, 230930790000\n"));
    EXPECT_FALSE(Has(text, "Take: \"Default\""));
}

// A span whose ends were set is the take's, even from 0 to 0; one never set
// is the keys'.
TEST(WriterFbx7Records, ATakesSetSpanIsWrittenEvenFromZeroToZero) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxNode* node = FbxNode::Create(scene, "Mover");
    scene->GetRootNode()->AddChild(node);
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
    FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Base Layer");
    stack->Add(layer);
    FbxAnimCurveNode* curve_node = node->LclTranslation.GetCurveNode(layer, true);
    FbxAnimCurve* curve = FbxAnimCurve::Create(scene, "Move");
    for (int s : {1, 2}) {
        const FbxTime t(s * FbxTime::kTicksPerSecond);
        curve->KeySet(curve->KeyAdd(t), t, 1.0f);
    }
    curve_node->ConnectToChannel(curve, 0u);
    // The reference span set from 0 to 0; the local one left as it is.
    const FbxTime zero(0);
    stack->ReferenceStart.FbxProperty::Set(&zero, eFbxTime, false);
    stack->ReferenceStop.FbxProperty::Set(&zero, eFbxTime, false);
    const std::string text = AsciiOf(m.m, scene, "take_set_span.fbx");
    EXPECT_TRUE(Has(text, "LocalTime: 46186158000, 92372316000\n")) << text.substr(text.find("Takes:"));
    EXPECT_TRUE(Has(text, "ReferenceTime: 0, 0\n"));
}

// A document inside the written one: its record's connection and what
// feeds its properties; another document's media files get their videos.
TEST(WriterFbx7Records, DocumentsInsideKeepTheirPropertiesConnectionsAndVideos) {
    Manager m;
    FbxDocument* library = FbxDocument::Create(m.m, "Library");
    FbxDocument* inner = FbxDocument::Create(m.m, "Inner");
    library->ConnectSrcObject(inner);
    FbxNode* node = FbxNode::Create(m.m, "Holder");
    library->ConnectSrcObject(node);
    FbxProperty link = FbxProperty::Create(inner, FbxReferenceDT(), "Favourite");
    link.ModifyFlag(FbxPropertyFlags::eUserDefined, true);
    ASSERT_TRUE(link.ConnectSrcObject(node));
    FbxFileTexture* texture = FbxFileTexture::Create(m.m, "Wood");
    texture->SetFileName("wood.png");
    library->ConnectSrcObject(texture);
    const std::string text = AsciiOf(m.m, library, "documents_inside.fbx");
    const size_t connections = text.find("Connections:  {");
    ASSERT_NE(connections, std::string::npos) << text;
    const std::string tail = text.substr(connections);
    EXPECT_TRUE(Has(tail, ";Document::Inner, Document::Library\n")) << tail;
    EXPECT_TRUE(Has(tail, ";Model::Holder, Document::Inner\n\tC: \"OP\",")) << tail;
    EXPECT_TRUE(Has(tail, ", \"Favourite\"\n"));
    EXPECT_TRUE(Has(text, "Video: ")) << text;
    EXPECT_EQ(texture->GetSrcObjectCount<FbxVideo>(), 1);
}

}  // namespace

namespace {

// Older versions get what they can hold; the scene is as it was afterwards.
TEST(WriterFbx7Records, OlderVersionsArePreparedAndTheSceneRestored) {
    Manager m;
    FbxScene* scene = ReadScene(m.m, Data("blender_shape_anim.fbx"));
    ASSERT_NE(scene, nullptr);
    FbxNode* lamp = FbxNode::Create(scene, "Lamp");
    FbxLight* light = FbxLight::Create(scene, "Lamp");
    lamp->SetNodeAttribute(light);
    scene->GetRootNode()->AddChild(lamp);
    light->LightType.Set(FbxLight::eArea);
    light->InnerAngle.Set(20.0);
    light->OuterAngle.Set(30.0);
    FbxAnimStack* bare = FbxAnimStack::Create(scene, "Bare");
    const int shapes = scene->GetSrcObjectCount<FbxShape>();
    ASSERT_GT(shapes, 0);
    const int layers = scene->GetSrcObjectCount<FbxAnimLayer>();
    const struct {
        const char* version;
        bool light_angles_renamed, shapes_left_out, area_as_point;
    } cases[] = {
        {"FBX201100", true, true, true}, {"FBX201200", true, false, false}, {"FBX201300", false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        Writer w(m.m, FbxWriterFbx7::eASCII, c.version);
        const std::string path = Temp(std::string("prepared_") + c.version + ".fbx");
        ASSERT_TRUE(w.Write(scene, path)) << w.status.GetErrorString();
        const std::string text = ReadBytes(path);
        // Object properties sit three tabs deep (templates four).
        EXPECT_EQ(Has(text, "\n\t\t\tP: \"HotSpot\", \"Number\", \"\", \"A\", 20\n"), c.light_angles_renamed);
        EXPECT_EQ(Has(text, "\n\t\t\tP: \"Cone angle\", \"Number\", \"\", \"A\", 30\n"), c.light_angles_renamed);
        EXPECT_EQ(Has(text, "\n\t\t\tP: \"InnerAngle\""), !c.light_angles_renamed);
        EXPECT_EQ(Has(text, "\"Geometry::Lift\", \"Shape\""), !c.shapes_left_out);
        // A point light holds the template's type and writes none.
        EXPECT_EQ(Has(text, "\n\t\t\tP: \"LightType\", \"enum\", \"\", \"\", 3\n"), !c.area_as_point);
        // The stack without layers is written with a first layer of its own.
        EXPECT_TRUE(Has(text, "\n;AnimLayer::Base Layer, AnimStack::Bare\n"));
        // The scene afterwards: as before the write.
        EXPECT_FALSE(light->FindProperty("HotSpot").IsValid());
        EXPECT_FALSE(light->InnerAngle.GetFlag(FbxPropertyFlags::eNotSavable));
        EXPECT_EQ(light->LightType.Get(), (int)FbxLight::eArea);
        EXPECT_EQ(scene->GetSrcObjectCount<FbxAnimLayer>(), layers);
        EXPECT_EQ(bare->GetLayerCount(), 0);
        for (int i = 0; i < shapes; i++)
            EXPECT_TRUE(scene->GetSrcObject<FbxShape>(i)->GetObjectFlags(FbxObject::eSavable));
    }
    // Without animation the stacks, layers, curve nodes and curves stay out.
    Writer w(m.m, FbxWriterFbx7::eASCII, "FBX201400");
    w.settings.SetBoolProp("Export|AdvOptGrp|Fbx|Animation", false);
    ASSERT_TRUE(w.Write(scene, Temp("no_animation.fbx")));
    const std::string text = ReadBytes(Temp("no_animation.fbx"));
    EXPECT_FALSE(Has(text, "AnimationStack: "));
    EXPECT_FALSE(Has(text, "AnimationCurve: "));
    EXPECT_FALSE(Has(text, "ObjectType: \"AnimationCurveNode\""));
    EXPECT_TRUE(Has(text, "Geometry: "));
    EXPECT_TRUE(bare->GetObjectFlags(FbxObject::eSavable));
    EXPECT_TRUE(scene->GetSrcObject<FbxAnimCurve>(0)->GetObjectFlags(FbxObject::eSavable));
}

}  // namespace

namespace {

// A shape in absolute mode from 2019 on: version 101, the changed points'
// own positions; older versions and legacy-style shapes: offsets.
// A triangle along X and a target of it that lifts its last point by 5 in
// Z.
struct LiftedTriangle {
    FbxMesh* mesh;
    FbxShape* shape;
};
LiftedTriangle MakeLiftedTriangle(FbxScene* scene) {
    FbxNode* node = FbxNode::Create(scene, "Tri");
    FbxMesh* mesh = FbxMesh::Create(scene, "Tri");
    node->SetNodeAttribute(mesh);
    scene->GetRootNode()->AddChild(node);
    mesh->InitControlPoints(3);
    const FbxVector4 points[3] = {FbxVector4(0, 0, 0), FbxVector4(1, 0, 0), FbxVector4(2, 0, 0)};
    for (int i = 0; i < 3; i++) mesh->SetControlPointAt(points[i], i);
    mesh->BeginPolygon();
    for (int i = 0; i < 3; i++) mesh->AddPolygon(i);
    mesh->EndPolygon();
    FbxBlendShape* blend = FbxBlendShape::Create(scene, "Blend");
    mesh->AddDeformer(blend);
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(scene, "Lift");
    blend->AddBlendShapeChannel(channel);
    FbxShape* shape = FbxShape::Create(scene, "Lifted");
    shape->InitControlPoints(3);
    for (int i = 0; i < 3; i++) shape->SetControlPointAt(points[i], i);
    shape->SetControlPointAt(FbxVector4(2, 0, 5), 2);
    channel->AddTargetShape(shape);
    return {mesh, shape};
}

TEST(WriterFbx7Records, ShapesTakeTheFormOfTheirVersion) {
    const struct {
        const char* version;
        bool absolute, legacy;
        const char* form;
    } cases[] = {{"FBX202000", true, false,
                  "Version: 101\n\t\tIndexes: *1 {\n\t\t\ta: 2\n\t\t}\n\t\tVertices: *3 {\n\t\t\ta: 2,0,5\n"},
                 {"FBX202000", false, false,
                  "Version: 101\n\t\tIndexes: *1 {\n\t\t\ta: 2\n\t\t}\n\t\tVertices: *3 {\n\t\t\ta: 0,0,5\n"},
                 {"FBX202000", true, true,
                  "Version: 100\n\t\tIndexes: *1 {\n\t\t\ta: 2\n\t\t}\n\t\tVertices: *3 {\n\t\t\ta: 0,0,5\n"},
                 {"FBX201800", true, false,
                  "Version: 100\n\t\tIndexes: *1 {\n\t\t\ta: 2\n\t\t}\n\t\tVertices: *3 {\n\t\t\ta: 0,0,5\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + (c.absolute ? " absolute" : " relative") + (c.legacy ? " legacy" : ""));
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        FbxShape* shape = MakeLiftedTriangle(scene).shape;
        shape->AbsoluteMode.Set(c.absolute);
        shape->LegacyStyle.Set(c.legacy);
        const std::string path =
            Temp(std::string("shape_") + c.version + (c.absolute ? "_a" : "_r") + (c.legacy ? "_l" : "") + ".fbx");
        Writer w(m.m, FbxWriterFbx7::eASCII, c.version);
        ASSERT_TRUE(w.Write(scene, path)) << w.status.GetErrorString();
        const std::string text = ReadBytes(path);
        EXPECT_TRUE(Has(text, c.form)) << text.substr(text.find("\"Shape\" {"), 300);
        FbxScene* back = ReadScene(m.m, path);
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->GetSrcObjectCount<FbxShape>(), 1);
        FbxShape* read = back->GetSrcObject<FbxShape>(0);
        ASSERT_EQ(read->GetControlPointsCount(), 3);
        for (int i = 0; i < 3; i++)
            for (int k = 0; k < 3; k++) EXPECT_EQ(read->GetControlPointAt(i)[k], shape->GetControlPointAt(i)[k]) << i;
    }
}

// A target's changed points are found on the points themselves: a base whose
// pivot shrinks everything to almost nothing still sees the lifted point.
TEST(WriterFbx7Records, ChangedPointsAreComparedWithoutThePivot) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxAMatrix tiny;
    tiny.SetS(FbxVector4(1e-9, 1e-9, 1e-9));
    MakeLiftedTriangle(scene).mesh->SetPivot(tiny);
    Writer w(m.m, FbxWriterFbx7::eASCII, "FBX202000");
    const std::string path = Temp("shape_pivot.fbx");
    ASSERT_TRUE(w.Write(scene, path)) << w.status.GetErrorString();
    const std::string text = ReadBytes(path);
    const size_t at = text.find("\"Shape\" {");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(text.find("Indexes: *1 {\n\t\t\ta: 2\n", at), std::string::npos) << text.substr(at, 300);
}

}  // namespace

namespace {

// The FBX 6 definitions count what the file holds as objects: models first,
// node attributes inside them, no animation objects (the takes hold it).
TEST(WriterFbx6Records, DefinitionsCountTheObjectsWritten) {
    Manager m;
    FbxScene* scene = ReadScene(m.m, Data("blender_skinned.fbx"));
    ASSERT_NE(scene, nullptr);
    FbxStatus status;
    FbxWriterFbx6 writer(*m.m, nullptr, FbxWriterFbx7::eASCII, 0, status);
    const std::string path = Temp("six_definitions.fbx");
    ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose())
        << status.GetErrorString();
    const std::string text = ReadBytes(path);
    const size_t begin = text.find("Definitions:  {"), end = text.find("\n}\n", begin);
    ASSERT_NE(begin, std::string::npos);
    const std::string definitions = text.substr(begin, end - begin);
    // Four models, three deformers, the pose, the global settings and the
    // scene information.
    EXPECT_EQ(
        definitions.find("Definitions:  {\n\tVersion: 100\n\tCount: 10\n\tObjectType: \"Model\" {\n\t\tCount: 4\n"), 0u)
        << definitions;
    EXPECT_TRUE(Has(definitions, "ObjectType: \"SceneInfo\" {\n\t\tCount: 1\n"));
    EXPECT_TRUE(Has(definitions, "ObjectType: \"Deformer\" {\n\t\tCount: 3\n"));
    EXPECT_TRUE(Has(definitions, "ObjectType: \"Pose\" {\n\t\tCount: 1\n"));
    EXPECT_FALSE(Has(definitions, "Animation"));
    EXPECT_FALSE(Has(definitions, "NodeAttribute"));
    EXPECT_FALSE(Has(definitions, "\"Geometry\""));
    EXPECT_TRUE(Has(text, "\nTakes:  {"));
    EXPECT_TRUE(Has(text, "\nVersion5:  {"));
}

}  // namespace

TEST(WriterFbx7Records, DocumentsAreListedDepthFirstEachOnce) {
    // scene -> A -> A1, scene -> B, and A1 again straight under the scene
    // and under itself: A1 goes out once, below A, where the walk meets it
    // first.
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "Top");
    FbxDocument* a = FbxDocument::Create(m.m, "DocA");
    FbxDocument* a1 = FbxDocument::Create(m.m, "DocA1");
    FbxDocument* b = FbxDocument::Create(m.m, "DocB");
    scene->ConnectSrcObject(a);
    a->ConnectSrcObject(a1);
    scene->ConnectSrcObject(b);
    scene->ConnectSrcObject(a1);
    a1->ConnectSrcObject(a1);
    const std::string text = AsciiOf(m.m, scene, "documents_depth_first.fbx");
    std::vector<std::string> order;
    for (size_t at = text.find("Document: "); at != std::string::npos; at = text.find("Document: ", at + 1)) {
        const size_t open = text.find('"', at), close = text.find('"', open + 1);
        order.push_back(text.substr(open + 1, close - open - 1));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Top", "DocA", "DocA1", "DocB"}));
    EXPECT_TRUE(Has(text, "Count: 4")) << text.substr(text.find("Documents:"), 80);
}

namespace {

// Hands a mesh's points out and back, counting the round trips.
struct CountingPeripheral : FbxPeripheral {
    std::vector<FbxVector4> kept;
    int loads = 0, unloads = 0;
    void Reset() override { kept.clear(); }
    bool UnloadContentOf(FbxObject* object) override {
        FbxMesh* mesh = FbxCast<FbxMesh>(object);
        if (!mesh) return false;
        kept.assign(mesh->GetControlPoints(), mesh->GetControlPoints() + mesh->GetControlPointsCount());
        mesh->InitControlPoints(0);
        unloads++;
        return true;
    }
    bool LoadContentOf(FbxObject* object) override {
        FbxMesh* mesh = FbxCast<FbxMesh>(object);
        if (!mesh) return false;
        mesh->InitControlPoints((int)kept.size());
        for (size_t i = 0; i < kept.size(); i++) mesh->SetControlPointAt(kept[i], (int)i);
        loads++;
        return true;
    }
    bool CanBeUnloaded(FbxObject*) override { return true; }
};

}  // namespace

// A model's record takes the limits set on its node; an attribute whose
// content is out of memory is loaded for the write and given back after.
TEST(WriterFbx7Records, ModelsTakeTheirLimitsAndAttributesTheirContent) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "limits");
    FbxNode* node = FbxNode::Create(scene, "Arm");
    scene->GetRootNode()->AddChild(node);
    node->GetRotationLimits().SetActive(true);
    node->GetRotationLimits().SetMaxActive(false, false, true);
    node->GetRotationLimits().SetMax(FbxVector4(0, 0, 45));
    FbxMesh* mesh = FbxMesh::Create(scene, "Tri");
    mesh->InitControlPoints(3);
    for (int i = 0; i < 3; i++) mesh->SetControlPointAt(FbxVector4(i, i * 2, 0), i);
    mesh->BeginPolygon();
    for (int i = 0; i < 3; i++) mesh->AddPolygon(i);
    mesh->EndPolygon();
    node->SetNodeAttribute(mesh);
    CountingPeripheral peripheral;
    scene->SetPeripheral(&peripheral);
    ASSERT_EQ(mesh->ContentUnload(), 1);
    ASSERT_EQ(mesh->GetControlPointsCount(), 0);
    Writer w(m.m, FbxWriterFbx7::eBINARY, "FBX201400");
    const std::string path = Temp("limits.fbx");
    ASSERT_TRUE(w.Write(scene, path)) << w.status.GetErrorString();
    scene->SetPeripheral(nullptr);
    EXPECT_EQ(peripheral.loads, 1);
    EXPECT_EQ(peripheral.unloads, 2);
    EXPECT_FALSE(mesh->ContentIsLoaded());
    FbxScene* back = ReadScene(m.m, path);
    ASSERT_NE(back, nullptr);
    FbxNode* arm = back->FindNodeByName("Arm");
    ASSERT_NE(arm, nullptr);
    EXPECT_TRUE(arm->RotationActive.Get());
    EXPECT_TRUE(arm->RotationMaxZ.Get());
    EXPECT_FALSE(arm->RotationMaxX.Get());
    EXPECT_DOUBLE_EQ(arm->RotationMax.Get()[2], 45.0);
    FbxMesh* tri = FbxCast<FbxMesh>(arm->GetNodeAttribute());
    ASSERT_NE(tri, nullptr);
    ASSERT_EQ(tri->GetControlPointsCount(), 3);
    EXPECT_DOUBLE_EQ(tri->GetControlPointAt(2)[1], 4.0);
}

// A document that is not a scene keeps its geometry only with the models
// option: without it a mesh is written as a null, a light stays a light.
TEST(WriterFbx7Records, DocumentsWithoutModelsWriteGeometryAsNulls) {
    for (const bool models : {true, false}) {
        SCOPED_TRACE(models ? "models" : "no models");
        Manager m;
        FbxDocument* doc = FbxDocument::Create(m.m, "library");
        FbxMesh* mesh = FbxMesh::Create(doc, "Tri");
        mesh->InitControlPoints(3);
        for (int i = 0; i < 3; i++) mesh->SetControlPointAt(FbxVector4(i, 1, 0), i);
        FbxLight::Create(doc, "Lamp");
        FbxIOSettings options;
        options.SetBoolProp("Export|AdvOptGrp|Fbx|Model", models);
        const std::string text = AsciiOf(m.m, doc, models ? "doc_models.fbx" : "doc_no_models.fbx", &options);
        const size_t at = text.find("\"Geometry::Tri\"");
        ASSERT_NE(at, std::string::npos);
        const std::string record = text.substr(at, text.find("\n\t}", at) - at);
        EXPECT_EQ(Has(record, "Vertices: "), models) << record;
        EXPECT_EQ(Has(record, "TypeFlags: \"Null\""), !models) << record;
        EXPECT_TRUE(Has(text, "TypeFlags: \"Light\"")) << text;
    }
}

// Lines, NURBS curves and NURBS surfaces carry the geometry fields and
// layers of every geometry and name their type; a line's last index of a
// piece is stored as its complement, and its properties come once more
// after its indices.
TEST(WriterFbx7Records, CurvesAndSurfacesCarryTheirLayers) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "curves");
    FbxSurfaceLambert* paint = FbxSurfaceLambert::Create(scene, "Paint");
    auto attach = [&](const char* name, FbxGeometry* g) {
        FbxNode* node = FbxNode::Create(scene, name);
        scene->GetRootNode()->AddChild(node);
        node->SetNodeAttribute(g);
        node->AddMaterial(paint);
        if (!g->GetLayer(0)) g->CreateLayer();
        FbxLayerElementMaterial* materials = FbxLayerElementMaterial::Create(g, "");
        materials->SetMappingMode(FbxLayerElement::eAllSame);
        materials->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        materials->GetIndexArray().Add(0);
        g->GetLayer(0)->SetMaterials(materials);
    };
    FbxLine* line = FbxLine::Create(scene, "Wire");
    line->InitControlPoints(3);
    for (int i = 0; i < 3; i++) line->SetControlPointAt(FbxVector4(i, 0, 0), i);
    line->SetIndexArraySize(3);
    for (int i = 0; i < 3; i++) line->SetPointIndexAt(i, i, i == 2);
    line->Renderable.Set(!line->Renderable.Get());
    attach("WireNode", line);
    FbxNurbsCurve* curve = FbxNurbsCurve::Create(scene, "Arc");
    curve->SetOrder(4);
    curve->InitControlPoints(4, FbxNurbsCurve::eOpen);
    for (int i = 0; i < 4; i++) curve->SetControlPointAt(FbxVector4(i, i % 2, 0, 1), i);
    for (int i = 0; i < curve->GetKnotCount(); i++) curve->GetKnotVector()[i] = i < 4 ? 0.0 : 1.0;
    attach("ArcNode", curve);
    FbxNurbsSurface* surface = FbxNurbsSurface::Create(scene, "Sheet");
    surface->SetOrder(4, 4);
    surface->InitControlPoints(4, FbxNurbsSurface::eOpen, 4, FbxNurbsSurface::eOpen);
    for (int i = 0; i < 16; i++) surface->SetControlPointAt(FbxVector4(i % 4, i / 4, 0, 1), i);
    for (int i = 0; i < surface->GetUKnotCount(); i++) surface->GetUKnotVector()[i] = i < 4 ? 0.0 : 1.0;
    for (int i = 0; i < surface->GetVKnotCount(); i++) surface->GetVKnotVector()[i] = i < 4 ? 0.0 : 1.0;
    attach("SheetNode", surface);

    const std::string text = AsciiOf(m.m, scene, "curves.fbx");
    auto record = [&](const char* name) {
        const size_t at = text.find(name);
        return at == std::string::npos ? std::string() : text.substr(at, text.find("\n\t}", at) - at);
    };
    const struct {
        const char* name;
        const char* type;
    } records[] = {{"\"Geometry::Wire\"", "Type: \"Line\""},
                   {"\"Geometry::Arc\"", "Type: \"NurbsCurve\""},
                   {"\"Geometry::Sheet\"", "Type: \"NurbsSurface\""}};
    for (const auto& r : records) {
        SCOPED_TRACE(r.name);
        const std::string body = record(r.name);
        ASSERT_FALSE(body.empty());
        EXPECT_TRUE(Has(body, "GeometryVersion: 124")) << body;
        EXPECT_TRUE(Has(body, "LayerElementMaterial: 0")) << body;
        EXPECT_TRUE(Has(body, r.type)) << body;
    }
    const std::string wire = record("\"Geometry::Wire\"");
    EXPECT_TRUE(Has(wire, "a: 0,1,-3")) << wire;
    const size_t points = wire.find("PointsIndex:");
    EXPECT_NE(wire.find("Properties70:", points), std::string::npos) << wire;

    Writer w(m.m, FbxWriterFbx7::eBINARY, "FBX201400");
    const std::string path = Temp("curves_binary.fbx");
    ASSERT_TRUE(w.Write(scene, path)) << w.status.GetErrorString();
    FbxScene* back = ReadScene(m.m, path);
    ASSERT_NE(back, nullptr);
    for (const char* name : {"SheetNode"}) {
        SCOPED_TRACE(name);
        FbxNode* node = back->FindNodeByName(name);
        ASSERT_NE(node, nullptr);
        FbxGeometry* g = FbxCast<FbxGeometry>(node->GetNodeAttribute());
        ASSERT_NE(g, nullptr);
        ASSERT_NE(g->GetLayer(0), nullptr);
        EXPECT_NE(g->GetLayer(0)->GetMaterials(), nullptr);
    }
    FbxLine* wire_back = FbxCast<FbxLine>(back->FindNodeByName("WireNode")->GetNodeAttribute());
    ASSERT_NE(wire_back, nullptr);
    ASSERT_EQ(wire_back->GetEndPointCount(), 1);
    EXPECT_EQ(wire_back->GetEndPointAt(0), 2);
}

namespace {

// A scene with a stack and layer whose node's X translation has the curve
// "Move" with three keys, the middle one a progressive clamp, and the
// curve "Empty" without keys on Y; the scene has a thumbnail.
struct AnimatedScene {
    FbxScene* scene = nullptr;
    FbxAnimCurve* move = nullptr;
    explicit AnimatedScene(FbxManager* m) {
        scene = FbxScene::Create(m, "animated");
        FbxNode* node = FbxNode::Create(scene, "Box");
        scene->GetRootNode()->AddChild(node);
        FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
        stack->Description.Set("walk");
        FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Base");
        stack->Add(layer);
        FbxAnimCurveNode* curve_node = node->LclTranslation.GetCurveNode(layer, true);
        move = FbxAnimCurve::Create(scene, "Move");
        const float values[] = {0.0f, 3.0f, 1.0f};
        for (int i = 0; i < 3; i++) {
            FbxTime t;
            t.SetSecondDouble(i);
            move->KeySet(move->KeyAdd(t), t, values[i], FbxAnimCurveDef::eInterpolationCubic,
                         i == 1 ? FbxAnimCurveDef::eTangentGenericClampProgressive : FbxAnimCurveDef::eTangentAuto);
        }
        curve_node->ConnectToChannel(move, 0u);
        curve_node->ConnectToChannel(FbxAnimCurve::Create(scene, "Empty"), 1u);
        FbxThumbnail* thumbnail = FbxThumbnail::Create(scene, "Shot");
        thumbnail->SetDataFormat(FbxThumbnail::eRGB_24);
        thumbnail->SetSize(FbxThumbnail::e64x64);
        std::vector<unsigned char> pixels((size_t)thumbnail->GetSizeInBytes(), 7);
        thumbnail->SetThumbnailImage(pixels.data());
        FbxDocumentInfo* info = FbxDocumentInfo::Create(m, "info");
        info->SetSceneThumbnail(thumbnail);
        scene->SetDocumentInfo(info);
    }
};

std::string RecordOf(const std::string& text, const char* name) {
    const size_t at = text.find(name);
    return at == std::string::npos ? std::string() : text.substr(at, text.find("\n\t}", at) - at);
}

size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

}  // namespace

// Curves without keys have no record; stacks of files up to FBX 2014 carry
// the scene's thumbnail; FBX 2011 files get progressive clamps as user
// tangents with the curve's slopes, and the scene keeps its keys.
TEST(WriterFbx7Records, AnimationRecordsFollowTheirVersion) {
    const struct {
        const char* version;
        bool thumbnail;
        int key_version;
    } cases[] = {{"FBX201100", true, 4007}, {"FBX201400", true, 4009}, {"FBX201600", false, 4009}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        Manager m;
        AnimatedScene a(m.m);
        Writer w(m.m, FbxWriterFbx7::eASCII, c.version);
        const std::string path = Temp(std::string("animation_") + c.version + ".fbx");
        ASSERT_TRUE(w.Write(a.scene, path)) << w.status.GetErrorString();
        const std::string text = ReadBytes(path);
        // FBX 2011 files name curves "AnimationCurve::".
        EXPECT_FALSE(Has(text, "::Empty\"")) << c.version;
        const std::string move = RecordOf(text, "::Move\"");
        EXPECT_TRUE(Has(move, "KeyVer: " + std::to_string(c.key_version))) << move;
        const std::string stack = RecordOf(text, "\"AnimStack::Take\"");
        ASSERT_FALSE(stack.empty());
        // The scene's thumbnail is counted in "Definitions", so its
        // properties that hold their template's values are left out.
        EXPECT_TRUE(Has(text, "ObjectType: \"Thumbnail\" {")) << text.substr(0, text.find("Objects:  {"));
        EXPECT_EQ(CountOf(stack, "Properties70:"), 1u) << stack;
        EXPECT_EQ(Has(stack, "Thumbnail:  {"), c.thumbnail) << stack;
        // The scene's curve is as it was.
        EXPECT_EQ(a.move->KeyGetTangentMode(1, true) & FbxAnimCurveDef::eTangentGenericClampProgressive,
                  FbxAnimCurveDef::eTangentGenericClampProgressive);
        FbxTime middle;
        middle.SetSecondDouble(1);
        const float left = a.move->EvaluateLeftDerivative(middle);
        const float right = a.move->EvaluateRightDerivative(middle);

        Writer binary(m.m, FbxWriterFbx7::eBINARY, c.version);
        const std::string binary_path = Temp(std::string("animation_") + c.version + ".bin.fbx");
        ASSERT_TRUE(binary.Write(a.scene, binary_path)) << binary.status.GetErrorString();
        FbxScene* back = ReadScene(m.m, binary_path);
        ASSERT_NE(back, nullptr);
        FbxAnimCurve* read = nullptr;
        for (int i = 0; i < back->GetSrcObjectCount<FbxAnimCurve>(); i++)
            if (back->GetSrcObject<FbxAnimCurve>(i)->KeyGetCount() > 0) read = back->GetSrcObject<FbxAnimCurve>(i);
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->KeyGetCount(), 3);
        const int mode = read->KeyGetTangentMode(1, true);
        if (c.key_version == 4007) {
            EXPECT_EQ(mode & 0x7F00, FbxAnimCurveDef::eTangentUser);
            EXPECT_NEAR(read->KeyGetLeftDerivative(1), left, 1e-4);
            EXPECT_NEAR(read->KeyGetRightDerivative(1), right, 1e-4);
        } else {
            EXPECT_EQ(mode & FbxAnimCurveDef::eTangentGenericClampProgressive,
                      FbxAnimCurveDef::eTangentGenericClampProgressive);
        }
    }
}
