// KIM layered images: layout, round trips of every format, probe and the
// refusals of the reader.
#include <cstring>

#include "kam/format_kim.h"
#include "kam_fixture.h"
#include "kse/kse.h"

using kam::Image_Data_Mode;
using kam::Image_Format;

namespace {

class Kim : public kam_testing::Kam_Test {
protected:
    std::string write(kam::Image* image) {
        const std::string name = "kim" + std::to_string(n++);
        kio::Stream* s = mem_writer(name);
        EXPECT_TRUE(kam::image_write_kim(&ctx, s, image, 0));
        kio::stream_close(s);
        return mem_bytes(name);
    }
    kam::Image* read(const std::string& bytes) {
        kio::Stream* s = mem_stream("kimr" + std::to_string(n++), bytes);
        kam::Read_Result r = kam::image_read_kim_kio(&ctx, s, 0);
        kio::stream_close(s);
        return r.ok ? static_cast<kam::Image*>(r.data) : nullptr;
    }
    bool probe(const std::string& bytes) {
        kio::Stream* s = mem_stream("kimp" + std::to_string(n++), bytes);
        const bool ok = kam::image_test_kim(&ctx, s);
        kio::stream_close(s);
        return ok;
    }
    int n = 0;
};

std::string str(std::string_view s) {
    std::string out(1, '\x0E');
    const uint32_t len = uint32_t(s.size());
    out.append(reinterpret_cast<const char*>(&len), 4);
    out.append(s);
    return out;
}

TEST_F(Kim, OneLayerLayout) {
    kam::Image* image = kam::image_new("").image;
    std::vector<uint8_t> px(16);
    for (size_t i = 0; i < 16; ++i) px[i] = uint8_t(i * 3);
    kam::image_add_layer(image, "main", Image_Format::RGBA_U8, 2, 2, px, Image_Data_Mode::COPY);
    const std::string bytes = write(image);
    std::string expected = "\x11" + str("magic") + str(std::string_view("\0KIM", 4)) + str("version");
    expected += std::string("\x05\x00\x05\x00\x00\x00\x00\x00\x00", 9);
    expected += str("layers") + "\x11" + str("main") + "\x11" + str("dimensions");
    expected += std::string("\x06\x02\0\0\0\0\0\0\0\x02\0\0\0\0\0\0\0", 17);
    expected += str("format") + str("RGBA_U8") + str("image_data") + std::string("\x0D\x10\0\0\0", 5);
    expected += std::string(px.begin(), px.end()) + str("metadata") + "\x11\x12\x12\x12\x12";
    EXPECT_EQ(bytes, expected);
    EXPECT_TRUE(probe(bytes));
    kam::Image* back = read(bytes);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->layers.size(), 1u);
    EXPECT_EQ(back->layers[0]->name, "main");
    EXPECT_EQ(back->layers[0]->format, Image_Format::RGBA_U8);
    EXPECT_EQ(std::vector<uint8_t>(back->layers[0]->data.begin(), back->layers[0]->data.end()), px);
    kam::image_free(back);
    kam::image_free(image);
}

TEST_F(Kim, EveryFormatAndMetadataRoundTrip) {
    kam::Image* image = kam::image_new("").image;
    for (int f = 0; f < kam::IMAGE_FORMAT_COUNT; ++f) {
        const auto format = static_cast<Image_Format>(f);
        std::vector<uint8_t> px(kam::image_layer_size(format, 3, 2));
        for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 11 + f);
        kam::Layer_Result l = kam::image_add_layer(image, "layer" + std::to_string(f), format, 3, 2, px, Image_Data_Mode::COPY);
        ASSERT_TRUE(l.ok);
        kam::image_layer_add_metadata(l.layer, "index", std::to_string(f));
        kam::image_layer_add_metadata(l.layer, "PROJECTION", "OCTAHEDRAL");
    }
    const std::string bytes = write(image);
    // From the second layer on the keys are references to the first ones.
    const uint32_t first_dimensions = uint32_t(bytes.find(str("dimensions")) + 1);
    std::string ref(1, '\x0F');
    ref.append(reinterpret_cast<const char*>(&first_dimensions), 4);
    EXPECT_NE(bytes.find(ref), std::string::npos);
    EXPECT_EQ(bytes.find(str("dimensions"), first_dimensions + 4), std::string::npos);

    kam::Image* back = read(bytes);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->layers.size(), image->layers.size());
    for (size_t i = 0; i < image->layers.size(); ++i) {
        const kam::Image_Layer *a = image->layers[i], *b = back->layers[i];
        EXPECT_EQ(b->name, a->name);
        EXPECT_EQ(b->format, a->format);
        EXPECT_EQ(b->dimensions[0], 3u);
        EXPECT_EQ(std::vector<uint8_t>(b->data.begin(), b->data.end()), std::vector<uint8_t>(a->data.begin(), a->data.end()));
        EXPECT_EQ(b->metadata, a->metadata);
    }
    kam::image_free(back);
    kam::image_free(image);
}

