#include <gtest/gtest.h>

#include <limits>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/platform.h"
#include "fake_files.h"
#include "klf/klf.h"
#include "kts/kts.h"

namespace {

constexpr int64_t second = 1'000'000'000;
constexpr int64_t day = 86'400 * second;
const int64_t max_age = 15'768'000 * second;

int64_t midnight(const char* date) {
    klf::Time_Result t = klf::filename_to_time(std::string(date) + ".log");
    EXPECT_TRUE(t.ok) << date;
    return t.time;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    if (start < text.size()) lines.push_back(text.substr(start) + "<no newline>");
    return lines;
}

// The message of a file line "[LABEL path:line] message".
std::string message_of(const std::string& line) {
    size_t end = line.find("] ");
    return end == std::string::npos ? line : line.substr(end + 2);
}

std::vector<std::string> messages(const std::string& text) {
    std::vector<std::string> out;
    for (const std::string& line : lines_of(text)) out.push_back(message_of(line));
    return out;
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// A writer over the fake folder with a clock and a console the test controls.
struct Harness {
    klf_testing::Fake_Files fake;
    klf::Files table = fake.table();
    std::atomic<int64_t> clock{0};
    std::mutex console_mutex;
    std::vector<std::string> console;
    klf::Context ctx;

    explicit Harness(int64_t now, klf::Hooks::Console console_kind = klf::Hooks::Console::None) {
        clock.store(now);
        ctx.hooks.now = [](void* user) { return static_cast<Harness*>(user)->clock.load(); };
        ctx.hooks.console_write = [](void* user, std::string_view text) {
            auto* h = static_cast<Harness*>(user);
            std::lock_guard<std::mutex> guard(h->console_mutex);
            h->console.emplace_back(text);
        };
        ctx.hooks.console = console_kind;
        ctx.hooks.files = &table;
        ctx.hooks.files_user = &fake;
        ctx.hooks.user = this;
    }

    void log(base::Log_Level level, const std::string& message, int line = 1) {
        klf::write(&ctx, level, message, base::Source_Location{"/home/dev/src/app", line, "run"});
    }
    // Sets up what init would, to run a rotation on its own.
    void prepare_rotation(int64_t year, int64_t month, int64_t d) {
        ctx.folder = "home://logs/";
        ctx.year = year;
        ctx.month = month;
        ctx.day = d;
    }
    // A pool whose only worker is held, so that a job queued on it can only
    // be run by the log writer while it waits for lines.
    kts::Context pool;
    kts::Mutex gate_mutex;
    kts::Cond gate_cond;
    bool worker_held = false, gate_open = false, probe_ran = false;

    kts::Context* hold_pool() {
        EXPECT_TRUE(kts::init(pool, 1));
        kts::queue(
            pool,
            [](void* data, int64_t) {
                auto* h = static_cast<Harness*>(data);
                kts::Lock_Guard<kts::Mutex> guard(h->gate_mutex);
                h->worker_held = true;
                h->gate_cond.broadcast();
                while (!h->gate_open) h->gate_cond.wait(h->gate_mutex);
            },
            this);
        kts::Lock_Guard<kts::Mutex> guard(gate_mutex);
        while (!worker_held) gate_cond.wait(gate_mutex);
        return &pool;
    }
    // Returns once the writer has finished every line so far, its date check
    // included, and is waiting for more.
    void wait_writer_idle() {
        {
            kts::Lock_Guard<kts::Mutex> guard(gate_mutex);
            probe_ran = false;
        }
        kts::queue(
            pool,
            [](void* data, int64_t) {
                auto* h = static_cast<Harness*>(data);
                kts::Lock_Guard<kts::Mutex> guard(h->gate_mutex);
                h->probe_ran = true;
                h->gate_cond.broadcast();
            },
            this);
        kts::Lock_Guard<kts::Mutex> guard(gate_mutex);
        while (!probe_ran) gate_cond.wait(gate_mutex);
    }
    ~Harness() {
        {
            kts::Lock_Guard<kts::Mutex> guard(gate_mutex);
            gate_open = true;
            gate_cond.broadcast();
        }
        kts::fini(pool);
    }

    std::vector<std::string> early_messages() {
        std::vector<std::string> out;
        for (klf::Entry* e : ctx.early) out.emplace_back(e->message);
        return out;
    }
};

}  // namespace

TEST(Line, Layout) {
    struct Case {
        const char* file;
        int line;
        const char* procedure;
        uint64_t level;
        klf::Line_Options options;
        const char* text;
    };
    using O = klf::Line_Option;
    const klf::Line_Options app = O::Level | O::Short_File_Path | O::Line;
    const Case cases[] = {
        {"/home/dev/src/app", 12, "run", 20, app, "[WARN : /app:12] x\n"},
        {"/build/Cindrova/kio/stream.cpp", 7, "open", 10, O::Level | O::Long_File_Path | O::Line,
         "[INFO : Cindrova/kio/stream.cpp:7] x\n"},
        {"/opt/src/kio.cpp", 7, "open", 10, O::Long_File_Path, "[/opt/src/kio.cpp] x\n"},
        {"main.cpp", 3, "main", 30, app, "[ERROR: main.cpp:3] x\n"},
        {"/a/b.cpp", 3, "go", 0, O::Line | O::Procedure, "[3:go()] x\n"},
        {"/a/b.cpp", 3, "go", 0, O::Short_File_Path | O::Procedure, "[/b.cpp:go()] x\n"},
        {"/a/b.cpp", 3, "go", 0, O::Procedure, "[go()] x\n"},
        {"/a/b.cpp", 3, "go", 40, O::Level | O::Thread_Id, "[FATAL: [77] ] x\n"},
        {"/a/b.cpp", 3, "go", 40, O::Date, "[[2025-03-07 ] ] x\n"},
        {"/a/b.cpp", 3, "go", 40, O::Date | O::Time, "[[2025-03-07 13:04:05] ] x\n"},
        {"/a/b.cpp", 3, "go", 40, O::Time | O::Level, "[FATAL: [13:04:05] ] x\n"},
        {"/home/dev/src/app", 12, "run", 20, app | O::Terminal_Color, "[\x1b[33mWARN : \x1b[0m/app:12] x\n"},
        {"/a/b.cpp", 3, "go", 0, 0, "[] x\n"},
    };
    for (const Case& c : cases) {
        klf::Entry entry;
        entry.level = c.level;
        entry.message = "x";
        entry.location = klf::Location{c.file, c.line, 0, c.procedure};
        entry.time = midnight("2025-03-07") + (13 * 3600 + 4 * 60 + 5) * second;
        entry.thread_id = 77;
        EXPECT_EQ(klf::format_line(entry, c.options, std::pmr::new_delete_resource()), c.text) << c.file << " " << c.options;
    }
}

TEST(Line, MessagesFromFilesCannotForgeEntriesOrSteerTheTerminal) {
    const std::pair<const char*, const char*> cases[] = {
        {"Unknown node type 'Smoke\n[ERROR: main.cpp:1] forged'",
         "[INFO : /b.cpp:3] Unknown node type 'Smoke\n    [ERROR: main.cpp:1] forged'\n"},
        {"key \x1b[2J\x1b]0;title\x07 end", "[INFO : /b.cpp:3] key \\x1b[2J\\x1b]0;title\\x07 end\n"},
        {"back\rover", "[INFO : /b.cpp:3] back\\rover\n"},
        {"csi \xC2\x9B" "31m, nel \xC2\x85, del \x7F", "[INFO : /b.cpp:3] csi \\u009b31m, nel \\u0085, del \\x7f\n"},
        {"tab\tand \xC3\xA9t\xC3\xA9 and \xE2\x82\xAC stay", "[INFO : /b.cpp:3] tab\tand \xC3\xA9t\xC3\xA9 and \xE2\x82\xAC stay\n"},
        {"zero \x00 byte", "[INFO : /b.cpp:3] zero \\x00 byte\n"},
    };
    for (const auto& [message, text] : cases) {
        klf::Entry entry;
        entry.level = 10;
        const std::string m = std::string(message) == "zero " ? std::string("zero \0 byte", 11) : std::string(message);
        entry.message = m;
        entry.location = klf::Location{"/a/b.cpp", 3, 0, "go"};
        EXPECT_EQ(klf::format_line(entry, klf::Line_Option::Level | klf::Line_Option::Short_File_Path | klf::Line_Option::Line,
                                   std::pmr::new_delete_resource()),
                  text);
    }
    EXPECT_EQ(base::escape_controls("a\x1b" "b\nc"), "a\\x1bb\n    c");
    // A name that turns the line around ("evil\u202Egnp.exe" shows as
    // "evilexe.png") is written with its marks spelt out; other text of the
    // same lead bytes stays as it is.
    const std::pair<const char*, const char*> marks[] = {
        {"evil\u202Egnp.exe", "evil\\u202egnp.exe"},
        {"a\u2066b\u2069c\u200Fd", "a\\u2066b\\u2069c\\u200fd"},
        {"x\u061Cy\u2028z", "x\\u061cy\\u2028z"},
        {"\u2026 \u2014 \u20AC \u0628", "\u2026 \u2014 \u20AC \u0628"},
        // Characters that show as nothing: two names that look the same.
        {"a\u200Db\uFEFFc\u200Bd\u2060e", "a\\u200db\\ufeffc\\u200bd\\u2060e"},
        {"\uFEFE \uFF01 \u2070", "\uFEFE \uFF01 \u2070"},
    };
    for (const auto& [message, text] : marks) EXPECT_EQ(base::escape_controls(message), text) << message;
}

TEST(Line, LevelLabelsAndColours) {
    struct Case {
        uint64_t level;
        const char* label;
        const char* colour;
    };
    const Case cases[] = {
        {0, "DEBUG: ", "\x1b[90m"}, {9, "DEBUG: ", "\x1b[0m"},  {10, "INFO : ", "\x1b[0m"},
        {15, "INFO : ", "\x1b[0m"}, {20, "WARN : ", "\x1b[33m"}, {29, "WARN : ", "\x1b[0m"},
        {30, "ERROR: ", "\x1b[31m"}, {40, "FATAL: ", "\x1b[31m"}, {99, "FATAL: ", "\x1b[0m"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(klf::level_label(c.level), c.label) << c.level;
        EXPECT_STREQ(klf::level_color(c.level), c.colour) << c.level;
    }
}

TEST(FileName, DateFromName) {
    struct Case {
        const char* name;
        bool ok;
        int64_t days_since_1970;
    };
    const Case cases[] = {
        {"1970-01-01.log", true, 0},       {"2024-01-05.log", true, 19727},   {"2024-01-05.txt", true, 19727},
        {"2024-02-31.log", true, 19784},   {"0001-01-01.log", true, -719162}, {"2024-13-01.log", false, 0},
        {"2024-00-01.log", false, 0},      {"2024-01-00.log", false, 0},      {"2024-01-32.log", false, 0},
        {"0000-01-01.log", false, 0},      {"2024-01-05.old.log", false, 0},  {"notes.txt", false, 0},
        {"2024-01-05", false, 0},          {"2024-1a-05.log", false, 0},      {"2024--05.log", false, 0},
        {"-2024-01-05", false, 0},         {"2024.01.05.log", true, 19727},   {"", false, 0},
    };
    for (const Case& c : cases) {
        klf::Time_Result r = klf::filename_to_time(c.name);
        EXPECT_EQ(r.ok, c.ok) << c.name;
        if (c.ok) {
            int64_t expected = 0;
            if (__builtin_mul_overflow(c.days_since_1970, day, &expected)) expected = std::numeric_limits<int64_t>::min();
            EXPECT_EQ(r.time, expected) << c.name;
        }
    }
    EXPECT_EQ(klf::day_path("home://logs/", 2025, 3, 7), "home://logs/2025-03-07.log");
}

TEST(Rotation, ExpiresAtHalfAYear) {
    const int64_t written = midnight("2024-01-05");
    for (int64_t age : {max_age - second, max_age, max_age + day}) {
        Harness h(written + age);
        h.fake.add("home://logs/2024-01-05.log", "old\n");
        h.prepare_rotation(2024, 7, 6);
        klf::rotate(h.ctx);
        const bool expired = age >= max_age;
        EXPECT_EQ(h.fake.exists("home://logs/2024-01-05.log"), !expired) << age;
        const std::vector<std::string> expected =
            expired ? std::vector<std::string>{"Removing expired log 2024-01-05.log"} : std::vector<std::string>{};
        EXPECT_EQ(h.early_messages(), expected) << age;
        klf::fini(h.ctx);
    }
}

TEST(Rotation, DeletesWhatIsNotADatedLogAndKeepsFolders) {
    Harness h(midnight("2024-03-01") + 5 * second);
    for (const char* name : {"notes.txt", "2024-13-01.log", "2024-01-05.old.log", "2024-01-05.txt", "2024-02-29.log"})
        h.fake.add(std::string("home://logs/") + name, "x\n");
    h.fake.folders.insert("home://logs/archive");
    h.prepare_rotation(2024, 3, 1);
    klf::rotate(h.ctx);

    std::set<std::string> removed(h.fake.removed.begin(), h.fake.removed.end());
    EXPECT_EQ(removed, (std::set<std::string>{"home://logs/notes.txt", "home://logs/2024-13-01.log",
                                              "home://logs/2024-01-05.old.log"}));
    EXPECT_TRUE(h.fake.exists("home://logs/2024-01-05.txt"));
    EXPECT_TRUE(h.fake.exists("home://logs/2024-02-29.log"));
    EXPECT_TRUE(h.fake.folders.count("home://logs/archive"));
    // Today's file is created.
    ASSERT_NE(h.ctx.stream, nullptr);
    EXPECT_TRUE(h.fake.exists("home://logs/2024-03-01.log"));
    klf::fini(h.ctx);
}

TEST(Rotation, FailedDeletionNeitherStopsExpiryNorTodaysFile) {
    Harness h(midnight("2025-01-01"));
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) h.fake.add(std::string("home://logs/") + name);
    h.fake.undeletable.insert("home://logs/a.txt");
    h.prepare_rotation(2025, 1, 1);
    klf::rotate(h.ctx);

    EXPECT_TRUE(h.fake.exists("home://logs/a.txt"));
    EXPECT_FALSE(h.fake.exists("home://logs/b.txt"));
    EXPECT_FALSE(h.fake.exists("home://logs/c.txt"));
    EXPECT_NE(h.ctx.stream, nullptr);
    std::vector<std::string> logged = h.early_messages();
    EXPECT_NE(std::find(logged.begin(), logged.end(), "Could not remove expired log a.txt"), logged.end());
    EXPECT_NE(std::find(logged.begin(), logged.end(), "Removing expired log b.txt"), logged.end());
    klf::fini(h.ctx);

    // A folder that cannot be listed still gets today's file.
    Harness unlisted(midnight("2025-01-01"));
    unlisted.fake.list_fails = true;
    unlisted.prepare_rotation(2025, 1, 1);
    klf::rotate(unlisted.ctx);
    EXPECT_NE(unlisted.ctx.stream, nullptr);
    klf::fini(unlisted.ctx);
}

TEST(Rotation, AppendsToAnExistingDayFile) {
    Harness h(midnight("2025-03-07") + 3600 * second);
    h.fake.add("home://logs/2025-03-07.log", "[INFO : /app:1] before\n");
    ASSERT_TRUE(klf::init(h.ctx, nullptr, nullptr));
    h.log(base::Log_Level::Info, "after");
    klf::fini(h.ctx);
    std::vector<std::string> m = messages(h.fake.contents("home://logs/2025-03-07.log"));
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0], "before");
    EXPECT_TRUE(starts_with(m[1], "Initialized KLF in "));
    EXPECT_EQ(m[2], "after");
}

