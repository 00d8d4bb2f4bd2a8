#include "fbxsdk/fileio/fbx/fbxmaterialcompat.h"

#include <algorithm>
#include <cstring>

namespace fbxsdk {

namespace {

FbxDouble3 Scaled(const FbxDouble3& c, double f) { return FbxDouble3(c[0] * f, c[1] * f, c[2] * f); }
FbxDouble3 Single(double v) { return FbxDouble3(v, 0, 0); }
double Mean(const FbxDouble3& c) { return (c[0] + c[1] + c[2]) / 3.0; }

// Whether a value of the material equals the reference's.
bool Same(const FbxPropertyDouble3& a, const FbxPropertyDouble3& b) { return a.Get() == b.Get(); }
bool Same(const FbxPropertyDouble& a, const FbxPropertyDouble& b) { return a.Get() == b.Get(); }

}  // namespace

std::vector<FbxMaterialCompatibilityProperty> FbxMaterialCompatibilityProperties(const FbxSurfaceMaterial& material,
                                                                                 const FbxSurfaceMaterial* reference) {
    std::vector<FbxMaterialCompatibilityProperty> out;
    const FbxSurfaceLambert* m = FbxCast<FbxSurfaceLambert>(&material);
    if (!m) return out;
    const FbxSurfacePhong* phong = FbxCast<FbxSurfacePhong>(&material);
    // A reference counts only when it is of the same shading class.
    const FbxSurfaceLambert* r = phong ? FbxCast<FbxSurfacePhong>(reference) : FbxCast<FbxSurfaceLambert>(reference);
    const FbxSurfacePhong* rp = phong ? static_cast<const FbxSurfacePhong*>(r) : nullptr;
    auto add = [&](const char* name, bool vector, const FbxDouble3& value, bool same) {
        if (!same) out.push_back({name, vector, value});
    };
    add("Emissive", true, Scaled(m->Emissive.Get(), m->EmissiveFactor.Get()),
        r && Same(m->Emissive, r->Emissive) && Same(m->EmissiveFactor, r->EmissiveFactor));
    add("Ambient", true, Scaled(m->Ambient.Get(), m->AmbientFactor.Get()),
        r && Same(m->Ambient, r->Ambient) && Same(m->AmbientFactor, r->AmbientFactor));
    add("Diffuse", true, Scaled(m->Diffuse.Get(), m->DiffuseFactor.Get()),
        r && Same(m->Diffuse, r->Diffuse) && Same(m->DiffuseFactor, r->DiffuseFactor));
    if (phong) {
        add("Specular", true, Scaled(phong->Specular.Get(), phong->SpecularFactor.Get()),
            rp && Same(phong->Specular, rp->Specular) && Same(phong->SpecularFactor, rp->SpecularFactor));
        add("Shininess", false, Single(phong->Shininess.Get()), rp && Same(phong->Shininess, rp->Shininess));
    }
    add("Opacity", false, Single(1.0 - Mean(m->TransparentColor.Get()) * m->TransparencyFactor.Get()),
        r && Same(m->TransparentColor, r->TransparentColor) && Same(m->TransparencyFactor, r->TransparencyFactor));
    if (phong) {
        // The factor counts twice.
        const double factor = phong->ReflectionFactor.Get();
        add("Reflectivity", false, Single(Mean(Scaled(phong->Reflection.Get(), factor)) * factor),
            rp && Same(phong->Reflection, rp->Reflection) && Same(phong->ReflectionFactor, rp->ReflectionFactor));
    }
    return out;
}

std::vector<FbxProperty> FbxPutMaterialCompatibilityProperties(FbxSurfaceMaterial& material,
                                                               const FbxSurfaceMaterial* reference) {
    const std::vector<FbxMaterialCompatibilityProperty> all = FbxMaterialCompatibilityProperties(material);
    const std::vector<FbxMaterialCompatibilityProperty> differing =
        FbxMaterialCompatibilityProperties(material, reference);
    std::vector<FbxProperty> made;
    for (const FbxMaterialCompatibilityProperty& c : all) {
        const auto own = std::find_if(differing.begin(), differing.end(),
                                      [&](const auto& d) { return !std::strcmp(d.name, c.name); });
        if (own == differing.end()) {
            FbxProperty held = material.FindProperty(c.name);
            if (held.IsValid()) held.Destroy();
            continue;
        }
        FbxProperty p = FbxProperty::Create(&material, c.vector ? FbxDouble3DT() : FbxDoubleDT(), c.name, "", true);
        if (!p.IsValid()) continue;
        if (c.vector)
            p.Set(own->value);
        else
            p.Set(own->value[0]);
        made.push_back(p);
    }
    return made;
}

}  // namespace fbxsdk
