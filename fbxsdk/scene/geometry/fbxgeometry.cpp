#include "fbxsdk/scene/geometry/fbxgeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "fbxsdk/scene/animation/fbxanimcurvenode.h"
#include "fbxsdk/scene/cache/fbxcache.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/fbxscene_internal.h"
#include "fbxsdk/utils/fbxclonemanager.h"
#include "fbxsdk/utils/fbxsurfaceevaluator.h"

namespace fbxsdk {

FBXSDK_OBJECT_IMPLEMENT(FbxGeometryBase)
FBXSDK_OBJECT_IMPLEMENT(FbxGeometry)
FBXSDK_OBJECT_IMPLEMENT(FbxDeformer)
FBXSDK_OBJECT_IMPLEMENT(FbxSubDeformer)
FBXSDK_OBJECT_IMPLEMENT(FbxCluster)
FBXSDK_OBJECT_IMPLEMENT(FbxSkin)
FBXSDK_OBJECT_IMPLEMENT(FbxShape)
FBXSDK_OBJECT_IMPLEMENT(FbxBlendShape)
FBXSDK_OBJECT_IMPLEMENT(FbxBlendShapeChannel)
FBXSDK_OBJECT_IMPLEMENT(FbxGeometryWeightedMap)
FBXSDK_OBJECT_IMPLEMENT(FbxVertexCacheDeformer)

namespace {
bool IsChannel(FbxLayerElement::EType t) {
    return t >= FbxLayerElement::eTextureDiffuse && t <= FbxLayerElement::eTextureDisplacementVector;
}

// A new object of the source's class with the source's data but none of
// its sub-objects: the copy runs with the clone flag, and the caller clones
// the sub-objects itself.
template <class T> T* CloneWithoutSubObjects(const T& source, FbxObject* container) {
    T* o = FbxCast<T>(
        source.GetFbxManager()->CreateNewObjectFromClassId(source.GetClassId(), source.GetName(), container));
    if (!o) return nullptr;
    o->SetObjectFlags(kFbxCloneInProgress, true);
    o->Copy(source);
    o->SetObjectFlags(kFbxCloneInProgress, false);
    return o;
}

// Notes a sub-object's clone in the caller's clone set, unless the set
// already has a record of the sub-object.
void RecordSubObjectClone(FbxCloneSet* set, const FbxObject* original, FbxObject* clone) {
    if (!set) return;
    FbxCloneSetElement element(FbxCloneSetElement::eSourceClones, FbxCloneSetElement::eExternalDestinations,
                               FbxObject::eDeepClone);
    element.mObjectClone = clone;
    set->emplace(const_cast<FbxObject*>(original), element);
}
}  // namespace

// ---------------------------------------------------------------------------
// FbxGeometryBase

void FbxGeometryBase::ConstructProperties(bool force) {
    FbxLayerContainer::ConstructProperties(force);
    BBoxMin = FbxDeclareProperty(this, "Vector", "BBoxMin", FbxDouble3(0, 0, 0), force);
    BBoxMax = FbxDeclareProperty(this, "Vector", "BBoxMax", FbxDouble3(0, 0, 0), force);
    PrimaryVisibility = FbxDeclareProperty(this, "Bool", "Primary Visibility", true, force);
    CastShadow = FbxDeclareProperty(this, "Bool", "Casts Shadows", true, force);
    ReceiveShadow = FbxDeclareProperty(this, "Bool", "Receive Shadows", true, force);
}

FbxObject& FbxGeometryBase::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    FbxLayerContainer::Copy(object);
    control_points_ = static_cast<const FbxGeometryBase&>(object).control_points_;
    return *this;
}

void FbxGeometryBase::InitControlPoints(int count) {
    std::vector<FbxVector4>().swap(control_points_);
    control_points_.assign((size_t)std::max(count, 0), FbxVector4(0, 0, 0, 0));
}

void FbxGeometryBase::SetControlPointAt(const FbxVector4& point, int index) {
    if (index < 0) return;
    if (index >= GetControlPointsCount()) control_points_.resize((size_t)index + 1, FbxVector4(0, 0, 0, 0));
    control_points_[index] = point;
}

bool FbxGeometryBase::SetControlPointWithNormalAt(const FbxVector4& point, const FbxVector4& normal, int index,
                                                  bool reuse) {
    SetControlPointAt(point, index);
    FbxLayer* l = GetLayer(0);
    if (!l || !l->GetNormals()) return false;
    return SetControlPointNormalAt(normal, index, reuse);
}

FbxVector4 FbxGeometryBase::GetControlPointAt(int index) const {
    // Bounded by the points held here: a geometry that answers another's
    // count (a trimmed surface) holds none of its own.
    return index >= 0 && index < (int)control_points_.size() ? control_points_[index] : FbxVector4(0, 0, 0, 0);
}

