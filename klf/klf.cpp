#include "klf/klf.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "base/platform.h"

namespace klf {

namespace {

constexpr int64_t ns_per_second = 1'000'000'000;
constexpr int64_t ns_per_day = 86'400 * ns_per_second;

int64_t now(const Context& ctx) { return ctx.hooks.now ? ctx.hooks.now(ctx.hooks.user) : base::system_time_ns(); }

const Files& files(const Context& ctx) { return ctx.hooks.files ? *ctx.hooks.files : kio_files(); }
void* files_user(const Context& ctx) { return ctx.hooks.files ? ctx.hooks.files_user : ctx.kio_ctx; }

void console_write_stdout(void*, std::string_view text) {
    // One line at a time through a 1,024-byte buffer, flushed after the line.
    char buffer[1024];
    size_t at = 0;
    while (at < text.size()) {
        size_t n = std::min(sizeof buffer, text.size() - at);
        std::memcpy(buffer, text.data() + at, n);
        std::fwrite(buffer, 1, n, stdout);
        at += n;
    }
    std::fflush(stdout);
}

// Every executable of this system is a console program, so lines are always
// echoed; colours only go to a terminal that understands escape sequences
// (output sent to a file or a pipe gets plain lines).
Hooks::Console detect_console() {
    if (!isatty(STDOUT_FILENO)) return Hooks::Console::Plain;
    const char* term = std::getenv("TERM");
    if (!term || !*term || std::strcmp(term, "dumb") == 0) return Hooks::Console::Plain;
    return Hooks::Console::Color;
}

void free_entry(Entry* entry) {
    base::Allocator* allocator = entry->allocator;
    if (!entry->message.empty()) allocator->deallocate(const_cast<char*>(entry->message.data()), entry->message.size(), 1);
    entry->~Entry();
    allocator->deallocate(entry, sizeof(Entry), alignof(Entry));
}

// Writes the whole text at the cursor and advances it; a failed write leaves
// the cursor where it was.
void write_file_line(const Files& f, void* stream, std::string_view text) {
    const uint64_t cursor = f.cursor(stream);
    uint64_t written = 0;
    while (written < text.size()) {
        Write_Count r = f.write_at(stream, text.data() + written, text.size() - written, cursor + written);
        if (!r.ok || r.count == 0) return;
        written += r.count;
    }
    f.set_cursor(stream, cursor + written);
}

void log_here(Context& ctx, base::Log_Level level, const base::Source_Location& where, const std::string& message) {
    write(&ctx, level, message, where);
}

void console_line(Context& ctx, const Entry& entry, Line_Options options) {
    std::pmr::string text = format_line(entry, options, &base::temp_arena());
    if (ctx.hooks.console_write)
        ctx.hooks.console_write(ctx.hooks.user, text);
    else
        console_write_stdout(nullptr, text);
}

// The lines kept before a writer, on the console (when there is one).
void echo_early(Context& ctx) {
    ctx.options_mutex.lock();
    const bool has_console = ctx.has_console;
    const Line_Options options = ctx.console_options;
    ctx.options_mutex.unlock();
    if (!has_console) return;
    kts::Lock_Guard<kts::Mutex> guard(ctx.early_mutex);
    for (const Entry* entry : ctx.early) console_line(ctx, *entry, options);
}

}  // namespace

const char* level_label(uint64_t level) {
    if (level < 10) return "DEBUG: ";
    if (level < 20) return "INFO : ";
    if (level < 30) return "WARN : ";
    if (level < 40) return "ERROR: ";
    return "FATAL: ";
}

const char* level_color(uint64_t level) {
    switch (level) {
        case 0: return "\x1b[90m";
        case 20: return "\x1b[33m";
        case 30:
        case 40: return "\x1b[31m";
        default: return "\x1b[0m";
    }
}

std::string day_path(std::string_view folder, int64_t year, int64_t month, int64_t day) {
    return base::format("%.*s%04d-%02d-%02d.log", int(folder.size()), folder.data(), int(year), int(month), int(day));
}

Time_Result filename_to_time(std::string_view name) {
    std::string_view parts[4];
    size_t count = 0;
    size_t start = 0;
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '-' || name[i] == '.') {
            if (count == 4) return {};
            parts[count++] = name.substr(start, i - start);
            start = i + 1;
        }
    }
    if (count != 4) return {};
    int64_t values[3];
    for (int p = 0; p < 3; ++p) {
        std::string_view digits = parts[p];
        if (digits.empty() || digits.size() > 9) return {};
        int64_t v = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return {};
            v = v * 10 + (c - '0');
        }
        values[p] = v;
    }
    const int64_t year = values[0], month = values[1], day = values[2];
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31) return {};
    // Times are nanoseconds since 1970 in 64 bits (about 292 years either way);
    // older or later dates saturate so that they still sort as very old or new.
    const int64_t days = base::days_from_civil(year, month, day);
    int64_t time = 0;
    if (__builtin_mul_overflow(days, ns_per_day, &time))
        time = days < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return {time, true};
}