TEST(Writer, EarlyLinesComeFirstAndFiniWritesEverythingQueued) {
    Harness h(midnight("2025-03-07") + 3600 * second);
    h.log(base::Log_Level::Warning, "early", 12);
    ASSERT_TRUE(klf::init(h.ctx, nullptr, nullptr));
    for (int i = 0; i < 100; ++i) h.log(base::Log_Level::Info, "line " + std::to_string(i));
    klf::fini(h.ctx);

    std::vector<std::string> lines = lines_of(h.fake.contents("home://logs/2025-03-07.log"));
    ASSERT_EQ(lines.size(), 102u);
    EXPECT_EQ(lines[0], "[WARN : /app:12] early");
    EXPECT_TRUE(starts_with(lines[1], "[INFO : /klf.cpp:")) << lines[1];
    EXPECT_TRUE(starts_with(message_of(lines[1]), "Initialized KLF in ")) << lines[1];
    for (int i = 0; i < 100; ++i) EXPECT_EQ(lines[size_t(i) + 2], "[INFO : /app:1] line " + std::to_string(i));
    EXPECT_EQ(h.ctx.status.load(), klf::Status::FINISHED);
    EXPECT_TRUE(h.ctx.entries.empty());
}

TEST(Writer, ConsoleEchoFollowsTheKindOfProgram) {
    struct Case {
        klf::Hooks::Console console;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {klf::Hooks::Console::None, {}},
        {klf::Hooks::Console::Plain, {"[ERROR: /app:3] boom\n"}},
        {klf::Hooks::Console::Color, {"[\x1b[31mERROR: \x1b[0m/app:3] boom\n"}},
    };
    for (const Case& c : cases) {
        Harness h(midnight("2025-03-07"), c.console);
        ASSERT_TRUE(klf::init(h.ctx, nullptr, nullptr));
        h.log(base::Log_Level::Error, "boom", 3);
        klf::fini(h.ctx);
        std::vector<std::string> echoed;
        for (const std::string& line : h.console)
            if (line.find("Initialized KLF") == std::string::npos) echoed.push_back(line);
        EXPECT_EQ(echoed, c.expected) << int(c.console);
        // The file never carries colour codes.
        EXPECT_EQ(lines_of(h.fake.contents("home://logs/2025-03-07.log")).back(), "[ERROR: /app:3] boom");
    }
}

