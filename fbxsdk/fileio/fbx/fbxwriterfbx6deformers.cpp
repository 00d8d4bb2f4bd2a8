// The FBX 6 writer's bodies of blend-shape targets (kept inside their base
// geometry), skeletons, subdivisions, trimmed surfaces, skins and vertex
// cache deformers.
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxchannelio.h"
#include "fbxsdk/fileio/fbx/fbxgeometryrecords.h"
#include "fbxsdk/fileio/fbx/fbxrecordfile.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx6.h"
#include "fbxsdk/fileio/fbx/fbxwritersections.h"
#include "fbxsdk/scene/geometry/fbxsubdiv.h"

namespace fbxsdk {

namespace {

// The normals of the first layer that has some.
FbxLayerElementNormal* FirstNormals(const FbxLayerContainer& geometry) {
    for (int l = 0; l < geometry.GetLayerCount(); l++)
        if (FbxLayerElementNormal* normals = geometry.GetLayer(l)->GetNormals()) return normals;
    return nullptr;
}

bool IndexedToDirect(const FbxLayerElement& element) { return element.GetReferenceMode() != FbxLayerElement::eDirect; }

// The items an element maps: its indices when it is indexed, else its
// values.
int MappedItemCount(FbxLayerElementNormal& element) {
    return IndexedToDirect(element) ? element.GetIndexArray().GetCount() : element.GetDirectArray().GetCount();
}

// The normal differences of a shape from its mesh base, one triple per
// listed control point: zeros unless both keep normals alike (the same
// number of items mapped the same way, by control point or by polygon
// vertex). Only items both normal arrays hold are compared.
std::vector<double> ShapeNormalDeltas(const FbxShape& shape, const FbxMesh& base, FbxLayerElementNormal& base_normals,
                                      const FbxAMatrix& pivot, const std::vector<int>& indices) {
    std::vector<double> deltas(indices.size() * 3, 0.0);
    FbxLayerElementNormal* shape_normals = FirstNormals(shape);
    if (!shape_normals) return deltas;
    const FbxLayerElement::EMappingMode mapping = base_normals.GetMappingMode();
    if (mapping != FbxLayerElement::eByControlPoint && mapping != FbxLayerElement::eByPolygonVertex) return deltas;
    if (shape_normals->GetMappingMode() != mapping ||
        shape_normals->GetReferenceMode() != base_normals.GetReferenceMode() ||
        MappedItemCount(*shape_normals) != MappedItemCount(base_normals))
        return deltas;
    FbxLayerElementArrayTemplate<FbxVector4>& a = shape_normals->GetDirectArray();
    FbxLayerElementArrayTemplate<FbxVector4>& b = base_normals.GetDirectArray();
    FbxLayerElementArrayTemplate<int>& base_index = base_normals.GetIndexArray();
    const int* polygon_vertices = base.GetPolygonVertices();
    const int polygon_vertex_count = polygon_vertices ? base.GetPolygonVertexCount() : 0;
    for (size_t k = 0; k < indices.size(); k++) {
        const int point = indices[k];
        int item = -1;
        if (mapping == FbxLayerElement::eByControlPoint) {
            item = point;
        } else {
            for (int v = 0; v < polygon_vertex_count && item < 0; v++)
                if (polygon_vertices[v] == point) item = v;
        }
        if (item >= 0 && IndexedToDirect(base_normals))
            item = item < base_index.GetCount() ? base_index.GetAt(item) : -1;
        // A control point no polygon vertex uses, or an item past either
        // array, keeps a zero difference.
        if (item < 0 || item >= a.GetCount() || item >= b.GetCount()) continue;
        const FbxVector4 d = pivot.MultT(a.GetAt(item)) - pivot.MultT(b.GetAt(item));
        for (int c = 0; c < 3; c++) deltas[k * 3 + (size_t)c] = d[c];
    }
    return deltas;
}

}  // namespace

bool FbxWriterFbx6::WriteShape(FbxShape& shape, const FbxString& name, FbxGeometry& base) {
    // The listed points and their offsets through the base's pivot; a shape
    // that cannot be compared or changes nothing lists point 0 unmoved.
    std::vector<int> indices;
    std::vector<double> deltas;
    FbxLegacyShapeDeltas(shape, base, indices, deltas);
    FbxMesh* mesh = base.GetAttributeType() == FbxNodeAttribute::eMesh ? FbxCast<FbxMesh>(&base) : nullptr;
    FbxLayerElementNormal* base_normals = mesh ? FirstNormals(*mesh) : nullptr;
    std::vector<double> normals;
    if (base_normals) {
        FbxAMatrix pivot;
        base.GetPivot(pivot);
        normals = ShapeNormalDeltas(shape, *mesh, *base_normals, pivot, indices);
    }
    FbxWriteLegacyShapeRecord(*mRecords->RecordWriting().w, name.Buffer(), indices, deltas,
                              base_normals ? &normals : nullptr);
    return true;
}

bool FbxWriterFbx6::WriteSkeleton(FbxSkeleton& skeleton) {
    const int type = skeleton.GetSkeletonType();
    FbxNode* node = skeleton.GetNode(0);
    if (type >= FbxSkeleton::eRoot && type <= FbxSkeleton::eEffector && node) WriteTypeFlags(node);
    return true;
}

bool FbxWriterFbx6::WriteSubdiv(FbxSubDiv& subdiv) {
    FbxWriteSubdivFields(*mRecords->RecordWriting().w, subdiv);
    return true;
}

bool FbxWriterFbx6::WriteTrimNurbsSurface(FbxTrimNurbsSurface& surface) {
    if (!FbxTrimNurbsSurfaceHasTrim(surface)) return false;
    FbxWriteTrimNurbsSurfaceFields(*mRecords->RecordWriting().w, surface);
    WriteGeometry(surface);
    return true;
}

bool FbxWriterFbx6::WriteSkin(FbxSkin& skin) {
    FbxRecordWriting& r = mRecords->RecordWriting();
    r.FieldI("Version", 100);
    WriteObjectProperties(&skin);
    r.FieldD("Link_DeformAcuracy", skin.GetDeformAccuracy());
    return true;
}

bool FbxWriterFbx6::WriteVertexCacheDeformer(FbxVertexCacheDeformer& deformer) {
    mRecords->RecordWriting().FieldI("Version", 100);
    WriteObjectProperties(&deformer);
    return true;
}

}  // namespace fbxsdk
