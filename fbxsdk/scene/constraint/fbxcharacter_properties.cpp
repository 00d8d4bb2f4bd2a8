// The character's solver and retargeting settings and the table that pairs
// the parameter names of older files with them.
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "fbxsdk/scene/constraint/fbxcharacter.h"
#include "fbxsdk/scene/fbxscene_internal.h"

namespace fbxsdk {

namespace {

constexpr int kAnim = FbxPropertyFlags::eAnimatable;

using Names = std::initializer_list<const char*>;
const Names kPosture = {"Biped", "Quadruped"};
const Names kOffAutoUser = {"Off", "Auto", "User"};
const Names kAutoUser = {"Auto", "User"};
const Names kRollExtraction = {"Relative", "Absolute"};
const Names kFloorPivot = {"Auto", "Ankle", "Toes"};
const Names kHipsTranslation = {"World Rigid", "Body Rigid"};
const Names kFootContact = {"Normal", "Ankle", "ToeBase", "Hoof"};
const Names kHandContact = {"Normal", "Wrist", "FingerBase", "Hoof"};
const Names kFingerContact = {"Sticky", "Spread", "Sticky & Spread"};
const Names kContactBehaviour = {"Never Sync", "Sync On Key", "Always Sync"};

const char* const kRolls[] = {"LeftUpLegRoll", "LeftLegRoll",     "RightUpLegRoll", "RightLegRoll",
                              "LeftArmRoll",   "LeftForeArmRoll", "RightArmRoll",   "RightForeArmRoll"};
const char* const kTipFingers[] = {"Thumb", "Index", "Middle", "Ring", "Pinky", "ExtraFinger"};
const char* const kTipLimbs[] = {"LeftHand", "RightHand", "LeftFoot", "RightFoot"};
const char* const kReach[] = {"ReachActorLeftAnkle",
                              "ReachActorRightAnkle",
                              "ReachActorLeftKnee",
                              "ReachActorRightKnee",
                              "ReachActorChest",
                              "ReachActorHead",
                              "ReachActorLeftWrist",
                              "ReachActorRightWrist",
                              "ReachActorLeftElbow",
                              "ReachActorRightElbow",
                              "ReachActorLeftFingerBase",
                              "ReachActorRightFingerBase",
                              "ReachActorLeftToesBase",
                              "ReachActorRightToesBase",
                              "ReachActorLeftFingerBaseRotation",
                              "ReachActorRightFingerBaseRotation",
                              "ReachActorLeftToesBaseRotation",
                              "ReachActorRightToesBaseRotation",
                              "ReachActorLeftAnkleRotation",
                              "ReachActorRightAnkleRotation",
                              "ReachActorHeadRotation",
                              "ReachActorLeftWristRotation",
                              "ReachActorRightWristRotation",
                              "ReachActorChestRotation",
                              "ReachActorLowerChestRotation"};
const char* const kCtrl[] = {"CtrlPullLeftToeBase",
                             "CtrlPullLeftFoot",
                             "CtrlPullLeftKnee",
                             "CtrlPullRightToeBase",
                             "CtrlPullRightFoot",
                             "CtrlPullRightKnee",
                             "CtrlPullLeftFingerBase",
                             "CtrlPullLeftHand",
                             "CtrlPullLeftElbow",
                             "CtrlPullRightFingerBase",
                             "CtrlPullRightHand",
                             "CtrlPullRightElbow",
                             "CtrlChestPullLeftHand",
                             "CtrlChestPullRightHand",
                             "CtrlPullHead",
                             "CtrlResistHipsPosition",
                             "CtrlEnforceGravity",
                             "CtrlResistHipsOrientation",
                             "CtrlResistChestPosition",
                             "CtrlResistChestOrientation",
                             "CtrlResistLeftCollar",
                             "CtrlResistRightCollar",
                             "CtrlResistLeftKnee",
                             "CtrlResistMaximumExtensionLeftKnee",
                             "CtrlResistCompressionFactorLeftKnee",
                             "CtrlResistRightKnee",
                             "CtrlResistMaximumExtensionRightKnee",
                             "CtrlResistCompressionFactorRightKnee",
                             "CtrlResistLeftElbow",
                             "CtrlResistMaximumExtensionLeftElbow",
                             "CtrlResistCompressionFactorLeftElbow",
                             "CtrlResistRightElbow",
                             "CtrlResistMaximumExtensionRightElbow",
                             "CtrlResistCompressionFactorRightElbow",
                             "CtrlSpineStiffness",
                             "CtrlNeckStiffness"};
const char* const kSnS[] = {"SnSScaleArmsAndLegs", "SnSReachLeftWrist", "SnSReachRightWrist",    "SnSReachLeftAnkle",
                            "SnSReachRightAnkle",  "SnSScaleSpine",     "SnSScaleSpineChildren", "SnSSpineFreedom",
                            "SnSReachChestEnd",    "SnSScaleNeck",      "SnSNeckFreedom",        "SnSReachHead"};

// The property set-up of one character (or of the class defaults).
struct Declare {
    FbxObject* o;
    bool force;
    FbxProperty Ref(const char* name) { return FbxDeclareReference(o, name, force); }
    FbxProperty Int(const char* name, int v) { return FbxDeclareProperty(o, "Integer", name, v, force); }
    FbxProperty Bool(const char* name, bool v, int flags = 0) {
        return FbxDeclareProperty(o, "Bool", name, v, force, flags);
    }
    FbxProperty Number(const char* name, double v, int flags = kAnim) {
        return FbxDeclareProperty(o, "Number", name, v, force, flags);
    }
    FbxProperty Vector(const char* name) {
        return FbxDeclareProperty(o, "Vector", name, FbxDouble3(0, 0, 0), force, kAnim);
    }
    // Value names are appended on every run; the core refuses duplicates.
    FbxProperty Enum(const char* name, int v, Names values) {
        FbxProperty p = FbxDeclareProperty(o, "Enum", name, v, force);
        for (const char* value : values) p.AddEnumValue(value);
        return p;
    }
};

std::string Cat(const char* a, const char* b) { return std::string(a) + b; }

}  // namespace

void FbxCharacter::ConstructProperties(bool force) {
    FbxConstraint::ConstructProperties(force);
    Declare d{this, force};
    SourceObject = d.Ref("SourceObject");
    DestinationObject = d.Ref("DestinationObject");
    Actor = d.Ref("Actor");
    CharacterProperty = d.Ref("Character");
    ControlSetProperty = d.Ref("ControlSet");
    d.Int("PullIterationCount", 10);
    d.Enum("Posture", 0, kPosture);
    d.Bool("ForceActorSpace", false);
    const std::pair<const char*, double> compensations[] = {{"ScaleCompensation", 100.0},
                                                            {"HipsHeightCompensation", 0.0},
                                                            {"AnkleHeightCompensation", 0.0},
                                                            {"AnkleProximityCompensation", 0.0}};
    for (const auto& [name, value] : compensations) {
        d.Number(name, value);
        d.Enum(Cat(name, "Mode").c_str(), 1, kOffAutoUser);
    }
    d.Number("MassCenterCompensation", 80.0);
    d.Bool("ApplyLimits", false);
    for (const char* name : {"ChestReduction", "CollarReduction", "NeckReduction", "HeadReduction"})
        d.Number(name, 0.0);
    for (const char* name : kReach) {
        const bool ankle = std::strstr(name, "Ankle") != nullptr;
        d.Number(name, ankle ? 100.0 : 0.0);
    }
    d.Vector("HipsTOffset");
    d.Vector("ChestTOffset");
    const double roll_defaults[] = {0.0, 60.0, 0.0, 60.0, 0.0, 0.0, 0.0, 0.0};
    for (int k = 0; k < 8; k++) {
        d.Number(kRolls[k], roll_defaults[k]);
        d.Bool(Cat(kRolls[k], "Mode").c_str(), true);
    }
    const double roll_ex_defaults[] = {40.0, 80.0, 40.0, 80.0, 40.0, 40.0, 40.0, 40.0};
    for (int k = 0; k < 8; k++) {
        const std::string name = Cat(kRolls[k], "Ex");
        d.Number(name.c_str(), roll_ex_defaults[k]);
        d.Bool((name + "Mode").c_str(), true);
    }
    for (int n = 1; n <= 5; n++)
        for (const char* roll : kRolls) {
            const std::string name = "Leaf" + std::string(roll) + std::to_string(n);
            d.Number(name.c_str(), 50.0);
            d.Bool((name + "Mode").c_str(), true);
        }
    for (const char* name : {"LeftLegFullRollExtraction", "RightLegFullRollExtraction", "LeftArmFullRollExtraction",
                             "RightArmFullRollExtraction"})
        d.Number(name, 0.0);
    d.Enum("RollExtractionMode", 0, kRollExtraction);
    d.Bool("FootFloorContact", false);
    d.Bool("FootAutomaticToes", false);
    d.Enum("FootFloorPivot", 0, kFloorPivot);
    const std::pair<const char*, double> foot[] = {
        {"FootBottomToAnkle", 0.0}, {"FootBackToAnkle", 4.5}, {"FootMiddleToAnkle", 13.0}, {"FootFrontToMiddle", 7.0},
        {"FootInToAnkle", 5.0},     {"FootOutToAnkle", 5.0},  {"FootContactSize", 100.0}};
    for (const auto& [name, value] : foot) d.Number(name, value, 0);
    d.Number("FootContactStiffness", 0.0);
    d.Number("FootFingerContactRollStiffness", 0.0);
    d.Bool("HandFloorContact", false);
    d.Bool("HandAutomaticFingers", false);
    d.Enum("HandFloorPivot", 0, kFloorPivot);
    const std::pair<const char*, double> hand[] = {
        {"HandBottomToWrist", 0.0}, {"HandBackToWrist", 4.5}, {"HandMiddleToWrist", 13.0}, {"HandFrontToMiddle", 7.0},
        {"HandInToWrist", 5.0},     {"HandOutToWrist", 5.0},  {"HandContactSize", 100.0}};
    for (const auto& [name, value] : hand) d.Number(name, value, 0);
    d.Number("HandContactStiffness", 0.0);
    d.Number("HandFingerContactRollStiffness", 0.0);
    for (int k = 0; k < 36; k++) {
        const std::string name = kCtrl[k];
        double v = 0.0;
        if (name == "CtrlPullLeftHand" || name == "CtrlPullRightHand") v = 100.0;
        if (name == "CtrlEnforceGravity") v = 60.0;
        if (k >= 20 && k <= 33) v = 50.0;
        d.Number(kCtrl[k], v);
    }
    d.Bool("MirrorMode", false);
    d.Number("ShoulderCorrection", 0.0);
    for (const char* name : {"LeftKneeKillPitch", "RightKneeKillPitch", "LeftElbowKillPitch", "RightElbowKillPitch"})
        d.Bool(name, false);
    d.Enum("HipsTranslationMode", 0, kHipsTranslation);
    d.Bool("WriteReference", false);
    d.Bool("SyncMode", false, FbxPropertyFlags::eHidden);
    d.Number("Damping", 0.0);
    d.Number("OrientationDamping", 0.0);
    d.Enum("OrientationDampingMode", 1, kOffAutoUser);
    d.Number("DisplacementDamping", 0.0);
    d.Enum("DisplacementDampingMode", 1, kOffAutoUser);
    for (const char* name :
         {"DisplacementMemory", "HipsDisplacementDamping", "AnkleDisplacementDamping", "WristDisplacementDamping"}) {
        d.Number(name, 0.0);
        d.Enum(Cat(name, "Mode").c_str(), 0, kAutoUser);
    }
    d.Number("Stabilization", 0.0);
    struct Stabilization {
        const char* name;
        bool off_auto_user;
        int mode;
    };
    const Stabilization stabilizations[] = {{"AnkleStabilizationTime", false, 0},
                                            {"AnkleStabilizationPerimeter", false, 0},
                                            {"AnkleStabilizationAngularPerimeter", true, 1},
                                            {"AnkleStabilizationFloorProximity", true, 1},
                                            {"AnkleStabilizationDamping", true, 0},
                                            {"AnkleStabilizationRecoveryTime", true, 1}};
    for (const Stabilization& s : stabilizations) {
        d.Number(s.name, 0.0);
        d.Enum(Cat(s.name, "Mode").c_str(), s.mode, s.off_auto_user ? kOffAutoUser : kAutoUser);
    }
    for (const char* limb : kTipLimbs)
        for (const char* finger : kTipFingers) d.Number((std::string(limb) + finger + "Tip").c_str(), 0.5, 0);
    d.Bool("FingerSolving", true);
    d.Bool("FootFingerContact", false);
    d.Enum("FootContactType", 0, kFootContact);
    d.Enum("FootFingerContactMode", 1, kFingerContact);
    d.Bool("HandFingerContact", false);
    d.Enum("HandContactType", 0, kHandContact);
    d.Enum("HandFingerContactMode", 1, kFingerContact);
    d.Enum("ContactBehaviour", 0, kContactBehaviour);
    d.Number("HikVersion", 1.0, 0);
    Characterize = d.Bool("Characterize", true);
    LockXForm = d.Bool("LockXForm", false, FbxPropertyFlags::eNotSavable);
    LockPick = d.Bool("LockPick", false, FbxPropertyFlags::eNotSavable);
    const std::pair<const char*, double> tail[] = {{"RealisticShoulder", 0.0},
                                                   {"CollarStiffnessX", 0.0},
                                                   {"CollarStiffnessY", 0.0},
                                                   {"CollarStiffnessZ", 0.0},
                                                   {"ExtraCollarRatio", 50.0},
                                                   {"LeftLegMaxExtensionAngle", 180.0},
                                                   {"RightLegMaxExtensionAngle", 180.0},
                                                   {"LeftArmMaxExtensionAngle", 180.0},
                                                   {"RightArmMaxExtensionAngle", 180.0},
                                                   {"StretchStartArmsAndLegs", 90.0},
                                                   {"StretchStopArmsAndLegs", 110.0}};
    for (const auto& [name, value] : tail) d.Number(name, value);
    for (const char* name : kSnS) {
        const bool freedom = std::strstr(name, "Freedom") != nullptr;
        d.Number(name, freedom ? 10.0 : 0.0);
    }
}

// ---------------------------------------------------------------------------
// The parameter table of older files

namespace {

struct PropertyInfo {
    std::string name;
    std::string mode;   // empty: none
    std::string value;  // empty: none
    int component;
    int unit;
};

std::vector<PropertyInfo> BuildInfo() {
    std::vector<PropertyInfo> t;
    // The external name is the value property's unless told otherwise.
    auto value = [&](const std::string& name, int unit) { t.push_back({name, "", name, 0, unit}); };
    auto with_mode = [&](const std::string& name, int unit) { t.push_back({name, name + "Mode", name, 0, unit}); };
    auto mode_only = [&](const std::string& name, int unit) { t.push_back({name, name, "", 0, unit}); };
    value("PullIterationCount", 6);
    value("Posture", 5);
    mode_only("ForceActorSpace", 0);
    with_mode("ScaleCompensation", 6);
    for (const char* n : {"HipsHeightCompensation", "AnkleHeightCompensation", "AnkleProximityCompensation"})
        with_mode(n, 3);
    value("MassCenterCompensation", 6);
    mode_only("ApplyLimits", 0);
    for (const char* n : {"ChestReduction", "CollarReduction", "NeckReduction", "HeadReduction"}) value(n, 1);
    for (const char* n : {"FootContactStiffness", "HandContactStiffness", "FootFingerContactRollStiffness",
                          "HandFingerContactRollStiffness"})
        t.push_back({std::string("Param") + n, "", n, 0, 1});
    // The base pairs of the reach names come right side first.
    static const int reach_order[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 10, 13, 12, 15, 14, 17, 16};
    for (int k : reach_order) value(kReach[k], 1);
    t.push_back({"ReachActorLeftAnkleRotationRotation", "", "ReachActorLeftAnkleRotation", 0, 1});
    for (int k = 19; k < 25; k++) value(kReach[k], 1);
    for (const char* v : {"HipsTOffset", "ChestTOffset"})
        for (int c = 0; c < 3; c++) t.push_back({std::string(v) + (char)('X' + c), "", v, c, 3});
    for (const char* r : kRolls) with_mode(Cat(r, "Ex"), 1);
    for (const char* r : kRolls) with_mode(r, 1);
    t.push_back({"FloorContact", "FootFloorContact", "FootFloorContact", 0, 0});
    t.push_back({"AutomaticToes", "FootAutomaticToes", "", 0, 0});
    value("RollExtractionMode", 5);
    t.push_back({"FloorPivot", "", "FootFloorPivot", 0, 5});
    for (const char* n : {"FootBottomToAnkle", "FootBackToAnkle", "FootMiddleToAnkle", "FootFrontToMiddle",
                          "FootInToAnkle", "FootOutToAnkle"})
        value(n, 3);
    t.push_back({"ContactSize", "", "FootContactSize", 0, 6});
    t.push_back({"HandFloorContact", "HandFloorContact", "HandFloorContact", 0, 0});
    t.push_back({"AutomaticFingers", "HandAutomaticFingers", "", 0, 0});
    value("HandFloorPivot", 5);
    for (const char* n : {"HandBottomToWrist", "HandBackToWrist", "HandMiddleToWrist", "HandFrontToMiddle",
                          "HandInToWrist", "HandOutToWrist", "HandContactSize"})
        value(n, 3);
    for (const char* limb : kTipLimbs)
        for (const char* finger : kTipFingers) value(std::string(limb) + finger + "Tip", 3);
    mode_only("FingerSolving", 0);
    t.push_back({"FootFingerContact", "FootFingerContact", "FootFingerContact", 0, 0});
    value("FootContactType", 5);
    value("FootFingerContactMode", 5);
    t.push_back({"HandFingerContact", "HandFingerContact", "HandFingerContact", 0, 0});
    value("HandContactType", 5);
    value("HandFingerContactMode", 5);
    for (int k = 0; k < 34; k++) value(kCtrl[k], 1);
    t.push_back({"ParamCtrlSpineStiffness", "", "CtrlSpineStiffness", 0, 1});
    t.push_back({"ParamCtrlNeckStiffness", "", "CtrlNeckStiffness", 0, 1});
    t.push_back({"Mirror", "MirrorMode", "", 0, 0});
    value("ShoulderCorrection", 1);
    for (const char* n : {"LeftKneeKillPitch", "RightKneeKillPitch", "LeftElbowKillPitch", "RightElbowKillPitch"})
        mode_only(n, 0);
    value("HipsTranslationMode", 5);
    mode_only("WriteReference", 0);
    mode_only("SyncMode", 0);
    value("Damping", 6);
    t.push_back({"Orientation", "OrientationDampingMode", "OrientationDamping", 0, 2});
    t.push_back({"Displacement", "DisplacementDampingMode", "DisplacementDamping", 0, 6});
    with_mode("DisplacementMemory", 2);
    for (const char* n : {"HipsDisplacementDamping", "AnkleDisplacementDamping", "WristDisplacementDamping"})
        with_mode(n, 6);
    value("Stabilization", 6);
    const std::pair<const char*, int> stabilizations[] = {{"AnkleStabilizationTime", 2},
                                                          {"AnkleStabilizationPerimeter", 3},
                                                          {"AnkleStabilizationAngularPerimeter", 4},
                                                          {"AnkleStabilizationFloorProximity", 3},
                                                          {"AnkleStabilizationDamping", 2},
                                                          {"AnkleStabilizationRecoveryTime", 2}};
    for (const auto& [n, unit] : stabilizations) with_mode(n, unit);
    value("ContactBehaviour", 0);
    t.push_back({"ShoulderCorrection", "", "RealisticShoulder", 0, 6});
    for (const char* n : {"CollarStiffnessX", "CollarStiffnessY", "CollarStiffnessZ"}) value(n, 6);
    value("ExtraCollarRatio", 1);
    for (const char* n : {"LeftLegMaxExtensionAngle", "RightLegMaxExtensionAngle", "LeftArmMaxExtensionAngle",
                          "RightArmMaxExtensionAngle", "StretchStartArmsAndLegs", "StretchStopArmsAndLegs"})
        value(n, 6);
    for (const char* n : kSnS) value(n, 1);
    for (int n = 1; n <= 5; n++)
        for (const char* r : kRolls) with_mode("Leaf" + std::string(r) + std::to_string(n), 1);
    for (const char* n : {"LeftLegFullRollExtraction", "RightLegFullRollExtraction", "LeftArmFullRollExtraction",
                          "RightArmFullRollExtraction"})
        value(n, 1);
    return t;
}

const std::vector<PropertyInfo>& Info() {
    static const std::vector<PropertyInfo> info = BuildInfo();
    return info;
}

const char* OrNull(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

}  // namespace

int FbxCharacter::GetPropertyInfoCount() { return (int)Info().size(); }

void FbxCharacter::GetPropertyInfo(int index, const char*& value_property, const char*& mode_property,
                                   const char*& mode_property2, int& unit_kind, int& component, const char*& name) {
    const PropertyInfo& row = Info().at((size_t)index);
    value_property = OrNull(row.value);
    mode_property = mode_property2 = OrNull(row.mode);
    unit_kind = row.unit;
    component = row.component;
    name = row.name.c_str();
}

bool FbxCharacter::GetParameterInfo(int index, const char*& name, const char*& mode_property,
                                    const char*& value_property, int& component, int& unit_kind) {
    if (index < 0 || index >= GetParameterCount()) return false;
    const PropertyInfo& row = Info()[(size_t)index];
    name = row.name.c_str();
    mode_property = OrNull(row.mode);
    value_property = OrNull(row.value);
    component = row.component;
    unit_kind = row.unit;
    return true;
}

void FbxCharacter::FindPropertyInfoByName(const char* name, const char*& value_property, const char*& mode_property,
                                          int& unit_kind, int& component) {
    if (!name) return;
    for (const PropertyInfo& row : Info())
        if (row.name == name) {
            value_property = OrNull(row.value);
            mode_property = OrNull(row.mode);
            unit_kind = row.unit;
            component = row.component;
            return;
        }
}

}  // namespace fbxsdk
