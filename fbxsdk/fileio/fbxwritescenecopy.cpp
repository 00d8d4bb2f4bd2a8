// A writer's private copy of a scene.
#include "fbxsdk/fileio/fbxwritescenecopy.h"

#include <algorithm>
#include <set>
#include <string>

#include "fbxsdk/core/fbxobject_internal.h"
#include "fbxsdk/scene/animation/fbxanimevaluator.h"
#include "fbxsdk/scene/animation/fbxanimstack.h"
#include "fbxsdk/scene/constraint/fbxcharacterpose.h"
#include "fbxsdk/scene/fbxcamerastereo.h"
#include "fbxsdk/scene/fbxglobalcamerasettings.h"
#include "fbxsdk/scene/fbxlayer.h"
#include "fbxsdk/scene/fbxlayer_internal.h"
#include "fbxsdk/scene/fbxpose.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/geometry/fbxgeometry.h"
#include "fbxsdk/scene/shading/fbxsurfacematerial.h"
#include "fbxsdk/utils/fbxmaterialconverter.h"

namespace fbxsdk {

namespace {

// The link type a connection point stores for a one-sided destination; the
// connection adds it again by itself.
constexpr int kOneSidedLink = 0x80;

FbxObject* OwnerOf(const FbxConnectionPoint* point) {
    return point ? FbxProperty(point->GetData()).GetFbxObject() : nullptr;
}

// Every property of an object, the root first, then depth first.
template <class F> void ForEachProperty(const FbxObject* object, F&& f) {
    f(object->RootProperty);
    for (FbxProperty p = object->GetFirstProperty(); p.IsValid(); p = object->GetNextProperty(p)) f(p);
}

}  // namespace

FbxWriteSceneCopy::FbxWriteSceneCopy(const FbxScene* source) : source_(source) {
    FbxManager* manager = source ? source->GetFbxManager() : nullptr;
    if (!manager) return;
    for (int i = 0; i < manager->GetObjectCount(); i++) existing_.insert(manager->GetObject(i));
    copy_ = FbxScene::Create(manager, source->GetName());
    if (!copy_) return;
    copy_->Copy(*source);
    copies_[source] = copy_;
    order_.push_back(source);
    // What the scene makes for itself stands for the source's own.
    auto pair = [&](const FbxObject* original, FbxObject* copy) {
        if (!original || !copy) return;
        copy->Copy(*original);
        copies_[original] = copy;
        order_.push_back(original);
    };
    pair(source->GetRootNode(), copy_->GetRootNode());
    pair(&source->GetGlobalSettings(), &copy_->GetGlobalSettings());
    // The copy evaluates with the evaluator it was made with, in the place
    // of the source's.
    if (source->HasAnimationEvaluator())
        pair(const_cast<FbxScene*>(source)->GetAnimationEvaluator(), copy_->GetAnimationEvaluator());
    // The settings' copy takes a "Default" time mode over as the mode it
    // stands for and a custom rate only under the custom mode; the copy
    // keeps the stored values.
    copy_->GetGlobalSettings().FbxObject::Copy(source->GetGlobalSettings());
    if (source->GetDocumentInfo()) {
        if (!copy_->GetDocumentInfo()) copy_->SetDocumentInfo(FbxDocumentInfo::Create(manager, ""));
        pair(source->GetDocumentInfo(), copy_->GetDocumentInfo());
    }
    CopyObjects();
    for (const auto& [original, copy] : copies_) originals_[copy] = original;
    DropOutsideConnections();
    // The scene's own root, settings and information join it again in the
    // source's order.
    FbxConnectionPoint* members = copy_->RootProperty.GetConnectionPoint();
    while (members->GetSrcCount() > 0) FbxConnectionPoint::DisconnectConnect(members->GetSrc(0), members);
    for (const FbxObject* original : order_) CopyConnections(original);
    // A source without an evaluator leaves the copy's own one a member.
    if (copy_->HasAnimationEvaluator() && !copy_->IsConnectedSrcObject(copy_->GetAnimationEvaluator()))
        copy_->ConnectSrcObject(copy_->GetAnimationEvaluator());
    // Objects reached only through other objects' connections become
    // members of the copy, so that it owns (and destroys) them; its
    // information it holds as a document holds it.
    for (const FbxObject* original : order_) {
        FbxObject* copy = copies_[original];
        if (copy != copy_ && copy != copy_->GetDocumentInfo() && !source->IsConnectedSrcObject(original) &&
            !copy_->IsConnectedSrcObject(copy))
            copy_->ConnectSrcObject(copy);
    }
    for (const FbxObject* original : order_) {
        RemapLayerElements(original, copies_[original]);
        CopyPoseEntries(original, copies_[original]);
    }
    CopySceneState();
}

FbxWriteSceneCopy::~FbxWriteSceneCopy() {
    if (!copy_) return;
    // The scene destroys its root, settings and information; the camera
    // settings their switcher and its node (neither is the manager's any
    // more). Everything else made since the copy began and connected to
    // it goes here: its members, what the writer added among them, and
    // what they draw from outside any document (the deformers a converted
    // mesh was given, say).
    FbxManager* manager = copy_->GetFbxManager();
    std::vector<FbxObject*> doomed;
    std::set<const FbxObject*> seen{copy_};
    auto consider = [&](FbxObject* o, bool member) {
        if (!o || seen.count(o) || existing_.count(o) || FbxCast<FbxDocument>(o)) return;
        if (!member && o->GetDocument()) return;
        seen.insert(o);
        doomed.push_back(o);
    };
    for (int i = 0; i < copy_->GetSrcObjectCount(); i++) consider(copy_->GetSrcObject(i), true);
    for (size_t next = 0; next < doomed.size(); next++)
        ForEachProperty(doomed[next], [&](const FbxProperty& p) {
            for (int i = 0; i < p.GetSrcObjectCount(); i++) consider(p.GetSrcObject(i), false);
        });
    // An object may take others with it: only those the manager still
    // holds are destroyed.
    std::set<const FbxObject*> alive;
    auto refresh = [&]() {
        alive.clear();
        for (int i = 0; i < manager->GetObjectCount(); i++) alive.insert(manager->GetObject(i));
    };
    refresh();
    // The last found goes first: lists give up their last entries at once.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
        FbxObject* o = *it;
        if (!alive.count(o)) continue;
        const int count = manager->GetObjectCount();
        o->Destroy();
        alive.erase(o);
        if (manager->GetObjectCount() != count - 1) refresh();
    }
    copy_->Destroy();
}