bool FbxGeometryBase::SetControlPointNormalAt(const FbxVector4& normal, int index, bool reuse) {
    FbxLayer* l = GetLayer(0);
    FbxLayerElementNormal* e = l ? l->GetNormals() : nullptr;
    if (!e || index < 0) return false;
    const bool direct = e->GetReferenceMode() == FbxLayerElement::eDirect;
    auto& d = e->GetDirectArray();
    int k = -1;
    if (reuse && !direct) {
        for (int i = 0; i < d.GetCount() && k < 0; i++) {
            const FbxVector4 v = d.GetAt(i);
            if (std::memcmp(v.mData, normal.mData, sizeof v.mData) == 0) k = i;
        }
    }
    if (k < 0) {
        if (direct) {
            if (index >= d.GetCount()) d.Resize(index + 1);
            d.SetAt(index, normal);
            return d.GetStatus() == FbxLayerElementArray::Ok;
        }
        k = d.Add(normal);
    }
    auto& ix = e->GetIndexArray();
    if (index >= ix.GetCount()) ix.Resize(index + 1);
    ix.SetAt(index, k);
    return ix.GetStatus() == FbxLayerElementArray::Ok;
}

FbxVector4* FbxGeometryBase::GetControlPoints(FbxStatus*) {
    return control_points_.empty() ? nullptr : control_points_.data();
}

void FbxGeometryBase::SetControlPointCount(int count) {
    if (count <= 0) {
        std::vector<FbxVector4>().swap(control_points_);
        return;
    }
    control_points_.resize((size_t)count, FbxVector4(0, 0, 0, 0));
    control_points_.shrink_to_fit();
}

void FbxGeometryBase::ContentClear() {
    std::vector<FbxVector4>().swap(control_points_);
    ClearLayers();
}

void FbxGeometryBase::Compact() { control_points_.shrink_to_fit(); }

FbxLayerElement* FbxGeometryBase::GetElement(FbxLayerElement::EType type, int i) const {
    for (int k = 0; k < GetLayerCount(); k++)
        if (FbxLayerElement* e = GetLayer(k)->GetLayerElementOfType(type, true))
            if (i-- == 0) return e;
    return nullptr;
}

int FbxGeometryBase::MemoryUsage() const {
    int size = (int)sizeof(*this) + 32 * GetControlPointsCount();
    for (int i = 0; i < GetLayerCount(); i++) size += GetLayer(i)->MemorySize();
    return size;
}

int FbxGeometryBase::GetElementCount(FbxLayerElement::EType type) const {
    int n = 0;
    for (int k = 0; k < GetLayerCount(); k++)
        if (GetLayer(k)->GetLayerElementOfType(type, true)) n++;
    return n;
}

FbxLayerElementUV* FbxGeometryBase::GetElementUV(int i, FbxLayerElement::EType type) const {
    for (int k = 0; k < GetLayerCount(); k++) {
        FbxLayer* l = GetLayer(k);
        for (int t = FbxLayerElement::eTextureDiffuse; t <= FbxLayerElement::eTextureDisplacementVector; t++) {
            if (type != FbxLayerElement::eUnknown && t != type) continue;
            if (FbxLayerElementUV* uv = l->GetUVs((FbxLayerElement::EType)t))
                if (i-- == 0) return uv;
        }
    }
    return nullptr;
}

int FbxGeometryBase::GetElementUVCount(FbxLayerElement::EType type) const {
    int n = 0;
    for (int k = 0; k < GetLayerCount(); k++)
        for (int t = FbxLayerElement::eTextureDiffuse; t <= FbxLayerElement::eTextureDisplacementVector; t++)
            if ((type == FbxLayerElement::eUnknown || t == type) && GetLayer(k)->GetUVs((FbxLayerElement::EType)t)) n++;
    return n;
}

FbxLayerElementUV* FbxGeometryBase::GetElementUVByName(const char* name) const {
    if (!name) return nullptr;
    for (int i = 0;; i++) {
        FbxLayerElementUV* uv = GetElementUV(i);
        if (!uv) return nullptr;
        if (std::strcmp(uv->GetName(), name) == 0) return uv;
    }
}

FbxLayerElement* FbxGeometryBase::CreateElement(FbxLayerElement::EType type) {
    FbxLayerElement* made = nullptr;
    for (int k = 0; k < GetLayerCount(); k++) {
        FbxLayer* l = GetLayer(k);
        if (!l->GetLayerElementOfType(type, true)) made = l->CreateLayerElementOfType(type, true);
    }
    if (made) return made;
    return GetLayer(CreateLayer())->CreateLayerElementOfType(type, true);
}

