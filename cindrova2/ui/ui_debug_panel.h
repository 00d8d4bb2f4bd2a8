#pragma once
// The debug panel's compact widgets: the record of which sections are open
// (kept in "exe://.debug_ui" across runs), collapsible section headers,
// label/value rows, dividers, check box rows, dropdowns and byte sizes.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
// A label and a dropdown of the items; a picked entry sets the selected index.
void dropdown(kui::Context* ctx, std::string_view label, std::span<const std::string_view> items, int64_t* selected);
// "1.50 KiB": two decimals, cut, not rounded.
std::string format_bytes(uint64_t n);

}  // namespace kui_debug_panel

namespace cindrova_simulator {
struct Distance_Op;
}

namespace cindrova2 {

// One row of a signed-distance operation list: "Op j (depth/max)" with the
// operation's kind (a shape, a modifier, a blend, or the bare number), and
// the stack depth and its maximum after it.
struct Debug_Op_Row {
    std::string label;
    std::string value;
    int64_t depth = 0, max = 0;
};
// The rows of `count` operations from `start` (the part inside the list).
std::vector<Debug_Op_Row> debug_operation_rows(std::span<const cindrova_simulator::Distance_Op> ops, int64_t start,
                                               int64_t count);
// The line the "print" box writes for a row's operation.
std::string debug_operation_print_line(int64_t j, const Debug_Op_Row& row, const cindrova_simulator::Distance_Op& op);

// Two plots of the bins (bin 0 left out of the scale): linear, then logarithmic.
void debug_plot_histogram(kui::Context* ctx, std::span<const uint32_t> bins);
// The "Stats" section's body: the statistics program dispatched over the
// simulated volume and, with a single Simulation node, its results.
void debug_stats(kui::Context* ctx);

}  // namespace cindrova2
