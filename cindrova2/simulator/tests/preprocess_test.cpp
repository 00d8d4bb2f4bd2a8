#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "base/gl/gl.h"
#include "cindrova2/simulator/enums_render.h"
#include "cindrova2/simulator/enums_scene.h"
#include "cindrova2/simulator/shader_preprocess.h"
#include "test_support.h"

using namespace cindrova_simulator;
using base::Log_Level;
using sim_test::Log_Capture;
using sim_test::Source_Table;

namespace {

struct Result {
    bool ok;
    std::string text;
    uint32_t local_size[3];
};

Result run(std::string_view name, std::vector<int64_t> constants = {}) {
    Included_Set included;
    Result r{};
    r.local_size[0] = r.local_size[1] = r.local_size[2] = 1;
    r.ok = shader_preprocess(name, constants, included, r.local_size, r.text);
    return r;
}

}  // namespace

TEST(Preprocess, IncludesEachFileOncePerShader) {
    Source_Table t;
    t.add("shaders/Common/math.glinc", "float m;\n")
        .add("shaders/Common/other.glinc", "#include \"shaders/Common/math.glinc\"\nfloat o;\n")
        .add("shaders/a.glsl",
             "#include \"shaders/Common/math.glinc\"\n#include \"shaders/Common/math.glinc\"\n"
             "#include \"shaders/Common/other.glinc\"\nvoid main() {}\n")
        .install();
    Result r = run("shaders/a.glsl");
    ASSERT_TRUE(r.ok);
    // math once (plus the include line's own line end), an empty line for the
    // repeated include, other's text with its repeated include as an empty line.
    EXPECT_EQ(r.text, "float m;\n\n\n\nfloat o;\n\nvoid main() {}\n");
}

// One program's source may include another's: the included "#version"
// line becomes an empty line, the includer's stays.
TEST(Preprocess, IncludedProgramsLoseTheirVersionLine) {
    Source_Table t;
    t.add("shaders/base.glsl", "#version 440 core\n#ifndef AXIS\n#define AXIS 0\n#endif\nint a = AXIS;\n")
        .add("shaders/variant.glsl", "#version 440 core\n#define AXIS 1\n#include \"shaders/base.glsl\"\n")
        .install();
    Result r = run("shaders/variant.glsl");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.text, "#version 440 core\n#define AXIS 1\n\n#ifndef AXIS\n#define AXIS 0\n#endif\nint a = AXIS;\n\n");
    EXPECT_EQ(run("shaders/base.glsl").text.substr(0, 18), "#version 440 core\n");
}

TEST(Preprocess, SelfIncludeIsExpandedOnceMore) {
    Source_Table t;
    t.add("shaders/self.glsl", "x\n#include \"shaders/self.glsl\"\ny\n").install();
    Result r = run("shaders/self.glsl");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.text, "x\nx\n\ny\n\ny\n");
}

TEST(Preprocess, IncludeRecognitionAndLineEnds) {
    Source_Table t;
    t.add("shaders/i.glinc", "inc\n")
        .add("shaders/a.glsl", " \t#include \"shaders/i.glinc\"\n# include \"shaders/i.glinc\"\r\nlast")
        .install();
    Result r = run("shaders/a.glsl");
    ASSERT_TRUE(r.ok);
    // Indented include expands; "# include" passes through; "\r" stays; the
    // last line gains a line end.
    EXPECT_EQ(r.text, "inc\n\n# include \"shaders/i.glinc\"\r\nlast\n");
}

