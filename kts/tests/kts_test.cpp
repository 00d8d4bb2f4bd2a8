#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/allocator.h"
#include "base/log.h"
#include "base/platform.h"
#include "kts/kts.h"

namespace {

// A count of finished jobs that a waiter sleeps on through a kts::Event.
struct Counter {
    kts::Event event;
    int64_t done = 0;

    void finish_one() {
        kts::Lock_Guard<kts::Mutex> guard(event.mutex);
        ++done;
        event.cond.signal();
    }
    // Waits, helping the pool, until `target` jobs have finished.
    void wait_for(int64_t target) {
        event.mutex.lock();
        while (done < target) kts::event_wait(event);
        event.mutex.unlock();
    }
};

// A door that jobs wait at until the test opens it.
struct Gate {
    kts::Mutex mutex;
    kts::Cond cond;
    bool open = false;
    int64_t arrived = 0;

    void pass() {
        kts::Lock_Guard<kts::Mutex> guard(mutex);
        ++arrived;
        cond.broadcast();
        while (!open) cond.wait(mutex);
    }
    void wait_arrivals(int64_t n) {
        kts::Lock_Guard<kts::Mutex> guard(mutex);
        while (arrived < n) cond.wait(mutex);
    }
    void release() {
        kts::Lock_Guard<kts::Mutex> guard(mutex);
        open = true;
        cond.broadcast();
    }
};

struct Gate_Job {
    Gate* gate;
    Counter* counter;
};

void gate_job(void* data, int64_t) {
    auto* job = static_cast<Gate_Job*>(data);
    job->gate->pass();
    if (job->counter) job->counter->finish_one();
}

size_t worker_count(kts::Context& ctx) {
    kts::Lock_Guard<kts::Mutex> guard(ctx.mutex);
    return ctx.threads.size();
}

// Sleeps on the pool's quit condition until only `n` workers are left.
void wait_worker_count(kts::Context& ctx, size_t n) {
    kts::Lock_Guard<kts::Mutex> guard(ctx.mutex);
    while (ctx.threads.size() != n) ctx.quit.wait(ctx.mutex);
}

// Records which thread and worker index ran each job, in running order.
struct Trace {
    kts::Mutex mutex;
    std::vector<std::string> names;
    std::vector<uint32_t> thread_ids;
    std::vector<int64_t> indices;
};

struct Trace_Job {
    Trace* trace;
    std::string name;
    Counter* counter = nullptr;
    kts::Context* requeue_ctx = nullptr;   // queue `requeue` from inside the job
    Trace_Job* requeue = nullptr;
};

void trace_job(void* data, int64_t worker_index) {
    auto* job = static_cast<Trace_Job*>(data);
    {
        kts::Lock_Guard<kts::Mutex> guard(job->trace->mutex);
        job->trace->names.push_back(job->name);
        job->trace->thread_ids.push_back(base::current_thread_id());
        job->trace->indices.push_back(worker_index);
    }
    if (job->requeue_ctx) kts::queue(*job->requeue_ctx, trace_job, job->requeue);
    if (job->counter) job->counter->finish_one();
}

}  // namespace

TEST(Pool, InitLogsAtDebugAndFiniEmptiesTheContext) {
    struct Capture {
        std::vector<std::pair<base::Log_Level, std::string>> lines;
    } capture;
    base::Logger logger;
    logger.procedure = [](void* data, base::Log_Level level, std::string_view message, const base::Source_Location&) {
        static_cast<Capture*>(data)->lines.emplace_back(level, std::string(message));
    };
    logger.data = &capture;
    base::Logger previous = base::set_context_logger(logger);

    kts::Context ctx;
    ASSERT_TRUE(kts::init(ctx, 4));
    base::set_context_logger(previous);
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0].first, base::Log_Level::Debug);
    EXPECT_EQ(capture.lines[0].second.rfind("Initialized KTS in ", 0), 0u) << capture.lines[0].second;
    EXPECT_EQ(worker_count(ctx), 4u);
    {
        kts::Lock_Guard<kts::Mutex> guard(ctx.mutex);
        for (size_t i = 0; i < ctx.threads.size(); ++i) EXPECT_EQ(ctx.threads[i]->tid, int64_t(i));
    }

    kts::fini(ctx);
    EXPECT_TRUE(ctx.threads.empty());
    EXPECT_TRUE(ctx.queue.empty());
    EXPECT_TRUE(ctx.disposed.empty());
    // A stopped pool starts again.
    ASSERT_TRUE(kts::init(ctx, 2));
    EXPECT_EQ(worker_count(ctx), 2u);
    kts::fini(ctx);
}

