#include "kse/kse.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/hash.h"
#include "base/log.h"

namespace kse {

namespace {

constexpr uint64_t MAX_REF_POSITION = 0xffffffffull;

// Payload width of the fixed-width tags, 0 for the others.
int fixed_width(uint8_t tag) {
    switch (tag) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    case 4: return 4;
    case 5: case 9: return 8;
    case 6: case 10: return 16;
    case 7: case 11: return 24;
    case 8: case 12: return 32;
    case 19: return 16;
    default: return 0;
    }
}

Value_Kind fixed_kind(uint8_t tag) {
    switch (tag) {
    case 1: return Value_Kind::Bool;
    case 2: return Value_Kind::Bool2;
    case 3: return Value_Kind::Bool3;
    case 4: return Value_Kind::Bool4;
    case 5: return Value_Kind::Int;
    case 6: return Value_Kind::Int2;
    case 7: return Value_Kind::Int3;
    case 8: return Value_Kind::Int4;
    case 9: return Value_Kind::Float;
    case 10: return Value_Kind::Float2;
    case 11: return Value_Kind::Float3;
    case 12: return Value_Kind::Float4;
    case 19: return Value_Kind::LongInt;
    default: return Value_Kind::Error;
    }
}

void write_u32(Writer& w, uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    write_raw_bytes(w, b, 4);
}

void write_tag(Writer& w, Value_Tag tag) {
    uint8_t b = static_cast<uint8_t>(tag);
    write_raw_bytes(w, &b, 1);
}

// Writes `count` little-endian 64-bit words.
void write_words(Writer& w, const void* words, int count) {
    const uint8_t* p = static_cast<const uint8_t*>(words);
    for (int i = 0; i < count; ++i) {
        uint64_t v;
        std::memcpy(&v, p + 8 * i, 8);
        uint8_t b[8];
        for (int k = 0; k < 8; ++k) b[k] = uint8_t(v >> (8 * k));
        write_raw_bytes(w, b, 8);
    }
}

Value make_fixed(Value_Kind kind, const void* payload, size_t size) {
    Value v;
    v.kind = kind;
    std::memcpy(v.raw, payload, size);
    return v;
}

// Makes the bytes below `end` valid; false when the data is shorter.
bool need(Reader& r, uint64_t end) {
    if (end > r.data.size()) return false;
    if (r.read_hook) r.read_hook(r, static_cast<int64_t>(end));
    return true;
}

uint32_t load_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

// ---------------------------------------------------------------------------

Value Value::error() {
    Value v;
    v.kind = Value_Kind::Error;
    return v;
}
Value Value::boolean(bool b) {
    Value v;
    v.kind = Value_Kind::Bool;
    v.bools[0] = b ? 1 : 0;
    return v;
}
Value Value::bool_n(int n, const bool* b) {
    Value v;
    v.kind = n == 2 ? Value_Kind::Bool2 : n == 3 ? Value_Kind::Bool3 : Value_Kind::Bool4;
    for (int i = 0; i < n && i < 4; ++i) v.bools[i] = b[i] ? 1 : 0;
    return v;
}
Value Value::integer(int64_t i) {
    Value v;
    v.kind = Value_Kind::Int;
    v.ints[0] = i;
    return v;
}
Value Value::int_n(int n, const int64_t* i) {
    Value v;
    v.kind = n == 2 ? Value_Kind::Int2 : n == 3 ? Value_Kind::Int3 : Value_Kind::Int4;
    for (int k = 0; k < n && k < 4; ++k) v.ints[k] = i[k];
    return v;
}
Value Value::real(double f) {
    Value v;
    v.kind = Value_Kind::Float;
    v.floats[0] = f;
    return v;
}
Value Value::float_n(int n, const double* f) {
    Value v;
    v.kind = n == 2 ? Value_Kind::Float2 : n == 3 ? Value_Kind::Float3 : Value_Kind::Float4;
    for (int k = 0; k < n && k < 4; ++k) v.floats[k] = f[k];
    return v;
}
Value Value::bytes(const void* data, size_t size) {
    Value v;
    v.kind = Value_Kind::Bytes;
    v.view.data = static_cast<const uint8_t*>(data);
    v.view.size = static_cast<uint32_t>(size);
    return v;
}
Value Value::string(std::string_view text) {
    Value v;
    v.kind = Value_Kind::String;
    v.view.data = reinterpret_cast<const uint8_t*>(text.data());
    v.view.size = static_cast<uint32_t>(text.size());
    return v;
}
Value Value::long_integer(__int128 i) {
    Value v;
    v.kind = Value_Kind::LongInt;
    v.long_int = i;
    return v;
}

const char* kind_name(Value_Kind kind) {
    static const char* const names[] = {"Empty", "Error", "Bool", "Bool2", "Bool3", "Bool4", "Int",
                                        "Int2", "Int3", "Int4", "Float", "Float2", "Float3", "Float4",
                                        "Bytes", "String", "Object", "Array", "End", "LongInt"};
    size_t i = static_cast<size_t>(kind);
    return i < sizeof names / sizeof names[0] ? names[i] : "?";
}

// ---------------------------------------------------------------------------
// Writer

size_t Text_Hash::operator()(std::string_view s) const { return base::fnv1a_64(s); }

Writer make_writer(base::Allocator* allocator) {
    return Writer(allocator ? allocator : base::context_allocator());
}

void destroy_writer(Writer& writer) {
    // Swapping with empty containers on the same allocator frees the copies,
    // the table and the buffer.
    String_Table(writer.allocator).swap(writer.strings);
    std::pmr::vector<uint8_t>(writer.allocator).swap(writer.data);
}

void write_raw_bytes(Writer& writer, const void* bytes, size_t count) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i) {
        auto& d = writer.data;
        if (d.size() == d.capacity()) {
            try {
                d.reserve(2 * d.capacity() + 8);
            } catch (const std::bad_alloc&) {
                continue;   // the byte is dropped; the writer has no error channel
            } catch (const std::length_error&) {
                continue;
            }
        }
        d.push_back(p[i]);
    }
}

