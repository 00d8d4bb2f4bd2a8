#pragma once
// Reflection of records with more fields than BASE_REFLECT_RECORD takes (its
// field list stops at 52). Include only in the .cpp that declares the
// record; the fields are a preprocessor sequence in declaration order:
//
//     BASE_REFLECT_LARGE_RECORD(Node_Simulation, (node)(adv_parameters)(remap_parameters)...)
//
// The resulting table is the one BASE_REFLECT_RECORD would build.
#include <boost/preprocessor/seq/for_each.hpp>
#include <boost/preprocessor/seq/size.hpp>
#include <boost/preprocessor/stringize.hpp>

#include <type_traits>
#include <utility>

#include "base/reflect_define.h"

#define BASE_REFLECT_LARGE_FIELD_(r, T, f)                                                               \
    ::base::Field_Info{BOOST_PP_STRINGIZE(f), ::base::reflect_detail::member_offset(&T::f),                \
                       ::base::type_of<std::remove_cvref_t<decltype(std::declval<T&>().f)>>()},

#define BASE_REFLECT_LARGE_RECORD(T, FIELD_SEQ)                                                          \
    const ::base::Type_Info* base_reflect_type(const T*) {                                                \
        static const ::base::Type_Info* const table = [] {                                                \
            const ::base::Field_Info fields[] = {BOOST_PP_SEQ_FOR_EACH(BASE_REFLECT_LARGE_FIELD_, T, FIELD_SEQ)}; \
            static_assert(sizeof fields / sizeof fields[0] == BOOST_PP_SEQ_SIZE(FIELD_SEQ));              \
            return ::base::reflect_detail::make_record(#T, int64_t(sizeof(T)), int64_t(alignof(T)), fields,  \
                                                       sizeof fields / sizeof fields[0],                  \
                                                       &::base::reflect_detail::construct<T>,             \
                                                       &::base::reflect_detail::destroy<T>);              \
        }();                                                                                              \
        return table;                                                                                     \
    }
