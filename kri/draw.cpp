// Recording draws and dispatches: the resources they name are tracked, and
// the register values travel inside the command.
#include "kri/kri.h"

namespace kri {

namespace {

const uint16_t value_bits[] = {32, 32,  32, 32, 32,  32,  32,  32,  32,  32,  32,  64,  96,  128, 64,
                               96, 128, 64, 96, 128, 128, 288, 512, 192, 192, 256, 256, 384, 384, 1};

bool track_binding(Queue& queue, const Program_Binding& b, const Label& label) {
    for (uint32_t i = 0; i < b.texture_count && i < max_texture_units; ++i)
        if (b.textures[i].texture && !command_buffer_track_resource(queue, *b.textures[i].texture, label)) return false;
    for (uint32_t i = 0; i < b.image_count && i < max_image_units; ++i)
        if (b.images[i].texture && !command_buffer_track_resource(queue, *b.images[i].texture, label)) return false;
    for (uint32_t i = 0; i < b.buffer_count && i < 8; ++i)
        if (b.buffers[i].buffer && !command_buffer_track_heap(queue, *b.buffers[i].buffer->heap, label)) return false;
    return true;
}

template <typename Command> Command* append_with_registers(Context& ctx, Command_Kind kind,
                                                           const Program_Binding& binding, const void* registers,
                                                           const Label& label) {
    const int64_t size = ((int64_t)sizeof(Command) + binding.register_bytes + 15) / 16 * 16;
    auto* command = static_cast<Command*>(command_buffer_append(ctx.queue, kind, size, label));
    if (!command) return nullptr;
    command->binding = binding;
    if (binding.register_bytes) std::memcpy(command + 1, registers, binding.register_bytes);
    ++ctx.queue.counters[(int)kind];
    return command;
}

}  // namespace

uint32_t register_stride(Value_Kind kind) {
    const size_t i = (size_t)kind;
    const uint32_t bits = i < sizeof(value_bits) / sizeof(value_bits[0]) ? value_bits[i] : 32u;
    return (bits + 31u) / 8u;
}

Pipeline_State default_pipeline_state() {
    Pipeline_State s{};
    for (Blend_State& a : s.attachments) a = Blend_State{0xF, 1, 0, 0, 1, 0, 0, 0, 0};
    s.depth_write = 1;
    s.depth_compare = 4;  // GREATER
    s.depth_range[1] = 1;
    s.front_face = 1;  // counter-clockwise
    s.cull_face = 1;   // back
    for (Stencil_Face& f : s.stencil) f = Stencil_Face{0xFFFF, 7, 0, 0xFFFF, 0, 0, 0};
    return s;
}

Dispatch_Command* record_dispatch(Context& ctx, const Program_Binding& binding, const void* registers,
                                  const uint32_t groups[3], Label label) {
    if (!track_binding(ctx.queue, binding, label)) return nullptr;
    auto* command = append_with_registers<Dispatch_Command>(ctx, Command_Kind::Dispatch, binding, registers, label);
    if (command)
        for (int i = 0; i < 3; ++i) command->groups[i] = groups[i];
    return command;
}

bool command_buffer_track_target(Queue& queue, Target_Record& target, Label label) {
    for (int i = 0; i < target.attachment_count; ++i)
        if (target.attachments[i].texture &&
            !command_buffer_track_resource(queue, *target.attachments[i].texture, label))
            return false;
    if (target.header.used.exchange(1)) return true;
    auto* command = static_cast<Initialize_Command*>(
        command_buffer_append(queue, Command_Kind::Initialize, sizeof(Initialize_Command), label));
    if (!command) return false;
    command->object = Resource{&target, Resource_Tag::Target};
    ++queue.counters[(int)Command_Kind::Initialize];
    return true;
}

Draw_Command* record_draw(Context& ctx, const Program_Binding& binding, const void* registers, Target_Record* target,
                          Buffer_Record* index_buffer, const Vertex_Input* vertices, Label label) {
    if (!track_binding(ctx.queue, binding, label)) return nullptr;
    if (target && !command_buffer_track_target(ctx.queue, *target, label)) return nullptr;
    if (index_buffer && !command_buffer_track_heap(ctx.queue, *index_buffer->heap, label)) return nullptr;
    if (vertices)
        for (const Vertex_Binding& v : vertices->bindings)
            if (v.buffer && !command_buffer_track_heap(ctx.queue, *v.buffer->heap, label)) return nullptr;
    auto* command = append_with_registers<Draw_Command>(ctx, Command_Kind::Draw, binding, registers, label);
    if (!command) return nullptr;
    command->state = default_pipeline_state();
    command->target = target;
    command->index_buffer = index_buffer;
    if (vertices) command->vertices = *vertices;
    if (!target || (target->header.context && target == target->header.context->default_target)) {
        command->draw_buffer_count = 1;
    } else {
        for (int i = 0; i < target->attachment_count && i < 8; ++i)
            if (target->attachments[i].texture && !is_depth_format(target->attachments[i].texture->format))
                command->draw_buffers[command->draw_buffer_count++] = (uint8_t)i;
    }
    return command;
}

Draw_Command* record_draw_to_area(Context& ctx, const Program_Binding& binding, const void* registers, uint32_t width,
                                  uint32_t height, Buffer_Record* index_buffer, const Vertex_Input* vertices,
                                  Label label) {
    if (width == 0 || height == 0) return nullptr;
    Draw_Command* command = record_draw(ctx, binding, registers, nullptr, index_buffer, vertices, label);
    if (!command) return nullptr;
    command->has_area = 1;
    command->area[0] = width;
    command->area[1] = height;
    command->draw_buffer_count = 0;
    return command;
}

Dispatch_Command* record_dispatch_indirect(Context& ctx, const Program_Binding& binding, const void* registers,
                                           Buffer_Record& indirect, uint64_t offset, Label label) {
    if (!track_binding(ctx.queue, binding, label) || !command_buffer_track_heap(ctx.queue, *indirect.heap, label))
        return nullptr;
    auto* command =
        append_with_registers<Dispatch_Command>(ctx, Command_Kind::Dispatch_Indirect, binding, registers, label);
    if (!command) return nullptr;
    command->indirect = &indirect;
    command->indirect_offset = offset;
    return command;
}

Draw_Command* record_draw_indirect(Context& ctx, const Program_Binding& binding, const void* registers,
                                   Target_Record* target, Buffer_Record* index_buffer, Buffer_Record& indirect,
                                   uint64_t offset, const Vertex_Input* vertices, Label label) {
    if (!command_buffer_track_heap(ctx.queue, *indirect.heap, label)) return nullptr;
    Draw_Command* command = record_draw(ctx, binding, registers, target, index_buffer, vertices, label);
    if (!command) return nullptr;
    command->header.kind = Command_Kind::Draw_Indirect;
    --ctx.queue.counters[(int)Command_Kind::Draw];
    ++ctx.queue.counters[(int)Command_Kind::Draw_Indirect];
    command->indirect = &indirect;
    command->indirect_offset = offset;
    return command;
}

namespace {

template <typename Record> Record* ring_create(Context& ctx, int pool) {
    auto* record = static_cast<Record*>(pool_allocate(ctx.pools[pool]));
    if (!record) return nullptr;
    std::memset(static_cast<void*>(record), 0, sizeof(Record));
    record->header.context = &ctx;
    record->header.creation_frame = (uint32_t)ctx.timer.total_frames;
    return record;
}

template <typename Record, typename Command> bool ring_frame(Context& ctx, Record& record, Resource_Tag tag,
                                                             Command_Kind kind, Record* Command::*field,
                                                             const Label& label) {
    if (!record.header.used.exchange(1)) {
        auto* init = static_cast<Initialize_Command*>(
            command_buffer_append(ctx.queue, Command_Kind::Initialize, sizeof(Initialize_Command), label));
        if (!init) return false;
        init->object = Resource{&record, tag};
        ++ctx.queue.counters[(int)Command_Kind::Initialize];
    }
    auto* command = static_cast<Command*>(command_buffer_append(ctx.queue, kind, sizeof(Command), label));
    if (!command) return false;
    command->*field = &record;
    ++ctx.queue.counters[(int)kind];
    return true;
}

template <typename Record>
void ring_destroy(Queue& queue, Record& record, Resource_Tag tag, Array<Record*>& list, const Label& label) {
    if (record.header.used.load()) {
        auto* command = static_cast<Destroy_Command*>(
            command_buffer_append(queue, Command_Kind::Destroy, sizeof(Destroy_Command), label));
        if (!command) return;
        command->object = Resource{&record, tag};
        ++queue.counters[(int)Command_Kind::Destroy];
    }
    record.header.destroyed.exchange(1);
    list.push(&record);
}

}  // namespace

Recorder_Record* recorder_create(Context& ctx, Resource source, uint32_t level, uint32_t frame_size,
                                 void (*deliver)(void* user, const void* frame, uint64_t size), void* user) {
    auto* recorder = ring_create<Recorder_Record>(ctx, POOL_RECORDER);
    if (!recorder) return nullptr;
    recorder->source = source;
    recorder->level = level;
    recorder->frame_size = frame_size;
    recorder->deliver = deliver;
    recorder->user = user;
    return recorder;
}

Replayer_Record* replayer_create(Context& ctx, Texture_Record& destination, uint32_t level, uint32_t frame_size,
                                 bool (*fill)(void* user, void* frame, uint64_t size, bool ring_full), void* user) {
    auto* replayer = ring_create<Replayer_Record>(ctx, POOL_REPLAYER);
    if (!replayer) return nullptr;
    replayer->destination = Resource{&destination, Resource_Tag::Texture};
    replayer->level = level;
    replayer->frame_size = frame_size;
    replayer->fill = fill;
    replayer->user = user;
    return replayer;
}

bool record_frame(Context& ctx, Recorder_Record& recorder, Label label) {
    if (recorder.source.tag == Resource_Tag::Texture &&
        !command_buffer_track_resource(ctx.queue, *static_cast<Texture_Record*>(recorder.source.pointer), label))
        return false;
    return ring_frame(ctx, recorder, Resource_Tag::Recorder, Command_Kind::Record, &Record_Command::recorder, label);
}

bool replay_frame(Context& ctx, Replayer_Record& replayer, Label label) {
    if (!command_buffer_track_resource(ctx.queue, *static_cast<Texture_Record*>(replayer.destination.pointer), label))
        return false;
    return ring_frame(ctx, replayer, Resource_Tag::Replayer, Command_Kind::Replay, &Replay_Command::replayer, label);
}

void queue_destroy_recorder(Queue& queue, Recorder_Record& recorder, Label label) {
    ring_destroy(queue, recorder, Resource_Tag::Recorder, queue.destroyed_recorders, label);
}

void queue_destroy_replayer(Queue& queue, Replayer_Record& replayer, Label label) {
    ring_destroy(queue, replayer, Resource_Tag::Replayer, queue.destroyed_replayers, label);
}

}  // namespace kri
