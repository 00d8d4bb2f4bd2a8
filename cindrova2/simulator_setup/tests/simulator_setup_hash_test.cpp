// The settings hash: what changes it and what does not.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "base/hash.h"
#include "base/reflect.h"
#include "cindrova2/nodes/node_import.h"
#include "cindrova2/simulator/model.h"
#include "cindrova2/simulator_setup/simulator_setup_hash.h"

using cindrova_simulator::Context;

namespace {

uint64_t hash_of(Context* ctx, double time = 0) {
    ctx->hashes[0] = base::FNV64_OFFSET;
    cindrova2::hash_simulation_settings(ctx, time);
    return ctx->hashes[0];
}

uint64_t sim_hash(Context* ctx) {
    ctx->hashes[0] = base::FNV64_OFFSET;
    cindrova2::simulator_hash_update_with_type_info(ctx, ctx->sim_ctx);
    return ctx->hashes[0];
}

}  // namespace

TEST(Setup_Hash, WalkedFieldsChangeIt) {
    auto ctx = std::make_unique<Context>();
    const uint64_t base_hash = hash_of(ctx.get());
    EXPECT_EQ(hash_of(ctx.get()), base_hash);   // deterministic within a run
    EXPECT_NE(hash_of(ctx.get(), 1.0), base_hash);

    ctx->sim_ctx.timestep = 30;
    EXPECT_NE(hash_of(ctx.get()), base_hash);
    ctx->sim_ctx.timestep = 0;
    ctx->sim_ctx.uniforms_raymarch.cam_pos[2] = 1;
    EXPECT_NE(hash_of(ctx.get()), base_hash);
    ctx->sim_ctx.uniforms_raymarch.cam_pos[2] = 0;
    ctx->shading_ctx.ground_data.ground_axis_x[1] = 0.5f;
    EXPECT_NE(hash_of(ctx.get()), base_hash);
    ctx->shading_ctx.ground_data.ground_axis_x[1] = 0;
    ctx->gpu_particles_ctx.burst_status.push_back(false);
    EXPECT_NE(hash_of(ctx.get()), base_hash);   // a list mixes its elements
    ctx->gpu_particles_ctx.burst_status.clear();
    ctx->sim_ctx.uniforms_forces.push_back({});
    EXPECT_NE(hash_of(ctx.get()), base_hash);
    ctx->sim_ctx.uniforms_forces.clear();
    cindrova_simulator::Light_Data light{};
    light.tag = 1;
    ctx->shading_ctx.lights_data.push_back(light);
    const uint64_t with_point = hash_of(ctx.get());
    EXPECT_NE(with_point, base_hash);
    ctx->shading_ctx.lights_data[0].tag = 2;   // same bytes, another variant with other fields
    ctx->shading_ctx.lights_data[0].directional = {};
    ctx->shading_ctx.lights_data[0].directional.intensity = 1;
    EXPECT_NE(hash_of(ctx.get()), with_point);
    ctx->shading_ctx.lights_data.clear();
    EXPECT_EQ(hash_of(ctx.get()), base_hash);
}

TEST(Setup_Hash, UnhashedFieldsAndFrameParityDoNot) {
    auto ctx = std::make_unique<Context>();
    const uint64_t base_hash = hash_of(ctx.get());
    cindrova_simulator::Multigrid_Node step{0, cindrova_simulator::Projection_Iteration_Type::Corner, 2, 1.0};
    std::span<cindrova_simulator::Multigrid_Node> block(&step, 1);
    ctx->sim_ctx.projection_recipe = {&block, 1};
    ctx->sim_ctx.assets.push_back(nullptr);
    ctx->sim_ctx.kam_ctx = reinterpret_cast<kam::Context*>(ctx.get());
    ctx->sim_ctx.frame_oddness = 1;
    ctx->sim_ctx.uniforms_postprocess.frame_oddness = 1;
    ctx->sim_ctx.uniforms_raymarch.frame_oddness = 1;
    EXPECT_EQ(hash_of(ctx.get()), base_hash);
    EXPECT_EQ(ctx->sim_ctx.frame_oddness, 1);   // restored after the walk
    EXPECT_EQ(ctx->sim_ctx.uniforms_postprocess.frame_oddness, 1);
    EXPECT_EQ(ctx->sim_ctx.uniforms_raymarch.frame_oddness, 1);
    ctx->sim_ctx.projection_recipe = {};
}

