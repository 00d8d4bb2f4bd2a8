#pragma once
// The volume masking uniforms: the Volume Processing node's borders,
// post-processing strengths and modulation slots as the masking pass reads them.
#include <cstdint>

#include "cindrova2/simulator/uniform_blocks.h"

namespace nodes {
struct Node_Volume;
}

namespace cindrova2 {

struct Masking_Inputs {
    bool show_simulation = true;     // the project setting
    double voxel_size = 1;           // the Simulation node's
    int64_t num_voxels_z = 1;        // the simulation context's grid along z
    double ground_distance = 0;      // of the last Ground node upstream of the scene, else 0
};

// Fills every field of the record this step owns (not the mask shapes, the
// minimum sharpen and dilate fields, the modulation bias and gain, nor
// volume_post_process). Modulation entries past the active slots keep their
// contents. The curve rows are the unique ids the node's curves hold now.
void setup_masking_uniforms(const nodes::Node_Volume* vol, const Masking_Inputs& in,
                            cindrova_simulator::Uniforms_Masking* out);

}  // namespace cindrova2
