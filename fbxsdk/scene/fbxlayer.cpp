#include "fbxsdk/scene/fbxlayer.h"
#include "fbxsdk/scene/fbxlayer_internal.h"

#include "fbxsdk/scene/fbxlayeruserdata.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/shading/fbxsurfacematerial.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace fbxsdk {

namespace {
size_t StrideOf(EFbxType t) {
    const size_t s = FbxTypeSizeOf(t);
    return s ? s : 8;
}
}  // namespace

// ---------------------------------------------------------------------------
// FbxLayerElementArray

FbxLayerElementArray::FbxLayerElementArray(EFbxType data_type)
    : type_(data_type), stride_(StrideOf(data_type)), access_stride_(StrideOf(data_type)) {}

// What runs around an array's locks: nothing, unless an implementation
// says otherwise.
class FbxLayerElementArrayHooks {
public:
    virtual ~FbxLayerElementArrayHooks() = default;
    virtual void Locked(FbxLayerElementArray&) {}
    virtual void WriteUnlocked(FbxLayerElementArray&) {}
    virtual void SetOwner(FbxLayerContainer*, int) {}

protected:
    // The items as they stand, whatever lock is held.
    static int Count(const FbxLayerElementArray& a) { return a.count_; }
    static FbxObject* Reference(const FbxLayerElementArray& a, int i) {
        FbxObject* item = nullptr;
        std::memcpy(&item, a.items_ + (size_t)i * a.stride_, sizeof item);
        return item;
    }
};

namespace {

// The direct array of a material element: the materials of the owner's
// node. A lock of the empty array fills it with the node's materials in
// their order; writing it gives the node its items first, then whatever
// other materials it had.
class FbxMirroredMaterialHooks : public FbxLayerElementArrayHooks {
public:
    void SetOwner(FbxLayerContainer* owner, int instance) override {
        owner_ = owner;
        instance_ = instance;
    }
    void Locked(FbxLayerElementArray& array) override {
        FbxNode* node = Node();
        if (!node || Count(array) != 0) return;
        busy_ = true;
        const int n = node->GetSrcObjectCount<FbxSurfaceMaterial>();
        if (n > 0 && array.SetCount(n))
            for (int i = 0; i < n; i++) {
                FbxObject* material = node->GetSrcObject<FbxSurfaceMaterial>(i);
                array.SetAt(i, (void**)&material);
            }
        busy_ = false;
    }
    void WriteUnlocked(FbxLayerElementArray& array) override {
        FbxNode* node = Node();
        if (!node) return;
        busy_ = true;
        std::vector<FbxSurfaceMaterial*> had;
        for (int i = 0; i < node->GetSrcObjectCount<FbxSurfaceMaterial>(); i++)
            had.push_back(node->GetSrcObject<FbxSurfaceMaterial>(i));
        std::vector<FbxObject*> items;
        for (int i = 0; i < Count(array); i++) items.push_back(Reference(array, i));
        // Nothing to do when the node already starts with the items.
        bool same = items.size() <= had.size();
        for (size_t i = 0; same && i < items.size(); i++) same = items[i] == had[i];
        if (!same) {
            for (FbxSurfaceMaterial* m : had) node->DisconnectSrcObject(m);
            for (FbxObject* item : items)
                if (item && !node->IsConnectedSrcObject(item)) node->ConnectSrcObject(item);
            for (FbxSurfaceMaterial* m : had)
                if (!node->IsConnectedSrcObject(m)) node->ConnectSrcObject(m);
        }
        busy_ = false;
    }

private:
    FbxNode* Node() const {
        if (busy_ || !owner_ || instance_ < 0 || FbxManager::IsDestroying()) return nullptr;
        const FbxCriteria nodes = FbxCriteria::ObjectType(FbxNode::ClassId);
        if (instance_ >= owner_->RootProperty.GetDstObjectCount(nodes)) return nullptr;
        return FbxCast<FbxNode>(owner_->RootProperty.GetDstObject(nodes, instance_));
    }
    FbxLayerContainer* owner_ = nullptr;
    int instance_ = -1;
    bool busy_ = false;
};

}  // namespace

FbxLayerElementArray::~FbxLayerElementArray() {
    delete hooks_;
    FbxFree(items_);
    for (void* b : converted_) FbxFree(b);
}

void FbxLayerElementArray::SetImplementation(FbxLayerElementArrayHooks* hooks) {
    delete hooks_;
    hooks_ = hooks;
}

void FbxLayerElementArray::SetMirrorOwner(FbxLayerContainer* owner, int instance) {
    if (hooks_) hooks_->SetOwner(owner, instance);
}

