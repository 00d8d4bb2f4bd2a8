// Curves in FBX fields, and time-code arithmetic.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/anim_test_helpers.h"
#include "fbxsdk/fileio/fbxfile.h"
#include "fbxsdk/fileio/fbxio.h"

using namespace fbxsdk;

namespace {
using anim_test::Sec;

// A binary file in memory with one "AnimationCurve" record whose children
// the writer callback fills.
std::vector<uint8_t> WriteCurveFile(const std::function<void(FbxIOBinaryWriter&)>& body, int version = 7400) {
    anim_test::MemoryFile out;
    FbxFileLayer layer;
    layer.AttachFile(&out.file);
    FbxIOBinaryWriter w(layer, version);
    w.WriteHeader();
    w.BeginRecord("AnimationCurve");
    w.ValueL(1);
    body(w);
    w.EndRecord(true);
    w.NullRecord();
    return out.Take();
}

// The fields before a key list: default value, key version, key count.
void KeyListHeader(FbxIOBinaryWriter& w, double def, int version, int count) {
    w.BeginRecord("Default");
    w.ValueD(def);
    w.EndRecord(false);
    w.BeginRecord("KeyVer");
    w.ValueI(version);
    w.EndRecord(false);
    w.BeginRecord("KeyCount");
    w.ValueI(count);
    w.EndRecord(false);
}

// A default of 0, the key version and the five key arrays of a curve.
void KeyArrayRecords(FbxIOBinaryWriter& w, int version, const std::vector<int64_t>& times,
                     const std::vector<float>& values, const std::vector<int32_t>& flags,
                     const std::vector<float>& data, const std::vector<int32_t>& refs) {
    w.BeginRecord("Default");
    w.ValueD(0);
    w.EndRecord(false);
    w.BeginRecord("KeyVer");
    w.ValueI(version);
    w.EndRecord(false);
    auto array = [&](const char* name, char code, const void* p, size_t n, int size) {
        w.BeginRecord(name);
        w.ValueArray(code, p, (int)n, size);
        w.EndRecord(false);
    };
    array("KeyTime", 'l', times.data(), times.size(), 8);
    array("KeyValueFloat", 'f', values.data(), values.size(), 4);
    array("KeyAttrFlags", 'i', flags.data(), flags.size(), 4);
    array("KeyAttrDataFloat", 'f', data.data(), data.size(), 4);
    array("KeyAttrRefCount", 'i', refs.data(), refs.size(), 4);
}

// Reads the curve back; the status holds what the reading reported.
bool ReadCurve(const std::vector<uint8_t>& bytes, KFCurve& curve, FbxStatus& status) {
    FbxIO io;
    if (!io.ProjectOpenMemory(bytes.data(), bytes.size(), &status)) return false;
    if (!io.FieldReadBegin("AnimationCurve") || !io.FieldReadBlockBegin()) return false;
    const bool ok = curve.FbxRetrieveDefault(io, false, true, &status);
    io.FieldReadBlockEnd();
    io.FieldReadEnd();
    return ok;
}

KFCurveKeyDesc Key(double t, float v, uint32_t interpolation, uint32_t tangent, float d0 = 0, float d1 = 0,
                   uint32_t weighted = 0, float w0 = 1.0f / 3, float w1 = 1.0f / 3) {
    KFCurveKeyDesc k;
    k.Set(Sec(t), v, interpolation, tangent, d0, d1, weighted, w0, w1, 0, 0);
    return k;
}

// A curve with a key of every kind.
void Fill(KFCurve& c) {
    c.SetValue(2.5f);
    c.KeyAdd(Sec(0), Key(0, 1, KFCURVE_INTERPOLATION_CONSTANT, KFCURVE_CONSTANT_NEXT));
    c.KeyAdd(Sec(0.5), Key(0.5, 3, KFCURVE_INTERPOLATION_LINEAR, 0));
    c.KeyAdd(Sec(1),
             Key(1, 2, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER, 4, -30, KFCURVE_WEIGHTED_RIGHT, 0.6f));
    c.KeyAdd(Sec(2), Key(2, 6, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_AUTO, 30, 0));
    c.KeyAdd(Sec(3), Key(3, 5, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_TCB));
    c.KeySetTCB(4, 0.5f, -0.25f, 0.125f);
    c.KeyAdd(Sec(4), Key(4, 0, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_BREAK, 2, 0));
    // Key 3's left auto value (-30, in key 2's attribute) matches its right one.
    c.KeySetTangentMode(3, KFCURVE_TANGEANT_AUTO | KFCURVE_GENERIC_CLAMP, true);
    c.SetPreExtrapolation(KFCURVE_EXTRAPOLATION_RELATIVE_REPETITION);
    c.SetPreExtrapolationCount(3);
    c.SetPostExtrapolation(KFCURVE_EXTRAPOLATION_MIRROR_REPETITION);
    c.SetPostExtrapolationCount(0xffffffffu);
    const float rgb[3] = {0.25f, 0.5f, 0.75f};
    c.SetColor(rgb);
}

void ExpectSameCurve(const KFCurve& a, const KFCurve& b, const char* what) {
    ASSERT_EQ(a.KeyGetCount(), b.KeyGetCount()) << what;
    EXPECT_EQ(a.GetValue(), b.GetValue()) << what;
    for (int i = 0; i < a.KeyGetCount(); i++) {
        EXPECT_EQ(a.KeyGetTime(i), b.KeyGetTime(i)) << what << " key " << i;
        EXPECT_EQ(a.KeyGetValue(i), b.KeyGetValue(i)) << what << " key " << i;
        EXPECT_EQ(a.KeyGetFlags(i) & 0x3307f0e, b.KeyGetFlags(i) & 0x3307f0e) << what << " key " << i;
    }
    for (double t = -3; t <= 12; t += 0.125)
        EXPECT_FLOAT_EQ(a.Evaluate(Sec(t)), b.Evaluate(Sec(t))) << what << " at " << t;
}
}  // namespace

