// The overlay pass drawn on llvmpipe: where the gizmos land for a known
// camera, the hover mask, the hidden mode, the sub-pixel views and the
// failure of a program.
#include "cindrova2/renderer/renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <tuple>
#include <vector>

#include "base/gl/gl.h"
#include "cindrova2/overlay/vertex_shapes.h"
#include "cindrova2/shader/render.h"
#include "testing/headless_gl.h"

namespace {

using base::DMat4;
using base::DVec3;
constexpr int32_t size = 128;

// A perspective camera at eye looking at the origin, y up, 60 degrees.
void look_at_origin(overlay::Context* ctx, const DVec3& eye) {
    const DVec3 f = base::normalized(base::scale(eye, -1.0));
    const DVec3 r = base::normalized(base::cross(f, DVec3{0, 1, 0}));
    const DVec3 u = base::cross(r, f);
    DMat4 view = base::mat4_identity<double>();
    for (size_t k = 0; k < 3; k++) {
        view[k * 4 + 0] = r[k];
        view[k * 4 + 1] = u[k];
        view[k * 4 + 2] = -f[k];
    }
    view[12] = -base::dot(r, eye);
    view[13] = -base::dot(u, eye);
    view[14] = base::dot(f, eye);
    const double t = 1.0 / std::tan(30.0 * std::numbers::pi / 180.0), n = 0.1, fa = 100.0;
    DMat4 proj{};
    proj[0] = t;
    proj[5] = t;
    proj[10] = -(fa + n) / (fa - n);
    proj[11] = -1;
    proj[14] = -2 * fa * n / (fa - n);
    ctx->view_projection = base::mat4_mul(proj, view);
    ctx->camera_position = eye;
    ctx->camera_forward = f;
    ctx->camera_right = r;
    ctx->camera_up = u;
    ctx->fov = 60;
    ctx->orthographic = false;
    ctx->view_extent = {1, 1};
    ctx->manipulator_scale = 0.48;
}

// The pixel of a world point under the un-jittered view-projection.
std::array<int, 2> pixel_of(const overlay::Context& ctx, const DVec3& p) {
    const DMat4& m = ctx.view_projection;
    double c[4];
    for (size_t row = 0; row < 4; row++) c[row] = m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row];
    return {int((c[0] / c[3] + 1) * 0.5 * size), int((c[1] / c[3] + 1) * 0.5 * size)};
}

// An orthographic side view, looking along +y from (0, -10, 0), 5 units
// either way, z up on screen.
void side_orthographic(overlay::Context* ctx) {
    ctx->orthographic = true;
    ctx->orthographic_width = 5;
    ctx->view_extent = {1, 1};
    ctx->camera_position = {0, -10, 0};
    ctx->camera_forward = {0, 1, 0};
    ctx->camera_right = {1, 0, 0};
    ctx->camera_up = {0, 0, 1};
    DMat4 pv{};
    pv[0] = 0.2;   // x to screen x
    pv[9] = 0.2;   // z to screen y
    pv[6] = 0.01;  // y to depth
    pv[14] = -0.4;
    pv[15] = 1;
    ctx->view_projection = pv;
}

class Overlay_Pass : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!cindrova_testing::shared_gl(&why)) GTEST_SKIP() << why;
        renderer::overlay_init(&ctx_, {size, size});
        gl::glGenFramebuffers(1, &targets_.framebuffer);
        gl::glGenTextures(1, &targets_.overlay_texture);
        gl::glBindTexture(GL_TEXTURE_2D, targets_.overlay_texture);
        gl::glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, size, size);
        gl::glGenTextures(1, &targets_.depth_texture);
        gl::glBindTexture(GL_TEXTURE_2D, targets_.depth_texture);
        gl::glTexStorage2D(GL_TEXTURE_2D, 1, GL_DEPTH_COMPONENT24, size, size);
        gl::glBindTexture(GL_TEXTURE_2D, 0);
        look_at_origin(&ctx_, {6, 5, 7});
        overlay::resize_manips(&ctx_.manips, 1);
        ctx_.manips[0].rotation = {0, 0, 0, 1};
    }
    void TearDown() override {
        if (!targets_.framebuffer) return;
        renderer::overlay_fini(&ctx_);
        gl::glDeleteFramebuffers(1, &targets_.framebuffer);
        gl::glDeleteTextures(1, &targets_.overlay_texture);
        gl::glDeleteTextures(1, &targets_.depth_texture);
    }
    // One view drawn and read back, RGBA8 rows from the bottom.
    std::vector<uint8_t> render(uint32_t view_index = 0) {
        const renderer::View view{0, 0, size, size};
        renderer::render_overlay(targets_, &ctx_, &view, nullptr, view_index);
        std::vector<uint8_t> out(size * size * 4);
        gl::glGetTextureImage(targets_.overlay_texture, 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(out.size()), out.data());
        return out;
    }
    // The brightest pixel within one pixel of p.
    static std::array<int, 4> around(const std::vector<uint8_t>& image, std::array<int, 2> p) {
        std::array<int, 4> best{};
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++) {
                const int x = std::clamp(p[0] + dx, 0, size - 1), y = std::clamp(p[1] + dy, 0, size - 1);
                const uint8_t* px = &image[size_t((y * size + x) * 4)];
                if (px[3] > best[3]) best = {px[0], px[1], px[2], px[3]};
            }
        return best;
    }
    static int dominant(const std::array<int, 4>& c) { return c[0] >= c[1] && c[0] >= c[2] ? 0 : c[1] >= c[2] ? 1 : 2; }
    static long total_alpha(const std::vector<uint8_t>& image) {
        long sum = 0;
        for (size_t i = 3; i < image.size(); i += 4) sum += image[i];
        return sum;
    }
    double gizmo_scale() const { return ctx_.manips[0].gizmo_scale; }

    overlay::Context ctx_;
    renderer::Overlay_Targets targets_;
};

TEST_F(Overlay_Pass, EachGizmoDrawsItsAxesInTheirColoursWhereTheViewPutsThem) {
    const double c45 = std::sqrt(0.5);
    const struct {
        overlay::Manip_Mode mode;
        const char* name;
        // Where axis a's handle lies, in gizmo units.
        std::array<DVec3, 3> handle;
    } cases[] = {
        {overlay::Manip_Mode::Move, "move: arrow heads", {{{1.06, 0, 0}, {0, 1.06, 0}, {0, 0, 1.06}}}},
        {overlay::Manip_Mode::Scale, "scale: end boxes", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
        {overlay::Manip_Mode::Rotate, "rotate: rings", {{{0, c45, c45}, {c45, 0, c45}, {c45, c45, 0}}}},
    };
    for (const DVec3& position : {DVec3{0, 0, 0}, DVec3{0.5, -0.4, 0.3}}) {
        ctx_.manips[0].position = position;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            ctx_.manip_mode = c.mode;
            const std::vector<uint8_t> image = render();
            ASSERT_GT(gizmo_scale(), 0);
            for (int a = 0; a < 3; a++) {
                const DVec3 p = base::add(position, base::scale(c.handle[size_t(a)], gizmo_scale()));
                const std::array<int, 4> px = around(image, pixel_of(ctx_, p));
                EXPECT_GT(px[3], 150) << "axis " << a;
                EXPECT_EQ(dominant(px), a) << "axis " << a << ": " << px[0] << " " << px[1] << " " << px[2];
            }
            // Control: a corner of the view far from the gizmo stays empty.
            EXPECT_EQ(around(image, {2, 2})[3], 0);
        }
    }
}

// While the scale gizmo is dragged along X, the world X axis through it shows
// as a stripe at 0.6 of the 0.9 peak of an axis stripe.
TEST_F(Overlay_Pass, AScaleDragShowsItsAxisLineAtReducedAlpha) {
    ctx_.manip_mode = overlay::Manip_Mode::Scale;
    ctx_.manips[0].hover_axis = {true, false, false};
    ctx_.manips[0].active = true;
    const std::vector<uint8_t> image = render();
    int peak = 0;
    for (double t = 1.5; t < 3; t += 0.05)
        peak = std::max(peak, around(image, pixel_of(ctx_, {-t * gizmo_scale(), 0, 0}))[3]);
    EXPECT_NEAR(peak, 0.6 * 0.9 * 255, 12);
}

