#include <gtest/gtest.h>

#include <memory_resource>
#include <string>
#include <vector>

#include "kri/ksl/ir_expression.h"
#include "kri/ksl/registry.h"
#include "kri/ksl/tests/ksl_test_util.h"

namespace {

using ksl::Layout_Flag;
using ksl::Modifier_Flag;

struct KslRegistry : ::testing::Test {
    std::pmr::monotonic_buffer_resource memory;
    ksl::Registry r;
    ksl::Symbol_Table* types = nullptr;
    void SetUp() override {
        ksl::registry_init(r, &memory);
        types = ksl::registry_type_scope(r, &memory);
    }
    ksl::Type* named(const char* name) {
        ksl::Symbol* s = ksl::symbol_table_lookup(types, name);
        return s ? reinterpret_cast<ksl::Type*>(s) : nullptr;
    }
};

ksl::Layout layout_of(std::initializer_list<Layout_Flag> flags) {
    ksl::Layout l;
    for (Layout_Flag f : flags) l.flags |= 1u << static_cast<uint32_t>(f);
    return l;
}

TEST(KslQualifiers, LayoutAndModifierTexts) {
    ksl::Layout a = layout_of({Layout_Flag::LOCATION, Layout_Flag::STD430});
    a.location = 3;
    EXPECT_EQ(ksl::layout_to_string(a), "layout (location = 3, std430)");
    ksl::Layout b = layout_of({Layout_Flag::LOCAL_SIZE_X, Layout_Flag::LOCAL_SIZE_Y, Layout_Flag::LOCAL_SIZE_Z});
    b.local_size_x = 8;
    b.local_size_y = 8;
    b.local_size_z = 1;
    EXPECT_EQ(ksl::layout_to_string(b), "layout (local_size_x = 8, local_size_y = 8, local_size_z = 1)");
    ksl::Layout c = layout_of({Layout_Flag::LOCATION, Layout_Flag::BUILTIN, Layout_Flag::BINDING});
    c.location = 0;
    c.binding = 1;
    EXPECT_EQ(ksl::layout_to_string(c), "layout (location = 0, binding = 1, )");
    EXPECT_EQ(ksl::layout_to_string(layout_of({Layout_Flag::BUILTIN})), "layout ()");
    ksl::Layout d = layout_of({Layout_Flag::LOCATION, Layout_Flag::RG_F16, Layout_Flag::R_U32});
    d.location = -2;
    EXPECT_EQ(ksl::layout_to_string(d), "layout (location = -2, rg16f, r32ui)");

    const struct {
        ksl::Modifier_Flags flags;
        const char* text;
    } cases[] = {
        {0, ""},
        {ksl::bit(Modifier_Flag::IN), "in"},
        {ksl::bit(Modifier_Flag::OUT), "out"},
        {ksl::bit(Modifier_Flag::IN) | ksl::bit(Modifier_Flag::OUT), "inout"},
        {ksl::bit(Modifier_Flag::IN) | ksl::bit(Modifier_Flag::OUT) | ksl::bit(Modifier_Flag::FLAT), "inout flat"},
        {ksl::bit(Modifier_Flag::CONST) | ksl::bit(Modifier_Flag::UNIFORM), "const uniform"},
        {ksl::bit(Modifier_Flag::PURE), ""},
        {ksl::bit(Modifier_Flag::CONST) | ksl::bit(Modifier_Flag::PURE), "const "},
    };
    for (const auto& c : cases) EXPECT_EQ(ksl::modifier_flags_to_string(c.flags), c.text);
}

TEST_F(KslRegistry, BuiltinTypesAnswerAsTheirFamily) {
    for (int i = 0; i < ksl::builtin_type_count; ++i) {
        ASSERT_NE(r.at(i), nullptr) << i;
        EXPECT_EQ(named(std::string(r.at(i)->name()).c_str()), r.at(i)) << i;
    }
    EXPECT_EQ(r.at(0)->name(), "f32");
    EXPECT_EQ(r.at(165)->name(), "uimageCube");
    EXPECT_EQ(r.type_poison->name(), "<poison>");
    EXPECT_EQ(r.type_literal_float->name(), "$float");
    // Shapes and slots.
    EXPECT_EQ(r.type_f32x2x3->columns(), 2);
    EXPECT_EQ(r.type_f32x2x3->rows(), 3);
    EXPECT_EQ(r.type_f32x2x3->slot_count(), 6);
    EXPECT_EQ(r.type_f32x4->columns(), 4);
    EXPECT_EQ(r.type_f32x4->rows(), 1);
    EXPECT_EQ(r.type_f32->slot_count(), 1);
    EXPECT_EQ(r.type_f32x3x3->slot_type(7), r.type_f32);
    EXPECT_EQ(r.type_f32x4->number_kind(), ksl::Number_Kind::NONE);
    EXPECT_EQ(r.type_literal_int->number_kind(), ksl::Number_Kind::SIGNED);
    EXPECT_EQ(r.type_literal_float->component_type(), r.type_literal_float);
    EXPECT_EQ(r.type_literal_float->scalar_type_for_literal(), r.type_f32);
    EXPECT_EQ(r.type_literal_int->slot_type(0), r.type_i32);
    EXPECT_GT(r.type_f16->priority(), r.type_literal_float->priority());
    EXPECT_GT(r.type_u32->priority(), r.type_literal_int->priority());
    EXPECT_TRUE(r.type_boolx3->is_or_contains_bool());
    EXPECT_FALSE(r.type_f32x2x2->is_or_contains_bool());
    EXPECT_FALSE(r.type_f32x2->matches(r.type_f16x2));
    // Opaque families.
    EXPECT_EQ(r.type_samplerCM->texture_type(), r.type_textureCM);
    EXPECT_EQ(r.type_isampler2D->texture_type(), r.type_itexture2D);
    EXPECT_TRUE(r.type_atomic_u32->is_or_contains_atomic());
    EXPECT_FALSE(r.type_atomic_u32->is_scalar());
    EXPECT_EQ(r.type_atomic_u32->slot_count(), 0);
    EXPECT_EQ(reinterpret_cast<ksl::Type_Texture*>(r.type_textureCM)->dimension, 0);
    EXPECT_EQ(reinterpret_cast<ksl::Type_Texture*>(r.type_texture3D)->dimension, 3);
    EXPECT_FALSE(r.type_texture2D->matches(r.type_itexture2D));
    // Aliases.
    EXPECT_TRUE(r.type_vec3->matches(r.type_f32x3));
    EXPECT_TRUE(r.type_f32x3->matches(r.type_vec3));
    EXPECT_EQ(r.type_vec3->kind, ksl::Type_Kind::VECTOR);
    EXPECT_EQ(r.type_vec3->component_type(), r.type_f32);
    EXPECT_EQ(r.type_float->priority(), 10);
    EXPECT_EQ(r.type_float->scalar_type_for_literal(), r.type_float);
    EXPECT_TRUE(r.type_mat3->matches(r.type_mat3x3));
    EXPECT_NE(r.type_mat3, r.type_mat3x3);
    // Generic sets.
    EXPECT_EQ(r.type_vec->coercible_types()[0], r.type_invalid);
    EXPECT_EQ(r.type_genFType->coercible_types()[0], r.type_f32);
    EXPECT_EQ(r.type_gvec4->slot_type(0), nullptr);
    EXPECT_EQ(r.type_genBType->slot_type(0), r.type_bool);
    EXPECT_EQ(r.type_mat->slot_type(0), r.type_f32);
    EXPECT_EQ(r.type_gsamplerCM->coercible_types().size(), 3u);
    // Shape lookup.
    EXPECT_EQ(ksl::registry_type_of_shape(r, r.type_f32, 3, 1), r.type_f32x3);
    EXPECT_EQ(ksl::registry_type_of_shape(r, r.type_literal_float, 4, 3), r.type_f32x4x3);
    EXPECT_EQ(ksl::registry_type_of_shape(r, r.type_literal_int, 2, 1), r.type_i32x2);
    EXPECT_EQ(ksl::registry_type_of_shape(r, r.type_u16, 4, 1), r.type_u16x4);
    EXPECT_EQ(ksl::registry_type_of_shape(r, r.type_f16, 2, 2), r.type_void);
    EXPECT_EQ(ksl::registry_type_of_shape(r, r.type_bool, 1, 1), r.type_bool);
}

TEST_F(KslRegistry, CoercionCosts) {
    const struct {
        ksl::Type *from, *to;
        int64_t promotion, demotion;
        bool impossible;
    } cases[] = {
        {r.type_i32, r.type_f32, 3, 0, false},         {r.type_f32, r.type_i32, 0, 3, false},
        {r.type_literal_int, r.type_u32, 0, 0, false}, {r.type_literal_float, r.type_f32, 2, 0, false},
        {r.type_f32x3, r.type_f32x2, 0, 0, true},      {r.type_i32x3, r.type_f32x3, 3, 0, false},
        {r.type_f32, r.type_bool, 0, 0, true},         {r.type_f16, r.type_f32, 0, 0, true},
        {r.type_vec3, r.type_f32x3, 0, 0, false},      {r.type_genFType, r.type_f32x3, 3, 0, false},
        {r.type_f32x3x3, r.type_f32x3x4, 0, 0, true},
    };
    for (const auto& c : cases) {
        const ksl::Type_Coercion_Cost cost = ksl::type_coercion_cost(c.from, c.to);
        EXPECT_EQ(cost.impossible, c.impossible) << c.from->name() << " to " << c.to->name();
        if (!c.impossible) {
            EXPECT_EQ(cost.promotion, c.promotion) << c.from->name() << " to " << c.to->name();
            EXPECT_EQ(cost.demotion, c.demotion) << c.from->name() << " to " << c.to->name();
        }
    }
}

TEST_F(KslRegistry, ArraysAndStructs) {
    ksl::Symbol_Table* scope = ksl::symbol_table_make(types, false, &memory);
    ksl::Symbol_Table* sibling = ksl::symbol_table_make(types, false, &memory);
    bool made = false;
    ksl::Type* a4 = ksl::type_array_make(scope, r.type_f32, 4, &made);
    EXPECT_TRUE(made);
    EXPECT_EQ(a4->name(), "f32[4]");
    ksl::symbol_table_add(scope, &a4->symbol_base);
    EXPECT_EQ(ksl::type_array_make(scope, r.type_f32, 4, &made), a4);
    EXPECT_FALSE(made);
    ksl::Type* other = ksl::type_array_make(sibling, r.type_f32, 4, &made);
    EXPECT_TRUE(made);
    EXPECT_NE(other, a4);
    EXPECT_TRUE(a4->matches(other));
    EXPECT_FALSE(a4->matches(ksl::type_array_make(sibling, r.type_f32, 3, &made)));
    ksl::Type* unsized = ksl::type_array_make(scope, r.type_f32, -1, &made);
    EXPECT_EQ(unsized->name(), "f32[]");
    EXPECT_TRUE(unsized->is_unsized_array());
    EXPECT_FALSE(a4->is_unsized_array());
    EXPECT_EQ(ksl::type_array_make(scope, r.type_f32, 0, &made), r.type_f32);

    ksl::Pmr_Vector<ksl::Field> fields(&memory);
    fields.push_back({{0, 0}, {}, "v", r.type_f32x3});
    fields.push_back({{0, 0}, {}, "s", r.type_f32});
    ksl::Type* s = ksl::type_struct_make(&memory, {0, 0}, "S", &fields, false);
    EXPECT_EQ(s->slot_count(), 4);
    EXPECT_EQ(s->slot_type(3), r.type_f32);
    EXPECT_EQ(s->slot_type(4), s);
    ksl::Type* pair = ksl::type_array_make(scope, s, 2, &made);
    EXPECT_EQ(pair->slot_count(), 8);
    EXPECT_EQ(pair->slot_type(5), r.type_f32x3->slot_type(1));
    ksl::Pmr_Vector<ksl::Field> open(&memory);
    open.push_back({{0, 0}, {}, "data", unsized});
    ksl::Type* u = ksl::type_struct_make(&memory, {0, 0}, "U", &open, true);
    EXPECT_EQ(u->slot_count(), 0);
    EXPECT_TRUE(u->is_or_contains_unsized_array());
    EXPECT_TRUE(u->is_interface_block());
}

TEST_F(KslRegistry, ScopesShadowDuplicatesAndOverloads) {
    ksl::Reporter reporter;
    ksl::Source source{"s", "", true};
    ksl::reporter_reset(reporter, &source);
    ksl::Compilation c;
    c.registry = &r;
    c.reporter = &reporter;
    c.memory = &memory;
    ksl::Symbol_Table* outer = ksl::symbol_table_make(types, false, &memory);
    ksl::Symbol_Table* inner = ksl::symbol_table_make(outer, false, &memory);
    c.scope = outer;
    const ksl::Modifiers none;
    ksl::Variable* x = ksl::variable_make(c, {0, 0}, none, r.type_f32, "x", ksl::Variable_Storage::LOCAL);
    ksl::Variable* x2 = ksl::variable_make(c, {0, 0}, none, r.type_f32, "x", ksl::Variable_Storage::LOCAL);
    ksl::Variable* x3 = ksl::variable_make(c, {0, 0}, none, r.type_i32, "x", ksl::Variable_Storage::LOCAL);
    EXPECT_EQ(ksl::symbol_table_add(outer, &x->symbol), &x->symbol);
    EXPECT_EQ(ksl::symbol_table_add(outer, &x2->symbol), nullptr);
    EXPECT_EQ(ksl::symbol_table_add(inner, &x3->symbol), &x3->symbol);
    EXPECT_EQ(ksl::symbol_table_lookup(inner, "x"), &x3->symbol);
    EXPECT_EQ(ksl::symbol_table_lookup(outer, "x"), &x->symbol);

    auto function = [&](const char* name) {
        auto* f = ksl::ir_new<ksl::Function_Declaration>(&memory, &memory);
        ksl::function_declaration_init(f, {0, 0}, name);
        f->return_type = r.type_void;
        return f;
    };
    ksl::Function_Declaration* f1 = function("f");
    ksl::Function_Declaration* f2 = function("f");
    ksl::Function_Declaration* f3 = function("f");
    EXPECT_NE(ksl::symbol_table_add(outer, &f1->symbol), nullptr);
    EXPECT_NE(ksl::symbol_table_add(outer, &f2->symbol), nullptr);
    EXPECT_EQ(f2->overload, f1);
    EXPECT_EQ(ksl::symbol_table_lookup(outer, "f"), &f2->symbol);
    ksl::Variable* fv = ksl::variable_make(c, {0, 0}, none, r.type_f32, "f", ksl::Variable_Storage::LOCAL);
    EXPECT_EQ(ksl::symbol_table_add(outer, &fv->symbol), nullptr);
    EXPECT_NE(ksl::symbol_table_add(inner, &f3->symbol), nullptr);
    EXPECT_EQ(f3->overload, f2);

    // Parameters: the superfluous "in" goes, "inout" stays.
    ksl::Modifiers in;
    in.flags = ksl::bit(Modifier_Flag::IN);
    in.position = {0, 2};
    ksl::Variable* p = ksl::variable_make(c, {0, 0}, in, r.type_f32, "p", ksl::Variable_Storage::PARAMETER);
    EXPECT_EQ(p->modifiers.flags, 0);
    ksl::Modifiers inout;
    inout.flags = ksl::bit(Modifier_Flag::IN) | ksl::bit(Modifier_Flag::OUT);
    ksl::Variable* q = ksl::variable_make(c, {0, 0}, inout, r.type_f32, "q", ksl::Variable_Storage::PARAMETER);
    EXPECT_EQ(q->modifiers.flags, inout.flags);
    ASSERT_EQ(reporter.frames[0].diagnostics.size(), 1u);
    EXPECT_EQ(reporter.frames[0].diagnostics[0].message,
              "Superfluous 'in' modifier on function parameter 'p'. Should be removed");
    EXPECT_EQ(reporter.frames[0].diagnostics[0].severity, ksl::Diagnostic_Severity::SUGGESTION);

    // Generic parameters take the candidate the first generic argument picks.
    ksl::Function_Declaration* g = function("g");
    g->parameters.push_back(
        ksl::variable_make(c, {0, 0}, none, r.type_genFType, "a", ksl::Variable_Storage::PARAMETER));
    g->parameters.push_back(
        ksl::variable_make(c, {0, 0}, none, r.type_genFType, "b", ksl::Variable_Storage::PARAMETER));
    g->return_type = r.type_genFType;
    ksl::Expression* v3 = ksl::expression_poison_make(c, {0, 0});
    v3->type = r.type_f32x3;
    ksl::Final_Types t = ksl::function_declaration_determine_final_types(g, {v3, v3});
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.parameters[0], r.type_f32x3);
    EXPECT_EQ(t.parameters[1], r.type_f32x3);
    EXPECT_EQ(t.return_type, r.type_f32x3);
    ksl::Expression* b = ksl::expression_poison_make(c, {0, 0});
    b->type = r.type_bool;
    EXPECT_FALSE(ksl::function_declaration_determine_final_types(g, {b, v3}).ok);
    ksl::Function_Declaration* h = function("h");
    h->return_type = r.type_genFType;
    EXPECT_FALSE(ksl::function_declaration_determine_final_types(h, {}).ok);
}

