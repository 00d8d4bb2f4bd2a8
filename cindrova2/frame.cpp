#include "cindrova2/frame.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>
#include <utility>

#include "base/allocator.h"
#include "base/gl/gl.h"
#include "base/log.h"
#include "cindrova2/config.h"
#include "cindrova2/export/export.h"
#include "cindrova2/fatal_error.h"
#include "cindrova2/main_termination.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/profiler/profiler.h"
#include "cindrova2/project/project.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/simulator_run.h"
#include "cindrova2/simulator/simulator_run_parts.h"
#include "cindrova2/simulator_setup/simulator_setup.h"
#include "cindrova2/simulator_setup/simulator_setup_models.h"
#include "cindrova2/simulator_setup/simulator_setup_render.h"
#include "cindrova2/simulator_setup/simulator_setup_run.h"
#include "graph/midi.h"
#include "graph/queries.h"

namespace cindrova2 {

namespace cs = cindrova_simulator;

namespace {

double system_now() {
    Loop_State& s = *app().run.loop;
    if (s.now) return s.now();
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void sleep_for_ms(int64_t ms) {
    Loop_State& s = *app().run.loop;
    if (s.sleep_ms) return s.sleep_ms(ms);
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool export_is_running() {
    const Loop_State& s = *app().run.loop;
    return s.export_running && s.export_running();
}

// The GL state that the passes of a frame leave for the ones after them,
// kept across the UI step that a yield runs between two passes: the
// toolkit's drawing binds its own program, vertex array, buffers, textures
// and framebuffer and sets its blend, depth, scissor and viewport state.
class Kept_Gl_State {
public:
    Kept_Gl_State() {
        for (size_t i = 0; i < std::size(integers); ++i) gl::glGetIntegerv(INTEGER_NAMES[i], &integers[i]);
        for (size_t i = 0; i < std::size(enabled); ++i) enabled[i] = gl::glIsEnabled(CAPABILITIES[i]);
        gl::glGetIntegerv(GL_VIEWPORT, viewport);
        gl::glGetIntegerv(GL_SCISSOR_BOX, scissor);
        gl::glGetBooleanv(GL_COLOR_WRITEMASK, color_mask);
        gl::glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask);
        gl::glGetFloatv(GL_COLOR_CLEAR_VALUE, clear_color);
        for (GLuint unit = 0; unit < UNITS; ++unit) {
            gl::glActiveTexture(GL_TEXTURE0 + unit);
            for (size_t t = 0; t < std::size(TEXTURE_TARGETS); ++t)
                gl::glGetIntegerv(TEXTURE_TARGETS[t].binding, &textures[unit][t]);
            gl::glGetIntegeri_v(GL_SAMPLER_BINDING, unit, &samplers[unit]);
            Image& image = images[unit];
            gl::glGetIntegeri_v(GL_IMAGE_BINDING_NAME, unit, &image.name);
            gl::glGetIntegeri_v(GL_IMAGE_BINDING_LEVEL, unit, &image.level);
            gl::glGetBooleani_v(GL_IMAGE_BINDING_LAYERED, unit, &image.layered);
            gl::glGetIntegeri_v(GL_IMAGE_BINDING_LAYER, unit, &image.layer);
            gl::glGetIntegeri_v(GL_IMAGE_BINDING_ACCESS, unit, &image.access);
            gl::glGetIntegeri_v(GL_IMAGE_BINDING_FORMAT, unit, &image.format);
        }
        gl::glActiveTexture(GLenum(integers[ACTIVE_TEXTURE]));
        for (size_t k = 0; k < std::size(INDEXED_BUFFERS); ++k)
            for (GLuint i = 0; i < BUFFER_BINDINGS; ++i) {
                Range& r = ranges[k][i];
                gl::glGetIntegeri_v(INDEXED_BUFFERS[k].binding, i, &r.name);
                gl::glGetInteger64i_v(INDEXED_BUFFERS[k].start, i, &r.start);
                gl::glGetInteger64i_v(INDEXED_BUFFERS[k].size, i, &r.size);
            }
    }
    Kept_Gl_State(const Kept_Gl_State&) = delete;
    Kept_Gl_State& operator=(const Kept_Gl_State&) = delete;
    ~Kept_Gl_State() {
        gl::glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(integers[DRAW_FRAMEBUFFER]));
        gl::glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(integers[READ_FRAMEBUFFER]));
        gl::glBindRenderbuffer(GL_RENDERBUFFER, GLuint(integers[RENDERBUFFER]));
        gl::glUseProgram(GLuint(integers[PROGRAM]));
        gl::glBindVertexArray(GLuint(integers[VERTEX_ARRAY]));
        for (size_t i = 0; i < std::size(PLAIN_BUFFERS); ++i)
            gl::glBindBuffer(PLAIN_BUFFERS[i], GLuint(integers[FIRST_PLAIN_BUFFER + i]));
        gl::glBlendEquationSeparate(GLenum(integers[BLEND_EQUATION_RGB]), GLenum(integers[BLEND_EQUATION_ALPHA]));
        gl::glBlendFuncSeparate(GLenum(integers[BLEND_SRC_RGB]), GLenum(integers[BLEND_DST_RGB]),
                                GLenum(integers[BLEND_SRC_ALPHA]), GLenum(integers[BLEND_DST_ALPHA]));
        gl::glDepthFunc(GLenum(integers[DEPTH_FUNC]));
        gl::glCullFace(GLenum(integers[CULL_FACE_MODE]));
        gl::glFrontFace(GLenum(integers[FRONT_FACE]));
        gl::glPixelStorei(GL_PACK_ALIGNMENT, integers[PACK_ALIGNMENT]);
        gl::glPixelStorei(GL_UNPACK_ALIGNMENT, integers[UNPACK_ALIGNMENT]);
        gl::glPixelStorei(GL_UNPACK_ROW_LENGTH, integers[UNPACK_ROW_LENGTH]);
        for (size_t i = 0; i < std::size(enabled); ++i) {
            if (enabled[i])
                gl::glEnable(CAPABILITIES[i]);
            else
                gl::glDisable(CAPABILITIES[i]);
        }
        gl::glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        gl::glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
        gl::glColorMask(color_mask[0], color_mask[1], color_mask[2], color_mask[3]);
        gl::glDepthMask(depth_mask);
        gl::glClearColor(clear_color[0], clear_color[1], clear_color[2], clear_color[3]);
        for (GLuint unit = 0; unit < UNITS; ++unit) {
            gl::glActiveTexture(GL_TEXTURE0 + unit);
            for (size_t t = 0; t < std::size(TEXTURE_TARGETS); ++t)
                gl::glBindTexture(TEXTURE_TARGETS[t].target, GLuint(textures[unit][t]));
            gl::glBindSampler(unit, GLuint(samplers[unit]));
            const Image& image = images[unit];
            gl::glBindImageTexture(unit, GLuint(image.name), image.level, image.layered, image.layer,
                                   GLenum(image.access), GLenum(image.format ? image.format : GL_R8));
        }
        gl::glActiveTexture(GLenum(integers[ACTIVE_TEXTURE]));
        for (size_t k = 0; k < std::size(INDEXED_BUFFERS); ++k)
            for (GLuint i = 0; i < BUFFER_BINDINGS; ++i) {
                const Range& r = ranges[k][i];
                if (r.name != 0 && r.size > 0)
                    gl::glBindBufferRange(INDEXED_BUFFERS[k].target, i, GLuint(r.name), GLintptr(r.start),
                                          GLsizeiptr(r.size));
                else
                    gl::glBindBufferBase(INDEXED_BUFFERS[k].target, i, GLuint(r.name));
            }
        // The generic binding points, which binding a range also sets.
        gl::glBindBuffer(GL_SHADER_STORAGE_BUFFER, GLuint(integers[SHADER_STORAGE_BUFFER]));
        gl::glBindBuffer(GL_UNIFORM_BUFFER, GLuint(integers[UNIFORM_BUFFER]));
    }

private:
    // The texture and image units and the indexed buffer bindings kept: as
    // many as the simulator's bind caches know, and the buffer bindings its
    // programs use.
    static constexpr GLuint UNITS = 32, BUFFER_BINDINGS = 16;
    enum Integer {
        DRAW_FRAMEBUFFER,
        READ_FRAMEBUFFER,
        RENDERBUFFER,
        PROGRAM,
        VERTEX_ARRAY,
        ACTIVE_TEXTURE,
        BLEND_EQUATION_RGB,
        BLEND_EQUATION_ALPHA,
        BLEND_SRC_RGB,
        BLEND_DST_RGB,
        BLEND_SRC_ALPHA,
        BLEND_DST_ALPHA,
        DEPTH_FUNC,
        CULL_FACE_MODE,
        FRONT_FACE,
        PACK_ALIGNMENT,
        UNPACK_ALIGNMENT,
        UNPACK_ROW_LENGTH,
        SHADER_STORAGE_BUFFER,
        UNIFORM_BUFFER,
        FIRST_PLAIN_BUFFER,
        INTEGER_COUNT = FIRST_PLAIN_BUFFER + 6
    };
    static constexpr GLenum PLAIN_BUFFERS[6] = {GL_ARRAY_BUFFER,         GL_PIXEL_PACK_BUFFER,
                                                GL_PIXEL_UNPACK_BUFFER,  GL_DISPATCH_INDIRECT_BUFFER,
                                                GL_DRAW_INDIRECT_BUFFER, GL_COPY_WRITE_BUFFER};
    static constexpr GLenum INTEGER_NAMES[INTEGER_COUNT] = {GL_DRAW_FRAMEBUFFER_BINDING,
                                                            GL_READ_FRAMEBUFFER_BINDING,
                                                            GL_RENDERBUFFER_BINDING,
                                                            GL_CURRENT_PROGRAM,
                                                            GL_VERTEX_ARRAY_BINDING,
                                                            GL_ACTIVE_TEXTURE,
                                                            GL_BLEND_EQUATION_RGB,
                                                            GL_BLEND_EQUATION_ALPHA,
                                                            GL_BLEND_SRC_RGB,
                                                            GL_BLEND_DST_RGB,
                                                            GL_BLEND_SRC_ALPHA,
                                                            GL_BLEND_DST_ALPHA,
                                                            GL_DEPTH_FUNC,
                                                            GL_CULL_FACE_MODE,
                                                            GL_FRONT_FACE,
                                                            GL_PACK_ALIGNMENT,
                                                            GL_UNPACK_ALIGNMENT,
                                                            GL_UNPACK_ROW_LENGTH,
                                                            GL_SHADER_STORAGE_BUFFER_BINDING,
                                                            GL_UNIFORM_BUFFER_BINDING,
                                                            GL_ARRAY_BUFFER_BINDING,
                                                            GL_PIXEL_PACK_BUFFER_BINDING,
                                                            GL_PIXEL_UNPACK_BUFFER_BINDING,
                                                            GL_DISPATCH_INDIRECT_BUFFER_BINDING,
                                                            GL_DRAW_INDIRECT_BUFFER_BINDING,
                                                            GL_COPY_WRITE_BUFFER_BINDING};
    static constexpr GLenum CAPABILITIES[5] = {GL_BLEND, GL_DEPTH_TEST, GL_CULL_FACE, GL_SCISSOR_TEST, GL_STENCIL_TEST};
    struct Target {
        GLenum target, binding;
    };
    static constexpr Target TEXTURE_TARGETS[5] = {{GL_TEXTURE_2D, GL_TEXTURE_BINDING_2D},
                                                  {GL_TEXTURE_3D, GL_TEXTURE_BINDING_3D},
                                                  {GL_TEXTURE_2D_ARRAY, GL_TEXTURE_BINDING_2D_ARRAY},
                                                  {GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BINDING_CUBE_MAP},
                                                  {GL_TEXTURE_BUFFER, GL_TEXTURE_BINDING_BUFFER}};
    struct Indexed {
        GLenum target, binding, start, size;
    };
    static constexpr Indexed INDEXED_BUFFERS[2] = {
        {GL_SHADER_STORAGE_BUFFER, GL_SHADER_STORAGE_BUFFER_BINDING, GL_SHADER_STORAGE_BUFFER_START,
         GL_SHADER_STORAGE_BUFFER_SIZE},
        {GL_UNIFORM_BUFFER, GL_UNIFORM_BUFFER_BINDING, GL_UNIFORM_BUFFER_START, GL_UNIFORM_BUFFER_SIZE}};
    struct Image {
        GLint name = 0, level = 0, layer = 0, access = GL_READ_ONLY, format = 0;
        GLboolean layered = GL_FALSE;
    };
    struct Range {
        GLint name = 0;
        GLint64 start = 0, size = 0;
    };

