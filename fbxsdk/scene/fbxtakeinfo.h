#pragma once
// What a file says about one of its takes: names, comments, the spans and
// the import offset, with the take's animation layers.
#include <memory>
#include <vector>

#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

struct FbxTakeLayerInfo {
    FbxString mName;
    int mId = 0;
};

class FbxTakeInfo {
public:
    FbxTakeInfo() = default;
    FbxTakeInfo(const FbxTakeInfo& other) { *this = other; }
    FbxTakeInfo& operator=(const FbxTakeInfo& other);
    virtual ~FbxTakeInfo();

    // Copies the layer list (new records) and the current layer.
    void CopyLayers(const FbxTakeInfo& other);

    FbxString mName;
    // The name the animation stack of the take gets.
    FbxString mImportName;
    FbxString mDescription;
    // The take is to be imported.
    bool mSelect = true;
    FbxTimeSpan mLocalTimeSpan;
    FbxTimeSpan mReferenceTimeSpan;
    // Shift of the take's animation: with the mode eRelative the offset as
    // it is, else the time at which the animation must start.
    enum EImportOffsetType { eAbsolute = 0, eRelative = 1 };
    FbxTime mImportOffset;
    EImportOffsetType mImportOffsetType = eRelative;
    FbxArray<FbxTakeLayerInfo*> mLayerInfoList;
    int mCurrentLayer = -1;

private:
    void FreeLayers();
};

// Take infos a reader owns and hands out before it reads the document.
class FbxTakeInfoList {
public:
    FbxTakeInfoList() = default;
    FbxTakeInfoList(const FbxTakeInfoList&) = delete;
    FbxTakeInfoList& operator=(const FbxTakeInfoList&) = delete;
    ~FbxTakeInfoList() { Clear(); }
    void Clear() {
        for (FbxTakeInfo* t : takes_) delete t;
        takes_.Clear();
    }
    FbxArray<FbxTakeInfo*>& Takes() { return takes_; }

private:
    FbxArray<FbxTakeInfo*> takes_;
};

}  // namespace fbxsdk
