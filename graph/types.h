#pragma once
// The value types of parameters: distinct types over f64 arrays, so that a
// parameter's kind (a colour, a range, image dimensions) is told by its type.
#include <array>
#include <cstdint>

#include "base/reflect.h"

namespace graph {

using i8 = int8_t;
using i16 = int16_t;
using i32 = int32_t;
using i64 = int64_t;
using u8 = uint8_t;
using u16 = uint16_t;
using u32 = uint32_t;
using u64 = uint64_t;
using f32 = float;
using f64 = double;
using Type_Id = base::Type_Id;

// A whole number held in an f64.
struct Integer {
    f64 value = 0;
    Integer() = default;
    Integer(f64 v) : value(v) {}
    operator f64() const { return value; }
};

// Fixed-size f64 vectors that are distinct parameter kinds.
template <int N, int Tag> struct F64_Vector {
    f64 e[N] = {};
    f64& operator[](int i) { return e[i]; }
    const f64& operator[](int i) const { return e[i]; }
};
using Min_Max_Int = F64_Vector<2, 1>;         // element 0 the minimum, 1 the maximum
using Min_Max_Float = F64_Vector<2, 2>;
using Color_Rgb = F64_Vector<3, 3>;
using Color_Rgba = F64_Vector<4, 4>;
using Color_Rgb_Gradient = F64_Vector<3, 5>;
using Color_Rgba_Gradient = F64_Vector<4, 6>;

// Width and height.
struct Image_Dimensions {
    std::array<Integer, 2> e{};
    Integer& operator[](int i) { return e[i]; }
    const Integer& operator[](int i) const { return e[i]; }
};

// The storage kind that stands for every enumeration.
struct Parameter_Enum {
    i64 value = 0;
};

BASE_REFLECT_DECLARE(Integer);
BASE_REFLECT_DECLARE(Min_Max_Int);
BASE_REFLECT_DECLARE(Min_Max_Float);
BASE_REFLECT_DECLARE(Color_Rgb);
BASE_REFLECT_DECLARE(Color_Rgba);
BASE_REFLECT_DECLARE(Color_Rgb_Gradient);
BASE_REFLECT_DECLARE(Color_Rgba_Gradient);
BASE_REFLECT_DECLARE(Image_Dimensions);
BASE_REFLECT_DECLARE(Parameter_Enum);

}  // namespace graph
