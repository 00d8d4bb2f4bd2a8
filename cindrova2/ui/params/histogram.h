#pragma once
// The voxel histogram widget that the shading and VDB export rows embed.
#include <string>

#include "graph/types.h"
#include "kui/kui.h"

namespace cindrova2 {

// Kind 0 density (or smoke), 1 temperature, 2 fuel, 3 flames; the range is
// shown highlighted (null: none).
void ui_histogram(kui::Context* ctx, int kind, graph::Min_Max_Float* range);

// The axis of a bin width: ticks every unit x step value units, every
// label_period-th with a label.
struct Histogram_Axis {
    double unit = 1;
    double step = 10;
    int64_t label_period = 5;
};
Histogram_Axis histogram_axis(double bin_width);
std::string histogram_axis_label(double value);

}  // namespace cindrova2
