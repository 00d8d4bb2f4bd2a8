#pragma once
// The time warps of one take of the older FBX layouts.
#include <vector>

#include "fbxsdk/scene/fbxset.h"

namespace fbxsdk {

class FbxIO;
class KFCurveNode;

// Reads the "TimeWarps" block of the take being read ("TW" fields, each an
// id and one channel) and makes them the time warps the take's channels
// find by "TimeWarpID" until it goes; channels that took one keep it.
class FbxTakeTimeWarps {
public:
    explicit FbxTakeTimeWarps(FbxIO& io);
    ~FbxTakeTimeWarps();
    FbxTakeTimeWarps(const FbxTakeTimeWarps&) = delete;
    FbxTakeTimeWarps& operator=(const FbxTakeTimeWarps&) = delete;
    int GetCount() const { return set_.GetCount(); }
    KFCurveNode* Find(int id);

private:
    FbxSet set_;
    std::vector<KFCurveNode*> nodes_;
};

}  // namespace fbxsdk
