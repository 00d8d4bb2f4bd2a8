#include <algorithm>
#include <string>
#include <string_view>

#include "base/embedded.h"
#include "base/gl/gl.h"
#include "base/log.h"
#include "cindrova2/overlay/vertex_shapes.h"
#include "cindrova2/profiler/profiler.h"
#include "cindrova2/renderer/renderer.h"
#include "cindrova2/shader/render.h"
#include "kui/kui.h"

extern const base::Embedded_File cindrova2_overlay_shaders_files[];
extern const size_t cindrova2_overlay_shaders_file_count;

namespace renderer {

namespace {

std::string_view embedded_text(const std::string& path) {
    for (size_t i = 0; i < cindrova2_overlay_shaders_file_count; ++i)
        if (path == cindrova2_overlay_shaders_files[i].path)
            return {reinterpret_cast<const char*>(cindrova2_overlay_shaders_files[i].data),
                    cindrova2_overlay_shaders_files[i].size};
    return {};
}

// Every overlay text, the included helpers among them, under its path.
std::span<const base::Embedded_File> overlay_library() {
    return {cindrova2_overlay_shaders_files, cindrova2_overlay_shaders_file_count};
}

// The seventeen programs in the order they are made and destroyed.
struct Program_Slot {
    const char* name;
    shader::Render_Program* overlay::Context::*field;
};
constexpr Program_Slot program_slots[] = {
    {"move", &overlay::Context::program_move},
    {"rotate", &overlay::Context::program_rotate},
    {"scale", &overlay::Context::program_scale},
    {"manipdot", &overlay::Context::program_manipdot},
    {"point_light", &overlay::Context::program_point_light},
    {"dir_light", &overlay::Context::program_dir_light},
    {"ambient_light", &overlay::Context::program_ambient_light},
    {"spot_light", &overlay::Context::program_spot_light},
    {"point_force", &overlay::Context::program_point_force},
    {"line_force", &overlay::Context::program_line_force},
    {"torus_force", &overlay::Context::program_torus_force},
    {"vector_force", &overlay::Context::program_vector_force},
    {"vector_force_arrow", &overlay::Context::program_vector_force_arrow},
    {"vector_force_2d", &overlay::Context::program_vector_force_2d},
    {"vector_force_3d", &overlay::Context::program_vector_force_3d},
    {"bbox", &overlay::Context::program_bbox},
    {"shape", &overlay::Context::program_shape},
};

// The sub-pixel offsets of the four views, in pixels.
constexpr double view_offsets[4][2] = {{-0.25, -0.75}, {0.75, -0.25}, {-0.75, 0.25}, {0.25, 0.75}};

}  // namespace

void overlay_init(overlay::Context* ctx, std::array<int32_t, 2> render_target_size) {
    overlay::generate_vertex_shapes(ctx);
    for (const Program_Slot& slot : program_slots) {
        const std::string vs = std::string("shaders/overlay_") + slot.name + "_vs.glsl";
        const std::string fs = std::string("shaders/overlay_") + slot.name + "_fs.glsl";
        ctx->*slot.field = shader::render_program_create(embedded_text(vs), embedded_text(fs), vs, fs, overlay_library());
    }
    overlay::upload_storage_buffer(&ctx->ssbo_vertices, &ctx->ssbo_vertices_size,
                                   ctx->vertices.empty() ? nullptr : ctx->vertices.data(),
                                   int64_t(ctx->vertices.size() * sizeof(overlay::Vertex)));
    gl::glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    gl::glGenVertexArrays(1, &ctx->vao);
    ctx->render_target_size = render_target_size;
}

void overlay_fini(overlay::Context* ctx) {
    if (ctx->vao) gl::glDeleteVertexArrays(1, &ctx->vao);
    ctx->vao = 0;
    for (const Program_Slot& slot : program_slots) {
        shader::render_program_destroy(ctx->*slot.field);
        ctx->*slot.field = nullptr;
    }
    for (uint32_t* b : {&ctx->ssbo_vertices, &ctx->ssbo_line_vertices})
        if (*b) gl::glDeleteBuffers(1, b);
    ctx->ssbo_vertices = ctx->ssbo_line_vertices = 0;
    ctx->ssbo_vertices_size = ctx->ssbo_line_vertices_size = 0;
    ctx->vertices = {};
    ctx->vertex_shapes = {};
}

void framebuffer_bind_texture(uint32_t framebuffer, uint32_t color_texture, uint32_t depth_texture) {
    gl::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_texture, 0);
    gl::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth_texture, 0);
    const GLenum status = gl::glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) log_error("Failed to bind framebuffer: %u", unsigned(status));
}

base::DMat4 jittered_view_projection(const base::DMat4& vp, uint32_t view_index, int32_t width, int32_t height) {
    const double ox = view_offsets[view_index % 4][0] / double(std::max(width, 1));
    const double oy = view_offsets[view_index % 4][1] / double(std::max(height, 1));
    base::DMat4 m = vp;
    // Rows 0 and 1 gain the offset times row 3 (clip x += ox w, y += oy w).
    for (size_t col = 0; col < 4; col++) {
        m[col * 4 + 0] += ox * vp[col * 4 + 3];
        m[col * 4 + 1] += oy * vp[col * 4 + 3];
    }
    return m;
}

void render_overlay(const Overlay_Targets& targets, overlay::Context* ctx, const View* view, const kui::Context* ui,
                    uint32_t view_index) {
    korvane_profiler::Zone zone("UI: Render Overlay", CINDROVA_HERE, true);
    framebuffer_bind_texture(targets.framebuffer, targets.overlay_texture, targets.depth_texture);
    if (ctx && view) {
        for (shader::Render_Program* p : {ctx->program_move, ctx->program_rotate, ctx->program_scale, ctx->program_manipdot})
            shader::render_program_update(p);
        const int32_t width = (*view)[2], height = (*view)[3];
        gl::glViewport(0, 0, std::min(width, ctx->render_target_size[0]), std::min(height, ctx->render_target_size[1]));
        gl::glClearColor(0, 0, 0, 0);
        gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl::glDisable(GL_CULL_FACE);
        gl::glEnable(GL_DEPTH_TEST);
        gl::glDepthFunc(GL_LESS);
        gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, ctx->ssbo_vertices);
        gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, ctx->ssbo_line_vertices);
        gl::glBindVertexArray(ctx->vao);
        overlay::update_gizmo_scales(ctx, width, height, ui ? ui->style.scale : 1.0);
        render_specific_manips(ctx, *view, view_index);
        // Transform gizmos are never hidden by scene gizmos.
        gl::glClear(GL_DEPTH_BUFFER_BIT);
        if (ctx->manip_mode != overlay::Manip_Mode::Hidden) render_manips(ctx, *view, view_index);
        gl::glBindVertexArray(0);
        gl::glUseProgram(0);
    }
    gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace renderer
