#include "kio/zip_mount.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <zlib.h>

#include "base/log.h"
#include "base/platform.h"
#include "kio/error.h"

namespace kio {

namespace {

constexpr uint32_t END_SIGNATURE = 0x06054b50;
constexpr uint32_t CENTRAL_SIGNATURE = 0x02014b50;
constexpr uint32_t LOCAL_SIGNATURE = 0x04034b50;
constexpr uint32_t DESCRIPTOR_SIGNATURE = 0x08074b50;
constexpr uint16_t DATA_DESCRIPTOR_FLAG = 1u << 3;
constexpr size_t END_SIZE = 22;
constexpr size_t CENTRAL_SIZE = 46;
constexpr size_t LOCAL_SIZE = 30;
constexpr size_t MAX_NAME = 4096;
constexpr uint64_t LIMIT_32 = 0xFFFFFFFFull;
constexpr size_t PIECE = 256 * 1024;

uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Positioned transfers of exactly n bytes. A failure leaves the stream
// usable again: the archive stream serves many requests, and one failed
// read must not block the rest.
bool read_exact(Stream* s, uint64_t offset, void* data, uint64_t n) {
    uint64_t done = 0;
    while (done < n) {
        Count_Result r = stream_read_at(s, static_cast<uint8_t*>(data) + done, n - done, offset + done);
        if (!r.ok) {
            stream_reset(s);
            return false;
        }
        done += r.count;
    }
    return true;
}

bool write_exact(Stream* s, uint64_t offset, const void* data, uint64_t n) {
    uint64_t done = 0;
    while (done < n) {
        Count_Result r = stream_write_at(s, static_cast<const uint8_t*>(data) + done, n - done, offset + done);
        if (!r.ok) {
            stream_reset(s);
            return false;
        }
        done += r.count;
    }
    return true;
}

// Copies n bytes from src at src_offset to dst at dst_offset.
bool copy_range(Stream* dst, uint64_t dst_offset, Stream* src, uint64_t src_offset, uint64_t n) {
    std::vector<uint8_t> buffer(std::min<uint64_t>(std::max<uint64_t>(n, 1), PIECE));
    uint64_t done = 0;
    while (done < n) {
        const uint64_t piece = std::min<uint64_t>(buffer.size(), n - done);
        if (!read_exact(src, src_offset + done, buffer.data(), piece)) return false;
        if (!write_exact(dst, dst_offset + done, buffer.data(), piece)) return false;
        done += piece;
    }
    return true;
}

uint64_t size_of(Stream* s, bool* ok) {
    Size_Result r = stream_size(s);
    if (!r.ok) stream_reset(s);
    *ok = r.ok;
    return r.size;
}

}  // namespace

std::string zip_normalize_path(std::string_view path) { return clean_path(path); }

bool zip_entry_name_valid(std::string_view name) {
    if (!name.empty() && name.back() == '/') name.remove_suffix(1);
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos) return false;
    size_t i = 0;
    while (i <= name.size()) {
        size_t end = name.find('/', i);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(i, end - i);
        if (part.empty() || part == "." || part == "..") return false;
        i = end + 1;
    }
    return true;
}

namespace {

// Whether a listed name leads a walk of the tree one level down, read as a
// path element is read (a backslash separates too). A folder's name may
// hold no backslash at all: "a\\b" would reach the folder "a/b" as well as
// itself, and a walk over folders reached twice can grow without end.
bool element_leads_down(std::string_view element, bool folder) {
    if (element.empty() || (folder && element.find('\\') != std::string_view::npos)) return false;
    bool named = false;
    for (size_t i = 0; i <= element.size();) {
        size_t end = element.find('\\', i);
        if (end == std::string_view::npos) end = element.size();
        const std::string_view piece = element.substr(i, end - i);
        if (piece == "..") return false;
        named |= !piece.empty() && piece != ".";
        i = end + 1;
    }
    return named;
}

}  // namespace

bool zip_entry_name_listable(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) return false;
    bool folder = !name.empty() && name.back() == '/';
    if (folder) name.remove_suffix(1);
    if (name.empty()) return false;
    // Every node the name puts into the tree: the name itself and its
    // parents up to the root (reached at an empty or "." parent).
    for (std::string_view p = name;; folder = true) {
        const size_t slash = p.rfind('/');
        if (!element_leads_down(slash == std::string_view::npos ? p : p.substr(slash + 1), folder)) return false;
        if (slash == std::string_view::npos) return true;
        p = p.substr(0, slash);
        if (p.empty() || p == ".") return true;
    }
}

bool zip_read_central_header(Stream* s, uint8_t (&header)[46]) {
    if (!s) return false;
    if (!read_exact(s, stream_cursor(s), header, CENTRAL_SIZE)) return false;
    return stream_seek(s, int64_t(stream_cursor(s) + CENTRAL_SIZE), Seek_From::START);
}

// The search steps back one byte at a time to offset 0, reading the stream
// in blocks.
bool zip_find_end_record(Stream* s, Zip_End_Record* out) {
    bool ok;
    const uint64_t n = size_of(s, &ok);
    if (!ok || n < END_SIZE) return false;
    constexpr uint64_t BLOCK = 64 * 1024;
    std::vector<uint8_t> block(BLOCK + END_SIZE);
    uint64_t c = n - END_SIZE;
    for (;;) {
        // Load [start, c + 22) so every candidate down to `start` can be read.
        const uint64_t start = c >= BLOCK ? c - BLOCK + 1 : 0;
        const uint64_t length = c + END_SIZE - start;
        if (!read_exact(s, start, block.data(), length)) return false;
        for (uint64_t at = c + 1; at-- > start;) {
            const uint8_t* p = block.data() + (at - start);
            if (get32(p) != END_SIGNATURE) continue;
            const uint64_t comment = get16(p + 20);
            if (at + END_SIZE + comment > n) return false;
            if (at + END_SIZE + comment == n) {
                out->position = at;
                out->disk = get16(p + 4);
                out->cd_disk = get16(p + 6);
                out->count_disk = get16(p + 8);
                out->count_total = get16(p + 10);
                out->cd_size = get32(p + 12);
                out->cd_offset = get32(p + 16);
                out->comment_length = uint16_t(comment);
                stream_seek(s, int64_t(at + END_SIZE), Seek_From::START);
                return true;
            }
        }
        if (start == 0) return false;
        c = start - 1;
    }
}

