// The VDB and particle-cache exports: volumes built from known GPU textures
// and read back by OpenVDB's own Python binding (values, voxel counts and
// index-to-world transforms in every coordinate system), a real simulation
// exported through the driver, the GPU leaf masks, particle caches read back
// by our Ogawa reader, and the failures that end an export.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <unistd.h>

#include "base/gl/gl.h"
#include "base/half.h"
#include "cindrova2/export/export_internal.h"
#include "cindrova2/nodes/node_emitter.h"
#include "cindrova2/nodes/node_export_particles.h"
#include "cindrova2/nodes/node_export_vdb.h"
#include "cindrova2/nodes/node_import.h"
#include "cindrova2/nodes/node_particles_emitter.h"
#include "cindrova2/nodes/node_shading.h"
#include "cindrova2/nodes/node_shape_primitive.h"
#include "cindrova2/nodes/node_volume.h"
#include "cindrova2/simulator/textures.h"
#include "cindrova2/simulator/simulator_run.h"
#include "cindrova2/simulator_setup/simulator_setup.h"
#include "cindrova2/simulator_setup/simulator_setup_run.h"
#include "cindrova2/tests/alembic_view.h"
#include "cindrova2/export/tests/export_fixture.h"
#include "kam/abc/alembic.h"
#include "kam/abc/particles.h"
#include "kam/vdb.h"

using namespace cindrova2;
using cindrova_simulator::CoordinateSystem;
using cindrova_simulator::Length_Units;
using TN = cindrova_simulator::Texture_Name;

namespace {

// The dialogs' own texts of a failed volume or particle write.
constexpr const char* VDB_FAILED =
    "An error occured when trying to export the VDB; make sure the export filepath is valid and that the file is "
    "not open in another application.";
constexpr const char* PARTICLES_FAILED =
    "An error occured when trying to export the particles ABC; make sure the export filepath is valid.";


// ---- OpenVDB's view ---------------------------------------------------------------

struct Py_Voxel {
    int32_t ijk[3] = {};
    bool active = false;
    std::vector<double> value;
};
struct Py_Grid {
    std::string name, type;
    std::string grid_class, vector_type;
    double time = -1;      // the "simulation_time" metadata
    double timestep = -1;  // the "timestep" metadata: seconds a step
    int64_t frame = -1;    // the "frame" metadata: the step the volume holds
    uint64_t active = 0;
    bool half = false;
    double xform[12] = {};
    std::vector<double> sum;     // per component
    std::vector<double> centre;  // scalar grids: value-weighted world position
    std::vector<Py_Voxel> on, probes;
    // World position of an index, from the transform's images of the unit points.
    std::array<double, 3> world(double i, double j, double k) const {
        std::array<double, 3> w{};
        for (int a = 0; a < 3; a++)
            w[a] = xform[a] + i * (xform[3 + a] - xform[a]) + j * (xform[6 + a] - xform[a]) +
                   k * (xform[9 + a] - xform[a]);
        return w;
    }
};

std::vector<Py_Grid> openvdb_read(const std::string& file, const std::vector<std::array<int, 3>>& probes = {}) {
    std::string command = "/usr/bin/python3 " + std::string(CINDROVA_TEST_DATA) + "/vdb_export_check.py '" + file + "'";
    for (const auto& p : probes)
        command += " " + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
    std::istringstream lines(export_test::run_tool(command + " 2>&1"));
    std::vector<Py_Grid> grids;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream w(line);
        std::string tag;
        w >> tag;
        if (tag == "grid") {
            Py_Grid g;
            int half = 0;
            w >> g.name >> g.type >> g.active >> half;
            g.half = half != 0;
            grids.push_back(g);
        } else if (grids.empty()) {
            ADD_FAILURE() << "OpenVDB: " << line;
        } else if (tag == "class" || tag == "vector") {
            std::string rest;
            std::getline(w >> std::ws, rest);
            (tag == "class" ? grids.back().grid_class : grids.back().vector_type) = rest;
        } else if (tag == "time") {
            w >> grids.back().time;
        } else if (tag == "step") {
            w >> grids.back().timestep >> grids.back().frame;
        } else if (tag == "xform") {
            for (double& d : grids.back().xform) w >> d;
        } else if (tag == "sum" || tag == "centre") {
            double d;
            while (w >> d) (tag == "sum" ? grids.back().sum : grids.back().centre).push_back(d);
        } else if (tag == "on" || tag == "voxel") {
            Py_Voxel v;
            int active = 1;
            w >> v.ijk[0] >> v.ijk[1] >> v.ijk[2];
            if (tag == "voxel") w >> active;
            v.active = active != 0;
            double d;
            while (w >> d) v.value.push_back(d);
            (tag == "on" ? grids.back().on : grids.back().probes).push_back(v);
        }
    }
    return grids;
}

const Py_Grid* find_grid(const std::vector<Py_Grid>& grids, std::string_view name) {
    for (const Py_Grid& g : grids)
        if (g.name == name) return &g;
    return nullptr;
}

// Where a texture voxel lands in the file, and how a direction turns.
std::array<int, 3> output_index(CoordinateSystem cs, int x, int y, int z, int ny) {
    switch (cs) {
    case CoordinateSystem::Z_Up_Right_Handed: return {x, y, z};
    case CoordinateSystem::Z_Up_Left_Handed: return {x, ny - 1 - y, z};
    case CoordinateSystem::Y_Up_Left_Handed: return {x, z, y};
    case CoordinateSystem::Y_Up_Right_Handed: return {x, z, ny - 1 - y};
    }
    return {};
}
std::array<double, 3> output_direction(CoordinateSystem cs, double x, double y, double z) {
    switch (cs) {
    case CoordinateSystem::Z_Up_Right_Handed: return {x, y, z};
    case CoordinateSystem::Z_Up_Left_Handed: return {x, -y, z};
    case CoordinateSystem::Y_Up_Left_Handed: return {x, z, y};
    case CoordinateSystem::Y_Up_Right_Handed: return {x, z, -y};
    }
    return {};
}

const char* cs_name(CoordinateSystem cs) {
    switch (cs) {
    case CoordinateSystem::Y_Up_Left_Handed: return "yl";
    case CoordinateSystem::Y_Up_Right_Handed: return "yr";
    case CoordinateSystem::Z_Up_Left_Handed: return "zl";
    case CoordinateSystem::Z_Up_Right_Handed: return "zr";
    }
    return "";
}

constexpr CoordinateSystem ALL_SYSTEMS[] = {CoordinateSystem::Y_Up_Left_Handed, CoordinateSystem::Y_Up_Right_Handed,
                                            CoordinateSystem::Z_Up_Left_Handed, CoordinateSystem::Z_Up_Right_Handed};

// ---- Fixture --------------------------------------------------------------------------

struct Vdb_Export_Test : export_test::Export_Fixture {
    cindrova_simulator::Context* sim = nullptr;
    double clock = 100;

    void SetUp() override {
        Export_Fixture::SetUp();
        if (!have_gl) return;
        sim = export_test::simulator();
        sim->kam_ctx = &assets;
        app().exports.services->sim = sim;
        app().preferences.post_export_command.clear();
    }

    // Texture sizes and the simulation grid they stand for.
    void grid(uint32_t w, uint32_t h, uint32_t d, float voxel_size, std::array<float, 3> zero) {
        for (TN name : {TN::Advection, TN::Velocity})
            cindrova_simulator::texture_change_size(*sim, name, w, h, d, CINDROVA_HERE);
        cindrova_simulator::Simulation_Context& sc = sim->sim_ctx;
        sc.upscaling = cindrova_simulator::Upscaler_Setting::None;
        sc.voxel_size = voxel_size;
        sc.num_voxels[0] = w, sc.num_voxels[1] = h, sc.num_voxels[2] = d;
        for (int a = 0; a < 3; a++) sc.zero_position_in_units[a] = zero[size_t(a)];
        cindrova_simulator::forget_bound_textures(*sim);
    }
    // Fills a chain slot with RGBA halves from f(x, y, z).
    template <class F> void fill(TN name, int64_t slot, F&& f) {
        const cindrova_simulator::Texture_Swap_Chain& chain = sim->textures[size_t(name)];
        std::vector<uint16_t> texels(size_t(chain.w) * chain.h * chain.d * 4);
        for (uint32_t z = 0; z < chain.d; z++)
            for (uint32_t y = 0; y < chain.h; y++)
                for (uint32_t x = 0; x < chain.w; x++) {
                    const std::array<float, 4> v = f(int(x), int(y), int(z));
                    for (int c = 0; c < 4; c++)
                        texels[((size_t(z) * chain.h + y) * chain.w + x) * 4 + size_t(c)] =
                            base::half_from_float(v[size_t(c)]);
                }
        gl::glActiveTexture(GL_TEXTURE0);
        gl::glBindTexture(GL_TEXTURE_3D, GLuint(cindrova_simulator::get_texture_chain_handle(chain, slot)));
        gl::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl::glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        gl::glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, GLsizei(chain.w), GLsizei(chain.h), GLsizei(chain.d), GL_RGBA,
                            GL_HALF_FLOAT, texels.data());
        gl::glBindTexture(GL_TEXTURE_3D, 0);
        cindrova_simulator::forget_bound_textures(*sim);
    }
    // The scalar texture the export reads (the slot after the current one).
    template <class F> void scalars(F&& f) { fill(TN::Advection, 1, f); }
    template <class F> void velocities(F&& f) { fill(TN::Velocity, 0, f); }

    nodes::Node_Export_VDB* vdb_node(const std::string& filename, CoordinateSystem cs) {
        auto* v = add<nodes::Node_Export_VDB>();
        v->directory = root;
        v->filename = filename;
        v->coordinate_system = cs;
        v->length_units = Length_Units::Meters;
        v->export_density = true;
        v->export_temperature = v->export_fuel = v->export_flames = false;
        v->export_velocity = false;
        v->remap_values = false;
        v->threshold = 0.25;
        v->first_frame = 0;
        v->num_frames = 1;
        v->stride_frames = 1;
        v->numbering_offset = 0;
        v->absolute_frames = false;
        return v;
    }
    // A Simulation node at 60 steps a second with an emitter shape, its
    // Volume Processing node and the Scene the set-up starts from; answers
    // the Volume Processing node.
    nodes::Node_Volume* smoke_simulation(std::array<graph::Integer, 3> voxels, double voxel_size,
                                         nodes::Node_Shape_Primitive** shape = nullptr) {
        simulation = add<nodes::Node_Simulation>();
        simulation->num_voxels = voxels;
        simulation->voxel_size = voxel_size;
        simulation->timestep = 60;
        auto* volume = add<nodes::Node_Volume>();
        link(&simulation->node, "Volume", &volume->node, "Volume");
        scene = &add<nodes::Node_Scene>()->node;
        auto* shading = add<nodes::Node_Shading>();
        link(&simulation->node, "Particles", scene, "Particles");
        link(&volume->node, "Volume", scene, "Volume");
        link(&shading->node, "Shading", scene, "Shading");
        nodes::Node_Shape_Primitive* s = add_emitter_shape();
        if (shape) *shape = s;
        return volume;
    }
    // An export of the nodes through the driver, a simulated frame at a
    // time, that ends within `limit` frames without a message.
    void export_simulated(const std::vector<graph::Node*>& list, int limit) {
        export_init(state, clock, list, false);
        ASSERT_TRUE(state.active) << app().dialog.message;
        export_test::run_simulated_export(state, project, sim, &clock, limit);
        EXPECT_FALSE(state.active);
        EXPECT_FALSE(dialog_shown()) << app().dialog.message;
    }
    // Sets up the export state of the nodes as export start does and writes one frame of each.
    void dump_now(std::initializer_list<nodes::Node_Export_VDB*> list) {
        state.vdbs.clear();
        for (auto* v : list) state.vdbs.push_back(&v->node);
        ASSERT_TRUE(export_vdb_init(state, *sim));
        for (auto* v : list) ASSERT_TRUE(dump_vdb(state, *sim, v));
        ASSERT_TRUE(export_vdb_finish(state));
    }
    // One frame of the main loop: the step (its set-up takes the run
    // request), then the export update inside it.
    void frame(int64_t step) {
        app().setup.run_request = RUN_REQUEST_NONE;
        state.in_step = true;
        sim->sim_ctx.should_step = true;
        sim->sim_ctx.steps = step;
        export_update(state, sim, &clock);
        state.in_step = false;
        clock += 0.5;
    }
};

