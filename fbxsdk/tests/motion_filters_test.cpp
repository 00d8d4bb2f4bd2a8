// The motion filter settings as the BVH, HTR and Acclaim readers apply them:
// a channel that never changes loses its keys only with constant-key
// reduction on, and a rotation turning through 180 degrees is unrolled only
// with the unroll filter chosen.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "fbxsdk/fileio/common/fbxmotioncurves.h"
#include "fbxsdk/fileio/motion/fbxacclaim.h"
#include "fbxsdk/fileio/motion/fbxbvh.h"
#include "fbxsdk/fileio/motion/fbxhtr.h"
#include "fbxsdk/fileio/motion/fbxoptical.h"
#include "fbxsdk/tests/motion_test_helpers.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxscene.h"

using namespace fbxsdk;

namespace {

// Each file: one animated root, three frames at 30 a second, X translation
// 5 throughout, Y translation 0, 1, 2 and Z rotation 170, -170, 170.
const char* const kBvh =
    "HIERARCHY\nROOT Hips\n{\n OFFSET 0 0 0\n CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation "
    "Yrotation\n}\nMOTION\nFrames: 3\nFrame Time: 0.0333333\n5 0 0 170 0 0\n5 1 0 -170 0 0\n5 2 0 170 0 0\n";

const char* const kHtr =
    "[Header]\nFileType HTR\nDataType HTRS\nFileVersion 1\nNumSegments 1\nNumFrames 3\nDataFrameRate 30\n"
    "EulerRotationOrder ZYX\nCalibrationUnits mm\nRotationUnits Degrees\nGlobalAxisofGravity Y\n"
    "BoneLengthAxis Y\nScaleFactor 1.0\n[SegmentNames&Hierarchy]\nHips\tGLOBAL\n[BasePosition]\n"
    "Hips\t0\t0\t0\t0\t0\t0\t1\n[Hips]\n1\t5\t0\t0\t0\t0\t170\t1.0\n2\t5\t1\t0\t0\t0\t-170\t1.0\n"
    "3\t5\t2\t0\t0\t0\t170\t1.0\n[EndOfFile]\n";

const char* const kAsf =
    ":version 1.10\n:name Walker\n:units\n  mass 1.0\n  length 1\n  angle deg\n:root\n"
    "  order TX TY TZ RX RY RZ\n  axis XYZ\n  position 0 0 0\n  orientation 0 0 0\n:bonedata\n  begin\n"
    "    id 1\n    name lfemur\n    direction 0 -1 0\n    length 10\n    axis 0 0 0 XYZ\n    dof rx\n  end\n"
    ":hierarchy\n  begin\n    root lfemur\n  end\n";
const char* const kAmc =
    ":FULLY-SPECIFIED\n:DEGREES\n:SAMPLES-PER-SECOND 30\n"
    "1\nroot 5 0 0 0 0 170\nlfemur 0\n2\nroot 5 1 0 0 0 -170\nlfemur 0\n3\nroot 5 2 0 0 0 170\nlfemur 0\n";

struct Settings {
    int rotationFilter;
    bool reduction;
};

class MotionFilters : public testing::Test {
public:
    void SetUp() override { manager = FbxManager::Create(); }
    void TearDown() override {
        FbxMotionFilterSettings::SetRotationFilter(FbxMotionFilterSettings::eUnroll);
        FbxMotionFilterSettings::SetConstantKeyReduction(true);
        FbxSetAsfSkeleton(&settings, nullptr);
        manager->Destroy();
    }
    template <class Reader> bool Read(FbxScene* scene, const std::string& path) {
        FbxStatus status;
        Reader reader(*manager, 0, status);
        reader.SetIOSettings(&settings);
        const bool ok = reader.FileOpen(path.c_str()) && reader.GetReadOptions() && reader.Read(scene);
        if (reader.IsFileOpen()) reader.FileClose();
        EXPECT_TRUE(ok) << status.GetErrorString();
        return ok;
    }
    FbxManager* manager = nullptr;
    FbxIOSettings settings;
};

}  // namespace

