// The FBX 6 reader's sections read into a scene from small hand-written
// files: the connections between the objects read.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx6.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;

namespace {
using fbx_file_test::Manager;

const char* const kHead =
    "; FBX 6.1.0 project file\n"
    "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 6100\n}\n";

// An FBX 6 file of the sections given after its header, read by an FBX 6
// reader (relaxed: the scene check would repair what the tests look at).
struct SixRead {
    Manager m;
    FbxStatus status;
    FbxIOSettings settings{*m.m->GetIOPluginRegistry()};
    FbxReaderFbx6 reader{*m.m, nullptr, 0, status};
    FbxScene* scene = FbxScene::Create(m.m, "");
    bool read = false;
    SixRead(const char* file, const std::string& sections) {
        const std::string path = testing::TempDir() + "/" + file;
        std::ofstream(path, std::ios::binary) << fbx_file_test::WithFbx6Definitions(kHead + sections);
        settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|RelaxedFbxCheck", true);
        reader.SetIOSettings(&settings);
        read = reader.FileOpen(path.c_str()) && reader.Read(scene);
    }
    template <class T> T* Find(const char* name) const { return FbxCast<T>(reader.FindObject(name)); }
};

int TimesConnected(const FbxProperty& p, const FbxObject* source) {
    int n = 0;
    for (int i = 0; i < p.GetSrcObjectCount(); i++) n += p.GetSrcObject(i) == source;
    return n;
}

const char* const kConnectedObjects =
    "Objects:  {\n"
    "\tModel: \"Model::A\", \"Null\" {\n\t\tVersion: 232\n\t}\n"
    "\tModel: \"Model::B\", \"Null\" {\n\t\tVersion: 232\n\t}\n"
    "\tModel: \"Model::Mesh\", \"Mesh\" {\n\t\tVersion: 232\n\t\tVertices: 0,0,0,1,0,0,0,1,0\n"
    "\t\tPolygonVertexIndex: 0,1,-3\n\t}\n"
    "\tModel: \"Model::Cam\", \"Camera\" {\n\t\tVersion: 232\n\t}\n"
    "\tModel: \"Model::Lamp\", \"Light\" {\n\t\tVersion: 232\n\t}\n"
    "\tDeformer: \"Deformer::Skin\", \"Skin\" {\n\t\tVersion: 101\n\t}\n"
    "\tTexture: \"Texture::Back\", \"\" {\n\t}\n"
    "\tTexture: \"Texture::Gobo\", \"\" {\n\t}\n"
    "\tTexture: \"Texture::Loose\", \"\" {\n\t}\n"
    "}\n";

}  // namespace

// Each record kind joins its two ends once, through the properties it
// names; the FBX 6 writer names a node for the attribute it holds.
TEST(ReaderFbx6Connections, EachKindJoinsItsEndsOnce) {
    SixRead r("six_connections.fbx",
              std::string(kConnectedObjects) +
                  "Connections:  {\n"
                  "\tConnect: \"OO\", \"Model::A\", \"Model::Scene\"\n"
                  "\tConnect: \"OO\", \"Model::B\", \"Model::Scene\"\n"
                  "\tConnect: \"OO\", \"Model::A\", \"Model::B\"\n"
                  "\tConnect: \"OO\", \"Model::A\", \"Model::B\"\n"
                  "\tConnect: \"OD\", \"Model::Mesh\", \"Model::B\"\n"
                  "\tConnect: \"OOO\", \"Model::Cam\", \"Model::B\"\n"
                  "\tConnect: \"O\", \"Model::Lamp\", \"Model::B\"\n"
                  "\tConnect: \"OO\", \"Model::Cam\", \"Model::Nowhere\"\n"
                  "\tConnect: \"OO\", \"Deformer::Skin\", \"Model::Mesh\"\n"
                  "\tConnect: \"OP\", \"Texture::Back\", \"Model::Cam\", \"Background Texture\"\n"
                  "\tConnect: \"OO\", \"Texture::Gobo\", \"Model::Lamp\"\n"
                  "\tConnect: \"OP\", \"Texture::Loose\", \"Model::A\", \"No Such\"\n"
                  "\tConnect: \"PP\", \"Model::A\", \"Visibility\", \"Model::B\", \"Visibility\"\n"
                  "\tConnect: \"PP\", \"Model::A\", \"Visibility\", \"Model::B\", \"Visibility\"\n"
                  "\tConnect: \"PO\", \"Model::A\", \"Lcl Scaling\", \"Model::Lamp\"\n"
                  "\tConnect: \"EP\", \"Whatever\", \"Model::B\", \"Lcl Translation\"\n"
                  "}\n");
    ASSERT_TRUE(r.read) << r.status.GetErrorString();
    auto* a = r.Find<FbxNode>("Model::A");
    auto* b = r.Find<FbxNode>("Model::B");
    auto* mesh_node = r.Find<FbxNode>("Model::Mesh");
    auto* cam = r.Find<FbxNode>("Model::Cam");
    auto* lamp = r.Find<FbxNode>("Model::Lamp");
    ASSERT_TRUE(a && b && mesh_node && cam && lamp);

    // Nodes: A under B once ("OD" as "OO"), joined beside its first parent,
    // the scene's root, which stays its parent; kinds of other lengths
    // skipped.
    EXPECT_EQ(a->GetParent(), r.scene->GetRootNode());
    EXPECT_EQ(TimesConnected(b->RootProperty, a), 1);
    EXPECT_EQ(mesh_node->GetParent(), b);
    EXPECT_NE(cam->GetParent(), b);
    EXPECT_NE(lamp->GetParent(), b);
    EXPECT_EQ(b->GetChildCount(), 2);

    // What goes to a node for its attribute reaches the attribute.
    FbxMesh* mesh = mesh_node->GetMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetDeformerCount(FbxDeformer::eSkin), 1);
    EXPECT_EQ(mesh_node->GetSrcObjectCount(FbxCriteria::ObjectType(FbxSkin::ClassId)), 0);
    FbxCamera* camera = cam->GetCamera();
    ASSERT_NE(camera, nullptr);
    auto* back = r.Find<FbxObject>("Texture::Back");
    EXPECT_EQ(TimesConnected(camera->FindProperty("Background Texture"), back), 1);
    EXPECT_EQ(lamp->GetLight()->GetSrcObjectCount(FbxCriteria::ObjectType(FbxTexture::ClassId)), 1);
    EXPECT_EQ(lamp->GetSrcObjectCount(FbxCriteria::ObjectType(FbxTexture::ClassId)), 0);

    // A property the destination lacks takes nothing.
    auto* loose = r.Find<FbxObject>("Texture::Loose");
    for (FbxProperty p = a->RootProperty; p.IsValid(); p = a->GetNextProperty(p))
        EXPECT_EQ(TimesConnected(p, loose), 0) << p.GetName().Buffer();

    // Property to property once; a property to an object; the document to
    // a property.
    EXPECT_EQ(b->Visibility.GetSrcPropertyCount(), 1);
    EXPECT_TRUE(b->Visibility.GetSrcProperty(0) == a->Visibility);
    ASSERT_EQ(lamp->RootProperty.GetSrcPropertyCount(), 1);
    EXPECT_TRUE(lamp->RootProperty.GetSrcProperty(0) == a->LclScaling);
    EXPECT_EQ(TimesConnected(b->LclTranslation, r.scene), 1);
}

