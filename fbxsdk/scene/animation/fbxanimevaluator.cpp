#include "fbxsdk/scene/animation/fbxanimevaluator.h"

#include <algorithm>
#include <vector>
#include <cmath>

namespace fbxsdk {

FBXSDK_OBJECT_IMPLEMENT(FbxAnimEvaluator)
FBXSDK_OBJECT_IMPLEMENT(FbxAnimEvalClassic)

// ---------------------------------------------------------------------------
// Evaluation state

void FbxAnimEvalState::SetTime(FbxTime time) {
    if (time != time_) Reset(time);
}

void FbxAnimEvalState::Reset(FbxTime time) {
    time_ = time;
    for (auto& n : nodes_) n.second.mValid = false;
    for (auto& p : properties_) p.second.mValid = false;
}

FbxNodeEvalState& FbxAnimEvalState::Node(const FbxNode* node) {
    FbxNodeEvalState& e = nodes_[node];
    const uint64_t owner = node ? node->GetUniqueID() : 0;
    if (e.mOwner != owner) {
        e.mValid = false;
        e.mOwner = owner;
    }
    return e;
}

FbxPropertyEvalState& FbxAnimEvalState::Property(const FbxProperty& property) {
    FbxPropertyEvalState& e = properties_[property.Data()];
    const FbxObject* object = property.GetFbxObject();
    const uint64_t owner = object ? object->GetUniqueID() : 0;
    if (e.mOwner != owner) {
        e = FbxPropertyEvalState();
        e.mOwner = owner;
        curve_nodes_.erase(property.Data());
    }
    return e;
}

void FbxAnimEvalState::Reset() {
    time_ = FBXSDK_TIME_INFINITE;
    nodes_.clear();
    properties_.clear();
    curve_nodes_.clear();
}

FbxAnimCurveNode* FbxAnimEvalState::GetCurveNode(const FbxProperty& property, FbxAnimLayer* layer) {
    if (!property.IsValid() || !layer) return nullptr;
    auto it = curve_nodes_.find(property.Data());
    if (it != curve_nodes_.end()) {
        auto hit = it->second.find(layer);
        if (hit != it->second.end()) return hit->second;
    }
    FbxAnimCurveNode* node = const_cast<FbxProperty&>(property).GetCurveNode(layer, false);
    if (node) curve_nodes_[property.Data()][layer] = node;
    return node;
}

void FbxAnimEvalState::InvalidateProperty(const FbxProperty& property) {
    Invalidate(property);
    curve_nodes_.erase(property.Data());
}

int FbxAnimEvalState::GetCachedCurveNodeCount() const {
    int n = 0;
    for (const auto& p : curve_nodes_) n += (int)p.second.size();
    return n;
}

void FbxAnimEvalState::InvalidateNode(const FbxNode* node) {
    auto n = nodes_.find(node);
    if (n != nodes_.end()) n->second.mValid = false;
}

void FbxAnimEvalState::Invalidate(const FbxProperty& property) {
    auto it = properties_.find(property.Data());
    if (it != properties_.end()) it->second.mValid = false;
    // A node's transform depends on its own properties.
    if (const FbxNode* node = FbxCast<FbxNode>(property.GetFbxObject())) {
        auto n = nodes_.find(node);
        if (n != nodes_.end()) n->second.mValid = false;
    }
}

// ---------------------------------------------------------------------------
// Base evaluator

void FbxAnimEvaluator::Construct(const FbxObject* from) {
    state_ = std::make_unique<FbxAnimEvalState>();
    FbxObject::Construct(from);
}

void FbxAnimEvaluator::Destruct(bool recursive) {
    if (FbxScene* s = GetScene()) s->ForgetAnimationEvaluator(this);
    state_.reset();
    FbxObject::Destruct(recursive);
}

void FbxAnimEvaluator::Reset() {
    if (state_) state_->Reset();
    FbxManager* m = GetFbxManager();
    if (m && m->HasDefaultAnimationEvaluator()) {
        FbxAnimEvaluator* fallback = m->GetDefaultAnimationEvaluator();
        if (fallback != this && fallback->state_) fallback->state_->Reset();
    }
}

void FbxAnimEvaluator::Flush(FbxNode* node) {
    if (state_ && node) state_->InvalidateNode(node);
}

FbxTime FbxAnimEvaluator::ValidateTime(FbxTime time) {
    FbxScene* scene = GetScene();
    FbxAnimStack* stack = scene ? scene->GetCurrentAnimationStack() : nullptr;
    if (!stack) return FbxTime(0);
    const FbxTimeSpan span = stack->GetLocalTimeSpan();
    if (time < span.GetStart()) return span.GetStart();
    if (time > span.GetStop()) return span.GetStop();
    return time;
}

FbxAnimCurveNode* FbxAnimEvaluator::GetPropertyCurveNode(FbxProperty& property, FbxAnimLayer* layer) {
    return state_ ? state_->GetCurveNode(property, layer) : nullptr;
}

void FbxAnimEvaluator::InvalidateProperty(const FbxProperty& property) {
    if (state_) state_->InvalidateProperty(property);
}

void FbxAnimEvaluator::InvalidateCurveNodes() {
    if (state_) state_->ForgetCurveNodes();
}

FbxNodeEvalState& FbxAnimEvaluator::GetNodeEvalState(FbxNode* node, FbxTime time, FbxNode::EPivotSet pivot,
                                                     bool apply_target, bool force) {
    state_->SetTime(time);
    // A node's transform needs its parent's: the ancestors not evaluated yet
    // are evaluated first, from the top down, so that each finds its
    // parent's entry in the cache however deep the tree is.
    std::vector<FbxNode*> chain;
    for (FbxNode* p = node ? node->GetParent() : nullptr; p && !state_->Node(p).mValid; p = p->GetParent())
        chain.push_back(p);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        FbxNodeEvalState& pe = state_->Node(*it);
        if (!pe.mValid) EvaluateNodeTransform(pe, *it, time, pivot, apply_target);
    }
    FbxNodeEvalState& e = state_->Node(node);
    if (!e.mValid || force) EvaluateNodeTransform(e, node, time, pivot, apply_target);
    return e;
}

