#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kri/ksl/builtin_modules.h"
#include "kri/ksl/glsl.h"
#include "glslang_validate.h"
#include "ksl_test_util.h"

namespace {

using ksl_test::joined;
using ksl_test::read_fixture;
using ksl_test::validate;

ksl::Compiler& compiler() { return ksl_test::shared_compiler(); }

struct Program {
    const char* file;
    ksl::Program_Kind kind;
    const char* stage;
};

const Program corpus[] = {
    {"globals.ksl", ksl::Program_Kind::FRAGMENT, "frag"},
    {"functions.ksl", ksl::Program_Kind::FRAGMENT, "frag"},
    {"expressions.ksl", ksl::Program_Kind::FRAGMENT, "frag"},
    {"compute.ksl", ksl::Program_Kind::COMPUTE, "comp"},
    {"../../../package/modules/kui_vs.ksl", ksl::Program_Kind::VERTEX, "vert"},
    {"../../../package/modules/kui_fs.ksl", ksl::Program_Kind::FRAGMENT, "frag"},
};

}  // namespace

TEST(KslGlsl, CorpusCompilesToValidGlsl) {
    for (const Program& p : corpus) {
        const std::string text = ksl_test::read_corpus(p.file);
        ASSERT_FALSE(text.empty()) << p.file;
        const ksl::Compile_Result r = ksl::compiler_compile(compiler(), p.kind, text, p.file);
        ASSERT_TRUE(r.ok) << p.file << "\n" << joined(r.messages);
        EXPECT_EQ(r.glsl.rfind("#version 460 core\n", 0), 0u) << p.file;
        EXPECT_EQ(r.glsl.find("kri_"), std::string::npos) << p.file;
        EXPECT_EQ(validate(r.glsl, p.stage), "") << p.file;
    }
}