TEST(Pool, ResizeBelowOneLeavesOneWorker) {
    for (int64_t n : {int64_t(0), int64_t(-5), int64_t(1)}) {
        kts::Context ctx;
        ASSERT_TRUE(kts::init(ctx, 3));
        EXPECT_TRUE(kts::resize(ctx, n));
        wait_worker_count(ctx, 1);
        // The one left still runs jobs.
        Counter counter;
        counter.event.ctx = &ctx;
        Trace trace;
        Trace_Job job{&trace, "a", &counter};
        kts::queue(ctx, trace_job, &job);
        counter.wait_for(1);
        EXPECT_EQ(worker_count(ctx), 1u) << n;
        kts::fini(ctx);
    }
}

TEST(Pool, ResizeToTheSameCountKeepsTheWorkers) {
    kts::Context ctx;
    ASSERT_TRUE(kts::init(ctx, 3));
    std::vector<kts::Worker_Thread*> before;
    {
        kts::Lock_Guard<kts::Mutex> guard(ctx.mutex);
        before = ctx.threads;
    }
    EXPECT_TRUE(kts::resize(ctx, 3));
    {
        kts::Lock_Guard<kts::Mutex> guard(ctx.mutex);
        EXPECT_EQ(ctx.threads, before);
        for (auto* worker : ctx.threads) EXPECT_FALSE(worker->quit.load());
    }
    kts::fini(ctx);
}

TEST(Pool, ShrinkTellsTheHighestWorkersToLeaveWithoutWaiting) {
    kts::Context ctx;
    ASSERT_TRUE(kts::init(ctx, 8));
    Gate gate;
    Gate_Job job{&gate, nullptr};
    for (int i = 0; i < 8; ++i) kts::queue(ctx, gate_job, &job);
    gate.wait_arrivals(8);   // every worker is busy

    // Returns while all eight are still inside their jobs.
    EXPECT_TRUE(kts::resize(ctx, 4));
    {
        kts::Lock_Guard<kts::Mutex> guard(ctx.mutex);
        ASSERT_EQ(ctx.threads.size(), 8u);
        for (size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(ctx.threads[i]->tid, int64_t(i));
            EXPECT_EQ(ctx.threads[i]->quit.load(), i >= 4) << i;
        }
    }
    gate.release();
    wait_worker_count(ctx, 4);
    {
        kts::Lock_Guard<kts::Mutex> guard(ctx.mutex);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(ctx.threads[i]->tid, int64_t(i));
            EXPECT_FALSE(ctx.threads[i]->quit.load());
        }
        EXPECT_LE(ctx.disposed.size(), 1u);
    }
    // The next worker that wakes joins the last leaver before it runs the job
    // (the waiter has no pool, so only a worker runs it).
    Counter counter;
    Trace trace;
    Trace_Job probe{&trace, "probe", &counter};
    kts::queue(ctx, trace_job, &probe);
    counter.wait_for(1);
    {
        kts::Lock_Guard<kts::Mutex> guard(ctx.mutex);
        EXPECT_TRUE(ctx.disposed.empty());
    }
    kts::fini(ctx);
}

