#include "fbxsdk/scene/fbxtakeinfo.h"

namespace fbxsdk {

FbxTakeInfo& FbxTakeInfo::operator=(const FbxTakeInfo& other) {
    if (this == &other) return *this;
    mName = other.mName;
    mImportName = other.mImportName;
    mDescription = other.mDescription;
    mSelect = other.mSelect;
    mLocalTimeSpan = other.mLocalTimeSpan;
    mReferenceTimeSpan = other.mReferenceTimeSpan;
    mImportOffset = other.mImportOffset;
    mImportOffsetType = other.mImportOffsetType;
    CopyLayers(other);
    return *this;
}

FbxTakeInfo::~FbxTakeInfo() { FreeLayers(); }

void FbxTakeInfo::FreeLayers() {
    for (FbxTakeLayerInfo* layer : mLayerInfoList) delete layer;
    mLayerInfoList.Clear();
}

void FbxTakeInfo::CopyLayers(const FbxTakeInfo& other) {
    if (this == &other) return;
    FreeLayers();
    for (const FbxTakeLayerInfo* layer : other.mLayerInfoList)
        if (layer) mLayerInfoList.Add(new FbxTakeLayerInfo(*layer));
    mCurrentLayer = other.mCurrentLayer;
}

}  // namespace fbxsdk
