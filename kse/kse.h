#pragma once
// Tagged value encoding: a compact, self-describing binary form of small
// structured documents. Every value is a tag byte and a payload whose length
// follows from the tag; containers are an opening marker, their contents and
// an End marker; a text written before is written again as a 5-byte
// reference to its first occurrence.
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/allocator.h"
#include "base/reflect.h"

namespace kio {
struct Stream;
}

namespace kse {

enum class Value_Tag : uint8_t {
    Error = 0,
    Bool = 1,
    Bool2 = 2,
    Bool3 = 3,
    Bool4 = 4,
    Int = 5,
    Int2 = 6,
    Int3 = 7,
    Int4 = 8,
    Float = 9,
    Float2 = 10,
    Float3 = 11,
    Float4 = 12,
    Bytes = 13,
    String = 14,
    String_Ref = 15,
    Array = 16,
    Object = 17,
    End = 18,
    LongInt = 19,
};

// What a decoded value holds. Empty is the value of an unknown tag (and the
// "nothing" value that kse::write ignores); the others follow the variants of
// the decoded value in order.
enum class Value_Kind : uint8_t {
    Empty,
    Error,
    Bool,
    Bool2,
    Bool3,
    Bool4,
    Int,
    Int2,
    Int3,
    Int4,
    Float,
    Float2,
    Float3,
    Float4,
    Bytes,
    String,
    Object,
    Array,
    End,
    LongInt,
};

// The structural variants of a decoded value.
struct Error {};
struct Object {
    int64_t level;   // the reader's level just after the marker: 1 for a top-level object
};
struct Array {
    int64_t level;
};
struct End {};

// A decoded or to-be-written value. Booleans are kept as the stored bytes
// (a decoded boolean byte may be anything, not only 0 or 1); Bytes and String
// are views that live as long as the buffer they point into.
struct Value {
    Value_Kind kind = Value_Kind::Empty;
    union {
        uint8_t raw[32] = {};
        uint8_t bools[4];
        int64_t ints[4];
        double floats[4];
        struct {
            const uint8_t* data;
            uint32_t size;
        } view;
        int64_t level;       // Object and Array: the reader's level just after the marker
        __int128 long_int;
    };

    static Value error();
    static Value boolean(bool b);
    static Value bool_n(int n, const bool* b);      // n = 2..4
    static Value integer(int64_t i);
    static Value int_n(int n, const int64_t* i);    // n = 2..4
    static Value real(double f);
    static Value float_n(int n, const double* f);   // n = 2..4
    static Value bytes(const void* data, size_t size);
    static Value string(std::string_view text);
    static Value long_integer(__int128 i);

    bool is(Value_Kind k) const { return kind == k; }
    bool is_error() const { return kind == Value_Kind::Error; }
    bool is_end() const { return kind == Value_Kind::End; }
    bool as_bool() const { return bools[0] != 0; }
    // The text or bytes of a String or Bytes value; empty for other kinds.
    std::string_view as_string() const {
        if (kind != Value_Kind::String && kind != Value_Kind::Bytes) return {};
        return {reinterpret_cast<const char*>(view.data), view.size};
    }
    std::span<const uint8_t> as_bytes() const {
        if (kind != Value_Kind::String && kind != Value_Kind::Bytes) return {};
        return {view.data, view.size};
    }
    Object as_object() const { return {level}; }
    Array as_array() const { return {level}; }
};

// The name of a kind, as the log prints it ("Object", "String", ...).
const char* kind_name(Value_Kind kind);

// ---------------------------------------------------------------------------
// Writing

// Hashes texts so that the table can be probed with a string_view.
struct Text_Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const;
};
using String_Table = std::pmr::unordered_map<std::pmr::string, uint32_t, Text_Hash, std::equal_to<>>;

struct Writer {
    base::Allocator* allocator = nullptr;
    // The string table: each text written in full, and the position of its
    // String's length field in `data`.
    String_Table strings;
    std::pmr::vector<uint8_t> data;

    explicit Writer(base::Allocator* a) : allocator(a), strings(a), data(a) {}
};

Writer make_writer(base::Allocator* allocator = base::context_allocator());
void destroy_writer(Writer& writer);

// Appends one value of the kinds Bool .. Float4, Bytes, String or LongInt.
// The empty value writes nothing and succeeds. Error, Array, Object and End
// are a programming error that stops the program ("panic: 'Array' should
// not be used with write()"): markers go through write_raw_bytes.
bool write(Writer& writer, const Value& value);
void write_raw_bytes(Writer& writer, const void* bytes, size_t count);
// Writes a text as String the first time, as String_Ref afterwards.
void write_tag_and_string(Writer& writer, std::string_view text);

// Shorthands for the common values and the structural markers.
inline void write_string(Writer& w, std::string_view s) { write_tag_and_string(w, s); }
void write_bool(Writer& w, bool b);
void write_int(Writer& w, int64_t i);
void write_float(Writer& w, double f);
void write_float4(Writer& w, const double f[4]);
void write_bytes(Writer& w, const void* data, size_t size);
void begin_object(Writer& w);
void begin_array(Writer& w);
void end_container(Writer& w);

