#pragma once
// The object model: data types, properties with flags, values and limits,
// connection points with their events, criteria, the class registry and the
// manager that creates and destroys every object.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

class FbxManager;
class FbxObject;
class FbxDocument;
class FbxPeripheral;
class FbxScene;
class FbxMessageEmitter;
class FbxEmitter;
class FbxAnimLayer;
class FbxAnimCurveNode;
class FbxIOPluginRegistry;
class FbxIOSettings;
class FbxPlugIn;
class FbxXRefResolver;
class FbxSceneReference;
class FbxProperty;
struct FbxPropertyData;
struct FbxClassInfo;
struct FbxObjectPropertyStore;
struct FbxCloneSetElement;
// The objects of one clone and, for each, how it is cloned and its clone
// (the clone manager's record); ordered by address.
using FbxCloneSet = std::map<FbxObject*, FbxCloneSetElement>;

// ---------------------------------------------------------------------------
// Value types

enum EFbxType {
    eFbxUndefined = 0, eFbxChar = 1, eFbxUChar = 2, eFbxShort = 3, eFbxUShort = 4, eFbxUInt = 5,
    eFbxLongLong = 6, eFbxULongLong = 7, eFbxHalfFloat = 8, eFbxBool = 9, eFbxInt = 10, eFbxFloat = 11,
    eFbxDouble = 12, eFbxDouble2 = 13, eFbxDouble3 = 14, eFbxDouble4 = 15, eFbxDouble4x4 = 16,
    eFbxEnum = 17, eFbxEnumM = -17, eFbxString = 18, eFbxTime = 19, eFbxReference = 20, eFbxBlob = 21,
    eFbxDistance = 22, eFbxDateTime = 23, eFbxTypeCount = 24
};

// A length with its unit, one of "mm", "cm", "dm", "m", "km", "inch",
// "foot", "yard", "mile". The value of type eFbxDistance.
struct FbxDistance {
    float value = 0.0f;
    FbxString unit{"cm"};
    FbxDistance() = default;
    // The unit by any of its names, in any case ("millimetres", "in",
    // '"', "feet", "'", "yd", "miles" ...); any other name is centimetres.
    FbxDistance(float v, const char* unit_name) : value(v), unit(UnitName(unit_name)) {}
    // The unit's own name for one of its names; "cm" for an unknown one.
    static const char* UnitName(const char* name);
    // Centimetres in one unit, named by any of its names (1 for an unknown
    // one).
    static double CentimetresPerUnit(const char* unit);
    double ValueAs(const char* other_unit) const {
        return value * CentimetresPerUnit(unit.Buffer()) / CentimetresPerUnit(other_unit);
    }
};

// Byte size of a value of the type (0 for a type without value).
size_t FbxTypeSizeOf(EFbxType type);
// A value buffer of the type, for FbxTypeCopy, FbxProperty::Get/Set and the
// evaluators' values: numbers, vectors and matrices zeroed (doubles, one per
// component), and an object of the type's own class default-constructed for
// the rest (FbxString for text, FbxBlob for blobs, FbxTime, FbxDistance,
// FbxDateTime). Null for a type outside the basic types. Released with
// FbxTypeDeallocate and the same type, which destroys that object and
// answers false for a type outside them.
void* FbxTypeAllocate(EFbxType type);
bool FbxTypeDeallocate(EFbxType type, void* buffer);

// One value of any type: numbers (up to 16 doubles), a 64-bit integer, text.
struct FbxValue {
    EFbxType type = eFbxUndefined;
    double d[16] = {};
    int64_t l = 0;
    std::string s;
};

// Converts a value between two types; false when the conversion is not
// supported (the destination then stays as it was). Values point at objects
// of the types' classes as FbxTypeAllocate makes them; in an FbxValue a
// distance keeps its length in d[0] and its unit in s, a blob its bytes in
// s and a date-time its seven numbers in d.
bool FbxTypeCopy(void* dst, EFbxType dst_type, const void* src, EFbxType src_type);
bool FbxValueFrom(FbxValue& v, EFbxType type, const void* src, EFbxType src_type);
bool FbxValueTo(const FbxValue& v, void* dst, EFbxType dst_type);
bool FbxValueEqual(const FbxValue& a, const FbxValue& b);

struct FbxDataTypeInfo;

class FbxDataType {
public:
    FbxDataType() = default;
    explicit FbxDataType(const FbxDataTypeInfo* info) : info_(info) {}
    bool Valid() const { return info_ != nullptr; }
    EFbxType GetType() const;
    const char* GetName() const;
    // The name FBX 6 files give the type ("ColorRGB" for "Color", "double"
    // for "Number"); a type of no row of the table takes the name of the
    // first row of its value type; "unknown" when there is none.
    const char* GetIOName() const;
    bool Is(const FbxDataType& other) const { return info_ == other.info_; }
    friend bool operator==(const FbxDataType& a, const FbxDataType& b) { return a.info_ == b.info_; }
    friend bool operator!=(const FbxDataType& a, const FbxDataType& b) { return a.info_ != b.info_; }
    // Registers (or finds) a named data type of a value type.
    static FbxDataType Create(const char* name, EFbxType type);

private:
    const FbxDataTypeInfo* info_ = nullptr;
};

// The data type registered under a name, or the undefined (invalid) type.
FbxDataType FbxGetDataTypeFromName(const char* name);
// The plain data type of a value type ("Bool", "Integer", "Number", ...);
// the undefined type for a number that names none.
FbxDataType FbxGetDataTypeFromEnum(EFbxType type);
// The same as FbxDataType::GetIOName.
const char* FbxGetDataTypeNameForIO(const FbxDataType& type);

extern const FbxDataType& FbxBoolDT();
extern const FbxDataType& FbxIntDT();
extern const FbxDataType& FbxFloatDT();
extern const FbxDataType& FbxDoubleDT();
extern const FbxDataType& FbxDouble3DT();
extern const FbxDataType& FbxDouble4DT();
extern const FbxDataType& FbxColor3DT();
extern const FbxDataType& FbxEnumDT();
extern const FbxDataType& FbxStringDT();
extern const FbxDataType& FbxTimeDT();
extern const FbxDataType& FbxReferenceDT();
extern const FbxDataType& FbxCompoundDT();
extern const FbxDataType& FbxLongLongDT();
extern const FbxDataType& FbxDouble4x4DT();
extern const FbxDataType& FbxUCharDT();

