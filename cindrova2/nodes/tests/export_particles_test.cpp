// Export: Particles: its tabs with and without a simulation to export.
#include "cindrova2/nodes/node_export_particles.h"

#include <string>
#include <utility>
#include <vector>

#include "base/log.h"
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

// The log lines of the calling thread while it lives.
struct Log_Lines {
    std::vector<std::pair<base::Log_Level, std::string>> lines;
    base::Logger previous;
    Log_Lines() {
        base::Logger logger;
        logger.procedure = [](void* data, base::Log_Level level, std::string_view message,
                              const base::Source_Location&) {
            static_cast<Log_Lines*>(data)->lines.emplace_back(level, std::string(message));
        };
        logger.data = this;
        previous = base::set_context_logger(logger);
    }
    ~Log_Lines() { base::set_context_logger(previous); }
};

// A node of a project saved before the coordinate systems named the files'
// axes (it has no marker among its metadata) is given the system that
// writes the files it wrote where one does, and the log says so; where none
// does (the old Y-up settings) the log warns that its caches change and how.
// A node saved since keeps its own, silently.
TEST_F(Scene_Kinds, ExportParticlesOfOlderProjectsKeepTheirAxesOrAreToldTheirCachesChange) {
    using cindrova_simulator::CoordinateSystem;
    struct Case {
        CoordinateSystem saved;
        CoordinateSystem old_project;
        base::Log_Level level;
        std::string told;  // what the log says after the node's label
    };
    const std::string before = ": the project was saved before the coordinate systems named the files' axes; ";
    const Case cases[] = {
        {CoordinateSystem::Z_Up_Right_Handed, CoordinateSystem::Y_Up_Right_Handed, base::Log_Level::Info,
         before + "\"Y_Up_Right_Handed\" keeps the axes its caches had"},
        {CoordinateSystem::Z_Up_Left_Handed, CoordinateSystem::Y_Up_Left_Handed, base::Log_Level::Info,
         before + "\"Y_Up_Left_Handed\" keeps the axes its caches had"},
        {CoordinateSystem::Y_Up_Right_Handed, CoordinateSystem::Y_Up_Right_Handed, base::Log_Level::Warning,
         before + "its caches change: \"Y_Up_Right_Handed\" writes the simulation's (x, z, -y) where the old "
                  "setting wrote (x, -y, -z)"},
        {CoordinateSystem::Y_Up_Left_Handed, CoordinateSystem::Y_Up_Left_Handed, base::Log_Level::Warning,
         before + "its caches change: \"Y_Up_Left_Handed\" writes the simulation's (x, z, y) where the old "
                  "setting wrote (x, y, -z)"}};
    for (const Case& c : cases) {
        for (bool marked : {false, true}) {
            auto* e = add<nodes::Node_Export_Particles>();
            e->node.label = "Sparks";
            std::vector<graph::Metadata_Entry> entries;
            graph::Metadata_Handler handler{nullptr, &entries, nullptr};
            if (marked) nodes::node_export_particles_write_metadata(&e->node, &handler);
            // The reader applies the metadata first, then the parameters, then repairs.
            nodes::node_export_particles_read_metadata(&e->node, &handler);
            e->coordinate_system = c.saved;
            Log_Lines log;
            nodes::node_export_particles_repair_axes(&e->node);
            EXPECT_EQ(e->coordinate_system, marked ? c.saved : c.old_project) << int(c.saved) << " " << marked;
            EXPECT_TRUE(e->axes_by_name);
            if (marked) {
                EXPECT_TRUE(log.lines.empty()) << int(c.saved);
            } else {
                ASSERT_EQ(log.lines.size(), 1u) << int(c.saved);
                EXPECT_EQ(log.lines[0].first, c.level) << int(c.saved);
                EXPECT_EQ(log.lines[0].second, "Sparks" + c.told);
            }
            // Repaired once: a second look changes nothing.
            EXPECT_TRUE(nodes::node_export_particles_repair_axes(&e->node));
            EXPECT_LE(log.lines.size(), 1u);
        }
    }
}

}  // namespace
}  // namespace nodes_test
