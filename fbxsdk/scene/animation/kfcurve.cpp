#include "fbxsdk/scene/animation/kfcurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>


namespace fbxsdk {

// ---------------------------------------------------------------------------
// Attributes and their pool

bool KFCurveKeyAttr::SameAs(const KFCurveKeyAttr& o) const {
    uint32_t wa, wb, va, vb;
    std::memcpy(&wa, mWeight, 4);
    std::memcpy(&wb, o.mWeight, 4);
    std::memcpy(&va, mVelocity, 4);
    std::memcpy(&vb, o.mVelocity, 4);
    float fwa, fwb, fva, fvb;
    std::memcpy(&fwa, &wa, 4);
    std::memcpy(&fwb, &wb, 4);
    std::memcpy(&fva, &va, 4);
    std::memcpy(&fvb, &vb, 4);
    // The packed fields compare as floats, the way the data words do; equal
    // bit patterns always match.
    auto same = [](float a, float b, uint32_t ba, uint32_t bb) { return ba == bb || a == b; };
    return mFlags == o.mFlags && mData[0] == o.mData[0] && mData[1] == o.mData[1] && same(fwa, fwb, wa, wb) &&
           same(fva, fvb, va, vb);
}

float KFCurveKeyAttr::GetBias() const {
    float b;
    std::memcpy(&b, mWeight, 4);
    return b;
}
void KFCurveKeyAttr::SetBias(float bias) { std::memcpy(mWeight, &bias, 4); }


// ---------------------------------------------------------------------------
// Key descriptions

void KFCurveKeyDesc::Set(FbxTime time, float value, uint32_t interpolation, uint32_t tangent_mode, float data0,
                         float data1, uint32_t weighted_mode, float right_weight, float next_left_weight,
                         float right_velocity, float next_left_velocity) {
    mTime = time;
    mValue = value;
    if ((mFlags & KFCurveFlag::Cubic) == 0 && (interpolation & KFCurveFlag::Cubic))
        mFlags &= ~(KFCurveFlag::WeightedMask | KFCurveFlag::VelocityMask);
    uint32_t f = (mFlags & ~KFCurveFlag::InterpolationMask) | (interpolation & KFCurveFlag::InterpolationMask);
    f = (f & ~KFCurveFlag::TangentMask) | (tangent_mode & KFCurveFlag::TangentMask);
    if ((interpolation & KFCurveFlag::Cubic) && (tangent_mode & KFCurveFlag::TangeantAuto))
        f |= KFCurveFlag::GenericTimeIndependent;
    f = (f & ~KFCurveFlag::WeightedMask) | (weighted_mode & KFCurveFlag::WeightedMask);
    f &= ~(KFCurveFlag::TangeantShowLeft | KFCurveFlag::TangeantShowRight);
    mFlags = f;
    mData[0] = data0;
    mData[1] = data1;
    auto weight = [](float w) {
        w = std::clamp(w, 0.00010001f, 0.99f);
        return (int16_t)(w * KFCURVE_WEIGHT_DIVIDER);
    };
    mWeight[0] = weight(right_weight);
    mWeight[1] = weight(next_left_weight);
    mVelocity[0] = (int16_t)(right_velocity * KFCURVE_WEIGHT_DIVIDER);
    mVelocity[1] = (int16_t)(next_left_velocity * KFCURVE_WEIGHT_DIVIDER);
}

KFCurveKeyAttr KFCurveKeyDesc::Attr() const {
    KFCurveKeyAttr a;
    a.mFlags = mFlags;
    a.mData[0] = mData[0];
    a.mData[1] = mData[1];
    a.mWeight[0] = mWeight[0];
    a.mWeight[1] = mWeight[1];
    a.mVelocity[0] = mVelocity[0];
    a.mVelocity[1] = mVelocity[1];
    return a;
}

// ---------------------------------------------------------------------------
// Construction

KFCurve* KFCurveCreate() {
    auto c = std::make_unique<KFCurve>();
    return c.release();
}

KFCurve::KFCurve() {
    CallbackClearEvent();
    CandidateClear();
}

KFCurve::~KFCurve() {
    KeyClear();
    flags_ |= 1;
    CallbackAddEvent(KFCURVEEVENT_DESTROY, -1);
    callbacks_.clear();
    callback_data_.clear();
}

void KFCurve::ReleaseAttr(KFCurveKeyAttr* attr) {
    if (!attr) return;
    if (attr->DropRef() <= 0) KFCurveAttrPool::Free(attr);
}

void KFCurve::SetColor(const float* rgb) {
    if (rgb) std::memcpy(color_, rgb, sizeof(color_));
}

void KFCurve::SetValue(float value) {
    default_ = value;
    CallbackAddEvent(KFCURVEEVENT_VALUE, -1);
}

// Extrapolation changes raise the attribute event for the whole curve.
void KFCurve::SetPreExtrapolation(int type) { SetExtrapolationField(pre_type_, type); }
void KFCurve::SetPreExtrapolationCount(uint32_t count) { SetExtrapolationField(pre_count_, count); }
void KFCurve::SetPostExtrapolation(int type) { SetExtrapolationField(post_type_, type); }
void KFCurve::SetPostExtrapolationCount(uint32_t count) { SetExtrapolationField(post_count_, count); }

void KFCurve::CopyFrom(const KFCurve& source, bool with_keys) {
    KeyModifyBegin();
    if (&source != this) KeyClear();
    if (source.KeyGetCount() > 0 && with_keys)
        default_ = source.default_;
    else
        SetValue(source.default_);
    if (with_keys && &source != this) {
        KeyGrow(source.KeyGetCount(), false);
        CallbackAddEvent(KFCURVEEVENT_KEYREMOVE, 0);
        CallbackAddEvent(KFCURVEEVENT_KEYREMOVE, KeyGetCount() - 1);
        const int n = source.KeyGetCount();
        if (n > 0 && GetBlockCount() * KFCURVE_BLOCK_KEYS >= n) {
            // Whole blocks are copied; the two curves share the attributes.
            for (int b = 0; b <= (n - 1) / KFCURVE_BLOCK_KEYS; b++)
                std::memcpy((void*)blocks_[b], source.blocks_[b], sizeof(KFCurveKey) * KFCURVE_BLOCK_KEYS);
            key_count_ = n;
            for (int i = 0; i < n; i++)
                if (KFCurveKeyAttr* a = Slot(i).mAttr) a->AddRef();
            CallbackAddEvent(KFCURVEEVENT_KEYADD, 0);
            CallbackAddEvent(KFCURVEEVENT_KEYADD, KeyGetCount() - 1);
        }
    }
    std::memcpy(color_, source.color_, sizeof(color_));
    tag_ = source.tag_;
    candidate_time_ = source.candidate_time_;
    candidate_value_ = source.candidate_value_;
    pre_type_ = source.pre_type_;
    pre_count_ = source.pre_count_;
    post_type_ = source.post_type_;
    post_count_ = source.post_count_;
    CallbackAddEvent(KFCURVEEVENT_KEYATTR, -1);
    KeyModifyEnd();
}

KFCurve* KFCurve::Copy(FbxTime start, FbxTime stop) const {
    if (start == FBXSDK_TIME_MINUS_INFINITE && stop == FBXSDK_TIME_INFINITE) return CopySpan(start, stop);
    // Any narrower span: the settings that travel with a curve, no keys.
    KFCurve* c = KFCurveCreate();
    c->default_ = default_;
    c->tag_ = tag_;
    c->candidate_time_ = candidate_time_;
    c->candidate_value_ = candidate_value_;
    c->change_counter_ = change_counter_;
    return c;
}

KFCurve* KFCurve::CopySpan(FbxTime start, FbxTime stop) const {
    KFCurve* c = KFCurveCreate();
    if (start == FBXSDK_TIME_MINUS_INFINITE && stop == FBXSDK_TIME_INFINITE) {
        c->CopyFrom(*this, true);
        return c;
    }
    c->CopyFrom(*this, false);
    int hint = 0;
    for (int i = 0; i < KeyGetCount(); i++) {
        const FbxTime t = KeyGetTime(i);
        if (t >= start && t <= stop) c->KeyAdd(t, *this, i, &hint);
    }
    return c;
}

// ---------------------------------------------------------------------------
// Events

bool KFCurve::CallbackAddEvent(uint32_t flags, int index) {
    pending_.mType |= flags;
    pending_.mEventCount++;
    if (index < pending_.mKeyIndexStart || pending_.mKeyIndexStart == -1) pending_.mKeyIndexStart = index;
    if (index > pending_.mKeyIndexStop) pending_.mKeyIndexStop = index;
    change_counter_ += (flags & 0x100) ? 65536 : 1;
    if (!(flags_ & 1)) return false;
    for (size_t i = 0; i < callbacks_.size(); i++) callbacks_[i](this, &pending_, callback_data_[i]);
    CallbackClearEvent();
    return true;
}

void KFCurve::CallbackClearEvent() {
    pending_.mType = 0;
    pending_.mKeyIndexStart = -1;
    pending_.mKeyIndexStop = -1;
    pending_.mEventCount = 0;
}

void KFCurve::CallbackEnable(bool enable) {
    if (((flags_ & 1) != 0) == enable) return;
    if (enable && pending_.mEventCount > 0) {
        for (size_t i = 0; i < callbacks_.size(); i++) callbacks_[i](this, &pending_, callback_data_[i]);
        CallbackClearEvent();
    }
    flags_ = enable ? (flags_ | 1) : (flags_ & ~1u);
}

void KFCurve::CallbackRegister(KFCurveCallback callback, void* data) {
    if (!callback) return;
    callbacks_.push_back(callback);
    callback_data_.push_back(data);
}

void KFCurve::CallbackUnregister(KFCurveCallback callback, void* data) {
    for (size_t i = 0; i < callbacks_.size(); i++)
        if (callbacks_[i] == callback && callback_data_[i] == data) {
            callbacks_.erase(callbacks_.begin() + (long)i);
            callback_data_.erase(callback_data_.begin() + (long)i);
            return;
        }
}

void KFCurve::KeyModifyBegin() {
    edit_depth_++;
    CallbackEnable(false);
}

void KFCurve::KeyModifyEnd() {
    if (edit_depth_ <= 0) return;
    edit_depth_--;
    if (edit_depth_ != 0) return;
    if (!IsLocked() && (flags_ & 2) && pending_.mEventCount > 0 && KeyGetCount() > merge_threshold_ &&
        (pending_.mType & 0x8800))
        KeyAttrShrink(pending_.mKeyIndexStart - 1, pending_.mKeyIndexStop);
    candidate_time_ = FBXSDK_TIME_INFINITE;
    CallbackEnable(true);
}

// ---------------------------------------------------------------------------
// Search and access

namespace {
double Seconds(FbxTime a) { return a.GetSecondDouble(); }
}  // namespace

double KFCurve::KeyFind(FbxTime t, int* search_index) const {
    const int count = KeyGetCount();
    if (count == 0) return -1.0;
    int& s = search_index ? *search_index : search_cache_;
    int n = std::clamp(s, 0, count - 1);
    if (t < Slot(n).mTime) {
        for (int b = n - 1; b >= 0; b--)
            if (t >= Slot(b).mTime) {
                s = b;
                return b + Seconds(t - Slot(b).mTime) / Seconds(Slot(b + 1).mTime - Slot(b).mTime);
            }
        s = 0;
        return -0.5;
    }
    if (t == Slot(n).mTime) {
        s = n;
        return n;
    }
    for (int m = n + 1; m < count; m++)
        if (Slot(m).mTime >= t) {
            s = m;
            return std::max(-0.5,
                            (m - 1) + Seconds(t - Slot(m - 1).mTime) / Seconds(Slot(m).mTime - Slot(m - 1).mTime));
        }
    s = count;
    return count - 0.5;
}

const KFCurveKey& KFCurve::KeyGetSlot(int index) const {
    if (index < 0 || !blocks_ || index / KFCURVE_BLOCK_KEYS > last_block_) return KFCurveEmptyKey();
    KFCurveKey* block = blocks_[index / KFCURVE_BLOCK_KEYS];
    return block ? block[index % KFCURVE_BLOCK_KEYS] : KFCurveEmptyKey();
}

KFCurveKeyDesc KFCurve::KeyGet(int index) const {
    KFCurveKeyDesc d;
    const KFCurveKey& k = KeyGetSlot(index);
    d.mTime = k.mTime;
    d.mValue = k.mValue;
    const KFCurveKeyAttr* a =
        k.mAttr ? k.mAttr : (index >= 0 && index < KeyGetCount() ? nullptr : KFCurveAttrPool::Default());
    if (a) {
        d.mFlags = a->mFlags;
        d.mData[0] = a->mData[0];
        d.mData[1] = a->mData[1];
        d.mWeight[0] = a->mWeight[0];
        d.mWeight[1] = a->mWeight[1];
        d.mVelocity[0] = a->mVelocity[0];
        d.mVelocity[1] = a->mVelocity[1];
    }
    return d;
}

FbxTime KFCurve::KeyGetTime(int index) const { return KeyGetSlot(index).mTime; }
float KFCurve::KeyGetValue(int index) const { return KeyGetSlot(index).mValue; }

const KFCurveKeyAttr* KFCurve::KeyGetAttr(int index) const {
    const KFCurveKey& k = KeyGetSlot(index);
    return k.mAttr ? k.mAttr : KFCurveAttrPool::Default();
}

uint32_t KFCurve::KeyGetFlags(int index) const { return KeyGetAttr(index)->mFlags; }

uint32_t KFCurve::KeyGetTangentMode(int index, bool include_overrides) const {
    return KeyGetFlags(index) & (include_overrides ? KFCurveFlag::TangentMask : KFCurveFlag::TangentModeMask);
}

// ---------------------------------------------------------------------------
// Insertion, removal, replacement

namespace {
KFCurveKey* NewBlock() {
    auto* block = static_cast<KFCurveKey*>(KFCurveBlockAlloc(KFCURVE_BLOCK_SIZE));
    for (int i = 0; i < KFCURVE_BLOCK_KEYS; i++) new (&block[i]) KFCurveKey();
    return block;
}
}  // namespace

void KFCurve::ResizeKeyBuffer(int count, bool drop_keys) {
    if (key_capacity_ < count) {
        // A count beyond what a table can address leaves the store as it is.
        const int bytes = KFCurveBlockTableSize(count);
        if (bytes > 0) {
            auto** table = static_cast<KFCurveKey**>(KFCurveBlockAlloc(bytes));
            if (blocks_) {
                std::memcpy((void*)table, (const void*)blocks_,
                            sizeof(KFCurveKey*) * (size_t)(key_capacity_ / KFCURVE_BLOCK_KEYS));
                KFCurveBlockFree(blocks_, KFCurveBlockTableSize(key_capacity_));
            }
            blocks_ = table;
            key_capacity_ = bytes / (int)sizeof(KFCurveKey*) * KFCURVE_BLOCK_KEYS;
        }
    }
    if (blocks_) {
        const int last = std::min(count, key_capacity_) - 1;
        while (last >= 0 && last_block_ < last / KFCURVE_BLOCK_KEYS) blocks_[++last_block_] = NewBlock();
    }
    if (drop_keys) {
        for (int i = 0; i < key_count_; i++) {
            ReleaseAttr(Slot(i).mAttr);
            Slot(i).mAttr = nullptr;
        }
        key_count_ = 0;
    }
    candidate_time_ = FBXSDK_TIME_INFINITE;
}

void KFCurve::InsertSlot(int c, const KFCurveKey& key) {
    ResizeKeyBuffer(key_count_ + 1, false);
    if (key_capacity_ <= key_count_) throw std::bad_alloc();
    for (int i = key_count_; i > c; i--) Slot(i) = Slot(i - 1);
    Slot(c) = key;
    key_count_++;
}

void KFCurve::EraseSlots(int first, int n) {
    if (n <= 0) return;
    // Whole blocks inside the gap go back to the pool first.
    const int bf = first / KFCURVE_BLOCK_KEYS, bl = (first + n) / KFCURVE_BLOCK_KEYS;
    const int whole = bl - bf - 1;
    if (whole > 0) {
        for (int b = bf + 1; b < bl; b++) KFCurveBlockFree(blocks_[b], KFCURVE_BLOCK_SIZE);
        for (int b = bl; b <= last_block_; b++) blocks_[b - whole] = blocks_[b];
        for (int b = last_block_ - whole + 1; b <= last_block_; b++) blocks_[b] = nullptr;
        last_block_ -= whole;
        key_count_ -= whole * KFCURVE_BLOCK_KEYS;
        n -= whole * KFCURVE_BLOCK_KEYS;
    }
    for (int i = first; i + n < key_count_; i++) Slot(i) = Slot(i + n);
    key_count_ -= n;
    for (int i = key_count_; i < (last_block_ + 1) * KFCURVE_BLOCK_KEYS; i++) Slot(i) = KFCurveKey();
}

bool KFCurve::KeyGrow(int count, bool drop_keys) {
    if (!IsLocked()) ResizeKeyBuffer(count, drop_keys);
    return true;
}

int KFCurve::KeyAdd(FbxTime time, const KFCurveKeyDesc& key, int* search_index) {
    ResizeKeyBuffer(KeyGetCount() + 1, false);
    int c = 0;
    if (KeyGetCount() > 0) {
        // Without an index of the caller's the search starts at the curve's
        // last find, so keys appended in time order cost one step each.
        const double x = KeyFind(time, search_index);
        c = (int)std::ceil(x);
        if (x == (double)c) {
            KFCurveKeyDesc d = key;
            d.mTime = time;
            KeySet(c, d);
            return c;
        }
        if (c < 0) c = 0;
    }
    KFCurveKey slot;
    slot.mTime = time;
    slot.mValue = key.mValue;
    InsertSlot(c, slot);
    KeyAttrSet(c, key.Attr());
    if (search_index) *search_index = c;
    CallbackAddEvent(KFCURVEEVENT_KEYADD, c);
    return c;
}

int KFCurve::KeyAdd(FbxTime time, int* search_index) {
    candidate_time_ = FBXSDK_TIME_INFINITE;
    KFCurveKeyDesc d;
    d.mTime = time;
    d.mValue = Evaluate(time);
    d.mFlags = KFCurveFlag::Cubic | KFCurveFlag::TangeantAuto | KFCurveFlag::GenericTimeIndependent;
    d.mWeight[0] = d.mWeight[1] = KFCURVE_DEFAULT_WEIGHT;
    return KeyAdd(time, d, search_index);
}

int KFCurve::KeyAdd(FbxTime time, const KFCurve& source, int source_index, int* search_index) {
    if (source_index < 0 || source_index >= source.KeyGetCount()) return -1;
    const KFCurveKey src = source.Slot(source_index);
    ResizeKeyBuffer(KeyGetCount() + 1, false);
    int c = 0;
    if (KeyGetCount() > 0) {
        // Without an index of the caller's the search starts at the curve's
        // last find, so keys appended in time order cost one step each.
        const double x = KeyFind(time, search_index);
        c = (int)std::ceil(x);
        if (x == (double)c) {
            KFCurveKey& k = Slot(c);
            k.mValue = src.mValue;
            k.mTime = time;
            if (k.mAttr != src.mAttr) {
                ReleaseAttr(k.mAttr);
                k.mAttr = src.mAttr;
                if (k.mAttr) k.mAttr->AddRef();
            }
            return c;
        }
        if (c < 0) c = 0;
    }
    KFCurveKey slot;
    slot.mTime = time;
    slot.mValue = src.mValue;
    slot.mAttr = src.mAttr;
    if (slot.mAttr) slot.mAttr->AddRef();
    InsertSlot(c, slot);
    if (search_index) *search_index = c;
    CallbackAddEvent(KFCURVEEVENT_KEYADD, c);
    return c;
}

int KFCurve::KeyAppendFast(FbxTime time, float value) {
    if (key_count_ > 0 && time < Slot(key_count_ - 1).mTime) return -1;
    KFCurveKey k;
    k.mTime = time;
    k.mValue = value;
    k.mAttr = KFCurveAttrPool::Default();
    k.mAttr->AddRef();
    InsertSlot(key_count_, k);
    change_counter_++;
    return KeyGetCount() - 1;
}

bool KFCurve::TimeFitsAt(int index, FbxTime t) const {
    if (index > 0 && !(Slot(index - 1).mTime < t)) return false;
    if (index + 1 < key_count_ && !(t < Slot(index + 1).mTime)) return false;
    return true;
}

bool KFCurve::KeySet(int index, const KFCurveKeyDesc& key) {
    if (index < 0 || index >= KeyGetCount() || !TimeFitsAt(index, key.mTime)) return false;
    Slot(index).mTime = key.mTime;
    Slot(index).mValue = key.mValue;
    KeyAttrSet(index, key.Attr());
    return true;
}

bool KFCurve::KeySet(int index, FbxTime time, float value, uint32_t interpolation, uint32_t tangent_mode, float data0,
                     float data1, uint32_t weighted_mode, float right_weight, float next_left_weight,
                     float right_velocity, float next_left_velocity) {
    if (index < 0 || index >= KeyGetCount()) return false;
    KFCurveKeyDesc d = KeyGet(index);
    d.Set(time, value, interpolation, tangent_mode, data0, data1, weighted_mode, right_weight, next_left_weight,
          right_velocity, next_left_velocity);
    return KeySet(index, d);
}

bool KFCurve::KeySet(int index, const KFCurve& source, int source_index) {
    if (index < 0 || index >= KeyGetCount() || source_index < 0 || source_index >= source.KeyGetCount()) return false;
    const KFCurveKey src = source.Slot(source_index);
    if (!TimeFitsAt(index, src.mTime)) return false;
    KFCurveKey& k = Slot(index);
    k.mTime = src.mTime;
    k.mValue = src.mValue;
    if (k.mAttr != src.mAttr) {
        ReleaseAttr(k.mAttr);
        k.mAttr = src.mAttr;
        if (k.mAttr) k.mAttr->AddRef();
    }
    CallbackAddEvent(KFCURVEEVENT_KEYREPLACE, index);
    return true;
}

bool KFCurve::CopyKey(int index, const KFCurve& source, int source_index) {
    if (source_index < 0 || source_index >= source.KeyGetCount() || index < 0 || index > KeyGetCount()) return false;
    const KFCurveKey src = source.Slot(source_index);
    if (index == KeyGetCount()) {
        KFCurveKey k;
        k.mTime = src.mTime;
        k.mValue = src.mValue;
        k.mAttr = src.mAttr;
        if (k.mAttr) k.mAttr->AddRef();
        InsertSlot(index, k);
        CallbackAddEvent(KFCURVEEVENT_KEYADD, index);
        return true;
    }
    KFCurveKey& k = Slot(index);
    k.mTime = src.mTime;
    k.mValue = src.mValue;
    if (k.mAttr != src.mAttr) {
        ReleaseAttr(k.mAttr);
        k.mAttr = src.mAttr;
        if (k.mAttr) k.mAttr->AddRef();
    }
    CallbackAddEvent(KFCURVEEVENT_KEYREPLACE, index);
    return true;
}

void KFCurve::KeySetValue(int index, float value) {
    if (index < 0 || index >= KeyGetCount()) return;
    Slot(index).mValue = value;
    CallbackAddEvent(KFCURVEEVENT_KEYVALUE, index);
}

void KFCurve::KeySetTime(int index, FbxTime time) {
    if (index < 0 || index >= KeyGetCount()) return;
    Slot(index).mTime = time;
    CallbackAddEvent(KFCURVEEVENT_KEYTIME, index);
}

bool KFCurve::KeyRemove(int index) {
    if (index < 0 || index >= KeyGetCount()) return false;
    KeyModifyBegin();
    if (KeyGetCount() == 1) SetValue(Slot(0).mValue);
    KFCurveKeyAttr* attr = Slot(index).mAttr;
    if (index < KeyGetCount() - 1) {
        const KFCurveTangent left = KeyGetLeftTangent(index + 1);
        EraseSlots(index, 1);
        KeySetLeftTangent(index, left, false);
    } else {
        EraseSlots(index, 1);
    }
    ReleaseAttr(attr);
    CallbackAddEvent(KFCURVEEVENT_KEYREMOVE, index);
    KeyModifyEnd();
    return true;
}

bool KFCurve::KeyRemove(int first, int last) {
    if (KeyGetCount() == 0) return false;
    candidate_time_ = FBXSDK_TIME_INFINITE;
    const float first_value = Slot(0).mValue;
    KeyModifyBegin();
    first = std::max(first, 0);
    last = std::min(last, KeyGetCount() - 1);
    if (first == last) {
        KeyRemove(first);
    } else if (first == 0 && last == KeyGetCount() - 1) {
        KeyClear();
    } else if (first < last) {
        KFCurveTangent left;
        const bool has_next = last + 1 < KeyGetCount();
        if (has_next) left = KeyGetLeftTangent(last + 1);
        for (int i = first; i <= last; i++) ReleaseAttr(Slot(i).mAttr);
        EraseSlots(first, last - first + 1);
        if (has_next) KeySetLeftTangent(first, left, false);
        CallbackAddEvent(KFCURVEEVENT_KEYREMOVE, first);
        CallbackAddEvent(KFCURVEEVENT_KEYREMOVE, last);
    }
    if (KeyGetCount() == 0) SetValue(first_value);
    KeyModifyEnd();
    return true;
}

bool KFCurve::KeyRemove(FbxTime start, FbxTime stop, bool include_bounds) {
    if (KeyGetCount() == 0) return false;
    int s = 0;
    const double a = KeyFind(start, &s);
    s = KeyGetCount() - 1;
    const double b = KeyFind(stop, &s);
    int f = (int)std::ceil(a), l = (int)std::floor(b);
    if (!include_bounds) {
        if (a == std::floor(a)) f++;
        if (b == std::floor(b)) l--;
    }
    if (f > l) return true;
    return KeyRemove(f, l);
}

void KFCurve::KeyClear() {
    candidate_time_ = FBXSDK_TIME_INFINITE;
    const int old = KeyGetCount();
    for (int i = 0; i < key_count_; i++) ReleaseAttr(Slot(i).mAttr);
    for (int b = last_block_; b >= 0; b--) KFCurveBlockFree(blocks_[b], KFCURVE_BLOCK_SIZE);
    if (blocks_) KFCurveBlockFree(blocks_, KFCurveBlockTableSize(key_capacity_));
    blocks_ = nullptr;
    key_count_ = key_capacity_ = 0;
    last_block_ = -1;
    KeyModifyBegin();
    CallbackAddEvent(KFCURVEEVENT_KEYREMOVE, 0);
    CallbackAddEvent(KFCURVEEVENT_KEYREMOVE, old);
    KeyModifyEnd();
}

// ---------------------------------------------------------------------------
// Attribute sharing

void KFCurve::KeyAttrSet(int index, const KFCurveKeyAttr& t) {
    if (index < 0) return;
    const int old_count = KeyGetCount();
    if (index >= old_count) {
        ResizeKeyBuffer(index + 1, false);
        if (key_capacity_ <= index) throw std::bad_alloc();
        key_count_ = index + 1;
        for (int i = old_count; i < index; i++) {
            Slot(i).mAttr = KFCurveAttrPool::Default();
            Slot(i).mAttr->AddRef();
        }
    }
    KFCurveKeyAttr*& a = Slot(index).mAttr;
    if (a && (a == &t || a->SameAs(t))) return;
    // The default attribute is never rewritten in place, whatever its count.
    if (a && (a == KFCurveAttrPool::Default() || (uint32_t)a->mRefCount > 1)) {
        ReleaseAttr(a);
        a = KFCurveAttrPool::Allocate();
    } else if (!a) {
        a = KFCurveAttrPool::Allocate();
    }
    *a = t;
    a->mRefCount = 1;
    if (index >= old_count) {
        if (index > old_count) CallbackAddEvent(KFCURVEEVENT_KEYADD, old_count);
        CallbackAddEvent(KFCURVEEVENT_KEYADD, index);
    } else {
        CallbackAddEvent(KFCURVEEVENT_KEYREPLACE, index);
    }
}

void KFCurve::KeyAttrSeparate(int index) {
    if (index < 0 || index >= KeyGetCount()) return;
    KFCurveKeyAttr*& a = Slot(index).mAttr;
    if (!a) {
        a = KFCurveAttrPool::Allocate();
        a->mRefCount = 1;
        return;
    }
    if (a != KFCurveAttrPool::Default() && a->mRefCount < 2) return;
    KFCurveKeyAttr* copy = KFCurveAttrPool::Allocate();
    *copy = *a;
    copy->mRefCount = 1;
    ReleaseAttr(a);
    a = copy;
}

void KFCurve::KeyAttrSeparateCheck(int index) {
    if (index < 0 || index >= KeyGetCount()) return;
    const KFCurveKeyAttr* a = Slot(index).mAttr;
    if (!a || a == KFCurveAttrPool::Default() || a->mRefCount > 1) KeyAttrSeparate(index);
}

void KFCurve::KeyAttrShrink(int first, int last) {
    KFCurveKeyAttr* def = KFCurveAttrPool::Default();
    for (int i = std::max(first, 0); i <= std::min(last, KeyGetCount() - 2); i++) {
        KFCurveKeyAttr* c = Slot(i).mAttr;
        KFCurveKeyAttr* e = Slot(i + 1).mAttr;
        if (!c || !e || c == e || e == def) continue;
        if (e->SameAs(*c)) {
            ReleaseAttr(e);
            Slot(i + 1).mAttr = c;
            c->AddRef();
        } else if (e->SameAs(*def)) {
            ReleaseAttr(e);
            Slot(i + 1).mAttr = def;
            def->AddRef();
        }
    }
}

// ---------------------------------------------------------------------------
// Candidate

void KFCurve::CandidateClear() {
    candidate_time_ = FBXSDK_TIME_INFINITE;
    candidate_value_ = 0;
}

bool KFCurve::CandidateSet(FbxTime time, float value) {
    candidate_time_ = time;
    candidate_value_ = value;
    return true;
}

float KFCurve::CandidateEvaluate(FbxTime time, int* search_index) {
    if (time == candidate_time_) return candidate_value_;
    const float v = Evaluate(time, search_index);
    candidate_time_ = time;
    candidate_value_ = v;
    return v;
}

bool KFCurve::GetTimeInterval(FbxTime& start, FbxTime& stop) const {
    if (key_count_ == 0) return false;
    start = Slot(0).mTime;
    stop = Slot(key_count_ - 1).mTime;
    return true;
}

}  // namespace fbxsdk
