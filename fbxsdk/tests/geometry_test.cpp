// Geometry base, meshes (edges, normals, bad polygons), deformers, skins
// and blend shapes.
#include <gtest/gtest.h>

#include <cmath>

#include "fbxsdk/scene/cache/fbxcache.h"
#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"
#include "fbxsdk/utils/fbxclonemanager.h"

using namespace fbxsdk;

namespace {

using fbx_file_test::Manager;

FbxMesh* MakeMesh(FbxManager* m, const std::vector<FbxVector4>& points, const std::vector<std::vector<int>>& polygons) {
    FbxMesh* mesh = FbxMesh::Create(m, "mesh");
    mesh->InitControlPoints((int)points.size());
    for (size_t i = 0; i < points.size(); i++) mesh->SetControlPointAt(points[i], (int)i);
    for (const auto& p : polygons) {
        mesh->BeginPolygon();
        for (int v : p) mesh->AddPolygon(v);
        mesh->EndPolygon();
    }
    return mesh;
}

// Two quads sharing the side 2-3, with their seven edges built.
FbxMesh* MakeTwoQuadsWithEdges(FbxManager* m) {
    FbxMesh* mesh =
        MakeMesh(m, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}}, {{0, 1, 2, 3}, {3, 2, 4, 5}});
    mesh->BuildMeshEdgeArray();
    return mesh;
}

// A unit cube, quads wound counter-clockwise seen from outside.
FbxMesh* MakeCube(FbxManager* m) {
    return MakeMesh(m, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
                    {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}});
}

FbxVector4 FaceNormal(FbxMesh* mesh, int p) {
    // The outward normal of a cube face: from the cube's centre to the face's.
    FbxVector4 c(0, 0, 0, 0);
    for (int k = 0; k < 4; k++) c += mesh->GetControlPointAt(mesh->GetPolygonVertex(p, k));
    c = c / 4.0;
    return FbxVector4((c[0] - 0.5) * 2, (c[1] - 0.5) * 2, (c[2] - 0.5) * 2, 1);
}

void ExpectNear(const FbxVector4& a, const FbxVector4& b, const char* what, int i) {
    for (int k = 0; k < 3; k++) EXPECT_NEAR(a[k], b[k], 1e-9) << what << " item " << i << " component " << k;
}

}  // namespace

TEST(GeometryBase, ControlPointsAndElements) {
    Manager M;
    FbxMesh* g = FbxMesh::Create(M.m, "g");
    EXPECT_EQ(g->GetControlPointsCount(), 0);
    EXPECT_EQ(g->GetControlPoints(), nullptr);
    EXPECT_TRUE(g->PrimaryVisibility.Get());
    EXPECT_TRUE(g->FindProperty("Casts Shadows").IsValid());
    g->SetControlPointAt(FbxVector4(1, 2, 3, 4), 5);
    ASSERT_EQ(g->GetControlPointsCount(), 6);
    EXPECT_EQ(g->GetControlPointAt(0)[3], 0.0);
    EXPECT_EQ(g->GetControlPointAt(5)[3], 4.0);
    EXPECT_EQ(g->GetControlPointAt(6)[0], 0.0);

    // Elements are created in every layer lacking one, then in a new layer.
    g->CreateLayer();
    g->CreateLayer();
    FbxLayerElementNormal* n1 = g->CreateElementNormal();
    EXPECT_EQ(n1, g->GetLayer(1)->GetNormals());
    EXPECT_NE(g->GetLayer(0)->GetNormals(), nullptr);
    FbxLayerElementNormal* n2 = g->CreateElementNormal();
    EXPECT_EQ(g->GetLayerCount(), 3);
    EXPECT_EQ(n2, g->GetLayer(2)->GetNormals());
    EXPECT_EQ(g->GetElementNormalCount(), 3);
    EXPECT_EQ(g->GetElementNormal(2), n2);
    EXPECT_EQ(g->GetElementNormal(3), nullptr);

    EXPECT_NE(g->CreateElementUV("base"), nullptr);
    EXPECT_EQ(g->CreateElementUV("base"), nullptr);
    FbxLayerElementUV* bump = g->CreateElementUV("bump", FbxLayerElement::eTextureBump);
    ASSERT_NE(bump, nullptr);
    EXPECT_EQ(g->GetElementUVByName("bump"), bump);
    EXPECT_EQ(g->GetElementUVCount(FbxLayerElement::eTextureBump), 3);
    EXPECT_EQ(g->GetElementUVCount(), 6);

    // Normals: one per control point, or one per polygon vertex.
    g->InitControlPoints(8);
    const struct {
        int count;
        int items;
        FbxLayerElement::EMappingMode mapping;
    } cases[] = {{0, 8, FbxLayerElement::eByControlPoint},
                 {24, 24, FbxLayerElement::eByPolygonVertex},
                 {8, 8, FbxLayerElement::eByControlPoint}};
    for (const auto& c : cases) {
        g->InitNormals(c.count);
        EXPECT_EQ(g->GetLayer(0)->GetNormals()->GetDirectArray().GetCount(), c.items) << c.count;
        EXPECT_EQ(g->GetLayer(0)->GetNormals()->GetMappingMode(), c.mapping) << c.count;
    }
    // Reused normals are shared through the index array.
    FbxLayerElementNormal* n0 = g->GetLayer(0)->GetNormals();
    n0->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    n0->GetDirectArray().Clear();
    EXPECT_TRUE(g->SetControlPointNormalAt(FbxVector4(0, 0, 1, 0), 0, true));
    EXPECT_TRUE(g->SetControlPointNormalAt(FbxVector4(0, 1, 0, 0), 1, true));
    EXPECT_TRUE(g->SetControlPointNormalAt(FbxVector4(0, 0, 1, 0), 3, true));
    EXPECT_EQ(n0->GetDirectArray().GetCount(), 2);
    EXPECT_EQ(n0->GetIndexArray().GetCount(), 4);
    EXPECT_EQ(n0->GetIndexArray().GetAt(3), 0);
    EXPECT_EQ(n0->GetIndexArray().GetAt(1), 1);
}

TEST(Mesh, EdgesOfTwoQuads) {
    Manager M;
    FbxMesh* mesh =
        MakeMesh(M.m, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}}, {{0, 1, 2, 3}, {3, 2, 4, 5}});
    EXPECT_EQ(mesh->GetPolygonCount(), 2);
    EXPECT_EQ(mesh->GetPolygonSize(1), 4);
    EXPECT_EQ(mesh->GetPolygonSize(2), -1);
    EXPECT_EQ(mesh->GetPolygonVertex(1, 2), 4);
    EXPECT_EQ(mesh->GetPolygonVertex(1, 4), -1);
    EXPECT_EQ(mesh->GetPolygonVertexIndex(1), 4);
    EXPECT_FALSE(mesh->IsTriangleMesh());
    mesh->BuildMeshEdgeArray();
    ASSERT_EQ(mesh->GetMeshEdgeCount(), 7);
    const int want[7] = {0, 1, 2, 3, 5, 6, 7};
    for (int i = 0; i < 7; i++) EXPECT_EQ(mesh->GetMeshEdges()[i], want[i]) << i;
    int s, e;
    mesh->GetMeshEdgeVertices(2, s, e);
    EXPECT_EQ(s, 2);
    EXPECT_EQ(e, 3);
    mesh->GetMeshEdgeVertices(3, s, e);
    EXPECT_EQ(s, 3);
    EXPECT_EQ(e, 0);
    bool reversed = false;
    EXPECT_EQ(mesh->GetMeshEdgeIndex(3, 2, reversed), 2);
    EXPECT_TRUE(reversed);
    EXPECT_EQ(mesh->GetMeshEdgeIndex(0, 4, reversed), -1);
    EXPECT_EQ(mesh->GetMeshEdgeIndexForPolygon(1, 0), 2);
    EXPECT_EQ(mesh->GetPolygonOfEdge(4), 1);
}

