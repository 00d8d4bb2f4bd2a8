#pragma once
// The serialised graph buffer: one byte buffer carrying project files, the
// recovery file, undo entries, clipboard copies and exporter snapshots.
//
// Layout: a 128-byte header, six arrays of fixed records (nodes,
// automations, keys, parameters, links, groups), a reserved 4-byte record,
// one empty asset record, a byte area (texts, index lists, metadata records,
// nested tagged-value blocks), padding to 4 and a 4-byte extension record.
// Every reference inside is a 32-bit absolute offset from the first byte, so
// a buffer is used in place. Every record array begins with an all-zero
// record 0: index 0 means "none".
//
// Buffers are produced by running the same writing procedures twice: a
// preparing pass that only counts, then a writing pass into one buffer of
// exactly the counted size.
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/allocator.h"
#include "graph/graph.h"

namespace kse {
struct Reader;
struct Writer;
}  // namespace kse
namespace kio {
struct Context;
}  // namespace kio

namespace serialize {

using u8 = uint8_t;
using u32 = uint32_t;
using i32 = int32_t;
using u64 = uint64_t;
using i64 = int64_t;
using f64 = double;

using Bytes = std::pmr::vector<u8>;

// ---------------------------------------------------------------------------
// Records (little-endian, packed exactly as declared)

struct String {
    u32 offset = 0;
    u32 length = 0;
};
using Array = String;
using Node_Index = u32;
using Parameter_Index = u32;

constexpr char MAGIC[8] = {'C', 'i', 'n', 'd', 'r', 'o', 'v', 'a'};
constexpr u32 HEADER_SIZE = 128, OLDER_HEADER_SIZE = 120;

struct Header {
    char magic[8];
    u32 _;
    u8 version[4];
    u32 size;
    u32 header_size;
    u32 hash;
    Array nodes;
    Array automations;
    Array keys;
    Array parameters;
    Array links;
    Array groups;
    Array reserved;
    Array metadata;
    Array assets;
    Array preview;
    u32 extension;
    String tags;
    Array notes;
};
static_assert(sizeof(Header) == 128);
static_assert(offsetof(Header, version) == 12 && offsetof(Header, size) == 16 && offsetof(Header, hash) == 24);
static_assert(offsetof(Header, nodes) == 28 && offsetof(Header, reserved) == 76 && offsetof(Header, metadata) == 84);
static_assert(offsetof(Header, assets) == 92 && offsetof(Header, preview) == 100 && offsetof(Header, extension) == 108);
static_assert(offsetof(Header, tags) == 112 && offsetof(Header, notes) == 120);

// A value of a parameter or metadata entry: a 32-byte payload and its tag
// (0 none, 1-4 bools, 5 i64, 6-8 [2..4]i64, 9 f64, 10-12 [2..4]f64,
// 13 String, 14 Array of bytes).
struct Parameter_Value {
    u8 payload[32];
    u64 tag;
};
static_assert(sizeof(Parameter_Value) == 40);

enum class Value_Tag : u64 {
    None = 0, Bool = 1, Bool2 = 2, Bool3 = 3, Bool4 = 4, Int = 5, Int2 = 6, Int3 = 7, Int4 = 8,
    Float = 9, Float2 = 10, Float3 = 11, Float4 = 12, String = 13, Bytes = 14,
};

struct Node {
    u32 version;
    u32 _padding;
    u64 id;
    String type;
    Array parameters;
    Array favorites;
    Array bounds_overrides;
    Array metadata;
};
static_assert(sizeof(Node) == 56 && offsetof(Node, id) == 8 && offsetof(Node, type) == 16 && offsetof(Node, metadata) == 48);

enum class Parameter_Override : u32 { None = 0, Automation = 1, Pin = 2, Randomization = 3 };

struct Parameter {
    u32 version;
    Node_Index node;
    String name;
    Parameter_Value value;
    Parameter_Override override_;   // `override`
    Array metadata;
    u32 _;
};
static_assert(sizeof(Parameter) == 72 && offsetof(Parameter, value) == 16 && offsetof(Parameter, override_) == 56 &&
              offsetof(Parameter, metadata) == 60);

struct Lane {
    Array keys;
};
struct Automation {
    u32 version;
    Parameter_Index parameter;
    Lane lanes[4];
    Array metadata;
};
static_assert(sizeof(Automation) == 48 && offsetof(Automation, metadata) == 40);

struct Tangent {
    u32 mode;
    u32 _;
    f64 delta_time;
    f64 delta_value;
};
struct Key {
    u32 version;
    u32 handle_type;
    Tangent tangents[2];
    f64 value;
    f64 time;
};
static_assert(sizeof(Tangent) == 24 && sizeof(Key) == 72 && offsetof(Key, value) == 56 && offsetof(Key, time) == 64);

// A link names its pins by label. Its metadata is empty, except for a link
// from an output that shares its label with an earlier output of the node:
// then it holds "from_position" (an integer, the pin's position among the
// outputs), so that the link comes back to the same pin.
struct Link {
    Node_Index from_node;
    String from_name;
    Node_Index to_node;
    String to_name;
    Array metadata;
};
static_assert(sizeof(Link) == 32 && offsetof(Link, to_node) == 12 && offsetof(Link, metadata) == 24);

struct Group {
    u32 version;
    String comment;
    i32 color_idx;
    f64 pos[2];
    f64 size[2];
    Array metadata;
};
static_assert(sizeof(Group) == 56 && offsetof(Group, pos) == 16 && offsetof(Group, metadata) == 48);

struct Asset {
    u32 version;
    Node_Index node;
    String name;
    Array data;
};
static_assert(sizeof(Asset) == 24);

struct Bounds_Override {
    Parameter_Index parameter;
    u32 _;
    f64 bounds[2];
};
static_assert(sizeof(Bounds_Override) == 24);

struct Metadata_Record {
    String key;
    u8 payload[32];
    u64 tag;
};
static_assert(sizeof(Metadata_Record) == 48 && offsetof(Metadata_Record, tag) == 40);

struct Preview {
    u32 version;
    u32 frame_count;
    f64 frame_rate;
    u32 columns;
    u32 rows;
    Array image;
    u8 _zero[16];
    u8 flags;
    u8 _tail[7];
};
static_assert(sizeof(Preview) == 56 && offsetof(Preview, image) == 24 && offsetof(Preview, flags) == 48);

struct Extension {
    u32 size;
};

// ---------------------------------------------------------------------------
// The record writer

enum class Writer_State : u8 { Preparing = 0, Writing = 1 };

struct Section {
    i64 written = 0;   // records (bytes for the byte area) stored in the writing pass
    i64 count = 0;     // records (bytes) counted in the preparing pass
    i64 offset = 0;    // absolute offset, set when writing starts
};

struct Text_Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const;
};

