#include "fbxsdk/fileio/fbx/fbxreferenceio.h"

#include <cstring>

#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/shading/fbxlibrary.h"
#include "fbxsdk/utils/fbxpathutils.h"

namespace fbxsdk {

namespace {

// Document chains deeper than this are not followed (files nest no further).
constexpr size_t kMaxDocumentPath = 64;

std::string Text(const char* s) { return s ? s : ""; }

std::string Join(const std::vector<std::string>& parts) {
    std::string path;
    for (size_t i = 0; i < parts.size(); i++) {
        if (i) path += "::";
        path += parts[i];
    }
    return path;
}

// A chain of "Document" fields, each holding the next in its block; a
// "Document" without a block is passed over. Leaves the blocks it entered.
std::vector<std::string> ReadDocumentChain(FbxIO& io) {
    std::vector<std::string> names;
    int entered = 0;
    while (names.size() < kMaxDocumentPath && io.FieldReadBegin("Document")) {
        FbxIOFieldInstance* inst = io.FieldGetCurrentInstance();
        const std::string name = inst && inst->GetValueCount() > 0 ? Text(io.FieldReadC()) : "";
        if (io.FieldReadBlockBegin()) {
            names.push_back(name);
            entered++;
        } else {
            io.FieldReadEnd();
        }
    }
    for (int i = 0; i < entered; i++) {
        io.FieldReadBlockEnd();
        io.FieldReadEnd();
    }
    return names;
}

// "DocumentPath" (one value per document), else the chain of "Document"s.
std::vector<std::string> ReadDocumentPath(FbxIO& io) {
    std::vector<std::string> names;
    if (io.FieldReadBegin("DocumentPath")) {
        FbxIOFieldInstance* inst = io.FieldGetCurrentInstance();
        const int n = inst ? inst->GetValueCount() : 0;
        for (int i = 0; i < n && names.size() < kMaxDocumentPath; i++) names.push_back(Text(io.FieldReadC()));
        io.FieldReadEnd();
        return names;
    }
    return ReadDocumentChain(io);
}

void ReadReferenceEntries(FbxIO& io, FbxExternalReferenceList& list, bool fbx6) {
    // An FBX 7 document path carries over to an entry that names none; an
    // FBX 6 entry has the path its own chain gives.
    std::string root, path;
    const int n = io.FieldGetInstanceCount("Reference");
    for (int i = 0; i < n && io.FieldReadBegin("Reference"); i++) {
        FbxIOFieldInstance* inst = io.FieldGetCurrentInstance();
        const int values = inst ? inst->GetValueCount() : 0;
        const std::string name = values > 0 ? Text(io.FieldReadC()) : "";
        const bool external = values > 1 && Text(io.FieldReadC()) == "External";
        if (io.FieldReadBlockBegin()) {
            int64_t id = -1;
            std::string object;
            if (io.FieldReadBegin("Object")) {
                FbxIOFieldInstance* o = io.FieldGetCurrentInstance();
                const int count = o ? o->GetValueCount() : 0;
                int read = 0;
                if (!fbx6 && !external && count >= 2) {
                    id = io.FieldReadLL();
                    read = 1;
                }
                if (count > read) object = Text(io.FieldReadC());
                io.FieldReadEnd();
            }
            const std::vector<std::string> names = fbx6 ? ReadDocumentChain(io) : ReadDocumentPath(io);
            if (fbx6) root.clear(), path.clear();
            if (!names.empty()) {
                root = names.front();
                path = Join(names);
            }
            list.Add(external, name.c_str(), object.c_str(), root.c_str(), path.c_str(), id);
            io.FieldReadBlockEnd();
        }
        io.FieldReadEnd();
    }
}

void ReadReferencedFiles(FbxIO& io, FbxDocument* document, const FbxExternalReferenceList& list, bool fbx6) {
    const int n = io.FieldGetInstanceCount("FilePathUrl");
    for (int i = 0; i < n && io.FieldReadBegin("FilePathUrl"); i++) {
        FbxEventReferencedDocument event;
        FbxIOFieldInstance* inst = io.FieldGetCurrentInstance();
        if (inst && inst->GetValueCount() > 0) event.mFilePathUrl = io.FieldReadC();
        if (io.FieldReadBlockBegin()) {
            event.mObjectType = io.FieldReadC("ObjectType", "");
            std::vector<std::string> names = fbx6 ? ReadDocumentChain(io) : ReadDocumentPath(io);
            if (!names.empty()) {
                event.mDocumentName = names.back().c_str();
                names.pop_back();
                event.mParentDocumentPath = Join(names).c_str();
            }
            io.FieldReadBlockEnd();
        }
        std::string full = event.mParentDocumentPath.Buffer();
        if (!full.empty()) full += "::";
        full += event.mDocumentName.Buffer();
        // FBX 7 files speak only of the documents their external
        // references need.
        if (document && (fbx6 || list.HasResolvedExternal(full.c_str()))) document->GetEmitter().Emit(event);
        io.FieldReadEnd();
    }
}

bool OnChain(const FbxDocument* document, const FbxArray<FbxDocument*>& chain) {
    return chain.Find(const_cast<FbxDocument*>(document)) >= 0;
}

void WriteDocumentPath(FbxIOBinaryWriter& w, const FbxArray<FbxDocument*>& chain, bool fbx6) {
    if (!fbx6) {
        w.BeginRecord("DocumentPath");
        for (int i = 0; i < chain.GetCount(); i++) w.ValueS(chain.GetAt(i)->GetNameWithoutNameSpacePrefix().Buffer());
        w.EndRecord(false);
        return;
    }
    for (int i = 0; i < chain.GetCount(); i++) {
        w.BeginRecord("Document");
        w.ValueS(chain.GetAt(i)->GetNameWithoutNameSpacePrefix().Buffer());
    }
    for (int i = 0; i < chain.GetCount(); i++) w.EndRecord(true);
}

}  // namespace

int FbxExternalReferenceList::Add(bool external, const char* reference_name, const char* object_name,
                                  const char* document_name, const char* document_path, int64_t object_id) {
    auto e = std::make_unique<Entry>();
    e->external = external;
    e->from_file_external = external;
    e->reference_name = reference_name ? reference_name : "";
    e->object_name = object_name ? object_name : "";
    e->document_name = document_name ? document_name : "";
    e->document_path = document_path ? document_path : "";
    e->object_id = object_id;
    entries_.push_back(std::move(e));
    return GetCount() - 1;
}

bool FbxExternalReferenceList::Find(const char* reference_name, FbxString& object_name, FbxObject*& object,
                                    int64_t& object_id, bool& external) const {
    const std::string name = Text(reference_name);
    for (const auto& e : entries_)
        if (name == e->reference_name.Buffer()) {
            object_name = e->object_name;
            object = e->object;
            object_id = e->object_id;
            external = e->external;
            return true;
        }
    return false;
}

bool FbxExternalReferenceList::HasResolvedExternal(const char* document_path) const {
    const std::string path = Text(document_path);
    for (const auto& e : entries_)
        if (e->external && path == e->document_path.Buffer()) return true;
    return false;
}

bool FbxExternalReferenceList::AllResolved() const {
    for (const auto& e : entries_)
        if (e->external && !e->object) return false;
    return true;
}

void FbxExternalReferenceList::Resolve(FbxDocument* reader, FbxDocument* other, bool library) {
    if (!reader || !other) return;
    struct Walk {
        FbxExternalReferenceList& list;
        bool external;
        void Into(FbxDocument* d, size_t depth) {
            if (depth > kMaxDocumentPath) return;
            const std::string path = d->GetPathToRootDocument().Buffer();
            for (int i = 0; i < d->GetSrcObjectCount(); i++) {
                FbxObject* o = d->GetSrcObject(i);
                if (FbxDocument* sub = FbxCast<FbxDocument>(o)) Into(sub, depth + 1);
                const std::string name = FbxReferenceObjectName(o);
                // An internal reference names an object of the file itself,
                // never one of a document that happens to share its path.
                for (auto& e : list.entries_)
                    if (e->from_file_external && path == e->document_path.Buffer() && name == e->object_name.Buffer()) {
                        e->object = o;
                        e->external = external;
                    }
            }
        }
    };
    Walk walk{*this, library || reader->GetRootDocument() != other->GetRootDocument()};
    walk.Into(other, 0);
}

const char* FbxReferenceNameTable::GetReferenceName(const FbxObject* object) const {
    for (const auto& [o, name] : names_)
        if (o == object) return name.c_str();
    return nullptr;
}

bool FbxReferenceNameTable::GetReferenceName(const FbxObject* object, FbxString& name) const {
    const char* found = GetReferenceName(object);
    if (found) name = found;
    return found != nullptr;
}

std::string FbxReferenceObjectName(const FbxObject* object) {
    if (!object) return "";
    for (FbxClassId c = object->GetClassId(); c.IsValid(); c = c.GetParent()) {
        const char* prefix = c.GetObjectTypePrefix();
        if (prefix && *prefix) return std::string(prefix) + object->GetName();
    }
    const char* type = object->GetClassId().GetFbxFileTypeName(true);
    return Text(type) + "::" + object->GetName();
}

bool FbxReadReferences(FbxIO& io, FbxDocument* document, FbxExternalReferenceList& list, bool fbx6) {
    if (!io.FieldReadBegin("References")) return true;
    if (!io.FieldReadBlockBegin()) {
        io.FieldReadEnd();
        return true;
    }
    if (fbx6) {
        ReadReferencedFiles(io, document, list, true);
        ReadReferenceEntries(io, list, true);
    } else {
        ReadReferenceEntries(io, list, false);
        ReadReferencedFiles(io, document, list, false);
    }
    io.FieldReadBlockEnd();
    io.FieldReadEnd();
    return true;
}

bool FbxResolveReferences(FbxDocument* document, FbxExternalReferenceList& list) {
    if (!document || list.GetCount() == 0) return true;
    FbxManager* manager = document->GetFbxManager();
    FbxDocument* root = document->GetRootDocument();
    for (int i = 0; manager && i < manager->GetDocumentCount(); i++) {
        FbxDocument* other = manager->GetDocument(i);
        if (!other || other == document) continue;
        if (other->GetRootDocument() != root)
            list.Resolve(document, other, false);
        else if (FbxCast<FbxLibrary>(document) && FbxCast<FbxLibrary>(other))
            list.Resolve(document, other, true);
    }
    return list.AllResolved();
}

bool FbxReadDocuments(FbxIO& io, FbxDocument& target, const FbxDocumentsReading& reading, FbxStatus* status,
                      const char* file_name) {
    if (!io.FieldReadBegin("Documents")) return true;
    bool ok = true;
    if (io.FieldReadBlockBegin()) {
        if (io.FieldReadI("Count", 0) <= 0) {
            if (status) status->SetCode(FbxStatus::eInvalidFile, "File is corrupted: '%s'", file_name ? file_name : "");
            ok = false;
        }
        const int n = ok ? io.FieldGetInstanceCount("Document") : 0;
        for (int i = 0; ok && i < n && io.FieldReadBegin("Document"); i++) {
            FbxIOFieldInstance* inst = io.FieldGetCurrentInstance();
            const int values = inst ? inst->GetValueCount() : 0;
            const int64_t id = values > 0 ? io.FieldReadLL() : 0;
            const std::string name = values > 1 ? Text(io.FieldReadC()) : "";
            const std::string class_name = values > 2 ? Text(io.FieldReadC()) : "";
            if (io.FieldReadBlockBegin()) {
                int64_t root = -1;
                if (io.FieldReadBegin("RootNode")) {
                    if (io.FieldReadGetCount() > 0) root = io.FieldReadLL();
                    io.FieldReadEnd();
                }
                FbxDocument* document =
                    i > 0 ? reading.create_sub_document(class_name.c_str(), name.c_str(), root != -1) : &target;
                // The document read into takes the name the file gives it.
                if (i == 0) {
                    target.SetInitialName(name.c_str());
                    target.SetName(name.c_str());
                }
                if (document) {
                    reading.register_id(id, document);
                    if (root != -1 && !reading.find_id(root)) reading.bind_root_node(*document, root);
                    reading.read_properties(*document);
                } else {
                    ok = false;
                }
                io.FieldReadBlockEnd();
            }
            io.FieldReadEnd();
        }
        io.FieldReadBlockEnd();
    }
    io.FieldReadEnd();
    return ok;
}

void FbxWriteReferences(FbxIOBinaryWriter& w, FbxDocument* document, FbxReferenceNameTable& table,
                        const std::string& output_path, bool fbx6, const std::function<int64_t(const FbxObject*)>& id) {
    table.Clear();
    w.BeginRecord("References");
    FbxArray<FbxDocument*> documents;
    if (document) document->GetReferencedDocuments(documents);
    const std::string folder = FbxPathUtils::GetFolderName(output_path.c_str()).Buffer();
    for (int i = 0; i < documents.GetCount(); i++) {
        FbxDocument* d = documents.GetAt(i);
        FbxDocumentInfo* info = d->GetDocumentInfo();
        const FbxString url = info ? info->SrcDocumentUrl.Get() : FbxString();
        if (url.IsEmpty()) continue;
        FbxString path = FbxPathUtils::GetFullPath(url.Buffer());
        if (!folder.empty()) path = FbxPathUtils::GetRelativeFilePath(folder.c_str(), path.Buffer());
        w.BeginRecord("FilePathUrl");
        w.ValueS(path.Buffer());
        const char* type =
            d->GetClassId() == FbxLibrary::ClassId ? "Library" : d->GetClassId().GetFbxFileTypeName(true);
        w.BeginRecord("ObjectType");
        w.ValueS(type ? type : "");
        w.EndRecord(false);
        FbxArray<FbxDocument*> chain;
        d->GetDocumentChain(chain, true);
        WriteDocumentPath(w, chain, fbx6);
        w.EndRecord(true);
    }
    int counter = 1;
    for (int i = 0; i < documents.GetCount(); i++) {
        FbxDocument* d = documents.GetAt(i);
        FbxArray<FbxDocument*> chain;
        d->GetDocumentChain(chain, true);
        const bool internal = OnChain(document, chain);
        FbxArray<FbxObject*> targets;
        document->GetReferencedObjects(d, targets);
        for (int k = 0; k < targets.GetCount(); k++) {
            FbxObject* target = targets.GetAt(k);
            const std::string name = "Reference_" + std::to_string(counter++);
            table.AddReference(target, name.c_str());
            w.BeginRecord("Reference");
            w.ValueS(name.c_str());
            w.ValueS(internal ? "Internal" : "External");
            w.BeginRecord("Object");
            if (!fbx6 && internal) w.ValueL(id(target));
            w.ValueS(FbxReferenceObjectName(target).c_str());
            w.EndRecord(fbx6);
            WriteDocumentPath(w, chain, fbx6);
            w.EndRecord(true);
        }
    }
    w.EndRecord(true);
}

}  // namespace fbxsdk
