// OpenEXR reading and writing.
#include "kam/format_exr.h"

#include <OpenEXR/openexr.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "base/half.h"
#include "kam/image_stb.h"

namespace kam {

namespace {

constexpr int EXR_MAX_SIDE = 16384;
constexpr uint32_t EXR_MAGIC = 20000630;

// The library's user data: the stream, the caller's context and the lock
// that makes every callback atomic against the others.
struct Exr_Stream {
    kio::Stream_User user;
    std::atomic<int> failed{0};
};

int64_t exr_read_callback(exr_const_context_t, void* userdata, void* buffer, uint64_t size, uint64_t offset,
                          exr_stream_error_func_ptr_t) {
    auto* b = static_cast<Exr_Stream*>(userdata);
    kts::Lock_Guard<kts::Mutex> guard(b->user.lock);
    const kio::Count_Result r = kio::stream_read_at(b->user.stream, buffer, size, offset);
    return r.ok ? static_cast<int64_t>(r.count) : 0;
}

int64_t exr_size_callback(exr_const_context_t, void* userdata) {
    return kio::stream_exr_size(&static_cast<Exr_Stream*>(userdata)->user);
}

int64_t exr_write_callback(exr_const_context_t ctxt, void* userdata, const void* buffer, uint64_t size,
                           uint64_t offset, exr_stream_error_func_ptr_t) {
    return kio::stream_exr_write(const_cast<void*>(static_cast<const void*>(ctxt)),
                                 &static_cast<Exr_Stream*>(userdata)->user, buffer, size, offset);
}

// Records how the library ended with the file; the binding itself belongs
// to the caller, who frees it after exr_finish whatever the library did.
void destroy_fn(exr_const_context_t, void* userdata, int failed) {
    static_cast<Exr_Stream*>(userdata)->failed.store(failed);
}

exr_context_initializer_t initializer(Exr_Stream* binding) {
    exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
    init.user_data = binding;
    init.read_fn = exr_read_callback;
    init.size_fn = exr_size_callback;
    init.write_fn = exr_write_callback;
    init.destroy_fn = destroy_fn;
    init.max_image_width = EXR_MAX_SIDE;
    init.max_image_height = EXR_MAX_SIDE;
    init.max_tile_width = 0;
    init.max_tile_height = 0;
    init.zip_level = -2;
    init.dwa_quality = -1.0f;
    init.flags = 0;
    return init;
}

bool pixel_type_of(Image_Format f, exr_pixel_type_t* out) {
    switch (image_format_info(f).channel_type) {
    case Image_Channel_Type::F16: *out = EXR_PIXEL_HALF; return true;
    case Image_Channel_Type::F32: *out = EXR_PIXEL_FLOAT; return true;
    case Image_Channel_Type::U32: *out = EXR_PIXEL_UINT; return true;
    default: return false;
    }
}

constexpr char LETTERS[4] = {'R', 'G', 'B', 'A'};

bool letter_matches(std::string_view s, char letter) {
    if (s.size() != 1) return false;
    return s[0] == letter || (letter == 'R' && s[0] == 'Y');
}

// Points the pipeline channel of component c of a layer at its pixels.
bool bind_channel(exr_coding_channel_info_t* channels, int count, int c, Image_Layer* layer, int first_row,
                  bool bare, bool decoding) {
    const char letter = LETTERS[c];
    const Image_Format_Info& info = image_format_info(layer->format);
    exr_pixel_type_t want = EXR_PIXEL_HALF;
    pixel_type_of(layer->format, &want);
    for (int i = 0; i < count; ++i) {
        exr_coding_channel_info_t& ch = channels[i];
        const std::string_view name(ch.channel_name ? ch.channel_name : "");
        const size_t dot = name.rfind('.');
        bool match = false;
        if (dot == std::string_view::npos)
            match = letter_matches(name, letter) && (layer->name == "main" || bare);
        else
            match = name.substr(0, dot) == layer->name && letter_matches(name.substr(dot + 1), letter);
        if (!match) continue;
        const int64_t e = info.bits_per_pixel / info.channels / 8;
        const int64_t offset = ((static_cast<int64_t>(first_row) * info.channels * layer->dimensions[0]) + c) * e;
        uint8_t* p = layer->data.data() + offset;
        if (decoding)
            ch.decode_to_ptr = p;
        else
            ch.encode_from_ptr = p;
        ch.user_pixel_stride = static_cast<int32_t>(info.channels * e);
        ch.user_line_stride = static_cast<int32_t>(info.channels * e * layer->dimensions[0]);
        ch.user_bytes_per_element = static_cast<int16_t>(e);
        // Channels of another type than the layer's are converted to it.
        ch.user_data_type = static_cast<uint16_t>(want);
        return true;
    }
    return false;
}

bool bind_layer(exr_coding_channel_info_t* channels, int count, Image_Layer* layer, int first_row, bool bare,
                bool decoding) {
    for (int c = image_format_info(layer->format).channels - 1; c >= 0; --c)
        if (!bind_channel(channels, count, c, layer, first_row, bare, decoding)) return false;
    return true;
}

void unbind_all(exr_coding_channel_info_t* channels, int count, bool decoding) {
    for (int i = 0; i < count; ++i) {
        if (decoding)
            channels[i].decode_to_ptr = nullptr;
        else
            channels[i].encode_from_ptr = nullptr;
    }
}

struct Exr_Layer_Entry {
    std::string name;
    int part = 0;
    int pixel_type = 0;
    int width = 0, height = 0;
    int first_row = 0;
    uint8_t mask = 0;
    bool bare = false;   // its channels are the part's bare letters
    Image_Layer* layer = nullptr;
};

bool format_for(uint8_t mask, int pixel_type, Image_Format* out) {
    int channels = 0;
    switch (mask) {
    case 1: case 16: channels = 1; break;
    case 3: channels = 2; break;
    case 7: channels = 3; break;
    case 15: channels = 4; break;
    default: return false;
    }
    int base = 0;
    switch (pixel_type) {
    case EXR_PIXEL_UINT: base = static_cast<int>(Image_Format::R_U32); break;
    case EXR_PIXEL_HALF: base = static_cast<int>(Image_Format::R_F16); break;
    case EXR_PIXEL_FLOAT: base = static_cast<int>(Image_Format::R_F32); break;
    default: return false;
    }
    *out = static_cast<Image_Format>(base + channels - 1);
    return true;
}

// Finds the pipeline channel of component c of a layer read from a file.
int find_channel(const exr_coding_channel_info_t* channels, int count, int c, const Image_Layer* layer, bool bare) {
    const char letter = LETTERS[c];
    for (int i = 0; i < count; ++i) {
        const std::string_view name(channels[i].channel_name ? channels[i].channel_name : "");
        const size_t dot = name.rfind('.');
        if (dot == std::string_view::npos) {
            if (letter_matches(name, letter) && bare) return i;
        } else if (name.substr(0, dot) == layer->name && letter_matches(name.substr(dot + 1), letter)) {
            return i;
        }
    }
    return -1;
}

float element_as_float(const uint8_t* p, uint16_t type) {
    if (type == EXR_PIXEL_HALF) {
        uint16_t h;
        std::memcpy(&h, p, 2);
        return base::half_to_float(h);
    }
    if (type == EXR_PIXEL_FLOAT) {
        float f;
        std::memcpy(&f, p, 4);
        return f;
    }
    uint32_t u;
    std::memcpy(&u, p, 4);
    return static_cast<float>(u);
}

// Copies one decoded channel (planar, its own type) into a component of the
// layer's rows, converting when the channel's type is not the layer's.
void copy_component(const exr_coding_channel_info_t& ch, const uint8_t* src, Image_Layer* layer, int c, int first_row) {
    const Image_Format_Info& info = image_format_info(layer->format);
    const int e = info.bits_per_pixel / info.channels / 8;
    exr_pixel_type_t want = EXR_PIXEL_HALF;
    pixel_type_of(layer->format, &want);
    const int w = std::min<int>(ch.width, static_cast<int>(layer->dimensions[0]));
    const int rows = std::min<int>(ch.height, static_cast<int>(layer->dimensions[1]) - first_row);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* in = src + (static_cast<size_t>(y) * ch.width + x) * ch.bytes_per_element;
            uint8_t* out = layer->data.data() +
                           ((static_cast<size_t>(first_row + y) * layer->dimensions[0] + x) * info.channels + c) * e;
            if (ch.data_type == want) {
                std::memcpy(out, in, static_cast<size_t>(e));
                continue;
            }
            const float v = element_as_float(in, ch.data_type);
            if (want == EXR_PIXEL_HALF) {
                const uint16_t h = base::half_from_float(v);
                std::memcpy(out, &h, 2);
            } else if (want == EXR_PIXEL_FLOAT) {
                std::memcpy(out, &v, 4);
            } else {
                const uint32_t u = v <= 0 ? 0u : (v >= 4294967040.0f ? 0xFFFFFFFFu : static_cast<uint32_t>(v));
                std::memcpy(out, &u, 4);
            }
        }
    }
}

