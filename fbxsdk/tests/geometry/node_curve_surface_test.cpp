// A node's NURBS curve and NURBS surface: the default attribute first, then
// the node's attributes in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/shading/shading_test_helpers.h"

using namespace fbxsdk;

TEST(NodeCurveAndSurface, FoundAmongTheAttributes) {
    struct Case {
        const char* name;
        std::vector<char> kinds;  // m mesh, c curve, s surface
        int default_index;
        int curve, surface;  // expected attribute index, -1 for none
    };
    const Case cases[] = {
        {"nothing", {}, -1, -1, -1},
        {"a mesh", {'m'}, 0, -1, -1},
        {"a curve", {'c'}, 0, 0, -1},
        {"a curve behind a mesh", {'m', 'c'}, 0, 1, -1},
        {"the default curve before the first", {'c', 'c'}, 1, 1, -1},
        {"a surface and a curve", {'s', 'm', 'c'}, 1, 2, 0},
    };
    for (const Case& c : cases) {
        TestManager M;
        FbxNode* node = FbxNode::Create(M.m, "node");
        std::vector<FbxNodeAttribute*> attrs;
        for (char k : c.kinds) {
            FbxNodeAttribute* a = k == 'm'   ? (FbxNodeAttribute*)FbxMesh::Create(M.m, "")
                                  : k == 'c' ? (FbxNodeAttribute*)FbxNurbsCurve::Create(M.m, "")
                                             : (FbxNodeAttribute*)FbxNurbsSurface::Create(M.m, "");
            ASSERT_TRUE(node->AddNodeAttribute(a)) << c.name;
            attrs.push_back(a);
        }
        if (c.default_index >= 0) {
            ASSERT_TRUE(node->SetDefaultNodeAttributeIndex(c.default_index)) << c.name;
        }
        EXPECT_EQ(node->GetNurbsCurve(), c.curve < 0 ? nullptr : attrs[c.curve]) << c.name;
        EXPECT_EQ(node->GetNurbsSurface(), c.surface < 0 ? nullptr : attrs[c.surface]) << c.name;
    }
}
