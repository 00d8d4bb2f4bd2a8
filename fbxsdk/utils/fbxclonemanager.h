#pragma once
// Deep copies of an object with the objects it depends on: a clone set maps
// each object to copy to how it is cloned and, once cloned, its clone; the
// clones are then connected to each other (or to the copied objects'
// neighbours) and the layer elements' material and texture references are
// pointed at the clones.
#include <map>
#include <vector>

#include "fbxsdk/core/fbxobject.h"

namespace fbxsdk {

struct FbxCloneSetElement {
    // Source policy bits: 1 connect the clone to the copied object's
    // sources, 2 to the clones of those sources. External destination policy
    // bit 1: connect it to the copied object's destinations outside the set.
    enum { eSourceConnection = 1, eSourceClones = 2, eExternalDestinations = 1 };
    FbxCloneSetElement(int source_policy = eSourceClones, int external_destination_policy = eExternalDestinations,
                       FbxObject::ECloneType type = FbxObject::eDeepClone)
        : mType(type), mSrcPolicy(source_policy), mExternalDstPolicy(external_destination_policy) {}
    FbxObject::ECloneType mType;
    int mSrcPolicy;
    int mExternalDstPolicy;
    FbxObject* mObjectClone = nullptr;
    bool mLayerElementProcessed = false;
    bool mConnectionsProcessed = false;
};

class FbxCloneManager {
public:
    FbxCloneManager() = default;
    virtual ~FbxCloneManager() = default;
    // The clone of the object with everything it depends on, in the
    // container; the object itself when cloning the set failed; null for a
    // null object.
    static FbxObject* Clone(const FbxObject* object, FbxCloneSet* set = nullptr, FbxObject* container = nullptr);
    // Clones every object of the set and connects the clones; true when all
    // were cloned and connected.
    virtual bool CloneSet(FbxCloneSet& set, FbxObject* container);
    // Inserts the object's dependents (sources, recursively to the depth)
    // with the template; animation curve nodes cloned into another document
    // bring their layer and stack.
    virtual void AddDependents(FbxCloneSet& set, const FbxObject* object, const FbxCloneSetElement& element,
                               int depth = 255);
    // The characters that bind the object, with the objects their links hold.
    virtual void AddCharacterLinks(const FbxObject* object, const FbxCloneSet& set, std::vector<FbxObject*>& extra);
    // Deformers, clusters, shapes and blend-shape channels that a geometry
    // owns: the geometry's own clone brings them.
    virtual bool IsOwnedByGeometry(const FbxObject* object) const;
    // True once the object and the container have been seen to share a
    // document (or no container was given); it stays true.
    bool SharesDocument(const FbxObject* object, const FbxObject* container);

private:
    bool Reconnect(FbxCloneSet& set, FbxObject* original, FbxCloneSetElement& element);
    bool RemapReferences(FbxCloneSet& set, FbxObject* original, FbxCloneSetElement& element);
    bool shares_document_ = false;
};

}  // namespace fbxsdk
