// The shared noise library on the GPU against a plain CPU evaluation of the
// same definitions: each lattice corner hashed on its own, the twelve edge
// directions from a table, the fractal sum octave by octave and the curl
// from each octave's noise gradient taken by central differences in double
// precision. The GPU shares hashes between the corners of a cell and takes
// the gradients analytically; what it computes must stay the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/gl/gl.h"
#include "cindrova2/simulator/shader_preprocess.h"
#include "cindrova2/simulator/context.h"
#include "test_support.h"

using namespace cindrova_simulator;

namespace {

struct V3 {
    float x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

uint32_t hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

uint32_t hash3(int32_t x, int32_t y, int32_t z, uint32_t seed) {
    return hash(uint32_t(x) * 0x8da6b343u ^ hash(uint32_t(y) * 0xd8163841u ^ hash(uint32_t(z) * 0xcb1ab31fu ^ seed)));
}

// The gradient noise at (x, y, z), in float for the values and in double
// for the gradients the curl is made of.
template <class T>
T gradient_noise_at(T x, T y, T z, uint32_t seed) {
    static const int g[12][3] = {{1, 1, 0},  {-1, 1, 0},  {1, -1, 0},  {-1, -1, 0}, {1, 0, 1},  {-1, 0, 1},
                                 {1, 0, -1}, {-1, 0, -1}, {0, 1, 1},   {0, -1, 1},  {0, 1, -1}, {0, -1, -1}};
    const T ix = std::floor(x), iy = std::floor(y), iz = std::floor(z);
    const T fx = x - ix, fy = y - iy, fz = z - iz;
    T n[2][2][2];
    for (int c = 0; c < 8; c++) {
        const int dx = c & 1, dy = (c >> 1) & 1, dz = c >> 2;
        const int* d = g[hash3(int32_t(ix) + dx, int32_t(iy) + dy, int32_t(iz) + dz, seed) % 12u];
        n[dz][dy][dx] = T(d[0]) * (fx - T(dx)) + T(d[1]) * (fy - T(dy)) + T(d[2]) * (fz - T(dz));
    }
    auto fade = [](T t) { return t * t * t * (t * (t * T(6) - T(15)) + T(10)); };
    auto lerp = [](T a, T b, T t) { return a + (b - a) * t; };
    const T ux = fade(fx), uy = fade(fy), uz = fade(fz);
    const T x00 = lerp(n[0][0][0], n[0][0][1], ux), x10 = lerp(n[0][1][0], n[0][1][1], ux);
    const T x01 = lerp(n[1][0][0], n[1][0][1], ux), x11 = lerp(n[1][1][0], n[1][1][1], ux);
    return lerp(lerp(x00, x10, uy), lerp(x01, x11, uy), uz);
}

float gradient_noise(V3 p, uint32_t seed) { return gradient_noise_at(p.x, p.y, p.z, seed); }

struct D3 {
    double x, y, z;
};

// The gradient of the noise at p by central differences (the noise is smooth
// across cell faces too).
D3 gradient_noise_slope(V3 p, uint32_t seed) {
    const double h = 1e-5, x = p.x, y = p.y, z = p.z;
    return {(gradient_noise_at(x + h, y, z, seed) - gradient_noise_at(x - h, y, z, seed)) / (2 * h),
            (gradient_noise_at(x, y + h, z, seed) - gradient_noise_at(x, y - h, z, seed)) / (2 * h),
            (gradient_noise_at(x, y, z + h, seed) - gradient_noise_at(x, y, z - h, seed)) / (2 * h)};
}

struct Fractal {
    int octaves;
    float lacunarity, gain;
    // How far the curl may differ, relative to 1 or its size: at the seventh
    // octave of lacunarity 2.7 the positions reach some 10,000 cells, where
    // rounding (fused or not) moves a sample by a thousandth of a cell.
    float curl_tolerance = 2e-3f;
};

float fbm(V3 p, Fractal f, uint32_t seed) {
    const int n = std::clamp(f.octaves, 1, 12);
    float sum = 0, amplitude = 1, total = 0;
    V3 q = p;
    for (int o = 0; o < n; o++) {
        sum += amplitude * gradient_noise(q, seed + uint32_t(o) * 0x9E3779B9u);
        total += amplitude;
        amplitude *= f.gain;
        q = V3{q.x * f.lacunarity, q.y * f.lacunarity, q.z * f.lacunarity} + V3{17.31f, -9.17f, 5.73f};
    }
    return total > 0 ? sum / total : 0;
}

// The gradient of fbm: each octave's noise gradient at the octave's
// position (rounded to float, as the GPU has it) times its frequency.
D3 fbm_gradient(V3 p, Fractal f, uint32_t seed) {
    const int n = std::clamp(f.octaves, 1, 12);
    D3 sum{0, 0, 0};
    double amplitude = 1, frequency = 1, total = 0;
    V3 q = p;
    for (int o = 0; o < n; o++) {
        const D3 g = gradient_noise_slope(q, seed + uint32_t(o) * 0x9E3779B9u);
        sum = {sum.x + amplitude * frequency * g.x, sum.y + amplitude * frequency * g.y,
               sum.z + amplitude * frequency * g.z};
        total += amplitude;
        amplitude *= f.gain;
        frequency *= f.lacunarity;
        q = V3{q.x * f.lacunarity, q.y * f.lacunarity, q.z * f.lacunarity} + V3{17.31f, -9.17f, 5.73f};
    }
    return total > 0 ? D3{sum.x / total, sum.y / total, sum.z / total} : D3{0, 0, 0};
}

// The curl of the vector noise: three decorrelated fractal sums.
V3 curl(V3 p, Fractal f, uint32_t seed) {
    const D3 gx = fbm_gradient(p, f, seed);
    const D3 gy = fbm_gradient(p + V3{31.416f, -47.853f, 12.793f}, f, seed ^ 0x5bd1e995u);
    const D3 gz = fbm_gradient(p + V3{-71.213f, 23.114f, -53.371f}, f, seed ^ 0x27d4eb2du);
    return {float(gz.y - gy.z), float(gx.z - gz.x), float(gy.x - gx.y)};
}

const char* const kernel =
    "#version 440 core\n"
    "#include \"shaders/Common/library_noise.glinc\"\n"
    "layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;\n"
    "layout(std430, binding = 0) readonly buffer In { vec4 points[]; };\n"
    "layout(std430, binding = 1) writeonly buffer Out { vec4 results[]; };\n"
    "uniform int count;\n"
    "uniform int octaves;\n"
    "uniform float lacunarity;\n"
    "uniform float gain;\n"
    "void main() {\n"
    "    uint i = gl_GlobalInvocationID.x;\n"
    "    if (i >= uint(count)) return;\n"
    "    vec3 p = points[i].xyz;\n"
    "    uint seed = floatBitsToUint(points[i].w);\n"
    "    results[2u * i] = vec4(noise_gradient3(p, seed), noise_fbm(p, octaves, lacunarity, gain, seed), 0.0, 0.0);\n"
    "    results[2u * i + 1u] = vec4(noise_curl(p, octaves, lacunarity, gain, seed), 0.0);\n"
    "}\n";

// The test kernel compiled and linked; 0 (with a failure recorded) when it
// does not build.
GLuint noise_program() {
    sim_test::Source_Table sources;
    sources.add("shaders/Tests/cs_noise.glsl", kernel).add_builtin().install();
    Shader_Result r;
    EXPECT_TRUE(shader_compile_file(GL_COMPUTE_SHADER, "shaders/Tests/cs_noise.glsl", {}, false, r));
    if (!r.shader) return 0;
    const GLuint program = gl::glCreateProgram();
    gl::glAttachShader(program, r.shader);
    gl::glLinkProgram(program);
    gl::glDeleteShader(r.shader);
    GLint linked = 0;
    gl::glGetProgramiv(program, GL_LINK_STATUS, &linked);
    char log[4096] = {};
    gl::glGetProgramInfoLog(program, sizeof log, nullptr, log);
    EXPECT_EQ(linked, GL_TRUE) << log;
    if (linked != GL_TRUE) {
        gl::glDeleteProgram(program);
        return 0;
    }
    return program;
}

// The kernel over `points` (x, y, z, seed bits): per point the noise, the
// fractal sum and the curl, eight floats.
std::vector<float> run_noise(GLuint program, const std::vector<std::array<float, 4>>& points, const Fractal& f) {
    const int count = int(points.size());
    const uint32_t in = create_storage_buffer(int64_t(count) * 16);
    gl::glNamedBufferSubData(in, 0, GLsizeiptr(count) * 16, points.data());
    const uint32_t out = create_storage_buffer(int64_t(count) * 32);
    gl::glUseProgram(program);
    gl::glUniform1i(gl::glGetUniformLocation(program, "count"), count);
    gl::glUniform1i(gl::glGetUniformLocation(program, "octaves"), f.octaves);
    gl::glUniform1f(gl::glGetUniformLocation(program, "lacunarity"), f.lacunarity);
    gl::glUniform1f(gl::glGetUniformLocation(program, "gain"), f.gain);
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, in);
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, out);
    gl::glDispatchCompute(GLuint((count + 63) / 64), 1, 1);
    gl::glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    std::vector<float> got(size_t(count) * 8);
    gl::glGetNamedBufferSubData(out, 0, GLsizeiptr(got.size() * 4), got.data());
    gl::glDeleteBuffers(1, &in);
    gl::glDeleteBuffers(1, &out);
    return got;
}

}  // namespace

