// Project files and undo over a graph holding one node of every registered
// kind: what is saved, opened and saved again is the same file, links from
// pins that share a label come back to their own pins, values the kinds
// cannot use are repaired on reading, and undo and redo step between states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cindrova2/nodes/node_import.h"
#include "cindrova2/nodes/node_render.h"
#include "cindrova2/tests/app_fixture.h"
#include "cindrova2/undo/undo.h"
#include "graph/automation.h"
#include "graph/evaluate.h"
#include "graph/modulation.h"
#include "graph/queries.h"
#include "graph/parameter.h"

namespace {

namespace cm = cindrova2;
using app_test::App_Test;
using app_test::kind;
using app_test::kind_name;
using i64 = int64_t;
using u32 = uint32_t;
using u64 = uint64_t;
using f64 = double;

bool same(const serialize::Bytes& a, const serialize::Bytes& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

graph::Node* node_of(graph::Context* g, std::string_view kind_name_) {
    for (graph::Node* n : g->nodes)
        if (kind_name(n) == kind_name_) return n;
    return nullptr;
}

graph::Output_Pin* output(graph::Node* n, std::string_view label) {
    for (graph::Output_Pin* p : n->outputs)
        if (p->base.info && p->base.info->label == label) return p;
    return nullptr;
}

graph::Input_Pin* input(graph::Node* n, std::string_view label) {
    for (graph::Input_Pin* p : n->inputs)
        if (p->base.info && p->base.info->label == label) return p;
    return nullptr;
}

i64 parameter_id(graph::Node* n, std::string_view key) {
    auto it = n->info->parameter_name_map.find(key);
    return it == n->info->parameter_name_map.end() ? -1 : it->second;
}

// Every third parameter of a node away from its default: enumerations to
// their second value, texts to a text of their own, numbers and flags to a
// point inside their range. Answers how many changed.
int change_parameters(graph::Node* n) {
    int changed = 0;
    for (i64 i = 1; i < n->info->parameter_count; i += 3) {
        graph::Type_Id t = graph::get_parameter_value_type(n, i);
        if (!t) continue;
        if (graph::parameter_is_enum(n, i)) {
            if (graph::get_parameter_enum_names(n, i).size() < 2) continue;
            graph::set_parameter_integer(n, i, graph::get_parameter_as_i64(n, i) == 1 ? 0 : 1);
        } else if (base::unwrap_named(t)->kind == base::Type_Kind::String) {
            graph::set_parameter_string(n, i, "text " + std::to_string(i));
        } else if (graph::parameter_has_components(n, i)) {
            graph::set_component_from_normalized_f64(n, i, 0, 0.375);
        } else {
            continue;
        }
        changed += graph::is_parameter_default(n, i) ? 0 : 1;
    }
    return changed;
}

// The scene of the test: every kind once (twice for the Import's camera),
// with changed values, automation keys, parameter pins, links, groups,
// notes, Render rows with channel links and an Import node whose bone pins
// share the label "(unnamed)".
struct Scene {
    graph::Context* graph = nullptr;
    int kinds = 0;
    int changed = 0;
};

Scene make_scene() {
    Scene s;
    graph::Registry& r = app_test::registry();
    s.graph = graph::new_context(&r);
    f64 x = 0;
    for (graph::Type_Id type : r.kinds_in_order) {
        graph::Node* n = graph::new_node(&r, type);
        EXPECT_NE(n, nullptr);
        if (!n) continue;
        n->pos = {x, x / 2};
        x += 40;
        n->label = "node " + std::to_string(s.kinds);
        graph::add_node_without_selecting(s.graph, n);
        s.changed += change_parameters(n);
        ++s.kinds;
    }
    graph::Context* g = s.graph;
    graph::Node* sim = node_of(g, "Node_Simulation");
    graph::Node* volume = node_of(g, "Node_Volume");
    graph::Node* scene = node_of(g, "Node_Scene");
    graph::Node* render = node_of(g, "Node_Render");
    graph::Node* camera = node_of(g, "Node_Camera");
    graph::Node* shading = node_of(g, "Node_Shading");
    graph::Node* gradient = node_of(g, "Node_Color_Gradient");
    graph::Node* oscillator = node_of(g, "Node_Oscillator");
    graph::Node* emitter = node_of(g, "Node_Emitter");
    graph::Node* collider = node_of(g, "Node_Collider");
    graph::Node* import = node_of(g, "Node_Import");
    EXPECT_TRUE(sim && volume && scene && render && camera && shading && gradient && oscillator && emitter && collider &&
                import);
    if (!(sim && volume && scene && render && camera && shading && gradient && oscillator && emitter && collider && import))
        return s;

    graph::link_pin(output(sim, "Volume"), input(volume, "Volume"));
    graph::link_pin(output(volume, "Volume"), input(scene, "Volume"));
    graph::link_pin(output(scene, "Scene"), input(render, "Scene"));
    graph::link_pin(output(camera, "Camera"), input(render, "Camera"));
    graph::link_pin(output(node_of(g, "Node_Emitter"), "Emitter"), input(sim, "Emitters"));

    // Parameter pins: one driven by a modulator, one exposed but not linked.
    const i64 fire = parameter_id(shading, "flames_Ramp_color");
    EXPECT_GE(fire, 0);
    graph::add_parameter_pin(shading, fire);
    graph::link_pin(output(gradient, "Color"), shading->parameter_pins[fire]);
    const i64 flame = parameter_id(sim, "master_flame");
    graph::add_parameter_pin(sim, flame);
    EXPECT_TRUE(sim->parameter_pins.count(flame));
    for (i64 i = 0; i < emitter->info->parameter_count; ++i) {
        if (graph::get_parameter_value_type(emitter, i) != base::type_of<double>()) continue;
        graph::add_parameter_pin(emitter, i);
        if (!oscillator->outputs.empty()) graph::link_pin(oscillator->outputs[0], emitter->parameter_pins[i]);
        break;
    }

    // Automation keys on two components of a vector and on a number.
    const i64 offset = parameter_id(sim, "advection_offset");
    EXPECT_TRUE(graph::add_parameter_automation(sim, offset));
    graph::add_automation_key(sim, offset, 0.0, 0);
    graph::add_automation_key(sim, offset, 1.5, 0);
    graph::add_automation_key(sim, offset, 0.5, 2);
    const i64 smoke = parameter_id(sim, "master_smoke");
    EXPECT_TRUE(graph::add_parameter_automation(sim, smoke));
    graph::add_automation_key(sim, smoke, 0.25, 0);
    sim->parameter_favorites[smoke] = true;
    sim->parameter_label_overrides[flame] = "Flame";
    graph::add_parameter_randomization(camera, 1);

    // The Render node's rows and a channel link between them.
    auto* rd = graph::node_data<nodes::Node_Render>(render);
    nodes::Node_Render_Row* depth = nodes::node_render_add_row(rd, cindrova_simulator::Capture_Type::Depth, false);
    nodes::Node_Render_Row* alpha = nodes::node_render_add_row(rd, cindrova_simulator::Capture_Type::Alpha, true);
    depth->dst.name = "depth pass";
    nodes::node_render_link_channels(&alpha->src.channels[0], &depth->dst.channels[1]);

    // The Import node's pins: a camera, two bones that share the label
    // "(unnamed)" and a mesh; the second bone drives the Collider.
    auto* im = graph::node_data<nodes::Node_Import>(import);
    nodes::node_import_add_camera_pin(im, "shot cam");
    nodes::node_import_add_bone_pin(im, 3, "");
    graph::Output_Pin* second_bone = nodes::node_import_add_bone_pin(im, 7, "");
    nodes::node_import_add_mesh_pin(im, 2, "hull");
    // The movable kinds show their "Import control" input once they follow an import.
    for (graph::Node* movable : {emitter, collider}) {
        EXPECT_TRUE(cm::set_node_bool(movable, "parent_control", true));
        movable->vtable->update(movable);
        EXPECT_NE(input(movable, "Import control"), nullptr);
    }
    graph::link_pin(output(import, "Transform"), input(emitter, "Import control"));
    graph::link_pin(second_bone, input(collider, "Import control"));

    graph::Group* group = graph::add_group(g);
    group->comment = "Every kind";
    group->pos = {-20, -30};
    group->size = {900, 400};
    group->color_idx = 3;
    graph::Note* note = graph::add_note(g);
    note->text = "a note\nwith two lines";
    note->pos = {12.5, -8};
    note->size = {200, 80};

    // The kinds settle their values the way every frame does before anything is saved.
    graph::update_all_nodes(g, 0.0, false);
    return s;
}

graph::Context* read_graph(const serialize::Bytes& bytes, std::string* issues) {
    serialize::Reader reader;
    EXPECT_EQ(serialize::reader_init_from_bytes(reader, bytes), serialize::Reader_Error::None);
    graph::Context* g = nullptr;
    EXPECT_EQ(serialize::reader_to_graph_context(reader, &app_test::registry(), {0, 0}, issues, &g),
              serialize::Reader_Error::None);
    return g;
}

using All_Kinds = App_Test;

TEST_F(All_Kinds, GraphOfEveryKindSavedOpenedAndSavedAgainIsTheSameBuffer) {
    Scene s = make_scene();
    ASSERT_NE(s.graph, nullptr);
    // Every kind of the application (the MIDI modulator joins when it is linked in).
    EXPECT_GE(s.kinds, 42);
    EXPECT_EQ(size_t(s.kinds), app_test::registry().kinds_in_order.size());
    EXPECT_GT(s.changed, 100);
    const serialize::Bytes first = serialize::graph_context_to_bytes(s.graph, false, base::context_allocator());
    ASSERT_FALSE(first.empty());
    std::string issues = "unset";
    graph::Context* read = read_graph(first, &issues);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(issues, "");
    EXPECT_EQ(read->nodes.size(), size_t(s.kinds));
    EXPECT_EQ(app_test::links_of(read), app_test::links_of(s.graph));
    const serialize::Bytes second = serialize::graph_context_to_bytes(read, false, base::context_allocator());
    EXPECT_TRUE(same(first, second)) << first.size() << " bytes, then " << second.size();
    // Undo entries store texts without the cache; they too read back to the same graph.
    const serialize::Bytes uncached = serialize::graph_context_to_bytes(read, true, base::context_allocator());
    graph::Context* from_uncached = read_graph(uncached, nullptr);
    EXPECT_TRUE(same(first, serialize::graph_context_to_bytes(from_uncached, false, base::context_allocator())));
    graph::delete_context(from_uncached, true);
    graph::delete_context(read, true);
    graph::delete_context(s.graph, true);
}

TEST_F(All_Kinds, ProjectOfEveryKindSavedOpenedAndSavedAgainIsTheSameFile) {
    Scene s = make_scene();
    ASSERT_NE(s.graph, nullptr);
    cm::Project* p = cm::new_project_with_graph(s.graph);
    p->settings.loop = true;
    p->settings.export_quality.SOIT_quality = cm::SOIT_Quality::Low;
    cm::project_add_tag(p, "every kind");
    p->current_render_node_id = node_of(s.graph, "Node_Render")->id;
    const serialize::Bytes first = cm::project_to_bytes(p);
    ASSERT_FALSE(first.empty());
    serialize::Reader reader;
    ASSERT_EQ(serialize::reader_init_from_bytes(reader, first), serialize::Reader_Error::None);
    std::string issues;
    cm::Project* q = nullptr;
    ASSERT_EQ(cm::load_project_internal(reader, &issues, &q), serialize::Reader_Error::None);
    EXPECT_EQ(issues, "");
    const serialize::Bytes second = cm::project_to_bytes(q);
    EXPECT_TRUE(same(first, second)) << first.size() << " bytes, then " << second.size();
    cm::delete_project(q);
    cm::delete_project(p);
}

TEST_F(All_Kinds, ReadNodesKeepTheirRowsPinsAndLinksToPinsSharingALabel) {
    Scene s = make_scene();
    ASSERT_NE(s.graph, nullptr);
    graph::Context* read = read_graph(serialize::graph_context_to_bytes(s.graph, false, base::context_allocator()), nullptr);
    ASSERT_NE(read, nullptr);

    graph::Node* import = node_of(read, "Node_Import");
    ASSERT_NE(import, nullptr);
    auto* im = graph::node_data<nodes::Node_Import>(import);
    ASSERT_EQ(im->bone_pins.size(), 2u);
    EXPECT_EQ(im->bone_indices, (std::vector<i64>{3, 7}));
    EXPECT_EQ(im->bone_pins[0]->base.info->label, "(unnamed)");
    EXPECT_EQ(im->bone_pins[1]->base.info->label, "(unnamed)");
    // The link of the second "(unnamed)" bone is on the second pin, not the first.
    EXPECT_TRUE(im->bone_pins[0]->base.raw_links.empty());
    ASSERT_EQ(im->bone_pins[1]->base.raw_links.size(), 1u);
    EXPECT_EQ(kind_name(im->bone_pins[1]->base.raw_links[0]->parent), "Node_Collider");
    ASSERT_EQ(im->camera_pins.size(), 1u);
    EXPECT_EQ(im->camera_pins[0]->base.info->label, "shot cam");

    auto* rd = graph::node_data<nodes::Node_Render>(node_of(read, "Node_Render"));
    auto* original = graph::node_data<nodes::Node_Render>(node_of(s.graph, "Node_Render"));
    ASSERT_EQ(rd->rows.size(), original->rows.size());
    for (size_t i = 0; i < rd->rows.size(); ++i) {
        EXPECT_EQ(rd->rows[i]->src.type, original->rows[i]->src.type) << i;
        EXPECT_EQ(rd->rows[i]->dst.name, original->rows[i]->dst.name) << i;
    }
    // Channel links, as row and channel indices on both nodes.
    auto channel_links = [](const nodes::Node_Render* node) {
        std::vector<std::string> out;
        for (size_t r = 0; r < node->rows.size(); ++r)
            for (size_t c = 0; c < 4; ++c)
                for (const nodes::Node_Render_Channel* to : node->rows[r]->src.channels[c].links) {
                    const nodes::Channel_Indices i = nodes::node_render_channel_to_indices(node, to);
                    out.push_back(std::to_string(r) + "." + std::to_string(c) + " -> " + std::to_string(i.row) + "." +
                                  std::to_string(i.channel) + (i.found ? "" : " (lost)"));
                }
        return out;
    };
    EXPECT_FALSE(channel_links(original).empty());
    EXPECT_EQ(channel_links(rd), channel_links(original));

    graph::Node* sim = node_of(read, "Node_Simulation");
    const i64 offset = parameter_id(sim, "advection_offset");
    ASSERT_TRUE(sim->parameter_automation.count(offset));
    EXPECT_EQ(sim->parameter_automation[offset].lanes[0].keys.size(), 2u);
    EXPECT_EQ(sim->parameter_automation[offset].lanes[2].keys.size(), 1u);
    EXPECT_EQ(sim->parameter_label_overrides[parameter_id(sim, "master_flame")], "Flame");
    EXPECT_TRUE(sim->parameter_pins.count(parameter_id(sim, "master_flame")));
    graph::Node* shading = node_of(read, "Node_Shading");
    const i64 fire = parameter_id(shading, "flames_Ramp_color");
    ASSERT_TRUE(shading->parameter_pins.count(fire));
    ASSERT_EQ(shading->parameter_pins[fire]->base.raw_links.size(), 1u);
    EXPECT_EQ(kind_name(shading->parameter_pins[fire]->base.raw_links[0]->parent), "Node_Color_Gradient");
    ASSERT_EQ(read->groups.size(), 1u);
    EXPECT_EQ(read->groups[0]->comment, "Every kind");
    ASSERT_EQ(read->notes.size(), 1u);
    EXPECT_EQ(read->notes[0]->text, "a note\nwith two lines");

    graph::delete_context(read, true);
    graph::delete_context(s.graph, true);
}

TEST_F(All_Kinds, LinkFromAPinWithAUniqueLabelCarriesNoPosition) {
    // Only a link that its label alone would misplace records a position, so
    // ordinary graphs keep links without metadata.
    Scene s = make_scene();
    ASSERT_NE(s.graph, nullptr);
    const serialize::Bytes bytes = serialize::graph_context_to_bytes(s.graph, false, base::context_allocator());
    serialize::Reader reader;
    ASSERT_EQ(serialize::reader_init_from_bytes(reader, bytes), serialize::Reader_Error::None);
    const serialize::Array links = reader.header.links;
    int with_metadata = 0;
    for (u32 i = 1; i < links.length; ++i) {
        serialize::Link l;
        std::memcpy(&l, bytes.data() + links.offset + sizeof l * i, sizeof l);
        if (l.metadata.length) {
            ++with_metadata;
            EXPECT_EQ(serialize::reader_string(reader, l.from_name), "(unnamed)");
        }
    }
    EXPECT_EQ(with_metadata, 1);
    graph::delete_context(s.graph, true);
}

TEST_F(All_Kinds, UnusableValuesFromAFileAreRepairedOnReading) {
    graph::Context* g = graph::new_context(&app_test::registry());
    graph::Node* noise = graph::new_node(&app_test::registry(), kind("Node_Force_Noise"));
    graph::add_node_without_selecting(g, noise);
    double octaves = 0;
    ASSERT_TRUE(cm::set_node_f64(noise, "octaves", 5000));
    graph::Context* read = read_graph(serialize::graph_context_to_bytes(g, false, base::context_allocator()), nullptr);
    ASSERT_EQ(read->nodes.size(), 1u);
    ASSERT_TRUE(cm::get_node_f64(read->nodes[0], "octaves", &octaves));
    EXPECT_GE(octaves, 1);
    EXPECT_LE(octaves, 8);
    graph::delete_context(read, true);
    graph::delete_context(g, true);
}

TEST_F(All_Kinds, UndoAndRedoStepBetweenStatesOfEveryKind) {
    Scene s = make_scene();
    ASSERT_NE(s.graph, nullptr);
    cm::Project* p = cm::new_project_with_graph(s.graph);
    ASSERT_TRUE(undo::commit(p->undo, p->graph));
    const serialize::Bytes before = serialize::graph_context_to_bytes(p->graph, false, base::context_allocator());

    graph::Node* render = node_of(p->graph, "Node_Render");
    const u64 render_id = render->id;
    nodes::node_render_add_row(graph::node_data<nodes::Node_Render>(render), cindrova_simulator::Capture_Type::Smoke,
                               false);
    graph::Node* sim = node_of(p->graph, "Node_Simulation");
    graph::set_component_from_normalized_f64(sim, parameter_id(sim, "master_flame"), 0, 0.9);
    ASSERT_TRUE(undo::commit(p->undo, p->graph));
    const serialize::Bytes after = serialize::graph_context_to_bytes(p->graph, false, base::context_allocator());
    ASSERT_FALSE(same(before, after));

    ASSERT_TRUE(undo::undo(p->undo, &p->graph));
    EXPECT_TRUE(same(before, serialize::graph_context_to_bytes(p->graph, false, base::context_allocator())));
    EXPECT_EQ(p->graph->nodes.size(), size_t(s.kinds));
    ASSERT_TRUE(undo::redo(p->undo, &p->graph));
    EXPECT_TRUE(same(after, serialize::graph_context_to_bytes(p->graph, false, base::context_allocator())));
    graph::Node* redone = graph::find_node_by_id_recursive(p->graph, render_id);
    ASSERT_NE(redone, nullptr);
    EXPECT_EQ(graph::node_data<nodes::Node_Render>(redone)->rows.back()->src.type, cindrova_simulator::Capture_Type::Smoke);
    EXPECT_FALSE(undo::redo(p->undo, &p->graph));
    cm::delete_project(p);
}

}  // namespace
