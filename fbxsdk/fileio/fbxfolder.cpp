#include "fbxsdk/fileio/fbxfolder.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <cstring>
#include <vector>

namespace fbxsdk {

namespace {
bool IsSeparator(char c, const char* separators) { return c && std::strchr(separators, c) != nullptr; }

std::vector<std::string> Tokens(const char* path, const char* separators) {
    std::vector<std::string> tokens;
    if (!path) return tokens;
    std::string current;
    for (const char* p = path; *p; p++) {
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
}  // namespace

int FbxCountPathTokens(const char* path, const char* separators) { return (int)Tokens(path, separators).size(); }

std::string FbxGetPathToken(int index, const char* path, const char* separators) {
    const std::vector<std::string> tokens = Tokens(path, separators);
    return index >= 0 && index < (int)tokens.size() ? tokens[(size_t)index] : std::string();
}

std::string FbxNormalisePath(const char* path, char separator) {
    if (!path) return std::string();
    std::vector<std::string> tokens = Tokens(path, "\\/");
    std::string root;
    bool rooted = false;
    if (std::strchr(path, ':') && !tokens.empty()) {
        root = tokens.front();
        tokens.erase(tokens.begin());
        rooted = true;
    } else if (path[0] == '\\' && path[1] == '\\') {
        root = std::string(1, separator);
        rooted = true;
    } else if (separator == '/' && path[0] == '/') {
        // An absolute path of this system keeps its root.
        rooted = true;
    }
    std::vector<std::string> kept, leading;
    for (const std::string& t : tokens) {
        if (t == ".") continue;
        if (t == "..") {
            if (!kept.empty())
                kept.pop_back();
            else
                leading.push_back(t);
        } else {
            kept.push_back(t);
        }
    }
    std::string out;
    if (rooted) {
        if (!leading.empty()) return std::string();
        out = root + separator;
        if (kept.empty()) return out;
    }
    for (const std::string& t : leading) out += t + separator;
    for (const std::string& t : kept) out += t + separator;
    if (!out.empty() && (!rooted || out.size() > root.size() + 1)) out.pop_back();
    return out;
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
