#include "fbxsdk/fileio/motion/fbxmotiontextfile.h"

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace fbxsdk {

bool FbxMotionTextFile::Open(const char* path, const char* mode) {
    Close();
    if (!path || !mode) return false;
    const bool read = mode[0] == 'r';
    file_ = std::fopen(path, read ? "rb" : "wb");
    if (!file_) return false;
    end_ = false;
    write_failed_ = false;
    if (read) NextLine();
    return true;
}

void FbxMotionTextFile::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    line_.clear();
    cursor_ = 0;
}

bool FbxMotionTextFile::Rewind() {
    if (!file_) return false;
    std::rewind(file_);
    end_ = false;
    return NextLine();
}

bool FbxMotionTextFile::NextLine() {
    if (!file_) return false;
    for (;;) {
        line_.clear();
        int c;
        bool any = false;
        while ((c = std::fgetc(file_)) != EOF) {
            any = true;
            if (c == '\n') break;
            line_.push_back((char)c);
        }
        if (!any) {
            end_ = true;
            line_.clear();
            cursor_ = 0;
            return false;
        }
        cursor_ = 0;
        SkipBlanks();
        if (cursor_ < line_.size() && comments_.find(line_[cursor_]) == std::string::npos) return true;
    }
}

void FbxMotionTextFile::SkipBlanks() {
    while (cursor_ < line_.size() && whitespace_.find(line_[cursor_]) != std::string::npos) cursor_++;
}

int FbxMotionTextFile::ReadKeyword(const char* const* table) {
    if (end_) return -1;
    for (int i = 0; table[i]; i++) {
        size_t n = std::strlen(table[i]);
        if (line_.size() - cursor_ < n) continue;
        bool same = true;
        for (size_t k = 0; k < n && same; k++)
            same = std::tolower((unsigned char)line_[cursor_ + k]) == std::tolower((unsigned char)table[i][k]);
        if (!same) continue;
        cursor_ += n;
        SkipBlanks();
        return i;
    }
    return -1;
}

bool FbxMotionTextFile::PeekChar(char& c) const {
    if (cursor_ >= line_.size()) return false;
    c = line_[cursor_];
    return true;
}

bool FbxMotionTextFile::ReadChar(char& c) {
    if (!PeekChar(c)) return false;
    cursor_++;
    return true;
}

bool FbxMotionTextFile::ReadWord(std::string& out, size_t limit) {
    out.clear();
    SkipBlanks();
    while (cursor_ < line_.size() && whitespace_.find(line_[cursor_]) == std::string::npos) {
        if (out.size() < limit) out.push_back(line_[cursor_]);
        cursor_++;
    }
    SkipBlanks();
    return !out.empty();
}

bool FbxMotionTextFile::ReadDouble(double& out, double scale) {
    SkipBlanks();
    if (cursor_ >= line_.size()) return false;
    const char* start = line_.c_str() + cursor_;
    char* end = nullptr;
    double v = std::strtod(start, &end);
    if (end == start) return false;
    cursor_ += (size_t)(end - start);
    SkipBlanks();
    out = v * scale;
    return true;
}

bool FbxMotionTextFile::ReadInt(int& out) {
    SkipBlanks();
    if (cursor_ >= line_.size()) return false;
    const char* start = line_.c_str() + cursor_;
    char* end = nullptr;
    long v = std::strtol(start, &end, 10);
    if (end == start) return false;
    cursor_ += (size_t)(end - start);
    SkipBlanks();
    out = (int)v;
    return true;
}

bool FbxMotionTextFile::ReadVector(FbxVector4& out, double scale) {
    double v[3];
    for (double& d : v)
        if (!ReadDouble(d, scale)) return false;
    out = FbxVector4(v[0], v[1], v[2], 0);
    return true;
}

void FbxMotionTextFile::Print(int indent, const char* format, ...) {
    if (!file_) return;
    for (int i = 0; i < indent; i++)
        if (std::fputs("  ", file_) < 0) write_failed_ = true;
    va_list args;
    va_start(args, format);
    if (std::vfprintf(file_, format, args) < 0) write_failed_ = true;
    va_end(args);
}

}  // namespace fbxsdk
