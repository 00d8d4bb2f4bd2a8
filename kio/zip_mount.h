#pragma once
// The zip kind: an archive (stored and deflated entries; Zip64 sizes and offsets read) as a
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

// The end of central directory record as it lies in the archive, and where.
struct Zip_End_Record {
    uint64_t position = 0;   // where the record starts
    uint16_t disk = 0;
    uint16_t cd_disk = 0;
    uint16_t count_disk = 0;
    uint16_t count_total = 0;
    uint32_t cd_size = 0;
    uint32_t cd_offset = 0;
    uint16_t comment_length = 0;
};

struct Zip_File_Result {
    Zip_File* file = nullptr;
    bool ok = false;
};

// The slots of the table above.
Init_Result zip_init(Context* ctx, const Mount_Request& request);
void zip_fini(Context* ctx, void* instance);
File_Result zip_open(Mount* mount, std::string_view path, uint8_t flags);
bool zip_close(Mount* mount, File* file);
uint64_t zip_read_at(Mount* mount, File* file, void* data, uint64_t size, uint64_t offset);
uint64_t zip_write_at(Mount* mount, File* file, const void* data, uint64_t size, uint64_t offset);
Size_Result zip_stat(Mount* mount, File* file);
bool zip_truncate(Mount* mount, File* file, uint64_t size);
bool zip_flush(Mount* mount, File* file);
bool zip_ready(Mount* mount, File* file);
void zip_reset(Mount* mount, File* file);
bool zip_remove(Mount* mount, std::string_view path);
bool zip_rename(Mount* mount, std::string_view old_path, std::string_view new_path);
List_Result zip_list(Mount* mount, std::string_view path);
bool zip_mkdir(Mount* mount, std::string_view path);
bool zip_rmdir(Mount* mount, std::string_view path);
Query_Result zip_query(Mount* mount, std::string_view path);
Text_Result zip_abspath(Mount* mount, std::string_view path);

// Mounts from a virtual path; with WRITE the archive is worked on through
// its working copy.
bool zip_open_file(Zip_Mount* zm, Context* ctx, std::string_view archive, uint8_t flags);
// Starts an empty archive (CREATE) or reads the central directory of the
// stream. On failure the stream is closed.
bool zip_open_stream(Zip_Mount* zm, Context* ctx, Stream* stream, uint8_t flags);
// The end record nearest the end whose comment reaches exactly to the end;
// leaves the stream's cursor at the start of the comment.
bool zip_find_end_record(Stream* stream, Zip_End_Record* record);
// Reads one 46-byte central header at the stream's cursor and advances it.
bool zip_read_central_header(Stream* stream, uint8_t (&header)[46]);
// Whether an entry name stays inside the archive: no empty, "." or ".."
// element, no leading slash, no zero byte (a folder's trailing slash aside).
bool zip_entry_name_valid(std::string_view name);
// Whether an entry name read from an archive goes into the listing: it is
// kept as stored, but none of the folders and files it lists may lead a
// walk of the tree back up ("a//b", "a/./b", "../a"), and no folder's name
// may hold a backslash.
bool zip_entry_name_listable(std::string_view name);
// Lexical clean of a mount-relative path ("" and "." name the root).
std::string zip_normalize_path(std::string_view path);
// The body of open (normalised path, the instance's lock held).
Zip_File_Result zip_open_unlocked(Zip_Mount* zm, std::string_view path, uint8_t flags);
// Makes the open file and loads the entry's content into it.
Zip_File_Result zip_read_unlocked(Zip_Mount* zm, std::string_view path, uint8_t flags);
List_Result zip_list_unlocked(Zip_Mount* zm, std::string_view path);
// Drops the in-memory view and closes the archive; a working copy then
// replaces the archive.
void zip_close_unlocked(Zip_Mount* zm);
// Appends the file to the archive as a stored entry. False when the archive
// could not take it; the archive is then as it was.
bool zip_write_unlocked(Zip_Mount* zm, Zip_File* zf);
// Rebuilds the archive without the records of the normalised path.
bool zip_remove_unlocked(Zip_Mount* zm, const std::string& path);

// MS-DOS date (bits 0-15) and time (bits 16-31) of a UTC time.
uint32_t time_to_dos(int64_t ns_since_epoch);
// The time of an MS-DOS date and time; 0 for a combination that is no valid
// date and time.
int64_t dos_to_time(uint16_t date, uint16_t time);

}  // namespace kio
