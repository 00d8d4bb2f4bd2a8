// The FBX 6 writer's characters and other constraints, character poses and
// control-set plugs. A character is a "Constraint" block holding its
// characterization: the single links (reference and floors) and the links
// of each body part group, by template name and offsets. A character pose
// holds its own scene, written in the FBX 5 layout inside the pose block.
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxcharacterio.h"
#include "fbxsdk/fileio/fbx/fbxrecordfile.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx6.h"
#include "fbxsdk/fileio/fbx/fbxwritersections.h"
#include "fbxsdk/scene/constraint/fbxcharacter.h"
#include "fbxsdk/scene/constraint/fbxcharacterpose.h"
#include "fbxsdk/scene/constraint/fbxcontrolset.h"

namespace fbxsdk {

namespace {

// Group elements from this version on are unknown to FBX 6 readers.
constexpr int kFirstNewerElementVersion = 2016500;

}  // namespace

bool FbxWriterFbx6::WriteConstraints(FbxDocument* document) {
    if (!document) return false;
    const bool characters = GetOption("Export|AdvOptGrp|Fbx|Character", true);
    const bool others = GetOption("Export|AdvOptGrp|Fbx|Constraint", true);
    FbxScene* scene = FbxCast<FbxScene>(document);
    for (int i = 0; i < document->GetSrcObjectCount<FbxConstraint>(); i++) {
        FbxConstraint* constraint = document->GetSrcObject<FbxConstraint>(i);
        const bool character = constraint->GetConstraintType() == FbxConstraint::eCharacter;
        if (!(character ? characters : others) || !mRecords->TakeObject(*constraint)) continue;
        WriteConstraint(*constraint, scene);
    }
    return true;
}

bool FbxWriterFbx6::WriteConstraint(FbxConstraint& constraint, FbxScene* scene) {
    FbxRecordWriting& out = mRecords->RecordWriting();
    if (!WriteObjectHeader(&constraint, "Constraint")) return false;
    out.FieldS("Type", constraint.GetTypeName());
    out.FieldI("MultiLayer", 0);
    FbxCharacter* character = FbxCast<FbxCharacter>(&constraint);
    if (character) {
        // The block holds the character in the older form, with the four
        // inverted rolls of the older solver and none of the settings newer
        // characters have; the character is given back as it was.
        FbxHiddenProperties hidden(*character, Fbx6HiddenNames());
        const int version = character->GetVersion();
        const bool convert = !character->IsLegacyVersion();
        if (convert) character->SetLegacyVersion(0);
        WriteObjectProperties(character);
        out.FieldI("CHARACTERIZE", character->Characterize.Get() ? 1 : 0);
        out.FieldI("LOCK_XFORM", character->LockXForm.Get() ? 1 : 0);
        out.FieldI("LOCK_PICK", character->LockPick.Get() ? 1 : 0);
        for (const FbxCharacterBlock& link : kFbxCharacterSingleLinks) {
            out.Begin(link.field);
            WriteCharacterLink(*character, link.number, scene);
            out.End(true);
        }
        for (const FbxCharacterBlock& group : kFbxCharacterGroups) {
            out.Begin(group.field);
            WriteCharacterLinkGroup(*character, group.number, scene);
            out.End(true);
        }
        if (convert) {
            character->UpgradeToCurrentVersion();
            character->SetVersion(version);
        }
    } else {
        WriteObjectProperties(&constraint);
    }
    if (constraint.GetConstraintType() == FbxConstraint::eParent) {
        auto& parent = static_cast<FbxConstraintParent&>(constraint);
        if (FbxObject* source = parent.GetConstraintSource(0)) {
            out.FieldI("Version", 101);
            out.Begin("Offset");
            // Rotation first: the readers take the first three values for the
            // rotation offset.
            const FbxVector4 r = parent.GetRotationOffset(source);
            const FbxVector4 t = parent.GetTranslationOffset(source);
            for (int k = 0; k < 3; k++) out.io.FieldWriteD(r[k]);
            for (int k = 0; k < 3; k++) out.io.FieldWriteD(t[k]);
            for (int k = 0; k < 3; k++) out.io.FieldWriteD(0.0);
            out.End(false);
        }
    }
    out.End(true);
    return true;
}

void FbxWriterFbx6::WriteCharacterLinkGroup(FbxCharacter& character, int group, FbxScene* scene) {
    FbxRecordWriting& out = mRecords->RecordWriting();
    for (int i = 0; i < FbxCharacter::GetCharacterGroupCount(group); i++) {
        const int id = FbxCharacter::GetCharacterGroupElementByIndex(group, i);
        FbxCharacterLink link;
        if (!character.GetCharacterLink(id, &link) || !FbxCharacterLinkWritable(link, scene)) continue;
        if (FbxCharacter::GetCharacterGroupVersionByElement(group, i) >= kFirstNewerElementVersion) continue;
        out.Begin("LINK");
        out.io.FieldWriteC(FbxString(FbxCharacter::GetCharacterGroupNameByElement(group, i)));
        WriteCharacterLink(character, id, scene);
        out.End(true);
    }
}

void FbxWriterFbx6::WriteCharacterLink(FbxCharacter& character, int node_id, FbxScene* scene) {
    FbxCharacterLink* link = character.GetCharacterLinkRecord(node_id);
    if (!link || !FbxCharacterLinkWritable(*link, scene)) return;
    FbxWriteCharacterLinkOffsets(mRecords->RecordWriting(), *link);
    WriteCharacterLinkRotationSpace(*link);
}

void FbxWriterFbx6::WriteCharacterLinkRotationSpace(const FbxCharacterLink& link) {
    if (link.mHasRotSpace) FbxWriteCharacterRotationSpace(mRecords->RecordWriting(), link);
}

bool FbxWriterFbx6::WriteCharacterPoses(FbxDocument* document) {
    if (!document) return false;
    FbxRecordWriting& out = mRecords->RecordWriting();
    for (int i = 0; i < document->GetSrcObjectCount<FbxCharacterPose>(); i++) {
        FbxCharacterPose* pose = document->GetSrcObject<FbxCharacterPose>(i);
        if (!mRecords->TakeObject(*pose) || !WriteObjectHeader(pose, "Pose")) continue;
        out.Begin("PoseScene");
        WriteCharacterPoseScene(*pose);
        out.End(true);
        out.End(true);
    }
    return true;
}

bool FbxWriterFbx6::WriteCharacterPoseScene(FbxCharacterPose& pose) {
    // The pose scene goes without its media, animation, gobos or global
    // settings, in options of its own: those of this write stay untouched
    // (reading an absent option as false and putting it back would turn
    // options on by default off for the rest of the file).
    return FbxWritePoseSceneContent(mRecords->RecordWriting(), pose);
}

bool FbxWriterFbx6::WriteControlSetPlugs(FbxDocument* document) {
    if (!document) return false;
    FbxRecordWriting& out = mRecords->RecordWriting();
    for (int i = 0; i < document->GetSrcObjectCount<FbxControlSetPlug>(); i++) {
        FbxControlSetPlug* plug = document->GetSrcObject<FbxControlSetPlug>(i);
        if (!mRecords->TakeObject(*plug) || !WriteObjectHeader(plug, "ControlSetPlug")) continue;
        out.FieldS("Type", plug->GetTypeName());
        out.FieldI("MultiLayer", 0);
        // FBX 6 knows no leaf rolls.
        FbxHiddenProperties hidden(*plug, FbxLeafRollNames());
        WriteObjectProperties(plug);
        out.End(true);
    }
    return true;
}

}  // namespace fbxsdk
