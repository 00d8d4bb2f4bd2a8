#pragma once
// Defines run-time type tables from one declaration per type (see
// base/reflect.h). Include only in the .cpp file that holds the
// declarations: it brings in Boost.Describe.
// Records list up to 256 fields as one tuple; this header comes before any
// other use of the preprocessor library in the files that define tables.
#ifndef BOOST_PP_LIMIT_TUPLE
#define BOOST_PP_LIMIT_TUPLE 256
#endif
#include <boost/describe/enum.hpp>
#include <boost/describe/enumerators.hpp>
#include <boost/mp11/algorithm.hpp>
#include <boost/preprocessor/control/iif.hpp>
#include <boost/preprocessor/punctuation/is_begin_parens.hpp>
#include <boost/preprocessor/repetition/repeat.hpp>
#include <boost/preprocessor/stringize.hpp>
#include <boost/preprocessor/tuple/elem.hpp>
#include <boost/preprocessor/tuple/size.hpp>

#include <new>
#include <type_traits>
#include <vector>

#include "base/reflect.h"

namespace base::reflect_detail {

// Non-template builders (reflect.cpp): copy the tables into storage that
// lives for the whole run and return the finished type.
Type_Id make_record(std::string_view name, int64_t size, int64_t align, const Field_Info* fields, size_t field_count,
                    void (*construct)(Type_Id, void*), void (*destroy)(Type_Id, void*));
Type_Id make_enum(std::string_view name, Type_Id backing, const Enum_Value_Info* values, size_t value_count);
Type_Id make_union(std::string_view name, int64_t size, int64_t align, const Field_Info& tag, const Variant_Info* variants,
                   size_t variant_count, void (*construct)(Type_Id, void*), void (*destroy)(Type_Id, void*));
Type_Id make_named(std::string_view name, Type_Id base, int64_t size, int64_t align, void (*construct)(Type_Id, void*),
                   void (*destroy)(Type_Id, void*));
Type_Id make_opaque(std::string_view name, int64_t size, int64_t align, void (*construct)(Type_Id, void*), void (*destroy)(Type_Id, void*));

// "Node_Color_Gradient<X>" and "Node_Color_Gradient(X)" are named
// "Node_Color_Gradient"; spaces of the stringised name go too.
std::string_view type_name(const char* written);

template <class T> void construct(Type_Id, void* at) { ::new (at) T{}; }
void cannot_make(Type_Id, void*);   // stops the program: the type is only pointed to
template <class T> void destroy(Type_Id, void* at) { static_cast<T*>(at)->~T(); }

template <class T, class M> int64_t member_offset(M T::*member) {
    alignas(T) static unsigned char storage[sizeof(T)];
    T* object = reinterpret_cast<T*>(storage);
    return reinterpret_cast<unsigned char*>(&(object->*member)) - storage;
}

template <class E> Type_Id build_enum(const char* written) {
    using Values = boost::describe::describe_enumerators<E>;
    std::vector<Enum_Value_Info> values;
    boost::mp11::mp_for_each<Values>([&](auto d) { values.push_back(Enum_Value_Info{d.name, int64_t(d.value)}); });
    return make_enum(type_name(written), type_of<std::underlying_type_t<E>>(), values.data(), values.size());
}

}  // namespace base::reflect_detail

// A record: its public fields in declaration order, listed in one place
// (up to 256), each a name or, with flags, (name, flags):
//
//     BASE_REFLECT_RECORD(Simulation_Context, ((kam_ctx, base::FIELD_NO_HASH), render_size, output_size, ...))
#define BASE_REFLECT_FIELD_ROW_(T, f, flags)                                                                      \
    ::base::Field_Info{BOOST_PP_STRINGIZE(f), ::base::reflect_detail::member_offset(&T::f),                       \
                                          ::base::type_of<std::remove_cvref_t<decltype(std::declval<T&>().f)>>(), \
                                          uint32_t(flags)},
#define BASE_REFLECT_FIELD_FLAGGED_(T, e) \
    BASE_REFLECT_FIELD_ROW_(T, BOOST_PP_TUPLE_ELEM(2, 0, e), BOOST_PP_TUPLE_ELEM(2, 1, e))
