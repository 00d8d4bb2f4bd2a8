// libFuzzer target: a shader text compiled as a stage is, through the
// preprocessor, the parser under the stage's built-in module and the GLSL
// writer. The first byte picks the stage. A text either compiles to GLSL or
// is refused with a diagnostic; the writer stops the process on a node it
// cannot write, which the fuzzer reports.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kri/ksl/ksl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static ksl::Compiler compiler;
    static const bool built = ksl::compiler_init(compiler);
    if (!built) __builtin_trap();
    const auto kind = static_cast<ksl::Program_Kind>(data[0] % 3);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const ksl::Compile_Result r = ksl::compiler_compile(compiler, kind, text, "fuzz");
    if (r.ok) {
        if (r.glsl.rfind("#version 460 core\n", 0) != 0) __builtin_trap();
        if (r.glsl.find("kri_") != std::string::npos) __builtin_trap();
    } else if (r.messages.empty()) {
        // A refusal always says why.
        __builtin_trap();
    }
    return 0;
}
