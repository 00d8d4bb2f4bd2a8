#include "fbxsdk/scene/animation/fbxanimcurvenode.h"

#include <algorithm>
#include <cstring>

#include "fbxsdk/scene/animation/fbxanimevaluator.h"
#include "fbxsdk/scene/animation/fbxanimstack.h"
#include "fbxsdk/scene/animation/kfcurvenode.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxscene.h"

namespace fbxsdk {

FBXSDK_OBJECT_IMPLEMENT(FbxAnimCurveNode)

int FbxAnimComponentCount(EFbxType t) {
    if ((t >= 1 && t <= 12) || t == eFbxEnum) return 1;
    switch (t) {
    case eFbxDouble2: return 2;
    case eFbxDouble3: return 3;
    case eFbxDouble4: return 4;
    case eFbxDouble4x4: return 16;
    default: return 0;
    }
}

namespace {
int CurveCount(const FbxProperty& p) { return p.GetSrcObjectCount(FbxCriteria::ObjectType(FbxAnimCurve::ClassId)); }
FbxAnimCurve* CurveAt(const FbxProperty& p, int i) {
    return static_cast<FbxAnimCurve*>(p.GetSrcObject(FbxCriteria::ObjectType(FbxAnimCurve::ClassId), i));
}
const char* const kVectorNames[] = {"X", "Y", "Z", "W"};
const char* const kMatrixNames[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "B", "C", "D", "E", "F"};
}  // namespace

FbxString FbxAnimCurveNode::GetShortName(const char* name) {
    if (!name) return FbxString();
    if (!std::strcmp(name, "Lcl Translation")) return "T";
    if (!std::strcmp(name, "Lcl Rotation")) return "R";
    if (!std::strcmp(name, "Lcl Scaling")) return "S";
    return name;
}

void FbxAnimCurveNode::Construct(const FbxObject* from) {
    components_ = 0;
    kind_ = 0;
    quaternion_mode_ = 0;
    hints_.clear();
    hints_sized_ = false;
    FbxObject::Construct(from);
}

void FbxAnimCurveNode::ConstructProperties(bool force_set) {
    FbxObject::ConstructProperties(force_set);
    Channels = FbxProperty::Create(this, FbxCompoundDT(), "d", "", true);
}

void FbxAnimCurveNode::Destruct(bool recursive) {
    ReleaseKFCurveNode();
    hints_.clear();
    hints_sized_ = false;
    FbxObject::Destruct(recursive);
}

FbxObject& FbxAnimCurveNode::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    FbxObject::Copy(object);
    const auto& src = static_cast<const FbxAnimCurveNode&>(object);
    components_ = src.components_;
    kind_ = src.kind_;
    quaternion_mode_ = src.quaternion_mode_;
    return *this;
}

bool FbxAnimCurveNode::ConnectNotify(const FbxConnectEvent& event) {
    FbxScene* scene = GetScene();
    if (!scene || !scene->HasAnimationEvaluator()) return FbxObject::ConnectNotify(event);
    // A connection made or undone at this node's root changes what the
    // property at the other end evaluates to.
    FbxProperty other;
    const FbxProperty src = event.GetSrc(), dst = event.GetDst();
    if (event.GetType() == FbxConnectEvent::eConnected || event.GetType() == FbxConnectEvent::eDisconnected) {
        other = dst == RootProperty ? src : src == RootProperty ? dst : FbxProperty();
    }
    if (other.IsValid()) scene->GetAnimationEvaluator()->InvalidateProperty(other);
    // A curve node leaving a layer: the evaluator's lookups of curve nodes by
    // layer may name it.
    if (event.GetType() == FbxConnectEvent::eDisconnected &&
        (FbxCast<FbxAnimLayer>(src.GetFbxObject()) || FbxCast<FbxAnimLayer>(dst.GetFbxObject())))
        scene->GetAnimationEvaluator()->InvalidateCurveNodes();
    return FbxObject::ConnectNotify(event);
}

FbxAnimCurveNode* FbxAnimCurveNode::CreateTypedCurveNode(FbxProperty& property, FbxScene* scene) {
    if (!scene || !property.IsValid()) return nullptr;
    const FbxString name = GetShortName(property.GetName().Buffer());
    FbxAnimCurveNode* node = FbxAnimCurveNode::Create(static_cast<FbxObject*>(scene), name.Buffer());
    if (node) node->AddChannelsOf(property);
    return node;
}

