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
const char* const kTop[] = {":version",   ":name", ":units", ":documentation", ":root", ":bonedata",
                            ":hierarchy", ":skin", ":",      nullptr};
const char* const kChannelTokens[] = {"tx", "ty", "tz", "rz", "ry", "rx", "l", nullptr};
const char* const kAxisTokens[] = {"zyx", "xzy", "yxz", "yzx", "zxy", "xyz", nullptr};
const int kAxisOrders[] = {5, 3, 1, 4, 2, 0};
const char* const kRoot[] = {"axis", "order", "position", "orientation", nullptr};
const char* const kBone[] = {"id",  "name",   "direction", "length",  "axis",
                             "dof", "limits", "bodymass",  "cofmass", nullptr};
const char* const kBeginEnd[] = {"begin", "end", nullptr};
const char* const kUnitsTable[] = {"mass", "length", "angle", nullptr};
const char* const kAmcHeader[] = {
    ":FORMAT",      ":FULLY-SPECIFIED", ":DEGREES", ":ASF-FILE", ":ASF-PATH", ":SAMPLES-PER-SECOND",
    ":FRAME-RANGE", ":KEYFRAME-LIST",   ":SMPTE",   ":",         nullptr};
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

std::map<const FbxIOSettings*, std::shared_ptr<FbxAsfSkeleton>>& Store() {
    static std::map<const FbxIOSettings*, std::shared_ptr<FbxAsfSkeleton>> store;
    return store;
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
    auto it = Store().find(settings);
    return it == Store().end() ? nullptr : it->second;
}

void FbxSetAsfSkeleton(const FbxIOSettings* settings, std::shared_ptr<FbxAsfSkeleton> skeleton) {
    if (skeleton)
        Store()[settings] = std::move(skeleton);
    else
        Store().erase(settings);
}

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

int FbxAsfRotationOrderFromChannels(const std::vector<int>& channels) {
    int found[2] = {2, 1}, n = 0;
    for (auto it = channels.rbegin(); it != channels.rend() && n < 2; ++it)
        if (*it >= eAsfRz) found[n++] = AxisOf(*it);
    static const int table[9] = {5, 5, 2, 4, 4, 1, 3, 0, 0};
    return table[3 * found[0] + found[1]];
}

void FbxAsfRotationChannels(int order, int out[3]) {
    static const int table[6][3] = {{eAsfRx, eAsfRy, eAsfRz}, {eAsfRx, eAsfRz, eAsfRy}, {eAsfRy, eAsfRz, eAsfRx},
                                    {eAsfRy, eAsfRx, eAsfRz}, {eAsfRz, eAsfRx, eAsfRy}, {eAsfRz, eAsfRy, eAsfRx}};
    const int o = order >= 0 && order < 6 ? order : 0;
    for (int i = 0; i < 3; i++) out[i] = table[o][i];
}

namespace {
void ComputeBaseTransforms(FbxAsfBone& b) {
    b.offset = FbxVector4(b.direction[0] * b.length, b.direction[1] * b.length, b.direction[2] * b.length, 0);
    b.parentOffset = b.parent ? b.parent->offset : FbxVector4(0, 0, 0, 0);
    if (b.parent) {
        b.parentC = b.parent->C;
        b.parentCinv = b.parent->Cinv;
    }
    for (auto& c : b.children) ComputeBaseTransforms(*c);
}

// A bone without channels carries no motion: its children join its parent.
void RemoveDummyChildren(FbxAsfBone& b) {
    for (size_t i = b.children.size(); i-- > 0;) {
        FbxAsfBone* d = b.children[i].get();
        RemoveDummyChildren(*d);
        if (!d->channels.empty()) continue;
        while (!d->children.empty()) {
            std::unique_ptr<FbxAsfBone> g = d->RemoveChild(d->children.back().get());
            g->parentC = d->parentC;
            g->parentCinv = d->parentCinv;
            g->parentOffset =
                FbxVector4(d->parentOffset[0] + g->parentOffset[0], d->parentOffset[1] + g->parentOffset[1],
                           d->parentOffset[2] + g->parentOffset[2], 0);
            b.AddChild(std::move(g));
        }
        b.RemoveChild(d);
    }
}
}  // namespace

// ---------------------------------------------------------------------------
// ASF reading

