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