// What the writer makes of types, built-in variables and built-in functions,
// and the extension lines a program's subgroup operations call for; every
// text also passes the validator.
TEST(KslGlsl, NamesBuiltinsAndExtensionLines) {
    using K = ksl::Program_Kind;
    const char* compute = "layout(local_size_x = 4) in;\nshared u32 counter;\n";
    const struct {
        K kind;
        std::string source;
        std::vector<std::string> present, absent;
    } cases[] = {
        {K::FRAGMENT,
         "f32x2x3 m; u32x4 v; boolx2 b; f32x4x4 n; i32 a[3]; layout(location = 0) out f32x4 o;\n"
         "void main() { o = f32x4(m[0], f32(v.x) + f32(b.y) + n[1].x + f32(a[1])); }",
         {"mat2x3 m;", "uvec4 v;", "bvec2 b;", "mat4x4 n;", "int a[3];", "layout(location = 0) out vec4 o;"},
         {}},
        // Constant integers fold in 64 bits; what is written is the 32-bit
        // value the same sum has on the GPU.
        {K::FRAGMENT,
         "layout(location = 0) out i32x4 o;\n"
         "void main() { o = i32x4(2147483647 + 1, 2147483647 * 4 + 3, 65536 * 65536 + 5, -2147483647 - 2); }",
         {"ivec4((-2147483647 - 1), (-1), 5, 2147483647)"},
         {"2147483648", "8589934591", "4294967301"}},
        // Names with a "$" or letters beyond ASCII, which GLSL does not take.
        {K::FRAGMENT,
         "struct Gr\u00f6\u00dfe { f32 w\u00e4rme; };\nlayout(location = 0) out f32x4 o;\n"
         "f32 x$y(Gr\u00f6\u00dfe g) { return g.w\u00e4rme; }\n"
         "void main() { Gr\u00f6\u00dfe g; g.w\u00e4rme = 1.0; o = f32x4(x$y(g)); }",
         {"struct kx_Gr_c3_b6_c3_9fe {", "float kx_w_c3_a4rme;", "float kx_x_24y(kx_Gr_c3_b6_c3_9fe g) {"},
         {"$"}},
        // The language's own prefix in a program's names: neither GLSL's
        // built-ins nor a stop of the writer.
        {K::FRAGMENT,
         "layout(location = 0) out f32x4 o;\nstruct my_kri_s { f32 kri_a; };\nf32 kri_f(f32 x) { return x; }\n"
         "void main() { f32 my_kri_x = 1.0; f32 kri_y = 2.0; my_kri_s s; s.kri_a = 3.0;\n"
         "o = f32x4(kri_f(my_kri_x + kri_y + s.kri_a)); }",
         {"struct kx_my_kr_69_s {", "float kx_kr_69_a;", "float kx_kr_69_f(float x) {", "float kx_my_kr_69_x = 1.0;",
          "float kx_kr_69_y = 2.0;"},
         {"gl_y", "gl_f", "gl_a"}},
        // Names GLSL keeps for itself.
        {K::FRAGMENT,
         "f32 sample; f32 input; f32 gl_x; struct common { f32 active; };\n"
         "f32 filter(f32 patch) { return patch; }\nlayout(location = 0) out f32x4 o;\n"
         "void main() { common c; c.active = 1.0; o = f32x4(filter(sample + input + gl_x + c.active)); }",
         {"float sample_;", "float input_;", "float kgl_x;", "struct common_ {", "float active_;",
          "float filter_(float patch_)"},
         {}},
        {K::VERTEX,
         "void main() { kri_Position = f32x4(f32(kri_VertexID)); kri_PointSize = 1.0; }",
         {"gl_Position = vec4(float(gl_VertexID))", "gl_PointSize = 1.0"},
         {}},
        {K::FRAGMENT,
         "layout(location = 0) out f32x4 o;\nvoid main() { o = f32x4(exp2(1.0), exp(0.0), kri_FragCoord.x, "
         "dFdx(kri_FragCoord.y)); }",
         {"exp2(1.0)", "vec4(exp2(1.0), 1.0, gl_FragCoord.x, dFdx(gl_FragCoord.y))"},
         {"exp(", "GL_KHR_shader_subgroup_vote"}},
        {K::COMPUTE,
         std::string(compute) +
             "void main() { workgroupBarrierShared(); u32 c = atomicLoad(counter); atomicStore(counter, c + "
             "kri_WorkGroupSize.x + kri_DispatchThreadID.x); }",
         {"#version 460 core\n#extension GL_KHR_shader_subgroup_basic : enable\n", "memoryBarrierShared(); barrier();",
          "layout(local_size_x = 4) in;\n", "atomicAdd(counter, 0u)",
          "atomicExchange(counter, ((c + 4u) + gl_GlobalInvocationID.x))"},
         {"GL_KHR_shader_subgroup_ballot", "GL_KHR_shader_subgroup_arithmetic"}},
        {K::COMPUTE,
         std::string(compute) + "void main() { u32x4 m = simdgroupBallot(kri_SimdGroupThreadID == 0u); "
                                "atomicAdd(counter, m.x + simdgroupBroadcastFirst(m.y, 3u)); }",
         {"#extension GL_KHR_shader_subgroup_ballot : require\n", "subgroupBallot((gl_SubgroupInvocationID == 0u))",
          "subgroupBroadcastFirst(m.y)"},
         {"GL_KHR_shader_subgroup_vote", "GL_KHR_shader_subgroup_shuffle"}},
        {K::COMPUTE,
         std::string(compute) +
             "void main() { u32 s = simdgroupInclusiveAdd(kri_SimdGroupThreadID); bool all = simdgroupAll(s > 0u); "
             "u32 r = simdgroupShuffleXor(s, 1u); simdgroupBarrierAll(); if (all) { atomicAdd(counter, r); } }",
         {"#extension GL_KHR_shader_subgroup_vote : require\n#extension GL_KHR_shader_subgroup_arithmetic : "
          "require\n#extension GL_KHR_shader_subgroup_shuffle : require\n",
          "subgroupInclusiveAdd(gl_SubgroupInvocationID)", "subgroupAll(", "subgroupShuffleXor(s, 1u)",
          "subgroupMemoryBarrier(); subgroupBarrier();"},
         {"GL_KHR_shader_subgroup_ballot"}},
        // An image atomic takes and gives the image's own kind of integer.
        {K::COMPUTE,
         std::string(compute) +
             "layout(binding = 0, r32ui) uniform uimage2D counts;\n"
             "void main() { i32 d = i32(counter); i32 old = imageAtomicAdd(counts, i32x2(0), d);\n"
             "u32 was = imageAtomicCompSwap(counts, i32x2(1), 0u, 2u);\n"
             "i32 s = imageAtomicCompSwap(counts, i32x2(1), d, old); atomicAdd(counter, u32(old + s) + was); }",
         {"int old = int(imageAtomicAdd(counts, ivec2(0), uint(d)));",
          "uint was = imageAtomicCompSwap(counts, ivec2(1), 0u, 2u);",
          "int s = int(imageAtomicCompSwap(counts, ivec2(1), uint(d), uint(old)));"},
         {}},
        // The thread masks are the ballot family's variables.
        {K::COMPUTE,
         std::string(compute) + "void main() { atomicAdd(counter, kri_SimdGroupEqMask.x + kri_SimdGroupLtMask.y); }",
         {"#extension GL_KHR_shader_subgroup_ballot : require\n", "(gl_SubgroupEqMask.x + gl_SubgroupLtMask.y)"},
         {"GL_KHR_shader_subgroup_vote", "GL_KHR_shader_subgroup_shuffle"}},
        // Only what main reaches is written: the chain through a prototype,
        // the globals its bodies name, and every interface variable.
        {K::FRAGMENT,
         "const f32 kept = 2.0; const f32 dead = 3.0; f32 scratch;\n"
         "layout(location = 0) in f32x4 unread; layout(location = 0) out f32x4 o;\n"
         "f32 later(f32 x);\nf32 unused(f32 x) { return x * dead + scratch; }\n"
         "f32 unused_too(f32 x) { return unused(x); }\n"
         "f32 helper(f32 x) { return later(x) * kept; }\nf32 later(f32 x) { return x + 1.0; }\n"
         "void main() { o = f32x4(helper(0.5)); }",
         {"const float kept = 2.0;", "float later(float x);", "float helper(float x) {", "float later(float x) {",
          "in vec4 unread;", "void main() {"},
         {"unused", "dead", "scratch"}},
        // Cube maps under their GLSL names, also when the source spells them so.
        {K::FRAGMENT,
         "layout(binding = 0) uniform samplerCM sky; layout(binding = 1) uniform isamplerCube ids;\n"
         "layout(binding = 2, rgba8) uniform readonly imageCM faces;\n"
         "layout(binding = 3, r32ui) uniform uimageCube counts;\nlayout(location = 0) out f32x4 o;\n"
         "void main() { o = texture(sky, f32x3(1.0, 0.0, 0.0)) + f32x4(texture(ids, f32x3(0.0, 1.0, 0.0)))"
         " + imageLoad(faces, i32x3(0, 0, 1)); imageAtomicAdd(counts, i32x3(0, 0, 2), 1u); }",
         {"uniform samplerCube sky;", "uniform isamplerCube ids;", "uniform imageCube faces;",
          "uniform uimageCube counts;"},
         {"CM"}},
        // Of the built-in module only the support function called is written.
        {K::FRAGMENT,
         "layout(location = 0) flat in u32 u; layout(location = 0) out f32x4 o;\n"
         "void main() { o = f32x4(f32(u / 7u)); }",
         {"div_u32(uint lhs, uint magic, uint addend, uint shift) {", "o = vec4(float(", "div_u32(u, "},
         {"rem_i32", "abs(", "PerVertex"}},
        // Signed data on an unsigned image is converted around the call; a
        // float image takes the float exchange as it is. Constant offsets and
        // components and an input's interpolation are written as called.
        {K::FRAGMENT,
         "layout(binding = 0, r32ui) uniform uimage2D counts; layout(binding = 1, r32f) uniform image2D depth;\n"
         "layout(binding = 2) uniform sampler2D t; layout(location = 0) in f32x2 uv;\n"
         "layout(location = 0) out f32x4 o; const i32x2 shift = i32x2(1, -1);\n"
         "void main() { i32 n = 3; i32 old = imageAtomicMax(counts, i32x2(0), n); f32 d = imageAtomicExchange(depth, "
         "i32x2(1), 0.5);\n"
         "  o = textureOffset(t, uv, shift) + textureGather(t, uv, 2) + f32x4(interpolateAtCentroid(uv), d, f32(old)); "
         "}",
         {"int old = int(imageAtomicMax(counts, ivec2(0), uint(n)));", "imageAtomicExchange(depth, ivec2(1), 0.5)",
          "textureGather(t, uv, 2)", "interpolateAtCentroid(uv)"},
         {}},
    };
    for (const auto& k : cases) {
        const ksl::Compile_Result r = ksl::compiler_compile(compiler(), k.kind, k.source, "case");
        ASSERT_TRUE(r.ok) << k.source << "\n" << joined(r.messages);
        for (const std::string& s : k.present) EXPECT_NE(r.glsl.find(s), std::string::npos) << s << "\n" << r.glsl;
        for (const std::string& s : k.absent) EXPECT_EQ(r.glsl.find(s), std::string::npos) << s << "\n" << r.glsl;
        const char* stage = k.kind == K::VERTEX ? "vert" : k.kind == K::COMPUTE ? "comp" : "frag";
        EXPECT_EQ(validate(r.glsl, stage), "") << k.source;
    }
}

