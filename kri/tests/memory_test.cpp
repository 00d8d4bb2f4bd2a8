// Pools, records, range arenas, the staging heap, shader tables, the frame
// timer and the device description, without a context or back-end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/json.h"
#include "kri/backend_gl_internal.h"
#include "kri/device.h"
#include "kri/kri.h"

namespace {

using namespace kri;

TEST(Pool, FullPoolRefusesUntilASlotIsFreedThenGivesTheLowest) {
    Pool pool;
    ASSERT_TRUE(pool_init(pool, texture_core_size + 144, 512, "2D texture"));
    EXPECT_EQ(pool.stride % 16, 0);
    std::vector<void*> slots;
    for (int i = 0; i < 512; ++i) {
        void* slot = pool_allocate(pool);
        ASSERT_NE(slot, nullptr) << i;
        slots.push_back(slot);
    }
    EXPECT_EQ(pool_allocate(pool), nullptr);
    pool_free(pool, slots[300]);
    pool_free(pool, slots[70]);
    EXPECT_EQ(pool_allocate(pool), slots[70]);
    EXPECT_EQ(pool_allocate(pool), slots[300]);
    EXPECT_EQ(pool_allocate(pool), nullptr);
    pool_fini(pool);
}

TEST(Pool, SpareBitsOfTheLastWordAreNoSlots) {
    Pool pool;
    ASSERT_TRUE(pool_init(pool, 40, 70, "odd"));
    EXPECT_EQ(pool.bit_words, 2);
    int taken = 0;
    while (pool_allocate(pool)) ++taken;
    EXPECT_EQ(taken, 70);
    pool_fini(pool);
}

TEST(Texture, SizeLimitsFormatsAndByteSizes) {
    struct Case {
        uint32_t w, h, d;
        Texture_Format format;
        bool integers;
        bool ok;
        uint64_t bytes;
    };
    const Case cases[] = {
        {16384, 16384, 1, Texture_Format::RGBA_UNORM8, false, true, 16384ull * 16384 * 4},
        {16385, 1, 1, Texture_Format::RGBA_UNORM8, false, false, 0},
        {1, 16385, 1, Texture_Format::RGBA_UNORM8, false, false, 0},
        {1, 1, 16385, Texture_Format::RGBA_UNORM8, false, false, 0},
        {4, 4, 1, Texture_Format::R_U8, false, false, 0},
        {4, 4, 1, Texture_Format::R_U8, true, true, 16},
        {4, 4, 1, Texture_Format::RGBA_U32, false, false, 0},
        {4, 4, 1, Texture_Format::D32F_S8, false, true, 128},
        {4, 4, 1, Texture_Format::D24_S8, false, true, 64},
        {3, 5, 2, Texture_Format::RGBA_F32, false, true, 3 * 5 * 2 * 16},
        {3, 1, 1, Texture_Format::R_UNORM8, false, true, 3},
        {2, 2, 1, Texture_Format::RG_F16, false, true, 16},
    };
    Context ctx;
    for (const Case& c : cases) {
        Texture_Record texture{};
        const uint32_t size[3] = {c.w, c.h, c.d};
        EXPECT_EQ(texture_init(texture, ctx, size, c.format, c.integers), c.ok) << c.w << "x" << c.h << "x" << c.d;
        if (!c.ok) continue;
        EXPECT_EQ(texture.levels[0].bytes, c.bytes);
        EXPECT_EQ(texture.total_size, c.bytes);
        EXPECT_EQ(texture.level_count, 1);
        EXPECT_EQ(texture.type, 1);
        EXPECT_EQ(texture.header.used.load(), 0);
    }
}

TEST(Target, DepthAttachmentStaysLast) {
    Context ctx;
    Texture_Record depth{}, color{}, wide{};
    const uint32_t a[3] = {64, 32, 1}, b[3] = {16, 80, 1}, c[3] = {100, 10, 1};
    ASSERT_TRUE(texture_init(depth, ctx, a, Texture_Format::D32F, false));
    ASSERT_TRUE(texture_init(color, ctx, b, Texture_Format::RGBA_UNORM8, false));
    ASSERT_TRUE(texture_init(wide, ctx, c, Texture_Format::RGBA_F16, false));
    const Attachment attachments[] = {{&depth}, {&color}, {&wide}};
    Target_Record target{};
    target_init(target, ctx, attachments, 3);
    ASSERT_EQ(target.attachment_count, 3);
    EXPECT_EQ(target.attachments[0].texture, &color);
    EXPECT_EQ(target.attachments[1].texture, &wide);
    EXPECT_EQ(target.attachments[2].texture, &depth);
    EXPECT_EQ(target.size[0], 100u);
    EXPECT_EQ(target.size[1], 80u);
}

struct Span {
    uint64_t offset, length;
    bool free;
};

std::vector<Span> spans(const Range_Arena& arena) {
    std::vector<Span> out;
    for (int64_t i = 0; i < arena.ranges.length; ++i)
        out.push_back({arena.ranges[i].offset, arena.ranges[i].length, arena.ranges[i].free != 0});
    return out;
}

bool operator==(const Span& a, const Span& b) {
    return a.offset == b.offset && a.length == b.length && a.free == b.free;
}

TEST(Arena, FirstFitSplitsAndMerges) {
    Range_Arena arena;
    arena.size = 1000;
    uint64_t a = 9, b = 9, c = 9;
    ASSERT_TRUE(arena_allocate(arena, 100, KRI_CALLER, a));
    ASSERT_TRUE(arena_allocate(arena, 200, KRI_CALLER, b));
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 100u);
    arena_free(arena, 0);
    arena_free(arena, 100);
    EXPECT_EQ(spans(arena), (std::vector<Span>{{0, 300, true}}));
    ASSERT_TRUE(arena_allocate(arena, 250, KRI_CALLER, c));
    EXPECT_EQ(c, 0u);
    EXPECT_EQ(spans(arena), (std::vector<Span>{{0, 250, false}, {250, 50, true}}));
    // A free range in the middle merges with both neighbours.
    uint64_t d = 0, e = 0;
    ASSERT_TRUE(arena_allocate(arena, 50, KRI_CALLER, d));  // fills the gap exactly
    EXPECT_EQ(d, 250u);
    ASSERT_TRUE(arena_allocate(arena, 10, KRI_CALLER, e));
    EXPECT_EQ(e, 300u);
    arena_free(arena, 0);
    arena_free(arena, 300);
    arena_free(arena, 250);
    EXPECT_EQ(spans(arena), (std::vector<Span>{{0, 310, true}}));
    arena_fini(arena);
}

