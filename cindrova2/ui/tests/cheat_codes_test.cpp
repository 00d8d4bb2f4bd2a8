// The cheat codes: typed sequences flip the display toggles; the palette.
#include "cindrova2/ui/cheat_codes.h"

#include <gtest/gtest.h>

#include "cindrova2/app/app.h"
#include "cindrova2/commands/global_commands.h"
#include "kui/kui.h"

namespace {

namespace cm = cindrova2;

TEST(Cheat_Codes, SequencesFlipTheirToggleAndThePaletteRecolours) {
    auto ui = kui::create_context(nullptr, nullptr, nullptr, kui::default_style());
    cm::register_cheat_codes(ui.get());
    ASSERT_EQ(ui->io.cheat_code.sequences.size(), 4u);
    const size_t lengths[] = {10, 11, 5, 11};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(ui->io.cheat_code.sequences[i].keys.size(), lengths[i]);
    *cm::app().run.command_flags = cm::Command_Flags{};
    for (char c : std::string("smoke")) kui::cheat_code_key_pressed(ui.get(), kui::Key(int(kui::Key::A) + (c - 'a')));
    EXPECT_TRUE(cm::app().run.command_flags->show_input_feedback);
    EXPECT_FALSE(cm::app().run.command_flags->show_software_cursor);
    *cm::app().run.command_flags = cm::Command_Flags{};

    kui::Style style = kui::default_style();
    style.colors[0] = {200, 90, 30, 77};
    cm::apply_cheat_palette(style);
    EXPECT_EQ(style.colors[0], (kui_renderer::Color{0, 200, 66, 77}));
    kui::fini_context(ui.get());
}

}  // namespace
