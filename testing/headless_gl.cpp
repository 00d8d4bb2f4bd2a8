#include "testing/headless_gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdlib>
#include <cstring>

#include "base/gl/gl.h"

namespace cindrova_testing {

namespace {

void* egl_proc(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

}  // namespace

Headless_GL::~Headless_GL() { destroy(); }

bool Headless_GL::create(int major, int minor) {
    // Programs written for GLSL 4.60 compile on llvmpipe with these overrides.
    setenv("MESA_GL_VERSION_OVERRIDE", "4.6", 0);
    setenv("MESA_GLSL_VERSION_OVERRIDE", "460", 0);

    auto get_platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display = EGL_NO_DISPLAY;
    if (get_platform_display) display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        error_ = "no EGL surfaceless display";
        return false;
    }
    EGLint egl_major = 0, egl_minor = 0;
    if (!eglInitialize(display, &egl_major, &egl_minor)) {
        error_ = "eglInitialize failed";
        return false;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error_ = "eglBindAPI(EGL_OPENGL_API) failed";
        eglTerminate(display);
        return false;
    }
    const EGLint config_attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, config_attributes, &config, 1, &count) || count == 0) config = nullptr;
    const EGLint context_attributes[] = {EGL_CONTEXT_MAJOR_VERSION, major,
                                         EGL_CONTEXT_MINOR_VERSION, minor,
                                         EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                         EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attributes);
    if (context == EGL_NO_CONTEXT) {
        error_ = "eglCreateContext failed for OpenGL core " + std::to_string(major) + "." + std::to_string(minor);
        eglTerminate(display);
        return false;
    }
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        error_ = "eglMakeCurrent without a surface failed";
        eglDestroyContext(display, context);
        eglTerminate(display);
        return false;
    }
    display_ = display;
    context_ = context;
    if (!gl::load(egl_proc)) {
        // Keep the context: a few 4.6 entry points may be absent and tests decide.
        error_ = "missing GL entry points: " + std::to_string(gl::missing_functions().size());
    }
    return true;
}

void Headless_GL::destroy() {
    if (context_) {
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
        eglTerminate(display_);
    }
    context_ = nullptr;
    display_ = nullptr;
}

std::string Headless_GL::renderer() const {
    if (!context_ || !gl::glGetString) return {};
    const GLubyte* text = gl::glGetString(GL_RENDERER);
    return text ? reinterpret_cast<const char*>(text) : "";
}

Headless_GL* shared_gl(std::string* why) {
    static Headless_GL* instance = [] {
        auto* gl_context = new Headless_GL();   // lives for the process
        gl_context->create();
        return gl_context;
    }();
    if (!instance->ok()) {
        if (why) *why = instance->error();
        return nullptr;
    }
    return instance;
}

}  // namespace cindrova_testing