void write_tag_and_string(Writer& w, std::string_view text) {
    auto it = w.strings.find(text);
    if (it != w.strings.end()) {
        write_tag(w, Value_Tag::String_Ref);
        write_u32(w, it->second);
        return;
    }
    uint64_t position = uint64_t(w.data.size()) + 1;
    if (position <= MAX_REF_POSITION) {
        try {
            w.strings.emplace(std::pmr::string(text, w.allocator), static_cast<uint32_t>(position));
        } catch (const std::bad_alloc&) {
            // Not registered: later writes of this text are written in full too.
        }
    }
    write_tag(w, Value_Tag::String);
    write_u32(w, static_cast<uint32_t>(text.size()));
    write_raw_bytes(w, text.data(), text.size());
}

bool write(Writer& w, const Value& v) {
    switch (v.kind) {
    case Value_Kind::Empty:
        return true;
    case Value_Kind::Error:
    case Value_Kind::Array:
    case Value_Kind::Object:
    case Value_Kind::End:
        log_fatal("panic: '%s' should not be used with write()", kind_name(v.kind));
        return false;
    case Value_Kind::Bool:
        write_tag(w, Value_Tag::Bool);
        {
            uint8_t b = v.bools[0] ? 1 : 0;
            write_raw_bytes(w, &b, 1);
        }
        return true;
    case Value_Kind::Bool2:
    case Value_Kind::Bool3:
    case Value_Kind::Bool4: {
        int n = 2 + int(v.kind) - int(Value_Kind::Bool2);
        write_tag(w, static_cast<Value_Tag>(n));
        write_raw_bytes(w, v.bools, size_t(n));
        return true;
    }
    case Value_Kind::Int:
    case Value_Kind::Int2:
    case Value_Kind::Int3:
    case Value_Kind::Int4: {
        int n = 1 + int(v.kind) - int(Value_Kind::Int);
        write_tag(w, static_cast<Value_Tag>(int(Value_Tag::Int) + n - 1));
        write_words(w, v.ints, n);
        return true;
    }
    case Value_Kind::Float:
    case Value_Kind::Float2:
    case Value_Kind::Float3:
    case Value_Kind::Float4: {
        int n = 1 + int(v.kind) - int(Value_Kind::Float);
        write_tag(w, static_cast<Value_Tag>(int(Value_Tag::Float) + n - 1));
        write_words(w, v.floats, n);
        return true;
    }
    case Value_Kind::Bytes:
        write_tag(w, Value_Tag::Bytes);
        write_u32(w, v.view.size);
        write_raw_bytes(w, v.view.data, v.view.size);
        return true;
    case Value_Kind::String:
        write_tag_and_string(w, v.as_string());
        return true;
    case Value_Kind::LongInt:
        write_tag(w, Value_Tag::LongInt);
        write_words(w, &v.long_int, 2);
        return true;
    }
    return false;
}

