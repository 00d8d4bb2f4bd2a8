#pragma once
// What the FBX 5 writer changes in the scene before its sections, and gives
// back after them. The layout holds no pivots, offsets or post-rotations and
// only the Euler XYZ and spheric rotation orders: a node whose source pivot
// set holds any of these has its animation converted into the destination
// pivot set, so that the file places it where the scene does. Every node gets
// the three transform channels in the current take, a NURBS surface is
// written as a NURBS made from it, and names are made unique for the file.
#include <memory>
#include <vector>

#include "fbxsdk/fbxsdk.h"

namespace fbxsdk {

class FbxWriterFbx5SceneChanges {
public:
    FbxWriterFbx5SceneChanges();
    ~FbxWriterFbx5SceneChanges();
    // The five steps; frame_rate is the rate of the pivot conversion's
    // samples (30 frames a second when not above 0).
    void Prepare(FbxScene& scene, double frame_rate);
    // Gives back what Prepare changed (nothing when it did not run).
    void GiveBack();

private:
    struct Saved;
    std::unique_ptr<Saved> mSaved;
};

}  // namespace fbxsdk
