#include "cindrova2/fatal_error.h"

#include <SDL2/SDL.h>
#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "cindrova2/app/app.h"
#include "cindrova2/main_termination.h"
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

// The processes this one started that still run (the message box's dialog
// program among them).
std::set<pid_t> child_processes() {
    std::set<pid_t> out;
    DIR* proc = ::opendir("/proc");
    if (!proc) return out;
    const pid_t self = ::getpid();
    while (const dirent* e = ::readdir(proc)) {
        const pid_t pid = pid_t(std::atoi(e->d_name));
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        int ppid = 0;
        char state = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == self) out.insert(pid);
    }
    ::closedir(proc);
    return out;
}

// Whether the main window asks the run to end while the message box is up:
// its close request, Escape, Ctrl+Q or a click on its close button. Nothing
// else of the window answers then: the loop that would draw it is where the
// fault came from.
bool main_window_asks_to_end() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    SDL_PumpEvents();
    const std::array<int32_t, 4> close = app().window.close_button_rect;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT: return true;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) return true;
            break;
        case SDL_KEYDOWN:
            if (e.key.keysym.sym == SDLK_ESCAPE || (e.key.keysym.sym == SDLK_q && (e.key.keysym.mod & KMOD_CTRL)))
                return true;
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT && e.button.x >= close[0] && e.button.x < close[0] + close[2] &&
                e.button.y >= close[1] && e.button.y < close[1] + close[3])
                return true;
            break;
        default: break;
        }
    }
    return false;
}

// The "Fatal Error" message box, until it is answered (its button, Escape or
// its close), the main window asks the run to end or a termination request
// comes; the box goes with the process then.
void show_fatal_error_box(const std::string& text) {
    const std::set<pid_t> before = child_processes();
    static std::atomic<bool> answered{false};
    static std::string shown;
    shown = text;
    std::thread([] {
        kui_sdl::message_box("Fatal Error", shown, true, true);
        answered.store(true);
    }).detach();
    while (!answered.load()) {
        if (termination_requested() || main_window_asks_to_end()) {
            for (const pid_t pid : child_processes())
                if (!before.count(pid)) ::kill(pid, SIGTERM);
            return;
        }
        ::usleep(20000);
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
        show_fatal_error_box(text);
    }
    const std::string line = std::string(prefix) + ": " + std::string(message) + "\n";
    write_stderr(line.c_str());
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    ::_exit(128 + sig);
}

// A fault signal sent by another process: the program's state is whole, so
// it is handled between two frames (or two passes of a step), where no lock of
// the allocator, the log or the window system is held halfway; the main loop
// takes it within moments. A loop that does not come back in time (hung) has
// it handled where it stands.
volatile sig_atomic_t pending_signal = 0;
volatile sig_atomic_t pending_sender = 0;
constexpr unsigned PENDING_TIME_LIMIT_S = 3;

[[noreturn]] void end_run_for_sent_signal(int sig, int sender) {
    char where[64];
    std::snprintf(where, sizeof where, "sent by process %d", sender);
    end_run(sig, "Signal", signal_name(sig), base::Source_Location{where, 0, "signal handler"});
}

void on_alarm(int) {
    // The handler's own time limit, once it runs: the process ends.
    if (entered.load() || pending_signal == 0) {
        ::signal(SIGALRM, SIG_DFL);
        ::raise(SIGALRM);
        return;
    }
    if (!pthread_equal(pthread_self(), main_thread)) {
        pthread_kill(main_thread, SIGALRM);
        return;
    }
    end_run_for_sent_signal(pending_signal, pending_sender);
}

void on_fault(int sig, siginfo_t* info, void*) {
    if (info && info->si_code == SI_USER) {
        // A second one while the first waits is handled at once.
        if (pending_signal != 0 && pthread_equal(pthread_self(), main_thread))
            end_run_for_sent_signal(sig, int(info->si_pid));
        if (pending_signal == 0) {
            pending_sender = int(info->si_pid);
            pending_signal = sig;
            ::alarm(PENDING_TIME_LIMIT_S);
        }
        return;
    }
    // The faulting address for a memory fault.
    char where[64];
    std::snprintf(where, sizeof where, "address %p", info ? info->si_addr : nullptr);
    end_run(sig, "Signal", signal_name(sig), base::Source_Location{where, 0, "signal handler"});
}

}  // namespace

std::string fatal_error_text(std::string_view prefix, std::string_view message, const base::Source_Location& where) {
    const char* file = where.file ? where.file : "?";
    const char* procedure = where.procedure ? where.procedure : "?";
    // A signal has no line of source: its line says where it came from (the
    // faulting address, or the process that sent it).
    std::string location;
    if (where.line != 0 || !where.file)
        location = base::format("at %s:%d (%s)", file, where.line, procedure);
    else if (std::string_view(file).starts_with("sent by "))
        location = base::format("%s (%s)", file, procedure);
    else
        location = base::format("at %s (%s)", file, procedure);
    return "A fatal error occurred:\n" + std::string(prefix) + ": " + std::string(message) + "\n" + location;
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
    struct sigaction alarm_action {};
    alarm_action.sa_handler = &on_alarm;
    alarm_action.sa_flags = SA_ONSTACK;
    sigemptyset(&alarm_action.sa_mask);
    ::sigaction(SIGALRM, &alarm_action, nullptr);
}

void handle_pending_fault_signal() {
    if (pending_signal == 0 || !pthread_equal(pthread_self(), main_thread)) return;
    ::alarm(0);
    end_run_for_sent_signal(pending_signal, pending_sender);
}

void fatal_error_handler(std::string_view prefix, std::string_view message, const base::Source_Location& where) {
    end_run(SIGABRT, prefix, message, where);
}

}  // namespace cindrova2