struct Writer {
    Writer_State state = Writer_State::Preparing;
    bool skip_string_cache = false;
    Bytes data;                               // the output buffer, empty until writing starts
    base::Allocator* allocator = nullptr;     // the writer's own text copies
    std::pmr::unordered_map<std::pmr::string, String, Text_Hash, std::equal_to<>> string_cache;
    std::pmr::unordered_map<const graph::Node*, Node_Index> node_indices;
    Section nodes, automations, keys, parameters, links, groups, reserved, assets, extension, bytes;
    // Set when the writing pass stored something the preparing pass did not
    // count (the passes disagreed): the buffer must not be used.
    bool overflow = false;
    // The header's length: 128, or 120 for the older header without the
    // notes field (a graph with notes cannot be written so).
    u32 header_size = HEADER_SIZE;

    explicit Writer(base::Allocator* a = base::context_allocator())
        : data(a), allocator(a), string_cache(a), node_indices(a) {}
};

constexpr i64 NODE_RECORD_SIZE = 56, AUTOMATION_RECORD_SIZE = 48, KEY_RECORD_SIZE = 72, PARAMETER_RECORD_SIZE = 72,
              LINK_RECORD_SIZE = 32, GROUP_RECORD_SIZE = 56, RESERVED_RECORD_SIZE = 4, ASSET_RECORD_SIZE = 24;

void writer_prepare(Writer& writer);
// Lays out the sections and allocates the zero-filled buffer from `allocator`.
void writer_start_writing(Writer& writer, base::Allocator* allocator);
// Completes the header and the hash. Answers whether the writing pass stored
// exactly what the preparing pass counted, section by section; a false
// answer means the buffer is not to be used.
bool writer_finish(Writer& writer);
void writer_destroy_cache(Writer& writer);

// The header at the start of the buffer in the writing pass; null while preparing.
Header* writer_header(Writer& writer);

// Appends a record to a section; answers its index (0 while preparing).
u32 append_record(Writer& writer, Section& section, i64 record_size, const void* record);
// Appends n bytes to the byte area with alignment 1, 4 or 8; answers their
// absolute position (0 while preparing). With data null the bytes stay zero.
u32 append_bytes(Writer& writer, const void* data, size_t n, size_t alignment);
String write_string(Writer& writer, std::string_view text);

// ---------------------------------------------------------------------------
// Graph records

// The whole graph: its nodes (offset (0, 0)), one group record per group and the notes.
void write_graph_context(Writer& writer, graph::Context* graph);
void write_nodes(Writer& writer, graph::Registry* registry, std::span<graph::Node* const> nodes,
                 std::array<f64, 2> offset);
void write_group(Writer& writer, const graph::Group& group, std::array<f64, 2> offset);
void write_notes(Writer& writer, std::span<graph::Note* const> notes, std::array<f64, 2> offset);
Parameter_Value write_parameter(Writer& writer, graph::Node* node, i64 index);
Array write_metadata_entries(Writer& writer, std::span<const graph::Metadata_Entry> entries);
// The Array of the key records, packed: offset in the low 32 bits, length in the high.
u64 write_keys(Writer& writer, std::span<curve::Key* const> keys);
graph::Metadata_Entry_Value write_keys_value(graph::Metadata_Handler* handler, std::span<curve::Key* const> keys);
void write_value_ranges(kse::Writer& writer, graph::Node* node, i64 index, const graph::Component_Ranges& ranges);