TEST(Pool, GrowingBackKeepsWorkersThatHaveNotLeftYet) {
    kts::Context ctx;
    ASSERT_TRUE(kts::init(ctx, 4));
    Gate gate;
    Gate_Job job{&gate, nullptr};
    for (int i = 0; i < 4; ++i) kts::queue(ctx, gate_job, &job);
    gate.wait_arrivals(4);
    EXPECT_TRUE(kts::resize(ctx, 1));
    EXPECT_TRUE(kts::resize(ctx, 6));
    gate.release();
    {
        kts::Lock_Guard<kts::Mutex> guard(ctx.mutex);
        ASSERT_EQ(ctx.threads.size(), 6u);
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(ctx.threads[i]->tid, int64_t(i));
            EXPECT_FALSE(ctx.threads[i]->quit.load()) << i;
        }
    }
    kts::fini(ctx);
}

TEST(Pool, JobsQueuedWhileBusyAreTakenInQueueOrder) {
    kts::Context ctx;
    ASSERT_TRUE(kts::init(ctx, 1));
    Gate gate;
    Gate_Job blocker{&gate, nullptr};
    kts::queue(ctx, gate_job, &blocker);
    gate.wait_arrivals(1);

    Trace trace;
    Counter counter;
    counter.event.ctx = nullptr;   // wait without taking jobs, so only the worker runs them
    Trace_Job a{&trace, "a", &counter}, b{&trace, "b", &counter}, c{&trace, "c", &counter};
    kts::queue(ctx, trace_job, &a);
    kts::queue(ctx, trace_job, &b);
    kts::queue(ctx, trace_job, &c);
    EXPECT_EQ(kts::statistics(ctx).pending, 3);
    gate.release();
    counter.wait_for(3);
    EXPECT_EQ(trace.names, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(trace.indices, (std::vector<int64_t>{0, 0, 0}));
    kts::fini(ctx);
}

TEST(Pool, WorkerIndexIsTheWorkersPosition) {
    kts::Context ctx;
    ASSERT_TRUE(kts::init(ctx, 3));
    Gate gate;
    Trace trace;
    Counter counter;
    // Three blocking jobs occupy all three workers, so each index shows up once.
    struct Job {
        Gate* gate;
        Trace* trace;
        Counter* counter;
    } job{&gate, &trace, &counter};
    auto procedure = [](void* data, int64_t index) {
        auto* j = static_cast<Job*>(data);
        {
            kts::Lock_Guard<kts::Mutex> guard(j->trace->mutex);
            j->trace->indices.push_back(index);
        }
        j->gate->pass();
        j->counter->finish_one();
    };
    for (int i = 0; i < 3; ++i) kts::queue(ctx, procedure, &job);
    gate.wait_arrivals(3);
    gate.release();
    counter.wait_for(3);
    std::vector<int64_t> sorted = trace.indices;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int64_t>{0, 1, 2}));
    kts::fini(ctx);
}

TEST(Pool, FiniRunsLeftoverJobsOnTheCallerIncludingJobsTheyQueue) {
    kts::Context ctx;
    ASSERT_TRUE(kts::init(ctx, 1));
    kts::Worker_Thread* worker = nullptr;
    {
        kts::Lock_Guard<kts::Mutex> guard(ctx.mutex);
        worker = ctx.threads[0];
    }
    // Occupies the only worker until kts::fini tells it to leave.
    struct Hold {
        kts::Worker_Thread* worker;
        std::atomic<bool> running{false};
    } hold{worker};
    kts::queue(
        ctx,
        [](void* data, int64_t) {
            auto* h = static_cast<Hold*>(data);
            h->running.store(true);
            while (!h->worker->quit.load()) std::this_thread::yield();
        },
        &hold);
    while (!hold.running.load()) std::this_thread::yield();

    Trace trace;
    Trace_Job third{&trace, "third"};
    Trace_Job first{&trace, "first", nullptr, &ctx, &third};
    Trace_Job second{&trace, "second"};
    kts::queue(ctx, trace_job, &first);
    kts::queue(ctx, trace_job, &second);

    kts::fini(ctx);
    EXPECT_EQ(trace.names, (std::vector<std::string>{"first", "second", "third"}));
    const uint32_t self = base::current_thread_id();
    EXPECT_EQ(trace.thread_ids, (std::vector<uint32_t>{self, self, self}));
    EXPECT_EQ(trace.indices, (std::vector<int64_t>{0, 0, 0}));
    EXPECT_TRUE(ctx.queue.empty());
}

