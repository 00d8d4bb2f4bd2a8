#include "kts/kts.h"

#include <pthread.h>

#include <new>

#include "base/platform.h"

namespace kts {

// The host thread: its handle, a lock and the flags Started and Joined. The
// thread waits at a start gate until Started is set, which stands in for a
// thread created suspended and resumed later.
struct Platform_Thread {
    pthread_t handle{};
    bool handle_valid = false;
    Mutex lock;
    Cond gate;
    bool started = false;
    bool joined = false;
    base::Allocator* allocator = nullptr;   // the allocator that made this record
};

namespace {

// Allocation through an allocator without letting its failure escape.
template <typename T>
T* make(base::Allocator* allocator) {
    void* memory = nullptr;
    try {
        memory = allocator->allocate(sizeof(T), alignof(T));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!memory) return nullptr;
    return new (memory) T();
}

template <typename T>
void unmake(base::Allocator* allocator, T* object) {
    if (!object) return;
    object->~T();
    allocator->deallocate(object, sizeof(T), alignof(T));
}

void run_work(const Work& work, int64_t worker_index) {
    if (work.procedure) work.procedure(work.data, worker_index);
    if (work.free) work.free(work.data);
}

// Takes the first job; the pool lock is held.
Work take_first(Context& ctx) {
    Work work = ctx.queue.front();
    ctx.queue.pop_front();
    return work;
}

void* thread_entry(void* argument) {
    Thread* thread = static_cast<Thread*>(argument);
    Platform_Thread* platform = thread->thread;
    platform->lock.lock();
    while (!platform->started) platform->gate.wait(platform->lock);
    platform->lock.unlock();

    // A fresh implicit context: the creator's allocator and logger, this
    // thread's own temporary arena.
    base::set_context_allocator(thread->allocator);
    base::set_context_logger(thread->logger);
    Thread_Procedure procedure = thread->procedure;
    void* data = thread->data;
    procedure(data);
    // The record may be joined and freed from now on; it is not touched again.
    base::temp_arena().reset();
    return nullptr;
}

// The exit step of a worker; the pool lock is held and released here.
void worker_thread_fini(Worker_Thread* worker) {
    Context* ctx = worker->ctx;
    ctx->disposed.push_back(worker->handle);
    auto& threads = ctx->threads;
    size_t at = 0;
    while (at < threads.size() && threads[at] != worker) ++at;
    for (size_t i = at + 1; i < threads.size(); ++i) --threads[i]->tid;
    if (at < threads.size()) threads.erase(threads.begin() + ptrdiff_t(at));
    // The record came from the allocator of the thread that grew the pool,
    // which is the one this worker's thread was given.
    unmake(worker->handle->allocator, worker);
    ctx->quit.signal();
    ctx->mutex.unlock();
}

void worker_thread_proc(void* data) {
    Worker_Thread* worker = static_cast<Worker_Thread*>(data);
    Context* ctx = worker->ctx;
    for (;;) {
        const int64_t t0 = base::system_time_ns();
        ctx->mutex.lock();
        worker->idle.exchange(true);
        while (ctx->disposed.empty() && !worker->quit.load() && ctx->queue.empty()) ctx->cond.wait(ctx->mutex);
        worker->idle.exchange(false);
        const int64_t t1 = base::system_time_ns();

        if (!ctx->disposed.empty()) {
            // Those threads have released the lock already and only have to return.
            for (Thread* thread : ctx->disposed) thread_destroy(thread);
            ctx->disposed.clear();
        }
        if (worker->quit.load()) {
            worker_thread_fini(worker);
            return;
        }
        if (!ctx->queue.empty()) {
            Work work = take_first(*ctx);
            const int64_t tid = worker->tid;
            ctx->mutex.unlock();
            run_work(work, tid);
        } else {
            ctx->mutex.unlock();
        }

        base::temp_arena().reset();

        const int64_t t2 = base::system_time_ns();
        worker->lock.lock();
        worker->total_duration[0] = t2 - t0;
        worker->work_duration[0] = t2 - t1;
        worker->idle_duration[0] = t1 - t0;
        worker->lock.unlock();
    }
}

// Workers that have not been told to leave; they hold the lowest indices.
size_t staying_count(const Context& ctx) {
    size_t n = 0;
    while (n < ctx.threads.size() && !ctx.threads[n]->quit.load()) ++n;
    return n;
}

}  // namespace

bool init(Context& ctx, int64_t thread_count) {
    const uint64_t start = base::monotonic_ns();
    if (!resize(ctx, thread_count)) {
        fini(ctx);
        return false;
    }
    const std::string elapsed = base::format_duration(int64_t(base::monotonic_ns() - start));
    log_debug("Initialized KTS in %s", elapsed.c_str());
    return true;
}

bool resize(Context& ctx, int64_t n) {
    const size_t m = size_t(n < 1 ? 1 : n);
    Lock_Guard<Mutex> guard(ctx.mutex);
    size_t count = staying_count(ctx);
    if (m > count) {
        // The exit step appends to `disposed` and must not fail; it never
        // holds more than one thread.
        try {
            ctx.disposed.reserve(1);
        } catch (const std::bad_alloc&) {
            return false;
        }
        // Workers told to leave that have not left yet simply stay.
        for (; count < m && count < ctx.threads.size(); ++count) ctx.threads[count]->quit.exchange(false);
        base::Allocator* allocator = base::context_allocator();
        for (size_t i = ctx.threads.size(); i < m; ++i) {
            Worker_Thread* worker = make<Worker_Thread>(allocator);
            if (!worker) return false;
            worker->ctx = &ctx;
            worker->tid = int64_t(i);
            // The worker cannot run before it is stored: it needs the pool lock first.
            worker->handle = thread_create(worker_thread_proc, worker);
            if (!worker->handle) {
                unmake(allocator, worker);
                return false;
            }
            try {
                ctx.threads.push_back(worker);
            } catch (const std::bad_alloc&) {
                // Tell it to leave at once; its exit step finds it missing from the list.
                worker->quit.exchange(true);
                ctx.cond.broadcast();
                return false;
            }
        }
        return true;
    }
    for (size_t i = ctx.threads.size(); i > m; --i) ctx.threads[i - 1]->quit.exchange(true);
    ctx.cond.broadcast();
    return true;
}

void fini(Context& ctx) {
    ctx.mutex.lock();
    for (Worker_Thread* worker : ctx.threads) worker->quit.exchange(true);
    ctx.cond.broadcast();
    ctx.mutex.unlock();

    ctx.mutex.lock();
    while (!ctx.threads.empty()) ctx.quit.wait(ctx.mutex);
    for (Thread* thread : ctx.disposed) thread_destroy(thread);
    ctx.disposed.clear();
    // Leftover jobs run here, one at a time and without the pool lock, so a
    // job that queues further work adds to what is drained.
    while (!ctx.queue.empty()) {
        Work work = take_first(ctx);
        ctx.mutex.unlock();
        run_work(work, 0);
        ctx.mutex.lock();
    }
    std::vector<Worker_Thread*>().swap(ctx.threads);
    std::deque<Work>().swap(ctx.queue);
    std::vector<Thread*>().swap(ctx.disposed);
    ctx.mutex.unlock();
}

void queue(Context& ctx, Work_Procedure procedure, void* data) {
    const Work work{procedure, nullptr, data};
    {
        Lock_Guard<Mutex> guard(ctx.mutex);
        try {
            ctx.queue.push_back(work);
            ctx.cond.signal();
            return;
        } catch (const std::bad_alloc&) {
        }
    }
    // The queue cannot grow: the job runs here rather than being lost, so
    // whoever waits for it still sees it finish.
    run_work(work, 0);
}

Statistics statistics(Context& ctx) {
    Statistics result;
    Lock_Guard<Mutex> guard(ctx.mutex);
    result.pending = int64_t(ctx.queue.size());
    const size_t count = ctx.threads.size();
    if (count == 0) return result;
    Statistics_Entry* entries = nullptr;
    try {
        void* memory = base::temp_arena().allocate(count * sizeof(Statistics_Entry), alignof(Statistics_Entry));
        entries = static_cast<Statistics_Entry*>(memory);
    } catch (const std::bad_alloc&) {
        return result;
    }
    for (size_t i = 0; i < count; ++i) {
        Worker_Thread* worker = ctx.threads[i];
        Statistics_Entry entry;
        entry.idle = worker->idle.load();
        worker->lock.lock();
        worker->total_duration[1] = worker->total_duration[0];
        worker->work_duration[1] = worker->work_duration[0];
        worker->idle_duration[1] = worker->idle_duration[0];
        worker->total_duration[0] = worker->work_duration[0] = worker->idle_duration[0] = 0;
        const int64_t total = worker->total_duration[1];
        const int64_t work = worker->work_duration[1];
        worker->lock.unlock();
        entry.usage = work < total ? double(work) / double(total) * 100.0 : 0.0;
        new (&entries[i]) Statistics_Entry(entry);
    }
    result.entries = std::span<Statistics_Entry>(entries, count);
    return result;
}

int64_t event_wait_timeout_ms(int64_t queue_length) {
    if (queue_length < 1) queue_length = 1;
    return (16'000'000 / queue_length) / 1'000'000;
}

void event_wait(Event& event) {
    int64_t n = 0;
    if (event.ctx) {
        Context& ctx = *event.ctx;
        ctx.mutex.lock();
        n = int64_t(ctx.queue.size());
        if (n > 0) {
            Work work = take_first(ctx);
            ctx.mutex.unlock();
            event.mutex.unlock();
            run_work(work, 0);
            event.mutex.lock();
        } else {
            ctx.mutex.unlock();
        }
    }
    const int64_t limit = event_wait_timeout_ms(n);
    if (limit > 0) event.cond.wait_for_ms(event.mutex, limit);
}

Thread* thread_create_suspended(Thread_Procedure procedure, void* data) {
    base::Allocator* allocator = base::context_allocator();
    Thread* thread = make<Thread>(allocator);
    if (!thread) return nullptr;
    thread->procedure = procedure;
    thread->data = data;
    thread->allocator = allocator;
    thread->logger = base::context_logger();
    thread->thread = make<Platform_Thread>(allocator);
    if (!thread->thread) {
        unmake(allocator, thread);
        return nullptr;
    }
    thread->thread->allocator = allocator;
    // Default stack size and the default (normal) scheduling of the process.
    if (pthread_create(&thread->thread->handle, nullptr, thread_entry, thread) != 0) {
        unmake(allocator, thread->thread);
        unmake(allocator, thread);
        return nullptr;
    }
    thread->thread->handle_valid = true;
    return thread;
}

void thread_resume(Thread* thread) {
    if (!thread || !thread->thread) return;
    Platform_Thread* platform = thread->thread;
    Lock_Guard<Mutex> guard(platform->lock);
    platform->started = true;
    platform->gate.signal();
}

Thread* thread_create(Thread_Procedure procedure, void* data) {
    Thread* thread = thread_create_suspended(procedure, data);
    thread_resume(thread);
    return thread;
}

void thread_destroy(Thread* thread) {
    if (!thread) return;
    Platform_Thread* platform = thread->thread;
    if (platform) {
        bool join = false;
        platform->lock.lock();
        if (!platform->joined && platform->handle_valid) {
            platform->joined = true;
            join = true;
            // A thread that was never resumed runs to its end now.
            if (!platform->started) {
                platform->started = true;
                platform->gate.signal();
            }
        }
        platform->lock.unlock();
        // The join happens outside the record's lock: the thread takes that
        // lock at its start gate.
        if (join) {
            pthread_join(platform->handle, nullptr);
            platform->handle_valid = false;
        }
        unmake(platform->allocator, platform);
    }
    // Freed with the allocator that made it, whichever thread joins it.
    unmake(thread->allocator, thread);
}

}  // namespace kts
