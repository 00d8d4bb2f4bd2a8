// Layered images, their layers and the in-place conversions.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory_resource>
#include <new>

#include "base/half.h"
#include "kam/image.h"
#include "kam_fixture.h"

using kam::Image_Data_Mode;
using kam::Image_Format;

// Every allocation of the process through the global operator new, and the
// deletes that go with it: what it takes from malloc goes back to free (a
// sanitizer's own delete would call that a mismatch).
static std::atomic<int64_t> heap_allocations{0};
void* operator new(size_t bytes) {
    ++heap_allocations;
    if (void* p = std::malloc(bytes ? bytes : 1)) return p;
    throw std::bad_alloc();
}
void* operator new(size_t bytes, const std::nothrow_t&) noexcept {
    ++heap_allocations;
    return std::malloc(bytes ? bytes : 1);
}
// Kept out of line: inlined, the compiler would pair the free with the
// operator new it cannot see into, and call the two a mismatch.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

// Counts what goes through it, so tests can see who frees what.
class Counting_Resource final : public std::pmr::memory_resource {
public:
    int64_t live = 0;
    int64_t allocations = 0;
    int64_t fail_after = -1;   // allocations allowed before failing; -1 never fails

private:
    void* do_allocate(size_t bytes, size_t alignment) override {
        if (fail_after >= 0 && allocations >= fail_after) throw std::bad_alloc();
        ++allocations;
        ++live;
        return std::pmr::new_delete_resource()->allocate(bytes, alignment);
    }
    void do_deallocate(void* p, size_t bytes, size_t alignment) override {
        --live;
        std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
    }
    bool do_is_equal(const std::pmr::memory_resource& o) const noexcept override { return this == &o; }
};

std::vector<uint8_t> f32_bytes(std::initializer_list<float> values) {
    std::vector<uint8_t> out(values.size() * 4);
    size_t i = 0;
    for (float v : values) std::memcpy(out.data() + 4 * i++, &v, 4);
    return out;
}

std::vector<uint8_t> f16_bytes(std::initializer_list<float> values) {
    std::vector<uint8_t> out(values.size() * 2);
    size_t i = 0;
    for (float v : values) {
        const uint16_t h = base::half_from_float(v);
        std::memcpy(out.data() + 2 * i++, &h, 2);
    }
    return out;
}

kam::Image* new_image() { return kam::image_new("test").image; }

TEST(Image_Format, TableRowsAndSizes) {
    struct Row { Image_Format f; int channels, bits; kam::Image_Channel_Type type; };
    const Row rows[] = {
        {Image_Format::SRGB, 3, 24, kam::Image_Channel_Type::UNORM8},
        {Image_Format::RG_UNORM16, 2, 32, kam::Image_Channel_Type::UNORM16},
        {Image_Format::RGB_F16, 3, 48, kam::Image_Channel_Type::F16},
        {Image_Format::RGBA_F32, 4, 128, kam::Image_Channel_Type::F32},
        {Image_Format::R_U8, 1, 8, kam::Image_Channel_Type::U8},
        {Image_Format::RGB_U16, 3, 48, kam::Image_Channel_Type::U16},
        {Image_Format::RGBA_U32, 4, 128, kam::Image_Channel_Type::U32},
    };
    for (const Row& r : rows) {
        const kam::Image_Format_Info& info = kam::image_format_info(r.f);
        EXPECT_EQ(info.channels, r.channels);
        EXPECT_EQ(info.bits_per_pixel, r.bits);
        EXPECT_EQ(info.channel_type, r.type);
    }
    EXPECT_EQ(kam::image_layer_size(Image_Format::R_UNORM8, 3, 1), 3u);
    EXPECT_EQ(kam::image_layer_size(Image_Format::RGB_F16, 3, 1), 18u);
    EXPECT_EQ(kam::image_layer_size(Image_Format::RGBA_F32, 5, 1), 80u);
    EXPECT_EQ(static_cast<uint16_t>(Image_Format::RGBA_U32), 29);
    EXPECT_FALSE(kam::image_format_valid(30));
}

