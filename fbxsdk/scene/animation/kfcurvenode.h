#pragma once
// The channel trees behind the animation of the older file layouts: typed,
// named channel nodes that may own a key store, hold child channels, link a
// time-warp node and chain animation layers of the same channel; and the
// process-wide value types those channels carry.
#include <cstdint>
#include <vector>

#include "fbxsdk/core/fbxcore.h"
#include "fbxsdk/scene/animation/kfcurve.h"

namespace fbxsdk {

class FbxObject;
class FbxAnimCurve;
class FbxSet;

// Brace-enclosed, comma-separated lists of three or four numbers ("{1,2,3}").
// Components converted before a failure stay stored.
bool ParseVector3(const char* text, double* out);
bool ParseVector4(const char* text, double* out);

// The value type of a channel: size, components and their names, and the
// text forms of its values. The built-in types live for the whole process.
class KFCurveNodeDataType {
public:
    enum EKind {
        eBase,
        eNumber,
        eNumberVariant,
        eVector,
        eVectorVariant,
        eColor,
        eHSB,
        eUV,
        eVector4,
        eQuaternionVariant,
        eColorAndAlpha,
        eMatrix,
        eMatrixVariant,
        eTime
    };
    // A base type (no value); registered by name when asked.
    KFCurveNodeDataType(const char* name, bool register_name);
    // A type of one of the kinds; variants take their parent from the
    // built-in types.
    KFCurveNodeDataType(EKind kind, const char* name, bool register_name = true);
    ~KFCurveNodeDataType();
    KFCurveNodeDataType(const KFCurveNodeDataType&) = delete;
    KFCurveNodeDataType& operator=(const KFCurveNodeDataType&) = delete;

    EKind GetKind() const { return kind_; }
    const char* GetName() const { return name_; }
    int GetValueSize() const { return size_; }
    int GetComponentCount() const { return components_; }
    const KFCurveNodeDataType* GetParent() const { return parent_ ? parent_ : this; }
    // Component i's name, "?" past the components; null for kinds without
    // component names.
    const char* GetComponentName(int i) const;
    // Writes the zero value (GetValueSize bytes).
    void ZeroValue(void* value) const;
    // Numbers: decimal text; vectors and matrices: "{a,b,...}"; time: ticks.
    bool ParseValue(const char* text, void* value) const;
    // Two decimals into a buffer of the given length (always terminated).
    void FormatValue(const void* value, char* buffer, int length) const;

    // "Trigger" gives "Action"; otherwise an exact, case-sensitive search of
    // the registered types; null when unknown.
    static const KFCurveNodeDataType* Find(const char* name);
    // The built-in types in table order ("Number" first, 47 in all).
    static int GetBuiltInCount();
    static const KFCurveNodeDataType* GetBuiltIn(int index);

private:
    void Register();
    EKind kind_;
    int size_ = 0;
    int components_ = 0;
    const char* name_;
    const KFCurveNodeDataType* parent_ = nullptr;
    bool registered_ = false;
};

// The name record shared by a channel node and the instances made from it.
struct KFCurveNodeName {
    FbxString mName;
    FbxString mUserName;
    const KFCurveNodeDataType* mDataType = nullptr;
    int mRefCount = 1;
};

// Layer types: how a layer's value combines with the layers below it.
enum : int {
    KFCL_NOLAYER = 0,
    KFCL_ADD = 1,
    KFCL_EULER_XYZ = 2,
    KFCL_MULT = 3,
    KFCL_QUAT = 4,
};

// Node flags.
enum : uint32_t {
    KFCN_KEPT = 0x02,
    KFCN_NON_OWNING = 0x08,
    KFCN_LAYERED = 0x40,
    KFCN_CACHE_ALL_TIMES = 0x80,
};

// Change notifications.
enum : uint32_t {
    KFCN_NOTIFY_DESTROYED = 2,
    KFCN_NOTIFY_CURVE = 4,
    KFCN_NOTIFY_TIMEWARP = 8,
    KFCN_NOTIFY_LAYERS = 16,
};

class KFCurveNode;
using KFCurveNodeCallback = void (*)(KFCurveNode* node, uint32_t flags, void* data);

class KFCurveNode {
public:
    static KFCurveNode* Create(const char* name, const char* user_name, const KFCurveNodeDataType* type,
                               int layer_type = KFCL_NOLAYER, int layer_id = 0);
    static KFCurveNode* CreateByTypeName(const char* name, const char* user_name, const char* type_name,
                                         int layer_type = KFCL_NOLAYER, int layer_id = 0);
    // The user name is the name, except for time-warp nodes (none).
    static KFCurveNode* CreateByType(const char* name, const KFCurveNodeDataType* type, int layer_type = KFCL_NOLAYER,
                                     int layer_id = 0);
    // A node that shares the source's name record and mirrors its state.
    static KFCurveNode* CreateInstance(KFCurveNode* source);
    // Deletes the node (see the destructor).
    void Destroy() { delete this; }

