// XLIFF translation tables over libxml2.
#include "fbxsdk/utils/fbxxliff.h"

#include <cstring>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <strings.h>

namespace fbxsdk {

namespace {

bool Is(const xmlNode* n, const char* name) {
    return n && n->type == XML_ELEMENT_NODE && std::strcmp((const char*)n->name, name) == 0;
}

std::string Attribute(xmlNode* n, const char* name, const char* ns = nullptr) {
    xmlChar* v = ns ? xmlGetNsProp(n, (const xmlChar*)name, (const xmlChar*)ns) : xmlGetProp(n, (const xmlChar*)name);
    std::string out = v ? (const char*)v : "";
    if (v) xmlFree(v);
    return out;
}

std::string Text(xmlNode* n) {
    xmlChar* v = xmlNodeGetContent(n);
    std::string out = v ? (const char*)v : "";
    if (v) xmlFree(v);
    return out;
}

struct LoadState {
    FbxXliffManager* manager;
    FbxXliffDictionary* dictionary = nullptr;
    std::string language;
};

bool Visit(xmlNode* n, void* data) {
    auto& s = *static_cast<LoadState*>(data);
    if (Is(n, "file")) {
        s.language = Attribute(n, "target-language");
        s.dictionary = nullptr;
        if (!s.language.empty()) {
            FbxXliffDictionary*& slot = s.manager->FindOrAddLanguage(s.language.c_str());
            if (!slot) slot = FbxXliffDictionary::Create(s.language.c_str());
            s.dictionary = slot;
        }
        return true;
    }
    if (Is(n, "trans-unit")) {
        if (!s.dictionary) return false;
        const std::string id = Attribute(n, "id");
        std::string source;
        for (xmlNode* c = n->children; c; c = c->next)
            if (Is(c, "source")) source = Text(c);
        for (xmlNode* c = n->children; c; c = c->next) {
            if (!Is(c, "target")) continue;
            const std::string lang = Attribute(c, "lang", (const char*)XML_XML_NAMESPACE);
            if (!lang.empty() && strcasecmp(lang.c_str(), s.language.c_str()) != 0) continue;
            const std::string target = Text(c);
            s.dictionary->AddEntry(id.c_str(), source.c_str(), target.c_str());
        }
        return false;
    }
    return true;
}

}  // namespace

void FbxXmlWalk(xmlNode* element, bool (*visitor)(xmlNode*, void*), void* data) {
    if (!element || !visitor || !visitor(element, data)) return;
    for (xmlNode* c = element->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) FbxXmlWalk(c, visitor, data);
}

FbxXliffDictionary* FbxXliffDictionary::Create(const char* language) {
    return new FbxXliffDictionary(language ? language : "");
}

const char* FbxXliffDictionary::Intern(const char* text) {
    if (!text) return nullptr;
    return pool_.insert(text).first->c_str();
}

void FbxXliffDictionary::AddEntry(const char* id, const char* source, const char* target) {
    const char* t = Intern(target);
    if (!t) return;
    const bool has_id = id && *id, has_source = source && *source;
    const char* i = has_id ? Intern(id) : nullptr;
    const char* s = has_source ? Intern(source) : nullptr;
    const char* key = has_id ? i : s;
    if (!key) return;
    Entry& e = entries_[key];
    e.mId = i;
    e.mSource = s;
    e.mTarget = t;
}

const FbxXliffDictionary::Entry* FbxXliffDictionary::Find(const char* key) const {
    if (!key) return nullptr;
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

bool FbxXliffManager::NoCase::operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

FbxXliffManager* FbxXliffManager::Create() { return new FbxXliffManager(); }

void FbxXliffManager::Destroy(FbxXliffManager*& manager) {
    delete manager;
    manager = nullptr;
}

FbxXliffManager::~FbxXliffManager() {
    for (auto& [name, dictionary] : languages_)
        if (dictionary) dictionary->Destroy();
}

FbxXliffDictionary*& FbxXliffManager::FindOrAddLanguage(const char* language) {
    return languages_[language ? language : ""];
}

bool FbxXliffManager::Load(const char* path, FbxStatus* status) {
    lock_.Enter();
    // No network access and no entity expansion: a translation file cannot
    // make the reader fetch or read anything else.
    xmlDoc* doc =
        path ? xmlReadFile(path, nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING) : nullptr;
    if (!doc) {
        lock_.Leave();
        if (status) status->SetCode(FbxStatus::eFailure, "Cannot read the translation file");
        return false;
    }
    LoadState state{this, nullptr, {}};
    FbxXmlWalk(xmlDocGetRootElement(doc), &Visit, &state);
    xmlFreeDoc(doc);
    lock_.Leave();
    if (status) status->Clear();
    return true;
}

const char* FbxXliffManager::Translate(const char* language, const char* key) {
    lock_.Enter();
    const char* out = nullptr;
    auto it = languages_.find(language ? language : "");
    if (it != languages_.end() && it->second)
        if (const FbxXliffDictionary::Entry* e = it->second->Find(key)) out = e->mTarget;
    lock_.Leave();
    return out;
}

}  // namespace fbxsdk
