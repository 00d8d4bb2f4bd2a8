#include "fbxsdk/scene/animation/fbxanimstack.h"

#include "fbxsdk/scene/animation/fbxanimevaluator.h"
#include "fbxsdk/scene/fbxscene_internal.h"
#include "fbxsdk/scene/fbxtakeinfo.h"

namespace fbxsdk {

FBXSDK_OBJECT_IMPLEMENT(FbxAnimStack)
FBXSDK_OBJECT_IMPLEMENT(FbxAnimLayer)

namespace {
// The scene an object lives in, directly or through its containers (a
// layer sits in a stack that sits in the scene).
FbxScene* SceneOf(const FbxObject* o, int depth = 0) {
    if (!o || depth > 8) return nullptr;
    if (FbxScene* s = o->GetScene()) return s;
    for (int i = 0; i < o->GetDstObjectCount(); i++)
        if (FbxScene* s = SceneOf(o->GetDstObject(i), depth + 1)) return s;
    return nullptr;
}
}  // namespace

void FbxAnimStack::ConstructProperties(bool force) {
    FbxCollection::ConstructProperties(force);
    Description = FbxDeclareProperty(this, "KString", "Description", FbxString(""), force);
    LocalStart = FbxDeclareProperty(this, "Time", "LocalStart", FbxTime(0), force);
    LocalStop = FbxDeclareProperty(this, "Time", "LocalStop", FbxTime(0), force);
    ReferenceStart = FbxDeclareProperty(this, "Time", "ReferenceStart", FbxTime(0), force);
    ReferenceStop = FbxDeclareProperty(this, "Time", "ReferenceStop", FbxTime(0), force);
}

void FbxAnimStack::Destruct(bool recursive) {
    if (FbxScene* s = GetScene()) s->ForgetAnimationStack(this);
    FbxCollection::Destruct(recursive);
}

FbxTimeSpan FbxAnimStack::GetLocalTimeSpan() const { return FbxTimeSpan(LocalStart.Get(), LocalStop.Get()); }
void FbxAnimStack::SetLocalTimeSpan(const FbxTimeSpan& span) {
    LocalStart.Set(span.GetStart());
    LocalStop.Set(span.GetStop());
}
FbxTimeSpan FbxAnimStack::GetReferenceTimeSpan() const {
    return FbxTimeSpan(ReferenceStart.Get(), ReferenceStop.Get());
}
void FbxAnimStack::SetReferenceTimeSpan(const FbxTimeSpan& span) {
    ReferenceStart.Set(span.GetStart());
    ReferenceStop.Set(span.GetStop());
}
void FbxAnimStack::Reset(const FbxTakeInfo* take) {
    Description.Set(take ? take->mDescription : FbxString(""));
    LocalStart.Set(FbxTime(0));
    LocalStop.Set(FbxTime(0));
    ReferenceStart.Set(FbxTime(0));
    ReferenceStop.Set(FbxTime(0));
    if (!take) return;
    SetLocalTimeSpan(take->mLocalTimeSpan);
    SetReferenceTimeSpan(take->mReferenceTimeSpan);
}

void FbxAnimLayer::ConstructProperties(bool force) {
    FbxCollection::ConstructProperties(force);
    Weight = FbxDeclareProperty(this, "Number", "Weight", 100.0, force, FbxPropertyFlags::eAnimatable);
    Mute = FbxDeclareProperty(this, "Bool", "Mute", false, force);
    Solo = FbxDeclareProperty(this, "Bool", "Solo", false, force);
    Lock = FbxDeclareProperty(this, "Bool", "Lock", false, force);
    Color = FbxDeclareProperty(this, "Color", "Color", FbxDouble3(0.8, 0.8, 0.8), force);
    BlendMode = FbxDeclareProperty(this, "Enum", "BlendMode", 0, force);
    RotationAccumulationMode = FbxDeclareProperty(this, "Enum", "RotationAccumulationMode", 0, force);
    ScaleAccumulationMode = FbxDeclareProperty(this, "Enum", "ScaleAccumulationMode", 0, force);
    BlendModeBypass = FbxDeclareProperty(this, "ULongLong", "BlendModeBypass", (int64_t)0, force);
}

FbxAnimCurveNode* FbxAnimLayer::CreateCurveNode(FbxProperty& property) {
    if (!property.IsValid() || !property.GetFlag(FbxPropertyFlags::eAnimatable)) return nullptr;
    FbxScene* scene = SceneOf(this);
    if (!scene) return nullptr;
    FbxAnimCurveNode* node = FbxAnimCurveNode::CreateTypedCurveNode(property, scene);
    if (!node) return nullptr;
    ConnectSrcObject(node);
    property.ModifyFlag(FbxPropertyFlags::eAnimated, true);
    property.ConnectSrcObject(node);
    return node;
}

bool FbxAnimLayer::ConnectNotify(const FbxConnectEvent& event) {
    if (!FbxCollection::ConnectNotify(event)) return false;
    if (event.GetType() != FbxConnectEvent::eConnected || event.GetSrcObject() != this) return true;
    auto* stack = FbxCast<FbxAnimStack>(event.GetDstObject());
    if (!stack || !(event.GetDst() == stack->RootProperty)) return true;
    // A layer that already belongs to a document stays where it is.
    FbxScene* scene = stack->GetScene();
    if (scene && !GetDocument()) scene->ConnectSrcObject(this);
    return true;
}

bool FbxAnimLayer::GetBlendModeBypass(EFbxType type) const {
    if (type < 1 || type > 23) return false;
    return ((uint64_t)BlendModeBypass.Get() >> type) & 1;
}

void FbxAnimLayer::SetBlendModeBypass(EFbxType type, bool state) {
    if (type < 1 || type > 23) return;
    uint64_t m = (uint64_t)BlendModeBypass.Get();
    m = state ? (m | (1ull << type)) : (m & ~(1ull << type));
    BlendModeBypass.Set((int64_t)m);
}

}  // namespace fbxsdk
