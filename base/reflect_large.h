#pragma once
// Reflection of records listed field by field, as many fields as they have
// (BASE_REFLECT_RECORD stops at 52), each field with flags when it needs
// them. Include only in the .cpp that declares the record; the fields are a
// sequence in declaration order, each `(name)` or `(name, flags)`:
//
//     BASE_REFLECT_FIELDS(Simulation_Context, (kam_ctx, base::FIELD_NO_HASH)(render_size)(output_size)...)
//
// The resulting table is the one BASE_REFLECT_RECORD would build, with the
// flags beside the fields. A tagged union lists its tag field and its
// payloads with the tag value of each:
//
//     BASE_REFLECT_UNION(Light_Data, tag, (1, point)(2, directional)(3, ambient)(4, spot))
#include <boost/preprocessor/seq/for_each.hpp>
#include <boost/preprocessor/seq/size.hpp>
#include <boost/preprocessor/seq/variadic_seq_to_seq.hpp>
#include <boost/preprocessor/stringize.hpp>
#include <boost/preprocessor/tuple/elem.hpp>
#include <boost/preprocessor/tuple/push_back.hpp>

#include <type_traits>
#include <utility>

#include "base/reflect_define.h"

#define BASE_REFLECT_FIELD_ROW_(T, f, flags)                                                             \
    ::base::Field_Info{BOOST_PP_STRINGIZE(f), ::base::reflect_detail::member_offset(&T::f),                \
                       ::base::type_of<std::remove_cvref_t<decltype(std::declval<T&>().f)>>(), uint32_t(flags)},

// One element (name) or (name, flags): (name, 0) or (name, flags, 0) after the push.
#define BASE_REFLECT_FIELD_(r, T, e)                                                                     \
    BASE_REFLECT_FIELD_ROW_(T, BOOST_PP_TUPLE_ELEM(0, e), BOOST_PP_TUPLE_ELEM(1, BOOST_PP_TUPLE_PUSH_BACK(e, 0)))

#define BASE_REFLECT_FIELDS(T, FIELD_SEQ)                                                                \
    const ::base::Type_Info* base_reflect_type(const T*) {                                                \
        static const ::base::Type_Info* const table = [] {                                                \
            const ::base::Field_Info fields[] = {                                                         \
                BOOST_PP_SEQ_FOR_EACH(BASE_REFLECT_FIELD_, T, BOOST_PP_VARIADIC_SEQ_TO_SEQ(FIELD_SEQ))};   \
            return ::base::reflect_detail::make_record(#T, int64_t(sizeof(T)), int64_t(alignof(T)), fields,  \
                                                       sizeof fields / sizeof fields[0],                  \
                                                       &::base::reflect_detail::construct<T>,             \
                                                       &::base::reflect_detail::destroy<T>);              \
        }();                                                                                              \
        return table;                                                                                     \
    }

// The older spelling: fields without flags, `(a)(b)(c)`.
#define BASE_REFLECT_LARGE_RECORD(T, FIELD_SEQ) BASE_REFLECT_FIELDS(T, FIELD_SEQ)

#define BASE_REFLECT_VARIANT_(r, T, e)                                                                   \
    ::base::Variant_Info{BOOST_PP_TUPLE_ELEM(0, e), BOOST_PP_STRINGIZE(BOOST_PP_TUPLE_ELEM(1, e)),          \
                         ::base::reflect_detail::member_offset(&T::BOOST_PP_TUPLE_ELEM(1, e)),              \
                         ::base::type_of<std::remove_cvref_t<decltype(std::declval<T&>().BOOST_PP_TUPLE_ELEM(1, e))>>()},

#define BASE_REFLECT_UNION(T, TAG, VARIANT_SEQ)                                                          \
    const ::base::Type_Info* base_reflect_type(const T*) {                                                \
        static const ::base::Type_Info* const table = [] {                                                \
            const ::base::Field_Info tag = {BOOST_PP_STRINGIZE(TAG), ::base::reflect_detail::member_offset(&T::TAG), \
                                            ::base::type_of<std::remove_cvref_t<decltype(std::declval<T&>().TAG)>>(), 0}; \
            const ::base::Variant_Info variants[] = {                                                     \
                BOOST_PP_SEQ_FOR_EACH(BASE_REFLECT_VARIANT_, T, BOOST_PP_VARIADIC_SEQ_TO_SEQ(VARIANT_SEQ))}; \
            return ::base::reflect_detail::make_union(#T, int64_t(sizeof(T)), int64_t(alignof(T)), tag, variants, \
                                                      sizeof variants / sizeof variants[0],               \
                                                      &::base::reflect_detail::construct<T>,              \
                                                      &::base::reflect_detail::destroy<T>);               \
        }();                                                                                              \
        return table;                                                                                     \
    }
