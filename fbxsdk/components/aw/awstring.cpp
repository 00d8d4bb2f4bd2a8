#include "fbxsdk/components/aw/awstring.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendCodePoint(std::u16string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
    if (c < 0x10000) {
        out.push_back(char16_t(c));
        return;
    }
    c -= 0x10000;
    out.push_back(char16_t(0xD800 + (c >> 10)));
    out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
}

// Malformed sequences (stray continuation bytes, overlong forms, cut-off
// sequences, encoded surrogates) become one replacement character each and
// clear *valid. A leading byte-order mark is no text.
std::u16string FromUTF8(const char* s, bool* valid) {
    std::u16string out;
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    if (p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) p += 3;
    while (*p) {
        const unsigned char b = *p;
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        if (extra < 0) {
            AppendCodePoint(out, kReplacement);
            *valid = false;
            p++;
            continue;
        }
        char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        int i = 1;
        for (; i <= extra && (p[i] & 0xC0) == 0x80; i++) c = (c << 6) | (p[i] & 0x3F);
        static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (i <= extra || c < kLeast[extra]) {
            AppendCodePoint(out, kReplacement);
            *valid = false;
            p += i;
            continue;
        }
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) *valid = false;
        AppendCodePoint(out, c);
        p += i;
    }
    return out;
}

// Through the C library's multibyte conversion of the current locale; a
// byte it cannot take becomes '?' and clears *valid.
std::u16string FromLocale(const char* s, bool* valid) {
    std::u16string out;
    std::mbstate_t state{};
    size_t left = std::strlen(s);
    while (left) {
        wchar_t w = 0;
        const size_t n = std::mbrtowc(&w, s, left, &state);
        if (n == size_t(-1) || n == size_t(-2)) {
            out.push_back(u'?');
            *valid = false;
            state = std::mbstate_t{};
            s++;
            left--;
            continue;
        }
        if (n == 0) break;
        AppendCodePoint(out, char32_t(w));
        s += n;
        left -= n;
    }
    return out;
}

void AppendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// Through the C library's wide-to-multibyte conversion of the current
// locale; a character it cannot write becomes '?' and clears *valid.
std::string ToLocale(const std::u16string& text, bool* valid) {
    std::string out;
    std::mbstate_t state{};
    char bytes[MB_LEN_MAX];
    for (size_t i = 0; i < text.size(); i++) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            i++;
        }
        const size_t n = (c >= 0xD800 && c <= 0xDFFF) ? size_t(-1) : std::wcrtomb(bytes, wchar_t(c), &state);
        if (n == size_t(-1)) {
            out.push_back('?');
            *valid = false;
            state = std::mbstate_t{};
            continue;
        }
        out.append(bytes, n);
    }
    return out;
}

}  // namespace

awString::awString(const char* text, int encoding, bool* ok) {
    bool valid = true;
    if (text) text_ = encoding == kUTF8 ? FromUTF8(text, &valid) : FromLocale(text, &valid);
    if (ok) *ok = valid;
}

const char* awString::GetNarrow(int encoding, bool* ok) const {
    const int wanted = encoding == kUTF8 ? kUTF8 : kLocale;
    bool exact = true;
    if (narrow_encoding_ != wanted) {
        if (wanted == kUTF8) {
            // Exact unless a surrogate stands alone (it has no UTF-8 form).
            narrow_ = ToUTF8();
            for (size_t i = 0; i < text_.size(); i++) {
                const char16_t c = text_[i];
                if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text_.size() && text_[i + 1] >= 0xDC00 &&
                    text_[i + 1] <= 0xDFFF)
                    i++;
                else if (c >= 0xD800 && c <= 0xDFFF)
                    exact = false;
            }
        } else {
            narrow_ = ToLocale(text_, &exact);
        }
        narrow_encoding_ = exact ? wanted : kNoNarrow;
    }
    if (ok) *ok = exact;
    return narrow_.c_str();
}

std::string awString::ToUTF8() const {
    std::string out;
    out.reserve(text_.size());
    for (size_t i = 0; i < text_.size(); i++) {
        char32_t c = text_[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text_.size() && text_[i + 1] >= 0xDC00 && text_[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text_[i + 1] - 0xDC00);
            i++;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;  // a lone surrogate
        }
        AppendUTF8(out, c);
    }
    return out;
}

awString::awString(const std::wstring& text) {
    text_.reserve(text.size());
    for (wchar_t c : text) AppendCodePoint(text_, char32_t(c));
}

awString awString::Substring(size_t pos, size_t count) const {
    return pos >= text_.size() ? awString() : awString(text_.substr(pos, count));
}

awString& awString::Erase(size_t pos, size_t count) {
    if (pos < text_.size()) text_.erase(pos, count);
    Changed();
    return *this;
}

awString& awString::Append(const awString& s) {
    text_ += s.text_;
    Changed();
    return *this;
}

awString& awString::Append(char16_t c) {
    text_.push_back(c);
    Changed();
    return *this;
}

awString& awString::Replace(char16_t from, char16_t to) {
    for (char16_t& c : text_)
        if (c == from) c = to;
    Changed();
    return *this;
}

awString awString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    awString s = FormatV(format, args);
    va_end(args);
    return s;
}

namespace {
// The result rule of the printf wrappers over the C library's count.
int FitsOrMinusOne(int n, size_t size) { return n >= 0 && size > 0 && size_t(n) < size - 1 ? n : -1; }
// Formatting stops growing its buffer before it would pass this size.
constexpr size_t kLargestFormatBuffer = 4294966270u;
}  // namespace

int awVsnwprintf(wchar_t* buffer, size_t size, const wchar_t* format, va_list args) {
    if (!buffer || !format) return -1;
    return FitsOrMinusOne(std::vswprintf(buffer, size, format, args), size);
}

int awSnwprintf(wchar_t* buffer, size_t size, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = awVsnwprintf(buffer, size, format, args);
    va_end(args);
    return n;
}

// The C library says how long the text is: the buffer grows to it at once.
awString awString::FormatV(const char* format, va_list args) {
    if (!format || !*format) return awString();
    std::vector<char> buffer(256);
    for (;;) {
        va_list copy;
        va_copy(copy, args);
        const int n = std::vsnprintf(buffer.data(), buffer.size(), format, copy);
        va_end(copy);
        if (n < 0) return awString();
        if (size_t(n) < buffer.size()) break;
        buffer.resize(size_t(n) + 1);
    }
    return awString(buffer.data(), kUTF8);
}

awString awString::FormatW(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    awString s = FormatWV(format, args);
    va_end(args);
    return s;
}

// Formatted into a buffer that grows by 1,024 characters each time the text
// does not fit: the wide printf does not say how long it would be.
awString awString::FormatWV(const wchar_t* format, va_list args) {
    if (!format || !*format) return awString();
    std::vector<wchar_t> buffer(256);
    for (;;) {
        va_list copy;
        va_copy(copy, args);
        errno = 0;
        const int n = awVsnwprintf(buffer.data(), buffer.size(), format, copy);
        va_end(copy);
        if (n >= 0) return awString(std::wstring(buffer.data(), size_t(n)));
        // A narrow argument the locale cannot read fails at any size.
        if (errno == EILSEQ || buffer.size() + 1024 > kLargestFormatBuffer) return awString();
        buffer.resize(buffer.size() + 1024);
    }
}
