#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kri/ksl/tests/ksl_test_util.h"

namespace {

std::string read_fixture(const std::string& name) {
    std::ifstream in(std::string(CINDROVA_TEST_DATA) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string joined(const std::vector<std::string>& messages) {
    std::string out;
    for (const std::string& m : messages) out += m + "\n";
    return out;
}

TEST(KslParser, CorpusParsesWithoutDiagnostics) {
    const struct {
        const char* file;
        ksl::Program_Kind kind;
        size_t elements;
    } corpus[] = {
        {"globals.ksl", ksl::Program_Kind::FRAGMENT, 25},
        {"functions.ksl", ksl::Program_Kind::FRAGMENT, 11},
        {"expressions.ksl", ksl::Program_Kind::FRAGMENT, 11},
        {"compute.ksl", ksl::Program_Kind::COMPUTE, 5},
    };
    for (const auto& c : corpus) {
        const std::string text = read_fixture(c.file);
        ASSERT_FALSE(text.empty()) << c.file;
        ksl_test::Parse p(text, c.kind);
        EXPECT_TRUE(p.ok) << c.file;
        EXPECT_EQ(joined(p.messages()), "") << c.file;
        EXPECT_EQ(p.parser.elements.size(), c.elements) << c.file;
    }
}

}  // namespace
