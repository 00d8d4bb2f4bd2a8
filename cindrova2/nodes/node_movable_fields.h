#pragma once
// The parameter fields of the movable transform with a rotation, as they
// stand together in the records of the movable kinds (see node_transform.h),
// and the same fields as a list of names for BASE_REFLECT_RECORD.
#include <array>

#include "cindrova2/nodes/node_transform.h"

#define NODES_MOVABLE_ROTATING_FIELDS        \
    std::array<f64, 3> position{};           \
    std::array<f64, 3> rotation{};           \
    bool parent_control = false;             \
    std::array<f64, 3> position_offset{};    \
    std::array<f64, 3> rotation_offset{};    \
    std::array<bool, 3> position_inherit{};  \
    std::array<bool, 3> rotation_inherit{};  \
    std::array<bool, 3> scale_inherit{};

#define NODES_MOVABLE_ROTATING_NAMES                                                                          \
    position, rotation, parent_control, position_offset, rotation_offset, position_inherit, rotation_inherit, \
        scale_inherit