// Every channel of the chunk decodes into its own plane of scratch bytes, in
// its own type; the layer's components are copied out afterwards.
bool bind_planes(exr_coding_channel_info_t* channels, int count, std::vector<uint8_t>& scratch,
                 std::vector<size_t>& offsets) {
    size_t need = 0;
    offsets.assign(static_cast<size_t>(count), 0);
    for (int i = 0; i < count; ++i) {
        offsets[static_cast<size_t>(i)] = need;
        need += static_cast<size_t>(std::max(channels[i].width, 0)) * static_cast<size_t>(std::max(channels[i].height, 0)) *
                static_cast<size_t>(std::max<int>(channels[i].bytes_per_element, 0));
    }
    try {
        if (scratch.size() < need) scratch.resize(need);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        exr_coding_channel_info_t& ch = channels[i];
        ch.decode_to_ptr = scratch.data() + offsets[static_cast<size_t>(i)];
        ch.user_bytes_per_element = ch.bytes_per_element;
        ch.user_data_type = ch.data_type;
        ch.user_pixel_stride = ch.bytes_per_element;
        ch.user_line_stride = ch.bytes_per_element * ch.width;
    }
    return true;
}

bool decode_entry(exr_context_t ctx, Exr_Layer_Entry& entry) {
    int32_t n = 0;
    if (exr_get_scanlines_per_chunk(ctx, entry.part, &n) != EXR_ERR_SUCCESS || n <= 0) return false;
    exr_decode_pipeline_t decoder = EXR_DECODE_PIPELINE_INITIALIZER;
    std::vector<uint8_t> scratch;
    std::vector<size_t> offsets;
    exr_chunk_info_t chunk;
    std::memset(&chunk, 0, sizeof(chunk));
    bool ok = exr_read_scanline_chunk_info(ctx, entry.part, entry.first_row, &chunk) == EXR_ERR_SUCCESS &&
              exr_decoding_initialize(ctx, entry.part, &chunk, &decoder) == EXR_ERR_SUCCESS;
    const bool initialised = ok;
    int components[4] = {-1, -1, -1, -1};
    const int channels = image_format_info(entry.layer->format).channels;
    if (ok) {
        for (int c = 0; c < channels; ++c) {
            components[c] = find_channel(decoder.channels, decoder.channel_count, c, entry.layer, entry.bare);
            if (components[c] < 0) ok = false;
        }
        ok = ok && bind_planes(decoder.channels, decoder.channel_count, scratch, offsets) &&
             exr_decoding_choose_default_routines(ctx, entry.part, &decoder) == EXR_ERR_SUCCESS;
    }
    const int chunks = (entry.height + n - 1) / n;
    for (int j = 0; ok && j < chunks; ++j) {
        ok = exr_read_scanline_chunk_info(ctx, entry.part, entry.first_row + j * n, &chunk) == EXR_ERR_SUCCESS &&
             exr_decoding_update(ctx, entry.part, &chunk, &decoder) == EXR_ERR_SUCCESS &&
             bind_planes(decoder.channels, decoder.channel_count, scratch, offsets) &&
             exr_decoding_run(ctx, entry.part, &decoder) == EXR_ERR_SUCCESS;
        if (!ok) break;
        for (int c = 0; c < channels; ++c) {
            const exr_coding_channel_info_t& ch = decoder.channels[components[c]];
            copy_component(ch, scratch.data() + offsets[static_cast<size_t>(components[c])], entry.layer, c, j * n);
        }
    }
    if (initialised) exr_decoding_destroy(ctx, &decoder);
    return ok;
}

