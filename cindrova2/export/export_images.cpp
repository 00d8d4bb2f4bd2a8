// The image half of an export step: the GPU captures of the due Render
// nodes, their pixel-pack read-backs into a ring of three frames, the tile
// conversions on the worker pool and the hand-over to the image writers.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "base/gl/gl.h"
#include "base/half.h"
#include "base/log.h"
#include "cindrova2/export/export_internal.h"
#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/nodes/node_render.h"
#include "cindrova2/nodes/node_traversal.h"
#include "cindrova2/project/project.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/gpu_zone.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/simulator/simulator_run_parts.h"
#include "cindrova2/simulator/simulator_run_render.h"
#include "cindrova2/simulator/uniforms.h"
#include "cindrova2/simulator_setup/simulator_setup_camera.h"
#include "cindrova2/simulator_setup/simulator_setup_render.h"
#include "kam/context.h"
#include "kam/image.h"
#include "kio/kio.h"
#include "kts/kts.h"

namespace cindrova2 {

using cindrova_simulator::Capture_Type;
using cindrova_simulator::Texture_Swap_Chain;
using TN = cindrova_simulator::Texture_Name;

// What the main thread waits on while the tiles of one read-back convert.
struct Readback_Wait {
    std::mutex mutex;
    std::condition_variable cond;
    std::atomic<int64_t> remaining{0};
};

namespace {

bool is_six_point(Capture_Type t) {
    return t == Capture_Type::Sixpoint_TLR || t == Capture_Type::Sixpoint_BBF || t == Capture_Type::Sixpoint_Normal_Map;
}

// The capture types whose alpha is not shown in the preview.
bool preview_without_alpha(Capture_Type t) {
    switch (t) {
    case Capture_Type::Render_Viewport: case Capture_Type::Emissive: case Capture_Type::Alpha:
    case Capture_Type::Depth: case Capture_Type::Motion_Vector: case Capture_Type::Sixpoint_TLR:
    case Capture_Type::Sixpoint_BBF: case Capture_Type::Sixpoint_Normal_Map: case Capture_Type::Gradient_Normal_Map:
    case Capture_Type::Albedo: case Capture_Type::Smoke_Mask: case Capture_Type::Flames_Mask:
    case Capture_Type::Temperature: case Capture_Type::Shapes_Shadow_RGB: case Capture_Type::Shapes_Alpha:
        return true;
    default: return false;
    }
}

bool chain_is(const Texture_Swap_Chain& c, uint64_t count, int64_t w, int64_t h) {
    return c.handle_storage_variant.tag == count && int64_t(c.w) == w && int64_t(c.h) == h;
}

void remake_chain(Texture_Swap_Chain& chain, int count, int64_t w, int64_t h) {
    if (chain.handle_storage_variant.tag != 0) cindrova_simulator::delete_texture_chain(chain);
    chain = cindrova_simulator::make_texture_chain(TN::External, cindrova_simulator::Internal_Texture_Format::RGBA16F,
                                                   uint32_t(w), uint32_t(h), 0, true,
                                                   cindrova_simulator::Texture_Addressing_Mode::Clamp, false, count);
}

// The render-target sizes of a capture of w x h; none is restored afterwards.
void size_render_targets(cindrova_simulator::Context& ctx, const nodes::Node_Camera* camera, int64_t w, int64_t h) {
    cindrova_simulator::Simulation_Context& sc = ctx.sim_ctx;
    const double dw = camera->display_resolution[0], dh = camera->display_resolution[1];
    const float aspect = dh == 0 ? 1.0f : float(dw / dh);
    sc.cam_aspect = sc.viewport_aspect = aspect;
    sc.render_size[0] = w;
    sc.render_size[1] = h;
    cindrova_simulator::resize_bloom_textures(ctx);
    const Texture_Swap_Chain& opaque = ctx.textures[size_t(TN::Render_Opaque)];
    if (int64_t(opaque.w) != w || int64_t(opaque.h) != h) {
        cindrova_simulator::texture_change_size(ctx, TN::Render_Opaque, uint32_t(w), uint32_t(h), 0, CINDROVA_HERE);
        if (ctx.depthbuffer == 0) gl::glGenRenderbuffers(1, &ctx.depthbuffer);
        gl::glBindRenderbuffer(GL_RENDERBUFFER, ctx.depthbuffer);
        gl::glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT, GLsizei(w), GLsizei(h));
        gl::glBindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    cindrova_simulator::resize_SOIT_textures(ctx, int(w), int(h));
}

// False when the renderer could make no image (it logs why): the target then
// holds an unfinished image that must not be written out.
bool render_capture(cindrova_simulator::Context& ctx, const Export_Capture& capture, Texture_Swap_Chain& target,
                    const Export_Cell& cell) {
    const int64_t size[2] = {cell.w, cell.h};
    const float image_size[2] = {cell.cw, cell.ch};
    const float offset[2] = {cell.ox, cell.oy};
    switch (capture.capture_type) {
    case Capture_Type::Sixpoint_TLR:
        return cindrova_simulator::render_sixpoint_image(ctx, target, size, image_size, offset, false, 0);
    case Capture_Type::Sixpoint_BBF:
        return cindrova_simulator::render_sixpoint_image(ctx, target, size, image_size, offset, false, 1);
    case Capture_Type::Sixpoint_Normal_Map:
        return cindrova_simulator::render_sixpoint_image(ctx, target, size, image_size, offset, true, 0);
    default:
        return cindrova_simulator::render_image(ctx, target, capture.capture_type, capture.blend_mode,
                                                capture.background_color, capture.hdr, capture.emissive_alpha_mode, size,
                                                image_size, offset);
    }
}

}  // namespace

void export_preview(cindrova_simulator::Context& ctx, Export_State& state, const Export_Capture& capture,
                    const Export_Cell& cell) {
    cindrova_simulator::Gpu_Zone zone("Export: Preview Texture");
    using cindrova_simulator::Program_Type;
    cindrova_simulator::clear_texture_chain(*state.preview_texture, 0);
    cindrova_simulator::bind_texture_chain(ctx, *state.capture_target, 0, 0);
    cindrova_simulator::bind_image_chain(ctx, *state.preview_texture, 0, 0);
    const Program_Type p = Program_Type::Export_Preview;
    cindrova_simulator::use_program(ctx, p);
    const int32_t size[2] = {int32_t(cell.w), int32_t(cell.h)};
    const int32_t channels[4] = {0, 1, 2, preview_without_alpha(capture.capture_type) ? -1 : 3};
    const float bg[3] = {0, 0, 0};
    cindrova_simulator::set_uniform_2i(ctx, p, "size", size);
    cindrova_simulator::set_uniform_4i(ctx, p, "channels", channels);
    cindrova_simulator::set_uniform_3f(ctx, p, "bg_color", bg);
    cindrova_simulator::set_uniform_bool(ctx, p, "is_gamma_compressed", !capture.hdr);
    cindrova_simulator::set_uniform_bool(ctx, p, "straight_alpha",
                                         capture.blend_mode == cindrova_simulator::Blend_Mode::Straight_Alpha);
    cindrova_simulator::dispatch_program(ctx, p, uint32_t(cell.w), uint32_t(cell.h), 1);
    gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
}

// ---- Capture --------------------------------------------------------------------

Readback_Frame& readback_begin_frame(Readback_Queue& queue) {
    Readback_Frame& f = queue.frames[queue.write_index % 3];
    queue.write_index++;
    f.slots.clear();
    f.nodes.clear();
    f.node_frames.clear();
    f.node_cells.clear();
    f.entries.clear();
    f.frame = 0;
    return f;
}

void readback_issue(Readback_Queue& queue, Readback_Frame& frame, Export_Capture& capture,
                    const Texture_Swap_Chain& target, const Export_Cell& cell) {
    Export_Readback_Slot& s = capture.slots[(queue.write_index - 1) % 3];
    s.width = uint32_t(cell.w);
    s.height = uint32_t(cell.h);
    gl::glBindBuffer(GL_PIXEL_PACK_BUFFER, s.buffer);
    gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The capture's passes stored the image through image units.
    gl::glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    // Read without binding: the simulator's bind caches stay true.
    gl::glGetTextureImage(GLuint(target.current_handle), 0, GL_RGBA, s.half ? GL_HALF_FLOAT : GL_UNSIGNED_BYTE,
                          GLsizei(std::max<int64_t>(s.byte_size, 4)), nullptr);
    gl::glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    frame.slots.push_back(&s);
    frame.entries.push_back({&s, cell.x, cell.y, capture.routes});
}

bool dump_images(Export_State& state, cindrova_simulator::Context* sim) {
    cindrova_simulator::Gpu_Zone zone("Export: Dump Images");
    cindrova_simulator::Simulation_Context& sc = sim->sim_ctx;
    std::vector<nodes::Node_Render*> due;
    bool any_capture = false;
    for (nodes::Node_Render* r : state.renders)
        if (is_export_frame(sc, r)) {
            due.push_back(r);
            if (!export_group_get_by_node_id(state, r->node.id)->captures.empty()) any_capture = true;
        }
    if (!any_capture) {
        for (nodes::Node_Render* r : due) r->num_exported_frames++;
        return true;
    }
    Readback_Queue& q = state.readback_queue;
    Readback_Frame& f = readback_begin_frame(q);
    for (nodes::Node_Render* r : due) {
        graph::Node* camera_node = nodes::find_upstream_camera_node(&r->node);
        auto* camera = reinterpret_cast<nodes::Node_Camera*>(camera_node);
        if (camera_node && camera_node->vtable && camera_node->vtable->update) camera_node->vtable->update(camera_node);
        const int64_t k = r->num_exported_frames;
        const Export_Cell cell = export_cell(r, k);
        Export_Group* group = export_group_get_by_node_id(state, r->node.id);
        if (camera && cell.w > 0 && cell.h > 0) {
            // The preview starts black every frame; with one Render node
            // export_preview draws the first capture into it.
            if (!chain_is(*state.preview_texture, 1, cell.w, cell.h))
                remake_chain(*state.preview_texture, 1, cell.w, cell.h);
            cindrova_simulator::clear_texture_chain(*state.preview_texture, 0);
            // The node's images share a lighting; another node's camera and settings light anew.
            sim->render_epoch++;
            for (size_t i = 0; i < group->captures.size(); i++) {
                Export_Capture& capture = *group->captures[i];
                const int count = is_six_point(capture.capture_type) ? 7 : 3;
                if (!chain_is(*state.capture_target, uint64_t(count), cell.w, cell.h))
                    remake_chain(*state.capture_target, count, cell.w, cell.h);
                size_render_targets(*sim, camera, cell.w, cell.h);
                set_render_camera(sim, camera, cell.cw, cell.ch, cell.ox, cell.oy);
                copy_simulation_settings_for_export(&sc, r);
                if (!render_capture(*sim, capture, *state.capture_target, cell)) return false;
                // A cancel or the run's end asked for during the render: the
                // rest of the frame is left out, and nothing half-made is read.
                if (state.cancel_requested || sim->abandon_frame) return true;
                readback_issue(q, f, capture, *state.capture_target, cell);
                if (i == 0 && state.renders.size() == 1) export_preview(*sim, state, capture, cell);
            }
        }
        const int64_t frame = r->absolute_frames ? sc.steps : k;
        f.nodes.push_back(r);
        f.node_frames.push_back(frame);
        f.node_cells.push_back(k);
        f.frame = frame;
        r->num_exported_frames++;
    }
    return true;
}

// ---- Tile conversion -----------------------------------------------------------------

void async_buffer_read_tile(Readback_Tile_Job& job) {
    const int channels = std::clamp(job.channels, 0, 4);
    const size_t element = job.half ? 2 : 1;
    for (uint32_t j = 0; j < job.tile_height; j++) {
        const int64_t source_row = int64_t(job.source_height) - 1 - int64_t(job.tile_y + j);
        const int64_t destination_row = int64_t(job.image_y) + j;
        if (source_row < 0 || destination_row < 0 || destination_row >= int64_t(job.destination_height)) continue;
        for (uint32_t i = 0; i < job.tile_width; i++) {
            const int64_t dx = int64_t(job.image_x) + i;
            if (dx < 0 || dx >= int64_t(job.destination_width)) continue;
            const uint64_t sp = (uint64_t(source_row) * job.source_width + job.tile_x + i) * 4;
            const uint64_t dp = (uint64_t(destination_row) * job.destination_width + uint64_t(dx)) * uint64_t(channels);
            if ((sp + 4) * element > job.source_size || (dp + uint64_t(channels)) * element > job.destination_size)
                continue;
            if (job.half) {
                const uint16_t* s = reinterpret_cast<const uint16_t*>(job.source) + sp;
                uint16_t* d = reinterpret_cast<uint16_t*>(job.destination) + dp;
                uint16_t luminance = 0;
                if (job.luminance)
                    luminance = base::half_from_float(0.2126f * base::half_to_float(s[0]) +
                                                      0.7152f * base::half_to_float(s[1]) +
                                                      0.0722f * base::half_to_float(s[2]));
                for (int c = 0; c < channels; c++) {
                    const int32_t k = job.source_component[c];
                    if (k < 0) continue;
                    d[c] = k < 3 ? s[k] : luminance;
                }
            } else {
                const uint8_t* s = job.source + sp;
                uint8_t* d = job.destination + dp;
                uint8_t luminance = 0;
                if (job.luminance) {
                    const float l = 0.2126f * std::pow(float(s[0]), 2.2f) + 0.7152f * std::pow(float(s[1]), 2.2f) +
                                    0.0722f * std::pow(float(s[2]), 2.2f);
                    luminance = uint8_t(std::clamp(std::trunc(std::pow(l, 0.45454547f)), 0.0f, 255.0f));
                }
                for (int c = 0; c < channels; c++) {
                    const int32_t k = job.source_component[c];
                    if (k < 0) continue;
                    d[c] = k < 3 ? s[k] : luminance;
                }
            }
        }
    }
    Readback_Wait* wait = job.wait;
    if (!wait) return;
    std::lock_guard<std::mutex> lock(wait->mutex);
    wait->remaining.fetch_sub(1);
    wait->cond.notify_one();
}

namespace {

void tile_job_procedure(void* data, int64_t) { async_buffer_read_tile(*static_cast<Readback_Tile_Job*>(data)); }

kam::Image_Format unorm8_format(int64_t n) {
    switch (n) {
    case 1: return kam::Image_Format::R_UNORM8;
    case 2: return kam::Image_Format::RG_UNORM8;
    case 3: return kam::Image_Format::RGB_UNORM8;
    case 4: return kam::Image_Format::RGBA_UNORM8;
    default: return kam::Image_Format::SRGB;
    }
}
kam::Image_Format half_format(int64_t n) {
    switch (n) {
    case 1: return kam::Image_Format::R_F16;
    case 2: return kam::Image_Format::RG_F16;
    case 3: return kam::Image_Format::RGB_F16;
    case 4: return kam::Image_Format::RGBA_F16;
    default: return kam::Image_Format::SRGB;
    }
}

std::span<uint8_t> pixels_of(Export_Image& image) { return {image.pixels.get(), size_t(image.byte_size)}; }

// Hands one image to a writer; false when the request cannot be made.
bool request_write(Export_State& state, kam::Image* image, const std::string& path, std::string_view writer,
                   uint64_t flags) {
    kam::Context* kam_ctx = export_asset_context();
    kam::Resource* handle =
        kam_ctx ? kam::write_request(kam_ctx, kam::Write{path}, writer, image, flags, kio::Cache_Policy{}) : nullptr;
    // The request holds the writer's copy of the pixels; the image goes now.
    kam::image_free(image);
    if (!handle) return false;
    state.readback_queue.requests.push_back(handle);
    return true;
}

}  // namespace

// ---- Writers -----------------------------------------------------------------------------

bool write_singlelayer_image(Export_State& state, Export_Group& group, int64_t frame) {
    const nodes::Template_Variables variables = export_template_variables();
    nodes::Node_Render* node = group.node;
    for (auto& image : group.images) {
        const std::string path = nodes::node_render_get_filename(node, &image->destination->name, frame, variables);
        const int64_t n = image->destination->channel_count;
        const bool exr = node->file_type == nodes::Exported_Image_File_Type::Exr;
        // A two-channel TGA is grey and alpha: stored with the two channels its pixels hold.
        const kam::Image_Format format = exr ? half_format(n) : unorm8_format(n);
        kam::Image_Result made = kam::image_new("");
        if (!made.ok) return false;
        if (!kam::image_add_layer(made.image, "main", format, image->width, image->height, pixels_of(*image),
                                  kam::Image_Data_Mode::BORROW)
                 .ok) {
            kam::image_free(made.image);
            return false;
        }
        const char* writer = node->file_type == nodes::Exported_Image_File_Type::Png   ? "PNG"
                             : node->file_type == nodes::Exported_Image_File_Type::Tga ? "TGA"
                             : exr                                                     ? "EXR"
                                                                                       : "";
        if (!request_write(state, made.image, path, writer, 0)) return false;
    }
    return true;
}

bool write_multilayer_image(Export_State& state, Export_Group& group, int64_t frame) {
    nodes::Node_Render* node = group.node;
    kam::Image_Result made = kam::image_new("");
    if (!made.ok) return false;
    for (auto& image : group.images) {
        if (!kam::image_add_layer(made.image, image->destination->name, half_format(image->destination->channel_count),
                                  image->width, image->height, pixels_of(*image), kam::Image_Data_Mode::BORROW)
                 .ok) {
            kam::image_free(made.image);
            return false;
        }
    }
    const std::string path = multi_layer_filename(node, frame, export_template_variables());
    return request_write(state, made.image, path, "EXR", node->exr_type == nodes::EXR_Type::Multi_Part ? 4 : 0);
}

bool write_in_memory_image(Export_State& state, Export_Group& group) {
    for (auto& image : group.images) {
        kam::Image_Result made = kam::image_new("");
        if (!made.ok) return false;
        if (!kam::image_add_layer(made.image, "main", unorm8_format(image->destination->channel_count), image->width,
                                  image->height, pixels_of(*image), kam::Image_Data_Mode::BORROW)
                 .ok) {
            kam::image_free(made.image);
            return false;
        }
        const std::string path = app().kio ? kio::mem_link_bytes(app().kio, nullptr, 0, false) : std::string();
        if (path.empty()) {
            kam::image_free(made.image);
            return false;
        }
        if (!request_write(state, made.image, path, "JPG", 0)) return false;
    }
    return true;
}

// ---- Read-back -------------------------------------------------------------------------------

bool async_buffer_read(Export_State& state, Readback_Frame& frame) {
    // 1. Map.
    for (Export_Readback_Slot* s : frame.slots) {
        gl::glBindBuffer(GL_PIXEL_PACK_BUFFER, s->buffer);
        s->mapped = gl::glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY);
        gl::glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        if (!s->mapped) {
            for (Export_Readback_Slot* m : frame.slots)
                if (m->mapped) {
                    gl::glBindBuffer(GL_PIXEL_PACK_BUFFER, m->buffer);
                    gl::glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
                    gl::glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
                    m->mapped = nullptr;
                }
            return false;
        }
    }
    // 2. Jobs, 64 x 64 pixels each.
    Readback_Wait wait;
    std::vector<Readback_Tile_Job> jobs;
    for (const Readback_Entry& entry : frame.entries) {
        const Export_Readback_Slot& s = *entry.slot;
        for (const Export_Capture_Route& route : entry.routes) {
            Export_Image& image = *route.image;
            if (!image.pixels) continue;
            bool luminance = false;
            for (int32_t k : route.source_component) luminance |= k == 3;
            for (uint32_t ty = 0; ty < (s.height + 63) / 64; ty++)
                for (uint32_t tx = 0; tx < (s.width + 63) / 64; tx++) {
                    Readback_Tile_Job job;
                    job.source = static_cast<const uint8_t*>(s.mapped);
                    job.source_size = uint64_t(s.byte_size);
                    job.destination = image.pixels.get();
                    job.destination_size = image.byte_size;
                    job.source_width = s.width;
                    job.source_height = s.height;
                    job.destination_width = image.width;
                    job.destination_height = image.height;
                    job.tile_x = 64 * tx;
                    job.tile_y = 64 * ty;
                    job.image_x = entry.x + int32_t(64 * tx);
                    job.image_y = entry.y + int32_t(64 * ty);
                    job.tile_width = std::min<uint32_t>(s.width - 64 * tx, 64);
                    job.tile_height = std::min<uint32_t>(s.height - 64 * ty, 64);
                    job.luminance = luminance;
                    std::memcpy(job.source_component, route.source_component, sizeof job.source_component);
                    job.channels = int(image.destination->channel_count);
                    job.half = s.half;
                    job.wait = &wait;
                    jobs.push_back(job);
                }
        }
    }
    // 3. Queue; 4. wait.
    wait.remaining.store(int64_t(jobs.size()));
    kam::Context* kam_ctx = export_asset_context();
    kts::Context* pool = kam_ctx ? kam_ctx->kts_ctx : nullptr;
    for (Readback_Tile_Job& job : jobs) {
        if (pool)
            kts::queue(*pool, tile_job_procedure, &job);
        else
            async_buffer_read_tile(job);
    }
    {
        std::unique_lock<std::mutex> lock(wait.mutex);
        wait.cond.wait(lock, [&] { return wait.remaining.load() <= 0; });
    }
    // 5. Unmap.
    bool unmapped = true;
    for (Export_Readback_Slot* s : frame.slots) {
        gl::glBindBuffer(GL_PIXEL_PACK_BUFFER, s->buffer);
        unmapped &= gl::glUnmapBuffer(GL_PIXEL_PACK_BUFFER) == GL_TRUE;
        gl::glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        s->mapped = nullptr;
    }
    if (!unmapped) return false;
    // 6. Write.
    for (size_t i = 0; i < frame.nodes.size(); i++) {
        nodes::Node_Render* node = frame.nodes[i];
        const int64_t count = export_round(compute_frame_count(node, false));
        const int64_t number = i < frame.node_frames.size() ? frame.node_frames[i] : frame.frame;
        const int64_t cell = i < frame.node_cells.size() ? frame.node_cells[i] : number;
        if (node->export_mode == nodes::Export_Image_Mode::Flipbook) {
            // A sheet is written once, when its last cell has arrived.
            if (cell != count - 1) continue;
        } else if (node->export_mode != nodes::Export_Image_Mode::Sequence) {
            continue;
        }
        Export_Group* group = export_group_get_by_node_id(state, node->node.id);
        bool ok = true;
        if (state.thumbnail) {
            ok = write_in_memory_image(state, *group);
        } else {
            if (app().kio)
                for (auto& image : group->images) {
                    const std::string path = nodes::node_render_get_filename(node, &image->destination->name, 0,
                                                                             export_template_variables());
                    // The folder's own failure names the cause the file's would hide.
                    if (!kio::make_directory_all(app().kio, kio::path_dirname(app().kio, path)))
                        export_note_write_failure(path, kio::last_error_message());
                }
            switch (node->file_type) {
            case nodes::Exported_Image_File_Type::Png:
            case nodes::Exported_Image_File_Type::Tga: ok = write_singlelayer_image(state, *group, number); break;
            case nodes::Exported_Image_File_Type::Exr:
                ok = node->exr_type == nodes::EXR_Type::Single_Layer ? write_singlelayer_image(state, *group, number)
                                                                      : write_multilayer_image(state, *group, number);
                break;
            default: ok = false; break;
            }
        }
        if (!ok) return false;
    }
    return true;
}

void async_queue_reset(Readback_Queue& queue) {
    for (kam::Resource* handle : queue.requests) kam::dispose(handle);
    queue = Readback_Queue{};
}

}  // namespace cindrova2
