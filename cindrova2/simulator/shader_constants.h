#pragma once
// Constants the shaders share with the host, made from the host's own
// enumeration tables so that the two cannot drift apart.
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

}  // namespace cindrova_simulator