TEST(Image, LayerNamesMustBeNonEmptyAndUnique) {
    kam::Image* image = new_image();
    EXPECT_FALSE(kam::image_add_layer(image, "", Image_Format::R_UNORM8, 1, 1, {}, Image_Data_Mode::COPY).ok);
    ASSERT_TRUE(kam::image_add_layer(image, "main", Image_Format::R_UNORM8, 1, 1, {}, Image_Data_Mode::COPY).ok);
    EXPECT_FALSE(kam::image_add_layer(image, "main", Image_Format::R_UNORM8, 1, 1, {}, Image_Data_Mode::COPY).ok);
    ASSERT_EQ(image->layers.size(), 1u);
    EXPECT_TRUE(kam::image_add_layer(image, "Main", Image_Format::R_UNORM8, 1, 1, {}, Image_Data_Mode::COPY).ok);
    EXPECT_EQ(image->layers.size(), 2u);
    kam::image_free(image);
    kam::image_free(nullptr);
}

TEST(Image, DataModesCheckLengthAndOwnership) {
    Counting_Resource counting;
    kam::Image* image = kam::image_new("", &counting).image;
    std::vector<uint8_t> short_data(5), exact(6, 7);
    for (Image_Data_Mode mode : {Image_Data_Mode::COPY, Image_Data_Mode::BORROW, Image_Data_Mode::TAKE})
        EXPECT_FALSE(kam::image_add_layer(image, "x", Image_Format::RGB_UNORM8, 2, 1, short_data, mode, &counting).ok);
    EXPECT_TRUE(image->layers.empty());

    kam::Layer_Result zero = kam::image_add_layer(image, "zero", Image_Format::RGBA_F32, 0, 0, {}, Image_Data_Mode::COPY, &counting);
    ASSERT_TRUE(zero.ok);
    EXPECT_TRUE(zero.layer->data.empty());

    kam::Layer_Result filled = kam::image_add_layer(image, "filled", Image_Format::RGB_UNORM8, 2, 1, {}, Image_Data_Mode::COPY, &counting);
    ASSERT_TRUE(filled.ok);
    ASSERT_EQ(filled.layer->data.size(), 6u);
    for (uint8_t b : filled.layer->data) EXPECT_EQ(b, 0);

    kam::Layer_Result borrowed = kam::image_add_layer(image, "borrowed", Image_Format::RGB_UNORM8, 2, 1, exact, Image_Data_Mode::BORROW, &counting);
    ASSERT_TRUE(borrowed.ok);
    EXPECT_EQ(borrowed.layer->data.data(), exact.data());
    EXPECT_FALSE(borrowed.layer->owns_data);

    std::span<uint8_t> taken = kam::allocate_pixels(6, &counting);
    ASSERT_TRUE(kam::image_add_layer(image, "taken", Image_Format::RGB_UNORM8, 2, 1, taken, Image_Data_Mode::TAKE, &counting).ok);
    kam::image_free(image);
    EXPECT_EQ(counting.live, 0);   // owned bytes freed once, borrowed never
    EXPECT_EQ(exact[0], 7);
}

TEST(Image, FailedAllocationLeavesNoHalfLayer) {
    Counting_Resource counting;
    kam::Image* image = kam::image_new("", &counting).image;
    counting.fail_after = counting.allocations + 1;   // the layer record, not its pixels
    EXPECT_FALSE(kam::image_add_layer(image, "x", Image_Format::RGB_UNORM8, 2, 1, {}, Image_Data_Mode::COPY, &counting).ok);
    EXPECT_TRUE(image->layers.empty());
    counting.fail_after = -1;
    kam::image_free(image);
    EXPECT_EQ(counting.live, 0);
}

TEST(Image, MetadataKeepsFirstValue) {
    kam::Image* image = new_image();
    kam::Image_Layer* layer = kam::image_add_layer(image, "main", Image_Format::R_UNORM8, 1, 1, {}, Image_Data_Mode::COPY).layer;
    EXPECT_TRUE(kam::image_layer_add_metadata(layer, "k", "first"));
    EXPECT_FALSE(kam::image_layer_add_metadata(layer, "k", "second"));
    EXPECT_EQ(layer->metadata.at("k"), "first");
    // A rejected duplicate allocates nothing, whatever the key's length.
    const std::string long_key(200, 'x');
    EXPECT_TRUE(kam::image_layer_add_metadata(layer, long_key, "first"));
    const int64_t before = heap_allocations;
    EXPECT_FALSE(kam::image_layer_add_metadata(layer, long_key, std::string(200, 'y')));
    EXPECT_EQ(heap_allocations, before + 1);  // the test's own value string only
    EXPECT_EQ(layer->metadata.at(long_key), "first");
    kam::image_free(image);
}

