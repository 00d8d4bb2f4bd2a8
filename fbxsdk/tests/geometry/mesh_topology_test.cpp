// The mesh's edges and its topology cache: edge lookups answer the same
// with and without the cache, the cache goes when the mesh changes, and
// the pool under its edge set is reused rather than grown.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/shading/shading_test_helpers.h"

using namespace fbxsdk;

namespace {

FbxMesh* MakeMesh(FbxManager* m, int points, const std::vector<std::vector<int>>& polygons) {
    FbxMesh* mesh = FbxMesh::Create(m, "mesh");
    mesh->InitControlPoints(points);
    for (int i = 0; i < points; i++) mesh->SetControlPointAt(FbxVector4(i, i * i % 7, i % 3, 1), i);
    for (const auto& p : polygons) {
        mesh->BeginPolygon();
        for (int c : p) mesh->AddPolygon(c);
        mesh->EndPolygon();
    }
    return mesh;
}

// The two quads sharing the side 2-3.
FbxMesh* TwoQuads(FbxManager* m) { return MakeMesh(m, 6, {{0, 1, 2, 3}, {3, 2, 4, 5}}); }

std::vector<int> EdgeArray(const FbxMesh* mesh) {
    std::vector<int> out;
    for (int e = 0; e < mesh->GetMeshEdgeCount(); e++) out.push_back(mesh->GetMeshEdges()[e]);
    return out;
}

// The edge of every polygon side, by the scan or through the cache.
std::vector<int> SideEdges(const FbxMesh* mesh) {
    std::vector<int> out;
    for (int p = 0; p < mesh->GetPolygonCount(); p++)
        for (int k = 0; k < mesh->GetPolygonSize(p); k++) out.push_back(mesh->GetMeshEdgeIndexForPolygon(p, k));
    return out;
}

}  // namespace

TEST(MeshTopology, EdgesOfTwoQuadsAndTheirEnds) {
    TestManager M;
    FbxMesh* mesh = TwoQuads(M.m);
    mesh->BuildMeshEdgeArray();
    // The shared side is met first as 2 -> 3; the second quad's 3 -> 2 at
    // polygon vertex 4 makes no edge.
    EXPECT_EQ(EdgeArray(mesh), (std::vector<int>{0, 1, 2, 3, 5, 6, 7}));
    struct Ends {
        int edge, start, end;
    };
    const Ends ends[] = {{0, 0, 1}, {2, 2, 3}, {3, 3, 0}, {4, 2, 4}, {6, 5, 3}, {7, -1, -1}, {-1, -1, -1}};
    for (bool closing : {false, true}) {
        if (closing) mesh->BuildPolygonClosingTable();
        for (const Ends& e : ends) {
            int a = 9, b = 9;
            mesh->GetMeshEdgeVertices(e.edge, a, b);
            EXPECT_EQ(a, e.start) << "edge " << e.edge << " closing table " << closing;
            EXPECT_EQ(b, e.end) << "edge " << e.edge << " closing table " << closing;
        }
    }
    mesh->ReleasePolygonClosingTable();
    bool reversed = false;
    EXPECT_EQ(mesh->GetMeshEdgeIndex(3, 2, reversed), 2);
    EXPECT_TRUE(reversed);
    EXPECT_EQ(mesh->GetMeshEdgeIndex(2, 3, reversed), 2);
    EXPECT_FALSE(reversed);
    EXPECT_EQ(mesh->GetMeshEdgeIndex(0, 4, reversed), -1);
    EXPECT_EQ(mesh->GetMeshEdgeIndex(0, 6, reversed), -1);     // no such control point
    EXPECT_EQ(mesh->GetMeshEdgeIndex(3, 2, reversed, 2), -1);  // only the first two edges
    EXPECT_EQ(mesh->GetPolygonOfEdge(4), 1);
    EXPECT_EQ(mesh->GetPolygonOfEdge(7), -1);
}

