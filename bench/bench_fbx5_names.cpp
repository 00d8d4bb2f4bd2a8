// Prints how long the FBX 5 reader takes for an old-layout file of a chain
// of models, each the child of the one before (10,000 and 100,000 deep by
// default, or the depths given), and how long the name set the readers
// keep takes to fill with as many names, in file order and shuffled: the
// time per name should stay about the same as the counts grow.
//   bench_fbx5_names [depths...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/utils/fbxcharptrset.h"

using namespace fbxsdk;

namespace {

std::string ChainFile(long depth) {
    std::string text = "; FBX 5.0.0 project file\n";
    text.reserve(size_t(depth) * 80);
    for (long i = 0; i < depth; ++i) {
        text += "Model: \"Model::Joint" + std::to_string(i) + "\" {\n\tVersion: 194\n\tType: \"Null\"\n";
        if (i + 1 < depth) text += "\tChildren: \"Model::Joint" + std::to_string(i + 1) + "\"\n";
        text += "}\n";
    }
    return text;
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<long> depths;
    for (int i = 1; i < argc; ++i) depths.push_back(std::strtol(argv[i], nullptr, 10));
    if (depths.empty()) depths = {10000, 100000};
    for (long depth : depths) {
        std::vector<std::string> names;
        for (long i = 0; i < depth; ++i) names.push_back("Joint" + std::to_string(i));
        for (bool shuffled : {false, true}) {
            if (shuffled) std::shuffle(names.begin(), names.end(), std::mt19937(7));
            const auto start = std::chrono::steady_clock::now();
            FbxCharPtrSet set(20);
            set.mCaseSensitive = true;
            for (const std::string& n : names)
                if (!set.Find(n.c_str())) set.Add(n.c_str(), nullptr);
            const double s = Seconds(start);
            std::printf("name set, %ld names %s: %.3f s (%.2f us per name)\n", depth,
                        shuffled ? "shuffled" : "in file order", s, s * 1e6 / double(depth));
        }

        char path[] = "/tmp/bench_fbx5_namesXXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0) return 1;
        const std::string text = ChainFile(depth);
        const bool written = write(fd, text.data(), text.size()) == (ssize_t)text.size();
        close(fd);
        FbxManager* manager = FbxManager::Create();
        FbxIOSettings settings(*manager->GetIOPluginRegistry());
        FbxScene* scene = FbxScene::Create(manager, "chain");
        FbxImporter* importer = FbxImporter::Create(manager, "");
        const auto start = std::chrono::steady_clock::now();
        const bool ok = written && importer->Initialize(path, -1, &settings) && importer->Import(scene);
        const double s = Seconds(start);
        unlink(path);
        if (!ok) {
            std::fprintf(stderr, "read failed: %s\n", importer->GetStatus().GetErrorString());
            return 1;
        }
        std::printf("FBX 5 chain of %ld models: %.3f s (%.2f us per model), %d nodes\n", depth, s,
                    s * 1e6 / double(depth), scene->GetNodeCount());
        manager->Destroy();
    }
    return 0;
}
