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
    // How many started back-ends use each compiler; the last one's shutdown
    // tears it down.
    std::map<std::map<std::string, std::string>, int> users;
};

Compilers& compilers() {
    static Compilers* all = new Compilers;  // outlives every back-end's last compile
    return *all;
}

// The driver's defines over the defaults: a driver without the subgroup
// extensions still gets GLSL, whose "enable" lines it may ignore.
std::map<std::string, std::string> features_of(const std::vector<std::pair<std::string, std::string>>& defines) {
    std::map<std::string, std::string> features = ksl::compiler_default_defines();
    for (const auto& [name, value] : defines) features[name] = value;
    return features;
}

// The compiler of a set of features, made on first use; null (with the
// built-in modules' reports in `errors`) when it cannot be made.
ksl::Compiler* compiler_for(Compilers& all, const std::map<std::string, std::string>& features, std::string& errors) {
    std::unique_ptr<ksl::Compiler>& compiler = all.by_defines[features];
    if (!compiler) {
        auto made = std::make_unique<ksl::Compiler>();
        if (!ksl::compiler_init(*made, features)) {
            errors = "The shading language's built-in modules did not compile";
            for (const std::string& message : made->messages) errors += "\n" + message;
            all.by_defines.erase(features);
            return nullptr;
        }
        compiler = std::move(made);
    }
    return compiler.get();
}

}  // namespace

bool init_stage_compiler(void*, const std::vector<std::pair<std::string, std::string>>& defines, std::string& errors) {
    Compilers& all = compilers();
    std::lock_guard<std::mutex> guard(all.lock);
    const std::map<std::string, std::string> features = features_of(defines);
    if (!compiler_for(all, features, errors)) return false;
    ++all.users[features];
    return true;
}

void fini_stage_compiler(void*, const std::vector<std::pair<std::string, std::string>>& defines) {
    Compilers& all = compilers();
    std::lock_guard<std::mutex> guard(all.lock);
    const std::map<std::string, std::string> features = features_of(defines);
    auto users = all.users.find(features);
    if (users == all.users.end() || --users->second > 0) return;
    all.users.erase(users);
    auto compiler = all.by_defines.find(features);
    if (compiler == all.by_defines.end()) return;
    ksl::compiler_fini(*compiler->second);
    all.by_defines.erase(compiler);
}

bool stage_compiler_built(const std::vector<std::pair<std::string, std::string>>& defines) {
    Compilers& all = compilers();
    std::lock_guard<std::mutex> guard(all.lock);
    return all.by_defines.count(features_of(defines)) != 0;
}

bool compile_stage(void*, kri::Shader_Kind kind, std::string_view source_name, std::string_view text,
                   const std::vector<std::pair<std::string, std::string>>& defines, std::string& glsl,
                   std::string& errors) {
    const std::map<std::string, std::string> features = features_of(defines);
    const ksl::Program_Kind program_kind = kind == kri::Shader_Kind::VERTEX     ? ksl::Program_Kind::VERTEX
                                           : kind == kri::Shader_Kind::FRAGMENT ? ksl::Program_Kind::FRAGMENT
                                                                                : ksl::Program_Kind::COMPUTE;
    const char* name = program_kind == ksl::Program_Kind::VERTEX     ? "vertex"
                       : program_kind == ksl::Program_Kind::FRAGMENT ? "fragment"
                                                                     : "compute";
    Compilers& all = compilers();
    std::lock_guard<std::mutex> guard(all.lock);
    ksl::Compiler* compiler = compiler_for(all, features, errors);
    if (!compiler) return false;
    ksl::Compile_Result result = ksl::compiler_compile(*compiler, program_kind, text, source_name);
    if (!result.ok) {
        errors.clear();
        for (const std::string& message : result.messages) errors += (errors.empty() ? "" : "\n") + message;
        if (errors.empty()) errors = std::string("The ") + name + " stage did not compile";
        return false;
    }
    glsl = std::move(result.glsl);
    return true;
}

void install_stage_compiler() {
    kri::set_stage_compiler(compile_stage, nullptr, init_stage_compiler, fini_stage_compiler);
}

}  // namespace kri_ksl
