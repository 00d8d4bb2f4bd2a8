// The PNG, JPG, HDR, BMP and TGA probes, the stb reader, the writers and the
// 16-bit PNG encoder.
#include <stb/stb_image.h>

#include <cstring>
#include <vector>

#include "kam/image_stb.h"
#include "kam_fixture.h"

using kam::Image_Data_Mode;
using kam::Image_Format;

namespace {

class Stb : public kam_testing::Kam_Test {
protected:
    kam::Image* read(kio::Stream* s, uint64_t flags = 0) {
        kam::Read_Result r = kam::image_read_stb(&ctx, s, flags);
        kio::stream_close(s);
        return r.ok ? static_cast<kam::Image*>(r.data) : nullptr;
    }
    kam::Image* read_fixture(const char* name, uint64_t flags = 0) {
        kio::Stream_Result s = kio::open_path(&files, kam_testing::fixture(name), kio::File_Flag::READ);
        EXPECT_TRUE(s.ok) << name;
        return s.ok ? read(s.stream, flags) : nullptr;
    }
    // Writes through a writer into a memory file and answers its bytes.
    bool write(kam::Write_Proc writer, kam::Image* image, uint64_t flags, std::string* bytes) {
        static int n = 0;
        const std::string name = "out" + std::to_string(n++);
        kio::Stream* s = mem_writer(name);
        const bool ok = writer(&ctx, s, image, flags);
        kio::stream_close(s);
        *bytes = mem_bytes(name);
        return ok;
    }
    kam::Image* decode(const std::string& bytes) { return read(mem_stream("decode" + std::to_string(bytes.size()), bytes)); }
    std::string rgb_png();
};

kam::Image* one_layer(Image_Format f, uint32_t w, uint32_t h, const std::vector<uint8_t>& data) {
    kam::Image* image = kam::image_new("").image;
    std::vector<uint8_t> copy = data;
    EXPECT_TRUE(kam::image_add_layer(image, "main", f, w, h, copy, Image_Data_Mode::COPY).ok);
    return image;
}

std::vector<uint8_t> bytes_of(const kam::Image_Layer* l) { return {l->data.begin(), l->data.end()}; }

const std::vector<uint8_t> RGB_PIXELS = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 128, 64, 32, 255, 255, 255};

// RGB_PIXELS as a 3 x 2 PNG, through the PNG writer.
std::string Stb::rgb_png() {
    kam::Image* image = one_layer(Image_Format::SRGB, 3, 2, RGB_PIXELS);
    std::string png;
    EXPECT_TRUE(write(kam::image_write_png, image, 0, &png));
    kam::image_free(image);
    return png;
}

TEST_F(Stb, Probes) {
    struct Case {
        kam::Test_Proc probe;
        std::string bytes;
        bool expected;
    };
    const std::string png("\x89PNG\r\n\x1a\n", 8);
    auto tga = [](uint8_t m, uint8_t t, uint8_t entry, uint16_t w, uint16_t h, uint8_t bits) {
        std::string s(18, '\0');
        s[1] = char(m);
        s[2] = char(t);
        s[7] = char(entry);
        s[12] = char(w & 0xFF);
        s[13] = char(w >> 8);
        s[14] = char(h & 0xFF);
        s[15] = char(h >> 8);
        s[16] = char(bits);
        return s;
    };
    const Case cases[] = {
        {kam::image_test_png, png + "rest", true},
        {kam::image_test_png, png.substr(0, 7), false},
        {kam::image_test_jpg, std::string("\xFF\xD8\xFF\xE0", 4), true},
        {kam::image_test_jpg, std::string("\xFF\xD8\x00", 3), false},
        {kam::image_test_jpg, std::string("\xFF\xD8", 2), false},
        {kam::image_test_hdr, "#?RADIANCE\n", true},
        {kam::image_test_hdr, "#?RGBE\n", false},
        {kam::image_test_bmp, "BM", true},
        {kam::image_test_bmp, "B", false},
        {kam::image_test_tga, tga(0, 2, 0, 4, 4, 24), true},
        {kam::image_test_tga, tga(0, 2, 0, 0, 4, 24), false},
        {kam::image_test_tga, tga(0, 2, 0, 40000, 4, 24), false},
        {kam::image_test_tga, tga(1, 1, 24, 4, 4, 8), true},
        {kam::image_test_tga, tga(1, 1, 24, 4, 4, 24), false},
        {kam::image_test_tga, tga(1, 2, 24, 4, 4, 8), false},
        {kam::image_test_tga, tga(2, 2, 0, 4, 4, 24), false},
        {kam::image_test_tga, tga(0, 3, 0, 4, 4, 12), false},
        {kam::image_test_tga, tga(0, 2, 0, 4, 4, 24).substr(0, 16), false},
    };
    int i = 0;
    for (const Case& c : cases) {
        kio::Stream* s = mem_stream("probe" + std::to_string(i), c.bytes);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(c.probe(&ctx, s), c.expected) << "case " << i;
        kio::stream_close(s);
        ++i;
    }
}