    virtual ~KFCurveNode();
    KFCurveNode(const KFCurveNode&) = delete;
    KFCurveNode& operator=(const KFCurveNode&) = delete;

    // Children.
    virtual void Clear();
    virtual int Add(KFCurveNode* child);
    virtual KFCurveNode* Remove(int index);
    virtual void Delete(int index);
    virtual int GetCount() const { return (int)children_.size(); }
    virtual KFCurveNode* Get(int index) const;
    virtual bool IsChild(const KFCurveNode* node, bool recursive = false) const;
    virtual KFCurveNode* FindByType(const KFCurveNodeDataType* type) const;
    virtual int Find(const KFCurveNode* child) const;
    virtual int Find(const char* name) const;
    virtual void SetParent(KFCurveNode* parent) { parent_ = parent; }
    virtual KFCurveNode* GetParent() const { return parent_; }
    virtual int AddSorted(KFCurveNode* child);

    // A parallel tree: instances of the nodes, or new nodes of the same
    // names and types; curves copied with their keys or made empty. A layer
    // id of -1 keeps each source node's.
    KFCurveNode* Copy(bool instance, bool copy_curves, bool empty_curves, int layer_id = -1) const;

    // Name record and type.
    const char* GetName() const { return name_->mName.Buffer(); }
    const char* GetUserName() const { return name_->mUserName.Buffer(); }
    const KFCurveNodeDataType* GetDataType() const { return name_->mDataType; }
    KFCurveNodeName* GetNameRecord() const { return name_; }
    void SetNameRecord(KFCurveNodeName* record);
    uint32_t GetFlags() const { return flags_; }
    void SetFlags(uint32_t flags) { flags_ = flags; }
    bool IsNonOwning() const { return (flags_ & KFCN_NON_OWNING) != 0; }
    bool IsLayered() const { return (flags_ & KFCN_LAYERED) != 0; }
    int GetReferenceCount() const { return ref_count_; }
    void IncReferenceCount() { ref_count_++; }
    // Drops one reference without deleting the node.
    void DecReferenceCount() {
        if (ref_count_ > 0) ref_count_--;
    }
    // Drops one reference; the node is deleted at zero. True when deleted.
    bool Release();

    // The key store.
    KFCurve* FCurveGet() const { return curve_; }
    // Stores a new curve; the old one is deleted when asked (null returned)
    // or handed back.
    KFCurve* FCurveSet(KFCurve* curve, bool delete_old = false);

    // Time warp and layers.
    KFCurveNode* GetTimeWarp() const { return time_warp_; }
    void SetTimeWarp(KFCurveNode* node);
    KFCurveNode* GetNextLayer() const { return next_layer_; }
    void SetNextLayer(KFCurveNode* node, bool delete_old = false);
    KFCurveNode* GetLayerBase() const { return layer_base_; }
    void SetLayerBase(KFCurveNode* base) { layer_base_ = base ? base : this; }
    KFCurveNode* GetSource() const { return source_; }
    int GetLayerType() const { return layer_type_; }
    // Changes the layer type; a rotation of three children gains or loses
    // the fourth, "W", when it turns quaternion or back.
    void SetLayerType(int type, KFCurveNode* layer_base = nullptr);
    int GetLayerId() const { return layer_id_; }
    // The id a lookup uses: the id for a layered node, 0 otherwise.
    int GetLayerId(int id) const { return IsLayered() ? id : 0; }
    void SetLayerId(int id) { layer_id_ = id; }
    KFCurveNode* FindLayer(int id) const { return FindLayerExact(GetLayerId(id)); }
    KFCurveNode* FindLayerExact(int id) const;
    // A new layer of this channel with empty curves holding the layer
    // type's identity value; null for a node that is not layered.
    KFCurveNode* AddLayer(int id, bool delete_old = false);
    int GetRotationOrder() const { return rotation_order_; }
    void SetRotationOrder(int order);
    int GetQuaternionInterpolation() const { return quaternion_interpolation_; }
    void SetQuaternionInterpolation(int mode);

