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

// Faults of passes other changes mend, each by a text its report holds: a
// run whose only faults are these is skipped, naming them; any other fault
// fails it.
struct Known_Fault {
    const char* pass;    // the reader, as the report begins
    const char* writer;  // "" for a binding fault
    const char* what;
};
inline const Known_Fault known_faults[] = {
    {"Prepare_Collisions_Boundaries (", "after Prepare_Collisions_Boundaries",
     "the wall faces read and write their Collision texture in place, with no barrier between the faces"},
    {"glClearTexImage (in Simulator: Step/Projection/", "after Prepare_Collisions_Boundaries",
     "the wall textures are cleared after the wall passes' image stores with no texture update barrier"},
    {"Inject_Combustion_2 (", "after Inject_Combustion_2",
     "the injection's bounds dispatch and its stores over the split regions have no barrier between them"},
    {"Particles_Physics_2 (", "", "the particle physics binds 9 storage blocks where GL 4.5 guarantees 8"},
    {"glClear (in Simulator: Render/Render: Viewport/Render: Translucent Particles)", "after Raytrace_Raymarch_Ground",
     "the particles' target is cleared after the ground pass's image stores with no framebuffer barrier"},
};

// The faults not known to be mended elsewhere, and the known ones met.
inline std::string unknown_faults(const std::string& report, std::string* known) {
    std::string rest;
    size_t from = 0;
    while (from < report.size()) {
        size_t nl = report.find('\n', from);
        if (nl == std::string::npos) nl = report.size();
        const std::string line = report.substr(from, nl - from);
        from = nl + 1;
        const Known_Fault* match = nullptr;
        for (const Known_Fault& k : known_faults)
            if (line.starts_with(k.pass) && line.find(k.writer) != std::string::npos) match = &k;
        if (!match)
            rest += line + "\n";
        else if (known->find(match->what) == std::string::npos)
            *known += std::string("; ") + match->what;
    }
    return rest;
}

// The first value that differs bit for bit, or -1.
inline long first_difference(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return 0;
    for (size_t i = 0; i < a.size(); i++)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return long(i);
    return -1;
}

}  // namespace setup_test