    GLint integers[INTEGER_COUNT] = {};
    GLboolean enabled[std::size(CAPABILITIES)] = {};
    GLint viewport[4] = {}, scissor[4] = {};
    GLboolean color_mask[4] = {}, depth_mask = GL_TRUE;
    GLfloat clear_color[4] = {};
    GLint textures[UNITS][std::size(TEXTURE_TARGETS)] = {};
    GLint samplers[UNITS] = {};
    Image images[UNITS];
    Range ranges[std::size(INDEXED_BUFFERS)][BUFFER_BINDINGS];
};

}  // namespace

Commandline_Export_Services commandline_export_services() {
    Commandline_Export_Services services;
    services.start = [](std::span<graph::Node* const> nodes, double now) {
        const Loop_State& s = *app().run.loop;
        // No question can be answered here: the overwrite check is off.
        if (!s.export_start || !s.export_start(nodes, now)) return false;
        return export_is_running();
    };
    services.running = [] { return export_is_running(); };
    services.hints = [](graph::Context* graph) {
        std::vector<std::string> out;
        for (std::string_view h : get_graph_setup_hints(graph, true, base::context_allocator())) out.emplace_back(h);
        return out;
    };
    if (app().run.loop->export_progress) services.progress = app().run.loop->export_progress;
    if (app().run.loop->export_failed) services.failed = app().run.loop->export_failed;
    if (app().run.loop->export_cancel) services.cancel = app().run.loop->export_cancel;
    services.reads_pending = [] { return import_reads_pending(app().current); };
    services.read_errors = [] {
        std::vector<std::string> errors = import_read_errors(app().current);
        if (const cs::Context* sim = app().run.loop->simulator; sim && !sim->backplate_read.error.empty())
            errors.push_back("Backplate: " + sim->backplate_read.error);
        return errors;
    };
    return services;
}

