#pragma once
// The OpenGL back-end's record and its parts of the pooled resource records,
// with the pieces of its work that need no GL context (device strings,
// options, program keys and preludes, barrier bookkeeping).
#include <GL/glcorearb.h>

#include <cstdint>
#include <list>
#include <map>
#include <unordered_map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "kri/kri.h"

namespace kio {
struct Mount_Private;
}

namespace kri {

enum class GL_Debugger : uint8_t { NONE = 0, APITRACE, RENDERDOC, NSIGHT };
const char* debugger_name(GL_Debugger debugger);

// ---- Device strings ------------------------------------------------------

bool contains_word(std::string_view text, std::string_view word);
Device_Vendor detect_vendor(std::string_view vendor_text);
std::string parse_model(Device_Vendor vendor, std::string_view renderer);
// Whether GL_RENDERER names one of Mesa's software rasterizers.
bool software_renderer(std::string_view renderer);
// The driver version from GL_VERSION; absent (length 0) without a number.
Driver parse_driver(std::string_view version);

// An option as a whole unsigned number ("+", the prefixes 0b 0o 0d 0z 0x and
// "_" separators allowed); the default when absent or not a number.
uint64_t option_int(const std::map<std::string, std::string>& options, std::string_view name, uint64_t fallback);

// ---- Capabilities ---------------------------------------------------------

enum Capability : int {
    CAP_KHR_SUBGROUP_BASIC,
    CAP_KHR_SUBGROUP_VOTE,
    CAP_KHR_SUBGROUP_ARITHMETIC,
    CAP_KHR_SUBGROUP_BALLOT,
    CAP_KHR_SUBGROUP_SHUFFLE,
    CAP_NV_SHADER_THREAD_GROUP,
    CAP_NV_SHADER_THREAD_SHUFFLE,
    CAP_NV_GPU_SHADER5,
    CAP_AMD_SHADER_BALLOT,
    CAP_AMD_HALF_FLOAT,
    CAP_EXT_16BIT_STORAGE,
    CAP_ARB_SHADER_BALLOT,
    CAP_ARB_SHADER_GROUP_VOTE,
    CAP_COUNT
};
extern const char* const capability_extensions[CAP_COUNT];

using Extension_Set = std::unordered_set<std::string>;
// NSIGHT from the environment, RENDERDOC and APITRACE from the extensions.
GL_Debugger detect_debugger(const Extension_Set& extensions, bool nsight_environment);
// The thirteen flags; `compiles` answers whether a shader requiring the
// extension builds on this driver.
void probe_capabilities(bool flags[CAP_COUNT], GL_Debugger debugger, Device_Vendor vendor, std::string_view model,
                        const Extension_Set& extensions, bool (*compiles)(void* user, const char* extension),
                        void* user);
// GL_GREMEDY_frame_terminator's procedure through `lookup`, when the
// extension is listed; logs which (or that the procedure is missing).
void (*find_frame_terminator(const Extension_Set& extensions, void* (*lookup)(const char* name)))();

// The shading-language feature defines, in their fixed order.
std::vector<std::pair<std::string, std::string>> feature_defines(const bool flags[CAP_COUNT]);

// ---- Programs --------------------------------------------------------------

struct Program_Key {
    uint64_t low = 0;
    uint64_t high = 0;
    bool operator==(const Program_Key&) const = default;
};
// Four 32-bit lanes from 5381, byte i updating lane i mod 4 as lane * 33 + byte.
Program_Key text_hash(std::string_view text);
// The key of a program: one hash over the driver's identity, the prelude
// and both stage sources in their places.
Program_Key program_key(std::string_view driver, std::string_view prelude, std::string_view source0,
                        std::string_view source1);
std::string key_text(const Program_Key& key);  // lower-case hexadecimal, no leading zeros

// The declarations of a program's registers, packed uniforms and storage buffers.
std::string program_prelude(const Program_Record& program);
// The in/out declarations of one table, by location.
std::string write_inouts(const Shader_Table& table, bool is_input);
// The whole stage text handed to the driver.
// `glsl_version` is the version line's number: the driver's, 460 at most.
std::string stage_text(const Shader& shader, std::string_view prelude, int glsl_version = 460);
// The shading-language version of GL_SHADING_LANGUAGE_VERSION ("4.50 ..." is
// 450), 460 at most; 0 when the text holds none.
int glsl_version_of(std::string_view text);
const char* value_kind_name(Value_Kind kind);
int value_kind_bits(Value_Kind kind);

// ---- Barriers -------------------------------------------------------------

enum Heap_Barrier : int {
    BARRIER_UPDATE,
    BARRIER_COMMAND,
    BARRIER_VERTEX,
    BARRIER_ELEMENT,
    BARRIER_STORAGE,
    BARRIER_COUNT
};
extern const GLbitfield heap_barrier_bits[BARRIER_COUNT];

struct Barrier_Range {
    uint64_t start;
    uint64_t end;
};
// Sorted, disjoint ranges written by shaders since the last barrier of a kind.
struct Barrier_List {
    Array<Barrier_Range> ranges;
};
bool barrier_list_overlaps(const Barrier_List& list, uint64_t start, uint64_t end);
void barrier_list_insert(Barrier_List& list, uint64_t start, uint64_t end);

// ---- GL parts of the pooled records ---------------------------------------

struct GL_Texture {
    GLuint name;
    uint16_t view_mask;
    uint16_t view_formats[16];
    GLuint views[16];
    GLuint srgb_view;
    uint8_t barrier_flags;  // READ 1, WRITE 2
    uint8_t foreign;        // made outside the render interface: never deleted here
};
struct GL_Target {
    GLuint framebuffer;
    GLenum read_buffer;
    GLenum draw_buffers[8];
    int32_t draw_buffer_count;
    uint8_t srgb_mask;  // colour attachments now attached through their sRGB views
};
struct GL_Heap {
    GLuint buffer;
    Barrier_List barriers[BARRIER_COUNT];
};
struct GL_Timer {
    GLuint queries[4][2];
    uint64_t pending;
};
struct GL_Program {
    GLuint program;
};
// The pixel-buffer ring of a recorder or replayer.
struct GL_Ring {
    GLuint names[8];
    uint64_t read_index;
    uint64_t write_index;
    uint32_t length;
};

// The view of a texture in another format of its size class; 0 when none.
GLuint texture_view(const GL_Texture& texture, Texture_Format format);

struct GL_Format {
    GLenum internal;
    GLenum format;
    GLenum type;
};
const GL_Format& gl_format(Texture_Format format);

// ---- The back-end record ---------------------------------------------------

struct Pending_Shader {
    GLenum stage = 0;
    std::string text;
    GLuint gl_shader = 0;
};

struct Pending_Program {
    Program_Record* program = nullptr;
    Pending_Shader shaders[2];
    uint8_t state = 0;  // 0 compiling, 1 linking
    Program_Key key;
    Promise_Record* promise = nullptr;
    bool cached = false;
    bool failed = false;  // a stage was refused: the program ends failed, unlinked
};

struct Pending_Download {
    Resource resource;
    Resource_Region region;
    Transfer_Record* transfer;
    GLuint buffer;
    int countdown;
};

struct Staging_Fence {
    uint64_t start;
    uint64_t length;
    uint64_t flags;  // the client-wait word of the record that fenced it
    GLsync sync;
};

struct History_Entry {
    Command_Kind kind;
    Label label;
};

// A least-recently-used cache of GL objects keyed by the bytes of a description.
struct GL_Backend;
struct Object_Cache {
    size_t capacity = 16;
    void (*evict)(GL_Backend& gl, GLuint name) = nullptr;
    std::list<std::pair<std::string, GLuint>> order;  // most recent first
    std::unordered_map<std::string, std::list<std::pair<std::string, GLuint>>::iterator> index;

