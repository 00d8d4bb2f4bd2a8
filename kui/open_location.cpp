// The button that names a profiler zone, tinted by the zone, and opens the
// zone's source location in an external editor on Ctrl+click.
#include <cmath>
#include <cstdio>

#include "base/log.h"
#include "kio/process.h"
#include "kui/style.h"
#include "kui/widgets.h"

namespace kui {

namespace {

constexpr std::array<std::array<uint8_t, 3>, 17> ZONE_PALETTE{{
    {0x78, 0x90, 0x9C},
    {0x8D, 0x6E, 0x63},
    {0xFF, 0x70, 0x43},
    {0xFF, 0xA7, 0x26},
    {0xFF, 0xCA, 0x28},
    {0xFF, 0xEE, 0x58},
    {0xD4, 0xE1, 0x57},
    {0x9C, 0xCC, 0x65},
    {0x66, 0xBB, 0x6A},
    {0x26, 0xA6, 0x9A},
    {0x26, 0xC6, 0xDA},
    {0x42, 0xA5, 0xF5},
    {0x5C, 0x6B, 0xC0},
    {0x7E, 0x57, 0xC2},
    {0xAB, 0x47, 0xBC},
    {0xEC, 0x40, 0x7A},
    {0xEF, 0x53, 0x50},
}};

}  // namespace

kui_renderer::Color zone_color(uint64_t zone_hash) {
    const size_t i = size_t(zone_hash % 17), j = size_t((zone_hash + 1) % 17);
    const double f = double((zone_hash >> 8) & 255) / 256;
    kui_renderer::Color c{0, 0, 0, 0x66};
    uint8_t* out[3] = {&c.r, &c.g, &c.b};
    for (size_t k = 0; k < 3; ++k) *out[k] = uint8_t(std::trunc(ZONE_PALETTE[i][k] * (1 - f) + ZONE_PALETTE[j][k] * f));
    return c;
}

std::vector<std::string> editor_command(std::string_view file, int64_t line) {
    char place[32];
    std::snprintf(place, sizeof place, ":%lld", static_cast<long long>(line));
    return {"subl", std::string(file) + place};
}

Interaction open_location_in_editor(Context* ctx, const Editor_Location& location) {
    push_id_raw(ctx, get_id_int(ctx, int64_t(location.id)));
    push_color(ctx, Color_Id::Widget, zone_color(location.zone_hash));
    const Interaction result = button(ctx, location.name, {}, 0);
    if ((result & Interaction_Bit::Pressed) && (ctx->io.modifiers & bit(Modifier_Key::Ctrl)) && ctx->kio_ctx) {
        // An argument vector, never a shell line: the path reaches the editor as it is.
        const std::vector<std::string> command = editor_command(location.file, location.line);
        kio::process_spawn(ctx->kio_ctx, command, {},
                           kio::Process_Flag::INHERIT_ENVIRONMENT | kio::Process_Flag::DETACHED, "");
    }
    pop_color(ctx);
    pop_id(ctx);
    return result;
}

}  // namespace kui
