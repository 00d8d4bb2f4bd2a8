// Sub-divisions, trimmed surfaces with their boundaries, point caches,
// vertex-cache deformers and weighted maps written by the FBX 7 and FBX 6
// writers and read back, field by field.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/scene/geometry/fbxsubdiv.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"
#include "fbxsdk/utils/fbxsurfaceevaluator.h"

using namespace fbxsdk;
using fbx_file_test::File_Layout;

namespace {

const File_Layout kLayouts[] = {{"ascii_7700", 1, "FBX202000", false},
                                {"binary_7400", 0, "FBX201400", false},
                                {"ascii_6100", 1, "FBX201000", true},
                                {"binary_6100", 0, "FBX201000", true}};

std::string TempPath(const char* stem, const File_Layout& l) {
    return testing::TempDir() + "/" + stem + "_" + l.name + ".fbx";
}

// The FBX 5 layout, through the FBX 5 writer.
const File_Layout kFbx5Layouts[] = {{"ascii_5800", 1, "FBX53_MB55", false}, {"binary_5800", 0, "FBX53_MB55", false}};

bool IsFbx5(const File_Layout& l) { return std::string(l.version) == "FBX53_MB55"; }

// The scene written in the layout (into the path given back) and read again;
// null, with the failure reported, when either fails.
FbxScene* RoundTrip(FbxManager* m, FbxScene* scene, const File_Layout& l, const char* stem, std::string& path) {
    path = TempPath(stem, l);
    std::string error;
    FbxScene* back = nullptr;
    if (IsFbx5(l)) {
        FbxStatus status;
        FbxWriterFbx5 writer(*m, nullptr, 0, status, l.format == 1 ? 0 : 1);
        writer.SetExportVersionString(l.version);
        if (writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose())
            back = fbx_file_test::ReadScene(m, path, &error);
        else
            error = std::string("writing: ") + status.GetErrorString();
    } else {
        back = fbx_file_test::WriteAndReadBack(m, scene, l, path, &error);
    }
    if (!back) ADD_FAILURE() << error;
    return back;
}

// A grid mesh of n x n quads.
FbxMesh* GridMesh(FbxScene* scene, const char* name, int n) {
    FbxMesh* mesh = FbxMesh::Create(scene, name);
    const int side = n + 1;
    mesh->InitControlPoints(side * side);
    for (int i = 0; i < side * side; i++) mesh->SetControlPointAt(FbxVector4(i % side, i / side, 0.5 * n), i);
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            mesh->BeginPolygon();
            for (int c : {y * side + x, y * side + x + 1, (y + 1) * side + x + 1, (y + 1) * side + x})
                mesh->AddPolygon(c);
            mesh->EndPolygon();
        }
    return mesh;
}

// The fields an ASCII file must hold (binary files are not looked into).
void ExpectTextFields(const File_Layout& l, const std::string& path, std::initializer_list<const char*> fields) {
    if (l.format != 1) return;
    const std::string text = fbx_file_test::FileText(path);
    for (const char* field : fields) EXPECT_NE(text.find(field), std::string::npos) << field;
}

// The FBX 7 and FBX 6 layouts and the FBX 5 ones.
std::vector<File_Layout> EveryLayout() {
    std::vector<File_Layout> layouts(std::begin(kLayouts), std::end(kLayouts));
    layouts.insert(layouts.end(), std::begin(kFbx5Layouts), std::end(kFbx5Layouts));
    return layouts;
}

// A node under the root holding the attribute.
FbxNode* AddNode(FbxScene* scene, const char* name, FbxNodeAttribute* attribute) {
    FbxNode* node = FbxNode::Create(scene, name);
    scene->GetRootNode()->AddChild(node);
    node->SetNodeAttribute(attribute);
    return node;
}

FbxNode* FindNode(FbxScene* scene, const char* name) {
    for (int i = 0; i < scene->GetNodeCount(); i++)
        if (std::string(scene->GetNode(i)->GetName()) == name) return scene->GetNode(i);
    return nullptr;
}

// The shown attribute of the named node when it is a T.
template <class T> T* AttributeOf(FbxScene* scene, const char* node_name) {
    FbxNode* node = scene ? FindNode(scene, node_name) : nullptr;
    return node ? FbxCast<T>(node->GetNodeAttribute()) : nullptr;
}

// A cage node: the sub-division first (shown), then its base mesh, a middle
// level and its finest mesh.
FbxScene* SubdivScene(FbxManager* m) {
    FbxScene* scene = FbxScene::Create(m, "subdiv");
    FbxSubDiv* subdiv = FbxSubDiv::Create(scene, "CageSubdiv");
    subdiv->InitSubdivLevel(3);
    subdiv->SetCurrentLevel(1);
    subdiv->SetSmoothness(2);
    FbxNode* node = AddNode(scene, "Cage", subdiv);
    FbxMesh* base = GridMesh(scene, "CageBase", 1);
    FbxMesh* middle = GridMesh(scene, "CageMiddle", 2);
    FbxMesh* finest = GridMesh(scene, "CageFinest", 4);
    for (FbxMesh* mesh : {base, middle, finest}) node->AddNodeAttribute(mesh);
    subdiv->SetBaseMesh(base);
    subdiv->SetFinestMesh(finest);
    return scene;
}