// Read into a document that is no scene, an "EP" record makes the document
// itself feed the property.
TEST(ReaderFbx6Connections, TheDocumentReadFeedsAProperty) {
    Manager m;
    const std::string path = testing::TempDir() + "/six_entity.fbx";
    std::ofstream(path, std::ios::binary) << fbx_file_test::WithFbx6Definitions(
        std::string(kHead) + kConnectedObjects +
        "Connections:  {\n"
        "\tConnect: \"EP\", \"Whatever\", \"Model::B\", \"Lcl Translation\"\n}\n");
    FbxStatus status;
    FbxReaderFbx6 reader(*m.m, nullptr, 0, status);
    FbxDocument* document = FbxDocument::Create(m.m, "plain");
    ASSERT_TRUE(reader.FileOpen(path.c_str()) && reader.Read(document)) << status.GetErrorString();
    auto* b = FbxCast<FbxNode>(reader.FindObject("Model::B"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(TimesConnected(b->LclTranslation, document), 1);
}

// Read into a document that is no scene, the settings record is an object
// of the document like any other, with the properties it holds.
TEST(ReaderFbx6Connections, AnotherDocumentKeepsTheSettingsRecordAsAnObject) {
    Manager m;
    const std::string path = testing::TempDir() + "/six_plain_settings.fbx";
    std::ofstream(path, std::ios::binary)
        << fbx_file_test::WithFbx6Definitions(std::string(kHead) +
                                              "Objects:  {\n\tGlobalSettings:  {\n\t\tVersion: 1000\n"
                                              "\t\tProperties60:  {\n\t\t\tProperty: \"UpAxis\", \"int\", \"\",2\n"
                                              "\t\t}\n\t}\n}\n");
    FbxStatus status;
    FbxReaderFbx6 reader(*m.m, nullptr, 0, status);
    FbxDocument* document = FbxDocument::Create(m.m, "plain");
    ASSERT_TRUE(reader.FileOpen(path.c_str()) && reader.Read(document)) << status.GetErrorString();
    FbxObject* settings = nullptr;
    for (int i = 0; i < document->GetSrcObjectCount(); i++)
        if (document->GetSrcObject(i)->FindProperty("UpAxis").IsValid()) settings = document->GetSrcObject(i);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->FindProperty("UpAxis").Get<int>(), 2);
}

// A file without connections reads, its objects left unjoined.
TEST(ReaderFbx6Connections, AFileWithoutThemReads) {
    SixRead r("six_no_connections.fbx", kConnectedObjects);
    ASSERT_TRUE(r.read) << r.status.GetErrorString();
    auto* a = r.Find<FbxNode>("Model::A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(r.Find<FbxNode>("Model::B")->GetChildCount(), 0);
    EXPECT_EQ(r.Find<FbxNode>("Model::Mesh")->GetMesh()->GetDeformerCount(), 0);
}

namespace {

int IndexInScene(const FbxScene& scene, const FbxObject* object) {
    for (int i = 0; i < scene.GetSrcObjectCount(); i++)
        if (scene.GetSrcObject(i) == object) return i;
    return -1;
}

const char* const kTwoNodesAndATexture =
    "Objects:  {\n"
    "\tModel: \"Model::Plain\", \"Null\" {\n\t\tVersion: 232\n\t}\n"
    "\tModel: \"Model::Moved\", \"Null\" {\n\t\tVersion: 232\n\t\tProperties60:  {\n"
    "\t\t\tProperty: \"Lcl Translation\", \"Lcl Translation\", \"A\",7,8,9\n\t\t}\n\t}\n"
    "\tTexture: \"Texture::Skin\", \"\" {\n\t}\n"
    "}\n";

}  // namespace

// The records are read type by type in the order the definitions list the
// types; the records of a type they leave out are not read. A class's first
// template gives its objects the values they do not set; a template of a
// class no one registered is passed over.
TEST(ReaderFbx6Definitions, TypesAreReadInTheirOrderWithTheirTemplates) {
    const std::string templates =
        "\t\tPropertyTemplate: \"FbxNode\" {\n\t\t\tProperties60:  {\n"
        "\t\t\t\tProperty: \"Lcl Translation\", \"Lcl Translation\", \"A\",1,2,3\n\t\t\t}\n\t\t}\n"
        "\t\tPropertyTemplate: \"FbxNode\" {\n\t\t\tProperties60:  {\n"
        "\t\t\t\tProperty: \"Lcl Translation\", \"Lcl Translation\", \"A\",4,5,6\n\t\t\t}\n\t\t}\n"
        "\t\tPropertyTemplate: \"NoSuchClass\" {\n\t\t\tProperties60:  {\n"
        "\t\t\t\tProperty: \"Lcl Translation\", \"Lcl Translation\", \"A\",0,0,0\n\t\t\t}\n\t\t}\n";
    struct Case {
        const char* what;
        std::string definitions;
        bool texture_first;
        bool texture_read;
    };
    const Case cases[] = {
        {"textures listed first, videos listed without records",
         "\tObjectType: \"Texture\" {\n\t}\n\tObjectType: \"Video\" {\n\t}\n\tObjectType: \"Model\" {\n" + templates +
             "\t}\n",
         true, true},
        {"models listed first", "\tObjectType: \"Model\" {\n" + templates + "\t}\n\tObjectType: \"Texture\" {\n\t}\n",
         false, true},
        {"textures not listed", "\tObjectType: \"Model\" {\n" + templates + "\t}\n", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SixRead r("six_definitions.fbx",
                  "Definitions:  {\n\tVersion: 100\n" + c.definitions + "}\n" + kTwoNodesAndATexture);
        ASSERT_TRUE(r.read) << r.status.GetErrorString();
        auto* plain = r.Find<FbxNode>("Model::Plain");
        auto* moved = r.Find<FbxNode>("Model::Moved");
        auto* texture = r.Find<FbxObject>("Texture::Skin");
        ASSERT_TRUE(plain && moved);
        ASSERT_EQ(texture != nullptr, c.texture_read);
        if (texture) {
            EXPECT_EQ(IndexInScene(*r.scene, texture) < IndexInScene(*r.scene, plain), c.texture_first);
        }
        EXPECT_EQ(plain->LclTranslation.Get(), FbxDouble3(1, 2, 3));
        EXPECT_EQ(moved->LclTranslation.Get(), FbxDouble3(7, 8, 9));
    }
}

// A file without definitions lists no type: its records are not read,
// and the read still succeeds.
TEST(ReaderFbx6Definitions, AFileWithoutThemReadsNoObjects) {
    Manager m;
    const std::string path = testing::TempDir() + "/six_no_definitions.fbx";
    std::ofstream(path, std::ios::binary) << kHead << kTwoNodesAndATexture;
    FbxStatus status;
    FbxReaderFbx6 reader(*m.m, nullptr, 0, status);
    FbxScene* scene = FbxScene::Create(m.m, "");
    ASSERT_TRUE(reader.FileOpen(path.c_str()) && reader.Read(scene)) << status.GetErrorString();
    for (const char* name : {"Model::Plain", "Model::Moved", "Texture::Skin"})
        EXPECT_EQ(reader.FindObject(name), nullptr);
    EXPECT_EQ(scene->GetRootNode()->GetChildCount(), 0);
    EXPECT_EQ(scene->GetSrcObjectCount<FbxTexture>(), 0);
}

// Objects the shared typed creators make (materials, textures) take their
// class's template too: a value the record does not write comes from it,
// one it writes stays, and a property only the template has is made.
TEST(ReaderFbx6Definitions, TemplatesReachMaterialsAndTextures) {
    const std::string definitions =
        "Definitions:  {\n\tVersion: 100\n\tObjectType: \"Material\" {\n"
        "\t\tPropertyTemplate: \"FbxSurfacePhong\" {\n\t\t\tProperties60:  {\n"
        "\t\t\t\tProperty: \"DiffuseFactor\", \"double\", \"A\",0.5\n"
        "\t\t\t\tProperty: \"Shine\", \"double\", \"U\",0.75\n\t\t\t}\n\t\t}\n\t}\n"
        "\tObjectType: \"Texture\" {\n"
        "\t\tPropertyTemplate: \"FbxFileTexture\" {\n\t\t\tProperties60:  {\n"
        "\t\t\t\tProperty: \"Texture alpha\", \"double\", \"\",0.25\n\t\t\t}\n\t\t}\n\t}\n}\n";
    const std::string objects =
        "Objects:  {\n"
        "\tMaterial: \"Material::Plain\", \"\" {\n\t\tVersion: 102\n\t\tShadingModel: \"phong\"\n\t}\n"
        "\tMaterial: \"Material::Own\", \"\" {\n\t\tVersion: 102\n\t\tShadingModel: \"phong\"\n"
        "\t\tProperties60:  {\n\t\t\tProperty: \"DiffuseFactor\", \"double\", \"A\",0.125\n\t\t}\n\t}\n"
        "\tTexture: \"Texture::Skin\", \"\" {\n\t}\n"
        "}\n";
    SixRead r("six_typed_templates.fbx", definitions + objects);
    ASSERT_TRUE(r.read) << r.status.GetErrorString();
    auto* plain = r.Find<FbxSurfacePhong>("Material::Plain");
    auto* own = r.Find<FbxSurfacePhong>("Material::Own");
    auto* skin = r.Find<FbxFileTexture>("Texture::Skin");
    ASSERT_TRUE(plain && own && skin);
    EXPECT_DOUBLE_EQ(plain->DiffuseFactor.Get(), 0.5);
    EXPECT_DOUBLE_EQ(own->DiffuseFactor.Get(), 0.125);
    for (FbxSurfacePhong* material : {plain, own}) {
        FbxProperty shine = material->FindProperty("Shine");
        ASSERT_TRUE(shine.IsValid()) << material->GetName();
        EXPECT_DOUBLE_EQ(shine.Get<double>(), 0.75);
    }
    EXPECT_DOUBLE_EQ(skin->Alpha.Get(), 0.25);
}

// The document takes the name of the file's "Document" block; without one
// it is named "". The renderer's default camera is kept by its bare name.
TEST(ReaderFbx6Definitions, TheDocumentBlockNamesTheScene) {
    {
        SixRead r("six_named.fbx",
                  std::string("Document:  {\n\tName: \"Stage\"\n}\n") + kTwoNodesAndATexture +
                      "Version5:  {\n\tRendererSetting:  {\n"
                      "\t\tDefaultCamera: \"Model::Producer Top\"\n\t\tDefaultViewingMode: 1\n\t}\n}\n");
        ASSERT_TRUE(r.read) << r.status.GetErrorString();
        EXPECT_STREQ(r.scene->GetName(), "Stage");
        EXPECT_STREQ(r.scene->GetGlobalSettings().DefaultCamera.Get().Buffer(), "Producer Top");
        EXPECT_STREQ(r.scene->GetGlobalCameraSettings().GetDefaultCamera(), "Producer Top");
        EXPECT_EQ(r.scene->GetGlobalCameraSettings().GetDefaultViewingMode(), 1);
    }
    SixRead r("six_unnamed.fbx", kTwoNodesAndATexture);
    r.scene->SetName("Mine");
    ASSERT_TRUE(r.reader.FileOpen((testing::TempDir() + "/six_unnamed.fbx").c_str()) && r.reader.Read(r.scene));
    EXPECT_STREQ(r.scene->GetName(), "");
}

// At open, every listed type with a block counts what its "Count" says.
TEST(ReaderFbx6Definitions, StatisticsCountTheListedTypes) {
    Manager m;
    const std::string path = testing::TempDir() + "/six_counts.fbx";
    std::ofstream(path, std::ios::binary) << kHead
                                          << "Definitions:  {\n\tVersion: 100\n"
                                             "\tObjectType: \"Model\" {\n\t\tCount: 3\n\t}\n"
                                             "\tObjectType: \"Texture\" {\n\t}\n\tObjectType: \"Video\"\n}\n"
                                          << kTwoNodesAndATexture;
    FbxStatus status;
    FbxReaderFbx6 reader(*m.m, nullptr, 0, status);
    ASSERT_TRUE(reader.FileOpen(path.c_str(), 2));
    FbxStatistics statistics;
    ASSERT_TRUE(reader.GetStatistics(&statistics));
    ASSERT_EQ(statistics.GetNbItems(), 2);
    EXPECT_EQ(statistics.GetCount("Model"), 3);
    EXPECT_EQ(statistics.GetCount("Texture"), 0);
}

// A producer camera's view is the one its own fields give, whatever its
// properties say; another camera, or a producer camera without the fields,
// takes its properties.
TEST(ReaderFbx6Models, AProducerCameraKeepsTheViewOfItsFields) {
    auto camera = [](const char* name, bool fields) {
        return std::string("\tModel: \"Model::") + name +
               "\", \"Camera\" {\n\t\tVersion: 232\n\t\tProperties60:  {\n"
               "\t\t\tProperty: \"Position\", \"Vector\", \"\",9,9,9\n\t\t}\n" +
               (fields ? "\t\tPosition: 1,2,3\n\t\tUp: 0,1,0\n\t\tLookAt: 0,0,0\n" : "") + "\t}\n";
    };
    SixRead r("six_producer.fbx", "Objects:  {\n" + camera("Producer Front", true) + camera("Shot", true) +
                                      camera("Producer Top", false) + "}\n");
    ASSERT_TRUE(r.read) << r.status.GetErrorString();
    auto position = [&](const char* name) {
        FbxNode* node = r.Find<FbxNode>(name);
        return node && node->GetCamera() ? node->GetCamera()->FindProperty("Position").Get<FbxDouble3>()
                                         : FbxDouble3(-1, -1, -1);
    };
    EXPECT_EQ(position("Model::Shot"), FbxDouble3(9, 9, 9));
    // The producer cameras are folded into the scene's own after the read.
    FbxCamera* front = r.scene->GetGlobalCameraSettings().GetCameraProducerFront();
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->FindProperty("Position").Get<FbxDouble3>(), FbxDouble3(1, 2, 3));
    FbxCamera* top = r.scene->GetGlobalCameraSettings().GetCameraProducerTop();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->FindProperty("Position").Get<FbxDouble3>(), FbxDouble3(9, 9, 9));
}

// A model naming an attribute read before holds that very attribute, which
// keeps its own properties.
TEST(ReaderFbx6Models, AModelHoldsTheAttributeItNames) {
    SixRead r("six_named_attribute.fbx",
              "Definitions:  {\n\tVersion: 100\n\tObjectType: \"NodeAttribute\" {\n\t}\n"
              "\tObjectType: \"Model\" {\n\t}\n\tObjectType: \"Texture\" {\n\t}\n}\n"
              "Objects:  {\n"
              "\tNodeAttribute: \"NodeAttribute::Lamp\", \"Light\" {\n\t\tProperties60:  {\n"
              "\t\t\tProperty: \"Intensity\", \"Number\", \"A\",50\n\t\t}\n\t}\n"
              "\tModel: \"Model::Lamp\", \"Light\" {\n\t\tVersion: 232\n"
              "\t\tNodeAttributeName: \"NodeAttribute::Lamp\"\n\t\tProperties60:  {\n"
              "\t\t\tProperty: \"Intensity\", \"Number\", \"AN\",75\n\t\t}\n\t}\n"
              "\tModel: \"Model::Spot\", \"Light\" {\n\t\tVersion: 232\n"
              "\t\tNodeAttributeName: \"NodeAttribute::SpotLight\"\n\t}\n"
              "\tTexture: \"Texture::Gobo\", \"\" {\n\t}\n"
              "}\n"
              "Connections:  {\n\tConnect: \"OO\", \"Texture::Gobo\", \"NodeAttribute::SpotLight\"\n}\n");
    ASSERT_TRUE(r.read) << r.status.GetErrorString();
    FbxNode* node = r.Find<FbxNode>("Model::Lamp");
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->GetLight(), nullptr);
    EXPECT_EQ(node->GetLight(), r.Find<FbxLight>("NodeAttribute::Lamp"));
    EXPECT_EQ(node->GetLight()->Intensity.Get(), 50.0);
    // One named by the model alone is made under that name, which the
    // connections then find.
    FbxNode* spot = r.Find<FbxNode>("Model::Spot");
    ASSERT_TRUE(spot && spot->GetLight());
    EXPECT_EQ(spot->GetLight(), r.Find<FbxLight>("NodeAttribute::SpotLight"));
    EXPECT_STREQ(spot->GetLight()->GetName(), "SpotLight");
    EXPECT_TRUE(spot->GetLight()->IsConnectedSrcObject(r.Find<FbxObject>("Texture::Gobo")));
    EXPECT_EQ(r.scene->GetSrcObjectCount(FbxCriteria::ObjectType(FbxLight::ClassId)), 2);
}

