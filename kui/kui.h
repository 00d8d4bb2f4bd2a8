#pragma once
// The toolkit context: input, style, hover and active ids, the id, window,
// panel, layout, clip and style stacks, and the per-id state that outlives a
// frame. There is one context for the whole run; every toolkit procedure
// takes it first.
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/allocator.h"
#include "kui/io.h"
#include "kui/layout.h"
#include "kui/renderer/renderer.h"
#include "kui/style.h"
#include "kui/text_edit.h"

namespace kts {
struct Context;
}
namespace kio {
struct Context;
}
namespace kam {
struct Context;
}
namespace kui_session {
struct Context;
}
namespace kui_atlas {
struct Atlas;
}
namespace kui {

using Id = uint64_t;
constexpr Id fnv_offset_basis = 0xcbf29ce484222325ull;
constexpr Id fnv_prime = 0x100000001b3ull;
// The active id while a keyboard focus change is pending.
constexpr Id focus_pending_id = ~Id(0);

// Option word of windows, panels and widgets.
using Widget_Flags = uint64_t;
namespace Widget_Flag {
constexpr Widget_Flags Align_Center = 0x1;
constexpr Widget_Flags Align_Right = 0x2;
constexpr Widget_Flags No_Highlight = 0x4;
constexpr Widget_Flags Display_Only = 0x8;
constexpr Widget_Flags No_Background = 0x10;
constexpr Widget_Flags No_Title = 0x20;
constexpr Widget_Flags No_Truncate = 0x40;
constexpr Widget_Flags Focusable = 0x80;
constexpr Widget_Flags Escape_Releases = 0x100;
constexpr Widget_Flags Square_Corners = 0x200;
constexpr Widget_Flags Round_Top_Only = 0x400;
constexpr Widget_Flags Round_Bottom_Only = 0x800;
constexpr Widget_Flags Round_Right_Only = 0x1000;
constexpr Widget_Flags Round_Left_Only = 0x2000;
constexpr Widget_Flags Large_Radius = 0x4000;
constexpr Widget_Flags Clickable = 0x8000;
constexpr Widget_Flags Hover_Priority = 0x10000;
constexpr Widget_Flags No_Upper_Bound = 0x40000;
constexpr Widget_Flags No_Lower_Bound = 0x80000;
constexpr Widget_Flags No_Tab_Focus = 0x400000;
constexpr Widget_Flags Auto_Size = 0x10000000;
constexpr Widget_Flags No_Content_Padding = 0x20000000;
constexpr Widget_Flags Middle_Drag_Scroll = 0x40000000;
constexpr Widget_Flags Edge_Auto_Scroll = 0x80000000;
constexpr Widget_Flags Clip_To_Parent = 0x100000000;
constexpr Widget_Flags No_Horizontal_Scrollbar = 0x200000000;
constexpr Widget_Flags No_Vertical_Scrollbar = 0x400000000;
constexpr Widget_Flags Reserve_Horizontal_Scrollbar = 0x800000000;
constexpr Widget_Flags Reserve_Vertical_Scrollbar = 0x1000000000;
constexpr Widget_Flags Compact_Scrollbars = 0x2000000000;
constexpr Widget_Flags No_Shadow = 0x4000000000;
constexpr Widget_Flags Arrow_Top = 0x8000000000;
constexpr Widget_Flags Arrow_Bottom = 0x10000000000;
constexpr Widget_Flags Arrow_Left = 0x20000000000;
constexpr Widget_Flags Arrow_Right = 0x40000000000;
constexpr Widget_Flags No_Create = 0x80000000000;
constexpr Widget_Flags No_Close_Button = 0x100000000000;
constexpr Widget_Flags No_Move = 0x200000000000;
constexpr Widget_Flags Popup = 0x400000000000;
constexpr Widget_Flags Modal = 0x800000000000;
constexpr Widget_Flags Resizable = 0x1000000000000;
}  // namespace Widget_Flag

// Result bits of widget_interaction. Widgets add 0x1 (pressed or submitted)
// and 0x2 (the caller's value changed).
using Interaction = uint32_t;
namespace Interaction_Bit {
constexpr Interaction Pressed = 0x1;
constexpr Interaction Changed = 0x2;
constexpr Interaction Clicked = 0x4;
constexpr Interaction Held = 0x8;
constexpr Interaction Right_Clicked = 0x10;
constexpr Interaction Activated = 0x20;
constexpr Interaction Deactivated = 0x40;
constexpr Interaction Hover_Taken = 0x80;
constexpr Interaction Hover_Lost = 0x100;
}  // namespace Interaction_Bit

// The tooltip layer.
constexpr int32_t tooltip_z_index = 16777215;

// Per-id window record; the window code keeps placement and layering here.
// Per-id panel record; scrolling and keyboard focus of a panel's widgets.
struct Panel {
    Id id = 0;
    Rect rect;
    std::array<int32_t, 2> scroll{};
    std::array<int32_t, 2> scroll_target{};
    int64_t focus_counter = 0;
    int64_t pending_focus = 0;
    // Extent of the content laid out in the previous frame, from the body's
    // unscrolled origin, and the body's size then (without scrollbars).
    std::array<int32_t, 2> content_size{};
    std::array<int32_t, 2> last_body_size{};
};

// Where a placement request puts a window.
enum class Anchor : uint8_t {
    Center = 0, Top = 1, Left = 2, Bottom = 3, Right = 4, Top_Left = 5, Top_Right = 6, Bottom_Left = 7,
    Bottom_Right = 8,
};

struct Window {
    // The window's own scroll panel (first, so the record serves as it).
    Panel panel;
    Id id = 0;
    Rect rect;
    int32_t z_index = 0;
    Widget_Flags flags = 0;
    int64_t last_frame = 0;
    bool open = false;
    double open_time = 0;
    bool popup = false;
    int64_t last_update_frame = 0;
    double last_scale = 0;
    bool pending_position = false;
    Anchor pending_anchor = Anchor::Center;
    std::array<int32_t, 2> pending_offset{};
    // A menu's widest entry in pixels: what the entries drawn in the last
    // frame needed, and what the entries of this frame need so far.
    int32_t entry_width = 0;
    int32_t entry_width_next = 0;
};

// A small per-id value: none, bool, i64, f64 or a state-object pointer.
using Basic = std::variant<std::monostate, bool, int64_t, double, void*>;

using Finalizer_Func = void (*)(struct Context* ctx, void* udata);
struct Finalizer {
    Finalizer_Func fn = nullptr;
    void* udata = nullptr;
};

using Debug_Variable = std::variant<double*, float*, int64_t*, int32_t*, std::string*>;
struct Debug_Variable_Item {
    std::string label;
    Debug_Variable var;
};

enum class Lookup_Item_Type : uint8_t { Icon = 0, Text = 1, Rect = 2 };
struct Lookup_Item {
    Lookup_Item_Type type = Lookup_Item_Type::Rect;
    Rect rect;
    int32_t zindex = 0;
    std::string str;
};
struct Lookup {
    bool active = false;
    bool tooltips = false;  // also record what the tooltip windows draw
    std::vector<Lookup_Item> items;
};

struct Context {
    Io io;
    Style style;
    Style default_style;
    Id last_active_id = 0;
    Id last_hover_id = 0;
    Id active_id = 0;
    Id hover_id = 0;
    Id last_id = 0;
    Rect last_rect;
    double current_time = 0;
    int64_t current_frame = 0;
    bool updated_active = false;
    bool updated_hover = false;
    double hover_in_time = 0;
    Window* hover_window = nullptr;
    int64_t widget_counter = 0;
    int64_t hover_priority = -1;
    Window* pending_hover_window = nullptr;
    // The windows that took part in the hover test this frame (in the order
    // they were begun) and in the previous one: at the start of a frame the
    // hover window is decided anew from the previous frame's rectangles and
    // z-order with the pointer where it is now.
    struct Hover_Candidate {
        Window* window = nullptr;
        bool modal = false;
        int32_t handle_size = 0;  // corner resize handles of this size, or 0
    };
    std::vector<Hover_Candidate> hover_candidates;
    std::vector<Hover_Candidate> last_hover_candidates;
    // Where the hovered widget was under the pointer (its rectangle inside
    // the clip) and in which window; the hover is released at the start of a
    // frame once the pointer has left it, so a widget drawn earlier can take
    // it in the same frame.
    Id hover_rect_id = 0;
    Rect hover_rect;
    Window* hover_rect_window = nullptr;
    Id hover_released_id = 0;
    Panel* scroll_target = nullptr;
    Rect window_bounds;
    Panel* drag_scroll_target = nullptr;
    int32_t top_z_index = 0;
    bool modal_window_active = false;
    // Every per-id record lives here for the whole run; the arena chains new
    // blocks when one is full, so records never move and never run out.
    base::Arena arena{10 * 1024 * 1024};
    const void* stack_base_ptr = nullptr;
    bool debug_trap_next_pressed = false;
    double active_in_time = 0;
    double active_out_time = 0;
    Id last_pressed_id = 0;
    std::vector<Id> id_stack;
    std::vector<Window*> window_stack;
    std::vector<Panel*> panel_stack;
    std::vector<Layout> layout_stack;
    std::vector<Rect> clip_stack;
    std::vector<Size_Stack_Item> size_stack;
    std::vector<Color_Stack_Item> color_stack;
    std::vector<Font_Stack_Item> font_stack;
    std::unordered_map<Id, Window*> window_state;
    std::unordered_map<Id, Panel*> panel_state;
    std::unordered_map<Id, Basic> basic_state;
    std::vector<Debug_Variable_Item> debug_variables;
    kts::Context* kts_ctx = nullptr;
    kio::Context* kio_ctx = nullptr;
    kam::Context* kam_ctx = nullptr;
    std::vector<Finalizer> finalizers;
    kui_renderer::Renderer renderer;
    Lookup lookup;
    bool vsync = false;
    // The desktop session, started and finished by the platform layer.
    kui_session::Context* session_ctx = nullptr;
    // The thumbnail atlas, created and emptied by the platform frame step.
    kui_atlas::Atlas* atlas = nullptr;

