// The constrained triangulator, mesh triangulation with its layer elements,
// the per-polygon-vertex split, skin transfer and surface tessellation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;

namespace {

using fbx_file_test::Manager;

double Cross2(const FbxVector2& a, const FbxVector2& b, const FbxVector2& c) {
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

// Signed area of a closed loop of points.
double LoopArea(const std::vector<FbxVector2>& p, const std::vector<int>& loop) {
    double a = 0;
    for (size_t k = 0; k + 1 < loop.size(); k++) {
        const FbxVector2 &u = p[loop[k]], &v = p[loop[k + 1]];
        a += u[0] * v[1] - v[0] * u[1];
    }
    return a / 2;
}

// Point strictly inside a loop (even-odd rule).
bool InsideLoop(const std::vector<FbxVector2>& p, const std::vector<int>& loop, const FbxVector2& q) {
    bool in = false;
    for (size_t k = 0; k + 1 < loop.size(); k++) {
        const FbxVector2 &a = p[loop[k]], &b = p[loop[k + 1]];
        if ((a[1] > q[1]) != (b[1] > q[1]) && q[0] < a[0] + (q[1] - a[1]) * (b[0] - a[0]) / (b[1] - a[1])) in = !in;
    }
    return in;
}

}  // namespace

TEST(ConstrainedTriangulator, PolygonsKeepAreaCoverAndVertices) {
    struct Case {
        const char* name;
        std::vector<FbxVector2> points;
        std::vector<std::vector<int>> loops;  // each closed by repeating its first index
    };
    std::vector<Case> cases = {
        {"triangle", {{0, 0}, {1, 0}, {0, 1}}, {{0, 1, 2, 0}}},
        {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{0, 1, 2, 3, 0}}},
        {"convex hexagon", {{2, 0}, {1, 1.7}, {-1, 1.7}, {-2, 0}, {-1, -1.7}, {1, -1.7}}, {{0, 1, 2, 3, 4, 5, 0}}},
        {"L shape", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, {{0, 1, 2, 3, 4, 5, 0}}},
        {"clockwise L", {{0, 0}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}}, {{0, 1, 2, 3, 4, 5, 0}}},
        {"comb",
         {{0, 0}, {5, 0}, {5, 3}, {4, 3}, {4, 1}, {3, 1}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}},
         {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0}}},
        {"star",
         {{0, 3},
          {0.7, 1},
          {2.9, 0.9},
          {1.1, -0.4},
          {1.8, -2.4},
          {0, -1.2},
          {-1.8, -2.4},
          {-1.1, -0.4},
          {-2.9, 0.9},
          {-0.7, 1}},
         {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0}}},
        {"collinear corners", {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {0, 2}}, {{0, 1, 2, 3, 4, 5, 0}}},
        {"square with a square hole",
         {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {1, 1}, {1, 3}, {3, 3}, {3, 1}},
         {{0, 1, 2, 3, 0}, {4, 5, 6, 7, 4}}},
        {"hexagon with two holes",
         {{0, 0},
          {6, 0},
          {8, 3},
          {6, 6},
          {0, 6},
          {-2, 3},
          {1, 2},
          {1, 4},
          {2, 4},
          {2, 2},
          {4, 2},
          {4, 4},
          {5, 4},
          {5, 2}},
         {{0, 1, 2, 3, 4, 5, 0}, {6, 7, 8, 9, 6}, {10, 11, 12, 13, 10}}},
        // A long edge across a fan of short ones: its recovery cuts many
        // Delaunay edges at once.
        {"fan under a long edge",
         {{0, 0},
          {10, 0},
          {10, 0.2},
          {9, 3},
          {8, 0.3},
          {7, 3},
          {6, 0.3},
          {5, 3},
          {4, 0.3},
          {3, 3},
          {2, 0.3},
          {1, 3},
          {0, 0.2}},
         {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0}}},
    };
    // Star-shaped outlines of random radii: deep notches whose edges cross
    // many edges of the unconstrained triangulation.
    unsigned seed = 12345;
    auto random01 = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return ((seed >> 8) & 0xFFFF) / 65535.0;
    };
    for (int n : {24, 60, 150}) {
        Case star{"random star", {}, {{}}};
        for (int i = 0; i < n; i++) {
            const double angle = 2 * M_PI * i / n, r = 0.2 + 5 * random01();
            star.points.push_back(FbxVector2(r * std::cos(angle), r * std::sin(angle)));
            star.loops[0].push_back(i);
        }
        star.loops[0].push_back(0);
        cases.push_back(star);
    }
    // Either winding of the working mesh gives the same kind of result, the
    // outline wound its way (counter-clockwise for true) and the holes the
    // other; the cases list some of their loops each way.
    for (bool orientation : {true, false})
        for (Case c : cases) {
            SCOPED_TRACE(orientation ? "counter-clockwise mesh" : "clockwise mesh");
            for (size_t l = 0; l < c.loops.size(); l++)
                if ((LoopArea(c.points, c.loops[l]) > 0) != (orientation == (l == 0)))
                    std::reverse(c.loops[l].begin(), c.loops[l].end());
            FbxArray<FbxVector2> points;
            for (const FbxVector2& p : c.points) points.Add(p);
            FbxArray<int> loops, sizes, tris;
            for (const auto& l : c.loops) {
                for (int v : l) loops.Add(v);
                sizes.Add((int)l.size());
            }
            FbxConstrainedTriangulator t;
            ASSERT_TRUE(t.Triangulate(points, points.GetCount(), loops, sizes, orientation, tris)) << c.name;
            ASSERT_EQ(tris.GetCount() % 3, 0) << c.name;
            // The region: the outline less its holes.
            const double outline = LoopArea(c.points, c.loops[0]);
            double region = std::fabs(outline);
            for (size_t h = 1; h < c.loops.size(); h++) region -= std::fabs(LoopArea(c.points, c.loops[h]));
            double sum = 0;
            std::set<int> used;
            for (int k = 0; k < tris.GetCount(); k += 3) {
                const FbxVector2 &a = c.points[tris[k]], &b = c.points[tris[k + 1]], &d = c.points[tris[k + 2]];
                const double area = Cross2(a, b, d) / 2;
                // Wound like the outline, and not degenerate; three points
                // make the triangle 0, 1, 2 whatever their winding.
                EXPECT_GT(area * (points.GetCount() == 3 ? 1 : outline), 0) << c.name << " triangle " << k / 3;
                sum += std::fabs(area);
                // Inside the outline and outside every hole.
                const FbxVector2 centre((a[0] + b[0] + d[0]) / 3, (a[1] + b[1] + d[1]) / 3);
                EXPECT_TRUE(InsideLoop(c.points, c.loops[0], centre)) << c.name << " triangle " << k / 3;
                for (size_t h = 1; h < c.loops.size(); h++)
                    EXPECT_FALSE(InsideLoop(c.points, c.loops[h], centre)) << c.name << " triangle " << k / 3;
                for (int j = 0; j < 3; j++) used.insert(tris[k + j]);
            }
            // Triangles inside the region whose areas add up to it do not overlap.
            EXPECT_NEAR(sum, region, 1e-9 * region) << c.name;
            EXPECT_EQ((int)used.size(), points.GetCount()) << c.name;
            EXPECT_EQ(t.GetMissedConstraintCount(), 0) << c.name;
        }
}

