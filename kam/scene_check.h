#pragma once
// What a scene holds that no model can use: a position, normal, transform,
// camera value or keyframe that is not a finite number. Readers refuse such a
// file rather than hand NaN on to bounds, voxelisation and the viewport.
#include <string>

#include "kam/model.h"

namespace kam {

// Empty when every number of the scene is finite; otherwise where the first
// one that is not was found ("mesh "Box": vertex 12").
std::string scene_non_finite(const FBX_Scene& scene);

}  // namespace kam
