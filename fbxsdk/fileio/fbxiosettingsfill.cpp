// The option groups of the built-in readers and writers. A filler runs once
// per registry entry of its plug-in, so the fillers shared by several
// entries (the FBX export options of six writer entries, the Motion_Base
// groups of the motion formats) return when their group already exists.
#include "fbxsdk/fileio/fbxiopluginregistry.h"
#include "fbxsdk/fileio/fbxiosettings.h"

namespace fbxsdk {

namespace {

const char* const kImportRoot = "Import|AdvOptGrp";
const char* const kImportFormats = "Import|AdvOptGrp|FileFormat";
const char* const kExportRoot = "Export|AdvOptGrp";
const char* const kExportFormats = "Export|AdvOptGrp|FileFormat";

// Flags of an option: visible, savable, enabled.
struct Flags {
    bool visible = true, savable = true, enabled = true;
};
constexpr Flags kVSE{true, true, true};
constexpr Flags kVE{true, false, true};
constexpr Flags kE{false, false, true};

struct Group {
    FbxIOSettings* settings;
    FbxIOProperty* group;
    Flags flags;

    explicit operator bool() const { return group != nullptr; }
    FbxIOProperty* Bool(const char* name, const char* label, bool value) const {
        return settings->AddPropertyT(group, name, FbxBoolDT(), label, value, flags.visible, flags.savable,
                                      flags.enabled);
    }
    FbxIOProperty* Int(const char* name, const char* label, int value) const {
        return settings->AddPropertyT(group, name, FbxIntDT(), label, value, flags.visible, flags.savable,
                                      flags.enabled);
    }
    FbxIOProperty* Number(const char* name, const char* label, double value) const {
        return settings->AddPropertyT(group, name, FbxDoubleDT(), label, value, flags.visible, flags.savable,
                                      flags.enabled);
    }
    FbxIOProperty* Text(const char* name, const char* label) const {
        return settings->AddPropertyT(group, name, FbxStringDT(), label, FbxString(), flags.visible, flags.savable,
                                      flags.enabled);
    }
    FbxIOProperty* Time(const char* name, const char* label) const {
        return settings->AddPropertyT(group, name, FbxTimeDT(), label, FbxTime(0), flags.visible, flags.savable,
                                      flags.enabled);
    }
    FbxIOProperty* Enum(const char* name, const char* label, const char* type = "Enum") const {
        return settings->AddPropertyT(group, name, FbxGetDataTypeFromName(type), label, 0, flags.visible, flags.savable,
                                      flags.enabled);
    }
};

// Adds a group under a parent path; an invalid group (null) when the parent
// is missing or, for a guarded group, when the group exists already.
Group AddGroup(FbxIOSettings* settings, const char* parent_path, const char* name, const char* label, Flags group_flags,
               bool guarded, Flags option_flags = kVSE) {
    if (!settings) return {settings, nullptr, option_flags};
    const std::string path = std::string(parent_path) + "|" + name;
    if (guarded && settings->GetProperty(path.c_str())) return {settings, nullptr, option_flags};
    FbxIOProperty* parent = settings->GetProperty(parent_path);
    if (!parent) return {settings, nullptr, option_flags};
    FbxIOProperty* group = settings->AddPropertyGroup(parent, name, FbxStringDT(), label, group_flags.visible,
                                                      group_flags.savable, group_flags.enabled);
    return {settings, group, option_flags};
}

// Appends the items of a null-terminated list, up to its null or an empty
// text; with unique, an item the option holds (ignoring case) is skipped.
void AddItems(FbxIOProperty* option, const char* const* items, bool unique) {
    if (!option || !items) return;
    for (int i = 0; items[i] && *items[i]; i++)
        if (!unique || !FbxIOSettings::HasEnumItem(option, items[i])) option->AddEnumValue(items[i]);
}

const char* const* InfoList(FbxIOInfoProc info, int request) {
    return static_cast<const char* const*>(info(request, 0));
}

}  // namespace

void FillMotionBaseImportOptions(FbxIOSettings* settings) {
    Group g = AddGroup(settings, kImportFormats, "Motion_Base", "Motion_Base", kVSE, true);
    if (!g) return;
    g.Time("MotionStart", "Frame Start");
    g.Int("MotionFrameCount", "Frame Count", 0);
    g.Number("MotionFrameRate", "Frame Rate", 0.0);
    g.Bool("MotionActorPrefix", "Actor Prefix", true);
    g.Bool("MotionRenameDuplicateNames", "Rename Duplicate Names", true);
    g.Bool("MotionExactZeroAsOccluded", "Exact Zero As Occluded", true);
    g.Bool("MotionSetOccludedToLastValidPos", "Set Occluded To Last Valid Pos", true);
    g.Bool("MotionAsOpticalSegments", "As Optical Segments", true);
    g.Bool("MotionASFSceneOwned", "ASF Scene Owned", true);
    g.Int("MotionUpAxisUsedInFile", "Up Axis Used in File", 3);
}

void FillMotionBaseExportOptions(FbxIOSettings* settings) {
    Group g = AddGroup(settings, kExportFormats, "Motion_Base", "Motion_Base", kVSE, true);
    if (!g) return;
    g.Time("MotionStart", "Frame Start");
    g.Int("MotionFrameCount", "Frame Count", 0);
    g.Bool("MotionFromGlobalPosition", "From Global Position", true);
    g.Number("MotionFrameRate", "Frame Rate", FbxTime::GetFrameRate(FbxTime::GetGlobalTimeMode()));
    g.Bool("MotionGapsAsValidData", "Gaps As Valid Data", false);
    g.Bool("MotionC3DRealFormat", "C3d Real Format", false);
    g.Bool("MotionASFSceneOwned", "ASF Scene Owned", true);
}

void FillMax3dsImportOptions(FbxIOSettings* settings) {
    Group g = AddGroup(settings, kImportFormats, "Max_3ds", "3zi Vir", kVSE, false);
    if (!g) return;
    static const char* const options[][2] = {{"ReferenceNode", "Reference node"},
                                             {"Texture", "Texture"},
                                             {"Material", "Material"},
                                             {"Animation", "Animation"},
                                             {"Mesh", "Mesh"},
                                             {"Light", "Light"},
                                             {"Camera", "Camera"},
                                             {"AmbientLight", "Ambien light"},
                                             {"Rescaling", "Rescaling light"},
                                             {"Filter", "Filter"},
                                             {"Smoothgroup", "Smoothgroup"}};
    for (const auto& o : options) g.Bool(o[0], o[1], true);
}

void FillColladaExportOptions(FbxIOSettings* settings) {
    Group g = AddGroup(settings, kExportRoot, "Collada", "Collada", kVSE, false);
    if (!g) return;
    g.Bool("Triangulate", "Triangulate", true);
    g.Bool("SingleMatrix", "Single Matrix", true);
    g.Number("FrameRate", "Frame Rate", 30.0);
    g.group->ModifyFlag(FbxPropertyFlags::eHidden, true);
}

void FillDxfImportOptions(FbxIOSettings* settings) {
    Group g = AddGroup(settings, kImportRoot, "Dxf", "Dxf", kVSE, false);
    if (!g) return;
    g.group->ModifyFlag(FbxPropertyFlags::eHidden, true);
    g.Bool("WeldVertices", "Weld Vertices", true);
    static const char* const derivations[] = {"By layer", "By entity", "By block", nullptr};
    AddItems(g.Enum("ObjectDerivation", "Object Derivation"), derivations, true);
    g.Bool("ReferenceNode", "Reference Node", true);
}

void FillDxfExportOptions(FbxIOSettings* settings) {
    Group g = AddGroup(settings, kExportRoot, "Dxf", "Dxf", kVSE, false);
    if (!g) return;
    g.group->ModifyFlag(FbxPropertyFlags::eHidden, true);
    g.Bool("Deformation", "Deformed Models", true);
    g.Bool("Triangulate", "Triangulate", true);
}

void FillFbxImportOptions(FbxIOSettings* settings) {
    Group g = AddGroup(settings, kImportFormats, "Fbx", "Fbx", kVSE, true, kE);
    if (!g) return;
    g.Text("Current_Take_Name", "Current Take Name");
    static const char* const masks[][2] = {{"Model", "Model"},
                                           {"LayerElementNormal", "LayerElement Normal"},
                                           {"LayerElementBinormal", "LayerElement Binormal"},
                                           {"LayerElementTangent", "LayerElement Tangent"},
                                           {"LayerElementVertexColor", "LayerElement Vertex Color"},
                                           {"LayerElementPolygroup", "LayerElement Polygon Groups"},
                                           {"LayerElementSmoothing", "LayerElement Smoothing Groups"},
                                           {"LayerElementUserData", "LayerElement User Data"},
                                           {"LayerElementVisibility", "LayerElement Visibility"},
                                           {"LayerElementEdgeCrease", "LayerElement Edges Crease"},
                                           {"LayerElementVertexCrease", "LayerElement Vertices Crease"},
                                           {"LayerElementHole", "LayerElement Holes"},
                                           {"Texture", "Texture"},
                                           {"Material", "Material"},
                                           {"Link", "Link"},
                                           {"Shape", "Shape"},
                                           {"Gobo", "Gobo"},
                                           {"Audio", "Audio"},
                                           {"Animation", "Animation"},
                                           {"Character", "Character"},
                                           {"Global_Settings", "Global Settings"},
                                           {"Pivot", "Pivot"}};
    for (const auto& m : masks) g.Bool(m[0], m[1], true);
    g.Bool("Merge_Layer_and_Timewarp", "Merge Layer and Timewarp", false);
    g.Bool("Template", "Template", false);
    g.Bool("Constraint", "Constraint", true);
    g.Bool("ExtractEmbeddedData", "ExtractEmbeddedData", true);
    g.Bool("CalculateLegacyShapeNormal", "CalculateLegacyShapeNormal", true);
    g.Bool("Password_Enable", "Password Enable", false);
    g.Text("Password", "Password");
    static const char* const counts[][2] = {{"Model_Count", "Model Count"},           {"Device_Count", "Device Count"},
                                            {"Character_Count", "Character Count"},   {"Actor_Count", "Actor Count"},
                                            {"Constraint_Count", "Constraint Count"}, {"Media_Count", "Media Count"}};
    for (const auto& c : counts) g.Int(c[0], c[1], 0);
    g.Bool("RelaxedFbxCheck", "RelaxedFbxCheck", false);
    g.Bool("KeepProducerCamSrcObj", "KeepProducerCamSrcObj", false);
}

void FillFbxExportOptions(FbxIOSettings* settings) {
    Group g = AddGroup(settings, kExportRoot, "Fbx", "FBX File Format", kVSE, true);
    if (!g) return;
    // "Binary" and "ASCII" are added as they are, without the unique check.
    FbxIOProperty* ascii = g.Enum("AsciiFbx", "Type");
    if (ascii) {
        ascii->AddEnumValue("Binary");
        ascii->AddEnumValue("ASCII");
    }
    FbxIOProperty* versions = g.Enum("ExportFileVersion", "Version", "Alias");
    Group hidden{settings, g.group, kE};
    FbxIOProperty* labels = hidden.Enum("VersionsUIAlias", "Labels");
    FbxIOProperty* descriptions = hidden.Enum("VersionsCompDescriptions", "Desc");
    for (FbxIOInfoProc info : {&GetFbx7WriterInfo, &GetFbx6WriterInfo}) {
        AddItems(versions, InfoList(info, FbxIOPluginRegistry::eInfoVersions), true);
        AddItems(labels, InfoList(info, FbxIOPluginRegistry::eInfoUILabels), true);
        AddItems(descriptions, InfoList(info, FbxIOPluginRegistry::eInfoCompatibleDescriptions), true);
    }
    static const char* const masks[][2] = {
        {"Model", "Model"},         {"Texture", "Texture"},     {"Material", "Material"},
        {"Shape", "Shape"},         {"Gobo", "Gobo"},           {"Audio", "Audio"},
        {"Animation", "Animation"}, {"Character", "Character"}, {"Global_Settings", "Global settings"},
        {"Pivot", "Pivot"}};
    for (const auto& m : masks) hidden.Bool(m[0], m[1], true);
    hidden.Bool("Template", "Template", false);
    hidden.Bool("Constraint", "Constraint", true);
    hidden.Bool("EMBEDDED", "Embedded", false);
    hidden.Bool("Password_Enable", "Password Enable", false);
    hidden.Text("Password", "Password");
    hidden.Bool("COLLAPSE EXTERNALS", "Collapse Externals", true);
    hidden.Bool("Compress_Arrays", "Compress Arrays", true);
    hidden.Int("Compress_Level", "Compress Level", 1);
    hidden.Int("Compress_Minsize", "Compress MinSize", 1024);
    hidden.Text("Embedded_Skipped_Properties", "Skipped Properties");
}

void FillObjImportOptions(FbxIOSettings* settings) {
    Group g = AddGroup(settings, kImportFormats, "Obj", "Obj", kVSE, false);
    if (g) g.Bool("ReferenceNode", "Reference Node", true);
}

void FillObjExportOptions(FbxIOSettings* settings) {
    Group g = AddGroup(settings, kExportFormats, "Obj", "Obj", kVSE, false);
    if (!g) return;
    g.Bool("Triangulate", "Triangulate", true);
    g.Bool("Deformation", "Deformation", true);
    g.Bool("UseDissolveFactor", "UseDissolveFactor", false);
}

namespace {
void AcclaimImport(FbxIOSettings* settings, const char* name, const char* label) {
    FillMotionBaseImportOptions(settings);
    Group g = AddGroup(settings, kImportFormats, name, label, kVE, false);
    if (!g) return;
    g.Bool("MotionCreateReferenceNode", "Create reference node", true);
    g.Bool("MotionDummyNodes", "Dummy nodes", true);
    g.Bool("MotionLimits", "Limits", true);
    g.Bool("MotionBaseTInOffset", "Rename Base T in Offset", true);
    g.Bool("MotionBaseRInPrerotation", "Rename Base R in Prerotation", true);
}
void AcclaimExport(FbxIOSettings* settings, const char* name, const char* label) {
    FillMotionBaseExportOptions(settings);
    Group g = AddGroup(settings, kExportFormats, name, label, kVE, false);
    if (!g) return;
    g.Bool("MotionTranslation", "Translation", true);
    g.Bool("MotionFrameRateUsed", "Frame rate used", true);
    g.Bool("MotionFrameRange", "Frame range", true);
    g.Bool("MotionWriteDefaultAsBaseTR", "Write default as base TR", false);
}
}  // namespace

void FillAcclaimAsfImportOptions(FbxIOSettings* settings) { AcclaimImport(settings, "Acclaim_ASF", "Acclaim .asf"); }
void FillAcclaimAmcImportOptions(FbxIOSettings* settings) { AcclaimImport(settings, "Acclaim_AMC", "Acclaim .amc"); }
void FillAcclaimAsfExportOptions(FbxIOSettings* settings) { AcclaimExport(settings, "Acclaim_ASF", "Acclaim .asf"); }
void FillAcclaimAmcExportOptions(FbxIOSettings* settings) { AcclaimExport(settings, "Acclaim_AMC", "Acclaim .amc"); }

void FillBvhImportOptions(FbxIOSettings* settings) {
    FillMotionBaseImportOptions(settings);
    Group g = AddGroup(settings, kImportFormats, "Biovision_BVH", "Biovision .bvh", kVE, false);
    if (g) g.Bool("MotionCreateReferenceNode", "Create Reference Node", true);
}

void FillBvhExportOptions(FbxIOSettings* settings) {
    FillMotionBaseExportOptions(settings);
    Group g = AddGroup(settings, kExportFormats, "Biovision_BVH", "Biovision .bvh", kVE, false);
    if (g) g.Bool("MotionTranslation", "Translation", true);
}

void FillHtrImportOptions(FbxIOSettings* settings) {
    FillMotionBaseImportOptions(settings);
    Group g = AddGroup(settings, kImportFormats, "MotionAnalysis_HTR", "Motionanalysis .htr", kVE, false);
    if (!g) return;
    g.Bool("MotionCreateReferenceNode", "Create reference node", true);
    g.Bool("MotionBaseTInOffset", "Rename Base T in Offset", true);
    g.Bool("MotionBaseRInPrerotation", "Rename Base R in Prerotation", true);
}

void FillHtrExportOptions(FbxIOSettings* settings) {
    FillMotionBaseExportOptions(settings);
    AddGroup(settings, kExportFormats, "MotionAnalysis_HTR", "Motionanalysis .htr", kVE, false);
}

void FillTrcImportOptions(FbxIOSettings* settings) {
    FillMotionBaseImportOptions(settings);
    AddGroup(settings, kImportFormats, "MotionAnalysis_TRC", "Motionanalysis .trc", kVE, false);
}

void FillTrcExportOptions(FbxIOSettings* settings) {
    FillMotionBaseExportOptions(settings);
    AddGroup(settings, kExportFormats, "MotionAnalysis_TRC", "Motionanalysis .trc", kVE, false);
}

}  // namespace fbxsdk