// A star polygon made in Blender, read and triangulated by the converter:
// its triangles cover it once (the signed and the absolute areas both equal
// its own) and use each corner, where a fan or a strip would overlap.
TEST(ConstrainedTriangulator, BlenderStarPolygonIsCoveredOnce) {
    Manager M;
    std::string error;
    FbxScene* scene = fbx_file_test::ReadScene(M.m, fbx_file_test::Data("blender_star_ngon.fbx"), &error);
    ASSERT_NE(scene, nullptr) << error;
    FbxNode* node = scene->GetRootNode()->FindChild("Star", true);
    ASSERT_NE(node, nullptr);
    FbxMesh* mesh = node->GetMesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetPolygonCount(), 1);
    const int n = mesh->GetPolygonSize(0);
    ASSERT_EQ(n, 24);
    // The polygon's normal and area from its corners (Newell's sums).
    std::vector<FbxVector4> corner;
    for (int k = 0; k < n; k++) corner.push_back(mesh->GetControlPointAt(mesh->GetPolygonVertex(0, k)));
    double N[3] = {0, 0, 0};
    for (int k = 0; k < n; k++) {
        const FbxVector4 &a = corner[k], &b = corner[(k + 1) % n];
        N[0] += (a[1] - b[1]) * (a[2] + b[2]);
        N[1] += (a[2] - b[2]) * (a[0] + b[0]);
        N[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    const double twice_area = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
    for (double& x : N) x /= twice_area;
    FbxGeometryConverter conv(M.m);
    FbxMesh* tri = FbxCast<FbxMesh>(conv.Triangulate(mesh, false));
    ASSERT_NE(tri, nullptr);
    ASSERT_EQ(tri->GetPolygonCount(), n - 2);
    double signed_sum = 0, absolute_sum = 0;
    std::set<int> used;
    for (int t = 0; t < tri->GetPolygonCount(); t++) {
        ASSERT_EQ(tri->GetPolygonSize(t), 3);
        FbxVector4 p[3];
        for (int k = 0; k < 3; k++) {
            used.insert(tri->GetPolygonVertex(t, k));
            p[k] = tri->GetControlPointAt(tri->GetPolygonVertex(t, k));
        }
        const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const double w[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        const double c[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        const double a = (c[0] * N[0] + c[1] * N[1] + c[2] * N[2]) / 2;
        signed_sum += a;
        absolute_sum += std::fabs(a);
    }
    EXPECT_NEAR(signed_sum, twice_area / 2, 1e-6 * twice_area);
    EXPECT_NEAR(absolute_sum, twice_area / 2, 1e-6 * twice_area);
    EXPECT_EQ((int)used.size(), n);
}

TEST(ConstrainedTriangulator, RefusesWhatItCannotTriangulate) {
    FbxConstrainedTriangulator t;
    FbxArray<FbxVector2> points;
    FbxArray<int> loops, sizes, tris;
    EXPECT_FALSE(t.Triangulate(points, 0, loops, sizes, true, tris));
    for (int i = 0; i < 4; i++) points.Add(FbxVector2(1, 1));
    for (int v : {0, 1, 2, 3, 0}) loops.Add(v);
    sizes.Add(5);
    EXPECT_FALSE(t.Triangulate(points, 4, loops, sizes, true, tris));  // all on one spot
    points.Clear();
    for (const FbxVector2& p : {FbxVector2(0, 0), FbxVector2(1, 0), FbxVector2(1, 1), FbxVector2(0, 1)}) points.Add(p);
    loops.SetAt(2, 7);  // an index past the points
    EXPECT_FALSE(t.Triangulate(points, 4, loops, sizes, true, tris));
    EXPECT_EQ(tris.GetCount(), 0);
}

// An outline edge that runs through a corner of another loop leaves its
// first corner along the line of a fan edge: no triangle of the fan is found
// for it, and it counts as missed (forced in) rather than split at the corner.
TEST(ConstrainedTriangulator, AnEdgeThroughAnotherCornerCountsAsMissed) {
    FbxArray<FbxVector2> points;
    for (const FbxVector2& p : {FbxVector2(0, 0), FbxVector2(4, 0), FbxVector2(4, 4), FbxVector2(0, 4),
                                FbxVector2(2, 0), FbxVector2(1, 1), FbxVector2(3, 1)})
        points.Add(p);
    FbxArray<int> loops, sizes, tris;
    for (int v : {0, 1, 2, 3, 0, 4, 5, 6, 4}) loops.Add(v);
    sizes.Add(5);
    sizes.Add(4);
    FbxConstrainedTriangulator t;
    ASSERT_TRUE(t.Triangulate(points, points.GetCount(), loops, sizes, true, tris));
    EXPECT_EQ(t.GetMissedConstraintCount(), 1);
    EXPECT_EQ(tris.GetCount() % 3, 0);
}

// Degenerate and unusual input, each row with what the rules give: a point
// given twice stays a corner of its own (with zero-area triangles beside the
// first), a point on an edge leaves no flat triangle behind, and a loop keeps
// the side of its edges that the orientation names inside, so a hole wound
// like its outline stays and an outline wound the other way keeps only what
// lies left of its edges.
TEST(ConstrainedTriangulator, DegenerateInputFollowsTheRules) {
    struct Row {
        const char* name;
        std::vector<FbxVector2> points;
        std::vector<std::vector<int>> loops;
        bool orientation;
        double area;              // of the triangles together
        std::vector<int> region;  // a loop holding every triangle
        bool every_point;         // every point a corner
        bool flat;                // a zero-area triangle among them
    };
    const Row rows[] = {
        {"repeated corner",
         {{0, 0}, {3, 0}, {3, 0}, {3.5, 2}, {0.5, 2.5}},
         {{0, 1, 2, 3, 4, 0}},
         true,
         6.875,
         {0, 1, 2, 3, 4, 0},
         true,
         true},
        {"point on an edge",
         {{0, 0}, {4, 2}, {3, -1}, {2, 1}},
         {{0, 2, 1, 3, 0}},
         true,
         5,
         {0, 2, 1, 3, 0},
         true,
         false},
        {"hole wound like its outline",
         {{0, 0}, {4, 0}, {4.2, 4}, {0, 4.1}, {1, 1}, {3, 1.1}, {3, 3}, {1.2, 3}},
         {{0, 1, 2, 3, 0}, {4, 5, 6, 7, 4}},
         true,
         3.7,
         {4, 5, 6, 7, 4},
         false,
         false},
        {"L wound against the orientation",
         {{0, 0}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}},
         {{0, 1, 2, 3, 4, 5, 0}},
         true,
         0.5,
         {2, 3, 4, 2},  // the notch
         false,
         false},
        {"L wound against the clockwise orientation",
         {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}},
         {{0, 1, 2, 3, 4, 5, 0}},
         false,
         0.5,
         {2, 3, 4, 2},
         false,
         false},
    };
    for (const Row& r : rows) {
        FbxArray<FbxVector2> points;
        for (const FbxVector2& p : r.points) points.Add(p);
        FbxArray<int> loops, sizes, tris;
        for (const auto& l : r.loops) {
            for (int v : l) loops.Add(v);
            sizes.Add((int)l.size());
        }
        FbxConstrainedTriangulator t;
        ASSERT_TRUE(t.Triangulate(points, points.GetCount(), loops, sizes, r.orientation, tris)) << r.name;
        ASSERT_EQ(tris.GetCount() % 3, 0) << r.name;
        double sum = 0;
        bool flat = false;
        std::set<int> used;
        for (int k = 0; k < tris.GetCount(); k += 3) {
            const FbxVector2 &a = r.points[tris[k]], &b = r.points[tris[k + 1]], &d = r.points[tris[k + 2]];
            const double area = Cross2(a, b, d) / 2;
            // In the mesh's winding; zero-area ones lie on the region's edge.
            EXPECT_GE(r.orientation ? area : -area, 0) << r.name << " triangle " << k / 3;
            flat = flat || area == 0;
            sum += std::fabs(area);
            const FbxVector2 centre((a[0] + b[0] + d[0]) / 3, (a[1] + b[1] + d[1]) / 3);
            if (area != 0) {
                EXPECT_TRUE(InsideLoop(r.points, r.region, centre)) << r.name << " triangle " << k / 3;
            }
            for (int j = 0; j < 3; j++) used.insert(tris[k + j]);
        }
        EXPECT_NEAR(sum, r.area, 1e-9) << r.name;
        EXPECT_EQ(flat, r.flat) << r.name;
        if (r.every_point) {
            EXPECT_EQ((int)used.size(), points.GetCount()) << r.name;
        }
    }
}

TEST(GeometryConverter, StripPattern) {
    const struct {
        int n;
        std::vector<int> want;
    } cases[] = {
        {4, {0, 1, 2, 2, 3, 0}},
        {5, {0, 1, 2, 2, 3, 0, 0, 3, 4}},
        {6, {0, 1, 2, 2, 3, 0, 0, 3, 5, 3, 4, 5}},
        {7, {0, 1, 2, 2, 3, 0, 0, 3, 6, 3, 4, 6, 6, 4, 5}},
    };
    for (const auto& c : cases) {
        FbxArray<int> out;
        FbxGeometryConverter::StripPattern(c.n, out);
        ASSERT_EQ(out.GetCount(), (int)c.want.size()) << c.n;
        for (int i = 0; i < out.GetCount(); i++) EXPECT_EQ(out[i], c.want[i]) << c.n << " entry " << i;
    }
}

namespace {

struct MeshSpec {
    const char* name;
    std::vector<FbxVector4> points;
    std::vector<std::vector<int>> polygons;
};

// A mesh with UVs (by polygon vertex, index to direct), normals (by polygon
// vertex, direct), colours (by control point, direct) and materials (by
// polygon, index to direct), each item distinct and derived from where it
// belongs.
FbxMesh* BuildAttributedMesh(FbxManager* m, const MeshSpec& s) {
    FbxMesh* mesh = FbxMesh::Create(m, s.name);
    mesh->InitControlPoints((int)s.points.size());
    for (size_t i = 0; i < s.points.size(); i++) mesh->SetControlPointAt(s.points[i], (int)i);
    for (const auto& p : s.polygons) {
        mesh->BeginPolygon();
        for (int v : p) mesh->AddPolygon(v);
    }
    const int npv = mesh->GetPolygonVertexCount();
    FbxLayerElementUV* uv = mesh->CreateElementUV("map1");
    uv->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    uv->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    for (int i = 0; i < npv; i++) {
        uv->GetDirectArray().Add(FbxVector2(0.5 * i, 100 + i));
        uv->GetIndexArray().Add(npv - 1 - i);
    }
    FbxLayerElementNormal* n = mesh->CreateElementNormal();
    n->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    for (int i = 0; i < npv; i++) n->GetDirectArray().Add(FbxVector4(i, -i, 2 * i, 0));
    FbxLayerElementVertexColor* col = mesh->CreateElementVertexColor();
    col->SetMappingMode(FbxLayerElement::eByControlPoint);
    for (int i = 0; i < mesh->GetControlPointsCount(); i++) col->GetDirectArray().Add(FbxColor(0.1 * i, 1, 0, 0.5));
    mesh->InitMaterialIndices(FbxLayerElement::eByPolygon);
    for (int p = 0; p < mesh->GetPolygonCount(); p++) mesh->GetElementMaterial(0)->GetIndexArray().SetAt(p, 10 + p);
    return mesh;
}

struct Corner {
    FbxVector2 uv;
    FbxVector4 normal;
    FbxColor colour;
    int material;
};

Corner CornerOf(FbxMesh* mesh, int p, int k) {
    Corner c{};
    bool unmapped;
    EXPECT_TRUE(mesh->GetPolygonVertexUV(p, k, "map1", c.uv, unmapped));
    EXPECT_TRUE(mesh->GetPolygonVertexNormal(p, k, c.normal));
    int i;
    EXPECT_TRUE(mesh->GetPolygonVertexElementIndex(mesh->GetElementVertexColor(0), p, k, i));
    c.colour = mesh->GetElementVertexColor(0)->GetDirectArray().GetAt(i);
    EXPECT_TRUE(mesh->GetPolygonVertexElementIndex(mesh->GetElementMaterial(0), p, k, c.material));
    return c;
}

void ExpectSameCorner(const Corner& a, const Corner& b, const std::string& where) {
    EXPECT_EQ(a.uv[0], b.uv[0]) << where;
    EXPECT_EQ(a.uv[1], b.uv[1]) << where;
    for (int k = 0; k < 3; k++) EXPECT_EQ(a.normal[k], b.normal[k]) << where;
    EXPECT_EQ(a.colour.mRed, b.colour.mRed) << where;
    EXPECT_EQ(a.material, b.material) << where;
}

// Newell's vector: the polygon's normal scaled by twice its area.
FbxVector4 Newell(FbxMesh* mesh, int p) {
    double N[3] = {0, 0, 0};
    const int n = mesh->GetPolygonSize(p);
    for (int j = 0; j < n; j++) {
        const FbxVector4 a = mesh->GetControlPointAt(mesh->GetPolygonVertex(p, j));
        const FbxVector4 b = mesh->GetControlPointAt(mesh->GetPolygonVertex(p, (j + 1) % n));
        N[0] += (a[1] - b[1]) * (a[2] + b[2]);
        N[1] += (a[2] - b[2]) * (a[0] + b[0]);
        N[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    return FbxVector4(N[0], N[1], N[2], 0);
}

double PolygonArea3(FbxMesh* mesh, int p) { return Newell(mesh, p).Length() / 2; }

const MeshSpec kMeshes[] = {
    {"quad", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}},
    {"concave pentagon in xz", {{0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {1, 0, 0.5}, {0, 0, 2}}, {{0, 1, 2, 3, 4}}},
    {"triangle and tilted hexagon",
     {{0, 0, 0}, {1, 0, 1}, {1, 1, 2}, {0, 2, 2}, {-1, 2, 1}, {-1, 1, 0}, {3, 3, 3}},
     {{0, 1, 6}, {0, 1, 2, 3, 4, 5}}},
    {"two quads sharing a side, facing down",
     {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {2, 1, 0}, {2, 0, 0}},
     {{0, 1, 2, 3}, {3, 2, 4, 5}}},
    // Its normal before normalising is far below the projection's tolerance.
    {"concave pentagon in xy a nanometre wide",
     {{0, 0, 0}, {2e-9, 0, 0}, {2e-9, 2e-9, 0}, {1e-9, 0.5e-9, 0}, {0, 2e-9, 0}},
     {{0, 1, 2, 3, 4}}},
};

}  // namespace

TEST(GeometryConverter, TriangulatedMeshesKeepEveryAttribute) {
    Manager M;
    for (const MeshSpec& s : kMeshes) {
        FbxMesh* src = BuildAttributedMesh(M.m, s);
        FbxGeometryConverter conv(M.m);
        FbxMesh* tri = FbxCast<FbxMesh>(conv.Triangulate(src, false));
        ASSERT_NE(tri, nullptr) << s.name;
        ASSERT_NE(tri, src) << s.name;
        ASSERT_TRUE(tri->IsTriangleMesh()) << s.name;
        EXPECT_EQ(tri->GetControlPointsCount(), src->GetControlPointsCount()) << s.name;
        int t = 0;
        for (int p = 0; p < src->GetPolygonCount(); p++) {
            const int n = src->GetPolygonSize(p);
            // Triangles of polygon p: n - 2 of them, covering its area and
            // using each of its corners.
            double area = 0;
            std::set<int> used;
            for (int k = 0; k < n - 2; k++, t++) {
                area += PolygonArea3(tri, t);
                // Wound like the polygon.
                EXPECT_GT(Newell(tri, t).DotProduct(Newell(src, p)), 0) << s.name << " triangle " << t;
                for (int j = 0; j < 3; j++) {
                    const int cp = tri->GetPolygonVertex(t, j);
                    used.insert(cp);
                    int q = -1;
                    for (int i = 0; i < n; i++)
                        if (src->GetPolygonVertex(p, i) == cp) q = i;
                    ASSERT_GE(q, 0) << s.name << " polygon " << p;
                    ExpectSameCorner(CornerOf(tri, t, j), CornerOf(src, p, q),
                                     std::string(s.name) + " polygon " + std::to_string(p) + " triangle " +
                                         std::to_string(t) + " corner " + std::to_string(j));
                }
            }
            EXPECT_NEAR(area, PolygonArea3(src, p), 1e-12) << s.name << " polygon " << p;
            EXPECT_EQ((int)used.size(), n) << s.name << " polygon " << p;
        }
        EXPECT_EQ(t, tri->GetPolygonCount()) << s.name;
        // The source keeps its own topology and material element.
        EXPECT_EQ(tri->GetSourcePolygons().GetCount(), src->GetPolygonCount());
        EXPECT_EQ(src->GetElementMaterial(0)->GetReferenceMode(), FbxLayerElement::eIndexToDirect);
    }
}

TEST(GeometryConverter, TriangulationCarriesEveryItemType) {
    // One element of each item type, in the mappings and reference modes the
    // triangulation rewrites, each item distinct: after the split every
    // triangle corner holds the item of its source polygon vertex, and every
    // triangle the item of its source polygon, in both methods.
    using E = FbxLayerElement;
    struct Kind {
        E::EType type;
        bool uv_set;
        E::EMappingMode mapping;
        E::EReferenceMode reference;
    };
    const Kind kinds[] = {
        {E::eTangent, false, E::eByPolygonVertex, E::eIndexToDirect},
        {E::eVertexColor, false, E::eByPolygonVertex, E::eDirect},
        {E::eTextureDiffuse, true, E::eByPolygonVertex, E::eDirect},
        {E::eTextureDiffuse, false, E::eByPolygon, E::eDirect},
        {E::ePolygonGroup, false, E::eByPolygon, E::eDirect},
        {E::eSmoothing, false, E::eByPolygon, E::eIndexToDirect},
        {E::eHole, false, E::eByPolygon, E::eDirect},
    };
    Manager M;
    FbxFileTexture* textures[2] = {FbxFileTexture::Create(M.m, "a"), FbxFileTexture::Create(M.m, "b")};
    for (bool legacy : {false, true}) {
        FbxMesh* src = FbxMesh::Create(M.m, "hexagon and quad");
        const double xy[8][2] = {{0, 0}, {2, 0}, {3, 1}, {2, 2}, {0, 2}, {-1, 1}, {4, 0}, {4, 2}};
        src->InitControlPoints(8);
        for (int i = 0; i < 8; i++) src->SetControlPointAt(FbxVector4(xy[i][0], xy[i][1], 0), i);
        for (const std::vector<int>& p : std::vector<std::vector<int>>{{0, 1, 2, 3, 4, 5}, {1, 6, 7, 2}}) {
            src->BeginPolygon();
            for (int v : p) src->AddPolygon(v);
            src->EndPolygon();
        }
        src->CreateLayer();
        const int npv = src->GetPolygonVertexCount(), np = src->GetPolygonCount();
        for (const Kind& k : kinds) {
            E* e = src->GetLayer(0)->CreateLayerElementOfType(k.type, k.uv_set);
            ASSERT_NE(e, nullptr);
            e->SetMappingMode(k.mapping);
            e->SetReferenceMode(k.reference);
            const int n = k.mapping == E::eByPolygonVertex ? npv : np;
            for (int i = 0; i < n; i++) {
                // Index modes hold the items in reverse behind their indices.
                const int item = k.reference == E::eDirect ? i : n - 1 - i;
                if (k.reference != E::eDirect) e->IndexArray()->Add(item);
                switch (k.type) {
                case E::eTangent:
                    static_cast<FbxLayerElementTangent*>(e)->GetDirectArray().Add(FbxVector4(i, 2 * i, 3 * i, 0));
                    break;
                case E::eVertexColor:
                    static_cast<FbxLayerElementVertexColor*>(e)->GetDirectArray().Add(FbxColor(0.1 * i, 0.2, 0.3, 1));
                    break;
                case E::eTextureDiffuse:
                    if (k.uv_set)
                        static_cast<FbxLayerElementUV*>(e)->GetDirectArray().Add(FbxVector2(i, -i));
                    else
                        static_cast<FbxLayerElementTexture*>(e)->GetDirectArray().Add(textures[i % 2]);
                    break;
                case E::ePolygonGroup:
                case E::eSmoothing:
                    static_cast<FbxLayerElementTemplate<int>*>(e)->GetDirectArray().Add(7 + 5 * i);
                    break;
                case E::eHole: static_cast<FbxLayerElementHole*>(e)->GetDirectArray().Add(i == 1); break;
                default: break;
                }
            }
        }
        FbxGeometryConverter conv(M.m);
        FbxMesh* tri = FbxCast<FbxMesh>(conv.Triangulate(src, false, legacy));
        ASSERT_NE(tri, nullptr);
        ASSERT_EQ(tri->GetPolygonCount(), 6);
        // The item an element gives a polygon vertex or polygon, as text.
        auto item = [&](FbxMesh* m, const Kind& k, int pv, int p) -> std::string {
            E* e = m->GetLayer(0)->GetLayerElementOfType(k.type, k.uv_set);
            if (!e) return "missing";
            int i = k.mapping == E::eByPolygonVertex ? pv : p;
            if (k.reference != E::eDirect) {
                FbxLayerElementArrayTemplate<int>* idx = e->IndexArray();
                if (!idx || i >= idx->GetCount()) return "no index";
                i = idx->GetAt(i);
            }
            std::ostringstream o;
            switch (k.type) {
            case E::eTangent: o << static_cast<FbxLayerElementTangent*>(e)->GetDirectArray().GetAt(i)[1]; break;
            case E::eVertexColor:
                o << static_cast<FbxLayerElementVertexColor*>(e)->GetDirectArray().GetAt(i).mRed;
                break;
            case E::eTextureDiffuse:
                if (k.uv_set)
                    o << static_cast<FbxLayerElementUV*>(e)->GetDirectArray().GetAt(i)[1];
                else
                    o << static_cast<FbxLayerElementTexture*>(e)->GetDirectArray().GetAt(i)->GetName();
                break;
            case E::ePolygonGroup:
            case E::eSmoothing: o << static_cast<FbxLayerElementTemplate<int>*>(e)->GetDirectArray().GetAt(i); break;
            case E::eHole: o << static_cast<FbxLayerElementHole*>(e)->GetDirectArray().GetAt(i); break;
            default: break;
            }
            return o.str();
        };
        int t = 0;
        for (int p = 0; p < np; p++)
            for (int x = 0; x < src->GetPolygonSize(p) - 2; x++, t++)
                for (int j = 0; j < 3; j++) {
                    const int cp = tri->GetPolygonVertex(t, j);
                    int q = -1;
                    for (int i = 0; i < src->GetPolygonSize(p); i++)
                        if (src->GetPolygonVertex(p, i) == cp) q = src->GetPolygonVertexIndex(p) + i;
                    ASSERT_GE(q, 0);
                    for (const Kind& k : kinds)
                        EXPECT_EQ(item(tri, k, 3 * t + j, t), item(src, k, q, p))
                            << (legacy ? "legacy " : "") << "kind " << k.type << (k.uv_set ? " uv" : "") << " triangle "
                            << t << " corner " << j;
                }
    }
}

TEST(GeometryConverter, TriangulateRefusesBadMeshesAndKeepsTriangles) {
    Manager M;
    FbxGeometryConverter conv(M.m);
    EXPECT_EQ(conv.Triangulate(nullptr, true), nullptr);
    FbxMesh* tris = BuildAttributedMesh(M.m, {"triangles", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}});
    EXPECT_EQ(conv.Triangulate(tris, true), tris);
    FbxMesh* bad = BuildAttributedMesh(M.m, {"repeat", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 1, 2}}});
    EXPECT_EQ(conv.Triangulate(bad, true), nullptr);
    FbxLight* light = FbxLight::Create(M.m, "light");
    EXPECT_EQ(conv.Triangulate(light, true), light);

    // With replace, the node holds the new mesh as its default attribute.
    FbxNode* node = FbxNode::Create(M.m, "node");
    FbxMesh* quad = BuildAttributedMesh(M.m, kMeshes[0]);
    node->SetNodeAttribute(quad);
    FbxNodeAttribute* result = conv.Triangulate(quad, true);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(node->GetNodeAttributeCount(), 1);
    EXPECT_EQ(node->GetNodeAttribute(), result);
    // Without, both stay and the new one is the default.
    FbxMesh* quad2 = BuildAttributedMesh(M.m, kMeshes[0]);
    FbxNode* node2 = FbxNode::Create(M.m, "node2");
    node2->SetNodeAttribute(quad2);
    FbxNodeAttribute* result2 = conv.Triangulate(quad2, false);
    EXPECT_EQ(node2->GetNodeAttributeCount(), 2);
    EXPECT_EQ(node2->GetNodeAttribute(), result2);
}

