#pragma once
// The GPU programs of the simulator: the built-in table, start-up compilation,
// dispatch sizing and the selection of a family member by its settings.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "cindrova2/simulator/program_type.h"
#include "cindrova2/simulator/types.h"

namespace cindrova_simulator {

struct Texture_Swap_Chain;

struct Context;

// One active uniform of a linked program, as the driver reports it.
struct Uniform_Info {
    int32_t location = -1;
    int32_t size = 0;       // array size; 1 for a single value
    uint32_t kind = 0;      // GL uniform type, e.g. GL_FLOAT_VEC3
    std::string name;
};

struct String_Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using Uniform_Map = std::unordered_map<std::string, Uniform_Info, String_Hash, std::equal_to<>>;

struct Program_Compute {
    Handle handle = 0;
    Uniform_Map uniforms;
    const char* filename_compute = nullptr;
    uint32_t local_size[3] = {0, 0, 0};
    int64_t consts[8] = {};
    int64_t consts_cnt = 0;
};

struct Program_Raster {
    Handle handle = 0;
    Uniform_Map uniforms;
    const char* filename_vertex = nullptr;
    const char* filename_fragment = nullptr;
    int64_t consts[8] = {};
    int64_t consts_cnt = 0;
};

// A compute program compiled again for the features of the scene at hand
// (specialize_program), and the variants of all entries.
struct Program_Variant {
    Handle handle = 0;
    Uniform_Map uniforms;
};
struct Program_Specializations {
    // The defines each entry's program was compiled with ("" the general one).
    std::array<std::string, PROGRAM_TYPE_COUNT> current;
    // The compiled programs not in their entries now, by type and defines.
    std::map<std::pair<int, std::string>, Program_Variant> parked;
};

// Tag 0 (no program, only Invalid), 1 compute, 2 raster: the variant's index.
using Program = std::variant<std::monostate, Program_Compute, Program_Raster>;
using Program_Array = std::array<Program, PROGRAM_TYPE_COUNT>;

inline uint64_t program_tag(const Program& p) { return uint64_t(p.index()); }
// The program object of an entry; 0 for an entry without a program.
Handle program_handle(const Program& p);
// The uniform map of an entry; nullptr for an entry without a program.
const Uniform_Map* program_uniforms(const Program& p);

// The built-in table: 265 rows indexed by Program_Type, with file names and
// constants filled and handle, uniforms and local size empty. Built on the
// first call.
const Program_Array& program_table();

// Compiles and links every entry of ctx.programs that holds a program
// (Invalid and other empty entries are skipped). Returns only when all are
// linked; any preprocessing, compile or link failure ends the process with
// "Shader compilation error". With `parallel` the driver compiles in the
// background and completion is polled.
void init_programs(Context& ctx, bool parallel);
// The numbered listing printed after a compile error: every line of the
// compiled text, or on an NVIDIA driver the lines around the error line the
// log names, that line highlighted with terminal colours.
std::string format_shader_listing(std::string_view source, std::string_view info_log, bool nvidia);
// Deletes every program object (the specialized ones too) and empties the
// uniform maps.
void fini_programs(Context& ctx);

// Puts into the entry of the compute program `type` its program compiled with
// `defines` (lines "#define NAME VALUE", placed after the "#version" line):
// the features the scene uses, so that the driver's code for the others is
// left out (a software rasteriser runs every branch of a program, taken or
// not). Each variant is compiled on first use and kept; "" is the general
// program. A variant that fails to compile is logged and the general program
// used instead. Uniform values are per program: set them after this call.
void specialize_program(Context& ctx, Program_Type type, const std::string& defines);
// specialize_program, and the values of the uniforms the new program shares
// with the one the entry held are carried over to it.
void specialize_program_keeping_uniforms(Context& ctx, Program_Type type, const std::string& defines);
// The define that declares the image `image` (upper case: "SOURCE") of a
// program in the format of the chain bound to it, where that is not the
// RGBA32F of the render targets (the export's and the flipbook's RGBA16F):
// "#define FORMAT_OF_SOURCE rgba16f\n", or "".
inline constexpr std::string_view IMAGE_FORMAT_DEFINE = "#define FORMAT_OF_";
std::string image_format_define(std::string_view image, const Texture_Swap_Chain& chain);
// Off: specialize_program leaves every entry its general program (to compare
// the two), but for the lines of `defines` that name an image's format (see
// image_format_define). On by default.
void set_program_specialization(bool on);
bool program_specialization();
// The uniforms of the general program of an entry: what it reads for some
// scene. nullptr for an entry without a program.
const Uniform_Map* general_uniforms(const Context& ctx, Program_Type type);

// Work groups along one axis: ceil(size / local), at least 1 (u32 arithmetic).
uint32_t dispatch_groups(uint32_t size, uint32_t local);
// The 2x2x2 blocks along an axis of n voxels, the last one cut by the edge
// where n is odd: the extent of a dispatch with one invocation per block.
inline constexpr uint32_t block_extent(uint32_t n) { return n / 2 + n % 2; }
// glDispatchCompute over a grid of size (x, y, z) with the program's local size.
void dispatch_compute(const Program_Compute& program, uint32_t x, uint32_t y, uint32_t z);
// Makes the program current unless it already is (the context's bind cache).
void use_program(Context& ctx, Program_Type type);

// The largest work-group count one dispatch axis is sure to accept.
inline constexpr uint32_t MAX_DISPATCH_GROUPS_PER_AXIS = 65535;
// The work groups every axis of a dispatch takes on this driver, at most the
// above: read from the driver when the programs are built (before that, the
// above). The host splits its dispatches by it, and the shaders that size
// dispatches on the GPU by the same value (MAX_WORK_GROUPS_PER_AXIS).
uint32_t dispatch_groups_per_axis();
// The groups of a one-dimensional dispatch over `count` invocations: along x
// while they fit, else spread over y (and z) so that no axis exceeds the
// limit. The grid may cover more invocations than asked for; the shaders
// derive their linear index with linear_invocation_index() (math.glinc) and
// skip indices at or beyond their count.
void linear_dispatch_groups(uint64_t count, uint32_t local_x, uint32_t groups[3]);
// Uses the compute program `type` and dispatches it over `count` invocations
// in one dimension, split as above.
void dispatch_compute_linear(Context& ctx, Program_Type type, uint64_t count);
// Uses the compute program `type` and dispatches it over (x, y, z).
void dispatch_program(Context& ctx, Program_Type type, uint32_t x, uint32_t y, uint32_t z);
// The compute program of an entry; a broken contract (stops the program)
// when the entry holds none.
Program_Compute& compute_program(Context& ctx, Program_Type type);

// ---- Selecting a family member ------------------------------------------

// Advection: value 1 + 12 × velocity + 6 × voxel + 2 × accuracy + upscale.
// Modes: Linear 0, Cubic 1; accuracy: First 0, Second 1, Fourth 2.
Program_Type advection_program(int voxel_mode, int velocity_mode, int accuracy, bool upscale);

// The depth class of a shape-operation stack: 0 (_2) for d < 3, 1 (_4) for
// d < 5, 2 (_8) for d < 9, 3 (_16) for d <= 21, and -1 (skip the pass) above.
int depth_class(int64_t depth);
// The member of a depth family for `depth`, from its _2 member; the members
// follow each other (stride 1) except the signed-distance ray-march levels
// (stride 4). Invalid when the pass is to be skipped.
Program_Type depth_program(Program_Type family_2, int64_t depth, int stride = 1);
// Value injection: Inject_Combustion_N (simulation mode 0) or
// Inject_Colored_Smoke_N (1) by the emitter depth.
Program_Type inject_program(int simulation_mode, int64_t depth);
// Masking: the full programs when the volume output is linked, else the
// Minimal ones; the Upscaled ones for the pass on the upscaled grid.
Program_Type masking_program(bool vol_connect, bool upscaled, int64_t depth);
// Signed-distance ray-march of level 0 to 3.
Program_Type raymarch_sdf_program(int level, int64_t depth);
// Diffusion along axis 0 (x), 1 (y) or 2 (z): N is the smallest multiple of 4
// not below four standard deviations, from 4 to 40 (clamped).
Program_Type diffusion_program(int axis, double four_sigma);

}  // namespace cindrova_simulator
