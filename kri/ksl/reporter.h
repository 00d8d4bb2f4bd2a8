#pragma once
// The diagnostics sink of one compile: a stack of frames so that a
// speculative parse can keep or drop what it reported.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kri/ksl/source.h"

namespace ksl {

enum class Diagnostic_Severity : int64_t { WARNING = 0, ERROR = 1, SUGGESTION = 2 };

struct Diagnostic {
    Diagnostic_Severity severity = Diagnostic_Severity::ERROR;
    std::string message;
    int line = 1;
    int column = 1;
};

struct Reporter;

struct Reporter_Frame {
    Reporter* reporter = nullptr;
    std::array<int, 3> counts{};
    std::vector<Diagnostic> diagnostics;
};

struct Reporter {
    std::vector<Reporter_Frame> frames;
    const Source* source = nullptr;
};

// Empties the frames, points at the source and pushes the base frame.
void reporter_reset(Reporter& reporter, const Source* source);
void reporter_push_frame(Reporter& reporter);
// printf-style (%s, %d, %c). A message naming "<poison>" is dropped.
void reporter_report_diagnostic(Reporter& reporter, Diagnostic_Severity severity, int32_t offset, const char* format,
                                ...) __attribute__((format(printf, 4, 5)));
void reporter_accept_frame(Reporter& reporter);
void reporter_reject_frame(Reporter& reporter);
void reporter_frame_fini(Reporter_Frame& frame);
// Errors in the base frame.
int reporter_error_count(const Reporter& reporter);

}  // namespace ksl
