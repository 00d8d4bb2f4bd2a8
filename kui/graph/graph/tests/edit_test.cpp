// Editing the graph: the editor's commands performed in a frame (the graph
// before, the command, the graph after), copy and paste through the
// clipboard with new ids, auto-arrange in columns by link depth, the drag of
// nodes with the groups that carry them, and the import extensions.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <set>

#include "base/reflect_define.h"
#include "cindrova2/serialize/serialize.h"
#include "graph/evaluate.h"
#include "graph/graph.h"
#include "graph/parameter.h"
#include "graph/queries.h"
#include "kui/windows.h"
#include "kui/clipboard.h"
#include "kui/graph/graph/graph.h"
#include "kui/shortcuts.h"
#include "kui/tests/kui_fixture.h"

namespace graph_edit_test {

struct Node_Feed {
    graph::Node node;
};
struct Node_Solo {
    graph::Node node;
};
struct Node_Knob {
    graph::Node node;
    double gain = 0;
};
BASE_REFLECT_DECLARE(Node_Feed);
BASE_REFLECT_DECLARE(Node_Solo);
BASE_REFLECT_DECLARE(Node_Knob);
BASE_REFLECT_RECORD(Node_Feed, (node))
BASE_REFLECT_RECORD(Node_Solo, (node))
BASE_REFLECT_RECORD(Node_Knob, (node, gain))

}  // namespace graph_edit_test

namespace {

using graph_edit_test::Node_Feed;
using graph_edit_test::Node_Knob;
using graph_edit_test::Node_Solo;
namespace kgg = kui_graph_graph;

// The application's codec of copied items: the serialised graph format.
const kgg::Items_Codec codec{
    [](graph::Registry* r, std::span<graph::Node* const> nodes, std::span<graph::Group* const> groups,
       std::span<graph::Note* const> notes, std::array<double, 2> origin) {
        const serialize::Bytes b = serialize::items_to_bytes(r, nodes, groups, notes, origin, base::heap_allocator());
        return std::vector<uint8_t>(b.begin(), b.end());
    },
    [](graph::Context* g, std::span<const uint8_t> bytes, std::array<double, 2> at, kgg::Pasted_Items* out) {
        serialize::Appended a;
        const bool ok = serialize::paste_from_bytes(g, bytes, at, &a);
        *out = {a.nodes, a.groups, a.notes};
        return ok;
    }};

std::string& clipboard_text() {
    static std::string text;
    return text;
}

// Feed: inputs "A" and "B", output "Out", toggleable, imports ".obj" and
// ".abc". Solo: one enabled instance at most, output "Out".
struct Edit_Fixture : ::testing::Test {
    kui_test::Harness h{kui::default_style(), true};
    graph::Registry registry;
    graph::Node_Info feed_info, solo_info;
    std::vector<graph::Pin_Info> feed_in, feed_out, solo_out;
    static constexpr std::string_view feed_ext[] = {"obj", "abc"};
    graph::Context* g = nullptr;
    kgg::Graph_Settings settings;
    std::vector<uint64_t> selected_ids;
    kgg::Node_Kind_Registry kinds;
    std::string window_to_open;

