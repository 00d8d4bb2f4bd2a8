// Export: Particles: its tabs with and without a simulation to export.
#include "cindrova2/nodes/node_export_particles.h"
#include "cindrova2/nodes/tests/scene_test.h"

namespace nodes_test {
namespace {

using Rows = std::vector<std::string>;

TEST_F(Scene_Kinds, ExportParticlesNeedsASimulationToExport) {
    auto* e = add<nodes::Node_Export_Particles>();
    EXPECT_EQ(e->filename, "$(project)");
    EXPECT_EQ(e->export_colors_custom_name, "texture");
    EXPECT_EQ(e->coordinate_system, cindrova_simulator::CoordinateSystem::Z_Up_Right_Handed);
    const Rows tail = {"#space",     "single_file",   "absolute_frames", "first_frame",
                       "num_frames", "stride_frames", "numbering_offset"};
    Rows alone = {"#warning No simulation node attached"};
    alone.insert(alone.end(), tail.begin(), tail.end());
    EXPECT_EQ(listing(&e->node, "Export"), alone);

    auto* simulation = add_simulation(60, cindrova_simulator::Simulation_Mode::Combustion);
    link(&simulation->node, "Particles", &e->node, "Particles");
    Rows linked = {"#filepath", "#export_now"};
    linked.insert(linked.end(), tail.begin(), tail.end());
    EXPECT_EQ(listing(&e->node, "Export"), linked);

    // A disabled simulation exports nothing.
    simulation->node.disabled = true;
    EXPECT_EQ(listing(&e->node, "Export"), alone);
    EXPECT_TRUE(listing(&e->node, "Exports").empty());
    EXPECT_TRUE(listing(&e->node, "Expor").empty());
}

TEST_F(Scene_Kinds, ExportParticlesControlsNameTheAttributesWritten) {
    auto* e = add<nodes::Node_Export_Particles>();
    EXPECT_EQ(listing(&e->node, "Controls"),
              (Rows{"export_colors", "export_densities", "export_ages", "export_sizes", "coordinate_system"}));
    e->export_colors = true;
    e->export_sizes = true;
    EXPECT_EQ(listing(&e->node, "Controls"),
              (Rows{"export_colors", "export_colors_custom_name", "export_densities", "export_ages", "export_sizes",
                    "export_sizes_custom_name", "coordinate_system"}));
    e->export_densities = e->export_ages = true;
    EXPECT_EQ(listing(&e->node, "Controls").size(), 9u);
}

}  // namespace
}  // namespace nodes_test
