#pragma once
// How a parameter's value type is stored: the tag of its records and the
// number of components. The writer encodes by it and the reader applies a
// stored value only when the stored tag is the one the field would get.
#include "cindrova2/serialize/serialize.h"

namespace serialize {

struct Stored_Kind {
    enum Kind : u8 { Unsupported, Bool, Int, Float, Enum, Text } kind = Unsupported;
    i64 components = 0;            // Bool and Float: 1 to 4
    Value_Tag tag = Value_Tag::None;
};

Stored_Kind classify_value_type(graph::Type_Id value_type);

}  // namespace serialize
