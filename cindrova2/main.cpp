// The Cindrova application: start-up, the services it owns, and shutdown in
// reverse order.
#include <cstdio>

#include "base/platform.h"

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    uint64_t start = base::monotonic_ns();
    std::printf("Cindrova starting in %s\n", base::executable_folder().c_str());
    std::printf("Shut down after %.3f ms\n", double(base::monotonic_ns() - start) / 1e6);
    return 0;
}