TEST_F(Overlay_Pass, HiddenModeAndNoRecordsDrawNothing) {
    ctx_.manip_mode = overlay::Manip_Mode::Move;
    EXPECT_GT(total_alpha(render()), 1000);  // the control
    ctx_.manip_mode = overlay::Manip_Mode::Hidden;
    EXPECT_EQ(total_alpha(render()), 0);
    for (overlay::Manip_Mode mode : {overlay::Manip_Mode::Move, overlay::Manip_Mode::Rotate, overlay::Manip_Mode::Scale}) {
        ctx_.manip_mode = mode;
        overlay::resize_manips(&ctx_.manips, 0);
        EXPECT_EQ(total_alpha(render()), 0) << int(mode);
        overlay::resize_manips(&ctx_.manips, 1);
    }
}

TEST_F(Overlay_Pass, AHoveredArrowTurnsWhiteAndTheOthersKeepTheirColour) {
    ctx_.manip_mode = overlay::Manip_Mode::Move;
    ctx_.manips[0].hover_axis = {true, false, false};
    const std::vector<uint8_t> image = render();
    const std::array<int, 4> x = around(image, pixel_of(ctx_, {1.06 * gizmo_scale(), 0, 0}));
    const std::array<int, 4> y = around(image, pixel_of(ctx_, {0, 1.06 * gizmo_scale(), 0}));
    EXPECT_GT(std::min({x[0], x[1], x[2]}), 200) << x[0] << " " << x[1] << " " << x[2];
    EXPECT_EQ(dominant(y), 1);
    EXPECT_LT(y[0], 60);
}

// The centre's handle: a white dot over the move and rotate gizmos, gone
// while the gizmo is dragged (the centre pixel then shows the gizmo itself).
// The hover mask each gizmo program gets for hover and drag states, bit for
// bit: the programs show and hide their pieces by it.
TEST_F(Overlay_Pass, EachGizmoGetsTheHoverMaskOfItsState) {
    using M = overlay::Manip_Mode;
    constexpr overlay::Manip_Kind T = overlay::Manip_Kind::Transform, spot = overlay::Manip_Kind::Spot_Light;
    constexpr int32_t planes_move = 1 << 9 | 1 << 10 | 1 << 11, planes_scale = 1 << 18 | 1 << 19 | 1 << 20;
    constexpr int32_t rings_off = 1 << 6 | 1 << 7 | 1 << 8;
    using Axes = std::array<bool, 3>;
    constexpr Axes o{}, x{true, false, false}, y{false, true, false}, z{false, false, true}, xy{true, true, false},
        xz{true, false, true}, xyz{true, true, true};
    const struct {
        const char* what;
        M mode;
        Axes hover;
        bool centre, active;
        overlay::Manip_Kind kind;
        Axes facing;
        int32_t mask;
    } cases[] = {
        {"move at rest", M::Move, o, false, false, T, o, 1 << 2 | planes_move},
        {"move, X arrow hovered", M::Move, x, false, false, T, o, 1 << 3 | planes_move},
        {"move, XY plane hovered", M::Move, xy, false, false, T, o, 1 << 8 | 1 << 9 | 1 << 10},
        {"move, all three", M::Move, xyz, false, false, T, o, 1 << 6 | 1 << 7 | 1 << 8},
        {"move, centre hovered", M::Move, o, true, false, T, o, planes_move | 1 << 21},
        {"rotate at rest", M::Rotate, o, false, false, T, o, 1 << 2 | rings_off},
        {"rotate, Y ring hovered", M::Rotate, y, false, false, T, o, 1 << 4 | 1 << 6 | 1 << 8},
        {"rotate, two rings hovered", M::Rotate, xy, false, false, T, o, 1 << 8},
        {"rotate, X ring dragged", M::Rotate, x, false, true, T, o, 1 << 17 | 1 << 10},
        {"rotate, a spot light", M::Rotate, o, false, false, spot, o, 1 << 2 | rings_off | 1 << 21},
        {"rotate, Z ring face-on", M::Rotate, o, false, false, T, z, 1 << 2 | rings_off | 1 << 25},
        {"scale at rest", M::Scale, o, false, false, T, o, 1 << 2 | planes_scale},
        {"scale, X hovered", M::Scale, x, false, false, T, o, 1 << 3 | planes_scale},
        {"scale, XZ hovered", M::Scale, xz, false, false, T, o, 1 << 16 | 1 << 18 | 1 << 20},
        {"scale, centre hovered", M::Scale, o, true, false, T, o, planes_scale | 1 << 23},
        {"scale, X dragged", M::Scale, x, false, true, T, o, 1 << 7},
        {"scale, centre dragged", M::Scale, o, true, true, T, o, 1920},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        overlay::Manip& r = ctx_.manips[0];
        std::tie(r.hover_axis, r.hover_center, r.active, r.kind, r.ring_facing) =
            std::tie(c.hover, c.centre, c.active, c.kind, c.facing);
        ctx_.manip_mode = c.mode;
        render();
        const shader::Render_Program* p = c.mode == M::Move     ? ctx_.program_move
                                          : c.mode == M::Rotate ? ctx_.program_rotate
                                                                : ctx_.program_scale;
        GLint mask = -1;
        gl::glGetUniformiv(p->handle, shader::get_loc(const_cast<shader::Render_Program*>(p), "hover_mask"), &mask);
        EXPECT_EQ(mask, c.mask);
    }
}

// A rotate drag of one and a quarter turns: the swept quarter is filled with
// alpha 1 - 0.5^2, the rest of the disc with 1 - 0.5; a quarter turn alone
// leaves the rest empty.
TEST_F(Overlay_Pass, ARotateDragDarkensTheSweptDiscWithEveryTurn) {
    ctx_.manip_mode = overlay::Manip_Mode::Rotate;
    overlay::Manip& r = ctx_.manips[0];
    r.active = true;
    r.hover_axis = {true, false, false};
    auto alphas = [&](double sweep) {
        ctx_.manips[0].values = {sweep, 0, 0};
        const std::vector<uint8_t> image = render();
        // The X ring's disc lies in the world YZ plane: its local angle 45
        // degrees is at (y, -z) = (1, 1), 225 degrees at (-1, -1).
        const double k = 0.5 * std::sqrt(0.5) * gizmo_scale();
        auto alpha = [&](const DVec3& p) {
            const std::array<int, 2> px = pixel_of(ctx_, p);
            return int(image[size_t((px[1] * size + px[0]) * 4 + 3)]);
        };
        return std::array<int, 2>{alpha({0, k, -k}), alpha({0, -k, k})};
    };
    const std::array<int, 2> one_turn_more = alphas(2 * std::numbers::pi + std::numbers::pi / 2);
    EXPECT_NEAR(one_turn_more[0], 191, 6);
    EXPECT_NEAR(one_turn_more[1], 128, 6);
    const std::array<int, 2> quarter = alphas(std::numbers::pi / 2);
    EXPECT_NEAR(quarter[0], 128, 6);
    EXPECT_EQ(quarter[1], 0);
}

