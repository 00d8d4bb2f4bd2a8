#pragma once
// The settings hash: the whole simulation description folded into one 64-bit
// FNV-1 value (element 0 of the context's hashes), so that the main loop can
// tell whether anything that affects the picture changed. Records are walked
// field by field in declaration order (padding is never mixed); fields marked
// no_hash are left out; strings mix their text, lists their elements, a null
// reference mixes as eight zero bytes and a set one mixes what it points to;
// an untyped pointer mixes the address at which it is stored. The walk goes
// through the records' declarations for the reflection layer
// (cindrova2/simulator/records_reflect.cpp, uniform_blocks.cpp).
#include <cstdint>

#include "base/reflect.h"
#include "cindrova2/simulator/context.h"

namespace cindrova2 {

// FNV-1 prime to the eighth power: the effect of mixing eight zero bytes.
constexpr uint64_t FNV_PRIME_POW8 = 0x1efac7090aef4a21ull;

// Folds one value, walked through its type's declaration, into
// ctx->hashes[0].
void simulator_hash_update_with_type_info(cindrova_simulator::Context* ctx, base::Type_Id type, const void* value);
// The same for the three records of the context.
void simulator_hash_update_with_type_info(cindrova_simulator::Context* ctx,
                                          const cindrova_simulator::Simulation_Context& value);
void simulator_hash_update_with_type_info(cindrova_simulator::Context* ctx,
                                          const cindrova_simulator::Shading_Context& value);
void simulator_hash_update_with_type_info(cindrova_simulator::Context* ctx,
                                          const cindrova_simulator::GPU_Particles_Context& value);

// What the main loop folds in after each set-up: the simulation, shading and
// GPU-particle records with the three frame parities held at 0 (restored
// afterwards), then the eight bytes of the project time.
void hash_simulation_settings(cindrova_simulator::Context* ctx, double project_time);

}  // namespace cindrova2
