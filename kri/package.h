#pragma once
// Shader packages: mounted directory trees whose "modules" and "techniques"
// files are read and preprocessed on worker jobs into two name-keyed tables.
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kri/kri.h"
#include "kri/module.h"

namespace kri {

enum class Package_Status : int64_t { PENDING = 0, COMPLETED = 1, ERRORED = 2 };

struct Package {
    Context* context = nullptr;
    std::string name;  // the mount's name
    std::map<std::string, std::unique_ptr<Module>, std::less<>> modules;
    std::map<std::string, std::unique_ptr<Technique>, std::less<>> techniques;
    std::mutex lock;
    std::condition_variable cond;
    std::atomic<int64_t> status{(int64_t)Package_Status::COMPLETED};
};

// Mounts the archive at `source` (a path of the memory mount) as `name` and
// registers it; an empty source registers nothing and succeeds.
// Mounts the built-in package "kri" (its modules and techniques are built
// into the program) and registers it; true and nothing registered without a
// file system or when it has no memory mount (logged).
bool add_builtin_package(Context& ctx);
bool add_package_from_mount(Context& ctx, std::string_view name, std::string_view source);
// Registers a package over a mount that exists already.
bool add_package(Context& ctx, std::string_view mount_name);
// Starts loading unless a load is running.
void package_start_load(Package& package);
void package_wait(Package& package);
void package_clear(Package& package);

// Every regular file below `directory` of the mount, depth first.
bool file_read_recursive(kio::Context* files, std::string_view mount, std::string_view directory,
                         std::vector<std::unique_ptr<File>>& out);

// Start-up's steps: load every package and take its modules and techniques
// over (also from a package that ended in error); compile every technique;
// and, at shutdown, release them all.
void packages_load(Context& ctx);
bool techniques_compile(Context& ctx);
void packages_fini(Context& ctx);

}  // namespace kri
