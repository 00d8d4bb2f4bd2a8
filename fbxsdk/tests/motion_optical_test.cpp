// Optical marker files (C3D, TRC, AOA, MCD): a scene of animated markers
// written and read back keeps every channel; hostile C3D headers and bad
// text files are refused with a status.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <sstream>
#include <tuple>
#include <vector>

#include "fbxsdk/fileio/common/fbxmotioncurves.h"
#include "fbxsdk/fileio/fbximporter.h"
#include "fbxsdk/fileio/motion/fbxc3d.h"
#include "fbxsdk/fileio/motion/fbxmotionnametable.h"
#include "fbxsdk/fileio/motion/fbxmotionmessages.h"
#include "fbxsdk/fileio/motion/fbxoptical.h"
#include "fbxsdk/tests/motion_test_helpers.h"
#include "fbxsdk/scene/animation/fbxanimcurve.h"
#include "fbxsdk/scene/animation/fbxanimcurvenode.h"
#include "fbxsdk/scene/animation/fbxanimevaluator.h"
#include "fbxsdk/scene/animation/fbxanimstack.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/utils/fbxusernotification.h"
#include "fbxsdk/scene/geometry/fbxnurbs.h"

using namespace fbxsdk;

namespace {

constexpr int kFrames = 4;
constexpr double kRate = 60.0;

// Marker m's position at frame f, and whether it is occluded there.
FbxVector4 Position(int m, int f) { return FbxVector4(10.5 * m + f, -3.25 + 2 * f, 100.0 - m * f, 0); }
bool Occluded(int m, int f) { return m == 1 && f == 2; }

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Optical : public testing::Test {
protected:
    void SetUp() override { manager = FbxManager::Create(); }
    void TearDown() override { manager->Destroy(); }

    // Three markers keyed at every frame, marker 1 occluded in frame 2; the
    // writers take the selected nodes.
    FbxScene* MarkerScene() {
        FbxScene* scene = FbxScene::Create(manager, "markers");
        FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
        FbxAnimLayer* layer = FbxAnimLayer::Create(stack, "Base");
        scene->SetCurrentAnimationStack(stack);
        const FbxTime period = FbxMotionFramePeriod(kRate);
        for (int m = 0; m < 3; m++) {
            FbxNode* node = FbxNode::Create(scene, ("Actor:M" + std::to_string(m)).c_str());
            FbxMarker* marker = FbxMarker::Create(scene, "");
            FbxProperty occlusion = FbxProperty::Create(marker, FbxDoubleDT(), "Occlusion");
            occlusion.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
            node->SetNodeAttribute(marker);
            node->SetSelected(true);
            scene->GetRootNode()->AddChild(node);
            for (int f = 0; f < kFrames; f++) {
                FbxTime t(period.Get() * f);
                for (unsigned c = 0; c < 3; c++) {
                    FbxAnimCurve* curve = FbxMotionChannelCurve(node->LclTranslation, layer, c);
                    curve->KeySet(curve->KeyAdd(t), t, (float)Position(m, f)[(int)c],
                                  FbxAnimCurveDef::eInterpolationLinear);
                }
                FbxAnimCurve* o = FbxMotionChannelCurve(occlusion, layer, 0);
                o->KeySet(o->KeyAdd(t), t, Occluded(m, f) ? 1.0f : 0.0f, FbxAnimCurveDef::eInterpolationConstant);
            }
        }
        return scene;
    }

    bool Write(FbxOpticalWriter& writer, FbxScene* scene, const std::string& path, FbxIOSettings& s) {
        writer.SetIOSettings(&s);
        if (!writer.FileCreate(path.c_str())) return false;
        writer.GetWriteOptions();
        FbxMotionOptions o{&s, kFbxMotionExport};
        o.SetInt("MotionFrameCount", kFrames);
        o.SetDouble("MotionFrameRate", kRate);
        bool ok = writer.Write(scene);
        return writer.FileClose() && ok;
    }

    FbxScene* Read(FbxOpticalReader& reader, const std::string& path, FbxStatus& status, FbxIOSettings& s) {
        FbxScene* scene = FbxScene::Create(manager, "back");
        reader.SetIOSettings(&s);
        if (!reader.FileOpen(path.c_str()) || !reader.GetReadOptions() || !reader.Read(scene)) {
            status = reader.GetStatus();
            return nullptr;
        }
        reader.FileClose();
        return scene;
    }

    // Writes the scene as TRC and reads it back: the reference node read,
    // or null (with a failure) when either side refused.
    FbxNode* TrcRoundTrip(FbxScene* scene, const std::string& file) {
        FbxIOSettings out, in;
        FbxWriterTrc writer(*manager, 0);
        const std::string path = testing::TempDir() + file;
        EXPECT_TRUE(Write(writer, scene, path, out)) << writer.GetStatus().GetErrorString();
        FbxStatus status;
        FbxReaderTrc reader(*manager, 0);
        FbxScene* back = Read(reader, path, status, in);
        EXPECT_NE(back, nullptr) << status.GetErrorString();
        return back ? back->GetRootNode()->FindChild("TRC:optical", false) : nullptr;
    }

    static float KeyOf(FbxNode* node, FbxProperty p, unsigned channel, int key) {
        FbxAnimLayer* layer = node->GetScene()->GetCurrentAnimationStack()->GetSrcObject<FbxAnimLayer>(0);
        FbxAnimCurveNode* cn = p.GetCurveNode(layer);
        FbxAnimCurve* c = cn ? cn->GetCurve(channel) : nullptr;
        return c && key < c->KeyGetCount() ? c->KeyGetValue(key) : NAN;
    }

    FbxManager* manager = nullptr;
};

TEST_F(Optical, RoundTripsKeepEveryChannel) {
    struct Format {
        const char* name;
        std::function<FbxOpticalWriter*(FbxManager&)> writer;
        std::function<FbxOpticalReader*(FbxManager&)> reader;
        const char* reference;
        double tolerance;
        bool names, occlusion;
        std::function<void(FbxIOSettings&)> options;
    } formats[] = {
        {"c3d-float", [](FbxManager& m) { return new FbxWriterC3d(m, 0); },
         [](FbxManager& m) { return new FbxReaderC3d(m, 0); }, "C3D:optical", 1e-4, true, true, nullptr},
        {"c3d-integer", [](FbxManager& m) { return new FbxWriterC3d(m, 0); },
         [](FbxManager& m) { return new FbxReaderC3d(m, 0); }, "C3D:optical", 0.015, true, true,
         [](FbxIOSettings& s) {
             FbxMotionOptions{&s, kFbxMotionExport}.SetBool("MotionC3DRealFormat", false);
         }},
        {"trc", [](FbxManager& m) { return new FbxWriterTrc(m, 0); },
         [](FbxManager& m) { return new FbxReaderTrc(m, 0); }, "TRC:optical", 1e-5, true, true, nullptr},
        {"aoa", [](FbxManager& m) { return new FbxWriterAoa(m, 0, false); },
         [](FbxManager& m) { return new FbxReaderAoa(m, 0, false); }, "AOA:optical", 1e-5, false, false, nullptr},
        {"mcd", [](FbxManager& m) { return new FbxWriterAoa(m, 0, true); },
         [](FbxManager& m) { return new FbxReaderAoa(m, 0, true); }, "MCD:optical", 1e-5, false, false, nullptr},
    };
    for (const Format& fmt : formats) {
        SCOPED_TRACE(fmt.name);
        FbxScene* scene = MarkerScene();
        const std::string path = testing::TempDir() + "markers." + fmt.name;
        FbxIOSettings out;
        std::unique_ptr<FbxOpticalWriter> writer(fmt.writer(*manager));
        writer->SetIOSettings(&out);
        ASSERT_TRUE(writer->FileCreate(path.c_str()));
        writer->GetWriteOptions();
        if (fmt.options) fmt.options(out);
        FbxMotionOptions o{&out, kFbxMotionExport};
        o.SetInt("MotionFrameCount", kFrames);
        o.SetDouble("MotionFrameRate", kRate);
        ASSERT_TRUE(writer->Write(scene)) << writer->GetStatus().GetErrorString();
        ASSERT_TRUE(writer->FileClose());

        FbxIOSettings in;
        FbxStatus status;
        std::unique_ptr<FbxOpticalReader> reader(fmt.reader(*manager));
        FbxScene* back = Read(*reader, path, status, in);
        ASSERT_NE(back, nullptr) << status.GetErrorString();
        FbxNode* reference = back->GetRootNode()->FindChild(fmt.reference, false);
        ASSERT_NE(reference, nullptr);
        EXPECT_NE(reference->GetOpticalReference(), nullptr);
        ASSERT_EQ(reference->GetChildCount(), 3);
        EXPECT_EQ(FbxMotionOptions({&in, kFbxMotionImport}).Int("MotionFrameCount", 0), kFrames);
        for (int m = 0; m < 3; m++) {
            FbxNode* node = reference->GetChild(m);
            EXPECT_EQ(std::string(node->GetName()),
                      fmt.names ? "M" + std::to_string(m) : "Marker" + std::to_string(m + 1));
            for (int f = 0; f < kFrames; f++) {
                // An occluded marker holds its last visible position.
                const bool occluded = fmt.occlusion && Occluded(m, f);
                const FbxVector4 expected = Position(m, occluded ? f - 1 : f);
                for (unsigned c = 0; c < 3; c++)
                    EXPECT_NEAR(KeyOf(node, node->LclTranslation, c, f), expected[(int)c], fmt.tolerance)
                        << m << " " << f << " " << c;
                EXPECT_EQ(KeyOf(node, node->GetMarker()->FindProperty("Occlusion"), 0, f), occluded ? 1.0f : 0.0f)
                    << m << " " << f;
            }
        }
    }
}

// Markers below a turning parent with a rotation pivot and a pre-rotation
// are written where the scene places them: the writer bakes the pivots into
// the animation without moving anything.
TEST_F(Optical, MarkersBelowPivotedParentsKeepTheirGlobalPositions) {
    FbxScene* scene = MarkerScene();
    FbxNode* rig = FbxNode::Create(scene, "Rig");
    scene->GetRootNode()->AddChild(rig);
    MotionGivePivots(rig, FbxVector4(5, 0, 2), FbxVector4(0, 30, 0));
    FbxAnimLayer* layer = scene->GetCurrentAnimationStack()->GetSrcObject<FbxAnimLayer>(0);
    FbxAnimCurve* turn = FbxMotionChannelCurve(rig->LclRotation, layer, 2);
    const FbxTime period = FbxMotionFramePeriod(kRate);
    for (int f = 0; f < kFrames; f++)
        turn->KeySet(turn->KeyAdd(FbxTime(period.Get() * f)), FbxTime(period.Get() * f), 20.0f * (float)f,
                     FbxAnimCurveDef::eInterpolationLinear);
    while (scene->GetRootNode()->GetChildCount() > 1) rig->AddChild(scene->GetRootNode()->GetChild(0));
    std::vector<FbxVector4> expected;
    for (int m = 0; m < 3; m++)
        for (int f = 0; f < kFrames; f++)
            expected.push_back(scene->GetAnimationEvaluator()
                                   ->GetNodeGlobalTransform(rig->GetChild(m), FbxTime(period.Get() * f))
                                   .GetT());
    FbxNode* reference = TrcRoundTrip(scene, "pivoted.trc");
    ASSERT_NE(reference, nullptr);
    ASSERT_EQ(reference->GetChildCount(), 3);
    // The pivots are baked at 30 frames a second: the 60 Hz frames on those
    // samples keep their places, the ones between follow the baked curves.
    double between = 0;
    for (int m = 0; m < 3; m++)
        for (int f = 0; f < kFrames; f++) {
            if (Occluded(m, f)) continue;
            for (unsigned c = 0; c < 3; c++) {
                const double error =
                    std::fabs(KeyOf(reference->GetChild(m), reference->GetChild(m)->LclTranslation, c, f) -
                              expected[(size_t)(m * kFrames + f)][(int)c]);
                if (f % 2 == 0)
                    EXPECT_LT(error, 1e-4) << m << " " << f << " " << c;
                else
                    between = std::max(between, error);
            }
        }
    EXPECT_GT(between, 1e-3);
}

// A C3D file in the writer's form, for editing below: two markers, three frames.
std::string WrittenC3d(FbxManager* manager, FbxScene* scene, bool real) {
    const std::string path = testing::TempDir() + (real ? "real.c3d" : "int.c3d");
    FbxIOSettings s;
    FbxWriterC3d writer(*manager, 0);
    writer.SetIOSettings(&s);
    EXPECT_TRUE(writer.FileCreate(path.c_str()));
    writer.GetWriteOptions();
    FbxMotionOptions o{&s, kFbxMotionExport};
    o.SetBool("MotionC3DRealFormat", real);
    o.SetInt("MotionFrameCount", kFrames);
    o.SetDouble("MotionFrameRate", kRate);
    EXPECT_TRUE(writer.Write(scene));
    writer.FileClose();
    return Slurp(path);
}

TEST_F(Optical, C3dHeadersTruncatedOrOversizedAreRefused) {
    const std::string good = WrittenC3d(manager, MarkerScene(), true);
    ASSERT_GT(good.size(), 1024u);
    auto patch16 = [](std::string b, size_t at, uint16_t v) {
        b[at] = (char)(v & 0xFF);
        b[at + 1] = (char)(v >> 8);
        return b;
    };
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"cut in the header", good.substr(0, 100)},
        {"cut in the parameters", good.substr(0, 700)},
        {"cut in the frames", good.substr(0, good.size() - 10)},
        {"no key nibble", patch16(good, 0, 0x0002)},
        {"last frame before first", patch16(good, 6, 100)},
        {"65535 points", patch16(good, 2, 0xFFFF)},
        {"65535 frames", patch16(good, 8, 0xFFFF)},
        {"65535 analog values", patch16(good, 4, 0xFFFF)},
        {"no points", patch16(good, 2, 0)},
        {"data block beyond the file", patch16(good, 16, 0xFFFF)},
    };
    for (const Case& c : cases) {
        const std::string path = testing::TempDir() + "bad.c3d";
        std::ofstream(path, std::ios::binary) << c.bytes;
        FbxReaderC3d reader(*manager, 0);
        FbxIOSettings s;
        FbxStatus status;
        EXPECT_EQ(Read(reader, path, status, s), nullptr) << c.what;
        EXPECT_STREQ(status.GetErrorString(), "File is corrupted (or invalid)") << c.what;
    }
}

