// Spawning children, their standard streams through the process mount, and
// the command-line quoting used for the log.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "kio/process.h"
#include "kio_fixture.h"

using kio_testing::Kio_Test;
using kio_testing::Log_Capture;

namespace {

bool has_mount_named(kio::Context* ctx, std::string_view prefix) {
    for (const kio::Mount_Info& m : kio::mounts(ctx))
        if (m.name.rfind(prefix, 0) == 0) return true;
    return false;
}

TEST(Process_Command_Line, QuotesAsTheHostLineDoes) {
    struct Case {
        std::vector<std::string> command;
        std::string line;
    };
    const Case cases[] = {
        {{"C:/Program Files/x.exe", "/a", "b c"}, "\"C:/Program Files/x.exe\" /a \"b c\""},
        {{"\""}, "\\\""},
        {{"x\"y"}, "x\\\"y"},
        {{"x\\\"y"}, "x\\\\\\\"y"},
        {{"tab\there", "v\vt"}, "\"tab\there\" \"v\vt\""},
        {{"a", "", "b"}, "a  b"},
        {{"end\\ x\\"}, "\"end\\ x\\\""},   // trailing backslashes of a quoted argument stay single
    };
    for (const Case& c : cases) EXPECT_EQ(kio::process_command_line(c.command), c.line);
    EXPECT_EQ(kio::process_command_list({"a", "b c"}), "[\"a\", \"b c\"]");
}

TEST_F(Kio_Test, SpawnCapturesOutputAndExitCode) {
    Log_Capture capture;
    kio::Spawn_Result r = kio::process_spawn(&ctx, {"/bin/sh", "-c", "printf out; printf err >&2; exit 2"}, {},
                                             kio::Process_Flag::CAPTURE_STDIO, "");
    ASSERT_TRUE(r.ok);
    ASSERT_NE(r.process, nullptr);
    EXPECT_TRUE(capture.has(base::Log_Level::Info, "Spawning: [\"/bin/sh\", \"-c\", \"printf out; printf err >&2; exit 2\"]"));
    EXPECT_TRUE(has_mount_named(&ctx, "pid:"));
    EXPECT_EQ(kio::process_read_all(kio::process_stdout(r.process)), "out");
    EXPECT_EQ(kio::process_read_all(kio::process_stderr(r.process)), "err");
    // After the end of the output, reads keep answering 0.
    char c;
    EXPECT_FALSE(kio::stream_read_at(kio::process_stdout(r.process), &c, 1, 0).ok);
    EXPECT_EQ(kio::process_join(r.process), 2);
    EXPECT_FALSE(has_mount_named(&ctx, "pid:"));   // the last stream took the mount with it
}

TEST_F(Kio_Test, SpawnFeedsStandardInput) {
    // The child ends after six bytes, so its output ends without our input
    // being closed first.
    kio::Spawn_Result r = kio::process_spawn(&ctx, {"head", "-c", "6"}, {}, kio::Process_Flag::CAPTURE_STDIO, "");
    ASSERT_TRUE(r.ok);
    kio::Stream* in = kio::process_stdin(r.process);
    ASSERT_NE(in, nullptr);
    EXPECT_TRUE(kio::stream_write(in, "hello\n", 6));
    EXPECT_EQ(kio::process_read_all(kio::process_stdout(r.process)), "hello\n");
    EXPECT_EQ(kio::process_join(r.process), 0);
}

TEST_F(Kio_Test, CombinedOutputInterleavesAndHasNoErrorStream) {
    kio::Spawn_Result r =
        kio::process_spawn(&ctx, {"/bin/sh", "-c", "echo one; echo two >&2; echo three"}, {},
                           kio::Process_Flag::CAPTURE_STDIO | kio::Process_Flag::COMBINE_OUTPUT, "");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(kio::process_stderr(r.process), nullptr);
    EXPECT_EQ(kio::process_read_all(kio::process_stdout(r.process)), "one\ntwo\nthree\n");
    EXPECT_EQ(kio::process_join(r.process), 0);
}

TEST_F(Kio_Test, SpawnEnvironmentAndWorkingFolder) {
    setenv("KIO_PROCESS_INHERITED", "from-parent", 1);
    kio::read_environment(&ctx);
    const char* script = "printf '%s|%s|%s|' \"$KIO_PROCESS_INHERITED\" \"$KIO_PROCESS_GIVEN\" \"$(pwd)\"";
    const uint8_t capture = kio::Process_Flag::CAPTURE_STDIO;
    kio::Environment given{{"KIO_PROCESS_GIVEN", "given"}, {"PATH", "/usr/bin:/bin"}};

    kio::Spawn_Result r = kio::process_spawn(&ctx, {"/bin/sh", "-c", script}, given,
                                             capture | kio::Process_Flag::INHERIT_ENVIRONMENT, root);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(kio::process_read_all(kio::process_stdout(r.process)), "from-parent|given|" + root + "|");
    EXPECT_EQ(kio::process_join(r.process), 0);

    r = kio::process_spawn(&ctx, {"/bin/sh", "-c", script}, given, capture, root);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(kio::process_read_all(kio::process_stdout(r.process)), "|given|" + root + "|");
    EXPECT_EQ(kio::process_join(r.process), 0);
    unsetenv("KIO_PROCESS_INHERITED");
}

TEST_F(Kio_Test, ArgumentsReachTheChildUnchanged) {
    // No shell sees the arguments: quotes, blanks and shell syntax arrive as
    // they were given.
    const std::vector<std::string> args = {"a b", "\"q\"", "$(touch pwned)", "; rm -rf x", ""};
    std::vector<std::string> command = {"/bin/sh", "-c", "for a in \"$@\"; do printf '[%s]' \"$a\"; done", "sh"};
    command.insert(command.end(), args.begin(), args.end());
    kio::Spawn_Result r = kio::process_spawn(&ctx, command, {}, kio::Process_Flag::CAPTURE_STDIO, root);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(kio::process_read_all(kio::process_stdout(r.process)), "[a b][\"q\"][$(touch pwned)][; rm -rf x][]");
    EXPECT_EQ(kio::process_join(r.process), 0);
    EXPECT_FALSE(std::filesystem::exists(root + "/pwned"));
}

TEST_F(Kio_Test, DetachedCapturesNothing) {
    kio::Spawn_Result r = kio::process_spawn(&ctx, {"true"}, {},
                                             kio::Process_Flag::CAPTURE_STDIO | kio::Process_Flag::DETACHED, "");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.process, nullptr);
    EXPECT_FALSE(has_mount_named(&ctx, "pid:"));
}

