// Channel nodes: children, the shared name record, the key store, the
// time-warp and layer links, copies, searches over key times and key
// appending.
#include "fbxsdk/scene/animation/kfcurvenode.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

#include "fbxsdk/scene/animation/fbxanimcurve.h"
#include "fbxsdk/scene/fbxset.h"
#include "fbxsdk/scene/fbxtransform.h"

namespace fbxsdk {

namespace {

// The time warps of the take being read, by id: each thread reads its own
// take, so each has its own current set.
thread_local FbxSet* gTimeWarpSet = nullptr;

bool SameName(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

double IdentityOf(int layer_type, int slot) {
    if (layer_type == KFCL_MULT) return 1;
    if (layer_type == KFCL_QUAT && slot == 3) return 1;
    return 0;
}

}  // namespace

KFCurveNode::KFCurveNode() { layer_base_ = this; }

KFCurveNode* KFCurveNode::Create(const char* name, const char* user_name, const KFCurveNodeDataType* type,
                                 int layer_type, int layer_id) {
    auto* node = new KFCurveNode;
    node->name_ = new KFCurveNodeName;
    node->name_->mName = name;
    node->name_->mUserName = user_name;
    node->name_->mDataType = type;
    node->SetLayerType(layer_type);
    node->layer_id_ = layer_id;
    return node;
}

KFCurveNode* KFCurveNode::CreateByTypeName(const char* name, const char* user_name, const char* type_name,
                                           int layer_type, int layer_id) {
    return Create(name, user_name, KFCurveNodeDataType::Find(type_name), layer_type, layer_id);
}

KFCurveNode* KFCurveNode::CreateByType(const char* name, const KFCurveNodeDataType* type, int layer_type,
                                       int layer_id) {
    const bool time_warp = type && type == KFCurveNodeDataType::Find("TimeWarp");
    return Create(name, time_warp ? "" : name, type, layer_type, layer_id);
}

KFCurveNode* KFCurveNode::CreateInstance(KFCurveNode* source) {
    if (!source) return nullptr;
    auto* node = new KFCurveNode;
    node->SetNameRecord(source->name_);
    node->layer_type_ = source->layer_type_;
    node->rotation_order_ = source->rotation_order_;
    node->quaternion_interpolation_ = source->quaternion_interpolation_;
    node->cached_time_ = source->cached_time_;
    node->cache_state_ = source->cache_state_;
    std::copy(source->cached_values_, source->cached_values_ + 4, node->cached_values_);
    node->source_ = source;
    return node;
}

KFCurveNode::~KFCurveNode() {
    Notify(KFCN_NOTIFY_DESTROYED);
    delete notification_;
    notification_ = nullptr;
    Clear();
    if (parent_) {
        auto& siblings = parent_->children_;
        auto it = std::find(siblings.begin(), siblings.end(), this);
        if (it != siblings.end()) siblings.erase(it);
    }
    SetNameRecord(nullptr);
}

void KFCurveNode::Clear() {
    while (!children_.empty()) {
        const int last = (int)children_.size() - 1;
        if (IsNonOwning())
            Remove(last);
        else
            Delete(last);
    }
    children_.clear();
    children_.shrink_to_fit();
    if (curve_) curve_->Destroy();
    curve_ = nullptr;
    if (KFCurveNode* next = next_layer_) {
        next_layer_ = nullptr;
        next->Release();
    }
    layer_base_ = this;
    if (KFCurveNode* warp = time_warp_) {
        time_warp_ = nullptr;
        warp->Release();
    }
}

bool KFCurveNode::Release() {
    if (ref_count_ > 0) ref_count_--;
    if (ref_count_ > 0) return false;
    delete this;
    return true;
}

int KFCurveNode::Add(KFCurveNode* child) {
    if (!child) return -1;
    children_.push_back(child);
    if (!IsNonOwning()) child->parent_ = this;
    return (int)children_.size() - 1;
}

KFCurveNode* KFCurveNode::Remove(int index) {
    if (index < 0 || index >= GetCount()) return nullptr;
    KFCurveNode* child = children_[(size_t)index];
    children_.erase(children_.begin() + index);
    if (!IsNonOwning() && child->parent_ == this) child->parent_ = nullptr;
    return child;
}

void KFCurveNode::Delete(int index) {
    KFCurveNode* child = Remove(index);
    if (!child) return;
    // The child's destructor must not look for itself among our children.
    child->parent_ = nullptr;
    delete child;
}

KFCurveNode* KFCurveNode::Get(int index) const {
    return index >= 0 && index < GetCount() ? children_[(size_t)index] : nullptr;
}

bool KFCurveNode::IsChild(const KFCurveNode* node, bool recursive) const {
    for (KFCurveNode* c : children_) {
        if (c == node) return true;
        if (recursive && c->IsChild(node, true)) return true;
    }
    return false;
}

KFCurveNode* KFCurveNode::FindByType(const KFCurveNodeDataType* type) const {
    for (KFCurveNode* c : children_)
        if (c->GetDataType() == type) return c;
    return nullptr;
}

int KFCurveNode::Find(const KFCurveNode* child) const {
    for (size_t i = 0; i < children_.size(); i++)
        if (children_[i] == child) return (int)i;
    return -1;
}

int KFCurveNode::Find(const char* name) const {
    for (size_t i = 0; i < children_.size(); i++)
        if (SameName(children_[i]->GetName(), name)) return (int)i;
    return -1;
}

int KFCurveNode::AddSorted(KFCurveNode* child) {
    if (!child) return -1;
    size_t i = 0;
    while (i < children_.size() && strcasecmp(children_[i]->GetName(), child->GetName()) < 0) i++;
    children_.insert(children_.begin() + (long)i, child);
    return (int)i;
}

KFCurveNode* KFCurveNode::CopyNode(bool instance, bool copy_curves, bool empty_curves, int layer_id) const {
    KFCurveNode* node;
    if (instance) {
        node = CreateInstance(const_cast<KFCurveNode*>(this));
    } else {
        const int id = layer_id == -1 ? layer_id_ : layer_id;
        node = Create(GetName(), GetUserName(), GetDataType(), KFCL_NOLAYER, id);
        node->layer_type_ = layer_type_;
        node->rotation_order_ = rotation_order_;
        node->quaternion_interpolation_ = quaternion_interpolation_;
        node->flags_ |= flags_ & KFCN_KEPT;
        node->kept_ = kept_;
        if (layer_id != 0) node->layer_base_ = layer_base_;
    }
    if (curve_) {
        if (copy_curves) {
            KFCurve* c = KFCurveCreate();
            c->CopyFrom(*curve_, true);
            node->curve_ = c;
        } else if (empty_curves) {
            node->curve_ = KFCurveCreate();
        }
    }
    for (KFCurveNode* child : children_) node->Add(child->CopyNode(instance, copy_curves, empty_curves, layer_id));
    return node;
}

KFCurveNode* KFCurveNode::Copy(bool instance, bool copy_curves, bool empty_curves, int layer_id) const {
    return CopyNode(instance, copy_curves, empty_curves, layer_id);
}

void KFCurveNode::SetNameRecord(KFCurveNodeName* record) {
    if (record && record == name_) return;
    if (name_ && --name_->mRefCount <= 0) delete name_;
    name_ = record;
    if (name_) name_->mRefCount++;
}

KFCurve* KFCurveNode::FCurveSet(KFCurve* curve, bool delete_old) {
    if (curve == curve_) return nullptr;
    KFCurve* old = curve_;
    curve_ = curve;
    if (old && delete_old) {
        old->Destroy();
        old = nullptr;
    }
    Notify(KFCN_NOTIFY_CURVE);
    return old;
}

void KFCurveNode::SetTimeWarp(KFCurveNode* node) {
    if (node == time_warp_) return;
    KFCurveNode* old = time_warp_;
    time_warp_ = node;
    if (node) node->ref_count_++;
    if (old) old->Release();
    Notify(KFCN_NOTIFY_TIMEWARP);
}

void KFCurveNode::SetNextLayer(KFCurveNode* node, bool delete_old) {
    if (node == next_layer_) return;
    KFCurveNode* old = next_layer_;
    next_layer_ = node;
    if (node) node->ref_count_++;
    if (old) {
        if (old->ref_count_ > 0) old->ref_count_--;
        if (delete_old && old->ref_count_ == 0) delete old;
    }
    layer_base_->Notify(KFCN_NOTIFY_LAYERS);
}

KFCurveNode* KFCurveNode::FindLayerExact(int id) const {
    for (const KFCurveNode* n = this; n; n = n->next_layer_) {
        if (n->layer_id_ == id) return const_cast<KFCurveNode*>(n);
        if (n->layer_id_ > id) return nullptr;
    }
    return nullptr;
}

void KFCurveNode::SetLayerType(int type, KFCurveNode* layer_base) {
    if (type == layer_type_) return;
    const int count = GetCount();
    const int target = type == KFCL_EULER_XYZ ? 3 : type == KFCL_QUAT ? 4 : count;
    if (target != count) {
        if (count == 3 && type == KFCL_QUAT) {
            KFCurveNode* w = CreateByType("W", KFCurveNodeDataType::Find("Number"), KFCL_NOLAYER, layer_id_);
            w->curve_ = KFCurveCreate();
            if (layer_base) w->layer_base_ = layer_base;
            Add(w);
        } else if (count == 4 && type == KFCL_EULER_XYZ && layer_type_ == KFCL_QUAT) {
            Delete(3);
        }
    }
    layer_type_ = type;
}

KFCurveNode* KFCurveNode::AddLayer(int id, bool delete_old) {
    if (!IsLayered()) return nullptr;
    KFCurveNode* layer = Copy(false, false, true, id);
    SetNextLayer(layer, delete_old);
    // New curves start at the identity of the layer type with the colours of
    // the curves they layer over.
    auto seed = [&](KFCurveNode* dst, const KFCurveNode* src, int slot) {
        if (!dst->curve_) return;
        dst->curve_->SetValue((float)IdentityOf(layer_type_, slot));
        if (src->curve_) dst->curve_->SetColor(src->curve_->GetColor());
    };
    seed(layer, this, 0);
    for (int i = 0; i < GetCount() && i < layer->GetCount(); i++) seed(layer->Get(i), Get(i), i);
    return layer;
}

void KFCurveNode::SetRotationOrder(int order) {
    for (KFCurveNode* n = layer_base_; n; n = n->next_layer_) n->rotation_order_ = order;
    rotation_order_ = order;
}

void KFCurveNode::SetQuaternionInterpolation(int mode) {
    for (KFCurveNode* n = this; n; n = n->next_layer_) n->quaternion_interpolation_ = (int16_t)mode;
    layer_base_->InvalidateLayerCaches();
    layer_base_->Notify(KFCN_NOTIFY_LAYERS);
}

void KFCurveNode::InvalidateCache() {
    cache_state_ = 1;
    cache_param_ = 1;
    cached_time_ = FBXSDK_TIME_INFINITE;
}

void KFCurveNode::InvalidateLayerCaches() {
    for (KFCurveNode* n = this; n; n = n->next_layer_) n->InvalidateCache();
}

void KFCurveNode::SetCachedValues(FbxTime time, const double* values, int count) {
    const int n = std::min(count, 4);
    for (int i = 0; i < n; i++) cached_values_[i] = values[i];
    cached_time_ = time;
    cache_state_ = 2;
}

KFCurveNode* KFCurveNode::FindRecursive(const char* name) const {
    const char* typed = nullptr;
    if (SameName(name, "T"))
        typed = "Lcl Translation";
    else if (SameName(name, "R"))
        typed = "Lcl Rotation";
    else if (SameName(name, "S"))
        typed = "Lcl Scaling";
    const KFCurveNodeDataType* type = typed ? KFCurveNodeDataType::Find(typed) : nullptr;
    for (KFCurveNode* c : children_) {
        if (SameName(c->GetName(), name)) return c;
        if (type && c->GetDataType() == type) return c;
        if (KFCurveNode* hit = c->FindRecursive(name)) return hit;
    }
    return nullptr;
}

int KFCurveNode::GetKeyCount(bool with_layers) const {
    int n = curve_ ? curve_->KeyGetCount() : 0;
    for (KFCurveNode* c : children_) n += c->GetKeyCount(false);
    if (with_layers && next_layer_) n += next_layer_->GetKeyCount(true);
    return n;
}

void KFCurveNode::GetAnimationInterval(FbxTimeSpan& span) const {
    FbxTime start = span.GetStart(), stop = span.GetStop();
    if (curve_ && curve_->KeyGetCount() > 0) {
        start = std::min(start, curve_->KeyGetTime(0));
        stop = std::max(stop, curve_->KeyGetTime(curve_->KeyGetCount() - 1));
        span.Set(start, stop);
    }
    for (KFCurveNode* c : children_) c->GetAnimationInterval(span);
    if (next_layer_) next_layer_->GetAnimationInterval(span);
}

FbxTime KFCurveNode::GetNextKeyTime(FbxTime time, const uint8_t* mask, bool with_layers) const {
    bool found = false;
    FbxTime best = time;
    auto take = [&](FbxTime t) {
        if (t > time && (!found || t < best)) best = t, found = true;
    };
    if (curve_ && (!mask || mask[0])) {
        const double f = curve_->KeyFind(time);
        const int k = (int)std::ceil(f + 1e-6);
        if (k >= 0 && k < curve_->KeyGetCount()) take(curve_->KeyGetTime(k));
    }
    for (size_t i = 0; i < children_.size(); i++) {
        if (mask && !mask[i]) continue;
        const FbxTime t = children_[i]->GetNextKeyTime(time, mask ? mask + i : nullptr, false);
        take(t);
    }
    if (with_layers && next_layer_) take(next_layer_->GetNextKeyTime(time, mask, true));
    return found ? best : time;
}

FbxTime KFCurveNode::GetPrevKeyTime(FbxTime time, const uint8_t* mask) const {
    bool found = false;
    FbxTime best = time;
    auto take = [&](FbxTime t) {
        if (t < time && (!found || t > best)) best = t, found = true;
    };
    if (curve_ && (!mask || mask[0])) {
        const double f = curve_->KeyFind(time);
        const int k = (int)std::floor(f - 1e-6);
        if (k >= 0 && k < curve_->KeyGetCount()) take(curve_->KeyGetTime(k));
    }
    for (size_t i = 0; i < children_.size(); i++) {
        if (mask && !mask[i]) continue;
        take(children_[i]->GetPrevKeyTime(time, mask ? mask + i : nullptr));
    }
    return found ? best : time;
}

int KFCurveNode::GetValueCount() const {
    if (children_.empty()) return curve_ ? 1 : 0;
    return (int)children_.size();
}

int KFCurveNode::GetIdentityValues(double* values) const {
    const int n = GetValueCount();
    for (int i = 0; i < n; i++) values[i] = IdentityOf(layer_type_, i);
    return n;
}

int KFCurveNode::EvaluateChildren(FbxTime time, double* values, int max_values) const {
    int n = 0;
    if (curve_ && n < max_values) values[n++] = curve_->Evaluate(time);
    for (KFCurveNode* c : children_) {
        if (n >= max_values) break;
        const KFCurve* k = c->curve_;
        values[n++] = k ? (k->KeyGetCount() > 0 ? k->Evaluate(time) : k->GetValue()) : 0;
    }
    return n;
}

bool KFCurveNode::GetClosestRotation(double* result, const double* rotation, FbxTime time) const {
    if (curve_ || GetCount() != 3) return false;
    const FbxTime previous = GetPrevKeyTime(time);
    // The node as it evaluates there: through its time warp and layers.
    std::vector<double> ref((size_t)std::max(3, GetValueCount()), 0.0);
    const_cast<KFCurveNode*>(this)->Evaluate(ref.data(), previous);
    FbxVector4 out;
    FbxRotationOrder order(rotation_order_);
    order.ClosestEquivalent(out, FbxVector4(rotation[0], rotation[1], rotation[2]), FbxVector4(ref[0], ref[1], ref[2]));
    for (int i = 0; i < 3; i++) result[i] = out[i];
    return true;
}

void KFCurveNode::AppendKeys(FbxTime time, const double* values, bool closest_euler) {
    int next = 0;
    if (curve_) curve_->KeyAppendFast(time, (float)values[next++]);
    double closest[3];
    const double* rest = values + next;
    if (closest_euler && GetClosestRotation(closest, rest, time)) rest = closest;
    for (size_t i = 0; i < children_.size(); i++) {
        KFCurveNode* c = children_[i];
        c->AppendKeys(time, rest, false);
        rest += c->GetValueCount();
    }
}

void KFCurveNode::CallbackRegister(KFCurveNodeCallback callback, void* data) {
    if (!notification_) notification_ = new Notification;
    notification_->mCallbacks.push_back(callback);
    notification_->mData.push_back(data);
}

void KFCurveNode::CallbackEnable(bool enable) {
    if (!notification_) notification_ = new Notification;
    notification_->mEnabled = enable;
}

void KFCurveNode::Notify(uint32_t flags) {
    change_counter_++;
    if (!notification_) return;
    Notification& n = *notification_;
    n.mPending |= flags;
    n.mCount++;
    if (!n.mEnabled) return;
    const uint32_t pending = n.mPending;
    n.mPending = 0;
    n.mCount = 0;
    for (size_t i = n.mCallbacks.size(); i-- > 0;) n.mCallbacks[i](this, pending, n.mData[i]);
}

void KFCurveNode::SetTimeWarpSet(FbxSet* set) { gTimeWarpSet = set; }

KFCurveNode* KFCurveNode::FindTimeWarp(int id) {
    if (!gTimeWarpSet) return nullptr;
    return static_cast<KFCurveNode*>(gTimeWarpSet->Get((uintptr_t)id));
}

int KFCurveNode::FindTimeWarpId(const KFCurveNode* node) {
    if (!gTimeWarpSet || !node) return -1;
    for (int i = 0; i < gTimeWarpSet->GetCount(); i++) {
        uintptr_t key = 0;
        if (gTimeWarpSet->GetFromIndex(i, &key) == node) return (int)key;
    }
    return -1;
}

KFCurveHandle KFCurveHandle::FromObject(FbxObject* object) {
    KFCurveHandle h;
    if (auto* curve = FbxCast<FbxAnimCurveKFCurve>(object)) {
        h.mObject = curve;
        h.mAnimCurve = true;
    }
    return h;
}

KFCurveHandle KFCurveHandle::FromKFCurve(KFCurve* curve) {
    KFCurveHandle h;
    h.mObject = curve;
    return h;
}

KFCurve* KFCurveHandle::GetKFCurve() const {
    if (!mObject) return nullptr;
    if (mAnimCurve) return static_cast<FbxAnimCurveKFCurve*>(mObject)->GetKFCurve();
    return static_cast<KFCurve*>(mObject);
}

void KFCurveNodeCopyCurveTo(FbxAnimCurve* curve, const KFCurveHandle& handle) {
    KFCurve* src = handle.GetKFCurve();
    KFCurve* dst = curve ? curve->GetKFCurve() : nullptr;
    if (src && dst && src != dst) dst->CopyFrom(*src, true);
}

KFCurveNodeHandle KFCurveNodeHandle::Create(const char* name) {
    KFCurveNodeHandle h;
    h.mNode = KFCurveNode::CreateByType(name, nullptr);
    return h;
}

}  // namespace fbxsdk
