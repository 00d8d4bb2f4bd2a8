// Managers made, used and destroyed on several threads at once share the
// process's class records, name tables and counters; under the thread
// sanitizer this shows any of them touched without its lock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/scene/animation/kfcurvenode.h"
#include "fbxsdk/scene/fbxset.h"
#include "fbxsdk/utils/fbxnameconflict.h"

using namespace fbxsdk;

namespace {

std::string Data(const char* name) { return std::string(CINDROVA_TEST_DATA) + "/" + name; }

struct Outcome {
    std::vector<int> node_counts;
    std::vector<std::string> table_names;
    std::string error;
};

int CountNodes(FbxNode* node) {
    int n = 1;
    for (int i = 0; i < node->GetChildCount(); i++) n += CountNodes(node->GetChild(i));
    return n;
}

// One manager's life: imports each file through the importer, then makes
// binding tables, whose names take a process-wide number.
void Work(const std::vector<std::string>& files, int rounds, Outcome& out) {
    for (int r = 0; r < rounds; r++) {
        FbxManager* manager = FbxManager::Create();
        for (const std::string& file : files) {
            FbxImporter* importer = FbxImporter::Create(manager, "");
            FbxScene* scene = FbxScene::Create(manager, "in");
            if (!importer->Initialize(file.c_str()) || !importer->Import(scene)) {
                out.error = file + ": " + importer->GetStatus().GetErrorString();
                manager->Destroy();
                return;
            }
            importer->Destroy();
            out.node_counts.push_back(CountNodes(scene->GetRootNode()));
        }
        FbxImplementation* impl = FbxImplementation::Create(manager, "impl");
        for (int i = 0; i < 2; i++) out.table_names.push_back(impl->AddNewTable("root", "shader")->GetName());
        manager->Destroy();
    }
}

}  // namespace

// First in the file: the threads make the first objects of their classes
// at once, so one of them fills each class page while the others read it.
TEST(ManagerThreads, ClassPagesFilledWhileOtherThreadsMakeObjects) {
    std::vector<std::thread> threads;
    std::vector<int> wrong(6, 0);
    for (size_t t = 0; t < wrong.size(); t++)
        threads.emplace_back([&wrong, t] {
            FbxManager* manager = FbxManager::Create();
            for (int i = 0; i < 40; i++) {
                FbxNode* node = FbxNode::Create(manager, "n");
                if (node->LclScaling.Get()[0] != 1.0 || !node->LclTranslation.GetFlag(FbxPropertyFlags::eAnimatable))
                    wrong[t]++;
                node->LclScaling.Set(FbxDouble3((double)t, 1, 1));
                if (node->LclScaling.Get()[0] != (double)t) wrong[t]++;
            }
            manager->Destroy();
        });
    for (auto& th : threads) th.join();
    for (size_t t = 0; t < wrong.size(); t++) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

TEST(ManagerThreads, ManagersOnSeveralThreadsImportAlike) {
    const std::vector<std::string> files = {Data("blender_scene_binary.fbx"), Data("assimp_box_ascii.fbx"),
                                            Data("collada/blender_textured.dae"), Data("alembic/cube.abc")};
    Outcome reference;
    Work(files, 1, reference);
    ASSERT_EQ(reference.error, "");
    ASSERT_EQ(reference.node_counts.size(), files.size());
    EXPECT_GT(reference.node_counts[0], 1);

    constexpr int kThreads = 4, kRounds = 3;
    std::vector<Outcome> outcomes(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) threads.emplace_back(Work, std::cref(files), kRounds, std::ref(outcomes[t]));
    for (std::thread& t : threads) t.join();

    std::set<std::string> names(reference.table_names.begin(), reference.table_names.end());
    for (const Outcome& o : outcomes) {
        ASSERT_EQ(o.error, "");
        ASSERT_EQ(o.node_counts.size(), files.size() * kRounds);
        for (size_t i = 0; i < o.node_counts.size(); i++)
            EXPECT_EQ(o.node_counts[i], reference.node_counts[i % files.size()]) << files[i % files.size()];
        names.insert(o.table_names.begin(), o.table_names.end());
    }
    // Every table got a number of its own.
    EXPECT_EQ(names.size(), (size_t)(kThreads * kRounds + 1) * 2);
}

// Objects named "Scene" take numbers from one process-wide counter: encoded
// on several threads at once, every one still gets a number of its own.
TEST(ManagerThreads, SceneNamesEncodedOnSeveralThreadsTakeDistinctNumbers) {
    constexpr int kThreads = 4, kNames = 5000;
    std::vector<std::vector<std::string>> names(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&names, t] {
            FbxRenamingStrategyFbx strategy;
            for (int i = 0; i < kNames; i++) {
                FbxName name("Scene");
                strategy.EncodeName(name);
                names[(size_t)t].push_back(name.GetCurrentName());
            }
        });
    for (std::thread& t : threads) t.join();
    std::set<std::string> distinct;
    for (const auto& list : names) distinct.insert(list.begin(), list.end());
    EXPECT_EQ(distinct.size(), (size_t)kThreads * kNames);
}