TEST_F(Stb, ReadsFixturesPixelByPixel) {
    for (const char* name : {"rgb8.png", "rgb.bmp", "rgb.tga"}) {
        kam::Image* image = read_fixture(name);
        ASSERT_NE(image, nullptr) << name;
        EXPECT_EQ(image->name, "");
        ASSERT_EQ(image->layers.size(), 1u);
        const kam::Image_Layer* l = image->layers[0];
        EXPECT_EQ(l->name, "main");
        EXPECT_EQ(l->format, Image_Format::SRGB) << name;
        EXPECT_EQ(l->dimensions[0], 3u);
        EXPECT_EQ(l->dimensions[1], 2u);
        EXPECT_EQ(bytes_of(l), RGB_PIXELS) << name;
        kam::image_free(image);
    }
    kam::Image* grey = read_fixture("grey16.png");
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(grey->layers[0]->format, Image_Format::R_UNORM16);
    uint16_t g[4];
    std::memcpy(g, grey->layers[0]->data.data(), 8);
    EXPECT_EQ(std::vector<uint16_t>(g, g + 4), (std::vector<uint16_t>{0, 1000, 40000, 65535}));
    kam::image_free(grey);

    kam::Image* hdr = read_fixture("pix.hdr");
    ASSERT_NE(hdr, nullptr);
    EXPECT_EQ(hdr->layers[0]->format, Image_Format::RGB_F32);
    float f[6];
    std::memcpy(f, hdr->layers[0]->data.data(), 24);
    EXPECT_EQ(std::vector<float>(f, f + 6), (std::vector<float>{0.5f, 1.0f, 2.0f, 0.25f, 4.0f, 1.0f}));
    kam::image_free(hdr);
}

TEST_F(Stb, ReadFlagTwoWidens) {
    kam::Image* image = read_fixture("rgb8.png", 2);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->layers[0]->format, Image_Format::SRGBA);
    EXPECT_EQ(image->layers[0]->data[3], 255);
    EXPECT_EQ(image->layers[0]->data[4], 0);
    kam::image_free(image);
}

TEST_F(Stb, MalformedAndTruncatedFilesFail) {
    const std::string png = kam_testing::read_host_file(kam_testing::fixture("rgb8.png"));
    for (const std::string& bytes : {png.substr(0, 40), std::string("BM\x01\x02", 4), std::string("garbage")}) {
        kio::Stream* s = mem_stream("bad" + std::to_string(bytes.size()), bytes);
        EXPECT_EQ(read(s), nullptr);
    }
}