TEST(Pool, JobsQueueFurtherJobs) {
    kts::Context ctx;
    ASSERT_TRUE(kts::init(ctx, 2));
    Counter counter;
    counter.event.ctx = &ctx;
    Trace trace;
    Trace_Job leaf{&trace, "leaf", &counter};
    Trace_Job root{&trace, "root", &counter, &ctx, &leaf};
    kts::queue(ctx, trace_job, &root);
    counter.wait_for(2);
    std::vector<std::string> names = trace.names;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"leaf", "root"}));
    kts::fini(ctx);
}

TEST(Event, WaitTimeLimitShrinksWithTheQueue) {
    struct Case {
        int64_t queue_length;
        int64_t limit_ms;
    };
    const Case cases[] = {{0, 16}, {1, 16}, {2, 8}, {3, 5}, {8, 2}, {9, 1}, {16, 1}, {17, 0}, {20, 0}, {1000, 0}};
    for (const Case& c : cases) EXPECT_EQ(kts::event_wait_timeout_ms(c.queue_length), c.limit_ms) << c.queue_length;
}

TEST(Event, WaiterRunsOneQueuedJobPerStep) {
    kts::Context ctx;
    ASSERT_TRUE(kts::init(ctx, 1));
    Gate gate;
    Gate_Job blocker{&gate, nullptr};
    kts::queue(ctx, gate_job, &blocker);
    gate.wait_arrivals(1);

    Trace trace;
    std::vector<Trace_Job> jobs(20);
    for (auto& job : jobs) {
        job.trace = &trace;
        job.name = "j";
        kts::queue(ctx, trace_job, &job);
    }
    kts::Event event;
    event.ctx = &ctx;
    event.mutex.lock();
    kts::event_wait(event);   // 20 queued: runs one and does not sleep
    event.mutex.unlock();
    EXPECT_EQ(trace.names.size(), 1u);
    EXPECT_EQ(trace.indices[0], 0);
    EXPECT_EQ(trace.thread_ids[0], base::current_thread_id());
    EXPECT_EQ(kts::statistics(ctx).pending, 19);

    gate.release();
    kts::fini(ctx);
    EXPECT_EQ(trace.names.size(), 20u);
}

TEST(Event, WaiterWithAnEmptyQueueReturnsWithoutASignal) {
    kts::Context ctx;
    ASSERT_TRUE(kts::init(ctx, 1));
    kts::Event event;
    event.ctx = &ctx;
    event.mutex.lock();
    kts::event_wait(event);   // nobody signals; the time limit ends the step
    event.mutex.unlock();
    kts::fini(ctx);
}

TEST(Statistics, ReportsIdleAndPendingAndResetsUsage) {
    kts::Context ctx;
    ASSERT_TRUE(kts::init(ctx, 1));
    Gate gate;
    Counter counter;
    Gate_Job blocker{&gate, &counter};
    kts::queue(ctx, gate_job, &blocker);
    gate.wait_arrivals(1);

    Trace trace;
    Trace_Job extra{&trace, "extra", &counter};
    kts::queue(ctx, trace_job, &extra);
    kts::Statistics busy = kts::statistics(ctx);
    ASSERT_EQ(busy.entries.size(), 1u);
    EXPECT_FALSE(busy.entries[0].idle);
    EXPECT_EQ(busy.pending, 1);

    gate.release();
    counter.wait_for(2);
    // Once the worker is back at the start of a cycle with nothing to do, no
    // further cycle completes until it is woken.
    for (;;) {
        kts::Statistics s = kts::statistics(ctx);
        ASSERT_EQ(s.entries.size(), 1u);
        if (s.entries[0].idle) break;
        std::this_thread::yield();
    }
    kts::Statistics first = kts::statistics(ctx);
    kts::Statistics second = kts::statistics(ctx);
    ASSERT_EQ(second.entries.size(), 1u);
    EXPECT_GE(first.entries[0].usage, 0.0);
    EXPECT_LE(first.entries[0].usage, 100.0);
    EXPECT_EQ(second.entries[0].usage, 0.0);
    EXPECT_TRUE(second.entries[0].idle);
    EXPECT_EQ(second.pending, 0);
    // The entries live in the caller's temporary arena.
    EXPECT_GT(base::temp_arena().used(), 0u);
    base::temp_arena().reset();
    kts::fini(ctx);
}

