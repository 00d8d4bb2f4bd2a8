#pragma once
// Translation tables read from XLIFF files: one dictionary per language,
// each holding its entries (keyed by id, or by source text) over a pool of
// interned strings, behind the manager's lock.
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "fbxsdk/core/fbxcore.h"

struct _xmlNode;

namespace fbxsdk {

class FbxXliffLock {
public:
    explicit FbxXliffLock(bool enter = false) {
        if (enter) Enter();
    }
    FbxXliffLock(const FbxXliffLock&) = delete;
    FbxXliffLock& operator=(const FbxXliffLock&) = delete;
    void Enter() { mutex_.lock(); }
    void Leave() { mutex_.unlock(); }

private:
    std::mutex mutex_;
};

class FbxXliffDictionary {
public:
    struct Entry {
        const char* mId = nullptr;
        const char* mSource = nullptr;
        const char* mTarget = nullptr;
    };
    static FbxXliffDictionary* Create(const char* language);
    void Destroy() { delete this; }
    const char* GetLanguage() const { return language_.Buffer(); }
    // The pooled copy of a text (the same pointer for equal texts); null
    // for a null text.
    const char* Intern(const char* text);
    // Keyed by the id, or by the source when there is no id; a later entry
    // of a key replaces the earlier. Entries without target or key are
    // ignored.
    void AddEntry(const char* id, const char* source, const char* target);
    const Entry* Find(const char* key) const;
    // Forgets every entry and pooled string.
    void Clear() {
        entries_.clear();
        pool_.clear();
    }
    int GetEntryCount() const { return (int)entries_.size(); }
    int GetPoolSize() const { return (int)pool_.size(); }

private:
    explicit FbxXliffDictionary(const char* language) : language_(language) {}
    FbxString language_;
    std::set<std::string> pool_;
    std::map<std::string, Entry> entries_;
};

class FbxXliffManager {
public:
    static FbxXliffManager* Create();
    // Destroys the manager and its dictionaries and nulls the pointer.
    static void Destroy(FbxXliffManager*& manager);
    // The dictionary slot of a language (names compared ignoring case); a
    // new slot holds null.
    FbxXliffDictionary*& FindOrAddLanguage(const char* language);
    // Reads an XLIFF file: every "trans-unit" of a "file" goes to the
    // dictionary of the file's "target-language" when its "target" names
    // that language in "xml:lang" or names none. False with a status for a
    // file that cannot be read as XML.
    bool Load(const char* path, FbxStatus* status = nullptr);
    // The target text of a key in a language, or null.
    const char* Translate(const char* language, const char* key);
    const char* GetExtension() const { return extension_.Buffer(); }
    FbxXliffLock& GetLock() { return lock_; }

private:
    FbxXliffManager() = default;
    ~FbxXliffManager();
    struct NoCase {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    FbxXliffLock lock_;
    FbxString extension_ = "xlf";
    std::map<std::string, FbxXliffDictionary*, NoCase> languages_;
};

// Calls the visitor on the element and, when it answers true, walks each
// child element in order, depth first.
void FbxXmlWalk(_xmlNode* element, bool (*visitor)(_xmlNode* element, void* data), void* data);

}  // namespace fbxsdk
