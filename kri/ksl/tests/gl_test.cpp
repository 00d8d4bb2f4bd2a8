// The generated GLSL on the GPU: every corpus program compiles and links on
// Mesa, and small compute programs write what their source computes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/gl/gl.h"
#include "kri/ksl/builtin_modules.h"
#include "ksl_test_util.h"
#include "testing/headless_gl.h"

using namespace gl;

namespace {

ksl::Compiler& compiler() { return ksl_test::shared_compiler(); }

std::string info_log(GLuint object, bool program) {
    char buffer[8192] = {};
    if (program)
        glGetProgramInfoLog(object, sizeof buffer, nullptr, buffer);
    else
        glGetShaderInfoLog(object, sizeof buffer, nullptr, buffer);
    return buffer;
}

// Compiles the stages' GLSL and links them; 0 with the driver's log.
GLuint link(const std::vector<std::pair<GLenum, std::string>>& stages, std::string* log) {
    GLuint program = glCreateProgram();
    std::vector<GLuint> shaders;
    bool ok = true;
    for (const auto& [kind, text] : stages) {
        GLuint shader = glCreateShader(kind);
        const char* source = text.c_str();
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        GLint compiled = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
        if (!compiled) {
            *log += info_log(shader, false) + "\n" + text;
            ok = false;
        }
        glAttachShader(program, shader);
        shaders.push_back(shader);
    }
    if (ok) {
        glLinkProgram(program);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked) {
            *log += info_log(program, true);
            ok = false;
        }
    }
    for (GLuint s : shaders) glDeleteShader(s);
    if (!ok) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

std::string glsl_of(const std::string& text, ksl::Program_Kind kind, const char* name) {
    const ksl::Compile_Result r = ksl::compiler_compile(compiler(), kind, text, name);
    EXPECT_TRUE(r.ok) << name << "\n" << ksl_test::joined(r.messages);
    return r.glsl;
}

// Runs a linked compute program of 64 threads a group over one value a
// thread (buffer 1) and answers the 32-bit words it wrote to buffer 0.
template <typename T> std::vector<T> dispatch(GLuint program, const std::vector<T>& values, size_t per_value) {
    GLuint buffers[2] = {};
    glCreateBuffers(2, buffers);
    std::vector<T> results(values.size() * per_value, T(-1));
    glNamedBufferData(buffers[0], GLsizeiptr(results.size() * 4), results.data(), GL_DYNAMIC_READ);
    glNamedBufferData(buffers[1], GLsizeiptr(values.size() * 4), values.data(), GL_STATIC_DRAW);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffers[0]);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, buffers[1]);
    glUseProgram(program);
    glDispatchCompute(GLuint(values.size() / 64), 1, 1);
    glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    glGetNamedBufferSubData(buffers[0], 0, GLsizeiptr(results.size() * 4), results.data());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glUseProgram(0);
    glDeleteBuffers(2, buffers);
    return results;
}

}  // namespace

TEST(KslGl, CorpusCompilesAndLinksOnTheDriver) {
    std::string why;
    ASSERT_NE(cindrova_testing::shared_gl(&why), nullptr) << why;
    using K = ksl::Program_Kind;
    const struct {
        std::vector<std::pair<const char*, K>> files;
    } programs[] = {
        {{{"../../../package/modules/kui_vs.ksl", K::VERTEX}, {"../../../package/modules/kui_fs.ksl", K::FRAGMENT}}},
        {{{"globals.ksl", K::FRAGMENT}}},
        {{{"functions.ksl", K::FRAGMENT}}},
        {{{"expressions.ksl", K::FRAGMENT}}},
        {{{"compute.ksl", K::COMPUTE}}},
    };
    for (const auto& p : programs) {
        std::vector<std::pair<GLenum, std::string>> stages;
        for (const auto& [file, kind] : p.files) {
            const std::string text = ksl_test::read_corpus(file);
            ASSERT_FALSE(text.empty()) << file;
            const GLenum stage = kind == K::VERTEX    ? GL_VERTEX_SHADER
                                 : kind == K::COMPUTE ? GL_COMPUTE_SHADER
                                                      : GL_FRAGMENT_SHADER;
            stages.emplace_back(stage, glsl_of(text, kind, file));
        }
        std::string log;
        const GLuint program = link(stages, &log);
        EXPECT_NE(program, 0u) << p.files[0].first << "\n" << log;
        if (program) glDeleteProgram(program);
    }
}

