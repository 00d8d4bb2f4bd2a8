#pragma once
// Scene-wide records the older FBX layouts keep in blocks of their own
// rather than in object properties: the time settings with their markers.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fbxsdk/fileio/fbx/fbxrecordfile.h"
#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/scene/fbxscene.h"

namespace fbxsdk {

// The time fields of an opened "Settings" block (FBX 5 and 6): time mode,
// protocol, snap mode, the FBX 6 timeline span, the markers and the current
// marker. Marker times are in the legacy tick unit of those files.
void FbxReadTimeSettings(FbxIO& io, FbxGlobalSettings& settings, bool timeline);
// Writes the same fields into the "Settings" block being written (its block
// open).
void FbxWriteTimeSettings(FbxIO& io, const FbxGlobalSettings& settings, bool timeline);

// FBX 5 model targets: "LookAtModel" and "UpVectorModel" name nodes that
// may come later in the file, so they wait until every model is read.
struct FbxPendingTarget {
    FbxNode* node;
    std::string name;
    bool up;
};
void FbxReadModelTargets(FbxIO& io, FbxNode& node, std::vector<FbxPendingTarget>& pending);
void FbxResolveModelTargets(const std::vector<FbxPendingTarget>& pending,
                            const std::function<FbxNode*(const std::string&)>& node_named);
void FbxWriteModelTargets(FbxRecordWriting& out, FbxNode& node);

// The animation layers a take names in its "LayerNames" block (id and
// name per "LN", then the current layer), appended to the take's list.
void FbxReadTakeLayerNames(FbxIO& io, FbxTakeInfo& take);

// Refills the list from the "Takes" section of the open file, leaving the
// file's fields to be read again from the start.
void FbxReadTakeInfoList(FbxIO& io, FbxTakeInfoList& list);
// The take file (".tak") the current "Take" block names in its "FileName",
// resolved against the folder of the file read, opened into `take_file`:
// 0 when the block names none, 1 when it opened, -1 when it did not (the
// reason in the status, "Unable to open file '<path>'").
int FbxOpenTakeFile(FbxIO& io, FbxIO& take_file, FbxStatus* status);
// Whether a status holds only the failed open of a take file.
bool FbxIsMissingTakeFile(const FbxStatus& status);
// Files older than version 2000 keep a take only in its take file; later
// ones (and files that name no version) have it in the take's block too.
bool FbxTakeOnlyInTakeFile(const FbxIO& io);

// A take whose block names a take file is read from that file: while the
// scope lives, `io` is the take file's field layer, read at the section
// version of the main one, which comes back when the scope ends. A take
// file that does not open leaves `io` as it was; `Refused` then says that
// the take cannot be read at all (files older than version 2000 keep their
// takes only in their take files), the open's status in `OpenStatus`.
class FbxTakeFileScope {
public:
    explicit FbxTakeFileScope(std::unique_ptr<FbxIO>& io);
    ~FbxTakeFileScope();
    FbxTakeFileScope(const FbxTakeFileScope&) = delete;
    FbxTakeFileScope& operator=(const FbxTakeFileScope&) = delete;
    bool Refused() const { return refused_; }
    const FbxStatus& OpenStatus() const { return status_; }

private:
    std::unique_ptr<FbxIO>& io_;
    std::unique_ptr<FbxIO> main_;
    FbxStatus status_;
    bool refused_ = false;
};

// The document's take info for a stack a reader has just filled: its name,
// description and spans.
void FbxRecordTakeInfo(FbxDocument& document, const class FbxAnimStack& stack);

}  // namespace fbxsdk
