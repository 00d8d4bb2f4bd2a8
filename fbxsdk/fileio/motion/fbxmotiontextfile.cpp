#include "fbxsdk/fileio/motion/fbxmotiontextfile.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace fbxsdk {

namespace {
// A message is at most this many bytes, its terminator included.
constexpr size_t kMessageSize = 1024;

bool SameFolded(const char* a, const char* b, size_t n) {
    for (size_t k = 0; k < n; k++)
        if (std::tolower((unsigned char)a[k]) != std::tolower((unsigned char)b[k])) return false;
    return true;
}
}  // namespace

FbxMotionTextFile::FbxMotionTextFile(const char* formatName, const char* whiteSpace, const char* commentChars,
                                     bool caseSensitive, bool reportMessages)
    : formatName_(formatName ? formatName : ""),
      whitespace_(whiteSpace ? whiteSpace : ""),
      comments_(commentChars ? commentChars : ""),
      caseSensitive_(caseSensitive),
      reportMessages_(reportMessages) {}

bool FbxMotionTextFile::Open(const char* path, const char* mode) {
    Close();
    if (!path || !mode) return false;
    const bool read = mode[0] == 'r';
    file_ = std::fopen(path, read ? "rb" : "wb");
    if (!file_) return false;
    end_ = false;
    write_failed_ = false;
    if (read)
        Rewind();
    else
        end_ = true;
    return true;
}

bool FbxMotionTextFile::Close() {
    bool closed = false;
    if (file_) closed = std::fclose(file_) == 0;
    file_ = nullptr;
    end_ = true;
    lineNumber_ = 0;
    line_.clear();
    cursor_ = 0;
    return closed;
}

bool FbxMotionTextFile::Rewind() {
    if (!file_ || std::fseek(file_, 0, SEEK_SET) != 0) return false;
    std::clearerr(file_);
    lineNumber_ = 0;
    end_ = false;
    return NextLine();
}

bool FbxMotionTextFile::NextLine() {
    if (!file_) return false;
    for (;;) {
        line_.clear();
        int c;
        bool any = false;
        while ((c = std::getc(file_)) != EOF) {
            any = true;
            if (c == '\n') break;
            line_.push_back((char)c);
        }
        cursor_ = 0;
        if (!any) {
            end_ = true;
            line_.clear();
            return false;
        }
        lineNumber_++;
        SkipBlanks();
        if (cursor_ < line_.size() && comments_.find(line_[cursor_]) == std::string::npos) return true;
    }
}

void FbxMotionTextFile::SkipBlanks() {
    while (cursor_ < line_.size() && whitespace_.find(line_[cursor_]) != std::string::npos) cursor_++;
}

std::string FbxMotionTextFile::SetWhiteSpace(const char* whitespace) {
    std::string previous = whitespace_;
    whitespace_ = whitespace ? whitespace : "";
    return previous;
}

bool FbxMotionTextFile::Matches(const char* keyword) const {
    const size_t n = std::strlen(keyword);
    return n > 0 && line_.size() - cursor_ >= n && SameFolded(line_.c_str() + cursor_, keyword, n);
}

int FbxMotionTextFile::PeekKeyword(const FbxMotionKeyword* table) const {
    if (end_ || !table) return -1;
    for (int i = 0; table[i].text && table[i].text[0]; i++)
        if (Matches(table[i].text)) return i;
    return -1;
}

int FbxMotionTextFile::ReadKeyword(FbxMotionKeyword* table) {
    const int i = PeekKeyword(table);
    if (i < 0) return -1;
    cursor_ += std::strlen(table[i].text);
    SkipBlanks();
    table[i].hits++;
    return i;
}

void FbxMotionTextFile::ResetKeywordCounts(FbxMotionKeyword* table) {
    for (int i = 0; table && table[i].text && table[i].text[0]; i++) table[i].hits = 0;
}

