#pragma once
// Animation-curve filters: rewrite the keys of curves in place within a
// time span. The base fans out from a curve node, an object in a stack or a
// whole stack to the per-curve work; the filters remove flat keys, unroll
// Euler rotations, kill gimbal flips, synchronise key times and resample.
#include "fbxsdk/scene/animation/fbxanimstack.h"

namespace fbxsdk {

class FbxAnimCurveFilter {
public:
    FbxAnimCurveFilter() = default;
    virtual ~FbxAnimCurveFilter() = default;
    FbxAnimCurveFilter(const FbxAnimCurveFilter&) = delete;
    FbxAnimCurveFilter& operator=(const FbxAnimCurveFilter&) = delete;

    virtual const char* GetName() const { return nullptr; }
    virtual bool NeedApplyToCurve(FbxAnimCurve* curve, FbxStatus* status = nullptr);
    virtual bool NeedApplyToCurves(FbxAnimCurve** curves, int count, FbxStatus* status = nullptr);
    virtual bool NeedApplyToCurveNode(FbxAnimCurveNode& node, FbxStatus* status = nullptr);
    virtual bool NeedApplyToObject(FbxObject* object, FbxAnimStack* stack, FbxStatus* status = nullptr);
    virtual bool NeedApplyToAnimStack(FbxAnimStack* stack, FbxStatus* status = nullptr);
    virtual bool ApplyToCurve(FbxAnimCurve* curve, FbxStatus* status = nullptr) = 0;
    virtual bool ApplyToCurves(FbxAnimCurve** curves, int count, FbxStatus* status = nullptr);
    virtual bool ApplyToCurveNode(FbxAnimCurveNode& node, FbxStatus* status = nullptr);
    virtual bool ApplyToObject(FbxObject* object, FbxAnimStack* stack, FbxStatus* status = nullptr);
    virtual bool ApplyToAnimStack(FbxAnimStack* stack, FbxStatus* status = nullptr);
    virtual void Reset();

    bool Apply(FbxAnimCurve* curve, FbxStatus* status = nullptr) { return ApplyToCurve(curve, status); }
    FbxTime GetStartTime() const { return start_; }
    void SetStartTime(FbxTime time) { start_ = time; }
    FbxTime GetStopTime() const { return stop_; }
    void SetStopTime(FbxTime time) { stop_ = time; }

    // Key range of the filter span on a curve (-1 without keys).
    int GetStartKeyIndex(FbxAnimCurve& curve) const;
    int GetStopKeyIndex(FbxAnimCurve& curve) const;
    // Whole-turn offsets (and the flip) that carry triple a next to b.
    static bool GetContinuityOffset(int order, FbxVector4& out, const FbxVector4& a, const FbxVector4& b);

protected:
    FbxTime start_ = FBXSDK_TIME_MINUS_INFINITE;
    FbxTime stop_ = FBXSDK_TIME_INFINITE;
};

// Makes the three Euler curves of a rotation continuous.
class FbxAnimCurveFilterUnroll : public FbxAnimCurveFilter {
public:
    FbxAnimCurveFilterUnroll() { Reset(); }
    const char* GetName() const override { return "Unroll Filter"; }
    bool NeedApplyToCurve(FbxAnimCurve*, FbxStatus* = nullptr) override { return false; }
    bool NeedApplyToCurves(FbxAnimCurve** curves, int count, FbxStatus* status = nullptr) override;
    bool NeedApplyToCurveNode(FbxAnimCurveNode& node, FbxStatus* status = nullptr) override;
    bool NeedApplyToObject(FbxObject*, FbxAnimStack*, FbxStatus* = nullptr) override { return false; }
    bool NeedApplyToAnimStack(FbxAnimStack*, FbxStatus* = nullptr) override { return false; }
    bool ApplyToCurve(FbxAnimCurve*, FbxStatus* = nullptr) override { return false; }
    bool ApplyToCurves(FbxAnimCurve** curves, int count, FbxStatus* status = nullptr) override;
    bool ApplyToCurveNode(FbxAnimCurveNode& node, FbxStatus* status = nullptr) override;
    bool ApplyToObject(FbxObject*, FbxAnimStack*, FbxStatus* = nullptr) override { return false; }
    bool ApplyToAnimStack(FbxAnimStack*, FbxStatus* = nullptr) override { return false; }
    void Reset() override;
    // The same on the three key stores of an Euler rotation.
    bool ApplyToKFCurves(KFCurve* const* curves, FbxStatus* status = nullptr);
    void SetLayerType(int type) { layer_type_ = type; }