TEST_F(Optical, C3dIntegerAndUnitsAndAxes) {
    // The header scale of integer files and the DEC floats read back exactly.
    const std::string path = testing::TempDir() + "int.c3d";
    std::ofstream(path, std::ios::binary) << WrittenC3d(manager, MarkerScene(), false);
    FbxC3dMarkerFile file(nullptr);
    ASSERT_TRUE(file.Open(path.c_str(), "rb"));
    int markers, frames;
    FbxTime start;
    double rate, scale;
    ASSERT_TRUE(file.ReadHeader(markers, start, frames, rate, scale));
    EXPECT_EQ(file.format, FbxC3dFile::eDec);
    EXPECT_FLOAT_EQ(file.scale, 0.14490029f);
    EXPECT_FLOAT_EQ((float)rate, 60.0f);
    EXPECT_EQ(markers, 3);
    EXPECT_EQ(frames, kFrames);
    std::vector<std::string> names(3);
    ASSERT_TRUE(file.ReadMarkerNames(names, true));
    EXPECT_EQ(names, (std::vector<std::string>{"M0", "M1", "M2"}));
    EXPECT_DOUBLE_EQ(file.unitScale, 0.1);
    EXPECT_EQ(file.axisMap[1], 3);
}

// A C3D file of two points over two frames in float form, in the Intel or
// MIPS byte order: point p in frame f at (10 p + f, 20, 30 + f) mm.
// `extra` holds records placed between the POINT group and LABELS.
std::string HandMadeC3d(int format, const std::string& extra = "", uint16_t labels_offset = 15) {
    std::string b(3 * 512, '\0');
    const bool mips = format == FbxC3dFile::eMips;
    auto put16 = [&](size_t at, uint16_t v) {
        b[at + (mips ? 1 : 0)] = (char)(v & 0xFF);
        b[at + (mips ? 0 : 1)] = (char)(v >> 8);
    };
    auto putf = [&](size_t at, float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        for (int i = 0; i < 4; i++) b[at + (size_t)(mips ? 3 - i : i)] = (char)(v >> (8 * i));
    };
    b[0] = 2, b[1] = 0x50;
    put16(2, 2), put16(4, 0), put16(6, 1), put16(8, 2), put16(10, 0);
    putf(12, -1.0f);
    put16(16, 3), put16(18, 1);
    putf(20, 100.0f);
    size_t p = 512;
    for (uint8_t c : {1, 0x50, 1, 83 + format}) b[p++] = (char)c;
    // The POINT group, then its LABELS parameter (two rows of four).
    b[p++] = 5, b[p++] = (char)-1;
    b.replace(p, 5, "POINT"), p += 5;
    put16(p, 3), p += 2;
    b[p++] = 0;
    b.replace(p, extra.size(), extra), p += extra.size();
    b[p++] = 6, b[p++] = 1;
    b.replace(p, 6, "LABELS"), p += 6;
    put16(p, labels_offset), p += 2;
    b[p++] = (char)-1, b[p++] = 2, b[p++] = 4, b[p++] = 2;
    b.replace(p, 8, "M1  M2  "), p += 8;
    b[p++] = 0;
    p = 1024;
    for (int f = 1; f <= 2; f++)
        for (int q = 0; q < 2; q++) {
            const float v[4] = {10.0f * q + f, 20.0f, 30.0f + f, 0.0f};
            for (float x : v) putf(p, x), p += 4;
        }
    return b;
}

