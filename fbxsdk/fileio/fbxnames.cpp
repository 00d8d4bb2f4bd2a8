#include "fbxsdk/fileio/fbxnames.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <cwctype>

#include "fbxsdk/fileio/fbxwriter.h"
#include "fbxsdk/scene/fbxnode.h"

namespace fbxsdk {

std::u16string FbxUTF8ToUTF16(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = (unsigned char)s[i];
        uint32_t cp;
        int n;
        if (c < 0x80) cp = c, n = 1;
        else if ((c >> 5) == 6) cp = c & 0x1F, n = 2;
        else if ((c >> 4) == 14) cp = c & 0x0F, n = 3;
        else if ((c >> 3) == 30) cp = c & 0x07, n = 4;
        else {
            out += u'\uFFFD';
            i++;
            continue;
        }
        bool ok = i + n <= s.size();
        for (int k = 1; ok && k < n; k++) {
            const unsigned char d = (unsigned char)s[i + k];
            if ((d >> 6) != 2) ok = false;
            else cp = (cp << 6) | (d & 0x3F);
        }
        if (!ok) {
            out += u'\uFFFD';
            i++;
            continue;
        }
        i += (size_t)n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += (char16_t)(0xD800 + (cp >> 10));
            out += (char16_t)(0xDC00 + (cp & 0x3FF));
        } else {
            out += (char16_t)cp;
        }
    }
    return out;
}

