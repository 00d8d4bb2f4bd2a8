#pragma once
// The time warps of one take of the older FBX layouts.
#include <vector>

#include "fbxsdk/scene/fbxset.h"

namespace fbxsdk {

class FbxAnimStack;
class FbxIO;
class FbxIOBinaryWriter;
class FbxScene;
class KFCurveNode;

// Reads the "TimeWarps" block of the take being read ("TW" fields, each an
// id and one channel) and makes them the time warps the take's channels
// find by "TimeWarpID" until it goes; channels that took one keep it.
// Given a scene, the take's time-warp set is made there under the take's
// name and gets each warp as a curve of the scene.
class FbxTakeTimeWarps {
public:
    explicit FbxTakeTimeWarps(FbxIO& io, FbxScene* scene = nullptr, const char* take = nullptr);
    ~FbxTakeTimeWarps();
    FbxTakeTimeWarps(const FbxTakeTimeWarps&) = delete;
    FbxTakeTimeWarps& operator=(const FbxTakeTimeWarps&) = delete;
    int GetCount() const { return set_.GetCount(); }
    KFCurveNode* Find(int id);

private:
    FbxSet set_;
    std::vector<KFCurveNode*> nodes_;
};

// Writes the scene's time warps of the stack's take as the take's
// "TimeWarps" block (one "TW" per warp: its id and channel); nothing when
// the scene keeps none for it. Warps whose curve left the scene are skipped.
void FbxWriteTakeTimeWarps(FbxIOBinaryWriter& writer, const FbxScene& scene, const FbxAnimStack& stack);

}  // namespace fbxsdk
