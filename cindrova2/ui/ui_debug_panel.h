#pragma once
// The debug panel's compact widgets: the record of which sections are open
// (kept in "exe://.debug_ui" across runs), collapsible section headers,
// label/value rows, dividers, check box rows and byte sizes.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kio {
struct Context;
}
namespace kui {
struct Context;
struct Rect;
}  // namespace kui

namespace kui_debug_panel {

constexpr size_t SECTION_CAPACITY = 64;

struct Debug_Panel {
    std::array<bool, SECTION_CAPACITY> open{};
    int64_t section_count = 0;
    std::string path;
    double last_time = 0;
    kio::Context* files = nullptr;  // where the flags are written back
    ~Debug_Panel();
};

// The record of "#debug_obj", made (with the flags of the file) the first
// time; the section count starts again at 0.
Debug_Panel* begin(kui::Context* ctx);
// A full-width header band; true while the section is open. Sections past
// the 64th are always closed.
bool section(kui::Context* ctx, Debug_Panel* panel, std::string_view label);
void row(kui::Context* ctx, std::string_view label, std::string_view value);
void divider(kui::Context* ctx);
void checkbox(kui::Context* ctx, std::string_view label, bool* value);
// "1.50 KiB": two decimals, cut, not rounded.
std::string format_bytes(uint64_t n);

}  // namespace kui_debug_panel