// ---- VDB ------------------------------------------------------------------------------------

// One density voxel and a uniform velocity, in all four coordinate systems
// and two length units: OpenVDB finds the voxel at the mirrored or swapped
// index, its index-to-world position is where the texture voxel sits in the
// simulation, turned into the output axes, and the velocity is turned alike.
TEST_F(Vdb_Export_Test, OneVoxelLandsWhereIndexToWorldSaysInEveryCoordinateSystem) {
    REQUIRE_EXPORT_GL();
    const int W = 16, H = 24, D = 8, X = 3, Y = 5, Z = 6;
    const float s = 0.5f;
    const std::array<float, 3> zero = {1.0f, 2.0f, 3.0f};
    grid(W, H, D, s, zero);
    scalars([&](int x, int y, int z) {
        return std::array<float, 4>{x == X && y == Y && z == Z ? 0.75f : 0.0f, 0, 0, 0};
    });
    velocities([](int, int, int) { return std::array<float, 4>{0.5f, -1.5f, 2.0f, 0}; });
    for (CoordinateSystem cs : ALL_SYSTEMS)
        for (Length_Units units : {Length_Units::Meters, Length_Units::Centimeters}) {
            const double u = units == Length_Units::Meters ? 1.0 : 100.0;
            const std::string name = std::string("one_") + cs_name(cs) + (u == 1 ? "_m" : "_cm");
            SCOPED_TRACE(name);
            nodes::Node_Export_VDB* v = vdb_node(name, cs);
            v->length_units = units;
            v->export_velocity = true;
            v->single_velocity_grid = true;
            v->velocity_name = "vel";
            dump_now({v});
            const std::array<int, 3> at = output_index(cs, X, Y, Z, H);
            const std::vector<Py_Grid> grids = openvdb_read(root + "/" + name + "_0.vdb", {at});
            ASSERT_EQ(grids.size(), 2u);
            const Py_Grid* density = find_grid(grids, "density");
            ASSERT_NE(density, nullptr);
            EXPECT_EQ(density->type, "float");
            EXPECT_TRUE(density->half);
            EXPECT_EQ(density->active, 1u);
            ASSERT_EQ(density->probes.size(), 1u);
            EXPECT_TRUE(density->probes[0].active);
            EXPECT_EQ(density->probes[0].value, (std::vector<double>{0.5}));  // 0.75 above the threshold 0.25
            // The centre of the texture voxel in the simulation's world.
            const std::array<double, 3> sim_world = {u * (s * (X + 0.5) - zero[0]), u * (s * (Y + 0.5) - zero[1]),
                                                     u * (s * (Z + 0.5) - zero[2])};
            const std::array<double, 3> expected = output_direction(cs, sim_world[0], sim_world[1], sim_world[2]);
            const std::array<double, 3> got = density->world(at[0], at[1], at[2]);
            for (int a = 0; a < 3; a++) EXPECT_NEAR(got[size_t(a)], expected[size_t(a)], 1e-4 * u) << a;
            // A positive diagonal: the voxel size in every output axis.
            const std::array<double, 3> step = density->world(at[0] + 1, at[1] + 1, at[2] + 1);
            for (int a = 0; a < 3; a++) EXPECT_NEAR(step[size_t(a)] - got[size_t(a)], s * u, 1e-6 * u) << a;

            const Py_Grid* velocity = find_grid(grids, "vel");
            ASSERT_NE(velocity, nullptr);
            EXPECT_EQ(velocity->type, "vec3s");
            EXPECT_TRUE(velocity->half);
            // The voxel's block and its neighbours inside the 2 x 3 x 1 blocks.
            EXPECT_EQ(velocity->active, 4u * 512u);
            ASSERT_EQ(velocity->probes.size(), 1u);
            EXPECT_TRUE(velocity->probes[0].active);
            // A texture velocity of 1 is 100 voxels a second: here 50 m/s, in the file's units.
            const double k = 100 * s * u;
            const std::array<double, 3> vv = output_direction(cs, 0.5 * k, -1.5 * k, 2.0 * k);
            EXPECT_EQ(velocity->probes[0].value, (std::vector<double>{vv[0], vv[1], vv[2]}));
            for (int a = 0; a < 3; a++)
                EXPECT_NEAR(velocity->world(at[0], at[1], at[2])[size_t(a)], expected[size_t(a)], 1e-4 * u);
        }
}

// The read-back areas hold what the nodes export: voxels of the channels
// asked for, both leaf masks always (velocity leaves follow the scalar
// mask), and the two-texture velocity mask only when velocity is wanted.
TEST_F(Vdb_Export_Test, ReadBackAreasFollowWhatTheNodesExport) {
    REQUIRE_EXPORT_GL();
    grid(16, 24, 8, 0.5f, {0, 0, 0});
    const size_t cells = 16 * 24 * 8, leaves = 2 * 3 * 1;
    struct Case {
        const char* what;
        bool density, velocity;
        size_t voxels, velocity_voxels;
    } cases[] = {
        {"density only", true, false, cells, 0},
        {"velocity only", false, true, 0, cells},
        {"both", true, true, cells, cells},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nodes::Node_Export_VDB* v = vdb_node(std::string("areas_") + (c.density ? "d" : "") + (c.velocity ? "v" : ""),
                                             CoordinateSystem::Z_Up_Right_Handed);
        v->export_density = c.density;
        v->export_velocity = c.velocity;
        state.vdbs = {&v->node};
        ASSERT_TRUE(export_vdb_init(state, *sim));
        EXPECT_EQ(state.vdb_voxels.size(), c.voxels);
        EXPECT_EQ(state.vdb_velocity.size(), c.velocity_voxels);
        EXPECT_EQ(state.vdb_leaf_mask.size(), leaves);
        EXPECT_EQ(state.vdb_velocity_leaf_mask.size(), leaves);
        EXPECT_EQ(state.vdb_block_size % size_t(::sysconf(_SC_PAGESIZE)), 0u);
        ASSERT_NE(state.vdb_leaf_mask_texture, nullptr);
        EXPECT_EQ(state.vdb_leaf_mask_texture->w, 2u);
        EXPECT_EQ(state.vdb_leaf_mask_texture->h, 3u);
        EXPECT_EQ(state.vdb_leaf_mask_texture->d, 1u);
        if (c.velocity) {
            ASSERT_NE(state.vdb_velocity_leaf_mask_texture, nullptr);
            EXPECT_EQ(state.vdb_velocity_leaf_mask_texture->handle_storage_variant.tag, 2u);
        } else {
            EXPECT_EQ(state.vdb_velocity_leaf_mask_texture, nullptr);
        }
        ASSERT_TRUE(dump_vdb(state, *sim, v));
        ASSERT_TRUE(export_vdb_finish(state));
        export_cancel(state);
        EXPECT_EQ(state.vdb_block, nullptr);
    }
}

// A grid whose name an earlier grid of the volume already has is left out
// of the file; the first one keeps its values. With no channel exported the
// file still holds the volume, without grids.
TEST_F(Vdb_Export_Test, AGridNamedLikeAnEarlierOneIsLeftOutAndNoChannelWritesAnEmptyVolume) {
    REQUIRE_EXPORT_GL();
    grid(8, 8, 8, 0.5f, {0, 0, 0});
    scalars([](int x, int y, int z) {
        return std::array<float, 4>{x == 1 && y == 2 && z == 3 ? 0.75f : 0.0f, 0.5f, 0, 0};
    });
    nodes::Node_Export_VDB* v = vdb_node("same_name", CoordinateSystem::Z_Up_Right_Handed);
    v->export_flames = true;
    v->density_name = "smoke";
    v->flames_name = "smoke";
    dump_now({v});
    std::vector<Py_Grid> grids = openvdb_read(root + "/same_name_0.vdb", {{1, 2, 3}});
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_EQ(grids[0].name, "smoke");
    ASSERT_EQ(grids[0].probes.size(), 1u);
    EXPECT_EQ(grids[0].probes[0].value, (std::vector<double>{0.5}));  // the density, 0.75 over 0.25

    nodes::Node_Export_VDB* none = vdb_node("no_grids", CoordinateSystem::Z_Up_Right_Handed);
    none->export_density = false;
    dump_now({none});
    EXPECT_TRUE(std::filesystem::exists(root + "/no_grids_0.vdb"));
    grids = openvdb_read(root + "/no_grids_0.vdb");
    EXPECT_TRUE(grids.empty());
}

