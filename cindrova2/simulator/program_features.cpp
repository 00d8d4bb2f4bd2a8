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
    // The emitter slots in use and the force records each sum visits: the
    // program's loops get fixed bounds and its reads fixed places.
    const int32_t slots = std::clamp<int32_t>(a.emitterCount, 0, 8);
    std::string starts = "0", counts = "0";
    for (int32_t i = slots; i-- > 0;) {
        starts = base::format("((i) == %d ? %d : %s)", i, a.emitter[i].start_forces, starts.c_str());
        counts = base::format("((i) == %d ? %d : %s)", i, a.emitter[i].num_forces, counts.c_str());
    }
    out += base::format("#define INJECT_EMITTERS %d\n#define SIM_FORCES_START %d\n#define SIM_FORCES_COUNT %d\n", slots,
                        s.start_forces, s.num_forces);
    out += "#define EMITTER_FORCES_START(i) " + starts + "\n#define EMITTER_FORCES_COUNT(i) " + counts + "\n";
    return out + force_noise_field_defines(sim);
}

bool masking_modulates(const Uniforms_Masking& m) {
    for (int32_t k = 0; k < std::min<int32_t>(m.modulation_count, 4); k++)
        if (m.modulation_target_combustion[k] >= 0 && m.modulation_target_combustion[k] < 100) return true;
    return false;
}

std::string masking_program_defines(const Simulation_Context& sim) {
    const Uniforms_Masking& m = sim.masking_uniforms;
    uint32_t sources = 0;
    auto source = [&](int32_t code) {
        if (code >= 0 && code < 32) sources |= 1u << uint32_t(code);
    };
    for (int32_t k = 0; k < std::min<int32_t>(m.modulation_count, 4); k++) {
        const int32_t target = m.modulation_target_combustion[k];
        if (target < 0 || target >= 100) continue;
        source(m.modulation_source_combustion[k]);
        if (m.modulation_mask_source[k] > 0) source(m.modulation_mask_source[k] - 1);
    }
    const float widths[6] = {m.x_minus_width, m.x_plus_width,  m.y_minus_width,
                             m.y_plus_width,  m.z_minus_width, m.z_plus_width};
    uint32_t ramps = 0;
    for (uint32_t side = 0; side < 6; side++)
        if (!(widths[side] <= 0.0f)) ramps |= 1u << side;  // a NaN width keeps its ramp
    std::string out = distance_op_defines(sim.uniforms_distance_ops_masks);
    out += base::format("#define MASK_POST_PROCESS %d\n", int(m.volume_post_process));
    define(out, "MASK_MODULATIONS", masking_modulates(m));
    define(out, "MASK_SOURCES", sources, true);
    define(out, "MASK_SHAPES", m.num_shapes > 0);
    define(out, "MASK_BORDER_RAMPS", ramps, true);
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
    if (s.tonemap_dithering == 0.0f) defines += "#define SECONDARY_DITHER 0\n";
    return defines + "#define SECONDARY_REMAP_STYLE " + std::to_string(s.remap_style) + "\n";
}

