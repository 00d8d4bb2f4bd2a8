// OpenEXR: files made by the library itself read pixel by pixel, round trips
// of the writer in both part layouts, and the refusals.
#include <OpenEXR/openexr.h>

#include <cstring>

#include "base/half.h"
#include "kam/format_exr.h"
#include "kam_fixture.h"

using kam::Image_Data_Mode;
using kam::Image_Format;

namespace {

struct Channel_Spec {
    const char* name;
    exr_pixel_type_t type;
};

// Writes a one-part scanline file with the library's own file I/O; channel
// i of pixel (x, y) holds 100 i + 10 y + x.
bool write_exr_file(const std::string& path, const std::vector<Channel_Spec>& channels, int w, int h, int y0) {
    exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
    exr_context_t ctx = nullptr;
    if (exr_start_write(&ctx, path.c_str(), EXR_WRITE_FILE_DIRECTLY, &init) != EXR_ERR_SUCCESS) return false;
    int part = 0;
    exr_add_part(ctx, "p", EXR_STORAGE_SCANLINE, &part);
    exr_initialize_required_attr_simple(ctx, part, w, h, EXR_COMPRESSION_NONE);
    exr_attr_box2i_t window{{0, y0}, {w - 1, y0 + h - 1}};
    exr_set_data_window(ctx, part, &window);
    for (const Channel_Spec& c : channels) exr_add_channel(ctx, part, c.name, c.type, EXR_PERCEPTUALLY_LOGARITHMIC, 1, 1);
    if (exr_write_header(ctx) != EXR_ERR_SUCCESS) return false;
    // Planar float and half copies of every channel.
    std::vector<std::vector<float>> f(channels.size(), std::vector<float>(size_t(w * h)));
    std::vector<std::vector<uint16_t>> hf(channels.size(), std::vector<uint16_t>(size_t(w * h)));
    std::vector<std::vector<uint32_t>> u(channels.size(), std::vector<uint32_t>(size_t(w * h)));
    for (size_t i = 0; i < channels.size(); ++i)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float v = float(100 * i + 10 * y + x);
                f[i][size_t(y * w + x)] = v;
                hf[i][size_t(y * w + x)] = base::half_from_float(v);
                u[i][size_t(y * w + x)] = uint32_t(v);
            }
    int32_t n = 0;
    exr_get_scanlines_per_chunk(ctx, part, &n);
    exr_encode_pipeline_t enc = EXR_ENCODE_PIPELINE_INITIALIZER;
    exr_chunk_info_t chunk{};
    bool ok = true;
    for (int y = 0; ok && y < h; y += n) {
        ok = exr_write_scanline_chunk_info(ctx, part, y0 + y, &chunk) == EXR_ERR_SUCCESS;
        if (!ok) break;
        if (y == 0)
            ok = exr_encoding_initialize(ctx, part, &chunk, &enc) == EXR_ERR_SUCCESS;
        else
            ok = exr_encoding_update(ctx, part, &chunk, &enc) == EXR_ERR_SUCCESS;
        for (int c = 0; ok && c < enc.channel_count; ++c) {
            exr_coding_channel_info_t& ch = enc.channels[c];
            size_t i = 0;
            while (std::strcmp(channels[i].name, ch.channel_name) != 0) ++i;
            const size_t at = size_t(y * w);
            if (ch.data_type == EXR_PIXEL_HALF) ch.encode_from_ptr = reinterpret_cast<const uint8_t*>(hf[i].data() + at);
            else if (ch.data_type == EXR_PIXEL_FLOAT) ch.encode_from_ptr = reinterpret_cast<const uint8_t*>(f[i].data() + at);
            else ch.encode_from_ptr = reinterpret_cast<const uint8_t*>(u[i].data() + at);
            ch.user_pixel_stride = ch.bytes_per_element;
            ch.user_line_stride = ch.bytes_per_element * w;
            ch.user_bytes_per_element = ch.bytes_per_element;
            ch.user_data_type = ch.data_type;
        }
        if (ok && y == 0) ok = exr_encoding_choose_default_routines(ctx, part, &enc) == EXR_ERR_SUCCESS;
        ok = ok && exr_encoding_run(ctx, part, &enc) == EXR_ERR_SUCCESS;
    }
    exr_encoding_destroy(ctx, &enc);
    return exr_finish(&ctx) == EXR_ERR_SUCCESS && ok;
}

