#pragma once
// The key store under every animation curve: keys in time order with shared,
// reference-counted attributes (interpolation, tangents, weights), change
// events merged over edits, and evaluation with every interpolation, tangent
// mode and extrapolation.
#include <atomic>
#include <cstdint>
#include <vector>

#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

class KFCurve;
class FbxIO;
class FbxIOBinaryWriter;

// The attribute flag bits by the names the file's text form gives them,
// and the masks over them.
struct KFCurveFlag {
    static constexpr uint32_t Constant = 0x2;
    static constexpr uint32_t Linear = 0x4;
    static constexpr uint32_t Cubic = 0x8;
    static constexpr uint32_t InterpolationMask = 0xe;
    static constexpr uint32_t ConstantStandard = 0x0;  // a constant key without ConstantNext
    static constexpr uint32_t ConstantNext = 0x100;    // on a constant key
    static constexpr uint32_t TangeantAuto = 0x100;    // on a cubic key
    static constexpr uint32_t TangeantTCB = 0x200;
    static constexpr uint32_t TangeantUser = 0x400;
    static constexpr uint32_t GenericBreak = 0x800;
    static constexpr uint32_t TangeantBreak = 0xc00;      // user slopes, left and right apart
    static constexpr uint32_t TangeantAutoBreak = 0x900;  // automatic, left and right apart
    static constexpr uint32_t TangentModeMask = 0xf00;    // the tangent mode without its overrides
    static constexpr uint32_t GenericClamp = 0x1000;
    static constexpr uint32_t GenericTimeIndependent = 0x2000;
    static constexpr uint32_t GenericClampProgressive = 0x6000;
    static constexpr uint32_t TangentMask = 0x7f00;  // the tangent mode with its overrides
    static constexpr uint32_t SelectPoint = 0x10000;
    static constexpr uint32_t SelectLeft = 0x20000;
    static constexpr uint32_t SelectRight = 0x40000;
    static constexpr uint32_t Marked4Manipulation = 0x80000;
    static constexpr uint32_t TangeantShowLeft = 0x100000;
    static constexpr uint32_t TangeantShowRight = 0x200000;
    static constexpr uint32_t WeightedRight = 0x1000000;
    static constexpr uint32_t WeightedNextLeft = 0x2000000;
    static constexpr uint32_t WeightedMask = 0x3000000;
    static constexpr uint32_t VelocityRight = 0x10000000;
    static constexpr uint32_t VelocityNextLeft = 0x20000000;
    static constexpr uint32_t VelocityMask = 0x30000000;
};

