#include <gtest/gtest.h>

#include "kui/graph/graph/graph.h"

TEST(Graph_View, WheelZoomStaysWithinItsLimits) {
    EXPECT_DOUBLE_EQ(kui_graph_graph::wheel_zoom(2.0, 120), 2.0);
}