TEST_F(Optical, C3dIntelAndMipsFilesRead) {
    for (int format : {(int)FbxC3dFile::eIntel, (int)FbxC3dFile::eMips}) {
        const std::string path = MotionTempFile("hand.c3d", HandMadeC3d(format));
        FbxReaderC3d reader(*manager, 0);
        FbxIOSettings s;
        FbxStatus status;
        FbxScene* scene = Read(reader, path, status, s);
        ASSERT_NE(scene, nullptr) << format << " " << status.GetErrorString();
        FbxNode* m2 = scene->GetRootNode()->FindChild("M2", true);
        ASSERT_NE(m2, nullptr) << format;
        // Z-up millimetres become Y-up centimetres: (-X, Z, Y) / 10.
        const double expected[3] = {-1.2, 3.2, 2.0};
        for (unsigned c = 0; c < 3; c++) EXPECT_NEAR(KeyOf(m2, m2->LclTranslation, c, 1), expected[c], 1e-5) << format;
        // The first frame, 1 at 100 Hz, starts the take.
        EXPECT_EQ(FbxMotionOptions({&s, kFbxMotionImport}).Time("MotionStart").Get(), 141120000LL / 100);
    }
}

// Parameter records as the importer meets them in Intel files: the last
// record's offset of 0 still gives its value, a name past 31 characters is
// read over whole, a value declared longer than its record is cut there, and
// a frame rate out of range reads as 30 frames a second.
TEST_F(Optical, C3dParameterRecordsAndHeaderRanges) {
    std::string long_name(40, 'N');
    // A byte parameter of group 1 with a 40-character name: offset 6.
    const std::string named = std::string("\x28\x01") + long_name + std::string("\x06\x00\x01\x00\x07\x00", 6);
    // LABELS of two rows of four declared, only "M9" held before the end
    // (the second row is empty).
    const std::string cut = std::string("\x06\x01LABELS\x08\x00\xff\x02\x04\x02M9", 16);
    auto rate = [](std::string b, float f) {
        std::memcpy(&b[20], &f, 4);
        return b;
    };
    struct Case {
        const char* what;
        std::string bytes;
        const char *first, *second;
        double rate;
    } cases[] = {
        {"offset 0 on the last record", HandMadeC3d(FbxC3dFile::eIntel, "", 0), "M1", "M2", 100},
        {"long parameter name", HandMadeC3d(FbxC3dFile::eIntel, named), "M1", "M2", 100},
        {"value cut by its record", HandMadeC3d(FbxC3dFile::eIntel, cut, 0), "M9", nullptr, 100},
        {"rate 0", rate(HandMadeC3d(FbxC3dFile::eIntel), 0.0f), "M1", "M2", 30},
        {"rate 2000", rate(HandMadeC3d(FbxC3dFile::eIntel), 2000.0f), "M1", "M2", 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FbxIOSettings options;
        FbxImporter* importer = FbxImporter::Create(manager, "");
        importer->SetIOSettings(&options);
        ASSERT_TRUE(importer->Initialize(MotionTempFile("records.c3d", c.bytes).c_str()));
        FbxScene* scene = FbxScene::Create(manager, "c3d");
        ASSERT_TRUE(importer->Import(scene)) << importer->GetStatus().GetErrorString();
        importer->Destroy();
        std::string names;
        for (int i = 0; i < scene->GetNodeCount(); i++) names += std::string(scene->GetNode(i)->GetName()) + " ";
        EXPECT_NE(scene->GetRootNode()->FindChild(c.first, true), nullptr) << names;
        if (c.second) {
            EXPECT_NE(scene->GetRootNode()->FindChild(c.second, true), nullptr) << names;
        }
        EXPECT_DOUBLE_EQ(FbxMotionOptions(&options, kFbxMotionImport).Double("MotionFrameRate", 0.0), c.rate);
    }
}

// AOA and MCD text: the header may follow other lines and be in capitals;
// three zeros are an occluded marker only while the exact-zero option is on;
// the written frames hold every sample's position (an occluded one too) in
// the short number form, and no frames leave the header line alone.
TEST_F(Optical, AoaHeaderExactZeroAndWrittenFrames) {
    const std::string text = "# notes\ncaptured today\nFRAMES = 2 MARKERS = 1 HZ = 30\n0 0 0 ignored\n1 2.5 3\n";
    for (bool mcd : {false, true})
        for (bool exact_zero : {true, false}) {
            SCOPED_TRACE(std::string(mcd ? "mcd" : "aoa") + (exact_zero ? " exact zero" : ""));
            FbxReaderAoa reader(*manager, 0, mcd);
            FbxIOSettings s;
            FbxScene* scene = FbxScene::Create(manager, "aoa");
            reader.SetIOSettings(&s);
            ASSERT_TRUE(reader.FileOpen(MotionTempFile(mcd ? "h.mcd" : "h.aoa", text).c_str()));
            ASSERT_TRUE(reader.GetReadOptions());
            EXPECT_TRUE(FbxMotionOptions(&s, kFbxMotionImport).Bool("MotionExactZeroAsOccluded", false));
            FbxMotionOptions{&s, kFbxMotionImport}.SetBool("MotionExactZeroAsOccluded", exact_zero);
            ASSERT_TRUE(reader.Read(scene)) << reader.GetStatus().GetErrorString();
            reader.FileClose();
            FbxNode* ref = scene->GetRootNode()->FindChild(mcd ? "MCD:optical" : "AOA:optical", false);
            ASSERT_NE(ref, nullptr);
            FbxNode* marker = ref->FindChild("Marker1", false);
            ASSERT_NE(marker, nullptr);
            EXPECT_EQ(KeyOf(marker, marker->GetMarker()->GetOcclusion(), 0, 0), exact_zero ? 1.0f : 0.0f);
            EXPECT_EQ(KeyOf(marker, marker->GetMarker()->GetOcclusion(), 0, 1), 0.0f);
            EXPECT_NEAR(KeyOf(marker, marker->LclTranslation, 1, 1), 2.5, 1e-6);
        }

    // The frames lie a period of the export time mode apart; the default
    // mode takes the frame rate's period.
    const struct {
        int frames;
        FbxTime::EMode mode;
        int step;
    } runs[] = {{kFrames, FbxTime::eDefaultMode, 1}, {0, FbxTime::eDefaultMode, 1}, {2, FbxTime::eFrames30, 2}};
    for (const auto& [frames, mode, step] : runs) {
        SCOPED_TRACE(frames);
        FbxIOSettings s;
        if (mode != FbxTime::eDefaultMode) s.GetExportTimeInfo().SetTimeMode(mode, 0.0);
        FbxWriterAoa writer(*manager, 0, false);
        writer.SetIOSettings(&s);
        const std::string path = testing::TempDir() + "written.aoa";
        ASSERT_TRUE(writer.FileCreate(path.c_str()));
        writer.GetWriteOptions();
        FbxMotionOptions o{&s, kFbxMotionExport};
        o.SetInt("MotionFrameCount", frames);
        o.SetDouble("MotionFrameRate", kRate);
        // The first marker's x is a third at every frame.
        FbxScene* scene = MarkerScene();
        FbxNode* first = scene->GetRootNode()->FindChild("Actor:M0", false);
        FbxAnimCurve* x = FbxMotionChannelCurve(first->LclTranslation,
                                                scene->GetCurrentAnimationStack()->GetSrcObject<FbxAnimLayer>(0), 0);
        for (int k = 0; k < x->KeyGetCount(); k++) x->KeySetValue(k, 1.0f / 3);
        EXPECT_TRUE(writer.Write(scene)) << writer.GetStatus().GetErrorString();
        ASSERT_TRUE(writer.FileClose());
        std::string expected = "frames = " + std::to_string(frames) + " markers = 3 Hz = 60\n";
        for (int f = 0; f < frames; f++)
            for (int m = 0; m < 3; m++) {
                const FbxVector4 p = Position(m, f * step);
                char line[128];
                std::snprintf(line, sizeof line, "%g %g %g\n", m == 0 ? 1.0f / 3 : p[0], p[1], p[2]);
                expected += line;
            }
        EXPECT_EQ(Slurp(path), expected);
    }
}

// Through the exporter the C3D writer's defaults replace what the settings
// held: the data is written as floats (header scale -1.0 in DEC bytes) even
// when the caller asked for integers before.
TEST_F(Optical, C3dExportAtTheDefaultsWritesFloatData) {
    FbxIOSettings s;
    FbxMotionOptions o{&s, kFbxMotionExport};
    o.SetInt("MotionFrameCount", kFrames);
    o.SetDouble("MotionFrameRate", kRate);
    o.SetBool("MotionC3DRealFormat", false);
    const std::string path = testing::TempDir() + "defaults.c3d";
    FbxExporter* exporter = FbxExporter::Create(manager, "");
    exporter->SetIOSettings(&s);
    ASSERT_TRUE(exporter->Initialize(path.c_str()));
    ASSERT_TRUE(exporter->Export(MarkerScene())) << exporter->GetStatus().GetErrorString();
    exporter->Destroy();
    EXPECT_TRUE(o.Bool("MotionC3DRealFormat", false));
    const std::string bytes = Slurp(path);
    ASSERT_GT(bytes.size(), 16u);
    EXPECT_EQ(bytes.substr(12, 4), std::string("\x80\xc0\x00\x00", 4));
}

TEST_F(Optical, C3dWriterRefusesFrameRangesBeyondTheFormat) {
    struct Case {
        int frames;
        double start_seconds;
        bool ok;
    } cases[] = {{65536, 0, true}, {65537, 0, false}, {0, 0, false}, {1, 65536.0 / kRate, false}};
    for (const Case& c : cases) {
        FbxIOSettings s;
        FbxWriterC3d writer(*manager, 0);
        writer.SetIOSettings(&s);
        FbxMotionOptions o{&s, kFbxMotionExport};
        o.SetInt("MotionFrameCount", c.frames);
        o.SetDouble("MotionFrameRate", kRate);
        FbxTime t;
        t.SetSecondDouble(c.start_seconds);
        o.SetTime("MotionStart", t);
        FbxScene* scene = FbxScene::Create(manager, "s");
        EXPECT_EQ(writer.PreprocessScene(*scene), c.ok) << c.frames;
        if (!c.ok) {
            EXPECT_STREQ(writer.GetStatus().GetErrorString(), "Vicon C3D only support frame range [0, 65536]");
        }
    }
}

TEST_F(Optical, TextFilesGapsNamesAndMalformedHeaders) {
    const std::string trc =
        "PathFileType\t4\t(X/Y/Z)\tx.trc\t\n"
        "DataRate\tCameraRate\tNumFrames\tNumMarkers\tUnits\tOrigDataRate\tOrigDataStartFrame\tOrigNumFrames\t\n"
        "100.00\t100.00\t2\t2\tCM\t100.00\t11\t2\t\n"
        "Frame#\tTime\tLeft Toe\t\t\tUnnamed7\t\t\t\n"
        "\t\tX1\tY1\tZ1\tX2\tY2\tZ2\t\n\n"
        "11\t0.100\t1\t2\t3\t4\t\t6 \n"
        "12\t0.110\t\t\t\t7\t8\t9\t10\t11\t12 \n";
    FbxStatus status;
    FbxIOSettings s;
    FbxMotionOptions o{&s, kFbxMotionImport};
    FbxReaderTrc reader(*manager, 0);
    const std::string path = testing::TempDir() + "gaps.trc";
    std::ofstream(path) << trc;
    FbxScene* scene = Read(reader, path, status, s);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    EXPECT_EQ(o.Time("MotionStart").Get(), FbxMotionFramePeriod(100).Get() * 10);
    FbxNode* ref = scene->GetRootNode()->FindChild("TRC:optical", false);
    ASSERT_NE(ref, nullptr);
    ASSERT_EQ(ref->GetChildCount(), 3);
    EXPECT_STREQ(ref->GetChild(0)->GetName(), "Left_Toe");
    EXPECT_STREQ(ref->GetChild(1)->GetName(), "*Unnamed_2");
    EXPECT_STREQ(ref->GetChild(2)->GetName(), "*Unnamed_3");
    FbxNode* toe = ref->GetChild(0);
    FbxNode* second = ref->GetChild(1);
    // Centimetres as they stand; an empty y is a gap; a gap holds the last
    // visible position.
    EXPECT_FLOAT_EQ(KeyOf(toe, toe->LclTranslation, 2, 0), 3.0f);
    EXPECT_EQ(KeyOf(second, second->GetMarker()->FindProperty("Occlusion"), 0, 0), 1.0f);
    EXPECT_FLOAT_EQ(KeyOf(second, second->LclTranslation, 2, 0), 6.0f);
    EXPECT_EQ(KeyOf(toe, toe->GetMarker()->FindProperty("Occlusion"), 0, 1), 1.0f);
    EXPECT_FLOAT_EQ(KeyOf(toe, toe->LclTranslation, 0, 1), 1.0f);
    FbxNode* third = ref->GetChild(2);
    EXPECT_FLOAT_EQ(KeyOf(third, third->LclTranslation, 0, 1), 10.0f);
    EXPECT_EQ(KeyOf(third, third->GetMarker()->FindProperty("Occlusion"), 0, 0), 1.0f);

    struct Bad {
        const char* what;
        std::string text;
        bool trc;
    } bad[] = {
        {"trc version 5", "PathFileType\t5\t(X/Y/Z)\tx\t\n", true},
        {"trc feet", trc.substr(0, trc.find("CM")) + "ft" + trc.substr(trc.find("CM") + 2), true},
        {"trc zero rate",
         "PathFileType\t3\t(X/Y/Z)\tx\t\nDataRate\tCameraRate\tNumFrames\tNumMarkers\tUnits\t\n0\t0\t1\t1\tmm\t\n",
         true},
        {"aoa no header", "1 2 3\n", false},
        {"aoa short frame", "frames = 2 markers = 1 Hz = 30\n1 2 3\n", false},
        {"aoa joined words", "frames=2 markers=1 Hz=30\n", false},
        {"aoa negative count", "FRAMES = -1 MARKERS = 1 HZ = 30\n", false},
    };
    for (const Bad& b : bad) {
        const std::string p = testing::TempDir() + (b.trc ? "bad.trc" : "bad.aoa");
        std::ofstream(p) << b.text;
        FbxIOSettings bs;
        FbxStatus st;
        std::unique_ptr<FbxOpticalReader> r(b.trc ? (FbxOpticalReader*)new FbxReaderTrc(*manager, 0)
                                                  : new FbxReaderAoa(*manager, 0, false));
        EXPECT_EQ(Read(*r, p, st, bs), nullptr) << b.what;
        EXPECT_STREQ(st.GetErrorString(), "File is corrupted (or invalid)") << b.what;
    }
}

TEST_F(Optical, DuplicateNamesAreRenamedOrRefused) {
    const std::string trc =
        "PathFileType\t3\t(X/Y/Z)\tx\t\nDataRate\tCameraRate\tNumFrames\tNumMarkers\tUnits\t\n30\t30\t1\t3\tmm\t\n"
        "Frame#\tTime\tLFHD\t\t\tLFHD\t\t\tM1\t\t\t\n\t\tX1\tY1\tZ1\tX2\tY2\tZ2\tX3\tY3\tZ3\t\n\n"
        "1\t0\t1\t2\t3\t4\t5\t6\t7\t8\t9 \n";
    const std::string path = testing::TempDir() + "dup.trc";
    std::ofstream(path) << trc;
    FbxUserNotification notes;
    manager->SetUserNotification(&notes);
    for (bool rename : {true, false}) {
        FbxIOSettings s;
        FbxStatus status;
        FbxReaderTrc reader(*manager, 0);
        reader.SetIOSettings(&s);
        ASSERT_TRUE(reader.FileOpen(path.c_str()));
        ASSERT_TRUE(reader.GetReadOptions());
        FbxMotionOptions{&s, kFbxMotionImport}.SetBool("MotionRenameDuplicateNames", rename);
        FbxScene* scene = FbxScene::Create(manager, "dup");
        EXPECT_EQ(reader.Read(scene), rename);
        if (!rename) {
            // Refused whole: no node, marker or reference of the file stays.
            EXPECT_STREQ(reader.GetStatus().GetErrorString(), "File is corrupted (or invalid)");
            EXPECT_EQ(scene->GetRootNode()->GetChildCount(), 0);
            EXPECT_EQ(scene->GetNodeCount(), 1);
            EXPECT_EQ(scene->GetSrcObjectCount<FbxMarker>(), 0);
            EXPECT_EQ(scene->GetSrcObjectCount<FbxOpticalReference>(), 0);
            // The user learns which names repeat.
            const FbxUserNotification::Entry* entry = notes.FindEntry(eFbxMotionDuplicateNames);
            ASSERT_NE(entry, nullptr);
            ASSERT_EQ(entry->details.size(), 1u);
            EXPECT_STREQ(entry->details[0].Buffer(), "Duplicate names found in dup.trc:\n    LFHD");
            continue;
        }
        FbxNode* ref = scene->GetRootNode()->FindChild("TRC:optical", false);
        ASSERT_NE(ref, nullptr);
        EXPECT_STREQ(ref->GetChild(1)->GetName(), "LFHD 1");
        const FbxUserNotification::Entry* renamed = notes.FindEntry(eFbxMotionRenamedObjects);
        ASSERT_NE(renamed, nullptr);
        ASSERT_EQ(renamed->details.size(), 1u);
        EXPECT_STREQ(renamed->details[0].Buffer(),
                     "Some objects have been renamed due to naming conflicts:\nLFHD  -->  LFHD 1\n");
    }
    manager->SetUserNotification(nullptr);
}

// The writer takes the selected nodes, depth first, whatever they carry;
// unselected markers and optical references stay out. A selected node
// without a marker is written as always visible.
TEST_F(Optical, WriterTakesSelectedNodesButNoReferences) {
    FbxScene* scene = MarkerScene();
    FbxNode* root = scene->GetRootNode();
    root->GetChild(1)->SetSelected(false);
    FbxNode* reference = FbxNode::Create(scene, "TRC:optical");
    reference->SetNodeAttribute(FbxOpticalReference::Create(scene, ""));
    reference->SetSelected(true);
    root->AddChild(reference);
    FbxNode* plain = FbxNode::Create(scene, "Rig:Plain");
    plain->LclTranslation.Set(FbxDouble3(1, 2, 3));
    plain->SetSelected(true);
    reference->AddChild(plain);
    FbxNode* hidden = FbxNode::Create(scene, "Rig:Unselected");
    hidden->SetNodeAttribute(FbxMarker::Create(scene, ""));
    reference->AddChild(hidden);

    FbxNode* read = TrcRoundTrip(scene, "selected.trc");
    ASSERT_NE(read, nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < read->GetChildCount(); i++) names.push_back(read->GetChild(i)->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"M0", "M2", "Plain"}));
    ASSERT_EQ(names.size(), 3u);
    FbxNode* p = read->GetChild(2);
    for (int f = 0; f < kFrames; f++) {
        for (unsigned c = 0; c < 3; c++) EXPECT_NEAR(KeyOf(p, p->LclTranslation, c, f), 1.0 + c, 1e-5) << f;
        EXPECT_EQ(KeyOf(p, p->GetMarker()->GetOcclusion(), 0, f), 0.0f) << f;
    }

    // Nothing selected: a header and no marker.
    for (int i = 0; i < scene->GetNodeCount(); i++) scene->GetNode(i)->SetSelected(false);
    FbxIOSettings none;
    FbxWriterTrc empty(*manager, 0);
    const std::string nothing = testing::TempDir() + "nothing.trc";
    ASSERT_TRUE(Write(empty, scene, nothing, none));
    EXPECT_NE(Slurp(nothing).find("\t0\tmm\t"), std::string::npos) << Slurp(nothing);
}