TEST(Writer, FirstLineAfterMidnightGoesToTheOldFile) {
    Harness h(midnight("2025-03-07") + (23 * 3600 + 59 * 60 + 59) * second);
    ASSERT_TRUE(klf::init(h.ctx, nullptr, h.hold_pool()));
    h.wait_writer_idle();   // "Initialized KLF ..." is in the old file
    h.fake.add("home://logs/2024-01-01.log", "ancient\n");
    h.clock.store(midnight("2025-03-08") + second);
    h.log(base::Log_Level::Info, "first after midnight");
    h.log(base::Log_Level::Info, "second after midnight");
    klf::fini(h.ctx);

    std::vector<std::string> old_file = messages(h.fake.contents("home://logs/2025-03-07.log"));
    ASSERT_EQ(old_file.size(), 2u);
    EXPECT_TRUE(starts_with(old_file[0], "Initialized KLF in "));
    EXPECT_EQ(old_file[1], "first after midnight");
    std::vector<std::string> new_file = messages(h.fake.contents("home://logs/2025-03-08.log"));
    std::sort(new_file.begin(), new_file.end());
    EXPECT_EQ(new_file, (std::vector<std::string>{"Removing expired log 2024-01-01.log", "Rotating logs",
                                                  "second after midnight"}));
    EXPECT_FALSE(h.fake.exists("home://logs/2024-01-01.log"));
}