// A program with errors gives no text, and its diagnostics carry the name,
// the place and the severity.
TEST(KslGlsl, RefusedProgramsSayWhy) {
    const struct {
        const char* source;
        const char* message;
    } cases[] = {
        {"void main() { f32 x = 1.0; x = true; }", "case:1:28: error: The binary operator '=' cannot be applied"},
        {"f32 f() { return missing; }", "case:1:18: error: Unknown identifier: 'missing'"},
        {"void main() { u32x4 m = simdgroupBallot(true); }", "case:1:25: error: Unknown identifier: 'simdgroupBallot'"},
        // The built-in functions' generic sets and the atomic counters have no
        // name in the generated text: declaring with them is refused, never
        // handed to the writer.
        {"void main() { $genFType x; }", "case:1:15: error: Cannot use generic type '$genFType' here"},
        {"$genFType twice($genFType x) { return x * 2.0; }\nvoid main() { f32 y = twice(1.0); }",
         "case:1:1: error: Cannot use generic type '$genFType' here"},
        {"struct S { $vec v; };\nvoid main() { S s; }", "case:1:12: error: Cannot use generic type '$vec' here"},
        {"uniform $gsampler2D t;\nvoid main() {}", "case:1:9: error: Cannot use generic type '$gsampler2D' here"},
        {"layout(binding = 0) uniform atomic_u32 c;\nvoid main() {}",
         "case:1:29: error: Cannot use atomic type 'atomic_u32' here"},
        {"struct S { atomic_i32 a; };\nvoid main() { S s; }",
         "case:1:12: error: Cannot use atomic type 'atomic_i32' here"},
        {"Block { f32 x; };\nvoid main() {}",
         "case:1:1: error: Interface block 'Block' must be declared 'in', 'out', 'uniform' or 'buffer'"},
        {"layout(binding = 0) uniform textureCube sky;\nvoid main() {}",
         "case:1:29: error: Cannot use texture type 'textureCube' here"},
        // What GLSL refuses of the built-in functions' arguments is refused
        // here, with the call's place, not left to the driver.
        {"layout(binding = 0, r32f) uniform image2D img;\nvoid main() { u32 v = imageAtomicAdd(img, i32x2(0), 1u); }",
         "case:2:23: error: Cannot call 'imageAtomicAdd' with 'u32' data on image type 'image2D'"},
        {"layout(binding = 0, r32ui) uniform uimage2D img;\n"
         "void main() { f32 v = imageAtomicExchange(img, i32x2(0), 1.0); }",
         "case:2:23: error: Cannot call 'imageAtomicExchange' with 'f32' data on image type 'uimage2D'"},
        {"layout(binding = 0) uniform sampler2D t; layout(location = 0) out f32x4 o;\n"
         "void main() { i32x2 off = i32x2(1); o = textureOffset(t, f32x2(0.5), off); }",
         "case:2:41: error: The 'offset' argument of 'textureOffset' must be a constant expression"},
        {"layout(binding = 0) uniform sampler2D t; layout(location = 0) out f32x4 o; uniform i32 k;\n"
         "void main() { o = textureGather(t, f32x2(0.5), k); }",
         "case:2:19: error: The 'comp' argument of 'textureGather' must be a constant expression"},
        {"layout(location = 0) out f32x2 o;\nvoid main() { f32x2 a = f32x2(1.0); o = interpolateAtCentroid(a); }",
         "case:2:41: error: The interpolant of 'interpolateAtCentroid' must be an input variable, got 'a'"},
        {"uniform f32x2 u; layout(location = 0) out f32x2 o;\nvoid main() { o = interpolateAtOffset(u, f32x2(0.0)); }",
         "case:2:19: error: The interpolant of 'interpolateAtOffset' must be an input variable, got 'u'"},
        // Calls that come back to their function never end on the GPU.
        {"f32 f(f32 x) { return f(x); }\nvoid main() { f32 y = f(1.0); }",
         "case:1:1: error: Function 'f' calls itself, directly or through other functions"},
        {"f32 g(f32 x);\nf32 f(f32 x) { return g(x) + 1.0; }\nf32 g(f32 x) { return f(x); }\nvoid main() { f32 y = "
         "g(1.0); }",
         "case:1:1: error: Function 'g' calls itself, directly or through other functions"},
    };
    for (const auto& k : cases) {
        const ksl::Compile_Result r = ksl::compiler_compile(compiler(), ksl::Program_Kind::FRAGMENT, k.source, "case");
        EXPECT_FALSE(r.ok) << k.source;
        EXPECT_EQ(r.glsl, "") << k.source;
        ASSERT_FALSE(r.messages.empty()) << k.source;
        EXPECT_EQ(r.messages[0].rfind(k.message, 0), 0u) << r.messages[0];
    }
}

