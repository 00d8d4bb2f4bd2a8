// Prints how long the OBJ reader takes for files of many one-triangle
// objects (1,000 and 100,000 by default, or the counts given), so that the
// time per object can be compared: it should stay the same as files grow.
//   bench_obj_import [objects...]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kam/format_obj.h"

namespace {

std::string objects_file(long count) {
    std::string text;
    text.reserve(size_t(count) * 48);
    for (long i = 0; i < count; ++i) {
        const std::string x = std::to_string(i % 1000), y = std::to_string(i / 1000);
        text += "o object" + std::to_string(i) + "\n";
        text += "v " + x + " " + y + " 0\nv " + x + ".5 " + y + " 0\nv " + x + " " + y + ".5 0\n";
        text += "f -3 -2 -1\n";
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<long> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::strtol(argv[i], nullptr, 10));
    if (counts.empty()) counts = {1000, 100000};
    for (long count : counts) {
        const std::string text = objects_file(count);
        double best = 1e30;
        for (int run = 0; run < 3; ++run) {
            const auto start = std::chrono::steady_clock::now();
            kam::Obj_Result r = kam::obj_read_text(text.data(), text.size());
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (!r.ok) {
                std::fprintf(stderr, "the file of %ld objects was refused: %s\n", count, r.error.c_str());
                return 1;
            }
            kam::obj_free(r.scene);
            if (seconds < best) best = seconds;
        }
        std::printf("OBJ of %ld objects (%.1f MB): read in %.3f s, %.2f us an object\n", count,
                    double(text.size()) / 1e6, best, best * 1e6 / double(count));
    }
    return 0;
}
