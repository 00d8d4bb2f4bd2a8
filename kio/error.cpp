#include "kio/error.h"

#include <cerrno>

namespace kio {

namespace {

struct Last_Error {
    Error error = Error::None;
    std::string detail;
};

thread_local Last_Error last;

}  // namespace

const char* error_text(Error error) {
    switch (error) {
        case Error::None: return "No error";
        case Error::Not_Found: return "No such file";
        case Error::Is_Folder: return "Is a folder";
        case Error::Not_A_Folder: return "Not a folder";
        case Error::Permission_Denied: return "Permission denied";
        case Error::Symlink_Loop: return "Too many symbolic links";
        case Error::Not_Regular_File: return "Not a regular file";
        case Error::Outside_Mount: return "Path leaves its mount";
        case Error::Unknown_Mount: return "No such mount";
        case Error::Name_Too_Long: return "Name too long";
        case Error::No_Space: return "No space left on the device";
        case Error::Read_Only: return "Read-only file system";
        case Error::Exists: return "Already exists";
        case Error::Bad_Archive: return "Damaged archive";
        case Error::Limit_Exceeded: return "Over the size limit";
        case Error::Io: return "Input/output error";
        case Error::Unsupported: return "Not supported by this mount";
        case Error::Network: return "Network read failed";
        case Error::Other: return "Failed";
    }
    return "Failed";
}

Error error_from_errno(int number) {
    switch (number) {
        case 0: return Error::None;
        case ENOENT: return Error::Not_Found;
        case EISDIR: return Error::Is_Folder;
        case ENOTDIR: return Error::Not_A_Folder;
        case EACCES:
        case EPERM: return Error::Permission_Denied;
        case ELOOP: return Error::Symlink_Loop;
        case ENXIO:
        case ENODEV: return Error::Not_Regular_File;
        case ENAMETOOLONG: return Error::Name_Too_Long;
        case ENOSPC:
        case EDQUOT: return Error::No_Space;
        case EROFS: return Error::Read_Only;
        case EEXIST: return Error::Exists;
        case EIO: return Error::Io;
        default: return Error::Other;
    }
}

void set_last_error(Error error, std::string_view detail) {
    last.error = error;
    last.detail.assign(detail);
}

void set_last_error_from_errno(int number, std::string_view detail) { set_last_error(error_from_errno(number), detail); }

void clear_last_error() {
    last.error = Error::None;
    last.detail.clear();
}

Error last_error() { return last.error; }

std::string last_error_message() {
    const Error e = last.error == Error::None ? Error::Other : last.error;
    std::string message = error_text(e);
    if (!last.detail.empty()) {
        message += ": ";
        message += last.detail;
    }
    return message;
}

}  // namespace kio
