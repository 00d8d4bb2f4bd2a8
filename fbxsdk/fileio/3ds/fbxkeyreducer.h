#pragma once
// The "Bezier Fit/Key Reducer" curve filter: replaces the keys of a curve by
// the fewest cubic keys that stay within a precision of every source key,
// inserting the worst-missed key one at a time from the first and last.
#include <utility>
#include <vector>

#include "fbxsdk/scene/animation/fbxanimcurve.h"

namespace fbxsdk {

class FbxAnimCurveFilterKeyReducer {
public:
    FbxAnimCurveFilterKeyReducer() { Reset(); }
    const char* GetName() const { return "Bezier Fit/Key Reducer"; }
    void Reset();
    void SetPrecision(double precision) { precision_ = precision; }
    double GetPrecision() const { return precision_; }
    void SetTimeSpan(FbxTime start, FbxTime stop) {
        start_ = start;
        stop_ = stop;
    }
    // True when the keys inside the time span were replaced.
    bool Apply(FbxAnimCurve& curve, FbxStatus* status = nullptr);
    bool Apply(FbxAnimCurve** curves, int count, FbxStatus* status = nullptr);

private:
    struct Source;
    bool Refine(const Source& source, FbxAnimCurve& work, int a, int b);
    void RefineAll(const Source& source, FbxAnimCurve& work, int a, int b);
    std::vector<std::pair<int, int>> pending_;
    double precision_ = 1.0;
    FbxTime start_, stop_;
    int depth_ = 0;
};

}  // namespace fbxsdk
