#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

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

// The model "Box" of a file of the "P" records given (their values,
// without the field name), read; `box` is left null when the read fails.
struct BoxRead {
    BoxRead(std::initializer_list<const char*> records, FbxNode*& box) : read(Joined(records)) {
        box = read.scene ? read.scene->FindNodeByName("Box") : nullptr;
    }
    static std::string Joined(std::initializer_list<const char*> records) {
        std::string text;
        for (const char* record : records) text += std::string("\t\t\tP: ") + record + "\n";
        return BoxWithProperties(text);
    }
    fbx_file_test::TextRead read;
};

// A null model "Box" under the root of a new scene.
FbxNode* BoxOfNewScene(FbxManager* m) {
    FbxScene* scene = FbxScene::Create(m, "s");
    FbxNode* box = FbxNode::Create(scene, "Box");
    scene->GetRootNode()->AddChild(box);
    return box;
}

// A user property of the type, animatable.
FbxProperty UserProperty(FbxObject* object, const char* type, const char* name) {
    FbxProperty p = FbxProperty::Create(object, FbxGetDataTypeFromName(type), name);
    p.ModifyFlag(FbxPropertyFlags::eUserDefined, true);
    p.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
    return p;
}

// An enumeration of the items "low", "mid" and "high", set to "high".
void ExpectLowMidHigh(const FbxProperty& mode) {
    ASSERT_TRUE(mode.IsValid());
    ASSERT_EQ(mode.GetEnumCount(), 3);
    EXPECT_STREQ(mode.GetEnumValue(0), "low");
    EXPECT_STREQ(mode.GetEnumValue(1), "mid");
    EXPECT_STREQ(mode.GetEnumValue(2), "high");
    EXPECT_EQ(mode.Get<int>(), 2);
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
        {"AULM3", true, false, false, 15, 3}, {"AUL2M3", true, false, false, 2, 3}, {"U", false, false, false, 0, 0},
        {"UH", false, false, true, 0, 0},     {"UL+", false, true, false, 15, 0},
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
    // Every component locked ("L" without a digit) and the first muted.
    FbxProperty gain = FbxProperty::Create(box, FbxDoubleDT(), "Gain");
    gain.ModifyFlag(FbxPropertyFlags::eUserDefined, true);
    for (int k = 0; k < 4; k++)
        gain.ModifyFlag((FbxPropertyFlags::EFlags)(FbxPropertyFlags::eLockedMember0 << k), true);
    gain.ModifyFlag(1 << 11, true);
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
    FbxProperty all = read->FindProperty("Gain");
    ASSERT_TRUE(all.IsValid());
    EXPECT_EQ(all.GetFlags() & kLockBits, kLockBits);
    EXPECT_EQ(all.GetFlags() & kMuteBits, 1 << 11);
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
        ExpectLowMidHigh(mode);
    }
}