FbxObject* FbxWriteSceneCopy::GetCopy(const FbxObject* original) const {
    const auto it = copies_.find(original);
    return it == copies_.end() ? nullptr : it->second;
}

FbxObject* FbxWriteSceneCopy::GetOriginal(const FbxObject* copy) const {
    const auto it = originals_.find(copy);
    return it == originals_.end() ? nullptr : const_cast<FbxObject*>(it->second);
}

void FbxWriteSceneCopy::CopyObjects() {
    FbxManager* manager = copy_->GetFbxManager();
    // Objects a copy makes on its own (a channel's shapes, say) are not the
    // scene's: they are found by what the manager gained.
    std::set<const FbxObject*> before;
    for (int i = 0; i < manager->GetObjectCount(); i++) before.insert(manager->GetObject(i));
    // The scene's members, then whatever they draw from outside it.
    std::vector<const FbxObject*> pending;
    auto reach = [&](const FbxObject* from) {
        ForEachProperty(from, [&](const FbxProperty& p) {
            for (int i = 0; i < p.GetSrcObjectCount(); i++) pending.push_back(p.GetSrcObject(i));
        });
    };
    for (const FbxObject* paired : std::vector<const FbxObject*>(order_)) reach(paired);
    for (size_t next = 0; next < pending.size(); next++) {
        const FbxObject* original = pending[next];
        if (!original || copies_.count(original) || FbxCast<FbxDocument>(original)) continue;
        FbxObject* copy = nullptr;
        if (FbxCast<FbxCharacterPose>(original)) {
            // A character pose holds a scene of its own, which its clone copies.
            copy = original->Clone(FbxObject::eDeepClone, nullptr);
        } else {
            copy = manager->CreateNewObjectFromClassId(original->GetClassId(), original->GetName());
            if (copy) {
                // Copied as a clone: sub-objects (deformers, clusters, channels)
                // are copied on their own and connected below.
                copy->SetObjectFlags(kFbxCloneInProgress, true);
                copy->Copy(*original);
                copy->SetObjectFlags(kFbxCloneInProgress, false);
            }
        }
        if (!copy) continue;
        copies_[original] = copy;
        order_.push_back(original);
        reach(original);
    }
    std::set<const FbxObject*> made;
    for (const auto& [original, copy] : copies_) made.insert(copy);
    std::vector<FbxObject*> strays;
    for (int i = 0; i < manager->GetObjectCount(); i++) {
        FbxObject* o = manager->GetObject(i);
        // What a character pose's own scene holds belongs to that scene.
        if (!before.count(o) && !made.count(o) && !FbxCast<FbxDocument>(o) && !o->GetDocument()) strays.push_back(o);
    }
    for (FbxObject* o : strays) o->Destroy();
}