TEST(Mesh, GeneratedNormalsOfACube) {
    Manager M;
    enum Smooth { kNone, kAllSmooth, kAllHard };
    struct Case {
        const char* name;
        bool by_control_point, clockwise;
        Smooth smoothing;
        bool face;  // each corner carries its face's normal, else the corner's diagonal
    };
    const Case cases[] = {
        {"faces", false, false, kNone, true},
        {"faces clockwise", false, true, kNone, true},
        {"control points", true, false, kNone, false},
        {"smooth polygons", false, false, kAllSmooth, false},
        {"hard polygons", false, false, kAllHard, true},
    };
    for (const Case& c : cases) {
        FbxMesh* cube = MakeCube(M.m);
        cube->CreateLayer();
        if (c.smoothing != kNone) {
            FbxLayerElementSmoothing* s = cube->CreateElementSmoothing();
            s->SetMappingMode(FbxLayerElement::eByPolygon);
            for (int p = 0; p < 6; p++) s->GetDirectArray().Add(c.smoothing == kAllSmooth ? 1 : 0);
        }
        ASSERT_TRUE(cube->GenerateNormals(true, c.by_control_point, c.clockwise)) << c.name;
        FbxLayerElementNormal* n = cube->GetElementNormal(0);
        ASSERT_NE(n, nullptr) << c.name;
        EXPECT_EQ(n->GetDirectArray().GetCount(), c.by_control_point ? 8 : 24) << c.name;
        const double sign = c.clockwise ? -1 : 1;
        for (int p = 0; p < 6; p++)
            for (int k = 0; k < 4; k++) {
                FbxVector4 got;
                ASSERT_TRUE(cube->GetPolygonVertexNormal(p, k, got)) << c.name;
                FbxVector4 want;
                if (c.face) {
                    want = FaceNormal(cube, p) * sign;
                } else {
                    const FbxVector4 q = cube->GetControlPointAt(cube->GetPolygonVertex(p, k));
                    const double r = 1 / std::sqrt(3.0);
                    want = FbxVector4((q[0] * 2 - 1) * r, (q[1] * 2 - 1) * r, (q[2] * 2 - 1) * r, 1);
                }
                ExpectNear(got, want, c.name, p * 4 + k);
                EXPECT_EQ(got[3], 1.0) << c.name;
            }
        cube->Destroy();
    }
    // Existing normals stay without overwrite.
    FbxMesh* cube = MakeCube(M.m);
    cube->CreateLayer();
    cube->InitNormals(24);
    cube->GetElementNormal(0)->GetDirectArray().SetAt(0, FbxVector4(7, 7, 7, 7));
    EXPECT_TRUE(cube->GenerateNormals(false));
    EXPECT_EQ(cube->GetElementNormal(0)->GetDirectArray().GetAt(0)[0], 7.0);
    // A mesh without layers has nothing to hold normals.
    EXPECT_FALSE(FbxMesh::Create(M.m, "empty")->GenerateNormals(true));
}

TEST(Mesh, NormalSumsPerControlPointAndCorner) {
    Manager M;
    FbxMesh* cube = MakeCube(M.m);
    FbxArray<FbxMeshNormalSum> sums, corners;
    cube->SumControlPointNormals(sums);
    cube->ComputeCornerNormals(corners);
    ASSERT_EQ(sums.GetCount(), 8);
    ASSERT_EQ(corners.GetCount(), 24);
    // Each cube corner is on three faces; the unnormalised sum of their
    // corner cross products (unit squares) points along its diagonal.
    for (int c = 0; c < 8; c++) {
        EXPECT_EQ(sums[c].count, 3) << c;
        const FbxVector4 q = cube->GetControlPointAt(c);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(sums[c].sum[k], q[k] * 2 - 1, 1e-12) << c;
    }
    for (int p = 0; p < 6; p++)
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(corners[4 * p + k].count, 1);
            ExpectNear(corners[4 * p + k].sum, FaceNormal(cube, p), "corner", 4 * p + k);
        }
    // A polygon vertex off the control points leaves nothing to sum.
    FbxMesh* bad = MakeMesh(M.m, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2}, {0, 2, 7}});
    bad->SumControlPointNormals(sums);
    bad->ComputeCornerNormals(corners);
    EXPECT_EQ(sums.GetCount(), 0);
    EXPECT_EQ(corners.GetCount(), 0);
}

TEST(Mesh, PolygonVertexElementValuesAndMemoryUsage) {
    Manager M;
    FbxMesh* mesh = MakeMesh(M.m, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2}});
    const int bare = mesh->MemoryUsage();
    FbxLayerElementVertexColor* colours = mesh->CreateElementVertexColor();
    colours->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    colours->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    colours->GetDirectArray().Add(FbxColor(0.25, 0.5, 0.75, 1));
    for (int i : {0, -1, 5}) colours->GetIndexArray().Add(i);
    FbxLayerElementUV* uv = mesh->CreateElementUV("map1");
    uv->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    for (int i = 0; i < 3; i++) uv->GetDirectArray().Add(FbxVector2(i, i));
    EXPECT_GT(mesh->MemoryUsage(), bare);
    FbxVector4 v(9, 9, 9, 9);
    ASSERT_TRUE(mesh->GetPolygonVertexElementValue(colours, 0, 0, v, false));
    EXPECT_EQ(v, FbxVector4(0.25, 0.5, 0.75, 1));
    // Index -1 is a missing item: accepted only on request, value kept.
    EXPECT_FALSE(mesh->GetPolygonVertexElementValue(colours, 0, 1, v, false));
    EXPECT_TRUE(mesh->GetPolygonVertexElementValue(colours, 0, 1, v, true));
    EXPECT_EQ(v[0], 0.25);
    // An index past the items is no item at all; UVs are not four doubles.
    EXPECT_FALSE(mesh->GetPolygonVertexElementValue(colours, 0, 2, v, true));
    EXPECT_FALSE(mesh->GetPolygonVertexElementValue(uv, 0, 0, v, true));
    // A polygon vertex that is not there, or an element mapped all-same or by
    // edge, forms no index: missing, accepted only on request.
    colours->GetIndexArray().SetAt(0, 0);
    for (int polygon : {1, -1}) {
        EXPECT_FALSE(mesh->GetPolygonVertexElementValue(colours, polygon, 0, v, false));
        EXPECT_TRUE(mesh->GetPolygonVertexElementValue(colours, polygon, 0, v, true));
    }
    int index = 7;
    for (auto mode : {FbxLayerElement::eAllSame, FbxLayerElement::eByEdge}) {
        colours->SetMappingMode(mode);
        EXPECT_FALSE(mesh->GetPolygonVertexElementIndex(colours, 0, 0, index));
        EXPECT_EQ(index, -1);
        EXPECT_FALSE(mesh->GetPolygonVertexElementValue(colours, 0, 0, v, false));
        EXPECT_TRUE(mesh->GetPolygonVertexElementValue(colours, 0, 0, v, true));
    }
    EXPECT_EQ(v[0], 0.25);
    // Each control point costs 32 bytes.
    const int before = mesh->MemoryUsage();
    mesh->SetControlPointCount(5);
    EXPECT_EQ(mesh->MemoryUsage(), before + 64);
}

TEST(Mesh, BadPolygonsAreFoundAndRemoved) {
    Manager M;
    FbxMesh* mesh =
        MakeMesh(M.m, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {5, 5, 5}}, {{0, 1, 1}, {0, 1}, {0, 1, 2}, {2, 1, 9}});
    FbxArray<int> bad;
    EXPECT_TRUE(mesh->FindBadPolygons(bad));
    ASSERT_EQ(bad.GetCount(), 3);
    EXPECT_EQ(bad[0], 0);
    EXPECT_EQ(bad[1], 1);
    EXPECT_EQ(bad[2], 3);
    EXPECT_TRUE(mesh->HasBadPolygons());
    EXPECT_EQ(mesh->RemoveBadPolygons(), 3);
    ASSERT_EQ(mesh->GetPolygonCount(), 1);
    EXPECT_EQ(mesh->GetPolygonVertexCount(), 3);
    EXPECT_EQ(mesh->GetPolygonVertex(0, 2), 2);
    EXPECT_FALSE(mesh->HasBadPolygons());
    EXPECT_EQ(mesh->RemovePolygon(1), -1);
}

TEST(Mesh, RemovingAPolygonKeepsSharedEdgesAndMaterials) {
    Manager M;
    FbxMesh* mesh =
        MakeMesh(M.m, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}}, {{0, 1, 2, 3}, {3, 2, 4, 5}});
    mesh->BuildMeshEdgeArray();
    mesh->InitMaterialIndices(FbxLayerElement::eByPolygon);
    FbxLayerElementMaterial* mat = mesh->GetElementMaterial(0);
    mat->GetIndexArray().SetAt(0, 4);
    mat->GetIndexArray().SetAt(1, 7);
    FbxLayerElementUV* uv = mesh->CreateElementUV("uv");
    uv->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    for (int i = 0; i < 8; i++) uv->GetDirectArray().Add(FbxVector2(i, 0));
    EXPECT_EQ(mesh->RemovePolygon(0), 0);
    ASSERT_EQ(mesh->GetPolygonCount(), 1);
    EXPECT_EQ(mesh->GetPolygonVertexIndex(0), 0);
    ASSERT_EQ(mat->GetIndexArray().GetCount(), 1);
    EXPECT_EQ(mat->GetIndexArray().GetAt(0), 7);
    ASSERT_EQ(uv->GetDirectArray().GetCount(), 4);
    EXPECT_EQ(uv->GetDirectArray().GetAt(0)[0], 4.0);
    // The shared side 2-3 now starts in the remaining quad; its three
    // other sides are the quad's own edges.
    ASSERT_EQ(mesh->GetMeshEdgeCount(), 4);
    bool reversed;
    EXPECT_GE(mesh->GetMeshEdgeIndex(2, 3, reversed), 0);
    EXPECT_EQ(mesh->GetMeshEdgeIndex(0, 1, reversed), -1);
}