struct Header {
    std::vector<std::string> part_names;
    std::vector<std::vector<std::string>> channels;
    std::vector<exr_compression_t> compression;
};

Header read_header(const std::string& path) {
    Header h;
    exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
    exr_context_t ctx = nullptr;
    if (exr_start_read(&ctx, path.c_str(), &init) != EXR_ERR_SUCCESS) return h;
    int parts = 0;
    exr_get_count(ctx, &parts);
    for (int p = 0; p < parts; ++p) {
        const char* name = nullptr;
        exr_get_name(ctx, p, &name);
        h.part_names.emplace_back(name ? name : "");
        const exr_attr_chlist_t* list = nullptr;
        exr_get_channels(ctx, p, &list);
        std::vector<std::string> names;
        for (int i = 0; i < list->num_channels; ++i) names.emplace_back(list->entries[i].name.str);
        h.channels.push_back(names);
        exr_compression_t c;
        exr_get_compression(ctx, p, &c);
        h.compression.push_back(c);
    }
    exr_finish(&ctx);
    return h;
}

class Exr : public kam_testing::Kam_Test {
protected:
    kam::Image* read(const std::string& path, uint64_t flags = 0) {
        kio::Stream_Result s = kio::open_path(&files, path, kio::File_Flag::READ);
        if (!s.ok) return nullptr;
        kam::Read_Result r = kam::image_read_exr(&ctx, s.stream, flags);
        kio::stream_close(s.stream);
        return r.ok ? static_cast<kam::Image*>(r.data) : nullptr;
    }
    bool write(kam::Image* image, const std::string& path, uint64_t flags) {
        kio::Stream_Result s = kio::open_path(&files, path, kio::File_Flag::WRITE | kio::File_Flag::CREATE);
        if (!s.ok) return false;
        const bool ok = kam::image_write_exr(&ctx, s.stream, image, flags);
        kio::stream_close(s.stream);
        return ok;
    }
};

float half_at(const kam::Image_Layer* l, size_t index) {
    uint16_t h;
    std::memcpy(&h, l->data.data() + 2 * index, 2);
    return base::half_to_float(h);
}
float float_at(const kam::Image_Layer* l, size_t index) {
    float f;
    std::memcpy(&f, l->data.data() + 4 * index, 4);
    return f;
}

TEST_F(Exr, ChannelsGroupIntoLayers) {
    const std::string path = host("layers.exr");
    // The library sorts channels by name: A, B, G, R, diffuse.B, ... The
    // values follow the order given here.
    ASSERT_TRUE(write_exr_file(path, {{"R", EXR_PIXEL_HALF}, {"G", EXR_PIXEL_HALF}, {"B", EXR_PIXEL_HALF},
                                      {"A", EXR_PIXEL_HALF}, {"diffuse.R", EXR_PIXEL_FLOAT},
                                      {"diffuse.G", EXR_PIXEL_FLOAT}, {"diffuse.B", EXR_PIXEL_FLOAT}},
                               3, 2, 0));
    kam::Image* image = read(path);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->layers.size(), 2u);
    const kam::Image_Layer* main = nullptr;
    const kam::Image_Layer* diffuse = nullptr;
    for (const kam::Image_Layer* l : image->layers) (l->name == "main" ? main : diffuse) = l;
    ASSERT_NE(main, nullptr);
    ASSERT_NE(diffuse, nullptr);
    EXPECT_EQ(diffuse->name, "diffuse");
    EXPECT_EQ(main->format, Image_Format::RGBA_F16);
    EXPECT_EQ(diffuse->format, Image_Format::RGB_F32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const size_t p = size_t(y * 3 + x);
            for (int c = 0; c < 4; ++c) EXPECT_EQ(half_at(main, p * 4 + c), float(100 * c + 10 * y + x));
            for (int c = 0; c < 3; ++c) EXPECT_EQ(float_at(diffuse, p * 3 + c), float(100 * (4 + c) + 10 * y + x));
        }
    kam::image_free(image);
}