// Two corners of a U-shaped polygon on one spot (distinct control points,
// as a mesh with unmerged vertices has): the triangulator keeps both as
// corners, so the polygon is cut along its outline instead of falling back
// to the strip pattern, whose triangles would cross the U's gap.
TEST(GeometryConverter, CornersOnOneSpotKeepAConcavePolygonWhole) {
    Manager M;
    const std::vector<FbxVector4> points = {{0, 0, 0},   {3, 0, 0},   {3, 2, 0},   {3, 2, 0}, {2, 2, 0},
                                            {2, 0.8, 0}, {1, 0.9, 0}, {1, 2.1, 0}, {0, 2, 0}};
    FbxMesh* mesh = BuildAttributedMesh(M.m, {"U", points, {{0, 1, 2, 3, 4, 5, 6, 7, 8}}});
    FbxGeometryConverter conv(M.m);
    FbxMesh* tri = FbxCast<FbxMesh>(conv.Triangulate(mesh, false));
    ASSERT_NE(tri, nullptr);
    ASSERT_EQ(tri->GetPolygonCount(), 7);
    double outline = 0;
    for (size_t k = 0; k < points.size(); k++) {
        const FbxVector4 &a = points[k], &b = points[(k + 1) % points.size()];
        outline += (a[0] * b[1] - b[0] * a[1]) / 2;
    }
    double signed_sum = 0, absolute_sum = 0;
    std::set<int> used;
    for (int t = 0; t < tri->GetPolygonCount(); t++) {
        FbxVector2 p[3];
        for (int k = 0; k < 3; k++) {
            const int v = tri->GetPolygonVertex(t, k);
            used.insert(v);
            p[k] = FbxVector2(points[v][0], points[v][1]);
        }
        const double area = Cross2(p[0], p[1], p[2]) / 2;
        signed_sum += area;
        absolute_sum += std::fabs(area);
    }
    // Covered once: no triangle turned over, none beyond the outline.
    EXPECT_NEAR(signed_sum, outline, 1e-9);
    EXPECT_NEAR(absolute_sum, outline, 1e-9);
    EXPECT_EQ((int)used.size(), (int)points.size());
}