// Dragging the X ring of a directional light turned by 0.4 about Z lays the
// swept fan into the turned ring's plane, while the axis line stays the
// world X axis; an orthographic view sends as cam_pos the eye point
// orthographic_width from the gizmo towards its camera-plane point.
TEST_F(Overlay_Pass, TheRotateGizmoOfAnAimedLightFollowsItsTurn) {
    ctx_.manip_mode = overlay::Manip_Mode::Rotate;
    overlay::Manip& r = ctx_.manips[0];
    r.kind = overlay::Manip_Kind::Directional_Light;
    r.angle = 0.4;
    r.active = true;
    r.hover_axis = {true, false, false};
    r.position = {0.5, -0.25, 0.3};
    render();
    const shader::Render_Program* p = ctx_.program_rotate;
    auto uniform = [&](const char* name, int n) {
        std::array<float, 16> v{};
        gl::glGetUniformfv(p->handle, shader::get_loc(const_cast<shader::Render_Program*>(p), name), v.data());
        return std::vector<float>(v.begin(), v.begin() + n);
    };
    const double g = ctx_.manips[0].gizmo_scale;
    DMat4 m = base::mat4_identity<double>();
    m[0] = m[5] = m[10] = g;
    m[12] = 0.5, m[13] = -0.25, m[14] = 0.3;
    const double c = std::cos(0.4), s = std::sin(0.4);
    DMat4 rz = base::mat4_identity<double>(), ry = base::mat4_identity<double>();
    rz[0] = c, rz[1] = s, rz[4] = -s, rz[5] = c;
    ry[0] = 0, ry[2] = -1, ry[8] = 1, ry[10] = 0;  // +90 degrees about Y
    const DMat4 pv = renderer::jittered_view_projection(ctx_.view_projection, 0, size, size);
    const DMat4 arc = base::mat4_mul(base::mat4_mul(pv, m), base::mat4_mul(rz, ry));
    const std::vector<float> got = uniform("PVM_arc", 16);
    for (size_t k = 0; k < 16; k++) EXPECT_NEAR(got[k], arc[k], 1e-4) << k;
    const std::vector<float> line = uniform("line", 4);
    auto ndc = [&](const DVec3& q) {
        double v[4];
        for (size_t row = 0; row < 4; row++)
            v[row] = pv[row] * q[0] + pv[4 + row] * q[1] + pv[8 + row] * q[2] + pv[12 + row];
        return std::array<double, 2>{v[0] / v[3], v[1] / v[3]};
    };
    // The segment runs along the projected world X axis through the gizmo.
    const std::array<double, 2> a = ndc({0.5 - 0.5, -0.25, 0.3}), b = ndc({0.5 + 0.5, -0.25, 0.3});
    const double dx = line[2] - line[0], dy = line[3] - line[1];
    const double ex = b[0] - a[0], ey = b[1] - a[1];
    EXPECT_NEAR(std::abs(dx * ey - dy * ex) / (std::hypot(dx, dy) * std::hypot(ex, ey)), 0, 1e-3);

    side_orthographic(&ctx_);
    ctx_.orthographic_width = 7;
    ctx_.view_projection[0] = ctx_.view_projection[9] = 1.0 / 7;
    render();
    const std::vector<float> eye = uniform("cam_pos", 3);
    GLint ortho = 0;
    gl::glGetUniformiv(p->handle, shader::get_loc(const_cast<shader::Render_Program*>(p), "cam_ortho"), &ortho);
    EXPECT_EQ(ortho, 1);
    // orthographic_width from the gizmo towards the camera-plane point of its
    // (jittered) projection.
    const std::array<double, 2> at = [&] {
        const DMat4 q = renderer::jittered_view_projection(ctx_.view_projection, 0, size, size);
        const DVec3& c = r.position;
        return std::array<double, 2>{q[0] * c[0] + q[4] * c[1] + q[8] * c[2] + q[12],
                                     q[1] * c[0] + q[5] * c[1] + q[9] * c[2] + q[13]};
    }();
    const DVec3 o = base::add(ctx_.camera_position, base::add(base::scale(ctx_.camera_right, at[0] * 7),
                                                              base::scale(ctx_.camera_up, at[1] * 7)));
    const DVec3 back = base::sub(r.position, o);
    const DVec3 expected_eye = base::sub(r.position, base::scale(back, 7 / base::length(back)));
    for (size_t k = 0; k < 3; k++) EXPECT_NEAR(eye[k], expected_eye[k], 1e-4);
}

