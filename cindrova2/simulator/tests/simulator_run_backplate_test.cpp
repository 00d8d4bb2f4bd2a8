// Backplates through the real virtual file system and asset context: image
// files in a temporary folder (and in a memory mount whose reads wait on a
// gate), decoded on the asset context's workers.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/gl/gl.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/simulator/render_backplate.h"
#include "cindrova2/simulator/simulator_run_parts.h"
#include "cindrova2/simulator/simulator_run_render.h"
#include "kam/context.h"
#include "kam/image.h"
#include "kam/image_stb.h"
#include "kio/kind.h"
#include "kio/kio.h"
#include "kam/tests/kam_fixture.h"
#include "kts/kts.h"
#include "test_support.h"
#include "testing/gl_checks/gl_checks.h"

using namespace cindrova_simulator;
using PT = Program_Type;
using TN = Texture_Name;
using IF = Internal_Texture_Format;
using AM = Texture_Addressing_Mode;

namespace {

// Reads of the "slow" mount wait until this gate (when set) opens.
std::atomic<kam_testing::Gate*> slow_gate{nullptr};

uint64_t slow_read_at(kio::Mount* mount, kio::File* file, void* data, uint64_t size, uint64_t offset) {
    if (kam_testing::Gate* gate = slow_gate.load()) gate->wait();
    return kio::mem_operations.read_at(mount, file, data, size, offset);
}

const char* slow_name() { return "slow"; }

// The memory kind whose reads wait on the gate.
const kio::Mount_Operations slow_operations = [] {
    kio::Mount_Operations ops = kio::mem_operations;
    ops.name = slow_name;
    ops.read_at = slow_read_at;
    return ops;
}();

// The file system and asset context of the application, over memory.
class Asset_Services {
public:
    Asset_Services() : root_(kio_testing::make_temp_folder()) {
        sim_test::Log_Capture quiet;
        ok_ = !root_.empty() && kts::init(pool_, 2);
        kio::Init_Options options;
        options.flags = kio::Init_Flag::MEM_MOUNT;
        options.kts_ctx = &pool_;
        ok_ = ok_ && kio::init(&files_, options);
        kio::Mount_Request request;
        request.flags = kio::File_Flag::READ | kio::File_Flag::WRITE;
        ok_ = ok_ && kio::mount(&files_, "slow", kio::Mount_Flag::READ | kio::Mount_Flag::WRITE, &slow_operations,
                                request)
                         .ok;
        ok_ = ok_ && kam::init(&assets_, &pool_, &files_);
    }
    ~Asset_Services() {
        kam::fini(&assets_);
        kio::fini(&files_);
        kts::fini(pool_);
        std::error_code ec;
        if (!root_.empty()) std::filesystem::remove_all(root_, ec);
    }
    // A path in the temporary folder (a plain path: the host file system).
    std::string host(const std::string& name) const { return root_ + "/" + name; }
    bool ok() const { return ok_; }
    kio::Context* files() { return &files_; }
    kam::Context* assets() { return &assets_; }

    // Writes an image of one layer as a PNG file.
    bool write_png(const std::string& path, kam::Image_Format format, uint32_t w, uint32_t h,
                   std::vector<uint8_t> pixels) {
        kam::Image_Result image = kam::image_new("plate");
        if (!image.ok) return false;
        bool ok = kam::image_add_layer(image.image, "rgba", format, w, h, pixels, kam::Image_Data_Mode::COPY).ok;
        kio::Stream_Result s = kio::open_path(&files_, path, kio::File_Flag::WRITE | kio::File_Flag::CREATE);
        ok = ok && s.ok && kam::image_write_png(&assets_, s.stream, image.image, 0);
        if (s.ok) kio::stream_close(s.stream);
        kam::image_free(image.image);
        return ok;
    }
    bool write_bytes(const std::string& path, std::string_view bytes) {
        kio::Stream_Result s = kio::open_path(&files_, path, kio::File_Flag::WRITE | kio::File_Flag::CREATE);
        if (!s.ok) return false;
        bool ok = kio::stream_write_at(s.stream, bytes.data(), bytes.size(), 0).ok;
        kio::stream_close(s.stream);
        return ok;
    }
    bool remove(const std::string& path) { return kio::remove(&files_, path); }

private:
    kts::Context pool_;
    kio::Context files_;
    kam::Context assets_;
    std::string root_;
    bool ok_ = false;
};

// 2 × 2 RGBA, top row first: red, green / blue, white; opaque.
const std::vector<uint8_t> quad = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};

}  // namespace