void write_bool(Writer& w, bool b) { write(w, Value::boolean(b)); }
void write_int(Writer& w, int64_t i) { write(w, Value::integer(i)); }
void write_float(Writer& w, double f) { write(w, Value::real(f)); }
void write_float4(Writer& w, const double f[4]) { write(w, Value::float_n(4, f)); }
void write_bytes(Writer& w, const void* data, size_t size) {
    // A payload longer than the 32-bit length field can hold is cut to it.
    if (size > MAX_REF_POSITION) size = MAX_REF_POSITION;
    write(w, Value::bytes(data, size));
}
void begin_object(Writer& w) { write_tag(w, Value_Tag::Object); }
void begin_array(Writer& w) { write_tag(w, Value_Tag::Array); }
void end_container(Writer& w) { write_tag(w, Value_Tag::End); }

// ---------------------------------------------------------------------------
// Reader

void null_read_hook(Reader&, int64_t) {}

Reader make_reader(std::span<const uint8_t> data) {
    Reader r;
    r.read_hook = null_read_hook;
    r.data = data;
    return r;
}

Value read_value(Reader& r) {
    if (r.offset < 0) return Value::error();
    const uint64_t p = static_cast<uint64_t>(r.offset);
    if (!need(r, p + 1)) return Value::error();
    const uint8_t tag = r.data[p];
    r.offset = static_cast<int64_t>(p + 1);
    const uint8_t* d = r.data.data();

    if (int width = fixed_width(tag)) {
        if (!need(r, p + 1 + width)) return Value::error();
        Value v = make_fixed(fixed_kind(tag), d + p + 1, size_t(width));
        r.offset = static_cast<int64_t>(p + 1 + width);
        return v;
    }
    switch (tag) {
    case 0:
        return Value::error();
    case 13:
    case 14: {
        if (!need(r, p + 5)) return Value::error();
        uint64_t n = load_u32(d + p + 1);
        if (!need(r, p + 5 + n)) return Value::error();
        Value v;
        v.kind = tag == 13 ? Value_Kind::Bytes : Value_Kind::String;
        v.view.data = d + p + 5;
        v.view.size = static_cast<uint32_t>(n);
        r.offset = static_cast<int64_t>(p + 5 + n);
        return v;
    }
    case 15: {
        if (!need(r, p + 5)) return Value::error();
        uint64_t at = load_u32(d + p + 1);
        if (!need(r, at + 4)) return Value::error();
        uint64_t n = load_u32(d + at);
        if (!need(r, at + 4 + n)) return Value::error();
        Value v;
        v.kind = Value_Kind::String;
        v.view.data = d + at + 4;
        v.view.size = static_cast<uint32_t>(n);
        r.offset = static_cast<int64_t>(p + 5);
        return v;
    }
    case 16:
    case 17: {
        Value v;
        v.kind = tag == 16 ? Value_Kind::Array : Value_Kind::Object;
        v.level = ++r.level;
        return v;
    }
    case 18: {
        --r.level;
        Value v;
        v.kind = Value_Kind::End;
        return v;
    }
    default:
        return Value();   // tags 20..255: the empty value
    }
}