TEST(MeshTopology, TheCacheAnswersLikeTheScan) {
    TestManager M;
    struct Case {
        const char* name;
        int points;
        std::vector<std::vector<int>> polygons;
        // Empty: built by the mesh; else the edge array as a file gives it.
        std::vector<int> edges;
    };
    const Case cases[] = {
        {"two quads", 6, {{0, 1, 2, 3}, {3, 2, 4, 5}}, {}},
        {"fan of triangles", 5, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}}, {}},
        {"opposite windings", 4, {{0, 1, 2}, {0, 1, 3}}, {}},
        {"pentagon and triangle", 6, {{0, 1, 2, 3, 4}, {4, 3, 5}}, {}},
        // The shared side stored where the second quad has it, and the
        // edges out of order: the edge of polygon vertex 0 is not edge 0.
        {"edges at their second sides", 6, {{0, 1, 2, 3}, {3, 2, 4, 5}}, {5, 4, 1, 0, 3, 6, 7}},
        // A file that leaves an edge out: that side has no edge either way.
        {"missing edge", 4, {{0, 1, 2, 3}}, {0, 1, 2}},
        // A corner past the control points is never an edge end.
        {"corner out of range", 3, {{0, 1, 2}, {1, 0, 7}}, {}},
    };
    for (const Case& c : cases) {
        FbxMesh* mesh = MakeMesh(M.m, c.points, c.polygons);
        if (c.edges.empty()) {
            mesh->BuildMeshEdgeArray();
        } else {
            mesh->SetMeshEdgeCount((int)c.edges.size());
            for (size_t i = 0; i < c.edges.size(); i++) mesh->GetMeshEdges()[i] = c.edges[i];
        }
        const std::vector<int> scanned = SideEdges(mesh);
        mesh->BuildPolygonVertexEdgeTable();
        ASSERT_TRUE(mesh->IsTopologyCacheBuilt()) << c.name;
        EXPECT_EQ(SideEdges(mesh), scanned) << c.name;
        // Every pair joined by a side and not a single other one.
        for (int a = 0; a < c.points; a++)
            for (int b = 0; b < c.points; b++) {
                bool r1, r2;
                const int cached = mesh->GetMeshEdgeIndex(a, b, r1);
                mesh->ReleaseTopologyCache();
                EXPECT_EQ(cached, mesh->GetMeshEdgeIndex(a, b, r2)) << c.name << " " << a << "-" << b;
                EXPECT_EQ(r1, r2) << c.name << " " << a << "-" << b;
                mesh->BuildPolygonVertexEdgeTable();
            }
        mesh->ReleasePolygonVertexEdgeTable();
        EXPECT_FALSE(mesh->IsTopologyCacheBuilt());
    }
    // The second quad's first side (3 to 2) is edge 2 either way.
    FbxMesh* quads = TwoQuads(M.m);
    quads->BuildMeshEdgeArray();
    EXPECT_EQ(quads->GetMeshEdgeIndexForPolygon(1, 0), 2);
    quads->BuildPolygonVertexEdgeTable();
    EXPECT_EQ(quads->GetMeshEdgeIndexForPolygon(1, 0), 2);
}

TEST(MeshTopology, VertexReferencesGroupTheUsesOfEachControlPoint) {
    TestManager M;
    FbxMesh* mesh = MakeMesh(M.m, 5, {{0, 1, 2}, {0, 2, 3}, {4, 3, 0}, {1, 9, 2}});
    mesh->BuildTopologyCache();
    struct Uses {
        int control_point;
        std::vector<std::pair<int, int>> refs;  // polygon, position
    };
    const Uses uses[] = {{0, {{0, 0}, {1, 0}, {2, 2}}},
                         {1, {{0, 1}, {3, 0}}},
                         {2, {{0, 2}, {1, 1}, {3, 2}}},
                         {3, {{1, 2}, {2, 1}}},
                         {4, {{2, 0}}},
                         {9, {}},
                         {-1, {}}};
    for (const Uses& u : uses) {
        ASSERT_EQ(mesh->GetVertexReferenceCount(u.control_point), (int)u.refs.size()) << u.control_point;
        for (size_t i = 0; i < u.refs.size(); i++) {
            const FbxMeshVertexReference r = mesh->GetVertexReference(u.control_point, (int)i);
            EXPECT_EQ(r.polygon, u.refs[i].first) << u.control_point << " use " << i;
            EXPECT_EQ(r.position, u.refs[i].second) << u.control_point << " use " << i;
        }
    }
    EXPECT_EQ(mesh->GetVertexReference(0, 3).polygon, -1);
    FbxMeshAdjacencyTable table;
    mesh->ComputePointPolygonVertexTable(table);
    EXPECT_EQ(table.GetCount(0), 3);
}

