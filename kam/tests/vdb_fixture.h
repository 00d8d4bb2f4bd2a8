#pragma once
// VDB test helpers: volumes written and read through memory streams, and
// OpenVDB's own tools (pyopenvdb, vdb_print) run on files of a host folder.
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "kam/vdb.h"
#include "kam_fixture.h"

extern char** environ;

namespace kam_testing {

// Runs a program from an argument vector (no shell) and answers its standard
// output; *code gets the exit status.
inline std::string run_program(const std::vector<std::string>& args, const std::string& out_file, int* code) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    *code = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        *code = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }
    posix_spawn_file_actions_destroy(&actions);
    return read_host_file(out_file);
}

inline std::string vdb_tool() { return fixture("vdb_tool.py"); }

// What OpenVDB reports of one grid.
struct Tool_Voxel {
    int32_t ijk[3];
    bool active;
    std::vector<double> value;
};
struct Tool_Grid {
    std::string file, name, type;
    uint64_t active = 0;
    bool half = false;
    double xform[12] = {};   // world positions of index (0,0,0), (1,0,0), (0,1,0), (0,0,1)
    std::vector<Tool_Voxel> voxels;
};

inline std::vector<Tool_Grid> parse_tool(const std::string& text) {
    std::vector<Tool_Grid> grids;
    std::istringstream lines(text);
    std::string line, file;
    while (std::getline(lines, line)) {
        std::istringstream w(line);
        std::string tag;
        w >> tag;
        if (tag == "file") {
            w >> file;
        } else if (tag == "grid") {
            Tool_Grid g;
            int half = 0;
            g.file = file;
            w >> g.name >> g.type >> g.active >> half;
            g.half = half != 0;
            grids.push_back(g);
        } else if (tag == "xform" && !grids.empty()) {
            for (double& d : grids.back().xform) w >> d;
        } else if (tag == "voxel" && !grids.empty()) {
            Tool_Voxel v;
            int active = 0;
            w >> v.ijk[0] >> v.ijk[1] >> v.ijk[2] >> active;
            v.active = active != 0;
            double d;
            while (w >> d) v.value.push_back(d);
            grids.back().voxels.push_back(v);
        }
    }
    return grids;
}

// The value of a voxel as doubles (1 or 3 components).
inline std::vector<double> voxel_value(const kam::Grid* grid, int32_t x, int32_t y, int32_t z, bool* active) {
    const uint8_t* p = kam::grid_voxel(grid, x, y, z, active);
    const bool vec = grid->value_type == kam::Grid_Value_Type::VEC3S || grid->value_type == kam::Grid_Value_Type::VEC3S_HALF;
    const bool half = kam::grid_value_type_is_half(grid->value_type);
    std::vector<double> out(vec ? 3 : 1, 0.0);
    if (!p) return out;
    for (size_t c = 0; c < out.size(); ++c) {
        if (half) {
            uint16_t h;
            std::memcpy(&h, p + 2 * c, 2);
            out[c] = base::half_to_float(h);
        } else {
            float f;
            std::memcpy(&f, p + 4 * c, 4);
            out[c] = f;
        }
    }
    return out;
}

}  // namespace kam_testing