TEST(FbxGeometryRecords, SubdivisionsComeBackWithTheirLevelMeshes) {
    for (const File_Layout& l : kLayouts) {
        SCOPED_TRACE(l.name);
        fbx_file_test::Manager m;
        std::string path;
        FbxScene* back = RoundTrip(m.m, SubdivScene(m.m), l, "subdiv", path);
        ASSERT_NE(back, nullptr);
        ExpectTextFields(l, path, {"LevelCount: 3", "CurrentLevel: 1"});
        FbxNode* node = FindNode(back, "Cage");
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(node->GetNodeAttributeCount(), 4);
        FbxSubDiv* subdiv = node->GetSubdiv();
        ASSERT_NE(subdiv, nullptr);
        EXPECT_EQ(node->GetNodeAttribute(), subdiv);
        EXPECT_STREQ(subdiv->GetName(), "CageSubdiv");
        EXPECT_EQ(subdiv->GetLevelCount(), 3);
        EXPECT_EQ(subdiv->GetCurrentLevel(), 1);
        EXPECT_EQ(subdiv->GetSmoothness(), 2);
        ASSERT_NE(subdiv->GetBaseMesh(), nullptr);
        ASSERT_NE(subdiv->GetFinestMesh(), nullptr);
        EXPECT_STREQ(subdiv->GetBaseMesh()->GetName(), "CageBase");
        EXPECT_STREQ(subdiv->GetFinestMesh()->GetName(), "CageFinest");
        EXPECT_EQ(subdiv->GetBaseMesh()->GetControlPointsCount(), 4);
        EXPECT_EQ(subdiv->GetBaseMesh()->GetPolygonCount(), 1);
        EXPECT_EQ(subdiv->GetFinestMesh()->GetControlPointsCount(), 25);
        EXPECT_EQ(subdiv->GetFinestMesh()->GetPolygonCount(), 16);
        EXPECT_EQ(subdiv->GetFinestMesh()->GetControlPointAt(24), FbxVector4(4, 4, 2));
        auto* middle = FbxCast<FbxMesh>(node->GetNodeAttributeByIndex(2));
        ASSERT_NE(middle, nullptr);
        EXPECT_EQ(middle->GetPolygonCount(), 4);
    }
}

// A sub-division record without its level fields (as files that keep only
// the node's meshes have it) gets one level a mesh of its node.
TEST(FbxGeometryRecords, ASubdivisionWithoutLevelsTakesItsNodesMeshes) {
    for (const File_Layout& l : {kLayouts[0], kLayouts[2]}) {
        SCOPED_TRACE(l.name);
        fbx_file_test::Manager m;
        std::string path;
        ASSERT_NE(RoundTrip(m.m, SubdivScene(m.m), l, "subdiv_bare", path), nullptr);
        std::string text = fbx_file_test::FileText(path);
        for (const char* field : {"LevelCount: 3", "CurrentLevel: 1", "Smoothness: 2"}) {
            const size_t at = text.find(field);
            ASSERT_NE(at, std::string::npos) << field;
            text.erase(at, std::string(field).size());
        }
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << text;
        }
        std::string error;
        FbxScene* back = fbx_file_test::ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        auto* subdiv = AttributeOf<FbxSubDiv>(back, "Cage");
        ASSERT_NE(subdiv, nullptr);
        EXPECT_EQ(subdiv->GetLevelCount(), 3);
        ASSERT_TRUE(subdiv->GetBaseMesh() && subdiv->GetFinestMesh());
        EXPECT_STREQ(subdiv->GetBaseMesh()->GetName(), "CageBase");
        EXPECT_STREQ(subdiv->GetFinestMesh()->GetName(), "CageFinest");
    }
}

// A unit patch (order 2 each way, 2 x 2 points) trimmed by an outer square
// and an inner triangle.
FbxNurbsCurve* Polyline(FbxScene* scene, const char* name, const std::vector<FbxVector4>& points) {
    FbxNurbsCurve* curve = FbxNurbsCurve::Create(scene, name);
    curve->SetOrder(2);
    curve->SetDimension(FbxNurbsCurve::e2D);
    curve->InitControlPoints((int)points.size(), FbxNurbsCurve::eOpen);
    for (size_t i = 0; i < points.size(); i++) curve->SetControlPointAt(points[i], (int)i);
    double* knots = curve->GetKnotVector();
    const int n = curve->GetKnotCount();
    for (int k = 0; k < n; k++) knots[k] = k < 2 ? 0.0 : k >= n - 2 ? (double)(n - 3) : (double)(k - 1);
    return curve;
}

// A bilinear 2 x 2 NURBS surface over the unit square.
FbxNurbsSurface* UnitSurface(FbxScene* scene, const char* name) {
    FbxNurbsSurface* surface = FbxNurbsSurface::Create(scene, name);
    surface->SetOrder(2, 2);
    surface->InitControlPoints(2, FbxNurbsSurface::eOpen, 2, FbxNurbsSurface::eOpen);
    for (int i = 0; i < 4; i++) surface->SetControlPointAt(FbxVector4(i % 2, i / 2, 0, 1), i);
    for (double* knots : {surface->GetUKnotVector(), surface->GetVKnotVector()})
        for (int k = 0; k < 4; k++) knots[k] = k < 2 ? 0.0 : 1.0;
    return surface;
}

