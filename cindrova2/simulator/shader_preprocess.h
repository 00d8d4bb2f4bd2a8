#pragma once
// The built-in shader sources and the preprocessing that turns one of them
// into the text handed to the driver: on-disk replacement, compile-time
// constants, "#include" expansion (each file once per shader; an included
// file's "#version" line is dropped, so one program's source can include
// another's) and the
// compute work-group size.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/embedded.h"

namespace cindrova_simulator {

// The names of the built-in source table, in table order (219 rows).
inline constexpr int SHADER_SOURCE_COUNT = 218;
extern const char* const shader_source_names[SHADER_SOURCE_COUNT];

// The source texts compiled into the executable: every file of the shader
// tree under the name the table gives it ("shaders/Common/math.glinc").
std::span<const base::Embedded_File> builtin_shader_sources();
// The table preprocessing looks names up in: the built-in one unless a test
// installed another. Passing an empty span restores the built-in table.
std::span<const base::Embedded_File> shader_sources();
void set_shader_sources(std::span<const base::Embedded_File> table);

using Included_Set = std::unordered_map<std::string, bool>;

// Preprocesses `name` into `out`. On failure logs the reason (except for a
// local-size value that is not a number), leaves `out` empty and answers false.
bool shader_preprocess(std::string_view name, std::span<const int64_t> constants, Included_Set& included,
                       uint32_t local_size[3], std::string& out);

struct Shader_Result {
    uint32_t shader = 0;              // GL shader object, 0 on failure
    uint32_t local_size[3] = {1, 1, 1};
    std::string filename;
    std::string source;               // the preprocessed text that was compiled
};

// Preprocesses one stage and submits it to the driver (the compile status is
// checked by the caller). False, with an empty result, when preprocessing fails.
bool shader_compile_file(uint32_t shader_type, std::string_view filename, std::span<const int64_t> constants,
                         bool parallel, Shader_Result& result);
// The same with `prelude` (lines of "#define") placed after the text's
// "#version" line; the lines after it keep their numbers.
bool shader_compile_file(uint32_t shader_type, std::string_view filename, std::span<const int64_t> constants,
                         std::string_view prelude, Shader_Result& result);

}  // namespace cindrova_simulator
