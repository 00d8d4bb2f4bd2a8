#pragma once
// Animation-curve filters: rewrite the keys of curves in place within a
// time span. The base fans out from a curve node, an object in a stack or a
// whole stack to the per-curve work; the filters remove flat keys, unroll
// Euler rotations, kill gimbal flips, synchronise key times and resample.
#include "fbxsdk/scene/animation/fbxanimstack.h"
#include "fbxsdk/scene/animation/kfcurvefilters.h"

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
    void SetLayerType(int type) { settings_.layer_type = type; }

    void SetQualityTolerance(double threshold) { settings_.quality = threshold; }
    double GetQualityTolerance() const { return settings_.quality; }
    void SetTestForPath(bool on) { settings_.test_path = on; }
    void SetPathTest(bool on) { SetTestForPath(on); }
    void SetTolerance(double degrees) { SetQualityTolerance(degrees); }
    bool GetTestForPath() const { return settings_.test_path; }
    void SetForceAutoTangents(bool on) { settings_.force_auto_tangents = on; }
    bool GetForceAutoTangents() const { return settings_.force_auto_tangents; }
    void SetRotationOrder(int order) {
        settings_.order = order;
        order_given_ = true;
    }
    int GetRotationOrder() const { return settings_.order; }

private:
    bool CheckNode(FbxAnimCurveNode& node, FbxStatus* status);
    // The layer type is that of the last node checked.
    KFCurveUnrollSettings settings_;
    bool order_given_ = false;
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

    double GetKeyDerivativeTolerance() const { return o_.derivative_tolerance; }
    void SetKeyDerivativeTolerance(double t) { o_.derivative_tolerance = t; }
    double GetValueTolerance() const { return o_.value_tolerance; }
    void SetValueTolerance(double t) { o_.value_tolerance = t; }
    double GetTranslationThreshold() const { return o_.translation; }
    void SetTranslationThreshold(double t) { o_.translation = t; }
    double GetRotationThreshold() const { return o_.rotation; }
    void SetRotationThreshold(double t) { o_.rotation = t; }
    double GetScalingThreshold() const { return o_.scaling; }
    void SetScalingThreshold(double t) { o_.scaling = t; }
    double GetDefaultThreshold() const { return o_.default_threshold; }
    void SetDefaultThreshold(double t) { o_.default_threshold = t; }
    bool GetKeepFirstAndLastKeys() const { return o_.keep_ends; }
    void SetKeepFirstAndLastKeys(bool on) { o_.keep_ends = on; }
    bool GetKeepOneKey() const { return o_.keep_one; }
    void SetKeepOneKey(bool on) { o_.keep_one = on; }
    bool GetKeepNotPureAutoKeys() const { return o_.only_auto; }
    void SetKeepNotPureAutoKeys(bool on) { o_.only_auto = on; }

private:
    KFCurveReducerOptions o_;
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

}  // namespace fbxsdk
