#include "fbxsdk/scene/fbxlayeruserdata.h"

namespace fbxsdk {

FbxLayerElementUserData* FbxLayerElementUserData::Create(FbxLayerContainer* owner, const char* name, int id,
                                                         const std::vector<EFbxType>& types,
                                                         const std::vector<std::string>& names) {
    if (types.size() != names.size()) return nullptr;
    for (EFbxType t : types)
        if (t != eFbxBool && t != eFbxInt && t != eFbxFloat && t != eFbxDouble) return nullptr;
    FbxLayerElementUserData* e = new FbxLayerElementUserData();
    e->SetName(name ? name : "");
    e->SetDataTypeName("LayerElementUserData");
    e->id_ = id;
    for (size_t i = 0; i < types.size(); i++) e->columns_.push_back({types[i], names[i], {}});
    e->SetOwner(owner, 0);
    return e;
}

EFbxType FbxLayerElementUserData::GetDataType(int column) const {
    return column >= 0 && column < GetDirectArrayCount() ? columns_[(size_t)column].type : eFbxUndefined;
}

const char* FbxLayerElementUserData::GetDataName(int column) const {
    return column >= 0 && column < GetDirectArrayCount() ? columns_[(size_t)column].name.c_str() : nullptr;
}

std::vector<double>* FbxLayerElementUserData::GetDirectArray(int column) {
    return column >= 0 && column < GetDirectArrayCount() ? &columns_[(size_t)column].values : nullptr;
}

void FbxLayerElementUserData::ResizeAllDirectArrays(int n) {
    for (Column& c : columns_) c.values.resize(n < 0 ? 0 : (size_t)n, 0.0);
}

bool FbxLayerElementUserData::Clear() {
    for (Column& c : columns_) c.values.clear();
    index_.Clear();
    return true;
}

}  // namespace fbxsdk
