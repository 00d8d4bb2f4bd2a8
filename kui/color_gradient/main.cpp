// The colour-gradient editor, its key operations and the shared gradient
// texture cache.
#include "kui/color_gradient/main.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "kui/colorpicker.h"
#include "kui/draw.h"
#include "kui/labels.h"
#include "kui/layout.h"
#include "kui/menu.h"
#include "kui/style.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace kui_color_gradient {

namespace {

namespace IB = kui::Interaction_Bit;
using color_gradient::Color;
using color_gradient::Key;
using kui::Rect;
using kui::Unit;

int32_t px(const kui::Context* ctx, double n) { return std::max(1, int32_t(std::lround(n * ctx->style.scale))); }

uint8_t to_byte(double c) { return uint8_t(std::clamp(std::trunc(c * 255), 0.0, 255.0)); }

double luminance(const Color& c) { return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]; }

void redistribute(std::pmr::vector<Key>& keys) {
    const size_t n = keys.size();
    for (size_t i = 0; i < n; ++i) keys[i].position = n > 1 ? double(i) / double(n - 1) : 0.0;
}

bool popup_open(kui::Context* ctx, std::string_view label) {
    const kui::Window* w = kui::get_window_by_id(ctx, kui::get_id(ctx, label), kui::Widget_Flag::No_Create);
    return w && w->open;
}

// A menu item of the editor's menus: pressed this frame.
bool item(kui::Context* ctx, std::string_view label) {
    return kui::button_with_detail(ctx, label, {}, {}, 0x8200) & IB::Pressed;
}

void copy_preset(Color_Gradient* gradient, const Color_Gradient& preset) {
    gradient->keys.assign(preset.keys.begin(), preset.keys.end());
    gradient->color_space = preset.color_space;
}

// The strip's menu; true when "Reset" was chosen.
bool strip_menu(kui::Context* ctx, Color_Gradient* g) {
    if (!kui::begin_popup_window(ctx, "#gradient_context_menu")) return false;
    bool reset = item(ctx, "Reset");
    if (g->keys.size() > 1) {
        if (item(ctx, "Sort By Luminance")) sort_and_redistribute(*g, Key_Order::Luminance);
        if (item(ctx, "Sort By Hue")) sort_and_redistribute(*g, Key_Order::Hue);
        if (item(ctx, "Sort By Saturation")) sort_and_redistribute(*g, Key_Order::Saturation);
        if (item(ctx, "Equally Distribute")) sort_and_redistribute(*g, Key_Order::Position);
        if (item(ctx, "Shuffle")) sort_and_redistribute(*g, Key_Order::Shuffle);
        if (item(ctx, "Reverse")) reverse_positions(*g);
    }
    kui::end_popup(ctx);
    return reset;
}

void eyedropper(kui::Context* ctx, Color_Gradient* g) {
    kui::Io& io = ctx->io;
    if (!io.capture_global_click || !io.read_screen_pixels) return;
    const kui::Global_Click_Result click = io.capture_global_click(io.udata);
    if (!click.complete) return;
    std::array<std::array<int32_t, 2>, 32> points;
    for (int i = 0; i < 32; ++i) {
        const double t = i / 31.0;
        points[size_t(i)] = {int32_t(std::trunc(t * click.released[0] + (1 - t) * click.pressed[0])),
                             int32_t(std::trunc(t * click.released[1] + (1 - t) * click.pressed[1]))};
    }
    std::array<std::array<uint8_t, 3>, 32> rgb{};
    if (!io.read_screen_pixels(io.udata, points, rgb)) return;
    keys_from_samples(*g, rgb);
}

}  // namespace

Gradient_Services& gradient_services() {
    static Gradient_Services services;
    return services;
}

void add_color_gradient_preset(const Color_Gradient& gradient) {
    std::vector<Color_Gradient>* list = gradient_services().user_presets;
    if (!list) return;
    if (list->size() == list->capacity()) list->reserve(2 * list->capacity() + 8);
    Color_Gradient copy;
    copy.color_space = gradient.color_space;
    copy.keys.reserve(std::max<size_t>(8, gradient.keys.size()));
    copy.keys.assign(gradient.keys.begin(), gradient.keys.end());
    list->push_back(std::move(copy));
}