bool FbxAsfFile::AtSection() { return !AtEnd() && Cursor()[0] == ':'; }

bool FbxAsfFile::SkipSection() {
    while (NextLine())
        if (AtSection()) return true;
    return false;
}

bool FbxAsfFile::ReadUnits(FbxAsfSkeleton& s) {
    while (NextLine() && !AtSection()) {
        double v = 0;
        std::string w;
        switch (ReadKeyword(kUnitsTable)) {
        case 0:
            if (ReadDouble(v)) s.massUnit = v;
            break;
        case 1:
            if (ReadDouble(v) && v > 0 && std::isfinite(v)) s.lengthUnit = v;
            break;
        case 2:
            if (ReadWord(w)) {
                if (StartsWith(w.c_str(), "deg")) s.angleUnit = 1.0;
                if (StartsWith(w.c_str(), "rad")) s.angleUnit = 57.29577951308232;
            }
            break;
        default: break;
        }
    }
    return !AtEnd();
}

bool FbxAsfFile::ReadRoot(FbxAsfSkeleton& s) {
    auto root = std::make_unique<FbxAsfBone>();
    root->name = "root";
    while (NextLine() && !AtSection()) {
        switch (ReadKeyword(kRoot)) {
        case 0: {
            const int a = ReadKeyword(kAxisTokens);
            if (a < 0) return false;
            root->rotationOrder = kAxisOrders[a];
            break;
        }
        case 1: {
            root->channels.clear();
            for (int c; (c = ReadKeyword(kChannelTokens)) >= 0 && c < 6;) root->channels.push_back(c);
            break;
        }
        case 2:
            if (!ReadVector(root->offset)) root->offset = FbxVector4(0, 0, 0, 0);
            break;
        case 3:
            if (!ReadVector(root->axis)) root->axis = FbxVector4(0, 0, 0, 0);
            break;
        default: break;
        }
    }
    if (AtEnd()) return false;
    root->C = EulerToMatrix(root->axis, root->rotationOrder);
    root->Cinv = root->C.Inverse();
    root->rotationOffset = root->offset;
    s.root = std::move(root);
    return true;
}

bool FbxAsfFile::ReadBone(FbxAsfSkeleton& s) {
    auto bone = std::make_unique<FbxAsfBone>();
    bool named = false, directed = false, measured = false;
    while (NextLine() && !AtSection() && !StartsWith(Cursor(), "begin") && !StartsWith(Cursor(), "end")) {
        double v = 0;
        std::string w;
        switch (ReadKeyword(kBone)) {
        case 1:
            if (!ReadWord(w, 50) || w == "root") return false;
            bone->name = w;
            named = true;
            break;
        case 2: {
            if (!ReadVector(bone->direction)) return false;
            const FbxVector4& d = bone->direction;
            const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            if (len > 0) bone->direction = FbxVector4(d[0] / len, d[1] / len, d[2] / len, 0);
            directed = true;
            break;
        }
        case 3:
            if (!ReadDouble(v)) return false;
            bone->length = s.lengthUnit > 0 ? 2.54 / s.lengthUnit * v : v;
            measured = true;
            break;
        case 4: {
            if (!ReadVector(bone->axis)) return false;
            const int a = ReadKeyword(kAxisTokens);
            if (a < 0) return false;
            bone->rotationOrder = kAxisOrders[a];
            break;
        }
        case 5:
            bone->channels.clear();
            for (int c; (c = ReadKeyword(kChannelTokens)) >= 0;)
                if (c < 6 && bone->channels.size() < 6) bone->channels.push_back(c);
            break;
        case 6:
            for (size_t i = 0; i < bone->channels.size(); i++) {
                double lo, hi;
                if (!ReadDouble(lo)) {
                    if (!NextLine() || !ReadDouble(lo)) return false;
                }
                if (!ReadDouble(hi)) return false;
                const int c = bone->channels[i];
                bone->limitActive[c][0] = !std::isinf(lo) || lo > 0;
                bone->limits[c][0] = bone->limitActive[c][0] ? lo : 0;
                bone->limitActive[c][1] = !std::isinf(hi) || hi < 0;
                bone->limits[c][1] = bone->limitActive[c][1] ? hi : 0;
            }
            break;
        default: break;
        }
    }
    if (AtEnd() || !named || !directed || !measured || !s.root) return false;
    if (s.root->Find(bone->name)) return false;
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
        } else if (!NextLine()) {
            return false;
        }
    }
    return !AtEnd();
}