TEST(Setup_Hash, NullReferenceMixesAsEightZeroBytes) {
    uint64_t power = 1;
    for (int i = 0; i < 8; i++) power *= base::FNV64_PRIME;
    EXPECT_EQ(power, cindrova2::FNV_PRIME_POW8);
    const uint8_t zeros[8] = {};
    EXPECT_EQ(base::fnv1_64(zeros, 8, 12345), 12345 * cindrova2::FNV_PRIME_POW8);

    auto ctx = std::make_unique<Context>();
    const uint64_t with_null = sim_hash(ctx.get());
    cindrova_simulator::Model model;
    model.skeleton_frames = 3;
    ctx->sim_ctx.models[1] = &model;
    EXPECT_NE(sim_hash(ctx.get()), with_null);   // the referenced model is walked
    model.uploaded = true;                        // bookkeeping does not count
    const uint64_t uploaded = sim_hash(ctx.get());
    model.uploaded = false;
    EXPECT_EQ(sim_hash(ctx.get()), uploaded);
    ctx->sim_ctx.models[1] = nullptr;
}

TEST(Setup_Hash, StringLengthsAreNotMixed) {
    auto ctx = std::make_unique<Context>();
    ctx->sim_ctx.backplate.filename = "ab";
    ctx->sim_ctx.backplate.last_filepath = "c";
    const uint64_t first = sim_hash(ctx.get());
    ctx->sim_ctx.backplate.filename = "a";
    ctx->sim_ctx.backplate.last_filepath = "bc";
    EXPECT_EQ(sim_hash(ctx.get()), first);
    ctx->sim_ctx.backplate.last_filepath = "bd";
    EXPECT_NE(sim_hash(ctx.get()), first);
}

namespace {

// The offset at which a field of this type follows `end` with natural alignment.
int64_t aligned(int64_t end, base::Type_Id type) { return (end + type->align - 1) / type->align * type->align; }

// The records declared field by field (and every record inside them) list
// every field: each follows the one before it with no room between them but
// alignment padding, and the last one ends the record. A field left out of
// its record's list (or listed out of order) shows as a hole or an overlap.
// A value the hash reaches (a field not tagged "no_hash") is never one
// carried without a declaration: the walk would stop the program there.
void expect_complete(base::Type_Id type, std::set<base::Type_Id>& seen) {
    type = base::unwrap_named(type);
    if (!type || !seen.insert(type).second) return;
    if (type->kind == base::Type_Kind::Array || type->kind == base::Type_Kind::Vector ||
        type->kind == base::Type_Kind::Map || type->kind == base::Type_Kind::Pointer)
        return expect_complete(type->elem, seen);
    if (type->kind == base::Type_Kind::Union) {
        for (const base::Variant_Info& v : type->variants) expect_complete(v.type, seen);
        return;
    }
    EXPECT_NE(type->kind, base::Type_Kind::Opaque) << type->name << " is hashed but carried without a declaration";
    if (type->kind != base::Type_Kind::Record) return;
    int64_t end = 0;
    for (const base::Field_Info& f : type->fields) {
        EXPECT_EQ(f.offset, aligned(end, f.type)) << type->name << "." << f.name << ": a field before it is not listed";
        end = f.offset + f.type->size;
        if (!(f.flags & base::FIELD_NO_HASH)) expect_complete(f.type, seen);
    }
    EXPECT_EQ(type->size, aligned(end, type)) << type->name << ": a field after the last one listed is not listed";
}

}  // namespace

TEST(Setup_Hash, WalkMatchesTheRecords) {
    std::set<base::Type_Id> seen;
    expect_complete(base::type_of<cindrova_simulator::Simulation_Context>(), seen);
    expect_complete(base::type_of<cindrova_simulator::Shading_Context>(), seen);
    expect_complete(base::type_of<cindrova_simulator::GPU_Particles_Context>(), seen);
    EXPECT_GT(seen.size(), 30u);
}

