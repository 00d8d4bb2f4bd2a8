#include "fbxsdk/fileio/fbxrenaming.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "fbxsdk/fileio/fbxnames.h"
#include "fbxsdk/scene/fbxscene.h"

namespace fbxsdk {

std::string FbxRenamingStrategyCollada::Escape(const std::string& name) {
    // A letter or one of "-_." first; letters, digits and "-_." after it;
    // every other byte escaped on its own.
    FbxString escaped(name.c_str());
    FbxRenamingUtils::EncodeNonAlphaNumeric(escaped, true, "-_.", true);
    return escaped.Buffer();
}

bool FbxRenamingStrategyCollada::EncodeName(FbxName& name, bool) {
    names_.mCaseSensitive = true;
    std::string encoded = Escape(name.GetCurrentName());
    bool renamed = false;
    if (auto* r = static_cast<Record*>(names_.Find(encoded.c_str()))) {
        FbxString suffixed(encoded.c_str());
        FbxRenamingUtils::AppendDuplicateSuffix(suffixed, ++r->mClashCount);
        encoded = suffixed.Buffer();
        renamed = true;
    }
    name.SetCurrentName(encoded.c_str());
    // A name space cannot survive the escaping of its separator.
    name.SetNameSpace("");
    auto* record = new Record;
    record->mName = FbxString(encoded.c_str());
    names_.Add(record->mName.Buffer(), record);
    return renamed;
}

std::string FbxRenamingStrategyCollada::EncodeName(const std::string& name) {
    FbxName record(name.c_str());
    EncodeName(record);
    return record.GetCurrentName();
}

bool FbxRenamingStrategyCollada::DecodeName(FbxName& name) {
    const std::string current = name.GetCurrentName();
    const std::string decoded = DecodeName(current);
    name.SetCurrentName(decoded.c_str());
    name.SetNameSpace("");
    return decoded != Unescape(current);
}

namespace {
// Through the typed list, which is indexed directly: the untyped one is
// walked from its start for every index.
template <class Body> void EachObject(FbxScene* scene, Body body) {
    if (!scene) return;
    for (int i = 0; i < scene->GetSrcObjectCount<FbxObject>(); i++)
        if (FbxObject* o = scene->GetSrcObject<FbxObject>(i)) body(o);
}
}  // namespace

bool FbxRenamingStrategyCollada::RenameSceneObjects(FbxScene* scene, bool encode) {
    EachObject(scene, [&](FbxObject* o) {
        FbxName record(o->GetName());
        encode ? EncodeName(record) : DecodeName(record);
        o->SetNameSpace(record.GetNameSpace());
        o->SetName(record.GetCurrentName());
    });
    return true;
}

bool FbxRenamingStrategyCollada::DecodeSceneNames(FbxScene* scene) { return RenameSceneObjects(scene, false); }

bool FbxRenamingStrategyCollada::EncodeSceneNames(FbxScene* scene) { return RenameSceneObjects(scene, true); }

bool FbxRenamingStrategyCollada::EncodeSceneNames(FbxScene* scene, std::map<const FbxObject*, std::string>& names) {
    EachObject(scene, [&](FbxObject* o) {
        // Unnamed objects are named where they are written (an attribute
        // after its node).
        if (names.count(o) || !*o->GetName()) return;
        FbxName record(o->GetName());
        EncodeName(record);
        names.emplace(o, record.GetCurrentName());
    });
    return true;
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

// The escapes read back, nothing else.
std::string FbxRenamingStrategyCollada::Unescape(const std::string& name) {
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
    return out;
}

std::string FbxRenamingStrategyCollada::DecodeName(const std::string& name) {
    // A duplicate's suffix (or a trailing "(n)"), then the recorded case.
    FbxString out(Unescape(name).c_str());
    FbxRenamingUtils::DecodeDuplicateSuffix(out);
    FbxRenamingUtils::DecodeCaseSuffix(out);
    return out.Buffer();
}

}  // namespace fbxsdk
