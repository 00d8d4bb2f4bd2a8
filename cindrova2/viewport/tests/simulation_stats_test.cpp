// The statistics window's figures: their formatting, the UI frame-time ring
// and the mean duration of a profiler zone over its recent frames.
#include "cindrova2/viewport/simulation_stats.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "cindrova2/profiler/profiler.h"

namespace cm = cindrova2;

namespace {

std::string value_of(const std::vector<cm::Stats_Row>& rows, std::string_view label) {
    for (const cm::Stats_Row& r : rows)
        if (r.label == label) return r.value;
    return "(no row " + std::string(label) + ")";
}

TEST(Simulation_Stats, RowsComeInTheirOrderWithTheirLabels) {
    cm::Simulation_Stats_Inputs in;
    in.vram_total = 1ull << 30;
    const std::vector<cm::Stats_Row> rows = cm::simulation_stats_rows(in);
    std::vector<std::string_view> labels;
    for (const cm::Stats_Row& r : rows) labels.push_back(r.label);
    EXPECT_EQ(labels, (std::vector<std::string_view>{"Bounds", "Voxels", "Sim Time", "Sim Speed", "Resolution",
                                                     "Render Time", "UI Framerate", "VRAM", "Particles"}));
}

TEST(Simulation_Stats, FiguresAreFormattedByTheirRules) {
    struct Case {
        const char* what;
        cm::Simulation_Stats_Inputs in;
        std::string_view label;
        const char* value;
    };
    cm::Simulation_Stats_Inputs big;
    big.grid = {256, 512, 256};
    cm::Simulation_Stats_Inputs timed;
    timed.grid = {128, 128, 128};   // 2.097152 Mvox
    timed.step_ns = 10'000'000;
    timed.render_ns = 2'340'000;
    cm::Simulation_Stats_Inputs fast = big;
    fast.step_ns = 1'000'000;       // 33,554 Mvox/s: beyond what is shown
    cm::Simulation_Stats_Inputs just_below = timed;
    just_below.grid = {1000, 1000, 10};   // 10 Mvox in 1.0001 ms: 9,999 Mvox/s
    just_below.step_ns = 1'000'100;
    cm::Simulation_Stats_Inputs slow = timed;
    slow.grid = {128, 128, 128};    // 2.1 Mvox in 5 s on a software renderer
    slow.step_ns = 5'000'000'000;
    cm::Simulation_Stats_Inputs misc;
    misc.output = {1920, 1080};
    misc.framerate = 59.94;
    misc.vram_used = 3ull << 29;    // 1.5 GiB
    misc.vram_total = 8ull << 30;
    cm::Simulation_Stats_Inputs use_only;  // a driver that tells the use, not the size
    use_only.vram_used = 1ull << 30;
    const auto particles = [](int64_t n) {
        cm::Simulation_Stats_Inputs in;
        in.particles = n;
        return in;
    };
    const Case cases[] = {
        {"a large grid", big, "Bounds", "256x512x256"},
        {"a large grid", big, "Voxels", "33.6 Mvox"},
        {"no step recorded", big, "Sim Time", "0.0 ms"},
        {"no step recorded", big, "Sim Speed", "---- Mvox/s"},
        {"a 10 ms step", timed, "Sim Time", "10.0 ms"},
        {"a 10 ms step", timed, "Sim Speed", "210 Mvox/s"},
        {"the render time", timed, "Render Time", "2.3 ms"},
        {"a step too fast to show", fast, "Sim Speed", "---- Mvox/s"},
        {"just below the limit", just_below, "Sim Speed", "9999 Mvox/s"},
        {"a slow step, in whole millions", slow, "Sim Speed", "0 Mvox/s"},
        {"the output size", misc, "Resolution", "1920x1080"},
        {"the frame rate", misc, "UI Framerate", "59.9 fps"},
        {"video memory", misc, "VRAM", "1.5 / 8.0 GiB"},
        {"the use without a capacity", use_only, "VRAM", "1.0 GiB"},
        // A software renderer tells nothing: no row rather than zeros.
        {"no video memory figures", big, "VRAM", "(no row VRAM)"},
        {"no particles", particles(0), "Particles", "0"},
        {"1023 particles", particles(1023), "Particles", "1023"},
        {"1024 particles", particles(1024), "Particles", "1.0 K"},
        {"1536 particles", particles(1536), "Particles", "1.5 K"},
        {"just below a million", particles((1 << 20) - 1), "Particles", "1024.0 K"},
        {"2^20 particles", particles(1 << 20), "Particles", "1.0 M"},
        {"2.5 * 2^20 particles", particles(5 << 19), "Particles", "2.5 M"},
    };
    for (const Case& c : cases) EXPECT_EQ(value_of(cm::simulation_stats_rows(c.in), c.label), c.value) << c.what;
}

TEST(Simulation_Stats, TheFrameRateIsTheMeanOfTheLast32Intervals) {
    cm::Frame_Time_Ring ring;
    EXPECT_EQ(cm::frame_time_ring_push(&ring, 100.0), 0.0) << "the first call has no interval";
    EXPECT_EQ(ring.count, 0);
    EXPECT_NEAR(cm::frame_time_ring_push(&ring, 100.5), 2.0, 1e-9);
    EXPECT_NEAR(cm::frame_time_ring_push(&ring, 100.75), 1.0 / 0.375, 1e-9);
    // 40 frames of 10 ms: the two slow ones fall out of the 32 kept.
    double t = 100.75, rate = 0;
    for (int i = 0; i < 40; ++i) rate = cm::frame_time_ring_push(&ring, t += 0.01);
    EXPECT_EQ(ring.count, 32);
    EXPECT_NEAR(rate, 100.0, 1e-6);
    // Intervals below a millisecond count as one.
    cm::Frame_Time_Ring quick;
    cm::frame_time_ring_push(&quick, 5.0);
    EXPECT_NEAR(cm::frame_time_ring_push(&quick, 5.0), 1000.0, 1e-9);
    EXPECT_NEAR(cm::frame_time_ring_push(&quick, 5.0001), 1000.0, 1e-9);

    // Sampled by UI frame: frames 0.2 s apart give 5 fps however often the
    // statistics are drawn in a frame; a gap of frames without them is not
    // an interval.
    cm::Frame_Time_Ring frames;
    rate = 0;
    for (int64_t f = 1; f <= 10; ++f)
        for (int k = 0; k < 3; ++k) rate = cm::frame_time_ring_frame(&frames, f, 10.0 + 0.2 * double(f));
    EXPECT_NEAR(rate, 5.0, 1e-9);
    EXPECT_EQ(frames.count, 9);
    rate = cm::frame_time_ring_frame(&frames, 50, 100.0);
    EXPECT_EQ(frames.count, 9);
    EXPECT_NEAR(rate, 5.0, 1e-9);
}

// The statistics read the passes' delayed GPU queries: the mean of the last
// finished ones of the name, whether or not the profiler records events.
TEST(Zone_Average, IsTheMeanOfThePassesFinishedGpuQueries) {
    namespace kp = korvane_profiler;
    auto& queries = kp::global_state().delayed_gpu_queries;
    queries.clear();
    EXPECT_EQ(cm::profiler_zone_average("Simulator: Step"), 0) << "no query of the name";
    auto& step = queries["Simulator: Step"];
    step = std::make_unique<kp::Delayed_GPU_Query_History>();
    EXPECT_EQ(cm::profiler_zone_average("Simulator: Step"), 0) << "none finished yet";
    step->durations[0] = 10'000'000;
    step->count = 1;
    EXPECT_EQ(cm::profiler_zone_average("Simulator: Step"), 10'000'000);
    step->durations[1] = 30'000'000;
    step->count = 2;
    EXPECT_EQ(cm::profiler_zone_average("Simulator: Step"), 20'000'000);
    EXPECT_EQ(cm::profiler_zone_average("Simulator: Render"), 0);
    // What the boxes show of it.
    cm::Simulation_Stats_Inputs in;
    in.step_ns = cm::profiler_zone_average("Simulator: Step");
    bool found = false;
    for (const cm::Stats_Row& r : cm::simulation_stats_rows(in))
        if (r.label == "Sim Time") {
            found = true;
            EXPECT_EQ(r.value, "20.0 ms");
        }
    EXPECT_TRUE(found);
    queries.clear();
}

}  // namespace
