// The draw list: buffers, commands, record reservation, clips and the
// end-of-frame sort.
#include "kui/renderer/draw_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "kui/renderer/draw_list_internal.h"
#include "kui/renderer/renderer.h"

namespace kui_renderer {

namespace {

template <typename T>
std::span<T> allocate_span(base::Allocator* allocator, int64_t count) {
    void* memory = allocator->allocate(size_t(count) * sizeof(T), 64);
    return {static_cast<T*>(memory), size_t(count)};
}

template <typename T>
void free_span(base::Allocator* allocator, std::span<T>& span) {
    if (span.data()) allocator->deallocate(span.data(), span.size() * sizeof(T), 64);
    span = {};
}

}  // namespace

Draw_List* create_draw_list(base::Allocator* allocator) {
    void* memory = allocator->allocate(sizeof(Draw_List), alignof(Draw_List));
    auto* list = new (memory) Draw_List{
        allocator, {}, {}, 0, {}, 0,
        std::pmr::vector<Draw_Command>(allocator), std::pmr::vector<Clip_Rect_Info>(allocator)};
    list->vertex_buffer = allocate_span<Vertex>(allocator, Vertex_Buffer_Capacity);
    list->sorted_vertex_buffer = allocate_span<Vertex>(allocator, Vertex_Buffer_Capacity);
    list->primitive_buffer = allocate_span<uint8_t>(allocator, Primitive_Buffer_Capacity);
    std::memset(list->primitive_buffer.data(), 0, list->primitive_buffer.size());
    list->commands.reserve(64);
    list->clip_rect_stack.reserve(1024);
    list->vertex_len = 0;
    list->primitive_size = Primitive_Buffer_Reserved;
    return list;
}

void destroy_draw_list(Draw_List* list) {
    if (!list) return;
    base::Allocator* allocator = list->allocator;
    list->commands = {};
    list->clip_rect_stack = {};
    free_span(allocator, list->vertex_buffer);
    free_span(allocator, list->sorted_vertex_buffer);
    free_span(allocator, list->primitive_buffer);
    std::destroy_at(list);
    allocator->deallocate(list, sizeof(Draw_List), alignof(Draw_List));
}

void reset_draw_list(Draw_List* list) {
    list->vertex_len = 0;
    list->primitive_size = Primitive_Buffer_Reserved;
    list->commands.clear();
    list->clip_rect_stack.clear();
    add_draw_command_on_change(list, 0);
}

void add_draw_command_on_change(Draw_List* list, int32_t z_index) {
    if (list->commands.empty() || list->commands.back().z_index != z_index)
        list->commands.push_back({z_index, uint32_t(list->vertex_len), 0, 0});
}

void add_draw_command_on_texture_change(Draw_List* list, Texture_Id texture) {
    if (!list->commands.empty() && list->commands.back().texture == texture) return;
    int32_t z_index = list->commands.empty() ? 0 : list->commands.back().z_index;
    list->commands.push_back({z_index, uint32_t(list->vertex_len), 0, texture});
}

int64_t new_prim(Draw_List* list, int64_t size) {
    int64_t start = list->primitive_size;
    int64_t end = (start + size + 3) & ~int64_t(3);
    if (size < 0 || end > int64_t(list->primitive_buffer.size())) return -1;
    list->primitive_size = end;
    return start;
}

bool has_room(const Draw_List* list, int64_t words, int64_t record_bytes) {
    int64_t free_words = int64_t(list->vertex_buffer.size()) - list->vertex_len;
    int64_t free_bytes = int64_t(list->primitive_buffer.size()) - list->primitive_size;
    return words <= free_words && ((record_bytes + 3) & ~int64_t(3)) <= free_bytes;
}

uint32_t current_clip(const Draw_List* list) {
    if (list->clip_rect_stack.empty()) return 0;
    const Clip_Rect_Info& top = list->clip_rect_stack.back();
    return top.rect ? top.offset : 0;
}

namespace {

Clip_Rect cut_to_parent(const Draw_List* list, Clip_Rect rect, bool intersect) {
    if (!intersect || list->clip_rect_stack.empty()) return rect;
    const Clip_Rect_Info& top = list->clip_rect_stack.back();
    if (!top.rect || top.offset == 0) return rect;
    Clip_Rect parent;
    std::memcpy(&parent, top.rect, sizeof(parent));
    float left = std::max(rect.x, parent.x);
    float top_y = std::max(rect.y, parent.y);
    float right = std::min(rect.x + rect.w, parent.x + parent.w);
    float bottom = std::min(rect.y + rect.h, parent.y + parent.h);
    return {left, top_y, right - left, bottom - top_y};
}

void push_clip(Draw_List* list, const Clip_Rect& rect, uint8_t rounding, Rounded_Corners corners) {
    bool rounded = rounding != 0;
    int64_t offset = new_prim(list, rounded ? 20 : 16);
    if (offset < 0) {
        // No room for the record: the entry repeats its parent, so what is
        // drawn inside stays within the parent's clip.
        Clip_Rect_Info parent = list->clip_rect_stack.empty() ? Clip_Rect_Info{} : list->clip_rect_stack.back();
        list->clip_rect_stack.push_back(parent);
        return;
    }
    uint8_t* record = list->primitive_buffer.data() + offset;
    std::memcpy(record, &rect, sizeof(rect));
    uint32_t reference = uint32_t(offset / 4);
    if (rounded) {
        record[16] = rounding;
        record[17] = corners;
        record[18] = 0;
        record[19] = 0;
        reference |= Clip_Rounded_Bit;
    }
    list->clip_rect_stack.push_back({reinterpret_cast<Clip_Rect*>(record), reference, rounding, corners});
}

}  // namespace

uint8_t rounding_byte(float rounding) {
    return uint8_t(std::floor(std::clamp(rounding, 0.0f, 1.0f) * 255.0f));
}

void _internal_add_clip_rect(Renderer* renderer, Clip_Rect rect, bool intersect) {
    Draw_List* list = renderer->draw_list;
    push_clip(list, cut_to_parent(list, rect, intersect), 0, 0);
}

void _internal_add_clip_rect_rounded(Renderer* renderer, Clip_Rect rect, float rounding, Rounded_Corners corners,
                                     bool intersect) {
    Draw_List* list = renderer->draw_list;
    uint8_t byte = rounding_byte(rounding);
    if (corners == 0) byte = 0;
    push_clip(list, cut_to_parent(list, rect, intersect), byte, byte ? corners : 0);
}

void sort_draw_commands(Draw_List* list) {
    auto& commands = list->commands;
    if (!commands.empty() && commands.back().vertex_count == 0) commands.pop_back();
    std::sort(commands.begin(), commands.end(), [](const Draw_Command& a, const Draw_Command& b) {
        if (a.z_index != b.z_index) return a.z_index < b.z_index;
        return a.vertex_offset < b.vertex_offset;
    });
    std::pmr::vector<Draw_Command> sorted(&base::temp_arena());
    sorted.reserve(commands.size());
    uint32_t position = 0;
    for (const Draw_Command& command : commands) {
        if (command.vertex_count == 0) continue;
        std::memcpy(list->sorted_vertex_buffer.data() + position, list->vertex_buffer.data() + command.vertex_offset,
                    size_t(command.vertex_count) * sizeof(Vertex));
        if (!sorted.empty() && sorted.back().texture == command.texture)
            sorted.back().vertex_count += command.vertex_count;
        else
            sorted.push_back({0, position, command.vertex_count, command.texture});
        position += command.vertex_count;
    }
    commands.assign(sorted.begin(), sorted.end());
}

}  // namespace kui_renderer