// ---------------------------------------------------------------------------
// Reading

struct Reader;
// Makes the bytes of reader.data from 0 up to (not including) `end` valid.
using Read_Hook = void (*)(Reader& reader, int64_t end);

struct Reader {
    Read_Hook read_hook = nullptr;
    void* read_hook_udata = nullptr;
    std::span<const uint8_t> data;    // the whole input, even when loaded later
    int64_t offset = 0;               // position of the next tag byte
    int64_t level = 0;                // open containers
    std::pmr::string log{&base::temp_arena()};   // for the users' diagnostics
};

void null_read_hook(Reader& reader, int64_t end);
// A reader over a complete buffer.
Reader make_reader(std::span<const uint8_t> data);
inline Reader make_reader(const void* data, size_t size) {
    return make_reader(std::span<const uint8_t>(static_cast<const uint8_t*>(data), size));
}

// The value at reader.offset; moves past it. Error at the end of the data,
// on missing bytes and on tag 0; the empty value for tags 20..255.
Value read_value(Reader& reader);

// Reads and discards values until the reader is back at `level` (or a read
// fails). Returns false when a read failed.
bool skip_to_level(Reader& reader, int64_t level);

// ---------------------------------------------------------------------------
// Lazily read files

// What the lazy reader reads through: a file of the virtual file system, a
// host file or memory. read_at reads up to `size` bytes at `offset` into
// `out` and answers success with the count moved (0 counts as failure).
struct Read_Source {
    void* udata = nullptr;
    bool (*read_at)(void* udata, int64_t offset, void* out, int64_t size, int64_t* moved) = nullptr;
    int64_t (*size)(void* udata) = nullptr;
    void (*close)(void* udata) = nullptr;        // may be null
    int64_t position = 0;                        // where the first read goes
};

struct Lazy_File_Reader_State {
    base::Allocator* allocator = nullptr;   // owns the buffer and this record
    Read_Source stream;
    int64_t chunk = 4096;                   // least bytes loaded per hook call
    int64_t loaded = 0;                     // leading bytes of the buffer filled
    uint8_t* buffer = nullptr;              // the reader's data, writable here
    int64_t buffer_size = 0;
};

// A reader over the whole source that reads it front to back on demand.
Reader make_lazy_file_reader(const Read_Source& source, base::Allocator* allocator = base::context_allocator());
void lazy_file_read_hook(Reader& reader, int64_t end);
// Releases the buffer and the state and closes the source.
void destroy_lazy_file_reader(Reader& reader);

// A source over bytes in memory (not copied; the bytes must outlive it).
Read_Source memory_source(std::span<const uint8_t> bytes);
// A source over a host file opened for reading; false when it cannot be opened.
bool open_host_file_source(const char* path, Read_Source* out);
// A source over an open stream of the virtual file system, read from its
// cursor on; closing the source closes the stream (kio::stream_cleanup).
// A stream not open for reading leaves zero bytes, which decode as Error.
Read_Source kio_stream_source(kio::Stream* stream);
// The lazy reader over a whole stream; destroy_lazy_file_reader closes it.
Reader make_lazy_file_reader(kio::Stream* stream, base::Allocator* allocator = base::context_allocator());

// ---------------------------------------------------------------------------
// Enumerations by name
//
// Enumerations are stored as their enumerator name in a text and found again
// through their run-time type table (base/reflect.h).

// Finds the enumerator of `type` (named types followed to their base) whose
// name equals the text in `value`: exact bytes, case-sensitive, the first in
// declaration order. False with *out = 0 for a non-text value or an unknown
// name. A type that is no enumeration is a programming error and stops the
// program with "expected enum type to enum_from_name_any".
bool enum_from_name_any(base::Type_Id type, const Value& value, int64_t* out);
// The name of an enumerator, empty when the number has none (or the type is
// no enumeration).
std::string_view enum_name_any(base::Type_Id type, int64_t value);

// Typed forms for enumerations declared with BASE_REFLECT_ENUM.
template <class E> bool enum_from_name(const Value& value, E* out) {
    int64_t v = 0;
    bool ok = enum_from_name_any(base::type_of<E>(), value, &v);
    if (ok) *out = static_cast<E>(v);
    return ok;
}
template <class E> std::string_view enum_name(E value) { return enum_name_any(base::type_of<E>(), static_cast<int64_t>(value)); }

// ---------------------------------------------------------------------------
// The layered image probe: true when the first 32 bytes are an Object whose
// first key is "magic" with the 4-byte text "\0KIM". Fewer than 32 bytes
// answer false. (The asset reader wraps this around its stream.)
bool test_kim_header(std::span<const uint8_t> bytes);
// The same for the 32 bytes at a stream's cursor, which moves on by 32; a
// stream not open for reading or shorter than that answers false.
bool test_kim_stream(kio::Stream* stream);

}  // namespace kse
