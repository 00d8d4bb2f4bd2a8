// The profiler: events of several threads fold into per-thread trees of the
// frame they were recorded in, a full buffer takes no more events, the ring
// keeps the last 128 frames, a paused profiler keeps its shown frame while
// it refills the head, zones keep their hash and id from frame to frame,
// and GPU times come from timestamp queries read only once they are there.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "base/gl/gl.h"
#include "kui/kprofiler/frame_log.h"
#include "kui/kprofiler/profiler.h"
#include "testing/headless_gl.h"

namespace {

namespace kp = korvane_profiler;

const kp::Location HERE{"profiler_test.cpp", 10, 2, "test"};

struct Profiler_Test : ::testing::Test {
    void SetUp() override {
        kp::fini_global_state();
        kp::init_global_state();
        kp::global_state().flags = kp::Event_Recording;
        // The first marker: frames before it, and the one it opens, are numbered 0 (no data).
        kp::finish_frame();
    }
    void TearDown() override {
        kp::fini_global_state();
        kp::global_state().flags = 0;
    }
    static kp::Frame_Ring& ring() { return kp::global_state().ring; }
    static const kp::Profile_Frame& last_complete() { return ring().frames[ring().last_complete]; }
    // "name(child child)" of a tree.
    static std::string shape(const kp::Profile_Node& n) {
        std::string s(n.event.name);
        if (!n.first_child) return s;
        s += "(";
        for (const kp::Profile_Node* c = n.first_child; c; c = c->next)
            s += (c == n.first_child ? "" : " ") + shape(*c);
        return s + ")";
    }
    static size_t root_count(const kp::Profile_Frame& f) {
        size_t n = 0;
        for (const kp::Profile_Root* r = f.roots; r; r = r->next) ++n;
        return n;
    }
    // A complete frame: its events, then two frame ends (the second folds
    // the marker that closes it).
    template <typename Body> static const kp::Profile_Frame& frame(Body body) {
        kp::finish_frame();
        body();
        kp::finish_frame();
        kp::finish_frame();
        return last_complete();
    }
};

TEST_F(Profiler_Test, ZonesOfEachThreadFoldIntoTheFrameTheyWereRecordedIn) {
    uint32_t worker = 0;
    const kp::Profile_Frame& f = frame([&] {
        kp::Zone loop("Main Loop", CINDROVA_HERE);
        { kp::Zone a("Simulator", CINDROVA_HERE); }
        { kp::Zone b("Smooth UI Yield", CINDROVA_HERE, true); }
        std::thread([&] {
            worker = kp::current_thread_id();
            kp::Zone w("Worker", CINDROVA_HERE);
        }).join();
    });
    EXPECT_GT(f.index, 0);
    EXPECT_GT(f.end, f.begin);
    ASSERT_EQ(root_count(f), 2u);
    // The newest root first: the worker appeared after the main thread.
    EXPECT_EQ(f.roots->thread->thread_id, worker);
    EXPECT_EQ(f.roots->next->thread->thread_id, kp::current_thread_id());
    EXPECT_LT(f.roots->next->thread->index, f.roots->thread->index);
    EXPECT_EQ(shape(f.roots->node), "(Worker)");
    EXPECT_EQ(shape(f.roots->next->node), "(Main Loop(Simulator Smooth UI Yield))");
    const kp::Profile_Node& loop = *f.roots->next->node.first_child;
    EXPECT_EQ(loop.cpu_duration, loop.end - loop.begin);
    EXPECT_GE(loop.cpu_duration, loop.first_child->cpu_duration + loop.last_child->cpu_duration);
    EXPECT_EQ(loop.first_child->parent, &loop);
    EXPECT_EQ(loop.last_child->kind, kp::Zone_Kind::Gpu);
    EXPECT_EQ(loop.first_child->kind, kp::Zone_Kind::Cpu);
    EXPECT_EQ(loop.event.location.procedure, "operator()");  // the lambda that opened it
}

// A GPU zone timed by another clock takes the duration its end carries, at
// once, placed from its processor-clock begin; a negative one is 0.
TEST_F(Profiler_Test, ATimedGpuZoneTakesTheDurationItsEndCarries) {
    const kp::Profile_Frame& f = frame([&] {
        kp::begin_timed_gpu_block("Render UI", HERE);
        kp::end_timed_gpu_block("Render UI", HERE, 1234567);
        kp::begin_timed_gpu_block("Render UI", HERE);
        kp::end_timed_gpu_block("Render UI", HERE, -5);
    });
    ASSERT_EQ(root_count(f), 1u);
    EXPECT_EQ(shape(f.roots->node), "(Render UI Render UI)");
    const kp::Profile_Node& n = *f.roots->node.first_child;
    EXPECT_EQ(n.kind, kp::Zone_Kind::Gpu);
    EXPECT_EQ(n.gpu_duration, 1234567);
    EXPECT_EQ(n.gpu_begin, n.begin);
    EXPECT_EQ(n.gpu_end, n.begin + 1234567);
    EXPECT_EQ(n.begin_ts, nullptr);
    EXPECT_EQ(n.end_ts, nullptr);
    EXPECT_EQ(n.next->gpu_duration, 0);
}

TEST_F(Profiler_Test, UnmatchedEndsCloseTheRootAndLaterBeginsMakeNoNodes) {
    const kp::Profile_Frame& f = frame([] {
        kp::begin_block("A", HERE);
        kp::end_block("A", HERE);
        kp::end_block("extra", HERE);  // closes the root
        kp::begin_block("B", HERE);
        kp::end_block("B", HERE);
    });
    ASSERT_EQ(root_count(f), 1u);
    EXPECT_EQ(shape(f.roots->node), "(A)");
    EXPECT_EQ(f.roots->current, nullptr);
}

TEST_F(Profiler_Test, ZoneIdsRepeatFromFrameToFrameAndHashesCoverTheStoredName) {
    const auto two_calls = [] {
        for (int i = 0; i < 2; ++i) {
            kp::begin_block("Pass", HERE);
            kp::end_block("Pass", HERE);
        }
    };
    const kp::Profile_Frame& f1 = frame(two_calls);
    const kp::Profile_Node* a = f1.roots->node.first_child;
    const uint64_t hash = a->hash, id1 = a->id, id2 = a->next->id;
    EXPECT_EQ(a->next->hash, hash);
    EXPECT_NE(id1, id2);
    EXPECT_EQ(hash, kp::zone_hash(HERE, "Pass"));
    const kp::Profile_Frame& f2 = frame(two_calls);
    EXPECT_EQ(f2.roots->node.first_child->id, id1);
    EXPECT_EQ(f2.roots->node.first_child->next->id, id2);

    // A 300-byte name is kept (and hashed) as its first 256 bytes; an empty one stays empty.
    const std::string long_name(300, 'x');
    const kp::Profile_Frame& f3 = frame([&] {
        kp::begin_block(long_name, HERE);
        kp::end_block(long_name, HERE);
        kp::begin_block("", HERE);
        kp::end_block("", HERE);
    });
    const kp::Profile_Node* n = f3.roots->node.first_child;
    EXPECT_EQ(n->event.name, long_name.substr(0, 256));
    EXPECT_EQ(n->hash, kp::zone_hash(HERE, long_name.substr(0, 256)));
    EXPECT_EQ(n->next->event.name, "");
    // The hash never has its top bit and is never 0.
    EXPECT_EQ(kp::hash_step(0, nullptr, 0) >> 63, 0u);
    EXPECT_NE(kp::hash_step(0, nullptr, 0), 0u);
}

TEST_F(Profiler_Test, AFullBufferTakesNoMoreAndWithoutRecordingNothingIsTaken) {
    kp::global_state().flags = 0;
    kp::end_frame();
    const uint32_t buffer = kp::event_count.load() & kp::BUFFER_BIT;
    kp::begin_block("off", HERE);
    EXPECT_EQ(kp::event_count.load(), buffer);
    for (uint32_t i = 0; i < kp::EVENTS_PER_BUFFER; ++i)
        ASSERT_NE(kp::record_event(kp::Event_Kind::Begin_Block, "z", HERE), nullptr) << i;
    EXPECT_EQ(kp::record_event(kp::Event_Kind::Begin_Block, "one too many", HERE), nullptr);
    EXPECT_EQ(kp::event_count.load() & ~kp::BUFFER_BIT, kp::EVENTS_PER_BUFFER);
    // The switch starts the other buffer from slot 0.
    kp::end_frame();
    EXPECT_EQ(kp::event_count.load(), buffer ^ kp::BUFFER_BIT);
    const kp::Event* e = kp::record_event(kp::Event_Kind::End_Block, "z", HERE);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->id, buffer ^ kp::BUFFER_BIT);
    EXPECT_EQ(e, &kp::event_buffers[(buffer >> 31) ^ 1][0]);
}

