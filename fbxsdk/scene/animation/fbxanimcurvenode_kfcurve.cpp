// The channel-tree view of a curve node: the tree the older file layouts,
// the filters and the quaternion rotation interpolation work on, built over
// the channels' own key stores.
#include <cstring>

#include "fbxsdk/scene/animation/fbxanimcurvenode.h"
#include "fbxsdk/scene/animation/kfcurvenode.h"

namespace fbxsdk {

namespace {

const char* TypeOfKind(int kind) {
    switch (kind) {
    case 1: return "Lcl Translation";
    case 2:
    case 4: return "Lcl Rotation";
    case 3: return "Lcl Scaling";
    default: return "Number";
    }
}

}  // namespace

FbxProperty FbxAnimCurveNode::GetChannelByName(const char* name) const {
    if (!name) return GetChannel(0);
    if (!*name) return FbxProperty();
    const int i = GetChannelIndex(name);
    return i >= 0 ? GetChannel(i) : FbxProperty();
}

void FbxAnimCurveNode::SetKindFromProperty(const FbxProperty& property) {
    kind_ = 0;
    const FbxDataType type = property.GetPropertyDataType();
    if (type == FbxGetDataTypeFromName("Lcl Translation"))
        kind_ = 1;
    else if (type == FbxGetDataTypeFromName("Lcl Rotation"))
        kind_ = 2;
    else if (type.Valid() && type == FbxGetDataTypeFromName("Lcl Quaternion"))
        kind_ = 4;
    else if (type == FbxGetDataTypeFromName("Lcl Scaling"))
        kind_ = 3;
}

void FbxAnimCurveNode::ClearKFCurveOwnership(int channel) {
    if (has_placeholders_ && channel >= 0 && channel < (int)placeholders_.size()) placeholders_[(size_t)channel] = 0;
}

KFCurveNode* FbxAnimCurveNode::GetKFCurveNode(bool no_create) {
    if (!kfnode_ && !no_create) {
        kfnode_ = KFCurveNode::CreateByType(GetName(), KFCurveNodeDataType::Find(TypeOfKind(kind_)), kind_);
        if (kind_ == 2 || kind_ == 4) kfnode_->SetQuaternionInterpolation(quaternion_mode_);
    }
    DetachKFCurves();
    if (!kfnode_) return nullptr;
    kfnode_->SetRotationOrder(GetRotationOrder());
    const unsigned n = GetChannelsCount();
    placeholders_.assign(n, 0);
    has_placeholders_ = true;
    // The channel's curve's own key store, or a placeholder; either holds
    // the channel value as its default.
    auto store_of = [&](unsigned i) {
        FbxAnimCurve* curve = GetCurve(i);
        KFCurve* kf = curve ? curve->GetKFCurve() : nullptr;
        if (!kf) {
            kf = KFCurveCreate();
            placeholders_[i] = 1;
        }
        kf->SetValue((float)GetChannelValue<double>(i, 0.0));
        return kf;
    };
    if (n == 1) {
        kfnode_->FCurveSet(store_of(0), false);
    } else {
        for (unsigned i = 0; i < n; i++) {
            FbxProperty ch = GetChannel((int)i);
            if (!ch.IsValid()) continue;
            KFCurveNode* child = KFCurveNode::CreateByType(ch.GetName().Buffer(), KFCurveNodeDataType::Find("Number"));
            child->FCurveSet(store_of(i), false);
            kfnode_->Add(child);
        }
        if (kind_ == 2 && kfnode_->GetCount() == 3) kfnode_->SetLayerType(KFCL_EULER_XYZ);
    }
    return kfnode_;
}

void FbxAnimCurveNode::DetachKFCurves() {
    if (!kfnode_) return;
    // A key store that belongs to a curve goes back to it, whatever its
    // flag says; only the placeholders made for the view are destroyed with
    // it.
    auto detach = [&](KFCurveNode* holder, unsigned i) {
        if (!holder || !holder->FCurveGet()) return;
        FbxAnimCurve* curve = GetCurve(i);
        const bool own = curve && curve->GetKFCurve() == holder->FCurveGet();
        const bool placeholder = has_placeholders_ && i < placeholders_.size() && placeholders_[i] != 0;
        if (own || !placeholder) holder->FCurveSet(nullptr, false);
    };
    const unsigned n = GetChannelsCount();
    if (kfnode_->GetCount() > 0) {
        for (unsigned i = 0; i < n && (int)i < kfnode_->GetCount(); i++) detach(kfnode_->Get((int)i), i);
    } else if (n > 0) {
        detach(kfnode_, 0);
    }
    placeholders_.clear();
    has_placeholders_ = false;
    // The time warp belongs to whoever attached it: the view lets go of it,
    // held once more around the release so that it cannot go here.
    if (KFCurveNode* warp = kfnode_->GetTimeWarp()) {
        warp->IncReferenceCount();
        kfnode_->SetTimeWarp(nullptr);
        warp->DecReferenceCount();
    }
    kfnode_->Clear();
}

void FbxAnimCurveNode::ReleaseKFCurveNode() {
    DetachKFCurves();
    if (kfnode_) kfnode_->Destroy();
    kfnode_ = nullptr;
}

}  // namespace fbxsdk
