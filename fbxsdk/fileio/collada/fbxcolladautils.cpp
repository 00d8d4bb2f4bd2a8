#include "fbxsdk/fileio/collada/fbxcolladautils.h"

#include <libxml/parser.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "fbxsdk/core/fbxobject.h"
#include "fbxsdk/fileio/fbxformatplugin.h"
#include "fbxsdk/fileio/common/fbxnumberparse.h"
#include "fbxsdk/fileio/fbxrenaming.h"
#include "fbxsdk/scene/fbxlayer.h"

namespace fbxsdk {

namespace {
bool NameIs(const xmlNode* n, const char* tag) {
    return n && n->type == XML_ELEMENT_NODE && n->name && tag && std::strcmp((const char*)n->name, tag) == 0;
}
}  // namespace

xmlNode* ColladaFindChildElement(const xmlNode* parent, const char* tag, const xmlNode* preceding) {
    if (!parent) return nullptr;
    for (const xmlNode* n = preceding ? preceding->next : parent->children; n; n = n->next)
        if (NameIs(n, tag)) return const_cast<xmlNode*>(n);
    return nullptr;
}

xmlNode* ColladaFindChildByAttribute(const xmlNode* parent, const char* attribute, const char* value,
                                     const char* default_text) {
    if (!parent) return nullptr;
    for (const xmlNode* n = parent->children; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        const std::string v = ColladaHasAttribute(n, attribute) ? ColladaGetAttribute(n, attribute).Std()
                                                                : std::string(default_text ? default_text : "");
        if (v == (value ? value : "")) return const_cast<xmlNode*>(n);
    }
    return nullptr;
}

void ColladaCollectChildren(const xmlNode* parent, const char* tag, std::vector<xmlNode*>& out) {
    if (!parent) return;
    for (const xmlNode* n = parent->children; n; n = n->next)
        if (NameIs(n, tag)) out.push_back(const_cast<xmlNode*>(n));
}

void ColladaCollectChildrenInSet(const xmlNode* parent, const std::set<std::string>& tags, std::vector<xmlNode*>& out) {
    if (!parent) return;
    for (const xmlNode* n = parent->children; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && n->name && tags.count((const char*)n->name))
            out.push_back(const_cast<xmlNode*>(n));
}

void ColladaCollectDescendants(const xmlNode* element, const char* tag, std::vector<xmlNode*>& out) {
    if (!element || !tag) return;
    // An explicit stack: a deep document must not exhaust the call stack.
    std::vector<const xmlNode*> pending;
    for (const xmlNode* n = element->last; n; n = n->prev) pending.push_back(n);
    while (!pending.empty()) {
        const xmlNode* n = pending.back();
        pending.pop_back();
        if (n->name && std::strcmp((const char*)n->name, tag) == 0) out.push_back(const_cast<xmlNode*>(n));
        if (n->type == XML_ELEMENT_NODE)
            for (const xmlNode* c = n->last; c; c = c->prev) pending.push_back(c);
    }
}

xmlNode* ColladaFindTechnique(const xmlNode* parent, const char* profile) {
    if (!parent) return nullptr;
    for (xmlNode* n = ColladaFindChildElement(parent, "technique"); n;
         n = ColladaFindChildElement(parent, "technique", n))
        if (ColladaGetAttribute(n, "profile").Std() == (profile ? profile : "")) return n;
    return nullptr;
}

xmlNode* ColladaFindInputSource(const xmlNode* element, const char* semantic,
                                const std::map<FbxString, xmlNode*>& sources) {
    xmlNode* input = ColladaFindChildByAttribute(element, "semantic", semantic, "");
    if (!input) return nullptr;
    auto it = sources.find(FbxString(ColladaGetSourceId(input).Std()));
    return it == sources.end() ? nullptr : it->second;
}

FbxString ColladaGetAttribute(const xmlNode* element, const char* name) {
    if (!element || !name || element->type != XML_ELEMENT_NODE) return {};
    xmlChar* v = xmlGetProp(element, (const xmlChar*)name);
    if (!v) return {};
    FbxString s((const char*)v);
    xmlFree(v);
    return s;
}

bool ColladaHasAttribute(const xmlNode* element, const char* name) {
    return element && name && element->type == XML_ELEMENT_NODE && xmlHasProp(element, (const xmlChar*)name);
}

bool ColladaAttributeEquals(const xmlNode* element, const char* name, const char* text) {
    return ColladaHasAttribute(element, name) && ColladaGetAttribute(element, name).Std() == (text ? text : "");
}

bool ColladaGetDoubleAttribute(const xmlNode* element, const char* name, double& value) {
    if (!ColladaHasAttribute(element, name)) return false;
    // Decimal point only, whatever the locale; a text that is no number
    // reads as 0.
    value = ColladaStringToDouble(ColladaGetAttribute(element, name).Buffer());
    return true;
}

int ColladaGetIntAttribute(const xmlNode* element, const char* name, int fallback) {
    if (!ColladaHasAttribute(element, name)) return fallback;
    const std::string s = ColladaGetAttribute(element, name).Std();
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (end == s.c_str() || errno == ERANGE || v > 0x7fffffffL || v < -0x7fffffffL) return fallback;
    return (int)v;
}

void ColladaGetElementName(const xmlNode* element, FbxString& name) {
    if (element) name = element->name ? (const char*)element->name : "";
}

std::string ColladaGetElementName(const xmlNode* element) {
    FbxString name;
    ColladaGetElementName(element, name);
    return name.Buffer();
}

bool ColladaIsElement(const xmlNode* element, const char* tag) { return NameIs(element, tag); }

FbxString ColladaGetSourceId(const xmlNode* element) {
    const std::string s = ColladaGetAttribute(element, "source").Std();
    const size_t hash = s.find('#');
    return hash == std::string::npos ? FbxString() : FbxString(s.substr(hash + 1));
}

FbxString ColladaGetTargetId(const xmlNode* element) {
    const std::string s = ColladaGetAttribute(element, "target").Std();
    const size_t hash = s.find('#');
    return FbxString(hash == std::string::npos ? s : s.substr(hash + 1));
}

FbxString ColladaGetUrlId(const xmlNode* element, FbxString& document) {
    document.Clear();
    const std::string s = ColladaGetAttribute(element, "url").Std();
    const size_t hash = s.find('#');
    if (hash == std::string::npos) return {};
    document = FbxString(s.substr(0, hash));
    return FbxString(s.substr(hash + 1));
}

std::string ColladaDecodeUrl(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return {};
        const char digits[3] = {text[i + 1], text[i + 2], 0};
        char* end = nullptr;
        const long v = std::strtol(digits, &end, 16);
        if (end != digits + 2 || !std::isxdigit((unsigned char)digits[0]) || !std::isxdigit((unsigned char)digits[1]))
            return {};
        out += (char)v;
        i += 2;
    }
    return out;
}

