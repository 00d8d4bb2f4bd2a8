#pragma once
// Reflection of tagged unions (records are BASE_REFLECT_RECORD of
// base/reflect_define.h). Include only in the .cpp that declares the union;
// it lists its tag field and its payloads with the tag value of each:
//
//     BASE_REFLECT_UNION(Light_Data, tag, (1, point)(2, directional)(3, ambient)(4, spot))
// The record macros first: they set the preprocessor library's limits.
#include "base/reflect_define.h"

#include <boost/preprocessor/seq/for_each.hpp>
#include <boost/preprocessor/seq/size.hpp>
#include <boost/preprocessor/seq/variadic_seq_to_seq.hpp>
#include <boost/preprocessor/stringize.hpp>
#include <boost/preprocessor/tuple/elem.hpp>
#include <boost/preprocessor/tuple/push_back.hpp>

#include <type_traits>
#include <utility>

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
