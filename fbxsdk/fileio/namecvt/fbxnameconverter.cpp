#include "fbxsdk/fileio/namecvt/fbxnameconverter.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>

#include "fbxsdk/scene/constraint/fbxconstraint.h"
#include "fbxsdk/scene/fbxmediaclip.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxvideo.h"
#include "fbxsdk/scene/geometry/fbxgeometry.h"
#include "fbxsdk/scene/fbxpose.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/shading/fbxsurfacematerial.h"

namespace fbxsdk {

namespace {
std::string Lower(std::string s) {
    for (char& c : s) c = (char)std::tolower((unsigned char)c);
    return s;
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
    if (from.empty() || from == to) return;
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}
}  // namespace

bool FbxNumberedNameStrategy::Rename(FbxNameHandler& h) {
    auto it = cells_.find(h.name);
    if (it == cells_.end()) {
        cells_[h.name] = 0;
        return false;
    }
    h.name = it->first + std::to_string(++it->second);
    return true;
}

void FbxNameClashStrategy::SetClashType(int type) {
    if (type != clashType_) {
        names_.clear();
        lowered_.clear();
    }
    clashType_ = type;
}

bool FbxNameClashStrategy::Rename(FbxNameHandler& h) { return direction_ == eEncode ? EncodeName(h) : DecodeName(h); }

std::string FbxNameClashStrategy::ReplaceNonAlphanumeric(const std::string& name, char r, bool ignore_namespace) {
    std::string n = name;
    const char sep = out_.empty() ? 0 : out_[0];
    if (!ignore_namespace) {
        const size_t at = sep ? n.find_last_of(sep) : std::string::npos;
        namespace_ = at == std::string::npos ? std::string() : ReplaceNonAlphanumeric(n.substr(0, at), r, true);
        if (at != std::string::npos) n = n.substr(at + 1);
    }
    for (char& c : n) {
        const unsigned char u = (unsigned char)c;
        if ((u >= 0x80 || !std::isalnum(u)) && c != sep) c = r;
    }
    return n;
}

bool FbxNameClashStrategy::EncodeName(FbxNameHandler& h) {
    // The name is made plain in place (as ReplaceNonAlphanumeric does, the
    // name space ignored).
    std::string& name = h.name;
    if (out_ != in_) ReplaceAll(name, in_, out_);
    if (replaceNonAlphanumeric_) {
        const char sep = out_.empty() ? 0 : out_[0];
        for (char& c : name) {
            const unsigned char u = (unsigned char)c;
            if ((u >= 0x80 || !std::isalnum(u)) && c != sep) c = '_';
        }
    }
    if (firstNotDigit_ && !name.empty() && std::isdigit((unsigned char)name[0])) name.insert(0, 1, '_');
    bool changed = false;
    auto exact = names_.find(name);
    // The lower-case form is made once: for the case clash and, when the
    // name stays as it is, for its registration below.
    std::string lower;
    bool lowered = false;
    if (!caseSensitive_ && clashType_ != 1 && exact == names_.end()) {
        lower = Lower(name);
        lowered = true;
        if (auto same = lowered_.find(lower); same != lowered_.end()) {
            const std::string& registered = *same->second;
            uint32_t ul = 0, lu = 0;
            for (size_t i = 0; i < name.size(); i++)
                if (registered[i] != name[i]) (std::isupper((unsigned char)registered[i]) ? ul : lu) += 1u << (i % 32);
            h.name = registered + "_ncl2_";
            if (ul) h.name += "ul" + std::to_string(ul);
            if (lu) h.name += "lu" + std::to_string(lu);
            changed = true;
        }
    } else if (clashType_ != 2 && exact != names_.end()) {
        h.name = exact->first + "_ncl1_" + std::to_string(++exact->second);
        changed = true;
    }
    const size_t at = out_.empty() ? std::string::npos : h.name.find_last_of(out_[0]);
    if (at != std::string::npos) h.nameSpace = h.name.substr(0, at);
    // A name that stays is registered where it was looked up.
    if (changed || exact == names_.end()) exact = names_.try_emplace(h.name, 0).first;
    exact->second = 0;
    if (changed || !lowered) lower = Lower(h.name);
    auto [registered, made] = lowered_.try_emplace(std::move(lower), &exact->first);
    if (!made && h.name < *registered->second) registered->second = &exact->first;
    return changed;
}

bool FbxNameClashStrategy::DecodeName(FbxNameHandler& h) {
    std::string name = h.name;
    if (out_ != in_) ReplaceAll(name, in_, out_);
    bool changed = false;
    size_t p = name.find("_ncl1_");
    if (p != std::string::npos) {
        const size_t open = name.find_last_of('('), close = name.find_last_of(')');
        if (open != std::string::npos) p = open;
        bool keep = false;
        if (close != std::string::npos && p < close)
            for (size_t i = p + 1; i < close; i++) keep |= !std::isdigit((unsigned char)name[i]);
        if (!keep && p >= 1) {
            name = name.substr(0, p);
            changed = true;
        }
    }
    const size_t q = name.find("_ncl2_");
    if (q != std::string::npos) {
        const std::string tail = name.substr(q);
        auto number_after = [&](const char* key) -> uint32_t {
            const size_t at = tail.find(key);
            return at == std::string::npos ? 0 : (uint32_t)std::strtoul(tail.c_str() + at + 2, nullptr, 10);
        };
        const uint32_t ul = number_after("ul"), lu = number_after("lu");
        for (size_t i = 0; i < 32 && i < q; i++) {
            if (ul & (1u << i)) name[i] = (char)std::tolower((unsigned char)name[i]);
            if (lu & (1u << i)) name[i] = (char)std::toupper((unsigned char)name[i]);
        }
        name = name.substr(0, q);
        changed = true;
    }
    if (replaceNonAlphanumeric_)
        name = ReplaceNonAlphanumeric(name, '_', false);
    else
        namespace_.clear();
    if (!namespace_.empty()) {
        h.name = namespace_ + out_ + name;
        h.nameSpace = namespace_;
    } else {
        h.name = name;
    }
    return changed;
}

std::string FbxNameClashStrategy::NamespaceOf(const std::string& name) const {
    const size_t at = out_.empty() ? std::string::npos : name.find_last_of(out_[0]);
    return at == std::string::npos ? std::string() : name.substr(0, at);
}

std::vector<std::string> FbxNameClashStrategy::Components(const std::string& ns) const {
    std::vector<std::string> out;
    if (ns.empty() || out_.empty()) return out;
    size_t end = ns.size();
    for (;;) {
        const size_t at = ns.find_last_of(out_[0], end - 1);
        const size_t from = at == std::string::npos ? 0 : at + 1;
        out.push_back(ns.substr(from, end - from));
        if (at == std::string::npos || at == 0) break;
        end = at;
    }
    return out;
}

bool FbxNameClashStrategy::PropagateNamespaceChange(FbxNode* node, const std::string& from, const std::string& to) {
    std::string name = node->GetName();
    bool changed = false;
    const size_t at = name.find(from);
    if (at != std::string::npos) {
        name.replace(at, from.size(), to);
        node->SetName(name.c_str());
        node->SetNameSpace(NamespaceOf(name).c_str());
        changed = true;
    }
    for (int i = 0; i < node->GetChildCount(); i++) changed |= PropagateNamespaceChange(node->GetChild(i), from, to);
    return changed;
}

std::set<std::string> FbxNameClashStrategy::CollectParentNamespaces(FbxNode* node) const {
    std::set<std::string> parents;
    for (FbxNode* p = node ? node->GetParent() : nullptr; p; p = p->GetParent())
        for (const std::string& c : Components(NamespaceOf(p->GetName()))) parents.insert(c);
    return parents;
}

bool FbxNameClashStrategy::ResolveNamespaceClashes(FbxNode* node, bool is_root) {
    if (is_root) namespaceCells_.clear();
    const std::set<std::string> parents = CollectParentNamespaces(node);
    std::vector<std::string> own;
    for (const std::string& c : Components(NamespaceOf(node->GetName())))
        if (!parents.count(c)) own.push_back(c);
    size_t start = own.empty() ? 0 : own[0].size();
    bool changed = false;
    for (size_t d = 0; d < own.size(); d++) {
        auto it = namespaceCells_.find(own[d]);
        if (it == namespaceCells_.end()) {
            namespaceCells_[own[d]] = 0;
            continue;
        }
        if (d == 0) continue;
        const std::string renamed = own[d] + "_NSclash" + std::to_string(++it->second);
        namespaceCells_[renamed] = 0;
        std::string name = node->GetName();
        const size_t at = name.find(own[d], start);
        if (at != std::string::npos) {
            name.replace(at, own[d].size(), renamed);
            node->SetName(name.c_str());
            node->SetNameSpace(NamespaceOf(name).c_str());
            changed = true;
            for (int i = 0; i < node->GetChildCount(); i++)
                PropagateNamespaceChange(node->GetChild(i), own[d], renamed);
        }
        start += renamed.size();
    }
    for (int i = 0; i < node->GetChildCount(); i++) changed |= ResolveNamespaceClashes(node->GetChild(i), false);
    if (is_root) namespaceCells_.clear();
    return changed;
}

bool FbxNameClashStrategy::RemoveNamespaceClashMarks(FbxNode* node) {
    std::string name = node->GetName();
    bool had = false;
    for (size_t at = name.find("_NSclash"); at != std::string::npos; at = name.find("_NSclash")) {
        const size_t end = out_.empty() ? std::string::npos : name.find(out_[0], at);
        if (end == std::string::npos) return false;
        name.erase(at, end - at);
        node->SetName(name.c_str());
        node->SetNameSpace(NamespaceOf(name).c_str());
        had = true;
    }
    bool changed = had;
    for (int i = 0; i < node->GetChildCount(); i++) changed |= RemoveNamespaceClashMarks(node->GetChild(i));
    return changed;
}

void FbxSceneNameConverter::ConvertNames(int type) {
    struct Row {
        int direction;
        bool caseSensitive, replace, firstNotDigit;
        const char *in, *out;
        bool resolve, remove;
    };
    Row row{};
    switch (type) {
    case 1:
    case 3: row = {0, false, true, false, ":", ":", true, false}; break;
    case 2:
    case 6: row = {0, false, true, false, ":", ":", false, false}; break;
    case 4: row = {0, true, false, false, ":", ":", true, false}; break;
    case 7: row = {1, false, true, false, ":", ":", false, true}; break;
    case 10: row = {0, true, true, false, ".", ":", false, true}; break;
    case 11: row = {1, false, true, false, ":", ".", true, false}; break;
    case 12:
    case 16: row = {0, true, false, false, ":", ":", false, false}; break;
    case 13: row = {1, true, false, false, ":", ":", false, true}; break;
    case 17: row = {0, true, false, true, ":", "_", false, true}; break;
    default: return;
    }
    ApplyStrategy(
        {row.direction, row.caseSensitive, row.replace, row.firstNotDigit, row.in, row.out, row.resolve, row.remove});
}

void FbxSceneNameConverter::ApplyStrategy(const Settings& row) {
    if (!scene_) return;
    FbxNameClashStrategy strategy((FbxNameClashStrategy::EDirection)row.direction);
    strategy.SetCaseSensitive(row.caseSensitive);
    strategy.SetInSymbol(row.inSymbol);
    strategy.SetOutSymbol(row.outSymbol);
    strategy.SetReplaceNonAlphanumeric(row.replaceNonAlphanumeric);
    strategy.SetFirstNotDigit(row.firstNotDigit);
    // Names are unique per kind of object, each kind with its subclasses.
    const FbxClassId classes[] = {FbxAudio::ClassId,       FbxNode::ClassId,           FbxNodeAttribute::ClassId,
                                  FbxPose::ClassId,        FbxGlobalSettings::ClassId, FbxSurfaceMaterial::ClassId,
                                  FbxTexture::ClassId,     FbxVideo::ClassId,          FbxDeformer::ClassId,
                                  FbxSubDeformer::ClassId, FbxConstraint::ClassId};
    // Renaming changes no connection: each kind's objects are listed once
    // for both passes, all kinds in one walk over the scene's objects (in
    // the scene's order within each kind).
    constexpr size_t kinds = sizeof classes / sizeof classes[0];
    std::vector<FbxObject*> of_kind[kinds];
    for (int i = 0, n = scene_->GetSrcObjectCount(); i < n; i++) {
        FbxObject* o = scene_->GetSrcObject(i);
        if (!o) continue;
        const FbxClassId id = o->GetClassId();
        for (size_t k = 0; k < kinds; k++)
            if (id.Is(classes[k])) of_kind[k].push_back(o);
    }
    for (const std::vector<FbxObject*>& objects : of_kind) {
        auto rename_all = [&]() {
            // The object takes the name and the name space the renaming
            // leaves (none when the name has no separator).
            for (FbxObject* o : objects) {
                FbxNameHandler h{o->GetName(), ""};
                strategy.Rename(h);
                o->SetName(h.name.c_str());
                o->SetNameSpace(h.nameSpace.c_str());
            }
        };
        if (row.direction == 0) {
            strategy.SetClashType(2);
            rename_all();
            strategy.SetClashType(1);
        }
        rename_all();
    }
    if (row.resolveNamespaceClashes) strategy.ResolveNamespaceClashes(scene_->GetRootNode(), true);
    if (row.removeClashMarks) strategy.RemoveNamespaceClashMarks(scene_->GetRootNode());
}

}  // namespace fbxsdk
