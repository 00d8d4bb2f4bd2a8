// Texture and target records, and the texture formats' sizes.
#include "kri/kri.h"

namespace kri {

int bits_per_texel(Texture_Format format) {
    static const int bits[] = {32, 64, 32, 64, 128, 64, 128, 16, 32, 16, 32, 64,
                               32, 64, 8,  16, 8,   16, 32,  16, 32, 32, 32, 64};
    static_assert(sizeof(bits) / sizeof(bits[0]) == (size_t)Texture_Format::COUNT);
    const auto i = (size_t)format;
    return i < (size_t)Texture_Format::COUNT ? bits[i] : 0;
}

bool is_integer_format(Texture_Format format) {
    switch (format) {
    case Texture_Format::RGBA_U8:
    case Texture_Format::RGBA_U16:
    case Texture_Format::RGBA_U32:
    case Texture_Format::RG_U8:
    case Texture_Format::RG_U16:
    case Texture_Format::RG_U32:
    case Texture_Format::R_U8:
    case Texture_Format::R_U16:
    case Texture_Format::R_U32: return true;
    default: return false;
    }
}

bool is_depth_format(Texture_Format format) {
    return format == Texture_Format::D24_S8 || format == Texture_Format::D32F || format == Texture_Format::D32F_S8;
}

bool texture_init(Texture_Record& texture, Context& ctx, const uint32_t size[3], Texture_Format format,
                  bool integer_formats) {
    if (size[0] > 16384 || size[1] > 16384 || size[2] > 16384) return false;
    if ((size_t)format >= (size_t)Texture_Format::COUNT) return false;
    if (!integer_formats && is_integer_format(format)) return false;
    const uint64_t bytes = (uint64_t)size[0] * size[1] * size[2] * (uint64_t)bits_per_texel(format) / 8;
    std::memset(static_cast<void*>(&texture), 0, sizeof(Texture_Record));
    texture.header.context = &ctx;
    texture.header.creation_frame = (uint32_t)ctx.timer.total_frames;
    for (int i = 0; i < 3; ++i) texture.size[i] = size[i];
    texture.format = format;
    texture.integer_formats = integer_formats ? 1 : 0;
    texture.type = 1;
    texture.levels[0].bytes = bytes;
    for (int i = 0; i < 3; ++i) texture.levels[0].size[i] = size[i];
    texture.level_count = 1;
    texture.total_size = bytes;
    return true;
}

void target_init(Target_Record& target, Context& ctx, const Attachment* attachments, int count) {
    std::memset(static_cast<void*>(&target), 0, sizeof(Target_Record));
    target.header.context = &ctx;
    target.header.creation_frame = (uint32_t)ctx.timer.total_frames;
    for (int i = 0; i < count; ++i) {
        const Attachment& a = attachments[i];
        if (!a.texture) continue;
        target.size[0] = std::max(target.size[0], a.texture->size[0]);
        target.size[1] = std::max(target.size[1], a.texture->size[1]);
        const Target_Attachment stored{a.texture, a.level, a.face, a.layer};
        const int n = target.attachment_count;
        if (!is_depth_format(a.texture->format) && n > 0 &&
            is_depth_format(target.attachments[n - 1].texture->format)) {
            if (n >= 8) continue;
            target.attachments[n] = target.attachments[n - 1];
            target.attachments[n - 1] = stored;
            ++target.attachment_count;
        } else if (n < 8) {
            target.attachments[target.attachment_count++] = stored;
        }
    }
}

Pool& texture_pool(Context& ctx, uint8_t type) { return ctx.pools[POOL_TEXTURE_1D + (type & 3)]; }

Texture_Record* texture_create(Context& ctx, uint32_t width, uint32_t height, Texture_Format format,
                               bool integer_formats) {
    Pool& pool = ctx.pools[POOL_TEXTURE_2D];
    auto* texture = static_cast<Texture_Record*>(pool_allocate(pool));
    if (!texture) return nullptr;
    std::memset(static_cast<void*>(texture), 0, (size_t)texture_core_size);
    const uint32_t size[3] = {width, height, 1};
    if (!texture_init(*texture, ctx, size, format, integer_formats)) {
        pool_free(pool, texture);
        return nullptr;
    }
    return texture;
}

Buffer_Record* buffer_create(Context& ctx, Heap_Record& heap, int64_t size, Label label) {
    uint64_t offset = 0;
    {
        Lock_Guard guard(heap.lock);
        if (!heap.arena || !arena_allocate(*heap.arena, (uint64_t)size, label, offset)) return nullptr;
    }
    auto* buffer = static_cast<Buffer_Record*>(pool_allocate(ctx.pools[POOL_BUFFER]));
    if (!buffer) {
        Lock_Guard guard(heap.lock);
        arena_free(*heap.arena, offset);
        return nullptr;
    }
    std::memset(static_cast<void*>(buffer), 0, sizeof(Buffer_Record));
    buffer->header.context = &ctx;
    buffer->header.creation_frame = (uint32_t)ctx.timer.total_frames;
    buffer->heap = &heap;
    buffer->offset = offset;
    buffer->size = size;
    buffer->capacity = size;
    return buffer;
}

void buffer_destroy(Context& ctx, Buffer_Record* buffer) {
    if (!buffer) return;
    if (buffer->heap && buffer->heap->arena) {
        Lock_Guard guard(buffer->heap->lock);
        arena_free(*buffer->heap->arena, buffer->offset);
    }
    pool_free(ctx.pools[POOL_BUFFER], buffer);
}

}  // namespace kri