TEST(KFCurveFields, KeyArraysRoundTrip) {
    KFCurve c;
    Fill(c);
    for (int version : {4009, 4007}) {
        const auto bytes = WriteCurveFile([&](FbxIOBinaryWriter& w) { c.FbxStore(w, false, true, version, true); });
        KFCurve back;
        FbxStatus status;
        ASSERT_TRUE(ReadCurve(bytes, back, status)) << status.GetErrorString();
        EXPECT_FALSE(status.Error()) << status.GetErrorString();
        EXPECT_EQ(back.GetColor()[2], 0.75f);
        EXPECT_EQ(back.GetPostExtrapolation(), KFCURVE_EXTRAPOLATION_MIRROR_REPETITION);
        EXPECT_EQ(back.GetPostExtrapolationCount(), 0xffffffffu);
        if (version == 4009) {
            ExpectSameCurve(c, back, "4009");
            EXPECT_EQ(back.GetPreExtrapolation(), KFCURVE_EXTRAPOLATION_RELATIVE_REPETITION);
        } else {
            // Relative repetition has no character before 4009.
            EXPECT_EQ(back.GetPreExtrapolation(), KFCURVE_EXTRAPOLATION_CONST);
        }
    }
}

TEST(KFCurveFields, TextFilesShowTheAttributeRunsAsComments) {
    // The comment lines above "KeyAttrFlags" and "KeyAttrDataFloat" name
    // each run's flag bits and what its data words are, runs in key order
    // (weights as stored, in steps of 1 / 9999).
    KFCurve c;
    Fill(c);
    const char* flags =
        "KeyAttrFlags: Constant|ConstantNext, Linear, Cubic|TangeantUser|WeightedRight, "
        "Cubic|TangeantAuto|GenericClamp, "
        "Cubic|TangeantTCB, Cubic|TangeantUser|GenericBreak";
    for (int version : {4009, 4007}) {
        std::vector<std::string> comments;
        WriteCurveFile([&](FbxIOBinaryWriter& w) {
            c.FbxStore(w, false, true, version, true);
            for (const auto& [path, lines] : w.GetComments())
                comments.insert(comments.end(), lines.begin(), lines.end());
        });
        ASSERT_EQ(comments.size(), version == 4007 ? 1u : 2u) << version;
        EXPECT_EQ(comments[0], flags) << version;
        if (version == 4007) continue;
        EXPECT_EQ(comments[1],
                  "KeyAttrDataFloat: RightAuto:0, NextLeftAuto:0; RightSlope:0, NextLeftSlope:0, RightWeight:0.333333, "
                  "NextLeftWeight:0.333333, RightVelocity:0, NextLeftVelocity:0; RightSlope:4, NextLeftSlope:-30, "
                  "RightWeight:0.59996, NextLeftWeight:0.333333, RightVelocity:0, NextLeftVelocity:0; RightAuto:30, "
                  "NextLeftAuto:0; TCBTension:0.5, TCBContinuity:-0.25, TCBBias:0.125; "
                  "RightSlope:2, NextLeftSlope:0, RightWeight:0.333333, NextLeftWeight:0.333333, RightVelocity:0, "
                  "NextLeftVelocity:0");
    }
}

