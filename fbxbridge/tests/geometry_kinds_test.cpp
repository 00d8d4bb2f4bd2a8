// Every kind of geometry an FBX node can show imports as the one mesh a
// user of the making tool sees on that node: a sub-division as its finest
// (else its base) level, NURBS and patches tessellated, trimmed surfaces
// with their holes cut, curves left out with a message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fbxbridge/fbxbridge.h"
#include "fbxbridge/tests/bridge_test_helpers.h"
#include "fbxsdk/fbxsdk.h"

namespace {

using bridge_test::Fixture;
using bridge_test::Imported;
using bridge_test::ReadBytes;
using fbxsdk::FbxVector4;

struct Bounds {
    double lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
};

// The mesh's points in the application's space (its transforms here are
// translations and axis turns only, which the test applies as a matrix-free
// quaternion rotation).
Bounds BoundsOf(const kam::FBX_Mesh& mesh) {
    Bounds b;
    const kam::FBX_Transform& t = mesh.transform;
    const double x = t.rotation.v[0], y = t.rotation.v[1], z = t.rotation.v[2], w = t.rotation.v[3];
    for (uint64_t i = 0; i < mesh.vertices->positions.count; i++) {
        const float* p = mesh.vertices->positions.data[i].v;
        const double s[3] = {p[0] * t.scale.v[0], p[1] * t.scale.v[1], p[2] * t.scale.v[2]};
        const double cx = y * s[2] - z * s[1], cy = z * s[0] - x * s[2], cz = x * s[1] - y * s[0];
        const double dx = y * cz - z * cy, dy = z * cx - x * cz, dz = x * cy - y * cx;
        const double q[3] = {s[0] + 2 * (w * cx + dx) + t.translation.v[0],
                             s[1] + 2 * (w * cy + dy) + t.translation.v[1],
                             s[2] + 2 * (w * cz + dz) + t.translation.v[2]};
        for (int a = 0; a < 3; a++) {
            b.lo[a] = std::min(b.lo[a], q[a]);
            b.hi[a] = std::max(b.hi[a], q[a]);
        }
    }
    return b;
}

const kam::FBX_Mesh* FindMesh(const kam::FBX_Scene* scene, const char* node) {
    if (!scene || scene->models.count == 0) return nullptr;
    const kam::FBX_Model& model = scene->models.data[0];
    for (uint64_t i = 0; i < model.meshes.count; i++) {
        const kam::FBX_Mesh& m = model.meshes.data[i];
        if (std::string(m.node_name.data, m.node_name.length) == node) return &m;
    }
    return nullptr;
}

int MeshesOf(const kam::FBX_Scene* scene, const char* node) {
    int n = 0;
    const kam::FBX_Model& model = scene->models.data[0];
    for (uint64_t i = 0; i < model.meshes.count; i++)
        n += std::string(model.meshes.data[i].node_name.data, model.meshes.data[i].node_name.length) == node;
    return n;
}

bool HasWarning(const fbxbridge::Import_Result& r, const std::string& part) {
    for (const std::string& w : r.warnings)
        if (w.find(part) != std::string::npos) return true;
    return false;
}

// A grid mesh of n x n quads, `size` file units wide, at height z.
fbxsdk::FbxMesh* Grid(fbxsdk::FbxScene* scene, const char* name, int n, double size, double z) {
    auto* mesh = fbxsdk::FbxMesh::Create(scene, name);
    const int side = n + 1;
    mesh->InitControlPoints(side * side);
    for (int i = 0; i < side * side; i++)
        mesh->SetControlPointAt(FbxVector4(size * (i % side) / n, size * (i / side) / n, z), i);
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            mesh->BeginPolygon();
            for (int c : {y * side + x, y * side + x + 1, (y + 1) * side + x + 1, (y + 1) * side + x})
                mesh->AddPolygon(c);
            mesh->EndPolygon();
        }
    return mesh;
}

