#include "cindrova2/viewport/viewport_render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "base/embedded.h"
#include "base/hash.h"
#include "base/gl/gl.h"
#include "base/log.h"
#include "cindrova2/nodes/node_render.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/overlay/overlay.h"
#include "cindrova2/profiler/profiler.h"
#include "cindrova2/project/project.h"
#include "cindrova2/renderer/renderer.h"
#include "cindrova2/shader/render.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/simulator_run_parts.h"
#include "cindrova2/viewport/vector_grid.h"
#include "graph/graph.h"
#include "graph/queries.h"
#include "kam/image_stb.h"
#include "kui/kui.h"

extern const base::Embedded_File cindrova2_viewport_shaders_files[];
extern const size_t cindrova2_viewport_shaders_file_count;

namespace cindrova2 {

namespace cs = cindrova_simulator;

namespace {

std::string shader_text(const char* name) {
    for (size_t i = 0; i < cindrova2_viewport_shaders_file_count; ++i)
        if (std::string(cindrova2_viewport_shaders_files[i].path) == name)
            return std::string(reinterpret_cast<const char*>(cindrova2_viewport_shaders_files[i].data),
                               cindrova2_viewport_shaders_files[i].size);
    return {};
}

// A program of the viewport render state from its built-in texts; its files,
// named alike, are looked for in the working directory itself.
shader::Render_Program* program(const char* vertex, const char* fragment, std::string_view defines = {}) {
    const std::string vs = shader_text(vertex), fs = shader_text(fragment);
    if (vs.empty() || fs.empty()) log_error("Renderer program source %s / %s not found", vertex, fragment);
    return shader::render_program_create(vs, fs, vertex, fragment, {}, defines);
}

// The program's handle after the hot-reload poll (0 when it never compiled).
uint32_t refreshed(shader::Render_Program* p) {
    if (!p) return 0;
    shader::render_program_update(p);
    return p->handle;
}

uint32_t texture(GLenum internal, GLenum format, int32_t w, int32_t h) {
    GLuint t = 0;
    gl::glGenTextures(1, &t);
    gl::glBindTexture(GL_TEXTURE_2D, t);
    gl::glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), w, h, 0, format, GL_UNSIGNED_BYTE, nullptr);
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl::glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

void bind_target(uint32_t color_texture) {
    Viewport_Render_State& v = *app().viewport.render_state;
    gl::glBindFramebuffer(GL_FRAMEBUFFER, v.framebuffer);
    gl::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_texture, 0);
}

void set_int(uint32_t p, const char* name, int value) { gl::glProgramUniform1i(p, gl::glGetUniformLocation(p, name), value); }
void set_float(uint32_t p, const char* name, double value) {
    gl::glProgramUniform1f(p, gl::glGetUniformLocation(p, name), float(value));
}
void set_vec3(uint32_t p, const char* name, const std::array<double, 3>& c) {
    gl::glProgramUniform3f(p, gl::glGetUniformLocation(p, name), float(c[0]), float(c[1]), float(c[2]));
}

void draw_triangle() {
    GLuint vao = 0;
    gl::glGenVertexArrays(1, &vao);
    gl::glBindVertexArray(vao);
    gl::glDrawArrays(GL_TRIANGLES, 0, 3);
    gl::glBindVertexArray(0);
    gl::glDeleteVertexArrays(1, &vao);
}

}  // namespace

std::array<int32_t, 2> viewport_texture_size(const std::vector<std::array<int32_t, 2>>& modes) {
    int32_t w = 0, h = 0;
    for (const auto& m : modes) {
        w = std::max(w, m[0]);
        h = std::max(h, m[1]);
    }
    if (w > h) return {std::max(w, 1920), std::max(h, 1080)};
    return {std::max(w, 1080), std::max(h, 1920)};
}

