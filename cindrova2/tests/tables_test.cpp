// The built-in tables outside the node kinds: the application's start
// values, the parameter component labels, the maths procedures and the GPU
// program table.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "cindrova2/globals.h"
#include "cindrova2/simulator/programs.h"
#include "expr_lang/expr_lang.h"
#include "graph/parameter.h"

namespace {

TEST(Globals, StartValuesAreThoseOfAPreferenceFileWithoutTheKeys) {
    cindrova2::init_tables();
    cindrova2::init_tables();  // a second call changes nothing
    EXPECT_TRUE(cindrova2::tables_initialized());
    const cindrova2::App_Globals& g = cindrova2::globals();
    const cindrova2::Render_Quality_Settings& q = g.render_quality;
    EXPECT_EQ(q.lighting_quality, 1);
    EXPECT_TRUE(q.checkerboard_rendering);
    EXPECT_TRUE(q.disable_checkerboard_part);
    EXPECT_FALSE(q.raymarch_tricubic || q.raymarch_tricubic_smoke || q.raymarch_tricubic_shadows ||
                 q.raymarch_tricubic_ambient || q.raymarch_HQgradients);
    EXPECT_EQ(q.raymarch_tricubic_intensity, 1.0);
    EXPECT_EQ(q.raymarch_step_len, 1.5);
    EXPECT_TRUE(q.raymarch_dithering);
    EXPECT_EQ(q.raymarch_dithering_intensity, 1.0);
    EXPECT_EQ(q.SDF_aa, cindrova2::SDF_Aa_Mode::FXAA);
    EXPECT_EQ(q.SOIT_quality, cindrova2::SOIT_Quality::Low);
    EXPECT_EQ(g.camera.orbit_sensitivity_degrees, 0.4);
    EXPECT_EQ(g.camera.pan_sensitivity, 10.0);
    EXPECT_EQ(g.viewport_size, (std::array<int32_t, 2>{4, 4}));
}

TEST(Component_Labels, VectorTypesAreLabelledAndOthersNot) {
    using L = std::vector<std::string_view>;
    auto labels = [](graph::Type_Id t) {
        auto s = graph::component_labels_by_type(t);
        return L(s.begin(), s.end());
    };
    EXPECT_EQ(labels(base::type_of<std::array<double, 2>>()), (L{"X", "Y"}));
    EXPECT_EQ(labels(base::type_of<std::array<double, 3>>()), (L{"X", "Y", "Z"}));
    EXPECT_EQ(labels(base::type_of<std::array<graph::Integer, 2>>()), (L{"X", "Y"}));
    EXPECT_EQ(labels(base::type_of<graph::Image_Dimensions>()), (L{"W", "H"}));
    EXPECT_EQ(labels(base::type_of<graph::Color_Rgb>()), (L{"R", "G", "B"}));
    EXPECT_EQ(labels(base::type_of<graph::Color_Rgba>()), (L{"R", "G", "B", "A"}));
    EXPECT_EQ(labels(base::type_of<graph::Color_Rgb_Gradient>()), (L{"R", "G", "B"}));
    EXPECT_EQ(labels(base::type_of<graph::Color_Rgba_Gradient>()), (L{"R", "G", "B", "A"}));
    EXPECT_EQ(labels(base::type_of<graph::Min_Max_Int>()), (L{"Min", "Max"}));
    EXPECT_EQ(labels(base::type_of<graph::Min_Max_Float>()), (L{"Min", "Max"}));
    // No entry of their own: [3] Integer goes by its storage type; the
    // four-component arrays have none.
    EXPECT_TRUE(labels(base::type_of<std::array<graph::Integer, 3>>()).empty());
    EXPECT_TRUE(labels(base::type_of<std::array<double, 4>>()).empty());
    EXPECT_TRUE(labels(base::type_of<std::array<graph::Integer, 4>>()).empty());
}

double eval(const char* text) {
    expr_lang::Evaluate_Result r = expr_lang::evaluate(text);
    EXPECT_TRUE(r.ok) << text << ": " << r.error;
    return r.value.value_or(NAN);
}

std::string error_of(const char* text) {
    expr_lang::Evaluate_Result r = expr_lang::evaluate(text);
    EXPECT_FALSE(r.ok) << text;
    return std::string(r.error);
}

TEST(Maths_Procedures, CubeRootIsRealForNegativeNumbers) {
    // A power of 1/3 would make cbrt(-8) NaN.
    EXPECT_DOUBLE_EQ(eval("cbrt(-8)"), -2.0);
    EXPECT_DOUBLE_EQ(eval("cbrt(27)"), 3.0);
    EXPECT_DOUBLE_EQ(eval("cbrt(0)"), 0.0);
}

TEST(Maths_Procedures, NamesAliasByArgumentCount) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"min(5)", 5},          {"max(-2)", -2},         {"min(3, 1, 2)", 1},       {"max(3, 1, 2)", 3},
        {"lerp(2, 4, 0.25)", 3.5}, {"mix(2, 4, 0.25)", 3.5}, {"lerp(2, 4, 1)", 2},     {"lerp(2, 4, 0)", 4},
        {"atan(1, 2)", std::atan2(1.0, 2.0)}, {"atan(0.5)", std::atan2(0.5, 1.0)},
        {"invsqrt(4)", 0.5},    {"isqrt(16)", 0.25},     {"inversesqrt(4)", 0.5},
        {"clamp(5, 0, 2)", 2},  {"clamp(-1, 0, 2)", 0},  {"step(1, 0.5)", 0},       {"step(1, 1)", 1},
        {"round(2.5)", 3},      {"round(-2.5)", -3},     {"sign(-3)", -1},          {"saturate(1.5)", 1},
        {"log2(8)", 3},         {"exp10(2)", 100},       {"trunc(-1.5)", -1},       {"2(3)", 6},
    };
    for (const Case& c : cases) EXPECT_NEAR(eval(c.text), c.value, 1e-12) << c.text;
    for (int i = 0; i < 20; i++) {
        const double r = eval("rand(2, 3)");
        EXPECT_GE(r, 2);
        EXPECT_LT(r, 3);
    }
}