TEST_F(Exr, LuminanceDepthAndDataWindow) {
    ASSERT_TRUE(write_exr_file(host("y.exr"), {{"Y", EXR_PIXEL_FLOAT}, {"depth.Z", EXR_PIXEL_FLOAT}}, 2, 3, 100));
    kam::Image* image = read(host("y.exr"));
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->layers.size(), 1u);
    const kam::Image_Layer* l = image->layers[0];
    EXPECT_EQ(l->name, "main");
    EXPECT_EQ(l->format, Image_Format::R_F32);
    EXPECT_EQ(l->dimensions[1], 3u);
    // Rows from the window's first row (100) land in layer rows 0 onwards.
    EXPECT_EQ(float_at(l, 0), 0.0f);
    EXPECT_EQ(float_at(l, 5), 21.0f);
    kam::image_free(image);

    ASSERT_TRUE(write_exr_file(host("z.exr"), {{"Z", EXR_PIXEL_FLOAT}}, 2, 2, 0));
    EXPECT_EQ(read(host("z.exr")), nullptr);
    ASSERT_TRUE(write_exr_file(host("uint.exr"), {{"id.R", EXR_PIXEL_UINT}}, 2, 2, 0));
    kam::Image* ids = read(host("uint.exr"));
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(ids->layers[0]->format, Image_Format::R_U32);
    kam::image_free(ids);
}

TEST_F(Exr, TooWideAndBrokenFilesFail) {
    ASSERT_TRUE(write_exr_file(host("wide.exr"), {{"R", EXR_PIXEL_HALF}}, 16385, 1, 0));
    EXPECT_EQ(read(host("wide.exr")), nullptr);
    ASSERT_TRUE(write_exr_file(host("ok.exr"), {{"R", EXR_PIXEL_HALF}}, 16, 16, 0));
    const std::string bytes = kam_testing::read_host_file(host("ok.exr"));
    kam_testing::write_host_file(host("cut.exr"), bytes.substr(0, bytes.size() - 10));
    kam_testing::write_host_file(host("head.exr"), bytes.substr(0, 20));
    kam_testing::Log_Capture quiet;   // the library reports through stderr; nothing of ours is logged
    EXPECT_EQ(read(host("cut.exr")), nullptr);
    EXPECT_EQ(read(host("head.exr")), nullptr);
}

kam::Image* beauty_image() {
    kam::Image* image = kam::image_new("").image;
    std::vector<uint8_t> main(kam::image_layer_size(Image_Format::RGBA_F16, 4, 3));
    for (size_t i = 0; i < main.size() / 2; ++i) {
        const uint16_t h = base::half_from_float(float(i) * 0.5f);
        std::memcpy(main.data() + 2 * i, &h, 2);
    }
    std::vector<uint8_t> beauty(kam::image_layer_size(Image_Format::RGB_F32, 4, 3));
    for (size_t i = 0; i < beauty.size() / 4; ++i) {
        const float f = float(i) * 1.25f + 1000.0f;
        std::memcpy(beauty.data() + 4 * i, &f, 4);
    }
    kam::image_add_layer(image, "main", Image_Format::RGBA_F16, 4, 3, main, Image_Data_Mode::COPY);
    kam::image_add_layer(image, "beauty", Image_Format::RGB_F32, 4, 3, beauty, Image_Data_Mode::COPY);
    return image;
}

