#pragma once
// The host services the packages stand on, in one place so that the rest of
// the system never calls the operating system directly.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace base {

// Folders use forward slashes and carry no trailing slash.
std::string executable_folder();
// The per-user application-data folder: ${XDG_DATA_HOME:-$HOME/.local/share}.
std::string user_data_folder();
std::string working_directory();
// The host's folder for temporary files (TMPDIR or /tmp).
std::string temp_folder();

// Fills the buffer with cryptographically strong random bytes.
bool random_bytes(void* data, size_t size);
uint64_t random_u64();

// Monotonic clock in nanoseconds (for intervals).
uint64_t monotonic_ns();
// Wall clock: nanoseconds since 1970-01-01 UTC.
int64_t system_time_ns();

// Calendar fields of a UTC time.
struct Civil_Time {
    int year, month, day, hour, minute, second;
};
Civil_Time utc_civil_time(int64_t ns_since_epoch);
// Days since 1970-01-01 of a proleptic Gregorian date; a day past the
// month's end counts on into the next month.
int64_t days_from_civil(int64_t year, int64_t month, int64_t day);

uint32_t current_thread_id();

enum class Entry_Kind : uint8_t { File = 0, Directory = 1, Other = 2 };

struct File_Status {
    Entry_Kind kind;
    uint64_t size;
    int64_t modification_ns;   // since 1970-01-01 UTC
    int64_t access_ns;
};
std::optional<File_Status> file_status(const std::string& path);

struct Directory_Entry {
    std::string name;
    File_Status status;
};
// The entries of a folder, without "." and "..", in the order the host gives;
// nullopt when the folder cannot be read.
std::optional<std::vector<Directory_Entry>> list_directory(const std::string& path);

// Environment of the process as name=value pairs.
std::vector<std::pair<std::string, std::string>> environment();

}  // namespace base
