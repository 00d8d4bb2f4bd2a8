#pragma once
// Characters, constraints, control-set plugs and character poses in the
// FBX 6 and FBX 7 layouts: the character definition fields (the links of
// the character node ids, grouped by body part, with their offsets and
// rotation spaces), the parent constraint's older offset field and the
// pose scene of a character pose (its nodes and character written in the
// pose's record). The FBX readers and writers call these with the object's
// block open.
#include <functional>
#include <string>
#include <vector>

#include "fbxsdk/core/fbxobject.h"

namespace fbxsdk {

class FbxIOSettings;

class FbxIO;
class FbxScene;
class FbxNode;
class FbxCharacter;
class FbxCharacterLink;
class FbxCharacterPose;
class FbxConstraint;
struct FbxRecordWriting;

// The blocks of a character definition: the links written outside the
// groups (by node id), then the body part groups (by group id), in the
// order the files hold them, the props last.
struct FbxCharacterBlock {
    const char* field;
    int number;
};
extern const FbxCharacterBlock kFbxCharacterSingleLinks[5];
extern const FbxCharacterBlock kFbxCharacterGroups[11];

// Reading, from the object's block. The links, and the version when asked
// (absent, it reads as 0); the properties are the caller's. Without the
// version (the FBX 6 layout) an absent "CHARACTERIZE" reads as 0.
void FbxReadCharacterDefinition(FbxIO& io, FbxCharacter& character, bool read_version);
// The same with each single link read by link(node id) and each group block
// by group(group), their blocks open.
void FbxReadCharacterDefinition(FbxIO& io, FbxCharacter& character, bool read_version,
                                const std::function<void(int)>& link, const std::function<void(int)>& group);
// A group block's "LINK" fields: named links find their element by name,
// unnamed ones fill the group's elements in order; link(node id) reads each
// with its block open.
void FbxReadCharacterLinkGroup(FbxIO& io, FbxCharacter& character, int group, const std::function<void(int)>& link);
// One link's template name and offsets into the character's record of the
// node id; the record, or null when the id has none.
FbxCharacterLink* FbxReadCharacterLinkOffsets(FbxIO& io, FbxCharacter& character, int id);
// A link's "ROTATIONSPACE" block (pre- and post-rotations, axis length,
// order and limits); without one the link has no rotation space.
void FbxReadCharacterRotationSpace(FbxIO& io, FbxCharacterLink& link);
// A parent constraint of "Version" 101 keeps its first source's offsets in
// an "Offset" field (rotation, then translation).
void FbxReadConstraintOffsets(FbxIO& io, FbxConstraint& constraint);
// The pose scene of the record: false without a "PoseScene" block, or when
// it is stored in a layout this reader does not read (an embedded FBX 5
// document).
bool FbxReadCharacterPoseScene(FbxIO& io, FbxCharacterPose& pose, int file_version, FbxIOSettings* settings = nullptr);
// True for the classes these records are read into: characters and other
// constraints, control-set plugs and character poses.
bool FbxIsRigRecordClass(const FbxObject* object);
// The object of a "Constraint" record (its class by the sub-type) or a
// "ControlSetPlug" record in the scene; null for an unknown kind or one the
// import options ("...|Constraint", "...|Character") leave out.
FbxObject* FbxCreateRigObject(FbxScene& scene, const class FbxIOSettings* options, const std::string& kind,
                              const char* name, const std::string& sub_type);
// The rest of such a record after its properties; false for a character
// pose whose pose scene could not be read (the caller drops it).
bool FbxReadRigRecord(FbxIO& io, FbxObject& object);
// After the whole file: characters of FBX 6 files and of FBX 7 files up to
// 7200 hold the older rolls, brought to the current version with their
// animation.
void FbxCompleteReadCharacters(FbxScene& scene, int file_version);

// The 23 solver settings newer characters have ("RealisticShoulder" to
// "SnSReachHead"), which older files do not hold.
const std::vector<std::string>& FbxNewerCharacterSettingNames();
// Every character property FBX 6 files do not hold: the extended rolls
// (with their link and mode), the newer solver settings, the leaf rolls
// (with link and mode) and the full roll extractions.
const std::vector<std::string>& Fbx6HiddenNames();

// Writing, through the writer's records and its own object header and
// property writers.
struct FbxRigRecordWriter {
    FbxRecordWriting& out;
    int file_version;
    std::function<bool(const FbxObject*, const char* record, const char* sub_type)> header;
    std::function<void(const FbxObject*)> properties;
    std::function<void(FbxProperty)> property;
    std::function<bool(const char* option, bool def)> option;
    // The character definition fields of a character whose links must
    // belong to the scene (or carry a template name).
    std::function<void(FbxCharacter&, const FbxScene*)> definition;
};
// False for a character, character pose or other constraint that the export
// options ("Export|AdvOptGrp|Fbx|Character", "...|Constraint") leave out;
// true for every other object.
bool FbxRigRecordIncluded(const FbxObject* object, const std::function<bool(const char* option, bool def)>& option);
// Writes the record of a character, constraint, plug or character pose;
// false (nothing written) for any other object, or for one the export
// options leave out, with skipped set.
bool FbxWriteRigRecord(FbxRigRecordWriter& writer, FbxObject* object, bool* skipped = nullptr);
// A link is written when its node is in the scene or it has a template name.
bool FbxCharacterLinkWritable(const FbxCharacterLink& link, const FbxScene* scene);
// A link's fields as both layouts hold them: its template name (when it has
// one) and its twelve offsets; and its "ROTATIONSPACE" block.
void FbxWriteCharacterLinkOffsets(FbxRecordWriting& out, const FbxCharacterLink& link);
void FbxWriteCharacterRotationSpace(FbxRecordWriting& out, const FbxCharacterLink& link);
// The leaf roll node names ("LeafLeftUpLegRoll1" to "LeafRightForeArmRoll5"),
// which files before the 2016 characters do not know.
const std::vector<std::string>& FbxLeafRollNames();
// Marks the object's properties of those names not savable for one record
// and gives them back when it goes.
class FbxHiddenProperties {
public:
    FbxHiddenProperties(FbxObject& object, const std::vector<std::string>& names);
    ~FbxHiddenProperties();
    FbxHiddenProperties(const FbxHiddenProperties&) = delete;
    FbxHiddenProperties& operator=(const FbxHiddenProperties&) = delete;

private:
    std::vector<FbxProperty> hidden_;
};

// The "PoseScene" block of a character pose: its pose scene as an FBX 5
// document (the FBX 5 writer writes the characters themselves).
void FbxWriteEmbeddedPoseScene(FbxRecordWriting& out, FbxCharacterPose& pose);
// The pose scene alone, into the open block, with options of its own (the
// writer's are left as they are); false when nothing could be written.
bool FbxWritePoseSceneContent(FbxRecordWriting& out, FbxCharacterPose& pose);
// A "Pose" block of type "CharacterPose" (the block open) into a new
// character pose of the scene; one whose scene cannot be read is dropped.
void FbxReadFbx5CharacterPose(FbxIO& io, FbxScene& scene, const std::string& name, FbxIOSettings* settings = nullptr);

}  // namespace fbxsdk
