// Every field that the set-up writes into the records and uniform blocks the
// GPU passes take (shape operations, forces, emitters, colliders, masking,
// the simulation block, the particle emitters and shape particles) has a
// reader: a shader of the built-in tree names it outside its declarations,
// or it is listed below with the reason it has none in the shaders (or as
// work of the particle system not done yet, which the test prints).
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/reflect.h"
#include "cindrova2/simulator/gpu_particles.h"
#include "cindrova2/simulator/setup_records.h"
#include "cindrova2/simulator/shader_preprocess.h"
#include "cindrova2/simulator/uniform_blocks.h"

using namespace cindrova_simulator;

namespace {

bool ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9'); }

// The identifiers of one GLSL text that are not part of a declaration of
// a struct, a uniform or a storage block, nor of a comment: the names the
// code uses. Names read as members (after a '.') are also kept as ".name".
void collect_uses(std::string_view text, std::set<std::string, std::less<>>& uses) {
    std::vector<std::string_view> tokens;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "//") == 0) {
            i = text.find('\n', i);
            if (i == std::string_view::npos) break;
        } else if (text.compare(i, 2, "/*") == 0) {
            i = text.find("*/", i + 2);
            if (i == std::string_view::npos) break;
            i += 2;
        } else if (ident_start(text[i])) {
            size_t j = i;
            while (j < text.size() && ident_char(text[j])) j++;
            tokens.push_back(text.substr(i, j - i));
            i = j;
        } else {
            if (std::string_view("{};.").find(text[i]) != std::string_view::npos) tokens.push_back(text.substr(i, 1));
            i++;
        }
    }
    for (size_t i = 0; i < tokens.size(); i++) {
        const std::string_view t = tokens[i];
        if (t == "struct" || t == "uniform" || t == "buffer") {
            // Up to the declaration's end: the first ';' outside braces.
            int depth = 0;
            for (; i < tokens.size(); i++) {
                if (tokens[i] == "{") depth++;
                if (tokens[i] == "}") depth--;
                if (tokens[i] == ";" && depth <= 0) break;
            }
            continue;
        }
        if (!ident_start(t[0])) continue;
        uses.emplace(t);
        if (i > 0 && tokens[i - 1] == ".") uses.emplace("." + std::string(t));
    }
}

const std::set<std::string, std::less<>>& shader_uses() {
    static const std::set<std::string, std::less<>> uses = [] {
        std::set<std::string, std::less<>> out;
        for (const base::Embedded_File& f : builtin_shader_sources())
            collect_uses(std::string_view(reinterpret_cast<const char*>(f.data), f.size), out);
        return out;
    }();
    return uses;
}

struct Audited {
    const char* record;
    base::Type_Id type;
    // The shaders' name is the prefix and the field name: "." for the
    // members of a struct or block, else the name of a plain uniform.
    const char* prefix;
};

// Fields without a reader among the shaders, each with its reason.
struct Unread {
    const char* record;
    const char* field;
    const char* reason;
};

