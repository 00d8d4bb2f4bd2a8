// The render-interface context: start-up with a back-end chosen by name,
// the per-frame execute and shutdown.
#include <SDL2/SDL.h>

#include <map>
#include <new>

#include "base/log.h"
#include "kri/device.h"
#include "base/allocator.h"
#include "kri/kri.h"
#include "kri/package.h"

namespace kri {

namespace {

struct Pool_Spec {
    const char* name;
    int64_t core;
    uint32_t Backend_Sizes::*part;
    int64_t capacity;
};

const Pool_Spec pool_specs[POOL_COUNT] = {
    {"1D texture", texture_core_size, &Backend_Sizes::texture, 512},
    {"2D texture", texture_core_size, &Backend_Sizes::texture, 512},
    {"3D texture", texture_core_size, &Backend_Sizes::texture, 512},
    {"Cubemap texture", texture_core_size, &Backend_Sizes::texture, 512},
    {"Timer", timer_core_size, &Backend_Sizes::timer, 16384},
    {"Target", target_core_size, &Backend_Sizes::target, 512},
    {"Program", program_core_size, &Backend_Sizes::program, 16384},
    {"Recorder", recorder_core_size, &Backend_Sizes::recorder, 32},
    {"Replayer", replayer_core_size, &Backend_Sizes::replayer, 32},
    {"Heap", heap_core_size, &Backend_Sizes::heap, 128},
    {"Promise", promise_core_size, nullptr, 8192},
    {"Transfer", transfer_core_size, nullptr, 4096},
    {"Buffer", buffer_core_size, nullptr, 512},
    {"Stream", stream_core_size, nullptr, 4},
};

// Undoes init's steps in reverse order; `stage` says how far it came.
enum Stage { STAGE_QUEUE = 1, STAGE_STAGING, STAGE_PACKAGES, STAGE_BACKEND, STAGE_DEVICE_INFO, STAGE_POOLS };

void undo(Context& ctx, int stage) {
    if (stage >= STAGE_POOLS)
        for (Pool& pool : ctx.pools) pool_fini(pool);
    if (stage >= STAGE_DEVICE_INFO) device_info_fini(ctx.device_info, ctx);
    if (stage >= STAGE_BACKEND) {
        if (ctx.backend.fini) ctx.backend.fini(ctx.backend_data, ctx);
        ::operator delete (ctx.backend_data, std::align_val_t{16});
        ctx.backend_data = nullptr;
    }
    if (stage >= STAGE_PACKAGES) packages_fini(ctx);
    if (stage >= STAGE_STAGING) staging_heap_gc(ctx.staging, true);
    if (stage >= STAGE_QUEUE) queue_fini(ctx.queue);
    frame_timer_fini(ctx.timer);
    delete ctx.frame_arena;
    ctx.frame_arena = nullptr;
}

void release_slot(Context& ctx, int pool, void* record) { pool_free(ctx.pools[pool], record); }

}  // namespace

bool init(Context& ctx, std::string_view name, const Options& options) {
    const uint64_t start = performance_counter();
    ctx.files = options.files;
    ctx.jobs = options.jobs;
    ctx.frame_arena = new base::Arena();
    frame_timer_init(ctx.timer);
    ctx.queue.context = &ctx;
    if (!command_buffer_init(ctx.queue)) {
        undo(ctx, 0);
        return false;
    }
    if (!staging_heap_init(ctx.staging, 33554432)) {
        undo(ctx, STAGE_QUEUE);
        return false;
    }
    if (!add_builtin_package(ctx) || !add_package_from_mount(ctx, "krf", "") ||
        !add_package_from_mount(ctx, "kri-product", "")) {
        undo(ctx, STAGE_PACKAGES);
        return false;
    }
    const std::map<std::string_view, const Backend*> backends = {
        {"kri-null", &null_backend()}, {"kri-debug", &debug_backend()}, {"kri-gl", &gl_backend()}};
    const auto found = backends.find(name);
    if (found == backends.end()) {
        log_error("Unknown rendering backend: %.*s", (int)name.size(), name.data());
        undo(ctx, STAGE_PACKAGES);
        return false;
    }
    ctx.backend = *found->second;
    ctx.backend_name = std::string(name);
    ctx.backend_is_null = name == "kri-null";
    ctx.sizes = Backend_Sizes{};
    if (ctx.backend.sizes) ctx.backend.sizes(ctx.sizes);
    if (ctx.sizes.context == 0) {
        undo(ctx, STAGE_PACKAGES);
        return false;
    }
    ctx.backend_data = ::operator new (ctx.sizes.context, std::align_val_t{16}, std::nothrow);
    if (!ctx.backend_data) {
        undo(ctx, STAGE_PACKAGES);
        return false;
    }
    std::memset(ctx.backend_data, 0, ctx.sizes.context);
    if (!ctx.backend.init || !ctx.backend.init(ctx.backend_data, options, ctx)) {
        ::operator delete (ctx.backend_data, std::align_val_t{16});
        ctx.backend_data = nullptr;
        undo(ctx, STAGE_PACKAGES);
        return false;
    }
    ctx.device = Device{};
    ctx.api = Backend_Api{};
    if (ctx.backend.device) ctx.backend.device(ctx.device, ctx.backend_data);
    if (ctx.backend.api) ctx.backend.api(ctx.api, ctx.backend_data);
    if (!device_info_init(ctx.device_info, ctx.jobs, ctx)) {
        undo(ctx, STAGE_BACKEND);
        return false;
    }
    const bool no_battery = SDL_GetPowerInfo(nullptr, nullptr) == SDL_POWERSTATE_NO_BATTERY;
    if (!device_complete(ctx.device, no_battery, gpu_model_list(ctx.device.vendor))) {
        undo(ctx, STAGE_DEVICE_INFO);
        return false;
    }
    // A software rasterizer has no GPU vendor or platform to find: nothing failed, so those two are no errors there.
    const base::Log_Level missing = ctx.device.software ? base::Log_Level::Info : base::Log_Level::Error;
    if (ctx.device.vendor == Device_Vendor::UNKNOWN)
        base::logf(missing, CINDROVA_HERE, "Could not determine GPU vendor");
    if (ctx.device.model.empty()) log_error("Could not determine GPU model");
    if (ctx.device.platform == Device_Platform::UNKNOWN)
        base::logf(missing, CINDROVA_HERE, "Could not determine GPU platform");
    if (!ctx.device.has_driver) log_error("Could not determine GPU driver");
    log_info("Rendering using [%s] [%d.%d] on [%s] [%s] [%s] [%s] driver [%s]", ctx.api.name.c_str(), ctx.api.major,
             ctx.api.minor, class_name(ctx.device.device_class), platform_name(ctx.device.platform),
             vendor_name(ctx.device.vendor), ctx.device.model.c_str(), driver_text(ctx.device).c_str());
    for (int i = 0; i < POOL_COUNT; ++i) {
        const Pool_Spec& spec = pool_specs[i];
        const int64_t size = spec.core + (spec.part ? ctx.sizes.*(spec.part) : 0);
        if (!pool_init(ctx.pools[i], size, spec.capacity, spec.name)) {
            for (int j = 0; j < i; ++j) pool_fini(ctx.pools[j]);
            undo(ctx, STAGE_DEVICE_INFO);
            return false;
        }
    }
    int width = 0, height = 0;
    if (options.window) SDL_GetWindowSize(options.window, &width, &height);
    ctx.default_texture = static_cast<Texture_Record*>(pool_allocate(ctx.pools[POOL_TEXTURE_2D]));
    const uint32_t size[3] = {(uint32_t)std::max(width, 0), (uint32_t)std::max(height, 0), 1};
    ctx.default_target = static_cast<Target_Record*>(pool_allocate(ctx.pools[POOL_TARGET]));
    if (!ctx.default_texture || !ctx.default_target ||
        !texture_init(*ctx.default_texture, ctx, size, Texture_Format::RGBA_UNORM8, false)) {
        undo(ctx, STAGE_POOLS);
        return false;
    }
    const Attachment attachment{ctx.default_texture};
    target_init(*ctx.default_target, ctx, &attachment, 1);
    // The stream ring over the whole stream heap.
    ctx.ring_size = stream_ring_size;
    ctx.ring_slot = 0;
    ctx.ring_cursor = 0;
    Range_Arena description;
    description.size = ctx.ring_size;
    uint64_t offset = 0;
    if (!heap_init(ctx, 0, description, ctx.stream_heap) ||
        !(ctx.stream_buffer = static_cast<Buffer_Record*>(pool_allocate(ctx.pools[POOL_BUFFER]))) ||
        !arena_allocate(*ctx.stream_heap->arena, ctx.ring_size, KRI_CALLER, offset)) {
        if (ctx.stream_heap) heap_fini(*ctx.stream_heap);
        undo(ctx, STAGE_POOLS);
        return false;
    }
    std::memset(static_cast<void*>(ctx.stream_buffer), 0, sizeof(Buffer_Record));
    ctx.stream_buffer->header.context = &ctx;
    ctx.stream_buffer->heap = ctx.stream_heap;
    ctx.stream_buffer->offset = offset;
    ctx.stream_buffer->size = ctx.stream_buffer->capacity = (int64_t)ctx.ring_size;
    if (!command_buffer_track_heap(ctx.queue, *ctx.stream_heap) || !queue_submit(ctx.queue)) {
        heap_fini(*ctx.stream_heap);
        undo(ctx, STAGE_POOLS);
        return false;
    }
    ctx.stream_memory =
        static_cast<uint8_t*>(ctx.backend.stream_memory ? ctx.backend.stream_memory(ctx.backend_data, ctx) : nullptr);
    packages_load(ctx);
    if (!techniques_compile(ctx)) {
        heap_fini(*ctx.stream_heap);
        undo(ctx, STAGE_POOLS);
        return false;
    }
    log_info("Initialized KRI in %s", base::format_duration((int64_t)(performance_counter() - start)).c_str());
    return true;
}

bool execute(Context& ctx) {
    Pool& promises = ctx.pools[POOL_PROMISE];
    Pool& transfers = ctx.pools[POOL_TRANSFER];
    auto release_transfer = [&](Transfer_Record* transfer) {
        if (transfer->chunk) {
            Lock_Guard guard(ctx.staging.lock);
            arena_free(transfer->chunk->arena, transfer->offset);
        }
        std::memset(static_cast<void*>(transfer), 0, sizeof(Transfer_Record));
        pool_free(transfers, transfer);
    };
    // Promises their owners have taken: their transfers' staging goes back.
    for (int64_t p = 0; p < promises.capacity; ++p) {
        if (!pool_taken(promises, p)) continue;
        auto* promise = static_cast<Promise_Record*>(pool_slot(promises, p));
        if (promise->state.load() != 3) continue;
        for (int64_t t = 0; t < transfers.capacity; ++t) {
            if (!pool_taken(transfers, t)) continue;
            auto* transfer = static_cast<Transfer_Record*>(pool_slot(transfers, t));
            if (transfer->promise == promise) release_transfer(transfer);
        }
        if (promise->completion) promise->completion(promise->user);
        std::memset(static_cast<void*>(promise), 0, sizeof(Promise_Record));
        pool_free(promises, promise);
    }
    device_info_request(ctx);
    frame_timer_update(ctx.timer);
    const bool submitted = queue_submit(ctx.queue);
    const bool presented = !ctx.backend.present || ctx.backend.present(ctx.backend_data, ctx);
    // Transfers that hold no staging memory.
    for (int64_t t = 0; t < transfers.capacity; ++t) {
        if (!pool_taken(transfers, t)) continue;
        auto* transfer = static_cast<Transfer_Record*>(pool_slot(transfers, t));
        if (transfer->length != 0) continue;
        Promise_Record* promise = transfer->promise;
        if (promise && promise->state.load() == 3) continue;
        release_transfer(transfer);
        if (promise) {
            std::memset(static_cast<void*>(promise), 0, sizeof(Promise_Record));
            pool_free(promises, promise);
        }
    }
    Queue& q = ctx.queue;
    for (Texture_Record* texture : q.destroyed_textures) pool_free(texture_pool(ctx, texture->type), texture);
    for (Timer_Record* timer : q.destroyed_timers) {
        timer_fini(*timer);
        release_slot(ctx, POOL_TIMER, timer);
    }
    for (Target_Record* target : q.destroyed_targets) release_slot(ctx, POOL_TARGET, target);
    for (Heap_Record* heap : q.destroyed_heaps) {
        heap_fini(*heap);
        release_slot(ctx, POOL_HEAP, heap);
    }
    for (Program_Record* program : q.destroyed_programs) {
        program_fini(*program);
        release_slot(ctx, POOL_PROGRAM, program);
    }
    for (Recorder_Record* recorder : q.destroyed_recorders) release_slot(ctx, POOL_RECORDER, recorder);
    for (Replayer_Record* replayer : q.destroyed_replayers) release_slot(ctx, POOL_REPLAYER, replayer);
    q.destroyed_textures.clear();
    q.destroyed_timers.clear();
    q.destroyed_targets.clear();
    q.destroyed_heaps.clear();
    q.destroyed_programs.clear();
    q.destroyed_recorders.clear();
    q.destroyed_replayers.clear();
    const bool compacted = defragment_heaps(ctx);
    ctx.ring_slot = (ctx.ring_slot + 1) % stream_ring_slots;
    ctx.ring_cursor = (uint64_t)ctx.ring_slot * (ctx.ring_size / stream_ring_slots);
    staging_heap_gc(ctx.staging, false);
    // Per-frame averages over the current one-second window: draws and
    // recorded bytes.
    ctx.average_accumulators[0] += ctx.statistics.counters[(int)Command_Kind::Draw];
    ctx.average_accumulators[1] += ctx.statistics.recorded_bytes;
    const uint64_t frames = std::max<uint64_t>(ctx.average_frames, 1);
    ctx.statistics.averages[0] = (double)ctx.average_accumulators[0] / (double)frames;
    ctx.statistics.averages[1] = (double)ctx.average_accumulators[1] / (double)frames;
    const uint64_t now = performance_counter();
    if (now - ctx.average_window_start < performance_frequency()) {
        ++ctx.average_frames;
    } else {
        ctx.average_accumulators[0] = ctx.average_accumulators[1] = 0;
        ctx.average_frames = 0;
        ctx.average_window_start = now;
    }
    ctx.previous_statistics = ctx.statistics;
    Statistics next{};
    for (int i = 0; i < resource_kind_count; ++i) next.resident[i] = ctx.statistics.resident[i];
    ctx.statistics = next;
    if (ctx.frame_arena) ctx.frame_arena->reset();
    return submitted && presented && compacted;
}

void fini(Context& ctx) {
    execute(ctx);
    packages_fini(ctx);
    if (ctx.stream_buffer) {
        {
            Lock_Guard guard(ctx.stream_heap->lock);
            arena_free(*ctx.stream_heap->arena, ctx.stream_buffer->offset);
        }
        pool_free(ctx.pools[POOL_BUFFER], ctx.stream_buffer);
        ctx.stream_buffer = nullptr;
    }
    execute(ctx);
    Pool& heaps = ctx.pools[POOL_HEAP];
    for (int64_t i = 0; i < heaps.capacity; ++i) {
        if (!pool_taken(heaps, i)) continue;
        auto* heap = static_cast<Heap_Record*>(pool_slot(heaps, i));
        if (!heap->header.destroyed.load()) queue_destroy_heap(ctx.queue, *heap);
    }
    execute(ctx);
    ctx.stream_heap = nullptr;
    // Whatever is still taken: promises end, programs, timers and streams
    // give back what they own.
    Pool& promises = ctx.pools[POOL_PROMISE];
    for (int64_t i = 0; i < promises.capacity; ++i)
        if (pool_taken(promises, i)) static_cast<Promise_Record*>(pool_slot(promises, i))->state.store(3);
    Pool& programs = ctx.pools[POOL_PROGRAM];
    for (int64_t i = 0; i < programs.capacity; ++i)
        if (pool_taken(programs, i)) program_fini(*static_cast<Program_Record*>(pool_slot(programs, i)));
    Pool& timers = ctx.pools[POOL_TIMER];
    for (int64_t i = 0; i < timers.capacity; ++i)
        if (pool_taken(timers, i)) timer_fini(*static_cast<Timer_Record*>(pool_slot(timers, i)));
    Pool& streams = ctx.pools[POOL_STREAM];
    for (int64_t i = 0; i < streams.capacity; ++i)
        if (pool_taken(streams, i)) std::free(static_cast<Stream_Record*>(pool_slot(streams, i))->pending);
    if (ctx.default_target) pool_free(ctx.pools[POOL_TARGET], ctx.default_target);
    if (ctx.default_texture) pool_free(ctx.pools[POOL_TEXTURE_2D], ctx.default_texture);
    ctx.default_target = nullptr;
    ctx.default_texture = nullptr;
    queue_fini(ctx.queue);
    // The back-end goes before the pools: its parts of the records live in their slots.
    if (ctx.backend.fini) ctx.backend.fini(ctx.backend_data, ctx);
    ::operator delete (ctx.backend_data, std::align_val_t{16});
    ctx.backend_data = nullptr;
    for (Pool& pool : ctx.pools) pool_fini(pool);
    frame_timer_fini(ctx.timer);
    staging_heap_gc(ctx.staging, true);
    // What transfers still held goes with the context.
    staging_heap_fini(ctx.staging);
    device_info_fini(ctx.device_info, ctx);
    delete ctx.frame_arena;
    ctx.frame_arena = nullptr;
}

}  // namespace kri
