#include "klf/files.h"

namespace klf {

namespace {

// Until the virtual file system is linked in, the log folder cannot be made,
// so the writer does not start and lines stay unwritten.
bool no_folder(void*, std::string_view) { return false; }
bool no_list(void*, std::string_view, std::vector<Folder_Entry>*) { return false; }
bool no_remove(void*, std::string_view) { return false; }
void* no_open(void*, std::string_view, uint8_t) { return nullptr; }
bool no_ok(void*) { return false; }
uint64_t no_cursor(void*) { return 0; }
void no_set_cursor(void*, uint64_t) {}
Write_Count no_write(void*, const void*, uint64_t, uint64_t) { return {}; }
bool no_flush(void*) { return false; }
void no_close(void*) {}

const Files table = {no_folder, no_list, no_remove, no_open, no_ok, no_cursor, no_set_cursor, no_write, no_flush, no_close};

}  // namespace

const Files& kio_files() { return table; }

}  // namespace klf
