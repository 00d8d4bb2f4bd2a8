#pragma once
// For the fuzz targets: the readers' messages about bad input are dropped,
// so that a run prints only what the fuzzer reports. Header only: the fuzz
// builds do not build the test library.
#include <string_view>

#include "base/log.h"

namespace cindrova_testing {

inline void drop_log_messages() {
    base::Logger quiet;
    quiet.procedure = [](void*, base::Log_Level, std::string_view, const base::Source_Location&) {};
    base::set_context_logger(quiet);
}

}  // namespace cindrova_testing
