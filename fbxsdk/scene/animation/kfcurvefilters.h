#pragma once
// Filters over key stores and channel trees: the same rewrites as the
// animation-curve filters (unroll, gimbal killer, constant key reducer, key
// synchroniser), one level down. Both levels run the routines and options
// declared here, so a rotation unrolled through a curve node or through its
// key stores comes out the same.
#include "fbxsdk/core/fbxcore.h"
#include "fbxsdk/scene/animation/kfcurve.h"

namespace fbxsdk {

class KFCurveNode;

// The unroll filter's options, the same on both levels.
struct KFCurveUnrollSettings {
    FbxTime start = FBXSDK_TIME_MINUS_INFINITE, stop = FBXSDK_TIME_INFINITE;
    int order = 0;
    double quality = 0.25;
    bool test_path = false;
    // Flipped user or broken cubic keys become automatic (curve level only).
    bool force_auto_tangents = false;
    // 2 for an Euler rotation: the keys outside the span stay continuous.
    int layer_type = 2;
};

// The constant key reducer's options, the same on both levels.
struct KFCurveReducerOptions {
    double derivative_tolerance = (double)0.009f;
    double value_tolerance = (double)0.009f;  // what the walk uses
    double translation = (double)0.00009f, rotation = (double)0.009f, scaling = (double)0.004f;
    double default_threshold = (double)0.009f;
    bool keep_ends = false, keep_one = false, only_auto = true;
    // The threshold of a channel by its name or its parent's: rotation,
    // scaling, translation, else the default.
    double ChannelThreshold(const char* name, const char* parent_name) const;
};

class KFCurveFilter {
public:
    explicit KFCurveFilter(const char* name) : name_(name) {}
    virtual ~KFCurveFilter() = default;
    KFCurveFilter(const KFCurveFilter&) = delete;
    KFCurveFilter& operator=(const KFCurveFilter&) = delete;

    const char* GetName() const { return name_; }
    virtual bool NeedApplyToCurve(KFCurve& curve);
    virtual bool NeedApplyToCurves(KFCurve** curves, int count);
    // Children first when recursive, then the node's own store.
    virtual bool NeedApplyToCurveNode(KFCurveNode& node, bool recursive);
    virtual bool ApplyToCurve(KFCurve& curve) = 0;
    virtual bool ApplyToCurves(KFCurve** curves, int count) = 0;
    virtual bool ApplyToCurveNode(KFCurveNode& node, bool recursive) = 0;
    // The unbounded span and a clear status.
    virtual void Reset();

    void SetStartTime(FbxTime time) { start_ = time; }
    void SetStopTime(FbxTime time) { stop_ = time; }
    FbxTime GetStartTime() const { return start_; }
    FbxTime GetStopTime() const { return stop_; }
    // The errors of the last operation.
    const FbxStatus& GetStatus() const { return status_; }

    // Key range of the span on a store, fractional indices truncated (-1
    // without keys): a stop between two keys selects the earlier one.
    int GetStartKeyIndex(const KFCurve& curve) const;
    int GetStopKeyIndex(const KFCurve& curve) const;

protected:
    // ApplyToCurve on every store in order.
    bool ApplyEachCurve(KFCurve** curves, int count);
    // When recursive ApplyToCurveNode on each child, then ApplyToCurve on
    // the node's own store.
    bool ApplyRecursive(KFCurveNode& node, bool recursive);
    bool Fail(const char* message);

    const char* name_;
    FbxTime start_ = FBXSDK_TIME_MINUS_INFINITE;
    FbxTime stop_ = FBXSDK_TIME_INFINITE;
    FbxStatus status_;
};

// Makes the three Euler stores of a rotation continuous.
class KFCurveFilterUnroll : public KFCurveFilter {
public:
    KFCurveFilterUnroll() : KFCurveFilter("Unroll Filter") { Reset(); }
    bool ApplyToCurve(KFCurve& curve) override;
    bool ApplyToCurves(KFCurve** curves, int count) override;
    bool ApplyToCurveNode(KFCurveNode& node, bool recursive) override;
    void Reset() override;

