#include "fbxsdk/scene/animation/fbxtaketimewarps.h"

#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/scene/animation/kfcurvenode.h"

namespace fbxsdk {

FbxTakeTimeWarps::FbxTakeTimeWarps(FbxIO& io) {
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

}  // namespace fbxsdk
