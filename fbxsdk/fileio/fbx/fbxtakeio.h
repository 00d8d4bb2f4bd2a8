#pragma once
// Takes as the FBX 5 and FBX 6 layouts keep them: which take infos a read
// honours and how a take's animation is moved by its import offset, and the
// take infos a write takes its spans from.
#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/scene/fbxtakeinfo.h"

namespace fbxsdk {

// The first take info of the reader's list named like the take; null when
// the list (filled only once the caller asked for it) holds none.
FbxTakeInfo* FbxFindListedTake(FbxTakeInfoList& list, const char* name);

// Moves the animation of the scene's stack named like the take: by the
// import offset itself when the take's offset is relative, else so that the
// animation starts at the offset. The stack's local span moves with it.
// Nothing moves for a zero shift or a take without a stack.
bool FbxApplyTakeImportOffset(FbxScene& scene, const FbxTakeInfo& take);

// What a reader records of a take just read: the caller's take info when
// the list held one (with its import offset), else one from the stack.
void FbxRecordReadTake(FbxScene& scene, const FbxAnimStack& stack, const FbxTakeInfo* listed);

// The current take, as the option "Import|AdvOptGrp|FileFormat|Fbx|Current_Take_Name"
// the caller reads before the import (and may change): the one the
// "Takes" section of the open section names when the list holds it, else
// the list's first take, else none.
void FbxFillCurrentTakeOption(FbxIO& io, FbxTakeInfoList& takes, FbxIOSettings* options);

// The scene's take info a writer writes the stack of that name from; one
// the scene lacks is added to it, selected, made from the stack. Null when
// the take is not selected, and the take is left out.
FbxTakeInfo* FbxTakeInfoToWrite(FbxScene& scene, const FbxAnimStack& stack);

// The span a take gets where its take info has none: what the layer keys
// for the camera switcher's node and for the node tree (each node, its
// default attribute and the nodes below), or from 0 to `empty_stop` when
// it keys nothing there (or there is no layer).
FbxTimeSpan FbxDefaultTakeSpan(FbxScene& scene, FbxAnimLayer* layer, const FbxTime& empty_stop);

// A take's spans for writing: the take info's where set (a span from 0 to 0
// is unset), else the fallback, which is then stored into the take info
// (the scene keeps it).
void FbxTakeSpansToWrite(FbxTakeInfo& take, const FbxTimeSpan& fallback, FbxTimeSpan& local, FbxTimeSpan& reference);

}  // namespace fbxsdk
