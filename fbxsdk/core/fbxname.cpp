#include <map>
#include <mutex>
#include <string>

#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

FbxArray<FbxString> FbxName::GetNameSpaceArray(char separator) const {
    FbxArray<FbxString> parts;
    std::string rest = name_space_.Std();
    if (rest.empty()) return parts;
    for (size_t at = rest.rfind(separator); at != std::string::npos; at = rest.rfind(separator)) {
        parts.Add(FbxString(rest.substr(at + 1)));
        rest.erase(at);
    }
    parts.Add(FbxString(rest));
    return parts;
}

namespace {
struct EventTypes {
    std::mutex lock;
    std::map<std::string, int> ids;
    int next = 2;
};
EventTypes& Events() {
    static EventTypes table;
    return table;
}
}  // namespace

int FbxEventBase::GetStaticTypeId(const char* type_name) {
    EventTypes& t = Events();
    std::lock_guard<std::mutex> g(t.lock);
    auto [it, added] = t.ids.emplace(type_name ? type_name : "", t.next);
    if (added) t.next++;
    return it->second;
}

}  // namespace fbxsdk
