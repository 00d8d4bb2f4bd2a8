// The built-in font files, compiled into the executable from the installed
// Debian font packages.
#include <string_view>

#include "base/embedded.h"
#include "kui/renderer/font.h"

extern const base::Embedded_File kui_fonts_roboto_files[];
extern const size_t kui_fonts_roboto_file_count;
extern const base::Embedded_File kui_fonts_mono_files[];
extern const size_t kui_fonts_mono_file_count;

namespace kui_renderer {

std::span<const uint8_t> builtin_font_file(std::string_view name) {
    for (const base::Embedded_File* table : {kui_fonts_roboto_files, kui_fonts_mono_files})
        for (const base::Embedded_File* file = table; file->path; ++file)
            if (name == file->path) return {file->data, file->size};
    return {};
}

}  // namespace kui_renderer
