// Shader package loading: one job per package reads both trees, one job per
// file runs the preprocessor, and the results land in the package's tables.
#include <xxhash.h>

#include "base/embedded.h"
#include "base/log.h"
#include "kio/kio.h"
#include "kri/package.h"
#include "kts/kts.h"

extern const base::Embedded_File kri_package_files[];

namespace kri {

namespace {

std::string quoted(std::string_view text) { return base::escape_controls("\"" + std::string(text) + "\""); }

// Jobs of one tree and the count of those not yet finished.
struct File_Jobs {
    kts::Event event;
    int64_t pending = 0;
    bool technique = false;
    struct Job {
        File_Jobs* owner;
        File* file;
        std::unique_ptr<Module> module;
        std::unique_ptr<Technique> technique;
    };
    std::vector<Job> jobs;
};

void file_job(void* data, int64_t) {
    auto& job = *static_cast<File_Jobs::Job*>(data);
    if (job.owner->technique)
        job.technique = preprocess_technique(*job.file);
    else
        job.module = preprocess_module(*job.file);
    kts::Event& event = job.owner->event;
    event.mutex.lock();
    --job.owner->pending;
    event.cond.signal();
    event.mutex.unlock();
}

void start_jobs(File_Jobs& jobs, kts::Context* pool, std::vector<std::unique_ptr<File>>& files, bool technique) {
    jobs.event.ctx = pool;
    jobs.technique = technique;
    jobs.pending = (int64_t)files.size();
    jobs.jobs.resize(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        jobs.jobs[i].owner = &jobs;
        jobs.jobs[i].file = files[i].get();
    }
    for (File_Jobs::Job& job : jobs.jobs) {
        if (pool)
            kts::queue(*pool, file_job, &job);
        else
            file_job(&job, 0);
    }
}

void finish_jobs(File_Jobs& jobs) {
    jobs.event.mutex.lock();
    while (jobs.pending > 0) kts::event_wait(jobs.event);
    jobs.event.mutex.unlock();
}

void set_status(Package& package, Package_Status status) {
    {
        std::lock_guard<std::mutex> guard(package.lock);
        package.status.exchange((int64_t)status);
    }
    package.cond.notify_all();
}

void load_job(void* data, int64_t) {
    Package& package = *static_cast<Package*>(data);
    kio::Context* files = package.context->files;
    kts::Context* pool = package.context->jobs;
    std::vector<std::unique_ptr<File>> module_files, technique_files;
    if (!file_read_recursive(files, package.name, "modules", module_files)) {
        log_error("Could not read modules in %s", quoted(package.name).c_str());
        set_status(package, Package_Status::ERRORED);
        return;
    }
    File_Jobs modules, techniques;
    start_jobs(modules, pool, module_files, false);
    if (!file_read_recursive(files, package.name, "techniques", technique_files)) {
        // The module jobs read their files: they finish before the files go.
        finish_jobs(modules);
        log_error("Could not read techniques in %s", quoted(package.name).c_str());
        set_status(package, Package_Status::ERRORED);
        return;
    }
    start_jobs(techniques, pool, technique_files, true);
    finish_jobs(modules);
    finish_jobs(techniques);
    bool failed = false;
    std::vector<std::pair<const File_Info*, std::string>> module_duplicates, technique_duplicates;
    {
        std::unique_lock<std::mutex> guard(package.lock);
        package.modules.clear();
        package.techniques.clear();
        for (File_Jobs::Job& job : modules.jobs) {
            if (!job.module) {
                log_error("Error while reading module: %s", quoted(job.file->info.path).c_str());
                failed = true;
                continue;
            }
            const std::string name = job.module->symbol.name;
            if (package.modules.count(name))
                module_duplicates.emplace_back(&job.file->info, name);
            else
                package.modules.emplace(name, std::move(job.module));
        }
        for (File_Jobs::Job& job : techniques.jobs) {
            if (!job.technique) {
                log_error("Error while reading technique: %s", quoted(job.file->info.path).c_str());
                failed = true;
                continue;
            }
            const std::string name = job.technique->symbol.name;
            if (package.techniques.count(name))
                technique_duplicates.emplace_back(&job.file->info, name);
            else
                package.techniques.emplace(name, std::move(job.technique));
        }
        for (const auto& [info, name] : module_duplicates) {
            log_error("Detected duplicate module %s within package %s:", quoted(name).c_str(),
                      quoted(package.name).c_str());
            log_error("  Duplicate: %s", quoted(info->path).c_str());
            log_error("  Original:  %s", quoted(package.modules[name]->symbol.file.path).c_str());
        }
        for (const auto& [info, name] : technique_duplicates) {
            log_error("Detected duplicate technique %s within package %s:", quoted(name).c_str(),
                      quoted(package.name).c_str());
            log_error("  Duplicate: %s", quoted(info->path).c_str());
            log_error("  Original:  %s", quoted(package.techniques[name]->symbol.file.path).c_str());
        }
        const bool errored = failed || !module_duplicates.empty() || !technique_duplicates.empty();
        package.status.exchange((int64_t)(errored ? Package_Status::ERRORED : Package_Status::COMPLETED));
    }
    package.cond.notify_all();
}

}  // namespace

bool file_read_recursive(kio::Context* files, std::string_view mount, std::string_view directory,
                         std::vector<std::unique_ptr<File>>& out) {
    if (!files) return true;
    kio::List_Result list = kio::list(files, std::string(mount) + "://" + std::string(directory));
    if (!list.ok) return true;
    for (const kio::Ent& entry : list.ents) {
        const std::string child = std::string(directory) + "/" + entry.name;
        if (entry.kind == kio::Ent_Kind::DIRECTORY) {
            if (!file_read_recursive(files, mount, child, out)) return false;
            continue;
        }
        if (entry.kind != kio::Ent_Kind::FILE) continue;
        kio::Bytes_Result bytes = kio::read_entire_file(files, std::string(mount) + "://" + child);
        if (!bytes.ok) return false;
        auto file = std::make_unique<File>();
        file->contents.assign(reinterpret_cast<const char*>(bytes.data.data()), bytes.data.size());
        const XXH128_hash_t hash = XXH3_128bits(file->contents.data(), file->contents.size());
        file->info = File_Info{std::string(mount), child, {hash.low64, hash.high64}};
        out.push_back(std::move(file));
    }
    return true;
}

bool add_package(Context& ctx, std::string_view mount_name) {
    auto* package = new Package;
    package->context = &ctx;
    package->name = std::string(mount_name);
    if (!ctx.packages.push(package)) {
        delete package;
        return false;
    }
    return true;
}

bool add_package_from_mount(Context& ctx, std::string_view name, std::string_view source) {
    if (source.empty()) return true;
    if (!ctx.files) return false;
    kio::Bytes_Result archive = kio::read_entire_file(ctx.files, source);
    if (!archive.ok) return false;
    // Copied: the archive read here is gone when this returns, the mount stays.
    if (!kio::mount_from_memory(ctx.files, name, archive.data.data(), archive.data.size(), true).ok) return false;
    return add_package(ctx, name);
}

bool add_builtin_package(Context& ctx) {
    // Without a file system there is nothing to mount it in.
    if (!ctx.files) return true;
    const base::Embedded_File& archive = kri_package_files[0];
    bool mounted = false;
    for (const kio::Mount_Info& info : kio::mounts(ctx.files)) mounted |= info.name == "kri";
    // A file system without a memory mount cannot hold it either: the
    // start-up goes on, and whoever needs one of its techniques says so.
    if (!mounted && !kio::mount_from_memory(ctx.files, "kri", archive.data, archive.size).ok) {
        log_warn("Could not mount the built-in shader package");
        return true;
    }
    return add_package(ctx, "kri");
}

void package_start_load(Package& package) {
    if (package.status.exchange((int64_t)Package_Status::PENDING) == (int64_t)Package_Status::PENDING) return;
    if (package.context->jobs)
        kts::queue(*package.context->jobs, load_job, &package);
    else
        load_job(&package, 0);
}

void package_wait(Package& package) {
    kts::Event event;
    event.ctx = package.context->jobs;
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(package.lock);
            if (package.status.load() != (int64_t)Package_Status::PENDING) return;
            if (!event.ctx) {
                package.cond.wait(guard);
                continue;
            }
        }
        // Help the pool while the package loads.
        event.mutex.lock();
        kts::event_wait(event);
        event.mutex.unlock();
    }
}

