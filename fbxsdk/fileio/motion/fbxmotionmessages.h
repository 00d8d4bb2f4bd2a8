#pragma once
// Where the motion-file plug-ins report what a user should know: the
// warnings and errors of a file's parser and the node names that repeat,
// added to the manager's user notification when it has one.
#include <string>
#include <utility>
#include <vector>

#include "fbxsdk/fileio/motion/fbxmotiontextfile.h"

namespace fbxsdk {

class FbxAnimLayer;
class FbxManager;
class FbxNode;
class FbxReader;
class FbxScene;
class FbxTimeSpan;

// The entries the motion plug-ins add to a user notification.
enum {
    eFbxMotionFileWarnings = 40,
    eFbxMotionFileErrors = 41,
    eFbxMotionDuplicateNames = 42,
    eFbxMotionRenamedObjects = 44
};

// Turns the file's messages on and hands them to the manager's user
// notification; without one the file stays silent.
void FbxMotionReportTo(FbxMotionTextFile& file, FbxManager& manager);
// The list a duplicate-name check built ("Duplicate names found in ...").
void FbxMotionReportDuplicates(FbxManager& manager, const FbxString& text);
// The reader's duplicate-name check over the tree below (and with) the
// root, its text "Duplicate names found in <file name>:"; a failed check
// is reported to the manager's user notification. True when no name repeats.
bool FbxMotionCheckDuplicates(FbxReader& reader, FbxNode* root, const std::string& path);
// The objects given new names (old, new), listed as "Some objects have
// been renamed due to naming conflicts:" with a line "old  -->  new" each;
// nothing for none.
void FbxMotionReportRenamed(FbxManager& manager, const std::vector<std::pair<std::string, std::string>>& renamed);
// The stack of a take read from a motion file, made by the document with
// its first layer ("Layer0") and made current; that layer, or null.
FbxAnimLayer* FbxMotionTakeLayer(FbxScene& scene, const char* take);
// The take read: its take info (local and reference spans as given) and
// the scene's active stack name.
void FbxMotionRecordTake(FbxScene& scene, const char* take, const FbxTimeSpan& span);
// Destroys a node tree that never reached the scene's hierarchy, with the
// nodes' attributes.
void FbxMotionDestroyTree(FbxNode* node);

}  // namespace fbxsdk