bool FbxAsfFile::ReadHierarchy(FbxAsfSkeleton& s) {
    while (NextLine() && !AtSection()) {
        if (ReadKeyword(kBeginEnd) >= 0) continue;
        std::string parent, child;
        if (!ReadWord(parent, 50) || parent == "root" || !s.root) continue;
        FbxAsfBone* p = s.root->Find(parent);
        if (!p) return false;
        while (ReadWord(child, 50)) {
            FbxAsfBone* c = s.root->Find(child);
            if (!c) return false;
            // A bone moves below its named parent once; a parent may not move
            // below its own descendant.
            if (c->parent != s.root.get() || c->Find(parent)) continue;
            p->AddChild(s.root->RemoveChild(c));
        }
    }
    return true;
}

bool FbxAsfFile::Read(FbxAsfSkeleton& s, bool remove_dummy_bones, bool, bool) {
    if (!Rewind()) return false;
    while (!AtEnd()) {
        switch (ReadKeyword(kTop)) {
        case 1: {
            std::string name;
            s.name = ReadWord(name, 50) ? name : "Untitled";
            if (!ReadUnits(s)) return false;
            break;
        }
        case 2:
            if (!ReadUnits(s)) return false;
            break;
        case 4:
            if (!ReadRoot(s)) return false;
            break;
        case 5:
            if (!ReadBoneData(s)) return false;
            break;
        case 6:
            if (!ReadHierarchy(s)) return false;
            break;
        case 0:
            if (!SkipSection()) return false;
            break;
        default: SkipSection(); break;
        }
    }
    if (!s.root) return false;
    ComputeBaseTransforms(*s.root);
    if (remove_dummy_bones) RemoveDummyChildren(*s.root);
    return true;
}

// ---------------------------------------------------------------------------
// ASF writing