// A header may claim any size; the reader refuses what it cannot hold
// before allocating it, and still reads a large image within its limits.
TEST_F(Stb, HeadersClaimingHugeImagesAreRefused) {
    auto tga = [](uint16_t w, uint16_t h) {
        std::string s(18, '\0');
        s[2] = 2;
        s[12] = char(w & 0xFF);
        s[13] = char(w >> 8);
        s[14] = char(h & 0xFF);
        s[15] = char(h >> 8);
        s[16] = 24;
        return s + std::string(48 << 10, '\x7f');
    };
    struct Case {
        uint16_t w, h;
        bool read;
    } const cases[] = {{63946, 8194, false}, {16385, 1, false}, {16384, 16384, false}, {4096, 4096, true}};
    for (const Case& c : cases) {
        kam::Image* image = read(mem_stream("tga" + std::to_string(c.w) + "x" + std::to_string(c.h), tga(c.w, c.h)));
        EXPECT_EQ(image != nullptr, c.read) << c.w << "x" << c.h;
        if (image) kam::image_free(image);
    }
    // A run-length header of 8270 x 12455 in 20 bytes: within the budget, but
    // far more than the file can code.
    const std::string rle("\x00\x00\x0a\x00\x00RMA\x1c\x1e\xf1\x4d\x4e\x20\xa7\x30\x20\x40\x80\x04", 20);
    EXPECT_EQ(read(mem_stream("rle.tga", rle)), nullptr);
}

// An image-data chunk of no bytes holds nothing: the image reads as without
// it, wherever it stands among the others.
TEST_F(Stb, EmptyImageDataChunksAreSkipped) {
    const std::string png = rgb_png();
    const size_t idat = png.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    const std::string empty("\0\0\0\0IDAT\x35\xaf\x06\x1e", 12);
    const size_t data_length = (uint8_t(png[idat - 4]) << 24) | (uint8_t(png[idat - 3]) << 16) |
                               (uint8_t(png[idat - 2]) << 8) | uint8_t(png[idat - 1]);
    const size_t after = idat + 4 + data_length + 4;
    for (const std::string& bytes :
         {png.substr(0, idat - 4) + empty + png.substr(idat - 4), png.substr(0, after) + empty + png.substr(after)}) {
        kam::Image* back = decode(bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(bytes_of(back->layers[0]), RGB_PIXELS);
        kam::image_free(back);
    }
}

// A chunk that claims more bytes than the file has left is refused before
// anything is sized from it: here 1.1 GB of image data in a file of 80 bytes.
TEST_F(Stb, ChunksLongerThanTheirFileAreRefused) {
    const std::string png = rgb_png();
    const size_t idat = png.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    for (const std::string& head : {std::string("\x43\x45\0\0IDAT", 8), std::string("\0\0\x10\0tEXt", 8)}) {
        const std::string bytes = png.substr(0, idat - 4) + head + png.substr(idat + 4);
        EXPECT_EQ(decode(bytes), nullptr) << head.substr(4);
    }
    // What follows the end chunk is not judged.
    kam::Image* back = decode(png + std::string("\xff\xff\xff\xffIDAT", 8));
    ASSERT_NE(back, nullptr);
    kam::image_free(back);
}

// A JPEG Huffman table holds at most 256 symbols; a DHT segment whose counts
// sum to more is refused, wherever its marker stands. The same bytes in a
// comment are no table.
TEST_F(Stb, OverfullHuffmanTablesAreRefused) {
    std::vector<uint8_t> flat;
    for (int i = 0; i < 64; ++i) flat.insert(flat.end(), {100, 150, 200});
    kam::Image* image = one_layer(Image_Format::SRGB, 8, 8, flat);
    std::string jpg;
    ASSERT_TRUE(write(kam::image_write_jpg, image, 0, &jpg));
    kam::image_free(image);
    const size_t dht = jpg.find("\xFF\xC4");
    const size_t sos = jpg.find("\xFF\xDA");
    ASSERT_NE(dht, std::string::npos);
    ASSERT_NE(sos, std::string::npos);
    const std::string overfull = std::string("\xFF\xC4\x00\x13\x00", 5) + std::string(16, '\xF0');
    std::string counts = jpg;
    counts[dht + 5] = '\xF0';
    std::string fill = jpg;
    fill.insert(sos, "\xFF\xFF" + overfull.substr(1));
    const std::string junk = std::string("\xFF\xD8\xFF\xFF\xFF\xFF\xC4\xC4\x00\x00\x00\x00\x2C\x73\xC4", 15);
    for (const std::string& bytes : {counts, fill, junk}) EXPECT_EQ(decode(bytes), nullptr);
    std::string comment = jpg;
    comment.insert(2, std::string("\xFF\xFE\x00\x17", 4) + overfull);
    kam::Image* back = decode(comment);
    ASSERT_NE(back, nullptr);
    kam::image_free(back);
}

// A binary PNM header's numbers past the range of an int are refused; within
// it, the image reads.
TEST_F(Stb, PnmHeaderNumbersOutOfRangeAreRefused) {
    struct Case {
        std::string header;
        bool read;
    } const cases[] = {
        {"P6\n2 1\n255\n", true},
        {"P6 # a comment\n2\n# another\n1 255\n", true},
        {"P6\n21474836470 1\n255\n", false},
        {"P5\n1 1\n#\n99999999999999999999\n", false},
        {"P6\n1 0000000000000000000002\n255\n", true},
    };
    for (const Case& c : cases) {
        kam::Image* image = decode(c.header + std::string(6, '\x40'));
        EXPECT_EQ(image != nullptr, c.read) << c.header;
        if (image) kam::image_free(image);
    }
}

TEST_F(Stb, EightBitRoundTrips) {
    for (kam::Write_Proc writer : {kam::image_write_png, kam::image_write_bmp, kam::image_write_tga}) {
        kam::Image* image = one_layer(Image_Format::SRGB, 3, 2, RGB_PIXELS);
        std::string bytes;
        ASSERT_TRUE(write(writer, image, 0, &bytes));
        kam::image_free(image);
        kam::Image* back = decode(bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->layers[0]->format, Image_Format::SRGB);
        EXPECT_EQ(bytes_of(back->layers[0]), RGB_PIXELS);
        kam::image_free(back);
    }
    // JPEG is lossy: a flat colour comes back within a few steps.
    const std::vector<uint8_t> flat = [] {
        std::vector<uint8_t> v;
        for (int i = 0; i < 64; ++i) v.insert(v.end(), {100, 150, 200});
        return v;
    }();
    kam::Image* image = one_layer(Image_Format::SRGB, 8, 8, flat);
    std::string bytes;
    ASSERT_TRUE(write(kam::image_write_jpg, image, 0, &bytes));
    kam::image_free(image);
    EXPECT_EQ(bytes.substr(0, 3), std::string("\xFF\xD8\xFF", 3));
    kam::Image* back = decode(bytes);
    ASSERT_NE(back, nullptr);
    const std::vector<uint8_t> got = bytes_of(back->layers[0]);
    ASSERT_EQ(got.size(), flat.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], flat[i], 4) << i;
    kam::image_free(back);
}

