#include "fbxsdk/scene/fbxcamera.h"

#include <cmath>
#include <cstring>

#include "fbxsdk/scene/fbxscene_internal.h"

namespace fbxsdk {

FBXSDK_OBJECT_IMPLEMENT(FbxCamera)

namespace {
struct CameraProperty {
    const char* name;
    const char* type;
    double value[3];
    bool animatable;
    bool limits;
    double min, max;
};
// The camera's properties in creation order.
const CameraProperty kProperties[] = {
#include "fbxsdk/scene/fbxcamera_properties.inc"
};

struct EnumValues {
    const char* property;
    std::initializer_list<const char*> values;
};
const EnumValues kEnums[] = {
    {"AspectRatioMode", {"Window Size", "Fixed Ratio", "Fixed Resolution", "Fixed Width", "Fixed Height"}},
    {"FilmFormatIndex", {"Aperture Format", "16mm Theatrical", "Super 16mm", "35mm Academy", "35mm TV Projection",
                         "35mm Full Aperture", "35mm 185 Projection", "35mm Anamorphic", "70mm Projection", "VistaVision",
                         "DynaVision", "IMax"}},
    {"FilmRollOrder", {"Rotate-Translate", "Translate-Rotate"}},
    {"ApertureMode", {"Horizontal And Vertical", "Horizontal", "Vertical", "Focal Length"}},
    {"GateFit", {"No Fit", "Vertical Fit", "Horizontal Fit", "Fill Fit", "Overscan Fit", "Stretch Fit"}},
    {"CameraFormat", {"Custom Format", "D1 NTSC", "NTSC", "PAL", "D1 PAL", "HD", "640 x 480", "320 x 200", "320 x 240",
                      "128 x 128", "Full Screen"}},
    {"ViewFrustumBackPlaneMode", {"Disabled", "Always", "When Media"}},
    {"ViewFrustumFrontPlaneMode", {"Disabled", "Always", "When Media"}},
    {"BackPlaneDistanceMode", {"Relative To Interest", "Absolute From Camera"}},
    {"FrontPlaneDistanceMode", {"Relative To Interest", "Absolute From Camera"}},
    {"SafeAreaDisplayStyle", {"Round", "Square"}},
    {"CameraProjectionType", {"Perspective", "Orthogonal"}},
    {"FocusSource", {"Camera Interest", "Specific Distance"}},
    {"FrameSamplingType", {"Uniform", "Stochastic"}},
};

void Set(FbxProperty p, double v) { p.Set(v); }
double Clamped(const FbxProperty& p, double v) { return p.GetMinLimit() > v ? p.GetMinLimit() : std::min(p.GetMaxLimit(), v); }
}  // namespace

void FbxCamera::ConstructProperties(bool force) {
    FbxNodeAttribute::ConstructProperties(force);
    for (const CameraProperty& c : kProperties) {
        const FbxDataType type = FbxGetDataTypeFromName(c.type);
        bool found = false;
        FbxProperty p = FbxProperty::Create(this, type, c.name, "", true, &found);
        if (force || !found) {
            if (c.animatable) p.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
            if (type.GetType() == eFbxReference) {
                p.DisconnectAllSrcObject();
            } else if (std::strcmp(c.name, "FilmAspectRatio") == 0) {
                p.Set(Get("FilmWidth").Get<double>() / Get("FilmHeight").Get<double>(), false);
            } else if (std::strcmp(c.name, "FocalLength") == 0) {
                p.Set(ComputeFocalLength(40.0), false);
            } else if (type.GetType() == eFbxDouble3) {
                p.Set(FbxDouble3(c.value[0], c.value[1], c.value[2]), false);
            } else if (type.GetType() == eFbxBool) {
                p.Set(c.value[0] != 0, false);
            } else if (type.GetType() == eFbxInt || type.GetType() == eFbxEnum) {
                p.Set((int)c.value[0], false);
            } else {
                p.Set(c.value[0], false);
            }
        }
        p.ModifyFlag(FbxPropertyFlags::eStatic, true);
        if (c.limits) {
            p.SetMinLimit(c.min);
            p.SetMaxLimit(c.max);
        }
    }
    for (const EnumValues& e : kEnums) {
        FbxProperty p = Get(e.property);
        for (const char* v : e.values) p.AddEnumValue(v);
    }
    FbxProperty method = Get("AntialiasingMethod");
    method.AddEnumValue("Oversampling Antialiasing");
    method.AddEnumValue("Hardware Antialiasing");
    if (force) {
        Get("FieldOfView").Set((double)25.115f);
        Get("FieldOfViewX").Set(40.0);
        Get("FieldOfViewY").Set(40.0);
        Get("FocalLength").Set(ComputeFocalLength(25.115));
    }
}

FbxObject& FbxCamera::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    FbxObject::Copy(object);
    const FbxCamera& c = static_cast<const FbxCamera&>(object);
    bg_media_ = c.bg_media_;
    bg_file_ = c.bg_file_;
    return *this;
}

double FbxCamera::Aperture() const {
    if (GetApertureMode() == eVertical) return GetApertureHeight() * 25.4;
    return GetApertureWidth() * 25.4 * GetSqueezeRatio();
}
double FbxCamera::ComputeFieldOfView(double f) const {
    if (f == 0) return 0;
    return 2 * std::atan((Aperture() / f) * 0.5) * 57.29577951308232;
}
double FbxCamera::ComputeFocalLength(double a) const {
    if (a == 0) return 0;
    const double t = std::tan(a * 0.017453292519943295 * 0.5);
    return (Aperture() / t) * 0.5;
}
double FbxCamera::ComputePixelRatio(uint32_t w, uint32_t h, double screen) {
    return screen / ((double)(w ? w : 1) / (double)(h ? h : 1));
}

