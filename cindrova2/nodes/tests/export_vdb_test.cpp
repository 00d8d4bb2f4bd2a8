// Export: VDB: its tabs.
#include "cindrova2/nodes/node_export_vdb.h"
#include "cindrova2/nodes/tests/scene_test.h"

namespace nodes_test {
namespace {

using Rows = std::vector<std::string>;

TEST_F(Scene_Kinds, ExportVdbTabs) {
    auto* e = add<nodes::Node_Export_VDB>();
    EXPECT_TRUE(e->export_density);
    EXPECT_TRUE(e->export_flames);
    EXPECT_FALSE(e->export_temperature);
    EXPECT_EQ(e->temperature_range[1], 5000);
    EXPECT_EQ(e->length_units, cindrova_simulator::Length_Units::Meters);
    // Listed whether or not anything is linked.
    EXPECT_EQ(listing(&e->node, "Export"), (Rows{"#filepath", "#export_now", "#space", "first_frame", "num_frames",
                                                 "stride_frames", "numbering_offset", "absolute_frames"}));
    EXPECT_EQ(listing(&e->node, "Controls").size(), 18u);
    EXPECT_EQ(listing(&e->node, "Controls").back(), "length_units");
    EXPECT_EQ(listing(&e->node, "Advanced"), (Rows{"remap_values", "threshold"}));
    e->remap_values = true;
    EXPECT_EQ(listing(&e->node, "Advanced"),
              (Rows{"remap_values", "#density_histogram", "density_range", "#temperature_histogram",
                    "temperature_range", "#fuel_histogram", "fuel_range", "#flames_histogram", "flames_range"}));
    EXPECT_TRUE(listing(&e->node, "advanced").empty());
    // The mesh-transform switch has no descriptor.
    EXPECT_FALSE(e->node.info->parameter_name_map.count("apply_imported_mesh_transform"));
}

}  // namespace
}  // namespace nodes_test
