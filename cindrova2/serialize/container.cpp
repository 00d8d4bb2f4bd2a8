// The container: the two-pass record writer, the header check and the
// small readers of project files that the home screen uses.
#include <algorithm>
#include <cstring>

#include "base/hash.h"
#include "base/log.h"
#include "cindrova2/serialize/serialize.h"
#include "kio/kio.h"

namespace serialize {

size_t Text_Hash::operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }

namespace {

i64 round_up(i64 value, i64 alignment) { return (value + alignment - 1) / alignment * alignment; }

Section* record_sections(Writer& w, size_t i) {
    Section* sections[] = {&w.nodes, &w.automations, &w.keys, &w.parameters, &w.links,
                           &w.groups, &w.reserved, &w.assets};
    return sections[i];
}
constexpr i64 RECORD_SIZES[] = {NODE_RECORD_SIZE, AUTOMATION_RECORD_SIZE, KEY_RECORD_SIZE, PARAMETER_RECORD_SIZE,
                                LINK_RECORD_SIZE, GROUP_RECORD_SIZE,     RESERVED_RECORD_SIZE, ASSET_RECORD_SIZE};

}  // namespace

void writer_prepare(Writer& writer) {
    writer.state = Writer_State::Preparing;
    writer.data.clear();
    writer.string_cache.clear();
    writer.string_cache.reserve(4096);
    writer.node_indices.clear();
    writer.node_indices.reserve(1024);
    for (size_t i = 0; i < 8; ++i) *record_sections(writer, i) = Section{1, 1, 0};
    writer.extension = Section{1, 1, 0};
    writer.bytes = Section{16, 16, 0};
    writer.overflow = false;
}

void writer_start_writing(Writer& writer, base::Allocator* allocator) {
    writer.string_cache.clear();
    writer.node_indices.clear();
    writer.state = Writer_State::Writing;
    i64 offset = writer.header_size;
    for (size_t i = 0; i < 8; ++i) {
        Section* s = record_sections(writer, i);
        s->offset = offset;
        offset += s->count * RECORD_SIZES[i];
    }
    writer.bytes.offset = offset;
    writer.extension.offset = round_up(writer.bytes.offset + writer.bytes.count, 4);
    const i64 total = writer.extension.offset + 4 * writer.extension.count;
    writer.data = Bytes(allocator);
    writer.data.assign(size_t(total), 0);
    writer_header(writer)->size = u32(total);
}

Header* writer_header(Writer& writer) {
    if (writer.state != Writer_State::Writing || writer.data.size() < HEADER_SIZE) return nullptr;
    return reinterpret_cast<Header*>(writer.data.data());
}

bool writer_finish(Writer& writer) {
    Header* h = writer_header(writer);
    if (!h) return false;
    Array* fields[] = {&h->nodes, &h->automations, &h->keys, &h->parameters, &h->links, &h->groups, &h->reserved, &h->assets};
    bool agree = !writer.overflow;
    for (size_t i = 0; i < 8; ++i) {
        Section* s = record_sections(writer, i);
        *fields[i] = Array{u32(s->offset), u32(s->written)};
        if (s->written != s->count) agree = false;
    }
    if (writer.bytes.written != writer.bytes.count) agree = false;
    h->extension = u32(writer.extension.offset);
    if (writer.extension.offset + 4 <= i64(writer.data.size())) {
        const u32 four = 4;
        std::memcpy(writer.data.data() + writer.extension.offset, &four, 4);
    }
    std::memcpy(h->magic, MAGIC, 8);
    const u32 version = 1;
    std::memcpy(h->version, &version, 4);
    h->size = u32(writer.data.size());
    h->header_size = writer.header_size;
    h->hash = hash_payload(writer.data, writer.header_size, h->size);
    if (!agree) log_error("serialize: the writing pass does not match the preparing pass; the buffer is not used");
    return agree;
}

void writer_destroy_cache(Writer& writer) {
    writer.string_cache = decltype(writer.string_cache)(writer.allocator);
    writer.node_indices = decltype(writer.node_indices)(writer.allocator);
}

u32 append_record(Writer& writer, Section& section, i64 record_size, const void* record) {
    if (writer.state == Writer_State::Preparing) {
        section.count++;
        return 0;
    }
    const i64 index = section.written++;
    // A record beyond what was counted would land in the next section.
    if (index >= section.count) {
        writer.overflow = true;
        return u32(index);
    }
    std::memcpy(writer.data.data() + section.offset + index * record_size, record, size_t(record_size));
    return u32(index);
}

u32 append_bytes(Writer& writer, const void* data, size_t n, size_t alignment) {
    Section& b = writer.bytes;
    if (writer.state == Writer_State::Preparing) {
        b.count = round_up(b.count, i64(alignment)) + i64(n);
        return 0;
    }
    b.written = round_up(b.written, i64(alignment));
    const i64 position = b.offset + b.written;
    b.written += i64(n);
    if (b.written > b.count) {
        writer.overflow = true;
        return u32(position);
    }
    if (data && n) std::memcpy(writer.data.data() + position, data, n);
    return u32(position);
}

