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
// call more than once and from any thread; a back-end's start-up builds the
// compiler of its defines and its shutdown tears it down.
void install_stage_compiler();

// Builds the compiler of the back-end's feature defines (the back-end's
// start-up step); false with the built-in modules' reports in `errors`.
bool init_stage_compiler(void* user, const std::vector<std::pair<std::string, std::string>>& defines,
                         std::string& errors);

// Tears down the compiler of the defines once no started back-end uses it
// (the back-end's shutdown step).
void fini_stage_compiler(void* user, const std::vector<std::pair<std::string, std::string>>& defines);

// Whether a compiler for the defines is built now.
bool stage_compiler_built(const std::vector<std::pair<std::string, std::string>>& defines);

// The stage compiler itself, for a caller that installs it by hand.
bool compile_stage(void* user, kri::Shader_Kind kind, std::string_view source_name, std::string_view text,
                   const std::vector<std::pair<std::string, std::string>>& defines, std::string& glsl,
                   std::string& errors);

}  // namespace kri_ksl