// The "Link" blocks of a mesh make one skin with a cluster each, linked to
// the nodes they name; the links option leaves them out.
TEST(ReaderFbx6Models, InlineLinksMakeOneSkin) {
    const std::string file =
        "Objects:  {\n"
        "\tModel: \"Model::Bone\", \"Null\" {\n\t\tVersion: 232\n\t}\n"
        "\tModel: \"Model::Skin\", \"Mesh\" {\n\t\tVersion: 232\n\t\tVertices: 0,0,0,1,0,0,0,1,0\n"
        "\t\tPolygonVertexIndex: 0,1,-3\n"
        "\t\tLink: \"Model::Bone\" {\n\t\t\tIndexes: 0\n\t\t\tWeights: 1\n\t\t}\n"
        "\t\tLink: \"Model::Bone\" {\n\t\t\tIndexes: 1\n\t\t\tWeights: 1\n\t\t}\n"
        "\t\tLink: \"Model::Bone\" {\n\t\t\tIndexes: 2\n\t\t\tWeights: 1\n\t\t}\n\t}\n"
        "}\n";
    for (bool links : {true, false}) {
        SCOPED_TRACE(links ? "with links" : "without links");
        Manager m;
        FbxStatus status;
        FbxIOSettings settings{*m.m->GetIOPluginRegistry()};
        settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|Link", links);
        const std::string path = testing::TempDir() + "/six_links.fbx";
        std::ofstream(path, std::ios::binary) << fbx_file_test::WithFbx6Definitions(kHead + file);
        FbxReaderFbx6 reader(*m.m, nullptr, 0, status);
        reader.SetIOSettings(&settings);
        FbxScene* scene = FbxScene::Create(m.m, "");
        ASSERT_TRUE(reader.FileOpen(path.c_str()) && reader.Read(scene)) << status.GetErrorString();
        FbxNode* node = FbxCast<FbxNode>(reader.FindObject("Model::Skin"));
        ASSERT_TRUE(node && node->GetMesh());
        FbxMesh* mesh = node->GetMesh();
        ASSERT_EQ(mesh->GetDeformerCount(FbxDeformer::eSkin), links ? 1 : 0);
        if (!links) continue;
        auto* skin = FbxCast<FbxSkin>(mesh->GetDeformer(0, FbxDeformer::eSkin));
        ASSERT_EQ(skin->GetClusterCount(), 3);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(skin->GetCluster(i)->GetLink(), reader.FindObject("Model::Bone"));
            ASSERT_EQ(skin->GetCluster(i)->GetControlPointIndicesCount(), 1);
            EXPECT_EQ(skin->GetCluster(i)->GetControlPointIndices()[0], i);
        }
    }
}

