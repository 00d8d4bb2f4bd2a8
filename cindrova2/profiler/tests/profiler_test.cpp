// The profiler's frames: zones of several threads fold into their trees in
// the frame they were recorded in, a full buffer takes no more events, the
// ring keeps the last 128 frames, and a paused profiler keeps showing its
// frame while it refills one record.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "base/gl/gl.h"
#include "cindrova2/profiler/profiler.h"
#include "testing/headless_gl.h"

namespace {

namespace kp = korvane_profiler;

struct Profiler_Test : ::testing::Test {
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        kp::Profiler& p = kp::profiler();
        p.switches = 0;
        p.enabled = true;
        p.active = 0;
        p.counter = 0;
        for (kp::Frame_Record& f : p.ring) kp::release_frame(f), f.number = 0, f.start = 0;
        p.write = p.oldest = 0;
        p.latest = p.displayed = -1;
        p.next_number = 1;
        p.pending.clear();
        p.free_queries.clear();
        p.frames_ended = 0;
    }
    static const kp::Frame_Record& latest() { return kp::profiler().ring[size_t(kp::profiler().latest)]; }
    // "name(child child)" of a thread's tree.
    static std::string shape(const kp::Profile_Node& n) {
        std::string s = n.name ? n.name : "";
        if (n.children.empty()) return s;
        s += "(";
        for (size_t i = 0; i < n.children.size(); ++i) s += (i ? " " : "") + shape(*n.children[i]);
        return s + ")";
    }
};

TEST_F(Profiler_Test, ZonesOfEachThreadFoldIntoTheFrameTheyWereRecordedIn) {
    kp::profiler().switches = kp::RECORDING;
    const int64_t start = kp::now_ns();
    {
        kp::Zone loop("Main Loop", CINDROVA_HERE);
        { kp::Zone a("Simulator", CINDROVA_HERE); }
        { kp::Zone b("Smooth UI Yield", CINDROVA_HERE, true); }
    }
    std::thread([] { kp::Zone w("Worker", CINDROVA_HERE); }).join();
    kp::end_frame(start);  // folds the zones; records this frame's marker
    kp::end_frame(start);  // folds the marker: the frame is complete
    ASSERT_EQ(kp::profiler().latest, 0);
    const kp::Frame_Record& f = latest();
    EXPECT_EQ(f.number, 0);
    EXPECT_GT(f.duration, 0);
    ASSERT_EQ(f.threads.size(), 2u);
    EXPECT_EQ(f.threads[0].id, kp::this_thread_id());
    EXPECT_EQ(shape(*f.threads[0].root), "(Main Loop(Simulator Smooth UI Yield))");
    EXPECT_EQ(shape(*f.threads[1].root), "(Worker)");
    const kp::Profile_Node& loop = *f.threads[0].root->children[0];
    EXPECT_EQ(loop.duration, loop.end - loop.start);
    EXPECT_GE(loop.duration, loop.children[0]->duration + loop.children[1]->duration);
    EXPECT_EQ(loop.children[1]->kind, kp::Event_Kind::Begin_OpenGL_Block);
    // The next frame starts empty and carries the next number.
    EXPECT_EQ(kp::profiler().ring[1].number, 1);
    EXPECT_TRUE(kp::profiler().ring[1].threads.empty());
}

// The application starts the profiler once with its switches; a second
// start (another platform start in the same process) changes nothing.
TEST_F(Profiler_Test, OnlyTheFirstStartSetsTheSwitches) {
    EXPECT_TRUE(kp::start(kp::RECORDING | kp::GL_DEBUG_GROUPS));
    EXPECT_EQ(kp::profiler().switches.load(), kp::RECORDING | kp::GL_DEBUG_GROUPS);
    kp::profiler().switches = kp::RECORDING;  // a panel switched the debug groups off
    EXPECT_FALSE(kp::start(0));
    EXPECT_EQ(kp::profiler().switches.load(), kp::RECORDING);
}

