#pragma once
// Tessellation of a patch: a grid of control points with a cubic, quadratic
// or linear basis per direction becomes a regular grid of surface vertices
// with normals, and a weighted mapping that relates each vertex to the
// control points that move it.
#include "fbxsdk/utils/fbxsurfaceevaluator.h"

namespace fbxsdk {

// Per direction a segment reads four control points (terms beyond the order
// weigh 0) and advances by the span; the step divides the parameter between
// two adjacent control points, so a segment has span x step samples. The
// basis weights per sample and their 4 x 4 products are tabulated once and
// reused until the step, span or basis change: re-evaluating moved control
// points (a shape, an animation) only forms the sums.
//
// It serves the geometry converter as a surface evaluator, so outputs,
// control points, closed flags and the tangents of the last evaluation are
// the evaluator's.
class FbxPatchTessellator : public FbxSurfaceEvaluator {
public:
    // The basis, order and span of patch type 0 to 4 (Bezier, quadratic
    // Bezier, cardinal, B-spline, linear) per direction; steps 4. The caller
    // owns and deletes the result.
    static FbxPatchTessellator* Create(int u_type, int v_type);
    FbxPatchTessellator();

    // Tables when dirty, the collapsed edges when the control points
    // changed, the grid, and with a mapping the control points of every
    // vertex with their basis weights.
    void Evaluate(FbxWeightedMapping* mapping = nullptr) override;
    // Divisions between adjacent control points (0 counts as 1); returns
    // what was stored.
    int SetUStep(int n);
    int SetVStep(int n);
    void SetUSteps(int steps) override { SetUStep(steps); }
    void SetVSteps(int steps) override { SetVStep(steps); }
    bool IsUMinCollapsed() const { return Collapsed(0); }
    bool IsUMaxCollapsed() const { return Collapsed(1); }
    bool IsVMinCollapsed() const { return Collapsed(2); }
    bool IsVMaxCollapsed() const { return Collapsed(3); }
    void SetPositionsOutput(FbxVector4* points) { SetOutputPoints(points); }
    // (closed ? 0 : 1) + span x step x segments; 0 for fewer control points
    // than the order, or more vertices than a mesh could hold.
    int GetUVertexCount() const { return VertexCount(0); }
    int GetVVertexCount() const { return VertexCount(1); }
    int GetUSampleCount() const override { return VertexCount(0); }
    int GetVSampleCount() const override { return VertexCount(1); }
    void SetNormalsOutput(FbxVector4* normals) { SetOutputNormals(normals); }
    // The cardinal basis of that tension, order 4 and span 1.
    void SetUCardinal(double tension) { SetCardinal(0, tension); }
    void SetVCardinal(double tension) { SetCardinal(1, tension); }
    void SetUCardinalTension(double tension) override { SetCardinal(0, tension); }
    void SetVCardinalTension(double tension) override { SetCardinal(1, tension); }
    bool SetData(int, const double*) override { return false; }

    void SetUSpan(int span) { SetSpan(0, span); }
    void SetVSpan(int span) { SetSpan(1, span); }
    // Control points per segment (4 cubic, 3 quadratic, 2 linear).
    void SetUOrder(int order) { SetTessellationOrder(0, order); }
    void SetVOrder(int order) { SetTessellationOrder(1, order); }
    // Rows of (t^3, t^2, t, 1) coefficients, one per control point of a
    // segment.
    void SetUBasis(const double matrix[4][4]) { SetBasis(0, matrix); }
    void SetVBasis(const double matrix[4][4]) { SetBasis(1, matrix); }
    int GetUStepCount() const { return divisions_[0]; }
    int GetUSpan() const { return span_[0]; }

    // Control-point indices and weights of one vertex: index k is address k
    // less the base over the stride, weight k the product weight times
    // factor k when factors are given.
    static void GetVertexWeights(const FbxVector4* base, const FbxVector4* const* addresses, const double* weights,
                                 const double* factors, double* out_weights, int* out_indices);
    // Relates every control point whose weight is not exactly 0 to the
    // vertex.
    static void AddVertexWeights(FbxWeightedMapping& mapping, const double* weights, const int* indices, int vertex);

protected:
    // The direction tables: weights and derivative weights of the four
    // segment control points at each of the J + 1 samples of a segment.
    void BuildUWeightTables() { BuildWeightTables(0); }
    void BuildVWeightTables() { BuildWeightTables(1); }
    // Per (V sample, U sample) of a segment, 16 products (U row fastest):
    // positions, then U and V tangents (scaled by 0.5 / J).
    void BuildPositionProducts();
    void BuildUTangentProducts();
    void BuildVTangentProducts();
    void EvaluateGrid();
    void BuildMapping(FbxWeightedMapping& mapping) const;

private:
    static constexpr int64_t kMaxVertices = 1 << 14;  // per direction
    // Samples of a segment per direction: the product tables hold the
    // square of it, three times over.
    static constexpr int kMaxSegmentSamples = 512;
    int Segments(int d) const;
    int VertexCount(int d) const;
    // The segment and the sample within it of output vertex i.
    void Locate(int d, int i, int& segment, int& sample) const;
    // Control point of segment row k in a direction, wrapped.
    int ControlIndex(int d, int segment, int k) const;
    void SetSpan(int d, int span);
    void SetTessellationOrder(int d, int order);
    void SetBasis(int d, const double matrix[4][4]);
    void SetCardinal(int d, double tension);
    void BuildWeightTables(int d);
    void RepairCollapsedEdges();

    // The order, the closed flags and the cached vertex counts are the
    // evaluator's fields.
    int divisions_[2] = {4, 4}, span_[2] = {1, 1};
    double basis_[2][4][4] = {}, derivative_[2][4][3] = {};
    bool tables_dirty_ = true;
    int table_size_[3] = {0, 0, 0};
    std::vector<double> weights_[2], derivative_weights_[2];
    std::vector<double> position_products_, u_tangent_products_, v_tangent_products_;
};

}  // namespace fbxsdk
