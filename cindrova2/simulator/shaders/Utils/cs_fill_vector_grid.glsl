#version 440 core
// Fills the vector grid that the force gizmo draws: one vec4 per arrow
// cell (xyz the field vector, w unused), in the order the overlay reads it
// (3-D: (x · ny + y) · nz + z; a slice across axis 2: x · ny + y, axis 1:
// x · nz + z, axis 0: y · nz + z). The field by `force_type`: 0 vector
// fields, 1 the noise force of node `node_id`, 2 the simulation's velocity,
// 3 point, 4 line and 5 toroidal forces, 6 the vorticles' swirl.
#define COOL_COMPILE_TIME_CONSTANT0 16
#include "shaders/Common/math.glinc"
#include "shaders/Common/simulation.glinc"
#include "shaders/Common/emitter.glinc"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(binding = 0) uniform sampler3D vector_field;
layout(binding = 9) uniform sampler3D velocity_texture;
layout(binding = 10) uniform sampler3D volume_texture;

layout(std430, binding = 0) writeonly buffer Vector_Grid { vec4 grid[]; };

#define SDF_STACK_DEPTH COOL_COMPILE_TIME_CONSTANT0
#define SDF_OPS_BINDING 1
#include "shaders/Common/library_SDF.glinc"

uniform float time_in_seconds;

#define FORCES_BINDING 2
#define FORCE_VECTOR_FIELD vector_field
#define FORCE_MASK(start, count, p) sdf_program_distance(0, start, count, p, time_in_seconds)
#include "shaders/Simulation/Includes/forces.glinc"

#define VORTICLES_BINDING 3
#include "shaders/Common/vorticles.glinc"

uniform float density;       // arrows per metre
uniform float voxel_size;
uniform int mode;            // 0 a 3-D grid, 1 a slice
uniform int simulation_mode;
uniform float offset;        // the slice's place across its axis, 0 to 1
uniform int axis;
uniform int force_type;
uniform uint node_id;
uniform int vorticles_count;
uniform float vorticles_ramp;
uniform ivec3 volume_size;
uniform ivec3 grid_size;

vec3 vorticles_swirl(vec3 p) {
    vec3 v = vec3(0.0);
    int count = min(vorticles_count, vorticles.length());
    for (int i = 0; i < count; i++) {
        Vorticle w = vorticles[i];
        if (w.state.w == 0.0) continue;
        float radius = max(w.position_size.w, 1e-3);
        vec3 d = p - w.position_size.xyz;
        float r2 = dot(d, d);
        if (r2 > 9.0 * radius * radius) continue;
        float age = w.state.y > 0.0 ? w.state.x / w.state.y : 1.0;
        float fade = vorticles_ramp > 0.0 ? saturate(min(age, 1.0 - age) / vorticles_ramp) : 1.0;
        v += fade * exp(-r2 / (2.0 * radius * radius)) * w.axis_speed.w * cross(w.axis_speed.xyz, d) / radius;
    }
    return v;
}

int force_kind(int type) {
    if (type == 0) return FORCE_TYPE_VECTOR_FIELD;
    if (type == 1) return FORCE_TYPE_NOISE;
    if (type == 3) return FORCE_TYPE_POINT;
    if (type == 4) return FORCE_TYPE_LINE;
    if (type == 5) return FORCE_TYPE_TOROIDAL;
    return -1;
}

vec3 field_at(vec3 p) {
    if (force_type == 2) return textureLod(velocity_texture, p / vec3(volume_size), 0.0).xyz;
    if (force_type == 6) return vorticles_swirl(p);
    int kind = force_kind(force_type);
    vec4 volume = textureLod(volume_texture, p / vec3(volume_size), 0.0);
    vec3 velocity = textureLod(velocity_texture, p / vec3(volume_size), 0.0).xyz;
    float temperature = simulation_mode == 0 ? volume.y : 0.0;
    // The live records: the simulation's forces and every emitter's.
    int count = sim_start_forces + sim_num_forces;
    for (int e = 0; e < min(emitterCount, 8); e++) count = max(count, emitter[e].start_forces + emitter[e].num_forces);
    count = min(count, forces.length());
    vec3 sum = vec3(0.0);
    for (int i = 0; i < count; i++) {
        Force f = forces[i];
        if (f.type != kind) continue;
        if (kind == FORCE_TYPE_NOISE && floatBitsToUint(f.params[8]) != node_id) continue;
        sum += force_single(f, p, velocity, volume.x, temperature, time_in_seconds, voxel_size).acceleration;
    }
    return sum;
}

void main() {
    uint index = gl_GlobalInvocationID.x;
    ivec3 n = max(grid_size, ivec3(1));
    vec3 size = vec3(volume_size);
    vec3 cell;
    uint count;
    if (mode == 0) {
        count = uint(n.x * n.y * n.z);
        if (index >= count) return;
        int i = int(index);
        cell = vec3(i / (n.y * n.z), (i / n.z) % n.y, i % n.z);
    } else {
        float across = clamp(offset, 0.0, 1.0) * float(n[clamp(axis, 0, 2)]) - 0.5;
        if (axis == 2) {
            count = uint(n.x * n.y);
            if (index >= count) return;
            cell = vec3(int(index) / n.y, int(index) % n.y, across);
        } else if (axis == 1) {
            count = uint(n.x * n.z);
            if (index >= count) return;
            cell = vec3(int(index) / n.z, across, int(index) % n.z);
        } else {
            count = uint(n.y * n.z);
            if (index >= count) return;
            cell = vec3(across, int(index) / n.z, int(index) % n.z);
        }
    }
    vec3 p = (cell + 0.5) / vec3(n) * size;
    grid[index] = vec4(field_at(p), 0.0);
}
