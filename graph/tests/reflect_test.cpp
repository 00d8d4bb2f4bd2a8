#include <gtest/gtest.h>

#include <cstddef>

#include "base/reflect.h"
#include "base/reflect_define.h"
#include <cstring>
#include <new>
#include "graph/test_kinds/kinds_world.h"

using namespace test_world;
using graph::find_parameter_field;

namespace {
// Offset of a member in a live record (the node records are not standard layout).
template <class M> i64 off(M Node_Test_Oscillator::*member) {
    static Node_Test_Oscillator o{};
    return reinterpret_cast<const char*>(&(o.*member)) - reinterpret_cast<const char*>(&o);
}
}  // namespace

TEST(Reflect, RecordTableFollowsTheDeclaration) {
    Type_Id t = base::type_of<Node_Test_Oscillator>();
    ASSERT_EQ(t->kind, base::Type_Kind::Record);
    EXPECT_EQ(t->name, "Node_Test_Oscillator");
    EXPECT_EQ(t->size, i64(sizeof(Node_Test_Oscillator)));
    EXPECT_EQ(t->align, i64(alignof(Node_Test_Oscillator)));
    ASSERT_EQ(t->fields.size(), 23u);
    EXPECT_EQ(t->fields[0].name, "node");
    EXPECT_EQ(t->fields[0].type->kind, base::Type_Kind::Opaque);
    const base::Field_Info* freq = base::find_field(t, "frequency");
    ASSERT_TRUE(freq);
    EXPECT_EQ(freq->offset, i64(off(&Node_Test_Oscillator::frequency)));
    EXPECT_EQ(freq->type, base::type_of<f64>());
    // Scratch state that is not described is not in the table.
    EXPECT_EQ(base::find_field(t, "update_count"), nullptr);
    // Nested tables come with the field's type.
    const base::Field_Info* exposed = base::find_field(t, "exposed");
    ASSERT_TRUE(exposed);
    EXPECT_EQ(exposed->type, base::type_of<Exposed>());
    EXPECT_EQ(exposed->type->fields.size(), 2u);
}

TEST(Reflect, ArraysAndPointersAreInterned) {
    EXPECT_EQ(base::type_of<double[3]>(), (base::type_of<std::array<double, 3>>()));
    Type_Id a = base::type_of<f64[3]>();
    EXPECT_EQ(a->kind, base::Type_Kind::Array);
    EXPECT_EQ(a->count, 3);
    EXPECT_EQ(a->elem, base::type_of<f64>());
    EXPECT_EQ(a->name, "[3]f64");
    EXPECT_EQ(base::pointer_type(base::type_of<Node_Test_Oscillator>()), base::type_of<Node_Test_Oscillator*>());
    EXPECT_EQ(base::type_of<Node_Test_Oscillator*>()->name, "^Node_Test_Oscillator");
    Type_Id mask = base::find_field(base::type_of<Node_Test_Oscillator>(), "mask_refs")->type;
    EXPECT_EQ(mask->name, "[3][2]Mode");
}

TEST(Reflect, EnumerationsAndNamedTypes) {
    Type_Id w = base::type_of<Test_Waveform>();
    ASSERT_EQ(w->kind, base::Type_Kind::Enum);
    ASSERT_EQ(w->values.size(), 3u);
    EXPECT_EQ(w->values[2].name, "Triangle");
    EXPECT_EQ(w->size, 1);
    EXPECT_EQ(base::enum_value_name(w, 1), "Square");
    EXPECT_EQ(base::enum_value_name(w, 7), "");
    i64 v = -1;
    EXPECT_TRUE(base::enum_value_from_name(w, "Triangle", &v));
    EXPECT_EQ(v, 2);
    EXPECT_FALSE(base::enum_value_from_name(w, "Saw", &v));

    Type_Id rgb = base::type_of<Color_Rgb>();
    EXPECT_EQ(rgb->kind, base::Type_Kind::Named);
    EXPECT_EQ(rgb->name, "Color_Rgb");
    EXPECT_NE(rgb, base::type_of<Color_Rgb_Gradient>());
    EXPECT_EQ(base::unwrap_named(rgb), base::type_of<f64[3]>());
    EXPECT_EQ(base::unwrap_named(base::type_of<Integer>()), base::type_of<f64>());
}

TEST(Reflect, IntegersOfEveryWidth) {
    struct Case { Type_Id type; i64 written; i64 read; };
    const Case cases[] = {
        {base::type_of<i8>(), -3, -3},        {base::type_of<u8>(), 300, 44},
        {base::type_of<i16>(), -30000, -30000}, {base::type_of<u32>(), -1, 4294967295},
        {base::type_of<i64>(), i64(1) << 40, i64(1) << 40}, {base::type_of<Wide_Mode>(), 1, 1},
        {base::type_of<Mode>(), 3, 3},
    };
    for (const Case& c : cases) {
        unsigned char bytes[8] = {};
        ASSERT_TRUE(base::write_integer(bytes, c.type, c.written)) << c.type->name;
        i64 v = 0;
        ASSERT_TRUE(base::read_integer(bytes, c.type, &v));
        EXPECT_EQ(v, c.read) << c.type->name;
    }
    f64 d = 0;
    i64 v = 0;
    EXPECT_FALSE(base::read_integer(&d, base::type_of<f64>(), &v));
    EXPECT_FALSE(base::write_integer(&d, base::type_of<Integer>(), 1));
}

