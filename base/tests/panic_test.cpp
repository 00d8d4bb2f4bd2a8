#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/panic.h"

// Without a failure procedure a panic writes "panic: <message>" to the
// standard error stream and stops abnormally.
TEST(PanicDeathTest, DefaultActionWritesThePrefixAndAborts) {
    EXPECT_DEATH(base::panic("the list holds no such entry"), "panic: the list holds no such entry\n");
    EXPECT_DEATH(base::panicf(CINDROVA_HERE, "entry %d of %s", 7, "list"), "panic: entry 7 of list\n");
}

namespace {

[[noreturn]] void leave_with_what_arrived(std::string_view prefix, std::string_view message,
                                          const base::Source_Location& where) {
    const std::string text = std::string(prefix) + "|" + std::string(message) + "|" +
                             std::string(base::short_path(where.file)) + "|" + where.procedure + "\n";
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    ::_exit(3);
}

void stops_here() { base::panic("it stopped"); }

}  // namespace

// The installed procedure gets the prefix, the message and the caller's place.
TEST(PanicDeathTest, TheInstalledProcedureReceivesTheFailure) {
    EXPECT_EXIT(
        {
            base::set_failure_procedure(&leave_with_what_arrived);
            stops_here();
        },
        ::testing::ExitedWithCode(3), "panic\\|it stopped\\|panic_test.cpp\\|stops_here\n");
}

TEST(Panic, InstallingAnswersThePreviousProcedure) {
    EXPECT_EQ(base::set_failure_procedure(&leave_with_what_arrived), nullptr);
    EXPECT_EQ(base::set_failure_procedure(nullptr), &leave_with_what_arrived);
    EXPECT_EQ(base::set_failure_procedure(nullptr), nullptr);
}
