// The home screen's items: names from paths, where the items come from, the
// natural name order and the sorts, the filter and the category chips.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kio/kio.h"
#include "kui/home_screen/home_screen.h"
#include "kui/icons.h"
#include "kui/labels.h"
#include "kui/strings.h"
#include "kui/tests/scripted_fixture.h"

namespace {

namespace hs = kui_home_screen;

struct Home : ::testing::Test {
    kio::Context files;
    hs::Context ctx;
    std::filesystem::path dir;
    void SetUp() override {
        ASSERT_TRUE(kio::init(&files, kio::Init_Options{"", kio::Init_Flag::MEM_MOUNT, nullptr}));
        hs::init_context(&ctx, nullptr, &files, nullptr);
        char pattern[] = "/tmp/home_screen_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        hs::deinit_context(&ctx);
        kio::fini(&files);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string touch(const std::string& name, std::string_view text = "x") {
        const std::string path = (dir / name).string();
        std::ofstream(path) << text;
        return path;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const hs::Item& i : ctx.items) out.emplace_back(i.name);
        return out;
    }
};

TEST_F(Home, ProjectItemNamesComeFromTheBaseNameWithoutItsExtension) {
    struct Case {
        const char* path;
        const char* base;  // what the title is made from
    };
    const Case cases[] = {
        {"exe://templates/big_explosion_v2.cindr", "big_explosion_v2"},
        {"C:\\work\\camp_fire.cindr", "camp_fire"},
        {"/a/b/readme", "readme"},
        {"/a/b/archive.tar.cindr", "archive.tar"},
    };
    for (const Case& c : cases) {
        hs::clear_items(&ctx);
        hs::add_project_item(&ctx, hs::Item_Type::Template, c.path);
        ASSERT_EQ(ctx.items.size(), 1u);
        EXPECT_EQ(ctx.items[0].name, kui::identifier_to_title(c.base)) << c.path;
        EXPECT_EQ(ctx.items[0].path, c.path);
        EXPECT_EQ(ctx.items[0].modification_time, 0);  // only recent projects read their times
        EXPECT_TRUE(ctx.items[0].description.empty());
    }
}

TEST_F(Home, RecentProjectsCarryTheirFileTimesAndMissingFilesZero) {
    const std::string path = touch("recent.cindr");
    utimbuf times{1000000000, 1500000000};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
    hs::add_project_item(&ctx, hs::Item_Type::Recent_Project, path);
    hs::add_project_item(&ctx, hs::Item_Type::Recent_Project, (dir / "deleted.cindr").string());
    ASSERT_EQ(ctx.items.size(), 2u);
    EXPECT_EQ(ctx.items[0].modification_time, 1500000000LL * 1000000000LL);
    EXPECT_NE(ctx.items[0].creation_time, 0);
    EXPECT_EQ(ctx.items[1].modification_time, 0);
    EXPECT_EQ(ctx.items[1].creation_time, 0);
}

TEST_F(Home, DirectoriesListFilesOnlyAndUnreadableOnesNothing) {
    touch("b_smoke.cindr");
    touch("notes.txt");
    std::filesystem::create_directory(dir / "sub_folder");
    hs::add_project_items_from_directory(&ctx, hs::Item_Type::Preset, dir.string());
    std::vector<std::string> got = names();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"B Smoke", "Notes"}));
    for (const hs::Item& i : ctx.items) EXPECT_EQ(i.type, hs::Item_Type::Preset);
    const size_t before = ctx.items.size();
    hs::add_project_items_from_directory(&ctx, hs::Item_Type::Preset, (dir / "missing").string());
    EXPECT_EQ(ctx.items.size(), before);
}

TEST(Natural_Order, ComparesDigitRunsAsNumbersAndIgnoresCase) {
    struct Case {
        const char* a;
        const char* b;
        bool a_first, b_first;
    };
    const Case cases[] = {
        {"Fire 2", "Fire 10", true, false},
        {"fire", "FIRE", false, false},
        {"take 1.25", "take 1.5", true, false},
        {"take 1.0", "take 1", false, false},
        {"fire", "fire2", false, false},
        {"apple", "banana", true, false},
        {"ab", "abc", true, false},
        {"smoke 9 b", "smoke 9 a", false, true},
        {"v1.2.3", "v1.10", false, true},  // "1.2.3" is no number: byte by byte, "1.1" first
        {"", "a", false, false},
        {"z", "", false, false},
        {"\u00c9clair", "\u00e9clair", false, false},  // "Éclair" and "éclair"
        {"take inf", "take nan", true, false},         // words, not numbers
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hs::natural_less(c.a, c.b), c.a_first) << c.a << " / " << c.b;
        EXPECT_EQ(hs::natural_less(c.b, c.a), c.b_first) << c.b << " / " << c.a;
    }
}