// The descriptions of the statements of the last function's body.
std::vector<std::string> last_body_lines(ksl_test::Parse& p) {
    auto* def = reinterpret_cast<ksl::Element_Function_Definition*>(p.parser.elements.back());
    std::vector<std::string> lines;
    for (ksl::Statement* s : def->body->statements) lines.push_back(ksl::node_description(&s->node));
    return lines;
}

struct Lint_Case {
    const char* text;
    std::vector<std::string> messages;
};

// Warnings and suggestions, with any error, in filing order.
TEST(KslLints, WarningsAndSuggestionsOfUserPrograms) {
    const Lint_Case cases[] = {
        {"void f() { f32 x; x + 1.0; }", {"1:19: Statement has no side-effects"}},
        {"void f(bool c) { if (c) ; }",
         {"1:1: Suspicious ';' (semicolon) after 'if' statement", "1:22: Statement has no side-effects"}},
        {"void f(bool c) { while (c) ; }", {"1:1: Suspicious ';' (semicolon) after 'while' statement"}},
        {"void g() {} void f(bool c) { if (c) g(); else g(); }",
         {"1:30: The body of the 'if' statement is equivalent to the body of the 'else' statement"}},
        {"void f(in f32 x) {}", {"1:8: Superfluous 'in' modifier on function parameter 'x'. Should be removed"}},
        {"void f() { f32x3 v; f32x3 w = f32x3(v); }",
         {"1:31: Superfluous type cast: 'f32x3(v)'. Expression is already of correct type"}},
        {"void f() { f32x3 v; f32x3 w = v.xyz; }",
         {"1:31: Suspicious swizzle: 'v.xyz' is the same as 'v' (type is 'f32x3')"}},
        {"void f() { f32 x = 1.5f; }", {"1:20: Floating-point literal should not have 'f' suffix"}},
        {"void f() { f32 x = true ? 1.0 : 2.0; }", {"1:20: The ternary condition: 'true' always evaluates true"}},
        {"void f(bool c) { bool b = !!c; }",
         {"1:27: Superfulous double negation: '!(!c)'. Should be rewritten as: 'c'"}},
        {"void f(bool c, bool d) { bool b = c ? d : false; }",
         {"1:35: The ternary expression: 'c ? d : false'. Should be rewritten as: 'c && d'"}},
        {"f32 a() { return 1.0; } f32 b() { return 1.0; }",
         {"1:33: It is suspicious that the body of 'b' function is fully equivalent to the body of the 'a' "
          "function."}},
        {"void f(f32 x) { f32 y = x ? 1.0 : 2.0; }", {"1:25: Expected expression of type 'bool', but got 'f32'"}},
        {"void f(f32 x) { f32x4 v = f32x4(x, x, x, x); }",
         {"1:27: The arguments to the 'f32x4' constructor forms a splat. Should be rewritten as: 'f32x4(x)'"}},
        {"void f(f32 a, f32 b, f32 c) { f32x4 v = f32x4(f32x2(a, b), c, 1.0); }",
         {"1:41: Superfluous nested constructor expression: 'f32x4(f32x2(a, b), c, "
          "1."
          "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
          "000000000000000000000)'. Should be rewritten as: 'f32x4(a, b, c, "
          "1."
          "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
          "000000000000000000000)'"}},
        // A function named as an argument, matched by an overload whose
        // parameter type is unknown, is quoted in the message.
        {"f32 h(f32 y) { return y; } f32 square(fs2 x) { return x * x; } f32 g() { return f32(square(h)); }",
         {"1:39: No type named 'fs2'",
          "1:55: The binary operator '*' cannot be applied to types: '<invalid>' and '<invalid>'",
          "1:81: Superfluous type cast: 'f32(square(<function>))'. Expression is already of correct type"}},
    };
    for (const Lint_Case& c : cases) {
        ksl_test::Parse p(c.text);
        EXPECT_EQ(p.messages(), c.messages) << c.text;
    }
}