// ---- Key operations ----------------------------------------------------------

double hsv_hue(const Color& c) {
    const double mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]});
    if (mx <= mn) return 0;
    const double d = mx - mn;
    double h;
    if (c[0] == mx)
        h = ((c[1] - c[2]) / d) / 6;
    else if (c[1] == mx)
        h = ((c[2] - c[0]) / d + 2) / 6;
    else
        h = ((c[0] - c[1]) / d + 4) / 6;
    return h - std::floor(h);
}

double hsv_saturation(const Color& c) {
    const double mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]});
    return mx <= mn ? 0 : (mx - mn) / mx;
}

void sort_and_redistribute(Color_Gradient& gradient, Key_Order order) {
    std::vector<Key> keys(gradient.keys.begin(), gradient.keys.end());
    const auto by = [&](auto f) {
        std::stable_sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) { return f(a) < f(b); });
    };
    switch (order) {
    case Key_Order::Luminance: by([](const Key& k) { return luminance(k.color); }); break;
    case Key_Order::Hue: by([](const Key& k) { return hsv_hue(k.color); }); break;
    case Key_Order::Saturation: by([](const Key& k) { return hsv_saturation(k.color); }); break;
    case Key_Order::Position: by([](const Key& k) { return k.position; }); break;
    case Key_Order::Shuffle: {
        static thread_local std::mt19937_64 random{std::random_device{}()};
        for (size_t i = keys.size(); i > 1; --i)
            std::swap(keys[i - 1], keys[std::uniform_int_distribution<size_t>(0, i - 1)(random)]);
        break;
    }
    }
    gradient.keys.assign(keys.begin(), keys.end());
    redistribute(gradient.keys);
}

void reverse_positions(Color_Gradient& gradient) {
    for (Key& k : gradient.keys) k.position = 1 - k.position;
}

std::string format_hex_color(const Color& c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", to_byte(c[0]), to_byte(c[1]), to_byte(c[2]));
    return text;
}

std::optional<std::array<double, 3>> parse_hex_color(std::string_view text) {
    if (text.size() == 7 && text[0] == '#') text.remove_prefix(1);
    if (text.size() != 6) return std::nullopt;
    const auto digit = [](char ch) {
        if (ch >= '0' && ch <= '9') return ch - '0';
        if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
        if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
        return -1;
    };
    std::array<double, 3> rgb{};
    for (size_t i = 0; i < 3; ++i) {
        const int hi = digit(text[2 * i]), lo = digit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        rgb[i] = (hi * 16 + lo) / 255.0;
    }
    return rgb;
}

void keys_from_samples(Color_Gradient& gradient, std::span<const std::array<uint8_t, 3>> samples) {
    gradient.keys.clear();
    const size_t n = samples.size();
    for (size_t i = 0; i < n; ++i)
        gradient.keys.push_back({{samples[i][0] / 255.0, samples[i][1] / 255.0, samples[i][2] / 255.0, 1.0},
                                 n > 1 ? double(i) / double(n - 1) : 0.0});
    // Walking back from the end, a key whose colour equals the one after it
    // and the one after that removes the middle one: flat runs keep their ends.
    const auto distance = [](const Color& a, const Color& b) {
        double d = 0;
        for (size_t c = 0; c < 4; ++c) d = std::max(d, std::abs(a[c] - b[c]));
        return d;
    };
    const Color none{-1, -1, -1, -1};
    Color p = none, q = none;
    for (size_t k = gradient.keys.size(); k-- > 0;) {
        const Color c = gradient.keys[k].color;
        if (distance(c, p) < 0.02 && distance(p, q) < 0.02) {
            gradient.keys.erase(gradient.keys.begin() + std::ptrdiff_t(k + 1));
        } else {
            q = p;
            p = c;
        }
    }
}

// ---- The texture cache ---------------------------------------------------------

