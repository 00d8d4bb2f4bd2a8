#pragma once
// Reading an exported particle cache back through our Ogawa reader: the
// points object of an archive and its array properties.
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kam/abc/alembic.h"

namespace alembic_view {

// A successful read (a name that survives X11's None macro in the files that include it later).
inline constexpr alembic::Error READ_OK = alembic::Error::None;

inline std::span<const uint8_t> bytes_span(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

inline const alembic::Property* prop(const alembic::Compound_Property_Data& c, std::string_view name) {
    auto it = c.property_map.find(name);
    return it == c.property_map.end() ? nullptr : &c.properties[it->second];
}

// The `.geom` compound of the one points object of an archive (named
// `name`; any name when it is empty).
inline const alembic::Compound_Property_Data* points_geom(const alembic::Archive& a, std::string_view name) {
    if (!a.root || a.root->children.size() != 1 || (!name.empty() && a.root->children[0].name != name)) return nullptr;
    const alembic::Object* xform = a.root->children[0].object;
    if (!xform || xform->children.size() != 1) return nullptr;
    const alembic::Property* g = prop(xform->children[0].object->properties, ".geom");
    return g ? std::get_if<alembic::Compound_Property_Data>(&g->data) : nullptr;
}

inline const alembic::Array_Property_Data* array_of(const alembic::Compound_Property_Data& c, std::string_view name) {
    const alembic::Property* p = prop(c, name);
    return p ? std::get_if<alembic::Array_Property_Data>(&p->data) : nullptr;
}

inline std::vector<float> floats(std::span<const uint8_t> data) {
    std::vector<float> v(data.size() / 4);
    std::memcpy(v.data(), data.data(), v.size() * 4);
    return v;
}

}  // namespace alembic_view