TEST(MeshTopology, EditsDropTheCache) {
    TestManager M;
    struct Edit {
        const char* name;
        void (*apply)(FbxMesh*);
    };
    const Edit edits[] = {
        {"new polygon",
         [](FbxMesh* m) {
             m->BeginPolygon();
             for (int c : {4, 2, 1}) m->AddPolygon(c);
             m->EndPolygon();
         }},
        {"removed polygon", [](FbxMesh* m) { m->RemovePolygon(0); }},
        {"polygon vertices written", [](FbxMesh* m) { m->GetPolygonVertices()[0] = 4; }},
        {"edges written", [](FbxMesh* m) { m->GetMeshEdges()[0] = 1; }},
        {"edge count", [](FbxMesh* m) { m->SetMeshEdgeCount(3); }},
        {"edges rebuilt", [](FbxMesh* m) { m->BuildMeshEdgeArray(); }},
        {"reset", [](FbxMesh* m) { m->Reset(); }},
    };
    for (const Edit& e : edits) {
        FbxMesh* mesh = TwoQuads(M.m);
        mesh->BuildMeshEdgeArray();
        mesh->BuildPolygonVertexEdgeTable();
        mesh->BuildPolygonClosingTable();
        e.apply(mesh);
        EXPECT_FALSE(mesh->IsTopologyCacheBuilt()) << e.name;
        EXPECT_FALSE(mesh->IsPolygonClosingTableBuilt()) << e.name;
        // What the lookups answer now is what a fresh scan answers.
        const std::vector<int> now = SideEdges(mesh);
        mesh->BuildPolygonVertexEdgeTable();
        EXPECT_EQ(SideEdges(mesh), now) << e.name;
    }
    // A copy starts without a cache of its own.
    FbxMesh* source = TwoQuads(M.m);
    source->BuildMeshEdgeArray();
    source->BuildPolygonVertexEdgeTable();
    FbxMesh* copy = FbxMesh::Create(M.m, "copy");
    copy->Copy(*source);
    EXPECT_FALSE(copy->IsTopologyCacheBuilt());
    EXPECT_EQ(SideEdges(copy), SideEdges(source));
}

TEST(MeshTopology, EdgePolygonAdjacencyUsesAndReleasesTheCache) {
    TestManager M;
    FbxMesh* mesh = TwoQuads(M.m);
    mesh->BuildMeshEdgeArray();
    FbxMeshAdjacencyTable edges, polygons;
    mesh->ComputeEdgePolygonAdjacency(edges, polygons);
    EXPECT_FALSE(mesh->IsTopologyCacheBuilt());
    // Each table closes with an offset past its last key, which lists nothing.
    ASSERT_EQ(edges.GetKeyCount(), 8);
    EXPECT_EQ(edges.GetCount(7), 0);
    ASSERT_EQ(polygons.GetKeyCount(), 3);
    EXPECT_EQ(polygons.offsets[2], 8);
    EXPECT_EQ(polygons.GetCount(2), 0);
    for (int e = 0; e < 7; e++) {
        if (e == 2) {
            ASSERT_EQ(edges.GetCount(e), 2);
            EXPECT_EQ(edges.GetEntry(e, 0), 0);
            EXPECT_EQ(edges.GetEntry(e, 1), 1);
        } else {
            EXPECT_EQ(edges.GetCount(e), 1) << e;
            EXPECT_EQ(edges.GetEntry(e, 0), e < 4 ? 0 : 1) << e;
        }
    }
    const std::vector<std::vector<int>> of_polygon = {{0, 1, 2, 3}, {2, 4, 5, 6}};
    for (int p = 0; p < 2; p++) {
        ASSERT_EQ(polygons.GetCount(p), 4);
        for (int i = 0; i < 4; i++) EXPECT_EQ(polygons.GetEntry(p, i), of_polygon[p][i]) << p << " " << i;
    }
    // A cache its caller built is released as well.
    mesh->BuildTopologyCache();
    mesh->ComputeEdgePolygonAdjacency(edges, polygons);
    EXPECT_FALSE(mesh->IsTopologyCacheBuilt());
    EXPECT_EQ(edges.GetCount(2), 2);
}

