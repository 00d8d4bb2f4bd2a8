#pragma once
// FBX scenes: the probe of the binary format. Reading and writing go through
// the FBX bridge, which this build does not contain: a probed FBX file is
// refused with a log line that says so.
#include "kam/context.h"

namespace kam {

// True exactly for a stream that starts with the binary FBX signature.
bool fbx_test(Context* ctx, kio::Stream* stream);
// Refuses the file (no scene): the FBX bridge is not built in.
Read_Result fbx_read(Context* ctx, kio::Stream* stream, uint64_t flags);
void fbx_free(Context* ctx, void* data);

}  // namespace kam