void sample_gradient_row(const Color_Gradient& gradient, std::span<Color> out) {
    const std::pmr::vector<Key> sorted = color_gradient::get_keys_sorted(gradient);
    const size_t n = out.size();
    for (size_t i = 0; i < n; ++i)
        out[i] = color_gradient::sample_color(gradient, n > 1 ? double(i) / double(n - 1) : 0.0, sorted);
}

uint64_t gradient_hash(const Color_Gradient& gradient) {
    uint64_t h = 0xcbf29ce484222325ull;
    const auto feed = [&](const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) {
            h *= 0x100000001b3ull;
            h ^= bytes[i];
        }
    };
    const uint8_t space = uint8_t(gradient.color_space);
    feed(&space, 1);
    for (const Key& k : gradient.keys) {
        feed(k.color.data(), sizeof(double) * 4);
        feed(&k.position, sizeof(double));
    }
    return h;
}

Gradient_Texture_Cache* gradient_texture_cache(kui::Context* ctx) {
    // The same id whatever the caller's scope.
    std::vector<kui::Id> scope;
    std::swap(scope, ctx->id_stack);
    const kui::Id last = ctx->last_id;
    const kui::Id id = kui::get_id(ctx, "#color_gradient_tex_cache");
    ctx->last_id = last;
    std::swap(scope, ctx->id_stack);
    auto [cache, created] = kui::get_state_object_by_id<Gradient_Texture_Cache>(ctx, id);
    if (created) {
        cache->pixels.assign(size_t(CACHE_ROWS) * CACHE_WIDTH * 4, 0);
        kui::register_finalizer(
            ctx,
            [](kui::Context* c, void* p) {
                auto* cache = static_cast<Gradient_Texture_Cache*>(p);
                kui_renderer::Renderer& r = c->renderer;
                if (cache->texture && r.backend) r.backend->texture_destroy(r.ctx, cache->texture);
                cache->texture = nullptr;
            },
            cache, false);
    }
    return cache;
}

int32_t get_gradient_texture(kui::Context* ctx, const Color_Gradient& gradient, kui_renderer::Texture** texture) {
    Gradient_Texture_Cache* cache = gradient_texture_cache(ctx);
    kui_renderer::Renderer& r = ctx->renderer;
    const kui_renderer::Image image{CACHE_WIDTH, CACHE_ROWS, kui_renderer::Channel_Kind::RGBA,
                                    std::span<uint8_t>(cache->pixels)};
    const auto upload = [&] {
        cache->uploads += 1;
        if (!r.backend) return;
        if (!cache->texture) {
            const kui_renderer::Texture_Created made =
                r.backend->texture_create(r.ctx, image, kui_renderer::Texture_Filter::LINEAR,
                                          kui_renderer::Texture_Wrap::CLAMP, "", CINDROVA_HERE);
            cache->texture = made.ok ? made.texture : nullptr;
        } else {
            r.backend->texture_update(r.ctx, cache->texture, image);
        }
    };
    if (!cache->texture && cache->uploads == 0) upload();
    const uint64_t h = gradient_hash(gradient);
    const uint64_t frame = uint64_t(std::max<int64_t>(ctx->current_frame, 0));
    size_t oldest = 0;
    for (size_t s = 0; s < cache->slots.size(); ++s) {
        Gradient_Texture_Slot& slot = cache->slots[s];
        if (slot.hash == h) {
            slot.last_used_frame = frame;
            if (texture) *texture = cache->texture;
            return int32_t(s);
        }
        if (slot.last_used_frame < cache->slots[oldest].last_used_frame) oldest = s;
    }
    cache->slots[oldest] = {h, frame};
    std::vector<Color> samples(CACHE_WIDTH);
    sample_gradient_row(gradient, samples);
    uint8_t* row = cache->pixels.data() + oldest * CACHE_WIDTH * 4;
    for (size_t i = 0; i < samples.size(); ++i)
        for (size_t c = 0; c < 4; ++c) row[i * 4 + c] = to_byte(samples[i][c]);
    upload();
    if (texture) *texture = cache->texture;
    return int32_t(oldest);
}

