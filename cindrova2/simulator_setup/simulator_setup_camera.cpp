#include "cindrova2/simulator_setup/simulator_setup_camera.h"

#include <cmath>
#include <cstring>

#include "cindrova2/nodes/node_camera.h"

namespace cindrova2 {

namespace {

using Mat4 = float[4][4];   // column-major: m[column][row]

void identity(Mat4 m) {
    std::memset(m, 0, sizeof(Mat4));
    for (int i = 0; i < 4; i++) m[i][i] = 1;
}

void multiply(const Mat4 a, const Mat4 b, Mat4 out) {
    Mat4 r;
    for (int c = 0; c < 4; c++)
        for (int row = 0; row < 4; row++) {
            float s = 0;
            for (int k = 0; k < 4; k++) s += a[k][row] * b[c][k];
            r[c][row] = s;
        }
    std::memcpy(out, r, sizeof(Mat4));
}

void copy3(float out[3], const std::array<double, 3>& v) {
    for (int i = 0; i < 3; i++) out[i] = float(v[i]);
}

}  // namespace

void set_simulation_camera(cindrova_simulator::Context* ctx, nodes::Node_Camera* cam, float render_width,
                           float render_height, float pixel_centre_x, float pixel_centre_y) {
    cindrova_simulator::Simulation_Context& sc = ctx->sim_ctx;
    const float voxel_size = sc.voxel_size > 0 ? sc.voxel_size : 1.0f;

    sc.cam_fov = float(cam->field_of_view);
    copy3(sc.cam_f, cam->forward);
    copy3(sc.cam_r, cam->right);
    copy3(sc.cam_u, cam->up);
    for (int i = 0; i < 3; i++) sc.cam_pos[i] = float((cam->position[i] + sc.zero_position_in_units[i]) / voxel_size);
    sc.use_orthographic = cam->projection == cindrova_simulator::Camera_Projection::Orthographic;
    sc.orthographic_width = float(cam->orthographic_width / voxel_size);

    auto& u = sc.uniforms_raymarch;
    std::memcpy(u.cam_f, sc.cam_f, sizeof u.cam_f);
    std::memcpy(u.cam_r, sc.cam_r, sizeof u.cam_r);
    std::memcpy(u.cam_u, sc.cam_u, sizeof u.cam_u);
    std::memcpy(u.cam_pos, sc.cam_pos, sizeof u.cam_pos);
    u.use_orthographic = sc.use_orthographic;
    u.orthographic_width = sc.orthographic_width;

    // Grid units to metres.
    identity(sc.model_mat);
    for (int i = 0; i < 3; i++) {
        sc.model_mat[i][i] = voxel_size;
        sc.model_mat[3][i] = -sc.zero_position_in_units[i];
    }

    // Metres to the camera's view: right, up and backwards as its axes.
    Mat4 view;
    identity(view);
    const float f[3] = {sc.cam_f[0], sc.cam_f[1], sc.cam_f[2]};
    const float r[3] = {sc.cam_r[0], sc.cam_r[1], sc.cam_r[2]};
    const float up[3] = {sc.cam_u[0], sc.cam_u[1], sc.cam_u[2]};
    float eye[3];
    copy3(eye, cam->position);
    for (int i = 0; i < 3; i++) {
        view[i][0] = r[i];
        view[i][1] = up[i];
        view[i][2] = -f[i];
    }
    view[3][0] = -(r[0] * eye[0] + r[1] * eye[1] + r[2] * eye[2]);
    view[3][1] = -(up[0] * eye[0] + up[1] * eye[1] + up[2] * eye[2]);
    view[3][2] = f[0] * eye[0] + f[1] * eye[1] + f[2] * eye[2];

    const float w = render_width > 0 ? render_width : 1.0f, h = render_height > 0 ? render_height : 1.0f;
    const float aspect = w / h;
    float near_plane = float(cam->near_plane), far_plane = float(cam->far_plane);
    if (!(near_plane > 0)) near_plane = 0.01f;
    if (!(far_plane > near_plane)) far_plane = near_plane + 1000.0f;
    Mat4 projection;
    std::memset(projection, 0, sizeof projection);
    if (sc.use_orthographic) {
        const float half_w = float(cam->orthographic_width) * 0.5f, half_h = half_w / aspect;
        projection[0][0] = half_w > 0 ? 1.0f / half_w : 1.0f;
        projection[1][1] = half_h > 0 ? 1.0f / half_h : 1.0f;
        projection[2][2] = -2.0f / (far_plane - near_plane);
        projection[3][2] = -(far_plane + near_plane) / (far_plane - near_plane);
        projection[3][3] = 1;
    } else {
        const float t = std::tan(float(cam->field_of_view) * 0.5f * float(M_PI) / 180.0f);
        const float focal = t > 0 ? 1.0f / t : 1.0f;
        projection[0][0] = focal / aspect;
        projection[1][1] = focal;
        projection[2][2] = -(far_plane + near_plane) / (far_plane - near_plane);
        projection[2][3] = -1;
        projection[3][2] = -2.0f * far_plane * near_plane / (far_plane - near_plane);
    }
    // A sub-pixel shift of the image (jittered sampling).
    const float shift_x = (pixel_centre_x - 0.5f) * 2.0f / w, shift_y = (pixel_centre_y - 0.5f) * 2.0f / h;
    Mat4 jitter;
    identity(jitter);
    jitter[3][0] = shift_x;
    jitter[3][1] = shift_y;

    Mat4 pv;
    multiply(jitter, projection, pv);
    multiply(pv, view, pv);
    multiply(pv, sc.model_mat, sc.pvm_mat);
}

}  // namespace cindrova2