    static graph::Pin_Info pin(std::string_view label) {
        graph::Pin_Info p;
        p.base.label = label;
        return p;
    }
    void SetUp() override {
        graph::registry_init(&registry);
        feed_in = {pin("A"), pin("B")};
        feed_out = {pin("Out")};
        solo_out = {pin("Out")};
        feed_info.base.label = "Feed";
        feed_info.base.toggleable = true;
        feed_info.base.import_file_ext = feed_ext;
        feed_info.input_pins = feed_in;
        feed_info.output_pins = feed_out;
        solo_info.base.label = "Solo";
        solo_info.base.max_instances = 1;
        solo_info.output_pins = solo_out;
        ASSERT_TRUE(graph::registry_add_node<Node_Feed>(&registry, &feed_info));
        ASSERT_TRUE(graph::registry_add_node<Node_Solo>(&registry, &solo_info));
        g = graph::new_context(&registry);
        settings.selected_node_ids = &selected_ids;
        settings.ui_nodes = &kinds;
        settings.window_to_open = &window_to_open;
        settings.items_codec = &codec;
        clipboard_text().clear();
        h.ctx->io.set_clipboard = [](void*, std::string_view text) { clipboard_text() = std::string(text); };
        h.ctx->io.get_clipboard = [](void*) { return clipboard_text(); };
    }
    void TearDown() override {
        h.frame([] {});
        graph::delete_context(g, true);
        graph::registry_fini(&registry);
    }
    graph::Node* feed(double x = 0, double y = 0) { return add(&graph::new_node<Node_Feed>(&registry)->node, x, y); }
    graph::Node* solo(double x = 0, double y = 0) { return add(&graph::new_node<Node_Solo>(&registry)->node, x, y); }
    graph::Node* add(graph::Node* n, double x, double y) {
        n->pos = {x, y};
        graph::add_node_without_selecting(g, n);
        return n;
    }
    static void link(graph::Node* from, graph::Node* to, size_t input = 0) {
        graph::link_pin(from->outputs[0], to->inputs[input]);
    }
    static bool linked(graph::Node* from, graph::Node* to) {
        for (graph::Pin* p : from->outputs[0]->base.raw_links)
            if (p->parent == to) return true;
        return false;
    }
    void frame() {
        h.frame([&] {
            kui::push_layout(h.ctx.get(), {0, 0, 800, 600}, {0, 0});
            kgg::graph(h.ctx.get(), g, &settings, {}, false);
            kui::pop_layout(h.ctx.get());
        });
    }
    kgg::Graph_State* state() { return kgg::find_graph_state(h.ctx.get(), g); }
    // The selection as clicks leave it: a single node is the active one.
    void select(std::initializer_list<graph::Node*> nodes) {
        state()->selection.selected.clear();
        for (graph::Node* n : nodes) kui_selection::select(&state()->selection, kgg::item_of(n));
        g->active_node_id = nodes.size() == 1 ? (*nodes.begin())->id : 0;
        state()->last_active_node_id = g->active_node_id;
    }
    // The editor shown, its nodes drawn at rest, and the graph the panel the
    // keys go to (a press on its empty corner).
    void show() {
        frame();
        frame();
        h.move(795, 595);
        frame();
        h.press(795, 595);
        frame();
        h.release(795, 595);
        frame();
        frame();
    }
    void command(std::string_view id) {
        kui::perform_shortcut(h.ctx.get(), id);
        frame();
    }
    // A left click: the pointer moved there, pressed and released a frame
    // apart, and a frame for what the click opened or closed.
    void click(int x, int y) {
        h.click(x, y, [&] { frame(); });
        frame();
    }
};

using Graph_Commands = Edit_Fixture;

// Each command from a graph of three nodes A (left), B and C (right), with
// a group framing A and a note; what the graph holds afterwards.
TEST_F(Graph_Commands, EachCommandChangesTheGraphAsItSays) {
    struct Case {
        std::string_view command;
        std::function<void(Edit_Fixture&, graph::Node*, graph::Node*, graph::Node*)> before;
        std::function<void(Edit_Fixture&, graph::Node*, graph::Node*, graph::Node*)> after;
    };
    using F = Edit_Fixture;
    using N = graph::Node*;
    const Case cases[] = {
        {"delete",
         [](F& f, N a, N, N) {
             f.select({a});
             kui_selection::select(&f.state()->selection, kgg::item_of(f.g->groups[0]));
             kui_selection::select(&f.state()->selection, kgg::item_of(f.g->notes[0]));
         },
         [](F& f, N, N b, N c) {
             EXPECT_EQ(f.g->nodes, (std::vector<N>{b, c}));
             EXPECT_TRUE(f.g->groups.empty());
             EXPECT_TRUE(f.g->notes.empty());
             EXPECT_TRUE(f.selected_ids.empty());
         }},
        {"select-all", [](F& f, N a, N, N) { f.select({a}); },
         [](F& f, N, N, N) {
             EXPECT_EQ(f.selected_ids.size(), 3u);
             EXPECT_EQ(f.state()->selection.selected.size(), 5u);
         }},
        {"select-upstream",
         [](F& f, N a, N b, N c) {
             link(a, b);
             link(b, c);
             f.select({c});
         },
         [](F& f, N, N, N) { EXPECT_EQ(f.selected_ids.size(), 3u); }},
        {"select-downstream",
         [](F& f, N a, N b, N) {
             link(a, b);
             f.select({b});
         },
         [](F& f, N, N b, N) { EXPECT_EQ(f.selected_ids, std::vector<uint64_t>{b->id}); }},
        {"autolink",
         [](F& f, N a, N b, N c) {
             f.select({a, b, c});
         },
         [](F&, N a, N b, N c) {
             EXPECT_TRUE(linked(a, b));
             EXPECT_TRUE(linked(b, c));
             EXPECT_FALSE(linked(a, c));
         }},
        {"unlink",
         [](F& f, N a, N b, N c) {
             link(a, b);
             link(b, c);
             f.select({a, b});
         },
         [](F&, N a, N b, N c) {
             EXPECT_FALSE(linked(a, b));
             EXPECT_TRUE(b->inputs[0]->base.raw_links.empty());
             EXPECT_TRUE(linked(b, c));
         }},
        {"toggle-selected-nodes",
         [](F& f, N a, N b, N) {
             b->on = false;
             f.select({a, b});
         },
         [](F&, N a, N b, N c) {
             EXPECT_TRUE(a->on && b->on);
             EXPECT_TRUE(c->on);
         }},
        {"create-comment", [](F& f, N a, N, N) { f.select({a}); },
         [](F& f, N a, N, N) {
             ASSERT_EQ(f.g->groups.size(), 2u);
             const graph::Group* made = f.g->groups[1];
             EXPECT_EQ(made->comment, "Comment 2");
             const double header = f.h.ctx->style.size(kui::Size_Id::Height);
             EXPECT_DOUBLE_EQ(made->pos[0], a->pos[0] - 16);
             EXPECT_DOUBLE_EQ(made->pos[1], a->pos[1] - header - 16);
             EXPECT_TRUE(f.state()->selection.selected.empty());
         }},
        {"create-comment", [](F& f, N, N, N) { f.select({}); },
         [](F& f, N, N, N) {
             EXPECT_EQ(f.g->groups.size(), 1u);
             EXPECT_TRUE(f.state()->placement_active);
             EXPECT_EQ(f.state()->placement_kind, kgg::Placement_Kind::Group);
         }},
        {"create-note", [](F& f, N, N, N) { f.select({}); },
         [](F& f, N, N, N) {
             EXPECT_TRUE(f.state()->placement_active);
             EXPECT_EQ(f.state()->placement_kind, kgg::Placement_Kind::Note);
         }},
        {"cut", [](F& f, N a, N, N) { f.select({a}); },
         [](F& f, N, N b, N c) {
             EXPECT_EQ(f.g->nodes, (std::vector<N>{b, c}));
             EXPECT_EQ(kui::clipboard_kind_of(clipboard_text()), kui::clipboard_nodes_and_groups);
         }},
        {"copy", [](F& f, N, N, N) { f.select({}); },
         [](F& f, N, N, N) {
             EXPECT_EQ(f.g->nodes.size(), 3u);
             EXPECT_EQ(clipboard_text(), "before");
         }},
        {"duplicate", [](F& f, N a, N, N) { f.select({a}); },
         [](F& f, N a, N, N) {
             ASSERT_EQ(f.g->nodes.size(), 4u);
             EXPECT_NE(f.g->nodes[3]->id, a->id);
             EXPECT_EQ(f.selected_ids, std::vector<uint64_t>{f.g->nodes[3]->id});
             EXPECT_EQ(clipboard_text(), "before");
         }},
        {"rename", [](F& f, N a, N, N) { f.select({a}); },
         [](F& f, N a, N, N) { EXPECT_EQ(f.state()->rename_node, a); }},
        {"edit-parameters", [](F& f, N a, N, N) { f.select({a}); },
         [](F& f, N a, N, N) { EXPECT_EQ(f.window_to_open, "Feed###parameters:" + std::to_string(a->id)); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.command));
        graph::delete_context(g, true);
        g = graph::new_context(&registry);
        graph::Node *a = feed(0, 0), *b = feed(300, 0), *c = feed(600, 0);
        graph::Group* group = graph::add_group(g);
        group->pos = {-20, -60};
        group->size = {260, 260};
        graph::add_note(g)->pos = {0, 400};
        window_to_open.clear();
        clipboard_text() = "before";
        show();
        k.before(*this, a, b, c);
        frame();
        command(k.command);
        frame();
        k.after(*this, a, b, c);
        h.frame([] {});
    }
}

// The placement tool: a click without a drag makes the item at its least
// size at the click point; Escape alone disarms it.
TEST_F(Graph_Commands, ThePlacementToolMakesANoteOrAGroupWhereItIsClicked) {
    feed(0, 0);
    show();
    command("create-note");
    ASSERT_TRUE(state()->placement_active);
    const std::array<int32_t, 2> origin = state()->origin;
    h.move(300, 200);
    frame();
    h.press(300, 200);
    frame();
    h.release(300, 200);
    frame();
    EXPECT_FALSE(state()->placement_active);
    ASSERT_EQ(g->notes.size(), 1u);
    EXPECT_EQ(g->notes[0]->text, "Note 1");
    EXPECT_EQ(g->notes[0]->pos, (std::array<double, 2>{double(300 - origin[0]), double(200 - origin[1])}));
    EXPECT_EQ(g->notes[0]->size, (std::array<double, 2>{60, 60}));
    // The note editor opened on it.
    EXPECT_EQ(state()->edit_note, g->notes[0]);
    command("create-comment");
    ASSERT_TRUE(state()->placement_active);
    h.ctx->io.key_pressed.add(kui::Key::Escape);
    frame();
    EXPECT_FALSE(state()->placement_active);
    EXPECT_TRUE(g->groups.empty());
}

// Keys go to the graph only while it is the panel of the keys.
TEST_F(Graph_Commands, CommandsOfAnotherPanelAreLeftAlone) {
    graph::Node* a = feed();
    frame();
    frame();
    select({a});
    kui::Panel other;
    h.ctx->io.shortcuts.active_panel = &other;
    command("delete");
    EXPECT_EQ(g->nodes.size(), 1u);
    EXPECT_TRUE(h.ctx->io.shortcuts.performed.contains("delete"));
}

using Copy_Paste = Edit_Fixture;

TEST_F(Copy_Paste, PastedNodesGetNewIdsAndKeepOnlyTheLinksAmongThemselves) {
    graph::Node *a = feed(500, 300), *b = feed(700, 300), *outside = feed(900, 300);
    link(a, b);
    link(b, outside);
    graph::Note* note = graph::add_note(g);
    note->pos = {450, 320};
    note->text = "remember";
    graph::Group* group = graph::add_group(g);
    group->pos = {480, 280};
    group->size = {100, 50};
    group->comment = "frame";
    group->color_idx = 4;
    frame();
    select({a, b});
    kui_selection::select(&state()->selection, kgg::item_of(note));
    kui_selection::select(&state()->selection, kgg::item_of(group));
    ASSERT_TRUE(kgg::copy_items(h.ctx.get(), state()));

    const kgg::Pasted_Items first = kgg::paste_items(h.ctx.get(), state(), {0, 0});
    ASSERT_EQ(first.nodes.size(), 2u);
    ASSERT_EQ(first.notes.size(), 1u);
    ASSERT_EQ(first.groups.size(), 1u);
    std::map<double, graph::Node*> by_x;
    for (graph::Node* n : first.nodes) by_x[n->pos[0]] = n;
    // Positions relative to the copied set's corner (450, 280).
    ASSERT_EQ(by_x.size(), 2u);
    graph::Node* pa = by_x.begin()->second;
    graph::Node* pb = std::next(by_x.begin())->second;
    EXPECT_EQ(pa->pos, (std::array<double, 2>{50, 20}));
    EXPECT_EQ(pb->pos, (std::array<double, 2>{250, 20}));
    EXPECT_EQ(first.notes[0]->pos, (std::array<double, 2>{0, 40}));
    EXPECT_EQ(first.notes[0]->text, "remember");
    EXPECT_EQ(first.groups[0]->pos, (std::array<double, 2>{30, 0}));
    EXPECT_EQ(first.groups[0]->size, group->size);
    EXPECT_EQ(first.groups[0]->comment, "frame");
    EXPECT_EQ(first.groups[0]->color_idx, 4);
    // New ids; the link between the copies is there, the one to the node
    // left out is not, and the originals keep theirs.
    const std::set<uint64_t> old_ids{a->id, b->id, outside->id};
    EXPECT_FALSE(old_ids.contains(pa->id));
    EXPECT_FALSE(old_ids.contains(pb->id));
    EXPECT_TRUE(linked(pa, pb));
    EXPECT_EQ(pb->outputs[0]->base.raw_links.size(), 0u);
    EXPECT_TRUE(linked(a, b));
    EXPECT_TRUE(linked(b, outside));
    // A second paste is another copy, and only it is selected.
    const kgg::Pasted_Items second = kgg::paste_items(h.ctx.get(), state(), {1000, 0});
    ASSERT_EQ(second.nodes.size(), 2u);
    EXPECT_NE(second.nodes[0]->id, pa->id);
    EXPECT_NE(second.nodes[0]->id, pb->id);
    EXPECT_EQ(g->nodes.size(), 7u);
    EXPECT_EQ(state()->selection.selected.size(), 4u);
    for (graph::Node* n : second.nodes) EXPECT_TRUE(kgg::is_selected(state(), n));
    EXPECT_FALSE(kgg::is_selected(state(), pa));
}

// A paste lands under the pointer, also when the pointer is away from the
// graph (a paste chosen from a menu of the window).
TEST_F(Copy_Paste, APasteLandsUnderThePointer) {
    h.ctx->io.window_size = {1200, 800};  // room beside the 800 x 600 graph
    graph::Node* a = feed(100, 100);
    show();
    select({a});
    ASSERT_TRUE(kgg::copy_items(h.ctx.get(), state()));
    const auto on_screen = [&](const graph::Node* n) {
        const kgg::Graph_State* s = state();
        return std::array<double, 2>{s->origin[0] + n->pos[0] * s->view_scale,
                                     s->origin[1] + n->pos[1] * s->view_scale};
    };
    const std::array<int, 2> places[] = {{300, 200}, {1000, 700}};
    for (size_t i = 0; i < 2; i++) {
        h.move(places[i][0], places[i][1]);
        frame();
        command("paste");
        ASSERT_EQ(g->nodes.size(), i + 2);
        EXPECT_NEAR(on_screen(g->nodes[i + 1])[0], places[i][0], 1) << i;
        EXPECT_NEAR(on_screen(g->nodes[i + 1])[1], places[i][1], 1) << i;
    }
}

TEST_F(Copy_Paste, ForeignOrDamagedClipboardContentPastesNothing) {
    graph::Node* a = feed();
    frame();
    select({a});
    ASSERT_TRUE(kgg::copy_items(h.ctx.get(), state()));
    const kui::Clipboard_Content good = kui::get_clipboard(h.ctx.get());
    std::vector<uint8_t> damaged = good.bytes;
    damaged.back() ^= 0x5a;
    std::vector<uint8_t> short_bytes(good.bytes.begin(), good.bytes.begin() + 100);
    struct Case {
        std::string_view what;
        uint64_t type;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"plain text", kui::clipboard_plain_text, {'h', 'i'}},
        {"timeline keys", kui::clipboard_timeline_keys, good.bytes},
        {"a changed byte", kui::clipboard_nodes_and_groups, damaged},
        {"cut short", kui::clipboard_nodes_and_groups, short_bytes},
    };
    for (const Case& c : cases) {
        kui::set_clipboard(h.ctx.get(), c.type, c.bytes);
        const kgg::Pasted_Items pasted = kgg::paste_items(h.ctx.get(), state(), {0, 0});
        EXPECT_TRUE(pasted.nodes.empty()) << c.what;
        EXPECT_EQ(g->nodes.size(), 1u) << c.what;
    }
    // Nothing selected: nothing is copied and the clipboard stays.
    state()->selection.selected.clear();
    kui::set_clipboard(h.ctx.get(), kui::clipboard_plain_text, std::vector<uint8_t>{'x'});
    EXPECT_FALSE(kgg::copy_items(h.ctx.get(), state()));
    EXPECT_EQ(clipboard_text(), "x");
}

