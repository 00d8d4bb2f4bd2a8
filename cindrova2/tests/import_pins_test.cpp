// Links from an Import node's dynamic pins that share the label "(unnamed)"
// come back to their own pins through the project reader, whatever order the
// bone and mesh pins were added in.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cindrova2/nodes/node_import.h"
#include "cindrova2/nodes/node_traversal.h"
#include "cindrova2/tests/app_fixture.h"
#include "cindrova2/serialize/serialize.h"

namespace {

using app_test::App_Test;
using app_test::kind_name;

// Each dynamic pin as its kind, its model index and the kind of the node it drives.
std::vector<std::string> pins_and_links(graph::Node* import) {
    auto* im = graph::node_data<nodes::Node_Import>(import);
    std::vector<std::string> out;
    for (graph::Output_Pin* p : import->outputs) {
        std::string what;
        auto bone = std::find(im->bone_pins.begin(), im->bone_pins.end(), p);
        auto mesh = std::find(im->mesh_pins.begin(), im->mesh_pins.end(), p);
        if (bone != im->bone_pins.end())
            what = "bone " + std::to_string(im->bone_indices[size_t(bone - im->bone_pins.begin())]);
        else if (mesh != im->mesh_pins.end())
            what = "mesh " + std::to_string(im->mesh_indices[size_t(mesh - im->mesh_pins.begin())]);
        else
            continue;
        what += " " + std::string(p->base.info->label);
        for (graph::Pin* in : p->base.raw_links) what += " -> " + kind_name(in->parent);
        out.push_back(what);
    }
    return out;
}

struct Import_Pins : App_Test {};

TEST_F(Import_Pins, LinksFromUnnamedPinsComeBackToTheirPinsInAnyOrder) {
    struct Pin {
        bool mesh;
        int index;
        const char* drives;
    };
    const std::vector<std::vector<Pin>> cases = {
        {{true, 2, "Node_Collider"}, {false, 5, "Node_Emitter"}},
        {{false, 5, "Node_Emitter"}, {true, 2, "Node_Collider"}},
        {{true, 0, "Node_Force_Point"}, {false, 1, "Node_Collider"}, {true, 4, "Node_Emitter"}},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        graph::Registry& r = app_test::registry();
        graph::Context* g = graph::new_context(&r);
        graph::Node* import = graph::new_node(&r, app_test::kind("Node_Import"));
        ASSERT_NE(import, nullptr);
        graph::add_node_without_selecting(g, import);
        auto* im = graph::node_data<nodes::Node_Import>(import);
        for (const Pin& pin : cases[c]) {
            graph::Node* movable = graph::new_node(&r, app_test::kind(pin.drives));
            ASSERT_NE(movable, nullptr) << pin.drives;
            graph::add_node_without_selecting(g, movable);
            ASSERT_TRUE(cindrova2::set_node_bool(movable, "parent_control", true));
            movable->vtable->update(movable);
            graph::Input_Pin* control = graph::find_input_pin(movable, "Import control");
            ASSERT_NE(control, nullptr) << pin.drives;
            graph::Output_Pin* out = pin.mesh ? nodes::node_import_add_mesh_pin(im, pin.index, "")
                                              : nodes::node_import_add_bone_pin(im, pin.index, "");
            graph::link_pin(out, control);
        }
        const std::vector<std::string> before = pins_and_links(import);
        ASSERT_EQ(before.size(), cases[c].size());

        const serialize::Bytes bytes = serialize::graph_context_to_bytes(g, false, base::context_allocator());
        serialize::Reader reader;
        ASSERT_EQ(serialize::reader_init_from_bytes(reader, bytes), serialize::Reader_Error::None);
        graph::Context* read = nullptr;
        ASSERT_EQ(serialize::reader_to_graph_context(reader, &r, {0, 0}, nullptr, &read), serialize::Reader_Error::None);
        auto back = std::find_if(read->nodes.begin(), read->nodes.end(),
                                 [](graph::Node* n) { return graph::node_is_kind(n, "Node_Import"); });
        ASSERT_NE(back, read->nodes.end());
        EXPECT_EQ(pins_and_links(*back), before) << "case " << c;
        // Saving what was read gives the same buffer again.
        const serialize::Bytes again = serialize::graph_context_to_bytes(read, false, base::context_allocator());
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), again.begin(), again.end())) << "case " << c;

        graph::delete_context(read, true);
        graph::delete_context(g, true);
    }
}

}  // namespace