TEST(Arena, ExactEndFitsOneByteMoreDoesNot) {
    Range_Arena arena;
    arena.size = 1000;
    uint64_t a = 0, b = 0;
    ASSERT_TRUE(arena_allocate(arena, 600, KRI_CALLER, a));
    EXPECT_FALSE(arena_allocate(arena, 401, KRI_CALLER, b));
    EXPECT_EQ(b, 0u);
    EXPECT_EQ(spans(arena).size(), 1u);
    ASSERT_TRUE(arena_allocate(arena, 400, KRI_CALLER, b));
    EXPECT_EQ(b, 600u);
    arena_fini(arena);
}

TEST(Arena, FreeOfAnOffsetInsideARangeDoesNothing) {
    Range_Arena arena;
    arena.size = 1000;
    uint64_t a = 0;
    ASSERT_TRUE(arena_allocate(arena, 100, KRI_CALLER, a));
    arena_free(arena, 50);
    EXPECT_EQ(spans(arena), (std::vector<Span>{{0, 100, false}}));
    arena_fini(arena);
}

TEST(Arena, TooSmallFreeLastRangeGrowsInPlace) {
    Range_Arena arena;
    arena.size = 1000;
    uint64_t a = 0, b = 0, c = 0;
    ASSERT_TRUE(arena_allocate(arena, 100, KRI_CALLER, a));
    ASSERT_TRUE(arena_allocate(arena, 50, KRI_CALLER, b));
    arena_free(arena, 100);
    ASSERT_TRUE(arena_allocate(arena, 300, KRI_CALLER, c));
    EXPECT_EQ(c, 100u);
    EXPECT_EQ(spans(arena), (std::vector<Span>{{0, 100, false}, {100, 300, false}}));
    arena_fini(arena);
}