std::string ColladaEncodeUrl(const std::string& path) {
    std::string out;
    for (unsigned char c : path) {
        if (c <= ' ' || c >= 127 || c == '%' || c == '#' || c == '"' || c == '<' || c == '>' || c == '?') {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            out += escape;
        } else {
            out += (char)c;
        }
    }
    return out;
}

std::pair<int, int> ColladaSemanticToLayerElement(const char* semantic) {
    const std::string s = semantic ? semantic : "";
    if (s == "NORMAL") return {1, 3};
    if (s == "COLOR") return {7, 3};
    if (s == "UV" || s == "TEXCOORD") return {6, 2};
    if (s == "TEXTANGENT") return {3, 3};
    if (s == "TEXBINORMAL") return {2, 3};
    return {0, 0};
}

FbxString ColladaGetText(const xmlNode* element) {
    if (!element) return {};
    xmlChar* c = xmlNodeGetContent(element);
    if (!c) return {};
    FbxString s((const char*)c);
    xmlFree(c);
    return s;
}

FbxString ColladaReadToken(const xmlNode* element) {
    const std::string s = ColladaGetText(element).Std();
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    const size_t b = s.find_first_of(" \t\r\n", a);
    return FbxString(s.substr(a, b == std::string::npos ? std::string::npos : b - a));
}

std::vector<double> ColladaReadDoubles(const xmlNode* element, long max_count) {
    std::vector<double> out;
    const std::string s = ColladaGetText(element).Std();
    const char* p = s.c_str();
    while (*p && (max_count < 0 || (long)out.size() < max_count)) {
        const char* end = p;
        double v = 0;
        if (!FbxParseDouble(&v, p, &end)) break;
        out.push_back(v);
        p = end;
    }
    return out;
}

