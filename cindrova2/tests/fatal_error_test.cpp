// The fatal-error handler at the end of a run.
#include "cindrova2/fatal_error.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>

#include "base/panic.h"
#include "cindrova2/frame.h"

namespace {

using namespace cindrova2;

// The end of an interactive run whose exit handlers fault after the loop
// state has been destroyed. Without a display the message box fails at once.
[[noreturn]] void run_that_faults_at_exit() {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // Registered before the loop state is made, so it runs after the loop
    // state's destructor.
    std::atexit([] { std::raise(SIGSEGV); });
    app().run.loop->args = {"cindrova2", "--nosplash"};
    install_fatal_error_handler({nullptr, true});
    std::exit(0);
}

// A fault during the exit handlers, after the loop state that holds the
// command line is gone (a static destructor, a leak check that aborts), is
// still reported and ends the process with its signal: the handler takes
// whether a user sits in front of the run from its options, not from the
// destroyed command line (which the address sanitizer reports as a use
// after free).
TEST(Fatal_Error, AFaultDuringTheExitHandlersIsReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto ended_by_the_fault = [](int status) {
        return (WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) ||
               (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGSEGV);
    };
    EXPECT_EXIT(run_that_faults_at_exit(), ended_by_the_fault, "Signal: SIGSEGV");
}

// A panic of any package, once the handler is the failure procedure, ends in
// it: the reason under the kind "panic", the standard error line, and the
// abnormal end of a failed check.
TEST(Fatal_Error, APanicEndsInTheHandlerWithItsMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto aborted = [](int status) {
        return (WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) ||
               (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGABRT);
    };
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            install_fatal_error_handler({nullptr, false});
            base::set_failure_procedure(&fatal_error_handler);
            base::panic("the table lost its last row");
        },
        aborted,
        "A fatal error occurred:\n +panic: the table lost its last row\n(.|\n)*panic: the table lost its last row\n");
}

// The last line says where: a line of source, the faulting address of a
// memory fault, or the process that sent a signal.
TEST(Fatal_Error, TheTextSaysWhereTheErrorCameFrom) {
    struct Case {
        base::Source_Location where;
        const char* last_line;
    };
    const Case cases[] = {
        {{"project.cpp", 42, "load"}, "at project.cpp:42 (load)"},
        {{"address 0x10", 0, "signal handler"}, "at address 0x10 (signal handler)"},
        {{"sent by process 4711", 0, "signal handler"}, "sent by process 4711 (signal handler)"},
        {{nullptr, 0, nullptr}, "at ?:0 (?)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fatal_error_text("Signal", "SIGTERM", c.where),
                  std::string("A fatal error occurred:\nSignal: SIGTERM\n") + c.last_line);
}

}  // namespace
