#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/panic.h"
#include "kri/ksl/ir.h"

namespace ksl {

namespace {

void default_description(const Node* node, std::string&) {
    internal_error("No description for node %p provided", static_cast<const void*>(node));
}

constexpr const char* layout_texts[layout_flag_count] = {
    "location", "binding", "",         "local_size_x", "local_size_y", "local_size_z", "rgba8",
    "rgba16",   "rgba8ui", "rgba16ui", "rgba32ui",     "rgba16f",      "rgba32f",      "rg8",
    "rg16",     "rg8ui",   "rg16ui",   "rg32ui",       "rg16f",        "rg32f",        "r8",
    "r16",      "r8ui",    "r16ui",    "r32ui",        "r16f",         "r32f",         "std430",
};

constexpr const char* modifier_texts[13] = {
    "flat",      "noperspective", "const",  "uniform",  "in",       "out", "readonly",
    "writeonly", "buffer",        "shared", "restrict", "volatile", "",
};

}  // namespace

void internal_error(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Through the program's one stop, so that the fatal-error report names it.
    base::panic(std::string("ksl: internal error: ") + text);
}

void node_init(Node& node, Position position, const Record_Tag* id) {
    node.position = position;
    node.id = id;
    node.description = default_description;
}

std::string node_description(const Node* node) {
    std::string out;
    node->description(node, out);
    return out;
}

std::string_view ir_keep(std::pmr::memory_resource* memory, std::string_view text) {
    if (text.empty()) return {};
    char* p = static_cast<char*>(memory->allocate(text.size(), 1));
    std::memcpy(p, text.data(), text.size());
    return {p, text.size()};
}

std::string layout_to_string(const Layout& layout) {
    std::string out = "layout (";
    bool first = true;
    for (int i = 0; i < layout_flag_count; ++i) {
        const auto flag = static_cast<Layout_Flag>(i);
        if (!layout.has(flag)) continue;
        if (!first) out += ", ";
        first = false;
        out += layout_texts[i];
        int value = 0;
        bool has_value = true;
        switch (flag) {
        case Layout_Flag::LOCATION: value = layout.location; break;
        case Layout_Flag::BINDING: value = layout.binding; break;
        case Layout_Flag::LOCAL_SIZE_X: value = layout.local_size_x; break;
        case Layout_Flag::LOCAL_SIZE_Y: value = layout.local_size_y; break;
        case Layout_Flag::LOCAL_SIZE_Z: value = layout.local_size_z; break;
        default: has_value = false; break;
        }
        if (has_value) out += " = " + std::to_string(value);
    }
    out += ")";
    return out;
}

std::string modifier_flags_to_string(Modifier_Flags flags) {
    std::string out;
    if (!flags) return out;
    bool written = false;
    if ((flags & bit(Modifier_Flag::IN)) && (flags & bit(Modifier_Flag::OUT))) {
        out = "inout";
        written = true;
        flags = static_cast<Modifier_Flags>(flags & ~(bit(Modifier_Flag::IN) | bit(Modifier_Flag::OUT)));
    }
    for (int i = 0; i < 13; ++i) {
        if (!(flags & (1u << i))) continue;
        if (written) out += ' ';
        out += modifier_texts[i];
        written = true;
    }
    return out;
}

}  // namespace ksl
