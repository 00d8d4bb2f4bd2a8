#include "cindrova2/simulator_setup/simulator_setup_camera.h"

#include <cmath>
#include <cstring>

#include "base/math.h"
#include "cindrova2/nodes/node_camera.h"

namespace cindrova2 {

namespace {

using base::Mat4;   // column-major: element (row, column) at column * 4 + row

// The element of a column and row (m[column][row] of a 4x4 array).
float& at(Mat4& m, int column, int row) { return m[size_t(column * 4 + row)]; }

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
    // In voxels from the centre of the box, as the ray-march places its rays.
    for (int i = 0; i < 3; i++)
        sc.cam_pos[i] = float((cam->position[i] + sc.zero_position_in_units[i]) / voxel_size - 0.5 * double(sc.num_voxels[i]));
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
    Mat4 model = base::mat4_identity<float>();
    for (int i = 0; i < 3; i++) {
        at(model, i, i) = voxel_size;
        at(model, 3, i) = -sc.zero_position_in_units[i];
    }
    static_assert(sizeof sc.model_mat == sizeof model && sizeof sc.pvm_mat == sizeof model);
    std::memcpy(sc.model_mat, model.data(), sizeof model);

    // Metres to the camera's view: right, up and backwards as its axes.
    Mat4 view = base::mat4_identity<float>();
    const float f[3] = {sc.cam_f[0], sc.cam_f[1], sc.cam_f[2]};
    const float r[3] = {sc.cam_r[0], sc.cam_r[1], sc.cam_r[2]};
    const float up[3] = {sc.cam_u[0], sc.cam_u[1], sc.cam_u[2]};
    float eye[3];
    copy3(eye, cam->position);
    for (int i = 0; i < 3; i++) {
        at(view, i, 0) = r[i];
        at(view, i, 1) = up[i];
        at(view, i, 2) = -f[i];
    }
    at(view, 3, 0) = -(r[0] * eye[0] + r[1] * eye[1] + r[2] * eye[2]);
    at(view, 3, 1) = -(up[0] * eye[0] + up[1] * eye[1] + up[2] * eye[2]);
    at(view, 3, 2) = f[0] * eye[0] + f[1] * eye[1] + f[2] * eye[2];

    const float w = render_width > 0 ? render_width : 1.0f, h = render_height > 0 ? render_height : 1.0f;
    const float aspect = w / h;
    float near_plane = float(cam->near_plane), far_plane = float(cam->far_plane);
    if (!(near_plane > 0)) near_plane = 0.01f;
    if (!(far_plane > near_plane)) far_plane = near_plane + 1000.0f;
    Mat4 projection{};
    if (sc.use_orthographic) {
        const float half_w = float(cam->orthographic_width) * 0.5f, half_h = half_w / aspect;
        at(projection, 0, 0) = half_w > 0 ? 1.0f / half_w : 1.0f;
        at(projection, 1, 1) = half_h > 0 ? 1.0f / half_h : 1.0f;
        at(projection, 2, 2) = -2.0f / (far_plane - near_plane);
        at(projection, 3, 2) = -(far_plane + near_plane) / (far_plane - near_plane);
        at(projection, 3, 3) = 1;
    } else {
        const float t = std::tan(float(cam->field_of_view) * 0.5f * float(M_PI) / 180.0f);
        const float focal = t > 0 ? 1.0f / t : 1.0f;
        at(projection, 0, 0) = focal / aspect;
        at(projection, 1, 1) = focal;
        at(projection, 2, 2) = -(far_plane + near_plane) / (far_plane - near_plane);
        at(projection, 2, 3) = -1;
        at(projection, 3, 2) = -2.0f * far_plane * near_plane / (far_plane - near_plane);
    }
    // A sub-pixel shift of the image (jittered sampling).
    const float shift_x = (pixel_centre_x - 0.5f) * 2.0f / w, shift_y = (pixel_centre_y - 0.5f) * 2.0f / h;
    Mat4 jitter = base::mat4_identity<float>();
    at(jitter, 3, 0) = shift_x;
    at(jitter, 3, 1) = shift_y;

    const Mat4 pvm = base::mat4_mul(base::mat4_mul(base::mat4_mul(jitter, projection), view), model);
    std::memcpy(sc.pvm_mat, pvm.data(), sizeof pvm);
}

}  // namespace cindrova2
