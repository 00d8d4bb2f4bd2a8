// A character with its control set, every link and solver setting set,
// written in the FBX 5 layout and read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxchannelio.h"
#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;

namespace {

using fbx_file_test::Manager;

const char* NameOf(const FbxObject* o) { return o ? o->GetName() : "-"; }

std::string Vec(const FbxVector4& v) {
    char b[96];
    std::snprintf(b, sizeof b, "(%g %g %g)", v[0], v[1], v[2]);
    return b;
}

// The node ids the layout names: the single links, then the groups the
// character blocks hold (the game-mode parent and props included).
std::set<int> LinkIds(bool control_set) {
    std::set<int> ids = {67};
    if (!control_set) ids.insert({68, 69, 96, 97});
    for (int group = 0; group <= 11; group++) {
        if (control_set && (group == 7 || group == 8)) continue;
        for (int i = 0; i < FbxCharacter::GetCharacterGroupCount(group); i++)
            ids.insert(FbxCharacter::GetCharacterGroupElementByIndex(group, i));
    }
    return ids;
}

// Each row's value and mode property, moved off its default in a way the
// layout keeps (its value types only).
void SetParameters(FbxCharacter& c) {
    for (int i = 0; i < FbxCharacter::GetParameterCount(); i++) {
        const char *value = nullptr, *mode = nullptr, *mode2 = nullptr, *name = nullptr;
        int unit = 0, component = 0;
        FbxCharacter::GetPropertyInfo(i, value, mode, mode2, unit, component, name);
        FbxProperty v = value ? c.FindProperty(value) : FbxProperty();
        if (v.IsValid()) {
            switch (v.GetPropertyDataType().GetType()) {
            case eFbxDouble:
                v.Set(0.25 + i);
                if (i % 5 == 0) v.SetLimits(-500.0 - i, 500.0 + i);
                break;
            case eFbxInt: v.Set(i % 3 + 1); break;
            case eFbxEnum: v.Set(v.Get<int>() == 1 ? 0 : 1); break;
            case eFbxBool: v.Set(!v.Get<bool>()); break;
            case eFbxDouble3: {
                FbxDouble3 d = v.Get<FbxDouble3>();
                d[component] = 0.5 + i;
                v.Set(d);
                break;
            }
            default: break;
            }
        }
        FbxProperty m = mode ? c.FindProperty(mode) : FbxProperty();
        if (m.IsValid() && m.GetPropertyDataType().GetType() == eFbxBool) m.Set(!m.Get<bool>());
        if (m.IsValid() && m.GetPropertyDataType().GetType() == eFbxEnum) m.Set(m.Get<int>() == 1 ? 0 : 1);
    }
}

// What the solver settings hold, row by row, as text.
std::vector<std::string> Parameters(FbxCharacter& c) {
    std::vector<std::string> rows;
    for (int i = 0; i < FbxCharacter::GetParameterCount(); i++) {
        const char *value = nullptr, *mode = nullptr, *mode2 = nullptr, *name = nullptr;
        int unit = 0, component = 0;
        FbxCharacter::GetPropertyInfo(i, value, mode, mode2, unit, component, name);
        std::string row = name;
        FbxProperty v = value ? c.FindProperty(value) : FbxProperty();
        if (v.IsValid()) {
            const EFbxType t = v.GetPropertyDataType().GetType();
            char b[160];
            if (t == eFbxDouble3)
                std::snprintf(b, sizeof b, " %s[%d]=%g", value, component, v.Get<FbxDouble3>()[component]);
            else
                std::snprintf(b, sizeof b, " %s=%g", value, v.Get<double>());
            row += b;
            if (v.HasMinLimit() || v.HasMaxLimit()) {
                std::snprintf(b, sizeof b, " limits %g %g", v.GetMinLimit(), v.GetMaxLimit());
                row += b;
            }
        }
        FbxProperty m = mode ? c.FindProperty(mode) : FbxProperty();
        if (m.IsValid()) row += std::string(" ") + mode + "=" + std::to_string(m.Get<int>());
        rows.push_back(row);
    }
    return rows;
}

struct Hero {
    Manager manager;
    FbxScene* scene = FbxScene::Create(manager.m, "hero_scene");
    FbxCharacter* character = FbxCharacter::Create(scene, "hero");

