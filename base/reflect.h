#pragma once
// Run-time type tables: the one way the system addresses fields and
// enumeration values by name.
//
// Every record type and enumeration that is addressed by name (parameter
// keys such as "exposed.position" or "mask_refs.2.1", enumeration names,
// kind names such as "Node_Oscillator") declares its fields or values in ONE
// place, in a .cpp file, inside the type's namespace:
//
//     #include "base/reflect_define.h"
//     namespace nodes {
//     BASE_REFLECT_RECORD(Node_Oscillator, (node, waveforms, frequency))
//     BASE_REFLECT_ENUM(Waveform, Sine, Square, Triangle)
//     BASE_REFLECT_NAMED(Integer, double)        // a distinct type over a base
//     }
//
// and the header that defines the type says, next to it (same namespace):
//
//     BASE_REFLECT_DECLARE(Node_Oscillator);
//
// From the declaration a Type_Info is derived once, on first use: for a record
// its size, alignment and the table of fields (name, offset, type; a field's
// type carries its nested table or its array element and length); for an
// enumeration its backing integer and its values in declaration order; for a
// named type its base. Type ids are the addresses of these tables
// (base::type_of<T>()); arrays and pointers are interned, so [3]f64 has one id
// whether it is written double[3] or std::array<double, 3>.
//
// Users: registration resolves parameter keys to offsets; the settings hash
// and serialisation walk the same tables field by field (never raw bytes,
// padding is not data); enumerations print and parse their value names.
// A description lists the fields that are data (parameters, stored state);
// run-time scratch that is neither hashed nor stored may be left out, and a
// type that is carried but never walked is declared BASE_REFLECT_OPAQUE.
//
// This header is light (no Boost); the heavy description machinery lives in
// base/reflect_define.h and is included only by the .cpp files that define
// tables.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace base {

enum class Type_Kind : uint8_t {
    Bool,     // bool
    Int,      // integers of 1, 2, 4 or 8 bytes (is_signed tells)
    Float,    // float, double
    String,   // std::string (an owned string)
    Record,   // fields
    Array,    // elem x count, no padding between elements
    Enum,     // values; elem is the backing integer type
    Pointer,  // elem is the pointed-to type; null for an untyped pointer (void*)
    Named,    // a distinct type with the layout of elem (graph::Integer over f64)
    Opaque,   // carried with size and alignment, never walked
    Vector,   // a std::vector: elem x its current length (length, element)
    Union,    // a tagged union: fields[0] is the tag, variants the payloads
    Map,      // a std::map: elem is the value type, entries walks the pairs in key order
};

struct Type_Info;
using Type_Id = const Type_Info*;

// Field flags, given beside the field's name in its record's declaration.
inline constexpr uint32_t FIELD_NO_HASH = 1;   // left out of the settings hash

struct Field_Info {
    std::string_view name;
    int64_t offset;
    Type_Id type;
    uint32_t flags;
};

// One payload of a tagged union: the type stored at `offset` while the tag
// holds `tag`.
struct Variant_Info {
    int64_t tag;
    std::string_view name;
    int64_t offset;
    Type_Id type;
};

struct Enum_Value_Info {
    std::string_view name;
    int64_t value;
};

struct Type_Info {
    std::string_view name;             // "Node_Oscillator", "f64", "[3]f64", "^Node"
    Type_Kind kind;
    bool is_signed;                    // Int and Enum backing: signed
    int64_t size;
    int64_t align;
    Type_Id elem;                      // Array element, Pointer target, Named base, Enum backing
    int64_t count;                     // Array length
    std::span<const Field_Info> fields;       // Record; Union: its tag
    std::span<const Enum_Value_Info> values;  // Enum, in declaration order
    std::span<const Variant_Info> variants;   // Union
    int64_t (*length)(const void* at);        // Vector: elements held now
    // Vector: the element at `index`; a vector of bools copies it to `scratch`.
    const void* (*element)(const void* at, int64_t index, void* scratch);
    void (*construct)(Type_Id self, void* at);  // value-initialises one object in place (never null)
    void (*destroy)(Type_Id self, void* at);    // ends its life (never null)
    // Map: calls `each` for every pair with the hash of its key (never 0,
    // top bit clear) and the address of its value.
    void (*entries)(const void* at, void (*each)(void* user, uint64_t key_hash, const void* value), void* user);
};

