#pragma once
// A toolkit context driven frame by frame without SDL: the test scripts the
// input record, runs a frame with a root window, panel and clip rectangle, and
// reads back what the widgets returned and what was drawn.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "kui/draw.h"
#include "kui/kui.h"

namespace kui_test {

struct Prim {
    kui_renderer::Prim_Kind kind;
    const uint8_t* record;
    float f32(int offset) const {
        float v;
        std::memcpy(&v, record + offset, 4);
        return v;
    }
    uint32_t u32(int offset) const {
        uint32_t v;
        std::memcpy(&v, record + offset, 4);
        return v;
    }
};

// The primitives a context's draw list holds so far this frame, in
// submission order.
inline std::vector<Prim> drawn_prims(const kui::Context* ctx) {
    std::vector<Prim> out;
    const kui_renderer::Draw_List* l = ctx->renderer.draw_list;
    int64_t last = -1;
    for (int64_t i = 0; i < l->vertex_len; i++) {
        const uint32_t word = l->vertex_buffer[size_t(i)];
        const int64_t offset = int64_t(word >> 8) * 4;
        if (offset == last) continue;
        last = offset;
        out.push_back({kui_renderer::Prim_Kind(word & 63), l->primitive_buffer.data() + offset});
    }
    return out;
}

// A quick left click at the point queued as the platform layer delivers it:
// the pointer's motion, the press and the release together (the context
// takes them a frame apart, kui::apply_input_queue).
inline void queue_quick_click(kui::Context* ctx, std::array<int32_t, 2> at) {
    kui::Input_Event motion;
    motion.kind = kui::Input_Event_Kind::Mouse_Position;
    motion.pos = at;
    kui::Input_Event press = motion;
    press.kind = kui::Input_Event_Kind::Mouse_Button;
    press.button = kui::Mouse_Button::Left;
    press.down = true;
    kui::Input_Event release = press;
    release.down = false;
    for (const kui::Input_Event& e : {motion, press, release}) kui::queue_input(ctx, e);
}

struct Harness {
    std::unique_ptr<kui::Context> ctx;
    kui::Window root;
    kui::Panel panel;
    double now = 1000.0;

    // With fonts, the renderer runs on the null back-end and the twelve style
    // fonts are loaded from the built-in files.
    explicit Harness(kui::Style style = kui::default_style(), bool fonts = false) {
        ctx = kui::create_context(nullptr, nullptr, nullptr, style);
        if (fonts) {
            kui_renderer::Backend_Options options;
            options.backend = "null";
            EXPECT_TRUE(kui_renderer::init(&ctx->renderer, options));
            for (int i = 0; i < kui::font_id_count; i++) {
                const std::string_view file = kui::font_file_name(kui::Font_Id(i));
                auto loaded = kui_renderer::internal_load_font(&ctx->renderer, kui_renderer::Builtin_Font_Directory, file,
                                                               int32_t(ctx->style.font_sizes[size_t(i)]),
                                                               kui_renderer::builtin_font_file(file));
                EXPECT_TRUE(loaded.ok) << file;
                ctx->style.fonts[size_t(i)] = loaded.font;
            }
        } else {
            ctx->renderer.draw_list = kui_renderer::create_draw_list(base::heap_allocator());
        }
        ctx->io.window_size = {800, 600};
        ctx->hover_window = &root;
    }
    ~Harness() {
        kui::fini_context(ctx.get());
        if (ctx->renderer.backend)
            kui_renderer::destroy_renderer(&ctx->renderer);
        else
            kui_renderer::destroy_draw_list(ctx->renderer.draw_list);
    }

    // One frame: the root window and its panel are open while body runs;
    // dt seconds pass before it.
    void frame(const std::function<void()>& body, double dt = 1.0 / 60) {
        now += dt;
        kui::begin_frame(ctx.get(), now);
        kui_renderer::reset_draw_list(ctx->renderer.draw_list);
        ctx->window_stack.push_back(&root);
        // The root window takes part in the hover test like any begun window.
        root.open = true;
        root.rect = {0, 0, ctx->io.window_size[0], ctx->io.window_size[1]};
        kui::note_hover_window(ctx.get(), &root, false, 0, {});
        panel.focus_counter = 2;
        ctx->panel_stack.push_back(&panel);
        kui::push_clip_rect(ctx.get(), {0, 0, 800, 600}, false, kui::Widget_Flag::Square_Corners);
        body();
        kui::pop_clip_rect(ctx.get());
        ctx->panel_stack.pop_back();
        ctx->window_stack.pop_back();
        kui::end_frame(ctx.get());
    }

    // One frame with a widget drawn in a 200 x 400 layout at the origin:
    // what the widget returned.
    kui::Interaction run(const std::function<kui::Interaction()>& widget) {
        kui::Interaction out = 0;
        frame([&] {
            kui::push_layout(ctx.get(), {0, 0, 200, 400}, {0, 0});
            out = widget();
            kui::pop_layout(ctx.get());
        });
        return out;
    }

    void move(int x, int y) { kui::input_mouse_position(ctx.get(), {x, y}); }
    void press(int x, int y, kui::Mouse_Button b = kui::Mouse_Button::Left) {
        kui::input_mouse_button_down(ctx.get(), b, {x, y});
    }
    void release(int x, int y, kui::Mouse_Button b = kui::Mouse_Button::Left) {
        kui::input_mouse_button_up(ctx.get(), b, {x, y});
    }
    // A left click at the point: the pointer moved there, pressed and
    // released, with `step` (a frame of the caller's) after each.
    void click(int x, int y, const std::function<void()>& step) {
        move(x, y);
        step();
        press(x, y);
        step();
        release(x, y);
        step();
    }

    // The primitives written so far this frame, in submission order.
    std::vector<Prim> prims() const { return drawn_prims(ctx.get()); }
};

}  // namespace kui_test