// A block the mask flags (|value| above the threshold) whose voxels all lie
// at or below the offset still gets its leaf, with no voxel active, and
// OpenVDB reads the file with only the other block's voxel.
TEST_F(Vdb_Export_Test, AFlaggedBlockWithNoVoxelAboveTheOffsetKeepsAnEmptyLeaf) {
    REQUIRE_EXPORT_GL();
    grid(16, 8, 8, 1.0f, {0, 0, 0});
    scalars([](int x, int y, int z) {
        float d = 0;
        if (x == 1 && y == 1 && z == 1) d = -0.5f;  // block 0: flagged, below the offset
        if (x == 9 && y == 2 && z == 3) d = 0.75f;  // block 1: one active voxel
        return std::array<float, 4>{d, 0, 0, 0};
    });
    nodes::Node_Export_VDB* v = vdb_node("empty_leaf", CoordinateSystem::Z_Up_Right_Handed);
    state.vdbs = {&v->node};
    ASSERT_TRUE(export_vdb_init(state, *sim));
    ASSERT_TRUE(dump_vdb(state, *sim, v));
    ASSERT_NE(state.vdb_volume, nullptr);
    ASSERT_EQ(state.vdb_volume->grids.size(), 1u);
    const kam::Grid* g = state.vdb_volume->grids[0].get();
    size_t leaves = 0;
    for (const auto& [origin, top] : g->top_nodes)
        for (uint32_t i = 0; i < kam::TOP_CHILDREN; i++)
            if (const kam::Middle_Node* mid = top->children[i].get())
                for (uint32_t j = 0; j < kam::MIDDLE_CHILDREN; j++) leaves += mid->children[j] != nullptr;
    EXPECT_EQ(leaves, 2u);
    bool active = true;
    EXPECT_NE(kam::grid_voxel(g, 1, 1, 1, &active), nullptr);  // block 0 has its leaf
    EXPECT_FALSE(active);
    EXPECT_NE(kam::grid_voxel(g, 9, 2, 3, &active), nullptr);
    EXPECT_TRUE(active);
    EXPECT_EQ(g->active_count, 1u);
    ASSERT_TRUE(export_vdb_finish(state));
    const std::vector<Py_Grid> grids = openvdb_read(root + "/empty_leaf_0.vdb", {{1, 1, 1}, {9, 2, 3}});
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_EQ(grids[0].active, 1u);
    ASSERT_EQ(grids[0].probes.size(), 2u);
    EXPECT_FALSE(grids[0].probes[0].active);
    EXPECT_TRUE(grids[0].probes[1].active);
    EXPECT_EQ(grids[0].probes[1].value, (std::vector<double>{0.5}));
}

// Stored values: the threshold, the remap, an empty remap range, the
// temperature kept only beside density or flames, per-component velocity
// grids, and the grown velocity mask of a later frame that no longer holds
// the earlier frame's blocks.
TEST_F(Vdb_Export_Test, ValuesRemapChannelsAndVelocityMaskOfEachFrame) {
    REQUIRE_EXPORT_GL();
    grid(32, 8, 8, 1.0f, {0, 0, 0});
    // Block 0: density 0.75 at (1,1,1) and exactly 0.25 at (2,1,1); temperature 3 at (1,1,1).
    // Block 3 (x 24..31): temperature alone.
    scalars([](int x, int y, int z) {
        std::array<float, 4> v{0, 0, 0, 0};
        if (y == 1 && z == 1 && x == 1) v = {0.75f, 3.0f, 0, 0};
        if (y == 1 && z == 1 && x == 2) v[0] = 0.25f;
        if (x == 28 && y == 2 && z == 2) v[1] = 5.0f;
        return v;
    });
    velocities([](int x, int, int) { return std::array<float, 4>{float(x), 1.0f, -2.0f, 0}; });
    struct Case {
        const char* name;
        bool remap;
        double lo, hi;
        double expected;
        uint64_t active;  // the voxel at 0.25 is active only above the offset
    } cases[] = {
        {"plain", false, 0, 0, 0.5, 1},        // 0.75 - threshold 0.25
        {"remap", true, 0.25, 2.25, 0.25, 1},  // (0.75 - 0.25) / 2
        {"low", true, 0.0, 2.0, 0.375, 2},     // 0.75 / 2
        {"flat", true, 0.5, 0.5, 0.25, 1},     // an empty range only shifts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nodes::Node_Export_VDB* v = vdb_node(c.name, CoordinateSystem::Z_Up_Right_Handed);
        v->export_temperature = true;
        v->temperature_name = "heat";
        v->export_velocity = true;
        v->single_velocity_grid = false;
        v->velocity_name = "v";
        v->remap_values = c.remap;
        v->density_range = {{c.lo, c.hi}};
        v->temperature_range = {{0.0, 1.0}};
        dump_now({v});
        const std::vector<Py_Grid> grids = openvdb_read(root + "/" + std::string(c.name) + "_0.vdb",
                                                        {{1, 1, 1}, {2, 1, 1}, {28, 2, 2}, {8, 1, 1}, {16, 1, 1}});
        std::vector<std::string> names;
        for (const Py_Grid& g : grids) names.push_back(g.name);
        EXPECT_EQ(names, (std::vector<std::string>{"density", "heat", "v_x", "v_y", "v_z"}));
        if (grids.size() != 5) continue;
        EXPECT_EQ(grids[0].probes[0].value[0], c.expected);
        EXPECT_EQ(grids[0].active, c.active);
        EXPECT_EQ(grids[0].probes[1].active, c.active == 2);
        // The temperature of block 0 is written, the lone one of block 3 is not.
        EXPECT_TRUE(grids[1].probes[0].active);
        EXPECT_FALSE(grids[1].probes[2].active);
        // Velocity: block 0 and its neighbour block 1; block 2 is beyond.
        for (int k = 2; k < 5; k++) {
            EXPECT_EQ(grids[size_t(k)].active, 2u * 512u) << k;
            EXPECT_TRUE(grids[size_t(k)].probes[3].active) << k;
            EXPECT_FALSE(grids[size_t(k)].probes[4].active) << k;
        }
        // In m/s: 100 voxels of 1 m a second for a texture velocity of 1.
        EXPECT_EQ(grids[2].probes[3].value[0], 800.0);
        EXPECT_EQ(grids[3].probes[3].value[0], 100.0);
        EXPECT_EQ(grids[4].probes[3].value[0], -200.0);
    }
    // A later frame with its density in the last block only: its own block
    // and neighbour are written, nothing of the first frame's.
    scalars([](int x, int y, int z) {
        return std::array<float, 4>{x == 30 && y == 3 && z == 3 ? 1.0f : 0.0f, 0, 0, 0};
    });
    nodes::Node_Export_VDB* v = vdb_node("later", CoordinateSystem::Z_Up_Right_Handed);
    v->export_velocity = true;
    v->single_velocity_grid = true;
    v->velocity_name = "v";
    state.vdbs = {&v->node};
    ASSERT_TRUE(dump_vdb(state, *sim, v));
    ASSERT_TRUE(export_vdb_finish(state));
    const std::vector<Py_Grid> grids = openvdb_read(root + "/later_0.vdb", {{30, 3, 3}, {20, 3, 3}, {1, 1, 1}});
    ASSERT_EQ(grids.size(), 2u);
    EXPECT_EQ(grids[1].active, 2u * 512u);
    EXPECT_TRUE(grids[1].probes[0].active);
    EXPECT_TRUE(grids[1].probes[1].active);
    EXPECT_FALSE(grids[1].probes[2].active);
}

