#pragma once
// A harness with fonts and the drawn-item record for scripted widget tests:
// body runs every step inside a layout on the area; click moves, waits for
// the window under the mouse to take the hover, presses and releases.
#include <algorithm>
#include <functional>
#include <string_view>

#include "kui/icons.h"
#include "kui_fixture.h"

namespace kui_test {

struct Scripted : Harness {
    kui::Rect area{0, 0, 400, 600};
    std::function<void()> body = [] {};
    kui_renderer::Image atlas;

    explicit Scripted(bool icons = false) : Harness(kui::default_style(), true) {
        ctx->lookup.active = true;
        if (icons) {
            kui::init_icons(ctx.get());
            atlas = kui::bake_icons(ctx.get());
        }
    }
    ~Scripted() { kui_renderer::destroy_image(&atlas); }
    kui::Context* c() { return ctx.get(); }

    virtual void inside() { body(); }
    void step(double dt = 1.0 / 60) {
        ctx->lookup.items.clear();
        frame(
            [&] {
                kui::push_layout(c(), area, {0, 0});
                inside();
                kui::pop_layout(c());
            },
            dt);
    }
    void click(int x, int y, kui::Mouse_Button b = kui::Mouse_Button::Left) {
        move(x, y);
        step();
        step();
        press(x, y, b);
        step();
        release(x, y, b);
        step();
    }
    const kui::Lookup_Item* drawn(kui::Lookup_Item_Type type, std::string_view s) const {
        for (const kui::Lookup_Item& i : ctx->lookup.items)
            if (i.type == type && i.str == s) return &i;
        return nullptr;
    }
    const kui::Lookup_Item* text_item(std::string_view s) const { return drawn(kui::Lookup_Item_Type::Text, s); }
    bool drew_text(std::string_view s) const { return text_item(s) != nullptr; }
    bool drew_icon(std::string_view s) const { return drawn(kui::Lookup_Item_Type::Icon, s) != nullptr; }
};

}  // namespace kui_test
