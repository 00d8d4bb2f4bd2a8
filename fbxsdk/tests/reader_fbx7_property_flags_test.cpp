#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"
#include "fbxsdk/tests/scene_roundtrip_test_helpers.h"

using namespace fbxsdk;

namespace {

using fbx_file_test::Manager;

const int kLockBits = 0x780, kMuteBits = 0x7800;

// A null model "Box" holding the "P" records given.
std::string BoxWithProperties(const std::string& records) {
    return "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
           "Objects:  {\n\tModel: 1, \"Model::Box\", \"Null\" {\n\t\tVersion: 232\n\t\tProperties70:  {\n" +
           records + "\t\t}\n\t}\n}\nConnections:  {\n\tC: \"OO\",1,0\n}\n";
}

// A null model whose user property "Weight" carries the flag letters.
std::string ModelWithFlags(const std::string& letters) {
    return BoxWithProperties("\t\t\tP: \"Weight\", \"Number\", \"\", \"" + letters + "\",0.5\n");
}

// The scene written in the format (0 binary, 1 ASCII) and read back into
// the manager; null when either fails.
FbxScene* ThroughFile(FbxScene* scene, FbxManager* into, int format) {
    const std::string path = scene_test::TempPath(("property_flags_" + std::to_string(::getpid()) + ".fbx").c_str());
    FbxExporter* exporter = FbxExporter::Create(scene->GetFbxManager(), "");
    const bool written = exporter->Initialize(path.c_str(), format) && exporter->Export(scene);
    exporter->Destroy();
    FbxScene* back = written ? fbx_file_test::ReadScene(into, path) : nullptr;
    std::remove(path.c_str());
    return back;
}

}  // namespace

// "A" animatable, "+" animated and "H" hidden, "L" and "M" the component
// lock and mute bits from the digit that follows (1 to 9, a to e; any
// other character, or none, is all four); the digit goes with its letter.
TEST(PropertyFlags, FlagLettersSetAnimatedHiddenLockAndMute) {
    const struct {
        const char* letters;
        bool animatable, animated, hidden;
        int lock, mute;  // the four bits of each
    } cases[] = {
        {"AU", true, false, false, 0, 0},     {"A+UH", true, true, true, 0, 0},     {"AUL5", true, false, false, 5, 0},
        {"AUMe", true, false, false, 0, 14},  {"AUL", true, false, false, 15, 0},   {"AUL0", true, false, false, 15, 0},
        {"AULM3", true, false, false, 15, 0}, {"AUL2M3", true, false, false, 2, 3}, {"U", false, false, false, 0, 0},
        {"UH", false, false, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letters);
        fbx_file_test::TextRead r(ModelWithFlags(c.letters));
        ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
        FbxNode* box = r.scene->GetRootNode()->GetChild(0);
        ASSERT_NE(box, nullptr);
        FbxProperty weight = box->FindProperty("Weight");
        ASSERT_TRUE(weight.IsValid());
        EXPECT_EQ(weight.GetFlag(FbxPropertyFlags::eAnimatable), c.animatable);
        EXPECT_TRUE(weight.GetFlag(FbxPropertyFlags::eUserDefined));
        EXPECT_EQ(weight.GetFlag(FbxPropertyFlags::eAnimated), c.animated);
        EXPECT_EQ(weight.GetFlag(FbxPropertyFlags::eHidden), c.hidden);
        EXPECT_EQ((weight.GetFlags() & kLockBits) >> 7, c.lock);
        EXPECT_EQ((weight.GetFlags() & kMuteBits) >> 11, c.mute);
    }
}

// A property of the class that is animatable by default stops being so
// when its record lacks "A".
TEST(PropertyFlags, ARecordWithoutTheLetterATurnsAnimatableOff) {
    for (const char* letters : {"A", ""}) {
        SCOPED_TRACE(letters);
        fbx_file_test::TextRead r(BoxWithProperties("\t\t\tP: \"Lcl Translation\", \"Lcl Translation\", \"\", \"" +
                                                    std::string(letters) + "\",1,2,3\n"));
        ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
        FbxNode* box = r.scene->GetRootNode()->GetChild(0);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->LclTranslation.GetFlag(FbxPropertyFlags::eAnimatable), *letters == 'A');
        EXPECT_EQ(box->LclTranslation.Get()[1], 2.0);
    }
}

// What the FBX 7 writer marks on a property comes back from its file.
TEST(PropertyFlags, HiddenLockedAndMutedPropertiesSurviveAFile) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxNode* box = FbxNode::Create(scene, "Box");
    scene->GetRootNode()->AddChild(box);
    FbxProperty weight = FbxProperty::Create(box, FbxDoubleDT(), "Weight");
    weight.ModifyFlag(FbxPropertyFlags::eUserDefined, true);
    weight.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
    weight.ModifyFlag(FbxPropertyFlags::eHidden, true);
    weight.ModifyFlag(FbxPropertyFlags::eLockedMember1, true);
    weight.ModifyFlag(1 << 13, true);  // the third component muted
    std::string error;
    FbxScene* back = fbx_file_test::WriteAndReadBack(m.m, scene, {"ascii", 1, "FBX201400", false},
                                                     testing::TempDir() + "/property_flags.fbx", &error);
    ASSERT_NE(back, nullptr) << error;
    FbxNode* read = back->FindNodeByName("Box");
    ASSERT_NE(read, nullptr);
    FbxProperty p = read->FindProperty("Weight");
    ASSERT_TRUE(p.IsValid());
    EXPECT_TRUE(p.GetFlag(FbxPropertyFlags::eHidden));
    EXPECT_EQ(p.GetFlags() & kLockBits, (int)FbxPropertyFlags::eLockedMember1);
    EXPECT_EQ(p.GetFlags() & kMuteBits, 1 << 13);
}

