#include "fbxsdk/scene/animation/fbxgloballightsettings.h"

#include <algorithm>

namespace fbxsdk {

FbxGlobalLightSettings::FbxGlobalLightSettings() : impl_(std::make_unique<Impl>()) { RestoreDefaultSettings(); }
FbxGlobalLightSettings::~FbxGlobalLightSettings() = default;
FbxGlobalLightSettings::FbxGlobalLightSettings(const FbxGlobalLightSettings& other)
    : impl_(std::make_unique<Impl>(*other.impl_)) {}
FbxGlobalLightSettings& FbxGlobalLightSettings::operator=(const FbxGlobalLightSettings& other) {
    if (this != &other) {
        *impl_ = *other.impl_;
        impl_->planes.shrink_to_fit();
    }
    return *this;
}

void FbxGlobalLightSettings::RestoreDefaultSettings() {
    Impl& i = *impl_;
    i.ambient = FbxColor(0.4, 0.4, 0.4, 0);
    i.fog_enable = false;
    i.fog_color = FbxColor(1, 1, 1, 0);
    i.fog_mode = 0;
    i.fog_start = 0.3;
    i.fog_end = 1000;
    i.fog_density = 0.002;
    i.shadow_enable = false;
    i.shadow_intensity = 0;
    std::vector<ShadowPlane>().swap(i.planes);
}

void FbxGlobalLightSettings::SetAmbientColor(const FbxColor& c) { impl_->ambient = c; }
FbxColor FbxGlobalLightSettings::GetAmbientColor() const { return impl_->ambient; }
void FbxGlobalLightSettings::SetFogEnable(bool on) { impl_->fog_enable = on; }
bool FbxGlobalLightSettings::GetFogEnable() const { return impl_->fog_enable; }
void FbxGlobalLightSettings::SetFogColor(const FbxColor& c) { impl_->fog_color = c; }
FbxColor FbxGlobalLightSettings::GetFogColor() const { return impl_->fog_color; }
void FbxGlobalLightSettings::SetFogMode(int mode) { impl_->fog_mode = mode; }
int FbxGlobalLightSettings::GetFogMode() const { return impl_->fog_mode; }
void FbxGlobalLightSettings::SetFogDensity(double d) { impl_->fog_density = d; }
double FbxGlobalLightSettings::GetFogDensity() const { return impl_->fog_density; }
void FbxGlobalLightSettings::SetFogStart(double x) {
    impl_->fog_start = x > impl_->fog_end ? impl_->fog_end : x < 0 ? 0.0 : x;
}
double FbxGlobalLightSettings::GetFogStart() const { return impl_->fog_start; }
void FbxGlobalLightSettings::SetFogEnd(double x) { impl_->fog_end = impl_->fog_start > x ? impl_->fog_start : x; }
double FbxGlobalLightSettings::GetFogEnd() const { return impl_->fog_end; }
void FbxGlobalLightSettings::SetShadowEnable(bool on) { impl_->shadow_enable = on; }
bool FbxGlobalLightSettings::GetShadowEnable() const { return impl_->shadow_enable; }
void FbxGlobalLightSettings::SetShadowIntensity(double x) { impl_->shadow_intensity = std::clamp(x, 0.0, 300.0); }
double FbxGlobalLightSettings::GetShadowIntensity() const { return impl_->shadow_intensity; }

int FbxGlobalLightSettings::AddShadowPlane(const ShadowPlane& plane) {
    std::vector<ShadowPlane>& p = impl_->planes;
    if (p.size() == p.capacity()) p.reserve(p.empty() ? 1 : p.size() * 2);
    p.push_back(plane);
    return (int)p.size() - 1;
}
int FbxGlobalLightSettings::GetShadowPlaneCount() const { return (int)impl_->planes.size(); }
FbxGlobalLightSettings::ShadowPlane* FbxGlobalLightSettings::GetShadowPlane(int index, FbxStatus* status) {
    if (status) status->Clear();
    if (index < 0 || index >= GetShadowPlaneCount()) {
        if (status) status->SetCode(FbxStatus::eIndexOutOfRange, "Index out of range");
        return nullptr;
    }
    return &impl_->planes[(size_t)index];
}
void FbxGlobalLightSettings::RemoveAllShadowPlanes() { std::vector<ShadowPlane>().swap(impl_->planes); }

}  // namespace fbxsdk