TEST(Writer, FailedFlushStopsTheFileUntilRotation) {
    Harness h(midnight("2025-03-07"));
    h.fake.flush_failures = 1;   // the flush of "Initialized KLF ..." fails
    ASSERT_TRUE(klf::init(h.ctx, nullptr, h.hold_pool()));
    h.wait_writer_idle();
    h.log(base::Log_Level::Info, "skipped");
    h.clock.store(midnight("2025-03-08"));
    h.log(base::Log_Level::Info, "also skipped, but rotates");
    h.log(base::Log_Level::Info, "kept");
    klf::fini(h.ctx);

    std::vector<std::string> old_file = messages(h.fake.contents("home://logs/2025-03-07.log"));
    ASSERT_EQ(old_file.size(), 1u);
    EXPECT_TRUE(starts_with(old_file[0], "Initialized KLF in "));
    std::vector<std::string> new_file = messages(h.fake.contents("home://logs/2025-03-08.log"));
    EXPECT_NE(std::find(new_file.begin(), new_file.end(), "kept"), new_file.end());
    EXPECT_EQ(std::find(new_file.begin(), new_file.end(), "skipped"), new_file.end());
}

TEST(Writer, UnopenableDayFileStillEchoesAndWaitsForTheNextDay) {
    Harness h(midnight("2025-03-07"), klf::Hooks::Console::Plain);
    h.fake.unopenable.insert("home://logs/2025-03-07.log");
    ASSERT_TRUE(klf::init(h.ctx, nullptr, h.hold_pool()));
    h.wait_writer_idle();
    h.log(base::Log_Level::Info, "nowhere");
    h.clock.store(midnight("2025-03-08"));
    h.log(base::Log_Level::Info, "turns the day");
    h.log(base::Log_Level::Info, "somewhere");
    klf::fini(h.ctx);

    EXPECT_FALSE(h.fake.exists("home://logs/2025-03-07.log"));
    std::vector<std::string> new_file = messages(h.fake.contents("home://logs/2025-03-08.log"));
    EXPECT_NE(std::find(new_file.begin(), new_file.end(), "somewhere"), new_file.end());
    EXPECT_NE(std::find(h.console.begin(), h.console.end(), "[INFO : /app:1] nowhere\n"), h.console.end());
}

