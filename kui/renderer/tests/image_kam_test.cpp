// Textures from image files held in memory: the first layer's format decides
// the channel kind, and formats the interface does not draw give 0 x 0.
#include <gtest/gtest.h>

#include <vector>

#include "kam/context.h"
#include "kam/image.h"
#include "kam/image_stb.h"
#include "kam/tests/kam_fixture.h"
#include "kio/kio.h"
#include "kts/kts.h"
#include "kui/renderer/renderer.h"

namespace {

using kui_renderer::Channel_Kind;

// A back-end that keeps what it was asked to upload.
struct Upload {
    int32_t width = -1, height = -1;
    Channel_Kind channels = Channel_Kind::NONE;
    std::vector<uint8_t> bytes;
    std::string label;
    int count = 0;
};
Upload last_upload;
uint8_t texture_placeholder;

kui_renderer::Backend recording_backend() {
    kui_renderer::Backend b = kui_renderer::backend_null;
    b.texture_create = [](void*, const kui_renderer::Image& image, kui_renderer::Texture_Filter,
                          kui_renderer::Texture_Wrap, std::string_view label, base::Source_Location) {
        last_upload.width = image.width;
        last_upload.height = image.height;
        last_upload.channels = image.channels;
        last_upload.bytes.assign(image.data.begin(), image.data.end());
        last_upload.label = std::string(label);
        ++last_upload.count;
        return kui_renderer::Texture_Created{reinterpret_cast<kui_renderer::Texture*>(&texture_placeholder), true};
    };
    return b;
}

struct Kam_Image : ::testing::Test, kam_testing::Memory_Assets {
    kui_renderer::Backend backend = recording_backend();
    kui_renderer::Renderer renderer;
    void SetUp() override {
        ASSERT_TRUE(start_assets());
        renderer.kam_ctx = &assets;
        renderer.backend = &backend;
        last_upload = {};
    }
    void TearDown() override { stop_assets(); }
    // A PNG file of one layer, encoded by the asset writer.
    std::vector<uint8_t> png(kam::Image_Format format, uint32_t w, uint32_t h, std::vector<uint8_t> pixels) {
        kam::Image_Result image = kam::image_new("picture");
        EXPECT_TRUE(image.ok);
        EXPECT_TRUE(kam::image_add_layer(image.image, "rgba", format, w, h, pixels, kam::Image_Data_Mode::COPY).ok);
        const std::string path = "mem:///picture.png";
        kio::Stream_Result s = kio::open_path(&files, path, kio::File_Flag::WRITE | kio::File_Flag::CREATE);
        EXPECT_TRUE(s.ok);
        EXPECT_TRUE(kam::image_write_png(&assets, s.stream, image.image, 0));
        kio::stream_close(s.stream);
        kam::image_free(image.image);
        kio::Bytes_Result back = kio::read_entire_file(&files, path);
        EXPECT_TRUE(back.ok);
        kio::remove(&files, path);
        return std::vector<uint8_t>(back.data.begin(), back.data.end());
    }
};

TEST_F(Kam_Image, AnRgbaPictureIsUploadedWithItsPixels) {
    const std::vector<uint8_t> pixels = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90,
                                         100, 110, 120};
    const std::vector<uint8_t> file = png(kam::Image_Format::RGBA_UNORM8, 3, 2, pixels);
    kui_renderer::Texture* t = kui_renderer::create_image_from_kam_image_layer(&renderer, file, "About", CINDROVA_HERE);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(last_upload.count, 1);
    EXPECT_EQ(last_upload.width, 3);
    EXPECT_EQ(last_upload.height, 2);
    EXPECT_EQ(last_upload.channels, Channel_Kind::RGBA);
    EXPECT_EQ(last_upload.bytes, pixels);
    EXPECT_EQ(last_upload.label, "About");
}

TEST_F(Kam_Image, UndrawnFormatsAndBadFilesGiveAnEmptyTexture) {
    const std::vector<uint8_t> rgb = png(kam::Image_Format::RGB_UNORM8, 2, 2, std::vector<uint8_t>(12, 7));
    EXPECT_NE(kui_renderer::create_image_from_kam_image_layer(&renderer, rgb, "rgb", CINDROVA_HERE), nullptr);
    EXPECT_EQ(last_upload.width, 0);
    EXPECT_EQ(last_upload.channels, Channel_Kind::NONE);
    EXPECT_TRUE(last_upload.bytes.empty());
    // Read widened (as a thumbnail's JPG is), the same file draws with an opaque alpha.
    EXPECT_NE(kui_renderer::create_image_from_kam_image_layer(
                  &renderer, rgb, "rgb", CINDROVA_HERE, base::context_allocator(), nullptr, kam::Read_Flag::TO_GPU),
              nullptr);
    EXPECT_EQ(last_upload.width, 2);
    EXPECT_EQ(last_upload.channels, Channel_Kind::RGBA);
    EXPECT_EQ(last_upload.bytes, (std::vector<uint8_t>{7, 7, 7, 255, 7, 7, 7, 255, 7, 7, 7, 255, 7, 7, 7, 255}));
    const std::vector<uint8_t> junk = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    kui_renderer::create_image_from_kam_image_layer(&renderer, junk, "junk", CINDROVA_HERE);
    EXPECT_EQ(last_upload.count, 3);
    EXPECT_EQ(last_upload.width, 0);
    renderer.kam_ctx = nullptr;
    EXPECT_EQ(kui_renderer::create_image_from_kam_image_layer(&renderer, junk, "none", CINDROVA_HERE), nullptr);
}

TEST(Kam_Image_Formats, ChannelKinds) {
    struct Case {
        kam::Image_Format format;
        Channel_Kind kind;
    } cases[] = {{kam::Image_Format::SRGB, Channel_Kind::NONE},        {kam::Image_Format::SRGBA, Channel_Kind::RGBA},
                 {kam::Image_Format::R_UNORM8, Channel_Kind::R},        {kam::Image_Format::RG_UNORM8, Channel_Kind::RG},
                 {kam::Image_Format::RGB_UNORM8, Channel_Kind::NONE},   {kam::Image_Format::RGBA_UNORM8, Channel_Kind::RGBA},
                 {kam::Image_Format::R_UNORM16, Channel_Kind::NONE},    {kam::Image_Format::R_F16, Channel_Kind::RF16},
                 {kam::Image_Format::RG_F16, Channel_Kind::RGF16},      {kam::Image_Format::RGB_F16, Channel_Kind::NONE},
                 {kam::Image_Format::RGBA_F16, Channel_Kind::RGBAF16}};
    for (const Case& c : cases)
        EXPECT_EQ(kui_renderer::channel_kind_of_image_format(uint16_t(c.format)), c.kind) << int(c.format);
}

}  // namespace
