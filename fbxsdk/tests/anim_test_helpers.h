#pragma once
// Small helpers shared by the animation tests.
#include <cstdint>
#include <vector>

#include "fbxsdk/core/fbxcore.h"
#include "fbxsdk/fileio/fbxfile.h"

namespace anim_test {

inline fbxsdk::FbxTime Sec(double seconds) {
    fbxsdk::FbxTime t;
    t.SetSecondDouble(seconds);
    return t;
}

// A growing memory file whose bytes the test takes at the end.
struct MemoryFile {
    fbxsdk::FbxGrowingMemoryFile file;
    MemoryFile() { file.Open(fbxsdk::FbxMalloc(1), 0); }
    std::vector<uint8_t> Take() {
        void* data = nullptr;
        size_t size = 0;
        file.GetMemoryFileInfo(&data, size);
        std::vector<uint8_t> out((uint8_t*)data, (uint8_t*)data + size);
        file.Close();
        fbxsdk::FbxFree(data);
        return out;
    }
};

}  // namespace anim_test