String write_string(Writer& writer, std::string_view text) {
    if (!writer.skip_string_cache) {
        auto it = writer.string_cache.find(text);
        if (it != writer.string_cache.end()) return it->second;
    }
    String result{};
    if (writer.state == Writer_State::Writing) {
        const i64 p = writer.bytes.offset + writer.bytes.written;
        writer.bytes.written += i64(text.size()) + 1;
        if (writer.bytes.written > writer.bytes.count) {
            writer.overflow = true;
            // Cut at the end of the buffer; the terminator is already zero.
            const i64 room = std::max<i64>(0, i64(writer.data.size()) - p);
            if (room > 0) std::memcpy(writer.data.data() + p, text.data(), size_t(std::min<i64>(room, i64(text.size()))));
        } else if (!text.empty()) {
            std::memcpy(writer.data.data() + p, text.data(), text.size());
        }
        result = String{u32(p), u32(text.size())};
    } else {
        writer.bytes.count += i64(text.size()) + 1;
    }
    if (!writer.skip_string_cache)
        writer.string_cache.emplace(std::pmr::string(text, writer.allocator), result);
    return result;
}

// ---------------------------------------------------------------------------
// Reading the container

const char* reader_error_name(Reader_Error error) {
    switch (error) {
        case Reader_Error::None: return "None";
        case Reader_Error::Invalid_Path: return "Invalid_Path";
        case Reader_Error::Short_Read: return "Short_Read";
        case Reader_Error::Invalid_Header: return "Invalid_Header";
        case Reader_Error::Hash_Corruption: return "Hash_Corruption";
        case Reader_Error::Old_Format: return "Old_Format";
        case Reader_Error::Unknown_Type: return "Unknown_Type";
        case Reader_Error::Invalid_Data: return "Invalid_Data";
    }
    return "Invalid_Data";
}

u32 hash_payload(std::span<const u8> bytes, u32 from, u32 to) {
    if (from >= to || to > bytes.size()) return base::FNV32_OFFSET;
    return base::fnv1a_32(bytes.data() + from, to - from);
}

static u32 read_u32(const u8* at) {
    u32 v;
    std::memcpy(&v, at, 4);
    return v;
}

namespace {
thread_local std::vector<std::string> t_read_losses;
thread_local std::vector<std::string> t_skipped_records;

void note_in(std::vector<std::string>& list, std::string what) {
    // A damaged file can lose thousands of records; the first ones say enough.
    if (list.size() < 16)
        list.push_back(std::move(what));
    else if (list.size() == 16)
        list.push_back("and more");
}
}  // namespace

const std::vector<std::string>& read_losses() { return t_read_losses; }

void note_read_loss(std::string what) { note_in(t_read_losses, std::move(what)); }

const std::vector<std::string>& skipped_records() { return t_skipped_records; }

void note_skipped_record(std::string what) { note_in(t_skipped_records, std::move(what)); }

Reader_Error reader_init_from_bytes(Reader& reader, std::span<const u8> bytes) {
    t_read_losses.clear();
    t_skipped_records.clear();
    if (bytes.size() < 28) return Reader_Error::Short_Read;
    reader.data = bytes;
    reader.base = bytes.data();
    if (std::memcmp(bytes.data(), MAGIC, 8) != 0) return Reader_Error::Invalid_Header;
    const u32 size = read_u32(bytes.data() + 16);
    if (size > bytes.size()) return Reader_Error::Short_Read;
    reader.data = bytes.first(size);
    const u32 header_size = read_u32(bytes.data() + 20);
    const u32 hash = read_u32(bytes.data() + 24);
    if (hash != 0 && hash_payload(reader.data, header_size, size) != hash) return Reader_Error::Hash_Corruption;
    const u8* v = bytes.data() + 12;
    const bool current = v[0] == 1 && v[1] == 0 && v[2] == 0 && v[3] == 0;
    const bool older = v[0] == 0 && v[1] == 7 && v[2] == 5 && v[3] == 0;
    if (!current && !older) return Reader_Error::Old_Format;
    reader.header = Header{};
    // Only bytes that exist are copied: a header shorter than the buffer's
    // record of it keeps the rest at zero.
    const size_t n = std::min<size_t>({header_size, HEADER_SIZE, reader.data.size()});
    std::memcpy(&reader.header, bytes.data(), n);
    // A header of 120 bytes is the older one without the notes field.
    if (current && n < OLDER_HEADER_SIZE)
        note_read_loss("the header holds " + std::to_string(n) + " of its " + std::to_string(HEADER_SIZE) + " bytes");
    return Reader_Error::None;
}

