#include "fbxsdk/fileio/fbx/fbxselectionio.h"

#include <string>
#include <vector>

#include "fbxsdk/fileio/fbx/fbxchannelio.h"
#include "fbxsdk/scene/fbxselectionset.h"

namespace fbxsdk {

bool FbxIsSelectionRecordClass(const FbxObject* object) {
    return object && (object->Is<FbxSelectionNode>() || object->Is<FbxSelectionSet>());
}

void FbxReadSelectionNodeContent(FbxIO& io, FbxSelectionNode& node) {
    node.mIsTheNodeInSet = io.FieldReadI("IsTheNodeInSet", 0) != 0;
    const struct {
        const char* field;
        FbxArray<int>& indices;
    } lists[] = {{"VertexIndexArray", node.mVertexIndexArray},
                 {"EdgeIndexArray", node.mEdgeIndexArray},
                 {"PolygonIndexArray", node.mPolygonIndexArray}};
    std::vector<int> values;
    for (const auto& list : lists)
        if (FbxReadFieldInts(io, list.field, values))
            for (int v : values) list.indices.Add(v);
}

}  // namespace fbxsdk
