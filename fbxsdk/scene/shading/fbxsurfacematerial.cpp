#include "fbxsdk/scene/shading/fbxsurfacematerial.h"

#include <cctype>
#include <string>

#include "fbxsdk/scene/fbxscene_internal.h"
#include "fbxsdk/scene/fbxvideo.h"
#include "fbxsdk/scene/shading/fbxbindingoperator.h"
#include "fbxsdk/scene/shading/fbxbindingtable.h"
#include "fbxsdk/scene/shading/fbxlibrary.h"
#include "fbxsdk/utils/fbxcameramanipulator.h"
#include "fbxsdk/utils/fbxprocessor.h"
#include "fbxsdk/utils/fbxprocessorshaderdependency.h"

namespace fbxsdk {

FBXSDK_OBJECT_IMPLEMENT(FbxSurfaceMaterial)
FBXSDK_OBJECT_IMPLEMENT(FbxSurfaceLambert)
FBXSDK_OBJECT_IMPLEMENT(FbxSurfacePhong)
FBXSDK_OBJECT_IMPLEMENT(FbxTexture)
FBXSDK_OBJECT_IMPLEMENT(FbxFileTexture)
FBXSDK_OBJECT_IMPLEMENT(FbxLayeredTexture)
FBXSDK_OBJECT_IMPLEMENT(FbxProceduralTexture)

namespace {
constexpr int A = FbxPropertyFlags::eAnimatable;
}

// ---------------------------------------------------------------------------
// Materials

void FbxSurfaceMaterial::ConstructProperties(bool force) {
    FbxObject::ConstructProperties(force);
    ShadingModel = FbxDeclareProperty(this, "KString", "ShadingModel", FbxString("Unknown"), force);
    MultiLayer = FbxDeclareProperty(this, "Bool", "MultiLayer", false, force);
}

const char* FbxSurfaceMaterial::ChannelPropertyName(FbxLayerElement::EType t) {
    static const char* const kNames[] = {"DiffuseColor",
                                         "DiffuseFactor",
                                         "EmissiveColor",
                                         "EmissiveFactor",
                                         "AmbientColor",
                                         "AmbientFactor",
                                         "SpecularColor",
                                         "SpecularFactor",
                                         "ShininessExponent",
                                         "NormalMap",
                                         "Bump",
                                         "TransparentColor",
                                         "TransparencyFactor",
                                         "ReflectionColor",
                                         "ReflectionFactor",
                                         "DisplacementColor",
                                         "VectorDisplacementColor"};
    if (t < FbxLayerElement::eTextureDiffuse || t > FbxLayerElement::eTextureDisplacementVector) return nullptr;
    return kNames[t - FbxLayerElement::eTextureDiffuse];
}

void FbxSurfaceLambert::ConstructProperties(bool force) {
    FbxSurfaceMaterial::ConstructProperties(force);
    Emissive = FbxDeclareProperty(this, "Color", "EmissiveColor", FbxDouble3(0, 0, 0), force, A);
    EmissiveFactor = FbxDeclareProperty(this, "Number", "EmissiveFactor", 1.0, force, A);
    Ambient = FbxDeclareProperty(this, "Color", "AmbientColor", FbxDouble3(0.2, 0.2, 0.2), force, A);
    AmbientFactor = FbxDeclareProperty(this, "Number", "AmbientFactor", 1.0, force, A);
    Diffuse = FbxDeclareProperty(this, "Color", "DiffuseColor", FbxDouble3(0.8, 0.8, 0.8), force, A);
    DiffuseFactor = FbxDeclareProperty(this, "Number", "DiffuseFactor", 1.0, force, A);
    Bump = FbxDeclareProperty(this, "Vector", "Bump", FbxDouble3(0, 0, 0), force);
    NormalMap = FbxDeclareProperty(this, "Vector", "NormalMap", FbxDouble3(0, 0, 0), force);
    BumpFactor = FbxDeclareProperty(this, "Number", "BumpFactor", 1.0, force);
    TransparentColor = FbxDeclareProperty(this, "Color", "TransparentColor", FbxDouble3(0, 0, 0), force, A);
    TransparencyFactor = FbxDeclareProperty(this, "Number", "TransparencyFactor", 0.0, force, A);
    DisplacementColor = FbxDeclareProperty(this, "Color", "DisplacementColor", FbxDouble3(0, 0, 0), force);
    DisplacementFactor = FbxDeclareProperty(this, "Number", "DisplacementFactor", 1.0, force);
    VectorDisplacementColor = FbxDeclareProperty(this, "Color", "VectorDisplacementColor", FbxDouble3(0, 0, 0), force);
    VectorDisplacementFactor = FbxDeclareProperty(this, "Number", "VectorDisplacementFactor", 1.0, force);
    ShadingModel.Set(FbxString("Lambert"));
}

void FbxSurfacePhong::ConstructProperties(bool force) {
    FbxSurfaceLambert::ConstructProperties(force);
    Specular = FbxDeclareProperty(this, "Color", "SpecularColor", FbxDouble3(0.2, 0.2, 0.2), force, A);
    SpecularFactor = FbxDeclareProperty(this, "Number", "SpecularFactor", 1.0, force, A);
    Shininess = FbxDeclareProperty(this, "Number", "ShininessExponent", 20.0, force, A);
    Reflection = FbxDeclareProperty(this, "Color", "ReflectionColor", FbxDouble3(0, 0, 0), force, A);
    ReflectionFactor = FbxDeclareProperty(this, "Number", "ReflectionFactor", 1.0, force, A);
    ShadingModel.Set(FbxString("Phong"));
}

// ---------------------------------------------------------------------------
// Textures

void FbxTexture::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    if (!from) Reset();
}

