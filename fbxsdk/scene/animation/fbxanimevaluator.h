#pragma once
// The evaluator: property values and node transforms at a time over every
// layer of the scene's current animation stack, cached per time.
#include <map>
#include <vector>

#include "fbxsdk/scene/animation/fbxanimstack.h"

namespace fbxsdk {

// A node's evaluated transform at one time.
struct FbxNodeEvalState {
    bool mValid = false;
    // The object the record was made for (its unique id): a record found
    // for another object at the same address starts again.
    uint64_t mOwner = 0;
    FbxVector4 mLT, mLR, mLS;
    FbxAMatrix mLX, mGX;
    FbxTransform mTransform;
};

// A property's evaluated value at one time.
struct FbxPropertyEvalState {
    bool mValid = false;
    uint64_t mOwner = 0;
    FbxValue mValue;
};

// The per-time cache of an evaluator.
class FbxAnimEvalState {
public:
    FbxTime GetTime() const { return time_; }
    void SetTime(FbxTime time);
    void Reset();
    void Invalidate(const FbxProperty& property);
    FbxNodeEvalState& Node(const FbxNode* node);
    FbxPropertyEvalState& Property(const FbxProperty& property);
    // The same by the names the evaluator's callers use: a new entry (not
    // evaluated) when there is none; never null.
    FbxNodeEvalState* GetNodeState(const FbxNode* node) { return &Node(node); }
    FbxPropertyEvalState* GetPropertyState(const FbxProperty& property) { return &Property(property); }
    // Brings the state to a time: every entry stale, storage kept, whatever
    // time it held.
    void Reset(FbxTime time);
    // Everything dropped; the time becomes infinite.
    void Clear() { Reset(); }
    // The curve node animating the property in the layer, looked up once and
    // kept; failed lookups are not kept.
    class FbxAnimCurveNode* GetCurveNode(const FbxProperty& property, class FbxAnimLayer* layer);
    // Marks the property stale and forgets its curve-node lookups.
    void InvalidateProperty(const FbxProperty& property);
    // Marks the node's entry stale, when it has one.
    void InvalidateNode(const FbxNode* node);
    // Forgets every curve-node lookup (a curve node left a layer).
    void ForgetCurveNodes() { curve_nodes_.clear(); }
    int GetCachedCurveNodeCount() const;
    bool HasNodes() const { return !nodes_.empty(); }

private:
    FbxTime time_ = FBXSDK_TIME_INFINITE;
    std::map<const FbxNode*, FbxNodeEvalState> nodes_;
    std::map<const FbxPropertyData*, FbxPropertyEvalState> properties_;
    std::map<const FbxPropertyData*, std::map<const FbxAnimLayer*, class FbxAnimCurveNode*>> curve_nodes_;
};

class FbxAnimEvaluator : public FbxObject {
    FBXSDK_OBJECT_DECLARE(FbxAnimEvaluator, FbxObject)
public:
    void Construct(const FbxObject* from) override;
    void Destruct(bool recursive) override;