void FbxAnimCurveNode::AddChannelsOf(const FbxProperty& property) {
    if (!property.IsValid()) return;
    const FbxDataType type = property.GetPropertyDataType();
    const int components = FbxAnimComponentCount(type.GetType());
    const int n = components > 1 ? components : 0;
    const FbxString name = GetShortName(property.GetName().Buffer());
    if (type == FbxGetDataTypeFromName("Lcl Translation") || name == "T")
        kind_ = 1;
    else if (type == FbxGetDataTypeFromName("Lcl Rotation") || name == "R")
        kind_ = 2;
    else if (type.Valid() && type == FbxGetDataTypeFromName("Lcl Quaternion"))
        kind_ = 4;
    else if (type == FbxGetDataTypeFromName("Lcl Scaling") || name == "S")
        kind_ = 3;
    if (n > 0) {
        double values[16] = {};
        const FbxValue* raw = property.RawValue();
        if (raw) std::copy(raw->d, raw->d + n, values);
        components_ = (unsigned char)n;
        for (int i = 0; i < n; i++) AddChannel(n == 16 ? kMatrixNames[i] : kVectorNames[i], FbxDoubleDT(), values[i]);
        return;
    }
    components_ = 1;
    bool found = false;
    FbxProperty ch = FbxProperty::Create(Channels, type, property.GetName().Buffer(), "", true, &found);
    ch.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
    if (const FbxValue* raw = property.RawValue()) {
        FbxValue v = *raw;
        if (v.type != eFbxUndefined) {
            // Copy through the property's own type so the value converts.
            if (void* buffer = FbxTypeAllocate(v.type)) {
                if (FbxValueTo(v, buffer, v.type)) ch.Set(buffer, v.type, false);
                FbxTypeDeallocate(v.type, buffer);
            }
        }
    }
}

bool FbxAnimCurveNode::AddChannel(const char* name, const FbxDataType& type, double value) {
    if (!name || !*name || !Channels.IsValid()) return false;
    if (Channels.Find(name).IsValid()) return false;
    FbxProperty ch = FbxProperty::Create(Channels, type, name, "", true);
    if (!ch.IsValid()) return false;
    ch.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
    ch.Set(value, false);
    return true;
}

unsigned FbxAnimCurveNode::GetChannelsCount() const {
    return Channels.IsValid() ? (unsigned)Channels.GetChildCount() : 0;
}
FbxProperty FbxAnimCurveNode::GetChannel(int index) const {
    return Channels.IsValid() && index >= 0 ? Channels.GetChildAt(index) : FbxProperty();
}
int FbxAnimCurveNode::GetChannelIndex(const char* name) const {
    if (!name || !*name) return 0;
    for (unsigned i = 0; i < GetChannelsCount(); i++)
        if (GetChannel((int)i).GetName() == name) return (int)i;
    return -1;
}
const char* FbxAnimCurveNode::GetChannelName(int index) const {
    static thread_local FbxString name;
    name = GetChannel(index).GetName();
    return name.Buffer();
}
bool FbxAnimCurveNode::SetChannelValue(unsigned index, double value) {
    FbxProperty p = GetChannel((int)index);
    return p.IsValid() && p.Set(value);
}
void FbxAnimCurveNode::ResetChannels() {
    if (Channels.IsValid()) Channels.DestroyChildren();
    hints_.clear();
    hints_sized_ = false;
}

bool FbxAnimCurveNode::ConnectToChannel(FbxAnimCurve* curve, unsigned channel, bool in_front) {
    FbxProperty p = GetChannel((int)channel);
    if (!curve || !p.IsValid()) return false;
    if (!in_front) return p.ConnectSrcObject(curve);
    FbxConnectionPoint* before = nullptr;
    if (FbxAnimCurve* first = CurveAt(p, 0)) before = first->RootProperty.GetConnectionPoint();
    return FbxConnectionPoint::ConnectAt(curve->RootProperty.GetConnectionPoint(), nullptr, p.GetConnectionPoint(),
                                         before);
}
bool FbxAnimCurveNode::ConnectToChannel(FbxAnimCurve* curve, const char* channel, bool in_front) {
    const int i = GetChannelIndex(channel);
    return i >= 0 && ConnectToChannel(curve, (unsigned)i, in_front);
}
bool FbxAnimCurveNode::DisconnectFromChannel(FbxAnimCurve* curve, unsigned channel) {
    if (channel >= GetChannelsCount() || !curve) return false;
    return GetChannel((int)channel).DisconnectSrcObject(curve);
}

FbxAnimCurveNode* FbxAnimCurveNode::FindSubCurveNode(const char* name) const {
    const FbxString wanted = GetShortName(name);
    if (wanted.IsEmpty()) return nullptr;
    FbxAnimCurveNode* self = const_cast<FbxAnimCurveNode*>(this);
    if (wanted.Find(GetName()) == 0 || !*GetName()) return self;
    struct Walk {
        static FbxAnimCurveNode* Find(FbxAnimCurveNode* n, const FbxString& w) {
            if (GetShortName(n->GetName()) == w) return n;
            for (int i = 0; i < n->GetSrcObjectCount<FbxAnimCurveNode>(); i++)
                if (FbxAnimCurveNode* f = Find(n->GetSrcObject<FbxAnimCurveNode>(i), w)) return f;
            return nullptr;
        }
    };
    return Walk::Find(self, wanted);
}