void FbxWriteSceneCopy::DropOutsideConnections() {
    // A copy may have taken the original's links (a cluster its link node):
    // every end that is not a copy goes, and the originals are as they were.
    for (const auto& [original, copy] : copies_) {
        if (copy == copy_) continue;
        ForEachProperty(copy, [&](const FbxProperty& p) {
            FbxConnectionPoint* point = p.GetConnectionPoint();
            for (int i = point->GetSrcCount() - 1; i >= 0; i--) {
                FbxConnectionPoint* s = point->GetSrc(i);
                if (!originals_.count(OwnerOf(s))) FbxConnectionPoint::DisconnectConnect(s, point);
            }
            for (int i = point->GetDstCount() - 1; i >= 0; i--) {
                FbxConnectionPoint* d = point->GetDst(i);
                if (!originals_.count(OwnerOf(d)))
                    FbxConnectionPoint::DisconnectConnect(point, d, FbxConnectEvent::eSource);
            }
        });
    }
}

FbxProperty FbxWriteSceneCopy::CopiedProperty(const FbxProperty& original) const {
    FbxObject* copy = GetCopy(original.GetFbxObject());
    if (!copy) return FbxProperty();
    std::vector<const FbxPropertyData*> path;
    for (FbxProperty p = original; p.IsValid() && !p.IsRoot(); p = p.GetParent()) path.push_back(p.Data());
    // A copy lists its properties in the original's order: the child at the
    // same place is the one when its name is the same.
    FbxProperty p = copy->RootProperty;
    for (auto it = path.rbegin(); it != path.rend() && p.IsValid(); ++it) {
        const FbxProperty same_place = p.GetChildAt((*it)->place);
        p = same_place.IsValid() && same_place.Data()->name == (*it)->name ? same_place : p.Find((*it)->name.c_str());
    }
    return p;
}

void FbxWriteSceneCopy::CopyConnections(const FbxObject* original) {
    const FbxPose* pose = FbxCast<FbxPose>(original);
    ForEachProperty(original, [&](const FbxProperty& op) {
        // A pose's nodes come with its entries.
        if (pose && op == pose->Nodes) return;
        FbxProperty cp = CopiedProperty(op);
        if (!cp.IsValid()) return;
        // Flags the value copy leaves (animated, say) are taken over too.
        const int flags = op.GetFlags();
        if (cp.GetFlags() != flags) {
            cp.ModifyFlag(cp.GetFlags() & ~flags, false);
            cp.ModifyFlag(flags, true);
        }
        FbxConnectionPoint* od = op.GetConnectionPoint();
        FbxConnectionPoint* cd = cp.GetConnectionPoint();
        for (int i = 0; i < od->GetSrcCount(); i++) {
            FbxConnectionPoint* os = od->GetSrc(i);
            const FbxProperty csp = CopiedProperty(FbxProperty(os->GetData()));
            if (!csp.IsValid()) continue;
            FbxConnectionPoint* cs = csp.GetConnectionPoint();
            if (cd->IsConnectedSrc(cs)) continue;
            // The destination goes where the original source lists it: before
            // the first later destination whose copy it lists already.
            FbxConnectionPoint* before = nullptr;
            const int j = os->FindDst(od);
            for (int k = j + 1; j >= 0 && k < os->GetDstCount() && !before; k++) {
                const FbxProperty later = CopiedProperty(FbxProperty(os->GetDst(k)->GetData()));
                if (later.IsValid() && cs->FindDst(later.GetConnectionPoint()) >= 0)
                    before = later.GetConnectionPoint();
            }
            FbxConnectionPoint::ConnectAt(cs, before, cd, nullptr, od->GetSrcType(i) & ~kOneSidedLink);
        }
    });
}

void FbxWriteSceneCopy::RemapLayerElements(const FbxObject* original, FbxObject* copy) {
    auto* container = FbxCast<FbxLayerContainer>(copy);
    if (!container || !FbxCast<FbxLayerContainer>(original)) return;
    // Materials and textures are listed by pointer: the copy lists the
    // copies (an object outside the scene stays as it is), written at once so
    // that the copied node hears of the whole list.
    auto remap = [&](FbxLayerElementArrayTemplate<FbxObject*>& items) {
        std::vector<FbxObject*> remapped;
        bool changed = false;
        for (int i = 0; i < items.GetCount(); i++) {
            FbxObject* o = items.GetAt(i);
            FbxObject* c = GetCopy(o);
            remapped.push_back(c ? c : o);
            changed = changed || (c && c != o);
        }
        if (changed) FbxWriteLayerItems(items, remapped);
    };
    for (int l = 0; l < container->GetLayerCount(); l++) {
        FbxLayer* layer = container->GetLayer(l);
        if (!layer) continue;
        if (FbxLayerElementMaterial* m = layer->GetMaterials()) remap(m->GetDirectArray());
        for (int t = FbxLayerElement::eTextureDiffuse; t < FbxLayerElement::eTypeCount; t++)
            if (FbxLayerElementTexture* e = layer->GetTextures((FbxLayerElement::EType)t)) remap(e->GetDirectArray());
    }
}

