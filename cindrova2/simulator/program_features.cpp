#include "cindrova2/simulator/program_features.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/log.h"
#include "cindrova2/simulator/simulator_run_parts.h"

namespace cindrova_simulator {

namespace {

// The largest shape code with a bit of its own (burst elements end at 24).
constexpr int32_t LAST_SHAPE_CODE = 24;
constexpr int32_t NOISE_FORCE = 2;
constexpr int32_t LAST_FORCE_TYPE = 4;

void define(std::string& out, const char* name, uint32_t value, bool hex = false) {
    out += base::format(hex ? "#define %s 0x%X\n" : "#define %s %u\n", name, value);
}

}  // namespace

std::string distance_op_defines(std::span<const Distance_Op> ops) {
    uint32_t kinds = 0;
    bool modifiers = false, blends = false;
    for (const Distance_Op& op : ops) {
        if (op.type >= 0 && op.type <= LAST_SHAPE_CODE) kinds |= 1u << uint32_t(op.type);
        modifiers |= op.type >= 99 && op.type < 199;
        blends |= op.type >= 199 && op.type < 299;
    }
    std::string out;
    define(out, "SDF_KINDS", kinds, true);
    define(out, "SDF_MODIFIERS", modifiers);
    define(out, "SDF_BLENDS", blends);
    return out;
}

std::string force_defines(std::span<const Force> forces) {
    uint32_t kinds = 0;
    bool masks = false, chaos = false, curl = false, fbm = false;
    for (const Force& f : forces) {
        if (f.type >= 0 && f.type <= LAST_FORCE_TYPE) kinds |= 1u << uint32_t(f.type);
        masks |= f.num_shapes > 0;
        chaos |= f.chaos_params[2] > 0.0f;
        curl |= f.type == NOISE_FORCE && f.curl_noise != 0;
        fbm |= f.type == NOISE_FORCE && f.curl_noise == 0;
    }
    std::string out;
    define(out, "FORCE_KINDS", kinds, true);
    define(out, "FORCE_MASKS", masks);
    define(out, "FORCE_CHAOS", chaos);
    define(out, "FORCE_CURL", curl);
    define(out, "FORCE_FBM", fbm);
    return out;
}

std::string force_noise_field_defines(const Simulation_Context& sim) {
    const Uniforms_Advect& a = sim.advection_uniforms;
    const std::vector<Force>& forces = sim.uniforms_forces;
    // The noise records the injection's sums visit, once per visit.
    std::vector<int32_t> visits;
    auto visit = [&](int32_t start, int32_t count) {
        for (int64_t r = start; r < int64_t(start) + std::max(count, 0); r++) {
            if (r < 0 || r >= int64_t(forces.size())) return false;
            if (forces[size_t(r)].type == NOISE_FORCE) visits.push_back(int32_t(r));
        }
        return true;
    };
    if (!visit(a.sim.start_forces, a.sim.num_forces)) return "";
    for (int32_t i = 0; i < std::min<int32_t>(a.emitterCount, 8); i++)
        if (!visit(a.emitter[i].start_forces, a.emitter[i].num_forces)) return "";
    // What the noise of a record is made of, bit for bit.
    auto same_noise = [](const Force& x, const Force& y) {
        return std::memcmp(x.rot, y.rot, sizeof x.rot) == 0 && std::memcmp(x.pos, y.pos, sizeof x.pos) == 0 &&
               std::memcmp(&x.scale, &y.scale, sizeof x.scale) == 0 &&
               std::memcmp(x.params, y.params, 3 * sizeof(float)) == 0 &&
               std::memcmp(&x.params[7], &y.params[7], sizeof(float)) == 0 &&
               (x.curl_noise != 0) == (y.curl_noise != 0);
    };
    std::vector<int32_t> fields;  // a record of each field
    std::vector<std::pair<int32_t, size_t>> field_of;
    for (int32_t r : visits) {
        if (std::any_of(field_of.begin(), field_of.end(), [&](const auto& f) { return f.first == r; })) continue;
        size_t k = 0;
        while (k < fields.size() && !same_noise(forces[size_t(fields[k])], forces[size_t(r)])) k++;
        if (k == fields.size()) fields.push_back(r);
        field_of.emplace_back(r, k);
    }
    constexpr size_t MOST_FIELDS = 4;
    if (fields.size() >= visits.size() || fields.size() > MOST_FIELDS) return "";
    std::string record = base::format("%d", fields.back()), field = "0";
    for (size_t k = fields.size() - 1; k-- > 0;)
        record = base::format("((k) == %zu ? %d : %s)", k, fields[k], record.c_str());
    for (auto it = field_of.rbegin(); it != field_of.rend(); ++it)
        field = base::format("((i) == %d ? %zu : %s)", it->first, it->second, field.c_str());
    std::string out;
    define(out, "FORCE_NOISE_FIELDS", uint32_t(fields.size()));
    out += "#define FORCE_NOISE_FIELD_RECORD(k) " + record + "\n";
    out += "#define FORCE_NOISE_FIELD_OF(i) " + field + "\n";
    return out;
}

std::string inject_program_defines(const Simulation_Context& sim) {
    const Uniforms_Advect& a = sim.advection_uniforms;
    const Uniforms_Advect_Simulation& s = a.sim;
    bool emitter_forces = false, divergence_noise = false;
    for (int32_t i = 0; i < std::min<int32_t>(a.emitterCount, 8); i++) {
        emitter_forces |= a.emitter[i].num_forces > 0;
        divergence_noise |= a.emitter[i].divergence_rnd_intensity > 0.0f;
    }
    const float* d = s.wind_direction;
    const bool direction = d[0] != 0.0f || d[1] != 0.0f || d[2] != 0.0f;
    std::string out = distance_op_defines(sim.uniforms_distance_ops) + force_defines(sim.uniforms_forces);
    define(out, "WIND_DRIVE", s.wind_speed > 0.0f && direction);
    define(out, "WIND_CHAOS", s.wind_chaos > 0.0f);
    define(out, "EMITTER_FORCES", emitter_forces);
    define(out, "EMITTER_DIVERGENCE_NOISE", divergence_noise);
    define(out, "SIM_FORCES", s.num_forces > 0);
    return out + force_noise_field_defines(sim);
}

std::string masking_program_defines(const Simulation_Context& sim) {
    const Uniforms_Masking& m = sim.masking_uniforms;
    bool modulations = false;
    uint32_t sources = 0;
    auto source = [&](int32_t code) {
        if (code >= 0 && code < 32) sources |= 1u << uint32_t(code);
    };
    for (int32_t k = 0; k < std::min<int32_t>(m.modulation_count, 4); k++) {
        const int32_t target = m.modulation_target_combustion[k];
        if (target < 0 || target >= 100) continue;
        modulations = true;
        source(m.modulation_source_combustion[k]);
        if (m.modulation_mask_source[k] > 0) source(m.modulation_mask_source[k] - 1);
    }
    std::string out = distance_op_defines(sim.uniforms_distance_ops_masks);
    out += base::format("#define MASK_POST_PROCESS %d\n", int(m.volume_post_process));
    define(out, "MASK_MODULATIONS", modulations);
    define(out, "MASK_SOURCES", sources, true);
    define(out, "MASK_SHAPES", m.num_shapes > 0);
    return out;
}

std::string physics_program_defines(const Simulation_Context& sim, bool frozen_particles) {
    std::string defines;
    if (sim.uniforms_particles_forces.empty()) defines += "#define PARTICLE_FORCES 0\n";
    const Uniforms_Colliders& u = sim.collision_uniforms;
    const uint32_t need = 1u << uint32_t(Advect_Collider_Flags::DO_COLLISIONS) |
                          1u << uint32_t(Advect_Collider_Flags::PARTICLE_COLLIDER);
    bool colliders = false;
    for (int k = 0; k < std::min(u.colliderCount, 8); k++) {
        const Uniforms_Advect_Collider& c = u.collider[k];
        colliders = colliders || (c.collider_active > 0.0f && (c.flags & need) == need && c.num_shapes > 0);
    }
    if (!colliders) defines += "#define PARTICLE_COLLIDERS 0\n";
    bool models = false;
    for (int i = 0; i < 4; i++) models = models || model_slot_in_use(sim, i);
    if (!models) defines += "#define PARTICLE_MODELS 0\n";
    if (!frozen_particles) defines += "#define PARTICLE_FROZEN 0\n";
    // The forces' kinds and the shapes of the force masks, the colliders and
    // the emitters' masks, which the physics evaluates for every particle.
    defines += force_defines(sim.uniforms_particles_forces);
    std::vector<Distance_Op> ops(sim.uniforms_distance_ops.begin(), sim.uniforms_distance_ops.end());
    ops.insert(ops.end(), sim.uniforms_distance_ops_colliders.begin(), sim.uniforms_distance_ops_colliders.end());
    ops.insert(ops.end(), sim.uniforms_distance_ops_particles.begin(), sim.uniforms_distance_ops_particles.end());
    defines += distance_op_defines(ops);
    return defines;
}

std::string shape_program_defines(const Simulation_Context& sim) {
    std::vector<Distance_Op> ops(sim.uniforms_distance_ops.begin(), sim.uniforms_distance_ops.end());
    ops.insert(ops.end(), sim.uniforms_distance_ops_colliders.begin(), sim.uniforms_distance_ops_colliders.end());
    return distance_op_defines(ops);
}

namespace {

// The emitter and collider slots that show their shapes (bit k for slot k),
// and whether a force shows its mask.
struct Shown_Shapes {
    uint32_t emitters = 0, colliders = 0;
    bool forces = false;
};

Shown_Shapes shown_shapes(const Simulation_Context& sim) {
    Shown_Shapes shown;
    if (!sim.uniforms_raymarch.show_shapes) return shown;
    const Uniforms_Advect_Limited& e = sim.advection_uniforms_limited;
    const uint32_t show_emitter = 1u << uint32_t(Advect_Emitter_Flags::SHOW_EMITTER);
    for (int32_t k = 0; k < std::min<int32_t>(e.emitterCount, 8); k++)
        if ((e.emitter[k].flags & show_emitter) != 0 && e.emitter[k].num_shapes > 0)
            shown.emitters |= 1u << uint32_t(k);
    const Uniforms_Colliders& c = sim.collision_uniforms;
    const uint32_t show_collider = 1u << uint32_t(Advect_Collider_Flags::SHOW_COLLIDER);
    for (int32_t k = 0; k < std::min<int32_t>(c.colliderCount, 8); k++)
        if ((c.collider[k].flags & show_collider) != 0 && c.collider[k].num_shapes > 0)
            shown.colliders |= 1u << uint32_t(k);
    for (const Force& f : sim.uniforms_forces) shown.forces |= f.should_display != 0 && f.num_shapes > 0;
    return shown;
}

// The slots up to the last one a mask holds.
uint32_t slots_of(uint32_t mask) {
    uint32_t n = 0;
    while (n < 32 && (mask >> n) != 0) n++;
    return n;
}

}  // namespace

std::string shown_shape_defines(const Simulation_Context& sim) {
    const Shown_Shapes shown = shown_shapes(sim);
    std::string out;
    define(out, "SDF_SHOWN_EMITTERS", shown.emitters, true);
    define(out, "SDF_EMITTER_SLOTS", slots_of(shown.emitters));
    define(out, "SDF_SHOWN_COLLIDERS", shown.colliders, true);
    define(out, "SDF_COLLIDER_SLOTS", slots_of(shown.colliders));
    define(out, "SDF_SHOWN_FORCES", shown.forces);
    return out;
}

bool any_shape_shown(const Simulation_Context& sim) {
    const Shown_Shapes shown = shown_shapes(sim);
    return shown.emitters != 0 || shown.colliders != 0 || shown.forces;
}

std::string raymarch_volume_defines(const Uniforms_Raymarch& rm, uint32_t gradient_flags) {
    std::string defines;
    const bool tricubic = rm.raymarch_tricubic && rm.raymarch_tricubic_intensity > 0.0f &&
                          (rm.raymarch_tricubic_smoke || rm.raymarch_tricubic_shadows || rm.raymarch_tricubic_ambient);
    if (!tricubic) defines += "#define RAYMARCH_TRICUBIC 0\n";
    if (!rm.raymarch_sharpening) defines += "#define RAYMARCH_SHARPENING 0\n";
    if (!rm.raymarch_accelerator_mip) defines += "#define RAYMARCH_OCCUPANCY 0\n";
    if (!rm.masking_active) defines += "#define RAYMARCH_MASKING 0\n";
    if (!rm.ao_active) defines += "#define RAYMARCH_AO 0\n";
    if (rm.element_fuel_level == 0.0f || rm.fuel_density_scale == 0.0f) defines += "#define RAYMARCH_FUEL 0\n";
    defines += "#define RAYMARCH_LAYER " + std::to_string(uint32_t(rm.render_layer)) + "\n";
    // The colouring sources as the shaders compare them (an int each), and
    // the two ramps the march can read.
    defines += base::format("#define VOLUME_SMOKE_COLORING %d\n", int(rm.smoke_coloring_source));
    defines += base::format("#define VOLUME_FLAMES_COLORING %d\n", int(rm.flames_coloring_source));
    defines += base::format("#define VOLUME_GRADIENT_FLAGS %uu\n", gradient_flags & 3u);
    return defines;
}

std::string secondary_postprocess_defines(const Uniforms_Postprocess_Secondary& s) {
    // Below 1 and from 64 levels on, a component is left as it is.
    auto quantizes = [](int32_t levels) { return levels > 0 && levels < 64; };
    std::string defines;
    if (!(s.rendering_style == int32_t(Rendering_Style::Pixelized) && s.pixel_size > 1))
        defines += "#define SECONDARY_PIXELIZED 0\n";
    if (!quantizes(s.quantization_RGB) && !quantizes(s.quantization_Hue) && !quantizes(s.quantization_Saturation) &&
        !quantizes(s.quantization_Value))
        defines += "#define SECONDARY_QUANTIZE 0\n";
    if (!(s.vignette_intensity > 0.0f)) defines += "#define SECONDARY_VIGNETTE 0\n";
    return defines + "#define SECONDARY_REMAP_STYLE " + std::to_string(s.remap_style) + "\n";
}

}  // namespace cindrova_simulator