// Any typed value: a data pointer and the type id of what it points to.
struct Any {
    void* data = nullptr;
    Type_Id id = nullptr;
};

template <class T> Type_Id type_of();

// Built-in types. The names follow the data model's spelling.
Type_Id base_reflect_type(const bool*);
Type_Id base_reflect_type(const int8_t*);
Type_Id base_reflect_type(const int16_t*);
Type_Id base_reflect_type(const int32_t*);
Type_Id base_reflect_type(const int64_t*);
Type_Id base_reflect_type(const uint8_t*);
Type_Id base_reflect_type(const uint16_t*);
Type_Id base_reflect_type(const uint32_t*);
Type_Id base_reflect_type(const uint64_t*);
Type_Id base_reflect_type(const float*);
Type_Id base_reflect_type(const double*);
Type_Id base_reflect_type(const std::string*);

// The interned array type of count elements and the pointer type to a type
// (a null target makes the untyped pointer).
Type_Id array_type(Type_Id elem, int64_t count);
Type_Id pointer_type(Type_Id target);
Type_Id base_reflect_type(void* const*);

// The type of one std::vector type (made once per C++ type: vectors of the
// same element with other allocators differ in layout).
Type_Id vector_type(std::string_view name, Type_Id elem, int64_t size, int64_t align,
                    int64_t (*length)(const void*), const void* (*element)(const void*, int64_t, void*),
                    void (*construct)(Type_Id, void*), void (*destroy)(Type_Id, void*));
namespace reflect_detail {
template <class V> int64_t vector_length(const void* at) { return int64_t(static_cast<const V*>(at)->size()); }
template <class V> const void* vector_element(const void* at, int64_t index, void* scratch) {
    const V& v = *static_cast<const V*>(at);
    if constexpr (std::is_same_v<typename V::value_type, bool>) {
        *static_cast<bool*>(scratch) = v[size_t(index)];
        return scratch;
    } else {
        return &v[size_t(index)];
    }
}
template <class V> void vector_construct(Type_Id, void* at) { ::new (at) V{}; }
template <class V> void vector_destroy(Type_Id, void* at) { static_cast<V*>(at)->~V(); }
}  // namespace reflect_detail

template <class T, size_t N> Type_Id base_reflect_type(const std::array<T, N>*) { return array_type(type_of<T>(), int64_t(N)); }
template <class T, size_t N> Type_Id base_reflect_type(const T (*)[N]) { return array_type(type_of<T>(), int64_t(N)); }
template <class T> Type_Id base_reflect_type(T* const*) { return pointer_type(type_of<T>()); }
// A slice (std::span) refers to storage owned elsewhere: carried, never walked.
Type_Id slice_type(Type_Id elem, int64_t size, int64_t align);
template <class T, size_t E> Type_Id base_reflect_type(const std::span<T, E>*) {
    return slice_type(type_of<std::remove_cv_t<T>>(), int64_t(sizeof(std::span<T, E>)), int64_t(alignof(std::span<T, E>)));
}
template <class T, class A> Type_Id base_reflect_type(const std::vector<T, A>*) {
    using V = std::vector<T, A>;
    static const Type_Id table =
        vector_type("[dynamic]", type_of<T>(), int64_t(sizeof(V)), int64_t(alignof(V)), &reflect_detail::vector_length<V>,
                    &reflect_detail::vector_element<V>, &reflect_detail::vector_construct<V>,
                    &reflect_detail::vector_destroy<V>);
    return table;
}