// ---------------------------------------------------------------------------
// Class identifiers

using FbxObjectAllocator = FbxObject* (*)(FbxManager&, const char* name, const FbxObject* from);

class FbxClassId {
public:
    FbxClassId() = default;
    explicit FbxClassId(FbxClassInfo* info) : info_(info) {}
    bool IsValid() const { return info_ != nullptr; }
    const char* GetName() const;
    FbxClassId GetParent() const;
    const char* GetFbxFileTypeName(bool ask_parent = false) const;
    const char* GetFbxFileSubTypeName() const;
    const char* GetObjectTypePrefix() const;
    void SetObjectTypePrefix(const char* prefix);
    // True for this class and every class derived from it.
    bool Is(const FbxClassId& other) const;
    int GetInstanceCount() const;
    // Object construction and destruction count the live instances; both
    // answer the new count (0 for the null class id).
    int ClassInstanceIncRef();
    int ClassInstanceDecRef();
    bool SetFbxFileTypeName(const char* name);
    bool SetFbxFileSubTypeName(const char* name);
    // Replaces the class's allocator; false for the null class id.
    bool Override(FbxObjectAllocator allocator);
    // An object made by the class's allocator; null without one.
    FbxObject* Create(FbxManager& manager, const char* name, const FbxObject* from) const;
    // The class root property: the class's own properties with the values
    // and flags an object of the class starts with. Invalid until the first
    // object of the class made without a clone source is constructed; null
    // for the null class id.
    FbxProperty* GetClassRootPropertyHandle() const;
    FbxClassInfo* Info() const { return info_; }
    friend bool operator==(const FbxClassId& a, const FbxClassId& b) { return a.info_ == b.info_; }
    friend bool operator!=(const FbxClassId& a, const FbxClassId& b) { return a.info_ != b.info_; }

private:
    FbxClassInfo* info_ = nullptr;
};

// ---------------------------------------------------------------------------
// Connections

// An object-level connection event. Kind: 0 connect request, 1 before
// connect, 2 connected, 3 disconnect request, 4 before disconnect, 5
// disconnected. Side: the end the call was made on, the same for both
// notified ends (0 when it was made on the destination, as with
// ConnectSrcObject, 1 when on the source, as with ConnectDstObject). A
// handler tells which end it is by comparing GetSrc or GetDst with its own
// properties. Index: where the notified end lists (or listed) the other
// for the connected, disconnect and disconnected kinds, -1 before a
// connection is made and for an end that does not list the other.
// Connection type: the type given when connecting.
class FbxConnectEvent {
public:
    enum EType { eConnectRequest = 0, eConnect = 1, eConnected = 2, eDisconnectRequest = 3, eDisconnect = 4, eDisconnected = 5 };
    enum EDirection { eDestination = 0, eSource = 1 };
    FbxConnectEvent(EType type, EDirection direction, FbxPropertyData* src, FbxPropertyData* dst, int index = -1,
                    int connection_type = 0)
        : type_(type), direction_(direction), src_(src), dst_(dst), index_(index), connection_type_(connection_type) {}
    EType GetType() const { return type_; }
    EDirection GetDirection() const { return direction_; }
    int GetIndex() const { return index_; }
    int GetConnectionType() const { return connection_type_; }
    FbxProperty GetSrc() const;
    FbxProperty GetDst() const;
    FbxObject* GetSrcObject() const;
    FbxObject* GetDstObject() const;

private:
    EType type_;
    EDirection direction_;
    FbxPropertyData* src_;
    FbxPropertyData* dst_;
    int index_;
    int connection_type_;
};

class FbxConnectionPoint;

// What a filtered view of a connection point keeps of its owner's
// connections. Filters compare by IsEqual, so that equal queries share one
// view.
class FbxConnectionPointFilter {
public:
    virtual ~FbxConnectionPointFilter() = default;
    // Whether the point may be listed by a view of this filter.
    virtual bool IsValid(const FbxConnectionPoint* point) const = 0;
    virtual bool IsValidConnection(const FbxConnectionPoint* point, int /*type*/) const { return IsValid(point); }
    virtual bool IsEqual(const FbxConnectionPointFilter& other) const { return this == &other; }
};

// A member made when first needed: most properties' connection points never
// hold a source or a view, and every object has many of them.
template <class T> class FbxOnDemand {
public:
    T& Get() {
        if (!p_) p_ = std::make_unique<T>();
        return *p_;
    }
    T* Find() { return p_.get(); }
    const T* Find() const { return p_.get(); }
    void Reset() { p_.reset(); }

private:
    std::unique_ptr<T> p_;
};

// The connection point every property (and so every object, through its
// root property) owns: sources and destinations in connection order. A
// point also keeps filtered views of itself (sub-connection points), each
// listing the connections its filter accepts in the same order, so that
// class-filtered queries need not walk every connection.
class FbxConnectionPoint {
public:
    enum EFlags {
        eAcceptSources = 1,
        eAcceptDestinations = 2,
        eOneSided = 4,
        eSubConnection = 8,
        eCreatedByLookup = 16,
        eDefault = 0x23,
        eCleaningUp = 64
    };
    // At most this many filtered views per point.
    static constexpr int kMaxSubConnections = 256;
    explicit FbxConnectionPoint(FbxPropertyData* data) : data_(data) {}
    ~FbxConnectionPoint();
    FbxConnectionPoint(const FbxConnectionPoint&) = delete;
    FbxConnectionPoint& operator=(const FbxConnectionPoint&) = delete;

