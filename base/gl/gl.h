#pragma once
// OpenGL entry points, loaded at run time from the context's provider
// (eglGetProcAddress or SDL_GL_GetProcAddress). Types and enums come from the
// Khronos core header; the pointers live in namespace gl under their GL names,
// so code says `gl::glDispatchCompute(...)` or opens the namespace locally.
#include <GL/glcorearb.h>

#include <string>
#include <vector>

namespace gl {

#define GL_CORE(name, type) extern type name;
#define GL_EXT(name, type) extern type name;
#include "base/gl/gl_functions.inc"
#undef GL_CORE
#undef GL_EXT

using Get_Proc_Address = void* (*)(const char* name);

// Resolves every entry point through get_proc. Answers false when a core entry
// point is missing; the missing names are kept for the log.
bool load(Get_Proc_Address get_proc);
const std::vector<std::string>& missing_functions();
// Whether the last load found a context's entry points (some may still be
// missing: a caller that needs more than the common ones checks them).
bool loaded();

}  // namespace gl
