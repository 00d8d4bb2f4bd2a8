#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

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

// The built-in collection holds every text of the table, the four sources
// that no program entry names among them.
TEST(Preprocess, BuiltInTreeHoldsEveryTableName) {
    auto builtin = builtin_shader_sources();
    EXPECT_EQ(builtin.size(), size_t(SHADER_SOURCE_COUNT));
    for (const char* name : shader_source_names) {
        bool found = std::any_of(builtin.begin(), builtin.end(),
                                 [&](const base::Embedded_File& f) { return std::strcmp(f.path, name) == 0; });
        EXPECT_TRUE(found) << name << " is missing from the built-in shader sources";
    }
}

namespace {

// A raster program of two built-in sources, or 0 with the failure recorded.
GLuint raster_program(const char* vertex, const char* fragment) {
    GLuint shaders[2] = {};
    const char* files[2] = {vertex, fragment};
    const GLenum kinds[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    for (int i = 0; i < 2; i++) {
        Shader_Result r;
        EXPECT_TRUE(shader_compile_file(kinds[i], files[i], {}, false, r)) << files[i];
        GLint status = 0;
        if (r.shader) gl::glGetShaderiv(r.shader, GL_COMPILE_STATUS, &status);
        char log[2048] = {};
        if (r.shader) gl::glGetShaderInfoLog(r.shader, sizeof log, nullptr, log);
        EXPECT_EQ(status, GL_TRUE) << files[i] << ": " << log;
        shaders[i] = r.shader;
    }
    if (!shaders[0] || !shaders[1]) return 0;
    const GLuint program = gl::glCreateProgram();
    for (GLuint shader : shaders) gl::glAttachShader(program, shader);
    gl::glLinkProgram(program);
    for (GLuint shader : shaders) gl::glDeleteShader(shader);
    GLint linked = 0;
    gl::glGetProgramiv(program, GL_LINK_STATUS, &linked);
    char log[2048] = {};
    gl::glGetProgramInfoLog(program, sizeof log, nullptr, log);
    EXPECT_EQ(linked, GL_TRUE) << vertex << " + " << fragment << ": " << log;
    return program;
}

// The n x n RGBA float image that `program` draws with one full-target triangle.
std::vector<float> draw_full_target(GLuint program, int n) {
    GLuint target = 0, framebuffer = 0, vertices = 0;
    gl::glCreateTextures(GL_TEXTURE_2D, 1, &target);
    gl::glTextureStorage2D(target, 1, GL_RGBA32F, n, n);
    gl::glCreateFramebuffers(1, &framebuffer);
    gl::glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, target, 0);
    gl::glCreateVertexArrays(1, &vertices);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl::glViewport(0, 0, n, n);
    gl::glUseProgram(program);
    gl::glBindVertexArray(vertices);
    gl::glDrawArrays(GL_TRIANGLES, 0, 3);
    std::vector<float> pixels(size_t(n) * n * 4);
    gl::glReadPixels(0, 0, n, n, GL_RGBA, GL_FLOAT, pixels.data());
    gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl::glBindVertexArray(0);
    gl::glDeleteVertexArrays(1, &vertices);
    gl::glDeleteFramebuffers(1, &framebuffer);
    gl::glDeleteTextures(1, &target);
    return pixels;
}

}  // namespace

// The sources that no program entry names build into working programs: the
// image display shows its image pixel for pixel, and the distance display
// tells inside from outside.
TEST(Preprocess, UnnamedRasterSourcesBuildAndDraw) {
    REQUIRE_GL();
    Source_Table t;
    t.add_builtin().install();
    const GLuint display = raster_program("shaders/Rendering/vs_main.glsl", "shaders/Rendering/fs_main.glsl");
    const GLuint distance = raster_program("shaders/Rendering/vs_display_distance_field.glsl",
                                           "shaders/Rendering/fs_display_distance_field.glsl");
    ASSERT_TRUE(display && distance);

    std::vector<float> image(4 * 4 * 4);
    for (size_t i = 0; i < image.size(); i++) image[i] = float(i % 7) / 8 + 0.125f * float(i % 4 == 3);
    GLuint texture = 0;
    gl::glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    gl::glTextureStorage2D(texture, 1, GL_RGBA32F, 4, 4);
    gl::glTextureSubImage2D(texture, 0, 0, 0, 4, 4, GL_RGBA, GL_FLOAT, image.data());
    gl::glBindTextureUnit(0, texture);
    const std::vector<float> shown = draw_full_target(display, 4);
    for (size_t i = 0; i < image.size(); i++) EXPECT_NEAR(shown[i], image[i], 1e-5) << "component " << i;
    gl::glDeleteTextures(1, &texture);

    // A ball of radius 3 voxels in the middle of an 8^3 volume, sliced
    // through its centre: the middle pixels are inside, the corners outside.
    std::vector<float> field(8 * 8 * 8 * 4);
    for (int z = 0; z < 8; z++)
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)
                field[size_t((z * 8 + y) * 8 + x) * 4 + 3] =
                    std::sqrt(float((x - 3.5) * (x - 3.5) + (y - 3.5) * (y - 3.5) + (z - 3.5) * (z - 3.5))) - 3.0f;
    gl::glCreateTextures(GL_TEXTURE_3D, 1, &texture);
    gl::glTextureStorage3D(texture, 1, GL_RGBA32F, 8, 8, 8);
    gl::glTextureSubImage3D(texture, 0, 0, 0, 0, 8, 8, 8, GL_RGBA, GL_FLOAT, field.data());
    gl::glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl::glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl::glBindTextureUnit(0, texture);
    gl::glUseProgram(distance);
    gl::glUniform1f(gl::glGetUniformLocation(distance, "line_spacing"), 100.0f);
    const std::vector<float> slice = draw_full_target(distance, 16);
    auto red_over_blue = [&](int x, int y) {
        return slice[size_t(y * 16 + x) * 4] / slice[size_t(y * 16 + x) * 4 + 2];
    };
    EXPECT_GT(red_over_blue(0, 0), 0.0f);
    EXPECT_LT(red_over_blue(0, 0), 1.0f);  // outside: blue
    EXPECT_LT(red_over_blue(15, 15), 1.0f);
    EXPECT_GT(red_over_blue(8, 8), 1.0f);  // inside: orange
    EXPECT_GT(red_over_blue(6, 9), 1.0f);
    gl::glDeleteTextures(1, &texture);
    gl::glUseProgram(0);
    gl::glDeleteProgram(display);
    gl::glDeleteProgram(distance);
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