// A document built by hand: root entries given as a callback on the writer.
template <typename F>
std::string document(F&& root_entries) {
    kse::Writer w = kse::make_writer();
    kse::begin_object(w);
    root_entries(w);
    kse::end_container(w);
    std::string out(w.data.begin(), w.data.end());
    kse::destroy_writer(w);
    return out;
}

void layer(kse::Writer& w, std::string_view name, int64_t width, int64_t height, std::string_view format) {
    kse::write_string(w, name);
    kse::begin_object(w);
    kse::write_string(w, "dimensions");
    const int64_t d[2] = {width, height};
    kse::write(w, kse::Value::int_n(2, d));
    kse::write_string(w, "format");
    kse::write_string(w, format);
    kse::write_string(w, "image_data");
    const std::vector<uint8_t> px(size_t(width * height), 5);
    kse::write_bytes(w, px.data(), px.size());
    kse::end_container(w);
}

TEST_F(Kim, ReaderRulesAndRefusals) {
    auto with = [](int64_t version, bool has_version, int64_t w, int64_t h, std::string_view format, bool extra) {
        return document([&](kse::Writer& wr) {
            kse::write_string(wr, "magic");
            kse::write_string(wr, std::string_view("\0KIM", 4));
            if (extra) {
                kse::write_string(wr, "extra");
                kse::begin_object(wr);
                kse::write_string(wr, "nested");
                kse::begin_array(wr);
                kse::write_int(wr, 7);
                kse::end_container(wr);
                kse::end_container(wr);
            }
            if (has_version) {
                kse::write_string(wr, "version");
                kse::write_int(wr, version);
            }
            kse::write_string(wr, "layers");
            kse::begin_object(wr);
            layer(wr, "main", w, h, format);
            kse::end_container(wr);
        });
    };
    struct Case { std::string bytes; bool ok; const char* what; };
    const std::string good = with(1280, true, 4, 1, "R_U8", false);
    const Case cases[] = {
        {good, true, "plain"},
        {with(1281, true, 4, 1, "R_U8", false), false, "version 1281"},
        {with(0, false, 4, 1, "R_U8", false), true, "no version"},
        {with(1280, true, 16385, 1, "R_U8", false), false, "too wide"},
        {with(1280, true, 0, 1, "R_U8", false), false, "no width"},
        {with(1280, true, 16384, 1, "R_U8", false), true, "widest"},
        {with(1280, true, 4, 1, "R_U9", false), false, "unknown format"},
        {with(1280, true, 4, 1, "RG_U8", false), false, "bytes do not match"},
        {with(1280, true, 4, 1, "R_U8", true), true, "extra nested root key"},
        {good.substr(0, good.size() - 1), false, "truncated end"},
        {good.substr(0, good.size() / 2), false, "truncated middle"},
        {std::string("\x0E\x01\0\0\0x", 6), false, "not an object"},
    };
    for (const Case& c : cases) {
        kam::Image* image = read(c.bytes);
        EXPECT_EQ(image != nullptr, c.ok) << c.what;
        kam::image_free(image);
    }
}

TEST_F(Kim, Probe) {
    kam::Image* image = kam::image_new("").image;
    kam::image_add_layer(image, "main", Image_Format::R_U8, 1, 1, {}, Image_Data_Mode::COPY);
    const std::string bytes = write(image);
    kam::image_free(image);
    EXPECT_TRUE(probe(bytes));
    EXPECT_FALSE(probe(bytes.substr(0, 31)));
    const size_t magic_at = bytes.find(std::string_view("\0KIM", 4));
    for (size_t i = 0; i < 4; ++i) {
        std::string changed = bytes;
        changed[magic_at + i] ^= 0x20;
        EXPECT_FALSE(probe(changed)) << i;
    }
}

TEST_F(Kim, ContextReadsKimByFirstBytes) {
    kam::Image* image = kam::image_new("").image;
    kam::image_add_layer(image, "a", Image_Format::RGBA_F16, 2, 1, {}, Image_Data_Mode::COPY);
    kam::image_add_layer(image, "b", Image_Format::R_U32, 1, 1, {}, Image_Data_Mode::COPY);
    kam::Resource* w = kam::write_file(&ctx, host("x.kim"), "KIM", image, 0, {4096, 256});
    ASSERT_EQ(kam::wait(w), kam::Status::COMPLETED);
    kam::dispose(w);
    kam::image_free(image);
    kam::Resource* r = kam::read_file(&ctx, host("x.kim"), 0, "", {4096, 256});
    ASSERT_EQ(kam::wait(r), kam::Status::COMPLETED);
    auto* back = static_cast<kam::Image*>(kam::result(r));
    ASSERT_EQ(back->layers.size(), 2u);
    EXPECT_EQ(back->layers[1]->format, Image_Format::R_U32);
    kam::dispose(r);
}

}  // namespace