TEST_F(Home, SortsByEachFieldAndDescendingReversesTheWholeOrder) {
    std::vector<hs::Item> items;
    const struct {
        const char* name;
        int64_t created, modified;
    } rows[] = {{"Fire 10", 3, 1}, {"fire 2", 1, 3}, {"Smoke", 2, 2}, {"Dust", 4, 0}};
    for (const auto& r : rows) {
        hs::Item i;
        i.name = r.name;
        i.creation_time = r.created;
        i.modification_time = r.modified;
        items.push_back(i);
    }
    const auto order = [](const std::vector<hs::Item>& v) {
        std::string s;
        for (const hs::Item& i : v) s += std::string(i.name) + ";";
        return s;
    };
    EXPECT_EQ(order(hs::clone_and_sort_items(items, hs::Item_Sort_Field::Name, false)), "Dust;fire 2;Fire 10;Smoke;");
    EXPECT_EQ(order(hs::clone_and_sort_items(items, hs::Item_Sort_Field::Name, true)), "Smoke;Fire 10;fire 2;Dust;");
    EXPECT_EQ(order(hs::clone_and_sort_items(items, hs::Item_Sort_Field::Modified_Date, true)),
              "fire 2;Smoke;Fire 10;Dust;");
    EXPECT_EQ(order(hs::clone_and_sort_items(items, hs::Item_Sort_Field::Creation_Date, false)),
              "fire 2;Smoke;Fire 10;Dust;");
    EXPECT_EQ(order(items), "Fire 10;fire 2;Smoke;Dust;");  // the input stays as it was
}

TEST_F(Home, ClearingEmptiesThePageAndKeepsCapacity) {
    hs::clear_items(&ctx);  // harmless on an empty context
    for (int i = 0; i < 10; ++i) hs::add_project_item(&ctx, hs::Item_Type::Template, "/t/x.cindr");
    ctx.search = "x";
    ctx.category_filter = 5;
    const size_t capacity = ctx.items.capacity();
    hs::clear_items(&ctx);
    EXPECT_TRUE(ctx.items.empty());
    EXPECT_EQ(ctx.items.capacity(), capacity);
    EXPECT_TRUE(ctx.search.empty());
    EXPECT_EQ(ctx.category_filter, 0u);
    EXPECT_EQ(ctx.arena.used, 0u);
}

TEST_F(Home, AFullArenaEmptiesLaterStringsButKeepsTheItems) {
    ctx.arena.used = ctx.arena.size - 4;
    hs::add_youtube_video_item(&ctx, "https://v/abc", "A long title", "text");
    ASSERT_EQ(ctx.items.size(), 1u);
    EXPECT_TRUE(ctx.items[0].name.empty());
    EXPECT_EQ(ctx.items[0].description, "text");  // it still fitted
    EXPECT_EQ(ctx.items[0].type, hs::Item_Type::Video);
}

TEST_F(Home, FilterBySearchAndSelectedCategoryTags) {
    hs::Item item;
    item.name = "Camp Fire";
    const std::vector<std::string> fire_smoke{"Fire", "smoke"}, fire{"fire"};
    struct Case {
        const char* search;
        uint32_t filter;  // bit 1 Fire, bit 2 Smoke
        const std::vector<std::string>* tags;
        bool shown;
    };
    const Case cases[] = {
        {"", 0, nullptr, true},
        {"camp", 0, nullptr, true},
        {"fire camp", 0, nullptr, true},
        {"water", 0, nullptr, false},
        {"", 1u << 1, &fire_smoke, true},  // case is ignored
        {"", (1u << 1) | (1u << 2), &fire_smoke, true},
        {"", (1u << 1) | (1u << 2), &fire, false},
        {"", 1u << 1, nullptr, false},  // tags not read yet: hidden while a chip is on
        {"water", 1u << 1, &fire, false},
    };
    for (const Case& c : cases) {
        ctx.search = c.search;
        ctx.category_filter = c.filter;
        EXPECT_EQ(hs::item_passes_filter(&ctx, item, c.tags), c.shown) << c.search << " " << c.filter;
    }
}