const Unread unread_by_design[] = {
    {"Distance_Op", "_", "padding to the 112-byte record"},
    {"Uniforms_Advect_Simulation", "simulation_mode",
     "picks the injection program; each pass that needs it sends its own `simulation_mode`"},
    {"Uniforms_Advect_Simulation", "sim_frame", "not sent: the step's noise and pulses follow the simulation time"},
    {"Uniforms_Advect_Simulation", "force_diffusion", "read on the host: the diffusion pass's Gaussian widths"},
    {"Uniforms_Advect_Simulation", "temperature_diffusion", "read on the host: the diffusion pass's Gaussian widths"},
    {"Uniforms_Advect_Simulation", "fuel_diffusion", "read on the host: the diffusion pass's Gaussian widths"},
    {"Uniforms_Advect_Simulation", "smoke_diffusion", "read on the host: the diffusion pass's Gaussian widths"},
    {"Uniforms_Advect_Simulation", "flames_diffusion", "read on the host: the diffusion pass's Gaussian widths"},
    {"Uniforms_Advect_Simulation", "color_diffusion", "read on the host: the diffusion pass's Gaussian widths"},
    {"Uniforms_Advect_Simulation", "advection_offset",
     "read on the host: sent to the advection as u_advection_offset_scaled, in texture space a step"},
    {"Uniforms_Advect_Simulation", "blocking_ground",
     "always 0; the passes send their own `blocking_ground` from the closed floor"},
    {"Uniforms_Advect_Simulation", "flags", "its bits are retired; the set-up leaves it 0"},
    {"Uniforms_Advect_Simulation", "_blank17", "unnamed on the shader side"},
    {"Uniforms_Advect_Simulation", "_blank44", "unnamed on the shader side"},
    {"Uniforms_Advect_Simulation", "_blank50", "unnamed on the shader side"},
    {"Uniforms_Advect_Simulation", "_blank51", "unnamed on the shader side"},
    {"Uniforms_Advect_Simulation", "_blank52", "unnamed on the shader side"},
    {"Uniforms_Advect_Simulation", "_blank53", "unnamed on the shader side"},
    {"Uniforms_Advect_Simulation", "_blank54", "unnamed on the shader side"},
    {"Uniforms_Advect_Simulation", "_blank55", "unnamed on the shader side"},
    {"Uniforms_Advect_Simulation", "_blank56", "unnamed on the shader side"},
    {"Uniforms_Advect_Simulation", "_blank57", "unnamed on the shader side"},
    {"Uniforms_Advect_Simulation", "_blank58", "unnamed on the shader side"},
    {"Uniforms_Masking", "show_sim", "read on the host: zeroes the density scales of the masking pass"},
    {"Uniforms_Masking", "smoke_mb_style", "read on the host: the masking pass's blur weights"},
    {"Uniforms_Masking", "temperature_mb_style", "read on the host: the masking pass's blur weights"},
    {"Uniforms_Masking", "fuel_mb_style", "read on the host: the masking pass's blur weights"},
    {"Uniforms_Masking", "flames_mb_style", "read on the host: the masking pass's blur weights"},
    {"Uniforms_Masking", "colored_smoke_mb_style", "read on the host: the masking pass's blur weights"},
    {"Uniforms_Masking", "sharpen_smoke_intensity", "read on the host: the masking pass's weight_sharpen"},
    {"Uniforms_Masking", "sharpen_fuel_intensity", "read on the host: the masking pass's weight_sharpen"},
    {"Uniforms_Masking", "sharpen_flames_intensity", "read on the host: the masking pass's weight_sharpen"},
    {"Uniforms_Masking", "sharpen_temperature_intensity", "read on the host: the masking pass's weight_sharpen"},
    {"Uniforms_Masking", "sharpen_colored_smoke_intensity", "read on the host: the masking pass's weight_sharpen"},
    {"Uniforms_Masking", "sharpen_smoke_min_intensity", "not sent to the masking pass"},
    {"Uniforms_Masking", "sharpen_fuel_min_intensity", "not sent to the masking pass"},
    {"Uniforms_Masking", "sharpen_flames_min_intensity", "not sent to the masking pass"},
    {"Uniforms_Masking", "sharpen_temperature_min_intensity", "not sent to the masking pass"},
    {"Uniforms_Masking", "sharpen_colored_smoke_min_intensity", "not sent to the masking pass"},
    {"Uniforms_Masking", "dilate_smoke", "read on the host: the masking pass's weight_dilate"},
    {"Uniforms_Masking", "dilate_temperature", "read on the host: the masking pass's weight_dilate"},
    {"Uniforms_Masking", "dilate_flames", "read on the host: the masking pass's weight_dilate"},
    {"Uniforms_Masking", "dilate_fuel", "read on the host: the masking pass's weight_dilate"},
    {"Uniforms_Masking", "dilate_colored_smoke", "read on the host: the masking pass's weight_dilate"},
    {"Uniforms_Masking", "dilate_min_smoke", "not sent to the masking pass"},
    {"Uniforms_Masking", "dilate_min_temperature", "not sent to the masking pass"},
    {"Uniforms_Masking", "dilate_min_flames", "not sent to the masking pass"},
    {"Uniforms_Masking", "dilate_min_fuel", "not sent to the masking pass"},
    {"Uniforms_Masking", "dilate_min_colored_smoke", "not sent to the masking pass"},
    {"GPU_Particle_Emitter", "tightness_att", "the set-up always writes 0: no setting feeds it"},
    {"GPU_Particle_Emitter", "seed", "read on the host: sent to the spawn as `emitter_seed`"},
    {"GPU_Particle_Emitter", "_", "padding to the 192-byte record"},
    {"Particle_GPU", "current_life", "shape particles are spheres or capsules: their distance takes no age"},
    {"Particle_GPU", "rotational_speed", "shape particles are spheres or capsules: their distance takes no spin"},
};