int FbxAnimCurveNode::GetCurveCount(unsigned channel, const char* sub_node) const {
    const FbxAnimCurveNode* n = sub_node ? FindSubCurveNode(sub_node) : this;
    if (!n) n = this;
    FbxProperty p = n->GetChannel((int)channel);
    return p.IsValid() ? CurveCount(p) : 0;
}
FbxAnimCurve* FbxAnimCurveNode::GetCurve(unsigned channel, unsigned index, const char* sub_node) const {
    const FbxAnimCurveNode* n = sub_node ? FindSubCurveNode(sub_node) : this;
    if (!n) n = this;
    FbxProperty p = n->GetChannel((int)channel);
    return p.IsValid() ? CurveAt(p, (int)index) : nullptr;
}

namespace {
FbxAnimCurve* NewChannelCurve(FbxAnimCurveNode* self, FbxAnimCurveNode* found, FbxProperty channel, FbxProperty own) {
    if (!channel.IsValid()) return nullptr;
    FbxAnimCurve* curve = FbxAnimCurve::Create(self->GetScene(), "");
    if (!curve) return nullptr;
    channel.ConnectSrcObject(curve);
    (void)found;
    const float def = own.IsValid() ? own.Get<float>() : 0.0f;
    if (KFCurve* kf = curve->GetKFCurve()) kf->SetValue(def);
    return curve;
}
}  // namespace

FbxAnimCurve* FbxAnimCurveNode::CreateCurve(const char* sub_node, unsigned channel) {
    if (!sub_node || !*sub_node) return nullptr;
    FbxAnimCurveNode* found = FindSubCurveNode(sub_node);
    if (!found || !GetScene()) return nullptr;
    return NewChannelCurve(this, found, found->GetChannel((int)channel), GetChannel((int)channel));
}
bool FbxAnimCurveNode::IsComposite() const {
    return GetSrcObjectCount<FbxAnimCurveNode>() > 0 && GetSrcObjectCount<FbxAnimCurve>() == 0 &&
           GetChannelsCount() == 0;
}

FbxAnimCurve* FbxAnimCurveNode::CreateCurve(const char* sub_node, const char* channel) {
    if (!sub_node || !*sub_node || (channel && !*channel)) return nullptr;
    FbxAnimCurveNode* found = FindSubCurveNode(sub_node);
    if (!found || !GetScene()) return nullptr;
    const int fi = found->GetChannelIndex(channel), oi = GetChannelIndex(channel);
    return NewChannelCurve(this, found, found->GetChannel(fi), GetChannel(oi));
}

int FbxAnimCurveNode::GetRotationOrder() const {
    for (int i = 0; i < RootProperty.GetDstPropertyCount(); i++)
        if (FbxNode* n = FbxCast<FbxNode>(RootProperty.GetDstProperty(i).GetFbxObject())) return n->RotationOrder.Get();
    return 0;
}

bool FbxAnimCurveNode::SetQuaternionInterpolation(unsigned short mode) {
    if (mode > 4) return false;
    quaternion_mode_ = mode;
    if (kfnode_) kfnode_->SetQuaternionInterpolation(mode);
    return true;
}

void FbxAnimCurveNode::EvaluateChannels(double* values, FbxTime time) {
    const unsigned n = GetChannelsCount();
    if (!hints_sized_) {
        hints_.assign(n, 0);
        hints_sized_ = true;
    }
    if (quaternion_mode_ != 0) {
        // All channels together through the channel-tree view, which
        // interpolates the rotation by the node's mode.
        if (KFCurveNode* view = GetKFCurveNode(false)) {
            std::vector<double> all((size_t)std::max(4u, n) + 4, 0.0);
            view->Evaluate(all.data(), time);
            for (unsigned i = 0; i < n; i++) values[i] = all[i];
            return;
        }
    }
    unsigned first = 0;
    for (unsigned i = first; i < n; i++) {
        FbxProperty ch = GetChannel((int)i);
        if (FbxAnimCurve* c = CurveAt(ch, 0))
            values[i] = c->Evaluate(time, i < hints_.size() ? &hints_[i] : nullptr);
        else
            values[i] = ch.Get<double>();
    }
}

bool FbxAnimCurveNode::Evaluate(double* values, int count, FbxTime time) {
    if (!values || count < (int)GetChannelsCount()) return false;
    EvaluateChannels(values, time);
    return true;
}