TEST_F(Copy_Paste, APastedNodeOverItsKindsLimitArrivesDisabled) {
    graph::Node* s = solo();
    frame();
    select({s});
    ASSERT_TRUE(kgg::copy_items(h.ctx.get(), state()));
    s->on = false;  // no enabled Solo: the first copy stays enabled
    const kgg::Pasted_Items first = kgg::paste_items(h.ctx.get(), state(), {0, 0});
    ASSERT_EQ(first.nodes.size(), 1u);
    EXPECT_FALSE(first.nodes[0]->disabled);
    const kgg::Pasted_Items second = kgg::paste_items(h.ctx.get(), state(), {0, 0});
    ASSERT_EQ(second.nodes.size(), 1u);
    EXPECT_TRUE(second.nodes[0]->disabled);
}

using Auto_Arrange = Edit_Fixture;

// Nodes of a known size (100 x 40 graph units at zoom 1) selected and
// arranged; the columns by link depth and the rows within them.
TEST_F(Auto_Arrange, NodesGoIntoColumnsByLinkDepth) {
    struct Case {
        std::string_view what;
        int count;
        std::vector<std::array<int, 3>> links;  // from, to, input
        std::vector<int> selected;
        // Expected: per node, its column counted from the right (0 = the
        // roots' column), or -1 for a node that must stay where it was.
        std::vector<int> column;
    };
    const Case cases[] = {
        {"chain", 3, {{0, 1, 0}, {1, 2, 0}}, {0, 1, 2}, {2, 1, 0}},
        {"a node feeding two depths goes with the deeper", 3, {{0, 1, 0}, {0, 2, 0}, {1, 2, 1}}, {0, 1, 2}, {2, 1, 0}},
        {"a single node stays", 1, {}, {0}, {-1}},
        {"unselected nodes stay", 3, {{0, 1, 0}, {1, 2, 0}}, {0, 1}, {1, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what));
        graph::delete_context(g, true);
        g = graph::new_context(&registry);
        kgg::Graph_State s;
        s.graph = g;
        s.view_scale = 1;
        std::vector<graph::Node*> n;
        for (int i = 0; i < c.count; i++) {
            n.push_back(feed(37.0 * i, 11.0 * i * i));
            s.rect_cache[n.back()] = {0, 0, 100, 40};
        }
        for (const auto& l : c.links) link(n[size_t(l[0])], n[size_t(l[1])], size_t(l[2]));
        std::vector<std::array<double, 2>> before;
        for (graph::Node* x : n) before.push_back(x->pos);
        for (int i : c.selected) kui_selection::select(&s.selection, kgg::item_of(n[size_t(i)]));
        kgg::auto_arrange(&s, 24);
        std::map<int, double> column_x;
        for (size_t i = 0; i < n.size(); i++) {
            if (c.column[i] < 0) {
                EXPECT_EQ(n[i]->pos, before[i]) << i;
                continue;
            }
            const auto [it, fresh] = column_x.emplace(c.column[i], n[i]->pos[0]);
            if (!fresh) {
                EXPECT_DOUBLE_EQ(n[i]->pos[0], it->second) << i;
            }
        }
        // Each column lies 128 units (100 wide + 28) left of the one before it.
        for (const auto& [col, x] : column_x)
            if (column_x.contains(col + 1)) {
                EXPECT_DOUBLE_EQ(x - column_x[col + 1], 128.0) << col;
            }
        // The arranged nodes keep their mean position.
        std::array<double, 2> mean_before{}, mean_after{};
        int arranged = 0;
        for (int i : c.selected) {
            mean_before = {mean_before[0] + before[size_t(i)][0], mean_before[1] + before[size_t(i)][1]};
            mean_after = {mean_after[0] + n[size_t(i)]->pos[0], mean_after[1] + n[size_t(i)]->pos[1]};
            arranged++;
        }
        EXPECT_NEAR(mean_after[0] / arranged, mean_before[0] / arranged, 1e-9);
        EXPECT_NEAR(mean_after[1] / arranged, mean_before[1] / arranged, 1e-9);
    }
}