namespace {

// Gives every leaf of a record a value of its own (its place in the walk),
// so that a field walked twice, left out or walked out of order changes
// the hash.
void fill_leaves(base::Type_Id type, void* data) {
    struct Count { int64_t i = 0; } count;
    base::Walk_Rules rules;
    rules.through_pointers = true;
    base::walk_leaves(type, data, [](void* user, base::Type_Id t, const void* at) {
        const int64_t i = ++static_cast<Count*>(user)->i;
        void* to = const_cast<void*>(at);
        switch (t->kind) {
        case base::Type_Kind::Bool: *static_cast<bool*>(to) = (i & 1) != 0; break;
        case base::Type_Kind::Int: base::write_integer(to, t, i * 37 + 1); break;
        case base::Type_Kind::Enum: base::write_integer(to, t, i & 1); break;
        case base::Type_Kind::Float:
            if (t->size == 4) *static_cast<float*>(to) = float(i) * 0.5f + 0.25f;
            else *static_cast<double*>(to) = double(i) * 0.5 + 0.125;
            break;
        case base::Type_Kind::String: *static_cast<std::string*>(to) = "s" + std::to_string(i); break;
        default: break;
        }
    }, &count, rules);
}

// A context with one element in every list, a light of each kind and one
// model, every leaf filled.
struct Filled {
    std::unique_ptr<Context> ctx = std::make_unique<Context>();
    cindrova_simulator::Model model;
    Filled() {
        cindrova_simulator::Simulation_Context& s = ctx->sim_ctx;
        s.uniforms_forces.resize(1);
        s.uniforms_particles_forces.resize(2);
        s.uniforms_distance_ops.resize(1);
        s.uniforms_distance_ops_colliders.resize(1);
        s.uniforms_distance_ops_particles.resize(1);
        s.uniforms_distance_ops_masks.resize(1);
        s.uniforms_particles.resize(1);
        s.gpu_particles_emitters_data.resize(1);
        s.particles_emitters_data.resize(1);
        s.particles_emitters_sim_data.resize(1);
        s.particles_emitters_remaining.resize(2);
        s.model_arena.regions.resize(2);
        s.models[2] = &model;
        model.masks[1].meshes = {{11, false}, {12, true}};
        model.masks[3].bones = {{7, true}};
        for (uint32_t tag = 1; tag <= 4; tag++) {
            cindrova_simulator::Light_Data light{};
            light.tag = tag;
            ctx->shading_ctx.lights_data.push_back(light);
        }
        ctx->gpu_particles_ctx.burst_status = {true, false, true};
        fill_leaves(base::type_of<cindrova_simulator::Simulation_Context>(), &s);
        fill_leaves(base::type_of<cindrova_simulator::Shading_Context>(), &ctx->shading_ctx);
        fill_leaves(base::type_of<cindrova_simulator::GPU_Particles_Context>(), &ctx->gpu_particles_ctx);
    }
};

}  // namespace

namespace {

// The hashed leaves of a record, in walk order.
std::vector<std::pair<base::Type_Id, void*>> hashed_leaves(base::Type_Id type, void* data) {
    std::vector<std::pair<base::Type_Id, void*>> leaves;
    base::Walk_Rules rules;
    rules.skip_fields = base::FIELD_NO_HASH;
    rules.through_pointers = true;
    rules.through_maps = true;
    base::walk_leaves(
        type, data,
        [](void* user, base::Type_Id t, const void* at) {
            if (t->kind == base::Type_Kind::Map) return;  // a pair's key hash: its value follows
            static_cast<std::vector<std::pair<base::Type_Id, void*>>*>(user)->push_back({t, const_cast<void*>(at)});
        },
        &leaves, rules);
    return leaves;
}

// Changes a leaf and, called again, changes it back.
void toggle(base::Type_Id t, void* at) {
    int64_t v = 0;
    switch (t->kind) {
    case base::Type_Kind::Bool: *static_cast<bool*>(at) = !*static_cast<bool*>(at); break;
    case base::Type_Kind::Int:
    case base::Type_Kind::Enum:
        base::read_integer(at, t, &v);
        base::write_integer(at, t, v ^ 1);
        break;
    case base::Type_Kind::Float:
        if (t->size == 4) *static_cast<float*>(at) = -*static_cast<float*>(at);
        else *static_cast<double*>(at) = -*static_cast<double*>(at);
        break;
    case base::Type_Kind::String: {
        std::string& text = *static_cast<std::string*>(at);
        text[0] = text[0] == 's' ? 't' : 's';
        break;
    }
    default: break;
    }
}

}  // namespace

// Every leaf of a context whose leaves all differ changes the hash: none is
// missed by the walk, wherever it lies (lists, the light payloads, the
// model behind its reference). The value of the walk matched the earlier
// field-by-field walk when the walk moved onto the records' declarations.
TEST(Setup_Hash, EveryFieldOfTheRecordsCounts) {
    Filled f;
    Context* ctx = f.ctx.get();
    ASSERT_NE(f.model.skeleton_frames, 0);
    ASSERT_NE(ctx->shading_ctx.lights_data[3].spot.color[2], 0.0f);
    ASSERT_NE(ctx->sim_ctx.uniforms_raymarch.orthographic_width, 0.0f);
    // A list of bools hands out copies of its elements (they have no address
    // of their own); that it mixes them is shown above.
    ctx->gpu_particles_ctx.burst_status.clear();
    struct Record {
        base::Type_Id type;
        void* data;
    };
    for (Record r : {Record{base::type_of<cindrova_simulator::Simulation_Context>(), &ctx->sim_ctx},
                     Record{base::type_of<cindrova_simulator::Shading_Context>(), &ctx->shading_ctx},
                     Record{base::type_of<cindrova_simulator::GPU_Particles_Context>(), &ctx->gpu_particles_ctx}}) {
        auto hash = [&] {
            ctx->hashes[0] = base::FNV64_OFFSET;
            cindrova2::simulator_hash_update_with_type_info(ctx, r.type, r.data);
            return ctx->hashes[0];
        };
        const uint64_t whole = hash();
        const auto leaves = hashed_leaves(r.type, r.data);
        ASSERT_GT(leaves.size(), 10u);
        size_t changed = 0;
        for (auto [t, at] : leaves) {
            if (t->kind == base::Type_Kind::Pointer) continue;   // null references and the untyped mapping
            toggle(t, at);
            changed += hash() != whole;
            toggle(t, at);
        }
        EXPECT_EQ(hash(), whole);
        size_t toggled = 0;
        for (auto [t, at] : leaves) toggled += t->kind != base::Type_Kind::Pointer;
        EXPECT_EQ(changed, toggled) << r.type->name;
    }
}

