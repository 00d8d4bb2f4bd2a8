// The built-in icon set: start-up tables, atlas baking and drawing by name.
#include <gtest/gtest.h>

#include "kui/icons.h"
#include "kui/labels.h"
#include "kui_fixture.h"

namespace {

struct I : kui_test::Harness {
    kui_renderer::Image atlas;
    I() {
        kui::init_icons(ctx.get());
        atlas = kui::bake_icons(ctx.get());
    }
    ~I() { kui_renderer::destroy_image(&atlas); }
    // The textured quads drawn this frame.
    std::vector<kui_test::Prim> quads() {
        std::vector<kui_test::Prim> out;
        for (const kui_test::Prim& p : prims())
            if (p.kind == kui_renderer::Prim_Kind::Rect_Textured) out.push_back(p);
        return out;
    }
};

TEST(Icons, StartUpTablesAndLayers) {
    I h;
    kui::Icons* icons = kui::icons_of(h.ctx.get());
    for (const char* name : {"close", "scroll_up", "scroll_down", "scroll_left", "scroll_right", "checkbox_true",
                             "checkbox_false", "keyframe_active", "attention_small", "animation_curve_point",
                             "step_minus", "step_plus", "reset", "random", "viewport_move", "viewport_rotate",
                             "viewport_scale"}) {
        EXPECT_TRUE(icons->png_data[0].count(name)) << name;
        EXPECT_TRUE(icons->png_data[1].count(name)) << name;
        EXPECT_EQ(kui::get_icon(h.ctx.get(), name).id, name);
    }
    EXPECT_EQ(icons->layer2["checkbox_true"], "checkbox_true2");
    EXPECT_EQ(icons->layer2["close"], "");
    const std::array<kui::Color_Id, 3> icon123{kui::Color_Id::Icon1, kui::Color_Id::Icon2, kui::Color_Id::Icon3};
    EXPECT_EQ(icons->colors["close"], icon123);
}

TEST(Icons, AtlasPlacesEveryIconInside) {
    I h;
    EXPECT_EQ(h.atlas.width, 2049);
    kui::Icons* icons = kui::icons_of(h.ctx.get());
    for (size_t s = 0; s < 2; s++) {
        for (const auto& [name, icon] : icons->texture_data[s]) {
            EXPECT_GE(icon.offset[0], 0) << name;
            EXPECT_LE(icon.offset[0] + icon.size[0], 2048) << name;
            EXPECT_LE(icon.offset[1] + icon.size[1], h.atlas.height) << name;
            EXPECT_DOUBLE_EQ(icon.uv1[0], double(icon.offset[0]) / 2049);
            EXPECT_DOUBLE_EQ(icon.uv2[1], double(icon.offset[1] + icon.size[1]) / h.atlas.height);
        }
    }
    // The tallest (40-pixel) icons come first, from (1, 1).
    bool at_origin = false;
    for (const auto& [name, icon] : icons->texture_data[1]) at_origin |= icon.offset == std::array<int32_t, 2>{1, 1};
    EXPECT_TRUE(at_origin);
}

TEST(Icons, SizesByScale) {
    I h;
    EXPECT_EQ(kui::get_icon(h.ctx.get(), "close").size, (std::array<int32_t, 2>{16, 16}));
    h.ctx->style.scale = 2.0;
    EXPECT_EQ(kui::get_icon(h.ctx.get(), "close").size, (std::array<int32_t, 2>{32, 32}));  // 40 x 2 / 2.5
    h.ctx->style.scale = 0.5;
    EXPECT_EQ(kui::get_icon(h.ctx.get(), "close").size, (std::array<int32_t, 2>{8, 8}));
    EXPECT_TRUE(kui::get_icon(h.ctx.get(), "no_such_icon").id.empty());
}

TEST(Icons, PlaceholderForUnknownNamesAndLayersDrawTwice) {
    I h;
    size_t unknown = 0, layered = 0;
    h.frame([&] {
        kui::draw_icon_named(h.ctx.get(), {0, 0, 20, 20}, "no_such_icon", {1, 2, 3, 4});
        auto q = h.quads();
        unknown = q.size();
        kui::draw_icon(h.ctx.get(), 0, {0, 0, 20, 20}, "checkbox_true", 0);
        layered = h.quads().size() - unknown;
    });
    EXPECT_EQ(unknown, 1u);
    EXPECT_EQ(layered, 2u);
}

}  // namespace