// What the importer makes of a file: optical marker attributes, a take of
// the file's name with the frames' span, the active stack.
TEST_F(Optical, ImportMakesOpticalMarkersAndATake) {
    const std::string trc =
        "PathFileType\t3\t(X/Y/Z)\tx\t\nDataRate\tCameraRate\tNumFrames\tNumMarkers\tUnits\t\n"
        "30\t30\t3\t2\tmm\t\nFrame#\tTime\tA\t\t\tB\t\t\t\n\t\tX1\tY1\tZ1\tX2\tY2\tZ2\t\n\n"
        "1\t0\t1\t2\t3\t4\t5\t6 \n2\t0.033\t1\t2\t3\t4\t5\t6 \n3\t0.067\t1\t2\t3\t4\t5\t6 \n";
    const std::string path = testing::TempDir() + "walk_cycle.trc";
    std::ofstream(path) << trc;
    FbxIOSettings s;
    FbxStatus status;
    FbxReaderTrc reader(*manager, 0);
    FbxScene* scene = Read(reader, path, status, s);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    FbxNode* ref = scene->GetRootNode()->FindChild("TRC:optical", false);
    ASSERT_NE(ref, nullptr);
    ASSERT_EQ(ref->GetChildCount(), 2);
    FbxMarker* marker = ref->GetChild(0)->GetMarker();
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->GetType(), FbxMarker::eOptical);
    EXPECT_TRUE(marker->GetOcclusion().IsValid());
    FbxAnimStack* stack = scene->GetCurrentAnimationStack();
    ASSERT_NE(stack, nullptr);
    EXPECT_STREQ(stack->GetName(), "walk_cycle");
    EXPECT_EQ(scene->GetSrcObjectCount<FbxAnimStack>(), 1);
    FbxTakeInfo* take = scene->GetTakeInfo("walk_cycle");
    ASSERT_NE(take, nullptr);
    const FbxTime period = FbxMotionFramePeriod(30.0);
    EXPECT_EQ(take->mLocalTimeSpan.GetStart().Get(), 0);
    EXPECT_EQ(take->mLocalTimeSpan.GetStop().Get(), 2 * period.Get());
    EXPECT_EQ(take->mReferenceTimeSpan.GetStop().Get(), 2 * period.Get());
    EXPECT_EQ(stack->GetLocalTimeSpan().GetStop().Get(), 2 * period.Get());
    EXPECT_EQ(stack->GetSrcObject<FbxAnimLayer>(0)->GetName(), std::string("Layer0"));
    // The optical readers state no version of their own.
    int major = -1, minor = -1, revision = -1;
    reader.GetVersion(major, minor, revision);
    EXPECT_EQ(std::vector<int>({major, minor, revision}), std::vector<int>({0, 0, 0}));
}