namespace {

// The playback clock: the project time one frame ahead of the simulation
// while it plays.
void step_playback(Project* project, bool playing_now) {
    const bool sync = app().preferences.sync_timeline_to_sim;
    if (app().setup.run_request == RUN_REQUEST_SOFT_RESET || app().setup.run_request == RUN_REQUEST_HARD_RESET) {
        step_project(project, 0, sync);
        return;
    }
    const cs::Context* sim = app().run.loop->simulator;
    double t = sim ? sim->sim_ctx.simulation_time : project->time;
    if (playing_now) {
        double fps = 60;
        if (graph::Node* n = graph::find_single_simulation_node(project->graph))
            fps = graph::node_data<nodes::Node_Simulation>(n)->timestep;
        t += 1.0 / std::max(fps, 1.0);
    }
    step_project(project, t, sync);
}

}  // namespace

bool exporting_from_commandline() { return commandline_export_mode(app().run.loop->args); }

cs::Draw_Mode draw_mode_for(int64_t viewport_tab, bool exporting) {
    if (exporting) return cs::Draw_Mode::No_Render;
    switch (viewport_tab) {
        case 1: return cs::Draw_Mode::Preview;
        case 2: return cs::Draw_Mode::No_Render;
        case 3: return cs::Draw_Mode::Debug;
        default: return cs::Draw_Mode::Raytracer;
    }
}