TEST(Maths_Procedures, WrongArgumentCountsAreReported) {
    EXPECT_EQ(error_of("sqrt()"), "invalid function used 'sqrt' with 0 arguments");
    EXPECT_EQ(error_of("sin(1, 2)"), "invalid function used 'sin' with 2 arguments");
    EXPECT_EQ(error_of("min(1, 2, 3, 4)"), "invalid function used 'min' with 4 arguments");
    EXPECT_EQ(error_of("rand(1, 2, 3)"), "invalid function used 'rand' with 3 arguments");
}

// ---- The GPU program table ------------------------------------------------

using cindrova_simulator::Program_Compute;
using cindrova_simulator::Program_Raster;
using PT = cindrova_simulator::Program_Type;

const std::string kind_of(const cindrova_simulator::Program& p) {
    return p.index() == 1 ? "compute" : p.index() == 2 ? "raster" : "none";
}

TEST(Program_Table, HoldsEveryProgramWithItsSourcesAndConstants) {
    const auto& table = cindrova_simulator::program_table();
    ASSERT_EQ(table.size(), 265u);
    std::map<std::string, int> kinds;
    std::map<std::string, int> uses;   // source -> entries built from it
    for (const auto& p : table) {
        kinds[kind_of(p)]++;
        if (auto* c = std::get_if<Program_Compute>(&p)) {
            uses[c->filename_compute]++;
            EXPECT_EQ(c->handle, 0u);
            EXPECT_TRUE(c->uniforms.empty());
            EXPECT_EQ(c->local_size[0] + c->local_size[1] + c->local_size[2], 0u);
            EXPECT_TRUE(c->consts_cnt == 0 || c->consts_cnt == 1 || c->consts_cnt == 4) << c->filename_compute;
            for (int64_t i = c->consts_cnt; i < 8; i++) EXPECT_EQ(c->consts[i], 0);
        } else if (auto* r = std::get_if<Program_Raster>(&p)) {
            uses[r->filename_vertex]++;
            uses[r->filename_fragment]++;
            EXPECT_EQ(r->consts_cnt, 0);
        }
    }
    EXPECT_EQ(kinds["compute"], 258);
    EXPECT_EQ(kinds["raster"], 6);
    EXPECT_EQ(kinds["none"], 1);
    EXPECT_EQ(table[0].index(), 0u);
    EXPECT_EQ(uses.size(), 169u);
    int shared = 0, shared_entries = 0;
    for (const auto& [name, n] : uses) {
        EXPECT_EQ(name.rfind("shaders/", 0), 0u) << name;
        EXPECT_TRUE(name.ends_with(".glsl")) << name;
        if (n > 1) {
            shared++;
            shared_entries += n;
            EXPECT_TRUE(n == 4 || n == 10 || n == 24) << name;
        }
    }
    EXPECT_EQ(shared, 21);
    EXPECT_EQ(shared_entries, 122);
}

