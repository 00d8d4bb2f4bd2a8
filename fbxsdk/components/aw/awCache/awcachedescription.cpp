#include "fbxsdk/components/aw/awCache/awcachedescription.h"

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "fbxsdk/components/filelib/filelib.h"

namespace {

const char* const kTypeNames[] = {"UnknownData", "Double",     "DoubleArray",     "DoubleVectorArray",
                                  "Int32Array",  "FloatArray", "FloatVectorArray"};

bool Named(const xmlNode* n, const char* name) { return n->name && std::strcmp((const char*)n->name, name) == 0; }

// The attribute's text, or false when the element lacks it.
bool Attribute(xmlNode* n, const char* name, std::string& out) {
    xmlChar* v = xmlGetProp(n, (const xmlChar*)name);
    if (!v) return false;
    out = (const char*)v;
    xmlFree(v);
    return true;
}

bool ReadInt(const std::string& text, int32_t& out) {
    int v = 0;
    if (std::sscanf(text.c_str(), "%d", &v) != 1) return true;  // unchanged, as the pattern reads it
    out = v;
    return true;
}

// The text of an element's children. Entity references are left out: they
// are not expanded (a description is outside input).
std::string Text(const xmlNode* n) {
    std::string out;
    for (const xmlNode* c = n->children; c; c = c->next)
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content)
            out += (const char*)c->content;
    return out;
}

// Far above what any number of channels needs.
constexpr size_t kMaxDescriptionSize = size_t(16) << 20;

bool DeclaresEntities(const xmlDoc* doc) {
    for (const xmlDtd* dtd : {doc->intSubset, doc->extSubset})
        if (dtd && (dtd->entities || dtd->pentities)) return true;
    return false;
}

struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

}  // namespace

void awCacheDescription::AddChannel(const std::string& name, int32_t data_type, const std::string& interpretation,
                                    int32_t sampling_type, int32_t rate, int32_t start, int32_t end) {
    channels_.push_back({name, data_type, interpretation, sampling_type, rate, start, end});
}

bool awCacheDescription::GetChannelName(int i, std::string& out) const {
    if (!ok(i)) return false;
    out = channels_[size_t(i)].name.ToUTF8();
    return true;
}
bool awCacheDescription::GetChannelInterpretation(int i, std::string& out) const {
    if (!ok(i)) return false;
    out = channels_[size_t(i)].interpretation.ToUTF8();
    return true;
}
bool awCacheDescription::GetChannelDataType(int i, int32_t& out) const {
    if (!ok(i)) return false;
    out = channels_[size_t(i)].data_type;
    return true;
}
int32_t awCacheDescription::GetChannelSamplingType(int i) const {
    return ok(i) ? channels_[size_t(i)].sampling_type : 1;
}
int32_t awCacheDescription::GetChannelSamplingRate(int i) const {
    return ok(i) ? channels_[size_t(i)].sampling_rate : -1;
}
int32_t awCacheDescription::GetChannelStartTime(int i) const { return ok(i) ? channels_[size_t(i)].start_time : -1; }
int32_t awCacheDescription::GetChannelEndTime(int i) const { return ok(i) ? channels_[size_t(i)].end_time : -1; }

const char* awCacheDescription::GetDataTypeName(int32_t code) {
    return code >= 1 && code <= 6 ? kTypeNames[code] : kTypeNames[0];
}

int32_t awCacheDescription::GetDataTypeCode(const char* name) {
    if (!name) return 0;
    for (int32_t c = 1; c <= 6; c++)
        if (std::strcmp(name, kTypeNames[c]) == 0) return c;
    return 0;
}