FbxObject& FbxTexture::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    FbxObject::Copy(object);
    const FbxTexture& s = static_cast<const FbxTexture&>(object);
    alpha_source_ = s.alpha_source_;
    mapping_type_ = s.mapping_type_;
    planar_normal_ = s.planar_normal_;
    uv_scaling_ = s.uv_scaling_;
    uv_translation_ = s.uv_translation_;
    return *this;
}

void FbxTexture::Reset() {
    for (int& c : cropping_) c = 0;
    alpha_source_ = eNone;
    mapping_type_ = eUV;
    planar_normal_ = ePlanarNormalX;
    uv_scaling_ = FbxVector2(1, 1);
    uv_translation_ = FbxVector2(0, 0);
}

namespace {
FbxVector4 Point(const FbxDouble3& d) { return FbxVector4(d[0], d[1], d[2], 1.0); }

// A name without its trailing run of digits and spaces ("wood 12" is
// "wood").
std::string NameStem(const char* name) {
    std::string s = name ? name : "";
    size_t end = s.size();
    while (end > 0 && (std::isdigit((unsigned char)s[end - 1]) || std::isspace((unsigned char)s[end - 1]))) end--;
    return s.substr(0, end);
}
}  // namespace

void FbxTexture::GetDefaultT(FbxVector4& t) const { t = Point(Translation.Get()); }
void FbxTexture::GetDefaultR(FbxVector4& r) const { r = Point(Rotation.Get()); }
void FbxTexture::GetDefaultS(FbxVector4& s) const { s = Point(Scaling.Get()); }

void FbxTexture::ConstructProperties(bool force) {
    FbxObject::ConstructProperties(force);
    TextureTypeUse = FbxDeclareEnum(
        this, "TextureTypeUse", 0, force,
        {"Color", "Spherical Reflection Map", "Sphere Map", "Shadow Map", "Light Map", "Bump Map (NormalMap)"});
    Alpha = FbxDeclareProperty(this, "Number", "Texture alpha", 1.0, force, A);
    CurrentMappingType = FbxDeclareEnum(
        this, "CurrentMappingType", 0, force,
        {"None", "UV", "Z", "X", "Y", "Spherical", "Cylindrical", "Environment", "Projection", "Box", "Face"});
    WrapModeU = FbxDeclareEnum(this, "WrapModeU", 0, force, {"Repeat", "Clamp"});
    WrapModeV = FbxDeclareEnum(this, "WrapModeV", 0, force, {"Repeat", "Clamp"});
    UVSwap = FbxDeclareProperty(this, "Bool", "UVSwap", false, force);
    PremultiplyAlpha = FbxDeclareProperty(this, "Bool", "PremultiplyAlpha", true, force);
    Translation = FbxDeclareProperty(this, "Vector", "Translation", FbxDouble3(0, 0, 0), force, A);
    Rotation = FbxDeclareProperty(this, "Vector", "Rotation", FbxDouble3(0, 0, 0), force, A);
    Scaling = FbxDeclareProperty(this, "Vector", "Scaling", FbxDouble3(1, 1, 1), force, A);
    RotationPivot = FbxDeclareProperty(this, "Vector", "TextureRotationPivot", FbxDouble3(0, 0, 0), force);
    ScalingPivot = FbxDeclareProperty(this, "Vector", "TextureScalingPivot", FbxDouble3(0, 0, 0), force);
    CurrentTextureBlendMode =
        FbxDeclareEnum(this, "CurrentTextureBlendMode", 1, force, {"Translucent", "Additive", "Modulate", "Modulate2"});
    UVSet = FbxDeclareProperty(this, "KString", "UVSet", FbxString("default"), force);
}

