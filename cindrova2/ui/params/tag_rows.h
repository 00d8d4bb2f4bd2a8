#pragma once
// The widgets of the node kinds' tags, each drawn for one node into the
// current layout after the tag table's label row (when it has one). The
// table itself is in ui_parameters_param_tag.cpp.
#include <array>
#include <memory_resource>
#include <string>
#include <vector>
#include <string_view>

#include "kui/graph/parameters/parameters.h"
#include "kui/kui.h"

namespace cindrova2::tag_rows {

namespace kgp = kui_graph_parameters;
#define CINDROVA_TAG_ROW(name) void name(kui::Context* ctx, kgp::Parameters_Context* params, graph::Node* node)

// Simulation (simulation_rows.cpp).
CINDROVA_TAG_ROW(simulation_current_size);
CINDROVA_TAG_ROW(simulation_apply_new_resolution);
CINDROVA_TAG_ROW(simulation_loop_bounds);
CINDROVA_TAG_ROW(simulation_projection_quality);

// Exporters: Render, Export: VDB, Export: Particles (export_rows.cpp).
CINDROVA_TAG_ROW(export_filepath);
CINDROVA_TAG_ROW(export_now);

// Render (render_rows.cpp).
CINDROVA_TAG_ROW(render_capture_types);
CINDROVA_TAG_ROW(flipbook_grid_editor);

// Camera and Import (scene_rows.cpp).
CINDROVA_TAG_ROW(camera_activate_and_copy);
CINDROVA_TAG_ROW(camera_use);
CINDROVA_TAG_ROW(camera_resolution_from_backplate);
CINDROVA_TAG_ROW(camera_backplate_file);
CINDROVA_TAG_ROW(import_file);
CINDROVA_TAG_ROW(import_animations);
CINDROVA_TAG_ROW(import_playback_info);
CINDROVA_TAG_ROW(import_control);
CINDROVA_TAG_ROW(import_mask);
CINDROVA_TAG_ROW(import_scale_and_pivot);
CINDROVA_TAG_ROW(vector_field_stats);
CINDROVA_TAG_ROW(vector_field_file);

// Modulators, colours, previews and histograms (preview_rows.cpp).
CINDROVA_TAG_ROW(subgraph_parameters);
CINDROVA_TAG_ROW(modulator_output);
CINDROVA_TAG_ROW(midi_learn_buttons);
CINDROVA_TAG_ROW(no_midi_warning);
CINDROVA_TAG_ROW(midi_last_message);
CINDROVA_TAG_ROW(oscillator_custom_waveform);
CINDROVA_TAG_ROW(envelope_preview);
CINDROVA_TAG_ROW(color_preview);
CINDROVA_TAG_ROW(gradient_preview);
CINDROVA_TAG_ROW(color_gradient);
CINDROVA_TAG_ROW(noise_force_preview);
CINDROVA_TAG_ROW(noise_shape_preview);
CINDROVA_TAG_ROW(volume_noise_preview);
CINDROVA_TAG_ROW(particles_life_curve);
CINDROVA_TAG_ROW(histogram_row);
CINDROVA_TAG_ROW(shading_color_ramp);

#undef CINDROVA_TAG_ROW

// The tag that is being drawn (the id scope of the row is the tag's).
std::string_view current_tag();
void set_current_tag(std::string_view tag);

}  // namespace cindrova2::tag_rows

namespace kam {
struct Context;
}
namespace nodes {
struct Node_Force_Vector_Field;
}
namespace graph {
struct Node_Adsr;
}

namespace cindrova2 {

// The envelope preview: 512 samples in [-1, 1] over max(attack + decay +
// 0.5 + release, 3) seconds (that span to `total_seconds`), the sustain held
// for half a second; and the playhead's seconds from the start, -1 while the
// envelope is idle.
std::pmr::vector<double> envelope_preview_samples(const graph::Node_Adsr& envelope, double* total_seconds,
                                                  std::pmr::memory_resource* allocator);
double envelope_preview_playhead(const graph::Node_Adsr& envelope);
// A colour of four components in [0, 1] as bytes (each times 255, truncated,
// its low eight bits).
kui_renderer::Color color_preview_color(const std::array<double, 4>& color);

// Reads the node's FGA file into its vectors, grid size, bounds and hash;
// a file that cannot be read (or no file) leaves the field empty, with no
// file name and a grid of 1 x 1 x 1.
bool read_vector_field_file(kam::Context* assets, nodes::Node_Force_Vector_Field* vf);

// The components of a modulator's output something takes: the most any
// parameter its first output drives has, 3 for a pin that is no parameter's.
int64_t modulator_component_count(graph::Node* node);
// A normalised modulation bound as a value of a parameter with the bounds and
// response exponent (a range across zero keeps zero at -lo / (hi - lo)), and back.
double modulation_value(double x, double lo, double hi, double exponent);
double modulation_normalized(double value, double lo, double hi, double exponent);

}  // namespace cindrova2
