#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "cindrova2/simulator/model.h"
#include "cindrova2/simulator/program_features.h"
#include "test_support.h"

using namespace cindrova_simulator;

namespace {

Distance_Op op(int32_t type) {
    Distance_Op o{};
    o.type = type;
    return o;
}

Force force(int32_t type, bool curl = false, int32_t shapes = 0, float chaos = 0) {
    Force f{};
    f.type = type;
    f.curl_noise = curl ? 1u : 0u;
    f.num_shapes = shapes;
    f.chaos_params[2] = chaos;
    return f;
}

bool has(const std::string& defines, const std::string& line) {
    return defines.find(line + "\n") != std::string::npos;
}

}  // namespace

TEST(Program_Features, DistanceOperations) {
    struct Case {
        std::vector<int32_t> types;
        const char* kinds;
        int modifiers, blends;
    };
    const Case cases[] = {
        {{}, "0x0", 0, 0},
        {{0}, "0x1", 0, 0},
        {{0, 1, 200}, "0x3", 0, 1},
        {{16, 100}, "0x10000", 1, 0},
        {{13, 14, 17, 24}, "0x1026000", 0, 0},
        {{98, 25, -1}, "0x0", 0, 0},   // codes past the last shape kind have no bit
        {{198, 199, 298, 299}, "0x0", 1, 1},
    };
    for (const Case& c : cases) {
        std::vector<Distance_Op> ops;
        for (int32_t t : c.types) ops.push_back(op(t));
        const std::string d = distance_op_defines(ops);
        EXPECT_TRUE(has(d, std::string("#define SDF_KINDS ") + c.kinds)) << d;
        EXPECT_TRUE(has(d, "#define SDF_MODIFIERS " + std::to_string(c.modifiers))) << d;
        EXPECT_TRUE(has(d, "#define SDF_BLENDS " + std::to_string(c.blends))) << d;
    }
}