namespace {
// Texture use <-> "TextureTypeUse".
constexpr int kUseToProperty[6] = {0, 3, 4, 1, 2, 5};
}  // namespace

void FbxTexture::SetTextureUse(ETextureUse use) { TextureTypeUse.Set(use >= 0 && use < 6 ? kUseToProperty[use] : 0); }

FbxTexture::ETextureUse FbxTexture::GetTextureUse() const {
    const int v = TextureTypeUse.Get();
    for (int u = 0; u < 6; u++)
        if (kUseToProperty[u] == v) return (ETextureUse)u;
    return eStandard;
}

void FbxTexture::SetMappingType(EMappingType type) {
    mapping_type_ = type;
    int v;
    switch (type) {
    case eNull: v = 10; break;
    case ePlanar:
        if (planar_normal_ < 0 || planar_normal_ > 2) return;
        v = planar_normal_ == ePlanarNormalX ? 2 : planar_normal_ == ePlanarNormalY ? 3 : 1;
        break;
    case eSpherical: v = 4; break;
    case eCylindrical: v = 5; break;
    case eBox: v = 8; break;
    case eFace: v = 9; break;
    case eUV: v = 0; break;
    case eEnvironment: v = 6; break;
    default: v = 10; break;
    }
    CurrentMappingType.Set(v);
}

void FbxTexture::SetPlanarMappingNormal(EPlanarMappingNormal normal) {
    planar_normal_ = normal;
    if (mapping_type_ != ePlanar || normal < 0 || normal > 2) return;
    CurrentMappingType.Set(normal == ePlanarNormalX ? 2 : normal == ePlanarNormalY ? 3 : 1);
}

bool FbxTexture::PropertyNotify(EPropertyNotifyType type, FbxProperty& p) {
    if (type == ePropertySet && p == CurrentMappingType) {
        static const int kType[11] = {eUV,          ePlanar, ePlanar, ePlanar, eSpherical, eCylindrical,
                                      eEnvironment, eNull,   eBox,    eFace,   eNull};
        static const int kNormal[4] = {-1, ePlanarNormalZ, ePlanarNormalX, ePlanarNormalY};
        const int v = p.Get<int>();
        mapping_type_ = v >= 0 && v < 11 ? kType[v] : eNull;
        if (v >= 1 && v <= 3) planar_normal_ = kNormal[v];
    }
    return FbxObject::PropertyNotify(type, p);
}

bool FbxTexture::operator==(const FbxTexture& o) const {
    if (GetClassId() != o.GetClassId() || NameStem(GetName()) != NameStem(o.GetName())) return false;
    for (int i = 0; i < 4; i++)
        if (cropping_[i] != o.cropping_[i]) return false;
    if (!(uv_scaling_ == o.uv_scaling_) || !(uv_translation_ == o.uv_translation_)) return false;
    const FbxDouble3 t = Translation.Get(), ot = o.Translation.Get(), r = Rotation.Get(), orr = o.Rotation.Get(),
                     s = Scaling.Get(), os = o.Scaling.Get();
    return t[0] == ot[0] && t[1] == ot[1] && r == orr && s[0] == os[0] && s[1] == os[1] &&
           Alpha.Get() == o.Alpha.Get() && mapping_type_ == o.mapping_type_ && planar_normal_ == o.planar_normal_ &&
           alpha_source_ == o.alpha_source_ && TextureTypeUse.Get() == o.TextureTypeUse.Get() &&
           UVSwap.Get() == o.UVSwap.Get() && PremultiplyAlpha.Get() == o.PremultiplyAlpha.Get();
}