int CountAnimLayers(const FbxObject* object) { return object ? object->GetSrcObjectCount<FbxAnimLayer>() : 0; }

FbxPropertyEvalState& FbxAnimEvaluator::GetPropertyEvalState(FbxProperty& property, FbxTime time, bool force) {
    state_->SetTime(time);
    FbxPropertyEvalState& e = state_->Property(property);
    if (!e.mValid || force) EvaluatePropertyValue(e, property, time);
    return e;
}

FbxAMatrix FbxAnimEvaluator::GetNodeGlobalTransform(FbxNode* node, FbxTime time, FbxNode::EPivotSet pivot,
                                                    bool apply_target, bool force) {
    return node ? GetNodeEvalState(node, time, pivot, apply_target, force).mGX : FbxAMatrix();
}
FbxAMatrix FbxAnimEvaluator::GetNodeLocalTransform(FbxNode* node, FbxTime time, FbxNode::EPivotSet pivot,
                                                   bool apply_target, bool force) {
    return node ? GetNodeEvalState(node, time, pivot, apply_target, force).mLX : FbxAMatrix();
}
FbxVector4 FbxAnimEvaluator::GetNodeLocalTranslation(FbxNode* node, FbxTime time, FbxNode::EPivotSet pivot,
                                                     bool apply_target, bool force) {
    return node ? GetNodeEvalState(node, time, pivot, apply_target, force).mLT : FbxVector4();
}
FbxVector4 FbxAnimEvaluator::GetNodeLocalRotation(FbxNode* node, FbxTime time, FbxNode::EPivotSet pivot,
                                                  bool apply_target, bool force) {
    return node ? GetNodeEvalState(node, time, pivot, apply_target, force).mLR : FbxVector4();
}
FbxVector4 FbxAnimEvaluator::GetNodeLocalScaling(FbxNode* node, FbxTime time, FbxNode::EPivotSet pivot,
                                                 bool apply_target, bool force) {
    return node ? GetNodeEvalState(node, time, pivot, apply_target, force).mLS : FbxVector4();
}

