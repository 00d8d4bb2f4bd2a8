// Formatted text (markup, word flow, links) and the link document, with the
// table of link targets and what each does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "kui/formatted_text.h"
#include "kui/labels.h"
#include "kui/link_target.h"
#include "scripted_fixture.h"

namespace {

using kui::Formatted_Text_Item;
using kui::Link_Kind;
using kui::Link_Outcome;

struct H : kui_test::Scripted {
    void inside() override {
        kui::layout_row(c(), {kui::Unit(0)}, {kui::Unit(-30)}, true);
        body();
    }
    const kui::Lookup_Item* text(std::string_view s) const { return text_item(s); }
    kui_renderer::Font* font(kui::Font_Id id) const { return ctx->style.font(id); }
};

// The items as a readable line: text "..", [nb ..], <link ..|..>, F(font id), C(r,g,b).
std::string describe(const H& h, const std::pmr::vector<Formatted_Text_Item>& items) {
    std::ostringstream o;
    for (const Formatted_Text_Item& it : items) {
        if (auto* t = std::get_if<std::string_view>(&it)) o << '"' << *t << "\" ";
        if (auto* n = std::get_if<kui::Formatted_Text_Non_Breaking>(&it)) o << "[" << n->text << "] ";
        if (auto* l = std::get_if<kui::Formatted_Text_Link>(&it)) o << "<" << l->text << "|" << l->url << "> ";
        if (auto* f = std::get_if<kui_renderer::Font*>(&it)) {
            for (int k = 0; k < kui::font_id_count; k++)
                if (h.font(kui::Font_Id(k)) == *f) {
                    o << "F(" << kui::font_id_name(kui::Font_Id(k)) << ") ";
                    break;
                }
        }
        if (auto* c = std::get_if<kui_renderer::Color>(&it)) o << "C(" << int(c->r) << "," << int(c->g) << "," << int(c->b) << ") ";
    }
    std::string s = o.str();
    if (!s.empty()) s.pop_back();
    return s;
}

TEST(FormattedText, MarkupExamples) {
    H h;
    const kui_renderer::Color text = h.ctx->style.color(kui::Color_Id::Text);
    const std::string tc = "C(" + std::to_string(text.r) + "," + std::to_string(text.g) + "," + std::to_string(text.b) + ")";
    const kui_renderer::Color dim = h.ctx->style.color(kui::Color_Id::Text_Dim);
    const std::string dc = "C(" + std::to_string(dim.r) + "," + std::to_string(dim.g) + "," + std::to_string(dim.b) + ")";
    struct Case {
        std::string in, out;
    } cases[] = {
        {"For example, adding the variable with the name $code{bring_back} and the value $code{firefly} will "
         "replace all instances of $code{$(bring_back)} with $code{firefly} in all export node filepaths.",
         "\"For example, adding the variable with the name \" F(Font_Mono) [bring_back] F(Font) \" and the value \" "
         "F(Font_Mono) [firefly] F(Font) \" will replace all instances of \" F(Font_Mono) [$(bring_back)] F(Font) "
         "\" with \" F(Font_Mono) [firefly] F(Font) \" in all export node filepaths.\""},
        {"$b{bold} then plain", "F(Font_Bold) \"bold\" F(Font) \" then plain\""},
        {"$h1{A $b{B} C}", "F(Font_Huge) \"A \" F(Font_Bold) \"B\" F(Font_Huge) \" C\" F(Font)"},
        {"$h2{x}$h3{y}", "F(Font_Large) \"x\" F(Font) F(Font2) \"y\" F(Font)"},
        {"$dim{quiet} loud", dc + " \"quiet\" " + tc + " \" loud\""},
        {"$color=#ff8000{warm}", "C(255,128,0) \"warm\" " + tc},
        {"$color = #FF8000 {warm}", "C(255,128,0) \"warm\" " + tc},
        {"$color=#f80{short}", "\"short\""},            // fewer than 7 characters: no colour
        {"$color=#12zz56{x}", "C(0,0,18) \"x\" " + tc},  // digits up to the first invalid one
        {"$unknown=1{inside {braces}} after", "\"inside {braces}\" \" after\""},
        {"cost: $5 only", "\"cost: $5 only\""},      // no brace after the dollar: text
        {"$nb{a b c} d", "[a b c] \" d\""},
        {"see $link=https://example.com{the site}.", "\"see \" <the site|https://example.com> \".\""},
        {"$b{runs to the end", "F(Font_Bold) \"runs to the end\" F(Font)"},
        {"$code{a{b}c} d", "F(Font_Mono) [a{b}c] F(Font) \" d\""},
    };
    for (const Case& k : cases) EXPECT_EQ(describe(h, kui::parse_formatted_text(h.c(), k.in)), k.out) << k.in;
}

TEST(FormattedText, CodeIsOneUnmodifiedUnitInTheMonoFont) {
    H h;
    h.body = [&] { kui::draw_formatted_text(h.c(), "the value $code{$(bring_back)} here"); };
    h.step();
    const kui::Lookup_Item* code = h.text("$(bring_back)");
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->rect.w, kui::text_width("$(bring_back)", h.font(kui::Font_Id::Font_Mono)));
}

