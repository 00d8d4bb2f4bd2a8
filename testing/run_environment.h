#pragma once
// What the run of the tests tells the tests through their environment. A
// plain run sets nothing; the sanitizer run (scripts/test-asan.sh) sets both.
//   CINDROVA_TEST_TIME_SCALE=N   the programs under test take up to N times
//                                as long as in a plain optimised build: the
//                                tests that guard a run of the application
//                                against a hang stretch their limits by N.
//   CINDROVA_TEST_SHORT_RUNS=1   the long GPU runs that have a short form
//                                (the default project's 300-frame burn) step
//                                it, keeping the checks that still hold for it.
#include <cstdlib>
#include <cstring>

namespace cindrova_testing {

// At least 1; anything unreadable counts as 1.
inline double test_time_scale() {
    const char* text = std::getenv("CINDROVA_TEST_TIME_SCALE");
    if (!text) return 1.0;
    char* end = nullptr;
    const double scale = std::strtod(text, &end);
    return end != text && scale > 1.0 && scale < 100.0 ? scale : 1.0;
}

inline bool short_runs() {
    const char* text = std::getenv("CINDROVA_TEST_SHORT_RUNS");
    return text && std::strcmp(text, "1") == 0;
}

}  // namespace cindrova_testing
