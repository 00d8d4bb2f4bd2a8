#pragma once
// Blend-shape targets as files keep them (the changed control points only,
// as offsets from the base geometry or as positions, and the layer-element
// items that differ from the base's) turned into whole copies of their base
// after a read.
#include <functional>
#include <map>
#include <vector>

#include "fbxsdk/scene/geometry/fbxgeometry.h"
#include "fbxsdk/scene/geometry/fbxmesh.h"

namespace fbxsdk {

class FbxDocument;
class FbxStatus;

// The normals of a shape's layer 0, both made when missing (unnamed).
FbxLayerElementNormal* FbxShapeNormalElement(FbxShape& shape);

// Copies an array of four-double items; nothing when both are one array.
void CopyVectorArray(FbxLayerElementArray& target, const FbxLayerElementArray& source);

// The shape's elements of one type (normals 1, binormals 2, tangents 3,
// UVs 6, vertex colours 7) that list, by index, one stored item or -1 per
// item of the base's element in the same layer become whole elements laid
// out as the base's: an unchanged item takes the base's value, or
// (1, 1, 1, 1) with defaultToOnes; a changed one its stored value (absolute
// shapes) or the stored value added to the base's. Elements of any other
// layout are left as they are.
void ExpandShapeLayerElement(int type, FbxGeometry* base, FbxShape* shape, bool defaultToOnes);

// Older files weight a shape by a property of its base geometry (or of
// the geometry's node) named after the shape: its value and its curves in
// every layer of the document's stacks move to the channel's
// "DeformPercent", and the property goes (its curve nodes too, each handed
// to `going` first). Nothing without such a property.
void FbxMoveLegacyShapeWeight(FbxDocument& document, FbxGeometry& base, FbxShape& shape, FbxBlendShapeChannel& channel,
                              const std::function<void(FbxObject&)>& going = {});

// One pass over the shapes of a document read: each shape is given its
// base's control points with its stored ones applied, its layer elements
// completed from the base (or, for legacy shapes, normals computed from the
// deformed base when both options ask for them), and the animated
// per-shape property its base may carry moved to its channel's
// "DeformPercent". A scratch mesh and the base's adjacency are kept between
// shapes of bases with the same control-point count.
class FbxShapeCompletion {
public:
    FbxShapeCompletion(FbxDocument& document, bool normals, bool legacy_normals, FbxStatus* status);
    ~FbxShapeCompletion();
    FbxShapeCompletion(const FbxShapeCompletion&) = delete;
    FbxShapeCompletion& operator=(const FbxShapeCompletion&) = delete;

    // A shape as read: its stored control-point indices and vectors (x, y,
    // z), in stored order. A shape without channel, blend shape or base is
    // left as read.
    void Complete(FbxShape& shape, const std::vector<int>& indices, const std::vector<FbxVector4>& vectors);
    // Handed each curve node that goes with a legacy weight property.
    std::function<void(FbxObject&)> curve_node_going;

private:
    void ComputeLegacyNormals(FbxMesh& base, FbxShape& shape, std::vector<int>& indices);

    FbxDocument& document_;
    bool normals_, legacy_normals_;
    FbxStatus* status_;
    FbxMesh* work_ = nullptr;
    int previous_count_ = -1;
    bool rebuild_ = true;
    int tables_count_ = -1;
    FbxMeshAdjacencyTable polygon_vertices_, neighbours_;
    // Control point -> its first position in the stored list; -1 for one
    // added while the normals were completed.
    std::map<int, int> positions_;
};

}  // namespace fbxsdk
