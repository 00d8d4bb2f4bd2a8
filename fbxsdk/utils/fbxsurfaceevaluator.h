#pragma once
// Sampling of patches and NURBS surfaces on a regular parameter grid:
// positions, normals and the weight of every control point in every sample.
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

class FbxSurfaceEvaluator {
public:
    virtual ~FbxSurfaceEvaluator() = default;
    void SetUClosed(bool closed) { u_closed_ = closed; }
    void SetVClosed(bool closed) { v_closed_ = closed; }
    bool GetUClosed() const { return u_closed_; }
    bool GetVClosed() const { return v_closed_; }
    // Samples per span (0 counts as 1).
    void SetUSteps(int steps) { u_steps_ = steps < 1 ? 1 : steps; }
    void SetVSteps(int steps) { v_steps_ = steps < 1 ? 1 : steps; }
    void SetControlPoints(const FbxVector4* points, int u_count, int v_count);
    // Whether the first or last two rows (V) or columns (U) of control
    // points hold a collapsed one: all of its points within 1e-8 of each
    // other, summed along it, in x, y and z. Samples on such a boundary
    // (a pole, a pinched edge) take their normal from just inside.
    bool IsUStartCollapsed() const { return Collapsed(0); }
    bool IsUEndCollapsed() const { return Collapsed(1); }
    bool IsVStartCollapsed() const { return Collapsed(2); }
    bool IsVEndCollapsed() const { return Collapsed(3); }
    void DetectCollapsedBoundaries() const;
    int GetUCount() const { return u_count_; }
    int GetVCount() const { return v_count_; }
    void SetOutputPoints(FbxVector4* points) { out_points_ = points; }
    void SetOutputNormals(FbxVector4* normals) { out_normals_ = normals; }
    virtual int GetUSampleCount() const = 0;
    virtual int GetVSampleCount() const = 0;
    // Fills the outputs (sized U samples x V samples, U fastest); with a
    // mapping, relates each control point to each sample it weighs in.
    void Evaluate(FbxWeightedMapping* mapping = nullptr);

protected:
    // One direction at one sample: the influencing control points along the
    // direction (unwrapped window indices) with their weights and
    // derivatives.
    struct Basis {
        std::vector<int> index;
        std::vector<double> value, derivative;
    };
    // nudge moves the parameter by that fraction of a step (towards the
    // inside of the domain when it is positive at the start).
    virtual void SampleBasis(int direction, int sample, Basis& out, double nudge = 0) const = 0;
    virtual double Weight(int /*control_point*/) const { return 1.0; }
    int Wrap(int direction, int i) const;
    bool Collapsed(int flag) const {
        if (boundaries_dirty_) DetectCollapsedBoundaries();
        return collapsed_[flag];
    }
    mutable bool collapsed_[4] = {false, false, false, false};
    mutable bool boundaries_dirty_ = true;
    const FbxVector4* points_ = nullptr;
    int u_count_ = 0, v_count_ = 0;
    bool u_closed_ = false, v_closed_ = false;
    int u_steps_ = 4, v_steps_ = 4;
    FbxVector4* out_points_ = nullptr;
    FbxVector4* out_normals_ = nullptr;
};

// Patches: a fixed cubic (or lower) basis matrix per direction over windows
// of control points that advance by a step per span.
class FbxPatchEvaluator : public FbxSurfaceEvaluator {
public:
    FbxPatchEvaluator(int u_type, int v_type);
    // 0 cubic Bezier, 1 quadratic Bezier, 2 cardinal, 3 uniform cubic
    // B-spline, 4 linear; another type leaves the direction as it was.
    void SetUPatchType(int type) { SetType(0, type); }
    void SetVPatchType(int type) { SetType(1, type); }
    // A cardinal basis of that tension (1 is the cardinal type's) in the
    // direction.
    void SetUCardinalTension(double tension) { SetCardinal(0, tension); }
    void SetVCardinalTension(double tension) { SetCardinal(1, tension); }
    int GetUSampleCount() const override { return SampleCount(0); }
    int GetVSampleCount() const override { return SampleCount(1); }

protected:
    void SampleBasis(int direction, int sample, Basis& out, double nudge = 0) const override;

private:
    void SetType(int direction, int type);
    void SetCardinal(int direction, double tension);
    int Spans(int direction) const;
    int SampleCount(int direction) const;
    double matrix_[2][4][4] = {};
    int order_[2] = {2, 2}, step_[2] = {1, 1};
};

// Rational B-spline surfaces by Cox-de Boor recursion over the knot
// vectors; a closed direction wraps its first order - 1 control points.
class FbxNurbsSurfaceEvaluator : public FbxSurfaceEvaluator {
public:
    FbxNurbsSurfaceEvaluator(int u_order, int v_order) : order_{u_order, v_order} {}
    // Knots: U count + order (open) or U count + 2 order - 1 (closed)
    // entries; weights one per control point (null: all 1).
    void SetKnots(const double* u_knots, const double* v_knots) {
        knots_[0] = u_knots;
        knots_[1] = v_knots;
    }
    void SetWeights(const double* weights) { weights_ = weights; }
    // The same by kind: 0 the weights, 1 the U knots, 2 the V knots; false
    // for a kind this evaluator does not read.
    bool SetData(int kind, const double* data);
    int GetUSampleCount() const override { return SampleCount(0); }
    int GetVSampleCount() const override { return SampleCount(1); }
    // Number of knot intervals longer than 1e-8 inside the domain.
    static int CountKnotSpans(const double* knots, int knot_count, int order);

protected:
    void SampleBasis(int direction, int sample, Basis& out, double nudge = 0) const override;
    double Weight(int i) const override { return weights_ ? weights_[i] : 1.0; }

private:
    int KnotCount(int direction) const;
    int SampleCount(int direction) const;
    int order_[2];
    const double* knots_[2] = {nullptr, nullptr};
    const double* weights_ = nullptr;
};

}  // namespace fbxsdk