TEST(Image, CloneCopiesOrBorrows) {
    kam::Image* source = new_image();
    std::vector<uint8_t> pixels = {1, 2, 3, 4};
    kam::Image_Layer* layer = kam::image_add_layer(source, "a", Image_Format::RG_UNORM8, 2, 1, pixels, Image_Data_Mode::COPY).layer;
    kam::image_layer_add_metadata(layer, "key", "value");
    kam::image_add_layer(source, "b", Image_Format::R_UNORM8, 1, 1, {}, Image_Data_Mode::COPY);

    auto* borrowed = static_cast<kam::Image*>(kam::image_clone(nullptr, source, 1));
    ASSERT_NE(borrowed, nullptr);
    EXPECT_EQ(borrowed->name, "test");
    ASSERT_EQ(borrowed->layers.size(), 2u);
    EXPECT_EQ(borrowed->layers[0]->data.data(), layer->data.data());
    EXPECT_EQ(borrowed->layers[0]->metadata.at("key"), "value");
    EXPECT_EQ(borrowed->layers[1]->name, "b");
    kam::image_free_asset(nullptr, borrowed);
    EXPECT_EQ(layer->data[3], 4);   // the source survives the borrowed clone

    auto* copied = static_cast<kam::Image*>(kam::image_clone(nullptr, source, 0));
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied->layers[0]->data.data(), layer->data.data());
    EXPECT_EQ(std::vector<uint8_t>(copied->layers[0]->data.begin(), copied->layers[0]->data.end()), pixels);
    kam::image_free(copied);
    kam::image_free(source);
}

// ---- conversions -------------------------------------------------------------------

TEST(Image_Convert, ToUnorm8Table) {
    const std::vector<uint8_t> expected = {0, 191, 255, 255, 255};
    for (bool half : {false, true}) {
        kam::Image* image = new_image();
        std::vector<uint8_t> data = half ? f16_bytes({0.0f, 0.5f, 1.0f, 2.0f, -1.0f}) : f32_bytes({0.0f, 0.5f, 1.0f, 2.0f, -1.0f});
        kam::Image_Layer* layer = kam::image_add_layer(image, "main", half ? Image_Format::R_F16 : Image_Format::R_F32, 5, 1, data, Image_Data_Mode::COPY).layer;
        kam::image_layer_add_metadata(layer, "gone", "after conversion");
        ASSERT_TRUE(kam::image_layer_to_unorm8(layer));
        EXPECT_EQ(layer->format, Image_Format::R_UNORM8);
        EXPECT_EQ(layer->name, "main");
        EXPECT_TRUE(layer->metadata.empty());
        EXPECT_EQ(std::vector<uint8_t>(layer->data.begin(), layer->data.end()), expected) << "half " << half;
        kam::image_free(image);
    }
    struct Map { Image_Format from, to; };
    for (Map m : {Map{Image_Format::RG_F32, Image_Format::RG_UNORM8}, Map{Image_Format::RGB_F16, Image_Format::RGB_UNORM8},
                  Map{Image_Format::RGBA_F32, Image_Format::RGBA_UNORM8}}) {
        kam::Image* image = new_image();
        kam::Image_Layer* layer = kam::image_add_layer(image, "main", m.from, 2, 2, {}, Image_Data_Mode::COPY).layer;
        ASSERT_TRUE(kam::image_layer_to_unorm8(layer));
        EXPECT_EQ(layer->format, m.to);
        EXPECT_EQ(layer->data.size(), 4u * kam::image_format_info(m.to).channels);
        kam::image_free(image);
    }
}

