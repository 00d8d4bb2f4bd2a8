#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "base/gl/gl.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/simulator/simulator_run_histograms.h"
#include "cindrova2/simulator/textures.h"
#include "test_support.h"

using namespace cindrova_simulator;
using PT = Program_Type;
using TN = Texture_Name;

namespace {

// A volume whose size is no multiple of the work groups' 8 x 8 x 8.
constexpr uint32_t VX = 20, VY = 12, VZ = 10;
constexpr uint32_t VOXELS = VX * VY * VZ;
constexpr float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
constexpr float INFINITE = std::numeric_limits<float>::infinity();

class Histograms : public ::testing::Test {
protected:
    void SetUp() override {
        if (!sim_test::have_gl()) GTEST_SKIP() << "no OpenGL context";
        sources_.add_builtin().install();
        ctx_ = sim_test::make_context();
        for (PT t : {PT::Histograms, PT::Histogram_Draw}) ctx_->programs[size_t(t)] = program_table()[size_t(t)];
        init_programs(*ctx_, false);
        volume() = make_texture_chain(TN::Advection, Internal_Texture_Format::RGBA32F, VX, VY, VZ, false,
                                      Texture_Addressing_Mode::Clamp, false, 2);
        bins_ = create_histogram_buffer();
        gl::glCreateTextures(GL_TEXTURE_2D, 1, &picture_);
        gl::glTextureStorage2D(picture_, 1, GL_RGBA8, HISTOGRAM_IMAGE_W, HISTOGRAM_IMAGE_H);
    }
    void TearDown() override {
        if (!ctx_) return;
        gl::glUseProgram(0);
        gl::glDeleteBuffers(1, &bins_);
        gl::glDeleteTextures(1, &picture_);
        delete_texture_chain(volume());
        fini_programs(*ctx_);
    }
    Texture_Swap_Chain& volume() { return ctx_->textures[size_t(TN::Advection)]; }
    // Fills the slot the render passes read (one after the current one).
    void upload(int64_t slot, const std::vector<float>& rgba) {
        gl::glTextureSubImage3D(GLuint(get_texture_chain_handle(volume(), slot)), 0, 0, 0, 0, VX, VY, VZ, GL_RGBA,
                                GL_FLOAT, rgba.data());
    }
    std::vector<uint32_t> counts() {
        gl::glFinish();
        const std::vector<uint8_t> bytes = sim_test::read_buffer(bins_, HISTOGRAM_BUFFER_BYTES);
        std::vector<uint32_t> out(HISTOGRAM_KINDS * HISTOGRAM_BINS);
        std::memcpy(out.data(), bytes.data(), HISTOGRAM_BUFFER_BYTES);
        return out;
    }
    void set_counts(const std::vector<uint32_t>& c) {
        gl::glNamedBufferSubData(bins_, 0, HISTOGRAM_BUFFER_BYTES, c.data());
    }
    std::vector<float> picture() {
        gl::glFinish();
        return sim_test::read_texture_floats(GL_TEXTURE_2D, picture_, GL_RGBA,
                                             size_t(HISTOGRAM_IMAGE_W) * HISTOGRAM_IMAGE_H * 4);
    }

