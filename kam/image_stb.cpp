// The stb-backed image formats and the 16-bit PNG encoder.
#include "kam/image_stb.h"
#include "kam/context.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "kam/image.h"

#define STBI_NO_STDIO
// The same side limit as the EXR and KIM readers: a header may claim any size,
// and stb would allocate it before finding the data missing.
#define STBI_MAX_DIMENSIONS 16384
// The file variants of stb_image_write stay in: this version guards its HDR
// callback writer with them.
#define STB_IMAGE_IMPLEMENTATION

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

namespace kam {

bool stream_read_exact(kio::Stream* stream, void* data, uint64_t size) {
    if (!kio::stream_ok(stream)) return false;
    const uint64_t at = kio::stream_cursor(stream);
    uint64_t got = 0;
    while (got < size) {
        kio::Count_Result r = kio::stream_read_at(stream, static_cast<uint8_t*>(data) + got, size - got, at + got);
        if (!r.ok) return false;
        got += r.count;
    }
    stream->cursor = at + size;
    return true;
}

bool stream_write_exact(kio::Stream* stream, const void* data, uint64_t size) {
    if (!kio::stream_ok(stream)) return false;
    const uint64_t at = kio::stream_cursor(stream);
    uint64_t done = 0;
    while (done < size) {
        kio::Count_Result r =
            kio::stream_write_at(stream, static_cast<const uint8_t*>(data) + done, size - done, at + done);
        if (!r.ok) return false;
        done += r.count;
    }
    stream->cursor = at + size;
    return true;
}

namespace {

bool probe(kio::Stream* stream, const uint8_t* expected, uint64_t n) {
    uint8_t bytes[16];
    if (!stream_read_exact(stream, bytes, n)) return false;
    return std::memcmp(bytes, expected, n) == 0;
}

bool read_byte(kio::Stream* stream, uint8_t* b) { return stream_read_exact(stream, b, 1); }

bool skip(kio::Stream* stream, int64_t n) {
    if (!kio::stream_ok(stream)) return false;
    stream->cursor += static_cast<uint64_t>(n);
    return true;
}

struct Write_Context {
    bool ok = true;
    kio::Stream* stream = nullptr;
};

Image_Layer* first_layer(void* data) {
    auto* image = static_cast<Image*>(data);
    if (!image || image->layers.empty()) return nullptr;
    return image->layers.front();
}

bool prepare_unorm8(Image_Layer* layer) {
    if (image_format_info(layer->format).channel_type == Image_Channel_Type::UNORM8) return true;
    return image_layer_to_unorm8(layer);
}

bool finish(int stb_result, const Write_Context& w) { return stb_result != 0 && w.ok; }

int dimension(uint32_t v) { return static_cast<int>(std::min<uint32_t>(v, 0x7FFFFFFF)); }

// ---- the 16-bit PNG encoder --------------------------------------------------------

uint32_t crc_table_entry(uint32_t n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    return c;
}

struct Crc_Table {
    uint32_t t[256];
    Crc_Table() {
        for (uint32_t n = 0; n < 256; ++n) t[n] = crc_table_entry(n);
    }
};

const Crc_Table& crc_table() {
    static const Crc_Table table;
    return table;
}

struct Png_Writer {
    kio::Stream* stream = nullptr;
    uint32_t crc = 0xFFFFFFFFu;
    uint32_t a = 1, b = 0;
    bool ok = true;

