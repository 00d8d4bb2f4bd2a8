// The time from process start to the first simulated frame: a headless
// context, the built-in default project, the whole program table compiled by
// the simulator's start-up, then one frame of set-up and step.
//   bench_startup [--serial] [32|64|96|128]
// --serial turns the driver's parallel shader compilation off before the
// program table is compiled. Run it with MESA_SHADER_CACHE_DISABLE=true for
// cold compiles (scripts/bench.sh does); otherwise Mesa's disk cache answers.
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "base/gl/gl.h"
#include "bench/bench_scene.h"

namespace {

// Seconds since boot at which this process started (clock-tick resolution,
// usually 10 ms); negative when /proc does not say.
double process_start_seconds() {
    std::ifstream in("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');   // the command name may hold spaces
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; i++)
        if (i == 22) return double(std::strtoull(field.c_str(), nullptr, 10)) / double(sysconf(_SC_CLK_TCK));
    return -1;
}

double boot_seconds() {
    timespec t{};
    clock_gettime(CLOCK_BOOTTIME, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    const double at_main = boot_seconds();
    const auto t_main = std::chrono::steady_clock::now();
    bool serial = false;
    int n = 32;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--serial") == 0) serial = true;
        else n = std::atoi(argv[i]);
    }
    if (n != 32 && n != 64 && n != 96 && n != 128) {
        std::fprintf(stderr, "usage: bench_startup [--serial] [32|64|96|128]\n");
        return 2;
    }
    auto since_main = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t_main).count();
    };

    if (!bench::open_gl()) return 1;
    const double t_gl = since_main();
    if (serial) gl::glMaxShaderCompilerThreadsARB = nullptr;   // the start-up then compiles one by one
    cindrova2::Project* project = bench::default_project_at(n);
    if (!project) return 1;
    const double t_project = since_main();
    auto ctx = bench::start_simulator(project);
    gl::glFinish();
    const double t_programs = since_main();
    bench::simulate_frame(project, ctx.get(), 0.0);
    gl::glFinish();
    const double t_frame = since_main();

    const double start = process_start_seconds();
    const char* cache = std::getenv("MESA_SHADER_CACHE_DISABLE");
    std::printf("shader compilation: %s; Mesa shader disk cache: %s\n", serial ? "serial" : "parallel (if offered)",
                cache && std::strcmp(cache, "true") == 0 ? "disabled" : "enabled (warm runs hit it)");
    if (start >= 0)
        std::printf("process start to main:               %9.1f ms (clock-tick resolution)\n",
                    (at_main - start) * 1e3);
    std::printf("main to GL context:                  %9.1f ms\n", t_gl);
    std::printf("  to default project (grid %3d^3):   %9.1f ms\n", n, t_project);
    std::printf("  to program table compiled:         %9.1f ms  (%.1f ms compiling)\n", t_programs,
                t_programs - t_project);
    std::printf("  to first simulated frame:          %9.1f ms  (%.1f ms the frame)\n", t_frame, t_frame - t_programs);
    if (start >= 0)
        std::printf("process start to first simulated frame: %.1f ms\n", (at_main - start) * 1e3 + t_frame);
    cindrova_simulator::release_simulator(*ctx);
    cindrova2::delete_project(project);
    return 0;
}