TEST(KslExpressions, FoldingDescriptionsAndConstants) {
    ksl_test::Parse p(
        "const f32 a = 1.0;\n"
        "const f32 b = a;\n"
        "const i32 n = -5;\n"
        "const i32 m = ~0;\n"
        "const f32x3 neg = -f32x3(1.0, 2.0, 3.0);\n"
        "const i32 size = 2 * 3 + 1;\n"
        "f32 table[size];\n"
        "void f(f32 x, f32 y, f32 z, bool c) {\n"
        "  f32 r = x - y - z;\n"
        "  r = x - (y - z);\n"
        "  r = c ? x : y;\n"
        "  bool q = !(x < y);\n"
        "}\n");
    ASSERT_TRUE(p.ok) << ::testing::PrintToString(p.messages());
    auto value_of = [&](const char* name) -> ksl::Expression* {
        ksl::Symbol* s = p.lookup(name);
        auto* v = reinterpret_cast<ksl::Variable*>(s);
        auto* e = reinterpret_cast<ksl::Element_Declaration_Variable*>(v->declaring_element);
        return e->declaration->value;
    };
    int64_t i = 0;
    EXPECT_TRUE(ksl::expression_constant_integer(value_of("n"), &i));
    EXPECT_EQ(i, -5);
    EXPECT_TRUE(ksl::expression_constant_integer(value_of("m"), &i));
    EXPECT_EQ(i, -1);
    EXPECT_TRUE(ksl::expression_constant_integer(value_of("size"), &i));
    EXPECT_EQ(i, 7);
    EXPECT_EQ(p.lookup("table")->type->name(), "f32[7]");
    ksl::Expression* neg = value_of("neg");
    EXPECT_TRUE(ksl::expression_is_constant(neg));
    double slot = 0;
    ASSERT_TRUE(neg->constant_fn(neg, 2, &slot));
    EXPECT_EQ(slot, -3.0);
    // b resolves through a to the literal.
    ksl::Expression* lit = value_of("a");
    ASSERT_TRUE(ksl::is(lit, ksl::tag_Expression_Literal));
    EXPECT_EQ(ksl::expression_text(lit).substr(0, 4), "1.00");
    EXPECT_EQ(ksl::expression_text(lit).size(), 130u);

    // Statement descriptions carry the operator texts with their parentheses.
    const std::vector<std::string> lines = last_body_lines(p);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "f32 r = (x - y) - z;");
    EXPECT_EQ(lines[1], "r = x - (y - z);");
    EXPECT_EQ(lines[2], "r = c ? x : y;");
    EXPECT_EQ(lines[3], "bool q = x >= y;");
}

