// The OBJ writer's numbers: every real as "%lf" prints it and every index as
// "%d" does, whatever the value (ties at the sixth decimal, signs of values
// that round to zero, the largest magnitudes, values that are no number).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/obj/fbxwriterobj.h"

using namespace fbxsdk;

namespace {
std::string Printed(const char* format, double a, double b, double c) {
    char text[1200];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}
}  // namespace

TEST(ObjWriterNumbers, RealsAndIndicesAreWrittenAsPrintfWritesThem) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    // Each triple is one control point; the node has no transform, so the
    // point written is the point times the identity (where -0 becomes 0 and
    // an infinity beside a zero no number).
    const std::vector<FbxVector4> points = {
        {0.0078125, -0.0078125, 2.5e-7},  // exact ties: to the even digit
        {-1e-9, -0.0, 0.0},               // negative values that round to zero keep their sign
        {1e300, -1.7976931348623157e308, 5e-324},
        {1.0 / 3, 123456.7890125, -42.0000005},
        {inf, -inf, nan},
    };
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "numbers");
    FbxNode* node = FbxNode::Create(scene, "numbers");
    FbxMesh* mesh = FbxMesh::Create(scene, "numbers_mesh");
    mesh->InitControlPoints((int)points.size());
    for (size_t i = 0; i < points.size(); i++) mesh->SetControlPointAt(points[i], (int)i);
    mesh->BeginPolygon();
    for (int k = 0; k < 3; k++) mesh->AddPolygon(k);
    mesh->EndPolygon();
    node->SetNodeAttribute(mesh);
    scene->GetRootNode()->AddChild(node);
    const std::string path = testing::TempDir() + "obj_numbers.obj";
    FbxWriterObj writer(*manager, 0);
    ASSERT_TRUE(writer.FileCreate(path.c_str()));
    ASSERT_TRUE(writer.Write(scene));
    ASSERT_TRUE(writer.FileClose());
    manager->Destroy();

    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string expected;
    for (const FbxVector4& p : points) {
        const FbxVector4 w = FbxAMatrix().MultT(p);
        expected += Printed("v %lf %lf %lf\n", w[0], w[1], w[2]);
    }
    expected += "f 1 2 3\n";
    const std::string written = text.str();
    const size_t at = written.find("v ");
    ASSERT_NE(at, std::string::npos) << written;
    EXPECT_EQ(written.substr(at), expected);
}