// The same bits under the spellings the file readers and writers use.
inline constexpr uint32_t KFCURVE_INTERPOLATION_CONSTANT = KFCurveFlag::Constant;
inline constexpr uint32_t KFCURVE_INTERPOLATION_LINEAR = KFCurveFlag::Linear;
inline constexpr uint32_t KFCURVE_INTERPOLATION_CUBIC = KFCurveFlag::Cubic;
inline constexpr uint32_t KFCURVE_INTERPOLATION_ALL = KFCurveFlag::InterpolationMask;
inline constexpr uint32_t KFCURVE_CONSTANT_STANDARD = KFCurveFlag::ConstantStandard;
inline constexpr uint32_t KFCURVE_CONSTANT_NEXT = KFCurveFlag::ConstantNext;
inline constexpr uint32_t KFCURVE_TANGEANT_AUTO = KFCurveFlag::TangeantAuto;
inline constexpr uint32_t KFCURVE_TANGEANT_TCB = KFCurveFlag::TangeantTCB;
inline constexpr uint32_t KFCURVE_TANGEANT_USER = KFCurveFlag::TangeantUser;
inline constexpr uint32_t KFCURVE_GENERIC_BREAK = KFCurveFlag::GenericBreak;
inline constexpr uint32_t KFCURVE_TANGEANT_BREAK = KFCurveFlag::TangeantBreak;
inline constexpr uint32_t KFCURVE_TANGEANT_AUTO_BREAK = KFCurveFlag::TangeantAutoBreak;
inline constexpr uint32_t KFCURVE_TANGEANT_TYPE_MASK = KFCurveFlag::TangentModeMask;
inline constexpr uint32_t KFCURVE_GENERIC_CLAMP = KFCurveFlag::GenericClamp;
inline constexpr uint32_t KFCURVE_GENERIC_TIME_INDEPENDENT = KFCurveFlag::GenericTimeIndependent;
inline constexpr uint32_t KFCURVE_GENERIC_CLAMP_PROGRESSIVE = KFCurveFlag::GenericClampProgressive;
inline constexpr uint32_t KFCURVE_TANGEANT_ALL = KFCurveFlag::TangentMask;
inline constexpr uint32_t KFCURVE_SELECT_POINT = KFCurveFlag::SelectPoint;
inline constexpr uint32_t KFCURVE_SELECT_LEFT = KFCurveFlag::SelectLeft;
inline constexpr uint32_t KFCURVE_SELECT_RIGHT = KFCurveFlag::SelectRight;
inline constexpr uint32_t KFCURVE_MARKED_FOR_MANIP = KFCurveFlag::Marked4Manipulation;
inline constexpr uint32_t KFCURVE_TANGEANT_SHOW_LEFT = KFCurveFlag::TangeantShowLeft;
inline constexpr uint32_t KFCURVE_TANGEANT_SHOW_RIGHT = KFCurveFlag::TangeantShowRight;
inline constexpr uint32_t KFCURVE_WEIGHTED_RIGHT = KFCurveFlag::WeightedRight;
inline constexpr uint32_t KFCURVE_WEIGHTED_NEXT_LEFT = KFCurveFlag::WeightedNextLeft;
inline constexpr uint32_t KFCURVE_WEIGHTED_ALL = KFCurveFlag::WeightedMask;
inline constexpr uint32_t KFCURVE_VELOCITY_RIGHT = KFCurveFlag::VelocityRight;
inline constexpr uint32_t KFCURVE_VELOCITY_NEXT_LEFT = KFCurveFlag::VelocityNextLeft;
inline constexpr uint32_t KFCURVE_VELOCITY_ALL = KFCurveFlag::VelocityMask;

// Whether every bit of the mask is set; the word with the bits set (on) or
// cleared.
inline bool KFCurveFlagsHasAll(uint32_t value, uint32_t mask) { return (value & mask) == mask; }
inline uint32_t KFCurveFlagsSet(uint32_t flags, uint32_t bits, bool on) { return on ? flags | bits : flags & ~bits; }

// Extrapolation types.
enum : int {
    KFCURVE_EXTRAPOLATION_NONE = 0,
    KFCURVE_EXTRAPOLATION_CONST = 1,
    KFCURVE_EXTRAPOLATION_REPETITION = 2,
    KFCURVE_EXTRAPOLATION_MIRROR_REPETITION = 3,
    KFCURVE_EXTRAPOLATION_KEEP_SLOPE = 4,
    KFCURVE_EXTRAPOLATION_RELATIVE_REPETITION = 5,
};

// Event flags.
enum : uint32_t {
    KFCURVEEVENT_VALUE = 0x1,
    KFCURVEEVENT_DESTROY = 0x200,
    KFCURVEEVENT_KEYADD = 0x810,
    KFCURVEEVENT_KEYREMOVE = 0x1010,
    KFCURVEEVENT_KEYVALUE = 0x2010,
    KFCURVEEVENT_KEYTIME = 0x4010,
    KFCURVEEVENT_KEYATTR = 0x8010,
    KFCURVEEVENT_KEYREPLACE = 0xe010,
};

constexpr int16_t KFCURVE_DEFAULT_WEIGHT = 3333;
constexpr int16_t KFCURVE_WEIGHT_DIVIDER = 9999;

struct KFCurveKeyAttr {
    uint32_t mFlags = 0;
    float mData[2] = {0, 0};
    int16_t mWeight[2] = {0, 0};
    int16_t mVelocity[2] = {0, 0};
    int32_t mRefCount = 0;
    // One reference more or less, atomically: the default attribute is
    // shared by the curves of every thread. DropRef answers the count left.
    void AddRef() { std::atomic_ref<int32_t>(mRefCount).fetch_add(1); }
    int32_t DropRef() { return std::atomic_ref<int32_t>(mRefCount).fetch_sub(1) - 1; }
    // Field-by-field equality of everything but the reference count.
    bool SameAs(const KFCurveKeyAttr& o) const;
    // The TCB bias held in the two weight fields.
    float GetBias() const;
    void SetBias(float bias);
    // Items by number: 0 and 1 the data floats, 2 and 3 the right and
    // next-left weights, 4 and 5 the right and next-left velocities (the
    // last four held as value x 9999).
    float GetDataFloat(int item) const;
    void SetDataFloat(int item, float value);
    // A weight (item 2 or 3) that keeps the tangent's reach: below 0.010001
    // the slope on the same side is rescaled for the rounded weight.
    void SetWeight(int item, float weight);
};

