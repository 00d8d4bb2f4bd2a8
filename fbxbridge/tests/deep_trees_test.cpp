// Node trees deeper than any call stack: a mesh at the bottom of a long
// chain of models is imported with the rest of the file, and a chain of a
// hundred thousand models is read (or refused with a reason), never a crash.
#include <gtest/gtest.h>

#include <string>

#include "fbxbridge/fbxbridge.h"
#include "fbxbridge/tests/bridge_test_helpers.h"
#include "fbxsdk/fbxsdk.h"

namespace {

using bridge_test::Imported;

// A text FBX 7 file: `depth` nested null models under the root, a triangle
// mesh model under the deepest one, and a second mesh model at the top.
std::string ChainFile(int depth) {
    std::string s =
        "; FBX 7.4.0 project file\n"
        "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
        "Objects:  {\n"
        "\tGeometry: 10, \"Geometry::Tri\", \"Mesh\" {\n"
        "\t\tVertices: *9 {\n\t\t\ta: 0,0,0,1,0,0,0,1,0\n\t\t}\n"
        "\t\tPolygonVertexIndex: *3 {\n\t\t\ta: 0,1,-3\n\t\t}\n"
        "\t\tGeometryVersion: 124\n"
        "\t}\n"
        "\tGeometry: 11, \"Geometry::Top\", \"Mesh\" {\n"
        "\t\tVertices: *9 {\n\t\t\ta: 0,0,0,2,0,0,0,2,0\n\t\t}\n"
        "\t\tPolygonVertexIndex: *3 {\n\t\t\ta: 0,1,-3\n\t\t}\n"
        "\t\tGeometryVersion: 124\n"
        "\t}\n"
        "\tModel: 20, \"Model::Deep\", \"Mesh\" {\n\t\tVersion: 232\n\t}\n"
        "\tModel: 21, \"Model::Top\", \"Mesh\" {\n\t\tVersion: 232\n\t}\n";
    s.reserve(s.size() + size_t(depth) * 90);
    const long long first = 1000;
    for (int i = 0; i < depth; i++)
        s += "\tModel: " + std::to_string(first + i) + ", \"Model::n" + std::to_string(i) +
             "\", \"Null\" {\n\t\tVersion: 232\n\t}\n";
    s += "}\nConnections:  {\n";
    for (int i = 0; i < depth; i++)
        s += "\tC: \"OO\", " + std::to_string(first + i) + ", " + (i == 0 ? "0" : std::to_string(first + i - 1)) + "\n";
    s += "\tC: \"OO\", 20, " + std::to_string(depth > 0 ? first + depth - 1 : 0) + "\n";
    s += "\tC: \"OO\", 10, 20\n";
    s += "\tC: \"OO\", 21, 0\n";
    s += "\tC: \"OO\", 11, 21\n";
    s += "}\n";
    return s;
}

}  // namespace

// Both meshes come in, the one 301 levels down as well as the one at the
// top, each with its own triangle.
TEST(FbxBridgeDeepTrees, AMeshFarDownTheTreeIsImported) {
    Imported in(ChainFile(300));
    ASSERT_NE(in.r.scene, nullptr) << in.r.error;
    ASSERT_EQ(in.r.scene->models.count, 1u);
    EXPECT_EQ(in.r.scene->models.data[0].meshes.count, 2u);
}

// A hundred thousand nested models, read through the importer and walked by
// the import: the file is imported with both meshes or refused with a
// reason; the process goes on either way.
TEST(FbxBridgeDeepTrees, AHundredThousandNestedModelsDoNotCrashTheImport) {
    Imported in(ChainFile(100000));
    if (!in.r.scene) {
        EXPECT_FALSE(in.r.error.empty());
        return;
    }
    ASSERT_EQ(in.r.scene->models.count, 1u);
    EXPECT_EQ(in.r.scene->models.data[0].meshes.count, 2u);
}
