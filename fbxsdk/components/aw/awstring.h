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
    // A leading UTF-8 byte-order mark is skipped. *ok (when given) tells
    // whether the text was valid in its encoding: malformed UTF-8 becomes
    // replacement characters, and a byte the locale cannot read becomes '?'.
    awString(const char* text, int encoding = kUTF8, bool* ok = nullptr);
    awString(const std::string& text, int encoding = kUTF8, bool* ok = nullptr)
        : awString(text.c_str(), encoding, ok) {}
    explicit awString(char16_t c) : text_(1, c) {}
    explicit awString(std::u16string text) : text_(std::move(text)) {}
    // From the C library's wide text (code points).
    explicit awString(const std::wstring& text);
    awString(const awString& other)
        : text_(other.text_), narrow_(other.narrow_), narrow_encoding_(other.narrow_encoding_) {}
    awString& operator=(const awString& other) {
        text_ = other.text_;
        narrow_ = other.narrow_;
        narrow_encoding_ = other.narrow_encoding_;
        return *this;
    }

    const std::u16string& GetText() const { return text_; }
    size_t Length() const { return text_.size(); }
    bool IsEmpty() const { return text_.empty(); }
    // The UTF-8 form (for file names and messages), kept in the string and
    // valid until the next change; ToUTF8 makes a copy and keeps nothing, so
    // it is safe on a string that other threads read too.
    const char* asUTF8() const { return GetNarrow(kUTF8); }
    std::string ToUTF8() const;
    // The narrow form in an encoding (kUTF8, or the locale's for any other
    // value), kept until the next change while it was exact; a character
    // the locale cannot write becomes '?' and *ok (when given) is false.
    const char* GetNarrow(int encoding, bool* ok = nullptr) const;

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
    // The same with a wide format: as in ISO C, %s and %c take narrow
    // arguments (in the locale's encoding) and %S, %C (or %ls, %lc) wide ones.
    static awString FormatW(const wchar_t* format, ...);
    static awString FormatWV(const wchar_t* format, va_list args);

private:
    // The narrow copy's encoding: kUTF8, kLocale, or kNoNarrow while the
    // copy does not follow the text.
    static constexpr int kNoNarrow = 3;
    void Changed() { narrow_encoding_ = kNoNarrow; }

    std::u16string text_;
    mutable std::string narrow_;
    mutable int narrow_encoding_ = kNoNarrow;
};

// Wide printf into a buffer of `size` characters: the length written when it
// is below size - 1, else -1 (an output that reaches the buffer's last
// character counts as too long). The format takes the ISO C conversions
// (%s, %c narrow; %S, %C, %ls, %lc wide), which the C library here follows
// as they are.
int awSnwprintf(wchar_t* buffer, size_t size, const wchar_t* format, ...);
int awVsnwprintf(wchar_t* buffer, size_t size, const wchar_t* format, va_list args);
