// Proves the GPU path: a compute shader writes a 3D texture on llvmpipe and the
// values read back are the ones the shader computed.
#include <gtest/gtest.h>

#include <vector>

#include "base/gl/gl.h"
#include "testing/headless_gl.h"

using namespace gl;

namespace {

GLuint compile_compute(const char* source, std::string* log) {
    GLuint shader = glCreateShader(GL_COMPUTE_SHADER);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buffer[4096];
        glGetShaderInfoLog(shader, sizeof(buffer), nullptr, buffer);
        *log = buffer;
        glDeleteShader(shader);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    glDeleteShader(shader);
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buffer[4096];
        glGetProgramInfoLog(program, sizeof(buffer), nullptr, buffer);
        *log = buffer;
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

}  // namespace

TEST(GlCompute, WritesThreeDimensionalTextureAndReadsBack) {
    std::string why;
    auto* context = cindrova_testing::shared_gl(&why);
    ASSERT_NE(context, nullptr) << why;
    EXPECT_NE(context->renderer(), "");

    const char* source = R"(#version 460 core
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;
layout(binding = 0, r32f) uniform writeonly image3D u_out;
uniform float u_scale;
void main() {
    ivec3 p = ivec3(gl_GlobalInvocationID);
    imageStore(u_out, p, vec4(u_scale * float(p.x + 10 * p.y + 100 * p.z)));
}
)";
    std::string log;
    GLuint program = compile_compute(source, &log);
    ASSERT_NE(program, 0u) << log;

    const int n = 8;
    GLuint texture = 0;
    glCreateTextures(GL_TEXTURE_3D, 1, &texture);
    glTextureStorage3D(texture, 1, GL_R32F, n, n, n);
    glUseProgram(program);
    glUniform1f(glGetUniformLocation(program, "u_scale"), 0.5f);
    glBindImageTexture(0, texture, 0, GL_TRUE, 0, GL_WRITE_ONLY, GL_R32F);
    glDispatchCompute(n / 4, n / 4, n / 4);
    glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);

    std::vector<float> values(n * n * n, -1.0f);
    glGetTextureImage(texture, 0, GL_RED, GL_FLOAT, GLsizei(values.size() * sizeof(float)), values.data());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                ASSERT_FLOAT_EQ(values[(z * n + y) * n + x], 0.5f * float(x + 10 * y + 100 * z)) << x << "," << y << "," << z;

    glDeleteTextures(1, &texture);
    glDeleteProgram(program);
}