TEST(KslExpressions, SwizzlesOfConstructorsPickTheArguments) {
    ksl_test::Parse p(
        "void f(f32 a, f32 b, f32 c, f32 d, f32x3 v, i32x4 n) {\n"
        "  f32x2 w = f32x4(a, b, c, d).zw;\n"
        "  f32x2 u = f32x4(v, a).yx;\n"
        "  f32x2 k = f32x4(n).xy;\n"
        "  f32x3 s = f32x3(a).xyz;\n"
        "}\n");
    ASSERT_TRUE(p.ok) << ::testing::PrintToString(p.messages());
    const std::vector<std::string> lines = last_body_lines(p);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "f32x2 w = f32x2(c, d);");
    EXPECT_EQ(lines[1], "f32x2 u = v.yx;");
    EXPECT_EQ(lines[2], "f32x2 k = f32x2(n.xy);");
    EXPECT_EQ(lines[3], "f32x3 s = f32x3(a);");
}

TEST(KslStatements, UserProgramsAreSimplifiedAsTheyAreMade) {
    ksl_test::Parse p(
        "const bool k = false;\n"
        "void g() {}\n"
        "void h() { g(); }\n"
        "void f(bool c, i32 n) {\n"
        "  if (true) g(); else h();\n"
        "  if (k) g();\n"
        "  f32 a = 1.0, b, d = 2.0;\n"
        "  for (f32 x = 0.0, y = 1.0; x < y; x += 1.0) { g(); }\n"
        "  for (n = 0; n < 4; n++) { continue; }\n"
        "  while (c) { switch (n) { case 1: break; default: g(); } }\n"
        "  do { g(); } while (c);\n"
        "  const f32x3x3 m = -f32x3x3(2.0);\n"
        "}\n");
    ASSERT_TRUE(p.ok) << ::testing::PrintToString(p.messages());
    auto* def = reinterpret_cast<ksl::Element_Function_Definition*>(p.parser.elements.back());
    const auto& body = def->body->statements;
    ASSERT_EQ(body.size(), 8u);
    // A constant true test keeps its branch; a const false one leaves a nop.
    EXPECT_TRUE(ksl::is(body[0], ksl::tag_Statement_Expression));
    EXPECT_EQ(ksl::node_description(&body[0]->node), "g();");
    EXPECT_TRUE(ksl::is(body[1], ksl::tag_Statement_Nop));
    EXPECT_EQ(body[1]->node.position.offset, 0);
    // Three declarations make one compound block.
    ASSERT_TRUE(ksl::is(body[2], ksl::tag_Statement_Block));
    const auto* compound = reinterpret_cast<const ksl::Statement_Block*>(body[2]);
    EXPECT_EQ(compound->block_kind, ksl::Block_Kind::COMPOUND);
    EXPECT_EQ(compound->statements.size(), 3u);
    // Two declarations before a loop move into a braced block around it.
    ASSERT_TRUE(ksl::is(body[3], ksl::tag_Statement_Block));
    const auto* hoisted = reinterpret_cast<const ksl::Statement_Block*>(body[3]);
    EXPECT_EQ(hoisted->block_kind, ksl::Block_Kind::BRACED);
    ASSERT_EQ(hoisted->statements.size(), 2u);
    ASSERT_TRUE(ksl::is(hoisted->statements[1], ksl::tag_Statement_For));
    EXPECT_EQ(reinterpret_cast<const ksl::Statement_For*>(hoisted->statements[1])->initializer, nullptr);
    ASSERT_TRUE(ksl::is(body[4], ksl::tag_Statement_For));
    EXPECT_TRUE(
        ksl::is(reinterpret_cast<const ksl::Statement_For*>(body[4])->initializer, ksl::tag_Statement_Expression));
    EXPECT_TRUE(ksl::is(body[5], ksl::tag_Statement_For));
    EXPECT_TRUE(ksl::is(body[6], ksl::tag_Statement_Do));
    // A negated constant matrix folds into a constant.
    auto value = [&](size_t i) { return reinterpret_cast<const ksl::Statement_Variable_Declaration*>(body[i])->value; };
    EXPECT_TRUE(ksl::is(value(7), ksl::tag_Expression_Constructor_Matrix_Diagonal));
    double slot = 0;
    EXPECT_TRUE(value(7)->constant_fn(value(7), 4, &slot));
    EXPECT_EQ(slot, -2.0);
}