TEST(FormattedText, WrappingLineFeedsAndWideWords) {
    H h;
    h.area = {0, 0, 120, 600};
    h.body = [&] {
        kui::draw_formatted_text(h.c(), "one two\nthree Supercalifragilisticexpialidocious-and-more end");
    };
    h.step();
    const kui::Lookup_Item* one = h.text("one ");
    const kui::Lookup_Item* two = h.text("two");
    const kui::Lookup_Item* three = h.text("three ");
    const kui::Lookup_Item* wide = h.text("Supercalifragilisticexpialidocious-and-more ");
    const kui::Lookup_Item* end = h.text("end");
    ASSERT_TRUE(one && two && three && wide && end);
    EXPECT_EQ(one->rect.y, two->rect.y);
    EXPECT_GT(three->rect.y, two->rect.y);  // the line feed starts a new line
    EXPECT_EQ(three->rect.x, one->rect.x);
    EXPECT_GT(wide->rect.y, three->rect.y);  // alone on its own line
    EXPECT_EQ(wide->rect.x, 0);
    EXPECT_GT(end->rect.y, wide->rect.y);
    // The surrounding layout continues below the text.
    kui::Rect next{};
    h.body = [&] {
        kui::draw_formatted_text(h.c(), "one two\nthree");
        next = kui::layout_next(h.c());
    };
    h.step();
    EXPECT_GE(next.y, h.text("three")->rect.y + h.text("three")->rect.h);
}

