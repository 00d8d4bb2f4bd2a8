// The Thumbnail section of the project settings: the project's thumbnail
// playing at its frame rate, clearing it, capturing a new one from a Render
// node, importing a PNG file, and the flipbook grid, frame count and rate it
// is played with. The project file stores it when the project is saved.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "cindrova2/app/app.h"
#include "cindrova2/export/export.h"
#include "cindrova2/nodes/node_render.h"
#include "cindrova2/project/project.h"
#include "cindrova2/ui/ui_internal.h"
#include "cindrova2/ui/ui_main.h"
#include "cindrova2/ui/ui_settings.h"
#include "graph/graph.h"
#include "graph/queries.h"
#include "kui/draw.h"
#include "kui/labels.h"
#include "kui/layout.h"
#include "kui/menu.h"
#include "kui/number_field.h"
#include "kui/renderer/renderer.h"
#include "kui/string_conversion/string_conversion.h"
#include "kui/thumbnail/thumbnail.h"
#include "kui/thumbnail/thumbnail_cache.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace cindrova2 {

using namespace ui_names;

namespace {

// The grid the user set, as the thumbnail plays it.
void apply_grid(const Thumbnail* thumbnail, kui_atlas::Picture* picture) {
    picture->columns = int32_t(std::max<i64>(1, thumbnail->columns));
    picture->rows = int32_t(std::max<i64>(1, thumbnail->rows));
    picture->frame_count = int32_t(std::max<i64>(1, thumbnail->frame_count));
    picture->frame_rate = thumbnail->frame_rate > 0 ? thumbnail->frame_rate : 60;
}

// The thumbnail cache draws the project's thumbnail: an imported file's, or
// one made of the encoded image the project holds (the file's stored
// preview, the automatic or the exported thumbnail) when it is first shown.
const kui_atlas::Picture* preview_picture(kui::Context* ctx, Thumbnail* thumbnail) {
    if (!thumbnail) return nullptr;
    if (!thumbnail->shown && !thumbnail->image.empty())
        thumbnail->shown = kui_thumbnail::load_thumbnail_custom(thumbnail_cache(ctx), thumbnail->image);
    kui_thumbnail::Thumbnail* shown = thumbnail->shown;
    // A picture of no size (a layer format textures do not take) is not drawn.
    if (!shown || !(shown->flags & kui_thumbnail::Thumbnail_Flag::Ready) || !shown->picture.texture ||
        shown->picture.width <= 0 || shown->picture.height <= 0)
        return nullptr;
    apply_grid(thumbnail, &shown->picture);
    return &shown->picture;
}

// Render nodes that can capture a thumbnail: flipbooks with a mapping row.
std::vector<nodes::Node_Render*> eligible_render_nodes(Project* p) {
    std::vector<graph::Node*> all;
    if (p && p->graph) graph::collect_render_nodes(p->graph, &all);
    std::vector<nodes::Node_Render*> out;
    for (graph::Node* n : all) {
        nodes::Node_Render* r = graph::node_data<nodes::Node_Render>(n);
        if (r && r->export_mode == nodes::Export_Image_Mode::Flipbook && !r->rows.empty()) out.push_back(r);
    }
    return out;
}

// A dropdown whose chosen index lives under its own id, kept within range.
int chosen_index(kui::Context* ctx, std::string_view label, std::span<const std::string_view> items) {
    const kui::Id id = kui::get_id(ctx, std::string(label) + "#index");
    const kui::Basic stored = kui::get_state(ctx, id, kui::Basic(int64_t(0)));
    int index = std::holds_alternative<int64_t>(stored) ? int(std::get<int64_t>(stored)) : 0;
    index = std::clamp(index, 0, std::max(0, int(items.size()) - 1));
    kui::dropdown(ctx, label, &index, items, Unit(0), WF::Clickable | WF::Square_Corners);
    index = std::clamp(index, 0, std::max(0, int(items.size()) - 1));
    kui::set_state(ctx, id, kui::Basic(int64_t(index)));
    return index;
}

// The file goes to the thumbnail cache, uncached: it reads and decodes it on
// the pool and makes its texture; the project owns the result.
void import_thumbnail(const std::string& path) {
    Project* p = app().current;
    if (!p || !app().ui) return;
    auto t = std::make_unique<Thumbnail>();
    t->shown = kui_thumbnail::file(thumbnail_cache(app().ui), path, false);
    std::vector<graph::Node*> renders;
    if (p->graph) graph::collect_render_nodes(p->graph, &renders);
    if (!renders.empty()) {
        const nodes::Node_Render* r = graph::node_data<nodes::Node_Render>(renders.front());
        t->columns = std::max<i64>(1, i64(std::trunc(double(r->sizes.flipbook_col_row[0]))));
        t->rows = std::max<i64>(1, i64(std::trunc(double(r->sizes.flipbook_col_row[1]))));
        t->frame_count = t->columns * t->rows;
        // Chosen by the user: the automatic thumbnail leaves it.
        t->animated = true;
        if (t->shown) t->shown->flags |= kui_thumbnail::Thumbnail_Flag::User_Set;
    }
    p->thumbnail = std::move(t);
    mark_project_changed(p);
}

void label_row(kui::Context* ctx, std::string_view label) {
    kui::layout_row(ctx, {Unit(0), Unit(260)}, {Unit(Size_Id::Height)}, true);
    kui::label_with_divider(ctx, label, {});
}

}  // namespace