std::pmr::string format_line(const Entry& entry, Line_Options o, std::pmr::memory_resource* memory) {
    std::pmr::string line(memory);
    char number[64];
    line += "[";
    if (o & Line_Option::Level) {
        if (o & Line_Option::Terminal_Color) line += level_color(entry.level);
        line += level_label(entry.level);
        if (o & Line_Option::Terminal_Color) line += "\x1b[0m";
    }
    if (o & (Line_Option::Date | Line_Option::Time)) {
        const base::Civil_Time t = base::utc_civil_time(entry.time);
        line += "[";
        if (o & Line_Option::Date) {
            std::snprintf(number, sizeof number, "%d-%02d-%02d ", t.year, t.month, t.day);
            line += number;
        }
        if (o & Line_Option::Time) {
            std::snprintf(number, sizeof number, "%02d:%02d:%02d", t.hour, t.minute, t.second);
            line += number;
        }
        line += "] ";
    }
    const uint32_t location_options =
        Line_Option::Short_File_Path | Line_Option::Long_File_Path | Line_Option::Line | Line_Option::Procedure;
    if (o & location_options) {
        std::string_view path = entry.location.file ? entry.location.file : "";
        if (size_t product = path.find("Cindrova"); product != std::string_view::npos) path.remove_prefix(product);
        if (o & Line_Option::Short_File_Path) {
            if (size_t slash = path.rfind('/'); slash != std::string_view::npos) path.remove_prefix(slash);
        }
        bool wrote = false;
        if (o & (Line_Option::Short_File_Path | Line_Option::Long_File_Path)) {
            line += path;
            wrote = true;
        }
        if (o & Line_Option::Line) {
            if (wrote) line += ":";
            std::snprintf(number, sizeof number, "%d", int(entry.location.line));
            line += number;
            wrote = true;
        }
        if (o & Line_Option::Procedure) {
            if (wrote) line += ":";
            line += entry.location.procedure ? entry.location.procedure : "";
            line += "()";
        }
    }
    if (o & Line_Option::Thread_Id) {
        std::snprintf(number, sizeof number, "[%llu] ", static_cast<unsigned long long>(entry.thread_id));
        line += number;
    }
    line += "] ";
    base::append_escaped(line, entry.message);
    line += "\n";
    return line;
}

base::Logger logger(Context& ctx) {
    base::Logger l;
    l.procedure = write;
    l.data = &ctx;
    l.lowest_level = base::Log_Level::Debug;
    l.options = 0;
    return l;
}

void write(void* data, base::Log_Level level, std::string_view message, const base::Source_Location& where) {
    Context* ctx = static_cast<Context*>(data);
    if (!ctx) return;
    base::Allocator* allocator = ctx->allocator.load();
    if (!allocator) allocator = base::context_allocator();

    std::string_view copy;
    if (!message.empty()) {
        try {
            char* text = static_cast<char*>(allocator->allocate(message.size(), 1));
            std::memcpy(text, message.data(), message.size());
            copy = std::string_view(text, message.size());
        } catch (const std::bad_alloc&) {
            // The entry goes without its message.
        }
    }
    Entry* entry = nullptr;
    try {
        entry = new (allocator->allocate(sizeof(Entry), alignof(Entry))) Entry();
    } catch (const std::bad_alloc&) {
        if (!copy.empty()) allocator->deallocate(const_cast<char*>(copy.data()), copy.size(), 1);
        return;
    }
    entry->level = uint64_t(int(level) < 0 ? 0 : int(level));
    entry->message = copy;
    entry->location = Location{where.file, int32_t(where.line), 0, where.procedure};
    entry->time = now(*ctx);
    entry->thread_id = base::current_thread_id();
    entry->allocator = allocator;

    if (!ctx->started.load()) {
        ctx->early_mutex.lock();
        // Checked again under the lock: init sets `started` before it drains.
        if (!ctx->started.load()) {
            if (ctx->closed) {
                ctx->early_mutex.unlock();
                free_entry(entry);
                return;
            }
            try {
                ctx->early.push_back(entry);
            } catch (const std::bad_alloc&) {
                ctx->early_mutex.unlock();
                free_entry(entry);
                return;
            }
            ctx->early_mutex.unlock();
            return;
        }
        ctx->early_mutex.unlock();
    }

    kts::Lock_Guard<kts::Mutex> guard(ctx->queue_event.mutex);
    // After fini the lists are gone; the line is dropped.
    bool kept = false;
    if (!ctx->closed) {
        try {
            ctx->entries.push_back(entry);
            try {
                ctx->queue.push_back(entry);
            } catch (const std::bad_alloc&) {
                ctx->entries.pop_back();
                throw;
            }
            kept = true;
        } catch (const std::bad_alloc&) {
        }
    }
    if (!kept) {
        free_entry(entry);
        return;
    }
    ctx->queue_event.cond.signal();
}