    FbxNode* Node(const std::string& name) {
        FbxNode* node = FbxNode::Create(scene, name.c_str());
        scene->GetRootNode()->AddChild(node);
        return node;
    }

    Hero() {
        // Every link: a node, or a template name alone for every fifth id,
        // offsets of its own.
        for (int id : LinkIds(false)) {
            FbxCharacterLink link;
            if (id % 5 == 0)
                link.mTemplateName = ("template" + std::to_string(id)).c_str();
            else
                link.mNode = Node("bone" + std::to_string(id));
            if (id % 3 == 0) link.mTemplateName = ("named" + std::to_string(id)).c_str();
            link.mOffsetT = FbxVector4(id, 1.5, -2, 1);
            link.mOffsetR = FbxVector4(3, id * 0.5, 4, 1);
            link.mOffsetS = FbxVector4(1, 2, id, 1);
            character->SetCharacterLink(id, link);
        }
        SetParameters(*character);

        FbxControlSet& set = character->GetControlSet();
        set.SetType(FbxControlSet::eFkIk);
        set.SetLockXForm(true);
        set.SetLockPick(true);
        for (int id : LinkIds(true)) {
            FbxControlSetLink link;
            if (id % 4 == 0)
                link.mTemplateName = ("ctrl_template" + std::to_string(id)).c_str();
            else
                link.mNode = Node("ctrl" + std::to_string(id));
            set.SetControlSetLink(id, link);
        }
        for (int i = 0; i < FbxControlSet::eEffectorCount; i++) {
            FbxEffector e;
            e.mNode = Node("effector" + std::to_string(i));
            e.mShow = (i & 1) != 0;
            e.mTActive = (i & 2) != 0;
            e.mRActive = (i & 4) != 0;
            e.mCandidateTActive = (i & 8) != 0;
            e.mCandidateRActive = (i & 16) != 0;
            set.SetEffector(i, e);
            if (i % 2 == 0) set.SetEffectorAux(i, Node("aux" + std::to_string(i)), 1);
        }
    }
};

std::vector<uint8_t> WriteFbx5(FbxScene* scene, int mode) {
    FbxStatus status;
    FbxWriterFbx5 writer(*scene->GetFbxManager(), nullptr, 0, status, mode);
    if (!writer.FileCreateInMemory() || !writer.Write(scene) || !writer.FileClose()) {
        ADD_FAILURE() << status.GetErrorString();
        return {};
    }
    return writer.TakeMemoryFile();
}

FbxScene* ReadFbx5(FbxManager* manager, const std::vector<uint8_t>& bytes) {
    FbxStatus status;
    FbxReaderFbx5 reader(*manager, nullptr, 0, status);
    FbxScene* scene = FbxScene::Create(manager, "read");
    if (!reader.FileOpenMemory(bytes.data(), bytes.size()) || !reader.Read(scene)) {
        ADD_FAILURE() << status.GetErrorString();
        return nullptr;
    }
    return scene;
}

}  // namespace

