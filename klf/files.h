#pragma once
// The file services the log writer needs, as a table so that the writer runs
// over the virtual file system in the application and over a fake in tests.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace klf {

struct Folder_Entry {
    std::string name;
    bool is_file = true;   // false for folders
};

struct Write_Count {
    uint64_t count = 0;
    bool ok = false;
};

// Open flags, the bits of the virtual file system's file flags.
struct Open_Flag {
    static constexpr uint8_t READ = 1;
    static constexpr uint8_t WRITE = 2;
    static constexpr uint8_t CREATE = 4;
    static constexpr uint8_t APPEND = 8;
};

struct Files {
    // Makes the folder through the mount that owns it.
    bool (*make_folder)(void* user, std::string_view folder);
    bool (*list)(void* user, std::string_view folder, std::vector<Folder_Entry>* entries);
    bool (*remove)(void* user, std::string_view path);
    // An open stream, or null.
    void* (*open)(void* user, std::string_view path, uint8_t flags);
    // False once a write or flush failed; the stream then takes no more lines.
    bool (*ok)(void* stream);
    uint64_t (*cursor)(void* stream);
    void (*set_cursor)(void* stream, uint64_t cursor);
    Write_Count (*write_at)(void* stream, const void* data, uint64_t size, uint64_t offset);
    bool (*flush)(void* stream);
    void (*close)(void* stream);
};

// The table over the virtual file system; its user pointer is the kio::Context.
const Files& kio_files();

}  // namespace klf
