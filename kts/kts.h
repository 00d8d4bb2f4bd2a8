#pragma once
// The worker pool, dedicated threads and the event a thread waits on while it
// helps to run the jobs it queued.
#include <atomic>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "base/allocator.h"
#include "base/log.h"
#include "kts/sync.h"

namespace kts {

struct Context;

// Called as procedure(data, worker index); the index is 0 when a waiting
// thread or kts::fini runs the job.
using Work_Procedure = void (*)(void* data, int64_t worker_index);
using Work_Free = void (*)(void* data);

// One job, copied by value into the queue.
struct Work {
    Work_Procedure procedure = nullptr;
    Work_Free free = nullptr;     // when set, called as free(data) right after procedure
    void* data = nullptr;
};

using Thread_Procedure = void (*)(void* data);

// The host thread a kts::Thread wraps (see kts.cpp).
struct Platform_Thread;

// A dedicated thread with the allocator and logger of its creator.
struct Thread {
    Platform_Thread* thread = nullptr;
    Thread_Procedure procedure = nullptr;
    void* data = nullptr;
    base::Allocator* allocator = nullptr;
    base::Logger logger;
};

// One worker of the pool.
struct Worker_Thread {
    Context* ctx = nullptr;
    std::atomic<bool> quit{false};
    int64_t tid = 0;              // position in ctx->threads, changed under the pool lock
    Thread* handle = nullptr;
    std::atomic<bool> idle{false};
    Mutex lock;                   // guards the three duration pairs
    // [0]: the last completed cycle; [1]: what kts::statistics took last time.
    int64_t total_duration[2] = {0, 0};
    int64_t work_duration[2] = {0, 0};
    int64_t idle_duration[2] = {0, 0};
};

// The pool. One instance for the whole run.
struct Context {
    std::vector<Worker_Thread*> threads;   // a worker's tid is its index here
    Cond cond;                             // workers sleep here until there is work
    Cond quit;                             // signalled by every worker as it leaves
    Mutex mutex;                           // guards threads, queue and disposed
    std::deque<Work> queue;                // first in, first out
    std::vector<Thread*> disposed;         // threads of workers that left, still to be joined
};

// A waiting point tied to a pool: the waiter runs pool jobs while it waits.
struct Event {
    Context* ctx = nullptr;
    Mutex mutex;   // protects the waiter's own condition
    Cond cond;     // signalled by the jobs the waiter waits for
};

struct Statistics_Entry {
    double usage = 0;   // percent of the last cycle spent on work
    bool idle = false;
};

struct Statistics {
    std::span<Statistics_Entry> entries;   // one per worker, in the caller's temporary arena
    int64_t pending = 0;                   // queued jobs
};

// Starts the pool with `thread_count` workers; on failure stops it again and
// answers false. Logs "Initialized KTS in %v" at debug level.
bool init(Context& ctx, int64_t thread_count);
// Stops every worker, then runs the jobs still queued on the calling thread
// (worker index 0) until the queue stays empty. Leaves the context empty.
void fini(Context& ctx);
// Makes the pool hold max(n, 1) workers. False when a worker cannot be made.
bool resize(Context& ctx, int64_t n);
// Appends a job and wakes one sleeping worker. Any thread, also from a job.
void queue(Context& ctx, Work_Procedure procedure, void* data);
// Per-worker usage since the last call, and the number of queued jobs.
Statistics statistics(Context& ctx);

// One waiting step; the caller holds event.mutex before and after. Runs one
// queued job when there is one, then sleeps on event.cond for at most
// event_wait_timeout_ms(queue length, at least 1).
void event_wait(Event& event);
// 16 ms divided by the queue length, in whole milliseconds.
int64_t event_wait_timeout_ms(int64_t queue_length);

// Starts a thread running procedure(data) with the calling thread's context
// allocator and logger. Null when the thread cannot be made.
Thread* thread_create(Thread_Procedure procedure, void* data);
// Joins the thread (no time limit) and frees it; nothing for null.
void thread_destroy(Thread* thread);

// Lower-level steps of thread_create, for code that must finish setting up
// before the thread may run: the thread is made but waits until resumed.
Thread* thread_create_suspended(Thread_Procedure procedure, void* data);
void thread_resume(Thread* thread);

}  // namespace kts
