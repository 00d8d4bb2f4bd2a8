// The FBX 6 reader's attribute records read beyond what their class makes:
// markers and effectors.
#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxmodelio.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx6.h"
#include "fbxsdk/fileio/fbxio.h"

namespace fbxsdk {

// The look, size, colour, pivot and label of a marker (an older record
// keeps its colour as the defaults of its "Color" channel), and the reach
// of an IK effector, whose two reach properties always exist after it.
bool FbxReaderFbx6::ReadMarker(FbxMarker& marker) {
    FbxReadMarkerFields(*mFbx, marker, true);
    if (marker.GetType() != FbxMarker::eEffectorIK) return true;
    for (const char* name : {"IK Reach Translation", "IK Reach Rotation"}) {
        if (marker.FindProperty(name).IsValid()) continue;
        FbxProperty reach = FbxProperty::Create(&marker, FbxGetDataTypeFromName(name), name);
        if (reach.IsValid()) reach.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
    }
    return true;
}

}  // namespace fbxsdk