TEST_F(MotionFilters, ReadersApplyTheRotationFilterAndConstantKeyReductionSettings) {
    struct Format {
        const char* name;
        std::function<bool(MotionFilters&, FbxScene*)> read;
        const char* node;
        bool continuousWithoutFilter;  // the reader itself keeps angles continuous
    };
    const Format formats[] = {
        {"bvh", [](MotionFilters& t, FbxScene* s) { return t.Read<FbxReaderBvh>(s, MotionTempFile("f.bvh", kBvh)); },
         "Hips", true},
        {"htr", [](MotionFilters& t, FbxScene* s) { return t.Read<FbxReaderHtr>(s, MotionTempFile("f.htr", kHtr)); },
         "Hips", false},
        {"acclaim",
         [](MotionFilters& t, FbxScene* s) {
             return t.Read<FbxReaderAsf>(s, MotionTempFile("f.asf", kAsf)) &&
                    t.Read<FbxReaderAmc>(s, MotionTempFile("f.amc", kAmc));
         },
         "root", false},
    };
    const Settings cases[] = {{FbxMotionFilterSettings::eUnroll, true},
                              {FbxMotionFilterSettings::eUnroll, false},
                              {FbxMotionFilterSettings::eNoRotationFilter, true},
                              {FbxMotionFilterSettings::eGimbleKiller, false}};
    for (const Format& f : formats)
        for (const Settings& c : cases) {
            SCOPED_TRACE(std::string(f.name) + " filter " + std::to_string(c.rotationFilter) + " reduction " +
                         std::to_string(c.reduction));
            FbxMotionFilterSettings::SetRotationFilter(c.rotationFilter);
            FbxMotionFilterSettings::SetConstantKeyReduction(c.reduction);
            FbxScene* scene = FbxScene::Create(manager, "motion");
            if (!f.read(*this, scene)) continue;
            FbxNode* node = scene->GetRootNode()->FindChild(f.node, true);
            ASSERT_NE(node, nullptr);
            // The constant X translation: keys only without reduction, and
            // its value either way.
            EXPECT_EQ(MotionKeyCount(node, node->LclTranslation, 0) > 0, !c.reduction);
            EXPECT_GT(MotionKeyCount(node, node->LclTranslation, 1), 0);
            const double x = MotionValue(node, node->LclTranslation, 0, 1, 30);
            EXPECT_NEAR(x, MotionValue(node, node->LclTranslation, 0, 0, 30), 1e-4);
            EXPECT_GT(std::fabs(x), 0.1);
            // The constant rotation channels lose their keys the same way.
            EXPECT_EQ(MotionKeyCount(node, node->LclRotation, 0) > 0, !c.reduction);
            // Z turns by 20 degrees a frame; unrolled or as read, the
            // orientation is the same.
            const double z0 = MotionValue(node, node->LclRotation, 2, 0, 30);
            const double z1 = MotionValue(node, node->LclRotation, 2, 1, 30);
            EXPECT_NEAR(std::remainder(z1 - z0, 360.0), z0 > 0 ? 20.0 : -20.0, 1e-3) << z0 << " " << z1;
            const bool continuous = c.rotationFilter != FbxMotionFilterSettings::eNoRotationFilter;
            EXPECT_EQ(std::fabs(z1 - z0) < 20.01, continuous || f.continuousWithoutFilter) << z0 << " " << z1;
        }
}

// After an HTR read every channel of a segment's translation, rotation and
// scaling curve nodes holds the value of its key store, keyed or not.
TEST_F(MotionFilters, HtrChannelsTakeTheirKeyStoresValues) {
    FbxScene* scene = FbxScene::Create(manager, "motion");
    ASSERT_TRUE(Read<FbxReaderHtr>(scene, MotionTempFile("channels.htr", kHtr)));
    FbxNode* node = scene->GetRootNode()->FindChild("Hips", true);
    ASSERT_NE(node, nullptr);
    FbxAnimStack* stack = scene->GetCurrentAnimationStack();
    ASSERT_NE(stack, nullptr);
    FbxAnimLayer* layer = stack->GetSrcObject<FbxAnimLayer>(0);
    ASSERT_NE(layer, nullptr);
    for (FbxPropertyDouble3* p : {&node->LclTranslation, &node->LclRotation, &node->LclScaling}) {
        SCOPED_TRACE(p->GetName().Buffer());
        FbxAnimCurveNode* curves = p->GetCurveNode(layer);
        ASSERT_NE(curves, nullptr);
        for (unsigned c = 0; c < 3; c++) {
            FbxAnimCurve* curve = curves->GetCurve(c);
            ASSERT_NE(curve, nullptr) << c;
            ASSERT_NE(curve->GetKFCurve(), nullptr);
            EXPECT_DOUBLE_EQ(curves->GetChannelValue(c, -99.0), (double)curve->GetKFCurve()->GetValue()) << c;
        }
    }
    // The scaling stores hold the scale the keys give.
    EXPECT_DOUBLE_EQ(node->LclScaling.GetCurveNode(layer)->GetChannelValue(1u, -99.0), 1.0);
}
