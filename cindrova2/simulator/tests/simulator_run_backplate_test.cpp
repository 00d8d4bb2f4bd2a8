#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "base/gl/gl.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/simulator/render_backplate.h"
#include "test_support.h"

using namespace cindrova_simulator;
using PT = Program_Type;
using TN = Texture_Name;
using IF = Internal_Texture_Format;
using AM = Texture_Addressing_Mode;

namespace {

// A file system and an image reader held in memory: the services the
// application installs, with counters.
struct Fake_Files {
    std::set<std::string> files;
    int probes = 0;
    std::vector<std::string> reads;
    Backplate_Read_Status status = Backplate_Read_Status::Completed;
    Backplate_Image image;
    int released = 0;

    static bool exists(void* user, kio::Context*, std::string_view path) {
        auto* f = static_cast<Fake_Files*>(user);
        f->probes++;
        return f->files.contains(std::string(path));
    }
    static Backplate_Read_Status read(void* user, kam::Context*, std::string_view path, Backplate_Image* image,
                                      void** request) {
        auto* f = static_cast<Fake_Files*>(user);
        f->reads.emplace_back(path);
        *request = f;
        if (f->status == Backplate_Read_Status::Completed) *image = f->image;
        return f->status;
    }
    static void release(void* user, void* request) {
        if (request) static_cast<Fake_Files*>(user)->released++;
    }
    void install() { set_backplate_services({this, exists, read, release}); }
};

class Services_Guard {
public:
    Services_Guard() : saved_(backplate_services()) {}
    ~Services_Guard() { set_backplate_services(saved_); }

private:
    Backplate_Services saved_;
};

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

TEST(BackplateNames, FrameCountProbesConsecutiveFrames) {
    Services_Guard guard;
    Fake_Files fs;
    fs.files = {"smoke_0010.png", "smoke_0011.png", "smoke_0012.png", "smoke_0013.png", "smoke_0015.png", "plate.png"};
    fs.install();
    EXPECT_EQ(image_sequence_frame_count(nullptr, "smoke_0010.png"), 4);
    EXPECT_EQ(image_sequence_frame_count(nullptr, "smoke_0012.png"), 2);
    EXPECT_EQ(image_sequence_frame_count(nullptr, "plate.png"), 1);
    EXPECT_EQ(image_sequence_frame_count(nullptr, "missing_01.png"), 0);
    EXPECT_EQ(image_sequence_frame_count(nullptr, "noext"), 0);
    fs.probes = 0;
    EXPECT_EQ(image_sequence_frame_count(nullptr, "https://example.org/plate_01.png"), 1);
    EXPECT_EQ(fs.probes, 0);
    // Without services no file exists.
    set_backplate_services({});
    EXPECT_EQ(image_sequence_frame_count(nullptr, "plate.png"), 0);
}

TEST(BackplateNames, ScaleAndTextureFormats) {
    float s[2];
    backplate_scale(2.0f, 1.0f, s);
    EXPECT_EQ(s[0], 1.0f);
    EXPECT_EQ(s[1], 2.0f);
    backplate_scale(1.0f, 2.0f, s);
    EXPECT_EQ(s[0], 2.0f);
    EXPECT_EQ(s[1], 1.0f);

    using F = Backplate_Pixel_Format;
    const std::pair<F, IF> table[] = {
        {F::SRGBA, IF::RGBA8},   {F::R_UNORM8, IF::R8},  {F::RG_UNORM8, IF::RG8},   {F::RGBA_UNORM8, IF::RGBA8},
        {F::R_F16, IF::R16F},    {F::RG_F16, IF::RG16F}, {F::RGBA_F16, IF::RGBA16F}, {F::R_F32, IF::R32F},
        {F::RG_F32, IF::RG32F},  {F::RGBA_F32, IF::RGBA32F}, {F::SRGB, IF::Invalid}, {F::RGB_UNORM8, IF::Invalid},
        {F::RGB_F32, IF::Invalid}, {F::RGBA_UNORM16, IF::Invalid}, {F::Integer, IF::Invalid},
    };
    for (auto [f, i] : table) EXPECT_EQ(backplate_texture_format(f), i) << int(f);
}

namespace {

constexpr int W = 32, H = 32;

class Backplates : public ::testing::Test {
protected:
    void SetUp() override {
        if (!sim_test::have_gl()) GTEST_SKIP() << "no OpenGL context";
        sources_.add_builtin().install();
        ctx_ = sim_test::make_context();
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
        sim.backplate.filename = "plate.png";
        fs_.files = {"plate.png"};
        fs_.install();
        // 2 × 2, top row first: red, green / blue, white; opaque.
        pixels_ = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
        fs_.image = {Backplate_Pixel_Format::RGBA_UNORM8, 2, 2, pixels_.data()};
        clear_target(0, 0, 0, 0);
    }
    void TearDown() override {
        if (!ctx_) return;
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
    std::array<float, 4> pixel(int x, int y) {
        gl::glFinish();
        std::vector<float> out(W * H * 4);
        gl::glGetTextureImage(GLuint(get_texture_chain_handle(target_, 0)), 0, GL_RGBA, GL_FLOAT,
                              GLsizei(out.size() * 4), out.data());
        const float* p = &out[size_t((y * W + x) * 4)];
        return {p[0], p[1], p[2], p[3]};
    }

    Services_Guard guard_;
    Fake_Files fs_;
    std::vector<uint8_t> pixels_;
    sim_test::Source_Table sources_;
    std::unique_ptr<Context> ctx_;
    Texture_Swap_Chain target_;
};

}  // namespace

TEST_F(Backplates, FillsTheBackgroundAndReadsOnlyOnANewName) {
    const auto& program = std::get<Program_Compute>(ctx_->programs[size_t(PT::Render_Backplate)]);
    ASSERT_NE(program.handle, 0u);
    EXPECT_EQ(program.local_size[0], sim_test::expected_local_size(PT::Render_Backplate)[0]);
    EXPECT_EQ(program.local_size[1], sim_test::expected_local_size(PT::Render_Backplate)[1]);
    backplate_render(*ctx_, target_);
    ASSERT_EQ(fs_.reads, std::vector<std::string>{"plate.png"});
    EXPECT_EQ(fs_.released, 1);
    EXPECT_EQ(ctx_->sim_ctx.backplate.last_filepath, "plate.png");
    EXPECT_EQ(plate().w, 2u);
    // Row 0 of the target is its bottom: the image's bottom row.
    EXPECT_EQ(pixel(2, 2), (std::array<float, 4>{0, 0, 1, 1}));
    EXPECT_EQ(pixel(W - 3, 2), (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(pixel(2, H - 3), (std::array<float, 4>{1, 0, 0, 1}));
    EXPECT_EQ(pixel(W - 3, H - 3), (std::array<float, 4>{0, 1, 0, 1}));

    // The same name again: drawn from the texture without a read.
    clear_target(0, 0, 0, 0);
    backplate_render(*ctx_, target_);
    EXPECT_EQ(fs_.reads.size(), 1u);
    EXPECT_EQ(pixel(2, 2), (std::array<float, 4>{0, 0, 1, 1}));
}

TEST_F(Backplates, CompositesUnderTheImageByBlendMode) {
    const uint8_t half[4] = {200, 100, 0, 128};   // alpha 128/255
    std::vector<uint8_t> img;
    for (int i = 0; i < 4; i++) img.insert(img.end(), half, half + 4);
    fs_.image.pixels = img.data();
    const float a = 128.0f / 255.0f;
    for (Blend_Mode mode : {Blend_Mode::Premultiplied_Alpha, Blend_Mode::Straight_Alpha}) {
        SCOPED_TRACE(int(mode));
        ctx_->sim_ctx.backplate.blend_mode = mode;
        ctx_->sim_ctx.backplate.last_filepath.clear();
        // Front: a quarter-covered premultiplied pixel.
        clear_target(0.25f, 0.0f, 0.0f, 0.25f);
        backplate_render(*ctx_, target_);
        const float k = mode == Blend_Mode::Straight_Alpha ? a : 1.0f;
        std::array<float, 4> p = pixel(10, 10);
        EXPECT_NEAR(p[0], 0.25f + 0.75f * (200.0f / 255.0f) * k, 1e-4);
        EXPECT_NEAR(p[1], 0.75f * (100.0f / 255.0f) * k, 1e-4);
        EXPECT_NEAR(p[3], 0.25f + 0.75f * a, 1e-4);
    }
    // An opaque front hides the backplate.
    clear_target(0.5f, 0.5f, 0.5f, 1.0f);
    backplate_render(*ctx_, target_);
    EXPECT_EQ(pixel(5, 5), (std::array<float, 4>{0.5f, 0.5f, 0.5f, 1.0f}));
}

TEST_F(Backplates, WideImageCoversTheFrameCroppingItsSides) {
    // 4 × 1: red, green, blue, white columns; aspect 4 in a square frame:
    // only the two middle columns show, green left and blue right.
    pixels_ = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    fs_.image = {Backplate_Pixel_Format::RGBA_UNORM8, 4, 1, pixels_.data()};
    backplate_render(*ctx_, target_);
    // (Linear sampling: the two middle columns meet in a short ramp.)
    std::array<float, 4> left = pixel(1, 16), right = pixel(W - 2, 16);
    EXPECT_EQ(left[0], 0.0f);
    EXPECT_GT(left[1], 0.9f);
    EXPECT_EQ(right[0], 0.0f);
    EXPECT_GT(right[2], 0.9f);
}

TEST_F(Backplates, FloatImagesRemakeTheTexture) {
    const std::vector<float> f = {0.5f, 2.0f, 0.25f, 1.0f};
    fs_.image = {Backplate_Pixel_Format::RGBA_F32, 1, 1, f.data()};
    backplate_render(*ctx_, target_);
    EXPECT_EQ(plate().internal, IF::RGBA32F);
    EXPECT_EQ(pixel(7, 7), (std::array<float, 4>{0.5f, 2.0f, 0.25f, 1.0f}));
}

TEST_F(Backplates, FailedReadsDrawNothingAndRetry) {
    for (Backplate_Read_Status s : {Backplate_Read_Status::No_Request, Backplate_Read_Status::Failed,
                                    Backplate_Read_Status::No_Asset}) {
        SCOPED_TRACE(int(s));
        fs_.status = s;
        fs_.reads.clear();
        backplate_render(*ctx_, target_);
        backplate_render(*ctx_, target_);
        EXPECT_EQ(fs_.reads.size(), 2u);
        EXPECT_TRUE(ctx_->sim_ctx.backplate.last_filepath.empty());
        EXPECT_EQ(pixel(3, 3), (std::array<float, 4>{0, 0, 0, 0}));
    }
    // An image format a backplate cannot show: not drawn, not remembered.
    fs_.status = Backplate_Read_Status::Completed;
    fs_.image.format = Backplate_Pixel_Format::RGB_UNORM8;
    backplate_render(*ctx_, target_);
    EXPECT_TRUE(ctx_->sim_ctx.backplate.last_filepath.empty());
    EXPECT_EQ(pixel(3, 3), (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(fs_.released, 7);
}

TEST_F(Backplates, SequencesClampTheFrameToTheExistingFiles) {
    Backplate& bp = ctx_->sim_ctx.backplate;
    bp.animated = true;
    bp.filename = "smoke_0010.png";
    fs_.files = {"smoke_0010.png", "smoke_0011.png", "smoke_0012.png", "smoke_0013.png"};
    const std::pair<int64_t, const char*> cases[] = {{9, "smoke_0013.png"}, {-3, "smoke_0010.png"}, {2, "smoke_0012.png"}};
    for (auto [frame, name] : cases) {
        bp.current_frame = frame;
        backplate_render(*ctx_, target_);
        EXPECT_EQ(fs_.reads.back(), name);
        EXPECT_EQ(bp.last_filepath, name);
    }
    // A still image marked animated counts one frame and stays itself.
    bp.filename = "plate.png";
    fs_.files = {"plate.png"};
    bp.current_frame = 4;
    backplate_render(*ctx_, target_);
    EXPECT_EQ(fs_.reads.back(), "plate.png");
}
