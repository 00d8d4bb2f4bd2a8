#include "base/reflect.h"

#include "base/hash.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "base/reflect_define.h"

namespace base {
namespace {

// Every table lives until the process ends; they are made on first use and
// may be asked for from any thread.
struct Store {
    std::mutex mutex;
    std::deque<Type_Info> types;
    std::deque<std::vector<Field_Info>> field_tables;
    std::deque<std::vector<Enum_Value_Info>> value_tables;
    std::deque<std::vector<Variant_Info>> variant_tables;
    std::deque<std::string> names;
    std::map<std::pair<Type_Id, int64_t>, Type_Id> arrays;
    std::map<Type_Id, Type_Id> pointers;
    std::map<Type_Id, Type_Id> slices;
};

Store& store() {
    static Store* s = new Store;  // never destroyed: type ids stay valid during static destruction
    return *s;
}

template <class T> void zero_construct(Type_Id, void* at) { ::new (at) T{}; }
void trivial_destroy(Type_Id, void*) {}

void array_construct(Type_Id self, void* at) {
    for (int64_t i = 0; i < self->count; i++) self->elem->construct(self->elem, static_cast<char*>(at) + i * self->elem->size);
}
void array_destroy(Type_Id self, void* at) {
    for (int64_t i = self->count; i-- > 0;) self->elem->destroy(self->elem, static_cast<char*>(at) + i * self->elem->size);
}
void pointer_construct(Type_Id, void* at) { ::new (at) void*(nullptr); }
// A slice is a pointer and a length, both zero when empty.
void slice_construct(Type_Id self, void* at) { std::memset(at, 0, size_t(self->size)); }

template <class T> Type_Id primitive(std::string_view name, Type_Kind kind) {
    static const Type_Info* const info = [&] {
        Store& s = store();
        std::lock_guard lock(s.mutex);
        Type_Info t{};
        t.name = name;
        t.kind = kind;
        t.is_signed = std::is_signed_v<T>;
        t.size = sizeof(T);
        t.align = alignof(T);
        t.construct = &zero_construct<T>;
        t.destroy = &trivial_destroy;
        return &s.types.emplace_back(t);
    }();
    return info;
}

void string_destroy(Type_Id, void* at) { static_cast<std::string*>(at)->~basic_string(); }

}  // namespace

Type_Id base_reflect_type(const bool*) { return primitive<bool>("bool", Type_Kind::Bool); }
Type_Id base_reflect_type(const int8_t*) { return primitive<int8_t>("i8", Type_Kind::Int); }
Type_Id base_reflect_type(const int16_t*) { return primitive<int16_t>("i16", Type_Kind::Int); }
Type_Id base_reflect_type(const int32_t*) { return primitive<int32_t>("i32", Type_Kind::Int); }
Type_Id base_reflect_type(const int64_t*) { return primitive<int64_t>("i64", Type_Kind::Int); }
Type_Id base_reflect_type(const uint8_t*) { return primitive<uint8_t>("u8", Type_Kind::Int); }
Type_Id base_reflect_type(const uint16_t*) { return primitive<uint16_t>("u16", Type_Kind::Int); }
Type_Id base_reflect_type(const uint32_t*) { return primitive<uint32_t>("u32", Type_Kind::Int); }
Type_Id base_reflect_type(const uint64_t*) { return primitive<uint64_t>("u64", Type_Kind::Int); }
Type_Id base_reflect_type(const float*) { return primitive<float>("f32", Type_Kind::Float); }
Type_Id base_reflect_type(const double*) { return primitive<double>("f64", Type_Kind::Float); }
Type_Id base_reflect_type(const std::string*) {
    static const Type_Info* const info = [] {
        Store& s = store();
        std::lock_guard lock(s.mutex);
        Type_Info t{};
        t.name = "string";
        t.kind = Type_Kind::String;
        t.size = sizeof(std::string);
        t.align = alignof(std::string);
        t.construct = &zero_construct<std::string>;
        t.destroy = &string_destroy;
        return &s.types.emplace_back(t);
    }();
    return info;
}

Type_Id array_type(Type_Id elem, int64_t count) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    auto found = s.arrays.find({elem, count});
    if (found != s.arrays.end()) return found->second;
    Type_Info t{};
    t.name = s.names.emplace_back("[" + std::to_string(count) + "]" + std::string(elem->name));
    t.kind = Type_Kind::Array;
    t.is_signed = false;
    t.size = elem->size * count;
    t.align = elem->align;
    t.elem = elem;
    t.count = count;
    t.construct = &array_construct;
    t.destroy = &array_destroy;
    Type_Id made = &s.types.emplace_back(t);
    s.arrays[{elem, count}] = made;
    return made;
}

