#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "kts/sync.h"

TEST(RecursiveMutex, ReentrantForOwnerExclusiveForOthers) {
    kts::Recursive_Mutex m;
    m.lock();
    m.lock();
    EXPECT_EQ(m.recursion, 2);
    EXPECT_TRUE(m.held_by_caller());
    std::atomic<bool> other_done{false};
    std::thread other([&] {
        m.lock();
        EXPECT_EQ(m.recursion, 1);
        m.unlock();
        other_done = true;
    });
    m.unlock();
    EXPECT_FALSE(other_done.load());
    m.unlock();
    other.join();
    EXPECT_TRUE(other_done.load());
    EXPECT_EQ(m.owner.load(), 0u);
}

TEST(RecursiveMutex, CountsUnderContention) {
    kts::Recursive_Mutex m;
    int64_t counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                kts::Lock_Guard<kts::Recursive_Mutex> outer(m);
                kts::Lock_Guard<kts::Recursive_Mutex> inner(m);
                ++counter;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 80000);
}

TEST(Cond, TimedWaitTimesOutAndSignals) {
    kts::Mutex m;
    kts::Cond c;
    m.lock();
    EXPECT_FALSE(c.wait_for_ms(m, 5));
    bool ready = false;
    std::thread t([&] {
        kts::Lock_Guard<kts::Mutex> g(m);
        ready = true;
        c.signal();
    });
    while (!ready) c.wait(m);
    m.unlock();
    t.join();
    EXPECT_TRUE(ready);
}
