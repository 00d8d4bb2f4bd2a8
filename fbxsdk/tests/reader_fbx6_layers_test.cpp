// Layer elements of FBX 6 geometry records: each kind's fields, the checks
// of a strict read (a faulty array empties its element, the fault said,
// and the read goes on), and the names the reader turns into modes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx6.h"
#include "fbxsdk/scene/fbxlayeruserdata.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"
#include "fbxsdk/tests/reader_fbx6_test_helpers.h"

using namespace fbxsdk;
using fbx_file_test::Fbx61BoxFileHead;
using fbx_file_test::Manager;

namespace {

// The one-box file with the box a quad mesh (4 control points, 4 polygon
// vertices) holding the given fields.
std::string QuadFile(const std::string& fields) {
    std::string text = Fbx61BoxFileHead();
    const std::string model = "Model: \"Model::Box\", \"Null\" {";
    text.replace(text.find(model), model.size(),
                 "Model: \"Model::Box\", \"Mesh\" {\n\t\tVertices: 0,0,0,1,0,0,1,1,0,0,1,0\n"
                 "\t\tPolygonVertexIndex: 0,1,2,-4\n\t\tGeometryVersion: 124\n" +
                     fields);
    return text;
}

std::string Element(const char* kind, int version, const char* mapping, const char* reference,
                    const std::string& data) {
    return std::string("\t\t") + kind + ": 0 {\n\t\t\tVersion: " + std::to_string(version) +
           "\n\t\t\tName: \"UVChannel::set\"\n\t\t\tMappingInformationType: \"" + mapping +
           "\"\n\t\t\tReferenceInformationType: \"" + reference + "\"\n" + data + "\t\t}\n";
}

std::string Values(const char* field, const char* values) {
    return std::string("\t\t\t") + field + ": " + values + "\n";
}

std::string Layer(const std::vector<std::pair<const char*, int>>& entries) {
    std::string s = "\t\tLayer: 0 {\n\t\t\tVersion: 100\n";
    for (const auto& [type, typed] : entries)
        s += std::string("\t\t\tLayerElement:  {\n\t\t\t\tType: \"") + type +
             "\"\n\t\t\t\tTypedIndex: " + std::to_string(typed) + "\n\t\t\t}\n";
    return s + "\t\t}\n";
}

// The quad file of the fields read (strict or relaxed), with its mesh.
struct QuadRead : fbx6_test::SixRead {
    FbxMesh* mesh = nullptr;
    QuadRead(const std::string& fields, bool strict, FbxIOSettings* settings = nullptr)
        : SixRead(testing::TempDir() + "/six_layers.fbx", QuadFile(fields), strict, settings) {
        FbxNode* box = scene->FindNodeByName("Box");
        mesh = box ? box->GetMesh() : nullptr;
    }
    FbxLayer* Layer0() const { return mesh && mesh->GetLayerCount() > 0 ? mesh->GetLayer(0) : nullptr; }
};

const std::string kFourNormals = Values("Normals", "0,0,1,0,0,1,0,0,1,0,0,1");

// Each case is read strictly; the status afterwards holds the message the
// case names (or none), and the mesh what the check says.
TEST(ReaderFbx6Layers, EachKindReadsItsFieldsAndAFaultEmptiesOnlyItsElement) {
    using E = FbxLayerElement;
    struct Case {
        const char* name;
        std::string fields;
        const char* message;  // "" when the read says nothing
        std::function<void(FbxMesh&, FbxLayer&)> check;
    } cases[] = {
        {"normals of each corner, one without a value",
         Element("LayerElementNormal", 101, "ByPolygonVertex", "IndexToDirect",
                 Values("Normals", "0,0,1") + Values("NormalsIndex", "0,0,-1,0")) +
             Layer({{"LayerElementNormal", 0}}),
         "",
         [](FbxMesh&, FbxLayer& l) {
             ASSERT_NE(l.GetNormals(), nullptr);
             EXPECT_STREQ(l.GetNormals()->GetName(), "set");
             EXPECT_EQ(l.GetNormals()->GetIndexArray().GetCount(), 4);
             EXPECT_EQ(l.GetNormals()->GetIndexArray().GetAt(2), -1);
             EXPECT_EQ(l.GetNormals()->GetDirectArray().GetAt(0)[3], 0.0);
         }},
        {"a control point cannot go without a normal",
         Element("LayerElementNormal", 101, "ByVertice", "IndexToDirect",
                 Values("Normals", "0,0,1") + Values("NormalsIndex", "0,0,-1,0")) +
             Element("LayerElementColor", 101, "AllSame", "Direct", Values("Colors", "1,0,0,1")) +
             Layer({{"LayerElementNormal", 0}, {"LayerElementColor", 0}}),
         "[LayerElement] Bad value in array (NormalsIndex) would cause an out of bounds access",
         [](FbxMesh&, FbxLayer& l) {
             ASSERT_NE(l.GetNormals(), nullptr);
             EXPECT_EQ(l.GetNormals()->GetDirectArray().GetCount(), 0);
             EXPECT_EQ(l.GetNormals()->GetIndexArray().GetCount(), 0);
             // The next element is read all the same.
             ASSERT_NE(l.GetVertexColors(), nullptr);
             EXPECT_EQ(l.GetVertexColors()->GetDirectArray().GetCount(), 1);
         }},
        {"too few indices",
         Element("LayerElementUV", 101, "ByPolygonVertex", "IndexToDirect",
                 Values("UV", "0,0,1,0,1,1") + Values("UVIndex", "0,1,2")) +
             Layer({{"LayerElementUV", 0}}),
         "[LayerElement] Bad number of elements in array (UVIndex)",
         [](FbxMesh&, FbxLayer& l) {
             ASSERT_NE(l.GetUVs(), nullptr);
             EXPECT_EQ(l.GetUVs()->GetIndexArray().GetCount(), 0);
         }},
        {"a UV index equal to the UV count",
         Element("LayerElementUV", 101, "ByPolygonVertex", "IndexToDirect",
                 Values("UV", "0,0,1,0,1,1") + Values("UVIndex", "0,1,2,3")) +
             Layer({{"LayerElementUV", 0}}),
         "[LayerElement] Bad value in array (UVIndex) would cause an out of bounds access", nullptr},
        {"too few normals",
         Element("LayerElementNormal", 101, "ByVertice", "Direct", Values("Normals", "0,0,1")) +
             Layer({{"LayerElementNormal", 0}}),
         "[LayerElement] Bad number of elements in array (Normals)",
         [](FbxMesh&, FbxLayer& l) {
             ASSERT_NE(l.GetNormals(), nullptr);
             EXPECT_EQ(l.GetNormals()->GetDirectArray().GetCount(), 0);
         }},
        {"colour indices only for index-to-direct colours",
         Element("LayerElementColor", 101, "ByVertice", "Index",
                 Values("Colors", "1,0,0,1,0,1,0,1,0,0,1,1,1,1,1,1") + Values("ColorIndex", "3,2,1,0")) +
             Element("LayerElementNormal", 101, "ByVertice", "Index",
                     kFourNormals + Values("NormalsIndex", "3,2,1,0")) +
             Layer({{"LayerElementColor", 0}, {"LayerElementNormal", 0}}),
         "",
         [](FbxMesh&, FbxLayer& l) {
             ASSERT_NE(l.GetVertexColors(), nullptr);
             EXPECT_EQ(l.GetVertexColors()->GetIndexArray().GetCount(), 0);
             EXPECT_EQ(l.GetNormals()->GetIndexArray().GetCount(), 4);
         }},
        {"smoothing flags up to version 101, numbers after",
         Element("LayerElementSmoothing", 101, "ByPolygon", "IndexToDirect", Values("Smoothing", "5")) +
             Element("LayerElementSmoothing", 102, "ByPolygon", "Direct", Values("Smoothing", "5")) +
             Layer({{"LayerElementSmoothing", 0}}),
         "",
         [](FbxMesh& m, FbxLayer& l) {
             ASSERT_NE(l.GetSmoothing(), nullptr);
             EXPECT_EQ(l.GetSmoothing()->GetDirectArray().GetAt(0), 1);
             EXPECT_EQ(l.GetSmoothing()->GetReferenceMode(), FbxLayerElement::eDirect);
             ASSERT_EQ(m.GetLayerCount(), 1);
         }},
        {"smoothing without values",
         Element("LayerElementSmoothing", 102, "ByPolygon", "Direct", "") + Layer({{"LayerElementSmoothing", 0}}),
         "[LayerElement] Bad number of elements in array (Smoothing)",
         [](FbxMesh&, FbxLayer& l) { ASSERT_NE(l.GetSmoothing(), nullptr); }},
        {"a crease takes its name whatever its version",
         Element("LayerElementVertexCrease", 100, "ByVertice", "Direct", Values("VertexCrease", "0,0,0.25,0")) +
             Layer({{"LayerElementVertexCrease", 0}}),
         "",
         [](FbxMesh&, FbxLayer& l) {
             ASSERT_NE(l.GetVertexCrease(), nullptr);
             EXPECT_STREQ(l.GetVertexCrease()->GetName(), "set");
             EXPECT_EQ(l.GetVertexCrease()->GetDirectArray().GetAt(2), 0.25);
         }},
        {"an empty material list means no material",
         Element("LayerElementMaterial", 101, "ByPolygon", "IndexToDirect", Values("Materials", "")) +
             Layer({{"LayerElementMaterial", 0}}),
         "[LayerElement] Bad value in array (Materials) would cause an out of bounds access",
         [](FbxMesh&, FbxLayer& l) {
             ASSERT_NE(l.GetMaterials(), nullptr);
             EXPECT_EQ(l.GetMaterials()->GetMappingMode(), FbxLayerElement::eAllSame);
             ASSERT_EQ(l.GetMaterials()->GetIndexArray().GetCount(), 1);
             EXPECT_EQ(l.GetMaterials()->GetIndexArray().GetAt(0), -1);
         }},
        {"a texture id past the polygons names a texture of the node",
         Element("LayerElementTexture", 101, "ByPolygon", "IndexToDirect", Values("TextureId", "2")) +
             Layer({{"LayerElementTexture", 0}}),
         "", nullptr},
        {"polygon groups are numbers, not indices",
         Element("LayerElementPolygonGroup", 101, "ByPolygon", "Direct", Values("PolygonGroup", "7")) +
             Layer({{"LayerElementPolygonGroup", 0}}),
         "",
         [](FbxMesh&, FbxLayer& l) {
             ASSERT_NE(l.GetPolygonGroups(), nullptr);
             ASSERT_EQ(l.GetPolygonGroups()->GetIndexArray().GetCount(), 1);
             EXPECT_EQ(l.GetPolygonGroups()->GetIndexArray().GetAt(0), 7);
         }},
        {"user data of two columns",
         std::string("\t\tLayerElementUserData: 0 {\n\t\t\tVersion: 101\n\t\t\tUserDataId: 3\n") +
             "\t\t\tMappingInformationType: \"ByVertice\"\n\t\t\tReferenceInformationType: \"Direct\"\n" +
             "\t\t\tUserDataArray:  {\n\t\t\t\tUserDataType: \"float\"\n\t\t\t\tUserDataName: \"a\"\n" +
             Values("\tUserData", "1,2,3,4") + "\t\t\t}\n" +
             "\t\t\tUserDataArray:  {\n\t\t\t\tUserDataType: \"double\"\n\t\t\t\tUserDataName: \"b\"\n" +
             Values("\tUserData", "5,6,7,8.5") + "\t\t\t}\n\t\t}\n" + Layer({{"LayerElementUserData", 0}}),
         "",
         [](FbxMesh&, FbxLayer& l) {
             auto* u = (FbxLayerElementUserData*)l.GetLayerElementOfType(E::eUserData);
             ASSERT_NE(u, nullptr);
             EXPECT_EQ(u->GetId(), 3);
             ASSERT_EQ(u->GetDirectArrayCount(), 2);
             EXPECT_EQ(u->GetDirectArray(0)->size(), 4u);
             EXPECT_EQ((*u->GetDirectArray(1))[3], 8.5);
         }},
        {"user data of a column type not kept",
         std::string("\t\tLayerElementUserData: 0 {\n\t\t\tVersion: 101\n\t\t\tUserDataId: 3\n") +
             "\t\t\tMappingInformationType: \"ByVertice\"\n\t\t\tReferenceInformationType: \"Direct\"\n" +
             "\t\t\tUserDataArray:  {\n\t\t\t\tUserDataType: \"Vector3D\"\n\t\t\t\tUserDataName: \"a\"\n" +
             "\t\t\t}\n\t\t}\n" + Layer({{"LayerElementUserData", 0}}),
         "", [](FbxMesh&, FbxLayer& l) { EXPECT_EQ(l.GetLayerElementOfType(E::eUserData), nullptr); }},
        {"user data of a type name no type is registered under",
         std::string("\t\tLayerElementUserData: 0 {\n\t\t\tVersion: 101\n\t\t\tUserDataId: 3\n") +
             "\t\t\tMappingInformationType: \"ByVertice\"\n\t\t\tReferenceInformationType: \"Direct\"\n" +
             "\t\t\tUserDataArray:  {\n\t\t\t\tUserDataType: \"DOUBLE\"\n\t\t\t\tUserDataName: \"a\"\n" +
             Values("\tUserData", "1,2,3,4") + "\t\t\t}\n\t\t}\n" + Layer({{"LayerElementUserData", 0}}),
         "", [](FbxMesh&, FbxLayer& l) { EXPECT_EQ(l.GetLayerElementOfType(E::eUserData), nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuadRead read(c.fields, true);
        EXPECT_EQ(read.status.GetCode() == FbxStatus::eSuccess ? std::string() : read.status.GetErrorString(),
                  c.message);
        ASSERT_NE(read.mesh, nullptr);
        ASSERT_NE(read.Layer0(), nullptr);
        if (c.check) c.check(*read.mesh, *read.Layer0());
    }
}

// A relaxed read takes arrays as they come; an import option that leaves a
// kind out leaves its blocks unread.
TEST(ReaderFbx6Layers, RelaxedReadsAndOptionsDecideWhatIsKept) {
    const std::string fields = Element("LayerElementNormal", 101, "ByVertice", "IndexToDirect",
                                       Values("Normals", "0,0,1") + Values("NormalsIndex", "0,0,7,0")) +
                               Layer({{"LayerElementNormal", 0}});
    {
        QuadRead read(fields, false);
        EXPECT_TRUE(read.read) << read.status.GetErrorString();
        ASSERT_NE(read.Layer0(), nullptr);
        ASSERT_NE(read.Layer0()->GetNormals(), nullptr);
        EXPECT_EQ(read.Layer0()->GetNormals()->GetIndexArray().GetAt(2), 7);
    }
    {
        Manager m;
        FbxIOSettings settings(*m.m->GetIOPluginRegistry());
        settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|LayerElementNormal", false);
        QuadRead read(fields, true, &settings);
        EXPECT_TRUE(read.read) << read.status.GetErrorString();
        EXPECT_EQ(read.status.GetCode(), FbxStatus::eSuccess);
        ASSERT_NE(read.mesh, nullptr);
        for (int i = 0; i < read.mesh->GetLayerCount(); i++) EXPECT_EQ(read.mesh->GetLayer(i)->GetNormals(), nullptr);
    }
}

// Shapes kept in place: an index of no point or offsets past the indices
// are said, and the shape keeps what is sound.
TEST(ReaderFbx6Layers, ShapeBlocksKeepTheirSoundOffsets) {
    struct Case {
        const char* name;
        const char* indexes;
        const char* vertices;
        const char* message;
        FbxVector4 first, second;  // points 0 and 1 of the shape
    } cases[] = {
        {"offsets at the points listed", "0,1", "1,0,0,0,2,0", "", FbxVector4(1, 0, 0), FbxVector4(1, 2, 0)},
        {"an index of no point", "5,1", "1,0,0,0,2,0", "Bad value in array (Shape) would cause an out of bounds access",
         FbxVector4(0, 0, 0), FbxVector4(1, 2, 0)},
        {"more offsets than indices", "1", "0,2,0,9,9,9,9,9,9",
         "[Shape] Bad number of elements in array (Control Points)", FbxVector4(0, 0, 0), FbxVector4(1, 2, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuadRead read(std::string("\t\tShape: \"Smile.Mouth\" {\n") + Values("Indexes", c.indexes) +
                          Values("Vertices", c.vertices) + "\t\t}\n",
                      true);
        EXPECT_TRUE(read.read) << read.status.GetErrorString();
        EXPECT_EQ(read.status.GetCode() == FbxStatus::eSuccess ? std::string() : read.status.GetErrorString(),
                  c.message);
        ASSERT_NE(read.mesh, nullptr);
        ASSERT_EQ(read.mesh->GetDeformerCount(FbxDeformer::eBlendShape), 1);
        auto* blend = static_cast<FbxBlendShape*>(read.mesh->GetDeformer(0, FbxDeformer::eBlendShape));
        EXPECT_STREQ(blend->GetName(), "Smile");
        ASSERT_EQ(blend->GetBlendShapeChannelCount(), 1);
        EXPECT_STREQ(blend->GetBlendShapeChannel(0)->GetName(), "Mouth");
        FbxShape* shape = blend->GetBlendShapeChannel(0)->GetTargetShape(0);
        ASSERT_NE(shape, nullptr);
        ASSERT_EQ(shape->GetControlPointsCount(), 4);
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(shape->GetControlPointAt(0)[k], c.first[k]) << k;
            EXPECT_EQ(shape->GetControlPointAt(1)[k], c.second[k]) << k;
        }
    }
}

// A texture element picks among the textures of its node: the material
// then wears the one its index names (not the first), and a second
// layer's element stacks its texture over it with its blend mode.
TEST(ReaderFbx6Layers, TextureElementsPickTheTexturesOfTheirNode) {
    auto texture = [](const char* name) {
        return std::string("\tTexture: \"Texture::") + name + "\", \"TextureVideoClip\" {\n" +
               "\t\tType: \"TextureVideoClip\"\n\t\tVersion: 202\n\t\tTextureName: \"Texture::" + name +
               "\"\n\t\tFileName: \"" + name + ".png\"\n\t}\n";
    };
    const std::string fields =
        Element("LayerElementMaterial", 101, "AllSame", "IndexToDirect", Values("Materials", "0")) +
        Element("LayerElementTexture", 101, "AllSame", "IndexToDirect",
                Values("BlendMode", "\"Translucent\"") + Values("TextureAlpha", "1") + Values("TextureId", "1")) +
        Element("LayerElementTexture", 101, "AllSame", "IndexToDirect",
                Values("BlendMode", "\"Add\"") + Values("TextureAlpha", "1") + Values("TextureId", "0")) +
        Layer({{"LayerElementMaterial", 0}, {"LayerElementTexture", 0}}) +
        "\t\tLayer: 1 {\n\t\t\tVersion: 100\n\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementTexture\"\n" +
        "\t\t\t\tTypedIndex: 1\n\t\t\t}\n\t\t}\n";
    std::string text = QuadFile(fields);
    const std::string connections = "Connections:  {\n";
    text.insert(text.find("}\n" + connections),
                std::string("\tMaterial: \"Material::clay\", \"\" {\n\t\tShadingModel: \"lambert\"\n\t}\n") +
                    texture("wood") + texture("stone"));
    text.insert(text.find(connections) + connections.size(),
                "\tConnect: \"OO\", \"Material::clay\", \"Model::Box\"\n\tConnect: \"OO\", \"Texture::wood\", "
                "\"Model::Box\"\n\tConnect: \"OO\", \"Texture::stone\", \"Model::Box\"\n");
    fbx6_test::SixRead read(testing::TempDir() + "/six_textured.fbx", text);
    ASSERT_TRUE(read.read) << read.status.GetErrorString();
    FbxNode* box = read.scene->FindNodeByName("Box");
    ASSERT_NE(box, nullptr);
    ASSERT_GE(box->GetMaterialCount(), 1);
    FbxObject* worn =
        box->GetMaterial(0)->FindProperty("DiffuseColor").GetSrcObject(FbxCriteria::ObjectType(FbxTexture::ClassId));
    auto* layered = FbxCast<FbxLayeredTexture>(worn);
    ASSERT_NE(layered, nullptr) << (worn ? worn->GetName() : "no texture");
    ASSERT_EQ(layered->GetSrcObjectCount<FbxTexture>(), 2);
    EXPECT_STREQ(layered->GetSrcObject<FbxTexture>(0)->GetName(), "stone");
    EXPECT_STREQ(layered->GetSrcObject<FbxTexture>(1)->GetName(), "wood");
    FbxLayeredTexture::EBlendMode mode;
    ASSERT_TRUE(layered->GetTextureBlendMode(1, mode));
    EXPECT_EQ(mode, FbxLayeredTexture::eAdditive);
}

TEST(ReaderFbx6Layers, NamesBecomeModes) {
    const std::pair<const char*, int> mappings[] = {
        {"ByVertice", 1}, {"ByPolygonVertex", 2}, {"ByPolygon", 3}, {"ByEdge", 4},
        {"AllSame", 5},   {"byedge", 0},          {"AllSame ", 0},  {"", 0}};
    for (const auto& [name, mode] : mappings) EXPECT_EQ(FbxReaderFbx6::ConvertMappingMode(name), mode) << name;
    EXPECT_EQ(FbxReaderFbx6::ConvertMappingMode(nullptr), 0);
    const std::pair<const char*, int> blends[] = {
        {"Add", 1},       {"Normal", 5},       {"Lighten", 11},  {"Screen", 5}, {"Screen\t", 12},
        {"Hardlight", 5}, {"Hardlight\t", 17}, {"MaxBlend", 31}, {"add", 5},    {"", 5}};
    for (const auto& [name, mode] : blends) EXPECT_EQ(FbxReaderFbx6::BlendModeFromName(name), mode) << name;
    EXPECT_STREQ(FbxReaderFbx6::GetLayerElementErrorMessage(14, true),
                 "[LayerElement] Bad number of elements in array (Texture)");
    EXPECT_STREQ(FbxReaderFbx6::GetLayerElementErrorMessage(7, false),
                 "[LayerElement] Bad value in array (VertexColorsIndex) would cause an out of bounds access");
    EXPECT_EQ(FbxReaderFbx6::GetLayerElementErrorMessage(0, true), nullptr);
    EXPECT_EQ(FbxReaderFbx6::GetLayerElementErrorMessage(15, false), nullptr);
}

}  // namespace
