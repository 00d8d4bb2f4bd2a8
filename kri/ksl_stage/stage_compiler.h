#pragma once
// Puts the shading language between the render interface and the driver:
// every stage the GL back-end compiles is first turned into GLSL by the
// language's compiler, with the back-end's feature defines.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kri/kri.h"

namespace kri_ksl {

// Installs the compiler as the render interface's stage compiler. Safe to
// call more than once and from any thread; the compilers live until exit.
void install_stage_compiler();

// Builds the compiler of the back-end's feature defines (the back-end's
// start-up step); false with the built-in modules' reports in `errors`.
bool init_stage_compiler(void* user, const std::vector<std::pair<std::string, std::string>>& defines,
                         std::string& errors);

// The stage compiler itself, for a caller that installs it by hand.
bool compile_stage(void* user, kri::Shader_Kind kind, std::string_view text,
                   const std::vector<std::pair<std::string, std::string>>& defines, std::string& glsl,
                   std::string& errors);

}  // namespace kri_ksl