TEST_F(Exr, SinglePartRoundTrip) {
    kam::Image* image = beauty_image();
    ASSERT_TRUE(write(image, host("one.exr"), 0));
    const Header h = read_header(host("one.exr"));
    ASSERT_EQ(h.part_names, std::vector<std::string>{"Cindrova"});
    EXPECT_EQ(h.channels[0], (std::vector<std::string>{"A", "B", "G", "R", "beauty.B", "beauty.G", "beauty.R"}));
    EXPECT_EQ(h.compression[0], EXR_COMPRESSION_PIZ);
    kam::Image* back = read(host("one.exr"));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->layers.size(), 2u);
    for (const kam::Image_Layer* l : back->layers) {
        const kam::Image_Layer* original = l->name == "main" ? image->layers[0] : image->layers[1];
        EXPECT_EQ(l->format, original->format) << l->name;
        EXPECT_EQ(std::vector<uint8_t>(l->data.begin(), l->data.end()),
                  std::vector<uint8_t>(original->data.begin(), original->data.end()))
            << l->name;
    }
    kam::image_free(back);
    kam::image_free(image);
}

TEST_F(Exr, PartPerLayer) {
    kam::Image* image = beauty_image();
    ASSERT_TRUE(write(image, host("two.exr"), kam::EXR_PART_PER_LAYER));
    const Header h = read_header(host("two.exr"));
    EXPECT_EQ(h.part_names, (std::vector<std::string>{"main", "beauty"}));
    ASSERT_EQ(h.channels.size(), 2u);
    EXPECT_EQ(h.channels[1], (std::vector<std::string>{"B", "G", "R"}));
    // Bare names of a part belong to the layer named after the part.
    kam::Image* two = read(host("two.exr"));
    ASSERT_NE(two, nullptr);
    ASSERT_EQ(two->layers.size(), 2u);
    EXPECT_EQ(two->layers[0]->name, "main");
    EXPECT_EQ(two->layers[1]->name, "beauty");
    ASSERT_EQ(two->layers[1]->data.size(), image->layers[1]->data.size());
    EXPECT_EQ(std::memcmp(two->layers[1]->data.data(), image->layers[1]->data.data(), two->layers[1]->data.size()), 0);
    kam::image_free(two);
    kam::image_free(image);

    kam::Image* single = kam::image_new("").image;
    kam::image_add_layer(single, "beauty", Image_Format::RG_F32, 2, 2, {}, Image_Data_Mode::COPY);
    ASSERT_TRUE(write(single, host("single.exr"), kam::EXR_PART_PER_LAYER));
    kam::Image* back = read(host("single.exr"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->layers[0]->name, "main");
    EXPECT_EQ(back->layers[0]->format, Image_Format::RG_F32);
    kam::image_free(back);
    kam::image_free(single);
}

TEST_F(Exr, UnsupportedLayersFailTheWrite) {
    kam::Image* image = kam::image_new("").image;
    kam::image_add_layer(image, "main", Image_Format::SRGBA, 2, 2, {}, Image_Data_Mode::COPY);
    EXPECT_FALSE(write(image, host("srgba.exr"), 0));
    EXPECT_FALSE(write(image, host("srgba2.exr"), kam::EXR_PART_PER_LAYER));
    kam::image_free(image);
}

TEST_F(Exr, ProbeAndContextRoute) {
    kam::Image* image = beauty_image();
    kam::Resource* w = kam::write_file(&ctx, host("ctx.exr"), "EXR", image, 0, {4096, 256});
    ASSERT_EQ(kam::wait(w), kam::Status::COMPLETED);
    kam::dispose(w);
    kam::image_free(image);
    EXPECT_EQ(kam_testing::read_host_file(host("ctx.exr")).substr(0, 4), std::string("\x76\x2F\x31\x01", 4));
    kam::Resource* r = kam::read_file(&ctx, host("ctx.exr"), 2, "", {4096, 256});
    ASSERT_EQ(kam::wait(r), kam::Status::COMPLETED);
    auto* back = static_cast<kam::Image*>(kam::result(r));
    for (const kam::Image_Layer* l : back->layers) EXPECT_EQ(kam::image_format_info(l->format).channels, 4);
    kam::dispose(r);
}

}  // namespace
