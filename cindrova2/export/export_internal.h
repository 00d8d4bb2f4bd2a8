#pragma once
// Inside the exports: the records of the single running export (its Render
// nodes, one export group per Render node with the output images and the GPU
// captures that feed them), frame arithmetic and file names, the groups, the
// GPU capture with its three-frame asynchronous read-back ring, the image,
// VDB and particle writers, the overwrite question and the post-export
// command. The driver (export_simulation.cpp) and the writers share these;
// the rest of the application uses export.h.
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

#include "cindrova2/export/export.h"
#include "cindrova2/nodes/node_export_templates.h"
#include "cindrova2/nodes/node_import.h"
#include "cindrova2/simulator/enums_scene.h"
#include "cindrova2/simulator/records.h"
#include "cindrova2/simulator/textures.h"
#include "graph/graph.h"

namespace kam {
struct Context;
struct Resource;
struct Volume;
}  // namespace kam
namespace nodes {
struct Node_Export_Particles;
struct Node_Export_VDB;
struct Node_Render;
struct Node_Render_Destination;
struct Node_Camera;
}  // namespace nodes
namespace cindrova_simulator {
struct Context;
struct Simulation_Context;
}  // namespace cindrova_simulator

namespace cindrova2 {

// ---- Records -----------------------------------------------------------------

// Pixel bytes of an export image, 16-byte aligned, zero-filled when made.
struct Aligned_Free {
    void operator()(uint8_t* p) const;
};
using Pixel_Buffer = std::unique_ptr<uint8_t[], Aligned_Free>;

// One output file per exported frame, or one flipbook sheet.
struct Export_Image {
    uint32_t width = 0, height = 0;  // the whole output image
    int bytes_per_pixel = 0;         // channel_count x (2 for a half-float group, else 1)
    Pixel_Buffer pixels;             // width x height x bytes_per_pixel; null when that is 0
    uint64_t byte_size = 0;
    nodes::Node_Render_Destination* destination = nullptr;
};

// One pixel-pack buffer of a capture.
struct Export_Readback_Slot {
    int64_t byte_size = 0;           // capture w x h x 4 x (2 when half)
    uint32_t width = 0, height = 0;  // the capture size of the last read-back issued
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
    int32_t x = 0, y = 0;  // left column and top row of the capture in its images
    std::vector<Export_Capture_Route> routes;
};

// One exported step of every Render node due in it.
struct Readback_Frame {
    std::vector<Export_Readback_Slot*> slots;
    std::vector<nodes::Node_Render*> nodes;
    // The frame number that names each node's files, beside `nodes`: nodes
    // that count frames differently keep their own numbers.
    std::vector<int64_t> node_frames;
    std::vector<int64_t> node_cells;  // each node's frame index at capture (its flipbook cell)
    std::vector<Readback_Entry> entries;
    int64_t frame = 0;  // the last capture's number
};

struct Readback_Queue {
    std::vector<kam::Resource*> requests;    // image writes not yet collected
    std::vector<std::string> written_files;  // completed writes of a thumbnail export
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
    // The export's frame (export_update) runs: a UI step between its render
    // passes may ask for the cancel, which is taken after the frame, when
    // nothing uses what the export holds.
    bool in_frame = false;
    bool cancel_requested = false;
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
    uint32_t vdb_scalar_size[3] = {};  // the texture sizes the areas were laid out for
    uint32_t vdb_velocity_size[3] = {};
    std::span<uint64_t> vdb_voxels;
    std::span<uint64_t> vdb_velocity;
    std::span<uint8_t> vdb_leaf_mask;
    std::span<uint8_t> vdb_velocity_leaf_mask;
    std::unique_ptr<cindrova_simulator::Texture_Swap_Chain> vdb_leaf_mask_texture;
    std::unique_ptr<cindrova_simulator::Texture_Swap_Chain> vdb_velocity_leaf_mask_texture;
};

// The export that waits for the answer to the overwrite question.
struct Saved_Export {
    Export_State* state = nullptr;
    double start_time = 0;
    std::vector<graph::Node*> nodes;
};

// The thumbnail export that waits for the answer to "Cannot Export".
struct Pending_Thumbnail {
    Export_State* state = nullptr;
    double start_time = 0;
    nodes::Node_Render* node = nullptr;
    int64_t row_index = 0;
};

// The asset context of the writes: the services' own, else the simulator's.
kam::Context* export_asset_context();

// ---- Frame arithmetic and file names --------------------------------------------

// Half away from zero; magnitudes of 2^52 and more pass unchanged; NaN gives 0.
int64_t export_round(double v);
struct Frame_Range {
    double last = 0, first = 0;
};
Frame_Range get_render_frame_range(const nodes::Node_Render* node);
// The rounded stride of a node, at least 1.
int64_t export_stride(double stride_frames);
// The first simulation step that is exported (the second pass through the
// loop in Loop_Simulation mode) and the end (exclusive).
int64_t export_start_frame(cindrova_simulator::Simulation_Looping_Mode mode, double count, double stride, double first);
int64_t get_render_export_start_frame(const cindrova_simulator::Simulation_Context& sc, const nodes::Node_Render* node);
int64_t get_render_export_end_frame(const cindrova_simulator::Simulation_Context& sc, const nodes::Node_Render* node);
bool is_export_frame(const cindrova_simulator::Simulation_Context& sc, const nodes::Node_Render* node);
// The steps an export of count frames a stride apart from `start` runs
// through: one past its last exported step. The export's `frame_count`, the
// total its progress counts to (the end frame, start + count x stride,
// would leave a strided export short of its total).
int64_t export_steps_end(int64_t start, int64_t count, int64_t stride);

// The variables of every export file name: the user's variables and the
// project's name (both made file-name safe), the project folder, date,
// version and variation number.
nodes::Template_Variables export_template_variables();
// The output path of one frame of an export node (a Render node uses the
// destination of the row at the row index; "" without rows).
std::string get_export_node_filename(graph::Node* node, int64_t frame, int64_t row_index);
// The path of the one file of a multi-layer or multi-part EXR node: the
// file holds every destination, so its "$(name)" and "$(safename)" are the
// node's label (and its safe form) rather than a destination's.
std::string multi_layer_filename(nodes::Node_Render* node, int64_t frame, const nodes::Template_Variables& variables);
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
    int64_t w = 0, h = 0;  // pixels rendered and read back
    int32_t x = 0, y = 0;  // origin inside the output image
    float cw = 0, ch = 0;  // the cell size the camera spans
    float ox = 0, oy = 0;  // sub-pixel offset
};
Export_Cell export_cell(const nodes::Node_Render* node, int64_t k);

