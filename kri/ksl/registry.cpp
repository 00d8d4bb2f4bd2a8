#include "kri/ksl/registry.h"

#include <cstddef>

namespace ksl {

namespace {

template <typename R> const R* as(const Type* t) { return reinterpret_cast<const R*>(t); }

bool f_true(const Type*) { return true; }
int64_t f_one(const Type*) { return 1; }

Number_Kind type_scalar_number_kind(const Type* t) { return as<Type_Scalar>(t)->number_kind; }
int64_t type_scalar_priority(const Type* t) { return as<Type_Scalar>(t)->priority; }
bool type_scalar_is_or_contains_bool(const Type* t) { return as<Type_Scalar>(t)->number_kind == Number_Kind::BOOLEAN; }
Type* type_scalar_slot_type(const Type* t, int64_t) { return const_cast<Type*>(t); }

Type* type_vector_component_type(const Type* t) { return as<Type_Vector>(t)->component; }
int64_t type_vector_columns(const Type* t) { return as<Type_Vector>(t)->count; }
Type* type_vector_slot_type(const Type* t, int64_t) { return as<Type_Vector>(t)->component; }
bool type_vector_is_or_contains_bool(const Type* t) { return as<Type_Vector>(t)->component->is_or_contains_bool(); }

Type* type_matrix_component_type(const Type* t) { return as<Type_Matrix>(t)->component; }
int64_t type_matrix_columns(const Type* t) { return as<Type_Matrix>(t)->columns; }
int64_t type_matrix_rows(const Type* t) { return as<Type_Matrix>(t)->rows; }
int64_t type_matrix_slot_count(const Type* t) { return as<Type_Matrix>(t)->columns * as<Type_Matrix>(t)->rows; }
Type* type_matrix_slot_type(const Type* t, int64_t) { return as<Type_Matrix>(t)->component; }

Number_Kind type_literal_number_kind(const Type* t) { return as<Type_Literal>(t)->scalar->number_kind(); }
int64_t type_literal_priority(const Type* t) { return as<Type_Literal>(t)->priority; }
double type_literal_min_value(const Type* t) {
    return as<Type_Literal>(t)->scalar->min_value_fn(as<Type_Literal>(t)->scalar);
}
double type_literal_max_value(const Type* t) {
    return as<Type_Literal>(t)->scalar->max_value_fn(as<Type_Literal>(t)->scalar);
}
Type* type_literal_scalar_type_for_literal(const Type* t) { return as<Type_Literal>(t)->scalar; }
Type* type_literal_slot_type(const Type* t, int64_t) { return as<Type_Literal>(t)->scalar; }
bool type_literal_is_or_contains_bool(const Type* t) { return as<Type_Literal>(t)->scalar->is_or_contains_bool(); }

bool type_atomic_is_or_contains_atomic(const Type*) { return true; }
Type* type_atomic_slot_type(const Type* t, int64_t) { return const_cast<Type*>(t); }
Type* type_sampler_slot_type(const Type* t, int64_t) { return const_cast<Type*>(t); }
Type* type_sampler_texture_type(const Type* t) { return as<Type_Sampler>(t)->texture; }

const Type* target(const Type* t) { return as<Type_Alias>(t)->target; }
Type* type_alias_resolve(const Type* t) { return as<Type_Alias>(t)->target; }
Type* type_alias_component_type(const Type* t) { return target(t)->component_type(); }
Number_Kind type_alias_number_kind(const Type* t) { return target(t)->number_kind(); }
int64_t type_alias_priority(const Type* t) { return target(t)->priority(); }
int64_t type_alias_columns(const Type* t) { return target(t)->columns(); }
int64_t type_alias_rows(const Type* t) { return target(t)->rows(); }
int64_t type_alias_slot_count(const Type* t) { return target(t)->slot_count(); }
Type* type_alias_slot_type(const Type* t, int64_t i) { return target(t)->slot_type(i); }
const Pmr_Vector<Type*>* type_alias_coercible_types(const Type* t) { return &target(t)->coercible_types(); }
bool type_alias_is_scalar(const Type* t) { return target(t)->is_scalar(); }
bool type_alias_is_literal(const Type* t) { return target(t)->is_literal(); }
bool type_alias_is_vector(const Type* t) { return target(t)->is_vector(); }
bool type_alias_is_matrix(const Type* t) { return target(t)->is_matrix(); }
bool type_alias_is_array(const Type* t) { return target(t)->is_array(); }
bool type_alias_is_unsized_array(const Type* t) { return target(t)->is_unsized_array(); }
bool type_alias_is_struct(const Type* t) { return target(t)->is_struct(); }
bool type_alias_is_interface_block(const Type* t) { return target(t)->is_interface_block(); }
bool type_alias_is_or_contains_atomic(const Type* t) { return target(t)->is_or_contains_atomic(); }
bool type_alias_is_or_contains_bool(const Type* t) { return target(t)->is_or_contains_bool(); }

Type* type_scalar_make(std::pmr::memory_resource* memory, std::string_view name, Number_Kind kind, int64_t priority) {
    Type_Scalar* s = ir_new<Type_Scalar>(memory);
    type_init(&s->type, name, Type_Kind::SCALAR);
    s->number_kind = kind;
    s->priority = priority;
    Type* t = &s->type;
    t->number_kind_fn = type_scalar_number_kind;
    t->priority_fn = type_scalar_priority;
    t->columns_fn = f_one;
    t->rows_fn = f_one;
    t->slot_count_fn = f_one;
    t->slot_type_fn = type_scalar_slot_type;
    t->is_scalar_fn = f_true;
    t->is_or_contains_bool_fn = type_scalar_is_or_contains_bool;
    return t;
}
Type* type_vector_make(std::pmr::memory_resource* memory, std::string_view name, Type* component, int64_t count) {
    Type_Vector* v = ir_new<Type_Vector>(memory);
    type_init(&v->type, name, Type_Kind::VECTOR);
    v->component = component;
    v->count = count;
    Type* t = &v->type;
    t->component_type_fn = type_vector_component_type;
    t->columns_fn = type_vector_columns;
    t->rows_fn = f_one;
    t->slot_count_fn = type_vector_columns;
    t->slot_type_fn = type_vector_slot_type;
    t->is_vector_fn = f_true;
    t->is_or_contains_bool_fn = type_vector_is_or_contains_bool;
    return t;
}
Type* type_matrix_make(std::pmr::memory_resource* memory, std::string_view name, Type* component, int64_t columns,
                       int64_t rows) {
    Type_Matrix* m = ir_new<Type_Matrix>(memory);
    type_init(&m->type, name, Type_Kind::MATRIX);
    m->component = component;
    m->columns = columns;
    m->rows = rows;
    Type* t = &m->type;
    t->component_type_fn = type_matrix_component_type;
    t->columns_fn = type_matrix_columns;
    t->rows_fn = type_matrix_rows;
    t->slot_count_fn = type_matrix_slot_count;
    t->slot_type_fn = type_matrix_slot_type;
    t->is_matrix_fn = f_true;
    return t;
}
Type* type_literal_make(std::pmr::memory_resource* memory, std::string_view name, Type* scalar_type, int64_t priority) {
    Type_Literal* l = ir_new<Type_Literal>(memory);
    type_init(&l->type, name, Type_Kind::LITERAL);
    l->scalar = scalar_type;
    l->priority = priority;
    Type* t = &l->type;
    t->number_kind_fn = type_literal_number_kind;
    t->priority_fn = type_literal_priority;
    t->columns_fn = f_one;
    t->rows_fn = f_one;
    t->min_value_fn = type_literal_min_value;
    t->max_value_fn = type_literal_max_value;
    t->slot_count_fn = f_one;
    t->slot_type_fn = type_literal_slot_type;
    t->is_scalar_fn = f_true;
    t->is_literal_fn = f_true;
    t->scalar_type_for_literal_fn = type_literal_scalar_type_for_literal;
    t->is_or_contains_bool_fn = type_literal_is_or_contains_bool;
    return t;
}
Type* type_special_make(std::pmr::memory_resource* memory, std::string_view name, Type_Kind kind) {
    Type* t = ir_new<Type>(memory);
    type_init(t, name, kind);
    return t;
}
Type* type_atomic_make(std::pmr::memory_resource* memory, std::string_view name, Type* scalar_type) {
    Type_Atomic* a = ir_new<Type_Atomic>(memory);
    type_init(&a->type, name, Type_Kind::ATOMIC);
    a->scalar = scalar_type;
    a->type.is_or_contains_atomic_fn = type_atomic_is_or_contains_atomic;
    a->type.slot_type_fn = type_atomic_slot_type;
    return &a->type;
}
Type* type_texture_make(std::pmr::memory_resource* memory, std::string_view name, int64_t dimension) {
    Type_Texture* x = ir_new<Type_Texture>(memory);
    type_init(&x->type, name, Type_Kind::TEXTURE);
    x->dimension = dimension;
    x->texture = &x->type;
    return &x->type;
}
Type* type_sampler_make(std::pmr::memory_resource* memory, std::string_view name, Type* texture_type) {
    Type_Sampler* s = ir_new<Type_Sampler>(memory);
    type_init(&s->type, name, Type_Kind::SAMPLER);
    s->texture = texture_type;
    s->type.texture_type_fn = type_sampler_texture_type;
    s->type.slot_type_fn = type_sampler_slot_type;
    return &s->type;
}
Type* type_image_make(std::pmr::memory_resource* memory, std::string_view name, int64_t dimension) {
    Type_Image* x = ir_new<Type_Image>(memory);
    type_init(&x->type, name, Type_Kind::IMAGE);
    x->dimension = dimension;
    x->image = &x->type;
    return &x->type;
}
Type* type_alias_make(std::pmr::memory_resource* memory, std::string_view name, Type* to) {
    Type_Alias* a = ir_new<Type_Alias>(memory);
    type_init(&a->type, name, to->kind);
    a->target = to;
    Type* t = &a->type;
    t->resolve_fn = type_alias_resolve;
    t->component_type_fn = type_alias_component_type;
    t->number_kind_fn = type_alias_number_kind;
    t->priority_fn = type_alias_priority;
    t->columns_fn = type_alias_columns;
    t->rows_fn = type_alias_rows;
    t->slot_count_fn = type_alias_slot_count;
    t->slot_type_fn = type_alias_slot_type;
    t->coercible_types_fn = type_alias_coercible_types;
    t->is_scalar_fn = type_alias_is_scalar;
    t->is_literal_fn = type_alias_is_literal;
    t->is_vector_fn = type_alias_is_vector;
    t->is_matrix_fn = type_alias_is_matrix;
    t->is_array_fn = type_alias_is_array;
    t->is_unsized_array_fn = type_alias_is_unsized_array;
    t->is_struct_fn = type_alias_is_struct;
    t->is_interface_block_fn = type_alias_is_interface_block;
    t->is_or_contains_atomic_fn = type_alias_is_or_contains_atomic;
    t->is_or_contains_bool_fn = type_alias_is_or_contains_bool;
    return t;
}

constexpr const char* type_names[builtin_type_count] = {
#define KSL_TYPE_NAME(field, name) name,
    KSL_BUILTIN_TYPES(KSL_TYPE_NAME)
#undef KSL_TYPE_NAME
};

}  // namespace

static_assert(offsetof(Registry, type_f32x2) == offsetof(Registry, type_f32) + sizeof(Type*));
static_assert(offsetof(Registry, type_usamplerCube) + sizeof(Type*) == offsetof(Registry, type_imageCube));
static_assert(offsetof(Registry, type_uimageCube) == offsetof(Registry, type_f32) + 165 * sizeof(Type*));

void registry_init(Registry& r, std::pmr::memory_resource* memory) {
    int i = 0;
    auto next = [&]() -> Type*& { return (&r.type_f32)[i++]; };
    const struct {
        Number_Kind kind;
        int64_t priority;
    } scalars[] = {{Number_Kind::FLOAT, 10},   {Number_Kind::HALF, 9},   {Number_Kind::SIGNED, 7},
                   {Number_Kind::UNSIGNED, 6}, {Number_Kind::SIGNED, 4}, {Number_Kind::UNSIGNED, 3},
                   {Number_Kind::BOOLEAN, 0}};
    for (const auto& s : scalars) {
        Type* scalar = next() = type_scalar_make(memory, type_names[i], s.kind, s.priority);
        for (int n = 2; n <= 4; ++n) next() = type_vector_make(memory, type_names[i], scalar, n);
    }
    next() = type_special_make(memory, type_names[i], Type_Kind::OTHER);
    next() = type_special_make(memory, type_names[i], Type_Kind::OTHER);
    next() = type_special_make(memory, type_names[i], Type_Kind::VOID);
    next() = type_literal_make(memory, type_names[i], r.type_f32, 8);
    next() = type_literal_make(memory, type_names[i], r.type_i32, 5);
    for (Type* component : {r.type_f32, r.type_f16}) {
        for (int c = 2; c <= 4; ++c)
            for (int row = 2; row <= 4; ++row) next() = type_matrix_make(memory, type_names[i], component, c, row);
    }
    next() = type_atomic_make(memory, type_names[i], r.type_i32);
    next() = type_atomic_make(memory, type_names[i], r.type_u32);
    const int64_t dimensions[4] = {1, 2, 3, 0};
    const int textures = i;
    for (int k = 0; k < 12; ++k) next() = type_texture_make(memory, type_names[i], dimensions[k % 4]);
    for (int k = 0; k < 12; ++k) next() = type_sampler_make(memory, type_names[i], r.at(textures + k));
    for (int k = 0; k < 12; ++k) next() = type_image_make(memory, type_names[i], dimensions[k % 4]);
    auto shape_set = [&](Type* scalar, bool vectors_only) {
        // Scalar then its vectors, the scalar slot "<invalid>" for vector sets.
        std::vector<Type*> c;
        int index = 0;
        for (int k = 0; k < builtin_type_count; ++k)
            if (r.at(k) == scalar) index = k;
        c.push_back(vectors_only ? r.type_invalid : scalar);
        for (int n = 1; n <= 3; ++n) c.push_back(r.at(index + n));
        return c;
    };
    auto generic = [&](std::vector<Type*> candidates, Type* scalar) {
        next() = type_generic_make(memory, type_names[i], candidates, scalar);
    };
    generic(shape_set(r.type_f32, false), r.type_f32);
    generic(shape_set(r.type_f16, false), r.type_f16);
    generic(shape_set(r.type_i32, false), r.type_i32);
    generic(shape_set(r.type_u32, false), r.type_u32);
    generic(shape_set(r.type_bool, false), r.type_bool);
    std::vector<Type*> mats, hmats;
    for (int k = 0; k < 9; ++k) {
        mats.push_back(r.at(33 + k));
        hmats.push_back(r.at(42 + k));
    }
    generic(mats, r.type_f32);
    generic(hmats, r.type_f16);
    generic(shape_set(r.type_f32, true), r.type_f32);
    generic(shape_set(r.type_f16, true), r.type_f16);
    generic(shape_set(r.type_i32, true), r.type_i32);
    generic(shape_set(r.type_u32, true), r.type_u32);
    generic(shape_set(r.type_i16, true), r.type_i16);
    generic(shape_set(r.type_u16, true), r.type_u16);
    generic({r.type_f32x2, r.type_i32x2, r.type_u32x2}, nullptr);
    generic({r.type_f32x3, r.type_i32x3, r.type_u32x3}, nullptr);
    generic({r.type_f32x4, r.type_i32x4, r.type_u32x4}, nullptr);
    generic(shape_set(r.type_bool, true), r.type_bool);
    for (int k = 0; k < 4; ++k) generic({r.at(65 + k), r.at(69 + k), r.at(73 + k)}, nullptr);
    for (int k = 0; k < 4; ++k) generic({r.at(77 + k), r.at(81 + k), r.at(85 + k)}, nullptr);
    Type* const targets[] = {
        r.type_i32,        r.type_u32,       r.type_f32,        r.type_f16,        r.type_f32x2,     r.type_f32x3,
        r.type_f32x4,      r.type_f16x2,     r.type_f16x3,      r.type_f16x4,      r.type_i32x2,     r.type_i32x3,
        r.type_i32x4,      r.type_u32x2,     r.type_u32x3,      r.type_u32x4,      r.type_boolx2,    r.type_boolx3,
        r.type_boolx4,     r.type_f32x2x2,   r.type_f32x2x3,    r.type_f32x2x4,    r.type_f32x3x2,   r.type_f32x3x3,
        r.type_f32x3x4,    r.type_f32x4x2,   r.type_f32x4x3,    r.type_f32x4x4,    r.type_f32x2x2,   r.type_f32x3x3,
        r.type_f32x4x4,    r.type_f16x2x2,   r.type_f16x2x3,    r.type_f16x2x4,    r.type_f16x3x2,   r.type_f16x3x3,
        r.type_f16x3x4,    r.type_f16x4x2,   r.type_f16x4x3,    r.type_f16x4x4,    r.type_f16x2x2,   r.type_f16x3x3,
        r.type_f16x4x4,    r.type_textureCM, r.type_itextureCM, r.type_utextureCM, r.type_samplerCM, r.type_isamplerCM,
        r.type_usamplerCM, r.type_imageCM,   r.type_iimageCM,   r.type_uimageCM,
    };
    static_assert(std::size(targets) == 52);
    for (Type* to : targets) next() = type_alias_make(memory, type_names[i], to);
    if (i != builtin_type_count) internal_error("ICE");
    r.intrinsics.clear();
    r.intrinsics.reserve(intrinsic_count);
#define KSL_INTRINSIC_ENTRY(value, name) r.intrinsics.emplace(std::string_view(name), Intrinsic::value);
    KSL_INTRINSICS(KSL_INTRINSIC_ENTRY)
#undef KSL_INTRINSIC_ENTRY
}

Type* registry_type_of_shape(const Registry& r, const Type* component, int64_t columns, int64_t rows) {
    if (columns == 1 && rows == 1) return const_cast<Type*>(component);
    if (columns < 1 || columns > 4 || rows < 1 || rows > 4) return r.type_void;
    if (component->matches(r.type_f32) || component->matches(r.type_literal_float)) {
        if (rows == 1) return (&r.type_f32)[columns - 1];
        if (columns >= 2) return (&r.type_f32x2x2)[(columns - 2) * 3 + (rows - 2)];
        return r.type_void;
    }
    if (rows != 1) return r.type_void;
    if (component->matches(r.type_i32) || component->matches(r.type_literal_int)) return (&r.type_i32)[columns - 1];
    for (Type* const* group : {&r.type_u32, &r.type_bool, &r.type_f16, &r.type_i16, &r.type_u16}) {
        if (component->matches(*group)) return group[columns - 1];
    }
    return r.type_void;
}

}  // namespace ksl