TEST(Reflect, ConstructAndDestroyRecordsWithStrings) {
    Type_Id t = base::type_of<Node_Test_Oscillator>();
    alignas(Node_Test_Oscillator) unsigned char storage[sizeof(Node_Test_Oscillator)];
    base::construct_value(t, storage);
    auto* o = reinterpret_cast<Node_Test_Oscillator*>(storage);
    EXPECT_EQ(o->frequency, 0.0);
    EXPECT_TRUE(o->name.empty());
    o->name.assign(100, 'x');  // a heap string: freed by destroy (checked by the sanitizer build)
    base::destroy_value(t, storage);
}

// Dotted keys reach nested records and array elements.
TEST(Reflect, ParameterKeysResolveToFields) {
    Type_Id t = base::type_of<Node_Test_Oscillator>();
    struct Case { const char* key; i64 offset; Type_Id type; };
    const i64 osc_mod = i64(off(&Node_Test_Oscillator::modulations));
    const Case cases[] = {
        {"frequency", i64(off(&Node_Test_Oscillator::frequency)), base::type_of<f64>()},
        {"waveforms.2", i64(off(&Node_Test_Oscillator::waveforms)) + 2, base::type_of<Test_Waveform>()},
        {"ins.1", i64(off(&Node_Test_Oscillator::ins)) + i64(sizeof(std::array<f64, 3>)), base::type_of<f64[3]>()},
        {"exposed.position", off(&Node_Test_Oscillator::exposed) + i64(offsetof(Exposed, position)), base::type_of<f64[3]>()},
        {"exposed.position.2", off(&Node_Test_Oscillator::exposed) + i64(offsetof(Exposed, position)) + 16, base::type_of<f64>()},
        {"modulations.3.noise_gain", osc_mod + 3 * i64(sizeof(Modulation)) + i64(offsetof(Modulation, noise_gain)),
         base::type_of<f64>()},
        {"mask_refs.2.1", i64(off(&Node_Test_Oscillator::mask_refs)) + 2 * 2 + 1, base::type_of<Mode>()},
        {"color.1", i64(off(&Node_Test_Oscillator::color)) + 8, base::type_of<f64>()},  // named types unwrap
        {"nothing", -1, nullptr},
        {"waveforms.3", -1, nullptr},          // past the end
        {"waveforms.-1", -1, nullptr},
        {"frequency.0", -1, nullptr},          // not an array
        {"exposed.", -1, nullptr},             // a trailing dot names no field
        {"exposed.nothing", -1, nullptr},
        {"update_count", -1, nullptr},         // not described
        {"", -1, nullptr},
    };
    for (const Case& c : cases) {
        graph::Field_Location at = find_parameter_field(t, c.key, 0);
        EXPECT_EQ(at.type, c.type) << c.key;
        EXPECT_EQ(at.offset, c.offset) << c.key;
    }
    EXPECT_EQ(find_parameter_field(t, "waveforms.2", 100).offset, 100 + i64(off(&Node_Test_Oscillator::waveforms)) + 2);
}

namespace padded {
struct Padded {
    bool flag;      // seven bytes of padding follow
    f64 value;
    Mode mode;
    std::string text;
};
BASE_REFLECT_DECLARE(Padded);
BASE_REFLECT_RECORD(Padded, (flag, value, mode, text))
}  // namespace padded
using padded::Padded;

namespace {

// FNV-1a over the leaves, as a settings hash would do it.
uint64_t leaf_hash(Type_Id t, const void* data) {
    struct State { uint64_t h = 1469598103934665603ull; } s;
    base::walk_leaves(t, data, [](void* user, Type_Id type, const void* at) {
        auto* st = static_cast<State*>(user);
        auto mix = [&](const void* p, size_t n) {
            for (size_t i = 0; i < n; i++) st->h = (st->h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ull;
        };
        if (type->kind == base::Type_Kind::String) {
            const std::string& str = *static_cast<const std::string*>(at);
            mix(str.data(), str.size());
        } else {
            mix(at, size_t(type->size));
        }
    }, &s);
    return s.h;
}
}  // namespace

TEST(Reflect, WalkingLeavesSkipsPaddingAndOpaqueParts) {
    alignas(Padded) unsigned char a_bytes[sizeof(Padded)], b_bytes[sizeof(Padded)];
    std::memset(a_bytes, 0x00, sizeof a_bytes);
    std::memset(b_bytes, 0xAB, sizeof b_bytes);  // different padding
    Padded* a = new (a_bytes) Padded{true, 2.5, Mode::Third_Mode, "text"};
    Padded* b = new (b_bytes) Padded{true, 2.5, Mode::Third_Mode, std::string("te") + "xt"};
    EXPECT_EQ(leaf_hash(base::type_of<Padded>(), a), leaf_hash(base::type_of<Padded>(), b));
    b->mode = Mode::Fourth_Mode;
    EXPECT_NE(leaf_hash(base::type_of<Padded>(), a), leaf_hash(base::type_of<Padded>(), b));
    a->~Padded();
    b->~Padded();

    // A node record: the parameters are leaves, the common node part is not walked.
    World w{STAND_IN_KINDS};
    Node_Test_Oscillator* x = w.add<Node_Test_Oscillator>();
    Node_Test_Oscillator* y = w.add<Node_Test_Oscillator>();
    EXPECT_NE(x->node.id, y->node.id);
    EXPECT_EQ(leaf_hash(base::type_of<Node_Test_Oscillator>(), x), leaf_hash(base::type_of<Node_Test_Oscillator>(), y));
    int leaves = 0;
    base::walk_leaves(base::type_of<Exposed>(), &x->exposed, [](void* n, Type_Id, const void*) { ++*static_cast<int*>(n); }, &leaves);
    EXPECT_EQ(leaves, 4);
}