namespace {

void encode_end(uint8_t* p, const Zip_End_Record& e) {
    put32(p, END_SIGNATURE);
    put16(p + 4, e.disk);
    put16(p + 6, e.cd_disk);
    put16(p + 8, e.count_disk);
    put16(p + 10, e.count_total);
    put32(p + 12, e.cd_size);
    put32(p + 16, e.cd_offset);
    put16(p + 20, e.comment_length);
}

bool ends_with_slash(const std::string& s) { return !s.empty() && s.back() == '/'; }

// The parent node of a normalised path, as the tree links it.
Path_Node* parent_node(Path_Tree& tree, const std::string& n) {
    size_t slash = n.rfind('/');
    if (slash == std::string::npos) return tree.root;
    std::string_view parent = std::string_view(n).substr(0, slash);
    if (parent.empty() || parent == ".") return tree.root;
    return path_tree_find(tree, parent);
}

void drop_view(Zip_Mount* zm) {
    zm->files.clear();
    zm->names.clear();
    path_tree_fini(zm->tree);
}

// One stretch of the archive that a record claims: a local header with its
// name and data, or the central directory.
struct Claim {
    uint64_t begin = 0;
    uint64_t end = 0;
    const std::string* name = nullptr;
};

// The length of the data descriptor at `at` that repeats the central
// record's CRC and sizes: 12 bytes, 16 with its signature, 20 or 24 with
// 64-bit sizes; 0 when none there agrees.
uint64_t data_descriptor_length(Stream* s, uint64_t at, uint64_t size, uint32_t crc, uint64_t compressed,
                                uint64_t expanded) {
    if (at >= size) return 0;
    uint8_t d[24] = {};
    const uint64_t n = std::min<uint64_t>(sizeof d, size - at);
    if (!read_exact(s, at, d, n)) return 0;
    auto get64 = [](const uint8_t* p) { return uint64_t(get32(p)) | (uint64_t(get32(p + 4)) << 32); };
    for (const uint64_t start : {uint64_t(4), uint64_t(0)}) {
        if (start == 4 && get32(d) != DESCRIPTOR_SIGNATURE) continue;
        const uint8_t* p = d + start;
        if (start + 12 <= n && get32(p) == crc && get32(p + 4) == compressed && get32(p + 8) == expanded)
            return start + 12;
        if (start + 20 <= n && get32(p) == crc && get64(p + 4) == compressed && get64(p + 12) == expanded)
            return start + 20;
    }
    return 0;
}

bool refuse(Error error, const std::string& detail) {
    set_last_error(error, detail);
    return false;
}

uint64_t get64(const uint8_t* p) { return uint64_t(get32(p)) | (uint64_t(get32(p + 4)) << 32); }

constexpr uint32_t ZIP64_END_SIGNATURE = 0x06064b50;
constexpr uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
constexpr size_t ZIP64_END_SIZE = 56;
constexpr size_t ZIP64_LOCATOR_SIZE = 20;
constexpr uint16_t ZIP64_EXTRA = 0x0001;

// Where the central directory lies and how many records it holds: the end
// record's, or for an archive too large for it (or written by a program
// that does not know its sizes in advance, as Info-ZIP writing to a pipe)
// the Zip64 end record's. `end` is where the last record before the end
// record begins, which the directory may not reach into.
struct Directory_Place {
    uint64_t offset = 0, size = 0, count = 0, end = 0;
};

bool directory_place(Stream* s, const Zip_End_Record& e, Directory_Place* out) {
    *out = {e.cd_offset, e.cd_size, e.count_total, e.position};
    if (e.count_disk != e.count_total) return false;
    const bool wide = e.cd_offset == LIMIT_32 || e.cd_size == LIMIT_32 || e.count_total == 0xFFFF;
    if (!wide || e.position < ZIP64_LOCATOR_SIZE) return true;
    uint8_t l[ZIP64_LOCATOR_SIZE];
    const uint64_t at = e.position - ZIP64_LOCATOR_SIZE;
    if (!read_exact(s, at, l, sizeof l) || get32(l) != ZIP64_LOCATOR_SIGNATURE) return true;
    const uint64_t record = get64(l + 8);
    if (get32(l + 4) != 0 || get32(l + 16) > 1 || record > at || at - record < ZIP64_END_SIZE)
        return refuse(Error::Bad_Archive, "Zip64 end record outside the archive");
    uint8_t r[ZIP64_END_SIZE];
    if (!read_exact(s, record, r, sizeof r) || get32(r) != ZIP64_END_SIGNATURE)
        return refuse(Error::Bad_Archive, "no Zip64 end record where its locator says");
    if (get32(r + 16) != 0 || get32(r + 20) != 0 || get64(r + 24) != get64(r + 32))
        return refuse(Error::Bad_Archive, "Zip64 archive of several disks");
    *out = {get64(r + 48), get64(r + 40), get64(r + 32), record};
    return true;
}

// The 64-bit values a record's Zip64 extra field gives for those of its
// 32-bit fields that hold 0xFFFFFFFF (in the field order: expanded size,
// compressed size, local header offset); false when one is missing.
bool widen_from_extra(const uint8_t* extra, size_t length, uint64_t* const (&fields)[3]) {
    bool needed = false;
    for (uint64_t* f : fields) needed |= f && *f == LIMIT_32;
    if (!needed) return true;
    for (size_t at = 0; at + 4 <= length;) {
        const uint16_t id = get16(extra + at), size = get16(extra + at + 2);
        if (at + 4 + size > length) break;
        if (id == ZIP64_EXTRA) {
            size_t k = at + 4;
            for (uint64_t* f : fields) {
                if (!f || *f != LIMIT_32) continue;
                if (k + 8 > at + 4 + size) return false;
                *f = get64(extra + k);
                k += 8;
            }
            return true;
        }
        at += 4 + size;
    }
    return false;
}

// Whether a local header's extra field holds a Zip64 record (its sizes of
// 0xFFFFFFFF then stand for the central record's).
bool has_zip64_extra(const uint8_t* extra, size_t length) {
    for (size_t at = 0; at + 4 <= length;) {
        const uint16_t size = get16(extra + at + 2);
        if (get16(extra + at) == ZIP64_EXTRA && at + 4 + size <= length) return true;
        at += 4 + size;
    }
    return false;
}

// Reads the central directory of zm->stream into files, names and tree.
// Archives whose entries share bytes (one stretch of data served under many
// names), reach into the central directory, carry names that climb out of
// the archive or would expand past the limits are refused.
bool read_archive_records(Zip_Mount* zm);

bool read_archive(Zip_Mount* zm) {
    clear_last_error();
    if (read_archive_records(zm)) return true;
    if (last_error() == Error::None) set_last_error(Error::Bad_Archive);
    return false;
}

bool read_archive_records(Zip_Mount* zm) {
    Stream* s = zm->stream;
    path_tree_init(zm->tree);
    if (zm->tree.bucket_count == 0 || !zm->tree.root) return false;
    Zip_End_Record e;
    if (!zip_find_end_record(s, &e)) return false;
    Directory_Place d;
    if (!directory_place(s, e, &d)) return false;
    bool ok;
    const uint64_t size = size_of(s, &ok);
    if (!ok || d.offset > size) return false;
    if (d.size > d.end || d.offset > d.end - d.size)
        return refuse(Error::Bad_Archive, "central directory overlaps its end record");
    // Every record takes its 46 bytes at least.
    if (d.count > d.size / CENTRAL_SIZE) return false;
    const Zip_Limits limits = zm->ctx ? zm->ctx->zip_limits : Zip_Limits{};
    uint64_t pos = d.offset;
    std::string name;
    std::vector<Claim> claims;
    std::vector<std::string> claim_names;
    claim_names.reserve(d.count);
    uint64_t total = 0;
    std::vector<uint8_t> extra;
    for (uint64_t i = 0; i < d.count; ++i) {
        uint8_t h[CENTRAL_SIZE];
        if (!stream_seek(s, int64_t(pos), Seek_From::START) || !zip_read_central_header(s, h)) return false;
        if (get32(h) != CENTRAL_SIGNATURE) return false;
        const uint16_t method = get16(h + 10);
        if (method != 0 && method != 8) return false;
        const uint16_t name_length = get16(h + 28);
        if (name_length > MAX_NAME) return false;
        name.assign(name_length, '\0');
        if (!read_exact(s, pos + CENTRAL_SIZE, name.data(), name_length)) return false;
        const uint64_t next = pos + CENTRAL_SIZE + name_length + get16(h + 30) + get16(h + 32);
        if (next > size) return false;
        uint64_t compressed = get32(h + 20), expanded = get32(h + 24), local = get32(h + 42);
        extra.resize(get16(h + 30));
        if (!read_exact(s, pos + CENTRAL_SIZE + name_length, extra.data(), extra.size())) return false;
        if (!widen_from_extra(extra.data(), extra.size(), {&expanded, &compressed, &local}))
            return refuse(Error::Bad_Archive, "entry '" + name + "' lacks its Zip64 sizes");
        if (local > size) return false;
        uint8_t l[LOCAL_SIZE];
        if (!read_exact(s, local, l, LOCAL_SIZE)) return false;
        if (get32(l) != LOCAL_SIGNATURE) return false;
        extra.resize(get16(l + 28));
        if (!read_exact(s, local + LOCAL_SIZE + get16(l + 26), extra.data(), extra.size())) return false;
        const bool local_zip64 = has_zip64_extra(extra.data(), extra.size());
        // An entry written to a stream leaves the CRC and sizes of its local
        // header zero and gives them in a data descriptor after its data.
        const bool deferred = get16(l + 6) & DATA_DESCRIPTOR_FLAG;
        auto agrees = [&](size_t at_local, size_t at_central) {
            const uint32_t v = get32(l + at_local);
            return v == get32(h + at_central) || (deferred && v == 0) ||
                   (local_zip64 && v == LIMIT_32 && at_local != 14);
        };
        if (!agrees(18, 20) || !agrees(22, 24) || !agrees(14, 16) || get16(l + 26) != name_length ||
            get16(l + 8) != method)
            return false;
        if (method == 0 && compressed != expanded) return refuse(Error::Bad_Archive, "entry '" + name + "' sizes differ");
        if (expanded > limits.max_entry_size)
            return refuse(Error::Limit_Exceeded, base::format("entry '%s' expands to %llu bytes", name.c_str(),
                                                              (unsigned long long)expanded));
        if (expanded > limits.ratio_free_size && (compressed == 0 || expanded / compressed >= limits.max_ratio))
            return refuse(Error::Limit_Exceeded, "entry '" + name + "' expands too far");
        if (expanded > 0 && compressed == 0)
            return refuse(Error::Limit_Exceeded, "entry '" + name + "' expands too far");
        total += expanded;
        if (total > limits.max_total_size || (total > limits.ratio_free_size && total / size >= limits.max_ratio))
            return refuse(Error::Limit_Exceeded, "the archive expands too far");
        const uint64_t data_end = local + LOCAL_SIZE + name_length + get16(l + 28) + compressed;
        uint64_t descriptor = 0;
        if (deferred) {
            descriptor = data_descriptor_length(s, data_end, size, get32(h + 16), compressed, expanded);
            if (descriptor == 0)
                return refuse(Error::Bad_Archive, "entry '" + name + "' has no data descriptor that agrees with it");
        }
        claim_names.push_back(name);
        claims.push_back({local, data_end + descriptor, &claim_names.back()});
        // Names are kept as stored, so one that is not in clean form ("./a",
        // "/a", "back\\slash") is listed but no cleaned path opens it. One
        // that would list a folder or file whose name leads a walk back up
        // the tree ("a//b", "a/./b", "../a", "a/\\/b"), or a folder named with
        // a backslash ("a\\b/c"), is passed over.
        if (!zip_entry_name_listable(name)) {
            pos = next;
            continue;
        }
        if (ends_with_slash(name)) {
            if (!path_tree_add(zm->tree, std::string_view(name).substr(0, name.size() - 1), true)) return false;
        } else {
            Zip_Entry entry;
            entry.data_offset = local + LOCAL_SIZE + name_length + get16(l + 28);
            entry.compressed_size = compressed;
            entry.uncompressed_size = expanded;
            // No entry may claim data outside the archive.
            if (entry.data_offset + entry.compressed_size > size) return false;
            entry.deflated = method == 8;
            entry.mtime = dos_to_time(get16(h + 14), get16(h + 12));
            entry.crc32 = get32(h + 16);
            entry.name_index = int64_t(zm->names.size());
            zm->names.push_back(name);
            zm->files[name] = entry;
            if (!path_tree_add(zm->tree, name, false)) return false;
        }
        pos = next;
    }
    static const std::string directory = "central directory";
    claims.push_back({d.offset, d.offset + d.size, &directory});
    std::sort(claims.begin(), claims.end(), [](const Claim& a, const Claim& b) { return a.begin < b.begin; });
    for (size_t i = 1; i < claims.size(); ++i)
        if (claims[i].begin < claims[i - 1].end)
            return refuse(Error::Bad_Archive, "'" + *claims[i].name + "' overlaps '" + *claims[i - 1].name + "'");
    return true;
}

// Drops the view and closes the archive; a working copy then replaces the
// archive.
}  // namespace