TEST_F(Stb, HdrRoundTripAndHalfInput) {
    std::vector<uint8_t> data(24);
    const float values[6] = {0.5f, 1.0f, 2.0f, 0.25f, 4.0f, 1.0f};
    std::memcpy(data.data(), values, 24);
    kam::Image* image = one_layer(Image_Format::RGB_F32, 2, 1, data);
    std::string bytes;
    ASSERT_TRUE(write(kam::image_write_hdr, image, 0, &bytes));
    kam::image_free(image);
    EXPECT_EQ(bytes.substr(0, 10), "#?RADIANCE");
    kam::Image* back = decode(bytes);
    ASSERT_NE(back, nullptr);
    float f[6];
    std::memcpy(f, back->layers[0]->data.data(), 24);
    EXPECT_EQ(std::vector<float>(f, f + 6), std::vector<float>(values, values + 6));
    kam::image_free(back);

    std::vector<uint8_t> half = {0x00, 0x3C};   // 1.0
    kam::Image* h = one_layer(Image_Format::R_F16, 1, 1, half);
    ASSERT_TRUE(write(kam::image_write_hdr, h, 0, &bytes));
    kam::image_free(h);
}

TEST_F(Stb, UnsupportedLayerFormatsFail) {
    struct Case { kam::Write_Proc writer; Image_Format format; };
    const Case cases[] = {
        {kam::image_write_bmp, Image_Format::RGBA_UNORM16}, {kam::image_write_tga, Image_Format::RGBA_UNORM16},
        {kam::image_write_jpg, Image_Format::RGBA_UNORM16}, {kam::image_write_hdr, Image_Format::RGBA_UNORM16},
        {kam::image_write_hdr, Image_Format::SRGB},         {kam::image_write_png, Image_Format::RGBA_U8},
    };
    for (const Case& c : cases) {
        kam::Image* image = one_layer(c.format, 1, 1, {});
        std::string bytes;
        EXPECT_FALSE(write(c.writer, image, 0, &bytes)) << int(c.format);
        kam::image_free(image);
    }
    kam::Image* empty = kam::image_new("").image;
    std::string bytes;
    EXPECT_FALSE(write(kam::image_write_png, empty, 0, &bytes));
    kam::image_free(empty);
}

