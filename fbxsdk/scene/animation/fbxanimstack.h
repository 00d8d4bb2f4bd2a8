#pragma once
// Animation stacks (one complete animation, a take) and their layers, the
// blending order of the curve nodes they hold.
#include "fbxsdk/scene/animation/fbxanimcurvenode.h"
#include "fbxsdk/scene/fbxscene.h"

namespace fbxsdk {

class FbxAnimStack : public FbxCollection {
    FBXSDK_OBJECT_DECLARE(FbxAnimStack, FbxCollection)
public:
    void ConstructProperties(bool force_set) override;
    void Destruct(bool recursive) override;

    FbxTimeSpan GetLocalTimeSpan() const;
    void SetLocalTimeSpan(const FbxTimeSpan& span);
    FbxTimeSpan GetReferenceTimeSpan() const;
    void SetReferenceTimeSpan(const FbxTimeSpan& span);
    // Back to an empty description and zero spans, then the take's
    // description and spans when one is given.
    void Reset(const class FbxTakeInfo* take = nullptr);
    int GetLayerCount() const { return GetSrcObjectCount<class FbxAnimLayer>(); }
    class FbxAnimLayer* GetLayer(int i) const;

    FbxPropertyString Description;
    FbxPropertyTime LocalStart, LocalStop, ReferenceStart, ReferenceStop;
};

class FbxAnimLayer : public FbxCollection {
    FBXSDK_OBJECT_DECLARE(FbxAnimLayer, FbxCollection)
public:
    enum EBlendMode { eBlendAdditive = 0, eBlendOverride = 1, eBlendOverridePassthrough = 2 };
    enum ERotationAccumulationMode { eRotationByLayer = 0, eRotationByChannel = 1 };
    enum EScaleAccumulationMode { eScaleMultiply = 0, eScaleAdditive = 1 };

    void ConstructProperties(bool force_set) override;
    // A layer given to a stack joins the stack's scene when it belongs to
    // no document yet, so that it is saved and found with the scene's other
    // objects.
    bool ConnectNotify(const FbxConnectEvent& event) override;
    // The curve node for a property in this layer; null for a property that
    // is not animatable or a layer outside a scene.
    FbxAnimCurveNode* CreateCurveNode(FbxProperty& property);
    bool GetBlendModeBypass(EFbxType type) const;
    void SetBlendModeBypass(EFbxType type, bool state);

    FbxPropertyDouble Weight;
    FbxPropertyBool Mute, Solo, Lock;
    FbxPropertyDouble3 Color;
    FbxPropertyEnum BlendMode, RotationAccumulationMode, ScaleAccumulationMode;
    FbxPropertyT<int64_t> BlendModeBypass;
};

inline FbxAnimLayer* FbxAnimStack::GetLayer(int i) const { return GetSrcObject<FbxAnimLayer>(i); }

}  // namespace fbxsdk
