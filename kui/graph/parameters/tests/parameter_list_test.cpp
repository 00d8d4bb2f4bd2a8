// The node parameter list on the test world's oscillator kind: the entry rules, the
// tab sections, the show request, the messages, and the search and
// timeline-only views. What was drawn is read from the toolkit's lookup of
// drawn texts and icons.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "graph/automation.h"
#include "kui/graph/graph/editor.h"
#include "kui/graph/parameters/parameters.h"
#include "kui/icons.h"
#include "kui/windows.h"
#include "kui/tests/text_fixture.h"
#include "graph/test_kinds/kinds_world.h"

namespace {

using namespace test_world;
namespace kgp = kui_graph_parameters;

// Two tabs whose entries mix parameters, status entries and tags.
const std::string_view two_tabs[] = {"Main", "Extra"};
void tabbed_tabs(Node*, std::vector<std::string>* out) { out->assign(std::begin(two_tabs), std::end(two_tabs)); }
void tabbed_entries(Node*, std::string_view tab, std::vector<std::string>* out) {
    if (tab == "Main") *out = {"frequency", "#probe main", "#info count Explains the count", "nonexistent"};
    if (tab == "Extra") *out = {"#probe extra", "squared", "#locked mode"};
}
void no_entries(Node*, std::string_view, std::vector<std::string>*) {}

struct List : kui_test::Text_Harness {
    World w{STAND_IN_KINDS};
    Node_Test_Oscillator* o = w.add<Node_Test_Oscillator>();
    kgp::Parameters_Context params;
    kgp::Show_Parameter_Request request;
    std::string search;
    std::vector<std::string> tags;     // the entries handed to the tag procedure, in order
    std::vector<std::string> result;
    enum class View { Node, Search, Timeline } view = View::Node;
    std::function<void()> body = [this] {
        tags.clear();
        ctx->lookup.items.clear();
        kui::push_layout(ctx.get(), {0, 0, 800, 600}, {0, 0});
        kui::layout_row(ctx.get(), {kui::Unit(0)}, {kui::Unit(0)}, true);
        if (view == View::Node)
            result = kgp::parameters_node(ctx.get(), &params, &o->node);
        else
            kgp::parameters_filtered_node(ctx.get(), &params, &o->node, view == View::Timeline);
        kui::pop_layout(ctx.get());
    };
    List() {
        params.graph = w.root;
        params.show_request = &request;
        params.search_text = &search;
        params.tag_data = reinterpret_cast<uintptr_t>(this);
        params.tag_procedure = [](kui::Context*, kgp::Parameters_Context*, Node*, std::string_view entry, uintptr_t d) {
            reinterpret_cast<List*>(d)->tags.emplace_back(entry);
        };
        ctx->lookup.active = true;
    }
    ~List() {
        w.osc.base.vtable.get_tabs = saved.get_tabs;
        w.osc.base.vtable.get_parameters = saved.get_parameters;
    }
    Node_Vtable saved = w.osc.base.vtable;
    void use_tabs() {
        w.osc.base.vtable.get_tabs = &tabbed_tabs;
        w.osc.base.vtable.get_parameters = &tabbed_entries;
    }
    // The drawn texts (and icon names) in drawing order.
    std::vector<std::string> drawn(kui::Lookup_Item_Type type = kui::Lookup_Item_Type::Text) const {
        std::vector<std::string> out;
        for (const kui::Lookup_Item& i : ctx->lookup.items)
            if (i.type == type) out.push_back(i.str);
        return out;
    }
    bool shows(std::string_view text, kui::Lookup_Item_Type type = kui::Lookup_Item_Type::Text) const {
        const std::vector<std::string> d = drawn(type);
        return std::find(d.begin(), d.end(), text) != d.end();
    }
    // Whether the drawn texts, joined, hold the words (wrapped messages are
    // drawn line by line).
    bool says(std::string_view words) const {
        std::string all;
        for (const std::string& t : drawn()) all += t;
        return all.find(words) != std::string::npos;
    }
    // The lowest rectangle drawn of at most a row's height (a row's widget).
    kui::Rect lowest_rect() const {
        kui::Rect r{-1, -1, 0, 0};
        for (const kui::Lookup_Item& i : ctx->lookup.items)
            if (i.type == kui::Lookup_Item_Type::Rect && i.rect.h <= ctx->style.size(kui::Size_Id::Height) &&
                i.rect.y + i.rect.h > r.y + r.h)
                r = i.rect;
        return r;
    }
    // The lowest drawn text equal to text (the section header below the tab bar).
    kui::Rect lowest(std::string_view text) const {
        kui::Rect r{-1, -1, 0, 0};
        for (const kui::Lookup_Item& i : ctx->lookup.items)
            if (i.type == kui::Lookup_Item_Type::Text && i.str == text && i.rect.y > r.y) r = i.rect;
        return r;
    }
};

TEST(ParameterEntries, TheKeyOfAStatusEntry) {
    struct Case {
        std::string_view entry, key;
    };
    const Case cases[] = {
        {"#info count Explains the count", "count"},
        {"#locked mode", "mode"},
        {"#attention name Needs a name", "name"},
        {"#info ", ""},                  // the shortest status entry names nothing
        {"#info", "#info"},              // too short to be one
        {"#informed count", "#informed count"},
        {"#locked  mode", ""},           // the word ends at the next blank
        {"#warning Something", "#warning Something"},
        {"frequency", "frequency"},
    };
    for (const Case& c : cases) EXPECT_EQ(kgp::parameter_status_id(c.entry), c.key) << c.entry;
}

TEST(ParameterEntries, ParametersAndAutomatedParametersOfATab) {
    List l;
    l.use_tabs();
    Node* n = &l.o->node;
    EXPECT_EQ(kgp::get_params(n, "Main"), (std::vector<i64>{P_FREQUENCY, P_COUNT}));
    EXPECT_EQ(kgp::get_params(n, "Extra"), (std::vector<i64>{P_SQUARED, P_MODE}));
    ASSERT_TRUE(graph::add_parameter_automation(n, P_FREQUENCY));
    ASSERT_TRUE(graph::add_parameter_automation(n, P_COUNT));
    ASSERT_TRUE(graph::add_parameter_automation(n, P_MODE));
    // Status entries never count, even when their parameter is automated.
    EXPECT_EQ(kgp::get_valid_parameters(n, "Main"), (std::vector<std::string>{"frequency"}));
    EXPECT_TRUE(kgp::get_valid_parameters(n, "Extra").empty());
    EXPECT_EQ(kgp::parameter_label_by_key(n, "frequency"), "Frequency Hz");
    EXPECT_EQ(kgp::parameter_label_by_key(n, "#info count"), "");
}

// A tab's mark: "keyframe_tiny" beside the name of every tab where an entry
// names a parameter on the timeline, a status entry's parameter too.
TEST(ParameterList, ATabWithAParameterOnTheTimelineIsMarked) {
    struct Case {
        std::vector<i64> automated;
        std::vector<std::string> marked;
    };
    const Case cases[] = {
        {{}, {}},
        {{P_FREQUENCY}, {"Main"}},
        {{P_MODE}, {"Extra"}},  // only as "#locked mode"
        {{P_COUNT}, {"Main"}},  // only as "#info count ..."
        {{P_COUNT, P_SQUARED}, {"Main", "Extra"}},
    };
    for (const Case& c : cases) {
        List l;
        kui::init_icons(l.ctx.get());
        kui_renderer::Image atlas = kui::bake_icons(l.ctx.get());
        l.use_tabs();
        for (i64 p : c.automated) ASSERT_TRUE(graph::add_parameter_automation(&l.o->node, p));
        l.frame(l.body);
        l.frame(l.body);
        // The tab whose name is drawn just before each mark, on the tab bar's line.
        std::vector<std::string> marked;
        std::string last_text;
        for (const kui::Lookup_Item& i : l.ctx->lookup.items) {
            if (i.type == kui::Lookup_Item_Type::Text) last_text = i.str;
            if (i.type == kui::Lookup_Item_Type::Icon && i.str == "keyframe_tiny") marked.push_back(last_text);
        }
        EXPECT_EQ(marked, c.marked) << c.automated.size();
        kui_renderer::destroy_image(&atlas);
    }
}

// The timeline's list ends with an empty row and the spacing below it: the
// panel's content reaches that far below the last parameter's row.
TEST(ParameterList, TheTimelineListEndsWithAnEmptyRowAndItsSpacing) {
    List l;
    ASSERT_TRUE(graph::add_parameter_automation(&l.o->node, P_FREQUENCY));
    const auto body = [&] {
        l.ctx->lookup.items.clear();
        kui::push_layout(l.ctx.get(), {0, 0, 800, 600}, {0, 0});
        kui::layout_row(l.ctx.get(), {kui::Unit(0)}, {kui::Unit(0)}, true);
        kgp::parameters_timeline(l.ctx.get(), &l.params);
        kui::pop_layout(l.ctx.get());
    };
    l.frame(body);
    l.frame(body);
    ASSERT_TRUE(l.shows("Clear All"));
    const kui::Panel* panel = kui::get_panel_by_id(l.ctx.get(), kui::get_id(l.ctx.get(), "#parameters"));
    ASSERT_NE(panel, nullptr);
    const kui::Rect row = l.lowest_rect();
    const int32_t height = l.ctx->style.size(kui::Size_Id::Height);
    const int32_t spacing = l.ctx->style.size(kui::Size_Id::Spacing_Y);
    EXPECT_EQ(panel->content_size[1], row.y + row.h - panel->rect.y + spacing + height + spacing);
}

TEST(ParameterList, AKindWithoutTabsListsEveryParameterInOneSection) {
    List l;
    l.frame(l.body);
    EXPECT_TRUE(l.shows("Frequency Hz"));
    EXPECT_TRUE(l.shows("Name"));
    EXPECT_TRUE(l.tags.empty());

    l.w.osc.base.vtable.get_parameters = &no_entries;
    l.frame(l.body);
    EXPECT_TRUE(l.shows("This node has no parameters."));
}

TEST(ParameterList, TabsAreCollapsibleSectionsAndStatusEntriesGoToTheTagProcedure) {
    List l;
    l.use_tabs();
    l.frame(l.body);
    EXPECT_EQ(l.tags, (std::vector<std::string>{"#probe main", "#info count Explains the count", "#probe extra",
                                                "#locked mode"}));
    EXPECT_TRUE(l.shows("Squared"));
    const kui::Rect main = l.lowest("Main");
    ASSERT_GE(main.y, 0);
    l.click(main.x + 2, main.y + main.h / 2, l.body);
    l.frame(l.body);
    EXPECT_EQ(l.tags, (std::vector<std::string>{"#probe extra", "#locked mode"}));
    EXPECT_FALSE(l.shows("Frequency Hz"));
    EXPECT_GE(l.lowest("Main").y, 0);  // the closed section keeps its header
    // The section of the same tab on another node stays open.
    Node_Test_Oscillator* other = l.w.add<Node_Test_Oscillator>();
    std::swap(l.o, other);
    l.frame(l.body);
    EXPECT_EQ(l.tags.front(), "#probe main");
}

TEST(ParameterList, AShowRequestJumpsToItsTabOnceAndKeepsItsHighlight) {
    List l;
    l.use_tabs();
    l.frame(l.body);
    EXPECT_EQ(l.result, (std::vector<std::string>{"frequency", "#probe main", "#info count Explains the count",
                                                  "nonexistent"}));
    l.request.tab = "Extra";
    l.request.scroll_to_parameter = true;
    l.request.parameter_id = P_SQUARED;
    l.request.time = l.now;
    l.frame(l.body);
    EXPECT_TRUE(l.request.tab.empty());
    EXPECT_FALSE(l.request.scroll_to_parameter);
    EXPECT_EQ(l.request.parameter_id, P_SQUARED);
    l.frame(l.body);
    // "Extra" is the section at the top of the list now.
    EXPECT_EQ(l.result, (std::vector<std::string>{"#probe extra", "squared", "#locked mode"}));
    const kui::Rect extra = l.lowest("Extra");
    EXPECT_LE(extra.y, 200);

    // A tab the node does not have is dropped.
    l.request.tab = "Time Control";
    l.frame(l.body);
    EXPECT_TRUE(l.request.tab.empty());
}

TEST(ParameterList, TheHighlightFadesOverTwoAndAHalfSeconds) {
    struct Case {
        double age, fade;
    };
    for (const Case& c : {Case{0, 1}, Case{1.25, 0.125}, Case{2.5, 0}, Case{10, 0}, Case{-1, 1.4 * 1.4 * 1.4}})
        EXPECT_NEAR(kgp::show_highlight_fade(100 + c.age, 100), c.fade, 1e-12) << c.age;
}

TEST(ParameterList, TheSearchViewShowsOnlyMatchingLabels) {
    struct Case {
        std::string search;
        std::vector<std::string> shown, hidden;
    };
    const Case cases[] = {
        {"freq", {"Frequency Hz"}, {"Count", "Squared", "Name"}},
        {"HZ fre", {"Frequency Hz"}, {"Count"}},
        {"a", {"Squared", "Name", "Plain4", "Signed Value"}, {"Frequency Hz", "Count"}},
    };
    for (const Case& c : cases) {
        List l;
        l.view = List::View::Search;
        l.search = c.search;
        l.frame(l.body);
        // Matched words are drawn highlighted, so a label may come in pieces.
        for (const std::string& s : c.shown) EXPECT_TRUE(l.says(s)) << c.search << ": " << s;
        for (const std::string& s : c.hidden) EXPECT_FALSE(l.says(s)) << c.search << ": " << s;
    }
    // A label override is what is searched.
    List l;
    l.view = List::View::Search;
    l.o->node.parameter_label_overrides[P_COUNT] = "Voices";
    l.search = "voi";
    l.frame(l.body);
    EXPECT_TRUE(l.says("Voices"));
}

TEST(ParameterList, ASearchThatMatchesNothingOffersToClearIt) {
    List l;
    l.use_tabs();
    l.view = List::View::Search;
    l.search = "zzz";
    l.frame(l.body);
    EXPECT_TRUE(l.says("No parameters on this node match the search term"));
    EXPECT_TRUE(l.says("\"zzz\""));
    EXPECT_FALSE(l.shows("Main"));  // no tab header without a match
    kui::Rect button{};
    for (const kui::Lookup_Item& i : l.ctx->lookup.items)
        if (i.str == "Clear Search") button = i.rect;
    ASSERT_GT(button.w, 0);
    l.click(button.x + button.w / 2, button.y + button.h / 2, l.body);
    EXPECT_TRUE(l.search.empty());
}

TEST(ParameterList, TheTimelineViewListsAutomatedParametersOnly) {
    List l;
    l.view = List::View::Timeline;
    l.frame(l.body);
    EXPECT_TRUE(l.says("This node currently has no parameters controlled by the timeline."));
    EXPECT_TRUE(l.shows("(Timeline Parameters)"));
    ASSERT_TRUE(graph::add_parameter_automation(&l.o->node, P_COUNT));
    ASSERT_TRUE(graph::add_parameter_automation(&l.o->node, P_SQUARED));
    l.frame(l.body);
    EXPECT_TRUE(l.shows("Count"));
    EXPECT_TRUE(l.shows("Squared"));
    EXPECT_FALSE(l.shows("Frequency Hz"));
    // With a search both filters apply.
    l.search = "squ";
    l.frame(l.body);
    EXPECT_FALSE(l.says("Count"));
    EXPECT_TRUE(l.says("Squared"));
    l.search = "zzz";
    l.frame(l.body);
    EXPECT_TRUE(l.says("No parameters on this node match the search term \"zzz\""));
}

// Every view of a node's parameters draws in the colour of the node's kind:
// the tab marks and rows take it as the dynamic accent, and the theme's
// accent comes back after the list.
TEST(ParameterList, EveryViewDrawsInTheColourOfTheNodesKind) {
    for (List::View view : {List::View::Node, List::View::Search, List::View::Timeline}) {
        SCOPED_TRACE(int(view));
        List l;
        l.view = view;
        kui_graph_graph::Node_Kind_Registry kinds;
        kinds.kind_colors[l.o->node.info->type] = kui::Color_Id::Error;
        // The title row asks for the node's icon inside the list's colour scope.
        static kui::Context* seen_ctx;
        static kui_renderer::Color seen;
        seen_ctx = l.ctx.get();
        seen = {};
        kinds.node_icon = [](const void*, graph::Node*) {
            seen = seen_ctx->style.color(kui::Color_Id::Dynamic_Accent);
            return std::string_view{};
        };
        l.params.node_kinds = &kinds;
        const kui_renderer::Color theme = l.ctx->style.color(kui::Color_Id::Dynamic_Accent);
        const kui_renderer::Color kind = l.ctx->style.color(kui::Color_Id::Error);
        ASSERT_FALSE(theme == kind);
        l.frame(l.body);
        EXPECT_TRUE(seen == kind);
        EXPECT_TRUE(l.ctx->style.color(kui::Color_Id::Dynamic_Accent) == theme);
    }
}

}  // namespace