// Each program fills `result` from values the GPU computes at run time (`z` is
// zero, but only the GPU knows it) and, where noted, from constants the
// compiler folded; the values read back are the ones the source means.
TEST(KslGl, ComputeProgramsComputeWhatTheySay) {
    std::string why;
    ASSERT_NE(cindrova_testing::shared_gl(&why), nullptr) << why;
    const struct {
        const char* name;
        const char* body;
        std::vector<float> expected;
    } cases[] = {
        {"arithmetic",
         "result[0] = 7.0 / (2.0 + z); result[1] = f32(7 / (2 + i)); result[2] = f32(-7 / (2 + i));\n"
         "result[3] = f32(7 % (3 + i)); result[4] = (1.5 + z) * 4.0 - 1.0; result[5] = f32((13u + u) >> 2u);\n"
         "result[6] = f32((6 + i) & 3 | 8); result[7] = -(z + 2.5);",
         {3.5f, 3, -3, 1, 5, 3, 10, -2.5f}},
        {"swizzles",
         "f32x4 v = f32x4(1.0, 2.0, 3.0, 4.0) + z; result[0] = v.w; result[1] = v.wzyx.y; f32x2 p = v.zx;\n"
         "result[2] = p.x * 10.0 + p.y; v.xy = v.yx; result[3] = v.x; result[4] = v.y; result[5] = v.rgba.b;",
         {4, 3, 31, 2, 1, 3}},
        {"conversions",
         "result[0] = f32(i32(-2.7 + z)); result[1] = f32(u32(3.9 + z)); result[2] = f32(true) + f32(i != 0);\n"
         "i32x2 k = i32x2(f32x2(1.5, -1.5) + z); result[3] = f32(k.x); result[4] = f32(k.y);\n"
         "result[5] = f32(u32(7 + i)) / 2.0;",
         {-2, 3, 1, 1, -1, 3.5f}},
        {"loops",
         "i32 s = 0; for (i32 k = i; k < 10; k++) { s += k; } result[0] = f32(s);\n"
         "i32 n = i; while (n < 5) { n += 2; } result[1] = f32(n);\n"
         "i32 m = i; do { m += 3; } while (m < 7); result[2] = f32(m);\n"
         "i32 t = 0; for (i32 k = i; k < 100; k++) { if (k % 2 == 0) { continue; } if (k > 7) { break; } t += k; }\n"
         "result[3] = f32(t);",
         {45, 6, 9, 16}},
        {"built-ins",
         "result[0] = sqrt(16.0 + z); result[1] = clamp(5.0 + z, 1.0, 2.0); result[2] = mix(2.0, 4.0, 0.25 + z);\n"
         "result[3] = dot(f32x3(1.0, 2.0, 3.0) + z, f32x3(4.0, 5.0, 6.0)); result[4] = length(f32x2(3.0, 4.0) + z);\n"
         "result[5] = floor(-1.5 + z) + fract(2.25 + z); result[6] = f32(max(3 + i, 8)); "
         "result[7] = f32(bitCount(u32x2(7u, 255u) + u).y);\n"
         "result[8] = f32(findMSB(256 + i)); result[9] = step(0.5, 0.7 + z) + smoothstep(0.0, 1.0, 0.5 + z);",
         {4, 2, 2.5f, 32, 5, -1.75f, 8, 8, 8, 1.5f}},
        {"folded built-ins",
         "result[0] = sqrt(16.0); result[1] = roundEven(2.5); result[2] = round(2.5); result[3] = mod(-1.0, 3.0);\n"
         "result[4] = pow(2.0, -1.0); result[5] = f32(abs(-3)); result[6] = exp2(3.0); "
         "result[7] = clamp(i32x2(-5, 9), 0, 4).y;",
         {4, 2, 3, 2, 0.5f, 3, 8, 4}},
        {"switch, ternary and functions",
         "i32 pick = 2 + i; f32 r = 0.0;\n"
         "switch (pick) { case 1: r = 10.0; break; case 2: r = 20.0; break; default: r = 30.0; break; }\n"
         "result[0] = r; result[1] = pick > 1 ? 5.0 : 6.0; result[2] = twice(3.5 + z); "
         "result[3] = f32(fib(10 + i));",
         {20, 5, 7, 55}},
        {"arrays and structs",
         "f32 a[3] = f32[3](1.0, 2.0, 3.0); a[1 + i] = 5.0; result[0] = a[0] + a[1] + a[2];\n"
         "Pair p; p.a = 2.0 + z; p.b = i32x2(3, 4); result[1] = p.a * f32(p.b.y);\n"
         "result[2] = a[2 + i];",
         {9, 8, 3}},
    };
    for (const auto& k : cases) {
        const std::string source = std::string(
                                       "layout(local_size_x = 1) in;\n"
                                       "layout(std430, binding = 0) buffer Out { f32 result[]; };\n"
                                       "layout(std430, binding = 1) buffer In { f32 zero; };\n"
                                       "struct Pair { f32 a; i32x2 b; };\n"
                                       "f32 twice(f32 x) { return x * 2.0; }\n"
                                       "i32 fib(i32 n) { i32 a = 0; i32 b = 1; "
                                       "for (i32 k = 0; k < n; k++) { i32 t = a + b; a = b; b = t; } return a; }\n"
                                       "void main() {\n"
                                       "f32 z = zero; i32 i = i32(z); u32 u = u32(z);\n") +
                                   k.body + "\n}\n";
        const std::string glsl = glsl_of(source, ksl::Program_Kind::COMPUTE, k.name);
        if (glsl.empty()) continue;
        std::string log;
        const GLuint program = link({{GL_COMPUTE_SHADER, glsl}}, &log);
        ASSERT_NE(program, 0u) << k.name << "\n" << log;
        GLuint buffers[2] = {};
        glCreateBuffers(2, buffers);
        std::vector<float> values(16, -1000.0f);
        glNamedBufferData(buffers[0], GLsizeiptr(values.size() * sizeof(float)), values.data(), GL_DYNAMIC_READ);
        const float zero = 0.0f;
        glNamedBufferData(buffers[1], sizeof zero, &zero, GL_STATIC_DRAW);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffers[0]);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, buffers[1]);
        glUseProgram(program);
        glDispatchCompute(1, 1, 1);
        glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
        glGetNamedBufferSubData(buffers[0], 0, GLsizeiptr(values.size() * sizeof(float)), values.data());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << k.name;
        for (size_t j = 0; j < k.expected.size(); ++j)
            EXPECT_FLOAT_EQ(values[j], k.expected[j]) << k.name << " result[" << j << "]\n" << glsl;
        glUseProgram(0);
        glDeleteBuffers(2, buffers);
        glDeleteProgram(program);
    }
}

