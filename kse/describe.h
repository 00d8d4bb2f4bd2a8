#pragma once
// Run-time enumeration information for kse::enum_from_name_any, derived from
// an enumeration declared with BOOST_DESCRIBE_ENUM.
#include <array>

#include <boost/describe/enum.hpp>
#include <boost/describe/enumerators.hpp>
#include <boost/mp11/algorithm.hpp>

#include "kse/kse.h"

namespace kse {

template <class E>
const Enum_Info* enum_info() {
    using D = boost::describe::describe_enumerators<E>;
    static const auto table = [] {
        std::array<Enumerator, boost::mp11::mp_size<D>::value> t{};
        size_t i = 0;
        boost::mp11::mp_for_each<D>([&](auto d) { t[i++] = Enumerator{d.name, static_cast<int64_t>(d.value)}; });
        return t;
    }();
    static const Enum_Info info{"", std::span<const Enumerator>(table.data(), table.size())};
    return &info;
}

// Typed forms: the enumerator named by a text value, and the name of a value.
template <class E>
bool enum_from_name(const Value& value, E* out) {
    int64_t v = 0;
    bool ok = enum_from_name_any(enum_info<E>(), value, &v);
    *out = static_cast<E>(v);
    return ok;
}

template <class E>
std::string_view enum_name(E value) {
    return enum_name_any(enum_info<E>(), static_cast<int64_t>(value));
}

}  // namespace kse