TEST(Staging, NewChunkGrowsByHalvesAndMovesTheAverage) {
    Staging_Heap heap;
    ASSERT_TRUE(staging_heap_init(heap, 33554432));
    EXPECT_DOUBLE_EQ(heap.average, 33554432.0);
    Staging_Chunk* chunk = nullptr;
    uint64_t offset = 1;
    ASSERT_TRUE(staging_heap_allocate(heap, 50000000, chunk, offset));
    EXPECT_NE(chunk, heap.oldest);
    EXPECT_EQ(chunk, heap.newest);
    EXPECT_EQ(chunk->memory_length, 50331648u);
    EXPECT_EQ(offset, 0u);
    EXPECT_DOUBLE_EQ(heap.average, 33554432.0 * 0.9 + 50331648.0 * 0.1);
    // The chunk is in use: a collection keeps it; freed, it goes, but the oldest stays.
    staging_heap_gc(heap, false);
    EXPECT_EQ(heap.newest, chunk);
    arena_free(chunk->arena, 0);
    staging_heap_gc(heap, false);
    EXPECT_EQ(heap.newest, heap.oldest);
    ASSERT_NE(heap.oldest, nullptr);
    staging_heap_gc(heap, true);
    EXPECT_EQ(heap.oldest, nullptr);
    EXPECT_EQ(heap.newest, nullptr);
}

TEST(Staging, ARangeEndingAtTheChunkEndGoesElsewhere) {
    Staging_Heap heap;
    ASSERT_TRUE(staging_heap_init(heap, 1048576));
    Staging_Chunk* first = nullptr;
    Staging_Chunk* second = nullptr;
    uint64_t a = 0, b = 0;
    ASSERT_TRUE(staging_heap_allocate(heap, 1000, first, a));
    ASSERT_TRUE(staging_heap_allocate(heap, 1048576 - 1000, second, b));
    EXPECT_EQ(first, heap.oldest);
    EXPECT_NE(second, first);
    // The first chunk took the range back when it refused it.
    EXPECT_EQ(arena_used(first->arena), 1000u);
    staging_heap_gc(heap, true);
    EXPECT_EQ(heap.oldest, first);  // both still hold ranges
    arena_free(first->arena, a);
    arena_free(second->arena, b);
    staging_heap_gc(heap, true);
    EXPECT_EQ(heap.oldest, nullptr);
}

TEST(Shader, SixteenInputsFitASeventeenthFails) {
    Shader_Table inputs{};
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(
            shader_table_put(inputs, "in_" + std::to_string(i), shader_inout(Shader_InOut_Kind::VEC4, (uint64_t)i)));
    EXPECT_FALSE(shader_table_put(inputs, "in_16", Shader_InOut{}));
    for (int i = 0; i < 16; ++i) {
        const Shader_InOut* v = shader_table_find(inputs, "in_" + std::to_string(i));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->index, (uint64_t)i);
    }
    Shader shader{};
    EXPECT_TRUE(shader_init(shader, Shader_Kind::VERTEX, "void main() {}", &inputs, nullptr, nullptr));
    EXPECT_EQ(shader.inputs.count, 16);
    EXPECT_EQ(std::string(shader.source), "void main() {}");
    shader_fini(shader);
    shader_table_fini(inputs);
}