TEST(GeometryConverter, SplitPerPolygonVertexKeepsEveryAttribute) {
    Manager M;
    for (const MeshSpec& s : kMeshes) {
        FbxMesh* mesh = BuildAttributedMesh(M.m, s);
        FbxMesh* before = BuildAttributedMesh(M.m, s);
        FbxGeometryConverter conv(M.m);
        ASSERT_TRUE(conv.SplitMeshPerPolygonVertex(mesh)) << s.name;
        const int npv = before->GetPolygonVertexCount();
        EXPECT_EQ(mesh->GetControlPointsCount(), npv) << s.name;
        EXPECT_EQ(mesh->GetElementNormal(0)->GetMappingMode(), FbxLayerElement::eByControlPoint) << s.name;
        for (int p = 0; p < before->GetPolygonCount(); p++)
            for (int k = 0; k < before->GetPolygonSize(p); k++) {
                const int v = before->GetPolygonVertexIndex(p) + k;
                EXPECT_EQ(mesh->GetPolygonVertex(p, k), v) << s.name;
                EXPECT_TRUE(mesh->GetControlPointAt(v) == before->GetControlPointAt(before->GetPolygonVertex(p, k)));
                ExpectSameCorner(CornerOf(mesh, p, k), CornerOf(before, p, k),
                                 std::string(s.name) + " corner " + std::to_string(v));
            }
    }
    // Normals by control point cannot be split.
    FbxMesh* cube = BuildAttributedMesh(M.m, kMeshes[0]);
    cube->GetElementNormal(0)->GetDirectArray().Resize(4);
    cube->GetElementNormal(0)->SetMappingMode(FbxLayerElement::eByControlPoint);
    cube->GetElementNormal(0)->GetDirectArray().Resize(3);
    FbxGeometryConverter conv(M.m);
    EXPECT_FALSE(conv.SplitMeshPerPolygonVertex(cube));
}

