// Global time settings and time markers: the typed views over the settings'
// properties, and their trip through each FBX layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"
#include "fbxsdk/tests/fbx_layouts_test_helpers.h"

using namespace fbxsdk;

namespace {

using Marker = FbxGlobalSettings::TimeMarker;

Marker MakeMarker(const char* name, int64_t ticks, bool loop) {
    Marker m;
    m.mName = name;
    m.mTime.Set(ticks);
    m.mLoop = loop;
    return m;
}

std::string Describe(const Marker& m) {
    return std::string(m.mName.Buffer()) + "@" + std::to_string(m.mTime.Get()) + (m.mLoop ? " loop" : "");
}

struct GlobalTime {
    FbxTime::EMode process_mode = FbxTime::GetGlobalTimeMode();
    ~GlobalTime() { FbxTime::SetGlobalTimeMode(process_mode); }
};

TEST(GlobalSettingsTime, DefaultModeAndProtocolResolveThroughTheProcessDefaults) {
    GlobalTime keep;
    fbx_file_test::Manager m;
    FbxGlobalSettings* g = FbxGlobalSettings::Create(m.m, "g");
    struct Case {
        int stored_mode;
        FbxTime::EMode process_mode;
        FbxTime::EMode expect_mode;
        int stored_protocol;
        FbxTime::EProtocol expect_protocol;
    };
    const Case cases[] = {
        // The process-wide protocol is frame counts.
        {FbxTime::eDefaultMode, FbxTime::eDefaultMode, FbxTime::eFrames30, FbxTime::eDefaultProtocol,
         FbxTime::eFrameCount},
        {FbxTime::eDefaultMode, FbxTime::ePAL, FbxTime::ePAL, FbxTime::eSMPTE, FbxTime::eSMPTE},
        {FbxTime::eFrames24, FbxTime::ePAL, FbxTime::eFrames24, FbxTime::eFrameCount, FbxTime::eFrameCount},
    };
    for (const Case& c : cases) {
        FbxTime::SetGlobalTimeMode(c.process_mode);
        g->TimeMode.Set(c.stored_mode);
        g->TimeProtocol.Set(c.stored_protocol);
        EXPECT_EQ(g->GetTimeMode(), c.expect_mode) << c.stored_mode << " " << c.process_mode;
        EXPECT_EQ(g->GetTimeProtocol(), c.expect_protocol) << c.stored_protocol;
    }
    // The enumerations name their values.
    EXPECT_STREQ(g->TimeMode.GetEnumValue(7), "Frames30_DROP");
    EXPECT_EQ(g->TimeMode.GetEnumCount(), 19);
    EXPECT_STREQ(g->SnapOnFrameMode.GetEnumValue(3), "SnapAndPlayOnFrame");
    EXPECT_STREQ(g->TimeProtocol.GetEnumValue(2), "DefaultProtocol");
}

TEST(GlobalSettingsTime, CustomFrameRateAnswersOnlyUnderTheCustomMode) {
    fbx_file_test::Manager m;
    FbxGlobalSettings* g = FbxGlobalSettings::Create(m.m, "g");
    g->SetTimeMode(FbxTime::eFrames24);
    g->SetCustomFrameRate(12.5);
    EXPECT_EQ(g->GetCustomFrameRate(), -1.0);
    EXPECT_EQ(g->GetTimeMode(), FbxTime::eFrames24);
    g->SetTimeMode(FbxTime::eCustom);
    EXPECT_EQ(g->GetCustomFrameRate(), 12.5);
    g->SetSnapOnFrameMode(FbxGlobalSettings::ePlayOnFrame);
    EXPECT_EQ(g->GetSnapOnFrameMode(), FbxGlobalSettings::ePlayOnFrame);
}

TEST(GlobalSettingsTimeMarkers, StoredAsTextChildrenAndParsedBack) {
    fbx_file_test::Manager m;
    FbxGlobalSettings* g = FbxGlobalSettings::Create(m.m, "g");
    EXPECT_EQ(g->GetTimeMarkerCount(), 0);
    EXPECT_EQ(g->GetCurrentTimeMarker(), -1);
    const std::vector<Marker> markers = {MakeMarker("Start", 0, false), MakeMarker("a|b", -141120000, true),
                                         MakeMarker("", 5 * FbxTime::kTicksPerSecond, false)};
    for (const Marker& k : markers) {
        FbxStatus status;
        g->AddTimeMarker(k, &status);
        EXPECT_FALSE(status.Error());
    }
    ASSERT_EQ(g->GetTimeMarkerCount(), 3);
    EXPECT_EQ(g->FindPropertyHierarchical("TimeMarker|0").Get<FbxString>(), FbxString("Start|0|0"));
    EXPECT_EQ(g->FindPropertyHierarchical("TimeMarker|1").Get<FbxString>(), FbxString("a|b|-141120000|1"));
    for (int i = 0; i < 3; i++) EXPECT_EQ(Describe(g->GetTimeMarker(i)), Describe(markers[i])) << i;

    // Out of range and refused indices.
    FbxStatus status;
    EXPECT_EQ(Describe(g->GetTimeMarker(3, &status)), "@0");
    EXPECT_EQ(status.GetCode(), FbxStatus::eIndexOutOfRange);
    g->GetTimeMarker(-1, &status);
    EXPECT_EQ(status.GetCode(), FbxStatus::eIndexOutOfRange);
    struct Current {
        int index;
        bool taken;
        int after;
    };
    for (const Current& c : {Current{2, true, 2}, Current{3, false, 2}, Current{-2, false, 2}, Current{-1, true, -1}}) {
        EXPECT_EQ(g->SetCurrentTimeMarker(c.index, &status), c.taken) << c.index;
        EXPECT_EQ(status.GetCode(), c.taken ? FbxStatus::eSuccess : FbxStatus::eIndexOutOfRange) << c.index;
        EXPECT_EQ(g->GetCurrentTimeMarker(), c.after) << c.index;
    }

    // A stored text that is no marker.
    g->FindPropertyHierarchical("TimeMarker|2").Set(FbxString("junk"));
    EXPECT_EQ(Describe(g->GetTimeMarker(2, &status)), "@0");
    EXPECT_EQ(status.GetCode(), FbxStatus::eFailure);

    // A copy takes the markers; clearing leaves none and no current marker.
    g->SetCurrentTimeMarker(1);
    FbxGlobalSettings* copy = FbxGlobalSettings::Create(m.m, "copy");
    copy->AddTimeMarker(MakeMarker("old", 7, false));
    copy->Copy(*g);
    ASSERT_EQ(copy->GetTimeMarkerCount(), 3);
    EXPECT_EQ(Describe(copy->GetTimeMarker(1)), Describe(markers[1]));
    EXPECT_EQ(copy->GetCurrentTimeMarker(), 1);
    g->ClearTimeMarker();
    EXPECT_EQ(g->GetTimeMarkerCount(), 0);
    EXPECT_EQ(g->GetCurrentTimeMarker(), -1);
    EXPECT_FALSE(g->FindPropertyHierarchical("TimeMarker|0").IsValid());
    g->AddTimeMarker(MakeMarker("again", 1, false));
    EXPECT_EQ(g->GetTimeMarkerCount(), 1);
    EXPECT_EQ(Describe(g->GetTimeMarker(0)), "again@1");
}

// ---------------------------------------------------------------------------

using fbx_layouts_test::Layout;

class TimeSettingsRoundTrip : public testing::TestWithParam<Layout> {};

TEST_P(TimeSettingsRoundTrip, MarkersModeProtocolAndSnapComeBack) {
    const Layout& l = GetParam();
    fbx_file_test::Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "out");
    FbxGlobalSettings& g = scene->GetGlobalSettings();
    g.SetTimeMode(FbxTime::eCustom);
    g.SetCustomFrameRate(12.5);
    g.SetTimeProtocol(FbxTime::eSMPTE);
    g.SetSnapOnFrameMode(FbxGlobalSettings::eSnapAndPlayOnFrame);
    // Whole frames of the file's own tick unit, so that every layout keeps
    // them exactly.
    const std::vector<Marker> markers = {MakeMarker("Start", 0, false),
                                         MakeMarker("Hit", 3 * FbxTime::kTicksPerSecond / 2, true),
                                         MakeMarker("End of take", -2 * FbxTime::kTicksPerSecond, false)};
    for (const Marker& k : markers) g.AddTimeMarker(k);
    ASSERT_TRUE(g.SetCurrentTimeMarker(1));

