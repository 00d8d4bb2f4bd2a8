// The FBX 6 writer's surfaces: the fields of meshes, NURBS, NURBS curves,
// NURBS surfaces and patches, each with the layer run, written into the
// block of their model or into a geometry block of their own.
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxchannelio.h"
#include "fbxsdk/fileio/fbx/fbxrecordfile.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx6.h"
#include "fbxsdk/fileio/fbx/fbxwritersections.h"

namespace fbxsdk {

namespace {

void IntsField(FbxRecordWriting& r, const char* name, std::initializer_list<int> values) {
    r.Begin(name);
    for (int v : values) r.w->ValueI(v);
    r.End(false);
}

// x, y, z of every control point through the geometry's pivot, each
// followed by the point's own weight when asked.
void PointsField(FbxRecordWriting& r, const char* name, const FbxGeometry& geometry, bool with_weight) {
    const int n = geometry.GetControlPointsCount();
    if (n <= 0) return;
    FbxAMatrix pivot;
    geometry.GetPivot(pivot);
    const bool identity = pivot.IsIdentity(1e-6);
    r.Begin(name);
    for (int i = 0; i < n; i++) {
        const FbxVector4 p = geometry.GetControlPointAt(i);
        const FbxVector4 t = identity ? p : pivot.MultT(p);
        for (int k = 0; k < 3; k++) r.w->ValueD(t[k]);
        if (with_weight) r.w->ValueD(p[3]);
    }
    r.End(false);
}

const char* CurveFormName(int type) {
    return type == FbxNurbsCurve::ePeriodic ? "Periodic" : type == FbxNurbsCurve::eClosed ? "Closed" : "Open";
}

// A NURBS or NURBS surface that asks for its directions or links flipped is
// written from a flipped copy, destroyed afterwards; the scene's stays as it
// is. Nothing for one without control points.
template <class T, class Flip, class Write> void WithFlipped(T& geometry, Flip flip, Write write) {
    const bool uv = geometry.GetApplyFlipUV(), links = geometry.GetApplyFlipLinks();
    T* flipped = uv || links ? flip(&geometry, uv, links) : nullptr;
    T& written = flipped ? *flipped : geometry;
    if (written.GetControlPointsCount() > 0) write(written);
    if (flipped) flipped->Destroy();
}

}  // namespace

bool FbxWriterFbx6::WriteGeometryBody(FbxNodeAttribute& attribute) {
    switch (attribute.GetAttributeType()) {
    case FbxNodeAttribute::eMesh: return WriteMesh(*FbxCast<FbxMesh>(&attribute));
    case FbxNodeAttribute::eNurbs: return WriteNurbs(*FbxCast<FbxNurbs>(&attribute));
    case FbxNodeAttribute::ePatch: return WritePatch(*FbxCast<FbxPatch>(&attribute));
    case FbxNodeAttribute::eNurbsCurve: return WriteNurbsCurve(*FbxCast<FbxNurbsCurve>(&attribute));
    case FbxNodeAttribute::eNurbsSurface: return WriteNurbsSurface(*FbxCast<FbxNurbsSurface>(&attribute));
    default: return false;
    }
}

bool FbxWriterFbx6::WriteMesh(FbxMesh& mesh) {
    if (mesh.GetControlPointsCount() <= 0) return true;
    WriteMeshSmoothness(mesh);
    WriteMeshVertices(mesh);
    WriteMeshPolygonVertexIndex(mesh);
    WriteMeshEdges(mesh);
    WriteGeometry(mesh);
    return true;
}

// The sub-division display settings of a medium or fine mesh.
bool FbxWriterFbx6::WriteMeshSmoothness(FbxMesh& mesh) {
    if (mesh.GetSmoothness() <= 1) return true;
    FbxRecordWriting& r = mRecords->RecordWriting();
    r.FieldI("Smoothness", mesh.GetSmoothness());
    r.FieldI("PreviewDivisionLevels", mesh.GetPreviewDivisionLevels());
    r.FieldI("RenderDivisionLevels", mesh.GetRenderDivisionLevels());
    r.FieldI("DisplaySubdivisions", mesh.GetDisplaySubdivisions() ? 1 : 0);
    r.FieldI("BoundaryRule", mesh.GetBoundaryRule());
    r.FieldI("PreserveBorders", mesh.GetPreserveBorders() ? 1 : 0);
    r.FieldI("PreserveHardEdges", mesh.GetPreserveHardEdges() ? 1 : 0);
    r.FieldI("PropagateEdgeHardness", mesh.GetPropagateEdgeHardness() ? 1 : 0);
    return true;
}

bool FbxWriterFbx6::WriteMeshVertices(FbxMesh& mesh) {
    PointsField(mRecords->RecordWriting(), "Vertices", mesh, false);
    return true;
}

// Every polygon's corners in order, the last corner of each written as its
// complement: a polygon ends where the next one starts.
bool FbxWriterFbx6::WriteMeshPolygonVertexIndex(FbxMesh& mesh) {
    const int polygons = mesh.GetPolygonCount();
    const int* corners = mesh.GetPolygonVertices();
    const int count = mesh.GetPolygonVertexCount();
    if (polygons <= 0 || !corners) return true;
    FbxRecordWriting& r = mRecords->RecordWriting();
    r.Begin("PolygonVertexIndex");
    for (int p = 0; p < polygons; p++) {
        const int start = mesh.GetPolygonVertexIndex(p);
        const int end = p + 1 < polygons ? mesh.GetPolygonVertexIndex(p + 1) : count;
        for (int k = start; k >= 0 && k < end && k < count; k++) r.w->ValueI(k == end - 1 ? ~corners[k] : corners[k]);
    }
    r.End(false);
    return true;
}

// The edges, each as the polygon corner it starts at. Files that know only
// edge smoothing get the edges their polygon smoothing becomes.
bool FbxWriterFbx6::WriteMeshEdges(FbxMesh& mesh) {
    if (mesh.GetMeshEdgeCount() == 0 && WritesEdgeSmoothingOnly())
        for (int l = 0; l < mesh.GetLayerCount(); l++)
            if (const FbxLayerElementSmoothing* s = mesh.GetLayer(l)->GetSmoothing();
                s && s->GetMappingMode() == FbxLayerElement::eByPolygon &&
                s->GetReferenceMode() == FbxLayerElement::eDirect) {
                mesh.BuildMeshEdgeArray();
                break;
            }
    const int n = mesh.GetMeshEdgeCount();
    if (n <= 0) return true;
    FbxRecordWriting& r = mRecords->RecordWriting();
    r.Begin("Edges");
    for (int i = 0; i < n; i++) r.w->ValueI(mesh.GetMeshEdges()[i]);
    r.End(false);
    return true;
}

bool FbxWriterFbx6::WriteNurbs(FbxNurbs& nurbs) {
    FbxGeometryConverter converter(&GetManager());
    WithFlipped(
        nurbs, [&](FbxNurbs* n, bool uv, bool links) { return converter.FlipNurbs(n, uv, links); },
        [&](FbxNurbs& written) {
            FbxWriteNurbsFields(*mRecords->RecordWriting().w, written, written, false, 200);
            WriteGeometry(written);
        });
    return true;
}

// The layer run comes first, then the curve.
bool FbxWriterFbx6::WriteNurbsCurve(FbxNurbsCurve& curve) {
    if (curve.GetControlPointsCount() <= 0) return true;
    WriteGeometry(curve);
    FbxRecordWriting& r = mRecords->RecordWriting();
    r.FieldS("Type", "NurbsCurve");
    r.FieldI("NurbsCurveVersion", 100);
    r.FieldI("Order", curve.GetOrder());
    r.FieldI("Dimension", curve.GetDimension());
    r.FieldS("Form", CurveFormName(curve.GetType()));
    r.FieldI("Rational", curve.GetRational() ? 1 : 0);
    PointsField(r, "Points", curve, true);
    r.Begin("KnotVector");
    const double* knots = curve.GetKnotVector();
    for (int i = 0; knots && i < curve.GetKnotCount(); i++) r.w->ValueD(knots[i]);
    r.End(false);
    return true;
}

// As a NURBS, with the layer run before the surface's flip of its normals.
bool FbxWriterFbx6::WriteNurbsSurface(FbxNurbsSurface& surface) {
    FbxGeometryConverter converter(&GetManager());
    WithFlipped(
        surface, [&](FbxNurbsSurface* n, bool uv, bool links) { return converter.FlipNurbsSurface(n, uv, links); },
        [&](FbxNurbsSurface& written) {
            FbxWriteNurbsFields(*mRecords->RecordWriting().w, written, written, true);
            WriteGeometry(written);
            mRecords->RecordWriting().FieldI("FlipNormals", surface.GetFlipNormals() ? 1 : 0);
        });
    return true;
}

bool FbxWriterFbx6::WritePatch(FbxPatch& patch) {
    if (patch.GetControlPointsCount() <= 0) return true;
    FbxRecordWriting& r = mRecords->RecordWriting();
    r.FieldI("PatchVersion", 100);
    IntsField(r, "SurfaceDisplay", {patch.GetSurfaceMode(), patch.GetUStep(), patch.GetVStep()});
    r.Begin("PatchType");
    WritePatchType(patch.GetPatchUType());
    WritePatchType(patch.GetPatchVType());
    r.End(false);
    IntsField(r, "Dimensions", {patch.GetUCount(), patch.GetVCount()});
    IntsField(r, "Step", {patch.GetUStep(), patch.GetVStep()});
    IntsField(r, "Closed", {patch.GetUClosed() ? 1 : 0, patch.GetVClosed() ? 1 : 0});
    IntsField(r, "UCapped", {patch.GetUCappedBottom() ? 1 : 0, patch.GetUCappedTop() ? 1 : 0});
    IntsField(r, "VCapped", {patch.GetVCappedBottom() ? 1 : 0, patch.GetVCappedTop() ? 1 : 0});
    PointsField(r, "Points", patch, false);
    WriteGeometry(patch);
    return true;
}

// A patch direction's type as a value of the open field; none for a type
// outside the five.
bool FbxWriterFbx6::WritePatchType(int type) {
    static const char* const names[] = {"Bezier", "BezierQuadric", "Cardinal", "BSpline", "Linear"};
    if (type >= 0 && type <= 4) mRecords->RecordWriting().w->ValueS(names[type]);
    return true;
}

}  // namespace fbxsdk