FbxScene* TrimmedScene(FbxManager* m, bool with_boundaries) {
    FbxScene* scene = FbxScene::Create(m, "trimmed");
    FbxTrimNurbsSurface* trim = FbxTrimNurbsSurface::Create(scene, "TrimmedSurface");
    trim->SetFlipNormals(true);
    trim->SetNurbsSurface(UnitSurface(scene, "Untrimmed"));
    if (with_boundaries) {
        FbxBoundary* outer = FbxBoundary::Create(scene, "Outer");
        outer->OuterBoundary.Set(true);
        outer->AddCurve(Polyline(scene, "OuterCurve",
                                 {FbxVector4(0, 0, 0, 1), FbxVector4(1, 0, 0, 1), FbxVector4(1, 1, 0, 1),
                                  FbxVector4(0, 1, 0, 1), FbxVector4(0, 0, 0, 1)}));
        FbxBoundary* hole = FbxBoundary::Create(scene, "Hole");
        hole->AddCurve(Polyline(scene, "HoleCurve",
                                {FbxVector4(0.25, 0.25, 0, 1), FbxVector4(0.75, 0.25, 0, 1),
                                 FbxVector4(0.5, 0.75, 0, 1), FbxVector4(0.25, 0.25, 0, 1)}));
        trim->AddBoundary(outer);
        trim->AddBoundary(hole);
        trim->RebuildRegions();
    }
    AddNode(scene, "Trimmed", trim);
    // A curve and a surface of their own on nodes: FBX 6 keeps them out of
    // their models too.
    AddNode(scene, "Plate", UnitSurface(scene, "PlateSurface"));
    AddNode(scene, "Rail",
            Polyline(scene, "RailCurve", {FbxVector4(0, 0, 0, 1), FbxVector4(0, 0, 2, 1), FbxVector4(1, 0, 3, 1)}));
    return scene;
}

TEST(FbxGeometryRecords, TrimmedSurfacesComeBackWithSurfaceBoundariesAndRegions) {
    for (const File_Layout& l : kLayouts) {
        SCOPED_TRACE(l.name);
        fbx_file_test::Manager m;
        std::string path;
        FbxScene* back = RoundTrip(m.m, TrimmedScene(m.m, true), l, "trimmed", path);
        ASSERT_NE(back, nullptr);
        ExpectTextFields(l, path, {"TrimmedNurbVersion: 100", "BoundaryVersion: 100"});
        FbxNode* node = FindNode(back, "Trimmed");
        ASSERT_NE(node, nullptr);
        auto* trim = FbxCast<FbxTrimNurbsSurface>(node->GetNodeAttribute());
        ASSERT_NE(trim, nullptr);
        EXPECT_STREQ(trim->GetName(), "TrimmedSurface");
        EXPECT_TRUE(trim->GetFlipNormals());
        FbxNurbsSurface* surface = trim->GetNurbsSurface();
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->GetControlPointsCount(), 4);
        EXPECT_EQ(surface->GetControlPointAt(3), FbxVector4(1, 1, 0, 1));
        // The trimmed surface's points are its surface's.
        EXPECT_EQ(trim->GetControlPointsCount(), 4);
        ASSERT_EQ(trim->GetTrimRegionCount(), 1);
        ASSERT_EQ(trim->GetBoundaryCount(0), 2);
        FbxBoundary* outer = trim->GetBoundary(0, 0);
        FbxBoundary* hole = trim->GetBoundary(1, 0);
        ASSERT_TRUE(outer && hole);
        EXPECT_STREQ(outer->GetName(), "Outer");
        EXPECT_TRUE(outer->OuterBoundary.Get());
        EXPECT_FALSE(hole->OuterBoundary.Get());
        ASSERT_EQ(outer->GetCurveCount(), 1);
        ASSERT_EQ(hole->GetCurveCount(), 1);
        FbxNurbsCurve* curve = hole->GetCurve(0);
        EXPECT_EQ(curve->GetOrder(), 2);
        ASSERT_EQ(curve->GetControlPointsCount(), 4);
        EXPECT_EQ(curve->GetControlPointAt(2), FbxVector4(0.5, 0.75, 0, 1));
        EXPECT_EQ(outer->GetCurve(0)->GetControlPointsCount(), 5);
        // Nothing of the trim family hangs on the node besides the surface.
        EXPECT_EQ(node->GetNodeAttributeCount(), 1);
        auto* rail = AttributeOf<FbxNurbsCurve>(back, "Rail");
        ASSERT_NE(rail, nullptr);
        EXPECT_STREQ(rail->GetName(), "RailCurve");
        ASSERT_EQ(rail->GetControlPointsCount(), 3);
        EXPECT_EQ(rail->GetControlPointAt(2), FbxVector4(1, 0, 3, 1));
        EXPECT_EQ(FindNode(back, "Rail")->GetNodeAttributeCount(), 1);
        auto* plate = AttributeOf<FbxNurbsSurface>(back, "Plate");
        ASSERT_NE(plate, nullptr);
        EXPECT_STREQ(plate->GetName(), "PlateSurface");
        EXPECT_EQ(plate->GetControlPointsCount(), 4);
        EXPECT_EQ(FindNode(back, "Plate")->GetNodeAttributeCount(), 1);
    }
}