namespace {
FbxVector4 V3(const FbxDouble3& d, double w) { return FbxVector4(d[0], d[1], d[2], w); }

// The node's local translation, rotation and scaling as its properties hold
// them, within the limits of its transform record that are on.
void StaticTRS(FbxNode& node, FbxVector4& t, FbxVector4& r, FbxVector4& s) {
    FbxTransform& tr = node.GetTransform();
    t = V3(node.LclTranslation.Get(), 1.0);
    if (tr.GetTranslationLimits().GetActive()) tr.GetTranslationLimits().Apply(t, t);
    r = V3(node.LclRotation.Get(), 0.0);
    if (tr.GetRotationLimits().GetActive()) tr.GetRotationLimits().Apply(r, r);
    s = V3(node.LclScaling.Get(), 1.0);
    if (tr.GetScalingLimits().GetActive()) tr.GetScalingLimits().Apply(s, s);
}
}  // namespace

// The base evaluator applies no animation: the properties as they are.
void FbxAnimEvaluator::EvaluateNodeTransform(FbxNodeEvalState& e, FbxNode* node, FbxTime time, FbxNode::EPivotSet pivot,
                                             bool apply_target) {
    StaticTRS(*node, e.mLT, e.mLR, e.mLS);
    FbxTransform& tr = node->GetTransform();
    FbxAMatrix rl, sl;
    tr.RotationToMatrix(rl, e.mLR);
    sl.SetS(e.mLS);
    FbxVector4 t;
    tr.GetTranslationWithPivots(t, e.mLT, rl, sl);
    // The local matrix itself is T R S whatever the inheritance.
    FbxTransform copy = tr;
    if (copy.GetInheritType() < 0 || copy.GetInheritType() > 2) copy.SetInheritType(FbxTransform::eInheritRSrs);
    copy.ComputeGlobalMatrix(e.mLX, t, rl, sl);
    if (FbxNode* parent = node->GetParent()) {
        const FbxNodeEvalState& pe = GetNodeEvalState(parent, time, pivot, apply_target, false);
        const FbxAMatrix pg = pe.mGX;
        // The parent's rotation alone, and its global matrix with that
        // rotation removed.
        FbxAMatrix rp;
        rp.SetQ(pg.GetQ());
        FbxAMatrix sp = rp.Inverse() * pg;
        sp.SetT(FbxVector4(0, 0, 0, 1));
        FbxAMatrix scaling;
        tr.ComputeInheritedScaling(scaling, sp, sl, rl, pe.mLS);
        e.mGX = rp * rl * scaling;
        e.mGX.SetT(pg.MultT(t));
    } else {
        e.mGX = e.mLX;
    }
    e.mTransform = tr;
    e.mValid = true;
}

void FbxAnimEvaluator::EvaluatePropertyValue(FbxPropertyEvalState& e, FbxProperty& property, FbxTime) {
    if (const FbxValue* v = property.RawValue()) e.mValue = *v;
    e.mValid = true;
}

// ---------------------------------------------------------------------------
// Scene side

void FbxScene::SetCurrentAnimationStack(FbxAnimStack* stack) {
    if (stack == current_stack_) return;
    current_stack_ = stack;
    if (evaluator_) evaluator_->Reset();
}

FbxAnimStack* FbxScene::GetCurrentAnimationStack() const {
    if (current_stack_) return current_stack_;
    const int count = GetSrcObjectCount<FbxAnimStack>();
    if (count > 1) {
        const FbxString active = ActiveAnimStackName.Get();
        for (int i = 0; i < count && !current_stack_; i++)
            if (active == GetSrcObject<FbxAnimStack>(i)->GetName()) current_stack_ = GetSrcObject<FbxAnimStack>(i);
    }
    if (!current_stack_) current_stack_ = GetSrcObject<FbxAnimStack>(0);
    return current_stack_;
}

