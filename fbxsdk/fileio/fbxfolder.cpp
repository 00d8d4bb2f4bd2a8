#include "fbxsdk/fileio/fbxfolder.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fbxsdk {

namespace {
template <class C> bool IsSeparator(C c, const C* separators) {
    if (!c || !separators) return false;
    for (const C* s = separators; *s; s++)
        if (*s == c) return true;
    return false;
}

template <class C> std::vector<std::basic_string<C>> Tokens(const C* path, const C* separators) {
    std::vector<std::basic_string<C>> tokens;
    if (!path) return tokens;
    std::basic_string<C> current;
    for (const C* p = path; *p; p++) {
        if (IsSeparator(*p, separators)) {
            if (!current.empty()) tokens.push_back(current);
            current.clear();
        } else {
            current += *p;
        }
    }
    if (!current.empty()) tokens.push_back(current);
    return tokens;
}

template <class C> bool Contains(const C* path, C c) {
    for (const C* p = path; *p; p++)
        if (*p == c) return true;
    return false;
}

// Both separators, a drive ("C:") or network ("\\\\") root, "." dropped and
// ".." resolved against the component before it; a rooted path that climbs
// above its root is empty.
template <class C> std::basic_string<C> Normalise(const C* path, C separator) {
    using String = std::basic_string<C>;
    if (!path) return String();
    const C separators[] = {C('\\'), C('/'), C(0)};
    const C dot[] = {C('.'), C(0)}, dot_dot[] = {C('.'), C('.'), C(0)};
    std::vector<String> tokens = Tokens(path, separators);
    String root;
    bool rooted = false;
    if (Contains(path, C(':')) && !tokens.empty()) {
        root = tokens.front();
        tokens.erase(tokens.begin());
        rooted = true;
    } else if (path[0] == C('\\') && path[1] == C('\\')) {
        root = String(1, separator);
        rooted = true;
    } else if (separator == C('/') && path[0] == C('/')) {
        // An absolute path of this system keeps its root.
        rooted = true;
    }
    std::vector<String> kept, leading;
    for (const String& t : tokens) {
        if (t == dot) continue;
        if (t == dot_dot) {
            if (!kept.empty())
                kept.pop_back();
            else
                leading.push_back(t);
        } else {
            kept.push_back(t);
        }
    }
    String out;
    if (rooted) {
        if (!leading.empty()) return String();
        out = root + separator;
        if (kept.empty()) return out;
    }
    for (const String& t : leading) out += t + separator;
    for (const String& t : kept) out += t + separator;
    if (!out.empty() && (!rooted || out.size() > root.size() + 1)) out.pop_back();
    return out;
}
}  // namespace

int FbxCountPathTokens(const char* path, const char* separators) { return (int)Tokens(path, separators).size(); }

std::string FbxGetPathToken(int index, const char* path, const char* separators) {
    const std::vector<std::string> tokens = Tokens(path, separators);
    return index >= 0 && index < (int)tokens.size() ? tokens[(size_t)index] : std::string();
}

std::string FbxNormalisePath(const char* path, char separator) { return Normalise(path, separator); }

namespace {
// The capacity sits in front of the characters, padded to the alignment of
// the allocator's blocks.
constexpr size_t kWideHeader = alignof(std::max_align_t);
}  // namespace

char16_t* AllocWideBuffer(int capacity) {
    if (capacity < 0) return nullptr;
    auto* block = static_cast<uint8_t*>(FbxMalloc(kWideHeader + ((size_t)capacity + 1) * sizeof(char16_t)));
    if (!block) return nullptr;
    std::memcpy(block, &capacity, sizeof capacity);
    auto* chars = reinterpret_cast<char16_t*>(block + kWideHeader);
    std::memset(chars, 0, ((size_t)capacity + 1) * sizeof(char16_t));
    return chars;
}

