#include "kui/sdl/io_map.h"

#include <utility>

namespace kui_sdl {

namespace {

const std::pair<uint32_t, kui::Key> key_rows[] = {
#include "kui/sdl/key_map.inc"
};

Key_Map& map() {
    static Key_Map m;
    return m;
}

}  // namespace

const Key_Map& key_map() { return map(); }

void init_key_map() {
    Key_Map& m = map();
    if (!m.empty()) return;
    for (const auto& [code, key] : key_rows) m.emplace(code, key);
}

std::optional<kui::Key> translate_key(uint32_t sdl_code) {
    auto found = map().find(sdl_code);
    if (found == map().end()) return std::nullopt;
    return found->second;
}

}  // namespace kui_sdl
