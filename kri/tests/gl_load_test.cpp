// Start-up of the OpenGL back-end against a driver that lacks entry points:
// this executable answers eglGetProcAddress itself, passing every name on to
// the real one except those a test hides.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <EGL/egl.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/gl/gl.h"
#include "kri/kri.h"
#include "kri/tests/log_capture.h"
#include "testing/headless_gl.h"

namespace {

std::set<std::string> hidden;
std::vector<std::string> asked;

}  // namespace

extern "C" __eglMustCastToProperFunctionPointerType eglGetProcAddress(const char* name) {
    using Real = __eglMustCastToProperFunctionPointerType (*)(const char*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "eglGetProcAddress"));
    asked.emplace_back(name);
    if (hidden.count(name)) return nullptr;
    return real(name);
}

namespace {

using kri_test::Log_Capture;

struct Start {
    bool ok = false;
    std::vector<std::string> errors;
    std::vector<std::string> asked;
};

// Starts and stops the back-end with `missing` hidden from it.
Start start_without(const std::set<std::string>& missing, bool debug) {
    Start result;
    {
        Log_Capture log;
        hidden = missing;
        asked.clear();
        auto ctx = std::make_unique<kri::Context>();
        kri::Options options;
        options.leading = debug ? 1 : 0;
        result.ok = kri::init(*ctx, "kri-gl", options);
        result.asked = asked;
        if (result.ok) kri::fini(*ctx);
        hidden.clear();
        result.errors = log.at(base::Log_Level::Error);
    }
    gl::load(reinterpret_cast<gl::Get_Proc_Address>(&eglGetProcAddress));
    return result;
}

bool asked_for(const Start& start, const char* name) {
    for (const std::string& n : start.asked)
        if (n == name) return true;
    return false;
}

TEST(GL_Loading, OnlyTheBackEndsOwnEntryPointsDecideItsStart) {
    std::string why;
    if (!cindrova_testing::shared_gl(&why)) GTEST_SKIP() << why;
    struct Case {
        const char* missing;
        bool debug;
        bool starts;
    };
    const Case cases[] = {
        {"glPolygonOffsetClamp", false, true},  // in the program's table, not among the back-end's
        {"glSpecializeShader", true, true},    {"glObjectLabel", false, true},
        {"glObjectLabel", true, false},        {"glClipControl", true, false},
    };
    for (const Case& c : cases) {
        const Start start = start_without({c.missing}, c.debug);
        EXPECT_EQ(start.ok, c.starts) << c.missing << " debug " << c.debug;
        if (c.starts) {
            EXPECT_TRUE(start.errors.empty()) << c.missing << ": " << start.errors.front();
        } else {
            const std::vector<std::string> expected = {
                std::string("Could not find OpenGL procedure: '") + c.missing + "'", "Could not load OpenGL"};
            EXPECT_EQ(start.errors, expected) << c.missing;
        }
    }
    // A missing required entry point ends the start before any debug one is asked for.
    const Start without_clip = start_without({"glClipControl"}, true);
    EXPECT_FALSE(asked_for(without_clip, "glDebugMessageCallback"));
    EXPECT_FALSE(asked_for(without_clip, "glObjectLabel"));
}

}  // namespace
