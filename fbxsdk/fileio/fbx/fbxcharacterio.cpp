#include "fbxsdk/fileio/fbx/fbxcharacterio.h"

#include <cstring>
#include <string>
#include <vector>

#include "fbxsdk/fileio/fbx/fbxrecordfile.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx5.h"
#include "fbxsdk/fileio/fbximporter.h"
#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/fileio/fbxiosettings.h"
#include "fbxsdk/scene/constraint/fbxcharacter.h"
#include "fbxsdk/scene/constraint/fbxcharacterpose.h"
#include "fbxsdk/scene/constraint/fbxcontrolset.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxscene.h"

namespace fbxsdk {

const FbxCharacterBlock kFbxCharacterSingleLinks[5] = {
    {"REFERENCE", 67}, {"LEFT_FLOOR", 68}, {"RIGHT_FLOOR", 69}, {"LEFT_HANDFLOOR", 96}, {"RIGHT_HANDFLOOR", 97}};
const FbxCharacterBlock kFbxCharacterGroups[11] = {
    {"BASE", 0},     {"AUXILIARY", 1}, {"SPINE", 2},     {"NECK", 9},       {"ROLL", 3}, {"SPECIAL", 4},
    {"LEFTHAND", 5}, {"RIGHTHAND", 6}, {"LEFTFOOT", 10}, {"RIGHTFOOT", 11}, {"PROPS", 7}};

namespace {

// The text after the last "::" (link names may carry a type prefix).
std::string WithoutPrefix(const char* text) {
    const std::string s = text ? text : "";
    const size_t i = s.rfind("::");
    return i == std::string::npos ? s : s.substr(i + 2);
}

bool Read3(FbxIO& io, const char* field, FbxVector4& v) {
    if (!io.FieldReadBegin(field)) return false;
    const int n = io.FieldReadGetCount();
    double d[3] = {0, 0, 0};
    for (int k = 0; k < 3 && k < n; k++) d[k] = io.FieldReadD();
    io.FieldReadEnd();
    v = FbxVector4(d[0], d[1], d[2], v[3]);
    return true;
}

}  // namespace

void FbxReadCharacterRotationSpace(FbxIO& io, FbxCharacterLink& link) {
    if (!io.FieldReadBegin("ROTATIONSPACE")) {
        link.mHasRotSpace = false;
        return;
    }
    link.mHasRotSpace = true;
    if (io.FieldReadBlockBegin()) {
        Read3(io, "PRE", link.mPreRotation);
        Read3(io, "POST", link.mPostRotation);
        link.mAxisLen = io.FieldReadD("AXISLEN", 0.0);
        link.mRotOrder = io.FieldReadI("ORDER", 0);
        FbxLimits& limits = link.mRLimits;
        limits.SetMinActive(io.FieldReadI("XMINENABLE", 0) != 0, io.FieldReadI("YMINENABLE", 0) != 0,
                            io.FieldReadI("ZMINENABLE", 0) != 0);
        limits.SetMaxActive(io.FieldReadI("XMAXENABLE", 0) != 0, io.FieldReadI("YMAXENABLE", 0) != 0,
                            io.FieldReadI("ZMAXENABLE", 0) != 0);
        // One buffer for both: an absent maximum repeats the minimum.
        FbxVector4 buffer(0, 0, 0, 0);
        Read3(io, "MIN", buffer);
        limits.SetMin(buffer);
        Read3(io, "MAX", buffer);
        limits.SetMax(buffer);
        io.FieldReadBlockEnd();
    }
    io.FieldReadEnd();
}

FbxCharacterLink* FbxReadCharacterLinkOffsets(FbxIO& io, FbxCharacter& character, int id) {
    FbxCharacterLink* record = character.GetCharacterLinkRecord(id);
    if (!record) return nullptr;
    const std::string name = io.FieldReadC("NAME", "");
    if (!name.empty()) record->mTemplateName = name.c_str();
    record->mOffsetT =
        FbxVector4(io.FieldReadD("TOFFSETX", 0), io.FieldReadD("TOFFSETY", 0), io.FieldReadD("TOFFSETZ", 0), 1);
    record->mOffsetR =
        FbxVector4(io.FieldReadD("ROFFSETX", 0), io.FieldReadD("ROFFSETY", 0), io.FieldReadD("ROFFSETZ", 0), 1);
    record->mOffsetS =
        FbxVector4(io.FieldReadD("SOFFSETX", 1), io.FieldReadD("SOFFSETY", 1), io.FieldReadD("SOFFSETZ", 1), 1);
    record->mParentROffset = FbxVector4(io.FieldReadD("PARENTROFFSETX", 0), io.FieldReadD("PARENTROFFSETY", 0),
                                        io.FieldReadD("PARENTROFFSETZ", 0), 1);
    return record;
}

// The group's elements and the name search are the character tables' own:
// link() reads each link into its character.
void FbxReadCharacterLinkGroup(FbxIO& io, FbxCharacter&, int group, const std::function<void(int)>& link) {
    FbxIOBlock* block = io.GetCurrentBlock();
    FbxIOField* field = block ? block->FindField("LINK") : nullptr;
    if (!field) return;
    std::string first;
    if (io.FieldReadBegin("LINK")) {
        first = WithoutPrefix(io.FieldReadC());
        io.FieldReadEnd();
    }
    field->SetReadInstance(0);
    const int n = field->GetInstanceCount();
    if (!first.empty()) {
        // Named links: each finds its element, whatever its position.
        int held = group;
        for (int i = 0; i < n && io.FieldReadBegin("LINK"); i++) {
            const std::string name = WithoutPrefix(io.FieldReadC());
            int g = held, index = -1;
            if (FbxCharacter::FindCharacterGroupIndexByName(name.c_str(), true, g, index)) {
                held = g;
                if (io.FieldReadBlockBegin()) {
                    link(FbxCharacter::GetCharacterGroupElementByIndex(g, index));
                    io.FieldReadBlockEnd();
                }
            }
            io.FieldReadEnd();
        }
        return;
    }
    // Unnamed links fill the group's elements in order.
    const int count = FbxCharacter::GetCharacterGroupCount(group);
    for (int i = 0; i < n && io.FieldReadBegin("LINK"); i++) {
        if (i < count && io.FieldReadBlockBegin()) {
            link(FbxCharacter::GetCharacterGroupElementByIndex(group, i));
            io.FieldReadBlockEnd();
        }
        io.FieldReadEnd();
    }
}

namespace {

void SetBoolProperty(FbxCharacter& character, const char* name, bool value) {
    FbxProperty p = character.FindProperty(name);
    if (p.IsValid() && p.GetPropertyDataType().GetType() == eFbxBool) p.Set(value);
}

}  // namespace

void FbxReadCharacterDefinition(FbxIO& io, FbxCharacter& character, bool read_version) {
    const auto link = [&](int id) {
        if (FbxCharacterLink* record = FbxReadCharacterLinkOffsets(io, character, id))
            FbxReadCharacterRotationSpace(io, *record);
    };
    FbxReadCharacterDefinition(io, character, read_version, link,
                               [&](int group) { FbxReadCharacterLinkGroup(io, character, group, link); });
}

void FbxReadCharacterDefinition(FbxIO& io, FbxCharacter& character, bool read_version,
                                const std::function<void(int)>& link, const std::function<void(int)>& group) {
    if (read_version) character.SetVersion(io.FieldReadI("Version", 0));
    // FBX 6 records without the switch leave the character uncharacterized;
    // FBX 7 ones keep the value the properties gave.
    if (!read_version || io.FieldGetInstanceCount("CHARACTERIZE") > 0)
        SetBoolProperty(character, "Characterize", io.FieldReadI("CHARACTERIZE", 0) != 0);
    SetBoolProperty(character, "LockXForm", io.FieldReadI("LOCK_XFORM", 0) != 0);
    SetBoolProperty(character, "LockPick", io.FieldReadI("LOCK_PICK", 0) != 0);
    for (const FbxCharacterBlock& s : kFbxCharacterSingleLinks) {
        if (!io.FieldReadBegin(s.field)) continue;
        if (io.FieldReadBlockBegin()) {
            link(s.number);
            io.FieldReadBlockEnd();
        }
        io.FieldReadEnd();
    }
    for (const FbxCharacterBlock& g : kFbxCharacterGroups) {
        if (!io.FieldReadBegin(g.field)) continue;
        if (io.FieldReadBlockBegin()) {
            group(g.number);
            io.FieldReadBlockEnd();
        }
        io.FieldReadEnd();
    }
}

void FbxReadConstraintOffsets(FbxIO& io, FbxConstraint& constraint) {
    if (constraint.GetConstraintType() != FbxConstraint::eParent) return;
    if (io.FieldReadI("Version", 0) != 101) return;
    for (FbxProperty p = constraint.GetFirstProperty(); p.IsValid(); p = constraint.GetNextProperty(p)) {
        const std::string name = p.GetName().Buffer();
        const size_t at = name.find(".Offset R");
        if (at == std::string::npos || at + 9 != name.size()) continue;
        if (io.FieldReadBegin("Offset")) {
            double v[6] = {0, 0, 0, 0, 0, 0};
            const int n = io.FieldReadGetCount();
            for (int k = 0; k < 6 && k < n; k++) v[k] = io.FieldReadD();
            p.Set(FbxDouble3(v[0], v[1], v[2]));
            FbxProperty t = constraint.FindProperty((name.substr(0, at) + ".Offset T").c_str());
            if (t.IsValid()) t.Set(FbxDouble3(v[3], v[4], v[5]));
            io.FieldReadEnd();
        }
        return;
    }
}

namespace {

// One "P" record of a pose node: name, type, data type, flags, values.
void ReadPoseNodeProperty(FbxIO& io, FbxNode& node, int index) {
    FbxIOBlock* block = io.GetCurrentBlock();
    FbxIOField* field = block ? block->FindField("P") : nullptr;
    if (!field || index >= field->GetInstanceCount()) return;
    field->SetReadInstance(index);
    if (!io.FieldReadBegin("P")) return;
    const int n = io.FieldReadGetCount();
    if (n >= 4) {
        const std::string name = io.FieldReadC();
        io.FieldReadC();
        io.FieldReadC();
        const std::string flags = io.FieldReadC();
        FbxProperty p = node.FindProperty(name.c_str());
        if (p.IsValid()) {
            if (flags.find('A') != std::string::npos) p.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
            if (flags.find('U') != std::string::npos) p.ModifyFlag(FbxPropertyFlags::eUserDefined, true);
            if (flags.find('+') != std::string::npos) p.ModifyFlag(FbxPropertyFlags::eAnimated, true);
            if (flags.find('H') != std::string::npos) p.ModifyFlag(FbxPropertyFlags::eHidden, true);
            if (p.GetPropertyDataType().GetType() == eFbxDouble3 && n >= 7) {
                double v[3];
                for (double& d : v) d = io.FieldReadD();
                p.Set(FbxDouble3(v[0], v[1], v[2]));
            }
        }
    }
    io.FieldReadEnd();
}

}  // namespace

namespace {
constexpr int kMaxEmbeddedPoseDepth = 4;
}  // namespace

bool FbxReadCharacterPoseScene(FbxIO& io, FbxCharacterPose& pose, int file_version, FbxIOSettings* settings) {
    if (!io.FieldReadBegin("PoseScene")) return false;
    bool ok = false;
    FbxScene* scene = pose.GetPoseScene();
    // Pose scenes hold no poses of their own: a file nesting them deeper is
    // not followed (each level would read another document).
    static thread_local int embedded_depth = 0;
    if (scene && file_version < 7300 && embedded_depth < kMaxEmbeddedPoseDepth && io.FieldReadBlockBegin()) {
        // An FBX 5 document: its own character replaces the pose's.
        // The pose's scene needs its nodes only: what else the document holds
        // is not imported.
        scene->Clear();
        // The read takes the caller's options, with the content ones off
        // while it lasts (an option the caller left unset is on again after).
        FbxImporter* importer = FbxImporter::Create(pose.GetFbxManager(), "");
        if (settings) importer->SetIOSettings(settings);
        FbxIOSettings* used = importer->GetIOSettings();
        std::vector<std::pair<std::string, bool>> saved;
        for (const char* option :
             {"Model", "Material", "Texture", "Shape", "Gobo", "Pivot", "Animation", "Global_Settings"}) {
            const std::string name = std::string("Import|AdvOptGrp|FileFormat|Fbx|") + option;
            saved.emplace_back(name, used->GetBoolProp(name.c_str(), true));
            used->SetBoolProp(name.c_str(), false);
        }
        embedded_depth++;
        ok = importer->ImportFbx5FromFileObject(scene, &io);
        embedded_depth--;
        for (const auto& [name, value] : saved) used->SetBoolProp(name.c_str(), value);
        importer->SetIOSettings(nullptr);
        importer->Destroy();
        if (scene->GetCharacterCount() == 0) scene->CreateCharacter("PoseCharacter");
        io.FieldReadBlockEnd();
    }
    if (scene && file_version >= 7300 && io.FieldReadBlockBegin()) {
        const int count = io.FieldReadI("NbPoseNodes", 0);
        std::vector<FbxNode*> made;
        for (int i = 0; i < count && io.FieldReadBegin("PoseNode"); i++) {
            if (io.FieldReadBlockBegin()) {
                const std::string name = io.FieldReadC("Node", "");
                const std::string parent_name = io.FieldReadC("Parent", "");
                FbxNode* node = FbxNode::Create(scene, name.c_str());
                made.push_back(node);
                for (int k = 0; k < 3; k++) ReadPoseNodeProperty(io, *node, k);
                FbxNode* parent = parent_name == "RootNode" ? scene->GetRootNode() : nullptr;
                for (size_t j = made.size() - 1; !parent && j-- > 0;)
                    if (parent_name == made[j]->GetName()) parent = made[j];
                if (parent) parent->AddChild(node);
                io.FieldReadBlockEnd();
            }
            io.FieldReadEnd();
        }
        if (FbxCharacter* character = pose.GetCharacter()) FbxReadCharacterDefinition(io, *character, false);
        io.FieldReadBlockEnd();
        ok = true;
    }
    io.FieldReadEnd();
    return ok;
}

FbxObject* FbxCreateRigObject(FbxScene& scene, const FbxIOSettings* options, const std::string& kind, const char* name,
                              const std::string& sub_type) {
    auto option = [&](const char* which) {
        return !options ||
               options->GetBoolProp((std::string("Import|AdvOptGrp|FileFormat|Fbx|") + which).c_str(), true);
    };
    if (kind == "ControlSetPlug") return option("Character") ? FbxControlSetPlug::Create(&scene, name) : nullptr;
    if (kind != "Constraint") return nullptr;
    FbxManager* manager = scene.GetFbxManager();
    const FbxClassId id = manager ? manager->FindFbxFileClass("Constraint", sub_type.c_str()) : FbxClassId();
    // The sub-type names the kind exactly; an unknown one makes nothing.
    if (!id.IsValid() || !id.Is(FbxConstraint::ClassId) || !id.GetFbxFileSubTypeName() ||
        sub_type != id.GetFbxFileSubTypeName())
        return nullptr;
    if (!option(id.Is(FbxCharacter::ClassId) ? "Character" : "Constraint")) return nullptr;
    return manager->CreateNewObjectFromClassId(id, name, &scene);
}

bool FbxReadRigRecord(FbxIO& io, FbxObject& object) {
    if (FbxCharacter* character = FbxCast<FbxCharacter>(&object)) {
        // FBX 7 records carry the character's version; older ones do not.
        FbxReadCharacterDefinition(io, *character, io.GetFileVersionNumber() >= 7000);
    } else if (FbxConstraint* constraint = FbxCast<FbxConstraint>(&object)) {
        FbxReadConstraintOffsets(io, *constraint);
    } else if (FbxCharacterPose* pose = FbxCast<FbxCharacterPose>(&object)) {
        return FbxReadCharacterPoseScene(io, *pose, io.GetFileVersionNumber());
    }
    return true;
}

void FbxCompleteReadCharacters(FbxScene& scene, int file_version) {
    if (file_version > 7200) return;
    for (int i = 0; i < scene.GetCharacterCount(); i++) {
        FbxCharacter* character = scene.GetCharacter(i);
        // FBX 6 files hold their characters in the older form whatever they
        // say; the 5.8 layout keeps the version it read.
        if (file_version >= 6000 && file_version < 7000) character->SetVersion(0);
        character->UpgradeToCurrentVersion();
    }
}

bool FbxIsRigRecordClass(const FbxObject* object) {
    return object && (object->Is<FbxConstraint>() || object->Is<FbxControlSetPlug>() || object->Is<FbxCharacterPose>());
}

// ---------------------------------------------------------------------------
// Writing

namespace {

void Field3(FbxRecordWriting& out, const char* name, const FbxVector4& v) {
    out.Begin(name);
    for (int k = 0; k < 3; k++) out.io.FieldWriteD(v[k]);
    out.End(false);
}

}  // namespace

bool FbxCharacterLinkWritable(const FbxCharacterLink& link, const FbxScene* scene) {
    return (link.mNode && link.mNode->GetScene() == scene) || !link.mTemplateName.IsEmpty();
}

void FbxWriteCharacterLinkOffsets(FbxRecordWriting& out, const FbxCharacterLink& link) {
    if (!link.mTemplateName.IsEmpty()) out.FieldS("NAME", link.mTemplateName.Buffer());
    const std::pair<const char*, const FbxVector4*> offsets[] = {
        {"T", &link.mOffsetT}, {"R", &link.mOffsetR}, {"S", &link.mOffsetS}, {"PARENTR", &link.mParentROffset}};
    for (const auto& [prefix, v] : offsets)
        for (int k = 0; k < 3; k++) out.FieldD((std::string(prefix) + "OFFSET" + (char)('X' + k)).c_str(), (*v)[k]);
}

void FbxWriteCharacterRotationSpace(FbxRecordWriting& out, const FbxCharacterLink& link) {
    out.Begin("ROTATIONSPACE");
    Field3(out, "PRE", link.mPreRotation);
    Field3(out, "POST", link.mPostRotation);
    out.FieldD("AXISLEN", link.mAxisLen);
    out.FieldI("ORDER", link.mRotOrder);
    const FbxLimits& l = link.mRLimits;
    out.FieldI("XMINENABLE", l.GetMinXActive() ? 1 : 0);
    out.FieldI("YMINENABLE", l.GetMinYActive() ? 1 : 0);
    out.FieldI("ZMINENABLE", l.GetMinZActive() ? 1 : 0);
    out.FieldI("XMAXENABLE", l.GetMaxXActive() ? 1 : 0);
    out.FieldI("YMAXENABLE", l.GetMaxYActive() ? 1 : 0);
    out.FieldI("ZMAXENABLE", l.GetMaxZActive() ? 1 : 0);
    Field3(out, "MIN", l.GetMin());
    Field3(out, "MAX", l.GetMax());
    out.End(true);
}

const std::vector<std::string>& FbxNewerCharacterSettingNames() {
    static const std::vector<std::string> names = {"RealisticShoulder",
                                                   "CollarStiffnessX",
                                                   "CollarStiffnessY",
                                                   "CollarStiffnessZ",
                                                   "ExtraCollarRatio",
                                                   "LeftLegMaxExtensionAngle",
                                                   "RightLegMaxExtensionAngle",
                                                   "LeftArmMaxExtensionAngle",
                                                   "RightArmMaxExtensionAngle",
                                                   "StretchStartArmsAndLegs",
                                                   "StretchStopArmsAndLegs",
                                                   "SnSScaleArmsAndLegs",
                                                   "SnSReachLeftWrist",
                                                   "SnSReachRightWrist",
                                                   "SnSReachLeftAnkle",
                                                   "SnSReachRightAnkle",
                                                   "SnSScaleSpine",
                                                   "SnSScaleSpineChildren",
                                                   "SnSSpineFreedom",
                                                   "SnSReachChestEnd",
                                                   "SnSScaleNeck",
                                                   "SnSNeckFreedom",
                                                   "SnSReachHead"};
    return names;
}

const std::vector<std::string>& Fbx6HiddenNames() {
    static const std::vector<std::string> names = [] {
        static const char* const rolls[] = {"LeftUpLegRoll", "LeftLegRoll",     "RightUpLegRoll", "RightLegRoll",
                                            "LeftArmRoll",   "LeftForeArmRoll", "RightArmRoll",   "RightForeArmRoll"};
        std::vector<std::string> out;
        auto three = [&](const std::string& n) {
            out.push_back(n);
            out.push_back(n + "Link");
            out.push_back(n + "Mode");
        };
        for (const char* r : rolls) three(std::string(r) + "Ex");
        for (const std::string& n : FbxNewerCharacterSettingNames()) out.push_back(n);
        for (int k = 1; k <= 5; k++)
            for (const char* r : rolls) three("Leaf" + std::string(r) + std::to_string(k));
        for (const char* n : {"LeftLegFullRollExtraction", "RightLegFullRollExtraction", "LeftArmFullRollExtraction",
                              "RightArmFullRollExtraction"})
            out.push_back(n);
        return out;
    }();
    return names;
}

const std::vector<std::string>& FbxLeafRollNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (int i = 0; i < FbxCharacter::GetCharacterGroupCount(3); i++)
            if (FbxCharacter::GetCharacterGroupVersionByElement(3, i) >= 2016500)
                out.push_back(FbxCharacter::GetCharacterGroupNameByElement(3, i));
        return out;
    }();
    return names;
}

