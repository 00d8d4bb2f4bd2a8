#pragma once
// The reference GLSL validator (glslangValidator, Debian's glslang-tools)
// over a generated text, for the tests of the GLSL the language writes.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace ksl_test {

// The reference validator's path, empty when it is not installed.
inline std::string validator() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = dir + "/glslangValidator";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// Runs the validator over a GLSL text of a stage ("vert", "frag", "comp");
// empty when it accepts the text, its report otherwise.
inline std::string validate(const std::string& glsl, const char* stage) {
    const std::string tool = validator();
    if (tool.empty()) return "glslangValidator is not on PATH (Debian package glslang-tools)";
    char dir[] = "/tmp/ksl-glsl-XXXXXX";
    if (!mkdtemp(dir)) return "could not make a temporary folder";
    const std::string file = std::string(dir) + "/program." + stage;
    std::ofstream(file, std::ios::binary) << glsl;
    const std::string report = std::string(dir) + "/report.txt";
    const std::string command = "'" + tool + "' '" + file + "' > '" + report + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(report);
    std::stringstream s;
    s << in.rdbuf();
    std::remove(file.c_str());
    std::remove(report.c_str());
    rmdir(dir);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : s.str() + "\n" + glsl;
}

}  // namespace ksl_test
