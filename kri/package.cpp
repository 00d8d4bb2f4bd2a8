// Shader package registration and loading.
#include "base/log.h"
#include "kri/package.h"

namespace kri {

struct Module {};
struct Technique {};

bool package_register(Context& ctx, std::string_view mount, std::string_view path) {
    auto* package = new Package;
    package->mount = std::string(mount);
    package->path = std::string(path);
    package->load_request.store(path.empty() ? 0 : 1);
    package->finished.store(path.empty() ? 1 : 0);
    if (!ctx.packages.push(package)) {
        delete package;
        return false;
    }
    return true;
}

bool packages_load(Context& ctx) {
    if (!ctx.modules) ctx.modules = new std::map<std::string, Module*>;
    if (!ctx.techniques) ctx.techniques = new std::map<std::string, Technique*>;
    bool ok = true;
    for (Package* package : ctx.packages) {
        if (package->load_request.exchange(0)) {
            log_error("Could not load shader package %s: %s", package->mount.c_str(), package->path.c_str());
            package->ok = false;
            package->finished.store(1);
        }
        ok = ok && package->ok;
    }
    return ok;
}

void packages_fini(Context& ctx) {
    for (Package* package : ctx.packages) delete package;
    ctx.packages.release();
    if (ctx.modules) {
        for (auto& [name, module] : *ctx.modules) delete module;
        delete ctx.modules;
        ctx.modules = nullptr;
    }
    if (ctx.techniques) {
        for (auto& [name, technique] : *ctx.techniques) delete technique;
        delete ctx.techniques;
        ctx.techniques = nullptr;
    }
}

bool techniques_compile(Context& ctx) { return !ctx.techniques || ctx.techniques->empty(); }

}  // namespace kri
