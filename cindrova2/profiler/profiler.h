#pragma once
// The profiler: any thread records zone begin and end events (one atomic
// increment each) into the active one of two event buffers; once a frame
// the main thread flips the buffers and folds the old one into per-thread
// trees of zones in a ring of the last 128 frames, which the profiler panel
// shows. Recording is off until the profiler is started with it (or a
// panel switches it on).
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/log.h"

namespace korvane_profiler {

enum class Event_Kind : uint8_t {
    Begin_Block = 0,
    End_Block = 1,
    Begin_OpenGL_Block = 2,
    End_OpenGL_Block = 3,
    Frame_Marker = 4
};

// A GPU clock reading taken into the command stream (a timestamp query);
// value is set once the GPU has passed it (ns), -1 until then or when it
// expired unread.
struct OpenGL_Timestamp {
    uint32_t query = 0;
    int64_t value = -1;
    int64_t made_frame = 0;
};
// Frames a timestamp waits for its result before it is given up.
constexpr int64_t OPENGL_TIMESTAMP_EXPIRY = 120;

struct Event {
    Event_Kind kind = Event_Kind::Begin_Block;
    const char* name = nullptr;  // a literal: it outlives the frames that show it
    base::Source_Location where{};
    int64_t clock = 0;  // ns, steady clock
    uint64_t thread = 0;
    int64_t value = 0;                               // a frame marker's frame duration (ns)
    std::shared_ptr<OpenGL_Timestamp> gl_timestamp;  // GPU zones
};

constexpr uint32_t EVENTS_PER_BUFFER = 16384;
constexpr uint32_t BUFFER_BIT = 1u << 31;
constexpr int FRAME_RING_SIZE = 128;

// The switches byte.
constexpr uint8_t GL_DEBUG_GROUPS = 1, RECORDING = 2, PAUSED = 4;

struct Profile_Node {
    const char* name = nullptr;
    Event_Kind kind = Event_Kind::Begin_Block;
    int64_t start = 0, end = 0, duration = 0;
    std::shared_ptr<OpenGL_Timestamp> gpu_start, gpu_end;  // GPU zones
    Profile_Node* parent = nullptr;
    std::vector<std::unique_ptr<Profile_Node>> children;
};

struct Thread_Record {
    uint64_t id = 0;
    std::unique_ptr<Profile_Node> root;  // the frame; its children are the thread's top zones
    Profile_Node* open = nullptr;        // the zone being filled
};

struct Frame_Record {
    int64_t number = 0;
    int64_t start = 0;
    int64_t duration = 0;
    std::vector<Thread_Record> threads;
};

struct Profiler {
    std::atomic<uint8_t> switches{0};
    std::atomic<bool> enabled{true};
    std::unique_ptr<std::array<std::array<Event, EVENTS_PER_BUFFER>, 2>> buffers =
        std::make_unique<std::array<std::array<Event, EVENTS_PER_BUFFER>, 2>>();
    uint32_t active = 0;
    std::atomic<uint32_t> counter{0};  // top bit: the buffer written; low 31 bits: its events
    std::array<Frame_Record, FRAME_RING_SIZE> ring;
    int write = 0, oldest = 0, latest = -1, displayed = -1;
    int64_t next_number = 1;
    // GPU timestamps (main thread): waiting for their results, and queries to reuse.
    std::vector<std::shared_ptr<OpenGL_Timestamp>> pending;
    std::vector<uint32_t> free_queries;
    int64_t frames_ended = 0;
};

// The process's profiler.
Profiler& profiler();

// Starts the profiler with its switches (GL_DEBUG_GROUPS, RECORDING); only
// the first call of the process sets them, later ones change nothing.
// Answers whether this call started it.
bool start(uint8_t switches);

int64_t now_ns();
uint64_t this_thread_id();

// Takes the next slot of the current buffer and fills it; false when
// recording is off or the buffer is full until the next flip.
bool record_event(Event_Kind kind, const char* name, const base::Source_Location& where, int64_t value = 0,
                  std::shared_ptr<OpenGL_Timestamp> gl_timestamp = nullptr);

// A timestamp query at this point of the GL command stream (main thread,
// with the context current); null without timestamp queries.
std::shared_ptr<OpenGL_Timestamp> opengl_timestamp_create();
// Reads the results that are there and gives up those older than the expiry.
void collect_opengl_timestamps();

// The end of a frame on the main thread: flip, fold the old buffer, the
// frame marker of this frame (frame_start to now), then the GPU timestamps.
void end_frame(int64_t frame_start_ns);

// The thread's record in a frame, made when missing.
Thread_Record& get_thread(Frame_Record& frame, uint64_t id);
// Drops a frame's trees and numbers.
void release_frame(Frame_Record& frame);

// A zone for the lifetime of the object; a GPU zone also pushes a GL debug
// group of the name when the switch GL_DEBUG_GROUPS is on.
class Zone {
public:
    Zone(const char* name, const base::Source_Location& where, bool gpu = false);
    ~Zone();
    Zone(const Zone&) = delete;
    Zone& operator=(const Zone&) = delete;

private:
    const char* name_;
    base::Source_Location where_;
    bool gpu_, recorded_, group_;
};

}  // namespace korvane_profiler
