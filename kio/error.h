#pragma once
// Why the last failed operation of this thread failed. The operations of kio
// answer only success; a caller that must tell the user what went wrong asks
// here right after the failure. Each thread keeps its own record.
#include <cstdint>
#include <string>
#include <string_view>

namespace kio {

enum class Error : uint8_t {
    None = 0,
    Not_Found,          // "No such file"
    Is_Folder,          // "Is a folder"
    Not_A_Folder,       // "Not a folder"
    Permission_Denied,  // "Permission denied"
    Symlink_Loop,       // "Too many symbolic links"
    Not_Regular_File,   // "Not a regular file" (a pipe, socket or device)
    Outside_Mount,      // "Path leaves its mount"
    Unknown_Mount,      // "No such mount"
    Name_Too_Long,      // "Name too long"
    No_Space,           // "No space left on the device"
    Read_Only,          // "Read-only file system"
    Exists,             // "Already exists"
    Bad_Archive,        // "Damaged archive"
    Limit_Exceeded,     // "Over the size limit"
    Io,                 // "Input/output error"
    Unsupported,        // "Not supported by this mount"
    Network,            // "Network read failed"
    Other,              // "Failed"
};

// The words shown for an error.
const char* error_text(Error error);
// The error that an errno value stands for.
Error error_from_errno(int number);

// Records the reason of a failure; the detail (a path, an entry name) is
// appended to the words. The detail may come from files and is kept as
// given: whoever prints it escapes it.
void set_last_error(Error error, std::string_view detail = {});
void set_last_error_from_errno(int number, std::string_view detail = {});
void clear_last_error();
Error last_error();
// "No such file: /home/a/b.cindr"; "Failed" when nothing was recorded.
std::string last_error_message();

}  // namespace kio
