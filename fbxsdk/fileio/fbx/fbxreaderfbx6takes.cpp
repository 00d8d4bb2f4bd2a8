// The FBX 6 reader's take records beyond what the shared channel walk
// reads: the names of a take's animation layers, and the further layers of
// its channels, each into an animation layer of the take's stack.
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx6.h"
#include "fbxsdk/fileio/fbx/fbxsceneextrasio.h"
#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/scene/animation/kfcurvenode.h"

namespace fbxsdk {

// The take's "LayerNames" block: one record per "LN" (id, name) and the
// current layer. The list gathered with the read options lists the same
// layers: it is replaced, not added to.
void FbxReaderFbx6::ReadTakeLayerNames(FbxIO& fbx, FbxTakeInfo& take) {
    if (fbx.FieldGetInstanceCount("LayerNames") == 0) return;
    FbxTakeInfo read;
    FbxReadTakeLayerNames(fbx, read);
    take.CopyLayers(read);
}

void FbxReaderFbx6::ReadPropertyChannelLayers(FbxProperty& property, KFCurveNode& tree, FbxAnimStack& stack) {
    FbxObject* owner = property.GetFbxObject();
    FbxScene* scene = owner ? owner->GetScene() : nullptr;
    const KFCurveNodeHandle file{&tree};
    for (int f = 1; scene; f++) {
        const KFCurveNodeHandle layer_node = file.FindLayer(f);
        // A node that keeps no layers answers every id with itself.
        if (layer_node.IsEmpty() || layer_node.mNode == file.mNode) break;
        FbxAnimLayer* layer = stack.GetSrcObject<FbxAnimLayer>(f);
        if (!layer) {
            layer = FbxAnimLayer::Create(scene, ("Layer" + std::to_string(f)).c_str());
            if (!layer) break;
            stack.AddMember(layer);
        }
        property.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
        FbxAnimCurveNode* target = property.GetCurveNode(layer, true);
        if (target && target->GetChannelsCount() > 0)
            ConvertCurveNodeChannels(layer_node, (int)target->GetChannelsCount(), *target);
    }
}

// One channel takes the node's own keys (or its first channel's when it
// has none); more take the node's channels in order, as many as both have.
void FbxReaderFbx6::ConvertCurveNodeChannels(const KFCurveNodeHandle& node, int count, FbxAnimCurveNode& target) {
    const int children = node.GetChildCount();
    const int channels = count == 1 || count < children ? count : children;
    for (int i = 0; i < channels; i++) {
        KFCurve* own = channels == 1 ? node.GetKFCurve(-1) : nullptr;
        const KFCurveHandle store = KFCurveHandle::FromKFCurve(own ? own : node.GetKFCurve(i));
        if (store.IsEmpty()) continue;
        target.SetChannelValue((unsigned)i, (float)store.GetDefaultValue());
        FbxAnimCurve* curve = target.GetCurve((unsigned)i);
        if (!curve && store.GetKeyCount() > 0) curve = target.CreateCurve(target.GetName(), (unsigned)i);
        if (!curve) continue;
        KFCurveNodeCopyCurveTo(curve, store);
        curve->SetPreExtrapolation((FbxAnimCurveDef::EExtrapolationType)store.GetPreExtrapolation());
        curve->SetPreExtrapolationCount((unsigned)store.GetPreExtrapolationCount());
        curve->SetPostExtrapolation((FbxAnimCurveDef::EExtrapolationType)store.GetPostExtrapolation());
        curve->SetPostExtrapolationCount((unsigned)store.GetPostExtrapolationCount());
    }
    KFCurveNodeHandle warp_node = node.GetTimeWarp();
    for (int i = 0; warp_node.IsEmpty() && i < children; i++) warp_node = node.GetChild(i).GetTimeWarp();
    const int id = warp_node.IsEmpty() ? 0 : KFCurveNode::FindTimeWarpId(warp_node.mNode);
    auto* warp =
        id > 0 && mTakeTimeWarpSet ? static_cast<FbxAnimCurve*>(mTakeTimeWarpSet->Get((uintptr_t)id)) : nullptr;
    if (warp && !target.IsConnectedSrcObject(warp)) target.ConnectSrcObject(warp);
}

// The parameters of a plug-in, from the "PluginParameters" record of its
// name read with the objects.
void FbxReaderFbx6::ReadPluginParameters(FbxObject& parameters) { mSections->ApplyPluginParameters(parameters); }

}  // namespace fbxsdk
