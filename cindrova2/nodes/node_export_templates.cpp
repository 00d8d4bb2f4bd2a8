#include "cindrova2/nodes/node_export_templates.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cindrova2/nodes/node_import.h"
#include "cindrova2/nodes/node_render.h"
#include "cindrova2/nodes/node_traversal.h"
#include "graph/queries.h"

namespace nodes {

namespace {

int64_t rounded(double v) {
    if (!(v == v)) return 0;
    return int64_t(std::round(std::fmax(-4.0e18, std::fmin(v, 4.0e18))));
}

// Stands for a "#" of the template while the variables are expanded, so
// that only the template's own runs become frame numbers: a "#" in a
// variable's value (a project folder named "take#2") stays as it is.
constexpr char FRAME_MARK = '\x1f';

// Stands for the "_" that ends a safe name until the path is whole: where
// the template puts its own "_" right after it, the two are one separator.
constexpr char SEPARATOR_MARK = '\x1e';

// Marks the "#" characters of the template, folders and file name alike.
std::string mark_frame_runs(std::string path) {
    for (char& ch : path)
        if (ch == '#') ch = FRAME_MARK;
    return path;
}

void unmark_frame_runs(std::string* path) {
    for (char& ch : *path)
        if (ch == FRAME_MARK) ch = '#';
}

void resolve_separator_marks(std::string* path) {
    std::string out;
    out.reserve(path->size());
    for (size_t i = 0; i < path->size(); i++) {
        const char ch = (*path)[i];
        if (ch != SEPARATOR_MARK)
            out += ch;
        else if (i + 1 == path->size() || (*path)[i + 1] != '_')
            out += '_';
    }
    *path = std::move(out);
}

// Puts the frame number at the marked runs, or before the file name's last
// "." when there are none; the marks are gone afterwards.
void insert_frame_number_marked(std::string* path, int64_t frame) {
    const size_t slash = path->rfind('/');
    const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    char number[32];
    if (path->find(FRAME_MARK) != std::string::npos) {
        std::string out;
        for (size_t i = 0; i < path->size();) {
            if ((*path)[i] != FRAME_MARK) {
                out += (*path)[i++];
                continue;
            }
            size_t run = 0;
            while (i + run < path->size() && (*path)[i + run] == FRAME_MARK) run++;
            // Padded to the run's width, however long the run.
            std::snprintf(number, sizeof number, "%lld", (long long)frame);
            const size_t digits = std::strlen(number) - (frame < 0 ? 1 : 0);
            if (frame < 0) out += '-';
            if (digits < run) out.append(run - digits, '0');
            out += number + (frame < 0 ? 1 : 0);
            i += run;
        }
        *path = std::move(out);
        return;
    }
    const size_t dot = path->rfind('.');
    const size_t at = dot == std::string::npos || dot < name_start ? path->size() : dot;
    const bool underscore = at > 0 && (*path)[at - 1] == '_';
    std::snprintf(number, sizeof number, underscore ? "%lld" : "_%lld", (long long)frame);
    path->insert(at, number);
}

std::string label_value(std::string_view label) { return file_name_value(label); }

// The safe form of a name inside a file name. A name ending in a bracket or
// a stop ("Six Point 1 (TLR)") keeps its final "_", but beside the
// template's own separator it leaves no second one ("six_point_1_tlr_00000",
// not "six_point_1_tlr__00000").
std::string safe_value(std::string_view label) {
    std::string out = graph::safe_name(label);
    if (!out.empty() && out.back() == '_') out.back() = SEPARATOR_MARK;
    return out;
}

void add_node_variables(Template_Variables* table, const graph::Node* node) {
    const std::string_view label = node_display_label(node);
    table->push_back({"$(node)", label_value(label)});
    table->push_back({"$(safenode)", safe_value(label)});
}

std::string export_filename(graph::Node* node, int64_t frame, const Template_Variables& variables,
                            std::string_view extension) {
    const std::string* directory = node_field<std::string>(node, "directory");
    const std::string* filename = node_field<std::string>(node, "filename");
    const graph::Integer* offset = node_field<graph::Integer>(node, "numbering_offset");
    // A name that already ends in the extension ("output_#####.vdb", the
    // command line's own default) gets it once, not twice.
    std::string name = filename ? *filename : std::string();
    if (name.size() > extension.size() + 1 && name[name.size() - extension.size() - 1] == '.' &&
        std::equal(extension.begin(), extension.end(), name.end() - std::ptrdiff_t(extension.size()),
                   [](char a, char b) { return std::tolower((unsigned char)a) == std::tolower((unsigned char)b); }))
        name.resize(name.size() - extension.size() - 1);
    std::string path = mark_frame_runs((directory ? *directory : std::string()) + "/" + name + "." +
                                       std::string(extension));
    if (frame >= 0 && offset) frame += rounded(*offset);
    expand_variables(&path, variables);
    Template_Variables own;
    add_node_variables(&own, node);
    expand_variables(&path, own);
    resolve_separator_marks(&path);
    if (frame >= 0)
        insert_frame_number_marked(&path, frame);
    else
        unmark_frame_runs(&path);
    return path;
}

}  // namespace

std::string_view node_display_label(const graph::Node* node) {
    if (!node) return {};
    if (!node->label.empty()) return node->label;
    return node->info ? node->info->label : std::string_view();
}

bool expand_variables(std::string* text, const Template_Variables& table) {
    bool replaced = false;
    for (const Template_Variable& v : table) {
        if (v.key.empty()) continue;
        size_t at = 0;
        while ((at = text->find(v.key, at)) != std::string::npos) {
            text->replace(at, v.key.size(), v.value);
            at += v.value.size();
            replaced = true;
        }
    }
    return replaced;
}

void expand_variables_repeated(std::string* text, const Template_Variables& table) {
    for (int pass = 0; pass < 8; pass++)
        if (!expand_variables(text, table)) return;
}

void insert_frame_number(std::string* path, int64_t frame) {
    std::string marked = mark_frame_runs(*path);
    insert_frame_number_marked(&marked, frame);
    *path = std::move(marked);
}

std::string file_name_value(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char ch : value) {
        if (static_cast<unsigned char>(ch) < 0x20) continue;   // control bytes never reach a file name
        out += ch == '/' || ch == '\\' ? '_' : ch;
    }
    // "." and ".." name folders: a value made only of dots, and every run of
    // two or more dots inside one, become underscores.
    const bool only_dots = !out.empty() && out.find_first_not_of('.') == std::string::npos;
    for (size_t i = 0; i < out.size();) {
        size_t run = 0;
        while (i + run < out.size() && out[i + run] == '.') run++;
        if (run >= 2 || (run == 1 && only_dots))
            for (size_t k = 0; k < run; k++) out[i + k] = '_';
        i += run ? run : 1;
    }
    return out;
}

