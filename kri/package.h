#pragma once
// Shader packages: mounted directories of module and technique files,
// loaded on worker jobs while start-up waits.
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "kri/kri.h"

namespace kri {

struct Package {
    std::string mount;
    std::string path;
    std::atomic<uint8_t> load_request{0};
    std::atomic<uint8_t> finished{0};
    bool ok = true;
    std::vector<Module*> modules;
    std::vector<Technique*> techniques;
};

// Registers a package; one whose path is empty is skipped at loading.
bool package_register(Context& ctx, std::string_view mount, std::string_view path);
// Loads every registered package and moves its modules and techniques into
// the context's tables. False when a package fails or names collide.
bool packages_load(Context& ctx);
// Frees the packages, the modules and the techniques.
void packages_fini(Context& ctx);
// Compiles every technique of the context's table; false at the first failure.
bool techniques_compile(Context& ctx);

}  // namespace kri