// A removed polygon takes its user data with it, whatever the mapping:
// from every column of values, or from the index array in the index modes.
TEST(Mesh, RemovingAPolygonShortensItsUserData) {
    using E = FbxLayerElement;
    struct Case {
        const char* what;
        E::EMappingMode mapping;
        E::EReferenceMode reference;
        int before, after;  // values (direct) or indices kept
        int first_kept;     // the first value or index left
    };
    // The quads' eight corners and their seven edges (the shared one kept).
    const Case cases[] = {
        {"by polygon", E::eByPolygon, E::eDirect, 2, 1, 1},
        {"by polygon vertex", E::eByPolygonVertex, E::eDirect, 8, 4, 4},
        {"by polygon vertex, indexed", E::eByPolygonVertex, E::eIndexToDirect, 8, 4, 4},
        {"by polygon, indexed", E::eByPolygon, E::eIndex, 2, 1, 1},
        {"by edge, indexed", E::eByEdge, E::eIndexToDirect, 7, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Manager M;
        FbxMesh* mesh = MakeTwoQuadsWithEdges(M.m);
        ASSERT_EQ(mesh->GetMeshEdgeCount(), 7);
        FbxLayerElementUserData* user =
            FbxLayerElementUserData::Create(mesh, "U", 1, {eFbxDouble, eFbxInt}, {"heat", "count"});
        ASSERT_NE(user, nullptr);
        user->SetMappingMode(c.mapping);
        user->SetReferenceMode(c.reference);
        const bool indexed = c.reference != E::eDirect;
        user->ResizeAllDirectArrays(indexed ? 3 : c.before);
        for (int i = 0; i < c.before; i++) {
            if (indexed) {
                user->GetIndexArray().Add(i);
            } else {
                (*user->GetDirectArray(0))[i] = i;
                (*user->GetDirectArray(1))[i] = 10 * i;
            }
        }
        mesh->GetLayer(0)->SetUserData(user);
        EXPECT_EQ(mesh->RemovePolygon(0), 0);
        if (indexed) {
            ASSERT_EQ(user->GetIndexArray().GetCount(), c.after);
            EXPECT_EQ(user->GetIndexArray().GetAt(0), c.first_kept);
            EXPECT_EQ(user->GetDirectArray(0)->size(), 3u);
        } else {
            for (int column : {0, 1}) {
                ASSERT_EQ(user->GetDirectArray(column)->size(), (size_t)c.after);
                EXPECT_EQ((*user->GetDirectArray(column))[0], (column ? 10 : 1) * c.first_kept);
            }
        }
    }
}

// Elements mapped by edge: smoothing, visibility and edge crease lose the
// removed polygon's own edges (from the index array in index-to-direct mode
// only); other kinds mapped by edge are left as they are.
TEST(Mesh, RemovingAPolygonShortensOnlyTheEdgeKindsMappedByEdge) {
    using E = FbxLayerElement;
    struct Case {
        const char* what;
        E::EType type;
        E::EReferenceMode reference;
        int direct_after, index_after;  // of seven entries each
    };
    const Case cases[] = {
        {"smoothing", E::eSmoothing, E::eDirect, 4, 7},
        {"smoothing, index to direct", E::eSmoothing, E::eIndexToDirect, 7, 4},
        {"smoothing, index", E::eSmoothing, E::eIndex, 4, 7},
        {"visibility", E::eVisibility, E::eDirect, 4, 7},
        {"edge crease", E::eEdgeCrease, E::eDirect, 4, 7},
        {"normals", E::eNormal, E::eDirect, 7, 7},
        {"materials, index to direct", E::eMaterial, E::eIndexToDirect, 7, 7},
        {"vertex colours, index to direct", E::eVertexColor, E::eIndexToDirect, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Manager M;
        FbxMesh* mesh = MakeTwoQuadsWithEdges(M.m);
        ASSERT_EQ(mesh->GetMeshEdgeCount(), 7);
        FbxLayer* layer = mesh->GetLayer(mesh->CreateLayer());
        FbxLayerElement* e = layer->CreateLayerElementOfType(c.type);
        ASSERT_NE(e, nullptr);
        e->SetMappingMode(E::eByEdge);
        e->SetReferenceMode(c.reference);
        FbxLayerElementArrayTemplate<int>* index = e->IndexArray();
        ASSERT_NE(index, nullptr);
        for (int i = 0; i < 7; i++) index->Add(i);
        // The direct array through the element's own type.
        auto direct_count = [&]() -> int {
            switch (c.type) {
            case E::eSmoothing: return static_cast<FbxLayerElementSmoothing*>(e)->GetDirectArray().GetCount();
            case E::eVisibility: return static_cast<FbxLayerElementVisibility*>(e)->GetDirectArray().GetCount();
            case E::eEdgeCrease: return static_cast<FbxLayerElementCrease*>(e)->GetDirectArray().GetCount();
            case E::eNormal: return static_cast<FbxLayerElementNormal*>(e)->GetDirectArray().GetCount();
            case E::eMaterial: return static_cast<FbxLayerElementMaterial*>(e)->GetDirectArray().GetCount();
            default: return static_cast<FbxLayerElementVertexColor*>(e)->GetDirectArray().GetCount();
            }
        };
        for (int i = 0; i < 7; i++) {
            switch (c.type) {
            case E::eSmoothing: static_cast<FbxLayerElementSmoothing*>(e)->GetDirectArray().Add(i); break;
            case E::eVisibility: static_cast<FbxLayerElementVisibility*>(e)->GetDirectArray().Add(true); break;
            case E::eEdgeCrease: static_cast<FbxLayerElementCrease*>(e)->GetDirectArray().Add(0.5); break;
            case E::eNormal: static_cast<FbxLayerElementNormal*>(e)->GetDirectArray().Add(FbxVector4(0, 0, 1)); break;
            case E::eMaterial: static_cast<FbxLayerElementMaterial*>(e)->GetDirectArray().Add((FbxObject*)mesh); break;
            default: static_cast<FbxLayerElementVertexColor*>(e)->GetDirectArray().Add(FbxColor(1, 1, 1, 1));
            }
        }
        EXPECT_EQ(mesh->RemovePolygon(0), 0);
        EXPECT_EQ(direct_count(), c.direct_after);
        EXPECT_EQ(index->GetCount(), c.index_after);
    }
}

TEST(Mesh, PolygonBuildingWritesMaterialAndUVIndices) {
    Manager M;
    FbxMesh* mesh = FbxMesh::Create(M.m, "m");
    mesh->InitControlPoints(4);
    mesh->BeginPolygon(0);
    mesh->InitMaterialIndices(FbxLayerElement::eByPolygon);
    mesh->InitTextureUVIndices(FbxLayerElement::eByPolygonVertex);
    mesh->GetPolygonVertices();
    for (int v : {0, 1, 2}) mesh->AddPolygon(v, v + 10);
    mesh->BeginPolygon(3);
    for (int v : {0, 2, 3}) mesh->AddPolygon(v, v + 20);
    FbxLayerElementArrayTemplate<int>* materials = nullptr;
    ASSERT_TRUE(mesh->GetMaterialIndices(&materials));
    ASSERT_EQ(materials->GetCount(), 2);
    EXPECT_EQ(materials->GetAt(1), 3);
    EXPECT_EQ(mesh->GetTextureUVIndex(1, 2), 23);
    EXPECT_EQ(mesh->GetTextureUVIndex(0, 1), 11);
    EXPECT_EQ(mesh->GetTextureUVIndex(2, 0), -1);
    // Materials mapped by polygon and read through the polygon model.
    int index = -1;
    EXPECT_TRUE(mesh->GetPolygonVertexElementIndex(mesh->GetElementMaterial(0), 1, 0, index));
    EXPECT_EQ(index, 3);
    // Textures by polygon take the index given when the polygon opens.
    EXPECT_TRUE(mesh->InitTextureIndices(FbxLayerElement::eByPolygon));
    mesh->BeginPolygon(-1, 6);
    for (int v : {1, 2, 3}) mesh->AddPolygon(v);
    FbxLayerElementArrayTemplate<int>* textures = nullptr;
    ASSERT_TRUE(mesh->GetTextureIndices(&textures));
    ASSERT_EQ(textures->GetCount(), 3);
    EXPECT_EQ(textures->GetAt(0), 0);
    EXPECT_EQ(textures->GetAt(2), 6);
    EXPECT_FALSE(mesh->GetTextureIndices(&textures, FbxLayerElement::eTextureBump));
    mesh->SetPreviewDivisionLevels(-3);
    EXPECT_EQ(mesh->GetPreviewDivisionLevels(), 0);
}

TEST(Geometry, DeformersByTypeAndShapes) {
    Manager M;
    FbxMesh* mesh = FbxMesh::Create(M.m, "m");
    FbxSkin* skin = FbxSkin::Create(M.m, "skin");
    FbxBlendShape* b1 = FbxBlendShape::Create(M.m, "b1");
    FbxBlendShape* b2 = FbxBlendShape::Create(M.m, "b2");
    EXPECT_EQ(mesh->AddDeformer(nullptr), -1);
    EXPECT_EQ(mesh->AddDeformer(skin), 0);
    EXPECT_EQ(mesh->AddDeformer(b1), 1);
    EXPECT_EQ(mesh->AddDeformer(b2), 2);
    EXPECT_EQ(mesh->GetDeformerCount(), 3);
    EXPECT_EQ(mesh->GetDeformerCount(FbxDeformer::eBlendShape), 2);
    FbxStatus status;
    EXPECT_EQ(mesh->GetDeformer(1, FbxDeformer::eBlendShape, &status), b2);
    EXPECT_EQ(mesh->GetDeformer(2, FbxDeformer::eBlendShape, &status), nullptr);
    EXPECT_EQ(status.GetCode(), FbxStatus::eFailure);
    EXPECT_STREQ(status.GetErrorString(), "Cannot retrieve deformer");
    EXPECT_EQ(mesh->GetDeformerAt(3, &status), nullptr);
    EXPECT_EQ(status.GetCode(), FbxStatus::eIndexOutOfRange);

    // Target shapes with their full-deformation weights, in order.
    FbxBlendShapeChannel* ch = FbxBlendShapeChannel::Create(M.m, "ch");
    EXPECT_TRUE(b1->AddBlendShapeChannel(ch));
    FbxShape* s100 = FbxShape::Create(M.m, "s100");
    FbxShape* s50 = FbxShape::Create(M.m, "s50");
    EXPECT_FALSE(mesh->AddShape(0, 0, nullptr, 100, &status));
    EXPECT_EQ(status.GetCode(), FbxStatus::eInvalidParameter);
    EXPECT_FALSE(mesh->AddShape(0, 1, s100, 100, &status));
    EXPECT_EQ(status.GetCode(), FbxStatus::eIndexOutOfRange);
    EXPECT_TRUE(mesh->AddShape(0, 0, s100, 100, &status));
    EXPECT_TRUE(mesh->AddShape(0, 0, s50, 50, &status));
    EXPECT_EQ(mesh->GetShapeCount(), 2);
    EXPECT_EQ(mesh->GetShape(1), s50);
    EXPECT_EQ(ch->GetTargetShapeFullWeights()[0], 100.0);
    EXPECT_EQ(ch->GetTargetShapeFullWeights()[1], 50.0);
    EXPECT_EQ(s100->GetBaseGeometry(), mesh);
    EXPECT_EQ(ch->DeformPercent.Get(), 0.0);

    EXPECT_EQ(mesh->RemoveDeformer(0), skin);
    EXPECT_EQ(mesh->GetDeformerCount(FbxDeformer::eSkin), 0);
    EXPECT_STREQ(skin->GetName(), "skin");

    EXPECT_STREQ(FbxGeometry::GetNumberedShapeName(0).Buffer(), "Shape 01 (Shape)");
    EXPECT_STREQ(FbxGeometry::GetNumberedShapeName(11).Buffer(), "Shape 12 (Shape)");
    EXPECT_STREQ(FbxGeometry::GetSuffixedShapeName("Smile ").Buffer(), "Smile (Shape)");
    EXPECT_STREQ(FbxGeometry::GetSuffixedShapeName("Smile (Shape)").Buffer(), "Smile (Shape)");
}

TEST(Geometry, PivotMovesPointsNotNormals) {
    Manager M;
    FbxMesh* mesh = MakeCube(M.m);
    FbxAMatrix id;
    EXPECT_TRUE(mesh->GetPivot(id).IsIdentity());
    mesh->CreateLayer();
    mesh->GenerateNormals(true);
    const FbxVector4 n0 = mesh->GetElementNormal(0)->GetDirectArray().GetAt(0);
    FbxAMatrix t;
    t.SetT(FbxVector4(10, 0, 0));
    mesh->SetPivot(t);
    mesh->ApplyPivot();
    EXPECT_EQ(mesh->GetControlPointAt(1)[0], 11.0);
    ExpectNear(mesh->GetElementNormal(0)->GetDirectArray().GetAt(0), n0, "normal", 0);
    // An identity pivot is not copied into a geometry without one.
    FbxMesh* other = FbxMesh::Create(M.m, "other");
    FbxMesh* plain = FbxMesh::Create(M.m, "plain");
    other->CopyPivot(*plain);
    EXPECT_FALSE(other->HasPivot());
}

TEST(Skin, ClustersCopyAndClone) {
    Manager M;
    FbxNode* bone = FbxNode::Create(M.m, "bone");
    FbxSkin* skin = FbxSkin::Create(M.m, "skin");
    FbxCluster* c = FbxCluster::Create(M.m, "c");
    EXPECT_EQ(c->GetLinkMode(), FbxCluster::eAdditive);
    c->SetLink(bone);
    c->SetLinkMode(FbxCluster::eTotalOne);
    c->AddControlPointIndex(3, 0.25);
    c->AddControlPointIndex(5, 0.75);
    FbxAMatrix m(FbxVector4(1, 2, 3), FbxVector4(0, 0, 90), FbxVector4(2, 2, 2));
    c->SetTransformLinkMatrix(m);
    ASSERT_TRUE(skin->AddCluster(c));
    skin->SetSkinningType(FbxSkin::eDualQuaternion);
    EXPECT_EQ(skin->GetClusterCount(), 1);
    EXPECT_EQ(skin->GetCluster(0)->GetLink(), bone);
    EXPECT_STREQ(c->GetLinkName(), "bone");

    FbxSkin* clone = FbxCast<FbxSkin>(skin->Clone());
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(clone->GetClusterCount(), 1);
    FbxCluster* cc = clone->GetCluster(0);
    EXPECT_NE(cc, c);
    EXPECT_EQ(cc->GetLink(), bone);
    EXPECT_EQ(cc->GetLinkMode(), FbxCluster::eTotalOne);
    ASSERT_EQ(cc->GetControlPointIndicesCount(), 2);
    EXPECT_EQ(cc->GetControlPointIndices()[1], 5);
    EXPECT_EQ(cc->GetControlPointWeights()[0], 0.25);
    FbxAMatrix got;
    EXPECT_TRUE(cc->GetTransformLinkMatrix(got) == m);
    EXPECT_EQ(clone->GetSkinningType(), FbxSkin::eDualQuaternion);

    c->SetControlPointCount(-1);
    EXPECT_EQ(c->GetControlPointIndicesCount(), 2);
    c->SetControlPointCount(0);
    EXPECT_EQ(c->GetControlPointIndices(), nullptr);
    c->Reset();
    EXPECT_EQ(c->GetLink(), nullptr);
}

// A copy keeps the clusters the target had and appends copies of the
// source's, with the source's settings and blend weights.
TEST(Skin, CopyAppendsCopiesOfTheSourceClusters) {
    Manager M;
    FbxSkin* fresh = FbxSkin::Create(M.m, "fresh");
    EXPECT_EQ(fresh->GetSkinningType(), FbxSkin::eRigid);
    EXPECT_EQ(fresh->GetDeformAccuracy(), 50.0);
    EXPECT_EQ(fresh->GetBlendIndices(), nullptr);

    FbxNode* bone = FbxNode::Create(M.m, "bone");
    FbxSkin* source = FbxSkin::Create(M.m, "source");
    for (const char* name : {"a", "b"}) {
        FbxCluster* c = FbxCluster::Create(M.m, name);
        c->SetLink(bone);
        c->AddControlPointIndex(1, 0.5);
        source->AddCluster(c);
    }
    source->SetSkinningType(FbxSkin::eBlend);
    source->SetDeformAccuracy(12.5);
    source->SetBlendWeightCount(2);
    source->GetBlendIndices()[1] = 7;
    source->GetBlendWeights()[1] = 0.25;
    source->SetBlendWeightCount(-1);
    EXPECT_EQ(source->GetBlendIndexCount(), 2);

    FbxSkin* target = FbxSkin::Create(M.m, "target");
    FbxCluster* own = FbxCluster::Create(M.m, "own");
    target->AddCluster(own);
    target->Copy(*source);
    ASSERT_EQ(target->GetClusterCount(), 3);
    EXPECT_EQ(target->GetCluster(0), own);
    for (int i = 1; i < 3; i++) {
        FbxCluster* c = target->GetCluster(i);
        EXPECT_NE(c, source->GetCluster(i - 1));
        EXPECT_EQ(c->GetLink(), bone);
        ASSERT_EQ(c->GetControlPointIndicesCount(), 1);
        EXPECT_EQ(c->GetControlPointWeights()[0], 0.5);
    }
    EXPECT_EQ(source->GetClusterCount(), 2);
    EXPECT_EQ(target->GetSkinningType(), FbxSkin::eBlend);
    EXPECT_EQ(target->GetDeformAccuracy(), 12.5);
    ASSERT_EQ(target->GetBlendIndexCount(), 2);
    EXPECT_EQ(target->GetBlendIndices()[1], 7);
    EXPECT_EQ(target->GetBlendWeights()[1], 0.25);
}

// The matrix getters give the stored matrix rebuilt from its translation,
// rotation and scaling: an affine matrix comes back as it was (a mirrored
// one too), a sheared one without its shear.
TEST(Skin, ClusterMatricesComeBackRebuiltFromTheirParts) {
    Manager M;
    FbxCluster* c = FbxCluster::Create(M.m, "c");
    FbxAMatrix got;
    for (FbxAMatrix& (FbxCluster::*get)(FbxAMatrix&) const :
         {&FbxCluster::GetTransformMatrix, &FbxCluster::GetTransformLinkMatrix,
          &FbxCluster::GetTransformAssociateModelMatrix, &FbxCluster::GetTransformParentMatrix})
        EXPECT_TRUE((c->*get)(got) == FbxAMatrix());
    EXPECT_FALSE(c->IsTransformParentSet());

    const FbxAMatrix mirrored(FbxVector4(1, 2, 3), FbxVector4(10, 20, 30), FbxVector4(-2, 1, 3));
    c->SetTransformLinkMatrix(mirrored);
    c->GetTransformLinkMatrix(got);
    for (int r = 0; r < 4; r++)
        for (int k = 0; k < 4; k++) EXPECT_NEAR(got.Get(r, k), mirrored.Get(r, k), 1e-9) << r << " " << k;

    FbxAMatrix sheared(FbxVector4(4, 5, 6), FbxVector4(0, 0, 0), FbxVector4(1, 1, 1));
    sheared.mData[1][0] = 0.5;  // the y axis leans towards x
    c->SetTransformMatrix(sheared);
    c->GetTransformMatrix(got);
    FbxAMatrix plain;
    plain.SetTRS(sheared.GetT(), sheared.GetR(), sheared.GetS());
    for (int r = 0; r < 4; r++)
        for (int k = 0; k < 4; k++) EXPECT_NEAR(got.Get(r, k), plain.Get(r, k), 1e-12) << r << " " << k;
    EXPECT_NEAR(got.Get(1, 0) * got.Get(0, 0) + got.Get(1, 1) * got.Get(0, 1) + got.Get(1, 2) * got.Get(0, 2), 0, 1e-9);
    c->SetTransformParentMatrix(sheared);
    EXPECT_TRUE(c->IsTransformParentSet());
    FbxCluster* copy = FbxCluster::Create(M.m, "copy");
    copy->Copy(*c);
    EXPECT_TRUE(copy->IsTransformParentSet());
    FbxAMatrix copied;
    EXPECT_TRUE(copy->GetTransformMatrix(copied) == c->GetTransformMatrix(got));
    c->Reset();
    EXPECT_FALSE(c->IsTransformParentSet());
}

// A deep clone given a clone set notes there each sub-object it cloned with
// its clone (source clones, external destinations, deep), and leaves an
// object the set already knew as it was.
TEST(Skin, CloneNotesItsClustersInTheCloneSet) {
    Manager M;
    FbxSkin* skin = FbxSkin::Create(M.m, "skin");
    FbxCluster* first = FbxCluster::Create(M.m, "first");
    FbxCluster* second = FbxCluster::Create(M.m, "second");
    skin->AddCluster(first);
    skin->AddCluster(second);
    FbxCloneSet set;
    set.emplace(second, FbxCloneSetElement(FbxCloneSetElement::eSourceConnection, 0, FbxObject::eReferenceClone));

    FbxSkin* clone = FbxCast<FbxSkin>(skin->Clone(FbxObject::eDeepClone, nullptr, &set));
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(clone->GetClusterCount(), 2);
    ASSERT_EQ(set.size(), 2u);
    const FbxCloneSetElement& noted = set.at(first);
    EXPECT_EQ(noted.mObjectClone, clone->GetCluster(0));
    EXPECT_EQ(noted.mSrcPolicy, FbxCloneSetElement::eSourceClones);
    EXPECT_EQ(noted.mExternalDstPolicy, FbxCloneSetElement::eExternalDestinations);
    EXPECT_EQ(noted.mType, FbxObject::eDeepClone);
    const FbxCloneSetElement& known = set.at(second);
    EXPECT_EQ(known.mObjectClone, nullptr);
    EXPECT_EQ(known.mSrcPolicy, FbxCloneSetElement::eSourceConnection);
    EXPECT_EQ(known.mType, FbxObject::eReferenceClone);
    EXPECT_EQ(set.count(skin), 0u);

    // A reference clone is the plain object clone: nothing is noted.
    FbxCloneSet untouched;
    FbxSkin* reference = FbxCast<FbxSkin>(skin->Clone(FbxObject::eReferenceClone, nullptr, &untouched));
    ASSERT_NE(reference, nullptr);
    EXPECT_TRUE(untouched.empty());
}

// Cloning a skinned mesh through the clone manager: the set ends with the
// mesh's skin and its clusters, each mapped to the clone the mesh's own
// clone holds.
TEST(Skin, CloneManagerNotesTheSkinAndClustersOfAClonedMesh) {
    Manager M;
    FbxMesh* mesh = MakeCube(M.m);
    FbxSkin* skin = FbxSkin::Create(M.m, "skin");
    FbxCluster* cluster = FbxCluster::Create(M.m, "cluster");
    cluster->AddControlPointIndex(2, 1.0);
    skin->AddCluster(cluster);
    mesh->AddDeformer(skin);

    FbxCloneSet set;
    FbxMesh* clone = FbxCast<FbxMesh>(FbxCloneManager::Clone(mesh, &set));
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone, mesh);
    FbxSkin* cloned_skin = FbxCast<FbxSkin>(clone->GetDeformer(0, FbxDeformer::eSkin));
    ASSERT_NE(cloned_skin, nullptr);
    EXPECT_NE(cloned_skin, skin);
    ASSERT_EQ(cloned_skin->GetClusterCount(), 1);
    ASSERT_EQ(set.count(skin), 1u);
    EXPECT_EQ(set.at(skin).mObjectClone, cloned_skin);
    ASSERT_EQ(set.count(cluster), 1u);
    EXPECT_EQ(set.at(cluster).mObjectClone, cloned_skin->GetCluster(0));
    // The clones stay among themselves: the source skin keeps its mesh and
    // cluster only.
    EXPECT_EQ(skin->GetDstObjectCount(), 1);
    EXPECT_EQ(skin->GetClusterCount(), 1);
    EXPECT_EQ(cluster->GetDstObjectCount(), 1);
}

// Blend shapes note their channels, channels their target shapes, and a
// shape itself.
TEST(BlendShapes, CloneNotesChannelsAndShapesInTheCloneSet) {
    Manager M;
    FbxBlendShape* b = FbxBlendShape::Create(M.m, "b");
    FbxBlendShapeChannel* ch = FbxBlendShapeChannel::Create(M.m, "ch");
    FbxShape* shape = FbxShape::Create(M.m, "shape");
    b->AddBlendShapeChannel(ch);
    ch->AddTargetShape(shape);

    FbxCloneSet set;
    auto* clone = FbxCast<FbxBlendShape>(b->Clone(FbxObject::eDeepClone, nullptr, &set));
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(set.count(ch), 1u);
    EXPECT_EQ(set.at(ch).mObjectClone, clone->GetBlendShapeChannel(0));
    EXPECT_EQ(set.count(shape), 0u);

    FbxCloneSet channel_set;
    auto* channel = FbxCast<FbxBlendShapeChannel>(ch->Clone(FbxObject::eDeepClone, nullptr, &channel_set));
    ASSERT_NE(channel, nullptr);
    ASSERT_EQ(channel_set.size(), 1u);
    EXPECT_EQ(channel_set.at(shape).mObjectClone, channel->GetTargetShape(0));

    FbxCloneSet shape_set;
    FbxObject* shape_clone = shape->Clone(FbxObject::eDeepClone, nullptr, &shape_set);
    ASSERT_NE(shape_clone, nullptr);
    EXPECT_EQ(shape_set.at(shape).mObjectClone, shape_clone);
}

TEST(BlendShapes, CopyAndCloneMakeNewTargetsWithTheirWeights) {
    Manager M;
    FbxBlendShape* b = FbxBlendShape::Create(M.m, "b");
    FbxBlendShapeChannel* ch = FbxBlendShapeChannel::Create(M.m, "ch");
    b->AddBlendShapeChannel(ch);
    FbxShape* s30 = FbxShape::Create(M.m, "s30");
    FbxShape* s70 = FbxShape::Create(M.m, "s70");
    s70->SetControlPointAt(FbxVector4(1, 2, 3), 0);
    s70->AddControlPointIndex(4);
    EXPECT_FALSE(ch->AddTargetShape(nullptr));
    ch->AddTargetShape(s30, 30);
    ch->AddTargetShape(s70, 70);
    ch->DeformPercent.Set(25.0);
    FbxBlendShape* copy = FbxBlendShape::Create(M.m, "copy");
    copy->Copy(*b);
    FbxBlendShape* clone = FbxCast<FbxBlendShape>(b->Clone());
    for (FbxBlendShape* other : {copy, clone}) {
        ASSERT_NE(other, nullptr);
        ASSERT_EQ(other->GetBlendShapeChannelCount(), 1);
        FbxBlendShapeChannel* c = other->GetBlendShapeChannel(0);
        EXPECT_NE(c, ch);
        ASSERT_EQ(c->GetTargetShapeCount(), 2);
        EXPECT_NE(c->GetTargetShape(1), s70);
        EXPECT_EQ(c->GetTargetShapeFullWeights()[0], 30.0);
        EXPECT_EQ(c->GetTargetShapeFullWeights()[1], 70.0);
        EXPECT_EQ(c->DeformPercent.Get(), 25.0);
        EXPECT_EQ(c->GetTargetShape(1)->GetControlPointAt(0)[2], 3.0);
        EXPECT_EQ(c->GetTargetShape(1)->GetControlPointIndices()[0], 4);
    }
    EXPECT_EQ(ch->RemoveTargetShape(s30), s30);
    EXPECT_EQ(ch->GetTargetShapeFullWeights()[0], 70.0);
    EXPECT_EQ(ch->RemoveTargetShape(s30), nullptr);
}

// A blend shape copied onto one that has channels holds the source's only;
// resetting lets every channel (and a channel every target) go.
TEST(BlendShapes, CopyReplacesTheChannelsAndResetEmpties) {
    Manager M;
    FbxBlendShape* source = FbxBlendShape::Create(M.m, "source");
    FbxBlendShapeChannel* kept = FbxBlendShapeChannel::Create(M.m, "kept");
    source->AddBlendShapeChannel(kept);
    kept->AddTargetShape(FbxShape::Create(M.m, "t"), 50);

    FbxBlendShape* target = FbxBlendShape::Create(M.m, "target");
    FbxBlendShapeChannel* old_a = FbxBlendShapeChannel::Create(M.m, "a");
    FbxBlendShapeChannel* old_b = FbxBlendShapeChannel::Create(M.m, "b");
    target->AddBlendShapeChannel(old_a);
    target->AddBlendShapeChannel(old_b);
    target->Copy(*source);
    ASSERT_EQ(target->GetBlendShapeChannelCount(), 1);
    EXPECT_STREQ(target->GetBlendShapeChannel(0)->GetName(), "kept");
    EXPECT_EQ(old_a->GetBlendShapeDeformer(), nullptr);

    // A channel copied onto one with targets holds the source's targets only.
    FbxShape* stale = FbxShape::Create(M.m, "stale");
    old_a->AddTargetShape(stale, 10);
    old_a->AddTargetShape(FbxShape::Create(M.m, "stale2"), 20);
    old_a->Copy(*kept);
    ASSERT_EQ(old_a->GetTargetShapeCount(), 1);
    EXPECT_NE(old_a->GetTargetShape(0), stale);
    EXPECT_EQ(old_a->GetTargetShapeFullWeights()[0], 50.0);

    old_a->DeformPercent.Set(40.0);
    old_a->Reset();
    EXPECT_EQ(old_a->GetTargetShapeCount(), 0);
    EXPECT_EQ(old_a->GetTargetShapeFullWeights(), nullptr);
    EXPECT_EQ(old_a->DeformPercent.Get(), 0.0);
    source->AddBlendShapeChannel(old_b);
    source->Reset();
    EXPECT_EQ(source->GetBlendShapeChannelCount(), 0);
    EXPECT_EQ(kept->GetBlendShapeDeformer(), nullptr);
}

TEST(LayerContainer, LayersOfTypeMaterialsAndTextures) {
    Manager M;
    FbxMesh* mesh = FbxMesh::Create(M.m, "m");
    EXPECT_EQ(mesh->GetLayer(0), nullptr);
    EXPECT_EQ(mesh->CreateLayer(), 0);
    mesh->GetLayer(0)->CreateLayerElementOfType(FbxLayerElement::eNormal);
    // A plain element counts only without the UV flag, but is found with it.
    EXPECT_EQ(mesh->GetLayerCountOfType(FbxLayerElement::eNormal, true), 0);
    EXPECT_EQ(mesh->GetLayerCountOfType(FbxLayerElement::eNormal), 1);
    EXPECT_EQ(mesh->GetLayerOfType(0, FbxLayerElement::eNormal, true), mesh->GetLayer(0));
    EXPECT_EQ(mesh->GetLayerOfType(1, FbxLayerElement::eNormal), nullptr);

    // Direct materials become index-to-direct with identity indices.
    FbxLayerElementMaterial* mat = mesh->CreateElementMaterial();
    for (int i = 0; i < 3; i++) mat->GetDirectArray().Add(FbxSurfaceLambert::Create(M.m, "x"));
    EXPECT_TRUE(mesh->ConvertDirectToIndexToDirect(0));
    ASSERT_EQ(mat->GetIndexArray().GetCount(), 3);
    for (int i = 0; i < 3; i++) EXPECT_EQ(mat->GetIndexArray().GetAt(i), i);
    EXPECT_FALSE(mesh->ConvertDirectToIndexToDirect(0));

    FbxNode* node = FbxNode::Create(M.m, "node");
    node->SetNodeAttribute(mesh);
    FbxSurfacePhong* red = FbxSurfacePhong::Create(M.m, "red");
    node->ConnectSrcObject(FbxSurfaceLambert::Create(M.m, "blue"));
    node->ConnectSrcObject(red);
    EXPECT_EQ(mesh->GetNodeMaterialCount(), 2);
    EXPECT_EQ(mesh->GetNodeMaterial(1), red);
    EXPECT_EQ(mesh->GetNodeMaterialIndex("red"), 1);
    EXPECT_EQ(mesh->GetNodeMaterialIndex("Red"), -1);

    // Textures in index mode: as many as the distinct indices, at most the
    // node's textures.
    FbxLayerElementTexture* tex = FbxLayerElementTexture::Create(mesh, "");
    mesh->GetLayer(0)->SetTextures(FbxLayerElement::eTextureDiffuse, tex);
    tex->SetReferenceMode(FbxLayerElement::eIndex);
    for (int i : {0, 2, 2, 1}) tex->GetIndexArray().Add(i);
    FbxFileTexture* a = FbxFileTexture::Create(M.m, "a");
    node->ConnectSrcObject(a);
    node->ConnectSrcObject(FbxFileTexture::Create(M.m, "b"));
    EXPECT_EQ(mesh->GetLayerTextureCount(0, FbxLayerElement::eTextureDiffuse), 2);
    EXPECT_EQ(mesh->GetLayerTexture(0, 0, FbxLayerElement::eTextureDiffuse), a);
    tex->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    tex->GetDirectArray().Add(a);
    EXPECT_EQ(mesh->GetLayerTextureCount(0, FbxLayerElement::eTextureDiffuse), 1);
    EXPECT_EQ(mesh->GetLayerTextureIndex("a", 0, FbxLayerElement::eTextureDiffuse), 0);
    EXPECT_EQ(mesh->GetLayerTextureIndex(nullptr, 0, FbxLayerElement::eTextureDiffuse), -1);
    EXPECT_EQ(mesh->GetLayerTexture(1, 0, FbxLayerElement::eTextureDiffuse), nullptr);
    EXPECT_EQ(mesh->GetLayerTextureCount(0, FbxLayerElement::eTextureBump), 0);

    // Copying layers replaces them all.
    FbxMesh* other = FbxMesh::Create(M.m, "o");
    for (int i = 0; i < 3; i++) other->CreateLayer();
    mesh->CreateLayer();
    other->CopyLayers(*mesh);
    EXPECT_EQ(other->GetLayerCount(), 2);
    EXPECT_EQ(other->GetElementMaterial(0)->GetIndexArray().GetCount(), 3);
    EXPECT_NE(other->GetElementMaterial(0), mat);
}

TEST(TrimNurbsSurface, RegionsFromBoundaries) {
    Manager M;
    FbxTrimNurbsSurface* t = FbxTrimNurbsSurface::Create(M.m, "t");
    EXPECT_EQ(t->GetBoundaryCount(0), -1);
    EXPECT_EQ(t->GetControlPointsCount(), 0);
    FbxStatus status;
    EXPECT_EQ(t->GetControlPoints(&status), nullptr);
    EXPECT_EQ(status.GetCode(), FbxStatus::eFailure);
    FbxBoundary* b[5];
    const bool outer[5] = {false, false, false, true, false};  // the first is made outer
    for (int i = 0; i < 5; i++) {
        b[i] = FbxBoundary::Create(M.m, "b");
        b[i]->OuterBoundary.Set(outer[i]);
        t->AddBoundary(b[i]);
    }
    t->RebuildRegions();
    EXPECT_TRUE(b[0]->OuterBoundary.Get());
    ASSERT_EQ(t->GetTrimRegionCount(), 2);
    EXPECT_EQ(t->GetBoundaryCount(0), 3);
    EXPECT_EQ(t->GetBoundaryCount(1), 2);
    EXPECT_EQ(t->GetBoundaryCount(2), -1);
    EXPECT_EQ(t->GetBoundary(1, 1), b[4]);
    EXPECT_EQ(t->GetBoundary(2, 0), b[2]);
    EXPECT_EQ(t->GetBoundary(2, 1), nullptr);
    FbxNurbsSurface* s = FbxNurbsSurface::Create(M.m, "s");
    s->InitControlPoints(2, FbxNurbsSurface::eOpen, 2, FbxNurbsSurface::eOpen);
    t->SetNurbsSurface(s);
    EXPECT_EQ(t->GetControlPointsCount(), 4);
    EXPECT_EQ(t->GetControlPoints(&status), s->GetControlPoints());
    EXPECT_EQ(status.GetCode(), FbxStatus::eSuccess);
    // Points asked one by one are the surface's too (the trimmed surface
    // holds none of its own).
    s->SetControlPointAt(FbxVector4(1, 2, 3, 1), 3);
    EXPECT_EQ(t->GetControlPointAt(3), FbxVector4(1, 2, 3, 1));
    const FbxGeometryBase& base = *t;
    EXPECT_EQ(base.GetControlPointAt(2), s->GetControlPointAt(2));
    EXPECT_EQ(base.GetControlPointAt(4), FbxVector4(0, 0, 0, 0));
}

TEST(SubDiv, LevelsAreTheCallersMeshes) {
    Manager M;
    FbxSubDiv* d = FbxSubDiv::Create(M.m, "d");
    EXPECT_EQ(d->GetCurrentLevel(), -1);
    EXPECT_EQ(d->GetLevelCount(), 0);
    EXPECT_EQ(d->GetSmoothness(), 3);
    FbxMesh* a = FbxMesh::Create(M.m, "a");
    FbxMesh* c = FbxMesh::Create(M.m, "c");
    d->SetBaseMesh(a);
    EXPECT_EQ(d->GetBaseMesh(), nullptr);
    d->InitSubdivLevel(3);
    d->SetBaseMesh(a);
    d->SetFinestMesh(c);
    EXPECT_EQ(d->GetMesh(0), a);
    EXPECT_EQ(d->GetMesh(1), nullptr);
    EXPECT_EQ(d->GetMesh(2), c);
    EXPECT_EQ(d->GetFinestMesh(), c);
    d->InitSubdivLevel(-2);
    EXPECT_EQ(d->GetLevelCount(), 3);
    d->Destroy();
    EXPECT_STREQ(a->GetName(), "a");  // the meshes outlive the surface
}

TEST(Shape, ModesChannelsAndWeightedMaps) {
    Manager M;
    FbxShape* s = FbxShape::Create(M.m, "s");
    EXPECT_TRUE(s->GetLegacyStyle());
    EXPECT_FALSE(s->GetAbsoluteMode());
    s->AbsoluteMode.Set(true);
    EXPECT_FALSE(s->GetAbsoluteMode());
    s->LegacyStyle.Set(false);
    EXPECT_TRUE(s->GetAbsoluteMode());
    s->AddControlPointIndex(-1);
    EXPECT_EQ(s->GetControlPointIndicesCount(), 0);
    s->AddControlPointIndex(2);
    EXPECT_EQ(s->GetBaseGeometry(), nullptr);
    EXPECT_STREQ(s->GetTypeFlags().GetStringAt(0).Buffer(), "Shape");

    FbxBlendShapeChannel* ch = FbxBlendShapeChannel::Create(M.m, "ch");
    EXPECT_TRUE(s->SetBlendShapeChannel(ch));
    EXPECT_EQ(ch->GetTargetShapeCount(), 1);
    FbxShape* copy = FbxShape::Create(M.m, "copy");
    copy->Copy(*s);
    EXPECT_EQ(copy->GetBlendShapeChannel(), ch);
    EXPECT_EQ(copy->GetControlPointIndices()[0], 2);
    FbxShape* clone = FbxCast<FbxShape>(s->Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetBlendShapeChannel(), nullptr);
    EXPECT_EQ(ch->GetTargetShapeCount(), 2);
    s->Reset();
    EXPECT_EQ(s->GetBlendShapeChannel(), nullptr);
    EXPECT_EQ(ch->GetTargetShapeCount(), 1);

    FbxGeometryWeightedMap* map = FbxGeometryWeightedMap::Create(M.m, "map");
    EXPECT_EQ(map->GetValues(), nullptr);
    {
        FbxWeightedMapping w(2, 3);
        w.Add(1, 2, 0.5);
        map->SetValues(&w);
    }
    ASSERT_NE(map->GetValues(), nullptr);
    EXPECT_EQ(map->GetValues()->GetRelationCount(FbxWeightedMapping::eDestination, 2), 1);
    EXPECT_EQ(map->GetValues()->GetRelation(FbxWeightedMapping::eSource, 1, 0).weight, 0.5);
    FbxGeometryWeightedMap* other = FbxGeometryWeightedMap::Create(M.m, "other");
    other->Copy(*map);
    EXPECT_NE(other->GetValues(), map->GetValues());
    map->SetValues(nullptr);
    EXPECT_EQ(map->GetValues(), nullptr);
    EXPECT_EQ(other->GetValues()->GetElementCount(FbxWeightedMapping::eDestination), 3);
}

TEST(Mesh, AdjacencyTables) {
    Manager M;
    FbxMesh* mesh = MakeMesh(M.m, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}, {1, 2, 0}},
                             {{0, 1, 2, 3}, {3, 2, 4, 5}, {2, 6, 3}});
    mesh->BuildMeshEdgeArray();
    FbxMeshAdjacencyTable edges, polygons;
    mesh->ComputeEdgePolygonAdjacency(edges, polygons);
    ASSERT_EQ(edges.GetKeyCount(), mesh->GetMeshEdgeCount() + 1);
    // Side 2-3 is shared by all three polygons; the others have one each.
    bool reversed;
    const int shared = mesh->GetMeshEdgeIndex(2, 3, reversed);
    for (int e = 0; e < mesh->GetMeshEdgeCount(); e++) EXPECT_EQ(edges.GetCount(e), e == shared ? 3 : 1) << e;
    EXPECT_EQ(edges.GetEntry(shared, 1), 1);
    EXPECT_EQ(polygons.GetCount(2), 3);
    EXPECT_EQ(polygons.GetEntry(2, 0), shared);
    FbxMeshAdjacencyTable points;
    mesh->ComputePointPolygonVertexTable(points);
    EXPECT_EQ(points.GetCount(3), 3);
    EXPECT_EQ(points.GetEntry(3, 0), 3);
    EXPECT_EQ(points.GetCount(6), 1);
    EXPECT_EQ(points.GetCount(7), 0);
    EXPECT_EQ(points.GetEntry(7, 0), -1);
    FbxMeshAdjacencyTable neighbours;
    ASSERT_TRUE(neighbours.BuildPointNeighbours(*mesh, 7));
    EXPECT_EQ(neighbours.GetCount(2), 4);  // 1, 3, 4 and 6
    EXPECT_FALSE(neighbours.BuildPointNeighbours(*mesh, 3));
    EXPECT_FALSE(neighbours.IsBuilt());
}

