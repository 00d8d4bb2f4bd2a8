#pragma once
// The Render node: the render passes an image export produces (rows pairing a
// captured pass with an output layer, their channels linked many-to-one), the
// export mode, sizes, frame range and numbering, the output path template and
// file type, and the render-pass settings.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cindrova2/simulator/enums_render.h"
#include "graph/graph.h"
#include "graph/types.h"

namespace nodes {

using f64 = double;
using i64 = int64_t;

enum class Export_Image_Mode : uint8_t { Flipbook, Sequence };
enum class Exported_Image_File_Type : uint8_t { Png, Tga, Exr };
enum class EXR_Type : uint8_t { Single_Layer, Multi_Layer, Multi_Part };
BASE_REFLECT_DECLARE(Export_Image_Mode);
BASE_REFLECT_DECLARE(Exported_Image_File_Type);
BASE_REFLECT_DECLARE(EXR_Type);

struct Node_Export2_Image_Sizes {
    std::array<graph::Integer, 2> flipbook_col_row{};   // columns, rows
    graph::Image_Dimensions sprite_size;                // one image
    graph::Image_Dimensions flipbook_size;              // the whole flipbook
};
BASE_REFLECT_DECLARE(Node_Export2_Image_Sizes);

// The render-pass settings.
struct Node_Render_Common {
    cindrova_simulator::Blend_Mode blend_mode{};
    cindrova_simulator::Emissive_Alpha_Mode emissive_alpha_mode{};
    bool invert_render_alpha = false;
    bool invert_shapes_alpha = false;
    cindrova_simulator::Shape_Rendering_Mode shapes_rendering{};
    cindrova_simulator::Shape_Masking_Mode shapes_masking{};
    bool volume_occludes_particles = false;
    bool particles_occlude_volume = false;
    bool render_volume = false;
    bool render_particles = false;
};
struct Node_Render_Motion_Vector { f64 outer_blur_radius = 0, inner_blur_radius = 0; };
struct Node_Render_Temperature { f64 temperature_range_min = 0, temperature_range_max = 0; };
struct Node_Render_Smoke { f64 smoke_range_min_pc = 0, smoke_range_max_pc = 0; };
struct Node_Render_Flames { f64 flames_range_min_pc = 0, flames_range_max_pc = 0; };
struct Node_Render_Normal {
    f64 normal_global_att_pc = 0, normal_density_boost = 0, normal_intensity = 0;
    bool normal_normalize = false;
};
struct Node_Render_Derivative_Normal { f64 derivative_normal_low = 0, derivative_normal_med = 0, derivative_normal_high = 0; };
struct Node_Render_Depth { f64 depth_min = 0, depth_max = 0; };
struct Node_Render_Shapes_Shadow { bool shapes_cast_shadows = false, ground_receives_shadows = false; };
struct Node_Render_Shapes_Scattering { bool ground_receives_scattering = false; };
struct Node_Render_Six_Point {
    bool six_points_world_space = false;
    bool six_points_black_background = false;
    f64 six_points_density_boost = 0;
    f64 six_points_exposure = 0;
    f64 six_points_gamma = 0;
    f64 six_points_blacks = 0;
    f64 six_points_whites = 0;
    bool six_points_per_direction_params = false;
    f64 six_points_global_att_pc = 0;
    f64 six_points_global_att_pc_up = 0;
    f64 six_points_global_att_pc_dn = 0;
    f64 six_points_global_att_pc_rg = 0;
    f64 six_points_global_att_pc_lt = 0;
    f64 six_points_global_att_pc_bk = 0;
    f64 six_points_global_att_pc_fr = 0;
};
struct Node_Render_Settings {
    Node_Render_Common common;
    Node_Render_Motion_Vector motion_vector;
    Node_Render_Temperature temperature;
    Node_Render_Smoke smoke;
    Node_Render_Flames flames;
    Node_Render_Normal normal;
    Node_Render_Derivative_Normal derivative_normal;
    Node_Render_Depth depth;
    Node_Render_Shapes_Shadow shapes_shadow;
    Node_Render_Shapes_Scattering shapes_scattering;
    Node_Render_Six_Point six_point;
};
BASE_REFLECT_DECLARE(Node_Render_Common);
BASE_REFLECT_DECLARE(Node_Render_Motion_Vector);
BASE_REFLECT_DECLARE(Node_Render_Temperature);
BASE_REFLECT_DECLARE(Node_Render_Smoke);
BASE_REFLECT_DECLARE(Node_Render_Flames);
BASE_REFLECT_DECLARE(Node_Render_Normal);
BASE_REFLECT_DECLARE(Node_Render_Derivative_Normal);
BASE_REFLECT_DECLARE(Node_Render_Depth);
BASE_REFLECT_DECLARE(Node_Render_Shapes_Shadow);
BASE_REFLECT_DECLARE(Node_Render_Shapes_Scattering);
BASE_REFLECT_DECLARE(Node_Render_Six_Point);
BASE_REFLECT_DECLARE(Node_Render_Settings);

enum class Node_Render_Channel_Type : uint8_t { R, G, B, A };

// A channel's links to channels of the same node, stored on both sides: a
// source lists its destinations, a destination its one source.
struct Node_Render_Channel {
    std::vector<Node_Render_Channel*> links;
};

struct Node_Render_Source {
    cindrova_simulator::Capture_Type type = cindrova_simulator::Capture_Type::Render_Viewport;
    std::array<Node_Render_Channel, 4> channels;
    std::array<f64, 3> background_color{};
    bool hdr = false;
};

struct Node_Render_Destination {
    std::string name;
    std::array<Node_Render_Channel, 4> channels;
    i64 channel_count = 0;   // 1 to 4
};

struct Node_Render_Row {
    Node_Render_Source src;
    Node_Render_Destination dst;
};

struct Node_Render {
    graph::Node node;
    cindrova_simulator::Capture_Type preview_capture_type = cindrova_simulator::Capture_Type::Render_Viewport;
    Node_Export2_Image_Sizes cached_sizes;
    bool scale_to_fit = false;
    f64 display_scale_multiplier = 0;
    i64 export_preview_idx = 0;
    std::vector<std::unique_ptr<Node_Render_Row>> rows;   // owned, in order
    bool expanded = false;
    Export_Image_Mode export_mode = Export_Image_Mode::Flipbook;
    Node_Export2_Image_Sizes sizes;
    bool auto_frames = false;
    graph::Integer first_frame;
    graph::Integer unbounded_num_frames;
    graph::Integer stride_frames;
    graph::Integer numbering_offset;
    bool absolute_frames = false;
    std::string directory;
    std::string filename;
    Exported_Image_File_Type file_type = Exported_Image_File_Type::Png;
    EXR_Type exr_type = EXR_Type::Single_Layer;
    Node_Render_Settings render;
    bool ready_for_export = false;
    i64 num_exported_frames = 0;
};
BASE_REFLECT_DECLARE(Node_Render);

// Node operations.
void node_render_init(graph::Node* node);
void node_render_update(graph::Node* node);
void node_render_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result);
void node_render_read_metadata(graph::Node* node, graph::Metadata_Handler* handler);
void node_render_write_metadata(graph::Node* node, graph::Metadata_Handler* handler);