bool skip_to_level(Reader& r, int64_t level) {
    while (r.level != level) {
        if (read_value(r).is_error()) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Lazy file reader

Reader make_lazy_file_reader(const Read_Source& source, base::Allocator* allocator) {
    Reader r;
    r.read_hook = lazy_file_read_hook;
    if (!allocator) {
        // Nothing can be loaded; the source is not kept, so it is closed here.
        if (source.close) source.close(source.udata);
        r.read_hook = null_read_hook;
        return r;
    }
    int64_t size = source.size ? source.size(source.udata) : 0;
    if (size < 0) size = 0;
    Lazy_File_Reader_State* state = nullptr;
    uint8_t* buffer = nullptr;
    try {
        void* mem = allocator->allocate(sizeof(Lazy_File_Reader_State), alignof(Lazy_File_Reader_State));
        state = new (mem) Lazy_File_Reader_State();
        if (size > 0) {
            buffer = static_cast<uint8_t*>(allocator->allocate(size_t(size), 16));
            std::memset(buffer, 0, size_t(size));
        }
    } catch (const std::bad_alloc&) {
        if (state) {
            state->~Lazy_File_Reader_State();
            allocator->deallocate(state, sizeof(Lazy_File_Reader_State), alignof(Lazy_File_Reader_State));
        }
        if (source.close) source.close(source.udata);
        r.read_hook = null_read_hook;
        return r;
    }
    state->allocator = allocator;
    state->stream = source;
    state->chunk = 4096;
    state->loaded = 0;
    state->buffer = buffer;
    state->buffer_size = buffer ? size : 0;
    r.read_hook_udata = state;
    r.data = std::span<const uint8_t>(buffer, size_t(state->buffer_size));
    return r;
}

void lazy_file_read_hook(Reader& r, int64_t end) {
    auto* s = static_cast<Lazy_File_Reader_State*>(r.read_hook_udata);
    if (!s || s->loaded >= end) return;
    int64_t n = std::max(s->chunk, end - s->loaded);
    n = std::min(n, s->buffer_size - s->loaded);
    if (n <= 0) return;
    Read_Source& src = s->stream;
    if (src.read_at) {
        int64_t got = 0;
        while (got < n) {
            int64_t moved = 0;
            if (!src.read_at(src.udata, src.position + got, s->buffer + s->loaded + got, n - got, &moved) ||
                moved <= 0 || moved > n - got)
                break;
            got += moved;
        }
        if (got == n) src.position += n;
    }
    s->loaded += n;
}

void destroy_lazy_file_reader(Reader& r) {
    auto* s = static_cast<Lazy_File_Reader_State*>(r.read_hook_udata);
    if (s) {
        if (s->stream.close) s->stream.close(s->stream.udata);
        base::Allocator* a = s->allocator;
        if (s->buffer) a->deallocate(s->buffer, size_t(s->buffer_size), 16);
        s->~Lazy_File_Reader_State();
        a->deallocate(s, sizeof(Lazy_File_Reader_State), alignof(Lazy_File_Reader_State));
    }
    r.read_hook = null_read_hook;
    r.read_hook_udata = nullptr;
    r.data = {};
    r.offset = 0;
    r.level = 0;
}

// ---------------------------------------------------------------------------
// Enumerations

bool enum_from_name_any(base::Type_Id type, const Value& value, int64_t* out) {
    *out = 0;
    if (value.kind != Value_Kind::String) return false;
    base::Type_Id e = base::unwrap_named(type);
    if (!e || e->kind != base::Type_Kind::Enum) {
        log_fatal("expected enum type to enum_from_name_any");
        std::abort();
    }
    std::string_view text = value.as_string();
    for (const base::Enum_Value_Info& v : e->values) {
        if (v.name == text) {
            *out = v.value;
            return true;
        }
    }
    return false;
}

std::string_view enum_name_any(base::Type_Id type, int64_t value) {
    base::Type_Id e = base::unwrap_named(type);
    if (!e || e->kind != base::Type_Kind::Enum) return {};
    return base::enum_value_name(e, value);
}

// ---------------------------------------------------------------------------

bool test_kim_header(std::span<const uint8_t> bytes) {
    if (bytes.size() < 32) return false;
    Reader r = make_reader(bytes.first(32));
    if (!read_value(r).is(Value_Kind::Object)) return false;
    Value key = read_value(r);
    if (!key.is(Value_Kind::String) || key.as_string() != "magic") return false;
    Value magic = read_value(r);
    static const char kim[4] = {'\0', 'K', 'I', 'M'};
    return magic.is(Value_Kind::String) && magic.as_string() == std::string_view(kim, 4);
}

}  // namespace kse
