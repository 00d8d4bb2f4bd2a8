// Deep copies with dependents and rebuilt connections.
#include "fbxsdk/utils/fbxclonemanager.h"

#include <algorithm>
#include <set>

#include "fbxsdk/scene/animation/fbxanimcurvenode.h"
#include "fbxsdk/scene/animation/fbxanimstack.h"
#include "fbxsdk/scene/constraint/fbxcharacter.h"
#include "fbxsdk/scene/fbxlayer.h"
#include "fbxsdk/scene/fbxlayer_internal.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/geometry/fbxgeometry.h"
#include "fbxsdk/scene/shading/fbxsurfacematerial.h"

namespace fbxsdk {

namespace {

void Collect(const FbxObject* object, int depth, std::set<FbxObject*>& out) {
    CollectConnectedObjects(out, object, FbxCriteria(), depth);
}

FbxCloneSetElement* Find(FbxCloneSet& set, const FbxObject* o) {
    auto it = set.find(const_cast<FbxObject*>(o));
    return it == set.end() ? nullptr : &it->second;
}

// The element's references to originals become references to their clones
// (of the kind), or null.
template <class T> bool Remap(FbxCloneSet& set, FbxLayerElementArrayTemplate<FbxObject*>& from,
                              FbxLayerElementArrayTemplate<FbxObject*>& to) {
    if (from.GetCount() != to.GetCount()) return false;
    // Written at once: a material array tells its node of the whole list.
    std::vector<FbxObject*> clones;
    for (int i = 0; i < from.GetCount(); i++) {
        FbxCloneSetElement* e = Find(set, from.GetAt(i));
        FbxObject* clone = e ? e->mObjectClone : nullptr;
        clones.push_back(FbxCast<T>(clone) ? clone : nullptr);
    }
    FbxWriteLayerItems(to, clones);
    return true;
}

// A blend shape's deep clone brings clones of its channels, and a channel's
// those of its target shapes: such sub-objects leave the set when their owner
// is in it, or they would be cloned a second time and joined to the owner's
// clone beside the ones it made.
bool ClonedByOwner(const FbxCloneSet& set, const FbxObject* object) {
    auto in_set = [&](const FbxObject* o) { return o && set.count(const_cast<FbxObject*>(o)) > 0; };
    if (FbxCast<FbxBlendShapeChannel>(object)) {
        for (int i = 0; i < object->GetDstObjectCount<FbxBlendShape>(); i++)
            if (in_set(object->GetDstObject<FbxBlendShape>(i))) return true;
        return false;
    }
    if (FbxCast<FbxShape>(object)) {
        for (int i = 0; i < object->GetDstObjectCount<FbxBlendShapeChannel>(); i++)
            if (in_set(object->GetDstObject<FbxBlendShapeChannel>(i))) return true;
    }
    return false;
}

}  // namespace

bool FbxCloneManager::SharesDocument(const FbxObject* object, const FbxObject* container) {
    if (shares_document_ || !object) return true;
    shares_document_ = container == nullptr;
    const FbxCriteria documents = FbxCriteria::ObjectType(FbxDocument::ClassId);
    for (int i = 0; i < object->GetDstObjectCount(documents) && !shares_document_; i++) {
        const FbxObject* document = object->GetDstObject(documents, i);
        if (FbxCast<FbxDocument>(container))
            shares_document_ = container == document;
        else
            shares_document_ = container->IsConnectedDstObject(document);
    }
    return shares_document_;
}

void FbxCloneManager::AddDependents(FbxCloneSet& set, const FbxObject* object, const FbxCloneSetElement& element,
                                    int depth) {
    if (depth < 1 || depth > 255) return;
    std::set<FbxObject*> dependents;
    Collect(object, depth, dependents);
    for (FbxObject* q : dependents) {
        if (FbxCast<FbxAnimCurveNode>(q) && !shares_document_) {
            if (FbxAnimLayer* layer = q->GetDstObject<FbxAnimLayer>(0)) {
                set.emplace(layer, element);
                if (FbxAnimStack* stack = layer->GetDstObject<FbxAnimStack>(0)) set.emplace(stack, element);
            }
        }
        set.emplace(q, element);
    }
}

void FbxCloneManager::AddCharacterLinks(const FbxObject* object, const FbxCloneSet& set,
                                        std::vector<FbxObject*>& extra) {
    if (!object) return;
    auto known = [&](FbxObject* o) {
        return set.count(o) > 0 || std::find(extra.begin(), extra.end(), o) != extra.end();
    };
    // A character binding the object comes along, with what its link holds.
    for (int i = 0; i < object->RootProperty.GetDstPropertyCount(); i++) {
        const FbxProperty p = object->RootProperty.GetDstProperty(i);
        FbxObject* owner = p.GetFbxObject();
        if (!FbxCast<FbxCharacter>(owner) || known(owner)) continue;
        FbxObject* linked = p.GetSrcObject(0);
        if (linked && !known(linked)) extra.push_back(linked);
        extra.push_back(owner);
    }
}

bool FbxCloneManager::IsOwnedByGeometry(const FbxObject* object) const {
    if (!object) return false;
    if (FbxCast<FbxCluster>(object)) return object->GetDstObjectCount<FbxDeformer>() > 0;
    if (FbxCast<FbxDeformer>(object)) return object->GetDstObjectCount<FbxGeometry>() > 0;
    if (FbxCast<FbxShape>(object)) {
        for (int i = 0; i < object->GetDstObjectCount<FbxBlendShapeChannel>(); i++) {
            const FbxObject* channel = object->GetDstObject<FbxBlendShapeChannel>(i);
            const FbxObject* blend = channel->GetDstObject<FbxBlendShape>(0);
            if (blend && blend->GetDstObjectCount<FbxGeometry>() > 0) return true;
        }
        return false;
    }
    if (FbxCast<FbxBlendShapeChannel>(object)) {
        const FbxObject* blend = object->GetDstObject<FbxBlendShape>(0);
        return blend && blend->GetDstObjectCount<FbxGeometry>() > 0;
    }
    return false;
}

FbxObject* FbxCloneManager::Clone(const FbxObject* object, FbxCloneSet* given, FbxObject* container) {
    if (!object) return nullptr;
    FbxCloneManager manager;
    manager.SharesDocument(object, container);
    FbxCloneSet local;
    FbxCloneSet& set = given ? *given : local;
    const FbxCloneSetElement element(FbxCloneSetElement::eSourceClones, FbxCloneSetElement::eExternalDestinations,
                                     FbxObject::eDeepClone);
    manager.AddDependents(set, object, element, 255);
    set.emplace(const_cast<FbxObject*>(object), element);
    std::vector<FbxObject*> removed, extra;
    for (auto& [o, e] : set) {
        if (manager.IsOwnedByGeometry(o))
            removed.push_back(o);
        else
            manager.AddCharacterLinks(o, set, extra);
    }
    for (FbxObject* o : extra) {
        manager.AddDependents(set, o, element, 255);
        set.emplace(o, element);
    }
    for (auto& [o, e] : set)
        if (!e.mObjectClone && ClonedByOwner(set, o)) removed.push_back(o);
    for (FbxObject* o : removed) set.erase(o);
    if (manager.CloneSet(set, container)) {
        if (FbxCloneSetElement* e = Find(set, object))
            if (e->mObjectClone) return e->mObjectClone;
    }
    return const_cast<FbxObject*>(object);
}

bool FbxCloneManager::CloneSet(FbxCloneSet& set, FbxObject* container) {
    bool ok = true;
    for (auto& [o, e] : set) {
        SharesDocument(o, container);
        if (!e.mObjectClone) {
            // With the set, a character binds its clone's control set to the
            // set's clones of its nodes, and an object that owns sub-objects
            // (a geometry's deformers, a skin's clusters) records their clones.
            e.mObjectClone = o->Clone(e.mType, container, &set);
            if (!e.mObjectClone) ok = false;
        }
    }
    for (auto& [o, e] : set) {
        if (!RemapReferences(set, o, e)) ok = false;
        if (!Reconnect(set, o, e)) ok = false;
    }
    return ok;
}

bool FbxCloneManager::Reconnect(FbxCloneSet& set, FbxObject* original, FbxCloneSetElement& element) {
    if ((element.mSrcPolicy == 0 && element.mExternalDstPolicy == 0) || element.mConnectionsProcessed) return true;
    FbxObject* clone = element.mObjectClone;
    if (!original || !clone) return false;
    element.mConnectionsProcessed = true;
    bool ok = true;
    auto pair = [&](FbxProperty from, FbxProperty to) {
        // Sources: the clones of sources in the set, or the sources
        // themselves.
        for (int i = 0; i < from.GetSrcObjectCount(); i++) {
            FbxObject* s = from.GetSrcObject(i);
            if (!s || IsOwnedByGeometry(s)) continue;
            bool connected = false;
            if (element.mSrcPolicy & FbxCloneSetElement::eSourceClones) {
                if (FbxCloneSetElement* e = Find(set, s)) {
                    if (!e->mObjectClone) {
                        ok = false;
                        continue;
                    }
                    // The clone stands for the source its copy may have
                    // connected already (a copied pose's nodes).
                    if (s != e->mObjectClone && to.IsConnectedSrcObject(s)) to.DisconnectSrcObject(s);
                    // A clone that joined its copy already (a channel's
                    // cloned target shapes) is not joined twice.
                    if (!to.IsConnectedSrcObject(e->mObjectClone)) to.ConnectSrcObject(e->mObjectClone);
                    connected = true;
                }
            }
            if ((element.mSrcPolicy & FbxCloneSetElement::eSourceConnection) && !connected) to.ConnectSrcObject(s);
        }
        for (int i = 0; i < from.GetSrcPropertyCount(); i++) {
            FbxProperty s = from.GetSrcProperty(i);
            bool connected = false;
            if (element.mSrcPolicy & FbxCloneSetElement::eSourceClones) {
                if (FbxCloneSetElement* e = Find(set, s.GetFbxObject())) {
                    if (!e->mObjectClone) {
                        ok = false;
                        continue;
                    }
                    to.ConnectSrcProperty(s);
                    connected = true;
                }
            }
            if ((element.mSrcPolicy & FbxCloneSetElement::eSourceConnection) && !connected) to.ConnectSrcProperty(s);
        }
        // Destinations outside the set take the clone as well.
        if (element.mExternalDstPolicy & FbxCloneSetElement::eExternalDestinations) {
            for (int i = 0; i < from.GetDstObjectCount(); i++) {
                FbxObject* d = from.GetDstObject(i);
                if (!d || IsOwnedByGeometry(d) || to.IsConnectedDstObject(d) || Find(set, d)) continue;
                to.ConnectDstObject(d);
            }
            for (int i = 0; i < from.GetDstPropertyCount(); i++) {
                FbxProperty d = from.GetDstProperty(i);
                FbxObject* owner = d.GetFbxObject();
                if (!owner || IsOwnedByGeometry(owner) || Find(set, owner)) continue;
                bool named = false;
                for (int k = 0; k < to.GetDstPropertyCount() && !named; k++)
                    named = to.GetDstProperty(k).GetName() == d.GetName();
                if (!named) to.ConnectDstProperty(d);
            }
        }
        if (ok)
            for (int bit : {1, 2, 4, 8, 16, 64, 32}) to.ModifyFlag(bit, from.GetFlag(bit));
    };
    pair(original->RootProperty, clone->RootProperty);
    FbxProperty a = original->GetFirstProperty(), b = clone->GetFirstProperty();
    while (a.IsValid() && b.IsValid()) {
        if (a.GetName() == b.GetName()) pair(a, b);
        a = original->GetNextProperty(a);
        b = clone->GetNextProperty(b);
    }
    return ok;
}

bool FbxCloneManager::RemapReferences(FbxCloneSet& set, FbxObject* original, FbxCloneSetElement& element) {
    if (element.mLayerElementProcessed) return true;
    element.mLayerElementProcessed = true;
    auto* from = FbxCast<FbxLayerContainer>(original);
    if (!from) return true;
    auto* to = FbxCast<FbxLayerContainer>(element.mObjectClone);
    if (!to) return false;
    for (int l = 0; l < from->GetLayerCount(); l++) {
        FbxLayer* fl = from->GetLayer(l);
        FbxLayerElementMaterial* fm = fl ? fl->GetMaterials() : nullptr;
        if (!fm) continue;
        FbxLayer* tl = to->GetLayer(l);
        FbxLayerElementMaterial* tm = tl ? tl->GetMaterials() : nullptr;
        if (!tm || !Remap<FbxSurfaceMaterial>(set, fm->GetDirectArray(), tm->GetDirectArray())) return false;
    }
    const int kinds = FbxLayerElement::eTypeCount - FbxLayerElement::eTextureDiffuse;
    for (int k = 0; k < kinds && k < from->GetLayerCount(); k++) {
        const auto type = (FbxLayerElement::EType)(FbxLayerElement::eTextureDiffuse + k);
        FbxLayerElementTexture* ft = from->GetLayer(k)->GetTextures(type);
        if (!ft) continue;
        FbxLayer* tl = to->GetLayer(k);
        FbxLayerElementTexture* tt = tl ? tl->GetTextures(type) : nullptr;
        if (!tt || !Remap<FbxTexture>(set, ft->GetDirectArray(), tt->GetDirectArray())) return false;
    }
    return true;
}

}  // namespace fbxsdk
