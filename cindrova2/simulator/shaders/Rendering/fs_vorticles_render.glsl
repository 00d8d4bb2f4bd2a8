#version 440 core
// The vorticle discs into the opaque-geometry image; the alpha carries 1 +
// the distance from the camera in voxels, as the meshes' does.
uniform vec3 cam_pos;
uniform float to_voxel_scale;
uniform vec3 center_pos;

in vec3 grid_position;
in vec3 tint;

layout(location = 0) out vec4 color;

void main() {
    vec3 camera = (cam_pos + center_pos) * to_voxel_scale;
    color = vec4(tint, 1.0 + length(grid_position - camera));
}
