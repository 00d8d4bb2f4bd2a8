#pragma once
// The geometry and deformer records the FBX 7 and FBX 6 readers and writers
// share: sub-division surfaces, trimmed NURBS surfaces and their trim
// boundaries, geometry weighted maps, and the passes after a read that join
// sub-divisions to their level meshes and trimmed surfaces to their trim
// regions.
#include <string>

#include "fbxsdk/fileio/fbxio.h"

namespace fbxsdk {

class FbxDocument;
class FbxGeometryWeightedMap;
class FbxSubDiv;
class FbxTrimNurbsSurface;

// A sub-division's fields: "GeometryVersion" 100, "LevelCount",
// "CurrentLevel" and "Smoothness".
void FbxWriteSubdivFields(FbxIOBinaryWriter& w, const FbxSubDiv& subdiv);
// Reads them back: the level array is sized to "LevelCount" (a negative
// count changes nothing), then the current level and the smoothness. Counts
// beyond kFbxMaxSubdivLevels are refused (false, the sub-division untouched).
constexpr int kFbxMaxSubdivLevels = 64;
bool FbxReadSubdivFields(FbxIO& io, FbxSubDiv& subdiv);

// A trimmed surface has something to trim when it has its NURBS surface,
// region 0 holds a boundary and that boundary a curve.
bool FbxTrimNurbsSurfaceHasTrim(const FbxTrimNurbsSurface& surface);
// "TrimmedNurbVersion" 100, "Type" "TrimNurbsSurface" and "FlipNormals".
void FbxWriteTrimNurbsSurfaceFields(FbxIOBinaryWriter& w, const FbxTrimNurbsSurface& surface);
// "FlipNormals" into the surface; false when the record has none (the
// record holds no trimmed surface then).
bool FbxReadTrimNurbsSurfaceFields(FbxIO& io, FbxTrimNurbsSurface& surface);

// A boundary's "Type" "Boundary" and "BoundaryVersion" 100.
void FbxWriteBoundaryFields(FbxIOBinaryWriter& w);

// A weighted map's "Version" 100, "SourceCount", "DestinationCount" and
// one "IndexMapping" per source with links: the source, the link count,
// then each link's destination and weight.
void FbxWriteGeometryWeightedMapContent(FbxIOBinaryWriter& w, const FbxGeometryWeightedMap& map);
// Reads them into the map's values; false with the reason for counts out
// of range (beyond kFbxMaxWeightedMapElements, or mappings that name
// elements the counts do not hold).
constexpr int kFbxMaxWeightedMapElements = 1 << 22;
bool FbxReadGeometryWeightedMapContent(FbxIO& io, FbxGeometryWeightedMap& map, std::string& error);

// After a read: every trimmed surface of the document rebuilds its trim
// regions from its boundaries, in connection order.
void FbxRebuildTrimSurfaceRegions(FbxDocument& document);
// After a read: every sub-division of the document takes its node's second
// attribute as base mesh and, with more than two attributes, the last one
// as finest mesh. One that read no levels gets one per mesh of its node.
void FbxAssignSubdivisionMeshes(FbxDocument& document);

}  // namespace fbxsdk
