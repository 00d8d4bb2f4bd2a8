#pragma once
// Surface materials (the shading model chain Lambert, Phong) and the
// textures that feed their channels: file, layered and procedural ones.
#include "fbxsdk/scene/fbxlayer.h"
#include "fbxsdk/scene/shading/fbxblob.h"

namespace fbxsdk {

class FbxSurfaceMaterial : public FbxObject {
    FBXSDK_OBJECT_DECLARE(FbxSurfaceMaterial, FbxObject)
public:
    void ConstructProperties(bool force_set) override;
    FbxPropertyString ShadingModel;
    FbxPropertyBool MultiLayer;

    // The property names of the channels the layer elements' texture
    // channels feed ("DiffuseColor" ... "VectorDisplacementColor").
    static const char* ChannelPropertyName(FbxLayerElement::EType texture_type);
};

class FbxSurfaceLambert : public FbxSurfaceMaterial {
    FBXSDK_OBJECT_DECLARE(FbxSurfaceLambert, FbxSurfaceMaterial)
public:
    void ConstructProperties(bool force_set) override;
    FbxPropertyDouble3 Emissive;
    FbxPropertyDouble EmissiveFactor;
    FbxPropertyDouble3 Ambient;
    FbxPropertyDouble AmbientFactor;
    FbxPropertyDouble3 Diffuse;
    FbxPropertyDouble DiffuseFactor;
    FbxPropertyDouble3 NormalMap, Bump;
    FbxPropertyDouble BumpFactor;
    FbxPropertyDouble3 TransparentColor;
    FbxPropertyDouble TransparencyFactor;
    FbxPropertyDouble3 DisplacementColor;
    FbxPropertyDouble DisplacementFactor;
    FbxPropertyDouble3 VectorDisplacementColor;
    FbxPropertyDouble VectorDisplacementFactor;
};

class FbxSurfacePhong : public FbxSurfaceLambert {
    FBXSDK_OBJECT_DECLARE(FbxSurfacePhong, FbxSurfaceLambert)
public:
    void ConstructProperties(bool force_set) override;
    FbxPropertyDouble3 Specular;
    FbxPropertyDouble SpecularFactor, Shininess;
    FbxPropertyDouble3 Reflection;
    FbxPropertyDouble ReflectionFactor;
};

class FbxTexture : public FbxObject {
    FBXSDK_OBJECT_DECLARE(FbxTexture, FbxObject)
public:
    enum ETextureUse : int {
        eStandard,
        eShadowMap,
        eLightMap,
        eSphericalReflectionMap,
        eSphereReflectionMap,
        eBumpNormalMap
    };
    enum EMappingType : int { eNull, ePlanar, eSpherical, eCylindrical, eBox, eFace, eUV, eEnvironment };
    enum EPlanarMappingNormal : int { ePlanarNormalX, ePlanarNormalY, ePlanarNormalZ };
    enum EWrapMode : int { eRepeat, eClamp };
    enum EBlendMode : int { eTranslucent, eAdditive, eModulate, eModulate2, eOver };
    enum EAlphaSource : int { eNone, eRGBIntensity, eBlack };

    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool force_set) override;
    FbxObject& Copy(const FbxObject& object) override;
    bool PropertyNotify(EPropertyNotifyType type, FbxProperty& property) override;
    virtual void Reset();
    // The texture kind the files name ("TextureVideoClip").
    const char* GetTextureTypeName() const { return "TextureVideoClip"; }
    void GetTextureType(FbxString& type) const { type = GetTextureTypeName(); }