bool encode_part(exr_context_t ctx, int part, const std::vector<Image_Layer*>& layers, bool bare) {
    exr_encode_pipeline_t encoder = EXR_ENCODE_PIPELINE_INITIALIZER;
    exr_chunk_info_t chunk;
    std::memset(&chunk, 0, sizeof(chunk));
    const int height = static_cast<int>(layers.front()->dimensions[1]);
    bool ok = exr_write_scanline_chunk_info(ctx, part, 0, &chunk) == EXR_ERR_SUCCESS &&
              exr_encoding_initialize(ctx, part, &chunk, &encoder) == EXR_ERR_SUCCESS;
    const bool initialised = ok;
    auto bind_all = [&](int row) {
        unbind_all(encoder.channels, encoder.channel_count, false);
        for (Image_Layer* l : layers)
            if (!bind_layer(encoder.channels, encoder.channel_count, l, row, bare, false)) return false;
        return true;
    };
    ok = ok && bind_all(0) && exr_encoding_choose_default_routines(ctx, part, &encoder) == EXR_ERR_SUCCESS;
    int32_t n = 0;
    ok = ok && exr_get_scanlines_per_chunk(ctx, part, &n) == EXR_ERR_SUCCESS && n > 0;
    const int chunks = ok ? (height + n - 1) / n : 0;
    for (int j = 0; ok && j < chunks; ++j) {
        ok = exr_write_scanline_chunk_info(ctx, part, j * n, &chunk) == EXR_ERR_SUCCESS &&
             exr_encoding_update(ctx, part, &chunk, &encoder) == EXR_ERR_SUCCESS && bind_all(j * n) &&
             exr_encoding_run(ctx, part, &encoder) == EXR_ERR_SUCCESS;
    }
    if (initialised) exr_encoding_destroy(ctx, &encoder);
    return ok;
}

}  // namespace