void zip_close_unlocked(Zip_Mount* zm) {
    drop_view(zm);
    const bool replaces = !zm->archive_path.empty();
    bool durable = true;
    if (zm->stream) {
        // The working copy is on disk before it takes the archive's place;
        // one that cannot be made durable leaves the archive as it was.
        if (replaces) {
            stream_reset(zm->stream);
            durable = stream_flush(zm->stream);
        }
        durable = stream_close(zm->stream) && durable;
    }
    zm->stream = nullptr;
    if (replaces) {
        if (durable) kio::rename(zm->ctx, zm->pending_path, zm->archive_path);
        zm->archive_path.clear();
        zm->pending_path.clear();
    }
}

bool zip_open_stream(Zip_Mount* zm, Context* ctx, Stream* s, uint8_t flags) {
    zm->ctx = ctx;
    zm->stream = s;
    if (flags & File_Flag::CREATE) {
        path_tree_init(zm->tree);
        uint8_t empty[END_SIZE] = {};
        put32(empty, END_SIGNATURE);
        if (!stream_write(s, empty, END_SIZE)) {
            zip_close_unlocked(zm);
            return false;
        }
        return true;
    }
    if (!read_archive(zm)) {
        zip_close_unlocked(zm);
        return false;
    }
    return true;
}