TEST(Program_Table, FamiliesCarryTheirConstants) {
    const auto& table = cindrova_simulator::program_table();
    auto compute = [&](PT t) { return std::get<Program_Compute>(table[size_t(t)]); };
    auto consts = [&](PT t) {
        const Program_Compute c = compute(t);
        return std::vector<int64_t>(c.consts, c.consts + c.consts_cnt);
    };
    EXPECT_EQ(consts(PT::Advect_Cubic_Linear_Second_Upscale), (std::vector<int64_t>{1, 0, 1, 1}));
    EXPECT_EQ(int(PT::Advect_Cubic_Linear_Second_Upscale), 10);
    EXPECT_EQ(consts(PT::Advect_Linear_Cubic_First_NoUpscale), (std::vector<int64_t>{0, 1, 0, 0}));
    EXPECT_EQ(int(PT::Advect_Linear_Cubic_First_NoUpscale), 13);
    // Every advection program: value 1 + 12 velocity + 6 voxel + 2 accuracy + upscale.
    for (int velocity = 0; velocity < 2; velocity++)
        for (int voxel = 0; voxel < 2; voxel++)
            for (int accuracy = 0; accuracy < 3; accuracy++)
                for (int up = 0; up < 2; up++) {
                    PT t = cindrova_simulator::advection_program(voxel, velocity, accuracy, up);
                    EXPECT_EQ(int(t), 1 + 12 * velocity + 6 * voxel + 2 * accuracy + up);
                    EXPECT_EQ(consts(t), (std::vector<int64_t>{voxel, velocity, accuracy, up}));
                    EXPECT_STREQ(compute(t).filename_compute, "shaders/Simulation/cs_advect_only.glsl");
                }
    // The depth families: 2, 4, 8 and 21 on the programs ending _2 to _16.
    for (PT first : {PT::Inject_Combustion_2, PT::Inject_Colored_Smoke_2, PT::Mip_Reduction_Convert_2,
                     PT::Shapes_Particles_Collisions_2, PT::Particles_Spawn_2, PT::Particles_Lighting_2,
                     PT::Particles_Physics_2, PT::Raytrace_Pre_Raymarch_SDF_2, PT::Masking_2, PT::Masking_Upscaled_2,
                     PT::Masking_Minimal_2, PT::Masking_Upscaled_Minimal_2, PT::Mip_Inject_Colliders_2}) {
        const int64_t expected[4] = {2, 4, 8, 21};
        for (int k = 0; k < 4; k++) EXPECT_EQ(consts(PT(int(first) + k)), std::vector<int64_t>{expected[k]});
    }
    // The ray-march levels step by four: stack size first, level second.
    for (int level = 0; level < 4; level++) {
        const int64_t expected[4] = {2, 4, 8, 21};
        for (int k = 0; k < 4; k++) {
            PT t = PT(int(PT::Raytrace_Raymarch_SDF_L0_2) + 4 * k + level);
            EXPECT_EQ(consts(t), std::vector<int64_t>{expected[k]});
            EXPECT_EQ(std::string(compute(t).filename_compute),
                      "shaders/Rendering/cs_raytrace_raymarch_SDF_L" + std::to_string(level) + ".glsl");
        }
    }
    EXPECT_EQ(cindrova_simulator::program_type_name(PT::Raytrace_Raymarch_SDF_L1_2), std::string("Raytrace_Raymarch_SDF_L1_2"));
    EXPECT_EQ(int(PT::Raytrace_Raymarch_SDF_L1_2), 157);
    // Diffusion: the kernel half sizes 4 to 40 along each axis.
    for (PT first : {PT::DiffusionX_4, PT::DiffusionY_4, PT::DiffusionZ_4})
        for (int k = 0; k < 10; k++) EXPECT_EQ(consts(PT(int(first) + k)), std::vector<int64_t>{4 * (k + 1)});
    // The two sources that define the constant themselves have none.
    EXPECT_TRUE(consts(PT::Workgroup_Collision_Mask).empty());
    EXPECT_TRUE(consts(PT::Fill_Vector_Grid).empty());
    EXPECT_TRUE(consts(PT::Prepare_Collision).empty());
    // Raster programs name a vertex and a fragment source.
    const auto& model = std::get<Program_Raster>(table[size_t(PT::Model_Render)]);
    EXPECT_STREQ(model.filename_vertex, "shaders/Rendering/vs_model_render.glsl");
    EXPECT_STREQ(model.filename_fragment, "shaders/Rendering/fs_model_render.glsl");
    EXPECT_EQ(int(PT::Voxelization_Mask_Expand), 264);
}

