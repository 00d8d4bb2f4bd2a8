#include "fbxsdk/fileio/fbxrenaming.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace fbxsdk {

std::string FbxRenamingStrategyCollada::Escape(const std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size(); i++) {
        const unsigned char c = (unsigned char)name[i];
        const bool letter = c < 128 && std::isalpha(c);
        const bool allowed = letter || c == '-' || c == '_' || c == '.' || (i > 0 && c < 128 && std::isdigit(c));
        if (allowed) {
            out += (char)c;
        } else {
            char escape[16];
            std::snprintf(escape, sizeof escape, "FBXASC%.3u", (unsigned)c);
            out += escape;
        }
    }
    return out;
}

std::string FbxRenamingStrategyCollada::EncodeName(const std::string& name) {
    std::string encoded = Escape(name);
    auto it = used_.find(encoded);
    if (it != used_.end()) {
        const int n = ++it->second;
        encoded += "_ncl1_" + std::to_string(n);
    }
    used_.emplace(encoded, 0);
    return encoded;
}

namespace {
void AppendUtf8(std::string& out, unsigned long c) {
    if (c < 0x80) {
        out += (char)c;
    } else if (c < 0x800) {
        out += (char)(0xC0 | (c >> 6));
        out += (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += (char)(0xE0 | (c >> 12));
        out += (char)(0x80 | ((c >> 6) & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
    } else {
        out += (char)(0xF0 | ((c >> 18) & 0x07));
        out += (char)(0x80 | ((c >> 12) & 0x3F));
        out += (char)(0x80 | ((c >> 6) & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
    }
}
bool Digits(const std::string& s, size_t at, size_t n, bool hex) {
    if (at + n > s.size()) return false;
    for (size_t i = at; i < at + n; i++)
        if (!(hex ? std::isxdigit((unsigned char)s[i]) : std::isdigit((unsigned char)s[i]))) return false;
    return true;
}
}  // namespace

std::string FbxRenamingStrategyCollada::DecodeName(const std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size();) {
        if (name.compare(i, 6, "FBXASC") == 0 && Digits(name, i + 6, 3, false)) {
            const long v = std::strtol(name.substr(i + 6, 3).c_str(), nullptr, 10);
            if (v > 0 && v < 256) {
                out += (char)v;
                i += 9;
                continue;
            }
        }
        if (name.compare(i, 6, "FBXCHR") == 0 && Digits(name, i + 6, 5, true)) {
            const unsigned long v = std::strtoul(name.substr(i + 6, 5).c_str(), nullptr, 16);
            if (v > 0) {
                AppendUtf8(out, v);
                i += 11;
                continue;
            }
        }
        out += name[i++];
    }
    // A duplicate's suffix.
    const size_t suffix = out.rfind("_ncl1_");
    if (suffix != std::string::npos && suffix + 6 < out.size() &&
        Digits(out, suffix + 6, out.size() - suffix - 6, false))
        out.erase(suffix);
    return out;
}

}  // namespace fbxsdk
