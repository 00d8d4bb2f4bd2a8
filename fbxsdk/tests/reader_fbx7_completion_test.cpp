#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;

namespace {

using fbx_file_test::Manager;

using Read7 = fbx_file_test::TextRead;

std::string Join(const std::vector<double>& values) {
    std::string out;
    for (size_t i = 0; i < values.size(); i++) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%s%.17g", i ? "," : "", values[i]);
        out += buffer;
    }
    return out;
}

std::string Array(const char* field, const std::vector<double>& values) {
    return std::string("\t\t") + field + ": *" + std::to_string(values.size()) + " {\n\t\t\ta: " + Join(values) +
           "\n\t\t}\n";
}

// The base: a flat strip of quads over two rows of `columns` points,
// (i % columns, i / columns, 0); quad q on the points q, q + 1,
// q + columns + 1, q + columns (polygon vertices 4q to 4q + 3). The default
// is four quads over ten points.
std::vector<double> StripPoints(int columns = 5) {
    std::vector<double> v;
    for (int i = 0; i < 2 * columns; i++) v.insert(v.end(), {double(i % columns), double(i / columns), 0});
    return v;
}

std::string StripMesh(const std::string& extra, int columns = 5, int id = 10) {
    std::vector<double> polygons, edges;
    for (int q = 0; q + 1 < columns; q++) {
        polygons.insert(polygons.end(),
                        {double(q), double(q + 1), double(q + columns + 1), double(-(q + columns) - 1)});
        // Each quad after the first shares its left side with the one before.
        for (int k = 0; k < (q == 0 ? 4 : 3); k++) edges.push_back(4 * q + k);
    }
    return "\tGeometry: " + std::to_string(id) + ", \"Geometry::Strip\", \"Mesh\" {\n" +
           Array("Vertices", StripPoints(columns)) + Array("PolygonVertexIndex", polygons) + Array("Edges", edges) +
           "\t\tGeometryVersion: 124\n" + extra + "\t}\n";
}

// A layer element block of one kind over n items.
std::string Element(const char* kind, const char* mapping, const char* reference, const std::string& arrays) {
    return std::string("\t\t") + kind +
           ": 0 {\n\t\t\tVersion: 101\n\t\t\tName: \"\"\n\t\t\tMappingInformationType: \"" + mapping +
           "\"\n\t\t\tReferenceInformationType: \"" + reference + "\"\n" + arrays + "\t\t}\n";
}

std::string LayerOf(const std::vector<const char*>& kinds) {
    std::string out = "\t\tLayer: 0 {\n\t\t\tVersion: 100\n";
    for (const char* kind : kinds)
        out += std::string("\t\t\tLayerElement:  {\n\t\t\t\tType: \"") + kind + "\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n";
    return out + "\t\t}\n";
}

std::vector<double> Repeat(std::vector<double> item, int n) {
    std::vector<double> out;
    for (int i = 0; i < n; i++) out.insert(out.end(), item.begin(), item.end());
    return out;
}

// The strip with one blend shape channel and its target "Lift" (id 20),
// whose block is given; `objects` and `links` add to the file.
std::string ShapeFile(const std::string& base_extra, const std::string& shape_body, const std::string& objects = "",
                      const std::string& links = "") {
    return "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
           "Objects:  {\n" +
           StripMesh(base_extra) + "\tGeometry: 20, \"Geometry::Lift\", \"Shape\" {\n" + shape_body +
           "\t}\n"
           "\tModel: 1, \"Model::Strip\", \"Mesh\" {\n\t\tVersion: 232\n\t}\n"
           "\tDeformer: 30, \"Deformer::Blend\", \"BlendShape\" {\n\t\tVersion: 100\n\t}\n"
           "\tDeformer: 31, \"SubDeformer::Lift\", \"BlendShapeChannel\" {\n\t\tVersion: 100\n"
           "\t\tDeformPercent: 0\n\t}\n" +
           objects +
           "}\nConnections:  {\n\tC: \"OO\",1,0\n\tC: \"OO\",10,1\n\tC: \"OO\",30,10\n\tC: \"OO\",31,30\n"
           "\tC: \"OO\",20,31\n" +
           links + "}\n";
}

std::string ShapeProperties(bool legacy, bool absolute) {
    return std::string("\t\tProperties70:  {\n\t\t\tP: \"LegacyStyle\", \"bool\", \"\", \"\",") + (legacy ? "1" : "0") +
           "\n\t\t\tP: \"AbsoluteMode\", \"bool\", \"\", \"\"," + (absolute ? "1" : "0") + "\n\t\t}\n";
}

