// The main window's layouts: the preset strings, the default tree and the
// slot switch.
#include <gtest/gtest.h>

#include "cindrova2/app/panel_layouts.h"

namespace {

namespace pt = kui_panel_tree;
namespace cm = cindrova2;

TEST(PanelLayouts, PresetStringsByteForByte) {
    const auto presets = cm::preset_layouts();
    ASSERT_EQ(presets.size(), 3u);
    EXPECT_EQ(presets[0].name, "Default");
    EXPECT_EQ(presets[0].text, "AQAAAAAAAwIAOAEHBgA4AgUEADgCbJ1QjAPHafr8A03mDkYDfy09/AM=");
    EXPECT_EQ(presets[1].name, "Legacy");
    EXPECT_EQ(presets[1].text, "AQAAAAAACAl6OQLHafr8AwcGADgCAAAAAAAAAAAAAE3mDkYDfy09/AMDAno4AWydUIwD");
    EXPECT_EQ(presets[2].name, "Flipped");
    EXPECT_EQ(presets[2].text,
              "BAAAAAAACAl6OQLHafr8AwcGADgCCgUAOAEODQA4Ak3mDkYDfy09/AMDAno4AWydUIwDDxAAOAIAAAAAAAAAAAAAbJ1QjAPHafr8A38tPfwD"
              "TeYORgM=");
    for (const cm::Preset_Layout& p : presets) {
        pt::Panel_Tree t;
        EXPECT_TRUE(cm::load_layout_or_default(t, p.text)) << p.name;
        EXPECT_EQ(cm::layout_preset_name(t), p.name);
    }
}

TEST(PanelLayouts, DefaultTreeSlotBySlot) {
    pt::Panel_Tree t;
    cm::default_panel_layout(t);
    EXPECT_EQ(t.root, 1);
    EXPECT_EQ(t.nodes[1].tag, pt::Tag::Horizontal_Split);
    EXPECT_EQ(pt::first_child(t.nodes[1]), 3);
    EXPECT_EQ(pt::second_child(t.nodes[1]), 2);
    EXPECT_EQ(pt::first_child(t.nodes[2]), 7);
    EXPECT_EQ(pt::second_child(t.nodes[2]), 6);
    EXPECT_EQ(pt::first_child(t.nodes[3]), 5);
    EXPECT_EQ(pt::second_child(t.nodes[3]), 4);
    EXPECT_EQ(pt::leaf_id(t.nodes[4]), pt::panel_id("timeline"));
    EXPECT_EQ(pt::leaf_id(t.nodes[5]), pt::panel_id("viewport"));
    EXPECT_EQ(pt::leaf_id(t.nodes[6]), pt::panel_id("parameters"));
    EXPECT_EQ(pt::leaf_id(t.nodes[7]), pt::panel_id("graph"));
    for (int h : {1, 2, 3}) EXPECT_EQ(pt::split_of(t.nodes[size_t(h)]), 0x3800);
    EXPECT_EQ(pt::stored_layout_string(t).size(), 56u);
}

TEST(PanelLayouts, SwitchingToAnUnusedSlotAndBackRestoresTheArrangement) {
    pt::Panel_Tree t;
    cm::default_panel_layout(t);
    // A custom arrangement with an odd split in slot 0.
    ASSERT_TRUE(pt::dock(t, 4, 7, pt::Side::Left));
    t.nodes[1].payload[2] = 0x5a;
    t.nodes[1].payload[3] = 0x39;
    const auto custom = pt::layout_record(t);
    std::array<std::string, cm::LAYOUT_SLOTS> slots;
    int64_t index = 0;
    cm::switch_layout(t, slots, &index, 2);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(cm::layout_preset_name(t), "Default");
    cm::switch_layout(t, slots, &index, 0);
    EXPECT_EQ(pt::layout_record(t), custom);
    EXPECT_EQ(slots[2], cm::preset_layouts()[0].text);
    // A switch to the slot in use stores and reloads the same tree.
    cm::switch_layout(t, slots, &index, 0);
    EXPECT_EQ(pt::layout_record(t), custom);
    // A bad slot falls back to the default layout; the index stays in range.
    // An index out of range stores into the last slot.
    slots[1] = "AQID";
    index = 7;
    cm::switch_layout(t, slots, &index, 1);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(cm::layout_preset_name(t), "Default");
    pt::Panel_Tree stored;
    ASSERT_TRUE(cm::load_layout_or_default(stored, slots[3]));
    EXPECT_EQ(pt::layout_record(stored), custom);
}

}  // namespace