bool zip_open_file(Zip_Mount* zm, Context* ctx, std::string_view archive, uint8_t flags) {
    zm->ctx = ctx;
    std::string file(archive);
    if (flags & File_Flag::WRITE) {
        const std::string pending = file + ".pending";
        const std::string scratch = pending + ".tmp";
        Stream_Result p = open_path(ctx, file, File_Flag::READ);
        if (p.ok) {
            Size_Result size = stream_size(p.stream);
            Stream_Result t = open_path(ctx, scratch, File_Flag::WRITE | File_Flag::CREATE);
            if (!size.ok || !t.ok) {
                stream_close(p.stream);
                if (t.ok) stream_cleanup(t.stream, true);
                return false;
            }
            const bool copied = stream_copy(t.stream, p.stream, size.size);
            const bool closed = stream_cleanup(t.stream, !copied);
            stream_close(p.stream);
            if (!copied || !closed || !kio::rename(ctx, scratch, pending)) {
                kio::remove(ctx, scratch);
                return false;
            }
        }
        zm->archive_path = file;
        zm->pending_path = pending;
        file = pending;
    }
    Stream_Result s = open_path(ctx, file, flags & (File_Flag::READ | File_Flag::WRITE | File_Flag::CREATE));
    if (!s.ok) {
        zm->archive_path.clear();
        zm->pending_path.clear();
        return false;
    }
    return zip_open_stream(zm, ctx, s.stream, flags);
}

namespace {

// ---- loading an entry ------------------------------------------------------------

bool load_stored(Stream* archive, const Zip_Entry& e, Stream* data) {
    std::vector<uint8_t> buffer(std::min<uint64_t>(std::max<uint64_t>(e.compressed_size, 1), PIECE));
    uLong crc = crc32(0L, Z_NULL, 0);
    uint64_t done = 0;
    while (done < e.compressed_size) {
        const uint64_t piece = std::min<uint64_t>(buffer.size(), e.compressed_size - done);
        if (!read_exact(archive, e.data_offset + done, buffer.data(), piece)) return false;
        crc = crc32(crc, buffer.data(), uInt(piece));
        if (!stream_write(data, buffer.data(), piece)) return false;
        done += piece;
    }
    return uint32_t(crc) == e.crc32;
}

// Raw deflate, inflated piece by piece into the data stream. Output beyond
// the declared size, input that ends early or a wrong CRC fail the load.
bool load_deflated(Stream* archive, const Zip_Entry& e, Stream* data) {
    z_stream z;
    std::memset(&z, 0, sizeof(z));
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    std::vector<uint8_t> in(std::min<uint64_t>(std::max<uint64_t>(e.compressed_size, 1), PIECE));
    std::vector<uint8_t> out(PIECE);
    uLong crc = crc32(0L, Z_NULL, 0);
    uint64_t consumed = 0, produced = 0;
    bool ok = false;
    for (;;) {
        if (z.avail_in == 0) {
            if (consumed == e.compressed_size) break;
            const uint64_t piece = std::min<uint64_t>(in.size(), e.compressed_size - consumed);
            if (!read_exact(archive, e.data_offset + consumed, in.data(), piece)) break;
            consumed += piece;
            z.next_in = in.data();
            z.avail_in = uInt(piece);
        }
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        const int r = inflate(&z, Z_NO_FLUSH);
        if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) break;
        const uint64_t got = out.size() - z.avail_out;
        if (r == Z_BUF_ERROR && got == 0 && z.avail_in != 0) break;   // no progress possible
        produced += got;
        if (produced > e.uncompressed_size) break;
        if (got) {
            crc = crc32(crc, out.data(), uInt(got));
            if (!stream_write(data, out.data(), got)) break;
        }
        if (r == Z_STREAM_END) {
            ok = uint32_t(crc) == e.crc32;
            break;
        }
        if (r == Z_BUF_ERROR && z.avail_in == 0 && consumed == e.compressed_size) break;
    }
    inflateEnd(&z);
    return ok;
}