// The type of one std::map type; the key hash is that of the key's bytes
// (a text's characters).
Type_Id map_type(std::string_view name, Type_Id value, int64_t size, int64_t align,
                 void (*entries)(const void*, void (*)(void*, uint64_t, const void*), void*),
                 void (*construct)(Type_Id, void*), void (*destroy)(Type_Id, void*));
uint64_t map_key_hash(const void* bytes, size_t size);
namespace reflect_detail {
template <class M> void map_entries(const void* at, void (*each)(void*, uint64_t, const void*), void* user) {
    for (const auto& [key, value] : *static_cast<const M*>(at)) {
        if constexpr (std::is_same_v<typename M::key_type, std::string>)
            each(user, map_key_hash(key.data(), key.size()), &value);
        else
            each(user, map_key_hash(&key, sizeof key), &value);
    }
}
}  // namespace reflect_detail
template <class K, class V, class C, class A> Type_Id base_reflect_type(const std::map<K, V, C, A>*) {
    static_assert(std::is_integral_v<K> || std::is_enum_v<K> || std::is_same_v<K, std::string>,
                  "a map's key is hashed by its bytes");
    using M = std::map<K, V, C, A>;
    static const Type_Id table =
        map_type("map[]", type_of<V>(), int64_t(sizeof(M)), int64_t(alignof(M)), &reflect_detail::map_entries<M>,
                 &reflect_detail::vector_construct<M>, &reflect_detail::vector_destroy<M>);
    return table;
}

// The type id of T. Records and enumerations are found through the
// BASE_REFLECT_DECLARE function in their own namespace.
template <class T> Type_Id type_of() { return base_reflect_type(static_cast<const T*>(nullptr)); }

// Named types unwrapped to what they stand for (repeatedly).
Type_Id unwrap_named(Type_Id type);

// The field of a record by name, or null.
const Field_Info* find_field(Type_Id record, std::string_view name);

// Enumerations. Name of a value ("" when none has it); value of a name.
std::string_view enum_value_name(Type_Id enumeration, int64_t value);
bool enum_value_from_name(Type_Id enumeration, std::string_view name, int64_t* value);

// Integers of every width (and enumerations and named integers, unwrapped)
// read and written as i64; false when the type is no integer.
bool read_integer(const void* at, Type_Id type, int64_t* value);
bool write_integer(void* at, Type_Id type, int64_t value);

// Walks a value field by field in declaration order (records, array and
// vector elements, the active payload of a union, named types unwrapped) and
// calls the visitor for every leaf: Bool, Int, Float, String and Enum values.
// Padding is never visited; Opaque values and maps are skipped, and so are
// pointers, unless the rules take them. A union whose tag names no payload
// is handed to the visitor as a leaf of kind Union. The settings hash and
// the serialisers stand on this walk.
struct Walk_Rules {
    uint32_t skip_fields = 0;       // fields with any of these flags are left out
    // Pointers followed: a set typed pointer walks what it points to; a null
    // one and an untyped one are leaves of kind Pointer (data is where the
    // pointer is stored). The records walked so must hold no cycles.
    bool through_pointers = false;
    // Maps walked: each pair is a leaf of kind Map (data points at the
    // uint64_t key hash), followed by the walk of its value.
    bool through_maps = false;
    // Opaque values handed to the visitor as leaves rather than skipped.
    bool opaque_leaves = false;
};
using Leaf_Visitor = void (*)(void* user, Type_Id type, const void* data);
void walk_leaves(Type_Id type, const void* data, Leaf_Visitor visit, void* user, const Walk_Rules& rules = {});

// Value-initialises (zero for plain data) and destroys one object of a type.
inline void construct_value(Type_Id type, void* at) { type->construct(type, at); }
inline void destroy_value(Type_Id type, void* at) { type->destroy(type, at); }

}  // namespace base

// Declares, in the namespace of T, the function that answers T's type id.
#define BASE_REFLECT_DECLARE(T) const ::base::Type_Info* base_reflect_type(const T*)