FbxHiddenProperties::FbxHiddenProperties(FbxObject& object, const std::vector<std::string>& names) {
    for (const std::string& n : names) {
        FbxProperty p = object.FindProperty(n.c_str());
        if (p.IsValid() && !p.GetFlag(FbxPropertyFlags::eNotSavable)) {
            p.ModifyFlag(FbxPropertyFlags::eNotSavable, true);
            hidden_.push_back(p);
        }
    }
}

FbxHiddenProperties::~FbxHiddenProperties() {
    for (FbxProperty& p : hidden_) p.ModifyFlag(FbxPropertyFlags::eNotSavable, false);
}

namespace {

// Every node below the root, each before its children; without recursion, so
// that a deep chain read from a file cannot exhaust the stack.
void WritePoseNodeHierarchy(FbxRigRecordWriter& writer, FbxNode* root) {
    FbxRecordWriting& out = writer.out;
    std::vector<std::pair<FbxNode*, FbxNode*>> pending;
    for (int i = root->GetChildCount() - 1; i >= 0; i--) pending.push_back({root->GetChild(i), root});
    while (!pending.empty()) {
        auto [node, parent] = pending.back();
        pending.pop_back();
        out.Begin("PoseNode");
        out.FieldS("Node", node->GetName());
        out.FieldS("Parent", parent->GetName());
        for (const char* name : {"Lcl Translation", "Lcl Rotation", "Lcl Scaling"})
            writer.property(node->FindProperty(name));
        out.End(true);
        for (int i = node->GetChildCount() - 1; i >= 0; i--) pending.push_back({node->GetChild(i), node});
    }
}

bool WriteCharacterPose(FbxRigRecordWriter& writer, FbxCharacterPose& pose) {
    FbxRecordWriting& out = writer.out;
    if (!writer.header(&pose, "Pose", "CharacterPose")) return false;
    out.Begin("PoseScene");
    FbxScene* scene = pose.GetPoseScene();
    FbxCharacter* character = pose.GetCharacter();
    if (scene && character && scene->GetRootNode()) {
        FbxNode* root = scene->GetRootNode();
        const int n = scene->GetNodeCount();
        if (n >= 2) {
            out.FieldI("NbPoseNodes", n - 1);
            WritePoseNodeHierarchy(writer, root);
        }
        writer.definition(*character, scene);
    }
    out.End(true);
    out.End(true);
    return true;
}

// Older layouts hold the pose scene as an FBX 5 document inside the record.
bool WriteEmbeddedCharacterPose(FbxRigRecordWriter& writer, FbxCharacterPose& pose) {
    if (!pose.GetFbxManager() || !writer.header(&pose, "Pose", "CharacterPose")) return false;
    FbxWriteEmbeddedPoseScene(writer.out, pose);
    writer.out.End(true);
    return true;
}

}  // namespace