    const std::string path = testing::TempDir() + "/time_settings_" + l.name + ".fbx";
    std::string error = fbx_layouts_test::Write(m.m, scene, l, path);
    ASSERT_EQ(error, "");
    FbxScene* back = fbx_file_test::ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    const FbxGlobalSettings& r = back->GetGlobalSettings();
    EXPECT_EQ(r.GetTimeMode(), FbxTime::eCustom);
    EXPECT_EQ(r.GetCustomFrameRate(), 12.5);
    EXPECT_EQ(r.GetTimeProtocol(), FbxTime::eSMPTE);
    EXPECT_EQ(r.GetSnapOnFrameMode(), FbxGlobalSettings::eSnapAndPlayOnFrame);
    ASSERT_EQ(r.GetTimeMarkerCount(), 3);
    for (int i = 0; i < 3; i++) EXPECT_EQ(Describe(r.GetTimeMarker(i)), Describe(markers[i])) << i;
    EXPECT_EQ(r.GetCurrentTimeMarker(), 1);
}

TEST_P(TimeSettingsRoundTrip, NoMarkersWriteNoneAndReadNone) {
    const Layout& l = GetParam();
    fbx_file_test::Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "out");
    scene->GetGlobalSettings().SetTimeMode(FbxTime::ePAL);
    const std::string path = testing::TempDir() + "/time_settings_empty_" + l.name + ".fbx";
    std::string error = fbx_layouts_test::Write(m.m, scene, l, path);
    ASSERT_EQ(error, "");
    FbxScene* back = fbx_file_test::ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_EQ(back->GetGlobalSettings().GetTimeMarkerCount(), 0);
    EXPECT_EQ(back->GetGlobalSettings().GetCurrentTimeMarker(), -1);
    EXPECT_EQ(back->GetGlobalSettings().GetTimeMode(), FbxTime::ePAL);
}

INSTANTIATE_TEST_SUITE_P(Layouts, TimeSettingsRoundTrip, testing::ValuesIn(fbx_layouts_test::kLayouts),
                         fbx_layouts_test::LayoutName);

}  // namespace