bool viewport_render_init(int32_t width, int32_t height) {
    Viewport_Render_State& v = *app().viewport.render_state;
    v.width = width;
    v.height = height;
    v.overlay_kept = v.composition_kept = false;
    gl::glGenFramebuffers(1, &v.framebuffer);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, v.framebuffer);
    const GLenum draw = GL_COLOR_ATTACHMENT0;
    gl::glDrawBuffers(1, &draw);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    v.viewport_texture = texture(GL_RGBA8, GL_RGBA, width, height);
    v.accumulation_texture = texture(GL_RGBA8, GL_RGBA, width, height);
    v.depth_texture = texture(GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, width, height);
    v.placeholder_program = program("placeholder_vs.glsl", "placeholder_fs.glsl", "#define PLACEHOLDER_PATH 1\n");
    v.placeholder_viewer_program = program("placeholder_vs.glsl", "placeholder_fs.glsl", "#define PLACEHOLDER_PATH 2\n");
    v.overlay_accum_program = program("overlay_accum_vs.glsl", "overlay_accum_fs.glsl");
    return v.placeholder_program->handle && v.placeholder_viewer_program->handle && v.overlay_accum_program->handle;
}

void viewport_render_fini() {
    Viewport_Render_State& v = *app().viewport.render_state;
    for (uint32_t* t : {&v.depth_texture, &v.accumulation_texture, &v.viewport_texture})
        if (*t) gl::glDeleteTextures(1, t);
    if (v.framebuffer) gl::glDeleteFramebuffers(1, &v.framebuffer);
    shader::render_program_destroy(v.placeholder_program);
    shader::render_program_destroy(v.placeholder_viewer_program);
    shader::render_program_destroy(v.overlay_accum_program);
    v = Viewport_Render_State{};
}

