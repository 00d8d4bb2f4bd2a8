// KIM layered images.
#include "kam/format_kim.h"
#include "kam/context.h"

#include <map>
#include <string>
#include <vector>

#include "kam/image_stb.h"
#include "kse/kse.h"

namespace kam {

namespace {

const std::string_view KIM_MAGIC("\0KIM", 4);

struct Kim_Layer {
    std::string_view name;
    Image_Format format = Image_Format::SRGB;
    int64_t width = 0, height = 0;
    std::span<const uint8_t> data;
    std::map<std::string, std::string> metadata;
};

// Skips a value already read: containers are read on to their end.
bool skip_value(kse::Reader& r, const kse::Value& v, int64_t level) {
    if (v.is_error() || v.is_end()) return false;
    if (v.is(kse::Value_Kind::Object) || v.is(kse::Value_Kind::Array)) return kse::skip_to_level(r, level);
    return true;
}

bool read_metadata(kse::Reader& r, Kim_Layer* layer) {
    for (;;) {
        const kse::Value key = kse::read_value(r);
        if (key.is_end()) return true;
        if (!key.is(kse::Value_Kind::String)) return false;
        const kse::Value value = kse::read_value(r);
        if (!value.is(kse::Value_Kind::String)) return false;
        layer->metadata[std::string(key.as_string())] = std::string(value.as_string());
    }
}

bool read_layer(kse::Reader& r, Kim_Layer* layer) {
    const int64_t level = r.level;
    for (;;) {
        const kse::Value key = kse::read_value(r);
        if (key.is_end()) return true;
        if (!key.is(kse::Value_Kind::String)) return false;
        const std::string_view k = key.as_string();
        const kse::Value v = kse::read_value(r);
        if (k == "dimensions") {
            if (!v.is(kse::Value_Kind::Int2)) return false;
            if (v.ints[0] < 1 || v.ints[0] > KIM_MAX_SIDE || v.ints[1] < 1 || v.ints[1] > KIM_MAX_SIDE) return false;
            layer->width = v.ints[0];
            layer->height = v.ints[1];
        } else if (k == "format") {
            if (!kse::enum_from_name(v, &layer->format)) return false;
        } else if (k == "image_data") {
            if (!v.is(kse::Value_Kind::Bytes)) return false;
            layer->data = v.as_bytes();
        } else if (k == "metadata") {
            if (!v.is(kse::Value_Kind::Object) || !read_metadata(r, layer)) return false;
        } else if (!skip_value(r, v, level)) {
            return false;
        }
    }
}

}  // namespace

bool image_test_kim(Context*, kio::Stream* stream) {
    uint8_t bytes[32];
    if (!stream_read_exact(stream, bytes, sizeof(bytes))) return false;
    return kse::test_kim_header(bytes);
}

Image_Result image_read_kim_kse(kse::Reader& r) {
    const kse::Value root = kse::read_value(r);
    if (!root.is(kse::Value_Kind::Object)) return {};
    const int64_t root_level = r.level;
    std::vector<Kim_Layer> layers;
    for (;;) {
        const kse::Value key = kse::read_value(r);
        if (key.is_end()) break;
        if (!key.is(kse::Value_Kind::String)) return {};
        const std::string_view k = key.as_string();
        const kse::Value v = kse::read_value(r);
        if (k == "version") {
            if (!v.is(kse::Value_Kind::Int) || v.ints[0] != KIM_VERSION) return {};
        } else if (k == "layers") {
            if (!v.is(kse::Value_Kind::Object)) return {};
            for (;;) {
                const kse::Value name = kse::read_value(r);
                if (name.is_end()) break;
                if (!name.is(kse::Value_Kind::String)) return {};
                const kse::Value body = kse::read_value(r);
                if (!body.is(kse::Value_Kind::Object)) return {};
                Kim_Layer layer;
                layer.name = name.as_string();
                if (!read_layer(r, &layer)) return {};
                layers.push_back(std::move(layer));
            }
        } else if (!skip_value(r, v, root_level)) {
            return {};
        }
    }
    Image_Result made = image_new("");
    if (!made.ok) return {};
    for (const Kim_Layer& l : layers) {
        std::span<uint8_t> bytes(const_cast<uint8_t*>(l.data.data()), l.data.size());
        Layer_Result added = image_add_layer(made.image, l.name, l.format, static_cast<uint32_t>(l.width),
                                             static_cast<uint32_t>(l.height), bytes, Image_Data_Mode::COPY);
        if (!added.ok) {
            image_free(made.image);
            return {};
        }
        for (const auto& [k, v] : l.metadata) image_layer_add_metadata(added.layer, k, v);
    }
    return made;
}

Read_Result image_read_kim_kio(Context*, kio::Stream* stream, uint64_t) {
    kio::Bytes_Result file = read_file_within_limit(stream, "images");
    if (!file.ok) return {};
    kse::Reader reader = kse::make_reader(file.data.data(), file.data.size());
    Image_Result made = image_read_kim_kse(reader);
    return {made.image, made.ok};
}

bool image_write_kim(Context*, kio::Stream* dst, void* data, uint64_t) {
    auto* image = static_cast<Image*>(data);
    if (!image) return false;
    kse::Writer w = kse::make_writer();
    kse::begin_object(w);
    kse::write_string(w, "magic");
    kse::write_string(w, KIM_MAGIC);
    kse::write_string(w, "version");
    kse::write_int(w, KIM_VERSION);
    kse::write_string(w, "layers");
    kse::begin_object(w);
    bool ok = true;
    for (const Image_Layer* l : image->layers) {
        if (l->data.size() > 0xFFFFFFFFull) {
            ok = false;
            break;
        }
        kse::write_string(w, l->name);
        kse::begin_object(w);
        kse::write_string(w, "dimensions");
        const int64_t dims[2] = {l->dimensions[0], l->dimensions[1]};
        kse::write(w, kse::Value::int_n(2, dims));
        kse::write_string(w, "format");
        kse::write_string(w, kse::enum_name(l->format));
        kse::write_string(w, "image_data");
        kse::write_bytes(w, l->data.data(), l->data.size());
        kse::write_string(w, "metadata");
        kse::begin_object(w);
        for (const auto& [k, v] : l->metadata) {
            kse::write_string(w, k);
            kse::write_string(w, v);
        }
        kse::end_container(w);
        kse::end_container(w);
    }
    kse::end_container(w);
    kse::end_container(w);
    ok = ok && stream_write_exact(dst, w.data.data(), w.data.size());
    kse::destroy_writer(w);
    return ok;
}

}  // namespace kam
