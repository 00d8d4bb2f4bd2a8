#pragma once
// The content of selection records in FBX files: a "SelectionNode" names the
// node it picks, whether the whole node is in the set, and the vertex, edge
// and polygon indices picked; a "Collection" of sub-type "SelectionSet"
// counts and names its members. The members and the picked node themselves
// are joined by the connections.
#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbxio.h"

namespace fbxsdk {

// True for the classes these records are written for.
bool FbxIsSelectionRecordClass(const FbxObject* object);

// Reads the fields of a selection node's block (the one entered): the flag
// and the three index lists, appended in file order.
void FbxReadSelectionNodeContent(FbxIO& io, FbxSelectionNode& node);

// "Node", "IsTheNodeInSet" and the index lists that are not empty, as plain
// int values; the version field and the properties come before them.
void FbxWriteSelectionNodeContent(FbxIOBinaryWriter& w, const FbxSelectionNode& node);
// "NbMembers" and one "Member" per member: the selection nodes first, then
// the objects selected whole.
void FbxWriteSelectionSetContent(FbxIOBinaryWriter& w, const FbxSelectionSet& set);

}  // namespace fbxsdk