TEST(Fbx5Characters, EveryLinkSettingAndControlSetRecordReadsBack) {
    for (int mode : {0, 1}) {  // ASCII, binary
        SCOPED_TRACE(mode);
        Hero hero;
        const std::vector<uint8_t> bytes = WriteFbx5(hero.scene, mode);
        ASSERT_FALSE(bytes.empty());
        Manager other;
        FbxScene* read = ReadFbx5(other.m, bytes);
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->GetCharacterCount(), 1);
        FbxCharacter& back = *read->GetCharacter(0);
        EXPECT_STREQ(back.GetName(), "hero");

        for (int id : LinkIds(false)) {
            SCOPED_TRACE(id);
            FbxCharacterLink a, b;
            ASSERT_TRUE(hero.character->GetCharacterLink(id, &a));
            ASSERT_TRUE(back.GetCharacterLink(id, &b));
            EXPECT_STREQ(NameOf(b.mNode), NameOf(a.mNode));
            EXPECT_STREQ(b.mTemplateName.Buffer(), a.mTemplateName.Buffer());
            EXPECT_EQ(Vec(b.mOffsetT), Vec(a.mOffsetT));
            EXPECT_EQ(Vec(b.mOffsetR), Vec(a.mOffsetR));
            EXPECT_EQ(Vec(b.mOffsetS), Vec(a.mOffsetS));
        }
        // A setting without limits is written with "MIN" and "MAX" at 0,
        // which read back as its limits.
        for (int i = 0; i < FbxCharacter::GetParameterCount(); i++) {
            const char *value = nullptr, *mode = nullptr, *mode2 = nullptr, *name = nullptr;
            int unit = 0, component = 0;
            FbxCharacter::GetPropertyInfo(i, value, mode, mode2, unit, component, name);
            FbxProperty v = value ? hero.character->FindProperty(value) : FbxProperty();
            if (v.IsValid() && !v.HasMinLimit() && !v.HasMaxLimit()) v.SetLimits(0, 0);
        }
        const std::vector<std::string> written = Parameters(*hero.character), got = Parameters(back);
        ASSERT_EQ(written.size(), 243u);
        ASSERT_EQ(got.size(), written.size());
        for (size_t i = 0; i < written.size(); i++) EXPECT_EQ(got[i], written[i]) << i;

        FbxControlSet& a = hero.character->GetControlSet();
        FbxControlSet& b = back.GetControlSet();
        EXPECT_EQ(b.GetType(), FbxControlSet::eFkIk);
        EXPECT_TRUE(b.GetLockXForm());
        EXPECT_TRUE(b.GetLockPick());
        for (int id : LinkIds(true)) {
            SCOPED_TRACE(id);
            FbxControlSetLink la, lb;
            ASSERT_TRUE(a.GetControlSetLink(id, &la));
            ASSERT_TRUE(b.GetControlSetLink(id, &lb));
            EXPECT_STREQ(NameOf(lb.mNode), NameOf(la.mNode));
            EXPECT_STREQ(lb.mTemplateName.Buffer(), la.mTemplateName.Buffer());
        }
        for (int i = 0; i < FbxControlSet::eEffectorCount; i++) {
            SCOPED_TRACE(FbxControlSet::GetEffectorName(i));
            FbxEffector ea, eb;
            ASSERT_TRUE(a.GetEffector(i, &ea));
            ASSERT_TRUE(b.GetEffector(i, &eb));
            EXPECT_STREQ(NameOf(eb.mNode), NameOf(ea.mNode));
            EXPECT_EQ(eb.mShow, ea.mShow);
            EXPECT_EQ(eb.mTActive, ea.mTActive);
            EXPECT_EQ(eb.mRActive, ea.mRActive);
            EXPECT_EQ(eb.mCandidateTActive, ea.mCandidateTActive);
            EXPECT_EQ(eb.mCandidateRActive, ea.mCandidateRActive);
            FbxNode* aux = nullptr;
            EXPECT_EQ(b.GetEffectorAux(i, &aux, 1), i % 2 == 0);
            if (i % 2 == 0) {
                EXPECT_STREQ(NameOf(aux), ("aux" + std::to_string(i)).c_str());
            }
        }
    }
}

