#include "kri/ksl_stage/stage_compiler.h"

#include <map>
#include <memory>
#include <mutex>

#include "kri/ksl/builtin_modules.h"

namespace kri_ksl {

namespace {

struct Compilers {
    std::mutex lock;
    // One compiler per set of feature defines: the defines choose the code
    // generators and the extension lines they write.
    std::map<std::map<std::string, std::string>, std::unique_ptr<ksl::Compiler>> by_defines;
};

Compilers& compilers() {
    static Compilers* all = new Compilers;  // outlives every back-end's last compile
    return *all;
}

}  // namespace

bool compile_stage(void*, kri::Shader_Kind kind, std::string_view text,
                   const std::vector<std::pair<std::string, std::string>>& defines, std::string& glsl,
                   std::string& errors) {
    // The driver's defines over the defaults: a driver without the subgroup
    // extensions still gets GLSL, whose "enable" lines it may ignore.
    std::map<std::string, std::string> features = ksl::compiler_default_defines();
    for (const auto& [name, value] : defines) features[name] = value;
    const ksl::Program_Kind program_kind = kind == kri::Shader_Kind::VERTEX     ? ksl::Program_Kind::VERTEX
                                           : kind == kri::Shader_Kind::FRAGMENT ? ksl::Program_Kind::FRAGMENT
                                                                                : ksl::Program_Kind::COMPUTE;
    const char* name = program_kind == ksl::Program_Kind::VERTEX     ? "vertex"
                       : program_kind == ksl::Program_Kind::FRAGMENT ? "fragment"
                                                                     : "compute";
    Compilers& all = compilers();
    std::lock_guard<std::mutex> guard(all.lock);
    std::unique_ptr<ksl::Compiler>& compiler = all.by_defines[features];
    if (!compiler) {
        auto made = std::make_unique<ksl::Compiler>();
        if (!ksl::compiler_init(*made, features)) {
            errors = "The shading language's built-in modules did not compile";
            for (const std::string& message : made->messages) errors += "\n" + message;
            all.by_defines.erase(features);
            return false;
        }
        compiler = std::move(made);
    }
    ksl::Compile_Result result = ksl::compiler_compile(*compiler, program_kind, text, name);
    if (!result.ok) {
        errors.clear();
        for (const std::string& message : result.messages) errors += (errors.empty() ? "" : "\n") + message;
        if (errors.empty()) errors = std::string("The ") + name + " stage did not compile";
        return false;
    }
    glsl = std::move(result.glsl);
    return true;
}

void install_stage_compiler() { kri::set_stage_compiler(compile_stage, nullptr); }

}  // namespace kri_ksl
