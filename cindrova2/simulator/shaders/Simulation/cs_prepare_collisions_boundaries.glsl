#version 440 core
// One face of the domain box on one multigrid level: the mask is and-ed
// into the face voxels, closing the wall side of the voxels along a blocked
// wall.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform usampler3D collision_texture;
layout(r8ui, binding = 0) writeonly uniform uimage3D collision_out;

uniform uint u_dir_id;       // the face's normal axis
uniform int u_offset;        // the face's coordinate on that axis
uniform uint u_face_mask;

void main() {
    ivec3 size = textureSize(collision_texture, 0);
    ivec2 id = ivec2(gl_GlobalInvocationID.xy);
    ivec3 cell;
    if (u_dir_id == 0u) cell = ivec3(u_offset, id.x, id.y);
    else if (u_dir_id == 1u) cell = ivec3(id.x, u_offset, id.y);
    else cell = ivec3(id.x, id.y, u_offset);
    if (any(lessThan(cell, ivec3(0))) || any(greaterThanEqual(cell, size))) return;
    uint value = texelFetch(collision_texture, cell, 0).r & u_face_mask;
    imageStore(collision_out, cell, uvec4(value));
}