TEST_F(Stb, FloatLayerAsPngGoesThroughEightBits) {
    std::vector<uint8_t> data(12);
    const float v[3] = {0.0f, 0.5f, 2.0f};
    std::memcpy(data.data(), v, 12);
    kam::Image* image = one_layer(Image_Format::RGB_F32, 1, 1, data);
    std::string bytes;
    ASSERT_TRUE(write(kam::image_write_png, image, 0, &bytes));
    kam::image_free(image);
    kam::Image* back = decode(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(bytes_of(back->layers[0]), (std::vector<uint8_t>{0, 191, 255}));
    kam::image_free(back);
}

TEST_F(Stb, JpgQualityFollowsFlags) {
    std::vector<uint8_t> noise(64 * 64 * 3);
    uint32_t x = 12345;
    for (uint8_t& b : noise) b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
    auto size_at = [&](uint64_t flags) {
        kam::Image* image = one_layer(Image_Format::SRGB, 64, 64, noise);
        std::string bytes;
        EXPECT_TRUE(write(kam::image_write_jpg, image, flags, &bytes));
        kam::image_free(image);
        return bytes;
    };
    const std::string q0 = size_at(0), q75 = size_at(75), q90 = size_at(90), q100 = size_at(100), q200 = size_at(200);
    EXPECT_EQ(q0, q75);
    EXPECT_LT(q75.size(), q90.size());
    EXPECT_LT(q90.size(), q100.size());
    EXPECT_EQ(q100, q200);
}

uint32_t be32(const std::string& s, size_t at) {
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) | (uint32_t(uint8_t(s[at + 2])) << 8) |
           uint8_t(s[at + 3]);
}

TEST_F(Stb, SixteenBitPngLayout) {
    std::vector<uint8_t> one = {0x34, 0x12};
    kam::Image* tiny = one_layer(Image_Format::R_UNORM16, 1, 1, one);
    std::string bytes;
    ASSERT_TRUE(write(kam::image_write_png, tiny, 0, &bytes));
    kam::image_free(tiny);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(be32(bytes, 8), 13u);
    EXPECT_EQ(bytes.substr(12, 4), "IHDR");
    EXPECT_EQ(uint8_t(bytes[24]), 16);   // bit depth
    EXPECT_EQ(uint8_t(bytes[25]), 0);    // grey
    EXPECT_EQ(be32(bytes, 33), 14u);     // IDAT length (2 + 6) * 1 + 6
    EXPECT_EQ(bytes.substr(37, 4), "IDAT");
    // zlib header, final stored block of LEN 3, filter 0, the sample big-endian
    EXPECT_EQ(bytes.substr(41, 10), std::string("\x78\x01\x01\x03\x00\xFC\xFF\x00\x12\x34", 10));
    EXPECT_EQ(bytes.size(), 8u + 25 + 12 + 14 + 12);
    kam::Image* back = decode(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->layers[0]->format, Image_Format::R_UNORM16);
    EXPECT_EQ(bytes_of(back->layers[0]), one);
    kam::image_free(back);
}

TEST_F(Stb, SixteenBitPngRoundTripsAllChannelCounts) {
    const Image_Format formats[] = {Image_Format::R_UNORM16, Image_Format::RG_UNORM16, Image_Format::RGB_UNORM16,
                                    Image_Format::RGBA_UNORM16};
    const uint8_t colour_types[] = {0, 4, 2, 6};
    for (int c = 0; c < 4; ++c) {
        const uint32_t w = 5, h = 3;
        std::vector<uint8_t> data(kam::image_layer_size(formats[c], w, h));
        for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 37 + c);
        kam::Image* image = one_layer(formats[c], w, h, data);
        std::string bytes;
        ASSERT_TRUE(write(kam::image_write_png, image, 0, &bytes));
        kam::image_free(image);
        EXPECT_EQ(uint8_t(bytes[25]), colour_types[c]);
        kam::Image* back = decode(bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->layers[0]->format, formats[c]);
        EXPECT_EQ(bytes_of(back->layers[0]), data) << "channels " << c + 1;
        kam::image_free(back);
    }
}