void recovery_autosave(double now) {
    App& a = app();
    const double interval = a.preferences.recovery_autosave_interval;
    if (!(interval > 0) || a.recovery_autosave_suspended || !a.current || exporting_from_commandline()) return;
    if (now - a.last_recovery_autosave < interval) return;
    a.last_recovery_autosave = now;
    if (!recovery_file_is_ours()) return;
    if (!write_recovery_file(a.current)) log_warn("Recovery autosave to %s failed", recovery_file_path().c_str());
}

bool project_undo_redo_keeping_requests(const Undo_Frame_Input& input) {
    Project* p = app().current;
    // The pressed requests: the node, the hash of what it asked for, and the
    // hash its row keeps.
    struct Pending {
        u64 node_id;
        uint64_t request, row_hash;
    };
    std::vector<Pending> pending;
    graph::Context* before = p ? p->graph : nullptr;
    if (before)
        for (graph::Node* n : before->nodes)
            if (const auto* s = graph::node_as<nodes::Node_Simulation>(n); s && s->should_apply_new_resolution)
                pending.push_back({n->id, nodes::hash_requested_resolution(*s), s->requested_resolution_hash});
    const bool handled = handle_project_undo_redo(input);
    if (!p || p->graph == before) return handled;
    for (const Pending& kept : pending) {
        graph::Node* n = graph::find_node_by_id_recursive(p->graph, kept.node_id);
        auto* s = n ? graph::node_as<nodes::Node_Simulation>(n) : nullptr;
        if (!s || nodes::hash_requested_resolution(*s) != kept.request) continue;
        s->should_apply_new_resolution = true;
        s->requested_resolution_hash = kept.row_hash;
    }
    return handled;
}