namespace {

bool ParseDoubles(double* out, int n, const char* text, const char** end) {
    const char* p = text ? text : "";
    bool ok = true;
    for (int i = 0; i < n && ok; i++) ok = FbxParseDouble(&out[i], p, &p);
    if (end) *end = p;
    return ok;
}

ColladaSourceView ReadSource(const xmlNode* source, const char* const* arrays) {
    ColladaSourceView view;
    const xmlNode* common = ColladaFindChildElement(source, "technique_common");
    if (const xmlNode* accessor = ColladaFindChildElement(common, "accessor")) {
        view.count = ColladaGetIntAttribute(accessor, "count", 0);
        view.stride = ColladaGetIntAttribute(accessor, "stride", 1);
        view.offset = ColladaGetIntAttribute(accessor, "offset", 0);
    }
    for (; *arrays && !view.array; arrays++) view.array = ColladaFindChildElement(source, *arrays);
    if (!view.array) return view;
    view.array_count = ColladaGetIntAttribute(view.array, "count", 0);
    if (view.array_count > 0 && view.count > 0) view.corrupted = view.array_count / view.count != view.stride;
    // A <technique_common> without an accessor leaves the count 0.
    if (!common) view.count = view.array_count;
    static_cast<ColladaElementText&>(view) = ColladaElementText(view.array);
    return view;
}

}  // namespace

ColladaSourceView ColladaReadFloatSource(const xmlNode* source) {
    static const char* const arrays[] = {"float_array", nullptr};
    return ReadSource(source, arrays);
}

ColladaSourceView ColladaReadNameSource(const xmlNode* source) {
    static const char* const arrays[] = {"Name_array", "IDREF_array", nullptr};
    return ReadSource(source, arrays);
}

bool ColladaParseDouble3(double out[3], const char* text, const char** end) { return ParseDoubles(out, 3, text, end); }
bool ColladaParseDouble4(double out[4], const char* text, const char** end) { return ParseDoubles(out, 4, text, end); }

bool ColladaParseVector3(FbxVector4& out, const char* text, const char** end) {
    if (!ParseDoubles(out.mData, 3, text, end)) return false;
    out[3] = 1.0;
    return true;
}

bool ColladaParseMatrix(FbxAMatrix& out, const char* text, const char** end) {
    double v[16];
    if (!ParseDoubles(v, 16, text, end)) return false;
    out = ColladaMatrixFromRowMajor(v);
    return true;
}

bool ColladaParseToken(FbxString& out, const char* text, const char** end) {
    const char* p = text ? text : "";
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') p++;
    const char* q = p;
    while (*q && *q != ' ' && *q != '\t' && *q != '\r' && *q != '\n') q++;
    if (end) *end = q;
    if (q == p) return false;
    out = FbxString(p, (size_t)(q - p));
    return true;
}

namespace {

template <class T, class Parse> int ParseWindow(const char* text, std::vector<T>& out, int capacity, int first,
                                                int taken, int group, int lead, int item_values, int item_width,
                                                const T& fill, Parse parse) {
    const size_t start = out.size();
    group = std::max(group, 1);
    item_values = std::max(item_values, 1);
    const char* p = text ? text : "";
    int position = 0, in_item = 0, stored = 0;
    while (*p) {
        const char* end = p;
        T value{};
        const bool parsed = parse(value, p, &end);
        if (parsed && position >= first && position < first + taken) {
            if (stored >= capacity) {
                out.resize(start);
                return 0;
            }
            if (in_item == 0)
                for (int i = 0; i < lead; i++) out.push_back(fill);
            out.push_back(value);
            stored++;
            if (++in_item == item_values) {
                for (int i = lead + item_values; i < item_width; i++) out.push_back(fill);
                in_item = 0;
            }
        }
        if (!parsed && end == p) break;
        position = (position + 1) % group;
        p = end;
    }
    return stored;
}

}  // namespace

int ColladaParseDoubles(const char* text, std::vector<double>& out, int capacity, int first, int taken, int group,
                        int lead, int item_values, int item_width, double fill) {
    return ParseWindow<double>(text, out, capacity, first, taken, group, lead, item_values, item_width, fill,
                               [](double& v, const char* p, const char** end) { return FbxParseDouble(&v, p, end); });
}

int ColladaParseTokens(const char* text, FbxString* out, int capacity, int first, int taken, int group, int lead,
                       int item_values, int item_width, const FbxString& fill) {
    std::vector<FbxString> words;
    const int stored = ParseWindow<FbxString>(
        text, words, capacity, first, taken, group, lead, item_values, item_width, fill,
        [](FbxString& v, const char* p, const char** end) { return ColladaParseToken(v, p, end); });
    for (size_t i = 0; out && i < words.size(); i++) out[i] = words[i];
    return stored;
}

double ColladaReadDouble(const xmlNode* element) {
    const std::vector<double> v = ColladaReadDoubles(element, 1);
    return v.empty() ? 0.0 : v[0];
}

