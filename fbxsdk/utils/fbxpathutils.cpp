#include "fbxsdk/utils/fbxpathutils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fbxsdk {

namespace fs = std::filesystem;

namespace {
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string Slashes(const char* path) {
    std::string s = path ? path : "";
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

// Length of the root part: "/", "C:/", "C:" or "".
size_t RootLength(const std::string& s) {
    if (s.size() >= 2 && std::isalpha((unsigned char)s[0]) && s[1] == ':') return s.size() >= 3 && s[2] == '/' ? 3 : 2;
    return !s.empty() && s[0] == '/' ? 1 : 0;
}

int LastSeparator(const char* path) {
    int last = -1;
    for (int i = 0; path && path[i]; i++)
        if (IsSeparator(path[i])) last = i;
    return last;
}
}  // namespace

FbxString FbxPathUtils::Clean(const char* path) {
    const std::string s = Slashes(path);
    const size_t root = RootLength(s);
    std::vector<std::string> parts;
    size_t i = root;
    while (i <= s.size()) {
        size_t j = s.find('/', i);
        if (j == std::string::npos) j = s.size();
        const std::string part = s.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!root)
                parts.push_back(part);  // above a rooted path is the root
        } else if (!part.empty() && part != ".")
            parts.push_back(part);
        i = j + 1;
    }
    std::string out = s.substr(0, root);
    for (size_t k = 0; k < parts.size(); k++) {
        if (k) out += '/';
        out += parts[k];
    }
    if (out.empty() && !s.empty() && !root) out = ".";
    return FbxString(out);
}

FbxString FbxPathUtils::Bind(const char* folder, const char* path) {
    if (path && !IsRelative(path)) return FbxString(path);
    std::string out = folder ? folder : "";
    if (out.empty() || !IsSeparator(out.back())) out += '/';
    out += path ? path : "";
    return FbxString(out);
}

FbxString FbxPathUtils::JoinPath(const char* folder, const char* path, bool clean) {
    if (!path || !*path) return FbxString(path ? path : "");
    std::string out = path;
    if (IsRelative(path)) {
        out = folder ? folder : "";
        if (out.empty() || !IsSeparator(out.back())) out += '/';
        out += path;
    }
    return clean ? Clean(out.c_str()) : FbxString(out);
}

bool FbxPathUtils::IsRelative(const char* path) {
    // A name is absolute only when it starts at a root: a separator ("/",
    // "//" or two backslashes) or a drive ("C:/"). Any other name, one with
    // a ':' of its own ("a:b.fbx", "D:a.fbx") too, lies in a folder.
    if (!path || !*path) return true;
    if (IsSeparator(path[0])) return false;
    return !(std::isalpha((unsigned char)path[0]) && path[1] == ':' && IsSeparator(path[2]));
}

FbxString FbxPathUtils::GetFolderName(const char* path) {
    const int last = LastSeparator(path);
    if (last < 0) return FbxString();
    if (last == 0) return FbxString("/");
    return FbxString(path, (size_t)last);
}

FbxString FbxPathUtils::GetFileName(const char* path, bool with_extension) {
    if (!path) return FbxString();
    FbxString name(path + LastSeparator(path) + 1);
    if (!with_extension) {
        const int dot = name.ReverseFind('.');
        if (dot > 0) name = name.Left((size_t)dot);
    }
    return name;
}

FbxString FbxPathUtils::GetExtensionName(const char* path) {
    const FbxString name = GetFileName(path);
    const int dot = name.ReverseFind('.');
    return dot > 0 ? name.Mid((size_t)dot + 1) : FbxString();
}

FbxString FbxPathUtils::ChangeExtension(const char* path, const char* extension) {
    if (!path) return FbxString();
    const int last = LastSeparator(path);
    const FbxString name(path + last + 1);
    const int dot = name.ReverseFind('.');
    const FbxString stem = dot > 0 ? name.Left((size_t)dot) : name;
    return FbxString(path, (size_t)(last + 1)) + stem + (extension ? extension : "");
}

