// Programs in the shading language built by the GL back-end once the
// language's compiler is installed as its stage compiler.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/gl/gl.h"
#include "base/log.h"
#include "kio/kio.h"
#include "kri/backend_gl_internal.h"
#include "kri/kri.h"
#include "kri/ksl/tests/glslang_validate.h"
#include "kri/module.h"
#include "kri/ksl_stage/stage_compiler.h"
#include "kri/tests/log_capture.h"
#include "testing/headless_gl.h"

namespace {

using namespace kri;

const char* const vertex_source =
    "layout(location = 0) out vec2 v_uv;\n"
    "void main() {\n"
    "    vec2 corner = vec2(float(kri_VertexID & 1), float(kri_VertexID >> 1));\n"
    "    v_uv = corner;\n"
    "    kri_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);\n"
    "}\n";
const char* const fragment_source =
    "layout(location = 0) in vec2 v_uv;\n"
    "layout(location = 0) out vec4 color;\n"
    "void main() { color = vec4(v_uv, 0.25, 1.0); }\n";

// The file system that holds the built-in shader package, and the start-up
// options over it without the program-binary cache.
struct Package_Files {
    kio::Context files;
    bool ok = false;
    Package_Files() {
        kio::Init_Options file_options;
        file_options.name = "Test";
        file_options.flags = kio::Init_Flag::MEM_MOUNT;
        ok = kio::init(&files, file_options);
    }
    ~Package_Files() {
        if (ok) kio::fini(&files);
    }
    Options options() {
        Options o;
        o.files = &files;
        o.options["USE_BINARY_PROGRAMS"] = "0";
        return o;
    }
};

uint8_t build(Context& ctx, Program_Record* program) {
    if (!program) return 0;
    Promise_Record* promise = promise_create(ctx);
    if (!program_submit(ctx, *program, promise)) return 0;
    for (int update = 0; update < 100 && promise->state.load() == 0; ++update) execute(ctx);
    const uint8_t state = promise->state.load();
    queue_destroy_program(ctx.queue, *program);
    execute(ctx);
    return state;
}

uint8_t build(Context& ctx, const Shader* stages) { return build(ctx, program_create(ctx, stages, 2, "language")); }

uint8_t build(Context& ctx, const char* vertex, const char* fragment) {
    Shader stages[2]{};
    shader_init(stages[0], Shader_Kind::VERTEX, vertex, nullptr, nullptr, nullptr);
    shader_init(stages[1], Shader_Kind::FRAGMENT, fragment, nullptr, nullptr, nullptr);
    const uint8_t state = build(ctx, stages);
    shader_fini(stages[0]);
    shader_fini(stages[1]);
    return state;
}

TEST(StageCompiler, LanguageStagesBuildAndRefusedOnesFailWithTheLanguagesDiagnostics) {
    std::string why;
    if (!cindrova_testing::shared_gl(&why)) GTEST_SKIP() << "no OpenGL context on this machine: " << why;
    auto ctx = std::make_unique<Context>();
    ASSERT_TRUE(init(*ctx, "kri-gl", Options{}));
    kri_ksl::install_stage_compiler();
    EXPECT_EQ(build(*ctx, vertex_source, fragment_source), 1);

    // An undeclared name: the language refuses it before the driver sees it.
    kri_test::Log_Capture log;
    EXPECT_EQ(build(*ctx, vertex_source, "layout(location = 0) out vec4 color;\nvoid main() { color = nowhere; }\n"),
              2);
    const std::vector<std::string> errors = log.at(base::Log_Level::Error);
    // The source is named by the program record's address.
    bool named = false;
    for (const std::string& e : errors) named |= e.rfind("0x", 0) == 0 && e.find("nowhere") != std::string::npos;
    EXPECT_TRUE(named) << (errors.empty() ? std::string("no errors") : errors[0]);
    set_stage_compiler(nullptr, nullptr);
    fini(*ctx);
}

// A back-end's start-up builds the compiler of its defines and its shutdown
// tears it down again, once no other started back-end uses it.
TEST(StageCompiler, TheBackEndsShutdownTearsItsCompilerDown) {
    std::string why;
    if (!cindrova_testing::shared_gl(&why)) GTEST_SKIP() << "no OpenGL context on this machine: " << why;
    kri_ksl::install_stage_compiler();
    auto ctx = std::make_unique<Context>();
    ASSERT_TRUE(init(*ctx, "kri-gl", Options{}));
    const std::vector<std::pair<std::string, std::string>> defines =
        static_cast<GL_Backend*>(ctx->backend_data)->defines;
    EXPECT_TRUE(kri_ksl::stage_compiler_built(defines));
    fini(*ctx);
    EXPECT_FALSE(kri_ksl::stage_compiler_built(defines));

    // Two users of one set of defines: the second shutdown tears it down.
    std::string errors;
    ASSERT_TRUE(kri_ksl::init_stage_compiler(nullptr, defines, errors)) << errors;
    ASSERT_TRUE(kri_ksl::init_stage_compiler(nullptr, defines, errors)) << errors;
    kri_ksl::fini_stage_compiler(nullptr, defines);
    EXPECT_TRUE(kri_ksl::stage_compiler_built(defines));
    kri_ksl::fini_stage_compiler(nullptr, defines);
    EXPECT_FALSE(kri_ksl::stage_compiler_built(defines));
    set_stage_compiler(nullptr, nullptr);
}

// The user interface's technique comes with the program: started with a
// file system, the render interface finds "kui" and its one program, which
// the driver builds from the language's output.
TEST(StageCompiler, BuiltInUserInterfaceTechniqueBuildsOnTheDriver) {
    std::string why;
    if (!cindrova_testing::shared_gl(&why)) GTEST_SKIP() << "no OpenGL context on this machine: " << why;
    Package_Files files;
    ASSERT_TRUE(files.ok);
    Options options = files.options();
    kri_ksl::install_stage_compiler();
    for (int start = 0; start < 2; ++start) {  // the second start finds the package mounted
        auto ctx = std::make_unique<Context>();
        ASSERT_TRUE(init(*ctx, "kri-gl", options));
        ASSERT_TRUE(ctx->techniques && ctx->techniques->count("kui")) << "start " << start;
        Technique_Configuration* main = technique_find_configuration(*ctx->techniques->at("kui"), "FOR_MAIN");
        ASSERT_NE(main, nullptr);
        ASSERT_EQ(main->programs.size(), 1u);
        const Technique_Program& program = *main->programs[0];
        EXPECT_EQ(program.shaders[0].kind, Shader_Kind::VERTEX);
        EXPECT_EQ(program.shaders[1].kind, Shader_Kind::FRAGMENT);
        // With the registers and the buffer its directives declare.
        Program_Record* instance = technique_program_create_instance(*ctx, program);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->registers.length, 9);
        EXPECT_EQ(instance->registers[0].kind, Value_Kind::MAT4X4);
        EXPECT_EQ(instance->registers[8].kind, Value_Kind::SAMPLER2D);
        ASSERT_EQ(instance->storage_buffers.length, 1);
        EXPECT_EQ(instance->storage_buffers[0].binding, 0u);
        EXPECT_EQ(build(*ctx, instance), 1);
        fini(*ctx);
    }
    set_stage_compiler(nullptr, nullptr);
}

