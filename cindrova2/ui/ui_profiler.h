#pragma once
// The "Profiler" window: one recorded frame of the profiler as a CPU and a
// GPU flame graph per thread, with per-zone statistics in tooltips; pause,
// step back, focus on a zone, go back up, open a zone's source location, and
// export the frame as JSON.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kui/kprofiler/profiler.h"

namespace kio {
struct Context;
}
namespace kui {
struct Context;
}

namespace cindrova2 {

// Export modes (bits).
constexpr uint32_t PROFILER_EXPORT_CPU = 1, PROFILER_EXPORT_GPU = 2;

// Writes the frame the window shows to path ("profiler-cindrova-utms-%d.json"
// with the time in milliseconds when empty). True when written, with the
// path in *written; false with *written empty when there is no frame or the
// write failed.
bool profiler_export_to_json(kio::Context* fs, std::string_view path, uint32_t mode, std::string* written);
// The document of a frame.
std::string profiler_frame_json(const korvane_profiler::Profile_Frame& frame, uint32_t mode);
// One node and its subtree, at depth tabs, in the CPU or the GPU graph.
void write_profile_node_json(std::string* out, const korvane_profiler::Profile_Node* n,
                             korvane_profiler::Zone_Kind kind, int depth, bool first_line_unindented);

using Profile_Id_Map = std::unordered_map<uint64_t, korvane_profiler::Profile_Node*>;
// Adds a node and its subtree to the map and samples the zone statistics
// once per frame.
void add_nodes_to_map(Profile_Id_Map* map, korvane_profiler::Profile_Node* n,
                      const korvane_profiler::Profile_Frame& frame);
// Gives every root of the frame the frame's begin, end and duration, then
// adds the roots to the map.
void map_frame(Profile_Id_Map* map, korvane_profiler::Profile_Frame* frame);

// What the window keeps for the run.
struct Profiler_Panel {
    uint64_t selected = 0;  // 0: the whole frame
    korvane_profiler::Zone_Kind selected_mode = korvane_profiler::Zone_Kind::Cpu;
    Profile_Id_Map id_map;
};

// "Up Parent": the parent of the selected zone, in the GPU graph the
// nearest GPU ancestor, 0 above a top-level zone.
void profiler_up_parent(Profiler_Panel* panel);

// The window, drawn once a frame while it is open.
void ui_profiler(kui::Context* ctx);

}  // namespace cindrova2