void FbxScene::ForgetAnimationStack(const FbxAnimStack* stack) {
    if (stack != current_stack_) return;
    current_stack_ = nullptr;
    if (evaluator_) evaluator_->Reset();
}

void FbxScene::CreateAnimationEvaluator() {
    evaluator_ = FbxAnimEvalClassic::Create(static_cast<FbxObject*>(this), "ZozIriZaduzAzozizizo");
}

// A scene whose evaluator was destroyed gets a new one rather than none.
FbxAnimEvaluator* FbxScene::GetAnimationEvaluator() {
    if (!evaluator_) CreateAnimationEvaluator();
    return evaluator_;
}

// ---------------------------------------------------------------------------
// Quaternions

FbxQuaternion FbxQuaternionPower(const FbxQuaternion& q, double w) {
    const double theta = std::acos(std::clamp(q[3], -1.0, 1.0));
    if (std::fabs(theta) <= 2.220446049250313e-16) return q;
    const double s = std::sin(theta * w) / std::sin(theta);
    return FbxQuaternion(q[0] * s, q[1] * s, q[2] * s, std::cos(theta * w));
}

FbxQuaternion FbxQuaternionSlerp(const FbxQuaternion& a, const FbxQuaternion& b, double t) {
    const double dot = a.DotProduct(b);
    const bool negative = dot < 0;
    const double c = std::fabs(dot);
    constexpr double kEps = 2.220446049250313e-16;
    if (dot + 1 > 1e-6) {
        double sa, sb;
        if (1 - c > 1e-6) {
            const double theta = std::acos(std::min(1.0, c));
            sa = std::sin((1 - t) * theta) / std::sin(theta);
            sb = std::sin(t * theta) / std::sin(theta);
        } else {
            sa = 1 - t;
            sb = t;
        }
        if (negative) sb = -sb;
        return FbxQuaternion(sa * a[0] + sb * b[0], sa * a[1] + sb * b[1], sa * a[2] + sb * b[2],
                             sa * a[3] + sb * b[3]);
    }
    if (std::fabs(a[3] - 1) < kEps && std::fabs(a[0]) < kEps && std::fabs(a[1]) < kEps && std::fabs(a[2]) < kEps &&
        std::fabs(b[3] + a[3]) < kEps)
        return b;
    const double pi = 3.141592653589793;
    const double sa = std::sin((0.5 - t) * pi), sb = std::sin(t * pi);
    return FbxQuaternion(sa * a[0] - sb * a[1], sa * a[1] + sb * a[0], sa * a[2] - sb * a[3], a[2]);
}

// ---------------------------------------------------------------------------
// Classic evaluator

namespace {
EFbxType TypeOfCount(int n) {
    switch (n) {
    case 1: return eFbxDouble;
    case 2: return eFbxDouble2;
    case 3: return eFbxDouble3;
    case 4: return eFbxDouble4;
    default: return eFbxDouble4x4;
    }
}
FbxQuaternion EulerToQuaternion(const double* angles, int order) {
    FbxAMatrix m;
    FbxRotationOrder(order).V2M(m, FbxVector4(angles[0], angles[1], angles[2], angles[3]));
    return m.ExtractQuaternion();
}
}  // namespace