static_assert(sizeof(KFCurveKeyAttr) == 24, "a key attribute is one 24-byte pool block");

struct KFCurveKey {
    FbxTime mTime;
    KFCurveKeyAttr* mAttr = nullptr;
    float mValue = 0;
};

// Keys live 42 to a 1,024-byte block, reached through a table of block
// pointers that grows 32 blocks (1,344 keys) at a time.
constexpr int KFCURVE_BLOCK_KEYS = 42;
constexpr int KFCURVE_BLOCK_SIZE = 1024;
constexpr int KFCURVE_TABLE_KEYS = 1344;
static_assert(sizeof(KFCurveKey) * KFCURVE_BLOCK_KEYS <= (size_t)KFCURVE_BLOCK_SIZE, "42 keys fill one block");

// A key spelled out.
struct KFCurveKeyDesc {
    FbxTime mTime;
    float mValue = 0;
    uint32_t mFlags = 0;
    float mData[2] = {0, 0};
    int16_t mWeight[2] = {0, 0};
    int16_t mVelocity[2] = {0, 0};
    void Set(FbxTime time, float value, uint32_t interpolation, uint32_t tangent_mode, float data0, float data1,
             uint32_t weighted_mode, float right_weight, float next_left_weight, float right_velocity,
             float next_left_velocity);
    KFCurveKeyAttr Attr() const;
};

struct KFCurveEvent {
    uint32_t mType = 0;
    bool mUnused = false;
    int mKeyIndexStart = -1;
    int mKeyIndexStop = -1;
    int mEventCount = 0;
};

using KFCurveCallback = void (*)(KFCurve* curve, KFCurveEvent* event, void* data);

// The process-wide attribute pool with the permanent default attribute
// (cubic, automatic, time independent, weights 1/3).
class KFCurveAttrPool {
public:
    static KFCurveKeyAttr* Allocate();
    static void Free(KFCurveKeyAttr* attr);
    static KFCurveKeyAttr* Default();
    // Attributes currently handed out (the default one not counted).
    static int GetHandedOut();
};

// The process-wide pool of key blocks: a cache of zero-filled blocks (one
// for the process-wide pool) and a count of the blocks handed out.
class KFCurveBlockPool {
public:
    KFCurveBlockPool(int block_size, int cache_capacity);
    ~KFCurveBlockPool();
    KFCurveBlockPool(const KFCurveBlockPool&) = delete;
    KFCurveBlockPool& operator=(const KFCurveBlockPool&) = delete;
    // A zero-filled block: a cached one, else a new one.
    void* Allocate();
    // Zero-fills the block and caches it while there is room, else frees it.
    void Free(void* block);
    // Fills the cache up to its capacity.
    void Prefill();
    // Frees every cached block and every cell of both lists.
    void Clear();
    int GetBlockSize() const { return block_size_; }
    int GetCachedCount() const { return cached_; }
    int GetInUseCount() const { return in_use_.count; }

private:
    struct Cell {
        void* block = nullptr;
        Cell* next = nullptr;
    };
    struct List {
        Cell* head = nullptr;
        Cell* tail = nullptr;
        int count = 0;
        void Append(Cell* cell);
    };
    static Cell* PopFront(List& list);
    List free_;
    List in_use_;
    int capacity_;
    int block_size_;
    int cached_ = 0;
};

// The pools exist between these two; the manager's start-up and shut-down
// call them (counted: the last release destroys them), and a curve made
// before any manager creates them.
void KFCurveAllocatorInit();
void KFCurveAllocatorRelease();
// The process-wide block pool (null before the first init).
KFCurveBlockPool* KFCurveGetBlockPool();
// Zero-filled memory: from the block pool for its block size, else the heap.
void* KFCurveBlockAlloc(int size);
void KFCurveBlockFree(void* block, int size);
// Bytes of a block table for that many keys: 256 per 1,344 keys; 0 for a
// negative count or one above 2,147,482,304.
int KFCurveBlockTableSize(int keys);
// The all-zero key that reads outside a curve's blocks answer.
const KFCurveKey& KFCurveEmptyKey();