// The time mode of the import side decides the frame period of the keys
// and the take, and a mode other than the default goes to the scene.
TEST_F(Optical, ImportTimeModeGivesThePeriodAndTheScenesMode) {
    const std::string trc =
        "PathFileType\t3\t(X/Y/Z)\tx\t\nDataRate\tCameraRate\tNumFrames\tNumMarkers\tUnits\t\n"
        "30\t30\t3\t1\tmm\t\nFrame#\tTime\tA\t\t\t\n\t\tX1\tY1\tZ1\t\n\n"
        "1\t0\t1\t2\t3 \n2\t0.033\t1\t2\t3 \n3\t0.067\t1\t2\t3 \n";
    const std::string path = testing::TempDir() + "timed.trc";
    std::ofstream(path) << trc;
    struct Case {
        FbxTime::EMode mode;
        double rate;
        double period_rate;  // the rate whose frame the keys are apart
        bool scene_mode;     // the scene takes the mode
    } cases[] = {
        {FbxTime::eDefaultMode, 0.0, 30.0, false},  // nothing set: the header's rate
        {FbxTime::eFrames24, 0.0, 24.0, true},
        {FbxTime::eDefaultMode, 120.0, 120.0, true},  // the mode of that rate
        {FbxTime::eCustom, 50.0, 30.0, true},         // custom: the rate option, which the header set
    };
    for (const Case& c : cases) {
        FbxIOSettings s;
        if (c.mode != FbxTime::eDefaultMode || c.rate != 0.0) s.GetImportTimeInfo().SetTimeMode(c.mode, c.rate);
        FbxStatus status;
        FbxReaderTrc reader(*manager, 0);
        FbxScene* scene = FbxScene::Create(manager, "timed");
        const int before = scene->GetGlobalSettings().TimeMode.Get();
        reader.SetIOSettings(&s);
        ASSERT_TRUE(reader.FileOpen(path.c_str()) && reader.GetReadOptions() && reader.Read(scene))
            << reader.GetStatus().GetErrorString();
        reader.FileClose();
        const FbxTime period = FbxMotionFramePeriod(c.period_rate);
        FbxTakeInfo* take = scene->GetTakeInfo("timed");
        ASSERT_NE(take, nullptr);
        EXPECT_EQ(take->mLocalTimeSpan.GetStop().Get(), 2 * period.Get()) << c.period_rate;
        FbxNode* a = scene->GetRootNode()->FindChild("TRC:optical", false)->GetChild(0);
        FbxAnimLayer* layer = scene->GetCurrentAnimationStack()->GetSrcObject<FbxAnimLayer>(0);
        FbxAnimCurve* x = a->LclTranslation.GetCurveNode(layer)->GetCurve(0);
        ASSERT_EQ(x->KeyGetCount(), 3);
        EXPECT_EQ(x->KeyGetTime(2).Get(), 2 * period.Get()) << c.period_rate;
        const int mode = scene->GetGlobalSettings().TimeMode.Get();
        EXPECT_EQ(mode, c.scene_mode ? (int)s.GetImportTimeInfo().GetTimeMode() : before) << c.period_rate;
        if (c.scene_mode) {
            EXPECT_NE(mode, (int)FbxTime::eDefaultMode);
        }
    }
}