TEST_F(Overlay_Pass, AWhiteDotMarksTheCentreUntilTheGizmoIsDragged) {
    struct Case {
        const char* what;
        overlay::Manip_Mode mode;
        bool active, hover_center, hover_x;
        bool white;
    } cases[] = {
        {"move gizmo at rest", overlay::Manip_Mode::Move, false, false, false, true},
        {"move gizmo, centre hovered", overlay::Manip_Mode::Move, false, true, false, true},
        {"move gizmo dragged by its centre", overlay::Manip_Mode::Move, true, true, false, false},
        {"rotate gizmo at rest", overlay::Manip_Mode::Rotate, false, false, false, true},
        {"rotate gizmo dragged by a ring", overlay::Manip_Mode::Rotate, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ctx_.manip_mode = c.mode;
        overlay::Manip& r = ctx_.manips[0];
        r.active = c.active;
        r.hover_center = c.hover_center;
        r.hover_axis = {c.hover_x, false, false};
        const std::vector<uint8_t> image = render();
        const std::array<int, 2> centre = pixel_of(ctx_, {0, 0, 0});
        const uint8_t* px = &image[size_t((centre[1] * size + centre[0]) * 4)];
        EXPECT_EQ(std::min({px[0], px[1], px[2]}) > 235 && px[3] == 255, c.white)
            << int(px[0]) << " " << int(px[1]) << " " << int(px[2]) << " " << int(px[3]);
    }
}

TEST_F(Overlay_Pass, AProgramThatFailedToCompileDrawsNothing) {
    ctx_.manip_mode = overlay::Manip_Mode::Move;
    ASSERT_GT(total_alpha(render()), 1000);
    shader::Render_Program* good = ctx_.program_move;
    ctx_.program_move = shader::render_program_create("#version 450 core\nvoid main() { broken }", "", "", "");
    EXPECT_EQ(ctx_.program_move->handle, 0u);
    EXPECT_EQ(total_alpha(render()), 0);
    shader::render_program_destroy(ctx_.program_move);
    ctx_.program_move = good;
}

TEST_F(Overlay_Pass, TheFourViewsAreShiftedByTheirSubPixelOffsets) {
    // Under the identity the origin lands on the offset itself, in
    // normalised device units (pixels / size * 2 / 2).
    const double expected[4][2] = {{-0.25, -0.75}, {0.75, -0.25}, {-0.75, 0.25}, {0.25, 0.75}};
    for (uint32_t v = 0; v < 4; v++) {
        const DMat4 m = renderer::jittered_view_projection(base::mat4_identity<double>(), v, 8, 4);
        EXPECT_DOUBLE_EQ(m[12], expected[v][0] / 8) << v;
        EXPECT_DOUBLE_EQ(m[13], expected[v][1] / 4) << v;
        EXPECT_DOUBLE_EQ(m[0], 1);
        EXPECT_DOUBLE_EQ(m[15], 1);
    }
    // Drawn: each view differs from the others by fractions of a pixel.
    ctx_.manip_mode = overlay::Manip_Mode::Move;
    const std::vector<uint8_t> a = render(0), b = render(1);
    EXPECT_NE(a, b);
    EXPECT_NEAR(double(total_alpha(a)), double(total_alpha(b)), 0.1 * double(total_alpha(a)));
}

TEST_F(Overlay_Pass, AxisSegmentsAreClippedToTheView) {
    const auto normals = renderer::frustum_normals(ctx_, size, size);
    // A point ahead lies inside every side plane; one far to the right not.
    const DVec3 ahead = base::add(ctx_.camera_position, base::scale(ctx_.camera_forward, 5.0));
    const DVec3 right = base::add(ahead, base::scale(ctx_.camera_right, 50.0));
    for (const DVec3& n : normals) EXPECT_LE(base::dot(n, base::sub(ahead, ctx_.camera_position)), 0);
    bool outside = false;
    for (const DVec3& n : normals) outside |= base::dot(n, base::sub(right, ctx_.camera_position)) > 0;
    EXPECT_TRUE(outside);
    // A segment through the camera: both ends come back inside the view.
    const DVec3 behind = base::sub(ctx_.camera_position, base::scale(ctx_.camera_forward, 5.0));
    const base::Vec4 s = renderer::screen_segment(ctx_, ctx_.view_projection, normals, behind, ahead);
    for (float v : s) {
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_LE(std::abs(v), 1.0001f);
    }
    // Wholly behind the camera: the zero segment.
    const DVec3 further = base::sub(behind, base::scale(ctx_.camera_forward, 5.0));
    EXPECT_EQ(renderer::screen_segment(ctx_, ctx_.view_projection, normals, behind, further), base::Vec4{});
}

// A scene record of the given kind at the origin with the identity basis.
overlay::Manip scene_record(overlay::Manip_Kind kind, const DVec3& extent) {
    overlay::Manip r{};
    r.kind = kind;
    r.extent = extent;
    r.basis = base::mat4_identity<double>();
    return r;
}

// An orthographic view looking down -z from (0, 0, 10), 5 units either way:
// its side planes are the sides of that box; lines inside are left whole,
// lines across it are cut at its sides and lines beside it vanish; what lies
// behind the eye point is cut off at the camera plane.
TEST_F(Overlay_Pass, AnOrthographicViewClipsLinesToItsBox) {
    ctx_.orthographic = true;
    ctx_.orthographic_width = 5;
    ctx_.view_extent = {1, 1};
    ctx_.camera_position = {0, 0, 10};
    ctx_.camera_forward = {0, 0, -1};
    ctx_.camera_right = {1, 0, 0};
    ctx_.camera_up = {0, 1, 0};
    DMat4 pv = base::mat4_identity<double>();
    pv[0] = pv[5] = 0.2;
    pv[10] = -0.01;
    const auto normals = renderer::frustum_normals(ctx_, size, size);
    const auto offsets = renderer::frustum_offsets(ctx_);
    struct Case {
        const char* what;
        DVec3 a, b;
        base::Vec4 expected;
    } cases[] = {
        {"inside: whole", {-2, 0, 0}, {2, 0, 0}, {-0.4f, 0, 0.4f, 0}},
        {"across: cut at the sides", {-50, 1, 0}, {50, 1, 0}, {-1, 0.2f, 1, 0.2f}},
        {"across upwards", {1, -30, 3}, {1, 30, 3}, {0.2f, -1, 0.2f, 1}},
        {"beside the box: nothing", {-50, 8, 0}, {50, 8, 0}, {}},
        {"behind the eye point: nothing", {0, 0, 20}, {1, 0, 20}, {}},
        {"across the camera plane: cut at it", {0, 0, 5}, {2, 0, 15}, {0, 0, 0.2f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const base::Vec4 s = renderer::screen_segment(ctx_, pv, normals, c.a, c.b, offsets);
        for (size_t k = 0; k < 4; k++) EXPECT_NEAR(s[k], c.expected[k], 1e-5) << k;
    }
    // A perspective view's planes meet at the eye.
    ctx_.orthographic = false;
    EXPECT_EQ(renderer::frustum_offsets(ctx_), (std::array<double, 4>{}));
}

// The matrices of pieces drawn in front of their gizmo: the screen place of
// PV x model, every point at the depth of the point one gizmo scale towards
// the camera (which lies in front of the gizmo's nearest parts).
TEST_F(Overlay_Pass, ForegroundMatricesFlattenThePieceToTheDepthOfANearerPoint) {
    const DVec3 position{1, 0.5, -2}, camera = ctx_.camera_position;
    const double g = 0.6;
    const DMat4 pv = ctx_.view_projection;
    const DMat4 model = base::mat4_mul(
        [&] { DMat4 t = base::mat4_identity<double>(); t[12] = position[0], t[13] = position[1], t[14] = position[2]; return t; }(),
        [&] { DMat4 s = base::mat4_identity<double>(); s[0] = s[5] = s[10] = 0.9 * g; return s; }());
    const DMat4 fg = renderer::foreground_matrix(pv, model, position, camera, g);
    const auto clip = [](const DMat4& m, const DVec3& p) {
        std::array<double, 4> c{};
        for (size_t row = 0; row < 4; row++) c[row] = m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row];
        return c;
    };
    const DVec3 to = base::sub(camera, position);
    const DVec3 nearer = base::add(position, base::scale(to, g / base::length(to)));
    const auto q = clip(pv, nearer);
    const double depth = q[2] / q[3];
    const DMat4 plain = base::mat4_mul(pv, model);
    for (const DVec3& p : {DVec3{0, 0, 0}, DVec3{1.24, 0, 0}, DVec3{0, -1, 1}, DVec3{0.3, 0.7, -1}}) {
        const auto a = clip(fg, p), b = clip(plain, p);
        EXPECT_NEAR(a[2] / a[3], depth, 1e-9);
        EXPECT_NEAR(a[0] / a[3], b[0] / b[3], 1e-9);
        EXPECT_NEAR(a[1] / a[3], b[1] / b[3], 1e-9);
        EXPECT_LT(a[2] / a[3], b[2] / b[3]) << "nearer than the piece itself";
    }
}

TEST_F(Overlay_Pass, TheDomainBoxShowsOpaqueCornersAndFaintMiddles) {
    overlay::resize_manips(&ctx_.manips, 0);
    ctx_.specific_manips = {scene_record(overlay::Manip_Kind::Domain_Bounds, {4, 4, 4})};
    const std::vector<uint8_t> image = render();
    // Near a corner the edge is opaque and pink (226, 113, 194); in the middle
    // of the same edge it is faint.
    const std::array<int, 4> near_corner = around(image, pixel_of(ctx_, {1.8, 2, 2}));
    const std::array<int, 4> middle = around(image, pixel_of(ctx_, {0, 2, 2}));
    EXPECT_GT(near_corner[3], 200);
    EXPECT_EQ(dominant(near_corner), 0);
    EXPECT_GT(near_corner[2], near_corner[1]);
    EXPECT_GT(middle[3], 0);
    EXPECT_LT(middle[3], 60);
    // A camera, an unknown kind and a transform record draw nothing here.
    ctx_.specific_manips = {scene_record(overlay::Manip_Kind::Camera, {4, 4, 4}),
                            scene_record(overlay::Manip_Kind(42), {4, 4, 4}),
                            scene_record(overlay::Manip_Kind::Transform, {4, 4, 4})};
    EXPECT_EQ(total_alpha(render()), 0);
}

TEST_F(Overlay_Pass, AShapeShowsTheOutlinesOfItsKindOnly) {
    overlay::resize_manips(&ctx_.manips, 0);
    const double c45 = std::sqrt(0.5);
    // Points on the box's top edge and on the cylinder's top circle, both on
    // the near side of the shape.
    const DVec3 box_edge{1.35, 1.5, 1.5}, cylinder_rim{1.5 * c45, 1.5 * c45, 1.5};
    const struct {
        const char* name;
        int64_t subtype;
        bool box, cylinder;
    } cases[] = {
        {"sphere", 0, false, false},
        {"box", 1, true, false},
        {"cylinder", 5, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        overlay::Manip r = scene_record(overlay::Manip_Kind::Shape, {1.5, 1.5, 1.5});
        r.subtype = c.subtype;
        ctx_.specific_manips = {r};
        const std::vector<uint8_t> image = render();
        EXPECT_EQ(around(image, pixel_of(ctx_, box_edge))[3] > 150, c.box);
        EXPECT_EQ(around(image, pixel_of(ctx_, cylinder_rim))[3] > 150, c.cylinder);
        EXPECT_GT(total_alpha(image), 2000);
    }
}

TEST_F(Overlay_Pass, ASphereShapeHasASolidSilhouette) {
    overlay::resize_manips(&ctx_.manips, 0);
    overlay::Manip r = scene_record(overlay::Manip_Kind::Shape, {1.5, 1.5, 1.5});
    ctx_.specific_manips = {r};
    const std::vector<uint8_t> image = render();
    // Walking right from the centre along the screen, the silhouette is met
    // near the projected radius; the centre itself is not outline.
    const std::array<int, 2> centre = pixel_of(ctx_, {0, 0, 0});
    const std::array<int, 2> edge = pixel_of(ctx_, base::scale(ctx_.camera_right, 1.5));
    int found = -1;
    for (int x = centre[0] + 2; x < size; x++) {
        const uint8_t* px = &image[size_t((centre[1] * size + x) * 4)];
        if (px[3] > 200 && px[1] > px[0]) found = x;
    }
    EXPECT_NEAR(found, edge[0], 3);
    EXPECT_LT(image[size_t((centre[1] * size + centre[0]) * 4 + 3)], 200);
}

// Seen from the side in an orthographic view, each shape's outline lies on
// its profile: the outermost outline pixel of a row of the image is where
// the shape's surface is at that height, and a row above or below the shape
// has none.
TEST_F(Overlay_Pass, ShapeSilhouettesFollowTheExactProfile) {
    overlay::resize_manips(&ctx_.manips, 0);
    side_orthographic(&ctx_);
    const struct {
        const char* name;
        int64_t subtype;
        DVec3 extent, extent2;
        double z, x;  // x < 0: no outline in that row
    } cases[] = {
        {"sphere", 0, {1.5, 1.5, 1.5}, {}, 1.0, std::sqrt(2.25 - 1.0)},
        {"capsule: side", 3, {1, 1, 1.5}, {}, 0.7, 1.0},
        {"capsule: cap", 3, {1, 1, 1.5}, {}, 2.0, std::sqrt(0.75)},
        {"capsule: above", 3, {1, 1, 1.5}, {}, 2.7, -1},
        {"torus", 4, {2, 2, 2}, {1.5, 0.5, 0}, 0.2, 1.5 + std::sqrt(0.25 - 0.04)},
        {"cylinder", 5, {1, 1, 1.5}, {}, 0.5, 1.0},
        {"cylinder: above", 5, {1, 1, 1.5}, {}, 1.9, -1},
        {"rounded cylinder", 6, {1.5, 1.5, 1.5}, {0.5, 0.5, 0.5}, 0.0, 1.5},
        {"rounded cylinder: rim", 6, {1.5, 1.5, 1.5}, {0.5, 0.5, 0.5}, 1.3, 1.0 + std::sqrt(0.25 - 0.09)},
        {"tube", 7, {1.5, 1.5, 1.5}, {0.5, 0.5, 0.5}, 0.5, 1.5},
        {"cone", 8, {1.5, 1.5, 1.5}, {0.5, 0.5, 0.5}, 0.7, 1.5 - (0.7 + 1.5) / 3.0},
        {"rounded cone: bottom ball", 9, {1, 1, 1.5}, {0.5, 0.5, 0.5}, -2.2, std::sqrt(1 - 0.49)},
        {"rounded cone: top ball", 9, {1, 1, 1.5}, {0.5, 0.5, 0.5}, 1.9, 0.3},
        {"ellipsoid", 10, {2, 1, 1}, {}, 0.6, 2 * std::sqrt(1 - 0.36)},
        {"hemisphere", 11, {1.5, 1.5, 1.5}, {}, 0.5, std::sqrt(2.25 - 0.25)},
        {"hemisphere: below", 11, {1.5, 1.5, 1.5}, {}, -0.5, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        overlay::Manip r = scene_record(overlay::Manip_Kind::Shape, c.extent);
        r.subtype = c.subtype;
        r.extent2 = c.extent2;
        ctx_.specific_manips = {r};
        const std::vector<uint8_t> image = render();
        const int row = pixel_of(ctx_, {0, 0, c.z})[1];
        int found = -1;
        for (int x = size / 2; x < size; x++) {
            const uint8_t* px = &image[size_t((row * size + x) * 4)];
            if (px[3] > 200 && px[1] > px[0]) found = x;
        }
        if (c.x < 0) {
            EXPECT_EQ(found, -1);
        } else {
            EXPECT_NEAR(found, pixel_of(ctx_, {c.x, 0, c.z})[0], 2);
        }
    }
}

// The rounded box also shows where its surface crosses the planes of its own
// frame: seen from the side, the line down the middle of its near face.
TEST_F(Overlay_Pass, ARoundedBoxShowsTheMidlinesOfItsSurface) {
    overlay::resize_manips(&ctx_.manips, 0);
    side_orthographic(&ctx_);
    for (const int64_t subtype : {int64_t(2), int64_t(0)}) {
        overlay::Manip r = scene_record(overlay::Manip_Kind::Shape, {1.5, 1, 1});
        r.subtype = subtype;
        r.extent2 = {0.3, 0.3, 0.3};
        ctx_.specific_manips = {r};
        const std::vector<uint8_t> image = render();
        const std::array<int, 2> middle = pixel_of(ctx_, {0, 0, 0.5});
        int brightest = 0;
        for (int x = middle[0] - 2; x <= middle[0] + 2; x++)
            brightest = std::max<int>(brightest, image[size_t((middle[1] * size + x) * 4 + 3)]);
        if (subtype == 2) {
            EXPECT_GT(brightest, 200) << "the rounded box's midline";
        } else {
            EXPECT_LT(brightest, 200) << "a sphere has none";
        }
    }
}

TEST_F(Overlay_Pass, EveryOverlayProgramCompilesFromItsBuiltInText) {
    for (shader::Render_Program* p :
         {ctx_.program_move, ctx_.program_rotate, ctx_.program_scale, ctx_.program_manipdot, ctx_.program_point_light,
          ctx_.program_dir_light, ctx_.program_ambient_light, ctx_.program_spot_light, ctx_.program_point_force,
          ctx_.program_line_force, ctx_.program_torus_force, ctx_.program_vector_force, ctx_.program_vector_force_arrow,
          ctx_.program_vector_force_2d, ctx_.program_vector_force_3d, ctx_.program_bbox, ctx_.program_shape}) {
        ASSERT_NE(p, nullptr);
        EXPECT_NE(p->handle, 0u) << p->filename_vertex;
        // The test's working directory has no shader files: no hot reload.
        EXPECT_FALSE(p->timestamps_valid) << p->filename_vertex;
    }
}

TEST_F(Overlay_Pass, LightGizmosDrawWhereTheirLightsAre) {
    overlay::resize_manips(&ctx_.manips, 0);
    ctx_.ground_position = {0, 0, -2};
    const DVec3 light{0.5, 0.5, 1};
    auto record = [&](overlay::Manip_Kind kind) {
        overlay::Manip r = scene_record(kind, {1, 1, 1});
        r.position = light;
        r.gizmo_scale = 6;  // rewritten by the pass; only its order matters
        r.rotation = {0, 0, 0, 1};
        r.point_b = {-2, -2, -1};
        r.values = {0.8, 0, 0};
        r.point_b_start = {0.5, 0.5, -2};
        return r;
    };
    // A point on each gizmo's lines: world offsets from the light, and
    // offsets in units of the pass's 0.333 x gizmo size.
    const double across = std::tan(0.4) * 3.75;  // the spot cone's radius per unit length
    const double k = 10.0 / 3.0;                 // its length scale with no distance to the target
    const struct {
        const char* name;
        overlay::Manip_Kind kind;
        DVec3 world, sized;
        bool at_target;  // the cone's reference point on the light itself
    } cases[] = {
        {"point light: bulb equator", overlay::Manip_Kind::Point_Light, {0.70710678, 0.70710678, 0}, {}, false},
        {"point light: drop line", overlay::Manip_Kind::Point_Light, {0, 0, -1.2}, {}, false},
        {"directional light: ring", overlay::Manip_Kind::Directional_Light, {}, {0, 0.8, 0}, false},
        {"ambient light: ring", overlay::Manip_Kind::Ambient_Light, {}, {0, 0.70710678, 0.70710678}, false},
        {"spot light: cone edge", overlay::Manip_Kind::Spot_Light, {0.4 * across, 0, -1.5}, {}, false},
        // A target on the light itself: the cone's length scale is 10/3.
        {"spot light at its target", overlay::Manip_Kind::Spot_Light, {0.4 * across * k, 0, -1.5 * k}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ctx_.specific_manips = {record(c.kind)};
        if (c.at_target) ctx_.specific_manips[0].point_b_start = light;
        const std::vector<uint8_t> image = render();
        const double g = 0.333 * ctx_.specific_manips[0].gizmo_scale;
        const DVec3 p = base::add(light, base::add(c.world, base::scale(c.sized, g)));
        EXPECT_GT(around(image, pixel_of(ctx_, p))[3], 120);
        EXPECT_EQ(around(image, {2, 2})[3], 0);
    }
}

// A point light near the top of an orthographic view is seen from a point
// beside the camera; its drop line and ground cross far below it are still
// inside the view and drawn whole.
TEST_F(Overlay_Pass, AnOrthographicViewKeepsAPointLightsGroundCrossFarBelowIt) {
    overlay::resize_manips(&ctx_.manips, 0);
    side_orthographic(&ctx_);
    ctx_.ground_position = {0, 0, -4};
    overlay::Manip r = scene_record(overlay::Manip_Kind::Point_Light, {0.3, 0.3, 0.3});
    r.position = {0, 0, 4};
    ctx_.specific_manips = {r};
    const std::vector<uint8_t> image = render();
    EXPECT_GT(around(image, pixel_of(ctx_, {0.3, 0, 4}))[3], 120) << "the bulb";
    EXPECT_GT(around(image, pixel_of(ctx_, {0.15, 0, -4}))[3], 60) << "the ground cross";
    EXPECT_GT(around(image, pixel_of(ctx_, {-0.15, 0, -4}))[3], 60) << "the ground cross";
}

TEST_F(Overlay_Pass, ALightsLineToItsTargetShowsOnlyWhileSelected) {
    overlay::resize_manips(&ctx_.manips, 0);
    for (overlay::Manip_Kind kind : {overlay::Manip_Kind::Directional_Light, overlay::Manip_Kind::Spot_Light}) {
        overlay::Manip r = scene_record(kind, {1, 1, 1});
        r.position = {2, 0, 0};
        r.rotation = {0, 0, 0, 1};
        r.point_b = {-2, 0, 0};
        r.values = {0.5, 0, 0};
        ctx_.specific_manips = {r};
        const long unselected = total_alpha(render());
        ctx_.specific_manips[0].active_part = 1;
        const std::vector<uint8_t> selected = render();
        EXPECT_GT(total_alpha(selected), unselected + 500) << int(kind);
        // Dashed: along the line some pixels are lit and some are not.
        int lit = 0, dark = 0;
        for (double t = 0.2; t < 0.8; t += 0.01) {
            const std::array<int, 2> at = pixel_of(ctx_, {2 - 4 * t, 0, 0});
            (selected[size_t((at[1] * size + at[0]) * 4 + 3)] > 60 ? lit : dark)++;
        }
        EXPECT_GT(lit, 5) << int(kind);
        EXPECT_GT(dark, 5) << int(kind);
    }
}

// A selected light at from aiming at to, so that its line to the target shows.
overlay::Manip selected_light(overlay::Manip_Kind kind, const DVec3& from, const DVec3& to) {
    overlay::Manip r = scene_record(kind, {1, 1, 1});
    r.position = from;
    r.rotation = {0, 0, 0, 1};
    r.point_b = to;
    r.values = {0.5, 0, 0};
    r.active_part = 1;
    return r;
}

// The dashes of the line to the target count from the light, also when the
// light itself lies beside the view and the line comes in at its edge.
TEST_F(Overlay_Pass, ALightsLineToItsTargetIsDashedFromTheLightOutsideTheView) {
    overlay::resize_manips(&ctx_.manips, 0);
    side_orthographic(&ctx_);
    const double light_x = -8.125;  // 3.125 units beside the view's edge at -5
    for (overlay::Manip_Kind kind : {overlay::Manip_Kind::Directional_Light, overlay::Manip_Kind::Spot_Light}) {
        SCOPED_TRACE(int(kind));
        ctx_.specific_manips = {selected_light(kind, {light_x, 0, 2}, {4, 0, 2})};
        const std::vector<uint8_t> image = render();
        const int row = pixel_of(ctx_, {0, 0, 2})[1];
        int checked = 0, wrong = 0;
        for (int x = pixel_of(ctx_, {-3, 0, 2})[0]; x < pixel_of(ctx_, {3, 0, 2})[0]; x++) {
            // 40 dashes to a unit of the screen's half width, from the light.
            const double t = 40 * ((x + 0.5) / (size / 2.0) - 1 - 0.2 * light_x);
            const double f = t - std::floor(t);
            if (f < 0.2 || f > 0.8) continue;
            int alpha = 0;
            for (int y = row - 1; y <= row + 1; y++)
                alpha = std::max(alpha, int(image[size_t((y * size + x) * 4 + 3)]));
            ++checked;
            if ((alpha > 60) != (int64_t(std::floor(t)) % 2 == 0)) ++wrong;
        }
        EXPECT_GT(checked, 20);
        EXPECT_LE(wrong, checked / 10);
    }
}

// An orthographic view whose depth range starts a hair behind the eye, as the
// viewport's own: a light's line that runs back past the camera shows only
// its part in front of the camera plane, even where the stripe's depth is
// held at the near end of the range.
TEST_F(Overlay_Pass, AnOrthographicViewCutsLinesAtItsCameraPlane) {
    overlay::resize_manips(&ctx_.manips, 0);
    side_orthographic(&ctx_);
    const double n = -0.001, far = 10000;
    ctx_.view_projection[6] = 2 / (far - n);
    ctx_.view_projection[14] = 2 * (10 - n) / (far - n) - 1;
    for (overlay::Manip_Kind kind : {overlay::Manip_Kind::Directional_Light, overlay::Manip_Kind::Spot_Light}) {
        SCOPED_TRACE(int(kind));
        // From 5 behind the eye; the line crosses the camera plane at x = 0.25.
        ctx_.specific_manips = {selected_light(kind, {1, -15, 2}, {-2, 5, 2})};
        const std::vector<uint8_t> image = render();
        const int row = pixel_of(ctx_, {0, 0, 2})[1];
        int front = 0, behind = 0;
        for (double x = -1.5; x < -0.3; x += 0.05) front += around(image, pixel_of(ctx_, {x, 0, 2}))[3] > 60;
        for (double x = 0.4; x < 0.9; x += 0.02)
            for (int y = row - 2; y <= row + 2; y++)
                behind += image[size_t((y * size + pixel_of(ctx_, {x, 0, 2})[0]) * 4 + 3)];
        EXPECT_GT(front, 5);
        EXPECT_EQ(behind, 0);
    }
}

// An orthographic view whose depth range reaches far behind its eye: a
// rotate gizmo in front of the camera plane shows its rings; one that lies
// behind the camera plane is seen from its eye point beyond it (towards the
// camera plane), and its rings are cut away with all that lies behind that
// point, as the other overlay lines are cut at the camera plane.
TEST_F(Overlay_Pass, AnOrthographicViewCutsTheRotateRingsBehindItsCamera) {
    side_orthographic(&ctx_);
    ctx_.manipulator_scale = 3 / (5 * 140 * 0.00036);  // a gizmo scale of 3
    ctx_.manip_mode = overlay::Manip_Mode::Rotate;
    auto coloured = [&](double y) {
        ctx_.manips[0].position = {0, y, 0};
        const std::vector<uint8_t> image = render();
        int count = 0;  // ring pixels: the ball and the centre dot are grey
        for (size_t i = 0; i < image.size(); i += 4)
            count +=
                std::max({image[i], image[i + 1], image[i + 2]}) - std::min({image[i], image[i + 1], image[i + 2]}) >
                60;
        return count;
    };
    EXPECT_GT(coloured(0), 100);
    EXPECT_EQ(coloured(-20), 0);
}

TEST_F(Overlay_Pass, APointForceShadesItsInnerAndOuterSpheres) {
    overlay::resize_manips(&ctx_.manips, 0);
    overlay::Manip r = scene_record(overlay::Manip_Kind::Point_Force, {1, 0, 0});
    r.extent2 = {2, 0, 0};
    ctx_.specific_manips = {r};
    const std::vector<uint8_t> image = render();
    auto at = [&](const DVec3& p) {
        const std::array<int, 2> px = pixel_of(ctx_, p);
        const uint8_t* v = &image[size_t((px[1] * size + px[0]) * 4)];
        return std::array<int, 4>{v[0], v[1], v[2], v[3]};
    };
    // Seen along the right vector: inside the inner radius the light blue
    // tint (alpha 0.1), between the radii the dark shade (alpha 0.4),
    // outside nothing.
    const DVec3 right = ctx_.camera_right, up = ctx_.camera_up;
    const std::array<int, 4> inner = at(base::add(base::scale(right, 0.3), base::scale(up, 0.2)));
    const std::array<int, 4> between = at(base::scale(right, 1.5));
    EXPECT_NEAR(inner[3], 26, 3);
    EXPECT_GT(inner[2], inner[0]);
    EXPECT_NEAR(between[3], 102, 3);
    EXPECT_LE(std::max({between[0], between[1], between[2]}), 1);
    EXPECT_EQ(at(base::scale(right, 2.6))[3], 0);
    // The circles of the inner radius are lines in the force's colour.
    const std::array<int, 4> circle = around(image, pixel_of(ctx_, {0.70710678, 0.70710678, 0}));
    EXPECT_GT(circle[3], 120);
    EXPECT_EQ(dominant(circle), 2);
}

TEST_F(Overlay_Pass, ALineForceShowsItsCylindersPushArrowsAndTwist) {
    overlay::resize_manips(&ctx_.manips, 0);
    // A segment of length 4 along world z through the origin (the record's
    // axis point one unit along -z), inner radius 0.5, outer 1.
    overlay::Manip r = scene_record(overlay::Manip_Kind::Line_Force, {0.5, 0, 0});
    r.extent2 = {1, 0, 0};
    r.length = 4;
    r.move_offset = {0, 0, -1};
    auto render_with = [&](double twist, bool infinite) {
        r.values = {twist, 0, 0};
        r.flag = infinite;
        ctx_.specific_manips = {r};
        return render();
    };
    auto alpha_at = [&](const std::vector<uint8_t>& image, const DVec3& p) {
        const std::array<int, 2> px = pixel_of(ctx_, p);
        return int(image[size_t((px[1] * size + px[0]) * 4 + 3)]);
    };
    const std::vector<uint8_t> plain = render_with(0, false);
    // On the axis inside the segment: the inner cylinder's tint (alpha 0.1).
    EXPECT_NEAR(alpha_at(plain, {0, 0, 0.3}), 26, 4);
    // The push arrow runs from the start of the segment away from its end.
    const double g = ctx_.specific_manips[0].gizmo_scale;
    EXPECT_GT(around(plain, pixel_of(ctx_, {0, 0, -2 - 0.5 * g}))[3], 120);
    EXPECT_EQ(around(plain, pixel_of(ctx_, {0, 0, 2 + 0.5 * g}))[3], 0);
    // A twist adds the arc and its head; without one they are absent.
    const std::vector<uint8_t> twisted = render_with(1, false);
    EXPECT_GT(total_alpha(twisted), total_alpha(plain) + 300);
    // An infinite line draws no end circles.
    const std::array<int, 4> circle = around(plain, pixel_of(ctx_, {0.5, 0, 2}));
    const std::array<int, 4> no_circle = around(render_with(0, true), pixel_of(ctx_, {0.5, 0, 2}));
    EXPECT_GT(circle[3], no_circle[3] + 60);
}

TEST_F(Overlay_Pass, ATorusForceShowsItsRingAndValueArrowsWhiteWhenHovered) {
    overlay::resize_manips(&ctx_.manips, 0);
    overlay::Manip r = scene_record(overlay::Manip_Kind::Toroidal_Force, {0.3, 0, 0});
    r.extent2 = {0.6, 2, 0};
    auto render_with = [&](base::DVec3 values, std::array<bool, 3> hovered) {
        r.values = values;
        r.hover_axis = hovered;
        ctx_.specific_manips = {r};
        return render();
    };
    const std::vector<uint8_t> still = render_with({0, 0, 0}, {});
    // The ring of radius 2 in the torus plane, in the force's blue.
    const std::array<int, 4> ring = around(still, pixel_of(ctx_, {-2, 0, 0}));
    EXPECT_GT(ring[3], 120);
    EXPECT_EQ(dominant(ring), 2);
    // Each strength adds its arrows; none draws any with all strengths 0.
    for (const base::DVec3& values : {base::DVec3{1, 0, 0}, base::DVec3{0, 1, 0}, base::DVec3{0, 0, 1}})
        EXPECT_GT(total_alpha(render_with(values, {})), total_alpha(still) + 100)
            << values[0] << " " << values[1] << " " << values[2];
    // The push head sits a quarter turn round the ring; hovered it turns
    // white (red and green rise towards the blue's level).
    const std::array<int, 2> head = pixel_of(ctx_, {0, -2, 0});
    const std::vector<uint8_t> unlit = render_with({0, 0, 1}, {});
    const std::vector<uint8_t> lit = render_with({0, 0, 1}, {false, false, true});
    const std::array<int, 4> plain = around(unlit, head);
    EXPECT_GT(plain[3], 120);
    EXPECT_LT(plain[0], plain[2] - 60);
    int whiter = 0;
    for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
            const size_t k = size_t(((head[1] + dy) * size + head[0] + dx) * 4);
            whiter = std::max(whiter, int(lit[k]) - int(unlit[k]));
        }
    EXPECT_GT(whiter, 30);
    // A repel beyond 2 draws as 2.
    EXPECT_EQ(render_with({0, 3, 0}, {}), render_with({0, 2, 0}, {}));
}

// Hovering a value handle whitens the heads of its arrows only: the twist
// arcs, the repel lines and the push line keep the colours of their lines.
TEST_F(Overlay_Pass, AHoveredTorusHandleWhitensItsArrowHeadsOnly) {
    overlay::resize_manips(&ctx_.manips, 0);
    overlay::Manip r = scene_record(overlay::Manip_Kind::Toroidal_Force, {0.3, 0, 0});
    r.extent2 = {0.6, 2, 0};
    ctx_.specific_manips = {r};
    render();
    const double s = ctx_.specific_manips[0].gizmo_scale;
    const struct {
        const char* name;
        base::DVec3 values;
        std::array<bool, 3> hovered;
        DVec3 line;  // a point of the handle's line away from its heads
    } cases[] = {
        {"twist: the start of the arc", {1, 0, 0}, {true, false, false}, {2, 0, 0.525 * s}},
        {"repel: the centre of the cross", {0, 2, 0}, {false, true, false}, {2, 0, 0}},
        {"push: halfway round", {0, 0, 1}, {false, false, true}, {std::sqrt(2.0), -std::sqrt(2.0), 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        r.values = c.values;
        r.hover_axis = {};
        r.handle_pos = {0, 0};
        ctx_.specific_manips = {r};
        const std::vector<uint8_t> plain = render();
        r.hover_axis = c.hovered;
        ctx_.specific_manips = {r};
        const std::vector<uint8_t> lit = render();
        EXPECT_NE(plain, lit) << "the heads turn white";
        const std::array<int, 2> at = pixel_of(ctx_, c.line);
        EXPECT_GT(around(plain, at)[3], 120) << "the line is drawn there";
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++) {
                const size_t k = size_t(((at[1] + dy) * size + at[0] + dx) * 4);
                EXPECT_TRUE(std::equal(&plain[k], &plain[k + 4], &lit[k])) << dx << " " << dy;
            }
    }
}

// The twist arrows stand at four quarter turns round the torus; hovering the
// twist handle at one of them whitens that head only.
TEST_F(Overlay_Pass, HoveringOneTwistArrowWhitensOnlyItsHead) {
    overlay::resize_manips(&ctx_.manips, 0);
    look_at_origin(&ctx_, {0.5, -0.8, 9});
    overlay::Manip r = scene_record(overlay::Manip_Kind::Toroidal_Force, {0.3, 0, 0});
    r.extent2 = {0.6, 2, 0};
    r.values = {1, 0, 0};
    r.hover_axis = {true, false, false};
    r.handle_pos = {1, 0};
    ctx_.specific_manips = {r};
    const std::vector<uint8_t> image = render();
    // With a twist of 1 each head sits on the twist circle's outer point.
    const double reach = 2 + 0.525 * ctx_.specific_manips[0].gizmo_scale;
    for (int p = 0; p < 4; p++) {
        const double a = p * std::numbers::pi / 2;
        const std::array<int, 4> head = around(image, pixel_of(ctx_, {reach * std::cos(a), reach * std::sin(a), 0}));
        EXPECT_GT(head[3], 120) << p;
        EXPECT_EQ(head[0] > 200, p == 1) << p << ": " << head[0] << " " << head[1] << " " << head[2];
    }
}

// A point force's field grid of 3 x 3 x 3 cells in a box of 6, arrows of
// size 2 at their minimum size whatever their magnitude up to 1.
overlay::Manip grid_record() {
    overlay::Manip r = scene_record(overlay::Manip_Kind::Point_Force_Grid, {6, 6, 6});
    r.extent2 = {0.5, 1, 2};  // density (3 cells a side), minimum size, size
    r.length = 1;
    r.angle = 4;
    r.grid_max_index = -1;
    return r;
}

TEST_F(Overlay_Pass, VisualisationGridsDrawAnArrowPerCell) {
    overlay::resize_manips(&ctx_.manips, 0);
    overlay::Manip r = grid_record();
    r.values = {0.5, 0.5, 0.5};
    r.axis = 2;
    // Without a vector grid only the base (the box) is drawn: the control.
    ctx_.specific_manips = {r};
    const std::vector<uint8_t> base_only = render();
    EXPECT_GT(around(base_only, pixel_of(ctx_, {3, 3, 3}))[3], 60);
    // A 3 x 3 x 3 grid of unit vectors along x.
    std::vector<base::Vec4> field(27, base::Vec4{1, 0, 0, 0});
    gl::glGenBuffers(1, &ctx_.ssbo_vector_grid);
    gl::glBindBuffer(GL_SHADER_STORAGE_BUFFER, ctx_.ssbo_vector_grid);
    gl::glBufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(field.size() * sizeof(base::Vec4)), field.data(), GL_STATIC_DRAW);
    const struct {
        const char* name;
        int64_t subtype, arrow_type;
        double z;  // the height of the cell centres the arrows cross
    } cases[] = {
        {"3D line arrows", 0, 1, 2},
        {"3D solid arrows", 0, 0, 2},
        {"2D slice", 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        r.subtype = c.subtype;
        r.arrow_type = c.arrow_type;
        ctx_.specific_manips = {r};
        const std::vector<uint8_t> image = render();
        int checked = 0;
        for (double x : {-2.0, 0.0, 2.0})
            for (double y : {-2.0, 0.0, 2.0}) {
                const std::array<int, 2> at = pixel_of(ctx_, {x, y, c.z});
                if (around(base_only, at)[3] != 0) continue;  // a box edge lies there
                const std::array<int, 4> px = around(image, at);
                EXPECT_GT(px[3], 120) << x << " " << y;
                EXPECT_EQ(dominant(px), 2) << x << " " << y;
                ++checked;
            }
        EXPECT_GE(checked, 4);
    }
    gl::glDeleteBuffers(1, &ctx_.ssbo_vector_grid);
    ctx_.ssbo_vector_grid = 0;
}

// A hovered axis line of a grid that runs out of the view on both sides: its
// dashes (a tenth of a world unit each, counted from the grid's centre) stay
// where they lie on the line, though the view cuts the line's ends off.
TEST_F(Overlay_Pass, ADashedLineCutByTheViewKeepsItsDashesInPlace) {
    overlay::resize_manips(&ctx_.manips, 0);
    side_orthographic(&ctx_);
    ctx_.orthographic_width = 0.5;  // half a unit either way
    ctx_.view_projection[0] = ctx_.view_projection[9] = 2;
    ctx_.manipulator_scale = 1 / (0.5 * 140 * 0.00036);  // a gizmo scale of 1: the line spans x -2 to 2
    overlay::Manip r = grid_record();
    r.hover_axis = {true, false, false};
    ctx_.specific_manips = {r};
    const std::vector<uint8_t> image = render();
    const int row = pixel_of(ctx_, {0, 0, 0})[1];
    int checked = 0, wrong = 0;
    for (int x = 2; x < size - 2; x++) {
        const double t = 10 * std::abs((x + 0.5) / (size / 2.0) - 1) * 0.5;
        const double f = t - std::floor(t);
        if (f < 0.2 || f > 0.8) continue;
        int alpha = 0;
        for (int y = row - 1; y <= row + 1; y++) alpha = std::max(alpha, int(image[size_t((y * size + x) * 4 + 3)]));
        ++checked;
        if ((alpha > 60) != (int64_t(std::floor(t)) % 2 == 0)) ++wrong;
    }
    EXPECT_GT(checked, 40);
    EXPECT_LE(wrong, checked / 10);
}

// A zero vector keeps the arrow's minimum size and takes no turn: it draws as
// an arrow of the frame's own direction; with no minimum size it draws none.
TEST_F(Overlay_Pass, AZeroVectorDrawsAnUnturnedArrowOfTheMinimumSize) {
    overlay::resize_manips(&ctx_.manips, 0);
    overlay::Manip r = grid_record();
    r.axis = 2;
    // The base alone (a slice adds its plane), drawn without a vector grid.
    auto render_base = [&] {
        const GLuint grid = ctx_.ssbo_vector_grid;
        ctx_.ssbo_vector_grid = 0;
        ctx_.specific_manips = {r};
        const std::vector<uint8_t> image = render();
        ctx_.ssbo_vector_grid = grid;
        return image;
    };
    gl::glGenBuffers(1, &ctx_.ssbo_vector_grid);
    auto render_field = [&](base::Vec4 v, double min_size, int64_t arrow_type) {
        std::vector<base::Vec4> field(27, v);
        gl::glBindBuffer(GL_SHADER_STORAGE_BUFFER, ctx_.ssbo_vector_grid);
        gl::glBufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(field.size() * sizeof(base::Vec4)), field.data(),
                         GL_STATIC_DRAW);
        r.extent2[1] = min_size;
        r.arrow_type = arrow_type;
        ctx_.specific_manips = {r};
        return render();
    };
    const struct {
        const char* name;
        int64_t subtype, arrow_type;
        base::Vec4 unturned;  // a short vector whose arrow keeps the frame's direction
    } cases[] = {
        {"solid arrows point along +z", 0, 0, {0, 0, 1e-3f, 0}},
        {"line arrows point along -z", 0, 1, {0, 0, -1e-3f, 0}},
        {"a slice's arrows at the angle 0 of the plane", 1, 0, {0, 1e-3f, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        r.subtype = c.subtype;
        const std::vector<uint8_t> base_only = render_base();
        const std::vector<uint8_t> zero = render_field({0, 0, 0, 0}, 1, c.arrow_type);
        EXPECT_GT(total_alpha(zero), total_alpha(base_only) + 1000);
        EXPECT_EQ(zero, render_field(c.unturned, 1, c.arrow_type));
        EXPECT_EQ(render_field({0, 0, 0, 0}, 0, c.arrow_type), base_only);
    }
    gl::glDeleteBuffers(1, &ctx_.ssbo_vector_grid);
    ctx_.ssbo_vector_grid = 0;
}

// The triangles a grid record's draws make (instances times triangles per
// instance), counted by the GL, and the depth test the pass leaves behind.
TEST_F(Overlay_Pass, AGridDrawsOneArrowPerCellOfItsSliceOrVolume) {
    overlay::resize_manips(&ctx_.manips, 0);
    overlay::Manip r = scene_record(overlay::Manip_Kind::Simulation_Grid, {10, 4, 6});
    r.extent2 = {1, 0.5, 1};  // density 1: 10 x 4 x 6 cells
    r.length = 1;
    r.angle = 1;
    r.grid_max_index = -1;
    std::vector<base::Vec4> field(240, base::Vec4{0, 0, 1, 0});
    GLuint query = 0;
    gl::glGenQueries(1, &query);
    auto triangles = [&](bool with_grid) {
        ctx_.ssbo_vector_grid = 0;
        if (with_grid) {
            gl::glGenBuffers(1, &ctx_.ssbo_vector_grid);
            gl::glBindBuffer(GL_SHADER_STORAGE_BUFFER, ctx_.ssbo_vector_grid);
            gl::glBufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(field.size() * sizeof(base::Vec4)), field.data(),
                             GL_STATIC_DRAW);
        }
        ctx_.specific_manips = {r};
        renderer::framebuffer_bind_texture(targets_.framebuffer, targets_.overlay_texture, targets_.depth_texture);
        gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, ctx_.ssbo_vertices);
        gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, ctx_.ssbo_line_vertices);
        gl::glBindVertexArray(ctx_.vao);
        gl::glBeginQuery(GL_PRIMITIVES_GENERATED, query);
        renderer::render_specific_manips(&ctx_, renderer::View{0, 0, size, size}, 0);
        gl::glEndQuery(GL_PRIMITIVES_GENERATED);
        EXPECT_FALSE(gl::glIsEnabled(GL_DEPTH_TEST)) << "the depth test is left off";
        gl::glBindVertexArray(0);
        gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (ctx_.ssbo_vector_grid) gl::glDeleteBuffers(1, &ctx_.ssbo_vector_grid);
        ctx_.ssbo_vector_grid = 0;
        GLuint64 n = 0;
        gl::glGetQueryObjectui64v(query, GL_QUERY_RESULT, &n);
        return int64_t(n);
    };
    const int64_t line_arrow = ctx_.vertex_shapes[size_t(overlay::Vertex_Shape::Vector_Force_Line)].count / 3;
    const int64_t solid_arrow = ctx_.vertex_shapes[size_t(overlay::Vertex_Shape::Arrow)].count / 2 / 3;
    const struct {
        const char* what;
        int64_t subtype, arrow_type, axis, instances, per_instance;
    } cases[] = {
        {"slice across y", 1, 0, 1, 10 * 6, line_arrow},
        {"slice across x", 1, 0, 0, 4 * 6, line_arrow},
        {"slice across z", 1, 0, 2, 10 * 4, line_arrow},
        {"no slice axis", 1, 0, 3, 0, line_arrow},
        {"3D line arrows", 0, 1, 2, 240, line_arrow},
        {"3D solid arrows: half the range's vertices", 0, 0, 2, 240, solid_arrow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        r.subtype = c.subtype;
        r.arrow_type = c.arrow_type;
        r.axis = c.axis;
        const int64_t base_only = triangles(false);
        EXPECT_GT(base_only, 0);
        EXPECT_EQ(triangles(true) - base_only, c.instances * c.per_instance);
    }
    gl::glDeleteQueries(1, &query);
}

}  // namespace