TEST_F(Auto_Arrange, NodesFeedingOneNodeAreStackedInInputOrderAndGroupsFitTheirNodes) {
    kgg::Graph_State s;
    s.graph = g;
    s.view_scale = 1;
    graph::Node *top = feed(0, 500), *bottom = feed(0, -500), *target = feed(400, 0);
    for (graph::Node* x : {top, bottom, target}) s.rect_cache[x] = {0, 0, 100, 40};
    link(top, target, 1);     // feeds input B
    link(bottom, target, 0);  // feeds input A
    graph::Group* group = graph::add_group(g);
    group->pos = {-1000, -1000};
    group->size = {5000, 5000};
    s.rect_cache[group] = {-1000, -1000, 5000, 5000};
    for (graph::Node* x : {top, bottom, target}) kui_selection::select(&s.selection, kgg::item_of(x));
    kui_selection::select(&s.selection, kgg::item_of(group));
    kgg::auto_arrange(&s, 24);
    // Input order: the node on A above the node on B, 16 apart.
    EXPECT_DOUBLE_EQ(top->pos[1] - bottom->pos[1], 40.0 + 16.0);
    EXPECT_DOUBLE_EQ(top->pos[0], bottom->pos[0]);
    EXPECT_DOUBLE_EQ(target->pos[0] - top->pos[0], 128.0);
    // The group framed all three before and is fitted around them: 12 of
    // margin, the header height above.
    EXPECT_DOUBLE_EQ(group->pos[0], bottom->pos[0] - 12);
    EXPECT_DOUBLE_EQ(group->pos[1], std::min({top->pos[1], bottom->pos[1], target->pos[1]}) - 24 - 12);
    EXPECT_DOUBLE_EQ(group->size[0], target->pos[0] + 100 - bottom->pos[0] + 24);
}