// A character's group blocks fill their elements in order when their links
// are unnamed, else by the element each names; a rotation space without a
// maximum repeats its minimum.
TEST(ReaderFbx6Characters, LinksFillTheElementsTheyStandFor) {
    const char* named = FbxCharacter::GetCharacterGroupNameByIndex(5, 4);
    ASSERT_NE(named, nullptr);
    SixRead r("six_character.fbx",
              std::string("Objects:  {\n\tConstraint: \"Constraint::Hero\", \"Character\" {\n\t\tVersion: 100\n"
                          "\t\tREFERENCE:  {\n\t\t\tROTATIONSPACE:  {\n\t\t\t\tMIN: 1,2,3\n\t\t\t}\n\t\t}\n"
                          "\t\tSPINE:  {\n\t\t\tLINK: \"\" {\n\t\t\t}\n\t\t\tLINK: \"\" {\n\t\t\t}\n"
                          "\t\t\tLINK: \"\" {\n\t\t\t\tTOFFSETX: 3\n\t\t\t}\n\t\t}\n"
                          "\t\tLEFTHAND:  {\n\t\t\tLINK: \"Character::") +
                  named + "\" {\n\t\t\t\tTOFFSETY: 5\n\t\t\t}\n\t\t}\n\t}\n}\n");
    ASSERT_TRUE(r.read) << r.status.GetErrorString();
    auto* hero = r.Find<FbxCharacter>("Constraint::Hero");
    ASSERT_NE(hero, nullptr);
    auto link = [&](int group, int index) {
        const int id = group < 0 ? index : FbxCharacter::GetCharacterGroupElementByIndex(group, index);
        FbxCharacterLink* record = hero->GetCharacterLinkRecord(id);
        return record ? *record : FbxCharacterLink();
    };
    EXPECT_EQ(link(2, 2).mOffsetT[0], 3.0);
    EXPECT_EQ(link(2, 0).mOffsetT[0], 0.0);
    EXPECT_EQ(link(2, 0).mOffsetS[0], 1.0);
    EXPECT_EQ(link(5, 4).mOffsetT[1], 5.0);
    EXPECT_EQ(link(5, 0).mOffsetT[1], 0.0);
    const FbxCharacterLink reference = link(-1, 67);
    EXPECT_TRUE(reference.mHasRotSpace);
    EXPECT_EQ(reference.mRLimits.GetMin(), FbxVector4(1, 2, 3, 0));
    EXPECT_EQ(reference.mRLimits.GetMax(), FbxVector4(1, 2, 3, 0));
}

