#pragma once
// File names of the exporters: "directory/filename.extension", where the file
// name is a template with placeholders ("$(node)", "$(safename)", ...) and
// runs of "#" standing for the zero-padded frame number.
#include <string>
#include <string_view>
#include <vector>

#include "graph/graph.h"

namespace nodes {

struct Node_Render;

// A placeholder (with its "$(" and ")") and its replacement.
struct Template_Variable {
    std::string key;
    std::string value;
};
using Template_Variables = std::vector<Template_Variable>;

// One pass: every key of the table found in the text is replaced at all its
// occurrences, the keys taken in the table's order. Answers whether anything
// was replaced.
bool expand_variables(std::string* text, const Template_Variables& table);
// Passes until one replaces nothing, at most 8 (values may nest placeholders).
void expand_variables_repeated(std::string* text, const Template_Variables& table);

// Puts the frame number into the path: every run of "#", in its folders and
// its file name alike, becomes the number padded with zeros to the run's
// length; with no "#", the number goes before the file name's last "."
// (after a "_", added unless one is there).
void insert_frame_number(std::string* path, int64_t frame);

// A substituted value as part of a file name: "/" and "\\" become "_",
// control bytes go, and dots that would name a folder ("..", a value of
// only dots) become "_", so no value leads out of the export folder.
std::string file_name_value(std::string_view value);

// The path of the file a Render node writes for a layer and a frame. Without a
// layer name none of the node's own placeholders is filled. Frame numbers are
// put in only in Sequence mode.
std::string node_render_get_filename(Node_Render* render, const std::string* layer_name, int64_t frame,
                                     const Template_Variables& variables);
// The paths of the particle and volume exporters (records with `directory`,
// `filename` and `numbering_offset`); a negative frame gets no number.
std::string node_export_particles_get_filename(graph::Node* node, int64_t frame, const Template_Variables& variables);
std::string node_export_vdb_get_filename(graph::Node* node, int64_t frame, const Template_Variables& variables);

// The node's label, or its kind's when it has none.
std::string_view node_display_label(const graph::Node* node);

}  // namespace nodes
