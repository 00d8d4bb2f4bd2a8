#version 440 core
// One face of the domain box on one multigrid level, one invocation a face
// voxel.
//
// u_should_set: the face voxels are set to the mask (the coarse levels'
// faces start each step as open fluid, 255, whatever walls the last step
// closed); the pass reads nothing then, so the faces of one level may be
// set by dispatches that meet at the box's edges without ordering them.
//
// Otherwise the mask is and-ed into the face voxels, closing the wall side
// of the voxels along a blocked wall. On the finest level (u_is_top_level)
// no fluid crosses the closed wall: the velocity component along the face's
// normal axis of each fluid voxel on it is set to 0 (collider voxels keep
// the velocity the collision pass lent them).
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform usampler3D collision_texture;
layout(r8ui, binding = 0) writeonly uniform uimage3D collision_out;
layout(rgba16f, binding = 1) uniform image3D velocity_image;

uniform uint u_dir_id;       // the face's normal axis
uniform int u_offset;        // the face's coordinate on that axis
uniform uint u_face_mask;
uniform bool u_should_set;
uniform bool u_is_top_level;

void main() {
    ivec3 size = textureSize(collision_texture, 0);
    ivec2 id = ivec2(gl_GlobalInvocationID.xy);
    ivec3 cell;
    if (u_dir_id == 0u) cell = ivec3(u_offset, id.x, id.y);
    else if (u_dir_id == 1u) cell = ivec3(id.x, u_offset, id.y);
    else cell = ivec3(id.x, id.y, u_offset);
    if (any(lessThan(cell, ivec3(0))) || any(greaterThanEqual(cell, size))) return;
    if (u_should_set) {
        imageStore(collision_out, cell, uvec4(u_face_mask));
        return;
    }
    uint before = texelFetch(collision_texture, cell, 0).r;
    imageStore(collision_out, cell, uvec4(before & u_face_mask));
    if (!u_is_top_level || before == 0u || u_dir_id > 2u) return;
    if (any(greaterThanEqual(cell, imageSize(velocity_image)))) return;
    vec4 v = imageLoad(velocity_image, cell);
    v[int(u_dir_id)] = 0.0;
    imageStore(velocity_image, cell, v);
}