// The items of a user enumeration are added to those it holds already.
TEST(PropertyFlags, UserEnumerationItemsAddToThoseHeld) {
    FbxNode* box = nullptr;
    const BoxRead r({"\"Mode\", \"enum\", \"\", \"AU\",0, \"low~mid\"", "\"Mode\", \"enum\", \"\", \"AU\",2, \"high\""},
                    box);
    ASSERT_NE(box, nullptr) << r.read.status.GetErrorString();
    const FbxProperty mode = box->FindProperty("Mode");
    ExpectLowMidHigh(mode);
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
// record whose text is no date makes the property and sets no value.
TEST(PropertyFlags, UserDateTimesComeBackAsDateTimes) {
    {
        fbx_file_test::TextRead r(BoxWithProperties("\t\t\tP: \"Odd\", \"DateTime\", \"\", \"U\", \"soon\"\n"));
        ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
        const FbxProperty odd = r.scene->FindNodeByName("Box")->FindProperty("Odd");
        ASSERT_TRUE(odd.IsValid());
        EXPECT_EQ(odd.GetPropertyDataType().GetType(), eFbxDateTime);
        EXPECT_NE(odd.Get<FbxString>(), FbxString("soon"));
    }
    for (int format : {0, 1}) {
        SCOPED_TRACE(format ? "ASCII" : "binary");
        Manager out, in;
        FbxNode* box = BoxOfNewScene(out.m);
        FbxScene* scene = box->GetScene();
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

// The value is read in the form of the property's own data type, not of
// the type the record declares nor of the shape of its text.
TEST(PropertyValues, ThePropertysOwnTypeDecidesTheValueForm) {
    FbxNode* box = nullptr;
    const BoxRead r(
        {"\"Visibility\", \"int\", \"Integer\", \"A\",0.75", "\"Visibility Inheritance\", \"KString\", \"\", \"\",0",
         "\"Big\", \"ULongLong\", \"\", \"U\",18446744073709551615",
         "\"Ticks\", \"KTime\", \"Time\", \"U\",46186158000", "\"Word\", \"KString\", \"\", \"U\", \"12\"",
         "\"Frame\", \"matrix4x4\", \"Matrix\", \"U\",1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16"},
        box);
    ASSERT_NE(box, nullptr) << r.read.status.GetErrorString();
    EXPECT_EQ(box->Visibility.Get(), 0.75);
    EXPECT_FALSE(box->FindProperty("Visibility Inheritance").Get<bool>());
    const FbxProperty big = box->FindProperty("Big");
    ASSERT_EQ(big.GetPropertyDataType().GetType(), eFbxULongLong);
    uint64_t wide = 0;
    big.Get(&wide, eFbxULongLong);
    EXPECT_EQ(wide, UINT64_MAX);
    const FbxProperty ticks = box->FindProperty("Ticks");
    ASSERT_EQ(ticks.GetPropertyDataType().GetType(), eFbxTime);
    EXPECT_EQ(ticks.Get<FbxTime>().GetSecondDouble(), 1.0);
    const FbxProperty word = box->FindProperty("Word");
    ASSERT_EQ(word.GetPropertyDataType().GetType(), eFbxString);
    EXPECT_EQ(word.Get<FbxString>(), FbxString("12"));
    const FbxProperty frame = box->FindProperty("Frame");
    ASSERT_EQ(frame.GetPropertyDataType().GetType(), eFbxDouble4x4);
    const FbxAMatrix m = frame.Get<FbxAMatrix>();
    EXPECT_EQ(m.mData[0][0], 1.0);
    EXPECT_EQ(m.mData[1][2], 7.0);  // row by row
    EXPECT_EQ(m.mData[3][3], 16.0);
}

// Small whole numbers, 64-bit numbers and distances (a length and its
// unit) keep their values through binary and ASCII files, with their
// limits.
TEST(PropertyValues, NarrowWideAndDistanceValuesSurviveAFile) {
    for (int format : {0, 1}) {
        SCOPED_TRACE(format ? "ASCII" : "binary");
        Manager out, in;
        FbxNode* box = BoxOfNewScene(out.m);
        FbxScene* scene = box->GetScene();
        FbxProperty byte = UserProperty(box, "UByte", "Level");
        byte.Set(200);
        byte.SetLimits(10, 250);
        FbxProperty shorty = UserProperty(box, "Short", "Offset");
        shorty.Set(-12345);
        FbxProperty wide = UserProperty(box, "LongLong", "Count");
        wide.Set(int64_t(1) << 40);
        wide.SetLimits(-5, 1e12);
        FbxProperty reach = UserProperty(box, "Distance", "Reach");
        const FbxDistance length(2.5f, "m");
        ASSERT_TRUE(reach.Set(&length, eFbxDistance, false));

        FbxScene* back = ThroughFile(scene, in.m, format);
        ASSERT_NE(back, nullptr);
        FbxNode* read = back->FindNodeByName("Box");
        ASSERT_NE(read, nullptr);
        const FbxProperty level = read->FindProperty("Level");
        ASSERT_EQ(level.GetPropertyDataType().GetType(), eFbxUChar);
        EXPECT_EQ(level.Get<int>(), 200);
        EXPECT_EQ(level.GetMinLimit(), 10.0);
        EXPECT_EQ(level.GetMaxLimit(), 250.0);
        EXPECT_EQ(read->FindProperty("Offset").Get<int>(), -12345);
        // A signed 64-bit user value carries no limits in an FBX 7 file.
        const FbxProperty count = read->FindProperty("Count");
        EXPECT_EQ(count.Get<int64_t>(), int64_t(1) << 40);
        EXPECT_FALSE(count.HasMinLimit());
        EXPECT_FALSE(count.HasMaxLimit());
        const FbxProperty distance = read->FindProperty("Reach");
        ASSERT_EQ(distance.GetPropertyDataType().GetType(), eFbxDistance);
        ASSERT_NE(distance.RawValue(), nullptr);
        EXPECT_EQ(distance.RawValue()->d[0], 2.5);
        EXPECT_EQ(distance.RawValue()->s, "m");
    }
}

// A user property of one number takes its minimum and maximum after its
// value; its flags come from the letters, and one the reader makes is
// marked as imported.
TEST(PropertyValues, AUserNumberTakesItsLimits) {
    fbx_file_test::TextRead r(BoxWithProperties("\t\t\tP: \"Gain\", \"double\", \"Number\", \"AU\",1.5,0,10\n"));
    ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
    const FbxProperty gain = r.scene->FindNodeByName("Box")->FindProperty("Gain");
    ASSERT_TRUE(gain.IsValid());
    EXPECT_EQ(gain.GetFlags() & 0x1E,
              FbxPropertyFlags::eAnimatable | FbxPropertyFlags::eUserDefined | FbxPropertyFlags::eImported);
    EXPECT_EQ(gain.Get<double>(), 1.5);
    EXPECT_EQ(gain.GetMinLimit(), 0.0);
    EXPECT_EQ(gain.GetMaxLimit(), 10.0);
}

// A user number's limits are the two values after it, those the record
// lacks read as 0; a signed 64-bit number reads none, and its following
// values are left alone.
TEST(PropertyValues, UserLimitsMissingReadAsZeroAndWideSignedHaveNone) {
    FbxNode* box = nullptr;
    const BoxRead r({"\"Gain\", \"double\", \"Number\", \"U\",1.5", "\"Spread\", \"double\", \"Number\", \"U\",5,2",
                     "\"Switch\", \"bool\", \"\", \"U\",1,0,1", "\"Span\", \"LongLong\", \"\", \"U\",8,-3,9"},
                    box);
    ASSERT_NE(box, nullptr) << r.read.status.GetErrorString();
    const struct {
        const char* name;
        double value;
        bool limits;
        double min, max;
    } rows[] = {
        {"Gain", 1.5, true, 0, 0}, {"Spread", 5, true, 2, 0}, {"Switch", 1, true, 0, 1}, {"Span", 8, false, 0, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const FbxProperty p = box->FindProperty(row.name);
        ASSERT_TRUE(p.IsValid());
        EXPECT_EQ(p.Get<double>(), row.value);
        EXPECT_EQ(p.HasMinLimit(), row.limits);
        EXPECT_EQ(p.HasMaxLimit(), row.limits);
        EXPECT_EQ(p.GetMinLimit(), row.min);
        EXPECT_EQ(p.GetMaxLimit(), row.max);
    }
}

// Records the reader can place nowhere, or whose data type no one
// registered, and the records that carry no value.
TEST(PropertyValues, UnknownTypesMissingParentsAndValuelessRecords) {
    FbxNode* box = nullptr;
    const BoxRead r({"\"Visibility\", \"Gizmo\", \"\", \"A\",0.25", "\"Gadget\", \"Gizmo\", \"\", \"U\",7",
                     "\"Outer|Inner\", \"double\", \"Number\", \"U\",4", "\"Group\", \"Compound\", \"\", \"UH\",9",
                     "\"Press\", \"Action\", \"\", \"U\",1", "\"Short\", \"double\", \"Number\"",
                     "\"Visibility Inheritance\", \"bool\""},
                    box);
    ASSERT_NE(box, nullptr) << r.read.status.GetErrorString();
    // A data type no one registered: the record is passed over, for a
    // property the object has and for one it lacks.
    EXPECT_EQ(box->Visibility.Get(), 1.0);
    EXPECT_FALSE(box->FindProperty("Gadget").IsValid());
    // Records that stop before their flags or their value: what they lack
    // reads as empty or 0.
    const FbxProperty short_record = box->FindProperty("Short");
    ASSERT_TRUE(short_record.IsValid());
    EXPECT_EQ(short_record.Get<double>(), 0.0);
    EXPECT_FALSE(box->VisibilityInheritance.Get());
    // A child whose parent is missing makes nothing.
    EXPECT_FALSE(box->FindProperty("Outer").IsValid());
    EXPECT_FALSE(box->FindProperty("Outer|Inner").IsValid());
    EXPECT_FALSE(box->FindPropertyHierarchical("Outer|Inner").IsValid());
    // A compound and an action read no value; their flags are set all the same.
    const FbxProperty group = box->FindProperty("Group");
    ASSERT_TRUE(group.IsValid());
    EXPECT_TRUE(group.GetFlag(FbxPropertyFlags::eHidden));
    const FbxProperty press = box->FindProperty("Press");
    ASSERT_TRUE(press.IsValid());
    EXPECT_TRUE(press.GetFlag(FbxPropertyFlags::eUserDefined));
    EXPECT_FALSE(press.Get<bool>());
}

// "U" sets the user-defined flag and its absence clears it.
TEST(PropertyValues, TheLetterUSetsAndClearsUserDefined) {
    for (const char* letters : {"U", ""}) {
        SCOPED_TRACE(letters);
        fbx_file_test::TextRead r(
            BoxWithProperties("\t\t\tP: \"Gain\", \"double\", \"Number\", \"" + std::string(letters) + "\",1.5\n"));
        ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
        const FbxProperty gain = r.scene->FindNodeByName("Box")->FindProperty("Gain");
        ASSERT_TRUE(gain.IsValid());
        EXPECT_EQ(gain.GetFlag(FbxPropertyFlags::eUserDefined), *letters == 'U');
        EXPECT_EQ(gain.Get<double>(), 1.5);
    }
}

// Reading an object's properties is its step of the progress, named after
// it; a record whose object reads none is a step all the same, once.
TEST(PropertyValues, EachObjectIsOneStepOfTheProgress) {
    const std::string text =
        "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
        "Objects:  {\n\tModel: 1, \"Model::Box\", \"Null\" {\n\t\tVersion: 232\n\t\tProperties70:  {\n"
        "\t\t\tP: \"Visibility\", \"Visibility\", \"\", \"A\",0.5\n\t\t}\n\t}\n"
        "\tPose: 2, \"Pose::Rest\", \"RestPose\" {\n\t\tNbPoseNodes: 0\n\t}\n}\n"
        "Connections:  {\n\tC: \"OO\",1,0\n}\n";
    std::vector<std::string> heard;
    FbxProgress progress;
    progress.SetTotal(100);
    progress.SetProgressCallback(
        [](void* args, float, const char* status) {
            static_cast<std::vector<std::string>*>(args)->push_back(status ? status : "");
            return true;
        },
        &heard);
    Manager m;
    FbxStatus status;
    FbxReaderFbx7 reader(*m.m, nullptr, 0, status);
    reader.SetProgressHandler(&progress);
    FbxScene* scene = FbxScene::Create(m.m, "s");
    ASSERT_TRUE(reader.FileOpenMemory(text.data(), text.size()) && reader.GetReadOptions(true) && reader.Read(scene))
        << status.GetErrorString();
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "Box"), 1);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "Rest"), 1);
}