namespace {

// Counts allocations and refuses them after a budget runs out.
class Budget_Allocator final : public std::pmr::memory_resource {
public:
    explicit Budget_Allocator(int64_t budget) : budget_(budget) {}
    std::atomic<int64_t> budget_;
    std::atomic<int64_t> allocations{0};
    std::atomic<int64_t> live{0};

private:
    void* do_allocate(size_t bytes, size_t alignment) override {
        if (budget_.fetch_sub(1) <= 0) throw std::bad_alloc();
        ++allocations;
        ++live;
        return std::pmr::new_delete_resource()->allocate(bytes, alignment);
    }
    void do_deallocate(void* p, size_t bytes, size_t alignment) override {
        --live;
        std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

}  // namespace

TEST(Pool, AllocationFailureStopsTheGrowthAndInitUndoesIt) {
    {
        // Room for one worker: its record, its thread record and the host-thread record.
        Budget_Allocator allocator(3);
        base::Scoped_Allocator scope(&allocator);
        kts::Context ctx;
        EXPECT_FALSE(kts::resize(ctx, 4));
        EXPECT_EQ(worker_count(ctx), 1u);
        kts::fini(ctx);
        EXPECT_EQ(allocator.live.load(), 0);
    }
    {
        Budget_Allocator allocator(4);
        base::Scoped_Allocator scope(&allocator);
        kts::Context ctx;
        EXPECT_FALSE(kts::init(ctx, 4));
        EXPECT_TRUE(ctx.threads.empty());
        EXPECT_EQ(allocator.live.load(), 0);
    }
}

TEST(Thread, RunsWithTheCreatorsAllocatorAndLogger) {
    Budget_Allocator allocator(1000);
    struct Seen {
        base::Allocator* allocator = nullptr;
        void* logger_data = nullptr;
        std::vector<std::string> lines;
    } seen;
    base::Logger logger;
    logger.procedure = [](void* data, base::Log_Level, std::string_view message, const base::Source_Location&) {
        static_cast<Seen*>(data)->lines.emplace_back(message);
    };
    logger.data = &seen;
    logger.lowest_level = base::Log_Level::Info;

    base::Logger previous = base::set_context_logger(logger);
    kts::Thread* thread = nullptr;
    {
        base::Scoped_Allocator scope(&allocator);
        thread = kts::thread_create(
            [](void* data) {
                auto* s = static_cast<Seen*>(data);
                s->allocator = base::context_allocator();
                s->logger_data = base::context_logger().data;
                log_debug("filtered by the copied lowest level");
                log_info("from the thread");
            },
            &seen);
    }
    base::set_context_logger(previous);
    ASSERT_NE(thread, nullptr);
    kts::thread_destroy(thread);
    EXPECT_EQ(seen.allocator, &allocator);
    EXPECT_EQ(seen.logger_data, &seen);
    EXPECT_EQ(seen.lines, (std::vector<std::string>{"from the thread"}));
    EXPECT_EQ(allocator.live.load(), 0);   // freed with the allocator that made it
    kts::thread_destroy(nullptr);
}

TEST(Thread, DestroyingANeverResumedThreadRunsItToItsEnd) {
    std::atomic<bool> ran{false};
    kts::Thread* thread = kts::thread_create_suspended([](void* data) { static_cast<std::atomic<bool>*>(data)->store(true); }, &ran);
    ASSERT_NE(thread, nullptr);
    EXPECT_FALSE(ran.load());
    kts::thread_destroy(thread);
    EXPECT_TRUE(ran.load());
}
