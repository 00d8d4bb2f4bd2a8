#version 440 core
// Marks every pool slot free: position 0, size 1, colour white, velocity 0,
// lifetime -1 (free), current lifetime 1, id 0.
#include "shaders/Common/math.glinc"
#include "shaders/Common/GPU_particles.glinc"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) writeonly buffer Pool { Pool_Particle particles[]; };

uniform uint particles_count;

void main() {
    uint i = LINEAR_INVOCATION_INDEX();
    if (i >= particles_count) return;
    Pool_Particle p;
    p.position = vec3(0.0);
    p.size_timeoffset = pack_half_pair(vec2(1.0, 0.0));
    p.velocity_xy = pack_half_pair(vec2(0.0));
    p.velocityz_fuel = pack_half_pair(vec2(0.0));
    p.current_lifetime = 1.0;
    p.lifetime = -1.0;
    p.color_xy = pack_half_pair(vec2(1.0));
    p.color_zw = pack_half_pair(vec2(1.0));
    p.display_color_xy = pack_half_pair(vec2(1.0));
    p.display_color_zw = pack_half_pair(vec2(1.0));
    p.packed_bounciness_sliding = 0u;
    p.smoke_flames = 0u;
    p.temperature_velocityscale = 0u;
    p.occlusion_displaysize = pack_half_pair(vec2(0.0, 1.0));
    p.previous_position = vec3(0.0);
    p.mass_physics = 0u;
    p.id = 0u;
    p._pad[0] = 0u;
    p._pad[1] = 0u;
    p._pad[2] = 0u;
    particles[i] = p;
}