TEST_F(Profiler_Test, WithoutRecordingNothingIsTakenAndAFullBufferTakesNoMore) {
    EXPECT_FALSE(kp::record_event(kp::Event_Kind::Begin_Block, "off", CINDROVA_HERE));
    EXPECT_EQ(kp::profiler().counter.load(), 0u);
    kp::profiler().switches = kp::RECORDING;
    for (uint32_t i = 0; i < kp::EVENTS_PER_BUFFER; ++i)
        ASSERT_TRUE(kp::record_event(kp::Event_Kind::Begin_Block, "z", CINDROVA_HERE)) << i;
    EXPECT_FALSE(kp::record_event(kp::Event_Kind::Begin_Block, "one too many", CINDROVA_HERE));
    // The flip starts the other buffer at 0.
    kp::end_frame(kp::now_ns());
    EXPECT_EQ(kp::profiler().counter.load(), kp::BUFFER_BIT | 1u);  // the frame marker
    EXPECT_TRUE(kp::record_event(kp::Event_Kind::End_Block, "z", CINDROVA_HERE));
}

TEST_F(Profiler_Test, TheRingKeepsTheLast128FramesAndPausingKeepsTheShownFrame) {
    kp::profiler().switches = kp::RECORDING;
    for (int i = 0; i < 200; ++i) kp::end_frame(kp::now_ns());
    kp::Profiler& p = kp::profiler();
    // 199 complete frames were folded (numbers 0 to 198); the ring holds the last 127 and the current one.
    EXPECT_EQ(latest().number, 198);
    EXPECT_EQ(p.write, (p.latest + 1) % kp::FRAME_RING_SIZE);
    EXPECT_EQ(p.oldest, (p.write + 1) % kp::FRAME_RING_SIZE);
    EXPECT_EQ(p.ring[size_t(p.oldest)].number, 198 - 126);
    const int shown = p.displayed, complete = p.latest;

    p.switches = kp::RECORDING | kp::PAUSED;
    for (int i = 0; i < 5; ++i) {
        { kp::Zone z("Paused", CINDROVA_HERE); }
        kp::end_frame(kp::now_ns());
    }
    // Nothing advances: the shown frame and the last complete one stay, the current record is refilled.
    EXPECT_EQ(p.displayed, shown);
    EXPECT_EQ(p.latest, complete);
    EXPECT_EQ(p.write, (complete + 1) % kp::FRAME_RING_SIZE);
    p.switches = kp::RECORDING;
    kp::end_frame(kp::now_ns());
    kp::end_frame(kp::now_ns());
    EXPECT_EQ(p.latest, (complete + 2) % kp::FRAME_RING_SIZE);
    EXPECT_NE(p.displayed, shown);
}

TEST_F(Profiler_Test, AGpuZoneGetsTheGpuClockAtItsEndsOnceTheResultsAreThere) {
    std::string why;
    if (!cindrova_testing::shared_gl(&why)) GTEST_SKIP() << why;
    kp::profiler().switches = kp::RECORDING;
    const int64_t start = kp::now_ns();
    {
        kp::Zone zone("Smooth UI Yield", CINDROVA_HERE, true);
        gl::glFinish();
    }
    // What the frame's presentation does.
    gl::glFinish();
    kp::end_frame(start);
    kp::end_frame(start);
    const kp::Profile_Node& node = *latest().threads.at(0).root->children.at(0);
    ASSERT_NE(node.gpu_start, nullptr);
    ASSERT_NE(node.gpu_end, nullptr);
    // The driver answers the queries when it has run them: up to half a minute.
    for (int i = 0; i < 3000 && node.gpu_end->value < 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        kp::end_frame(kp::now_ns());
    }
    EXPECT_GT(node.gpu_start->value, 0);
    EXPECT_GE(node.gpu_end->value, node.gpu_start->value);
    EXPECT_TRUE(kp::profiler().pending.empty());
    // The two queries are reused by the next zone.
    EXPECT_EQ(kp::profiler().free_queries.size(), 2u);
    { kp::Zone again("Smooth UI Yield", CINDROVA_HERE, true); }
    EXPECT_TRUE(kp::profiler().free_queries.empty());
    gl::glFinish();
    kp::collect_opengl_timestamps();
}

}  // namespace