// A whole export through the driver of a real simulation (set-up and
// steps), one VDB node per coordinate system: per-frame files named by the
// template, and the same smoke in all four, voxel for voxel.
TEST_F(Vdb_Export_Test, SimulationExportedThroughTheDriverInAllFourSystems) {
    REQUIRE_EXPORT_GL();
    nodes::Node_Volume* volume = smoke_simulation({32, 64, 32}, 0.25);
    std::vector<graph::Node*> list;
    for (CoordinateSystem cs : ALL_SYSTEMS) {
        nodes::Node_Export_VDB* v = vdb_node(std::string("sim_") + cs_name(cs) + "_##", cs);
        v->num_frames = 3;
        v->export_velocity = true;
        v->single_velocity_grid = true;
        v->velocity_name = "velocity";
        v->density_name = "density";
        v->export_temperature = true;
        v->temperature_name = "temperature";
        v->threshold = 0.0005;  // three steps of the default emitter make thin smoke
        link(&volume->node, "VDB", &v->node, "VDB");
        list.push_back(&v->node);
    }
    export_init(state, clock, list, false);
    ASSERT_TRUE(state.active) << app().dialog.message;
    EXPECT_EQ(state.frame_count, 3);
    export_test::run_simulated_export(state, project, sim, &clock, 40);
    EXPECT_FALSE(state.active);
    EXPECT_FALSE(dialog_shown()) << app().dialog.message;
    std::vector<std::string> expected;
    for (const char* n : {"yl", "yr", "zl", "zr"})
        for (const char* f : {"00", "01", "02"}) expected.push_back(std::string("sim_") + n + "_" + f + ".vdb");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(export_test::list_folder(root), expected);
    // vdb_print lists the grids of the last frame.
    const std::string listing = export_test::run_tool("vdb_print -l '" + root + "/sim_zr_02.vdb' 2>&1");
    EXPECT_NE(listing.find("density"), std::string::npos) << listing;
    EXPECT_NE(listing.find("velocity"), std::string::npos) << listing;

    const std::vector<Py_Grid> zr = openvdb_read(root + "/sim_zr_02.vdb");
    ASSERT_EQ(zr.size(), 3u);
    ASSERT_GT(zr[0].active, 0u);
    ASSERT_GT(zr[1].active, 0u);
    ASSERT_GT(zr[2].active, 0u);
    ASSERT_FALSE(zr[0].on.empty());
    const int ny = 64;
    for (CoordinateSystem cs : ALL_SYSTEMS) {
        SCOPED_TRACE(cs_name(cs));
        std::vector<std::array<int, 3>> probes;
        for (const Py_Voxel& p : zr[0].on) probes.push_back(output_index(cs, p.ijk[0], p.ijk[1], p.ijk[2], ny));
        const std::vector<Py_Grid> g = openvdb_read(root + "/sim_" + cs_name(cs) + "_02.vdb", probes);
        ASSERT_EQ(g.size(), 3u);
        EXPECT_EQ(g[0].name, "density");
        EXPECT_EQ(g[1].name, "temperature");
        EXPECT_EQ(g[2].name, "velocity");
        EXPECT_EQ(g[0].type, "float");
        EXPECT_EQ(g[2].type, "vec3s");
        // The nodes' default class (Unknown): the scalars are fog volumes;
        // the velocity keeps the class and is a contravariant relative vector.
        EXPECT_EQ(g[0].grid_class, "fog volume");
        EXPECT_EQ(g[1].grid_class, "fog volume");
        EXPECT_EQ(g[2].grid_class, "unknown");
        EXPECT_EQ(g[2].vector_type, "contravariant relative");
        for (size_t k = 0; k < 3; k++) EXPECT_EQ(g[k].active, zr[k].active) << k;
        EXPECT_EQ(g[0].sum, zr[0].sum);
        EXPECT_EQ(g[1].sum, zr[1].sum);
        // The velocity turned into the output axes, summed in another order.
        ASSERT_EQ(g[2].sum.size(), 3u);
        ASSERT_EQ(zr[2].sum.size(), 3u);
        const std::array<double, 3> v = output_direction(cs, zr[2].sum[0], zr[2].sum[1], zr[2].sum[2]);
        for (int a = 0; a < 3; a++)
            EXPECT_NEAR(g[2].sum[size_t(a)], v[size_t(a)], 1e-9 * (1 + std::fabs(v[size_t(a)]))) << a;
        ASSERT_EQ(g[0].probes.size(), zr[0].on.size());
        for (size_t i = 0; i < probes.size(); i++) {
            EXPECT_TRUE(g[0].probes[i].active) << i;
            EXPECT_EQ(g[0].probes[i].value, zr[0].on[i].value) << i;
            // The same place in the world, in the output axes.
            const std::array<double, 3> w = zr[0].world(zr[0].on[i].ijk[0], zr[0].on[i].ijk[1], zr[0].on[i].ijk[2]);
            const std::array<double, 3> o = output_direction(cs, w[0], w[1], w[2]);
            const std::array<double, 3> got = g[0].world(probes[i][0], probes[i][1], probes[i][2]);
            for (int a = 0; a < 3; a++) EXPECT_NEAR(got[size_t(a)], o[size_t(a)], 1e-5) << i << " " << a;
        }
    }
}

// A write that fails on the last frame is waited for and reported; so is an
// empty grid list (a file with no grids is still written).
// An export started between the passes of a running step of a playing
// project (the window answers a click that comes during a long step there)
// takes the steps after the reset it asks for as its frames, not the step
// that was running: its volumes are those of an export started between two
// frames, file for file.
TEST_F(Vdb_Export_Test, AnExportStartedDuringARunningStepWritesTheFramesOfOneStartedBetweenSteps) {
    REQUIRE_EXPORT_GL();
    nodes::Node_Volume* volume = smoke_simulation({16, 16, 16}, 0.25);
    nodes::Node_Export_VDB* v = vdb_node("between_#", CoordinateSystem::Z_Up_Right_Handed);
    v->num_frames = 3;
    v->threshold = 0.0005;
    link(&volume->node, "VDB", &v->node, "VDB");
    export_simulated({&v->node}, 20);
    // The project plays on: smoke fills the grid.
    auto step = [&] {
        cindrova2::do_simulation_setup(project, sim, cindrova_simulator::Draw_Mode::No_Render, project->time);
        cindrova_simulator::do_simulation(sim, cindrova_simulator::Draw_Mode::No_Render, project->time);
        project->time += 1.0 / 60.0;
    };
    project->playing = true;
    for (int i = 0; i < 12; i++) step();
    v->filename = "during_#";
    // A step runs, the export starts between its passes, the step ends with the export's update.
    step();
    graph::Node* list[] = {&v->node};
    export_init(state, clock, list, false);
    ASSERT_TRUE(state.active);
    state.in_step = true;
    export_update(state, sim, &clock);
    state.in_step = false;
    export_test::run_simulated_export(state, project, sim, &clock, 20);
    EXPECT_FALSE(state.active);
    auto without_uuid = [&](const std::string& name) {
        std::ifstream in(root + "/" + name, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.size() > 57) bytes.erase(21, 36);
        return bytes;
    };
    for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        const std::string want = without_uuid("between_" + std::to_string(k) + ".vdb");
        const std::string got = without_uuid("during_" + std::to_string(k) + ".vdb");
        ASSERT_GT(want.size(), 0u);
        EXPECT_TRUE(got == want) << got.size() << " bytes where the export started between steps wrote " << want.size();
    }
    EXPECT_FALSE(std::filesystem::exists(root + "/during_3.vdb"));
}

TEST_F(Vdb_Export_Test, FailedLastWriteEndsTheExportWithItsMessage) {
    REQUIRE_EXPORT_GL();
    grid(8, 8, 8, 1.0f, {0, 0, 0});
    scalars([](int, int, int) { return std::array<float, 4>{1, 0, 0, 0}; });
    auto* volume = add<nodes::Node_Volume>();
    add<nodes::Node_Simulation>();
    // The folder is a file: every write fails on the worker. With one frame
    // the end of the export finds it, with two the second frame does.
    std::ofstream(root + "/blocked") << "x";
    for (int frames : {1, 2}) {
        SCOPED_TRACE(frames);
        answer_dialog(0);
        nodes::Node_Export_VDB* v = vdb_node("bad", CoordinateSystem::Z_Up_Right_Handed);
        v->directory = root + "/blocked";
        v->num_frames = frames;
        link(&volume->node, "VDB", &v->node, "VDB");
        graph::Node* list[] = {&v->node};
        export_init(state, clock, list, false);
        ASSERT_TRUE(state.active) << app().dialog.message;
        frame(0);
        if (frames == 2) {
            kam::wait(state.vdb_job);  // the first write has failed before the second frame
            EXPECT_TRUE(state.active);
        }
        for (int i = 1; i < 4 && state.active; i++) frame(i);
        EXPECT_FALSE(state.active);
        // The message, then the file, its folder and the cause.
        EXPECT_TRUE(has_dialog(std::string(VDB_FAILED) + "\n\"bad_0.vdb\" could not be written in the folder \"" +
                               root + "/blocked\": Not a folder: " + root + "/blocked/bad_0.vdb."))
            << app().dialog.message;
        EXPECT_EQ(app().dialog.heading, "Failed to export VDB");
        EXPECT_EQ(state.vdb_job, nullptr);
        EXPECT_EQ(v->num_exported_frames, 1);
    }

    // No grid at all: the file is written and holds none.
    answer_dialog(0);
    nodes::Node_Export_VDB* empty = vdb_node("empty", CoordinateSystem::Z_Up_Right_Handed);
    empty->export_density = false;
    dump_now({empty});
    EXPECT_TRUE(std::filesystem::exists(root + "/empty_0.vdb"));
    EXPECT_TRUE(openvdb_read(root + "/empty_0.vdb").empty());
}