TEST(KslStatements, ReturnPathsAndJumps) {
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"f32 f(bool c) { if (c) return 1.0; else return 2.0; }", true},
        {"f32 f() { for (;;) { return 1.0; } }", true},
        {"f32 f(i32 n) { switch (n) { case 1: return 1.0; default: return 2.0; } }", true},
        {"f32 f(i32 n) { switch (n) { case 1: return 1.0; case 2: return 2.0; } }", false},
        {"f32 f(i32 n) { switch (n) { case 1: break; default: return 2.0; } }", false},
        {"void f(i32 n) { switch (n) { case 1: for (;;) { continue; } } }", true},
        {"void f(i32 n) { while (true) { switch (n) { case 1: break; } continue; } }", true},
    };
    for (const auto& c : cases) {
        ksl_test::Parse p(c.text);
        EXPECT_EQ(p.ok, c.ok) << c.text << ::testing::PrintToString(p.messages());
    }
}

TEST(KslExpressions, DeepOperatorChainsStayBounded) {
    std::string text = "void f() { f32 a = 1.0; f32 b = a";
    for (int i = 0; i < 50000; ++i) text += " + a";
    text += "; b + b; }";
    ksl_test::Parse p(text);
    // The statement without effect is still found and named.
    ASSERT_EQ(p.messages().size(), 1u);
    EXPECT_NE(p.messages()[0].find("Statement has no side-effects"), std::string::npos);
}