bool FbxAnimCurveNode::IsAnimated(bool recursive) const {
    if (!recursive && IsComposite()) return false;
    if (recursive)
        for (int i = 0; i < GetSrcObjectCount<FbxAnimCurveNode>(); i++)
            if (GetSrcObject<FbxAnimCurveNode>(i)->IsAnimated(true)) return true;
    for (unsigned i = 0; i < GetChannelsCount(); i++)
        if (FbxAnimCurve* c = GetCurve(i))
            if (c->KeyGetCount() > 0) return true;
    return false;
}

bool FbxAnimCurveNode::GetAnimationInterval(FbxTimeSpan& span) const {
    bool result = false;
    for (int i = 0; i < GetSrcObjectCount<FbxAnimCurveNode>(); i++)
        result = GetSrcObject<FbxAnimCurveNode>(i)->GetAnimationInterval(span) || result;
    for (unsigned i = 0; i < GetChannelsCount(); i++) {
        // A curve spans time only from its second key on.
        FbxAnimCurve* c = GetCurve(i);
        FbxTimeSpan keys(FbxTime(0), FbxTime(0));
        if (c && c->GetTimeInterval(keys)) {
            span.Set(std::min(span.GetStart(), keys.GetStart()), std::max(span.GetStop(), keys.GetStop()));
            result = true;
        }
    }
    return result;
}

// ---------------------------------------------------------------------------
// Property side

FbxAnimCurveNode* FbxProperty::GetCurveNode(FbxAnimLayer* layer, bool create) {
    if (!IsValid() || !layer) return nullptr;
    for (int i = 0; i < GetSrcObjectCount(FbxCriteria::ObjectType(FbxAnimCurveNode::ClassId)); i++) {
        auto* n = static_cast<FbxAnimCurveNode*>(GetSrcObject(FbxCriteria::ObjectType(FbxAnimCurveNode::ClassId), i));
        if (layer->IsConnectedSrcObject(n)) return n;
    }
    return create ? layer->CreateCurveNode(*this) : nullptr;
}

std::vector<FbxAnimCurveNode*> FbxProperty::CopyAnimation(FbxProperty source, FbxScene* scene) {
    std::vector<FbxAnimCurveNode*> made;
    if (!IsValid() || !source.IsValid() || !scene) return made;
    for (int l = 0; l < scene->GetSrcObjectCount<FbxAnimLayer>(); l++) {
        FbxAnimLayer* layer = scene->GetSrcObject<FbxAnimLayer>(l);
        FbxAnimCurveNode* from = source.GetCurveNode(layer, false);
        if (!from) continue;
        FbxAnimCurveNode* to = GetCurveNode(layer, false);
        if (!to && (to = GetCurveNode(layer, true))) made.push_back(to);
        if (!to) continue;
        for (unsigned c = 0; c < from->GetChannelsCount() && c < to->GetChannelsCount(); c++)
            for (int k = 0; k < from->GetCurveCount(c); k++)
                to->ConnectToChannel(from->GetCurve(c, (unsigned)k), to->GetChannelName((int)c));
    }
    return made;
}

void FbxGetAllAnimCurves(FbxAnimStack* stack, FbxArray<FbxAnimCurve*>& curves) {
    if (!stack) return;
    curves.Clear();
    for (int l = 0; l < stack->GetSrcObjectCount<FbxAnimLayer>(); l++) {
        FbxAnimLayer* layer = stack->GetSrcObject<FbxAnimLayer>(l);
        for (int n = 0; n < layer->GetSrcObjectCount<FbxAnimCurveNode>(); n++) {
            FbxAnimCurveNode* node = layer->GetSrcObject<FbxAnimCurveNode>(n);
            for (unsigned c = 0; c < node->GetChannelsCount(); c++)
                for (int k = 0; k < node->GetCurveCount(c); k++) curves.Add(node->GetCurve(c, (unsigned)k));
        }
    }
}

void FbxGetAllAnimCurves(FbxObject* object, FbxAnimStack* stack, FbxArray<FbxAnimCurve*>& curves) {
    if (!object || !stack) return;
    curves.Clear();
    for (int l = 0; l < stack->GetSrcObjectCount<FbxAnimLayer>(); l++) {
        FbxAnimLayer* layer = stack->GetSrcObject<FbxAnimLayer>(l);
        for (FbxProperty p = object->GetFirstProperty(); p.IsValid(); p = object->GetNextProperty(p)) {
            FbxAnimCurveNode* node = p.GetCurveNode(layer, false);
            if (!node) continue;
            for (unsigned c = 0; c < node->GetChannelsCount(); c++)
                for (int k = 0; k < node->GetCurveCount(c); k++) curves.Add(node->GetCurve(c, (unsigned)k));
        }
    }
}

}  // namespace fbxsdk
