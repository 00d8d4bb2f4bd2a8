#pragma once
// Exports: the single running export (its Render nodes, one export group per
// Render node with the output images and the GPU captures that feed them),
// export start and its checks, the per-frame export driver, the GPU capture
// with its three-frame asynchronous read-back ring, the image writers,
// cancel, the post-export command and the thumbnail export.
//
// Everything runs on the main thread, which owns the GL context, except the
// tile conversions of a read-back (worker pool) and the file writes (asset
// requests on the worker pool).
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cindrova2/nodes/node_export_templates.h"
#include "cindrova2/simulator/records.h"
#include "cindrova2/simulator/textures.h"
#include "graph/graph.h"

namespace kam {
struct Context;
struct Resource;
struct Volume;
}  // namespace kam
namespace nodes {
struct Node_Render;
struct Node_Render_Destination;
struct Node_Camera;
}  // namespace nodes
namespace cindrova_simulator {
struct Context;
}

namespace cindrova2 {

// ---- Records -----------------------------------------------------------------

// Pixel bytes of an export image, 16-byte aligned, zero-filled when made.
struct Aligned_Free {
    void operator()(uint8_t* p) const;
};
using Pixel_Buffer = std::unique_ptr<uint8_t[], Aligned_Free>;

// One output file per exported frame, or one flipbook sheet.
struct Export_Image {
    uint32_t width = 0, height = 0;   // the whole output image
    int bytes_per_pixel = 0;          // channel_count x (2 for a half-float group, else 1)
    Pixel_Buffer pixels;              // width x height x bytes_per_pixel; null when that is 0
    uint64_t byte_size = 0;
    nodes::Node_Render_Destination* destination = nullptr;
};

// One pixel-pack buffer of a capture.
struct Export_Readback_Slot {
    int64_t byte_size = 0;   // capture w x h x 4 x (2 when half)
    uint32_t width = 0, height = 0;   // the capture size of the last read-back issued
    bool half = false;
    uint32_t buffer = 0;     // GL buffer name
    void* mapped = nullptr;  // while its frame is processed
};

// Image channel c receives the capture's component source_component[c]
// (0 R, 1 G, 2 B, 3 luminance; -1 not fed).
struct Export_Capture_Route {
    int32_t source_component[4] = {-1, -1, -1, -1};
    Export_Image* image = nullptr;
};

// One GPU render per exported frame, shared by every image fed from the same source.
struct Export_Capture {
    cindrova_simulator::Capture_Type capture_type = cindrova_simulator::Capture_Type::Render_Viewport;
    cindrova_simulator::Blend_Mode blend_mode = cindrova_simulator::Blend_Mode::Premultiplied_Alpha;
    float background_color[3] = {0, 0, 0};
    bool hdr = false;
    cindrova_simulator::Emissive_Alpha_Mode emissive_alpha_mode = cindrova_simulator::Emissive_Alpha_Mode::None;
    Export_Readback_Slot slots[3];
    std::vector<Export_Capture_Route> routes;
};

// The export data of one Render node. Captures and images are held by
// pointer: routes and ring entries refer to them.
struct Export_Group {
    std::vector<std::unique_ptr<Export_Capture>> captures;
    std::vector<std::unique_ptr<Export_Image>> images;
    nodes::Node_Render* node = nullptr;
};

struct Readback_Entry {
    Export_Readback_Slot* slot = nullptr;
    int32_t x = 0, y = 0;   // left column and top row of the capture in its images
    std::vector<Export_Capture_Route> routes;
};

// One exported step of every Render node due in it.
struct Readback_Frame {
    std::vector<Export_Readback_Slot*> slots;
    std::vector<nodes::Node_Render*> nodes;
    // The frame number that names each node's files, beside `nodes`: nodes
    // that count frames differently keep their own numbers.
    std::vector<int64_t> node_frames;
    std::vector<int64_t> node_cells;   // each node's frame index at capture (its flipbook cell)
    std::vector<Readback_Entry> entries;
    int64_t frame = 0;   // the last capture's number
};

struct Readback_Queue {
    std::vector<kam::Resource*> requests;     // image writes not yet collected
    std::vector<std::string> written_files;   // completed writes of a thumbnail export
    Readback_Frame frames[3];
    int64_t read_index = 0, write_index = 0;
};

// The phases of the VDB export of every frame, summed over the export, in
// nanoseconds; `previous` is the clock reading of the last lap.
struct Vdb_Timings {
    std::map<std::string, int64_t> phases;
    int64_t previous = 0;
};

// The single running export.
struct Export_State {
    bool active = false;
    bool thumbnail = false;
    int thumbnail_columns = 0;
    int thumbnail_rows = 0;
    int thumbnail_frame_count = 0;
    std::vector<nodes::Node_Render*> renders;
    std::vector<graph::Node*> vdbs;
    std::vector<graph::Node*> particles;
    std::unique_ptr<cindrova_simulator::Texture_Swap_Chain> capture_target;
    std::unique_ptr<cindrova_simulator::Texture_Swap_Chain> preview_texture;
    std::map<uint64_t, std::unique_ptr<Export_Group>> groups;
    Readback_Queue readback_queue;
    bool in_step = false;
    int render_count = 0;
    int vdb_count = 0;
    int particle_count = 0;
    int frames_exported = 0;
    int frame_count = 0;
    double start_time = 0;
    double finish_time = 0;
    double elapsed = 0;
    double last_frame_time = 0;
    // The VDB export (export_vdb.cpp): the read-back areas in one block of
    // memory, the GPU leaf masks, the write still running and its volume.
    Vdb_Timings vdb_timings;
    kam::Resource* vdb_job = nullptr;
    kam::Volume* vdb_volume = nullptr;
    void* vdb_block = nullptr;
    size_t vdb_block_size = 0;
    uint32_t vdb_scalar_size[3] = {};     // the texture sizes the areas were laid out for
    uint32_t vdb_velocity_size[3] = {};
    std::span<uint64_t> vdb_voxels;
    std::span<uint64_t> vdb_velocity;
    std::span<uint8_t> vdb_leaf_mask;
    std::span<uint8_t> vdb_velocity_leaf_mask;
    std::unique_ptr<cindrova_simulator::Texture_Swap_Chain> vdb_leaf_mask_texture;
    std::unique_ptr<cindrova_simulator::Texture_Swap_Chain> vdb_velocity_leaf_mask_texture;
};

// The services an export uses: the asset context (its worker pool runs the
// tile conversions) and the simulator context of the main thread. The
// application sets them at start-up.
struct Export_Services {
    kam::Context* kam = nullptr;
    cindrova_simulator::Context* sim = nullptr;
};
Export_Services& export_services();
// The asset context of the writes: the services' own, else the simulator's.
kam::Context* export_asset_context();

// The application's one export (kept in the application state).
Export_State& export_state();

// The time of the last finished export (UI clock seconds).
double& last_export_finish_time();
// Whether the last export that ended wrote all its frames: false once it
// was cancelled or failed.
bool& last_export_finished();

// ---- Frame arithmetic and file names --------------------------------------------

// Half away from zero; magnitudes of 2^52 and more pass unchanged; NaN gives 0.
int64_t export_round(double v);
// Frames a Render node exports: Sequence the rounded frame count, Flipbook
// capped by the sheet's cells (of cached_sizes when cached).
double compute_frame_count(const nodes::Node_Render* node, bool cached);
struct Frame_Range {
    double last = 0, first = 0;
};
Frame_Range get_render_frame_range(const nodes::Node_Render* node);
// The rounded stride of a node, at least 1.
int64_t export_stride(double stride_frames);
// The first simulation step that is exported (the second pass through the
// loop in Loop_Simulation mode) and the end (exclusive).
int64_t export_start_frame(cindrova_simulator::Simulation_Looping_Mode mode, double count, double stride,
                           double first);
int64_t get_render_export_start_frame(const cindrova_simulator::Simulation_Context& sc, const nodes::Node_Render* node);
int64_t get_render_export_end_frame(const cindrova_simulator::Simulation_Context& sc, const nodes::Node_Render* node);
bool is_export_frame(const cindrova_simulator::Simulation_Context& sc, const nodes::Node_Render* node);

// The variables of every export file name: the user's variables and the
// project's name (both made file-name safe), the project folder, date,
// version and variation number.
nodes::Template_Variables export_template_variables();
// The output path of one frame of an export node (a Render node uses the
// destination of the row at the row index; "" without rows).
std::string get_export_node_filename(graph::Node* node, int64_t frame, int64_t row_index);
// The paths an export of the node writes first, one per output file.
std::vector<std::string> export_first_filenames(graph::Node* node);

// ---- Groups -----------------------------------------------------------------------

Export_Group* export_group_get_by_node_id(Export_State& state, uint64_t node_id);
// Rebuilds the node's group: row index -1 every linked row (half floats for
// EXR), else that one row. False when a pixel buffer cannot be allocated.
bool export_group_init(Export_State& state, nodes::Node_Render* node, int64_t row_index);
void export_group_destroy(Export_Group* group);

// The capture size and the cell of frame k of a Render node.
struct Export_Cell {
    int64_t w = 0, h = 0;      // pixels rendered and read back
    int32_t x = 0, y = 0;      // origin inside the output image
    float cw = 0, ch = 0;      // the cell size the camera spans
    float ox = 0, oy = 0;      // sub-pixel offset
};
Export_Cell export_cell(const nodes::Node_Render* node, int64_t k);

// ---- Start, cancel, driver ---------------------------------------------------

// Starts an export of the export nodes; on success state.active is true.
void export_init(Export_State& state, double start_time, std::span<graph::Node* const> nodes, bool ask_overwrite);
// True when none of the files the export writes first exists; otherwise the
// overwrite question is shown (its "Overwrite" calls the continuation) and
// false is answered.
bool export_confirm_overwrite(std::span<graph::Node* const> nodes, void (*continuation)());
void overwrite_dialog_result(void (*continuation)(), int button);
void rerun_export_after_overwrite();
void show_export_error(std::string_view title, std::string_view heading, std::string_view message);

// Ends the export at any point and releases everything it holds.
void export_cancel(Export_State& state);
// Starts the post-export command as a program with its arguments, never
// through a shell; "$name" performs the UI command name instead.
void perform_post_export_command(std::string_view command);
void run_post_export_command(std::string_view command);
// The words of a command line: separated by blanks, double quotes group,
// a backslash escapes a quote or a backslash.
std::vector<std::string> split_command_line(std::string_view command);

// The variation exporter's export of one variation: asks the overwrite
// question once per variation run, then starts the export; true when an
// export now runs.
bool variation_start_export(std::span<graph::Node* const> nodes);
// The "Overwrite" answer of that question: remembered for the run, then the
// variation exporter starts again.
void start_variation_export_callback();
// True when no export runs.
bool variation_export_finished();
// The variation exporter's start, which it installs when it is present.
using Variation_Exporter_Start = void (*)();
Variation_Exporter_Start& variation_exporter_start();

// A thumbnail export of one row into JPG files in the memory mount.
void export_init_thumbnail(Export_State& state, double start_time, nodes::Node_Render* node, int64_t row_index,
                           bool fix_settings);
void set_thumbnail_from_export(Export_State& state, std::string_view path);

// Moves a running export on by one frame (after the simulation step).
// `ui_time` is the UI clock; null at shutdown (the end then only tears down).
void export_update(Export_State& state, cindrova_simulator::Context* sim, const double* ui_time);

// ---- Capture and read-back ---------------------------------------------------

// False when an image of the frame could not be rendered (the renderer logs
// why); nothing of that frame is written.
bool dump_images(Export_State& state, cindrova_simulator::Context* sim);
// The next ring entry, emptied.
Readback_Frame& readback_begin_frame(Readback_Queue& queue);
// Starts the read-back of the current texture of `target` (w x h) into the
// capture's slot of this ring entry and records the entry.
void readback_issue(Readback_Queue& queue, Readback_Frame& frame, Export_Capture& capture,
                    const cindrova_simulator::Texture_Swap_Chain& target, const Export_Cell& cell);
// The progress window's preview of a capture: the current texture of
// capture_target through the Export_Preview program into preview_texture.
void export_preview(cindrova_simulator::Context& ctx, Export_State& state, const Export_Capture& capture,
                    const Export_Cell& cell);
// Maps, converts and hands the images of the oldest ring entry to the writers.
bool async_buffer_read(Export_State& state, Readback_Frame& frame);
void async_queue_reset(Readback_Queue& queue);

struct Readback_Wait;

// The conversion of one tile of a mapped read-back into an export image.
struct Readback_Tile_Job {
    const uint8_t* source = nullptr;
    uint64_t source_size = 0;
    uint8_t* destination = nullptr;
    uint64_t destination_size = 0;
    uint32_t source_width = 0, source_height = 0;
    uint32_t destination_width = 0, destination_height = 0;
    uint32_t tile_x = 0, tile_y = 0;
    int32_t image_x = 0, image_y = 0;
    uint32_t tile_width = 0, tile_height = 0;
    bool luminance = false;
    int32_t source_component[4] = {-1, -1, -1, -1};
    int channels = 0;
    bool half = false;
    Readback_Wait* wait = nullptr;
};
void async_buffer_read_tile(Readback_Tile_Job& job);

// The image writes of a ring entry.
bool write_singlelayer_image(Export_State& state, Export_Group& group, int64_t frame);
bool write_multilayer_image(Export_State& state, Export_Group& group, int64_t frame);
bool write_in_memory_image(Export_State& state, Export_Group& group);

}  // namespace cindrova2
