// The older triangulation: polygons cut by the strip pattern whatever
// their shape, their items following the pattern's corners, and the
// source's edges carried to the same sides among the new triangles.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/shading/shading_test_helpers.h"

using namespace fbxsdk;

namespace {

// Control point i of a polygon of n corners on a circle (every other one
// pulled in when concave); items that tell the polygon vertex they belong
// to: UVs (index to direct, reversed), normals and colours by polygon
// vertex, materials and smoothing by polygon.
FbxMesh* BuildMesh(FbxManager* m, const std::vector<std::vector<int>>& polygons, int points, bool concave) {
    FbxMesh* mesh = FbxMesh::Create(m, "mesh");
    mesh->InitControlPoints(points);
    for (int i = 0; i < points; i++) {
        const double a = 2 * M_PI * i / points, r = concave && i % 2 ? 0.3 : 1.0;
        mesh->SetControlPointAt(FbxVector4(r * std::cos(a), r * std::sin(a), 0.1 * i, 1), i);
    }
    for (const auto& p : polygons) {
        mesh->BeginPolygon();
        for (int c : p) mesh->AddPolygon(c);
        mesh->EndPolygon();
    }
    const int npv = mesh->GetPolygonVertexCount();
    FbxLayerElementUV* uv = mesh->CreateElementUV("map1");
    uv->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    uv->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    for (int i = 0; i < npv; i++) {
        uv->GetDirectArray().Add(FbxVector2(npv - 1 - i, 0.5));
        uv->GetIndexArray().Add(npv - 1 - i);
    }
    FbxLayerElementNormal* n = mesh->CreateElementNormal();
    n->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    for (int i = 0; i < npv; i++) n->GetDirectArray().Add(FbxVector4(i, 0, 1, 0));
    FbxLayerElementVertexColor* col = mesh->CreateElementVertexColor();
    col->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    for (int i = 0; i < npv; i++) col->GetDirectArray().Add(FbxColor(i / 64.0, 0, 0, 1));
    mesh->InitMaterialIndices(FbxLayerElement::eByPolygon);
    for (int p = 0; p < mesh->GetPolygonCount(); p++) mesh->GetElementMaterial(0)->GetIndexArray().SetAt(p, 10 + p);
    FbxLayerElementSmoothing* sm = mesh->CreateElementSmoothing();
    sm->SetMappingMode(FbxLayerElement::eByPolygon);
    for (int p = 0; p < mesh->GetPolygonCount(); p++) sm->GetDirectArray().Add(1 << p);
    return mesh;
}

// The source polygon vertex whose items a corner of a triangle carries.
int SourceOfCorner(FbxMesh* tri, int t, int k) {
    FbxVector2 uv;
    bool unmapped;
    EXPECT_TRUE(tri->GetPolygonVertexUV(t, k, "map1", uv, unmapped));
    FbxVector4 normal;
    EXPECT_TRUE(tri->GetPolygonVertexNormal(t, k, normal));
    int c;
    EXPECT_TRUE(tri->GetPolygonVertexElementIndex(tri->GetElementVertexColor(0), t, k, c));
    const double colour = tri->GetElementVertexColor(0)->GetDirectArray().GetAt(c).mRed;
    // All three tell the same polygon vertex.
    EXPECT_EQ(uv[0], normal[0]);
    EXPECT_EQ(colour * 64, normal[0]);
    return (int)normal[0];
}

std::pair<int, int> Pair(int a, int b) { return {std::min(a, b), std::max(a, b)}; }

std::pair<int, int> EdgePair(FbxMesh* mesh, int e) {
    int a, b;
    mesh->GetMeshEdgeVertices(e, a, b);
    return Pair(a, b);
}

std::vector<int> Pattern(int n) {
    FbxArray<int> p;
    FbxGeometryConverter::StripPattern(n, p);
    return std::vector<int>(p.begin(), p.end());
}

}  // namespace

