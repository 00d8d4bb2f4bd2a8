#pragma once
// Time codes: ticks split into and composed from hours, minutes, seconds,
// frames and fields by time mode (drop-frame counting for NTSC), and the
// conversion to and from the legacy tick unit of old files.
#include <cstdint>

#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

struct FbxTimeCode {
    int64_t hours = 0;
    int minutes = 0, seconds = 0, frames = 0, field = 0;
    // Ticks left inside the frame (or field).
    int64_t residual = 0;
};

int64_t FbxTimeSplitGeneric(int64_t ticks, int64_t ticks_per_frame, FbxTimeCode& out);
int64_t FbxTimeSplitFrames24(int64_t ticks, FbxTimeCode& out);
// Modes 6, 9, 10, 13, 17 and 18 (false for any other).
bool FbxTimeSplitFields(int mode, int64_t ticks, FbxTimeCode& out);
int64_t FbxTimeSplitNtscDrop(int64_t ticks, FbxTimeCode& out);
int64_t FbxTimeComposeGeneric(int64_t h, int m, int s, int f, int64_t ticks_per_frame);
int64_t FbxTimeComposeFrames24(int64_t h, int m, int s, int f);
int64_t FbxTimeComposeFields(int mode, int64_t h, int m, int s, int f, int g);
int64_t FbxTimeComposeNtscDrop(int64_t h, int m, int s, int f, int g);

// Ticks per frame of a mode (0 for modes without arithmetic).
int64_t FbxTimeTicksPerFrame(int mode, double custom_rate = 30.0);
// The time code of a time in a mode (the default mode is the global one).
FbxTimeCode FbxTimeGetTime(FbxTime time, FbxTime::EMode mode = FbxTime::eDefaultMode, double custom_rate = 30.0);
FbxTime FbxTimeSetTime(int64_t h, int m, int s, int f, int field = 0, FbxTime::EMode mode = FbxTime::eDefaultMode,
                       double custom_rate = 30.0);

// The legacy unit counts 46,186,158,000 ticks per second.
int64_t FbxTimeFromLegacyTicks(int64_t legacy);
int64_t FbxTimeToLegacyTicks(int64_t ticks);

int FbxGetTimecodeDefinition();
void FbxSetTimecodeDefinition(int value);

}  // namespace fbxsdk