TEST(Mesh, ReSmoothingFollowsTheReference) {
    Manager M;
    FbxMesh* ref = MakeCube(M.m);
    FbxLayerElementSmoothing* s = ref->CreateElementSmoothing();
    s->SetMappingMode(FbxLayerElement::eByPolygon);
    for (int p = 0; p < 6; p++) s->GetDirectArray().Add(1);
    ref->GenerateNormals(true);
    FbxMesh* mesh = MakeCube(M.m);
    mesh->GenerateNormals(true);
    ASSERT_TRUE(mesh->ReSmoothNormalsFrom(ref));
    for (int p = 0; p < 6; p++)
        for (int k = 0; k < 4; k++) {
            FbxVector4 got, want;
            mesh->GetPolygonVertexNormal(p, k, got);
            ref->GetPolygonVertexNormal(p, k, want);
            ExpectNear(got, want, "resmoothed", p * 4 + k);
        }
    EXPECT_FALSE(mesh->ReSmoothNormalsFrom(nullptr));
    EXPECT_FALSE(mesh->ReSmoothNormalsFrom(MakeMesh(M.m, {{0, 0, 0}}, {})));
}

TEST(VertexCacheDeformer, DefaultsAndCacheChoice) {
    Manager M;
    FbxVertexCacheDeformer* d = FbxVertexCacheDeformer::Create(M.m, "d");
    EXPECT_EQ(d->GetDeformerType(), FbxDeformer::eVertexCache);
    EXPECT_TRUE(d->Active.Get());
    EXPECT_STREQ(d->Channel.Get().Buffer(), "");
    EXPECT_STREQ(d->CacheSet.Get().Buffer(), "FbxCacheExport");
    EXPECT_EQ(d->Type.Get(), FbxVertexCacheDeformer::ePositions);
    EXPECT_STREQ(d->Type.GetEnumValue(2), "UVs");
    EXPECT_EQ(d->GetCache(), nullptr);
    // One cache at a time; null changes nothing.
    FbxCache* first = FbxCache::Create(M.m, "first");
    FbxCache* second = FbxCache::Create(M.m, "second");
    d->SetCache(first);
    d->SetCache(nullptr);
    FbxCache* held = d->GetCache();
    EXPECT_EQ(held, first);
    d->SetCache(second);
    EXPECT_EQ(d->GetCache(), second);
    EXPECT_EQ(d->GetSrcObjectCount<FbxCache>(), 1);
    FbxMesh* mesh = FbxMesh::Create(M.m, "m");
    mesh->AddDeformer(d);
    EXPECT_EQ(mesh->GetDeformer(0, FbxDeformer::eVertexCache), d);
}