// Unsigned division by a constant that is not a power of two runs as a
// multiplication by its magic number: exact for every value, the largest
// ones among them.
TEST(KslGl, UnsignedDivisionByConstantsIsExact) {
    std::string why;
    ASSERT_NE(cindrova_testing::shared_gl(&why), nullptr) << why;
    const uint32_t divisors[] = {3, 7, 10, 641, 1000000007u, 0xFFFFFFFFu};
    const int per = static_cast<int>(std::size(divisors));
    const std::string source =
        "layout(local_size_x = 64) in;\n"
        "layout(std430, binding = 0) buffer Out { u32 result[]; };\n"
        "layout(std430, binding = 1) buffer In { u32 values[]; };\n"
        "void main() {\n"
        "u32 k = kri_DispatchThreadID.x; u32 v = values[k]; u32 at = k * 6u;\n"
        "result[at] = v / 3u; result[at + 1u] = v / 7u; result[at + 2u] = v / 10u;\n"
        "result[at + 3u] = v / 641u; result[at + 4u] = v / 1000000007u; result[at + 5u] = v / 4294967295u;\n"
        "}\n";
    const std::string glsl = glsl_of(source, ksl::Program_Kind::COMPUTE, "division");
    ASSERT_NE(glsl.find("_ksl_div_u32("), std::string::npos) << glsl;
    std::string log;
    const GLuint program = link({{GL_COMPUTE_SHADER, glsl}}, &log);
    ASSERT_NE(program, 0u) << log;
    std::vector<uint32_t> values(128);
    for (size_t i = 0; i < values.size(); ++i) {
        // Small values, values around each divisor's multiples and the top of the range.
        values[i] = i < 32   ? static_cast<uint32_t>(i)
                    : i < 96 ? static_cast<uint32_t>(i * 2654435761u)
                             : 0xFFFFFFFFu - static_cast<uint32_t>(i - 96);
    }
    const std::vector<uint32_t> results = dispatch(program, values, per);
    glDeleteProgram(program);
    for (size_t i = 0; i < values.size(); ++i)
        for (int d = 0; d < per; ++d)
            ASSERT_EQ(results[i * per + d], values[i] / divisors[d]) << values[i] << " / " << divisors[d];
}

