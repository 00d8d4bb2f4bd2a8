// The projection recipe parser: accepted texts, rejected texts and what is
// printed for them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/allocator.h"
#include "cindrova2/simulator_setup/simulator_setup_recipe.h"

using cindrova2::parse_projection_iterations;
using cindrova_simulator::Multigrid_Node;
using cindrova_simulator::Projection_Iteration_Type;

namespace {

constexpr auto C = Projection_Iteration_Type::Corner;
constexpr auto V = Projection_Iteration_Type::Vertex;

struct Parsed {
    std::vector<std::vector<Multigrid_Node>> blocks;
    std::string printed;
};

Parsed parse(const std::string& text) {
    Parsed out;
    testing::internal::CaptureStdout();
    cindrova2::Projection_Recipe recipe = parse_projection_iterations(text, base::heap_allocator());
    out.printed = testing::internal::GetCapturedStdout();
    for (auto block : recipe) out.blocks.emplace_back(block.begin(), block.end());
    cindrova2::free_projection_recipe(recipe, base::heap_allocator());
    return out;
}

bool same(const Multigrid_Node& a, const Multigrid_Node& b) {
    return a.level == b.level && a.type == b.type && a.iterations == b.iterations && a.weight == b.weight;
}

struct Case {
    const char* name;
    std::string text;
    std::vector<std::vector<Multigrid_Node>> blocks;
    std::string printed;
};

}  // namespace

TEST(Setup_Recipe, TableOfTexts) {
    const std::vector<Case> cases = {
        {"empty", "", {}, ""},
        {"blank lines", "\n  \n\r\n\t\n", {}, ""},
        {"one block", "Projection:\n0 Corner 2 1.0\n1 Vertex 4 0.8\n", {{{0, C, 2, 1.0}, {1, V, 4, 0.8}}}, ""},
        {"carriage returns and spaces", "  Projection:  \r\n   0   Corner  2   1.0  \r\n 1 Vertex 4 0.8\r",
         {{{0, C, 2, 1.0}, {1, V, 4, 0.8}}}, ""},
        {"zero iterations drop the block", "Projection:\n0 Corner 0 1.0\n", {}, ""},
        {"zero-iteration step dropped", "Projection:\n0 Corner 0 1.0\n0 Vertex 3 0.5", {{{0, V, 3, 0.5}}}, ""},
        {"lower-case type", "Projection:\n0 corner 2 1.0\n", {}, "Could not parse the 2nd word: \"corner\" - skipping\n"},
        {"three words", "Projection:\n0 Corner 2\n", {},
         "Expected 4 words for line [\"0\", \"Corner\", \"2\"] - skipping\n"},
        {"level jump", "Projection:\n0 Corner 2 1\n2 Corner 2 1\n", {},
         "Difference in levels bigger than 1 - skipping\n"},
        {"levels 0 1 0", "Projection:\n0 Corner 2 1\n1 Corner 2 1\n0 Corner 2 1\n",
         {{{0, C, 2, 1}, {1, C, 2, 1}, {0, C, 2, 1}}}, ""},
        {"two headers in a row", "Projection:\nProjection:\n0 Vertex 1 0.5\n", {{{0, V, 1, 0.5}}}, ""},
        {"tab does not separate", "Projection:\n0\tCorner 2 1.0\n", {},
         "Expected 4 words for line [\"0\\tCorner\", \"2\", \"1.0\"] - skipping\n"},
        {"step before any header", "0 Corner 2 1.0\nProjection:\n0 Corner 2 1.0\n", {}, ""},
        {"bad level", "Projection:\nx Corner 2 1.0\n", {}, "Could not parse the 1st word: \"x\" - skipping\n"},
        {"bad iterations", "Projection:\n0 Corner 2.5 1.0\n", {}, "Could not parse the 3rd word: \"2.5\" - skipping\n"},
        {"bad weight", "Projection:\n0 Corner 2 1.0x\n", {}, "Could not parse the 4th word: \"1.0x\" - skipping\n"},
        {"first failing word wins", "Projection:\nx y z w\n", {}, "Could not parse the 1st word: \"x\" - skipping\n"},
        {"signs, prefixes and negatives", "Projection:\n-1 Vertex 0x10 -2.5e-1\n+0 Corner -3 +1\n",
         {{{-1, V, 16, -0.25}, {0, C, -3, 1}}}, ""},
        {"two blocks", "Projection:\n0 Corner 1 1\nProjection:\n3 Vertex 2 0.5\n",
         {{{0, C, 1, 1}}, {{3, V, 2, 0.5}}}, ""},
        {"non-breaking spaces trimmed", "\xc2\xa0Projection:\xc2\xa0\n0 Corner 1 1\xe3\x80\x80\n", {{{0, C, 1, 1}}}, ""},
        {"extreme levels do not overflow", "Projection:\n9223372036854775807 Corner 1 1\n-9223372036854775808 Corner 1 1\n",
         {}, "Difference in levels bigger than 1 - skipping\n"},
        {"integer overflow is not an integer", "Projection:\n99999999999999999999 Corner 1 1\n", {},
         "Could not parse the 1st word: \"99999999999999999999\" - skipping\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parsed p = parse(c.text);
        EXPECT_EQ(p.printed, c.printed);
        ASSERT_EQ(p.blocks.size(), c.blocks.size());
        for (size_t b = 0; b < c.blocks.size(); b++) {
            ASSERT_EQ(p.blocks[b].size(), c.blocks[b].size()) << "block " << b;
            for (size_t k = 0; k < c.blocks[b].size(); k++) EXPECT_TRUE(same(p.blocks[b][k], c.blocks[b][k])) << b << "/" << k;
        }
    }
}

TEST(Setup_Recipe, Words) {
    int64_t v = 0;
    EXPECT_TRUE(cindrova2::parse_recipe_integer("0b101", &v));
    EXPECT_EQ(v, 5);
    EXPECT_TRUE(cindrova2::parse_recipe_integer("1_000", &v));
    EXPECT_EQ(v, 1000);
    EXPECT_FALSE(cindrova2::parse_recipe_integer("", &v));
    EXPECT_FALSE(cindrova2::parse_recipe_integer("-", &v));
    EXPECT_FALSE(cindrova2::parse_recipe_integer("0x", &v));
    EXPECT_FALSE(cindrova2::parse_recipe_integer("12a", &v));
    double d = 0;
    EXPECT_TRUE(cindrova2::parse_recipe_float("3", &d));
    EXPECT_EQ(d, 3.0);
    EXPECT_FALSE(cindrova2::parse_recipe_float("+-1", &d));
    EXPECT_FALSE(cindrova2::parse_recipe_float("", &d));
    EXPECT_EQ(cindrova2::trim_unicode_space(" \t\xe2\x80\x83x y\xe2\x80\xa8\r "), "x y");
}
