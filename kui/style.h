#pragma once
// The style: every size, colour and font the toolkit draws with, by id; the
// style stacks that override one entry for a while; the clip stack that bounds
// drawing and hit testing.
#include <array>
#include <cstdint>
#include <string_view>

#include "kui/renderer/draw_list.h"

namespace kui_renderer {
struct Font;
}

namespace kui {

struct Context;
struct Rect;
using Widget_Flags = uint64_t;

enum class Size_Id : uint8_t {
    Padding_X, Padding_Y, Spacing_X, Spacing_Y, Divider, Content_Padding_X, Content_Padding_Y,
    Corner_Radius, Corner_Radius2, Height, Menu_Item_Height, Header_Height, Title_Height,
    Title_Padding_X, Width, Min_Tab_Width, Max_Tab_Width, Node_Width, Label_Width, Param_Width,
    Param_Width2, Scrollbar_Size, Checkbox_Size, Window_Resize_Size, Treenode_Indent, Tool_Button_Size,
    Count,
};
constexpr int size_id_count = int(Size_Id::Count);

enum class Color_Id : uint8_t {
    Text, Text_Header, Text_Dim, Text_Highlight, Dimmer, Background, Background2, Background3,
    Background4, Section_Header_Background, Node_Background, Node_Background_Footer,
    Node_Background_Previz, Disabled_Node_Background, Group_Header, Header_Background,
    Tooltip_Background, Treenode_Background, Modal_Background, Selection_Background,
    Selection_Border, Selected, Divider, Widget, Textbox_Background, Widget_Highlight,
    Widget_Highlight2, Widget_Selected, Viewport_Widget, Viewport_Widget_Highlight, Viewport_Accent,
    Grid_Line, Grid_Dot, Accent, Accent_Background, Dynamic_Accent, Locked, Favorite, Settings_Icon,
    Record, Error, Attention, Success, Almost_White, White, Black, Axis_X, Axis_Y, Axis_Z, Icon1,
    Icon2, Icon3, Icon_Disk, Icon_Twitter, Icon_Facebook, Icon_Youtube, Icon_Linkedin, Community,
    Panel_Icon, Node_Primitive1, Node_Primitive2, Node_Primitive3, Node_Forces, Node_Camera,
    Node_Collider_Red, Node_Collider_Green, Node_Collider_Blue, Node_Light1, Node_Light2,
    Node_Light3, Node_Drain, Node_Appearance, Node_Emitter, Node_Particles_Emitter, Node_Volume,
    Node_Particles_Manager, Node_Render, Node_Ground, Node_Sky, Node_Simulation, Node_Gradient,
    Node_Curve, Node_Import, Node_Export,
    Node_Grey_Color, Pin_Heightmap, Pin_Mask, Pin_Domain, Pin_Color, Pin_UV, Pin_Normal,
    Pin_Islands, Pin_Geometry, Pin_Grayscale, Node_Generator, Node_Modifier, Node_Filter,
    Node_Mask, Node_Lighting, Node_Renderer, Node_Color, Node_Warp, Node_Grayscale, Node_Utils,
    Node_Geometry, Node_Normal, Node_Islands, Node_Particles,
    Count,
};
constexpr int color_id_count = int(Color_Id::Count);

enum class Font_Id : uint8_t {
    Font, Font_Bold, Font2, Font2_Bold, Font_Small, Font_Small_Bold, Font_Large, Font_Large_Bold,
    Font_Huge, Font_Huge_Bold, Font_Mono, Font_Mono_Bold,
    Count,
};
constexpr int font_id_count = int(Font_Id::Count);

// The built-in textures, by their per-frame texture ids.
enum class Texture_Id : uint32_t { White = 0, Error = 1, Icons = 2, Shadow = 3 };

struct Style {
    std::array<int32_t, size_id_count> sizes{};
    std::array<kui_renderer::Color, color_id_count> colors{};
    double scale = 1.0;
    double line_height = 1.4;
    std::array<int64_t, font_id_count> font_sizes{};
    std::array<kui_renderer::Font*, font_id_count> fonts{};

    int32_t size(Size_Id id) const { return sizes[size_t(id)]; }
    kui_renderer::Color color(Color_Id id) const { return colors[size_t(id)]; }
    kui_renderer::Font* font(Font_Id id) const { return fonts[size_t(id)]; }
};

// The unscaled default style.
Style default_style();

// The enumeration names, in order.
std::string_view size_id_name(Size_Id id);
std::string_view color_id_name(Color_Id id);
std::string_view font_id_name(Font_Id id);
// The built-in font file a style font is loaded from: the regular, bold,
// mono or mono bold face.
std::string_view font_file_name(Font_Id id);

// The start-up scale change: multiplies scale, sizes (at least 1) and font
// sizes by the factor, halves rounded away from zero.
void scale_style(Style& style, double factor);
// The scaling-factor change: sizes and font sizes derived anew from the
// unscaled style at the factor; scale = factor; colours and fonts kept.
void rescale_style_from(Style& style, const Style& unscaled, double factor);

struct Size_Stack_Item {
    Size_Id id;
    int32_t size;
};
struct Color_Stack_Item {
    Color_Id id;
    kui_renderer::Color color;
};
struct Font_Stack_Item {
    Font_Id id;
    kui_renderer::Font* font;
};

struct Unit;
void push_size(Context* ctx, Size_Id id, const Unit& value);
void pop_size(Context* ctx);
void push_color(Context* ctx, Color_Id id, kui_renderer::Color color);
void pop_color(Context* ctx);
void push_font(Context* ctx, Font_Id id, kui_renderer::Font* font);
void pop_font(Context* ctx);

// Corner bits of the corner rule (top-left 1, top-right 2, bottom-right 4,
// bottom-left 8) and the radius it gives.
uint8_t corners_from_flags(Widget_Flags flags);
int32_t corner_radius_from_flags(const Context* ctx, Widget_Flags flags);

// Pushes a clip rectangle on the context and on the draw list; with intersect
// the rectangle is cut to the current clip and loses the corners on the cut
// edges.
void push_clip_rect(Context* ctx, const Rect& rect, bool intersect, Widget_Flags flags);
void pop_clip_rect(Context* ctx);
// The clip rectangle and corner mask a push would use, without pushing.
struct Clip_Result {
    int32_t x, y, w, h;
    uint8_t corners;
};
Clip_Result compute_clip_rect(const Context* ctx, const Rect& rect, bool intersect, Widget_Flags flags);

// The colour id of an enumeration name; a name that matches none stops the
// program with "Invalid Color_Id: %s".
Color_Id color_string_to_id(std::string_view name);

}  // namespace kui