TEST_F(Profiler_Test, TwoThreadsGetDifferentSlots) {
    kp::end_frame();
    std::set<uint64_t> ids;
    std::vector<uint64_t> a(2000), b(2000);
    std::thread ta([&] {
        for (uint64_t& id : a) id = kp::record_event(kp::Event_Kind::Begin_Block, "a", HERE)->id;
    });
    std::thread tb([&] {
        for (uint64_t& id : b) id = kp::record_event(kp::Event_Kind::Begin_Block, "b", HERE)->id;
    });
    ta.join();
    tb.join();
    ids.insert(a.begin(), a.end());
    ids.insert(b.begin(), b.end());
    EXPECT_EQ(ids.size(), 4000u);
    EXPECT_EQ(*ids.rbegin() & ~kp::BUFFER_BIT, 3999u);
}

TEST_F(Profiler_Test, TheRingKeepsTheLast128FramesAndPausingKeepsTheShownFrame) {
    for (int i = 0; i < 200; ++i) kp::finish_frame();
    kp::Frame_Ring& r = ring();
    EXPECT_EQ(r.head, (r.last_complete + 1) % kp::FRAME_RING_SIZE);
    EXPECT_EQ(r.tail, (r.head + 1) % kp::FRAME_RING_SIZE);
    EXPECT_EQ(r.frames[r.head].index - r.frames[r.tail].index, 127);
    const uint32_t shown = r.shown, complete = r.last_complete;
    const int64_t shown_index = r.frames[shown].index;

    kp::global_state().flags |= kp::Paused;
    for (int i = 0; i < 5; ++i) {
        { kp::Zone z("Paused", CINDROVA_HERE); }
        kp::finish_frame();
    }
    // Still recording, but nothing advances: the head frame is refilled in place.
    EXPECT_EQ(r.shown, shown);
    EXPECT_EQ(r.frames[shown].index, shown_index);
    EXPECT_EQ(r.last_complete, complete);
    EXPECT_EQ(r.head, (complete + 1) % kp::FRAME_RING_SIZE);
    EXPECT_EQ(root_count(r.frames[r.head]), 1u);
    EXPECT_EQ(shape(r.frames[r.head].roots->node), "(Paused)");
    kp::global_state().flags &= uint8_t(~kp::Paused);
    kp::finish_frame();
    kp::finish_frame();
    EXPECT_EQ(r.last_complete, (complete + 2) % kp::FRAME_RING_SIZE);
    EXPECT_NE(r.shown, shown);
}