Type_Id pointer_type(Type_Id target) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    auto found = s.pointers.find(target);
    if (found != s.pointers.end()) return found->second;
    Type_Info t{};
    t.name = s.names.emplace_back("^" + std::string(target->name));
    t.kind = Type_Kind::Pointer;
    t.size = sizeof(void*);
    t.align = alignof(void*);
    t.elem = target;
    t.construct = &pointer_construct;
    t.destroy = &trivial_destroy;
    Type_Id made = &s.types.emplace_back(t);
    s.pointers[target] = made;
    return made;
}

Type_Id base_reflect_type(void* const*) {
    static const Type_Info* const info = [] {
        Store& s = store();
        std::lock_guard lock(s.mutex);
        Type_Info t{};
        t.name = "rawptr";
        t.kind = Type_Kind::Pointer;
        t.size = sizeof(void*);
        t.align = alignof(void*);
        t.construct = &pointer_construct;
        t.destroy = &trivial_destroy;
        return &s.types.emplace_back(t);
    }();
    return info;
}

Type_Id slice_type(Type_Id elem, int64_t size, int64_t align) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    auto found = s.slices.find(elem);
    if (found != s.slices.end()) return found->second;
    Type_Info t{};
    t.name = s.names.emplace_back("[]" + std::string(elem->name));
    t.kind = Type_Kind::Opaque;
    t.size = size;
    t.align = align;
    t.elem = elem;
    t.construct = &slice_construct;
    t.destroy = &trivial_destroy;
    Type_Id made = &s.types.emplace_back(t);
    s.slices[elem] = made;
    return made;
}

namespace {

// A container type over an element, its name the prefix and the element's;
// `t` holds what its kind walks by.
Type_Id container_type(Type_Kind kind, std::string_view prefix, Type_Id elem, int64_t size, int64_t align,
                       void (*construct)(Type_Id, void*), void (*destroy)(Type_Id, void*), Type_Info t) {
    t.kind = kind;
    t.size = size;
    t.align = align;
    t.elem = elem;
    t.construct = construct;
    t.destroy = destroy;
    Store& s = store();
    std::lock_guard lock(s.mutex);
    t.name = s.names.emplace_back(std::string(prefix) + std::string(elem->name));
    return &s.types.emplace_back(t);
}

}  // namespace

Type_Id vector_type(std::string_view name, Type_Id elem, int64_t size, int64_t align, int64_t (*length)(const void*),
                    const void* (*element)(const void*, int64_t, void*), void (*construct)(Type_Id, void*),
                    void (*destroy)(Type_Id, void*)) {
    Type_Info t{};
    t.length = length;
    t.element = element;
    return container_type(Type_Kind::Vector, name, elem, size, align, construct, destroy, t);
}

Type_Id map_type(std::string_view name, Type_Id value, int64_t size, int64_t align,
                 void (*entries)(const void*, void (*)(void*, uint64_t, const void*), void*),
                 void (*construct)(Type_Id, void*), void (*destroy)(Type_Id, void*)) {
    Type_Info t{};
    t.entries = entries;
    return container_type(Type_Kind::Map, name, value, size, align, construct, destroy, t);
}

uint64_t map_key_hash(const void* bytes, size_t size) {
    // Zero and the top bit mark empty and removed cells where a map stores
    // its hashes; an occupied one holds neither.
    const uint64_t h = fnv1_64(bytes, size) & 0x7FFFFFFFFFFFFFFFull;
    return h ? h : 1;
}

Type_Id unwrap_named(Type_Id type) {
    while (type && type->kind == Type_Kind::Named) type = type->elem;
    return type;
}

