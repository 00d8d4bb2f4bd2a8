#pragma once
// Voxel histograms of the simulated quantities, counted and drawn on the
// GPU for the parameter panel's histogram rows. One bin buffer of
// HISTOGRAM_KINDS x HISTOGRAM_BINS counts serves every kind: 0 density,
// 1 temperature, 2 fuel, 3 flames (the channels of the `Advection` volume).
#include <cstdint>

namespace cindrova_simulator {

struct Context;

constexpr int HISTOGRAM_KINDS = 4;
constexpr int HISTOGRAM_BINS = 100;
constexpr int HISTOGRAM_BUFFER_BYTES = HISTOGRAM_KINDS * HISTOGRAM_BINS * 4;
// The picture of one kind's histogram.
constexpr int HISTOGRAM_IMAGE_W = 512;
constexpr int HISTOGRAM_IMAGE_H = 128;

// The bin width of each kind before the view's horizontal zoom, in value units.
extern const double histogram_base_bin_width[HISTOGRAM_KINDS];

// A new bin buffer, all counts zero; delete it with glDeleteBuffers.
uint32_t create_histogram_buffer();

// Counts the voxels of the volume the render passes read (`Advection`, one
// slot after the current one) into `bin_buffer`, cleared first, with the
// given bin width per kind.
void compute_histograms(Context& ctx, uint32_t bin_buffer, const float bin_width[HISTOGRAM_KINDS]);

// Draws kind `kind` of `bin_buffer` into `picture` (a 2-D RGBA8 texture of
// HISTOGRAM_IMAGE_W x HISTOGRAM_IMAGE_H, first row at the bottom): the
// columns span the 100 bins, the rows span the voxel count (or its decimal
// logarithm with `log_y`) divided by `y_scale`; the columns outside
// [range_lo, range_hi] (value units, bins of `bin_width`) are dimmed.
void draw_histogram(Context& ctx, uint32_t bin_buffer, uint32_t picture, int kind, double range_lo, double range_hi,
                    double bin_width, double y_scale, bool log_y);

}  // namespace cindrova_simulator
