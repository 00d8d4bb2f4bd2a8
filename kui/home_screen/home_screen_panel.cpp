// The home screen panel: the navigation column at the left (new, open, the
// page tabs, links, version) and the current page at the right.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "kui/draw.h"
#include "kui/home_screen/home_screen.h"
#include "kui/icons.h"
#include "kui/io.h"
#include "kui/labels.h"
#include "kui/layout.h"
#include "kui/menu.h"
#include "kui/section.h"
#include "kui/strings.h"
#include "kui/style.h"
#include "kui/textbox.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace kui_home_screen {

namespace {

using kui::Color_Id;
using kui::Font_Id;
using kui::Size_Id;
using kui::Unit;
namespace WF = kui::Widget_Flag;

struct Page_Tab {
    std::string_view label, icon;
    Section section;
};
constexpr Page_Tab PAGE_TABS[4] = {
    {" Home", "nav_tab_home", Section::Home},
    {" Learn", "nav_tab_learn", Section::Learn},
    {" Presets", "nav_tab_presets", Section::Presets},
    {" My Projects", "nav_tab_files", Section::My_Projects},
};

struct Social {
    std::string_view label, icon;
    Link link;
    kui_renderer::Color color;
};
constexpr Social SOCIALS[4] = {
    {"Facebook", "socials_facebook", Link::Facebook, {0, 0, 0, 0}},
    {"YouTube", "socials_youtube", Link::YouTube, {0, 0, 0, 0}},
    {"LinkedIn", "socials_linkedin", Link::LinkedIn, {0, 0, 0, 0}},
    {"X", "twitterx", Link::X, {0, 0, 0, 255}},
};

bool pressed(kui::Interaction i) { return i & kui::Interaction_Bit::Pressed; }

void section_header(kui::Context* ui, std::string_view text) {
    kui::layout_row(ui, {Unit(0)}, {Unit(32)}, true);
    kui::push_size(ui, Size_Id::Padding_X, Unit(0));
    kui::draw_text_in_rect(ui, kui::layout_next(ui), text, ui->style.color(Color_Id::Text), Font_Id::Font2_Bold, 0);
    kui::pop_size(ui);
}

void search_box(kui::Context* ui, Context* ctx, const kui::Rect& rect) {
    kui::textbox_raw(ui, kui::get_id(ui, "#search"), rect, &ctx->search, "Search", kui::Widget_Flag::Commit_On_Change);
}

// The row of a nav group of n rows: a rounded band with a nested layout.
void nav_group(kui::Context* ui, int n) {
    const int32_t h = kui::unit_to_pixels(ui, Unit(n * 32 + 16));
    kui::layout_row(ui, {Unit(0)}, {Unit(-std::max(h, 1))}, true);
    const kui::Rect r = kui::layout_next(ui);
    kui::draw_rect_rounded(ui, r, {255, 255, 255, 8}, ui->style.size(Size_Id::Corner_Radius2),
                           kui_renderer::All_Corners);
    const int32_t inset = kui::unit_to_pixels(ui, Unit(8));
    kui::push_layout(ui, {r.x + inset, r.y + inset, std::max(1, r.w - 2 * inset), std::max(1, r.h - 2 * inset)},
                     {0, 0});
    kui::push_size(ui, Size_Id::Spacing_Y, Unit(0));
}

void end_nav_group(kui::Context* ui) {
    kui::pop_size(ui);
    kui::pop_layout(ui);
}

void nav_link(kui::Context* ui, std::string_view label, std::string_view icon, const std::string& url) {
    kui::layout_row(ui, {Unit(0)}, {Unit(32)}, true);
    const kui::Rect r = kui::layout_next(ui);
    kui::layout_push_rect(ui, r);
    kui::push_color(ui, Color_Id::Widget, {0, 0, 0, 0});
    const kui::Interaction in = kui::button(ui, label, icon, 0);
    kui::pop_color(ui);
    kui::draw_icon(ui, 0, {r.x + r.w - r.h, r.y, r.h, r.h}, "btn_field_eternal_link", 0);
    if (pressed(in) && !url.empty()) open_link(url);
}

void social_link(kui::Context* ui, const Social& s, const std::string& url) {
    const kui::Rect r = kui::layout_next(ui);
    kui::layout_push_rect(ui, r);
    // No colour of its own: the one the style registers for the icon.
    kui_renderer::Color c = s.color;
    if (c.a == 0 && c.r == 0 && c.g == 0 && c.b == 0) {
        const auto& registered = kui::icons_of(ui)->colors;
        const auto found = registered.find(s.icon);
        c = ui->style.color(found != registered.end() ? found->second[0] : Color_Id::Text);
    }
    c.a = uint8_t(std::lround(c.a * 0.15));
    kui::draw_rect_rounded(ui, r, c, ui->style.size(Size_Id::Corner_Radius2), kui_renderer::All_Corners);
    kui::push_color(ui, Color_Id::Widget, {0, 0, 0, 0});
    const kui::Interaction in = kui::button(ui, "###" + std::string(s.label), s.icon, WF::Align_Center);
    kui::pop_color(ui);
    if (pressed(in) && !url.empty()) open_link(url);
}

kui::Interaction category_chip(kui::Context* ui, std::string_view label, std::string_view icon, bool selected) {
    kui_renderer::Color bg = ui->style.color(Color_Id::Widget);
    if (selected) {
        bg = ui->style.color(Color_Id::Accent);
        bg.a = uint8_t(std::lround(bg.a * 0.2));
    }
    kui::push_color(ui, Color_Id::Widget, bg);
    const kui::Interaction in = kui::button(ui, label, icon, 0);
    kui::pop_color(ui);
    return in;
}

int32_t chip_width(kui::Context* ui, std::string_view label, bool icon) {
    const kui::Style& st = ui->style;
    return kui::text_width(label, st.font(Font_Id::Font)) + 2 * st.size(Size_Id::Padding_X) +
           (icon ? kui::unit_to_pixels(ui, Unit(24)) : 0);
}

kui::Interaction learn_section_tab(kui::Context* ui, Context* ctx, Learn_Section section, const kui::Rect& r) {
    if (!((ctx->visible_learn_sections >> uint32_t(section)) & 1u)) return 0;
    const kui::Style& st = ui->style;
    const std::string label = kui::identifier_to_title(section == Learn_Section::Tutorials      ? "Tutorials"
                                                       : section == Learn_Section::Live_Streams ? "Live_Streams"
                                                                                                : "Guided_Tours");
    const kui::Id id = kui::get_id(ui, label);
    kui::Interaction in = kui::widget_interaction(ui, id, r, 0);
    const bool current = ctx->learn_section == section;
    const bool hovered = ui->hover_id == id;
    kui::draw_text_in_rect(ui, r, label, st.color(current || hovered ? Color_Id::Text : Color_Id::Text_Dim),
                           Font_Id::Font2_Bold, WF::Align_Center);
    if (current || hovered) {
        const int32_t pad = st.size(Size_Id::Padding_X), bar = kui::unit_to_pixels(ui, Unit(2));
        kui::draw_rect(ui, {r.x + pad, r.y + r.h - bar, std::max(1, r.w - 2 * pad), bar},
                       st.color(current ? Color_Id::Accent : Color_Id::Dimmer));
    }
    if (in & kui::Interaction_Bit::Clicked) {
        in |= kui::Interaction_Bit::Pressed;
        if (ctx->learn_section != section) in |= kui::Interaction_Bit::Changed;
        ctx->learn_section = section;
    }
    return in;
}

void home_page(kui::Context* ui, Context* ctx, Action* action) {
    bool first = true;
    const auto block = [&](std::string_view heading, const std::vector<Item>& items, int64_t rows) {
        if (items.empty()) return;
        if (!first) {
            kui::layout_row(ui, {Unit(0)}, {Unit(10)}, true);
            kui::layout_next(ui);
        }
        first = false;
        section_header(ui, heading);
        const Action a = item_cards(ui, ctx, items, rows);
        if (a.kind != Action_Kind::None && action->kind == Action_Kind::None) *action = a;
    };
    const std::vector<Item> recent = get_items_of_type(ctx, Item_Type::Recent_Project);
    block("Recent Projects", clone_and_sort_items(recent, Item_Sort_Field::Modified_Date, true), 1);
    block("Start From", get_items_of_type(ctx, Item_Type::Template), -1);
    block("What's New", get_items_of_type(ctx, Item_Type::Video), -1);
}

void take_action(Action* action, const Action& a) {
    if (a.kind != Action_Kind::None && action->kind == Action_Kind::None) *action = a;
}

void learn_page(kui::Context* ui, Context* ctx, Action* action) {
    const kui::Style& st = ui->style;
    kui::layout_row(ui, {Unit(0), Unit(362)}, {Unit(Size_Id::Height)}, true);
    const kui::Rect tabs = kui::layout_next(ui);
    search_box(ui, ctx, kui::layout_next(ui));
    int32_t x = tabs.x;
    bool any = false;
    for (Learn_Section s : {Learn_Section::Guided_Tours, Learn_Section::Tutorials, Learn_Section::Live_Streams}) {
        if (!((ctx->visible_learn_sections >> uint32_t(s)) & 1u)) continue;
        const std::string label = kui::identifier_to_title(s == Learn_Section::Tutorials      ? "Tutorials"
                                                           : s == Learn_Section::Live_Streams ? "Live_Streams"
                                                                                              : "Guided_Tours");
        const int32_t w = kui::text_width(label, st.font(Font_Id::Font2_Bold)) + 2 * st.size(Size_Id::Padding_X);
        if (pressed(learn_section_tab(ui, ctx, s, {x, tabs.y, w, tabs.h}))) any = true;
        x += w + kui::unit_to_pixels(ui, Unit(20));
    }
    if (any) action->kind = Action_Kind::Refresh;
    take_action(action, item_cards(ui, ctx, ctx->items, -1));
}

// The chips from the left, wrapping to further lines when the page is
// narrow; the search box at the right of the last line, or on a line of its
// own when the chips leave no room for it.
void presets_page(kui::Context* ui, Context* ctx, Action* action) {
    section_header(ui, "Presets");
    const int32_t gap = kui::unit_to_pixels(ui, Unit(8)), line_h = kui::unit_to_pixels(ui, Unit(26));
    const int32_t search_w = kui::unit_to_pixels(ui, Unit(362));
    const size_t count = std::min<size_t>(ctx->categories.size(), 32);
    std::vector<int32_t> widths{chip_width(ui, "All", true)};
    for (size_t i = 0; i < count; ++i) widths.push_back(chip_width(ui, ctx->categories[i].label, true));
    const int32_t row_w = std::max(1, ui->layout_stack.back().body.w);
    // Where each chip goes, as offsets from the row's corner.
    std::vector<std::array<int32_t, 2>> at;
    int32_t x = 0, line = 0;
    for (int32_t w : widths) {
        if (x > 0 && x + w > row_w) x = 0, ++line;
        at.push_back({x, line * (line_h + gap)});
        x += w + gap;
    }
    const bool search_beside = x + search_w <= row_w;
    const int32_t lines = line + 1 + (search_beside ? 0 : 1);
    kui::layout_row(ui, {Unit(0)}, {Unit(-(lines * line_h + (lines - 1) * gap))}, true);
    const kui::Rect row = kui::layout_next(ui);
    const auto place = [&](size_t k) {
        kui::layout_push_rect(ui, {row.x + at[k][0], row.y + at[k][1], widths[k], line_h});
    };
    place(0);
    if (pressed(category_chip(ui, "All", "home_screen_all", ctx->category_filter == 0))) ctx->category_filter = 0;
    const bool ctrl_only = ui->io.modifiers == kui::bit(kui::Modifier_Key::Ctrl);
    for (size_t i = 0; i < count; ++i) {
        const Category& c = ctx->categories[i];
        kui::push_id_raw(ui, kui::get_id_int(ui, int64_t(i)));
        place(i + 1);
        if (pressed(category_chip(ui, c.label, c.icon, (ctx->category_filter >> i) & 1u)))
            ctx->category_filter = category_chip_click(ctx->category_filter, int(i), ctrl_only);
        kui::pop_id(ui);
    }
    search_box(ui, ctx,
               {row.x + row.w - std::min(search_w, row.w), row.y + row.h - line_h, std::min(search_w, row.w), line_h});
    take_action(action, item_cards(ui, ctx, ctx->items, -1));
}

void my_projects_page(kui::Context* ui, Context* ctx, Action* action) {
    section_header(ui, "My Projects");
    kui::layout_row(ui, {Unit(218), Unit(32), Unit(0), Unit(362)}, {Unit(Size_Id::Height)}, true);
    static constexpr std::string_view FIELDS[3] = {"Name", "Modified Date", "Creation Date"};
    int index = int(ctx->sort_field);
    if (kui::dropdown(ui, "#field", &index, FIELDS, Unit(0), 0) & kui::Dropdown_Bit::Chosen) {
        ctx->sort_field = Item_Sort_Field(index);
        ctx->sort_descending = ctx->sort_field != Item_Sort_Field::Name;
    }
    if (pressed(kui::button(ui, "###descending",
                            ctx->sort_descending ? "sort_arrow_big_descending" : "sort_arrow_big_ascending",
                            WF::Align_Center)))
        ctx->sort_descending = !ctx->sort_descending;
    kui::layout_next(ui);
    search_box(ui, ctx, kui::layout_next(ui));
    take_action(action,
                item_cards(ui, ctx, clone_and_sort_items(ctx->items, ctx->sort_field, ctx->sort_descending), -1));
}

void navigation(kui::Context* ui, Context* ctx, Action* action) {
    const kui::Style& st = ui->style;
    // Both project buttons stand in a rounded outline.
    const auto outlined_row = [&] {
        kui::layout_row(ui, {Unit(0)}, {Unit(36)}, true);
        const kui::Rect r = kui::layout_next(ui);
        kui::layout_push_rect(ui, r);
        return r;
    };
    const auto outline = [&](const kui::Rect& r) {
        kui::draw_rect_rounded_outline(ui, r, st.color(Color_Id::Dimmer), st.size(Size_Id::Corner_Radius),
                                       kui_renderer::All_Corners);
    };
    const kui::Rect create = outlined_row();
    if (pressed(kui::accent_button(ui, "New Project", "btn_field_plus", 0))) action->kind = Action_Kind::New_Project;
    outline(create);
    const kui::Rect open = outlined_row();
    kui::push_color(ui, Color_Id::Widget, {0, 0, 0, 0});
    if (pressed(kui::button(ui, "Open Project", "", 0))) action->kind = Action_Kind::Open_Project;
    kui::pop_color(ui);
    outline(open);

    nav_group(ui, 4);
    for (const Page_Tab& tab : PAGE_TABS) {
        kui::layout_row(ui, {Unit(0)}, {Unit(32)}, true);
        kui::push_color(ui, Color_Id::Widget,
                        ctx->section == tab.section ? kui_renderer::Color{255, 255, 255, 16} : kui_renderer::Color{});
        if (pressed(kui::button(ui, tab.label, tab.icon, 0))) {
            ctx->section = tab.section;
            action->kind = Action_Kind::Refresh;
        }
        kui::pop_color(ui);
    }
    end_nav_group(ui);
    nav_group(ui, 2);
    nav_link(ui, " Discord", "nav_tab_discord_community", ctx->online.links[size_t(Link::Discord)]);
    nav_link(ui, " Forum", "nav_tab_forums", ctx->online.links[size_t(Link::Forum)]);
    end_nav_group(ui);
    kui::layout_row(ui, {Unit(36), Unit(36), Unit(36), Unit(36)}, {Unit(36)}, true);
    for (const Social& s : SOCIALS) social_link(ui, s, ctx->online.links[size_t(s.link)]);
    kui::layout_row(ui, {Unit(0)}, {Unit(24)}, true);
    kui::draw_text_in_rect(ui, kui::layout_next(ui), "Version " + ctx->version, st.color(Color_Id::Text_Dim),
                           Font_Id::Font_Small, 0);
}

}  // namespace