// ---- Overwrite question, errors, post-export command --------------------------

// True when none of the files the export writes first exists; otherwise the
// overwrite question is shown (its "Overwrite" calls the continuation) and
// false is answered.
bool export_confirm_overwrite(std::span<graph::Node* const> nodes, void (*continuation)());
void overwrite_dialog_result(void (*continuation)(), int button);
void rerun_export_after_overwrite();
void show_export_error(std::string_view title, std::string_view heading, std::string_view message);
// The file an export step could not write and why (the file system's
// words), noted by the step that failed: the failure message then names the
// file, its folder and the cause below the general text. The first note
// stands until the message is shown.
void export_note_write_failure(std::string_view path, std::string_view cause);
// The message of a failed export: the general text with the noted file,
// folder and cause on the line below (the note alone when the general text is
// empty); clears the note.
std::string export_failure_message(std::string_view general);

// Starts the post-export command as a program with its arguments, never
// through a shell; "$name" performs the UI command name instead.
void perform_post_export_command(std::string_view command);
void run_post_export_command(std::string_view command);
// The words of a command line: separated by blanks, double quotes group,
// a backslash escapes a quote or a backslash.
std::vector<std::string> split_command_line(std::string_view command);

// The project's thumbnail from the image a thumbnail export wrote.
void set_thumbnail_from_export(Export_State& state, std::string_view path);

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

// ---- VDB writer ----------------------------------------------------------------

// The VDB export: every exported frame the GPU reduces the simulation's
// scalar and velocity textures to one byte per 8^3 block, the occupied
// blocks and the raw voxels are read back, the leaves are built on the
// worker pool, one job per leaf, and the volume goes to the asset context's
// "VDB" writer, whose write overlaps the next frame.