// A left or right tangent of a key: slope, weight, velocity and auto value.
struct KFCurveTangent {
    double mDerivative = 0;
    double mWeight = 1.0 / 3.0;
    bool mWeighted = false;
    double mVelocity = 0;
    bool mHasVelocity = false;
    double mAuto = 0;
};

class KFCurve {
public:
    KFCurve();
    virtual ~KFCurve();
    KFCurve(const KFCurve&) = delete;
    KFCurve& operator=(const KFCurve&) = delete;
    void Destroy() { delete this; }

    // Copies and settings.
    void CopyFrom(const KFCurve& source, bool with_keys = true);
    KFCurve* Copy(FbxTime start = FBXSDK_TIME_MINUS_INFINITE, FbxTime stop = FBXSDK_TIME_INFINITE) const;
    // A new store (the caller's) with this one's settings and its keys in
    // [start, stop].
    KFCurve* CopySpan(FbxTime start, FbxTime stop) const;
    // A new store with a's settings, a's keys before b's first key, b's keys
    // and a's keys after b's last key (b's keys alone when they span a's).
    static KFCurve* MergeKeyRange(const KFCurve& a, const KFCurve& b);
    int GetTag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }
    const float* GetColor() const { return color_; }
    void SetColor(const float* rgb);
    float GetValue() const { return default_; }
    void SetValue(float value);
    int GetPreExtrapolation() const { return pre_type_; }
    void SetPreExtrapolation(int type);
    uint32_t GetPreExtrapolationCount() const { return pre_count_; }
    void SetPreExtrapolationCount(uint32_t count);
    int GetPostExtrapolation() const { return post_type_; }
    void SetPostExtrapolation(int type);
    uint32_t GetPostExtrapolationCount() const { return post_count_; }
    void SetPostExtrapolationCount(uint32_t count);

    // Events and edits.
    bool CallbackAddEvent(uint32_t flags, int index);
    void CallbackClearEvent();
    void CallbackEnable(bool enable);
    // Registers a callback with its user data (called in registration order).
    void CallbackRegister(KFCurveCallback callback, void* data);
    void CallbackUnregister(KFCurveCallback callback, void* data);
    void KeyModifyBegin();
    void KeyModifyEnd();
    bool IsLocked() const { return (flags_ & 0xc) != 0; }
    int GetChangeCounter() const { return change_counter_; }
    void IncrementChangeCounter(int n) { change_counter_ += n; }
    int GetMergeThreshold() const { return merge_threshold_; }

    // Search and access.
    int KeyGetCount() const { return key_count_; }
    // Keys the block table can address, and the blocks allocated.
    int KeyGetCapacity() const { return key_capacity_; }
    int GetBlockCount() const { return last_block_ + 1; }
    double KeyFind(FbxTime time, int* search_index = nullptr) const;
    KFCurveKeyDesc KeyGet(int index) const;
    FbxTime KeyGetTime(int index) const;
    float KeyGetValue(int index) const;
    const KFCurveKey& KeyGetSlot(int index) const;
    uint32_t KeyGetFlags(int index) const;
    uint32_t KeyGetInterpolation(int index) const { return KeyGetFlags(index) & KFCurveFlag::InterpolationMask; }
    uint32_t KeyGetTangentMode(int index, bool include_overrides = false) const;
    const KFCurveKeyAttr* KeyGetAttr(int index) const;

    // Insertion, removal, replacement.
    int KeyAdd(FbxTime time, const KFCurveKeyDesc& key, int* search_index = nullptr);
    int KeyAdd(FbxTime time, int* search_index = nullptr);
    int KeyAdd(FbxTime time, const KFCurve& source, int source_index, int* search_index = nullptr);
    int KeyAppendFast(FbxTime time, float value);
    bool KeySet(int index, const KFCurveKeyDesc& key);
    bool KeySet(int index, const KFCurve& source, int source_index);
    // A key of the store rewritten from its parts: its time and value, and
    // its attribute rebuilt from the key's current one as a key description
    // is set (other flag bits kept). False past the keys, or for a time
    // that would take the key past a neighbour.
    bool KeySet(int index, FbxTime time, float value, uint32_t interpolation, uint32_t tangent_mode, float data0,
                float data1, uint32_t weighted_mode, float right_weight, float next_left_weight, float right_velocity,
                float next_left_velocity);
    void KeySetValue(int index, float value);
    void KeySetTime(int index, FbxTime time);
    bool KeyRemove(int index);
    bool KeyRemove(int first, int last);
    bool KeyRemove(FbxTime start, FbxTime stop, bool include_bounds);
    void KeyClear();
    void ResizeKeyBuffer(int count, bool drop_keys);
    bool KeyGrow(int count, bool drop_keys);
    // Copies a whole key (time, value, shared attribute) into an index; the
    // index may be the key count (append).
    bool CopyKey(int index, const KFCurve& source, int source_index);

    // Attribute sharing.
    void KeyAttrSet(int index, const KFCurveKeyAttr& attr);
    void KeyAttrSeparate(int index);
    void KeyAttrSeparateCheck(int index);
    void KeyAttrShrink(int first, int last);

    // Candidate key.
    void CandidateClear();
    bool CandidateSet(FbxTime time, float value);
    bool CandidateIsSet() const { return candidate_time_ != FBXSDK_TIME_INFINITE; }
    FbxTime CandidateGetTime() const { return candidate_time_; }
    float CandidateGetValue() const { return candidate_value_; }
    float CandidateEvaluate(FbxTime time, int* search_index = nullptr);

    // Evaluation.
    float Evaluate(FbxTime time, int* search_index = nullptr) const;
    float EvaluateIndex(double index) const;
    double KeyFindExtrapolated(FbxTime time, int* search_index = nullptr) const;
    float EvaluateLeftDerivative(FbxTime time, int* search_index = nullptr) const;
    float EvaluateRightDerivative(FbxTime time, int* search_index = nullptr) const;
    float KeyGetLeftDerivative(int index) const;
    float KeyGetRightDerivative(int index) const;
    void KeyGetClampFlat(int index, bool& left_flat, bool& right_flat) const;
    float KeyGetLeftBezierValue(int index) const;
    float KeyGetRightBezierValue(int index) const;
    double KeyGetLeftWeight(int index) const;
    double KeyGetRightWeight(int index) const;
    bool KeyIsLeftWeighted(int index) const;
    bool KeyIsRightWeighted(int index) const;

    // Tangent and attribute editing.
    void KeySetInterpolation(int index, uint32_t interpolation);
    void KeySetConstantMode(int index, uint32_t mode);
    void KeySetTangentMode(int index, uint32_t mode, bool no_time_independent = false);
    void KeySetLeftDerivative(int index, float slope);
    void KeySetRightDerivative(int index, float slope);
    // Auto values; a side that holds a slope gives the auto value of that
    // slope, and with the clamp applied a flattened side gives its flat one.
    float KeyGetLeftAuto(int index, bool apply_clamp = false) const;
    float KeyGetRightAuto(int index, bool apply_clamp = false) const;
    void KeySetLeftAuto(int index, float value);
    void KeySetRightAuto(int index, float value);
    void KeySetTCB(int index, float tension, float continuity, float bias);
    // Makes key index a plain cubic TCB key at the time and value given.
    void KeySetTCB(int index, FbxTime time, float value, float tension, float continuity, float bias);
    float KeyGetTCBTension(int index) const;
    float KeyGetTCBContinuity(int index) const;
    float KeyGetTCBBias(int index) const;
    // Set the side weighted and its weight; with adjust_slope a weight too
    // small for the fixed-point field rescales the slope on that side.
    void KeySetRightWeight(int index, double weight, bool adjust_slope = false);
    void KeySetLeftWeight(int index, double weight, bool adjust_slope = false);
    // Attribute items by number (see KFCurveKeyAttr::GetDataFloat); raw
    // float items 0 to 2 (the third is the TCB bias in the weight fields).
    // A write that changes nothing raises no event.
    void KeySetDataFloat(int index, int item, float value);
    float KeyGetDataFloat(int index, int item) const;
    float KeyGetAttrFloat(int index, int item) const;
    void KeySetAttrFloat(int index, int item, float value);
    uint32_t KeyGetWeightMode(int index) const;
    uint32_t KeyGetVelocityMode(int index) const;
    void KeySetWeightBits(int index, uint32_t bits, uint32_t mask);
    void KeySetVelocityBits(int index, uint32_t bits, uint32_t mask);
    void KeySetRightWeightedMode(int index, bool on);
    void KeySetLeftWeightedMode(int index, bool on);
    void KeySetRightVelocityMode(int index, bool on);
    void KeySetLeftVelocityMode(int index, bool on);
    // Velocities are in force only where a side can carry them; elsewhere
    // they read 0.
    bool KeyHasLeftVelocity(int index) const;
    bool KeyHasRightVelocity(int index) const;
    double KeyGetLeftVelocity(int index) const;
    double KeyGetRightVelocity(int index) const;
    void KeySetRightVelocity(int index, double velocity);
    void KeySetLeftVelocity(int index, double velocity);
    // A cubic automatic key whose two auto values are 0 (flat).
    bool KeyIsAutoZero(int index) const;
    bool IsKeyFlatAuto(int index) const;
    KFCurveTangent KeyGetLeftTangent(int index) const;
    void KeySetLeftTangent(int index, const KFCurveTangent& tangent, bool force_derivative = false);
    KFCurveTangent KeyGetRightTangent(int index) const;
    void KeySetRightTangent(int index, const KFCurveTangent& tangent, bool force_derivative = false);
    // Values (and with the tangents, the user and break slopes of cubic
    // keys) multiplied by a factor; true when the store was not locked.
    // Scale every key value and the default value, or with selected_only
    // only the values of selected keys.
    bool KeyScaleValue(bool selected_only, float factor);
    bool KeyScaleValueAndTangent(bool selected_only, float factor);
    bool KeyScaleValue(float factor) { return KeyScaleValue(false, factor); }
    bool KeyScaleValueAndTangent(float factor) { return KeyScaleValueAndTangent(false, factor); }
    // A key's user slopes (right, and the next-left it holds) times a factor.
    void MultiplyTangents(int index, float factor);
    // Sets or clears the break of a key's tangents.
    void KeySetBreak(int index, bool on);
    // Inserts a key at a time keeping the curve's shape: the key takes the
    // curve's value and slope there, the neighbours keep their tangents.
    int KeyInsert(FbxTime time, int* search_index = nullptr);
    // Turns the candidate (time, value) into a key of the given
    // interpolation and tangent mode.
    bool CandidateKey(int* search_index, uint32_t interpolation, uint32_t tangent_mode);

    // Span replacement by another curve's keys shifted by a time offset,
    // with the tangents at both ends stitched to the slopes the curve had.
    void Replace(const KFCurve& source, FbxTime start, FbxTime stop, bool exact_span, bool border_keys,
                 FbxTime time_offset = FbxTime(0));
    // As Replace, the copied values offset (or mirrored about the offset),
    // and the keys after the span offset (or mirrored) by a second value.
    void ReplaceWithValueOffset(const KFCurve& source, FbxTime start, FbxTime stop, float value_offset,
                                float after_offset, bool mirror_in_span, bool mirror_after_span, bool exact_span,
                                bool border_keys, FbxTime time_offset = FbxTime(0));
    // As Replace, the copied values scaled by a factor running linearly
    // from the start factor to the stop factor across the span.
    void ReplaceWithBlend(const KFCurve& source, FbxTime start, FbxTime stop, float start_factor, float stop_factor,
                          bool exact_span, bool border_keys, FbxTime time_offset = FbxTime(0));
    // The replacement of one component of a quaternion rotation: the copied
    // values scaled from the start length to the stop length across the
    // span, so that the rotation keeps the lengths the target had at the
    // span's ends.
    void ReplaceQuaternion(const KFCurve& source, FbxTime start, FbxTime stop, float start_length, float stop_length,
                           bool exact_span, bool border_keys, FbxTime time_offset = FbxTime(0)) {
        ReplaceWithBlend(source, start, stop, start_length, stop_length, exact_span, border_keys, time_offset);
    }
    bool GetTimeInterval(FbxTime& start, FbxTime& stop) const;

    // Resampling: this store is cleared and receives the source's values at
    // start + k * period up to stop (and at stop with the end-key flag).
    void ResampleSpan(const KFCurve& source, FbxTime start, FbxTime stop, FbxTime period, uint32_t interpolation,
                      uint32_t tangent_mode, bool end_key);
    // The same, each key taking the kind of the source key that governs its
    // time (user slopes sampled from the source, TCB made automatic).
    void ResampleSpanKeepingKeyTypes(const KFCurve& source, FbxTime start, FbxTime stop, FbxTime period, bool end_key);
    // Writes into dst this store's keys outside the resampled span with the
    // resampled keys between them, the seams' tangents repaired.
    void MergeSpan(const KFCurve& resampled, KFCurve& dst) const;
    // The same by the names the resample filter uses.
    void ResampleUniform(const KFCurve& source, FbxTime start, FbxTime stop, FbxTime period, uint32_t interpolation,
                         uint32_t tangent_mode, bool end_key) {
        ResampleSpan(source, start, stop, period, interpolation, tangent_mode, end_key);
    }
    void ResampleFollowingSource(const KFCurve& source, FbxTime start, FbxTime stop, FbxTime period, bool end_key) {
        ResampleSpanKeepingKeyTypes(source, start, stop, period, end_key);
    }
    void MergeResampled(const KFCurve& resampled, KFCurve& dst) const { MergeSpan(resampled, dst); }
    double FindKey(FbxTime time, int* search_index = nullptr) const { return KeyFind(time, search_index); }
    void MakeKeyAttributePrivate(int index) { KeyAttrSeparateCheck(index); }

    // File fields. Storing writes into the record the caller has open;
    // key version 4007 and above as parallel arrays, below as a key list.
    bool FbxStore(FbxIOBinaryWriter& writer, bool defaults_only, bool with_color, int key_version,
                  bool legacy_ticks) const;
    void KeyArraysStore(FbxIOBinaryWriter& writer, int key_version, bool legacy_ticks) const;
    void KeyListStore(FbxIOBinaryWriter& writer, int key_version, bool legacy_ticks) const;
    // Reads a curve with its "Default" field open; inconsistent keys are
    // reported as "Corrupted animation data." and dropped.
    bool FbxRetrieve(FbxIO& io, bool defaults_only, bool with_color, FbxStatus* status = nullptr);
    // Opens "Default" and reads; false when the field is absent.
    bool FbxRetrieveDefault(FbxIO& io, bool defaults_only, bool with_color, FbxStatus* status = nullptr);
    bool KeyArraysRetrieve(FbxIO& io, int key_version, FbxStatus* status = nullptr);
    void ExtrapolationRetrieve(FbxIO& io);

    // The two secants of a key: towards the previous and the next key.
    void KeySecants(int index, double& left, double& right) const;

    // Automatic tangents. A bias places the tangent between the chord
    // slopes before (a) and after (b) a key: for the left side 100 gives a
    // and -100 b, for the right side 100 gives b and -100 a; beyond 500 the
    // result bends quadratically.
    static void GetChordSlopes(double& left, double& right, const KFCurve& curve, int k);
    static void AutoBlendLeft(double& out, double bias, double a, double b);
    static void AutoBlendRight(double& out, double bias, double a, double b);
    static void LeftDerivativeFromAuto(double& out, double bias, const KFCurve& curve, int k);
    static void RightDerivativeFromAuto(double& out, double bias, const KFCurve& curve, int k);
    // The biases that give the derivatives (a derivative within 1e-5 of 0
    // becomes 0 first).
    static void LeftAutoFromDerivative(double& bias, double& derivative, const KFCurve& curve, int k);
    static void RightAutoFromDerivative(double& bias, double& derivative, const KFCurve& curve, int k);
    static void AutoFromDerivatives(double& left_bias, double& right_bias, double left, double right,
                                    const KFCurve& curve, int k);
    // The progressive-clamp slope of key k (0 at an extremum, both outputs
    // 0 at the ends); the sign of the chord before it.
    static int ClampedAutoSlope(double& out, double& out2, const KFCurve& curve, int k);
    // The tension (in: kept unless within 0.01 of 1, then 0), continuity and
    // bias that give key k the two slopes.
    static void DerivativesToTCB(double& tension, double& continuity, double& bias, double left, double right,
                                 const KFCurve& curve, int k);
    // Secant iteration for a zero of f(x, p1, p2, p3) started at x0 and x1.
    static float FindRootSecant(double (*f)(double, double, double, double), double x0, double x1, double p1, double p2,
                                double p3);