TEST(GeometryConverter, SplitRebuildsTheSkinWithNormalisedWeights) {
    Manager M;
    FbxNode* bones[2] = {FbxNode::Create(M.m, "a"), FbxNode::Create(M.m, "b")};
    const struct {
        int mode;
        double w0[2];  // raw weights of control point 3 in the two clusters
        double want[2];
        int want_mode;
    } cases[] = {
        {FbxCluster::eNormalize, {0.2, 0.2}, {0.5, 0.5}, FbxCluster::eTotalOne},
        {FbxCluster::eNormalize, {3, 1}, {0.75, 0.25}, FbxCluster::eTotalOne},
        {FbxCluster::eAdditive, {0.2, 0.2}, {0.2, 0.2}, FbxCluster::eAdditive},
    };
    for (const auto& c : cases) {
        FbxMesh* mesh = BuildAttributedMesh(M.m, kMeshes[3]);
        FbxSkin* skin = FbxSkin::Create(M.m, "skin");
        mesh->AddDeformer(skin);
        for (int b = 0; b < 2; b++) {
            FbxCluster* cl = FbxCluster::Create(M.m, "");
            cl->SetLink(bones[b]);
            cl->SetLinkMode(c.mode);
            cl->AddControlPointIndex(3, c.w0[b]);
            skin->AddCluster(cl);
        }
        FbxGeometryConverter conv(M.m);
        ASSERT_TRUE(conv.SplitMeshPerPolygonVertex(mesh));
        ASSERT_EQ(skin->GetClusterCount(), 2);
        for (int b = 0; b < 2; b++) {
            FbxCluster* cl = skin->GetCluster(b);
            EXPECT_EQ(cl->GetLink(), bones[b]);
            EXPECT_EQ(cl->GetLinkMode(), c.want_mode);
            // Control point 3 was used by polygon vertices 3 and 4.
            ASSERT_EQ(cl->GetControlPointIndicesCount(), 2);
            EXPECT_EQ(cl->GetControlPointIndices()[0], 3);
            EXPECT_EQ(cl->GetControlPointIndices()[1], 4);
            EXPECT_NEAR(cl->GetControlPointWeights()[0], c.want[b], 1e-12);
        }
    }
}

namespace {

// A unit sphere as a rational quadratic NURBS: U around the axis (9 points
// on a circle, open form with the seam repeated), V from pole to pole (5
// points on a half circle).
// A blend shape of one channel on the geometry, whose one target, at that
// weight, holds the geometry's points scaled by the factor.
FbxShape* AddBlendShapeTarget(FbxManager* m, FbxGeometry* g, double factor, double weight) {
    FbxBlendShape* bs = FbxBlendShape::Create(m, "bs");
    g->AddDeformer(bs);
    FbxBlendShapeChannel* ch = FbxBlendShapeChannel::Create(m, "ch");
    bs->AddBlendShapeChannel(ch);
    FbxShape* target = FbxShape::Create(m, "target");
    target->InitControlPoints(g->GetControlPointsCount());
    for (int i = 0; i < g->GetControlPointsCount(); i++) target->SetControlPointAt(g->GetControlPointAt(i) * factor, i);
    ch->AddTargetShape(target, weight);
    return target;
}

FbxNurbs* MakeSphere(FbxManager* m, double radius, int steps) {
    FbxNurbs* n = FbxNurbs::Create(m, "sphere");
    n->SetOrder(3, 3);  // before the points: the knot vectors are sized by the orders
    n->InitControlPoints(9, FbxNurbs::eOpen, 5, FbxNurbs::eOpen);
    n->SetStep(steps, steps);
    const double r2 = std::sqrt(0.5);
    const double cu[9][3] = {{1, 0, 1},    {1, 1, r2}, {0, 1, 1},   {-1, 1, r2}, {-1, 0, 1},
                             {-1, -1, r2}, {0, -1, 1}, {1, -1, r2}, {1, 0, 1}};           // x, y, weight
    const double cv[5][3] = {{0, -1, 1}, {1, -1, r2}, {1, 0, 1}, {1, 1, r2}, {0, 1, 1}};  // radius, z, weight
    for (int v = 0; v < 5; v++)
        for (int u = 0; u < 9; u++)
            n->SetControlPointAt(FbxVector4(radius * cu[u][0] * cv[v][0], radius * cu[u][1] * cv[v][0],
                                            radius * cv[v][1], cu[u][2] * cv[v][2]),
                                 v * 9 + u);
    const double ku[12] = {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4};
    const double kv[8] = {0, 0, 0, 1, 1, 2, 2, 2};
    std::copy(ku, ku + 12, n->GetUKnotVector());
    std::copy(kv, kv + 8, n->GetVKnotVector());
    return n;
}

}  // namespace

