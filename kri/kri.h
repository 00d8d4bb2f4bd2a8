#pragma once
// The render interface: resources in fixed-capacity slot pools, GPU work
// recorded as a byte stream of commands that a back-end executes once per
// frame, deferred destruction, heaps sub-allocated through range arenas, a
// staging heap for uploads and a stream ring for per-frame data. Back-ends
// are chosen by name: "kri-null", "kri-debug" and "kri-gl".
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

struct SDL_Window;
namespace kts {
struct Context;
}
namespace kio {
struct Context;
}

namespace base {
class Arena;
}

namespace kri {

struct Context;
struct Program_Record;
struct Queue;

// The place that recorded a command or took a range: file, line, column and
// procedure. Every recording call takes one as a defaulted last argument, so
// it names its caller.
struct Label {
    const char* file = nullptr;
    int64_t file_length = 0;
    int32_t line = 0;
    int32_t column = 0;
    const char* procedure = nullptr;
    int64_t procedure_length = 0;

    static Label make(const char* file, int line, int column, const char* procedure) {
        return Label{file,      file ? (int64_t)std::strlen(file) : 0,          line, column,
                     procedure, procedure ? (int64_t)std::strlen(procedure) : 0};
    }
    std::string_view file_view() const { return {file ? file : "", (size_t)file_length}; }
    std::string_view procedure_view() const { return {procedure ? procedure : "", (size_t)procedure_length}; }
};
static_assert(sizeof(Label) == 40);

#if defined(__has_builtin)
#if __has_builtin(__builtin_COLUMN)
#define KRI_CALLER_COLUMN __builtin_COLUMN()
#endif
#endif
#ifndef KRI_CALLER_COLUMN
#define KRI_CALLER_COLUMN 0
#endif
#define KRI_CALLER (::kri::Label::make(__builtin_FILE(), __builtin_LINE(), KRI_CALLER_COLUMN, __builtin_FUNCTION()))

// A slim lock that is valid when its bytes are zero, so that it can live in
// pooled records whose slots are zero-filled.
struct Srw_Lock {
    std::atomic<uint32_t> state{0};
    void lock();
    void unlock();
};
struct Lock_Guard {
    explicit Lock_Guard(Srw_Lock& l) : lock(l) { lock.lock(); }
    ~Lock_Guard() { lock.unlock(); }
    Lock_Guard(const Lock_Guard&) = delete;
    Lock_Guard& operator=(const Lock_Guard&) = delete;
    Srw_Lock& lock;
};

// A growable array of plain records, valid when zero-filled; grows to twice
// its capacity plus 8.
template <typename T> struct Array {
    static_assert(std::is_trivially_copyable_v<T>);
    T* data = nullptr;
    int64_t length = 0;
    int64_t capacity = 0;

    bool reserve(int64_t n) {
        if (n <= capacity) return true;
        void* grown = std::realloc(data, (size_t)n * sizeof(T));
        if (!grown) return false;
        data = static_cast<T*>(grown);
        capacity = n;
        return true;
    }
    bool push(const T& value) {
        if (length == capacity && !reserve(capacity * 2 + 8)) return false;
        data[length++] = value;
        return true;
    }
    void remove_ordered(int64_t index) {
        std::memmove(data + index, data + index + 1, (size_t)(length - index - 1) * sizeof(T));
        --length;
    }
    void clear() { length = 0; }
    void release() {
        std::free(data);
        data = nullptr;
        length = capacity = 0;
    }
    T& operator[](int64_t i) { return data[i]; }
    const T& operator[](int64_t i) const { return data[i]; }
    T* begin() { return data; }
    T* end() { return data + length; }
};

// ---- Device description ---------------------------------------------------

enum class Device_Vendor : uint8_t { UNKNOWN = 0, NVIDIA = 1, AMD = 2, INTEL = 3, APPLE = 4 };
enum class Device_Class : int32_t { UNKNOWN = 0, INTEGRATED = 1, DISCRETE = 2 };
enum class Device_Platform : uint8_t {
    UNKNOWN = 0,
    DESKTOP = 1,
    WORKSTATION = 2,
    MOBILE = 3,
    MOBILE_WORKSTATION = 4,
    SERVER = 5
};
const char* vendor_name(Device_Vendor vendor);
const char* class_name(Device_Class device_class);
const char* platform_name(Device_Platform platform);

struct Driver {
    uint32_t digits[8] = {};
    int32_t length = 0;
};

struct Device {
    Device_Vendor vendor = Device_Vendor::UNKNOWN;
    std::string model;
    Device_Class device_class = Device_Class::UNKNOWN;
    Device_Platform platform = Device_Platform::UNKNOWN;
    bool has_driver = false;
    Driver driver;
    // A software rasterizer (Mesa's llvmpipe, softpipe or swrast): no GPU,
    // so no vendor, class or platform to find.
    bool software = false;
};

// The driver version as its digits joined by "."; empty without a driver.
std::string driver_text(const Device& device);

struct Backend_Api {
    std::string name;
    int major = 0;
    int minor = 0;
};

struct Backend_Sizes {
    uint32_t context = 0;
    uint32_t texture = 0;
    uint32_t timer = 0;
    uint32_t target = 0;
    uint32_t heap = 0;
    uint32_t program = 0;
    uint32_t recorder = 0;
    uint32_t replayer = 0;
};

struct Options {
    uint64_t leading = 0;
    SDL_Window* window = nullptr;
    kts::Context* jobs = nullptr;
    kio::Context* files = nullptr;
    std::map<std::string, std::string> options;
};

struct Command_Buffer {
    uint8_t* data = nullptr;
    int64_t capacity = 0;
    int64_t length = 0;
};

// The ten procedure slots of a back-end, in this order; a slot may be empty.
struct Backend {
    bool (*init)(void* data, const Options& options, Context& ctx) = nullptr;
    void (*fini)(void* data, Context& ctx) = nullptr;
    bool (*build_programs)(void* data, Context& ctx) = nullptr;
    bool (*submit)(void* data, Command_Buffer& buffer, Context& ctx) = nullptr;
    bool (*present)(void* data, Context& ctx) = nullptr;
    void (*sizes)(Backend_Sizes& out) = nullptr;
    void (*device)(Device& out, void* data) = nullptr;
    void (*api)(Backend_Api& out, void* data) = nullptr;
    void* (*stream_memory)(void* data, Context& ctx) = nullptr;
    std::string (*debugger_name)(void* data, Context& ctx) = nullptr;
};

const Backend& null_backend();
const Backend& debug_backend();
// Filled by the GL back-end's own file.
const Backend& gl_backend();

struct Texture_Record;
// The OpenGL name of a texture of the "kri-gl" back-end, for OpenGL code
// beside the render interface on its context; 0 before the back-end made the
// texture, and on the other back-ends.
uint32_t gl_texture_name(Texture_Record& texture);
// A texture record over a 2D texture that OpenGL code beside the render
// interface made: draws sample it, and its destruction leaves the name to its
// owner. Null on the other back-ends or when the name is no 2D texture.
Texture_Record* gl_texture_import(Context& ctx, uint32_t name);

// ---- Slot pools and resource records --------------------------------------

struct Pool {
    uint8_t* data = nullptr;
    int64_t data_size = 0;
    uint64_t* bits = nullptr;
    int64_t bit_words = 0;
    int64_t stride = 0;
    int64_t capacity = 0;
    const char* name = "";
    Srw_Lock lock;
};

bool pool_init(Pool& pool, int64_t element_size, int64_t capacity, const char* name);
void pool_fini(Pool& pool);
void* pool_allocate(Pool& pool);
void pool_free(Pool& pool, void* slot);
// Whether slot `index` is taken, and its address (for walks over a pool).
bool pool_taken(Pool& pool, int64_t index);
inline void* pool_slot(Pool& pool, int64_t index) { return pool.data + index * pool.stride; }

struct Resource_Header {
    Context* context;
    std::atomic<uint8_t> destroyed;
    std::atomic<uint8_t> used;
    uint32_t creation_frame;
};
static_assert(sizeof(Resource_Header) == 16);

enum class Resource_Tag : uint64_t {
    None = 0,
    Texture = 1,
    Timer = 2,
    Target = 3,
    Heap = 4,
    Program = 5,
    Recorder = 6,
    Replayer = 7,
    Buffer = 8
};
struct Resource {
    void* pointer = nullptr;
    Resource_Tag tag = Resource_Tag::None;
};
static_assert(sizeof(Resource) == 16);

enum class TextureCM_Face : uint32_t { POSITIVE_X = 0, NEGATIVE_X, POSITIVE_Y, NEGATIVE_Y, POSITIVE_Z, NEGATIVE_Z };
struct Texture_Region {
    int32_t level;
};
struct Texture_Subregion {
    int32_t level;
    uint32_t offset[3];
    uint32_t size[3];
    TextureCM_Face face;
};
struct Heap_Subregion {
    uint64_t offset;
    uint64_t suboffset;
    int64_t length;
};
// Attachments of a target by their indices.
struct Target_Region {
    uint32_t buffers[8];
    uint32_t count;
    uint32_t pad;
};
static_assert(sizeof(Target_Region) == 40);
enum class Region_Tag : uint64_t { None = 0, Heap = 1, Texture = 2, Texture_Sub = 3, Heap_Sub = 4, Target = 5 };
struct Resource_Region {
    Region_Tag tag;
    union {
        Texture_Region texture;
        Texture_Subregion texture_sub;
        Heap_Subregion heap_sub;
        Target_Region target;
        uint8_t raw[40];
    };
};
static_assert(sizeof(Resource_Region) == 48);

enum class Texture_Format : uint16_t {
    RGBA_UNORM8,
    RGBA_UNORM16,
    RGBA_U8,
    RGBA_U16,
    RGBA_U32,
    RGBA_F16,
    RGBA_F32,
    RG_UNORM8,
    RG_UNORM16,
    RG_U8,
    RG_U16,
    RG_U32,
    RG_F16,
    RG_F32,
    R_UNORM8,
    R_UNORM16,
    R_U8,
    R_U16,
    R_U32,
    R_F16,
    R_F32,
    D24_S8,
    D32F,
    D32F_S8,
    COUNT
};
int bits_per_texel(Texture_Format format);
bool is_integer_format(Texture_Format format);
bool is_depth_format(Texture_Format format);

struct Mip_Level {
    uint64_t bytes;
    uint32_t size[3];
};

constexpr int max_mip_levels = 15;  // 16,384 texels a side

struct Texture_Record {
    Resource_Header header;
    uint32_t size[3];
    Texture_Format format;
    uint8_t integer_formats;
    uint8_t type;  // 0 1D, 1 2D, 2 3D, 3 cube map
    uint32_t reserved;
    Mip_Level levels[max_mip_levels];
    int32_t level_count;
    uint64_t total_size;
};

struct Target_Attachment {
    Texture_Record* texture;
    uint64_t level;
    uint64_t face;
    uint64_t layer;
};
struct Target_Record {
    Resource_Header header;
    uint32_t size[2];
    Target_Attachment attachments[8];
    int32_t attachment_count;
};

struct Range_Arena;
struct Heap_Record {
    Resource_Header header;
    uint8_t kind;
    uint64_t size;
    Srw_Lock lock;
    Range_Arena* arena;
};

struct Buffer_Record {
    Resource_Header header;
    Heap_Record* heap;
    uint64_t offset;
    int64_t size;
    int64_t capacity;
};

struct Promise_Record {
    std::atomic<uint8_t> state;  // 0 pending, 1 or 2 finished, 3 taken
    uint64_t user;
    uint64_t word;
    void (*completion)(uint64_t user);
    uint64_t word2;
};

struct Staging_Chunk;
struct Transfer_Record {
    Promise_Record* promise;
    Context* context;
    Staging_Chunk* chunk;
    uint64_t offset;
    uint64_t length;
};

struct Stream_Record {
    Context* context;
    uint8_t* pending;
    int64_t pending_capacity;
    int64_t pending_length;
    Buffer_Record* destination;
    uint64_t flushed;
};

struct Timer_Sample {
    uint64_t a;
    uint64_t b;
};
// A GPU timer: the back-end measures the work between a begin and an end
// recorded in the same frame and hands each measurement over a few frames
// later. Samples are {time in seconds, milliseconds} as two f64 bit
// patterns: [0] in arrival order, [1] sorted by milliseconds; both cover the
// last five seconds.
struct Timer_Record {
    Resource_Header header;
    Array<Timer_Sample> samples[2];
    uint8_t active;
    double smoothed;   // milliseconds, moved towards each new sample
    double smoothing;  // the weight of a new sample (0 to 1)
};

// Streams frames out of a texture level (or a target) through a ring of
// pixel buffers: each frame reaches `deliver` a few records later.
struct Recorder_Record {
    Resource_Header header;
    Resource source;  // texture or target
    uint32_t level;
    uint32_t frame_size;
    void (*deliver)(void* user, const void* frame, uint64_t size);
    void* user;
};
// Streams frames into a texture: `fill` writes a frame into a mapped pixel
// buffer and answers whether it did.
struct Replayer_Record {
    Resource_Header header;
    Resource destination;  // a texture
    uint32_t level;
    uint32_t frame_size;
    bool (*fill)(void* user, void* frame, uint64_t size, bool ring_full);
    void* user;
};

// Core record sizes, the slot bytes before a back-end's private part.
constexpr int64_t texture_core_size = 528, timer_core_size = 128, target_core_size = 288, program_core_size = 3392,
                  recorder_core_size = 64, replayer_core_size = 64, heap_core_size = 48, promise_core_size = 40,
                  transfer_core_size = 40, buffer_core_size = 48, stream_core_size = 48;
static_assert(sizeof(Texture_Record) <= texture_core_size);
static_assert(sizeof(Target_Record) == target_core_size);
static_assert(sizeof(Heap_Record) == heap_core_size);
static_assert(sizeof(Buffer_Record) == buffer_core_size);
static_assert(sizeof(Promise_Record) == promise_core_size);
static_assert(sizeof(Transfer_Record) == transfer_core_size);
static_assert(sizeof(Stream_Record) == stream_core_size);
static_assert(sizeof(Timer_Record) <= timer_core_size);
static_assert(sizeof(Recorder_Record) <= recorder_core_size);
static_assert(sizeof(Replayer_Record) <= replayer_core_size);

// The back-end's private part of a pooled record.
template <typename Core> inline void* backend_part(Core* record, int64_t core_size) {
    return reinterpret_cast<uint8_t*>(record) + core_size;
}

bool texture_init(Texture_Record& texture, Context& ctx, const uint32_t size[3], Texture_Format format,
                  bool integer_formats);
struct Attachment {
    Texture_Record* texture;
    uint64_t level = 0, face = 0, layer = 0;
};
void target_init(Target_Record& target, Context& ctx, const Attachment* attachments, int count);

// ---- Range arenas and heaps -------------------------------------------------

struct Range {
    uint64_t offset;
    uint64_t length;
    uint32_t free;
    uint32_t word;
    Label label;
};
static_assert(sizeof(Range) == 64);

struct Range_Arena {
    Array<Range> ranges;
    uint64_t size = 0;
};

bool arena_allocate(Range_Arena& arena, uint64_t length, const Label& label, uint64_t& offset);
void arena_free(Range_Arena& arena, uint64_t offset);
bool arena_push(Range_Arena& arena, const Range& range);
void arena_fini(Range_Arena& arena);
// Bytes of the arena's used ranges.
uint64_t arena_used(const Range_Arena& arena);

bool heap_init(Context& ctx, uint8_t kind, const Range_Arena& description, Heap_Record*& out);
void heap_fini(Heap_Record& heap);
// Moves the live ranges of heaps below 75 % use into fresh heaps.
bool defragment_heaps(Context& ctx);

// ---- Command buffer and queue ------------------------------------------------

enum class Command_Kind : uint8_t {
    Initialize = 0,
    Destroy,
    Upload,
    Download,
    Debug,
    Profile,
    Capture,
    Dispatch,
    Dispatch_Indirect,
    Draw,
    Draw_Indirect,
    Blit,
    Clear,
    Record,
    Replay,
    Belt,
    Reconfigure,
    Generate_Mipmaps,
    COUNT
};
const char* command_kind_name(Command_Kind kind);

struct Command_Header {
    Command_Kind kind;
    uint8_t reserved[7];
    uint64_t size;
    Label label;
    uint64_t reserved2;
};
static_assert(sizeof(Command_Header) == 64);

struct Initialize_Command {
    Command_Header header;
    Resource object;
    uint64_t zero;
    Promise_Record* promise;
};
struct Destroy_Command {
    Command_Header header;
    Resource object;
};
struct Upload_Command {
    Command_Header header;
    Transfer_Record* transfer;
    Resource destination;
    Resource_Region region;
    uint64_t zero;
};
// The bytes land in the transfer's staging range.
struct Download_Command {
    Command_Header header;
    Transfer_Record* transfer;
    Resource source;
    Resource_Region region;
    uint64_t zero;
};
struct Record_Command {
    Command_Header header;
    Recorder_Record* recorder;
};
struct Replay_Command {
    Command_Header header;
    Replayer_Record* replayer;
};
struct Profile_Command {
    Command_Header header;
    uint32_t begin;
    uint32_t pad;
    Timer_Record* timer;
};
struct Reconfigure_Command {
    Command_Header header;
    int32_t width;
    int32_t height;
    uint8_t vsync;
    uint8_t pad[7];
};
struct Generate_Mipmaps_Command {
    Command_Header header;
    Texture_Record* texture;
};
struct Debug_Command {
    Command_Header header;
    uint32_t id;  // 0 closes the innermost group
    uint32_t pad;
    const char* message;
    int64_t length;
};
struct Blit_Command {
    Command_Header header;
    Resource source;
    Resource destination;
    Resource_Region source_region;
    Resource_Region destination_region;
    uint32_t attachments;  // target blits: DEPTH 1, STENCIL 2, COLOR0 to COLOR7 from bit 2
    uint8_t zero[12];
};
struct Belt_Command {
    Command_Header header;
    uint8_t first;  // non-zero: wait for the range's fences; zero: fence the range
    uint8_t pad[7];
    uint64_t ring_offset;
    uint64_t length;
    uint64_t client_wait;  // non-zero: the waits block the CPU until the GPU is done
};
// What a clear writes: one value for heaps and textures (its element type
// and component count choose the GL formats), or per-attachment colours,
// depth and stencil for targets.
enum class Clear_Element : uint8_t { UNORM8 = 0, UNORM16, F16, F32, I8, I16, I32, U8, U16, U32 };
struct Clear_Value {
    Clear_Element element;
    uint8_t components;  // 1 to 4
    uint8_t srgb;        // 1: an sRGB RGBA8 value
    uint8_t pad[5];
    uint8_t bytes[16];
};
struct Clear_Target_Data {
    float colors[8][4];
    float depth;
    uint32_t stencil;
    uint32_t clears;  // bit 0 depth, bit 1 stencil, bit 2 + i the i-th listed buffer
    uint32_t pad;
};
struct Clear_Command {
    Command_Header header;
    Resource object;
    Resource_Region region;
    Clear_Value value;
    Clear_Target_Data target;
};
// What a draw or dispatch binds. Register values follow the command record
// in register order, each register taking its kind's size rounded up to
// whole 32-bit words.
struct Storage_Binding {
    Buffer_Record* buffer;
    uint64_t offset;  // within the buffer
    uint64_t size;
    uint8_t access;  // READ 1, WRITE 2
    uint8_t pad[7];
};
// How a texture is sampled; the whole record is the sampler cache's key.
struct Sampler_Description {
    uint8_t min_filter;  // 0 nearest, 1 linear
    uint8_t mag_filter;
    uint8_t mip_mode;  // 0 none, 1 nearest, 2 linear
    uint8_t wrap[3];   // 0 repeat, 1 mirrored repeat, 2 clamp to edge, 3 clamp to border
    uint8_t srgb;      // sample as sRGB
    uint8_t pad;
    float max_anisotropy;
    float min_lod, max_lod;
    float border[4];
};
struct Texture_Binding {
    Texture_Record* texture;
    uint8_t has_view;
    Texture_Format view;  // sampled through this format's view
    uint8_t pad[5];
    Sampler_Description sampler;
};
struct Image_Binding {
    Texture_Record* texture;
    int32_t level;
    uint8_t access;  // READ 1, WRITE 2
    uint8_t pad;
    Texture_Format format;
};
// Texture and sampler units, and image units, a program may bind.
constexpr uint32_t max_texture_units = 16;
constexpr uint32_t max_image_units = 16;
struct Program_Binding {
    Program_Record* program;
    uint64_t register_mask[2];
    uint32_t register_bytes;
    uint32_t texture_count, image_count, buffer_count;
    Texture_Binding textures[max_texture_units];
    Image_Binding images[max_image_units];
    Storage_Binding buffers[8];
};
struct Dispatch_Command {
    Command_Header header;
    Program_Binding binding;
    uint32_t groups[3];
    uint32_t pad;
    Buffer_Record* indirect;  // with Dispatch Indirect: the arguments' buffer
    uint64_t indirect_offset;
};

struct Blend_State {
    uint8_t mask;  // R 1, G 2, B 4, A 8
    uint8_t source_color, destination_color, color_equation;
    uint8_t source_alpha, destination_alpha, alpha_equation;
    uint8_t enabled;
    uint8_t srgb;  // written through the attachment's sRGB view (RGBA_UNORM8 targets)
};
struct Stencil_Face {
    uint16_t write_mask;
    uint8_t compare;
    uint16_t reference;
    uint16_t compare_mask;
    uint8_t fail, depth_fail, pass;
};
struct Pipeline_State {
    int32_t scissor[4];
    uint8_t scissor_enabled;
    Blend_State attachments[8];
    uint8_t depth_test, depth_write, depth_compare;
    float depth_range[2];
    uint8_t front_face, cull_face, culling;
    Stencil_Face stencil[2];
    uint8_t stencil_enabled;
    float viewports[8][4];
};
Pipeline_State default_pipeline_state();

enum class Primitive : uint8_t { TRIANGLES = 0, TRIANGLE_STRIP = 1, LINES = 2, POINTS = 3 };

// Where vertex attributes come from: a per-vertex and a per-instance binding,
// each a buffer with a byte offset, a stride and attributes of 1 to 4 floats
// (kind 0 to 3) at their offsets. Locations count up over both bindings.
struct Vertex_Attribute {
    uint8_t kind;
    uint8_t pad[3];
    uint32_t offset;
};
struct Vertex_Binding {
    Buffer_Record* buffer;
    uint64_t offset;
    uint32_t stride;
    uint32_t attribute_count;
    Vertex_Attribute attributes[8];
};
struct Vertex_Input {
    Vertex_Binding bindings[2];  // per vertex, per instance
};
struct Draw_Command {
    Command_Header header;
    Program_Binding binding;
    Pipeline_State state;
    Target_Record* target;        // null: the swap target, or the area below
    Buffer_Record* index_buffer;  // null: not indexed
    Vertex_Input vertices;
    uint8_t index_kind;  // 0 16-bit, 1 32-bit
    Primitive primitive;
    // The attachments written, by index into the target's attachment list;
    // `record_draw` lists the target's colour attachments in order.
    uint8_t draw_buffer_count;
    // 1: no target at all; the draw covers `area` (width, height) of a
    // framebuffer without attachments, its fragments writing only through
    // images and storage buffers.
    uint8_t has_area;
    uint8_t draw_buffers[8];
    uint32_t area[2];
    uint32_t count;
    uint32_t first;
    uint32_t instances;
    int32_t base_vertex;
    uint32_t base_instance;
    Buffer_Record* indirect;  // with Draw Indirect: the arguments' buffer
    uint64_t indirect_offset;
};

// Records a dispatch or a draw with its register values (`register_bytes`
// of `registers`); the resources it names are tracked first. Null when the
// command buffer is full.
Dispatch_Command* record_dispatch(Context& ctx, const Program_Binding& binding, const void* registers,
                                  const uint32_t groups[3], Label label = KRI_CALLER);
// A draw into `target` (null: the swap target), indexed when `index_buffer` is given.
Draw_Command* record_draw(Context& ctx, const Program_Binding& binding, const void* registers, Target_Record* target,
                          Buffer_Record* index_buffer, const Vertex_Input* vertices = nullptr,
                          Label label = KRI_CALLER);
// A draw into no target: a framebuffer without attachments of `width` x `height`.
Draw_Command* record_draw_to_area(Context& ctx, const Program_Binding& binding, const void* registers, uint32_t width,
                                  uint32_t height, Buffer_Record* index_buffer, const Vertex_Input* vertices = nullptr,
                                  Label label = KRI_CALLER);
// The same with the counts read by the GPU from `indirect` at `offset`.
Dispatch_Command* record_dispatch_indirect(Context& ctx, const Program_Binding& binding, const void* registers,
                                           Buffer_Record& indirect, uint64_t offset, Label label = KRI_CALLER);
Draw_Command* record_draw_indirect(Context& ctx, const Program_Binding& binding, const void* registers,
                                   Target_Record* target, Buffer_Record* index_buffer, Buffer_Record& indirect,
                                   uint64_t offset, const Vertex_Input* vertices = nullptr, Label label = KRI_CALLER);
// A recorder or replayer in its pool; the back-end makes its ring at the first record.
Recorder_Record* recorder_create(Context& ctx, Resource source, uint32_t level, uint32_t frame_size,
                                 void (*deliver)(void* user, const void* frame, uint64_t size), void* user);
Replayer_Record* replayer_create(Context& ctx, Texture_Record& destination, uint32_t level, uint32_t frame_size,
                                 bool (*fill)(void* user, void* frame, uint64_t size, bool ring_full), void* user);
// Records one frame of a recorder or replayer.
bool record_frame(Context& ctx, Recorder_Record& recorder, Label label = KRI_CALLER);
bool replay_frame(Context& ctx, Replayer_Record& replayer, Label label = KRI_CALLER);
// Deferred destruction; frames still in flight are delivered first.
void queue_destroy_recorder(Queue& queue, Recorder_Record& recorder, Label label = KRI_CALLER);
void queue_destroy_replayer(Queue& queue, Replayer_Record& replayer, Label label = KRI_CALLER);
// First use of a target and its attachments.
bool command_buffer_track_target(Queue& queue, Target_Record& target, Label label = KRI_CALLER);

static_assert(sizeof(Initialize_Command) == 96);
static_assert(sizeof(Destroy_Command) == 80);
static_assert(sizeof(Upload_Command) == 144);
static_assert(sizeof(Blit_Command) == 208);
static_assert(sizeof(Belt_Command) == 96);

constexpr int64_t command_buffer_capacity = 33554432;
constexpr int command_counter_count = 19;
constexpr int resource_kind_count = 7;  // 1D, 2D, 3D, cube map, ..., heaps last

struct Program_Record;

struct Queue {
    Context* context = nullptr;
    Array<Texture_Record*> destroyed_textures;
    Array<Timer_Record*> destroyed_timers;
    Array<Target_Record*> destroyed_targets;
    Array<Heap_Record*> destroyed_heaps;
    Array<Program_Record*> destroyed_programs;
    Array<Recorder_Record*> destroyed_recorders;
    Array<Replayer_Record*> destroyed_replayers;
    Command_Buffer buffer;
    uint64_t counters[command_counter_count] = {};
    uint64_t resident[resource_kind_count] = {};
    uint64_t destroyed[resource_kind_count] = {};
    uint64_t uploaded_texture_bytes = 0;
    uint64_t streamed_bytes = 0;
};

bool command_buffer_init(Queue& queue);
void command_buffer_fini(Queue& queue);
// Appends a record of `size` bytes (header filled, payload zeroed); null when it does not fit.
void* command_buffer_append(Queue& queue, Command_Kind kind, int64_t size, const Label& label);
bool command_buffer_track_resource(Queue& queue, Texture_Record& texture, Label label = KRI_CALLER);
bool command_buffer_track_heap(Queue& queue, Heap_Record& heap, Label label = KRI_CALLER);
bool command_buffer_blit_heaps(Queue& queue, Heap_Record& destination, uint64_t destination_offset, Heap_Record& source,
                               uint64_t source_offset, int64_t length, Label label = KRI_CALLER);
void queue_destroy_texture(Queue& queue, Texture_Record& texture, Label label = KRI_CALLER);
void queue_destroy_heap(Queue& queue, Heap_Record& heap, Label label = KRI_CALLER);
void queue_destroy_program(Queue& queue, Program_Record& program, Label label = KRI_CALLER);
// GPU timers: a Timer slot, initialised on the device with the next submit;
// null when the pool is full or the command buffer has no room.
Timer_Record* timer_create(Context& ctx, Label label = KRI_CALLER);
// Records the begin (or the end) of the timed work; every begin needs an
// end for the same timer in the same frame. False without room.
bool command_buffer_profile(Queue& queue, Timer_Record& timer, bool begin, Label label = KRI_CALLER);
void queue_destroy_timer(Queue& queue, Timer_Record& timer, Label label = KRI_CALLER);
// One measurement, from the back-end: into both sample lists, dropping those
// five seconds older than `seconds`, and into the smoothed value.
void timer_add_sample(Timer_Record& timer, double seconds, double milliseconds);
// The newest sample's milliseconds; false before the first.
bool timer_latest(const Timer_Record& timer, double& milliseconds);
bool queue_submit(Queue& queue);
void queue_fini(Queue& queue);

// Completes every upload, download and initialisation promise of a command
// buffer at once (what the back-ends without a device do).
void complete_promises(const Command_Buffer& buffer);
void promise_finish(Promise_Record& promise, uint8_t state);

struct Promise_Group {
    Srw_Lock lock;
    Array<Promise_Record*> promises;
};
bool promise_group_add(Promise_Group& group, Promise_Record* promise);
// Moves finished promises to state 3 and drops them; answers how many.
int promise_group_update(Promise_Group& group);
void promise_group_fini(Promise_Group& group);

// ---- Staging heap and streams ------------------------------------------------

struct Staging_Chunk {
    Range_Arena arena;
    Staging_Chunk* newer;
    Staging_Chunk* older;
    uint8_t* memory;
    uint64_t memory_length;
};

struct Staging_Heap {
    Staging_Chunk* oldest = nullptr;
    Staging_Chunk* newest = nullptr;
    double average = 0;
    double weight = 0.1;
    Srw_Lock lock;
};

bool staging_heap_init(Staging_Heap& heap, uint64_t first_chunk_size);
bool staging_heap_allocate(Staging_Heap& heap, uint64_t length, Staging_Chunk*& chunk, uint64_t& offset);
void staging_heap_gc(Staging_Heap& heap, bool include_oldest);
// Frees every chunk, also those whose ranges transfers still hold.
void staging_heap_fini(Staging_Heap& heap);
void staging_chunk_fini(Staging_Chunk* chunk);

bool stream_flush(Stream_Record& stream, Label label = KRI_CALLER);
// A stream in a Stream slot writing into `destination`; null when the pool is full.
Stream_Record* stream_create(Context& ctx, Buffer_Record* destination);
// Appends bytes to the stream's pending bytes.
bool stream_write(Stream_Record& stream, const void* bytes, int64_t length);
void stream_destroy(Stream_Record* stream);

// Uploads `length` bytes into level 0 of a texture through the staging heap:
// records the texture's first use and an Upload command. The promise (null
// when none could be recorded) finishes when the back-end executed it.
bool upload_texture(Context& ctx, Texture_Record& texture, const void* bytes, uint64_t length,
                    Promise_Record** promise_out = nullptr, Label label = KRI_CALLER);

// ---- Programs and shaders -----------------------------------------------------

enum class Shader_Kind : uint32_t { NONE = 0, VERTEX = 1, FRAGMENT = 2, COMPUTE = 3 };
enum class Shader_InOut_Kind : uint8_t {
    INT = 0,
    UINT,
    FLOAT,
    IVEC2,
    IVEC3,
    IVEC4,
    UVEC2,
    UVEC3,
    UVEC4,
    VEC2,
    VEC3,
    VEC4
};
enum class Shader_InOut_Interpolant_Kind : uint8_t { FLAT = 0, SMOOTH = 1, NOPERSPECTIVE = 2 };

struct Shader_InOut {
    Shader_InOut_Kind kind;
    uint8_t has_interpolant;
    Shader_InOut_Interpolant_Kind interpolant;
    uint8_t pad[5];
    uint64_t index;
};
static_assert(sizeof(Shader_InOut) == 16);
inline Shader_InOut shader_inout(Shader_InOut_Kind kind, uint64_t index) {
    return Shader_InOut{kind, 0, {}, {}, index};
}
inline Shader_InOut shader_inout(Shader_InOut_Kind kind, Shader_InOut_Interpolant_Kind interpolant, uint64_t index) {
    return Shader_InOut{kind, 1, interpolant, {}, index};
}

// 16 slots keyed by name, probing from the key's home slot (FNV-1a's low 4 bits).
struct Shader_Table {
    char* keys[16];
    Shader_InOut values[16];
    uint32_t bits;
    int32_t count;
};
// Adds a key (copied); false when all slots are taken or the key is there.
bool shader_table_put(Shader_Table& table, std::string_view key, const Shader_InOut& value);
const Shader_InOut* shader_table_find(const Shader_Table& table, std::string_view key);
int shader_table_home(std::string_view key);
void shader_table_fini(Shader_Table& table);

struct Shader {
    Shader_Kind kind;
    char* source;
    int64_t source_length;
    Shader_Table inputs;
    Shader_Table outputs;
    bool has_local_size;
    uint32_t local_size[3];
};

bool shader_init(Shader& shader, Shader_Kind kind, std::string_view source, const Shader_Table* inputs,
                 const Shader_Table* outputs, const uint32_t* local_size);
void shader_fini(Shader& shader);

// A technique uniform packed into a register: `offset` bits into it;
// `reg` is -1 when the uniform is not packed.
struct Uniform_Record {
    char* name;
    int32_t reg;
    uint32_t offset;
    uint8_t kind;  // Value_Kind
    uint8_t direct;
    uint8_t reserved[38];
};
static_assert(sizeof(Uniform_Record) == 56);
// `length`: 0 one element, -1 an unsized array, n > 0 n elements.
struct Storage_Buffer_Record {
    char* name;
    uint8_t kind;  // Storage_Buffer_Kind
    uint8_t pad[3];
    int32_t length;
    uint32_t binding;
    uint8_t reserved[20];
};
static_assert(sizeof(Storage_Buffer_Record) == 40);

struct Program_Instance {
    uint64_t key0;
    int32_t key1;
    uint8_t key2[3];
    uint8_t zero;
    void* data;  // 64 bytes, owned
};

enum class Value_Kind : uint8_t {
    SAMPLER1D,
    SAMPLER2D,
    SAMPLER3D,
    SAMPLERCM,
    IMAGE1D,
    IMAGE2D,
    IMAGE3D,
    IMAGECM,
    INT,
    UINT,
    FLOAT,
    IVEC2,
    IVEC3,
    IVEC4,
    UVEC2,
    UVEC3,
    UVEC4,
    VEC2,
    VEC3,
    VEC4,
    MAT2X2,
    MAT3X3,
    MAT4X4,
    MAT2X3,
    MAT3X2,
    MAT2X4,
    MAT4X2,
    MAT3X4,
    MAT4X3,
    BOOL,
    COUNT
};
// Access bits of an image register: READ 1, WRITE 2; memory bits VOLATILE 1, RESTRICT 2.
struct Register_Record {
    Value_Kind kind;
    uint8_t has_format;
    Texture_Format format;
    uint8_t has_access;
    uint8_t access;
    uint8_t memory;
    uint8_t pad[1];
};
enum class Storage_Buffer_Kind : uint8_t {
    IVEC2,
    IVEC3,
    IVEC4,
    UVEC2,
    UVEC3,
    UVEC4,
    VEC2,
    VEC3,
    VEC4,
    INT,
    UINT,
    FLOAT,
    MAT4,
    COMPUTE_INDIRECT,
    DRAW_INDIRECT
};

// Bytes a register of this kind takes in a draw's register values: (bits +
// 31) / 8, so 7 for a 32-bit register and 19 for a 128-bit one; the values
// are packed at that stride, unaligned.
uint32_t register_stride(Value_Kind kind);

enum class Program_Layout : uint8_t { GRAPHICS = 0, COMPUTE = 1, NONE = 2 };

struct Program_Record {
    Resource_Header header;
    Array<Uniform_Record> uniforms;
    Array<Program_Instance> instances;
    uint64_t cleared[2];
    Array<Storage_Buffer_Record> storage_buffers;
    Shader shaders[2];
    Array<Register_Record> registers;
    Program_Layout layout;
    uint64_t upload_mask[2];  // bit i: register i is uploaded
    char name[64];
};
static_assert(sizeof(Program_Record) <= program_core_size);

void program_fini(Program_Record& program);
int64_t allocate(const Program_Instance& key, Array<Program_Instance>& instances, Array<uint64_t>& indices);
// A Program slot with its stages copied from the given shaders; the back-end
// builds it at the next submit. Null when the pool is full or a stage is refused.
Program_Record* program_create(Context& ctx, const Shader* stages, int stage_count, std::string_view name);
// Records the program's creation: the back-end builds it and finishes the
// promise (1 built, 2 failed). False when the command buffer is full.
bool program_submit(Context& ctx, Program_Record& program, Promise_Record* promise, Label label = KRI_CALLER);
// A promise in its pool, zeroed; null when the pool is full.
Promise_Record* promise_create(Context& ctx);
// Reads `length` bytes of a resource's region back into a staging range; the
// bytes are at transfer->chunk->memory + transfer->offset once the promise
// has finished with 1.
bool download(Context& ctx, Resource source, const Resource_Region& region, uint64_t length, Transfer_Record** out,
              Label label = KRI_CALLER);

// Turns a stage's shading-language text into the GLSL the driver compiles,
// with the back-end's feature defines. The shading-language compiler
// installs itself here; while none is installed, stage texts are GLSL and
// reach the driver as they are. `name` is the source's name in the
// diagnostics (the program record's address). False fails the stage, with
// the reasons in `errors`.
using Stage_Compiler = bool (*)(void* user, Shader_Kind kind, std::string_view name, std::string_view text,
                                const std::vector<std::pair<std::string, std::string>>& defines, std::string& glsl,
                                std::string& errors);
// Builds the compiler for the back-end's feature defines at start-up; false
// (with the reasons in `errors`) fails the start-up.
using Stage_Compiler_Init = bool (*)(void* user, const std::vector<std::pair<std::string, std::string>>& defines,
                                     std::string& errors);
// Tears down what the start-up step built for the defines (the back-end's
// shutdown step).
using Stage_Compiler_Fini = void (*)(void* user, const std::vector<std::pair<std::string, std::string>>& defines);
void set_stage_compiler(Stage_Compiler compiler, void* user, Stage_Compiler_Init init = nullptr,
                        Stage_Compiler_Fini fini = nullptr);
// The installed start-up step; true at once when none is installed.
bool stage_compiler_init(const std::vector<std::pair<std::string, std::string>>& defines, std::string& errors);
// The installed shutdown step, after a start-up step that answered true.
void stage_compiler_fini(const std::vector<std::pair<std::string, std::string>>& defines);

// ---- Frame timer and statistics -------------------------------------------

struct Frame_Sample {
    double time;      // seconds
    double duration;  // milliseconds
};

struct Frame_Timer {
    uint64_t frequency = 0;
    double reciprocal = 0;
    float pacing_target = -1;  // ticks per frame; -1 turns pacing off
    uint64_t window_start = 0;
    uint64_t frames_in_window = 0;
    uint64_t total_frames = 0;
    uint64_t shortest = 0;
    uint64_t longest = 0;
    double window_ticks = 0;
    double last_duration = 0;
    double total_duration = 0;
    uint64_t previous_end = 0;
    uint64_t now = 0;
    uint64_t deadline = 0;
    uint64_t last_shortest = 0;
    uint64_t last_longest = 0;
    float average_ms = 0;
    uint32_t last_frames = 0;
    Array<Frame_Sample> by_time;
    Array<Frame_Sample> by_duration;
    // The clock and the sleep, replaceable so that pacing can be checked
    // without waiting; both default to the performance counter and a real sleep.
    uint64_t (*counter)() = nullptr;
    void (*sleep_ms)(uint64_t ms) = nullptr;
};

void frame_timer_init(Frame_Timer& timer);
void frame_timer_update(Frame_Timer& timer);
void frame_timer_fini(Frame_Timer& timer);
void timer_fini(Timer_Record& timer);

struct Statistics {
    uint64_t counters[command_counter_count];
    uint64_t recorded_bytes;
    int64_t resident[resource_kind_count];
    uint64_t uploaded_bytes;
    uint64_t streamed_bytes;
    double averages[2];
};

// ---- Device information sampler ----------------------------------------------

struct Device_Info_Sample {
    uint8_t bytes[224];
};
struct Device_Info_Backend {
    const char* name;
    bool (*init)(void*& instance, Context& ctx);
    void (*fini)(void* instance, Context& ctx);
    void (*sample)(Device_Info_Sample& out, void* instance);
};
struct Device_Info {
    kts::Context* jobs = nullptr;
    void* instance = nullptr;
    const Device_Info_Backend* backend = nullptr;
    std::atomic<uint8_t> busy{0};
    Srw_Lock lock;
    std::atomic<uint32_t> wake{0};
    Device_Info_Sample latest{};
};
bool device_info_init(Device_Info& info, kts::Context* jobs, Context& ctx);
void device_info_fini(Device_Info& info, Context& ctx);
void device_info_request(Context& ctx);

// ---- Shader packages, modules, techniques (the containers the context owns) --

struct Module;
struct Technique;
struct Package;

// ---- The context -------------------------------------------------------------

enum Pool_Index : int {
    POOL_TEXTURE_1D,
    POOL_TEXTURE_2D,
    POOL_TEXTURE_3D,
    POOL_TEXTURE_CM,
    POOL_TIMER,
    POOL_TARGET,
    POOL_PROGRAM,
    POOL_RECORDER,
    POOL_REPLAYER,
    POOL_HEAP,
    POOL_PROMISE,
    POOL_TRANSFER,
    POOL_BUFFER,
    POOL_STREAM,
    POOL_COUNT
};

constexpr uint64_t stream_ring_size = 201326592;
constexpr int stream_ring_slots = 6;

struct Context {
    kio::Context* files = nullptr;
    kts::Context* jobs = nullptr;
    Frame_Timer timer;
    Queue queue;
    Staging_Heap staging;
    Array<Package*> packages;
    std::map<std::string, Module*, std::less<>>* modules = nullptr;
    std::map<std::string, Technique*, std::less<>>* techniques = nullptr;
    Backend backend;
    void* backend_data = nullptr;
    bool backend_is_null = false;
    Backend_Sizes sizes;
    Device device;
    Backend_Api api;
    Pool pools[POOL_COUNT];
    Texture_Record* default_texture = nullptr;
    Target_Record* default_target = nullptr;
    uint64_t ring_size = 0;
    int ring_slot = 0;
    uint64_t ring_cursor = 0;
    Heap_Record* stream_heap = nullptr;
    Buffer_Record* stream_buffer = nullptr;
    uint8_t* stream_memory = nullptr;
    Device_Info device_info;
    uint64_t last_sample_ns = 0;
    Statistics statistics{};
    Statistics previous_statistics{};
    uint64_t average_accumulators[2] = {};
    uint64_t average_frames = 0;
    uint64_t average_window_start = 0;
    std::string backend_name;
    // Scratch memory of one frame's work, emptied at the end of every execute.
    base::Arena* frame_arena = nullptr;
};

// Starts the render interface with the back-end of that name.
bool init(Context& ctx, std::string_view backend_name, const Options& options);
void fini(Context& ctx);
// The per-frame step: completes finished uploads, paces the frame, submits
// the recorded commands, presents, releases destroyed objects, compacts
// heaps and rolls the stream ring and the statistics.
bool execute(Context& ctx);

// The pool of a texture type (0 1D, 1 2D, 2 3D, 3 cube map).
Pool& texture_pool(Context& ctx, uint8_t type);
// A 2D texture in its pool, initialised; null when refused or the pool is full.
Texture_Record* texture_create(Context& ctx, uint32_t width, uint32_t height, Texture_Format format,
                               bool integer_formats = false);
// A buffer of `size` bytes in `heap`; null when the heap has no room.
Buffer_Record* buffer_create(Context& ctx, Heap_Record& heap, int64_t size, Label label = KRI_CALLER);
void buffer_destroy(Context& ctx, Buffer_Record* buffer);

uint64_t performance_counter();
uint64_t performance_frequency();

}  // namespace kri