TEST(FbxGeometryRecords, ATrimmedSurfaceWithNothingToTrimIsNotKept) {
    for (const File_Layout& l : kLayouts) {
        SCOPED_TRACE(l.name);
        fbx_file_test::Manager m;
        std::string path;
        FbxScene* back = RoundTrip(m.m, TrimmedScene(m.m, false), l, "untrimmed", path);
        ASSERT_NE(back, nullptr);
        if (l.format == 1) {
            EXPECT_EQ(fbx_file_test::FileText(path).find("TrimmedNurbVersion"), std::string::npos);
        }
        EXPECT_EQ(back->GetSrcObjectCount<FbxTrimNurbsSurface>(), 0);
        FbxNode* node = FindNode(back, "Trimmed");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetNodeAttribute(), nullptr);
    }
}

// A mesh deformed through a point cache, with a weighted map from it to a
// second mesh: source 1 maps to destinations 0 and 3, source 2 to 2.
FbxScene* CachedScene(FbxManager* m) {
    FbxScene* scene = FbxScene::Create(m, "cached");
    FbxMesh* mesh = GridMesh(scene, "ClothMesh", 1);
    AddNode(scene, "Cloth", mesh);
    FbxMesh* other = GridMesh(scene, "ProxyMesh", 1);
    AddNode(scene, "Proxy", other);
    FbxCache* cache = FbxCache::Create(scene, "ClothCache");
    cache->SetCacheFileName("cloth.pc2", "/nowhere/cloth.pc2");
    cache->SetCacheFileFormat(FbxCache::ePointCache2);
    FbxVertexCacheDeformer* deformer = FbxVertexCacheDeformer::Create(scene, "ClothDeformer");
    deformer->Channel.Set("positions");
    deformer->Active.Set(false);
    deformer->SetCache(cache);
    mesh->AddDeformer(deformer);
    FbxWeightedMapping values(3, 4);
    values.Add(1, 0, 0.25);
    values.Add(1, 3, 0.75);
    values.Add(2, 2, 1.0);
    FbxGeometryWeightedMap* map = FbxGeometryWeightedMap::Create(scene, "ClothToProxy");
    map->SetValues(&values);
    map->ConnectSrcObject(mesh);
    other->ConnectSrcObject(map);
    return scene;
}

TEST(FbxGeometryRecords, CachesVertexCacheDeformersAndWeightedMapsComeBack) {
    for (const File_Layout& l : kLayouts) {
        SCOPED_TRACE(l.name);
        fbx_file_test::Manager m;
        std::string path;
        FbxScene* back = RoundTrip(m.m, CachedScene(m.m), l, "cached", path);
        ASSERT_NE(back, nullptr);
        ExpectTextFields(l, path, {"IndexMapping: 1, 2, 0, 0.25, 3, 0.75", "SourceCount: 3"});
        auto* mesh = AttributeOf<FbxMesh>(back, "Cloth");
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->GetDeformerCount(FbxDeformer::eVertexCache), 1);
        auto* deformer = FbxCast<FbxVertexCacheDeformer>(mesh->GetDeformer(0, FbxDeformer::eVertexCache));
        ASSERT_NE(deformer, nullptr);
        EXPECT_STREQ(deformer->GetName(), "ClothDeformer");
        EXPECT_STREQ(deformer->Channel.Get().Buffer(), "positions");
        EXPECT_FALSE(deformer->Active.Get());
        auto* cache = FbxCast<FbxCache>(deformer->GetCache());
        ASSERT_NE(cache, nullptr);
        FbxString relative, absolute;
        cache->GetCacheFileName(relative, absolute);
        EXPECT_STREQ(relative.Buffer(), "cloth.pc2");
        EXPECT_STREQ(absolute.Buffer(), "/nowhere/cloth.pc2");
        EXPECT_EQ(cache->GetCacheFileFormat(), FbxCache::ePointCache2);

        ASSERT_EQ(back->GetSrcObjectCount<FbxGeometryWeightedMap>(), 1);
        FbxGeometryWeightedMap* map = back->GetSrcObject<FbxGeometryWeightedMap>(0);
        EXPECT_EQ(map->GetSrcObject<FbxMesh>(0), mesh);
        FbxNode* proxy = FindNode(back, "Proxy");
        ASSERT_NE(proxy, nullptr);
        EXPECT_EQ(proxy->GetNodeAttribute()->GetSrcObject<FbxGeometryWeightedMap>(0), map);
        const FbxWeightedMapping* values = map->GetValues();
        ASSERT_NE(values, nullptr);
        EXPECT_EQ(values->GetElementCount(FbxWeightedMapping::eSource), 3);
        EXPECT_EQ(values->GetElementCount(FbxWeightedMapping::eDestination), 4);
        EXPECT_EQ(values->GetRelationCount(FbxWeightedMapping::eSource, 0), 0);
        ASSERT_EQ(values->GetRelationCount(FbxWeightedMapping::eSource, 1), 2);
        EXPECT_EQ(values->GetRelation(FbxWeightedMapping::eSource, 1, 1).index, 3);
        EXPECT_DOUBLE_EQ(values->GetRelation(FbxWeightedMapping::eSource, 1, 1).weight, 0.75);
        ASSERT_EQ(values->GetRelationCount(FbxWeightedMapping::eSource, 2), 1);
        EXPECT_EQ(values->GetRelation(FbxWeightedMapping::eSource, 2, 0).index, 2);
    }
}