int FbxLayerElementArray::ReadLock() {
    if (write_locked_) return 0;
    if (access_mode_ & eWriteLock) {
        status_ = AccessModeConflict;
        return 0;
    }
    if (hooks_) hooks_->Locked(*this);
    return ++read_locks_;
}
int FbxLayerElementArray::ReadUnlock() {
    if (write_locked_) return -1;
    if (access_mode_ & eWriteLock) {
        status_ = AccessModeConflict;
        return -1;
    }
    if (read_locks_ == 0) return -1;
    return --read_locks_;
}
bool FbxLayerElementArray::WriteLock() {
    if (read_locks_ > 0) return false;
    if (access_mode_ & eReadLock) {
        status_ = AccessModeConflict;
        return false;
    }
    if (hooks_) hooks_->Locked(*this);
    write_locked_ = true;
    return true;
}
void FbxLayerElementArray::WriteUnlock() {
    if (access_mode_) {
        status_ = AccessModeConflict;
        return;
    }
    if (hooks_) hooks_->WriteUnlocked(*this);
    write_locked_ = false;
}

bool FbxLayerElementArray::Realloc(int blocks) {
    if (blocks < 1) blocks = 1;
    const size_t bytes = FbxAllocSize((size_t)blocks * 4, stride_);
    if (bytes == SIZE_MAX) return false;
    try {
        items_ = (uint8_t*)FbxRealloc(items_, bytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    blocks_ = blocks;
    return true;
}

int FbxLayerElementArray::GetCount() {
    status_ = NoReadLock;
    if (ReadLock() == 0) return -1;
    const int n = count_;
    ReadUnlock();
    status_ = Ok;
    return n;
}

bool FbxLayerElementArray::GetAt(int index, void** item, EFbxType) {
    status_ = NoData;
    if (!item) return false;
    if (index < 0 || index >= count_) {
        std::memset(item, 0, stride_);
        return false;
    }
    status_ = NoReadLock;
    if (ReadLock() == 0) return false;
    std::memcpy(item, items_ + (size_t)index * stride_, stride_);
    ReadUnlock();
    status_ = Ok;
    return true;
}

void FbxLayerElementArray::SetAt(int index, void** item, EFbxType type) {
    if (type != eFbxUndefined && type != type_) {
        status_ = TypeMismatch;
        return;
    }
    status_ = NoData;
    if (!item || index < 0 || index >= count_) return;
    status_ = NoWriteLock;
    if (!WriteLock()) return;
    std::memcpy(items_ + (size_t)index * stride_, item, stride_);
    WriteUnlock();
    status_ = Ok;
}

int FbxLayerElementArray::InsertAt(int index, void** item, EFbxType type) {
    if (type != eFbxUndefined && type != type_) {
        status_ = TypeMismatch;
        return -1;
    }
    status_ = NoData;
    if (!item || index < 0 || index > count_) return -1;
    status_ = NoWriteLock;
    if (!WriteLock()) return -1;
    if (count_ >= blocks_ * 4 && !Realloc(blocks_ ? blocks_ * 2 : 1)) {
        WriteUnlock();
        return -1;
    }
    uint8_t* at = items_ + (size_t)index * stride_;
    std::memmove(at + stride_, at, (size_t)(count_ - index) * stride_);
    std::memcpy(at, item, stride_);
    count_++;
    WriteUnlock();
    status_ = Ok;
    return index;
}

void FbxLayerElementArray::RemoveAt(int index, void** item, EFbxType type) {
    if (type != eFbxUndefined && type != type_) {
        status_ = TypeMismatch;
        return;
    }
    status_ = NoData;
    if (index < 0 || index >= count_) return;
    status_ = NoWriteLock;
    if (!WriteLock()) return;
    uint8_t* at = items_ + (size_t)index * stride_;
    if (item) std::memcpy(item, at, stride_);
    std::memmove(at, at + stride_, (size_t)(count_ - index - 1) * stride_);
    count_--;
    WriteUnlock();
    status_ = Ok;
}

int FbxLayerElementArray::FindAfter(int after, void** item, EFbxType type) {
    if (type != eFbxUndefined && type != type_) {
        status_ = TypeMismatch;
        return -1;
    }
    status_ = NoData;
    if (!item || after < -1 || after >= count_) return -1;
    status_ = NoReadLock;
    if (ReadLock() == 0) return -1;
    int found = -1;
    for (int i = after + 1; i < count_; i++)
        if (std::memcmp(items_ + (size_t)i * stride_, item, stride_) == 0) {
            found = i;
            break;
        }
    ReadUnlock();
    if (found >= 0) status_ = Ok;
    return found;
}

void* FbxLayerElementArray::GetItemReference(int index, EFbxType type) {
    if (type != eFbxUndefined && type != type_) {
        status_ = TypeMismatch;
        return nullptr;
    }
    status_ = NoData;
    if (index < 0 || index >= count_) return nullptr;
    if (!WriteLock()) return nullptr;
    WriteUnlock();
    status_ = Ok;
    return items_ + (size_t)index * stride_;
}

void FbxLayerElementArray::GetReferenceTo(int index, void** out, EFbxType type) {
    if (type != eFbxUndefined && type != type_) {
        status_ = TypeMismatch;
        return;
    }
    status_ = NoData;
    if (!out || index < 0 || index >= count_) return;
    *out = nullptr;
    status_ = NoWriteLock;
    if (!write_locked_) return;
    *out = items_ + (size_t)index * stride_;
    status_ = Ok;
}

bool FbxLayerElementArray::AddMultiple(int n, bool no_zero_fill) {
    if (n <= 0) return false;
    status_ = NoWriteLock;
    if (!WriteLock()) return false;
    const int need = std::max(1, (count_ + n + 3) / 4);
    if (blocks_ < need && !Realloc(need)) {
        WriteUnlock();
        return false;
    }
    if (!no_zero_fill) std::memset(items_ + (size_t)count_ * stride_, 0, (size_t)n * stride_);
    count_ += n;
    WriteUnlock();
    status_ = Ok;
    return true;
}

bool FbxLayerElementArray::Resize(int n, bool no_zero_fill) {
    if (n < 0) n = 0;
    if (n > count_) return AddMultiple(n - count_, no_zero_fill);
    status_ = NoWriteLock;
    if (!WriteLock()) return false;
    count_ = n;
    WriteUnlock();
    status_ = Ok;
    return true;
}

bool FbxLayerElementArray::SetCount(int n, bool no_zero_fill) {
    if (n < 0) n = 0;
    status_ = NoWriteLock;
    if (!WriteLock()) return false;
    const int need = std::max(1, (n + 3) / 4);
    const int old_blocks = blocks_, old_count = count_;
    if (need != blocks_ && !Realloc(need)) {
        WriteUnlock();
        return false;
    }
    if (!no_zero_fill) {
        if (blocks_ > old_blocks)
            std::memset(items_ + (size_t)old_count * stride_, 0, (size_t)(blocks_ * 4 - old_count) * stride_);
        if (n < old_count) std::memset(items_ + (size_t)n * stride_, 0, (size_t)(blocks_ * 4 - n) * stride_);
    }
    count_ = n;
    WriteUnlock();
    status_ = Ok;
    return true;
}

void FbxLayerElementArray::Clear() {
    status_ = NoWriteLock;
    if (!WriteLock()) return;
    FbxFree(items_);
    items_ = nullptr;
    count_ = 0;
    blocks_ = 0;
    WriteUnlock();
    status_ = Ok;
}

void FbxLayerElementArray::CopyFrom(FbxLayerElementArray& source) {
    if (&source == this || source.stride_ != stride_) return;
    status_ = NoWriteLock;
    if (!WriteLock()) return;
    WriteUnlock();
    Resize(source.count_, true);
    if (source.count_) {
        // Through a write access, so that whatever follows the array's writes
        // (a material array's node) sees the copied items.
        void* from = source.LockItems(eReadLock, source.type_);
        void* to = from ? LockItems(eReadWriteLock, type_) : nullptr;
        if (to) std::memcpy(to, from, (size_t)source.count_ * stride_);
        ReleaseItems(&to, type_);
        source.ReleaseItems(&from, source.type_);
    }
    status_ = Ok;
}

void FbxWriteLayerItems(FbxLayerElementArrayTemplate<FbxObject*>& array, const std::vector<FbxObject*>& items) {
    if (items.empty()) {
        array.Clear();
        return;
    }
    const int n = (int)items.size();
    if (array.GetCount() != n && !array.Resize(n, true)) return;
    void* at = array.LockItems(FbxLayerElementArray::eReadWriteLock, eFbxReference);
    if (!at) return;
    std::memcpy(at, items.data(), items.size() * sizeof(FbxObject*));
    array.ReleaseItems(&at, eFbxReference);
}

bool FbxLayerElementArray::ConvertItems(EFbxType type, void** out, size_t* stride) {
    const size_t s = StrideOf(type);
    *stride = s;
    void* buf = FbxMalloc(std::max<size_t>(1, (size_t)count_ * s));
    for (int i = 0; i < count_; i++)
        if (!FbxTypeCopy((uint8_t*)buf + (size_t)i * s, type, items_ + (size_t)i * stride_, type_)) {
            FbxFree(buf);
            *out = nullptr;
            return false;
        }
    converted_.push_back(buf);
    converted_types_.push_back(type);
    *out = buf;
    return true;
}

bool FbxLayerElementArray::DiscardingWriteLock() {
    if (!WriteLock()) return false;
    // The items are dropped: as many zero items take their place.
    const int n = count_;
    FbxFree(items_);
    items_ = nullptr;
    count_ = 0;
    blocks_ = 0;
    if (n > 0) {
        Realloc((n + 3) / 4);
        std::memset(items_, 0, (size_t)blocks_ * 4 * stride_);
        count_ = n;
    }
    return true;
}

void* FbxLayerElementArray::LockItems(int mode, EFbxType type) {
    bool read = false, write = false;
    if (mode == eReadLock) {
        if (write_locked_) {
            status_ = LockConflict;
            return nullptr;
        }
        if (ReadLock() == 0) return nullptr;
        read = true;
    } else if (mode == eReadWriteLock) {
        if (!WriteLock()) return nullptr;
        write = true;
    } else if (mode == eWriteLock) {
        if (read_locks_ > 0) {
            status_ = LockConflict;
            return nullptr;
        }
        if (!DiscardingWriteLock()) return nullptr;
        write = true;
    }
    access_mode_ = mode;
    void* result = nullptr;
    if (type == type_ || (type_ == eFbxReference && type == eFbxUndefined)) {
        result = count_ ? items_ : nullptr;
        access_stride_ = stride_;
    } else {
        size_t s = stride_;
        ConvertItems(type, &result, &s);
        if (result) access_stride_ = s;
    }
    if (!result) {
        access_mode_ = 0;
        if (read) ReadUnlock();
        if (write) WriteUnlock();
    }
    return result;
}

void FbxLayerElementArray::ReleaseItems(void** items, EFbxType type) {
    const int mode = access_mode_;
    if (mode & eWriteLock) {
        access_mode_ = 0;
        WriteUnlock();
    }
    if (mode & eReadLock) {
        access_mode_ &= ~eWriteLock;
        const int saved = access_mode_;
        access_mode_ = 0;
        ReadUnlock();
        access_mode_ = read_locks_ > 0 ? saved : 0;
    }
    if (!items || !*items) return;
    const auto it = std::find(converted_.begin(), converted_.end(), *items);
    if (*items != items_ && it == converted_.end()) {
        status_ = NotOwned;
        return;
    }
    if (it != converted_.end()) {
        const size_t k = (size_t)(it - converted_.begin());
        const EFbxType from = type != eFbxUndefined ? type : converted_types_[k];
        void* buf = *it;
        converted_.erase(it);
        converted_types_.erase(converted_types_.begin() + (long)k);
        // A write access is copied back under a write lock of its own, so
        // that the write-unlock hook sees the items written.
        if ((mode & eWriteLock) && DiscardingWriteLock()) {
            const size_t s = StrideOf(from);
            for (int i = 0; i < count_; i++)
                if (!FbxTypeCopy(items_ + (size_t)i * stride_, type_, (uint8_t*)buf + (size_t)i * s, from)) {
                    // The items from the one that failed on stay zero.
                    status_ = CopyBackFailed;
                    break;
                }
            WriteUnlock();
        }
        FbxFree(buf);
    }
    *items = nullptr;
    access_stride_ = stride_;
}

// ---------------------------------------------------------------------------
// Elements

void FbxLayerElement::SetOwner(FbxLayerContainer* owner, int) {
    if (owner_) owner_->DetachLayerElement(this);
    owner_ = owner;
    if (owner_) owner_->AttachLayerElement(this);
}

void FbxLayerElement::Release() {
    if (owner_) owner_->DetachLayerElement(this);
    owner_ = nullptr;
    if (refs_ > 0) refs_--;
    if (refs_ == 0) delete this;
}

namespace {
const char* const kMapping[] = {"NoMappingInformation", "ByVertice", "ByPolygonVertex", "ByPolygon", "ByEdge", "AllSame"};
const char* const kReference[] = {"Direct", "Index", "IndexToDirect"};
}  // namespace

const char* FbxLayerElement::MappingKeyword(EMappingMode m) { return m >= eNone && m <= eAllSame ? kMapping[m] : kMapping[0]; }
const char* FbxLayerElement::ReferenceKeyword(EReferenceMode m) {
    return m >= eDirect && m <= eIndexToDirect ? kReference[m] : kReference[0];
}
bool FbxLayerElement::ParseMappingKeyword(const char* text, EMappingMode& m) {
    if (!text) return false;
    for (int i = 0; i < 6; i++)
        if (std::strcmp(text, kMapping[i]) == 0) {
            m = (EMappingMode)i;
            return true;
        }
    // Older files write the control-point mapping under this name.
    if (std::strcmp(text, "ByVertex") == 0) {
        m = eByControlPoint;
        return true;
    }
    return false;
}
bool FbxLayerElement::ParseReferenceKeyword(const char* text, EReferenceMode& m) {
    if (!text) return false;
    for (int i = 0; i < 3; i++)
        if (std::strcmp(text, kReference[i]) == 0) {
            m = (EReferenceMode)i;
            return true;
        }
    return false;
}

int FbxLayerElement::GetDirectIndex(int control_point, int polygon_vertex, int polygon, int edge) {
    int i;
    switch (mapping_) {
    case eByControlPoint: i = control_point; break;
    case eByPolygonVertex: i = polygon_vertex; break;
    case eByPolygon: i = polygon; break;
    case eByEdge: i = edge; break;
    case eAllSame: i = 0; break;
    default: return -1;
    }
    if (i < 0) return -1;
    if (reference_ == eDirect) return i;
    FbxLayerElementArrayTemplate<int>* idx = Indices();
    if (!idx || i >= idx->GetCount()) return -1;
    return idx->GetAt(i);
}

#define FBX_LAYER_ELEMENT_CREATE(Class, type_name)                      \
    Class* Class::Create(FbxLayerContainer* owner, const char* name) { \
        Class* e = new Class();                                        \
        e->SetName(name ? name : "");                                  \
        e->SetDataTypeName(type_name);                                 \
        e->SetOwner(owner, 0);                                         \
        return e;                                                      \
    }
FBX_LAYER_ELEMENT_CREATE(FbxLayerElementNormal, "LayerElementNormal")
FBX_LAYER_ELEMENT_CREATE(FbxLayerElementBinormal, "LayerElementBinormal")
FBX_LAYER_ELEMENT_CREATE(FbxLayerElementTangent, "LayerElementTangent")
FbxLayerElementMaterial::FbxLayerElementMaterial() { direct_.SetImplementation(new FbxMirroredMaterialHooks); }

FbxLayerElementMaterial* FbxLayerElementMaterial::Create(FbxLayerContainer* owner, const char* name) {
    auto* e = new FbxLayerElementMaterial();
    e->SetName(name ? name : "");
    e->SetDataTypeName("LayerElementMaterial");
    e->SetOwner(owner, 0);
    return e;
}

void FbxLayerElementMaterial::SetOwner(FbxLayerContainer* owner, int instance) {
    FbxLayerElement::SetOwner(owner, instance);
    direct_.SetMirrorOwner(owner, owner ? instance : -1);
}
FBX_LAYER_ELEMENT_CREATE(FbxLayerElementPolygonGroup, "LayerElementPolygonGroup")
FBX_LAYER_ELEMENT_CREATE(FbxLayerElementUV, "LayerElementUV")
FBX_LAYER_ELEMENT_CREATE(FbxLayerElementVertexColor, "LayerElementVertexColor")
FBX_LAYER_ELEMENT_CREATE(FbxLayerElementSmoothing, "LayerElementSmoothing")
FBX_LAYER_ELEMENT_CREATE(FbxLayerElementCrease, "LayerElementCrease")
FBX_LAYER_ELEMENT_CREATE(FbxLayerElementHole, "LayerElementHole")
FBX_LAYER_ELEMENT_CREATE(FbxLayerElementVisibility, "LayerElementVisibility")
#undef FBX_LAYER_ELEMENT_CREATE

FbxLayerElementTexture* FbxLayerElementTexture::Create(FbxLayerContainer* owner, const char* name) {
    FbxLayerElementTexture* e = new FbxLayerElementTexture();
    e->SetName(name ? name : "");
    e->SetDataTypeName("LayerElementTexture");
    e->SetReferenceMode(eIndexToDirect);
    e->SetOwner(owner, 0);
    return e;
}

// ---------------------------------------------------------------------------
// Layers

namespace {
const char* const kChannels[17] = {"Diffuse", "DiffuseFactor", "Emissive", "EmissiveFactor", "Ambient", "AmbientFactor",
                                   "Specular", "SpecularFactor", "Shininess", "NormalMap", "Bump", "Transparent",
                                   "TransparencyFactor", "Reflection", "ReflectionFactor", "Displacement",
                                   "VectorDisplacement"};
bool IsChannel(FbxLayerElement::EType t) { return t >= FbxLayerElement::eTextureDiffuse && t <= FbxLayerElement::eTextureDisplacementVector; }
}  // namespace

const char* FbxLayer::TextureChannelName(FbxLayerElement::EType t) {
    return IsChannel(t) ? kChannels[t - FbxLayerElement::eTextureDiffuse] : nullptr;
}

FbxLayerElement* FbxLayer::GetLayerElementOfType(FbxLayerElement::EType t, bool uv_set) const {
    if (t >= FbxLayerElement::eNormal && t <= FbxLayerElement::eVisibility) return slots_[t];
    if (IsChannel(t)) return uv_set ? uv_sets_[t - FbxLayerElement::eTextureDiffuse] : textures_[t - FbxLayerElement::eTextureDiffuse];
    return nullptr;
}

void FbxLayer::SetLayerElementOfType(FbxLayerElement* e, FbxLayerElement::EType t, bool uv_set) {
    if (t >= FbxLayerElement::eNormal && t <= FbxLayerElement::eVisibility) {
        slots_[t] = e;
        if (t == FbxLayerElement::eUV) uv_sets_[0] = e;
    } else if (IsChannel(t)) {
        if (uv_set) {
            uv_sets_[t - FbxLayerElement::eTextureDiffuse] = e;
            if (t == FbxLayerElement::eTextureDiffuse) slots_[FbxLayerElement::eUV] = e;
        } else {
            textures_[t - FbxLayerElement::eTextureDiffuse] = e;
        }
    }
}

FbxLayerElement* FbxLayer::CreateLayerElementOfType(FbxLayerElement::EType t, bool uv_set) {
    using E = FbxLayerElement;
    E* e = nullptr;
    switch (t) {
    case E::eNormal: e = FbxLayerElementNormal::Create(&owner_, ""); break;
    case E::eBiNormal: e = FbxLayerElementBinormal::Create(&owner_, ""); break;
    case E::eTangent: e = FbxLayerElementTangent::Create(&owner_, ""); break;
    case E::eMaterial: e = FbxLayerElementMaterial::Create(&owner_, ""); break;
    case E::ePolygonGroup: e = FbxLayerElementPolygonGroup::Create(&owner_, ""); break;
    case E::eUV: e = FbxLayerElementUV::Create(&owner_, ""); break;
    case E::eVertexColor: e = FbxLayerElementVertexColor::Create(&owner_, ""); break;
    case E::eSmoothing: e = FbxLayerElementSmoothing::Create(&owner_, ""); break;
    case E::eVertexCrease: case E::eEdgeCrease: e = FbxLayerElementCrease::Create(&owner_, ""); break;
    case E::eHole: e = FbxLayerElementHole::Create(&owner_, ""); break;
    case E::eVisibility: e = FbxLayerElementVisibility::Create(&owner_, ""); break;
    case E::eUserData: return slots_[E::eUserData];
    default:
        if (!IsChannel(t)) return nullptr;
        e = uv_set ? (E*)FbxLayerElementUV::Create(&owner_, "") : (E*)FbxLayerElementTexture::Create(&owner_, "");
    }
    SetLayerElementOfType(e, t, uv_set);
    return e;
}

FbxLayerElementUV* FbxLayer::GetUVs(FbxLayerElement::EType channel) const {
    return IsChannel(channel) ? (FbxLayerElementUV*)uv_sets_[channel - FbxLayerElement::eTextureDiffuse] : nullptr;
}
void FbxLayer::SetUVs(FbxLayerElementUV* e, FbxLayerElement::EType channel) {
    if (IsChannel(channel)) SetLayerElementOfType(e, channel, true);
}
FbxLayerElementTexture* FbxLayer::GetTextures(FbxLayerElement::EType channel) const {
    return IsChannel(channel) ? (FbxLayerElementTexture*)textures_[channel - FbxLayerElement::eTextureDiffuse] : nullptr;
}
void FbxLayer::SetTextures(FbxLayerElement::EType channel, FbxLayerElementTexture* e) {
    if (!IsChannel(channel)) return;
    textures_[channel - FbxLayerElement::eTextureDiffuse] = e;
    if (e) {
        e->IncRef();
        e->SetDataTypeName(TextureChannelName(channel));
    }
}

FbxLayerElementUserData* FbxLayer::GetUserData() const {
    return static_cast<FbxLayerElementUserData*>(slots_[FbxLayerElement::eUserData]);
}
void FbxLayer::SetUserData(FbxLayerElementUserData* e) { slots_[FbxLayerElement::eUserData] = e; }

int FbxLayer::GetUVSetCount() const {
    int n = 0;
    for (const FbxLayerElement* e : uv_sets_) n += e != nullptr;
    return n;
}

FbxArray<int> FbxLayer::GetUVSetChannels() const {
    FbxArray<int> channels;
    for (int i = 0; i < 17; i++)
        if (uv_sets_[i]) channels.Add(FbxLayerElement::eTextureDiffuse + i);
    return channels;
}

void FbxLayer::Clear() {
    // The plain UV slot holds the diffuse UV set: it goes with that one.
    // Every other slot gives back its reference; an element held in several
    // slots is released once per slot until it is gone.
    slots_[FbxLayerElement::eUV] = nullptr;
    std::vector<std::pair<FbxLayerElement*, int>> held;
    auto take = [&held](FbxLayerElement*& slot) {
        if (!slot) return;
        auto it = std::find_if(held.begin(), held.end(), [&](const auto& h) { return h.first == slot; });
        if (it == held.end())
            held.emplace_back(slot, 1);
        else
            it->second++;
        slot = nullptr;
    };
    for (FbxLayerElement*& e : slots_) take(e);
    for (FbxLayerElement*& e : uv_sets_) take(e);
    for (FbxLayerElement*& e : textures_) take(e);
    for (auto& [e, slots] : held) {
        e->Clear();
        for (int i = 0; i < slots; i++) {
            const bool last = e->GetReferenceCount() <= 1;
            e->Release();
            if (last) break;
        }
    }
}

void FbxLayer::CopyFrom(const FbxLayer& source) {
    if (&source == this) return;
    Clear();
    using E = FbxLayerElement;
    for (int t = E::eNormal; t <= E::eTextureDisplacementVector; t++) {
        if (t == E::eUV) continue;
        const E::EType type = (E::EType)t;
        for (int uv = 0; uv < 2; uv++) {
            if (uv && type < E::eTextureDiffuse) continue;
            FbxLayerElement* src = source.GetLayerElementOfType(type, uv != 0);
            if (!src) continue;
            FbxLayerElement* dst = nullptr;
            if (type == E::eUserData) {
                dst = FbxLayerElementUserData::Create(&owner_, *static_cast<FbxLayerElementUserData*>(src));
                SetLayerElementOfType(dst, type);
                continue;
            }
            dst = CreateLayerElementOfType(type, uv != 0);
            FbxLayerElementCopy(dst, src, type, uv != 0);
        }
    }
}

int FbxLayer::MemorySize() const {
    int size = (int)sizeof(FbxLayer);
    for (int t = FbxLayerElement::eNormal; t <= FbxLayerElement::eVisibility; t++)
        if (slots_[t]) size += slots_[t]->MemorySize();
    for (int i = 0; i < 17; i++) {
        if (textures_[i]) size += textures_[i]->MemorySize();
        if (uv_sets_[i]) size += uv_sets_[i]->MemorySize();
    }
    return size;
}

// ---------------------------------------------------------------------------
// FbxLayerContainer

FBXSDK_OBJECT_IMPLEMENT(FbxLayerContainer)

void FbxLayerContainer::Destruct(bool recursive) {
    // The container's reference to each element it owns goes with it; an
    // element someone else still references stays theirs.
    ClearLayers();
    FbxNodeAttribute::Destruct(recursive);
}

FbxObject& FbxLayerContainer::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    FbxNodeAttribute::Copy(object);
    CopyLayers(static_cast<const FbxLayerContainer&>(object));
    return *this;
}

int FbxLayerContainer::CreateLayer() {
    layers_.push_back(new FbxLayer(*this));
    return (int)layers_.size() - 1;
}
void FbxLayerContainer::RemoveLayersFrom(int index) {
    while ((int)layers_.size() > std::max(index, 0)) {
        delete layers_.back();
        layers_.pop_back();
    }
}
void FbxLayerContainer::ClearLayers() {
    for (FbxLayer* l : layers_) delete l;
    layers_.clear();
    // Each owned element is emptied and loses the container's reference; one
    // that someone else still references survives without an owner.
    std::vector<FbxLayerElement*> owned;
    owned.swap(elements_);
    for (FbxLayerElement* e : owned) {
        e->Clear();
        e->Release();
    }
}
int FbxLayerContainer::GetLayerCount(FbxLayerElement::EType type, bool uv_set) const {
    int n = 0;
    for (FbxLayer* l : layers_)
        if (l->GetLayerElementOfType(type, uv_set)) n++;
    return n;
}
FbxLayer* FbxLayerContainer::GetLayer(int index, FbxLayerElement::EType type, bool uv_set) const {
    for (FbxLayer* l : layers_)
        if (l->GetLayerElementOfType(type, uv_set) && index-- == 0) return l;
    return nullptr;
}
int FbxLayerContainer::AddElement(FbxLayerElement* e) {
    if (!e) return -1;
    auto it = std::find(elements_.begin(), elements_.end(), e);
    if (it != elements_.end()) return (int)(it - elements_.begin());
    elements_.push_back(e);
    return (int)elements_.size() - 1;
}
namespace {
// The layer at the index, made with those before it when missing.
FbxLayer* EnsureLayer(FbxLayerContainer& c, int index) {
    while (index >= c.GetLayerCount()) c.CreateLayer();
    return c.GetLayer(index);
}
}  // namespace

int FbxLayerContainer::AddMaterial(FbxSurfaceMaterial* material, int layer, FbxNode* node, bool layer_mode) {
    if (!layer_mode) {
        FbxNode* target = node ? node : GetNode(0);
        return target ? target->AddMaterial(material) : -1;
    }
    if (!material) return -1;
    FbxLayer* l = EnsureLayer(*this, layer);
    if (!l) return -1;
    FbxLayerElementMaterial* e = l->GetMaterials();
    if (!e) {
        // Owned by the container, so that it goes with the geometry: a layer's
        // slot holds its element without releasing it.
        e = FbxLayerElementMaterial::Create(this, "");
        if (!e) return -1;
        l->SetMaterials(e);
    }
    FbxObject* item = material;
    if (e->GetDirectArray().Find(item) >= 0) return -1;
    if (e->GetMappingMode() == FbxLayerElement::eAllSame && e->GetDirectArray().GetCount() > 0)
        e->SetMappingMode(FbxLayerElement::eByPolygon);
    if (FbxScene* scene = GetScene()) scene->ConnectSrcObject(material);
    return e->GetDirectArray().Add(item);
}

int FbxLayerContainer::AddTexture(FbxTexture* texture, int layer, FbxLayerElement::EType channel) {
    if (!texture || !IsChannel(channel)) return -1;
    FbxLayer* l = EnsureLayer(*this, layer);
    if (!l) return -1;
    FbxLayerElementTexture* e = l->GetTextures(channel);
    if (!e) {
        e = FbxLayerElementTexture::Create(this, "");
        if (!e) return -1;
        l->SetTextures(channel, e);
    }
    FbxObject* item = texture;
    const int found = e->GetDirectArray().Find(item);
    if (found >= 0) return found;
    if (FbxScene* scene = GetScene()) scene->ConnectSrcObject(texture);
    return e->GetDirectArray().Add(item);
}

void FbxLayerContainer::RemoveElement(FbxLayerElement* e) {
    auto it = std::find(elements_.begin(), elements_.end(), e);
    if (e && it != elements_.end()) elements_.erase(it);
}

int FbxLayerContainer::GetLayerIndex(int i, FbxLayerElement::EType type, bool uv_set) const {
    for (int k = 0; k < GetLayerCount(); k++)
        if (layers_[k]->GetLayerElementOfType(type, uv_set) && i-- == 0) return k;
    return -1;
}

bool FbxLayerContainer::ConvertDirectToIndexToDirect(int layer) {
    FbxLayer* l = GetLayer(layer);
    FbxLayerElementMaterial* m = l ? l->GetMaterials() : nullptr;
    if (!m || m->GetReferenceMode() != FbxLayerElement::eDirect) return false;
    m->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    const int n = m->GetDirectArray().GetCount();
    m->GetIndexArray().Resize(n);
    for (int i = 0; i < n; i++) m->GetIndexArray().SetAt(i, i);
    return true;
}

namespace {
template <class T> void CopyElementArrays(FbxLayerElement* dst, FbxLayerElement* src) {
    auto* d = static_cast<FbxLayerElementTemplate<T>*>(dst);
    auto* s = static_cast<FbxLayerElementTemplate<T>*>(src);
    // Only the arrays the source's reference mode uses.
    if (s->GetReferenceMode() != FbxLayerElement::eIndex) d->GetDirectArray().CopyFrom(s->GetDirectArray());
    if (s->GetReferenceMode() != FbxLayerElement::eDirect) d->GetIndexArray().CopyFrom(s->GetIndexArray());
}
}  // namespace

void FbxLayerElementCopy(FbxLayerElement* dst, FbxLayerElement* src, FbxLayerElement::EType type, bool uv_set) {
    if (!dst || !src) return;
    dst->SetMappingMode(src->GetMappingMode());
    dst->SetReferenceMode(src->GetReferenceMode());
    dst->SetName(src->GetName());
    using E = FbxLayerElement;
    const bool channel = type >= E::eTextureDiffuse && type <= E::eTextureDisplacementVector;
    if (type == E::eUV || (channel && uv_set)) return CopyElementArrays<FbxVector2>(dst, src);
    if (channel || type == E::eMaterial) {
        if (channel) {
            auto* d = static_cast<FbxLayerElementTexture*>(dst);
            auto* s = static_cast<FbxLayerElementTexture*>(src);
            d->SetBlendMode(s->GetBlendMode());
            d->SetAlpha(s->GetAlpha());
        }
        return CopyElementArrays<FbxObject*>(dst, src);
    }
    switch (type) {
    case E::eNormal:
    case E::eBiNormal:
    case E::eTangent: return CopyElementArrays<FbxVector4>(dst, src);
    case E::ePolygonGroup:
    case E::eSmoothing: return CopyElementArrays<int>(dst, src);
    case E::eVertexColor: return CopyElementArrays<FbxColor>(dst, src);
    case E::eVertexCrease:
    case E::eEdgeCrease: return CopyElementArrays<double>(dst, src);
    case E::eHole:
    case E::eVisibility: return CopyElementArrays<bool>(dst, src);
    default: return;
    }
}

void FbxLayerContainer::CopyLayers(const FbxLayerContainer& source) {
    if (&source == this) return;
    const int n = source.GetLayerCount();
    ClearLayers();
    for (int i = 0; i < n; i++) GetLayer(CreateLayer())->CopyFrom(*source.GetLayer(i));
}

}  // namespace fbxsdk