// A patch model's fields each set what they give, their missing values as
// 0; the fields a record lacks leave the patch as it was, and are no fault.
TEST(ReaderFbx6Models, PatchFieldsSetWhatTheyGive) {
    const struct {
        const char* fields;
        FbxPatch::EType u_type, v_type;
        int u_count, v_count, u_step, v_step;
        bool u_closed;
        std::vector<FbxVector4> points;
    } cases[] = {
        {"PatchType: \"bspline\", \"Linear\"\nDimensions: 2,1\nPoints: 1,2,3,4,5,6\n",
         FbxPatch::eBSpline,
         FbxPatch::eLinear,
         2,
         1,
         0,
         0,
         false,
         {FbxVector4(1, 2, 3, 1), FbxVector4(4, 5, 6, 1)}},
        {"PatchType: \"Bezier\"\nDimensions: 1,2\nPoints: 1,2,3,4\n",
         FbxPatch::eBezier,
         FbxPatch::eLinear,
         1,
         2,
         0,
         0,
         false,
         {FbxVector4(1, 2, 3, 1), FbxVector4(4, 0, 0, 1)}},
        {"Step: 3,4\nClosed: 1\n", FbxPatch::eLinear, FbxPatch::eLinear, 0, 0, 3, 4, true, {}},
        {"Dimensions: 0,0\nSurfaceDisplay: 2,7\n", FbxPatch::eLinear, FbxPatch::eLinear, 0, 0, 7, 0, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        const fbx_file_test::TextRead r(fbx_file_test::WithFbx6Definitions(
            std::string(kHead) + "Objects:  {\n\tModel: \"Model::Quilt\", \"Patch\" {\n" + "\t\tVersion: 232\n" +
            c.fields + "\t}\n}\n"));
        ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
        FbxNode* node = r.scene->FindNodeByName("Quilt");
        ASSERT_NE(node, nullptr);
        FbxPatch* patch = FbxCast<FbxPatch>(node->GetNodeAttribute());
        ASSERT_NE(patch, nullptr);
        EXPECT_EQ(patch->GetPatchUType(), c.u_type);
        EXPECT_EQ(patch->GetPatchVType(), c.v_type);
        EXPECT_EQ(patch->GetUCount(), c.u_count);
        EXPECT_EQ(patch->GetVCount(), c.v_count);
        EXPECT_EQ(patch->GetUStep(), c.u_step);
        EXPECT_EQ(patch->GetVStep(), c.v_step);
        EXPECT_EQ(patch->GetUClosed(), c.u_closed);
        EXPECT_FALSE(patch->GetVClosed());
        ASSERT_EQ(patch->GetControlPointsCount(), (int)c.points.size());
        for (size_t i = 0; i < c.points.size(); i++) EXPECT_EQ(patch->GetControlPoints()[i], c.points[i]) << i;
    }
}

// A character's "CHARACTERIZE" switch reads as 0 when its record lacks it.
TEST(ReaderFbx6Characters, TheCharacterizeSwitchIsOffWhenAbsent) {
    const struct {
        const char* field;
        bool characterized;
    } cases[] = {{"", false}, {"\t\tCHARACTERIZE: 1\n", true}, {"\t\tCHARACTERIZE: 0\n", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const fbx_file_test::TextRead r(
            fbx_file_test::WithFbx6Definitions(std::string(kHead) +
                                               "Objects:  {\n\tConstraint: \"Constraint::Hero\", \"Character\" {\n"
                                               "\t\tType: \"Character\"\n\t\tVersion: 100\n" +
                                               c.field + "\t}\n}\n"));
        ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
        ASSERT_EQ(r.scene->GetSrcObjectCount<FbxCharacter>(), 1);
        const FbxCharacter* hero = r.scene->GetSrcObject<FbxCharacter>(0);
        EXPECT_EQ(hero->FindProperty("Characterize").Get<bool>(), c.characterized);
    }
}

// A camera switcher written by the FBX 6 writer comes back with the camera
// it shows and the names of those it picks from.
TEST(ReaderFbx6Models, ASwitcherKeepsItsCameraNames) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    fbx_file_test::AddCameraSwitcher(scene);
    for (int mode : {FbxWriterFbx7::eBINARY, FbxWriterFbx7::eASCII}) {
        SCOPED_TRACE(mode);
        const std::string path = testing::TempDir() + "/six_switcher_names.fbx";
        FbxStatus status;
        FbxWriterFbx6 writer(*m.m, nullptr, mode, 0, status);
        ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose())
            << status.GetErrorString();
        FbxReaderFbx6 reader(*m.m, nullptr, 0, status);
        FbxScene* back = FbxScene::Create(m.m, "back");
        ASSERT_TRUE(reader.FileOpen(path.c_str()) && reader.Read(back)) << status.GetErrorString();
        ASSERT_EQ(back->GetSrcObjectCount<FbxCameraSwitcher>(), 1);
        const FbxCameraSwitcher* read = back->GetSrcObject<FbxCameraSwitcher>(0);
        EXPECT_EQ(read->GetDefaultCameraIndex(), 2);
        ASSERT_EQ(read->GetCameraNameCount(), 3);
        EXPECT_STREQ(read->GetCameraName(0), "Front");
        EXPECT_STREQ(read->GetCameraName(2), "Top");
    }
}

