#pragma once
// Shared helpers of the simulator tests: the GL context, in-memory shader
// source tables, captured log lines and a temporary working directory.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/embedded.h"
#include "base/log.h"
#include "cindrova2/simulator/context.h"

namespace sim_test {

// True when a GL 4.5 context is current (made on first use).
bool have_gl();

#define REQUIRE_GL()                                           \
    do {                                                       \
        if (!::sim_test::have_gl()) GTEST_SKIP() << "no OpenGL context"; \
    } while (0)

// Changes into a fresh temporary directory and back.
class Temp_Cwd {
public:
    Temp_Cwd();
    ~Temp_Cwd();
    void write(const std::string& relative, const std::string& bytes);

private:
    std::string previous_;
    std::string dir_;
};

// A shader source table built in memory and installed for its lifetime. It
// also moves into an empty working directory, so that shader files on disk
// (which replace built-in texts of the same name) do not reach the test.
class Source_Table {
public:
    Source_Table& add(std::string name, std::string text);
    Source_Table& add_test_files();   // tests/data/shaders/... (embedded into the test executable)
    Source_Table& add_builtin();      // the library's own shader tree
    // A trivial stand-in for every source the program table names, declaring
    // the work-group size the table expects.
    Source_Table& add_program_stubs();
    void install();
    ~Source_Table();

private:
    Temp_Cwd cwd_;
    std::deque<std::string> strings_;
    std::vector<base::Embedded_File> rows_;
};

// The work-group size each program's source declares (0, 0, 0 for raster).
const uint32_t* expected_local_size(cindrova_simulator::Program_Type type);

// Collects log lines for its lifetime.
class Log_Capture {
public:
    Log_Capture();
    ~Log_Capture();
    struct Line {
        base::Log_Level level;
        std::string text;
    };
    std::vector<Line> lines;
    bool contains(base::Log_Level level, std::string_view text) const;

private:
    base::Logger previous_;
};

std::unique_ptr<cindrova_simulator::Context> make_context();
// A context for the render passes: the particle buffers, the initial
// textures, `programs` compiled from the installed sources, an n³ volume with
// its mips, w × h render targets, and an orthographic camera looking along +y
// through the whole box (image x is +x, image rows go up along +z).
std::unique_ptr<cindrova_simulator::Context> make_render_context(std::span<const cindrova_simulator::Program_Type> programs,
                                                                uint32_t n, uint32_t w, uint32_t h);
// The programs an export image without particles or shapes runs.
std::span<const cindrova_simulator::Program_Type> export_image_programs();
// Sizes the 2-D render targets, the accelerator and the bloom levels.
void set_render_size(cindrova_simulator::Context& ctx, uint32_t w, uint32_t h);
// Releases what a render test made on the context: every texture chain but
// the External ones, the framebuffer of the voxelisation, the translucency and
// vector-grid buffers, the programs and the particle buffers.
void release_render_context(cindrova_simulator::Context& ctx);

inline void set3(float v[3], float x, float y, float z) {
    v[0] = x;
    v[1] = y;
    v[2] = z;
}
inline void set4(float v[4], float x, float y, float z, float w) {
    set3(v, x, y, z);
    v[3] = w;
}

// Reads a whole buffer back.
std::vector<uint8_t> read_buffer(uint32_t buffer, size_t size);
// Reads level 0 of a texture back as floats of `components` per texel.
std::vector<float> read_texture_floats(uint32_t target, uint32_t texture, uint32_t format, size_t count);

// A shape-program record: a sphere of radius r at grid position (x, y, z).
cindrova_simulator::Distance_Op sphere_shape_op(float x, float y, float z, float r);

// The scene's only collider: a sphere of radius r at grid position (x, y,
// z), shown or not, with its albedo and emissive colour.
void sphere_collider(cindrova_simulator::Simulation_Context& sim, const float pos[3], float r, const float albedo[3],
                     const float emissive[3], bool shown);

}  // namespace sim_test
