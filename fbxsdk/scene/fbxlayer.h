#pragma once
// Per-vertex and per-polygon data of geometry: the typed item arrays with
// their lock protocol, the layer elements with their mapping and reference
// modes, the layers that give each element its role, and the layer
// container (the geometry base) that owns them.
#include <cstdint>
#include <type_traits>
#include <vector>

#include "fbxsdk/core/fbxobject.h"
#include "fbxsdk/scene/fbxnode.h"

namespace fbxsdk {

class FbxLayerContainer;
class FbxLayerElementArrayHooks;
class FbxLayerElementUserData;
class FbxStream;
class FbxTexture;

class FbxVector2 {
public:
    double mData[2];
    FbxVector2() : mData{0, 0} {}
    FbxVector2(double x, double y) : mData{x, y} {}
    double& operator[](int i) { return mData[i]; }
    double operator[](int i) const { return mData[i]; }
    friend bool operator==(const FbxVector2& a, const FbxVector2& b) { return a.mData[0] == b.mData[0] && a.mData[1] == b.mData[1]; }
};

class FbxLayerElementArray {
public:
    enum EStatus { Ok = 0, TypeMismatch, CopyBackFailed, NoData, LockConflict, NoWriteLock, NoReadLock, NotOwned, AccessModeConflict };
    enum ELockMode { eReadLock = 1, eWriteLock = 2, eReadWriteLock = 3 };
    using ArrayStatus = EStatus;

    explicit FbxLayerElementArray(EFbxType data_type);
    virtual ~FbxLayerElementArray();
    FbxLayerElementArray(const FbxLayerElementArray&) = delete;
    FbxLayerElementArray& operator=(const FbxLayerElementArray&) = delete;

    virtual void* LockItems(int lock_mode, EFbxType type = eFbxUndefined);
    virtual void ReleaseItems(void** items, EFbxType type = eFbxUndefined);
    virtual size_t GetAccessStride() const { return access_stride_; }

    EFbxType GetDataType() const { return type_; }
    int GetStatus() const { return status_; }
    void ClearStatus() { status_ = Ok; }
    int ReadLock();
    int ReadUnlock();
    bool WriteLock();
    void WriteUnlock();
    bool IsWriteLocked() const { return write_locked_; }
    int GetReadLockCount() const { return read_locks_; }