Zip_Mount* zm_of(Mount* mount) { return static_cast<Zip_Mount*>(mount->instance); }
Zip_File* zf_of(File* file) { return reinterpret_cast<Zip_File*>(file); }

// ---- writing back -------------------------------------------------------------------

// Appends the file as a stored entry behind the last local entry and writes
// the central directory and end record after it. Everything from that point
// to the old end is kept in memory first, so that a write that stops part
// way puts the archive back as it was.
}  // namespace

bool zip_write_unlocked(Zip_Mount* zm, Zip_File* zf) {
    const std::string& n = zf->name;
    if (n.size() > MAX_NAME) return true;   // such names are not stored
    if (!zip_entry_name_valid(n)) return refuse(Error::Bad_Archive, "entry name '" + n + "'");
    Stream* s = zm->stream;
    if (!s) return false;
    Zip_End_Record e;
    if (!zip_find_end_record(s, &e)) return false;
    if (e.count_total == 0xFFFF || e.count_disk == 0xFFFF) return false;   // 16-bit counts are full
    bool ok;
    const uint64_t old_size = size_of(s, &ok);
    if (!ok) return false;
    std::vector<uint8_t> comment(e.comment_length);
    if (!read_exact(s, e.position + END_SIZE, comment.data(), comment.size())) return false;

    // The new entry goes behind the end of the last entry: its local
    // header, its data (whose size the central record gives) and the data
    // descriptor that may follow.
    uint64_t c = e.cd_offset;
    uint64_t l = 0;
    for (uint32_t i = 0; i < e.count_total; ++i) {
        uint8_t h[CENTRAL_SIZE];
        if (!read_exact(s, c, h, CENTRAL_SIZE) || get32(h) != CENTRAL_SIGNATURE) return false;
        c += CENTRAL_SIZE + get16(h + 28) + get16(h + 30) + get16(h + 32);
        const uint64_t local = get32(h + 42);
        uint8_t lh[LOCAL_SIZE];
        if (!read_exact(s, local, lh, LOCAL_SIZE) || get32(lh) != LOCAL_SIGNATURE) return false;
        uint64_t end = local + LOCAL_SIZE + get16(lh + 26) + get16(lh + 28) + get32(h + 20);
        if (get16(lh + 6) & DATA_DESCRIPTOR_FLAG) {
            const uint64_t descriptor =
                data_descriptor_length(s, end, old_size, get32(h + 16), get32(h + 20), get32(h + 24));
            if (descriptor == 0) return false;
            end += descriptor;
        }
        l = std::max(l, end);
    }
    if (c > e.position || c < e.cd_offset || l > e.cd_offset) return false;

    std::vector<uint8_t> old_cd(c - e.cd_offset);
    if (!read_exact(s, e.cd_offset, old_cd.data(), old_cd.size())) return false;
    std::vector<uint8_t> saved(old_size - l);
    if (!read_exact(s, l, saved.data(), saved.size())) return false;

    Stream* d = zf->data;
    uint32_t crc = 0;
    if (!stream_crc32(d, &crc)) return false;
    const uint64_t d_size = size_of(d, &ok);
    if (!ok) return false;
    const uint64_t data_offset = l + LOCAL_SIZE + n.size();
    const uint64_t cd_offset = data_offset + d_size;
    const uint64_t cd_size = old_cd.size() + CENTRAL_SIZE + n.size();
    if (d_size > LIMIT_32 || cd_offset > LIMIT_32 || cd_size > LIMIT_32) return false;
    const uint32_t dos = time_to_dos(zf->mtime);

    uint8_t local[LOCAL_SIZE] = {};
    put32(local, LOCAL_SIGNATURE);
    put16(local + 10, uint16_t(dos >> 16));
    put16(local + 12, uint16_t(dos));
    put32(local + 14, crc);
    put32(local + 18, uint32_t(d_size));
    put32(local + 22, uint32_t(d_size));
    put16(local + 26, uint16_t(n.size()));
    uint8_t central[CENTRAL_SIZE] = {};
    put32(central, CENTRAL_SIGNATURE);
    put16(central + 12, uint16_t(dos >> 16));
    put16(central + 14, uint16_t(dos));
    put32(central + 16, crc);
    put32(central + 20, uint32_t(d_size));
    put32(central + 24, uint32_t(d_size));
    put16(central + 28, uint16_t(n.size()));
    put32(central + 42, uint32_t(l));
    Zip_End_Record ne = e;
    ne.count_disk = uint16_t(e.count_disk + 1);
    ne.count_total = uint16_t(e.count_total + 1);
    ne.cd_size = uint32_t(cd_size);
    ne.cd_offset = uint32_t(cd_offset);
    uint8_t end[END_SIZE];
    encode_end(end, ne);

    uint64_t at = l;
    bool written = write_exact(s, at, local, LOCAL_SIZE) && write_exact(s, at + LOCAL_SIZE, n.data(), n.size());
    at = data_offset;
    written = written && copy_range(s, at, d, 0, d_size);
    at = cd_offset;
    written = written && write_exact(s, at, old_cd.data(), old_cd.size());
    at += old_cd.size();
    written = written && write_exact(s, at, central, CENTRAL_SIZE) && write_exact(s, at + CENTRAL_SIZE, n.data(), n.size());
    at += CENTRAL_SIZE + n.size();
    written = written && write_exact(s, at, end, END_SIZE) && write_exact(s, at + END_SIZE, comment.data(), comment.size());
    const uint64_t new_end = at + END_SIZE + comment.size();
    if (written && new_end < old_size) written = stream_truncate(s, new_end);
    if (!written) {
        stream_reset(s);
        stream_truncate(s, old_size);
        stream_reset(s);
        write_exact(s, l, saved.data(), saved.size());
        return false;
    }

    auto old = zm->files.find(n);
    if (old != zm->files.end()) zm->names[size_t(old->second.name_index)].clear();
    Zip_Entry entry;
    entry.data_offset = data_offset;
    entry.compressed_size = d_size;
    entry.uncompressed_size = d_size;
    entry.deflated = false;
    entry.mtime = zf->mtime;
    entry.crc32 = crc;
    entry.name_index = int64_t(zm->names.size());
    zm->names.push_back(n);
    zm->files[n] = entry;
    path_tree_add(zm->tree, n, false);
    return true;
}