FbxLayerElementUV* FbxGeometryBase::CreateElementUV(const char* name, FbxLayerElement::EType type) {
    if (!IsChannel(type)) return nullptr;
    if (GetElementUVByName(name ? name : "")) return nullptr;
    FbxLayerElementUV* made = nullptr;
    for (int k = 0; k < GetLayerCount(); k++) {
        FbxLayer* l = GetLayer(k);
        if (!l->GetUVs(type)) made = (FbxLayerElementUV*)l->CreateLayerElementOfType(type, true);
    }
    if (!made) made = (FbxLayerElementUV*)GetLayer(CreateLayer())->CreateLayerElementOfType(type, true);
    if (made) made->SetName(name ? name : "");
    return made;
}

bool FbxGeometryBase::GetNormals(FbxLayerElementArrayTemplate<FbxVector4>** normals) const {
    if (!normals) return false;
    *normals = nullptr;
    FbxLayer* l = GetLayer(0);
    if (!l || !l->GetNormals()) return false;
    *normals = &l->GetNormals()->GetDirectArray();
    return true;
}

void FbxGeometryBase::InitNormals(int count, bool skip_zero_fill) {
    if (GetLayerCount() == 0) CreateLayer();
    FbxLayer* l = GetLayer(0);
    FbxLayerElementNormal* e = l->GetNormals();
    if (!e) {
        e = FbxLayerElementNormal::Create(this, "");
        l->SetNormals(e);
    }
    int n = GetControlPointsCount();
    e->SetMappingMode(FbxLayerElement::eByControlPoint);
    if (count > 0) {
        if (count != n) e->SetMappingMode(FbxLayerElement::eByPolygonVertex);
        n = count;
    }
    if (e->GetReferenceMode() != FbxLayerElement::eDirect) e->GetIndexArray().Clear();
    e->SetReferenceMode(FbxLayerElement::eDirect);
    e->GetDirectArray().Clear();
    e->GetDirectArray().Resize(n, skip_zero_fill);
}

// ---------------------------------------------------------------------------
// FbxGeometry

FbxObject& FbxGeometry::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    // The object copy takes over the source's flags: note the clone's first.
    const bool cloning = GetObjectFlags(kFbxCloneInProgress);
    FbxGeometryBase::Copy(object);
    const FbxGeometry& src = static_cast<const FbxGeometry&>(object);
    CopyPivot(src);
    if (!cloning) CopyDeformers(src);
    return *this;
}

FbxObject* FbxGeometry::Clone(ECloneType type, FbxObject* container, FbxCloneSet* set) const {
    if (type != eDeepClone) return FbxObject::Clone(type, container, set);
    FbxGeometry* g = CloneWithoutSubObjects(*this, container);
    if (!g) return nullptr;
    for (int i = 0; i < GetAllDeformerCount(); i++) {
        FbxDeformer* source = GetDeformerAt(i);
        if (FbxDeformer* d = FbxCast<FbxDeformer>(source->Clone(eDeepClone, container, set))) {
            g->AddDeformer(d);
            RecordSubObjectClone(set, source, d);
        }
    }
    return g;
}

void FbxGeometry::Destruct(bool recursive) {
    pivot_.reset();
    FbxGeometryBase::Destruct(recursive);
}

FbxProperty FbxGeometry::AddShapeProperty(const char* name) {
    FbxProperty p = FindProperty(name);
    if (p.IsValid() || !name) return p;
    p = FbxProperty::Create(this, FbxDoubleDT(), name);
    if (!p.IsValid()) return p;
    p.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
    p.Set(0.0);
    return p;
}

int FbxGeometry::AddDeformer(FbxDeformer* deformer) {
    if (!deformer) return -1;
    const int n = GetAllDeformerCount();
    return ConnectSrcObject(deformer) ? n : -1;
}

int FbxGeometry::GetAllDeformerCount() const { return GetSrcObjectCount<FbxDeformer>(); }

int FbxGeometry::GetDeformerCount(int type) const {
    if (type == 0) return GetAllDeformerCount();
    int n = 0;
    for (int i = 0; i < GetAllDeformerCount(); i++)
        if (GetSrcObject<FbxDeformer>(i)->GetDeformerType() == type) n++;
    return n;
}

FbxDeformer* FbxGeometry::GetDeformerAt(int index, FbxStatus* status) const {
    if (status) status->Clear();
    if (index < 0 || index >= GetAllDeformerCount()) {
        if (status) status->SetCode(FbxStatus::eIndexOutOfRange);
        return nullptr;
    }
    return GetSrcObject<FbxDeformer>(index);
}

