#include "kts/sync.h"

#include "base/platform.h"

namespace kts {

void Recursive_Mutex::lock() {
    const uint32_t self = base::current_thread_id();
    for (;;) {
        uint32_t expected = 0;
        if (owner.compare_exchange_strong(expected, self) || expected == self) break;
        // Park until the owner word no longer holds that owner, then try again.
        owner.wait(expected);
    }
    ++recursion;
}

void Recursive_Mutex::unlock() {
    if (--recursion == 0) {
        owner.exchange(0);
        owner.notify_one();
    }
}

bool Recursive_Mutex::held_by_caller() const { return owner.load() == base::current_thread_id(); }

}  // namespace kts
