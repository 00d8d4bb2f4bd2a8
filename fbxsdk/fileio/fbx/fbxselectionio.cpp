#include "fbxsdk/fileio/fbx/fbxselectionio.h"

#include <string>
#include <vector>

#include "fbxsdk/fileio/fbx/fbxchannelio.h"
#include "fbxsdk/scene/fbxselectionset.h"

namespace fbxsdk {

namespace {

// "Model::Cube" from "Cube" or from "Something::Cube": any namespace part up
// to the first "::" is dropped before the prefix goes in front.
std::string PrefixedMemberName(const char* prefix, const FbxObject& object) {
    std::string name = object.GetName();
    const size_t colons = name.find("::");
    if (colons != std::string::npos) name = name.substr(colons + 2);
    return std::string(prefix) + name;
}

void WriteString(FbxIOBinaryWriter& w, const char* field, const std::string& value) {
    w.BeginRecord(field);
    w.ValueS(value.c_str());
    w.EndRecord(false);
}

}  // namespace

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

void FbxWriteSelectionNodeContent(FbxIOBinaryWriter& w, const FbxSelectionNode& node) {
    const FbxObject* picked = node.GetSelectionObject();
    WriteString(w, "Node", PrefixedMemberName("Model::", picked ? *picked : node));
    w.BeginRecord("IsTheNodeInSet");
    w.ValueI(node.mIsTheNodeInSet ? 1 : 0);
    w.EndRecord(false);
    const struct {
        const char* field;
        const FbxArray<int>& indices;
    } lists[] = {{"VertexIndexArray", node.mVertexIndexArray},
                 {"EdgeIndexArray", node.mEdgeIndexArray},
                 {"PolygonIndexArray", node.mPolygonIndexArray}};
    for (const auto& list : lists) {
        if (list.indices.GetCount() == 0) continue;
        w.BeginRecord(list.field);
        for (int i = 0; i < list.indices.GetCount(); i++) w.ValueI(list.indices[i]);
        w.EndRecord(false);
    }
}

void FbxWriteSelectionSetContent(FbxIOBinaryWriter& w, const FbxSelectionSet& set) {
    FbxArray<FbxSelectionNode*> nodes;
    FbxArray<FbxObject*> objects;
    set.GetSelectionNodesAndDirectObjects(nodes, objects);
    w.BeginRecord("NbMembers");
    w.ValueI(set.GetSrcObjectCount());
    w.EndRecord(false);
    for (int i = 0; i < nodes.GetCount(); i++)
        WriteString(w, "Member", PrefixedMemberName("SelectionNode::", *nodes[i]));
    for (int i = 0; i < objects.GetCount(); i++) WriteString(w, "Member", PrefixedMemberName("Model::", *objects[i]));
}

}  // namespace fbxsdk