// A class template gives a new object what the template sets itself: its
// values (a clone keeps those it holds of its own), its flags where the
// object does not set them itself, and the properties only the template has
// (under the object's same-named parent). A class without a template is
// left alone.
TEST(ReaderFbx6Templates, TheTemplateGivesWhatItSetsItself) {
    Manager m;
    FbxTemplateMap templates;
    FbxNull* shape = FbxNull::Create(m.m, "FbxNull_TemplateObject");
    m.m->UnregisterObject(shape);
    shape->Size.Set(0.5);
    shape->Look.ModifyFlag(FbxPropertyFlags::eUIHidden, true);
    FbxProperty extra = FbxProperty::Create(shape, FbxDoubleDT(), "Extra");
    extra.Set(2.0);
    FbxProperty group = FbxProperty::Create(shape, FbxCompoundDT(), "Group");
    FbxProperty inner = FbxProperty::Create(group, FbxDoubleDT(), "Inner");
    inner.Set(3.0);
    ASSERT_TRUE(templates.Add(FbxNull::ClassId, shape));
    EXPECT_TRUE(FbxReaderFbx6::PropertyHasAnyFlag(shape->Look));
    EXPECT_FALSE(FbxReaderFbx6::PropertyHasAnyFlag(FbxNull::Create(m.m, "plain")->Look));

    struct Case {
        const char* name;
        bool clone, own_size, own_flag;
        double size;
        bool hidden;
    };
    for (const Case& c :
         {Case{"new", false, false, false, 0.5, true}, Case{"new with its own flag", false, false, true, 0.5, false},
          Case{"clone with its own size", true, true, false, 9.0, true},
          Case{"clone without", true, false, false, 0.5, true}}) {
        SCOPED_TRACE(c.name);
        FbxNull* object = FbxNull::Create(m.m, c.name);
        FbxProperty own_group = FbxProperty::Create(object, FbxCompoundDT(), "Group");
        if (c.clone) object->SetReferenceTo(FbxNull::Create(m.m, "source"));
        if (c.own_size) object->Size.Set(9.0);
        if (c.own_flag) {
            object->Look.ModifyFlag(FbxPropertyFlags::eUIHidden, true);
            object->Look.ModifyFlag(FbxPropertyFlags::eUIHidden, false);
        }
        ASSERT_TRUE(FbxReaderFbx6::ApplyClassTemplate(templates, object));
        EXPECT_EQ(object->Size.Get(), c.size);
        EXPECT_EQ(object->Look.GetFlag(FbxPropertyFlags::eUIHidden), c.hidden);
        const FbxProperty made = object->FindProperty("Extra");
        ASSERT_TRUE(made.IsValid());
        EXPECT_EQ(made.Get<double>(), 2.0);
        const FbxProperty made_inner = own_group.Find("Inner");
        ASSERT_TRUE(made_inner.IsValid());
        EXPECT_EQ(made_inner.Get<double>(), 3.0);
    }

    // Only what the template sets: a value it leaves at the class's is not
    // given over the object's own.
    FbxNull* kept = FbxNull::Create(m.m, "kept");
    kept->Look.Set(FbxNull::eNone);
    EXPECT_TRUE(FbxReaderFbx6::ApplyClassTemplate(templates, kept));
    EXPECT_EQ((int)kept->Look.Get(), (int)FbxNull::eNone);

    FbxMarker* marker = FbxMarker::Create(m.m, "marker");
    EXPECT_FALSE(FbxReaderFbx6::ApplyClassTemplate(templates, marker));
    EXPECT_FALSE(marker->FindProperty("Extra").IsValid());
}

