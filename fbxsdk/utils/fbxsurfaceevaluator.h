#pragma once
// Sampling of patches and NURBS surfaces on a regular parameter grid:
// positions, normals and the weight of every control point in every sample.
#include <cstdint>
#include <vector>

#include "fbxsdk/scene/fbxlayer.h"

namespace fbxsdk {

// Relations between the elements of two sides with a weight each; every
// relation is recorded on both sides.
class FbxWeightedMapping {
public:
    enum ESide { eSource = 0, eDestination = 1 };
    struct Element {
        int index;
        double weight;
    };
    FbxWeightedMapping(int source_count, int destination_count);
    // Drops every relation; the sides get the new counts.
    void Reset(int source_count, int destination_count);
    void Add(int source, int destination, double weight);
    // Position of the element's first relation with the other-side index,
    // -1 when there is none.
    int GetRelationIndex(ESide side, int element, int other) const;
    int GetElementCount(ESide side) const { return (int)rel_[side].size(); }
    int GetRelationCount(ESide side, int element) const;
    const Element& GetRelation(ESide side, int element, int i) const { return rel_[side][element][i]; }
    double GetRelationSum(ESide side, int element, bool absolute) const;
    // Divides each element's weights on the side by their sum (0 when the
    // sum is 0); the other side's view of each relation follows.
    void Normalize(ESide side, bool absolute);

private:
    std::vector<std::vector<Element>> rel_[2];
};

// Samples a surface on a regular grid of parameters. The base class is the
// patch evaluator: each direction has a fixed polynomial basis (a matrix of
// t^3, t^2, t and 1 coefficients per control point of a window) and a window
// of control points that advances by the step from one span to the next.
// Per-sample basis values and their products are tabulated once and reused
// until a setter changes the basis, so re-evaluating moved control points
// (a shape, an animation) only forms the sums.
class FbxSurfaceEvaluator {
public:
    FbxSurfaceEvaluator();
    virtual ~FbxSurfaceEvaluator() = default;
    FbxSurfaceEvaluator(const FbxSurfaceEvaluator&) = delete;
    FbxSurfaceEvaluator& operator=(const FbxSurfaceEvaluator&) = delete;

    // Fills the outputs (sized U samples x V samples, U fastest) with the
    // positions and unit normals; with a mapping, relates each control
    // point to each sample it weighs in (weights of a sample sum to 1).
    virtual void Evaluate(FbxWeightedMapping* mapping = nullptr);
    // A closed direction wraps around: its window reads the first control
    // points again and it has no closing sample.
    virtual void SetUClosed(bool closed);
    virtual void SetVClosed(bool closed);
    bool GetUClosed() const { return closed_[0]; }
    bool GetVClosed() const { return closed_[1]; }
    // Samples per span (0 counts as 1).
    virtual void SetUSteps(int steps) { SetSteps(0, steps); }
    virtual void SetVSteps(int steps) { SetSteps(1, steps); }
    // Whether the first or last two rows (V) or columns (U) of control
    // points hold a collapsed one: all of its points within 1e-8 of each
    // other, summed along it, in x, y and z. Samples on such a boundary
    // (a pole, a pinched edge) take their normal from just inside.
    virtual bool IsUStartCollapsed() const { return Collapsed(0); }
    virtual bool IsUEndCollapsed() const { return Collapsed(1); }
    virtual bool IsVStartCollapsed() const { return Collapsed(2); }
    virtual bool IsVEndCollapsed() const { return Collapsed(3); }
    virtual void SetOutputPoints(FbxVector4* points) { out_points_ = points; }
    virtual int GetUSampleCount() const;
    virtual int GetVSampleCount() const;
    virtual void SetOutputNormals(FbxVector4* normals) { out_normals_ = normals; }
    // A cardinal basis of that tension (1 is the cardinal patch type's) in
    // the direction, with order 4 and step 1.
    virtual void SetUCardinalTension(double tension) { SetCardinalTension(0, tension); }
    virtual void SetVCardinalTension(double tension) { SetCardinalTension(1, tension); }
    double GetUCardinalTension() const { return tension_[0]; }
    double GetVCardinalTension() const { return tension_[1]; }
    // The grid, U fastest; not owned.
    virtual void SetControlPoints(const FbxVector4* points, int u_count, int v_count);
    // Extra input by kind (knots, weights, ...) for evaluators that read
    // it; false for a kind this evaluator does not take.
    virtual bool SetData(int kind, const double* data);