TEST_F(Stb, SixteenBitPngSplitsLongRows) {
    // 8200 RGBA pixels are 65600 bytes: more than one stored block per row.
    const uint32_t w = 8200, h = 2;
    std::vector<uint8_t> data(kam::image_layer_size(Image_Format::RGBA_UNORM16, w, h));
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + (i >> 9));
    kam::Image* image = one_layer(Image_Format::RGBA_UNORM16, w, h, data);
    std::string bytes;
    ASSERT_TRUE(write(kam::image_write_png, image, 0, &bytes));
    kam::image_free(image);
    kam::Image* back = decode(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(bytes_of(back->layers[0]), data);
    kam::image_free(back);
}

TEST_F(Stb, WritersTakeOnlyTheFirstLayer) {
    kam::Image* image = one_layer(Image_Format::SRGB, 3, 2, RGB_PIXELS);
    kam::image_add_layer(image, "second", Image_Format::R_UNORM8, 9, 9, {}, Image_Data_Mode::COPY);
    std::string bytes;
    ASSERT_TRUE(write(kam::image_write_bmp, image, 0, &bytes));
    kam::image_free(image);
    kam::Image* back = decode(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->layers[0]->dimensions[0], 3u);
    kam::image_free(back);
}

}  // namespace

namespace {

TEST_F(Stb, ReadsAtAnOffsetAndExactReads) {
    kio::Stream* s = mem_stream("offsets", "0123456789");
    char buf[8];
    kio::Count_Result r = kio::stream_read_at(s, buf, 8, 6);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.count, 4u);   // only four remain
    EXPECT_EQ(kio::stream_cursor(s), 0u);   // reads at an offset never move the cursor
    r = kio::stream_read_at(s, buf, 8, 10);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.count, 0u);
    EXPECT_FALSE(kio::stream_ok(s));
    // Once the stream is not ok every exact read fails at once.
    EXPECT_FALSE(kam::stream_read_exact(s, buf, 1));
    kio::stream_reset(s);
    ASSERT_TRUE(kam::stream_read_exact(s, buf, 3));
    EXPECT_EQ(std::string(buf, 3), "012");
    EXPECT_EQ(kio::stream_cursor(s), 3u);
    // A short exact read leaves the cursor where it was.
    EXPECT_FALSE(kam::stream_read_exact(s, buf, 8));
    EXPECT_EQ(kio::stream_cursor(s), 3u);
    kio::stream_close(s);
}

// The JPG bytes of RGBA pixels decode back to the image (within the codec's
// loss); sizes that do not fit the pixels give nothing.
TEST(Stb_Encode, JpgOfRgbaPixelsDecodesToThePicture) {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 16; x++)
            pixels.insert(pixels.end(), {uint8_t(y < 4 ? 240 : 10), 20, uint8_t(y < 4 ? 10 : 230), 255});
    const std::vector<uint8_t> jpg = kam::encode_jpg_rgba8(pixels, 16, 8, 90);
    ASSERT_GT(jpg.size(), 4u);
    EXPECT_EQ(jpg[0], 0xFF);
    EXPECT_EQ(jpg[1], 0xD8);
    int w = 0, h = 0, n = 0;
    uint8_t* rgb = stbi_load_from_memory(jpg.data(), int(jpg.size()), &w, &h, &n, 3);
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 8);
    EXPECT_NEAR(rgb[0], 240, 12);
    EXPECT_NEAR(rgb[(7 * 16) * 3 + 2], 230, 12);
    stbi_image_free(rgb);
    EXPECT_TRUE(kam::encode_jpg_rgba8(pixels, 16, 9, 90).empty());
    EXPECT_TRUE(kam::encode_jpg_rgba8(pixels, 0, 8, 90).empty());
}

}  // namespace