bool frame_update(const Frame_Input& input) {
    Loop_State& s = *app().run.loop;
    App& a = app();
    s.frame_request = false;
    s.ui_time = input.current_time;
    if (cs::Context* sim = s.simulator) {
        sim->current_bound_program = 0;
        std::fill(std::begin(sim->current_texture_unit_handle), std::end(sim->current_texture_unit_handle), 0);
        std::fill(std::begin(sim->current_image_unit_handle), std::end(sim->current_image_unit_handle), 0);
        std::fill(std::begin(sim->current_texture_unit_sampler_mode), std::end(sim->current_texture_unit_sampler_mode),
                  cs::Sampler_Mode{});
    }
    // A nested frame (the Smooth UI Yield inside the simulation) only draws:
    // nothing in it may start an export or replace the project or its graph,
    // which the simulation step in progress still uses.
    const bool nested = a.run.simulation_depth > 0;
    if (!nested) {
        commandline_export(*app().exports.commandline, commandline_export_services(), s.args, input.current_time);
        // An open, a new project or a template asked for from a frame within
        // the last step replaces the project now, before anything uses it.
        run_waiting_project_changes();
    }
    if (s.gpu_monitor_sample) s.gpu_monitor_sample();
    if (apply_window_placement(input.window, input.current_frame)) return false;

    const bool home_screen = a.show_home_screen;
    const bool playing_now = a.current && a.current->playing && app().setup.run_request != RUN_REQUEST_STEP &&
                             app().setup.run_request != RUN_REQUEST_SOFT_RESET &&
                             app().setup.run_request != RUN_REQUEST_HARD_RESET;
    if (home_screen && !nested && a.current) {
        // The home screen opens, makes and saves projects as the project view
        // does; an undo or redo pressed there is dropped, not kept to change
        // the graph when the project shows again.
        handle_project_commands();
        take_command("undo");
        take_command("redo");
    }
    if (home_screen || nested || !a.current) return playing_now;

    step_playback(a.current, playing_now);
    if (app().config.store->enable_midi_support) {
        graph::midi_update(app().config.store->midi_port);
        // Said once: a machine without MIDI devices runs as well.
        bool& told = app().run.no_midi_device_told;
        if (!told && graph::midi_state().devices.empty()) {
            told = true;
            log_info("No MIDI input device: the MIDI modulators stay at rest");
        }
    }
    bool handled = false;
    {
        korvane_profiler::Zone zone("Handle Undo Redo", CINDROVA_HERE);
        handled = project_undo_redo_keeping_requests(
            {input.widget_active, input.last_input_time, input.current_time, export_is_running()});
    }
    if (!handled) handle_project_commands();
    recovery_autosave(system_now());
    return playing_now;
}

bool needs_continuous_frames() {
    const Loop_State& s = *app().run.loop;
    if (s.frame_request) return true;
    if (app().current && app().current->playing) return true;
    // MIDI traffic: peeked, so that the event stays for the next frame's MIDI update.
    if (s.midi_event_pending ? s.midi_event_pending() : graph::midi_input_pending()) return true;
    if (export_is_running()) return true;
    return s.variation_running && s.variation_running();
}

void smooth_ui_yield() {
    handle_pending_fault_signal();
    Loop_State& s = *app().run.loop;
    if (!s.ui_step || app().quit) return;
    // A termination request ends the run at the next pause, not after the
    // frame: the passes still to come are left out.
    if (termination_requested()) {
        app().quit = true;
        if (s.simulator) s.simulator->abandon_frame = true;
        return;
    }
    // A key or a click that comes during a long step or render is answered
    // between its passes, not after the whole frame: a menu opens, a quit
    // ends the run.
    const bool input = s.input_waiting && s.input_waiting();
    // An export's progress window shows within its first frames, however
    // long they are: it takes its size in the second frame that draws it.
    const bool export_window_unseen = export_is_running() && app().exports.progress_frames_drawn < 3;
    if (!app().config.store->enable_smooth_ui && !input && !export_window_unseen) return;
    korvane_profiler::Zone zone("Smooth UI Yield", CINDROVA_HERE, true);
    gl::glFinish();
    if (!input && system_now() - s.ui_time < 1.0 / 60.0) return;
    {
        // The UI frame draws the picture the last frame composed; the passes
        // after this one find the GL state as the ones before left it.
        const Kept_Gl_State kept;
        s.ui_step();
    }
    // Quitting: the passes of this frame that are still to come are left out.
    if (app().quit && s.simulator) s.simulator->abandon_frame = true;
}