void FbxAnimEvalClassic::EvaluatePropertyValue(FbxPropertyEvalState& e, FbxProperty& p, FbxTime t) {
    const EFbxType type = p.GetPropertyDataType().GetType();
    const int n = FbxAnimComponentCount(type);
    if (n == 0) return;
    if ((int)values_.size() < n) values_.resize((size_t)n);
    if (n == 1) {
        values_[0] = p.Get<double>();
    } else if (const FbxValue* raw = p.RawValue()) {
        for (int i = 0; i < n; i++) values_[i] = raw->d[i];
    }
    FbxScene* scene = GetScene();
    FbxAnimStack* stack = scene ? scene->GetCurrentAnimationStack() : nullptr;
    if (stack && t != FBXSDK_TIME_INFINITE) {
        const int layers = CountAnimLayers(stack);
        bool animated = false;
        for (int l = 0; l < layers && !animated; l++) {
            FbxAnimLayer* layer = stack->GetLayer(l);
            animated = !layer->Mute.Get() && GetEvalState()->GetCurveNode(p, layer);
        }
        if (animated) {
            std::fill(values_.begin(), values_.begin() + n, 0.0);
            for (int l = 0; l < layers; l++) {
                FbxAnimLayer* layer = stack->GetLayer(l);
                if (!layer->Mute.Get()) BlendLayer(values_.data(), n, p, nullptr, t, layer, 0);
            }
        }
    }
    e.mValue = FbxValue();
    e.mValue.type = TypeOfCount(n);
    for (int i = 0; i < n; i++) e.mValue.d[i] = values_[i];
    e.mValid = true;
}

void FbxAnimEvalClassic::BlendLayer(double* d, int c, FbxProperty& p, FbxNodeEvalState* node, FbxTime t,
                                    FbxAnimLayer* layer, int kind) {
    FbxAnimCurveNode* cn = GetEvalState()->GetCurveNode(p, layer);
    if (!cn) return;
    const int m = (int)cn->GetChannelsCount();
    if (m == 0) return;
    if ((int)channels_.size() < m) channels_.resize((size_t)m);
    cn->EvaluateChannels(channels_.data(), t);
    const double* v = channels_.data();
    int mode = layer->BlendMode.Get();
    if (layer->GetBlendModeBypass(p.GetPropertyDataType().GetType())) mode = 1;
    double w = layer->Weight.Get();
    if (FbxAnimCurveNode* wn = layer->Weight.GetCurveNode(layer, false)) {
        double wv[16] = {};
        if (wn->GetChannelsCount() >= 1 && wn->GetChannelsCount() <= 16) {
            wn->EvaluateChannels(wv, t);
            w = wv[0];
        }
    }
    w /= 100.0;
    const int k = std::min(c, m);
    auto plain = [&]() {
        for (int i = 0; i < k; i++) {
            if (mode == 0)
                d[i] = d[i] + w * v[i];
            else if (mode == 1)
                d[i] = w * v[i];
            else if (mode == 2)
                d[i] = w * v[i] + (1 - w) * d[i];
        }
    };
    if (kind == 0) {
        plain();
        return;
    }
    if (kind == 2) {
        const int a = layer->ScaleAccumulationMode.Get();
        if (a == 1) {
            plain();
            return;
        }
        if (a != 0) return;
        for (int i = 0; i < k; i++) {
            const double vw = std::pow(std::fabs(v[i]), w);
            if (mode == 0)
                d[i] = vw * std::fabs(d[i]);
            else if (mode == 1)
                d[i] = vw;
            else if (mode == 2)
                d[i] = vw * std::pow(std::fabs(d[i]), 1 - w);
        }
        return;
    }
    const int a = layer->RotationAccumulationMode.Get();
    if (a == 1) {
        plain();
        return;
    }
    if (a != 0) return;
    const int order = node ? node->mTransform.GetRotationOrder().GetOrder() : 0;
    double r[4] = {0, 0, 0, 0};
    if (m <= 4)
        for (int i = 0; i < m; i++) r[i] = v[i];
    double dv[4] = {d[0], c > 1 ? d[1] : 0, c > 2 ? d[2] : 0, c > 3 ? d[3] : 0};
    FbxQuaternion q;
    if (mode == 0) {
        q = EulerToQuaternion(dv, order) * FbxQuaternionPower(EulerToQuaternion(r, order), w);
    } else if (mode == 1) {
        q = FbxQuaternionPower(EulerToQuaternion(r, order), w);
    } else if (mode == 2) {
        q = FbxQuaternionSlerp(EulerToQuaternion(dv, order), EulerToQuaternion(r, order), w);
    }
    FbxAMatrix mat;
    mat.SetRotationFromQuaternion(q);
    FbxVector4 out;
    FbxRotationOrder(order).M2V(out, mat);
    for (int i = 0; i < std::min(c, 3); i++) d[i] = out[i];
}