void remove(Context& ctx) {
    const Files& f = files(ctx);
    void* user = files_user(ctx);
    std::vector<Folder_Entry> listing;
    if (f.list(user, ctx.folder, &listing)) {
        const int64_t t = now(ctx);
        for (const Folder_Entry& e : listing) {
            if (!e.is_file) continue;
            const Time_Result date = filename_to_time(e.name);
            if (date.ok && t - date.time < ctx.max_age) continue;
            log_here(ctx, base::Log_Level::Info, CINDROVA_HERE, base::format("Removing expired log %s", e.name.c_str()));
            // A file that cannot be deleted is left for the next rotation;
            // the others are still examined and today's file is still opened.
            if (!f.remove(user, base::format("%s%s", ctx.folder.c_str(), e.name.c_str())))
                log_here(ctx, base::Log_Level::Warning, CINDROVA_HERE,
                         base::format("Could not remove expired log %s", e.name.c_str()));
        }
    } else {
        log_here(ctx, base::Log_Level::Warning, CINDROVA_HERE,
                 base::format("Could not list the log folder %s", ctx.folder.c_str()));
    }
}

void rotate(Context& ctx) {
    const Files& f = files(ctx);
    void* user = files_user(ctx);
    remove(ctx);
    const std::string path = day_path(ctx.folder, ctx.year, ctx.month, ctx.day);
    ctx.stream = f.open(user, path, Open_Flag::READ | Open_Flag::WRITE | Open_Flag::APPEND);
    if (!ctx.stream) ctx.stream = f.open(user, path, Open_Flag::WRITE | Open_Flag::CREATE);
}

void flush(void* data) {
    Context& ctx = *static_cast<Context*>(data);
    base::Allocator* allocator = ctx.allocator.load();
    base::Scoped_Allocator scope(allocator ? allocator : base::context_allocator());
    const Files& f = files(ctx);
    rotate(ctx);
    for (;;) {
        base::temp_arena().reset();
        ctx.queue_event.mutex.lock();
        bool quit = false;
        while (ctx.queue.empty()) {
            if (ctx.status.load() != Status::RUNNING) {
                quit = true;
                break;
            }
            kts::event_wait(ctx.queue_event);
        }
        if (quit) {
            ctx.queue_event.mutex.unlock();
            break;
        }
        Entry* entry = ctx.queue.front();
        ctx.queue.pop_front();
        ctx.queue_event.mutex.unlock();

        ctx.options_mutex.lock();
        const Line_Options file_options = ctx.file_options;
        const bool has_console = ctx.has_console;
        const Line_Options console_options = ctx.console_options;
        ctx.options_mutex.unlock();

        if (has_console) console_line(ctx, *entry, console_options);
        if (ctx.stream) {
            std::pmr::string text = format_line(*entry, file_options, &base::temp_arena());
            if (f.ok(ctx.stream)) write_file_line(f, ctx.stream, text);
            if (f.ok(ctx.stream)) f.flush(ctx.stream);
        }

        const base::Civil_Time today = base::utc_civil_time(now(ctx));
        if (today.year != ctx.year || today.month != ctx.month || today.day != ctx.day) {
            log_here(ctx, base::Log_Level::Info, CINDROVA_HERE, "Rotating logs");
            if (ctx.stream) f.close(ctx.stream);
            ctx.stream = nullptr;
            ctx.year = today.year;
            ctx.month = today.month;
            ctx.day = today.day;
            rotate(ctx);
        }
    }
    kts::Lock_Guard<kts::Mutex> guard(ctx.status_event.mutex);
    ctx.status.store(Status::FINISHED);
    ctx.status_event.cond.signal();
}