// The generators a compiler registers follow the back-end's defines: without
// a valid vendor for every subgroup define there is no GLSL generator, and a
// compile that asks for it fails saying so; MSL writes no text.
TEST(KslGlsl, GeneratorsFollowTheDefines) {
    auto without = [](const char* key, const char* value) {
        std::map<std::string, std::string> d = ksl::compiler_default_defines();
        if (value)
            d[key] = value;
        else
            d.erase(key);
        return d;
    };
    const struct {
        std::map<std::string, std::string> defines;
        bool glsl;
        const char* f16_line;
    } cases[] = {
        {ksl::compiler_default_defines(), true, nullptr},
        {without("GLSL_SUBGROUP_VOTE", nullptr), false, nullptr},
        {without("GLSL_SUBGROUP_BALLOT", "khr"), false, nullptr},
        {without("GLSL_SUBGROUP_SHUFFLE", "NVX"), false, nullptr},
        {without("GLSL_SUBGROUP_BASIC", "ARB"), true, nullptr},
        {without("GLSL_F16", "AMD"), true, "#extension GL_AMD_gpu_shader_half_float : enable\n"},
        {without("GLSL_F16", "NV"), true, "#extension GL_NV_gpu_shader5 : enable\n"},
        {without("GLSL_F16", "EXT"), true, nullptr},
    };
    const char* program = "layout(location = 0) out f32x4 o;\nvoid main() { o = f32x4(1.0); }";
    for (const auto& k : cases) {
        ksl::Compiler c;
        ASSERT_TRUE(ksl::compiler_init(c, k.defines));
        EXPECT_EQ(c.generators.count("GLSL"), k.glsl ? 1u : 0u);
        EXPECT_EQ(c.generators.count("MSL"), 1u);
        const ksl::Compile_Result r = ksl::compiler_compile(c, ksl::Program_Kind::FRAGMENT, program, "case");
        EXPECT_EQ(r.ok, k.glsl);
        if (!k.glsl) {
            EXPECT_EQ(joined(r.messages), "Could not find code generator: \"GLSL\"\n");
            continue;
        }
        EXPECT_EQ(r.glsl.find("GL_AMD_gpu_shader_half_float") != std::string::npos ||
                      r.glsl.find("GL_NV_gpu_shader5") != std::string::npos,
                  k.f16_line != nullptr);
        if (k.f16_line) {
            EXPECT_EQ(r.glsl.find(k.f16_line), std::string("#version 460 core\n").size());
        }
        const ksl::Compile_Result msl = ksl::compiler_compile(c, ksl::Program_Kind::FRAGMENT, program, "case", "MSL");
        EXPECT_TRUE(msl.ok);
        EXPECT_EQ(msl.glsl, "");
    }
}

