#pragma once
// Re-bakes the translation, rotation and scaling curves of a node from one
// set of pivot matrices to another, sample by sample.
#include "fbxsdk/scene/animation/fbxanimcurvefilters.h"
#include "fbxsdk/scene/fbxtransform.h"

namespace fbxsdk {

// Thirteen matrices placed around a node's translation, rotation and
// scaling, with a flag per matrix telling that it is the identity. The pivot
// conversion fills the source set with what differs between two pivot sets:
// 3 and 4 the pre- and post-rotation the rotation values take over, 8 the
// scaling offset, 9 and 10 the pre- and post-rotation the node keeps around
// them, 11 the rotation pivot, 12 the scaling pivot.
struct FbxMatrixConverterSet {
    FbxAMatrix m[13];
    bool identity[13];
    bool all_identity = true;
    FbxMatrixConverterSet() {
        for (bool& i : identity) i = true;
    }
};

class FbxAnimCurveFilterMatrixConverter : public FbxAnimCurveFilter {
public:
    static constexpr int kMatrixCount = 13;
    FbxAnimCurveFilterMatrixConverter() { Reset(); }
    const char* GetName() const override { return "FCurve Matrix Converter"; }
    bool NeedApplyToCurve(FbxAnimCurve*, FbxStatus* = nullptr) override { return false; }
    bool NeedApplyToObject(FbxObject*, FbxAnimStack*, FbxStatus* = nullptr) override { return false; }
    bool NeedApplyToAnimStack(FbxAnimStack*, FbxStatus* = nullptr) override { return false; }
    bool ApplyToCurve(FbxAnimCurve*, FbxStatus* = nullptr) override { return false; }
    // Nine curves: translation x, y, z, rotation x, y, z, scaling x, y, z.
    bool ApplyToCurves(FbxAnimCurve** curves, int count, FbxStatus* status = nullptr) override;
    bool ApplyToObject(FbxObject*, FbxAnimStack*, FbxStatus* = nullptr) override { return false; }
    bool ApplyToAnimStack(FbxAnimStack*, FbxStatus* = nullptr) override { return false; }
    void Reset() override;

    bool HasAllCurves(FbxAnimCurveNode* t, FbxAnimCurveNode* r, FbxAnimCurveNode* s, FbxStatus* status = nullptr) const;
    // The defaults (nine, same order) are replaced by the converted ones.
    bool ApplyToCurvesWithDefaults(FbxAnimCurve** curves, double* defaults, FbxStatus* status = nullptr);
    bool ApplyToTransformNodes(FbxAnimCurveNode* t, FbxAnimCurveNode* r, FbxAnimCurveNode* s,
                               FbxStatus* status = nullptr);

    void SetSourceMatrix(int index, const FbxAMatrix& m) { SetMatrix(source_, index, m); }
    void SetDestMatrix(int index, const FbxAMatrix& m) { SetMatrix(dest_, index, m); }
    // Orders 0-5 and the spheric XYZ order; anything else is order 0.
    void SetSourceRotationOrder(int order) { StoreOrder(source_order_, order); }
    void SetDestRotationOrder(int order) { StoreOrder(dest_order_, order); }
    int GetSourceRotationOrder() const { return source_order_.GetOrder(); }
    int GetDestRotationOrder() const { return dest_order_.GetOrder(); }
    void SetPeriod(FbxTime period) { period_ = period; }
    FbxTime GetPeriod() const { return period_; }
    void SetResamplingOnFrameRateAlign(bool on) { align_ = on; }
    void SetResampleAfter(bool on) { resample_after_ = on; }
    void SetReduceAfter(bool on) { reduce_after_ = on; }
    void SetEndKeyAtStop(bool on) { end_key_ = on; }
    void SetConvertTranslation(bool on) { translation_ = on; }
    bool GetConvertTranslation() const { return translation_; }
    void SetRotationOrderChanged(bool on) { order_changed_ = on; }
    void SetTranslationLimits(const FbxLimits& l) { tlimits_ = l; }
    void SetRotationLimits(const FbxLimits& l) { rlimits_ = l; }
    void SetScalingLimits(const FbxLimits& l) { slimits_ = l; }
    const FbxMatrixConverterSet& GetSourceSet() const { return source_; }

    static bool AreMatrixSetsEqual(const FbxMatrixConverterSet& a, const FbxMatrixConverterSet& b);
    // Gives a channel tree, its layers and its direct children with their
    // layers the rotation order.
    static void PushRotationOrder(class KFCurveNode* node, int order);

    // Writes key `key` of three stores: value, interpolation and tangent
    // mode given, flat slopes, one-third weights, no velocity.
    static void WriteKeys(KFCurve* const* curves, int key, FbxTime time, const double* values,
                          const uint32_t* interpolations, const uint32_t* tangent_modes);
    // The slope from the previous sample to the current one, over one
    // period, as the right slope of `key` and the left one of the key after
    // it, on the channels whose tangents are user or broken.
    void SetSecantSlopes(KFCurve* const* curves, int key, const uint32_t* tangent_modes, const double* previous,
                         const double* current) const;

private:
    static void SetMatrix(FbxMatrixConverterSet& set, int index, const FbxAMatrix& m);
    static void StoreOrder(FbxRotationOrder& stored, int order) {
        if (order == eSphericXYZ)
            stored = FbxRotationOrder(order);
        else
            stored.SetOrder(order);
    }
    FbxAMatrix Compose(const FbxVector4& t, const FbxAMatrix& r, const FbxVector4& s) const;
    void Decompose(const FbxAMatrix& m, FbxVector4& t, FbxVector4& r, FbxVector4& s) const;
    bool Convert(FbxAnimCurve** curves, double* defaults, FbxStatus* status);

    FbxMatrixConverterSet source_, dest_;
    FbxTime period_ = FbxTime(0);
    bool align_ = true, resample_after_ = true, reduce_after_ = true;
    FbxRotationOrder source_order_, dest_order_;
    bool end_key_ = true, translation_ = true, order_changed_ = false;
    FbxLimits tlimits_, rlimits_, slimits_;
    FbxAnimCurveNode* rotation_target_ = nullptr;
};

}  // namespace fbxsdk
