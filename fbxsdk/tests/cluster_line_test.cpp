// Weighted control points of clusters, segment ends of lines, and the
// geometry objects' destruction.
#include <gtest/gtest.h>

#include <vector>

#include "fbxsdk/fbxsdk.h"

using namespace fbxsdk;

namespace {

class ClusterLine : public ::testing::Test {
protected:
    void SetUp() override { manager = FbxManager::Create(); }
    void TearDown() override { manager->Destroy(); }
    FbxManager* manager = nullptr;
};

}  // namespace

TEST_F(ClusterLine, ClustersKeepEveryNonNegativeIndexWithItsWeight) {
    FbxCluster* c = FbxCluster::Create(manager, "cluster");
    c->AddControlPointIndex(-1, 1.0);
    EXPECT_EQ(c->GetControlPointIndicesCount(), 0);
    EXPECT_EQ(c->GetControlPointIndices(), nullptr);
    c->AddControlPointIndex(0, 0.0);
    c->AddControlPointIndex(3, 0.25);
    c->AddControlPointIndex(3, 0.25);
    c->AddControlPointIndex(7, -2.0);  // weights are kept as given
    ASSERT_EQ(c->GetControlPointIndicesCount(), 4);
    const std::vector<int> indices(c->GetControlPointIndices(), c->GetControlPointIndices() + 4);
    const std::vector<double> weights(c->GetControlPointWeights(), c->GetControlPointWeights() + 4);
    EXPECT_EQ(indices, (std::vector<int>{0, 3, 3, 7}));
    EXPECT_EQ(weights, (std::vector<double>{0.0, 0.25, 0.25, -2.0}));
    c->Destroy();
}

TEST_F(ClusterLine, LineEndPointsAscendWithinThePoints) {
    FbxLine* empty = FbxLine::Create(manager, "empty");
    for (int p : {0, 1, -1}) EXPECT_FALSE(empty->AddEndPoint(p)) << p;
    FbxLine* line = FbxLine::Create(manager, "line");
    line->SetIndexArraySize(5);
    struct Step {
        int position;
        bool accepted;
    };
    for (const Step s : {Step{2, true}, Step{2, false}, Step{1, false}, Step{4, true}, Step{5, false}, Step{-1, false}})
        EXPECT_EQ(line->AddEndPoint(s.position), s.accepted) << s.position;
    ASSERT_EQ(line->GetEndPointCount(), 2);
    EXPECT_EQ(line->GetEndPointAt(0), 2);
    EXPECT_EQ(line->GetEndPointAt(1), 4);
    line->Destroy();
    empty->Destroy();
}

TEST_F(ClusterLine, SubdivisionsLeaveTheirLevelGeometriesAlive) {
    FbxSubDiv* subdiv = FbxSubDiv::Create(manager, "subdiv");
    FbxMesh* base = FbxMesh::Create(manager, "base");
    FbxMesh* finest = FbxMesh::Create(manager, "finest");
    subdiv->InitSubdivLevel(2);
    subdiv->SetBaseMesh(base);
    subdiv->SetFinestMesh(finest);
    const int meshes = FbxMesh::ClassId.GetInstanceCount();
    subdiv->Destroy();
    EXPECT_EQ(FbxMesh::ClassId.GetInstanceCount(), meshes);
    EXPECT_STREQ(base->GetName(), "base");
    EXPECT_STREQ(finest->GetName(), "finest");
}