const Field_Info* find_field(Type_Id record, std::string_view name) {
    if (!record || record->kind != Type_Kind::Record) return nullptr;
    for (const Field_Info& f : record->fields)
        if (f.name == name) return &f;
    return nullptr;
}

std::string_view enum_value_name(Type_Id enumeration, int64_t value) {
    enumeration = unwrap_named(enumeration);
    if (!enumeration || enumeration->kind != Type_Kind::Enum) return {};
    for (const Enum_Value_Info& v : enumeration->values)
        if (v.value == value) return v.name;
    return {};
}

bool enum_value_from_name(Type_Id enumeration, std::string_view name, int64_t* value) {
    enumeration = unwrap_named(enumeration);
    if (!enumeration || enumeration->kind != Type_Kind::Enum) return false;
    for (const Enum_Value_Info& v : enumeration->values)
        if (v.name == name) {
            *value = v.value;
            return true;
        }
    return false;
}

// The integer type a type is stored as, or null.
static Type_Id backing_integer(Type_Id type) {
    for (;;) {
        type = unwrap_named(type);
        if (!type) return nullptr;
        if (type->kind == Type_Kind::Enum) {
            type = type->elem;
            continue;
        }
        return type->kind == Type_Kind::Int ? type : nullptr;
    }
}

bool read_integer(const void* at, Type_Id type, int64_t* value) {
    Type_Id t = backing_integer(type);
    if (!t) return false;
    switch (t->size) {
    case 1: { uint8_t v; std::memcpy(&v, at, 1); *value = t->is_signed ? int64_t(int8_t(v)) : int64_t(v); return true; }
    case 2: { uint16_t v; std::memcpy(&v, at, 2); *value = t->is_signed ? int64_t(int16_t(v)) : int64_t(v); return true; }
    case 4: { uint32_t v; std::memcpy(&v, at, 4); *value = t->is_signed ? int64_t(int32_t(v)) : int64_t(v); return true; }
    case 8: { std::memcpy(value, at, 8); return true; }
    default: return false;
    }
}

bool write_integer(void* at, Type_Id type, int64_t value) {
    Type_Id t = backing_integer(type);
    if (!t) return false;
    switch (t->size) {
    case 1: { uint8_t v = uint8_t(value); std::memcpy(at, &v, 1); return true; }
    case 2: { uint16_t v = uint16_t(value); std::memcpy(at, &v, 2); return true; }
    case 4: { uint32_t v = uint32_t(value); std::memcpy(at, &v, 4); return true; }
    case 8: { std::memcpy(at, &value, 8); return true; }
    default: return false;
    }
}

void walk_leaves(Type_Id type, const void* data, Leaf_Visitor visit, void* user, const Walk_Rules& rules) {
    type = unwrap_named(type);
    if (!type) return;
    const unsigned char* at = static_cast<const unsigned char*>(data);
    switch (type->kind) {
    case Type_Kind::Record:
        for (const Field_Info& f : type->fields)
            if (!(f.flags & rules.skip_fields)) walk_leaves(f.type, at + f.offset, visit, user, rules);
        return;
    case Type_Kind::Array:
        for (int64_t i = 0; i < type->count; i++) walk_leaves(type->elem, at + i * type->elem->size, visit, user, rules);
        return;
    case Type_Kind::Vector: {
        const int64_t n = type->length(data);
        alignas(std::max_align_t) unsigned char scratch[sizeof(bool)];
        for (int64_t i = 0; i < n; i++) walk_leaves(type->elem, type->element(data, i, scratch), visit, user, rules);
        return;
    }
    case Type_Kind::Union: {
        int64_t tag = 0;
        const Field_Info& tag_field = type->fields[0];
        if (read_integer(at + tag_field.offset, tag_field.type, &tag))
            for (const Variant_Info& v : type->variants)
                if (v.tag == tag) {
                    walk_leaves(v.type, at + v.offset, visit, user, rules);
                    return;
                }
        visit(user, type, data);
        return;
    }
    case Type_Kind::Bool:
    case Type_Kind::Int:
    case Type_Kind::Float:
    case Type_Kind::String:
    case Type_Kind::Enum:
        visit(user, type, data);
        return;
    case Type_Kind::Pointer: {
        if (!rules.through_pointers) return;
        const void* target = nullptr;
        std::memcpy(&target, data, sizeof target);
        if (type->elem && target) walk_leaves(type->elem, target, visit, user, rules);
        else visit(user, type, data);
        return;
    }
    case Type_Kind::Map: {
        if (!rules.through_maps) return;
        struct Walk {
            Type_Id map, value;
            Leaf_Visitor visit;
            void* user;
            const Walk_Rules& rules;
        } walk{type, type->elem, visit, user, rules};
        type->entries(
            data,
            [](void* w, uint64_t key_hash, const void* value) {
                const Walk& k = *static_cast<const Walk*>(w);
                k.visit(k.user, k.map, &key_hash);
                walk_leaves(k.value, value, k.visit, k.user, k.rules);
            },
            &walk);
        return;
    }
    case Type_Kind::Opaque:
        if (rules.opaque_leaves) visit(user, type, data);
        return;
    case Type_Kind::Named:
        return;
    }
}

