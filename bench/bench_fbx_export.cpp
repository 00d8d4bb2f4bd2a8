// Prints how long the FBX 7 exporter takes for scenes of many nodes (1,000,
// 5,000 and 20,000 by default, or the counts given), each a child of the
// root, written as binary FBX 7.7 into the temporary folder: the time per
// node should stay about the same as the scene grows.
//   bench_fbx_export [nodes...]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "fbxsdk/fbxsdk.h"

using namespace fbxsdk;

int main(int argc, char** argv) {
    std::vector<long> counts;
    for (int i = 1; i < argc; i++) counts.push_back(std::strtol(argv[i], nullptr, 10));
    if (counts.empty()) counts = {1000, 5000, 20000};
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base && *base ? base : "/tmp") + "/bench-fbx-export-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const std::string path = folder + "/nodes.fbx";
    int status = 0;
    for (long count : counts) {
        FbxManager* manager = FbxManager::Create();
        FbxScene* scene = FbxScene::Create(manager, "scene");
        for (long i = 0; i < count; i++) {
            const std::string name = "node" + std::to_string(i);
            scene->GetRootNode()->AddChild(FbxNode::Create(scene, name.c_str()));
        }
        const auto start = std::chrono::steady_clock::now();
        FbxExporter* exporter = FbxExporter::Create(manager, "");
        const bool written = exporter->Initialize(path.c_str(), -1) && exporter->Export(scene);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        exporter->Destroy();
        manager->Destroy();
        ::unlink(path.c_str());
        if (!written) {
            std::fprintf(stderr, "the export of %ld nodes failed\n", count);
            status = 1;
            continue;
        }
        std::printf("%ld nodes: written in %.3f s, %.1f us a node\n", count, seconds, seconds * 1e6 / double(count));
        std::fflush(stdout);
    }
    ::rmdir(folder.c_str());
    return status;
}
