#include "cindrova2/fatal_error.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cindrova2/app/app.h"
#include "cindrova2/project/project.h"
#include "kui/sdl/main.h"

namespace cindrova2 {

namespace {

Fatal_Error_Options installed;
pthread_t main_thread;
std::atomic<bool> entered{false};

constexpr int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Time the handler has to write the recovery file and the log before the
// process is ended anyway (a fault inside the log or the allocator could
// otherwise hang it). Draining the log writer of a loaded machine or an
// instrumented build has been seen to take more than ten seconds.
constexpr unsigned HANDLER_TIME_LIMIT_S = 30;

const char* signal_name(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV (invalid memory access)";
        case SIGBUS: return "SIGBUS (bus error)";
        case SIGFPE: return "SIGFPE (arithmetic error)";
        case SIGILL: return "SIGILL (illegal instruction)";
        case SIGABRT: return "SIGABRT (aborted)";
        default: return "unknown signal";
    }
}

void write_stderr(const char* text) {
    // write(2) only: safe whatever state the process is in.
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n <= 0) return;
        text += n;
        left -= size_t(n);
    }
}

// Everything the handler does before the process ends; `sig` is the signal
// to end with (SIGABRT for a failed check).
[[noreturn]] void end_run(int sig, std::string_view prefix, std::string_view message, const base::Source_Location& where) {
    // A second failure inside the handler ends the process at once.
    if (entered.exchange(true)) {
        write_stderr("A fatal error occurred while handling a fatal error\n");
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        ::_exit(128 + sig);
    }
    ::alarm(HANDLER_TIME_LIMIT_S);
    // Faults from here on (SIGABRT from the box or the log included) take
    // their default action.
    for (int s : FAULT_SIGNALS) ::signal(s, SIG_DFL);
    const std::string text = fatal_error_text(prefix, message, where);
    base::log(base::Log_Level::Fatal, where, text);

    // Whether the run is a command-line export is the options' word, fixed at
    // start-up: the loop state that holds the command line is gone when a
    // fault comes during the exit handlers.
    App& a = app();
    if (a.current && a.kio && installed.interactive && recovery_file_is_ours()) {
        const std::string path = recovery_file_path();
        if (write_recovery_file(a.current))
            log_info("Wrote the recovery file %s", path.c_str());
        else log_error("Could not write the recovery file %s", path.c_str());
    }
    if (installed.flush_log) installed.flush_log();
    if (installed.interactive) {
        ::alarm(0);   // the user reads the box for as long as it takes
        kui_sdl::message_box("Fatal Error", text, true, true);
    }
    const std::string line = std::string(prefix) + ": " + std::string(message) + "\n";
    write_stderr(line.c_str());
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    ::_exit(128 + sig);
}

void on_fault(int sig, siginfo_t* info, void*) {
    // A signal sent by another process may land on any thread: the main
    // thread, which owns the project, handles it while the others wait.
    if (info && info->si_code == SI_USER && !pthread_equal(pthread_self(), main_thread)) {
        pthread_kill(main_thread, sig);
        return;
    }
    // The faulting address for a memory fault, the sender for a signal sent by another process.
    char where[64];
    if (info && info->si_code == SI_USER)
        std::snprintf(where, sizeof where, "sent by process %d", int(info->si_pid));
    else
        std::snprintf(where, sizeof where, "address %p", info ? info->si_addr : nullptr);
    end_run(sig, "Signal", signal_name(sig), base::Source_Location{where, 0, "signal handler"});
}

}  // namespace

std::string fatal_error_text(std::string_view prefix, std::string_view message, const base::Source_Location& where) {
    const std::string location = base::format("%s:%d (%s)", where.file ? where.file : "?", where.line,
                                              where.procedure ? where.procedure : "?");
    return "A fatal error occurred:\n" + std::string(prefix) + ": " + std::string(message) + "\nat " + location;
}

void install_fatal_error_handler(const Fatal_Error_Options& options) {
    installed = options;
    main_thread = pthread_self();
    // A stack of its own: an overflowed stack has no room left for the handler.
    // Static storage, never freed: a fault during the exit handlers (a static
    // destructor, a leak check that aborts) still runs the handler on it.
    alignas(16) static char stack[256 * 1024];
    stack_t alternate{};
    alternate.ss_sp = stack;
    alternate.ss_size = sizeof stack;
    ::sigaltstack(&alternate, nullptr);
    struct sigaction action {};
    action.sa_sigaction = &on_fault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int s : FAULT_SIGNALS) ::sigaction(s, &action, nullptr);
}

void fatal_error_handler(std::string_view prefix, std::string_view message, const base::Source_Location& where) {
    end_run(SIGABRT, prefix, message, where);
}

}  // namespace cindrova2