TEST(OpticalTimeInfo, SetTimeModeAndReset) {
    struct Case {
        FbxTime::EMode mode;
        double rate;
        FbxTime::EMode kept;
        double rate_option;
    } cases[] = {
        {FbxTime::eFrames50, 10.0, FbxTime::eFrames50, 50.0},  // a mode brings its own rate
        {FbxTime::eCustom, 37.0, FbxTime::eCustom, 37.0},
        {FbxTime::eDefaultMode, 29.97, FbxTime::eNTSCDropFrame, 29.97},
        {FbxTime::eDefaultMode, 100.0005, FbxTime::eFrames100, 100.0005},
        {FbxTime::eDefaultMode, 37.0, FbxTime::eCustom, 37.0},
        {FbxTime::eDefaultMode, 0.0, FbxTime::GetGlobalTimeMode(), FbxTime::GetFrameRate(FbxTime::eDefaultMode)},
    };
    for (const Case& c : cases) {
        FbxIOSettings s;
        FbxIOTimeInfo& info = s.GetExportTimeInfo();
        info.SetTimeMode(c.mode, c.rate);
        EXPECT_EQ(info.GetTimeMode(), c.kept) << c.rate;
        EXPECT_DOUBLE_EQ((FbxMotionOptions{&s, kFbxMotionExport}.Double("MotionFrameRate", -1)), c.rate_option)
            << c.rate;
        // The import side is untouched.
        EXPECT_EQ(s.GetImportTimeInfo().GetTimeMode(), FbxTime::eDefaultMode);
        const double period_rate = c.kept == FbxTime::eCustom ? c.rate_option : FbxTime::GetFrameRate(c.kept);
        EXPECT_EQ(info.GetFramePeriod().Get(), FbxMotionFramePeriod(period_rate).Get()) << c.rate;
        // A copy keeps the mode.
        FbxIOSettings copy(s);
        EXPECT_EQ(copy.GetExportTimeInfo().GetTimeMode(), c.kept);
        info.Reset();
        EXPECT_EQ(info.GetTimeMode(), FbxTime::GetGlobalTimeMode());
        EXPECT_DOUBLE_EQ((FbxMotionOptions{&s, kFbxMotionExport}.Double("MotionFrameRate", -1)),
                         FbxTime::GetFrameRate(FbxTime::GetGlobalTimeMode()));
    }
    // Without a rate the default and custom modes take one second a frame.
    FbxIOSettings none;
    EXPECT_EQ(none.GetImportTimeInfo().GetFramePeriod().Get(), FbxTime::kTicksPerSecond);
}

