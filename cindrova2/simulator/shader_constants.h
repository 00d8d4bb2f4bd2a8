#pragma once
// Constants the shaders share with the host, made from the host's own
// enumeration tables so that the two cannot drift apart.
#include <cstdint>
#include <string>
#include <string_view>

namespace cindrova_simulator {

// The include name under which a shader reads the enumeration values
// ("#include \"generated/enumerations.glinc\"").
inline constexpr std::string_view SHADER_ENUMERATIONS_SOURCE = "generated/enumerations.glinc";

// The text of that include: one "#define TYPE_VALUE n" line per value of
// every enumeration a program receives as an int, the type and value names
// in capitals ("#define TONEMAPPING_MODE_ACES 1",
// "#define SMOKE_COLORING_TYPE_COLOR_RAMP 1").
const std::string& shader_enumeration_constants();

// The driver's limits the same include gives the shaders, after the
// enumerations: "#define MAX_WORK_GROUPS_PER_AXIS 65535u", the work groups
// a dispatch takes along every axis (set before the programs are built).
void set_shader_dispatch_limit(uint32_t groups_per_axis);
std::string shader_limit_constants();

}  // namespace cindrova_simulator