TEST(KslParser, ArrayDimensionsAndBlocks) {
    ksl_test::Parse p(
        "struct S { f32 m[2][3]; };\n"
        "f32 g[2][3];\n"
        "buffer B { f32 a; , b; };\n"
        "readonly buffer R { f32 v[]; } r;\n"
        "readonly f32 plain;\n"
        "void f() { f32 x = a + b + r.v[3]; }\n");
    ASSERT_TRUE(p.ok) << ::testing::PrintToString(p.messages());
    auto* s = reinterpret_cast<ksl::Type*>(p.lookup("S"));
    EXPECT_EQ(s->fields()[0].type->name(), "f32[2][3]");
    EXPECT_EQ(s->fields()[0].type->columns(), 3);
    EXPECT_EQ(p.lookup("g")->type->name(), "f32[3][2]");
    EXPECT_EQ(p.lookup("g")->type->columns(), 2);
    auto* r = reinterpret_cast<ksl::Variable*>(p.lookup("r"));
    EXPECT_TRUE(r->modifiers.flags & ksl::bit(Modifier_Flag::READONLY));
    auto* plain = reinterpret_cast<ksl::Variable*>(p.lookup("plain"));
    EXPECT_FALSE(plain->modifiers.flags & ksl::bit(Modifier_Flag::READONLY));
    EXPECT_TRUE(ksl::is(p.lookup("a"), ksl::tag_Field_Symbol));
    EXPECT_TRUE(ksl::is(p.lookup("b"), ksl::tag_Field_Symbol));
}

// An internal error of the compiler stops the program through its one stop,
// so that the fatal-error report shows the compiler's short message.
TEST(KslInternalErrorDeathTest, StopsThroughThePanicWithItsMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(ksl::internal_error("Unhandled '%s'", "while"), "panic: ksl: internal error: Unhandled 'while'");
}

}  // namespace