TEST(BackplateNames, SequenceFrameNames) {
    struct Case {
        const char* path;
        int64_t frame;
        const char* expected;
    };
    const Case cases[] = {
        {"smoke_0010.png", 2, "smoke_0012.png"}, {"0005.png", 2, "0007.png"},   {"img_99.png", 1, "img_100.png"},
        {"plate.png", 5, "plate.png"},           {"noext", 3, ""},               {"dir.v2/plate", 1, "dir.v2/plate"},
        {".png", 1, ".png"},                     {"a1.b2.exr", 9, "a1.b11.exr"}, {"home://seq/f7.png", 0, "home://seq/f7.png"},
        {"x99999999999999999999.png", 1, "x09223372036854775807.png"},
    };
    for (const Case& c : cases) EXPECT_EQ(image_sequence_frame_name(c.path, c.frame), c.expected) << c.path;
}

TEST(BackplateNames, FrameCountProbesTheMounts) {
    Asset_Services services;
    ASSERT_TRUE(services.ok());
    for (const char* name : {"smoke_0010.png", "smoke_0011.png", "smoke_0012.png", "smoke_0013.png",
                             "smoke_0015.png", "plate.png"})
        ASSERT_TRUE(services.write_bytes(services.host(name), "x"));
    ASSERT_TRUE(services.write_bytes("mem://plate", "x"));
    kio::Context* files = services.files();
    const std::pair<std::string, int64_t> cases[] = {
        {services.host("smoke_0010.png"), 4},
        {services.host("smoke_0012.png"), 2},
        {services.host("plate.png"), 1},            // no number: the second probe repeats the name
        {services.host("missing_01.png"), 0},
        {"/no/such/folder/plate", 0},               // no '.'
        {"mem://missing.png", 1},                   // paths with a scheme are not probed
        {"https://example.org/plate_01.png", 1},
    };
    for (const auto& [path, count] : cases) EXPECT_EQ(image_sequence_frame_count(files, path), count) << path;
    EXPECT_EQ(image_sequence_frame_count(nullptr, services.host("plate.png")), 0);
}

