// Word wrap and text widths with a real font.
#include <gtest/gtest.h>

#include "kui/labels.h"
#include "kui/renderer/backend.h"
#include "kui/renderer/font.h"
#include "kui/renderer/renderer.h"

namespace {

class Wrap : public ::testing::Test {
protected:
    void SetUp() override {
        kui_renderer::Backend_Options options;
        options.backend = "null";
        ASSERT_TRUE(kui_renderer::init(&renderer, options));
        auto loaded = kui_renderer::internal_load_font(&renderer, kui_renderer::Builtin_Font_Directory,
                                                       kui_renderer::Font_Regular_File, 16,
                                                       kui_renderer::builtin_font_file(kui_renderer::Font_Regular_File));
        ASSERT_TRUE(loaded.ok);
        font = loaded.font;
    }
    void TearDown() override { kui_renderer::destroy_renderer(&renderer); }
    int32_t w(std::string_view s) { return int32_t(kui_renderer::measure_text(font, s)); }
    kui_renderer::Renderer renderer;
    kui_renderer::Font* font = nullptr;
};

using Lines = std::vector<std::string_view>;

TEST_F(Wrap, Cases) {
    // Room for two of the three words.
    const int32_t two = w("one two ") + 2;
    EXPECT_EQ(kui::format_to_lines("one two six", font, two), (Lines{"one two ", "six"}));
    // A first word wider than the width: an empty first line, then the word.
    EXPECT_EQ(kui::format_to_lines("extraordinarily long", font, w("long") + 4),
              (Lines{"", "extraordinarily ", "long"}));
    // A last word wider than the width, alone or after a line: the pending line
    // (empty when the word starts it), then the word.
    EXPECT_EQ(kui::format_to_lines("extraordinarily", font, w("long") + 4), (Lines{"", "extraordinarily"}));
    EXPECT_EQ(kui::format_to_lines("a\nextraordinarily", font, w("long") + 4), (Lines{"a\n", "", "extraordinarily"}));
    EXPECT_EQ(kui::format_to_lines("a\nb", font, 1000), (Lines{"a\n", "b"}));
    // A text ending in a line feed ends with an empty line.
    EXPECT_EQ(kui::format_to_lines("a\n", font, 1000), (Lines{"a\n", ""}));
    EXPECT_EQ(kui::format_to_lines("a\nb\n", font, 1000), (Lines{"a\n", "b\n", ""}));
    EXPECT_EQ(kui::format_to_lines("\n", font, 1000), (Lines{"\n", ""}));
    EXPECT_TRUE(kui::format_to_lines("", font, 100).empty());
    EXPECT_EQ(kui::format_to_lines("all on one line", font, 1000), (Lines{"all on one line"}));
}

TEST_F(Wrap, TextWidthOfLines) {
    EXPECT_EQ(kui::text_width("abc", font), w("abc"));
    EXPECT_EQ(kui::text_width("a\nlonger line", font),
              int32_t(kui_renderer::measure_text(font, "longer line") + kui_renderer::measure_text(font, "\n")));
}

}  // namespace