FbxDeformer* FbxGeometry::GetDeformer(int index, int type, FbxStatus* status) const {
    if (type == 0) return GetDeformerAt(index, status);
    int k = index;
    for (int i = 0; i < GetAllDeformerCount(); i++) {
        FbxDeformer* d = GetSrcObject<FbxDeformer>(i);
        if (d->GetDeformerType() == type && k-- == 0) {
            if (status) status->Clear();
            return d;
        }
    }
    if (status) status->SetCode(FbxStatus::eFailure, "Cannot retrieve deformer");
    return nullptr;
}

FbxDeformer* FbxGeometry::RemoveDeformer(int index, FbxStatus* status) {
    FbxDeformer* d = GetDeformerAt(index, status);
    if (d) DisconnectSrcObject(d);
    return d;
}

int FbxGeometry::GetShapeCount() const {
    int n = 0;
    for (int b = 0; b < GetDeformerCount(FbxDeformer::eBlendShape); b++) {
        auto* bs = static_cast<FbxBlendShape*>(GetDeformer(b, FbxDeformer::eBlendShape));
        for (int c = 0; c < bs->GetBlendShapeChannelCount(); c++)
            n += bs->GetBlendShapeChannel(c)->GetTargetShapeCount();
    }
    return n;
}

FbxShape* FbxGeometry::GetShape(int index) const {
    for (int b = 0; b < GetDeformerCount(FbxDeformer::eBlendShape); b++) {
        auto* bs = static_cast<FbxBlendShape*>(GetDeformer(b, FbxDeformer::eBlendShape));
        for (int c = 0; c < bs->GetBlendShapeChannelCount(); c++) {
            FbxBlendShapeChannel* ch = bs->GetBlendShapeChannel(c);
            const int n = ch->GetTargetShapeCount();
            if (index < n) return ch->GetTargetShape(index);
            index -= n;
        }
    }
    return nullptr;
}

bool FbxGeometry::AddShape(int blend_shape_index, int channel_index, FbxShape* shape, double percent,
                           FbxStatus* status) {
    if (!shape) {
        if (status) status->SetCode(FbxStatus::eInvalidParameter);
        return false;
    }
    if (blend_shape_index < 0 || blend_shape_index >= GetDeformerCount(FbxDeformer::eBlendShape)) {
        if (status) status->SetCode(FbxStatus::eIndexOutOfRange);
        return false;
    }
    auto* bs = static_cast<FbxBlendShape*>(GetDeformer(blend_shape_index, FbxDeformer::eBlendShape));
    if (channel_index < 0 || channel_index >= bs->GetBlendShapeChannelCount()) {
        if (status) status->SetCode(FbxStatus::eIndexOutOfRange);
        return false;
    }
    if (status) status->Clear();
    return bs->GetBlendShapeChannel(channel_index)->AddTargetShape(shape, percent);
}

FbxAnimCurve* FbxGeometry::GetShapeChannel(int blend_shape_index, int channel_index, FbxAnimLayer* layer, bool create,
                                           FbxStatus* status) {
    if (!layer) {
        if (status) status->SetCode(FbxStatus::eFailure, "No animation layer");
        return nullptr;
    }
    auto* bs = blend_shape_index >= 0 && blend_shape_index < GetDeformerCount(FbxDeformer::eBlendShape)
                   ? static_cast<FbxBlendShape*>(GetDeformer(blend_shape_index, FbxDeformer::eBlendShape))
                   : nullptr;
    if (!bs || channel_index < 0 || channel_index >= bs->GetBlendShapeChannelCount()) {
        if (status) status->SetCode(FbxStatus::eIndexOutOfRange);
        return nullptr;
    }
    if (status) status->Clear();
    FbxBlendShapeChannel* channel = bs->GetBlendShapeChannel(channel_index);
    FbxAnimCurveNode* node = channel->DeformPercent.GetCurveNode(layer, create);
    if (!node) return nullptr;
    FbxAnimCurve* curve = node->GetCurve(0);
    if (!curve && create) curve = node->CreateCurve(node->GetName(), 0u);
    return curve;
}

FbxAMatrix& FbxGeometry::GetPivot(FbxAMatrix& out) const {
    if (pivot_)
        out = *pivot_;
    else
        out.SetIdentity();
    return out;
}

void FbxGeometry::SetPivot(const FbxAMatrix& pivot) {
    if (!pivot_) pivot_ = std::make_unique<FbxAMatrix>();
    *pivot_ = pivot;
}

void FbxGeometry::CopyPivot(const FbxGeometry& source) {
    FbxAMatrix m;
    source.GetPivot(m);
    if (pivot_)
        *pivot_ = m;
    else if (!m.IsIdentity(1e-6))
        SetPivot(m);
}

