// Handles on key stores and channel trees, and the animated-property
// helpers the readers and writers of the older layouts use.
#include <algorithm>

#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/scene/animation/fbxanimcurvefilters.h"
#include "fbxsdk/scene/animation/fbxanimcurvenode.h"
#include "fbxsdk/scene/animation/fbxanimstack.h"
#include "fbxsdk/scene/animation/kfcurvenode.h"

namespace fbxsdk {

namespace {

FbxAnimCurve* AsCurve(const KFCurveHandle& h) { return h.mAnimCurve ? static_cast<FbxAnimCurve*>(h.mObject) : nullptr; }

bool FirstCurveHasKeys(FbxAnimCurveNode* node, unsigned channel) {
    FbxAnimCurve* c = node ? node->GetCurve(channel) : nullptr;
    return c && c->KeyGetCount() > 0;
}

}  // namespace

int KFCurveHandle::GetKeyCount() const {
    if (FbxAnimCurve* c = AsCurve(*this)) return c->KeyGetCount();
    KFCurve* k = GetKFCurve();
    return k ? k->KeyGetCount() : 0;
}

double KFCurveHandle::GetDefaultValue() const {
    KFCurve* k = GetKFCurve();
    return k ? k->GetValue() : 0.0;
}

void KFCurveHandle::SetDefaultValue(double value) {
    if (KFCurve* k = GetKFCurve()) k->SetValue((float)value);
}

int KFCurveHandle::GetPreExtrapolation() const {
    if (FbxAnimCurve* c = AsCurve(*this)) return c->GetPreExtrapolation();
    KFCurve* k = GetKFCurve();
    return k ? k->GetPreExtrapolation() : KFCURVE_EXTRAPOLATION_CONST;
}

int KFCurveHandle::GetPreExtrapolationCount() const {
    if (FbxAnimCurve* c = AsCurve(*this)) return (int)c->GetPreExtrapolationCount();
    KFCurve* k = GetKFCurve();
    return k ? (int)k->GetPreExtrapolationCount() : 0;
}

int KFCurveHandle::GetPostExtrapolation() const {
    if (FbxAnimCurve* c = AsCurve(*this)) return c->GetPostExtrapolation();
    KFCurve* k = GetKFCurve();
    return k ? k->GetPostExtrapolation() : KFCURVE_EXTRAPOLATION_CONST;
}

int KFCurveHandle::GetPostExtrapolationCount() const {
    if (FbxAnimCurve* c = AsCurve(*this)) return (int)c->GetPostExtrapolationCount();
    KFCurve* k = GetKFCurve();
    return k ? (int)k->GetPostExtrapolationCount() : 0;
}

void KFCurveHandle::SetKFCurve(KFCurve* curve) {
    if (auto* c = FbxCast<FbxAnimCurveKFCurve>(AsCurve(*this))) c->SetKFCurve(curve);
}

KFCurveNodeHandle KFCurveNodeHandle::CreateTimeWarp(FbxObject* object, const char* fallback_name) {
    KFCurveNodeHandle h;
    auto* curve = FbxCast<FbxAnimCurveKFCurve>(object);
    if (!curve) return h;
    const char* name = curve->GetName();
    if (!name || !*name) name = fallback_name ? fallback_name : "";
    h.mNode = KFCurveNode::CreateByTypeName("", name, "TimeWarp");
    h.mNode->FCurveSet(curve->GetKFCurve(), false);
    h.mNode->IncReferenceCount();
    return h;
}

KFCurveNodeHandle KFCurveNodeHandle::FromCurveNode(FbxAnimCurveNode* node) {
    KFCurveNodeHandle h;
    if (node) h.mNode = node->GetKFCurveNode(false);
    return h;
}

void KFCurveNodeHandle::ReleaseCurveNode(FbxAnimCurveNode* node) {
    if (node) node->ReleaseKFCurveNode();
}

KFCurveNodeHandle KFCurveNodeHandle::ReadRootChannel(FbxIO& io, FbxStatus* status) {
    KFCurveNodeHandle h;
    h.mNode = io.ReadRootChannel(false, false, status);
    return h;
}

KFCurveNodeHandle KFCurveNodeHandle::ReadChannel(FbxIO& io, const KFCurveNodeHandle& parent, bool pass,
                                                 FbxStatus* status) {
    KFCurveNodeHandle h;
    h.mNode = io.ReadChannel(parent.mNode, pass, true, false, status);
    return h;
}

void KFCurveNodeHandle::Release() {
    if (!mNode) return;
    if (mNode->GetCount() == 0) mNode->FCurveSet(nullptr, false);
    mNode->Destroy();
    mNode = nullptr;
}

KFCurveNodeHandle KFCurveNodeHandle::FindChild(const char* name) const {
    KFCurveNodeHandle h;
    if (mNode && name) h.mNode = mNode->FindRecursive(name);
    return h;
}

int KFCurveNodeHandle::GetChildCount() const { return mNode ? mNode->GetCount() : 0; }

KFCurveNodeHandle KFCurveNodeHandle::GetChild(int index) const {
    KFCurveNodeHandle h;
    if (mNode) h.mNode = mNode->Get(index);
    return h;
}

KFCurve* KFCurveNodeHandle::GetKFCurve(int index) const {
    if (!mNode) return nullptr;
    if (index == -1) return mNode->FCurveGet();
    KFCurveNode* child = mNode->Get(index);
    return child ? child->FCurveGet() : nullptr;
}

void KFCurveNodeHandle::SetKFCurve(KFCurve* curve, int index) {
    if (!mNode) return;
    KFCurveNode* target = index == -1 ? mNode : mNode->Get(index);
    if (target) target->FCurveSet(curve, false);
}

KFCurveNodeHandle KFCurveNodeHandle::FindLayer(int id) const {
    KFCurveNodeHandle h;
    if (mNode) h.mNode = mNode->FindLayer(id);
    return h;
}

KFCurveNodeHandle KFCurveNodeHandle::GetTimeWarp() const {
    KFCurveNodeHandle h;
    if (mNode) h.mNode = mNode->GetTimeWarp();
    return h;
}

const char* KFCurveNodeHandle::GetUserName() const { return mNode ? mNode->GetUserName() : nullptr; }

bool KFCurveNodeHandle::Retrieve(FbxIO& io, FbxStatus* status) {
    return mNode && mNode->Retrieve(io, false, true, false, status);
}

bool KFCurveNodeHandle::Store(FbxIOBinaryWriter& writer) const {
    return mNode && mNode->Store(writer, false, false, false, "Channel", false, 4005);
}

bool FbxObjectHasAnimatedProperty(FbxObject* object) {
    if (!object) return false;
    for (FbxProperty p = object->GetFirstProperty(); p.IsValid(); p = object->GetNextProperty(p)) {
        if (!p.GetFlag(FbxPropertyFlags::eAnimatable)) continue;
        const FbxCriteria nodes = FbxCriteria::ObjectType(FbxAnimCurveNode::ClassId);
        for (int i = 0; i < p.GetSrcObjectCount(nodes); i++) {
            auto* node = static_cast<FbxAnimCurveNode*>(p.GetSrcObject(nodes, i));
            for (unsigned c = 0; node && c < node->GetChannelsCount(); c++)
                if (FirstCurveHasKeys(node, c)) return true;
        }
    }
    return false;
}

bool FbxPropertyChannelHasKeys(FbxObject* object, const char* property, const char* channel) {
    if (!object || !property) return false;
    FbxProperty p = object->FindProperty(property, false);
    if (!p.IsValid() || !p.GetFlag(FbxPropertyFlags::eAnimatable)) return false;
    auto* node = static_cast<FbxAnimCurveNode*>(p.GetSrcObject(FbxCriteria::ObjectType(FbxAnimCurveNode::ClassId), 0));
    if (!node) return false;
    const int index = node->GetChannelIndex(channel);
    return index >= 0 && FirstCurveHasKeys(node, (unsigned)index);
}

void FbxCopyCurveNodeConnections(FbxProperty& target, FbxProperty& source, FbxAnimStack* stack) {
    if (!stack) return;
    for (int l = 0; l < stack->GetSrcObjectCount<FbxAnimLayer>(); l++) {
        FbxAnimLayer* layer = stack->GetSrcObject<FbxAnimLayer>(l);
        FbxAnimCurveNode* from = source.GetCurveNode(layer, false);
        if (!from) continue;
        FbxAnimCurveNode* to = target.GetCurveNode(layer, true);
        if (!to) continue;
        for (unsigned c = 0; c < from->GetChannelsCount(); c++)
            for (int k = 0; k < from->GetCurveCount(c); k++) to->ConnectToChannel(from->GetCurve(c, (unsigned)k), c);
    }
}

void FbxCleanUpCurveNodeLayers(FbxObject* object, FbxAnimLayer* layer) {
    if (!object || !layer) return;
    for (FbxProperty p = object->GetFirstProperty(); p.IsValid(); p = object->GetNextProperty(p)) {
        FbxAnimCurveNode* node = p.GetCurveNode(layer, false);
        KFCurveNode* tree = node ? node->GetHeldKFCurveNode() : nullptr;
        if (!tree || !tree->MergeLayersOnImport()) continue;
        // The curves now hold the blend: the layers would count twice.
        KFCurveNodeHandle::ReleaseCurveNode(node);
        if (KFCurveNode::GetMergeReduceKeys()) {
            FbxAnimCurveFilterConstantKeyReducer reducer;
            reducer.ApplyToCurveNode(*node);
        }
    }
}

bool FbxGiveCurveNodeLayers(FbxProperty& property, FbxAnimLayer& layer, KFCurveNode& tree) {
    KFCurveNode* layers = tree.GetNextLayer();
    if (!layers) return false;
    property.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
    FbxAnimCurveNode* node = property.GetCurveNode(&layer, true);
    if (!node) return false;
    // A channel without keys of its own gets a curve at its default.
    const unsigned n = node->GetChannelsCount();
    for (unsigned c = 0; c < n; c++) {
        if (node->GetCurve(c)) continue;
        const int at = n == 1 ? -1 : tree.Find(node->GetChannelName((int)c));
        const KFCurveNode* channel = n == 1 ? &tree : at >= 0 ? tree.Get(at) : nullptr;
        const KFCurve* kf = channel ? channel->FCurveGet() : nullptr;
        FbxAnimCurve* curve = node->CreateCurve(node->GetName(), c);
        if (curve && kf) curve->SetDefaultValue(kf->GetValue());
    }
    KFCurveNode* view = KFCurveNodeHandle::FromCurveNode(node).mNode;
    if (!view) return false;
    // Each layer of the file becomes a layer of the view with the view's
    // channels: those the file names take its keys, the others stay at the
    // layer's identity.
    KFCurveNode* last = view;
    while (last->GetNextLayer()) last = last->GetNextLayer();
    for (const KFCurveNode* from = layers; from; from = from->GetNextLayer()) {
        KFCurveNode* to = last->AddLayer(from->GetLayerId());
        if (!to) return false;
        to->SetLayerType(from->GetLayerType(), view);
        double identity[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        to->GetIdentityValues(identity);
        auto take = [&](KFCurveNode* dst, const KFCurveNode* src, int slot) {
            KFCurve* kf = dst ? dst->FCurveGet() : nullptr;
            if (!kf) return;
            if (src && src->FCurveGet())
                kf->CopyFrom(*src->FCurveGet(), true);
            else
                kf->SetValue((float)identity[std::min(slot, 7)]);
        };
        if (to->GetCount() == 0) {
            take(to, from, 0);
        } else {
            for (int i = 0; i < to->GetCount(); i++) {
                const int j = from->Find(to->Get(i)->GetName());
                take(to->Get(i), j >= 0 ? from->Get(j) : nullptr, i);
            }
        }
        last = to;
    }
    view->SetTimeWarp(tree.GetTimeWarp());
    return true;
}

}  // namespace fbxsdk