TEST_F(Profiler_Test, TheFrameLogLineNestsTheMainThreadsZonesToItsDepth) {
    const kp::Profile_Frame& f = frame([] {
        kp::Zone loop("Main Loop", CINDROVA_HERE);
        { kp::Zone a("Layout", CINDROVA_HERE); }
        {
            kp::Zone b("Draw", CINDROVA_HERE);
            kp::Zone c("Deeper", CINDROVA_HERE);
        }
        std::thread([] { kp::Zone other("Worker", CINDROVA_HERE); }).join();
    });
    kp::Profile_Frame copy = f;
    const std::string two = kp::frame_log_line(&copy, 2);
    EXPECT_EQ(two.rfind("frame " + std::to_string(f.index) + ": ", 0), 0u) << two;
    EXPECT_NE(two.find(" | Main Loop "), std::string::npos) << two;
    EXPECT_NE(two.find("[Layout "), std::string::npos) << two;
    EXPECT_NE(two.find(", Draw "), std::string::npos) << two;
    EXPECT_EQ(two.find("Deeper"), std::string::npos) << two;
    EXPECT_EQ(two.find("Worker"), std::string::npos) << two;
    EXPECT_NE(kp::frame_log_line(&copy, 3).find("[Deeper "), std::string::npos);
}