std::array<int32_t, 2> thumbnail_preview_size(const Thumbnail* thumbnail, std::array<int32_t, 2> pixels) {
    if (!thumbnail) return {128, 128};
    const double aspect = (double(pixels[0]) / double(std::max<i64>(1, thumbnail->columns))) /
                          (double(pixels[1]) / double(std::max<i64>(1, thumbnail->rows)));
    int32_t w = 128, h = 128;
    if (aspect < 1)
        w = int32_t(128 * aspect);
    else if (aspect > 1)
        h = int32_t(128 / aspect);
    return {std::max(w, 1), std::max(h, 1)};
}

void clear_project_thumbnail(void*, int64_t button, kui::Context*) {
    if (button != 0 || !app().current) return;
    app().current->thumbnail.reset();
    mark_project_changed(app().current);
}

void ui_project_settings_thumbnail(kui::Context* ctx) {
    Project* p = app().current;
    if (!p) return;
    const kui::Style& st = ctx->style;
    kui::layout_row(ctx, {Unit(0)}, {Unit(0)}, true);
    kui::layout_push_rect(ctx, kui::layout_next(ctx));
    kui::push_color(ctx, Color_Id::Background, st.color(Color_Id::Background3));
    kui::begin_panel(ctx, "#thumbnail_settings", WF::Square_Corners);
    kui::pop_color(ctx);
    Thumbnail* thumbnail = p->thumbnail.get();
    const kui_atlas::Picture* picture = preview_picture(ctx, thumbnail);

    // Preview.
    const std::array<int32_t, 2> size = thumbnail_preview_size(
        thumbnail, picture ? std::array<int32_t, 2>{picture->width, picture->height} : std::array<int32_t, 2>{0, 0});
    kui::layout_row(ctx, {Unit(0), Unit(260)}, {Unit(size[1])}, true);
    const kui::Rect label = kui::layout_next(ctx);
    kui::layout_push_rect(ctx, {label.x, label.y, label.w, st.size(Size_Id::Height)});
    kui::label_with_divider(ctx, "Preview", {});
    kui::begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
    kui::layout_row(ctx, {Unit(size[0])}, {Unit(size[1])}, true);
    const kui::Rect cell = kui::layout_next(ctx);
    if (picture) {
        // Played from the start of the clock (phase 0), clipped to the cell.
        kui::push_clip_rect(ctx, cell, true, 0);
        kui_thumbnail::current_frame_index(ctx->atlas, ctx, cell, *picture, 0);
        kui::pop_clip_rect(ctx);
        const int32_t side = std::max<int32_t>(1, int32_t(std::lround(16 * st.scale)));
        kui::layout_push_rect(ctx, {cell.x + cell.w + st.size(Size_Id::Spacing_X), cell.y, side, side});
        if (pressed(
                kui::button(ctx, "###delete", "delete",
                            WF::Clickable | WF::No_Background | WF::No_Highlight | WF::Align_Center | WF::No_Truncate)))
            show_dialog("Clear Thumbnail", "Clear Thumbnail", "Are you sure you want to clear the thumbnail?",
                        "popup_warning", {"Clear", "Dismiss"}, clear_project_thumbnail);
        if (ctx->last_id != 0 && ctx->hover_id == ctx->last_id) kui::tooltip(ctx, "Clear Thumbnail", "", false, false);
    } else {
        kui::layout_push_rect(ctx, cell);
        kui::push_color(ctx, Color_Id::Widget, {0, 0, 0, 0});
        kui::button(ctx, "No Thumbnail", "", WF::Align_Center | WF::Display_Only);
        kui::pop_color(ctx);
        kui::draw_rect_rounded_outline(ctx, cell, st.color(Color_Id::Dimmer), st.size(Size_Id::Corner_Radius),
                                       kui_renderer::All_Corners);
    }
    kui::pop_layout(ctx);
    if (thumbnail) {
        kui::layout_row(ctx, {Unit(0), Unit(260)}, {}, true);
        kui::layout_next(ctx);
        kui::text_wrapped(ctx, "Note: The project needs to be saved to commit the current thumbnail.", Font_Id::Font);
    }

    // Capture.
    const std::vector<nodes::Node_Render*> renders = eligible_render_nodes(p);
    if (renders.empty()) {
        kui::layout_row(ctx, {Unit(0), Unit(260)}, {}, true);
        kui::label_with_divider(ctx, "Capture", {});
        kui::text_wrapped(ctx,
                          "There are no Render nodes that can be used to capture a thumbnail. Make sure there is a "
                          "Render node with at least one mapping and Export Mode set to Flipbook.",
                          Font_Id::Font);
    } else {
        label_row(ctx, "Capture");
        kui::begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
        kui::layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Height)}, true);
        kui::layout_split_columns(ctx, 2);
        std::vector<std::string> names;
        for (nodes::Node_Render* r : renders)
            names.push_back(!r->node.label.empty() ? r->node.label
                                                   : std::string(r->node.info ? r->node.info->label : ""));
        const std::vector<std::string_view> node_items(names.begin(), names.end());
        const int node_index = chosen_index(ctx, "Render Nodes", node_items);
        nodes::Node_Render* chosen = renders[size_t(node_index)];
        std::vector<std::string> rows;
        for (const auto& row : chosen->rows) rows.push_back(row->dst.name.empty() ? "Unnamed" : row->dst.name);
        const std::vector<std::string_view> row_items(rows.begin(), rows.end());
        const int row_index = chosen_index(ctx, "Render Rows", row_items);
        kui::pop_clip_rect(ctx);
        kui::pop_layout(ctx);
        kui::layout_row(ctx, {Unit(0), Unit(260)}, {Unit(Size_Id::Height)}, true);
        kui::layout_next(ctx);
        if (pressed(kui::button(ctx, "Capture", "", WF::Clickable | WF::Align_Center)))
            export_init_thumbnail(ctx->current_time, chosen, row_index, false);
    }

    // Import File.
    label_row(ctx, "Import File");
    if (pressed(kui::button(ctx, "Import", "", WF::Clickable | WF::Align_Center))) {
        File_Dialog_Request r;
        r.title = "Open Thumbnail";
        r.directory = ".";
        r.filters = {{"PNG Files", "png"}};
        ask_for_file(r, import_thumbnail);
    }
    // A file chosen at once (or a capture) replaced the thumbnail this frame
    // began with: its rows are drawn from the next frame on.
    if (p->thumbnail.get() != thumbnail) thumbnail = nullptr;

    // The grid, the frame count and the frame rate.
    if (thumbnail && picture) {
        label_row(ctx, "Columns / Rows");
        kui::begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
        kui::layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Height)}, true);
        kui::layout_split_columns(ctx, 2);
        const bool columns =
            settings_int_field(ctx, "Columns", &thumbnail->columns, 1, 256, "columns") & kui::Interaction_Bit::Changed;
        const bool rows =
            settings_int_field(ctx, "Rows", &thumbnail->rows, 1, 256, "rows") & kui::Interaction_Bit::Changed;
        if (columns || rows) thumbnail->frame_count = thumbnail->columns * thumbnail->rows;
        kui::pop_clip_rect(ctx);
        kui::pop_layout(ctx);
    }
    if (thumbnail && thumbnail->columns * thumbnail->rows >= 2) {
        const i64 cells = thumbnail->columns * thumbnail->rows;
        label_row(ctx, "Frame Count");
        kui::begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
        kui::push_size(ctx, Size_Id::Spacing_X, Unit(0));
        kui::layout_row(ctx, {Unit(0), Unit(80)}, {Unit(Size_Id::Height)}, true);
        settings_int_field(ctx, "Frame Count", &thumbnail->frame_count, 1, cells, "frames");
        kui::draw_text_in_rect(ctx, kui::layout_next(ctx), "(max: " + std::to_string(cells) + ")",
                               st.color(Color_Id::Dimmer), Font_Id::Font, WF::Align_Center);
        kui::pop_size(ctx);
        kui::pop_layout(ctx);
        label_row(ctx, "Frame Rate");
        kui::slider(ctx, "Frame Rate", &thumbnail->frame_rate, 1, 60, 1,
                    kui_string_conversion::runtime_format_converter("%.0f", "fps"), 0);
    }
    kui::end_panel(ctx, 0);
}

}  // namespace cindrova2
