#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cindrova2/simulator/model.h"
#include "cindrova2/simulator/program_features.h"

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