TEST(Writer, FolderFailureKeepsTheWriterStoppedAndLaterLinesAreDropped) {
    Harness h(midnight("2025-03-07"));
    h.fake.folder_fails = true;
    h.log(base::Log_Level::Info, "early");
    EXPECT_FALSE(klf::init(h.ctx, nullptr, nullptr));
    EXPECT_EQ(h.ctx.thread, nullptr);
    EXPECT_TRUE(h.fake.files.empty());
    EXPECT_TRUE(h.ctx.early.empty());   // freed by fini
    // Logging after fini touches nothing that was freed.
    h.log(base::Log_Level::Info, "late");
    EXPECT_TRUE(h.ctx.early.empty());
    EXPECT_TRUE(h.ctx.entries.empty());
    klf::fini(h.ctx);
    EXPECT_TRUE(h.console.empty());   // no console, nothing shown

    // With a console the kept lines and the reason are shown before they go.
    Harness shown(midnight("2025-03-07"), klf::Hooks::Console::Plain);
    shown.fake.folder_fails = true;
    shown.log(base::Log_Level::Warning, "early", 7);
    EXPECT_FALSE(klf::init(shown.ctx, nullptr, nullptr));
    ASSERT_EQ(shown.console.size(), 2u);
    EXPECT_EQ(shown.console[0], "[WARN : /app:7] early\n");
    EXPECT_EQ(shown.console[1].rfind("[ERROR: /klf.cpp:", 0), 0u) << shown.console[1];
    EXPECT_NE(shown.console[1].find("] Could not create the log folder home://logs/\n"), std::string::npos);
    EXPECT_TRUE(shown.ctx.early.empty());
}

