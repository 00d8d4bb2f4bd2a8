// The run-time tables of the graph's own types.
#include "base/reflect_define.h"
#include "graph/graph.h"

namespace graph {

BASE_REFLECT_NAMED(Integer, f64)
BASE_REFLECT_NAMED(Min_Max_Int, f64[2])
BASE_REFLECT_NAMED(Min_Max_Float, f64[2])
BASE_REFLECT_NAMED(Color_Rgb, f64[3])
BASE_REFLECT_NAMED(Color_Rgba, f64[4])
BASE_REFLECT_NAMED(Color_Rgb_Gradient, f64[3])
BASE_REFLECT_NAMED(Color_Rgba_Gradient, f64[4])
BASE_REFLECT_NAMED(Image_Dimensions, Integer[2])
BASE_REFLECT_NAMED(Parameter_Enum, i64)
// The common part of nodes is carried by every node record and written by the
// project files field by field themselves; it is never walked by name.
BASE_REFLECT_OPAQUE(Node)
BASE_REFLECT_OPAQUE(Pin_Info)

}  // namespace graph
