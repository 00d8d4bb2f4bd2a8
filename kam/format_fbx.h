#pragma once
// FBX scenes: the probe of the binary format. Reading goes through the FBX
// bridge, which the application puts behind this row (fbxbridge::
// register_reader); a context without it refuses a probed FBX file with a
// log line that says so.
#include "kam/context.h"

namespace kam {

// True exactly for a stream that starts with the binary FBX signature.
bool fbx_test(Context* ctx, kio::Stream* stream);
// Refuses the file (no scene): the reader of a context without the bridge.
Read_Result fbx_read(Context* ctx, kio::Stream* stream, uint64_t flags);
void fbx_free(Context* ctx, void* data);

}  // namespace kam
