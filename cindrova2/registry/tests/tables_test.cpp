// The built-in tables outside the node kinds: the application's start
// values, the parameter component labels, the maths procedures and the GPU
// program table.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "cindrova2/app/app.h"
#include "cindrova2/registry/globals.h"
#include "cindrova2/simulator/programs.h"
#include "expr_lang/expr_lang.h"
#include "graph/parameter.h"
#include "kui/sdl/io_map.h"
#include "kui/sdl/mouse_handling_windows.h"
#include "kui/textbox.h"

namespace {

TEST(Globals, StartValuesAreThoseOfAPreferenceFileWithoutTheKeys) {
    cindrova2::init_tables();
    cindrova2::init_tables();  // a second call changes nothing
    EXPECT_TRUE(cindrova2::tables_initialized());
    const cindrova2::App& g = cindrova2::app();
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
    EXPECT_EQ(g.viewport_rect.width, 4);
    EXPECT_EQ(g.viewport_rect.height, 4);
    // The platform layer's maps are filled by the same initialiser.
    EXPECT_EQ(kui_sdl::key_map().size(), 97u);
    EXPECT_EQ(kui_sdl::mouse_message_map().size(), 6u);
    EXPECT_EQ(kui::multiline_only_actions().size(), 5u);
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
// (Families, constants and selectors are tested beside the simulator; these
// are the table-wide rules on kinds, sources and shared sources.)

using cindrova_simulator::Program_Compute;
using cindrova_simulator::Program_Raster;

// The file name after its folder, checked against the folders sources live in.
std::string file_of(const std::string& path) {
    for (const char* folder : {"shaders/Simulation/Multigrid/", "shaders/Simulation/", "shaders/Utils/",
                               "shaders/Rendering/", "shaders/Voxelization/"})
        if (path.rfind(folder, 0) == 0 && path.find('/', std::string(folder).size()) == std::string::npos)
            return path.substr(std::string(folder).size());
    ADD_FAILURE() << "source outside the shader folders: " << path;
    return path;
}

TEST(Program_Table, KindsSourcesAndSharedSourcesFollowTheTableRules) {
    const auto& table = cindrova_simulator::program_table();
    ASSERT_EQ(table.size(), 265u);
    std::map<std::string, int> uses;   // source -> entries built from it
    std::map<std::string, std::set<std::vector<int64_t>>> constants;   // source -> the constant sets it is built with
    for (const auto& p : table) {
        if (auto* c = std::get_if<Program_Compute>(&p)) {
            EXPECT_EQ(file_of(c->filename_compute).rfind("cs_", 0), 0u) << c->filename_compute;
            uses[c->filename_compute]++;
            EXPECT_TRUE(c->consts_cnt == 0 || c->consts_cnt == 1 || c->consts_cnt == 4) << c->filename_compute;
            for (int64_t i = c->consts_cnt; i < 8; i++) EXPECT_EQ(c->consts[i], 0) << c->filename_compute;
            constants[c->filename_compute].insert(std::vector<int64_t>(c->consts, c->consts + c->consts_cnt));
        } else if (auto* r = std::get_if<Program_Raster>(&p)) {
            EXPECT_EQ(file_of(r->filename_vertex).rfind("vs_", 0), 0u) << r->filename_vertex;
            EXPECT_EQ(file_of(r->filename_fragment).rfind("fs_", 0), 0u) << r->filename_fragment;
            EXPECT_EQ(file_of(r->filename_vertex).substr(3), file_of(r->filename_fragment).substr(3));
            uses[r->filename_vertex]++;
            uses[r->filename_fragment]++;
            EXPECT_EQ(r->consts_cnt, 0);
        }
    }
    EXPECT_EQ(uses.size(), 169u);
    int shared = 0, shared_entries = 0;
    for (const auto& [name, n] : uses) {
        EXPECT_TRUE(name.ends_with(".glsl")) << name;
        if (n == 1) continue;
        // A shared source serves a family of 4, 10 or 24 programs that differ
        // only in their constants.
        shared++;
        shared_entries += n;
        EXPECT_TRUE(n == 4 || n == 10 || n == 24) << name;
        EXPECT_EQ(constants[name].size(), size_t(n)) << name;
    }
    EXPECT_EQ(shared, 21);
    EXPECT_EQ(shared_entries, 122);
}

}  // namespace
