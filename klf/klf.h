#pragma once
// The application's logger: log lines are queued for one writer thread that
// writes them to a file per day under "home://logs/", echoes them to a
// terminal and deletes files older than half a year.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "base/allocator.h"
#include "base/log.h"
#include "klf/files.h"
#include "kts/kts.h"
#include "kts/sync.h"

namespace kio {
struct Context;
}

namespace klf {

// Line options, as bits.
struct Line_Option {
    static constexpr uint32_t Level = 1u << 0;
    static constexpr uint32_t Date = 1u << 1;
    static constexpr uint32_t Time = 1u << 2;
    static constexpr uint32_t Short_File_Path = 1u << 3;
    static constexpr uint32_t Long_File_Path = 1u << 4;
    static constexpr uint32_t Line = 1u << 5;
    static constexpr uint32_t Procedure = 1u << 6;
    static constexpr uint32_t Terminal_Color = 1u << 7;
    static constexpr uint32_t Thread_Id = 1u << 8;
};
using Line_Options = uint32_t;

struct Location {
    const char* file = nullptr;        // static texts, not copied
    int32_t line = 0;
    int32_t column = 0;
    const char* procedure = nullptr;
};

// One logged line.
struct Entry {
    uint64_t level = 0;
    std::string_view message;          // owned by the entry, from `allocator`
    Location location;
    int64_t time = 0;                  // ns since 1970-01-01 UTC
    uint64_t thread_id = 0;
    base::Allocator* allocator = nullptr;
};

enum class Status : uint32_t { UNSTARTED = 0, RUNNING = 1, QUITTING = 2, FINISHED = 3 };

// Replaceable services: the clock, the console and the file back-end. Left
// empty they are the system clock, the standard output, detection of a
// terminal and the virtual file system.
struct Hooks {
    int64_t (*now)(void* user) = nullptr;                                // ns since 1970 UTC
    void (*console_write)(void* user, std::string_view text) = nullptr;  // one whole line
    enum class Console : int8_t { Detect = -1, None = 0, Plain = 1, Color = 2 };
    Console console = Console::Detect;
    const Files* files = nullptr;
    void* files_user = nullptr;
    void* user = nullptr;                                                // for now and console_write
};

struct Context {
    std::atomic<bool> started{false};
    kts::Mutex early_mutex;
    std::vector<Entry*> early;
    kio::Context* kio_ctx = nullptr;
    kts::Context* kts_ctx = nullptr;
    std::string folder;
    std::atomic<base::Allocator*> allocator{nullptr};
    kts::Event queue_event;
    kts::Event status_event;
    std::vector<Entry*> entries;
    std::deque<Entry*> queue;           // lines not yet written, first in, first out
    void* stream = nullptr;             // the open log file of `files`
    std::atomic<Status> status{Status::UNSTARTED};
    kts::Thread* thread = nullptr;
    int64_t year = 0, month = 0, day = 0;
    int64_t max_age = 15'768'000ll * 1'000'000'000ll;   // ns: half of 365 days
    kts::Mutex options_mutex;
    Line_Options file_options = 0;
    bool has_console = false;
    Line_Options console_options = 0;

    Hooks hooks;
    bool closed = false;                // set by fini under both list locks; later lines are dropped
};

// Starts the writer. False when the log folder cannot be made; lines logged
// so far are then never written. Logs "Initialized KLF in %v".
bool init(Context& ctx, kio::Context* kio_ctx, kts::Context* kts_ctx);
// Writes every queued line, stops the writer, frees the entries, closes the file.
void fini(Context& ctx);
// The logger procedure (data is the klf::Context); any thread, any time
// after the context exists.
void write(void* data, base::Log_Level level, std::string_view message, const base::Source_Location& where);
// The logger record to install in the implicit context.
base::Logger logger(Context& ctx);

// The writer thread's procedure.
void flush(void* data);
// Deletes the files of the log folder that are at least `max_age` old or
// whose names are not dates ("Removing expired log %s"). A file that cannot
// be deleted is left for the next rotation; the others are still examined.
void remove(Context& ctx);
// Expires old files (remove) and opens the file of the stored date.
void rotate(Context& ctx);

struct Time_Result {
    int64_t time = 0;   // ns since 1970-01-01 UTC, at 00:00:00 of the date
    bool ok = false;
};
// Reads "YYYY-MM-DD.ext" back into the time of that date.
Time_Result filename_to_time(std::string_view name);

// The text of one line, without allocation outside `memory`.
std::pmr::string format_line(const Entry& entry, Line_Options options, std::pmr::memory_resource* memory);
// The label of a level: "DEBUG: ", "INFO : ", "WARN : ", "ERROR: ", "FATAL: ".
const char* level_label(uint64_t level);
// The escape sequence that colours a level's label.
const char* level_color(uint64_t level);
// "%s%04d-%02d-%02d.log" of the folder and date.
std::string day_path(std::string_view folder, int64_t year, int64_t month, int64_t day);

}  // namespace klf
