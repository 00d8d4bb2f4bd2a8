// Programs in the shading language built by the GL back-end once the
// language's compiler is installed as its stage compiler.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/log.h"
#include "kio/kio.h"
#include "kri/kri.h"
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
    bool named = false;
    for (const std::string& e : errors)
        named |= e.find("fragment:") != std::string::npos && e.find("nowhere") != std::string::npos;
    EXPECT_TRUE(named) << (errors.empty() ? std::string("no errors") : errors[0]);
    set_stage_compiler(nullptr, nullptr);
    fini(*ctx);
}

// The user interface's technique comes with the program: started with a
// file system, the render interface finds "kui" and its one program, which
// the driver builds from the language's output.
TEST(StageCompiler, BuiltInUserInterfaceTechniqueBuildsOnTheDriver) {
    std::string why;
    if (!cindrova_testing::shared_gl(&why)) GTEST_SKIP() << "no OpenGL context on this machine: " << why;
    kio::Context files;
    kio::Init_Options file_options;
    file_options.name = "Test";
    file_options.flags = kio::Init_Flag::MEM_MOUNT;
    ASSERT_TRUE(kio::init(&files, file_options));
    Options options;
    options.files = &files;
    options.options["USE_BINARY_PROGRAMS"] = "0";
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
    kio::fini(&files);
}

}  // namespace