    int GetCount();
    bool GetAt(int index, void** item, EFbxType type = eFbxUndefined);
    void SetAt(int index, void** item, EFbxType type = eFbxUndefined);
    int InsertAt(int index, void** item, EFbxType type = eFbxUndefined);
    // GetAt and SetAt of the last item (index -1 when there is none).
    void GetLast(void** item, EFbxType type = eFbxUndefined) { GetAt(count_ - 1, item, type); }
    void SetLast(void** item, EFbxType type = eFbxUndefined) { SetAt(count_ - 1, item, type); }
    int Add(void** item, EFbxType type = eFbxUndefined) { return InsertAt(count_, item, type); }
    void RemoveAt(int index, void** item, EFbxType type = eFbxUndefined);
    int Find(void** item, EFbxType type = eFbxUndefined) { return FindAfter(-1, item, type); }
    int FindAfter(int after, void** item, EFbxType type = eFbxUndefined);
    void* GetItemReference(int index, EFbxType type = eFbxUndefined);
    // The address of the item, given only while the array is write-locked
    // (null and NoWriteLock otherwise).
    void GetReferenceTo(int index, void** out, EFbxType type = eFbxUndefined);
    bool AddMultiple(int n, bool no_zero_fill = false);
    bool Resize(int n, bool no_zero_fill = false);
    bool SetCount(int n, bool no_zero_fill = false);
    void Clear();
    void CopyFrom(FbxLayerElementArray& source);
    // The items as a plain array (FbxVector4, FbxColor or FbxVector2); the
    // status tells a data type that is not the item type's.
    template <class T> void CopyTo(FbxArray<T>& destination);
    // Capacity in items (a multiple of four).
    int GetCapacity() const { return blocks_ * 4; }
    size_t GetStride() const { return stride_; }
    // What runs around the locks (taken over; null for none): the direct
    // array of a material element mirrors the materials of a node of its
    // owner, found by its place among the owner's nodes.
    void SetImplementation(FbxLayerElementArrayHooks* hooks);
    void SetMirrorOwner(FbxLayerContainer* owner, int instance);

protected:
    friend class FbxLayerElementArrayHooks;
    FbxLayerElementArrayHooks* hooks_ = nullptr;
    bool Realloc(int blocks);
    // A write lock that leaves as many zero items as the array held.
    bool DiscardingWriteLock();
    bool ConvertItems(EFbxType type, void** out, size_t* stride);
    EFbxType type_;
    int status_ = Ok;
    int read_locks_ = 0;
    bool write_locked_ = false;
    size_t stride_;
    size_t access_stride_;
    int access_mode_ = 0;
    int count_ = 0;
    int blocks_ = 0;
    uint8_t* items_ = nullptr;
    std::vector<void*> converted_;
    std::vector<EFbxType> converted_types_;
};

template <class T> struct FbxLayerItemType;
template <> struct FbxLayerItemType<int> { static constexpr EFbxType value = eFbxInt; };
template <> struct FbxLayerItemType<bool> { static constexpr EFbxType value = eFbxBool; };
template <> struct FbxLayerItemType<double> { static constexpr EFbxType value = eFbxDouble; };
template <> struct FbxLayerItemType<FbxVector2> { static constexpr EFbxType value = eFbxDouble2; };
template <> struct FbxLayerItemType<FbxVector4> { static constexpr EFbxType value = eFbxDouble4; };
template <> struct FbxLayerItemType<FbxColor> { static constexpr EFbxType value = eFbxDouble4; };
template <> struct FbxLayerItemType<FbxObject*> { static constexpr EFbxType value = eFbxReference; };

template <class T> class FbxLayerElementArrayTemplate : public FbxLayerElementArray {
public:
    FbxLayerElementArrayTemplate() : FbxLayerElementArray(FbxLayerItemType<T>::value) {}
    int Add(const T& item) { return FbxLayerElementArray::Add((void**)&item); }
    int InsertAt(int index, const T& item) { return FbxLayerElementArray::InsertAt(index, (void**)&item); }
    void SetAt(int index, const T& item) { FbxLayerElementArray::SetAt(index, (void**)&item); }
    T GetAt(int index) {
        T item{};
        FbxLayerElementArray::GetAt(index, (void**)&item);
        return item;
    }
    T operator[](int index) { return GetAt(index); }
    int Find(const T& item) { return FbxLayerElementArray::Find((void**)&item); }
    T GetLast() { return GetAt(count_ - 1); }
    void SetLast(const T& item) { SetAt(count_ - 1, item); }
    // The item in place, valid until the items move; out of range, a spare
    // item of the array (zero, a colour all ones).
    T& ItemRef(int index) {
        void* at = GetItemReference(index, FbxLayerItemType<T>::value);
        return at ? *static_cast<T*>(at) : spare_;
    }
    using FbxLayerElementArray::Add;
    using FbxLayerElementArray::GetAt;
    using FbxLayerElementArray::SetAt;
    using FbxLayerElementArray::InsertAt;
    using FbxLayerElementArray::Find;

private:
    static T Spare() {
        if constexpr (std::is_same_v<T, FbxColor>)
            return FbxColor(1, 1, 1, 1);
        else
            return T{};
    }
    T spare_ = Spare();
};

class FbxLayerElement {
public:
    enum EType {
        eUnknown, eNormal, eBiNormal, eTangent, eMaterial, ePolygonGroup, eUV, eVertexColor, eSmoothing,
        eVertexCrease, eEdgeCrease, eHole, eUserData, eVisibility, eTextureDiffuse, eTextureDiffuseFactor,
        eTextureEmissive, eTextureEmissiveFactor, eTextureAmbient, eTextureAmbientFactor, eTextureSpecular,
        eTextureSpecularFactor, eTextureShininess, eTextureNormalMap, eTextureBump, eTextureTransparency,
        eTextureTransparencyFactor, eTextureReflection, eTextureReflectionFactor, eTextureDisplacement,
        eTextureDisplacementVector, eTypeCount
    };
    // Int-based: files may carry values outside the list, which the checker reports.
    enum EMappingMode : int { eNone, eByControlPoint, eByPolygonVertex, eByPolygon, eByEdge, eAllSame };
    enum EReferenceMode : int { eDirect, eIndex, eIndexToDirect };