Action main_panel(kui::Context* ui, Context* ctx) {
    poll_requests(ctx);
    kui_home_screen_meta_cache::update(&ctx->meta_cache);
    kui::push_id_label(ui, "#home_screen");
    Action action;
    bool first_call = false;
    if (ctx->section == Section::None) {
        ctx->section = Section::Home;
        first_call = true;
    }
    // The navigation column starts 280 units wide; the split can be dragged.
    const kui::Rect area = kui::layout_next(ui);
    const double nav_fraction = area.w > 0 ? kui::unit_to_pixels(ui, Unit(280)) / double(area.w) : 0.5;
    kui::layout_push_rect(ui, area);
    kui::push_color(ui, Color_Id::Divider, {0, 0, 0, 0});
    kui::splitter(ui, "#main_split", std::clamp(nav_fraction, 0.05, 0.95), false, nullptr, false);
    kui::pop_color(ui);
    const kui::Rect nav = kui::layout_next(ui);
    const kui::Rect page = kui::layout_next(ui);

    // The page.
    if (first_call) {
        kui::Panel* p = kui::get_panel_by_id(ui, kui::get_id(ui, "#main_panel"));
        if (p) p->scroll = p->scroll_target = {0, 0};
    }
    kui::layout_push_rect(ui, page);
    // The page lies on the home screen's own background.
    kui::push_color(ui, Color_Id::Background, ui->style.color(Color_Id::Background2));
    kui::begin_panel(ui, "#main_panel", WF::Square_Corners | WF::No_Horizontal_Scrollbar);
    kui::pop_color(ui);
    const kui::Rect body = ui->layout_stack.back().body;
    const int32_t margin = kui::unit_to_pixels(ui, Unit(40));
    kui::push_layout(ui, {body.x + margin, body.y + margin, std::max(body.w - 2 * margin, 1), body.h}, {0, 0});
    kui::push_size(ui, Size_Id::Spacing_Y, Unit(30));
    switch (ctx->section) {
    case Section::Home: home_page(ui, ctx, &action); break;
    case Section::Learn: learn_page(ui, ctx, &action); break;
    case Section::Presets: presets_page(ui, ctx, &action); break;
    case Section::My_Projects: my_projects_page(ui, ctx, &action); break;
    case Section::None: break;
    }
    kui::pop_size(ui);
    kui::pop_layout(ui);
    // A page with nothing to list and nothing on the way: the three dots,
    // half as large again, in the middle of the page.
    if (ctx->items.empty() && ctx->requests.empty()) {
        const double scale = ui->style.scale;
        ui->style.scale = scale * 1.5;
        const int32_t w = kui::unit_to_pixels(ui, Unit(50)), h = kui::unit_to_pixels(ui, Unit(20));
        kui::layout_push_rect(ui, {page.x + (page.w - w) / 2, page.y + (page.h - h) / 2, w, h});
        kui::busy_indicator(ui, "");
        ui->style.scale = scale;
    }
    kui::end_panel(ui, 0);

    // The navigation column, drawn after the page: its controls win.
    const int32_t pad = kui::unit_to_pixels(ui, Unit(20));
    kui::push_layout(ui, {nav.x + pad, nav.y + pad, std::max(1, nav.w - 2 * pad), std::max(1, nav.h - 2 * pad)},
                     {0, 0});
    kui::push_size(ui, Size_Id::Spacing_Y, Unit(12));
    navigation(ui, ctx, &action);
    kui::pop_size(ui);
    kui::pop_layout(ui);

    if (first_call) action = {Action_Kind::Refresh, {}};
    if (action.kind == Action_Kind::Refresh) clear_items(ctx);
    kui::pop_id(ui);
    return action;
}

}  // namespace kui_home_screen