    void SetTextureUse(ETextureUse use);
    ETextureUse GetTextureUse() const;
    void SetMappingType(EMappingType type);
    EMappingType GetMappingType() const { return (EMappingType)mapping_type_; }
    void SetPlanarMappingNormal(EPlanarMappingNormal normal);
    EPlanarMappingNormal GetPlanarMappingNormal() const { return (EPlanarMappingNormal)planar_normal_; }
    void SetSwapUV(bool swap) { UVSwap.Set(swap); }
    bool GetSwapUV() const { return UVSwap.Get(); }
    void SetDefaultAlpha(double a) { Alpha.Set(a); }
    double GetDefaultAlpha() const { return Alpha.Get(); }
    void SetBlendMode(EBlendMode m) { CurrentTextureBlendMode.Set((int)m); }
    EBlendMode GetBlendMode() const { return (EBlendMode)CurrentTextureBlendMode.Get(); }
    void SetWrapMode(EWrapMode u, EWrapMode v) {
        WrapModeU.Set((int)u);
        WrapModeV.Set((int)v);
    }
    EWrapMode GetWrapModeU() const { return (EWrapMode)WrapModeU.Get(); }
    EWrapMode GetWrapModeV() const { return (EWrapMode)WrapModeV.Get(); }
    void SetAlphaSource(EAlphaSource s) { alpha_source_ = s; }
    EAlphaSource GetAlphaSource() const { return (EAlphaSource)alpha_source_; }
    void SetTranslation(double u, double v) { Translation.Set(FbxDouble3(u, v, 0)); }
    void SetRotation(double u, double v, double w = 0) { Rotation.Set(FbxDouble3(u, v, w)); }
    void SetScale(double u, double v) { Scaling.Set(FbxDouble3(u, v, 1)); }
    // "Translation", "Rotation", "Scaling" as (x, y, z, 1).
    void GetDefaultT(FbxVector4& t) const;
    void GetDefaultR(FbxVector4& r) const;
    void GetDefaultS(FbxVector4& s) const;
    // Stored in the order a, c, b, d.
    void SetCropping(int a, int b, int c, int d) {
        cropping_[0] = a;
        cropping_[1] = c;
        cropping_[2] = b;
        cropping_[3] = d;
    }
    int GetCropping0() const { return cropping_[0]; }
    int GetCropping1() const { return cropping_[1]; }
    int GetCropping2() const { return cropping_[2]; }
    int GetCropping3() const { return cropping_[3]; }
    void SetUVScaling(const FbxVector2& s) { uv_scaling_ = s; }
    const FbxVector2& GetUVScaling() const { return uv_scaling_; }
    void SetUVTranslation(const FbxVector2& t) { uv_translation_ = t; }
    const FbxVector2& GetUVTranslation() const { return uv_translation_; }
    // Names are compared without a trailing run of digits and spaces.
    bool operator==(const FbxTexture& other) const;

    FbxPropertyEnum TextureTypeUse;
    FbxPropertyDouble Alpha;
    FbxPropertyEnum CurrentMappingType, WrapModeU, WrapModeV;
    FbxPropertyBool UVSwap, PremultiplyAlpha;
    FbxPropertyDouble3 Translation, Rotation, Scaling, RotationPivot, ScalingPivot;
    FbxPropertyEnum CurrentTextureBlendMode;
    FbxPropertyString UVSet;

private:
    int cropping_[4] = {0, 0, 0, 0};
    int alpha_source_ = eNone, mapping_type_ = eUV, planar_normal_ = ePlanarNormalX;
    FbxVector2 uv_scaling_{1, 1}, uv_translation_{0, 0};
};

class FbxFileTexture : public FbxTexture {
    FBXSDK_OBJECT_DECLARE(FbxFileTexture, FbxTexture)
public:
    enum EMaterialUse { eModelMaterial, eDefaultMaterial };
    void ConstructProperties(bool force_set) override;
    FbxObject& Copy(const FbxObject& object) override;
    void Reset() override;
    // False, keeping the previous name, for a null or empty name.
    bool SetFileName(const char* name);
    const char* GetFileName() const { return file_.Buffer(); }
    bool SetRelativeFileName(const char* name);
    const char* GetRelativeFileName() const { return relative_.Buffer(); }
    // The media (video clip) the texture shows.
    void SetMediaName(const char* name) { media_ = name ? name : ""; }
    const char* GetMediaName() const { return media_.Buffer(); }
    // The texture equality, then "UseMaterial", the file and media names.
    bool operator==(const FbxFileTexture& other) const;
    void SetMaterialUse(EMaterialUse use) { UseMaterial.Set(use == eModelMaterial); }
    EMaterialUse GetMaterialUse() const { return UseMaterial.Get() ? eModelMaterial : eDefaultMaterial; }
    FbxPropertyBool UseMaterial, UseMipMap;

private:
    FbxString file_, relative_, media_;
};

class FbxLayeredTexture : public FbxTexture {
    FBXSDK_OBJECT_DECLARE(FbxLayeredTexture, FbxTexture)
public:
    FbxObject& Copy(const FbxObject& object) override;
    bool ConnectNotify(const FbxConnectEvent& event) override;
    // Blend mode and alpha of the i-th connected texture.
    bool SetTextureBlendMode(int index, EBlendMode mode);
    bool GetTextureBlendMode(int index, EBlendMode& mode) const;
    bool SetTextureAlpha(int index, double alpha);
    bool GetTextureAlpha(int index, double& alpha) const;
    // The same textures in the same order with the same blend modes, and
    // the texture equality; alphas are not compared.
    bool operator==(const FbxLayeredTexture& other) const;

private:
    // A new layer's blend mode is 5, past the named modes.
    struct LayerInfo {
        int blend = 5;
        double alpha = 1.0;
    };
    FbxArray<LayerInfo> layers_;
};

class FbxProceduralTexture : public FbxTexture {
    FBXSDK_OBJECT_DECLARE(FbxProceduralTexture, FbxTexture)
public:
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool force_set) override;
    // The texture's opaque data block, held by "BlobProp" (empty after
    // construction and reset).
    void Reset() override;
    void SetBlob(const FbxBlob& blob);
    FbxBlob GetBlob() const;
    FbxProperty BlobProp;
};

}  // namespace fbxsdk