void FreeWideBuffer(char16_t* buffer) {
    if (buffer) FbxFree(reinterpret_cast<uint8_t*>(buffer) - kWideHeader);
}

int GetWideBufferCapacity(const char16_t* buffer) {
    if (!buffer) return 0;
    int capacity;
    std::memcpy(&capacity, reinterpret_cast<const uint8_t*>(buffer) - kWideHeader, sizeof capacity);
    return capacity;
}

bool IsPathSeparator(char16_t c, const char16_t* separators) { return IsSeparator(c, separators); }

int CountPathTokens(const char16_t* path, const char16_t* separators) { return (int)Tokens(path, separators).size(); }

void GetPathToken(char16_t* out, int index, const char16_t* path, const char16_t* separators) {
    if (!out) return;
    out[0] = 0;
    const std::vector<std::u16string> tokens = Tokens(path, separators);
    if (index < 0 || index >= (int)tokens.size()) return;
    const std::u16string& t = tokens[(size_t)index];
    const size_t n = std::min(t.size(), (size_t)kPathTokenCapacity - 1);
    std::copy(t.begin(), t.begin() + (std::ptrdiff_t)n, out);
    out[n] = 0;
}

void NormaliseWidePath(char16_t* out, int capacity, const char16_t* path) {
    if (!out || capacity < 1) return;
    const std::u16string result = Normalise(path, u'\\');
    // The result is staged in a wide buffer of its own size and copied out.
    char16_t* staged = AllocWideBuffer((int)result.size());
    if (!staged) {
        out[0] = 0;
        return;
    }
    std::copy(result.begin(), result.end(), staged);
    const int n = std::min(GetWideBufferCapacity(staged), capacity - 1);
    std::copy(staged, staged + n, out);
    out[n] = 0;
    FreeWideBuffer(staged);
}

void FbxDirectoryIterator::Create(FbxDirectoryIterator** out) {
    if (out) *out = new FbxDirectoryIterator();
}

void FbxDirectoryIterator::Destroy(FbxDirectoryIterator** iterator) {
    if (!iterator || !*iterator) return;
    (*iterator)->Close();
    delete *iterator;
    *iterator = nullptr;
}

bool FbxDirectoryIterator::Open(const char* folder_or_pattern) {
    Close();
    if (!folder_or_pattern) return false;
    std::string text = folder_or_pattern;
    if (text.find('*') == std::string::npos) text += "/*.*";
    pattern_ = FbxNormalisePath(text.c_str(), '/');
    const size_t slash = pattern_.rfind('/');
    folder_ = slash == std::string::npos ? "." : (slash == 0 ? "/" : pattern_.substr(0, slash));
    mask_ = slash == std::string::npos ? pattern_ : pattern_.substr(slash + 1);
    // "*.*" names every entry, as it does on the systems these files come from.
    if (mask_ == "*.*") mask_ = "*";
    dir_ = opendir(folder_.c_str());
    valid_ = dir_ != nullptr && ReadEntry();
    if (!valid_) Close();
    return valid_;
}

bool FbxDirectoryIterator::ReadEntry() {
    while (dirent* e = readdir(static_cast<DIR*>(dir_))) {
        if (fnmatch(mask_.c_str(), e->d_name, 0) != 0) continue;
        name_ = e->d_name;
        struct stat st {};
        const std::string full = folder_ + "/" + name_;
        directory_ = stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        return true;
    }
    return false;
}

bool FbxDirectoryIterator::Next() { return valid_ && dir_ && ReadEntry(); }

void FbxDirectoryIterator::Close() {
    if (dir_) closedir(static_cast<DIR*>(dir_));
    dir_ = nullptr;
    valid_ = false;
}

const char* FbxDirectoryIterator::GetExtension() {
    const size_t dot = name_.rfind('.');
    extension_ = dot == std::string::npos ? std::string() : name_.substr(dot + 1);
    return extension_.c_str();
}

}  // namespace fbxsdk
