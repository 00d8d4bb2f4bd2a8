// The frame timer: frame durations over the last five seconds, one-second
// windows and optional pacing to a target frame time; and the GPU timers'
// samples.
#include <chrono>
#include <cstring>
#include <thread>
#include <time.h>

#include "kri/kri.h"

namespace kri {

uint64_t performance_counter() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

uint64_t performance_frequency() { return 1000000000ull; }

namespace {
void real_sleep(uint64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
}  // namespace

void frame_timer_init(Frame_Timer& timer) {
    if (!timer.counter) timer.counter = performance_counter;
    if (!timer.sleep_ms) timer.sleep_ms = real_sleep;
    timer.frequency = performance_frequency();
    timer.reciprocal = 1.0 / (double)timer.frequency;
    timer.window_start = timer.counter();
    timer.previous_end = timer.window_start;
    timer.pacing_target = -1;
    timer.shortest = timer.frequency;
    timer.longest = 0;
}

void frame_timer_update(Frame_Timer& t) {
    t.frames_in_window += 1;
    t.total_frames += 1;
    t.deadline = t.pacing_target >= 0 ? t.window_start + (uint64_t)(t.pacing_target * (double)t.frames_in_window) : 0;
    uint64_t now = t.counter();
    t.window_ticks += (double)(now - t.previous_end);
    const double seconds = (double)now / (double)t.frequency;
    const double ms = (double)(now - t.previous_end) / (double)t.frequency * 1000.0;
    const Frame_Sample sample{seconds, ms};
    {
        int64_t lo = 0, hi = t.by_duration.length;
        while (lo < hi) {
            const int64_t mid = (lo + hi) / 2;
            if (t.by_duration[mid].duration >= ms)
                hi = mid;
            else
                lo = mid + 1;
        }
        if (t.by_duration.push(sample)) {
            std::memmove(&t.by_duration[lo + 1], &t.by_duration[lo],
                         (size_t)(t.by_duration.length - lo - 1) * sizeof(Frame_Sample));
            t.by_duration[lo] = sample;
        }
        t.by_time.push(sample);
    }
    if (t.by_time.length > 0 && t.by_time[0].time < seconds - 5.0) {
        const Frame_Sample old = t.by_time[0];
        t.by_time.remove_ordered(0);
        for (int64_t i = 0; i < t.by_duration.length; ++i)
            if (t.by_duration[i].time == old.time && t.by_duration[i].duration == old.duration) {
                t.by_duration.remove_ordered(i);
                break;
            }
    }
    const uint64_t frame_ticks = now - t.previous_end;
    t.shortest = std::min(t.shortest, frame_ticks);
    t.longest = std::max(t.longest, frame_ticks);
    if (now < t.deadline) {
        t.sleep_ms((t.deadline - now) * 1000 / t.frequency);
        const uint64_t after = t.counter();
        t.window_ticks += (double)(after - now);
        now = after;
    }
    t.now = now;
    t.last_duration = (double)(now - t.previous_end) / (double)t.frequency;
    t.total_duration += t.last_duration;
    t.previous_end = now;
    if (now - t.window_start >= t.frequency) {
        t.last_frames = (uint32_t)t.frames_in_window;
        t.average_ms = (float)(t.window_ticks / (double)t.frequency / (double)t.frames_in_window * 1000.0);
        t.last_shortest = t.shortest;
        t.last_longest = t.longest;
        t.window_start = t.counter();
        t.frequency = performance_frequency();
        t.reciprocal = 1.0 / (double)t.frequency;
        t.frames_in_window = 0;
        t.shortest = t.frequency;
        t.longest = 0;
        t.window_ticks = 0;
    }
}

void frame_timer_fini(Frame_Timer& timer) {
    timer.by_time.release();
    timer.by_duration.release();
}

namespace {

double as_double(uint64_t bits) {
    double value = 0;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

}  // namespace

void timer_add_sample(Timer_Record& timer, double seconds, double milliseconds) {
    Timer_Sample sample;
    std::memcpy(&sample.a, &seconds, sizeof(double));
    std::memcpy(&sample.b, &milliseconds, sizeof(double));
    Array<Timer_Sample>& arrival = timer.samples[0];
    Array<Timer_Sample>& sorted = timer.samples[1];
    // Before the first sample whose value is not less than the new one.
    int64_t low = 0, high = sorted.length;
    while (low < high) {
        const int64_t middle = low + (high - low) / 2;
        if (as_double(sorted[middle].b) < milliseconds)
            low = middle + 1;
        else
            high = middle;
    }
    if (sorted.push(sample)) {
        std::memmove(sorted.data + low + 1, sorted.data + low,
                     (size_t)(sorted.length - 1 - low) * sizeof(Timer_Sample));
        sorted[low] = sample;
    }
    arrival.push(sample);
    for (Array<Timer_Sample>* list : {&arrival, &sorted})
        for (int64_t i = 0; i < list->length;) {
            if (as_double((*list)[i].a) + 5.0 <= seconds)
                list->remove_ordered(i);
            else
                ++i;
        }
    timer.smoothed = (milliseconds - timer.smoothed) * timer.smoothing + timer.smoothed;
}

bool timer_latest(const Timer_Record& timer, double& milliseconds) {
    if (timer.samples[0].length == 0) return false;
    milliseconds = as_double(timer.samples[0][timer.samples[0].length - 1].b);
    return true;
}

void timer_fini(Timer_Record& timer) {
    timer.samples[0].release();
    timer.samples[1].release();
    timer.active = 0;
}

}  // namespace kri