void FbxFileTexture::ConstructProperties(bool force) {
    FbxTexture::ConstructProperties(force);
    UseMaterial = FbxDeclareProperty(this, "Bool", "UseMaterial", false, force);
    UseMipMap = FbxDeclareProperty(this, "Bool", "UseMipMap", false, force);
}

FbxObject& FbxFileTexture::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    FbxTexture::Copy(object);
    file_ = static_cast<const FbxFileTexture&>(object).file_;
    relative_ = static_cast<const FbxFileTexture&>(object).relative_;
    media_ = static_cast<const FbxFileTexture&>(object).media_;
    return *this;
}

void FbxFileTexture::Reset() {
    FbxTexture::Reset();
    file_ = "";
    relative_ = "";
    media_ = "";
}

bool FbxFileTexture::operator==(const FbxFileTexture& o) const {
    return FbxTexture::operator==(o) && UseMaterial.Get() == o.UseMaterial.Get() && file_ == o.file_ &&
           media_ == o.media_;
}

void FbxProceduralTexture::Construct(const FbxObject* from) {
    FbxTexture::Construct(from);
    SetBlob(FbxBlob());
}

void FbxProceduralTexture::ConstructProperties(bool force) {
    FbxTexture::ConstructProperties(force);
    BlobProp = FbxDeclareProperty(this, "Blob", "BlobProp", FbxString(), force);
}

void FbxProceduralTexture::Reset() {
    FbxTexture::Reset();
    SetBlob(FbxBlob());
}

void FbxProceduralTexture::SetBlob(const FbxBlob& blob) {
    if (BlobProp.IsValid()) BlobProp.Set(&blob, eFbxBlob, true);
}

FbxBlob FbxProceduralTexture::GetBlob() const {
    if (!BlobProp.IsValid() || !BlobProp.RawValue()) return FbxBlob();
    const std::string& bytes = BlobProp.RawValue()->s;
    return FbxBlob(bytes.data(), bytes.size());
}

// The video the texture shows takes a new name over; the video passes it
// back, finds it equal here and the exchange ends.
bool FbxFileTexture::SetFileName(const char* name) {
    if (!name || !*name) return false;
    file_ = name;
    if (FbxVideo* video = GetSrcObject<FbxVideo>(0))
        if (video->GetFileName() != file_) video->SetFileName(name);
    return true;
}

bool FbxFileTexture::SetRelativeFileName(const char* name) {
    if (!name || !*name) return false;
    relative_ = name;
    if (FbxVideo* video = GetSrcObject<FbxVideo>(0))
        if (video->GetRelativeFileName() != relative_) video->SetRelativeFileName(name);
    return true;
}

FbxObject& FbxLayeredTexture::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    FbxTexture::Copy(object);
    layers_ = static_cast<const FbxLayeredTexture&>(object).layers_;
    return *this;
}

bool FbxLayeredTexture::ConnectNotify(const FbxConnectEvent& event) {
    // One layer entry per connected texture, kept in connection order.
    if (event.GetDstObject() == this && FbxCast<FbxTexture>(event.GetSrcObject())) {
        const int n = GetSrcObjectCount<FbxTexture>();
        if (event.GetType() == FbxConnectEvent::eConnected) {
            while (layers_.GetCount() < n) layers_.Add(LayerInfo());
        } else if (event.GetType() == FbxConnectEvent::eDisconnect) {
            for (int i = 0; i < n; i++)
                if (GetSrcObject<FbxTexture>(i) == event.GetSrcObject()) layers_.RemoveAt(i);
        }
    }
    return FbxTexture::ConnectNotify(event);
}