TEST(GeometryConverter, TessellatedNurbsSphereLiesOnTheSphere) {
    Manager M;
    for (int steps : {1, 4, 8}) {
        const double radius = 2.5;
        FbxNurbs* sphere = MakeSphere(M.m, radius, steps);
        ASSERT_TRUE(sphere->IsValid());
        FbxGeometryConverter conv(M.m);
        FbxMesh* mesh = FbxCast<FbxMesh>(conv.Triangulate(sphere, false));
        ASSERT_NE(mesh, nullptr) << steps;
        // 4 U spans and 2 V spans, sampled with both ends.
        const int nu = 4 * steps + 1, nv = 2 * steps + 1;
        ASSERT_EQ(mesh->GetControlPointsCount(), nu * nv) << steps;
        EXPECT_EQ(mesh->GetPolygonCount(), 2 * (nu - 1) * (nv - 1)) << steps;
        FbxLayerElementNormal* normals = mesh->GetElementNormal(0);
        ASSERT_NE(normals, nullptr);
        EXPECT_EQ(normals->GetMappingMode(), FbxLayerElement::eByControlPoint);
        for (int i = 0; i < mesh->GetControlPointsCount(); i++) {
            const FbxVector4 p = mesh->GetControlPointAt(i);
            // Every sample is on the true surface, within rounding.
            EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), radius, 1e-9) << steps << " sample " << i;
            EXPECT_EQ(p[3], 1.0);
            // And its normal is radial (the poles included).
            const FbxVector4 n = normals->GetDirectArray().GetAt(i);
            const double dot = (n[0] * p[0] + n[1] * p[1] + n[2] * p[2]) / radius;
            EXPECT_NEAR(std::fabs(dot), 1.0, 1e-6) << steps << " sample " << i;
        }
        // The triangles' UVs span the parameter square.
        FbxLayerElementUV* uv = mesh->GetElementUV(0);
        ASSERT_NE(uv, nullptr);
        EXPECT_EQ(uv->GetDirectArray().GetCount(), 4 * (nu - 1) * (nv - 1));
        double hi = 0;
        for (int i = 0; i < uv->GetDirectArray().GetCount(); i++) hi = std::max(hi, uv->GetDirectArray().GetAt(i)[1]);
        EXPECT_EQ(hi, 1.0);
    }
    // At 8 steps a triangle's centre stays within the chord error of the
    // sphere: the grid spacing is at most a sixteenth of a turn.
    FbxGeometryConverter conv(M.m);
    FbxMesh* mesh = conv.ConvertNurbsToMesh(MakeSphere(M.m, 1.0, 8));
    double worst = 0;
    for (int t = 0; t < mesh->GetPolygonCount(); t++) {
        FbxVector4 c(0, 0, 0, 0);
        for (int k = 0; k < 3; k++) c += mesh->GetControlPointAt(mesh->GetPolygonVertex(t, k));
        c = c / 3.0;
        worst = std::max(worst, 1 - std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]));
    }
    EXPECT_LT(worst, 0.02);
    // An invalid NURBS is refused.
    FbxNurbs* broken = MakeSphere(M.m, 1.0, 2);
    broken->GetUKnotVector()[5] = -1;
    EXPECT_EQ(conv.ConvertNurbsToMesh(broken), nullptr);
}

TEST(GeometryConverter, TessellationCarriesTheSkin) {
    Manager M;
    FbxNurbs* sphere = MakeSphere(M.m, 1.0, 2);
    FbxSkin* skin = FbxSkin::Create(M.m, "skin");
    sphere->AddDeformer(skin);
    FbxNode* bones[2] = {FbxNode::Create(M.m, "a"), FbxNode::Create(M.m, "b")};
    for (int b = 0; b < 2; b++) {
        FbxCluster* c = FbxCluster::Create(M.m, "");
        c->SetLink(bones[b]);
        c->SetLinkMode(FbxCluster::eNormalize);
        // The lower half follows bone a, the upper half bone b, the
        // equator both.
        for (int i = 0; i < 45; i++) {
            const int row = i / 9;
            if ((b == 0 && row <= 2) || (b == 1 && row >= 2)) c->AddControlPointIndex(i, 1.0);
        }
        skin->AddCluster(c);
    }
    // A blend shape too: the mesh lists it before the skin.
    AddBlendShapeTarget(M.m, sphere, 1.0, 100);
    FbxGeometryConverter conv(M.m);
    auto clusters_of_manager = [&] {
        int n = 0;
        for (int i = 0; i < M.m->GetObjectCount(); i++) n += FbxCast<FbxCluster>(M.m->GetObject(i)) != nullptr;
        return n;
    };
    const int clusters_before = clusters_of_manager();
    FbxMesh* mesh = conv.ConvertNurbsToMesh(sphere);
    ASSERT_NE(mesh, nullptr);
    FbxSkin* out = static_cast<FbxSkin*>(mesh->GetDeformer(0, FbxDeformer::eSkin));
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->GetClusterCount(), 2);
    ASSERT_EQ(mesh->GetDeformerCount(), 2);
    EXPECT_NE(FbxCast<FbxBlendShape>(mesh->GetDeformer(0)), nullptr);
    EXPECT_EQ(mesh->GetDeformer(1), out);
    // The rebuilt clusters, and the skin clone's own two left with the
    // manager; the source keeps its skin.
    EXPECT_EQ(clusters_of_manager(), clusters_before + 4);
    EXPECT_EQ(skin->GetClusterCount(), 2);
    std::vector<double> sum((size_t)mesh->GetControlPointsCount(), 0.0);
    for (int b = 0; b < 2; b++) {
        FbxCluster* c = out->GetCluster(b);
        EXPECT_EQ(c->GetLink(), bones[b]);
        for (int k = 0; k < c->GetControlPointIndicesCount(); k++)
            sum[c->GetControlPointIndices()[k]] += c->GetControlPointWeights()[k];
    }
    for (size_t i = 0; i < sum.size(); i++) EXPECT_NEAR(sum[i], 1.0, 1e-9) << "vertex " << i;
}

TEST(GeometryConverter, BilinearPatchIsItsPlane) {
    Manager M;
    FbxPatch* patch = FbxPatch::Create(M.m, "patch");
    patch->InitControlPoints(2, FbxPatch::eLinear, 2, FbxPatch::eLinear);
    patch->SetStep(3, 2);
    patch->SetControlPointAt(FbxVector4(0, 0, 1), 0);
    patch->SetControlPointAt(FbxVector4(3, 0, 1), 1);
    patch->SetControlPointAt(FbxVector4(0, 2, 1), 2);
    patch->SetControlPointAt(FbxVector4(3, 2, 1), 3);
    FbxGeometryConverter conv(M.m);
    FbxMesh* mesh = FbxCast<FbxMesh>(conv.Triangulate(patch, false));
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetControlPointsCount(), 4 * 3);
    EXPECT_EQ(mesh->GetPolygonCount(), 2 * 3 * 2);
    for (int i = 0; i < 12; i++) {
        const FbxVector4 p = mesh->GetControlPointAt(i);
        EXPECT_NEAR(p[0], (i % 4) * 1.0, 1e-12);
        EXPECT_NEAR(p[1], (i / 4) * 1.0, 1e-12);
        EXPECT_EQ(p[2], 1.0);
        const FbxVector4 n = mesh->GetElementNormal(0)->GetDirectArray().GetAt(i);
        EXPECT_NEAR(std::fabs(n[2]), 1.0, 1e-12);
    }
}

namespace {

// Four unit quads in a row; the sides between quads k and k + 1 are smooth
// when smooth[k] is set, every other edge is hard.
FbxMesh* QuadRow(FbxManager* m, const std::vector<int>& smooth) {
    FbxMesh* mesh = FbxMesh::Create(m, "row");
    mesh->InitControlPoints(10);
    for (int i = 0; i < 5; i++) {
        mesh->SetControlPointAt(FbxVector4(i, 0, 0), 2 * i);
        mesh->SetControlPointAt(FbxVector4(i, 1, 0), 2 * i + 1);
    }
    for (int k = 0; k < 4; k++) {
        mesh->BeginPolygon();
        for (int v : {2 * k, 2 * k + 2, 2 * k + 3, 2 * k + 1}) mesh->AddPolygon(v);
    }
    mesh->BuildMeshEdgeArray();
    FbxLayerElementSmoothing* s = mesh->CreateElementSmoothing();
    s->SetMappingMode(FbxLayerElement::eByEdge);
    s->GetDirectArray().Resize(mesh->GetMeshEdgeCount());
    bool reversed;
    for (int k = 0; k < 3; k++)
        if (smooth[k]) s->GetDirectArray().SetAt(mesh->GetMeshEdgeIndex(2 * k + 2, 2 * k + 3, reversed), 1);
    return mesh;
}

}  // namespace

