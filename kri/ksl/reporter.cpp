#include "kri/ksl/reporter.h"

#include <cstdarg>
#include <cstdio>

namespace ksl {

void reporter_reset(Reporter& reporter, const Source* source) {
    reporter.frames.clear();
    reporter.source = source;
    reporter_push_frame(reporter);
}

void reporter_push_frame(Reporter& reporter) {
    Reporter_Frame frame;
    frame.reporter = &reporter;
    reporter.frames.push_back(std::move(frame));
}

void reporter_report_diagnostic(Reporter& reporter, Diagnostic_Severity severity, int32_t offset, const char* format,
                                ...) {
    char stack[512];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(stack, sizeof stack, format, args);
    va_end(args);
    std::string message;
    if (n >= 0 && static_cast<size_t>(n) < sizeof stack) {
        message.assign(stack, static_cast<size_t>(n));
    } else if (n > 0) {
        message.resize(static_cast<size_t>(n));
        std::vsnprintf(message.data(), message.size() + 1, format, again);
    }
    va_end(again);
    if (message.find("<poison>") != std::string::npos) return;
    if (reporter.frames.empty()) reporter_push_frame(reporter);
    const Line_Column lc = source_line_column(reporter.source ? reporter.source->text : std::string_view{}, offset);
    Reporter_Frame& frame = reporter.frames.back();
    frame.diagnostics.push_back({severity, std::move(message), lc.line, lc.column});
    frame.counts[static_cast<size_t>(severity)] += 1;
}

void reporter_accept_frame(Reporter& reporter) {
    if (reporter.frames.size() < 2) return;
    Reporter_Frame current = std::move(reporter.frames.back());
    reporter.frames.pop_back();
    Reporter_Frame& parent = reporter.frames.back();
    for (size_t i = 0; i < 3; ++i) parent.counts[i] += current.counts[i];
    for (Diagnostic& d : current.diagnostics) parent.diagnostics.push_back(std::move(d));
}

void reporter_reject_frame(Reporter& reporter) {
    if (reporter.frames.size() < 2) return;
    reporter_frame_fini(reporter.frames.back());
    reporter.frames.pop_back();
}

void reporter_frame_fini(Reporter_Frame& frame) {
    frame.diagnostics.clear();
    frame.diagnostics.shrink_to_fit();
}

int reporter_error_count(const Reporter& reporter) {
    if (reporter.frames.empty()) return 0;
    return reporter.frames.front().counts[static_cast<size_t>(Diagnostic_Severity::ERROR)];
}

}  // namespace ksl
