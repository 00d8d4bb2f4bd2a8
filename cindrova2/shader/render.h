#pragma once
// The small OpenGL programs of the viewport overlay and the viewport texture
// display. Each holds its GLSL texts (built in, or read from its files when
// they differ), expands their "#include" lines from a library of built-in
// texts (a file at the include's path wins when it differs), compiles them,
// and is polled for file changes, its includes' included, so that an edited
// shader is recompiled while the application runs.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/embedded.h"

namespace shader {

struct Name_Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct Render_Program {
    uint32_t handle = 0;  // 0 until a compile and link succeed
    std::string source_vertex;
    std::string source_fragment;
    std::string filename_vertex;
    std::string filename_fragment;
    int64_t timestamp_vertex = 0;  // last-write times when last seen
    int64_t timestamp_fragment = 0;
    uint64_t hash_vertex = 0;  // FNV-1 64 of the sources held
    uint64_t hash_fragment = 0;
    bool timestamps_valid = false;  // hot reload is on
    // The built-in texts "#include" names are looked up in (by path), and the
    // files the two texts included when last compiled, with their last-write
    // times (0: no file, the built-in text was taken).
    std::span<const base::Embedded_File> library;
    struct Include {
        std::string filename;
        int64_t timestamp = 0;
    };
    std::vector<Include> includes;
    uint64_t hash_expanded = 0;  // FNV-1 64 of both texts after expansion
    // Lines put after the fragment text's "#version" line at every compile,
    // a reload's included: one text compiled for one of its uses.
    std::string fragment_defines;
    std::unordered_map<std::string, int32_t, Name_Hash, std::equal_to<>> uniforms;
};

// FNV-1 in its 64-bit form: multiply, then exclusive-or each byte.
uint64_t fnv1_64(std::string_view text);

// Makes a program from its built-in texts, preferring the files' content when
// both files can be read and differ. Empty paths turn file handling off (the
// includes then come from the library alone). A failed compile (an include
// that cannot be found among them) still returns the record, with handle 0.
Render_Program* render_program_create(std::string_view source_vertex, std::string_view source_fragment,
                                      std::string_view filename_vertex, std::string_view filename_fragment,
                                      std::span<const base::Embedded_File> library = {},
                                      std::string_view fragment_defines = {});
// The hot-reload poll: two file-time queries, and one per included file,
// when nothing changed.
void render_program_update(Render_Program* program);
void render_program_destroy(Render_Program* program);
// The uniform location of a name, cached per program (-1 included).
int32_t get_loc(Render_Program* program, const char* name);

struct Compiled {
    uint32_t handle = 0;
    bool ok = false;
};
// Compiles and links the two texts; on failure keeps the info logs of this
// thread's last compile and link, readable below.
Compiled compile_and_link(std::string_view vertex, std::string_view fragment);
std::string last_compile_log();
std::string last_link_log();

// The last-write time of a file relative to the working directory; false
// when it cannot be read.
bool file_time(const std::string& path, int64_t* time);

}  // namespace shader
