#pragma once
// The zip kind: an archive (stored and deflated entries, no ZIP64) as a
// mounted folder. Opening a file copies its content into a temporary file;
// closing a file opened for writing appends it to the archive as a stored
// entry. Mounted from a path for writing, the archive is changed only
// through a working copy ("<archive>.pending") that replaces it in one move
// when the mount closes.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "kio/kind.h"
#include "kio/path_tree.h"
#include "kts/sync.h"

namespace kio {

struct Zip_Entry {
    uint64_t data_offset = 0;
    uint64_t compressed_size = 0;
    uint64_t uncompressed_size = 0;
    bool deflated = false;
    int64_t mtime = 0;
    int64_t name_index = 0;
    uint32_t crc32 = 0;   // checked when the entry is loaded
};

struct Zip_Mount {
    Context* ctx = nullptr;
    kts::Mutex lock;
    Stream* stream = nullptr;   // the working copy, the archive, or the stream given
    std::unordered_map<std::string, Zip_Entry> files;
    std::vector<std::string> names;
    Path_Tree tree;
    std::string archive_path;   // set only when mounted from a path with WRITE
    std::string pending_path;   // archive_path + ".pending"
    uint8_t flags = 0;          // the File_Flag bits of the mount request
};

struct Zip_File {
    uint8_t flags = 0;
    std::string name;
    Stream* data = nullptr;
    int64_t mtime = 0;
};

extern const Mount_Operations zip_operations;

// MS-DOS date (bits 0-15) and time (bits 16-31) of a UTC time.
uint32_t time_to_dos(int64_t ns_since_epoch);
// The time of an MS-DOS date and time; 0 for a combination that is no valid
// date and time.
int64_t dos_to_time(uint16_t date, uint16_t time);

}  // namespace kio
