#include "fbxsdk/utils/fbxlocalization.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "fbxsdk/utils/fbxpathutils.h"

namespace fbxsdk {

namespace {
// Translation files are small; a larger one is not read.
constexpr std::streamoff kMaxFileSize = 16 << 20;

std::mutex g_stores_lock;
std::map<const FbxManager*, std::vector<FbxLocalizationStore*>>& Stores() {
    static std::map<const FbxManager*, std::vector<FbxLocalizationStore*>> stores;
    return stores;
}

// The user's language: the first two letters of the locale in force.
std::string UserLanguage() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (!v || !*v) continue;
        std::string s(v);
        s = s.substr(0, s.find_first_of("_.@"));
        if (s == "C" || s == "POSIX" || s.size() < 2) break;
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return (char)std::tolower(c); });
        return s;
    }
    return "en";
}

bool ReadSmallFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size < 0 || size > kMaxFileSize) return false;
    out.resize((size_t)size);
    in.seekg(0);
    return (bool)in.read(out.data(), size);
}

std::string TextOf(xmlNode* node) {
    xmlChar* t = xmlNodeGetContent(node);
    std::string s = t ? (const char*)t : "";
    xmlFree(t);
    return s;
}

void CollectUnits(xmlNode* node, FbxLanguageDictionary& out, int depth) {
    if (depth > 64) return;  // no real file nests this deep
    for (xmlNode* n = node; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        if (!std::strcmp((const char*)n->name, "trans-unit")) {
            xmlChar* id = xmlGetProp(n, (const xmlChar*)"id");
            std::string source, target;
            bool has_target = false;
            for (xmlNode* c = n->children; c; c = c->next) {
                if (c->type != XML_ELEMENT_NODE) continue;
                if (!std::strcmp((const char*)c->name, "source")) source = TextOf(c);
                if (!std::strcmp((const char*)c->name, "target")) {
                    target = TextOf(c);
                    has_target = true;
                }
            }
            out.AddEntry(id ? (const char*)id : "", source.c_str(), has_target ? target.c_str() : source.c_str());
            xmlFree(id);
        } else {
            CollectUnits(n->children, out, depth + 1);
        }
    }
}
}  // namespace

void FbxLocalizationStore::SetPrefix(const char* prefix) {
    if (!prefix || !*prefix) return;
    std::lock_guard<std::mutex> g(lock_);
    prefix_ = prefix;
}

void FbxLocalizationStore::SetFolder(const char* folder) {
    if (!folder || !*folder) return;
    std::lock_guard<std::mutex> g(lock_);
    folder_ = folder;
}

bool FbxLocalizationStore::ParseXliff(const char* text, size_t size, FbxLanguageDictionary& out) {
    if (!text || size > (size_t)kMaxFileSize) return false;
    // No network, no entity expansion: a translation file is plain data.
    xmlDoc* doc = xmlReadMemory(text, (int)size, "translation.xlf", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) return false;
    xmlNode* root = xmlDocGetRootElement(doc);
    const bool ok = root && !std::strcmp((const char*)root->name, "xliff");
    if (ok) CollectUnits(root->children, out, 0);
    xmlFreeDoc(doc);
    return ok;
}

bool FbxLocalizationStore::Load() {
    std::lock_guard<std::mutex> g(lock_);
    loaded_ = true;
    const std::string wanted = UserLanguage();
    translator_ = std::make_unique<FbxLanguageDictionary>(wanted.c_str());
    language_.clear();
    if (prefix_.IsEmpty()) return false;
    // "MyLib" and "MyLib-" both name the files MyLib-<language>.xlf.
    std::string stem = prefix_.Std();
    if (stem.back() != '-') stem += '-';
    for (const std::string& language : {wanted, std::string("en")}) {
        const FbxString path =
            FbxPathUtils::Bind(folder_.IsEmpty() ? "." : folder_.Buffer(), (stem + language + ".xlf").c_str());
        std::string text;
        if (!ReadSmallFile(path.Std(), text)) continue;
        auto dictionary = std::make_unique<FbxLanguageDictionary>(language.c_str());
        if (!ParseXliff(text.data(), text.size(), *dictionary)) continue;
        translator_ = std::move(dictionary);
        language_ = language;
        return true;
    }
    return false;
}

const FbxLanguageDictionary* FbxLocalizationStore::GetTranslator() {
    bool loaded;
    {
        std::lock_guard<std::mutex> g(lock_);
        loaded = loaded_;
    }
    if (!loaded) Load();
    std::lock_guard<std::mutex> g(lock_);
    return translator_.get();
}

void FbxLocalizationStore::Register(FbxManager* manager, FbxLocalizationStore* store) {
    if (!manager || !store) return;
    std::lock_guard<std::mutex> g(g_stores_lock);
    Stores()[manager].push_back(store);
}

void FbxLocalizationStore::Unregister(FbxManager* manager, FbxLocalizationStore* store) {
    std::lock_guard<std::mutex> g(g_stores_lock);
    auto it = Stores().find(manager);
    if (it == Stores().end()) return;
    auto& list = it->second;
    auto s = std::find(list.begin(), list.end(), store);
    if (s != list.end()) list.erase(s);
    if (list.empty()) Stores().erase(it);
}

int FbxLocalizationStore::GetRegisteredCount(const FbxManager* manager) {
    std::lock_guard<std::mutex> g(g_stores_lock);
    auto it = Stores().find(manager);
    return it == Stores().end() ? 0 : (int)it->second.size();
}

void FbxLocalizationStore::ForgetManager(const FbxManager* manager) {
    std::lock_guard<std::mutex> g(g_stores_lock);
    Stores().erase(manager);
}

const char* FbxLocalizationStore::Localize(FbxManager* manager, const char* id, const char* fallback) {
    std::vector<FbxLocalizationStore*> list;
    {
        std::lock_guard<std::mutex> g(g_stores_lock);
        auto it = Stores().find(manager);
        if (it != Stores().end()) list = it->second;
    }
    if (id && *id)
        for (FbxLocalizationStore* store : list)
            if (const FbxLanguageDictionary* t = store->GetTranslator(); t && t->Contains(id)) return t->Lookup(id);
    return fallback ? fallback : id;
}

}  // namespace fbxsdk