TEST(Image_Convert, ToUnorm8KeepsUnorm8AndRefusesIntegers) {
    kam::Image* image = new_image();
    std::vector<uint8_t> rgba = {1, 2, 3, 4};
    kam::Image_Layer* a = kam::image_add_layer(image, "a", Image_Format::SRGBA, 1, 1, rgba, Image_Data_Mode::COPY).layer;
    const uint8_t* before = a->data.data();
    EXPECT_TRUE(kam::image_layer_to_unorm8(a));
    EXPECT_EQ(a->data.data(), before);
    EXPECT_EQ(a->format, Image_Format::SRGBA);
    for (Image_Format f : {Image_Format::RGBA_UNORM16, Image_Format::R_U8, Image_Format::RG_U32}) {
        kam::Image_Layer* l = kam::image_add_layer(image, std::to_string(int(f)), f, 1, 1, {}, Image_Data_Mode::COPY).layer;
        EXPECT_FALSE(kam::image_layer_to_unorm8(l));
        EXPECT_EQ(l->format, f);
    }
    kam::image_free(image);
}

TEST(Image_Convert, HalfToSingleIsExact) {
    kam::Image* image = new_image();
    std::vector<uint8_t> data = f16_bytes({0.5f, -2.0f, 65504.0f});
    kam::Image_Layer* l = kam::image_add_layer(image, "main", Image_Format::RGB_F16, 1, 1, data, Image_Data_Mode::COPY).layer;
    ASSERT_TRUE(kam::image_layer_half_to_single(l));
    EXPECT_EQ(l->format, Image_Format::RGB_F32);
    float v[3];
    std::memcpy(v, l->data.data(), 12);
    EXPECT_EQ(v[0], 0.5f);
    EXPECT_EQ(v[1], -2.0f);
    EXPECT_EQ(v[2], 65504.0f);
    kam::image_free(image);
}

TEST(Image_Convert, ToGpuWidensThreeChannelLayers) {
    kam::Image* image = new_image();
    std::vector<uint8_t> u16 = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0};
    kam::image_add_layer(image, "u16", Image_Format::RGB_UNORM16, 2, 1, u16, Image_Data_Mode::COPY);
    std::vector<uint8_t> f16 = f16_bytes({0.25f, 0.5f, 0.75f});
    kam::image_add_layer(image, "f16", Image_Format::RGB_F16, 1, 1, f16, Image_Data_Mode::COPY);
    std::vector<uint8_t> u8 = {9, 8, 7};
    kam::image_add_layer(image, "u8", Image_Format::RGB_U8, 1, 1, u8, Image_Data_Mode::COPY);
    std::vector<uint8_t> srgb = {9, 8, 7};
    kam::image_add_layer(image, "srgb", Image_Format::SRGB, 1, 1, srgb, Image_Data_Mode::COPY);
    kam::Image_Layer* rgba = kam::image_add_layer(image, "rgba", Image_Format::RGBA_F32, 1, 1, {}, Image_Data_Mode::COPY).layer;
    const uint8_t* rgba_before = rgba->data.data();

    ASSERT_TRUE(kam::image_layer_to_gpu(image));
    const kam::Image_Layer* a = image->layers[0];
    EXPECT_EQ(a->format, Image_Format::RGBA_UNORM16);
    EXPECT_EQ(std::vector<uint8_t>(a->data.begin(), a->data.end()),
              (std::vector<uint8_t>{1, 0, 2, 0, 3, 0, 0xFF, 0xFF, 4, 0, 5, 0, 6, 0, 0xFF, 0xFF}));
    const kam::Image_Layer* b = image->layers[1];
    EXPECT_EQ(b->format, Image_Format::RGBA_F16);
    uint16_t alpha;
    std::memcpy(&alpha, b->data.data() + 6, 2);
    EXPECT_EQ(alpha, 0x3C00);
    EXPECT_EQ(image->layers[2]->format, Image_Format::RGBA_U8);
    EXPECT_EQ(image->layers[2]->data[3], 0);
    EXPECT_EQ(image->layers[3]->format, Image_Format::SRGBA);
    EXPECT_EQ(image->layers[3]->data[3], 255);
    EXPECT_EQ(image->layers[4]->data.data(), rgba_before);
    EXPECT_EQ(image->layers[0]->name, "u16");
    kam::image_free(image);
}

TEST(Image_Convert, CompressionOfLargeValues) {
    EXPECT_EQ(kam::transform_compress_f32(5000.0f), 5000.0f);
    EXPECT_EQ(kam::transform_compress_f32(10000.0f), 10000.0f);
    EXPECT_EQ(kam::transform_compress_f32(1000000.0f), 65440.0f);
    EXPECT_NEAR(kam::transform_compress_f32(654399.0f), 65440.0f, 1.0f);
    EXPECT_NEAR(kam::transform_compress_f32(10001.0f), 10000.0f, 1.0f);
    EXPECT_EQ(base::half_from_float(65440.0f), 0x7BFD);
}

