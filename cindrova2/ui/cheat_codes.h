#pragma once
// The four cheat codes: three display toggles of the main window (the input
// flash, the input feedback, the software cursor) and a palette that
// recolours the current style.
namespace kui {
struct Context;
struct Style;
}  // namespace kui

namespace cindrova2 {

void toggle_cheat_mode_a();
void apply_cheat_palette();
void toggle_cheat_mode_b();
void toggle_cheat_mode_c();
// The recolouring: red 0, green the largest of red, green and blue, blue a
// third of it; alpha kept.
void apply_cheat_palette(kui::Style& style);
// Registers the four sequences on the toolkit, whose style the palette recolours.
void register_cheat_codes(kui::Context* ui);

}  // namespace cindrova2
