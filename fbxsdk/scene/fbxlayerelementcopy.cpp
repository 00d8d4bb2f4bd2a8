// Copies of layer-element arrays as plain arrays, for the writers that
// give normals, UVs and colours out as lists of numbers.
#include "fbxsdk/scene/fbxlayer.h"

namespace fbxsdk {

template <class T> void FbxLayerElementArray::CopyTo(FbxArray<T>& destination) {
    destination.Clear();
    if (type_ != FbxLayerItemType<T>::value) {
        status_ = TypeMismatch;
        return;
    }
    const int n = GetCount();
    destination.Resize(n);
    for (int i = 0; i < n; i++) {
        // An item that cannot be read stays the default one.
        T item{};
        if (GetAt(i, reinterpret_cast<void**>(&item), type_)) destination.SetAt(i, item);
    }
    status_ = Ok;
}

template void FbxLayerElementArray::CopyTo<FbxVector4>(FbxArray<FbxVector4>&);
template void FbxLayerElementArray::CopyTo<FbxColor>(FbxArray<FbxColor>&);
template void FbxLayerElementArray::CopyTo<FbxVector2>(FbxArray<FbxVector2>&);

FbxLayerElementUV& FbxLayerElementUV::operator=(FbxLayerElementUV& source) {
    if (&source == this) return *this;
    const EReferenceMode mode = source.GetReferenceMode();
    if (mode == eDirect || mode == eIndexToDirect) direct_.CopyFrom(source.GetDirectArray());
    if (mode == eIndex || mode == eIndexToDirect) index_.CopyFrom(source.GetIndexArray());
    SetMappingMode(source.GetMappingMode());
    SetReferenceMode(mode);
    return *this;
}

}  // namespace fbxsdk
