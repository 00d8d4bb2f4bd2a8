// The home screen's cards: a grid of the page's items, filtered by the
// search text and the category chips; project cards with the project's
// thumbnail, media cards for videos and tours.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/allocator.h"
#include "kui/draw.h"
#include "kui/home_screen/home_screen.h"
#include "kui/labels.h"
#include "kui/layout.h"
#include "kui/link_target.h"
#include "kui/search.h"
#include "kui/strings.h"
#include "kui/style.h"
#include "kui/thumbnail/thumbnail_cache.h"
#include "kui/widgets.h"

namespace kui_home_screen {

namespace {

using kui::Color_Id;
using kui::Font_Id;
using kui::Size_Id;
using kui::Unit;

int32_t cell_height(Item_Type first) {
    switch (first) {
    case Item_Type::Recent_Project: return 254;
    case Item_Type::Preset:
    case Item_Type::Template: return 234;
    case Item_Type::Video:
    case Item_Type::Guided_Tour: return 300;
    }
    return 234;
}

bool project_like(Item_Type t) {
    return t == Item_Type::Recent_Project || t == Item_Type::Preset || t == Item_Type::Template;
}

bool same_ascii_case_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool has_tag(const std::vector<std::string>* tags, std::string_view tag) {
    if (!tags) return false;
    return std::any_of(tags->begin(), tags->end(),
                       [tag](const std::string& t) { return same_ascii_case_folded(t, tag); });
}

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool left_click(kui::Context* ui, kui::Interaction in) {
    return (in & kui::Interaction_Bit::Clicked) && ui->io.mouse_released == kui::bit(kui::Mouse_Button::Left);
}

// A project card in the next grid cell; true when its image was clicked.
bool project_card(kui::Context* ui, Context* ctx, const Item& item, std::span<const kui::Byte_Range> highlights,
                  bool badge, int64_t now) {
    const kui::Style& st = ui->style;
    const kui::Rect cell = kui::layout_next(ui);
    const std::string time =
        item.type == Item_Type::Recent_Project ? kui::time_distance_to_string(now - item.modification_time) : "";
    kui::push_layout(ui, cell, {0, 0});
    kui::push_size(ui, Size_Id::Spacing_Y, Unit(0));
    const int32_t text_rows = time.empty() ? 1 : 2;
    const int32_t image_h = cell.h - kui::unit_to_pixels(ui, Unit(5)) - text_rows * kui::unit_to_pixels(ui, Unit(20));
    kui::layout_row(ui, {Unit(0)}, {Unit(-std::max(image_h, 1))}, true);
    const kui::Rect image = kui::layout_next(ui);
    const kui::Id id = kui::get_id(ui, item.name.empty() ? item.path : item.name);
    const kui::Interaction in = kui::widget_interaction(ui, id, image, 0);
    kui::push_clip_rect(ui, image, true, 0);
    kui_thumbnail::Thumbnail* t = ctx->thumbnails ? kui_thumbnail::project(ctx->thumbnails, item.path) : nullptr;
    if (t && (t->flags & kui_thumbnail::Thumbnail_Flag::Ready) && t->picture.texture && t->picture.width > 0) {
        kui::draw_thumbnail_cropped(ui, &t->picture, image, id, 0);
    } else {
        kui::draw_rect(ui, image, st.color(Color_Id::Background4));
        kui::draw_icon(ui, 0, image, "file_logo_large", 0);
    }
    kui::draw_widget_highlight(ui, id, image, 0);
    if (badge) {
        const int32_t side = std::max(1, int32_t(std::lround(42 * st.scale)));
        kui::draw_icon(ui, 0, {image.x + image.w - side, image.y + image.h - side, side, side}, "home_screen_24gb", 0);
    }
    kui::pop_clip_rect(ui);
    kui::layout_row(ui, {Unit(0)}, {Unit(5)}, true);
    kui::layout_next(ui);
    kui::layout_row(ui, {Unit(0)}, {Unit(20)}, true);
    kui::draw_text_highlighted(ui, kui::layout_next(ui), item.name, highlights, 0);
    if (!time.empty())
        kui::draw_text_in_rect(ui, kui::layout_next(ui), time, st.color(Color_Id::Text_Dim), Font_Id::Font, 0);
    kui::pop_size(ui);
    kui::pop_layout(ui);
    return left_click(ui, in);
}

}  // namespace

bool item_passes_filter(const Context* ctx, const Item& item, const std::vector<std::string>* tags) {
    if (!ctx->search.empty() && !kui::search_match(item.name, ctx->search, base::context_allocator()).matched)
        return false;
    for (size_t i = 0; i < 32 && i < ctx->categories.size(); ++i)
        if ((ctx->category_filter >> i) & 1u)
            if (!has_tag(tags, ctx->categories[i].tag)) return false;
    return true;
}

bool media_card(kui::Context* ui, Context* ctx, std::string_view icon, std::string_view image_path,
                std::string_view title, std::span<const kui::Byte_Range> highlights, std::string_view description) {
    const kui::Style& st = ui->style;
    const kui::Rect cell = kui::layout_next(ui);
    kui::push_clip_rect(ui, cell, true, 0);
    kui::push_id_label(ui, image_path.empty() ? title : image_path);
    const int32_t radius = st.size(Size_Id::Corner_Radius2);
    kui::draw_rect_rounded(ui, {cell.x, cell.y + radius, cell.w, cell.h}, {255, 255, 255, 8}, radius,
                           kui_renderer::All_Corners);
    const kui::Id id = kui::get_id(ui, "#card");
    const kui::Interaction in = kui::widget_interaction(ui, id, cell, 0);
    kui::push_layout(ui, cell, {0, 0});
    kui::push_size(ui, Size_Id::Spacing_Y, Unit(0));
    kui::layout_row(ui, {Unit(0)}, {Unit(200)}, true);
    const kui::Rect image = kui::layout_next(ui);
    kui_thumbnail::Thumbnail* t =
        ctx->thumbnails && !image_path.empty() ? kui_thumbnail::file(ctx->thumbnails, image_path, true) : nullptr;
    if (t && (t->flags & kui_thumbnail::Thumbnail_Flag::Ready) && t->picture.texture && t->picture.width > 0) {
        kui::push_clip_rect(ui, image, true, 0);
        kui::draw_thumbnail_cropped(ui, &t->picture, image, id, 0);
        kui::pop_clip_rect(ui);
    } else {
        kui::draw_rect(ui, image, st.color(Color_Id::Background4));
        kui::draw_icon(ui, 0, image, icon, 0);
    }
    kui::draw_widget_highlight(ui, id, image, 0);
    kui::layout_row(ui, {Unit(0)}, {Unit(0)}, true);
    const kui::Rect text_area = kui::layout_next(ui);
    const int32_t inset_x = kui::unit_to_pixels(ui, Unit(20)), inset_y = kui::unit_to_pixels(ui, Unit(16));
    const kui::Rect inner{text_area.x + inset_x, text_area.y + inset_y, std::max(1, text_area.w - 2 * inset_x),
                          std::max(1, text_area.h - 2 * inset_y)};
    const int32_t title_h = kui::unit_to_pixels(ui, Unit(28));
    kui::push_font(ui, Font_Id::Font, st.font(Font_Id::Font2_Bold));
    kui::draw_text_highlighted(ui, {inner.x, inner.y, inner.w, title_h}, title, highlights, 0);
    kui::pop_font(ui);
    kui_renderer::Font* font = st.font(Font_Id::Font);
    const int32_t line_h = kui::unit_to_pixels(ui, Unit(20));
    const int32_t wrap = std::max(1, cell.w - 2 * st.size(Size_Id::Padding_X) - 2 * inset_x);
    int32_t y = inner.y + title_h;
    size_t start = 0;
    while (start <= description.size() && y < inner.y + inner.h) {
        const size_t nl = description.find('\n', start);
        const std::string_view paragraph =
            description.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        for (std::string_view line : kui::format_to_lines(paragraph, font, wrap)) {
            kui::draw_text_in_rect(ui, {inner.x, y, inner.w, line_h}, line, st.color(Color_Id::Text_Dim), Font_Id::Font,
                                   0);
            y += line_h;
        }
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    kui::pop_size(ui);
    kui::pop_layout(ui);
    kui::pop_id(ui);
    kui::pop_clip_rect(ui);
    return left_click(ui, in);
}

Action item_cards(kui::Context* ui, Context* ctx, std::span<const Item> items, int64_t row_limit) {
    Action action;
    if (items.empty()) return action;
    kui::push_size(ui, Size_Id::Spacing_X, Unit(40));
    kui::push_size(ui, Size_Id::Spacing_Y, Unit(40));
    const int32_t columns = kui::layout_adaptive_grid(ui, Unit(340), Unit(cell_height(items[0].type)));
    const int64_t limit = row_limit < 0 ? int64_t(items.size()) : row_limit * std::max(columns, 1);
    const int64_t now = now_ns();
    for (size_t i = 0; i < items.size() && int64_t(i) < limit; ++i) {
        const Item& item = items[i];
        kui::push_id_raw(ui, kui::get_id_int(ui, int64_t(i)));
        const kui::Search_Match_Result match = kui::search_match(item.name, ctx->search, base::context_allocator());
        const std::vector<std::string>* tags = nullptr;
        if (project_like(item.type)) tags = kui_home_screen_meta_cache::get_item(&ctx->meta_cache, item.path).tags;
        if (!match.matched || !item_passes_filter(ctx, item, tags)) {
            kui::pop_id(ui);
            continue;
        }
        const bool badge = has_tag(tags, "24-gb");
        if (!kui::next_rect_visible(ui, Unit(0), Unit(320))) {
            kui::layout_next(ui);
            kui::pop_id(ui);
            continue;
        }
        const std::span<const kui::Byte_Range> highlights(match.ranges.data(), match.ranges.size());
        switch (item.type) {
        case Item_Type::Recent_Project:
        case Item_Type::Preset:
        case Item_Type::Template:
            if (project_card(ui, ctx, item, highlights, badge, now)) action = {Action_Kind::Open_Item, item};
            break;
        case Item_Type::Video:
            if (media_card(ui, ctx, "home_screen_play", video_thumbnail_url(ctx, item.path), item.name, highlights,
                           item.description))
                open_link(item.path);
            break;
        case Item_Type::Guided_Tour:
            if (media_card(ui, ctx, "tutorial", item.path, item.name, highlights, item.description))
                action = {Action_Kind::Open_Item, item};
            break;
        }
        kui::pop_id(ui);
    }
    kui::pop_size(ui);
    kui::pop_size(ui);
    return action;
}

void open_link(std::string_view url) {
    // Only web addresses go to the browser: a list entry cannot name a local program.
    if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) return;
    kui::open_url(url);
}

}  // namespace kui_home_screen
