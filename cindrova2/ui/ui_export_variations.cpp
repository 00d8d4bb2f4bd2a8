// The "Export Variations" window: the variation exporter's settings (count,
// first-variation randomisation, project copies), the export nodes a run
// takes, the first problem that keeps the run from starting, and the start.
#include <algorithm>
#include <cmath>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "base/log.h"
#include "cindrova2/app/app.h"
#include "cindrova2/project/project.h"
#include "cindrova2/ui/ui_export.h"
#include "cindrova2/ui/ui_internal.h"
#include "kio/dialog.h"
#include "kio/kio.h"
#include "kui/draw.h"
#include "kui/labels.h"
#include "kui/number_field.h"
#include "kui/textbox.h"
#include "kui/widgets.h"
#include "kui/windows.h"
#include "variation_exporter/variation_exporter.h"

namespace cindrova2 {

namespace {

using namespace ui_names;

kui::Int_Parse_Result parse_count(std::string_view text, void*) {
    int64_t v = 0;
    size_t i = 0;
    bool negative = false;
    while (i < text.size() && text[i] == ' ') i++;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    const size_t digits = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++)
        v = std::min<int64_t>(v * 10 + (text[i] - '0'), 1'000'000'000);
    return {__int128(negative ? -v : v), i > digits};
}

std::string node_name(graph::Node* n) {
    if (!n->label.empty()) return n->label;
    return n->info ? std::string(n->info->label) : std::string();
}

std::string today_text() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    return base::format("%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// The template variables of both path boxes with their example values.
std::vector<kui::Textbox_Template> path_templates(std::vector<std::string>* examples) {
    const Project* p = app().current;
    examples->clear();
    examples->push_back(get_project_short_name(p));
    std::string dir = ".";
    if (p && !p->path.empty()) {
        const size_t slash = p->path.find_last_of('/');
        dir = slash == std::string::npos ? "." : p->path.substr(0, slash);
    }
    examples->push_back(dir);
    examples->push_back(today_text());
    examples->push_back("1, 2, 3, 4");
    return {{"$(project)", "", (*examples)[0]},
            {"$(projectdir)", "", (*examples)[1]},
            {"$(date)", "", (*examples)[2]},
            {"$(variation)", "", (*examples)[3]}};
}

void labelled(kui::Context* ctx, std::string_view label) { kui::label_with_divider(ctx, label, {}); }

void exclude(Variation_Export_Config& c, uint64_t id, bool included) {
    auto it = std::find(c.excluded_nodes.begin(), c.excluded_nodes.end(), id);
    if (included && it != c.excluded_nodes.end()) c.excluded_nodes.erase(it);
    if (!included && it == c.excluded_nodes.end()) c.excluded_nodes.push_back(id);
}

}  // namespace

void ui_export_variations_window(kui::Context* ctx) {
    static std::vector<std::string> examples;
    const std::vector<kui::Textbox_Template> templates = path_templates(&examples);
    constexpr kui::Widget_Flags options = WF::Large_Radius | WF::Auto_Size | WF::No_Create;
    if (!kui::begin_window(ctx, "Export Variations", {}, options)) return;
    const kui::Style& st = ctx->style;
    Variation_Export_Config& c = app().variation;
    {
        const kui::Rect body = ctx->layout_stack.back().body;
        const int32_t bottom = kui::unit_to_pixels(ctx, Unit(78));
        kui::draw_rect(ctx, {body.x, body.y, body.w, std::max(0, body.h - bottom)}, st.color(Color_Id::Background3));
    }
    constexpr int32_t column_w = 650;
    const std::vector<Unit> columns = {Unit(190), Unit(230), Unit(66)};
    const std::vector<Unit> row_h = {Unit(Size_Id::Height)};

    // Number of variations.
    kui::layout_row(ctx, columns, row_h, true);
    labelled(ctx, "Number of variations");
    __int128 count = std::clamp<int64_t>(c.total_variations, 1, 100000);
    kui::number_textbox_raw_int(ctx, "#variation_count", &count, 1, 100000, kui::format_int_decimal, parse_count,
                                nullptr, 0);
    c.total_variations = std::clamp<int64_t>(int64_t(count), 1, 100000);
    {
        const kui::Rect cell = kui::layout_next(ctx);
        kui::layout_push_rect(ctx, cell);
        kui::begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
        kui::layout_row(ctx, {Unit(-cell.w / 2), Unit(0)}, {Unit(0)}, true);
        // Inert at one variation.
        const kui::Widget_Flags fewer = WF::Align_Center | (c.total_variations <= 1 ? WF::Display_Only : 0);
        if (pressed(kui::button(ctx, "###fewer_variations", "step_minus", fewer)) && c.total_variations > 1)
            c.total_variations -= 1;
        if (pressed(kui::button(ctx, "###more_variations", "step_plus", WF::Align_Center)) &&
            c.total_variations < 100000)
            c.total_variations += 1;
        kui::pop_layout(ctx);
    }
    kui::layout_row(ctx, columns, row_h, true);
    labelled(ctx, "Randomize first variation");
    kui::checkbox(ctx, "###randomize_first", &c.randomize_first, "", {}, 0);
    kui::layout_next(ctx);
    // The gap is as wide as the content's one column: the window takes its
    // width from it, and the rows that fill take the rest of it.
    kui::layout_row(ctx, {Unit(column_w)}, {Unit(10)}, true);
    kui::layout_next(ctx);
    kui::layout_row(ctx, columns, row_h, true);
    labelled(ctx, "Save project copies");
    kui::checkbox(ctx, "###save_project_copies", &c.save_project_copies, "", {}, 0);
    kui::layout_next(ctx);
    if (c.save_project_copies) {
        kui::layout_row(ctx, {Unit(190), Unit(0)}, {Unit(Size_Id::Height)}, true);
        {
            const kui::Rect cell = kui::layout_next(ctx);
            kui::layout_push_rect(ctx, cell);
            kui::begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
            kui::layout_row(ctx, {Unit(0), Unit(24)}, {Unit(0)}, true);
            labelled(ctx, "Directory");
            if (pressed(kui::button(ctx, "###copy_directory", "open_finder", WF::Align_Center)) && app().kio) {
                const kio::Dialog_Result r =
                    kio::open_folder_dialog(app().kio, "Open directory", c.project_copy_directory);
                if (r.ok) c.project_copy_directory = r.path;
            }
            kui::pop_layout(ctx);
        }
        kui::textbox_with_templates(ctx, &c.project_copy_directory, "", templates);
        // The extension chip is as wide as its text and twice the padding.
        const std::string extension = "." + variation_exporter::state().project_extension;
        const int32_t chip_w = kui::text_width(extension, st.font(Font_Id::Font)) + 2 * st.size(Size_Id::Padding_X);
        kui::layout_row(ctx, {Unit(190), Unit(0), Unit(-chip_w)}, {Unit(Size_Id::Height)}, true);
        kui::draw_text_in_rect(ctx, kui::layout_next(ctx), "Filename", st.color(Color_Id::Text_Dim), Font_Id::Font, 0);
        kui::textbox_with_templates(ctx, &c.project_copy_filename, "", templates);
        const kui::Rect chip = kui::layout_next(ctx);
        kui::draw_rect_rounded_outline(ctx, chip, st.color(Color_Id::Dimmer), st.size(Size_Id::Corner_Radius),
                                       kui_renderer::All_Corners);
        kui::draw_text_in_rect(ctx, chip, extension, st.color(Color_Id::Text_Dim), Font_Id::Font, WF::Align_Center);
    }
    kui::layout_row(ctx, {Unit(0)}, {Unit(10)}, true);
    kui::layout_next(ctx);

    // Nodes to export.
    kui::layout_row(ctx, {Unit(190), Unit(0)}, {Unit(200)}, true);
    {
        const kui::Rect label = kui::layout_next(ctx);
        kui::layout_push_rect(ctx, {label.x, label.y, label.w, kui::unit_to_pixels(ctx, Unit(Size_Id::Height))});
        labelled(ctx, "Nodes to export");
        const kui::Rect list = kui::layout_next(ctx);
        kui::layout_push_rect(ctx, list);
        kui::push_size(ctx, Size_Id::Spacing_Y, Unit(0));
        kui::push_size(ctx, Size_Id::Content_Padding_X, Unit(8));
        kui::push_size(ctx, Size_Id::Content_Padding_Y, Unit(0));
        kui::begin_panel(ctx, "#nodes_to_export", 0);
        kui::pop_size(ctx);
        kui::pop_size(ctx);
        graph::Context* g = app().current ? app().current->graph : nullptr;
        int row = 0;
        if (g)
            for (graph::Node* n : g->nodes) {
                if (!n->info || !n->info->exporter) continue;
                kui::layout_row(ctx, {Unit(0)}, {Unit(26)}, true);
                const kui::Rect r = kui::layout_next(ctx);
                if (row++ % 2 == 0) kui::draw_rect(ctx, r, st.color(Color_Id::Background2));
                kui::layout_push_rect(ctx, r);
                kui::push_id_ptr(ctx, reinterpret_cast<const void*>(uintptr_t(n->id)));
                bool included =
                    std::find(c.excluded_nodes.begin(), c.excluded_nodes.end(), n->id) == c.excluded_nodes.end();
                if (kui::checkbox(ctx, node_name(n), &included, "", {}, 0) & kui::Interaction_Bit::Changed)
                    exclude(c, n->id, included);
                kui::pop_id(ctx);
            }
        kui::end_panel(ctx, 0);
        kui::pop_size(ctx);
        kui::draw_rect_rounded_outline(ctx, list, st.color(Color_Id::Divider), st.size(Size_Id::Corner_Radius),
                                       kui_renderer::All_Corners);
    }
    kui::layout_row(ctx, {Unit(0)}, {Unit(40)}, true);
    kui::layout_next(ctx);

    // The problem, Cancel and the start.
    // A message longer than its cell (a node's name and the missing
    // variable) wraps onto as many lines as it needs; the row grows with it.
    const std::string problem = variation_exporter::validation_message(node_name);
    kui_renderer::Font* font = st.font(Font_Id::Font);
    const int32_t icon = kui::unit_to_pixels(ctx, Unit(16));
    const int32_t gap = kui::unit_to_pixels(ctx, Unit(4));
    const int32_t pad = st.size(Size_Id::Padding_X);
    // The window is as wide as the column (the first frame after it opens
    // has no width yet).
    const int32_t content_w = std::max(kui::unit_to_pixels(ctx, Unit(column_w)), ctx->layout_stack.back().body.w);
    const int32_t message_w = content_w - kui::unit_to_pixels(ctx, Unit(68)) - kui::unit_to_pixels(ctx, Unit(119)) -
                              2 * st.size(Size_Id::Spacing_X) - icon - gap - 2 * pad;
    const std::vector<std::string_view> lines =
        problem.empty() || !font ? std::vector<std::string_view>{} : kui::format_to_lines(problem, font, message_w);
    const int32_t line_h = font ? int32_t(std::trunc(font->character_height * st.line_height)) : 0;
    const int32_t message_h = std::max(kui::unit_to_pixels(ctx, Unit(30)), int32_t(lines.size()) * line_h);
    kui::layout_row(ctx, {Unit(0), Unit(68), Unit(119)}, {Unit(-message_h)}, true);
    const kui::Rect message = kui::layout_next(ctx);
    if (!problem.empty()) {
        kui::draw_icon(ctx, 0, {message.x, message.y + (message.h - icon) / 2, icon, icon}, "attention_color", 0);
        const int32_t top = message.y + (message.h - int32_t(lines.size()) * line_h) / 2;
        for (size_t i = 0; i < lines.size(); i++) {
            std::string_view line = lines[i];
            while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
            kui::draw_text_in_rect(
                ctx, {message.x + icon + gap, top + int32_t(i) * line_h, std::max(0, message.w - icon - gap), line_h},
                line, st.color(Color_Id::Attention), Font_Id::Font, WF::No_Truncate);
        }
    }
    bool close = false;
    kui::push_color(ctx, Color_Id::Widget, {0, 0, 0, 0});
    if (pressed(kui::button(ctx, "Cancel", "", WF::Align_Center))) close = true;
    kui::draw_rect_rounded_outline(ctx, ctx->last_rect, st.color(Color_Id::Dimmer), st.size(Size_Id::Corner_Radius),
                                   kui_renderer::All_Corners);
    kui::pop_color(ctx);
    const bool blocked = !problem.empty();
    if (pressed(
            kui::accent_button(ctx, "Export Variations", "", WF::Align_Center | (blocked ? WF::Display_Only : 0))) &&
        !blocked) {
        log_info("Variation export of %d variation(s) started", int(c.total_variations));
        if (variation_exporter::start()) close = true;
    }
    if (close) kui::current_window(ctx)->open = false;
    kui::end_window(ctx);
}

}  // namespace cindrova2
