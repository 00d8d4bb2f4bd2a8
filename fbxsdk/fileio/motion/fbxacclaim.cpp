#include "fbxsdk/fileio/motion/fbxacclaim.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "fbxsdk/fileio/common/fbxmotioncurves.h"
#include "fbxsdk/fileio/fbximporter.h"
#include "fbxsdk/fileio/fbxiopluginregistry.h"
#include "fbxsdk/fileio/fbxwritescenecopy.h"
#include "fbxsdk/fileio/motion/fbxmotionmessages.h"
#include "fbxsdk/fileio/motion/fbxmotionpivots.h"
#include "fbxsdk/fileio/motion/fbxoptical.h"
#include "fbxsdk/scene/animation/fbxanimevaluator.h"
#include "fbxsdk/scene/animation/fbxanimcurvefilters.h"
#include "fbxsdk/scene/animation/fbxanimstack.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/fbxtransform.h"

namespace fbxsdk {

namespace {
const char* const kAxisTokens[] = {"zyx", "xzy", "yxz", "yzx", "zxy", "xyz", nullptr};
const int kAxisOrders[] = {5, 3, 1, 4, 2, 0};
// Items of both files are separated by blanks, commas and parentheses.
const char* const kAcclaimWhiteSpace = " \t, ()\r\n";
const char* const kCorrupt = "File is corrupted (or invalid)";
const char* const kAsfImport = "Import|AdvOptGrp|FileFormat|Acclaim_ASF|";
const char* const kAmcImport = "Import|AdvOptGrp|FileFormat|Acclaim_AMC|";
const char* const kAsfExport = "Export|AdvOptGrp|FileFormat|Acclaim_ASF|";
const char* const kAmcExport = "Export|AdvOptGrp|FileFormat|Acclaim_AMC|";
// Bone trees deeper than this are refused as corrupt.
constexpr int kMaxBones = 1 << 16;

// Axis of a rotation channel: rx 0, ry 1, rz 2.
int AxisOf(int channel) { return channel == eAsfRx ? 0 : channel == eAsfRy ? 1 : 2; }

FbxAMatrix EulerToMatrix(const FbxVector4& angles, int order) {
    FbxAMatrix m;
    FbxRotationOrder(order).V2M(m, angles);
    return m;
}

FbxVector4 Rotate(const FbxAMatrix& m, const FbxVector4& v) {
    FbxVector4 r = m.MultT(FbxVector4(v[0], v[1], v[2], 0));
    r[3] = 0;
    return r;
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool StartsWith(const char* line, const char* word) {
    for (; *word; word++, line++)
        if (std::tolower((unsigned char)*line) != std::tolower((unsigned char)*word)) return false;
    return true;
}
}  // namespace

std::shared_ptr<FbxAsfSkeleton> FbxGetAsfSkeleton(const FbxIOSettings* settings) {
    return settings ? settings->asf_skeleton_ : nullptr;
}

void FbxSetAsfSkeleton(const FbxIOSettings* settings, std::shared_ptr<FbxAsfSkeleton> skeleton) {
    if (settings) settings->asf_skeleton_ = std::move(skeleton);
}

void FbxIOTimeInfo::SetASFScene(std::shared_ptr<FbxAsfSkeleton> skeleton, bool owned) {
    FbxSetAsfSkeleton(owner_, std::move(skeleton));
    if (owner_)
        FbxMotionOptions{owner_, export_ ? kFbxMotionExport : kFbxMotionImport}.SetBool("MotionASFSceneOwned", owned);
}

std::shared_ptr<FbxAsfSkeleton> FbxIOTimeInfo::GetASFScene() const { return FbxGetAsfSkeleton(owner_); }

// ---------------------------------------------------------------------------
// Bones

FbxAsfBone* FbxAsfBone::Find(const std::string& bone) {
    if (name == bone) return this;
    for (auto& c : children)
        if (FbxAsfBone* f = c->Find(bone)) return f;
    return nullptr;
}

bool FbxAsfBone::HasTranslation() const {
    for (int c : channels)
        if (c <= eAsfTz) return true;
    return false;
}

bool FbxAsfBone::HasRotation() const {
    for (int c : channels)
        if (c >= eAsfRz) return true;
    return false;
}

FbxAsfBone* FbxAsfBone::AddChild(std::unique_ptr<FbxAsfBone> child) {
    child->parent = this;
    children.push_back(std::move(child));
    return children.back().get();
}

std::unique_ptr<FbxAsfBone> FbxAsfBone::RemoveChild(FbxAsfBone* child) {
    for (auto it = children.begin(); it != children.end(); ++it)
        if (it->get() == child) {
            std::unique_ptr<FbxAsfBone> out = std::move(*it);
            children.erase(it);
            out->parent = nullptr;
            return out;
        }
    return nullptr;
}

FbxAsfBone* FbxAsfBone::GetChild(int i) const {
    return i >= 0 && i < (int)children.size() ? children[(size_t)i].get() : nullptr;
}

int FbxAsfBone::GetRotationOrderFromChannels(const std::vector<int>& channels) {
    int found[2] = {2, 1}, n = 0;
    for (auto it = channels.rbegin(); it != channels.rend() && n < 2; ++it)
        if (*it >= eAsfRz && *it <= eAsfRx) found[n++] = AxisOf(*it);
    static const int table[9] = {5, 5, 2, 4, 4, 1, 3, 0, 0};
    return table[3 * found[0] + found[1]];
}

void FbxAsfBone::SetRotationChannels(int order, int out[3]) {
    static const int table[6][3] = {{eAsfRx, eAsfRy, eAsfRz}, {eAsfRx, eAsfRz, eAsfRy}, {eAsfRy, eAsfRz, eAsfRx},
                                    {eAsfRy, eAsfRx, eAsfRz}, {eAsfRz, eAsfRx, eAsfRy}, {eAsfRz, eAsfRy, eAsfRx}};
    const int o = order >= 0 && order < 6 ? order : 0;
    for (int i = 0; i < 3; i++) out[i] = table[o][i];
}

int FbxAsfRotationOrderFromChannels(const std::vector<int>& channels) {
    return FbxAsfBone::GetRotationOrderFromChannels(channels);
}

void FbxAsfRotationChannels(int order, int out[3]) { FbxAsfBone::SetRotationChannels(order, out); }

void FbxAsfBone::ComputeBaseTransforms(bool baseTInOffset, bool baseRInPreRotation) {
    // A bone starts where its parent ends; the root has no length, so its
    // children start at its origin.
    offset = FbxVector4(direction[0] * length, direction[1] * length, direction[2] * length, 0);
    parentOffset = parent ? parent->offset : FbxVector4(0, 0, 0, 0);
    if (parent) {
        parentC = parent->C;
        parentCinv = parent->Cinv;
    }
    baseTranslation = FbxVector4(0, 0, 0, 0);
    baseRotation = FbxVector4(0, 0, 0, 0);
    const int order = GetRotationOrderFromChannels(channels);
    if (!parent) {
        if (!baseTInOffset) baseTranslation = rotationOffset;
        if (!baseRInPreRotation) FbxRotationOrder(order).M2V(baseRotation, C);
    } else {
        if (!baseTInOffset) baseTranslation = Rotate(parentCinv, parentOffset);
        if (!baseRInPreRotation) FbxRotationOrder(order).M2V(baseRotation, parentCinv * C);
    }
    for (auto& c : children) c->ComputeBaseTransforms(baseTInOffset, baseRInPreRotation);
}

// A bone without channels carries no motion: its children join its parent.
void FbxAsfBone::RemoveDummyChildren(bool baseTInOffset, bool baseRInPreRotation) {
    for (size_t i = children.size(); i-- > 0;) {
        FbxAsfBone* d = children[i].get();
        d->RemoveDummyChildren(baseTInOffset, baseRInPreRotation);
        if (!d->channels.empty()) continue;
        while (!d->children.empty()) {
            std::unique_ptr<FbxAsfBone> g = d->RemoveChild(d->children.back().get());
            g->parentC = d->parentC;
            g->parentCinv = d->parentCinv;
            g->parentOffset =
                FbxVector4(d->parentOffset[0] + g->parentOffset[0], d->parentOffset[1] + g->parentOffset[1],
                           d->parentOffset[2] + g->parentOffset[2], 0);
            if (!baseTInOffset) g->baseTranslation = Rotate(g->parentCinv, g->parentOffset);
            if (!baseRInPreRotation)
                FbxRotationOrder(GetRotationOrderFromChannels(g->channels)).M2V(g->baseRotation, g->parentCinv * g->C);
            AddChild(std::move(g));
        }
        RemoveChild(d);
    }
}

// ---------------------------------------------------------------------------
// ASF reading

FbxAsfFile::FbxAsfFile(bool reportMessages)
    : FbxMotionTextFile("ASF", kAcclaimWhiteSpace, "#", true, reportMessages),
      top_{{":version", 0}, {":name", 0},     {":units", 0},     {":documentation", 0},
           {":root", 0},    {":bonedata", 0}, {":hierarchy", 0}, {":skin", 0},
           {":", 0},        {"", 0}},
      bone_{{"id", 0},  {"name", 0},   {"direction", 0}, {"length", 0},  {"axis", 0},
            {"dof", 0}, {"limits", 0}, {"bodymass", 0},  {"cofmass", 0}, {"", 0}} {}

bool FbxAsfFile::AtSection() { return !AtEnd() && Cursor()[0] == ':'; }

bool FbxAsfFile::SkipSection() {
    while (NextLine())
        if (AtSection()) return true;
    return false;
}

bool FbxAsfFile::ReadVersion() {
    double version = 0;
    if (!ReadDouble(version))
        Warning("Can't read file format version (%s), trying version 1.10\n", Cursor());
    else if ((int)(version * 100) != 110)
        Warning("Bad File format version (%f), trying 1.10\n", version);
    return SkipSection();
}

bool FbxAsfFile::ReadName(FbxAsfSkeleton& s) {
    char name[kAcclaimNameLength + 1];
    if (ReadWord(name, kAcclaimNameLength) && name[0]) {
        s.name = name;
    } else {
        s.name = "Untitled";
        Warning("Can't read skeleton name, using \"%s\"\n", s.name.c_str());
    }
    return ReadUnits(s);
}

bool FbxAsfFile::ReadUnits(FbxAsfSkeleton& s) {
    static const char* const kUnitsTable[] = {"mass", "length", "angle", nullptr};
    while (NextLine() && !AtSection()) {
        double v = 0;
        std::string w;
        switch (ReadKeyword(kUnitsTable)) {
        case 0:
            if (ReadDouble(v))
                s.massUnit = v;
            else
                Warning("Can't read mass unit, using %f\n", s.massUnit);
            break;
        case 1:
            if (ReadDouble(v) && std::isfinite(v))
                s.lengthUnit = v;
            else
                Warning("Can't read length unit, using %f\n", s.lengthUnit);
            break;
        case 2:
            if (ReadWord(w) && StartsWith(w.c_str(), "deg"))
                s.angleUnit = 1.0;
            else if (!w.empty() && StartsWith(w.c_str(), "rad"))
                s.angleUnit = 57.29577951308232;
            else
                Warning("Unknown angle unit, using default (deg)\n");
            break;
        default: Warning("Unknown unit token\n"); break;
        }
    }
    return !AtEnd();
}

bool FbxAsfFile::ReadDocumentation() { return SkipSection(); }

bool FbxAsfFile::ReadSkin() {
    SkipSection();
    return true;
}

bool FbxAsfFile::ReadChannels(FbxAsfBone& bone, bool bone_table) {
    static const char* const kChannels[] = {"tx", "ty", "tz", "rz", "ry", "rx", "l", nullptr};
    bone.channels.clear();
    for (int c; (c = ReadKeyword(kChannels)) >= 0;) {
        if (c == 6) {
            if (bone_table) Warning("Unknown degree of freedom (%s)\n", Cursor());
            if (!bone_table) break;
            continue;
        }
        // A bone has six degrees of freedom at most; more are dropped.
        if (bone.channels.size() >= 6) {
            Warning("Too many degrees of freedom, ignoring (%s)\n", kChannels[c]);
            continue;
        }
        bone.channels.push_back(c);
    }
    return true;
}

bool FbxAsfFile::ReadRoot(FbxAsfSkeleton& s) {
    static const char* const kRoot[] = {"axis", "order", "position", "orientation", nullptr};
    auto root = std::make_unique<FbxAsfBone>();
    root->name = "root";
    while (NextLine() && !AtSection()) {
        switch (ReadKeyword(kRoot)) {
        case 0: {
            const int a = ReadKeyword(kAxisTokens);
            if (a < 0) return !Error("Unknown rotation order\n");
            root->rotationOrder = kAxisOrders[a];
            break;
        }
        case 1: ReadChannels(*root, false); break;
        case 2:
            if (!ReadVector(root->offset)) {
                root->offset = FbxVector4(0, 0, 0, 0);
                Warning("Can't read position, using 0.0 0.0 0.0\n");
            }
            break;
        case 3:
            if (!ReadVector(root->axis)) {
                root->axis = FbxVector4(0, 0, 0, 0);
                Warning("Can't read orientation, using 0.0 0.0 0.0\n");
            }
            break;
        default: Warning("Unknown %s token (%s)\n", ":root", Cursor()); break;
        }
    }
    if (AtEnd()) return false;
    root->C = EulerToMatrix(root->axis, root->rotationOrder);
    root->Cinv = root->C.Inverse();
    root->rotationOffset = root->offset;
    root->offset = FbxVector4(0, 0, 0, 0);
    s.root = std::move(root);
    return true;
}

bool FbxAsfFile::ReadLimits(FbxAsfBone& bone) {
    for (size_t i = 0; i < bone.channels.size(); i++) {
        double lo, hi;
        // Pairs may share a line or stand one to a line.
        if (!ReadRange(lo, hi) && !(NextLine() && !AtSection() && ReadRange(lo, hi)))
            return !Error("Can't read dof limits\n");
        const int c = bone.channels[i];
        bone.limitActive[c][0] = !(std::isinf(lo) && lo < 0);
        bone.limits[c][0] = bone.limitActive[c][0] ? lo : 0;
        bone.limitActive[c][1] = !(std::isinf(hi) && hi > 0);
        bone.limits[c][1] = bone.limitActive[c][1] ? hi : 0;
    }
    return true;
}

bool FbxAsfFile::ReadBone(FbxAsfSkeleton& s) {
    ResetKeywordCounts(bone_);
    auto bone = std::make_unique<FbxAsfBone>();
    while (NextLine() && !AtSection() && !StartsWith(Cursor(), "begin") && !StartsWith(Cursor(), "end")) {
        double v = 0;
        switch (ReadKeyword(bone_)) {
        case 0: {
            int id;
            if (!ReadInt(id)) Warning("Can't read bone id value\n");
            break;
        }
        case 1: {
            // Names hold 50 characters; the rest of a longer word is dropped.
            char name[kAcclaimNameLength + 1];
            if (!ReadWord(name, kAcclaimNameLength) || !name[0]) return !Error("Can't read bone name\n");
            if (std::strcmp(name, "root") == 0) return !Error("Forbidden bone name\n");
            bone->name = name;
            break;
        }
        case 2: {
            if (!ReadVector(bone->direction)) return !Error("Can't read bone direction\n");
            const FbxVector4& d = bone->direction;
            const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            if (len > 0) bone->direction = FbxVector4(d[0] / len, d[1] / len, d[2] / len, 0);
            break;
        }
        case 3:
            if (!ReadDouble(v) || !std::isfinite(v)) return !Error("Can't read bone length\n");
            bone->length = s.lengthUnit > 0 ? 2.54 / s.lengthUnit * v : v;
            break;
        case 4: {
            if (!ReadVector(bone->axis)) return !Error("Can't read bone local coordinate system\n");
            const int a = ReadKeyword(kAxisTokens);
            if (a < 0) return !Error("Unknown rotation order\n");
            bone->rotationOrder = kAxisOrders[a];
            break;
        }
        case 5: ReadChannels(*bone, true); break;
        case 6:
            if (!ReadLimits(*bone)) return false;
            break;
        case 7:
            if (!ReadDouble(v, s.massUnit)) Warning("Can't read bodymass value\n");
            break;
        case 8:
            if (!ReadDouble(v)) Warning("Can't read cofmass value\n");
            break;
        default: Warning("Unknown bonedata token\n"); break;
        }
    }
    if (AtEnd()) return false;
    if (bone_[1].hits == 0) return !Error("Bone has no name\n");
    if (bone_[2].hits == 0) return !Error("Bone has no direction\n");
    if (bone_[3].hits == 0) return !Error("Bone has no length\n");
    if (!s.root) return !Error("Bone data before the root\n");
    bone->C = EulerToMatrix(bone->axis, bone->rotationOrder);
    bone->Cinv = bone->C.Inverse();
    s.root->AddChild(std::move(bone));
    return true;
}

bool FbxAsfFile::ReadBoneData(FbxAsfSkeleton& s) {
    if (!NextLine()) return false;
    int bones = 0;
    while (!AtEnd() && !AtSection()) {
        if (StartsWith(Cursor(), "begin")) {
            if (++bones > kMaxBones || !ReadBone(s)) return false;
            continue;
        }
        if (!StartsWith(Cursor(), "end")) Warning("Begin/End keyword expected\n");
        if (!NextLine()) return false;
    }
    return !AtEnd();
}

bool FbxAsfFile::ReadHierarchy(FbxAsfSkeleton& s) {
    static const char* const kBeginEnd[] = {"begin", "end", nullptr};
    bool inside = false;
    while (NextLine() && !AtSection()) {
        const int k = ReadKeyword(kBeginEnd);
        if (k >= 0) {
            inside = k == 0;
            continue;
        }
        if (!inside) {
            Warning("Begin/End keyword expected\n");
            continue;
        }
        // Names longer than a bone name are cut as the bone names were.
        std::string parent, child;
        if (!ReadWord(parent, kAcclaimNameLength)) {
            Warning("Can't read parent bone name\n");
            continue;
        }
        if (parent == "root" || !s.root) continue;
        FbxAsfBone* p = s.root->Find(parent);
        if (!p) return !Error("Unknown parent bone name (%s)\n", parent.c_str());
        while (ReadWord(child, kAcclaimNameLength)) {
            FbxAsfBone* c = s.root->Find(child);
            if (!c) return !Error("Unknown child bone name (%s)\n", child.c_str());
            // A bone moves below its named parent once; a parent may not move
            // below its own descendant.
            if (c->parent != s.root.get() || c->Find(parent)) continue;
            p->AddChild(s.root->RemoveChild(c));
        }
    }
    return true;
}

bool FbxAsfFile::Read(FbxAsfSkeleton& s, bool remove_dummy_bones, bool base_t_in_offset, bool base_r_in_prerotation) {
    skeleton_ = &s;
    ResetKeywordCounts(top_);
    if (!Rewind()) return false;
    while (!AtEnd()) {
        bool ok = true;
        switch (ReadKeyword(top_)) {
        case 0: ok = ReadVersion(); break;
        case 1: ok = ReadName(s); break;
        case 2: ok = ReadUnits(s); break;
        case 3: ok = ReadDocumentation(); break;
        case 4: ok = ReadRoot(s); break;
        case 5: ok = ReadBoneData(s); break;
        case 6: ok = ReadHierarchy(s); break;
        case 7: ok = ReadSkin(); break;
        default:
            Warning("Ignoring unknown keyword (:%s)\n", Cursor()[0] == ':' ? Cursor() + 1 : Cursor());
            SkipSection();
            break;
        }
        if (!ok) return false;
    }
    if (!s.root) return false;
    s.root->ComputeBaseTransforms(base_t_in_offset, base_r_in_prerotation);
    if (remove_dummy_bones) s.root->RemoveDummyChildren(base_t_in_offset, base_r_in_prerotation);
    return true;
}

// ---------------------------------------------------------------------------
// ASF writing

namespace {
const char* ChannelToken(int c) {
    static const char* const kTokens[] = {"tx", "ty", "tz", "rz", "ry", "rx"};
    return c >= 0 && c < 6 ? kTokens[c] : "";
}

void WriteBones(FbxAsfFile& f, const FbxAsfBone& b, int& id) {
    for (auto& child : b.children) {
        const FbxAsfBone& c = *child;
        f.Print(1, "%s\n", "begin");
        f.Print(2, "%s %d\n", "id", id++);
        f.Print(2, "%s %s\n", "name", c.name.c_str());
        f.Print(2, "%s %g %g %g\n", "direction", c.direction[0], c.direction[1], c.direction[2]);
        f.Print(2, "%s %g\n", "length", c.length);
        f.Print(2, "%s %g %g %g %s\n", "axis", c.axis[0], c.axis[1], c.axis[2], "xyz");
        if (!c.channels.empty()) {
            f.Print(2, "%s", "dof");
            for (int ch : c.channels) f.Print(0, " %s", ChannelToken(ch));
            f.Print(0, "\n");
            // The first pair follows the keyword; each further pair starts
            // its own line.
            f.Print(2, "%s", "limits");
            for (size_t i = 0; i < c.channels.size(); i++) {
                const int ch = c.channels[i];
                const bool lo = c.limitActive[ch][0] && !c.unlimited, hi = c.limitActive[ch][1] && !c.unlimited;
                f.Print(0, "( ");
                lo ? f.Print(0, "%f", c.limits[ch][0]) : f.Print(0, "-inf");
                f.Print(0, " , ");
                hi ? f.Print(0, "%f", c.limits[ch][1]) : f.Print(0, "inf");
                f.Print(0, " )");
                f.Print(0, "\n");
            }
            f.Print(0, "\n");
        }
        f.Print(1, "%s\n", "end");
        WriteBones(f, c, id);
    }
}

void WriteHierarchyLines(FbxAsfFile& f, const FbxAsfBone& b) {
    if (!b.children.empty()) {
        f.Print(2, "%s", b.name.c_str());
        for (auto& c : b.children) f.Print(0, " %s", c->name.c_str());
        f.Print(0, "\n");
    }
    for (auto& c : b.children) WriteHierarchyLines(f, *c);
}
}  // namespace

void FbxAsfFile::Write(const FbxAsfSkeleton& s) {
    Print(0, "%s 1.10\n", ":version");
    Print(0, "%s %s\n", ":name", s.name.c_str());
    Print(0, "%s\n", ":units");
    Print(1, "%s %g\n", "mass", 1.0);
    Print(1, "%s %g\n", "length", s.lengthUnit);
    Print(1, "%s %s\n", "angle", "deg");
    Print(0, "%s\n", ":documentation");
    Print(1, "%s\n", "ASF file generated by Kaydara");
    Print(0, "%s\n", ":root");
    Print(1, "%s %s\n", "axis", "xyz");
    Print(1, "%s ", "order");
    for (int c : s.root->channels) Print(0, " %s", ChannelToken(c));
    Print(0, "\n");
    Print(1, "%s %g %g %g\n", "position", 0.0, 0.0, 0.0);
    Print(1, "%s %g %g %g\n", "orientation", 0.0, 0.0, 0.0);
    Print(0, "%s\n", ":bonedata");
    int id = 1;
    WriteBones(*this, *s.root, id);
    Print(0, "%s\n", ":hierarchy");
    Print(1, "%s\n", "begin");
    WriteHierarchyLines(*this, *s.root);
    Print(1, "%s\n", "end");
}

// ---------------------------------------------------------------------------
// AMC

FbxAmcFile::FbxAmcFile(bool reportMessages)
    : FbxMotionTextFile("AMC", kAcclaimWhiteSpace, "#", true, reportMessages),
      header_{{":FORMAT", 0},
              {":FULLY-SPECIFIED", 0},
              {":DEGREES", 0},
              {":ASF-FILE", 0},
              {":ASF-PATH", 0},
              {":SAMPLES-PER-SECOND", 0},
              {":FRAME-RANGE", 0},
              {":KEYFRAME-LIST", 0},
              {":SMPTE", 0},
              {":", 0},
              {"", 0}} {}

bool FbxAmcFile::StartsWithNumber() const {
    const char* c = Cursor();
    char* end = nullptr;
    std::strtod(c, &end);
    return end != c;
}

int FbxAmcFile::SkipFrame() {
    int lines = 0;
    while (NextLine() && !StartsWithNumber()) lines++;
    return lines;
}

bool FbxAmcFile::ReadHeader() {
    double rate = 0;
    bool rate_found = false, range_found = false;
    int first = 0, last = 0, frames = 0;
    ResetKeywordCounts(header_);
    if (!Rewind()) return false;
    while (!AtEnd()) {
        const int k = ReadKeyword(header_);
        if (k == 0) {
            std::string w;
            if (!ReadWord(w)) return false;
            if (StartsWith(w.c_str(), "FIRSTFRAME-INDEXED")) return !Error("Unsupported DOF line format\n");
            NextLine();
        } else if (k == 5) {
            rate_found = ReadDouble(rate) && rate > 0 && std::isfinite(rate);
            NextLine();
        } else if (k == 6) {
            int a, b;
            char dash;
            if (ReadInt(a) && ReadChar(dash) && dash == '-' && ReadInt(b) && b >= a) {
                first = a, last = b;
                range_found = true;
            }
            NextLine();
        } else if (k >= 0) {
            NextLine();
        } else {
            int n;
            if (!ReadInt(n)) return false;
            frames++;
            SkipFrame();
        }
    }
    FbxMotionOptions o{ioSettings_, kFbxMotionImport};
    // The time mode of the file's rate (within 0.001), and that rate.
    if (rate_found) ioSettings_->GetImportTimeInfo().SetTimeMode(FbxTime::eDefaultMode, rate);
    if (range_found && (int64_t)last - first + 1 < frames) frames = last - first + 1;
    const FbxTime period = ioSettings_->GetImportTimeInfo().GetFramePeriod();
    o.SetTime("MotionStart", FbxTime(period.Get() * first));
    o.SetInt("MotionFrameCount", frames);
    return true;
}

bool FbxAmcFile::ReadFrame(FbxAsfSkeleton& s, FbxTime time, bool t_offset, bool r_pre) {
    bool root_seen = false;
    // A length unit of 0 or below leaves values unconverted, as it leaves
    // the bone lengths.
    const double sT = s.lengthUnit > 0 ? 2.54 / s.lengthUnit : 1.0, sR = s.angleUnit;
    while (NextLine()) {
        if (StartsWithNumber()) return true;
        // The whole word names the bone, cut as the skeleton's names were.
        std::string name;
        if (!ReadWord(name, kAcclaimNameLength)) continue;
        FbxAsfBone* b = nullptr;
        if (name == "root") {
            if (root_seen) return !Error("Unknown bone name (%s)\n", name.c_str());
            root_seen = true;
            b = s.root.get();
        } else {
            b = s.root->Find(name);
        }
        if (!b) return !Error("Unknown bone name (%s)\n", name.c_str());
        double values[6] = {};
        for (int i = 0;; i++) {
            double v;
            if (!ReadDouble(v) || !std::isfinite(v)) break;
            if (i < 6) values[i] = v;
        }
        b->SetKeys(values, time, sT, sR, t_offset, r_pre);
    }
    return true;
}

bool FbxAmcFile::Read(FbxScene* scene, FbxAsfSkeleton& s, bool t_offset, bool r_pre) {
    if (!s.root) return false;
    s.root->CreateCurves(scene);
    const bool ok = ReadFrames(s, t_offset, r_pre);
    s.root->FilterCurves();
    return ok;
}

bool FbxAmcFile::ReadFrames(FbxAsfSkeleton& s, bool t_offset, bool r_pre) {
    FbxMotionOptions o{ioSettings_, kFbxMotionImport};
    const FbxTime start = o.Time("MotionStart");
    const FbxTime period = ioSettings_->GetImportTimeInfo().GetFramePeriod();
    const int count = o.Int("MotionFrameCount", 0);
    ResetKeywordCounts(header_);
    if (!Rewind()) return false;
    int read = 0;
    while (!AtEnd()) {
        const int k = ReadKeyword(header_);
        if (k == 0) {
            std::string w;
            if (!ReadWord(w)) return false;
            if (StartsWith(w.c_str(), "FIRSTFRAME-INDEXED")) return !Error("Unsupported DOF line format\n");
            if (!NextLine()) return !Error("Unexpected end of file\n");
        } else if (k >= 0) {
            if (k == 9) Warning("Ignoring unknown keyword (:%s)\n", Cursor());
            if (!NextLine()) return !Error("Unexpected end of file\n");
        } else {
            double n = 0;
            if (!ReadDouble(n) || !std::isfinite(n)) return !Error("Unknown keyword\n");
            if (count > 0 && read >= count) return true;
            const double steps = std::trunc(n - 1);
            if (std::fabs(steps) > 1e9) return !Error("Frame number out of range (%g)\n", n);
            if (!ReadFrame(s, FbxTime(start.Get() + period.Get() * (int64_t)steps), t_offset, r_pre)) return false;
            read++;
        }
    }
    return true;
}

void FbxAmcFile::WriteHeader(bool write_rate, double rate, bool write_range, int first, int last) {
    if (write_rate) Print(0, "%s %g\n", ":SAMPLES-PER-SECOND", rate);
    if (write_range) Print(0, "%s %d-%d\n", ":FRAME-RANGE", first, last);
    Print(0, "%s\n", ":FULLY-SPECIFIED");
    Print(0, "%s\n", ":DEGREES");
}

void FbxAmcFile::WriteFrame(const FbxAsfSkeleton& s, FbxScene* scene, FbxAnimStack* stack, FbxTime time, int frame,
                            const FbxAMatrix* global) {
    Print(0, "%d\n", frame);
    if (s.root) WriteBone(s, *s.root, scene, stack, time, global);
}

int FbxAmcFile::GetRotationOrderFromChannels(const std::vector<int>& channels) {
    return FbxAsfBone::GetRotationOrderFromChannels(channels);
}

FbxAMatrix FbxAmcFile::AxisAnglesToMatrix(const FbxVector4& angles, int order) { return EulerToMatrix(angles, order); }

FbxVector4 FbxAmcFile::MatrixToAxisAngles(const FbxAMatrix& m, int order) {
    FbxVector4 angles;
    FbxRotationOrder(order).M2V(angles, m);
    return angles;
}

void FbxAmcFile::WriteBone(const FbxAsfSkeleton& s, const FbxAsfBone& b, FbxScene* scene, FbxAnimStack* stack,
                           FbxTime time, const FbxAMatrix* m) {
    // The children inherit a pure scaling: the one above the skeleton, or
    // this bone's animated scaling.
    FbxAMatrix pass;
    if (m) pass.SetS(m->GetS());
    if (!b.channels.empty() && b.node) {
        FbxNode* node = b.node;
        const FbxNode::EPivotSet src = FbxNode::eSourcePivot;
        const int order = GetRotationOrderFromChannels(b.channels);
        FbxVector4 T;
        FbxAMatrix rot;
        if (FbxMotionHasOtherPivots(node, true)) {
            // Pivots the file cannot hold are resolved into the values;
            // the offset and the pre-rotation stay the bone's.
            FbxVector4 euler;
            FbxMotionSampleLocal(scene, node, stack, time, true, T, euler);
            rot.SetR(euler);
        } else {
            T = FbxMotionEvaluate(node->LclTranslation, stack, time);
            FbxAMatrix post;
            post.SetR(node->GetPostRotation(src));
            rot = AxisAnglesToMatrix(FbxMotionEvaluate(node->LclRotation, stack, time), order);
            rot = rot * post.Inverse();
        }
        FbxAnimLayer* layer = stack ? stack->GetSrcObject<FbxAnimLayer>(0) : nullptr;
        if (layer && node->LclScaling.GetCurveNode(layer)) {
            pass = FbxAMatrix();
            pass.SetS(FbxMotionEvaluate(node->LclScaling, stack, time));
        }
        auto add = [](const FbxVector4& a, const FbxVector4& c, double sign) {
            return FbxVector4(a[0] + sign * c[0], a[1] + sign * c[1], a[2] + sign * c[2], 0);
        };
        if (!b.parent) {
            // The root line holds the root's whole local motion.
            T = add(b.offset, T, 1);
            FbxAMatrix axis;
            axis.SetR(b.axis);
            rot = axis * rot;
        }
        if (m) {
            T = m->MultT(FbxVector4(T[0], T[1], T[2], 1));
            FbxAMatrix turn;
            turn.SetQ(m->GetQ());
            rot = turn * rot;
        }
        if (b.parent) {
            FbxAMatrix pre;
            pre.SetR(node->GetPreRotation(src));
            T = add(T, node->GetRotationOffset(src), 1);
            rot = pre * rot;
            T = add(T, Rotate(b.parentCinv, b.parentOffset), -1);
            rot = (b.parentCinv * b.C).Inverse() * rot;
        }
        const double unit = s.lengthUnit / 2.54;
        T = FbxVector4(T[0] * unit, T[1] * unit, T[2] * unit, 0);
        if (b.parent) T = Rotate(b.parentC, T);
        T = Rotate(b.Cinv, T);
        const FbxVector4 R = MatrixToAxisAngles(rot, order);
        Print(0, "%s ", b.name.c_str());
        for (int c : b.channels) Print(0, " %.10g", c <= eAsfTz ? T[c] : R[AxisOf(c)] / s.angleUnit);
        Print(0, "\n");
    }
    for (const auto& c : b.children) WriteBone(s, *c, scene, stack, time, &pass);
}

// ---------------------------------------------------------------------------
// Scene import

void FbxAsfBone::SetScene(FbxScene* s) { scene = s; }

void FbxAsfBone::CreateCurves(FbxScene* s) {
    SetScene(s);
    static const char *const kTranslation[3] = {"_tx", "_ty", "_tz"}, *const kRotation[3] = {"_rx", "_ry", "_rz"};
    for (int c = 0; c < 3; c++) {
        if (HasTranslation() && !translationCurves[c])
            translationCurves[c] = FbxAnimCurve::Create(s, (name + kTranslation[c]).c_str());
        if (HasRotation() && !rotationCurves[c])
            rotationCurves[c] = FbxAnimCurve::Create(s, (name + kRotation[c]).c_str());
    }
    for (auto& child : children) child->CreateCurves(s);
}

void FbxAsfBone::ReleaseCurves() {
    for (FbxAnimCurve** curves : {translationCurves, rotationCurves})
        for (int c = 0; c < 3; c++) {
            if (curves[c]) curves[c]->Destroy();
            curves[c] = nullptr;
        }
    for (auto& child : children) child->ReleaseCurves();
}

void FbxAsfBone::SetKeys(const double values[6], FbxTime time, double sT, double sR, bool baseTInOffset,
                         bool baseRInPreRotation) {
    FbxVector4 T(0, 0, 0, 0), E(0, 0, 0, 0);
    FbxAMatrix M;
    for (size_t i = 0; i < channels.size() && i < 6; i++) {
        const int c = channels[i];
        if (c <= eAsfTz) {
            T[c] += sT * values[i];
        } else {
            E[AxisOf(c)] += sR * values[i];
            FbxVector4 angle(0, 0, 0, 0);
            angle[AxisOf(c)] = sR * values[i];
            FbxAMatrix R;
            R.SetR(angle);
            M = R * M;
        }
    }
    T = Rotate(C, T);
    if (baseTInOffset) {
        if (parent) T = Rotate(parent->Cinv, T);
    } else {
        T = Rotate(parentCinv, FbxVector4(T[0] + parentOffset[0], T[1] + parentOffset[1], T[2] + parentOffset[2], 0));
    }
    FbxVector4 R = E;
    if (!baseRInPreRotation) FbxRotationOrder(GetRotationOrderFromChannels(channels)).M2V(R, parentCinv * C * M);
    for (int c = 0; c < 3; c++) {
        if (FbxAnimCurve* curve = translationCurves[c]) curve->KeySet(curve->KeyAdd(time), time, FbxMotionFloat(T[c]));
        if (FbxAnimCurve* curve = rotationCurves[c]) curve->KeySet(curve->KeyAdd(time), time, FbxMotionFloat(R[c]));
    }
}

namespace {
// Removes the keys that change nothing; a curve left without keys gives
// its value to the base.
void ReduceConstant(FbxAnimCurve* curves[3], FbxVector4& base) {
    if (!FbxMotionFilterSettings::GetConstantKeyReduction()) return;
    for (int c = 0; c < 3; c++) {
        if (!curves[c]) continue;
        const double fallback = curves[c]->KeyGetCount() > 0 ? curves[c]->KeyGetValue(0) : base[c];
        FbxAnimCurveFilterConstantKeyReducer reducer;
        reducer.ApplyToCurve(curves[c]);
        if (curves[c]->KeyGetCount() > 0) continue;
        // An empty curve evaluates to its own value.
        base[c] = fallback;
        if (KFCurve* keys = curves[c]->GetKFCurve()) keys->SetValue((float)fallback);
    }
}

// A curve triple keyed at fewer than two frames says nothing the base does not.
bool DropSparse(FbxAnimCurve* curves[3]) {
    if (!curves[0] || curves[0]->KeyGetCount() >= 2) return false;
    for (int c = 0; c < 3; c++) {
        if (curves[c]) curves[c]->Destroy();
        curves[c] = nullptr;
    }
    return true;
}
}  // namespace

void FbxAsfBone::FilterCurves() {
    if (!DropSparse(translationCurves)) ReduceConstant(translationCurves, baseTranslation);
    if (!DropSparse(rotationCurves) && rotationCurves[0]) {
        // The keys are Euler angles in the order of the bone's channels.
        FbxMotionFilterRotation(rotationCurves, GetRotationOrderFromChannels(channels));
        ReduceConstant(rotationCurves, baseRotation);
    }
    for (auto& child : children) child->FilterCurves();
}

namespace {
FbxAnimStack* FindStack(FbxScene* scene, const char* name) {
    if (!name || !name[0]) return nullptr;
    return FbxCast<FbxAnimStack>(
        scene->RootProperty.FindSrcObject(FbxCriteria::ObjectType(FbxAnimStack::ClassId), name));
}

// Hands a bone's curves to the channels of a node property in a stack; the
// channels of the property hold the base values.
void ConnectTriple(FbxPropertyDouble3& property, FbxAnimLayer* layer, FbxAnimCurve* curves[3], const FbxVector4& base) {
    property.Set(FbxDouble3(base[0], base[1], base[2]));
    if (!curves[0] || !layer) return;
    FbxAnimCurveNode* node = property.GetCurveNode(layer, true);
    if (!node) return;
    for (unsigned c = 0; c < 3; c++) {
        node->SetChannelValue(c, base[(int)c]);
        // The channel's earlier curves give way to this read's.
        for (int n = node->GetCurveCount(c); n > 0; n--) {
            FbxAnimCurve* old = node->GetCurve(c, (unsigned)(n - 1));
            if (!old) continue;
            node->DisconnectFromChannel(old, c);
            old->Destroy();
        }
        node->ConnectToChannel(curves[c], c, true);
        curves[c] = nullptr;
    }
}
}  // namespace

void FbxAsfBone::ConnectCurves(FbxNode* node, const char* stackName) {
    FbxAnimStack* stack = scene ? FindStack(scene, stackName) : nullptr;
    FbxAnimLayer* layer = stack ? stack->GetSrcObject<FbxAnimLayer>(0) : nullptr;
    ConnectTriple(node->LclTranslation, layer, translationCurves, baseTranslation);
    ConnectTriple(node->LclRotation, layer, rotationCurves, baseRotation);
}

void FbxAsfBone::SetNodePivots(FbxNode* node, bool baseTInOffset, bool baseRInPreRotation) {
    const FbxAMatrix P = parent ? parent->Cinv : FbxAMatrix();
    const FbxVector4 start = parent ? parentOffset : baseTInOffset ? rotationOffset : FbxVector4(0, 0, 0, 0);
    node->SetRotationActive(true);
    node->SetRotationOrder(FbxNode::eSourcePivot, (EFbxRotationOrder)GetRotationOrderFromChannels(channels));
    if (baseTInOffset) node->SetRotationOffset(FbxNode::eSourcePivot, Rotate(P, start));
    if (baseRInPreRotation) node->SetPreRotation(FbxNode::eSourcePivot, (P * C).GetR());
}

void FbxAsfBone::SetNodeLimits(FbxNode* node, bool translation, bool rotation) {
    auto apply = [&](FbxLimits& target, const int codes[3]) {
        bool lo[3], hi[3];
        FbxVector4 min(0, 0, 0, 0), max(0, 0, 0, 0);
        bool any = false;
        for (int i = 0; i < 3; i++) {
            lo[i] = limitActive[codes[i]][0];
            hi[i] = limitActive[codes[i]][1];
            if (lo[i]) min[i] = limits[codes[i]][0];
            if (hi[i]) max[i] = limits[codes[i]][1];
            any |= lo[i] || hi[i];
        }
        if (!any) return;
        target.SetActive(true);
        target.SetMinActive(lo[0], lo[1], lo[2]);
        target.SetMaxActive(hi[0], hi[1], hi[2]);
        target.SetMin(min);
        target.SetMax(max);
    };
    static const int kTranslation[3] = {eAsfTx, eAsfTy, eAsfTz}, kRotation[3] = {eAsfRx, eAsfRy, eAsfRz};
    if (translation) apply(node->GetTranslationLimits(), kTranslation);
    if (rotation) apply(node->GetRotationLimits(), kRotation);
}

namespace {
FbxNode* CreateLimbNode(FbxScene* scene, const char* name) {
    FbxNode* node = FbxNode::Create(scene, name);
    FbxSkeleton* skeleton = FbxSkeleton::Create(scene, "");
    skeleton->SetSkeletonType(FbxSkeleton::eLimbNode);
    node->SetNodeAttribute(skeleton);
    return node;
}
}  // namespace

FbxNode* FbxAsfBone::CreateNode(FbxScene* s, const char* stackName, bool limits, bool baseTInOffset,
                                bool baseRInPreRotation) {
    SetScene(s);
    FbxNode* created = CreateLimbNode(s, name.c_str());
    node = created;
    ConnectCurves(created, stackName);
    SetNodePivots(created, baseTInOffset, baseRInPreRotation);
    if (limits) SetNodeLimits(created, baseTInOffset, baseRInPreRotation);
    for (auto& c : children) created->AddChild(c->CreateNode(s, stackName, limits, baseTInOffset, baseRInPreRotation));
    if (children.empty() && length > 0) {
        FbxNode* end = CreateLimbNode(s, (name + "_End").c_str());
        const FbxVector4 tip = Rotate(Cinv, offset);
        if (baseTInOffset)
            end->SetRotationOffset(FbxNode::eSourcePivot, tip);
        else
            end->LclTranslation.Set(FbxDouble3(tip[0], tip[1], tip[2]));
        created->AddChild(end);
    }
    return created;
}

void FbxAsfBone::MergeIntoNode(FbxScene* s, FbxNode* parentNode, const char* stackName, bool limits, bool baseTInOffset,
                               bool baseRInPreRotation) {
    SetScene(s);
    FbxNode* found = nullptr;
    for (int i = 0; i < parentNode->GetChildCount() && !found; i++)
        if (name == parentNode->GetChild(i)->GetName()) found = parentNode->GetChild(i);
    if (!found || !found->GetSkeleton()) {
        parentNode->AddChild(CreateNode(s, stackName, limits, baseTInOffset, baseRInPreRotation));
        return;
    }
    node = found;
    ConnectCurves(found, stackName);
    for (auto& c : children) c->MergeIntoNode(s, found, stackName, limits, baseTInOffset, baseRInPreRotation);
}

FbxNode* FbxAsfSkeleton::CreateNodes(FbxScene* scene, const char* stackName, bool limits, bool baseTInOffset,
                                     bool baseRInPreRotation) {
    return root ? root->CreateNode(scene, stackName, limits, baseTInOffset, baseRInPreRotation) : nullptr;
}

void FbxAsfSkeleton::MergeIntoScene(FbxScene* scene, FbxNode* parentNode, const char* stackName, bool limits,
                                    bool baseTInOffset, bool baseRInPreRotation) {
    if (!root) return;
    FbxNode* existing = parentNode->FindChild(root->name.c_str(), true);
    if (existing && existing->GetParent())
        root->MergeIntoNode(scene, existing->GetParent(), stackName, limits, baseTInOffset, baseRInPreRotation);
    else
        parentNode->AddChild(CreateNodes(scene, stackName, limits, baseTInOffset, baseRInPreRotation));
}

namespace {
std::string ReferenceName(const FbxAsfSkeleton& s) {
    return (s.name.empty() ? std::string("ASF") : s.name) + ":reference";
}
}  // namespace

bool FbxReaderAsf::GetReadOptions(bool) {
    if (!CheckOpen()) return false;
    FbxMotionOptions o{Settings(), kAsfImport};
    o.SetBool("MotionCreateReferenceNode", true);
    o.SetBool("MotionDummyNodes", false);
    o.SetBool("MotionLimits", false);
    o.SetBool("MotionBaseTInOffset", true);
    o.SetBool("MotionBaseRInPrerotation", true);
    return true;
}

bool FbxReaderAsf::Read(FbxDocument* document) {
    FbxScene* scene = FbxMotionSceneOf(document, file_ != nullptr, GetStatus());
    if (!scene) return false;
    FbxMotionOptions o{Settings(), kAsfImport};
    const bool t_offset = o.Bool("MotionBaseTInOffset", true), r_pre = o.Bool("MotionBaseRInPrerotation", true);
    FbxMotionReportTo(*file_, GetManager());
    auto skeleton = std::make_shared<FbxAsfSkeleton>();
    if (!file_->Read(*skeleton, !o.Bool("MotionDummyNodes", false), t_offset, r_pre)) {
        GetStatus().SetCode(FbxStatus::eInvalidFile, "%s", kCorrupt);
        return false;
    }
    FbxNode* root = skeleton->CreateNodes(scene, "", o.Bool("MotionLimits", false), t_offset, r_pre);
    // Bone names and the "_End" nodes of leaves may still meet.
    if (!FbxMotionCheckDuplicates(*this, root, fileName_)) {
        FbxMotionDestroyTree(root);
        skeleton->Destroy();
        GetStatus().SetCode(FbxStatus::eFailure, "%s", kCorrupt);
        return false;
    }
    if (o.Bool("MotionCreateReferenceNode", true)) {
        FbxNode* reference = FbxNode::Create(scene, ReferenceName(*skeleton).c_str());
        reference->AddChild(root);
        scene->GetRootNode()->AddChild(reference);
    } else {
        scene->GetRootNode()->AddChild(root);
    }
    Settings()->GetImportTimeInfo().SetASFScene(skeleton, true);
    return true;
}

bool FbxReaderAmc::GetReadOptions(bool) {
    if (!CheckOpen()) return false;
    Settings()->GetImportTimeInfo().Reset();
    FbxMotionOptions o{Settings(), kAmcImport};
    o.SetBool("MotionCreateReferenceNode", true);
    o.SetBool("MotionDummyNodes", false);
    o.SetBool("MotionLimits", false);
    o.SetBool("MotionBaseTInOffset", true);
    o.SetBool("MotionBaseRInPrerotation", true);
    FbxMotionReportTo(*file_, GetManager());
    if (!file_->ReadHeader()) {
        GetStatus().SetCode(FbxStatus::eInvalidFile, "File is corrupted");
        return false;
    }
    return true;
}

FbxString FbxReaderAmc::MakeTakeName(FbxDocument* document) const {
    const std::string base = BaseName(fileName_);
    std::string take = base;
    FbxScene* scene = FbxCast<FbxScene>(document);
    for (int n = 1; scene && FindStack(scene, take.c_str()); n++) take = base + " " + std::to_string(n);
    return take.c_str();
}

bool FbxReaderAmc::Read(FbxDocument* document) {
    FbxScene* scene = FbxMotionSceneOf(document, file_ != nullptr, GetStatus());
    if (!scene) return false;
    std::shared_ptr<FbxAsfSkeleton> skeleton = Settings()->GetImportTimeInfo().GetASFScene();
    if (!skeleton || !skeleton->root) {
        GetStatus().SetCode(FbxStatus::eFailure, "%s", "");
        return false;
    }
    FbxMotionOptions ao{Settings(), kAmcImport};
    const bool t_offset = ao.Bool("MotionBaseTInOffset", true), r_pre = ao.Bool("MotionBaseRInPrerotation", true);
    FbxMotionReportTo(*file_, GetManager());
    if (!file_->Read(scene, *skeleton, t_offset, r_pre)) {
        // Keys of a broken motion go nowhere.
        skeleton->root->ReleaseCurves();
        GetStatus().SetCode(FbxStatus::eInvalidFile, "%s", kCorrupt);
        return false;
    }
    const FbxString take = MakeTakeName(scene);
    FbxAnimStack* stack = FbxAnimStack::Create(scene, take.Buffer());
    FbxAnimLayer::Create(stack, "Layer0");
    scene->SetCurrentAnimationStack(stack);
    // The nodes of a previous ASF read, or new ones; the reference node
    // hangs from the scene's root node either way.
    FbxNode* below = scene->GetRootNode();
    if (ao.Bool("MotionCreateReferenceNode", true)) {
        FbxNode* reference = below->FindChild(ReferenceName(*skeleton).c_str(), true);
        if (!reference) reference = FbxNode::Create(scene, ReferenceName(*skeleton).c_str());
        below->AddChild(reference);
        below = reference;
    }
    skeleton->MergeIntoScene(scene, below, take.Buffer(), ao.Bool("MotionLimits", false), t_offset, r_pre);
    skeleton->root->ReleaseCurves();
    FbxMotionOptions o{Settings(), kFbxMotionImport};
    const FbxTime start = o.Time("MotionStart");
    const int frames = o.Int("MotionFrameCount", 0);
    const FbxTime stop(start.Get() +
                       FbxMotionFramePeriod(o.Double("MotionFrameRate", 0.0)).Get() * std::max(frames - 1, 0));
    stack->SetLocalTimeSpan(FbxTimeSpan(start, stop));
    stack->SetReferenceTimeSpan(FbxTimeSpan(start, stop));
    FbxTakeInfo info;
    info.mName = take;
    info.mImportName = take;
    info.mLocalTimeSpan = FbxTimeSpan(start, stop);
    info.mReferenceTimeSpan = FbxTimeSpan(start, stop);
    scene->SetTakeInfo(info);
    FbxProperty active = scene->FindProperty("ActiveAnimStackName");
    if (active.IsValid()) active.Set(take);
    return true;
}

// ---------------------------------------------------------------------------
// Scene export

namespace {
FbxVector4 Mul(const FbxVector4& a, const FbxVector4& b) {
    return FbxVector4(a[0] * b[0], a[1] * b[1], a[2] * b[2], 0);
}

FbxAnimStack* CurrentStack(FbxNode* node) {
    FbxScene* scene = node ? node->GetScene() : nullptr;
    return scene ? scene->GetCurrentAnimationStack() : nullptr;
}

// Where a node's bone starts below its parent: its rotation offset, with
// its translation at time 0 when the default pose is the base.
FbxVector4 Start(FbxNode* n, bool writeDefault) {
    FbxVector4 start = n->GetRotationOffset(FbxNode::eSourcePivot);
    if (writeDefault) {
        const FbxVector4 t = FbxMotionEvaluate(n->LclTranslation, CurrentStack(n), FbxTime(0));
        start = FbxVector4(start[0] + t[0], start[1] + t[1], start[2] + t[2], 0);
    }
    return start;
}

// The limits of a node's bone: its translation limits on tx, ty, tz, its
// rotation limits on rx, ry, rz.
void CopyLimits(FbxAsfBone& b, FbxNode* k, bool translation) {
    auto copy = [&](FbxLimits& limits, const int channels[3]) {
        bool lo[3], hi[3];
        limits.GetMinActive(lo[0], lo[1], lo[2]);
        limits.GetMaxActive(hi[0], hi[1], hi[2]);
        const FbxVector4 min = limits.GetMin(), max = limits.GetMax();
        for (int i = 0; i < 3; i++) {
            const int c = channels[i];
            b.limitActive[c][0] = lo[i];
            b.limitActive[c][1] = hi[i];
            b.limits[c][0] = lo[i] ? min[i] : 0;
            b.limits[c][1] = hi[i] ? max[i] : 0;
        }
    };
    static const int kTranslation[3] = {eAsfTx, eAsfTy, eAsfTz}, kRotation[3] = {eAsfRx, eAsfRy, eAsfRz};
    if (translation) copy(k->GetTranslationLimits(), kTranslation);
    copy(k->GetRotationLimits(), kRotation);
}
}  // namespace

void FbxAsfBone::LinkNode(FbxNode* n) {
    // A skeleton outlives the scene it was written or read from (it stays in
    // the settings for the motion file after it), so nothing of that scene is
    // kept: the link is made anew from the node, or left empty.
    node = n;
    scene = n ? n->GetScene() : nullptr;
    translationCurveNode = rotationCurveNode = scalingCurveNode = nullptr;
    if (!n) return;
    FbxAnimStack* stack = scene ? scene->GetCurrentAnimationStack() : nullptr;
    FbxAnimLayer* layer = stack ? stack->GetSrcObject<FbxAnimLayer>(0) : nullptr;
    rotationOffset = n->GetRotationOffset(FbxNode::eSourcePivot);
    preRotation = n->GetPreRotation(FbxNode::eSourcePivot);
    postRotation = n->GetPostRotation(FbxNode::eSourcePivot);
    translationCurveNode = layer ? n->LclTranslation.GetCurveNode(layer) : nullptr;
    rotationCurveNode = layer ? n->LclRotation.GetCurveNode(layer) : nullptr;
    scalingCurveNode = layer ? n->LclScaling.GetCurveNode(layer) : nullptr;
}

// Leaves of zero length without animation are no bones of the motion.
void FbxAsfBone::RemoveStaticLeaves() {
    auto animated = [](FbxAsfBone& c) {
        return (c.translationCurveNode && c.translationCurveNode->IsAnimated(true)) ||
               (c.rotationCurveNode && c.rotationCurveNode->IsAnimated(true));
    };
    for (size_t i = children.size(); i-- > 0;) {
        FbxAsfBone& c = *children[i];
        if (c.children.empty() && c.length == 0 && !animated(c)) RemoveChild(&c);
    }
    for (size_t i = children.size(); i-- > 0;) children[i]->RemoveStaticLeaves();
}

void FbxAsfSkeleton::SetBoneGeometry(FbxAsfBone& b, const FbxVector4& T, const FbxVector4& R,
                                     const FbxVector4& S) const {
    FbxAMatrix r;
    r.SetR(R);
    b.C = b.parentC * r;
    b.Cinv = b.C.Inverse();
    b.axis = b.C.GetR();
    b.offset = Rotate(b.C, Mul(T, S));
    const double len = std::sqrt(b.offset[0] * b.offset[0] + b.offset[1] * b.offset[1] + b.offset[2] * b.offset[2]);
    b.direction =
        len > 0 ? FbxVector4(b.offset[0] / len, b.offset[1] / len, b.offset[2] / len, 0) : FbxVector4(0, 0, 0, 0);
    b.length = len * lengthUnit / 2.54;
}

std::unique_ptr<FbxAsfBone> FbxAsfSkeleton::CreateRootBone(FbxNode* rootNode) {
    auto bone = std::make_unique<FbxAsfBone>();
    bone->name = "root";
    EFbxRotationOrder order;
    rootNode->GetRotationOrder(FbxNode::eSourcePivot, order);
    int rot[3];
    FbxAsfBone::SetRotationChannels(order, rot);
    bone->channels = {eAsfTx, eAsfTy, eAsfTz, rot[0], rot[1], rot[2]};
    bone->LinkNode(rootNode);
    return bone;
}

void FbxAsfSkeleton::BuildBones(FbxNode* n, FbxAsfBone& b, bool translationChannels, const FbxVector4& scale,
                                bool writeDefault) {
    std::vector<FbxNode*> kids;
    for (int i = 0; i < n->GetChildCount(); i++)
        if (n->GetChild(i)->GetSkeleton()) kids.push_back(n->GetChild(i));
    const FbxDouble3 local = n->LclScaling.Get();
    const FbxVector4 S = Mul(FbxVector4(local[0], local[1], local[2], 0), scale);
    // The root and a joint whose children start at different points get a
    // dummy bone before each child: a bone has one end.
    bool dummy = false;
    if (!b.parent && kids.size() == 1) {
        const FbxVector4 s = Start(kids[0], writeDefault);
        dummy = s[0] * s[0] + s[1] * s[1] + s[2] * s[2] > 0;
    }
    for (FbxNode* k : kids) {
        const FbxVector4 s = Start(k, writeDefault), f = Start(kids[0], writeDefault);
        dummy |= kids.size() > 1 && (s[0] != f[0] || s[1] != f[1] || s[2] != f[2]);
    }
    if (!kids.empty()) {
        FbxVector4 R(0, 0, 0, 0);
        if (b.parent && !writeDefault) {
            R = n->GetPreRotation(FbxNode::eSourcePivot);
        } else if (b.parent) {
            // The joint's orientation with its pose at time 0.
            EFbxRotationOrder order;
            n->GetRotationOrder(FbxNode::eSourcePivot, order);
            FbxAMatrix pre, post, turn;
            pre.SetR(n->GetPreRotation(FbxNode::eSourcePivot));
            post.SetR(n->GetPostRotation(FbxNode::eSourcePivot));
            FbxRotationOrder(order).V2M(turn, FbxMotionEvaluate(n->LclRotation, CurrentStack(n), FbxTime(0)));
            FbxRotationOrder(eEulerXYZ).M2V(R, pre * turn * post.Inverse());
        }
        SetBoneGeometry(b, dummy ? FbxVector4(0, 0, 0, 0) : Start(kids[0], writeDefault), R, S);
    }
    // The root line of the motion starts from the root's own base.
    if (!b.parent) {
        b.offset = n->GetRotationOffset(FbxNode::eSourcePivot);
        b.axis = n->GetPreRotation(FbxNode::eSourcePivot);
    }
    for (FbxNode* k : kids) {
        FbxAsfBone* host = &b;
        if (dummy) {
            auto d = std::make_unique<FbxAsfBone>();
            d->name = std::string(k->GetName()) + "Dummy";
            d->parentOffset = b.offset, d->parentC = b.C, d->parentCinv = b.Cinv;
            host = b.AddChild(std::move(d));
            SetBoneGeometry(*host, Start(k, writeDefault), FbxVector4(0, 0, 0, 0), S);
        }
        auto o = std::make_unique<FbxAsfBone>();
        o->name = k->GetName();
        o->parentOffset = host->offset, o->parentC = host->C, o->parentCinv = host->Cinv;
        o->LinkNode(k);
        if (translationChannels) o->channels = {eAsfTx, eAsfTy, eAsfTz};
        EFbxRotationOrder order;
        k->GetRotationOrder(FbxNode::eSourcePivot, order);
        int rot[3];
        FbxAsfBone::SetRotationChannels(order, rot);
        o->channels.insert(o->channels.end(), rot, rot + 3);
        CopyLimits(*o, k, translationChannels);
        FbxAsfBone* added = host->AddChild(std::move(o));
        BuildBones(k, *added, translationChannels, S, writeDefault);
    }
}

bool FbxAsfSkeleton::BuildFromNode(FbxNode* rootNode, bool translationChannels, const FbxVector4& scale,
                                   bool writeDefault) {
    name = "ASF";
    lengthUnit = 1.0;
    root = CreateRootBone(rootNode);
    BuildBones(rootNode, *root, translationChannels, scale, writeDefault);
    root->RemoveStaticLeaves();
    return true;
}

void FbxAsfSkeleton::LinkBones(FbxAsfBone& b, FbxNode* below) {
    for (auto& c : b.children) {
        // Dummy bones have no node: their children are found below the
        // nearest bone that has one.
        FbxNode* found = below ? below->FindChild(c->name.c_str(), true) : nullptr;
        c->LinkNode(found);
        LinkBones(*c, found ? found : below);
    }
}

bool FbxAsfSkeleton::LinkNodes(FbxNode* rootNode) {
    if (!root) return false;
    root->LinkNode(rootNode);
    LinkBones(*root, rootNode);
    return true;
}

// A bone whose node has a post-rotation writes no limits: they would not
// bound what the file's angles are. Each bone is tested by its own node, so
// dummy bones shift nothing.
void FbxWriterAsf::MarkUnlimitedBones(FbxAsfBone& b, FbxNode* node) {
    FbxNode* own = b.node ? b.node : node;
    if (own) {
        const FbxVector4 post = own->GetPostRotation(FbxNode::eSourcePivot);
        if (post[0] != 0 || post[1] != 0 || post[2] != 0) b.unlimited = true;
    }
    for (auto& c : b.children) MarkUnlimitedBones(*c, nullptr);
}

void FbxWriterAsf::GetWriteOptions() {
    Settings()->GetExportTimeInfo().Reset();
    FbxMotionOptions{Settings(), kFbxMotionExport}.SetBool("MotionFromGlobalPosition", false);
    FbxMotionOptions o{Settings(), kAsfExport};
    o.SetBool("MotionTranslation", false);
    o.SetBool("MotionFrameRateUsed", true);
    o.SetBool("MotionFrameRange", false);
    o.SetBool("MotionWriteDefaultAsBaseTR", false);
}

bool FbxWriterAsf::Write(FbxDocument* document) {
    FbxScene* scene = FbxMotionSceneOf(document, file_ != nullptr, GetStatus());
    if (!scene) return false;
    FbxNode* node = FbxMotionFindSkeletonRoot(scene->GetRootNode());
    if (!node) {
        GetStatus().SetCode(FbxStatus::eFailure, "Scene must have a single root node");
        return false;
    }
    // Bone names are single words, and "root" names the file's root bone.
    FbxString spaced;
    if (!CheckNodeNamesForWhitespace(node, spaced)) {
        GetStatus().SetCode(FbxStatus::eFailure, "Spaces are not allowed in ASF node names");
        return false;
    }
    if (node->FindChild("root", true)) {
        GetStatus().SetCode(FbxStatus::eFailure, "Model name \"root\" is only allowed for the ASF root node");
        return false;
    }
    FbxMotionOptions asf{Settings(), kAsfExport};
    // From global positions, the scale of the node above the skeleton
    // applies to its bones.
    FbxVector4 scale(1, 1, 1, 0);
    if (FbxMotionOptions{Settings(), kFbxMotionExport}.Bool("MotionFromGlobalPosition", true) && node->GetParent())
        scale = FbxMotionEvaluate(node->GetParent()->LclScaling, scene->GetCurrentAnimationStack(),
                                  FbxTime(FbxTime::kInfinite));
    auto s = std::make_shared<FbxAsfSkeleton>();
    s->BuildFromNode(node, asf.Bool("MotionTranslation", true), scale, asf.Bool("MotionWriteDefaultAsBaseTR", true));
    MarkUnlimitedBones(*s->root, node);
    // Readers keep a bone name's first 50 characters: bones that agree on
    // those would read back as one.
    std::map<std::string, std::string> cut;
    std::vector<const FbxAsfBone*> pending{s->root.get()};
    while (!pending.empty()) {
        const FbxAsfBone* b = pending.back();
        pending.pop_back();
        auto [it, fresh] = cut.emplace(b->name.substr(0, (size_t)kAcclaimNameLength), b->name);
        if (!fresh) {
            GetStatus().SetCode(FbxStatus::eFailure,
                                "ASF bone names must differ within their first %d characters: %s, %s",
                                kAcclaimNameLength, it->second.c_str(), b->name.c_str());
            return false;
        }
        for (const auto& c : b->children) pending.push_back(c.get());
    }
    file_->Write(*s);
    Settings()->GetExportTimeInfo().SetASFScene(s, true);
    return WriteSucceeded();
}

void FbxWriterAmc::GetWriteOptions() {
    Settings()->GetExportTimeInfo().Reset();
    FbxMotionOptions{Settings(), kFbxMotionExport}.SetBool("MotionFromGlobalPosition", false);
    FbxMotionOptions o{Settings(), kAmcExport};
    o.SetBool("MotionTranslation", false);
    o.SetBool("MotionFrameRateUsed", true);
    o.SetBool("MotionFrameRange", false);
}

namespace {
void CopyPivots(FbxNode* node, FbxNode::EPivotSet from, FbxNode::EPivotSet to) {
    // Pre-order: resetting a set resets the subtree's sets too.
    EFbxRotationOrder order = eEulerXYZ;
    node->GetRotationOrder(from, order);
    const FbxVector4 offset = node->GetRotationOffset(from), pre = node->GetPreRotation(from);
    node->ResetPivotSet(to);
    node->SetRotationOrder(to, order);
    node->SetRotationOffset(to, offset);
    node->SetPreRotation(to, pre);
    node->SetRotationActive(true);
    node->SetPivotState(from, FbxNode::ePivotActive);
    node->SetPivotState(to, FbxNode::ePivotActive);
    for (int i = 0; i < node->GetChildCount(); i++) CopyPivots(node->GetChild(i), from, to);
}
}  // namespace

void FbxWriterAmc::CopyPivotsToDestination(FbxNode* node) {
    if (node) CopyPivots(node, FbxNode::eSourcePivot, FbxNode::eDestinationPivot);
}

void FbxWriterAmc::CopyPivotsToSource(FbxNode* node) {
    if (node) CopyPivots(node, FbxNode::eDestinationPivot, FbxNode::eSourcePivot);
}

bool FbxWriterAmc::Write(FbxDocument* document) {
    FbxScene* scene = FbxMotionSceneOf(document, file_ != nullptr, GetStatus());
    if (!scene) return false;
    FbxNode* original = FbxMotionFindSkeletonRoot(scene->GetRootNode());
    if (!original) {
        GetStatus().SetCode(FbxStatus::eFailure, "Scene must have a single root node");
        return false;
    }
    // The skeleton of the ASF write before this one.
    std::shared_ptr<FbxAsfSkeleton> s = Settings()->GetExportTimeInfo().GetASFScene();
    if (!s || !s->root) {
        GetStatus().SetCode(FbxStatus::eFailure, "%s", "");
        return false;
    }
    FbxMotionOptions o{Settings(), kFbxMotionExport};
    const int count = std::max(0, o.Int("MotionFrameCount", 0));
    const FbxTime start = o.Time("MotionStart");
    const double rate = o.Double("MotionFrameRate", 0.0);
    // The pivots the file has no room for go into the animation of a copy
    // of the scene, sampled at 30 frames a second; the caller's scene stays
    // as it was. Without frames to write the file is its header alone.
    FbxWriteSceneCopy copy(scene);
    FbxNode* node = FbxMotionCopiedNode(copy, original, GetStatus());
    if (!node) return false;
    scene = copy.GetScene();
    CopyPivotsToDestination(node);
    node->ConvertPivotAnimationRecursive(nullptr, FbxNode::eDestinationPivot, 30.0, false);
    CopyPivotsToSource(node);
    s->LinkNodes(node);
    // The skeleton goes back to the caller's nodes when the copy goes.
    struct Relink {
        FbxAsfSkeleton& skeleton;
        FbxNode* node;
        ~Relink() { skeleton.LinkNodes(node); }
    } relink{*s, original};
    const FbxTime period = Settings()->GetExportTimeInfo().GetFramePeriod();
    const int first = FbxMotionFrameOf(start, rate);
    FbxMotionOptions a{Settings(), kAmcExport};
    file_->WriteHeader(a.Bool("MotionFrameRateUsed", true), rate, a.Bool("MotionFrameRange", true), first,
                       first + count - 1);
    FbxAnimStack* stack = scene->GetCurrentAnimationStack();
    // From global positions the node above the skeleton places the root.
    FbxNode* above = FbxMotionOptions{Settings(), kFbxMotionExport}.Bool("MotionFromGlobalPosition", true)
                         ? node->GetParent()
                         : nullptr;
    // The frame lines count from 1: the header's range places them in time.
    for (int i = 0; i < count; i++) {
        const FbxTime t(start.Get() + period.Get() * i);
        FbxAMatrix global;
        if (above) global = scene->GetAnimationEvaluator()->GetNodeGlobalTransform(above, t);
        file_->WriteFrame(*s, scene, stack, t, i + 1, above ? &global : nullptr);
    }
    return WriteSucceeded();
}

// ---------------------------------------------------------------------------
// Registration

namespace {
void* AsfInfo(int request, int) {
    static const char* extensions[] = {"asf", nullptr};
    static const char* descriptions[] = {"Acclaim ASF (*.asf)", nullptr};
    return FbxMotionPluginInfo(request, extensions, descriptions);
}
void* AmcInfo(int request, int) {
    static const char* extensions[] = {"amc", nullptr};
    static const char* descriptions[] = {"Acclaim AMC (*.amc)", nullptr};
    return FbxMotionPluginInfo(request, extensions, descriptions);
}
FbxReader* CreateAsfReader(FbxManager& m, FbxImporter* importer, int, int id) {
    return FbxWithImporterSettings(new FbxReaderAsf(m, id), importer);
}
FbxReader* CreateAmcReader(FbxManager& m, FbxImporter* importer, int, int id) {
    return FbxWithImporterSettings(new FbxReaderAmc(m, id), importer);
}
FbxWriter* CreateAsfWriter(FbxManager& m, FbxExporter*, int, int id) { return new FbxWriterAsf(m, id); }
FbxWriter* CreateAmcWriter(FbxManager& m, FbxExporter*, int, int id) { return new FbxWriterAmc(m, id); }
}  // namespace

void FbxRegisterAsfReader(FbxIOPluginRegistry& registry) {
    int first = -1, count = 0;
    if (registry.FindReaderByExtension("asf") < 0) registry.RegisterReader(CreateAsfReader, AsfInfo, first, count);
}
void FbxRegisterAmcReader(FbxIOPluginRegistry& registry) {
    int first = -1, count = 0;
    if (registry.FindReaderByExtension("amc") < 0) registry.RegisterReader(CreateAmcReader, AmcInfo, first, count);
}
void FbxRegisterAsfWriter(FbxIOPluginRegistry& registry) {
    int first = -1, count = 0;
    if (registry.FindWriterByExtension("asf") < 0) registry.RegisterWriter(CreateAsfWriter, AsfInfo, first, count);
}
void FbxRegisterAmcWriter(FbxIOPluginRegistry& registry) {
    int first = -1, count = 0;
    if (registry.FindWriterByExtension("amc") < 0) registry.RegisterWriter(CreateAmcWriter, AmcInfo, first, count);
}

void FbxRegisterAcclaimPlugins(FbxIOPluginRegistry& registry) {
    FbxRegisterAsfReader(registry);
    FbxRegisterAmcReader(registry);
    FbxRegisterAsfWriter(registry);
    FbxRegisterAmcWriter(registry);
}

}  // namespace fbxsdk