TEST_F(Profiler_Test, TheViewedFrameStopsAtTheOldestKept) {
    for (int i = 0; i < 5; ++i) kp::finish_frame();
    kp::Frame_Ring& r = ring();
    kp::finish_frame();  // shown = last complete
    kp::global_state().viewing_frame_offset = 2;
    EXPECT_EQ(kp::viewed_frame(), &r.frames[(r.shown + kp::FRAME_RING_SIZE - 2) % kp::FRAME_RING_SIZE]);
    kp::global_state().viewing_frame_offset = 50;
    EXPECT_EQ(kp::viewed_frame(), &r.frames[r.tail]);
}

// The parts of a pass are timed on the GPU only while something shows it:
// in the frame the profiler window asks in and the next (its request may
// come before or after the frame's render), or for the run; a window closed
// for two frames stops the timing, and a new start forgets a request.
TEST_F(Profiler_Test, ThePartsOfAPassAreTimedOnlyWhileAskedFor) {
    EXPECT_FALSE(kp::part_gpu_times());
    kp::want_part_gpu_times();
    EXPECT_TRUE(kp::part_gpu_times());
    kp::finish_frame();
    EXPECT_TRUE(kp::part_gpu_times());  // the next frame, not asked in again
    kp::finish_frame();
    EXPECT_FALSE(kp::part_gpu_times());
    kp::want_part_gpu_times();
    kp::fini_global_state();
    kp::init_global_state();
    EXPECT_FALSE(kp::part_gpu_times());
    kp::keep_part_gpu_times(true);
    for (int i = 0; i < 3; ++i) kp::finish_frame();
    EXPECT_TRUE(kp::part_gpu_times());
    kp::keep_part_gpu_times(false);
    EXPECT_FALSE(kp::part_gpu_times());
    // Without recording the frames still count.
    kp::global_state().flags = 0;
    kp::want_part_gpu_times();
    for (int i = 0; i < 2; ++i) kp::finish_frame();
    EXPECT_FALSE(kp::part_gpu_times());
}

// Statistics: the integer mean and the truncated deviation of the samples.
TEST_F(Profiler_Test, ZoneStatisticsAreTheMeanAndDeviationOfTheSamples) {
    kp::Zone_Stats s;
    EXPECT_EQ(kp::summarize(&s).cpu_mean, 0);
    EXPECT_EQ(kp::summarize(nullptr).gpu_stddev, 0);
    s.cpu = {1000, 2000, 4000};
    s.gpu = {10, 10, 10};
    s.count = 3;
    const kp::Zone_Summary sum = kp::summarize(&s);
    EXPECT_EQ(sum.cpu_mean, 2333);
    EXPECT_EQ(sum.cpu_stddev, 1247);  // sqrt((1333² + 333² + 1667²) / 3)
    EXPECT_EQ(sum.gpu_mean, 10);
    EXPECT_EQ(sum.gpu_stddev, 0);
    EXPECT_DOUBLE_EQ(kp::ns_to_ms(1500000), 1.5);
    EXPECT_NEAR(kp::ns_to_ms(3000000001), 3000.000001, 1e-9);
}

// GPU timestamps on the headless context: read once available, recycled
// with their query objects, never waited for.
struct Gpu_Profiler_Test : Profiler_Test {
    void SetUp() override {
        std::string why;
        if (!cindrova_testing::shared_gl(&why)) GTEST_SKIP() << why;
        Profiler_Test::SetUp();
    }
    // Frames until the condition holds (the driver answers when it has run the queries).
    template <typename Done> static bool frames_until(Done done) {
        for (int i = 0; i < 3000; ++i) {
            if (done()) return true;
            gl::glFlush();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            kp::finish_frame();
        }
        return done();
    }
};