TEST(Preprocess, ReadsTheWorkGroupSize) {
    struct Case {
        const char* line;
        uint32_t x, y, z;
    };
    const Case cases[] = {
        {"layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;", 16, 16, 1},
        {"layout(local_size_x = 0) in;", 1, 1, 1},
        {"  layout( local_size_z=4 , local_size_x = 1_024 ) in;", 1024, 1, 4},
        {"layout(local_size_y = +32) in;", 1, 32, 1},
    };
    for (const Case& c : cases) {
        Source_Table t;
        t.add("shaders/cs.glsl", std::string("#version 440 core\n") + c.line + "\n").install();
        Result r = run("shaders/cs.glsl");
        ASSERT_TRUE(r.ok) << c.line;
        EXPECT_EQ(r.text, std::string("#version 440 core\n") + c.line + "\n");
        EXPECT_EQ(r.local_size[0], c.x) << c.line;
        EXPECT_EQ(r.local_size[1], c.y) << c.line;
        EXPECT_EQ(r.local_size[2], c.z) << c.line;
    }
}

TEST(Preprocess, SourceWithoutLayoutKeepsOneByOneByOne) {
    Source_Table t;
    t.add("shaders/cs.glsl", "#version 440 core\nlayout(std430, binding = 0) buffer B { float b[]; };\n").install();
    Result r = run("shaders/cs.glsl");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.local_size[0], 1u);
    EXPECT_EQ(r.local_size[1], 1u);
    EXPECT_EQ(r.local_size[2], 1u);
}

TEST(Preprocess, Failures) {
    struct Case {
        const char* text;
        const char* message;   // nullptr: no message
    };
    const Case cases[] = {
        {"layout(local_size_x = 8, local_size_y) in;\n", "Malformed local_size"},
        {"layout local_size_x = 8 in;\n", "Malformed local_size"},
        {"layout(local_size_w = 8) in;\n", "Malformed local_size"},
        {"layout(local_size_x = eight) in;\n", nullptr},
        {"#include \"shaders/missing.glinc\"\n", "Source shaders/missing.glinc not found"},
        {"#include shaders/i.glinc\n", "Malformed include"},
        {"#include \"shaders/i.glinc\n", "Malformed include"},
    };
    for (const Case& c : cases) {
        Source_Table t;
        t.add("shaders/i.glinc", "int i;\n").add("shaders/cs.glsl", std::string("int a;\n") + c.text).install();
        Log_Capture log;
        Result r = run("shaders/cs.glsl");
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_TRUE(r.text.empty()) << c.text;
        if (c.message) {
            ASSERT_EQ(log.lines.size(), 1u) << c.text;
            EXPECT_EQ(log.lines[0].level, Log_Level::Error);
            EXPECT_EQ(log.lines[0].text, c.message);
        } else {
            EXPECT_TRUE(log.lines.empty()) << c.text;
        }
    }
}

TEST(Preprocess, MissingTopFile) {
    Source_Table t;
    t.add("shaders/cs.glsl", "x\n").install();
    Log_Capture log;
    EXPECT_FALSE(run("shaders/CS.glsl").ok);   // names compare exactly
    EXPECT_TRUE(log.contains(Log_Level::Error, "Source shaders/CS.glsl not found"));
}

TEST(Preprocess, ConstantsReachTheFileAndItsIncludes) {
    Source_Table t;
    t.add("shaders/i.glinc", "float stack_dist[COOL_COMPILE_TIME_CONSTANT0];\n")
        .add("shaders/cs.glsl",
             "#include \"shaders/i.glinc\"\nint a = COOL_COMPILE_TIME_CONSTANT1 + COOL_COMPILE_TIME_CONSTANT1;\n"
             "int b = COOL_COMPILE_TIME_CONSTANT2;\n")
        .install();
    Result r = run("shaders/cs.glsl", {21, -3});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.text, "float stack_dist[21];\n\nint a = -3 + -3;\nint b = COOL_COMPILE_TIME_CONSTANT2;\n");
    // Different constants give different texts from the same file.
    Result r2 = run("shaders/cs.glsl", {2, 0});
    EXPECT_NE(r2.text.find("stack_dist[2];"), std::string::npos);
}