fbxsdk::FbxNurbsCurve* Polyline(fbxsdk::FbxScene* scene, const char* name, const std::vector<FbxVector4>& points) {
    auto* curve = fbxsdk::FbxNurbsCurve::Create(scene, name);
    curve->SetOrder(2);
    curve->SetDimension(fbxsdk::FbxNurbsCurve::e2D);
    curve->InitControlPoints(int(points.size()), fbxsdk::FbxNurbsCurve::eOpen);
    for (size_t i = 0; i < points.size(); i++) curve->SetControlPointAt(points[i], int(i));
    double* knots = curve->GetKnotVector();
    const int n = curve->GetKnotCount();
    for (int k = 0; k < n; k++) knots[k] = k < 2 ? 0.0 : k >= n - 2 ? double(n - 3) : double(k - 1);
    return curve;
}

// A flat 2 x 2 bilinear surface, 100 file units (one metre) square.
fbxsdk::FbxNurbsSurface* Plate(fbxsdk::FbxScene* scene, const char* name) {
    auto* surface = fbxsdk::FbxNurbsSurface::Create(scene, name);
    surface->SetOrder(2, 2);
    surface->InitControlPoints(2, fbxsdk::FbxNurbsSurface::eOpen, 2, fbxsdk::FbxNurbsSurface::eOpen);
    for (int i = 0; i < 4; i++) surface->SetControlPointAt(FbxVector4(100.0 * (i % 2), 100.0 * (i / 2), 0, 1), i);
    for (double* knots : {surface->GetUKnotVector(), surface->GetVKnotVector()})
        for (int k = 0; k < 4; k++) knots[k] = k < 2 ? 0.0 : 1.0;
    surface->SetStep(8, 8);
    return surface;
}

// A flat cubic Bezier patch (4 x 4 points), one metre square.
fbxsdk::FbxPatch* BezierPlate(fbxsdk::FbxScene* scene, const char* name) {
    auto* patch = fbxsdk::FbxPatch::Create(scene, name);
    patch->InitControlPoints(4, fbxsdk::FbxPatch::eBezier, 4, fbxsdk::FbxPatch::eBezier);
    for (int i = 0; i < 16; i++)
        patch->SetControlPointAt(FbxVector4(100.0 * (i % 4) / 3, 100.0 * (i / 4) / 3, 0, 1), i);
    patch->SetStep(4, 4);
    return patch;
}

// The older NURBS kind: a flat bilinear 2 x 2 sheet, one metre square.
fbxsdk::FbxNurbs* OldNurbs(fbxsdk::FbxScene* scene, const char* name) {
    auto* nurbs = fbxsdk::FbxNurbs::Create(scene, name);
    nurbs->SetOrder(2, 2);
    nurbs->InitControlPoints(2, fbxsdk::FbxNurbs::eOpen, 2, fbxsdk::FbxNurbs::eOpen);
    for (int i = 0; i < 4; i++) nurbs->SetControlPointAt(FbxVector4(100.0 * (i % 2), 100.0 * (i / 2), 0, 1), i);
    for (double* knots : {nurbs->GetUKnotVector(), nurbs->GetVKnotVector()})
        for (int k = 0; k < 4; k++) knots[k] = k < 2 ? 0.0 : 1.0;
    nurbs->SetStep(4, 4);
    return nurbs;
}

fbxsdk::FbxNode* AddNode(fbxsdk::FbxScene* scene, const char* name, fbxsdk::FbxNodeAttribute* attribute) {
    auto* node = fbxsdk::FbxNode::Create(scene, name);
    scene->GetRootNode()->AddChild(node);
    node->SetNodeAttribute(attribute);
    return node;
}

// The scene the build step makes, written by the SDK's binary FBX 7 writer.
template <class Build> std::string Written(Build build) {
    fbxsdk::FbxManager* manager = fbxsdk::FbxManager::Create();
    fbxsdk::FbxScene* scene = fbxsdk::FbxScene::Create(manager, "kinds");
    build(scene);
    const std::string out = bridge_test::WrittenBinary(manager, scene);
    manager->Destroy();
    return out;
}