// A run's comment text holds at most 127 characters: one of large slopes
// is cut short; the values themselves are whole.
TEST(KFCurveFields, ARunsCommentIsCutAtItsLength) {
    KFCurve c;
    c.KeyAdd(Sec(0), Key(0, 1, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER, -1234567, -7654321));
    c.KeyAdd(Sec(1), Key(1, 2, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER, -1234567, -7654321));
    std::vector<std::string> comments;
    WriteCurveFile([&](FbxIOBinaryWriter& w) {
        c.FbxStore(w, false, true, 4009, true);
        for (const auto& [path, lines] : w.GetComments()) comments.insert(comments.end(), lines.begin(), lines.end());
    });
    ASSERT_EQ(comments.size(), 2u);
    const std::string run =
        "RightSlope:-1.23457e+06, NextLeftSlope:-7.65432e+06, RightWeight:0.333333, NextLeftWeight:0.333333, "
        "RightVelocity:0, NextLeftVelocity:0";
    ASSERT_GT(run.size(), 127u);
    EXPECT_EQ(comments[1], "KeyAttrDataFloat: " + run.substr(0, 127) + "; " + run.substr(0, 127));
    EXPECT_FLOAT_EQ(c.KeyGetDataFloat(0, 0), -1234567.0f);
}

TEST(KFCurveFields, KeyListRoundTrip) {
    KFCurve c;
    Fill(c);
    // Relative repetition has no character before 4009.
    c.SetPreExtrapolation(KFCURVE_EXTRAPOLATION_REPETITION);
    for (int version : {4005}) {
        const auto bytes = WriteCurveFile([&](FbxIOBinaryWriter& w) { c.FbxStore(w, false, true, version, true); });
        KFCurve back;
        FbxStatus status;
        ASSERT_TRUE(ReadCurve(bytes, back, status));
        EXPECT_FALSE(status.Error()) << version << ": " << status.GetErrorString();
        ExpectSameCurve(c, back, "4005");
    }
}

TEST(KFCurveFields, AttributeRunsAndTickUnits) {
    KFCurve c;
    for (int i = 0; i < 3; i++) c.KeyAppendFast(Sec(i), (float)i);
    c.KeyAdd(Sec(3), Key(3, 1, KFCURVE_INTERPOLATION_LINEAR, 0));
    const auto bytes = WriteCurveFile([&](FbxIOBinaryWriter& w) { c.FbxStore(w, false, false, 4009, true); });
    FbxIO io;
    ASSERT_TRUE(io.ProjectOpenMemory(bytes.data(), bytes.size()));
    ASSERT_TRUE(io.FieldReadBegin("AnimationCurve") && io.FieldReadBlockBegin());
    ASSERT_TRUE(io.FieldReadBegin("KeyAttrRefCount"));
    const FbxIOArray<int32_t> refs = io.FieldReadArrayI();
    ASSERT_EQ(refs.count, 2);
    EXPECT_EQ(refs.data[0], 3);
    EXPECT_EQ(refs.data[1], 1);
    io.FieldReadEnd();
    ASSERT_TRUE(io.FieldReadBegin("KeyTime"));
    EXPECT_EQ(io.FieldReadArrayLL().data[1], 46186158000LL);
    io.FieldReadEnd();
    EXPECT_FALSE(io.FieldReadBegin("Pre-Extrapolation"));
    // A curve without keys writes its default only.
    KFCurve empty;
    empty.SetValue(4);
    const auto lone = WriteCurveFile([&](FbxIOBinaryWriter& w) { empty.FbxStore(w, false, false, 4009, true); });
    KFCurve back;
    FbxStatus status;
    ASSERT_TRUE(ReadCurve(lone, back, status));
    EXPECT_EQ(back.KeyGetCount(), 0);
    EXPECT_EQ(back.GetValue(), 4.0f);
}

TEST(KFCurveFields, InconsistentDataIsReportedAndDropped) {
    // Reference counts covering two of three keys.
    const auto short_refs = WriteCurveFile([](FbxIOBinaryWriter& w) {
        KeyArrayRecords(w, 4009, {0, 46186158000LL, 2 * 46186158000LL}, {1, 2, 3}, {0x4}, {0, 0, 0, 0}, {2});
    });
    KFCurve c;
    FbxStatus status;
    ASSERT_TRUE(ReadCurve(short_refs, c, status));
    EXPECT_STREQ(status.GetErrorString(), "Corrupted animation data.");
    ASSERT_EQ(c.KeyGetCount(), 2);
    EXPECT_FLOAT_EQ(c.Evaluate(Sec(0.5)), 1.5f);

    // A key list whose second key repeats the first key's time.
    const auto repeated = WriteCurveFile([](FbxIOBinaryWriter& w) {
        KeyListHeader(w, 0, 4005, 3);
        w.BeginRecord("Key");
        for (auto [t, v] : {std::pair<int64_t, double>{0, 1}, {0, 5}, {46186158000LL, 3}}) {
            w.ValueL(t);
            w.ValueD(v);
            w.ValueC('L');
        }
        w.EndRecord(false);
    });
    KFCurve d;
    status.Clear();
    ASSERT_TRUE(ReadCurve(repeated, d, status));
    EXPECT_STREQ(status.GetErrorString(), "Corrupted animation data.");
    ASSERT_EQ(d.KeyGetCount(), 2);
    EXPECT_EQ(d.KeyGetValue(0), 1.0f);
    EXPECT_EQ(d.KeyGetValue(1), 3.0f);
    EXPECT_EQ(d.KeyGetTime(1), Sec(1));
}