// Damaged counts in the ASCII file are refused with the reader's message.
TEST(FbxGeometryRecords, DamagedCountsAreRefused) {
    const struct {
        const char* name;
        FbxScene* (*make)(FbxManager*);
        const char* field;
        const char* damaged;
        const char* message;
    } cases[] = {
        {"source count", CachedScene, "SourceCount: 3", "SourceCount: 2000000000", "[GeometryWeightedMap] Bad value"},
        {"negative count", CachedScene, "DestinationCount: 4", "DestinationCount: -4",
         "[GeometryWeightedMap] Bad value"},
        {"destination", CachedScene, "IndexMapping: 2, 1, 2, 1", "IndexMapping: 2, 1, 9, 1",
         "[GeometryWeightedMap] Bad value in array (IndexMapping)"},
        {"link count", CachedScene, "IndexMapping: 2, 1, 2, 1", "IndexMapping: 2, 7, 2, 1",
         "[GeometryWeightedMap] Bad number of elements in array (IndexMapping)"},
        {"level count", SubdivScene, "LevelCount: 3", "LevelCount: 1000000000", "[Subdiv] Bad value (LevelCount)"},
    };
    for (const auto& c : cases) {
        for (const File_Layout& l : {kLayouts[0], kLayouts[2]}) {
            SCOPED_TRACE(std::string(c.name) + " " + l.name);
            fbx_file_test::Manager m;
            const std::string path = TempPath("damaged", l);
            std::string error;
            ASSERT_NE(fbx_file_test::WriteAndReadBack(m.m, c.make(m.m), l, path, &error), nullptr) << error;
            std::string text = fbx_file_test::FileText(path);
            const size_t at = text.find(c.field);
            ASSERT_NE(at, std::string::npos);
            text.replace(at, std::string(c.field).size(), c.damaged);
            {
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                out << text;
            }
            EXPECT_EQ(fbx_file_test::ReadScene(m.m, path, &error), nullptr);
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
        }
    }
}

}  // namespace

namespace {

bool Near(const FbxAMatrix& a, const FbxAMatrix& b, double tolerance = 1e-9) {
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            if (std::fabs(a.mData[r][c] - b.mData[r][c]) > tolerance) return false;
    return true;
}

// A mesh bound to a bone away from the origin: the cluster keeps the mesh's
// and the bone's bind transforms, an associate model and a parent matrix.
FbxScene* ClusterScene(FbxManager* m) {
    FbxScene* scene = FbxScene::Create(m, "clustered");
    FbxMesh* mesh = GridMesh(scene, "BodyMesh", 1);
    FbxNode* node = AddNode(scene, "Body", mesh);
    FbxSkeleton* limb = FbxSkeleton::Create(scene, "BoneLimb");
    limb->SetSkeletonType(FbxSkeleton::eLimbNode);
    FbxNode* bone = AddNode(scene, "Bone", limb);
    FbxSkin* skin = FbxSkin::Create(scene, "BodySkin");
    FbxCluster* cluster = FbxCluster::Create(scene, "BoneCluster");
    cluster->SetLink(bone);
    cluster->SetLinkMode(FbxCluster::eAdditive);
    cluster->SetUserData("rig", "left arm");
    cluster->AddControlPointIndex(1, 0.5);
    cluster->AddControlPointIndex(3, 1.0);
    cluster->SetTransformMatrix(FbxAMatrix(FbxVector4(1, 2, 3), FbxVector4(0, 0, 30), FbxVector4(1, 1, 1)));
    cluster->SetTransformLinkMatrix(FbxAMatrix(FbxVector4(0, 5, 0), FbxVector4(90, 0, 0), FbxVector4(1, 1, 1)));
    cluster->SetTransformAssociateModelMatrix(
        FbxAMatrix(FbxVector4(-1, 0, 4), FbxVector4(0, 45, 0), FbxVector4(2, 2, 2)));
    cluster->SetTransformParentMatrix(FbxAMatrix(FbxVector4(0, 0, 7), FbxVector4(), FbxVector4(1, 1, 1)));
    cluster->SrcModelReference.ConnectSrcObject(node);
    skin->AddCluster(cluster);
    mesh->AddDeformer(skin);
    return scene;
}

TEST(FbxGeometryRecords, ClustersKeepTheirMatricesUserDataAndWeights) {
    for (const File_Layout& l : EveryLayout()) {
        for (int mode : {FbxCluster::eNormalize, FbxCluster::eAdditive, FbxCluster::eTotalOne}) {
            SCOPED_TRACE(std::string(l.name) + " mode " + std::to_string(mode));
            fbx_file_test::Manager m;
            FbxScene* scene = ClusterScene(m.m);
            FbxCluster* made = scene->GetSrcObject<FbxCluster>(0);
            made->SetLinkMode(mode);
            std::string path;
            FbxScene* back = RoundTrip(m.m, scene, l, "cluster", path);
            ASSERT_NE(back, nullptr);
            FbxCluster* cluster = back->GetSrcObject<FbxCluster>(0);
            ASSERT_NE(cluster, nullptr);
            EXPECT_EQ(cluster->GetLinkMode(), mode);
            EXPECT_STREQ(cluster->GetUserDataID(), "rig");
            EXPECT_STREQ(cluster->GetUserData(), "left arm");
            ASSERT_EQ(cluster->GetControlPointIndicesCount(), 2);
            EXPECT_EQ(cluster->GetControlPointIndices()[1], 3);
            EXPECT_DOUBLE_EQ(cluster->GetControlPointWeights()[0], 0.5);
            FbxAMatrix a, b;
            EXPECT_TRUE(Near(cluster->GetTransformMatrix(a), made->GetTransformMatrix(b)));
            EXPECT_TRUE(Near(cluster->GetTransformLinkMatrix(a), made->GetTransformLinkMatrix(b)));
            ASSERT_NE(cluster->GetLink(), nullptr);
            EXPECT_STREQ(cluster->GetLink()->GetName(), "Bone");
            EXPECT_TRUE(Near(cluster->GetTransformAssociateModelMatrix(a), made->GetTransformAssociateModelMatrix(b)));
            ASSERT_TRUE(cluster->IsTransformParentSet());
            EXPECT_TRUE(Near(cluster->GetTransformParentMatrix(a), made->GetTransformParentMatrix(b)));
        }
    }
}

// Blender keeps the mesh's bind transform relative to the bone's: read, the
// cluster's transform is the mesh's own placement again.
TEST(FbxGeometryRecords, BlenderClustersGiveTheMeshBindTransform) {
    fbx_file_test::Manager m;
    std::string error;
    FbxScene* scene = fbx_file_test::ReadScene(m.m, fbx_file_test::Data("blender_skinned.fbx"), &error);
    ASSERT_NE(scene, nullptr) << error;
    FbxNode* owner = nullptr;
    FbxMesh* mesh = fbx_file_test::FirstMesh(scene, &owner);
    ASSERT_NE(mesh, nullptr);
    ASSERT_GT(mesh->GetDeformerCount(FbxDeformer::eSkin), 0);
    auto* skin = FbxCast<FbxSkin>(mesh->GetDeformer(0, FbxDeformer::eSkin));
    ASSERT_GT(skin->GetClusterCount(), 1);
    const FbxAMatrix placed = owner->EvaluateGlobalTransform();
    for (int i = 0; i < skin->GetClusterCount(); i++) {
        SCOPED_TRACE(i);
        FbxAMatrix transform, link;
        EXPECT_TRUE(Near(skin->GetCluster(i)->GetTransformMatrix(transform), placed, 1e-5));
        // The bone's bind transform is not the mesh's.
        EXPECT_FALSE(Near(skin->GetCluster(i)->GetTransformLinkMatrix(link), placed, 1e-5));
    }
}

}  // namespace

