#pragma once
// Translation stores: the XLIFF translation files ("<prefix>-<language>.xlf")
// of one prefix in one folder, read through a language catalogue whose
// default (English) dictionary translates the texts. A manager keeps a list
// of stores that the generic object translation asks in order.
#include <memory>
#include <mutex>

#include "fbxsdk/core/fbxcore.h"
#include "fbxsdk/fileio/fbxlanguagecatalog.h"
#include "fbxsdk/fileio/fbxmessage.h"

namespace fbxsdk {

class FbxManager;

class FbxLocalizationStore {
public:
    FbxLocalizationStore() = default;
    FbxLocalizationStore(const FbxLocalizationStore&) = delete;
    FbxLocalizationStore& operator=(const FbxLocalizationStore&) = delete;

    const char* GetPrefix() const { return prefix_.Buffer(); }
    // Null or empty texts are ignored.
    void SetPrefix(const char* prefix);
    const char* GetFolder() const { return folder_.Buffer(); }
    void SetFolder(const char* folder);
    const char* GetExtension() const { return "xlf"; }
    // Reads the translation file of the folder for the prefix; false when
    // there is none or it is not an XLIFF file (the store is then empty).
    bool Load();
    // The translations, loaded first when needed.
    const FbxLanguageDictionary* GetTranslator();
    // The language whose file was loaded ("" before loading).
    const char* GetLanguage() const { return language_.c_str(); }

    // The manager's list of stores.
    static void Register(FbxManager* manager, FbxLocalizationStore* store);
    static void Unregister(FbxManager* manager, FbxLocalizationStore* store);
    static int GetRegisteredCount(const FbxManager* manager);
    // The first translation any of the manager's stores knows; else the
    // fallback when given, else the id.
    static const char* Localize(FbxManager* manager, const char* id, const char* fallback);
    // Forgets a manager's list (it is going away).
    static void ForgetManager(const FbxManager* manager);

    // Parses the XLIFF text of one file into a dictionary by the language
    // catalogue's rules: a unit's "target" under its id (or its source when
    // it has no id); a unit without a target adds nothing.
    static bool ParseXliff(const char* text, size_t size, FbxLanguageDictionary& out);

private:
    std::mutex lock_;
    FbxString prefix_, folder_;
    std::string language_;
    // The files are read through a language catalogue, which owns the
    // dictionaries; without a file the translator is an empty dictionary.
    std::unique_ptr<FbxLanguageCatalog> catalog_;
    std::unique_ptr<FbxLanguageDictionary> empty_;
    const FbxLanguageDictionary* translator_ = nullptr;
    bool loaded_ = false;
};

}  // namespace fbxsdk
