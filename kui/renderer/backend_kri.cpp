// The render-interface back-end: the user interface recorded into the render
// interface's command buffer and executed by its back-end ("kri-gl",
// "kri-debug" or "kri-null"). A frame is one stream of vertex words and
// primitive records into an 8 MiB buffer region and one indexed draw with
// the program of the technique "kui" (configuration "FOR_MAIN").
#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "base/allocator.h"
#include "base/log.h"
#include "kri/kri.h"
#include "kri/module.h"
#include "kui/kprofiler/profiler.h"
#include "kui/renderer/backend.h"
#include "kui/renderer/backend_kri_internal.h"
#include "kui/renderer/renderer.h"

namespace kui_renderer {

namespace {

constexpr int Slot_Count = 128;
constexpr int64_t Max_Referenced = 8;
constexpr int64_t Stream_Cpu_Bytes = 1048576;
constexpr int64_t Stream_Region_Bytes = 8388608;
constexpr uint32_t Max_Texture_Side = 16384;
constexpr const char* Technique_Name = "kui";
constexpr const char* Configuration_Name = "FOR_MAIN";

struct Slot {
    kri::Texture_Record* texture = nullptr;
    kri::Sampler_Description sampler{};
    bool owned = false;
    bool imported = false;  // a record over another renderer's texture, for this frame
};

struct KRI_Context {
    kri::Context* kri = nullptr;
    SDL_Window* window = nullptr;
    kri::Technique_Program* program = nullptr;
    kri::Promise_Group uploads;
    kri::Stream_Record* stream = nullptr;
    kri::Buffer_Record* region = nullptr;
    Slot slots[Slot_Count];
    std::bitset<Slot_Count> used;
    Slot* referenced[Max_Referenced] = {};
    int64_t referenced_len = 0;
    std::array<uint32_t, 2> size{0, 0};
    bool vsync = false;
    bool configured = false;
    base::Allocator* allocator = nullptr;
    // The program's register values as last sent, and which of them the
    // current instance has not received yet.
    float projection[16] = {};
    bool projection_changed = true;
    bool samplers_changed = true;
    bool program_failed = false;
    // The GPU time of the frame's commands, from the begin's clear to the
    // draw; only on a back-end with a device.
    kri::Timer_Record* timer = nullptr;
    bool timing = false;  // a begin is recorded in this frame
};

KRI_Context* context_of(void* ctx) { return static_cast<KRI_Context*>(ctx); }
Slot* slot_of(Texture* texture) { return reinterpret_cast<Slot*>(texture); }

kri::Sampler_Description sampler_of(Texture_Filter filter, Texture_Wrap wrap) {
    kri::Sampler_Description s{};
    const uint8_t f = filter == Texture_Filter::NEAREST ? 0 : 1;
    s.min_filter = s.mag_filter = f;
    const uint8_t w = wrap == Texture_Wrap::REPEAT ? 0 : 2;
    s.wrap[0] = s.wrap[1] = s.wrap[2] = w;
    s.mip_mode = 0;
    s.max_anisotropy = 0;
    s.min_lod = 0;
    s.max_lod = 1000;
    return s;
}

kri::Texture_Format format_of(Channel_Kind kind) {
    switch (kind) {
    case Channel_Kind::R: return kri::Texture_Format::R_UNORM8;
    case Channel_Kind::RG: return kri::Texture_Format::RG_UNORM8;
    case Channel_Kind::RF16: return kri::Texture_Format::R_F16;
    case Channel_Kind::RGF16: return kri::Texture_Format::RG_F16;
    case Channel_Kind::RGBAF16: return kri::Texture_Format::RGBA_F16;
    case Channel_Kind::RGBA:
    case Channel_Kind::NONE: break;
    }
    return kri::Texture_Format::RGBA_UNORM8;
}

int lowest_free_slot(KRI_Context* c) {
    for (int i = 0; i < Slot_Count; ++i)
        if (!c->used[size_t(i)]) return i;
    return -1;
}

void free_slot(KRI_Context* c, Slot* slot) {
    c->used[size_t(slot - c->slots)] = false;
    *slot = Slot{};
}

void free_linked_slots(KRI_Context* c) {
    for (int i = 0; i < Slot_Count; ++i) {
        if (!c->used[size_t(i)] || c->slots[i].owned) continue;
        if (c->slots[i].imported && c->slots[i].texture)
            kri::queue_destroy_texture(c->kri->queue, *c->slots[i].texture);
        free_slot(c, &c->slots[i]);
    }
    c->referenced_len = 0;
}

Texture_Ref reference_slot(KRI_Context* c, Slot* slot) {
    for (int64_t j = 0; j < c->referenced_len; ++j)
        if (c->referenced[j] == slot) return {Texture_Id(j + 2), true};
    if (c->referenced_len == Max_Referenced) return {0, false};
    c->referenced[c->referenced_len] = slot;
    return {Texture_Id(c->referenced_len++ + 2), true};
}

// The region of the frame's stream: from the first buffer heap with room
// for it, else from a heap of its own.
kri::Buffer_Record* allocate_region(kri::Context& ctx) {
    kri::Pool& heaps = ctx.pools[kri::POOL_HEAP];
    for (int64_t i = 0; i < heaps.capacity; ++i) {
        if (!kri::pool_taken(heaps, i)) continue;
        auto* heap = static_cast<kri::Heap_Record*>(kri::pool_slot(heaps, i));
        if (heap == ctx.stream_heap || heap->header.destroyed.load() || !heap->arena) continue;
        if (heap->size - kri::arena_used(*heap->arena) < uint64_t(Stream_Region_Bytes)) continue;
        if (kri::Buffer_Record* region = kri::buffer_create(ctx, *heap, Stream_Region_Bytes)) return region;
    }
    kri::Range_Arena description;
    description.size = uint64_t(Stream_Region_Bytes);
    kri::Heap_Record* heap = nullptr;
    if (!kri::heap_init(ctx, 1, description, heap)) return nullptr;
    kri::Buffer_Record* region = kri::buffer_create(ctx, *heap, Stream_Region_Bytes);
    if (!region) kri::queue_destroy_heap(ctx.queue, *heap);
    return region;
}

void finish_stream(KRI_Context* c) {
    if (c->stream) kri::stream_destroy(c->stream);
    c->stream = nullptr;
    if (c->region) kri::buffer_destroy(*c->kri, c->region);
    c->region = nullptr;
}

// Appends bytes to the stream through its CPU buffer, flushing whenever the
// buffer is full; false when a flush failed.
bool stream_append(kri::Stream_Record& stream, const uint8_t* bytes, int64_t length) {
    while (length > 0) {
        const int64_t room = Stream_Cpu_Bytes - stream.pending_length;
        const int64_t n = std::min(room, length);
        if (n > 0) {
            std::memcpy(stream.pending + stream.pending_length, bytes, size_t(n));
            stream.pending_length += n;
            bytes += n;
            length -= n;
        }
        if (stream.pending_length == Stream_Cpu_Bytes && !kri::stream_flush(stream)) return false;
    }
    return true;
}

// The stream's position within its region.
uint64_t stream_position(const kri::Stream_Record& stream) { return stream.flushed + uint64_t(stream.pending_length); }

bool stream_align(kri::Stream_Record& stream, uint64_t alignment) {
    const uint64_t position = stream_position(stream);
    const uint64_t padding = (alignment - position % alignment) % alignment;
    static const uint8_t zeros[256] = {};
    return stream_append(stream, zeros, int64_t(std::min<uint64_t>(padding, sizeof(zeros))));
}

// Takes a finished rebuild in, drops a failed one, and requests the first
// build; the caller holds the program's lock.
void evaluate_program(KRI_Context* c) {
    kri::Context& ctx = *c->kri;
    kri::Technique_Program& tp = *c->program;
    if (tp.pending && tp.pending_promise) {
        uint8_t done = 1, failed = 2;
        if (tp.pending_promise->state.compare_exchange_strong(done, 3)) {
            if (tp.current) kri::queue_destroy_program(ctx.queue, *tp.current);
            tp.current = tp.pending;
            tp.pending = nullptr;
            tp.pending_promise = nullptr;
            tp.ready.exchange(true);
            c->projection_changed = c->samplers_changed = true;
        } else if (tp.pending_promise->state.compare_exchange_strong(failed, 3)) {
            kri::queue_destroy_program(ctx.queue, *tp.pending);
            tp.pending = nullptr;
            tp.pending_promise = nullptr;
            c->program_failed = true;
        }
    }
    if (!tp.current && !tp.pending && !c->program_failed) {
        kri::Program_Record* instance = kri::technique_program_create_instance(ctx, tp);
        kri::Promise_Record* promise = instance ? kri::promise_create(ctx) : nullptr;
        if (instance && promise && kri::program_submit(ctx, *instance, promise)) {
            tp.pending = instance;
            tp.pending_promise = promise;
        } else {
            if (promise) kri::pool_free(ctx.pools[kri::POOL_PROMISE], promise);
            if (instance) kri::queue_destroy_program(ctx.queue, *instance);
            c->program_failed = true;
            log_error("Could not build the user interface's program");
        }
    }
}

// Blending over what is drawn, no depth and no culling: the user interface
// in painter's order.
kri::Pipeline_State draw_state(std::array<uint32_t, 2> size) {
    kri::Pipeline_State s = kri::default_pipeline_state();
    s.attachments[0] = kri::Blend_State{0xF, 6, 7, 0, 6, 7, 0, 1, 0};
    s.depth_test = 0;
    s.depth_write = 0;
    s.culling = 0;
    s.scissor_enabled = 0;
    for (auto& v : s.viewports) v[0] = v[1] = v[2] = v[3] = 0;
    s.viewports[0][2] = float(size[0]);
    s.viewports[0][3] = float(size[1]);
    return s;
}

korvane_profiler::Location zone_location() {
    static const korvane_profiler::Location here = korvane_profiler::location_of(CINDROVA_HERE);
    return here;
}

void kri_fini(void* ctx);

Backend_Started kri_init(const Backend_Options& options) {
    if (!options.user) {
        log_error("The renderer backend %.*s needs storage for the render interface", int(options.backend.size()),
                  options.backend.data());
        return {};
    }
    base::Allocator* allocator = base::context_allocator();
    auto* c = new (allocator->allocate(sizeof(KRI_Context), 16)) KRI_Context();
    c->allocator = allocator;
    kri::Options o;
    o.window = options.window;
    o.jobs = options.kts_ctx;
    o.files = options.kio_ctx;
    o.options.emplace("USE_BINARY_PROGRAMS", std::string(1, render_interface_uses_binary_programs() ? '1' : '0'));
    // The application draws its viewport with OpenGL on the same context.
    o.options.emplace("SHARED_CONTEXT", std::string(1, '1'));
    auto* started = new (options.user) kri::Context();
    if (!kri::init(*started, options.backend, o)) {
        std::destroy_at(started);
        std::memset(options.user, 0, sizeof(kri::Context));
        std::destroy_at(c);
        allocator->deallocate(c, sizeof(KRI_Context), 16);
        return {};
    }
    c->kri = started;
    kri::Technique* technique = nullptr;
    if (started->techniques) {
        const auto found = started->techniques->find(Technique_Name);
        if (found != started->techniques->end()) technique = found->second;
    }
    if (!technique) {
        log_error("Could not find technique: '%s'\n", Technique_Name);
        kri_fini(c);
        return {};
    }
    kri::Technique_Configuration* configuration = kri::technique_find_configuration(*technique, Configuration_Name);
    if (!configuration) {
        log_error("Could not find configuration: \"%s\" inside technique: \"%s\"", Configuration_Name, Technique_Name);
        log_error("  Only the following configurations exist:");
        for (int i = 0; i < 256; ++i)
            if (technique->configurations.occupied(i))
                log_error("    %s", technique->configurations.values[i].name.c_str());
        kri_fini(c);
        return {};
    }
    {
        std::lock_guard<std::mutex> guard(configuration->lock);
        switch (configuration->kind) {
        case kri::Technique_Configuration_Kind::GENERAL:
        case kri::Technique_Configuration_Kind::VARIANT:
            if (!configuration->programs.empty()) c->program = configuration->programs[0].get();
            break;
        case kri::Technique_Configuration_Kind::PERMUTE:
            for (size_t i = 0; i < configuration->permutations.size() && i < configuration->programs.size(); ++i)
                if (configuration->permutations[i] == 0) {
                    c->program = configuration->programs[i].get();
                    break;
                }
            break;
        }
    }
    if (!c->program) {
        log_error("Technique '%s' has no program for configuration '%s'", Technique_Name, Configuration_Name);
        kri_fini(c);
        return {};
    }
    c->window = options.window;
    c->region = allocate_region(*started);
    c->stream = c->region ? kri::stream_create(*started, c->region) : nullptr;
    if (c->stream) {
        c->stream->pending = static_cast<uint8_t*>(std::malloc(size_t(Stream_Cpu_Bytes)));
        c->stream->pending_capacity = c->stream->pending ? Stream_Cpu_Bytes : 0;
    }
    if (!c->stream || !c->stream->pending || !kri::command_buffer_track_heap(started->queue, *c->region->heap)) {
        log_error("Could not allocate the user interface's stream");
        kri_fini(c);
        return {};
    }
    if (!started->api.name.empty()) c->timer = kri::timer_create(*started);
    return {c, true};
}

void kri_fini(void* ctx) {
    KRI_Context* c = context_of(ctx);
    if (!c) return;
    if (c->kri) {
        free_linked_slots(c);
        finish_stream(c);
    }
    kri::promise_group_fini(c->uploads);
    if (c->timer) kri::queue_destroy_timer(c->kri->queue, *c->timer);
    if (kri::Context* started = c->kri) {
        kri::fini(*started);
        std::destroy_at(started);
        std::memset(static_cast<void*>(started), 0, sizeof(kri::Context));
    }
    base::Allocator* allocator = c->allocator;
    std::destroy_at(c);
    allocator->deallocate(c, sizeof(KRI_Context), 16);
}

bool kri_begin(void* ctx, std::array<float, 4> clear_color, std::array<uint32_t, 2> dimensions, bool vsync) {
    KRI_Context* c = context_of(ctx);
    kri::Context& k = *c->kri;
    if (!c->configured || dimensions != c->size || vsync != c->vsync) {
        if (k.default_texture) {
            k.default_texture->size[0] = k.default_texture->levels[0].size[0] = dimensions[0];
            k.default_texture->size[1] = k.default_texture->levels[0].size[1] = dimensions[1];
        }
        if (k.default_target) {
            k.default_target->size[0] = dimensions[0];
            k.default_target->size[1] = dimensions[1];
        }
        if (auto* command = static_cast<kri::Reconfigure_Command*>(kri::command_buffer_append(
                k.queue, kri::Command_Kind::Reconfigure, sizeof(kri::Reconfigure_Command), KRI_CALLER))) {
            command->width = int32_t(dimensions[0]);
            command->height = int32_t(dimensions[1]);
            command->vsync = vsync ? 1 : 0;
            ++k.queue.counters[int(kri::Command_Kind::Reconfigure)];
        }
        c->size = dimensions;
        c->vsync = vsync;
        c->configured = true;
    }
    if (!k.default_target) return false;
    if (!kri::command_buffer_track_target(k.queue, *k.default_target)) return true;
    if (c->timer && !c->timing) c->timing = kri::command_buffer_profile(k.queue, *c->timer, true);
    if (auto* clear = static_cast<kri::Clear_Command*>(
            kri::command_buffer_append(k.queue, kri::Command_Kind::Clear, sizeof(kri::Clear_Command), KRI_CALLER))) {
        clear->object = kri::Resource{k.default_target, kri::Resource_Tag::Target};
        clear->region.tag = kri::Region_Tag::Target;
        clear->region.target.count = 1;
        clear->region.target.buffers[0] = 0;
        for (int i = 0; i < 4; ++i) clear->target.colors[0][i] = clear_color[size_t(i)];
        clear->target.clears = 4;  // colour attachment 0 only
        ++k.queue.counters[int(kri::Command_Kind::Clear)];
    }
    return true;
}

bool kri_end(void* ctx, Draw_List* list) {
    KRI_Context* c = context_of(ctx);
    kri::Context& k = *c->kri;
    korvane_profiler::begin_timed_gpu_block("Render UI", zone_location());
    kri::promise_group_update(c->uploads);

    kri::Stream_Record& stream = *c->stream;
    stream.flushed = 0;
    stream.pending_length = 0;
    uint64_t vertex_offset = stream_position(stream);
    const int64_t words = std::clamp<int64_t>(list->vertex_len, 0, int64_t(list->vertex_buffer.size()));
    if (!stream_append(stream, reinterpret_cast<const uint8_t*>(list->sorted_vertex_buffer.data()),
                       words * int64_t(sizeof(Vertex))))
        vertex_offset = 0;
    stream_align(stream, 256);
    uint64_t primitive_offset = stream_position(stream);
    uint64_t primitive_size =
        uint64_t(std::clamp<int64_t>(list->primitive_size, 0, int64_t(list->primitive_buffer.size())));
    if (!stream_append(stream, list->primitive_buffer.data(), int64_t(primitive_size)))
        primitive_offset = primitive_size = 0;
    kri::stream_flush(stream);

    kri::Technique_Program& tp = *c->program;
    kri::Program_Record* program = nullptr;
    {
        std::lock_guard<std::mutex> guard(tp.lock);
        evaluate_program(c);
        program = tp.current;
    }
    if (program) {
        const float w = float(std::max<uint32_t>(c->size[0], 1));
        const float h = float(std::max<uint32_t>(c->size[1], 1));
        const float projection[16] = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1};
        if (std::memcmp(projection, c->projection, sizeof(projection)) != 0) {
            std::memcpy(c->projection, projection, sizeof(projection));
            c->projection_changed = true;
        }
        kri::Program_Binding binding{};
        binding.program = program;
        // The register values the draw carries: the projection when it
        // changed, the samplers' texture units once per instance.
        uint8_t registers[128 * 64];
        uint32_t bytes = 0;
        int32_t unit = 0;
        for (int64_t r = 0; r < program->registers.length && r < 128; ++r) {
            const kri::Value_Kind kind = program->registers[r].kind;
            const uint32_t stride = kri::register_stride(kind);
            const bool sampler = kind <= kri::Value_Kind::SAMPLERCM;
            const bool send = r == 0 ? c->projection_changed : sampler && c->samplers_changed;
            if (send && bytes + stride <= sizeof(registers)) {
                std::memset(registers + bytes, 0, stride);
                if (r == 0)
                    std::memcpy(registers + bytes, c->projection, std::min<size_t>(stride, sizeof(c->projection)));
                else
                    std::memcpy(registers + bytes, &unit, sizeof(unit));
                binding.register_mask[r / 64] |= uint64_t(1) << (r % 64);
                bytes += stride;
            }
            if (sampler) ++unit;
        }
        binding.register_bytes = bytes;
        binding.texture_count = uint32_t(c->referenced_len);
        for (int64_t i = 0; i < c->referenced_len; ++i) {
            binding.textures[i].texture = c->referenced[i]->texture;
            binding.textures[i].sampler = c->referenced[i]->sampler;
        }
        binding.buffer_count = 1;
        binding.buffers[0] = kri::Storage_Binding{c->region, primitive_offset, primitive_size, 1, {}};
        bool tracked = k.default_target && kri::command_buffer_track_target(k.queue, *k.default_target) &&
                       kri::command_buffer_track_heap(k.queue, *c->region->heap);
        for (int64_t i = 0; tracked && i < c->referenced_len; ++i)
            tracked = kri::command_buffer_track_resource(k.queue, *c->referenced[i]->texture);
        if (tracked) {
            if (kri::Draw_Command* draw =
                    kri::record_draw(k, binding, registers, k.default_target, c->region, nullptr, KRI_CALLER)) {
                draw->state = draw_state(c->size);
                draw->index_kind = 1;
                draw->primitive = kri::Primitive::TRIANGLES;
                draw->count = uint32_t(words);
                draw->first = uint32_t(vertex_offset / 4);
                c->projection_changed = c->samplers_changed = false;
            }
        }
    }
    if (c->timer && c->timing) kri::command_buffer_profile(k.queue, *c->timer, false);
    c->timing = false;
    const bool ok = kri::execute(k);
    free_linked_slots(c);
    // The frame's GPU time reaches the timer a few frames later: the zone
    // shows the newest one.
    double milliseconds = 0;
    korvane_profiler::end_timed_gpu_block(
        "Render UI", zone_location(),
        c->timer && kri::timer_latest(*c->timer, milliseconds) ? int64_t(milliseconds * 1e6) : 0);
    return ok;
}

Texture_Created kri_texture_create(void* ctx, const Image& image, Texture_Filter filter, Texture_Wrap wrap,
                                   std::string_view, base::Source_Location) {
    KRI_Context* c = context_of(ctx);
    kri::Context& k = *c->kri;
    kri::Pool& pool = kri::texture_pool(k, 1);
    auto* texture = static_cast<kri::Texture_Record*>(kri::pool_allocate(pool));
    if (!texture) return {};
    std::memset(static_cast<void*>(texture), 0, size_t(kri::texture_core_size));
    const uint32_t width = uint32_t(std::max(image.width, 0)), height = uint32_t(std::max(image.height, 0));
    const uint32_t size[3] = {width, height, 1};
    if (width > Max_Texture_Side || height > Max_Texture_Side ||
        !kri::texture_init(*texture, k, size, format_of(image.channels), false)) {
        kri::pool_free(pool, texture);
        return {};
    }
    const int index = lowest_free_slot(c);
    if (index < 0) {
        kri::queue_destroy_texture(k.queue, *texture);
        return {};
    }
    Slot* slot = &c->slots[index];
    c->used[size_t(index)] = true;
    *slot = Slot{texture, sampler_of(filter, wrap), true};
    auto* result = reinterpret_cast<Texture*>(slot);
    // Not tracked yet: the upload of its pixels, or a frame that references
    // it, makes it at that submission.
    if (!image.data.empty()) {
        const Backend& self = backend_kri;
        self.texture_update(ctx, result, image);
    }
    return {result, true};
}

void kri_texture_destroy(void* ctx, Texture* texture) {
    KRI_Context* c = context_of(ctx);
    if (!texture) return;
    Slot* slot = slot_of(texture);
    if (slot->owned && slot->texture) kri::queue_destroy_texture(c->kri->queue, *slot->texture);
    free_slot(c, slot);
}

void kri_texture_update(void* ctx, Texture* texture, const Image& image) {
    KRI_Context* c = context_of(ctx);
    if (!texture || !slot_of(texture)->texture) return;
    kri::Texture_Record& t = *slot_of(texture)->texture;
    const uint64_t bytes = t.total_size;
    std::unique_ptr<uint8_t[]> padded;
    const uint8_t* source = image.data.data();
    if (image.data.size() < bytes) {
        // A short image leaves the rest of the texture zero.
        padded = std::make_unique<uint8_t[]>(size_t(bytes));
        std::memcpy(padded.get(), image.data.data(), image.data.size());
        source = padded.get();
    }
    kri::Promise_Record* promise = nullptr;
    if (kri::upload_texture(*c->kri, t, source, bytes, &promise, KRI_CALLER) && promise)
        kri::promise_group_add(c->uploads, promise);
}

Texture_Ref kri_texture_reference(void* ctx, Texture* texture) {
    if (!texture) return {0, false};
    return reference_slot(context_of(ctx), slot_of(texture));
}

uint64_t kri_texture_handle(void*, Texture* texture) {
    return texture ? uint64_t(reinterpret_cast<uintptr_t>(slot_of(texture)->texture)) : 0;
}

// A handle names a texture of this render interface only when it points at
// a taken slot of one of its texture pools; anything else (a name another
// renderer made) is refused rather than read.
kri::Texture_Record* texture_of_handle(kri::Context& k, uint64_t handle) {
    if (!handle) return nullptr;
    const auto* at = reinterpret_cast<const uint8_t*>(uintptr_t(handle));
    for (uint8_t type = 0; type < 4; ++type) {
        kri::Pool& pool = kri::texture_pool(k, type);
        if (!pool.data || at < pool.data || at >= pool.data + pool.capacity * pool.stride) continue;
        const int64_t offset = at - pool.data;
        if (offset % pool.stride != 0 || !kri::pool_taken(pool, offset / pool.stride)) return nullptr;
        return reinterpret_cast<kri::Texture_Record*>(uintptr_t(handle));
    }
    return nullptr;
}

Texture_Ref kri_texture_link(void* ctx, uint64_t handle) {
    KRI_Context* c = context_of(ctx);
    kri::Texture_Record* texture = texture_of_handle(*c->kri, handle);
    if (texture) {
        for (int i = 0; i < Slot_Count; ++i)
            if (c->used[size_t(i)] && c->slots[i].texture == texture) return reference_slot(c, &c->slots[i]);
    } else {
        // An OpenGL name of the application's own drawing (a viewport, a
        // preview) on the render interface's context: imported for the frame.
        for (int i = 0; i < Slot_Count; ++i)
            if (c->used[size_t(i)] && c->slots[i].imported && kri::gl_texture_name(*c->slots[i].texture) == handle)
                return reference_slot(c, &c->slots[i]);
    }
    const int index = lowest_free_slot(c);
    if (index < 0) return {0, false};
    const bool imported = !texture;
    if (imported && (handle > UINT32_MAX || !(texture = kri::gl_texture_import(*c->kri, uint32_t(handle)))))
        return {0, false};
    c->used[size_t(index)] = true;
    c->slots[index] = Slot{texture, sampler_of(Texture_Filter::LINEAR, Texture_Wrap::CLAMP), false, imported};
    Texture_Ref ref = reference_slot(c, &c->slots[index]);
    if (!ref.ok) {
        if (imported) kri::queue_destroy_texture(c->kri->queue, *texture);
        free_slot(c, &c->slots[index]);
    }
    return ref;
}

bool binary_programs = false;

}  // namespace

const Backend backend_kri = {
    kri_init,           kri_fini,
    kri_begin,          kri_end,
    kri_texture_create, kri_texture_destroy,
    kri_texture_update, kri_texture_reference,
    kri_texture_handle, kri_texture_link,
};

size_t render_interface_storage_size() { return sizeof(kri::Context); }
size_t render_interface_storage_alignment() { return alignof(kri::Context); }

void set_render_interface_binary_programs(bool on) { binary_programs = on; }
bool render_interface_uses_binary_programs() { return binary_programs; }

kri::Context* render_interface_of(void* ctx) { return ctx ? context_of(ctx)->kri : nullptr; }

uint32_t gl_texture_name(const Renderer* renderer, Texture* texture) {
    if (!renderer || !renderer->backend || !texture) return 0;
    const uint64_t handle = renderer->backend->texture_handle(renderer->ctx, texture);
    if (renderer->backend == &backend_gl) return uint32_t(handle);
    if (renderer->backend != &backend_kri || !slot_of(texture)->texture) return 0;
    return kri::gl_texture_name(*slot_of(texture)->texture);
}

}  // namespace kui_renderer
