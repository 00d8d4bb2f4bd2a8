#include "fbxsdk/fileio/fbxlanguagecatalog.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <strings.h>
#include <sys/stat.h>

#include <climits>
#include <cstring>

#include "fbxsdk/fileio/fbxfolder.h"
#include "fbxsdk/utils/fbxpathutils.h"
#include "fbxsdk/utils/fbxxliff.h"

namespace fbxsdk {

namespace {
bool NameIs(const xmlNode* node, const char* name) { return node->name && !strcasecmp((const char*)node->name, name); }

std::string Attribute(const xmlNode* node, const char* name, const char* ns = nullptr) {
    xmlChar* v =
        ns ? xmlGetNsProp(node, (const xmlChar*)name, (const xmlChar*)ns) : xmlGetProp(node, (const xmlChar*)name);
    std::string s = v ? (const char*)v : "";
    if (v) xmlFree(v);
    return s;
}

bool HasAttribute(const xmlNode* node, const char* name) { return xmlHasProp(node, (const xmlChar*)name) != nullptr; }

// The language of a "source" or "target" element ("xml:lang").
std::string Lang(const xmlNode* node) { return Attribute(node, "lang", (const char*)XML_XML_NAMESPACE); }

const char* FirstText(const xmlNode* node) {
    const xmlNode* c = node->children;
    return c && c->type == XML_TEXT_NODE && c->content ? (const char*)c->content : nullptr;
}

struct WalkState {
    FbxLanguageDictionary* dictionary;
    std::string id, source;
};

// One element; false for a "file" of other languages, whose subtree is
// skipped.
bool VisitXliffElement(xmlNode* node, void* data) {
    WalkState& state = *static_cast<WalkState*>(data);
    if (NameIs(node, "file")) {
        if (!HasAttribute(node, "source-language") || strcasecmp(Attribute(node, "source-language").c_str(), "en"))
            return false;
        const std::string target = Attribute(node, "target-language");
        return target.empty() || !strcasecmp(target.c_str(), state.dictionary->GetLanguageCode());
    }
    if (NameIs(node, "trans-unit")) {
        state.id = Attribute(node, "id");
    } else if (NameIs(node, "source")) {
        const std::string lang = Lang(node);
        if (lang.empty() || !strcasecmp(lang.c_str(), "en")) {
            if (const char* text = FirstText(node)) state.source = text;
        } else {
            state.source.clear();
        }
    } else if (NameIs(node, "target")) {
        if (state.id.empty() && state.source.empty()) return true;
        const std::string lang = Lang(node);
        if (lang.empty() || !strcasecmp(lang.c_str(), state.dictionary->GetLanguageCode()))
            if (const char* text = FirstText(node))
                state.dictionary->AddEntry(state.id.c_str(), state.source.c_str(), text);
    }
    return true;
}

}  // namespace

namespace {
// Nothing is fetched from the network and no entity is expanded while
// reading a translation file.
constexpr int kXliffParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

bool WalkDocument(FbxLanguageDictionary* dictionary, xmlDoc* doc) {
    if (!doc) return false;
    WalkState state{dictionary, {}, {}};
    // The parser nests documents no deeper than 256 elements.
    FbxXmlWalk(xmlDocGetRootElement(doc), &VisitXliffElement, &state);
    xmlFreeDoc(doc);
    return true;
}
}  // namespace

bool ParseXliffFile(FbxLanguageDictionary* dictionary, const char* path) {
    struct stat st {};
    if (!dictionary || !path || stat(path, &st) != 0) return false;
    return WalkDocument(dictionary, xmlReadFile(path, nullptr, kXliffParseOptions));
}

bool FbxParseXliffText(FbxLanguageDictionary* dictionary, const char* text, size_t size) {
    if (!dictionary || !text || size == 0 || size > (size_t)INT_MAX) return false;
    return WalkDocument(dictionary, xmlReadMemory(text, (int)size, "translation.xlf", nullptr, kXliffParseOptions));
}

std::unique_ptr<FbxLanguageDictionary> CreateLanguageDictionary(const char* language) {
    return std::make_unique<FbxLanguageDictionary>(language);
}

std::unique_ptr<FbxLanguageDictionary> LoadLanguageDictionary(const char* language, const char* path) {
    auto dictionary = CreateLanguageDictionary(language);
    if (!ParseXliffFile(dictionary.get(), path)) return nullptr;
    return dictionary;
}

bool FbxLanguageCatalog::NoCase::operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

void FbxLanguageCatalog::SetFolder(const char* folder) {
    std::lock_guard<FbxMutex> guard(lock_);
    if (folder && *folder) folder_ = folder;
}

void FbxLanguageCatalog::SetPrefix(const char* prefix) {
    std::lock_guard<FbxMutex> guard(lock_);
    if (prefix && *prefix) prefix_ = prefix;
}

FbxString FbxLanguageCatalog::GetPrefix() const {
    std::lock_guard<FbxMutex> guard(lock_);
    return prefix_;
}

FbxString FbxLanguageCatalog::BuildFilePath(const char* language) const {
    std::lock_guard<FbxMutex> guard(lock_);
    const std::string name =
        std::string(prefix_.Buffer()) + "-" + (language ? language : "") + "." + extension_.Buffer();
    if (folder_.IsEmpty()) return FbxString(name);
    return FbxPathUtils::JoinPath(folder_.Buffer(), name.c_str(), true);
}

void FbxLanguageCatalog::EnsureScanned() {
    // Once scanned, a catalogue stays so until cleared: no lock to learn it.
    if (scanned_.load(std::memory_order_acquire)) return;
    std::lock_guard<FbxMutex> guard(lock_);
    if (scanned_.load(std::memory_order_relaxed)) return;
    const std::string prefix = prefix_.Buffer();
    if (languages_.size() <= 1 && !prefix.empty()) {
        FbxDirectoryIterator it;
        const std::string ext = std::string(".") + extension_.Buffer();
        if (it.Open(folder_.IsEmpty() ? "./" : folder_.Buffer())) do {
                const std::string name = it.GetName();
                if (name.size() <= prefix.size() + ext.size() ||
                    strncasecmp(name.c_str(), prefix.c_str(), prefix.size()))
                    continue;
                if (name.compare(name.size() - ext.size(), ext.size(), ext) != 0) continue;
                const std::string code = name.substr(prefix.size() + 1, name.size() - ext.size() - prefix.size() - 1);
                if (!code.empty()) languages_.emplace(code, nullptr);
            } while (it.Next());
    }
    scanned_.store(true, std::memory_order_release);
    // The lock is recursive: the look-up takes it again.
    if (!default_) default_ = GetDictionary("en");
}

FbxLanguageDictionary* FbxLanguageCatalog::GetDictionary(const char* language) {
    if (!language || !*language) return nullptr;
    EnsureScanned();
    std::lock_guard<FbxMutex> guard(lock_);
    auto it = languages_.find(language);
    if (it != languages_.end()) {
        if (!it->second) it->second = LoadLanguageDictionary(it->first.c_str(), BuildFilePath(language).Buffer());
        return it->second.get();
    }
    auto loaded = LoadLanguageDictionary(language, BuildFilePath(language).Buffer());
    if (!loaded) return nullptr;
    FbxLanguageDictionary* result = loaded.get();
    languages_.emplace(language, std::move(loaded));
    return result;
}

FbxLanguageDictionary* FbxLanguageCatalog::GetDefaultDictionary() {
    EnsureScanned();
    std::lock_guard<FbxMutex> guard(lock_);
    return default_;
}

std::set<std::string> FbxLanguageCatalog::GetLanguages() const {
    std::lock_guard<FbxMutex> guard(lock_);
    std::set<std::string> codes;
    for (const auto& [code, dictionary] : languages_) codes.insert(code);
    return codes;
}

void FbxLanguageCatalog::Clear() {
    std::lock_guard<FbxMutex> guard(lock_);
    languages_.clear();
    default_ = nullptr;
    scanned_.store(false, std::memory_order_release);
}

}  // namespace fbxsdk