using Item_Drag = Edit_Fixture;

// Dragging a selected group carries what lies wholly inside it; a node both
// selected and inside moves once.
TEST_F(Item_Drag, AGroupCarriesItsContentsOnceAndNothingThatOnlyOverlaps) {
    graph::Node *inside = feed(20, 60), *overlapping = feed(200, 60), *away = feed(600, 400);
    graph::Group* group = graph::add_group(g);
    group->pos = {0, 0};
    group->size = {250, 200};
    show();
    kgg::Graph_State* s = state();
    const kui::Rect header = s->rect_cache.at(group);
    select({inside});
    kui_selection::select(&s->selection, kgg::item_of(group));
    const std::array<double, 2> in0 = inside->pos, over0 = overlapping->pos, away0 = away->pos, group0 = group->pos;
    const int x = header.x + 40, y = header.y + 5;
    h.move(x, y);
    frame();
    h.press(x, y);  // on a selected item: the selection stays
    frame();
    for (int i = 1; i <= 5; i++) {
        h.move(x + 10 * i, y + 4 * i);
        frame();
    }
    h.release(x + 50, y + 20);
    frame();
    EXPECT_EQ(group->pos, (std::array<double, 2>{group0[0] + 50, group0[1] + 20}));
    EXPECT_EQ(inside->pos, (std::array<double, 2>{in0[0] + 50, in0[1] + 20}));
    EXPECT_EQ(overlapping->pos, over0);
    EXPECT_EQ(away->pos, away0);
}

TEST(Import_Extensions, OnlyThePathsExtensionIsLowerCased) {
    // Extensions a kind may list in any script: Armenian, Georgian and
    // Latin Extended letters lower-case too, as do 4-byte ones (Deseret).
    static constexpr std::string_view ext[] = {"obj", "abc", "Fbx", "\u0561\u0562", "\u0101", "\U00010428"};
    graph::Node_Info_Base info;
    info.import_file_ext = ext;
    struct Case {
        std::string_view path;
        bool accepted;
    };
    for (const Case& c : {Case{"model.obj", true}, Case{"/a/b/MODEL.OBJ", true}, Case{"take.Abc", true},
                          Case{"scene.fbx", false}, Case{"scene.FBX", false}, Case{"noextension", false},
                          Case{"archive.obj.zip", false}, Case{"dir.obj/file", false}, Case{"", false},
                          Case{"a.\u0531\u0532", true}, Case{"a.\u0100", true}, Case{"a.\U00010400", true}})
        EXPECT_EQ(kgg::node_accepts_file(&info, c.path), c.accepted) << c.path;
}

using Minimap = Edit_Fixture;

// The minimap lies just above the graph: a window opened before it (a
// settings window over the graph panel) stays above it, also after a press
// in the minimap.
TEST_F(Minimap, StaysUnderTheWindowsOverTheGraph) {
    kgg::Minimap_Settings m;
    m.show = true;
    settings.minimap = &m;
    feed(0, 0);
    feed(300, 200);
    const auto other_frame = [&] {
        h.frame([&] {
            if (kui::begin_window(h.ctx.get(), "Settings", {300, 300, 300, 200}, 0)) kui::end_window(h.ctx.get());
            kui::push_layout(h.ctx.get(), {0, 0, 800, 600}, {0, 0});
            kgg::graph(h.ctx.get(), g, &settings, {}, false);
            kui::pop_layout(h.ctx.get());
        });
    };
    other_frame();
    other_frame();
    const kui::Window* other =
        kui::get_window_by_id(h.ctx.get(), kui::get_id(h.ctx.get(), "Settings"), kui::Widget_Flag::No_Create);
    // The minimap's window is the one of its size (its id is the editor's).
    const kui::Window* mini = nullptr;
    for (const auto& [id, w] : h.ctx->window_state)
        if (w->rect.w == 192 && w->rect.h == 112) mini = w;
    ASSERT_NE(other, nullptr);
    ASSERT_NE(mini, nullptr);
    EXPECT_LT(mini->z_index, other->z_index);
    // A press in the minimap's part that the settings window leaves free.
    const int x = mini->rect.x + mini->rect.w - 4, y = mini->rect.y + mini->rect.h - 4;
    ASSERT_FALSE(kui::point_in_rect({x, y}, other->rect));
    h.move(x, y);
    other_frame();
    h.press(x, y);
    other_frame();
    h.release(x, y);
    other_frame();
    EXPECT_LT(mini->z_index, other->z_index);
}