// Links of a node of another scene count as unset; older group elements
// are still written, with the neutral offsets twice, newer ones are not.
TEST(Fbx5Characters, UnsetLinksWriteTheNeutralOffsetsOnlyForOlderElements) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "scene");
    FbxScene* elsewhere = FbxScene::Create(m.m, "elsewhere");
    FbxCharacter* c = FbxCharacter::Create(scene, "c");
    FbxCharacterLink away;
    away.mNode = FbxNode::Create(elsewhere, "away");
    away.mOffsetT = FbxVector4(9, 9, 9, 1);
    c->SetCharacterLink(0, away);
    const std::vector<uint8_t> bytes = WriteFbx5(scene, 0);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.find("\"away\""), std::string::npos);
    EXPECT_EQ(text.find("TOFFSETX: 9"), std::string::npos);

    int old_elements = 0, new_elements = 0;
    for (int group = 0; group <= 11; group++)
        for (int i = 0; i < FbxCharacter::GetCharacterGroupCount(group); i++) {
            const std::string link =
                std::string("LINK: \"") + FbxCharacter::GetCharacterGroupNameByIndex(group, i) + "\"";
            const bool old = FbxCharacter::GetCharacterGroupVersionByIndex(group, i) <= 4000;
            (old ? old_elements : new_elements)++;
            EXPECT_EQ(text.find(link) != std::string::npos, old) << link;
        }
    ASSERT_GT(old_elements, 0);
    ASSERT_GT(new_elements, 0);
    // Five single links and each older element of the character, twice, and
    // the control set's older elements without offsets.
    size_t scalings = 0;
    for (size_t at = text.find("SOFFSETX: 1"); at != std::string::npos; at = text.find("SOFFSETX: 1", at + 1))
        scalings++;
    EXPECT_EQ(scalings, 2u * (5 + (size_t)old_elements));
}

// A rest pose keeps whether each matrix is local; a bind pose writes no
// such field.
TEST(Fbx5Characters, RestPosesKeepTheirLocalMatrices) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "scene");
    FbxNode* a = FbxNode::Create(scene, "a");
    FbxNode* b = FbxNode::Create(scene, "b");
    scene->GetRootNode()->AddChild(a);
    scene->GetRootNode()->AddChild(b);
    FbxPose* rest = FbxPose::Create(scene, "rest");
    FbxAMatrix moved;
    moved.SetT(FbxVector4(1, 2, 3));
    rest->Add(a, moved, true);
    rest->Add(b, moved, false);
    ASSERT_EQ(rest->GetCount(), 2);
    FbxPose* bind = FbxPose::Create(scene, "bind");
    bind->SetIsBindPose(true);
    bind->Add(a, moved);
    const std::vector<uint8_t> bytes = WriteFbx5(scene, 0);
    const std::string text(bytes.begin(), bytes.end());
    size_t locals = 0;
    for (size_t at = text.find("Local:"); at != std::string::npos; at = text.find("Local:", at + 1)) locals++;
    EXPECT_EQ(locals, 2u);
    // A pose block holds its type, then its nodes.
    EXPECT_NE(text.find("Type: \"BindPose\"\n\t\tNbPoseNodes: 1"), std::string::npos) << text;

    Manager other;
    FbxScene* read = ReadFbx5(other.m, bytes);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetPoseCount(), 2);
    EXPECT_NE(read->GetPose(0)->IsBindPose(), read->GetPose(1)->IsBindPose());
    FbxPose* back = read->GetPose(0)->IsBindPose() ? read->GetPose(1) : read->GetPose(0);
    ASSERT_EQ(back->GetCount(), 2);
    for (int k = 0; k < 2; k++) {
        EXPECT_EQ(back->IsLocalMatrix(k), std::string(back->GetNode(k)->GetName()) == "a") << k;
        EXPECT_EQ(back->GetMatrix(k).GetT()[2], 3.0);
    }
}

namespace {

// The "ContentCount" of a binary file's summary (in its last extension
// section), by field name.
std::map<std::string, int> ContentCount(const std::vector<uint8_t>& bytes) {
    std::map<std::string, int> counts;
    FbxIO io;
    if (!io.ProjectOpenMemory(bytes.data(), bytes.size())) return counts;
    if (!io.ProjectOpenExtensionSection(io.ProjectGetExtensionSectionCount() - 1)) return counts;
    FbxEachBlock(io, "Summary", [&](const std::string&) {
        return FbxEachBlock(io, "ContentCount", [&](const std::string&) {
            for (const char* name : {"Model", "Device", "Character", "Actor", "Constraint", "Media"})
                counts[name] = io.FieldReadI(name, -1);
            return true;
        });
    });
    io.CloseSection();
    return counts;
}

}  // namespace