    // Destructors of state objects that need one; run after the finalizers.
    std::vector<Finalizer> destructors;

    // The one text edit of the toolkit (text boxes and typed numbers).
    Text_Edit_State text_edit_state;

    // Input events queued by the platform layer and not yet applied.
    std::deque<Input_Event> input_queue;
    // A text field takes the keyboard focus in the next frame (a window
    // that focuses its search box was asked to open): that frame's keys are
    // its text, not shortcuts.
    bool keyboard_focus_pending = false;
};

// Creation and release. fini_context runs the finalizers (once each, in
// registration order) and releases what the context owns.
std::unique_ptr<Context> create_context(kts::Context* kts_ctx, kio::Context* kio_ctx, kam::Context* kam_ctx,
                                        const Style& style);
void fini_context(Context* ctx);

// Ids: FNV-1a of the label's bytes seeded by the id-stack top; the hash
// restarts from the seed before each byte that follows "###".
Id get_id(Context* ctx, std::string_view label);
Id push_id_label(Context* ctx, std::string_view label);
Id push_id_raw(Context* ctx, Id id);
Id get_id_ptr(Context* ctx, const void* pointer);
Id push_id_ptr(Context* ctx, const void* pointer);
Id get_id_int(Context* ctx, int64_t value);
void pop_id(Context* ctx);
// The shown part of a label: up to its last "##" (a '#' just before it is
// dropped too).
std::string_view label_display_text(std::string_view label);

Basic get_state(Context* ctx, Id id, const Basic& fallback);
void set_state(Context* ctx, Id id, const Basic& value);

// Zero-initialised storage for a state object, from the context's arena.
void* allocate_state_object(Context* ctx, size_t size, size_t alignment);
// Stops the program when the id holds a value that is not a state object.
void* state_object_pointer(Context* ctx, Id id);
void register_finalizer(Context* ctx, Finalizer_Func fn, void* udata, bool destructor);

// The record kept under the id, created (value-initialised) on first use.
template <typename T>
std::pair<T*, bool> get_state_object_by_id(Context* ctx, Id id, Finalizer_Func finalizer = nullptr) {
    if (void* existing = state_object_pointer(ctx, id)) return {static_cast<T*>(existing), false};
    void* storage = allocate_state_object(ctx, sizeof(T), alignof(T));
    T* object = ::new (storage) T{};
    set_state(ctx, id, Basic(static_cast<void*>(object)));
    if (finalizer) register_finalizer(ctx, finalizer, object, false);
    if constexpr (!std::is_trivially_destructible_v<T>)
        register_finalizer(ctx, [](Context*, void* p) { static_cast<T*>(p)->~T(); }, object, true);
    return {object, true};
}

// The toolkit's own work at the start and the end of a frame; the platform
// frame step calls them around the application's frame callback.
void begin_frame(Context* ctx, double now);
void end_frame(Context* ctx);

// The innermost open window, panel and clip rectangle (null when none).
Window* current_window(const Context* ctx);
Panel* current_panel(const Context* ctx);
const Rect* current_clip(const Context* ctx);

bool point_in_rect(std::array<int32_t, 2> p, const Rect& r);
// A window that can hold the pointer this frame: the pending hover window
// when the pointer is over it (a modal one holds it anywhere).
void note_hover_window(Context* ctx, Window* w, bool modal, int32_t handle_size, const Rect& handle_under_mouse);
// Records that id holds the hover over rect (clipped by the current clip).
void note_hovered_rect(Context* ctx, Id id, const Rect& rect);
Interaction widget_interaction(Context* ctx, Id id, const Rect& rect, Widget_Flags flags);
bool mouse_over_rect(Context* ctx, const Rect& rect);
void lookup_push_item(Context* ctx, const Lookup_Item& item);

// Debug variables shown by the frame step's debug window; registered anew
// every frame.
void debug_variable(Context* ctx, std::string_view label, Debug_Variable var);

// The wall clock in seconds since 1970-01-01.
double wall_clock_seconds();

}  // namespace kui

namespace kui {
// The draw-list side of the clip stack: with intersect the drawn clip is also
// cut to the one below it, as the logical clip is.
struct Clip_Result;
void push_draw_list_clip(Context* ctx, const Clip_Result& clip, Widget_Flags flags, bool intersect = true);
void pop_draw_list_clip(Context* ctx);
}  // namespace kui