// Key lists of the oldest versions: their interpolation codes and the
// tangents they are read into.
TEST(KFCurveFields, OldKeyListsKeepTheirKeysWithTangentsOfToday) {
    // One key: time in seconds, value, interpolation code, then the chars and
    // doubles that follow it.
    struct Item {
        bool is_char;
        char c;
        double d;
    };
    struct K {
        double t, v;
        std::vector<Item> rest;
    };
    auto C = [](char c) { return Item{true, c, 0}; };
    auto D = [](double d) { return Item{false, 0, d}; };
    auto file = [](int version, const std::vector<K>& keys) {
        return WriteCurveFile([&](FbxIOBinaryWriter& w) {
            KeyListHeader(w, 0, version, (int)keys.size());
            w.BeginRecord("Key");
            for (const K& k : keys) {
                w.ValueL((int64_t)(k.t * 46186158000.0));
                w.ValueD(k.v);
                for (const Item& i : k.rest)
                    if (i.is_char)
                        w.ValueC(i.c);
                    else
                        w.ValueD(i.d);
            }
            w.EndRecord(false);
        });
    };
    auto read = [](const std::vector<uint8_t>& bytes, KFCurve& c) {
        FbxStatus status;
        ASSERT_TRUE(ReadCurve(bytes, c, status));
        EXPECT_STREQ(status.GetErrorString(), "") << "no key is corrupt";
    };
    const uint32_t kMode = KFCurveFlag::TangentModeMask;
    {
        // Control-point sides ('B' keys) become slopes: a user key whose
        // one value serves both sides, then a broken one with two.
        KFCurve c;
        read(file(3000,
                  {{0, 0, {C('B'), C('s'), D(1)}}, {1, 1, {C('B'), C('b'), D(0.5), D(2)}}, {2, 2, {C('R'), C('a')}}}),
             c);
        ASSERT_EQ(c.KeyGetCount(), 3);
        EXPECT_EQ(c.KeyGetFlags(0) & kMode, KFCurveFlag::TangeantUser);
        EXPECT_FLOAT_EQ(c.KeyGetDataFloat(0, 0), 3.0f);  // (1 - 0) x 3 / 1 s
        EXPECT_FLOAT_EQ(c.KeyGetDataFloat(0, 1), 1.5f);  // (0.5 - 1) x -3 / 1 s
        EXPECT_EQ(c.KeyGetFlags(1) & kMode, KFCurveFlag::TangeantBreak);
        EXPECT_FLOAT_EQ(c.KeyGetDataFloat(1, 0), 3.0f);
        EXPECT_FLOAT_EQ(c.KeyGetDataFloat(1, 1), 0.0f);  // the next key is not a 'B' one
        // The last key, automatic after a user key, takes its left slope.
        EXPECT_EQ(c.KeyGetFlags(2) & kMode, KFCurveFlag::TangeantUser);
    }
    {
        // An automatic key after a linear one starts flat at -100.
        KFCurve c;
        read(file(4002, {{0, 0, {C('L')}}, {1, 1, {C('U'), C('a')}}}), c);
        ASSERT_EQ(c.KeyGetCount(), 2);
        EXPECT_FLOAT_EQ(c.KeyGetDataFloat(1, 0), -100.0f);
    }
    {
        // A TCB key after a user key, and a linear key after a TCB key, keep
        // the slopes they had as broken user keys; the last key is cubic.
        KFCurve c;
        read(file(3000, {{0, 0, {C('U'), C('s'), D(1), D(2)}},
                         {1, 1, {C('T'), D(0), D(0), D(0)}},
                         {2, 3, {C('L')}},
                         {3, 4, {C('L')}}}),
             c);
        ASSERT_EQ(c.KeyGetCount(), 4);
        EXPECT_EQ(c.KeyGetFlags(1) & kMode, KFCurveFlag::TangeantBreak);
        EXPECT_EQ(c.KeyGetInterpolation(2), KFCurveFlag::Cubic);
        EXPECT_EQ(c.KeyGetFlags(2) & kMode, KFCurveFlag::TangeantBreak);
        EXPECT_FLOAT_EQ(c.KeyGetDataFloat(2, 0), 1.0f);  // the linear slope to the last key
        EXPECT_FLOAT_EQ(c.KeyGetDataFloat(2, 1), 1.0f);
        // Key 2's left slope: the TCB slope there, the mean of the secants 2 and 1.
        EXPECT_FLOAT_EQ(c.KeyGetDataFloat(1, 1), 1.5f);
        EXPECT_EQ(c.KeyGetInterpolation(3), KFCurveFlag::Cubic);
    }
}