namespace {

// What one entry of a shape program's stack is known to be: its distance d
// at p is at least k * dist(p, box) - c (an axis-aligned box in grid
// voxels); `empty` where it is the far distance everywhere, `bounded` false
// where nothing is known.
struct Distance_Bound {
    bool bounded = false;
    bool empty = false;
    double lo[3] = {}, hi[3] = {};
    double k = 1, c = 0;
};

Distance_Bound unbounded() { return {}; }

Distance_Bound empty_bound() {
    Distance_Bound b;
    b.bounded = b.empty = true;
    return b;
}

bool finite_values(const float* v, int n) {
    for (int i = 0; i < n; i++)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// The shapes' frame maps p to R(p - pos) / scale, with R the record's
// quaternion taken as it is: for a quaternion of squared norm n the map
// stretches lengths by at least 1 - 2 |1 - n|, so near-unit quaternions keep
// a bound.
double rotation_stretch(const Distance_Op& op) {
    const double n = double(op.rot[0]) * op.rot[0] + double(op.rot[1]) * op.rot[1] + double(op.rot[2]) * op.rot[2] +
                     double(op.rot[3]) * op.rot[3];
    return std::abs(1.0 - n) <= 0.01 ? 1.0 - 2.0 * std::abs(1.0 - n) : 0.0;
}

Distance_Bound shape_bound(const Distance_Op& op) {
    const int32_t code = op.type;
    // Codes without a shape evaluate to the far distance.
    if (code < 0 || code == 18 || code == 19 || code > 24) return empty_bound();
    // Shapes whose distance is exact (or below it) outside a sphere about
    // their centre: spheres, boxes, capsules, tori, cylinders, tubes and
    // half balls.
    if (code > 7 && code != 11) return unbounded();
    const double k = rotation_stretch(op);
    if (!(k > 0) || !(op.scale > 0) || !finite_values(op.pos, 3) || !finite_values(op.params, 4)) return unbounded();
    Distance_Bound b;
    b.bounded = true;
    b.k = k;
    for (int a = 0; a < 3; a++) b.lo[a] = b.hi[a] = op.pos[a];
    const double s = op.scale;
    if (code == 0) {
        // A sphere; in emission it may sweep a capsule or cone from its
        // previous centre.
        double radius = op.params[0];
        int32_t trace = 0;
        std::memcpy(&trace, &op.params[1], sizeof trace);
        if (trace == 1 || trace == 2) {
            if (!finite_values(op.previous_pos, 3)) return unbounded();
            if (trace == 1) radius = std::max(radius, double(op.params[2]));
            for (int a = 0; a < 3; a++) {
                b.lo[a] = std::min(b.lo[a], double(op.previous_pos[a]));
                b.hi[a] = std::max(b.hi[a], double(op.previous_pos[a]));
            }
        }
        b.c = radius * s;
    } else if (code <= 2) {
        // A box or a rounded box: its corners lie within |half size| of the
        // centre, the bevel within twice its width.
        for (int a = 0; a < 3; a++)
            if (op.params[a] < 0) return unbounded();
        const double h = 0.5 * std::sqrt(double(op.params[0]) * op.params[0] + double(op.params[1]) * op.params[1] +
                                         double(op.params[2]) * op.params[2]);
        b.c = (h + (code == 2 ? 2.0 * std::max(0.0, double(op.params[3])) : 0.0)) * s;
    } else {
        const double p0 = std::abs(double(op.params[0])), p1 = std::abs(double(op.params[1]));
        double reach = 0;
        switch (code) {
        case 3: reach = 0.5 * p0 + std::max(0.0, double(op.params[1])); break;  // half the axis and the radius
        case 4: reach = p0 + std::max(0.0, double(op.params[1])); break;        // the ring and the tube
        case 5: reach = std::sqrt(p0 * p0 + p1 * p1); break;                    // radius and half height
        case 6:
        case 7:
            // The rounded cylinder's bevel and the tube's walls are
            // clamped by the radius and height, which must not be
            // negative; each of the tube's wall and caps is a rectangle
            // in the (radius, height) plane whose centre and corner lie
            // within the radius plus the half height.
            if (op.params[0] < 0 || op.params[1] < 0) return unbounded();
            reach = code == 6 ? std::sqrt(p0 * p0 + p1 * p1) + 2.0 * std::min(p0, p1) : p0 + p1;
            break;
        default: reach = std::max(0.0, double(op.params[0])); break;  // the half ball
        }
        b.c = reach * s;
    }
    return b;
}

// Both entries below `k * dist(p, hull) - max(c)`: the smaller of the two.
Distance_Bound nearer_of(const Distance_Bound& a, const Distance_Bound& b) {
    if (!a.bounded || !b.bounded) return unbounded();
    if (a.empty) return b;
    if (b.empty) return a;
    Distance_Bound r = a;
    for (int i = 0; i < 3; i++) {
        r.lo[i] = std::min(a.lo[i], b.lo[i]);
        r.hi[i] = std::max(a.hi[i], b.hi[i]);
    }
    r.k = std::min(a.k, b.k);
    r.c = std::max(a.c, b.c);
    return r;
}

// An entry whose distance is lowered by `by` (at most).
Distance_Bound lowered(Distance_Bound b, double by) {
    if (!b.bounded || !std::isfinite(by) || std::abs(by) > 1e6) return unbounded();
    if (!b.empty) b.c += by;
    return b;
}

// The blend of a (below) and b on the stack; see sdf_blend.
Distance_Bound blend_bound(const Distance_Op& op, const Distance_Bound& a, const Distance_Bound& b) {
    const double k = op.params[0], bias = op.params[3];
    switch (op.type) {
    case 202:  // a minus b: at least a
    case 203: return lowered(a, bias);
    case 204:  // intersections: at least a, and empty with an empty side
    case 205:
        if (a.bounded && b.bounded && (a.empty || b.empty)) return lowered(empty_bound(), bias);
        return lowered(a, bias);
    case 206: return unbounded();
    case 207: return nearer_of(a, b);  // a mix of the two: above the smaller
    case 201:                          // the smooth minimum lies at most a quarter of its band below the minimum
        return lowered(nearer_of(a, b), bias + (k > 0 ? 0.25 * k : 0.0));
    default: return lowered(nearer_of(a, b), bias);
    }
}

Distance_Bound modifier_bound(const Distance_Op& op, const Distance_Bound& top) {
    const int32_t code = op.type;
    if (code == 102 || (code >= 110 && code <= 114)) return unbounded();
    if (code == 100) return lowered(top, op.params[0]);
    if (code == 101) return lowered(top, op.params[0] + std::abs(double(op.params[2])));
    // |d - centre| - half width is at least d - centre - half width.
    if (code == 103) return lowered(top, double(op.params[4]) + op.params[3]);
    return top;
}

// The bound of the program [start, start + count) as sdf_program runs it.
Distance_Bound program_bound(std::span<const Distance_Op> ops, int32_t start, int32_t count, int64_t depth) {
    if (count <= 0) return empty_bound();
    if (start < 0 || size_t(start) + size_t(count) > ops.size()) return unbounded();
    std::vector<Distance_Bound> stack;
    for (int32_t i = 0; i < count; i++) {
        const Distance_Op& op = ops[size_t(start + i)];
        if (op.type < 99) {
            stack.push_back(shape_bound(op));
            if (int64_t(stack.size()) > depth) return unbounded();
        } else if (op.type < 199) {
            if (!stack.empty()) stack.back() = modifier_bound(op, stack.back());
        } else if (op.type < 299 && stack.size() > 1) {
            Distance_Bound b = stack.back();
            stack.pop_back();
            stack.back() = blend_bound(op, stack.back(), b);
        }
    }
    return stack.empty() ? empty_bound() : stack.front();
}

}  // namespace

bool emission_region(const Simulation_Context& sim, size_t visible_ops, const int32_t size[3], int32_t cells_per_voxel,
                     int32_t tile, int32_t lo[3], int32_t hi[3]) {
    const Uniforms_Advect& u = sim.advection_uniforms;
    const std::span<const Distance_Op> ops(sim.uniforms_distance_ops.data(),
                                           std::min(visible_ops, sim.uniforms_distance_ops.size()));
    const int64_t depth = std::max<int64_t>(sim.uniforms_distance_ops_max_depth, 1);
    double box_lo[3], box_hi[3];
    bool any = false;
    for (int32_t i = 0; i < std::min<int32_t>(u.emitterCount, 8); i++) {
        const Uniforms_Advect_Emitter& e = u.emitter[i];
        if (!(e.emit_active > 0) || e.num_shapes <= 0) continue;
        const Distance_Bound b = program_bound(ops, e.start_shapes, e.num_shapes, depth);
        if (!b.bounded || !std::isfinite(e.emission_smoothness)) return false;
        if (b.empty) continue;
        // The coverage is 0 where the distance reaches half the ramp's
        // width; a voxel more for the rounding of the shader's maths.
        const double half_width = 0.5 * (1.0 + 4.0 * std::max(0.0, double(e.emission_smoothness)));
        const double reach = std::max(0.0, (b.c + half_width) / b.k) + 1.0;
        if (!std::isfinite(reach) || reach > 1e6) return false;
        for (int a = 0; a < 3; a++) {
            box_lo[a] = any ? std::min(box_lo[a], b.lo[a] - reach) : b.lo[a] - reach;
            box_hi[a] = any ? std::max(box_hi[a], b.hi[a] + reach) : b.hi[a] + reach;
        }
        any = true;
    }
    // A cell's centre lies at (index + 0.5) / cells_per_voxel voxels.
    const double f = std::max(cells_per_voxel, 1);
    for (int a = 0; a < 3; a++) {
        const int32_t t = std::max(tile, 1);
        if (!any) {
            lo[a] = hi[a] = 0;
            continue;
        }
        const double first = std::clamp(std::floor(box_lo[a] * f - 0.5), 0.0, double(size[a]));
        const double last = std::clamp(std::ceil(box_hi[a] * f - 0.5) + 1.0, 0.0, double(size[a]));
        lo[a] = int32_t(first) / t * t;
        hi[a] = std::min(size[a], (int32_t(last) + t - 1) / t * t);
        if (lo[a] >= hi[a]) any = false;
    }
    if (!any)
        for (int a = 0; a < 3; a++) lo[a] = hi[a] = 0;
    return true;
}

}  // namespace cindrova_simulator