// Curves keyed on several threads at once share the process's pools of key
// blocks and key attributes: every curve keeps the keys it was given.
TEST(ManagerThreads, CurvesKeyedOnSeveralThreadsKeepTheirKeys) {
    constexpr int kThreads = 6, kRounds = 10, kCurves = 40, kKeys = 200;
    std::vector<int> bad(kThreads, 0);
    auto work = [&bad](int slot) {
        for (int r = 0; r < kRounds; r++) {
            FbxManager* manager = FbxManager::Create();
            FbxScene* scene = FbxScene::Create(manager, "keys");
            for (int c = 0; c < kCurves; c++) {
                FbxAnimCurve* curve = FbxAnimCurve::Create(scene, "");
                curve->KeyModifyBegin();
                for (int k = 0; k < kKeys; k++) {
                    FbxTime t;
                    t.SetSecondDouble(k * 0.1);
                    const int i = curve->KeyAdd(t);
                    curve->KeySet(i, t, (float)(k + slot),
                                  k % 3 ? FbxAnimCurveDef::eInterpolationCubic : FbxAnimCurveDef::eInterpolationLinear,
                                  k % 2 ? FbxAnimCurveDef::eTangentAuto : FbxAnimCurveDef::eTangentUser, (float)k);
                }
                curve->KeyModifyEnd();
                for (int k = 0; k < kKeys; k++)
                    if (curve->KeyGetValue(k) != (float)(k + slot) ||
                        curve->KeyGetInterpolation(k) !=
                            (k % 3 ? FbxAnimCurveDef::eInterpolationCubic : FbxAnimCurveDef::eInterpolationLinear))
                        bad[(size_t)slot]++;
                curve->Destroy();
            }
            manager->Destroy();
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) threads.emplace_back(work, t);
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; t++) EXPECT_EQ(bad[(size_t)t], 0) << t;
}

// Each thread reading a take finds its own take's time warps by id, while
// another thread reads another take.
TEST(ManagerThreads, TimeWarpLookUpsFollowTheTakeOfTheirThread) {
    constexpr int kRounds = 200000;
    int misses[2] = {0, 0};
    auto read = [&misses](int which) {
        int warp = 0;
        FbxSet set;
        set.Add((uintptr_t)1, &warp);
        KFCurveNode::SetTimeWarpSet(&set);
        for (int i = 0; i < kRounds; i++) {
            misses[which] += KFCurveNode::FindTimeWarp(1) != (void*)&warp;
            KFCurveNode::SetTimeWarpSet(&set);
        }
        KFCurveNode::SetTimeWarpSet(nullptr);
    };
    std::thread a(read, 0), b(read, 1);
    a.join();
    b.join();
    EXPECT_EQ(misses[0], 0);
    EXPECT_EQ(misses[1], 0);
}