    FbxPropertyData* GetData() const { return data_; }
    int GetFlags() const { return flags_; }
    void SetFlags(int flags) { flags_ = flags; }
    int GetSrcCount() const { return state_.Find() ? (int)state_.Find()->srcs.size() : 0; }
    FbxConnectionPoint* GetSrc(int i) const {
        return i >= 0 && i < GetSrcCount() ? state_.Find()->srcs[i].point : nullptr;
    }
    int GetSrcType(int i) const { return i >= 0 && i < GetSrcCount() ? state_.Find()->srcs[i].type : 0; }
    // The places in the source list of the sources that are objects
    // themselves rather than properties of them, in order. Made when first
    // asked after a change of the list, so that walking an object's sources
    // by index stays linear in their number.
    const std::vector<int>& GetObjectSrcPlaces() const;
    int FindSrc(const FbxConnectionPoint* p) const;
    int GetDstCount() const { return state_.Find() ? (int)state_.Find()->dsts.size() : 0; }
    FbxConnectionPoint* GetDst(int i) const {
        return i >= 0 && i < GetDstCount() ? state_.Find()->dsts[i].point : nullptr;
    }
    int GetDstType(int i) const { return i >= 0 && i < GetDstCount() ? state_.Find()->dsts[i].type : 0; }
    int FindDst(const FbxConnectionPoint* p) const;
    bool IsConnectedSrc(const FbxConnectionPoint* p) const {
        return p && state_.Find() && state_.Find()->src_set.count(p) != 0;
    }

    // Whether the point takes p as a source (or destination): the accept
    // flag and the filter of a view.
    bool IsValidSrc(const FbxConnectionPoint* p) const;
    bool IsValidDst(const FbxConnectionPoint* p) const;
    // Whether the point takes p as a source (or destination) of a new
    // connection of the type: the accept flag, the filter, and the owner's
    // answer to the connect request.
    bool IsValidSrcConnection(FbxConnectionPoint* p, int type,
                              FbxConnectEvent::EDirection side = FbxConnectEvent::eDestination);
    bool IsValidDstConnection(FbxConnectionPoint* p, int type,
                              FbxConnectEvent::EDirection side = FbxConnectEvent::eDestination);
    // Whether the owner is moving the connection between the two points
    // (the disconnection is then not the end of it); false without owner.
    bool IsInReplace(const FbxConnectionPoint* a, const FbxConnectionPoint* b) const;

    // Connects a source to a destination before the given neighbours (null:
    // at the end of the list); false, with no event sent, when either point
    // refuses, when the two are the same or already connected. `side` is the
    // end the call was made on; the events report it.
    static bool ConnectAt(FbxConnectionPoint* src, FbxConnectionPoint* src_before, FbxConnectionPoint* dst,
                          FbxConnectionPoint* dst_before, int type = 0,
                          FbxConnectEvent::EDirection side = FbxConnectEvent::eDestination);
    static bool ConnectConnect(FbxConnectionPoint* src, FbxConnectionPoint* dst, int type = 0,
                               FbxConnectEvent::EDirection side = FbxConnectEvent::eDestination) {
        return ConnectAt(src, nullptr, dst, nullptr, type, side);
    }
    bool ConnectSrc(FbxConnectionPoint* src, int type = 0) { return ConnectConnect(src, this, type); }
    static bool DisconnectConnect(FbxConnectionPoint* src, FbxConnectionPoint* dst,
                                  FbxConnectEvent::EDirection side = FbxConnectEvent::eDestination);
    // The disconnect request of a disconnection asked for through objects
    // and properties: each end that lists the other is asked, and either may
    // refuse (false). Connected points only.
    static bool RequestDisconnect(FbxConnectionPoint* src, FbxConnectionPoint* dst,
                                  FbxConnectEvent::EDirection side = FbxConnectEvent::eDestination);
    bool DisconnectAllSrc();
    bool DisconnectAllDst();
    // Empties both lists without notifications (the far ends and their views
    // forget this point) and drops the views.
    void WipeConnectionList();

    // The view of this point through a filter: the point itself without a
    // filter, an existing view with an equal filter, else a new one listing
    // the accepted connections; null when the point has its full count of
    // views. The view lives as long as the point.
    FbxConnectionPoint* SubConnectGetOrCreate(const std::shared_ptr<const FbxConnectionPointFilter>& filter);
    FbxConnectionPoint* SubConnectFind(const FbxConnectionPointFilter& filter) const;
    int GetSubConnectCount() const { return (int)Subs().size(); }
    void SubConnectRemoveAll();
    // The point a view filters (null for a plain point).
    FbxConnectionPoint* GetOwner() const { return state_.Find() ? state_.Find()->owner : nullptr; }
    const FbxConnectionPointFilter* GetFilter() const { return state_.Find() ? state_.Find()->filter.get() : nullptr; }

private:
    struct Link { FbxConnectionPoint* point; int type; };
    void AfterDisconnectNotify(FbxConnectionPoint* src, FbxConnectionPoint* dst);
    bool Notify(FbxConnectEvent::EType type, FbxConnectEvent::EDirection side, FbxConnectionPoint* src,
                FbxConnectionPoint* dst, int index = -1, int connection_type = 0);
    // Keeps the views in step with a change of this point's lists.
    void SubInsertSrc(int index, FbxConnectionPoint* src, int type);
    void SubInsertDst(int index, FbxConnectionPoint* dst, int type);
    void SubRemoveSrc(const FbxConnectionPoint* src);
    void SubRemoveDst(const FbxConnectionPoint* dst);
    // The places of the object sources kept in step with one source
    // inserted or removed at an index: a scene connects and lets go of its
    // many objects one by one, and listing them anew each time would cost
    // the whole list every time.
    void PlacesInserted(int index, bool object);
    void PlacesErased(int index);
    // Whether this point, or the point it is a view of, has held one
    // connection twice.
    bool HasRepeats() const;
    // A view, beside its filter: a query by filter compares the filters
    // without reaching into each view.
    struct View {
        const FbxConnectionPointFilter* filter;
        std::unique_ptr<FbxConnectionPoint> point;
        FbxConnectionPoint* operator->() const { return point.get(); }
        FbxConnectionPoint* get() const { return point.get(); }
    };
    using Views = std::vector<View>;
    const Views& Subs() const;
    // Everything but the owner and the flags, made by the first connection
    // or view: most points never hold one, and every property has a point.
    struct State {
        std::vector<Link> srcs;
        std::vector<Link> dsts;
        std::set<const FbxConnectionPoint*> src_set;
        bool repeated = false;
        bool object_src_places_valid = false;
        std::vector<int> object_src_places;
        Views subs;
        // Of a view: the point it filters, and its filter.
        FbxConnectionPoint* owner = nullptr;
        std::shared_ptr<const FbxConnectionPointFilter> filter;
    };
    State& St() { return state_.Get(); }
    FbxPropertyData* data_;
    int flags_ = eDefault;
    mutable FbxOnDemand<State> state_;
};