TEST(Category_Chips, PlainClicksSelectOneAndCtrlClicksToggle) {
    constexpr uint32_t fire = 1u << 1, smoke = 1u << 2;
    struct Case {
        uint32_t before;
        int index;
        bool ctrl;
        uint32_t after;
    };
    const Case cases[] = {
        {fire, 2, false, smoke}, {fire, 2, true, fire | smoke},   {fire | smoke, 2, true, fire},
        {smoke, 2, false, 0},    {fire | smoke, 2, false, smoke}, {0, 1, false, fire},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hs::category_chip_click(c.before, c.index, c.ctrl), c.after) << c.before << " " << c.index;
}

TEST_F(Home, ContextStartsAsTheHomeScreenExpects) {
    EXPECT_EQ(ctx.version, "1.2.5");
    EXPECT_EQ(ctx.section, hs::Section::None);
    EXPECT_EQ(ctx.learn_section, hs::Learn_Section::Tutorials);
    EXPECT_EQ(ctx.sort_field, hs::Item_Sort_Field::Modified_Date);
    EXPECT_TRUE(ctx.sort_descending);
    ASSERT_EQ(ctx.categories.size(), 8u);
    EXPECT_EQ(ctx.categories[7].tag, "24-gb");
    EXPECT_EQ(ctx.visible_learn_sections, (1u << 1) | (1u << 2));
    hs::add_guided_tours(&ctx);
    ASSERT_EQ(ctx.items.size(), 2u);
    EXPECT_EQ(ctx.items[0].path, "basic_overview");
    EXPECT_EQ(ctx.items[1].name, "Image Export");
}

// A media card's title is set in the larger bold font, its description in
// the dimmed text under it.
TEST_F(Home, AMediaCardsTitleIsInTheLargeBoldFont) {
    kui_test::Scripted ui(true);
    ui.body = [&] {
        kui::layout_row(ui.c(), {kui::Unit(340)}, {kui::Unit(300)}, true);
        hs::media_card(ui.c(), &ctx, "tutorial", "", "Basic Overview", {}, "A first look");
    };
    ui.step();
    const kui::Lookup_Item* title = ui.text_item("Basic Overview");
    const kui::Lookup_Item* description = ui.text_item("A first look");
    ASSERT_TRUE(title && description);
    const kui::Style& st = ui.c()->style;
    EXPECT_EQ(title->rect.w, kui::text_width("Basic Overview", st.font(kui::Font_Id::Font2_Bold)));
    EXPECT_NE(title->rect.w, kui::text_width("Basic Overview", st.font(kui::Font_Id::Font)));
    EXPECT_GT(description->rect.y, title->rect.y);
    EXPECT_TRUE(ui.drew_icon("tutorial")) << "no image: the card's icon stands in";
}

// A page with nothing to list and no list on the way shows the three busy
// dots, half as large again, in the middle of the page; a failed list says
// nothing.
TEST_F(Home, AnEmptyPageShowsTheBusyDotsInItsMiddle) {
    kui_test::Scripted ui(true);
    ui.area = {0, 0, 800, 600};
    ctx.section = hs::Section::Presets;
    ui.body = [&] {
        kui::layout_push_rect(ui.c(), ui.area);
        hs::main_panel(ui.c(), &ctx);
    };
    ui.step();
    const auto dots = [&] {
        std::vector<kui::Rect> out;
        for (const kui::Lookup_Item& it : ui.c()->lookup.items)
            if (it.type == kui::Lookup_Item_Type::Icon && it.str == "animation_curve_point") out.push_back(it.rect);
        return out;
    };
    std::vector<kui::Rect> shown = dots();
    ASSERT_EQ(shown.size(), 3u);
    // A 75 x 30 box (50 x 20 at 1.5 times the scale) centred in the page
    // right of the 280-wide navigation column; the dots are 15 apart from
    // its left side.
    const double box_x = 280 + (800 - 280 - 75) / 2.0;
    EXPECT_EQ(shown[1].x - shown[0].x, 15);
    EXPECT_NEAR(shown[0].y + shown[0].h / 2.0, 300, 1);
    EXPECT_NEAR(shown[1].x + shown[1].w / 2.0, box_x + 15 + 7.5, 2);
    for (const kui::Lookup_Item& it : ui.c()->lookup.items)
        EXPECT_EQ(it.str.find("could not"), std::string::npos) << it.str;
    hs::add_guided_tours(&ctx);
    ui.step();
    EXPECT_TRUE(dots().empty());
}

