// Line and token reading of plain files.
#include "fbxsdk/fileio/fbxfileutils.h"

#include <cctype>
#include <sys/stat.h>

namespace fbxsdk {

bool FbxPathIsFolder(const char* path) {
    struct stat st;
    return path && *path && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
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
