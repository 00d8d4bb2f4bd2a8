// The FBX 6 reader's take records beyond what the shared channel walk
// reads: the names of a take's animation layers, and the channel of each
// animated property with its layers, each into an animation layer of the
// take's stack.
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

bool FbxReaderFbx6::ReadPropertyChannelLayers(FbxIO& fbx, FbxProperty& property, FbxAnimStack& stack,
                                              FbxStatus* status) {
    FbxAnimLayer* base = stack.GetSrcObject<FbxAnimLayer>(0);
    if (!base || !property.IsValid()) return false;
    // A property the file does not animate yet keeps no curve node (and its
    // flags) from a channel that holds no keys.
    const bool had_node = property.GetCurveNode(base, false) != nullptr;
    const bool animatable = property.GetFlag(FbxPropertyFlags::eAnimatable);
    const bool animated = property.GetFlag(FbxPropertyFlags::eAnimated);
    property.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
    FbxAnimCurveNode* target = property.GetCurveNode(base, true);
    bool layered = false;
    auto used = [](FbxAnimCurveNode& node) {
        for (unsigned c = 0; c < node.GetChannelsCount(); c++)
            if (node.GetCurveCount(c) > 0) return true;
        return node.GetSrcObjectCount<FbxAnimCurve>() > 0;
    };
    auto drop_unused = [&]() {
        if (had_node || animatable || (target && used(*target))) return;
        if (target) target->Destroy();
        if (layered) return;
        property.ModifyFlag(FbxPropertyFlags::eAnimatable, false);
        property.ModifyFlag(FbxPropertyFlags::eAnimated, animated);
    };
    // A property whose curve node has no channels takes nothing of it.
    const int channels = target ? (int)target->GetChannelsCount() : 0;
    KFCurveNodeHandle file = channels > 0 ? KFCurveNodeHandle::FromCurveNode(target) : KFCurveNodeHandle();
    if (file.IsEmpty()) {
        drop_unused();
        return true;
    }
    // The curve node's own tree reads the block: its channels take the
    // keys of the channels of their names, its layers the channel's layers.
    file.Retrieve(fbx, status);
    ConvertCurveNodeChannels(file, channels, *target);
    FbxObject* owner = property.GetFbxObject();
    FbxScene* scene = owner ? owner->GetScene() : nullptr;
    for (int f = 1; scene; f++) {
        const KFCurveNodeHandle layer_node = file.FindLayer(f);
        // A node that keeps no layers answers every id with itself.
        if (layer_node.IsEmpty() || layer_node.mNode == file.mNode) break;
        FbxAnimLayer* layer = stack.GetSrcObject<FbxAnimLayer>(f);
        if (!layer) {
            layer = FbxAnimLayer::Create(scene, ("Layer" + std::to_string(f)).c_str());
            if (!layer) break;
            stack.Add(layer);
        }
        FbxAnimCurveNode* node = property.GetCurveNode(layer, true);
        layered = layered || node;
        if (node && node->GetChannelsCount() > 0)
            ConvertCurveNodeChannels(layer_node, (int)node->GetChannelsCount(), *node);
    }
    KFCurveNodeHandle::ReleaseCurveNode(target);
    drop_unused();
    return true;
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
