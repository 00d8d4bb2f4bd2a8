#include "cindrova2/simulator_setup/simulator_setup_masking.h"

#include <algorithm>

#include "cindrova2/nodes/node_volume.h"
#include "cindrova2/simulator_setup/simulator_setup_convert.h"
#include "cindrova2/simulator_setup/simulator_setup_render.h"

namespace cindrova2 {

void setup_masking_uniforms(const nodes::Node_Volume* vol, const Masking_Inputs& in,
                            cindrova_simulator::Uniforms_Masking* out) {
    out->toggle_sharpening_technique = vol->toggle_sharpening_technique;
    out->border_mask_ramp = float(vol->border_mask_ramp);

    out->x_minus_border = pc(vol->x_minus_border);
    out->x_plus_border = pc(vol->x_plus_border);
    out->y_minus_border = pc(vol->y_minus_border);
    out->y_plus_border = pc(vol->y_plus_border);
    // A ground below the domain's floor lifts the lower border by the part
    // of the grid that lies under it.
    const double cells_z = double(in.num_voxels_z);
    out->z_minus_border =
        float(vol->z_minus_border * 0.01 - std::min(in.ground_distance / in.voxel_size / cells_z, 0.0));
    out->z_plus_border = pc(vol->z_plus_border);
    out->x_minus_width = pc(vol->x_minus_width);
    out->x_plus_width = pc(vol->x_plus_width);
    out->y_minus_width = pc(vol->y_minus_width);
    out->y_plus_width = pc(vol->y_plus_width);
    out->z_minus_width = pc(vol->z_minus_width);
    out->z_plus_width = pc(vol->z_plus_width);

    out->motionblur_intensity = pc(vol->motionblur_intensity);
    out->motionblur_min_intensity = pc(vol->motionblur_min_intensity);
    out->smoke_mb_style = int32_t(vol->smoke_mb_style);
    out->temperature_mb_style = int32_t(vol->temperature_mb_style);
    out->fuel_mb_style = int32_t(vol->fuel_mb_style);
    out->flames_mb_style = int32_t(vol->flames_mb_style);
    out->colored_smoke_mb_style = int32_t(vol->colored_smoke_mb_style);

    out->sharpen_smoke_intensity = pc(vol->sharpen_smoke_intensity);
    out->sharpen_fuel_intensity = pc(vol->sharpen_fuel_intensity);
    out->sharpen_flames_intensity = pc(vol->sharpen_flames_intensity);
    out->sharpen_temperature_intensity = pc(vol->sharpen_temperature_intensity);
    out->sharpen_colored_smoke_intensity = pc(vol->sharpen_colored_smoke_intensity);

    out->show_sim = in.show_simulation;

    out->dilate_smoke = pc(vol->dilate_smoke);
    out->dilate_temperature = pc(vol->dilate_temperature);
    out->dilate_flames = pc(vol->dilate_flames);
    out->dilate_fuel = pc(vol->dilate_fuel);
    out->dilate_colored_smoke = pc(vol->dilate_colored_smoke);
    out->dilate_softness = pc(vol->dilate_softness);

    const std::vector<graph::Curve_Data>& curves = vol->node.curve_datas;
    auto curve_row = [&](size_t index) { return index < curves.size() ? int32_t(curves[index].unique_id) : 0; };
    int n = 0;
    for (int s = 0; s < nodes::VOLUME_MODULATION_SLOTS; ++s) {
        const nodes::Node_Volume_Modulation& m = vol->modulations[size_t(s)];
        if (!m.active) continue;
        for (int c = 0; c < 3; ++c) out->modulation_noise_position[n][c] = float(m.noise_position[size_t(c)] / in.voxel_size);
        out->modulation_noise_size[n] = 1.0f / float(m.noise_size);
        out->modulation_noise_adv[n] = 0;
        out->modulation_noise_speed[n] = float(m.noise_speed);
        out->modulation_noise_lacunarity[n] = float(m.noise_lacunarity);
        out->modulation_noise_gain[n] = float(m.noise_gain);
        out->modulation_constant_amplitude[n] = float(m.constant_amplitude);
        out->modulation_noise_octaves[n] = round_to_i32(m.noise_octaves);
        out->modulation_noise_seed[n] = round_to_i32(m.noise_seed);
        out->modulation_source_combustion[n] = int32_t(m.source_combustion);
        out->modulation_mask_source[n] = int32_t(m.mask_source);
        out->modulation_target_combustion[n] = int32_t(m.target_combustion) + 10 * int32_t(m.operator_combustion);
        out->modulation_source_min[n] = pc(m.source_range[0]);
        out->modulation_source_max[n] = pc(m.source_range[1]);
        out->modulation_min_intensity[n] = pc(m.target_range[0]);
        out->modulation_max_intensity[n] = pc(m.target_range[1]);
        out->modulation_mask_min[n] = pc(m.mask_source_range[0]);
        out->modulation_mask_max[n] = pc(m.mask_source_range[1]);
        out->modulation_target_mask_min[n] = pc(m.mask_target_range[0]);
        out->modulation_target_mask_max[n] = pc(m.mask_target_range[1]);
        out->modulation_per_octave_ramp[n] = curve_row(size_t(3 * s));
        out->modulation_source_ramp[n] = curve_row(size_t(3 * s + 1));
        out->modulation_mask_ramp[n] = curve_row(size_t(3 * s + 2));
        ++n;
    }
    out->modulation_count = n;
}

}  // namespace cindrova2