// The minimap's window by location and scale, in an 800 x 600 area at style
// scale 1: 192 x 112 at scale 1, 16 pixels in from the named edges, centred
// on the others; a scale below 0.1 counts as 0.1.
TEST_F(Minimap, ItsWindowLiesWhereTheLocationSaysAtItsScale) {
    using kui::Anchor;
    struct Case {
        Anchor location;
        double scale;
        kui::Rect rect;
    };
    const Case cases[] = {
        {Anchor::Bottom_Right, 1, {800 - 16 - 192, 600 - 16 - 112, 192, 112}},
        {Anchor::Top_Left, 1, {16, 16, 192, 112}},
        {Anchor::Top, 1, {16 + (800 - 32 - 192) / 2, 16, 192, 112}},
        {Anchor::Left, 1, {16, 16 + (600 - 32 - 112) / 2, 192, 112}},
        {Anchor::Center, 1, {16 + (800 - 32 - 192) / 2, 16 + (600 - 32 - 112) / 2, 192, 112}},
        {Anchor::Bottom_Left, 2, {16, 600 - 16 - 224, 384, 224}},
        {Anchor::Top_Right, 0.5, {800 - 16 - 96, 16, 96, 56}},
        {Anchor::Top_Right, 0.05, {800 - 16 - 19, 16, 19, 11}},
    };
    kgg::Minimap_Settings m;
    m.show = true;
    settings.minimap = &m;
    feed(0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.location) << " at " << c.scale);
        m.location = c.location;
        m.scale = c.scale;
        frame();
        frame();
        const kui::Window* mini = nullptr;
        for (const auto& [id, w] : h.ctx->window_state)
            if (w->open && w->z_index == -1 && w->rect.w > 0) mini = w;
        ASSERT_NE(mini, nullptr);
        EXPECT_EQ(mini->rect, c.rect);
    }
    // Switched off, its window is no longer drawn.
    m.show = false;
    frame();
    frame();
    for (const auto& [id, w] : h.ctx->window_state)
        if (w->z_index == -1) {
            EXPECT_LT(w->last_update_frame, h.ctx->current_frame - 1);
        }
}

// A press in the minimap outside its view frame brings that place to the
// middle of the view; a drag from inside the frame pans the view with the
// pointer at the minimap's scale, without a jump at the press.
TEST_F(Minimap, APressOutsideTheFrameJumpsThereAndADragInsideItPans) {
    kgg::Minimap_Settings m;
    m.show = true;
    settings.minimap = &m;
    h.ctx->lookup.active = true;
    h.root.z_index = -1000;  // below the minimap, as the application's root window is
    feed(0, 0);
    graph::Node* far = feed(3000, 2000);
    show();
    kgg::Graph_State* s = state();
    const kui::Window* mini = nullptr;
    for (const auto& [id, w] : h.ctx->window_state)
        if (w->open && w->z_index == -1 && w->rect.w > 0) mini = w;
    ASSERT_NE(mini, nullptr);
    const kui::Rect R = mini->rect;
    // A node's small rectangle in the minimap, in its top-left or bottom-right quarter.
    const auto in_minimap = [&](bool bottom_right) {
        kui::Rect found{};
        for (const kui::Lookup_Item& it : h.ctx->lookup.items) {
            const kui::Rect r = it.rect;
            const bool inside = r.x >= R.x && r.y >= R.y && r.x + r.w <= R.x + R.w && r.y + r.h <= R.y + R.h;
            const bool quarter = bottom_right ? r.x > R.x + R.w / 2 && r.y > R.y + R.h / 2
                                              : r.x + r.w < R.x + R.w / 2 && r.y + r.h < R.y + R.h / 2;
            if (it.type == kui::Lookup_Item_Type::Rect && inside && quarter && r.w > 0 && r.w < R.w / 4) found = r;
        }
        return found;
    };
    const kui::Rect target = in_minimap(true), start = in_minimap(false);
    ASSERT_GT(target.w, 0);
    ASSERT_GT(start.w, 0);
    // Graph pixels a minimap pixel stands for.
    const double per_pixel = 3000.0 / double(std::max(1, target.x - start.x));
    const auto centre_of = [&](graph::Node* n) {
        const kui::Rect r = s->rect_cache.at(n);
        return std::array<int, 2>{r.x + r.w / 2, r.y + r.h / 2};
    };
    ASSERT_GT(centre_of(far)[0], 800);  // out of view
    const int px = target.x + target.w / 2, py = target.y + target.h / 2;
    click(px, py);
    const auto [fx, fy] = centre_of(far);
    EXPECT_NEAR(fx, 400, 2 * per_pixel);
    EXPECT_NEAR(fy, 300, 2 * per_pixel);
    // A press inside the frame (the far node is in it now) keeps the view;
    // dragging 10 minimap pixels left moves the graph right by 10 minimap
    // pixels' worth.
    h.move(px, py);
    frame();
    h.press(px, py);
    frame();
    EXPECT_EQ(centre_of(far)[0], fx);
    for (int i = 1; i <= 5; i++) {
        h.move(px - 2 * i, py);
        frame();
    }
    h.release(px - 10, py);
    frame();
    frame();
    EXPECT_NEAR(centre_of(far)[0] - fx, 10 * per_pixel, 3 * per_pixel);
    EXPECT_EQ(centre_of(far)[1], fy);
}

