#pragma once
// The Import node's "Scale and center to fit" and "Auto pivot": the model's
// transform rewritten so that its rotated bounding box fills the simulation
// domain around the world origin, or so that it turns about its own centre.
#include <array>
#include <cstdint>

namespace cindrova_simulator {
struct AABB;
}
namespace nodes {
struct Node_Import_Transform;
}

namespace cindrova2 {

// The simulation grid: its voxel size, voxel counts and where the world
// origin lies in it, measured from its corner.
struct Fit_Domain {
    float voxel_size = 0;
    std::array<int64_t, 3> num_voxels{};
    std::array<float, 3> zero_position{};
};

// The largest uniform scale at which the model's box, turned as the
// transform turns it, fits the domain; centred on the world origin unless
// that puts part of it outside, then moved in just enough. Rewrites the
// position, master scale and scale.
void scale_and_center_to_fit(nodes::Node_Import_Transform* xform, const cindrova_simulator::AABB& bounds,
                             const Fit_Domain& domain);
// The pivot moved to the centre of the model's box with every model point
// kept where it is in the world. Rewrites the pivot and position.
void auto_pivot(nodes::Node_Import_Transform* xform, const cindrova_simulator::AABB& bounds);

}  // namespace cindrova2
