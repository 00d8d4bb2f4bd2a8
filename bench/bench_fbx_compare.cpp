// Prints the importer's cost beside assimp's on the same files, in one run:
// for each file the wall time and the peak memory of a process that reads
// it through FbxImporter, and of `assimp info` on it (each in a process of
// its own), per object too. The files are the ones given (Blender's cubes,
// made by bench_fbx_blender_cubes.py), then two this program writes with
// the SDK's own writers: a Collada rig of 18 curves of 36,252 keys, and an
// FBX mesh of 1M quads, whose conversion by the bridge into the
// application's records is timed as well.
//   bench_fbx_compare [file...]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "fbxbridge/fbxbridge.h"
#include "fbxsdk/fbxsdk.h"

extern char** environ;

using namespace fbxsdk;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int CountNodes(FbxNode* node) {
    int n = 0;
    for (int i = 0; i < node->GetChildCount(); i++) n += 1 + CountNodes(node->GetChild(i));
    return n;
}

struct Run {
    bool ok = false;
    double seconds = 0;
    long peak_kb = 0;
    long objects = 0;
};

// Reads the file through FbxImporter here; the scene stays until the
// process ends.
Run ImportHere(const std::string& path) {
    Run r;
    FbxManager* manager = FbxManager::Create();
    FbxImporter* importer = FbxImporter::Create(manager, "");
    FbxScene* scene = FbxScene::Create(manager, "read");
    r.ok = importer->Initialize(path.c_str()) && importer->Import(scene);
    if (!r.ok) std::fprintf(stderr, "%s: %s\n", path.c_str(), importer->GetStatus().GetErrorString());
    r.objects = r.ok ? CountNodes(scene->GetRootNode()) : -1;
    return r;
}

// Reads the file through FbxImporter in a child process: its wall time, its
// peak memory and the nodes it read.
Run ImportInChild(const std::string& path) {
    Run r;
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return r;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipe_fds[0]);
        const long nodes = ImportHere(path).objects;
        if (write(pipe_fds[1], &nodes, sizeof nodes) != (ssize_t)sizeof nodes) _exit(2);
        // The process's end frees the scene: the read is what is measured.
        _exit(nodes >= 0 ? 0 : 1);
    }
    close(pipe_fds[1]);
    long nodes = -1;
    if (pid > 0 && read(pipe_fds[0], &nodes, sizeof nodes) != (ssize_t)sizeof nodes) nodes = -1;
    close(pipe_fds[0]);
    int status = 0;
    struct rusage usage {};
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
        r.seconds = Seconds(start);
        r.peak_kb = usage.ru_maxrss;
        r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        r.objects = nodes;
    }
    return r;
}

// `assimp info FILE` in a child process: wall time and peak memory.
Run AssimpInfo(const std::string& path) {
    Run r;
    std::vector<std::string> words = {"assimp", "info", path};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = posix_spawnp(&pid, "assimp", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return r;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) == pid) {
        r.seconds = Seconds(start);
        r.peak_kb = usage.ru_maxrss;
        r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return r;
}

// The peak memory of a child that only makes a manager: what every
// importing child holds before it reads anything.
long BaselineKb() {
    const pid_t pid = fork();
    if (pid == 0) {
        FbxManager::Create();
        _exit(0);
    }
    int status = 0;
    struct rusage usage {};
    return pid > 0 && wait4(pid, &status, 0, &usage) == pid ? usage.ru_maxrss : 0;
}

bool Export(FbxManager* manager, FbxScene* scene, const std::string& path, const char* description) {
    FbxIOPluginRegistry* registry = manager->GetIOPluginRegistry();
    int format = -1;
    for (int i = 0; i < registry->GetWriterFormatCount(); i++)
        if (const char* d = registry->GetWriterFormatDescription(i); d && !std::strcmp(d, description)) format = i;
    FbxExporter* exporter = FbxExporter::Create(manager, "");
    const bool ok = exporter->Initialize(path.c_str(), format) && exporter->Export(scene);
    if (!ok) std::fprintf(stderr, "writing %s failed: %s\n", path.c_str(), exporter->GetStatus().GetErrorString());
    exporter->Destroy();
    return ok;
}