TEST(Shader, CollidingKeysProbeOnAndWrapAfterSlotFifteen) {
    // Keys whose home slot is 15.
    std::vector<std::string> at15;
    for (int i = 0; at15.size() < 3; ++i) {
        std::string key = "k" + std::to_string(i);
        if (shader_table_home(key) == 15) at15.push_back(key);
    }
    Shader_Table table{};
    for (const std::string& key : at15) ASSERT_TRUE(shader_table_put(table, key, Shader_InOut{}));
    EXPECT_EQ(table.bits, (1u << 15) | (1u << 0) | (1u << 1));
    EXPECT_STREQ(table.keys[15], at15[0].c_str());
    EXPECT_STREQ(table.keys[0], at15[1].c_str());
    EXPECT_STREQ(table.keys[1], at15[2].c_str());
    EXPECT_NE(shader_table_find(table, at15[2]), nullptr);
    shader_table_fini(table);
}

// A clock the test moves by hand.
uint64_t fake_now = 0;
std::vector<uint64_t> fake_sleeps;
uint64_t fake_counter() { return fake_now; }
void fake_sleep(uint64_t ms) {
    fake_sleeps.push_back(ms);
    fake_now += ms * 1000000;
}

TEST(Frame_Timer, PacingHoldsTheTenthFrameUntilItsDeadline) {
    fake_now = 5000000000ull;
    fake_sleeps.clear();
    Frame_Timer timer;
    timer.counter = fake_counter;
    timer.sleep_ms = fake_sleep;
    frame_timer_init(timer);
    timer.pacing_target = 16666666.7f;
    const uint64_t start = timer.window_start;
    for (int frame = 1; frame <= 10; ++frame) {
        fake_now += 1000000;  // each frame's work takes 1 ms
        frame_timer_update(timer);
        EXPECT_GE(timer.previous_end, start + (uint64_t)(16666666.7f * frame) - 1000000) << frame;
    }
    EXPECT_GE(timer.previous_end + 1000000, start + 166666667ull);
    EXPECT_EQ(fake_sleeps.size(), 10u);
    EXPECT_EQ(timer.total_frames, 10u);
    frame_timer_fini(timer);
}

TEST(Frame_Timer, WithoutPacingNeverSleepsAndKeepsFiveSeconds) {
    fake_now = 1000000000ull;
    fake_sleeps.clear();
    Frame_Timer timer;
    timer.counter = fake_counter;
    timer.sleep_ms = fake_sleep;
    frame_timer_init(timer);
    for (int frame = 0; frame < 600; ++frame) {  // ten seconds at 60 frames a second
        fake_now += 16666667;
        frame_timer_update(timer);
        const double t = (double)fake_now / 1e9;
        EXPECT_GE(timer.by_time[0].time, t - 5.0 - 0.0167) << frame;
    }
    EXPECT_TRUE(fake_sleeps.empty());
    EXPECT_NEAR((double)timer.by_time.length, 300.0, 2.0);
    EXPECT_EQ(timer.by_time.length, timer.by_duration.length);
    for (int64_t i = 1; i < timer.by_duration.length; ++i)
        EXPECT_LE(timer.by_duration[i - 1].duration, timer.by_duration[i].duration);
    EXPECT_EQ(timer.last_frames, 60u);
    EXPECT_NEAR(timer.average_ms, 16.67, 0.01);
    frame_timer_fini(timer);
}

