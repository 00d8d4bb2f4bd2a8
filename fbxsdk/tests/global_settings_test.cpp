// The scene's global settings: the axis system kept beside its properties,
// the return to the default state, and copies and clones.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;

namespace {
std::array<int, 6> Numbers(const FbxAxisSystem& a) {
    return {a.GetUpAxis(), a.GetUpSign(), a.GetFrontAxis(), a.GetFrontSign(), a.GetCoorAxis(), a.GetCoorSign()};
}
std::array<int, 6> Properties(const FbxGlobalSettings& g) {
    return {g.UpAxis.Get(),        g.UpAxisSign.Get(), g.FrontAxis.Get(),
            g.FrontAxisSign.Get(), g.CoordAxis.Get(),  g.CoordAxisSign.Get()};
}
const std::array<int, 6> kDefaultAxes = {1, 1, 2, 1, 0, 1};
const std::array<int, 6> kZUp = {2, 1, 1, -1, 0, 1};

FbxGlobalSettings::TimeMarker Marker(const char* name, int seconds) {
    FbxGlobalSettings::TimeMarker m;
    m.mName = name;
    m.mTime = FbxTime((int64_t)seconds * 141120000);
    return m;
}
}  // namespace

TEST(GlobalSettingsAxes, ReadAsThePropertiesStand) {
    fbx_file_test::Manager m;
    FbxGlobalSettings* g = FbxGlobalSettings::Create(m.m, "g");
    EXPECT_EQ(Numbers(g->GetAxisSystem()), kDefaultAxes);
    const struct {
        std::array<int, 6> stored, read;
    } cases[] = {
        {{5, 0, 2, 1, 0, 1}, {0, 1, 2, 1, 0, 1}},       // axis out of range, sign 0
        {{2, 1, 1, -1, 0, 1}, {2, 1, 1, -1, 0, 1}},     // Z up, front -Y
        {{1, -7, -1, -2, 3, 9}, {1, -1, 0, -1, 0, 1}},  // any negative is -1, any other +1
        {{0, 1, 1, 1, 2, -1}, {0, 1, 1, 1, 2, -1}},
    };
    for (const auto& c : cases) {
        FbxPropertyInt* p[] = {&g->UpAxis,        &g->UpAxisSign, &g->FrontAxis,
                               &g->FrontAxisSign, &g->CoordAxis,  &g->CoordAxisSign};
        for (int i = 0; i < 6; i++) p[i]->Set(c.stored[i]);
        EXPECT_EQ(Numbers(g->GetAxisSystem()), c.read) << c.stored[0] << c.stored[1] << c.stored[2];
        // The properties are not corrected.
        EXPECT_EQ(Properties(*g), c.stored);
    }
}

TEST(GlobalSettingsAxes, RestoringTheDefaultsKeepsTheAxisSystemSet) {
    fbx_file_test::Manager m;
    FbxGlobalSettings* g = FbxGlobalSettings::Create(m.m, "g");
    FbxAxisSystem z_up(FbxAxisSystem::eZAxis, FbxAxisSystem::eParityOdd, FbxAxisSystem::eRightHanded);
    g->SetAxisSystem(z_up);
    EXPECT_EQ(Properties(*g), Numbers(z_up));
    g->SetSystemUnit(FbxSystemUnit(2.54));
    g->SetTimeMode(FbxTime::ePAL);
    g->AmbientColor.Set(FbxDouble3(0.5, 0.5, 0.5));
    g->SetCustomFrameRate(12.5);
    g->AddTimeMarker(Marker("start", 0));
    g->AddTimeMarker(Marker("end", 2));
    ASSERT_TRUE(g->SetCurrentTimeMarker(1));
    g->UpAxis.Set(0);  // written behind the kept axis system's back
    g->RestoreDefaultSettings();
    EXPECT_EQ(g->UnitScaleFactor.Get(), 1.0);
    EXPECT_EQ(g->TimeMode.Get(), 0);
    EXPECT_EQ(g->AmbientColor.Get(), FbxDouble3(0, 0, 0));
    EXPECT_EQ(g->CustomFrameRate.Get(), -1.0);
    EXPECT_EQ(g->DefaultCamera.Get(), FbxString("Producer Perspective"));
    EXPECT_EQ(g->GetTimeMarkerCount(), 0);
    EXPECT_EQ(g->GetCurrentTimeMarker(), -1);
    EXPECT_EQ(Properties(*g), Numbers(z_up));
}