// A trimmed plate: the whole square as its outer boundary, a triangular
// hole (parameters 0.25..0.75) cut out of it.
void TrimmedPlate(fbxsdk::FbxScene* scene, bool hole) {
    auto* trim = fbxsdk::FbxTrimNurbsSurface::Create(scene, "Trimmed");
    trim->SetNurbsSurface(Plate(scene, "Untrimmed"));
    auto* outer = fbxsdk::FbxBoundary::Create(scene, "Outer");
    outer->OuterBoundary.Set(true);
    outer->AddCurve(Polyline(scene, "OuterCurve",
                             {FbxVector4(0, 0, 0, 1), FbxVector4(1, 0, 0, 1), FbxVector4(1, 1, 0, 1),
                              FbxVector4(0, 1, 0, 1), FbxVector4(0, 0, 0, 1)}));
    trim->AddBoundary(outer);
    if (hole) {
        auto* inner = fbxsdk::FbxBoundary::Create(scene, "Hole");
        inner->AddCurve(Polyline(scene, "HoleCurve",
                                 {FbxVector4(0.25, 0.25, 0, 1), FbxVector4(0.75, 0.25, 0, 1),
                                  FbxVector4(0.5, 0.75, 0, 1), FbxVector4(0.25, 0.25, 0, 1)}));
        trim->AddBoundary(inner);
    }
    trim->RebuildRegions();
    AddNode(scene, "Cut", trim);
}

}  // namespace

// The SDK's own fixtures (FBX 7 binary and FBX 6 ASCII): the cage shows its
// finest level (four quads) and not its base on top of it; the plain meshes
// come as they are. The fixtures' patch (a cubic of two points a side) and
// trimmed surface (an outer boundary along a straight line, enclosing
// nothing) have no surface to show: each is left out with its reason.
TEST(FbxBridgeGeometryKinds, FixtureNodesImportOneMeshEach) {
    struct Case {
        const char* node;
        int meshes;
        uint64_t corners, triangles;
        const char* warning;
    };
    const Case cases[] = {
        {"Cage", 1, 16, 8, nullptr},
        {"Plain", 1, 16, 8, nullptr},
        {"MN", 1, 4, 2, nullptr},
        {"PN", 0, 0, 0, "\"P\" of node \"PN\" is not imported: the surface cannot be tessellated"},
        {"N", 0, 0, 0, "\"T\" of node \"N\" is not imported: nothing of the surface is left inside its trim"},
    };
    for (const char* file : {"sdk_geometry_records.fbx", "sdk_geometry_records_fbx61.fbx"}) {
        SCOPED_TRACE(file);
        Imported in(ReadBytes(Fixture(file)));
        ASSERT_NE(in.r.scene, nullptr) << in.r.error;
        EXPECT_EQ(in.r.scene->models.data[0].meshes.count, 3u);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.node);
            EXPECT_EQ(MeshesOf(in.r.scene, c.node), c.meshes);
            if (c.warning) EXPECT_TRUE(HasWarning(in.r, c.warning));
            const kam::FBX_Mesh* mesh = FindMesh(in.r.scene, c.node);
            if (!c.meshes) continue;
            ASSERT_NE(mesh, nullptr);
            ASSERT_NE(mesh->vertices, nullptr);
            EXPECT_EQ(mesh->vertices->positions.count, c.corners);
            EXPECT_EQ(mesh->vertices->normals.count, c.corners);
            EXPECT_EQ(mesh->indices.count, 3 * c.triangles);
        }
        const kam::FBX_Mesh* cage = FindMesh(in.r.scene, "Cage");
        ASSERT_NE(cage, nullptr);
        EXPECT_EQ(std::string(cage->name.data, cage->name.length), "CageSubdiv");
    }
}