TEST(OpticalNames, NameTableRule) {
    struct Case {
        std::vector<std::string> in, out;
    } cases[] = {
        {{"LFHD", "LFHD", "LFHD"}, {"LFHD", "LFHD 1", "LFHD 2"}},
        {{"M1", "M1", "M2"}, {"M1", "M2", "M3"}},
        {{"  Hip  ", "   ", "", "Default"}, {"Hip", "Default", "", "Default 1"}},
        // Case differs: found only where the byte sums meet in one bucket.
        {{"AB", "ab"}, {"AB", "ab"}},
        // A file extension keeps its first digit; only the digits after
        // it count.
        {{"clip.mp4", "clip.mp4"}, {"clip.mp4", "clip.mp4 1"}},
        {{"clip.mpg12", "clip.mpg12"}, {"clip.mpg12", "clip.mpg13"}},
        // A name of digits only is all number.
        {{"7", "7"}, {"7", "8"}},
        {{"05", "05"}, {"05", "6"}},
        {{"M99999999999999999999999", "M99999999999999999999999"},
         {"M99999999999999999999999", "M18446744073709551615"}},
    };
    for (const Case& c : cases) {
        MotionNameTable u(8, 64);
        std::vector<std::string> got;
        for (size_t i = 0; i < c.in.size(); i++) {
            const char* name = u.AddUniqueName(c.in[i].c_str(), i + 1);
            EXPECT_EQ(name, u.GetNameByKey(i + 1));
            got.push_back(name ? name : "");
        }
        EXPECT_EQ(got, c.out) << c.in[0];
    }
    // Many repeats of one name stay quick and keep counting.
    MotionNameTable u(8, 64);
    for (uint64_t i = 0; i < 20000; i++) u.AddUniqueName("M", i + 1);
    EXPECT_STREQ(u.GetNameByKey(20000), "M 19999");
    EXPECT_EQ(u.GetNameByKey(20001), nullptr);
}

