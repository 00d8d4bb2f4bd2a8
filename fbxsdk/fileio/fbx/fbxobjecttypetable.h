#pragma once
// What the FBX 7 writer knows of the objects it writes before it writes
// them: the object type table behind "Definitions" (one entry per FBX type
// name, in the order the types were first met, with its count), the
// reference depth of an object, and the collectors that gather the objects
// of one class from a document and the documents inside it, ordered so that
// an object comes after the object it is an instance of.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fbxsdk/core/fbxobject.h"

namespace fbxsdk {

class FbxDocument;
class FbxNode;

class FbxObjectTypeTable {
public:
    struct Entry {
        // The class of the first object counted under the name.
        FbxClassId class_id;
        std::string name;
        // The first object's class is its own compiled class (not one
        // registered at run time on a base's allocator).
        bool built_in = true;
        int count = 0;
        // Set for the types that the generic object writer writes (header
        // and properties only); cleared for those with a writer of their own.
        bool generic = true;
        // "Definitions" gives the type a property template.
        bool use_template = true;
        // An object of the class holding its defaults while the template and
        // the objects are written; the writer makes and destroys it.
        FbxObject* defaults = nullptr;
    };

    // False for an empty name; otherwise one more object of the type (a new
    // entry at the end for a name not met before).
    bool AddType(const char* name, const FbxClassId& class_id, bool built_in);
    // AddType with the FBX type name of the object's class (or of the
    // nearest ancestor that has one); false when none has.
    bool AddObject(const FbxObject& object);
    // An entry counted elsewhere, its count added to the total as it is (a
    // name met before gets the count added to its entry).
    void AddEntry(const Entry& entry);
    Entry* Find(const char* name);
    const Entry* Find(const char* name) const;
    int GetTotalCount() const { return total_; }
    int GetTypeCount() const { return (int)entries_.size(); }
    Entry& GetType(int i) { return *entries_[(size_t)i]; }
    const Entry& GetType(int i) const { return *entries_[(size_t)i]; }
    // Moves the entry of that name to the position given (the types that
    // lead a list); nothing when there is no such entry.
    void MoveType(const char* name, int position);
    // Sets the generic and template flags by class (see the writer's
    // marking of template types).
    void MarkTemplateTypes();
    void Clear();

private:
    std::vector<std::unique_ptr<Entry>> entries_;
    std::map<std::string, Entry*> by_name_;
    int total_ = 0;
};

// The FBX layouts, as the writers' class tables tell them apart.
enum class FbxWriterLayout { eFbx6, eFbx7 };
// True when the layout's writer has a writer of its own for objects of the
// class (or of a class it derives from); false for the other classes, whose
// objects the generic writer writes (header and properties only), and for
// the exclusive collections (display layers), written by the generic writer
// though their base class has a writer.
bool FbxHasOwnObjectWriter(const FbxClassId& class_id, FbxWriterLayout layout);

// The number of steps from the object along its chain of referenced
// objects (0 for a null object and one that references nothing). A chain
// that comes back on itself stops at the first repeat.
int FbxGetReferenceDepth(const FbxObject* object);

// Objects with their reference depth, kept sorted by depth; objects of
// equal depth stay in the order they were added.
struct FbxObjectDepthRecord {
    FbxObject* object;
    int depth;
};
class FbxObjectDepthList {
public:
    void Insert(FbxObject* object, int depth);
    int GetCount() const { return (int)records_.size(); }
    FbxObject* GetAt(int i) const { return records_[(size_t)i].object; }
    int GetDepthAt(int i) const { return records_[(size_t)i].depth; }
    std::vector<FbxObject*> Objects() const;
    void Clear() { records_.clear(); }

private:
    std::vector<FbxObjectDepthRecord> records_;
};

// Every object of the class (derived classes included) among the sources of
// the document, then those of each document inside it in source order,
// depth first. Objects met twice are listed twice. Nothing for a null
// document.
void FbxCollectObjectsByDepth(const FbxClassId& class_id, FbxDocument* document, FbxObjectDepthList& list);
// The same for nodes, leaving the excluded node out wherever it is met.
void FbxCollectNodesByDepth(FbxDocument* document, FbxObjectDepthList& list, const FbxNode* excluded);
// The savable objects whose type has an entry of the table marked generic;
// nothing without a table.
void FbxCollectGenericObjectsByDepth(FbxDocument* document, FbxObjectDepthList& list, const FbxObjectTypeTable* table);

}  // namespace fbxsdk