FbxShape* OnlyShape(FbxScene* scene) {
    return scene && scene->GetSrcObjectCount<FbxShape>() == 1 ? scene->GetSrcObject<FbxShape>(0) : nullptr;
}

void ExpectNear(const FbxVector4& v, double x, double y, double z, const char* what) {
    EXPECT_NEAR(v[0], x, 1e-9) << what;
    EXPECT_NEAR(v[1], y, 1e-9) << what;
    EXPECT_NEAR(v[2], z, 1e-9) << what;
}

void ExpectColor(const FbxColor& c, double r, double g, double b, double a) {
    EXPECT_DOUBLE_EQ(c.mRed, r);
    EXPECT_DOUBLE_EQ(c.mGreen, g);
    EXPECT_DOUBLE_EQ(c.mBlue, b);
    EXPECT_DOUBLE_EQ(c.mAlpha, a);
}

// The shape's ten points are its base's, but for the points moved (x, y and
// z given, the base's fourth component kept), exactly.
void ExpectPointsOfTheBase(FbxShape* shape, const std::vector<std::pair<int, FbxVector4>>& moved) {
    FbxGeometry* base = shape->GetBaseGeometry();
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(shape->GetControlPointsCount(), 10);
    for (int i = 0; i < 10; i++) {
        FbxVector4 expected = base->GetControlPointAt(i);
        for (const auto& [point, at] : moved)
            if (point == i) expected = FbxVector4(at[0], at[1], at[2], expected[3]);
        const FbxVector4 got = shape->GetControlPointAt(i);
        for (int k = 0; k < 4; k++) EXPECT_DOUBLE_EQ(got[k], expected[k]) << "point " << i << " component " << k;
    }
}

}  // namespace