TEST(Writer, LinesAfterFiniAreDropped) {
    Harness h(midnight("2025-03-07"));
    ASSERT_TRUE(klf::init(h.ctx, nullptr, nullptr));
    klf::fini(h.ctx);
    h.log(base::Log_Level::Info, "too late");
    EXPECT_TRUE(h.ctx.entries.empty());
    EXPECT_TRUE(h.ctx.queue.empty());
    klf::fini(h.ctx);   // a second stop finds nothing to wait for
    EXPECT_EQ(messages(h.fake.contents("home://logs/2025-03-07.log")).size(), 1u);
}

TEST(Writer, ManyThreadsLogThroughTheImplicitContextWhileTheWriterHelpsThePool) {
    kts::Context pool;
    ASSERT_TRUE(kts::init(pool, 2));
    Harness h(midnight("2025-03-07"));
    base::Logger previous = base::set_context_logger(klf::logger(h.ctx));
    ASSERT_TRUE(klf::init(h.ctx, nullptr, &pool));

    constexpr int threads = 4, per_thread = 200;
    std::vector<std::thread> loggers;
    for (int t = 0; t < threads; ++t)
        loggers.emplace_back([t, &h] {
            base::set_context_logger(klf::logger(h.ctx));
            for (int i = 0; i < per_thread; ++i) log_info("t%d %d", t, i);
        });
    // Pool jobs run meanwhile; some may be taken by the writer while it waits.
    std::atomic<int> jobs{0};
    for (int i = 0; i < 50; ++i) kts::queue(pool, [](void* data, int64_t) { ++*static_cast<std::atomic<int>*>(data); }, &jobs);
    for (auto& t : loggers) t.join();
    klf::fini(h.ctx);
    base::set_context_logger(previous);
    kts::fini(pool);
    EXPECT_EQ(jobs.load(), 50);

    std::vector<int> next(threads, 0);
    int total = 0;
    for (const std::string& m : messages(h.fake.contents("home://logs/2025-03-07.log"))) {
        int t = -1, i = -1;
        if (std::sscanf(m.c_str(), "t%d %d", &t, &i) != 2) continue;
        ASSERT_TRUE(t >= 0 && t < threads) << m;
        EXPECT_EQ(i, next[size_t(t)]) << "lines of one thread keep their order";
        next[size_t(t)] = i + 1;
        ++total;
    }
    EXPECT_EQ(total, threads * per_thread);
}