namespace {

struct Central_Record {
    uint8_t header[CENTRAL_SIZE];
    std::string name;
    std::vector<uint8_t> tail;   // extra field and file comment
};

// Rebuilds the archive without the records of `n` (and without records a
// later one of the same name has replaced) in a file beside the archive
// stream, moves it over the stream's file and reads the archive again. The
// working copy stays the working copy: the archive itself is replaced only
// when the mount closes.
}  // namespace

bool zip_remove_unlocked(Zip_Mount* zm, const std::string& n) {
    if (!(zm->flags & File_Flag::WRITE) || !zm->stream) return false;
    if (!path_tree_find(zm->tree, n)) return false;
    Stream* s = zm->stream;
    Zip_End_Record e;
    if (!zip_find_end_record(s, &e)) return false;
    std::vector<uint8_t> comment(e.comment_length);
    if (!read_exact(s, e.position + END_SIZE, comment.data(), comment.size())) return false;

    std::vector<Central_Record> records;
    records.reserve(e.count_total);
    uint64_t pos = e.cd_offset;
    for (uint32_t i = 0; i < e.count_total; ++i) {
        Central_Record r;
        if (!stream_seek(s, int64_t(pos), Seek_From::START) || !zip_read_central_header(s, r.header) ||
            get32(r.header) != CENTRAL_SIGNATURE)
            return false;
        r.name.assign(get16(r.header + 28), '\0');
        r.tail.resize(size_t(get16(r.header + 30)) + get16(r.header + 32));
        if (!read_exact(s, pos + CENTRAL_SIZE, r.name.data(), r.name.size()) ||
            !read_exact(s, pos + CENTRAL_SIZE + r.name.size(), r.tail.data(), r.tail.size()))
            return false;
        pos += CENTRAL_SIZE + r.name.size() + r.tail.size();
        records.push_back(std::move(r));
    }
    std::unordered_map<std::string, size_t> last;
    for (size_t i = 0; i < records.size(); ++i) last[records[i].name] = i;

    Mount* s_mount = stream_mount(s);
    const std::string s_path(stream_path(s));
    const uint8_t s_flags = stream_flags(s);
    const std::string r_path = s_path + ".rewrite";
    Stream_Result r = stream_open_file_on(zm->ctx, s_mount, r_path,
                                          File_Flag::READ | File_Flag::WRITE | File_Flag::CREATE | File_Flag::REMOVE_ON_ERROR);
    if (!r.ok) return false;
    Stream* out = r.stream;
    auto fail = [&]() {
        stream_cleanup(out, true);
        return false;
    };

    std::vector<uint32_t> offsets(records.size(), 0);
    std::vector<size_t> kept;
    uint64_t cursor = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].name == n || last[records[i].name] != i) continue;
        const uint64_t local = get32(records[i].header + 42);
        uint8_t h[LOCAL_SIZE];
        if (!read_exact(s, local, h, LOCAL_SIZE) || get32(h) != LOCAL_SIGNATURE) return fail();
        const uint64_t total = LOCAL_SIZE + get16(h + 26) + get16(h + 28) + uint64_t(get32(records[i].header + 20));
        if (cursor > LIMIT_32 || !copy_range(out, cursor, s, local, total)) return fail();
        // The copy carries its CRC and sizes in its local header, as the
        // entries this mount writes do; the descriptor stays behind.
        if (get16(h + 6) & DATA_DESCRIPTOR_FLAG) {
            uint8_t* central = records[i].header;
            put16(h + 6, uint16_t(get16(h + 6) & ~DATA_DESCRIPTOR_FLAG));
            put16(central + 8, uint16_t(get16(central + 8) & ~DATA_DESCRIPTOR_FLAG));
            put32(h + 14, get32(central + 16));
            put32(h + 18, get32(central + 20));
            put32(h + 22, get32(central + 24));
            if (!write_exact(out, cursor, h, LOCAL_SIZE)) return fail();
        }
        offsets[i] = uint32_t(cursor);
        cursor += total;
        kept.push_back(i);
    }
    const uint64_t cd_offset = cursor;
    for (size_t i : kept) {
        Central_Record& rec = records[i];
        put32(rec.header + 42, offsets[i]);
        if (!write_exact(out, cursor, rec.header, CENTRAL_SIZE) ||
            !write_exact(out, cursor + CENTRAL_SIZE, rec.name.data(), rec.name.size()) ||
            !write_exact(out, cursor + CENTRAL_SIZE + rec.name.size(), rec.tail.data(), rec.tail.size()))
            return fail();
        cursor += CENTRAL_SIZE + rec.name.size() + rec.tail.size();
    }
    if (cursor - cd_offset > LIMIT_32 || cd_offset > LIMIT_32) return fail();
    Zip_End_Record ne = e;
    ne.count_disk = ne.count_total = uint16_t(kept.size());
    ne.cd_size = uint32_t(cursor - cd_offset);
    ne.cd_offset = kept.empty() ? 0 : uint32_t(cd_offset);
    uint8_t end[END_SIZE];
    encode_end(end, ne);
    if (!write_exact(out, cursor, end, END_SIZE) || !write_exact(out, cursor + END_SIZE, comment.data(), comment.size()) ||
        !stream_flush(out))
        return fail();
    if (!stream_close(out)) {
        kts::Lock_Guard<kts::Recursive_Mutex> guard(s_mount->lock);
        s_mount->operations->remove(s_mount, r_path);
        return false;
    }

    // Put the rebuilt file in the archive stream's place and serve it.
    drop_view(zm);
    stream_cleanup(s, false);
    zm->stream = nullptr;
    bool moved;
    {
        kts::Lock_Guard<kts::Recursive_Mutex> guard(s_mount->lock);
        const Mount_Operations* ops = s_mount->operations;
        moved = ops->rename && ops->rename(s_mount, r_path, s_path);
        // A kind whose rename does not replace its target (the memory kind):
        // the old archive goes first. The host's rename always replaces.
        if (!moved && ops != &sys_operations && ops->rename && ops->remove && ops->remove(s_mount, s_path))
            moved = ops->rename(s_mount, r_path, s_path);
        if (!moved && ops->remove) ops->remove(s_mount, r_path);
    }
    const uint8_t reopen = s_flags & (File_Flag::READ | File_Flag::WRITE | File_Flag::REMOVE_ON_CLOSE | File_Flag::REMOVE_ON_ERROR);
    Stream_Result again = stream_open_file_on(zm->ctx, s_mount, s_path, reopen);
    if (!again.ok) return false;
    zm->stream = again.stream;
    if (!read_archive(zm)) {
        drop_view(zm);
        stream_close(zm->stream);
        zm->stream = nullptr;
        return false;
    }
    return moved;
}