private:
    friend class KFCurveAttrPool;
    void ReleaseAttr(KFCurveKeyAttr* attr);
    template <class T> void SetExtrapolationField(T& field, T value) {
        field = value;
        CallbackAddEvent(KFCURVEEVENT_KEYATTR, -1);
    }
    KFCurveKeyAttr* Attr(int index) const { return Slot(index).mAttr; }
    // The slot of a key whose block exists.
    KFCurveKey& Slot(int index) const { return blocks_[index / KFCURVE_BLOCK_KEYS][index % KFCURVE_BLOCK_KEYS]; }
    // Opens a slot at an index (the keys from there on move up one) holding
    // the key; the count grows by one.
    void InsertSlot(int index, const KFCurveKey& key);
    // Closes the slots first ... first + n - 1 (the keys after them move
    // down); their attributes are not touched.
    void EraseSlots(int first, int n);
    bool TimeFitsAt(int index, FbxTime time) const;
    double AutoToLeft(int index, double value) const;
    double AutoToRight(int index, double value) const;
    double ProgressiveClamp(int index) const;
    // Value and slope of a segment at a fraction.
    float SegmentValue(int c, int d, double f) const;
    double SegmentSlope(int c, int d, double f) const;
    bool KeyListRetrieve(FbxIO& io, int key_version, int count, std::vector<int>& corrupted);
    // Tangents of files older than key version 4000 into the modes read now.
    void ConvertOldTangents();

    float color_[3] = {1, 1, 1};
    float default_ = 0;
    int change_counter_ = 0;
    uint32_t flags_ = 3;
    int merge_threshold_ = 16;
    int edit_depth_ = 0;
    KFCurveKey** blocks_ = nullptr;
    int key_count_ = 0;
    int key_capacity_ = 0;
    int last_block_ = -1;
    int pre_type_ = KFCURVE_EXTRAPOLATION_CONST;
    uint32_t pre_count_ = 0;
    int post_type_ = KFCURVE_EXTRAPOLATION_CONST;
    uint32_t post_count_ = 0;
    int tag_ = 0;
    mutable int search_cache_ = 0;
    FbxTime candidate_time_ = FBXSDK_TIME_INFINITE;
    float candidate_value_ = 0;
    KFCurveEvent pending_;
    std::vector<KFCurveCallback> callbacks_;
    std::vector<void*> callback_data_;
};