std::string exr_channel_name(const Image_Layer* layer, char letter, bool bare) {
    if (bare || layer->name == "main") return std::string(1, letter);
    return layer->name + "." + letter;
}

bool image_test_exr(Context*, kio::Stream* stream) {
    uint8_t b[4];
    if (!stream_read_exact(stream, b, 4)) return false;
    return (uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24)) == EXR_MAGIC;
}

Read_Result image_read_exr(Context* kctx, kio::Stream* stream, uint64_t flags) {
    auto binding = std::make_unique<Exr_Stream>();
    kio::stream_user_init(&binding->user, stream);
    const exr_context_initializer_t init = initializer(binding.get());
    const std::string path(kio::stream_path(stream));
    exr_context_t ctx = nullptr;
    if (exr_start_read(&ctx, path.c_str(), &init) != EXR_ERR_SUCCESS) {
        if (ctx) exr_finish(&ctx);
        return {};
    }
    Image* image = nullptr;
    auto fail = [&]() -> Read_Result {
        image_free(image);
        exr_finish(&ctx);
        return {};
    };
    int parts = 0;
    if (exr_get_count(ctx, &parts) != EXR_ERR_SUCCESS) return fail();
    std::vector<Exr_Layer_Entry> entries;
    for (int p = 0; p < parts; ++p) {
        const exr_attr_chlist_t* list = nullptr;
        if (exr_get_channels(ctx, p, &list) != EXR_ERR_SUCCESS || !list) return fail();
        // In a file of several parts the bare channels of a part belong to
        // the layer named after the part (as one part per layer is written).
        std::string_view bare_layer = "main";
        const char* part_name = nullptr;
        if (parts > 1 && exr_get_name(ctx, p, &part_name) == EXR_ERR_SUCCESS && part_name && *part_name)
            bare_layer = part_name;
        for (int i = 0; i < list->num_channels; ++i) {
            const exr_attr_chlist_entry_t& ch = list->entries[i];
            const std::string_view name(ch.name.str, static_cast<size_t>(ch.name.length));
            const size_t dot = name.rfind('.');
            const std::string_view layer_name = dot == std::string_view::npos ? bare_layer : name.substr(0, dot);
            const std::string_view suffix = dot == std::string_view::npos ? name : name.substr(dot + 1);
            Exr_Layer_Entry* entry = nullptr;
            for (Exr_Layer_Entry& e : entries)
                if (e.part == p && e.name == layer_name) entry = &e;
            if (!entry) {
                exr_attr_box2i_t window;
                if (exr_get_data_window(ctx, p, &window) != EXR_ERR_SUCCESS) return fail();
                Exr_Layer_Entry e;
                e.name = std::string(layer_name);
                e.part = p;
                e.bare = dot == std::string_view::npos;
                e.pixel_type = ch.pixel_type;
                e.width = window.max.x - window.min.x + 1;
                e.height = window.max.y - window.min.y + 1;
                e.first_row = window.min.y;
                entries.push_back(std::move(e));
                entry = &entries.back();
            }
            if (suffix.size() == 1) {
                switch (suffix[0]) {
                case 'R': entry->mask |= 1; break;
                case 'G': entry->mask |= 2; break;
                case 'B': entry->mask |= 4; break;
                case 'A': entry->mask |= 8; break;
                case 'Y': entry->mask |= 16; break;
                default: break;
                }
            }
        }
    }
    Image_Result made = image_new("");
    if (!made.ok) return fail();
    image = made.image;
    std::vector<Exr_Layer_Entry*> kept;
    for (Exr_Layer_Entry& e : entries) {
        Image_Format format;
        if (!format_for(e.mask, e.pixel_type, &format)) continue;
        if (e.width < 1 || e.height < 1 || e.width > EXR_MAX_SIDE || e.height > EXR_MAX_SIDE) return fail();
        Layer_Result added = image_add_layer(image, e.name, format, static_cast<uint32_t>(e.width),
                                             static_cast<uint32_t>(e.height), {}, Image_Data_Mode::COPY);
        if (!added.ok) return fail();
        e.layer = added.layer;
        kept.push_back(&e);
    }
    if (kept.empty()) return fail();
    for (Exr_Layer_Entry* e : kept)
        if (!decode_entry(ctx, *e)) return fail();
    if (!image_apply_read_flags(kctx, image, flags)) return fail();
    exr_finish(&ctx);
    return {image, true};
}

