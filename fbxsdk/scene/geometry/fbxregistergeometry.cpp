#include "fbxsdk/scene/geometry/fbxmesh.h"
#include "fbxsdk/scene/geometry/fbxnurbs.h"
#include "fbxsdk/scene/geometry/fbxsubdiv.h"

namespace fbxsdk {

void FbxRegisterGeometryClasses(FbxManager& m) {
    m.RegisterFbxClass<FbxGeometryBase>("FbxGeometryBase", "Geometry", nullptr);
    FbxGeometryBase::ClassId.SetObjectTypePrefix("Geometry::");
    m.RegisterFbxClass<FbxGeometry>("FbxGeometry", nullptr, nullptr);
    m.RegisterFbxClass<FbxMesh>("FbxMesh", "Geometry", "Mesh");
    m.RegisterFbxClass<FbxShape>("FbxShape", "Geometry", "Shape");
    m.RegisterFbxClass<FbxNurbs>("FbxNurbs", "Geometry", "Nurb");
    m.RegisterFbxClass<FbxNurbsSurface>("FbxNurbsSurface", "Geometry", "NurbsSurface");
    m.RegisterFbxClass<FbxNurbsCurve>("FbxNurbsCurve", "Geometry", "NurbsCurve");
    m.RegisterFbxClass<FbxPatch>("FbxPatch", "Geometry", "Patch");
    m.RegisterFbxClass<FbxLine>("FbxLine", "Geometry", "Line");
    m.RegisterFbxClass<FbxSubDiv>("FbxSubDiv", "Geometry", "Subdiv");
    m.RegisterFbxClass<FbxBoundary>("FbxBoundary", "Geometry", "Boundary");
    m.RegisterFbxClass<FbxTrimNurbsSurface>("FbxTrimNurbsSurface", "Geometry", "TrimNurbsSurface");
    m.RegisterFbxClass<FbxProceduralGeometry>("FbxProceduralGeometry", nullptr, nullptr);
    m.RegisterFbxClass<FbxOpticalReference>("FbxOpticalReference", "NodeAttribute", "Optical");
    m.RegisterFbxClass<FbxDeformer>("FbxDeformer", "Deformer", "");
    FbxDeformer::ClassId.SetObjectTypePrefix("Deformer::");
    m.RegisterFbxClass<FbxSubDeformer>("FbxSubDeformer", "SubDeformer", "");
    FbxSubDeformer::ClassId.SetObjectTypePrefix("SubDeformer::");
    m.RegisterFbxClass<FbxSkin>("FbxSkin", "Deformer", "Skin");
    m.RegisterFbxClass<FbxBlendShape>("FbxBlendShape", "Deformer", "BlendShape");
    m.RegisterFbxClass<FbxCluster>("FbxCluster", "Deformer", "Cluster");
    m.RegisterFbxClass<FbxBlendShapeChannel>("FbxBlendShapeChannel", "Deformer", "BlendShapeChannel");
    m.RegisterFbxClass<FbxVertexCacheDeformer>("FbxVertexCacheDeformer", "Deformer", "VertexCacheDeformer");
    m.RegisterFbxClass<FbxGeometryWeightedMap>("FbxGeometryWeightedMap", "GeometryWeightedMap", nullptr);
    FbxGeometryWeightedMap::ClassId.SetObjectTypePrefix("GeometryWeightedMap::");
}

}  // namespace fbxsdk