TEST(KFCurveFields, AnAutomaticKeyBreaksWhereItsTwoSidesDoNotMeet) {
    // Key 0 of each kind, then an automatic 'p' key with its right side;
    // the left side is what the previous key gives it (0 after a constant
    // key, 100 after a linear one, the mirror of the right side after TCB).
    struct Case {
        const char* previous;
        std::vector<double> previous_values;
        double right;
        bool broken;
    };
    const Case cases[] = {
        {"L", {}, -100, false},       {"L", {}, 0, true},        {"C", {}, 0, false},     {"C", {}, 5, true},
        {"T", {0, 0.5, 0}, 1, false}, {"Us", {0, 2}, -2, false}, {"Us", {0, 2}, 1, true},
    };
    for (const Case& c : cases) {
        const auto bytes = WriteCurveFile([&](FbxIOBinaryWriter& w) {
            KeyListHeader(w, 0, 4005, 2);
            w.BeginRecord("Key");
            w.ValueL(0);
            w.ValueD(0);
            for (const char* ch = c.previous; *ch; ch++) w.ValueC(*ch);
            for (double d : c.previous_values) w.ValueD(d);
            if (c.previous[0] == 'U') {
                w.ValueC('n');  // no weights
                w.ValueC('n');  // no clamp
            }
            w.ValueL(46186158000);
            w.ValueD(1);
            w.ValueC('U');
            w.ValueC('p');
            w.ValueD(c.right);
            w.ValueD(0);
            w.ValueC('n');
            w.ValueC('n');
            w.EndRecord(false);
        });
        KFCurve curve;
        FbxStatus status;
        ASSERT_TRUE(ReadCurve(bytes, curve, status));
        ASSERT_EQ(curve.KeyGetCount(), 2) << c.previous << " " << c.right;
        EXPECT_EQ((curve.KeyGetFlags(1) & KFCurveFlag::GenericBreak) != 0, c.broken)
            << "after " << c.previous << ", right side " << c.right;
    }
}

TEST(TimeCode, SplitAndCompose) {
    FbxTimeCode c;
    EXPECT_EQ(FbxTimeSplitGeneric(-1, FbxTimeTicksPerFrame(3), c), 2351999);
    EXPECT_EQ(c.hours, -1);
    EXPECT_EQ(c.minutes, 59);
    EXPECT_EQ(c.seconds, 59);
    EXPECT_EQ(c.frames, 59);
    // NTSC drop frame: minute 1 starts at frame 2.
    const int64_t t = FbxTimeComposeNtscDrop(0, 1, 0, 2, 0);
    FbxTimeSplitNtscDrop(t, c);
    EXPECT_EQ(c.minutes, 1);
    EXPECT_EQ(c.seconds, 0);
    EXPECT_EQ(c.frames, 2);
    EXPECT_EQ(t, 1800 * 4708704LL);
    EXPECT_EQ(FbxTimeComposeNtscDrop(0, 10, 0, 0, 0), 17982 * 4708704LL);
    FbxTimeSplitNtscDrop(17982 * 4708704LL - 4708704LL, c);
    EXPECT_EQ(c.minutes, 9);
    EXPECT_EQ(c.seconds, 59);
    EXPECT_EQ(c.frames, 29);
    // Field modes split and compose back.
    for (int mode : {6, 9, 10, 13, 17, 18}) {
        const int64_t ticks = FbxTimeComposeFields(mode, 1, 2, 3, 4, 1);
        ASSERT_TRUE(FbxTimeSplitFields(mode, ticks, c)) << mode;
        EXPECT_EQ(c.hours, 1) << mode;
        EXPECT_EQ(c.minutes, 2) << mode;
        EXPECT_EQ(c.seconds, 3) << mode;
        EXPECT_EQ(c.frames, 4) << mode;
        EXPECT_EQ(c.field, 1) << mode;
        EXPECT_EQ(c.residual, 0) << mode;
    }
    const FbxTime day = FbxTimeSetTime(0, 0, 1, 12, 0, FbxTime::eFrames24);
    EXPECT_EQ(day.Get(), 141120000LL + 12 * 5880000LL);
    EXPECT_EQ(FbxTimeGetTime(day, FbxTime::eFrames24).frames, 12);
}