void clear_overlay_accumulation() {
    Viewport_Render_State& v = *app().viewport.render_state;
    if (!v.framebuffer) return;
    v.overlay_kept = v.composition_kept = false;
    bind_target(v.accumulation_texture);
    gl::glClearColor(0, 0, 0, 0);
    gl::glClear(GL_COLOR_BUFFER_BIT);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void accumulate_overlay_sample(int32_t width, int32_t height, bool clear) {
    Viewport_Render_State& v = *app().viewport.render_state;
    const uint32_t p = refreshed(v.overlay_accum_program);
    if (!p) return;
    const int32_t w = std::min(width, v.width), h = std::min(height, v.height);
    bind_target(v.accumulation_texture);
    gl::glEnable(GL_BLEND);
    gl::glBlendEquation(GL_FUNC_ADD);
    gl::glBlendFunc(GL_ONE, GL_ONE);
    gl::glViewport(0, 0, w, h);
    if (clear) {
        gl::glClearColor(0, 0, 0, 0);
        gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    gl::glDisable(GL_CULL_FACE);
    gl::glDisable(GL_DEPTH_TEST);
    gl::glUseProgram(p);
    gl::glActiveTexture(GL_TEXTURE0);
    gl::glBindTexture(GL_TEXTURE_2D, v.viewport_texture);
    set_int(p, "render_viewport", 1);
    gl::glProgramUniform2f(p, gl::glGetUniformLocation(p, "pixel_ratio"),
                           float(w) / float(v.width), float(h) / float(v.height));
    draw_triangle();
    gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl::glDisable(GL_BLEND);
}

void render_overlay_views(int32_t width, int32_t height, const kui::Context* ui) {
    Viewport_Render_State& v = *app().viewport.render_state;
    if (!v.framebuffer || !v.overlay_accum_program) return;
    const renderer::Overlay_Targets targets{v.framebuffer, v.viewport_texture, v.depth_texture};
    const renderer::View view{0, 0, width, height};
    for (uint32_t k = 0; k < 4; k++) {
        renderer::render_overlay(targets, &overlay::context(), &view, ui, k);
        accumulate_overlay_sample(width, height, k == 0);
    }
    // Each view was drawn into the viewport texture.
    v.composition_kept = false;
    // The depth attachment is the overlay's alone.
    gl::glBindFramebuffer(GL_FRAMEBUFFER, v.framebuffer);
    gl::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

namespace {

// The simulator's final render composed into a w x h target: with the
// overlay's accumulated gizmos over it when `overlay` is on. False without
// the program.
bool compose_render(cs::Context* sim, uint32_t target, int32_t w, int32_t h, bool overlay) {
    Viewport_Render_State& v = *app().viewport.render_state;
    const uint32_t p = refreshed(v.placeholder_program);
    if (!p) return false;
    const cs::Simulation_Context& sc = sim->sim_ctx;
    bind_target(target);
    gl::glViewport(0, 0, w, h);
    gl::glClearColor(0, 0, 0, 0);
    gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl::glEnable(GL_BLEND);
    gl::glBlendEquation(GL_FUNC_ADD);
    gl::glBlendFunc(GL_ONE, GL_ZERO);
    const korvane_profiler::Zone simulator_zone("UI: Render Simulator Texture", CINDROVA_HERE, true);
    gl::glUseProgram(p);
    gl::glActiveTexture(GL_TEXTURE0);
    gl::glBindTexture(GL_TEXTURE_2D, sim->textures[size_t(cs::Texture_Name::Render_Final)].current_handle);
    gl::glActiveTexture(GL_TEXTURE1);
    gl::glBindTexture(GL_TEXTURE_2D, v.accumulation_texture);
    set_int(p, "render_viewport", 1);
    gl::glProgramUniform2f(p, gl::glGetUniformLocation(p, "pixel_ratio"), float(w) / float(v.width),
                           float(h) / float(v.height));
    set_int(p, "render_overlay", overlay);
    set_int(p, "straight_alpha", sc.capture_data.capture_type != cs::Capture_Type::Render_Viewport &&
                                     sc.capture_data.blend_mode == cs::Blend_Mode::Straight_Alpha);
    draw_triangle();
    gl::glActiveTexture(GL_TEXTURE0);
    gl::glDisable(GL_BLEND);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Other code owns the GL bindings between passes.
    std::fill(std::begin(sim->current_texture_unit_handle), std::end(sim->current_texture_unit_handle), 0);
    sim->current_bound_program = 0;
    return true;
}

}  // namespace

void render_viewport_textures(cs::Context* sim, int64_t viewport_tab) {
    const korvane_profiler::Zone zone("UI: Render Viewport Texture", CINDROVA_HERE, true);
    Viewport_Render_State& v = *app().viewport.render_state;
    if (!sim) return;
    const cs::Simulation_Context& sc = sim->sim_ctx;
    const int32_t ow = int32_t(std::clamp<int64_t>(sc.output_size[0], 1, v.width));
    const int32_t oh = int32_t(std::clamp<int64_t>(sc.output_size[1], 1, v.height));
    compose_render(sim, v.viewport_texture, ow, oh, viewport_tab == 0);
}

Volume_Viewer make_volume_viewer() {
    Volume_Viewer v;
    v.min_range.fill(0);
    v.max_range.fill(1);
    v.scale.fill(1);
    v.swizzles.fill({0, 1, 2});
    const auto set = [&](cs::Texture_Name t, double lo, double hi, double scale, std::array<int32_t, 3> swizzle) {
        v.min_range[size_t(t)] = lo;
        v.max_range[size_t(t)] = hi;
        v.scale[size_t(t)] = scale;
        v.swizzles[size_t(t)] = swizzle;
    };
    set(cs::Texture_Name::Shadow, 0, 1, 3, {0, 1, 2});
    for (cs::Texture_Name t : {cs::Texture_Name::Collision0, cs::Texture_Name::Collision1, cs::Texture_Name::Collision2,
                               cs::Texture_Name::Collision3, cs::Texture_Name::Collision4})
        set(t, 0.254, 0.255, 1000, {0, 1, 2});
    set(cs::Texture_Name::Velocity, -1, 1, 1, {0, 1, 2});
    set(cs::Texture_Name::Divergence, -1, 1, 1, {0, 0, 0});
    set(cs::Texture_Name::Pressure, -1, 1, 0.1, {0, 0, 0});
    return v;
}

void render_volume_viewer_textures(cs::Context* sim) {
    const korvane_profiler::Zone zone("UI: Render Viewport Texture", CINDROVA_HERE, true);
    Viewport_Render_State& v = *app().viewport.render_state;
    const uint32_t p = sim ? refreshed(v.placeholder_viewer_program) : 0;
    if (!p) return;
    Volume_Viewer& viewer = v.viewer;
    v.composition_kept = false;
    const size_t t = size_t(viewer.texture);
    const cs::Texture_Swap_Chain& chain = sim->textures[t];
    bind_target(v.viewport_texture);
    const double a = double(std::max(viewer.width, 1)) / double(std::max(viewer.height, 1));
    const double target = double(v.width) / double(v.height);
    if (a > target)
        gl::glViewport(0, 0, v.width, int32_t(v.width / a));
    else gl::glViewport(0, 0, int32_t(a * v.height), v.height);
    gl::glClearColor(0, 0, 0, 0);
    gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const korvane_profiler::Zone viewer_zone("UI: Render Volume Viewer", CINDROVA_HERE, true);
    gl::glUseProgram(p);
    for (GLenum unit : {GL_TEXTURE3, GL_TEXTURE2}) {
        gl::glActiveTexture(unit);
        gl::glBindTexture(GL_TEXTURE_3D, chain.current_handle);
    }
    GLint min_filter = 0, mag_filter = 0;
    gl::glGetTexParameteriv(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, &min_filter);
    gl::glGetTexParameteriv(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, &mag_filter);
    gl::glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl::glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const bool as_uint = chain.internal == cs::Internal_Texture_Format::R8UI ||
                         chain.internal == cs::Internal_Texture_Format::R16UI ||
                         chain.internal == cs::Internal_Texture_Format::R32UI;
    set_int(p, "render_viewport", 0);
    set_float(p, "slice", viewer.slice);
    set_int(p, "slice_direction", viewer.slice_direction);
    set_float(p, "min_range", viewer.min_range[t]);
    set_float(p, "max_range", viewer.max_range[t]);
    set_float(p, "scale", viewer.scale[t]);
    gl::glProgramUniform3i(p, gl::glGetUniformLocation(p, "swizzles"), viewer.swizzles[t][0], viewer.swizzles[t][1],
                           viewer.swizzles[t][2]);
    set_int(p, "as_uint", as_uint);
    set_int(p, "show_clipped", viewer.show_clipped);
    set_int(p, "show_nan", viewer.show_nan);
    set_int(p, "show_inf", viewer.show_inf);
    set_int(p, "log_colors", viewer.log_colors);
    set_vec3(p, "clipped_color", viewer.clipped_color);
    set_vec3(p, "nan_color", viewer.nan_color);
    set_vec3(p, "inf_color", viewer.inf_color);
    draw_triangle();
    gl::glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, min_filter);
    gl::glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, mag_filter);

    // The voxel: one texel of its layer (none before the pointer was over
    // the image, or outside the texture).
    const std::array<int32_t, 3>& at = viewer.voxel;
    if (at[0] >= 0 && at[1] >= 0 && at[2] >= 0 && uint32_t(at[0]) < chain.w && uint32_t(at[1]) < chain.h &&
        uint32_t(at[2]) < chain.d) {
        gl::glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, chain.current_handle, 0, at[2]);
        // The passes wrote the texture through image units.
        gl::glMemoryBarrier(GL_FRAMEBUFFER_BARRIER_BIT);
        if (as_uint) {
            GLuint u[4] = {};
            gl::glReadPixels(at[0], at[1], 1, 1, GL_RGBA_INTEGER, GL_UNSIGNED_INT, u);
            for (int i = 0; i < 4; ++i) viewer.readback[size_t(i)] = float(u[i]);
        } else {
            gl::glReadPixels(at[0], at[1], 1, 1, GL_RGBA, GL_FLOAT, viewer.readback.data());
        }
    }
    gl::glActiveTexture(GL_TEXTURE0);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    std::fill(std::begin(sim->current_texture_unit_handle), std::end(sim->current_texture_unit_handle), 0);
    sim->current_bound_program = 0;
}