void FbxWriteSceneCopy::CopyPoseEntries(const FbxObject* original, FbxObject* copy) {
    const FbxPose* from = FbxCast<FbxPose>(original);
    FbxPose* to = FbxCast<FbxPose>(copy);
    if (!from || !to) return;
    // The pose's copy holds the entries, which take their nodes from
    // "Nodes" in order: the copied nodes are connected there. When a node
    // has no copy, the entries are made again without it.
    std::vector<FbxNode*> nodes;
    bool all = true;
    for (int i = 0; i < from->GetCount(); i++) {
        nodes.push_back(GetCopy(from->GetNode(i)));
        all = all && nodes.back();
    }
    to->Nodes.DisconnectAllSrcObject();
    if (all && to->GetCount() == (int)nodes.size()) {
        for (FbxNode* node : nodes) to->Nodes.ConnectSrcObject(node);
        return;
    }
    while (to->GetCount() > 0) to->Remove(to->GetCount() - 1);
    for (int i = 0; i < from->GetCount(); i++)
        if (nodes[(size_t)i]) to->Add(nodes[(size_t)i], from->GetMatrix(i), from->IsLocalMatrix(i), true);
}

void FbxWriteSceneCopy::CopySceneState() {
    copy_->GetGlobalCameraSettings() = source_->GetGlobalCameraSettings();
    copy_->GetGlobalLightSettings() = source_->GetGlobalLightSettings();
    if (FbxCameraSwitcher* switcher = GetCopy(source_->GetGlobalCameraSettings().GetCameraSwitcher()))
        copy_->GetGlobalCameraSettings().SetCameraSwitcher(switcher);
    if (FbxAnimStack* stack = GetCopy(source_->GetCurrentAnimationStack())) copy_->SetCurrentAnimationStack(stack);
    for (const auto& [original, copy] : copies_)
        if (FbxObject* target = GetCopy(original->GetReferenceTo())) copy->SetReferenceTo(target);
}

void FbxMoveTexturesToLayerElements(FbxScene& scene) {
    std::vector<std::pair<FbxProperty, FbxTexture*>> held;
    const FbxCriteria textures = FbxCriteria::ObjectType(FbxTexture::ClassId);
    for (int i = 0; i < scene.GetSrcObjectCount<FbxSurfaceMaterial>(); i++) {
        FbxSurfaceMaterial* material = scene.GetSrcObject<FbxSurfaceMaterial>(i);
        for (FbxProperty p = material->GetFirstProperty(); p.IsValid(); p = material->GetNextProperty(p))
            for (int k = 0; k < p.GetSrcObjectCount(textures); k++)
                held.emplace_back(p, static_cast<FbxTexture*>(p.GetSrcObject(textures, k)));
    }
    FbxMaterialConverter converter(*scene.GetFbxManager());
    converter.MoveTexturesToLayerElements(&scene);
    std::set<const FbxObject*> placed;
    for (int i = 0; i < scene.GetSrcObjectCount<FbxGeometry>(); i++) {
        FbxGeometry* g = scene.GetSrcObject<FbxGeometry>(i);
        for (int l = 0; l < g->GetLayerCount(); l++)
            for (int t = FbxLayerElement::eTextureDiffuse; t < FbxLayerElement::eTypeCount; t++)
                if (FbxLayerElementTexture* e = g->GetLayer(l)->GetTextures((FbxLayerElement::EType)t))
                    for (int n = 0; n < e->GetDirectArray().GetCount(); n++)
                        placed.insert(e->GetDirectArray().GetAt(n));
    }
    for (auto& [property, texture] : held) {
        bool moved = placed.count(texture) > 0;
        if (auto* layered = FbxCast<FbxLayeredTexture>(texture))
            for (int k = 0; k < layered->GetSrcObjectCount<FbxTexture>() && !moved; k++)
                moved = placed.count(layered->GetSrcObject<FbxTexture>(k)) > 0;
        if (!moved) {
            if (!property.IsConnectedSrcObject(texture)) property.ConnectSrcObject(texture);
        } else if (auto* file = FbxCast<FbxFileTexture>(texture)) {
            file->SetMaterialUse(FbxFileTexture::eModelMaterial);
        }
    }
}

}  // namespace fbxsdk