// A reference-counted connection query.
class FbxCriteria {
public:
    // A criteria is a connection-point filter that lists the objects it
    // accepts (through their root properties).
    struct Impl : FbxConnectionPointFilter {
        using FbxConnectionPointFilter::IsValid;
        virtual bool IsValid(const FbxObject* object) const = 0;
        virtual bool IsValidProperty(const FbxProperty& property) const;
        bool IsValid(const FbxConnectionPoint* point) const final;
    };
    FbxCriteria() = default;
    explicit FbxCriteria(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
    // Objects of the class or of a class derived from it.
    static FbxCriteria ObjectType(const FbxClassId& class_id);
    // Objects of exactly that class.
    static FbxCriteria ObjectTypeStrict(const FbxClassId& class_id);
    // Connected properties (not objects' root properties).
    static FbxCriteria IsProperty();
    bool IsValid(const FbxObject* object) const { return !impl_ || impl_->IsValid(object); }
    bool IsValidProperty(const FbxProperty& property) const;
    bool Empty() const { return !impl_; }
    // The criteria as the filter of a connection point's view (null when empty).
    std::shared_ptr<const FbxConnectionPointFilter> Filter() const { return impl_; }

private:
    std::shared_ptr<const Impl> impl_;
};

// ---------------------------------------------------------------------------
// FbxProperty: a handle to one property of an object.

class FbxPropertyFlags {
public:
    enum EFlags {
        eNone = 0, eStatic = 1, eAnimatable = 2, eAnimated = 4, eImported = 8, eUserDefined = 16, eHidden = 32,
        eNotSavable = 64, eLockedMember0 = 128, eLockedMember1 = 256, eLockedMember2 = 512, eLockedMember3 = 1024,
        eUIDisabled = 2048, eUIGroup = 4096, eUIBoolGroup = 8192, eUIExpanded = 16384, eUINoCaption = 32768,
        eUIPanel = 65536, eUILeftLabel = 131072, eUIHidden = 262144,
    };
    enum EInheritType { eOverride = 0, eInherit = 1, eDeleted = 2 };
};

class FbxProperty {
public:
    FbxProperty() = default;
    explicit FbxProperty(FbxPropertyData* data) : data_(data) {}

    // Creates a child property of the object's root property (or of a
    // parent property); with the check flag an existing one of that name is
    // answered instead, and was_found tells which happened.
    static FbxProperty Create(FbxObject* object, const FbxDataType& type, const char* name, const char* label = "",
                              bool check_for_existing = true, bool* was_found = nullptr);
    static FbxProperty Create(const FbxProperty& parent, const FbxDataType& type, const char* name,
                              const char* label = "", bool check_for_existing = true, bool* was_found = nullptr);
    void Destroy();
    void DestroyChildren();
    void DestroyRecursively();

    bool IsValid() const { return data_ != nullptr; }
    bool IsRoot() const;
    FbxPropertyData* Data() const { return data_; }
    FbxString GetName() const;
    FbxString GetHierarchicalName() const;
    const char* GetLabel() const;
    void SetLabel(const char* label);
    FbxDataType GetPropertyDataType() const;
    FbxObject* GetFbxObject() const;
    FbxProperty GetParent() const;
    FbxProperty GetChild() const;
    FbxProperty GetSibling() const;
    int GetChildCount() const;
    FbxProperty GetChildAt(int i) const;
    FbxProperty Find(const char* name, bool case_sensitive = true) const;
    FbxProperty FindWithType(const char* name, const FbxDataType& type, bool case_sensitive = true) const;
    // Depth-first walk below this property.
    FbxProperty GetFirstDescendent() const;
    FbxProperty GetNextDescendent(const FbxProperty& current) const;
    FbxProperty FindHierarchical(const char* path, const char* separator = "|") const;

    bool ModifyFlag(int flags, bool on);
    bool GetFlag(int flag) const;
    int GetFlags() const;
    // eOverride when every bit of `flags` is set or cleared on this
    // property itself, eInherit when any comes from the class (or the
    // object this one is an instance of); eInherit for no bits.
    int GetFlagInheritType(int flags) const;
    int GetUserTag() const;
    void SetUserTag(int tag);
    bool SetValueInheritType(int type);
    int GetValueInheritType() const;

    // Typed value access with conversion; false for an invalid property or an
    // unsupported conversion. Set with the equality check stores nothing (and
    // sends nothing) when the value held is equal.
    bool Get(void* value, EFbxType type) const;
    // The value converted to the property's type, with the owner's set-request
    // and set notifications. An object reference (type eFbxReference, value
    // an FbxObject* const*) on a reference property: when the owner allows
    // the set, every source is disconnected and the object (none for null)
    // connected; the set notification follows a connection that took.
    bool Set(const void* value, EFbxType type, bool check_value_equality = true);
    // The second property's value, read in the first one's data type, is
    // the first one's value; false when either is invalid or the second
    // does not convert.
    static bool HasSameValue(const FbxProperty& first, const FbxProperty& second);
    template <class T> T Get() const;
    template <class T> bool Set(const T& value, bool check_value_equality = true);
    const FbxValue* RawValue() const;
    // Both properties hold a value and the other's, read as this one's
    // value type, equals this one's.
    bool ValueEquals(const FbxProperty& other) const;
    bool NotifySetRequest();
    bool NotifySet();
    bool NotifyGet() const;

    // Enumerations: items in order.
    int AddEnumValue(const char* name);
    int GetEnumCount() const;
    const char* GetEnumValue(int index) const;
    int FindEnumValue(const char* name) const;
    void ClearEnumList();

    bool SetMinLimit(double min);
    bool SetMaxLimit(double max);
    bool SetLimits(double min, double max);
    bool HasMinLimit() const;
    bool HasMaxLimit() const;
    double GetMinLimit() const;
    double GetMaxLimit() const;

