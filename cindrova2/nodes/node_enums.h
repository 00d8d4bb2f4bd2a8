#pragma once
// Enumerations that several node kinds share.
#include <cstdint>

#include "base/reflect.h"

namespace nodes {

// What a collider or a force acts on.
enum class Volume_Particle_Mode : uint8_t { Volume_And_Particles, Volume, Particles };
BASE_REFLECT_DECLARE(Volume_Particle_Mode);

}  // namespace nodes