// A polygon that passes a point twice beside the same neighbour is listed for
// the edge once per pass, and the edge goes into two of its slots.
TEST(MeshTopology, EdgePolygonAdjacencyListsEachPassOfAPolygon) {
    TestManager M;
    FbxMesh* mesh = MakeMesh(M.m, 3, {{0, 1, 0, 2}});
    mesh->BuildMeshEdgeArray();
    bool reversed;
    const int side = mesh->GetMeshEdgeIndex(0, 1, reversed);
    ASSERT_GE(side, 0);
    FbxMeshAdjacencyTable edges, polygons;
    mesh->ComputeEdgePolygonAdjacency(edges, polygons);
    ASSERT_EQ(edges.GetCount(side), 2);
    EXPECT_EQ(edges.GetEntry(side, 0), 0);
    EXPECT_EQ(edges.GetEntry(side, 1), 0);
    int slots = 0;
    for (int i = 0; i < polygons.GetCount(0); i++) slots += polygons.GetEntry(0, i) == side;
    EXPECT_EQ(slots, 2);
}

TEST(MeshTopology, MemoryPoolBlocks) {
    FbxMemoryPool pool(8);
    void* a = pool.Allocate(1);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(pool.GetBlockCount(), 1);
    EXPECT_EQ(pool.GetTotalCount(), 2);
    // The last item of a block is never handed out.
    void* b = pool.Allocate(1);
    EXPECT_NE(b, a);
    EXPECT_EQ(pool.GetBlockCount(), 2);
    // A request as large as any block gets a block that can serve it.
    void* c = pool.Allocate(40);
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(pool.GetBlockCount(), 3);
    EXPECT_EQ(pool.Allocate(0), nullptr);
    pool.Rewind();
    EXPECT_EQ(pool.Allocate(40), c);
    pool.Clear();
    EXPECT_EQ(pool.GetTotalCount(), 0);
    EXPECT_EQ(pool.GetBlockCount(), 0);
    FbxMemoryPool unsized;
    EXPECT_EQ(unsized.Allocate(1), nullptr);
}

TEST(MeshTopology, RebuildingTheCacheReusesItsPool) {
    TestManager M;
    // A strip of quads: 2 x 41 control points, 40 quads, 121 edges.
    std::vector<std::vector<int>> quads;
    for (int i = 0; i < 40; i++) quads.push_back({i, i + 1, 42 + i, 41 + i});
    FbxMesh* mesh = MakeMesh(M.m, 82, quads);
    mesh->BuildMeshEdgeArray();
    ASSERT_EQ(mesh->GetMeshEdgeCount(), 121);
    mesh->BuildTopologyCache();
    EXPECT_EQ(mesh->GetTopologyEdgeCount(), 121);
    const int blocks = mesh->GetTopologyEdgePool().GetBlockCount();
    const int total = mesh->GetTopologyEdgePool().GetTotalCount();
    EXPECT_EQ(blocks, 1);
    for (int i = 0; i < 5; i++) {
        mesh->ReleaseTopologyCache();
        EXPECT_EQ(mesh->GetTopologyEdgeCount(), 0);
        mesh->BuildTopologyCache();
    }
    EXPECT_EQ(mesh->GetTopologyEdgeCount(), 121);
    EXPECT_EQ(mesh->GetTopologyEdgePool().GetBlockCount(), blocks);
    EXPECT_EQ(mesh->GetTopologyEdgePool().GetTotalCount(), total);
}