    // Object connections (through the objects' root properties).
    bool ConnectSrcObject(FbxObject* object, int type = 0);
    bool DisconnectSrcObject(FbxObject* object);
    bool DisconnectAllSrcObject();
    bool DisconnectAllSrcObject(const FbxCriteria& criteria);
    bool IsConnectedSrcObject(const FbxObject* object) const;
    int GetSrcObjectCount() const;
    int GetSrcObjectCount(const FbxCriteria& criteria) const;
    FbxObject* GetSrcObject(int index = 0) const;
    FbxObject* GetSrcObject(const FbxCriteria& criteria, int index = 0) const;
    FbxObject* FindSrcObject(const FbxCriteria& criteria, const char* name, int start = 0) const;
    bool ConnectDstObject(FbxObject* object, int type = 0);
    bool DisconnectDstObject(FbxObject* object);
    bool IsConnectedDstObject(const FbxObject* object) const;
    int GetDstObjectCount() const;
    int GetDstObjectCount(const FbxCriteria& criteria) const;
    FbxObject* GetDstObject(int index = 0) const;
    FbxObject* GetDstObject(const FbxCriteria& criteria, int index = 0) const;
    // Property-to-property connections.
    bool ConnectSrcProperty(const FbxProperty& property);
    bool DisconnectSrcProperty(const FbxProperty& property);
    bool ConnectDstProperty(const FbxProperty& property);
    bool DisconnectDstProperty(const FbxProperty& property);
    int GetSrcPropertyCount() const;
    FbxProperty GetSrcProperty(int index = 0) const;
    int GetDstPropertyCount() const;
    FbxProperty GetDstProperty(int index = 0) const;
    FbxConnectionPoint* GetConnectionPoint() const;

    // The curve node that animates the property in a layer; with create, one
    // is made when the property is animatable and the layer in a scene.
    FbxAnimCurveNode* GetCurveNode(FbxAnimLayer* layer, bool create = false);
    // In every layer of the scene where the source has a curve node, the
    // source's curves animate this property too: each is connected to the
    // same channel of this property's curve node there (made when missing).
    // The curves are shared, not copied. Answers the curve nodes made.
    std::vector<FbxAnimCurveNode*> CopyAnimation(FbxProperty source, FbxScene* scene);

    friend bool operator==(const FbxProperty& a, const FbxProperty& b) { return a.data_ == b.data_; }
    friend bool operator!=(const FbxProperty& a, const FbxProperty& b) { return a.data_ != b.data_; }

private:
    FbxPropertyData* data_ = nullptr;
};

template <class T> struct FbxTypeOf;
template <> struct FbxTypeOf<bool> { static constexpr EFbxType value = eFbxBool; };
template <> struct FbxTypeOf<int> { static constexpr EFbxType value = eFbxInt; };
template <> struct FbxTypeOf<unsigned char> { static constexpr EFbxType value = eFbxUChar; };
template <> struct FbxTypeOf<int64_t> { static constexpr EFbxType value = eFbxLongLong; };
template <> struct FbxTypeOf<float> { static constexpr EFbxType value = eFbxFloat; };
template <> struct FbxTypeOf<double> { static constexpr EFbxType value = eFbxDouble; };
template <> struct FbxTypeOf<FbxDouble3> { static constexpr EFbxType value = eFbxDouble3; };
template <> struct FbxTypeOf<FbxVector4> { static constexpr EFbxType value = eFbxDouble4; };
template <> struct FbxTypeOf<FbxAMatrix> { static constexpr EFbxType value = eFbxDouble4x4; };
template <> struct FbxTypeOf<FbxString> { static constexpr EFbxType value = eFbxString; };
template <> struct FbxTypeOf<FbxTime> { static constexpr EFbxType value = eFbxTime; };
template <> struct FbxTypeOf<FbxDistance> { static constexpr EFbxType value = eFbxDistance; };

template <class T> T FbxProperty::Get() const {
    T v{};
    Get(&v, FbxTypeOf<T>::value);
    return v;
}
template <class T> bool FbxProperty::Set(const T& value, bool check) {
    if constexpr (std::is_convertible_v<T, const FbxObject*>) {
        // An object reference: the object becomes the property's one source.
        FbxObject* const object = const_cast<FbxObject*>(static_cast<const FbxObject*>(value));
        return Set(&object, eFbxReference, check);
    } else {
        return Set(&value, FbxTypeOf<T>::value, check);
    }
}

// A property handle typed by its value; objects declare their class
// properties with it.
template <class T> class FbxPropertyT : public FbxProperty {
public:
    FbxPropertyT() = default;
    FbxPropertyT(const FbxProperty& p) : FbxProperty(p) {}
    FbxPropertyT& operator=(const FbxProperty& p) { FbxProperty::operator=(p); return *this; }
    T Get() const { return FbxProperty::Get<T>(); }
    bool Set(const T& value) { return FbxProperty::Set<T>(value); }
};

using FbxPropertyBool = FbxPropertyT<bool>;
using FbxPropertyInt = FbxPropertyT<int>;
using FbxPropertyDouble = FbxPropertyT<double>;
using FbxPropertyDouble3 = FbxPropertyT<FbxDouble3>;
using FbxPropertyString = FbxPropertyT<FbxString>;
using FbxPropertyEnum = FbxPropertyT<int>;
using FbxPropertyTime = FbxPropertyT<FbxTime>;

// ---------------------------------------------------------------------------
// FbxObject

#define FBXSDK_OBJECT_DECLARE(Class, Parent)                                              \
public:                                                                                   \
    using ParentClass = Parent;                                                           \
    static ::fbxsdk::FbxClassId ClassId;                                                  \
    static Class* Create(::fbxsdk::FbxManager* manager, const char* name);                \
    static Class* Create(::fbxsdk::FbxObject* container, const char* name);               \
    ::fbxsdk::FbxClassId GetClassId() const override { return RuntimeClassOr(ClassId); }  \
    static ::fbxsdk::FbxObject* Allocate(::fbxsdk::FbxManager& manager, const char* name, \
                                         const ::fbxsdk::FbxObject* from);                \
                                                                                          \
protected:                                                                                \
    Class(::fbxsdk::FbxManager& manager, const char* name) : Parent(manager, name) {}     \
                                                                                          \
private:

#define FBXSDK_OBJECT_IMPLEMENT(Class)                                                                                \
    ::fbxsdk::FbxClassId Class::ClassId;                                                                              \
    Class* Class::Create(::fbxsdk::FbxManager* manager, const char* name) {                                           \
        return manager ? static_cast<Class*>(manager->CreateNewObjectFromClassId(ClassId, name)) : nullptr;           \
    }                                                                                                                 \
    Class* Class::Create(::fbxsdk::FbxObject* container, const char* name) {                                          \
        if (!container || !container->GetFbxManager()) return nullptr;                                                \
        return static_cast<Class*>(container->GetFbxManager()->CreateNewObjectFromClassId(ClassId, name, container)); \
    }                                                                                                                 \
    ::fbxsdk::FbxObject* Class::Allocate(::fbxsdk::FbxManager& manager, const char* name,                             \
                                         const ::fbxsdk::FbxObject* from) {                                           \
        Class* object = new Class(manager, name);                                                                     \
        object->BeginConstruction(from);                                                                              \
        object->Construct(from);                                                                                      \
        object->FinishConstruction();                                                                                 \
        return object;                                                                                                \
    }

class FbxObject {
public:
    enum EObjectFlag { eNone = 0, eInitialized = 1, eSystem = 2, eSavable = 4, eSelected = 8, eHidden = 16, eContentLoaded = 32 };
    enum ECloneType { eDeepClone, eReferenceClone };
    enum EPropertyNotifyType { ePropertySetRequest = 0, ePropertySet = 1, ePropertyGet = 2 };

