#pragma once
// The "Summary" of FBX 5 and FBX 6 binary files: what an importer may show
// before reading the file (template and protection flags, object counts,
// the take list and the scene information), kept in an extension section
// after the main one. Files written before extension sections held it in
// their "FBXHeaderExtension" block; it is read from there too.
#include <functional>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/scene/fbxtakeinfo.h"

namespace fbxsdk {

// The summary as it is written: the counts in the order of its
// "ContentCount" block, and the takes listed (names, descriptions, spans).
struct FbxSummary {
    bool mTemplate = false;
    bool mPasswordProtection = false;
    enum { eModel, eDevice, eCharacter, eActor, eConstraint, eMedia, eCountKinds };
    int mCounts[eCountKinds] = {};
    FbxString mCurrentTake;
    std::vector<FbxTakeInfo> mTakes;
};

// The names of the counts, as fields ("Model") and as the import options'
// "<name>_Count" entries.
extern const char* const kFbxSummaryCountNames[FbxSummary::eCountKinds];

// Whether a node's name marks the scene a template: its part after the last
// ':' (the whole name without one) is "~fbxexport~".
bool FbxIsTemplateMarker(const char* name);
bool FbxSceneIsTemplate(FbxScene& scene);

// The takes a writer's summary lists: those its takes section writes (every
// animation stack but "Default" and those whose take info is not selected),
// each with its stored take info, or one made from the stack.
std::vector<FbxTakeInfo> FbxSummaryTakes(FbxScene& scene);

// Writes the "Summary" field into the open extension section;
// scene_info() writes its "SceneInfo" (or nothing) and take_thumbnail() the
// "Thumbnail" block of each take (or nothing).
void FbxWriteSummaryField(FbxIO& io, const FbxSummary& summary, const std::function<void()>& scene_info,
                          const std::function<void()>& take_thumbnail);
// A take's "LocalTime" and "ReferenceTime", in the older tick unit whatever
// the file version.
void FbxWriteSummarySpans(FbxIO& io, const FbxTimeSpan& local, const FbxTimeSpan& reference);

// What a reader knows of a file, as it would sum it up: the flags and counts
// of the import options and the reader's take list, with the current take
// the options name.
FbxSummary FbxSummaryFromOptions(const FbxIOSettings* options, FbxTakeInfoList& takes);

// Looks for a "Summary" in the extension sections of the open file, from
// the last to the first, then in its header extension. On the first found:
// the template and protection flags and the counts go to the options (when
// given), the scene information is read by scene_info() with the summary's
// block current (summaries of version 101 and later only), and its "Takes"
// complete the take list (the takes section's, and the caller's choices in
// it, stand). A summary whose block does not open
// still counts as found. No section is left open; false when there is no
// summary.
bool FbxReadSummarySection(FbxIO& io, FbxIOSettings* options, FbxTakeInfoList& takes,
                           const std::function<void()>& scene_info);

// Writes the summary of what the reader knows into a new extension section
// of the open file (overwrite: in place of the last one). The field layer
// takes one only into a binary file opened for writing, with no section
// open; a refusal leaves no trace: the status is cleared and the answer is
// false.
bool FbxWriteSummarySection(FbxIO& io, bool overwrite, const FbxSummary& summary, FbxStatus& status,
                            const std::function<void()>& scene_info);

}  // namespace fbxsdk
