#pragma once
// The lock, condition and atomic types every package builds on.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kts {

// An exclusive lock; never recursive.
struct Mutex {
    std::mutex mutex;
    void lock() { mutex.lock(); }
    void unlock() { mutex.unlock(); }
    bool try_lock() { return mutex.try_lock(); }
};

// A condition variable used with a kts::Mutex the caller holds.
struct Cond {
    std::condition_variable cond;
    void wait(Mutex& m) {
        std::unique_lock<std::mutex> lock(m.mutex, std::adopt_lock);
        cond.wait(lock);
        lock.release();
    }
    // Answers false when the time ran out.
    bool wait_for_ms(Mutex& m, int64_t milliseconds) {
        std::unique_lock<std::mutex> lock(m.mutex, std::adopt_lock);
        auto status = cond.wait_for(lock, std::chrono::milliseconds(milliseconds));
        lock.release();
        return status == std::cv_status::no_timeout;
    }
    void signal() { cond.notify_one(); }
    void broadcast() { cond.notify_all(); }
};

// A lock that its owning thread may take again. The owner's thread id is set
// atomically; other threads park on the owner word until it changes.
struct Recursive_Mutex {
    std::atomic<uint32_t> owner{0};
    int32_t recursion = 0;
    void lock();
    void unlock();
    bool held_by_caller() const;
};

// A bool changed only atomically.
struct Atomic_Flag {
    std::atomic<bool> value{false};
    bool exchange(bool v) { return value.exchange(v); }
    bool load() const { return value.load(); }
    void store(bool v) { value.store(v); }
};

// A word-sized value changed only atomically.
template <typename T>
struct Atomic {
    std::atomic<T> value{};
    T load() const { return value.load(); }
    void store(T v) { value.store(v); }
    T exchange(T v) { return value.exchange(v); }
    T add(T v) { return value.fetch_add(v); }
    T sub(T v) { return value.fetch_sub(v); }
};

// Scoped holding of any of the locks above.
template <typename L>
class Lock_Guard {
public:
    explicit Lock_Guard(L& l) : l_(l) { l_.lock(); }
    ~Lock_Guard() { l_.unlock(); }
    Lock_Guard(const Lock_Guard&) = delete;
    Lock_Guard& operator=(const Lock_Guard&) = delete;
private:
    L& l_;
};

}  // namespace kts
