#pragma once
// The profiler: any thread records zone begin and end events into the
// current one of two fixed event buffers (one compare-and-exchange on a
// shared counter, no lock, no allocation); once a frame the main thread
// switches the buffers and folds the finished one into a tree of zones per
// thread, kept in a ring of the last 128 frames that the profiler window and
// its JSON export show. GPU zones carry OpenGL timestamp queries at both
// ends, read back frames later once their results are there, never waited
// for. Delayed GPU queries time a few named passes outside event recording.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/log.h"

namespace korvane_profiler {

enum class Event_Kind : int64_t {
    Unknown = 0,
    Frame_Marker = 1,
    Begin_Block = 2,
    End_Block = 3,
    Begin_OpenGL_Block = 4,
    End_OpenGL_Block = 5,
};

// Bits of OpenGL_Timestamp::flags.
enum OpenGL_Timestamp_Flag : uint8_t { Ready = 1, Expired = 2 };

// A recycled timestamp query: issued into the GL command stream, read once
// its result is available, then put on the free list for reuse with the
// same query object.
struct OpenGL_Timestamp {
    int64_t frame_index = 0;  // the frame counter when issued
    int64_t cpu = 0;          // tick_now when issued
    int64_t gpu = 0;          // stays 0: results go to the node or the history
    uint32_t query = 0;       // 0 until first issued and after shutdown
    uint8_t flags = 0;
    int64_t expire_frames = 0;
};

struct Event;

struct Event_Value {
    enum Tag : uint8_t { Empty = 0, Event_Pointer = 1, Timestamp = 2, Duration = 3 };
    Tag tag = Empty;
    union {
        Event* event;
        OpenGL_Timestamp* timestamp;
        int64_t duration;  // ns
    };
    Event_Value() : duration(0) {}
};

// Where a zone is opened in the source: part of the zone's identity.
struct Location {
    std::string_view file_path;
    int32_t line = 0;
    int32_t column = 0;
    std::string_view procedure;
};

Location location_of(const base::Source_Location& where);

constexpr size_t EVENT_NAME_CAPACITY = 256;

struct Event {
    Event_Kind kind = Event_Kind::Unknown;
    int64_t duration = 0;  // recorded as 0
    int64_t clock = 0;     // tick_now at recording (ns)
    Location location;
    uint64_t id = 0;  // the counter value the slot was claimed with
    uint32_t thread_id = 0;
    uint32_t core_index = 0;
    std::string_view name;  // points into name_buf
    char name_buf[EVENT_NAME_CAPACITY];
    Event_Value value;
};

// Copies an event, its name pointing into the copy's own buffer.
void copy_event(Event* to, const Event& from);

constexpr uint32_t EVENTS_PER_BUFFER = 16384;
constexpr uint32_t BUFFER_BIT = 1u << 31;
constexpr uint32_t FRAME_RING_SIZE = 128;
constexpr uint32_t ZONE_STATS_SAMPLES = 128;
constexpr uint32_t DELAYED_QUERY_SAMPLES = 32;

// The switches byte (Flag bits).
enum Flag : uint8_t { OpenGL_Debug_Groups = 1, Event_Recording = 2, Paused = 4 };

enum class Zone_Kind : int64_t { Cpu = 0, Gpu = 1 };

struct Profile_Root;

struct Profile_Node {
    Zone_Kind kind = Zone_Kind::Cpu;
    uint64_t id = 0;    // the zone instance within its frame; 0 for a root
    uint64_t hash = 0;  // the zone (location and name); 0 for a root
    Event event;        // copy of the begin event
    Profile_Node* parent = nullptr;
    Profile_Node* next = nullptr;
    Profile_Node* first_child = nullptr;
    Profile_Node* last_child = nullptr;
    Profile_Node* next_free = nullptr;
    Profile_Root* root = nullptr;
    int64_t begin = 0, end = 0;  // CPU clocks (ns), end 0 while open
    int64_t cpu_duration = 0;
    OpenGL_Timestamp* begin_ts = nullptr;
    OpenGL_Timestamp* end_ts = nullptr;
    int64_t gpu_begin = 0, gpu_end = 0, gpu_duration = 0;
};

struct Profile_Thread {
    Profile_Thread* next = nullptr;
    uint32_t thread_id = 0;
    uint32_t index = 0;  // order of first appearance
};

struct Profile_Root {
    Profile_Root* next = nullptr;
    Profile_Thread* thread = nullptr;
    Profile_Node node;  // kind Cpu, id 0, hash 0, no name; children are the top-level zones
    Profile_Node* current = nullptr;
};

struct Profile_Frame {
    int64_t index = 0;  // 0: no data
    int64_t begin = 0, end = 0;
    int64_t cpu_duration = 0;
    uint32_t node_ordinal = 0;
    Profile_Root* roots = nullptr;  // newest first
    Profile_Root* spare_roots = nullptr;
};

// The profiler's own memory: blocks of block_size bytes taken from the heap
// and handed out in order; a request above out_band_size gets a block of its
// own. Nothing is freed one by one; everything goes with the arena.
struct Growing_Arena {
    size_t block_size = 0, out_band_size = 0, alignment = 16;
    std::vector<std::unique_ptr<std::byte[]>> used_blocks;  // the last one is being filled
    std::vector<std::unique_ptr<std::byte[]>> unused_blocks;
    std::vector<std::unique_ptr<std::byte[]>> out_band;
    size_t offset = 0;  // in the last used block
};
void arena_init(Growing_Arena* a, size_t block_size, size_t out_band_size, size_t alignment);
// Zeroed memory; never null.
void* arena_alloc(Growing_Arena* a, size_t size, size_t alignment);
void arena_destroy(Growing_Arena* a);

// A delayed query from its begin to its end.
struct Delayed_GPU_Query {
    std::string_view name;  // not copied: a literal
    OpenGL_Timestamp* begin = nullptr;
    OpenGL_Timestamp* end = nullptr;
};

struct Delayed_GPU_Query_History {
    std::vector<Delayed_GPU_Query> pending;  // in end order
    std::array<int64_t, DELAYED_QUERY_SAMPLES> durations{};
    uint32_t next = 0;
    uint32_t count = 0;
};

struct Frame_Ring {
    uint32_t shown = 0, last_complete = 0, tail = 0, head = 0;
    std::array<Profile_Frame, FRAME_RING_SIZE> frames{};
};

struct Global_State {
    bool initialised = false;
    std::atomic<uint8_t> flags{0};
    Growing_Arena arena;
    int64_t frame_counter = 0;
    Frame_Ring ring;
    uint32_t viewing_frame_offset = 0;
    uint32_t thread_count = 0;
    Profile_Thread* threads = nullptr;
    int64_t frame_start = 0, frame_end = 0;
    Profile_Node* free_nodes = nullptr;
    std::vector<OpenGL_Timestamp*> all_timestamps;
    std::vector<OpenGL_Timestamp*> free_timestamps;
    std::unordered_map<std::string_view, std::unique_ptr<Delayed_GPU_Query_History>> delayed_gpu_queries;
};

Global_State& global_state();

// The two event buffers, the shared counter (bit 31: the buffer being
// filled; bits 0 to 30: slots claimed in it) and the buffer the frame loop
// fills, kept beside the counter.
extern std::array<std::array<Event, EVENTS_PER_BUFFER>, 2> event_buffers;
extern std::atomic<uint32_t> event_count;
extern uint32_t current_buffer;

// Once, on the main thread before the frame loop: the arena, and the
// switches (OpenGL_Debug_Groups and Event_Recording unless others are
// given). A second call while it runs changes nothing.
void init_global_state(uint8_t flags);
void init_global_state();
// With the GL context still current: deletes every query object, frees the
// timestamp lists, the delayed queries and the arena. The switches stay.
void fini_global_state();

// Nanoseconds of the performance counter.
int64_t tick_now();
uint32_t current_thread_id();

// Claims the next slot of the current buffer and fills it; null when the
// buffer is full (the event is lost). The caller may set the value.
Event* record_event(Event_Kind kind, std::string_view name, const Location& location);

// Zones: begin and end in the same procedure with the same name and
// location. GPU zones only on the thread that owns the GL context.
void begin_block(std::string_view name, const Location& location);
void end_block(std::string_view name, const Location& location);
void begin_opengl_block(std::string_view name, const Location& location);
void end_opengl_block(std::string_view name, const Location& location);
// A GPU zone timed by a clock of its own (the render interface's timers)
// rather than the profiler's timestamps: the end gives its GPU duration in
// nanoseconds, placed from the zone's processor-clock begin.
void begin_timed_gpu_block(std::string_view name, const Location& location);
void end_timed_gpu_block(std::string_view name, const Location& location, int64_t gpu_duration);

// Whether the zones inside a pass take GPU timestamps too. On a software
// rasteriser a timestamp makes the next barrier send a scene through every
// rasteriser thread, so such zones (`Part_Zone` in the simulator) record
// processor time alone unless something shows their GPU time: the profiler
// window asks for it in every frame it draws (this frame and the next), the
// frame log for the run when it logs below the passes (main thread).
void want_part_gpu_times();
void keep_part_gpu_times(bool on);
bool part_gpu_times();

// Timestamps (main thread).
OpenGL_Timestamp* opengl_timestamp_create();
void opengl_timestamp_expire(OpenGL_Timestamp* t);
// Fills the node's GPU begin, end and duration once both results are there.
void resolve_gpu_time(Profile_Node* n);

Delayed_GPU_Query begin_delayed_gpu_query(std::string_view name);
void end_delayed_gpu_query(const Delayed_GPU_Query& query);
// Once a frame: reads the delayed queries whose results have come.
void update_delayed_gpu_queries();
// Mean GPU duration (ns) of the last finished queries of that name.
double delayed_gpu_query_mean(std::string_view name);

// The end of the frame: switches the buffers and folds the finished one
// into the frame ring (main thread).
void end_frame();
// What the frame loop does at its end: end_frame, the frame marker with the
// frame's duration, then the delayed queries. The next frame starts then.
void finish_frame();
// The start of the frame loop's iteration.
void start_frame();

Profile_Node* new_profile_node(Zone_Kind kind, const Event& e, Profile_Root* r);
Profile_Thread* get_thread(uint32_t thread_id);
Profile_Root* get_root_from_thread(Profile_Frame* f, Profile_Thread* t);
void release_profile_node_tree(Profile_Node* n);

// The zone hash of a location and a name, and one step of it.
uint64_t hash_step(uint64_t seed, const void* bytes, size_t size);
uint64_t zone_hash(const Location& location, std::string_view name);

// The frame the profiler window shows: shown, stepped back by the viewing
// offset but not past the oldest kept frame.
Profile_Frame* viewed_frame();

// Per-zone statistics over the frames it was seen in.
struct Zone_Stats {
    std::array<int64_t, ZONE_STATS_SAMPLES> cpu{};
    std::array<int64_t, ZONE_STATS_SAMPLES> gpu{};
    uint32_t index = 0;
    uint32_t count = 0;
    int64_t last_frame = 0;
};
std::unordered_map<uint64_t, Zone_Stats>& zone_stats();
struct Zone_Summary {
    int64_t cpu_mean = 0, cpu_stddev = 0, gpu_mean = 0, gpu_stddev = 0;
};
Zone_Summary summarize(const Zone_Stats* s);

// Minimum begin and maximum end of a subtree, of the CPU or the GPU clocks.
struct Time_Range {
    int64_t begin = 0, end = 0;
};
Time_Range zone_time_range_cpu(const Profile_Node* n);
Time_Range zone_time_range_gpu(const Profile_Node* n);

// Nanoseconds in milliseconds, split so that large values keep their digits.
double ns_to_ms(int64_t ns);

// A CPU zone (or a GPU zone) for the lifetime of the object. The name is
// kept (its first 256 bytes) so that a temporary name may be passed.
class Zone {
public:
    Zone(std::string_view name, const base::Source_Location& where, bool gpu = false);
    ~Zone();
    Zone(const Zone&) = delete;
    Zone& operator=(const Zone&) = delete;

private:
    void begin(std::string_view name);
    Location location_;
    bool gpu_;
    uint16_t length_ = 0;
    char name_[EVENT_NAME_CAPACITY];
};

}  // namespace korvane_profiler