    static FbxClassId ClassId;
    static FbxObject* Create(FbxManager* manager, const char* name);
    static FbxObject* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    virtual ~FbxObject();
    virtual FbxClassId GetClassId() const { return RuntimeClassOr(ClassId); }
    // The class the object was made as at run time (a class registered
    // under another type name), else its own class.
    FbxClassId GetRuntimeClassId() const { return RuntimeClassOr(GetClassId()); }
    virtual FbxObject& Copy(const FbxObject& object);
    // A new object of this class in the container with this one's data.
    // Classes that own sub-objects clone them too and, when a clone set is
    // given, record each sub-object there with its clone.
    virtual FbxObject* Clone(ECloneType type = eDeepClone, FbxObject* container = nullptr,
                             FbxCloneSet* clone_set = nullptr) const;
    // Gives back the room the object's arrays hold beyond their content.
    virtual void Compact() {}
    virtual void SetSelected(bool selected) { SetObjectFlags(eSelected, selected); }
    virtual void Construct(const FbxObject* from);
    virtual void ConstructProperties(bool force_set);
    virtual void Destruct(bool recursive);
    virtual const char* GetTypeName() const;
    virtual FbxStringList GetTypeFlags() const { return FbxStringList(); }
    // Places the object in the document, and with it each of its sources
    // that is in none; null takes it out of its document.
    virtual void SetDocument(FbxDocument* document);
    virtual bool ConnectNotify(const FbxConnectEvent& event);
    // A connection point of the object asks whether the object is moving a
    // connection between the two points; no object here does.
    virtual bool IsInReplace(const FbxConnectionPoint*, const FbxConnectionPoint*) const { return false; }
    // Told once a connection of one of its points is gone for good (not
    // moved): after the disconnected events of both ends.
    virtual void AfterDisconnectNotify(const FbxConnectionPoint*, const FbxConnectionPoint*) {}
    virtual bool PropertyNotify(EPropertyNotifyType type, FbxProperty& property);

    // Ends the object: disconnects it, runs the destruction and frees it.
    void Destroy(bool recursive = false);

    bool Is(const FbxClassId& class_id) const { return GetClassId().Is(class_id); }
    template <class T> bool Is() const { return Is(T::ClassId); }
    bool IsCopyCompatible(const FbxObject& other) const { return &other != this && other.GetClassId() == GetClassId(); }
    // Whether the other object is this one's twin: the same class and name,
    // and every property with the same value and the same sources.
    bool Compare(const FbxObject* other) const;
    FbxManager* GetFbxManager() const { return manager_; }
    FbxDocument* GetDocument() const;
    FbxScene* GetScene() const;
    uint64_t GetUniqueID() const { return unique_id_; }
    // Pointers a caller keeps on the object under ids of its own (null
    // clears one); the object neither owns nor frees them.
    void SetUserDataPointer(uint64_t id, void* data) {
        std::erase_if(user_data_, [id](const auto& e) { return e.first == id; });
        if (data) user_data_.emplace_back(id, data);
    }
    void* GetUserDataPointer(uint64_t id) const {
        for (const auto& [key, data] : user_data_)
            if (key == id) return data;
        return nullptr;
    }

    const char* GetName() const { return name_.GetCurrentName(); }
    FbxString GetNameWithoutNameSpacePrefix() const;
    FbxString GetNameOnly() const { return GetNameWithoutNameSpacePrefix(); }
    FbxString GetNameAsString() const { return name_.GetCurrentName(); }
    void SetName(const char* name) { name_.SetCurrentName(name); }
    const char* GetInitialName() const { return name_.GetInitialName(); }
    // Sets the initial name and the current name.
    void SetInitialName(const char* name) { name_.SetInitialName(name); }
    const char* GetNameSpace() const { return name_.GetNameSpace(); }
    void SetNameSpace(const char* name_space) { name_.SetNameSpace(name_space); }
    // The name space cut at the separator, innermost part first.
    FbxArray<FbxString> GetNameSpaceArray(char separator) const { return name_.GetNameSpaceArray(separator); }
    // The name with the class's prefix ("Model::Name").
    FbxString GetNameWithNameSpacePrefix() const;
    // The name as a connection names it: anything up to and including its
    // first "::" dropped, then the prefix put in front; an empty name (or
    // one that is nothing but a prefix) gives the empty text.
    static FbxString ConnectionNamePrefix(const char* prefix, const char* name);

    void SetObjectFlags(int flags, bool on) { flags_ = on ? (flags_ | flags) : (flags_ & ~flags); }
    bool GetObjectFlags(int flags) const { return (flags_ & flags) != 0; }
    int GetAllObjectFlags() const { return flags_; }
    bool GetSelected() const { return GetObjectFlags(eSelected); }

    // An object holds its content from creation until its document's
    // peripheral unloads it. Load and unload answer 2 when there is nothing
    // to do, 1 when done and 0 when the peripheral could not (or there is
    // none).
    bool ContentIsLoaded() const { return GetObjectFlags(eContentLoaded); }
    int ContentLoad();
    int ContentUnload();
    // The peripheral of the object's document; a document holds its own.
    virtual FbxPeripheral* GetPeripheral() const;

