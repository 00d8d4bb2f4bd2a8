#include "cindrova2/simulator/panic.h"

#include <cstdio>
#include <cstdlib>

#include "base/log.h"

namespace cindrova_simulator {

void panic(const char* message) {
    log_fatal("panic: %s", message);
    std::fflush(stdout);
    std::fflush(stderr);
    std::abort();
}

}  // namespace cindrova_simulator