TEST_F(Gpu_Profiler_Test, AGpuZoneGetsItsGpuTimesOnceTheResultsAreThere) {
    const kp::Profile_Frame& f = frame([] {
        kp::Zone zone("Smooth UI Yield", CINDROVA_HERE, true);
        gl::glFlush();
    });
    kp::Profile_Node* node = f.roots->node.first_child;
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->kind, kp::Zone_Kind::Gpu);
    EXPECT_EQ(kp::global_state().all_timestamps.size(), 2u);
    ASSERT_TRUE(frames_until([&] {
        kp::resolve_gpu_time(node);
        return node->begin_ts == nullptr;
    }));
    EXPECT_GT(node->gpu_begin, 0);
    EXPECT_GE(node->gpu_end, node->gpu_begin);
    EXPECT_EQ(node->gpu_duration, node->gpu_end - node->gpu_begin);
    EXPECT_EQ(node->end_ts, nullptr);
    // Both went back to the free list; the next zone reuses their query objects.
    ASSERT_EQ(kp::global_state().free_timestamps.size(), 2u);
    const uint32_t query = kp::global_state().free_timestamps.back()->query;
    kp::OpenGL_Timestamp* again = kp::opengl_timestamp_create();
    EXPECT_EQ(again->query, query);
    EXPECT_EQ(again->flags, 0);
    EXPECT_EQ(again->expire_frames, 120);
    EXPECT_EQ(kp::global_state().all_timestamps.size(), 2u);
    // A second resolve does nothing.
    const int64_t d = node->gpu_duration;
    kp::resolve_gpu_time(node);
    EXPECT_EQ(node->gpu_duration, d);
}

TEST_F(Gpu_Profiler_Test, WithoutRecordingAGpuZoneTakesNoTimestamp) {
    kp::global_state().flags = kp::OpenGL_Debug_Groups;
    kp::end_frame();
    { kp::Zone zone("Quiet", CINDROVA_HERE, true); }
    EXPECT_TRUE(kp::global_state().all_timestamps.empty());
    EXPECT_EQ(kp::event_count.load() & ~kp::BUFFER_BIT, 0u);
    EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR));  // the group was pushed and popped
}

TEST_F(Gpu_Profiler_Test, DelayedQueriesFinishInOrderAndKeepTheLast32) {
    EXPECT_EQ(kp::delayed_gpu_query_mean("Simulator: Step"), 0.0);
    for (int i = 0; i < 33; ++i) {
        const kp::Delayed_GPU_Query q = kp::begin_delayed_gpu_query("Simulator: Step");
        kp::end_delayed_gpu_query(q);
    }
    const kp::Delayed_GPU_Query_History& h = *kp::global_state().delayed_gpu_queries.at("Simulator: Step");
    EXPECT_EQ(h.pending.size(), 33u);
    // No result is asked for before it is there: the frame loop does not wait.
    ASSERT_TRUE(frames_until([&] { return h.pending.empty(); }));
    EXPECT_EQ(h.count, 32u);
    EXPECT_EQ(h.next, 1u);
    EXPECT_GE(kp::delayed_gpu_query_mean("Simulator: Step"), 0.0);
    EXPECT_EQ(kp::delayed_gpu_query_mean("Simulator: Render"), 0.0);
    // Every timestamp went back; 66 were made, none since.
    EXPECT_EQ(kp::global_state().free_timestamps.size(), kp::global_state().all_timestamps.size());
}

TEST_F(Gpu_Profiler_Test, AnUnfinishedQueryDoesNotHoldBackALaterOne) {
    kp::Global_State& g = kp::global_state();
    // The first query has not ended yet: an entry without its end timestamp.
    kp::Delayed_GPU_Query open = kp::begin_delayed_gpu_query("Simulator: Render");
    kp::end_delayed_gpu_query(kp::begin_delayed_gpu_query("Simulator: Render"));
    kp::Delayed_GPU_Query_History& h = *g.delayed_gpu_queries.at("Simulator: Render");
    h.pending.insert(h.pending.begin(), open);
    ASSERT_TRUE(frames_until([&] { return h.count == 1; }));
    ASSERT_EQ(h.pending.size(), 1u);
    EXPECT_EQ(h.pending[0].end, nullptr);
    EXPECT_EQ(kp::delayed_gpu_query_mean("Simulator: Render"), double(h.durations[0]));
}

}  // namespace
