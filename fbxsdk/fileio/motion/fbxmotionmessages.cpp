#include "fbxsdk/fileio/motion/fbxmotionmessages.h"

#include "fbxsdk/core/fbxobject.h"
#include "fbxsdk/fileio/fbxreader.h"
#include "fbxsdk/scene/animation/fbxanimstack.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/fbxtakeinfo.h"
#include "fbxsdk/utils/fbxusernotification.h"

namespace fbxsdk {

void FbxMotionReportTo(FbxMotionTextFile& file, FbxManager& manager) {
    FbxUserNotification* notes = manager.GetUserNotification();
    file.SetReportMessages(notes != nullptr);
    if (!notes) {
        file.SetWarningCallback(nullptr);
        file.SetErrorCallback(nullptr);
        return;
    }
    file.SetWarningCallback([notes](const char* message) {
        notes->AddEntry(eFbxMotionFileWarnings, "Motion file warnings",
                        "The motion file holds lines that were read with default values or passed over.", 1);
        notes->AddDetail(eFbxMotionFileWarnings, FbxString(message));
    });
    file.SetErrorCallback([notes](const char* message) {
        notes->AddEntry(eFbxMotionFileErrors, "Motion file errors", "The motion file could not be read.", 2);
        notes->AddDetail(eFbxMotionFileErrors, FbxString(message));
    });
}

void FbxMotionReportDuplicates(FbxManager& manager, const FbxString& text) {
    FbxUserNotification* notes = manager.GetUserNotification();
    if (!notes) return;
    notes->AddEntry(eFbxMotionDuplicateNames, "Duplicate node names",
                    "Node names of the motion file repeat; the file was not read.", 2);
    notes->AddDetail(eFbxMotionDuplicateNames, text);
}

void FbxMotionReportRenamed(FbxManager& manager, const std::vector<std::pair<std::string, std::string>>& renamed) {
    FbxUserNotification* notes = manager.GetUserNotification();
    if (!notes || renamed.empty()) return;
    std::string text = "Some objects have been renamed due to naming conflicts:\n";
    for (const auto& [from, to] : renamed) text += from + "  -->  " + to + "\n";
    notes->AddEntry(eFbxMotionRenamedObjects, "Renamed objects", "Names of the motion file were made unique.", 1);
    notes->AddDetail(eFbxMotionRenamedObjects, FbxString(text.c_str()));
}

FbxAnimLayer* FbxMotionTakeLayer(FbxScene& scene, const char* take) {
    scene.CreateAnimStack(take);
    FbxAnimStack* stack = scene.FindAnimStack(take);
    if (!stack) return nullptr;
    scene.SetCurrentAnimationStack(stack);
    return stack->GetLayer(0);
}

void FbxMotionRecordTake(FbxScene& scene, const char* take, const FbxTimeSpan& span) {
    FbxTakeInfo info;
    info.mName = take;
    info.mImportName = take;
    info.mLocalTimeSpan = span;
    info.mReferenceTimeSpan = span;
    scene.SetTakeInfo(info);
    FbxProperty active = scene.FindProperty("ActiveAnimStackName");
    if (active.IsValid()) active.Set(FbxString(take));
}

void FbxMotionDestroyTree(FbxNode* node) {
    if (!node) return;
    while (node->GetChildCount() > 0) {
        FbxNode* child = node->GetChild(node->GetChildCount() - 1);
        node->RemoveChild(child);
        FbxMotionDestroyTree(child);
    }
    FbxNodeAttribute* attribute = node->GetNodeAttribute();
    node->Destroy();
    if (attribute) attribute->Destroy();
}

bool FbxMotionCheckDuplicates(FbxReader& reader, FbxNode* root, const std::string& path) {
    const size_t slash = path.find_last_of('/');
    FbxString text =
        ("Duplicate names found in " + (slash == std::string::npos ? path : path.substr(slash + 1)) + ":").c_str();
    if (reader.CheckDuplicateNodeNames(root, text)) return true;
    FbxMotionReportDuplicates(reader.GetManager(), text);
    return false;
}

}  // namespace fbxsdk
