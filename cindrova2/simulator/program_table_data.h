#pragma once
// One row of the built-in GPU program table (the parts that are data).
#include <cstdint>

#include "cindrova2/simulator/program_type.h"

namespace cindrova_simulator {

struct Program_Row {
    uint64_t tag;              // 0 no program, 1 compute, 2 raster
    const char* file0;         // compute source, or the vertex source
    const char* file1;         // the fragment source of a raster program
    int64_t consts[8];
    int64_t consts_cnt;
};

extern const Program_Row program_rows[PROGRAM_TYPE_COUNT];

}  // namespace cindrova_simulator