// An export onto a disk that fills up on the way: every file of the folder
// is whole under its final name or absent (nothing half-written, no
// temporary file left), the export ends with a message that names the file
// that could not be written and the cause, and the files before it read
// back in OpenVDB. The disk is a small tmpfs, which only root can mount.
TEST_F(Vdb_Export_Test, AFullDiskLeavesEveryFileWholeOrAbsentAndNamesTheFileThatFailed) {
    REQUIRE_EXPORT_GL();
    const std::string disk = root + "/small";
    std::filesystem::create_directory(disk);
    if (::geteuid() != 0 || std::system(("mount -t tmpfs -o size=512k tmpfs '" + disk + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no small disk can be mounted here";
    struct Unmount {
        std::string at;
        ~Unmount() { std::system(("umount '" + at + "'").c_str()); }
    } unmount{disk};
    // Noise compresses badly: each frame is a file of about 100 KiB.
    grid(40, 40, 40, 1.0f, {0, 0, 0});
    scalars([](int x, int y, int z) {
        const uint32_t h = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u) ^ (uint32_t(z) * 83492791u);
        return std::array<float, 4>{0.5f + float(h % 1000) / 1000.0f, 0, 0, 0};
    });
    auto* volume = add<nodes::Node_Volume>();
    add<nodes::Node_Simulation>();
    answer_dialog(0);
    nodes::Node_Export_VDB* v = vdb_node("full_##", CoordinateSystem::Z_Up_Right_Handed);
    v->directory = disk;
    v->num_frames = 40;
    link(&volume->node, "VDB", &v->node, "VDB");
    graph::Node* list[] = {&v->node};
    export_init(state, clock, list, false);
    ASSERT_TRUE(state.active) << app().dialog.message;
    for (int i = 0; i < 60 && state.active; i++) frame(i);
    EXPECT_FALSE(state.active);
    EXPECT_EQ(app().dialog.heading, "Failed to export VDB");
    const std::vector<std::string> files = export_test::list_folder(disk);
    ASSERT_FALSE(files.empty());
    ASSERT_LT(files.size(), 40u) << "the disk did not fill up";
    // The files are the first frames, each of which OpenVDB reads whole.
    for (size_t k = 0; k < files.size(); k++) {
        SCOPED_TRACE(files[k]);
        char name[32];
        std::snprintf(name, sizeof name, "full_%02d.vdb", int(k));
        ASSERT_EQ(files[k], name);
        const std::vector<Py_Grid> grids = openvdb_read(disk + "/" + files[k]);
        ASSERT_EQ(grids.size(), 1u);
        EXPECT_EQ(grids[0].active, 40u * 40u * 40u);
    }
    // The message names the first file that is missing, and why.
    char missing[32];
    std::snprintf(missing, sizeof missing, "full_%02d.vdb", int(files.size()));
    EXPECT_TRUE(dialog_shown());
    EXPECT_EQ(app().dialog.message.rfind(std::string(VDB_FAILED) + "\n\"" + std::string(missing) +
                                             "\" could not be written in the folder \"" + disk + "\": ",
                                         0),
              0u)
        << app().dialog.message;
    EXPECT_NE(app().dialog.message.find("No space left"), std::string::npos) << app().dialog.message;
}

// An upscaled simulation: the scalar grids have half the voxel size of the
// velocity grid, a velocity block is marked by any of the 2 x 2 x 2 scalar
// blocks it covers, and an Import node on the "Transform" input puts both
// into its local space.
TEST_F(Vdb_Export_Test, UpscaledGridsInTheLocalSpaceOfALinkedImport) {
    REQUIRE_EXPORT_GL();
    cindrova_simulator::Simulation_Context& sc = sim->sim_ctx;
    cindrova_simulator::texture_change_size(*sim, TN::Velocity, 16, 8, 8, CINDROVA_HERE);
    cindrova_simulator::texture_change_size(*sim, TN::Advection_Upscaled, 32, 16, 16, CINDROVA_HERE);
    cindrova_simulator::forget_bound_textures(*sim);
    sc.upscaling = cindrova_simulator::Upscaler_Setting::X2;
    sc.voxel_size = 1.0f;
    sc.num_voxels[0] = 16, sc.num_voxels[1] = 8, sc.num_voxels[2] = 8;
    for (float& z : sc.zero_position_in_units) z = 0;
    fill(TN::Advection_Upscaled, 1, [](int x, int y, int z) {
        return std::array<float, 4>{x == 20 && y == 3 && z == 5 ? 1.0f : 0.0f, 0, 0, 0};
    });
    velocities([](int, int, int) { return std::array<float, 4>{0, 0, 1, 0}; });
    auto* import = add<nodes::Node_Import>();
    import->curr_xform.position = {10.0, 0.0, 0.0};
    import->curr_xform.rotation = {0.0, 0.0, 0.0};
    import->curr_xform.pivot = {0.0, 0.0, 0.0};
    import->curr_xform.scale = 100;
    import->curr_xform.master_scale = cindrova_simulator::Master_Scale::X_1;
    nodes::Node_Export_VDB* v = vdb_node("up", CoordinateSystem::Z_Up_Right_Handed);
    v->export_velocity = true;
    v->single_velocity_grid = true;
    v->velocity_name = "vel";
    link(&import->node, "Transform", &v->node, "Transform");
    dump_now({v});
    sc.upscaling = cindrova_simulator::Upscaler_Setting::None;
    const std::vector<Py_Grid> grids = openvdb_read(root + "/up_0.vdb", {{20, 3, 5}, {10, 1, 2}, {2, 1, 2}});
    ASSERT_EQ(grids.size(), 2u);
    EXPECT_EQ(grids[0].active, 1u);
    EXPECT_TRUE(grids[0].probes[0].active);
    const std::array<double, 3> w = grids[0].world(20, 3, 5);
    EXPECT_NEAR(w[0], 0.5 * 20.5 - 10, 1e-5);
    EXPECT_NEAR(w[1], 0.5 * 3.5, 1e-5);
    EXPECT_NEAR(w[2], 0.5 * 5.5, 1e-5);
    // Scalar block (2, 0, 0) lies in velocity block (1, 0, 0); grown, both velocity blocks.
    EXPECT_EQ(grids[1].active, 2u * 512u);
    EXPECT_TRUE(grids[1].probes[1].active);
    EXPECT_TRUE(grids[1].probes[2].active);
    const std::array<double, 3> wv = grids[1].world(10, 1, 2);
    EXPECT_NEAR(wv[0], 10.5 - 10, 1e-5);
    EXPECT_NEAR(wv[1], 1.5, 1e-5);
    EXPECT_NEAR(wv[2], 2.5, 1e-5);
    // The texture's 1 is 100 m/s, in the import's local space (translated only).
    ASSERT_EQ(grids[1].probes[1].value.size(), 3u);
    EXPECT_EQ(grids[1].probes[1].value[2], 100.0);
    EXPECT_EQ(grids[1].probes[1].value[0], 0.0);
}

// The velocity in the file is the speed at which the simulation moves its
// smoke: a blob in a uniform flow is exported, advected by the simulator's
// own step (1/60 s) and exported again; the shift of its centre in the
// world the files describe, per second, is the exported velocity within 2 %,
// in metres and in centimetres, Z-up and Y-up.
TEST_F(Vdb_Export_Test, VelocityIsWhatMovesTheSmokeInUnitsPerSecond) {
    REQUIRE_EXPORT_GL();
    const int W = 32, H = 16, D = 16;
    const float s = 0.4f, dt = 1.0f / 60.0f;
    grid(W, H, D, s, {6.4f, 3.2f, 0.0f});
    cindrova_simulator::Simulation_Context& sc = sim->sim_ctx;
    cindrova_simulator::Uniforms_Advect_Simulation& au = sc.advection_uniforms.sim;
    au.num_voxels[0] = W, au.num_voxels[1] = H, au.num_voxels[2] = D;
    au.dt = dt;
    for (float& o : au.advection_offset) o = 0;
    sc.voxel_advection_mode = sc.velocity_advection_mode = cindrova_simulator::Advection_Mode::Linear;
    sc.advection_accuracy = cindrova_simulator::Advection_Accuracy::First_Order;
    sc.uniforms_distance_ops_max_depth = 22;  // no injection after the advection
    sim->collision_may_hold_solids = false;
    // 2, 1 and -0.5 voxels a step: 48, 24 and -12 m/s.
    velocities([](int, int, int) { return std::array<float, 4>{1.2f, 0.6f, -0.3f, 0}; });
    auto blob = [](int x, int y, int z) {
        const float r2 = float((x - 10) * (x - 10) + (y - 7) * (y - 7) + (z - 8) * (z - 8));
        return std::array<float, 4>{r2 < 9 ? 1.0f - r2 / 9 : 0.0f, 0, 0, 0};
    };
    fill(TN::Advection, 0, blob);
    fill(TN::Advection, 1, blob);
    struct Case {
        const char* name;
        CoordinateSystem cs;
        Length_Units units;
        double u;
    } cases[] = {{"move_zr_m", CoordinateSystem::Z_Up_Right_Handed, Length_Units::Meters, 1},
                 {"move_yr_cm", CoordinateSystem::Y_Up_Right_Handed, Length_Units::Centimeters, 100}};
    auto node = [&](const Case& c, const char* suffix) {
        nodes::Node_Export_VDB* v = vdb_node(std::string(c.name) + suffix, c.cs);
        v->length_units = c.units;
        v->threshold = 0.001;
        v->export_velocity = true;
        v->single_velocity_grid = true;
        v->velocity_name = "vel";
        return v;
    };
    dump_now({node(cases[0], "_a"), node(cases[1], "_a")});
    cindrova_simulator::do_advect(sim);
    // The export reads the slot after the current one: the step's result goes there.
    {
        const cindrova_simulator::Texture_Swap_Chain& chain = sim->textures[size_t(TN::Advection)];
        std::vector<uint16_t> texels(size_t(chain.w) * chain.h * chain.d * 4);
        gl::glBindTexture(GL_TEXTURE_3D, GLuint(cindrova_simulator::get_texture_chain_handle(chain, 0)));
        gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
        gl::glGetTexImage(GL_TEXTURE_3D, 0, GL_RGBA, GL_HALF_FLOAT, texels.data());
        gl::glBindTexture(GL_TEXTURE_3D, GLuint(cindrova_simulator::get_texture_chain_handle(chain, 1)));
        gl::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl::glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, GLsizei(chain.w), GLsizei(chain.h), GLsizei(chain.d), GL_RGBA,
                            GL_HALF_FLOAT, texels.data());
        gl::glBindTexture(GL_TEXTURE_3D, 0);
        cindrova_simulator::forget_bound_textures(*sim);
    }
    dump_now({node(cases[0], "_b"), node(cases[1], "_b")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::array<int, 3> at = output_index(c.cs, 10, 7, 8, H);
        const std::vector<Py_Grid> a = openvdb_read(root + "/" + c.name + "_a_0.vdb", {at});
        const std::vector<Py_Grid> b = openvdb_read(root + "/" + c.name + "_b_0.vdb");
        ASSERT_EQ(a.size(), 2u);
        ASSERT_EQ(b.size(), 2u);
        ASSERT_EQ(a[0].centre.size(), 3u);
        ASSERT_EQ(b[0].centre.size(), 3u);
        ASSERT_EQ(a[1].probes.size(), 1u);
        ASSERT_EQ(a[1].probes[0].value.size(), 3u);
        const std::array<double, 3> expected = output_direction(c.cs, 48 * c.u, 24 * c.u, -12 * c.u);
        for (int k = 0; k < 3; k++) {
            const double moved = (b[0].centre[size_t(k)] - a[0].centre[size_t(k)]) / dt;
            const double exported = a[1].probes[0].value[size_t(k)];
            EXPECT_NEAR(exported, moved, 0.02 * std::fabs(moved)) << k;
            EXPECT_NEAR(exported, expected[size_t(k)], 0.01 * std::fabs(expected[size_t(k)])) << k;
        }
    }
}

// The smoke of an emitter one voxel across, placed on a voxel's centre, has
// its centre there in the exported file, within a tenth of a voxel: a real
// simulation exported through the driver, Z-up and Y-up.
TEST_F(Vdb_Export_Test, OneVoxelEmittersSmokeIsCentredOnTheEmitter) {
    REQUIRE_EXPORT_GL();
    nodes::Node_Shape_Primitive* shape = nullptr;
    nodes::Node_Volume* volume = smoke_simulation({32, 32, 32}, 0.4, &shape);
    // The grid the set-up makes, and the centre of one of its voxels.
    do_simulation_setup(project, sim, cindrova_simulator::Draw_Mode::No_Render, 0);
    const cindrova_simulator::Simulation_Context& sc = sim->sim_ctx;
    ASSERT_FLOAT_EQ(sc.voxel_size, 0.4f);
    const int voxel[3] = {12, 17, 9};
    std::array<double, 3> centre{};
    for (int a = 0; a < 3; a++) centre[size_t(a)] = (voxel[a] + 0.5) * 0.4 - double(sc.zero_position_in_units[a]);
    shape->position = centre;
    shape->sphere_radius = 0.2;
    std::vector<graph::Node*> list;
    for (CoordinateSystem cs : {CoordinateSystem::Z_Up_Right_Handed, CoordinateSystem::Y_Up_Left_Handed}) {
        nodes::Node_Export_VDB* v = vdb_node(std::string("ball_") + cs_name(cs), cs);
        v->threshold = 0.0;
        v->first_frame = 2;  // the first steps that hold the emitter's smoke
        link(&volume->node, "VDB", &v->node, "VDB");
        list.push_back(&v->node);
    }
    export_simulated(list, 20);
    for (CoordinateSystem cs : {CoordinateSystem::Z_Up_Right_Handed, CoordinateSystem::Y_Up_Left_Handed}) {
        SCOPED_TRACE(cs_name(cs));
        const std::vector<Py_Grid> g = openvdb_read(root + "/ball_" + cs_name(cs) + "_0.vdb");
        ASSERT_EQ(g.size(), 1u);
        ASSERT_GT(g[0].active, 0u);
        ASSERT_EQ(g[0].centre.size(), 3u);
        const std::array<double, 3> expected = output_direction(cs, centre[0], centre[1], centre[2]);
        for (int a = 0; a < 3; a++) EXPECT_NEAR(g[0].centre[size_t(a)], expected[size_t(a)], 0.04) << a;
    }
}

// ---- Particles -----------------------------------------------------------------------------

struct Particle {
    float position[3];
    float size;
    float velocity[3];
    float life;
    float color[3];
    float density;
    uint32_t id;
};

struct Particles_Export_Test : Vdb_Export_Test {
    // The pool holds exactly these particles; every other record is free.
    void pool(const std::vector<Particle>& particles) {
        cindrova_simulator::GPU_Particles_Context& gp = sim->gpu_particles_ctx;
        ASSERT_NE(gp.ssbo, 0u);
        ASSERT_GE(gp.pool_size, int64_t(particles.size()));
        std::vector<uint8_t> records(size_t(gp.pool_size) * 96, 0);
        auto put_half = [&](size_t at, float v) {
            const uint16_t h = base::half_from_float(v);
            std::memcpy(&records[at], &h, 2);
        };
        for (size_t i = 0; i < size_t(gp.pool_size); i++) {
            const float dead = -1.0f;
            std::memcpy(&records[i * 96 + 28], &dead, 4);
        }
        for (size_t i = 0; i < particles.size(); i++) {
            const Particle& p = particles[i];
            uint8_t* r = &records[i * 96];
            std::memcpy(r, p.position, 12);
            put_half(i * 96 + 12, p.size);
            for (int k = 0; k < 3; k++) put_half(i * 96 + 16 + size_t(2 * k), p.velocity[k]);
            std::memcpy(r + 28, &p.life, 4);
            for (int k = 0; k < 3; k++) put_half(i * 96 + 32 + size_t(2 * k), p.color[k]);
            put_half(i * 96 + 38, p.density);
            std::memcpy(r + 80, &p.id, 4);
        }
        gl::glBindBuffer(GL_SHADER_STORAGE_BUFFER, gp.ssbo);
        gl::glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, GLsizeiptr(records.size()), records.data());
        gl::glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    }
    // An archive of the export folder as our reader takes it (the archive refers to the bytes).
    struct Read_Archive {
        std::string bytes;
        alembic::Archive archive;
        bool ok = false;
    };
    std::unique_ptr<Read_Archive> read_archive(const std::string& name) {
        auto read = std::make_unique<Read_Archive>();
        std::ifstream in(root + "/" + name, std::ios::binary);
        read->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        read->ok = alembic::load_ogawa_archive_from_data(alembic_view::bytes_span(read->bytes), &read->archive) ==
                   alembic::Error::None;
        EXPECT_TRUE(read->ok) << name;
        return read;
    }
    // The export of the node's frames within a few steps, and its single archive read back.
    std::unique_ptr<Read_Archive> export_and_read(nodes::Node_Export_Particles* p) {
        graph::Node* list[] = {&p->node};
        export_init(state, clock, list, false);
        EXPECT_TRUE(state.active);
        for (int i = 0; i < 3 && state.active; i++) frame(i);
        EXPECT_FALSE(state.active);
        return read_archive(p->filename + ".abc");
    }
    nodes::Node_Export_Particles* particles_node(const std::string& filename, bool single) {
        auto* p = add<nodes::Node_Export_Particles>();
        p->node.label = "Sparks";
        p->directory = root;
        p->filename = filename;
        p->single_file = single;
        p->coordinate_system = CoordinateSystem::Y_Up_Right_Handed;
        p->export_colors = p->export_densities = p->export_sizes = false;
        p->export_ages = true;
        p->first_frame = 0;
        p->num_frames = 3;
        p->stride_frames = 1;
        p->numbering_offset = 0;
        p->absolute_frames = false;
        return p;
    }
};

using alembic_view::array_of;
using alembic_view::bytes_span;
using alembic_view::floats;
using alembic_view::points_geom;
using alembic_view::prop;

// A particle emitter's simulation exported every fourth step from step 1,
// into one archive and into one archive per frame, and every step into a
// third archive, beside VDB exports of the same steps: the samples lie at
// the exported steps' times (step s at s / 60 s), the times the VDB files
// give the same steps; a particle's age grows by the time between two
// samples, and the points have widths, twice the particles' sizes, also
// where the sizes are not exported.
TEST_F(Particles_Export_Test, StrideFourCacheHasTheFramesTimesAgesAndWidths) {
    REQUIRE_EXPORT_GL();
    nodes::Node_Volume* volume = smoke_simulation({16, 16, 16}, 0.25);
    auto* emitter = add<nodes::Node_Particles_Emitter>();
    auto* shape = add<nodes::Node_Shape_Primitive>();
    link(&shape->node, "Shape", &emitter->node, "Shape");
    link(&emitter->node, "Particle Emitter", &simulation->node, "Emitters");
    std::vector<graph::Node*> list;
    for (bool single : {true, false}) {
        nodes::Node_Export_Particles* p = particles_node(single ? "one" : "each_#", single);
        p->export_sizes = true;
        p->first_frame = 1;
        p->stride_frames = 4;
        link(&simulation->node, "Particles", &p->node, "Particles");
        list.push_back(&p->node);
    }
    nodes::Node_Export_Particles* every = particles_node("every", true);
    every->first_frame = 1;
    link(&simulation->node, "Particles", &every->node, "Particles");
    list.push_back(&every->node);
    for (int stride : {4, 1}) {
        nodes::Node_Export_VDB* v =
            vdb_node("vdb" + std::to_string(stride) + "_#", CoordinateSystem::Z_Up_Right_Handed);
        v->first_frame = 1;
        v->num_frames = 3;
        v->stride_frames = stride;
        link(&volume->node, "VDB", &v->node, "VDB");
        list.push_back(&v->node);
    }
    export_simulated(list, 30);
    ASSERT_EQ(export_test::list_folder(root),
              (std::vector<std::string>{"each_0.abc", "each_1.abc", "each_2.abc", "every.abc", "one.abc", "vdb1_0.vdb",
                                        "vdb1_1.vdb", "vdb1_2.vdb", "vdb4_0.vdb", "vdb4_1.vdb", "vdb4_2.vdb"}));
    // The time OpenVDB reads in a VDB file of the export.
    auto vdb_time = [&](const std::string& name) {
        const std::vector<Py_Grid> g = openvdb_read(root + "/" + name);
        return g.empty() ? -1.0 : g[0].time;
    };

    struct Sample {
        std::map<uint64_t, float> age;  // by particle id
        size_t count = 0;
    };
    // The samples of one archive and the times its time sampling gives them.
    auto read = [&](const std::string& name, std::vector<double>* times) {
        std::vector<Sample> out;
        std::ifstream in(root + "/" + name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        alembic::Archive a;
        EXPECT_EQ(alembic::load_ogawa_archive_from_data(bytes_span(bytes), &a), alembic::Error::None);
        const alembic::Compound_Property_Data* geom = points_geom(a, "Sparks");
        if (!geom) {
            ADD_FAILURE() << name << ": no points";
            return out;
        }
        const alembic::Array_Property_Data* ids = array_of(*geom, ".pointIds");
        const alembic::Array_Property_Data* widths = array_of(*geom, ".widths");
        const alembic::Property* arb = prop(*geom, ".arbGeomParams");
        const auto* params = arb ? std::get_if<alembic::Compound_Property_Data>(&arb->data) : nullptr;
        const alembic::Array_Property_Data* ages = params ? array_of(*params, "age") : nullptr;
        const alembic::Array_Property_Data* sizes = params ? array_of(*params, "size") : nullptr;
        if (!ids || !widths || !ages) {
            ADD_FAILURE() << name << ": ids, widths and ages expected";
            return out;
        }
        // The positions' time sampling is the widths' and the ages'.
        const alembic::Time_Sampling* sampling = prop(*geom, "P")->header.time_sampling;
        EXPECT_EQ(prop(*geom, ".widths")->header.time_sampling, sampling);
        EXPECT_EQ(prop(*params, "age")->header.time_sampling, sampling);
        if (!sampling) {
            ADD_FAILURE() << name << ": no time sampling";
            return out;
        }
        const alembic::Time_Sampling& ts = *sampling;
        EXPECT_EQ(ts.sample_times.size(), 1u);
        for (size_t k = 0; k < ids->samples.size(); k++)
            times->push_back(ts.sample_times.at(0) + double(k) * ts.type.time_per_cycle);
        EXPECT_EQ(widths->samples.size(), ids->samples.size());
        for (size_t k = 0; k < ids->samples.size() && k < widths->samples.size(); k++) {
            Sample s;
            s.count = ids->samples[k].data.size() / 8;
            const std::vector<float> age = floats(ages->samples[k].data), width = floats(widths->samples[k].data);
            const std::vector<float> size = sizes ? floats(sizes->samples[k].data) : std::vector<float>();
            EXPECT_EQ(age.size(), s.count);
            EXPECT_EQ(width.size(), s.count);
            for (size_t i = 0; i < s.count && i < age.size() && i < width.size(); i++) {
                uint64_t id;
                std::memcpy(&id, ids->samples[k].data.data() + 8 * i, 8);
                s.age[id] = age[i];
                if (sizes) {
                    EXPECT_EQ(width[i], 2 * size.at(i)) << i;
                }
                EXPECT_GT(width[i], 0.0f) << i;
            }
            out.push_back(s);
        }
        return out;
    };
    std::vector<double> times, every_times;
    const std::vector<Sample> one = read("one.abc", &times);
    ASSERT_EQ(one.size(), 3u);
    ASSERT_EQ(times.size(), 3u);
    EXPECT_EQ(read("every.abc", &every_times).size(), 3u);
    ASSERT_EQ(every_times.size(), 3u);
    for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(times[size_t(k)], (1 + 4 * k) / 60.0, 1e-9);
        EXPECT_NEAR(every_times[size_t(k)], (1 + k) / 60.0, 1e-9);
        // The VDB files store single-precision times.
        EXPECT_NEAR(times[size_t(k)], vdb_time("vdb4_" + std::to_string(k) + ".vdb"), 1e-6);
        EXPECT_NEAR(every_times[size_t(k)], vdb_time("vdb1_" + std::to_string(k) + ".vdb"), 1e-6);
        // "timestep" holds the seconds of one step at 60 steps a second; "frame" the step.
        const std::vector<Py_Grid> g = openvdb_read(root + "/vdb4_" + std::to_string(k) + ".vdb");
        ASSERT_FALSE(g.empty());
        EXPECT_NEAR(g[0].timestep, 1 / 60.0, 1e-7);
        EXPECT_EQ(g[0].frame, 1 + 4 * k);
        std::vector<double> t;
        const std::vector<Sample> each = read("each_" + std::to_string(k) + ".abc", &t);
        ASSERT_EQ(each.size(), 1u);
        ASSERT_EQ(t.size(), 1u);
        EXPECT_NEAR(t[0], times[size_t(k)], 1e-9);
        EXPECT_EQ(each[0].age, one[size_t(k)].age);
    }
    // The same particles four steps later are four steps older.
    size_t followed = 0;
    for (int k = 0; k + 1 < 3; k++)
        for (const auto& [id, age] : one[size_t(k)].age) {
            auto later = one[size_t(k) + 1].age.find(id);
            if (later == one[size_t(k) + 1].age.end()) continue;
            EXPECT_NEAR(later->second - age, 4 / 60.0, 1e-4) << id;
            followed++;
        }
    EXPECT_GT(followed, 0u);
}

// Three frames into one archive and into one archive per frame: our reader
// finds the samples, the living particles only (a NaN life counts as
// living), positions and velocities in the output axes, the property names.
TEST_F(Particles_Export_Test, SingleAndPerFrameArchivesReadBack) {
    REQUIRE_EXPORT_GL();
    const float nan = std::nanf("");
    pool({{{1, 2, 3}, 0.5f, {0, 1, 0}, 2.0f, {1, 0, 0}, 0.25f, 7},
          {{9, 9, 9}, 0.5f, {0, 0, 0}, 0.0f, {0, 0, 0}, 0, 8},
          {{4, 5, 6}, 1.0f, {1, 0, 0}, nan, {0, 1, 0}, 0.5f, 9},
          {{0, 0, 0}, 1.0f, {0, 0, 0}, -3.0f, {0, 0, 0}, 0, 10}});
    auto* volume = add<nodes::Node_Volume>();
    (void)volume;
    add<nodes::Node_Simulation>();
    nodes::Node_Export_Particles* single = particles_node("one", true);
    nodes::Node_Export_Particles* per_frame = particles_node("each_#", false);
    per_frame->export_ages = false;
    per_frame->export_colors = per_frame->export_densities = true;
    per_frame->export_densities_custom_name = "smoke";
    graph::Node* list[] = {&single->node, &per_frame->node};
    export_init(state, clock, list, false);
    ASSERT_TRUE(state.active) << app().dialog.message;
    for (int i = 0; i < 6 && state.active; i++) frame(i);
    EXPECT_FALSE(state.active);
    EXPECT_FALSE(dialog_shown()) << app().dialog.message;
    EXPECT_EQ(export_test::list_folder(root),
              (std::vector<std::string>{"each_0.abc", "each_1.abc", "each_2.abc", "one.abc"}));

    struct File {
        std::string name;
        size_t samples;
        std::vector<std::string> params;
    } files[] = {
        {"one.abc", 3, {"age"}}, {"each_0.abc", 1, {"texture", "smoke"}}, {"each_2.abc", 1, {"texture", "smoke"}}};
    for (const File& f : files) {
        SCOPED_TRACE(f.name);
        std::ifstream in(root + "/" + f.name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 16u);
        EXPECT_EQ(uint8_t(bytes[5]), 0xFF);  // finished
        alembic::Archive a;
        ASSERT_EQ(alembic::load_ogawa_archive_from_data(bytes_span(bytes), &a), alembic::Error::None);
        // Who wrote the archive and when, as the Alembic tools show it.
        ASSERT_NE(a.metadata, nullptr);
        auto meta = [&](std::string_view key) {
            auto it = a.metadata->find(key);
            return it == a.metadata->end() ? std::string() : std::string(it->second);
        };
        EXPECT_EQ(meta("_ai_Application"), "Cindrova " + version_text());
        EXPECT_EQ(meta("_ai_DateWritten").substr(0, 10), alembic::archive_date_now().substr(0, 10));  // "Mon Dec 28"
        // The simulation's 60 steps a second are the archive's frame rate.
        EXPECT_EQ(meta("_ai_DCC_FPS"), "60");
        EXPECT_EQ(meta("_ai_AlembicVersion"), alembic::archive_writer_name());
        const alembic::Compound_Property_Data* geom = points_geom(a, "Sparks");
        ASSERT_NE(geom, nullptr);
        const alembic::Array_Property_Data* P = array_of(*geom, "P");
        const alembic::Array_Property_Data* V = array_of(*geom, ".velocities");
        const alembic::Array_Property_Data* ids = array_of(*geom, ".pointIds");
        ASSERT_TRUE(P && V && ids);
        ASSERT_EQ(P->samples.size(), f.samples);
        for (const auto& s : P->samples) EXPECT_EQ(s.dims, (std::vector<uint64_t>{2}));
        // (1, 2, 3) with velocity (0, 1, 0) in Y-up right-handed axes.
        EXPECT_EQ(floats(P->samples.back().data), (std::vector<float>{1, 3, -2, 4, 6, -5}));
        EXPECT_EQ(floats(V->samples.back().data), (std::vector<float>{0, 0, -1, 1, 0, -0.0f}));
        uint64_t id[2];
        std::memcpy(id, ids->samples[0].data.data(), 16);
        EXPECT_EQ(id[0], 7u);
        EXPECT_EQ(id[1], 9u);
        const alembic::Property* arb = prop(*geom, ".arbGeomParams");
        ASSERT_NE(arb, nullptr);
        std::vector<std::string> names;
        for (const auto& p : std::get<alembic::Compound_Property_Data>(arb->data).properties)
            names.emplace_back(p.header.name);
        EXPECT_EQ(names, f.params);
    }
}

// A particle cache takes the axes and the length unit of a VDB of the same
// settings: a particle at a point of the smoke lands where that point of the
// volume lands.
TEST_F(Particles_Export_Test, AxesAndUnitsAreTheVolumes) {
    REQUIRE_EXPORT_GL();
    pool({{{1, 2, 3}, 0.5f, {0.5f, 1, -2}, 2.0f, {1, 0, 0}, 0.25f, 7}});
    add<nodes::Node_Simulation>();
    struct Case {
        CoordinateSystem cs;
        Length_Units units;
        double u;
    };
    const Case cases[] = {{CoordinateSystem::Z_Up_Right_Handed, Length_Units::Meters, 1},
                          {CoordinateSystem::Z_Up_Left_Handed, Length_Units::Centimeters, 100},
                          {CoordinateSystem::Y_Up_Left_Handed, Length_Units::Millimeters, 1000},
                          {CoordinateSystem::Y_Up_Right_Handed, Length_Units::Feet, 3.28084}};
    for (const Case& c : cases) {
        SCOPED_TRACE(cs_name(c.cs));
        nodes::Node_Export_Particles* p = particles_node(std::string("axes_") + cs_name(c.cs), true);
        p->coordinate_system = c.cs;
        p->length_units = c.units;
        p->num_frames = 1;
        graph::Node* list[] = {&p->node};
        export_init(state, clock, list, false);
        ASSERT_TRUE(state.active);
        for (int i = 0; i < 3 && state.active; i++) frame(i);
        EXPECT_FALSE(state.active);
        std::ifstream in(root + "/axes_" + cs_name(c.cs) + ".abc", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        alembic::Archive a;
        ASSERT_EQ(alembic::load_ogawa_archive_from_data(bytes_span(bytes), &a), alembic::Error::None);
        const alembic::Compound_Property_Data* geom = points_geom(a, "Sparks");
        ASSERT_NE(geom, nullptr);
        const std::vector<float> position = floats(array_of(*geom, "P")->samples[0].data);
        const std::vector<float> velocity = floats(array_of(*geom, ".velocities")->samples[0].data);
        const std::array<double, 3> want_p = output_direction(c.cs, 1, 2, 3);
        const std::array<double, 3> want_v = output_direction(c.cs, 0.5, 1, -2);
        ASSERT_EQ(position.size(), 3u);
        ASSERT_EQ(velocity.size(), 3u);
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(position[size_t(k)], want_p[size_t(k)] * c.u, 1e-4 * c.u) << k;
            EXPECT_NEAR(velocity[size_t(k)], want_v[size_t(k)] * c.u, 1e-4 * c.u) << k;
        }
    }
}

// The local space of the "Transform" input: an Import node moved by
// (10, 0, 0) brings a particle there to the origin (its velocity is not
// moved); a node of another kind leaves the simulation's space.
TEST_F(Particles_Export_Test, TransformInputGivesTheImportsLocalSpace) {
    REQUIRE_EXPORT_GL();
    pool({{{10, 0, 0}, 0.5f, {1, 0, 0}, 2.0f, {1, 0, 0}, 0.25f, 7}});
    add<nodes::Node_Simulation>();
    auto* import = add<nodes::Node_Import>();
    import->curr_xform.position = {10.0, 0.0, 0.0};
    import->curr_xform.rotation = {0.0, 0.0, 0.0};
    import->curr_xform.pivot = {0.0, 0.0, 0.0};
    import->curr_xform.scale = 100;
    import->curr_xform.master_scale = cindrova_simulator::Master_Scale::X_1;
    auto* other = add<nodes::Node_Shape_Primitive>();
    struct Case {
        const char* file;
        graph::Node* source;
        const char* output;
        std::vector<float> position;
    } cases[] = {
        {"imported", &import->node, "Transform", {0, 0, -0.0f}},
        {"shape", &other->node, "Shape", {10, 0, -0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        nodes::Node_Export_Particles* p = particles_node(c.file, true);
        p->coordinate_system = CoordinateSystem::Y_Up_Left_Handed;
        p->num_frames = 1;
        link(c.source, c.output, &p->node, "Transform");
        const auto read = export_and_read(p);
        ASSERT_TRUE(read->ok);
        const alembic::Compound_Property_Data* geom = points_geom(read->archive, "Sparks");
        ASSERT_NE(geom, nullptr);
        EXPECT_EQ(floats(array_of(*geom, "P")->samples[0].data), c.position);
        EXPECT_EQ(floats(array_of(*geom, ".velocities")->samples[0].data), (std::vector<float>{1, 0, -0.0f}));
    }
}

// A particle's size is a length: the points' widths and the "size" values
// are in the cache's length unit and, with the "Transform" input linked to
// an Import node, in that import's scale, as the positions are.
TEST_F(Particles_Export_Test, WidthsAndSizesAreLengthsInTheCachesUnitAndTheImportsScale) {
    REQUIRE_EXPORT_GL();
    pool({{{1, 2, 3}, 0.5f, {0, 1, 0}, 2.0f, {1, 0, 0}, 0.25f, 7}});
    add<nodes::Node_Simulation>();
    auto* import = add<nodes::Node_Import>();
    import->curr_xform.position = {10.0, 0.0, 0.0};
    import->curr_xform.rotation = {0.0, 90.0, 0.0};
    import->curr_xform.pivot = {0.0, 0.0, 0.0};
    import->curr_xform.scale = 25;
    import->curr_xform.master_scale = cindrova_simulator::Master_Scale::X_1;
    struct Case {
        const char* file;
        Length_Units units;
        bool imported;
        float size;  // the particle's size (a radius of 0.5 m) in the cache
    } cases[] = {
        {"metres", Length_Units::Meters, false, 0.5f},
        {"centimetres", Length_Units::Centimeters, false, 50.0f},
        {"millimetres", Length_Units::Millimeters, false, 500.0f},
        {"feet", Length_Units::Feet, false, 0.5f * 3.28084f},
        // A model at a quarter of its size: its local lengths are four times the simulation's.
        {"imported_metres", Length_Units::Meters, true, 2.0f},
        {"imported_centimetres", Length_Units::Centimeters, true, 200.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        nodes::Node_Export_Particles* p = particles_node(c.file, true);
        p->length_units = c.units;
        p->export_sizes = true;
        p->num_frames = 1;
        if (c.imported) link(&import->node, "Transform", &p->node, "Transform");
        const auto read = export_and_read(p);
        ASSERT_TRUE(read->ok);
        const alembic::Compound_Property_Data* geom = points_geom(read->archive, "Sparks");
        ASSERT_NE(geom, nullptr);
        const alembic::Array_Property_Data* widths = array_of(*geom, ".widths");
        const alembic::Property* arb = prop(*geom, ".arbGeomParams");
        ASSERT_TRUE(widths && arb);
        const alembic::Array_Property_Data* sizes =
            array_of(std::get<alembic::Compound_Property_Data>(arb->data), "size");
        ASSERT_NE(sizes, nullptr);
        const std::vector<float> w = floats(widths->samples[0].data), r = floats(sizes->samples[0].data);
        ASSERT_EQ(w.size(), 1u);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_NEAR(r[0], c.size, 1e-4 * c.size);
        EXPECT_NEAR(w[0], 2 * c.size, 2e-4 * c.size);
        // The position is in the same unit and space.
        const std::vector<float> position = floats(array_of(*geom, "P")->samples[0].data);
        ASSERT_EQ(position.size(), 3u);
        const double length = std::sqrt(double(position[0]) * position[0] + double(position[1]) * position[1] +
                                        double(position[2]) * position[2]);
        const double simulation = c.imported ? std::sqrt(81.0 + 4 + 9) : std::sqrt(1.0 + 4 + 9);
        EXPECT_NEAR(length, simulation * c.size / 0.5, 1e-3 * length);
    }
}

// A single archive of a run at 30 or 24 steps a second, started before any
// step of the run has set up the simulator (as the command line starts its
// export): its samples lie a step of that run apart, at the exported steps'
// times, and its frame rate is the run's, as in the archives of single frames.
TEST_F(Particles_Export_Test, ASingleArchiveTakesTheRunsStepsASecond) {
    REQUIRE_EXPORT_GL();
    smoke_simulation({16, 16, 16}, 0.25);
    for (int rate : {30, 24}) {
        SCOPED_TRACE(rate);
        simulation->timestep = rate;
        // What the simulator holds before the first set-up of a run.
        sim->sim_ctx.timestep = 60;
        std::vector<graph::Node*> list;
        for (bool single : {true, false}) {
            nodes::Node_Export_Particles* p =
                particles_node((single ? "one_" : "each_") + std::to_string(rate) + (single ? "" : "_#"), single);
            p->first_frame = 2;
            p->num_frames = 2;
            p->stride_frames = 3;
            link(&simulation->node, "Particles", &p->node, "Particles");
            list.push_back(&p->node);
        }
        export_simulated(list, 20);
        const std::string prefix = "_" + std::to_string(rate);
        for (const std::string& name : {"one" + prefix, "each" + prefix + "_0", "each" + prefix + "_1"}) {
            SCOPED_TRACE(name);
            const auto read = read_archive(name + ".abc");
            ASSERT_TRUE(read->ok);
            const alembic::Archive& a = read->archive;
            ASSERT_NE(a.metadata, nullptr);
            auto fps = a.metadata->find("_ai_DCC_FPS");
            ASSERT_NE(fps, a.metadata->end());
            EXPECT_EQ(std::string(fps->second), std::to_string(rate));
            const alembic::Compound_Property_Data* geom = points_geom(a, "Sparks");
            ASSERT_NE(geom, nullptr);
            const alembic::Time_Sampling* ts = prop(*geom, "P")->header.time_sampling;
            ASSERT_NE(ts, nullptr);
            ASSERT_EQ(ts->sample_times.size(), 1u);
            // Steps 2 and 5: the second per-frame archive holds step 5.
            const double first = (name.ends_with("_1") ? 5.0 : 2.0) / rate;
            EXPECT_NEAR(ts->sample_times[0], first, 1e-9);
            EXPECT_NEAR(ts->type.time_per_cycle, 3.0 / rate, 1e-9);
            EXPECT_EQ(array_of(*geom, "P")->samples.size(), name.starts_with("one") ? 2u : 1u);
        }
    }
}

// A cancelled export leaves no single archive that looks complete; a
// per-frame archive that cannot be opened ends the export with its message.
TEST_F(Particles_Export_Test, CancelAndFailedOpen) {
    REQUIRE_EXPORT_GL();
    pool({{{1, 2, 3}, 0.5f, {0, 1, 0}, 2.0f, {1, 0, 0}, 0.25f, 7}});
    add<nodes::Node_Simulation>();
    nodes::Node_Export_Particles* single = particles_node("cut", true);
    graph::Node* list[] = {&single->node};
    export_init(state, clock, list, false);
    ASSERT_TRUE(state.active);
    frame(0);
    EXPECT_EQ(single->num_exported_frames, 1);
    export_cancel(state);
    EXPECT_FALSE(std::filesystem::exists(root + "/cut.abc"));
    EXPECT_EQ(single->writer, nullptr);
    EXPECT_EQ(single->sample, nullptr);

    // A sample that cannot be written (the archive was sized for one frame
    // and the node now asks for two) ends the export; the archive goes.
    nodes::Node_Export_Particles* grown = particles_node("grown", true);
    grown->num_frames = 1;
    graph::Node* list1[] = {&grown->node};
    export_init(state, clock, list1, false);
    ASSERT_TRUE(state.active);
    grown->num_frames = 2;
    frame(0);
    EXPECT_TRUE(state.active);
    frame(1);
    EXPECT_FALSE(state.active);
    EXPECT_EQ(app().dialog.heading, "Failed to export Particles ABC");
    EXPECT_FALSE(std::filesystem::exists(root + "/grown.abc"));

    answer_dialog(0);
    std::ofstream(root + "/blocked") << "x";
    nodes::Node_Export_Particles* per_frame = particles_node("f_#", false);
    per_frame->directory = root + "/blocked";
    graph::Node* list2[] = {&per_frame->node};
    export_init(state, clock, list2, false);
    ASSERT_TRUE(state.active);
    frame(0);
    EXPECT_FALSE(state.active);
    EXPECT_EQ(app().dialog.heading, "Failed to export Particles ABC");
    EXPECT_TRUE(has_dialog(std::string(PARTICLES_FAILED) + "\n\"f_0.abc\" could not be written in the folder \"" +
                           root + "/blocked\": Not a folder: " + root + "/blocked/f_0.abc."))
        << app().dialog.message;
}

}  // namespace