// What a driver's extension list gives the generated GLSL: the probe's
// flags become the subgroup defines, and each family's operations are
// written with the functions and extension lines of the vendor chosen for
// it; an operation that vendor has no equivalent for keeps the KHR function
// and its KHR line. The ARB, AMD and KHR texts pass the reference validator
// (which knows no NV extension).
TEST(StageCompiler, TheDriversSubgroupExtensionsChooseTheGeneratedFunctionsAndLines) {
    const char* const program =
        "layout(local_size_x = 4) in;\nshared u32 counter;\n"
        "void main() { u32 s = simdgroupInclusiveAdd(kri_SimdGroupThreadID); bool all = simdgroupAll(s > 0u); "
        "u32 r = simdgroupShuffleXor(s, 1u); u32x4 m = simdgroupBallot(s > 1u); "
        "u32 f = simdgroupBroadcastFirst(m.x, 0u); if (all) { atomicAdd(counter, r + f); } }";
    const struct {
        const char* driver;
        Extension_Set extensions;
        std::vector<std::pair<std::string, std::string>> defines;
        std::vector<std::string> present, absent;
        bool validate;
    } cases[] = {
        {"KHR subgroups",
         {"GL_KHR_shader_subgroup", "GL_KHR_shader_subgroup_basic", "GL_KHR_shader_subgroup_vote",
          "GL_KHR_shader_subgroup_arithmetic", "GL_KHR_shader_subgroup_ballot", "GL_KHR_shader_subgroup_shuffle"},
         {{"GLSL_SUBGROUP_BASIC", "KHR"},
          {"GLSL_SUBGROUP_VOTE", "KHR"},
          {"GLSL_SUBGROUP_ARITHMETIC", "KHR"},
          {"GLSL_SUBGROUP_BALLOT", "KHR"},
          {"GLSL_SUBGROUP_SHUFFLE", "KHR"}},
         {"#version 460 core\n#extension GL_KHR_shader_subgroup_basic : enable\n"
          "#extension GL_EXT_shader_explicit_arithmetic_types_float16 : enable\n"
          "#extension GL_KHR_shader_subgroup_vote : require\n#extension GL_KHR_shader_subgroup_arithmetic : require\n"
          "#extension GL_KHR_shader_subgroup_ballot : require\n#extension GL_KHR_shader_subgroup_shuffle : require\n",
          "subgroupInclusiveAdd(gl_SubgroupInvocationID)", "subgroupAll((s > 0u))", "subgroupShuffleXor(s, 1u)",
          "subgroupBallot((s > 1u))", "subgroupBroadcastFirst(m.x)"},
         {"ARB", "NV", "AMD"},
         true},
        {"ARB ballot and vote",
         {"GL_ARB_shader_ballot", "GL_ARB_shader_group_vote", "GL_ARB_gpu_shader_int64"},
         {{"GLSL_SUBGROUP_BASIC", "ARB"},
          {"GLSL_SUBGROUP_VOTE", "ARB"},
          {"GLSL_SUBGROUP_ARITHMETIC", "ARB"},
          {"GLSL_SUBGROUP_BALLOT", "ARB"},
          {"GLSL_SUBGROUP_SHUFFLE", "ARB"}},
         {"#extension GL_EXT_shader_explicit_arithmetic_types_float16 : enable\n"
          "#extension GL_ARB_shader_group_vote : require\n#extension GL_KHR_shader_subgroup_arithmetic : require\n"
          "#extension GL_ARB_shader_ballot : require\n#extension GL_ARB_gpu_shader_int64 : require\n",
          "allInvocationsARB((s > 0u))", "readInvocationARB(s, (gl_SubGroupInvocationARB ^ 1u))",
          "uvec4(unpackUint2x32(ballotARB((s > 1u))), 0u, 0u)", "readFirstInvocationARB(m.x)", "subgroupInclusiveAdd("},
         {"subgroupAll", "subgroupShuffleXor", "subgroupBallot", "GL_KHR_shader_subgroup_vote",
          "GL_KHR_shader_subgroup_ballot", "GL_KHR_shader_subgroup_shuffle"},
         true},
        {"NV thread groups without KHR",
         {"GL_NV_shader_thread_group", "GL_NV_shader_thread_shuffle", "GL_NV_gpu_shader5", "GL_ARB_shader_ballot",
          "GL_ARB_shader_group_vote"},
         {{"GLSL_SUBGROUP_BASIC", "NV"},
          {"GLSL_SUBGROUP_VOTE", "NV"},
          {"GLSL_SUBGROUP_ARITHMETIC", "NV"},
          {"GLSL_SUBGROUP_BALLOT", "NV"},
          {"GLSL_SUBGROUP_SHUFFLE", "ARB"},
          {"GLSL_F16", "NV"}},
         {"#version 460 core\n#extension GL_NV_gpu_shader5 : enable\n",
          "#extension GL_NV_gpu_shader5 : require\n#extension GL_KHR_shader_subgroup_arithmetic : require\n"
          "#extension GL_KHR_shader_subgroup_ballot : require\n#extension GL_NV_shader_thread_group : require\n"
          "#extension GL_ARB_shader_ballot : require\n",
          "allThreadsNV((s > 0u))", "uvec4(ballotThreadNV((s > 1u)), 0u, 0u, 0u)",
          "readInvocationARB(s, (gl_SubGroupInvocationARB ^ 1u))", "subgroupBroadcastFirst(m.x)"},
         {"subgroupAll", "subgroupBallot(", "GL_KHR_shader_subgroup_vote", "GL_KHR_shader_subgroup_shuffle"},
         false},
        {"AMD ballot and half floats",
         {"GL_AMD_shader_ballot", "GL_AMD_gpu_shader_half_float"},
         {{"GLSL_SUBGROUP_BASIC", "AMD"},
          {"GLSL_SUBGROUP_ARITHMETIC", "AMD"},
          {"GLSL_SUBGROUP_BALLOT", "AMD"},
          {"GLSL_F16", "AMD"}},
         {"#version 460 core\n#extension GL_AMD_gpu_shader_half_float : enable\n",
          "#extension GL_KHR_shader_subgroup_vote : require\n#extension GL_AMD_shader_ballot : require\n"
          "#extension GL_KHR_shader_subgroup_ballot : require\n#extension GL_KHR_shader_subgroup_shuffle : require\n",
          "addInvocationsInclusiveScanAMD(gl_SubgroupInvocationID)", "subgroupAll((s > 0u))",
          "subgroupBallot((s > 1u))"},
         {"subgroupInclusiveAdd", "GL_KHR_shader_subgroup_arithmetic"},
         true},
        // No family at all: the compiler's KHR defaults.
        {"none",
         {},
         {},
         {"#extension GL_KHR_shader_subgroup_vote : require\n", "subgroupAll("},
         {"ARB", "NV", "AMD"},
         true},
    };
    for (const auto& c : cases) {
        bool flags[CAP_COUNT];
        probe_capabilities(
            flags, GL_Debugger::NONE, Device_Vendor::UNKNOWN, "", c.extensions, [](void*, const char*) { return true; },
            nullptr);
        const std::vector<std::pair<std::string, std::string>> defines = feature_defines(flags);
        EXPECT_EQ(defines, c.defines) << c.driver;
        std::string glsl, errors;
        ASSERT_TRUE(kri_ksl::compile_stage(nullptr, Shader_Kind::COMPUTE, "probe", program, defines, glsl, errors))
            << c.driver << "\n"
            << errors;
        for (const std::string& s : c.present)
            EXPECT_NE(glsl.find(s), std::string::npos) << c.driver << ": " << s << "\n" << glsl;
        for (const std::string& s : c.absent)
            EXPECT_EQ(glsl.find(s), std::string::npos) << c.driver << ": " << s << "\n" << glsl;
        // Each extension line once.
        std::vector<std::string> lines;
        for (size_t at = glsl.find("#extension"); at != std::string::npos; at = glsl.find("#extension", at + 1)) {
            const std::string line = glsl.substr(at, glsl.find('\n', at) - at);
            EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 0) << c.driver << ": " << line;
            lines.push_back(line);
        }
        if (c.validate) {
            EXPECT_EQ(ksl_test::validate(glsl, "comp"), "") << c.driver;
        }
    }
}

