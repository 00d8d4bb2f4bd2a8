// The OpenGL back-end "kri-gl": start-up on the window's (or the current)
// OpenGL context, shutdown, presentation with frame pacing, the per-update
// step and the driver's debug messages.
#include <EGL/egl.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <new>

#include "base/gl/gl.h"
#include "base/log.h"
#include "kio/kind.h"
#include "kio/kio.h"
#include "kri/backend_gl_internal.h"

namespace kri {

using namespace gl;

namespace {

// What this back-end calls, checked one by one at start-up.
const char* const required_procedures[] = {"glGetIntegerv",
                                           "glGetString",
                                           "glGetStringi",
                                           "glPixelStorei",
                                           "glHint",
                                           "glViewportIndexedf",
                                           "glViewportArrayv",
                                           "glScissor",
                                           "glEnable",
                                           "glEnablei",
                                           "glDisable",
                                           "glDisablei",
                                           "glColorMaski",
                                           "glBlendFuncSeparatei",
                                           "glBlendEquationSeparatei",
                                           "glDepthMask",
                                           "glDepthFunc",
                                           "glDepthRangef",
                                           "glFrontFace",
                                           "glCullFace",
                                           "glStencilMaskSeparate",
                                           "glStencilOpSeparate",
                                           "glStencilFuncSeparate",
                                           "glCreateTextures",
                                           "glDeleteTextures",
                                           "glGenTextures",
                                           "glCreateBuffers",
                                           "glDeleteBuffers",
                                           "glTextureView",
                                           "glTextureStorage1D",
                                           "glTextureStorage2D",
                                           "glTextureStorage3D",
                                           "glTextureSubImage1D",
                                           "glTextureSubImage2D",
                                           "glTextureSubImage3D",
                                           "glTextureParameteri",
                                           "glBindTextures",
                                           "glBindTextureUnit",
                                           "glBindImageTexture",
                                           "glClearTexImage",
                                           "glClearTexSubImage",
                                           "glGetTextureImage",
                                           "glGetTextureSubImage",
                                           "glGenerateTextureMipmap",
                                           "glCopyImageSubData",
                                           "glNamedBufferStorage",
                                           "glNamedBufferSubData",
                                           "glBindBuffer",
                                           "glBindBufferRange",
                                           "glClearNamedBufferData",
                                           "glClearNamedBufferSubData",
                                           "glGetNamedBufferSubData",
                                           "glMapNamedBuffer",
                                           "glMapNamedBufferRange",
                                           "glUnmapNamedBuffer",
                                           "glCopyNamedBufferSubData",
                                           "glCreateFramebuffers",
                                           "glDeleteFramebuffers",
                                           "glNamedFramebufferTexture",
                                           "glNamedFramebufferTextureLayer",
                                           "glNamedFramebufferDrawBuffer",
                                           "glNamedFramebufferDrawBuffers",
                                           "glNamedFramebufferReadBuffer",
                                           "glNamedFramebufferParameteri",
                                           "glClearNamedFramebufferfv",
                                           "glClearNamedFramebufferiv",
                                           "glClearNamedFramebufferfi",
                                           "glBindFramebuffer",
                                           "glReadPixels",
                                           "glBlitNamedFramebuffer",
                                           "glGetProgramiv",
                                           "glGetProgramInfoLog",
                                           "glCreateProgram",
                                           "glDeleteProgram",
                                           "glLinkProgram",
                                           "glAttachShader",
                                           "glDetachShader",
                                           "glUseProgram",
                                           "glGetShaderiv",
                                           "glGetShaderInfoLog",
                                           "glCreateShader",
                                           "glDeleteShader",
                                           "glShaderSource",
                                           "glCompileShader",
                                           "glProgramUniform1fv",
                                           "glProgramUniform2fv",
                                           "glProgramUniform3fv",
                                           "glProgramUniform4fv",
                                           "glProgramUniform1iv",
                                           "glProgramUniform2iv",
                                           "glProgramUniform3iv",
                                           "glProgramUniform4iv",
                                           "glProgramUniform1uiv",
                                           "glProgramUniform2uiv",
                                           "glProgramUniform3uiv",
                                           "glProgramUniform4uiv",
                                           "glProgramUniformMatrix2fv",
                                           "glProgramUniformMatrix3fv",
                                           "glProgramUniformMatrix4fv",
                                           "glProgramUniformMatrix2x3fv",
                                           "glProgramUniformMatrix3x2fv",
                                           "glProgramUniformMatrix2x4fv",
                                           "glProgramUniformMatrix4x2fv",
                                           "glProgramUniformMatrix3x4fv",
                                           "glProgramUniformMatrix4x3fv",
                                           "glProgramParameteri",
                                           "glGetProgramBinary",
                                           "glProgramBinary",
                                           "glGetUniformLocation",
                                           "glCreateVertexArrays",
                                           "glDeleteVertexArrays",
                                           "glVertexArrayVertexBuffer",
                                           "glVertexArrayElementBuffer",
                                           "glEnableVertexArrayAttrib",
                                           "glVertexArrayAttribFormat",
                                           "glVertexArrayAttribBinding",
                                           "glVertexArrayBindingDivisor",
                                           "glBindVertexArray",
                                           "glDispatchCompute",
                                           "glDispatchComputeIndirect",
                                           "glDrawArrays",
                                           "glDrawElements",
                                           "glDrawElementsBaseVertex",
                                           "glDrawArraysInstanced",
                                           "glDrawElementsInstanced",
                                           "glDrawElementsInstancedBaseVertex",
                                           "glDrawArraysInstancedBaseInstance",
                                           "glDrawElementsInstancedBaseInstance",
                                           "glDrawElementsInstancedBaseVertexBaseInstance",
                                           "glDrawArraysIndirect",
                                           "glDrawElementsIndirect",
                                           "glCreateQueries",
                                           "glDeleteQueries",
                                           "glGetQueryObjectuiv",
                                           "glGetQueryObjectui64v",
                                           "glQueryCounter",
                                           "glMemoryBarrier",
                                           "glFinish",
                                           "glCreateSamplers",
                                           "glDeleteSamplers",
                                           "glSamplerParameteri",
                                           "glSamplerParameterf",
                                           "glSamplerParameterfv",
                                           "glBindSampler",
                                           "glBindSamplers",
                                           "glFenceSync",
                                           "glDeleteSync",
                                           "glClientWaitSync",
                                           "glWaitSync",
                                           "glClipControl"};
static_assert(sizeof(required_procedures) / sizeof(required_procedures[0]) == 150);

const char* const debug_procedures[] = {"glDebugMessageCallback", "glDebugMessageControl", "glPushDebugGroup",
                                        "glPopDebugGroup", "glObjectLabel"};

Get_Proc_Address chosen_proc = nullptr;

void* sdl_proc(const char* name) { return SDL_GL_GetProcAddress(name); }
void* egl_proc(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

bool link(const char* name) {
    if (chosen_proc(name)) return true;
    log_error("Could not find OpenGL procedure: '%s'", name);
    return false;
}

std::string gl_text(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// `user` is the driver's shading-language version: a 4.50 driver refuses
// every shader that asks for 4.60, whatever its extensions.
bool extension_compiles(void* user, const char* extension) {
    const int version = *static_cast<const int*>(user);
    const std::string text =
        base::format("#version %d core\n#extension %s : require\nlayout (local_size_x = 1) in;\nvoid main() {}\n",
                     version, extension);
    const char* source = text.c_str();
    const GLint length = (GLint)text.size();
    const GLuint shader = glCreateShader(GL_COMPUTE_SHADER);
    glShaderSource(shader, 1, &source, &length);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        glDeleteShader(shader);
        return false;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    glDetachShader(program, shader);
    glDeleteProgram(program);
    glDeleteShader(shader);
    return linked == GL_TRUE;
}

const char* const padded_kind_names[] = {
    "INITIALIZE       ", "DESTROY          ", "UPLOAD           ", "DOWNLOAD         ", "DEBUG            ",
    "PROFILE          ", "CAPTURE          ", "DISPATCH         ", "DISPATCH INDIRECT", "DRAW             ",
    "DRAW INDIRECT    ", "BLIT             ", "CLEAR            ", "RECORD           ", "REPLAY           ",
    "BELT             ", "RECONFIGURE      ", "GENERATE MIPMAPS "};

base::Logger callback_logger;

void debug_message_callback(GLenum, GLenum type, GLuint, GLenum, GLsizei, const GLchar* message, const void* user) {
    auto& gl = *static_cast<GL_Backend*>(const_cast<void*>(user));
    if (gl.failed.load()) return;
    // The driver may call from a thread of its own.
    const base::Logger previous = base::set_context_logger(callback_logger);
    bool dump = false;
    if (type == GL_DEBUG_TYPE_ERROR) {
        log_error("%s", message);
        dump = true;
    } else {
        log_warn("%s", message);
        dump = type == GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR;
    }
    if (dump) {
        log_info("Most recent commands leading up to error:");
        {
            std::lock_guard<std::mutex> guard(gl.history_lock);
            for (auto entry = gl.history.rbegin(); entry != gl.history.rend(); ++entry) {
                if (entry->kind == Command_Kind::Debug || entry->kind == Command_Kind::Profile) continue;
                const std::string_view file = entry->label.file_view();
                log_info("\t%s from %.*s:%d:%d", padded_kind_names[std::min<int>((int)entry->kind, 17)],
                         (int)file.size(), file.data(), entry->label.line, entry->label.column);
            }
        }
        gl.failed.exchange(1);
    }
    base::set_context_logger(previous);
}

void apply_default_state(GL_Backend& gl, int width, int height) {
    glViewportIndexedf(0, 0, 0, (GLfloat)width, (GLfloat)height);
    (void)gl;
}

void release(GL_Backend& gl) {
    if (gl.initialised) {
        if (gl.empty_framebuffer) glDeleteFramebuffers(1, &gl.empty_framebuffer);
        if (gl.swap_texture) glDeleteTextures(1, &gl.swap_texture);
        if (gl.swap_framebuffer) glDeleteFramebuffers(1, &gl.swap_framebuffer);
        for (GLsync& fence : gl.frame_fences)
            if (fence) glDeleteSync(fence);
        if (gl.compiler_started) stage_compiler_fini(gl.defines);
        gl.compiler_started = false;
        for (Pending_Program& p : gl.pending_programs)
            for (Pending_Shader& s : p.shaders)
                if (s.gl_shader) glDeleteShader(s.gl_shader);
        for (Pending_Download& d : gl.pending_downloads) glDeleteBuffers(1, &d.buffer);
        glBindVertexArray(0);
        gl.sampler_cache.clear(gl);
        gl.vertex_array_cache.clear(gl);
        glUseProgram(0);
        glBindFramebuffer(GL_FRAMEBUFFER, gl.window_framebuffer);
        for (const Staging_Fence& fence : gl.staging_fences) glDeleteSync(fence.sync);
        for (Heap_Record* heap : gl.heaps)
            for (Barrier_List& list : gl_part(*heap).barriers) list.ranges.release();
        // The context may outlive the back-end: leave it as others expect it.
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
        glPixelStorei(GL_PACK_IMAGE_HEIGHT, 0);
        if (gl.debug) {
            glDisable(GL_DEBUG_OUTPUT);
            glDebugMessageCallback(nullptr, nullptr);
        }
    }
    if (gl.sdl_context) SDL_GL_DeleteContext(gl.sdl_context);
    if (gl.cache_mount && gl.files) kio::unmount(gl.files, gl.cache_mount);
    gl.~GL_Backend();
}

bool gl_init(void* data, const Options& options, Context& ctx) {
    auto& gl = *new (data) GL_Backend;
    gl.context = &ctx;
    callback_logger = base::context_logger();
    gl.window = options.window;
    gl.files = options.files;
    // Zink, when a build of it lies beside the program.
    if (gl.files) {
        kio::List_Result list = kio::list(gl.files, "sys://zink");
        if (list.ok)
            for (const kio::Ent& entry : list.ents)
                if (entry.kind == kio::Ent_Kind::FILE && entry.name.size() >= 12 &&
                    entry.name.compare(0, 12, "opengl32.dll") == 0) {
                    const std::string path = base::format("./%s/%s", "zink", entry.name.c_str());
                    SDL_GL_UnloadLibrary();
                    if (SDL_GL_LoadLibrary(path.c_str()) != 0) {
                        log_error("Could not initialize Zink: %s", SDL_GetError());
                        SDL_GL_LoadLibrary(nullptr);
                    }
                    break;
                }
    }
    // The context: the one current on this thread, else one for the window.
    if (SDL_GL_GetCurrentContext()) {
        chosen_proc = sdl_proc;
    } else if (eglGetCurrentContext() != EGL_NO_CONTEXT) {
        chosen_proc = egl_proc;
    } else {
        gl.sdl_context = gl.window ? SDL_GL_CreateContext(gl.window) : nullptr;
        if (!gl.sdl_context) {
            log_error("Could not initialize OpenGL: %s", gl.window ? SDL_GetError() : "no window");
            release(gl);
            return false;
        }
        chosen_proc = sdl_proc;
    }
    for (const char* name : required_procedures)
        if (!link(name)) {
            log_error("Could not load OpenGL");
            release(gl);
            return false;
        }
    // The leading word of the options asks for GL debug output.
    const bool want_debug = options.leading != 0;
    if (want_debug)
        for (const char* name : debug_procedures)
            if (!link(name)) {
                log_error("Could not load OpenGL");
                release(gl);
                return false;
            }
    // Fills the program-wide table the calls go through. The procedures linked above are all this back-end
    // needs; what else the table lacks concerns the program's other OpenGL code, which checks its own.
    gl::load(chosen_proc);
    gl.initialised = true;
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    glEnable(GL_PROGRAM_POINT_SIZE);
    glEnable(GL_FRAMEBUFFER_SRGB);
    gl.framebuffer_srgb = true;
    // The device.
    gl.vendor_text = gl_text(GL_VENDOR);
    gl.renderer_text = gl_text(GL_RENDERER);
    gl.version_text = gl_text(GL_VERSION);
    log_info("VENDOR: %s", gl.vendor_text.c_str());
    log_info("RENDERER: %s", gl.renderer_text.c_str());
    log_info("VERSION: %s", gl.version_text.c_str());
    gl.device.vendor = detect_vendor(gl.vendor_text);
    gl.device.model = parse_model(gl.device.vendor, gl.renderer_text);
    gl.device.software = software_renderer(gl.renderer_text);
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    gl.api = Backend_Api{"OpenGL", major, minor};
    gl.device.driver = parse_driver(gl.version_text);
    gl.device.has_driver = gl.device.driver.length > 0;
    if (gl.device.has_driver && gl.device.driver.digits[0] == 565)
        log_warn(
            "The NVIDIA R%d driver has a known syncronization bug. We're applying a workaround which may affect "
            "performance. Consider updating your graphics driver.",
            (int)gl.device.driver.digits[0]);
    // Extensions, debuggers and what the shaders may use.
    Extension_Set extensions;
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const GLubyte* name = glGetStringi(GL_EXTENSIONS, (GLuint)i);
        extensions.insert(name ? reinterpret_cast<const char*>(name) : "");
    }
    gl.debugger = detect_debugger(extensions, std::getenv("NVTX_INJECTION64_PATH") || std::getenv("NSIGHT_LAUNCHED"));
    if (gl.debugger != GL_Debugger::NONE) log_info("Running inside %s", debugger_name(gl.debugger));
    const int glsl_version = glsl_version_of(gl_text(GL_SHADING_LANGUAGE_VERSION));
    if (glsl_version) gl.glsl_version = glsl_version;
    probe_capabilities(gl.capabilities, gl.debugger, gl.device.vendor, gl.device.model, extensions, extension_compiles,
                       &gl.glsl_version);
    glCreateFramebuffers(1, &gl.empty_framebuffer);
    int width = 0, height = 0;
    if (gl.window) SDL_GetWindowSize(gl.window, &width, &height);
    GLint framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    gl.window_framebuffer = (GLuint)framebuffer;
    gl.draw_framebuffer = gl.read_framebuffer = gl.window_framebuffer;
    swap_target_resize(gl, width, height);
    apply_default_state(gl, width, height);
    // Nothing is known of the context's pixel-store state: every value is sent once.
    gl.unpack_row_length = gl.unpack_image_height = gl.pack_row_length = gl.pack_image_height = -1;
    set_unpack_layout(gl, 0, 0);
    set_pack_layout(gl, 0, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    if (option_int(options.options, "PARALLEL_SHADER_COMPILE", 1) != 0 &&
        extensions.count("GL_ARB_parallel_shader_compile")) {
        auto max_threads =
            reinterpret_cast<PFNGLMAXSHADERCOMPILERTHREADSARBPROC>(chosen_proc("glMaxShaderCompilerThreadsARB"));
        if (max_threads) {
            max_threads(0xFFFFFFFFu);
            log_info("Using GL_ARB_parallel_shader_compile");
            gl.parallel_compile = true;
        } else {
            log_error("Could not find OpenGL procedure: '%s'", "glMaxShaderCompilerThreadsARB");
        }
    }
    if (extensions.count("GL_NV_shader_thread_group")) {
        log_info("Using GL_NV_shader_thread_group");
        GLint value = 0;
        glGetIntegerv(0x9339 /* GL_WARP_SIZE_NV */, &value);
        gl.subgroup_size = value;
        glGetIntegerv(0x933A /* GL_WARPS_PER_SM_NV */, &value);
        gl.subgroups_per_multiprocessor = value;
        glGetIntegerv(0x933B /* GL_SM_COUNT_NV */, &value);
        gl.multiprocessor_count = value;
    } else if (extensions.count("GL_KHR_shader_subgroup")) {
        log_info("Using GL_KHR_shader_subgroup");
        GLint value = 0;
        glGetIntegerv(0x9532 /* GL_SUBGROUP_SIZE_KHR */, &value);
        gl.subgroup_size = value;
        gl.subgroups_per_multiprocessor = 1;
        gl.multiprocessor_count = 48;
    } else {
        static const int64_t sizes[] = {48, 32, 64, 128, 48};
        gl.subgroup_size = sizes[std::min<int>((int)gl.device.vendor, 4)];
        gl.subgroups_per_multiprocessor = 1;
        gl.multiprocessor_count = 48;
    }
    if (want_debug) {
        gl.frame_terminator = find_frame_terminator(extensions, chosen_proc);
        glEnable(GL_DEBUG_OUTPUT);
        glDebugMessageCallback(debug_message_callback, &gl);
        for (GLenum source : {GL_DEBUG_SOURCE_THIRD_PARTY, GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_SOURCE_OTHER,
                              GL_DEBUG_SOURCE_SHADER_COMPILER})
            glDebugMessageControl(source, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
        glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DEBUG_SEVERITY_NOTIFICATION, 0, nullptr, GL_FALSE);
        glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_PUSH_GROUP, GL_DONT_CARE, 0, nullptr, GL_FALSE);
        glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_POP_GROUP, GL_DONT_CARE, 0, nullptr, GL_FALSE);
        gl.debug = true;
    }
    gl.failed.store(0);
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    if (formats > 0 && option_int(options.options, "USE_BINARY_PROGRAMS", 1) != 0 && gl.debugger == GL_Debugger::NONE) {
        gl.binary_formats.resize((size_t)formats);
        glGetIntegerv(GL_PROGRAM_BINARY_FORMATS, gl.binary_formats.data());
    }
    gl.shared_context = option_int(options.options, "SHARED_CONTEXT", 0) != 0;
    gl.sampler_cache_size = std::clamp<uint64_t>(option_int(options.options, "SAMPLER_CACHE_SIZE", 16), 16, 64);
    gl.vertex_array_cache_size =
        std::clamp<uint64_t>(option_int(options.options, "VERTEX_ARRAY_CACHE_SIZE", 16), 1, 64);
    gl.sampler_cache.capacity = gl.sampler_cache_size;
    gl.sampler_cache.evict = [](GL_Backend& g, GLuint sampler) {
        for (GLuint& unit : g.sampler_units)
            if (unit == sampler) unit = 0;
        glDeleteSamplers(1, &sampler);
    };
    gl.vertex_array_cache.capacity = gl.vertex_array_cache_size;
    gl.vertex_array_cache.evict = [](GL_Backend& g, GLuint vertex_array) {
        if (g.current_vertex_array == vertex_array) {
            glBindVertexArray(0);
            g.current_vertex_array = 0;
        }
        glDeleteVertexArrays(1, &vertex_array);
    };
    log_info("Using SAMPLER_CACHE_SIZE = %d", (int)gl.sampler_cache_size);
    log_info("Using VERTEX_ARRAY_CACHE_SIZE = %d", (int)gl.vertex_array_cache_size);
    gl.recorder_pbos = (uint64_t)std::clamp<int64_t>((int64_t)option_int(options.options, "RECORDER_PBOS", 3), 2, 8);
    gl.replayer_pbos = (uint64_t)std::clamp<int64_t>((int64_t)option_int(options.options, "REPLAYER_PBOS", 3), 2, 8);
    if (gl.files) {
        const kio::Mount_Operations* zip = kio::find_mount_kind("zip");
        kio::Mount_Request request{kio::File_Flag::READ | kio::File_Flag::WRITE, kio::Source_Kind::TEXT,
                                   "home://gl-cache.zip"};
        kio::Mount_Result mounted{};
        if (zip) mounted = kio::mount(gl.files, "gl", kio::Mount_Flag::READ | kio::Mount_Flag::WRITE, zip, request);
        if (zip && !mounted.ok) {
            request.flags |= kio::File_Flag::CREATE;
            mounted = kio::mount(gl.files, "gl", kio::Mount_Flag::READ | kio::Mount_Flag::WRITE, zip, request);
        }
        if (mounted.ok)
            gl.cache_mount = mounted.mount;
        else
            log_error("Could not create GL cache, caching has been disabled.");
    }
    gl.frame_fence_count = 5;
    gl.frame_fence_index = 0;
    gl.defines = feature_defines(gl.capabilities);
    // Below 4.60 the generated shaders carry the driver's own version line.
    if (gl.glsl_version < 460) gl.defines.emplace_back("GLSL_VERSION", std::to_string(gl.glsl_version));
    // The shading-language compiler for these defines, built once here.
    std::string errors;
    if (!stage_compiler_init(gl.defines, errors)) {
        if (!errors.empty()) log_error("%s", errors.c_str());
        log_error("Could not load OpenGL");
        release(gl);
        return false;
    }
    gl.compiler_started = true;
    return true;
}

void gl_fini(void* data, Context&) { release(*static_cast<GL_Backend*>(data)); }

bool gl_update(void* data, Context&) {
    auto& gl = *static_cast<GL_Backend*>(data);
    if (!gl.initialised) return false;
    read_timers(gl);
    advance_pending_programs(gl);
    complete_downloads(gl);
    if (gl.debug) {
        std::lock_guard<std::mutex> guard(gl.history_lock);
        gl.history.clear();
    }
    return true;
}

bool gl_present(void* data, Context&) {
    auto& gl = *static_cast<GL_Backend*>(data);
    if (gl.framebuffer_srgb) {
        glDisable(GL_FRAMEBUFFER_SRGB);
        gl.framebuffer_srgb = false;
    }
    if (gl.debug) glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0xFFFFFFFFu, 6, "Y-flip");
    if (gl.swap_framebuffer) {
        glBlitNamedFramebuffer(gl.swap_framebuffer, gl.window_framebuffer, 0, 0, gl.swap_width, gl.swap_height, 0,
                               gl.swap_height, gl.swap_width, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        const GLfloat black[4] = {0, 0, 0, 1};
        glClearNamedFramebufferfv(gl.swap_framebuffer, GL_COLOR, 0, black);
    }
    if (!gl.framebuffer_srgb) {
        glEnable(GL_FRAMEBUFFER_SRGB);
        gl.framebuffer_srgb = true;
    }
    if (gl.draw_framebuffer != gl.window_framebuffer) {
        glBindFramebuffer(GL_FRAMEBUFFER, gl.window_framebuffer);
        gl.draw_framebuffer = gl.read_framebuffer = gl.window_framebuffer;
    }
    if (gl.shared_context) {
        glDisable(GL_FRAMEBUFFER_SRGB);
        gl.framebuffer_srgb = false;
        glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    }
    if (gl.debug) glPopDebugGroup();
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (gl.frame_fence_count > 0) {
        GLsync& old = gl.frame_fences[gl.frame_fence_index];
        if (old) {
            GLenum result = glClientWaitSync(old, 0, 0);
            while (result == GL_TIMEOUT_EXPIRED)
                result = glClientWaitSync(old, GL_SYNC_FLUSH_COMMANDS_BIT, 0xFFFFFFFFFFFFFFFFull);
            if (result == GL_WAIT_FAILED) {
                gl.failed.exchange(1);
            } else {
                glDeleteSync(old);
            }
            old = nullptr;
        }
        old = fence;
        gl.frame_fence_index = (gl.frame_fence_index + 1) % gl.frame_fence_count;
    } else {
        glDeleteSync(fence);
    }
    if (gl.window && SDL_GL_GetCurrentWindow() == gl.window) SDL_GL_SwapWindow(gl.window);
    if (gl.frame_terminator) gl.frame_terminator();
    // The context goes to the other code as this back-end leaves it.
    if (gl.shared_context) gl.shared_fingerprint = shared_state_fingerprint();
    return !gl.failed.load();
}

void gl_sizes(Backend_Sizes& out) {
    out = Backend_Sizes{(uint32_t)((sizeof(GL_Backend) + 15) / 16 * 16),
                        gl_texture_size,
                        gl_timer_size,
                        gl_target_size,
                        gl_heap_size,
                        gl_program_size,
                        gl_ring_size,
                        gl_ring_size};
}

void gl_device(Device& out, void* data) { out = static_cast<GL_Backend*>(data)->device; }
void gl_api(Backend_Api& out, void* data) { out = static_cast<GL_Backend*>(data)->api; }
void* gl_stream_memory(void* data, Context&) { return static_cast<GL_Backend*>(data)->staging_mapping; }
std::string gl_debugger_name(void* data, Context&) { return debugger_name(static_cast<GL_Backend*>(data)->debugger); }

const Backend table{gl_init,  gl_fini,   gl_update, gl_submit,        gl_present,
                    gl_sizes, gl_device, gl_api,    gl_stream_memory, gl_debugger_name};

}  // namespace

void set_unpack_layout(GL_Backend& gl, GLint row_length, GLint image_height) {
    if (gl.unpack_alignment != 1) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.unpack_alignment = 1;
    }
    if (gl.unpack_row_length != row_length) {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, row_length);
        gl.unpack_row_length = row_length;
    }
    if (gl.unpack_image_height != image_height) {
        glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, image_height);
        gl.unpack_image_height = image_height;
    }
}

