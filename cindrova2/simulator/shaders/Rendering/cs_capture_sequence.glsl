#version 440 core
// Captures one frame of a sequence into its tile of a sheet (a flipbook):
// the tile at `tile` (column, row) of `tiles_per_row` columns, each
// `tile_size` pixels, receives the source image reduced by a box filter.
// Rows count from the top of the sheet.
#include "shaders/Common/math.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D source;
layout(rgba32f, binding = 0) writeonly uniform image2D sheet;

uniform ivec2 tile;
uniform ivec2 tile_size;

void main() {
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(pixel, tile_size))) return;
    ivec2 sheet_size = imageSize(sheet);
    vec4 c = box_filter_2d(source, pixel, tile_size);
    ivec2 at = ivec2(tile.x * tile_size.x + pixel.x, sheet_size.y - (tile.y + 1) * tile_size.y + pixel.y);
    if (all(greaterThanEqual(at, ivec2(0))) && all(lessThan(at, sheet_size))) imageStore(sheet, at, c);
}