    void SetQualityTolerance(double threshold) { quality_ = threshold; }
    double GetQualityTolerance() const { return quality_; }
    void SetTestForPath(bool on) { test_path_ = on; }
    void SetPathTest(bool on) { SetTestForPath(on); }
    void SetTolerance(double degrees) { SetQualityTolerance(degrees); }
    bool GetTestForPath() const { return test_path_; }
    void SetForceAutoTangents(bool on) { force_auto_ = on; }
    bool GetForceAutoTangents() const { return force_auto_; }
    void SetRotationOrder(int order) {
        order_ = order;
        order_given_ = true;
    }
    int GetRotationOrder() const { return order_; }

private:
    bool CheckNode(FbxAnimCurveNode& node, FbxStatus* status);
    double quality_ = 0.25;
    bool test_path_ = false, force_auto_ = false;
    int order_ = 0;
    bool order_given_ = false;
    int layer_type_ = 0;
};

// Removes rotation flips, inserting keys along the shortest rotation where
// neighbouring keys stay far apart.
class FbxAnimCurveFilterGimbleKiller : public FbxAnimCurveFilter {
public:
    FbxAnimCurveFilterGimbleKiller() { Reset(); }
    const char* GetName() const override { return "Gimble Killer"; }
    bool NeedApplyToCurve(FbxAnimCurve*, FbxStatus* = nullptr) override { return false; }
    bool NeedApplyToCurves(FbxAnimCurve**, int count, FbxStatus* = nullptr) override { return count == 3; }
    bool NeedApplyToCurveNode(FbxAnimCurveNode& node, FbxStatus* status = nullptr) override;
    bool NeedApplyToObject(FbxObject*, FbxAnimStack*, FbxStatus* = nullptr) override { return false; }
    bool NeedApplyToAnimStack(FbxAnimStack*, FbxStatus* = nullptr) override { return false; }
    bool ApplyToCurve(FbxAnimCurve*, FbxStatus* = nullptr) override { return false; }
    bool ApplyToCurves(FbxAnimCurve** curves, int count, FbxStatus* status = nullptr) override;
    bool ApplyToCurveNode(FbxAnimCurveNode& node, FbxStatus* status = nullptr) override;
    bool ApplyToObject(FbxObject*, FbxAnimStack*, FbxStatus* = nullptr) override { return false; }
    bool ApplyToAnimStack(FbxAnimStack*, FbxStatus* = nullptr) override { return false; }
    void Reset() override;

    void SetRotationOrder(int order) { order_ = order; }
    int GetRotationOrder() const { return order_; }
    // The same on the key stores of a rotation (three, or four for a
    // quaternion layer).
    bool ApplyToKFCurves(KFCurve* const* curves, int count, FbxStatus* status = nullptr);
    void SetLayerType(int type) { layer_type_ = type; }
    void SetApplyKeySyncFilter(bool on) { key_sync_ = on; }
    bool GetApplyKeySyncFilter() const { return key_sync_; }

private:
    bool CheckNode(FbxAnimCurveNode& node, FbxStatus* status, int& count);
    int order_ = 0;
    bool key_sync_ = true;
    int layer_type_ = 0;
};

// Removes keys inside flat stretches.
class FbxAnimCurveFilterConstantKeyReducer : public FbxAnimCurveFilter {
public:
    FbxAnimCurveFilterConstantKeyReducer() { Reset(); }
    const char* GetName() const override { return "Constant Key Reducer"; }
    bool ApplyToCurve(FbxAnimCurve* curve, FbxStatus* status = nullptr) override;
    bool ApplyToCurveNode(FbxAnimCurveNode& node, FbxStatus* status = nullptr) override;
    void Reset() override;