int FbxMotionTextFile::ReadKeyword(const char* const* table) {
    if (end_) return -1;
    for (int i = 0; table[i]; i++) {
        if (!Matches(table[i])) continue;
        cursor_ += std::strlen(table[i]);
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

bool FbxMotionTextFile::ReadWord(char* buffer, int maxLength) {
    if (!buffer || maxLength < 0) return false;
    buffer[0] = 0;
    if (cursor_ >= line_.size()) return false;
    int n = 0;
    while (cursor_ < line_.size() && n < maxLength && whitespace_.find(line_[cursor_]) == std::string::npos)
        buffer[n++] = line_[cursor_++];
    buffer[n] = 0;
    SkipBlanks();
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

bool FbxMotionTextFile::ReadString(FbxString& out) {
    char word[1024];
    if (!ReadWord(word, 1023)) return false;
    out = word;
    return true;
}

bool FbxMotionTextFile::ReadDouble(double& out, double scale) {
    SkipBlanks();
    if (cursor_ >= line_.size()) return false;
    const char* start = line_.c_str() + cursor_;
    const size_t rest = line_.size() - cursor_;
    auto whole = [&](const char* word) {
        const size_t n = std::strlen(word);
        return rest == n && (caseSensitive_ ? std::memcmp(start, word, n) == 0 : SameFolded(start, word, n));
    };
    if (whole("-inf") || whole("inf")) {
        out = start[0] == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        cursor_ += rest;
        return true;
    }
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(start, &end);
    // NaN, a spelled-out infinity amid other items and a number beyond the
    // range of a double are no values a motion file can mean.
    if (end == start || !std::isfinite(v) || (errno == ERANGE && std::fabs(v) > 1.0)) return false;
    cursor_ += (size_t)(end - start);
    SkipBlanks();
    out = v * scale;
    return true;
}

bool FbxMotionTextFile::ReadRange(double& min, double& max) {
    const size_t saved = cursor_;
    double values[2];
    for (double& v : values) {
        const char* at = line_.c_str() + cursor_;
        const size_t rest = line_.size() - cursor_;
        if (rest >= 4 && at[0] == '-' && SameFolded(at + 1, "inf", 3)) {
            v = -std::numeric_limits<double>::infinity();
            cursor_ += 4;
            SkipBlanks();
        } else if (rest >= 3 && SameFolded(at, "inf", 3)) {
            v = std::numeric_limits<double>::infinity();
            cursor_ += 3;
            SkipBlanks();
        } else if (!ReadDouble(v) || std::isinf(v)) {
            cursor_ = saved;
            return false;
        }
    }
    min = values[0];
    max = values[1];
    return true;
}

bool FbxMotionTextFile::ReadInt(int& out) {
    SkipBlanks();
    if (cursor_ >= line_.size()) return false;
    const char* start = line_.c_str() + cursor_;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(start, &end, 10);
    if (end == start || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    cursor_ += (size_t)(end - start);
    SkipBlanks();
    out = (int)v;
    return true;
}

bool FbxMotionTextFile::ReadVector(FbxVector4& out, double scale) {
    const size_t saved = cursor_;
    double v[3];
    for (double& d : v)
        if (!ReadDouble(d, scale) || !std::isfinite(d)) {
            cursor_ = saved;
            return false;
        }
    out[0] = v[0];
    out[1] = v[1];
    out[2] = v[2];
    return true;
}

void FbxMotionTextFile::Report(const MessageCallback& callback, const char* kind, const char* format, va_list args) {
    if (!reportMessages_ || !callback) return;
    char text[kMessageSize];
    int n = std::snprintf(text, sizeof text, "%s read %s (line %d): ", formatName_, kind, lineNumber_);
    if (n < 0) return;
    if ((size_t)n < sizeof text) std::vsnprintf(text + n, sizeof text - (size_t)n, format, args);
    callback(text);
}

bool FbxMotionTextFile::Warning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Report(warningCallback_, "warning", format, args);
    va_end(args);
    return false;
}

bool FbxMotionTextFile::Error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Report(errorCallback_, "error", format, args);
    va_end(args);
    return true;
}

int FbxMotionTextFile::Print(int indent, const char* format, ...) {
    if (!file_) return -1;
    for (int i = 0; i < indent; i++)
        if (std::fputs("  ", file_) < 0) write_failed_ = true;
    va_list args;
    va_start(args, format);
    const int n = std::vfprintf(file_, format, args);
    va_end(args);
    if (n < 0) write_failed_ = true;
    return n;
}

}  // namespace fbxsdk