int ColladaStringToInt(const char* text, const char** end) {
    const char* p = text ? text : "";
    char* stop = nullptr;
    errno = 0;
    const long v = std::strtol(p, &stop, 10);
    if (end) *end = stop;
    if (stop == p || errno == ERANGE || v > 0x7fffffffL || v < -0x7fffffffL) return 0;
    return (int)v;
}

double ColladaStringToDouble(const char* text, const char** end) {
    double v = 0.0;
    const char* stop = text;
    if (!text || !FbxParseDouble(&v, text, &stop)) v = 0.0;
    if (end) *end = stop;
    return v;
}

bool ColladaReadInt(const xmlNode* element, int& value) {
    const std::string text = ColladaGetText(element).Std();
    if (text.empty()) return false;
    value = ColladaStringToInt(text.c_str());
    return true;
}

bool ColladaReadDouble(const xmlNode* element, double& value) {
    const std::string text = ColladaGetText(element).Std();
    if (text.empty()) return false;
    value = ColladaStringToDouble(text.c_str());
    return true;
}

bool ColladaReadDouble3(const xmlNode* element, double value[3]) {
    const ColladaElementText text(element);
    return !text.content.empty() && ColladaParseDouble3(value, text.GetPosition());
}

bool ColladaReadDouble4(const xmlNode* element, double value[4]) {
    const ColladaElementText text(element);
    return !text.content.empty() && ColladaParseDouble4(value, text.GetPosition());
}

bool ColladaReadVector3(const xmlNode* element, FbxVector4& value) {
    const ColladaElementText text(element);
    return !text.content.empty() && ColladaParseVector3(value, text.GetPosition());
}

ColladaElementText::ColladaElementText(const xmlNode* element) {
    if (!element) return;
    if (xmlChar* c = xmlNodeGetContent(element)) {
        content = (const char*)c;
        has_content = true;
        xmlFree(c);
    }
}

void ColladaElementText::SetPosition(const char* at) {
    const char* begin = content.c_str();
    if (at >= begin && at <= begin + content.size()) position = (size_t)(at - begin);
}

std::unique_ptr<FbxString[]> ColladaNewStringArray(size_t n) { return std::make_unique<FbxString[]>(n); }

std::vector<std::string> ColladaStringArray::Texts() const {
    std::vector<std::string> texts;
    texts.reserve(count_);
    for (size_t i = 0; i < count_; i++) texts.push_back(items_[i].Std());
    return texts;
}

FbxAMatrix ColladaMatrixFromRowMajor(const double* v) {
    FbxAMatrix m;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) m.mData[c][r] = v[r * 4 + c];
    return m;
}

FbxAMatrix ColladaReadMatrix(const xmlNode* element) {
    const ColladaElementText text(element);
    FbxAMatrix m;
    if (ColladaParseMatrix(m, text.GetPosition())) return m;
    // A short matrix keeps the identity's values past its last number.
    std::vector<double> v = ColladaReadDoubles(element, 16);
    static const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (size_t i = v.size(); i < 16; i++) v.push_back(identity[i]);
    return ColladaMatrixFromRowMajor(v.data());
}

FbxSystemUnit ColladaGetUnit(const xmlNode* unit) {
    double meter = 1.0;
    if (!ColladaGetDoubleAttribute(unit, "meter", meter)) meter = 1.0;
    return FbxSystemUnit(meter * 100.0, 1.0);
}

void ColladaSetObjectNameAndId(FbxObject* object, const std::string& name, const std::string& id) {
    if (!object) return;
    // Decoded with the whole scene once it is read.
    object->SetName((name.empty() ? id : name).c_str());
    if (id.empty()) return;
    FbxProperty p = object->FindProperty("COLLADA_ID");
    if (!p.IsValid()) p = FbxProperty::Create(object, FbxStringDT(), "COLLADA_ID", "");
    p.Set(FbxString(id.c_str()));
}

std::string ColladaDoubleText(double value) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%f", value);
    return buffer;
}

std::string ColladaVector4ToText(const FbxVector4& v, int count) {
    std::string s;
    for (int i = 0; i < count; i++) {
        if (i) s += ' ';
        s += ColladaDoubleText(v[i]);
    }
    return s;
}

std::string ColladaMatrixToText(const FbxAMatrix& m) { return ColladaMatrixColumnsToText(m) + "\n"; }

std::string ColladaMatrixColumnsToText(const FbxAMatrix& m) {
    std::string s;
    for (int c = 0; c < 4; c++) {
        if (c) s += ' ';
        s += ColladaVector4ToText(FbxVector4(m.mData[0][c], m.mData[1][c], m.mData[2][c], m.mData[3][c]));
    }
    return s;
}