// Objects of a nested document (at any depth) lose the prefix of their
// document's name; those of the top document, or of another prefix, keep
// their names, and so does one named by the prefix alone.
TEST(ReaderFbx6Documents, NestedDocumentsObjectsLoseTheirDocumentsPrefix) {
    Manager m;
    FbxScene* top = FbxScene::Create(m.m, "Top");
    FbxDocument* lib = FbxDocument::Create(top, "Lib");
    FbxDocument* inner = FbxDocument::Create(lib, "Inner");
    ASSERT_EQ(inner->GetParentDocument(), lib);
    struct Case {
        FbxDocument* owner;
        const char* name;
        const char* after;
    };
    const Case cases[] = {{top, "Top::Table", "Top::Table"},   {lib, "Lib::Chair", "Chair"},
                          {lib, "Other::Lamp", "Other::Lamp"}, {lib, "Lib::", "Lib::"},
                          {inner, "Inner::Cup", "Cup"},        {inner, "Lib::Cup", "Lib::Cup"}};
    std::vector<FbxObject*> objects;
    for (const Case& c : cases) objects.push_back(FbxObject::Create(c.owner, c.name));
    FbxReaderFbx6::RemoveDocumentNamePrefix(top);
    for (size_t i = 0; i < objects.size(); i++) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_STREQ(objects[i]->GetName(), cases[i].after);
        EXPECT_STREQ(objects[i]->GetInitialName(), cases[i].after);
    }
}

// A record its reader refuses stops nothing: the records after it, the
// connections and the takes are read, and the fault still fails a strict
// read once the read is over; a relaxed one stands.
TEST(ReaderFbx6Connections, ARefusedRecordLeavesTheRestOfTheFileRead) {
    const std::string text =
        "; FBX 6.1.0 project file\n"
        "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 6100\n}\n"
        "Objects:  {\n\tModel:  {\n\t\tVersion: 232\n\t}\n"
        "\tModel: \"Model::Box\", \"Null\" {\n\t\tVersion: 232\n\t}\n"
        "\tModel: \"Model::Lid\", \"Null\" {\n\t\tVersion: 232\n\t}\n}\n"
        "Connections:  {\n\tConnect: \"OO\", \"Model::Box\", \"Model::Scene\"\n"
        "\tConnect: \"OO\", \"Model::Lid\", \"Model::Box\"\n}\n";
    const std::string path = testing::TempDir() + "/six_refused_record.fbx";
    std::ofstream(path, std::ios::binary) << fbx_file_test::WithFbx6Definitions(text);
    for (bool strict : {true, false}) {
        SCOPED_TRACE(strict ? "strict" : "relaxed");
        Manager m;
        FbxStatus status;
        FbxReaderFbx6 reader(*m.m, nullptr, 0, status);
        reader.SetStrictCheck(strict);
        FbxScene* scene = FbxScene::Create(m.m, "refused");
        ASSERT_TRUE(reader.FileOpen(path.c_str()));
        EXPECT_EQ(reader.Read(scene), !strict) << status.GetErrorString();
        FbxNode* box = scene->FindNodeByName("Box");
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(box->GetChildCount(), 1);
        EXPECT_STREQ(box->GetChild(0)->GetName(), "Lid");
    }
}