    void raw(const void* data, uint64_t n) {
        if (ok && !stream_write_exact(stream, data, n)) ok = false;
    }
    void chunk_bytes(const void* data, uint64_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        const Crc_Table& t = crc_table();
        for (uint64_t i = 0; i < n; ++i) crc = t.t[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
        raw(data, n);
    }
    void adler(const uint8_t* p, uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            a = (a + p[i]) % 65521;
            b = (b + a) % 65521;
        }
    }
    void be32_raw(uint32_t v) {
        const uint8_t bytes[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
        raw(bytes, 4);
    }
    void be32(uint32_t v) {
        const uint8_t bytes[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
        chunk_bytes(bytes, 4);
    }
    void begin_chunk(uint32_t length, const char* type) {
        be32_raw(length);
        crc = 0xFFFFFFFFu;
        chunk_bytes(type, 4);
    }
    void end_chunk() { be32_raw(crc ^ 0xFFFFFFFFu); }
};

constexpr uint32_t STORED_BLOCK_MAX = 65535;

bool write_png16(kio::Stream* stream, Image_Layer* layer) {
    const Image_Format_Info& info = image_format_info(layer->format);
    if (!kio::stream_ok(stream) || info.channels < 1 || info.channels > 4) return false;
    const uint32_t w = layer->dimensions[0], h = layer->dimensions[1];
    const uint32_t c = static_cast<uint32_t>(info.channels);
    const uint64_t r = 2ull * c * w;
    // A row and its filter byte go in stored blocks of at most 65535 bytes;
    // usually one block per row.
    const uint64_t row_data = r + 1;
    const uint64_t blocks_per_row = (row_data + STORED_BLOCK_MAX - 1) / STORED_BLOCK_MAX;
    const uint64_t idat_length = (row_data + 5 * blocks_per_row) * h + 6;
    if (idat_length > 0x7FFFFFFFu) return false;
    static const uint8_t colour_types[5] = {0, 0, 4, 2, 6};

    Png_Writer out;
    out.stream = stream;
    static const uint8_t signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    out.raw(signature, 8);
    out.begin_chunk(13, "IHDR");
    out.be32(w);
    out.be32(h);
    const uint8_t ihdr_tail[5] = {16, colour_types[c], 0, 0, 0};
    out.chunk_bytes(ihdr_tail, 5);
    out.end_chunk();

    out.begin_chunk(static_cast<uint32_t>(idat_length), "IDAT");
    static const uint8_t zlib_header[2] = {0x78, 0x01};
    out.chunk_bytes(zlib_header, 2);
    out.a = 1;
    out.b = 0;
    for (uint32_t y = 0; y < h && out.ok; ++y) {
        uint8_t* row = layer->data.data() + static_cast<uint64_t>(y) * r;
        for (uint64_t i = 0; i + 1 < r; i += 2) std::swap(row[i], row[i + 1]);
        // The row as deflate sees it: the filter byte 0, then the samples.
        uint64_t sent = 0;   // of row_data
        while (sent < row_data && out.ok) {
            const uint64_t n = std::min<uint64_t>(STORED_BLOCK_MAX, row_data - sent);
            const bool last = (y + 1 == h) && (sent + n == row_data);
            const uint16_t len = static_cast<uint16_t>(n), nlen = static_cast<uint16_t>(~len);
            const uint8_t header[5] = {uint8_t(last ? 1 : 0), uint8_t(len), uint8_t(len >> 8), uint8_t(nlen),
                                       uint8_t(nlen >> 8)};
            out.chunk_bytes(header, 5);
            uint64_t payload = n;
            if (sent == 0) {
                const uint8_t filter = 0;
                out.adler(&filter, 1);
                out.chunk_bytes(&filter, 1);
                payload -= 1;
                sent = 1;
            }
            const uint8_t* p = row + (sent - 1);
            out.adler(p, payload);
            out.chunk_bytes(p, payload);
            sent += payload;
        }
    }
    out.be32(out.b * 65536 + out.a);
    out.end_chunk();
    out.begin_chunk(0, "IEND");
    out.end_chunk();
    return out.ok;
}

}  // namespace

// ---- probes ------------------------------------------------------------------

bool image_test_png(Context*, kio::Stream* stream) {
    static const uint8_t magic[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    return probe(stream, magic, 8);
}

bool image_test_jpg(Context*, kio::Stream* stream) {
    static const uint8_t magic[3] = {0xFF, 0xD8, 0xFF};
    return probe(stream, magic, 3);
}

bool image_test_hdr(Context*, kio::Stream* stream) {
    return probe(stream, reinterpret_cast<const uint8_t*>("#?RADIANCE"), 10);
}

bool image_test_bmp(Context*, kio::Stream* stream) { return probe(stream, reinterpret_cast<const uint8_t*>("BM"), 2); }

bool image_test_tga(Context*, kio::Stream* stream) {
    uint8_t m = 0, t = 0, b = 0;
    if (!skip(stream, 1) || !read_byte(stream, &m) || m > 1) return false;
    if (!read_byte(stream, &t)) return false;
    if (m == 1) {
        if (t != 1 && t != 9) return false;
        uint8_t entry = 0;
        if (!skip(stream, 4) || !read_byte(stream, &entry)) return false;
        if (entry != 8 && entry != 15 && entry != 16 && entry != 24 && entry != 32) return false;
        if (!skip(stream, 4)) return false;
    } else {
        if (t != 2 && t != 3 && t != 10 && t != 11) return false;
        if (!skip(stream, 9)) return false;
    }
    uint8_t size[4];
    if (!stream_read_exact(stream, size, 4)) return false;
    const uint32_t w = size[0] | (uint32_t(size[1]) << 8), h = size[2] | (uint32_t(size[3]) << 8);
    if (w < 1 || w > 32767 || h < 1 || h > 32767) return false;
    if (!read_byte(stream, &b)) return false;
    if (m == 1) return b == 8 || b == 16;
    return b == 8 || b == 15 || b == 16 || b == 24 || b == 32;
}

// ---- reader ------------------------------------------------------------------

// 512 MiB of decoded values: an 8-bit RGBA image of 11585 pixels square.
constexpr uint64_t MAX_DECODED_BYTES = uint64_t{512} << 20;
constexpr uint64_t MAX_VALUES_PER_BYTE = 1100;

// Walks a PNG's chunks up to its end chunk before stb sees them. stb sizes
// its image-data buffer from each chunk's declared length before reading it,
// so a chunk that claims more bytes than the file has left is refused here:
// stb would fail on it anyway, after allocating up to 2 GB. An image-data
// chunk of no bytes holds nothing, but stb copies its zero bytes into a
// buffer it has not yet allocated; such chunks are dropped. Answers false for
// a file to refuse; bytes that are no PNG pass as they are.
static bool prepare_png_chunks(kio::Bytes* bytes) {
    static const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    kio::Bytes& b = *bytes;
    if (b.size() < 8 || std::memcmp(b.data(), SIGNATURE, 8) != 0) return true;
    kio::Bytes kept(b.get_allocator());
    kept.assign(b.begin(), b.begin() + 8);
    bool dropped = false;
    size_t at = 8;
    while (b.size() - at >= 8) {
        const uint32_t length =
            (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | uint32_t(b[at + 3]);
        if (length > b.size() - at - 8) return false;
        if (std::memcmp(&b[at + 4], "IEND", 4) == 0) break;
        // A chunk's four check bytes may be cut from the file's end: stb
        // then finds the file short, as it would have.
        const size_t whole = std::min<size_t>(size_t{12} + length, b.size() - at);
        if (length == 0 && std::memcmp(&b[at + 4], "IDAT", 4) == 0) {
            dropped = true;
        } else {
            kept.insert(kept.end(), b.begin() + static_cast<std::ptrdiff_t>(at),
                        b.begin() + static_cast<std::ptrdiff_t>(at + whole));
        }
        at += whole;
    }
    if (!dropped) return true;
    kept.insert(kept.end(), b.begin() + static_cast<std::ptrdiff_t>(at), b.end());
    b.swap(kept);
    return true;
}

// stb builds each JPEG Huffman table from the sixteen code counts of its DHT
// segment and copies as many symbols as they sum to, with room for 256: a
// segment whose counts sum to more overruns its tables. The segments are
// found as stb finds them (markers after fill bytes, lengths skipped, the
// entropy-coded data after a scan header read up to its next marker) and a
// file with such a table is refused. Bytes past the file's end read as zero,
// as stb reads them. Answers false for a file to refuse.
static bool jpeg_tables_fit(const kio::Bytes& b) {
    if (b.empty() || b[0] != 0xFF) return true;
    const auto byte = [&b](size_t i) -> uint32_t { return i < b.size() ? b[i] : 0; };
    const auto length_at = [&byte](size_t i) { return (byte(i) << 8) | byte(i + 1); };
    size_t at = 0;
    bool entropy = false;
    while (at < b.size()) {
        if (b[at] != 0xFF) {
            ++at;
            continue;
        }
        while (at < b.size() && b[at] == 0xFF) ++at;
        const uint32_t marker = byte(at);
        if (entropy && (marker == 0 || (marker >= 0xD0 && marker <= 0xD7))) {
            ++at;
            continue;
        }
        entropy = false;
        ++at;
        if (marker == 0xD9) break;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
        const uint32_t length = length_at(at);
        if (length < 2) break;
        if (marker == 0xC4) {
            int64_t left = int64_t{length} - 2;
            size_t table = at + 2;
            while (left > 0) {
                const uint32_t q = byte(table);
                if ((q >> 4) > 1 || (q & 15) > 3) break;
                uint32_t symbols = 0;
                for (size_t i = 1; i <= 16; ++i) symbols += byte(table + i);
                if (symbols > 256) return false;
                table += 17 + symbols;
                left -= 17 + int64_t{symbols};
            }
        }
        at += length;
        entropy = marker == 0xDA;
    }
    return true;
}

// stb reads a binary PNM header's width, height and largest value into an
// int without a bound: a number past its range is refused here, read the way
// stb reads it (white space and "#" comments between the numbers).
static bool pnm_numbers_fit(const kio::Bytes& b) {
    if (b.size() < 2 || b[0] != 'P' || (b[1] != '5' && b[1] != '6')) return true;
    const auto space = [](uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    size_t at = 2;
    for (int number = 0; number < 3; ++number) {
        for (;;) {
            while (at < b.size() && space(b[at])) ++at;
            if (at >= b.size() || b[at] != '#') break;
            while (at < b.size() && b[at] != '\n' && b[at] != '\r') ++at;
        }
        int64_t value = 0;
        for (; at < b.size() && b[at] >= '0' && b[at] <= '9'; ++at) {
            value = value * 10 + (b[at] - '0');
            if (value > INT32_MAX) return false;
        }
    }
    return true;
}

Read_Result image_read_stb(Context* ctx, kio::Stream* stream, uint64_t flags) {
    kio::Bytes_Result file = read_file_within_limit(stream, "images");
    if (!file.ok) return {};
    if (!prepare_png_chunks(&file.data) || !jpeg_tables_fit(file.data) || !pnm_numbers_fit(file.data)) return {};
    if (file.data.size() > 0x7FFFFFFF) return {};
    Image_Result made = image_new("");
    if (!made.ok) return {};
    const auto* bytes = file.data.data();
    const int length = static_cast<int>(file.data.size());
    int w = 0, h = 0, n = 0;
    void* pixels = nullptr;
    Image_Format format = Image_Format::SRGB;
    uint64_t value_bytes = 1;
    const bool hdr = stbi_is_hdr_from_memory(bytes, length) != 0;
    const bool deep = !hdr && stbi_is_16_bit_from_memory(bytes, length) != 0;
    // The decoded pixels are held twice while the layer copies them: refuse a
    // header that claims more than the budget before anything is allocated.
    if (stbi_info_from_memory(bytes, length, &w, &h, &n)) {
        const uint64_t claimed = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * static_cast<uint64_t>(n) *
                                 (hdr    ? 4u
                                  : deep ? 2u
                                         : 1u);
        // No coding these formats use packs more than about a thousand values
        // into a byte (deflate's bound); a header claiming more than the file
        // can hold is truncated or hostile, and decoding it would fill the
        // claimed size from nothing.
        const uint64_t codable = static_cast<uint64_t>(length) * MAX_VALUES_PER_BYTE;
        if (w <= 0 || h <= 0 || claimed > MAX_DECODED_BYTES || claimed > codable) {
            image_free(made.image);
            return {};
        }
    }
    if (hdr) {
        pixels = stbi_loadf_from_memory(bytes, length, &w, &h, &n, 0);
        static const Image_Format f[5] = {Image_Format::R_F32, Image_Format::R_F32, Image_Format::RG_F32,
                                          Image_Format::RGB_F32, Image_Format::RGBA_F32};
        if (n >= 1 && n <= 4) format = f[n];
        value_bytes = 4;
    } else if (deep) {
        pixels = stbi_load_16_from_memory(bytes, length, &w, &h, &n, 0);
        static const Image_Format f[5] = {Image_Format::R_UNORM16, Image_Format::R_UNORM16, Image_Format::RG_UNORM16,
                                          Image_Format::RGB_UNORM16, Image_Format::RGBA_UNORM16};
        if (n >= 1 && n <= 4) format = f[n];
        value_bytes = 2;
    } else {
        pixels = stbi_load_from_memory(bytes, length, &w, &h, &n, 0);
        static const Image_Format f[5] = {Image_Format::R_UNORM8, Image_Format::R_UNORM8, Image_Format::RG_UNORM8,
                                          Image_Format::SRGB, Image_Format::SRGBA};
        if (n >= 1 && n <= 4) format = f[n];
    }
    if (!pixels || n < 1 || n > 4 || w <= 0 || h <= 0) {
        if (pixels) stbi_image_free(pixels);
        image_free(made.image);
        return {};
    }
    const uint64_t size = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * static_cast<uint64_t>(n) * value_bytes;
    Layer_Result added = image_add_layer(made.image, "main", format, static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                                         {static_cast<uint8_t*>(pixels), size}, Image_Data_Mode::COPY);
    stbi_image_free(pixels);
    if (!added.ok || !image_apply_read_flags(ctx, made.image, flags)) {
        image_free(made.image);
        return {};
    }
    return {made.image, true};
}

// ---- writers -----------------------------------------------------------------

void stb_write_callback(void* context, void* data, int size) {
    auto* w = static_cast<Write_Context*>(context);
    if (!w->ok) return;
    if (!kio::stream_ok(w->stream)) {
        w->ok = false;
        return;
    }
    if (size <= 0) return;
    if (!stream_write_exact(w->stream, data, static_cast<uint64_t>(size))) w->ok = false;
}

std::vector<uint8_t> encode_jpg_rgba8(std::span<const uint8_t> pixels, int32_t width, int32_t height, int quality) {
    std::vector<uint8_t> out;
    if (width <= 0 || height <= 0 || pixels.size() < size_t(width) * size_t(height) * 4) return out;
    const auto append = [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<uint8_t>*>(context);
        if (size > 0) bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    };
    if (!stbi_write_jpg_to_func(append, &out, width, height, 4, pixels.data(), std::clamp(quality, 1, 100)))
        out.clear();
    return out;
}

bool image_write_bmp(Context*, kio::Stream* dst, void* image, uint64_t) {
    Image_Layer* layer = first_layer(image);
    if (!layer || !prepare_unorm8(layer)) return false;
    Write_Context w{true, dst};
    return finish(stbi_write_bmp_to_func(stb_write_callback, &w, dimension(layer->dimensions[0]),
                                         dimension(layer->dimensions[1]), image_format_info(layer->format).channels,
                                         layer->data.data()),
                  w);
}

bool image_write_tga(Context*, kio::Stream* dst, void* image, uint64_t) {
    Image_Layer* layer = first_layer(image);
    if (!layer || !prepare_unorm8(layer)) return false;
    Write_Context w{true, dst};
    return finish(stbi_write_tga_to_func(stb_write_callback, &w, dimension(layer->dimensions[0]),
                                         dimension(layer->dimensions[1]), image_format_info(layer->format).channels,
                                         layer->data.data()),
                  w);
}

bool image_write_jpg(Context*, kio::Stream* dst, void* image, uint64_t flags) {
    Image_Layer* layer = first_layer(image);
    if (!layer || !prepare_unorm8(layer)) return false;
    const int quality = static_cast<int>(std::clamp<uint64_t>(flags, 75, 100));
    Write_Context w{true, dst};
    return finish(stbi_write_jpg_to_func(stb_write_callback, &w, dimension(layer->dimensions[0]),
                                         dimension(layer->dimensions[1]), image_format_info(layer->format).channels,
                                         layer->data.data(), quality),
                  w);
}

bool image_write_hdr(Context*, kio::Stream* dst, void* image, uint64_t) {
    Image_Layer* layer = first_layer(image);
    if (!layer) return false;
    const Image_Channel_Type type = image_format_info(layer->format).channel_type;
    if (type == Image_Channel_Type::F16) {
        if (!image_layer_half_to_single(layer)) return false;
    } else if (type != Image_Channel_Type::F32) {
        return false;
    }
    Write_Context w{true, dst};
    return finish(stbi_write_hdr_to_func(stb_write_callback, &w, dimension(layer->dimensions[0]),
                                         dimension(layer->dimensions[1]), image_format_info(layer->format).channels,
                                         reinterpret_cast<const float*>(layer->data.data())),
                  w);
}

bool image_write_png(Context*, kio::Stream* dst, void* image, uint64_t) {
    Image_Layer* layer = first_layer(image);
    if (!layer) return false;
    if (image_format_info(layer->format).channel_type == Image_Channel_Type::UNORM16) return write_png16(dst, layer);
    if (!prepare_unorm8(layer)) return false;
    const Image_Format_Info& info = image_format_info(layer->format);
    const uint64_t stride = static_cast<uint64_t>(layer->dimensions[0]) * info.bits_per_pixel / 8;
    if (stride > 0x7FFFFFFF) return false;
    Write_Context w{true, dst};
    return finish(stbi_write_png_to_func(stb_write_callback, &w, dimension(layer->dimensions[0]),
                                         dimension(layer->dimensions[1]), info.channels, layer->data.data(),
                                         static_cast<int>(stride)),
                  w);
}

}  // namespace kam