std::string FbxUTF16ToUTF8(const std::u16string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        uint32_t cp = s[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            i++;
        }
        if (cp < 0x80) out += (char)cp;
        else if (cp < 0x800) {
            out += (char)(0xC0 | (cp >> 6));
            out += (char)(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += (char)(0xE0 | (cp >> 12));
            out += (char)(0x80 | ((cp >> 6) & 0x3F));
            out += (char)(0x80 | (cp & 0x3F));
        } else {
            out += (char)(0xF0 | (cp >> 18));
            out += (char)(0x80 | ((cp >> 12) & 0x3F));
            out += (char)(0x80 | ((cp >> 6) & 0x3F));
            out += (char)(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

bool EncodeObjectNameBytes(FbxString& name, bool check_first, const FbxString& permitted) {
    const std::string& in = name.Std();
    const std::string& ok = permitted.Std();
    std::string out;
    bool encoded = false;
    auto encode = [&](unsigned char b) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "FBXASC%.3u", (unsigned)b);
        out += buf;
        encoded = true;
    };
    for (size_t i = 0; i < in.size(); i++) {
        const unsigned char b = (unsigned char)in[i];
        const bool allowed = ok.find((char)b) != std::string::npos;
        if (i == 0 && check_first) {
            if (b >= 128 || (!std::isalpha(b) && !allowed)) encode(b);
            else out += (char)b;
            continue;
        }
        if (!allowed && (b >= 128 || !std::isalnum(b))) encode(b);
        else out += (char)b;
    }
    if (encoded) name = FbxString(out);
    return encoded;
}

bool EncodeObjectName(FbxString& name, bool check_first, const FbxString& permitted, bool bytes) {
    if (bytes) return EncodeObjectNameBytes(name, check_first, permitted);
    const std::u16string in = FbxUTF8ToUTF16(name.Std());
    const std::u16string ok = FbxUTF8ToUTF16(permitted.Std());
    std::u16string out;
    out.reserve(in.size() * 11 + 11);
    bool encoded = false;
    for (size_t i = 0; i < in.size(); i++) {
        const char16_t u = in[i];
        const bool allowed = ok.find(u) != std::u16string::npos;
        const bool keep = (i == 0 && check_first) ? (std::iswalpha((wint_t)u) || allowed)
                                                  : (allowed || (u < 128 && std::iswalnum((wint_t)u)));
        if (keep) {
            out += u;
            continue;
        }
        char buf[16];
        std::snprintf(buf, sizeof buf, "FBXCHR%.5X", (unsigned)u);
        for (const char* p = buf; *p; p++) out += (char16_t)*p;
        encoded = true;
    }
    if (encoded) name = FbxString(FbxUTF16ToUTF8(out));
    return encoded;
}

bool DecodeObjectName(FbxString& name) {
    std::string s = name.Std();
    bool found = false;
    if (s.find("FBXASC") != std::string::npos) {
        for (size_t p; (p = s.find("FBXASC")) != std::string::npos;) {
            const std::string digits = s.substr(p + 6, 3);
            const char b = (char)(std::atol(digits.c_str()) % 256);
            s.replace(p, std::min<size_t>(9, s.size() - p), 1, b);
            found = true;
        }
    } else if (s.find("FBXCHR") != std::string::npos) {
        auto unit = [&](size_t p) { return (char16_t)std::strtol(s.substr(p + 6, 5).c_str(), nullptr, 16); };
        for (size_t p; (p = s.find("FBXCHR")) != std::string::npos;) {
            std::u16string units(1, unit(p));
            size_t length = std::min<size_t>(11, s.size() - p);
            // A character beyond 16 bits was encoded as its two units: they
            // decode together, as the one character.
            if (units[0] >= 0xD800 && units[0] < 0xDC00 && p + 17 <= s.size() && s.compare(p + 11, 6, "FBXCHR") == 0) {
                const char16_t low = unit(p + 11);
                if (low >= 0xDC00 && low < 0xE000) {
                    units += low;
                    length = std::min<size_t>(22, s.size() - p);
                }
            }
            s.replace(p, length, FbxUTF16ToUTF8(units));
            found = true;
        }
    }
    if (found) name = FbxString(s);
    return found;
}

bool AppendNameClashSuffix(FbxString& name, int counter) {
    name += "_ncl1_";
    name += counter;
    return true;
}

bool RemoveNameClashSuffix(FbxString& name) {
    const std::string& s = name.Std();
    size_t a = s.find("_ncl1_");
    const size_t b = s.find("_ncl2_");
    if (a == std::string::npos) {
        const size_t e = s.rfind(')');
        if (e != std::string::npos && e > 1) {
            a = s.rfind('(');
            if (a != std::string::npos) {
                if (a >= e) return false;
                for (size_t i = a + 1; i < e; i++)
                    if (!std::isdigit((unsigned char)s[i])) return false;
            }
        }
    }
    if (a == std::string::npos) return false;
    std::string r = s.substr(0, a);
    if (b != std::string::npos && b > a) r += s.substr(b);
    name = FbxString(r);
    return true;
}

bool IsValidCaseMask(long mask, unsigned length) {
    if (mask == 0) return true;
    if (mask < 0) return false;
    int highest = -1, bits = 0;
    for (int i = 0; i < 63; i++)
        if (mask & (1L << i)) {
            highest = i;
            bits++;
        }
    return highest < (int)length && bits <= (int)length;
}

bool DecodeNameCaseSuffix(FbxString& name) {
    std::string s = name.Std();
    const size_t a = s.find("_ncl2_");
    if (a == std::string::npos) return false;
    const std::string suffix = s.substr(a);
    const size_t ul = suffix.find("ul"), lu = suffix.find("lu");
    bool ok = true;
    auto mask = [&](size_t start, size_t end) -> long {
        const long m = std::atol(suffix.substr(start, end == std::string::npos ? std::string::npos : end - start).c_str());
        if (m < 1 || !IsValidCaseMask(m, (unsigned)a)) {
            ok = false;
            return 0;
        }
        return m;
    };
    long lower = 0, upper = 0;
    if (ul != std::string::npos) lower = mask(ul + 2, lu != std::string::npos && lu > ul ? lu : std::string::npos);
    if (lu != std::string::npos) upper = mask(lu + 2, std::string::npos);
    for (size_t i = 0; i < a && i < 63; i++)
        if (lower & (1L << i)) s[i] = (char)std::tolower((unsigned char)s[i]);
    for (size_t i = 0; i < a && i < 63; i++)
        if (upper & (1L << i)) s[i] = (char)std::toupper((unsigned char)s[i]);
    name = FbxString(s.substr(0, a));
    return ok;
}

FbxString StripNameSpacePrefix(const char* name) {
    const std::string s = name ? name : "";
    const size_t p = s.find("::");
    return p == std::string::npos ? FbxString(s) : FbxString(s.substr(p + 2));
}
FbxString StripNameSpacePrefix(const FbxString& name) { return StripNameSpacePrefix(name.Buffer()); }

namespace {
// The node's own name: appended to the report when it holds whitespace.
bool NameWithoutWhitespace(const FbxNode& node, FbxString& report) {
    if (!std::strpbrk(node.GetName(), " \t\n")) return true;
    report += "\n    ";
    report += node.GetName();
    return false;
}
}  // namespace

bool CheckNodeNamesForWhitespace(const FbxNode* node, FbxString& report) {
    if (!node) return true;
    bool ok = NameWithoutWhitespace(*node, report);
    for (int i = 0; i < node->GetChildCount(); i++)
        if (!CheckNodeNamesForWhitespace(node->GetChild(i), report)) ok = false;
    return ok;
}

bool FbxWriter::CheckNodeNamesForWhitespace(const FbxNode* node, FbxString& report) {
    if (!node) return true;
    bool ok = NameWithoutWhitespace(*node, report);
    // Through the writer's own check, which a format may override.
    for (int i = 0; i < node->GetChildCount(); i++)
        if (!CheckNodeNamesForWhitespace(node->GetChild(i), report)) ok = false;
    return ok;
}

}  // namespace fbxsdk