TEST(Program_Table, DepthAndKernelSelectorsPickTheSmallestProgramThatFits) {
    using cindrova_simulator::depth_program;
    struct Case {
        int64_t depth;
        PT expected;
    };
    const Case cases[] = {{0, PT::Masking_2},  {2, PT::Masking_2},  {3, PT::Masking_4},   {4, PT::Masking_4},
                          {5, PT::Masking_8},  {8, PT::Masking_8},  {9, PT::Masking_16},  {21, PT::Masking_16},
                          {22, PT::Invalid}};
    for (const Case& c : cases) EXPECT_EQ(depth_program(PT::Masking_2, c.depth), c.expected) << c.depth;
    // Keyed on two depths, the larger decides.
    EXPECT_EQ(depth_program(PT::Mip_Inject_Colliders_2, std::max<int64_t>(2, 5)), PT::Mip_Inject_Colliders_8);
    EXPECT_EQ(cindrova_simulator::inject_program(0, 9), PT::Inject_Combustion_16);
    EXPECT_EQ(cindrova_simulator::inject_program(1, 2), PT::Inject_Colored_Smoke_2);
    EXPECT_EQ(cindrova_simulator::masking_program(false, true, 5), PT::Masking_Upscaled_Minimal_8);
    EXPECT_EQ(cindrova_simulator::raymarch_sdf_program(3, 21), PT::Raytrace_Raymarch_SDF_L3_16);
    EXPECT_EQ(cindrova_simulator::raymarch_sdf_program(0, 4), PT::Raytrace_Raymarch_SDF_L0_4);
    EXPECT_EQ(cindrova_simulator::diffusion_program(0, 4.0), PT::DiffusionX_4);
    EXPECT_EQ(cindrova_simulator::diffusion_program(1, 4.0001), PT::DiffusionY_8);
    EXPECT_EQ(cindrova_simulator::diffusion_program(2, 40.0), PT::DiffusionZ_40);
    EXPECT_EQ(cindrova_simulator::diffusion_program(2, 12.0), PT::DiffusionZ_12);
}

}  // namespace
