// A key store in FBX file fields: the key list of old key versions and the
// parallel key arrays of key version 4007 on, with the repairs after reading.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/scene/animation/fbxtimecode.h"
#include "fbxsdk/scene/animation/kfcurve.h"

namespace fbxsdk {

namespace {
const char* const kCorrupted = "Corrupted animation data.";

void Corrupt(FbxStatus* status) {
    if (status) status->SetCode(FbxStatus::eFailure, "%s", kCorrupted);
}

char ExtrapolationChar(int type, int version) {
    switch (type) {
    case 1: return 'C';
    case 2: return 'R';
    case 3: return 'M';
    case 4: return 'K';
    case 5: return version < 4009 ? 'C' : 'A';
    default: return '0';
    }
}
int ExtrapolationType(char c) {
    switch (c) {
    case 'A': return 5;
    case 'C': return 1;
    case 'K': return 4;
    case 'M': return 3;
    case 'R': return 2;
    default: return 0;
    }
}

uint32_t Bits32(const int16_t* pair) {
    uint32_t u;
    std::memcpy(&u, pair, 4);
    return u;
}
float BitsAsFloat(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
int16_t WeightOf(double w) { return (int16_t)(std::clamp(w, 0.00010001, 0.99) * KFCURVE_WEIGHT_DIVIDER); }

// Value access on the open field with the binary type checks of the key list.
struct Values {
    FbxIO& io;
    FbxIOFieldInstance* inst;
    bool binary;
    bool More() const { return inst && inst->value_cursor < inst->GetValueCount(); }
    char Type() const { return binary && More() ? inst->GetValueType(inst->value_cursor) : 0; }
    bool NextIsChar() const { return !binary || Type() == 'C'; }
    double D() { return More() ? io.FieldReadD() : 0.0; }
    char C() { return More() ? io.FieldReadCH() : '\0'; }
    int64_t L() { return More() ? io.FieldReadLL() : 0; }
};
}  // namespace

// ---------------------------------------------------------------------------
// Writing

namespace {

// The names of a run's flag bits, each followed by "|" but the last: the
// interpolation, the constant or tangent kind, then the bits of any key.
std::string KeyAttrFlagsText(const KFCurveKeyAttr& a) {
    struct Name {
        uint32_t mask;
        const char* text;
    };
    using F = KFCurveFlag;
    static const Name interpolation[] = {{F::Constant, "Constant|"}, {F::Linear, "Linear|"}, {F::Cubic, "Cubic|"}};
    static const Name cubic[] = {{F::TangeantAuto, "TangeantAuto|"},
                                 {F::TangeantTCB, "TangeantTCB|"},
                                 {F::TangeantUser, "TangeantUser|"},
                                 {F::GenericBreak, "GenericBreak|"},
                                 {F::GenericClamp, "GenericClamp|"},
                                 {F::GenericTimeIndependent, "GenericTimeIndependent|"},
                                 {F::GenericClampProgressive, "GenericClampProgressive|"},
                                 {F::TangeantShowLeft, "TangeantShowLeft|"},
                                 {F::TangeantShowRight, "TangeantShowRight|"}};
    static const Name any[] = {{F::WeightedRight, "WeightedRight|"},
                               {F::WeightedNextLeft, "WeightedNextLeft|"},
                               {F::VelocityRight, "VelocityRight|"},
                               {F::VelocityNextLeft, "VelocityNextLeft|"},
                               {F::SelectLeft, "SelectLeft|"},
                               {F::SelectRight, "SelectRight|"},
                               {F::Marked4Manipulation, "Marked4Manipulation|"}};
    const uint32_t f = a.mFlags;
    std::string t;
    // A name stands for all of its mask's bits.
    auto add = [&](const Name* names, size_t count) {
        for (size_t i = 0; i < count; i++)
            if (KFCurveFlagsHasAll(f, names[i].mask)) t += names[i].text;
    };
    add(interpolation, 3);
    if (f & F::Constant) t += f & F::ConstantNext ? "ConstantNext|" : "ConstantStandard|";
    if (f & F::Cubic) add(cubic, sizeof cubic / sizeof cubic[0]);
    add(any, sizeof any / sizeof any[0]);
    if (!t.empty()) t.pop_back();
    return t;
}

// A run's data words by what they mean for its tangent kind.
std::string KeyAttrDataText(const KFCurveKeyAttr& a) {
    char buf[256];  // room for six numbers of any magnitude and their names
    const double d = KFCURVE_WEIGHT_DIVIDER;
    if (a.mFlags & KFCurveFlag::TangeantTCB)
        std::snprintf(buf, sizeof buf, "TCBTension:%g, TCBContinuity:%g, TCBBias:%g", a.mData[0], a.mData[1],
                      a.GetBias());
    else if (a.mFlags & KFCurveFlag::TangeantAuto)
        std::snprintf(buf, sizeof buf, "RightAuto:%g, NextLeftAuto:%g", a.mData[0], a.mData[1]);
    else
        std::snprintf(buf, sizeof buf,
                      "RightSlope:%g, NextLeftSlope:%g, RightWeight:%g, NextLeftWeight:%g, RightVelocity:%g, "
                      "NextLeftVelocity:%g",
                      a.mData[0], a.mData[1], a.mWeight[0] / d, a.mWeight[1] / d, a.mVelocity[0] / d,
                      a.mVelocity[1] / d);
    // The comment's text of a run is at most 127 characters: one of large
    // numbers is cut short.
    return std::string(buf).substr(0, 127);
}

// "name: " and the runs' texts joined by the separator, as comment lines of
// at most about 2,048 characters.
void KeyAttrComment(FbxIOBinaryWriter& w, const char* name, const std::vector<const KFCurveKeyAttr*>& runs,
                    std::string (*text)(const KFCurveKeyAttr&)) {
    const char* separator = text == KeyAttrFlagsText ? ", " : "; ";
    std::string line = std::string(name) + ": ";
    for (size_t r = 0; r < runs.size(); r++) {
        if (r) line += separator;
        line += text(*runs[r]);
        if (line.size() > 2048) {
            w.Comment(line.c_str());
            line.clear();
        }
    }
    if (!line.empty()) w.Comment(line.c_str());
}

}  // namespace

void KFCurve::KeyArraysStore(FbxIOBinaryWriter& w, int version, bool legacy_ticks) const {
    const int n = KeyGetCount();
    std::vector<int64_t> times((size_t)n);
    std::vector<float> values((size_t)n);
    std::vector<int32_t> flags, refs;
    std::vector<float> data;
    const KFCurveKeyAttr* last = nullptr;
    for (int i = 0; i < n; i++) {
        times[i] = legacy_ticks ? FbxTimeToLegacyTicks(Slot(i).mTime.Get()) : Slot(i).mTime.Get();
        values[i] = Slot(i).mValue;
        const KFCurveKeyAttr* a = KeyGetAttr(i);
        if (i == 0 || a != last) {
            flags.push_back((int32_t)a->mFlags);
            data.push_back(a->mData[0]);
            data.push_back(a->mData[1]);
            data.push_back(BitsAsFloat(Bits32(a->mWeight)));
            data.push_back(BitsAsFloat(Bits32(a->mVelocity)));
            refs.push_back(0);
            last = a;
        }
        refs.back()++;
    }
    auto array = [&](const char* name, char code, const void* p, int count, int size) {
        w.BeginRecord(name);
        w.ValueArray(code, p, count, size);
        w.EndRecord(false);
    };
    array("KeyTime", 'l', times.data(), n, 8);
    array("KeyValueFloat", 'f', values.data(), n, 4);
    // A text file shows each attribute run readably above its arrays.
    std::vector<const KFCurveKeyAttr*> runs;
    last = nullptr;
    for (int i = 0; i < n; i++)
        if (i == 0 || KeyGetAttr(i) != last) runs.push_back(last = KeyGetAttr(i));
    KeyAttrComment(w, "KeyAttrFlags", runs, KeyAttrFlagsText);
    array("KeyAttrFlags", 'i', flags.data(), (int)flags.size(), 4);
    if (version != 4007) KeyAttrComment(w, "KeyAttrDataFloat", runs, KeyAttrDataText);
    array("KeyAttrDataFloat", 'f', data.data(), (int)data.size(), 4);
    array("KeyAttrRefCount", 'i', refs.data(), (int)refs.size(), 4);
}

void KFCurve::KeyListStore(FbxIOBinaryWriter& w, int version, bool legacy_ticks) const {
    const int n = KeyGetCount();
    w.BeginRecord("KeyCount");
    w.ValueI(n);
    w.EndRecord(false);
    w.BeginRecord("Key");
    auto weights = [&](const KFCurveKeyAttr& a) {
        const uint32_t wb = a.mFlags & KFCurveFlag::WeightedMask;
        w.ValueC(wb == KFCurveFlag::WeightedMask ? 'a' : wb == KFCurveFlag::WeightedRight ? 'r' : wb ? 'l' : 'n');
        if (wb & KFCurveFlag::WeightedRight) w.ValueD(a.mWeight[0] / (double)KFCURVE_WEIGHT_DIVIDER);
        if (wb & KFCurveFlag::WeightedNextLeft) w.ValueD(a.mWeight[1] / (double)KFCURVE_WEIGHT_DIVIDER);
    };
    for (int i = 0; i < n; i++) {
        const KFCurveKeyAttr& a = *KeyGetAttr(i);
        const uint32_t f = a.mFlags;
        const uint32_t mode = f & KFCurveFlag::TangentModeMask;
        w.ValueL(legacy_ticks ? FbxTimeToLegacyTicks(Slot(i).mTime.Get()) : Slot(i).mTime.Get());
        w.ValueD(Slot(i).mValue);
        const uint32_t interp = f & KFCurveFlag::InterpolationMask;
        if (interp == KFCurveFlag::Constant) {
            w.ValueC('C');
            w.ValueC((f & KFCurveFlag::ConstantNext) ? 'n' : 's');
            continue;
        }
        if (interp == KFCurveFlag::Linear) {
            w.ValueC('L');
            continue;
        }
        w.ValueC('U');
        if (mode == KFCurveFlag::TangeantTCB) {
            w.ValueC('t');
            w.ValueD(a.mData[0]);
            w.ValueD(a.mData[1]);
            w.ValueD(a.GetBias());
        } else if (mode == KFCurveFlag::TangeantUser || mode == KFCurveFlag::TangeantBreak) {
            w.ValueC(mode == KFCurveFlag::TangeantBreak ? 'b' : 's');
            w.ValueD(a.mData[0]);
            w.ValueD(a.mData[1]);
            weights(a);
        } else if (version == 4004) {
            const float left_auto = i > 0 ? KeyGetAttr(i - 1)->mData[1] : 0.0f;
            if (left_auto == 0 && a.mData[0] == 0) {
                const bool next_user = i + 1 < n && (KeyGetFlags(i + 1) & KFCurveFlag::Cubic) &&
                                       (KeyGetFlags(i + 1) & KFCurveFlag::TangeantUser);
                if (next_user) {
                    w.ValueC('d');
                    w.ValueD(KeyGetLeftDerivative(i + 1));
                    weights(a);
                } else {
                    w.ValueC('a');
                }
            } else {
                w.ValueC((f & KFCurveFlag::GenericBreak) ? 'b' : 's');
                w.ValueD(KeyGetRightDerivative(i));
                w.ValueD(i + 1 < n ? KeyGetLeftDerivative(i + 1) : 0.0f);
                weights(a);
            }
        } else if (version == 4005 || version == 4008) {
            if (a.mData[0] == 0 && a.mData[1] == 0) {
                w.ValueC('a');
            } else {
                w.ValueC((f & KFCurveFlag::GenericBreak) ? 'q' : 'p');
                w.ValueD(a.mData[0]);
                w.ValueD(a.mData[1]);
                weights(a);
            }
            const bool clamp = f & KFCurveFlag::GenericClamp, ti = f & KFCurveFlag::GenericTimeIndependent;
            if (version == 4005)
                w.ValueC(clamp ? 'c' : 'n');
            else
                w.ValueC(clamp && ti ? 'b' : clamp ? 'c' : ti ? 'i' : 'n');
        }
    }
    w.EndRecord(false);
}

bool KFCurve::FbxStore(FbxIOBinaryWriter& w, bool defaults_only, bool with_color, int version,
                       bool legacy_ticks) const {
    w.BeginRecord("Default");
    w.ValueD(default_);
    w.EndRecord(false);
    if (defaults_only) return true;
    if (KeyGetCount() > 0) {
        w.BeginRecord("KeyVer");
        w.ValueI(version);
        w.EndRecord(false);
        if (version < 4007)
            KeyListStore(w, version, legacy_ticks);
        else
            KeyArraysStore(w, version, legacy_ticks);
        auto extrapolation = [&](const char* name, int type, uint32_t count) {
            if (type == 0 || (type == 1 && count == 0)) return;
            w.BeginRecord(name);
            w.BeginRecord("Type");
            w.ValueC(ExtrapolationChar(type, version));
            w.EndRecord(false);
            w.BeginRecord("Repetition");
            w.ValueI((int32_t)count);
            w.EndRecord(false);
            w.EndRecord(true);
        };
        extrapolation("Pre-Extrapolation", pre_type_, pre_count_);
        extrapolation("Post-Extrapolation", post_type_, post_count_);
    }
    if (with_color) {
        w.BeginRecord("Color");
        for (float c : color_) w.ValueD(c);
        w.EndRecord(false);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Reading

void KFCurve::ExtrapolationRetrieve(FbxIO& io) {
    auto side = [&](const char* name, int& type, uint32_t& count) {
        if (!io.FieldReadBegin(name)) return;
        if (io.FieldReadBlockBegin()) {
            char t = '0';
            if (io.FieldReadBegin("Type")) {
                if (io.FieldReadGetCount() > 0) t = io.FieldReadCH();
                io.FieldReadEnd();
            }
            type = ExtrapolationType(t);
            CallbackAddEvent(KFCURVEEVENT_KEYATTR, -1);
            count = (uint32_t)io.FieldReadI("Repetition", 0);
            CallbackAddEvent(KFCURVEEVENT_KEYATTR, -1);
            io.FieldReadBlockEnd();
        }
        io.FieldReadEnd();
    };
    side("Pre-Extrapolation", pre_type_, pre_count_);
    side("Post-Extrapolation", post_type_, post_count_);
}

bool KFCurve::KeyArraysRetrieve(FbxIO& io, int version, FbxStatus* status) {
    if (status) status->Clear();
    bool bad = false;
    const bool legacy = io.UsesLegacyTicks();
    int n = 0;
    if (io.FieldReadBegin("KeyTime")) {
        const FbxIOArray<int64_t> t = io.FieldReadArrayLL();
        io.FieldReadEnd();
        n = t.count;
        if (n < 0) {
            bad = true;
            n = 0;
        }
        KeyGrow(n, false);
        if (GetBlockCount() * KFCURVE_BLOCK_KEYS < n) {
            bad = true;
            n = 0;
        }
        for (int i = 0; i < n; i++) Slot(i) = KFCurveKey();
        key_count_ = n;
        for (int i = 0; i < n; i++) Slot(i).mTime = FbxTime(legacy ? FbxTimeFromLegacyTicks(t.data[i]) : t.data[i]);
    }
    if (n > 0) {
        if (io.FieldReadBegin("KeyValueFloat")) {
            const FbxIOArray<float> v = io.FieldReadArrayF();
            io.FieldReadEnd();
            if (v.count != n) bad = true;
            for (int i = 0; i < std::min(n, v.count); i++) Slot(i).mValue = v.data[i];
        } else if (io.FieldReadBegin("KeyValueDouble")) {
            const FbxIOArray<double> v = io.FieldReadArrayD();
            io.FieldReadEnd();
            if (v.count != n) bad = true;
            for (int i = 0; i < std::min(n, v.count); i++) Slot(i).mValue = (float)v.data[i];
        } else {
            bad = true;
        }
    }
    std::vector<KFCurveKeyAttr*> attrs;
    if (io.FieldReadBegin("KeyAttrFlags")) {
        const FbxIOArray<int32_t> f = io.FieldReadArrayI();
        io.FieldReadEnd();
        if (f.count > 0) {
            for (int i = 0; i < f.count; i++) {
                KFCurveKeyAttr* a = KFCurveAttrPool::Allocate();
                a->mFlags = (uint32_t)f.data[i];
                attrs.push_back(a);
            }
        } else {
            bad = true;
        }
    } else if (n > 0) {
        bad = true;
    }
    const int m = (int)attrs.size();
    if (io.FieldReadBegin("KeyAttrDataFloat")) {
        std::vector<uint32_t> words;
        if (io.IsBinary() || version == 4007) {
            const FbxIOArray<float> d = io.FieldReadArrayF();
            for (int i = 0; i < d.count; i++) words.push_back(FloatBits(d.data[i]));
        } else {
            const FbxIOArray<int32_t> d = io.FieldReadArrayI();
            for (int i = 0; i < d.count; i++) words.push_back((uint32_t)d.data[i]);
        }
        io.FieldReadEnd();
        if ((int)words.size() / 4 != m) bad = true;
        for (int r = 0; r < std::min(m, (int)words.size() / 4); r++) {
            KFCurveKeyAttr* a = attrs[r];
            a->mData[0] = BitsAsFloat(words[4 * r]);
            a->mData[1] = BitsAsFloat(words[4 * r + 1]);
            std::memcpy(a->mWeight, &words[4 * r + 2], 4);
            std::memcpy(a->mVelocity, &words[4 * r + 3], 4);
        }
    } else if (m > 0) {
        bad = true;
    }
    std::vector<int> counts((size_t)m, 1);
    if (io.FieldReadBegin("KeyAttrRefCount")) {
        const FbxIOArray<int32_t> c = io.FieldReadArrayI();
        io.FieldReadEnd();
        if (c.count != m || n == 0) {
            bad = bad || m > 0;
        } else {
            for (int r = 0; r < m; r++) counts[r] = c.data[r];
        }
    } else if (m > 0) {
        bad = true;
    }
    int k = 0;
    for (int r = 0; r < m; r++) {
        KFCurveKeyAttr* a = attrs[r];
        for (int j = 0; j < counts[r]; j++) {
            if (k >= n) {
                bad = true;
                break;
            }
            Slot(k++).mAttr = a;
            a->AddRef();
        }
        if (a->mRefCount == 0) KFCurveAttrPool::Free(a);
    }
    if (k != n) bad = true;
    ExtrapolationRetrieve(io);
    if (bad) {
        Corrupt(status);
        return false;
    }
    return true;
}

bool KFCurve::KeyListRetrieve(FbxIO& io, int version, int n, std::vector<int>& corrupted) {
    Values v{io, io.FieldGetCurrentInstance(), io.IsBinary()};
    const bool legacy = io.UsesLegacyTicks();
    const char time_type = v.Type();
    char previous_code = 0;
    for (int i = 0; i < n && v.More(); i++) {
        bool bad = false;
        KFCurveKeyAttr t;
        t.mWeight[0] = t.mWeight[1] = KFCURVE_DEFAULT_WEIGHT;
        KFCurveKeyAttr* p = i > 0 ? Slot(i - 1).mAttr : nullptr;
        // Time.
        FbxTime time = FBXSDK_TIME_INFINITE;
        if (v.binary)
            while (v.More() && v.Type() != time_type) v.inst->value_cursor++;
        if (v.More()) {
            const int64_t raw = v.L();
            if (raw == INT64_MIN) bad = true;
            time = FbxTime(legacy ? FbxTimeFromLegacyTicks(raw) : raw);
        } else {
            bad = true;
        }
        // Value.
        double value = 0;
        if (v.binary && v.Type() != 'D' && v.Type() != 'F') {
            bad = true;
            v.inst->value_cursor++;
        } else {
            value = v.D();
        }
        // Interpolation.
        if (v.binary && v.Type() != 'C') bad = true;
        const char code = v.C();
        auto weight_block = [&]() {
            const char wc = v.C();
            uint32_t bits = wc == 'a'   ? KFCurveFlag::WeightedMask
                            : wc == 'l' ? KFCurveFlag::WeightedNextLeft
                            : wc == 'r' ? KFCurveFlag::WeightedRight
                                        : 0u;
            t.mFlags = (t.mFlags & ~KFCurveFlag::WeightedMask) | bits;
            if (bits & KFCurveFlag::WeightedRight) t.mWeight[0] = WeightOf(v.D());
            if (bits & KFCurveFlag::WeightedNextLeft) t.mWeight[1] = WeightOf(v.D());
        };
        auto generic = [&]() {
            const char g = v.C();
            uint32_t bits = 0;
            if (version > 4005) {
                if (g == 'b')
                    bits = 0x3000;
                else if (g == 'c')
                    bits = 0x1000;
                else if (g == 'i')
                    bits = 0x2000;
                else if (g != 'n')
                    bad = true;
            } else {
                if (g == 'c')
                    bits = 0x1000;
                else if (g != 'n')
                    bad = true;
            }
            t.mFlags = (t.mFlags & ~0x7000u) | bits;
        };
        // The previous key's attribute, its own to change.
        auto own_previous = [&]() {
            KeyAttrSeparate(i - 1);
            p = Slot(i - 1).mAttr;
        };
        auto auto_previous = [&]() {
            if (version > 4001 && p) {
                own_previous();
                p->mFlags &= ~KFCurveFlag::WeightedNextLeft;
                p->mWeight[1] = KFCURVE_DEFAULT_WEIGHT;
            }
        };
        const uint32_t p_flags = p ? p->mFlags : 0;
        const bool p_cubic = (p_flags & KFCurveFlag::Cubic) != 0;
        const uint32_t p_mode = p_flags & KFCurveFlag::TangentModeMask;
        const bool p_auto = p_cubic && (p_mode & KFCurveFlag::TangeantAuto) && !(p_mode & KFCurveFlag::TangeantUser);
        bool left_auto = false;  // the previous key's automatic left side of this key
        // An automatic key whose two sides do not meet is broken; its left
        // side is known once the key is in the curve.
        bool auto_break_test = false;
        switch (code) {
        case 'A':
        case 'C':
        case 'Z':
            t.mFlags = KFCurveFlag::Constant;
            if (version > 4003) {
                if (v.NextIsChar() && v.More()) t.mFlags |= v.C() == 'n' ? (uint32_t)KFCurveFlag::ConstantNext : 0u;
            } else {
                left_auto = p_auto;
            }
            break;
        case 'L':
            t.mFlags = KFCurveFlag::Linear;
            left_auto = version < 4004 && p_auto;
            break;
        case 'B':
        case 'H':
        case 'I':
        case 'O':
        case 'R': {
            // Cubic with a tangent of the oldest files: the left side of a
            // user tangent is the previous key's.
            t.mFlags = KFCurveFlag::Cubic;
            const char oc = v.C();
            const bool p_takes = p && !(p_cubic && p_mode == KFCurveFlag::TangeantTCB);
            if (oc == 'A' || oc == 'a') {
                t.mFlags |= KFCurveFlag::TangeantAuto;
            } else {
                const bool brk = oc == 'B' || oc == 'b';
                t.mFlags |= brk ? KFCurveFlag::TangeantBreak : KFCurveFlag::TangeantUser;
                const double left = v.D(), right = brk ? v.D() : left;
                if (p_takes) {
                    own_previous();
                    p->mData[1] = (float)left;
                }
                t.mData[0] = (float)right;
            }
            break;
        }
        case 'T':
            t.mFlags = KFCurveFlag::Cubic | KFCurveFlag::TangeantTCB;
            t.mData[0] = (float)v.D();
            t.mData[1] = (float)v.D();
            t.SetBias((float)v.D());
            break;
        case 'U': {
            t.mFlags = KFCurveFlag::Cubic;
            const char tc = v.binary && v.Type() != 'C' ? 'a' : v.C();
            switch (tc) {
            case 'A':
            case 'a':
                t.mFlags |= KFCurveFlag::TangeantAuto;
                auto_previous();
                t.mData[1] = 0;
                t.mData[0] = 0;
                if (version < 4004 && p && (p->mFlags & KFCurveFlag::InterpolationMask) == KFCurveFlag::Linear) {
                    t.mData[0] = -100;
                } else if (version <= 4003 && p_cubic && (p_mode & KFCurveFlag::TangeantUser)) {
                    own_previous();
                    p->mData[1] = 0;
                }
                if (version == 4000) t.mData[1] = (float)v.D();
                if (version > 4004) generic();
                break;
            case 'B':
            case 'b':
            case 'S':
            case 's':
                t.mFlags |= (tc == 'B' || tc == 'b') ? KFCurveFlag::TangeantBreak : KFCurveFlag::TangeantUser;
                t.mData[0] = (float)v.D();
                t.mData[1] = (float)v.D();
                if (version < 4000 && p_auto) {
                    own_previous();
                    p->mData[1] = t.mData[0];
                }
                if (version > 4001) weight_block();
                break;
            case 'D':
            case 'd':
                t.mFlags |= KFCurveFlag::TangeantAuto;
                t.mData[1] = (float)v.D();
                t.mData[0] = 0;
                auto_previous();
                if (version > 4001) weight_block();
                if (version > 4004) generic();
                break;
            case 'P':
            case 'p':
            case 'Q':
            case 'q':
                t.mFlags |= (tc == 'Q' || tc == 'q') ? KFCurveFlag::TangeantAutoBreak : KFCurveFlag::TangeantAuto;
                t.mData[0] = (float)v.D();
                t.mData[1] = (float)v.D();
                auto_break_test = (tc == 'P' || tc == 'p') && p;
                weight_block();
                if (version > 4004) generic();
                break;
            case 'T':
            case 't':
                t.mFlags |= KFCurveFlag::TangeantTCB;
                t.mData[0] = (float)v.D();
                t.mData[1] = (float)v.D();
                t.SetBias((float)v.D());
                break;
            default: bad = true;
            }
            break;
        }
        default: bad = true;
        }
        // After a key of the oldest 'B' code, whose sides were stored as
        // control-point values, the previous key's sides become slopes.
        const bool old_code = code == 'B' || code == 'H' || code == 'I' || code == 'O' || code == 'R' || code == 'T';
        if (old_code && previous_code == 'B' && p) {
            const double dt = (time - Slot(i - 1).mTime).GetSecondDouble();
            if (dt > 0) {
                own_previous();
                p->mData[0] = (float)((p->mData[0] - Slot(i - 1).mValue) * 3 / dt);
                p->mData[1] = code == 'B' ? (float)((p->mData[1] - value) * -3 / dt) : 0.0f;
            }
        }
        previous_code = code;
        if (i > 0 && !(Slot(i - 1).mTime < time)) bad = true;
        // Share the previous key's attribute or the default when equal.
        KFCurveKeyAttr* a;
        if (p && p->SameAs(t))
            a = p;
        else if (KFCurveAttrPool::Default()->SameAs(t))
            a = KFCurveAttrPool::Default();
        else {
            a = KFCurveAttrPool::Allocate();
            *a = t;
            a->mRefCount = 0;
        }
        a->AddRef();
        KFCurveKey key;
        key.mTime = time;
        key.mValue = (float)value;
        key.mAttr = a;
        InsertSlot(key_count_, key);
        if (left_auto) KeySetLeftAuto(i, 100);
        if (auto_break_test && std::fabs(KeyGetLeftAuto(i) + KeyGetRightAuto(i)) > 0.001) {
            KeyAttrSeparate(i);
            Slot(i).mAttr->mFlags |= KFCurveFlag::GenericBreak;
        }
        if (bad) corrupted.push_back(i);
    }
    if (key_count_ < n) return false;
    return true;
}

bool KFCurve::FbxRetrieve(FbxIO& io, bool defaults_only, bool with_color, FbxStatus* status) {
    CallbackEnable(false);
    KeyClear();
    default_ = (float)(io.FieldReadGetCount() > 0 ? io.FieldReadD() : 0.0);
    io.FieldReadEnd();
    if (defaults_only) return true;
    const int version = io.FieldReadI("KeyVer", 0);
    std::vector<int> corrupted;
    bool bad = false;
    if (version < 4007) {
        const int n = io.FieldReadI("KeyCount", 0);
        if (n < 0 || n > 2147482304) {
            bad = true;
        } else if (n > 0) {
            // The room comes from the values present, not from the count the
            // file claims: a key takes at least three values.
            if (io.FieldReadBegin("Key")) {
                KeyGrow(std::min(n, io.FieldReadGetCount() / 3), false);
                if (!KeyListRetrieve(io, version, n, corrupted)) bad = true;
                io.FieldReadEnd();
            } else {
                bad = true;
            }
        }
        ExtrapolationRetrieve(io);
    } else {
        FbxStatus local;
        if (!KeyArraysRetrieve(io, version, &local)) bad = true;
        for (int i = 0; i < KeyGetCount(); i++)
            if (!Slot(i).mAttr) corrupted.push_back(i);
    }
    if (with_color && io.FieldReadBegin("Color")) {
        for (float& c : color_) c = (float)io.FieldReadD();
        io.FieldReadEnd();
    }
    std::sort(corrupted.begin(), corrupted.end());
    corrupted.erase(std::unique(corrupted.begin(), corrupted.end()), corrupted.end());
    if (!corrupted.empty() || bad) Corrupt(status);
    for (auto it = corrupted.rbegin(); it != corrupted.rend(); ++it) {
        if (*it >= KeyGetCount()) continue;
        if (!Slot(*it).mAttr) {
            // A key without attribute goes without the tangent repair.
            EraseSlots(*it, 1);
            continue;
        }
        KeyRemove(*it);
    }
    if (version < 4000 && KeyGetCount() > 0) ConvertOldTangents();
    CallbackClearEvent();
    CallbackEnable(true);
    KeyAttrShrink(0, KeyGetCount());
    return true;
}

void KFCurve::ConvertOldTangents() {
    const int n = KeyGetCount();
    using F = KFCurveFlag;
    auto flags = [&](int k) { return Slot(k).mAttr->mFlags; };
    auto cubic = [&](int k) { return (flags(k) & F::InterpolationMask) == F::Cubic; };
    auto mode = [&](int k) { return flags(k) & F::TangentModeMask; };
    auto is_auto = [&](int k) { return cubic(k) && (mode(k) == F::TangeantAuto || mode(k) == F::TangeantAutoBreak); };
    auto is_tcb = [&](int k) { return cubic(k) && mode(k) == F::TangeantTCB; };
    auto is_user = [&](int k) { return cubic(k) && (mode(k) == F::TangeantUser || mode(k) == F::TangeantBreak); };
    auto secant = [&](int a, int b) {
        const double dt = (Slot(b).mTime - Slot(a).mTime).GetSecondDouble();
        return dt > 0 ? (float)((Slot(b).mValue - Slot(a).mValue) / dt) : 0.0f;
    };
    // A key made cubic with the tangent mode given and, for slopes, its two
    // data words.
    auto make = [&](int k, uint32_t tangent, const float* d0 = nullptr, const float* d1 = nullptr) {
        if (!cubic(k)) KeySetInterpolation(k, F::Cubic);
        KeyAttrSeparateCheck(k);
        KFCurveKeyAttr& a = *Slot(k).mAttr;
        a.mFlags = (a.mFlags & ~F::TangentModeMask) | tangent;
        if (d0) a.mData[0] = *d0;
        if (d1) a.mData[1] = *d1;
    };
    // 1. The last key is cubic automatic.
    if (!cubic(n - 1)) KeySetInterpolation(n - 1, F::Cubic);
    KeyAttrSeparateCheck(n - 1);
    Slot(n - 1).mAttr->mFlags = (Slot(n - 1).mAttr->mFlags & ~0x7e00u) | F::TangeantAuto;
    // 2. Each key after the one before it.
    for (int e = n - 1; e >= 1; e--) {
        const int p = e - 1;
        if (cubic(e) && mode(e) == F::TangeantUser && is_tcb(p)) {
            make(e, F::TangeantBreak);
        } else if ((flags(e) & F::InterpolationMask) == F::Linear && is_tcb(p)) {
            const float s = KeyGetRightDerivative(e);
            make(e, F::TangeantBreak, &s, &s);
        } else if (is_auto(e) && (cubic(p) || (flags(p) & F::InterpolationMask) == F::Constant)) {
            const float m = e + 1 >= n ? 0.0f : e + 1 == n - 1 ? secant(e, e + 1) : KeyGetRightDerivative(e + 1);
            if (!cubic(p)) {
                const float zero = 0;
                make(e, F::TangeantUser, &zero, &m);
            } else if (is_tcb(p)) {
                KeyAttrSeparateCheck(e);
                KFCurveKeyAttr& a = *Slot(e).mAttr;
                const KFCurveKeyAttr& from = *Slot(p).mAttr;
                a.mData[0] = from.mData[0];
                a.mData[1] = from.mData[1];
                a.SetBias(from.GetBias());
                a.mFlags = (a.mFlags & ~F::TangentModeMask) | F::TangeantTCB;
                if (e + 1 < n) {
                    const float left = KeyGetLeftDerivative(e);
                    make(e, F::TangeantUser, &left, &m);
                }
            } else if (is_user(p)) {
                const float left = Slot(p).mAttr->mData[1];
                make(e, F::TangeantUser, &left, &m);
            }
        }
    }
    // 3. An automatic key before one that is not takes the slopes it had.
    for (int i = 1; i < n; i++)
        if (is_auto(i - 1) && !is_auto(i)) {
            const float r0 = KeyGetRightDerivative(i - 1), r1 = KeyGetRightDerivative(i);
            make(i - 1, F::TangeantUser, &r0, &r1);
        }
    // 4. A TCB key after a user one keeps its slopes as a user key.
    for (int k = n - 1; k >= 1; k--) {
        if (!is_tcb(k) || !is_user(k - 1)) continue;
        const float right = KeyGetRightDerivative(k);
        float left;
        if (k + 1 >= n || is_tcb(k + 1)) {
            left = KeyGetLeftDerivative(k + 1);
        } else {
            const double t = KeyGetTCBTension(k), c = KeyGetTCBContinuity(k), b = KeyGetTCBBias(k);
            const double s1 = secant(k, k + 1);
            left = k + 2 < n
                       ? (float)((1 - t) * 0.5 * ((1 + c) * (1 - b) * secant(k + 1, k + 2) + (1 + b) * (1 - c) * s1))
                       : (float)((1 - t) * (1 + b) * (1 - c) * s1);
        }
        make(k, F::TangeantBreak, &right, &left);
    }
}

bool KFCurve::FbxRetrieveDefault(FbxIO& io, bool defaults_only, bool with_color, FbxStatus* status) {
    if (!io.FieldReadBegin("Default")) return false;
    return FbxRetrieve(io, defaults_only, with_color, status);
}

KFCurve* KFCurveRetrieve(FbxIO& io, KFCurve* curve, bool defaults_only, bool with_color, FbxStatus* status) {
    if (!io.FieldReadBegin("Default")) return nullptr;
    if (curve)
        curve->KeyClear();
    else
        curve = KFCurveCreate();
    curve->FbxRetrieve(io, defaults_only, with_color, status);
    return curve;
}

KFCurve* KFCurveRetrieveNew(FbxIO& io, bool defaults_only, bool with_color, FbxStatus* status) {
    return KFCurveRetrieve(io, nullptr, defaults_only, with_color, status);
}

}  // namespace fbxsdk
