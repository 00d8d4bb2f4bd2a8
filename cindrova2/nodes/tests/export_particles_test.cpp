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
    // Alembic readers take a file as Y-up: a new node writes what they show upright.
    EXPECT_EQ(e->coordinate_system, cindrova_simulator::CoordinateSystem::Y_Up_Right_Handed);
    EXPECT_EQ(e->length_units, cindrova_simulator::Length_Units::Meters);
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
    EXPECT_EQ(listing(&e->node, "Controls"), (Rows{"export_colors", "export_densities", "export_ages", "export_sizes",
                                                   "coordinate_system", "length_units"}));
    e->export_colors = true;
    e->export_sizes = true;
    EXPECT_EQ(listing(&e->node, "Controls"),
              (Rows{"export_colors", "export_colors_custom_name", "export_densities", "export_ages", "export_sizes",
                    "export_sizes_custom_name", "coordinate_system", "length_units"}));
    e->export_densities = e->export_ages = true;
    EXPECT_EQ(listing(&e->node, "Controls").size(), 10u);
}

// A node of a project saved before the coordinate systems named the files'
// axes (it has no marker among its metadata) is given the system that
// writes the files it wrote; a node saved since keeps its own.
TEST_F(Scene_Kinds, ExportParticlesOfOlderProjectsKeepTheirAxes) {
    using cindrova_simulator::CoordinateSystem;
    struct Case {
        CoordinateSystem saved;
        CoordinateSystem old_project;
    };
    const Case cases[] = {{CoordinateSystem::Z_Up_Right_Handed, CoordinateSystem::Y_Up_Right_Handed},
                          {CoordinateSystem::Z_Up_Left_Handed, CoordinateSystem::Y_Up_Left_Handed},
                          {CoordinateSystem::Y_Up_Right_Handed, CoordinateSystem::Y_Up_Right_Handed},
                          {CoordinateSystem::Y_Up_Left_Handed, CoordinateSystem::Y_Up_Left_Handed}};
    for (const Case& c : cases) {
        for (bool marked : {false, true}) {
            auto* e = add<nodes::Node_Export_Particles>();
            std::vector<graph::Metadata_Entry> entries;
            graph::Metadata_Handler handler{nullptr, &entries, nullptr};
            if (marked) nodes::node_export_particles_write_metadata(&e->node, &handler);
            // The reader applies the metadata first, then the parameters, then repairs.
            nodes::node_export_particles_read_metadata(&e->node, &handler);
            e->coordinate_system = c.saved;
            nodes::node_export_particles_repair_axes(&e->node);
            EXPECT_EQ(e->coordinate_system, marked ? c.saved : c.old_project) << int(c.saved) << " " << marked;
            EXPECT_TRUE(e->axes_by_name);
            // Repaired once: a second look changes nothing.
            EXPECT_TRUE(nodes::node_export_particles_repair_axes(&e->node));
        }
    }
}

}  // namespace
}  // namespace nodes_test
