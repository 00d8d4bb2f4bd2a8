// Volume Processing: its tabs, its lists by simulation mode, the modulation
// slots and their curves.
#include "cindrova2/nodes/node_shape_blend.h"
#include "cindrova2/nodes/node_shape_modifier.h"
#include "cindrova2/nodes/node_volume.h"
#include "cindrova2/nodes/tests/scene_test.h"

namespace nodes_test {
namespace {

using cindrova_simulator::Masking_Source_Elements_Combustion;
using cindrova_simulator::Modulation_Source_Elements_Combustion;
using cindrova_simulator::Volume_Post_Process_Type;
using nodes::Node_Volume;
using Rows = std::vector<std::string>;

std::vector<std::string> tabs(graph::Node* node) {
    std::vector<std::string> result;
    node->vtable->get_tabs(node, &result);
    return result;
}

TEST_F(Scene_Kinds, VolumeModulationTabsReachOnePastTheLastActiveSlot) {
    auto* v = add<Node_Volume>();
    struct Case {
        std::array<bool, 4> active;
        Rows modulation_tabs;
    };
    const Case cases[] = {
        {{false, false, false, false}, {"Post Modulation 1"}},
        {{true, false, false, false}, {"Post Modulation 1", "Post Modulation 2"}},
        {{false, false, true, false}, {"Post Modulation 1", "Post Modulation 3", "Post Modulation 4"}},
        {{true, true, false, false}, {"Post Modulation 1", "Post Modulation 2", "Post Modulation 3"}},
        {{true, true, true, true},
         {"Post Modulation 1", "Post Modulation 2", "Post Modulation 3", "Post Modulation 4"}},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 4; i++) v->modulations[i].active = c.active[i];
        Rows expected = {"Post Process"};
        expected.insert(expected.end(), c.modulation_tabs.begin(), c.modulation_tabs.end());
        expected.push_back("Slicing Mask");
        EXPECT_EQ(tabs(&v->node), expected);
    }
}

TEST_F(Scene_Kinds, VolumePostProcessFollowsTheSimulationMode) {
    auto* v = add<Node_Volume>();
    EXPECT_EQ(listing(&v->node, "Post Process"), (Rows{"volume_post_process"}));
    struct Case {
        Volume_Post_Process_Type type;
        Rows combustion, colored_smoke;
    };
    const Case cases[] = {
        {Volume_Post_Process_Type::Motion_Blur,
         {"volume_post_process", "motionblur_intensity", "smoke_mb_style", "temperature_mb_style", "fuel_mb_style",
          "flames_mb_style"},
         {"volume_post_process", "motionblur_intensity", "smoke_mb_style", "colored_smoke_mb_style"}},
        {Volume_Post_Process_Type::Sharpen,
         {"volume_post_process", "sharpen_smoke_intensity", "sharpen_temperature_intensity", "sharpen_flames_intensity",
          "sharpen_fuel_intensity"},
         {"volume_post_process", "sharpen_smoke_intensity", "sharpen_colored_smoke_intensity",
          "sharpen_colored_smoke_min_intensity"}},
        {Volume_Post_Process_Type::Dilate,
         {"volume_post_process", "dilate_smoke", "dilate_temperature", "dilate_flames", "dilate_fuel",
          "dilate_softness"},
         {"volume_post_process", "dilate_smoke", "dilate_colored_smoke", "dilate_softness"}},
    };
    // Not linked: the Combustion lists.
    for (const Case& c : cases) {
        v->volume_post_process = c.type;
        EXPECT_EQ(listing(&v->node, "Post Process"), c.combustion);
    }
    auto* simulation = add_simulation(60, cindrova_simulator::Simulation_Mode::Colored_Smoke);
    link(&simulation->node, "Volume", &v->node, "Volume");
    for (const Case& c : cases) {
        v->volume_post_process = c.type;
        EXPECT_EQ(listing(&v->node, "Post Process"), c.colored_smoke);
    }
    EXPECT_EQ(listing(&v->node, "Slicing Mask").size(), 13u);
    EXPECT_EQ(listing(&v->node, "Slicing Mask")[1], "x_minus_width");
    EXPECT_TRUE(listing(&v->node, "Post Modulation 5").empty());
}

TEST_F(Scene_Kinds, VolumeUpstreamSearchEndsOnACyclicGraph) {
    auto* v = add<Node_Volume>();
    auto* blend = add<nodes::Node_Shape_Blend>();
    auto* modifier = add<nodes::Node_Shape_Modifier>();
    link(&blend->node, "Shape", &modifier->node, "Shape");
    link(&modifier->node, "Shape", &blend->node, "Shape A");
    link(&modifier->node, "Shape", &v->node, "Mask Shapes");
    v->volume_post_process = Volume_Post_Process_Type::Dilate;
    EXPECT_EQ(listing(&v->node, "Post Process").size(), 6u);  // Combustion
    auto* simulation = add_simulation(60, cindrova_simulator::Simulation_Mode::Colored_Smoke);
    link(&simulation->node, "Volume", &blend->node, "Shape B");
    EXPECT_EQ(listing(&v->node, "Post Process").size(), 4u);  // found behind the cycle
}

TEST_F(Scene_Kinds, VolumeModulationSlotRows) {
    auto* v = add<Node_Volume>();
    EXPECT_EQ(listing(&v->node, "Post Modulation 3"), (Rows{"modulations.2.active"}));
    nodes::Node_Volume_Modulation& m = v->modulations[2];
    m.active = true;
    const Rows head = {"modulations.2.active", "modulations.2.source_combustion", "modulations.2.target_combustion",
                       "modulations.2.operator_combustion"};
    const Rows ranges = {"modulations.2.source_range", "modulations.2.target_range", "#curve_data7",
                         "modulations.2.mask_source"};
    Rows smoke = head;
    smoke.insert(smoke.end(), ranges.begin(), ranges.end());
    EXPECT_EQ(listing(&v->node, "Post Modulation 3"), smoke);

    m.source_combustion = Modulation_Source_Elements_Combustion::Constant;
    Rows constant = head;
    constant.push_back("modulations.2.constant_amplitude");
    constant.insert(constant.end(), ranges.begin(), ranges.end());
    EXPECT_EQ(listing(&v->node, "Post Modulation 3"), constant);

    // A noise mask brings the noise rows and the masking rows.
    m.source_combustion = Modulation_Source_Elements_Combustion::Smoke;
    m.mask_source = Masking_Source_Elements_Combustion::Noise;
    Rows noise = head;
    for (const char* row :
         {"modulations.2.noise_seed", "modulations.2.noise_size", "modulations.2.noise_position",
          "modulations.2.noise_speed", "modulations.2.noise_octaves", "modulations.2.noise_lacunarity",
          "modulations.2.noise_gain", "#noise_preview_2", "#curve_data6"})
        noise.push_back(row);
    noise.insert(noise.end(), ranges.begin(), ranges.end());
    for (const char* row : {"modulations.2.mask_source_range", "modulations.2.mask_target_range", "#curve_data8"})
        noise.push_back(row);
    EXPECT_EQ(listing(&v->node, "Post Modulation 3"), noise);
    // Every key resolves to a descriptor of the slot.
    for (const std::string& row : noise)
        if (row[0] != '#') {
            EXPECT_TRUE(v->node.info->parameter_name_map.count(row)) << row;
        }
    // Switching the slot off keeps its values.
    m.active = false;
    EXPECT_EQ(listing(&v->node, "Post Modulation 3"), (Rows{"modulations.2.active"}));
    EXPECT_EQ(m.mask_source, Masking_Source_Elements_Combustion::Noise);
}

TEST_F(Scene_Kinds, VolumeHasTwelveCurvesAndSlotDefaults) {
    auto* v = add<Node_Volume>();
    ASSERT_EQ(v->node.curve_datas.size(), 12u);
    const char* names[] = {"per_octave_curve_%d", "remapping_curve_%d", "masking_curve_%d"};
    const char* labels[] = {"Per octave curve", "Remapping curve", "Masking curve"};
    for (int slot = 0; slot < 4; slot++) {
        for (int k = 0; k < 3; k++) {
            const graph::Curve_Data& c = v->node.curve_datas[3 * slot + k];
            char name[32];
            std::snprintf(name, sizeof name, names[k], slot);
            EXPECT_EQ(c.name, name);
            EXPECT_EQ(c.label, labels[k]);
            EXPECT_EQ(c.default_preset, curve::Curve_Preset::Ramp_up);
            EXPECT_FALSE(c.keys.empty());
        }
        const nodes::Node_Volume_Modulation& m = v->modulations[slot];
        EXPECT_FALSE(m.active);
        EXPECT_EQ(m.noise_size, 20);
        EXPECT_EQ(m.noise_octaves, 3);
        EXPECT_EQ(m.target_range[1], 100);
        EXPECT_EQ(m.constant_amplitude, 1);
    }
    EXPECT_EQ(v->motionblur_intensity, 100);
    EXPECT_EQ(v->smoke_mb_style, cindrova_simulator::MotionBlur_Style::Box);
    EXPECT_EQ(v->dilate_softness, 0);
}

}  // namespace
}  // namespace nodes_test