// A user enumeration keeps its items, in order, and its value through a
// file; empty pieces of the item list are no items.
TEST(PropertyFlags, UserEnumerationsKeepTheirItems) {
    const std::string text = BoxWithProperties("\t\t\tP: \"Mode\", \"enum\", \"\", \"AU\",2, \"low~~mid~high\"\n");
    for (int format : {-1, 0, 1}) {
        SCOPED_TRACE(format < 0 ? "read" : format ? "ASCII" : "binary");
        fbx_file_test::TextRead r(text);
        ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
        FbxScene* scene = r.scene;
        Manager back;
        if (format >= 0) scene = ThroughFile(scene, back.m, format);
        ASSERT_NE(scene, nullptr);
        FbxNode* box = scene->FindNodeByName("Box");
        ASSERT_NE(box, nullptr);
        const FbxProperty mode = box->FindProperty("Mode");
        ASSERT_TRUE(mode.IsValid());
        ASSERT_EQ(mode.GetEnumCount(), 3);
        EXPECT_STREQ(mode.GetEnumValue(0), "low");
        EXPECT_STREQ(mode.GetEnumValue(1), "mid");
        EXPECT_STREQ(mode.GetEnumValue(2), "high");
        EXPECT_EQ(mode.Get<int>(), 2);
    }
}

// A property the object lacks takes the data type its record declares
// (the data type name, else the type name) when the values fit it: a
// compound holds the children named under it, a float stays a float; the
// data type name is no label; names are cut at 1,022 characters.
TEST(PropertyFlags, NewPropertiesTakeTheirDeclaredDataTypes) {
    const std::string text = BoxWithProperties(
        "\t\t\tP: \"Group\", \"Compound\", \"\", \"U\"\n"
        "\t\t\tP: \"Group|Size\", \"double\", \"Number\", \"U\",2.5\n"
        "\t\t\tP: \"Ratio\", \"float\", \"\", \"U\",0.5\n\t\t\tP: \"" +
        std::string(1500, 'n') + "\", \"int\", \"Integer\", \"U\",1\n");
    fbx_file_test::TextRead r(text);
    ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
    FbxNode* box = r.scene->FindNodeByName("Box");
    ASSERT_NE(box, nullptr);
    const FbxProperty group = box->FindProperty("Group");
    ASSERT_TRUE(group.IsValid());
    EXPECT_EQ(group.GetPropertyDataType().GetType(), eFbxUndefined);
    const FbxProperty size = group.Find("Size");
    ASSERT_TRUE(size.IsValid());
    EXPECT_EQ(size.Get<double>(), 2.5);
    EXPECT_STREQ(size.GetHierarchicalName().Buffer(), "Group|Size");
    EXPECT_STREQ(size.GetLabel(), "");                        // "Number" names its data type, not its label
    EXPECT_FALSE(box->FindProperty("Group|Size").IsValid());  // no property of the whole name at the top
    // A name beyond 1,022 characters is cut there.
    EXPECT_TRUE(box->FindProperty(std::string(1022, 'n').c_str()).IsValid());
    const FbxProperty ratio = box->FindProperty("Ratio");
    ASSERT_TRUE(ratio.IsValid());
    EXPECT_EQ(ratio.GetPropertyDataType().GetType(), eFbxFloat);
    EXPECT_EQ(ratio.Get<double>(), 0.5);
}

// A user date-time property stays a date-time through a file; a date-time
// record whose text is no date is kept as text.
TEST(PropertyFlags, UserDateTimesComeBackAsDateTimes) {
    {
        fbx_file_test::TextRead r(BoxWithProperties("\t\t\tP: \"Odd\", \"DateTime\", \"\", \"U\", \"soon\"\n"));
        ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
        EXPECT_EQ(r.scene->FindNodeByName("Box")->FindProperty("Odd").Get<FbxString>(), FbxString("soon"));
    }
    for (int format : {0, 1}) {
        SCOPED_TRACE(format ? "ASCII" : "binary");
        Manager out, in;
        FbxScene* scene = FbxScene::Create(out.m, "s");
        FbxNode* box = FbxNode::Create(scene, "Box");
        scene->GetRootNode()->AddChild(box);
        FbxProperty when = FbxProperty::Create(box, FbxGetDataTypeFromName("DateTime"), "When");
        when.ModifyFlag(FbxPropertyFlags::eUserDefined, true);
        ASSERT_TRUE(when.Set(FbxString("24/12/2025 18:30:05.250")));
        FbxScene* back = ThroughFile(scene, in.m, format);
        ASSERT_NE(back, nullptr);
        FbxNode* read = back->FindNodeByName("Box");
        ASSERT_NE(read, nullptr);
        const FbxProperty date = read->FindProperty("When");
        ASSERT_TRUE(date.IsValid());
        EXPECT_EQ(date.GetPropertyDataType().GetType(), eFbxDateTime);
        EXPECT_EQ(date.Get<FbxString>(), FbxString("24/12/2025 18:30:05.250"));
    }
}
