#include "cindrova2/simulator_setup/simulator_setup_camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/math.h"
#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/simulator_setup/simulator_setup_convert.h"

namespace cindrova2 {

namespace {

using Mat4 = float[4][4];   // column-major: m[column][row]

// The records keep their matrices as float[4][4]; the maths is the kit's.
void identity(Mat4 m) {
    const base::Mat4 i = base::mat4_identity<float>();
    std::memcpy(m, i.data(), sizeof(Mat4));
}

void multiply(const Mat4 a, const Mat4 b, Mat4 out) {
    base::Mat4 x, y;
    std::memcpy(x.data(), a, sizeof(Mat4));
    std::memcpy(y.data(), b, sizeof(Mat4));
    const base::Mat4 r = base::mat4_mul(x, y);
    std::memcpy(out, r.data(), sizeof(Mat4));
}


}  // namespace

void set_render_camera(cindrova_simulator::Context* ctx, nodes::Node_Camera* cam, float render_width,
                       float render_height, float pixel_offset_x, float pixel_offset_y) {
    cindrova_simulator::Simulation_Context& sc = ctx->sim_ctx;
    const float vs = sc.voxel_size > 0 ? sc.voxel_size : 1.0f;
    // World to grid units: the grid's centre is the origin of the ray-marcher.
    float grid_offset[3];
    for (int i = 0; i < 3; i++) grid_offset[i] = (sc.zero_position_in_units[i] - float(sc.num_voxels[i]) * vs * 0.5f) / vs;

    sc.cam_fov = float(cam->field_of_view);
    copy3(cam->forward, sc.cam_f);
    copy3(cam->right, sc.cam_r);
    copy3(cam->up, sc.cam_u);
    for (int i = 0; i < 3; i++) sc.cam_pos[i] = float(cam->position[i]) / vs + grid_offset[i];
    sc.use_orthographic = cam->projection == cindrova_simulator::Camera_Projection::Orthographic;
    // The width is the node's value as it stands: the ray-marcher offsets
    // orthographic rays by it in grid units, as the overlay's camera takes
    // it (voxel size times the width in the scene's units).
    sc.orthographic_width = float(cam->orthographic_width);

    // The frustum's half extent at unit distance; the ray-marcher's right and
    // up vectors carry it, so a pixel's ray is forward + right * x + up * y.
    const float t = sc.use_orthographic ? 1.0f : std::tan(float(cam->field_of_view) * float(M_PI) / 180.0f * 0.5f);
    const float ca = sc.cam_aspect > 0 ? sc.cam_aspect : 1.0f, va = sc.viewport_aspect > 0 ? sc.viewport_aspect : 1.0f;
    const float sx = ca > va ? t : t * va / ca, sy = ca > va ? t / va : t / ca;

    auto& u = sc.uniforms_raymarch;
    std::memcpy(u.cam_f, sc.cam_f, sizeof u.cam_f);
    for (int i = 0; i < 3; i++) {
        u.cam_r[i] = sc.cam_r[i] * sx;
        u.cam_u[i] = sc.cam_u[i] * sy;
    }
    std::memcpy(u.cam_pos, sc.cam_pos, sizeof u.cam_pos);
    u.use_orthographic = sc.use_orthographic;
    u.orthographic_width = sc.orthographic_width;

    // World to grid units.
    identity(sc.model_mat);
    for (int i = 0; i < 3; i++) {
        sc.model_mat[i][i] = 1.0f / vs;
        sc.model_mat[3][i] = grid_offset[i];
    }

    // Near and far in grid units, kept apart and in front of the camera.
    const float nn = float(cam->near_plane) / vs, ff = float(cam->far_plane) / vs;
    float near_plane = std::isnan(nn) ? ff : std::min(nn, ff);
    float far_plane = std::isnan(nn) ? ff : std::max(nn, ff);
    far_plane = std::isnan(far_plane) ? near_plane + 0.001f : std::max(far_plane, near_plane + 0.001f);
    if (near_plane < 0.001f) {
        far_plane = far_plane + 0.001f - near_plane;
        near_plane = 0.001f;
    }

    // Grid units to the camera's view: right, up and backwards as its axes.
    Mat4 view;
    identity(view);
    const float* f = sc.cam_f;
    const float* r = sc.cam_r;
    const float* up = sc.cam_u;
    const float* p = sc.cam_pos;
    for (int i = 0; i < 3; i++) {
        view[i][0] = r[i];
        view[i][1] = up[i];
        view[i][2] = -f[i];
    }
    view[3][0] = -(r[0] * p[0] + r[1] * p[1] + r[2] * p[2]);
    view[3][1] = -(up[0] * p[0] + up[1] * p[1] + up[2] * p[2]);
    view[3][2] = f[0] * p[0] + f[1] * p[1] + f[2] * p[2];

    const float w = render_width > 0 ? render_width : 1.0f, h = render_height > 0 ? render_height : 1.0f;
    Mat4 projection;
    std::memset(projection, 0, sizeof projection);
    if (sc.use_orthographic) {
        // The width the display resolution uses of the render size.
        const double dx = std::trunc(double(cam->display_resolution[0].value)),
                     dy = std::trunc(double(cam->display_resolution[1].value));
        const float wt = std::trunc(w), ht = std::trunc(h);
        const float used = dy > 0 && dx / dy > double(wt) / double(ht) ? wt : std::trunc(float(dy > 0 ? dx / dy : 1.0) * ht);
        const float hw = sc.orthographic_width * wt / (used > 0 ? used : wt);
        projection[0][0] = hw > 0 ? 1.0f / hw : 1.0f;
        projection[1][1] = hw > 0 ? va / hw : 1.0f;
        projection[2][2] = -0.001f;
        projection[3][3] = 1;
    } else {
        // The frustum over the whole pixels of the target, as a part of the
        // camera's full view of the render size, shifted by the pixel offset.
        const cindrova_simulator::Texture_Swap_Chain& opaque =
            ctx->textures[size_t(cindrova_simulator::Texture_Name::Render_Opaque)];
        // Without a target texture yet, the frustum is the whole view.
        const float size[2] = {w, h};
        const float target[2] = {opaque.w > 0 ? float(opaque.w) : w, opaque.h > 0 ? float(opaque.h) : h};
        const float offset[2] = {pixel_offset_x, pixel_offset_y}, scale[2] = {sx, sy};
        for (int a = 0; a < 2; a++) {
            const float lo = (2.0f * (offset[a] - 0.5f) / size[a] - 1.0f) * scale[a];
            const float hi = (2.0f * (target[a] + offset[a] - 0.5f) / size[a] - 1.0f) * scale[a];
            projection[a][a] = 2.0f / (hi - lo);
            projection[2][a] = (hi + lo) / (hi - lo);
        }
        projection[2][2] = -(far_plane + near_plane) / (far_plane - near_plane);
        projection[3][2] = -2.0f * far_plane * near_plane / (far_plane - near_plane);
        projection[2][3] = -1;
    }

    Mat4 pv;
    multiply(projection, view, pv);
    multiply(pv, sc.model_mat, sc.pvm_mat);
}

}  // namespace cindrova2