// 3D Studio files imported on several threads at once: the toolkit's files,
// errors and keyframe tables are kept apart, each import reads its own file.
TEST(ManagerThreads, ThreeDStudioFilesImportedOnSeveralThreadsAlike) {
    const std::vector<std::string> files = {Data("3ds/assimp_two.3ds"), Data("3ds/keyframed_triangle.3ds")};
    Outcome reference;
    Work(files, 1, reference);
    ASSERT_EQ(reference.error, "");
    constexpr int kThreads = 4, kRounds = 8;
    std::vector<Outcome> outcomes(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) threads.emplace_back(Work, std::cref(files), kRounds, std::ref(outcomes[t]));
    for (std::thread& t : threads) t.join();
    for (const Outcome& o : outcomes) {
        ASSERT_EQ(o.error, "");
        ASSERT_EQ(o.node_counts.size(), files.size() * kRounds);
        for (size_t i = 0; i < o.node_counts.size(); i++)
            EXPECT_EQ(o.node_counts[i], reference.node_counts[i % files.size()]) << files[i % files.size()];
    }
}

// Files of the other formats imported on several threads at once read as
// they do on one.
TEST(ManagerThreads, OtherFormatsImportedOnSeveralThreadsAlike) {
    const std::vector<std::string> files = {Data("obj/handwritten_textured.obj"), Data("dxf/handwritten_rooms.dxf"),
                                            Data("motion/blender_rig.bvh"), Data("motion/sdk_markers_float.c3d"),
                                            Data("collada/blender_skinned.dae")};
    Outcome reference;
    Work(files, 1, reference);
    ASSERT_EQ(reference.error, "");
    constexpr int kThreads = 4, kRounds = 4;
    std::vector<Outcome> outcomes(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) threads.emplace_back(Work, std::cref(files), kRounds, std::ref(outcomes[t]));
    for (std::thread& t : threads) t.join();
    for (const Outcome& o : outcomes) {
        ASSERT_EQ(o.error, "");
        ASSERT_EQ(o.node_counts.size(), files.size() * kRounds);
        for (size_t i = 0; i < o.node_counts.size(); i++)
            EXPECT_EQ(o.node_counts[i], reference.node_counts[i % files.size()]) << files[i % files.size()];
    }
}

namespace {
// One thread's exports: the OBJ and DXF fixtures read, then written as OBJ,
// DXF and Collada files under the folder; the OBJ and DXF texts returned.
std::vector<std::string> ExportAll(const std::string& folder, std::string& error) {
    std::vector<std::string> texts;
    FbxManager* manager = FbxManager::Create();
    int n = 0;
    for (const char* source : {"obj/handwritten_textured.obj", "dxf/handwritten_rooms.dxf"}) {
        FbxScene* scene = FbxScene::Create(manager, "in");
        FbxImporter* importer = FbxImporter::Create(manager, "");
        if (!importer->Initialize(Data(source).c_str()) || !importer->Import(scene)) error = source;
        importer->Destroy();
        for (const char* extension : {".obj", ".dxf", ".dae"}) {
            const std::string path = folder + "/out" + std::to_string(n++) + extension;
            FbxExporter* exporter = FbxExporter::Create(manager, "");
            int format = -1;
            manager->GetIOPluginRegistry()->FindWriterIDByExtension(path.c_str(), format);
            if (!exporter->Initialize(path.c_str(), format) || !exporter->Export(scene)) error = path;
            exporter->Destroy();
            if (std::string(extension) == ".dae") continue;
            std::ifstream in(path, std::ios::binary);
            texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    manager->Destroy();
    return texts;
}
}  // namespace

// Scenes written on several threads at once give the files one thread writes.
TEST(ManagerThreads, WritersOnSeveralThreadsWriteAlike) {
    const std::string root = testing::TempDir() + "threads_export";
    std::filesystem::create_directories(root + "/one");
    std::string error;
    const std::vector<std::string> reference = ExportAll(root + "/one", error);
    ASSERT_EQ(error, "");
    constexpr int kThreads = 4;
    std::vector<std::vector<std::string>> texts(kThreads);
    std::vector<std::string> errors(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        const std::string folder = root + "/t" + std::to_string(t);
        std::filesystem::create_directories(folder);
        threads.emplace_back([&, folder, t] { texts[(size_t)t] = ExportAll(folder, errors[(size_t)t]); });
    }
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; t++) {
        EXPECT_EQ(errors[(size_t)t], "") << t;
        EXPECT_EQ(texts[(size_t)t].size(), reference.size()) << t;
        for (size_t i = 0; i < reference.size() && i < texts[(size_t)t].size(); i++)
            EXPECT_TRUE(texts[(size_t)t][i] == reference[i]) << t << " file " << i;
    }
}
