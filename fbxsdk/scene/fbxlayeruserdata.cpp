#include "fbxsdk/scene/fbxlayeruserdata.h"

namespace fbxsdk {

FbxLayerElementUserData* FbxLayerElementUserData::Create(FbxLayerContainer* owner, const char* name, int id,
                                                         const std::vector<EFbxType>& types,
                                                         const std::vector<std::string>& names) {
    if (types.size() != names.size()) return nullptr;
    FbxLayerElementUserData* e = new FbxLayerElementUserData();
    e->SetName(name ? name : "");
    e->SetDataTypeName("LayerElementUserData");
    e->id_ = id;
    for (size_t i = 0; i < types.size(); i++) e->columns_.push_back({types[i], names[i], {}});
    e->SetOwner(owner, 0);
    return e;
}

FbxLayerElementUserData* FbxLayerElementUserData::Create(FbxLayerContainer* owner,
                                                         const FbxLayerElementUserData& other) {
    FbxLayerElementUserData* e = new FbxLayerElementUserData();
    e->SetName(other.GetName());
    e->SetDataTypeName("LayerElementUserData");
    e->id_ = other.id_;
    e->columns_ = other.columns_;
    e->SetMappingMode(other.GetMappingMode());
    e->SetReferenceMode(other.GetReferenceMode());
    if (other.GetReferenceMode() != eDirect)
        e->index_.CopyFrom(const_cast<FbxLayerElementArrayTemplate<int>&>(other.index_));
    e->SetOwner(owner, 0);
    return e;
}

int FbxLayerElementUserData::MemorySize() const {
    const int index = const_cast<FbxLayerElementArrayTemplate<int>&>(index_).GetCount();
    return (int)columns_.size() * (8 + 16 + 8) + (index > 0 ? index * 4 : 0) + 4;
}

namespace {
bool HoldsValues(EFbxType t) { return t == eFbxBool || t == eFbxInt || t == eFbxFloat || t == eFbxDouble; }
}  // namespace

EFbxType FbxLayerElementUserData::GetDataType(int column) const {
    return column >= 0 && column < GetDirectArrayCount() ? columns_[(size_t)column].type : eFbxUndefined;
}

const char* FbxLayerElementUserData::GetDataName(int column) const {
    return column >= 0 && column < GetDirectArrayCount() ? columns_[(size_t)column].name.c_str() : nullptr;
}

std::vector<double>* FbxLayerElementUserData::GetDirectArray(int column) {
    if (column < 0 || column >= GetDirectArrayCount() || !HoldsValues(columns_[(size_t)column].type)) return nullptr;
    return &columns_[(size_t)column].values;
}

void FbxLayerElementUserData::ResizeAllDirectArrays(int n) {
    for (Column& c : columns_)
        if (HoldsValues(c.type)) c.values.resize(n < 0 ? 0 : (size_t)n, 0.0);
}

bool FbxLayerElementUserData::Clear() {
    columns_.clear();
    index_.Clear();
    return true;
}

}  // namespace fbxsdk
