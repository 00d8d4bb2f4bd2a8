// The FBX 6 reader's records read beyond what their class makes: markers
// and effectors, and the blend-shape targets geometries keep in place.
#include <algorithm>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxchannelio.h"
#include "fbxsdk/fileio/fbx/fbxmodelio.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx6.h"
#include "fbxsdk/fileio/fbx/fbxshapecompletion.h"
#include "fbxsdk/fileio/fbxio.h"

namespace fbxsdk {

// The look, size, colour, pivot and label of a marker (an older record
// keeps its colour as the defaults of its "Color" channel), and the reach
// of an IK effector, whose two reach properties always exist after it (its
// pull is no field of these records).
bool FbxReaderFbx6::ReadMarker(FbxMarker& marker) {
    FbxReadMarkerFields(*mFbx, marker, false);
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
    if (geometry.GetAttributeType() == FbxNodeAttribute::eMesh && mImportFlags.normals)
        ReadShapeNormals(shape, geometry, indices);
    return true;
}

// A mesh's shape starts from the mesh's normals, by control point, and
// moves those of the points it lists by the block's "Normals" offsets.
void FbxReaderFbx6::ReadShapeNormals(FbxShape& shape, FbxGeometry& geometry, const std::vector<int>& indices) {
    FbxLayerElementNormal* normals = FbxShapeNormalElement(shape);
    if (!normals) return;
    normals->SetMappingMode(FbxLayerElement::eByControlPoint);
    normals->SetReferenceMode(FbxLayerElement::eDirect);
    FbxLayerElementArrayTemplate<FbxVector4>& items = normals->GetDirectArray();
    FbxLayer* base = geometry.GetLayer(0);
    FbxLayerElementNormal* from = base ? base->GetNormals() : nullptr;
    if (from && &from->GetDirectArray() != &items) {
        FbxLayerElementArrayTemplate<FbxVector4>& source = from->GetDirectArray();
        items.Resize(source.GetCount());
        for (int i = 0; i < source.GetCount(); i++) items.SetAt(i, source.GetAt(i));
    }
    std::vector<double> offsets;
    if (items.GetCount() == 0 || !FbxReadFieldDoubles(*mFbx, "Normals", offsets)) return;
    // Offsets of points the shape does not list, or past its normals, are
    // left out.
    const size_t m = std::min(offsets.size() / 3, indices.size());
    for (size_t k = 0; k < m; k++) {
        const int at = indices[k];
        if (at < 0 || at >= items.GetCount()) continue;
        FbxVector4 v = items.GetAt(at);
        for (int c = 0; c < 3; c++) v[c] += offsets[k * 3 + (size_t)c];
        items.SetAt(at, v);
    }
}

// Every "Shape" block of the geometry is one channel of the geometry's
// blend shape, its only target at full weight. A "deformer.channel" name
// (after any class prefix) names the channel; the first block's names the
// blend shape, which is made with the first target. The shape keeps the
// whole name. A blend shape that takes no channel is not kept.
bool FbxReaderFbx6::ReadShapes(FbxMesh& mesh) {
    if (!mImportFlags.shape) return true;
    FbxScene* scene = mSections->ReadingScene();
    if (!scene) return false;
    FbxBlendShape* blend = nullptr;
    std::string blend_name;
    bool first = true;
    const bool read = FbxEachBlock(*mFbx, "Shape", [&](const std::string& value) {
        const size_t prefix = value.find("::");
        const std::string name = prefix == std::string::npos ? value : value.substr(prefix + 2);
        const size_t dot = name.rfind('.');
        if (first && dot != std::string::npos) blend_name = name.substr(0, dot);
        first = false;
        FbxShape* shape = FbxShape::Create(scene, name.c_str());
        if (!shape) return false;
        ReadShape(*shape, mesh);
        if (!blend) blend = FbxBlendShape::Create(scene, blend_name.c_str());
        FbxBlendShapeChannel* channel =
            blend
                ? FbxBlendShapeChannel::Create(scene, (dot == std::string::npos ? name : name.substr(dot + 1)).c_str())
                : nullptr;
        if (!channel) return false;
        if (channel->AddTargetShape(shape, 100.0)) {
            blend->ConnectSrcObjectThunk(channel);
        } else {
            shape->Destroy();
            channel->Destroy();
        }
        return true;
    });
    if (!read) return false;
    if (!blend) return true;
    if (blend->GetBlendShapeChannelCount() > 0)
        mesh.AddDeformer(blend);
    else
        blend->Destroy();
    return true;
}

}  // namespace fbxsdk
