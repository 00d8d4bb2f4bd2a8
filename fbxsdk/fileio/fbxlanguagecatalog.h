#pragma once
// Translations of the SDK's texts from XLIFF files. A catalogue knows the
// languages whose files ("<prefix>-<language>.xlf") lie in one folder and
// loads each language's dictionary (identifier, or without one the English
// source text, to translation) on first use.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "fbxsdk/core/fbxcore.h"
#include "fbxsdk/fileio/fbxmessage.h"

namespace fbxsdk {

// The catalogue's lock: its scan may look a language up under it.
using FbxMutex = std::recursive_mutex;

// Reads an XLIFF file into a dictionary; false for a null dictionary and for
// a missing or unreadable file (an empty but readable one is true).
bool ParseXliffFile(FbxLanguageDictionary* dictionary, const char* path);
// The same from the text of a file held in memory; false for text that is
// not XML.
bool FbxParseXliffText(FbxLanguageDictionary* dictionary, const char* text, size_t size);
// An empty dictionary of a language.
std::unique_ptr<FbxLanguageDictionary> CreateLanguageDictionary(const char* language);
// A dictionary of a language from its file, or null.
std::unique_ptr<FbxLanguageDictionary> LoadLanguageDictionary(const char* language, const char* path);
inline bool FbxParseXliffFile(FbxLanguageDictionary* dictionary, const char* path) {
    return ParseXliffFile(dictionary, path);
}
inline std::unique_ptr<FbxLanguageDictionary> FbxLoadLanguageDictionary(const char* language, const char* path) {
    return LoadLanguageDictionary(language, path);
}

class FbxLanguageCatalog {
public:
    void SetFolder(const char* folder);
    void SetPrefix(const char* prefix);
    FbxString GetPrefix() const;
    // Finds the languages of the folder once.
    void EnsureScanned();
    // The dictionary of a language (its code compared ignoring case), loaded
    // when needed; null when it has no readable file.
    FbxLanguageDictionary* GetDictionary(const char* language);
    // English.
    FbxLanguageDictionary* GetDefaultDictionary();
    FbxString BuildFilePath(const char* language) const;
    // The languages known (scanned or loaded).
    std::set<std::string> GetLanguages() const;
    void Clear();

private:
    struct NoCase {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    mutable FbxMutex lock_;
    FbxString folder_, prefix_, extension_ = "xlf";
    std::atomic<bool> scanned_{false};
    std::map<std::string, std::unique_ptr<FbxLanguageDictionary>, NoCase> languages_;
    FbxLanguageDictionary* default_ = nullptr;
};

}  // namespace fbxsdk
