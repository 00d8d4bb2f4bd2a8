// libFuzzer target of the FBX 5 reader (both layouts).
#include <cstddef>
#include <cstdint>

#include "fbxsdk/fuzz/fbx_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fbx_fuzz::ReadAnyBytes<fbxsdk::FbxReaderFbx5>(data, size);
}