    double GetKeyDerivativeTolerance() const { return derivative_tolerance_; }
    void SetKeyDerivativeTolerance(double t) { derivative_tolerance_ = t; }
    double GetValueTolerance() const { return value_tolerance_; }
    void SetValueTolerance(double t) { value_tolerance_ = t; }
    double GetTranslationThreshold() const { return translation_; }
    void SetTranslationThreshold(double t) { translation_ = t; }
    double GetRotationThreshold() const { return rotation_; }
    void SetRotationThreshold(double t) { rotation_ = t; }
    double GetScalingThreshold() const { return scaling_; }
    void SetScalingThreshold(double t) { scaling_ = t; }
    double GetDefaultThreshold() const { return default_; }
    void SetDefaultThreshold(double t) { default_ = t; }
    bool GetKeepFirstAndLastKeys() const { return keep_ends_; }
    void SetKeepFirstAndLastKeys(bool on) { keep_ends_ = on; }
    bool GetKeepOneKey() const { return keep_one_; }
    void SetKeepOneKey(bool on) { keep_one_ = on; }
    bool GetKeepNotPureAutoKeys() const { return only_auto_; }
    void SetKeepNotPureAutoKeys(bool on) { only_auto_ = on; }

private:
    bool IsFlat(FbxAnimCurve& curve, int n, int first, int last, double lo, double hi) const;
    double derivative_tolerance_ = 0, value_tolerance_ = 0, translation_ = 0, rotation_ = 0, scaling_ = 0, default_ = 0;
    bool keep_ends_ = false, keep_one_ = false, only_auto_ = true;
};

// Gives several curves the same key times.
class FbxAnimCurveFilterKeySync : public FbxAnimCurveFilter {
public:
    FbxAnimCurveFilterKeySync() { Reset(); }
    const char* GetName() const override { return "FCurve Key Synchronizer"; }
    bool NeedApplyToCurve(FbxAnimCurve*, FbxStatus* = nullptr) override { return false; }
    bool NeedApplyToCurves(FbxAnimCurve** curves, int count, FbxStatus* status = nullptr) override;
    bool ApplyToCurve(FbxAnimCurve*, FbxStatus* = nullptr) override { return true; }
    bool ApplyToCurves(FbxAnimCurve** curves, int count, FbxStatus* status = nullptr) override;
};
using FbxAnimCurveFilterKeySynchronizer = FbxAnimCurveFilterKeySync;

// Replaces the keys of a span by keys at a fixed period.
class FbxAnimCurveFilterResample : public FbxAnimCurveFilter {
public:
    FbxAnimCurveFilterResample() { Reset(); }
    const char* GetName() const override { return "FCurve Resample"; }
    bool ApplyToCurve(FbxAnimCurve* curve, FbxStatus* status = nullptr) override;
    void Reset() override;
    void SetKeysOnFrame(bool on) { keys_on_frame_ = on; }
    bool GetKeysOnFrame() const { return keys_on_frame_; }
    void SetPeriodTime(FbxTime period) { period_ = period; }
    FbxTime GetPeriodTime() const { return period_; }
    void SetFollowSourceInterpolation(bool on) { follow_ = on; }
    bool GetFollowSourceInterpolation() const { return follow_; }

private:
    bool keys_on_frame_ = false;
    FbxTime period_;
    bool follow_ = false;
};

// Key-store level helpers the filters share.
// Gives the stores the same key times inside [start, stop]; false for
// fewer than two stores.
bool KFCurveSynchronizeKeys(KFCurve** curves, int count, FbxTime start, FbxTime stop);
// True when the stores differ in key count or in a key time.
bool KFCurveNeedSynchronize(KFCurve* const* curves, int count);

}  // namespace fbxsdk