// Fields of the particle system still without a reader: work not done yet,
// listed so that the audit names them on every run.
// (None at present: a field read by no shader is written here with the
// work it waits for.)
const std::vector<Unread> unread_not_built = {};

const Audited audited[] = {
    {"Distance_Op", base::type_of<Distance_Op>(), "."},
    {"Force", base::type_of<Force>(), "."},
    {"Uniforms_Advect_Emitter", base::type_of<Uniforms_Advect_Emitter>(), "."},
    {"Uniforms_Advect_Collider", base::type_of<Uniforms_Advect_Collider>(), "."},
    {"Uniforms_Advect_Simulation", base::type_of<Uniforms_Advect_Simulation>(), "sim_"},
    {"Uniforms_Masking", base::type_of<Uniforms_Masking>(), ""},
    {"GPU_Particle_Emitter", base::type_of<GPU_Particle_Emitter>(), "."},
    {"Particle_GPU", base::type_of<Particle_GPU>(), "."},
};

const Unread* find_row(std::span<const Unread> rows, std::string_view record, std::string_view field) {
    for (const Unread& u : rows)
        if (record == u.record && field == u.field) return &u;
    return nullptr;
}

}  // namespace

TEST(RecordReaders, EveryFieldHasAShaderReaderOrAReason) {
    const auto& uses = shader_uses();
    ASSERT_FALSE(uses.empty());
    for (const Audited& a : audited) {
        ASSERT_FALSE(a.type->fields.empty()) << a.record;
        for (const base::Field_Info& f : a.type->fields) {
            const bool named = uses.contains(std::string(a.prefix) + std::string(f.name));
            const Unread* row = find_row(unread_by_design, a.record, f.name);
            if (!row) row = find_row(unread_not_built, a.record, f.name);
            EXPECT_TRUE(named || row) << a.record << "." << f.name << " is written by the set-up and read by no shader";
            if (!named && row && find_row(unread_not_built, a.record, f.name))
                std::printf("not read yet: %s.%s (%s)\n", a.record, row->field, row->reason);
            // A listed field that a shader has come to read is a stale row.
            EXPECT_FALSE(named && row) << a.record << "." << f.name << " is read now: drop its row (" << row->reason
                                       << ")";
        }
    }
    // Every row names a field of an audited record.
    std::vector<Unread> rows(std::begin(unread_by_design), std::end(unread_by_design));
    rows.insert(rows.end(), std::begin(unread_not_built), std::end(unread_not_built));
    for (const Unread& u : rows) {
        bool found = false;
        for (const Audited& a : audited)
            if (std::string_view(a.record) == u.record) found = base::find_field(a.type, u.field) != nullptr;
        EXPECT_TRUE(found) << u.record << "." << u.field;
    }
}

// The scan sees uses, not declarations: a field declared in a struct or a
// uniform and named nowhere else is unread; read through a member access,
// an array or a bare uniform, it is used.
TEST(RecordReaders, ScanTellsUsesFromDeclarations) {
    struct Case {
        const char* text;
        const char* name;
        bool used;
    };
    const Case cases[] = {
        {"struct E { float rate; float gain; };\nvoid main() { float x = e.gain; }", "rate", false},
        {"struct E { float rate; float gain; };\nvoid main() { float x = e.gain; }", "gain", true},
        {"uniform float sim_dt;\nvoid main() {}", "sim_dt", false},
        {"layout(binding = 0) uniform sampler3D t;\nuniform float sim_dt;\nvoid f() { g(sim_dt); }", "sim_dt", true},
        {"layout(std430, binding = 1) buffer B { uint words[]; };\nvoid main() {}", "words", false},
        {"uniform E emitter[8];\nvoid main() { h(emitter[1].rate); }", "rate", true},
        {"uniform E emitter[8];\nvoid main() { h(emitter[1].rate); }", ".rate", true},
        {"void f(uint rate) { h(rate); }", ".rate", false},
        {"// uses rate\n/* rate */ void main() {}", "rate", false},
    };
    for (const Case& c : cases) {
        std::set<std::string, std::less<>> uses;
        collect_uses(c.text, uses);
        EXPECT_EQ(uses.contains(std::string_view(c.name)), c.used) << c.text << " / " << c.name;
    }
}