TEST(FormattedText, BoldThenNormalUsesTheEarlierFont) {
    H h;
    h.body = [&] { kui::draw_formatted_text(h.c(), "$b{Bold} plain"); };
    h.step();
    const kui::Lookup_Item* plain = h.text("plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->rect.w, kui::text_width("plain", h.font(kui::Font_Id::Font)));
    EXPECT_EQ(h.text("Bold")->rect.w, kui::text_width("Bold", h.font(kui::Font_Id::Font_Bold)));
}

// The drawer's other items: user values, the callback per word and inline boxes.
std::vector<std::pair<uint64_t, kui::Rect>> g_calls;
void record_call(kui::Context*, kui::Formatted_Text_State* s, const kui::Rect& r) { g_calls.push_back({s->user_int, r}); }

TEST(FormattedText, CallbackWordsAndInlineBoxes) {
    H h;
    g_calls.clear();
    std::pmr::vector<Formatted_Text_Item> items(&base::temp_arena());
    items.emplace_back(kui::Formatted_Text_Callback(record_call));
    items.emplace_back(uint64_t(7));
    items.emplace_back(std::string_view("ab cd"));
    items.emplace_back(kui::Formatted_Text_Box{kui::Unit(-20), kui::Unit(-10)});
    items.emplace_back(uint64_t(9));
    items.emplace_back(kui::Formatted_Text_Box{kui::Unit(-500), kui::Unit(-10)});  // wider than the rest of the line
    h.body = [&] { kui::draw_formatted_items(h.c(), items); };
    h.step();
    ASSERT_EQ(g_calls.size(), 4u);
    kui_renderer::Font* f = h.font(kui::Font_Id::Font);
    const int ab = kui::text_width("ab ", f), cd = kui::text_width("cd", f);
    const int H = int(f->character_height), L = int(std::trunc(f->character_height * h.ctx->style.line_height));
    EXPECT_EQ(g_calls[0].second, (kui::Rect{0, 0, ab, H}));
    EXPECT_EQ(g_calls[1].second, (kui::Rect{ab, 0, cd, H}));
    EXPECT_EQ(g_calls[0].first, 7u);
    // The box: after the words, centred on the line around the baseline.
    const int box_y = int(std::trunc(f->character_height)) - (10 - L) / 2 -
                      int(std::trunc(0.8 * f->character_height * h.ctx->style.line_height));
    EXPECT_EQ(g_calls[2].second, (kui::Rect{ab + cd, box_y, 20, 10}));
    // The wide box starts a new line.
    EXPECT_EQ(g_calls[3].first, 9u);
    EXPECT_EQ(g_calls[3].second.x, 0);
    EXPECT_EQ(g_calls[3].second.y, box_y + L);
}

TEST(FormattedText, ShortcutLinkPerformsTheCommand) {
    H h;
    h.body = [&] { kui::draw_formatted_text(h.c(), "open $link=shortcut://open-preferences{the settings} now"); };
    h.step();
    const kui::Lookup_Item* link = h.text("the settings");
    ASSERT_NE(link, nullptr);
    h.click(link->rect.x + 3, link->rect.y + link->rect.h / 2);
    EXPECT_TRUE(kui::command_triggered(h.c(), "open-preferences"));
}

TEST(FormattedText, OtherCommandsWaitForTheConfirmation) {
    H h;
    h.c()->io.shortcuts.registered.push_back({{}, "project-new"});
    h.body = [&] { kui::draw_formatted_text(h.c(), "$link=shortcut://project-new{start over}"); };
    h.step();
    const kui::Lookup_Item* link = h.text("start over");
    ASSERT_NE(link, nullptr);
    h.click(link->rect.x + 3, link->rect.y + link->rect.h / 2);
    EXPECT_FALSE(kui::command_triggered(h.c(), "project-new"));
    EXPECT_EQ(kui::pending_link_command(h.c()), "project-new");
    h.step();
    h.step();  // the popup sizes itself in its first frame
    const kui::Lookup_Item* run = h.text("Run");
    ASSERT_NE(run, nullptr);
    h.click(run->rect.x + 2, run->rect.y + run->rect.h / 2);
    EXPECT_TRUE(kui::command_triggered(h.c(), "project-new"));
    EXPECT_EQ(kui::pending_link_command(h.c()), "");
}

TEST(LinkDocument, HeadingsBulletsAndProjectLinks) {
    H h;
    std::string got;
    std::vector<std::string> results;
    h.body = [&] {
        got = kui::formatted_text_link(h.c(),
                                       "# Title\n- top item\n    - nested item\n---\nproject://scenes/a.cindr##Open A\nplain words");
        results.push_back(got);
    };
    h.step();
    const kui::Lookup_Item* nested = h.text("nested item");
    const kui::Lookup_Item* top = h.text("top item");
    ASSERT_TRUE(nested && top);
    // Four spaces: 22 x 2 + 1 pixels, then the 16-pixel bullet cell.
    EXPECT_EQ(top->rect.x, 1 + 16);
    EXPECT_EQ(nested->rect.x, 45 + 16);
    const kui::Lookup_Item* open = h.text("Open A");
    ASSERT_NE(open, nullptr);
    results.clear();
    h.click(open->rect.x + 3, open->rect.y + open->rect.h / 2);
    // The path comes back in the frame of the click only.
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0], "");
    EXPECT_EQ(results[1], "");
    EXPECT_EQ(results[2], "");
    EXPECT_EQ(results[3], "scenes/a.cindr");
    h.step();
    EXPECT_EQ(got, "");
}