bool reader_range_ok(const Reader& reader, u64 offset, u64 count, u64 record_size) {
    return offset + count * record_size <= reader.data.size();
}

std::string_view reader_string(const Reader& reader, String s) {
    if (s.length == 0) return {};
    if (!reader_range_ok(reader, s.offset, s.length, 1)) {
        note_read_loss("a text of " + std::to_string(s.length) + " bytes at " + std::to_string(s.offset) +
                       " lies outside the file");
        return {};
    }
    return {reinterpret_cast<const char*>(reader.base + s.offset), s.length};
}

std::span<const u8> reader_bytes(const Reader& reader, Array a) {
    if (a.length == 0) return {};
    if (!reader_range_ok(reader, a.offset, a.length, 1)) {
        note_read_loss("a block of " + std::to_string(a.length) + " bytes at " + std::to_string(a.offset) +
                       " lies outside the file");
        return {};
    }
    return {reader.base + a.offset, a.length};
}

// ---------------------------------------------------------------------------
// Thumbnail preview and tags

void thumbnail_preview_destroy(Thumbnail_Preview& preview) {
    if (preview.allocator && !preview.image.empty())
        preview.allocator->deallocate(preview.image.data(), preview.image.size(), 1);
    preview.image = {};
}

namespace {

// Reads exactly n bytes at a position; false on any shortfall.
bool read_exact(kio::Stream* stream, void* out, u64 n, u64 position) {
    u64 done = 0;
    while (done < n) {
        kio::Count_Result r = kio::stream_read_at(stream, static_cast<u8*>(out) + done, n - done, position + done);
        if (!r.ok || r.count == 0) return false;
        done += r.count;
    }
    return true;
}

kio::Stream* open_for_reading(kio::Context* ctx, std::string_view path) {
    kio::Find_Result found = kio::find_mount_for_path(ctx, path);
    if (!found.ok) return nullptr;
    kio::Stream_Result s = kio::stream_open_file_on(ctx, found.mount, found.rest, kio::File_Flag::READ);
    return s.ok ? s.stream : nullptr;
}

// The file's size, for checking stored extents before anything is allocated.
u64 stream_length(kio::Stream* stream) {
    kio::Size_Result r = kio::stream_size(stream);
    return r.ok ? r.size : 0;
}

}  // namespace

void thumbnail_preview_read_from_file(kio::Context* ctx, Thumbnail_Slot& slot) {
    Thumbnail_Preview result;
    result.allocator = base::context_allocator();
    if (kio::Stream* stream = open_for_reading(ctx, slot.path)) {
        Header h{};
        const u64 file_size = stream_length(stream);
        Preview p{};
        if (read_exact(stream, &h, sizeof h, 0) && std::memcmp(h.magic, MAGIC, 8) == 0 && h.header_size <= HEADER_SIZE &&
            h.preview.length != 0 && u64(h.preview.offset) + sizeof p <= file_size &&
            read_exact(stream, &p, sizeof p, h.preview.offset) &&
            u64(p.image.offset) + p.image.length <= file_size) {
            u8* image = nullptr;
            bool ok = true;
            if (p.image.length) {
                image = static_cast<u8*>(result.allocator->allocate(p.image.length, 1));
                ok = read_exact(stream, image, p.image.length, p.image.offset);
                if (!ok) result.allocator->deallocate(image, p.image.length, 1);
            }
            if (ok) {
                result.frame_count = p.frame_count;
                result.frame_rate = p.frame_rate;
                result.columns = p.columns;
                result.rows = p.rows;
                result.flags = p.flags;
                if (image) result.image = std::span<u8>(image, p.image.length);
            }
        }
        kio::stream_close(stream);
    }
    std::lock_guard<std::mutex> hold(slot.lock);
    slot.preview = result;
    slot.loading.exchange(0);
    slot.changed.notify_one();
}

std::vector<std::string> read_tags_from_file(kio::Context* ctx, std::string_view path) {
    std::vector<std::string> tags;
    kio::Stream* stream = open_for_reading(ctx, path);
    if (!stream) return tags;
    Header h{};
    const u64 file_size = stream_length(stream);
    if (read_exact(stream, &h, sizeof h, 0) && std::memcmp(h.magic, MAGIC, 8) == 0 && h.tags.length != 0 &&
        u64(h.tags.offset) + h.tags.length <= file_size) {
        std::string text(h.tags.length, '\0');
        if (read_exact(stream, text.data(), text.size(), h.tags.offset)) {
            size_t start = 0;
            for (;;) {
                const size_t space = text.find(' ', start);
                tags.push_back(text.substr(start, space == std::string::npos ? std::string::npos : space - start));
                if (space == std::string::npos) break;
                start = space + 1;
            }
        }
    }
    kio::stream_close(stream);
    return tags;
}

}  // namespace serialize