// The walk takes a polygon's edges in edge order, not side order. The last
// triangle's sides run to B, A, then D, its edges to D, A, then B: from D the
// walk reaches that triangle, pushes A before B and so takes B first, and A,
// across the hard edge from B, starts the second group.
TEST(GeometryConverter, SmoothingGroupsGrowAlongTheEdgesInEdgeOrder) {
    Manager M;
    FbxGeometryConverter conv(M.m);
    FbxMesh* mesh = FbxMesh::Create(M.m, "fan");
    mesh->InitControlPoints(5);
    const FbxVector4 points[] = {{0, 0, 0}, {2, 0, 0}, {1, 2, 0}, {3, 2, 0}, {-1, 2, 0}};
    for (int i = 0; i < 5; i++) mesh->SetControlPointAt(points[i], i);
    // D, A, B and the triangle between them.
    for (const auto& polygon : {std::vector<int>{0, 2, 4}, {2, 1, 3}, {1, 0, 3}, {0, 1, 2}}) {
        mesh->BeginPolygon();
        for (int v : polygon) mesh->AddPolygon(v);
        mesh->EndPolygon();
    }
    mesh->BuildMeshEdgeArray();
    FbxLayerElementSmoothing* s = mesh->CreateElementSmoothing();
    s->SetMappingMode(FbxLayerElement::eByEdge);
    for (int e = 0; e < mesh->GetMeshEdgeCount(); e++) s->GetDirectArray().Add(1);
    bool reversed;
    const int hard = mesh->GetMeshEdgeIndex(1, 3, reversed);
    ASSERT_GE(hard, 0);
    s->GetDirectArray().SetAt(hard, 0);
    ASSERT_TRUE(conv.ComputePolygonSmoothingFromEdgeSmoothing(mesh, 0));
    const int want[] = {1, 2, 1, 3};
    ASSERT_EQ(s->GetDirectArray().GetCount(), 4);
    for (int p = 0; p < 4; p++) EXPECT_EQ(s->GetDirectArray().GetAt(p), want[p]) << "polygon " << p;
}

TEST(GeometryConverter, SmoothingEdgesBecomeGroupsAndBack) {
    Manager M;
    FbxGeometryConverter conv(M.m);
    const struct {
        std::vector<int> smooth;
        std::vector<int> masks;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0, 0}},
        {{1, 0, 1}, {1, 1, 2, 2}},
        {{1, 1, 1}, {1, 1, 1, 1}},
        {{0, 1, 0}, {0, 1, 1, 0}},
    };
    for (const auto& c : cases) {
        FbxMesh* mesh = QuadRow(M.m, c.smooth);
        ASSERT_TRUE(conv.ComputePolygonSmoothingFromEdgeSmoothing(mesh, 0));
        FbxLayerElementSmoothing* s = mesh->GetElementSmoothing(0);
        EXPECT_EQ(s->GetMappingMode(), FbxLayerElement::eByPolygon);
        ASSERT_EQ(s->GetDirectArray().GetCount(), 4);
        for (int p = 0; p < 4; p++) EXPECT_EQ(s->GetDirectArray().GetAt(p), c.masks[p]) << "polygon " << p;
        // And back: the sides come out as they went in; borders are smooth
        // where their polygon has a group.
        ASSERT_TRUE(conv.ComputeEdgeSmoothingFromPolygonSmoothing(mesh, 0));
        bool reversed;
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(s->GetDirectArray().GetAt(mesh->GetMeshEdgeIndex(2 * k + 2, 2 * k + 3, reversed)), c.smooth[k]);
        EXPECT_EQ(s->GetDirectArray().GetAt(mesh->GetMeshEdgeIndex(0, 2, reversed)), c.masks[0] ? 1 : 0);
    }
    // Masks 3 and 6 share a bit; 1 and 2 do not.
    const struct { int a, b, edge; } pairs[] = {{3, 6, 1}, {1, 2, 0}};
    for (const auto& p : pairs) {
        FbxMesh* mesh = QuadRow(M.m, {0, 0, 0});
        FbxLayerElementSmoothing* s = mesh->GetElementSmoothing(0);
        s->SetMappingMode(FbxLayerElement::eByPolygon);
        s->GetDirectArray().Clear();
        for (int v : {p.a, p.b, 0, 0}) s->GetDirectArray().Add(v);
        ASSERT_TRUE(conv.ComputeEdgeSmoothingFromPolygonSmoothing(mesh, 0));
        bool reversed;
        EXPECT_EQ(s->GetDirectArray().GetAt(mesh->GetMeshEdgeIndex(2, 3, reversed)), p.edge);
    }
    // Other forms are refused.
    FbxMesh* mesh = QuadRow(M.m, {1, 1, 1});
    mesh->GetElementSmoothing(0)->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    EXPECT_FALSE(conv.ComputePolygonSmoothingFromEdgeSmoothing(mesh, 0));
    EXPECT_FALSE(conv.ComputeEdgeSmoothingFromPolygonSmoothing(mesh, 0));
    EXPECT_FALSE(conv.ComputePolygonSmoothingFromEdgeSmoothing(mesh, 1));
}

TEST(GeometryConverter, TriangulationTurnsEdgeSmoothingIntoGroups) {
    Manager M;
    FbxMesh* mesh = QuadRow(M.m, {1, 0, 1});
    FbxGeometryConverter conv(M.m);
    FbxMesh* tri = FbxCast<FbxMesh>(conv.Triangulate(mesh, false));
    ASSERT_NE(tri, nullptr);
    FbxLayerElementSmoothing* s = tri->GetElementSmoothing(0);
    ASSERT_EQ(s->GetMappingMode(), FbxLayerElement::eByPolygon);
    ASSERT_EQ(s->GetDirectArray().GetCount(), 8);
    const int want[8] = {1, 1, 1, 1, 2, 2, 2, 2};
    for (int t = 0; t < 8; t++) EXPECT_EQ(s->GetDirectArray().GetAt(t), want[t]) << t;
    // The source keeps its edge smoothing.
    EXPECT_EQ(mesh->GetElementSmoothing(0)->GetMappingMode(), FbxLayerElement::eByEdge);
}

TEST(GeometryConverter, BlendShapesFollowTheTriangles) {
    Manager M;
    FbxMesh* src = BuildAttributedMesh(M.m, kMeshes[2]);
    FbxShape* target = AddBlendShapeTarget(M.m, src, 2.0, 80);
    FbxLayerElementNormal* tn = target->CreateElementNormal();
    tn->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    for (int i = 0; i < src->GetPolygonVertexCount(); i++) tn->GetDirectArray().Add(FbxVector4(i, 0, 0, 0));
    FbxGeometryConverter conv(M.m);
    FbxMesh* tri = FbxCast<FbxMesh>(conv.Triangulate(src, false));
    ASSERT_NE(tri, nullptr);
    ASSERT_EQ(tri->GetShapeCount(), 1);
    FbxShape* shape = tri->GetShape(0);
    EXPECT_NE(shape, target);
    EXPECT_EQ(shape->GetBlendShapeChannel()->GetTargetShapeFullWeights()[0], 80.0);
    FbxLayerElementNormal* n = shape->GetElementNormal(0);
    ASSERT_EQ(n->GetDirectArray().GetCount(), tri->GetPolygonVertexCount());
    // Each corner's target normal names the source polygon vertex it came from.
    int t = 0;
    for (int p = 0; p < src->GetPolygonCount(); p++)
        for (int k = 0; k < src->GetPolygonSize(p) - 2; k++, t++)
            for (int j = 0; j < 3; j++) {
                const int from = (int)n->GetDirectArray().GetAt(tri->GetPolygonVertexIndex(t) + j)[0];
                EXPECT_GE(from, src->GetPolygonVertexIndex(p));
                EXPECT_LT(from, src->GetPolygonVertexIndex(p) + src->GetPolygonSize(p));
                EXPECT_EQ(src->GetPolygonVertices()[from], tri->GetPolygonVertex(t, j));
            }
}

TEST(GeometryConverter, TessellatedSphereTargetLiesOnItsSphere) {
    Manager M;
    FbxNurbs* sphere = MakeSphere(M.m, 1.0, 4);
    FbxNurbs* big = MakeSphere(M.m, 3.0, 4);
    FbxBlendShape* bs = FbxBlendShape::Create(M.m, "grow");
    sphere->AddDeformer(bs);
    FbxBlendShapeChannel* ch = FbxBlendShapeChannel::Create(M.m, "ch");
    bs->AddBlendShapeChannel(ch);
    FbxShape* target = FbxShape::Create(M.m, "target");
    for (int i = 0; i < big->GetControlPointsCount(); i++) target->SetControlPointAt(big->GetControlPointAt(i), i);
    ch->AddTargetShape(target, 60);
    FbxGeometryConverter conv(M.m);
    FbxMesh* mesh = conv.ConvertNurbsToMesh(sphere);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetShapeCount(), 1);
    FbxShape* shape = mesh->GetShape(0);
    ASSERT_EQ(shape->GetControlPointsCount(), mesh->GetControlPointsCount());
    EXPECT_EQ(shape->GetBlendShapeChannel()->GetTargetShapeFullWeights()[0], 60.0);
    for (int i = 0; i < shape->GetControlPointsCount(); i++)
        EXPECT_NEAR(shape->GetControlPointAt(i).Length(), 3.0, 1e-9) << i;
    // The mesh itself stays on the unit sphere.
    for (int i = 0; i < mesh->GetControlPointsCount(); i++) EXPECT_NEAR(mesh->GetControlPointAt(i).Length(), 1.0, 1e-9);
}