TEST(LegacyTriangulation, PolygonsFollowTheStripPatternWithTheirItems) {
    TestManager M;
    struct Case {
        const char* name;
        std::vector<std::vector<int>> polygons;
        int points;
        bool concave;
    };
    const Case cases[] = {
        {"triangle", {{0, 1, 2}}, 3, false},
        {"concave quad", {{0, 1, 2, 3}}, 4, true},
        {"pentagon", {{0, 1, 2, 3, 4}}, 5, false},
        {"concave hexagon", {{0, 1, 2, 3, 4, 5}}, 6, true},
        {"heptagon", {{0, 1, 2, 3, 4, 5, 6}}, 7, false},
        {"octagon", {{0, 1, 2, 3, 4, 5, 6, 7}}, 8, true},
        {"quad, pentagon and triangle sharing sides", {{0, 1, 2, 3}, {3, 2, 4, 5, 6}, {6, 5, 7}}, 8, false},
    };
    for (const Case& c : cases) {
        FbxMesh* src = BuildMesh(M.m, c.polygons, c.points, c.concave);
        src->BuildMeshEdgeArray();
        const std::vector<int> before(src->GetPolygonVertices(),
                                      src->GetPolygonVertices() + src->GetPolygonVertexCount());
        FbxGeometryConverter conv(M.m);
        FbxMesh* tri = FbxCast<FbxMesh>(conv.Triangulate(src, false, true));
        ASSERT_NE(tri, nullptr) << c.name;
        ASSERT_TRUE(tri->IsTriangleMesh()) << c.name;
        int t = 0;
        for (int p = 0; p < src->GetPolygonCount(); p++) {
            const int n = src->GetPolygonSize(p), p0 = src->GetPolygonVertexIndex(p);
            const std::vector<int> pattern = Pattern(n);
            ASSERT_EQ((int)pattern.size(), 3 * (n - 2));
            for (int r = 0; r < n - 2; r++, t++) {
                int material;
                EXPECT_TRUE(tri->GetPolygonVertexElementIndex(tri->GetElementMaterial(0), t, 0, material));
                EXPECT_EQ(material, 10 + p) << c.name << " triangle " << t;
                EXPECT_EQ(tri->GetElementSmoothing(0)->GetDirectArray().GetAt(t), 1 << p) << c.name << " " << t;
                for (int k = 0; k < 3; k++) {
                    const int local = pattern[3 * r + k];
                    EXPECT_EQ(tri->GetPolygonVertex(t, k), src->GetPolygonVertex(p, local))
                        << c.name << " triangle " << t << " corner " << k;
                    EXPECT_EQ(SourceOfCorner(tri, t, k), p0 + local) << c.name << " triangle " << t << " corner " << k;
                }
            }
        }
        EXPECT_EQ(t, tri->GetPolygonCount()) << c.name;
        // The source keeps its polygons and its edges.
        EXPECT_EQ(std::vector<int>(src->GetPolygonVertices(), src->GetPolygonVertices() + src->GetPolygonVertexCount()),
                  before)
            << c.name;

        // Edge e of the source joins the same control points in the new
        // mesh; the diagonals follow, one per pair, and every side of every
        // triangle has its edge.
        ASSERT_GE(tri->GetMeshEdgeCount(), src->GetMeshEdgeCount()) << c.name;
        for (int e = 0; e < src->GetMeshEdgeCount(); e++) {
            EXPECT_EQ(EdgePair(tri, e), EdgePair(src, e)) << c.name << " edge " << e;
            EXPECT_EQ(tri->GetPolygonOfEdge(e) >= 0, true) << c.name << " edge " << e;
        }
        std::set<std::pair<int, int>> pairs;
        for (int e = 0; e < tri->GetMeshEdgeCount(); e++)
            EXPECT_TRUE(pairs.insert(EdgePair(tri, e)).second) << c.name << " edge " << e << " twice";
        int diagonals = 0;
        for (const auto& p : c.polygons) diagonals += (int)p.size() - 3;
        EXPECT_EQ(tri->GetMeshEdgeCount(), src->GetMeshEdgeCount() + diagonals) << c.name;
        for (int q = 0; q < tri->GetPolygonCount(); q++)
            for (int k = 0; k < 3; k++) EXPECT_GE(tri->GetMeshEdgeIndexForPolygon(q, k), 0) << c.name << " " << q;
    }
}

TEST(LegacyTriangulation, EdgesLandAtTheirSidesPositions) {
    TestManager M;
    // A triangle, then a quad, then a hexagon, each on its own points: the
    // source edges of each polygon map to positions from m, the polygon's
    // first new corner, and the diagonals are appended in polygon order.
    FbxMesh* src = BuildMesh(M.m, {{0, 1, 2}, {3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}, 13, false);
    src->BuildMeshEdgeArray();
    ASSERT_EQ(src->GetMeshEdgeCount(), 13);
    FbxGeometryConverter conv(M.m);
    FbxMesh* tri = conv.TriangulateMeshLegacy(src);
    ASSERT_NE(tri, nullptr);
    const std::vector<int> want = {// triangle: m = 0
                                   0, 1, 2,
                                   // quad: m = 3
                                   3, 4, 6, 7,
                                   // hexagon: m = 9
                                   9, 10, 12, 18, 19, 17,
                                   // diagonals: quad m + 2; hexagon m + 2, m + 4, m + 7
                                   5, 11, 13, 16};
    ASSERT_EQ(tri->GetMeshEdgeCount(), (int)want.size());
    for (size_t e = 0; e < want.size(); e++) EXPECT_EQ(tri->GetMeshEdges()[e], want[e]) << e;
    // Without edges in the source there are none in the result.
    FbxMesh* bare = BuildMesh(M.m, {{0, 1, 2, 3}}, 4, false);
    EXPECT_EQ(conv.TriangulateMeshLegacy(bare)->GetMeshEdgeCount(), 0);
}

TEST(LegacyTriangulation, DirectMaterialsAreRestored) {
    TestManager M;
    for (bool legacy : {true, false}) {
        FbxMesh* src = BuildMesh(M.m, {{0, 1, 2, 3, 4}}, 5, false);
        FbxLayerElementMaterial* mat = src->GetElementMaterial(0);
        mat->SetReferenceMode(FbxLayerElement::eDirect);
        mat->GetIndexArray().Clear();
        FbxGeometryConverter conv(M.m);
        FbxMesh* tri = legacy ? conv.TriangulateMeshLegacy(src) : conv.TriangulateMesh(src);
        ASSERT_NE(tri, nullptr);
        EXPECT_EQ(mat->GetReferenceMode(), FbxLayerElement::eDirect) << legacy;
        EXPECT_EQ(mat->GetIndexArray().GetCount(), 0) << legacy;
        // The triangles use the polygon's material slot.
        FbxLayerElementMaterial* out = tri->GetElementMaterial(0);
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(out->GetIndexArray().GetCount(), 3) << legacy;
        for (int t = 0; t < 3; t++) EXPECT_EQ(out->GetIndexArray().GetAt(t), 0) << legacy;
        // Nothing to restore a second time, and no other mesh is touched.
        FbxMesh* other = BuildMesh(M.m, {{0, 1, 2}}, 3, false);
        other->GetElementMaterial(0)->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        conv.RestoreMaterialsToDirect(other);
        EXPECT_EQ(other->GetElementMaterial(0)->GetReferenceMode(), FbxLayerElement::eIndexToDirect);
    }
}
