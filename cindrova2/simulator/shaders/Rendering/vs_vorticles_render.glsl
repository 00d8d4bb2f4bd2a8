#version 440 core
// The vorticle view: each live vorticle as a hexagonal disc (six triangles,
// 18 vertices per instance) in the plane across its rotation axis, its
// radius the vorticle's. Dead vorticles give no triangle.
#include "shaders/Common/vorticles.glinc"

uniform mat4 PVM;
uniform vec3 cam_pos;
uniform float display_scale;
uniform int particles_count;
uniform float to_voxel_scale;
uniform vec3 center_pos;

out vec3 grid_position;
out vec3 tint;

float saturate_speed(float speed) { return clamp(abs(speed), 0.0, 1.0); }

void main() {
    int index = gl_InstanceID;
    Vorticle v = vorticles[index];
    // Slots past the vorticle count, and dead vorticles, give no triangle.
    if (index >= particles_count || v.state.w < 0.5) {
        gl_Position = vec4(0.0, 0.0, 2.0, 1.0);   // outside the clip volume
        return;
    }
    vec3 axis = length(v.axis_speed.xyz) > 1e-6 ? normalize(v.axis_speed.xyz) : vec3(0.0, 0.0, 1.0);
    vec3 a = normalize(abs(axis.z) < 0.9 ? cross(axis, vec3(0.0, 0.0, 1.0)) : cross(axis, vec3(1.0, 0.0, 0.0)));
    vec3 b = cross(axis, a);
    int triangle = gl_VertexID / 3;
    int corner = gl_VertexID % 3;
    vec3 p = v.position_size.xyz;
    if (corner > 0) {
        float angle = 6.2831853 * float(triangle + corner - 1) / 6.0;
        p += (cos(angle) * a + sin(angle) * b) * v.position_size.w * display_scale;
    }
    grid_position = p;
    // Colour by axis, brighter with speed.
    tint = (0.5 + 0.5 * axis) * (0.5 + 0.5 * saturate_speed(v.axis_speed.w));
    // The camera's matrix takes world places: the grid voxel back to the world.
    gl_Position = PVM * vec4(p / to_voxel_scale - center_pos, 1.0);
}
