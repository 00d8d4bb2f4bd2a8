#pragma once
// Formatted text: prose with inline markup ("$b{bold}", "$h1{...}",
// "$dim{...}", "$color=#rrggbb{...}", "$code{...}", "$nb{...}",
// "$link=target{text}") flowed word by word into the next layout rectangle;
// and the link document, a line-oriented text with headings, bullets, rules
// and link lines.
#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kui/kui.h"

namespace kui {

struct Formatted_Text_State;
using Formatted_Text_Callback = void (*)(Context* ctx, Formatted_Text_State* state, const Rect& rect);

struct Formatted_Text_Non_Breaking {
    std::string_view text;
};
struct Formatted_Text_Link {
    std::string_view text;
    std::string_view url;
};
// An inline box drawn by the state's callback.
struct Formatted_Text_Box {
    Unit width, height;
};

// Text, a non-breaking unit, a link, the font or colour of what follows, the
// user value or pointer, an inline box, the callback.
using Formatted_Text_Item =
    std::variant<std::string_view, Formatted_Text_Non_Breaking, Formatted_Text_Link, kui_renderer::Font*,
                 kui_renderer::Color, uint64_t, void*, Formatted_Text_Box, Formatted_Text_Callback>;

struct Formatted_Text_State {
    kui_renderer::Color color;
    kui_renderer::Font* font = nullptr;
    uint64_t user_int = 0;
    void* user_ptr = nullptr;
    Formatted_Text_Callback callback = nullptr;
    std::array<int32_t, 2> offset{};  // the pen relative to the text rectangle
    float baseline = 0;               // from the line top to the pen's baseline
    int32_t max_y = 0;                // the bottom of the text so far
};

struct Formatted_Text_Parser {
    std::pmr::vector<Formatted_Text_Item> items;
    std::string_view text;
    size_t pos = 0;
    kui_renderer::Font* font = nullptr;
    kui_renderer::Color color;
};

// Appends items until the end of the current block or of the text.
void process_block(Context* ctx, Formatted_Text_Parser* parser);
// The items of a whole text (in the temporary allocator).
std::pmr::vector<Formatted_Text_Item> parse_formatted_text(Context* ctx, std::string_view text);
void draw_formatted_text(Context* ctx, std::string_view text);
// The items drawn in the next layout rectangle.
void draw_formatted_items(Context* ctx, std::span<const Formatted_Text_Item> items);
void draw_formatted_word(Context* ctx, Formatted_Text_State* state, const Rect& rect, std::string_view word);
void formatted_text_link_action(Context* ctx, Formatted_Text_State* state, const Rect& rect);
// The link document; the path of a "project://" link clicked this frame, or
// an empty string.
std::string formatted_text_link(Context* ctx, std::string_view text);

}  // namespace kui