    sim_test::Source_Table sources_;
    std::unique_ptr<Context> ctx_;
    uint32_t bins_ = 0;
    uint32_t picture_ = 0;
};

// The counts of a known volume, kind by kind, against the rule they follow:
// bin floor(value / width), negative values in the first bin, values at or
// past the last bin and values that are not numbers left out. Widths are
// powers of two so that every quotient is exact.
TEST_F(Histograms, CountsOfAKnownVolume) {
    const float width[HISTOGRAM_KINDS] = {0.25f, 50.0f, 0.5f, 0.125f};
    std::vector<float> v(size_t(VOXELS) * 4);
    for (uint32_t i = 0; i < VOXELS; i++) {
        float* p = &v[size_t(i) * 4];
        p[0] = (float(i % 110) + 0.5f) * width[0];                           // bins 0..109, past 99 left out
        p[1] = i % 3 == 0 ? -75.0f : (float(i % 7) + 0.5f) * width[1];       // negatives in bin 0
        p[2] = i % 5 == 0 ? NOT_A_NUMBER : i % 4 == 0 ? 50.0f : 49.75f;      // 50 is bin 100 exactly
        p[3] = i % 11 == 0 ? INFINITE : i % 2 == 0 ? 0.0f : 12.4375f;        // bin 99 at 12.375 and up
    }
    std::vector<uint32_t> expected(HISTOGRAM_KINDS * HISTOGRAM_BINS, 0);
    for (uint32_t i = 0; i < VOXELS; i++)
        for (int c = 0; c < HISTOGRAM_KINDS; c++) {
            const float value = v[size_t(i) * 4 + size_t(c)];
            if (std::isnan(value)) continue;
            const double bin = std::max(std::floor(double(value) / width[c]), 0.0);
            if (bin < HISTOGRAM_BINS) expected[size_t(c * HISTOGRAM_BINS + int(bin))]++;
        }
    // What the rule gives, written out for the cases that matter.
    EXPECT_EQ(expected[0 * 100 + 5], 22u);                   // 2400 voxels over 110 bins: 21 or 22 each
    EXPECT_EQ(expected[1 * 100 + 0], 800u + 228u);           // the negatives, then the 25s
    EXPECT_EQ(expected[2 * 100 + 99], 1440u);                // neither NaN nor 50
    EXPECT_EQ(expected[3 * 100 + 99], 1091u);                // odd and finite

    upload(1, v);
    upload(0, std::vector<float>(v.size(), 0.0f));   // the current slot is not the one counted
    compute_histograms(*ctx_, bins_, width);
    EXPECT_EQ(counts(), expected);
    // Counting again starts from zero.
    compute_histograms(*ctx_, bins_, width);
    EXPECT_EQ(counts(), expected);
    // A volume of zeros: every voxel in the first bin of every kind.
    upload(1, std::vector<float>(v.size(), 0.0f));
    compute_histograms(*ctx_, bins_, width);
    const std::vector<uint32_t> zeros = counts();
    for (int c = 0; c < HISTOGRAM_KINDS; c++) {
        EXPECT_EQ(zeros[size_t(c * HISTOGRAM_BINS)], VOXELS) << "kind " << c;
        for (int b = 1; b < HISTOGRAM_BINS; b++) EXPECT_EQ(zeros[size_t(c * HISTOGRAM_BINS + b)], 0u);
    }
}

// The picture of one kind: white below the bin's count and black above it,
// the columns outside the range dimmed, on a linear and a logarithmic
// vertical axis, and only the asked kind's bins drawn.
TEST_F(Histograms, PictureShowsTheCountsOfItsKind) {
    std::vector<uint32_t> c(HISTOGRAM_KINDS * HISTOGRAM_BINS, 7777u);   // other kinds: tall everywhere
    for (int b = 0; b < HISTOGRAM_BINS; b++) c[size_t(HISTOGRAM_BINS + b)] = uint32_t(b * 10);
    set_counts(c);
    struct Case {
        bool log_y;
        double y_scale;
    };
    const double bin_width = 0.04, lo = 1.0, hi = 2.0;   // bins 25 to 50 highlighted
    for (const Case& k : {Case{false, 1.0}, Case{false, 4.0}, Case{true, 1.0}}) {
        draw_histogram(*ctx_, bins_, picture_, 1, lo, hi, bin_width, k.y_scale, k.log_y);
        const std::vector<float> image = picture();
        const double total = k.log_y ? std::log10(double(VOXELS)) : double(VOXELS);
        const double per_row = total / (k.y_scale * HISTOGRAM_IMAGE_H);
        int white = 0, checked = 0;
        for (int y = 0; y < HISTOGRAM_IMAGE_H; y++)
            for (int x = 0; x < HISTOGRAM_IMAGE_W; x++) {
                const double px = x * double(HISTOGRAM_BINS) / HISTOGRAM_IMAGE_W;
                const double height = k.log_y ? std::pow(10.0, y * per_row) : y * per_row;
                const double count = double(std::floor(px) * 10);
                // Rows at a count's edge are left to the GPU's rounding.
                if (std::abs(height - count) < 1e-3 * std::max(count, 1.0)) continue;
                double colour = height < count ? 1.0 : 0.0;
                const bool inside = px >= lo / bin_width - 1e-4 && px <= hi / bin_width + 1e-4;
                const bool at_edge = std::abs(px - lo / bin_width) < 1e-3 || std::abs(px - hi / bin_width) < 1e-3;
                if (at_edge) continue;
                if (!inside) colour = 0.3 + 0.4 * (colour - 0.3);
                const float* p = &image[(size_t(y) * HISTOGRAM_IMAGE_W + size_t(x)) * 4];
                checked++;
                white += colour == 1.0;
                ASSERT_NEAR(p[0], colour, 1.5 / 255) << "pixel " << x << ", " << y << " log " << k.log_y;
                ASSERT_NEAR(p[2], colour, 1.5 / 255);
                ASSERT_NEAR(p[3], 1.0, 1e-6);
            }
        EXPECT_GT(checked, HISTOGRAM_IMAGE_W * HISTOGRAM_IMAGE_H * 9 / 10);
        EXPECT_GT(white, 100) << "some of the highlighted columns rise";
    }
}

}  // namespace