namespace {

// Markers of files that keep their look in a "Properties" block, or their
// colour only in the defaults of a "Color" channel (written by hand: no
// tool here writes these layouts).
TEST(FbxGeometryRecords, MarkerFieldsOfOlderFilesAreRead) {
    const std::string six_head =
        "; FBX 6.1.0 project file\nFBXHeaderExtension:  {\n\tFBXVersion: 6100\n}\nObjects:  {\n";
    const std::string six_tail =
        "}\nConnections:  {\n\tConnect: \"OO\", \"Model::Effector\", \"Model::Scene\"\n"
        "\tConnect: \"OO\", \"Model::Dot\", \"Model::Scene\"\n}\n";
    const std::string effector =
        "\t\tTypeFlags: \"Marker\"\n\t\tProperties:  {\n\t\t\tLook: 2\n\t\t\tColor: 0,1,0\n"
        "\t\t\tIKPivot: 1,2,3\n\t\t\tShowLabel: 2\n\t\t}\n\t\tIKReachTranslation: 40\n\t\tIKPull: 0.5\n";
    const std::string dot =
        "\t\tTypeFlags: \"Marker\"\n\t\tChannel: \"Visibility\" {\n\t\t\tDefault: 1\n\t\t}\n"
        "\t\tChannel: \"Color\" {\n\t\t\tChannel: \"X\" {\n\t\t\t\tDefault: 0.5\n\t\t\t}\n\t\t}\n";
    const struct {
        const char* name;
        std::string text;
        bool pull;
    } cases[] = {
        {"fbx 6",
         fbx_file_test::WithFbx6Definitions(
             six_head + "\tModel: \"Model::Effector\", \"IKEffector\" {\n\t\tVersion: 232\n" + effector +
             "\t}\n\tModel: \"Model::Dot\", \"Marker\" {\n\t\tVersion: 232\n" + dot + "\t}\n" + six_tail),
         false},  // the pull is a field of FBX 7 records only
        {"fbx 5",
         "; FBX 5.0.0 project file\nModel: \"Model::Effector\" {\n\tType: \"IKEffector\"\n" + effector +
             "}\nModel: \"Model::Dot\" {\n\tType: \"Marker\"\n" + dot + "}\n",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fbx_file_test::Manager m;
        const std::string path = testing::TempDir() + "/markers.fbx";
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << c.text;
        }
        std::string error;
        FbxScene* scene = fbx_file_test::ReadScene(m.m, path, &error);
        ASSERT_NE(scene, nullptr) << error;
        FbxMarker* effector_marker = AttributeOf<FbxMarker>(scene, "Effector");
        ASSERT_NE(effector_marker, nullptr);
        EXPECT_EQ(effector_marker->GetType(), FbxMarker::eEffectorIK);
        EXPECT_EQ(effector_marker->Look.Get(), FbxMarker::eLightCross);
        EXPECT_EQ(effector_marker->FindProperty("Color").Get<FbxDouble3>(), FbxDouble3(0, 1, 0));
        EXPECT_EQ(effector_marker->IKPivot.Get(), FbxDouble3(1, 2, 3));
        EXPECT_TRUE(effector_marker->ShowLabel.Get());
        EXPECT_DOUBLE_EQ(effector_marker->GetIKReachTranslation(), 40);
        EXPECT_DOUBLE_EQ(effector_marker->GetIKReachRotation(), 0);
        EXPECT_TRUE(effector_marker->FindProperty("IK Reach Rotation").IsValid());
        FbxProperty pull = effector_marker->FindProperty("IK Pull");
        ASSERT_TRUE(pull.IsValid());
        EXPECT_DOUBLE_EQ(pull.Get<double>(), c.pull ? 0.5 : 0.0);
        FbxMarker* dot_marker = AttributeOf<FbxMarker>(scene, "Dot");
        ASSERT_NE(dot_marker, nullptr);
        EXPECT_EQ(dot_marker->GetType(), FbxMarker::eStandard);
        // Only the red of the default colour changes.
        const FbxDouble3 color = dot_marker->FindProperty("Color").Get<FbxDouble3>();
        const FbxDouble3 fresh = FbxMarker::Create(m.m, "")->FindProperty("Color").Get<FbxDouble3>();
        EXPECT_DOUBLE_EQ(color[0], 0.5);
        EXPECT_DOUBLE_EQ(color[1], fresh[1]);
        EXPECT_DOUBLE_EQ(color[2], fresh[2]);
        EXPECT_FALSE(dot_marker->FindProperty("IK Reach Translation").IsValid());
    }
}

}  // namespace