namespace {

// ---- slots --------------------------------------------------------------------------

const char* zip_name() { return "zip"; }

}  // namespace

Init_Result zip_init(Context* ctx, const Mount_Request& request) {
    auto zm = std::make_unique<Zip_Mount>();
    zm->ctx = ctx;
    zm->flags = request.flags;
    bool ok = false;
    if (request.source_kind == Source_Kind::TEXT) ok = zip_open_file(zm.get(), ctx, request.text, request.flags);
    else if (request.source_kind == Source_Kind::STREAM && request.stream)
        ok = zip_open_stream(zm.get(), ctx, request.stream, request.flags);
    if (!ok) return {};
    return {zm.release(), true};
}

void zip_fini(Context*, void* instance) {
    Zip_Mount* zm = static_cast<Zip_Mount*>(instance);
    {
        kts::Lock_Guard<kts::Mutex> guard(zm->lock);
        zip_close_unlocked(zm);
    }
    std::unique_ptr<Zip_Mount> owner(zm);
}

Zip_File_Result zip_read_unlocked(Zip_Mount* zm, std::string_view path, uint8_t flags) {
    Stream_Result data = stream_temp(zm->ctx);
    if (!data.ok) return {};
    auto zf = std::make_unique<Zip_File>();
    zf->flags = flags;
    zf->name = std::string(path);
    zf->data = data.stream;
    if ((flags & File_Flag::READ) && !(flags & File_Flag::CREATE)) {
        auto it = zm->files.find(zf->name);
        if (it == zm->files.end()) {
            stream_close(data.stream);
            return {};
        }
        const bool loaded = it->second.deflated ? load_deflated(zm->stream, it->second, data.stream)
                                                : load_stored(zm->stream, it->second, data.stream);
        if (!loaded) {
            stream_close(data.stream);
            return {};
        }
        zf->mtime = it->second.mtime;
    } else {
        zf->mtime = base::system_time_ns();
    }
    return {zf.release(), true};
}

Zip_File_Result zip_open_unlocked(Zip_Mount* zm, std::string_view n, uint8_t flags) {
    if (!zm->stream) return {};
    // A mount made for reading never changes its archive.
    if ((flags & (File_Flag::WRITE | File_Flag::CREATE)) && !(zm->flags & File_Flag::WRITE)) return {};
    if (n == ".") return {};
    const std::string name(n);
    if (!parent_node(zm->tree, name)) return {};
    if (Path_Node* node = path_tree_find(zm->tree, n); node && node->is_dir) return {};
    return zip_read_unlocked(zm, n, flags);
}

File_Result zip_open(Mount* mount, std::string_view path, uint8_t flags) {
    Zip_Mount* zm = zm_of(mount);
    const std::string n = zip_normalize_path(path);
    kts::Lock_Guard<kts::Mutex> guard(zm->lock);
    Zip_File_Result r = zip_open_unlocked(zm, n, flags);
    if (!r.ok) return {};
    return {reinterpret_cast<File*>(r.file), true};
}

bool zip_close(Mount* mount, File* file) {
    Zip_Mount* zm = zm_of(mount);
    std::unique_ptr<Zip_File> zf(zf_of(file));
    bool kept = true;
    if (zf->flags & File_Flag::WRITE) {
        kts::Lock_Guard<kts::Mutex> guard(zm->lock);
        kept = zip_write_unlocked(zm, zf.get());
    }
    stream_close(zf->data);
    return kept;
}

uint64_t zip_read_at(Mount*, File* file, void* data, uint64_t size, uint64_t offset) {
    Stream* d = zf_of(file)->data;
    uint64_t n = stream_read_at(d, data, size, offset).count;
    if (!stream_ok(d)) stream_reset(d);
    return n;
}

uint64_t zip_write_at(Mount*, File* file, const void* data, uint64_t size, uint64_t offset) {
    Zip_File* zf = zf_of(file);
    zf->mtime = base::system_time_ns();
    uint64_t n = stream_write_at(zf->data, data, size, offset).count;
    if (!stream_ok(zf->data)) stream_reset(zf->data);
    return n;
}

Size_Result zip_stat(Mount*, File* file) {
    Stream* d = zf_of(file)->data;
    Size_Result r = stream_size(d);
    if (!r.ok) stream_reset(d);
    return r;
}

bool zip_truncate(Mount*, File* file, uint64_t size) {
    Zip_File* zf = zf_of(file);
    zf->mtime = base::system_time_ns();
    bool ok = stream_truncate(zf->data, size);
    if (!ok) stream_reset(zf->data);
    return ok;
}

bool zip_flush(Mount*, File* file) {
    Stream* d = zf_of(file)->data;
    bool ok = stream_flush(d);
    if (!ok) stream_reset(d);
    return ok;
}

bool zip_ready(Mount*, File*) { return true; }
void zip_reset(Mount*, File*) {}

