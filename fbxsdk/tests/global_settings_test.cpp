// The scene's global settings: the axis system kept beside its properties,
// the return to the default state, and copies and clones.
#include <gtest/gtest.h>

#include <array>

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