TEST(Device, ClassAndPlatformFromTheModelList) {
    const char* list = R"([
        // a comment, unquoted keys and a trailing comma
        { model: "GeForce GT 1010", arch: "Pascal", capability: 6.1, platform: "desktop" },
        { model: "Radeon Pro W6800", arch: "RDNA 2", cus: 60, platform: "workstation" },
        { model: "Radeon RX 6800M", arch: "RDNA 2", cus: 40, platform: "mobile" },
        { model: "Radeon Laptop", arch: "RDNA 2", cus: 40, platform: "desktop" },
    ])";
    struct Case {
        Device_Vendor vendor;
        const char* model;
        bool no_battery;
        Device_Class device_class;
        Device_Platform platform;
    };
    const Case cases[] = {
        {Device_Vendor::NVIDIA, "GeForce GT 1010", true, Device_Class::DISCRETE, Device_Platform::DESKTOP},
        {Device_Vendor::NVIDIA, "GeForce GT 1010", false, Device_Class::DISCRETE, Device_Platform::UNKNOWN},
        {Device_Vendor::AMD, "Radeon Pro W6800", true, Device_Class::DISCRETE, Device_Platform::WORKSTATION},
        {Device_Vendor::AMD, "Radeon RX 6800M", false, Device_Class::INTEGRATED, Device_Platform::MOBILE},
        {Device_Vendor::AMD, "Radeon Laptop", false, Device_Class::UNKNOWN, Device_Platform::UNKNOWN},
        {Device_Vendor::AMD, "Radeon Pro W680", true, Device_Class::UNKNOWN, Device_Platform::UNKNOWN},
        {Device_Vendor::INTEL, "Radeon Pro W6800", true, Device_Class::INTEGRATED, Device_Platform::WORKSTATION},
        {Device_Vendor::UNKNOWN, "GeForce GT 1010", true, Device_Class::UNKNOWN, Device_Platform::UNKNOWN},
    };
    for (const Case& c : cases) {
        Device device;
        device.vendor = c.vendor;
        device.model = c.model;
        ASSERT_TRUE(device_complete(device, c.no_battery, list)) << c.model;
        EXPECT_EQ(device.device_class, c.device_class) << c.model;
        EXPECT_EQ(device.platform, c.platform) << c.model << " " << c.no_battery;
    }
}

TEST(Device, MalformedModelListsFail) {
    const char* lists[] = {
        "[{model: 'x', platform: 'desktop'", "{}", "[1]", "[{model: 'x'}]", "[{platform: 'desktop'}]",
        "[{model: 1, platform: 'desktop'}]"};
    for (const char* list : lists) {
        Device device;
        device.vendor = Device_Vendor::AMD;
        device.model = "x";
        EXPECT_FALSE(device_complete(device, true, list)) << list;
    }
    // Without a model nothing is read.
    Device device;
    device.vendor = Device_Vendor::AMD;
    EXPECT_TRUE(device_complete(device, true, "not json"));
}

TEST(Device, BuiltInListsParseAndDriverText) {
    for (Device_Vendor vendor :
         {Device_Vendor::NVIDIA, Device_Vendor::AMD, Device_Vendor::INTEL, Device_Vendor::APPLE}) {
        Device device;
        device.vendor = vendor;
        device.model = "no such GPU";
        EXPECT_TRUE(device_complete(device, true, gpu_model_list(vendor))) << vendor_name(vendor);
    }
    EXPECT_EQ(gpu_model_list(Device_Vendor::INTEL), "[]");
    Device nvidia;
    nvidia.vendor = Device_Vendor::NVIDIA;
    nvidia.model = "GeForce GT 1010";
    ASSERT_TRUE(device_complete(nvidia, true, gpu_model_list(Device_Vendor::NVIDIA)));
    EXPECT_EQ(nvidia.platform, Device_Platform::DESKTOP);
    Device d;
    EXPECT_EQ(driver_text(d), "");
    d.has_driver = true;
    d.driver.digits[0] = 551;
    d.driver.digits[1] = 86;
    d.driver.length = 2;
    EXPECT_EQ(driver_text(d), "551.86");
}

