// The FBX 6 reader's records read beyond what their class makes: markers
// and effectors, and the blend-shape targets geometries keep in place.
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxchannelio.h"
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

bool FbxReaderFbx6::ReadShape(FbxShape& shape, FbxGeometry& geometry) {
    const int points = geometry.GetControlPointsCount();
    std::vector<int> indices;
    FbxReadFieldInts(*mFbx, "Indexes", indices);
    for (int& i : indices)
        if (i < 0 || i >= points) {
            status_->SetCode(FbxStatus::eIndexOutOfRange,
                             "Bad value in array (Shape) would cause an out of bounds access");
            i = -1;
        }
    std::vector<double> offsets;
    FbxReadFieldDoubles(*mFbx, "Vertices", offsets);
    shape.InitControlPoints(points);
    for (int i = 0; i < points; i++) shape.SetControlPointAt(geometry.GetControlPointAt(i), i);
    size_t n = offsets.size() / 3;
    const char* const count_message = "[Shape] Bad number of elements in array (Control Points)";
    if (points == 0 || n > (size_t)points) {
        status_->SetCode(FbxStatus::eInvalidParameter, "%s", count_message);
        n = (size_t)points;
    }
    if (n > indices.size()) {
        status_->SetCode(FbxStatus::eInvalidParameter, "%s", count_message);
        n = indices.size();
    }
    for (size_t k = 0; k < n; k++) {
        if (indices[k] < 0) continue;
        FbxVector4 p = shape.GetControlPointAt(indices[k]);
        for (int c = 0; c < 3; c++) p[c] += offsets[k * 3 + (size_t)c];
        shape.SetControlPointAt(p, indices[k]);
    }
    return true;
}

}  // namespace fbxsdk