    GLuint find(const std::string& key);
    void insert(GL_Backend& gl, const std::string& key, GLuint name);
    void clear(GL_Backend& gl);
};

struct Buffer_Range {
    GLuint buffer;
    uint64_t offset;
    uint64_t size;
};

// What an image unit holds, as last given to glBindImageTexture.
struct Image_Unit {
    GLuint name;
    GLint level;
    GLint layer;
    GLenum access;
    GLenum format;
};

struct GL_Backend {
    SDL_Window* window = nullptr;
    void* sdl_context = nullptr;  // made by us, deleted at shutdown
    kio::Context* files = nullptr;
    Device device;
    Backend_Api api;
    std::string vendor_text, renderer_text, version_text;
    GL_Debugger debugger = GL_Debugger::NONE;
    bool capabilities[CAP_COUNT] = {};
    std::vector<std::pair<std::string, std::string>> defines;
    // The shading-language compiler for the defines was built at start-up.
    bool compiler_started = false;
    // The number of the generated shaders' version line.
    int glsl_version = 460;
    int64_t subgroup_size = 0, subgroups_per_multiprocessor = 0, multiprocessor_count = 0;
    bool parallel_compile = false;
    bool debug = false;
    // With debug output on a driver (or debugger) that offers it: called
    // after every present, marking the end of a frame for the debugger.
    void (*frame_terminator)() = nullptr;
    std::atomic<uint8_t> failed{0};
    bool initialised = false;
    std::vector<GLint> binary_formats;
    kio::Mount_Private* cache_mount = nullptr;
    uint64_t sampler_cache_size = 16, vertex_array_cache_size = 16, recorder_pbos = 3, replayer_pbos = 3;
    // Other OpenGL code draws on the same context between frames: after
    // presenting the clip control and sRGB writes are left as OpenGL starts
    // them, and a submit forgets the shadow bindings unless the context's
    // state is as this back-end left it (the fingerprint below).
    bool shared_context = false;
    // What the shared context held when this back-end last let it go: the
    // bindings and switches every draw, dispatch, upload or framebuffer
    // change of other code leaves behind. Empty when not taken.
    std::vector<GLint> shared_fingerprint;
    // Submits that found the context changed and forgot the shadow state.
    uint64_t shadow_forgets = 0;
    // Shadow state.
    GLint unpack_alignment = 0, unpack_row_length = 0, unpack_image_height = 0;
    GLint pack_alignment = 0, pack_row_length = 0, pack_image_height = 0;
    bool framebuffer_srgb = false;
    GLuint draw_framebuffer = 0, read_framebuffer = 0;
    GLuint pixel_pack_buffer = 0, pixel_unpack_buffer = 0, dispatch_indirect_buffer = 0, draw_indirect_buffer = 0;
    GLuint current_program = 0;
    Pipeline_State pipeline{};
    bool pipeline_known = false;
    uint64_t pipeline_applications = 0;
    GLuint texture_units[max_texture_units] = {}, sampler_units[max_texture_units] = {};
    Image_Unit image_units[16] = {};
    GLuint current_vertex_array = 0;
    Object_Cache sampler_cache, vertex_array_cache;
    Buffer_Range storage_ranges[8] = {};

