#pragma once
// The scene-wide lighting environment of older files: ambient colour, fog
// and shadow planes with a global shadow switch and intensity.
#include <memory>
#include <vector>

#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

class FbxGlobalLightSettings {
public:
    struct ShadowPlane {
        bool mEnable = true;
        FbxVector4 mOrigin{0, 0, 0, 0};
        FbxVector4 mNormal{0, 1, 0, 0};
    };
    FbxGlobalLightSettings();
    ~FbxGlobalLightSettings();
    FbxGlobalLightSettings(const FbxGlobalLightSettings& other);
    FbxGlobalLightSettings& operator=(const FbxGlobalLightSettings& other);

    void RestoreDefaultSettings();
    void SetAmbientColor(const FbxColor& color);
    FbxColor GetAmbientColor() const;
    void SetFogEnable(bool on);
    bool GetFogEnable() const;
    void SetFogColor(const FbxColor& color);
    FbxColor GetFogColor() const;
    void SetFogMode(int mode);
    int GetFogMode() const;
    void SetFogDensity(double density);
    double GetFogDensity() const;
    // The start stays within 0 and the end, the end at or above the start.
    void SetFogStart(double start);
    double GetFogStart() const;
    void SetFogEnd(double end);
    double GetFogEnd() const;
    void SetShadowEnable(bool on);
    bool GetShadowEnable() const;
    // Clamped to 0 ... 300.
    void SetShadowIntensity(double intensity);
    double GetShadowIntensity() const;
    int AddShadowPlane(const ShadowPlane& plane);
    int GetShadowPlaneCount() const;
    // Null with "Index out of range" for an index outside the planes.
    ShadowPlane* GetShadowPlane(int index, FbxStatus* status = nullptr);
    void RemoveAllShadowPlanes();

private:
    struct Impl {
        FbxColor ambient;
        bool fog_enable = false;
        FbxColor fog_color;
        int fog_mode = 0;
        double fog_start = 0, fog_end = 0, fog_density = 0;
        bool shadow_enable = false;
        double shadow_intensity = 0;
        std::vector<ShadowPlane> planes;
    };
    std::unique_ptr<Impl> impl_;
};

}  // namespace fbxsdk