TEST(BackplateNames, ScaleTextureFormatsAndConversions) {
    float s[2];
    backplate_scale(2.0f, 1.0f, s);
    EXPECT_EQ(s[0], 1.0f);
    EXPECT_EQ(s[1], 2.0f);
    backplate_scale(1.0f, 2.0f, s);
    EXPECT_EQ(s[0], 2.0f);
    EXPECT_EQ(s[1], 1.0f);

    using F = kam::Image_Format;
    const std::pair<F, IF> table[] = {
        {F::SRGBA, IF::RGBA8},   {F::R_UNORM8, IF::R8},  {F::RG_UNORM8, IF::RG8},   {F::RGBA_UNORM8, IF::RGBA8},
        {F::R_F16, IF::R16F},    {F::RG_F16, IF::RG16F}, {F::RGBA_F16, IF::RGBA16F}, {F::R_F32, IF::R32F},
        {F::RG_F32, IF::RG32F},  {F::RGBA_F32, IF::RGBA32F}, {F::SRGB, IF::Invalid}, {F::RGB_UNORM8, IF::Invalid},
        {F::RGB_F32, IF::Invalid}, {F::RGBA_UNORM16, IF::Invalid}, {F::R_U8, IF::Invalid}, {F::RGBA_U32, IF::Invalid},
    };
    for (auto [f, i] : table) EXPECT_EQ(backplate_texture_format(f), i) << int(f);

    // Formats without a texture format become four float channels; the
    // layer itself is left alone.
    struct Case {
        F format;
        std::vector<uint8_t> bytes;   // one pixel
        std::array<float, 4> expected;
    };
    const Case cases[] = {
        {F::RGB_UNORM8, {255, 0, 51}, {1, 0, 0.2f, 1}},
        {F::SRGB, {0, 255, 0}, {0, 1, 0, 1}},
        {F::RGB_UNORM16, {0xFF, 0xFF, 0, 0, 0xFF, 0x7F}, {1, 0, 32767.0f / 65535.0f, 1}},
        {F::R_U8, {51}, {0.2f, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        kam::Image_Layer layer;
        ASSERT_TRUE(kam::image_layer_init(&layer, "rgba", c.format, 1, 1, std::span<uint8_t>(const_cast<uint8_t*>(c.bytes.data()), c.bytes.size()),
                                          kam::Image_Data_Mode::BORROW));
        std::vector<float> converted;
        Backplate_Pixels px;
        ASSERT_TRUE(backplate_pixels(layer, converted, &px)) << int(c.format);
        EXPECT_EQ(px.internal, IF::RGBA32F);
        ASSERT_EQ(converted.size(), 4u);
        for (int i = 0; i < 4; i++) EXPECT_NEAR(converted[size_t(i)], c.expected[size_t(i)], 1e-6) << int(c.format);
        EXPECT_EQ(layer.format, c.format);
        kam::image_layer_fini(&layer);
    }
    // Too few bytes for the size: refused.
    kam::Image_Layer short_layer;
    std::vector<uint8_t> four = {1, 2, 3, 4};
    ASSERT_TRUE(kam::image_layer_init(&short_layer, "rgba", F::RGBA_UNORM8, 1, 1, four, kam::Image_Data_Mode::BORROW));
    short_layer.data = std::span<uint8_t>(four.data(), 2);
    std::vector<float> converted;
    Backplate_Pixels px;
    EXPECT_FALSE(backplate_pixels(short_layer, converted, &px));
    kam::image_layer_fini(&short_layer);
}

namespace {

constexpr int W = 32, H = 32;

// What both backplate fixtures hold: the services, a context, a target, and
// the gate of the slow mount.
class Backplate_Test : public ::testing::Test {
protected:
    ~Backplate_Test() override {
        // The gate is open (TearDown); reads from now on do not wait.
        slow_gate = nullptr;
    }
    // Holds the reads of the slow mount until open_gate().
    void close_gate() {
        gate_ = std::make_unique<kam_testing::Gate>();
        slow_gate = gate_.get();
    }
    void open_gate() {
        if (gate_) gate_->release();
    }
    std::string host(const std::string& name) const { return services_.host(name); }
    std::array<float, 4> pixel_of(const Texture_Swap_Chain& c, int x, int y) {
        gl::glFinish();
        std::vector<float> out = sim_test::read_texture_floats(GL_TEXTURE_2D, GLuint(get_texture_chain_handle(c, 0)),
                                                               GL_RGBA, size_t(c.w) * c.h * 4);
        const float* p = &out[size_t((y * int(c.w) + x) * 4)];
        return {p[0], p[1], p[2], p[3]};
    }

    std::unique_ptr<kam_testing::Gate> gate_;
    Asset_Services services_;
    sim_test::Source_Table sources_;
    std::unique_ptr<Context> ctx_;
    Texture_Swap_Chain target_;
};

class Backplates : public Backplate_Test {
protected:
    void SetUp() override {
        if (!sim_test::have_gl()) GTEST_SKIP() << "no OpenGL context";
        ASSERT_TRUE(services_.ok());
        sources_.add_builtin().install();
        ctx_ = sim_test::make_context();
        ctx_->kio_ctx = services_.files();
        ctx_->kam_ctx = services_.assets();
        ctx_->programs[size_t(PT::Render_Backplate)] = program_table()[size_t(PT::Render_Backplate)];
        init_programs(*ctx_, false);
        target_ = make_texture_chain(TN::Render_Final, IF::RGBA32F, W, H, 0, true, AM::Clamp, false, 2);
        plate() = make_texture_chain(TN::Backplate_Texture, IF::RGBA8, 4, 4, 0, true, AM::Clamp, false, 1);
        Simulation_Context& sim = ctx_->sim_ctx;
        sim.render_size[0] = W;
        sim.render_size[1] = H;
        sim.cam_aspect = 1.0f;
        sim.viewport_aspect = 1.0f;
        sim.backplate.active = true;
        sim.backplate.filename = host("plate.png");
        ASSERT_TRUE(services_.write_png(host("plate.png"), kam::Image_Format::RGBA_UNORM8, 2, 2, quad));
        clear_target(0, 0, 0, 0);
    }
    void TearDown() override {
        if (!ctx_) return;
        open_gate();
        backplate_cancel_read(*ctx_);
        gl::glUseProgram(0);
        delete_texture_chain(target_);
        delete_texture_chain(plate());
        fini_programs(*ctx_);
    }
    Texture_Swap_Chain& plate() { return ctx_->textures[size_t(TN::Backplate_Texture)]; }
    void clear_target(float r, float g, float b, float a) {
        const float c[4] = {r, g, b, a};
        gl::glClearTexImage(GLuint(get_texture_chain_handle(target_, 0)), 0, GL_RGBA, GL_FLOAT, c);
    }
    std::array<float, 4> pixel(int x, int y) { return pixel_of(target_, x, y); }
    // Renders until the background read has arrived (at most a few seconds).
    bool render_when_loaded() {
        for (int i = 0; i < 100; i++)
            if (backplate_render(*ctx_, target_, 50)) return true;
        return false;
    }
};

}  // namespace

TEST_F(Backplates, FillsTheBackgroundAndReadsOnlyOnANewName) {
    ASSERT_TRUE(render_when_loaded());
    EXPECT_EQ(ctx_->sim_ctx.backplate.last_filepath, host("plate.png"));
    EXPECT_EQ(ctx_->backplate_read.request, nullptr);
    EXPECT_EQ(plate().w, 2u);
    // Row 0 of the target is its bottom: the image's bottom row.
    EXPECT_EQ(pixel(2, 2), (std::array<float, 4>{0, 0, 1, 1}));
    EXPECT_EQ(pixel(W - 3, 2), (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(pixel(2, H - 3), (std::array<float, 4>{1, 0, 0, 1}));
    EXPECT_EQ(pixel(W - 3, H - 3), (std::array<float, 4>{0, 1, 0, 1}));

    // The same name again: drawn from the texture without a read (the file
    // is gone by now).
    ASSERT_TRUE(services_.remove(host("plate.png")));
    clear_target(0, 0, 0, 0);
    EXPECT_TRUE(backplate_render(*ctx_, target_));
    EXPECT_EQ(ctx_->backplate_read.request, nullptr);
    EXPECT_EQ(pixel(2, 2), (std::array<float, 4>{0, 0, 1, 1}));
}

// The export's targets are half floats: the pass stores into such a target
// in its own format (an image declared with another format than the unit's
// leaves what it stores undefined), with the same picture.
TEST_F(Backplates, StoresIntoTheExportsHalfFloatTargetInItsOwnFormat) {
    gl_checks::Checks checks;
    ASSERT_TRUE(checks.install());
    // Built again under the checks, which read the programs' texts.
    fini_programs(*ctx_);
    ctx_->programs[size_t(PT::Render_Backplate)] = program_table()[size_t(PT::Render_Backplate)];
    init_programs(*ctx_, false);
    Texture_Swap_Chain half = make_texture_chain(TN::Render_Final, IF::RGBA16F, W, H, 0, true, AM::Clamp, false, 2);
    const float clear[4] = {0, 0, 0, 0};
    gl::glClearTexImage(GLuint(get_texture_chain_handle(half, 0)), 0, GL_RGBA, GL_FLOAT, clear);
    bool drawn = false;
    for (int i = 0; i < 100 && !drawn; i++) drawn = backplate_render(*ctx_, half, 50);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(checks.report(), "");
    EXPECT_EQ(pixel_of(half, 2, 2), (std::array<float, 4>{0, 0, 1, 1}));
    EXPECT_EQ(pixel_of(half, W - 3, H - 3), (std::array<float, 4>{0, 1, 0, 1}));
    checks.uninstall();
    delete_texture_chain(half);
}

TEST_F(Backplates, CompositesUnderTheImageByBlendMode) {
    std::vector<uint8_t> img;
    for (int i = 0; i < 4; i++) img.insert(img.end(), {200, 100, 0, 128});   // alpha 128/255
    ASSERT_TRUE(services_.write_png(host("half.png"), kam::Image_Format::RGBA_UNORM8, 2, 2, img));
    ctx_->sim_ctx.backplate.filename = host("half.png");
    const float a = 128.0f / 255.0f;
    for (Blend_Mode mode : {Blend_Mode::Premultiplied_Alpha, Blend_Mode::Straight_Alpha}) {
        SCOPED_TRACE(int(mode));
        ctx_->sim_ctx.backplate.blend_mode = mode;
        // Front: a quarter-covered premultiplied pixel.
        clear_target(0.25f, 0.0f, 0.0f, 0.25f);
        ASSERT_TRUE(render_when_loaded());
        const float k = mode == Blend_Mode::Straight_Alpha ? a : 1.0f;
        std::array<float, 4> p = pixel(10, 10);
        EXPECT_NEAR(p[0], 0.25f + 0.75f * (200.0f / 255.0f) * k, 1e-4);
        EXPECT_NEAR(p[1], 0.75f * (100.0f / 255.0f) * k, 1e-4);
        EXPECT_NEAR(p[3], 0.25f + 0.75f * a, 1e-4);
    }
    // An opaque front hides the backplate.
    clear_target(0.5f, 0.5f, 0.5f, 1.0f);
    ASSERT_TRUE(backplate_render(*ctx_, target_));
    EXPECT_EQ(pixel(5, 5), (std::array<float, 4>{0.5f, 0.5f, 0.5f, 1.0f}));
}

TEST_F(Backplates, WideImageCoversTheFrameCroppingItsSides) {
    // 4 × 1: red, green, blue, white columns; aspect 4 in a square frame:
    // only the two middle columns show, green left and blue right.
    ASSERT_TRUE(services_.write_png(host("wide.png"), kam::Image_Format::RGBA_UNORM8, 4, 1, quad));
    ctx_->sim_ctx.backplate.filename = host("wide.png");
    ASSERT_TRUE(render_when_loaded());
    std::array<float, 4> left = pixel(1, 16), right = pixel(W - 2, 16);
    EXPECT_EQ(left[0], 0.0f);
    EXPECT_GT(left[1], 0.9f);
    EXPECT_EQ(right[0], 0.0f);
    EXPECT_GT(right[2], 0.9f);
}

TEST_F(Backplates, ThreeChannelAndSixteenBitImagesAreConverted) {
    struct Case {
        const char* path;
        kam::Image_Format format;
        std::vector<uint8_t> pixel;
        std::array<float, 4> expected;
    };
    const Case cases[] = {
        {"rgb8.png", kam::Image_Format::RGB_UNORM8, {255, 0, 51}, {1, 0, 0.2f, 1}},
        {"rgb16.png", kam::Image_Format::RGB_UNORM16, {0xFF, 0xFF, 0, 0, 0xFF, 0x7F}, {1, 0, 32767.0f / 65535.0f, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(services_.write_png(host(c.path), c.format, 1, 1, c.pixel));
        ctx_->sim_ctx.backplate.filename = host(c.path);
        clear_target(0, 0, 0, 0);
        ASSERT_TRUE(render_when_loaded());
        std::array<float, 4> p = pixel(7, 7);
        for (int i = 0; i < 4; i++) EXPECT_NEAR(p[size_t(i)], c.expected[size_t(i)], 2e-3) << i;
    }
    EXPECT_EQ(plate().internal, IF::RGBA32F);   // the 16-bit image
}

TEST_F(Backplates, MissingOrUndecodableFilesDrawNothingAndAreReadAgain) {
    ASSERT_TRUE(services_.write_bytes(host("broken.png"), "not an image"));
    for (const std::string& path : {host("missing.png"), host("broken.png"), std::string("mem://missing.png")}) {
        SCOPED_TRACE(path);
        ctx_->sim_ctx.backplate.filename = path;
        for (int i = 0; i < 2; i++) {
            EXPECT_FALSE(backplate_render(*ctx_, target_, 5000));
            EXPECT_TRUE(ctx_->sim_ctx.backplate.last_filepath.empty());
            EXPECT_EQ(ctx_->backplate_read.request, nullptr);   // ended, so the next call reads again
        }
        EXPECT_EQ(pixel(3, 3), (std::array<float, 4>{0, 0, 0, 0}));
    }
    // The file appears: the next call shows it.
    ctx_->sim_ctx.backplate.filename = host("missing.png");
    ASSERT_TRUE(services_.write_png(host("missing.png"), kam::Image_Format::RGBA_UNORM8, 2, 2, quad));
    EXPECT_TRUE(render_when_loaded());
}

TEST_F(Backplates, SlowReadsDrawNothingUntilTheImageArrives) {
    ASSERT_TRUE(services_.write_png("slow://plate.png", kam::Image_Format::RGBA_UNORM8, 2, 2, quad));
    ctx_->sim_ctx.backplate.filename = "slow://plate.png";
    close_gate();
    // The viewport does not wait: nothing drawn, the read stays under way.
    for (int i = 0; i < 3; i++) {
        EXPECT_FALSE(backplate_render(*ctx_, target_));
        EXPECT_NE(ctx_->backplate_read.request, nullptr) << ctx_->backplate_read.error;
        EXPECT_EQ(ctx_->backplate_read.name, "slow://plate.png");
    }
    EXPECT_EQ(pixel(2, 2), (std::array<float, 4>{0, 0, 0, 0}));
    open_gate();
    ASSERT_TRUE(render_when_loaded());
    EXPECT_EQ(pixel(2, 2), (std::array<float, 4>{0, 0, 1, 1}));
    EXPECT_EQ(ctx_->sim_ctx.backplate.last_filepath, "slow://plate.png");
}

TEST_F(Backplates, ReadsPastTheTimeLimitAreGivenUp) {
    ASSERT_TRUE(services_.write_png("slow://plate.png", kam::Image_Format::RGBA_UNORM8, 2, 2, quad));
    ctx_->sim_ctx.backplate.filename = "slow://plate.png";
    ctx_->backplate_read.time_limit_ms = 50;
    close_gate();
    sim_test::Log_Capture log;
    // A waiting caller waits no longer than the limit, then the read is dropped.
    EXPECT_FALSE(backplate_render(*ctx_, target_, 60000));
    EXPECT_EQ(ctx_->backplate_read.request, nullptr);
    EXPECT_TRUE(log.contains(base::Log_Level::Warning,
                             "Backplate \"slow://plate.png\" was not read within 50 ms; trying again"));
    EXPECT_TRUE(ctx_->sim_ctx.backplate.last_filepath.empty());
    open_gate();
    ctx_->backplate_read.time_limit_ms = 10000;
    EXPECT_TRUE(render_when_loaded());
}

TEST_F(Backplates, SequencesClampTheFrameToTheExistingFiles) {
    Backplate& bp = ctx_->sim_ctx.backplate;
    bp.animated = true;
    bp.filename = host("smoke_0010.png");
    for (int i = 10; i <= 13; i++) {
        // Frame i is a uniform grey of level i.
        std::vector<uint8_t> grey(16, uint8_t(i * 10));
        for (int k = 3; k < 16; k += 4) grey[size_t(k)] = 255;
        ASSERT_TRUE(services_.write_png(host("smoke_00" + std::to_string(i) + ".png"),
                                        kam::Image_Format::RGBA_UNORM8, 2, 2, grey));
    }
    const std::pair<int64_t, int> cases[] = {{9, 13}, {-3, 10}, {2, 12}};
    for (auto [frame, shown] : cases) {
        SCOPED_TRACE(frame);
        bp.current_frame = frame;
        clear_target(0, 0, 0, 0);
        ASSERT_TRUE(render_when_loaded());
        EXPECT_EQ(bp.last_filepath, host("smoke_00" + std::to_string(shown) + ".png"));
        EXPECT_NEAR(pixel(5, 5)[0], float(shown * 10) / 255.0f, 1e-6);
    }
    // A still image marked animated counts one frame and stays itself.
    bp.filename = host("plate.png");
    bp.current_frame = 4;
    ASSERT_TRUE(render_when_loaded());
    EXPECT_EQ(bp.last_filepath, host("plate.png"));
}

// ---- The viewport layer of an export ------------------------------------------

namespace {

// An empty volume under a uniform sky, rendered as the viewport layer of an
// export or through the capture preview.
class Export_Backplates : public Backplate_Test {
protected:
    void SetUp() override {
        if (!sim_test::have_gl()) GTEST_SKIP() << "no OpenGL context";
        ASSERT_TRUE(services_.ok());
        sources_.add_builtin().install();
        ctx_ = sim_test::make_render_context(sim_test::export_image_programs(), 16, W, H);
        ctx_->kio_ctx = services_.files();
        ctx_->kam_ctx = services_.assets();
        Simulation_Context& sim = ctx_->sim_ctx;
        sim.cam_aspect = 1.0f;
        sim.viewport_aspect = 1.0f;
        sim.capture_data.volume_rendered = true;
        Shading_Context& sh = ctx_->shading_ctx;
        sh.has_shading = true;
        sh.has_skybox = true;
        sh.skybox_data.background_style = Background_Style::Uniform_Color;
        sim_test::set3(sh.skybox_data.background_color, 0.25f, 0.5f, 0.75f);
        sh.skybox_data.background_intensity = 100;
        target_ = make_texture_chain(TN::External, IF::RGBA32F, W, H, 0, true, AM::Clamp, false, 3);
        sim.backplate.active = true;
        sim.backplate.filename = host("plate.png");
    }
    void TearDown() override {
        if (!ctx_) return;
        open_gate();
        backplate_cancel_read(*ctx_);
        delete_texture_chain(target_);
        sim_test::release_render_context(*ctx_);
    }
    bool render_viewport_layer() {
        const int64_t size[2] = {W, H};
        const float image_size[2] = {float(W), float(H)}, offset[2] = {0.5f, 0.5f}, black[3] = {0, 0, 0};
        return render_image(*ctx_, target_, Capture_Type::Render_Viewport, Blend_Mode::Premultiplied_Alpha, black,
                            false, Emissive_Alpha_Mode::None, size, image_size, offset);
    }
    std::array<float, 4> pixel(const Texture_Swap_Chain& c, int x, int y) { return pixel_of(c, x, y); }
};

}  // namespace

TEST_F(Export_Backplates, AMissingFileShowsTheSkyAndAnImageReplacesIt) {
    // No file: the sky is drawn, no backplate.
    ASSERT_TRUE(render_viewport_layer());
    const std::array<float, 4> sky = pixel(target_, 2, 2);
    EXPECT_EQ(sky[3], 1.0f);
    EXPECT_GT(sky[2], sky[0]);   // bluish
    // The file exists: no sky; the image is waited for and composited, exactly.
    ASSERT_TRUE(services_.write_png(host("plate.png"), kam::Image_Format::RGBA_UNORM8, 2, 2, quad));
    ASSERT_TRUE(render_viewport_layer());
    EXPECT_EQ(pixel(target_, 2, 2), (std::array<float, 4>{0, 0, 1, 1}));
    EXPECT_EQ(pixel(target_, W - 3, H - 3), (std::array<float, 4>{0, 1, 0, 1}));
}

TEST_F(Export_Backplates, AReadPastItsTimeLimitFailsTheExportImage) {
    ASSERT_TRUE(services_.write_png("slow://plate.png", kam::Image_Format::RGBA_UNORM8, 2, 2, quad));
    ctx_->sim_ctx.backplate.filename = "slow://plate.png";
    ctx_->backplate_read.time_limit_ms = 50;
    close_gate();
    sim_test::Log_Capture log;
    EXPECT_FALSE(render_viewport_layer());
    EXPECT_TRUE(log.contains(base::Log_Level::Warning,
                             "Backplate \"slow://plate.png\" could not be shown; the image is left unfinished"));
    // The capture preview does not wait: its image is made without the
    // backplate until the read has arrived. It reads a second file: a memory
    // file opens once at a time, and the abandoned read above may still hold
    // the first one open in its worker.
    ASSERT_TRUE(services_.write_png("slow://plate2.png", kam::Image_Format::RGBA_UNORM8, 2, 2, quad));
    ctx_->sim_ctx.backplate.filename = "slow://plate2.png";
    ctx_->backplate_read.time_limit_ms = 10000;
    ctx_->sim_ctx.capture_data.capture_type = Capture_Type::Render_Viewport;
    render_preview(*ctx_);
    EXPECT_NE(ctx_->backplate_read.request, nullptr) << ctx_->backplate_read.error;
    const Texture_Swap_Chain& preview = ctx_->textures[size_t(TN::Render_Final)];
    EXPECT_EQ(pixel(preview, 2, 2)[3], 0.0f);   // no sky either: the backplate replaces it
    open_gate();
    // The image is read on a worker: up to half a minute on a loaded machine.
    for (int i = 0; i < 3000 && ctx_->sim_ctx.backplate.last_filepath.empty(); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        render_preview(*ctx_);
    }
    EXPECT_NEAR(pixel(preview, 2, 2)[2], 1.0f, 1e-3);
}