// The stored points of a shape are applied to a copy of its base's: added
// to the base's (relative) or taking their place (absolute, the fourth
// component kept); the one zero vector at index 0 (-1 when absolute)
// changes nothing.
TEST(ShapeCompletion, StoredPointsApplyToACopyOfTheBase) {
    struct Case {
        const char* name;
        bool absolute;
        std::vector<double> indexes, vertices;
        std::vector<std::pair<int, FbxVector4>> moved;  // point, expected position
    };
    const Case cases[] = {
        {"relative", false, {2, 5}, {1, 0, 0, 0, 2, 0}, {{2, FbxVector4(3, 0, 0)}, {5, FbxVector4(0, 3, 0)}}},
        {"unchanged", false, {0}, {0, 0, 0}, {}},
        {"unchanged absolute", true, {-1}, {0, 0, 0}, {}},
        {"absolute", true, {3}, {7, 8, 9}, {{3, FbxVector4(7, 8, 9)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = "\t\tVersion: 101\n" + ShapeProperties(false, c.absolute) +
                                 Array("Indexes", c.indexes) + Array("Vertices", c.vertices);
        Read7 r(ShapeFile("", body));
        ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
        FbxShape* shape = OnlyShape(r.scene);
        ASSERT_NE(shape, nullptr);
        ExpectPointsOfTheBase(shape, c.moved);
    }
}

// A newer shape's layer elements list one entry per item of its base's
// element (-1 for an item left alone) and hold the changed items only;
// they become whole elements laid out as the base's: normals and UVs
// unchanged take the base's values and vertex colours (1, 1, 1, 1); a
// changed item is the stored value (absolute) or the stored value added to
// the base's. An indexed base element gives the shape an indexed one too.
TEST(ShapeCompletion, LayerElementsAreCompletedFromTheBase) {
    const std::string base_layers =
        Element("LayerElementNormal", "ByVertice", "Direct", Array("Normals", Repeat({0, 1, 0}, 10))) +
        Element("LayerElementColor", "ByVertice", "Direct", Array("Colors", Repeat({0.5, 0.5, 0.5, 1}, 10))) +
        Element("LayerElementUV", "ByVertice", "IndexToDirect",
                Array("UV", {0, 0, 1, 1}) + Array("UVIndex", {0, 1, 0, 1, 0, 1, 0, 1, 0, 1})) +
        LayerOf({"LayerElementNormal", "LayerElementColor", "LayerElementUV"});
    std::vector<double> none(10, -1), one = none;
    one[4] = 0;
    const std::string shape_layers =
        Element("LayerElementNormal", "ByVertice", "IndexToDirect",
                Array("Normals", {0, 0, 1}) + Array("NormalsIndex", one)) +
        Element("LayerElementColor", "ByVertice", "IndexToDirect",
                Array("Colors", {0.25, 0, 0, 0}) + Array("ColorIndex", one)) +
        Element("LayerElementUV", "ByVertice", "IndexToDirect", Array("UV", {0.5, 0.5}) + Array("UVIndex", one)) +
        LayerOf({"LayerElementNormal", "LayerElementColor", "LayerElementUV"});
    for (bool absolute : {false, true}) {
        SCOPED_TRACE(absolute ? "absolute" : "relative");
        const std::string body = "\t\tVersion: 101\n" + ShapeProperties(false, absolute) + Array("Indexes", {4}) +
                                 Array("Vertices", {0, 0, 1}) + shape_layers;
        Read7 r(ShapeFile(base_layers, body));
        ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
        FbxShape* shape = OnlyShape(r.scene);
        ASSERT_NE(shape, nullptr);
        FbxLayer* layer = shape->GetLayer(0);
        ASSERT_NE(layer, nullptr);
        FbxLayerElementNormal* normals = layer->GetNormals();
        FbxLayerElementVertexColor* colors = layer->GetVertexColors();
        FbxLayerElementUV* uvs = layer->GetUVs();
        ASSERT_TRUE(normals && colors && uvs);
        EXPECT_EQ(normals->GetReferenceMode(), FbxLayerElement::eDirect);
        EXPECT_EQ(colors->GetReferenceMode(), FbxLayerElement::eDirect);
        EXPECT_EQ(uvs->GetReferenceMode(), FbxLayerElement::eIndexToDirect);
        ASSERT_EQ(normals->GetDirectArray().GetCount(), 10);
        ASSERT_EQ(colors->GetDirectArray().GetCount(), 10);
        ASSERT_EQ(uvs->GetIndexArray().GetCount(), 10);
        for (int i = 0; i < 10; i++) {
            SCOPED_TRACE(i);
            const FbxVector4 n = normals->GetDirectArray().GetAt(i);
            const FbxColor color = colors->GetDirectArray().GetAt(i);
            const int uv_at = uvs->GetIndexArray().GetAt(i);
            ASSERT_TRUE(uv_at >= 0 && uv_at < uvs->GetDirectArray().GetCount());
            const FbxVector2 uv = uvs->GetDirectArray().GetAt(uv_at);
            const double base_uv = i % 2;
            if (i != 4) {
                ExpectNear(n, 0, 1, 0, "normal");
                ExpectColor(color, 1, 1, 1, 1);
                EXPECT_DOUBLE_EQ(uv[0], base_uv);
                continue;
            }
            if (absolute) {
                ExpectNear(n, 0, 0, 1, "normal");
                ExpectColor(color, 0.25, 0, 0, 0);
                EXPECT_DOUBLE_EQ(uv[0], 0.5);
            } else {
                ExpectNear(n, 0, 1, 1, "normal");
                ExpectColor(color, 0.75, 0.5, 0.5, 1);
                EXPECT_DOUBLE_EQ(uv[0], 0.5 + base_uv);
            }
        }
    }
}

// Legacy shapes keep normal offsets for the points they list. With both
// normal options on, the shape's normals are made again from its base
// deformed by the shape, laid out as the base's: a listed point takes its
// base normal with its offset added, made unit; the points the shape moved
// the faces of take the deformed base's; the others keep the base's. The
// option off leaves the offsets as read.
TEST(ShapeCompletion, LegacyShapeNormalsFollowTheDeformedBase) {
    // The shape lifts point 2 and tilts its normal towards x.
    const std::string body =
        "\t\tVersion: 100\n" + Array("Indexes", {2}) + Array("Vertices", {0, 0, 1}) + Array("Normals", {1, 0, 0});
    const double r = std::sqrt(0.5);
    for (const char* mapping : {"ByVertice", "ByPolygonVertex"}) {
        const bool by_point = !std::strcmp(mapping, "ByVertice");
        const std::string base_layers =
            Element("LayerElementNormal", mapping, "Direct", Array("Normals", Repeat({0, 0, 1}, by_point ? 10 : 16))) +
            LayerOf({"LayerElementNormal"});
        for (bool computed : {true, false}) {
            SCOPED_TRACE(std::string(mapping) + (computed ? " computed" : " as read"));
            FbxIOSettings settings;
            settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|CalculateLegacyShapeNormal", computed);
            Read7 read(ShapeFile(base_layers, body), &settings);
            ASSERT_NE(read.scene, nullptr) << read.status.GetErrorString();
            FbxShape* shape = OnlyShape(read.scene);
            ASSERT_NE(shape, nullptr);
            EXPECT_EQ(shape->GetControlPointAt(2)[2], 1.0);
            FbxLayerElementNormal* normals = shape->GetLayer(0) ? shape->GetLayer(0)->GetNormals() : nullptr;
            ASSERT_NE(normals, nullptr);
            auto& items = normals->GetDirectArray();
            if (!computed) {
                EXPECT_EQ(normals->GetMappingMode(), FbxLayerElement::eByControlPoint);
                ASSERT_EQ(items.GetCount(), 10);
                ExpectNear(items.GetAt(2), 1, 0, 0, "listed point");
                ExpectNear(items.GetAt(0), 0, 0, 0, "other point");
                continue;
            }
            EXPECT_EQ(normals->GetReferenceMode(), FbxLayerElement::eDirect);
            if (by_point) {
                EXPECT_EQ(normals->GetMappingMode(), FbxLayerElement::eByControlPoint);
                ASSERT_EQ(items.GetCount(), 10);
                ExpectNear(items.GetAt(2), r, 0, r, "listed point");
                // Point 0's only face stays flat; point 1 is on a face the
                // lift bent.
                ExpectNear(items.GetAt(0), 0, 0, 1, "point off the bent faces");
                const FbxVector4 bent = items.GetAt(1);
                EXPECT_GT(std::fabs(bent[0]) + std::fabs(bent[1]), 0.05);
                EXPECT_NEAR(bent.Length(), 1.0, 1e-9);
                continue;
            }
            EXPECT_EQ(normals->GetMappingMode(), FbxLayerElement::eByPolygonVertex);
            ASSERT_EQ(items.GetCount(), 16);
            // Point 2 is polygon vertex 5 (quad 1) and 8 (quad 2).
            ExpectNear(items.GetAt(5), r, 0, r, "listed point, quad 1");
            ExpectNear(items.GetAt(8), r, 0, r, "listed point, quad 2");
            ExpectNear(items.GetAt(0), 0, 0, 1, "point 0 on the flat quad");
            // Point 1 on the bent quad 1 (polygon vertex 4) takes the bent
            // face's normal and joins the points the shape lists.
            const FbxVector4 bent = items.GetAt(4);
            EXPECT_GT(std::fabs(bent[0]) + std::fabs(bent[1]), 0.05);
            std::vector<int> listed(shape->GetControlPointIndices(),
                                    shape->GetControlPointIndices() + shape->GetControlPointIndicesCount());
            EXPECT_NE(std::find(listed.begin(), listed.end(), 1), listed.end());
            // Point 1 on the flat quad 0 (polygon vertex 1) keeps the base's.
            ExpectNear(items.GetAt(1), 0, 0, 1, "point 1 on the flat quad");
        }
    }
}

namespace {

std::string Curve(int id, double last) {
    return "\tAnimationCurve: " + std::to_string(id) + ", \"AnimCurve::\", \"\" {\n\t\tDefault: 0\n\t\tKeyVer: 4008\n" +
           Array("KeyTime", {0, 46186158000}) + Array("KeyValueFloat", {0, last}) + Array("KeyAttrFlags", {24836}) +
           Array("KeyAttrDataFloat", {0, 0, 255790911, 0}) + Array("KeyAttrRefCount", {2}) + "\t}\n";
}

}  // namespace

// Older files animate a shape through a property of its base named like
// the shape; its value and its curves in every layer move to the shape's
// channel's "DeformPercent", and the property goes.
TEST(ShapeCompletion, PerShapePropertyOfTheBaseMovesToTheChannel) {
    const std::string base_extra = "\t\tProperties70:  {\n\t\t\tP: \"Lift\", \"Number\", \"\", \"A\",50\n\t\t}\n";
    const std::string body = "\t\tVersion: 100\n" + Array("Indexes", {2}) + Array("Vertices", {0, 0, 1});
    std::string objects =
        "\tAnimationStack: 40, \"AnimStack::Take\", \"\" {\n\t}\n"
        "\tAnimationLayer: 41, \"AnimLayer::Base\", \"\" {\n\t}\n"
        "\tAnimationLayer: 42, \"AnimLayer::Over\", \"\" {\n\t}\n";
    for (int k = 0; k < 2; k++)
        objects += "\tAnimationCurveNode: " + std::to_string(50 + k) +
                   ", \"AnimCurveNode::Lift\", \"\" {\n\t\tProperties70:  {\n\t\t\tP: \"d|Lift\", \"Number\", \"\", "
                   "\"A\",50\n\t\t}\n\t}\n" +
                   Curve(60 + k, 100 - 40 * k);
    const std::string links =
        "\tC: \"OO\",40,0\n\tC: \"OO\",41,40\n\tC: \"OO\",42,40\n\tC: \"OO\",50,41\n\tC: \"OO\",51,42\n"
        "\tC: \"OP\",50,10,\"Lift\"\n\tC: \"OP\",51,10,\"Lift\"\n"
        "\tC: \"OP\",60,50,\"d|Lift\"\n\tC: \"OP\",61,51,\"d|Lift\"\n";
    Read7 r(ShapeFile(base_extra, body, objects, links));
    ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
    FbxShape* shape = OnlyShape(r.scene);
    ASSERT_NE(shape, nullptr);
    FbxBlendShapeChannel* channel = shape->GetBlendShapeChannel();
    ASSERT_NE(channel, nullptr);
    EXPECT_FALSE(shape->GetBaseGeometry()->FindProperty("Lift").IsValid());
    EXPECT_DOUBLE_EQ(channel->DeformPercent.Get(), 50.0);
    FbxAnimStack* stack = r.scene->GetSrcObject<FbxAnimStack>(0);
    ASSERT_NE(stack, nullptr);
    ASSERT_EQ(stack->GetSrcObjectCount<FbxAnimLayer>(), 2);
    for (int l = 0; l < 2; l++) {
        SCOPED_TRACE(l);
        FbxAnimLayer* layer = stack->GetSrcObject<FbxAnimLayer>(l);
        FbxAnimCurveNode* node = channel->DeformPercent.GetCurveNode(layer);
        ASSERT_NE(node, nullptr);
        FbxAnimCurve* curve = node->GetCurve(0);
        ASSERT_NE(curve, nullptr);
        ASSERT_EQ(curve->KeyGetCount(), 2);
        EXPECT_FLOAT_EQ(curve->KeyGetValue(1), 100.0f - 40.0f * (float)l);
    }
    // The old curve nodes are gone with the property.
    EXPECT_EQ(r.scene->GetSrcObjectCount<FbxAnimCurveNode>(), 2);
}

// Blender's shape key (a cube's top lifted by 1) arrives as a whole copy of
// the cube with its four top points moved, its channel animated, and the
// property Blender also animates on the base for the key folded into the
// channel.
TEST(ShapeCompletion, BlenderShapeKeyIsAWholeLiftedCube) {
    Manager m;
    FbxStatus status;
    FbxReaderFbx7 reader(*m.m, nullptr, 0, status);
    FbxScene* scene = FbxScene::Create(m.m, "read");
    ASSERT_TRUE(reader.FileOpen(fbx_file_test::Data("blender_shape_anim.fbx").c_str()) && reader.GetReadOptions(true) &&
                reader.Read(scene))
        << status.GetErrorString();
    FbxShape* shape = OnlyShape(scene);
    ASSERT_NE(shape, nullptr);
    FbxGeometry* base = shape->GetBaseGeometry();
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(shape->GetControlPointsCount(), base->GetControlPointsCount());
    int moved = 0;
    for (int i = 0; i < base->GetControlPointsCount(); i++) {
        const FbxVector4 d = shape->GetControlPointAt(i) - base->GetControlPointAt(i);
        if (d.Length() < 1e-9) continue;
        moved++;
        EXPECT_NEAR(d.Length(), 1.0, 1e-6) << i;
    }
    EXPECT_EQ(moved, 4);
    EXPECT_FALSE(base->FindProperty(shape->GetName()).IsValid());
    FbxAnimStack* stack = scene->GetSrcObject<FbxAnimStack>(0);
    ASSERT_NE(stack, nullptr);
    FbxAnimCurveNode* node =
        shape->GetBlendShapeChannel()->DeformPercent.GetCurveNode(stack->GetSrcObject<FbxAnimLayer>(0));
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->GetCurve(0), nullptr);
    EXPECT_GT(node->GetCurve(0)->KeyGetCount(), 1);
}

// Shapes on bases of other point counts, one after the other (10, 6, then
// 10 points again), each get the normals of their own deformed base.
TEST(ShapeCompletion, LegacyNormalsFollowEachShapesOwnBase) {
    const double r = std::sqrt(0.5);
    const int columns[] = {5, 3, 5};
    std::string objects, links;
    for (int k = 0; k < 3; k++) {
        const std::string n = std::to_string(k);
        const int mesh = 100 + k, model = 110 + k, blend = 120 + k, channel = 130 + k, shape = 140 + k;
        objects += StripMesh(
            Element("LayerElementNormal", "ByVertice", "Direct", Array("Normals", Repeat({0, 0, 1}, 2 * columns[k]))) +
                LayerOf({"LayerElementNormal"}),
            columns[k], mesh);
        objects += "\tGeometry: " + std::to_string(shape) + ", \"Geometry::Lift" + n +
                   "\", \"Shape\" {\n\t\tVersion: 100\n" + Array("Indexes", {2}) + Array("Vertices", {0, 0, 1}) +
                   Array("Normals", {1, 0, 0}) + "\t}\n";
        objects +=
            "\tModel: " + std::to_string(model) + ", \"Model::Strip" + n + "\", \"Mesh\" {\n\t\tVersion: 232\n\t}\n";
        objects += "\tDeformer: " + std::to_string(blend) + ", \"Deformer::Blend" + n + "\", \"BlendShape\" {\n\t}\n";
        objects += "\tDeformer: " + std::to_string(channel) + ", \"SubDeformer::Lift" + n +
                   "\", \"BlendShapeChannel\" {\n\t\tDeformPercent: 0\n\t}\n";
        for (auto [from, to] : {std::pair{model, 0}, {mesh, model}, {blend, mesh}, {channel, blend}, {shape, channel}})
            links += "\tC: \"OO\"," + std::to_string(from) + "," + std::to_string(to) + "\n";
    }
    const std::string text =
        "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
        "Objects:  {\n" +
        objects + "}\nConnections:  {\n" + links + "}\n";
    Read7 read(text);
    ASSERT_NE(read.scene, nullptr) << read.status.GetErrorString();
    ASSERT_EQ(read.scene->GetSrcObjectCount<FbxShape>(), 3);
    for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        FbxShape* shape = read.scene->GetSrcObject<FbxShape>(k);
        ASSERT_EQ(shape->GetControlPointsCount(), 2 * columns[k]);
        FbxLayerElementNormal* normals = shape->GetLayer(0) ? shape->GetLayer(0)->GetNormals() : nullptr;
        ASSERT_NE(normals, nullptr);
        auto& items = normals->GetDirectArray();
        ASSERT_EQ(items.GetCount(), 2 * columns[k]);
        ExpectNear(items.GetAt(2), r, 0, r, "lifted point");
        ExpectNear(items.GetAt(0), 0, 0, 1, "point on the flat quad");
        // The lifted point's neighbour on the bent quad follows the bend.
        const FbxVector4 bent = items.GetAt(1);
        EXPECT_GT(std::fabs(bent[0]) + std::fabs(bent[1]), 0.05);
    }
}

// A shape stores at most one triple per point it lists: more fail it with
// the invalid-parameter code, strict or relaxed; points past the last triple
// are not moved, and stored values within 1e-6 of zero move nothing.
TEST(ShapeCompletion, StoredTriplesBeyondTheListedPointsFailTheShape) {
    struct Case {
        const char* name;
        std::vector<double> indexes, vertices;
        bool read;
        std::vector<std::pair<int, FbxVector4>> moved;
    };
    const Case cases[] = {
        {"more triples than points", {2}, {1, 0, 0, 0, 1, 0}, false, {}},
        {"fewer triples than points", {2, 5}, {1, 0, 0}, true, {{2, FbxVector4(3, 0, 0)}}},
        {"values near zero", {3}, {5e-7, -1e-6, 2}, true, {{3, FbxVector4(3, 0, 2)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = "\t\tVersion: 101\n" + ShapeProperties(false, false) + Array("Indexes", c.indexes) +
                                 Array("Vertices", c.vertices);
        Read7 r(ShapeFile("", body));
        if (!c.read) {
            FbxIOSettings relaxed;
            relaxed.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|RelaxedFbxCheck", true);
            Read7 again(ShapeFile("", body), &relaxed);
            for (const Read7* read : {&r, &again}) {
                EXPECT_EQ(read->status.GetCode(), FbxStatus::eInvalidParameter);
                EXPECT_STREQ(read->status.GetErrorString(), "Invalid parameter while reading shape vertices");
            }
            continue;
        }
        ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
        FbxShape* shape = OnlyShape(r.scene);
        ASSERT_NE(shape, nullptr);
        ExpectPointsOfTheBase(shape, c.moved);
    }
}
