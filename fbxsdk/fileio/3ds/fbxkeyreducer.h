#pragma once
// The "Bezier Fit/Key Reducer" curve filter: replaces the keys of a curve by
// the fewest cubic keys that stay within a precision of every source key,
// inserting the worst-missed key one at a time from the first and last.
#include <utility>
#include <vector>

#include "fbxsdk/scene/animation/fbxanimcurve.h"
#include "fbxsdk/scene/animation/fbxanimcurvefilters.h"

namespace fbxsdk {

class FbxAnimCurveFilterKeyReducer : public FbxAnimCurveFilter {
public:
    FbxAnimCurveFilterKeyReducer() { Reset(); }
    const char* GetName() const override { return "Bezier Fit/Key Reducer"; }
    // Precision 1, no key synchronisation, the unbounded span.
    void Reset() override;
    void SetPrecision(double precision) { precision_ = precision; }
    double GetPrecision() const { return precision_; }
    // With key sync the curves of one call get the same key times afterwards.
    void SetKeySync(bool on) { keySync_ = on; }
    bool GetKeySync() const { return keySync_; }
    void SetTimeSpan(FbxTime start, FbxTime stop) {
        start_ = start;
        stop_ = stop;
    }
    // True when the keys inside the time span were replaced.
    bool Apply(FbxAnimCurve& curve, FbxStatus* status = nullptr);
    bool Apply(FbxAnimCurve** curves, int count, FbxStatus* status = nullptr);
    bool ApplyToCurve(FbxAnimCurve* curve, FbxStatus* status = nullptr) override {
        return curve && Apply(*curve, status);
    }
    bool ApplyToCurves(FbxAnimCurve** curves, int count, FbxStatus* status = nullptr) override {
        return Apply(curves, count, status);
    }

private:
    struct Source;
    // Fits the work curve to the source keys between start and stop, widened
    // to whole keys (a, b); always true.
    bool FitSegment(FbxAnimCurve& curve, const Source& source, FbxAnimCurve& work, FbxTime start, FbxTime stop, int& a,
                    int& b);
    // The largest squared miss of the work curve over source keys a to b - 1
    // and the key (-1 when none misses).
    static double FindWorstKey(const Source& source, FbxAnimCurve& work, int a, int b, int& index);
    bool Refine(const Source& source, FbxAnimCurve& work, int a, int b);
    void RefineAll(const Source& source, FbxAnimCurve& work, int a, int b);
    std::vector<std::pair<int, int>> pending_;
    double precision_ = 1.0;
    bool keySync_ = false;
    int depth_ = 0;
};

}  // namespace fbxsdk