void frame_limiter() {
    Loop_State& s = *app().run.loop;
    const double limit = app().config.store->frame_limit;
    if (!(limit > 0)) return;
    const double now = system_now();
    const double wait = s.frame_limiter_last_time + 1.0 / limit - now;
    if (wait > 0) {
        sleep_for_ms(int64_t(wait * 1e9) / 1000000);
        s.frame_limiter_last_time += 1.0 / limit;
    } else {
        s.frame_limiter_last_time = now;
    }
}

void simulate_and_render(double current_time) {
    Loop_State& s = *app().run.loop;
    App& a = app();
    cs::Context* sim = s.simulator;
    Project* project = a.current;
    // A run that is ending (a finished command-line export, a quit) neither
    // steps nor draws again: nobody sees that frame, and at a large viewport
    // on a software renderer it can take longer than the export's last frames.
    if (a.quit) return;
    if (!a.show_home_screen && sim && project && project->graph &&
        get_graph_setup_hints(project->graph, false, base::context_allocator()).empty()) {
        korvane_profiler::Zone zone("Simulator", CINDROVA_HERE, true);
        const bool exporting = export_is_running();
        const cs::Draw_Mode mode =
            draw_mode_for(shown_viewport_tab(project->viewport_tab, a.preview_widget_id), exporting);
        std::optional<korvane_profiler::Zone> step_zone;
        step_zone.emplace("The Step", CINDROVA_HERE, true);
        s.export_elapsed_time = current_time - s.export_start_time;
        s.in_simulation_step = true;
        ++a.run.simulation_depth;
        const uint64_t older = sim->hashes[1];
        sim->hashes[1] = sim->hashes[0];
        sim->hashes[0] = 14695981039346656037ull;
        const double time = project->time;
        import_nodes_update(project, sim, time);
        // The viewport renders at the quality and in the lit mode its
        // preferences name.
        Viewport_Render_Preferences& viewport = *a.setup.viewport_render_preferences;
        viewport.quality = a.render_quality;
        viewport.unlit = a.config.store->unlit == Lit_Mode::Unlit;
        do_simulation_setup(project, sim, mode, time);
        if (sim->yield) sim->yield();
        store_previous_transforms(project);
        if (sim->yield) sim->yield();
        hash_simulation_settings(sim, time);
        const bool unchanged = sim->hashes[0] == sim->hashes[1] && sim->hashes[0] == older;
        const cs::Draw_Mode drawn = unchanged || !s.viewport_drawn ? cs::Draw_Mode::No_Render : mode;
        cs::do_simulation(sim, drawn, time);
        if (sim->abandon_frame) {
            // The run ends: a frame left half-way is neither exported nor shown.
            s.in_simulation_step = false;
            --a.run.simulation_depth;
            return;
        }
        if (sim->sim_ctx.particles_data.main_rendering_mode == cs::Main_Rendering_Mode::Volumetric_Inject && sim->yield)
            sim->yield();
        // The export's render answers input between its passes as the
        // viewport's does; a cancel asked for there waits for the frame's end.
        if (s.export_update) s.export_update(sim, current_time);
        if (sim->abandon_frame) {
            s.in_simulation_step = false;
            --a.run.simulation_depth;
            return;
        }
        s.in_simulation_step = false;
        {
            korvane_profiler::Zone swap_zone("Sim: Looping Swap Back", CINDROVA_HERE, true);
            if (sim->sim_ctx.should_display_first_interval) {
                cs::do_swap(sim, cs::Texture_Name::Advection, cs::Texture_Name::Advection_Sync);
                cs::do_swap(sim, cs::Texture_Name::Velocity, cs::Texture_Name::Velocity_Sync);
            } else if (sim->sim_ctx.should_display_static_blend) {
                cs::do_swap(sim, cs::Texture_Name::Advection, cs::Texture_Name::Advection_Blend);
                cs::do_swap(sim, cs::Texture_Name::Velocity, cs::Texture_Name::Velocity_Blend);
            }
        }
        step_zone.reset();
        a.viewport.scene_drawn = drawn != cs::Draw_Mode::No_Render || exporting;
        if (s.render_viewport) {
            s.render_viewport(sim, project, a.ui);
            if (s.automatic_thumbnail) s.automatic_thumbnail(sim, project, exporting);
        }
        --a.run.simulation_depth;
    } else if (!a.show_home_screen && sim && project && project->graph) {
        // A graph that cannot simulate yet still takes its Import nodes'
        // files: the model is ready once the graph is, and a file that
        // cannot be read says why in its node's rows at once.
        import_nodes_update(project, sim, project->time);
    }
    frame_limiter();
}

}  // namespace cindrova2