    // 0 cubic Bezier, 1 quadratic Bezier, 2 cardinal, 3 uniform cubic
    // B-spline, 4 linear: basis, order and step of the type, and 4 steps;
    // another type leaves the direction as it was.
    void SetUPatchType(int type) { SetPatchType(0, type); }
    void SetVPatchType(int type) { SetPatchType(1, type); }
    // Sixteen coefficients: four groups (one per window control point) of
    // the t^3, t^2, t and 1 coefficients.
    void SetUBasisMatrix(const double* matrix) { SetBasisMatrix(0, matrix); }
    void SetVBasisMatrix(const double* matrix) { SetBasisMatrix(1, matrix); }
    // Control points in a window.
    void SetUOrder(int order) { SetOrder(0, order); }
    void SetVOrder(int order) { SetOrder(1, order); }
    int GetUOrder() const { return order_[0]; }
    int GetVOrder() const { return order_[1]; }
    // Control points the window advances by from one span to the next.
    void SetUStep(int step) { SetStep(0, step); }
    void SetVStep(int step) { SetStep(1, step); }
    void DetectCollapsedBoundaries() const;
    int GetUCount() const { return count_[0]; }
    int GetVCount() const { return count_[1]; }
    // The surface's partial derivatives at each sample of the last
    // evaluation.
    const std::vector<FbxVector4>& GetUDerivatives() const { return du_; }
    const std::vector<FbxVector4>& GetVDerivatives() const { return dv_; }

protected:
    // The per-direction tables: basis values and derivatives of the window's
    // control points at every sample, and where the window starts.
    virtual void BuildUBasisTable() { BuildPatchBasisTable(0); }
    virtual void BuildVBasisTable() { BuildPatchBasisTable(1); }
    // Per surface sample (V outer, U inner), the products of the U and V
    // values of every window control point (V function outer, U inner),
    // then the same with the U derivative and with the V derivative.
    virtual void BuildBasisProducts();
    virtual void BuildUDerivativeProducts();
    virtual void BuildVDerivativeProducts();
    // Rational surfaces: the weight sums of every sample.
    virtual void BuildWeightSums() {}
    virtual void EvaluatePointsAndNormals();
    virtual void BuildControlPointMapping(FbxWeightedMapping& mapping);
    // The window's control-point indices and product weights, each weight
    // times its factor when factors are given, into (index, weight) pairs.
    static void CollectWindowWeights(int n, const int* indices, const double* products, const double* factors,
                                     int* out_indices, double* out_weights);
    // Relates each pair with a weight that is not exactly 0 to the sample.
    static void AddWindowToMapping(FbxWeightedMapping& mapping, int n, const int* indices, const double* weights,
                                   int sample);
    // Basis values and derivatives of one direction at a sample, moved by
    // nudge (a fraction of a step) along the direction.
    virtual void BasisAt(int direction, int sample, double nudge, double* values, double* derivatives) const;
    // The rational weight of a control point (1 for a patch).
    virtual double ControlPointWeight(int /*control_point*/) const { return 1.0; }
    // Samples of a direction with that many spans; 0 (nothing to sample)
    // past the limit, which keeps a file's step counts from asking for
    // tables beyond any memory.
    static constexpr int64_t kMaxSamplesPerDirection = 1 << 14;
    int LimitedSampleCount(int spans, int direction) const;
    // Patch sample count of a direction.
    int PatchSampleCount(int direction) const;
    int PatchSpans(int direction) const;
    // Control-point index of window entry a (U) and b (V) at a sample.
    int WindowIndex(int u_sample, int v_sample, int a, int b) const {
        return Wrap(1, window_[1][v_sample] + b) * count_[0] + Wrap(0, window_[0][u_sample] + a);
    }
    int Wrap(int direction, int i) const;
    int Width(int direction) const { return width_[direction]; }
    bool Collapsed(int flag) const {
        if (boundaries_dirty_) DetectCollapsedBoundaries();
        return collapsed_[flag];
    }
    // The normals along collapsed boundaries (and any degenerate one) from
    // just inside the domain; then every normal made unit length.
    void RepairNormals();
    void ForgetSampleCount(int direction) { sample_count_[direction] = 0; }

