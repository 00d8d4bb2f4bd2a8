// RAW images and FGA vector fields.
#include <cstring>

#include "kam/format_fga.h"
#include "kam/format_raw.h"
#include "kam_fixture.h"

using kam::Image_Format;

namespace {

class Raw : public kam_testing::Kam_Test {
protected:
    kam::Image* read(const std::string& bytes, kam::RAW_Options o) {
        static int n = 0;
        kio::Stream* s = mem_stream("raw" + std::to_string(n++), bytes);
        kam::Read_Result r = kam::image_read_raw(&ctx, s, kam::raw_options_pack(o));
        last_path = std::string(kio::stream_path(s));
        kio::stream_close(s);
        return r.ok ? static_cast<kam::Image*>(r.data) : nullptr;
    }
    std::string last_path;
};

TEST(Raw_Options, PackedIntoTheReadFlags) {
    kam::RAW_Options o{4, 2, Image_Format::RGBA_F16, 8};
    EXPECT_EQ(kam::raw_options_pack(o), 0x0008000D00020004ull);
    const kam::RAW_Options back = kam::raw_options_unpack(0x0008000D00020004ull);
    EXPECT_EQ(back.w, 4);
    EXPECT_EQ(back.h, 2);
    EXPECT_EQ(back.format, Image_Format::RGBA_F16);
    EXPECT_EQ(back.flags, 8);
}

TEST_F(Raw, ByteCountMustMatch) {
    const kam::RAW_Options o{4, 2, Image_Format::RGBA_F16, 0};
    for (size_t n : {63u, 65u, 0u}) EXPECT_EQ(read(std::string(n, 'x'), o), nullptr) << n;
    kam::Image* image = read(std::string(64, 'x'), o);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->name, last_path);
    ASSERT_EQ(image->layers.size(), 1u);
    EXPECT_EQ(image->layers[0]->name, "main");
    EXPECT_EQ(image->layers[0]->format, Image_Format::RGBA_F16);
    EXPECT_EQ(image->layers[0]->data.size(), 64u);
    kam::image_free(image);
    // A format number outside the table is refused.
    EXPECT_EQ(read("", kam::RAW_Options{0, 0, static_cast<Image_Format>(99), 0}), nullptr);
}

TEST_F(Raw, BigEndianFlagSwapsWideChannels) {
    kam::Image* a = read(std::string("\x01\x02", 2), {1, 1, Image_Format::R_UNORM16, 8});
    ASSERT_NE(a, nullptr);
    uint16_t v;
    std::memcpy(&v, a->layers[0]->data.data(), 2);
    EXPECT_EQ(v, 0x0102);
    kam::image_free(a);
    kam::Image* b = read("\x01\x02\x03\x04", {1, 1, Image_Format::RGBA_UNORM8, 8});
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::string(b->layers[0]->data.begin(), b->layers[0]->data.end()), "\x01\x02\x03\x04");
    kam::image_free(b);
    kam::Image* c = read("\x01\x02\x03\x04", {1, 1, Image_Format::R_U32, 8});
    ASSERT_NE(c, nullptr);
    uint32_t w;
    std::memcpy(&w, c->layers[0]->data.data(), 4);
    EXPECT_EQ(w, 0x01020304u);
    kam::image_free(c);
}

TEST_F(Raw, WidenFlagAddsOpaqueAlpha) {
    std::string bytes(12, '\0');
    const float rgb[3] = {0.1f, 0.2f, 0.3f};
    std::memcpy(bytes.data(), rgb, 12);
    kam::Image* image = read(bytes, {1, 1, Image_Format::RGB_F32, 2});
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->layers[0]->format, Image_Format::RGBA_F32);
    float out[4];
    std::memcpy(out, image->layers[0]->data.data(), 16);
    EXPECT_EQ(out[2], 0.3f);
    EXPECT_EQ(out[3], 1.0f);
    kam::image_free(image);
}

TEST_F(Raw, WriterWritesTheFirstLayerAsItIs) {
    kam::Image* image = kam::image_new("").image;
    std::vector<uint8_t> first = {1, 2, 3, 4}, second = {9, 9};
    kam::image_add_layer(image, "a", Image_Format::RG_UNORM16, 1, 1, first, kam::Image_Data_Mode::COPY);
    kam::image_add_layer(image, "b", Image_Format::RG_UNORM8, 1, 1, second, kam::Image_Data_Mode::COPY);
    kio::Stream* s = mem_writer("raw_out");
    EXPECT_TRUE(kam::image_write_raw(&ctx, s, image, 0));
    kio::stream_close(s);
    EXPECT_EQ(mem_bytes("raw_out"), std::string("\x01\x02\x03\x04"));
    kam::image_free(image);
}

