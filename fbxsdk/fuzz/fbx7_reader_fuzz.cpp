// libFuzzer target of the FBX 7 and FBX 6 readers: the bytes are imported,
// and the importer gives them the reader of the version they name.
#include <cstddef>
#include <cstdint>

#include "fbxsdk/fuzz/fbx_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fbx_fuzz::ImportAnyBytes(data, size); }