void FbxGeometry::CopyDeformers(const FbxGeometry& source) {
    while (GetAllDeformerCount() > 0) RemoveDeformer(0)->Destroy();
    for (int i = 0; i < source.GetAllDeformerCount(); i++)
        if (FbxDeformer* d = FbxCast<FbxDeformer>(source.GetDeformerAt(i)->Clone(eDeepClone, nullptr))) AddDeformer(d);
}

void FbxGeometry::ApplyPivot() {
    if (!pivot_) return;
    const FbxAMatrix& p = *pivot_;
    const int n = GetControlPointsCount();
    for (int i = 0; i < n; i++) {
        FbxVector4 v = p.MultT(control_points_[i]);
        v[3] = control_points_[i][3];
        control_points_[i] = v;
    }
    for (int s = 0; s < GetShapeCount(); s++) {
        FbxShape* shape = GetShape(s);
        if (shape->GetControlPointsCount() != n) continue;
        for (int i = 0; i < n; i++) {
            FbxVector4 v = shape->GetControlPointAt(i);
            FbxVector4 t = p.MultT(v);
            t[3] = v[3];
            shape->SetControlPointAt(t, i);
        }
    }
    FbxLayer* l = GetLayer(0);
    if (l && l->GetNormals()) {
        FbxAMatrix r;
        r.SetR(p.GetR());
        auto& d = l->GetNormals()->GetDirectArray();
        for (int i = 0; i < d.GetCount(); i++) d.SetAt(i, r.MultT(d.GetAt(i)) - r.GetT());
    }
}

FbxString FbxGeometry::GetNumberedShapeName(int index) {
    if (index < 0) return FbxString();
    char buf[32];
    std::snprintf(buf, sizeof buf, "Shape %02d (Shape)", index + 1);
    return FbxString(buf);
}

FbxString FbxGeometry::GetSuffixedShapeName(const FbxString& name) {
    std::string s = name.Std();
    while (!s.empty() && std::isspace((unsigned char)s.back())) s.pop_back();
    const std::string suffix = " (Shape)";
    if (s.size() < suffix.size() || s.compare(s.size() - suffix.size(), suffix.size(), suffix) != 0) s += suffix;
    return FbxString(s);
}

// ---------------------------------------------------------------------------
// Deformers

void FbxDeformer::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    multi_layer_ = false;
}

FbxStringList FbxDeformer::GetTypeFlags() const {
    FbxStringList l;
    l.Add("Deformer");
    return l;
}
int FbxDeformer::GetGeometryCount() const { return GetDstObjectCount<FbxGeometry>(); }
FbxGeometry* FbxDeformer::GetGeometry(int i) const { return GetDstObject<FbxGeometry>(i); }

void FbxSubDeformer::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    multi_layer_ = false;
}

FbxStringList FbxSubDeformer::GetTypeFlags() const {
    FbxStringList l;
    l.Add("SubDeformer");
    return l;
}

void FbxCluster::Construct(const FbxObject* from) {
    FbxSubDeformer::Construct(from);
    if (!from) Reset();
}

void FbxCluster::ConstructProperties(bool force) {
    FbxSubDeformer::ConstructProperties(force);
    SrcModelReference = FbxDeclareReference(this, "SrcModelReference", force);
}

void FbxCluster::Reset() {
    user_id_ = "";
    user_data_ = "";
    link_mode_ = eAdditive;
    transform_.SetIdentity();
    transform_link_.SetIdentity();
    transform_associate_.SetIdentity();
    transform_parent_.SetIdentity();
    transform_parent_set_ = false;
    indices_.Clear();
    weights_.Clear();
    link_name_ = "";
    associate_name_ = "";
    if (FbxNode* link = GetLink()) DisconnectSrcObject(link);
    if (SrcModelReference.IsValid() && SrcModelReference.NotifySetRequest()) SrcModelReference.DisconnectAllSrcObject();
}

FbxNode* FbxCluster::GetLink() const { return GetSrcObject<FbxNode>(0); }

void FbxCluster::SetLink(FbxNode* node) {
    if (!node) return;
    ConnectSrcObject(node);
    link_name_ = node->GetName();
}

FbxNode* FbxCluster::GetAssociateModel() const {
    SrcModelReference.NotifyGet();
    return FbxCast<FbxNode>(SrcModelReference.GetSrcObject(0));
}

void FbxCluster::SetAssociateModel(FbxNode* node) {
    // The owner may refuse the change of the reference; the name follows
    // the request either way.
    if (SrcModelReference.NotifySetRequest()) {
        SrcModelReference.DisconnectAllSrcObject();
        if (node) SrcModelReference.ConnectSrcObject(node);
        SrcModelReference.SetValueInheritType(FbxPropertyFlags::eOverride);
        SrcModelReference.NotifySet();
    }
    associate_name_ = node ? node->GetName() : "";
}