    FbxProperty RootProperty;
    FbxProperty GetFirstProperty() const { return RootProperty.GetFirstDescendent(); }
    FbxProperty GetNextProperty(const FbxProperty& p) const { return RootProperty.GetNextDescendent(p); }
    FbxProperty FindProperty(const char* name, bool case_sensitive = true) const { return RootProperty.Find(name, case_sensitive); }
    FbxProperty FindPropertyHierarchical(const char* path) const { return RootProperty.FindHierarchical(path); }
    FbxProperty GetClassRootProperty() const { return RootProperty; }
    void ResetProperties();

    // Connections of the object (its root property).
    bool ConnectSrcObject(FbxObject* o, int type = 0) { return RootProperty.ConnectSrcObject(o, type); }
    // The same through a plain call, for callers that hold the source as a
    // plain object pointer of any class (no connection type).
    bool ConnectSrcObjectThunk(FbxObject* o) { return ConnectSrcObject(o); }
    bool DisconnectSrcObject(FbxObject* o) { return RootProperty.DisconnectSrcObject(o); }
    bool DisconnectAllSrcObject() { return RootProperty.DisconnectAllSrcObject(); }
    bool DisconnectAllSrcObject(const FbxCriteria& c) { return RootProperty.DisconnectAllSrcObject(c); }
    bool IsConnectedSrcObject(const FbxObject* o) const { return RootProperty.IsConnectedSrcObject(o); }
    int GetSrcObjectCount() const { return RootProperty.GetSrcObjectCount(); }
    int GetSrcObjectCount(const FbxCriteria& c) const { return RootProperty.GetSrcObjectCount(c); }
    FbxObject* GetSrcObject(int i = 0) const { return RootProperty.GetSrcObject(i); }
    FbxObject* GetSrcObject(const FbxCriteria& c, int i = 0) const { return RootProperty.GetSrcObject(c, i); }
    bool ConnectDstObject(FbxObject* o, int type = 0) { return RootProperty.ConnectDstObject(o, type); }
    bool DisconnectDstObject(FbxObject* o) { return RootProperty.DisconnectDstObject(o); }
    bool DisconnectAllDstObject();
    bool IsConnectedDstObject(const FbxObject* o) const { return RootProperty.IsConnectedDstObject(o); }
    int GetDstObjectCount() const { return RootProperty.GetDstObjectCount(); }
    int GetDstObjectCount(const FbxCriteria& c) const { return RootProperty.GetDstObjectCount(c); }
    FbxObject* GetDstObject(int i = 0) const { return RootProperty.GetDstObject(i); }
    FbxObject* GetDstObject(const FbxCriteria& c, int i = 0) const { return RootProperty.GetDstObject(c, i); }
    template <class T> int GetSrcObjectCount() const { return GetSrcObjectCount(FbxCriteria::ObjectType(T::ClassId)); }
    template <class T> T* GetSrcObject(int i = 0) const {
        return static_cast<T*>(GetSrcObject(FbxCriteria::ObjectType(T::ClassId), i));
    }
    template <class T> int GetDstObjectCount() const { return GetDstObjectCount(FbxCriteria::ObjectType(T::ClassId)); }
    template <class T> T* GetDstObject(int i = 0) const {
        return static_cast<T*>(GetDstObject(FbxCriteria::ObjectType(T::ClassId), i));
    }
    int GetSrcPropertyCount() const { return RootProperty.GetSrcPropertyCount(); }
    int GetDstPropertyCount() const { return RootProperty.GetDstPropertyCount(); }
    // Source objects of one class, derived classes included (normally
    // asked of a scene or a document).
    int GetAnimCurveCount() const;
    int GetAnimCurveNodeCount() const;
    int GetAudioCount() const;
    int GetBlendShapeCount() const;
    int GetCacheCount() const;
    int GetCachedEffectCount() const;
    int GetConstraintCount() const;
    int GetLightCount() const;
    int GetLineCount() const;
    int GetMarkerCount() const;
    int GetProceduralTextureCount() const;
    // Whether the object is a node (of the node class or one derived).
    bool IsNode() const;

    // The object this one is an instance of (a reference clone, or an object
    // a file names as "ReferenceTo" another), or null. The link ends when
    // either object goes; false, with nothing changed, when the link would
    // make a loop.
    FbxObject* GetReferenceTo() const { return reference_to_; }
    bool SetReferenceTo(FbxObject* object);
    // The objects that are instances of this one, in the order they became so.
    int GetReferencedByCount() const { return (int)referenced_by_.size(); }
    FbxObject* GetReferencedBy(int i) const {
        return i >= 0 && i < GetReferencedByCount() ? referenced_by_[(size_t)i] : nullptr;
    }

    // Sends a message to the manager's emitter; without a manager the
    // message is dropped.
    void EmitMessage(class FbxMessage* message) const;
    // The text through the manager's catalogues, else the fallback (or the text).
    virtual const char* Localize(const char* text, const char* fallback = nullptr) const;

protected:
    FbxObject(FbxManager& manager, const char* name);
    FbxClassId RuntimeClassOr(const FbxClassId& own) const { return runtime_class_.IsValid() ? runtime_class_ : own; }
    // Around Construct: the object's page becomes an instance of its class
    // page (or, for the first object of the class, fills it at the end), and
    // the object is marked initialised.
    void BeginConstruction(const FbxObject* from);
    void FinishConstruction();

private:
    friend class FbxManager;
    // The class an object answers when it was made for a class registered
    // at run time on the allocator of one of its bases.
    FbxClassId runtime_class_;
    FbxManager* manager_;
    FbxName name_;
    uint64_t unique_id_;
    int flags_ = eContentLoaded;
    std::unique_ptr<FbxObjectPropertyStore> properties_;
    std::unique_ptr<FbxPropertyData> root_;
    // The object's place in its manager's list, -1 while not listed.
    int manager_place_ = -1;
    FbxObject* reference_to_ = nullptr;
    std::vector<FbxObject*> referenced_by_;
    std::vector<std::pair<uint64_t, void*>> user_data_;
    // Ends both directions of the instance links (at destruction).
    void UnlinkReferences();
};

// Adds to the set every object that feeds the object through its
// properties (as a source object, or as the owner of a source property
// whose root the criteria accept), and theirs in turn, to the depth (1: the
// direct sources only). Answers how many objects were added; 0 for no
// object or a depth outside 1 to 255. Each object is visited once per set.
int CollectConnectedObjects(std::set<FbxObject*>& set, const FbxObject* object, const FbxCriteria& criteria, int depth);

template <class T> T* FbxCast(FbxObject* object) {
    return object && object->Is(T::ClassId) ? static_cast<T*>(object) : nullptr;
}
template <class T> const T* FbxCast(const FbxObject* object) {
    return object && object->Is(T::ClassId) ? static_cast<const T*>(object) : nullptr;
}

// ---------------------------------------------------------------------------
// FbxManager

class FbxManager {
public:
    static FbxManager* Create();
    void Destroy();
    FbxManager(const FbxManager&) = delete;
    FbxManager& operator=(const FbxManager&) = delete;

