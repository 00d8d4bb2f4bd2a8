#pragma once
// The simulator's names for the GL checks' reports: its programs by their
// type (a specialised variant too) and its textures by chain and slot; and
// the bit-for-bit comparison of fields read back.
#include <cstring>
#include <string>
#include <vector>

#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/simulator/textures.h"
#include "testing/gl_checks/gl_checks.h"

namespace setup_test {

inline void name_simulator_objects(gl_checks::Checks& checks, const cindrova_simulator::Context* const* ctx) {
    using namespace cindrova_simulator;
    checks.program_name = [ctx](GLuint program) -> std::string {
        if (!*ctx) return {};
        const Context& c = **ctx;
        for (int i = 0; i < PROGRAM_TYPE_COUNT; i++)
            if (program_handle(c.programs[size_t(i)]) == program) return program_type_name(Program_Type(i));
        for (const auto& [key, variant] : c.specializations.parked)
            if (variant.handle == program) return program_type_name(Program_Type(key.first));
        return {};
    };
    checks.texture_name = [ctx](GLuint texture) -> std::string {
        if (!*ctx) return {};
        for (const Texture_Swap_Chain& chain : (*ctx)->textures) {
            if (chain.handle_storage_variant.tag == 0) continue;
            std::span<Handle> handles = get_texture_chain_storage(const_cast<Texture_Swap_Chain&>(chain));
            for (size_t k = 0; k < handles.size(); k++)
                if (handles[k] == texture)
                    return std::string(texture_name_string(chain.name)) + " slot " + std::to_string(k);
        }
        return {};
    };
}

// The first value that differs bit for bit, or -1.
inline long first_difference(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return 0;
    for (size_t i = 0; i < a.size(); i++)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return long(i);
    return -1;
}

}  // namespace setup_test