    FbxAMatrix GetNodeGlobalTransform(FbxNode* node, FbxTime time = FBXSDK_TIME_INFINITE,
                                      FbxNode::EPivotSet pivot = FbxNode::eSourcePivot, bool apply_target = false,
                                      bool force = false);
    FbxAMatrix GetNodeLocalTransform(FbxNode* node, FbxTime time = FBXSDK_TIME_INFINITE,
                                     FbxNode::EPivotSet pivot = FbxNode::eSourcePivot, bool apply_target = false,
                                     bool force = false);
    FbxVector4 GetNodeLocalTranslation(FbxNode* node, FbxTime time = FBXSDK_TIME_INFINITE,
                                       FbxNode::EPivotSet pivot = FbxNode::eSourcePivot, bool apply_target = false,
                                       bool force = false);
    FbxVector4 GetNodeLocalRotation(FbxNode* node, FbxTime time = FBXSDK_TIME_INFINITE,
                                    FbxNode::EPivotSet pivot = FbxNode::eSourcePivot, bool apply_target = false,
                                    bool force = false);
    FbxVector4 GetNodeLocalScaling(FbxNode* node, FbxTime time = FBXSDK_TIME_INFINITE,
                                   FbxNode::EPivotSet pivot = FbxNode::eSourcePivot, bool apply_target = false,
                                   bool force = false);
    // The property's value at a time, as the value of its data type.
    template <class T> T GetPropertyValue(FbxProperty& property, FbxTime time, bool force = false) {
        T v{};
        FbxValueTo(GetPropertyEvalState(property, time, force).mValue, &v, FbxTypeOf<T>::value);
        return v;
    }
    FbxPropertyEvalState& GetPropertyEvalState(FbxProperty& property, FbxTime time, bool force = false);
    FbxPropertyEvalState& GetPropertyState(FbxProperty& property, FbxTime time, bool force = false) {
        return GetPropertyEvalState(property, time, force);
    }
    FbxNodeEvalState& GetNodeEvalState(FbxNode* node, FbxTime time, FbxNode::EPivotSet pivot, bool apply_target,
                                       bool force);
    // Drops every cached entry (the time becomes infinite), and those of the
    // manager's default evaluator.
    void Reset();
    // Marks a node's (or a property's) cached answer stale.
    void Flush(FbxNode* node);
    void Flush(FbxProperty& property) { InvalidateProperty(property); }
    bool HasCachedNodes() const { return state_ && state_->HasNodes(); }
    // The time clamped into the local span of the scene's current animation
    // stack; 0 without a scene or a stack.
    FbxTime ValidateTime(FbxTime time);
    // The curve node animating the property in the layer, looked up once.
    FbxAnimCurveNode* GetPropertyCurveNode(FbxProperty& property, FbxAnimLayer* layer);
    void InvalidateProperty(const FbxProperty& property);
    // Forgets the cached curve-node lookups of every property.
    void InvalidateCurveNodes();

protected:
    virtual void EvaluateNodeTransform(FbxNodeEvalState& state, FbxNode* node, FbxTime time, FbxNode::EPivotSet pivot,
                                       bool apply_target);
    virtual void EvaluatePropertyValue(FbxPropertyEvalState& state, FbxProperty& property, FbxTime time);
    FbxAnimEvalState* GetEvalState() const { return state_.get(); }

private:
    std::unique_ptr<FbxAnimEvalState> state_;
};

// The classic evaluator: layer blending with weights, blend modes and the
// rotation and scaling accumulation modes.
class FbxAnimEvalClassic : public FbxAnimEvaluator {
    FBXSDK_OBJECT_DECLARE(FbxAnimEvalClassic, FbxAnimEvaluator)
public:
    // An evaluator is no content of a file: it is not saved.
    void Construct(const FbxObject* from) override {
        FbxAnimEvaluator::Construct(from);
        SetObjectFlags(eSavable, false);
    }
    // Blends one layer's values of a property into dst (kind 0 plain, 1
    // rotation, 2 scaling).
    void BlendLayer(double* dst, int count, FbxProperty& property, FbxNodeEvalState* node, FbxTime time,
                    FbxAnimLayer* layer, int kind);

protected:
    void EvaluateNodeTransform(FbxNodeEvalState& state, FbxNode* node, FbxTime time, FbxNode::EPivotSet pivot,
                               bool apply_target) override;
    void EvaluatePropertyValue(FbxPropertyEvalState& state, FbxProperty& property, FbxTime time) override;

private:
    void ComputeLocalTRS(FbxNodeEvalState& state, FbxNode* node, FbxTime time, FbxAnimStack* stack);
    // One layer's translation, rotation and scaling: the first usable layer
    // replaces them, later ones blend into them.
    void ComputeLayeredTRS(FbxNodeEvalState& state, FbxNode* node, FbxVector4& T, FbxVector4& R, FbxVector4& S,
                           FbxTime time, FbxAnimLayer* layer, bool not_first);
    void ComputeGlobalTransform(FbxNodeEvalState& state, FbxNode* node, FbxTime time, FbxNode::EPivotSet pivot,
                                bool apply_target);
    // The local matrix: the parent's global inverse times the global.
    void ComputeLocalTransform(FbxNodeEvalState& state, FbxNode* node, FbxTime time, FbxNode::EPivotSet pivot,
                               bool apply_target);
    std::vector<double> values_, channels_;
    // Nodes whose transform is being computed: a look-at target that needs
    // one of them (a cycle) is not applied.
    std::vector<const FbxNode*> evaluating_;
};

// Quaternion helpers of the rotation blending.
FbxQuaternion FbxQuaternionPower(const FbxQuaternion& q, double exponent);
FbxQuaternion FbxQuaternionSlerp(const FbxQuaternion& a, const FbxQuaternion& b, double t);

// Registers the animation classes with a manager.
void FbxRegisterAnimationClasses(FbxManager& manager);

// The animation layers connected to an object (a stack's layers).
int CountAnimLayers(const FbxObject* object);

}  // namespace fbxsdk
