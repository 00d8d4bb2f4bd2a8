#include "kui/kui.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "base/log.h"
#include "base/platform.h"

namespace kui {

namespace {

Id seed_of(const Context* ctx) { return ctx->id_stack.empty() ? fnv_offset_basis : ctx->id_stack.back(); }

Id hash_bytes(Id seed, const uint8_t* bytes, size_t n) {
    Id h = seed;
    for (size_t i = 0; i < n; i++) {
        h ^= bytes[i];
        h *= fnv_prime;
    }
    return h;
}

Id hash_u64(Id seed, uint64_t value) {
    uint8_t bytes[8];
    for (int i = 0; i < 8; i++) bytes[i] = uint8_t(value >> (8 * i));
    return hash_bytes(seed, bytes, 8);
}

[[noreturn]] void stop(const char* message) {
    log_fatal("%s", message);
    std::fflush(stderr);
    std::abort();
}

// Refuses pointers into the live call stack: between a local of this frame
// and the application's stack base.
__attribute__((noinline)) void check_not_stack_pointer(const Context* ctx, const void* pointer, const char* message) {
    if (!ctx->stack_base_ptr) return;
    volatile char local = 0;
    uintptr_t a = reinterpret_cast<uintptr_t>(&local);
    uintptr_t b = reinterpret_cast<uintptr_t>(ctx->stack_base_ptr);
    uintptr_t lo = a < b ? a : b, hi = a < b ? b : a;
    uintptr_t p = reinterpret_cast<uintptr_t>(pointer);
    if (p >= lo && p <= hi) stop(message);
}

bool debugger_attached() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0;
    }
    return false;
}

void default_set_clipboard(void*, std::string_view) {}
std::string default_get_clipboard(void*) { return {}; }

}  // namespace

double wall_clock_seconds() { return double(base::system_time_ns()) / 1e9; }

std::unique_ptr<Context> create_context(kts::Context* kts_ctx, kio::Context* kio_ctx, kam::Context* kam_ctx,
                                        const Style& style) {
    auto ctx = std::make_unique<Context>();
    ctx->style = style;
    ctx->default_style = style;
    ctx->kts_ctx = kts_ctx;
    ctx->kio_ctx = kio_ctx;
    ctx->kam_ctx = kam_ctx;
    ctx->text_edit_state.ctx = ctx.get();
    ctx->layout_stack.reserve(64);
    ctx->io.set_clipboard = default_set_clipboard;
    ctx->io.get_clipboard = default_get_clipboard;
    ctx->io.drag_protection_delta = 5;
    return ctx;
}

void fini_context(Context* ctx) {
    ctx->io.cheat_code = {};
    // Finalizers may register more; the length is read anew after each call.
    for (size_t i = 0; i < ctx->finalizers.size(); i++) {
        Finalizer f = ctx->finalizers[i];
        f.fn(ctx, f.udata);
    }
    ctx->finalizers.clear();
    ctx->finalizers.shrink_to_fit();
    for (size_t i = 0; i < ctx->destructors.size(); i++) ctx->destructors[i].fn(ctx, ctx->destructors[i].udata);
    ctx->destructors.clear();
    ctx->window_state.clear();
    ctx->panel_state.clear();
    ctx->basic_state.clear();
    ctx->id_stack = {};
    ctx->window_stack = {};
    ctx->panel_stack = {};
    ctx->layout_stack = {};
    ctx->clip_stack = {};
    ctx->size_stack = {};
    ctx->color_stack = {};
    ctx->font_stack = {};
    ctx->arena.reset();
    ctx->io.text = {};
    ctx->io.dropped_files = {};
    ctx->debug_variables = {};
}

Id get_id(Context* ctx, std::string_view label) {
    const Id seed = seed_of(ctx);
    Id h = seed;
    for (size_t i = 0; i < label.size(); i++) {
        if (i >= 3 && label[i - 1] == '#' && label[i - 2] == '#' && label[i - 3] == '#') h = seed;
        h ^= uint8_t(label[i]);
        h *= fnv_prime;
    }
    ctx->last_id = h;
    return h;
}

Id push_id_raw(Context* ctx, Id id) {
    ctx->id_stack.push_back(id);
    return id;
}

Id push_id_label(Context* ctx, std::string_view label) { return push_id_raw(ctx, get_id(ctx, label)); }

Id get_id_ptr(Context* ctx, const void* pointer) {
    check_not_stack_pointer(ctx, pointer, "Tried to use stack pointer with get_id_ptr()");
    ctx->last_id = hash_u64(seed_of(ctx), reinterpret_cast<uintptr_t>(pointer));
    return ctx->last_id;
}