bool zip_remove(Mount* mount, std::string_view path) {
    Zip_Mount* zm = zm_of(mount);
    const std::string n = zip_normalize_path(path);
    kts::Lock_Guard<kts::Mutex> guard(zm->lock);
    return zip_remove_unlocked(zm, n);
}

bool zip_rename(Mount* mount, std::string_view old_path, std::string_view new_path) {
    Zip_Mount* zm = zm_of(mount);
    const std::string a = zip_normalize_path(old_path), b = zip_normalize_path(new_path);
    {
        kts::Lock_Guard<kts::Mutex> guard(zm->lock);
        if (!path_tree_find(zm->tree, a) || path_tree_find(zm->tree, b)) return false;
    }
    Stream_Result in = stream_open_file_on(zm->ctx, mount, a, File_Flag::READ);
    if (!in.ok) return false;
    Size_Result size = stream_size(in.stream);
    Stream_Result out = stream_open_file_on(zm->ctx, mount, b, File_Flag::WRITE | File_Flag::CREATE);
    if (!size.ok || !out.ok) {
        if (out.ok) stream_close(out.stream);
        stream_close(in.stream);
        return false;
    }
    const bool copied = stream_copy(out.stream, in.stream, size.size);
    if (!copied) {
        // Nothing of the new name goes into the archive.
        Zip_File* zf = zf_of(out.stream->file);
        zf->flags = uint8_t(zf->flags & ~File_Flag::WRITE);
    }
    const bool written = stream_close(out.stream);
    stream_close(in.stream);
    if (!copied || !written) return false;
    kts::Lock_Guard<kts::Mutex> guard(zm->lock);
    return zip_remove_unlocked(zm, a);
}

List_Result zip_list_unlocked(Zip_Mount* zm, std::string_view d) {
    if (!zm->tree.root) return {};
    Path_Node* node = path_tree_find(zm->tree, d);
    if (!node || !node->is_dir) return {};
    List_Result result;
    for (Path_Node* child = node->first_child; child; child = child->next_sibling) {
        Ent ent;
        std::string_view full(child->name);
        size_t slash = full.rfind('/');
        ent.name = std::string(slash == std::string_view::npos ? full : full.substr(slash + 1));
        ent.kind = child->is_dir ? Ent_Kind::DIRECTORY : Ent_Kind::FILE;
        if (!child->is_dir) {
            auto it = zm->files.find(std::string(full));
            if (it != zm->files.end()) ent.mtime = it->second.mtime;
        }
        ent.atime = ent.mtime;
        result.ents.push_back(std::move(ent));
    }
    result.ok = true;
    return result;
}

List_Result zip_list(Mount* mount, std::string_view path) {
    Zip_Mount* zm = zm_of(mount);
    const std::string d = zip_normalize_path(path);
    kts::Lock_Guard<kts::Mutex> guard(zm->lock);
    return zip_list_unlocked(zm, d);
}

bool zip_mkdir(Mount* mount, std::string_view path) {
    Zip_Mount* zm = zm_of(mount);
    const std::string d = zip_normalize_path(path);
    kts::Lock_Guard<kts::Mutex> guard(zm->lock);
    if (!zm->tree.root || path_tree_find(zm->tree, d)) return false;
    return path_tree_add(zm->tree, d, true) != nullptr;
}

bool zip_rmdir(Mount* mount, std::string_view path) {
    Zip_Mount* zm = zm_of(mount);
    const std::string d = zip_normalize_path(path);
    kts::Lock_Guard<kts::Mutex> guard(zm->lock);
    if (!zm->tree.root) return false;
    Path_Node* node = path_tree_find(zm->tree, d);
    if (!node || !node->is_dir || node->first_child) return false;
    return path_tree_remove(zm->tree, node == zm->tree.root ? std::string_view() : std::string_view(d));
}

Query_Result zip_query(Mount* mount, std::string_view path) {
    Zip_Mount* zm = zm_of(mount);
    const std::string p = zip_normalize_path(path);
    kts::Lock_Guard<kts::Mutex> guard(zm->lock);
    if (!zm->tree.root) return {};
    Path_Node* node = path_tree_find(zm->tree, p);
    if (!node) return {Ent_Kind::FILE, false};
    return {node->is_dir ? Ent_Kind::DIRECTORY : Ent_Kind::FILE, true};
}

Text_Result zip_abspath(Mount* mount, std::string_view path) {
    Zip_Mount* zm = zm_of(mount);
    const std::string p = zip_normalize_path(path);
    kts::Lock_Guard<kts::Mutex> guard(zm->lock);
    if (!zm->tree.root) return {};
    Path_Node* node = path_tree_find(zm->tree, p);
    if (!node) return {};
    return {std::string(node->name), true};
}

namespace {

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

uint32_t time_to_dos(int64_t ns) {
    base::Civil_Time t = base::utc_civil_time(ns);
    const uint32_t date = uint32_t(t.day) | (uint32_t(t.month) << 5) | (uint32_t((t.year - 1980) & 0x7F) << 9);
    const uint32_t time = uint32_t(t.second / 2) | (uint32_t(t.minute) << 5) | (uint32_t(t.hour) << 11);
    return (date & 0xFFFF) | ((time & 0xFFFF) << 16);
}

int64_t dos_to_time(uint16_t date, uint16_t time) {
    const int day = date & 31, month = (date >> 5) & 15, year = 1980 + (date >> 9);
    const int seconds = (time & 31) * 2, minute = (time >> 5) & 63, hour = time >> 11;
    static const int month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1) return 0;
    const int days = month_days[month - 1] + (month == 2 && leap(year) ? 1 : 0);
    if (day > days || hour > 23 || minute > 59 || (time & 31) > 29) return 0;
    const int64_t d = base::days_from_civil(year, month, day);
    return ((d * 24 + hour) * 60 + minute) * 60 * int64_t(1000000000) + int64_t(seconds) * 1000000000;
}

const Mount_Operations zip_operations = {
    zip_name, zip_init, zip_fini, zip_open, nullptr, zip_close, zip_read_at, zip_write_at, zip_stat, zip_truncate,
    zip_flush, zip_ready, zip_reset, zip_remove, zip_rename, zip_list, zip_mkdir, zip_rmdir, zip_query, zip_abspath,
};

}  // namespace kio