TEST(GlobalSettingsCopies, TakeTheAxesResolvedTimeAndMarkers) {
    fbx_file_test::Manager m;
    FbxGlobalSettings* from = FbxGlobalSettings::Create(m.m, "from");
    from->SetAxisSystem(FbxAxisSystem(FbxAxisSystem::eZAxis, FbxAxisSystem::eParityOdd, FbxAxisSystem::eRightHanded));
    from->TimeMode.Set(FbxTime::eDefaultMode);  // resolves to Frames30 with the process default
    from->CustomFrameRate.Set(12.5);            // not in force outside the custom mode
    from->DefaultCamera.Set(FbxString("Producer Top"));
    for (const char* name : {"a", "b", "c"}) from->AddTimeMarker(Marker(name, 1));
    ASSERT_TRUE(from->SetCurrentTimeMarker(1));

    FbxGlobalSettings* to = FbxGlobalSettings::Create(m.m, "to");
    to->AddTimeMarker(Marker("old", 5));
    to->Copy(*from);
    EXPECT_EQ(Numbers(to->GetAxisSystem()), Numbers(from->GetAxisSystem()));
    EXPECT_EQ(to->TimeMode.Get(), (int)from->GetTimeMode());
    EXPECT_EQ(to->CustomFrameRate.Get(), -1.0);
    EXPECT_EQ(to->DefaultCamera.Get(), FbxString("Producer Top"));
    ASSERT_EQ(to->GetTimeMarkerCount(), 3);
    for (int i = 0; i < 3; i++) EXPECT_EQ(to->GetTimeMarker(i).mName, from->GetTimeMarker(i).mName) << i;
    EXPECT_EQ(to->GetCurrentTimeMarker(), 1);

    // A clone is constructed from its source: the same axes and markers, each once.
    FbxGlobalSettings* clone = FbxCast<FbxGlobalSettings>(from->Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(Properties(*clone), Properties(*from));
    ASSERT_EQ(clone->GetTimeMarkerCount(), 3);
    EXPECT_EQ(clone->GetTimeMarker(2).mName, FbxString("c"));
    EXPECT_EQ(clone->GetCurrentTimeMarker(), 1);
}

TEST(GlobalSettingsTime, OldFilesNameTheModeByTheirOwnNumber) {
    const struct {
        int old_mode;
        FbxTime::EMode mode;
    } table[] = {{0, FbxTime::eDefaultMode},   {1, FbxTime::eFrames24},      {2, FbxTime::ePAL},
                 {3, FbxTime::eFrames30},      {4, FbxTime::eNTSCDropFrame}, {5, FbxTime::eFrames50},
                 {6, FbxTime::eFrames60},      {7, FbxTime::eFrames100},     {8, FbxTime::eFrames120},
                 {9, FbxTime::eNTSCFullFrame}, {10, FbxTime::eFrames30Drop}, {11, FbxTime::eFrames1000}};
    for (const auto& t : table) {
        EXPECT_EQ(FbxTime::ConvertOldTimeMode(t.old_mode), t.mode) << t.old_mode;
        EXPECT_EQ(FbxGetOldTimeModeValue(t.mode), t.old_mode) << t.old_mode;
    }
    EXPECT_EQ(FbxTime::ConvertOldTimeMode(-1), FbxTime::eFrames30);
    EXPECT_EQ(FbxTime::ConvertOldTimeMode(12), FbxTime::eFrames30);
    EXPECT_EQ(FbxGetOldTimeModeValue(FbxTime::eFrames48), 3);
    EXPECT_EQ(FbxGetOldTimeModeValue(FbxTime::eCustom), 3);
}

TEST(GlobalSettingsTime, FbxFiveSettingsWithoutAFrameRateReadTheOldNumber) {
    const struct {
        const char* replacement;   // for the "FrameRate" line of the settings
        FbxTime::EMode time_mode;  // the mode read
    } cases[] = {{"TimeMode: 1", FbxTime::eFrames24},
                 {"TimeMode: 2", FbxTime::ePAL},
                 {"FrameRate: \"0.0\"\n\t\tTimeMode: 11", FbxTime::eFrames1000},
                 {"TimeMode: 42", FbxTime::eFrames30},
                 {"", FbxTime::eFrames30}};  // nothing to go by: the new scene's mode
    for (const auto& c : cases) {
        SCOPED_TRACE(c.replacement);
        fbx_file_test::Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "out");
        scene->GetGlobalSettings().SetTimeMode(FbxTime::eFrames60);
        const std::string path = testing::TempDir() + "/old_time_mode.fbx";
        FbxStatus status;
        FbxWriterFbx5 writer(*m.m, nullptr, 0, status, 0);
        ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose());
        std::string text;
        {
            std::ifstream in(path);
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // The writer gives the mode both ways; the file keeps neither.
        const size_t mode_at = text.find("TimeMode:");
        ASSERT_NE(mode_at, std::string::npos);
        text.erase(mode_at, text.find('\n', mode_at) - mode_at);
        const size_t at = text.find("FrameRate:");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, text.find('\n', at) - at, c.replacement);
        std::ofstream(path) << text;
        std::string error;
        FbxScene* back = fbx_file_test::ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        EXPECT_EQ(back->GetGlobalSettings().GetTimeMode(), c.time_mode);
    }
}

