#include "fbxsdk/fileio/fbx/fbxtakeio.h"

#include <algorithm>
#include <cstdint>

#include "fbxsdk/fileio/fbx/fbxsceneextrasio.h"
#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/fileio/fbxtimeshiftfilter.h"

namespace fbxsdk {

namespace {

FbxAnimStack* StackNamed(FbxScene& scene, const FbxString& name) {
    for (int i = 0; i < scene.GetSrcObjectCount<FbxAnimStack>(); i++)
        if (name == scene.GetSrcObject<FbxAnimStack>(i)->GetName()) return scene.GetSrcObject<FbxAnimStack>(i);
    return nullptr;
}

bool Unset(const FbxTimeSpan& span) { return span.GetStart().Get() == 0 && span.GetStop().Get() == 0; }

}  // namespace

FbxTakeInfo* FbxFindListedTake(FbxTakeInfoList& list, const char* name) {
    for (FbxTakeInfo* take : list.Takes())
        if (take && take->mName == name) return take;
    return nullptr;
}

bool FbxApplyTakeImportOffset(FbxScene& scene, const FbxTakeInfo& take) {
    if (FbxAnimStack* stack = StackNamed(scene, take.mName)) FbxApplyTakeImportOffset(scene, *stack, take);
    return true;
}

void FbxRecordReadTake(FbxScene& scene, const FbxAnimStack& stack, const FbxTakeInfo* listed) {
    FbxTakeInfo take;
    if (listed) take = *listed;
    take.mName = stack.GetName();
    if (take.mImportName.IsEmpty()) take.mImportName = take.mName;
    if (!listed) {
        take.mDescription = stack.Description.Get();
        take.mLocalTimeSpan = stack.GetLocalTimeSpan();
        take.mReferenceTimeSpan = stack.GetReferenceTimeSpan();
    }
    take.mSelect = true;
    scene.SetTakeInfo(take);
}

namespace {

// Widens the span by the keys the layer holds for the properties of the
// node, of its default attribute and of every node below it; true when
// there were any.
bool WidenByNodeKeys(FbxNode& top, FbxAnimLayer& layer, FbxTimeSpan& span) {
    bool any = false;
    std::vector<FbxNode*> nodes{&top};
    while (!nodes.empty()) {
        FbxNode* node = nodes.back();
        nodes.pop_back();
        for (FbxObject* object : {static_cast<FbxObject*>(node), static_cast<FbxObject*>(node->GetNodeAttribute())}) {
            if (!object) continue;
            for (FbxProperty p = object->GetFirstProperty(); p.IsValid(); p = object->GetNextProperty(p))
                for (int i = 0; i < p.GetSrcObjectCount(); i++) {
                    auto* curve_node = FbxCast<FbxAnimCurveNode>(p.GetSrcObject(i));
                    if (curve_node && curve_node->IsConnectedDstObject(&layer))
                        any = curve_node->GetAnimationInterval(span) || any;
                }
        }
        for (int i = node->GetChildCount() - 1; i >= 0; i--) nodes.push_back(node->GetChild(i));
    }
    return any;
}

}  // namespace

FbxTimeSpan FbxDefaultTakeSpan(FbxScene& scene, FbxAnimLayer* layer, const FbxTime& empty_stop) {
    FbxTimeSpan span(FBXSDK_TIME_INFINITE, FBXSDK_TIME_MINUS_INFINITE);
    if (FbxCameraSwitcher* switcher = layer ? scene.GetGlobalCameraSettings().GetCameraSwitcher() : nullptr)
        if (FbxNode* node = switcher->GetNode()) WidenByNodeKeys(*node, *layer, span);
    if (layer) WidenByNodeKeys(*scene.GetRootNode(), *layer, span);
    if (span.GetStart() > span.GetStop()) span = FbxTimeSpan(FbxTime(0), empty_stop);
    return span;
}


FbxTakeInfo* FbxTakeInfoToWrite(FbxScene& scene, const FbxAnimStack& stack) {
    if (FbxTakeInfo* stored = scene.GetTakeInfo(stack.GetName())) return stored->mSelect ? stored : nullptr;
    // As a reader records a take it found no info for: with the stack's
    // description and spans, which a bare take info would lose.
    FbxTakeInfo take;
    take.mName = stack.GetName();
    take.mImportName = take.mName;
    take.mDescription = stack.Description.Get();
    take.mLocalTimeSpan = stack.GetLocalTimeSpan();
    take.mReferenceTimeSpan = stack.GetReferenceTimeSpan();
    take.mSelect = true;
    scene.SetTakeInfo(take);
    return scene.GetTakeInfo(stack.GetName());
}

void FbxTakeSpansToWrite(FbxTakeInfo& take, const FbxTimeSpan& fallback, FbxTimeSpan& local, FbxTimeSpan& reference) {
    if (Unset(take.mLocalTimeSpan)) take.mLocalTimeSpan = fallback;
    if (Unset(take.mReferenceTimeSpan)) take.mReferenceTimeSpan = fallback;
    local = take.mLocalTimeSpan;
    reference = take.mReferenceTimeSpan;
}

void FbxFillCurrentTakeOption(FbxIO& io, FbxTakeInfoList& takes, FbxIOSettings* options) {
    if (!options) return;
    std::string current;
    if (FbxIOBlock* top = io.GetTopBlock()) top->Rewind();
    if (io.FieldReadBegin("Takes")) {
        if (io.FieldReadBlockBegin()) {
            current = io.FieldReadC("Current", "");
            io.FieldReadBlockEnd();
        }
        io.FieldReadEnd();
    }
    if (FbxIOBlock* top = io.GetTopBlock()) top->Rewind();
    bool listed = false;
    for (int i = 0; !listed && i < takes.Takes().GetCount(); i++) listed = current == takes.Takes()[i]->mName.Buffer();
    if (!listed) current = takes.Takes().GetCount() > 0 ? takes.Takes()[0]->mName.Buffer() : "";
    options->SetStringProp("Import|AdvOptGrp|FileFormat|Fbx|Current_Take_Name", current.c_str());
}


}  // namespace fbxsdk
