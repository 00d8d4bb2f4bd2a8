#include "fbxsdk/fileio/fbxmessage.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "fbxsdk/fileio/fbxbase64.h"
#include "fbxsdk/utils/fbxxliff.h"

namespace fbxsdk {

FbxLanguageDictionary::FbxLanguageDictionary(const char* language_code)
    : code_(language_code ? language_code : ""), table_(FbxXliffDictionary::Create(code_.c_str())) {}
FbxLanguageDictionary::~FbxLanguageDictionary() { table_->Destroy(); }
void FbxLanguageDictionary::AddEntry(const char* identifier, const char* source, const char* translation) {
    table_->AddEntry(identifier, source, translation);
}
const char* FbxLanguageDictionary::FindTranslation(const char* key) const {
    const FbxXliffDictionary::Entry* e = table_->Find(key);
    return e ? e->mTarget : nullptr;
}
void FbxLanguageDictionary::ClearEntries() { table_->Clear(); }
int FbxLanguageDictionary::GetEntryCount() const { return table_->GetEntryCount(); }
const char* FbxLanguageDictionary::Lookup(const char* key, const char* fallback) const {
    if (const char* t = key && *key ? FindTranslation(key) : nullptr) return t;
    return fallback ? fallback : key;
}
bool FbxLanguageDictionary::Contains(const char* key) const { return key && *key && FindTranslation(key); }

FbxMessage::FbxMessage(const char* category) { SetField("FbxMessageClass", category); }

FbxMessage& FbxMessage::SetField(const char* key, const char* value) {
    if (!key) return *this;
    if (fields_.count(key)) return *this;
    const char* v = value ? value : "";
    FbxString encoded;
    FbxBase64Encode(v, (int)std::strlen(v) + 1, encoded);
    fields_.emplace(key, encoded.Std());
    return *this;
}

bool FbxMessage::GetField(const char* key, FbxString& out) const {
    if (!key) return false;
    const auto it = fields_.find(key);
    if (it == fields_.end()) return false;
    std::vector<char> buf(it->second.size() + 1, 0);
    const int n = FbxBase64Decode(it->second.c_str(), (int)it->second.size(), buf.data(), (int)buf.size());
    out = n > 0 ? FbxString(buf.data()) : FbxString();
    return true;
}

namespace {
std::mutex g_category_lock;
std::map<std::string, std::string>& Categories() {
    static std::map<std::string, std::string> map;
    return map;
}
const char* const kCategories[][2] = {
    {"FbxLogMsg", "LOG"}, {"FbxLogMsg:Debug", "DEBUG"}, {"FbxLogMsg:Info", "INFO"},
    {"FbxLogMsg:Warning", "WARNING"}, {"FbxLogMsg:Fatal", "FATAL"}, {"FbxLogMsg:Error", "ERROR"},
    {"FbxLogMsg:Progress", "PROGRESS"}, {"FbxLogMsg:BeginOp", "BEGIN-OP"}, {"FbxLogMsg:EndOp", "END-OP"},
    {"FbxLogMsg:Journal", "JOURNAL"},
};
}  // namespace

void FbxRegisterLogCategories() {
    std::lock_guard<std::mutex> g(g_category_lock);
    for (const auto& c : kCategories) Categories()[c[0]] = c[1];
}
void FbxUnregisterLogCategories() {
    std::lock_guard<std::mutex> g(g_category_lock);
    for (const auto& c : kCategories) Categories().erase(c[0]);
}
const char* FbxFindLogCategoryTag(const char* category) {
    if (!category) return nullptr;
    std::lock_guard<std::mutex> g(g_category_lock);
    const auto it = Categories().find(category);
    return it == Categories().end() ? nullptr : it->second.c_str();
}

const char* FbxLogMsg::GetLevelTag() const {
    FbxString category;
    if (!GetField("FbxLogMsg", category)) return "LOG";
    // The tags are static texts of the table above.
    for (const auto& c : kCategories)
        if (category == c[0] && FbxFindLogCategoryTag(c[0])) return c[1];
    return "LOG";
}

bool FbxLogMsg::Format(char* buffer, int size, const FbxLanguageDictionary* dictionary) const {
    FbxString raw;
    if (!buffer || size <= 0 || !GetField("FbxLogMsgRawMessage", raw) || raw.IsEmpty()) return false;
    std::string text = raw.Std();
    if (dictionary) {
        FbxString id;
        GetField("FbxLogMsgID", id);
        const char* t = dictionary->Lookup(id.Buffer());
        if (std::strcmp(t, id.Buffer()) == 0) t = dictionary->Lookup(raw.Buffer());
        text = t;
    }
    int out = 0, remaining = size;
    auto put = [&](const std::string& s) {
        for (char c : s) {
            if (remaining <= 0) return;
            buffer[out++] = c;
            remaining--;
        }
    };
    for (size_t i = 0; i < text.size() && remaining > 0;) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == '{') {
            buffer[out++] = '{';
            remaining--;
            i += 2;
        } else if (c == '{') {
            const size_t close = text.find('}', i + 1);
            if (close == std::string::npos) {
                buffer[out++] = '{';
                remaining--;
                i++;
                continue;
            }
            const std::string key = text.substr(i + 1, close - i - 1);
            FbxString value;
            if (GetField(key.c_str(), value)) put(dictionary ? std::string(dictionary->Lookup(value.Buffer())) : value.Std());
            else put(text.substr(i, close - i + 1));
            i = close + 1;
        } else {
            buffer[out++] = c;
            remaining--;
            i++;
        }
    }
    if (remaining > 0) {
        buffer[out] = 0;
        return true;
    }
    buffer[out - 1] = 0;
    return false;
}

FbxLogMsg* CreateErrorLogMessage(const char* raw_text, const char* identifier) {
    FbxLogMsg* m = new FbxLogMsg("FbxLogMsg:Error");
    m->SetField("FbxLogMsgRawMessage", raw_text);
    m->SetField("FbxLogMsgID", identifier ? identifier : "");
    return m;
}

void FbxMessageEmitter::RemoveListener(FbxMessageListener* listener) {
    const auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it != listeners_.end()) listeners_.erase(it);
}
void FbxMessageEmitter::Emit(FbxMessage* message) {
    for (FbxMessageListener* l : listeners_) l->HandleMessage(message);
}
void FbxMessageEmitter::EmitAndRelease(FbxMessage* message) {
    Emit(message);
    FbxMessage::Destroy(message);
}

}  // namespace fbxsdk
