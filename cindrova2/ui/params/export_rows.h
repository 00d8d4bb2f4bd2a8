#pragma once
// The exporters' file-path and export-now rows, and the pieces of them that
// are worth checking on their own.
#include <string>
#include <string_view>
#include <vector>

#include "graph/graph.h"
#include "kui/kui.h"
#include "kui/textbox.h"

namespace nodes {
struct Node_Render;
enum class Exported_Image_File_Type : uint8_t;
enum class EXR_Type : uint8_t;
}  // namespace nodes

namespace cindrova2 {

// Today's UTC date as "2026-12-19" with the separator.
std::string parameters_export_date_string(std::string_view separator);
// The variables the directory and file-name boxes offer for the node; the
// texts live in the store.
std::vector<kui::Textbox_Template> export_directory_templates(graph::Node* node, std::vector<std::string>& store);
std::vector<kui::Textbox_Template> export_filename_templates(graph::Node* node, std::vector<std::string>& store);
// A Render node's file name follows its file types while it is the default
// of the old ones.
std::string_view default_render_filename(nodes::Exported_Image_File_Type type, nodes::EXR_Type exr);
void set_render_file_types(nodes::Node_Render* render, nodes::Exported_Image_File_Type type, nodes::EXR_Type exr);
// The last path element of the node's file of frame 1; empty when none is shown.
std::string export_example_filename(graph::Node* node);
// The folder of the node's frame-0 file, and that folder made absolute and clean.
std::string export_folder_path(graph::Node* node);
std::string absolute_folder(std::string_view path);
// Shows a folder in the desktop's file browser.
void open_folder_in_explorer(std::string_view path);

void ui_parameters_export_filepath(kui::Context* ctx, graph::Node* node);
// True in the frame "Export Now" was pressed (only with a directory and a file name).
bool ui_parameters_export_now(kui::Context* ctx, graph::Node* node);

}  // namespace cindrova2