    // Cached values.
    bool IsCacheValid() const { return cache_state_ == 2; }
    void InvalidateCache();
    void InvalidateLayerCaches();
    const double* GetCachedValues() const { return cached_values_; }
    FbxTime GetCachedTime() const { return cached_time_; }
    void SetCachedValues(FbxTime time, const double* values, int count);

    // Search.
    // Depth first, names ignoring case; "T", "R" and "S" also find the
    // local transform channels by type.
    KFCurveNode* FindRecursive(const char* name) const;
    int GetKeyCount(bool with_layers = false) const;
    // Widens the span by the key times of the node, its descendants and its
    // layers; unchanged when no curve has keys.
    void GetAnimationInterval(FbxTimeSpan& span) const;
    // The nearest key time after (before) the time over the curves the
    // mask lets through (byte 0 the node's own, byte i child i); the time
    // itself when there is none.
    FbxTime GetNextKeyTime(FbxTime time, const uint8_t* mask = nullptr, bool with_layers = false) const;
    FbxTime GetPrevKeyTime(FbxTime time, const uint8_t* mask = nullptr) const;
    // The identity value of the layer type for each value slot; the slot
    // count.
    int GetIdentityValues(double* values) const;
    // The number of values the node holds (own curve, then each child's).
    int GetValueCount() const;
    // Appends keys at a time from the values in order; with the Euler flag
    // the rotation of a three-child node is first made the closest
    // equivalent of the value before.
    void AppendKeys(FbxTime time, const double* values, bool closest_euler = false);
    // The Euler triple equivalent to the rotation closest to the node's
    // value at the key before the time; false for a node that is not a
    // plain three-child rotation.
    bool GetClosestRotation(double* result, const double* rotation, FbxTime time) const;
    // The node's own curve values at a time (curve default where a child has
    // no curve); the value count.
    int EvaluateChildren(FbxTime time, double* values, int max_values) const;

    // Evaluation. Values come in tree order: the node's own curve value,
    // then its children's. Evaluate applies the time warp, the rotation
    // interpolation, the layers stacked on the node and the cache; the
    // returned pointer is past the values written.
    double* Evaluate(double* out, FbxTime time, int* hint = nullptr, bool use_cache = false);
    // The curves alone: no time warp, layers, rotation interpolation or cache.
    double* EvaluateCurves(double* out, FbxTime time, int* hint = nullptr) const;
    // Only the layer of that id, without blending (raw quaternion components
    // for a quaternion layer).
    double* EvaluateLayer(double* out, FbxTime time, int layer_id, int* hint = nullptr);
    // Combines this layer's values a with the values b of the layers above
    // it by the layer type; out may be a.
    void CombineLayerValues(double* out, const double* a, const double* b) const;
    // Folds the layers of the chain whose ids are in the ascending list (all
    // of them without a list) into the values, each evaluated alone.
    void AccumulateLayers(double* values, FbxTime time, const int* ids = nullptr, int id_count = 0, int position = 0,
                          int* hint = nullptr);
    // An Euler rotation node's three values: quaternion interpolation by the
    // node's mode, or each channel on its own.
    double* InterpolateRotation(double* out, FbxTime time, int* hint = nullptr, bool use_cache = false);
    // The rotations of three Euler curves at the times before, at the start,
    // at the end and after a key segment, as quaternions relative to the
    // start's matrix (returned in start), each in the hemisphere of the one
    // before it.
    static void GetKeyQuaternions(const KFCurve* const curves[3], int rotation_order, FbxTime before, FbxTime from,
                                  FbxTime to, FbxTime after, FbxQuaternion out[4], FbxAMatrix& start);

