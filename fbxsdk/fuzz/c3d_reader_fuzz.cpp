// libFuzzer target of the C3D reader: any bytes are read as a .c3d file of
// optical markers into a scene, the way an import does (options, then the
// read). A refusal is a status; nothing may crash, leak or read out of
// bounds.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/motion/fbxc3d.h"

using namespace fbxsdk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/cindrova-c3d-fuzz-" + std::to_string(getpid()) + ".c3d";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "fuzz");
    {
        FbxIOSettings settings;
        FbxReaderC3d reader(*manager, 0);
        reader.SetIOSettings(&settings);
        if (reader.FileOpen(path.c_str()) && reader.GetReadOptions()) (void)reader.Read(scene);
    }
    manager->Destroy();
    return 0;
}