bool awCacheDescription::Read() {
    // A description is outside input: only a regular file of a bounded size
    // is read (a FIFO named here would hold the reader for good), with no
    // network access and no substitution of entities.
    std::string text;
    if (!filelib::CfReadRegularFile(file_name_.asUTF8(), kMaxDescriptionSize, text)) return false;
    std::unique_ptr<xmlDoc, DocFree> doc(xmlReadMemory(text.data(), int(text.size()), file_name_.asUTF8(), nullptr,
                                                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc) return false;
    // Attribute values are taken with their entities expanded: a few
    // declared entities referenced many times would grow without bound.
    // Descriptions declare none.
    if (DeclaresEntities(doc.get())) return false;
    xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root || !(Named(root, "Vidarove_Cache_File") || Named(root, "Alias_Cache_File"))) return false;
    for (xmlNode* n = root->children; n; n = n->next) {
        if (Named(n, "text")) continue;
        std::string v;
        if (Named(n, "cacheType")) {
            if (!Attribute(n, "Type", v)) return false;
            if (v == "OneFilePerFrame")
                file_type_ = kOneFilePerFrame;
            else if (v == "OneFile")
                file_type_ = kOneFile;
            else
                return false;
            format_ = awString(Attribute(n, "Format", v) ? v : std::string("mcc"), awString::kLocale);
        } else if (Named(n, "cacheVersion")) {
            if (!Attribute(n, "Version", v)) return false;
            version = awString(v, awString::kLocale);
        } else if (Named(n, "Channels")) {
            for (xmlNode* c = n->children; c; c = c->next) {
                if (Named(c, "text")) continue;
                awCacheChannelInfo info;
                std::string type, interpretation, name, sampling, rate, start, end;
                if (!Attribute(c, "ChannelType", type) || !Attribute(c, "ChannelInterpretation", interpretation) ||
                    !Attribute(c, "ChannelName", name) || !Attribute(c, "SamplingType", sampling) ||
                    !Attribute(c, "SamplingRate", rate) || !Attribute(c, "StartTime", start) ||
                    !Attribute(c, "EndTime", end))
                    return false;
                info.name = awString(name, awString::kUTF8);
                info.interpretation = awString(interpretation, awString::kUTF8);
                info.data_type = GetDataTypeCode(type.c_str());
                info.sampling_type = sampling == "Regular" ? kRegular : kIrregular;
                ReadInt(rate, info.sampling_rate);
                ReadInt(start, info.start_time);
                ReadInt(end, info.end_time);
                channels_.push_back(info);
            }
        } else if (Named(n, "time")) {
            if (!Attribute(n, "Range", v)) return false;
            int a = 0, b = 0;
            if (std::sscanf(v.c_str(), "%d-%d", &a, &b) == 2) {
                start_ = a;
                end_ = b;
            }
            has_range_ = true;
        } else if (Named(n, "cacheTimePerFrame")) {
            if (!Attribute(n, "TimePerFrame", v)) return false;
            ReadInt(v, time_per_frame);
            has_time_per_frame = true;
        } else if (Named(n, "extra")) {
            extras_.push_back(awString(Text(n), awString::kUTF8));
        }
    }
    return true;
}

bool awCacheDescription::Write() {
    if (file_type_ != kOneFile && file_type_ != kOneFilePerFrame) return false;
    for (const awCacheChannelInfo& c : channels_)
        if (c.sampling_type != kRegular && c.sampling_type != kIrregular) return false;
    std::unique_ptr<xmlDoc, DocFree> doc(xmlNewDoc((const xmlChar*)"1.0"));
    if (!doc) return false;
    xmlNode* root = xmlNewNode(nullptr, (const xmlChar*)"Vidarove_Cache_File");
    xmlDocSetRootElement(doc.get(), root);
    auto child = [](xmlNode* parent, const char* name) {
        return xmlNewChild(parent, nullptr, (const xmlChar*)name, nullptr);
    };
    auto set = [](xmlNode* n, const char* name, const awString& v) {
        xmlSetProp(n, (const xmlChar*)name, (const xmlChar*)v.asUTF8());
    };
    auto num = [](int32_t v) { return std::to_string(v); };
    xmlNode* type = child(root, "cacheType");
    set(type, "Type", file_type_ == kOneFile ? "OneFile" : "OneFilePerFrame");
    set(type, "Format", format_);
    if (has_range_) {
        char range[32];
        std::snprintf(range, sizeof range, "%d-%d", start_, end_);
        set(child(root, "time"), "Range", range);
    }
    set(child(root, "cacheTimePerFrame"), "TimePerFrame", num(time_per_frame));
    set(child(root, "cacheVersion"), "Version", version);
    for (const awString& e : extras_)
        xmlNewTextChild(root, nullptr, (const xmlChar*)"extra", (const xmlChar*)e.asUTF8());
    xmlNode* channels = child(root, "Channels");
    for (size_t i = 0; i < channels_.size(); i++) {
        const awCacheChannelInfo& c = channels_[i];
        xmlNode* ch = child(channels, ("channel" + std::to_string(i)).c_str());
        set(ch, "ChannelName", c.name);
        set(ch, "ChannelType", GetDataTypeName(c.data_type));
        set(ch, "ChannelInterpretation", c.interpretation);
        set(ch, "SamplingType", c.sampling_type == kRegular ? "Regular" : "Irregular");
        set(ch, "SamplingRate", num(c.sampling_rate));
        set(ch, "StartTime", num(c.start_time));
        set(ch, "EndTime", num(c.end_time));
    }
    xmlIndentTreeOutput = 1;
    if (xmlSaveFormatFile(file_name_.asUTF8(), doc.get(), 1) < 0) {
        std::remove(file_name_.asUTF8());
        return false;
    }
    return true;
}
