#pragma once
// An in-memory log folder for the writer's tests, with switches that make
// single operations fail.
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "klf/files.h"

namespace klf_testing {

struct Fake_Files {
    struct Stream {
        Fake_Files* owner;
        std::string path;
        bool ok = true;
        uint64_t cursor = 0;
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, std::string> files;     // path -> contents
    std::set<std::string> folders;
    std::set<std::string> undeletable;            // paths whose removal fails
    std::set<std::string> unopenable;             // paths that cannot be opened
    bool folder_fails = false;
    bool list_fails = false;
    int flush_failures = 0;                       // the next n flushes fail
    std::vector<std::unique_ptr<Stream>> streams;
    std::vector<std::string> removed;
    int64_t flushed_lines = 0;

    klf::Files table();

    std::string contents(const std::string& path) {
        std::lock_guard<std::mutex> guard(mutex);
        auto it = files.find(path);
        return it == files.end() ? std::string() : it->second;
    }
    bool exists(const std::string& path) {
        std::lock_guard<std::mutex> guard(mutex);
        return files.count(path) != 0;
    }
    void add(const std::string& path, const std::string& text = "") {
        std::lock_guard<std::mutex> guard(mutex);
        files[path] = text;
    }
    // Waits until `n` lines have been written and flushed.
    void wait_flushed(int64_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return flushed_lines >= n; });
    }
};

inline klf::Files Fake_Files::table() {
    klf::Files t{};
    t.make_folder = [](void* user, std::string_view folder) {
        auto* f = static_cast<Fake_Files*>(user);
        std::lock_guard<std::mutex> guard(f->mutex);
        if (f->folder_fails) return false;
        f->folders.insert(std::string(folder));
        return true;
    };
    t.list = [](void* user, std::string_view folder, std::vector<klf::Folder_Entry>* entries) {
        auto* f = static_cast<Fake_Files*>(user);
        std::lock_guard<std::mutex> guard(f->mutex);
        if (f->list_fails) return false;
        for (const auto& [path, text] : f->files)
            if (path.rfind(std::string(folder), 0) == 0 && path.find('/', folder.size()) == std::string::npos)
                entries->push_back({path.substr(folder.size()), true});
        for (const std::string& sub : f->folders)
            if (sub.size() > folder.size() && sub.rfind(std::string(folder), 0) == 0)
                entries->push_back({sub.substr(folder.size()), false});
        return true;
    };
    t.remove = [](void* user, std::string_view path) {
        auto* f = static_cast<Fake_Files*>(user);
        std::lock_guard<std::mutex> guard(f->mutex);
        std::string p(path);
        if (f->undeletable.count(p) || !f->files.count(p)) return false;
        f->files.erase(p);
        f->removed.push_back(p);
        return true;
    };
    t.open = [](void* user, std::string_view path, uint8_t flags) -> void* {
        auto* f = static_cast<Fake_Files*>(user);
        std::lock_guard<std::mutex> guard(f->mutex);
        std::string p(path);
        if (f->unopenable.count(p)) return nullptr;
        auto it = f->files.find(p);
        if (it == f->files.end()) {
            if (!(flags & klf::Open_Flag::CREATE)) return nullptr;
            it = f->files.emplace(p, std::string()).first;
        }
        auto stream = std::make_unique<Stream>(Stream{f, p});
        if (flags & klf::Open_Flag::APPEND) stream->cursor = it->second.size();
        f->streams.push_back(std::move(stream));
        return f->streams.back().get();
    };
    t.ok = [](void* stream) {
        auto* s = static_cast<Stream*>(stream);
        std::lock_guard<std::mutex> guard(s->owner->mutex);
        return s->ok;
    };
    t.cursor = [](void* stream) {
        auto* s = static_cast<Stream*>(stream);
        std::lock_guard<std::mutex> guard(s->owner->mutex);
        return s->cursor;
    };
    t.set_cursor = [](void* stream, uint64_t cursor) {
        auto* s = static_cast<Stream*>(stream);
        std::lock_guard<std::mutex> guard(s->owner->mutex);
        s->cursor = cursor;
    };
    t.write_at = [](void* stream, const void* data, uint64_t size, uint64_t offset) {
        auto* s = static_cast<Stream*>(stream);
        std::lock_guard<std::mutex> guard(s->owner->mutex);
        std::string& text = s->owner->files[s->path];
        // At most two bytes at a time, so the writer has to repeat.
        const uint64_t n = size < 2 ? size : 2;
        if (text.size() < offset + n) text.resize(offset + n);
        text.replace(offset, n, static_cast<const char*>(data), n);
        return klf::Write_Count{n, true};
    };
    t.flush = [](void* stream) {
        auto* s = static_cast<Stream*>(stream);
        std::lock_guard<std::mutex> guard(s->owner->mutex);
        Fake_Files* f = s->owner;
        bool ok = true;
        if (f->flush_failures > 0) {
            --f->flush_failures;
            s->ok = false;
            ok = false;
        }
        ++f->flushed_lines;
        f->changed.notify_all();
        return ok;
    };
    t.close = [](void*) {};
    return t;
}

}  // namespace klf_testing
