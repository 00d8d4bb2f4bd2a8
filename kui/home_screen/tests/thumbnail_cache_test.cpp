// The thumbnail cache that the home screen's cards draw from: cached and
// uncached thumbnails, project previews read on the worker pool, at most two
// textures a frame, and eviction of the oldest cached ones.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "kam/context.h"
#include "kam/format_raw.h"
#include "kam/image.h"
#include "kam/image_stb.h"
#include "kam/tests/kam_fixture.h"
#include "kio/kio.h"
#include "kui/kui.h"
#include "kui/renderer/backend.h"
#include "kui/thumbnail/thumbnail_cache.h"

namespace {

namespace kt = kui_thumbnail;

std::atomic<int> textures_made{0};
std::atomic<int> textures_freed{0};
uint8_t texture_placeholder;

kui_renderer::Backend counting_backend() {
    kui_renderer::Backend b = kui_renderer::backend_null;
    b.texture_create = [](void*, const kui_renderer::Image&, kui_renderer::Texture_Filter, kui_renderer::Texture_Wrap,
                          std::string_view, base::Source_Location) {
        ++textures_made;
        return kui_renderer::Texture_Created{reinterpret_cast<kui_renderer::Texture*>(&texture_placeholder), true};
    };
    b.texture_destroy = [](void*, kui_renderer::Texture*) { ++textures_freed; };
    return b;
}

std::vector<uint8_t> png_bytes;  // what the fake project files hold as preview
std::atomic<int> previews_read{0};
std::atomic<bool> hold_previews{false};

void read_preview(kio::Context*, std::string_view path, kt::Preview* preview) {
    while (hold_previews.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ++previews_read;
    if (path.find("without") != std::string_view::npos) return;
    preview->image = png_bytes;
    preview->frame_count = 4;
    preview->frame_rate = 12;
    preview->columns = 2;
    preview->rows = 2;
    preview->flags = 1;
}

struct Thumbnails : ::testing::Test, kam_testing::Memory_Assets {
    kui_renderer::Backend backend = counting_backend();
    std::unique_ptr<kui::Context> ui = std::make_unique<kui::Context>();
    kt::Context cache;
    void SetUp() override {
        ASSERT_TRUE(start_assets());
        ui->kts_ctx = &pool;
        ui->kio_ctx = &files;
        ui->kam_ctx = &assets;
        ui->renderer.backend = &backend;
        kt::init(&cache, &files, ui.get(), read_preview);
        textures_made = textures_freed = previews_read = 0;
        hold_previews = false;
        png_bytes = png(2, 2);
    }
    void TearDown() override {
        hold_previews = false;
        kt::fini(&cache);
        stop_assets();
    }
    std::vector<uint8_t> png(uint32_t w, uint32_t h) {
        kam::Image_Result image = kam::image_new("picture");
        std::vector<uint8_t> pixels(size_t(w) * h * 4, 200);
        kam::image_add_layer(image.image, "rgba", kam::Image_Format::RGBA_UNORM8, w, h, pixels,
                             kam::Image_Data_Mode::COPY);
        const std::string path = "mem:///picture.png";
        kio::Stream_Result s = kio::open_path(&files, path, kio::File_Flag::WRITE | kio::File_Flag::CREATE);
        kam::image_write_png(&assets, s.stream, image.image, 0);
        kio::stream_close(s.stream);
        kam::image_free(image.image);
        kio::Bytes_Result back = kio::read_entire_file(&files, path);
        kio::remove(&files, path);
        return std::vector<uint8_t>(back.data.begin(), back.data.end());
    }
    std::string image_file(const std::string& name) {
        const std::string path = "mem:///" + name;
        kio::Stream_Result s = kio::open_path(&files, path, kio::File_Flag::WRITE | kio::File_Flag::CREATE);
        kio::stream_write(s.stream, png_bytes.data(), png_bytes.size());
        kio::stream_close(s.stream);
        return path;
    }
    // Updates like frames until the thumbnail is Ready or Failed.
    void settle(kt::Thumbnail* t) {
        for (int i = 0; i < 4000 && !(t->flags & (kt::Thumbnail_Flag::Ready | kt::Thumbnail_Flag::Failed)); ++i) {
            kt::update(&cache);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

TEST_F(Thumbnails, CachedFilesAnswerNullUntilReadyThenTheSameThumbnail) {
    const std::string path = image_file("a.png");
    kt::Thumbnail* first = kt::file(&cache, path, true);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->flags & kt::Thumbnail_Flag::Ready);
    EXPECT_EQ(kt::file(&cache, path, true), nullptr);  // still loading
    settle(first);
    ASSERT_TRUE(first->flags & kt::Thumbnail_Flag::Ready);
    EXPECT_EQ(first->picture.width, 2);
    EXPECT_EQ(kt::file(&cache, path, true), first);
    EXPECT_EQ(cache.thumbnails.size(), 1u);
    // Uncached: a thumbnail of its own, untouched by the cache's.
    kt::Thumbnail* own = kt::file(&cache, path, false);
    EXPECT_NE(own, first);
    kt::dispose(own);
    EXPECT_EQ(kt::file(&cache, path, true), first);
}

// Caller-given bytes: an encoded image is probed, bare pixels are read as
// RAW with the given shape; neither is cached, and the bytes may go once
// the call returns.
TEST_F(Thumbnails, CustomThumbnailsOfEncodedImagesAndOfBarePixels) {
    std::vector<uint8_t> encoded = png(3, 2);
    kt::Thumbnail* image = kt::load_thumbnail_custom(&cache, encoded);
    std::vector<uint8_t> pixels(5 * 4 * 4, 90);
    kam::RAW_Options raw;
    raw.w = 5;
    raw.h = 4;
    raw.format = kam::Image_Format::RGBA_UNORM8;
    kt::Thumbnail* bare = kt::load_thumbnail_custom(&cache, pixels, &raw);
    encoded.assign(encoded.size(), 0);
    pixels.assign(pixels.size(), 0);
    const struct {
        kt::Thumbnail* t;
        int32_t w, h;
    } cases[] = {{image, 3, 2}, {bare, 5, 4}};
    for (const auto& c : cases) {
        ASSERT_NE(c.t, nullptr);
        EXPECT_EQ(c.t->kind, kt::Thumbnail_Kind::Custom);
        EXPECT_FALSE(c.t->flags & kt::Thumbnail_Flag::Cached);
        settle(c.t);
        ASSERT_TRUE(c.t->flags & kt::Thumbnail_Flag::Ready) << c.w;
        EXPECT_EQ(c.t->picture.width, c.w);
        EXPECT_EQ(c.t->picture.height, c.h);
    }
    EXPECT_TRUE(cache.cache.empty());
    kt::dispose(image);
    kt::dispose(bare);
    EXPECT_TRUE(cache.thumbnails.empty());
    // Without an asset context nothing is read: the thumbnail fails.
    kam::Context* assets_of_ui = ui->kam_ctx;
    ui->kam_ctx = nullptr;
    kt::Thumbnail* unread = kt::load_thumbnail_custom(&cache, png_bytes);
    EXPECT_EQ(unread->request, nullptr);
    kt::update(&cache);
    EXPECT_TRUE(unread->flags & kt::Thumbnail_Flag::Failed);
    ui->kam_ctx = assets_of_ui;
    kt::dispose(unread);
}

TEST_F(Thumbnails, AtMostTwoTexturesAFrame) {
    std::vector<kt::Thumbnail*> all;
    for (int i = 0; i < 5; ++i) all.push_back(kt::file(&cache, image_file("f" + std::to_string(i) + ".png"), true));
    for (kt::Thumbnail* t : all)
        for (int i = 0; i < 4000 && kam::poll(t->request) == kam::Status::PENDING; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int counts[] = {2, 4, 5, 5};
    for (int expected : counts) {
        kt::update(&cache);
        EXPECT_EQ(textures_made.load(), expected);
    }
}

TEST_F(Thumbnails, ProjectPreviewsAreReadOnThePoolWithTheirGrid) {
    kt::Thumbnail* t = kt::project(&cache, "/projects/fire.cindr");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(kt::project(&cache, "/projects/fire.cindr"), nullptr);
    settle(t);
    ASSERT_TRUE(t->flags & kt::Thumbnail_Flag::Ready);
    EXPECT_EQ(t->picture.columns, 2);
    EXPECT_EQ(t->picture.rows, 2);
    EXPECT_EQ(t->picture.frame_count, 4);
    EXPECT_TRUE(t->flags & kt::Thumbnail_Flag::User_Set);
    EXPECT_EQ(previews_read.load(), 1);
    // A project without a preview fails and is never drawn.
    kt::Thumbnail* none = kt::project(&cache, "/projects/without_preview.cindr");
    settle(none);
    EXPECT_TRUE(none->flags & kt::Thumbnail_Flag::Failed);
    EXPECT_FALSE(none->flags & kt::Thumbnail_Flag::Ready);
}

TEST_F(Thumbnails, DisposingWaitsForARunningPreviewJob) {
    hold_previews = true;
    kt::Thumbnail* t = kt::project(&cache, "/projects/slow.cindr");
    std::thread release([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        hold_previews = false;
    });
    kt::clear(&cache);  // returns only after the job has stored its preview
    EXPECT_EQ(previews_read.load(), 1);
    EXPECT_TRUE(cache.thumbnails.empty());
    release.join();
    (void)t;
}

TEST_F(Thumbnails, TheCacheKeepsTheNewest95) {
    kt::Thumbnail* uncached = kt::file(&cache, "mem:///missing.png", false);
    std::vector<kt::Thumbnail*> cached;
    for (int i = 0; i < 100; ++i)
        cached.push_back(kt::file(&cache, "mem:///missing" + std::to_string(i) + ".png", true));
    kt::update(&cache);
    EXPECT_EQ(cache.cache.size(), kt::max_cached);
    EXPECT_EQ(cache.cache.count("mem:///missing4.png"), 0u);
    EXPECT_EQ(cache.cache.count("mem:///missing5.png"), 1u);
    EXPECT_EQ(cache.thumbnails.size(), kt::max_cached + 1);  // the uncached one is never evicted
    EXPECT_EQ(cache.thumbnails.front().get(), uncached);
    kt::dispose(uncached);
}

}  // namespace