    bool closed_[2] = {false, false};
    int order_[2] = {4, 4}, steps_[2] = {4, 4}, step_[2] = {1, 1};
    mutable int sample_count_[2] = {0, 0};
    double matrix_[2][16] = {}, derivative_matrix_[2][12] = {}, tension_[2] = {1, 1};
    bool basis_dirty_ = true;
    mutable bool boundaries_dirty_ = true;
    mutable bool collapsed_[4] = {false, false, false, false};
    const FbxVector4* points_ = nullptr;
    int count_[2] = {0, 0};
    FbxVector4* out_points_ = nullptr;
    FbxVector4* out_normals_ = nullptr;
    std::vector<FbxVector4> du_, dv_;
    // Tables: width values per sample and direction, the window start per
    // sample, and width U x width V products per surface sample.
    int width_[2] = {0, 0}, tabled_[2] = {-1, -1};
    std::vector<double> basis_[2], derivatives_[2];
    std::vector<int> window_[2];
    std::vector<double> products_, u_products_, v_products_;

private:
    void SetSteps(int direction, int steps);
    void SetPatchType(int direction, int type);
    void SetBasisMatrix(int direction, const double* matrix);
    void SetOrder(int direction, int order);
    void SetStep(int direction, int step);
    void SetCardinalTension(int direction, double tension);
    void BuildPatchBasisTable(int direction);
    void BuildProducts(std::vector<double>& out, bool u_derivative, bool v_derivative);
};

// A patch evaluator of a patch type in each direction: the patch
// tessellator (null for an unknown type); the caller owns and deletes it.
FbxSurfaceEvaluator* FbxCreatePatchEvaluator(int u_type, int v_type);

// Rational B-spline surfaces. Each direction's basis comes from its knot
// vector by Cox-de Boor recursion; the window holds order control points
// from the first one of the span, and a closed direction wraps its first
// order - 1 control points.
class FbxNurbsSurfaceEvaluator : public FbxSurfaceEvaluator {
public:
    FbxNurbsSurfaceEvaluator(int u_order, int v_order);
    // By kind: 0 the weights (one per control point; null: all 1), 1 the U
    // knots, 2 the V knots, 3 and 4 kept for the caller, 5 a work buffer of
    // three doubles per control point (null: one of the evaluator's own).
    // Knots: U count + order (open) or U count + 2 order - 1 (closed).
    bool SetData(int kind, const double* data) override;
    void SetKnots(const double* u_knots, const double* v_knots) {
        SetData(1, u_knots);
        SetData(2, v_knots);
    }
    void SetWeights(const double* weights) { SetData(0, weights); }
    int GetUSampleCount() const override { return SampleCount(0); }
    int GetVSampleCount() const override { return SampleCount(1); }
    // Number of knot intervals longer than 1e-8 from knot order - 1 up to
    // knot count - order.
    static int CountKnotSpans(const double* knots, int knot_count, int order);
    // The basis function i of that order at x (half-open knot intervals)
    // and its derivative; denominators at or below 1e-8 contribute 0.
    static double BSplineBasis(double x, int i, int order, const double* knots);
    static double BSplineBasisDerivative(double x, int i, int order, const double* knots);
    int WrapU(int index) const { return Wrap(0, index); }
    int WrapV(int index) const { return Wrap(1, index); }
    const void* GetData(int kind) const { return kind == 3 || kind == 4 ? data_[kind - 3] : nullptr; }

protected:
    void BuildUBasisTable() override { BuildKnotBasisTable(0); }
    void BuildVBasisTable() override { BuildKnotBasisTable(1); }
    void BuildWeightSums() override;
    void EvaluatePointsAndNormals() override;
    void BuildControlPointMapping(FbxWeightedMapping& mapping) override;
    void BasisAt(int direction, int sample, double nudge, double* values, double* derivatives) const override;
    double ControlPointWeight(int i) const override { return Weight(i); }

private:
    int KnotCount(int direction) const;
    int SampleCount(int direction) const;
    void BuildKnotBasisTable(int direction);
    double Weight(int i) const { return weights_ ? weights_[i] : 1.0; }
    // The work buffer: the caller's or the evaluator's own.
    double* Work();

    const double* weights_ = nullptr;
    double* work_ = nullptr;
    std::vector<double> own_work_;
    std::vector<double> weight_sums_;
    const double* data_[2] = {nullptr, nullptr};
    const double* knots_[2] = {nullptr, nullptr};
    int spans_[2] = {0, 0};
    std::vector<int> span_advances_[2];
    // Per sample: its parameter, the knot interval it lies in (as the knot
    // cursor of the window) and the interval's length.
    std::vector<double> parameter_[2], span_length_[2];
    std::vector<int> cursor_[2];
};

// A NURBS surface evaluator of those orders; the caller owns and deletes it.
FbxNurbsSurfaceEvaluator* FbxCreateNurbsEvaluator(int u_order, int v_order);

}  // namespace fbxsdk