void FbxWriteEmbeddedPoseScene(FbxRecordWriting& out, FbxCharacterPose& pose) {
    out.Begin("PoseScene");
    FbxManager* manager = pose.GetFbxManager();
    if (FbxScene* scene = pose.GetPoseScene(); scene && manager) FbxWritePoseSceneContent(out, pose);
    out.End(true);
}

bool FbxWritePoseSceneContent(FbxRecordWriting& out, FbxCharacterPose& pose) {
    FbxManager* manager = pose.GetFbxManager();
    FbxScene* scene = pose.GetPoseScene();
    if (!scene || !manager) return false;
    // Without media, animation, gobos or global settings; the nested
    // writer's failures stay with it.
    FbxIOSettings settings;
    for (const char* name :
         {"Model", "Material", "Texture", "Shape", "Gobo", "Pivot", "Animation", "Global_Settings", "EMBEDDED"})
        settings.SetBoolProp((std::string("Export|AdvOptGrp|Fbx|") + name).c_str(), false);
    FbxExporter* exporter = FbxExporter::Create(manager, "");
    exporter->SetIOSettings(&settings);
    const bool written = exporter->WriteEmbeddedFbx5(scene, &out.io);
    exporter->Destroy();
    return written;
}

bool FbxRigRecordIncluded(const FbxObject* object, const std::function<bool(const char* option, bool def)>& option) {
    if (FbxCast<FbxCharacterPose>(object) || FbxCast<FbxCharacter>(object))
        return option("Export|AdvOptGrp|Fbx|Character", true);
    if (FbxCast<FbxConstraint>(object)) return option("Export|AdvOptGrp|Fbx|Constraint", true);
    return true;
}