TEST(Program_Features, Forces) {
    struct Case {
        std::vector<Force> forces;
        const char* kinds;
        int masks, chaos, curl, fbm;
    };
    const Case cases[] = {
        {{}, "0x0", 0, 0, 0, 0},
        {{force(2, true)}, "0x4", 0, 0, 1, 0},
        {{force(2, false), force(2, true)}, "0x4", 0, 0, 1, 1},
        {{force(0, false, 1), force(4, false, 0, 0.5f)}, "0x11", 1, 1, 0, 0},
        {{force(3), force(1, true)}, "0xA", 0, 0, 0, 0},   // the curl flag counts on noise forces only
        {{force(7)}, "0x0", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const std::string d = force_defines(c.forces);
        EXPECT_TRUE(has(d, std::string("#define FORCE_KINDS ") + c.kinds)) << d;
        EXPECT_TRUE(has(d, "#define FORCE_MASKS " + std::to_string(c.masks))) << d;
        EXPECT_TRUE(has(d, "#define FORCE_CHAOS " + std::to_string(c.chaos))) << d;
        EXPECT_TRUE(has(d, "#define FORCE_CURL " + std::to_string(c.curl))) << d;
        EXPECT_TRUE(has(d, "#define FORCE_FBM " + std::to_string(c.fbm))) << d;
    }
}

TEST(Program_Features, InjectionWindEmittersAndSimulationForces) {
    Simulation_Context sim;
    Uniforms_Advect& a = sim.advection_uniforms;
    std::string d = inject_program_defines(sim);
    for (const char* off : {"WIND_DRIVE 0", "WIND_CHAOS 0", "EMITTER_FORCES 0", "EMITTER_DIVERGENCE_NOISE 0",
                            "SIM_FORCES 0", "SDF_KINDS 0x0", "FORCE_KINDS 0x0"})
        EXPECT_TRUE(has(d, std::string("#define ") + off)) << d;

    // A wind needs a speed and a direction.
    a.sim.wind_speed = 3;
    EXPECT_TRUE(has(inject_program_defines(sim), "#define WIND_DRIVE 0"));
    a.sim.wind_direction[1] = -1;
    a.sim.wind_chaos = 0.5f;
    a.sim.num_forces = 1;
    // Emitters past the count do not count.
    a.emitter[1].num_forces = 2;
    a.emitter[1].divergence_rnd_intensity = 0.3f;
    a.emitterCount = 1;
    sim.uniforms_distance_ops = {op(0), op(10)};
    sim.uniforms_forces = {force(2, true)};
    d = inject_program_defines(sim);
    for (const char* on : {"WIND_DRIVE 1", "WIND_CHAOS 1", "SIM_FORCES 1", "EMITTER_FORCES 0",
                           "EMITTER_DIVERGENCE_NOISE 0", "SDF_KINDS 0x401", "FORCE_KINDS 0x4", "FORCE_CURL 1"})
        EXPECT_TRUE(has(d, std::string("#define ") + on)) << d;
    a.emitterCount = 2;
    d = inject_program_defines(sim);
    EXPECT_TRUE(has(d, "#define EMITTER_FORCES 1")) << d;
    EXPECT_TRUE(has(d, "#define EMITTER_DIVERGENCE_NOISE 1")) << d;
}

// The injection evaluates a noise once for every record of the same noise
// inputs that its sums visit: the simulation's list and the emitters' (a
// record visited twice counts twice); records beyond the list, or none
// shared, give no fields.
TEST(Program_Features, InjectionNoiseFieldsOfSharedNoise) {
    auto noise = [](uint32_t seed, float speed = 2) {
        Force f = force(2, true);
        f.rot[3] = 1;
        f.pos[0] = 64;
        f.scale = 8;
        f.params[0] = std::bit_cast<float>(1u << 24 | seed);
        f.params[1] = 2;
        f.params[2] = 0.5f;
        f.params[7] = speed;
        f.params[8] = std::bit_cast<float>(seed + 1000);  // an id of its own: not the noise
        return f;
    };
    Force pushed = noise(0);
    pushed.params[3] = 5;  // the strength is not the noise
    Force point = force(0);
    struct Case {
        const char* name;
        std::vector<Force> records;
        int32_t sim_start, sim_count, emitter_start, emitter_count;
        int32_t emitters;
        const char* fields;  // "" for none
        const char *record, *of;
    };
    const Case cases[] = {
        {"the simulation's and an emitter's copy",
         {noise(0), pushed},
         0,
         1,
         1,
         1,
         1,
         "1",
         "0",
         "((i) == 0 ? 0 : ((i) == 1 ? 0 : 0))"},
        {"one record in both lists", {point, noise(0)}, 0, 2, 1, 1, 1, "1", "1", "((i) == 1 ? 0 : 0)"},
        {"two noises, one shared",
         {noise(3), noise(0), point, noise(0)},
         0,
         3,
         3,
         1,
         1,
         "2",
         "((k) == 0 ? 0 : 1)",
         "((i) == 0 ? 0 : ((i) == 1 ? 1 : ((i) == 3 ? 1 : 0)))"},
        {"another seed", {noise(0), noise(1)}, 0, 1, 1, 1, 1, "", "", ""},
        {"another speed", {noise(0), noise(0, 3)}, 0, 1, 1, 1, 1, "", "", ""},
        {"an emitter past the count", {noise(0), noise(0)}, 0, 1, 1, 1, 0, "", "", ""},
        {"a list past the records", {noise(0), noise(0)}, 0, 1, 1, 2, 1, "", "", ""},
    };
    for (const Case& c : cases) {
        Simulation_Context sim;
        Uniforms_Advect& a = sim.advection_uniforms;
        sim.uniforms_forces = c.records;
        a.sim.start_forces = c.sim_start;
        a.sim.num_forces = c.sim_count;
        a.emitterCount = c.emitters;
        a.emitter[0].start_forces = c.emitter_start;
        a.emitter[0].num_forces = c.emitter_count;
        const std::string d = force_noise_field_defines(sim);
        if (!*c.fields) {
            EXPECT_EQ(d, "") << c.name;
            continue;
        }
        EXPECT_TRUE(has(d, std::string("#define FORCE_NOISE_FIELDS ") + c.fields)) << c.name << "\n" << d;
        EXPECT_TRUE(has(d, std::string("#define FORCE_NOISE_FIELD_RECORD(k) ") + c.record)) << c.name << "\n" << d;
        EXPECT_TRUE(has(d, std::string("#define FORCE_NOISE_FIELD_OF(i) ") + c.of)) << c.name << "\n" << d;
        EXPECT_NE(inject_program_defines(sim).find(d), std::string::npos) << c.name;
    }
}

// The physics program leaves out the particle forces without force records
// and the collider code without a collider that collides with particles:
// active, colliding, a particle collider and with shapes, within the count.
TEST(Program_Features, ParticlePhysicsForcesAndColliders) {
    Simulation_Context sim;
    std::string d = physics_program_defines(sim);
    for (const char* off :
         {"PARTICLE_FORCES 0", "PARTICLE_COLLIDERS 0", "PARTICLE_MODELS 0", "FORCE_KINDS 0x0", "SDF_KINDS 0x0"})
        EXPECT_TRUE(has(d, std::string("#define ") + off)) << d;
    EXPECT_TRUE(has(physics_program_defines(sim, false), "#define PARTICLE_FROZEN 0"));
    EXPECT_FALSE(has(physics_program_defines(sim, true), "#define PARTICLE_FROZEN 0"));
    // A model slot counts once its model is uploaded.
    Model model;
    sim.models[2] = &model;
    EXPECT_TRUE(has(physics_program_defines(sim), "#define PARTICLE_MODELS 0"));
    model.uploaded = true;
    EXPECT_FALSE(has(physics_program_defines(sim), "#define PARTICLE_MODELS 0"));
    sim.models[2] = nullptr;
    // The particle forces count, not the fluid's; the shapes of all three
    // lists the program evaluates do.
    sim.uniforms_particles_forces = {force(2, true)};
    sim.uniforms_forces = {force(0)};
    sim.uniforms_distance_ops = {op(3)};
    sim.uniforms_distance_ops_colliders = {op(5)};
    sim.uniforms_distance_ops_particles = {op(1), op(100)};
    sim.uniforms_distance_ops_masks = {op(7)};
    d = physics_program_defines(sim);
    EXPECT_FALSE(has(d, "#define PARTICLE_FORCES 0")) << d;
    for (const char* on : {"PARTICLE_COLLIDERS 0", "FORCE_KINDS 0x4", "FORCE_CURL 1", "FORCE_FBM 0", "SDF_KINDS 0x2A",
                           "SDF_MODIFIERS 1", "SDF_BLENDS 0"})
        EXPECT_TRUE(has(d, std::string("#define ") + on)) << d;

    const uint32_t colliding = 1u << uint32_t(Advect_Collider_Flags::DO_COLLISIONS);
    const uint32_t particles = 1u << uint32_t(Advect_Collider_Flags::PARTICLE_COLLIDER);
    const uint32_t volume = 1u << uint32_t(Advect_Collider_Flags::VOLUME_COLLIDER);
    const struct {
        const char* what;
        float active;
        uint32_t flags;
        int32_t shapes;
        int32_t count;   // colliderCount; the collider is record 1
        bool in;
    } cases[] = {
        {"a particle collider", 1, colliding | particles, 2, 2, true},
        {"past the count", 1, colliding | particles, 2, 1, false},
        {"inactive", 0, colliding | particles, 2, 2, false},
        {"without shapes", 1, colliding | particles, 0, 2, false},
        {"not colliding", 1, particles, 2, 2, false},
        {"a volume collider only", 1, colliding | volume, 2, 2, false},
        {"a count past the eight records", 1, colliding | particles, 2, 12, true},
    };
    for (const auto& c : cases) {
        Uniforms_Colliders& u = sim.collision_uniforms;
        u = Uniforms_Colliders{};
        u.colliderCount = c.count;
        u.collider[1].collider_active = c.active;
        u.collider[1].flags = c.flags;
        u.collider[1].num_shapes = c.shapes;
        EXPECT_EQ(has(physics_program_defines(sim), "#define PARTICLE_COLLIDERS 0"), !c.in) << c.what;
    }
}

namespace {

Distance_Op sphere_at(float x, float y, float z, float r) { return sim_test::sphere_shape_op(x, y, z, r); }

}  // namespace

// The emitters' region: a sphere's cells within its radius plus half the
// coverage ramp and the margin, out to whole tiles; the smoothness widens it,
// a swept sphere reaches back to its previous centre, unions take both
// shapes and an intersection with nothing is nothing. Shapes with no bound
// from their records (noise, an inverted shape, records past the visible
// list, a quaternion far from unit length) leave the whole grid, unless
// their emitter is off.
TEST(Program_Features, EmissionRegion) {
    struct Case {
        const char* name;
        std::vector<Distance_Op> ops;
        float smoothness;
        bool bounded;
        int32_t lo[3], hi[3];
    };
    Distance_Op swept = sphere_at(64, 64, 16, 4);
    const int32_t trace = 1;
    std::memcpy(&swept.params[1], &trace, sizeof trace);
    swept.params[2] = 6;
    swept.previous_pos[0] = swept.previous_pos[1] = 64;
    swept.previous_pos[2] = 40;
    Distance_Op stretched = sphere_at(64, 64, 16, 4);
    stretched.rot[3] = 2;
    const Case cases[] = {
        {"sphere", {sphere_at(64, 64, 16, 4)}, 0, true, {56, 56, 8}, {72, 72, 24}},
        {"smooth sphere", {sphere_at(64, 64, 16, 4)}, 2, true, {48, 48, 0}, {80, 80, 32}},
        {"swept sphere", {swept}, 0, true, {56, 56, 8}, {72, 72, 48}},
        {"union", {sphere_at(20, 64, 16, 2), sphere_at(100, 64, 16, 2), op(200)}, 0, true, {16, 56, 8}, {104, 72, 24}},
        {"sphere minus a far one",
         {sphere_at(64, 64, 16, 4), sphere_at(10, 10, 10, 50), op(202)},
         0,
         true,
         {56, 56, 8},
         {72, 72, 24}},
        {"intersection with nothing", {sphere_at(64, 64, 16, 4), op(18), op(204)}, 0, true, {0, 0, 0}, {0, 0, 0}},
        {"noise", {op(15)}, 0, false, {}, {}},
        {"inverted", {sphere_at(64, 64, 16, 4), op(102)}, 0, false, {}, {}},
        {"stretched rotation", {stretched}, 0, false, {}, {}},
    };
    const int32_t size[3] = {128, 128, 128};
    for (const Case& c : cases) {
        Simulation_Context sim;
        sim.uniforms_distance_ops = c.ops;
        sim.uniforms_distance_ops_max_depth = 2;
        Uniforms_Advect_Emitter& e = sim.advection_uniforms.emitter[0];
        sim.advection_uniforms.emitterCount = 1;
        e.emit_active = 1;
        e.num_shapes = int32_t(c.ops.size());
        e.emission_smoothness = c.smoothness;
        int32_t lo[3] = {-1, -1, -1}, hi[3] = {-1, -1, -1};
        ASSERT_EQ(emission_region(sim, c.ops.size(), size, 1, 8, lo, hi), c.bounded) << c.name;
        if (!c.bounded) continue;
        for (int a = 0; a < 3; a++) {
            EXPECT_EQ(lo[a], c.lo[a]) << c.name << " axis " << a;
            EXPECT_EQ(hi[a], c.hi[a]) << c.name << " axis " << a;
        }
    }

    // An emitter that is off does not count; one whose records lie past
    // the list the programs see covers anything.
    Simulation_Context sim;
    sim.uniforms_distance_ops = {op(15), sphere_at(64, 64, 16, 4)};
    sim.uniforms_distance_ops_max_depth = 1;
    Uniforms_Advect& u = sim.advection_uniforms;
    u.emitterCount = 2;
    u.emitter[0].num_shapes = 1;
    u.emitter[1].emit_active = 1;
    u.emitter[1].start_shapes = 1;
    u.emitter[1].num_shapes = 1;
    int32_t lo[3], hi[3];
    ASSERT_TRUE(emission_region(sim, 2, size, 1, 8, lo, hi));
    EXPECT_EQ(lo[0], 56);
    EXPECT_EQ(hi[2], 24);
    EXPECT_FALSE(emission_region(sim, 1, size, 1, 8, lo, hi));

    // On an upscaled grid of two cells a voxel the region is in its cells.
    const int32_t fine[3] = {256, 256, 256};
    ASSERT_TRUE(emission_region(sim, 2, fine, 2, 8, lo, hi));
    for (int a = 0; a < 2; a++) {
        EXPECT_EQ(lo[a], 112);
        EXPECT_EQ(hi[a], 144);
    }
    EXPECT_EQ(lo[2], 16);
    EXPECT_EQ(hi[2], 48);
}
