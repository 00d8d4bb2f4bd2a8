// Characters in the FBX 5 layout.
#include <map>
#include <string>
#include <vector>

#include "fbxsdk/fileio/fbx/fbxcharacterio.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx5.h"
#include "fbxsdk/fileio/fbx/fbxrecordfile.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx5.h"
#include "fbxsdk/fileio/fbximporter.h"
#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/fileio/fbxiosettings.h"
#include "fbxsdk/scene/constraint/fbxcharacter.h"
#include "fbxsdk/scene/constraint/fbxcharacterpose.h"
#include "fbxsdk/scene/constraint/fbxcontrolset.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxpose.h"
#include "fbxsdk/scene/fbxscene.h"

namespace fbxsdk {

namespace {

struct Block {
    const char* field;
    int group;  // -1: the single link of the id
    int id;
};
// The character's blocks in file order.
const Block kCharacterBlocks[] = {{"REFERENCE", -1, 67},
                                  {"LEFT_FLOOR", -1, 68},
                                  {"RIGHT_FLOOR", -1, 69},
                                  {"LEFT_HANDFLOOR", -1, 96},
                                  {"RIGHT_HANDFLOOR", -1, 97},
                                  {"BASE", 0, 0},
                                  {"AUXILIARY", 1, 0},
                                  {"SPINE", 2, 0},
                                  {"NECK", 9, 0},
                                  {"ROLL", 3, 0},
                                  {"SPECIAL", 4, 0},
                                  {"LEFTHAND", 5, 0},
                                  {"RIGHTHAND", 6, 0},
                                  {"LEFTFOOT", 10, 0},
                                  {"RIGHTFOOT", 11, 0},
                                  {"PROPS", 7, 0}};
// The control set's: no floor contacts and no props.
const Block kControlSetBlocks[] = {{"REFERENCE", -1, 67}, {"BASE", 0, 0},      {"AUXILIARY", 1, 0}, {"SPINE", 2, 0},
                                   {"NECK", 9, 0},        {"ROLL", 3, 0},      {"SPECIAL", 4, 0},   {"LEFTHAND", 5, 0},
                                   {"RIGHTHAND", 6, 0},   {"LEFTFOOT", 10, 0}, {"RIGHTFOOT", 11, 0}};

std::string WithoutPrefix(const char* text) {
    const std::string s = text ? text : "";
    const size_t i = s.find("::");
    return i == std::string::npos ? s : s.substr(i + 2);
}

bool InScene(const FbxNode* node, const FbxScene* scene) { return node && node->GetScene() == scene; }

// --- writing ---------------------------------------------------------------

bool ValidLink(const FbxCharacter& c, int id, const FbxScene* scene, FbxCharacterLink& link) {
    return c.GetCharacterLink(id, &link) && (InScene(link.mNode, scene) || !link.mTemplateName.IsEmpty());
}

bool ValidLink(const FbxControlSet& set, int id, const FbxScene* scene) {
    FbxControlSetLink link;
    return set.GetControlSetLink(id, &link) && (InScene(link.mNode, scene) || !link.mTemplateName.IsEmpty());
}

// Elements of a group up to this version are written even when unset.
bool OldElement(int group, int index, bool old_elements) {
    return old_elements && FbxCharacter::GetCharacterGroupVersionByElement(group, index) <= 4000;
}

}  // namespace

void FbxWriterFbx5::WriteCharacters(FbxScene& scene) {
    FbxRecordWriting& out = Records();
    for (int i = 0; i < scene.GetCharacterCount(); i++) {
        out.Begin("CHARACTER");
        WriteCharacter(scene, i);
        out.End(true);
    }
}

void FbxWriterFbx5::WriteCharacter(FbxScene& scene, int character_index) {
    FbxRecordWriting& out = Records();
    FbxCharacter& c = *scene.GetCharacter(character_index);
    out.FieldI("CHARACTERIZE", 1);
    out.FieldI("LOCK_XFORM", 0);
    out.FieldI("LOCK_PICK", 0);
    out.FieldS("CONSTRAINT", c.GetName());
    const int input = c.GetInputType();
    out.FieldI("INPUTOUTPUTTYPE", input);
    out.FieldI("ACTORINDEX", -1);
    int index = -1;
    if (input == FbxCharacter::eInputCharacter)
        for (int k = 0; k < scene.GetCharacterCount() && index < 0; k++)
            if (scene.GetCharacter(k) == c.GetInputObject()) index = k;
    out.FieldI("CHARACTERINDEX", index);
    for (const Block& b : kCharacterBlocks) {
        out.Begin(b.field);
        if (b.group < 0)
            WriteCharacterLink(c, b.id, scene, true);
        else
            WriteCharacterLinkGroup(c, b.group, scene, true);
        out.End(true);
    }
    out.Begin("FILTERSET");
    WriteCharacterParameters(c);
    out.End(true);
    out.Begin("GAMEMODEPARENT");
    WriteCharacterLinkGroup(c, 8, scene, true);
    out.End(true);
    out.Begin("MB_CONTROLSET");
    WriteControlSet(c.GetControlSet(), scene, true);
    out.End(true);
}

void FbxWriterFbx5::WriteCharacterLink(FbxCharacter& c, int node_id, FbxScene& scene, bool write_defaults) {
    FbxRecordWriting& out = Records();
    FbxCharacterLink link;
    if (!ValidLink(c, node_id, &scene, link)) {
        if (!write_defaults) return;
        link = FbxCharacterLink();
    } else {
        if (InScene(link.mNode, &scene)) out.FieldS("MODEL", link.mNode->GetName());
        if (!link.mTemplateName.IsEmpty()) out.FieldS("NAME", link.mTemplateName.Buffer());
    }
    for (int pass = 0; pass < (write_defaults ? 2 : 1); pass++) {
        const std::pair<char, const FbxVector4*> offsets[] = {
            {'T', &link.mOffsetT}, {'R', &link.mOffsetR}, {'S', &link.mOffsetS}};
        for (const auto& [kind, v] : offsets)
            for (int k = 0; k < 3; k++)
                out.FieldD((std::string(1, kind) + "OFFSET" + (char)('X' + k)).c_str(), (*v)[k]);
    }
}

void FbxWriterFbx5::WriteCharacterLinkGroup(FbxCharacter& c, int group, FbxScene& scene, bool old_elements) {
    FbxRecordWriting& out = Records();
    for (int i = 0; i < FbxCharacter::GetCharacterGroupCount(group); i++) {
        const int id = FbxCharacter::GetCharacterGroupElementByIndex(group, i);
        const bool old = OldElement(group, i, old_elements);
        FbxCharacterLink link;
        if (!ValidLink(c, id, &scene, link) && !old) continue;
        out.Begin("LINK");
        out.io.FieldWriteC(FbxString(FbxCharacter::GetCharacterGroupNameByElement(group, i)));
        WriteCharacterLink(c, id, scene, old);
        out.End(true);
    }
}

void FbxWriterFbx5::WriteCharacterParameters(FbxCharacter& c) {
    FbxRecordWriting& out = Records();
    for (int i = 0; i < FbxCharacter::GetParameterCount(); i++) {
        const char *value = nullptr, *mode = nullptr, *name = nullptr;
        int unit = 0, component = 0;
        FbxCharacter::GetParameterInfo(i, name, mode, value, component, unit);
        out.Begin("PARAM");
        out.FieldS("NAME", name);
        int mode_value = 0;
        if (mode) {
            FbxProperty m = c.FindProperty(mode);
            const EFbxType t = m.GetPropertyDataType().GetType();
            if (m.IsValid() && t == eFbxBool) mode_value = m.Get<bool>() ? 1 : 0;
            if (m.IsValid() && t == eFbxEnum) mode_value = m.Get<int>();
        }
        out.FieldI("MODE", mode_value);
        FbxProperty v = value ? c.FindProperty(value) : FbxProperty();
        out.FieldD("MIN", v.IsValid() && v.HasMinLimit() ? v.GetMinLimit() : 0.0);
        out.FieldD("MAX", v.IsValid() && v.HasMaxLimit() ? v.GetMaxLimit() : 0.0);
        double number = 0.0;
        if (v.IsValid()) {
            switch (v.GetPropertyDataType().GetType()) {
            case eFbxInt:
            case eFbxEnum: number = v.Get<int>(); break;
            case eFbxBool: number = v.Get<bool>() ? 1.0 : 0.0; break;
            case eFbxDouble: number = v.Get<double>(); break;
            case eFbxDouble3:
                if (component >= 0 && component < 3) number = v.Get<FbxDouble3>()[component];
                break;
            default: break;
            }
        }
        out.FieldD("VALUE0", number);
        out.End(true);
    }
}

void FbxWriterFbx5::WriteControlSet(FbxControlSet& set, FbxScene& scene, bool old_elements) {
    FbxRecordWriting& out = Records();
    out.FieldI("TYPE", set.GetType());
    out.FieldI("LOCK_XFORM", set.GetLockXForm() ? 1 : 0);
    out.FieldI("LOCK_PICK", set.GetLockPick() ? 1 : 0);
    for (const Block& b : kControlSetBlocks) {
        out.Begin(b.field);
        if (b.group < 0)
            WriteControlSetLink(set, b.id, scene);
        else
            WriteControlSetLinkGroup(set, b.group, scene, old_elements);
        out.End(true);
    }
    out.Begin("EFFECTOR");
    for (int i = 0; i < FbxControlSet::eEffectorCount; i++) WriteControlSetEffector(set, i, scene);
    out.End(true);
    out.Begin("EFFECTOR_AUX1");
    for (int i = 0; i < FbxControlSet::eEffectorCount; i++) WriteControlSetAuxEffector(set, i, scene);
    out.End(true);
}

void FbxWriterFbx5::WriteControlSetLink(FbxControlSet& set, int node_id, FbxScene& scene) {
    FbxRecordWriting& out = Records();
    FbxControlSetLink link;
    if (!set.GetControlSetLink(node_id, &link)) return;
    if (InScene(link.mNode, &scene)) out.FieldS("MODEL", link.mNode->GetName());
    if (!link.mTemplateName.IsEmpty()) out.FieldS("NAME", link.mTemplateName.Buffer());
}

void FbxWriterFbx5::WriteControlSetLinkGroup(FbxControlSet& set, int group, FbxScene& scene, bool old_elements) {
    FbxRecordWriting& out = Records();
    for (int i = 0; i < FbxCharacter::GetCharacterGroupCount(group); i++) {
        const int id = FbxCharacter::GetCharacterGroupElementByIndex(group, i);
        if (!ValidLink(set, id, &scene) && !OldElement(group, i, old_elements)) continue;
        out.Begin("LINK");
        out.io.FieldWriteC(FbxString(FbxCharacter::GetCharacterGroupNameByElement(group, i)));
        WriteControlSetLink(set, id, scene);
        out.End(true);
    }
}

void FbxWriterFbx5::WriteControlSetEffector(FbxControlSet& set, int effector_index, FbxScene& scene) {
    FbxRecordWriting& out = Records();
    FbxEffector e;
    if (!set.GetEffector(effector_index, &e) || !InScene(e.mNode, &scene)) return;
    out.Begin("LINK");
    out.FieldS("NAME", FbxControlSet::GetEffectorName(effector_index));
    out.FieldS("MODEL", e.mNode->GetName());
    out.FieldI("SHOW", e.mShow ? 1 : 0);
    out.FieldI("TACTIVE", e.mTActive ? 1 : 0);
    out.FieldI("RACTIVE", e.mRActive ? 1 : 0);
    out.FieldI("CANDIDATE_TACTIVE", e.mCandidateTActive ? 1 : 0);
    out.FieldI("CANDIDATE_RACTIVE", e.mCandidateRActive ? 1 : 0);
    out.End(true);
}

void FbxWriterFbx5::WriteControlSetAuxEffector(FbxControlSet& set, int effector_index, FbxScene& scene) {
    FbxRecordWriting& out = Records();
    FbxNode* node = nullptr;
    if (!set.GetEffectorAux(effector_index, &node, 1) || !InScene(node, &scene)) return;
    out.Begin("LINK");
    out.FieldS("NAME", FbxControlSet::GetEffectorName(effector_index));
    out.FieldS("MODEL", node->GetName());
    out.End(true);
}

void FbxWriterFbx5::WriteConstraints(FbxScene& scene) {
    if (scene.GetCharacterCount() == 0) return;
    FbxRecordWriting& out = Records();
    out.Begin("Constraints");
    out.FieldD("Version", 4.0);
    out.Begin("Group");
    out.io.FieldWriteC("Constraint Group");
    for (int i = 0; i < scene.GetCharacterCount(); i++) {
        out.Begin("Constraint");
        out.io.FieldWriteC(scene.GetCharacter(i)->GetName());
        out.FieldS("Type", "Character");
        out.FieldI("MultiLayer", 1);
        out.FieldS("Flags", "Active");
        out.FieldS("Description", "Character");
        out.End(true);
    }
    out.End(true);
    out.End(true);
}

void FbxWriterFbx5::WritePoses(FbxScene& scene) {
    FbxRecordWriting& out = Records();
    for (int i = 0; i < scene.GetPoseCount(); i++) {
        FbxPose* pose = scene.GetPose(i);
        out.Begin("Pose");
        out.io.FieldWriteC(pose->GetName());
        out.FieldS("Type", pose->IsBindPose() ? "BindPose" : "RestPose");
        WritePoseNodes(*pose);
        out.End(true);
    }
}

// The node count, then a "PoseNode" per node: its name and matrix, and for
// a rest pose whether the matrix is local.
void FbxWriterFbx5::WritePoseNodes(FbxPose& pose) {
    FbxRecordWriting& out = Records();
    out.FieldI("NbPoseNodes", pose.GetCount());
    for (int k = 0; k < pose.GetCount(); k++) {
        out.Begin("PoseNode");
        out.FieldS("Node", pose.GetNode(k) ? pose.GetNode(k)->GetName() : "");
        const FbxAMatrix& m = pose.GetMatrix(k);
        out.Begin("Matrix");
        for (int e = 0; e < 16; e++) out.w->ValueD(m.mData[e / 4][e % 4]);
        out.End(false);
        if (!pose.IsBindPose()) out.FieldI("Local", pose.IsLocalMatrix(k) ? 1 : 0);
        out.End(true);
    }
}

void FbxWriterFbx5::WriteCharacterPoses(FbxScene& scene) {
    FbxRecordWriting& out = Records();
    for (int i = 0; i < scene.GetCharacterPoseCount(); i++) {
        FbxCharacterPose* pose = scene.GetCharacterPose(i);
        out.Begin("Pose");
        out.io.FieldWriteC(pose->GetName());
        out.FieldS("Type", "CharacterPose");
        WriteCharacterPoseScene(*pose);
        out.End(true);
    }
}

// The pose's scene as a nested document in this writer's own settings with
// the content options off, which get their values back afterwards.
void FbxWriterFbx5::WriteCharacterPoseScene(FbxCharacterPose& pose) {
    FbxIOSettings* settings = GetIOSettings();
    if (!settings) return FbxWriteEmbeddedPoseScene(Records(), pose);
    FbxRecordWriting& out = Records();
    out.Begin("PoseScene");
    FbxScene* scene = pose.GetPoseScene();
    if (scene && pose.GetFbxManager()) {
        static const char* const kContent[] = {"Model", "Material",  "Texture",         "Shape",   "Gobo",
                                               "Pivot", "Animation", "Global_Settings", "EMBEDDED"};
        bool saved[9];
        for (int i = 0; i < 9; i++) {
            const std::string option = std::string("Export|AdvOptGrp|Fbx|") + kContent[i];
            saved[i] = settings->GetBoolProp(option.c_str(), false);
            settings->SetBoolProp(option.c_str(), false);
        }
        FbxExporter* exporter = FbxExporter::Create(pose.GetFbxManager(), "");
        exporter->SetIOSettings(settings);
        exporter->WriteEmbeddedFbx5(scene, &out.io);
        exporter->Destroy();
        for (int i = 0; i < 9; i++)
            settings->SetBoolProp((std::string("Export|AdvOptGrp|Fbx|") + kContent[i]).c_str(), saved[i]);
    }
    out.End(true);
}

void FbxReadFbx5CharacterPose(FbxIO& io, FbxScene& scene, const std::string& name, FbxIOSettings* settings) {
    FbxCharacterPose* pose = scene.GetCharacterPose(scene.CreateCharacterPose(name.c_str()));
    if (pose && !FbxReadCharacterPoseScene(io, *pose, io.GetFileVersionNumber(), settings)) pose->Destroy();
}

// --- reading -----------------------------------------------------------------

namespace {

using NodeLookup = std::function<FbxNode*(const std::string&)>;

// Calls body with each block of a field, its value first.
template <class Body> void EachBlockOf(FbxIO& io, const char* field, Body body) {
    const int n = io.FieldCount(field);
    for (int i = 0; i < n && io.FieldReadBegin(field); i++) {
        const std::string value = io.FieldValueCount() > 0 ? io.FieldReadC() : "";
        if (io.FieldReadBlockBegin()) {
            body(value);
            io.FieldReadBlockEnd();
        }
        io.FieldReadEnd();
    }
}

template <class Body> void InBlock(FbxIO& io, const char* field, Body body) {
    if (!io.FieldReadBegin(field)) return;
    if (io.FieldReadBlockBegin()) {
        body();
        io.FieldReadBlockEnd();
    }
    io.FieldReadEnd();
}

void ReadLink(FbxIO& io, FbxCharacter& c, int id, const NodeLookup& node_named) {
    FbxCharacterLink link;
    const std::string model = WithoutPrefix(io.FieldReadC("MODEL", ""));
    if (!model.empty()) link.mNode = node_named(model);
    const std::string name = io.FieldReadC("NAME", "");
    if (!name.empty()) link.mTemplateName = name.c_str();
    link.mOffsetT =
        FbxVector4(io.FieldReadD("TOFFSETX", 0), io.FieldReadD("TOFFSETY", 0), io.FieldReadD("TOFFSETZ", 0), 1);
    link.mOffsetR =
        FbxVector4(io.FieldReadD("ROFFSETX", 0), io.FieldReadD("ROFFSETY", 0), io.FieldReadD("ROFFSETZ", 0), 1);
    link.mOffsetS =
        FbxVector4(io.FieldReadD("SOFFSETX", 1), io.FieldReadD("SOFFSETY", 1), io.FieldReadD("SOFFSETZ", 1), 1);
    link.mParentROffset = FbxVector4(io.FieldReadD("PARENTROFFSETX", 0), io.FieldReadD("PARENTROFFSETY", 0),
                                     io.FieldReadD("PARENTROFFSETZ", 0), 1);
    FbxReadCharacterRotationSpace(io, link);
    c.SetCharacterLink(id, link, true);
}

// Links of a group, by name when the first carries one, else by position.
template <class ReadOne> void ReadGroup(FbxIO& io, int group, ReadOne read_one) {
    FbxIOBlock* block = io.GetCurrentBlock();
    FbxIOField* field = block ? block->FindField("LINK") : nullptr;
    if (!field) return;
    std::string first;
    if (io.FieldReadBegin("LINK")) {
        first = WithoutPrefix(io.FieldValueCount() > 0 ? io.FieldReadC() : "");
        io.FieldReadEnd();
    }
    field->SetReadInstance(0);
    int position = 0;
    int held = group;
    EachBlockOf(io, "LINK", [&](const std::string& value) {
        const int i = position++;
        if (!first.empty()) {
            int g = held, index = -1;
            if (FbxCharacter::FindCharacterGroupIndexByName(WithoutPrefix(value.c_str()).c_str(), true, g, index)) {
                held = g;
                read_one(FbxCharacter::GetCharacterGroupElementByIndex(g, index));
            }
        } else if (i < FbxCharacter::GetCharacterGroupCount(group)) {
            read_one(FbxCharacter::GetCharacterGroupElementByIndex(group, i));
        }
    });
}

void ReadFilterSet(FbxIO& io, FbxCharacter& c) {
    // A name the table holds more than once stands for its rows in turn.
    std::map<std::string, int> seen;
    EachBlockOf(io, "PARAM", [&](const std::string&) {
        const std::string name = io.FieldReadC("NAME", "PARAM");
        const int mode_in = io.FieldReadI("MODE", 0);
        const double value_in = io.FieldReadD("VALUE", 0);
        const double value = io.FieldReadD("VALUE0", value_in);
        const double min = io.FieldReadD("MIN", 0), max = io.FieldReadD("MAX", 0);
        const char *value_name = nullptr, *mode_name = nullptr;
        int component = 0, occurrence = seen[name]++;
        for (int i = 0; i < FbxCharacter::GetPropertyInfoCount(); i++) {
            const char *v = nullptr, *m = nullptr, *m2 = nullptr, *n = nullptr;
            int unit = 0, comp = 0;
            FbxCharacter::GetPropertyInfo(i, v, m, m2, unit, comp, n);
            if (name != n || occurrence-- > 0) continue;
            value_name = v;
            mode_name = m;
            component = comp;
            break;
        }
        FbxProperty p = value_name ? c.FindProperty(value_name) : FbxProperty();
        if (p.IsValid()) {
            switch (p.GetPropertyDataType().GetType()) {
            case eFbxInt:
            case eFbxEnum: p.Set((int)value); break;
            case eFbxBool: p.Set(value > 0); break;
            case eFbxDouble: p.Set(value); break;
            case eFbxDouble3: {
                FbxDouble3 d = p.Get<FbxDouble3>();
                d[component] = value;
                p.Set(d);
                break;
            }
            default: break;
            }
            p.SetLimits(min, max);
        }
        FbxProperty m = mode_name ? c.FindProperty(mode_name) : FbxProperty();
        if (m.IsValid() && m.GetPropertyDataType().GetType() == eFbxBool) m.Set(mode_in == 1);
        if (m.IsValid() && m.GetPropertyDataType().GetType() == eFbxEnum) m.Set(mode_in);
    });
}

void ReadControlSetLink(FbxIO& io, FbxControlSet& set, int id, const NodeLookup& node_named) {
    FbxControlSetLink link;
    const std::string model = WithoutPrefix(io.FieldReadC("MODEL", ""));
    if (!model.empty()) link.mNode = node_named(model);
    const std::string name = io.FieldReadC("NAME", "");
    if (!name.empty()) link.mTemplateName = name.c_str();
    if (link.IsSet()) set.SetControlSetLink(id, link);
}

}  // namespace

void FbxReaderFbx5::ReadCharacterSection(FbxScene& scene) {
    FbxIO& io = FieldLayer();
    if (!io.IsBeforeLayout58()) return;
    const NodeLookup node_named = [&](const std::string& name) { return NodeNamed(name); };
    struct Made {
        FbxCharacter* character;
        int input_type, input_index;
    };
    std::vector<Made> made;
    int unnamed = 0;
    EachBlockOf(io, "CHARACTER", [&](const std::string&) {
        std::string name = WithoutPrefix(io.FieldReadC("CONSTRAINT", ""));
        if (io.FieldCount("CONSTRAINT") == 0) {
            name = "Character";
            if (unnamed > 0) name += std::to_string(unnamed);
            unnamed++;
        }
        FbxCharacter* c = FbxCharacter::Create(&scene, name.c_str());
        if (!c) return;
        const int type = io.FieldReadI("INPUTOUTPUTTYPE", c->GetInputType());
        int index = -1;
        if (type == FbxCharacter::eInputActor) index = io.FieldReadI("ACTORINDEX", -1);
        if (type == FbxCharacter::eInputCharacter) index = io.FieldReadI("CHARACTERINDEX", -1);
        for (const Block& b : kCharacterBlocks)
            InBlock(io, b.field, [&]() {
                if (b.group < 0)
                    ReadLink(io, *c, b.id, node_named);
                else
                    ReadGroup(io, b.group, [&](int id) { ReadLink(io, *c, id, node_named); });
            });
        InBlock(io, "GAMEMODEPARENT", [&]() { ReadGroup(io, 8, [&](int id) { ReadLink(io, *c, id, node_named); }); });
        InBlock(io, "FILTERSET", [&]() { ReadFilterSet(io, *c); });
        const char* control = io.FieldCount("CONTROLSET") > 0 ? "CONTROLSET" : "MB_CONTROLSET";
        InBlock(io, control, [&]() { ReadControlSet(c->GetControlSet()); });
        made.push_back({c, type, index});
    });
    for (Made& m : made) {
        FbxControlSet& set = m.character->GetControlSet();
        if (set.GetType() != FbxControlSet::eNone) {
            const int plug = scene.CreateControlSetPlug((std::string(m.character->GetName()) + "_Ctrl").c_str());
            set.ToPlug(scene.GetControlSetPlug(plug));
            // The plug is the input of a character driven by its control set.
            if (m.input_type == FbxCharacter::eInputMarkerSet) m.input_index = plug;
        }
        if (m.input_type == FbxCharacter::eInputCharacter && m.input_index >= 0 &&
            m.input_index < scene.GetCharacterCount())
            m.character->SetInput(FbxCharacter::eInputCharacter, scene.GetCharacter(m.input_index));
        else if (m.input_type == FbxCharacter::eInputMarkerSet && m.input_index >= 0)
            m.character->SetInput(FbxCharacter::eInputMarkerSet, scene.GetControlSetPlug(m.input_index));
    }
}

void FbxReaderFbx5::ReadControlSet(FbxControlSet& set) {
    FbxIO& io = FieldLayer();
    set.SetType(io.FieldReadI("TYPE", set.GetType()));
    set.SetLockXForm(io.FieldReadI("LOCK_XFORM", set.GetLockXForm() ? 1 : 0) != 0);
    set.SetLockPick(io.FieldReadI("LOCK_PICK", set.GetLockPick() ? 1 : 0) != 0);
    for (const Block& b : kControlSetBlocks)
        InBlock(io, b.field, [&]() {
            if (b.group < 0)
                ReadControlSetLink(io, set, b.id, [&](const std::string& name) { return NodeNamed(name); });
            else
                ReadControlSetLinkGroup(set, b.group);
        });
    InBlock(io, "EFFECTOR", [&]() { ReadControlSetEffector(set); });
    InBlock(io, "EFFECTOR_AUX1", [&]() { ReadControlSetEffectorAux(set); });
}

void FbxReaderFbx5::ReadControlSetLinkGroup(FbxControlSet& set, int group) {
    FbxIO& io = FieldLayer();
    ReadGroup(io, group, [&](int id) {
        ReadControlSetLink(io, set, id, [&](const std::string& name) { return NodeNamed(name); });
    });
}

// Each "LINK" block is an effector: its id by name, its node by model name
// (an effector of no node is left as it is), then its switches.
void FbxReaderFbx5::ReadControlSetEffector(FbxControlSet& set) {
    FbxIO& io = FieldLayer();
    EachBlockOf(io, "LINK", [&](const std::string&) {
        const int id = FbxControlSet::GetEffectorNodeId(io.FieldReadC("NAME", "Unknown"));
        if (id < 0) return;
        const std::string model = WithoutPrefix(io.FieldReadC("MODEL", ""));
        FbxNode* node = model.empty() ? nullptr : NodeNamed(model);
        if (!node) return;
        FbxEffector e = *set.GetEffectorRecord(id);
        e.mNode = node;
        e.mShow = io.FieldReadI("SHOW", e.mShow) != 0;
        e.mTActive = io.FieldReadI("TACTIVE", e.mTActive) != 0;
        e.mRActive = io.FieldReadI("RACTIVE", e.mRActive) != 0;
        e.mCandidateTActive = io.FieldReadI("CANDIDATE_TACTIVE", e.mCandidateTActive) != 0;
        e.mCandidateRActive = io.FieldReadI("CANDIDATE_RACTIVE", e.mCandidateRActive) != 0;
        set.SetEffector(id, e);
    });
}

// Each "LINK" block adds an auxiliary effector of the id its name gives, in
// the first free slot; the model name is taken as written.
void FbxReaderFbx5::ReadControlSetEffectorAux(FbxControlSet& set) {
    FbxIO& io = FieldLayer();
    EachBlockOf(io, "LINK", [&](const std::string&) {
        const int id = FbxControlSet::GetEffectorNodeId(io.FieldReadC("NAME", "Unknown"));
        if (id < 0) return;
        FbxNode* node = NodeNamed(io.FieldReadC("MODEL", ""));
        if (!node) return;
        for (int slot = 1; slot <= FbxControlSet::eAuxSlots; slot++)
            if (!set.GetEffectorAux(id, nullptr, slot)) {
                set.SetEffectorAux(id, node, slot);
                break;
            }
    });
}

}  // namespace fbxsdk
