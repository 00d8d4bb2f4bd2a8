#pragma once
// External references collapsed for an FBX 7 write: the objects of other
// documents that the written document's instances point at (and what hangs
// on them) move, for the write only, into copies of their documents under a
// sub-document "Externals" of the written one, so that the file holds them.
#include <map>
#include <set>

#include "fbxsdk/fbxsdk.h"

namespace fbxsdk {

class FbxWriterFbx7Externals {
public:
    FbxWriterFbx7Externals() = default;
    ~FbxWriterFbx7Externals() { RestoreExternals(); }
    FbxWriterFbx7Externals(const FbxWriterFbx7Externals&) = delete;
    FbxWriterFbx7Externals& operator=(const FbxWriterFbx7Externals&) = delete;

    // False for no document, an "Externals" that cannot be made or a copy of
    // a document that cannot be made. Nothing to move leaves no "Externals".
    bool CollapseExternals(FbxDocument* document);
    // Every moved object back into the document it came from; "Externals"
    // and its copies go. Always true.
    bool RestoreExternals();
    FbxDocument* GetExternalsDocument() const { return externals_; }
    int GetMovedObjectCount() const { return (int)moved_.size(); }

private:
    bool CreateExternalsDocument(FbxDocument* document);
    bool CollapseDocumentReferences(FbxDocument* document, int depth);
    bool CollapseDependents(FbxDocument* document);
    void MoveObjectToDocument(FbxObject* object, FbxDocument* target);
    void MoveObjectToDocument(FbxObject* object, FbxDocument* target, std::set<FbxObject*>& visited);
    FbxDocument* GetDocumentCopy(FbxDocument* foreign, int depth = 0);
    void DestroyExternalsDocument();

    FbxDocument* externals_ = nullptr;
    std::map<FbxObject*, FbxDocument*> moved_;     // object -> the document it came from
    std::map<FbxDocument*, FbxDocument*> copies_;  // foreign document -> its copy
};

}  // namespace fbxsdk