// A skinned rig as the SDK writes it to Collada: a chain of six joints, each
// with three rotation curves of `keys` keys (one every 1/30 s), skinning a
// strip of quads.
bool WriteRig(const std::string& path, int keys) {
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "rig");
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
    FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Base");
    stack->Add(layer);
    FbxNode* parent = scene->GetRootNode();
    std::vector<FbxNode*> joints;
    for (int j = 0; j < 6; j++) {
        FbxNode* joint = FbxNode::Create(scene, ("joint" + std::to_string(j)).c_str());
        FbxSkeleton* skeleton = FbxSkeleton::Create(scene, "");
        skeleton->SetSkeletonType(j == 0 ? FbxSkeleton::eRoot : FbxSkeleton::eLimbNode);
        joint->SetNodeAttribute(skeleton);
        joint->LclTranslation.Set(FbxDouble3(0, j ? 1 : 0, 0));
        parent->AddChild(joint);
        parent = joint;
        joints.push_back(joint);
        FbxAnimCurveNode* node = joint->LclRotation.GetCurveNode(layer, true);
        for (int c = 0; c < 3; c++) {
            FbxAnimCurve* curve = node->CreateCurve(node->GetName(), c);
            curve->KeyModifyBegin();
            int last = 0;
            for (int k = 0; k < keys; k++) {
                FbxTime t;
                t.SetSecondDouble(k / 30.0);
                const int i = curve->KeyAdd(t, &last);
                curve->KeySetValue(i, (float)(20 * std::sin(0.01 * k + j + c)));
                curve->KeySetInterpolation(i, FbxAnimCurveDef::eInterpolationLinear);
            }
            curve->KeyModifyEnd();
        }
    }
    FbxNode* holder = FbxNode::Create(scene, "skin");
    scene->GetRootNode()->AddChild(holder);
    FbxMesh* mesh = FbxMesh::Create(scene, "strip");
    holder->SetNodeAttribute(mesh);
    mesh->InitControlPoints(14);
    for (int i = 0; i < 14; i++) mesh->SetControlPointAt(FbxVector4(i % 2, i / 2, 0), i);
    for (int q = 0; q < 6; q++) {
        mesh->BeginPolygon();
        for (int v : {2 * q, 2 * q + 1, 2 * q + 3, 2 * q + 2}) mesh->AddPolygon(v);
        mesh->EndPolygon();
    }
    FbxSkin* skin = FbxSkin::Create(scene, "skin");
    for (int j = 0; j < 6; j++) {
        FbxCluster* cluster = FbxCluster::Create(scene, "");
        cluster->SetLink(joints[j]);
        cluster->SetLinkMode(FbxCluster::eNormalize);
        cluster->AddControlPointIndex(2 * j, 1.0);
        cluster->AddControlPointIndex(2 * j + 1, 1.0);
        skin->AddCluster(cluster);
    }
    mesh->AddDeformer(skin);
    FbxTime stop;
    stop.SetSecondDouble((keys - 1) / 30.0);
    stack->SetLocalTimeSpan(FbxTimeSpan(FbxTime(0), stop));
    const bool ok = Export(manager, scene, path, "Collada DAE (*.dae)");
    manager->Destroy();
    return ok;
}

// One mesh of side x side quads, written as binary FBX.
bool WriteGrid(const std::string& path, int side) {
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "grid");
    FbxNode* node = FbxNode::Create(scene, "grid");
    scene->GetRootNode()->AddChild(node);
    FbxMesh* mesh = FbxMesh::Create(scene, "grid");
    node->SetNodeAttribute(mesh);
    const int row = side + 1;
    mesh->InitControlPoints(row * row);
    for (int y = 0; y < row; y++)
        for (int x = 0; x < row; x++) mesh->SetControlPointAt(FbxVector4(x, y, 0), y * row + x);
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            mesh->BeginPolygon();
            for (int v : {y * row + x, y * row + x + 1, (y + 1) * row + x + 1, (y + 1) * row + x}) mesh->AddPolygon(v);
            mesh->EndPolygon();
        }
    const bool ok = Export(manager, scene, path, "FBX binary (*.fbx)");
    manager->Destroy();
    return ok;
}