TEST(NoiseLibrary, GpuNoiseIsThePlainDefinition) {
    REQUIRE_GL();
    const GLuint program = noise_program();
    ASSERT_NE(program, 0u);

    // Points spread over positive and negative cells, and points just inside
    // a cell face, whose curl samples fall into the next cell (or, at the
    // higher octaves, one further).
    std::vector<std::array<float, 4>> points;
    uint32_t state = 12345;
    auto next = [&] { return float((state = hash(state)) % 100000u) / 100000.0f; };
    for (int i = 0; i < 160; i++) {
        const float x = next() * 40 - 20, y = next() * 40 - 20, z = next() * 40 - 20;
        points.push_back({x, y, z, std::bit_cast<float>(uint32_t(i % 5) * 7919u)});
    }
    for (int i = 0; i < 32; i++) {
        const float edge = float(i % 8) - 4;
        points.push_back({edge - 0.01f * float(i % 3), edge + 0.97f + 0.01f * float(i % 4), edge + 0.03f,
                          std::bit_cast<float>(uint32_t(i))});
    }
    const int count = int(points.size());

    const Fractal settings[] = {
        {1, 2.0f, 0.5f},      // the default noise force
        {4, 2.0f, 0.5f},      // every curl step under a lattice cell
        {7, 2.7f, 0.6f, 1e-2f},   // steps of several cells at the high octaves
        {3, 0.5f, 0.8f},      // shrinking frequency
        {2, -1.5f, 0.5f},     // a negative lacunarity turns the sample pair round
    };
    for (const Fractal& f : settings) {
        const std::vector<float> got = run_noise(program, points, f);

        int differing_seeds = 0;
        for (int i = 0; i < count; i++) {
            const V3 p{points[size_t(i)][0], points[size_t(i)][1], points[size_t(i)][2]};
            const uint32_t seed = std::bit_cast<uint32_t>(points[size_t(i)][3]);
            const float* g = &got[size_t(i) * 8];
            const std::string where = "octaves " + std::to_string(f.octaves) + " lacunarity " +
                                      std::to_string(f.lacunarity) + " point " + std::to_string(i);
            EXPECT_NEAR(g[0], gradient_noise(p, seed), 2e-5) << where;
            EXPECT_NEAR(g[1], fbm(p, f, seed), 2e-5) << where;
            const V3 c = curl(p, f, seed);
            const float want[3] = {c.x, c.y, c.z};
            for (int k = 0; k < 3; k++) EXPECT_NEAR(g[4 + k], want[k], f.curl_tolerance * std::max(1.0f, std::fabs(want[k]))) << where;
            // Control: the reference tells seeds apart, so a GPU that mixed
            // up the decorrelated fields would not pass.
            if (std::fabs(fbm(p, f, seed) - fbm(p, f, seed + 1)) > 1e-3f) differing_seeds++;
        }
        EXPECT_GT(differing_seeds, count / 2);
    }
    gl::glDeleteProgram(program);
}