namespace {

struct Key {
    uint64_t h = base::FNV64_OFFSET;
    template <class T> void add(const T& value) { h = base::fnv1a_64(&value, sizeof value, h); }
    template <class T> void add_all(const std::vector<T>& values) {
        add(values.size());
        if (!values.empty()) h = base::fnv1a_64(values.data(), values.size() * sizeof(T), h);
    }
};

bool draws_grid(const overlay::Manip& m) {
    return m.kind >= overlay::Manip_Kind::Vector_Field_Force && m.kind <= overlay::Manip_Kind::Simulation_Grid;
}

}  // namespace

uint64_t overlay_key(cs::Context* sim, int32_t width, int32_t height, const kui::Context* ui) {
    const overlay::Context& o = overlay::context();
    Key k;
    // The records' bytes: a field that differs changes the key (so may
    // padding, which only costs a redraw).
    k.add_all(o.manips);
    k.add_all(o.specific_manips);
    k.add(o.manip_mode);
    k.add(o.view_projection);
    k.add(o.camera_position);
    k.add(o.camera_forward);
    k.add(o.camera_right);
    k.add(o.camera_up);
    k.add(o.fov);
    k.add(o.orthographic);
    k.add(o.orthographic_width);
    k.add(o.aspect_ratio);
    k.add(o.view_extent);
    k.add(o.ground_position);
    k.add(o.manipulator_scale);
    k.add(o.voxel_size);
    k.add(o.ssbo_vertices);
    k.add(o.ssbo_line_vertices);
    k.add(o.ssbo_vector_grid);
    k.add(o.render_target_size);
    k.add(width);
    k.add(height);
    k.add(ui ? ui->style.scale : 1.0f);
    for (shader::Render_Program* p :
         {o.program_move, o.program_rotate, o.program_scale, o.program_manipdot, o.program_point_light,
          o.program_dir_light, o.program_ambient_light, o.program_spot_light, o.program_point_force,
          o.program_line_force, o.program_torus_force, o.program_vector_force, o.program_vector_force_arrow,
          o.program_vector_force_2d, o.program_vector_force_3d, o.program_bbox, o.program_shape})
        k.add(refreshed(p));
    k.add(refreshed(app().viewport.render_state->overlay_accum_program));
    if (sim && std::any_of(o.specific_manips.begin(), o.specific_manips.end(), draws_grid))
        k.add(sim->volume_generation);
    return k.h;
}

