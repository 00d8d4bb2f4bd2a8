#pragma once
// Document references of FBX files: the "References" section, which names
// the objects of other documents that objects of the file are instances of
// ("ReferenceTo" in their record headers) and the files those documents
// were saved in. Written from the instance links of the objects, read into
// an external reference list that is resolved against the documents the
// manager holds.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

class FbxDocument;
class FbxIO;
class FbxIOBinaryWriter;
class FbxObject;
class FbxStatus;

class FbxExternalReferenceList {
public:
    struct Entry {
        // From the file: the reference is "External". After resolution: the
        // object lies under another root document (or in a library).
        bool external = false;
        // As the file says: only these are looked for in other documents.
        bool from_file_external = false;
        FbxString reference_name;
        FbxString object_name;    // with its name-space prefix ("Model::Cube")
        FbxString document_name;  // the first document of the path
        FbxString document_path;  // the documents from the root, joined by "::"
        FbxObject* object = nullptr;
        int64_t object_id = -1;  // internal references only
    };
    FbxExternalReferenceList() = default;
    FbxExternalReferenceList(const FbxExternalReferenceList&) = delete;
    FbxExternalReferenceList& operator=(const FbxExternalReferenceList&) = delete;

    // Answers the index of the new entry.
    int Add(bool external, const char* reference_name, const char* object_name, const char* document_name,
            const char* document_path, int64_t object_id = -1);
    int GetCount() const { return (int)entries_.size(); }
    const Entry* GetEntry(int i) const { return i >= 0 && i < GetCount() ? entries_[(size_t)i].get() : nullptr; }
    // The first entry of that reference name.
    bool Find(const char* reference_name, FbxString& object_name, FbxObject*& object, int64_t& object_id,
              bool& external) const;
    // Whether an entry marked external has exactly this document path.
    bool HasResolvedExternal(const char* document_path) const;
    // False as soon as an entry marked external has no object.
    bool AllResolved() const;
    // Gives every entry naming an object of `other` (or of its
    // sub-documents) by document path and prefixed name that object; those
    // entries are external when `library` is set or the two documents have
    // different root documents.
    void Resolve(FbxDocument* reader, FbxDocument* other, bool library);

private:
    std::vector<std::unique_ptr<Entry>> entries_;
};

// The reference names of one write: the objects the written document's
// objects are instances of, each under "Reference_<n>".
class FbxReferenceNameTable {
public:
    // Appends a record; an object named twice keeps its first name.
    void AddReference(const FbxObject* object, const char* name) { names_.emplace_back(object, name ? name : ""); }
    // Null when the object has no reference name.
    const char* GetReferenceName(const FbxObject* object) const;
    // The object's first name into `name`; false when it has none.
    bool GetReferenceName(const FbxObject* object, FbxString& name) const;
    int GetCount() const { return (int)names_.size(); }
    void Clear() { names_.clear(); }

private:
    std::vector<std::pair<const FbxObject*, std::string>> names_;
};

// The name an object is written under and referred to by: the prefix of
// its class (or of the nearest base with one), else its FBX type name and
// "::", then its name.
std::string FbxReferenceObjectName(const FbxObject* object);

// Reads the "References" section of the current block into the list. The
// document's handlers of FbxEventReferencedDocument hear of each referenced
// file: in FBX 7 files of those an external reference names, in FBX 6 files
// of all. Always true: missing fields take their defaults.
bool FbxReadReferences(FbxIO& io, FbxDocument* document, FbxExternalReferenceList& list, bool fbx6);

// Resolves the list against the other documents of the document's manager;
// false when an entry that must resolve stays unresolved.
bool FbxResolveReferences(FbxDocument* document, FbxExternalReferenceList& list);

// What the "Documents" reader asks of the reader it serves: to enter an id
// for an object, to know an id's object, to read a document's properties
// (the "Properties70" of the current block) and to bind a root node id not
// yet known to a document's root node.
struct FbxDocumentsReading {
    std::function<void(int64_t, FbxObject*)> register_id;
    std::function<FbxObject*(int64_t)> find_id;
    std::function<void(FbxDocument&)> read_properties;
    std::function<void(FbxDocument&, int64_t)> bind_root_node;
    // A document described after the first: (class name, name, whether it
    // has a root node); null when none could be made.
    std::function<FbxDocument*(const char*, const char*, bool)> create_sub_document;
};

// Reads the "Documents" section: the first description is the target's
// own; each further one becomes a document inside the target (of the class
// the file names, else a scene when it has a root node, else a document),
// which the connections may then move under another. A root node id is
// bound to the scene's root node, or to a node "RootNode" made in a plain
// document. True without the section; false with status 7 "File is
// corrupted: '<file>'" when its "Count" is not positive.
bool FbxReadDocuments(FbxIO& io, FbxDocument& target, const FbxDocumentsReading& reading, FbxStatus* status,
                      const char* file_name);

// Writes the "References" section of the document and fills the table.
// `id` gives an object's identifier in the file (FBX 7 internal
// references); `output_path` is the file written (empty for memory), which
// the referenced files' paths are made relative to.
void FbxWriteReferences(FbxIOBinaryWriter& w, FbxDocument* document, FbxReferenceNameTable& table,
                        const std::string& output_path, bool fbx6, const std::function<int64_t(const FbxObject*)>& id);

}  // namespace fbxsdk