TEST(GeometryConverter, DirectionSwapTransposesPointsAndClusters) {
    Manager M;
    FbxNurbs* n = FbxNurbs::Create(M.m, "grid");
    n->SetOrder(2, 3);
    n->InitControlPoints(4, FbxNurbs::eOpen, 3, FbxNurbs::ePeriodic);
    n->SetStep(5, 6);
    for (int i = 0; i < 12; i++) n->SetControlPointAt(FbxVector4(i, 0, 0), i);
    FbxSkin* skin = FbxSkin::Create(M.m, "skin");
    n->AddDeformer(skin);
    FbxCluster* c = FbxCluster::Create(M.m, "c");
    c->AddControlPointIndex(9, 1);
    skin->AddCluster(c);
    FbxGeometryConverter conv(M.m);
    FbxNurbs* plain = conv.FlipNurbs(n, false, false);
    EXPECT_STREQ(plain->GetName(), "grid");
    EXPECT_EQ(plain->GetUCount(), 4);
    FbxNurbs* f = conv.FlipNurbs(n, true, true);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetUCount(), 3);
    EXPECT_EQ(f->GetVCount(), 4);
    EXPECT_EQ(f->GetUOrder(), 3);
    EXPECT_EQ(f->GetUStep(), 6);
    EXPECT_EQ(f->GetNurbsUType(), FbxNurbs::ePeriodic);
    // Column 1 of row 2 (index 9) moves to index 1 x 3 + 2.
    EXPECT_EQ(f->GetControlPointAt(5)[0], 9.0);
    FbxSkin* fs = static_cast<FbxSkin*>(f->GetDeformer(0, FbxDeformer::eSkin));
    ASSERT_NE(fs, nullptr);
    EXPECT_EQ(fs->GetCluster(0)->GetControlPointIndices()[0], 5);
    // The source keeps its own grid and skin.
    EXPECT_EQ(n->GetControlPointAt(9)[0], 9.0);
    EXPECT_EQ(c->GetControlPointIndices()[0], 9);
}

// A flipped surface copy joins the source surface's node even without a
// swap; a surface whose grid does not match its points gives none.
TEST(GeometryConverter, FlippedSurfaceJoinsTheSourceNode) {
    Manager M;
    FbxNurbsSurface* s = FbxNurbsSurface::Create(M.m, "surface");
    s->SetOrder(2, 2);
    s->InitControlPoints(2, FbxNurbsSurface::eOpen, 2, FbxNurbsSurface::eOpen);
    const double knots[] = {0, 0, 1, 1};
    std::copy(knots, knots + 4, s->GetUKnotVector());
    std::copy(knots, knots + 4, s->GetVKnotVector());
    FbxNode* node = FbxNode::Create(M.m, "node");
    node->SetNodeAttribute(s);
    FbxGeometryConverter conv(M.m);
    FbxNurbsSurface* copy = conv.FlipNurbsSurface(s, false, false);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, s);
    EXPECT_STREQ(copy->GetName(), "surface");
    EXPECT_EQ(copy->GetNode(0), node);
    EXPECT_EQ(conv.FlipNurbsSurface(nullptr, true, true), nullptr);
    FbxNurbsSurface* empty = FbxNurbsSurface::Create(M.m, "empty");
    EXPECT_EQ(conv.FlipNurbsSurface(empty, true, true), nullptr);
    // A knot repeated more often than the order makes no valid surface.
    const double repeated[] = {0, 0, 0, 1};
    std::copy(repeated, repeated + 4, s->GetUKnotVector());
    EXPECT_EQ(conv.FlipNurbsSurface(s, true, true), nullptr);
}

TEST(GeometryConverter, NurbsSurfaceSphereTriangulatesOntoTheSphere) {
    Manager M;
    for (bool flip_normals : {false, true}) {
        FbxNurbs* n = MakeSphere(M.m, 1.5, 4);
        FbxNurbsSurface* s = FbxNurbsSurface::Create(M.m, "surface");
        s->SetOrder(3, 3);
        s->InitControlPoints(9, FbxNurbsSurface::eOpen, 5, FbxNurbsSurface::eOpen);
        s->SetStep(4, 4);
        s->SetFlipNormals(flip_normals);
        for (int i = 0; i < n->GetControlPointsCount(); i++) s->SetControlPointAt(n->GetControlPointAt(i), i);
        std::copy(n->GetUKnotVector(), n->GetUKnotVector() + 12, s->GetUKnotVector());
        std::copy(n->GetVKnotVector(), n->GetVKnotVector() + 8, s->GetVKnotVector());
        FbxNode* node = FbxNode::Create(M.m, "node");
        node->SetNodeAttribute(s);
        FbxGeometryConverter conv(M.m);
        FbxNurbs* as_nurbs = conv.ConvertNurbsSurfaceToNurbs(s);
        ASSERT_NE(as_nurbs, nullptr);
        EXPECT_EQ(as_nurbs->GetUCount(), flip_normals ? 9 : 5);
        as_nurbs->Destroy();
        auto nurbs_named_surface = [&] {
            std::vector<FbxNurbs*> found;
            for (int i = 0; i < M.m->GetObjectCount(); i++)
                if (FbxNurbs* o = FbxCast<FbxNurbs>(M.m->GetObject(i)))
                    if (std::strcmp(o->GetName(), "surface") == 0) found.push_back(o);
            return found;
        };
        const size_t before = nurbs_named_surface().size();
        FbxMesh* mesh = FbxCast<FbxMesh>(conv.Triangulate(s, true));
        ASSERT_NE(mesh, nullptr) << flip_normals;
        EXPECT_EQ(node->GetNodeAttribute(), mesh);
        EXPECT_EQ(mesh->GetControlPointsCount(), 17 * 9);
        // The NURBS the surface became stays with the manager, held by no node.
        const std::vector<FbxNurbs*> after = nurbs_named_surface();
        ASSERT_EQ(after.size(), before + 1) << flip_normals;
        EXPECT_EQ(after.back()->GetNodeCount(), 0);
        EXPECT_EQ(after.back()->GetUCount() * after.back()->GetVCount(), 45);
        for (int i = 0; i < mesh->GetControlPointsCount(); i++)
            EXPECT_NEAR(mesh->GetControlPointAt(i).Length(), 1.5, 1e-9) << flip_normals << " sample " << i;
    }
}

TEST(GeometryConverter, LegacyTriangulationCutsByPatternAndCarriesEdges) {
    Manager M;
    // A dart whose corner 1 is reflex: the pattern cuts along 0-2 (outside
    // the dart) regardless.
    MeshSpec concave{"dart", {{2, 1, 0}, {0, 0.2, 0}, {-2, 1, 0}, {0, 0, 0}}, {{0, 1, 2, 3}}};
    FbxMesh* src = BuildAttributedMesh(M.m, concave);
    src->BuildMeshEdgeArray();
    FbxGeometryConverter conv(M.m);
    FbxMesh* tri = FbxCast<FbxMesh>(conv.Triangulate(src, false, true));
    ASSERT_NE(tri, nullptr);
    ASSERT_EQ(tri->GetPolygonCount(), 2);
    const int want[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; i++) EXPECT_EQ(tri->GetPolygonVertices()[i], want[i]);
    for (int t = 0; t < 2; t++)
        for (int k = 0; k < 3; k++) {
            const int q = want[3 * t + k];
            ExpectSameCorner(CornerOf(tri, t, k), CornerOf(src, 0, q), "legacy corner");
        }
    // Source edges 0 1 2 3 land at m, m + 1, m + 3, m + 4, the diagonal at m + 2.
    ASSERT_EQ(tri->GetMeshEdgeCount(), 5);
    const int edges[5] = {0, 1, 3, 4, 2};
    for (int e = 0; e < 5; e++) EXPECT_EQ(tri->GetMeshEdges()[e], edges[e]) << e;
    // The current method follows the shape instead: no triangle crosses
    // the notch, so the cut is along 1-3.
    FbxMesh* cdt = FbxCast<FbxMesh>(conv.Triangulate(BuildAttributedMesh(M.m, concave), false));
    std::set<int> first(cdt->GetPolygonVertices(), cdt->GetPolygonVertices() + 3);
    EXPECT_TRUE(first.count(1) && first.count(3));
}