// What every kind of target does when clicked.
TEST(LinkTargets, Table) {
    H h;
    struct Case {
        std::string target;
        Link_Kind kind;
        Link_Outcome in_text;  // in formatted text (no project links)
    } cases[] = {
        {"https://example.com/docs?q=1", Link_Kind::Web, Link_Outcome::Opened},
        {"http://example.com", Link_Kind::Web, Link_Outcome::Opened},
        {"file:///etc/passwd", Link_Kind::Refused, Link_Outcome::Refused},
        {"/usr/bin/xterm", Link_Kind::Refused, Link_Outcome::Refused},
        {"C:\\Windows\\System32\\calc.exe", Link_Kind::Refused, Link_Outcome::Refused},
        {"calc.exe", Link_Kind::Refused, Link_Outcome::Refused},
        {"https://example.com\" & calc \"", Link_Kind::Refused, Link_Outcome::Refused},
        {"https://example.com/'x'", Link_Kind::Refused, Link_Outcome::Refused},
        {"https://example.com/ --help", Link_Kind::Refused, Link_Outcome::Refused},
        {std::string("https://example.com/\nrm"), Link_Kind::Refused, Link_Outcome::Refused},
        {std::string("https://exa\x1bmple.com"), Link_Kind::Refused, Link_Outcome::Refused},
        {"javascript:alert(1)", Link_Kind::Refused, Link_Outcome::Refused},
        {"HTTPS://example.com", Link_Kind::Refused, Link_Outcome::Refused},
        {"https://", Link_Kind::Refused, Link_Outcome::Refused},
        {"shortcut://open-preferences", Link_Kind::Command, Link_Outcome::Performed},
        {"shortcut://zoom-in", Link_Kind::Command, Link_Outcome::Performed},
        {"shortcut://project-open", Link_Kind::Command, Link_Outcome::Confirming},
        {"shortcut://quit", Link_Kind::Command, Link_Outcome::Confirming},
        {"shortcut://a;b", Link_Kind::Refused, Link_Outcome::Refused},
        // A name that is no command of the shortcut table is not even asked about.
        {"shortcut://erase-everything", Link_Kind::Command, Link_Outcome::Refused},
        {"project://scenes/a.cindr", Link_Kind::Project, Link_Outcome::Refused},
    };
    for (const char* bound : {"project-open", "quit"}) h.c()->io.shortcuts.registered.push_back({{}, bound});
    // Web links start a stand-in opener found first on the search path.
    char dir_template[] = "/tmp/kui_links_XXXXXX";
    const std::string dir = mkdtemp(dir_template);
    const std::string log = dir + "/opened.txt";
    {
        std::ofstream s(dir + "/xdg-open");
        s << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << log << "'; done\n";
    }
    chmod((dir + "/xdg-open").c_str(), 0755);
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir + ":" + old_path).c_str(), 1);
    int opened = 0;
    for (const Case& k : cases) {
        EXPECT_EQ(kui::parse_link_target(k.target).kind, k.kind) << k.target;
        h.frame([&] { EXPECT_EQ(kui::follow_link(h.c(), k.target, false), k.in_text) << k.target; });
        if (k.in_text == Link_Outcome::Opened) opened++;
    }
    // In the link document a project link is handed back.
    EXPECT_EQ(kui::follow_link(h.c(), "project://scenes/a.cindr", true), Link_Outcome::Project);
    // Shell syntax reaches the opener as one literal argument.
    EXPECT_TRUE(kui::open_url("https://example.com/?a=$(id);b=`x`|c"));
    opened++;
    setenv("PATH", old_path.c_str(), 1);
    std::vector<std::string> lines;
    // Up to half a minute: the opener is a process of its own, slow to start on a loaded machine.
    for (int tries = 0; tries < 3000 && int(lines.size()) < opened; tries++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        lines.clear();
        std::ifstream in(log);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
    }
    ASSERT_EQ(int(lines.size()), opened);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"http://example.com", "https://example.com/?a=$(id);b=`x`|c",
                                               "https://example.com/docs?q=1"}));
    std::remove(log.c_str());
    std::remove((dir + "/xdg-open").c_str());
    rmdir(dir.c_str());
}

}  // namespace