bool init(Context& ctx, kio::Context* kio_ctx, kts::Context* kts_ctx) {
    const uint64_t start = base::monotonic_ns();
    ctx.kio_ctx = kio_ctx;
    ctx.kts_ctx = kts_ctx;
    ctx.folder = "home://logs/";
    ctx.allocator.store(base::context_allocator());
    ctx.queue_event.ctx = kts_ctx;
    ctx.status_event.ctx = kts_ctx;
    ctx.stream = nullptr;
    ctx.max_age = 15'768'000ll * ns_per_second;

    Hooks::Console console = ctx.hooks.console == Hooks::Console::Detect ? detect_console() : ctx.hooks.console;
    {
        kts::Lock_Guard<kts::Mutex> guard(ctx.options_mutex);
        const Line_Options base_options = Line_Option::Level | Line_Option::Short_File_Path | Line_Option::Line;
        ctx.file_options = base_options;
        ctx.has_console = console != Hooks::Console::None;
        ctx.console_options = console == Hooks::Console::Color ? base_options | Line_Option::Terminal_Color : base_options;
    }

    const Files& f = files(ctx);
    if (!f.make_folder(files_user(ctx), ctx.folder)) {
        // No file will ever take the lines kept so far; a console still
        // shows them, with the reason, before fini frees them.
        log_here(ctx, base::Log_Level::Error, CINDROVA_HERE,
                 base::format("Could not create the log folder %s", ctx.folder.c_str()));
        echo_early(ctx);
        fini(ctx);
        return false;
    }

    const base::Civil_Time today = base::utc_civil_time(now(ctx));
    ctx.year = today.year;
    ctx.month = today.month;
    ctx.day = today.day;
    ctx.status.store(Status::RUNNING);

    {
        // Both locks: lines logged from now on queue up behind the early ones.
        kts::Lock_Guard<kts::Mutex> early(ctx.early_mutex);
        kts::Lock_Guard<kts::Mutex> queue(ctx.queue_event.mutex);
        if (!ctx.started.exchange(true)) {
            for (Entry* entry : ctx.early) {
                bool kept = false;
                try {
                    ctx.entries.push_back(entry);
                    kept = true;
                    ctx.queue.push_back(entry);
                } catch (const std::bad_alloc&) {
                    // Owned by `entries` when it got there, else dropped.
                    if (!kept) free_entry(entry);
                }
            }
            std::vector<Entry*>().swap(ctx.early);
        }
    }

    ctx.thread = kts::thread_create(flush, &ctx);
    if (!ctx.thread) {
        // Nothing will write; fini must not wait for a writer.
        ctx.status.store(Status::UNSTARTED);
        fini(ctx);
        return false;
    }
    const std::string elapsed = base::format_duration(int64_t(base::monotonic_ns() - start));
    log_here(ctx, base::Log_Level::Info, CINDROVA_HERE, base::format("Initialized KLF in %s", elapsed.c_str()));
    return true;
}

void fini(Context& ctx) {
    // Only a started writer is waited for (a second fini finds none).
    if (ctx.thread && ctx.status.load() != Status::UNSTARTED) {
        ctx.queue_event.mutex.lock();
        ctx.status.store(Status::QUITTING);
        ctx.queue_event.cond.signal();
        ctx.queue_event.mutex.unlock();

        ctx.status_event.mutex.lock();
        while (ctx.status.load() != Status::FINISHED) kts::event_wait(ctx.status_event);
        ctx.status_event.mutex.unlock();
    }
    kts::thread_destroy(ctx.thread);
    ctx.thread = nullptr;
    ctx.queue_event.ctx = nullptr;
    ctx.status_event.ctx = nullptr;

    std::vector<Entry*> entries, early;
    {
        kts::Lock_Guard<kts::Mutex> early_guard(ctx.early_mutex);
        kts::Lock_Guard<kts::Mutex> queue_guard(ctx.queue_event.mutex);
        ctx.closed = true;
        entries.swap(ctx.entries);
        early.swap(ctx.early);
        std::deque<Entry*>().swap(ctx.queue);
    }
    // Lines that never reached the writer (its start failed) are freed too.
    for (Entry* entry : entries) free_entry(entry);
    for (Entry* entry : early) free_entry(entry);

    if (ctx.stream) files(ctx).close(ctx.stream);
    ctx.stream = nullptr;
}

}  // namespace klf