// Without the version override the test harness sets, llvmpipe offers GLSL
// 4.50: the back-end writes that version into every stage and the user
// interface's program builds. (Skipped when this process's context was made
// earlier under the override.)
TEST(StageCompiler, OnA450DriverTheStagesCarryItsVersionAndTheInterfaceProgramBuilds) {
    // What llvmpipe reports of itself; the shared context's start keeps a set value.
    setenv("MESA_GL_VERSION_OVERRIDE", "4.5", 1);
    setenv("MESA_GLSL_VERSION_OVERRIDE", "450", 1);
    std::string why;
    if (!cindrova_testing::shared_gl(&why)) GTEST_SKIP() << "no OpenGL context on this machine: " << why;
    const char* version = reinterpret_cast<const char*>(gl::glGetString(GL_SHADING_LANGUAGE_VERSION));
    if (!version || glsl_version_of(version) != 450)
        GTEST_SKIP() << "this process's context reports GLSL " << (version ? version : "?");
    Package_Files files;
    ASSERT_TRUE(files.ok);
    Options options = files.options();
    kri_ksl::install_stage_compiler();
    auto ctx = std::make_unique<Context>();
    ASSERT_TRUE(init(*ctx, "kri-gl", options));
    GL_Backend& gl = *static_cast<GL_Backend*>(ctx->backend_data);
    EXPECT_EQ(gl.glsl_version, 450);
    EXPECT_NE(std::find(gl.defines.begin(), gl.defines.end(),
                        std::make_pair(std::string("GLSL_VERSION"), std::string("450"))),
              gl.defines.end());
    Technique_Configuration* main = technique_find_configuration(*ctx->techniques->at("kui"), "FOR_MAIN");
    ASSERT_NE(main, nullptr);
    Program_Record* instance = technique_program_create_instance(*ctx, *main->programs[0]);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(build(*ctx, instance), 1);
    std::string glsl, errors;
    ASSERT_TRUE(kri_ksl::compile_stage(nullptr, Shader_Kind::FRAGMENT, "probe",
                                       "layout(location = 0) out f32x4 o;\nvoid main() { o = f32x4(1.0); }", gl.defines,
                                       glsl, errors));
    EXPECT_EQ(glsl.rfind("#version 450 core\n", 0), 0u) << glsl;
    fini(*ctx);
    set_stage_compiler(nullptr, nullptr);
}

}  // namespace