// The version line follows the back-end's GLSL_VERSION: a 4.5x driver's own
// number, anything else (absent, above, below or not a number) 4.60.
TEST(KslGlsl, TheVersionLineFollowsTheDriversVersion) {
    const struct {
        const char* version;
        const char* line;
    } cases[] = {{nullptr, "#version 460 core\n"}, {"450", "#version 450 core\n"}, {"455", "#version 455 core\n"},
                 {"460", "#version 460 core\n"},   {"470", "#version 460 core\n"}, {"440", "#version 460 core\n"},
                 {"4.5", "#version 460 core\n"},   {"45a", "#version 460 core\n"}};
    for (const auto& k : cases) {
        std::map<std::string, std::string> d = ksl::compiler_default_defines();
        if (k.version) d["GLSL_VERSION"] = k.version;
        ksl::Compiler c;
        ASSERT_TRUE(ksl::compiler_init(c, d));
        const ksl::Compile_Result r =
            ksl::compiler_compile(c, ksl::Program_Kind::FRAGMENT,
                                  "layout(location = 0) out f32x4 o;\nvoid main() { o = f32x4(1.0); }", "case");
        ASSERT_TRUE(r.ok) << joined(r.messages);
        EXPECT_EQ(r.glsl.rfind(k.line, 0), 0u) << (k.version ? k.version : "absent") << "\n" << r.glsl;
    }
}