Id push_id_ptr(Context* ctx, const void* pointer) {
    check_not_stack_pointer(ctx, pointer, "Tried to use stack pointer with push_id_ptr()");
    ctx->last_id = hash_u64(seed_of(ctx), reinterpret_cast<uintptr_t>(pointer));
    return push_id_raw(ctx, ctx->last_id);
}

Id get_id_int(Context* ctx, int64_t value) {
    ctx->last_id = hash_u64(seed_of(ctx), uint64_t(value));
    return ctx->last_id;
}

void pop_id(Context* ctx) {
    if (!ctx->id_stack.empty()) ctx->id_stack.pop_back();
}

std::string_view label_display_text(std::string_view label) {
    size_t at = label.rfind("##");
    if (at == std::string_view::npos) return label;
    if (at > 0 && label[at - 1] == '#') at--;
    return label.substr(0, at);
}

Basic get_state(Context* ctx, Id id, const Basic& fallback) {
    auto found = ctx->basic_state.find(id);
    return found == ctx->basic_state.end() ? fallback : found->second;
}

void set_state(Context* ctx, Id id, const Basic& value) { ctx->basic_state[id] = value; }

void* allocate_state_object(Context* ctx, size_t size, size_t alignment) {
    void* p = ctx->arena.allocate(size, alignment);
    std::memset(p, 0, size);
    return p;
}

void* state_object_pointer(Context* ctx, Id id) {
    Basic v = get_state(ctx, id, Basic(static_cast<void*>(nullptr)));
    if (!std::holds_alternative<void*>(v)) {
        log_fatal("State of id 0x%016llx is a value, not a state object", (unsigned long long)id);
        std::fflush(stderr);
        std::abort();
    }
    return std::get<void*>(v);
}

void register_finalizer(Context* ctx, Finalizer_Func fn, void* udata, bool destructor) {
    (destructor ? ctx->destructors : ctx->finalizers).push_back({fn, udata});
}

Window* current_window(const Context* ctx) { return ctx->window_stack.empty() ? nullptr : ctx->window_stack.back(); }
Panel* current_panel(const Context* ctx) { return ctx->panel_stack.empty() ? nullptr : ctx->panel_stack.back(); }
const Rect* current_clip(const Context* ctx) { return ctx->clip_stack.empty() ? nullptr : &ctx->clip_stack.back(); }

namespace {

bool over_window(const Context::Hover_Candidate& c, std::array<int32_t, 2> p) {
    const Rect& r = c.window->rect;
    if (point_in_rect(p, r)) return true;
    const int32_t s = c.handle_size;
    if (s <= 0) return false;
    const Rect outer{r.x - s / 2, r.y - s / 2, r.w + 2 * (s / 2), r.h + 2 * (s / 2)};
    const Rect corners[] = {{outer.x, outer.y, s, s},
                            {outer.x + outer.w - s, outer.y, s, s},
                            {outer.x, outer.y + outer.h - s, s, s},
                            {outer.x + outer.w - s, outer.y + outer.h - s, s, s}};
    for (const Rect& k : corners)
        if (point_in_rect(p, k)) return true;
    return false;
}

// The topmost window under the pointer by the previous frame's rectangles and
// z-order, with the rule begin_window applies while the frame is drawn. A
// window that got the hover when it opened and has no size yet keeps it.
void decide_hover_window(Context* ctx) {
    Window* best = nullptr;
    for (const Context::Hover_Candidate& c : ctx->last_hover_candidates) {
        if (!c.window->open) continue;
        if (over_window(c, ctx->io.mouse_pos)) {
            if (!best || c.modal || c.window->z_index > best->z_index) best = c.window;
        } else if (c.modal) {
            best = c.window;
        }
    }
    if (!best) return;
    Window* kept = ctx->hover_window;
    if (kept && kept != best && kept->open && (kept->rect.w == 0 || kept->rect.h == 0) &&
        kept->z_index > best->z_index)
        return;
    ctx->hover_window = best;
}

// Lets go of the hover once the pointer has left the hovered widget or its
// window no longer holds the pointer.
void release_left_hover(Context* ctx) {
    ctx->hover_released_id = 0;
    if (ctx->hover_id == 0 || ctx->hover_id != ctx->hover_rect_id) return;
    if (point_in_rect(ctx->io.mouse_pos, ctx->hover_rect) && ctx->hover_rect_window == ctx->hover_window) return;
    ctx->hover_released_id = ctx->hover_id;
    ctx->hover_id = 0;
    ctx->hover_priority = -1;
}

}  // namespace