namespace {
FbxVector4 V4(const FbxDouble3& d) { return FbxVector4(d[0], d[1], d[2], 1.0); }
}  // namespace

void FbxAnimEvalClassic::ComputeLayeredTRS(FbxNodeEvalState& e, FbxNode* node, FbxVector4& T, FbxVector4& R,
                                           FbxVector4& S, FbxTime t, FbxAnimLayer* layer, bool not_first) {
    FbxProperty* props[3] = {&node->LclTranslation, &node->LclRotation, &node->LclScaling};
    FbxVector4* vecs[3] = {&T, &R, &S};
    for (int k = 0; k < 3; k++) {
        if (!not_first) {
            // The first layer replaces, unweighted.
            if (FbxAnimCurveNode* cn = GetEvalState()->GetCurveNode(*props[k], layer)) {
                const int m = (int)cn->GetChannelsCount();
                if ((int)channels_.size() < std::max(m, 4)) channels_.resize((size_t)std::max(m, 4));
                cn->EvaluateChannels(channels_.data(), t);
                for (int i = 0; i < std::min(m, 4); i++) (*vecs[k])[i] = channels_[i];
            }
        } else {
            double buf[4] = {(*vecs[k])[0], (*vecs[k])[1], (*vecs[k])[2], (*vecs[k])[3]};
            BlendLayer(buf, 3, *props[k], &e, t, layer, k == 0 ? 0 : (k == 1 ? 1 : 2));
            for (int i = 0; i < 3; i++) (*vecs[k])[i] = buf[i];
        }
    }
}

void FbxAnimEvalClassic::ComputeLocalTRS(FbxNodeEvalState& e, FbxNode* node, FbxTime t, FbxAnimStack* stack) {
    FbxVector4 T = V4(node->LclTranslation.Get()), R = V4(node->LclRotation.Get()), S = V4(node->LclScaling.Get());
    if (stack && t != FBXSDK_TIME_INFINITE) {
        const int layers = CountAnimLayers(stack);
        std::vector<FbxAnimLayer*> usable;
        for (int l = 0; l < layers; l++) {
            FbxAnimLayer* layer = stack->GetLayer(l);
            if (!layer->Mute.Get() && layer->GetSrcObjectCount() > 0) usable.push_back(layer);
        }
        // The node's quaternion interpolation is that of its rotation curves.
        const int quaternion = node->QuaternionInterpolate.Get();
        if (quaternion > 0 && quaternion <= 4)
            for (FbxAnimLayer* layer : usable)
                if (FbxAnimCurveNode* cn = GetEvalState()->GetCurveNode(node->LclRotation, layer))
                    if (cn->GetQuaternionInterpolation() != quaternion)
                        cn->SetQuaternionInterpolation((unsigned short)quaternion);
        FbxProperty* props[3] = {&node->LclTranslation, &node->LclRotation, &node->LclScaling};
        FbxVector4* vecs[3] = {&T, &R, &S};
        // An animated channel starts from zero, not from its property.
        for (int k = 0; k < 3; k++)
            for (FbxAnimLayer* layer : usable)
                if (GetEvalState()->GetCurveNode(*props[k], layer)) {
                    *vecs[k] = FbxVector4(0, 0, 0, 1);
                    break;
                }
        for (size_t li = 0; li < usable.size(); li++) ComputeLayeredTRS(e, node, T, R, S, t, usable[li], li > 0);
    }
    FbxTransform& tr = node->GetTransform();
    if (node->TranslationActive.Get()) tr.GetTranslationLimits().Apply(T, T);
    if (node->RotationActive.Get()) {
        // The choice is the source set's, whichever set the record holds now.
        if (node->GetUseRotationSpaceForLimitOnly(FbxNode::eSourcePivot)) {
            FbxAMatrix m;
            tr.RotationToMatrix(m, R, false);
            FbxVector4 rs;
            tr.MatrixToRotation(rs, m, true);
            tr.GetRotationLimits().Apply(rs, rs);
            tr.RotationToMatrix(m, rs, true);
            tr.MatrixToRotation(R, m, false);
        } else {
            tr.GetRotationLimits().Apply(R, R);
        }
    }
    if (node->ScalingActive.Get()) tr.GetScalingLimits().Apply(S, S);
    e.mLT = T;
    e.mLR = R;
    e.mLS = S;
}