#define BASE_REFLECT_FIELD_PLAIN_(T, e) BASE_REFLECT_FIELD_ROW_(T, e, 0)
#define BASE_REFLECT_FIELD_AT_(T, e) \
    BOOST_PP_IIF(BOOST_PP_IS_BEGIN_PARENS(e), BASE_REFLECT_FIELD_FLAGGED_, BASE_REFLECT_FIELD_PLAIN_)(T, e)
// Field i of the record; d is (T, FIELDS). (Indexing the tuple: turning a
// tuple of more than 128 elements into a sequence loses elements.)
#define BASE_REFLECT_FIELD_(z, i, d) \
    BASE_REFLECT_FIELD_AT_(BOOST_PP_TUPLE_ELEM(2, 0, d), BOOST_PP_TUPLE_ELEM(i, BOOST_PP_TUPLE_ELEM(2, 1, d)))

#define BASE_REFLECT_RECORD(T, FIELDS)                                                                                \
    const ::base::Type_Info* base_reflect_type(const T*) {                                                            \
        static const ::base::Type_Info* const table = [] {                                                            \
            const ::base::Field_Info fields[] = {                                                                     \
                BOOST_PP_REPEAT(BOOST_PP_TUPLE_SIZE(FIELDS), BASE_REFLECT_FIELD_, (T, FIELDS))};                      \
            return ::base::reflect_detail::make_record(::base::reflect_detail::type_name(#T), int64_t(sizeof(T)),     \
                                                       int64_t(alignof(T)), fields, sizeof fields / sizeof fields[0], \
                                                       &::base::reflect_detail::construct<T>,                         \
                                                       &::base::reflect_detail::destroy<T>);                          \
        }();                                                                                                          \
        return table;                                                                                                 \
    }

// An enumeration: its values in declaration order.
#define BASE_REFLECT_ENUM(E, ...)                                                                       \
    BOOST_DESCRIBE_ENUM(E, __VA_ARGS__)                                                                 \
    const ::base::Type_Info* base_reflect_type(const E*) {                                              \
        static const ::base::Type_Info* const table = ::base::reflect_detail::build_enum<E>(#E);       \
        return table;                                                                                   \
    }

// A distinct type with the layout of BASE (a strong typedef).
#define BASE_REFLECT_NAMED(T, BASE)                                                                     \
    static_assert(sizeof(T) == sizeof(BASE) && alignof(T) == alignof(BASE), #T " must have the layout of " #BASE); \
    const ::base::Type_Info* base_reflect_type(const T*) {                                              \
        static const ::base::Type_Info* const table = ::base::reflect_detail::make_named(               \
            ::base::reflect_detail::type_name(#T), ::base::type_of<BASE>(), int64_t(sizeof(T)), int64_t(alignof(T)), \
            &::base::reflect_detail::construct<T>, &::base::reflect_detail::destroy<T>);                \
        return table;                                                                                   \
    }

// A type only ever pointed to, whose definition the declaring file does not
// see (kam::Context behind a pointer): no size, never walked or made.
#define BASE_REFLECT_INCOMPLETE(T)                                                                      \
    const ::base::Type_Info* base_reflect_type(const T*) {                                              \
        static const ::base::Type_Info* const table = ::base::reflect_detail::make_opaque(              \
            ::base::reflect_detail::type_name(#T), 0, 1, &::base::reflect_detail::cannot_make,           \
            &::base::reflect_detail::cannot_make);                                                      \
        return table;                                                                                   \
    }

// A type carried with its size and alignment and never walked.
#define BASE_REFLECT_OPAQUE(T)                                                                          \
    const ::base::Type_Info* base_reflect_type(const T*) {                                              \
        static const ::base::Type_Info* const table = ::base::reflect_detail::make_opaque(              \
            ::base::reflect_detail::type_name(#T), int64_t(sizeof(T)), int64_t(alignof(T)),              \
            &::base::reflect_detail::construct<T>, &::base::reflect_detail::destroy<T>);                \
        return table;                                                                                   \
    }