// A time set from a time code splits back to it in its mode; drop-frame
// counting skips frames 0 and 1 of minutes not divisible by ten; the default
// mode is the global one; 30 fps drop (7) counts no time codes.
TEST(TimeCode, TimesSetAndGetTheirTimeCodeInTheirMode) {
    const FbxTime::EMode modes[] = {FbxTime::eFrames60,      FbxTime::eFrames30,      FbxTime::eNTSCDropFrame,
                                    FbxTime::eNTSCFullFrame, FbxTime::ePAL,           FbxTime::eFrames24,
                                    FbxTime::eFilmFullFrame, FbxTime::eFrames59dot94, FbxTime::eFrames1000};
    for (FbxTime::EMode mode : modes) {
        FbxTime t;
        t.SetTime(1, 2, 3, 4, 0, mode);
        int h = -1, m = -1, s = -1, f = -1, field = -1, residual = -1;
        ASSERT_TRUE(t.GetTime(h, m, s, f, field, residual, mode)) << mode;
        EXPECT_EQ(h, 1) << mode;
        EXPECT_EQ(m, 2) << mode;
        EXPECT_EQ(s, 3) << mode;
        EXPECT_EQ(f, 4) << mode;
        EXPECT_EQ(residual, 0) << mode;
    }
    FbxTime drop;
    drop.SetTime(0, 10, 0, 0, 0, FbxTime::eNTSCDropFrame);
    EXPECT_EQ(drop.Get(), 17982 * 4708704LL);
    const FbxTime::EMode global = FbxTime::GetGlobalTimeMode();
    FbxTime::SetGlobalTimeMode(FbxTime::ePAL);
    FbxTime pal;
    pal.SetTime(0, 0, 1, 5);
    EXPECT_EQ(pal.Get(), 141120000LL + 5 * 5644800LL);
    FbxTime::SetGlobalTimeMode(global);
    int h, m, s, f, field, residual;
    EXPECT_FALSE(pal.GetTime(h, m, s, f, field, residual, FbxTime::eFrames30Drop));
}

TEST(TimeCode, LegacyTicksAndDefinition) {
    EXPECT_EQ(FbxTimeFromLegacyTicks(46186158000LL), 141120000LL);
    EXPECT_EQ(FbxTimeToLegacyTicks(141120000LL), 46186158000LL);
    EXPECT_EQ(FbxTimeToLegacyTicks(-141120000LL), -46186158000LL);
    EXPECT_EQ(FbxTimeFromLegacyTicks(FbxTime::kInfinite), FbxTime::kInfinite);
    // A frame at 30 fps in both units, rounded to the nearest tick.
    EXPECT_EQ(FbxTimeFromLegacyTicks(1539538600LL), 4704000LL);
    EXPECT_EQ(FbxTimeToLegacyTicks(4704000LL), 1539538600LL);
    FbxSetTimecodeDefinition(5);
    EXPECT_EQ(FbxGetTimecodeDefinition(), 127);
    FbxSetTimecodeDefinition(0);
    EXPECT_EQ(FbxGetTimecodeDefinition(), 0);
    FbxSetTimecodeDefinition(127);
}

TEST(KFCurveFields, AKeyCountBeyondTheValuesIsRefusedWithoutReservingIt) {
    const auto huge = WriteCurveFile([](FbxIOBinaryWriter& w) {
        KeyListHeader(w, 2, 4005, 2000000000);
        w.BeginRecord("Key");
        w.ValueL(0);
        w.ValueD(1);
        w.ValueC('L');
        w.EndRecord(false);
    });
    KFCurve c;
    FbxStatus status;
    ASSERT_TRUE(ReadCurve(huge, c, status));
    EXPECT_STREQ(status.GetErrorString(), "Corrupted animation data.");
    ASSERT_EQ(c.KeyGetCount(), 1);
    EXPECT_EQ(c.KeyGetValue(0), 1.0f);
    // A negative count reads no keys.
    const auto negative = WriteCurveFile([](FbxIOBinaryWriter& w) { KeyListHeader(w, 2, 4005, -3); });
    KFCurve d;
    status.Clear();
    ASSERT_TRUE(ReadCurve(negative, d, status));
    EXPECT_STREQ(status.GetErrorString(), "Corrupted animation data.");
    EXPECT_EQ(d.KeyGetCount(), 0);
    EXPECT_EQ(d.GetValue(), 2.0f);
}

