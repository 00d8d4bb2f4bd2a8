// Ids, label texts, per-id state and the context's frame steps.
#include <gtest/gtest.h>

#include <string>

#include "kui/kui.h"
#include "kui_fixture.h"

namespace {

using kui::Id;

Id fnv(std::string_view bytes, Id seed = kui::fnv_offset_basis) {
    Id h = seed;
    for (char c : bytes) h = (h ^ uint8_t(c)) * kui::fnv_prime;
    return h;
}

TEST(Ids, LabelTable) {
    kui_test::Harness h;
    kui::Context* ctx = h.ctx.get();
    struct Case {
        const char* label;
        Id expected;
    };
    const Case cases[] = {
        {"#tooltip", 0x2236b49626acaf69ull},
        {"", kui::fnv_offset_basis},
        {"Save###key", fnv("key")},
        {"Other text###key", fnv("key")},
        {"abc###", fnv("abc###")},
        {"####x", fnv("x")},
        {"#####xy", fnv("xy")},
        {"a##1", fnv("a##1")},
        {"Save", fnv("Save")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kui::get_id(ctx, c.label), c.expected) << c.label;
        EXPECT_EQ(ctx->last_id, c.expected) << c.label;
    }
    EXPECT_NE(kui::get_id(ctx, "a##1"), kui::get_id(ctx, "a##2"));
    EXPECT_TRUE(ctx->id_stack.empty());
}

TEST(Ids, IntegersPointersAndTheStackSeed) {
    kui_test::Harness h;
    kui::Context* ctx = h.ctx.get();
    EXPECT_EQ(kui::get_id_int(ctx, 1), 0x89cd31291d2aefa4ull);
    EXPECT_EQ(kui::get_id_ptr(ctx, nullptr), kui::get_id_int(ctx, 0));

    const Id window = kui::push_id_label(ctx, "Window");
    EXPECT_EQ(window, fnv("Window"));
    EXPECT_EQ(kui::get_id(ctx, ""), window);
    EXPECT_EQ(kui::get_id(ctx, "ok"), fnv("ok", window));
    EXPECT_EQ(kui::get_id(ctx, "Label###ok"), fnv("ok", window));
    kui::pop_id(ctx);
    EXPECT_EQ(kui::get_id(ctx, ""), kui::fnv_offset_basis);
}

TEST(Ids, DisplayTextStopsAtTheLastDoubleHash) {
    struct Case {
        const char* label;
        const char* shown;
    };
    const Case cases[] = {
        {"Save###key", "Save"}, {"Save##2", "Save"}, {"Plain", "Plain"},
        {"##hidden", ""},       {"a##b##c", "a##b"}, {"x#", "x#"},
    };
    for (const Case& c : cases) EXPECT_EQ(kui::label_display_text(c.label), c.shown) << c.label;
}

// A local of a frame below the one that set the stack base.
__attribute__((noinline)) kui::Id id_of_local(kui::Context* ctx, bool push) {
    volatile int local = 0;
    const void* p = const_cast<const int*>(&local);
    return push ? kui::push_id_ptr(ctx, p) : kui::get_id_ptr(ctx, p);
}

TEST(IdsDeathTest, StackPointersAreRefused) {
    kui_test::Harness h;
    kui::Context* ctx = h.ctx.get();
    int base_marker = 0;
    ctx->stack_base_ptr = &base_marker;
    auto heap = std::make_unique<int>(3);
    EXPECT_NE(kui::get_id_ptr(ctx, heap.get()), 0u);
    static int in_static = 0;
    EXPECT_NE(kui::push_id_ptr(ctx, &in_static), 0u);
    kui::pop_id(ctx);
    EXPECT_DEATH(id_of_local(ctx, false), "Tried to use stack pointer with get_id_ptr\\(\\)");
    EXPECT_DEATH(id_of_local(ctx, true), "Tried to use stack pointer with push_id_ptr\\(\\)");
}

struct Counter {
    int value = 0;
    std::string name;
};

std::vector<int>* g_order = nullptr;
void record_finalizer(kui::Context*, void* udata) { g_order->push_back(static_cast<Counter*>(udata)->value); }

TEST(State, ValuesAndObjects) {
    kui_test::Harness h;
    kui::Context* ctx = h.ctx.get();
    EXPECT_EQ(std::get<int64_t>(kui::get_state(ctx, 7, kui::Basic(int64_t(42)))), 42);
    kui::set_state(ctx, 7, kui::Basic(true));
    kui::set_state(ctx, 7, kui::Basic(2.5));
    EXPECT_EQ(std::get<double>(kui::get_state(ctx, 7, kui::Basic())), 2.5);

    auto [a, created_a] = kui::get_state_object_by_id<Counter>(ctx, 100, record_finalizer);
    EXPECT_TRUE(created_a);
    EXPECT_EQ(a->value, 0);
    a->value = 1;
    a->name = "first";
    auto [again, created_again] = kui::get_state_object_by_id<Counter>(ctx, 100, record_finalizer);
    EXPECT_FALSE(created_again);
    EXPECT_EQ(again, a);
    auto [b, created_b] = kui::get_state_object_by_id<Counter>(ctx, 200, record_finalizer);
    EXPECT_TRUE(created_b);
    b->value = 2;
    EXPECT_EQ(ctx->finalizers.size(), 2u);

    std::vector<int> order;
    g_order = &order;
    kui::fini_context(ctx);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(StateDeathTest, AValueIdIsNoStateObject) {
    kui_test::Harness h;
    kui::set_state(h.ctx.get(), 5, kui::Basic(int64_t(1)));
    EXPECT_DEATH(kui::get_state_object_by_id<Counter>(h.ctx.get(), 5), "not a state object");
}

// More records than the first 10 MiB block holds: every one stays in place
// and keeps its contents.
TEST(State, RecordsOutgrowTheFirstArenaBlockWithoutMoving) {
    kui_test::Harness h;
    kui::Context* ctx = h.ctx.get();
    struct Big {
        uint8_t bytes[4096];
    };
    std::vector<Big*> records;
    const int count = 6000;  // about 24 MiB
    for (int i = 0; i < count; i++) {
        auto [p, created] = kui::get_state_object_by_id<Big>(ctx, Id(i + 1));
        ASSERT_TRUE(created);
        ASSERT_NE(p, nullptr);
        std::memset(p->bytes, i & 0xff, sizeof p->bytes);
        records.push_back(p);
    }
    for (int i = 0; i < count; i += 97) {
        auto [p, created] = kui::get_state_object_by_id<Big>(ctx, Id(i + 1));
        EXPECT_FALSE(created);
        EXPECT_EQ(p, records[size_t(i)]);
        EXPECT_EQ(p->bytes[0], i & 0xff);
        EXPECT_EQ(p->bytes[4095], i & 0xff);
    }
}

TEST(Frame, CountersHoverActiveAndRaise) {
    kui_test::Harness h;
    kui::Context* ctx = h.ctx.get();
    EXPECT_EQ(ctx->current_frame, 0);
    h.frame([&] { EXPECT_EQ(ctx->current_frame, 1); });

    // A widget drawn keeps hover; one not drawn loses it at the frame end.
    h.move(10, 10);
    const kui::Rect r{0, 0, 50, 20};
    h.frame([&] { kui::widget_interaction(ctx, 11, r, 0); });
    EXPECT_EQ(ctx->hover_id, 11u);
    h.frame([&] {});
    EXPECT_EQ(ctx->hover_id, 0u);
    EXPECT_EQ(ctx->hover_priority, -1);

    // A press raises the hovered window above the others.
    kui::Window other;
    ctx->top_z_index = 5;
    other.z_index = 5;
    h.root.z_index = 1;
    h.press(10, 10);
    h.frame([&] {});
    EXPECT_EQ(ctx->top_z_index, 6);
    EXPECT_EQ(h.root.z_index, 6);
    h.release(10, 10);
    h.frame([&] {});
    EXPECT_EQ(h.root.z_index, 6);
}

TEST(Frame, WheelScrollsTheTargetPanelUnlessCtrlOrAltIsHeld) {
    kui_test::Harness h;
    kui::Context* ctx = h.ctx.get();
    kui::input_mouse_wheel(ctx, 120);
    h.frame([&] { ctx->scroll_target = &h.panel; });
    EXPECT_EQ(h.panel.scroll_target[1], -40);
    kui::input_key_down(ctx, kui::Key::Left_Ctrl);
    kui::input_mouse_wheel(ctx, 120);
    h.frame([&] { ctx->scroll_target = &h.panel; });
    EXPECT_EQ(h.panel.scroll_target[1], -40);
}

TEST(Frame, DebugTrapCommandArmsTheTrap) {
    kui_test::Harness h;
    kui::Context* ctx = h.ctx.get();
    kui::perform_shortcut(ctx, "kui-debug-trap-next-pressed");
    h.frame([&] { EXPECT_TRUE(ctx->debug_trap_next_pressed); });
    // Without a debugger the press disarms the trap and goes on.
    h.move(5, 5);
    h.press(5, 5);
    h.frame([&] { kui::widget_interaction(ctx, 3, {0, 0, 20, 20}, 0); });
    EXPECT_FALSE(ctx->debug_trap_next_pressed);
}

}  // namespace