    virtual bool Clear() { return true; }
    virtual ~FbxLayerElement() = default;
    virtual void SetOwner(FbxLayerContainer* owner, int instance = 0);

    void SetMappingMode(EMappingMode m) { mapping_ = m; }
    EMappingMode GetMappingMode() const { return mapping_; }
    void SetReferenceMode(EReferenceMode m) { reference_ = m; }
    EReferenceMode GetReferenceMode() const { return reference_; }
    void SetName(const char* name) { name_ = name; }
    const char* GetName() const { return name_.Buffer(); }
    const char* GetDataTypeName() const { return type_name_.Buffer(); }
    void SetDataTypeName(const char* name) { type_name_ = name; }
    FbxLayerContainer* GetOwner() const { return owner_; }
    int GetReferenceCount() const { return refs_; }
    void IncRef() { refs_++; }
    // Bytes the element's items take.
    virtual int MemorySize() const { return 0; }
    // The element's content for a stream within this process: the direct
    // items, the index items, the modes and the name. Object references go
    // as zero bytes: reading keeps the element's own references when their
    // count is unchanged, and null ones otherwise. False at the first short
    // write or read, or on a record that is not an element's.
    virtual bool ContentWriteTo(FbxStream& stream) const;
    virtual bool ContentReadFrom(const FbxStream& stream);
    // Leaves the owner's list; destroyed when the last reference goes.
    void Release();
    // The file keywords of the modes.
    static const char* MappingKeyword(EMappingMode m);
    static const char* ReferenceKeyword(EReferenceMode m);
    static bool ParseMappingKeyword(const char* text, EMappingMode& m);
    static bool ParseReferenceKeyword(const char* text, EReferenceMode& m);
    // The direct-array position of an item addressed by control point,
    // polygon vertex (the running corner counter), polygon or edge, through
    // the mapping and reference modes; -1 when it has none.
    int GetDirectIndex(int control_point, int polygon_vertex, int polygon, int edge = -1);
    // The index array, whatever the item type.
    FbxLayerElementArrayTemplate<int>* IndexArray() { return Indices(); }

protected:
    FbxLayerElement() = default;
    virtual FbxLayerElementArrayTemplate<int>* Indices() { return nullptr; }
    EMappingMode mapping_ = eNone;
    EReferenceMode reference_ = eDirect;
    FbxString name_, type_name_;
    FbxLayerContainer* owner_ = nullptr;
    int refs_ = 0;
};

template <class T> class FbxLayerElementTemplate : public FbxLayerElement {
public:
    FbxLayerElementArrayTemplate<T>& GetDirectArray() { return direct_; }
    FbxLayerElementArrayTemplate<int>& GetIndexArray() { return index_; }
    bool Clear() override {
        direct_.Clear();
        const bool a = direct_.GetStatus() == FbxLayerElementArray::Ok;
        index_.Clear();
        return a || index_.GetStatus() == FbxLayerElementArray::Ok;
    }
    int MemorySize() const override {
        auto& self = const_cast<FbxLayerElementTemplate&>(*this);
        const int direct = self.direct_.GetCount(), index = self.index_.GetCount();
        return (direct > 0 ? direct * (int)sizeof(T) : 0) + (index > 0 ? index * 4 : 0);
    }
    bool ContentWriteTo(FbxStream& stream) const override;
    bool ContentReadFrom(const FbxStream& stream) override;
    // The item of a control point, polygon vertex, polygon or edge.
    bool GetValue(int control_point, int polygon_vertex, int polygon, T& out, int edge = -1) {
        const int i = GetDirectIndex(control_point, polygon_vertex, polygon, edge);
        if (i < 0 || i >= direct_.GetCount()) return false;
        out = direct_.GetAt(i);
        return true;
    }

protected:
    FbxLayerElementArrayTemplate<int>* Indices() override { return &index_; }
    FbxLayerElementArrayTemplate<T> direct_;
    FbxLayerElementArrayTemplate<int> index_;
};

#define FBX_LAYER_ELEMENT(Class, T)                                              \
    class Class : public FbxLayerElementTemplate<T> {                            \
    public:                                                                      \
        static Class* Create(FbxLayerContainer* owner, const char* name);        \
                                                                                 \
    protected:                                                                   \
        Class() = default;                                                       \
    };
FBX_LAYER_ELEMENT(FbxLayerElementNormal, FbxVector4)
FBX_LAYER_ELEMENT(FbxLayerElementBinormal, FbxVector4)
FBX_LAYER_ELEMENT(FbxLayerElementTangent, FbxVector4)
// The direct array follows the materials of a node of the owner: the
// instance is that node's place among the nodes using the geometry.
class FbxLayerElementMaterial : public FbxLayerElementTemplate<FbxObject*> {
public:
    static FbxLayerElementMaterial* Create(FbxLayerContainer* owner, const char* name);
    void SetOwner(FbxLayerContainer* owner, int instance = 0) override;
    virtual void SetInstance(int instance) { SetOwner(owner_, instance); }

protected:
    FbxLayerElementMaterial();
};
FBX_LAYER_ELEMENT(FbxLayerElementPolygonGroup, int)
class FbxLayerElementUV : public FbxLayerElementTemplate<FbxVector2> {
public:
    static FbxLayerElementUV* Create(FbxLayerContainer* owner, const char* name);
    // Takes the arrays the source's reference mode uses (direct, index or
    // both), then its mapping and reference modes; the name stays.
    FbxLayerElementUV& operator=(FbxLayerElementUV& source);

protected:
    FbxLayerElementUV() = default;
};
FBX_LAYER_ELEMENT(FbxLayerElementVertexColor, FbxColor)
FBX_LAYER_ELEMENT(FbxLayerElementSmoothing, int)
FBX_LAYER_ELEMENT(FbxLayerElementCrease, double)
FBX_LAYER_ELEMENT(FbxLayerElementHole, bool)
FBX_LAYER_ELEMENT(FbxLayerElementVisibility, bool)
#undef FBX_LAYER_ELEMENT

class FbxLayerElementTexture : public FbxLayerElementTemplate<FbxObject*> {
public:
    // Int-based: files give modes past these (normal 5 to max blend 31).
    enum EBlendMode : int { eTranslucent, eAdd, eModulate, eModulate2, eOver };
    static FbxLayerElementTexture* Create(FbxLayerContainer* owner, const char* name);
    void SetBlendMode(EBlendMode m) { blend_ = m; }
    EBlendMode GetBlendMode() const { return blend_; }
    void SetAlpha(double a) { alpha_ = a < 0 ? 0 : a > 1 ? 1 : a; }
    double GetAlpha() const { return alpha_; }
    int MemorySize() const override { return FbxLayerElementTemplate<FbxObject*>::MemorySize() + 12; }

protected:
    FbxLayerElementTexture() = default;
    EBlendMode blend_ = eTranslucent;
    double alpha_ = 1.0;
};

class FbxLayer {
public:
    explicit FbxLayer(FbxLayerContainer& owner) : owner_(owner) {}
    // The elements stay with the container.
    virtual ~FbxLayer() = default;
    FbxLayer(const FbxLayer&) = delete;
    FbxLayer& operator=(const FbxLayer& other) {
        CopyFrom(other);
        return *this;
    }
    FbxLayerElement* GetLayerElementOfType(FbxLayerElement::EType type, bool uv_set = false) const;
    FbxLayerElement* CreateLayerElementOfType(FbxLayerElement::EType type, bool uv_set = false);
    void SetLayerElementOfType(FbxLayerElement* element, FbxLayerElement::EType type, bool uv_set = false);
#define FBX_LAYER_SLOT(Name, Class, Type)                                      \
    Class* Get##Name() const { return (Class*)slots_[FbxLayerElement::Type]; } \
    void Set##Name(Class* e) { slots_[FbxLayerElement::Type] = e; }
    FBX_LAYER_SLOT(Normals, FbxLayerElementNormal, eNormal)
    FBX_LAYER_SLOT(Binormals, FbxLayerElementBinormal, eBiNormal)
    FBX_LAYER_SLOT(Tangents, FbxLayerElementTangent, eTangent)
    FBX_LAYER_SLOT(Materials, FbxLayerElementMaterial, eMaterial)
    FBX_LAYER_SLOT(PolygonGroups, FbxLayerElementPolygonGroup, ePolygonGroup)
    FBX_LAYER_SLOT(VertexColors, FbxLayerElementVertexColor, eVertexColor)
    FBX_LAYER_SLOT(Smoothing, FbxLayerElementSmoothing, eSmoothing)
    FBX_LAYER_SLOT(VertexCrease, FbxLayerElementCrease, eVertexCrease)
    FBX_LAYER_SLOT(EdgeCrease, FbxLayerElementCrease, eEdgeCrease)
    FBX_LAYER_SLOT(Hole, FbxLayerElementHole, eHole)
    FBX_LAYER_SLOT(Visibility, FbxLayerElementVisibility, eVisibility)
#undef FBX_LAYER_SLOT
    FbxLayerElementUserData* GetUserData() const;
    void SetUserData(FbxLayerElementUserData* e);
    // The UV set of a texture channel; setting the diffuse one also sets
    // the plain UV slot.
    FbxLayerElementUV* GetUVs(FbxLayerElement::EType channel = FbxLayerElement::eTextureDiffuse) const;
    void SetUVs(FbxLayerElementUV* e, FbxLayerElement::EType channel = FbxLayerElement::eTextureDiffuse);
    // Channels with a UV set, and those channels in ascending order.
    int GetUVSetCount() const;
    FbxArray<int> GetUVSetChannels() const;
    FbxLayerElementTexture* GetTextures(FbxLayerElement::EType channel) const;
    // Takes a reference on the element and gives it the channel's data type.
    void SetTextures(FbxLayerElement::EType channel, FbxLayerElementTexture* e);
    // Empties and releases every element the layer holds.
    void Clear();
    // Replaces the layer's elements by new ones in this layer's container
    // with the source's names, modes and items.
    void CopyFrom(const FbxLayer& source);
    // The layer's size and its elements' (the shared diffuse UV set twice).
    int MemorySize() const;
    // The channel name of a texture type ("Diffuse" ... "VectorDisplacement"), or null.
    static const char* TextureChannelName(FbxLayerElement::EType type);
    // The layer's content: for each element type 1 to 30 a record (the type,
    // a byte telling whether the slot holds an element, then the element's
    // content), two for the texture channels (the texture slot, then the UV
    // set). Reading expects the records in that order and refuses any other.
    bool ContentWriteTo(FbxStream& stream) const;
    bool ContentReadFrom(const FbxStream& stream);

private:
    FbxLayerContainer& owner_;
    FbxLayerElement* slots_[14] = {};
    FbxLayerElement* uv_sets_[17] = {};
    FbxLayerElement* textures_[17] = {};
};

// Copies an element's modes, name and arrays into another of the same type.
void FbxLayerElementCopy(FbxLayerElement* dst, FbxLayerElement* src, FbxLayerElement::EType type, bool uv_set);

// The base of geometry: a node attribute that owns layer elements and an
// ordered list of layers.
class FbxLayerContainer : public FbxNodeAttribute {
    FBXSDK_OBJECT_DECLARE(FbxLayerContainer, FbxNodeAttribute)
public:
    void Destruct(bool recursive) override;
    // The object's values, then copies of the source's layers.
    FbxObject& Copy(const FbxObject& object) override;
    int CreateLayer();
    // Destroys the layers from the index on; their elements stay with the
    // container.
    void RemoveLayersFrom(int index);
    int GetLayerCount() const { return (int)layers_.size(); }
    int GetLayerCount(FbxLayerElement::EType type, bool uv_set = false) const;
    FbxLayer* GetLayer(int index) const { return index >= 0 && index < GetLayerCount() ? layers_[index] : nullptr; }
    FbxLayer* GetLayer(int index, FbxLayerElement::EType type, bool uv_set = false) const;
    // Destroys every layer, then empties and releases the elements the
    // container owns.
    void ClearLayers();
    // The owned-element list: AddElement answers the new index (-1 for
    // null); RemoveElement drops the element's entry, if any.
    int AddElement(FbxLayerElement* e);
    void RemoveElement(FbxLayerElement* e);
    int AttachLayerElement(FbxLayerElement* e) { return AddElement(e); }
    // Adds a material to the node using the geometry (layer_mode false; the
    // first node when none is given), or to the material element of the
    // layer (made with the layers before it when missing). Answers the
    // material's index, -1 when there is no node or layer, or when the
    // element already lists the material.
    int AddMaterial(FbxSurfaceMaterial* material, int layer = 0, FbxNode* node = nullptr, bool layer_mode = false);
    // Adds a texture to the layer's texture element of the channel; a texture
    // already there answers its index.
    int AddTexture(FbxTexture* texture, int layer = 0,
                   FbxLayerElement::EType channel = FbxLayerElement::eTextureDiffuse);
    void DetachLayerElement(FbxLayerElement* e) { RemoveElement(e); }
    // Places the container, its sources in no document and the textures its
    // layers refer to in the document, when the container is in none; null
    // takes it out of its document.
    void SetDocument(FbxDocument* document) override;
    bool ConnectNotify(const FbxConnectEvent& event) override;
    int GetLayerElementCount() const { return (int)elements_.size(); }
    // Control points (the geometry's vertices).
    void InitControlPoints(int count) { control_points_.assign((size_t)(count < 0 ? 0 : count), FbxVector4()); }
    int GetControlPointsCount() const { return (int)control_points_.size(); }
    FbxVector4* GetControlPoints() { return control_points_.data(); }
    void SetControlPointAt(const FbxVector4& p, int i) {
        if (i >= 0 && i < GetControlPointsCount()) control_points_[i] = p;
    }