bool image_write_exr(Context*, kio::Stream* dst, void* data, uint64_t flags) {
    auto* image = static_cast<Image*>(data);
    if (!image || image->layers.empty() || !kio::stream_ok(dst)) return false;
    const bool per_layer = flags & EXR_PART_PER_LAYER;
    for (const Image_Layer* l : image->layers) {
        exr_pixel_type_t t;
        // Formats without an EXR pixel type, and in one part layers of
        // another size than the first, cannot be written.
        if (!pixel_type_of(l->format, &t)) return false;
        if (l->dimensions[0] < 1 || l->dimensions[1] < 1 || l->dimensions[0] > EXR_MAX_SIDE ||
            l->dimensions[1] > EXR_MAX_SIDE)
            return false;
        if (!per_layer && (l->dimensions[0] != image->layers[0]->dimensions[0] ||
                           l->dimensions[1] != image->layers[0]->dimensions[1]))
            return false;
    }
    auto binding = std::make_unique<Exr_Stream>();
    kio::stream_user_init(&binding->user, dst);
    const exr_context_initializer_t init = initializer(binding.get());
    const std::string path(kio::stream_path(dst));
    exr_context_t ctx = nullptr;
    if (exr_start_write(&ctx, path.c_str(), EXR_WRITE_FILE_DIRECTLY, &init) != EXR_ERR_SUCCESS) {
        if (ctx) exr_finish(&ctx);
        return false;
    }
    bool ok = exr_set_longname_support(ctx, 1) == EXR_ERR_SUCCESS;
    struct Part {
        int index = 0;
        std::vector<Image_Layer*> layers;
    };
    std::vector<Part> parts;
    for (Image_Layer* l : image->layers) {
        if (!ok) break;
        if (per_layer || parts.empty()) {
            Part part;
            const std::string name = per_layer ? l->name : std::string("Cindrova");
            ok = exr_add_part(ctx, name.c_str(), EXR_STORAGE_SCANLINE, &part.index) == EXR_ERR_SUCCESS &&
                 exr_initialize_required_attr_simple(ctx, part.index, static_cast<int32_t>(l->dimensions[0]),
                                                     static_cast<int32_t>(l->dimensions[1]),
                                                     EXR_COMPRESSION_PIZ) == EXR_ERR_SUCCESS;
            parts.push_back(std::move(part));
        }
        Part& part = parts.back();
        part.layers.push_back(l);
        exr_pixel_type_t type = EXR_PIXEL_HALF;
        pixel_type_of(l->format, &type);
        for (int c = 0; ok && c < image_format_info(l->format).channels; ++c) {
            const std::string name = exr_channel_name(l, LETTERS[c], per_layer);
            ok = exr_add_channel(ctx, part.index, name.c_str(), type, EXR_PERCEPTUALLY_LOGARITHMIC, 1, 1) ==
                 EXR_ERR_SUCCESS;
        }
    }
    ok = ok && exr_write_header(ctx) == EXR_ERR_SUCCESS;
    for (const Part& part : parts) {
        if (!ok) break;
        ok = encode_part(ctx, part.index, part.layers, per_layer);
    }
    const bool finished = exr_finish(&ctx) == EXR_ERR_SUCCESS;
    return ok && finished && binding->failed.load() == 0;
}

}  // namespace kam