// Rows and channel links.
Node_Render_Row* node_render_add_row(Node_Render* render, cindrova_simulator::Capture_Type type, bool at_front);
void node_render_remove_row(Node_Render* render, Node_Render_Row* row);
// Links source to destination; the destination drops whatever source it had.
void node_render_link_channels(Node_Render_Channel* source, Node_Render_Channel* destination);
// Drops every link of the channel on both sides.
void node_render_unlink_channel(Node_Render_Channel* channel);
std::vector<std::string> node_render_render_parameter_names(Node_Render* render, cindrova_simulator::Capture_Type type,
                                                            bool first_six_point);
// The row index and channel index (0 to 3, source or destination) of a channel
// of the node; found false when the channel is none of the node's.
struct Channel_Indices {
    bool found = false;
    i64 row = 0;
    i64 channel = 0;
};
Channel_Indices node_render_channel_to_indices(const Node_Render* render, const Node_Render_Channel* channel);

// The capture types: display name and the names of the source channels (their
// count is the pass's source channel count; "" an unnamed colour channel).
std::string_view capture_type_display_name(cindrova_simulator::Capture_Type type);
i64 capture_type_source_channel_count(cindrova_simulator::Capture_Type type);
std::string_view capture_type_source_channel_name(cindrova_simulator::Capture_Type type, i64 channel);
constexpr i64 CAPTURE_TYPE_COUNT = 27;

// Width / height of one exported image: a flipbook cell or a sequence image.
f64 node_render_image_aspect(const Node_Render* render);

}  // namespace nodes