void FbxCluster::AddControlPointIndex(int index, double weight) {
    if (index < 0) return;
    indices_.Add(index);
    weights_.Add(weight);
}

void FbxCluster::SetControlPointCount(int count) {
    if (count < 0) return;
    indices_.Resize(count);
    weights_.Resize(count);
}

void FbxCluster::SetUserData(const char* id, const char* data) {
    user_id_ = id ? id : "";
    user_data_ = data ? data : "";
}

namespace {
FbxAMatrix& Rebuilt(const FbxAMatrix& m, FbxAMatrix& out) {
    out.SetTRS(m.GetT(), m.GetR(), m.GetS());
    return out;
}
}  // namespace

FbxAMatrix& FbxCluster::GetTransformMatrix(FbxAMatrix& out) const { return Rebuilt(transform_, out); }
FbxAMatrix& FbxCluster::GetTransformLinkMatrix(FbxAMatrix& out) const { return Rebuilt(transform_link_, out); }
FbxAMatrix& FbxCluster::GetTransformAssociateModelMatrix(FbxAMatrix& out) const {
    return Rebuilt(transform_associate_, out);
}
FbxAMatrix& FbxCluster::GetTransformParentMatrix(FbxAMatrix& out) const { return Rebuilt(transform_parent_, out); }

FbxObject& FbxCluster::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    const FbxCluster& s = static_cast<const FbxCluster&>(object);
    Reset();
    FbxSubDeformer::Copy(object);
    if (FbxNode* link = s.GetLink()) SetLink(link);
    SetAssociateModel(s.GetAssociateModel());
    SetUserData(s.GetUserDataID(), s.GetUserData());
    SetLinkMode(s.GetLinkMode());
    transform_ = s.transform_;
    transform_link_ = s.transform_link_;
    transform_associate_ = s.transform_associate_;
    transform_parent_ = s.transform_parent_;
    transform_parent_set_ = s.transform_parent_set_;
    indices_ = s.indices_;
    weights_ = s.weights_;
    return *this;
}

int FbxSkin::GetClusterCount() const { return GetSrcObjectCount<FbxCluster>(); }
FbxCluster* FbxSkin::GetCluster(int i) const { return GetSrcObject<FbxCluster>(i); }

void FbxSkin::SetBlendWeightCount(int count) {
    if (count < 0) return;
    blend_indices_.Resize(count);
    blend_weights_.Resize(count);
}

FbxObject& FbxSkin::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    const FbxSkin& s = static_cast<const FbxSkin&>(object);
    const bool cloning = GetObjectFlags(kFbxCloneInProgress);
    FbxDeformer::Copy(object);
    accuracy_ = s.accuracy_;
    skinning_type_ = s.skinning_type_;
    blend_indices_ = s.blend_indices_;
    blend_weights_ = s.blend_weights_;
    if (cloning) return *this;
    for (int i = 0; i < s.GetClusterCount(); i++) {
        FbxCluster* c = FbxCluster::Create(GetFbxManager(), "");
        c->Copy(*s.GetCluster(i));
        ConnectSrcObject(c);
    }
    return *this;
}

FbxObject* FbxSkin::Clone(ECloneType type, FbxObject* container, FbxCloneSet* set) const {
    if (type != eDeepClone) return FbxObject::Clone(type, container, set);
    FbxSkin* skin = CloneWithoutSubObjects(*this, container);
    if (!skin) return nullptr;
    for (int i = 0; i < GetClusterCount(); i++) {
        FbxCluster* source = GetCluster(i);
        if (FbxCluster* c = FbxCast<FbxCluster>(source->Clone(eDeepClone, container, set))) {
            skin->ConnectSrcObject(c);
            RecordSubObjectClone(set, source, c);
        }
    }
    return skin;
}

// ---------------------------------------------------------------------------
// Shapes and blend shapes

void FbxShape::ConstructProperties(bool force) {
    FbxGeometryBase::ConstructProperties(force);
    LegacyStyle = FbxDeclareProperty(this, "Bool", "LegacyStyle", true, force);
    AbsoluteMode = FbxDeclareProperty(this, "Bool", "AbsoluteMode", false, force);
}

FbxStringList FbxShape::GetTypeFlags() const {
    FbxStringList l;
    l.Add("Shape");
    return l;
}

FbxObject& FbxShape::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    const bool cloning = GetObjectFlags(kFbxCloneInProgress);
    const FbxShape& s = static_cast<const FbxShape&>(object);
    Reset();
    FbxGeometryBase::Copy(object);
    // A copy joins the source's channel; a clone does not.
    if (!cloning && s.GetBlendShapeChannel()) SetBlendShapeChannel(s.GetBlendShapeChannel());
    indices_ = s.indices_;
    return *this;
}