// The hash mask follows the bits asked for; none or fewer still give a
// mask of 1, and "AB" and "ab" (byte sums 131 and 195) share a bucket then.
TEST(OpticalNames, NameTableHashMask) {
    const struct {
        int bits, mask;
        const char* second;
    } cases[] = {{-3, 1, "ab 1"}, {0, 1, "ab 1"}, {1, 1, "ab 1"}, {2, 3, "ab 1"}, {8, 255, "ab"}};
    for (const auto& c : cases) {
        MotionNameTable u(c.bits, 64);
        EXPECT_EQ(u.GetHashMask(), c.mask) << c.bits;
        u.AddUniqueName("AB", 1);
        EXPECT_STREQ(u.AddUniqueName("ab", 2), c.second) << c.bits;
    }
}

}  // namespace

namespace {
// Floats and 16-bit integers between the three processor formats: 1.0 in
// each format's bytes, and every direction undoing the opposite one.
TEST(C3dValues, ProcessorFormatConversions) {
    const uint8_t one[4][4] = {{}, {0x00, 0x00, 0x80, 0x3F}, {0x80, 0x40, 0x00, 0x00}, {0x3F, 0x80, 0x00, 0x00}};
    for (int from = 1; from <= 3; from++)
        for (int to = 1; to <= 3; to++) {
            uint8_t b[4];
            std::memcpy(b, one[from], 4);
            C3DConvertFloat(b, from, to);
            EXPECT_EQ(std::memcmp(b, one[to], 4), 0) << from << " to " << to;
            for (float v : {-3.25f, 1e-3f, 12345.5f}) {
                std::memcpy(b, &v, 4);
                C3DConvertFloat(b, 1, from);
                C3DConvertFloat(b, from, to);
                C3DConvertFloat(b, to, 1);
                float back;
                std::memcpy(&back, b, 4);
                EXPECT_EQ(back, v) << from << " to " << to;
            }
        }
    uint8_t zero[4] = {0, 0, 0, 0};
    C3DConvertFloat(zero, 1, 2);
    EXPECT_EQ(zero[0] | zero[1] | zero[2] | zero[3], 0);
    // A DEC zero with its sign bit is zero; a MIPS float is only reordered,
    // the smallest normal included.
    uint8_t signed_zero[4] = {0x00, 0x80, 0x00, 0x00};
    C3DConvertFloat(signed_zero, 2, 1);
    float f;
    std::memcpy(&f, signed_zero, 4);
    EXPECT_EQ(f, 0.0f);
    uint8_t smallest[4] = {0x00, 0x80, 0x00, 0x00};
    C3DConvertFloat(smallest, 3, 1);
    std::memcpy(&f, smallest, 4);
    EXPECT_EQ(f, std::numeric_limits<float>::min());
    uint8_t word[2] = {0x12, 0x34};
    C3DConvertInt16(word, 2, 1);
    EXPECT_EQ(word[0], 0x12);
    C3DConvertInt16(word, 3, 1);
    EXPECT_EQ(word[0], 0x34);
    EXPECT_EQ(C3DAlignUp(512, 513), 1024);
    EXPECT_EQ(C3DAlignUp(512, 512), 512);
    EXPECT_EQ(C3DNameLength(-5), 5);
}

// Labels lose their trailing blanks; the other strip modes and characters.
TEST(C3dValues, LabelStripping) {
    // (text, mode, character, result)
    const std::tuple<const char*, int, char, const char*> cases[] = {
        {" LFHD \t ", 0, 0, " LFHD"}, {" LFHD ", 1, 0, "LFHD "}, {" LFHD ", 2, 0, "LFHD"},
        {"__M1__", 2, '_', "M1"},     {"    ", 0, 0, ""},        {"", 2, 0, ""}};
    for (const auto& [text, mode, character, out] : cases)
        EXPECT_STREQ(FbxString(text).Strip(mode, character).Buffer(), out) << text;
}

// A C3D value's rows: labels of a character array, and numbers of a table;
// rows past the data are empty.
TEST(C3dValues, RowsOfAValue) {
    FbxC3dValue labels;
    labels.kind = FbxC3dValue::eChar;
    labels.dims = {3, 4, 1};  // three labels of four characters
    labels.chars = "LFHDRFHDC7  ";
    struct Case {
        int row;
        const char* text;
    } cases[] = {{0, "LFHD"}, {1, "RFHD"}, {2, "C7  "}, {3, ""}};
    for (const Case& c : cases) {
        const FbxC3dValue row = labels.GetRow(c.row);
        EXPECT_STREQ(row.GetChars(), c.text) << c.row;
        EXPECT_EQ(row.dims, (std::vector<int>{4, 1})) << c.row;
    }
    FbxC3dValue table;
    table.kind = FbxC3dValue::eFloat;
    table.dims = {2, 3, 1};
    table.numbers = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(table.GetRow(1).numbers, (std::vector<double>{4, 5, 6}));
    EXPECT_FLOAT_EQ(table.GetRow(1).GetFloat(), 4.0f);
    EXPECT_TRUE(table.GetRow(2).numbers.empty());
}
}  // namespace
