#include "cindrova2/nodes/node_enums.h"

#include "base/reflect_define.h"

namespace nodes {

BASE_REFLECT_ENUM(Volume_Particle_Mode, Volume_And_Particles, Volume, Particles)

}  // namespace nodes