std::string ReadBytes(const std::string& path) {
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[1 << 16];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}

void Row(const std::string& path, long baseline_kb) {
    const Run ours = ImportInChild(path);
    const Run theirs = AssimpInfo(path);
    const char* name = std::strrchr(path.c_str(), '/') ? std::strrchr(path.c_str(), '/') + 1 : path.c_str();
    const double objects = ours.objects > 0 ? (double)ours.objects : 1.0;
    std::printf("%-22s %8ld  %7.2f s %6.3f ms %7.1f KB  %s%7.2f s %6.3f ms %7.1f KB\n", name, ours.objects,
                ours.seconds, 1000 * ours.seconds / objects, (ours.peak_kb - baseline_kb) / objects,
                theirs.ok ? "" : "(failed) ", theirs.seconds, 1000 * theirs.seconds / objects,
                (theirs.peak_kb - baseline_kb) / objects);
    if (!ours.ok) std::printf("  (the importer refused %s)\n", name);
}

}  // namespace

int main(int argc, char** argv) {
    // "--bridge FILE": only the bridge's import of the file, timed (for a
    // profiler).
    if (argc == 3 && !std::strcmp(argv[1], "--bridge")) {
        const std::string bytes = ReadBytes(argv[2]);
        const auto start = std::chrono::steady_clock::now();
        fbxbridge::Import_Result r = fbxbridge::import_scene(bytes.data(), bytes.size());
        std::printf("bridge: %.2f s%s\n", Seconds(start), r.scene ? "" : " (refused)");
        fbxbridge::free_scene(r.scene);
        return r.scene ? 0 : 1;
    }
    // "--import FILE": only FbxImporter's read of the file, in this process.
    if (argc == 3 && !std::strcmp(argv[1], "--import")) {
        const auto start = std::chrono::steady_clock::now();
        const Run r = ImportHere(argv[2]);
        std::printf("import: %.2f s, %ld nodes\n", Seconds(start), r.objects);
        return r.ok ? 0 : 1;
    }
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base && *base ? base : "/tmp") + "/bench-fbx-compare-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    // Measured first, while this process is small: every child starts with
    // a copy of it.
    const long baseline = BaselineKb();
    std::vector<std::string> files(argv + 1, argv + argc);
    const std::string rig = folder + "/rig_18x36252.dae", grid = folder + "/grid_1m_quads.fbx";
    // Written by children of their own, so that this process stays small.
    auto in_child = [](auto&& write) {
        const pid_t pid = fork();
        if (pid == 0) _exit(write() ? 0 : 1);
        int status = 0;
        return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    if (in_child([&] { return WriteRig(rig, 36252); })) files.push_back(rig);
    if (in_child([&] { return WriteGrid(grid, 1000); })) files.push_back(grid);
    std::printf("peak memory less a bare process's %ld KB; per object: per node the importer read\n", baseline);
    std::printf("%-22s %8s  %-30s  %-30s\n", "file", "objects", "FbxImporter: s, per object",
                "assimp info: s, per object");
    for (const std::string& f : files) Row(f, baseline);
    // The bridge on the 1M quads: the SDK's read and the conversion into the
    // application's records.
    const std::string bytes = ReadBytes(grid);
    if (!bytes.empty()) {
        const auto start = std::chrono::steady_clock::now();
        fbxbridge::Import_Result r = fbxbridge::import_scene(bytes.data(), bytes.size());
        const double total = Seconds(start);
        const Run sdk = ImportInChild(grid);
        std::printf("bridge, 1M quads: %.2f s in all, %.2f s of it the SDK's read in a process of its own%s\n", total,
                    sdk.seconds, r.scene ? "" : " (refused)");
        fbxbridge::free_scene(r.scene);
    }
    return 0;
}