namespace {
const char* ChannelToken(int c) { return kChannelTokens[c]; }

void WriteBones(FbxAsfFile& f, const FbxAsfBone& b, int& id) {
    for (auto& child : b.children) {
        const FbxAsfBone& c = *child;
        f.Print(1, "%s\n", "begin");
        f.Print(2, "%s %d\n", "id", id++);
        f.Print(2, "%s %s\n", "name", c.name.c_str());
        f.Print(2, "%s %.10g %.10g %.10g\n", "direction", c.direction[0], c.direction[1], c.direction[2]);
        f.Print(2, "%s %.10g\n", "length", c.length);
        f.Print(2, "%s %.10g %.10g %.10g %s\n", "axis", c.axis[0], c.axis[1], c.axis[2], "xyz");
        if (!c.channels.empty()) {
            f.Print(2, "%s", "dof");
            for (int ch : c.channels) f.Print(0, " %s", ChannelToken(ch));
            f.Print(0, "\n");
            f.Print(2, "%s", "limits");
            for (size_t i = 0; i < c.channels.size(); i++) {
                const int ch = c.channels[i];
                const bool lo = c.limitActive[ch][0] && !c.unlimited, hi = c.limitActive[ch][1] && !c.unlimited;
                if (i > 0) f.Print(2, "%s", "");
                f.Print(0, " ( ");
                lo ? f.Print(0, "%f", c.limits[ch][0]) : f.Print(0, "-inf");
                f.Print(0, " , ");
                hi ? f.Print(0, "%f", c.limits[ch][1]) : f.Print(0, "inf");
                f.Print(0, " )\n");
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

bool FbxAmcFile::StartsWithNumber() const {
    const char* c = Cursor();
    char* end = nullptr;
    std::strtod(c, &end);
    return end != c;
}

bool FbxAmcFile::ReadHeader() {
    double rate = 0;
    bool rate_found = false, range_found = false;
    int first = 0, last = 0, frames = 0;
    if (!Rewind()) return false;
    while (!AtEnd()) {
        const int k = ReadKeyword(kAmcHeader);
        if (k == 0) {
            std::string w;
            if (!ReadWord(w) || StartsWith(w.c_str(), "FIRSTFRAME-INDEXED")) return false;
            NextLine();
        } else if (k == 5) {
            rate_found = ReadDouble(rate) && rate > 0;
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
            if (!StartsWithNumber()) return false;
            frames++;
            while (NextLine() && !StartsWithNumber()) {}
        }
    }
    FbxMotionOptions o{ioSettings_, kFbxMotionImport};
    if (rate_found) o.SetDouble("MotionFrameRate", rate);
    if (range_found && last - first + 1 < frames) frames = last - first + 1;
    const FbxTime period = FbxMotionFramePeriod(o.Double("MotionFrameRate", 0.0));
    o.SetTime("MotionStart", FbxTime(period.Get() * first));
    o.SetInt("MotionFrameCount", frames);
    return true;
}

namespace {
// Keys of one frame line: channel values into the bone's curves.
void SetKeys(FbxAsfBone& b, const double values[6], FbxTime time, double sT, double sR) {
    FbxVector4 T(0, 0, 0, 0), E(0, 0, 0, 0);
    for (size_t i = 0; i < b.channels.size() && i < 6; i++) {
        const int c = b.channels[i];
        if (c <= eAsfTz)
            T[c] += sT * values[i];
        else
            E[AxisOf(c)] += sR * values[i];
    }
    T = Rotate(b.C, T);
    if (b.parent) T = Rotate(b.parent->Cinv, T);
    for (int c = 0; c < 3; c++) {
        if (FbxAnimCurve* curve = b.translationCurves[c])
            curve->KeySet(curve->KeyAdd(time), time, FbxMotionFloat(T[c]));
        if (FbxAnimCurve* curve = b.rotationCurves[c]) curve->KeySet(curve->KeyAdd(time), time, FbxMotionFloat(E[c]));
    }
}

void Bones(FbxAsfBone& b, std::vector<FbxAsfBone*>& out) {
    out.push_back(&b);
    for (auto& c : b.children) Bones(*c, out);
}
}  // namespace

bool FbxAmcFile::ReadFrame(FbxAsfSkeleton& s, FbxTime time, bool, bool) {
    bool root_seen = false;
    const double sT = 2.54 / s.lengthUnit, sR = s.angleUnit;
    while (NextLine()) {
        if (StartsWithNumber()) return true;
        std::string name;
        if (!ReadWord(name, 50)) continue;
        FbxAsfBone* b = nullptr;
        if (name == "root") {
            if (root_seen) return false;
            root_seen = true;
            b = s.root.get();
        } else {
            b = s.root->Find(name);
        }
        if (!b) return false;
        double values[6] = {};
        for (int i = 0;; i++) {
            double v;
            if (!ReadDouble(v)) break;
            if (i < 6) values[i] = v;
        }
        SetKeys(*b, values, time, sT, sR);
    }
    return true;
}

bool FbxAmcFile::Read(FbxScene*, FbxAsfSkeleton& s, bool t_offset, bool r_pre) {
    FbxMotionOptions o{ioSettings_, kFbxMotionImport};
    const FbxTime start = o.Time("MotionStart");
    const FbxTime period = FbxMotionFramePeriod(o.Double("MotionFrameRate", 0.0));
    const int count = o.Int("MotionFrameCount", 0);
    if (!Rewind()) return false;
    int read = 0;
    while (!AtEnd()) {
        const int k = ReadKeyword(kAmcHeader);
        if (k == 0) {
            std::string w;
            if (!ReadWord(w) || StartsWith(w.c_str(), "FIRSTFRAME-INDEXED")) return false;
            if (!NextLine()) return false;
        } else if (k >= 0) {
            if (!NextLine()) return false;
        } else {
            double n = 0;
            if (!ReadDouble(n)) return false;
            if (count > 0 && read >= count) return true;
            const double steps = std::trunc(n - 1);
            if (!std::isfinite(steps) || std::fabs(steps) > 1e9) return false;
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

void FbxAmcFile::WriteBone(const FbxAsfSkeleton& s, const FbxAsfBone& b, FbxScene* scene, FbxAnimStack* stack,
                           FbxTime time, const FbxAMatrix* m) {
    // The children inherit a pure scaling: the one above the skeleton, or
    // this bone's animated scaling.
    FbxAMatrix pass;
    if (m) pass.SetS(m->GetS());
    if (!b.channels.empty() && b.node) {
        FbxNode* node = b.node;
        const FbxNode::EPivotSet src = FbxNode::eSourcePivot;
        const int order = FbxAsfRotationOrderFromChannels(b.channels);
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
            FbxRotationOrder(order).V2M(rot, FbxMotionEvaluate(node->LclRotation, stack, time));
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
        FbxVector4 R;
        FbxRotationOrder(order).M2V(R, rot);
        Print(0, "%s ", b.name.c_str());
        for (int c : b.channels) Print(0, " %.10g", c <= eAsfTz ? T[c] : R[AxisOf(c)] / s.angleUnit);
        Print(0, "\n");
    }
    for (const auto& c : b.children) WriteBone(s, *c, scene, stack, time, &pass);
}

// ---------------------------------------------------------------------------
// Scene import

namespace {
FbxNode* CreateNode(FbxScene* scene, FbxAsfBone& b) {
    FbxNode* node = FbxNode::Create(scene, b.name.c_str());
    FbxSkeleton* skeleton = FbxSkeleton::Create(scene, "");
    skeleton->SetSkeletonType(FbxSkeleton::eLimbNode);
    node->SetNodeAttribute(skeleton);
    b.node = node;
    const FbxAMatrix P = b.parent ? b.parent->Cinv : FbxAMatrix();
    const FbxVector4 parent_offset = b.parent ? b.parentOffset : b.rotationOffset;
    node->SetRotationActive(true);
    node->SetRotationOrder(FbxNode::eSourcePivot, (EFbxRotationOrder)FbxAsfRotationOrderFromChannels(b.channels));
    node->SetRotationOffset(FbxNode::eSourcePivot, Rotate(P, parent_offset));
    node->SetPreRotation(FbxNode::eSourcePivot, (P * b.C).GetR());
    for (auto& c : b.children) node->AddChild(CreateNode(scene, *c));
    if (b.children.empty() && b.length > 0) {
        FbxNode* end = FbxNode::Create(scene, (b.name + "_End").c_str());
        FbxSkeleton* s = FbxSkeleton::Create(scene, "");
        s->SetSkeletonType(FbxSkeleton::eLimbNode);
        end->SetNodeAttribute(s);
        end->SetRotationOffset(FbxNode::eSourcePivot, Rotate(b.Cinv, b.offset));
        node->AddChild(end);
    }
    return node;
}

std::string ReferenceName(const FbxAsfSkeleton& s) {
    return (s.name.empty() ? std::string("ASF") : s.name) + ":reference";
}

void LinkNodes(FbxAsfBone& b, FbxNode* below) {
    b.node = below ? below->FindChild(b.name.c_str(), true) : nullptr;
    for (auto& c : b.children) LinkNodes(*c, b.node ? b.node : below);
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
    auto skeleton = std::make_shared<FbxAsfSkeleton>();
    if (!file_->Read(*skeleton, !o.Bool("MotionDummyNodes", false), true, true)) {
        GetStatus().SetCode(FbxStatus::eInvalidFile, "%s", kCorrupt);
        return false;
    }
    FbxNode* root = CreateNode(scene, *skeleton->root);
    std::vector<FbxAsfBone*> bones;
    Bones(*skeleton->root, bones);
    std::set<std::string> names;
    for (FbxAsfBone* b : bones)
        if (!names.insert(b->name).second) {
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
    FbxSetAsfSkeleton(Settings(), skeleton);
    return true;
}

bool FbxReaderAmc::GetReadOptions(bool) {
    if (!CheckOpen()) return false;
    FbxMotionOptions o{Settings(), kAmcImport};
    o.SetBool("MotionCreateReferenceNode", true);
    o.SetBool("MotionDummyNodes", false);
    o.SetBool("MotionLimits", false);
    o.SetBool("MotionBaseTInOffset", true);
    o.SetBool("MotionBaseRInPrerotation", true);
    if (!file_->ReadHeader()) {
        GetStatus().SetCode(FbxStatus::eInvalidFile, "File is corrupted");
        return false;
    }
    return true;
}

bool FbxReaderAmc::Read(FbxDocument* document) {
    FbxScene* scene = FbxMotionSceneOf(document, file_ != nullptr, GetStatus());
    if (!scene) return false;
    std::shared_ptr<FbxAsfSkeleton> skeleton = FbxGetAsfSkeleton(Settings());
    if (!skeleton || !skeleton->root) {
        GetStatus().SetCode(FbxStatus::eFailure, "%s", "");
        return false;
    }
    // The stack, named after the file, made unique among the scene's stacks.
    std::string take = BaseName(fileName_);
    for (int n = 1; scene->RootProperty.FindSrcObject(FbxCriteria::ObjectType(FbxAnimStack::ClassId), take.c_str());
         n++)
        take = BaseName(fileName_) + " " + std::to_string(n);
    FbxAnimStack* stack = FbxAnimStack::Create(scene, take.c_str());
    FbxAnimLayer* layer = FbxAnimLayer::Create(stack, "Layer0");
    scene->SetCurrentAnimationStack(stack);
    // The nodes of a previous ASF read, or new ones.
    FbxMotionOptions ao{Settings(), kAmcImport};
    FbxNode* below = scene->GetRootNode();
    if (ao.Bool("MotionCreateReferenceNode", true)) {
        FbxNode* reference = below->FindChild(ReferenceName(*skeleton).c_str(), true);
        if (!reference) {
            reference = FbxNode::Create(scene, ReferenceName(*skeleton).c_str());
            below->AddChild(reference);
        }
        below = reference;
    }
    LinkNodes(*skeleton->root, below);
    if (!skeleton->root->node) below->AddChild(CreateNode(scene, *skeleton->root));
    std::vector<FbxAsfBone*> bones;
    Bones(*skeleton->root, bones);
    for (FbxAsfBone* b : bones) {
        if (!b->node) return false;
        for (unsigned c = 0; c < 3; c++) {
            b->translationCurves[c] =
                b->HasTranslation() ? FbxMotionChannelCurve(b->node->LclTranslation, layer, c) : nullptr;
            b->rotationCurves[c] = b->HasRotation() ? FbxMotionChannelCurve(b->node->LclRotation, layer, c) : nullptr;
        }
    }
    const bool ok = file_->Read(scene, *skeleton, true, true);
    for (FbxAsfBone* b : bones) {
        // A bone keyed at fewer than two frames keeps its base values only.
        for (FbxAnimCurve** curves : {b->translationCurves, b->rotationCurves})
            if (curves[0] && curves[0]->KeyGetCount() < 2)
                for (int c = 0; c < 3; c++) curves[c]->KeyRemove(0, curves[c]->KeyGetCount() - 1);
        // The keys are Euler angles in the order of the bone's channels.
        FbxMotionFilterCurves(b->translationCurves, b->node->LclTranslation, b->rotationCurves, b->node->LclRotation,
                              FbxAsfRotationOrderFromChannels(b->channels));
        for (auto& c : b->translationCurves) c = nullptr;
        for (auto& c : b->rotationCurves) c = nullptr;
    }
    if (!ok) {
        GetStatus().SetCode(FbxStatus::eInvalidFile, "%s", kCorrupt);
        return false;
    }
    FbxMotionOptions o{Settings(), kFbxMotionImport};
    const FbxTime start = o.Time("MotionStart");
    const int frames = o.Int("MotionFrameCount", 0);
    const FbxTime stop(start.Get() +
                       FbxMotionFramePeriod(o.Double("MotionFrameRate", 0.0)).Get() * std::max(frames - 1, 0));
    stack->SetLocalTimeSpan(FbxTimeSpan(start, stop));
    stack->SetReferenceTimeSpan(FbxTimeSpan(start, stop));
    return true;
}

// ---------------------------------------------------------------------------
// Scene export

namespace {

// What a skeleton is built from: the translation channels asked for, the
// base values (the pivots alone, or with the pose at time 0 too) and the
// stack their pose is read from.
struct BuildSettings {
    bool translation = true;
    bool write_default = false;
    FbxAnimStack* stack = nullptr;
};

FbxVector4 Mul(const FbxVector4& a, const FbxVector4& b) {
    return FbxVector4(a[0] * b[0], a[1] * b[1], a[2] * b[2], 0);
}

// Where a node's bone starts below its parent.
FbxVector4 Start(FbxNode* n, const BuildSettings& s) {
    FbxVector4 start = n->GetRotationOffset(FbxNode::eSourcePivot);
    if (s.write_default) {
        const FbxVector4 t = FbxMotionEvaluate(n->LclTranslation, s.stack, FbxTime(0));
        start = FbxVector4(start[0] + t[0], start[1] + t[1], start[2] + t[2], 0);
    }
    return start;
}

void SetBoneGeometry(FbxAsfBone& b, const FbxVector4& T, const FbxVector4& R, const FbxVector4& S) {
    FbxAMatrix r;
    r.SetR(R);
    b.C = b.parentC * r;
    b.Cinv = b.C.Inverse();
    b.axis = b.C.GetR();
    b.offset = Rotate(b.C, Mul(T, S));
    const double len = std::sqrt(b.offset[0] * b.offset[0] + b.offset[1] * b.offset[1] + b.offset[2] * b.offset[2]);
    b.direction =
        len > 0 ? FbxVector4(b.offset[0] / len, b.offset[1] / len, b.offset[2] / len, 0) : FbxVector4(0, 0, 0, 0);
    b.length = len / 2.54;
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

void BuildBones(FbxNode* n, FbxAsfBone& b, const BuildSettings& settings, const FbxVector4& scale) {
    std::vector<FbxNode*> kids;
    for (int i = 0; i < n->GetChildCount(); i++)
        if (n->GetChild(i)->GetSkeleton()) kids.push_back(n->GetChild(i));
    const FbxDouble3 local = n->LclScaling.Get();
    const FbxVector4 S = Mul(FbxVector4(local[0], local[1], local[2], 0), scale);
    // The root and a joint whose children start at different points get a
    // dummy bone before each child: a bone has one end.
    bool dummy = false;
    if (!b.parent && kids.size() == 1) {
        const FbxVector4 s = Start(kids[0], settings);
        dummy = s[0] * s[0] + s[1] * s[1] + s[2] * s[2] > 0;
    }
    for (FbxNode* k : kids) {
        const FbxVector4 s = Start(k, settings), f = Start(kids[0], settings);
        dummy |= kids.size() > 1 && (s[0] != f[0] || s[1] != f[1] || s[2] != f[2]);
    }
    if (!kids.empty()) {
        FbxVector4 R(0, 0, 0, 0);
        if (b.parent && !settings.write_default) {
            R = n->GetPreRotation(FbxNode::eSourcePivot);
        } else if (b.parent) {
            // The joint's orientation with its pose at time 0.
            EFbxRotationOrder order;
            n->GetRotationOrder(FbxNode::eSourcePivot, order);
            FbxAMatrix pre, post, turn;
            pre.SetR(n->GetPreRotation(FbxNode::eSourcePivot));
            post.SetR(n->GetPostRotation(FbxNode::eSourcePivot));
            FbxRotationOrder(order).V2M(turn, FbxMotionEvaluate(n->LclRotation, settings.stack, FbxTime(0)));
            FbxRotationOrder(eEulerXYZ).M2V(R, pre * turn * post.Inverse());
        }
        SetBoneGeometry(b, dummy ? FbxVector4(0, 0, 0, 0) : Start(kids[0], settings), R, S);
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
            SetBoneGeometry(*host, Start(k, settings), FbxVector4(0, 0, 0, 0), S);
        }
        auto o = std::make_unique<FbxAsfBone>();
        o->name = k->GetName();
        o->parentOffset = host->offset, o->parentC = host->C, o->parentCinv = host->Cinv;
        o->node = k;
        if (settings.translation) o->channels = {eAsfTx, eAsfTy, eAsfTz};
        EFbxRotationOrder order;
        k->GetRotationOrder(FbxNode::eSourcePivot, order);
        int rot[3];
        FbxAsfRotationChannels(order, rot);
        o->channels.insert(o->channels.end(), rot, rot + 3);
        CopyLimits(*o, k, settings.translation);
        FbxAsfBone* added = host->AddChild(std::move(o));
        BuildBones(k, *added, settings, S);
    }
}

// A bone whose node has a post-rotation writes no limits: they would not
// bound what the file's angles are. Each bone is tested by its own node, so
// dummy bones shift nothing.
void MarkUnlimitedBones(FbxAsfBone& b) {
    if (b.node) {
        const FbxVector4 post = b.node->GetPostRotation(FbxNode::eSourcePivot);
        if (post[0] != 0 || post[1] != 0 || post[2] != 0) b.unlimited = true;
    }
    for (auto& c : b.children) MarkUnlimitedBones(*c);
}

// Leaves of zero length without animation are no bones of the motion.
void RemoveStaticLeaves(FbxAsfBone& b, FbxAnimStack* stack) {
    FbxAnimLayer* layer = stack ? stack->GetSrcObject<FbxAnimLayer>(0) : nullptr;
    auto animated = [&](FbxAsfBone& c) {
        if (!c.node || !layer) return false;
        FbxAnimCurveNode* t = c.node->LclTranslation.GetCurveNode(layer);
        FbxAnimCurveNode* r = c.node->LclRotation.GetCurveNode(layer);
        return (t && t->IsAnimated(true)) || (r && r->IsAnimated(true));
    };
    for (size_t i = b.children.size(); i-- > 0;) {
        FbxAsfBone& c = *b.children[i];
        if (c.children.empty() && c.length == 0 && !animated(c)) b.RemoveChild(&c);
    }
    for (size_t i = b.children.size(); i-- > 0;) RemoveStaticLeaves(*b.children[i], stack);
}
}  // namespace

void FbxWriterAsf::GetWriteOptions() {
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
        GetStatus().SetCode(FbxStatus::eFailure, "Can not find root node");
        return false;
    }
    auto s = std::make_shared<FbxAsfSkeleton>();
    s->name = "ASF";
    s->root = std::make_unique<FbxAsfBone>();
    FbxAsfBone& root = *s->root;
    root.name = "root";
    root.node = node;
    EFbxRotationOrder order;
    node->GetRotationOrder(FbxNode::eSourcePivot, order);
    int rot[3];
    FbxAsfRotationChannels(order, rot);
    root.channels = {eAsfTx, eAsfTy, eAsfTz, rot[0], rot[1], rot[2]};
    FbxMotionOptions asf{Settings(), kAsfExport};
    BuildSettings settings;
    settings.translation = asf.Bool("MotionTranslation", true);
    settings.write_default = asf.Bool("MotionWriteDefaultAsBaseTR", true);
    settings.stack = scene->GetCurrentAnimationStack();
    // From global positions, the scale of the node above the skeleton
    // applies to its bones.
    FbxVector4 scale(1, 1, 1, 0);
    if (FbxMotionOptions{Settings(), kFbxMotionExport}.Bool("MotionFromGlobalPosition", true) && node->GetParent())
        scale = FbxMotionEvaluate(node->GetParent()->LclScaling, settings.stack, FbxTime(FbxTime::kInfinite));
    BuildBones(node, root, settings, scale);
    RemoveStaticLeaves(root, settings.stack);
    MarkUnlimitedBones(root);
    file_->Write(*s);
    FbxSetAsfSkeleton(Settings(), s);
    return !file_->WriteFailed();
}

void FbxWriterAmc::GetWriteOptions() {
    FbxMotionOptions{Settings(), kFbxMotionExport}.SetBool("MotionFromGlobalPosition", false);
    FbxMotionOptions o{Settings(), kAmcExport};
    o.SetBool("MotionTranslation", false);
    o.SetBool("MotionFrameRateUsed", true);
    o.SetBool("MotionFrameRange", false);
}

bool FbxWriterAmc::Write(FbxDocument* document) {
    FbxScene* scene = FbxMotionSceneOf(document, file_ != nullptr, GetStatus());
    if (!scene) return false;
    std::shared_ptr<FbxAsfSkeleton> s = FbxGetAsfSkeleton(Settings());
    FbxNode* node = FbxMotionFindSkeletonRoot(scene->GetRootNode());
    if (!s || !s->root || !node) {
        GetStatus().SetCode(FbxStatus::eFailure, "%s", "");
        return false;
    }
    s->root->node = node;
    for (auto& c : s->root->children) LinkNodes(*c, node);
    FbxMotionOptions o{Settings(), kFbxMotionExport};
    const int count = std::max(0, o.Int("MotionFrameCount", 0));
    const FbxTime start = o.Time("MotionStart");
    const double rate = o.Double("MotionFrameRate", 0.0);
    // Without frames and their rate the file would hold no motion that its
    // reader accepts: refused, as the other motion writers refuse it.
    if (count < 1 || !(rate > 0)) {
        GetStatus().SetCode(FbxStatus::eFailure, "AMC export needs the frames to write and their rate");
        return false;
    }
    const FbxTime period = FbxMotionFramePeriod(rate);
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
    return !file_->WriteFailed();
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