xmlNode* ColladaAddTextElement(xmlNode* parent, const char* tag, const FbxString& text) {
    if (!parent || !tag) return nullptr;
    xmlNode* n = xmlNewChild(parent, nullptr, (const xmlChar*)tag, nullptr);
    if (n && !text.IsEmpty()) xmlNodeAddContent(n, (const xmlChar*)text.Buffer());
    return n;
}

xmlAttr* ColladaAddTextAttribute(xmlNode* element, const FbxString& name, const FbxString& text) {
    if (!element || element->type != XML_ELEMENT_NODE) return nullptr;
    return xmlNewProp(element, (const xmlChar*)name.Buffer(), (const xmlChar*)text.Buffer());
}

xmlNode* ColladaAddInput(xmlNode* parent, const char* semantic, const std::string& source_id, int offset, int set) {
    xmlNode* n = xmlNewChild(parent, nullptr, (const xmlChar*)"input", nullptr);
    ColladaAddAttribute(n, "semantic", semantic);
    if (offset != -1) ColladaAddAttribute(n, "offset", std::to_string(offset));
    if (set != -1) ColladaAddAttribute(n, "set", std::to_string(set));
    if (!source_id.empty()) ColladaAddAttribute(n, "source", "#" + source_id);
    return n;
}

xmlNode* ColladaAddTechnique(xmlNode* parent, const char* profile) {
    xmlNode* n = xmlNewChild(parent, nullptr, (const xmlChar*)"technique", nullptr);
    ColladaAddAttribute(n, "profile", profile);
    return n;
}

xmlNode* ColladaAddColorParameter(xmlNode* parent, const char* name, const FbxDouble3& rgb) {
    xmlNode* outer = xmlNewChild(parent, nullptr, (const xmlChar*)name, nullptr);
    xmlNode* color =
        ColladaAddChildElement(outer, "color", ColladaVector4ToText(FbxVector4(rgb[0], rgb[1], rgb[2], 1.0)));
    ColladaAddAttribute(color, "sid", name);
    return outer;
}

xmlNode* ColladaAddFloatParameter(xmlNode* parent, const char* name, double value) {
    xmlNode* outer = xmlNewChild(parent, nullptr, (const xmlChar*)name, nullptr);
    xmlNode* f = ColladaAddChildElement(outer, "float", ColladaDoubleText(value));
    ColladaAddAttribute(f, "sid", name);
    return outer;
}

void* ColladaPluginInfo(int request, int) {
    static FbxFormatPlugin format = {{"dae", nullptr}, {"Collada DAE (*.dae)", nullptr}, {"1.4.1", nullptr}};
    return FbxFormatPluginInfo(format, request);
}

namespace {
void IgnoreXmlError(void*, const char*, ...) {}
}  // namespace