std::string node_render_get_filename(Node_Render* d, const std::string* layer_name, int64_t frame,
                                     const Template_Variables& variables) {
    std::string extension(base::enum_value_name(base::type_of<Exported_Image_File_Type>(), int64_t(d->file_type)));
    for (char& ch : extension) ch = char(std::tolower((unsigned char)ch));
    std::string path = mark_frame_runs(d->directory + "/" + d->filename + "." + extension);
    if (frame >= 0) frame += rounded(d->numbering_offset);
    if (layer_name) {
        Template_Variables own;
        own.push_back({"$(name)", label_value(*layer_name)});
        own.push_back({"$(safename)", safe_value(*layer_name)});
        add_node_variables(&own, &d->node);
        if (d->export_mode == Export_Image_Mode::Flipbook) {
            char colrow[64];
            std::snprintf(colrow, sizeof colrow, "%lldx%lld", (long long)rounded(d->sizes.flipbook_col_row[0]),
                          (long long)rounded(d->sizes.flipbook_col_row[1]));
            own.push_back({"$(colrow)", colrow});
        }
        if (graph::Node* camera = find_upstream_camera_node(&d->node)) {
            const std::string_view label = node_display_label(camera);
            own.push_back({"$(camera)", label_value(label)});
            own.push_back({"$(safecamera)", safe_value(label)});
        }
        expand_variables_repeated(&path, own);
    }
    expand_variables_repeated(&path, variables);
    resolve_separator_marks(&path);
    if (d->export_mode == Export_Image_Mode::Sequence)
        insert_frame_number_marked(&path, frame);
    else
        unmark_frame_runs(&path);
    return path;
}

std::string node_export_particles_get_filename(graph::Node* node, int64_t frame, const Template_Variables& variables) {
    return export_filename(node, frame, variables, "abc");
}

std::string node_export_vdb_get_filename(graph::Node* node, int64_t frame, const Template_Variables& variables) {
    return export_filename(node, frame, variables, "vdb");
}

}  // namespace nodes