namespace {
FbxVector4 Normalized(const FbxVector4& v) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return l > 0 ? FbxVector4(v[0] / l, v[1] / l, v[2] / l, 0) : FbxVector4(0, 0, 0, 0);
}
double Dot3(const FbxVector4& a, const FbxVector4& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
}  // namespace

void FbxAnimEvalClassic::ComputeGlobalTransform(FbxNodeEvalState& e, FbxNode* node, FbxTime t, FbxNode::EPivotSet pivot,
                                                bool apply_target) {
    const FbxTransform& tr = node->GetTransform();
    FbxVector4 c;
    FbxAMatrix rg, sg, sl, parent_global;
    sl.SetS(e.mLS);
    FbxNode* parent = node->GetParent();
    if (parent) {
        // The parent's record stays where it is when others are added.
        const FbxNodeEvalState& pe = GetNodeEvalState(parent, t, pivot, apply_target, false);
        parent_global = pe.mGX;
        FbxAMatrix rp;
        rp.SetR(parent_global.GetR());
        FbxAMatrix rl;
        tr.RotationToMatrix(rl, e.mLR, false);
        rg = rp * rl;
        const FbxAMatrix pss = rp.Inverse() * parent_global;
        tr.ComputeInheritedScaling(sg, pss, sl, rl, pe.mLS);
        FbxVector4 tl;
        tr.GetTranslationWithPivots(tl, e.mLT, rl, sl);
        c = parent_global.MultT(tl);
    } else {
        tr.RotationToMatrix(rg, e.mLR, false);
        sg = sl;
        tr.GetTranslationWithPivots(c, e.mLT, rg, sl);
    }
    FbxNode* target = apply_target ? node->GetTarget() : nullptr;
    auto busy = [&](const FbxNode* n) {
        return std::find(evaluating_.begin(), evaluating_.end(), n) != evaluating_.end();
    };
    if (target && !busy(target)) {
        // The node's X axis aims at the target, its Y axis towards the up
        // node (or the world's up).
        const FbxVector4 aim = GetNodeEvalState(target, t, pivot, false, false).mGX.GetT();
        const FbxVector4 x = Normalized(aim - c);
        FbxVector4 y(0, 1, 0, 0), f(0, 0, x[1], 0);
        FbxNode* up = node->GetTargetUp();
        if (up && !busy(up)) {
            y = GetNodeEvalState(up, t, pivot, false, false).mGX.GetT() - c;
            f = FbxVector4(0, 0, 0, 0);
        } else if (const FbxScene* scene = node->GetScene()) {
            // Without an up node, the up of the scene's axis system.
            FbxAMatrix axes;
            scene->GetGlobalSettings().GetAxisSystem().GetMatrix(axes);
            if (!axes.IsIdentity(1e-6)) {
                y = axes.MultT(FbxVector4(0, 1, 0, 0));
                y[3] = 0;
                f = axes.MultT(FbxVector4(0, 0, Dot3(y, x), 0));
                f[3] = 0;
            }
        }
        FbxVector4 z = x.CrossProduct(y);
        if (std::sqrt(Dot3(z, z)) < 1e-6) y = f;
        y = Normalized(y);
        z = x.CrossProduct(y);
        if (Dot3(z, x) < -1e-6) z = -z;
        y = z.CrossProduct(x);
        if (Dot3(y, z) < -1e-6) y = -y;
        y = Normalized(y);
        z = Normalized(z);
        FbxAMatrix look;
        look.SetRow(0, FbxVector4(x[0], x[1], x[2], 0));
        look.SetRow(1, FbxVector4(y[0], y[1], y[2], 0));
        look.SetRow(2, FbxVector4(z[0], z[1], z[2], 0));
        // Then the node's own turn relative to the aim.
        FbxAMatrix post_target;
        post_target.SetR(node->GetPostTargetRotation());
        rg = look * post_target;
    }
    if (parent) {
        e.mGX = rg * sg;
        e.mGX.SetT(c);
    } else {
        FbxTransform copy = tr;
        if (copy.GetInheritType() < 0 || copy.GetInheritType() > 2) copy.SetInheritType(FbxTransform::eInheritRSrs);
        copy.ComputeGlobalMatrix(e.mGX, c, rg, sg);
    }
}

