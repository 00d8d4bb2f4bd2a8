#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log.h"

TEST(Log, DurationFormat) {
    struct Case { int64_t ns; const char* text; };
    const Case cases[] = {
        {0, "0s"}, {42, "42ns"}, {1500, "1.5\xC2\xB5s"}, {2250000, "2.25ms"}, {1000000000, "1s"},
        {1500000000, "1.5s"}, {3723500000000, "1h2m3.5s"}, {-2000, "-2\xC2\xB5s"}, {60000000000, "1m0s"},
    };
    for (const Case& c : cases) EXPECT_EQ(base::format_duration(c.ns), c.text) << c.ns;
}

TEST(Log, LevelsFilterAndLabels) {
    struct Seen { base::Log_Level level; std::string message; std::string file; };
    std::vector<Seen> seen;
    base::Logger logger;
    logger.data = &seen;
    logger.lowest_level = base::Log_Level::Info;
    logger.procedure = [](void* data, base::Log_Level level, std::string_view message, const base::Source_Location& where) {
        static_cast<std::vector<Seen>*>(data)->push_back({level, std::string(message), std::string(base::short_path(where.file))});
    };
    base::Logger previous = base::set_context_logger(logger);
    log_debug("hidden %d", 1);
    log_info("shown %d", 2);
    log_error("%s", "bad");
    base::set_context_logger(previous);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, "shown 2");
    EXPECT_EQ(seen[0].file, "log_test.cpp");
    EXPECT_EQ(seen[1].level, base::Log_Level::Error);

    EXPECT_STREQ(base::level_label(base::Log_Level::Debug), "DEBUG: ");
    EXPECT_STREQ(base::level_label(base::Log_Level::Info), "INFO : ");
    EXPECT_STREQ(base::level_label(base::Log_Level::Warning), "WARN : ");
    EXPECT_STREQ(base::level_label(base::Log_Level::Error), "ERROR: ");
    EXPECT_STREQ(base::level_label(base::Log_Level::Fatal), "FATAL: ");
}