// A cache that refuses to be disconnected (outside the anonymous namespace,
// as the SDK's own classes, so that both its creators are kept).
class StuckCache : public FbxCache {
    FBXSDK_OBJECT_DECLARE(StuckCache, FbxCache)
public:
    bool ConnectNotify(const FbxConnectEvent& e) override {
        return e.GetType() != FbxConnectEvent::eDisconnectRequest && FbxCache::ConnectNotify(e);
    }
};
FBXSDK_OBJECT_IMPLEMENT(StuckCache)

// A cache that will not let go stays beside the new one; choosing a cache
// still ends.
TEST(VertexCacheDeformer, ACacheThatWillNotGoStaysBesideTheNewOne) {
    Manager M;
    M.m->RegisterFbxClass<StuckCache>("StuckCache");
    FbxVertexCacheDeformer* d = FbxVertexCacheDeformer::Create(M.m, "d");
    FbxCache* stuck = StuckCache::Create(M.m, "stuck");
    FbxCache* next = FbxCache::Create(M.m, "next");
    d->SetCache(stuck);
    d->SetCache(next);
    ASSERT_EQ(d->GetSrcObjectCount<FbxCache>(), 2);
    EXPECT_EQ(d->GetCache(), stuck);
    EXPECT_EQ(d->GetSrcObject<FbxCache>(1), next);
}