namespace {

struct CurveScene {
    FbxManager* m = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(m, "s");
    ~CurveScene() { m->Destroy(); }
    CurveScene() = default;
    CurveScene(const CurveScene&) = delete;
    CurveScene& operator=(const CurveScene&) = delete;
};

// The curve interface over the key store: key records, tangent sides, the
// value through the driven property, the interval and the file fields.
// A key index outside the curve has the standard constant mode; a key
// inside answers its own.
TEST(AnimCurveInterface, AKeyOutsideTheCurveHasTheStandardConstantMode) {
    CurveScene s;
    FbxAnimCurve* c = FbxAnimCurve::Create(s.scene, "c");
    EXPECT_EQ(c->GetKeyConstantMode(0), FbxAnimCurveDef::eConstantStandard);
    FbxAnimCurveKey key;
    key.Set(Sec(1), 3, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_AUTO);
    ASSERT_EQ(c->AddKey(Sec(1), key), 0);
    key.Set(Sec(2), 4, KFCURVE_INTERPOLATION_CONSTANT, KFCURVE_TANGEANT_AUTO);
    ASSERT_EQ(c->AddKey(Sec(2), key), 1);
    c->KeySetConstantMode(1, FbxAnimCurveDef::eConstantNext);
    EXPECT_EQ(c->GetKeyConstantMode(1), FbxAnimCurveDef::eConstantNext);
    for (int index : {-1, 2, 100}) EXPECT_EQ(c->GetKeyConstantMode(index), FbxAnimCurveDef::eConstantStandard) << index;
}

TEST(AnimCurveInterface, KeysTangentsValuesAndFields) {
    CurveScene s;
    FbxAnimCurve* c = FbxAnimCurve::Create(s.scene, "c");
    FbxTimeSpan span;
    EXPECT_FALSE(c->GetTimeInterval(span));
    FbxAnimCurveKey key;
    key.Set(Sec(1), 3, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER);
    EXPECT_EQ(c->AddKey(Sec(1), key), 0);
    EXPECT_FALSE(c->GetTimeInterval(span));  // one key spans nothing
    key.Set(Sec(2), 5, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER, 4, 0);
    EXPECT_TRUE(c->SetKey(1, key));  // at the key count: appended
    EXPECT_FALSE(c->SetKey(3, key));
    key.SetTime(Sec(0.5));
    EXPECT_FALSE(c->SetKey(1, key));  // before key 0
    ASSERT_EQ(c->KeyGetCount(), 2);
    EXPECT_TRUE(c->GetTimeInterval(span));
    EXPECT_EQ(span.GetStart(), Sec(1));
    EXPECT_EQ(span.GetStop(), Sec(2));
    const FbxAnimCurveKey back = c->GetKey(1);
    EXPECT_EQ(back.GetTime(), Sec(2));
    EXPECT_EQ(back.GetValue(), 5.0f);
    EXPECT_EQ(back.GetTangentMode(), (uint32_t)KFCURVE_TANGEANT_USER);
    EXPECT_EQ(back.GetDataFloat(0), 4.0f);
    EXPECT_EQ(c->GetKey(7).GetTime(), FbxTime(0));

    // Tangent sides: the default outside the keys, a forced slope inside.
    const KFCurveTangentInfo none = c->GetKeyRightTangentInfo(9);
    uint32_t bits;
    std::memcpy(&bits, &none.mWeight, 4);
    EXPECT_EQ(bits, 0x3EAAAAABu);
    EXPECT_EQ(none.mDerivative, 0.0f);
    KFCurveTangentInfo left = c->GetKeyLeftTangentInfo(1);
    left.mDerivative = -6;
    c->SetKeyLeftTangentInfo(1, left, true);
    EXPECT_FLOAT_EQ(c->KeyGetLeftDerivative(1), -6.0f);
    EXPECT_FLOAT_EQ(c->GetKeyLeftTangentInfo(1).mDerivative, -6.0f);

    // The value: the key store's default until the curve drives a channel.
    c->SetValue(2.5f);
    EXPECT_EQ(c->GetValue(), 2.5f);
    EXPECT_EQ(c->GetDefaultValue(), 2.5f);
    FbxNode* node = FbxNode::Create(s.scene, "n");
    FbxAnimStack* stack = FbxAnimStack::Create(s.scene, "take");
    FbxAnimLayer* layer = FbxAnimLayer::Create(stack, "base");
    FbxAnimCurveNode* cn = node->LclTranslation.GetCurveNode(layer, true);
    ASSERT_TRUE(cn->ConnectToChannel(c, 1U));
    c->SetValue(7.0f);
    EXPECT_EQ(c->GetValue(), 7.0f);
    EXPECT_EQ(cn->GetChannelValue<double>(1U, 0.0), 7.0);
    EXPECT_EQ(c->GetDefaultValue(), 2.5f);

    // File fields: key version 4007 with the legacy flag, 4009 without.
    for (const bool legacy : {true, false}) {
        const auto bytes = WriteCurveFile([&](FbxIOBinaryWriter& w) { c->Store(w, legacy); });
        FbxIO version;
        ASSERT_TRUE(version.ProjectOpenMemory(bytes.data(), bytes.size()));
        ASSERT_TRUE(version.FieldReadBegin("AnimationCurve") && version.FieldReadBlockBegin());
        EXPECT_EQ(version.FieldReadI("KeyVer", 0), legacy ? 4007 : 4009);
        FbxIO io;
        ASSERT_TRUE(io.ProjectOpenMemory(bytes.data(), bytes.size()));
        ASSERT_TRUE(io.FieldReadBegin("AnimationCurve") && io.FieldReadBlockBegin());
        FbxAnimCurve* read = FbxAnimCurve::Create(s.scene, "read");
        ASSERT_TRUE(read->Retrieve(io));
        ASSERT_EQ(read->KeyGetCount(), 2);
        EXPECT_EQ(read->KeyGetTime(1), Sec(2));
        EXPECT_FLOAT_EQ(read->KeyGetLeftDerivative(1), -6.0f);
        io.FieldReadBlockEnd();
        io.FieldReadEnd();
    }

    // A TCB key is exactly cubic TCB, whatever the key held before; the key
    // count appends one.
    c->KeySetRightTangentWeight(0, 0.5);
    c->SetKeyTCB(0, Sec(1), 3, 0.25f, -0.5f, 0.75f);
    const KFCurveKeyDesc tcb = c->GetKFCurve()->KeyGet(0);
    EXPECT_EQ(tcb.mFlags, (uint32_t)(KFCURVE_INTERPOLATION_CUBIC | KFCURVE_TANGEANT_TCB));
    EXPECT_EQ(tcb.mData[0], 0.25f);
    EXPECT_EQ(tcb.mData[1], -0.5f);
    EXPECT_EQ(c->GetKFCurve()->KeyGetTCBBias(0), 0.75f);
    c->SetKeyTCB(2, Sec(3), 1, 0, 0, 0);
    EXPECT_EQ(c->KeyGetCount(), 3);
    EXPECT_TRUE(c->KeyRemove(2));

    // A clamped automatic key level with its next key: its stored right
    // bias, or with the clamp the bias of the flat slope (chords 1 and 0
    // around it: 100 selects the right chord).
    FbxAnimCurve* clamped = FbxAnimCurve::Create(s.scene, "clamped");
    for (int k = 0; k < 3; k++)
        clamped->SetKeyParameters(k, Sec(k), k == 0 ? 0.0f : 1.0f, FbxAnimCurveDef::eInterpolationCubic,
                                  (FbxAnimCurveDef::ETangentMode)(KFCURVE_TANGEANT_AUTO | KFCURVE_GENERIC_CLAMP),
                                  k == 1 ? 50.0f : 0.0f);
    ASSERT_EQ(clamped->KeyGetCount(), 3);
    EXPECT_EQ(clamped->GetKeyRightAuto(1, false), 50.0f);
    EXPECT_NEAR(clamped->GetKeyRightAuto(1, true), 100.0f, 1e-4);
    EXPECT_EQ(clamped->GetKeyRightAuto(7, true), 0.0f);
}

}  // namespace

