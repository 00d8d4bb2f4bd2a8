// HTR files: the hierarchy, base positions and frame blocks import into
// skeleton nodes (base in rotation offset and pre-rotation, frames in keys);
// the writer's file reads back with every channel; malformed files fail.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "fbxsdk/fileio/fbximporter.h"
#include "fbxsdk/fileio/motion/fbxhtr.h"
#include "fbxsdk/scene/animation/fbxanimevaluator.h"
#include "fbxsdk/fileio/motion/fbxoptical.h"
#include "fbxsdk/tests/motion_test_helpers.h"
#include "fbxsdk/scene/animation/fbxanimcurve.h"
#include "fbxsdk/scene/animation/fbxanimcurvenode.h"
#include "fbxsdk/scene/animation/fbxanimstack.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxpose.h"
#include "fbxsdk/scene/fbxscene.h"

using namespace fbxsdk;

namespace {

const char* const kHeader =
    "[Header]\n# a comment\nFileType HTR\nDataType HTRS\nFileVersion 1\nNumSegments 2\nNumFrames 3\n"
    "DataFrameRate 30\nEulerRotationOrder ZYX\nCalibrationUnits mm\nRotationUnits Degrees\n"
    "GlobalAxisofGravity Y\nBoneLengthAxis Y\nScaleFactor 1.0\n";
const char* const kBody =
    "[SegmentNames&Hierarchy]\nHips\tGLOBAL\nSpine\tHips\n[BasePosition]\nHips\t0\t1000\t0\t0\t0\t0\t1\n"
    "Spine\t0\t120\t0\t0\t30\t0\t1\n"
    "[Spine]\n1\t0\t0\t0\t0\t0\t0\t1.0\n2\t0\t0\t0\t5\t0\t0\t1.0\n3\t1\t2\t3\t-170\t20\t40\t1.0\n"
    "[Hips]\n1\t0\t0\t0\t0\t0\t0\t1.0\n2\t0\t0\t5\t0\t10\t0\t1.0\n3\t10\t-20\t30\t1\t2\t3\t1.0\n"
    "[EndOfFile]\n";

std::string TempFile(const char* name, const std::string& text) { return MotionTempFile(name, text); }

class Htr : public testing::Test {
protected:
    void SetUp() override { manager = FbxManager::Create(); }
    void TearDown() override { manager->Destroy(); }
    FbxScene* Read(const std::string& path, FbxStatus& status) {
        FbxScene* scene = FbxScene::Create(manager, "htr");
        FbxReaderHtr reader(*manager, 0, status);
        reader.SetIOSettings(&settings);
        if (!reader.FileOpen(path.c_str()) || !reader.GetReadOptions() || !reader.Read(scene)) return nullptr;
        reader.FileClose();
        return scene;
    }
    // Writes three frames at 30 a second.
    bool Write(FbxScene* scene, const std::string& out, FbxStatus& status) {
        FbxIOSettings ws;
        FbxWriterHtr writer(*manager, 0, status);
        writer.SetIOSettings(&ws);
        if (!writer.FileCreate(out.c_str())) return false;
        writer.GetWriteOptions();
        FbxMotionOptions o{&ws, kFbxMotionExport};
        o.SetInt("MotionFrameCount", 3);
        o.SetDouble("MotionFrameRate", 30);
        return writer.Write(scene) && writer.FileClose();
    }
    // A channel's value at frame k of 30 frames a second.
    static double Key(FbxNode* node, FbxPropertyDouble3& p, unsigned c, int k) {
        return MotionValue(node, p, c, k, 30);
    }
    FbxManager* manager = nullptr;
    FbxIOSettings settings;
};

TEST_F(Htr, ImportsHierarchyBaseAndFrames) {
    FbxStatus status;
    FbxScene* scene = Read(TempFile("a.htr", std::string(kHeader) + kBody), status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    FbxNode* reference = scene->GetRootNode()->FindChild("HTR:reference", false);
    ASSERT_NE(reference, nullptr);
    FbxNode* hips = reference->GetChild(0);
    ASSERT_STREQ(hips->GetName(), "Hips");
    FbxNode* spine = hips->GetChild(0);
    ASSERT_STREQ(spine->GetName(), "Spine");
    ASSERT_EQ(spine->GetChildCount(), 1);
    EXPECT_STREQ(spine->GetChild(0)->GetName(), "Spine_End");
    EXPECT_DOUBLE_EQ(spine->GetChild(0)->LclTranslation.Get()[0], 1.0);
    // The end node's translation is held there by its limits.
    FbxNode* end = spine->GetChild(0);
    EXPECT_TRUE(end->TranslationActive.Get());
    EXPECT_TRUE(end->TranslationMinX.Get() && end->TranslationMaxZ.Get());
    EXPECT_DOUBLE_EQ(end->TranslationMin.Get()[0], 1.0);
    EXPECT_DOUBLE_EQ(end->TranslationMax.Get()[0], 1.0);
    EXPECT_TRUE(end->RotationActive.Get());
    EXPECT_TRUE(end->RotationSpaceForLimitOnly.Get());
    // Millimetres become centimetres; the base sits in offset and pre-rotation.
    EXPECT_DOUBLE_EQ(hips->GetRotationOffset(FbxNode::eSourcePivot)[1], 100.0);
    EXPECT_NEAR(spine->GetPreRotation(FbxNode::eSourcePivot)[1], 30.0, 1e-9);
    EXPECT_NEAR(Key(hips, hips->LclTranslation, 2, 1), 0.5, 1e-6);
    EXPECT_NEAR(Key(hips, hips->LclRotation, 1, 1), 10.0, 1e-5);
    EXPECT_NEAR(Key(spine, spine->LclRotation, 0, 1), 5.0, 1e-5);
    EXPECT_NEAR(Key(hips, hips->LclScaling, 0, 2), 1.0, 1e-9);
    EXPECT_EQ(scene->GetCurrentAnimationStack()->GetLocalTimeSpan().GetStop().Get(), 141120000LL / 30 * 2);
    // The rest pose holds each segment's base position, named after the
    // reference node.
    auto* pose = (FbxPose*)scene->RootProperty.FindSrcObject(FbxCriteria::ObjectType(FbxPose::ClassId),
                                                             "HTR:reference_RESTPOSE");
    ASSERT_NE(pose, nullptr);
    EXPECT_TRUE(pose->IsRestPose());
    const int i = pose->Find(hips);
    ASSERT_GE(i, 0);
    EXPECT_TRUE(pose->IsLocalMatrix(i));
    EXPECT_NEAR(pose->GetMatrix(i).Get(3, 1), 100.0, 1e-9);
}

TEST_F(Htr, WrittenFileReadsBackWithEveryChannel) {
    FbxStatus status;
    FbxScene* scene = Read(TempFile("a.htr", std::string(kHeader) + kBody), status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    const std::string out = testing::TempDir() + "written.htr";
    ASSERT_TRUE(Write(scene, out, status)) << status.GetErrorString();
    settings = FbxIOSettings();
    FbxScene* back = Read(out, status);
    ASSERT_NE(back, nullptr) << status.GetErrorString();
    for (const char* name : {"Hips", "Spine"}) {
        FbxNode* a = scene->GetRootNode()->FindChild(name, true);
        FbxNode* b = back->GetRootNode()->FindChild(name, true);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->GetChildCount(), 1) << name;
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(b->GetRotationOffset(FbxNode::eSourcePivot)[i], a->GetRotationOffset(FbxNode::eSourcePivot)[i],
                        1e-6);
            EXPECT_NEAR(b->GetPreRotation(FbxNode::eSourcePivot)[i], a->GetPreRotation(FbxNode::eSourcePivot)[i], 1e-6);
        }
        for (int k = 0; k < 3; k++)
            for (unsigned c = 0; c < 3; c++) {
                EXPECT_NEAR(Key(b, b->LclTranslation, c, k), Key(a, a->LclTranslation, c, k), 1e-5) << name << k << c;
                EXPECT_NEAR(Key(b, b->LclRotation, c, k), Key(a, a->LclRotation, c, k), 1e-4) << name << k << c;
            }
    }
}

// With "From Global Position" on, the bases come from the rest pose kept
// under the reference node's name and the root's frames from its global
// transform (a turned and shifted parent); off (the writer's own default),
// both are the nodes' own.
TEST_F(Htr, FromGlobalPositionTakesTheRestPoseAndTheRootsGlobalFrames) {
    for (bool global : {false, true}) {
        SCOPED_TRACE(global);
        FbxStatus status;
        settings = FbxIOSettings();
        FbxScene* scene = Read(TempFile("g.htr", std::string(kHeader) + kBody), status);
        ASSERT_NE(scene, nullptr) << status.GetErrorString();
        FbxNode* hips = scene->GetRootNode()->FindChild("Hips", true);
        ASSERT_NE(hips, nullptr);
        ASSERT_STREQ(hips->GetParent()->GetName(), "HTR:reference");
        ASSERT_NE(FbxHtrFile::FindRestPose(scene, "HTR:reference"), nullptr);
        EXPECT_EQ(FbxHtrFile::FindRestPose(scene, "Hips"), nullptr);
        hips->SetRotationOffset(FbxNode::eSourcePivot, FbxVector4(7, 7, 7));
        hips->GetParent()->LclTranslation.Set(FbxDouble3(5, 0, 0));
        hips->GetParent()->LclRotation.Set(FbxDouble3(0, 0, 90));

        FbxIOSettings ws;
        FbxWriterHtr writer(*manager, 0, status);
        writer.SetIOSettings(&ws);
        const std::string out = testing::TempDir() + "global.htr";
        ASSERT_TRUE(writer.FileCreate(out.c_str()));
        writer.GetWriteOptions();
        FbxMotionOptions o{&ws, kFbxMotionExport};
        EXPECT_FALSE(o.Bool("MotionFromGlobalPosition", true));
        o.SetBool("MotionFromGlobalPosition", global);
        o.SetInt("MotionFrameCount", 3);
        o.SetDouble("MotionFrameRate", 30);
        ASSERT_TRUE(writer.Write(scene)) << status.GetErrorString();
        ASSERT_TRUE(writer.FileClose());
        // The rest pose gives the file its bases; the scene keeps its own.
        const FbxVector4 kept = hips->GetRotationOffset(FbxNode::eSourcePivot);
        for (int i = 0; i < 3; i++) EXPECT_EQ(kept[i], 7.0) << i;

        settings = FbxIOSettings();
        FbxScene* back = Read(out, status);
        ASSERT_NE(back, nullptr) << status.GetErrorString();
        FbxNode* again = back->GetRootNode()->FindChild("Hips", true);
        ASSERT_NE(again, nullptr);
        const FbxVector4 base = again->GetRotationOffset(FbxNode::eSourcePivot);
        const FbxVector4 expected = global ? FbxVector4(0, 100, 0) : FbxVector4(7, 7, 7);
        for (int i = 0; i < 3; i++) EXPECT_NEAR(base[i], expected[i], 1e-6) << i;
        if (global) {
            // The root stands where the scene put it, the parent's turn and
            // shift included (its bases now the rest pose's).
            MotionExpectSameGlobals(hips, again, 3, 30);
        } else {
            // Frame 3 of the file as it was: 10 mm, -20 mm.
            EXPECT_NEAR(Key(again, again->LclTranslation, 0, 2), 1.0, 1e-4);
            EXPECT_NEAR(Key(again, again->LclTranslation, 1, 2), -2.0, 1e-4);
        }
        // The spine below keeps its local frames either way.
        FbxNode* spine = again->GetChild(0);
        ASSERT_NE(spine, nullptr);
        EXPECT_NEAR(Key(spine, spine->LclTranslation, 2, 2), 0.3, 1e-4);
    }
}

// Pivots the HTR model has no room for (a rotation pivot, a post-rotation)
// are converted into the frame values: the written file moves its segments
// as the scene does.
TEST_F(Htr, OtherPivotsAreConvertedIntoTheFrames) {
    FbxStatus status;
    FbxScene* scene = Read(TempFile("p.htr", std::string(kHeader) + kBody), status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    FbxNode* spine = scene->GetRootNode()->FindChild("Spine", true);
    ASSERT_NE(spine, nullptr);
    spine->SetRotationPivot(FbxNode::eSourcePivot, FbxVector4(0, 3, 1));
    spine->SetPostRotation(FbxNode::eSourcePivot, FbxVector4(0, 0, 20));
    spine->UpdatePivotsAndLimitsFromProperties();
    const std::string out = testing::TempDir() + "pivots.htr";
    ASSERT_TRUE(Write(scene, out, status)) << status.GetErrorString();
    settings = FbxIOSettings();
    FbxScene* back = Read(out, status);
    ASSERT_NE(back, nullptr) << status.GetErrorString();
    FbxNode* again = back->GetRootNode()->FindChild("Spine", true);
    ASSERT_NE(again, nullptr);
    MotionExpectSameGlobals(spine, again, 3, 30);
}

// A segment name with a blank or a tab refuses the write, naming each.
TEST_F(Htr, NamesWithWhitespaceAreRefused) {
    FbxStatus status;
    FbxScene* scene = Read(TempFile("w.htr", std::string(kHeader) + kBody), status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    FbxNode* spine = scene->GetRootNode()->FindChild("Spine", true);
    ASSERT_NE(spine, nullptr);
    spine->SetName("Lower Spine");
    spine->GetParent()->SetName("Hip\tJoint");
    EXPECT_FALSE(Write(scene, testing::TempDir() + "spaced.htr", status));
    EXPECT_STREQ(status.GetErrorString(), "Spaces are not allowed in HTR node names:\n    Hip\tJoint\n    Lower Spine");
}

// A name of 255 characters is kept whole; a segment whose name or parent's
// name is longer gets neither, so its base position names no segment.
TEST_F(Htr, NamesTooLongForTheRecordLeaveTheSegmentUnnamed) {
    const std::string fits(255, 'a'), over(256, 'b'), far(400, 'c');
    std::string header = kHeader;
    header.replace(header.find("NumSegments 2"), 13, "NumSegments 4");
    std::string text = header + "[SegmentNames&Hierarchy]\nHips\tGLOBAL\n" + fits + "\tHips\n" + over + "\tHips\n" +
                       "Toe\t" + far + "\n[BasePosition]\n";
    for (const std::string& n : {std::string("Hips"), fits, over, std::string("Toe")})
        text += n + "\t0\t0\t0\t0\t0\t0\t1\n";
    const std::string path = TempFile("long.htr", text);
    FbxHtrFile file;
    file.SetIOSettings(&settings);
    ASSERT_TRUE(file.Open(path.c_str(), "r"));
    EXPECT_FALSE(file.ReadFile());
    const auto& segments = file.GetSegments();
    ASSERT_EQ(segments.size(), 4u);
    const std::pair<std::string, std::string> names[] = {{"Hips", "GLOBAL"}, {fits, "Hips"}, {"", ""}, {"", ""}};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(segments[i]->name, names[i].first) << i;
        EXPECT_EQ(segments[i]->parent, names[i].second) << i;
    }
    EXPECT_EQ(file.FindSegment(fits), segments[1].get());
}

TEST_F(Htr, UnitsOrderAndMalformedFiles) {
    // Inches, radians and a scale factor of 2; the XYZ order.
    std::string header = kHeader;
    header.replace(header.find("CalibrationUnits mm"), 19, "CalibrationUnits in");
    header.replace(header.find("Degrees"), 7, "Radians");
    header.replace(header.find("ScaleFactor 1.0"), 15, "ScaleFactor 2");
    FbxStatus status;
    FbxScene* scene = Read(TempFile("u.htr", header + kBody), status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    FbxNode* hips = scene->GetRootNode()->FindChild("Hips", true);
    EXPECT_NEAR(hips->GetRotationOffset(FbxNode::eSourcePivot)[1], 1000 * 2.54 / 2, 1e-9);
    EXPECT_NEAR(Key(hips, hips->LclTranslation, 0, 2), 10 * 2.54 / 2, 1e-4);

    struct Bad {
        const char* what;
        std::string text;
    } bad[] = {
        {"hierarchy before header", std::string(kBody)},
        {"too few hierarchy lines", std::string(kHeader) + "[SegmentNames&Hierarchy]\nHips\tGLOBAL\n[BasePosition]\n"},
        {"no animation", std::string(kHeader) + "[SegmentNames&Hierarchy]\nHips\tGLOBAL\nSpine\tHips\n[BasePosition]\n"
                                                "Hips\t0\t0\t0\t0\t0\t0\t1\nSpine\t0\t0\t0\t0\t0\t0\t1\n[EndOfFile]\n"},
        {"base positions out of order", std::string(kHeader) + "[SegmentNames&Hierarchy]\nHips\tGLOBAL\nSpine\tHips\n"
                                                               "[BasePosition]\nSpine\t0\t0\t0\t0\t0\t0\t1\n"},
        {"unknown block",
         std::string(kHeader) + std::string(kBody).replace(std::string(kBody).find("[Spine]"), 7, "[Neck]")},
        {"unknown order", std::string(kHeader).replace(std::string(kHeader).find("ZYX"), 3, "ABC") + kBody},
        {"short frame line",
         std::string(kHeader) + std::string(kBody).replace(std::string(kBody).find("3\t1\t2\t3"), 7, "3\t1")},
        {"two roots",
         std::string(kHeader) + std::string(kBody).replace(std::string(kBody).find("Spine\tHips"), 10, "Spine\tNone")},
    };
    for (const Bad& b : bad) {
        settings = FbxIOSettings();
        FbxStatus st;
        EXPECT_EQ(Read(TempFile("bad.htr", b.text), st), nullptr) << b.what;
        EXPECT_STREQ(st.GetErrorString(), "File is corrupted (or invalid)") << b.what;
    }
}

}  // namespace

namespace {

// Through the importer: the header's frame rate gives the import its time
// mode (the custom mode for a rate no mode has), and the Euler order names
// the axes in reverse ("XYZ" rotates about Z first).
TEST_F(Htr, HeaderGivesTheImportItsTimeModeAndRotationOrder) {
    struct Case {
        const char* rate;
        FbxTime::EMode mode;
        const char* order;
        int rotation_order;
    } cases[] = {
        {"30", FbxTime::eFrames30, "ZYX", 0},
        {"120", FbxTime::eFrames120, "XYZ", 5},
        {"37", FbxTime::eCustom, "yzx", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        std::string header = kHeader;
        header.replace(header.find("DataFrameRate 30"), 16, std::string("DataFrameRate ") + c.rate);
        header.replace(header.find("EulerRotationOrder ZYX"), 22, std::string("EulerRotationOrder ") + c.order);
        std::string body = kBody;
        body.replace(body.find("Spine\t0\t120\t0\t0\t30\t0\t1"), 22, "Spine\t0\t120\t0\t10\t30\t40\t1");
        FbxIOSettings options;
        FbxImporter* importer = FbxImporter::Create(manager, "");
        importer->SetIOSettings(&options);
        ASSERT_TRUE(importer->Initialize(TempFile("mode.htr", header + body).c_str()));
        FbxScene* scene = FbxScene::Create(manager, "htr");
        ASSERT_TRUE(importer->Import(scene)) << importer->GetStatus().GetErrorString();
        importer->Destroy();
        EXPECT_EQ(options.GetImportTimeInfo().GetTimeMode(), c.mode);
        EXPECT_DOUBLE_EQ(FbxMotionOptions(&options, kFbxMotionImport).Double("MotionFrameRate", 0.0),
                         std::atof(c.rate));
        FbxNode* spine = scene->GetRootNode()->FindChild("Spine", true);
        ASSERT_NE(spine, nullptr);
        FbxAMatrix expected;
        FbxRotationOrder(c.rotation_order).V2M(expected, FbxVector4(10, 30, 40));
        FbxAMatrix pre;
        pre.SetR(spine->GetPreRotation(FbxNode::eSourcePivot));
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) EXPECT_NEAR(pre.mData[i][j], expected.mData[i][j], 1e-9) << i << j;
        // The second frame's key comes one period of the rate after the first.
        FbxAnimStack* stack = scene->GetCurrentAnimationStack();
        EXPECT_EQ(stack->GetLocalTimeSpan().GetStop().Get(), FbxMotionFramePeriod(std::atof(c.rate)).Get() * 2);
    }
}

}  // namespace

// The take read is the scene's: its stack made by the document with its
// "Layer0", a take info with the frames' span, and the active stack name.
TEST_F(Htr, TheTakeReadIsRecordedInTheScene) {
    FbxStatus status;
    FbxScene* scene = Read(TempFile("take.htr", std::string(kHeader) + kBody), status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    MotionExpectTakeRecorded(scene);
}