void FbxAnimEvalClassic::ComputeLocalTransform(FbxNodeEvalState& e, FbxNode* node, FbxTime t, FbxNode::EPivotSet pivot,
                                               bool apply_target) {
    FbxNode* parent = node->GetParent();
    if (!parent) {
        e.mLX = e.mGX;
        return;
    }
    // The parent's entry is in the cache since the global step.
    const FbxNodeEvalState& pe = GetNodeEvalState(parent, t, pivot, apply_target, false);
    e.mLX = pe.mGX.Inverse() * e.mGX;
}

void FbxAnimEvalClassic::EvaluateNodeTransform(FbxNodeEvalState& e, FbxNode* node, FbxTime t, FbxNode::EPivotSet pivot,
                                               bool apply_target) {
    // With the destination pivot set the node is evaluated as a conversion
    // would leave it; its record holds the source set again afterwards.
    const bool destination = pivot == FbxNode::eDestinationPivot;
    if (destination) node->UpdateTransformFromPivotSet(FbxNode::eDestinationPivot);
    // The layers blend rotations in the node's order as it stands now, not
    // as it stood at the record's last evaluation.
    e.mTransform = node->GetTransform();
    evaluating_.push_back(node);
    FbxScene* scene = GetScene();
    FbxAnimStack* stack = scene ? scene->GetCurrentAnimationStack() : nullptr;
    ComputeLocalTRS(e, node, t, stack);
    node->GetTransform().SetInheritType(node->InheritType.Get());
    ComputeGlobalTransform(e, node, t, pivot, apply_target);
    ComputeLocalTransform(e, node, t, pivot, apply_target);
    e.mTransform = node->GetTransform();
    e.mValid = true;
    evaluating_.pop_back();
    if (destination) node->UpdateTransformFromPivotSet(FbxNode::eSourcePivot);
}

// ---------------------------------------------------------------------------
// Registration

void FbxRegisterAnimationClasses(FbxManager& m) {
    m.RegisterFbxClass("FbxAnimCurve", FbxObject::ClassId, nullptr, "AnimationCurve", nullptr, &FbxAnimCurve::ClassId);
    m.RegisterFbxClass<FbxAnimCurveKFCurve>("FbxAnimCurveKFCurve", "AnimationCurve", nullptr);
    m.RegisterFbxClass<FbxAnimCurveNode>("FbxAnimCurveNode", "AnimationCurveNode", nullptr);
    m.RegisterFbxClass<FbxAnimStack>("FbxAnimStack", "AnimationStack", nullptr);
    m.RegisterFbxClass<FbxAnimLayer>("FbxAnimLayer", "AnimationLayer", nullptr);
    m.RegisterFbxClass("FbxAnimEvaluator", FbxObject::ClassId, nullptr, nullptr, nullptr, &FbxAnimEvaluator::ClassId);
    m.RegisterFbxClass<FbxAnimEvalClassic>("FbxAnimEvalClassic", "AnimationEvaluator", nullptr);
    FbxAnimCurveNode::ClassId.SetObjectTypePrefix("AnimCurveNode::");
    FbxAnimStack::ClassId.SetObjectTypePrefix("AnimStack::");
    FbxAnimLayer::ClassId.SetObjectTypePrefix("AnimLayer::");
    FbxAnimEvaluator::ClassId.SetObjectTypePrefix("AnimEvaluator::");
}

}  // namespace fbxsdk