uint64_t composition_key(cs::Context* sim, int64_t viewport_tab) {
    const Viewport_Render_State& v = *app().viewport.render_state;
    const cs::Simulation_Context& sc = sim->sim_ctx;
    Key k;
    k.add(sim->textures[size_t(cs::Texture_Name::Render_Final)].current_handle);
    k.add(std::clamp<int64_t>(sc.output_size[0], 1, v.width));
    k.add(std::clamp<int64_t>(sc.output_size[1], 1, v.height));
    k.add(viewport_tab);
    k.add(sc.capture_data.capture_type);
    k.add(sc.capture_data.blend_mode);
    k.add(refreshed(v.placeholder_program));
    return k.h;
}

void render_viewport_frame(cs::Context* sim, Project* project, const kui::Context* ui) {
    Viewport_Render_State& v = *app().viewport.render_state;
    const bool scene_drawn = app().viewport.scene_drawn;
    bool overlay_drawn = false;
    {
        // The gizmos over the image: four sub-pixel shifted views averaged in
        // the accumulation texture.
        korvane_profiler::Zone overlay_zone("Render Overlay", CINDROVA_HERE, true);
        const int32_t w = int32_t(std::clamp<int64_t>(sim->sim_ctx.output_size[0], 1, v.width));
        const int32_t h = int32_t(std::clamp<int64_t>(sim->sim_ctx.output_size[1], 1, v.height));
        const overlay::Context& o = overlay::context();
        const bool grid_shown = std::any_of(o.specific_manips.begin(), o.specific_manips.end(), draws_grid);
        const uint64_t key = overlay_key(sim, w, h, ui);
        if (!v.overlay_kept || key != v.overlay_key || v.vector_grid_filled || (grid_shown && scene_drawn)) {
            render_overlay_views(w, h, ui);
            overlay_drawn = true;
            // The drawing sets each gizmo's scale for this view: the next
            // frame compares with what it left.
            v.overlay_key = overlay_key(sim, w, h, ui);
            v.overlay_kept = true;
            v.vector_grid_filled = false;
        }
        prepare_vector_grid(sim, project->graph);
        if (sim->sim_ctx.vector_grid_do) {
            cs::do_fill_vector_grid(sim);
            v.vector_grid_filled = true;
        }
    }
    korvane_profiler::Zone textures_zone("Render Viewport Textures", CINDROVA_HERE, true);
    const int64_t tab = shown_viewport_tab(project->viewport_tab, app().preview_widget_id);
    if (tab == 3) {
        render_volume_viewer_textures(sim);
        return;
    }
    const uint64_t key = composition_key(sim, tab);
    if (!v.composition_kept || key != v.composition_key || scene_drawn || overlay_drawn) {
        render_viewport_textures(sim, tab);
        v.composition_key = key;
        v.composition_kept = true;
    }
}