// A signed remainder by a power of two goes through the support function,
// which gives the truncated remainder for every non-negative value.
TEST(KslGl, SignedRemainderByPowersOfTwoIsExact) {
    std::string why;
    ASSERT_NE(cindrova_testing::shared_gl(&why), nullptr) << why;
    const int32_t divisors[] = {1, 2, 8, 1024, 1 << 30};
    const int per = static_cast<int>(std::size(divisors));
    const std::string source =
        "layout(local_size_x = 64) in;\n"
        "layout(std430, binding = 0) buffer Out { i32 result[]; };\n"
        "layout(std430, binding = 1) buffer In { i32 values[]; };\n"
        "void main() {\n"
        "u32 k = kri_DispatchThreadID.x; i32 v = values[k]; u32 at = k * 5u;\n"
        "result[at] = v % 1; result[at + 1u] = v % 2; result[at + 2u] = v % 8;\n"
        "result[at + 3u] = v % 1024; result[at + 4u] = v % 1073741824;\n"
        "}\n";
    const std::string glsl = glsl_of(source, ksl::Program_Kind::COMPUTE, "remainder");
    ASSERT_NE(glsl.find("_ksl_rem_i32("), std::string::npos) << glsl;
    std::string log;
    const GLuint program = link({{GL_COMPUTE_SHADER, glsl}}, &log);
    ASSERT_NE(program, 0u) << log;
    std::vector<int32_t> values(128);
    for (size_t i = 0; i < values.size(); ++i) {
        values[i] = i < 64 ? static_cast<int32_t>(i)
                           : static_cast<int32_t>((static_cast<uint32_t>(i) * 2654435761u) & 0x7FFFFFFFu);
    }
    values.back() = 0x7FFFFFFF;
    const std::vector<int32_t> results = dispatch(program, values, per);
    glDeleteProgram(program);
    for (size_t i = 0; i < values.size(); ++i)
        for (int d = 0; d < per; ++d)
            ASSERT_EQ(results[i * per + d], values[i] % divisors[d]) << values[i] << " % " << divisors[d];
}