// The summary counts the scene's characters (and a constraint for each),
// whether or not the character option writes them, and the media of the
// "Media" section.
TEST(Fbx5Characters, TheSummaryCountsCharactersAndMedia) {
    for (bool characters : {true, false}) {
        SCOPED_TRACE(characters);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "scene");
        FbxNode* node = FbxNode::Create(scene, "n");
        scene->GetRootNode()->AddChild(node);
        FbxCharacter::Create(scene, "one");
        FbxCharacter::Create(scene, "two");
        // Two files of one name and one of them again: two media.
        for (const char* file : {"/x/wood.png", "/y/wood.png", "/x/wood.png"})
            FbxFileTexture::Create(scene, "t")->SetFileName(file);
        FbxIOSettings settings;
        settings.SetBoolProp("Export|AdvOptGrp|Fbx|Character", characters);
        FbxStatus status;
        FbxWriterFbx5 writer(*m.m, nullptr, 0, status, 1);
        writer.SetIOSettings(&settings);
        ASSERT_TRUE(writer.FileCreateInMemory() && writer.Write(scene) && writer.FileClose());
        const std::map<std::string, int> counts = ContentCount(writer.TakeMemoryFile());
        const std::map<std::string, int> expected = {{"Model", 1}, {"Device", 0},     {"Character", 2},
                                                     {"Actor", 0}, {"Constraint", 2}, {"Media", 2}};
        EXPECT_EQ(counts, expected);
    }
}

// A character pose's scene is written with the content options off; the
// caller's options have their values again afterwards, and the nested
// document holds the pose's nodes.
TEST(Fbx5Characters, PoseScenesLeaveTheContentOptionsAsTheyWere) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "scene");
    scene->CreateCharacterPose("stance");
    FbxCharacterPose* pose = scene->GetCharacterPose(0);
    FbxNode* hips = FbxNode::Create(pose->GetPoseScene(), "pose_hips");
    pose->GetRootNode()->AddChild(hips);
    const char* const content[] = {"Model", "Material",  "Texture",         "Shape",   "Gobo",
                                   "Pivot", "Animation", "Global_Settings", "EMBEDDED"};
    FbxIOSettings settings;
    for (int i = 0; i < 9; i++)
        settings.SetBoolProp((std::string("Export|AdvOptGrp|Fbx|") + content[i]).c_str(), i % 2 == 0);
    FbxStatus status;
    FbxWriterFbx5 writer(*m.m, nullptr, 0, status, 0);
    writer.SetIOSettings(&settings);
    ASSERT_TRUE(writer.FileCreateInMemory() && writer.Write(scene) && writer.FileClose());
    for (int i = 0; i < 9; i++) {
        const std::string option = std::string("Export|AdvOptGrp|Fbx|") + content[i];
        EXPECT_EQ(settings.GetBoolProp(option.c_str(), i % 2 != 0), i % 2 == 0) << option;
    }
    const std::vector<uint8_t> bytes = writer.TakeMemoryFile();
    const std::string text(bytes.begin(), bytes.end());
    const size_t at = text.find("PoseScene:");
    ASSERT_NE(at, std::string::npos);
    // Without the global settings and takes of a file of its own.
    const std::string nested = text.substr(at, text.find("\n\t}", at) - at);
    EXPECT_NE(nested.find("Model: \"pose_hips\""), std::string::npos);
    EXPECT_EQ(nested.find("Takes:"), std::string::npos);
    EXPECT_EQ(nested.find("AmbientRenderSettings:"), std::string::npos);
}