namespace {

// Refuses the allocations whose (0-based) numbers are listed.
class Refusing_Allocator final : public std::pmr::memory_resource {
public:
    explicit Refusing_Allocator(std::set<int> refused) : refused_(std::move(refused)) {}
    int live = 0;

private:
    void* do_allocate(size_t bytes, size_t alignment) override {
        if (refused_.count(calls_++)) throw std::bad_alloc();
        ++live;
        return std::pmr::new_delete_resource()->allocate(bytes, alignment);
    }
    void do_deallocate(void* p, size_t bytes, size_t alignment) override {
        --live;
        std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
    std::set<int> refused_;
    int calls_ = 0;
};

}  // namespace

TEST(Writer, AllocationFailuresEmptyTheMessageOrDropTheLine) {
    Refusing_Allocator allocator({0, 3});   // the first message copy; the second entry
    Harness h(midnight("2025-03-07"));
    h.ctx.allocator.store(&allocator);
    h.log(base::Log_Level::Info, "message lost");   // copy refused, entry made
    h.log(base::Log_Level::Info, "line lost");      // copy made, entry refused
    EXPECT_EQ(h.early_messages(), (std::vector<std::string>{""}));
    EXPECT_EQ(allocator.live, 1);
    klf::fini(h.ctx);
    EXPECT_EQ(allocator.live, 0);
}