bool FbxWriteRigRecord(FbxRigRecordWriter& writer, FbxObject* object, bool* skipped) {
    if (skipped) *skipped = false;
    FbxRecordWriting& out = writer.out;
    auto skip = [&]() {
        if (skipped) *skipped = true;
        return false;
    };
    if (!FbxRigRecordIncluded(object, writer.option)) return skip();
    if (FbxCharacterPose* pose = FbxCast<FbxCharacterPose>(object)) {
        if (writer.file_version < 7300) return WriteEmbeddedCharacterPose(writer, *pose);
        return WriteCharacterPose(writer, *pose);
    }
    if (FbxControlSetPlug* plug = FbxCast<FbxControlSetPlug>(object)) {
        if (!writer.header(plug, "ControlSetPlug", "ControlSetPlug")) return false;
        out.FieldS("Type", "ControlSetPlug");
        out.FieldI("MultiLayer", 0);
        writer.properties(plug);
        out.End(true);
        return true;
    }
    FbxConstraint* constraint = FbxCast<FbxConstraint>(object);
    if (!constraint) return false;
    FbxCharacter* character = FbxCast<FbxCharacter>(constraint);
    const char* type = constraint->GetTypeName();
    if (!writer.header(constraint, "Constraint", type)) return false;
    out.FieldS("Type", type);
    out.FieldI("MultiLayer", 0);
    if (character) {
        writer.properties(character);
        writer.definition(*character, character->GetScene());
    } else {
        writer.properties(constraint);
    }
    out.End(true);
    return true;
}

}  // namespace fbxsdk
