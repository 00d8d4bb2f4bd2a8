#include "fbxsdk/fileio/fbx/fbxexternalsio.h"

#include <vector>

#include "fbxsdk/scene/fbxdisplaylayer.h"

namespace fbxsdk {

namespace {

// Documents nest; a chain longer than this is taken as a loop.
constexpr int kMaxDepth = 256;

bool Inside(const FbxObject* object, const FbxDocument* document) {
    int depth = 0;
    for (FbxDocument* d = object ? object->GetDocument() : nullptr; d && depth < kMaxDepth;
         d = d->GetDocument(), depth++)
        if (d == document) return true;
    return false;
}

// Out of its document, then into the target (none: in no document); each
// class takes along what it holds.
void MoveToDocument(FbxObject* object, FbxDocument* target) {
    object->SetDocument(nullptr);
    object->SetDocument(target);
}

}  // namespace

bool FbxWriterFbx7Externals::CollapseExternals(FbxDocument* document) {
    if (!document || !CreateExternalsDocument(document)) return false;
    const bool ok = CollapseDocumentReferences(document, 0);
    if (moved_.empty()) DestroyExternalsDocument();
    return ok;
}

bool FbxWriterFbx7Externals::CreateExternalsDocument(FbxDocument* document) {
    if (externals_ || !document || !document->GetFbxManager()) return false;
    externals_ = FbxDocument::Create(document->GetFbxManager(), "Externals");
    if (!externals_) return false;
    document->ConnectSrcObject(externals_);
    return true;
}

bool FbxWriterFbx7Externals::CollapseDocumentReferences(FbxDocument* document, int depth) {
    if (depth > kMaxDepth) return false;
    // Moving changes the document's sources: the count is read each time.
    for (int i = 0; i < document->GetSrcObjectCount(); i++) {
        FbxObject* object = document->GetSrcObject(i);
        if (!object) continue;
        FbxObject* referenced = object->GetReferenceTo();
        if (referenced && !Inside(referenced, document)) {
            FbxDocument* copy = GetDocumentCopy(referenced->GetDocument());
            if (!copy) return false;
            MoveObjectToDocument(referenced, copy);
        }
        if (auto* sub = FbxCast<FbxDocument>(object); sub && sub != externals_)
            if (!CollapseDocumentReferences(sub, depth + 1)) return false;
    }
    return CollapseDependents(document);
}

bool FbxWriterFbx7Externals::CollapseDependents(FbxDocument* document) {
    // The objects that hang on a moved one from outside the document, by
    // the document they are in.
    std::map<FbxDocument*, std::set<FbxObject*>> groups;
    for (const auto& [object, from] : moved_) {
        FbxImplementation* implementation = FbxGetDefaultImplementation(object);
        if (implementation && !Inside(implementation, document))
            groups[implementation->GetDocument()].insert(implementation);
        for (int i = 0; i < object->GetDstObjectCount(); i++) {
            FbxObject* user = object->GetDstObject(i);
            if (user && !Inside(user, document) && !FbxCast<FbxDocument>(user))
                groups[user->GetDocument()].insert(user);
        }
    }
    for (const auto& [owner, members] : groups) {
        if (!owner) {
            for (FbxObject* o : members) MoveObjectToDocument(o, externals_);
            continue;
        }
        FbxDocument* copy = GetDocumentCopy(owner);
        if (!copy) return false;
        std::vector<FbxImplementation*> implementations;
        for (int i = 0; i < owner->GetSrcObjectCount<FbxImplementation>(); i++)
            if (members.count(owner->GetSrcObject<FbxImplementation>(i)))
                implementations.push_back(owner->GetSrcObject<FbxImplementation>(i));
        for (FbxImplementation* implementation : implementations) MoveObjectToDocument(implementation, copy);
    }
    return true;
}

void FbxWriterFbx7Externals::MoveObjectToDocument(FbxObject* object, FbxDocument* target) {
    std::set<FbxObject*> visited;
    MoveObjectToDocument(object, target, visited);
}

void FbxWriterFbx7Externals::MoveObjectToDocument(FbxObject* object, FbxDocument* target,
                                                  std::set<FbxObject*>& visited) {
    if (!object || FbxCast<FbxDocument>(object) || !visited.insert(object).second) return;
    if (FbxDocument* from = object->GetDocument(); from != target) {
        moved_.emplace(object, from);
        MoveToDocument(object, target);
    }
    if (FbxObject* referenced = object->GetReferenceTo()) MoveObjectToDocument(referenced, target, visited);
    std::vector<FbxObject*> sources;
    for (int i = 0; i < object->GetSrcObjectCount(); i++) sources.push_back(object->GetSrcObject(i));
    for (FbxProperty p = object->GetFirstProperty(); p.IsValid(); p = object->GetNextProperty(p))
        for (int i = 0; i < p.GetSrcObjectCount(); i++) sources.push_back(p.GetSrcObject(i));
    for (FbxObject* source : sources) MoveObjectToDocument(source, target, visited);
}

FbxDocument* FbxWriterFbx7Externals::GetDocumentCopy(FbxDocument* foreign, int depth) {
    if (!externals_ || !externals_->GetDocument() || !foreign || depth > kMaxDepth) return nullptr;
    if (const auto it = copies_.find(foreign); it != copies_.end()) return it->second;
    FbxDocument* parent = externals_;
    if (FbxDocument* up = foreign->GetDocument()) {
        parent = GetDocumentCopy(up, depth + 1);
        if (!parent) return nullptr;
    }
    FbxDocument* copy =
        parent->GetFbxManager() ? FbxDocument::Create(parent->GetFbxManager(), foreign->GetName()) : nullptr;
    if (!copy) return nullptr;
    parent->ConnectSrcObject(copy);
    copies_[foreign] = copy;
    // The copy stands where the written document is; where its original
    // came from stays in "Original_" properties.
    FbxDocumentInfo* info = copy->GetDocumentInfo();
    FbxDocumentInfo* written = externals_->GetDocument()->GetDocumentInfo();
    if (info && written) {
        for (FbxPropertyString* url : {&info->SrcDocumentUrl, &info->Url}) {
            const std::string name = std::string("Original_") + url->GetName().Buffer();
            FbxProperty original = FbxProperty::Create(info, url->GetPropertyDataType(), name.c_str(), "");
            if (original.IsValid()) original.Set(url->Get());
        }
        info->SrcDocumentUrl.Set(written->SrcDocumentUrl.Get());
        info->Url.Set(written->Url.Get());
    }
    return copy;
}

bool FbxWriterFbx7Externals::RestoreExternals() {
    for (const auto& [object, from] : moved_) MoveToDocument(object, from);
    moved_.clear();
    DestroyExternalsDocument();
    return true;
}

// The copies and "Externals" go alone: whatever is still connected to them
// (sources that belonged to no document) is only let go.
void FbxWriterFbx7Externals::DestroyExternalsDocument() {
    for (const auto& [foreign, copy] : copies_) copy->Destroy();
    copies_.clear();
    if (externals_) externals_->Destroy();
    externals_ = nullptr;
}

}  // namespace fbxsdk