    // Registers a class (idempotent by name) and answers its id. A class
    // without allocator cannot be created by itself. The class records are
    // shared by the managers of every thread: with store given, the id is
    // also written there under the registry's lock, and only when it
    // changes, so that managers made at once on two threads do not race
    // on a class's static id.
    FbxClassId RegisterFbxClass(const char* name, const FbxClassId& parent, FbxObjectAllocator allocator = nullptr,
                                const char* fbx_type = nullptr, const char* fbx_sub_type = nullptr,
                                FbxClassId* store = nullptr);
    template <class T> FbxClassId RegisterFbxClass(const char* name, const char* fbx_type = nullptr,
                                                   const char* fbx_sub_type = nullptr) {
        return RegisterFbxClass(name, T::ParentClass::ClassId, &T::Allocate, fbx_type, fbx_sub_type, &T::ClassId);
    }
    FbxClassId FindClass(const char* name) const;
    FbxClassId FindFbxFileClass(const char* fbx_type, const char* fbx_sub_type) const;
    int GetClassCount() const { return (int)classes_.size(); }
    // The registered classes in registration order; an invalid id out of
    // range.
    FbxClassId GetClassAt(int i) const {
        return i >= 0 && i < GetClassCount() ? FbxClassId(classes_[(size_t)i]) : FbxClassId();
    }

    FbxObject* CreateNewObjectFromClassId(const FbxClassId& class_id, const char* name,
                                          FbxObject* container = nullptr, const FbxObject* clone_from = nullptr);
    int GetObjectCount() const { return object_count_; }
    // The objects in registration order; null for an index out of range.
    FbxObject* GetObject(int i) const;
    int GetDocumentCount() const { return (int)documents_.size(); }
    FbxDocument* GetDocument(int i) const { return i >= 0 && i < GetDocumentCount() ? documents_[i] : nullptr; }
    // The scene references the readers met, in the order met. They stay
    // objects of the document that read them; one destroyed leaves the list.
    // Adding one already listed, or null, answers false.
    bool AddSceneReference(FbxSceneReference* reference);
    bool RemoveSceneReference(FbxSceneReference* reference);
    int GetSceneReferenceCount() const { return (int)scene_references_.size(); }
    FbxSceneReference* GetSceneReference(int i) const {
        return i >= 0 && i < GetSceneReferenceCount() ? scene_references_[(size_t)i].second : nullptr;
    }
    // Removes an object from the manager's lists without destroying it.
    void UnregisterObject(FbxObject* object);
    // Lists an object at the end; one listed already stays where it is.
    void RegisterObject(FbxObject* object);

    FbxMessageEmitter& GetMessageEmitter();
    // The handlers of the events readers and writers send about the
    // documents they read and write.
    FbxEmitter& GetEventEmitter();
    // The manager's own evaluator ("FbxSdkDefaultEvaluator"), made on first
    // use; a scene's clear resets it.
    class FbxAnimEvaluator* GetDefaultAnimationEvaluator();
    bool HasDefaultAnimationEvaluator() const;
    // The manager's reader and writer plug-ins.
    FbxIOPluginRegistry* GetIOPluginRegistry();
    // The IO settings the manager's own reads use (a file an archive holds
    // is read with them); none until a caller gives some. The caller keeps
    // them alive while the manager holds them.
    virtual FbxIOSettings* GetIOSettings() const { return io_settings_; }
    virtual void SetIOSettings(FbxIOSettings* settings) { io_settings_ = settings; }
    // The resolver of external file references, with its search projects.
    FbxXRefResolver& GetXRefResolver();
    // True while a manager destroys its objects.
    static bool IsDestroying();
    // Plug-ins in registration order, owned by the manager, which unloads
    // and deletes them before anything else when it goes.
    void RegisterPlugIn(std::unique_ptr<FbxPlugIn> plugin);
    int GetPlugInCount() const { return (int)plugins_.size(); }
    FbxPlugIn* GetPlugIn(int i) const;
    // The first plug-in of exactly that name and version, or null.
    FbxPlugIn* FindPlugIn(const char* name, const char* version) const;

    // Where readers and writers report what a user should know (null when
    // none).
    class FbxUserNotification* GetUserNotification() const {
        return user_notification_.get();
    }
    // The manager keeps the notification it is given and, when it ends,
    // resets and destroys it; one given before goes back to its giver
    // (neither reset nor destroyed).
    void SetUserNotification(class FbxUserNotification* notification);

private:
    void UnloadPlugIns();
    std::vector<std::unique_ptr<FbxPlugIn>> plugins_;
    FbxManager();
    virtual ~FbxManager();
    void RegisterCoreClasses();
    std::vector<FbxClassInfo*> classes_;
    // The objects at the places they were registered at: each object knows
    // its place, so that taking one out costs the same wherever it is. A
    // place left empty is closed up at the next look-up by index (the
    // places move then); the list never ends in an empty place.
    void CloseUpObjects() const;
    mutable std::vector<FbxObject*> objects_;
    int object_count_ = 0;
    std::vector<FbxDocument*> documents_;
    // Each as the object it is and as its class.
    std::vector<std::pair<FbxObject*, FbxSceneReference*>> scene_references_;
    std::unique_ptr<FbxMessageEmitter> emitter_;
    std::unique_ptr<FbxEmitter> events_;
    std::unique_ptr<FbxIOPluginRegistry> io_registry_;
    FbxIOSettings* io_settings_ = nullptr;
    std::unique_ptr<FbxXRefResolver> xref_resolver_;
    class FbxAnimEvaluator* default_evaluator_ = nullptr;
    std::unique_ptr<class FbxUserNotification> user_notification_;
};

}  // namespace fbxsdk