// A text file holds the attribute data words of key versions from 4008 on as
// the integers of their bit patterns: a velocity word whose pattern is a NaN
// (a next-left velocity just below zero) keeps every bit.
TEST(KFCurveFields, TextAttributeWordsKeepTheirBitPatterns) {
    const uint32_t words[4] = {0, 0, 0x0D050D05u, 0xFFC10003u};
    std::vector<float> data(4);
    std::memcpy(data.data(), words, sizeof words);
    const auto binary = WriteCurveFile([&](FbxIOBinaryWriter& w) {
        KeyArrayRecords(w, 4009, {0, 46186158000LL}, {1, 2}, {0x30000408}, data, {2});
    });
    FbxIO io;
    ASSERT_TRUE(io.ProjectOpenMemory(binary.data(), binary.size()));
    FbxIOTree tree;
    ASSERT_TRUE(FbxReadTree(io, tree));
    anim_test::MemoryFile out;
    FbxFileLayer layer;
    layer.AttachFile(&out.file);
    ASSERT_TRUE(FbxWriteAsciiTree(layer, tree));
    const std::vector<uint8_t> text = out.Take();
    const std::string s(text.begin(), text.end());
    EXPECT_NE(s.find(std::to_string((int32_t)words[3])), std::string::npos) << s;
    KFCurve c;
    FbxStatus status;
    ASSERT_TRUE(ReadCurve(text, c, status)) << status.GetErrorString();
    ASSERT_EQ(c.KeyGetCount(), 2);
    const KFCurveKeyAttr* a = c.KeyGetAttr(0);
    uint32_t velocity;
    std::memcpy(&velocity, a->mVelocity, 4);
    EXPECT_EQ(velocity, words[3]);
}
