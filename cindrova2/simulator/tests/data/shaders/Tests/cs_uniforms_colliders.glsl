#version 440 core
// Declares the collider array and its count.
layout(local_size_x = 1) in;
layout(std430, binding = 0) buffer Out { float result[]; };
struct Advect_Collider {
    vec3 collider_albedo;
    float velocity_transfer_volume;
    vec3 collider_emissive;
    float velocity_transfer_particle;
    int start_shapes;
    int num_shapes;
    float collider_active;
    uint flags;
};
uniform Advect_Collider collider[8];
uniform int colliderCount;

void main() {
    float s = 0.0;
    for (int i = 0; i < colliderCount; i++) {
        s += dot(collider[i].collider_albedo, vec3(1.0));
        s += collider[i].velocity_transfer_volume;
        s += dot(collider[i].collider_emissive, vec3(1.0));
        s += collider[i].velocity_transfer_particle;
        s += float(collider[i].start_shapes);
        s += float(collider[i].num_shapes);
        s += collider[i].collider_active;
        s += float(collider[i].flags);
    }
    result[0] = s;
}