int ColladaElementDepth(const xmlNode* top) {
    int deepest = 0;
    std::vector<std::pair<const xmlNode*, int>> pending;
    if (top) pending.emplace_back(top, 1);
    while (!pending.empty()) {
        auto [n, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        for (const xmlNode* c = n->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE) pending.emplace_back(c, depth + 1);
    }
    return deepest;
}

xmlDoc* ColladaParseDocument(const char* data, size_t size, std::string& reason) {
    if (!data || size > (size_t)0x7fffffff) {
        reason = "the file is too large";
        return nullptr;
    }
    // No XML_PARSE_NOENT or XML_PARSE_DTDLOAD: entities are not substituted
    // and no external subset is fetched. XML_PARSE_HUGE lifts libxml2's
    // nesting limit of 256 elements, so that the node trees this SDK writes
    // (a chain of a thousand nodes is a scene users make) read back; the
    // nesting is bounded below instead, and the text it lets through by the
    // document, which is held whole in memory and refused above past 2 GiB.
    xmlSetGenericErrorFunc(nullptr, IgnoreXmlError);
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA | XML_PARSE_HUGE;
    xmlDoc* doc = xmlReadMemory(data, (int)size, nullptr, nullptr, options);
    if (!doc) {
        const xmlError* e = xmlGetLastError();
        reason = e && e->message ? e->message : "not well-formed XML";
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
        xmlResetLastError();
        return nullptr;
    }
    if (ColladaElementDepth(xmlDocGetRootElement(doc)) > kColladaMaxElementDepth) {
        reason = "the document is nested deeper than " + std::to_string(kColladaMaxElementDepth) + " elements";
        xmlFreeDoc(doc);
        return nullptr;
    }
    if (doc->intSubset || doc->extSubset) {
        reason = "a document type declaration (entities, external subsets) is not accepted";
        xmlFreeDoc(doc);
        return nullptr;
    }
    for (xmlNode* n = doc->children; n; n = n->next)
        if (n->type == XML_DTD_NODE || n->type == XML_ENTITY_DECL) {
            reason = "a document type declaration (entities, external subsets) is not accepted";
            xmlFreeDoc(doc);
            return nullptr;
        }
    return doc;
}

std::string ColladaArrayElementName(const std::string& value_type) {
    static const char* const names[][2] = {{"float", "float_array"},
                                           {"name", "Name_array"},
                                           {"int", "int_array"},
                                           {"bool", "bool_array"},
                                           {"IDREF", "IDREF_array"}};
    for (const auto& n : names)
        if (value_type == n[0]) return n[1];
    return "";
}

xmlNode* ColladaAddArray(xmlNode* parent, const std::string& value_type, const std::string& text, const std::string& id,
                         size_t count) {
    const std::string tag = ColladaArrayElementName(value_type);
    xmlNode* array = ColladaAddChildElement(parent, tag.empty() ? "array" : tag.c_str(), text);
    if (tag.empty()) ColladaAddAttribute(array, "type", value_type);
    ColladaAddAttribute(array, "id", id);
    ColladaAddAttribute(array, "count", std::to_string(count));
    return array;
}

xmlNode* ColladaAddFloatArray(xmlNode* parent, const std::string& id, const std::vector<double>& values) {
    std::string text = "\n";
    text.reserve(values.size() * 12 + 2);
    for (size_t i = 0; i < values.size(); i++) {
        text += i % 16 == 0 ? '\n' : ' ';
        text += ColladaDoubleText(values[i]);
    }
    return ColladaAddArray(parent, "float", text, id, values.size());
}

xmlNode* ColladaAddNameArray(xmlNode* parent, const std::string& id, const std::vector<std::string>& names) {
    std::string text = "\n";
    size_t tally = 0;
    for (const std::string& name : names) {
        tally += name.size();
        if (tally > 70) {
            text += '\n';
            tally = 0;
        } else {
            text += ' ';
        }
        text += name;
    }
    return ColladaAddArray(parent, "name", text, id, names.size());
}

xmlNode* ColladaAddAccessor(xmlNode* technique, const std::string& source, size_t count, size_t stride,
                            const std::string& param_name, const std::string& param_type) {
    xmlNode* accessor = ColladaAddChildElement(technique, "accessor");
    ColladaAddAttribute(accessor, "source", source);
    ColladaAddAttribute(accessor, "count", std::to_string(count));
    if (stride != 1) ColladaAddAttribute(accessor, "stride", std::to_string(stride));
    xmlNode* param = ColladaAddChildElement(accessor, "param");
    if (!param_name.empty()) ColladaAddAttribute(param, "name", param_name);
    ColladaAddAttribute(param, "type", param_type);
    return accessor;
}

namespace {

// One line a value: its components apart by spaces.
template <class T, class Each>
xmlNode* AddItemArray(xmlNode* parent, const std::string& id, const std::vector<T>& items, int components, Each each) {
    std::string text = "\n";
    text.reserve(items.size() * (size_t)components * 12 + 2);
    for (const T& item : items) {
        for (int c = 0; c < components; c++) {
            if (c) text += ' ';
            text += ColladaDoubleText(each(item, c));
        }
        text += '\n';
    }
    return ColladaAddArray(parent, "float", text, id, items.size() * (size_t)components);
}

xmlNode* AddAccessorParams(xmlNode* source, const std::string& array_url, size_t count,
                           std::initializer_list<const char*> params, const char* type) {
    xmlNode* accessor = ColladaAddAccessor(ColladaAddChildElement(source, "technique_common"), array_url, count,
                                           params.size(), *params.begin(), type);
    for (auto it = params.begin() + 1; it != params.end(); ++it) {
        xmlNode* param = ColladaAddChildElement(accessor, "param");
        ColladaAddAttribute(param, "name", *it);
        ColladaAddAttribute(param, "type", type);
    }
    return accessor;
}

xmlNode* AddSource(xmlNode* parent, const std::string& id) {
    xmlNode* source = ColladaAddChildElement(parent, "source");
    if (!id.empty()) ColladaAddAttribute(source, "id", id);
    return source;
}

xmlNode* AddTechnique(xmlNode* source, bool common) {
    return common ? ColladaAddChildElement(source, "technique_common") : ColladaAddTechnique(source, "MAYA");
}

xmlNode* AddMatrixSource(xmlNode* parent, const std::string& id, const std::vector<FbxAMatrix>& matrices,
                         bool transposed) {
    xmlNode* source = AddSource(parent, id);
    std::vector<double> values;
    values.reserve(matrices.size() * 16);
    for (const FbxAMatrix& m : matrices)
        for (int a = 0; a < 4; a++)
            for (int b = 0; b < 4; b++) values.push_back(transposed ? m.mData[b][a] : m.mData[a][b]);
    ColladaAddFloatArray(source, id + "-array", values);
    ColladaAddAccessor(ColladaAddChildElement(source, "technique_common"), "#" + id + "-array", matrices.size(), 16, "",
                       "float4x4");
    return source;
}

template <class T, class Text> xmlNode* AddAnimationSource(xmlNode* parent, const std::string& id,
                                                           const std::vector<T>& values, size_t count, size_t stride,
                                                           const char* value_type, const char* param_type, Text text_of,
                                                           const std::vector<std::string>& param_names = {}) {
    if (!parent) return nullptr;
    xmlNode* source = AddSource(parent, id);
    std::string text;
    const size_t n = std::min(values.size(), count * stride);
    for (size_t i = 0; i < n; i++) {
        if (i) text += ' ';
        text += text_of(values[i]);
    }
    ColladaAddArray(source, value_type, text, id + "-array", count * stride);
    xmlNode* accessor = ColladaAddChildElement(ColladaAddChildElement(source, "technique_common"), "accessor");
    ColladaAddAttribute(accessor, "source", "#" + id + "-array");
    ColladaAddAttribute(accessor, "count", std::to_string(count));
    ColladaAddAttribute(accessor, "stride", std::to_string(stride));
    for (size_t i = 0; i < stride; i++) {
        xmlNode* param = ColladaAddChildElement(accessor, "param");
        if (i < param_names.size() && !param_names[i].empty()) ColladaAddAttribute(param, "name", param_names[i]);
        ColladaAddAttribute(param, "type", param_type);
    }
    return source;
}

}  // namespace

xmlNode* ColladaAddColorArray(xmlNode* parent, const std::string& id, const std::vector<FbxColor>& colors) {
    return AddItemArray(parent, id, colors, 4, [](const FbxColor& c, int i) {
        return i == 0 ? c.mRed : i == 1 ? c.mGreen : i == 2 ? c.mBlue : c.mAlpha;
    });
}

xmlNode* ColladaAddVector2Array(xmlNode* parent, const std::string& id, const std::vector<FbxVector2>& vectors) {
    return AddItemArray(parent, id, vectors, 2, [](const FbxVector2& v, int i) { return v[i]; });
}

xmlNode* ColladaAddVector3Array(xmlNode* parent, const std::string& id, const std::vector<FbxVector4>& vectors) {
    return AddItemArray(parent, id, vectors, 3, [](const FbxVector4& v, int i) { return v[i]; });
}

xmlNode* ColladaAddAccessorST(xmlNode* source, const std::string& array_url, size_t count) {
    return AddAccessorParams(source, array_url, count, {"S", "T"}, "float");
}

xmlNode* ColladaAddAccessorXYZ(xmlNode* source, const std::string& array_url, size_t count) {
    return AddAccessorParams(source, array_url, count, {"X", "Y", "Z"}, "float");
}

void ColladaFillColorSource(xmlNode* source, const std::string& id, const std::vector<FbxColor>& colors) {
    ColladaAddColorArray(source, id + "-array", colors);
    AddAccessorParams(source, "#" + id + "-array", colors.size(), {"R", "G", "B", "A"}, "double");
}

xmlNode* ColladaAddColorSource(xmlNode* parent, const std::string& id, const std::vector<FbxColor>& colors) {
    xmlNode* source = ColladaAddChildElement(parent, "source");
    ColladaAddAttribute(source, "id", id);
    ColladaFillColorSource(source, id, colors);
    return source;
}

xmlNode* ColladaAddVector2Source(xmlNode* parent, const std::string& id, const std::vector<FbxVector2>& vectors) {
    xmlNode* source = AddSource(parent, id);
    ColladaAddVector2Array(source, id + "-array", vectors);
    ColladaAddAccessorST(source, "#" + id + "-array", vectors.size());
    return source;
}

xmlNode* ColladaAddVector3Source(xmlNode* parent, const std::string& id, const std::vector<FbxVector4>& vectors) {
    xmlNode* source = AddSource(parent, id);
    ColladaAddVector3Array(source, id + "-array", vectors);
    ColladaAddAccessorXYZ(source, "#" + id + "-array", vectors.size());
    return source;
}

xmlNode* ColladaAddMatrixSource(xmlNode* parent, const std::string& id, const std::vector<FbxAMatrix>& matrices) {
    return AddMatrixSource(parent, id, matrices, false);
}

xmlNode* ColladaAddMatrixSourceTransposed(xmlNode* parent, const std::string& id,
                                          const std::vector<FbxAMatrix>& matrices) {
    return AddMatrixSource(parent, id, matrices, true);
}

xmlNode* ColladaAddNameSource(xmlNode* parent, const std::string& id, const std::vector<std::string>& names,
                              const std::string& param_type, bool common) {
    xmlNode* source = AddSource(parent, id);
    ColladaAddNameArray(source, id + "-array", names);
    ColladaAddAccessor(AddTechnique(source, common), "#" + id + "-array", names.size(), 1, "", param_type);
    return source;
}

xmlNode* ColladaAddFloatSource(xmlNode* parent, const std::string& id, const std::vector<std::string>& params,
                               const std::vector<double>& values, bool common) {
    xmlNode* source = AddSource(parent, id);
    ColladaAddFloatArray(source, id + "-array", values);
    xmlNode* technique = AddTechnique(source, common);
    if (params.empty()) {
        ColladaAddAccessor(technique, "#" + id + "-array", values.size(), 1, "", "float");
        return source;
    }
    // One accessor whose params are the names: a technique holds a single
    // accessor.
    xmlNode* accessor = ColladaAddAccessor(technique, "#" + id + "-array", values.size() / params.size(), params.size(),
                                           params[0], "float");
    for (size_t i = 1; i < params.size(); i++) {
        xmlNode* param = ColladaAddChildElement(accessor, "param");
        if (!params[i].empty()) ColladaAddAttribute(param, "name", params[i]);
        ColladaAddAttribute(param, "type", "float");
    }
    return source;
}

void ColladaElementInfo::SetElement(const xmlNode* element) {
    element_ = element;
    have_id_ = have_unit_ = false;
    id_.Clear();
}

const FbxString& ColladaElementInfo::GetId() {
    if (!have_id_) {
        id_ = ColladaGetAttribute(element_, "id");
        have_id_ = true;
    }
    return id_;
}

const FbxSystemUnit* ColladaElementInfo::GetUnit() {
    if (!have_unit_) {
        xmlNode* unit = ColladaFindChildElement(ColladaFindChildElement(element_, "asset"), "unit");
        if (!unit) return nullptr;
        unit_ = ColladaGetUnit(unit);
        have_unit_ = true;
    }
    return &unit_;
}

void ColladaEffectParameters::PushScope(const xmlNode* element) {
    auto push = [element](const char* tag, std::vector<xmlNode*>& params, std::vector<int>& sizes) {
        int n = 0;
        for (xmlNode* c = ColladaFindChildElement(element, tag); c; c = ColladaFindChildElement(element, tag, c), n++)
            params.push_back(c);
        sizes.push_back(n);
    };
    push("newparam", newParams, newParamScopeSizes);
    push("setparam", setParams, setParamScopeSizes);
}

void ColladaEffectParameters::PopScope() {
    auto pop = [](std::vector<xmlNode*>& params, std::vector<int>& sizes) {
        if (sizes.empty()) return;
        params.resize(params.size() - (size_t)sizes.back());
        sizes.pop_back();
    };
    pop(newParams, newParamScopeSizes);
    pop(setParams, setParamScopeSizes);
}

namespace {
xmlNode* FindParam(const std::vector<xmlNode*>& params, const char* attribute, const std::string& value) {
    for (auto it = params.rbegin(); it != params.rend(); ++it)
        if (ColladaHasAttribute(*it, attribute) && ColladaAttributeEquals(*it, attribute, value.c_str())) return *it;
    return nullptr;
}
}  // namespace

xmlNode* ColladaEffectParameters::FindNewParam(const std::string& sid) const {
    return FindParam(newParams, "sid", sid);
}
xmlNode* ColladaEffectParameters::FindSetParam(const std::string& ref) const {
    return FindParam(setParams, "ref", ref);
}

xmlNode* ColladaAddAnimationFloatSource(xmlNode* parent, const std::string& id, const std::vector<double>& values,
                                        size_t count, size_t stride, const std::vector<std::string>& param_names) {
    return AddAnimationSource(parent, id, values, count, stride, "float", "float", ColladaDoubleText, param_names);
}

xmlNode* ColladaAddAnimationNameSource(xmlNode* parent, const std::string& id, const std::vector<std::string>& values,
                                       size_t count, size_t stride) {
    return AddAnimationSource(parent, id, values, count, stride, "name", "name",
                              [](const std::string& s) { return s; });
}

}  // namespace fbxsdk
