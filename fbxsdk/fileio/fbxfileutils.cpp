// File-system utilities over the C runtime and POSIX calls.
#include "fbxsdk/fileio/fbxfileutils.h"

#include <cctype>
#include <cstdlib>
#include <limits.h>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace fbxsdk {

bool FbxFileUtils::Exist(const char* path) {
    struct stat st;
    return path && *path && ::stat(path, &st) == 0;
}

int64_t FbxFileUtils::Size(const char* path) {
    struct stat st;
    if (!path || ::stat(path, &st) != 0) return 0;
    return (int64_t)st.st_size;
}

uint32_t FbxFileUtils::Modified(const char* path) {
    struct stat st;
    if (!path || ::stat(path, &st) != 0) return 0;
    return (uint32_t)(uint64_t)st.st_mtime;
}

bool FbxFileUtils::SetModified(const char* path, int32_t time) {
    if (!path || !*path) return false;
    const FbxString full = FbxPathUtils::GetFullPath(path);
    struct stat st;
    if (::stat(full.Buffer(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    struct timeval times[2];
    times[0].tv_sec = times[1].tv_sec = (time_t)(int64_t)time;
    times[0].tv_usec = times[1].tv_usec = 0;
    return ::utimes(full.Buffer(), times) == 0;
}

bool FbxFileUtils::Copy(const char* destination, const char* source) {
    if (!destination || !source || !Exist(source) || FbxPathUtils::Exist(source)) return false;
    FILE* in = std::fopen(source, "rb");
    if (!in) return false;
    FILE* out = std::fopen(destination, "wb");
    if (!out) {
        std::fclose(in);
        return false;
    }
    std::vector<char> buffer(0x100000);
    bool good = true;
    for (;;) {
        const size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
        if (n == 0) break;
        good = std::fwrite(buffer.data(), 1, n, out) == n;
        if (!good) break;
    }
    good = std::fclose(out) == 0 && good;
    std::fclose(in);
    return good;
}

bool FbxFileUtils::Delete(const char* path) { return path && std::remove(path) == 0; }

bool FbxPathUtils::Exist(const char* path) {
    struct stat st;
    return path && *path && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

FbxString FbxPathUtils::GetFullPath(const char* path) {
    if (!path) return FbxString();
    std::string p = path;
    if (p.empty() || p[0] != '/') {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd)) return FbxString(path);
        p = std::string(cwd) + "/" + p;
    }
    // Resolve "." and ".." lexically: the file need not exist.
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= p.size()) {
        const size_t j = p.find('/', i);
        const std::string part = p.substr(i, j == std::string::npos ? std::string::npos : j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (j == std::string::npos) break;
        i = j + 1;
    }
    std::string out;
    for (const std::string& part : parts) out += "/" + part;
    return FbxString(out.empty() ? std::string("/") : out);
}

char* FbxReadFileString(FILE* file, char* buffer, size_t size, bool stop) {
    if (!file || !buffer || size == 0) return nullptr;
    flockfile(file);
    size_t n = 0;
    char* result = buffer;
    if (!stop) {
        while (n + 1 < size) {
            const int c = getc_unlocked(file);
            if (c == EOF) {
                if (n == 0) result = nullptr;
                break;
            }
            buffer[n++] = (char)c;
            if (c == '\n') break;
            if (c == '\r') {
                const int d = getc_unlocked(file);
                if (d == EOF) break;
                if (d == '\n' && n + 1 < size)
                    buffer[n++] = '\n';
                else
                    std::ungetc(d, file);
                break;
            }
        }
    } else {
        int c;
        do {
            c = getc_unlocked(file);
        } while (c != EOF && std::isspace(c));
        if (c == EOF || size < 2) {
            if (c != EOF) std::ungetc(c, file);
            result = nullptr;
        } else {
            buffer[n++] = (char)c;
            while (n + 1 < size) {
                c = getc_unlocked(file);
                if (c == EOF) break;
                if (std::isspace(c)) {
                    std::ungetc(c, file);
                    break;
                }
                buffer[n++] = (char)c;
            }
        }
    }
    buffer[n] = 0;
    funlockfile(file);
    return result;
}

}  // namespace fbxsdk