    // Layer merge: the blend of all layers (seen through the time warp when
    // asked) sampled from start at the period, up to the first sample past
    // stop, replaces the curves of the layer of the target id.
    void MergeLayers(int target_layer_id, FbxTime start, FbxTime stop, FbxTime period, bool use_time_warp);
    // The Euler filter of the merge settings over the span (unroll or gimbal
    // killer) on a rotation node's three curves; false when nothing ran.
    bool ApplyMergeFilter(FbxTime start, FbxTime stop);
    // One frame at 30 frames a second (1,539,538,600 in the older files'
    // ticks).
    static FbxTime GetMergePeriod() { return FbxTime(FbxTime::kTicksPerSecond / 30); }
    // 1 gimbal killer, 2 unroll, other none.
    static int GetMergeFilterMode() { return 2; }
    static bool GetMergeReduceKeys() { return true; }
    static double GetMergeUnrollQuality() { return 0.25; }
    static bool GetMergeUnrollTestForPath() { return false; }
    // What a reader does with a channel that has layers when it is asked to
    // merge them: the blend (through the time warp) sampled at the merge
    // period over the key span of the time warp, else of the channel with
    // its layers, into layer 0, then the merge filter over the whole time
    // line. The layer nodes stay linked. False for a channel without layers.
    bool MergeLayersOnImport();
    // True when the tree (with its layers when asked) has keys and every
    // key's interpolation shares a bit with the mask.
    bool KeysHaveInterpolation(uint32_t mask, bool with_layers = false) const;
    // The span [start, stop] of this tree's curves replaced by the source
    // tree's keys shifted by the time offset: an Euler rotation joins the
    // keys around the span by whole turns (and the flipped equivalent), a
    // quaternion keeps its lengths at the span's ends; other nodes replace
    // their own curve and then their children's pairwise.
    void Replace(const KFCurveNode& source, FbxTime start, FbxTime stop, bool exact_span, bool border_keys,
                 FbxTime time_offset = FbxTime(0));
    // Whole-turn offsets that carry the rotation next to the reference (180
    // more on each with the flipped equivalent); true when flipped.
    bool GetRotationOffset(double* offsets, const double* rotation, const double* reference) const;

    // File form: a field (the caller's name, "Channel" for children) with
    // the channel name and a block of the user name, time-warp id, curve,
    // sub-channels, layer id and type and the next layer ("LayerChannel",
    // not with the default-only flag). Short names write the local
    // transform channels as "T", "R" and "S".
    bool Store(FbxIOBinaryWriter& writer, bool defaults_only, bool short_names, bool omit_user_name, const char* field,
               bool write_colors, int key_version) const;
    // Reads the block of the open channel field into the node; false when
    // the block cannot be entered.
    bool Retrieve(FbxIO& io, bool pass, bool create, bool pass2, FbxStatus* status = nullptr);
    bool RetrieveUserName(FbxIO& io);

    // Change notification.
    void CallbackRegister(KFCurveNodeCallback callback, void* data);
    void CallbackEnable(bool enable);
    void Notify(uint32_t flags);
    int GetChangeCounter() const { return change_counter_; }

    // The process-wide set of time-warp nodes by id.
    static void SetTimeWarpSet(FbxSet* set);
    static KFCurveNode* FindTimeWarp(int id);
    static int FindTimeWarpId(const KFCurveNode* node);
    // Attaches to the node the warp of the given set (id to warp node) that
    // the curve node object runs through: its first source curve is the
    // warp curve, which the scene keeps under an id for the take of the
    // stack its layer belongs to. Any missing link leaves the node as it is.
    static void LinkTimeWarp(FbxObject* curve_node, KFCurveNode* node, FbxSet* time_warps);

protected:
    KFCurveNode();

private:
    struct Notification {
        uint32_t mPending = 0;
        int mCount = 0;
        std::vector<KFCurveNodeCallback> mCallbacks;
        std::vector<void*> mData;
        bool mEnabled = true;
    };
    KFCurveNode* CopyNode(bool instance, bool copy_curves, bool empty_curves, int layer_id) const;

