#pragma once
// The scene checker: validates a scene a reader has just filled (layer
// elements against their geometry's counts, polygon vertices, parametric
// definitions, lines, shapes, skins and clusters, the node hierarchy) and,
// in repair mode, empties or removes what would mislead later code.
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/geometry/fbxgeometry.h"

namespace fbxsdk {

struct FbxLayerSlot;
class FbxIOSettings;

class FbxSceneChecker {
public:
    enum ECheck : unsigned {
        eSceneGraphCycles = 0x1,
        eAnimEmptyLayers = 0x2,
        eAnimCurveKeys = 0x4,
        eMeshPolygonVertices = 0x8,
        eLayerElements = 0x10,
        eSkins = 0x10000,
        eSkinClusters = 0x20000,
        eShapes = 0x40000,
        eSelectionNodes = 0x80000,
    };
    static constexpr unsigned eAnimationChecks = 0x6, eGeometryChecks = 0x7FFF8, eSceneDataChecks = 0x7FFFE;

    // Any of the three may be null; the details list and its strings belong
    // to the caller.
    FbxSceneChecker(FbxScene* scene, FbxStatus* status = nullptr, FbxArray<FbxString*>* details = nullptr)
        : mScene(scene), mStatus(status), mDetails(details) {}

    // True when the scene passed every selected test (after repair).
    bool Validate(unsigned flags, bool repair);
    bool ValidateGeometry(FbxGeometry* geometry, unsigned flags);
    // True when a selected test found a problem.
    bool CheckSceneData(unsigned flags);
    bool HasCycles();
    bool HasBadGlobalSettings();
    // With eAnimEmptyLayers the empty-layer test, with eAnimCurveKeys the
    // curve-key test; true when one found a problem. Both only report.
    bool CheckAnimation(unsigned flags);
    // Layers with nothing connected, in stacks of more than one layer
    // (listed in the details, the status is left alone).
    bool HasEmptyAnimLayers();
    // Keys out of time order, unknown interpolations or tangent modes, a
    // curve whose keys all fall on one time.
    bool HasBadAnimCurves();

    // What every FBX import runs on the scene it filled, unless the import
    // option "Import|AdvOptGrp|FileFormat|Fbx|RelaxedFbxCheck" is on: a
    // node cycle fails the import (false, status 8); otherwise bad skins,
    // clusters, shapes and selection nodes are repaired and the result is
    // true.
    static bool CheckImportedScene(FbxScene* scene, const FbxIOSettings* options, FbxStatus* status);

    // The number of items a mapping mode calls for on the geometry.
    static int ElementCountForMappingMode(const FbxGeometryBase* geometry, int mapping_mode);
    // True when every value lies in [low, high] (true for none).
    static bool IndicesInRange(const int* values, int count, int low, int high);
    // A surface mode of 0 to 4, or a NURBS type of 0 to 2 ("U" or "V" for
    // a surface's directions, empty for a curve); otherwise the fault is
    // reported and the answer is false.
    bool CheckSurfaceMode(int mode, const FbxString& prefix);
    bool CheckNurbsType(int type, const FbxString& prefix, const char* axis);
    // A layer element's mapping mode of 0 to 5 and reference mode of 0 to
    // 2; otherwise reported with the answer false.
    bool CheckMappingMode(int mode, const FbxString& prefix);
    bool CheckReferenceMode(int mode, const FbxString& prefix);
    // Clears both arrays of a faulty element and says so in the message;
    // the answer is that of a repaired element (not bad).
    bool EmptyLayerElement(FbxLayerElement* e, const FbxLayerSlot* slot, FbxString& message);

private:
    void Report();
    bool HasBadLayerElement(FbxLayerElement* e, const FbxLayerSlot* slot, int expected, const char* word,
                            const FbxString& prefix, int rule);
    bool HasBadLayerElements(FbxGeometryBase* g, const FbxString& prefix, int material_count);
    bool HasBadLayersOrSkins(unsigned flags, FbxGeometry* g, const FbxString& prefix);
    bool HasBadSkins(unsigned flags, FbxGeometry* g, const FbxString& prefix);
    bool HasBadCluster(FbxCluster* c, const FbxString& prefix);
    bool HasBadMesh(unsigned flags, FbxGeometry* g, const FbxString& label);
    bool HasBadNurbsOrPatch(unsigned flags, FbxGeometry* g, const FbxString& label);
    bool HasBadLine(unsigned flags, FbxGeometry* g, const FbxString& label);
    bool HasBadShapes();
    // Selection nodes whose vertex, edge or polygon indices leave their
    // mesh; reported, not repaired.
    bool HasBadSelectionNodes();
    bool CheckMode(int mode, int high, const FbxString& prefix, const char* what);

    FbxScene* mScene;
    FbxStatus* mStatus;
    FbxArray<FbxString*>* mDetails;
    FbxString mMessage;
    bool mRepair = false;
};

}  // namespace fbxsdk
