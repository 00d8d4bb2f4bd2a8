// The helpers the FBX 5 sections share: material colours, changed shape
// points, the back-plate flags of a camera and the animated-channel tests.
#include <cmath>
#include <string>

#include "fbxsdk/fileio/fbx/fbxwriterfbx5.h"
#include "fbxsdk/scene/animation/fbxanimcurve.h"
#include "fbxsdk/scene/animation/fbxanimcurvenode.h"
#include "fbxsdk/scene/fbxcamera.h"
#include "fbxsdk/scene/shading/fbxsurfacematerial.h"

namespace fbxsdk {

namespace {

FbxDouble3 Scaled(const FbxDouble3& c, double f) { return FbxDouble3(c[0] * f, c[1] * f, c[2] * f); }

double Average(const FbxDouble3& c) { return (c[0] + c[1] + c[2]) / 3.0; }

// A property of the material of that name whose data type has that name.
FbxProperty Typed(const FbxSurfaceMaterial* m, const char* name, const char* type) {
    FbxProperty p = m->FindProperty(name);
    return p.IsValid() && std::string(p.GetPropertyDataType().GetName()) == type ? p : FbxProperty();
}

FbxAnimCurveNode* FirstCurveNode(const FbxProperty& p) {
    return FbxCast<FbxAnimCurveNode>(p.GetSrcObject(FbxCriteria::ObjectType(FbxAnimCurveNode::ClassId), 0));
}

}  // namespace

void FbxWriterFbx5::GetMaterialColors(const FbxSurfaceMaterial* m, FbxString& shading_model, FbxDouble3& ambient,
                                      FbxDouble3& diffuse, FbxDouble3& specular, FbxDouble3& emissive,
                                      double& shininess, double& opacity, double& reflectivity) {
    ambient = diffuse = specular = emissive = FbxDouble3(0, 0, 0);
    shininess = 0.0;
    opacity = 1.0;
    reflectivity = 0.0;
    if (!m) return;
    shading_model = m->ShadingModel.Get();
    if (auto* l = FbxCast<FbxSurfaceLambert>(m)) {
        ambient = Scaled(l->Ambient.Get(), l->AmbientFactor.Get());
        diffuse = Scaled(l->Diffuse.Get(), l->DiffuseFactor.Get());
        emissive = Scaled(l->Emissive.Get(), l->EmissiveFactor.Get());
        opacity = 1.0 - Average(l->TransparentColor.Get()) * l->TransparencyFactor.Get();
        if (auto* p = FbxCast<FbxSurfacePhong>(m)) {
            specular = Scaled(p->Specular.Get(), p->SpecularFactor.Get());
            shininess = p->Shininess.Get();
            reflectivity = p->ReflectionFactor.Get();
        }
        return;
    }
    const struct {
        const char* color;
        const char* factor;
        FbxDouble3& out;
    } colors[] = {{"AmbientColor", "AmbientFactor", ambient},
                  {"DiffuseColor", "DiffuseFactor", diffuse},
                  {"SpecularColor", "SpecularFactor", specular},
                  {"EmissiveColor", "EmissiveFactor", emissive}};
    for (const auto& c : colors) {
        FbxProperty color = Typed(m, c.color, "Color");
        if (!color.IsValid()) continue;
        FbxProperty factor = Typed(m, c.factor, "Number");
        c.out = Scaled(color.Get<FbxDouble3>(), factor.IsValid() ? factor.Get<double>() : 1.0);
    }
    if (FbxProperty p = Typed(m, "ShininessExponent", "Number"); p.IsValid()) shininess = p.Get<double>();
    FbxProperty transparent = Typed(m, "TransparentColor", "Color");
    FbxProperty transparency = Typed(m, "TransparencyFactor", "Number");
    if (transparent.IsValid() && transparency.IsValid())
        opacity = 1.0 - Average(transparent.Get<FbxDouble3>()) * transparency.Get<double>();
    else if (transparency.IsValid())
        opacity = 1.0 - transparency.Get<double>();
    else if (transparent.IsValid())
        opacity = 1.0 - Average(transparent.Get<FbxDouble3>());
    if (FbxProperty p = Typed(m, "ReflectionFactor", "Number"); p.IsValid()) reflectivity = p.Get<double>();
}

void FbxWriterFbx5::CollectChangedPoints(const std::vector<FbxVector4>& a, const std::vector<FbxVector4>& b,
                                         std::vector<int>& indices) {
    for (size_t i = 0; i < a.size(); i++) {
        const bool changed = i >= b.size() || !(a[i][0] == b[i][0]) || !(a[i][1] == b[i][1]) || !(a[i][2] == b[i][2]);
        if (changed) indices.push_back((int)i);
    }
}

int FbxWriterFbx5::FindStringIndex(FbxString text, const FbxStringList& list) {
    for (int i = 0; i < list.GetCount(); i++)
        if (list.GetStringAt(i) == text) return i;
    return -1;
}

int FbxWriterFbx5::GetCameraBackPlateFlags(const FbxCamera& camera) {
    int flags = 0;
    for (int bit = 0; bit < 4; bit++) {
        FbxProperty p = camera.FindProperty(kBackPlateFlags[bit]);
        if (p.IsValid() && p.Get<bool>()) flags |= 1 << bit;
    }
    return flags;
}

bool FbxWriterFbx5::HasKeyedChannel(const FbxObject* object, const char* property, const char* channel) {
    if (!object || !property || !*property || !channel) return false;
    FbxProperty p = object->FindProperty(property);
    if (!p.IsValid() || !p.GetFlag(FbxPropertyFlags::eAnimatable)) return false;
    FbxAnimCurveNode* node = FirstCurveNode(p);
    const int index = node ? node->GetChannelIndex(channel) : -1;
    if (index < 0 || node->GetCurveCount((unsigned)index) == 0) return false;
    FbxAnimCurve* curve = node->GetCurve((unsigned)index);
    return curve && curve->KeyGetCount() > 0;
}

bool FbxWriterFbx5::HasAnimatedPropertyOfType(const FbxObject* object, const void* a, const void* b,
                                              const FbxDataType& type) {
    if (a || b || !object || !type.Valid()) return false;
    const std::string name = type.GetName();
    for (FbxProperty p = object->GetFirstProperty(); p.IsValid(); p = object->GetNextProperty(p)) {
        if (name != p.GetPropertyDataType().GetName()) continue;
        FbxAnimCurveNode* node = FirstCurveNode(p);
        for (unsigned c = 0; node && c < node->GetChannelsCount(); c++)
            if (node->GetCurveCount(c) > 0) return true;
    }
    return false;
}

void FbxWriterFbx5::StripTypeSuffix(FbxString& name) {
    const std::string s = name.Buffer();
    for (const char* type : {"Bool", "Number", "Color", "Integer", "Vector"}) {
        const std::string suffix = std::string(" (") + type + ")";
        if (s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0) {
            name = FbxString(s.substr(0, s.size() - suffix.size()).c_str());
            return;
        }
    }
}

}  // namespace fbxsdk
