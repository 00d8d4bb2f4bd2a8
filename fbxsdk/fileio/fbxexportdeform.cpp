#include "fbxsdk/fileio/fbxexportdeform.h"

#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/geometry/fbxgeometry.h"
#include "fbxsdk/scene/geometry/fbxmesh.h"

namespace fbxsdk {

void MatrixScale(FbxAMatrix& m, double k) {
    for (auto& row : m.mData)
        for (double& v : row) v *= k;
}

void MatrixAddInPlace(FbxAMatrix& a, const FbxAMatrix& b) {
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) a.mData[r][c] += b.mData[r][c];
}

void MatrixAddToDiagonal(FbxAMatrix& m, double v) {
    for (int a = 0; a < 4; a++) m.mData[a][a] += v;
}

namespace {
FbxAMatrix Zero() {
    FbxAMatrix m;
    MatrixScale(m, 0.0);
    return m;
}
}  // namespace

FbxAMatrix DefaultLocalTransform(FbxNode* node) {
    FbxAMatrix m;
    const FbxDouble3 t = node->LclTranslation.Get(), r = node->LclRotation.Get(), s = node->LclScaling.Get();
    m.SetTRS(FbxVector4(t[0], t[1], t[2]), FbxVector4(r[0], r[1], r[2]), FbxVector4(s[0], s[1], s[2]));
    return m;
}

FbxAMatrix DefaultGlobalTransform(FbxNode* node) {
    FbxAMatrix m = DefaultLocalTransform(node);
    int guard = 0;
    for (FbxNode* p = node->GetParent(); p && guard < 4096; p = p->GetParent(), guard++)
        m = DefaultLocalTransform(p) * m;
    return m;
}

void ApplyBlendShapes(FbxNode*, FbxMesh* mesh, std::vector<FbxVector4>& points) {
    const int n = (int)points.size();
    std::vector<FbxVector4> T = points;
    for (int d = 0; d < mesh->GetDeformerCount(FbxDeformer::eBlendShape); d++) {
        auto* blend = FbxCast<FbxBlendShape>(mesh->GetDeformer(d, FbxDeformer::eBlendShape));
        for (int c = 0; blend && c < blend->GetBlendShapeChannelCount(); c++) {
            FbxBlendShapeChannel* channel = blend->GetBlendShapeChannel(c);
            if (!channel) continue;
            const double w = channel->DeformPercent.Get();
            const double* F = channel->GetTargetShapeFullWeights();
            const int t = channel->GetTargetShapeCount();
            if (!F || t == 0) continue;
            FbxShape* chosen = nullptr;
            if (0 < w && w < F[0]) chosen = channel->GetTargetShape(0);
            for (int i = 0; i + 1 < t; i++)
                if (F[i] < w && w < F[i + 1]) chosen = channel->GetTargetShape(i + 1);
            if (!chosen || chosen->GetControlPointsCount() < n) continue;
            for (int j = 0; j < n; j++) {
                const FbxVector4 s = chosen->GetControlPointAt(j);
                for (int k = 0; k < 3; k++) T[j][k] += (s[k] - points[j][k]) * w * 0.01;
            }
        }
    }
    points = T;
}

namespace {
template <class GlobalOf>
void SkinPoints(const FbxAMatrix& G, FbxMesh* mesh, std::vector<FbxVector4>& points, GlobalOf global_of) {
    auto* skin = FbxCast<FbxSkin>(mesh->GetDeformer(0, FbxDeformer::eSkin));
    if (!skin || skin->GetClusterCount() == 0) return;
    const int mode = skin->GetCluster(0)->GetLinkMode();
    const size_t n = points.size();
    std::vector<FbxAMatrix> D(n, mode == FbxCluster::eAdditive ? FbxAMatrix() : Zero());
    std::vector<double> W(n, 0.0);
    for (int c = 0; c < skin->GetClusterCount(); c++) {
        FbxCluster* cluster = skin->GetCluster(c);
        if (!cluster->GetLink()) continue;
        FbxAMatrix R0, R1 = G, L0;
        // An additive cluster moves the points relative to its associate
        // model when it has one, else relative to the mesh's node.
        if (mode == FbxCluster::eAdditive && cluster->GetAssociateModel()) {
            cluster->GetTransformAssociateModelMatrix(R0);
            R1 = global_of(cluster->GetAssociateModel());
        } else {
            cluster->GetTransformMatrix(R0);
        }
        cluster->GetTransformLinkMatrix(L0);
        const FbxAMatrix L1 = global_of(cluster->GetLink());
        const FbxAMatrix V = (L1.Inverse() * R1).Inverse() * (L0.Inverse() * R0);
        const int* indices = cluster->GetControlPointIndices();
        const double* weights = cluster->GetControlPointWeights();
        for (int i = 0; i < cluster->GetControlPointIndicesCount(); i++) {
            const int k = indices[i];
            const double w = weights[i];
            if (k < 0 || (size_t)k >= n || w == 0) continue;
            FbxAMatrix X = V;
            MatrixScale(X, w);
            if (mode == FbxCluster::eAdditive) {
                MatrixAddToDiagonal(X, 1 - w);
                D[k] = X * D[k];
                W[k] = 1;
            } else {
                MatrixAddInPlace(D[k], X);
                W[k] += w;
            }
        }
    }
    for (size_t k = 0; k < n; k++) {
        if (W[k] == 0) continue;
        const FbxVector4 p = points[k];
        FbxVector4 q = D[k].MultT(p);
        if (mode == FbxCluster::eTotalOne) {
            for (int a = 0; a < 3; a++) q[a] += p[a] * (1 - W[k]);
        } else if (mode == FbxCluster::eNormalize) {
            for (int a = 0; a < 3; a++) q[a] /= W[k];
        }
        q[3] = 1;
        points[k] = q;
    }
}
}  // namespace

void ApplySkin(const FbxAMatrix& G, FbxMesh* mesh, std::vector<FbxVector4>& points) {
    SkinPoints(G, mesh, points, [](FbxNode* node) { return DefaultGlobalTransform(node); });
}

void ApplySkin(FbxScene*, const FbxAMatrix& G, FbxMesh* mesh, std::vector<FbxVector4>& points) {
    SkinPoints(G, mesh, points, [](FbxNode* node) { return node->EvaluateGlobalTransform(); });
}

}  // namespace fbxsdk