// Export start: empties the timings and, when the export has VDB nodes,
// lays out the read-back areas and makes the leaf-mask textures for the
// simulator's current texture sizes. False when the memory cannot be had.
bool export_vdb_init(Export_State& state, cindrova_simulator::Context& sim);
// Waits for the write still running (its result no longer matters) and
// releases the volume, the read-back areas and the textures.
void export_vdb_release(Export_State& state);
// The end of the VDB part of an export: waits for the last frame's write and
// answers whether it completed.
bool export_vdb_finish(Export_State& state);

// Writes the current step of one VDB export node. False when the previous
// frame's write failed, the file name is empty or memory ran out.
bool dump_vdb(Export_State& state, cindrova_simulator::Context& sim, nodes::Node_Export_VDB* node);

// Adds the time since the previous lap to the phase and makes now the previous lap.
void timings_lap(Vdb_Timings& timings, const char* name);

// The index-to-world matrix of a grid (row-major, row-vector convention),
// index i at the centre of the simulation's voxel i: voxel_size is that of
// the grid, n its texture size along simulation y (the mirrored axis),
// import_inverse the inverse transform of a linked Import node or null.
// direction, when not null, gets the 3 x 3 row-vector matrix that turns a
// vector in simulation axes and metres into the file's axes and units.
void vdb_grid_transform(const float zero_position_in_units[3], float voxel_size, int64_t n,
                        cindrova_simulator::CoordinateSystem system, cindrova_simulator::Length_Units units,
                        const cindrova_simulator::Matrix4* import_inverse, double out[16], double direction[9]);

// The length of a metre in the unit (1000 for millimetres).
double length_unit_factor(cindrova_simulator::Length_Units units);

// ---- Particle-cache writer -----------------------------------------------------

// The particle-cache export: every exported frame the GPU particle pool is
// copied to memory, its living particles are brought into the node's
// coordinate system (and into the local space of an Import node linked to
// its "Transform" input) and written as one sample of an Alembic points
// cache, into one archive for the whole export or one archive per frame.

// The inverse of the transform of the Import node linked to the export
// node's first input labelled "Transform" (the first link that resolves
// through passthroughs decides). False, and the identity, when there is none
// or the transform cannot be inverted (a zero scale).
bool export_import_inverse(graph::Node* export_node, cindrova_simulator::Matrix4* out);

// The axes of a particle cache: the column-major matrix that turns
// simulation axes and metres into the axes the coordinate system names (the
// VDB export's) and the length unit. Alembic readers take a file as Y-up:
// Y_Up_Right_Handed is what they show upright.
cindrova_simulator::Matrix4 particles_axes(cindrova_simulator::CoordinateSystem system,
                                           cindrova_simulator::Length_Units units);

// The time in a cache of the node's k-th exported frame: the state after
// simulation step s, taken at s / rate seconds, the time the VDB export
// writes for the same step.
double particles_frame_time(const nodes::Node_Export_Particles* node, cindrova_simulator::Simulation_Looping_Mode mode,
                            int64_t k, double rate);

// Opens the node's writer for one archive: frame is the frame number of a
// one-file-per-frame export and negative for the single archive of the whole
// export. The simulation's time step sets the frame rate; the samples lie at
// the times of the frames they hold (the looping mode decides where the
// export starts).
bool open_particles_writer(nodes::Node_Export_Particles* node, uint8_t properties, int64_t frame, float timestep,
                           cindrova_simulator::Simulation_Looping_Mode mode);

// Prepares the node at export start (sample, property mask and, for a single
// archive, the writer). False when the writer cannot be opened.
bool particles_export_begin(nodes::Node_Export_Particles* node, float timestep,
                            cindrova_simulator::Simulation_Looping_Mode mode);

// One exported frame of one node. False when the frame could not be written
// in full: the writer could not be opened, memory ran out or a write failed.
bool dump_particles(cindrova_simulator::Context& sim, nodes::Node_Export_Particles* node);

// Finishes the node's archive (finished true: its frames are done) or,
// for a cancelled export, leaves no complete-looking archive behind, and
// frees the sample.
void close_particles_export(nodes::Node_Export_Particles* node, bool finished);

}  // namespace cindrova2