// Scenes the SDK's writer makes in the test, one kind a row: counts and
// bounds in metres (the file's Y up becomes Z up: file (x, y, z) lands at
// (x, -z, y)).
TEST(FbxBridgeGeometryKinds, EachKindImportsAsWhatItShows) {
    struct Case {
        const char* what;
        std::string file;
        const char* node;
        uint64_t corners, triangles;
        double lo[3], hi[3];
    } cases[] = {
        {"sub-division with both levels: the finest",
         Written([](fbxsdk::FbxScene* s) {
             auto* subdiv = fbxsdk::FbxSubDiv::Create(s, "Smooth");
             subdiv->InitSubdivLevel(2);
             fbxsdk::FbxNode* node = AddNode(s, "Cage", subdiv);
             fbxsdk::FbxMesh* base = Grid(s, "Base", 1, 100, 0);
             fbxsdk::FbxMesh* fine = Grid(s, "Fine", 3, 200, 50);
             node->AddNodeAttribute(base);
             node->AddNodeAttribute(fine);
             subdiv->SetBaseMesh(base);
             subdiv->SetFinestMesh(fine);
         }),
         "Cage",
         36,
         18,
         {0, -0.5, 0},
         {2, -0.5, 2}},
        {"sub-division with its base only",
         Written([](fbxsdk::FbxScene* s) {
             auto* subdiv = fbxsdk::FbxSubDiv::Create(s, "Smooth");
             subdiv->InitSubdivLevel(1);
             fbxsdk::FbxNode* node = AddNode(s, "Cage", subdiv);
             fbxsdk::FbxMesh* base = Grid(s, "Base", 2, 100, 0);
             node->AddNodeAttribute(base);
             subdiv->SetBaseMesh(base);
         }),
         "Cage",
         16,
         8,
         {0, 0, 0},
         {1, 0, 1}},
        {"NURBS surface: a grid of its steps",
         Written([](fbxsdk::FbxScene* s) { AddNode(s, "Sheet", Plate(s, "Sheet")); }),
         "Sheet",
         0,
         0,
         {0, 0, 0},
         {1, 0, 1}},
        {"Bezier patch",
         Written([](fbxsdk::FbxScene* s) { AddNode(s, "Patch", BezierPlate(s, "Patch")); }),
         "Patch",
         0,
         0,
         {0, 0, 0},
         {1, 0, 1}},
        {"NURBS of the older kind",
         Written([](fbxsdk::FbxScene* s) { AddNode(s, "Old", OldNurbs(s, "Old")); }),
         "Old",
         0,
         0,
         {0, 0, 0},
         {1, 0, 1}},
        {"two meshes on a node: the one it shows",
         Written([](fbxsdk::FbxScene* s) {
             fbxsdk::FbxNode* node = AddNode(s, "Pair", Grid(s, "Hidden", 1, 300, 0));
             node->AddNodeAttribute(Grid(s, "Shown", 2, 100, 0));
             node->DefaultAttributeIndex.Set(1);
         }),
         "Pair",
         16,
         8,
         {0, 0, 0},
         {1, 0, 1}},
        {"trimmed surface without holes: the whole plate",
         Written([](fbxsdk::FbxScene* s) { TrimmedPlate(s, false); }),
         "Cut",
         0,
         0,
         {0, 0, 0},
         {1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.file.empty());
        Imported in(c.file);
        ASSERT_NE(in.r.scene, nullptr) << in.r.error;
        ASSERT_EQ(in.r.scene->models.count, 1u);
        ASSERT_EQ(in.r.scene->models.data[0].meshes.count, 1u);
        const kam::FBX_Mesh& mesh = in.r.scene->models.data[0].meshes.data[0];
        EXPECT_EQ(std::string(mesh.node_name.data, mesh.node_name.length), c.node);
        if (c.corners) {
            EXPECT_EQ(mesh.vertices->positions.count, c.corners);
            EXPECT_EQ(mesh.indices.count, 3 * c.triangles);
        }
        EXPECT_GT(mesh.indices.count, 0u);
        const Bounds b = BoundsOf(mesh);
        for (int a = 0; a < 3; a++) {
            EXPECT_NEAR(b.lo[a], c.lo[a], 1e-4) << "axis " << a;
            EXPECT_NEAR(b.hi[a], c.hi[a], 1e-4) << "axis " << a;
        }
    }
}

// The hole of a trimmed plate is cut: no triangle is left whose centre lies
// in it, and the area left is the plate's less the hole's (an eighth of a
// square metre) within the tessellation's cells.
TEST(FbxBridgeGeometryKinds, TrimmedSurfacesLoseTheirHoles) {
    Imported in(Written([](fbxsdk::FbxScene* s) { TrimmedPlate(s, true); }));
    ASSERT_NE(in.r.scene, nullptr) << in.r.error;
    const kam::FBX_Mesh* mesh = FindMesh(in.r.scene, "Cut");
    ASSERT_NE(mesh, nullptr);
    ASSERT_GT(mesh->indices.count, 0u);
    auto side = [](double ax, double ay, double bx, double by, double px, double py) {
        return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    };
    double area = 0;
    const kam::Vec4* p = mesh->vertices->positions.data;
    const kam::FBX_Transform& t = mesh->transform;
    for (uint64_t i = 0; i + 2 < mesh->indices.count; i += 3) {
        // File x and y (the plate's u and v) in metres.
        double u[3], v[3];
        for (int k = 0; k < 3; k++) {
            u[k] = p[mesh->indices.data[i + k]].v[0] * t.scale.v[0];
            v[k] = p[mesh->indices.data[i + k]].v[1] * t.scale.v[1];
        }
        area += std::fabs(side(u[0], v[0], u[1], v[1], u[2], v[2])) / 2;
        const double cu = (u[0] + u[1] + u[2]) / 3, cv = (v[0] + v[1] + v[2]) / 3;
        // Centres on the hole's edge may go either way.
        const double e = 1e-9;
        const bool in_hole = side(0.25, 0.25, 0.75, 0.25, cu, cv) > e && side(0.75, 0.25, 0.5, 0.75, cu, cv) > e &&
                             side(0.5, 0.75, 0.25, 0.25, cu, cv) > e;
        EXPECT_FALSE(in_hole) << "triangle " << i / 3 << " at " << cu << ", " << cv;
    }
    EXPECT_NEAR(area, 1 - 0.125, 0.06);
}

// Curves have no surface: a file's curve is left out with a message naming
// it, and a file of curves alone is refused saying so.
TEST(FbxBridgeGeometryKinds, CurvesAreLeftOutWithAMessage) {
    auto rail = [](fbxsdk::FbxScene* s) {
        AddNode(s, "Rail", Polyline(s, "RailCurve", {FbxVector4(0, 0, 0, 1), FbxVector4(0, 0, 2, 1)}));
        auto* line = fbxsdk::FbxLine::Create(s, "Wire");
        line->InitControlPoints(2);
        line->SetControlPointAt(FbxVector4(0, 0, 0), 0);
        line->SetControlPointAt(FbxVector4(1, 0, 0), 1);
        line->SetIndexArraySize(2);
        line->SetPointIndexAt(0, 0);
        line->SetPointIndexAt(1, 1, true);
        AddNode(s, "Cable", line);
    };
    {
        Imported in(Written([&](fbxsdk::FbxScene* s) {
            rail(s);
            AddNode(s, "Floor", Grid(s, "Floor", 1, 100, 0));
        }));
        ASSERT_NE(in.r.scene, nullptr) << in.r.error;
        ASSERT_EQ(in.r.scene->models.data[0].meshes.count, 1u);
        EXPECT_NE(FindMesh(in.r.scene, "Floor"), nullptr);
        EXPECT_TRUE(HasWarning(in.r, "\"RailCurve\" of node \"Rail\" is not imported: curves and lines"));
        EXPECT_TRUE(HasWarning(in.r, "\"Wire\" of node \"Cable\" is not imported: curves and lines"));
    }
    {
        Imported in(Written(rail));
        EXPECT_EQ(in.r.scene, nullptr);
        EXPECT_NE(in.r.error.find("no mesh"), std::string::npos) << in.r.error;
        EXPECT_NE(in.r.error.find("RailCurve"), std::string::npos) << in.r.error;
    }
}