TEST(Preprocess, FileOnDiskReplacesTheBuiltInTextWhenItDiffers) {
    Source_Table t;
    t.add("shaders/Common/x.glinc", "built in\n").install();
    sim_test::Temp_Cwd cwd;
    EXPECT_EQ(run("shaders/Common/x.glinc").text, "built in\n");
    cwd.write("shaders/Common/x.glinc", "built in\n");
    EXPECT_EQ(run("shaders/Common/x.glinc").text, "built in\n");
    cwd.write("shaders/Common/x.glinc", "built io\n");
    EXPECT_EQ(run("shaders/Common/x.glinc").text, "built io\n");
}

TEST(Preprocess, BuiltInTreeHoldsOnlyTableNames) {
    auto builtin = builtin_shader_sources();
    ASSERT_FALSE(builtin.empty());
    for (const base::Embedded_File& f : builtin) {
        bool known = std::any_of(std::begin(shader_source_names), std::end(shader_source_names),
                                 [&](const char* n) { return std::strcmp(n, f.path) == 0; });
        EXPECT_TRUE(known) << f.path << " is not a name of the shader source table";
    }
}

TEST(Preprocess, SharedIncludesCompile) {
    REQUIRE_GL();
    Source_Table t;
    t.add("shaders/Tests/cs_includes.glsl",
          "#version 440 core\n#include \"shaders/Common/math.glinc\"\n#include \"shaders/Common/enums.glinc\"\n"
          "#include \"shaders/Common/constants.glinc\"\n"
          "layout(local_size_x = 1) in;\nlayout(std430, binding = 0) buffer B { float b[]; };\n"
          "void main() { b[0] = saturate(PI) + quat_rotate(quat_identity(), vec3(1.0)).x"
          " + float(COLLIDER_FLAG_DO_COLLISIONS) + remap(0.5, 0.0, 1.0, 2.0, 4.0); }\n")
        .add_builtin()
        .install();
    Shader_Result r;
    ASSERT_TRUE(shader_compile_file(GL_COMPUTE_SHADER, "shaders/Tests/cs_includes.glsl", {}, false, r));
    GLint status = 0;
    gl::glGetShaderiv(r.shader, GL_COMPILE_STATUS, &status);
    char log[2048] = {};
    gl::glGetShaderInfoLog(r.shader, sizeof log, nullptr, log);
    EXPECT_EQ(status, GL_TRUE) << log;
    EXPECT_EQ(r.filename, "shaders/Tests/cs_includes.glsl");
    gl::glDeleteShader(r.shader);
}

// The enumeration constants a shader includes are made from the host's own
// tables: the value a name stands for is the value the host sends.
TEST(Preprocess, EnumerationConstantsComeFromTheHostTables) {
    Source_Table sources;
    sources.add("main.glsl", "#version 440\n#include \"generated/enumerations.glinc\"\n").install();
    Result r = run("main.glsl");
    ASSERT_TRUE(r.ok);
    struct Case { const char* name; int value; };
    const Case cases[] = {
        {"TONEMAPPING_MODE_LINEAR", int(Tonemapping_Mode::Linear)},
        {"TONEMAPPING_MODE_ACES", int(Tonemapping_Mode::ACES)},
        {"TONEMAPPING_MODE_LOTTES", int(Tonemapping_Mode::Lottes)},
        {"TONEMAPPING_MODE_ACES_FITTED", int(Tonemapping_Mode::ACES_fitted)},
        {"COLOR_REMAP_DITHER_TYPE_DOTS", int(Color_Remap_Dither_type::Dots)},
        {"RENDERING_STYLE_PIXELIZED", int(Rendering_Style::Pixelized)},
        {"FLAMES_COLORING_TYPE_EXPOSED_COLOR_GRADIENT", int(Flames_Coloring_Type::Exposed_Color_Gradient)},
    };
    for (const Case& c : cases)
        EXPECT_NE(r.text.find(std::string("#define ") + c.name + " " + std::to_string(c.value) + "\n"),
                  std::string::npos)
            << c.name;
    EXPECT_EQ(r.text.find("TONEMAPPING_MODE_ACES 2"), std::string::npos);
}