FbxObject* FbxShape::Clone(ECloneType type, FbxObject* container, FbxCloneSet* set) const {
    if (type != eDeepClone) return FbxObject::Clone(type, container, set);
    FbxShape* clone = CloneWithoutSubObjects(*this, container);
    if (clone) RecordSubObjectClone(set, this, clone);
    return clone;
}

FbxBlendShapeChannel* FbxShape::GetBlendShapeChannel() const { return GetDstObject<FbxBlendShapeChannel>(0); }

bool FbxShape::SetBlendShapeChannel(FbxBlendShapeChannel* channel) {
    FbxBlendShapeChannel* old = GetBlendShapeChannel();
    if (old == channel) return true;
    if (old) old->RemoveTargetShape(this);
    return !channel || channel->AddTargetShape(this);
}

FbxGeometry* FbxShape::GetBaseGeometry() const {
    FbxBlendShapeChannel* c = GetBlendShapeChannel();
    FbxBlendShape* b = c ? c->GetBlendShapeDeformer() : nullptr;
    return b ? b->GetGeometry() : nullptr;
}

void FbxShape::Reset() {
    indices_.Clear();
    if (FbxBlendShapeChannel* c = GetBlendShapeChannel()) c->RemoveTargetShape(this);
}

FbxObject& FbxGeometryWeightedMap::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    FbxObject::Copy(object);
    SetValues(static_cast<const FbxGeometryWeightedMap&>(object).GetValues());
    return *this;
}

void FbxGeometryWeightedMap::Destruct(bool recursive) {
    values_.reset();
    FbxObject::Destruct(recursive);
}

void FbxGeometryWeightedMap::SetValues(const FbxWeightedMapping* values) {
    if (values == values_.get()) return;
    if (values)
        values_ = std::make_shared<FbxWeightedMapping>(*values);
    else
        values_.reset();
}

bool FbxBlendShape::SetGeometry(FbxGeometry* geometry) {
    if (FbxGeometry* old = GetGeometry()) old->DisconnectSrcObject(this);
    return !geometry || geometry->AddDeformer(this) >= 0;
}

bool FbxBlendShape::AddBlendShapeChannel(FbxBlendShapeChannel* channel) {
    if (!channel || channel->GetBlendShapeDeformer()) return false;
    return ConnectSrcObject(channel);
}

FbxBlendShapeChannel* FbxBlendShape::RemoveBlendShapeChannel(FbxBlendShapeChannel* channel) {
    return channel && DisconnectSrcObject(channel) ? channel : nullptr;
}

int FbxBlendShape::GetBlendShapeChannelCount() const { return GetSrcObjectCount<FbxBlendShapeChannel>(); }
FbxBlendShapeChannel* FbxBlendShape::GetBlendShapeChannel(int index) const {
    return GetSrcObject<FbxBlendShapeChannel>(index);
}

void FbxBlendShapeChannel::ConstructProperties(bool force) {
    FbxSubDeformer::ConstructProperties(force);
    DeformPercent = FbxDeclareProperty(this, "Number", "DeformPercent", 0.0, force, FbxPropertyFlags::eAnimatable);
    DeformPercent.SetMinLimit(0);
    DeformPercent.SetMaxLimit(100);
}

bool FbxBlendShapeChannel::AddTargetShape(FbxShape* shape, double percent) {
    if (!shape) return false;
    full_weights_.Add(percent);
    if (ConnectSrcObject(shape)) return true;
    full_weights_.RemoveAt(full_weights_.GetCount() - 1);
    return false;
}

bool FbxBlendShapeChannel::SetFullWeightCount(int count) {
    if (count < 0) return false;
    if (count == 0) {
        full_weights_.Clear();
        return true;
    }
    full_weights_.Resize(count);
    return true;
}

FbxShape* FbxBlendShapeChannel::RemoveTargetShape(FbxShape* shape) {
    const int i = GetTargetShapeIndex(shape);
    if (i < 0 || !DisconnectSrcObject(shape)) return nullptr;
    full_weights_.RemoveAt(i);
    return shape;
}

int FbxBlendShapeChannel::GetTargetShapeCount() const { return GetSrcObjectCount<FbxShape>(); }
FbxShape* FbxBlendShapeChannel::GetTargetShape(int index) const { return GetSrcObject<FbxShape>(index); }
int FbxBlendShapeChannel::GetTargetShapeIndex(const FbxShape* shape) const {
    for (int i = 0; i < GetTargetShapeCount(); i++)
        if (GetTargetShape(i) == shape) return i;
    return -1;
}

