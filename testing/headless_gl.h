#pragma once
// A headless OpenGL 4.5 core context for tests: EGL on Mesa's surfaceless
// platform, no display, no window. GL entry points are loaded into gl::.
#include <string>

namespace cindrova_testing {

class Headless_GL {
public:
    Headless_GL() = default;
    ~Headless_GL();
    Headless_GL(const Headless_GL&) = delete;
    Headless_GL& operator=(const Headless_GL&) = delete;

    // Creates the context and makes it current on the calling thread.
    bool create(int major = 4, int minor = 5);
    void destroy();
    bool ok() const { return context_ != nullptr; }
    const std::string& error() const { return error_; }
    std::string renderer() const;   // GL_RENDERER, e.g. "llvmpipe (...)"

private:
    void* display_ = nullptr;
    void* context_ = nullptr;
    std::string error_;
};

// One context shared by every test of a process; created on first use.
// Answers nullptr (with the reason in *why) when no context can be made.
Headless_GL* shared_gl(std::string* why = nullptr);

}  // namespace cindrova_testing
