#pragma once
// What an FBX file says about itself in its header: the version of the
// layout, who made it and when, and the render resolution of the camera it
// was last viewed through. Readers fill the importer's record when they open
// a file; writers put the exporter's record into the files they write.
#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

class FbxIO;

struct FbxLocalTime {
    int mYear = -1, mMonth = -1, mDay = -1, mHour = -1, mMinute = -1, mSecond = -1, mMillisecond = -1;
    bool operator==(const FbxLocalTime&) const = default;
};

class FbxFileHeaderInfo {
public:
    virtual ~FbxFileHeaderInfo() = default;
    // Back to the state of a new record.
    virtual void Reset();
    // What a reader keeps of the header beyond these fields, read once the
    // fields are (the field search back at the top level); false when that
    // failed. The plain record keeps nothing.
    virtual bool ReadExtendedHeaderInformation(FbxIO* /*io*/) { return true; }

    struct RenderResolution {
        bool mIsOK = false;
        FbxString mCameraName, mResolutionMode;
        double mResolutionW = 0, mResolutionH = 0;
    } mDefaultRenderResolution;
    // "FBXHeaderVersion" and "FBXVersion" (7400 is 7.4.0); 0 when unknown.
    int mFileVersion = 0;
    int mHeaderVersion = 0;
    // Unset, a writer stamps the time of the write.
    bool mCreationTimeStampPresent = false;
    FbxLocalTime mCreationTimeStamp;
    // Empty, a writer names this SDK.
    FbxString mCreator;
    // Whether the file was written by a plug-in writer rather than a
    // built-in one ("OtherFlags" "FlagIOPlugin").
    bool mIOPlugin = false;
};

// Reads the "FBXHeaderExtension" block at the top level of the open file
// into the record (reset first); the field search of the top level starts
// again from the first field afterwards. False when the file has none.
bool FbxReadFileHeaderInfo(FbxIO& io, FbxFileHeaderInfo& info);

// The time stamp and creator a writer puts in its header: the record's when
// it has them (the record may be null), else the local time now and
// "Cindrova FBX SDK".
FbxLocalTime FbxHeaderTimeStamp(const FbxFileHeaderInfo* info);
const char* FbxHeaderCreator(const FbxFileHeaderInfo* info);

}  // namespace fbxsdk