void FbxBlendShape::Reset() {
    for (int i = GetBlendShapeChannelCount() - 1; i >= 0; i = std::min(i - 1, GetBlendShapeChannelCount() - 1))
        DisconnectSrcObject(GetBlendShapeChannel(i));
}

void FbxBlendShapeChannel::Reset() {
    DeformPercent.Set(0.0);
    full_weights_.Clear();
    while (FbxShape* shape = GetTargetShape(0))
        if (!DisconnectSrcObject(shape)) break;
}

FbxObject& FbxBlendShape::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    // The copy holds the source's channels only.
    Reset();
    const bool cloning = GetObjectFlags(kFbxCloneInProgress);
    FbxDeformer::Copy(object);
    if (cloning) return *this;
    const FbxBlendShape& s = static_cast<const FbxBlendShape&>(object);
    for (int i = 0; i < s.GetBlendShapeChannelCount(); i++) {
        FbxBlendShapeChannel* c = GetDocument() ? FbxBlendShapeChannel::Create(GetDocument(), "")
                                                : FbxBlendShapeChannel::Create(GetFbxManager(), "");
        c->Copy(*s.GetBlendShapeChannel(i));
        ConnectSrcObject(c);
    }
    return *this;
}

FbxObject* FbxBlendShape::Clone(ECloneType type, FbxObject* container, FbxCloneSet* set) const {
    if (type != eDeepClone) return FbxObject::Clone(type, container, set);
    FbxBlendShape* b = CloneWithoutSubObjects(*this, container);
    if (!b) return nullptr;
    for (int i = 0; i < GetBlendShapeChannelCount(); i++) {
        FbxBlendShapeChannel* source = GetBlendShapeChannel(i);
        if (auto* c = FbxCast<FbxBlendShapeChannel>(source->Clone(eDeepClone, container))) {
            b->ConnectSrcObject(c);
            RecordSubObjectClone(set, source, c);
        }
    }
    return b;
}

FbxObject& FbxBlendShapeChannel::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    const FbxBlendShapeChannel& s = static_cast<const FbxBlendShapeChannel&>(object);
    Reset();
    FbxSubDeformer::Copy(object);
    // Cloned, not copied: a copied shape would also stay in the source's
    // channel. The clones go where this channel is.
    for (int i = 0; i < s.GetTargetShapeCount(); i++)
        if (FbxShape* shape = FbxCast<FbxShape>(s.GetTargetShape(i)->Clone(eDeepClone, GetDocument())))
            AddTargetShape(shape, 100.0);
    full_weights_ = s.full_weights_;
    return *this;
}

FbxObject* FbxBlendShapeChannel::Clone(ECloneType type, FbxObject* container, FbxCloneSet* set) const {
    if (type != eDeepClone) return FbxObject::Clone(type, container, set);
    FbxBlendShapeChannel* c =
        FbxCast<FbxBlendShapeChannel>(GetFbxManager()->CreateNewObjectFromClassId(GetClassId(), GetName(), container));
    if (!c) return nullptr;
    c->FbxSubDeformer::Copy(*this);
    for (int i = 0; i < GetTargetShapeCount(); i++) {
        FbxShape* source = GetTargetShape(i);
        if (FbxShape* shape = FbxCast<FbxShape>(source->Clone(eDeepClone, container))) {
            c->AddTargetShape(shape);
            RecordSubObjectClone(set, source, shape);
        }
    }
    c->full_weights_ = full_weights_;
    return c;
}

void FbxVertexCacheDeformer::ConstructProperties(bool force) {
    FbxDeformer::ConstructProperties(force);
    Channel = FbxDeclareProperty(this, "KString", "ChannelName", FbxString(), force);
    Active = FbxDeclareProperty(this, "Bool", "Active", true, force);
    CacheSet = FbxDeclareProperty(this, "KString", "CacheSet", FbxString("FbxCacheExport"), force);
    Type = FbxDeclareEnum(this, "ChannelType", ePositions, force, {"Positions", "Normals", "UVs", "UserDefined"});
}

FbxCache* FbxVertexCacheDeformer::GetCache() const { return GetSrcObject<FbxCache>(0); }

void FbxVertexCacheDeformer::SetCache(FbxCache* cache) {
    if (!cache) return;
    // Each cache held goes once; one that refuses to go stays.
    std::vector<FbxCache*> held;
    for (int i = 0; i < GetSrcObjectCount<FbxCache>(); i++) held.push_back(GetSrcObject<FbxCache>(i));
    for (FbxCache* old : held) DisconnectSrcObject(old);
    ConnectSrcObject(cache);
}

FbxObject& FbxVertexCacheDeformer::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    FbxDeformer::Copy(object);
    SetCache(static_cast<const FbxVertexCacheDeformer&>(object).GetCache());
    return *this;
}

}  // namespace fbxsdk