TEST(MeshTopology, EdgeSmoothingOfGeneratedNormals) {
    TestManager M;
    // Two quads folded along the side 1-2: a flat one and one rising from it.
    auto folded = [&](const std::vector<int>& edges) {
        FbxMesh* mesh = FbxMesh::Create(M.m, "folded");
        const FbxVector4 points[6] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 1}, {2, 1, 1}};
        mesh->InitControlPoints(6);
        for (int i = 0; i < 6; i++) mesh->SetControlPointAt(points[i], i);
        for (const auto& p : std::vector<std::vector<int>>{{0, 1, 2, 3}, {1, 4, 5, 2}}) {
            mesh->BeginPolygon();
            for (int c : p) mesh->AddPolygon(c);
        }
        if (edges.empty()) {
            mesh->BuildMeshEdgeArray();
        } else {
            mesh->SetMeshEdgeCount((int)edges.size());
            for (size_t i = 0; i < edges.size(); i++) mesh->GetMeshEdges()[i] = edges[i];
        }
        return mesh;
    };
    // The normal of every polygon vertex with the hinge smooth or hard.
    auto normals = [&](FbxMesh* mesh, bool smooth_hinge) {
        FbxLayerElementSmoothing* s = mesh->CreateElementSmoothing();
        s->SetMappingMode(FbxLayerElement::eByEdge);
        s->GetDirectArray().Resize(mesh->GetMeshEdgeCount());
        bool reversed;
        const int hinge = mesh->GetMeshEdgeIndex(1, 2, reversed);
        EXPECT_GE(hinge, 0);
        s->GetDirectArray().SetAt(hinge, smooth_hinge ? 1 : 0);
        EXPECT_TRUE(mesh->GenerateNormals(true));
        EXPECT_FALSE(mesh->IsTopologyCacheBuilt());
        std::vector<FbxVector4> out;
        for (int p = 0; p < 2; p++)
            for (int k = 0; k < 4; k++) {
                FbxVector4 n;
                EXPECT_TRUE(mesh->GetPolygonVertexNormal(p, k, n));
                out.push_back(n);
            }
        return out;
    };
    // Polygon vertices: 0..3 the flat quad (control points 0 1 2 3), 4..7
    // the rising one (1 4 5 2).
    for (bool smooth : {true, false}) {
        // Built, reversed, and the hinge stored at the rising quad's side.
        const std::vector<int> orders[] = {{}, {6, 5, 4, 3, 2, 1, 0}, {0, 7, 2, 3, 4, 5, 6}};
        std::vector<FbxVector4> first;
        for (const std::vector<int>& order : orders) {
            const std::vector<FbxVector4> n = normals(folded(order), smooth);
            // Away from the hinge each quad keeps its own face normal.
            EXPECT_NEAR(n[0][2], 1.0, 1e-12);
            EXPECT_NEAR(n[5][0], -n[5][2], 1e-12);
            for (int k = 0; k < 3; k++) {
                // On the hinge the two quads share a normal only when smooth.
                EXPECT_EQ(std::fabs(n[1][k] - n[4][k]) < 1e-12, smooth || n[1][k] == n[4][k]) << smooth;
                EXPECT_EQ(std::fabs(n[2][k] - n[7][k]) < 1e-12, smooth || n[2][k] == n[7][k]) << smooth;
            }
            EXPECT_EQ(std::fabs(n[1][2] - n[4][2]) < 1e-12, smooth);
            if (first.empty()) {
                first = n;
                continue;
            }
            // A file's edge order gives the same normals.
            for (size_t i = 0; i < n.size(); i++)
                for (int k = 0; k < 3; k++) EXPECT_NEAR(n[i][k], first[i][k], 1e-12) << smooth << " " << i;
        }
    }
}
