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
    for (int f = 1; scene; f++) {
        KFCurveNode* layer_node = tree.FindLayerExact(f);
        if (!layer_node) break;
        FbxAnimLayer* layer = stack.GetSrcObject<FbxAnimLayer>(f);
        if (!layer) {
            layer = FbxAnimLayer::Create(scene, ("Layer" + std::to_string(f)).c_str());
            if (!layer) break;
            stack.AddMember(layer);
        }
        property.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
        FbxAnimCurveNode* target = property.GetCurveNode(layer, true);
        if (target && target->GetChannelsCount() > 0)
            ConvertCurveNodeChannels(*layer_node, (int)target->GetChannelsCount(), *target);
    }
}

// One channel takes the node's own keys (or its first channel's when it
// has none); more take the node's channels in order, as many as both have.
void FbxReaderFbx6::ConvertCurveNodeChannels(KFCurveNode& node, int count, FbxAnimCurveNode& target) {
    const int children = node.GetCount();
    const int channels = count == 1 || count < children ? count : children;
    for (int i = 0; i < channels; i++) {
        const KFCurveNode* channel = channels == 1 && node.FCurveGet() ? &node : node.Get(i);
        const KFCurve* kf = channel ? channel->FCurveGet() : nullptr;
        if (!kf) continue;
        target.SetChannelValue((unsigned)i, kf->GetValue());
        FbxAnimCurve* curve = target.GetCurve((unsigned)i);
        if (!curve && kf->KeyGetCount() > 0) curve = target.CreateCurve(target.GetName(), (unsigned)i);
        if (auto* store = FbxCast<FbxAnimCurveKFCurve>(curve)) store->GetKFCurve()->CopyFrom(*kf);
    }
    const KFCurveNode* warp_node = node.GetTimeWarp();
    for (int i = 0; !warp_node && i < children; i++)
        if (const KFCurveNode* child = node.Get(i)) warp_node = child->GetTimeWarp();
    const int id = warp_node ? KFCurveNode::FindTimeWarpId(warp_node) : 0;
    auto* warp =
        id > 0 && mTakeTimeWarpSet ? static_cast<FbxAnimCurve*>(mTakeTimeWarpSet->Get((uintptr_t)id)) : nullptr;
    if (warp && !target.IsConnectedSrcObject(warp)) target.ConnectSrcObject(warp);
}

// The parameters of a plug-in, from the "PluginParameters" record of its
// name read with the objects.
void FbxReaderFbx6::ReadPluginParameters(FbxObject& parameters) { mSections->ApplyPluginParameters(parameters); }

}  // namespace fbxsdk
