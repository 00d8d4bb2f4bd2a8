// What a document refers to outside itself: the documents and objects its
// objects are instances of, and the chain of documents above it.
#include "fbxsdk/scene/fbxscene.h"

namespace fbxsdk {

namespace {

// Documents nest through connections: a deeper chain than this is a loop.
constexpr int kMaxDocumentDepth = 64;

void CollectReferencedDocuments(const FbxDocument& document, FbxArray<FbxDocument*>& out, int depth) {
    if (depth > kMaxDocumentDepth) return;
    for (int i = 0; i < document.GetSrcObjectCount(); i++) {
        FbxObject* o = document.GetSrcObject(i);
        if (FbxObject* target = o->GetReferenceTo())
            if (FbxDocument* d = target->GetDocument()) out.AddUnique(d);
        if (const FbxDocument* sub = FbxCast<FbxDocument>(o)) CollectReferencedDocuments(*sub, out, depth + 1);
    }
    if (FbxObject* target = document.GetReferenceTo())
        if (FbxDocument* d = target->GetDocument()) out.AddUnique(d);
}

void CollectReferencedObjects(const FbxDocument& document, const FbxDocument* from, FbxArray<FbxObject*>& out,
                              int depth) {
    if (depth > kMaxDocumentDepth) return;
    for (int i = 0; i < document.GetSrcObjectCount(); i++) {
        FbxObject* o = document.GetSrcObject(i);
        if (FbxObject* target = o->GetReferenceTo())
            if (target->GetDocument() == from) out.AddUnique(target);
        if (const FbxDocument* sub = FbxCast<FbxDocument>(o)) CollectReferencedObjects(*sub, from, out, depth + 1);
    }
    if (FbxObject* target = document.GetReferenceTo())
        if (target->GetDocument() == from) out.AddUnique(target);
}

}  // namespace

int FbxDocument::GetReferencedDocuments(FbxArray<FbxDocument*>& documents) const {
    documents.Clear();
    CollectReferencedDocuments(*this, documents, 0);
    return documents.GetCount();
}

int FbxDocument::GetReferencedObjects(const FbxDocument* from, FbxArray<FbxObject*>& objects) const {
    objects.Clear();
    if (!from) return 0;
    CollectReferencedObjects(*this, from, objects, 0);
    return objects.GetCount();
}

void FbxDocument::GetDocumentChain(FbxArray<FbxDocument*>& chain, bool include_self) const {
    chain.Clear();
    if (include_self) chain.Add(const_cast<FbxDocument*>(this));
    int depth = 0;
    for (FbxDocument* d = GetParentDocument(); d && depth < kMaxDocumentDepth; d = d->GetParentDocument(), depth++)
        chain.InsertAt(0, d);
}

void FbxDocument::GetDocumentPathToRootDocument(FbxArray<FbxDocument*>& documents, bool first_call) const {
    FbxArray<FbxDocument*> chain;
    GetDocumentChain(chain, true);
    if (first_call) documents.Clear();
    for (int i = chain.GetCount(); i-- > 0;) documents.InsertAt(0, chain.GetAt(i));
}

FbxString FbxDocument::GetPathToRoot() const {
    FbxArray<FbxDocument*> chain;
    GetDocumentChain(chain, true);
    FbxString path;
    for (int i = 0; i < chain.GetCount(); i++) {
        if (i) path += "::";
        path += chain.GetAt(i)->GetNameWithoutNameSpacePrefix();
    }
    return path;
}

}  // namespace fbxsdk
