#pragma once
// Shader modules and techniques: the records read from technique files, the
// directive preprocessor that builds them, "when" predicates, the joining
// of a stage with the modules it imports, and the compilation of every
// configuration of a technique into technique programs.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kri/kri.h"

namespace kri {

// ---- Files and symbols -----------------------------------------------------

struct File_Info {
    std::string mount;
    std::string path;
    uint64_t hash[2] = {};  // XXH3-128 of the contents
};

struct File {
    File_Info info;
    std::string contents;
};

enum class Symbol_Kind : int64_t { MODULE = 0, TECHNIQUE = 1 };

struct Symbol {
    Symbol_Kind kind = Symbol_Kind::MODULE;
    std::string name;
    File_Info file;
};

struct Source_Fragment {
    std::string contents;
    int64_t lines = 0;  // line feeds in `contents`
};

uint32_t name_hash(std::string_view name);
bool name_equal(std::string_view a, std::string_view b);
// Names that carry a two-byte prefix ("u_", "b_"): hashed and compared from the third byte on.
uint32_t prefixed_name_hash(std::string_view name);
bool prefixed_name_equal(std::string_view a, std::string_view b);

// A table of N slots that never grows: the home slot of a key is its hash
// modulo N, a search looks at all N slots from there, and an insertion into
// a full table is dropped.
template <typename V, int N> struct Fixed_Map {
    static_assert((N & (N - 1)) == 0);
    std::string keys[N];
    V values[N];
    uint32_t bits[(N + 31) / 32] = {};
    int64_t count = 0;
    bool (*equal)(std::string_view, std::string_view) = name_equal;
    uint32_t (*hash)(std::string_view) = name_hash;

    bool occupied(int i) const { return (bits[i / 32] >> (i % 32)) & 1; }
    V* find(std::string_view key) {
        const int home = (int)(hash(key) & (N - 1));
        for (int probe = 0; probe < N; ++probe) {
            const int i = (home + probe) & (N - 1);
            if (occupied(i) && equal(keys[i], key)) return &values[i];
        }
        return nullptr;
    }
    const V* find(std::string_view key) const { return const_cast<Fixed_Map*>(this)->find(key); }
    // The slot for a new key, to be filled by the caller; null when full.
    V* insert(std::string_view key) {
        const int home = (int)(hash(key) & (N - 1));
        for (int probe = 0; probe < N; ++probe) {
            const int i = (home + probe) & (N - 1);
            if (occupied(i)) continue;
            bits[i / 32] |= 1u << (i % 32);
            keys[i] = std::string(key);
            ++count;
            return &values[i];
        }
        return nullptr;
    }
};

// ---- Modules ------------------------------------------------------------------

struct Module {
    Symbol symbol;
    Source_Fragment source;
    Fixed_Map<uint8_t, 128> dependencies;
};

bool module_add_dependency(Module& module, std::string_view name);

// ---- Techniques ---------------------------------------------------------------

enum class Technique_Configuration_Kind : int64_t { GENERAL = 0, VARIANT = 1, PERMUTE = 2 };

using Mask128 = unsigned __int128;

struct Technique_Program;

struct Technique_Configuration {
    Technique_Configuration_Kind kind = Technique_Configuration_Kind::GENERAL;
    std::string name;
    std::vector<std::unique_ptr<Technique_Program>> programs;
    std::vector<std::string> specializations;
    std::vector<Mask128> permutations;
    std::mutex lock;
};

struct Technique_Uniform_Type {
    Value_Kind kind = Value_Kind::INT;
    bool has_format = false;
    Texture_Format format = Texture_Format::RGBA_UNORM8;
    bool has_access = false;
    uint8_t access = 0;  // READ 1, WRITE 2
    uint8_t memory = 0;  // VOLATILE 1, RESTRICT 2
    bool nopack = false;
};

struct Technique_Uniform_Variant {
    uint32_t tag = 0;  // 0 none, 1 int, 2 uint, 3 float, 4 bool
    union {
        int32_t i;
        uint32_t u;
        float f;
        uint32_t b;
    } value{};
};

struct Technique_Uniform_Definition {
    std::string name;
    std::string predicate;
    Technique_Uniform_Type type;
    int64_t index = 0;
    Technique_Uniform_Variant initial;  // tag 0: none
};

struct Technique_Storage_Buffer_Definition {
    std::string name;
    std::string predicate;
    Storage_Buffer_Kind kind = Storage_Buffer_Kind::IVEC2;
    int64_t count = 0;  // 0 one element, -1 unsized, n > 0 n elements
    int64_t index = 0;
};

struct Technique_Shader_InOut {
    Shader_InOut_Kind kind = Shader_InOut_Kind::INT;
    bool has_interpolant = false;
    Shader_InOut_Interpolant_Kind interpolant = Shader_InOut_Interpolant_Kind::FLAT;
    std::string predicate;
    int64_t index = 0;
};

struct Technique_Shader_Dependency {
    std::string name;
    std::string predicate;
};

struct Technique_Shader_Definition {
    Shader_Kind kind = Shader_Kind::NONE;
    Source_Fragment source;
    int64_t line = 0;
    std::string filename;
    std::vector<Technique_Shader_Dependency> dependencies;
    std::map<std::string, Technique_Shader_InOut> inputs, outputs;
    int64_t input_index = 0, output_index = 0;
    bool has_local_size = false;
    uint32_t local_size[3] = {};
};

struct Technique {
    Symbol symbol;
    Fixed_Map<Technique_Configuration, 256> configurations;
    Fixed_Map<Technique_Uniform_Definition, 256> uniforms;
    Fixed_Map<Technique_Storage_Buffer_Definition, 32> buffers;
    std::optional<Technique_Shader_Definition> shaders[4];
    std::mutex lock;