TEST(Line, PointIndicesAndEndPoints) {
    Manager M;
    FbxLine* l = FbxLine::Create(M.m, "l");
    EXPECT_FALSE(l->Renderable.Get());
    EXPECT_EQ(l->GetIndexArraySize(), 0);
    EXPECT_EQ(l->GetEndPointCount(), 0);
    l->InitControlPoints(5);
    l->SetIndexArraySize(6);
    EXPECT_TRUE(l->SetPointIndexAt(4, 2, true));
    EXPECT_EQ(l->GetPointIndexAt(2), 4);
    EXPECT_EQ(l->GetEndPointAt(0), 2);
    EXPECT_FALSE(l->SetPointIndexAt(3, 1, true));  // end points must increase
    EXPECT_EQ(l->GetPointIndexAt(1), 3);
    EXPECT_FALSE(l->SetPointIndexAt(5, 3));  // past the control points
    EXPECT_EQ(l->GetPointIndexAt(3), 0);
    EXPECT_FALSE(l->SetPointIndexAt(1, 6));
    EXPECT_EQ(l->GetEndPointAt(-1), -1);
    EXPECT_EQ(l->GetEndPointAt(1), -1);
    FbxLine* copy = FbxLine::Create(M.m, "copy");
    copy->Copy(*l);
    EXPECT_EQ(copy->GetIndexArraySize(), 6);
    EXPECT_EQ(copy->GetEndPointAt(0), 2);
    l->Reset();
    EXPECT_EQ(l->GetControlPointsCount(), 0);
    EXPECT_EQ(l->GetIndexArraySize(), 0);
}

