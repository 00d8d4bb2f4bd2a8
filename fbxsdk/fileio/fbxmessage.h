#pragma once
// Messages, log messages and the manager's message emitter, and the
// language dictionary their formatting translates through.
#include <map>
#include <string>
#include <vector>

#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

// One language's translations: identifier (or source text) to translation.
class FbxXliffDictionary;

// The translations of one language: an XLIFF table (entries over a pool of
// interned strings).
class FbxLanguageDictionary {
public:
    explicit FbxLanguageDictionary(const char* language_code);
    ~FbxLanguageDictionary();
    FbxLanguageDictionary(const FbxLanguageDictionary&) = delete;
    FbxLanguageDictionary& operator=(const FbxLanguageDictionary&) = delete;
    const char* GetLanguageCode() const { return code_.c_str(); }
    // A null translation is ignored; the key is the identifier when not
    // empty, else the source when not empty; an existing key is overwritten.
    void AddEntry(const char* identifier, const char* source, const char* translation);
    // The translation of a key, else the fallback when not null, else the key.
    const char* Lookup(const char* key, const char* fallback = nullptr) const;
    bool Contains(const char* key) const;
    // The translation stored under the key, or null.
    const char* FindTranslation(const char* key) const;
    void ClearEntries();
    int GetEntryCount() const;

private:
    std::string code_;
    FbxXliffDictionary* table_;
};

class FbxMessage {
public:
    explicit FbxMessage(const char* category);
    virtual ~FbxMessage() = default;
    static void Destroy(FbxMessage* message) { delete message; }
    virtual void GetClassName(FbxString& out) const { out = "FbxMessage"; }
    // The first value set for a key wins; a null value counts as empty.
    FbxMessage& SetField(const char* key, const char* value);
    bool GetField(const char* key, FbxString& out) const;
    int GetFieldCount() const { return (int)fields_.size(); }

private:
    std::map<std::string, std::string> fields_;  // values kept base64-encoded with their zero byte
};

class FbxLogMsg : public FbxMessage {
public:
    explicit FbxLogMsg(const char* category) : FbxMessage(category) {}
    void GetClassName(FbxString& out) const override { out = "FbxLogMsg"; }
    // Expands the raw text's {key} placeholders into the buffer; false when
    // there is nothing to format or the text was cut.
    virtual bool Format(char* buffer, int size, const FbxLanguageDictionary* dictionary = nullptr) const;
    virtual const char* GetLevelTag() const;
};

FbxLogMsg* CreateErrorLogMessage(const char* raw_text, const char* identifier);

// The process-wide log categories (category name to level tag).
void FbxRegisterLogCategories();
void FbxUnregisterLogCategories();
const char* FbxFindLogCategoryTag(const char* category);

class FbxMessageListener {
public:
    virtual ~FbxMessageListener() = default;
    virtual void HandleMessage(FbxMessage* message) = 0;
};

class FbxMessageEmitter {
public:
    virtual ~FbxMessageEmitter() = default;
    virtual void AddListener(FbxMessageListener* listener) { listeners_.push_back(listener); }
    virtual void RemoveListener(FbxMessageListener* listener);
    virtual int GetListenerCount() const { return (int)listeners_.size(); }
    virtual FbxMessageListener* GetListener(int i) const {
        return i >= 0 && i < GetListenerCount() ? listeners_[i] : nullptr;
    }
    virtual void EmitAndRelease(FbxMessage* message);
    virtual void Emit(FbxMessage* message);

private:
    std::vector<FbxMessageListener*> listeners_;
};

}  // namespace fbxsdk