    int16_t quaternion_interpolation_ = 0;
    KFCurveNodeName* name_ = nullptr;
    uint32_t flags_ = 0x60;
    int ref_count_ = 0;
    std::vector<KFCurveNode*> children_;
    KFCurve* curve_ = nullptr;
    KFCurveNode* time_warp_ = nullptr;
    KFCurveNode* next_layer_ = nullptr;
    KFCurveNode* layer_base_ = nullptr;
    KFCurveNode* source_ = nullptr;
    KFCurveNode* parent_ = nullptr;
    int layer_type_ = KFCL_NOLAYER;
    int layer_id_ = 0;
    int change_counter_ = 0;
    int rotation_order_ = 0;
    int cache_param_ = 1;
    int cache_state_ = 1;
    double cached_values_[4] = {0, 0, 0, 0};
    FbxTime cached_time_ = FBXSDK_TIME_INFINITE;
    Notification* notification_ = nullptr;
    int kept_ = 0;
};

// A value handle on a key store: an animation curve over a key store, or a
// bare key store. Copying a handle takes no reference.
struct KFCurveHandle {
    void* mObject = nullptr;
    bool mAnimCurve = false;
    static KFCurveHandle FromObject(FbxObject* object);
    static KFCurveHandle FromKFCurve(KFCurve* curve);
    KFCurve* GetKFCurve() const;
    bool IsEmpty() const { return mObject == nullptr; }
    int GetKeyCount() const;
    double GetDefaultValue() const;
    void SetDefaultValue(double value);
    // The curve object's settings for a curve, the store's otherwise; 1 and
    // 0 for an empty handle.
    int GetPreExtrapolation() const;
    int GetPreExtrapolationCount() const;
    int GetPostExtrapolation() const;
    int GetPostExtrapolationCount() const;
    // Replaces an animation curve's key store (the curve takes it).
    void SetKFCurve(KFCurve* curve);
};

// Copies the handle's key store with its keys into the animation curve's.
void KFCurveNodeCopyCurveTo(FbxAnimCurve* curve, const KFCurveHandle& handle);

class FbxAnimCurveNode;
class FbxAnimLayer;
class FbxAnimStack;
class FbxProperty;

struct KFCurveNodeHandle {
    KFCurveNode* mNode = nullptr;
    // A new node of that name and no type.
    static KFCurveNodeHandle Create(const char* name);
    // A time-warp node over the animation curve's own key store (named by
    // the curve, or the fallback), holding one reference; empty for
    // anything but a key-store curve.
    static KFCurveNodeHandle CreateTimeWarp(FbxObject* curve, const char* fallback_name);
    // The curve node's channel-tree view, built on demand.
    static KFCurveNodeHandle FromCurveNode(FbxAnimCurveNode* node);
    static void ReleaseCurveNode(FbxAnimCurveNode* node);
    static KFCurveNodeHandle ReadRootChannel(FbxIO& io, FbxStatus* status = nullptr);
    static KFCurveNodeHandle ReadChannel(FbxIO& io, const KFCurveNodeHandle& parent, bool pass,
                                         FbxStatus* status = nullptr);
    static void SetTimeWarpSet(FbxSet* set) { KFCurveNode::SetTimeWarpSet(set); }

    bool IsEmpty() const { return mNode == nullptr; }
    // A childless node gives its key store back first (not deleted); then
    // the node is deleted.
    void Release();
    KFCurveNodeHandle FindChild(const char* name) const;
    int GetChildCount() const;
    KFCurveNodeHandle GetChild(int index) const;
    // The node's key store for -1, else child index's.
    KFCurve* GetKFCurve(int index = -1) const;
    void SetKFCurve(KFCurve* curve, int index = -1);
    KFCurveNodeHandle FindLayer(int id) const;
    KFCurveNodeHandle GetTimeWarp() const;
    const char* GetUserName() const;
    bool Retrieve(FbxIO& io, FbxStatus* status = nullptr);
    bool Store(FbxIOBinaryWriter& writer) const;
};

// True as soon as one animatable property of the object has a curve node
// whose first curve of some channel has keys.
bool FbxObjectHasAnimatedProperty(FbxObject* object);
// The same for one channel of a property found by name (any case).
bool FbxPropertyChannelHasKeys(FbxObject* object, const char* property, const char* channel);
// The source property's curves in every layer of the stack connected to the
// same channels of the target's curve node (made where needed).
void FbxCopyCurveNodeConnections(FbxProperty& target, FbxProperty& source, FbxAnimStack* stack);
// Every property of the object whose curve node in the layer has a
// channel tree with layers gets them merged into its curves (as a reader
// merges them), then the constant key reducer when the merge settings ask;
// the merged layers and the time warp are let go after.
void FbxCleanUpCurveNodeLayers(FbxObject* object, FbxAnimLayer* layer);
// Hands the layers and the time warp of a channel tree read from a file to
// the property's curve node in the layer, for FbxCleanUpCurveNodeLayers to
// merge; every channel gets a curve to take the merged keys. False when
// the tree has no layers or the property no curve node.
bool FbxGiveCurveNodeLayers(FbxProperty& property, FbxAnimLayer& layer, KFCurveNode& tree);

}  // namespace fbxsdk