kui::Interaction gradient_preview(kui::Context* ctx, const Color_Gradient* gradient) {
    kui::push_id_ptr(ctx, gradient);
    const kui::Id id = kui::get_id(ctx, "#gradient_preview");
    const Rect rect = kui::layout_next(ctx);
    const kui::Interaction in = kui::widget_interaction(ctx, id, rect, kui::Widget_Flag::Clickable);
    kui_renderer::Texture* texture = nullptr;
    const int32_t row = get_gradient_texture(ctx, *gradient, &texture);
    kui::draw_image_with_checker(ctx, rect, texture, row);
    kui::pop_id(ctx);
    return in;
}

// ---- The editor ---------------------------------------------------------------

Gradient_File_Action color_gradient_with_presets(kui::Context* ctx, std::string_view label, Color_Gradient* g) {
    const kui::Style& style = ctx->style;
    kui::Io& io = ctx->io;
    Gradient_Services& services = gradient_services();
    kui::push_id_label(ctx, label);
    kui::begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
    kui::push_id_label(ctx, label);
    if (g->keys.empty()) {
        g->keys.push_back({{0, 0, 0, 1}, 0});
        g->keys.push_back({{1, 1, 1, 1}, 1});
    }
    const kui::Id state_id = kui::get_id(ctx, "##color_gradient_ctx");
    int64_t selected = -1;
    if (const auto* v = std::get_if<int64_t>(&ctx->basic_state[state_id])) selected = *v;
    if (selected >= int64_t(g->keys.size())) selected = -1;

    // The gradient area: two rows, the strip above and the handles below.
    const Rect r = kui::layout_next(ctx);
    kui::layout_push_rect(ctx, {r.x, r.y, r.w, 2 * r.h});
    const Rect A = kui::layout_next(ctx);
    const Rect S{A.x, A.y, A.w, A.h / 2};
    bool pressed_editor = false;
    {
        kui_renderer::Texture* texture = nullptr;
        const int32_t row = get_gradient_texture(ctx, *g, &texture);
        kui::draw_image_with_checker(ctx, S, texture, row);
        const kui::Id strip = kui::get_id(ctx, "gradient_box");
        const kui::Interaction in = kui::widget_interaction(ctx, strip, S, 0);
        if (in & IB::Activated) pressed_editor = true;
        if (in & IB::Clicked) {
            const double t = A.w > 0 ? double(io.mouse_pos[0] - A.x) / A.w : 0;
            const bool taken =
                std::any_of(g->keys.begin(), g->keys.end(), [&](const Key& k) { return k.position == t; });
            if (!taken) {
                g->keys.push_back({color_gradient::sample_color(*g, t), t});
                selected = int64_t(g->keys.size()) - 1;
            }
        }
        if (in & IB::Right_Clicked) kui::open_popup_at_mouse(ctx, kui::get_id(ctx, "#gradient_context_menu"));
    }
    const bool reset = strip_menu(ctx, g);

    // The handles.
    const int32_t H = style.size(kui::Size_Id::Height);
    bool delete_selected = false;
    const kui::Id picker_id = kui::get_id(ctx, "Color Picker");
    for (size_t i = 0; i < g->keys.size(); ++i) {
        Key& key = g->keys[i];
        char name[40];
        std::snprintf(name, sizeof name, "gradient_handle%zu", i);
        const kui::Id id = kui::get_id(ctx, name);
        Rect h{A.x + int32_t(std::trunc(key.position * A.w)) - H / 2, A.y + A.h / 2 - px(ctx, 4), H, A.h / 2};
        const kui::Interaction in = kui::widget_interaction(ctx, id, h, 0);
        if (in & IB::Activated) {
            selected = int64_t(i);
            pressed_editor = true;
        }
        if (ctx->active_id == id && (in & IB::Held)) {
            key.position = A.w > 0 ? std::clamp(double(io.mouse_pos[0] - A.x) / A.w, 0.0, 1.0) : 0.0;
            h.x = std::clamp(io.mouse_pos[0], A.x, A.x + A.w) - H / 2;
        }
        if (in & IB::Right_Clicked) kui::open_popup_at_mouse(ctx, kui::get_id(ctx, "#handle_context_menu"));
        if (ctx->hover_id == id && io.mouse_pressed == kui::bit(kui::Mouse_Button::Left) && io.click_count == 2)
            kui::open_popup_at_mouse(ctx, picker_id);
        const kui_renderer::Color tint{to_byte(key.color[0]), to_byte(key.color[1]), to_byte(key.color[2]), 255};
        kui::draw_icon_named(ctx, h, "gradient_handle", tint);
        if (int64_t(i) == selected)
            kui::draw_icon_named(ctx, h, "gradient_handle_border", style.color(kui::Color_Id::Text));
    }
    // The selected key's keys: copy and paste of its colour, Delete.
    if (selected >= 0) {
        Key& key = g->keys[size_t(selected)];
        const kui::Modifiers ctrl = kui::bit(kui::Modifier_Key::Ctrl);
        if (io.modifiers == ctrl && io.key_pressed.has(kui::Key::C) && io.set_clipboard)
            io.set_clipboard(io.udata, format_hex_color(key.color));
        if (io.modifiers == ctrl && io.key_pressed.has(kui::Key::V) && io.get_clipboard) {
            if (const auto rgb = parse_hex_color(io.get_clipboard(io.udata))) {
                key.color[0] = (*rgb)[0];
                key.color[1] = (*rgb)[1];
                key.color[2] = (*rgb)[2];
            }
        }
        if (io.modifiers == 0 && io.key_pressed.has(kui::Key::Delete)) delete_selected = true;
    }
    const bool handle_menu_open = popup_open(ctx, "#handle_context_menu");
    if (kui::begin_popup_window(ctx, "#handle_context_menu")) {
        if (item(ctx, "Change Color")) kui::open_popup_at_mouse(ctx, picker_id);
        if (kui::command_menu_item(ctx, "delete", {}, {}, 0x8200) & IB::Pressed) delete_selected = true;
        kui::end_popup(ctx);
    }
    if (delete_selected && selected >= 0) {
        g->keys[size_t(selected)] = g->keys.back();
        g->keys.pop_back();
        selected = -1;
    } else if (!g->keys.empty() && selected >= 0) {
        Key& key = g->keys[size_t(selected)];
        kui::color_picker_window_alpha(ctx, "Color Picker", key.color.data(), &key.color[3], services.picker);
    }
    // A press elsewhere in the same window lets go of the selection.
    if (!handle_menu_open && !pressed_editor && io.mouse_pressed != 0 && ctx->hover_window &&
        ctx->hover_window == kui::current_window(ctx))
        selected = -1;
    if (reset) g->keys.clear();
    ctx->basic_state[state_id] = selected;
    kui::pop_id(ctx);
    ctx->last_rect = A;

    // The eyedropper, right of the gradient area.
    kui::layout_push_rect(ctx, {A.x + A.w, A.y, px(ctx, 26), H});
    if (kui::button(ctx, "##eyedropper", "color_picker", 0) & IB::Pressed) eyedropper(ctx, g);
    if (ctx->hover_id == ctx->last_id)
        kui::tooltip(ctx,
                     "Activate gradient eyedropper. Once active press the left mouse button where you want to begin "
                     "sampling and release it where you want to end sampling",
                     {}, false, false);

    // The user presets, the add button, Import and Export: the two buttons'
    // columns widen where the font needs more room for their labels (Export
    // also holds its arrow, a square of the row's height).
    const int32_t row_h = style.size(kui::Size_Id::Height);
    const int32_t import_w =
        std::max(kui::unit_to_pixels(ctx, Unit(58)), kui::button_width_for(ctx, "Import", {}, row_h));
    const int32_t export_w =
        std::max(kui::unit_to_pixels(ctx, Unit(68)), kui::button_width_for(ctx, "Export", {}, row_h) + row_h);
    kui::layout_row(ctx, {Unit(0), Unit(-import_w), Unit(-export_w)}, {Unit(kui::Size_Id::Height)}, true);
    kui::begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
    kui::push_size(ctx, kui::Size_Id::Spacing_X, Unit(4));
    kui::push_size(ctx, kui::Size_Id::Spacing_Y, Unit(4));
    const Unit cell = Unit(kui::Size_Id::Height);
    const std::array<Unit, 10> ten{cell, cell, cell, cell, cell, cell, cell, cell, cell, cell};
    const Unit cell_height[1] = {cell};
    kui::layout_row(ctx, ten, cell_height, true);
    std::vector<Color_Gradient>* user = services.user_presets;
    if (user) {
        std::optional<size_t> removed;
        for (size_t i = 0; i < user->size(); ++i) {
            kui::push_id_raw(ctx, kui::get_id_int(ctx, int64_t(i)));
            const kui::Interaction in = gradient_preview(ctx, &(*user)[i]);
            if (in & IB::Clicked) copy_preset(g, (*user)[i]);
            if (in & IB::Right_Clicked) kui::open_popup_at_mouse(ctx, kui::get_id(ctx, "#gradient_context_menu"));
            if (kui::begin_popup_window(ctx, "#gradient_context_menu")) {
                if (item(ctx, "Delete")) removed = i;
                kui::end_popup(ctx);
            }
            kui::pop_id(ctx);
        }
        if (removed) user->erase(user->begin() + std::ptrdiff_t(*removed));
        if (user->size() < MAX_USER_PRESETS) {
            if (kui::button(ctx, "", "add_button", 0) & IB::Pressed) add_color_gradient_preset(*g);
            if (ctx->hover_id == ctx->last_id)
                kui::tooltip(ctx, "Save the current color gradient as a preset", {}, false, false);
        }
    }
    kui::pop_layout(ctx);
    Gradient_File_Action action = Gradient_File_Action::None;
    kui::push_color(ctx, kui::Color_Id::Widget, kui_renderer::Color{0, 0, 0, 0});
    const bool import = kui::button(ctx, "Import", {}, 0) & IB::Pressed;
    kui::pop_color(ctx);
    kui::draw_rect_rounded_outline(ctx, ctx->last_rect, style.color(kui::Color_Id::Dimmer),
                                   style.size(kui::Size_Id::Corner_Radius), kui_renderer::All_Corners);
    if (kui::dropdown_button(ctx, "Export", {}, true, 0) & IB::Pressed)
        kui::toggle_popup(ctx, "#gradient-export-dropdown");
    bool save = false, save_image = false;
    if (kui::begin_popup(ctx, "#gradient-export-dropdown", Unit(120))) {
        save = kui::button_with_detail(ctx, "cindrcg", {}, {}, 0x8200) & IB::Pressed;
        save_image = kui::button_with_detail(ctx, "PNG", "512x16px", {}, 0x8200) & IB::Pressed;
        kui::end_popup(ctx);
    }
    action = save_image ? Gradient_File_Action::Save_Image
             : save     ? Gradient_File_Action::Save
             : import   ? Gradient_File_Action::Load
                        : Gradient_File_Action::None;

    // The built-in presets under a divider.
    if (!services.factory_presets.empty()) {
        kui::layout_row(ctx, {Unit(0)}, {Unit(8)}, true);
        const Rect R = kui::layout_next(ctx);
        const int32_t D = style.size(kui::Size_Id::Divider);
        kui::draw_rect(ctx, {R.x, R.y + (R.h - D) / 2, R.w, D}, style.color(kui::Color_Id::Dimmer));
        std::array<Unit, 16> sixteen;
        sixteen.fill(cell);
        kui::layout_row(ctx, sixteen, cell_height, true);
        for (size_t i = 0; i < services.factory_presets.size(); ++i) {
            kui::push_id_raw(ctx, kui::get_id_int(ctx, int64_t(i)));
            if (gradient_preview(ctx, &services.factory_presets[i]) & IB::Clicked)
                copy_preset(g, services.factory_presets[i]);
            kui::pop_id(ctx);
        }
    }
    kui::pop_size(ctx);
    kui::pop_size(ctx);
    kui::pop_layout(ctx);
    kui::pop_id(ctx);
    return action;
}

}  // namespace kui_color_gradient