FbxString FbxPathUtils::MakeRelative(const char* folder, const char* path) {
    const fs::path f(Clean(folder).Std()), p(Clean(path).Std());
    return FbxString(p.lexically_relative(f).generic_string());
}

FbxString FbxPathUtils::GetRelativeFilePath(const char* folder, const char* file) {
    const FbxString relative = MakeRelative(folder, file);
    if (relative.IsEmpty() || relative.Find("..") == 0) return FbxString(file);
    return relative;
}

FbxString FbxPathUtils::GetFullPath(const char* path) {
    std::error_code ec;
    const fs::path full = fs::absolute(fs::path(Slashes(path)), ec);
    return ec ? Clean(path) : Clean(full.generic_string().c_str());
}

bool FbxPathUtils::Exist(const char* path) {
    std::error_code ec;
    return path && *path && fs::exists(fs::path(Slashes(path)), ec);
}

bool FbxPathUtils::Create(const char* path) {
    if (!path || !*path) return false;
    std::error_code ec;
    fs::create_directories(fs::path(Slashes(path)), ec);
    return fs::is_directory(fs::path(Slashes(path)), ec);
}

bool FbxPathUtils::Delete(const char* path) {
    const size_t n = path ? std::char_traits<char>::length(path) : 0;
    if (n < 2 || n > 1000) return false;
    std::error_code ec;
    const fs::path p(Slashes(path));
    if (!fs::is_directory(p, ec)) return false;
    fs::remove_all(p, ec);
    return !ec;
}

bool FbxFileUtils::Exist(const char* path) {
    struct stat st;
    return path && *path && ::stat(Slashes(path).c_str(), &st) == 0;
}

bool FbxFileUtils::Copy(const char* destination, const char* source) {
    if (!destination || !source) return false;
    std::error_code ec;
    fs::copy_file(fs::path(Slashes(source)), fs::path(Slashes(destination)), fs::copy_options::overwrite_existing, ec);
    return !ec;
}

int64_t FbxFileUtils::Size(const char* path) {
    struct stat st;
    return path && *path && ::stat(Slashes(path).c_str(), &st) == 0 ? (int64_t)st.st_size : 0;
}

int64_t FbxFileUtils::GetModificationTime(const char* path) {
    std::error_code ec;
    const auto t = fs::last_write_time(fs::path(Slashes(path)), ec);
    if (ec) return 0;
    const auto system = fs::file_time_type::clock::to_sys(t);
    return std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
}

bool FbxFileUtils::SetModificationTime(const char* path, int64_t seconds) {
    std::error_code ec;
    const std::chrono::system_clock::time_point system{std::chrono::seconds(seconds)};
    fs::last_write_time(fs::path(Slashes(path)), fs::file_time_type::clock::from_sys(system), ec);
    return !ec;
}

bool FbxFileUtils::SetModified(const char* path, int32_t seconds) {
    if (!path || !*path) return false;
    const std::string full = Slashes(FbxPathUtils::GetFullPath(path).Buffer());
    const int fd = open(full.c_str(), O_RDWR);
    if (fd < 0) return false;
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    const bool ok = futimens(fd, times) == 0;
    close(fd);
    return ok;
}

bool FbxFileUtils::Delete(const char* path) {
    // Files only: a folder stays, empty or not.
    std::error_code ec;
    return path && *path && !fs::is_directory(fs::path(Slashes(path)), ec) && fs::remove(fs::path(Slashes(path)), ec);
}

FbxString FbxGetCurrentWorkPath() {
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    return ec ? FbxString() : FbxString(here.generic_string());
}

FbxString FbxGetSystemTempPath() {
    std::error_code ec;
    std::string t = fs::temp_directory_path(ec).generic_string();
    if (ec || t.empty()) t = "/tmp";
    if (t.back() != '/') t += '/';
    return FbxString(t);
}

}  // namespace fbxsdk