    // The index of the i-th layer holding an element of the type, -1 when none.
    int GetLayerIndex(int i, FbxLayerElement::EType type, bool uv_set = false) const;
    // A direct material element of the layer becomes index-to-direct with
    // the identity index array; false when there is none to convert.
    bool ConvertDirectToIndexToDirect(int layer);
    // Replaces every layer by a copy of the source's layers (new elements
    // with the same modes and arrays).
    void CopyLayers(const FbxLayerContainer& source);
    // Layers holding an element of the type (UV sets: texture channels only).
    int GetLayerCountOfType(FbxLayerElement::EType type, bool uv_set = false) const;
    FbxLayer* GetLayerOfType(int i, FbxLayerElement::EType type, bool uv_set = false) const {
        return GetLayer(GetLayerIndex(i, type, uv_set));
    }
    // Materials of the node (the container's first node when null).
    int GetNodeMaterialCount(FbxNode* node = nullptr) const;
    FbxObject* GetNodeMaterial(int index, FbxNode* node = nullptr) const;
    int GetNodeMaterialIndex(const char* name, FbxNode* node = nullptr) const;
    // Textures of a layer's texture element of the channel: direct entries,
    // or in index mode the node's textures the indices name.
    FbxObject* GetLayerTexture(int index, int layer, FbxLayerElement::EType type) const;
    int GetLayerTextureCount(int layer, FbxLayerElement::EType type) const;
    int GetLayerTextureIndex(const char* name, int layer, FbxLayerElement::EType type) const;

protected:
    std::vector<FbxVector4> control_points_;

private:
    std::vector<FbxLayer*> layers_;
    std::vector<FbxLayerElement*> elements_;
};

}  // namespace fbxsdk