    // Framebuffers.
    GLuint empty_framebuffer = 0;
    GLuint window_framebuffer = 0;
    GLuint swap_framebuffer = 0, swap_texture = 0;
    int swap_width = 0, swap_height = 0;
    // Frame fences.
    GLsync frame_fences[5] = {};
    int frame_fence_count = 0;
    int frame_fence_index = 0;
    // Work in flight.
    int frame_index = 0;
    std::vector<Timer_Record*> timers;
    std::vector<Pending_Program> pending_programs;
    std::vector<Pending_Download> pending_downloads;
    std::vector<Heap_Record*> heaps;
    std::set<Texture_Record*> written_textures, read_textures;
    // Textures stored through images since GL_TEXTURE_UPDATE_BARRIER_BIT was
    // last issued: an upload, download, copy or clear of one waits for it.
    std::set<Texture_Record*> stored_textures;
    std::vector<Staging_Fence> staging_fences;
    Heap_Record* staging_heap = nullptr;
    uint8_t* staging_mapping = nullptr;
    std::mutex history_lock;
    std::vector<History_Entry> history;
    // Counts for the log and the tests: stages handed to the driver, and
    // programs read from the binary cache.
    uint64_t stage_compiles = 0;
    uint64_t cached_loads = 0;
    // GL calls the shadow state let through: image-unit binds, and colour
    // attachments re-attached for a change of sRGB writing.
    uint64_t image_binds = 0;
    uint64_t srgb_reattachments = 0;
    // Texture and sampler binds: one unit at a time, and several at once.
    uint64_t texture_unit_binds = 0, texture_multi_binds = 0;
    uint64_t sampler_unit_binds = 0, sampler_multi_binds = 0;
    // The barrier bits a draw or dispatch issued last (0: none), and how many
    // of them issued one.
    GLbitfield last_command_barrier = 0;
    uint64_t command_barriers = 0;
    Context* context = nullptr;
};

constexpr uint32_t gl_texture_size = 144, gl_timer_size = 80, gl_target_size = 56, gl_heap_size = 208,
                   gl_program_size = 16, gl_ring_size = 64;
static_assert(sizeof(GL_Texture) <= gl_texture_size);
static_assert(sizeof(GL_Timer) <= gl_timer_size);
static_assert(sizeof(GL_Target) <= gl_target_size);
static_assert(sizeof(GL_Heap) <= gl_heap_size);
static_assert(sizeof(GL_Program) <= gl_program_size);
static_assert(sizeof(GL_Ring) <= gl_ring_size);

inline GL_Texture& gl_part(Texture_Record& t) { return *static_cast<GL_Texture*>(backend_part(&t, texture_core_size)); }
inline GL_Target& gl_part(Target_Record& t) { return *static_cast<GL_Target*>(backend_part(&t, target_core_size)); }
inline GL_Heap& gl_part(Heap_Record& h) { return *static_cast<GL_Heap*>(backend_part(&h, heap_core_size)); }
inline GL_Timer& gl_part(Timer_Record& t) { return *static_cast<GL_Timer*>(backend_part(&t, timer_core_size)); }
inline GL_Program& gl_part(Program_Record& p) { return *static_cast<GL_Program*>(backend_part(&p, program_core_size)); }
inline GL_Ring& gl_part(Recorder_Record& r) { return *static_cast<GL_Ring*>(backend_part(&r, recorder_core_size)); }
inline GL_Ring& gl_part(Replayer_Record& r) { return *static_cast<GL_Ring*>(backend_part(&r, replayer_core_size)); }

// Command execution and its pieces (gl_resources.cpp, gl_program.cpp).
bool gl_submit(void* data, Command_Buffer& buffer, Context& ctx);
void gl_initialize(GL_Backend& gl, const Initialize_Command& command);
void gl_destroy(GL_Backend& gl, const Resource& object);
void program_init(GL_Backend& gl, Program_Record& program, Promise_Record* promise);
void program_destroy(GL_Backend& gl, Program_Record& program);
void advance_pending_programs(GL_Backend& gl);
void complete_downloads(GL_Backend& gl);
void read_timers(GL_Backend& gl);
void apply_pipeline_state(GL_Backend& gl, const Pipeline_State& state, int attachments);
void upload_registers(GL_Backend& gl, const Program_Record& program, const Program_Binding& binding,
                      const uint8_t* data);
GLbitfield apply_texture_barriers(GL_Backend& gl, const Program_Binding& binding);
// Issues GL_TEXTURE_UPDATE_BARRIER_BIT where a shader stored into `texture`
// through an image since it was last issued: before an upload, download,
// copy or clear of it.
void texture_update_barrier(GL_Backend& gl, Texture_Record& texture);
void bind_program(GL_Backend& gl, const Program_Binding& binding, GLbitfield extra_bits);
void dispatch(GL_Backend& gl, const Dispatch_Command& command);
void recorder_init(GL_Backend& gl, Recorder_Record& recorder);
void recorder_fini(GL_Backend& gl, Recorder_Record& recorder);
void replayer_init(GL_Backend& gl, Replayer_Record& replayer);
void replayer_fini(GL_Backend& gl, Replayer_Record& replayer);
void record(GL_Backend& gl, Recorder_Record& recorder);
void replay(GL_Backend& gl, Replayer_Record& replayer);
void draw(GL_Backend& gl, const Draw_Command& command);
// Binds the images of a draw or dispatch to units 0.. through the unit shadow.
void bind_images(GL_Backend& gl, const Program_Binding& binding);
// Binds the textures and their samplers (from the sampler cache) to units
// 0.. through the unit shadow, several changed units in one call.
void bind_textures_and_samplers(GL_Backend& gl, const Program_Binding& binding);
// Selects the colour attachments a draw, clear or blit writes (`list` holds
// attachment indices), attaching those in `srgb_mask` through their sRGB views.
void set_draw_buffers(GL_Backend& gl, Target_Record& target, const uint8_t* list, uint32_t count, uint8_t srgb_mask);
void set_unpack_layout(GL_Backend& gl, GLint row_length, GLint image_height);
void set_pack_layout(GL_Backend& gl, GLint row_length, GLint image_height);
void swap_target_resize(GL_Backend& gl, int width, int height);
void forget_object(GL_Backend& gl, GLuint name);
// What other OpenGL code on the context may have changed since the last submit.
void forget_shared_state(GL_Backend& gl);
// The shared context's fingerprint as it is now.
std::vector<GLint> shared_state_fingerprint();
// At the start of a submit on a shared context: the clip control this
// back-end draws with, and the shadow forgotten when other code changed
// the context since the fingerprint was taken.
void reclaim_shared_context(GL_Backend& gl);
void forget_buffer(GL_Backend& gl, GLuint name);

}  // namespace kri
