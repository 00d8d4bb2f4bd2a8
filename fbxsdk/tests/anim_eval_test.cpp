// Curve nodes, stacks and layers, and the evaluator's blending.
#include <gtest/gtest.h>

#include "fbxsdk/fbxsdk.h"

using namespace fbxsdk;
