// The built-in modules every program sees: prototypes of the built-in
// functions, the support functions with bodies, and each stage's built-in
// variables. Their texts are the files of modules/, compiled in by the build.
#include "kri/ksl/builtin_modules.h"

#include <cstring>

#include "base/embedded.h"

extern const base::Embedded_File ksl_modules_files[];

namespace ksl {

namespace {

std::string_view module_text(const char* file) {
    for (const base::Embedded_File* f = ksl_modules_files; f->path; ++f)
        if (std::strcmp(f->path, file) == 0) return {reinterpret_cast<const char*>(f->data), f->size};
    return {};
}

}  // namespace

const std::string_view builtin_module_base = module_text("base.ksl");
const std::string_view builtin_module_vs = module_text("vs.ksl");
const std::string_view builtin_module_fs = module_text("fs.ksl");
const std::string_view builtin_module_cs = module_text("cs.ksl");

}  // namespace ksl