// The package's metadata operations: write_keys_value and read_keys_value.
graph::Metadata_Vtable* metadata_vtable();

// A whole buffer of a bare graph. With skip_string_cache equal texts are
// stored repeatedly (undo entries). Empty only when the passes disagreed.
Bytes graph_context_to_bytes(graph::Context* graph, bool skip_string_cache, base::Allocator* allocator);

// ---------------------------------------------------------------------------
// Reading

enum class Reader_Error : u8 {
    None = 0, Invalid_Path = 1, Short_Read = 2, Invalid_Header = 3, Hash_Corruption = 4, Old_Format = 5,
    Unknown_Type = 6, Invalid_Data = 7,
};
const char* reader_error_name(Reader_Error error);

struct Reader {
    std::span<const u8> data;     // cut to the header's size
    const u8* base = nullptr;
    Header header{};
};

u32 hash_payload(std::span<const u8> bytes, u32 from, u32 to);

Reader_Error reader_init_from_bytes(Reader& reader, std::span<const u8> bytes);

// What the reads of this thread since the last reader_init_from_bytes had to
// leave out of the file: sections or texts outside it, records naming records
// the file does not hold. Empty after a whole read; a caller that writes the
// project back (a conversion) must not do so otherwise.
const std::vector<std::string>& read_losses();
void note_read_loss(std::string what);

// Records of the same reads that were skipped for what they name: node types
// the registry does not know, parameters or pins their node does not have.
// Files of other versions hold such records as a matter of course (they are
// logged); in a file of this very version they mean damage, and the project
// loader counts them as read losses then.
const std::vector<std::string>& skipped_records();
void note_skipped_record(std::string what);

// Views into the buffer, empty when they do not lie inside it.
std::string_view reader_string(const Reader& reader, String s);
std::span<const u8> reader_bytes(const Reader& reader, Array a);
// True when `count` records of `record_size` bytes at `offset` lie inside the buffer.
bool reader_range_ok(const Reader& reader, u64 offset, u64 count, u64 record_size);

// Builds a new graph from the records; the offset is added to every
// position; `message` (optional) receives one line per node of an unknown
// type, newest first. Short_Read (graph null) for an unusable reader.
Reader_Error reader_to_graph_context(const Reader& reader, graph::Registry* registry, std::array<f64, 2> offset,
                                     std::string* message, graph::Context** graph);

struct Appended {
    std::vector<graph::Node*> nodes;
    std::vector<graph::Group*> groups;
    std::vector<graph::Note*> notes;
};
// Moves every node (with new ids), group and note of `source` into
// `destination` and deletes the emptied source.
Appended reader_append_nodes_to_graph_context(graph::Context* destination, graph::Context* source);

// Copy: a whole buffer of the nodes (with their links among themselves),
// one group record per group and the notes, every position relative to
// origin. Empty only when the passes disagreed.
Bytes items_to_bytes(graph::Registry* registry, std::span<graph::Node* const> nodes,
                     std::span<graph::Group* const> groups, std::span<graph::Note* const> notes,
                     std::array<f64, 2> origin, base::Allocator* allocator);

// Paste: reads a clipboard buffer at the paste position and merges it into
// the graph. False (nothing pasted) when the buffer fails its check.
bool paste_from_bytes(graph::Context* destination, std::span<const u8> bytes, std::array<f64, 2> position,
                      Appended* pasted);

std::vector<curve::Key*> read_keys_value(graph::Metadata_Handler* handler, const graph::Metadata_Entry_Value& value);

struct Value_Ranges {
    i64 id = -1;
    graph::Component_Ranges ranges{};
};
Value_Ranges read_value_ranges(kse::Reader& reader, graph::Node* node);

curve::Key convert_key(const Key& record);

// ---------------------------------------------------------------------------
// Home-screen readers of project files

struct Thumbnail_Preview {
    base::Allocator* allocator = nullptr;   // owner of image
    u32 frame_count = 0;
    f64 frame_rate = 0;
    u32 columns = 0;
    u32 rows = 0;
    u8 flags = 0;
    std::span<u8> image;
};
void thumbnail_preview_destroy(Thumbnail_Preview& preview);

// The part of a home-screen thumbnail that the preview job fills: its path,
// lock, condition variable, loading flag and preview.
struct Thumbnail_Slot {
    std::string path;
    std::mutex lock;
    std::condition_variable changed;
    std::atomic<u8> loading{1};
    Thumbnail_Preview preview;
};
// A worker-pool job: reads the preview of the project file at the slot's
// path (a foreign or broken file gives an empty preview), stores it under the
// slot's lock, clears `loading` and wakes one waiter.
void thumbnail_preview_read_from_file(kio::Context* kio_ctx, Thumbnail_Slot& slot);
std::vector<std::string> read_tags_from_file(kio::Context* kio_ctx, std::string_view path);

}  // namespace serialize