void note_hover_window(Context* ctx, Window* w, bool modal, int32_t handle_size, const Rect& handle_under_mouse) {
    // A tooltip only shows what its widget is: in the frames it opens in it
    // lies over the pointer before it has its size and place, and the hover
    // (and a press) stays with the widget under it.
    if (w->z_index == tooltip_z_index) return;
    ctx->hover_candidates.push_back({w, modal, handle_size});
    const bool inside = point_in_rect(ctx->io.mouse_pos, w->rect) ||
                        (handle_under_mouse.w > 0 && point_in_rect(ctx->io.mouse_pos, handle_under_mouse));
    if (inside) {
        if (!ctx->pending_hover_window || modal || w->z_index > ctx->pending_hover_window->z_index)
            ctx->pending_hover_window = w;
    } else if (modal) {
        ctx->pending_hover_window = w;
    }
}

void note_hovered_rect(Context* ctx, Id id, const Rect& rect) {
    Rect r = rect;
    if (const Rect* clip = current_clip(ctx)) {
        const int32_t x0 = std::max(r.x, clip->x), y0 = std::max(r.y, clip->y);
        const int32_t x1 = std::min(r.x + r.w, clip->x + clip->w), y1 = std::min(r.y + r.h, clip->y + clip->h);
        r = {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    }
    ctx->hover_rect_id = id;
    ctx->hover_rect = r;
    ctx->hover_rect_window = current_window(ctx);
}

void begin_frame(Context* ctx, double now) {
    ctx->current_frame += 1;
    ctx->current_time = now;
    ctx->scroll_target = nullptr;
    ctx->window_bounds = {0, 0, ctx->io.window_size[0], ctx->io.window_size[1]};
    ctx->widget_counter = -1;
    begin_frame_input(ctx);
    decide_hover_window(ctx);
    release_left_hover(ctx);
    ctx->modal_window_active = false;
    ctx->lookup.items.clear();
    if (command_triggered(ctx, "kui-debug-trap-next-pressed")) ctx->debug_trap_next_pressed = true;
}

void end_frame(Context* ctx) {
    text_edit_end_frame(ctx);
    if (ctx->hover_id != ctx->last_hover_id || ctx->hover_id == ctx->active_id) ctx->hover_in_time = ctx->current_time;
    ctx->last_active_id = ctx->active_id;
    ctx->last_hover_id = ctx->hover_id;
    if (!ctx->updated_active) ctx->active_id = 0;
    ctx->updated_active = false;
    if (!ctx->updated_hover) {
        ctx->hover_id = 0;
        ctx->hover_priority = -1;
    }
    ctx->updated_hover = false;
    const Modifiers ctrl_alt = bit(Modifier_Key::Ctrl) | bit(Modifier_Key::Alt);
    if (ctx->scroll_target && !(ctx->io.modifiers & ctrl_alt)) {
        ctx->scroll_target->scroll_target[0] -= ctx->io.scroll_delta[0];
        ctx->scroll_target->scroll_target[1] -= ctx->io.scroll_delta[1];
    }
    ctx->hover_window = ctx->pending_hover_window;
    ctx->pending_hover_window = nullptr;
    ctx->last_hover_candidates.swap(ctx->hover_candidates);
    ctx->hover_candidates.clear();
    Window* w = ctx->hover_window;
    if (ctx->io.mouse_pressed != 0 && w && w->z_index >= 0 && w->z_index < ctx->top_z_index) {
        ctx->top_z_index += 1;
        w->z_index = ctx->top_z_index;
    }
    reset_input(ctx, false);
}

bool point_in_rect(std::array<int32_t, 2> p, const Rect& r) {
    return r.x <= p[0] && p[0] < r.x + r.w && r.y <= p[1] && p[1] < r.y + r.h;
}

namespace {

bool inside_hover_area(const Context* ctx, std::array<int32_t, 2> p, const Rect& rect) {
    if (current_window(ctx) != ctx->hover_window) return false;
    if (!point_in_rect(p, rect)) return false;
    const Rect* clip = current_clip(ctx);
    return !clip || point_in_rect(p, *clip);
}

}  // namespace

Interaction widget_interaction(Context* ctx, Id id, const Rect& rect, Widget_Flags flags) {
    using namespace Interaction_Bit;
    Io& io = ctx->io;
    Interaction result = 0;
    const bool inside = inside_hover_area(ctx, io.mouse_pos, rect);

    if (ctx->debug_trap_next_pressed && inside && io.mouse_pressed != 0) {
        ctx->debug_trap_next_pressed = false;
        if (debugger_attached()) std::raise(SIGTRAP);
    }
    if (flags & Widget_Flag::Display_Only) return 0;
    ctx->widget_counter += 1;
    const int64_t c = ctx->widget_counter;

    if (inside) {
        if (io.mouse_down != 0 && ctx->active_id != id) {
            // another widget owns the mouse
        } else if (ctx->hover_id == id) {
        } else if (id == 0) {
            ctx->hover_id = 0;
            ctx->hover_priority = -1;
            ctx->updated_hover = true;
            result |= Hover_Taken;
        } else {
            int64_t p = c + ((flags & Widget_Flag::Hover_Priority) ? (int64_t(1) << 32) : 0);
            if (p >= ctx->hover_priority) {
                ctx->hover_id = id;
                ctx->hover_priority = p;
                ctx->updated_hover = true;
                result |= Hover_Taken;
            }
        }
    }

    const bool was_active = ctx->active_id == id;
    if (was_active) {
        const bool escape = io.key_pressed.has(Key::Escape);
        if (io.mouse_pressed != 0 && !inside) {
            ctx->active_id = 0;
        } else if (io.mouse_down == 0 && !(flags & Widget_Flag::Focusable)) {
            ctx->active_id = 0;
        } else if (escape && (flags & Widget_Flag::Escape_Releases)) {
            ctx->active_id = 0;
        } else {
            const Mouse_Buttons left = bit(Mouse_Button::Left);
            if (((io.mouse_down | io.mouse_pressed) & left) && !io.mouse_drag_protection) result |= Held;
        }
        ctx->updated_active = true;
    }

    if ((flags & Widget_Flag::Focusable) && !(flags & Widget_Flag::No_Tab_Focus)) {
        if (Panel* panel = current_panel(ctx)) {
            const bool tab = io.key_pressed.has(Key::Tab);
            if (was_active) {
                if (tab && (io.modifiers == 0 || io.modifiers == bit(Modifier_Key::Shift))) {
                    panel->pending_focus = panel->focus_counter + (io.modifiers == 0 ? 1 : -1);
                    io.mouse_pressed_pos = {-1000000, -1000000};
                    ctx->active_id = focus_pending_id;
                    ctx->updated_active = true;
                }
            } else if (panel->pending_focus == panel->focus_counter) {
                ctx->active_id = id;
                ctx->updated_active = true;
                result |= Activated;
                panel->pending_focus = 0;
                if (const Rect* clip = current_clip(ctx)) {
                    if (rect.y < clip->y) panel->scroll_target[1] += rect.y - clip->y;
                    if (rect.y + rect.h > clip->y + clip->h)
                        panel->scroll_target[1] += (rect.y + rect.h) - (clip->y + clip->h);
                }
            }
            panel->focus_counter += 1;
        }
    }

    if (ctx->hover_id == id) {
        ctx->updated_hover = true;
        if (io.mouse_pressed != 0 && ctx->active_id != id) {
            ctx->active_id = id;
            ctx->updated_active = true;
            result |= Activated;
            ctx->active_in_time = ctx->current_time;
            ctx->last_pressed_id = id;
        } else if (!inside) {
            ctx->hover_id = 0;
            ctx->hover_priority = -1;
            result |= Hover_Lost;
        }
        if (ctx->hover_id == id) note_hovered_rect(ctx, id, rect);
        if (flags & Widget_Flag::Clickable) io.mouse_cursor = Mouse_Cursor::Hand;
    } else if (ctx->hover_released_id == id && id != 0) {
        ctx->hover_released_id = 0;
        result |= Hover_Lost;
    }

    if (ctx->active_id != id && ctx->last_active_id == id) {
        result |= Deactivated;
        ctx->active_out_time = ctx->current_time;
    }

    if (ctx->hover_id == id) {
        Mouse_Buttons b = 0;
        bool click = true;
        if (result & Deactivated)
            b = io.mouse_released;
        else if (io.mouse_pressed == io.mouse_released)
            b = io.mouse_pressed;
        else if (ctx->last_active_id == id)
            b = io.mouse_released;
        else
            click = false;
        if (click) {
            if (b & bit(Mouse_Button::Left)) result |= Clicked;
            if (b & bit(Mouse_Button::Right)) result |= Right_Clicked;
        }
    }
    return result;
}

bool mouse_over_rect(Context* ctx, const Rect& rect) {
    const Io& io = ctx->io;
    std::array<int32_t, 2> p = io.mouse_pos;
    if (io.use_scroll_wheel_emulation && io.mouse_down == (bit(Mouse_Button::Left) | bit(Mouse_Button::Middle)))
        p = io.mouse_pressed_pos;
    return inside_hover_area(ctx, p, rect);
}

void debug_variable(Context* ctx, std::string_view label, Debug_Variable var) {
    ctx->debug_variables.push_back({std::string(label), var});
}

}  // namespace kui
