#include "fbxsdk/scene/animation/fbxtaketimewarps.h"

#include <string>

#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/scene/animation/fbxanimcurve.h"
#include "fbxsdk/scene/animation/fbxanimstack.h"
#include "fbxsdk/scene/animation/kfcurvenode.h"
#include "fbxsdk/scene/fbxscene.h"

namespace fbxsdk {

namespace {
// The warp as a curve of the scene, named after its channel (a written
// warp carries its name as the channel's user name), with the channel's
// keys and default.
void Keep(FbxScene& scene, FbxSet& set, int id, const KFCurveNode& node) {
    const KFCurve* keys = node.FCurveGet();
    if (!keys) return;
    const char* name = node.GetName();
    if (!name || !*name) name = node.GetUserName();
    auto* curve = FbxCast<FbxAnimCurveKFCurve>(FbxAnimCurve::Create(&scene, name));
    if (!curve) return;
    curve->TakeKeys(*keys);
    if (!set.Add((uintptr_t)id, static_cast<FbxAnimCurve*>(curve))) curve->Destroy();
}
}  // namespace

FbxTakeTimeWarps::FbxTakeTimeWarps(FbxIO& io, FbxScene* scene, const char* take) {
    FbxSet* kept = scene ? scene->AddTakeTimeWarpSet(take) : nullptr;
    if (io.FieldReadBegin("TimeWarps")) {
        if (io.FieldReadBlockBegin()) {
            io.FieldReadI("Version", 0);
            while (io.FieldReadBegin("TW")) {
                const int id = io.FieldReadGetCount() > 0 ? io.FieldReadI() : 0;
                if (io.FieldReadBlockBegin()) {
                    KFCurveNode* node = io.ReadRootChannel(false, false);
                    // A repeated id keeps its first warp.
                    if (node && set_.Get((uintptr_t)id) == nullptr && set_.Add((uintptr_t)id, node)) {
                        node->IncReferenceCount();
                        nodes_.push_back(node);
                        if (kept) Keep(*scene, *kept, id, *node);
                    } else if (node) {
                        node->Destroy();
                    }
                    io.FieldReadBlockEnd();
                }
                io.FieldReadEnd();
            }
            io.FieldReadBlockEnd();
        }
        io.FieldReadEnd();
    }
    KFCurveNode::SetTimeWarpSet(&set_);
}

FbxTakeTimeWarps::~FbxTakeTimeWarps() {
    KFCurveNode::SetTimeWarpSet(nullptr);
    // Channels that took a warp hold it on; the others go here.
    for (KFCurveNode* node : nodes_) node->Release();
}

KFCurveNode* FbxTakeTimeWarps::Find(int id) { return static_cast<KFCurveNode*>(set_.Get((uintptr_t)id)); }

void FbxWriteTakeTimeWarps(FbxIOBinaryWriter& w, const FbxScene& scene, const FbxAnimStack& stack) {
    FbxSet* set = scene.GetTakeTimeWarpSet(stack.GetName());
    if (!set || set->GetCount() == 0) return;
    // A warp is written only while its curve is still one of the scene's:
    // the set holds no reference on it.
    const auto in_scene = [&](const void* curve) {
        for (int i = 0; i < scene.GetSrcObjectCount<FbxAnimCurve>(); i++)
            if (scene.GetSrcObject<FbxAnimCurve>(i) == curve) return true;
        return false;
    };
    w.BeginRecord("TimeWarps");
    w.BeginRecord("Version");
    w.ValueI(100);
    w.EndRecord(false);
    for (int i = 0; i < set->GetCount(); i++) {
        uintptr_t id = 0;
        void* curve = set->GetFromIndex(i, &id);
        if (!curve || !in_scene(curve)) continue;
        const std::string fallback = "TimeWarp" + std::to_string(i);
        KFCurveNodeHandle channel =
            KFCurveNodeHandle::CreateTimeWarp(static_cast<FbxAnimCurve*>(curve), fallback.c_str());
        if (channel.IsEmpty()) continue;
        w.BeginRecord("TW");
        w.ValueI((int)id);
        channel.Store(w);
        w.EndRecord(true);
        channel.Release();
    }
    w.EndRecord(true);
}

}  // namespace fbxsdk
