#include "cindrova2/main_termination.h"

#include <SDL2/SDL_hints.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/log.h"

namespace cindrova2 {

namespace {

std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free);

void on_termination(int sig) {
    // A second request while the first is being handled ends the process at
    // once: the user asked twice.
    if (requested.exchange(sig) != 0) {
        ::signal(sig, SIG_DFL);
        ::raise(sig);
    }
}

// What the watchdog does; written by the main thread, read by the watchdog.
std::atomic<bool> unattended{false};
std::atomic<int> unattended_exit_code{0};
std::atomic<void (*)()> unattended_last_words{nullptr};
std::atomic<int64_t> grace_ms{1500};

void watch(base::Logger logger) {
    base::set_context_logger(logger);
    using Clock = std::chrono::steady_clock;
    Clock::time_point seen{};
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (requested.load() == 0) continue;
        if (seen == Clock::time_point{}) seen = Clock::now();
        if (!unattended.load() || Clock::now() - seen < std::chrono::milliseconds(grace_ms.load())) continue;
        if (void (*last_words)() = unattended_last_words.load()) last_words();
        // The log's writer thread puts the last lines out.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::_Exit(unattended_exit_code.load());
    }
}

}  // namespace

void set_unattended(bool on, int exit_code, void (*last_words)(), double grace) {
    unattended_exit_code.store(exit_code);
    unattended_last_words.store(last_words);
    grace_ms.store(int64_t(grace * 1000));
    unattended.store(on);
}

void install_termination_handler() {
    // The platform layer would otherwise turn these signals into a quit
    // event, which asks about unsaved work and waits for the frame.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action {};
    action.sa_handler = &on_termination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(s, &action, nullptr);
    // Sleeps until a request comes; lives as long as the process.
    std::thread(&watch, base::context_logger()).detach();
}

bool termination_requested() { return requested.load(std::memory_order_relaxed) != 0; }

int termination_signal() { return requested.load(std::memory_order_relaxed); }

void reset_termination_request() { requested.store(0); }

}  // namespace cindrova2