namespace reflect_detail {

void cannot_make(Type_Id type, void*) {
    std::fprintf(stderr, "%.*s is only pointed to: it cannot be made or ended\n", int(type->name.size()), type->name.data());
    std::abort();
}

std::string_view type_name(const char* written) {
    std::string name;
    for (const char* c = written; *c && *c != '(' && *c != '<'; c++)
        if (*c != ' ') name += *c;
    Store& s = store();
    std::lock_guard lock(s.mutex);
    return s.names.emplace_back(std::move(name));
}

Type_Id make_record(std::string_view name, int64_t size, int64_t align, const Field_Info* fields, size_t field_count,
                    void (*construct)(Type_Id, void*), void (*destroy)(Type_Id, void*)) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    auto& table = s.field_tables.emplace_back(fields, fields + field_count);
    Type_Info t{};
    t.name = name;
    t.kind = Type_Kind::Record;
    t.size = size;
    t.align = align;
    t.fields = table;
    t.construct = construct;
    t.destroy = destroy;
    return &s.types.emplace_back(t);
}

Type_Id make_union(std::string_view name, int64_t size, int64_t align, const Field_Info& tag, const Variant_Info* variants,
                   size_t variant_count, void (*construct)(Type_Id, void*), void (*destroy)(Type_Id, void*)) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    auto& tag_table = s.field_tables.emplace_back(1, tag);
    auto& variant_table = s.variant_tables.emplace_back(variants, variants + variant_count);
    Type_Info t{};
    t.name = name;
    t.kind = Type_Kind::Union;
    t.size = size;
    t.align = align;
    t.fields = tag_table;
    t.variants = variant_table;
    t.construct = construct;
    t.destroy = destroy;
    return &s.types.emplace_back(t);
}

Type_Id make_enum(std::string_view name, Type_Id backing, const Enum_Value_Info* values, size_t value_count) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    auto& table = s.value_tables.emplace_back(values, values + value_count);
    Type_Info t{};
    t.name = name;
    t.kind = Type_Kind::Enum;
    t.is_signed = backing->is_signed;
    t.size = backing->size;
    t.align = backing->align;
    t.elem = backing;
    t.values = table;
    t.construct = backing->construct;
    t.destroy = backing->destroy;
    return &s.types.emplace_back(t);
}

Type_Id make_named(std::string_view name, Type_Id base, int64_t size, int64_t align, void (*construct)(Type_Id, void*),
                   void (*destroy)(Type_Id, void*)) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    Type_Info t{};
    t.name = name;
    t.kind = Type_Kind::Named;
    t.is_signed = base->is_signed;
    t.size = size;
    t.align = align;
    t.elem = base;
    t.construct = construct;
    t.destroy = destroy;
    return &s.types.emplace_back(t);
}

Type_Id make_opaque(std::string_view name, int64_t size, int64_t align, void (*construct)(Type_Id, void*),
                    void (*destroy)(Type_Id, void*)) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    Type_Info t{};
    t.name = name;
    t.kind = Type_Kind::Opaque;
    t.size = size;
    t.align = align;
    t.construct = construct;
    t.destroy = destroy;
    return &s.types.emplace_back(t);
}

}  // namespace reflect_detail
}  // namespace base
