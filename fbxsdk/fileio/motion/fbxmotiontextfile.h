#pragma once
// The line-oriented text file beneath the motion-capture formats: reads
// significant lines with a cursor, matches keywords (case-insensitive
// prefixes), reads words and numbers, and prints indented lines.
#include <cstdio>
#include <string>

#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

class FbxMotionTextFile {
public:
    explicit FbxMotionTextFile(const char* whitespace = " \t\r\n") : whitespace_(whitespace) {}
    ~FbxMotionTextFile() { Close(); }
    FbxMotionTextFile(const FbxMotionTextFile&) = delete;
    FbxMotionTextFile& operator=(const FbxMotionTextFile&) = delete;

    // Opens for reading ("r", the first significant line read) or writing ("w").
    bool Open(const char* path, const char* mode);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }
    // Back to the first significant line.
    bool Rewind();
    // The next line that holds more than blanks; the cursor on its first
    // non-blank character. False at the end of the file.
    bool NextLine();
    bool AtEnd() const { return end_; }
    // The index of the keyword of a null-ended table that starts at the
    // cursor (any letter case), -1 when none; the cursor then stands on the
    // next non-blank character.
    int ReadKeyword(const char* const* table);
    bool ReadWord(std::string& out, size_t limit = 127);
    bool ReadDouble(double& out, double scale = 1.0);
    bool ReadInt(int& out);
    bool ReadVector(FbxVector4& out, double scale = 1.0);
    const char* Cursor() const { return line_.c_str() + cursor_; }
    // Lines whose first character is one of these are passed over.
    void SetComments(const char* comments) { comments_ = comments ? comments : ""; }
    // The separators between items; an empty set makes every character count.
    void SetWhiteSpace(const char* whitespace) { whitespace_ = whitespace ? whitespace : ""; }
    const std::string& GetWhiteSpace() const { return whitespace_; }
    // The character at the cursor without moving, or reads it; false at the
    // end of the line.
    bool PeekChar(char& c) const;
    bool ReadChar(char& c);
    // Prints a formatted line after two blanks per indent level.
    void Print(int indent, const char* format, ...) __attribute__((format(printf, 3, 4)));
    bool WriteFailed() const { return write_failed_; }

private:
    void SkipBlanks();
    FILE* file_ = nullptr;
    std::string whitespace_, comments_;
    std::string line_;
    size_t cursor_ = 0;
    bool end_ = false, write_failed_ = false;
};

}  // namespace fbxsdk
