#pragma once
// Writing a whole list of object items into a layer element's direct array.
#include <vector>

#include "fbxsdk/scene/fbxlayer.h"

namespace fbxsdk {

// Sets the array to exactly these items in one write access, so that a
// material element's array tells its node once, with the whole list: item by
// item, every write would reorder the node's materials after a half-written
// list, and a cleared array would fill again from the node before the first
// item went in. An empty list clears the array (a material array then stands
// for its node's materials again).
void FbxWriteLayerItems(FbxLayerElementArrayTemplate<FbxObject*>& array, const std::vector<FbxObject*>& items);

}  // namespace fbxsdk
