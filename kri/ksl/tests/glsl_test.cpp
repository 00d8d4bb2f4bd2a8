#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kri/ksl/builtin_modules.h"
#include "kri/ksl/glsl.h"
#include "ksl_test_util.h"

namespace {

using ksl_test::joined;
using ksl_test::read_fixture;

ksl::Compiler& compiler() { return ksl_test::shared_compiler(); }

// The reference validator's path, empty when it is not installed.
std::string validator() {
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
std::string validate(const std::string& glsl, const char* stage) {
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

struct Program {
    const char* file;
    ksl::Program_Kind kind;
    const char* stage;
};

const Program corpus[] = {
    {"globals.ksl", ksl::Program_Kind::FRAGMENT, "frag"},     {"functions.ksl", ksl::Program_Kind::FRAGMENT, "frag"},
    {"expressions.ksl", ksl::Program_Kind::FRAGMENT, "frag"}, {"compute.ksl", ksl::Program_Kind::COMPUTE, "comp"},
    {"ui/kui_vs.ksl", ksl::Program_Kind::VERTEX, "vert"},     {"ui/kui_fs.ksl", ksl::Program_Kind::FRAGMENT, "frag"},
};

}  // namespace

TEST(KslGlsl, CorpusCompilesToValidGlsl) {
    for (const Program& p : corpus) {
        const std::string text = read_fixture(p.file);
        ASSERT_FALSE(text.empty()) << p.file;
        const ksl::Compile_Result r = ksl::compiler_compile(compiler(), p.kind, text, p.file);
        ASSERT_TRUE(r.ok) << p.file << "\n" << joined(r.messages);
        EXPECT_EQ(r.glsl.rfind("#version 460 core\n", 0), 0u) << p.file;
        EXPECT_EQ(r.glsl.find("kri_"), std::string::npos) << p.file;
        EXPECT_EQ(validate(r.glsl, p.stage), "") << p.file;
    }
}