// While the graph tree is shown, its shadow lies along the graph area's left
// edge: a strip 28 pixels wide at style scale 1 (56 at 2), the whole area's
// height, the shadow texture turned on its side, white at alpha 45. Hiding
// the tree takes the strip away.
TEST_F(Minimap, TheTreeCastsAShadowOnTheGraphsLeftEdge) {
    bool show_tree = true;
    double split = 0.25;
    settings.show_tree = &show_tree;
    settings.tree_split = &split;
    feed(0, 0);
    const auto shadows = [&] {
        std::vector<kui_test::Prim> out;
        for (const kui_test::Prim& p : kui_test::drawn_prims(h.ctx.get()))
            if (p.kind == kui_renderer::Prim_Kind::Rect_Textured &&
                p.u32(36) == kui_renderer::Texture_Id(kui::Texture_Id::Shadow))
                out.push_back(p);
        return out;
    };
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        h.ctx->style.scale = scale;
        frame();
        frame();
        const kui::Rect A = state()->area;
        ASSERT_GT(A.x, 0);
        const std::vector<kui_test::Prim> found = shadows();
        ASSERT_EQ(found.size(), 1u);
        const kui_test::Prim& p = found[0];
        EXPECT_EQ(p.f32(0), float(A.x));
        EXPECT_EQ(p.f32(4), float(A.y));
        EXPECT_EQ(p.f32(8), float(28 * scale));
        EXPECT_EQ(p.f32(12), float(A.h));
        EXPECT_EQ((std::array{p.f32(16), p.f32(20), p.f32(24), p.f32(28)}), (std::array{1.0f, 1.0f, 0.0f, 1.0f}));
        EXPECT_EQ(p.u32(32), kui_renderer::color_word({255, 255, 255, 45}));
    }
    show_tree = false;
    frame();
    EXPECT_TRUE(shadows().empty());
}

// The context menus, opened with a right click through the editor and used
// with the pointer as a user does.
struct Context_Menus : Edit_Fixture {
    graph::Node_Info knob_info;
    std::vector<graph::Parameter_Info> knob_params;
    std::vector<graph::Pin_Info> knob_in;

    void SetUp() override {
        Edit_Fixture::SetUp();
        graph::Parameter_Info gain;
        gain.key = "gain";
        gain.default_value = graph::default_of(0.0);
        knob_params = {gain};
        knob_in = {pin("Base")};
        knob_info.base.label = "Knob";
        knob_info.parameters = knob_params;
        knob_info.input_pins = knob_in;
        knob_info.output_pins = feed_out;
        ASSERT_TRUE(graph::registry_add_node<Node_Knob>(&registry, &knob_info));
        h.ctx->lookup.active = true;
    }
    graph::Node* knob(double x, double y) { return add(&graph::new_node<Node_Knob>(&registry)->node, x, y); }
    kui::Rect rect(const void* item) { return state()->rect_cache.at(item); }
    void right_click(int x, int y) {
        h.move(x, y);
        frame();
        h.press(x, y, kui::Mouse_Button::Right);
        frame();
        h.release(x, y, kui::Mouse_Button::Right);
        // The popup sizes itself to its entries over its first frames.
        for (int i = 0; i < 4; i++) frame();
    }
    // The drawn text's rectangle; width 0 when it is not drawn.
    kui::Rect text(std::string_view str) const {
        for (const kui::Lookup_Item& it : h.ctx->lookup.items)
            if (it.type == kui::Lookup_Item_Type::Text && it.str == str) return it.rect;
        return {};
    }
    void click_text(std::string_view str) {
        const kui::Rect r = text(str);
        ASSERT_GT(r.w, 0) << str;
        click(r.x + r.w / 2, r.y + r.h / 2);
    }
};

