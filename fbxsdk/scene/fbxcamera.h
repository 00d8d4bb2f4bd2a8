#pragma once
// The camera attribute: its film back, lens, frustum planes, display and
// plate options as properties, and the setters that keep related ones
// consistent.
#include <cstdint>

#include "fbxsdk/scene/fbxnode.h"

namespace fbxsdk {

class FbxCamera : public FbxNodeAttribute {
    FBXSDK_OBJECT_DECLARE(FbxCamera, FbxNodeAttribute)
public:
    enum EApertureMode { eHorizAndVert, eHorizontal, eVertical, eFocalLength };
    enum EAspectRatioMode { eWindowSize, eFixedRatio, eFixedResolution, eFixedWidth, eFixedHeight };
    enum EProjectionType { ePerspective, eOrthogonal };

    FbxNodeAttribute::EType GetAttributeType() const override { return FbxNodeAttribute::eCamera; }
    void ConstructProperties(bool force_set) override;
    FbxObject& Copy(const FbxObject& object) override;
    FbxStringList GetTypeFlags() const override {
        FbxStringList l;
        l.Add("Camera");
        return l;
    }
    // The property of a name in the camera's set (invalid for another name).
    FbxProperty Get(const char* name) const { return FindProperty(name); }

    int GetApertureMode() const { return Get("ApertureMode").Get<int>(); }
    void SetApertureMode(int mode) { Get("ApertureMode").Set(mode); }
    int GetApertureFormat() const { return Get("FilmFormatIndex").Get<int>(); }
    double GetApertureWidth() const { return Get("FilmWidth").Get<double>(); }
    double GetApertureHeight() const { return Get("FilmHeight").Get<double>(); }
    double GetSqueezeRatio() const { return Get("FilmSqueezeRatio").Get<double>(); }
    int GetAspectRatioMode() const { return Get("AspectRatioMode").Get<int>(); }
    int GetFormat() const { return Get("CameraFormat").Get<int>(); }
    double GetPixelRatio() const { return Get("PixelAspectRatio").Get<double>(); }
    double GetNearPlane() const { return Get("NearPlane").Get<double>(); }
    double GetFarPlane() const { return Get("FarPlane").Get<double>(); }

    void SetApertureFormat(int format);
    void SetApertureWidth(double inches);
    void SetApertureHeight(double inches);
    void SetSqueezeRatio(double ratio);
    // The film back under its other names, in inches.
    void SetFilmWidth(double inches) { SetApertureWidth(inches); }
    void SetFilmHeight(double inches) { SetApertureHeight(inches); }
    void SetFilmSqueezeRatio(double ratio) { SetSqueezeRatio(ratio); }
    double GetFilmWidth() const { return GetApertureWidth(); }
    double GetFilmHeight() const { return GetApertureHeight(); }
    double GetFilmSqueezeRatio() const { return GetSqueezeRatio(); }
    void SetAspect(int mode, double width, double height);
    void SetFormat(int format);
    void SetPixelRatio(double ratio);
    void SetNearPlane(double distance);
    void SetFarPlane(double distance);
    double ComputeFieldOfView(double focal_length_mm) const;
    double ComputeFocalLength(double angle_degrees) const;
    static double ComputePixelRatio(uint32_t width, uint32_t height, double screen_ratio);

    const char* GetBackgroundMediaName() const { return bg_media_.IsEmpty() ? nullptr : bg_media_.Buffer(); }
    const char* GetBackgroundFileName() const { return bg_file_.IsEmpty() ? nullptr : bg_file_.Buffer(); }
    const char* GetForegroundMediaName() const { return fg_media_.IsEmpty() ? nullptr : fg_media_.Buffer(); }
    void SetBackgroundMediaName(const char* s) { bg_media_ = s; }
    void SetBackgroundFileName(const char* s) { bg_file_ = s; }
    void SetForegroundMediaName(const char* s) { fg_media_ = s; }
    void SetForegroundFileName(const char* s) { fg_file_ = s; }

private:
    double Aperture() const;
    FbxString bg_media_, bg_file_, fg_media_, fg_file_;
};

}  // namespace fbxsdk