// The unit keeps its scale factor only; the ambient colour reads clamped
// with an opaque alpha; the default camera refuses a null name.
TEST(GlobalSettingsValues, UnitAmbientColourAndDefaultCamera) {
    fbx_file_test::Manager m;
    FbxGlobalSettings* g = FbxGlobalSettings::Create(m.m, "g");
    g->SetSystemUnit(FbxSystemUnit(2.54, 3.0));
    EXPECT_EQ(g->UnitScaleFactor.Get(), 2.54);
    EXPECT_EQ(g->GetSystemUnit().GetScaleFactor(), 2.54);
    EXPECT_EQ(g->GetSystemUnit().GetMultiplier(), 1.0);

    const FbxColor dark = g->GetAmbientColor();
    EXPECT_EQ(dark.mRed, 0.0);
    EXPECT_EQ(dark.mAlpha, 1.0);
    FbxColor bright;
    bright.mRed = 1.5;
    bright.mGreen = 0.25;
    bright.mBlue = -2.0;
    bright.mAlpha = 0.5;
    g->SetAmbientColor(bright);
    const FbxDouble3 stored = g->AmbientColor.Get();
    EXPECT_EQ(stored[0], 1.5);
    EXPECT_EQ(stored[2], -2.0);
    const FbxColor read = g->GetAmbientColor();
    EXPECT_EQ(read.mRed, 1.0);
    EXPECT_EQ(read.mGreen, 0.25);
    EXPECT_EQ(read.mBlue, 0.0);
    EXPECT_EQ(read.mAlpha, 1.0);

    EXPECT_STREQ(g->GetDefaultCamera().Buffer(), "Producer Perspective");
    EXPECT_TRUE(g->SetDefaultCamera("Shot 3"));
    EXPECT_STREQ(g->GetDefaultCamera().Buffer(), "Shot 3");
    EXPECT_FALSE(g->SetDefaultCamera(nullptr));
    EXPECT_STREQ(g->DefaultCamera.Get().Buffer(), "Shot 3");
}