namespace {

// A 2 x 3 patch of B-spline and Bezier directions, closed in U and capped
// at the bottom of V.
FbxScene* PatchScene(FbxManager* m) {
    FbxScene* scene = FbxScene::Create(m, "patched");
    FbxPatch* patch = FbxPatch::Create(scene, "Sheet");
    patch->InitControlPoints(2, FbxPatch::eBSpline, 3, FbxPatch::eBezier);
    for (int i = 0; i < 6; i++) patch->SetControlPointAt(FbxVector4(i % 2, i / 2, 0.25 * i, 1), i);
    patch->SetSurfaceMode(2);
    patch->SetStep(5, 7);
    patch->SetClosed(true, false);
    patch->SetVCapped(true, false);
    AddNode(scene, "Sheet", patch);
    return scene;
}

TEST(FbxGeometryRecords, PatchesComeBackInEveryLayout) {
    for (const File_Layout& l : EveryLayout()) {
        SCOPED_TRACE(l.name);
        fbx_file_test::Manager m;
        std::string path;
        FbxScene* back = RoundTrip(m.m, PatchScene(m.m), l, "patch", path);
        ASSERT_NE(back, nullptr);
        ExpectTextFields(l, path, {"PatchType: \"BSpline\", \"Bezier\"", "SurfaceDisplay: 2, 5, 7"});
        auto* patch = AttributeOf<FbxPatch>(back, "Sheet");
        ASSERT_NE(patch, nullptr);
        EXPECT_EQ(patch->GetPatchUType(), FbxPatch::eBSpline);
        EXPECT_EQ(patch->GetPatchVType(), FbxPatch::eBezier);
        EXPECT_EQ(patch->GetUCount(), 2);
        EXPECT_EQ(patch->GetVCount(), 3);
        EXPECT_EQ(patch->GetSurfaceMode(), 2);
        EXPECT_EQ(patch->GetUStep(), 5);
        EXPECT_EQ(patch->GetVStep(), 7);
        EXPECT_TRUE(patch->GetUClosed());
        EXPECT_FALSE(patch->GetVClosed());
        EXPECT_TRUE(patch->GetVCappedBottom());
        EXPECT_FALSE(patch->GetVCappedTop());
        ASSERT_EQ(patch->GetControlPointsCount(), 6);
        EXPECT_EQ(patch->GetControlPointAt(5), FbxVector4(1, 2, 1.25, 1));
    }
}

}  // namespace

namespace {

// The pivots of an old-layout model: the source set from "Package", the
// destination set from "File" (written by hand).
TEST(FbxGeometryRecords, OldLayoutModelPivotsAreRead) {
    fbx_file_test::Manager m;
    const std::string path = testing::TempDir() + "/pivots.fbx";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << "; FBX 5.0.0 project file\nModel: \"Model::Pivoted\" {\n\tType: \"Null\"\n\tHidden: \"true\"\n"
               "\tPivots:  {\n\t\tVersion: 1\n\t\tPackage:  {\n\t\t\tPivotEnabled: 1\n\t\t\tRotationPivot: 1,2,3\n"
               "\t\t\tPreRotation: 0,0,90\n\t\t}\n\t\tFile:  {\n\t\t\tPivotEnabled: 0\n\t\t\tScalingPivot: 4,5,6\n"
               "\t\t}\n\t}\n}\n";
    }
    std::string error;
    FbxScene* scene = fbx_file_test::ReadScene(m.m, path, &error);
    ASSERT_NE(scene, nullptr) << error;
    FbxNode* node = FindNode(scene, "Pivoted");
    ASSERT_NE(node, nullptr);
    EXPECT_FALSE(node->GetVisibility());
    FbxNode::EPivotState state = FbxNode::ePivotReference;
    node->GetPivotState(FbxNode::eSourcePivot, state);
    EXPECT_EQ(state, FbxNode::ePivotActive);
    EXPECT_EQ(node->GetRotationPivot(FbxNode::eSourcePivot), FbxVector4(1, 2, 3, 0));
    EXPECT_EQ(node->GetPreRotation(FbxNode::eSourcePivot), FbxVector4(0, 0, 90, 0));
    node->GetPivotState(FbxNode::eDestinationPivot, state);
    EXPECT_EQ(state, FbxNode::ePivotReference);
    EXPECT_EQ(node->GetScalingPivot(FbxNode::eDestinationPivot), FbxVector4(4, 5, 6, 0));
    // The node's properties follow its pivots.
    EXPECT_EQ(node->RotationPivot.Get(), FbxDouble3(1, 2, 3));
}

}  // namespace

