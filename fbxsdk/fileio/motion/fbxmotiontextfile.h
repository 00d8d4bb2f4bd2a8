#pragma once
// The line-oriented text file beneath the motion-capture formats: reads
// significant lines with a cursor, matches keywords (case-insensitive
// prefixes), reads words and numbers, prints indented lines, and turns the
// problems a format meets into one-line messages that carry the format name
// and the line number.
#include <cstdio>
#include <functional>
#include <string>

#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

// One row of a keyword table; a table ends with a row whose text is empty.
struct FbxMotionKeyword {
    const char* text;
    int hits;
};

class FbxMotionTextFile {
public:
    using MessageCallback = std::function<void(const char* message)>;

    // The sets are strings of characters; the object keeps the pointers, so
    // they must outlive it. Words end at the white space given here.
    FbxMotionTextFile(const char* formatName, const char* whiteSpace, const char* commentChars, bool caseSensitive,
                      bool reportMessages);
    explicit FbxMotionTextFile(const char* whitespace = " \t\r\n")
        : FbxMotionTextFile("", whitespace, "", true, false) {}
    virtual ~FbxMotionTextFile() { Close(); }
    FbxMotionTextFile(const FbxMotionTextFile&) = delete;
    FbxMotionTextFile& operator=(const FbxMotionTextFile&) = delete;

    // Opens for reading ("r", the first significant line read) or writing ("w").
    bool Open(const char* path, const char* mode);
    // True only when a file was open and closed without an error.
    bool Close();
    bool IsOpen() const { return file_ != nullptr; }
    // Back to the first significant line.
    bool Rewind();
    // The next line that holds more than blanks and is no comment; the
    // cursor on its first non-blank character. False at the end of the file.
    bool NextLine();
    bool AtEnd() const { return end_; }
    // The physical line the cursor is on, counted from 1.
    int GetLineNumber() const { return lineNumber_; }

    // The index of the first row whose text starts the rest of the line (any
    // letter case), -1 when none. Reading moves past the keyword and the
    // blanks after it and counts a hit on the row.
    int PeekKeyword(const FbxMotionKeyword* table) const;
    int ReadKeyword(FbxMotionKeyword* table);
    static void ResetKeywordCounts(FbxMotionKeyword* table);
    // The same over a null-ended list of keywords, without hit counts.
    int ReadKeyword(const char* const* table);

    // A word of at most maxLength characters into a buffer of maxLength + 1
    // bytes; a longer word is cut and the cursor stays inside it.
    bool ReadWord(char* buffer, int maxLength);
    // A whole word; only its first `limit` characters are kept.
    bool ReadWord(std::string& out, size_t limit = 127);
    bool ReadString(FbxString& out);
    // A number times scale. The rest of a line that is exactly "-inf" or
    // "inf" is an infinity (unscaled); no other spelling of an infinity, no
    // NaN and no number beyond the range of a double is read.
    bool ReadDouble(double& out, double scale = 1.0);
    // Two numbers, each possibly "-inf" or "inf" (any case).
    bool ReadRange(double& min, double& max);
    bool ReadInt(int& out);
    // Three finite numbers times scale into x, y, z; w keeps its value.
    bool ReadVector(FbxVector4& out, double scale = 1.0);
    const char* Cursor() const { return line_.c_str() + cursor_; }
    // Lines whose first non-blank character is one of these are passed over.
    void SetComments(const char* comments) { comments_ = comments ? comments : ""; }
    // The separators between items; an empty set makes every character count.
    // Answers the set it replaces.
    std::string SetWhiteSpace(const char* whitespace);
    const std::string& GetWhiteSpace() const { return whitespace_; }
    // The character at the cursor without moving, or reads it; false at the
    // end of the line.
    bool PeekChar(char& c) const;
    bool ReadChar(char& c);

    // "<format> read warning (line N): " or "... error ..." and the text,
    // at most 1,023 characters, to the callback when reporting is on.
    // Warning answers false and Error true, so a parser can return them.
    bool Warning(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool Error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void SetReportMessages(bool on) { reportMessages_ = on; }
    bool GetReportMessages() const { return reportMessages_; }
    void SetWarningCallback(MessageCallback callback) { warningCallback_ = std::move(callback); }
    void SetErrorCallback(MessageCallback callback) { errorCallback_ = std::move(callback); }
    const char* GetFormatName() const { return formatName_; }

    // Prints a formatted line after two blanks per indent level; answers
    // what the formatted print answers.
    int Print(int indent, const char* format, ...) __attribute__((format(printf, 3, 4)));
    bool WriteFailed() const { return write_failed_; }

private:
    void SkipBlanks();
    bool Matches(const char* keyword) const;
    void Report(const MessageCallback& callback, const char* kind, const char* format, va_list args);
    FILE* file_ = nullptr;
    const char* formatName_;
    std::string whitespace_, comments_;
    std::string line_;
    size_t cursor_ = 0;
    int lineNumber_ = 0;
    bool caseSensitive_, reportMessages_;
    bool end_ = true, write_failed_ = false;
    MessageCallback warningCallback_, errorCallback_;
};

}  // namespace fbxsdk