// A model that names no attribute gets an unnamed one; one that names it
// gets it under that name.
TEST(ReaderFbx6Definitions, AnAttributeIsNamedOnlyByItsModelsRecord) {
    SixRead r("six_attribute_names.fbx",
              "Objects:  {\n"
              "\tModel: \"Model::Eye\", \"Camera\" {\n\t\tVersion: 232\n\t}\n"
              "\tModel: \"Model::Lens\", \"Camera\" {\n\t\tVersion: 232\n"
              "\t\tNodeAttributeName: \"NodeAttribute::Optics\"\n\t}\n"
              "}\n");
    ASSERT_TRUE(r.read) << r.status.GetErrorString();
    const struct {
        const char* node;
        const char* attribute;
    } cases[] = {{"Eye", ""}, {"Lens", "Optics"}};
    for (const auto& c : cases) {
        FbxNode* node = r.scene->FindNodeByName(c.node);
        ASSERT_TRUE(node && node->GetNodeAttribute()) << c.node;
        EXPECT_STREQ(node->GetNodeAttribute()->GetName(), c.attribute) << c.node;
    }
}

// A property the file makes takes the type its record names, where the
// values fit it.
TEST(ReaderFbx6Definitions, NewPropertiesTakeTheTypeTheirRecordsName) {
    SixRead r("six_types.fbx",
              "Objects:  {\n"
              "\tModel: \"Model::Typed\", \"Null\" {\n\t\tVersion: 232\n\t\tProperties60:  {\n"
              "\t\t\tProperty: \"Ratio\", \"float\", \"U\",2.5\n"
              "\t\t\tProperty: \"Span\", \"Double2\", \"U\",1,2\n"
              "\t\t\tProperty: \"Tint\", \"ColorAndAlpha\", \"U\",0.5,0.25,1,1\n"
              "\t\t\tProperty: \"Count\", \"int\", \"U\",3\n"
              "\t\t\tProperty: \"Mode\", \"enum\", \"U\",1,\"Off~~On~\"\n\t\t}\n\t}\n"
              "}\n");
    ASSERT_TRUE(r.read) << r.status.GetErrorString();
    FbxNode* node = r.scene->FindNodeByName("Typed");
    ASSERT_NE(node, nullptr);
    const struct {
        const char* name;
        EFbxType type;
    } cases[] = {{"Ratio", eFbxFloat}, {"Span", eFbxDouble2}, {"Tint", eFbxDouble4}, {"Count", eFbxInt}};
    for (const auto& c : cases) {
        FbxProperty p = node->FindProperty(c.name);
        ASSERT_TRUE(p.IsValid()) << c.name;
        EXPECT_EQ(p.GetPropertyDataType().GetType(), c.type) << c.name;
    }
    EXPECT_FLOAT_EQ(node->FindProperty("Ratio").Get<float>(), 2.5f);
    double span[2] = {0, 0};
    ASSERT_TRUE(node->FindProperty("Span").Get(span, eFbxDouble2));
    EXPECT_DOUBLE_EQ(span[0], 1);
    EXPECT_DOUBLE_EQ(span[1], 2);
    // Two "~" in a row name an empty item; a last "~" adds none.
    FbxProperty mode = node->FindProperty("Mode");
    ASSERT_EQ(mode.GetEnumCount(), 3);
    EXPECT_STREQ(mode.GetEnumValue(0), "Off");
    EXPECT_STREQ(mode.GetEnumValue(1), "");
    EXPECT_STREQ(mode.GetEnumValue(2), "On");
    EXPECT_EQ(mode.Get<int>(), 1);
}

// Each record of a model's property block has one owner: one flagged "N" is
// the attribute's, or the model's when it has none; another is the model's
// when the model has it, else the attribute's when that has it.
TEST(ReaderFbx6Definitions, EachModelPropertyHasOneOwner) {
    SixRead r("six_owners.fbx",
              "Objects:  {\n"
              "\tModel: \"Model::Sized\", \"Null\" {\n\t\tVersion: 232\n\t\tProperties60:  {\n"
              "\t\t\tProperty: \"Size\", \"double\", \"\",7\n"
              "\t\t\tProperty: \"Extra\", \"double\", \"NU\",3\n"
              "\t\t\tProperty: \"Mine\", \"double\", \"U\",4\n\t\t}\n\t}\n"
              "\tModel: \"Model::Bare\", \"\" {\n\t\tVersion: 232\n\t\tProperties60:  {\n"
              "\t\t\tProperty: \"Extra\", \"double\", \"NU\",5\n\t\t}\n\t}\n"
              "}\n");
    ASSERT_TRUE(r.read) << r.status.GetErrorString();
    FbxNode* sized = r.scene->FindNodeByName("Sized");
    FbxNode* bare = r.scene->FindNodeByName("Bare");
    ASSERT_TRUE(sized && bare && sized->GetNodeAttribute());
    ASSERT_EQ(bare->GetNodeAttribute(), nullptr);
    FbxNodeAttribute* null = sized->GetNodeAttribute();
    EXPECT_DOUBLE_EQ(null->FindProperty("Size").Get<double>(), 7);
    EXPECT_DOUBLE_EQ(null->FindProperty("Extra").Get<double>(), 3);
    EXPECT_FALSE(sized->FindProperty("Extra").IsValid());
    EXPECT_DOUBLE_EQ(sized->FindProperty("Mine").Get<double>(), 4);
    EXPECT_FALSE(null->FindProperty("Mine").IsValid());
    ASSERT_TRUE(bare->FindProperty("Extra").IsValid());
    EXPECT_DOUBLE_EQ(bare->FindProperty("Extra").Get<double>(), 5);
}