bool FbxLayeredTexture::SetTextureBlendMode(int i, EBlendMode mode) {
    if (i < 0 || i >= layers_.GetCount() || (int)mode < 0) return false;
    layers_[i].blend = mode;
    return true;
}
bool FbxLayeredTexture::GetTextureBlendMode(int i, EBlendMode& mode) const {
    if (i < 0 || i >= layers_.GetCount()) return false;
    mode = (EBlendMode)layers_[i].blend;
    return true;
}
bool FbxLayeredTexture::operator==(const FbxLayeredTexture& o) const {
    const int n = GetSrcObjectCount<FbxTexture>();
    if (n != o.GetSrcObjectCount<FbxTexture>()) return false;
    for (int i = 0; i < n; i++) {
        EBlendMode a, b;
        if (GetSrcObject<FbxTexture>(i) != o.GetSrcObject<FbxTexture>(i)) return false;
        if (!GetTextureBlendMode(i, a) || !o.GetTextureBlendMode(i, b) || a != b) return false;
    }
    return FbxTexture::operator==(o);
}

bool FbxLayeredTexture::SetTextureAlpha(int i, double alpha) {
    // Alphas lie within [0, 1]; a NaN lies nowhere.
    if (i < 0 || i >= layers_.GetCount() || !(alpha >= 0 && alpha <= 1)) return false;
    layers_[i].alpha = alpha;
    return true;
}
bool FbxLayeredTexture::GetTextureAlpha(int i, double& alpha) const {
    if (i < 0 || i >= layers_.GetCount()) return false;
    alpha = layers_[i].alpha;
    return true;
}

void FbxRegisterShadingClasses(FbxManager& m) {
    m.RegisterFbxClass<FbxSurfaceMaterial>("FbxSurfaceMaterial", "Material", "");
    FbxSurfaceMaterial::ClassId.SetObjectTypePrefix("Material::");
    m.RegisterFbxClass<FbxSurfaceLambert>("FbxSurfaceLambert", "Material", "");
    m.RegisterFbxClass<FbxSurfacePhong>("FbxSurfacePhong", "Material", "");
    m.RegisterFbxClass<FbxTexture>("FbxTexture", nullptr, nullptr);
    m.RegisterFbxClass<FbxFileTexture>("FbxFileTexture", "Texture", nullptr);
    FbxFileTexture::ClassId.SetObjectTypePrefix("Texture::");
    m.RegisterFbxClass<FbxLayeredTexture>("FbxLayeredTexture", "LayeredTexture", nullptr);
    FbxLayeredTexture::ClassId.SetObjectTypePrefix("LayeredTexture::");
    m.RegisterFbxClass<FbxProceduralTexture>("FbxProceduralTexture", "ProceduralTexture", nullptr);
    // The base table has no allocator: only its kinds are made.
    m.RegisterFbxClass("FbxBindingTableBase", FbxObject::ClassId, nullptr, nullptr, nullptr,
                       &FbxBindingTableBase::ClassId);
    m.RegisterFbxClass<FbxBindingTable>("FbxBindingTable", "BindingTable", nullptr);
    FbxBindingTable::ClassId.SetObjectTypePrefix("BindingTable::");
    m.RegisterFbxClass<FbxImplementation>("FbxImplementation", "Implementation", nullptr);
    FbxImplementation::ClassId.SetObjectTypePrefix("Implementation::");
    FbxProceduralTexture::ClassId.SetObjectTypePrefix("ProceduralTexture::");
    m.RegisterFbxClass<FbxBindingOperator>("FbxBindingOperator", "BindingOperator", nullptr);
    FbxBindingOperator::ClassId.SetObjectTypePrefix("BindingOperator::");
    FbxBindingOperator::RegisterFunctions();
    m.RegisterFbxClass<FbxCameraManipulator>("FbxCameraManipulator", nullptr, nullptr);
    m.RegisterFbxClass<FbxLibrary>("FbxLibrary", nullptr, nullptr);
    m.RegisterFbxClass<FbxProcessor>("FbxProcessor", nullptr, nullptr);
    m.RegisterFbxClass<FbxProcessorXRefCopy>("FbxProcessorXRefCopy", nullptr, nullptr);
    m.RegisterFbxClass<FbxProcessorXRefCopyUserLibrary>("FbxProcessorXRefCopyUserLibrary", nullptr, nullptr);
    m.RegisterFbxClass<FbxProcessorShaderDependency>("FbxProcessorShaderDependency", nullptr, nullptr);
}

}  // namespace fbxsdk