int64_t automatic_thumbnail_frame(const nodes::Node_Render* render) {
    if (!render) return 120;
    return int64_t(std::round(double(render->first_frame) +
                              double(render->unbounded_num_frames) * double(render->stride_frames) * 0.5));
}

std::array<int32_t, 2> automatic_thumbnail_size(std::array<int64_t, 2> output_size) {
    if (output_size[0] <= 0 || output_size[1] <= 0) return {0, 0};
    const int32_t w = int32_t(std::min<int64_t>(output_size[0], 400));
    return {w, int32_t(double(output_size[1]) / double(output_size[0]) * w)};
}

void handle_automatic_thumbnail_creation(cs::Context* sim, Project* project, bool exporting) {
    if (exporting || !sim || !project || !project->graph) return;
    // A thumbnail the user chose or exported stays.
    if (project->thumbnail && project->thumbnail->animated) return;
    graph::Context* g = project->graph;
    graph::Node* simulation = graph::find_node_by_id_recursive(g, g->active_node_id);
    if (!simulation || !graph::node_is<nodes::Node_Simulation>(simulation))
        simulation = graph::find_single_simulation_node(g);
    if (!simulation) return;
    const nodes::Node_Render* render = nullptr;
    graph::Node* chosen = graph::find_node_by_id_recursive(g, project->current_render_node_id);
    if (chosen && graph::node_is<nodes::Node_Render>(chosen)) {
        render = graph::node_data<nodes::Node_Render>(chosen);
    } else {
        std::vector<graph::Node*> renders;
        graph::collect_render_nodes(g, &renders);
        if (!renders.empty()) render = graph::node_data<nodes::Node_Render>(renders.back());
    }
    const double rate = graph::node_data<nodes::Node_Simulation>(simulation)->timestep;
    if (int64_t(std::round(sim->sim_ctx.simulation_time * rate)) != automatic_thumbnail_frame(render)) return;
    const Viewport_Render_State& v = *app().viewport.render_state;
    const std::array<int64_t, 2> output{std::min<int64_t>(sim->sim_ctx.output_size[0], v.width),
                                        std::min<int64_t>(sim->sim_ctx.output_size[1], v.height)};
    const auto [w, h] = automatic_thumbnail_size(output);
    if (w <= 0 || h <= 0 || !v.viewport_texture) return;
    const korvane_profiler::Zone zone("Automatic Thumbnail", CINDROVA_HERE, true);
    // The render as the viewport composes it, at the thumbnail's size, but
    // without the gizmos and the other overlays drawn over the view.
    GLuint texture = 0, framebuffer = 0;
    gl::glGenTextures(1, &texture);
    gl::glBindTexture(GL_TEXTURE_2D, texture);
    gl::glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, w, h);
    gl::glBindTexture(GL_TEXTURE_2D, 0);
    if (!compose_render(sim, texture, w, h, false)) {
        gl::glDeleteTextures(1, &texture);
        return;
    }
    gl::glGenFramebuffers(1, &framebuffer);
    gl::glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    gl::glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
    gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl::glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl::glDeleteFramebuffers(1, &framebuffer);
    gl::glDeleteTextures(1, &texture);
    // The target's first row is the image's bottom row.
    const size_t row = size_t(w) * 4;
    for (int32_t j = 0; j < h / 2; j++)
        std::swap_ranges(pixels.begin() + ptrdiff_t(row * size_t(j)), pixels.begin() + ptrdiff_t(row * size_t(j + 1)),
                         pixels.begin() + ptrdiff_t(row * size_t(h - 1 - j)));
    // Opaque: the viewport image's alpha is not the picture's.
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    std::vector<uint8_t> jpg = kam::encode_jpg_rgba8(pixels, w, h, 90);
    if (jpg.empty()) return;
    project->thumbnail = load_thumbnail_custom(jpg);
}

}  // namespace cindrova2
