#pragma once
// Type-blind access to the arrays of a layer element, for the code that
// walks every element of every layer (polygon removal, the converters).
#include "fbxsdk/scene/fbxlayer.h"

namespace fbxsdk {

// One slot of a layer: an element type and, for texture channels, whether
// it is the channel's UV set or its texture element.
struct FbxLayerSlot {
    FbxLayerElement::EType type;
    bool uv_set;
};

// Every slot an element can occupy, in a fixed order: normals, binormals,
// tangents, materials, polygon groups, vertex colours, smoothing, vertex and
// edge creases, holes, visibility, then the texture and the UV element of
// each channel.
const FbxLayerSlot* FbxLayerSlots(int& count);

FbxLayerElementArray* FbxElementDirectArray(FbxLayerElement* e, const FbxLayerSlot& slot);
FbxLayerElementArrayTemplate<int>* FbxElementIndexArray(FbxLayerElement* e, const FbxLayerSlot& slot);

// The array an element's items are addressed through: the index array in
// the index modes, else the direct array.
inline FbxLayerElementArray* FbxElementMappedArray(FbxLayerElement* e, const FbxLayerSlot& slot) {
    return e->GetReferenceMode() == FbxLayerElement::eDirect ? FbxElementDirectArray(e, slot)
                                                             : (FbxLayerElementArray*)FbxElementIndexArray(e, slot);
}

}  // namespace fbxsdk
