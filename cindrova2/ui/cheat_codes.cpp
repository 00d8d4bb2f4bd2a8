#include "cindrova2/ui/cheat_codes.h"

#include <algorithm>
#include <vector>

#include "cindrova2/app/app.h"
#include "cindrova2/commands/global_commands.h"
#include "cindrova2/ui/ui_main.h"
#include "kui/kui.h"

namespace cindrova2 {

namespace {

kui::Context* cheat_ui = nullptr;

std::vector<kui::Key> keys_of(const char* letters) {
    std::vector<kui::Key> keys;
    for (const char* c = letters; *c; ++c) keys.push_back(kui::Key(int(kui::Key::A) + (*c - 'a')));
    return keys;
}

}  // namespace

// The main window's display toggles: the input flash, the input feedback and
// the software cursor (the last two are also flipped by their commands).
void toggle_cheat_mode_a() { app().window.main_window->input_flash = !app().window.main_window->input_flash; }
void toggle_cheat_mode_b() {
    bool& on = app().run.command_flags->show_input_feedback;
    on = !on;
}
void toggle_cheat_mode_c() {
    bool& on = app().run.command_flags->show_software_cursor;
    on = !on;
}

void apply_cheat_palette(kui::Style& style) {
    for (kui_renderer::Color& c : style.colors) {
        const uint8_t m = std::max({c.r, c.g, c.b});
        c.r = 0;
        c.g = m;
        c.b = uint8_t(m / 3);
    }
}

void apply_cheat_palette() {
    if (cheat_ui) apply_cheat_palette(cheat_ui->style);
}

void register_cheat_codes(kui::Context* ui) {
    cheat_ui = ui;
    // Ten, eleven, five and eleven keys.
    kui::register_cheat_code(ui, keys_of("cindrovaon"), &toggle_cheat_mode_a);
    kui::register_cheat_code(ui, keys_of("greenscreen"), static_cast<void (*)()>(&apply_cheat_palette));
    kui::register_cheat_code(ui, keys_of("smoke"), &toggle_cheat_mode_b);
    kui::register_cheat_code(ui, keys_of("emberglower"), &toggle_cheat_mode_c);
}

}  // namespace cindrova2
