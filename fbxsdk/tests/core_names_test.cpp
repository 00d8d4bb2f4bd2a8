// The string, time, matrix and curve helpers the file readers and writers
// lean on: first-match replacement, time modes from a rate, Euler angles of a
// scaled rotation and in-place key offsets.
#include <gtest/gtest.h>

#include <cmath>

#include "fbxsdk/fbxsdk.h"

using namespace fbxsdk;

TEST(CoreNames, FindAndReplaceReplacesOneOccurrenceFromStart) {
    struct Case {
        const char* text;
        const char* find;
        const char* replace;
        size_t start;
        bool replaced;
        const char* after;
    };
    const Case cases[] = {
        {"a.obj.obj", ".obj", ".mtl", 0, true, "a.mtl.obj"},
        {"a.obj.obj", ".obj", ".mtl", 2, true, "a.obj.mtl"},
        {"a.obj", ".obj", "", 0, true, "a"},
        {"a.obj", ".OBJ", ".mtl", 0, false, "a.obj"},
        {"a.obj", ".obj", ".mtl", 5, false, "a.obj"},
        {"a.obj", ".obj", ".mtl", 99, false, "a.obj"},
        {"a.obj", "", ".mtl", 0, false, "a.obj"},
    };
    for (const Case& c : cases) {
        FbxString s(c.text);
        EXPECT_EQ(s.FindAndReplace(c.find, c.replace, c.start), c.replaced) << c.text << " " << c.start;
        EXPECT_STREQ(s.Buffer(), c.after) << c.text << " " << c.start;
    }
    // Replacing all: loop until there is none left.
    FbxString all("x-x-x");
    int n = 0;
    while (all.FindAndReplace("x", "yy")) n++;
    EXPECT_EQ(n, 3);
    EXPECT_STREQ(all.Buffer(), "yy-yy-yy");
}

// Connection names drop any namespace part up to the first "::" before the
// prefix goes in front; nothing left gives nothing.
TEST(CoreNames, ConnectionNamePrefixReplacesTheFirstNamespace) {
    const struct {
        const char* name;
        const char* written;
    } rows[] = {{"Cube", "Model::Cube"},
                {"Other::Cube", "Model::Cube"},
                {"a::b::Cube", "Model::b::Cube"},
                {"", ""},
                {"Other::", ""},
                {nullptr, ""}};
    for (const auto& row : rows)
        EXPECT_STREQ(FbxObject::ConnectionNamePrefix("Model::", row.name).Buffer(), row.written)
            << (row.name ? row.name : "(null)");
}

// Two properties hold the same value when the second, read in the first's
// type, equals the first.
TEST(CoreNames, HasSameValueReadsTheSecondInTheFirstsType) {
    FbxManager* m = FbxManager::Create();
    FbxObject* o = FbxObject::Create(m, "o");
    FbxProperty i = FbxProperty::Create(o, FbxIntDT(), "i");
    FbxProperty d = FbxProperty::Create(o, FbxDoubleDT(), "d");
    FbxProperty t = FbxProperty::Create(o, FbxStringDT(), "t");
    i.Set(2);
    d.Set(2.0);
    t.Set(FbxString("Phong"));
    EXPECT_TRUE(FbxProperty::HasSameValue(i, d));
    EXPECT_TRUE(FbxProperty::HasSameValue(t, t));
    d.Set(2.5);
    EXPECT_FALSE(FbxProperty::HasSameValue(d, i));
    EXPECT_FALSE(FbxProperty::HasSameValue(i, FbxProperty()));
    m->Destroy();
}

TEST(CoreNames, TimeModeForFrameRate) {
    struct Case {
        double rate;
        double precision;
        FbxTime::EMode mode;
    };
    const Case cases[] = {
        {30.0, 1e-8, FbxTime::eFrames30},  // the first of the 30 fps modes
        {30.0 + 5e-9, 1e-8, FbxTime::eFrames30},
        {30.0 + 1e-6, 1e-8, FbxTime::eDefaultMode},
        {29.9700262, 1e-8, FbxTime::eNTSCDropFrame},
        {23.976, 1e-8, FbxTime::eFilmFullFrame},
        {119.88, 1e-8, FbxTime::eFrames119dot88},
        {12.5, 1e-8, FbxTime::eDefaultMode},
        {0.0, 1e-8, FbxTime::eDefaultMode},
        {24.4, 0.5, FbxTime::eFrames24},
    };
    for (const Case& c : cases) EXPECT_EQ(FbxTime::FindTimeModeForFrameRate(c.rate, c.precision), c.mode) << c.rate;
}

TEST(CoreNames, RotationToEulerXYZIgnoresScaleAndTranslation) {
    const FbxVector4 r(30, -50, 110);
    FbxAMatrix m(FbxVector4(4, 5, 6), r, FbxVector4(2, 3, 0.5));
    FbxVector4 e(9, 9, 9, 9);
    m.RotationToEulerXYZ(e);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(e[i], r[i], 1e-9) << i;
    EXPECT_EQ(e[3], 0.0);
    // A quarter turn about an oblique axis comes back as the same rotation.
    FbxAMatrix q;
    const double h = 90 * 0.5 * 0.017453292519943295, k = std::sin(h) / std::sqrt(2.0);
    q.SetQ(FbxQuaternion(k, k, 0, std::cos(h)));
    q.RotationToEulerXYZ(e);
    FbxAMatrix back(FbxVector4(0, 0, 0), e, FbxVector4(1, 1, 1));
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 3; x++) EXPECT_NEAR(back.Get(y, x), q.Get(y, x), 1e-12) << y << x;
}

TEST(CoreNames, KeyIncValueAddsToOneKeyOnly) {
    FbxManager* m = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(m, "s");
    FbxAnimCurve* curve = FbxAnimCurve::Create(scene, "c");
    curve->KeyModifyBegin();
    FbxTime t;
    for (int i = 0; i < 3; i++) {
        t.SetSecondDouble(i);
        curve->KeySet(curve->KeyAdd(t), t, 1.5f * (float)i);
    }
    curve->KeyIncValue(1, 2.25f);
    curve->KeyIncValue(7, 100.0f);  // no such key: nothing changes
    curve->KeyIncValue(-1, 100.0f);
    curve->KeyModifyEnd();
    ASSERT_EQ(curve->KeyGetCount(), 3);
    EXPECT_FLOAT_EQ(curve->KeyGetValue(0), 0.0f);
    EXPECT_FLOAT_EQ(curve->KeyGetValue(1), 3.75f);
    EXPECT_FLOAT_EQ(curve->KeyGetValue(2), 3.0f);
    EXPECT_EQ(curve->KeyGetTime(1).Get(), FbxTime::kTicksPerSecond);
    m->Destroy();
}
