// The scene's time warps per take: each take's set lives while a scene
// (the one that read it, or a copy of it) holds it.
#include <map>
#include <memory>
#include <string>

#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/fbxset.h"

namespace fbxsdk {

class FbxTakeTimeWarpSets {
public:
    std::map<std::string, std::shared_ptr<FbxSet>> sets;
};

FbxSet* FbxScene::AddTakeTimeWarpSet(const char* take) {
    if (!take_time_warps_) take_time_warps_ = std::make_shared<FbxTakeTimeWarpSets>();
    auto set = std::make_shared<FbxSet>(20);
    take_time_warps_->sets[take ? take : ""] = set;
    return set.get();
}

FbxSet* FbxScene::GetTakeTimeWarpSet(const char* take) const {
    if (!take_time_warps_) return nullptr;
    const auto it = take_time_warps_->sets.find(take ? take : "");
    return it == take_time_warps_->sets.end() ? nullptr : it->second.get();
}

FbxObject& FbxScene::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    FbxDocument::Copy(object);
    const auto* from = static_cast<const FbxScene*>(&object);
    light_settings_ = from->light_settings_;
    if (camera_settings_ && from->camera_settings_) *camera_settings_ = *from->camera_settings_;
    if (settings_ && from->settings_) settings_->Copy(*from->settings_);
    // The copy shares the source's sets; the ones it held before go.
    take_time_warps_.reset();
    if (from->take_time_warps_) {
        take_time_warps_ = std::make_shared<FbxTakeTimeWarpSets>();
        take_time_warps_->sets = from->take_time_warps_->sets;
    }
    return *this;
}

}  // namespace fbxsdk