TEST(Nurbs, FreshSurfacesAndCurvesAndKnotCounts) {
    FbxManager* m = FbxManager::Create();
    FbxNurbs* n = FbxNurbs::Create(m, "n");
    EXPECT_EQ(n->GetUOrder(), 0);
    EXPECT_EQ(n->GetVOrder(), 0);
    EXPECT_EQ(n->GetUCount(), 0);
    EXPECT_EQ(n->GetNurbsUType(), FbxNurbs::eOpen);
    EXPECT_EQ(n->GetSurfaceMode(), 4);
    EXPECT_EQ(n->GetUKnotVector(), nullptr);
    n->SetOrder(4, 3);
    n->InitControlPoints(4, FbxNurbs::eOpen, 5, FbxNurbs::ePeriodic);
    EXPECT_EQ(n->GetControlPointsCount(), 20);
    EXPECT_EQ(n->GetUKnotCount(), 8);
    EXPECT_EQ(n->GetVKnotCount(), 10);
    ASSERT_NE(n->GetUMultiplicityVector(), nullptr);
    for (int i = 0; i < 4; i++) EXPECT_EQ(n->GetUMultiplicityVector()[i], 1);
    FbxNurbsCurve* c = FbxNurbsCurve::Create(m, "c");
    EXPECT_EQ(c->GetOrder(), -1);
    c->InitControlPoints(5, FbxNurbsCurve::eOpen);
    EXPECT_EQ(c->GetKnotCount(), 4);
    struct Case {
        FbxNurbsCurve::EType type;
        int knots;
    };
    for (const Case& k :
         {Case{FbxNurbsCurve::eClosed, 11}, Case{FbxNurbsCurve::ePeriodic, 13}, Case{FbxNurbsCurve::eOpen, 10}}) {
        c->SetOrder(4);
        c->InitControlPoints(6, k.type);
        EXPECT_EQ(c->GetKnotCount(), k.knots) << k.type;
    }
    for (int i = 0; i < 6; i++) c->SetControlPointAt(FbxVector4(i, 0, 0, 1.0000005), i);
    EXPECT_FALSE(c->IsRational());
    c->SetControlPointAt(FbxVector4(0, 0, 0, 1.01), 2);
    EXPECT_TRUE(c->IsRational());
    m->Destroy();
}

