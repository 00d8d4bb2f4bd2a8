#pragma once
// A named image size offered by the width/height editor of image-dimension
// parameters; the preferences keep the user's list of them.
#include <cstdint>
#include <string>

namespace kui_graph_parameters {

struct Dimension_Preset {
    std::string name;
    int64_t width = 0, height = 0;
};

}  // namespace kui_graph_parameters