// The built-in lists hold every model row, each model once per platform,
// and a renderer string the driver reports finds its row through the model
// text the back-end makes of it: on a machine with a battery the mobile row,
// without one the desktop, workstation or server row.
TEST(Device, BuiltInListsHoldEveryModelAndRendererStringsFindTheirRow) {
    const std::pair<Device_Vendor, size_t> counts[] = {{Device_Vendor::NVIDIA, 178}, {Device_Vendor::AMD, 114}};
    for (const auto& [vendor, count] : counts) {
        const base::json::Parse_Result list = base::json::parse(gpu_model_list(vendor), base::json::Dialect::Json5);
        ASSERT_TRUE(list.ok) << vendor_name(vendor);
        EXPECT_EQ(list.value.array.size(), count) << vendor_name(vendor);
        std::vector<std::string> seen;
        for (const base::json::Value& row : list.value.array) {
            const std::string* model = row.find_string("model");
            const std::string* platform = row.find_string("platform");
            ASSERT_TRUE(model && platform) << vendor_name(vendor);
            EXPECT_NE(*platform, "") << *model;
            const std::string key = *model + " / " + *platform;
            EXPECT_EQ(std::count(seen.begin(), seen.end(), key), 0) << key;
            seen.push_back(key);
        }
    }
    const struct {
        Device_Vendor vendor;
        const char* renderer;
        bool no_battery;
        Device_Platform platform;
        Device_Class device_class;
    } cases[] = {
        {Device_Vendor::NVIDIA, "NVIDIA GeForce RTX 3060 Laptop GPU/PCIe/SSE2", false, Device_Platform::MOBILE,
         Device_Class::DISCRETE},
        {Device_Vendor::NVIDIA, "NVIDIA GeForce RTX 3060/PCIe/SSE2", true, Device_Platform::DESKTOP,
         Device_Class::DISCRETE},
        {Device_Vendor::NVIDIA, "NVIDIA GeForce GTX 1080 with Max-Q Design/PCIe/SSE2", false, Device_Platform::MOBILE,
         Device_Class::DISCRETE},
        {Device_Vendor::NVIDIA, "NVIDIA GeForce RTX 4070 Super/PCIe/SSE2", true, Device_Platform::DESKTOP,
         Device_Class::DISCRETE},
        {Device_Vendor::NVIDIA, "NVIDIA GeForce RTX 4070 Super/PCIe/SSE2", false, Device_Platform::UNKNOWN,
         Device_Class::DISCRETE},
        {Device_Vendor::NVIDIA, "NVIDIA RTX A4000/PCIe/SSE2", true, Device_Platform::WORKSTATION,
         Device_Class::DISCRETE},
        {Device_Vendor::NVIDIA, "NVIDIA RTX A4000 Laptop GPU/PCIe/SSE2", false, Device_Platform::MOBILE_WORKSTATION,
         Device_Class::DISCRETE},
        {Device_Vendor::NVIDIA, "Tesla T4/PCIe/SSE2", true, Device_Platform::SERVER, Device_Class::DISCRETE},
        {Device_Vendor::NVIDIA, "NVIDIA GeForce GT 1010/PCIe/SSE2", true, Device_Platform::DESKTOP,
         Device_Class::DISCRETE},
        {Device_Vendor::AMD, "AMD Radeon(TM) Graphics", false, Device_Platform::MOBILE, Device_Class::INTEGRATED},
        {Device_Vendor::AMD, "AMD Radeon(TM) Graphics", true, Device_Platform::DESKTOP, Device_Class::UNKNOWN},
        {Device_Vendor::AMD, "AMD Radeon(TM) RX580 Series", true, Device_Platform::DESKTOP, Device_Class::UNKNOWN},
        {Device_Vendor::AMD, "AMD Radeon RX 7900 XTX (navi31, LLVM 15.0.7, DRM 3.54, 6.5.0)", true,
         Device_Platform::DESKTOP, Device_Class::UNKNOWN},
        {Device_Vendor::AMD, "AMD Radeon Pro W7800", true, Device_Platform::WORKSTATION, Device_Class::DISCRETE},
        {Device_Vendor::AMD, "AMD Radeon RX 6800M", false, Device_Platform::MOBILE, Device_Class::INTEGRATED},
        {Device_Vendor::AMD, "AMD Radeon Instinct MI250X", true, Device_Platform::SERVER, Device_Class::DISCRETE},
    };
    for (const auto& c : cases) {
        Device device;
        device.vendor = c.vendor;
        device.model = parse_model(c.vendor, c.renderer);
        ASSERT_TRUE(device_complete(device, c.no_battery, gpu_model_list(c.vendor))) << c.renderer;
        EXPECT_EQ(device.platform, c.platform) << c.renderer << " (" << device.model << ") " << c.no_battery;
        EXPECT_EQ(device.device_class, c.device_class) << c.renderer << " " << c.no_battery;
    }
}

}  // namespace