    void SetQualityTolerance(double threshold) { settings_.quality = threshold; }
    double GetQualityTolerance() const { return settings_.quality; }
    void SetTestForPath(bool on) { settings_.test_path = on; }
    bool GetTestForPath() const { return settings_.test_path; }
    void SetRotationOrder(int order) { settings_.order = order; }
    int GetRotationOrder() const { return settings_.order; }

private:
    KFCurveUnrollSettings settings_;
};

// Removes rotation flips, inserting keys along the shortest rotation.
class KFCurveFilterGimbleKiller : public KFCurveFilter {
public:
    KFCurveFilterGimbleKiller() : KFCurveFilter("Gimble Killer") { Reset(); }
    bool ApplyToCurve(KFCurve& curve) override;
    bool ApplyToCurves(KFCurve** curves, int count) override;
    bool ApplyToCurveNode(KFCurveNode& node, bool recursive) override;
    void Reset() override;

    void SetApplyKeySyncFilter(bool on) { key_sync_ = on; }
    bool GetApplyKeySyncFilter() const { return key_sync_; }
    // The order the triples are read in; a node gives its own.
    void SetRotationOrder(int order) { order_ = order; }

private:
    bool key_sync_ = true;
    int order_ = 0;
};

// Removes keys inside flat stretches; a node picks the tolerance of its
// kind of channel.
class KFCurveFilterConstantKeyReducer : public KFCurveFilter {
public:
    KFCurveFilterConstantKeyReducer() : KFCurveFilter("Constant Key Reducer") { Reset(); }
    bool ApplyToCurve(KFCurve& curve) override;
    bool ApplyToCurves(KFCurve** curves, int count) override { return ApplyEachCurve(curves, count); }
    bool ApplyToCurveNode(KFCurveNode& node, bool recursive) override;
    void Reset() override;

    double GetValueTolerance() const { return options_.value_tolerance; }
    KFCurveReducerOptions& Options() { return options_; }

private:
    KFCurveReducerOptions options_;
};

// Gives several stores the same key times.
class KFCurveFilterKeySynchronizer : public KFCurveFilter {
public:
    // Stores a node's children can hand to it.
    static constexpr int kMaxCurves = 20;
    KFCurveFilterKeySynchronizer() : KFCurveFilter("FCurve Key Synchronizer") {}
    bool NeedApplyToCurve(KFCurve&) override { return false; }
    bool NeedApplyToCurves(KFCurve** curves, int count) override;
    bool NeedApplyToCurveNode(KFCurveNode& node, bool recursive) override;
    bool ApplyToCurve(KFCurve& curve) override;
    bool ApplyToCurves(KFCurve** curves, int count) override;
    bool ApplyToCurveNode(KFCurveNode& node, bool recursive) override;

private:
    bool ChildCurves(KFCurveNode& node, KFCurve** out, int& count);
};

// The routines both filter levels run.
// Gives the stores the same key times inside [start, stop], each new key
// keeping its store's shape; false for fewer than two stores.
bool KFCurveSynchronizeKeys(KFCurve** curves, int count, FbxTime start, FbxTime stop);
// True when the stores differ in key count or in a key time.
bool KFCurveNeedSynchronize(KFCurve* const* curves, int count);
// Unrolls three stores; null when done, else the reason it could not.
const char* KFCurveUnrollStores(KFCurve* const* stores, const KFCurveUnrollSettings& settings);
// Kills the gimbal flips of three Euler stores (four for a quaternion
// layer, whose fourth is carried over unchanged); null when done, else why not.
const char* KFCurveKillGimbalFlips(KFCurve* const* stores, int count, FbxTime start, FbxTime stop, int order,
                                   bool key_sync, int layer_type);
// Removes the keys of flat stretches within the key range [first, last].
// At the key store level (`store_level`) the bounds are single precision
// and a store left without keys keeps its value as default.
void KFCurveReduceConstantKeys(KFCurve& curve, int first, int last, const KFCurveReducerOptions& options,
                               bool store_level);

}  // namespace fbxsdk