TEST(Image_Convert, OctahedralCentreLooksStraightUp) {
    // The middle of the map is the +z pole: the top row of the source.
    const kam::Octahedral_Position p = kam::octahedral_source_position(1024, 1024, 2048, 2048, 4096, 2048);
    EXPECT_NEAR(p.y, 0.0f, 2.0f);
    // The corners are the -z pole: the bottom row.
    const kam::Octahedral_Position q = kam::octahedral_source_position(1, 1, 2048, 2048, 4096, 2048);
    EXPECT_NEAR(q.y, 2048.0f, 3.0f);
}

class Image_Transform : public kam_testing::Kam_Test {};

// A wide layer without rows (a damaged file's) is refused, not sampled.
TEST_F(Image_Transform, ALayerWithoutRowsIsRefused) {
    kam::Image* image = new_image();
    if (!kam::image_add_layer(image, "flat", Image_Format::R_UNORM8, 4097, 0, {}, Image_Data_Mode::COPY).ok)
        GTEST_SKIP() << "layers without rows are refused when added";
    EXPECT_FALSE(kam::image_layer_transform(image, &pool));
    kam::image_free(image);
}

TEST_F(Image_Transform, SizesFormatsAndMetadata) {
    kam::Image* image = new_image();
    kam::image_add_layer(image, "small", Image_Format::R_UNORM8, 2048, 2048, {}, Image_Data_Mode::COPY);
    std::vector<uint8_t> big(2049 * 1, 0);
    std::vector<uint8_t> bright(2049 * 4), dim(2049 * 4);
    for (size_t i = 0; i < 2049; ++i) {
        const float b = 1000000.0f, d = 5000.0f;
        std::memcpy(bright.data() + 4 * i, &b, 4);
        std::memcpy(dim.data() + 4 * i, &d, 4);
    }
    kam::image_add_layer(image, "bright", Image_Format::R_F32, 2049, 1, bright, Image_Data_Mode::COPY);
    kam::image_add_layer(image, "dim", Image_Format::R_F32, 2049, 1, dim, Image_Data_Mode::COPY);
    // Rows that do not fill the last tile row: 4200 / 2 = 2100.
    std::vector<uint8_t> tall(4200, 77);
    kam::image_add_layer(image, "tall", Image_Format::R_UNORM8, 1, 4200, tall, Image_Data_Mode::COPY);

    ASSERT_TRUE(kam::image_layer_transform(image, &pool));
    EXPECT_EQ(image->layers[0]->dimensions[0], 2048u);
    EXPECT_TRUE(image->layers[0]->metadata.empty());

    const kam::Image_Layer* bright_layer = image->layers[1];
    EXPECT_EQ(bright_layer->format, Image_Format::R_F16);
    EXPECT_EQ(bright_layer->dimensions[0], 2048u);
    EXPECT_EQ(bright_layer->dimensions[1], 2048u);
    EXPECT_EQ(bright_layer->metadata.at("TRANSFER"), "HDRI_F32_TO_F16");
    EXPECT_EQ(bright_layer->metadata.at("PROJECTION"), "OCTAHEDRAL");
    uint16_t h;
    std::memcpy(&h, bright_layer->data.data() + 2 * (1000 * 2048 + 700), 2);
    EXPECT_EQ(h, 0x7BFD);
    std::memcpy(&h, image->layers[2]->data.data() + 2 * (5 * 2048 + 9), 2);
    EXPECT_EQ(base::half_to_float(h), 5000.0f);

    const kam::Image_Layer* tall_layer = image->layers[3];
    EXPECT_EQ(tall_layer->format, Image_Format::R_UNORM8);
    EXPECT_EQ(tall_layer->dimensions[0], 2048u);
    EXPECT_EQ(tall_layer->dimensions[1], 2100u);
    EXPECT_EQ(tall_layer->data[2100 * 2048 - 1], 77);
    EXPECT_EQ(tall_layer->metadata.at("PROJECTION"), "OCTAHEDRAL");
    kam::image_free(image);
}

}  // namespace
