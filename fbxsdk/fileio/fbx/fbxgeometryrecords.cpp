#include "fbxsdk/fileio/fbx/fbxgeometryrecords.h"

#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/scene/geometry/fbxsubdiv.h"
#include "fbxsdk/utils/fbxsurfaceevaluator.h"

namespace fbxsdk {

namespace {

void FieldI(FbxIOBinaryWriter& w, const char* name, int v) {
    w.BeginRecord(name);
    w.ValueI(v);
    w.EndRecord(false);
}

void FieldS(FbxIOBinaryWriter& w, const char* name, const char* v) {
    w.BeginRecord(name);
    w.ValueS(v);
    w.EndRecord(false);
}

}  // namespace

void FbxWriteSubdivFields(FbxIOBinaryWriter& w, const FbxSubDiv& subdiv) {
    FieldI(w, "GeometryVersion", 100);
    FieldI(w, "LevelCount", subdiv.GetLevelCount());
    FieldI(w, "CurrentLevel", subdiv.GetCurrentLevel());
    FieldI(w, "Smoothness", subdiv.GetSmoothness());
}

bool FbxReadSubdivFields(FbxIO& io, FbxSubDiv& subdiv) {
    io.FieldReadI("GeometryVersion", 0);
    const int levels = io.FieldReadI("LevelCount", 0);
    if (levels > kFbxMaxSubdivLevels) return false;
    subdiv.InitSubdivLevel(levels, 0, 3);
    subdiv.SetCurrentLevel(io.FieldReadI("CurrentLevel", 0));
    subdiv.SetSmoothness(io.FieldReadI("Smoothness", 0));
    return true;
}

bool FbxTrimNurbsSurfaceHasTrim(const FbxTrimNurbsSurface& surface) {
    if (!surface.GetNurbsSurface() || surface.GetBoundaryCount(0) < 1) return false;
    const FbxBoundary* first = surface.GetBoundary(0, 0);
    return first && first->GetCurveCount() > 0;
}

void FbxWriteTrimNurbsSurfaceFields(FbxIOBinaryWriter& w, const FbxTrimNurbsSurface& surface) {
    FieldI(w, "TrimmedNurbVersion", 100);
    FieldS(w, "Type", "TrimNurbsSurface");
    FieldI(w, "FlipNormals", surface.GetFlipNormals() ? 1 : 0);
}

bool FbxReadTrimNurbsSurfaceFields(FbxIO& io, FbxTrimNurbsSurface& surface) {
    io.FieldReadI("TrimmedNurbVersion", 0);
    if (!io.FieldReadBegin("FlipNormals")) return false;
    surface.SetFlipNormals(io.FieldReadGetCount() > 0 && io.FieldReadI() != 0);
    io.FieldReadEnd();
    return true;
}

void FbxWriteBoundaryFields(FbxIOBinaryWriter& w) {
    FieldS(w, "Type", "Boundary");
    FieldI(w, "BoundaryVersion", 100);
}

void FbxWriteGeometryWeightedMapContent(FbxIOBinaryWriter& w, const FbxGeometryWeightedMap& map) {
    const FbxWeightedMapping* values = map.GetValues();
    const int sources = values ? values->GetElementCount(FbxWeightedMapping::eSource) : 0;
    const int destinations = values ? values->GetElementCount(FbxWeightedMapping::eDestination) : 0;
    FieldI(w, "Version", 100);
    FieldI(w, "SourceCount", sources);
    FieldI(w, "DestinationCount", destinations);
    for (int i = 0; i < sources; i++) {
        const int links = values->GetRelationCount(FbxWeightedMapping::eSource, i);
        if (links <= 0) continue;
        w.BeginRecord("IndexMapping");
        w.ValueI(i);
        w.ValueI(links);
        for (int k = 0; k < links; k++) {
            const FbxWeightedMapping::Element& e = values->GetRelation(FbxWeightedMapping::eSource, i, k);
            w.ValueI(e.index);
            w.ValueD(e.weight);
        }
        w.EndRecord(false);
    }
}

bool FbxReadGeometryWeightedMapContent(FbxIO& io, FbxGeometryWeightedMap& map, std::string& error) {
    io.FieldReadI("Version", 100);
    const int sources = io.FieldReadI("SourceCount", 0);
    const int destinations = io.FieldReadI("DestinationCount", 0);
    if (sources < 0 || destinations < 0 || sources > kFbxMaxWeightedMapElements ||
        destinations > kFbxMaxWeightedMapElements) {
        error = "[GeometryWeightedMap] Bad value (SourceCount, DestinationCount)";
        return false;
    }
    FbxWeightedMapping values(sources, destinations);
    const int n = io.FieldGetInstanceCount("IndexMapping");
    for (int m = 0; m < n && io.FieldReadBegin("IndexMapping"); m++) {
        const int count = io.FieldReadGetCount();
        const int source = count >= 2 ? io.FieldReadI() : -1;
        const int links = count >= 2 ? io.FieldReadI() : -1;
        // Each link is a destination and its weight after the two heads.
        const bool fits =
            source >= 0 && source < sources && links >= 0 && (count - 2) / 2 == links && (count - 2) % 2 == 0;
        for (int k = 0; fits && k < links; k++) {
            const int destination = io.FieldReadI();
            const double weight = io.FieldReadD();
            if (destination < 0 || destination >= destinations) {
                io.FieldReadEnd();
                error = "[GeometryWeightedMap] Bad value in array (IndexMapping) would cause an out of bounds access";
                return false;
            }
            values.Add(source, destination, weight);
        }
        io.FieldReadEnd();
        if (!fits) {
            error = "[GeometryWeightedMap] Bad number of elements in array (IndexMapping)";
            return false;
        }
    }
    map.SetValues(&values);
    return true;
}

void FbxRebuildTrimSurfaceRegions(FbxDocument& document) {
    for (int i = 0; i < document.GetSrcObjectCount<FbxTrimNurbsSurface>(); i++)
        document.GetSrcObject<FbxTrimNurbsSurface>(i)->RebuildRegions();
}

void FbxAssignSubdivisionMeshes(FbxDocument& document) {
    for (int i = 0; i < document.GetSrcObjectCount<FbxSubDiv>(); i++) {
        FbxSubDiv* subdiv = document.GetSrcObject<FbxSubDiv>(i);
        FbxNode* node = subdiv->GetNode();
        const int count = node ? node->GetNodeAttributeCount() : 0;
        if (count < 2) continue;
        // A record without its levels (files that keep only the node's
        // meshes) has one level a mesh.
        if (subdiv->GetLevelCount() < 1) subdiv->InitSubdivLevel(count - 1, 0, 3);
        if (FbxMesh* base = FbxCast<FbxMesh>(node->GetNodeAttributeByIndex(1))) subdiv->SetBaseMesh(base);
        if (count > 2)
            if (FbxMesh* finest = FbxCast<FbxMesh>(node->GetNodeAttributeByIndex(count - 1)))
                subdiv->SetFinestMesh(finest);
    }
}

}  // namespace fbxsdk