namespace {

TEST(FbxGeometryRecords, ModelsKeepTheirShadingAndCulling) {
    for (const File_Layout& l : EveryLayout()) {
        SCOPED_TRACE(l.name);
        fbx_file_test::Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "shown");
        FbxNode* node = AddNode(scene, "Shown", GridMesh(scene, "ShownMesh", 1));
        node->mShadingMode = FbxNode::eTextureShading;
        node->mCullingType = FbxNode::eCullingOnCW;
        std::string path;
        FbxScene* back = RoundTrip(m.m, scene, l, "shown", path);
        ASSERT_NE(back, nullptr);
        FbxNode* shown = FindNode(back, "Shown");
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->mShadingMode, FbxNode::eTextureShading);
        EXPECT_EQ(shown->mCullingType, FbxNode::eCullingOnCW);
    }
}

}  // namespace

namespace {

// Files this SDK wrote once keep reading: every record of them, in both
// layouts (see the data folder's README).
TEST(FbxGeometryRecords, WrittenFixturesReadBackEveryRecord) {
    for (const char* file : {"sdk_geometry_records.fbx", "sdk_geometry_records_fbx61.fbx"}) {
        SCOPED_TRACE(file);
        fbx_file_test::Manager m;
        std::string error;
        FbxScene* scene = fbx_file_test::ReadScene(m.m, fbx_file_test::Data(file), &error);
        ASSERT_NE(scene, nullptr) << error;

        auto* subdiv = AttributeOf<FbxSubDiv>(scene, "Cage");
        ASSERT_NE(subdiv, nullptr);
        EXPECT_EQ(subdiv->GetLevelCount(), 2);
        EXPECT_EQ(subdiv->GetCurrentLevel(), 1);
        ASSERT_TRUE(subdiv->GetBaseMesh() && subdiv->GetFinestMesh());
        EXPECT_EQ(subdiv->GetBaseMesh()->GetPolygonCount(), 1);
        EXPECT_EQ(subdiv->GetFinestMesh()->GetPolygonCount(), 4);

        auto* plain = AttributeOf<FbxMesh>(scene, "Plain");
        ASSERT_NE(plain, nullptr);
        auto* deformer = FbxCast<FbxVertexCacheDeformer>(plain->GetDeformer(0, FbxDeformer::eVertexCache));
        ASSERT_NE(deformer, nullptr);
        auto* cache = FbxCast<FbxCache>(deformer->GetCache());
        ASSERT_NE(cache, nullptr);
        FbxString relative, absolute;
        cache->GetCacheFileName(relative, absolute);
        EXPECT_STREQ(relative.Buffer(), "c.pc2");
        EXPECT_STREQ(absolute.Buffer(), "/x/c.pc2");

        auto* trim = AttributeOf<FbxTrimNurbsSurface>(scene, "N");
        ASSERT_NE(trim, nullptr);
        EXPECT_TRUE(trim->GetFlipNormals());
        ASSERT_NE(trim->GetNurbsSurface(), nullptr);
        EXPECT_EQ(trim->GetNurbsSurface()->GetControlPointsCount(), 4);
        ASSERT_EQ(trim->GetTrimRegionCount(), 1);
        ASSERT_EQ(trim->GetBoundaryCount(0), 1);
        ASSERT_EQ(trim->GetBoundary(0, 0)->GetCurveCount(), 1);
        EXPECT_EQ(trim->GetBoundary(0, 0)->GetCurve(0)->GetControlPointsCount(), 3);

        auto* patch = AttributeOf<FbxPatch>(scene, "PN");
        ASSERT_NE(patch, nullptr);
        EXPECT_EQ(patch->GetPatchUType(), FbxPatch::eBSpline);
        EXPECT_EQ(patch->GetControlPointsCount(), 4);

        ASSERT_EQ(scene->GetSrcObjectCount<FbxGeometryWeightedMap>(), 1);
        FbxGeometryWeightedMap* map = scene->GetSrcObject<FbxGeometryWeightedMap>(0);
        EXPECT_EQ(map->GetSrcObject<FbxMesh>(0), AttributeOf<FbxMesh>(scene, "MN"));
        ASSERT_NE(map->GetValues(), nullptr);
        ASSERT_EQ(map->GetValues()->GetRelationCount(FbxWeightedMapping::eSource, 0), 1);
        EXPECT_DOUBLE_EQ(map->GetValues()->GetRelation(FbxWeightedMapping::eSource, 0, 0).weight, 0.5);

        auto* marker = AttributeOf<FbxMarker>(scene, "KN");
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(marker->GetType(), FbxMarker::eEffectorIK);
    }
}

}  // namespace
