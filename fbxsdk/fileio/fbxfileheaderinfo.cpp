#include "fbxsdk/fileio/fbxfileheaderinfo.h"

#include <ctime>

#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/fileio/fbxioblock.h"

namespace fbxsdk {

void FbxFileHeaderInfo::Reset() { *this = FbxFileHeaderInfo(); }

namespace {
// Opens the named field's block; false (and the field closed) without one.
bool EnterBlock(FbxIO& io, const char* name) {
    if (!io.FieldReadBegin(name)) return false;
    if (io.FieldReadBlockBegin()) return true;
    io.FieldReadEnd();
    return false;
}
void LeaveBlock(FbxIO& io) {
    io.FieldReadBlockEnd();
    io.FieldReadEnd();
}
}  // namespace

bool FbxReadFileHeaderInfo(FbxIO& io, FbxFileHeaderInfo& info) {
    info.Reset();
    FbxIOBlock* top = io.GetTopBlock();
    if (!top) return false;
    top->Rewind();
    if (!EnterBlock(io, "FBXHeaderExtension")) {
        top->Rewind();
        return false;
    }
    info.mHeaderVersion = io.FieldReadI("FBXHeaderVersion", 0);
    info.mFileVersion = io.FieldReadI("FBXVersion", io.GetFileVersionNumber());
    if (EnterBlock(io, "CurrentCameraResolution")) {
        FbxFileHeaderInfo::RenderResolution& r = info.mDefaultRenderResolution;
        r.mCameraName = io.FieldReadC("CameraName", "");
        r.mResolutionMode = io.FieldReadC("CameraResolutionMode", "");
        r.mResolutionW = io.FieldReadD("CameraResolutionW", 0);
        r.mResolutionH = io.FieldReadD("CameraResolutionH", 0);
        // A resolution counts when it names its mode and both sizes.
        r.mIsOK = r.mResolutionW != 0 && r.mResolutionH != 0 && !r.mResolutionMode.IsEmpty();
        LeaveBlock(io);
    }
    if (EnterBlock(io, "CreationTimeStamp")) {
        FbxLocalTime& t = info.mCreationTimeStamp;
        t.mYear = io.FieldReadI("Year", -1);
        t.mMonth = io.FieldReadI("Month", -1);
        t.mDay = io.FieldReadI("Day", -1);
        t.mHour = io.FieldReadI("Hour", -1);
        t.mMinute = io.FieldReadI("Minute", -1);
        t.mSecond = io.FieldReadI("Second", -1);
        t.mMillisecond = io.FieldReadI("Millisecond", -1);
        info.mCreationTimeStampPresent = true;
        LeaveBlock(io);
    }
    info.mCreator = io.FieldReadC("Creator", "");
    if (EnterBlock(io, "OtherFlags")) {
        info.mIOPlugin = io.FieldReadI("FlagIOPlugin", 0) != 0;
        LeaveBlock(io);
    }
    LeaveBlock(io);
    top->Rewind();
    const bool extended = info.ReadExtendedHeaderInformation(&io);
    top->Rewind();
    return extended;
}

FbxLocalTime FbxHeaderTimeStamp(const FbxFileHeaderInfo* info) {
    if (info && info->mCreationTimeStampPresent) return info->mCreationTimeStamp;
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    FbxLocalTime t;
    t.mYear = tm.tm_year + 1900;
    t.mMonth = tm.tm_mon + 1;
    t.mDay = tm.tm_mday;
    t.mHour = tm.tm_hour;
    t.mMinute = tm.tm_min;
    t.mSecond = tm.tm_sec;
    t.mMillisecond = 0;
    return t;
}

const char* FbxHeaderCreator(const FbxFileHeaderInfo* info) {
    return info && !info->mCreator.IsEmpty() ? info->mCreator.Buffer() : "Cindrova FBX SDK";
}

}  // namespace fbxsdk
