// Prints how long the OBJ exporter takes for scenes of many objects (10,000,
// 30,000 and 100,000 by default, or the counts given), each a child of the
// root holding a triangle with a material of its own, written into the
// temporary folder: the time per object should stay about the same as the
// scene grows. The processor time of the export is printed beside its wall
// time: on a loaded machine it is the steadier figure.
//   bench_obj_export [objects...]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "fbxsdk/fbxsdk.h"

using namespace fbxsdk;

namespace {
double ProcessorSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
}  // namespace

int main(int argc, char** argv) {
    std::vector<long> counts;
    for (int i = 1; i < argc; i++) counts.push_back(std::strtol(argv[i], nullptr, 10));
    if (counts.empty()) counts = {10000, 30000, 100000};
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base && *base ? base : "/tmp") + "/bench-obj-export-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const std::string path = folder + "/objects.obj";
    int status = 0;
    for (long count : counts) {
        FbxManager* manager = FbxManager::Create();
        FbxScene* scene = FbxScene::Create(manager, "scene");
        for (long i = 0; i < count; i++) {
            const std::string name = "object" + std::to_string(i);
            FbxNode* node = FbxNode::Create(scene, name.c_str());
            FbxMesh* mesh = FbxMesh::Create(scene, (name + "_mesh").c_str());
            mesh->InitControlPoints(3);
            mesh->SetControlPointAt(FbxVector4(double(i), 0, 0), 0);
            mesh->SetControlPointAt(FbxVector4(double(i) + 1, 0, 0), 1);
            mesh->SetControlPointAt(FbxVector4(double(i), 1, 0), 2);
            mesh->BeginPolygon();
            for (int k = 0; k < 3; k++) mesh->AddPolygon(k);
            mesh->EndPolygon();
            node->SetNodeAttribute(mesh);
            node->AddMaterial(FbxSurfacePhong::Create(scene, (name + "_material").c_str()));
            scene->GetRootNode()->AddChild(node);
        }
        const auto start = std::chrono::steady_clock::now();
        const double processor_start = ProcessorSeconds();
        FbxExporter* exporter = FbxExporter::Create(manager, "");
        int format = -1;
        manager->GetIOPluginRegistry()->FindWriterIDByExtension(path.c_str(), format);
        const bool written = exporter->Initialize(path.c_str(), format) && exporter->Export(scene);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double processor = ProcessorSeconds() - processor_start;
        exporter->Destroy();
        manager->Destroy();
        struct stat st {};
        ::stat(path.c_str(), &st);
        ::unlink(path.c_str());
        ::unlink((folder + "/objects.mtl").c_str());
        if (!written) {
            std::fprintf(stderr, "the export of %ld objects failed\n", count);
            status = 1;
            continue;
        }
        std::printf(
            "%ld objects: %.1f MB written in %.3f s, %.1f us an object (processor: %.3f s, %.1f us an object)\n", count,
            double(st.st_size) / 1e6, seconds, seconds * 1e6 / double(count), processor,
            processor * 1e6 / double(count));
        std::fflush(stdout);
    }
    ::rmdir(folder.c_str());
    return status;
}