// An order set after the control points: the knot vectors grow to the knot
// count it gives, keeping their knots, so a writer reading that count stays
// inside them.
TEST(Nurbs, AnOrderSetAfterThePointsGrowsTheKnotVectors) {
    FbxManager* m = FbxManager::Create();
    FbxNurbsCurve* c = FbxNurbsCurve::Create(m, "c");
    c->InitControlPoints(5, FbxNurbsCurve::eOpen);
    ASSERT_EQ(c->GetKnotCount(), 4);
    for (int i = 0; i < 4; i++) c->GetKnotVector()[i] = i;
    c->SetOrder(4);
    EXPECT_EQ(c->GetKnotCount(), 9);
    EXPECT_TRUE(c->IsValid());
    EXPECT_EQ(c->GetKnotVector()[3], 3.0);
    EXPECT_EQ(c->GetKnotVector()[8], 0.0);
    FbxNurbs* n = FbxNurbs::Create(m, "n");
    n->InitControlPoints(4, FbxNurbs::eOpen, 5, FbxNurbs::ePeriodic);
    n->SetOrder(4, 3);
    ASSERT_EQ(n->GetUKnotCount(), 8);
    ASSERT_EQ(n->GetVKnotCount(), 10);
    EXPECT_EQ(n->GetUKnotVector()[7 + 2], 0.0);
    EXPECT_EQ(n->GetVKnotVector()[9 + 2], 0.0);
    m->Destroy();
}

// Files name deformers and sub-deformers apart, each without a sub-type of
// its own; the classes under them keep theirs and name their objects with
// the prefix of the nearest ancestor that has one.
TEST(DeformerClasses, FilesNameDeformersAndSubDeformersApart) {
    Manager m;
    struct Row {
        FbxClassId id;
        const char *type, *sub_type, *prefix;
    };
    const Row rows[] = {{FbxDeformer::ClassId, "Deformer", "", "Deformer::"},
                        {FbxSubDeformer::ClassId, "SubDeformer", "", "SubDeformer::"},
                        {FbxCluster::ClassId, "Deformer", "Cluster", "SubDeformer::"},
                        {FbxSkin::ClassId, "Deformer", "Skin", "Deformer::"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        EXPECT_STREQ(r.id.GetFbxFileTypeName(), r.type);
        ASSERT_NE(r.id.GetFbxFileSubTypeName(), nullptr);
        EXPECT_STREQ(r.id.GetFbxFileSubTypeName(), r.sub_type);
        if (r.prefix) {
            EXPECT_STREQ(r.id.GetObjectTypePrefix(), r.prefix);
        }
        EXPECT_EQ(m.m->FindFbxFileClass(r.type, r.sub_type), r.id);
    }
}
// A channel cloned into a scene, alone or with its mesh, brings its target
// shapes into that scene with their weights, so that a file written of the
// scene holds them.
TEST(BlendShapes, AChannelClonedIntoASceneBringsItsShapesAlong) {
    fbx_file_test::Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxMesh* mesh = fbx_file_test::AddTriangleBox(scene)->GetMesh();
    FbxBlendShape* blend = FbxBlendShape::Create(scene, "Blend");
    mesh->AddDeformer(blend);
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(scene, "Lift");
    blend->AddBlendShapeChannel(channel);
    FbxShape* shape = FbxShape::Create(scene, "Lifted");
    shape->InitControlPoints(3);
    for (int i = 0; i < 3; i++) shape->SetControlPointAt(mesh->GetControlPointAt(i) + FbxVector4(0, 0, 1), i);
    channel->AddTargetShape(shape, 80);
    for (FbxObject::ECloneType type : {FbxObject::eDeepClone, FbxObject::eReferenceClone}) {
        SCOPED_TRACE(type);
        auto* clone = FbxCast<FbxBlendShapeChannel>(channel->Clone(type, scene));
        ASSERT_NE(clone, nullptr);
        ASSERT_EQ(clone->GetTargetShapeCount(), 1);
        EXPECT_NE(clone->GetTargetShape(0), shape);
        EXPECT_EQ(clone->GetTargetShape(0)->GetScene(), scene);
        EXPECT_EQ(clone->GetTargetShapeFullWeights()[0], 80.0);
    }
    // The mesh's clone on a node of its own, written and read back.
    auto* copy = FbxCast<FbxMesh>(mesh->Clone(FbxObject::eDeepClone, scene));
    ASSERT_NE(copy, nullptr);
    FbxNode* second = FbxNode::Create(scene, "Second");
    second->SetNodeAttribute(copy);
    scene->GetRootNode()->AddChild(second);
    std::string error;
    const std::string path = testing::TempDir() + "/cloned_channel.fbx";
    FbxScene* back = fbx_file_test::WriteAndReadBack(m.m, scene, {"ascii", 1, "FBX202000", false}, path, &error);
    ASSERT_NE(back, nullptr) << error;
    FbxNode* node = back->FindNodeByName("Second");
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->GetMesh(), nullptr);
    ASSERT_EQ(node->GetMesh()->GetShapeCount(), 1);
    EXPECT_EQ(node->GetMesh()->GetShape(0)->GetControlPointAt(2)[2], 1.0);
}