TEST_F(Kio_Test, SpawnWithoutCaptureJoins) {
    kio::Spawn_Result r = kio::process_spawn(&ctx, {"/bin/sh", "-c", "exit 7"}, {}, 0, "");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(kio::process_stdout(r.process), nullptr);
    EXPECT_EQ(kio::process_join(r.process), 7);
}

TEST_F(Kio_Test, SpawnFailuresAnswerFalse) {
    Log_Capture capture;
    kio::Spawn_Result r =
        kio::process_spawn(&ctx, {"/nonexistent/program x"}, {}, kio::Process_Flag::CAPTURE_STDIO, "");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.process, nullptr);
    EXPECT_TRUE(capture.has(base::Log_Level::Debug, "Error spawning \"\"/nonexistent/program x\"\": 0x2"));
    EXPECT_FALSE(has_mount_named(&ctx, "pid:"));
    EXPECT_FALSE(kio::process_spawn(&ctx, {}, {}, 0, "").ok);
    EXPECT_FALSE(kio::process_spawn(&ctx, {"true"}, {}, 0, root + "/missing-folder").ok);
}

TEST_F(Kio_Test, ProcessMountOpensOnlyItsThreeFiles) {
    kio::Spawn_Result r = kio::process_spawn(&ctx, {"true"}, {}, kio::Process_Flag::CAPTURE_STDIO, "");
    ASSERT_TRUE(r.ok);
    kio::Mount* m = kio::stream_mount(kio::process_stdout(r.process));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(kio::mount_label(m).rfind("pid:", 0), 0u);
    for (const char* name : {"3", "x", ""}) EXPECT_FALSE(kio::stream_open_file_on(&ctx, m, name, kio::File_Flag::READ).ok) << name;
    // Each pipe has one stream; a second one would close it twice.
    EXPECT_FALSE(kio::stream_open_file_on(&ctx, m, "1", kio::File_Flag::READ).ok);
    EXPECT_FALSE(kio::stream_size(kio::process_stdout(r.process)).ok);
    EXPECT_EQ(kio::process_join(r.process), 0);
}

TEST_F(Kio_Test, WritingToAChildThatLeftFailsWithoutEndingUs) {
    kio::Spawn_Result r = kio::process_spawn(&ctx, {"true"}, {}, kio::Process_Flag::CAPTURE_STDIO, "");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(kio::process_read_all(kio::process_stdout(r.process)), "");   // the child has ended
    // The end of its output and the release of its input are not one event:
    // a write may still land in the pipe until the child is wholly gone. Once
    // it is, every write fails, and the broken pipe never ends this process.
    const char byte = 'x';
    bool failed = false;
    for (int attempt = 0; attempt < 2000 && !failed; attempt++) {
        failed = !kio::stream_write(kio::process_stdin(r.process), &byte, 1);
        if (!failed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(kio::process_join(r.process), 0);
}

TEST(Process_Null, SpawnsNothing) {
    kio::Context ctx;
    Log_Capture quiet;
    ASSERT_TRUE(kio::init(&ctx, kio::Init_Options{"", 0, nullptr}));
    EXPECT_EQ(ctx.process_provider, &kio::null_process_provider);
    EXPECT_STREQ(ctx.process_provider->name, "null");
    EXPECT_FALSE(kio::process_spawn(&ctx, {"true"}, {}, 0, "").ok);
    kio::Process fake{&ctx};
    EXPECT_EQ(kio::process_join(&fake), 1);
    EXPECT_EQ(kio::process_stdout(&fake), nullptr);
    kio::fini(&ctx);
}

}  // namespace
