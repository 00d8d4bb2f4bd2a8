#pragma once
// The string of the cache and file-library components: UTF-16 text, with
// its narrow (UTF-8) form made when asked for. Built from UTF-8 or from
// the locale's multibyte encoding, or from one character; compared by
// code unit.
#include <cstdarg>
#include <cstddef>
#include <string>

class awString {
public:
    // How a C string handed to the constructor is encoded.
    enum EEncoding { kLocale = 0, kUTF8 = 1 };
    static constexpr size_t npos = std::u16string::npos;

    awString() = default;
    awString(const char* text, int utf8 = kUTF8);
    awString(const std::string& text, int utf8 = kUTF8) : awString(text.c_str(), utf8) {}
    explicit awString(char16_t c) : text_(1, c) {}
    explicit awString(std::u16string text) : text_(std::move(text)) {}
    awString(const awString& other) : text_(other.text_) {}
    awString& operator=(const awString& other) {
        text_ = other.text_;
        narrow_valid_ = false;
        return *this;
    }

    const std::u16string& GetText() const { return text_; }
    size_t Length() const { return text_.size(); }
    bool IsEmpty() const { return text_.empty(); }
    // The UTF-8 form (for file names and messages), kept in the string and
    // valid until the next change; ToUTF8 makes a copy and keeps nothing, so
    // it is safe on a string that other threads read too.
    const char* asUTF8() const;
    std::string ToUTF8() const;

    bool operator==(const awString& other) const { return text_ == other.text_; }
    bool operator!=(const awString& other) const { return text_ != other.text_; }
    bool operator<(const awString& other) const { return text_ < other.text_; }

    size_t Find(char16_t c, size_t from = 0) const { return text_.find(c, from); }
    size_t Find(const awString& s, size_t from = 0) const { return text_.find(s.text_, from); }
    size_t ReverseFind(char16_t c, size_t from = npos) const { return text_.rfind(c, from); }
    awString Substring(size_t pos, size_t count = npos) const;
    awString& Erase(size_t pos, size_t count = npos);
    awString& Append(const awString& s);
    awString& Append(char16_t c);
    // Every `from` becomes `to`.
    awString& Replace(char16_t from, char16_t to);
    // printf-style formatting of UTF-8 text.
    static awString Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static awString FormatV(const char* format, va_list args);

private:
    void Changed() { narrow_valid_ = false; }

    std::u16string text_;
    mutable std::string narrow_;
    mutable bool narrow_valid_ = false;
};