// ---- FGA --------------------------------------------------------------------------

class Fga : public kam_testing::Kam_Test {
protected:
    kam::Vector_Field* read(const std::string& text) {
        static int n = 0;
        kio::Stream* s = mem_stream("fga" + std::to_string(n++), text);
        kam::Field_Result r = kam::fga_read(&ctx, s, 0);
        kio::stream_close(s);
        return r.ok ? r.field : nullptr;
    }
};

TEST_F(Fga, ReadsGridBoxAndVectors) {
    const std::string texts[] = {
        "2,1,1\n0,0,0\n1,1,1\n1,0,0\n0,1,0\n",
        "2,1,1,\r\n\r\n 0 , 0 ,0,\r\n\n1,1,1,\r\n  1,0,0 ,\r\n0,1,0,\r\n\n",
        "2.0,1,1\n0,0,0\n1,1,1\n1,0,0\n0,1,0",
    };
    for (const std::string& text : texts) {
        kam::Vector_Field* f = read(text);
        ASSERT_NE(f, nullptr) << text;
        EXPECT_EQ(f->size[0], 2);
        EXPECT_EQ(f->size[1], 1);
        EXPECT_EQ(f->size[2], 1);
        EXPECT_EQ(f->bounds_min[0], 0.0f);
        EXPECT_EQ(f->bounds_max[2], 1.0f);
        ASSERT_EQ(f->vectors.size(), 8u);
        EXPECT_EQ(std::vector<float>(f->vectors.begin(), f->vectors.end()),
                  (std::vector<float>{1, 0, 0, 1, 0, 1, 0, 1}));
        kam::fga_free(f);
    }
}

TEST_F(Fga, MissingVectorsStayZeroAndEmptyTextIsEmpty) {
    kam::Vector_Field* f = read("2,1,1\n-1,-2,-3\n1,2,3\n");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->bounds_min[1], -2.0f);
    EXPECT_EQ(std::vector<float>(f->vectors.begin(), f->vectors.end()), std::vector<float>(8, 0.0f));
    kam::fga_free(f);
    kam::Vector_Field* e = read("");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->size[0], 0);
    EXPECT_TRUE(e->vectors.empty());
    kam::fga_free(e);
}

TEST_F(Fga, MalformedTextFails) {
    const char* texts[] = {
        "2,1,1\n0,0,0\n1,1,1\n1,0,0\n0,1,0\n0,0,1\n",  // one vector too many
        "2.5,1,1\n",                                   // size not integral
        "0,4,4\n",                                     // no points
        "-1,1,1\n",                                    // negative product
        "2,1\n",                                       // two fields
        "2,1,1,4\n",                                   // four numbers
        "2,x,1\n",                                     // not a number
        "2,1,1\n0,0,0\n1,1,1\n1,0,0abc\n",             // trailing junk in a field
        "3000000000,1,1\n",                            // beyond 32 bits
        "1024,1024,1024\n",                            // 16 GB of vectors from a header alone
        "2147483647,2147483647,2147483647\n",          // beyond any memory
    };
    for (const char* t : texts) EXPECT_EQ(read(t), nullptr) << t;
}

}  // namespace

namespace {

class Image_Limit : public kam_testing::Kam_Test {};

// An image (or vector field) file above the size bound is refused with its
// size before any of it is held (a sparse file: no disk space is used).
TEST_F(Image_Limit, AnImageFileAboveTheSizeLimitIsRefusedUnread) {
    const std::pair<const char*, const char*> cases[] = {
        {"huge.png", "PNG"}, {"huge.kim", "KIM"}, {"huge.raw", "RAW"},
        {"huge.tga", "TGA"}, {"huge.fga", "FGA"}, {"huge.hdr", "HDR"},
    };
    for (const auto& [name, handler] : cases) {
        SCOPED_TRACE(name);
        { std::ofstream(host(name)) << (std::string(handler) == "PNG" ? "\x89PNG\r\n\x1a\n" : "data"); }
        std::filesystem::resize_file(host(name), kam::MODEL_FILE_LIMIT + (uint64_t(1) << 27));
        kam::Resource* r = kam::read_file(&ctx, host(name), 0, handler, kio::Cache_Policy{});
        EXPECT_NE(kam::wait(r), kam::Status::COMPLETED);
        const std::string kinds = std::string(handler) == "FGA" ? "vector fields" : "images";
        EXPECT_EQ(kam::reason(r),
                  std::string(handler) + ": the file is 1.2 GB; " + kinds + " larger than 1 GB are not read");
        kam::dispose(r);
        drain();
        std::filesystem::remove(host(name));
    }
}

}  // namespace
