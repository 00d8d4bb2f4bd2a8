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

}  // namespace fbxsdk
