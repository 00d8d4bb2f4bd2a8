#include "fbxsdk/fileio/3ds/fbxkeyreducer.h"

#include <cmath>
#include <vector>

#include "fbxsdk/scene/fbxscene.h"

namespace fbxsdk {

namespace {
constexpr float kWeight = 0.3333333f;
const auto kCubic = FbxAnimCurveDef::eInterpolationCubic;
const auto kWeightNone = FbxAnimCurveDef::eWeightedNone;
}  // namespace

// The source keys, copied before the curve changes.
struct FbxAnimCurveFilterKeyReducer::Source {
    std::vector<FbxTime> times;
    std::vector<float> values, left, right;
};

void FbxAnimCurveFilterKeyReducer::Reset() {
    keySync_ = false;
    precision_ = 1.0;
    start_ = FbxTime(INT64_MIN + 1);
    stop_ = FbxTime(INT64_MAX);
}

double FbxAnimCurveFilterKeyReducer::FindWorstKey(const Source& s, FbxAnimCurve& work, int a, int b, int& index) {
    // The source key the work curve misses most, the first of equal misses.
    float worst = 0;
    int cache = 0;
    index = -1;
    for (int k = a; k < b; k++) {
        const float d = work.Evaluate(s.times[(size_t)k], &cache) - s.values[(size_t)k];
        if (d * d > worst) worst = d * d, index = k;
    }
    return worst;
}

bool FbxAnimCurveFilterKeyReducer::Refine(const Source& s, FbxAnimCurve& work, int a, int b) {
    int f = -1;
    const float worst = (float)FindWorstKey(s, work, a, b, f);
    if (f < 0 || !(worst > (float)(precision_ * precision_))) return false;
    depth_++;
    const int g = work.KeyAdd(s.times[(size_t)f]);
    // The slope into the key after the new one, as the key before it holds
    // it (not what the following key's own tangent mode makes of it).
    const float S = g > 0 ? work.KeyGet(g - 1).GetNextLeftSlope() : 0.0f;
    const float R = s.right[(size_t)f], L = s.left[(size_t)f];
    const auto mode = R == L ? FbxAnimCurveDef::eTangentUser : FbxAnimCurveDef::eTangentBreak;
    // The new key takes over that slope; the key before it now leads into
    // the new key with the source's left slope.
    work.SetKeyAt(g, s.times[(size_t)f], s.values[(size_t)f], kCubic, mode, R, S, kWeightNone, kWeight, kWeight, 0, 0);
    if (g > 0) work.KeyGet(g - 1).SetNextLeftSlope(L);
    // The two halves are refined next, the left one first; the pending
    // intervals are kept on a list rather than the call stack, which a curve
    // of many keys would exhaust.
    pending_.push_back({f, b});
    pending_.push_back({a, f});
    depth_--;
    return true;
}

void FbxAnimCurveFilterKeyReducer::RefineAll(const Source& s, FbxAnimCurve& work, int a, int b) {
    pending_.clear();
    pending_.push_back({a, b});
    while (!pending_.empty()) {
        const auto [x, y] = pending_.back();
        pending_.pop_back();
        if (y - x >= 1) Refine(s, work, x, y);
    }
}

bool FbxAnimCurveFilterKeyReducer::FitSegment(FbxAnimCurve& curve, const Source& s, FbxAnimCurve& work, FbxTime start,
                                              FbxTime stop, int& a, int& b) {
    depth_ = 0;
    // The span widened to whole keys; the first and last of them start the fit.
    a = (int)std::floor(curve.KeyFind(start));
    b = (int)std::ceil(curve.KeyFind(stop));
    work.BeginKeyChanges();
    int ka = work.KeyAdd(s.times[(size_t)a]);
    work.SetKeyAt(ka, s.times[(size_t)a], s.values[(size_t)a], kCubic, FbxAnimCurveDef::eTangentUser,
                  s.right[(size_t)a], s.left[(size_t)b], kWeightNone, kWeight, kWeight, 0, 0);
    int kb = work.KeyAdd(s.times[(size_t)b]);
    work.SetKeyAt(kb, s.times[(size_t)b], s.values[(size_t)b], kCubic, FbxAnimCurveDef::eTangentAuto, 0, 0, kWeightNone,
                  kWeight, kWeight, 0, 0);
    RefineAll(s, work, a, b);
    work.EndKeyChanges();
    return true;
}

bool FbxAnimCurveFilterKeyReducer::Apply(FbxAnimCurve& curve, FbxStatus* status) {
    if (status) status->Clear();
    const int n = curve.KeyGetCount();
    if (n < 2) {
        if (status) status->SetCode(FbxStatus::eFailure, "No key were changed by filter");
        return false;
    }
    const FbxTime start(std::max(curve.KeyGetTime(0).Get(), start_.Get()));
    const FbxTime stop(std::min(curve.KeyGetTime(n - 1).Get(), stop_.Get()));
    if (!(FbxTime(stop.Get() - start.Get()).GetSecondDouble() > 0)) {
        if (status) status->SetCode(FbxStatus::eFailure, "Invalid Time Span. No key were changed by filter");
        return false;
    }
    FbxScene* scene = curve.GetScene();
    FbxAnimCurve* work = scene ? FbxAnimCurve::Create(scene, "temp") : nullptr;
    if (!work) return false;
    work->CopyFrom(curve, false);
    Source s;
    for (int k = 0; k < n; k++) {
        s.times.push_back(curve.KeyGetTime(k));
        s.values.push_back(curve.KeyGetValue(k));
        s.left.push_back(curve.KeyGetLeftSlope(k));
        s.right.push_back(curve.KeyGetRightSlope(k));
    }
    int a = 0, b = 0;
    FitSegment(curve, s, *work, start, stop, a, b);
    FbxAnimCurve* copy = FbxAnimCurve::Create(scene, "temp1");
    if (!copy) {
        work->Destroy();
        return false;
    }
    copy->CopyFrom(curve, true);
    // The source's keys outside the span stay; the work keys replace the
    // ones between.
    KFCurve *store = curve.GetKeyStore(), *copied = copy->GetKeyStore(), *fitted = work->GetKeyStore();
    if (store && copied && fitted) {
        KFCurve* merged = KFCurve::MergeKeyRange(*copied, *fitted);
        store->CopyFrom(*merged, true);
        merged->Destroy();
    }
    copy->Destroy();
    work->Destroy();
    return true;
}

bool FbxAnimCurveFilterKeyReducer::Apply(FbxAnimCurve** curves, int count, FbxStatus* status) {
    if (count < 1 || !curves) return false;
    const bool sync = keySync_;
    keySync_ = false;
    for (int i = 0; i < count; i++)
        if (curves[i]) Apply(*curves[i], nullptr);
    keySync_ = sync;
    if (!sync || count < 2) return true;
    FbxAnimCurveFilterKeySync synchronizer;
    synchronizer.SetStartTime(start_);
    synchronizer.SetStopTime(stop_);
    return synchronizer.ApplyToCurves(curves, count, status);
}

}  // namespace fbxsdk