void set_pack_layout(GL_Backend& gl, GLint row_length, GLint image_height) {
    if (gl.pack_alignment != 1) {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.pack_alignment = 1;
    }
    if (gl.pack_row_length != row_length) {
        glPixelStorei(GL_PACK_ROW_LENGTH, row_length);
        gl.pack_row_length = row_length;
    }
    if (gl.pack_image_height != image_height) {
        glPixelStorei(GL_PACK_IMAGE_HEIGHT, image_height);
        gl.pack_image_height = image_height;
    }
}

void swap_target_resize(GL_Backend& gl, int width, int height) {
    if (width == gl.swap_width && height == gl.swap_height && gl.swap_framebuffer) return;
    if (width <= 0 || height <= 0) return;
    GLuint texture = 0, framebuffer = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureParameteri(texture, GL_TEXTURE_BASE_LEVEL, 0);
    glTextureParameteri(texture, GL_TEXTURE_MAX_LEVEL, 0);
    glTextureStorage2D(texture, 1, GL_RGBA8, width, height);
    glCreateFramebuffers(1, &framebuffer);
    glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, texture, 0);
    glNamedFramebufferDrawBuffer(framebuffer, GL_COLOR_ATTACHMENT0);
    if (gl.swap_texture) glDeleteTextures(1, &gl.swap_texture);
    if (gl.swap_framebuffer) glDeleteFramebuffers(1, &gl.swap_framebuffer);
    gl.swap_texture = texture;
    gl.swap_framebuffer = framebuffer;
    gl.swap_width = width;
    gl.swap_height = height;
}

const Backend& gl_backend() { return table; }

}  // namespace kri
