#include "cindrova2/main_termination.h"

#include <SDL2/SDL_hints.h>
#include <signal.h>

#include <atomic>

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

}  // namespace

void install_termination_handler() {
    // The platform layer would otherwise turn these signals into a quit
    // event, which asks about unsaved work and waits for the frame.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action {};
    action.sa_handler = &on_termination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(s, &action, nullptr);
}

bool termination_requested() { return requested.load(std::memory_order_relaxed) != 0; }

int termination_signal() { return requested.load(std::memory_order_relaxed); }

void reset_termination_request() { requested.store(0); }

}  // namespace cindrova2