// What an Import node gives its model (transform, masks, timing, shading)
// changes the hash, so that a paused scene is drawn again after the edit;
// the model's GPU-side bookkeeping does not.
TEST(Setup_Hash, AModelsSettingsChangeIt) {
    auto ctx = std::make_unique<Context>();
    cindrova_simulator::Model model;
    model.masks[0].meshes = {{4, true}};
    ctx->sim_ctx.models[0] = &model;
    const uint64_t before = sim_hash(ctx.get());
    struct Case {
        const char* name;
        void (*change)(cindrova_simulator::Model&);
        bool counts;
    };
    const Case cases[] = {
        {"curr_mat", [](cindrova_simulator::Model& m) { m.curr_mat[12] = 2; }, true},
        {"albedo", [](cindrova_simulator::Model& m) { m.albedo[1] = 0.5f; }, true},
        {"frame_offset", [](cindrova_simulator::Model& m) { m.frame_offset = 3; }, true},
        {"thickness_collision", [](cindrova_simulator::Model& m) { m.thickness_collision = 1; }, true},
        {"rendered_masks", [](cindrova_simulator::Model& m) { m.rendered_masks[2] = true; }, true},
        {"mask mode",
         [](cindrova_simulator::Model& m) { m.masks[3].mode = cindrova_simulator::Model_Mask_Mode::Bones; }, true},
        {"mask mesh ticked", [](cindrova_simulator::Model& m) { m.masks[0].meshes[4] = false; }, true},
        {"mask mesh added", [](cindrova_simulator::Model& m) { m.masks[0].meshes[9] = true; }, true},
        {"mask mesh of another id",
         [](cindrova_simulator::Model& m) {
             m.masks[0].meshes = {{5, true}};
         },
         true},
        {"prev_mat", [](cindrova_simulator::Model& m) { m.prev_mat[12] = 2; }, false},
        {"uploaded", [](cindrova_simulator::Model& m) { m.uploaded = true; }, false},
        {"vertices_offset", [](cindrova_simulator::Model& m) { m.vertices_offset = 80; }, false},
        {"meshes", [](cindrova_simulator::Model& m) { m.meshes.resize(2); }, false},
    };
    for (const Case& c : cases) {
        cindrova_simulator::Model saved = model;
        c.change(model);
        EXPECT_EQ(sim_hash(ctx.get()) != before, c.counts) << c.name;
        model = saved;
        EXPECT_EQ(sim_hash(ctx.get()), before) << c.name;
    }
    ctx->sim_ctx.models[0] = nullptr;
}

// A map XORs in each key's hash and walks the value, pair by pair; the
// key's hash is never zero.
TEST(Setup_Hash, AMapMixesItsKeyHashesAndValues) {
    auto ctx = std::make_unique<Context>();
    cindrova_simulator::Model_Mask mask;
    mask.meshes = {{4, true}, {7, false}};
    ctx->hashes[0] = base::FNV64_OFFSET;
    cindrova2::simulator_hash_update_with_type_info(ctx.get(), base::type_of<std::map<uint64_t, bool>>(), &mask.meshes);
    uint64_t expected = base::FNV64_OFFSET;
    for (const auto& [key, value] : mask.meshes) {
        const uint64_t key_hash = base::map_key_hash(&key, sizeof key);
        EXPECT_NE(key_hash, 0u);
        EXPECT_EQ(key_hash >> 63, 0u);
        expected ^= key_hash;
        expected = base::fnv1_64(&value, 1, expected);
    }
    EXPECT_EQ(ctx->hashes[0], expected);
}

// A value the records carry without a declaration stops the program
// rather than being passed over.
TEST(Setup_HashDeathTest, AnUnhandledKindIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto ctx = std::make_unique<Context>();
    cindrova_simulator::AABB box;
    EXPECT_DEATH(
        cindrova2::simulator_hash_update_with_type_info(ctx.get(), base::type_of<cindrova_simulator::AABB>(), &box),
        "Unhandled type: Opaque");
}