// "Remove Pin" is offered on the pins that expose a parameter and nowhere
// else; it takes the pin and its links off the node and closes the menu.
TEST_F(Context_Menus, RemovePinTakesAnExposedParameterOffItsNodeWithItsLinks) {
    graph::Node* source = feed(0, 0);
    graph::Node* k = knob(300, 0);
    const int64_t gain = k->info->parameter_name_map.at("gain");
    graph::add_parameter_pin(k, gain);
    ASSERT_EQ(k->inputs.size(), 2u);
    graph::Input_Pin* exposed = k->parameter_pins.at(gain);
    graph::link_pin(source->outputs[0], exposed);
    show();
    struct Case {
        const char* pin;
        graph::Pin* (*of)(graph::Node* source, graph::Node* knob);
        bool offered;
    };
    const Case cases[] = {
        {"the knob's own input", [](graph::Node*, graph::Node* n) { return &n->inputs[0]->base; }, false},
        {"the feed's output", [](graph::Node* f, graph::Node*) { return &f->outputs[0]->base; }, false},
        {"the feed's input", [](graph::Node* f, graph::Node*) { return &f->inputs[0]->base; }, false},
        {"the exposed gain", [](graph::Node*, graph::Node* n) { return &n->inputs[1]->base; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pin);
        const kui::Rect r = rect(c.of(source, k));
        right_click(r.x + r.h / 2, r.y + r.h / 2);
        ASSERT_GT(text("Unlink All").w, 0) << "no pin menu";
        EXPECT_EQ(text("Remove Pin").w > 0, c.offered);
        if (!c.offered) {
            h.ctx->io.key_pressed.add(kui::Key::Escape);
            frame();
            frame();
            continue;
        }
        click_text("Remove Pin");
        EXPECT_TRUE(k->parameter_pins.empty());
        ASSERT_EQ(k->inputs.size(), 1u);
        EXPECT_EQ(k->inputs[0]->base.info->label, "Base");
        EXPECT_TRUE(source->outputs[0]->base.raw_links.empty());
        EXPECT_EQ(state()->menu_pin, nullptr);
        frame();
        EXPECT_EQ(text("Unlink All").w, 0) << "the menu stayed open";
    }
}

// Set Color colours every selected group with the swatch clicked, leaves
// the others, and ticks the colour the group has.
TEST_F(Context_Menus, SetColorColoursTheSelectedGroupsWithTheSwatchClicked) {
    graph::Group* a = graph::add_group(g);
    graph::Group* b = graph::add_group(g);
    graph::Group* other = graph::add_group(g);
    a->pos = {0, 0}, b->pos = {0, 250}, other->pos = {400, 0};
    for (graph::Group* group : {a, b, other}) group->size = {250, 150};
    other->color_idx = 2;
    show();
    kui_selection::select(&state()->selection, kgg::item_of(a));
    kui_selection::select(&state()->selection, kgg::item_of(b));
    const auto swatches = [&] {
        // The ten swatches of the submenu: the 20-pixel squares drawn on top, row by row.
        int32_t top = 0;
        for (const kui::Lookup_Item& it : h.ctx->lookup.items)
            if (it.type == kui::Lookup_Item_Type::Rect && it.rect.w == 20 && it.rect.h == 20)
                top = std::max(top, it.zindex);
        std::set<std::pair<int32_t, int32_t>> at;
        for (const kui::Lookup_Item& it : h.ctx->lookup.items)
            if (it.type == kui::Lookup_Item_Type::Rect && it.rect.w == 20 && it.rect.h == 20 && it.zindex == top)
                at.insert({it.rect.y, it.rect.x});
        return std::vector<std::pair<int32_t, int32_t>>(at.begin(), at.end());
    };
    for (const int64_t colour : {int64_t(7), int64_t(0)}) {
        SCOPED_TRACE(colour);
        const kui::Rect header = rect(b);
        right_click(header.x + 30, header.y + 5);
        const kui::Rect entry = text("Set Color");
        ASSERT_GT(entry.w, 0) << "no group menu";
        // Hovered, the entry opens its submenu, which sizes itself over its first frames.
        h.move(entry.x + entry.w / 2, entry.y + entry.h / 2);
        for (int i = 0; i < 6; i++) frame();
        const auto cells = swatches();
        ASSERT_EQ(cells.size(), 10u);
        // Row by row, four to a row.
        EXPECT_EQ(cells[0].first, cells[3].first);
        EXPECT_LT(cells[3].first, cells[4].first);
        const auto [y, x] = cells[size_t(colour)];
        // Along the submenu row first, so that the submenu stays open.
        h.move(x + 10, entry.y + entry.h / 2);
        frame();
        click(x + 10, y + 10);
        EXPECT_EQ(a->color_idx, colour);
        EXPECT_EQ(b->color_idx, colour);
        EXPECT_EQ(other->color_idx, 2);
        EXPECT_EQ(text("Set Color").w, 0) << "the menus stayed open";
    }
}

}  // namespace

// A link dropped on empty space offers the kinds that fit it; the node made
// from the menu is linked and lies wholly inside the graph area, with its
// pin at the drop point where the node fits there.
TEST_F(Context_Menus, ANodeMadeFromADroppedLinkLiesInsideTheGraphArea) {
    graph::Node* source = feed(0, 0);
    show();
    const kui::Rect node = rect(source);
    struct Case {
        bool from_output;
        int x, y;
        bool fits;  // the new node fits with its pin at the drop point
    };
    const Case cases[] = {
        {true, node.x + node.w + 80, node.y - 100, true},  // open space
        {true, 790, node.y, false},                        // the right edge
        {true, node.x + node.w + 100, 595, false},         // the bottom edge
        {true, 795, 595, false},                           // the corner
        {false, node.x - 80, node.y - 100, true},          // open space, left of the node
        {false, 6, node.y, false},                         // the left edge
        {false, node.x - 100, 4, false},                   // the top edge
    };
    // The text drawn on top of the others (the menu's entry over a title).
    const auto top_text = [&](std::string_view str) {
        kui::Lookup_Item found;
        found.zindex = std::numeric_limits<int32_t>::min();
        for (const kui::Lookup_Item& it : h.ctx->lookup.items)
            if (it.type == kui::Lookup_Item_Type::Text && it.str == str && it.zindex >= found.zindex) found = it;
        return found.rect;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.from_output ? "output" : "input") << " dropped at " << c.x << ", "
                                        << c.y);
        graph::Pin* from = c.from_output ? &source->outputs[0]->base : &source->inputs[0]->base;
        const kui::Rect p = rect(from);
        const int px = p.x + p.w / 2, py = p.y + p.h / 2;
        h.move(px, py);
        frame();
        h.press(px, py);
        frame();
        for (int i = 1; i <= 4; i++) {
            h.move(px + (c.x - px) * i / 4, py + (c.y - py) * i / 4);
            frame();
        }
        h.release(c.x, c.y);
        for (int i = 0; i < 4; i++) frame();
        const size_t before = g->nodes.size();
        const kui::Rect entry = top_text("Knob");
        ASSERT_GT(entry.w, 0) << "no menu";
        click(entry.x + entry.w / 2, entry.y + entry.h / 2);
        ASSERT_EQ(g->nodes.size(), before + 1);
        graph::Node* made = g->nodes.back();
        frame();
        const kui::Rect r = rect(made), area = state()->area;
        EXPECT_GE(r.x, area.x);
        EXPECT_GE(r.y, area.y);
        EXPECT_LE(r.x + r.w, area.x + area.w);
        EXPECT_LE(r.y + r.h, area.y + area.h);
        graph::Pin* linked_pin = c.from_output ? &made->inputs[0]->base : &made->outputs[0]->base;
        ASSERT_EQ(linked_pin->raw_links.size(), 1u);
        EXPECT_EQ(linked_pin->raw_links[0], from);
        if (c.fits) {
            const kui::Rect q = rect(linked_pin);
            EXPECT_NEAR(q.y + q.h / 2, c.y, 1);
            EXPECT_NEAR(c.from_output ? q.x : q.x + q.w, c.x, 1);
        }
        select({made});
        kgg::delete_selected_items(state());
        frame();
    }
}