// The social buttons lie on a band of their icon's registered colour (the X
// button's own opaque black) at 15 % of its alpha.
// With the settings a new installation has (online lists allowed, no site
// given) no list goes out, and a page with nothing to list shows the busy
// dots and no text of its own.
TEST_F(Home, WithNoVideoSiteAnEmptyPageShowsOnlyTheBusyDots) {
    kui_test::Scripted ui(true);
    ui.area = {0, 0, 800, 600};
    ctx.online.site = "";
    for (const hs::Section section : {hs::Section::Home, hs::Section::Learn}) {
        SCOPED_TRACE(int(section));
        ctx.section = section;
        hs::request_video_list(&ctx, hs::Video_List::Channel);
        EXPECT_TRUE(ctx.requests.empty());
        ui.body = [&] {
            kui::layout_push_rect(ui.c(), ui.area);
            hs::main_panel(ui.c(), &ctx);
        };
        ui.step();
        int dots = 0;
        for (const kui::Lookup_Item& it : ui.c()->lookup.items) {
            if (it.type == kui::Lookup_Item_Type::Icon && it.str == "animation_curve_point") ++dots;
            // Nothing is written in the page right of the navigation column
            // but the Learn tabs and the search box's placeholder.
            const bool control = it.str == "Search" || it.str == "Tutorials" || it.str == "Live Streams";
            if (it.type == kui::Lookup_Item_Type::Text && it.rect.x >= 280 && !control)
                ADD_FAILURE() << "the page says \"" << it.str << "\"";
        }
        EXPECT_EQ(dots, 3);
    }
}

// "New Project" and "Open Project" each stand in a rounded outline as high
// as their 36-high row.
TEST_F(Home, BothProjectButtonsHaveARoundedOutline) {
    kui_test::Scripted ui(true);
    ui.area = {0, 0, 800, 600};
    ctx.section = hs::Section::Home;
    std::vector<kui_test::Prim> drawn;
    ui.body = [&] {
        kui::layout_push_rect(ui.c(), ui.area);
        hs::main_panel(ui.c(), &ctx);
        drawn = ui.prims();
    };
    ui.step();
    for (const char* label : {"New Project", "Open Project"}) {
        SCOPED_TRACE(label);
        const kui::Lookup_Item* text = ui.text_item(label);
        ASSERT_TRUE(text);
        int outlines = 0;
        for (const kui_test::Prim& p : drawn)
            if (p.kind == kui_renderer::Prim_Kind::Rect_Rounded_Outline && p.f32(12) == 36 &&
                p.f32(0) <= text->rect.x && p.f32(1 * 4) <= text->rect.y &&
                p.f32(0) + p.f32(8) >= text->rect.x + text->rect.w && p.f32(4) + 36 >= text->rect.y + text->rect.h)
                ++outlines;
        EXPECT_EQ(outlines, 1);
    }
}

TEST_F(Home, TheSocialButtonsBandsTakeTheIconsColour) {
    kui_test::Scripted ui(true);
    ui.area = {0, 0, 800, 600};
    ctx.section = hs::Section::Presets;
    std::vector<uint32_t> alphas;
    ui.body = [&] {
        kui::layout_push_rect(ui.c(), ui.area);
        const size_t before = ui.prims().size();
        hs::main_panel(ui.c(), &ctx);
        const std::vector<kui_test::Prim> all = ui.prims();
        alphas.clear();
        for (size_t k = before; k < all.size(); ++k)
            if (all[k].kind == kui_renderer::Prim_Kind::Rect_Rounded && all[k].f32(8) == 36 && all[k].f32(12) == 36 &&
                (all[k].u32(16) >> 24) != 0)  // not the buttons' clear backgrounds
                alphas.push_back(all[k].u32(16) >> 24);
    };
    ui.step();
    const kui::Color_Id icon = kui::icons_of(ui.c())->colors.at("socials_facebook")[0];
    const uint32_t expected = uint32_t(std::lround(ui.c()->style.color(icon).a * 0.15));
    ASSERT_EQ(alphas.size(), 4u);
    for (uint32_t a : alphas) EXPECT_EQ(a, expected);
}

}  // namespace