// The curl noise pushes without compressing: the divergence of the GPU's
// curl, by central differences of its samples around each point, is a
// rounding error beside the derivatives it sums.
TEST(NoiseLibrary, CurlNoiseIsDivergenceFree) {
    REQUIRE_GL();
    const GLuint program = noise_program();
    ASSERT_NE(program, 0u);
    const float h = 1e-2f;
    std::vector<std::array<float, 4>> points;
    uint32_t state = 777;
    auto next = [&] { return float((state = hash(state)) % 100000u) / 100000.0f; };
    const int centres = 64;
    for (int i = 0; i < centres; i++) {
        const float x = next() * 20 - 10, y = next() * 20 - 10, z = next() * 20 - 10;
        const float seed = std::bit_cast<float>(uint32_t(i % 3) * 104729u);
        for (int k = 0; k < 3; k++)
            for (float s : {-h, h}) {
                std::array<float, 4> q{x, y, z, seed};
                q[size_t(k)] += s;
                points.push_back(q);
            }
    }
    const struct {
        Fractal f;
        float frequency;   // of the highest octave, to keep its samples well inside a wavelength
    } cases[] = {
        {{1, 2.0f, 0.5f}, 1.0f},
        {{3, 2.0f, 0.5f}, 4.0f},
        {{2, -1.5f, 0.7f}, 1.5f},
    };
    for (const auto& c : cases) {
        std::vector<std::array<float, 4>> scaled = points;
        for (auto& q : scaled)
            for (int k = 0; k < 3; k++) q[size_t(k)] /= c.frequency;
        const std::vector<float> got = run_noise(program, scaled, c.f);
        const float step = 2 * h / c.frequency;
        int nonzero = 0;
        for (int i = 0; i < centres; i++) {
            double divergence = 0, size = 0;
            for (int k = 0; k < 3; k++) {
                const float lo = got[size_t(i * 6 + 2 * k) * 8 + 4 + size_t(k)];
                const float hi = got[size_t(i * 6 + 2 * k + 1) * 8 + 4 + size_t(k)];
                const double d = (double(hi) - double(lo)) / step;
                divergence += d;
                size += std::fabs(d);
            }
            if (size > 0.05) nonzero++;
            EXPECT_LE(std::fabs(divergence), 0.01 * size + 1e-3)
                << "octaves " << c.f.octaves << " point " << i << " terms " << size;
        }
        // Control: the terms the divergence sums are not all zero.
        EXPECT_GT(nonzero, centres / 2) << "octaves " << c.f.octaves;
    }
    gl::glDeleteProgram(program);
}
