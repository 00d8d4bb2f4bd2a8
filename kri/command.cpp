// The command buffer: variable-size records back to back, each naming the
// place that recorded it.
#include <new>

#include "kri/kri.h"

namespace kri {

const char* command_kind_name(Command_Kind kind) {
    static const char* const names[] = {"Initialize", "Destroy",       "Upload",
                                        "Download",   "Debug",         "Profile",
                                        "Capture",    "Dispatch",      "Dispatch Indirect",
                                        "Draw",       "Draw Indirect", "Blit",
                                        "Clear",      "Record",        "Replay",
                                        "Belt",       "Reconfigure",   "Generate Mipmaps"};
    static_assert(sizeof(names) / sizeof(names[0]) == (size_t)Command_Kind::COUNT);
    const auto i = (size_t)kind;
    return i < (size_t)Command_Kind::COUNT ? names[i] : "Unknown";
}

bool command_buffer_init(Queue& queue) {
    auto* data =
        static_cast<uint8_t*>(::operator new ((size_t)command_buffer_capacity, std::align_val_t{16}, std::nothrow));
    if (!data) return false;
    queue.buffer = Command_Buffer{data, command_buffer_capacity, 0};
    return true;
}

void command_buffer_fini(Queue& queue) {
    if (queue.buffer.data) ::operator delete (queue.buffer.data, std::align_val_t{16});
    queue.buffer = Command_Buffer{};
}

void* command_buffer_append(Queue& queue, Command_Kind kind, int64_t size, const Label& label) {
    Command_Buffer& b = queue.buffer;
    if (!b.data || b.capacity - b.length < size) return nullptr;
    uint8_t* at = b.data + b.length;
    std::memset(at, 0, (size_t)size);
    auto* header = reinterpret_cast<Command_Header*>(at);
    header->kind = kind;
    header->size = (uint64_t)size;
    header->label = label;
    b.length += size;
    return at;
}

namespace {

int texture_kind(const Texture_Record& texture) { return texture.type & 3; }

uint64_t texture_bytes(const Texture_Record& texture) {
    uint64_t bytes = 0;
    for (int i = 0; i < texture.level_count && i < max_mip_levels; ++i) bytes += texture.levels[i].bytes;
    return bytes;
}

bool first_use(Queue& queue, Resource_Header& header, Resource object, int kind, uint64_t bytes, const Label& label) {
    if (header.used.exchange(1)) return true;
    auto* command = static_cast<Initialize_Command*>(
        command_buffer_append(queue, Command_Kind::Initialize, sizeof(Initialize_Command), label));
    if (!command) return false;
    command->object = object;
    ++queue.counters[(int)Command_Kind::Initialize];
    if (kind >= 0) queue.resident[kind] += bytes;
    return true;
}

bool record_destroy(Queue& queue, Resource object, int kind, uint64_t bytes, const Label& label) {
    auto* command = static_cast<Destroy_Command*>(
        command_buffer_append(queue, Command_Kind::Destroy, sizeof(Destroy_Command), label));
    if (!command) return false;
    command->object = object;
    ++queue.counters[(int)Command_Kind::Destroy];
    if (kind >= 0) queue.destroyed[kind] += bytes;
    return true;
}

}  // namespace

bool command_buffer_track_resource(Queue& queue, Texture_Record& texture, Label label) {
    return first_use(queue, texture.header, Resource{&texture, Resource_Tag::Texture}, texture_kind(texture),
                     texture_bytes(texture), label);
}

bool command_buffer_track_heap(Queue& queue, Heap_Record& heap, Label label) {
    return first_use(queue, heap.header, Resource{&heap, Resource_Tag::Heap}, resource_kind_count - 1, heap.size,
                     label);
}

bool command_buffer_blit_heaps(Queue& queue, Heap_Record& destination, uint64_t destination_offset, Heap_Record& source,
                               uint64_t source_offset, int64_t length, Label label) {
    if (!command_buffer_track_heap(queue, destination, label)) return false;
    if (!command_buffer_track_heap(queue, source, label)) return false;
    auto* command =
        static_cast<Blit_Command*>(command_buffer_append(queue, Command_Kind::Blit, sizeof(Blit_Command), label));
    if (!command) return false;
    command->source = Resource{&source, Resource_Tag::Heap};
    command->destination = Resource{&destination, Resource_Tag::Heap};
    command->source_region.tag = Region_Tag::Heap_Sub;
    command->source_region.heap_sub = Heap_Subregion{source_offset, 0, length};
    command->destination_region.tag = Region_Tag::Heap_Sub;
    command->destination_region.heap_sub = Heap_Subregion{destination_offset, 0, length};
    ++queue.counters[(int)Command_Kind::Blit];
    return true;
}

void queue_destroy_texture(Queue& queue, Texture_Record& texture, Label label) {
    if (texture.header.used.load()) {
        if (!record_destroy(queue, Resource{&texture, Resource_Tag::Texture}, texture_kind(texture),
                            texture_bytes(texture), label))
            return;
    }
    texture.header.destroyed.exchange(1);
    queue.destroyed_textures.push(&texture);
}

Timer_Record* timer_create(Context& ctx, Label label) {
    Pool& pool = ctx.pools[POOL_TIMER];
    auto* timer = static_cast<Timer_Record*>(pool_allocate(pool));
    if (!timer) return nullptr;
    std::memset(static_cast<void*>(timer), 0, (size_t)timer_core_size);
    timer->header.context = &ctx;
    timer->header.creation_frame = (uint32_t)ctx.timer.total_frames;
    timer->smoothing = 0.1;
    timer->active = 1;
    if (!first_use(ctx.queue, timer->header, Resource{timer, Resource_Tag::Timer}, -1, 0, label)) {
        pool_free(pool, timer);
        return nullptr;
    }
    return timer;
}

bool command_buffer_profile(Queue& queue, Timer_Record& timer, bool begin, Label label) {
    auto* command = static_cast<Profile_Command*>(
        command_buffer_append(queue, Command_Kind::Profile, sizeof(Profile_Command), label));
    if (!command) return false;
    command->begin = begin ? 1 : 0;
    command->timer = &timer;
    ++queue.counters[(int)Command_Kind::Profile];
    return true;
}

void queue_destroy_timer(Queue& queue, Timer_Record& timer, Label label) {
    if (timer.header.used.load()) {
        if (!record_destroy(queue, Resource{&timer, Resource_Tag::Timer}, -1, 0, label)) return;
    }
    timer.header.destroyed.exchange(1);
    queue.destroyed_timers.push(&timer);
}

void queue_destroy_heap(Queue& queue, Heap_Record& heap, Label label) {
    if (heap.header.used.load()) {
        if (!record_destroy(queue, Resource{&heap, Resource_Tag::Heap}, resource_kind_count - 1, heap.size, label))
            return;
    }
    heap.header.destroyed.exchange(1);
    queue.destroyed_heaps.push(&heap);
}

void queue_destroy_program(Queue& queue, Program_Record& program, Label label) {
    if (!record_destroy(queue, Resource{&program, Resource_Tag::Program}, -1, 0, label)) return;
    queue.destroyed_programs.push(&program);
}

bool queue_submit(Queue& queue) {
    Context& ctx = *queue.context;
    if (ctx.backend.build_programs && !ctx.backend.build_programs(ctx.backend_data, ctx)) return false;
    bool ok = true;
    if (ctx.backend.submit) ok = ctx.backend.submit(ctx.backend_data, queue.buffer, ctx);
    for (int i = 0; i < command_counter_count; ++i) ctx.statistics.counters[i] += queue.counters[i];
    ctx.statistics.recorded_bytes += (uint64_t)queue.buffer.length;
    for (int i = 0; i < resource_kind_count; ++i)
        ctx.statistics.resident[i] += (int64_t)queue.resident[i] - (int64_t)queue.destroyed[i];
    ctx.statistics.uploaded_bytes += queue.uploaded_texture_bytes;
    ctx.statistics.streamed_bytes += queue.streamed_bytes;
    queue.buffer.length = 0;
    std::memset(queue.counters, 0, sizeof(queue.counters));
    std::memset(queue.resident, 0, sizeof(queue.resident));
    std::memset(queue.destroyed, 0, sizeof(queue.destroyed));
    queue.uploaded_texture_bytes = queue.streamed_bytes = 0;
    return ok;
}

void queue_fini(Queue& queue) {
    command_buffer_fini(queue);
    queue.destroyed_textures.release();
    queue.destroyed_timers.release();
    queue.destroyed_targets.release();
    queue.destroyed_heaps.release();
    queue.destroyed_programs.release();
    queue.destroyed_recorders.release();
    queue.destroyed_replayers.release();
    Context* ctx = queue.context;
    queue = Queue{};
    queue.context = ctx;
}

}  // namespace kri
