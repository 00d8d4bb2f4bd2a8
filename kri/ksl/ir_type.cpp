#include <cstdio>

#include "kri/ksl/ir.h"

namespace ksl {

const Record_Tag tag_Type{"Type"};

namespace {

const char* type_name(const Type* t) {
    // Messages name the concrete scalar of a literal type.
    static thread_local std::string name;
    name = t->display();
    return name.c_str();
}

bool d_true(const Type*) { return true; }
bool d_false(const Type*) { return false; }
Type* d_itself(const Type* t) { return const_cast<Type*>(t); }
bool d_matches(const Type* a, const Type* b) { return a->resolve() == b->resolve(); }
Number_Kind d_number_kind(const Type*) { return Number_Kind::NONE; }
int64_t d_priority(const Type* t) { internal_error("Type '%s' is not a number type", type_name(t)); }
Type* d_texture_type(const Type* t) { internal_error("Type '%s' is not a sampler type", type_name(t)); }
int64_t d_columns(const Type* t) { internal_error("Type '%s' does not have columns", type_name(t)); }
int64_t d_rows(const Type* t) { internal_error("Type '%s' does not have rows", type_name(t)); }
double d_min(const Type* t) { internal_error("Type '%s' does not have a minimum value", type_name(t)); }
double d_max(const Type* t) { internal_error("Type '%s' does not have a maximum value", type_name(t)); }
int64_t d_slot_count(const Type*) { return 0; }
Type* d_slot_type(const Type* t, int64_t) { return const_cast<Type*>(t); }
const Pmr_Vector<Field>* d_fields(const Type* t) { internal_error("Type '%s' is not a struct", type_name(t)); }
const Pmr_Vector<Type*>* d_coercible(const Type* t) { internal_error("Type '%s' is not a generic type", type_name(t)); }

void type_description(const Node* node, std::string& out) { out += reinterpret_cast<const Type*>(node)->name(); }

const Type_Array* as_array(const Type* t) { return reinterpret_cast<const Type_Array*>(t); }
const Type_Struct* as_struct(const Type* t) { return reinterpret_cast<const Type_Struct*>(t); }
const Type_Generic* as_generic(const Type* t) { return reinterpret_cast<const Type_Generic*>(t); }

bool array_builtin(const Type* t) { return as_array(t)->builtin; }
bool array_matches(const Type* a, const Type* b) {
    const Type* o = b->resolve();
    return o->is_array() && o->columns() == a->columns() && as_array(a)->element->matches(o->component_type());
}
Type* array_component(const Type* t) { return as_array(t)->element; }
int64_t array_columns(const Type* t) { return as_array(t)->count; }
int64_t array_slot_count(const Type* t) { return as_array(t)->element->slot_count() * as_array(t)->count; }
Type* array_slot_type(const Type* t, int64_t i) {
    const Type* e = as_array(t)->element;
    const int64_t n = e->slot_count();
    // An element without slots has no slot to name: the element answers.
    if (n <= 0) return const_cast<Type*>(e);
    return e->slot_type(i % n);
}
bool array_unsized(const Type* t) { return as_array(t)->count == -1; }
bool array_contains_unsized(const Type* t) {
    return as_array(t)->count == -1 || as_array(t)->element->is_or_contains_unsized_array();
}
bool array_contains_atomic(const Type* t) { return as_array(t)->element->is_or_contains_atomic(); }
bool array_contains_bool(const Type* t) { return as_array(t)->element->is_or_contains_bool(); }

bool struct_builtin(const Type* t) { return as_struct(t)->builtin; }
const Pmr_Vector<Field>* struct_fields(const Type* t) { return as_struct(t)->fields; }
bool struct_interface(const Type* t) { return as_struct(t)->interface_block; }
bool struct_contains_array(const Type* t) { return as_struct(t)->contains_array; }
bool struct_contains_unsized(const Type* t) { return as_struct(t)->contains_unsized_array; }
bool struct_contains_atomic(const Type* t) { return as_struct(t)->contains_atomic; }
bool struct_contains_bool(const Type* t) { return as_struct(t)->contains_bool; }
int64_t struct_slot_count(const Type* t) { return as_struct(t)->slot_count; }
Type* struct_slot_type(const Type* t, int64_t i) {
    for (const Field& f : *as_struct(t)->fields) {
        const int64_t n = f.type->slot_count();
        if (i < n) return f.type->slot_type(i);
        i -= n;
    }
    return const_cast<Type*>(t);
}

const Pmr_Vector<Type*>* generic_candidates(const Type* t) { return &as_generic(t)->candidates; }
Type* generic_slot_type(const Type* t, int64_t) { return as_generic(t)->scalar; }

bool is_number(Number_Kind k) {
    return k == Number_Kind::FLOAT || k == Number_Kind::SIGNED || k == Number_Kind::UNSIGNED;
}

}  // namespace

void type_init(Type* t, std::string_view name, Type_Kind kind) {
    node_init(t->symbol_base.base, {0, 0}, &tag_Type);
    t->symbol_base.base.description = type_description;
    t->symbol_base.name = name;
    t->symbol_base.type = t;
    t->kind = kind;
    t->is_builtin_fn = d_true;
    t->resolve_fn = d_itself;
    t->matches_fn = d_matches;
    t->number_kind_fn = d_number_kind;
    t->priority_fn = d_priority;
    t->component_type_fn = d_itself;
    t->texture_type_fn = d_texture_type;
    t->columns_fn = d_columns;
    t->rows_fn = d_rows;
    t->min_value_fn = d_min;
    t->max_value_fn = d_max;
    t->slot_count_fn = d_slot_count;
    t->slot_type_fn = d_slot_type;
    t->fields_fn = d_fields;
    t->coercible_types_fn = d_coercible;
    t->is_scalar_fn = d_false;
    t->is_literal_fn = d_false;
    t->scalar_type_for_literal_fn = d_itself;
    t->is_vector_fn = d_false;
    t->is_matrix_fn = d_false;
    t->is_array_fn = d_false;
    t->is_unsized_array_fn = d_false;
    t->is_struct_fn = d_false;
    t->is_interface_block_fn = d_false;
    t->is_or_contains_array_fn = d_false;
    t->is_or_contains_unsized_array_fn = d_false;
    t->is_or_contains_atomic_fn = d_false;
    t->is_or_contains_bool_fn = d_false;
}

Type* type_array_make(Symbol_Table* scope, Type* element, int64_t count, bool* made) {
    *made = false;
    if (count == 0) return element;
    char suffix[32];
    if (count > 0) {
        std::snprintf(suffix, sizeof suffix, "[%lld]", static_cast<long long>(count));
    } else {
        std::snprintf(suffix, sizeof suffix, "[]");
    }
    const std::string name = std::string(element->name()) + suffix;
    if (Symbol* found = symbol_table_lookup(scope, name)) {
        if (found->base.id == &tag_Type) return reinterpret_cast<Type*>(found);
    }
    Symbol_Table* root = scope;
    while (root->parent) root = root->parent;
    Type_Array* a = ir_new<Type_Array>(root->memory);
    type_init(&a->type, ir_keep(root->memory, name), Type_Kind::ARRAY);
    a->element = element;
    a->count = count < 0 ? -1 : count;
    a->builtin = false;
    Type* t = &a->type;
    t->is_builtin_fn = array_builtin;
    t->matches_fn = array_matches;
    t->component_type_fn = array_component;
    t->columns_fn = array_columns;
    t->slot_count_fn = array_slot_count;
    t->slot_type_fn = array_slot_type;
    t->is_array_fn = d_true;
    t->is_unsized_array_fn = array_unsized;
    t->is_or_contains_array_fn = d_true;
    t->is_or_contains_unsized_array_fn = array_contains_unsized;
    t->is_or_contains_atomic_fn = array_contains_atomic;
    t->is_or_contains_bool_fn = array_contains_bool;
    *made = true;
    return t;
}

Type* type_struct_make(std::pmr::memory_resource* memory, Position position, std::string_view name,
                       const Pmr_Vector<Field>* fields, bool interface_block) {
    Type_Struct* s = ir_new<Type_Struct>(memory);
    type_init(&s->type, name, Type_Kind::STRUCT);
    s->type.symbol_base.base.position = position;
    s->fields = fields;
    s->interface_block = interface_block;
    s->builtin = false;
    s->contains_array = s->contains_unsized_array = s->contains_atomic = s->contains_bool = false;
    int64_t slots = 0;
    for (const Field& f : *fields) {
        s->contains_array |= f.type->is_or_contains_array();
        s->contains_unsized_array |= f.type->is_or_contains_unsized_array();
        s->contains_atomic |= f.type->is_or_contains_atomic();
        s->contains_bool |= f.type->is_or_contains_bool();
        slots += f.type->slot_count();
    }
    s->slot_count = s->contains_unsized_array ? 0 : slots;
    Type* t = &s->type;
    t->is_builtin_fn = struct_builtin;
    t->fields_fn = struct_fields;
    t->is_struct_fn = d_true;
    t->is_interface_block_fn = struct_interface;
    t->is_or_contains_array_fn = struct_contains_array;
    t->is_or_contains_unsized_array_fn = struct_contains_unsized;
    t->is_or_contains_atomic_fn = struct_contains_atomic;
    t->is_or_contains_bool_fn = struct_contains_bool;
    t->slot_count_fn = struct_slot_count;
    t->slot_type_fn = struct_slot_type;
    return t;
}

Type* type_generic_make(std::pmr::memory_resource* memory, std::string_view name, const std::vector<Type*>& candidates,
                        Type* scalar) {
    Type_Generic* g = ir_new<Type_Generic>(memory, Type_Generic{Type{}, Pmr_Vector<Type*>(memory), scalar});
    type_init(&g->type, name, Type_Kind::GENERIC);
    g->candidates.assign(candidates.begin(), candidates.end());
    g->type.coercible_types_fn = generic_candidates;
    g->type.slot_type_fn = generic_slot_type;
    return &g->type;
}

Type_Coercion_Cost type_coercion_cost(const Type* a, const Type* b) {
    if (a->matches(b)) return {0, 0, false};
    if (a->kind == b->kind && (a->is_vector() || a->is_matrix() || a->is_array())) {
        if (a->is_matrix() && a->rows() != b->rows()) return {0, 0, true};
        if (a->columns() != b->columns()) return {0, 0, true};
        return type_coercion_cost(a->component_type(), b->component_type());
    }
    if (is_number(a->number_kind()) && is_number(b->number_kind())) {
        if (a->is_literal() && (a->number_kind() == Number_Kind::SIGNED || a->number_kind() == Number_Kind::UNSIGNED))
            return {0, 0, false};
        const int64_t pa = a->priority(), pb = b->priority();
        if (pb < pa) return {0, pa - pb, false};
        return {pb - pa, 0, false};
    }
    if (a->kind == Type_Kind::GENERIC) {
        int64_t k = 1;
        for (const Type* c : a->coercible_types()) {
            if (c->matches(b)) return {k, 0, false};
            ++k;
        }
    }
    return {0, 0, true};
}

}  // namespace ksl
