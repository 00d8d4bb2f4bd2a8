#pragma once
// FGA vector fields: a text grid of vectors with its bounding box.
#include <cstdint>
#include <span>

#include "kam/context.h"

namespace kam {

struct Vector_Field {
    int64_t size[3] = {0, 0, 0};
    float bounds_min[3] = {0, 0, 0};
    float bounds_max[3] = {0, 0, 0};
    std::span<float> vectors;   // four values per grid point: x, y, z, 1
};

struct Field_Result {
    Vector_Field* field = nullptr;
    bool ok = false;
};

Field_Result fga_read(Context* ctx, kio::Stream* stream, uint64_t flags);
void fga_free(Vector_Field* field);
// The procedures of the "FGA" reader row.
Read_Result fga_read_asset(Context* ctx, kio::Stream* stream, uint64_t flags);
void fga_free_asset(Context* ctx, void* field);

}  // namespace kam
