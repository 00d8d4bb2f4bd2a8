#pragma once
// Alembic point caches: one archive holding every exported frame, or one
// archive per frame, with positions, velocities and ids and the optional
// colours, densities, ages and sizes of each particle system.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kam/abc/ogawa_writer.h"

namespace alembic {

enum class Particles_Property : uint8_t { COLORS = 0, DENSITIES = 1, AGES = 2, SIZES = 3 };
using Particles_Properties = uint8_t;   // bit set of Particles_Property
constexpr Particles_Properties particles_bit(Particles_Property p) { return Particles_Properties(1u << uint8_t(p)); }

struct Particles_Sample {
    std::vector<uint64_t> ids;
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 3>> velocities;
    std::vector<std::array<float, 3>> colors;
    std::vector<float> densities;
    std::vector<float> ages;
    std::vector<float> sizes;  // filled whenever the archive has widths, even without SIZES
    Particles_Properties properties = 0;
};

struct Particles_Writer_Properties {
    Writer_Property* bounds_prop = nullptr;
    Writer_Property* ids_prop = nullptr;
    Writer_Property* positions_prop = nullptr;
    Writer_Property* velocities_prop = nullptr;
    Writer_Property* colors_prop = nullptr;
    Writer_Property* densities_prop = nullptr;
    Writer_Property* ages_prop = nullptr;
    Writer_Property* sizes_prop = nullptr;
    // The points' widths (twice the sizes, which are radii).
    Writer_Property* widths_prop = nullptr;
};

struct Particles_Writer {
    kio::Context* kio_ctx = nullptr;
    Writer writer;
    kio::Stream* stream = nullptr;
    std::map<std::string, Particles_Writer_Properties, std::less<>> particles;
    std::vector<Writer_Property*> xforms;
};

struct Particles_Writer_Info {
    std::string_view name;
    Particles_Properties properties = 0;
    std::string_view colors_name, densities_name, ages_name, sizes_name;
    // Renderers take a points object's size from its widths: with this set
    // they are written whether or not the sizes are (the sample's sizes are
    // then filled anyway).
    bool widths = false;
};

bool particles_open_writer(Particles_Writer* w, kio::Context* kio_ctx, std::string_view path, double frame_rate,
                           uint64_t sample_count, std::span<const Particles_Writer_Info> infos, Sample_Times times = {},
                           const Archive_Info* archive_info = nullptr);
// Sizes the arrays for n particles: ids, positions, velocities, the optional
// arrays of the sample's properties, and the sizes also when `widths`.
void particles_resize_sample(Particles_Sample* sample, size_t n, bool widths = false);
bool particles_write_sample(Particles_Writer* w, std::string_view name, const Particles_Sample* sample, uint64_t index);
// Finishes the archive (frozen byte 0xFF) and closes it. With finished false
// (a cancelled or failed export) the archive is not marked finished and the
// file is removed.
void particles_close_writer(Particles_Writer* w, bool finished = true);
void particles_destroy_sample(Particles_Sample* sample);

}  // namespace alembic
