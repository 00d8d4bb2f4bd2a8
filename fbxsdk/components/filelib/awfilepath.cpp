#include "fbxsdk/components/filelib/awfilepath.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

awFilePath::awFilePath(const std::string& text, int separator) : separator_(separator) {
    Normalise(awString(text).GetText());
}

awFilePath& awFilePath::operator=(const std::string& text) {
    SetPath(text);
    return *this;
}

void awFilePath::SetPath(const std::string& text) {
    parts_.reset();
    Normalise(awString(text).GetText());
}

void awFilePath::Normalise(std::u16string t) {
    const char16_t sep = char16_t(separator_), other = sep == u'\\' ? u'/' : u'\\';
    for (char16_t& c : t)
        if (c == other) c = sep;
    CollapseSeparators(t);
    TrimTrailingSeparators(t);
    ResolveParentReferences(t);
    path_ = awString(std::move(t));
}

// Doubled separators, except a network prefix at the very start.
void awFilePath::CollapseSeparators(std::u16string& t) const {
    const char16_t sep = char16_t(separator_);
    for (size_t i = t.size() == 1 ? 0 : 1; i + 1 < t.size();) {
        if (t[i] == sep && t[i + 1] == sep)
            t.erase(i, 1);
        else
            i++;
    }
}

// Trailing separators: "X:\" and a bare network server name keep theirs.
void awFilePath::TrimTrailingSeparators(std::u16string& t) const {
    const char16_t sep = char16_t(separator_);
    const bool drive_root = t.size() == 3 && t[1] == u':' && t[2] == sep;
    const bool unc_server = t.size() > 2 && t[0] == sep && t[1] == sep && t.find(sep, 2) == t.size() - 1;
    if (!drive_root && !unc_server)
        while (t.size() > 1 && t.back() == sep) t.pop_back();
}

// Parent references: "x\..\" drops x.
void awFilePath::ResolveParentReferences(std::u16string& t) const {
    const char16_t sep = char16_t(separator_);
    const std::u16string up = std::u16string(1, sep) + u".." + sep;
    for (size_t at; (at = t.find(up)) != std::u16string::npos;) {
        const std::u16string before = t.substr(0, at), rest = t.substr(at + up.size());
        const size_t last = before.rfind(sep);
        if (last != std::u16string::npos) {
            t = before.substr(0, last + 1) + rest;
        } else if (before == u"..") {
            break;
        } else if (before == u".") {
            t = u".." + std::u16string(1, sep) + rest;
        } else {
            t = rest;
        }
    }
}

const awFilePathParts& awFilePath::GetParts() const {
    if (!parts_) parts_ = std::make_unique<awFilePathParts>(path_.GetText(), separator_);
    return *parts_;
}

awFilePathParts::awFilePathParts(const std::u16string& t, int separator) : path(t) {
    awFilePathParts& p = *this;
    const char16_t sep = char16_t(separator);
    std::u16string rest = t;
    bool unc_rest = false;
    if (t.size() >= 2 && t[1] == u':') {
        p.drive = t.substr(0, 2);
        rest = t.substr(2);
    } else if (t.size() >= 2 && t[0] == u'\\' && t[1] == u'\\') {
        const size_t host = t.find(u'\\', 2);
        const size_t share =
            host == std::u16string::npos || host + 1 >= t.size() ? std::u16string::npos : t.find(u'\\', host + 1);
        if (share == std::u16string::npos) {
            p.drive = t;
            rest.clear();
        } else {
            p.drive = t.substr(0, share);
            rest = t.substr(share + 1);
            unc_rest = !rest.empty();
        }
    }
    std::u16string dir;
    if (rest.size() == 1 && rest[0] == sep) {
        dir = rest;
    } else if (!rest.empty()) {
        const size_t last = rest.rfind(sep);
        if (last == 0) {
            dir = std::u16string(1, sep);
            if (rest.size() > 1) p.file_name = rest.substr(1);
        } else if (last == std::u16string::npos) {
            p.file_name = rest;
        } else {
            dir = rest.substr(0, last);
            if (last + 1 < rest.size()) p.file_name = rest.substr(last + 1);
        }
    }
    p.directory = unc_rest && !dir.empty() ? p.drive + u"\\" + dir : p.drive + dir;
    if (p.file_name != u".") {
        const size_t dot = p.file_name.rfind(u'.');
        if (dot == std::u16string::npos) {
            p.base_name = p.file_name;
        } else if (dot == 0) {
            p.extension = p.file_name.substr(1);
        } else if (dot + 1 == p.file_name.size()) {
            p.base_name = p.file_name.substr(0, dot);
        } else {
            p.base_name = p.file_name.substr(0, dot);
            p.extension = p.file_name.substr(dot + 1);
        }
    }
}

bool awFilePath::IsAbsolute() const {
    const std::u16string& t = path_.GetText();
    if (t.size() > 1 && t[0] == u'\\' && t[1] == u'\\') return true;
    return t.size() > 2 && t[1] == u':' && t[2] == u'\\';
}

awFileStatus::awFileStatus(int code, const char* format, ...) : code_(code) {
    va_list args;
    va_start(args, format);
    awString text = awString::FormatV(format, args);
    va_end(args);
    if (!text.IsEmpty()) message_ = std::make_unique<awString>(std::move(text));
}

awFileStatus::awFileStatus(int code, const wchar_t* format, ...) : code_(code) {
    if (!format || !*format) return;
    va_list args;
    va_start(args, format);
    awString text = awString::FormatWV(format, args);
    va_end(args);
    if (!text.IsEmpty()) message_ = std::make_unique<awString>(std::move(text));
}