    Technique();
};

Technique_Configuration* technique_find_configuration(Technique& technique, std::string_view name);

// ---- Technique programs -------------------------------------------------------

struct Technique_Program_Uniform {
    Technique_Uniform_Definition definition;
    bool disabled = false;
};
struct Technique_Program_Buffer {
    Technique_Storage_Buffer_Definition definition;
    bool disabled = false;
};

struct Technique_Program {
    std::string name;
    std::string label;
    Shader shaders[2] = {};
    Technique_Program_Uniform uniforms[128];
    int64_t uniform_count = 0;
    Technique_Program_Buffer storage_buffers[16];
    int64_t storage_buffer_count = 0;
    Program_Record* current = nullptr;
    Program_Record* pending = nullptr;
    Promise_Record* pending_promise = nullptr;
    std::atomic<bool> ready{false};
    void* release_data = nullptr;
    void (*release)(void* data) = nullptr;
    std::mutex lock;
};

using Value_Table = std::map<std::string, bool, std::less<>>;

void technique_program_init(Technique_Program& program, const Technique_Configuration& configuration,
                            const Value_Table& values, const Technique& technique);
// Releases what the program owns; program records it holds are queued for
// destruction in `queue` when one is given.
void technique_program_fini(Technique_Program& program, Queue* queue);
// A program record of the technique program, for the back-end to build: its
// stages, one register per enabled uniform in the technique's order (each
// uniform reading its register whole, every register uploaded) and the
// enabled storage buffers at the bindings their indices give. Null when the
// program pool is full.
Program_Record* technique_program_create_instance(Context& ctx, const Technique_Program& program);

// ---- Argument parsers ----------------------------------------------------------

bool parse_shader_kind(std::string_view word, Shader_Kind& out);
bool parse_configuration_kind(std::string_view word, Technique_Configuration_Kind& out);
bool parse_value_kind(std::string_view word, Value_Kind& out);
bool parse_inout_kind(std::string_view word, Shader_InOut_Kind& out);
bool parse_buffer_kind(std::string_view word, Storage_Buffer_Kind& out);
bool parse_texture_format(std::string_view word, Texture_Format& out);
bool parse_uniform_type(std::string_view field, Technique_Uniform_Type& out);
bool parse_access(std::string_view field, uint8_t& access, uint8_t& memory);
bool parse_inout_type(std::string_view field, Shader_InOut_Kind& kind, bool& has_interpolant,
                      Shader_InOut_Interpolant_Kind& interpolant);
bool parse_buffer_type(std::string_view field, Storage_Buffer_Kind& kind, int64_t& count);
bool parse_uniform_variant(std::string_view field, Value_Kind kind, Technique_Uniform_Variant& out);
// Integers in decimal or with a base prefix (0b 0o 0d 0z 0x); signed ones with "+" or "-".
bool parse_signed(std::string_view text, int64_t& out);
bool parse_unsigned(std::string_view text, uint64_t& out);

// ---- The preprocessor ----------------------------------------------------------

// Reads a module (technique false) or technique file; null on failure.
std::unique_ptr<Module> preprocess_module(const File& file);
std::unique_ptr<Technique> preprocess_technique(const File& file);

// ---- Predicates ------------------------------------------------------------------

enum class Predicate_Error : int {
    NONE = 0,
    UNMATCHED_PARENTHESIS = 1,
    UNEXPECTED_CHARACTER = 2,
    UNEXPECTED_END_OF_EXPRESSION = 3,
    UNDECLARED_IDENTIFIER = 4
};
const char* predicate_error_text(Predicate_Error error);
Predicate_Error parse_predicate_expression(std::string_view& rest, const Value_Table& values, bool& value);
// The predicate's value; a malformed one logs why and reads false.
bool evaluate_predicate(std::string_view predicate, const Value_Table& values);

// ---- Source resolution and compilation -----------------------------------------

using Module_Table = std::map<std::string, Module*, std::less<>>;

// Appends the modules the stage needs, in dependency order, then the
// stage's own source, each after a section marker.
bool resolve_source(const Technique_Shader_Definition& stage, const Value_Table& values, const Module_Table& modules,
                    int64_t lines_written, std::string& out);
std::vector<std::string> evaluate_values(const Technique_Configuration& configuration, const Value_Table& values);
bool technique_compile(Technique& technique, const Module_Table& modules);

}  // namespace kri
