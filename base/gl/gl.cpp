#include "base/gl/gl.h"

namespace gl {

#define GL_CORE(name, type) type name = nullptr;
#define GL_EXT(name, type) type name = nullptr;
#include "base/gl/gl_functions.inc"
#undef GL_CORE
#undef GL_EXT

namespace {
std::vector<std::string> g_missing;
bool g_loaded = false;
}  // namespace

bool load(Get_Proc_Address get_proc) {
    g_missing.clear();
#define GL_CORE(name, type)                         \
    name = reinterpret_cast<type>(get_proc(#name)); \
    if (!name) g_missing.emplace_back(#name);
#define GL_EXT(name, type) name = reinterpret_cast<type>(get_proc(#name));
#include "base/gl/gl_functions.inc"
#undef GL_CORE
#undef GL_EXT
    g_loaded = glGetString != nullptr;
    return g_missing.empty();
}

const std::vector<std::string>& missing_functions() { return g_missing; }
bool loaded() { return g_loaded; }

}  // namespace gl
