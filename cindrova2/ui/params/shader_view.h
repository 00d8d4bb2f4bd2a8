#pragma once
// A GPU compute program's picture in the interface, made every frame it
// shows, and the noise previews built on it (Volume Processing, Shape: Noise
// and Force: Noise).
#include <array>
#include <cstdint>
#include <string_view>

#include "cindrova2/simulator/program_type.h"
#include "kui/kui.h"

namespace cindrova_simulator {
struct Context;
}
namespace nodes {
struct Node_Volume_Modulation;
struct Node_Shape_Noise;
struct Node_Force_Noise;
}

namespace cindrova2 {

// Runs the program into the widget's own width x height texture (pixels of
// the texture; the view is that size at the interface scale) and draws it
// over a checkerboard in the next layout rectangle. Without a simulator the
// checkerboard shows alone.
void shader_view_widget(kui::Context* ctx, std::string_view id, int32_t width, int32_t height,
                        cindrova_simulator::Program_Type program, cindrova_simulator::Context* sim, double time,
                        const std::array<double, 10>& parameters);

// The noise program's ten parameters for one modulation of a Volume
// Processing node (its index is the ninth).
std::array<double, 10> volume_noise_parameters(const nodes::Node_Volume_Modulation& m, int index);
// The same for a Shape: Noise node (scale, then 0 and 1 last) and a Force:
// Noise node (its three biases, then the speed and the scale).
std::array<double, 10> shape_noise_parameters(const nodes::Node_Shape_Noise& n);
std::array<double, 10> force_noise_parameters(const nodes::Node_Force_Noise& n);
// The interface time as the noise programs take it: wrapped to 1000 s.
double noise_preview_time(double seconds);

}  // namespace cindrova2
