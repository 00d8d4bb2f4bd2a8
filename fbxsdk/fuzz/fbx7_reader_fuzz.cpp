// libFuzzer target of the FBX 7 reader (FBX 7 and FBX 6 files).
#include <cstddef>
#include <cstdint>

#include "fbxsdk/fuzz/fbx_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fbx_fuzz::ReadAnyBytes<fbxsdk::FbxReaderFbx7>(data, size);
}
