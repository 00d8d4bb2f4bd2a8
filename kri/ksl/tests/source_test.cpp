#include <gtest/gtest.h>

#include <memory_resource>
#include <string>

#include "kri/ksl/reporter.h"
#include "kri/ksl/source.h"

namespace {

struct Normalise_Case {
    std::string input;
    bool borrowed;
    std::string expected;
};

TEST(KslSource, NormalisesLineEndingsAndContinuations) {
    const Normalise_Case cases[] = {
        {"", false, ""},
        {"\xEF\xBB\xBF", false, ""},
        {"\xEF\xBB\xBFx", true, "x"},
        {"a\r\nb\rc", false, "a\nb\rc"},
        {"x \\  \ny\nz", false, "x y\n\nz"},
        {"a\\", false, "a\\"},
        {"a\\  ", false, "a\\  "},
        {"a\\ b", false, "a\\ b"},
        {"a\\\nb", false, "ab\n"},
        {"a\r\nb\\\nc", true, "a\r\nb\\\nc"},
        {"a\\\r\nb\nc", false, "ab\n\nc"},
    };
    for (const Normalise_Case& c : cases) {
        std::pmr::monotonic_buffer_resource memory;
        const ksl::Source s = ksl::source_read_string(c.input, "n", c.borrowed, &memory);
        EXPECT_EQ(std::string(s.text), c.expected) << "input " << c.input;
        EXPECT_EQ(s.borrowed, c.borrowed);
        EXPECT_EQ(std::string(s.name), "n");
    }
}

TEST(KslSource, LineAndColumnOfOffsets) {
    const std::string text = "ab\ncd\n\nx";
    struct {
        int offset, line, column;
    } cases[] = {{0, 1, 1}, {1, 1, 2}, {3, 2, 1}, {4, 2, 2}, {6, 3, 1}, {7, 4, 1}, {-1, 1, 1}, {100, 4, 2}};
    for (const auto& c : cases) {
        const ksl::Line_Column lc = ksl::source_line_column(text, c.offset);
        EXPECT_EQ(lc.line, c.line) << c.offset;
        EXPECT_EQ(lc.column, c.column) << c.offset;
    }
}

TEST(KslReporter, FramesAcceptRejectAndPoison) {
    const ksl::Source source{"r", "one\ntwo", true};
    ksl::Reporter r;
    ksl::reporter_reset(r, &source);
    ksl::reporter_report_diagnostic(r, ksl::Diagnostic_Severity::ERROR, 4, "first %s", "x");
    ksl::reporter_push_frame(r);
    ksl::reporter_report_diagnostic(r, ksl::Diagnostic_Severity::ERROR, 0, "dropped %d", 1);
    ksl::reporter_report_diagnostic(r, ksl::Diagnostic_Severity::ERROR, 0, "dropped %d", 2);
    ksl::reporter_reject_frame(r);
    EXPECT_EQ(ksl::reporter_error_count(r), 1);
    ksl::reporter_push_frame(r);
    ksl::reporter_report_diagnostic(r, ksl::Diagnostic_Severity::ERROR, 1, "kept %c", 'a');
    ksl::reporter_report_diagnostic(r, ksl::Diagnostic_Severity::WARNING, 5, "kept %d", 2);
    ksl::reporter_report_diagnostic(r, ksl::Diagnostic_Severity::ERROR, 5, "Cannot convert 'f32' to '%s'", "<poison>");
    ksl::reporter_accept_frame(r);
    ASSERT_EQ(r.frames.size(), 1u);
    const auto& d = r.frames[0].diagnostics;
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].message, "first x");
    EXPECT_EQ(d[0].line, 2);
    EXPECT_EQ(d[0].column, 1);
    EXPECT_EQ(d[1].message, "kept a");
    EXPECT_EQ(d[1].column, 2);
    EXPECT_EQ(d[2].message, "kept 2");
    EXPECT_EQ(d[2].severity, ksl::Diagnostic_Severity::WARNING);
    EXPECT_EQ(ksl::reporter_error_count(r), 2);
    EXPECT_EQ(r.frames[0].counts[0], 1);
    // The base frame is never popped.
    ksl::reporter_accept_frame(r);
    ksl::reporter_reject_frame(r);
    EXPECT_EQ(r.frames.size(), 1u);
}

}  // namespace