void package_clear(Package& package) {
    std::lock_guard<std::mutex> guard(package.lock);
    package.modules.clear();
    package.techniques.clear();
}

void packages_load(Context& ctx) {
    if (!ctx.modules) ctx.modules = new Module_Table;
    if (!ctx.techniques) ctx.techniques = new std::map<std::string, Technique*, std::less<>>;
    for (Package* package : ctx.packages) package_start_load(*package);
    // A package that ended in error (a file it could not read, a duplicate
    // module) has said so in the log; what it did read is taken over, and
    // only a technique that does not compile stops the start-up.
    for (Package* package : ctx.packages) {
        package_wait(*package);
        std::lock_guard<std::mutex> guard(package->lock);
        for (auto& [name, module] : package->modules)
            if (ctx.modules->emplace(name, module.get()).second) module.release();
        for (auto& [name, technique] : package->techniques)
            if (ctx.techniques->emplace(name, technique.get()).second) technique.release();
    }
    for (Package* package : ctx.packages) package_clear(*package);
}

bool techniques_compile(Context& ctx) {
    if (!ctx.techniques) return true;
    for (auto& [name, technique] : *ctx.techniques)
        if (!technique_compile(*technique, *ctx.modules)) return false;
    return true;
}

void packages_fini(Context& ctx) {
    for (Package* package : ctx.packages) {
        package_wait(*package);
        package_clear(*package);
        if (ctx.files) {
            const kio::Find_Result mount = kio::find_mount_for_path(ctx.files, package->name + "://");
            (void)mount;
        }
        delete package;
    }
    ctx.packages.release();
    if (ctx.techniques) {
        for (auto& [name, technique] : *ctx.techniques) {
            for (int i = 0; i < 256; ++i)
                if (technique->configurations.occupied(i))
                    for (auto& program : technique->configurations.values[i].programs)
                        technique_program_fini(*program, ctx.queue.buffer.data ? &ctx.queue : nullptr);
            delete technique;
        }
        delete ctx.techniques;
        ctx.techniques = nullptr;
    }
    if (ctx.modules) {
        for (auto& [name, module] : *ctx.modules) delete module;
        delete ctx.modules;
        ctx.modules = nullptr;
    }
}

}  // namespace kri