void FbxCamera::SetApertureFormat(int format) {
    static const double backs[12][3] = {{0, 0, 0},           {0.404, 0.295, 1}, {0.493, 0.292, 1}, {0.864, 0.630, 1},
                                        {0.816, 0.612, 1},   {0.980, 0.735, 1}, {0.825, 0.446, 1}, {0.864, 0.732, 2},
                                        {2.066, 0.906, 1},   {1.485, 0.991, 1}, {2.080, 1.480, 1}, {2.772, 2.072, 1}};
    if ((unsigned)format >= 1 && (unsigned)format <= 11) {
        Get("FilmFormatIndex").Set(format);
        Set(Get("FilmWidth"), backs[format][0]);
        Set(Get("FilmHeight"), backs[format][1]);
        Set(Get("FilmSqueezeRatio"), backs[format][2]);
    } else {
        Get("FilmFormatIndex").Set(0);
    }
    Set(Get("FilmAspectRatio"), GetApertureWidth() / GetApertureHeight());
}

namespace {
void SetFilm(FbxCamera& c, const char* name, double v) {
    FbxProperty p = c.Get(name);
    if (v == p.Get<double>()) return;
    p.Set(v > 0.0001 ? v : 0.0001);
    c.SetApertureFormat(0);
}
}  // namespace
void FbxCamera::SetApertureWidth(double w) { SetFilm(*this, "FilmWidth", w); }
void FbxCamera::SetApertureHeight(double h) { SetFilm(*this, "FilmHeight", h); }
void FbxCamera::SetSqueezeRatio(double r) { SetFilm(*this, "FilmSqueezeRatio", r); }

void FbxCamera::SetAspect(int mode, double w, double h) {
    FbxProperty aw = Get("AspectWidth"), ah = Get("AspectHeight");
    switch (mode) {
    case eWindowSize: Set(aw, w); Set(ah, h); break;
    case eFixedRatio: Set(aw, std::max(w, 0.001)); Set(ah, 1.0); break;
    case eFixedResolution: Set(aw, std::max(w, 1.0)); Set(ah, std::max(h, 1.0)); break;
    case eFixedWidth: Set(aw, std::max(w, 1.0)); Set(ah, std::max(h, 0.001)); break;
    case eFixedHeight: Set(aw, std::max(w, 0.001)); Set(ah, std::max(h, 1.0)); break;
    default: break;
    }
    SetFormat(0);
    Get("AspectRatioMode").Set(mode);
}

void FbxCamera::SetPixelRatio(double r) {
    FbxProperty p = Get("PixelAspectRatio");
    if (r == p.Get<double>()) return;
    p.Set(Clamped(p, r));
    SetFormat(0);
}

void FbxCamera::SetFormat(int format) {
    static const double formats[11][3] = {{0, 0, 0},          {720, 486, 1.3333333333},  {640, 480, 1.3333333333},
                                          {570, 486, 1.3333333333}, {720, 576, 1.3333333333}, {1920, 1080, 1.7777777777},
                                          {640, 480, 1.3333333333}, {320, 200, 1.3333333333}, {320, 240, 1.3333333333},
                                          {128, 128, 1.3333333333}, {1280, 1024, 1.3333333333}};
    const int saved = GetAspectRatioMode();
    if ((unsigned)format < 1 || (unsigned)format > 10) {
        Get("CameraFormat").Set(0);
        return;
    }
    const double* f = formats[format];
    SetAspect(eFixedResolution, f[0], f[1]);
    SetPixelRatio(ComputePixelRatio((uint32_t)f[0], (uint32_t)f[1], f[2]));
    Get("CameraFormat").Set(format);
    FbxProperty aw = Get("AspectWidth"), ah = Get("AspectHeight"), mode = Get("AspectRatioMode");
    if (saved == eFixedRatio) {
        Set(aw, aw.Get<double>() / ah.Get<double>() * GetPixelRatio());
        Set(ah, 1.0);
        mode.Set(1);
    } else if (saved == eFixedWidth) {
        Set(ah, ah.Get<double>() / aw.Get<double>());
        mode.Set(3);
    } else if (saved == eFixedHeight) {
        Set(aw, aw.Get<double>() / ah.Get<double>());
        mode.Set(4);
    }
}

void FbxCamera::SetNearPlane(double d) {
    FbxProperty n = Get("NearPlane"), f = Get("FarPlane");
    n.Set(Clamped(n, d));
    f.Set(std::max(f.Get<double>(), n.Get<double>()));
}
void FbxCamera::SetFarPlane(double d) {
    FbxProperty n = Get("NearPlane"), f = Get("FarPlane");
    f.Set(Clamped(f, d));
    n.Set(std::min(n.Get<double>(), f.Get<double>()));
}

FbxCamera* FbxNode::GetCamera() const {
    FbxNodeAttribute* a = GetNodeAttribute();
    return a && a->GetAttributeType() == FbxNodeAttribute::eCamera ? FbxCast<FbxCamera>(a) : nullptr;
}

}  // namespace fbxsdk
