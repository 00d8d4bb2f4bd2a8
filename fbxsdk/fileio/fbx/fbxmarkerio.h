#pragma once
// The fields of a marker's record that the FBX readers share: its look,
// size, colour, IK pivot and label from a "Properties" block, or its colour
// from the defaults of a "Color" channel in files without one, and the
// reach and pull values of an IK effector.
#include "fbxsdk/fileio/fbxio.h"

namespace fbxsdk {

class FbxMarker;

// Reads them from the current block into the marker; with_pull (FBX 7 and
// 6) reads the IK effector's "IKPull" and "IKPullHips" too. Missing fields
// keep the marker's values; the block's fields can be read from their first
// instance again afterwards.
void FbxReadMarkerFields(FbxIO& io, FbxMarker& marker, bool with_pull);

}  // namespace fbxsdk
