// What the Acclaim and HTR plug-ins tell a user: the parsers' warnings and
// errors (with the line) in the manager's user notification, the names that
// repeat, bone names cut at 50 characters, the ASF writer's refusals and the
// HTR base options.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fbxsdk/fileio/fbximporter.h"
#include "fbxsdk/fileio/motion/fbxacclaim.h"
#include "fbxsdk/fileio/motion/fbxhtr.h"
#include "fbxsdk/fileio/motion/fbxmotionmessages.h"
#include "fbxsdk/fileio/motion/fbxoptical.h"
#include "fbxsdk/tests/motion_test_helpers.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/utils/fbxusernotification.h"

using namespace fbxsdk;

namespace {

const std::string kAsf =
    ":version 1.10\n:name Walker\n:units\n  length 1\n  angle deg\n:root\n  order TX TY TZ RX RY RZ\n"
    "  axis XYZ\n  position 0 0 0\n  orientation 0 0 0\n:bonedata\n  begin\n    id 1\n    name femur\n"
    "    direction 0 -1 0\n    length 10\n    axis 0 0 20 XYZ\n    dof rx ry rz\n"
    "    limits (-160.0 20.0)\n      (-inf inf)\n      (0 inf)\n  end\n  begin\n    id 2\n    name tibia\n"
    "    direction 0 -1 0\n    length 8\n    axis 0 0 0 XYZ\n    dof rx\n    limits (-10 170)\n  end\n"
    ":hierarchy\n  begin\n    root femur\n    femur tibia\n  end\n";
const std::string kAmc =
    ":FULLY-SPECIFIED\n:DEGREES\n:SAMPLES-PER-SECOND 30\n1\nroot 1 2 3 10 20 30\nfemur 5 6 7\ntibia 15\n"
    "2\nroot 2 4 6 11 21 31\nfemur -5 -6 -7\ntibia 25\n";

std::string Replace(const std::string& text, const std::string& from, const std::string& to) {
    return MotionReplace(text, from, to);
}

// The number of the line that holds a text.
int LineOf(const std::string& text, const std::string& needle) {
    const size_t at = text.find(needle);
    EXPECT_NE(at, std::string::npos) << needle;
    int line = 1;
    for (size_t i = 0; i < at && i < text.size(); i++) line += text[i] == '\n';
    return line;
}

class MotionMessages : public testing::Test {
protected:
    void SetUp() override {
        manager = FbxManager::Create();
        manager->SetUserNotification(&notes);
    }
    void TearDown() override {
        FbxSetAsfSkeleton(&settings, nullptr);
        // The notification is the fixture's own, not the manager's.
        manager->SetUserNotification(nullptr);
        manager->Destroy();
    }
    template <class Reader> bool Read(FbxScene* scene, const std::string& path, FbxStatus& status) {
        return MotionReadFile<Reader>(*manager, &settings, scene, path, status);
    }
    bool ReadBoth(FbxScene* scene, const std::string& asf, const std::string& amc, FbxStatus& status) {
        return Read<FbxReaderAsf>(scene, MotionTempFile("m.asf", asf), status) &&
               Read<FbxReaderAmc>(scene, MotionTempFile("m.amc", amc), status);
    }
    std::vector<std::string> Details(int id) const {
        std::vector<std::string> out;
        if (const FbxUserNotification::Entry* e = notes.FindEntry(id))
            for (const FbxString& d : e->details) out.emplace_back(d.Buffer());
        return out;
    }
    static bool Holds(const std::vector<std::string>& list, const std::string& text) {
        for (const std::string& s : list)
            if (s == text) return true;
        return false;
    }
    FbxUserNotification notes;
    FbxManager* manager = nullptr;
    FbxIOSettings settings;
};

TEST_F(MotionMessages, AcclaimParsersReportWithTheLine) {
    struct Case {
        const char* what;
        std::string asf, amc;
        bool ok;
        bool error;          // an error, else a warning
        std::string format;  // "ASF" or "AMC"
        std::string at;      // text on the line the message names
        std::string message;
    } cases[] = {
        {"unknown parent", Replace(kAsf, "femur tibia", "knee tibia"), kAmc, false, true, "ASF", "knee tibia",
         "Unknown parent bone name (knee)\n"},
        {"unknown child", Replace(kAsf, "femur tibia", "femur shin"), kAmc, false, true, "ASF", "femur shin",
         "Unknown child bone name (shin)\n"},
        {"bone named root", Replace(kAsf, "name femur", "name root"), kAmc, false, true, "ASF", "name root",
         "Forbidden bone name\n"},
        {"limit that is no number", Replace(kAsf, "(0 inf)", "(0 nan)"), kAmc, false, true, "ASF", "(0 nan)",
         "Can't read dof limits\n"},
        {"length that is no number", Replace(kAsf, "length 8", "length nan"), kAmc, false, true, "ASF", "length nan",
         "Can't read bone length\n"},
        {"no skeleton name", Replace(kAsf, ":name Walker", ":name"), kAmc, true, false, "ASF", ":name",
         "Can't read skeleton name, using \"Untitled\"\n"},
        {"stretch channel", Replace(kAsf, "dof rx\n", "dof rx l\n"), kAmc, true, false, "ASF", "dof rx l",
         "Unknown degree of freedom ()\n"},
        {"other version", Replace(kAsf, ":version 1.10", ":version 2"), kAmc, true, false, "ASF", ":version",
         "Bad File format version (2.000000), trying 1.10\n"},
        {"unknown section", kAsf + ":extras 1\n", kAmc, true, false, "ASF", ":extras",
         "Ignoring unknown keyword (:extras 1)\n"},
        {"unknown bone in a frame", kAsf, Replace(kAmc, "tibia 25", "knee 25"), false, true, "AMC", "knee 25",
         "Unknown bone name (knee)\n"},
        {"root twice in a frame", kAsf, Replace(kAmc, "tibia 25", "root 25"), false, true, "AMC", "root 25",
         "Unknown bone name (root)\n"},
        {"unknown header keyword", kAsf, ":WHATEVER 3\n" + kAmc, true, false, "AMC", ":WHATEVER",
         "Ignoring unknown keyword (:WHATEVER 3)\n"},
        {"file ends after a keyword", kAsf, ":FULLY-SPECIFIED\n", false, true, "AMC", ":FULLY-SPECIFIED",
         "Unexpected end of file\n"},
        {"frame-indexed lines", kAsf, ":FORMAT FIRSTFRAME-INDEXED\n" + kAmc, false, true, "AMC", ":FORMAT",
         "Unsupported DOF line format\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        notes.ClearAccumulator();
        FbxSetAsfSkeleton(&settings, nullptr);
        FbxStatus status;
        FbxScene* scene = FbxScene::Create(manager, "acclaim");
        EXPECT_EQ(ReadBoth(scene, c.asf, c.amc, status), c.ok) << status.GetErrorString();
        const std::string& file = c.format == "ASF" ? c.asf : c.amc;
        const std::string expected = c.format + " read " + (c.error ? "error" : "warning") + " (line " +
                                     std::to_string(LineOf(file, c.at)) + "): " + c.message;
        const std::vector<std::string> got = Details(c.error ? eFbxMotionFileErrors : eFbxMotionFileWarnings);
        EXPECT_TRUE(Holds(got, expected)) << expected << (got.empty() ? "(none)" : got[0]);
        if (!c.ok) {
            EXPECT_TRUE(status.Error());
        }
    }
}

// Bone names hold 50 characters: a longer name in both files is the same
// bone, and a leaf's "_End" node meeting a bone of that name refuses the
// skeleton with the list of repeated names.
TEST_F(MotionMessages, LongAndRepeatedBoneNames) {
    const std::string long_name(60, 'b');
    FbxStatus status;
    FbxScene* scene = FbxScene::Create(manager, "long");
    ASSERT_TRUE(ReadBoth(scene,
                         Replace(Replace(kAsf, "name tibia", "name " + long_name), "femur tibia", "femur " + long_name),
                         Replace(Replace(kAmc, "tibia 15", long_name + " 15"), "tibia 25", long_name + " 25"), status))
        << status.GetErrorString();
    FbxNode* bone = scene->GetRootNode()->FindChild(long_name.substr(0, 50).c_str(), true);
    ASSERT_NE(bone, nullptr);
    EXPECT_NEAR(MotionValue(bone, bone->LclRotation, 0, 1, 30), 25.0, 1e-5);

    notes.ClearAccumulator();
    FbxSetAsfSkeleton(&settings, nullptr);
    const std::string clash =
        Replace(Replace(kAsf, "name femur", "name tibia_End"), "root femur\n    femur tibia", "root tibia_End tibia");
    FbxScene* other = FbxScene::Create(manager, "clash");
    EXPECT_FALSE(Read<FbxReaderAsf>(other, MotionTempFile("clash.asf", clash), status));
    EXPECT_STREQ(status.GetErrorString(), "File is corrupted (or invalid)");
    EXPECT_EQ(Details(eFbxMotionDuplicateNames),
              std::vector<std::string>{"Duplicate names found in clash.asf:\n    tibia_End"});
    EXPECT_EQ(other->GetRootNode()->GetChildCount(), 0);
    EXPECT_EQ(FbxGetAsfSkeleton(&settings), nullptr);

    // Two bones whose names share their first 50 characters are read, and
    // the skeleton's repeated names refuse it.
    notes.ClearAccumulator();
    const std::string cousin = std::string(60, 'c'), cousin2 = std::string(50, 'c') + "other";
    const std::string twins =
        Replace(Replace(Replace(kAsf, "name femur", "name " + cousin), "name tibia", "name " + cousin2), "femur tibia",
                cousin + " " + cousin2);
    FbxScene* third = FbxScene::Create(manager, "twins");
    FbxStatus twins_status;
    EXPECT_FALSE(Read<FbxReaderAsf>(third, MotionTempFile("twins.asf", twins), twins_status));
    EXPECT_EQ(twins_status.GetCode(), FbxStatus::eFailure);
    EXPECT_STREQ(twins_status.GetErrorString(), "File is corrupted (or invalid)");
    const std::vector<std::string> listed = Details(eFbxMotionDuplicateNames);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_NE(listed[0].find("Duplicate names found in twins.asf:\n    " + std::string(50, 'c')), std::string::npos)
        << listed[0];
    EXPECT_TRUE(Details(eFbxMotionFileErrors).empty());
    EXPECT_EQ(third->GetRootNode()->GetChildCount(), 0);
}

const std::string kLongA = std::string(50, 'L') + "Left", kLongB = std::string(50, 'L') + "Right";
const std::string kLongStatus =
    "ASF bone names must differ within their first 50 characters: " + kLongA + ", " + kLongB;

TEST_F(MotionMessages, AsfWriterRefusesNamesTheFileCannotHold) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> joints;  // name, parent ("" for the scene root)
        const char* status;
    } cases[] = {
        {"no skeleton", {}, "Scene must have a single root node"},
        {"a blank in a name", {{"Hips", ""}, {"Left Leg", "Hips"}}, "Spaces are not allowed in ASF node names"},
        {"root below the root",
         {{"Hips", ""}, {"Spine", "Hips"}, {"root", "Spine"}},
         "Model name \"root\" is only allowed for the ASF root node"},
        {"names that agree on their first 50 characters",
         {{"Hips", ""}, {kLongA.c_str(), "Hips"}, {kLongB.c_str(), kLongA.c_str()}, {"Toe", kLongB.c_str()}},
         kLongStatus.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FbxScene* scene = FbxScene::Create(manager, "rig");
        FbxNode* plain = FbxNode::Create(scene, "Prop");
        scene->GetRootNode()->AddChild(plain);
        for (const auto& [name, parent] : c.joints) {
            FbxNode* n = FbxNode::Create(scene, name);
            n->SetNodeAttribute(FbxSkeleton::Create(scene, ""));
            FbxNode* p = parent[0] ? scene->GetRootNode()->FindChild(parent, true) : scene->GetRootNode();
            p->AddChild(n);
        }
        const std::string path = MotionTempFile("refused.asf", "");
        FbxIOSettings out;
        FbxStatus status;
        FbxWriterAsf writer(*manager, 0, status);
        writer.SetIOSettings(&out);
        ASSERT_TRUE(writer.FileCreate(path.c_str()));
        writer.GetWriteOptions();
        EXPECT_FALSE(writer.Write(scene));
        EXPECT_STREQ(status.GetErrorString(), c.status);
        writer.FileClose();
        EXPECT_EQ(MotionSlurp(path), "");
        EXPECT_EQ(FbxGetAsfSkeleton(&out), nullptr);
        FbxStatus amc_status;
        FbxWriterAmc motion(*manager, 0, amc_status);
        motion.SetIOSettings(&out);
        ASSERT_TRUE(motion.FileCreate(MotionTempFile("refused.amc", "").c_str()));
        EXPECT_FALSE(motion.Write(scene));
        // Without a skeleton root the AMC writer says so; with one it misses
        // the ASF skeleton and has nothing to add.
        EXPECT_STREQ(amc_status.GetErrorString(), c.joints.empty() ? c.status : "");
        motion.FileClose();
    }
}

const std::string kHtr =
    "[Header]\nFileType HTR\nDataType HTRS\nFileVersion 1\nNumSegments 2\nNumFrames 2\nDataFrameRate 30\n"
    "EulerRotationOrder ZYX\nCalibrationUnits mm\nRotationUnits Degrees\nGlobalAxisofGravity Y\n"
    "BoneLengthAxis Y\nScaleFactor 1.0\n[SegmentNames&Hierarchy]\nHips\tGLOBAL\nSpine\tHips\n[BasePosition]\n"
    "Hips\t0\t1000\t0\t0\t0\t0\t1\nSpine\t0\t120\t0\t0\t30\t0\t1\n"
    "[Spine]\n1\t0\t0\t0\t0\t0\t0\t1.0\n2\t0\t0\t0\t5\t0\t0\t1.0\n"
    "[Hips]\n1\t0\t0\t0\t0\t0\t0\t1.0\n2\t0\t0\t5\t0\t10\t0\t1.0\n[EndOfFile]\n";

TEST_F(MotionMessages, HtrReaderReportsWithTheLine) {
    struct Case {
        const char* what;
        std::string file;
        bool error;
        std::string at, message;
    } cases[] = {
        {"segment count", Replace(kHtr, "NumSegments 2", "NumSegments 3"), true, "[BasePosition]", "Bad segment count"},
        {"rotation order", Replace(kHtr, "EulerRotationOrder ZYX", "EulerRotationOrder QQQ"), true,
         "EulerRotationOrder", "Unknown euler rotation order"},
        {"frame rotation", Replace(kHtr, "2\t0\t0\t0\t5\t0\t0\t1.0", "2\t0\t0\t0\t5\tnan\t0\t1.0"), true,
         "2\t0\t0\t0\t5\tnan", "Can't read frame rotation"},
        {"units", Replace(kHtr, "CalibrationUnits mm", "CalibrationUnits furlongs"), false, "CalibrationUnits",
         "Unknown calibration units"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        notes.ClearAccumulator();
        FbxStatus status;
        FbxScene* scene = FbxScene::Create(manager, "htr");
        EXPECT_NE(Read<FbxReaderHtr>(scene, MotionTempFile("m.htr", c.file), status), c.error);
        const std::string expected = std::string("HTR read ") + (c.error ? "error" : "warning") + " (line " +
                                     std::to_string(LineOf(c.file, c.at)) + "): " + c.message;
        const std::vector<std::string> got = Details(c.error ? eFbxMotionFileErrors : eFbxMotionFileWarnings);
        EXPECT_TRUE(Holds(got, expected)) << expected << " / " << (got.empty() ? "(none)" : got[0]);
    }
    // A segment named like another's end node.
    notes.ClearAccumulator();
    FbxStatus status;
    const std::string clash = Replace(
        Replace(Replace(kHtr, "NumSegments 2", "NumSegments 3"), "Spine\tHips\n", "Spine\tHips\nSpine_End\tHips\n"),
        "Spine\t0\t120\t0\t0\t30\t0\t1\n", "Spine\t0\t120\t0\t0\t30\t0\t1\nSpine_End\t0\t10\t0\t0\t0\t0\t1\n");
    EXPECT_FALSE(Read<FbxReaderHtr>(FbxScene::Create(manager, "htr"), MotionTempFile("clash.htr", clash), status));
    EXPECT_STREQ(status.GetErrorString(), "File is corrupted (or invalid)");
    EXPECT_EQ(Details(eFbxMotionDuplicateNames),
              std::vector<std::string>{"Duplicate names found in clash.htr:\n    Spine_End"});
}

// The two base options are the HTR reader's own; the shared motion group
// does not move them.
TEST_F(MotionMessages, HtrBaseOptionsAreTheReadersOwn) {
    struct Case {
        const char* group;
        bool in_offset;
    } cases[] = {{"Import|AdvOptGrp|FileFormat|MotionAnalysis_HTR|", false},
                 {"Import|AdvOptGrp|FileFormat|Motion_Base|", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        FbxIOSettings options;
        FbxStatus status;
        FbxScene* scene = FbxScene::Create(manager, "htr");
        FbxReaderHtr reader(*manager, 0, status);
        reader.SetIOSettings(&options);
        ASSERT_TRUE(reader.FileOpen(MotionTempFile("opt.htr", kHtr).c_str()) && reader.GetReadOptions());
        FbxMotionOptions{&options, c.group}.SetBool("MotionBaseTInOffset", false);
        ASSERT_TRUE(reader.Read(scene)) << status.GetErrorString();
        reader.FileClose();
        FbxNode* hips = scene->GetRootNode()->FindChild("Hips", true);
        ASSERT_NE(hips, nullptr);
        EXPECT_DOUBLE_EQ(hips->GetRotationOffset(FbxNode::eSourcePivot)[1], c.in_offset ? 100.0 : 0.0);
        EXPECT_NEAR(MotionValue(hips, hips->LclTranslation, 1, 0, 30), c.in_offset ? 0.0 : 100.0, 1e-5);
    }
}

}  // namespace

// With the base options off the bones' base goes into the nodes' own
// transforms and keys instead of their pivots; the skeleton moves the same.
TEST_F(MotionMessages, AcclaimBaseOptionsMoveTheBaseNotTheBones) {
    FbxScene* scenes[2] = {};
    for (bool in_pivots : {true, false}) {
        FbxIOSettings options;
        FbxStatus status;
        FbxScene* scene = FbxScene::Create(manager, "acclaim");
        auto read = [&](auto& reader, const char* group, const std::string& path) {
            reader.SetIOSettings(&options);
            if (!reader.FileOpen(path.c_str()) || !reader.GetReadOptions()) return false;
            FbxMotionOptions o{&options, group};
            o.SetBool("MotionBaseTInOffset", in_pivots);
            o.SetBool("MotionBaseRInPrerotation", in_pivots);
            const bool ok = reader.Read(scene);
            reader.FileClose();
            return ok;
        };
        FbxReaderAsf asf(*manager, 0, status);
        FbxReaderAmc amc(*manager, 0, status);
        ASSERT_TRUE(read(asf, "Import|AdvOptGrp|FileFormat|Acclaim_ASF|", MotionTempFile("base.asf", kAsf)));
        ASSERT_TRUE(read(amc, "Import|AdvOptGrp|FileFormat|Acclaim_AMC|", MotionTempFile("base.amc", kAmc)))
            << status.GetErrorString();
        FbxSetAsfSkeleton(&options, nullptr);
        scenes[in_pivots ? 0 : 1] = scene;
    }
    for (const char* name : {"root", "femur", "tibia", "tibia_End"}) {
        SCOPED_TRACE(name);
        FbxNode* a = scenes[0]->GetRootNode()->FindChild(name, true);
        FbxNode* b = scenes[1]->GetRootNode()->FindChild(name, true);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        MotionExpectSameGlobals(a, b, 2, 30);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(b->GetRotationOffset(FbxNode::eSourcePivot)[i], 0.0);
            EXPECT_EQ(b->GetPreRotation(FbxNode::eSourcePivot)[i], 0.0);
        }
    }
    // The tibia's base below the femur's end, in the femur's frame.
    FbxNode* tibia = scenes[1]->GetRootNode()->FindChild("tibia", true);
    const double a = 20 * M_PI / 180;
    EXPECT_NEAR(tibia->LclTranslation.Get()[0], -25.4 * std::sin(a), 1e-6);
    EXPECT_NEAR(tibia->LclTranslation.Get()[1], -25.4 * std::cos(a), 1e-6);
}

// Through the importer, as an application imports: a broken skeleton file
// fails with the status and names its fault, with the line, in the manager's
// user notification.
TEST_F(MotionMessages, ImporterReportsTheParsersMessages) {
    const std::string bad = Replace(kAsf, "femur tibia", "knee tibia");
    FbxScene* scene = FbxScene::Create(manager, "imported");
    FbxImporter* importer = FbxImporter::Create(manager, "");
    FbxIOSettings options;
    importer->SetIOSettings(&options);
    ASSERT_TRUE(importer->Initialize(MotionTempFile("imported.asf", bad).c_str()))
        << importer->GetStatus().GetErrorString();
    EXPECT_FALSE(importer->Import(scene));
    EXPECT_STREQ(importer->GetStatus().GetErrorString(), "File is corrupted (or invalid)");
    importer->Destroy();
    FbxSetAsfSkeleton(&options, nullptr);
    EXPECT_EQ(Details(eFbxMotionFileErrors),
              std::vector<std::string>{"ASF read error (line " + std::to_string(LineOf(bad, "knee tibia")) +
                                       "): Unknown parent bone name (knee)\n"});
}

// A second motion of the same name onto the same skeleton: its own stack,
// numbered, keyed onto the nodes of the first import.
TEST_F(MotionMessages, SecondMotionGetsANumberedStackOnTheSameNodes) {
    FbxStatus status;
    FbxScene* scene = FbxScene::Create(manager, "twice");
    ASSERT_TRUE(ReadBoth(scene, kAsf, kAmc, status)) << status.GetErrorString();
    const int nodes = scene->GetNodeCount();
    ASSERT_TRUE(Read<FbxReaderAmc>(scene, MotionTempFile("m.amc", Replace(kAmc, "tibia 25", "tibia 45")), status))
        << status.GetErrorString();
    EXPECT_EQ(scene->GetNodeCount(), nodes);
    FbxAnimStack* second = scene->GetCurrentAnimationStack();
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->GetName(), "m 1");
    EXPECT_EQ(scene->GetSrcObjectCount<FbxAnimStack>(), 2);
    FbxNode* tibia = scene->GetRootNode()->FindChild("tibia", true);
    EXPECT_NEAR(MotionValue(tibia, tibia->LclRotation, 0, 1, 30), 45.0, 1e-5);
}