KFCurve* KFCurveCreate();
// A curve read from the fields at the reading position (cleared first when
// given, else made); null when there is no "Default" field.
KFCurve* KFCurveRetrieve(FbxIO& io, KFCurve* curve, bool defaults_only, bool with_color, FbxStatus* status = nullptr);
KFCurve* KFCurveRetrieveNew(FbxIO& io, bool defaults_only, bool with_color, FbxStatus* status = nullptr);

// The auto-value conversions and helpers shared by the evaluation and the
// tangent editing.
double KFCurveAutoToLeftDerivative(const KFCurve& curve, int index, double value);
double KFCurveAutoToRightDerivative(const KFCurve& curve, int index, double value);
double KFCurveLeftDerivativeToAuto(const KFCurve& curve, int index, double slope);
double KFCurveRightDerivativeToAuto(const KFCurve& curve, int index, double slope);
double KFCurveProgressiveClampDerivative(const KFCurve& curve, int index);
// The slope a bias places between the chord slopes a (before) and b
// (after): 100 gives a for the left side, b for the right; beyond 500 the
// result bends quadratically.
double KFCurveAutoBlendLeft(double bias, double a, double b);
double KFCurveAutoBlendRight(double bias, double a, double b);
// The tension (in: kept unless within 0.01 of 1, then 0), continuity and
// bias that give key k of the curve the two slopes, from its chord slopes;
// the first key's left and the last key's right side do not count.
void KFCurveDerivativesToTCB(double& tension, double& continuity, double& bias, double left, double right,
                             const KFCurve& curve, int k);
// Secant iteration for a zero of residual(x, target, w1, w2) on [a, b].
float KFCurveSecantRoot(double (*residual)(double, double, double, double), double a, double b, double target,
                        double w1, double w2);
// time-Bezier(1 - p) - target for the time control points 0, w1, 1 - w2, 1.
double KFCurveBezierTimeResidual(double p, double target, double w1, double w2);

}  // namespace fbxsdk
