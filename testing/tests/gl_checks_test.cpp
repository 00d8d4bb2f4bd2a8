// The GL checks find the faults they are made for in small programs, and
// stay silent on the sound forms of the same work.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/gl/gl.h"
#include "testing/gl_checks/gl_checks.h"
#include "testing/headless_gl.h"

using namespace gl;

namespace {

GLuint program_from(const std::string& source) {
    GLuint shader = glCreateShader(GL_COMPUTE_SHADER);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    glDetachShader(program, shader);
    glDeleteShader(shader);
    return program;
}

GLuint texture_2d(GLenum format, int w, int h) {
    GLuint t = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &t);
    glTextureStorage2D(t, 1, format, w, h);
    return t;
}

const char* const store_source = R"(#version 460 core
layout(local_size_x = 8, local_size_y = 8) in;
layout(binding = 0, r32f) uniform writeonly image2D destination;
void main() { imageStore(destination, ivec2(gl_GlobalInvocationID.xy), vec4(1.0)); }
)";
const char* const load_source = R"(#version 460 core
layout(local_size_x = 8, local_size_y = 8) in;
layout(binding = 0, r32f) uniform readonly image2D source;
layout(binding = 1, r32f) uniform writeonly image2D destination;
void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    imageStore(destination, p, imageLoad(source, p) + 1.0);
}
)";
const char* const fetch_source = R"(#version 460 core
layout(local_size_x = 8, local_size_y = 8) in;
layout(binding = 0) uniform sampler2D source;
layout(binding = 1, r32f) uniform writeonly image2D destination;
void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    imageStore(destination, p, texelFetch(source, p, 0));
}
)";
const char* const counter_source = R"(#version 460 core
layout(local_size_x = 64) in;
layout(std430, binding = 0) buffer Counter { uint count; uint values[]; };
void main() { values[atomicAdd(count, 1u)] = gl_GlobalInvocationID.x; }
)";

bool contains(const std::vector<std::string>& faults, const std::string& a, const std::string& b = "") {
    for (const std::string& f : faults)
        if (f.find(a) != std::string::npos && f.find(b) != std::string::npos) return true;
    return false;
}

class Gl_Checks : public ::testing::Test {
protected:
    void SetUp() override {
        if (!cindrova_testing::shared_gl()) GTEST_SKIP() << "no OpenGL context";
    }
};

}  // namespace

TEST(Gl_Checks_Source, ReadsImageAndBlockAccessFromTheText) {
    struct Case {
        const char* source;
        const char* name;
        bool reads, writes;
    };
    const Case images[] = {
        {"layout(r32f) uniform image2D a; void main() { imageStore(a, p, imageLoad(a, p)); }", "a", true, true},
        {"layout(r32f) uniform image2D a; void main() { imageStore(a, p, v); }", "a", false, true},
        {"layout(r32ui) uniform uimage3D a; void main() { imageAtomicMax(a, p, 1u); }", "a", true, true},
        {"layout(r32f) uniform image2D a; void main() { ivec2 s = imageSize(a); }", "a", false, false},
        {"layout(r32f) writeonly uniform image2D a; void f(image2D x) {} void main() { f(a); }", "a", false, true},
        {"layout(r32f) readonly uniform image2D a; void main() { g(p, a); }", "a", true, false},
    };
    for (const Case& c : images) {
        const gl_checks::Source_Access a = gl_checks::image_access_in_source(c.source, c.name);
        EXPECT_EQ(a.reads, c.reads) << c.source;
        EXPECT_EQ(a.writes, c.writes) << c.source;
    }
    struct Append_Case {
        const char* source;
        bool appends_only;
    };
    const Append_Case appends[] = {
        {"layout(std430) buffer B { uint n; uint v[]; }; void main() { v[atomicAdd(n, 1u)] = 3u; }", true},
        {"layout(std430) buffer B { uint n; uint v[]; }; void main() { v[atomicAdd(n, 1u)] = v[0]; }", false},
        {"layout(std430) buffer B { uint n; uint v[]; }; void main() { atomicAdd(n, 1u); v[1] += 2u; }", false},
        {"layout(std430) buffer B { uint n; uint v[]; }; void main() { v[0] = 2u; }", false},
    };
    for (const Append_Case& c : appends)
        EXPECT_EQ(gl_checks::block_access_in_source(c.source, "B").appends_only, c.appends_only) << c.source;
    const Case blocks[] = {
        {"layout(std430) readonly buffer B { uint v[]; }; void main() { v[0] = 1u; }", "B", true, false},
        {"layout(std430) buffer B { uint v[]; }; void main() { uint x = v[0]; }", "B", true, false},
        {"layout(std430) buffer B { uint v[]; }; void main() { v[i + 1] = 2u; }", "B", true, true},
        {"layout(std430) buffer B { S items[]; }; void main() { items[i].pos.x += 1.0; }", "B", true, true},
        {"layout(std430) buffer B { uint n; }; void main() { atomicAdd(n, 1u); }", "B", true, true},
        {"layout(std430) buffer B { uint n; } b; void main() { if (b.n == 0u) return; }", "B", true, false},
        {"layout(std430) writeonly buffer B { uint v[]; }; void main() { v[0] = 1u; }", "B", false, true},
    };
    for (const Case& c : blocks) {
        const gl_checks::Source_Access a = gl_checks::block_access_in_source(c.source, c.name);
        EXPECT_EQ(a.reads, c.reads) << c.source;
        EXPECT_EQ(a.writes, c.writes) << c.source;
    }
    struct Format_Case {
        const char* source;
        const char* format;
    };
    const Format_Case formats[] = {
        {"layout(binding = 1, rgba32f) readonly uniform image2D a; void main() {}", "rgba32f"},
        {"layout(rgba16f, binding = 2) coherent uniform image2D a[4]; void main() {}", "rgba16f"},
        {"layout(binding = 0) writeonly uniform image2D a; void main() {}", ""},
        {"layout(r32ui) uniform uimage3D b; layout(rg16f) uniform image3D a; void main() {}", "rg16f"},
    };
    for (const Format_Case& c : formats)
        EXPECT_EQ(gl_checks::image_format_in_source(c.source, "a"), c.format) << c.source;
    // A format given by a macro of the variant's defines.
    EXPECT_EQ(gl_checks::image_format_in_source(
                  gl_checks::reachable_source("#define F rgba16f\nlayout(binding = 1, F) uniform image2D a;\n"
                                              "void main() { imageLoad(a, ivec2(0)); }\n"),
                  "a"),
              "rgba16f");
}

TEST(Gl_Checks_Source, OnlyTheCodeTheDefinesAndMainReachCounts) {
    // One text, two variants: the listing pass writes the block, the pass
    // over the listed tiles only reads it.
    const std::string text = R"(#version 460 core
#define LIST_PASS 0
layout(std430, binding = 1) buffer Tiles { uint count; uint tiles[]; };
layout(r32f) uniform image3D volume;
#define LOAD(image, p) imageLoad(image, p) /* a macro's use counts */
void list() { tiles[atomicAdd(count, 1u)] = 7u; }
float sample_at(ivec3 p) { return LOAD(volume, p).x; }
void unused() { imageStore(volume, ivec3(0), vec4(0)); }
void main() {
#if LIST_PASS == 1 || defined(ALWAYS_LIST)
    list();
#else
    float v = sample_at(ivec3(tiles[0]));
#endif
}
)";
    const std::string reading = gl_checks::reachable_source(text);
    EXPECT_EQ(reading.find("atomicAdd"), std::string::npos) << reading;
    const gl_checks::Source_Access tiles = gl_checks::block_access_in_source(reading, "Tiles");
    EXPECT_TRUE(tiles.reads);
    EXPECT_FALSE(tiles.writes) << reading;
    const gl_checks::Source_Access volume = gl_checks::image_access_in_source(reading, "volume");
    EXPECT_TRUE(volume.reads) << reading;
    EXPECT_FALSE(volume.writes) << reading;

    std::string listing = text;
    listing.replace(listing.find("LIST_PASS 0"), 11, "LIST_PASS 1");
    EXPECT_TRUE(gl_checks::block_access_in_source(gl_checks::reachable_source(listing), "Tiles").writes);
    EXPECT_FALSE(gl_checks::image_access_in_source(gl_checks::reachable_source(listing), "volume").reads);
}

// An image the invocations of a group hand each other across barrier()
// needs a coherent declaration and a memory barrier before the barrier.
TEST(Gl_Checks_Source, AnImageSharedAcrossABarrierIsCoherentAndMadeVisible) {
    const std::string head = "#version 460 core\nlayout(local_size_x = 64) in;\n";
    const std::string chain = R"(void main() {
    ivec2 p = ivec2(gl_LocalInvocationIndex, 0);
    imageStore(level, p, vec4(1.0));
    BARRIERS
    imageStore(level, p, imageLoad(level, p + ivec2(1, 0)));
}
)";
    auto source = [&](const char* declaration, const char* barriers) {
        std::string body = chain;
        body.replace(body.find("BARRIERS"), 8, barriers);
        return head + declaration + "\n" + body;
    };
    const char* const coherent = "layout(binding = 0, r32f) coherent uniform image2D level;";
    const char* const plain = "layout(binding = 0, r32f) uniform image2D level;";
    const struct {
        std::string text;
        const char* fault;
    } cases[] = {
        {source(coherent, "memoryBarrierImage(); barrier();"), ""},
        {source(coherent, "groupMemoryBarrier(); barrier();"), ""},
        {source(plain, "memoryBarrierImage(); barrier();"),
         "loads and stores image \"level\" across barrier() without declaring it coherent"},
        {source(coherent, "barrier();"),
         "loads and stores image \"level\" across barrier() with no memoryBarrierImage() before it"},
        // No barrier: each invocation's own texels (or a race the order check shows).
        {source(plain, ""), ""},
        // Read-only and write-only images are not shared through the image.
        {head + "layout(binding = 0, r32f) readonly uniform image2D a;\n"
                "layout(binding = 1, r32f) writeonly uniform image2D b;\n"
                "shared float s[64];\n"
                "void main() { s[gl_LocalInvocationIndex] = imageLoad(a, ivec2(0)).r; barrier();\n"
                "imageStore(b, ivec2(0), vec4(s[0])); }\n",
         ""},
    };
    for (const auto& c : cases) EXPECT_EQ(gl_checks::image_sharing_in_source(c.text), c.fault) << c.text;
}

TEST(Gl_Checks_Source, TheOrderRewriteTakesTheIndicesFromUniforms) {
    const std::string source =
        "#version 460 core\nlayout(local_size_x = 4) in;\n"
        "void main() { uint i = gl_GlobalInvocationID.x + gl_NumWorkGroups.x; }\n";
    const std::string plain = gl_checks::rewrite_compute_source(source, false);
    EXPECT_EQ(plain.find("gl_GlobalInvocationID.x +"), std::string::npos) << plain;
    EXPECT_NE(plain.find("CINDROVA_ORDER_GLOBAL_ID.x + cindrova_order_groups.x"), std::string::npos) << plain;
    EXPECT_NE(plain.find("#line 2\nlayout(local_size_x = 4) in;"), std::string::npos) << plain;
    const std::string permuted = gl_checks::rewrite_compute_source(source, true);
    EXPECT_NE(permuted.find("cindrova_order_permutation"), std::string::npos);
    const std::string untouched = "#version 460 core\nvoid main() {}\n";
    EXPECT_EQ(gl_checks::rewrite_compute_source(untouched, true), untouched);
}

TEST_F(Gl_Checks, AnImageLoadAfterAStoreNeedsTheImageAccessBit) {
    gl_checks::Checks checks;
    ASSERT_TRUE(checks.install());
    checks.program_name = [&](GLuint) { return std::string("pass"); };
    GLuint store = program_from(store_source), load = program_from(load_source), fetch = program_from(fetch_source);
    GLuint a = texture_2d(GL_R32F, 16, 16), b = texture_2d(GL_R32F, 16, 16);
    struct Case {
        GLuint reader;
        GLbitfield barrier;
        const char* missing;  // nullptr: no fault
    };
    const Case cases[] = {
        {load, GL_TEXTURE_FETCH_BARRIER_BIT,
         "by image load after pass wrote it, with no GL_SHADER_IMAGE_ACCESS_BARRIER_BIT"},
        {load, GL_SHADER_IMAGE_ACCESS_BARRIER_BIT, nullptr},
        {fetch, GL_SHADER_IMAGE_ACCESS_BARRIER_BIT,
         "by texel fetch after pass wrote it, with no GL_TEXTURE_FETCH_BARRIER_BIT"},
        {fetch, GL_TEXTURE_FETCH_BARRIER_BIT, nullptr},
        {load, 0, "GL_SHADER_IMAGE_ACCESS_BARRIER_BIT"},
    };
    for (const Case& c : cases) {
        // The last case's reader is done with the texture the store takes.
        glMemoryBarrier(GL_ALL_BARRIER_BITS);
        checks.clear_faults();
        glUseProgram(store);
        glBindImageTexture(0, a, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
        glDispatchCompute(2, 2, 1);
        if (c.barrier) glMemoryBarrier(c.barrier);
        glUseProgram(c.reader);
        if (c.reader == fetch)
            glBindTextureUnit(0, a);
        else
            glBindImageTexture(0, a, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
        glBindImageTexture(1, b, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
        glDispatchCompute(2, 2, 1);
        if (c.missing) {
            ASSERT_EQ(checks.faults().size(), 1u) << checks.report();
            EXPECT_NE(checks.faults()[0].find(c.missing), std::string::npos) << checks.report();
            EXPECT_NE(checks.faults()[0].find("texture " + std::to_string(a) + " level 0"), std::string::npos);
        } else {
            EXPECT_TRUE(checks.faults().empty()) << checks.report();
        }
    }
    // A readback and a copy of what a shader stored need the texture update bit.
    checks.clear_faults();
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    glUseProgram(store);
    glBindImageTexture(0, a, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
    glDispatchCompute(2, 2, 1);
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_TEXTURE_FETCH_BARRIER_BIT);
    std::vector<float> pixels(256);
    glGetTextureImage(a, 0, GL_RED, GL_FLOAT, GLsizei(pixels.size() * 4), pixels.data());
    glCopyImageSubData(a, GL_TEXTURE_2D, 0, 0, 0, 0, b, GL_TEXTURE_2D, 0, 0, 0, 0, 16, 16, 1);
    EXPECT_TRUE(contains(checks.faults(), "glGetTextureImage reads", "GL_TEXTURE_UPDATE_BARRIER_BIT"))
        << checks.report();
    EXPECT_TRUE(contains(checks.faults(), "glCopyImageSubData reads", "GL_TEXTURE_UPDATE_BARRIER_BIT"))
        << checks.report();
    checks.uninstall();
    glDeleteTextures(1, &a);
    glDeleteTextures(1, &b);
    for (GLuint p : {store, load, fetch}) glDeleteProgram(p);
}

TEST_F(Gl_Checks, ABufferResetAfterShaderAtomicsNeedsTheBufferUpdateBit) {
    gl_checks::Checks checks;
    ASSERT_TRUE(checks.install());
    GLuint counter = program_from(counter_source);
    GLuint buffer = 0;
    glCreateBuffers(1, &buffer);
    glNamedBufferStorage(buffer, 4 + 4 * 64, nullptr, GL_DYNAMIC_STORAGE_BIT);
    const GLuint zero = 0;
    for (GLbitfield barrier : {GLbitfield(GL_SHADER_STORAGE_BARRIER_BIT), GLbitfield(GL_BUFFER_UPDATE_BARRIER_BIT)}) {
        glMemoryBarrier(GL_ALL_BARRIER_BITS);
        checks.clear_faults();
        glNamedBufferSubData(buffer, 0, 4, &zero);
        glUseProgram(counter);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffer);
        glDispatchCompute(1, 1, 1);
        glMemoryBarrier(barrier);
        glNamedBufferSubData(buffer, 0, 4, &zero);
        GLuint values[4];
        glGetNamedBufferSubData(buffer, 4, sizeof values, values);
        if (barrier == GL_BUFFER_UPDATE_BARRIER_BIT) {
            EXPECT_TRUE(checks.faults().empty()) << checks.report();
        } else {
            EXPECT_TRUE(contains(checks.faults(), "glNamedBufferSubData reads buffer", "GL_BUFFER_UPDATE_BARRIER_BIT"))
                << checks.report();
            EXPECT_TRUE(
                contains(checks.faults(), "glGetNamedBufferSubData reads buffer", "GL_BUFFER_UPDATE_BARRIER_BIT"))
                << checks.report();
        }
    }
    checks.uninstall();
    glDeleteBuffers(1, &buffer);
    glDeleteProgram(counter);
}

// A store waits for the other passes' reads and writes of the same memory
// only behind a barrier bit of the store's kind: a texel fetch or an image
// store before an image store, a storage read before a storage store. The
// pieces of one pass (dispatches of one program) stand apart.
TEST_F(Gl_Checks, AStoreAfterAnotherPassesReadOrWriteNeedsItsBarrierBit) {
    gl_checks::Checks checks;
    ASSERT_TRUE(checks.install());
    GLuint store = program_from(store_source), fetch = program_from(fetch_source);
    GLuint other_store = program_from(std::string(store_source) + "// another pass\n");
    const char* const storage_source = R"(#version 460 core
layout(local_size_x = 1) in;
layout(std430, binding = 0) buffer Values { uint values[]; };
void main() { values[0] = 1u; }
)";
    const char* const storage_reader = R"(#version 460 core
layout(local_size_x = 1) in;
layout(std430, binding = 0) readonly buffer Source { uint source[]; };
layout(std430, binding = 1) buffer Copy { uint copy[]; };
void main() { copy[0] = source[0]; }
)";
    GLuint write_values = program_from(storage_source), read_values = program_from(storage_reader);
    GLuint load = program_from(load_source);
    checks.program_name = [&](GLuint p) -> std::string {
        return p == store          ? "store"
               : p == load         ? "load"
               : p == fetch        ? "fetch"
               : p == other_store  ? "other store"
               : p == write_values ? "write values"
                                   : "read values";
    };
    GLuint a = texture_2d(GL_R32F, 16, 16), b = texture_2d(GL_R32F, 16, 16), c16 = texture_2d(GL_R32F, 16, 16);
    GLuint values = 0, copy = 0;
    glCreateBuffers(1, &values);
    glNamedBufferStorage(values, 64, nullptr, GL_DYNAMIC_STORAGE_BIT);
    glCreateBuffers(1, &copy);
    glNamedBufferStorage(copy, 64, nullptr, GL_DYNAMIC_STORAGE_BIT);
    const std::string texture_a = "texture " + std::to_string(a) + " level 0";
    // Load_A: one program twice, as two passes of a ping-pong (the second
    // stores where the first loaded), not the pieces of one. Fetch_Ping_Pong:
    // the same with texel fetches (a sampler's unit, then an image's, for
    // each texture).
    enum First { Fetch_A, Store_A, Same_Pass, Read_Buffer, Load_A, Fetch_Ping_Pong };
    struct Case {
        First first;
        GLbitfield barrier;
        const char* fault;  // "": none
    };
    const Case cases[] = {
        {Fetch_A, GL_TEXTURE_FETCH_BARRIER_BIT,
         "store stores to TEX after fetch read it, with no "
         "GL_SHADER_IMAGE_ACCESS_BARRIER_BIT between"},
        {Fetch_A, GL_SHADER_IMAGE_ACCESS_BARRIER_BIT, ""},
        {Store_A, GL_TEXTURE_FETCH_BARRIER_BIT,
         "store stores to TEX after other store wrote it, with no "
         "GL_SHADER_IMAGE_ACCESS_BARRIER_BIT between"},
        {Store_A, GL_SHADER_IMAGE_ACCESS_BARRIER_BIT, ""},
        {Same_Pass, 0, ""},
        {Read_Buffer, GL_BUFFER_UPDATE_BARRIER_BIT,
         "write values stores to buffer BUF after read values read "
         "it, with no GL_SHADER_STORAGE_BARRIER_BIT between"},
        {Read_Buffer, GL_SHADER_STORAGE_BARRIER_BIT, ""},
        {Load_A, GL_TEXTURE_FETCH_BARRIER_BIT,
         "load stores to TEX after load read it, with no "
         "GL_SHADER_IMAGE_ACCESS_BARRIER_BIT between"},
        {Load_A, GL_SHADER_IMAGE_ACCESS_BARRIER_BIT, ""},
        {Fetch_Ping_Pong, GL_TEXTURE_FETCH_BARRIER_BIT,
         "fetch stores to TEX after fetch read it, with no "
         "GL_SHADER_IMAGE_ACCESS_BARRIER_BIT between"},
        {Fetch_Ping_Pong, GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT, ""},
    };
    for (const Case& c : cases) {
        glMemoryBarrier(GL_ALL_BARRIER_BITS);
        checks.clear_faults();
        if (c.first == Load_A) {
            glUseProgram(load);
            glBindImageTexture(0, a, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
            glBindImageTexture(1, b, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
            glDispatchCompute(2, 2, 1);
            if (c.barrier) glMemoryBarrier(c.barrier);
            glBindImageTexture(0, c16, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
            glBindImageTexture(1, a, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
            glDispatchCompute(2, 2, 1);
        } else if (c.first == Fetch_Ping_Pong) {
            glUseProgram(fetch);
            glBindTextureUnit(0, a);
            glBindImageTexture(1, b, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
            glDispatchCompute(2, 2, 1);
            glMemoryBarrier(c.barrier);
            glBindTextureUnit(0, b);
            glBindImageTexture(1, a, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
            glDispatchCompute(2, 2, 1);
        } else if (c.first == Read_Buffer) {
            glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, values);
            glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, copy);
            glUseProgram(read_values);
            glDispatchCompute(1, 1, 1);
            if (c.barrier) glMemoryBarrier(c.barrier);
            glUseProgram(write_values);
            glDispatchCompute(1, 1, 1);
        } else {
            if (c.first == Fetch_A) {
                glUseProgram(fetch);
                glBindTextureUnit(0, a);
                glBindImageTexture(1, b, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
            } else {
                glUseProgram(c.first == Store_A ? other_store : store);
                glBindImageTexture(0, a, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
            }
            glDispatchCompute(2, 2, 1);
            if (c.barrier) glMemoryBarrier(c.barrier);
            glUseProgram(store);
            glBindImageTexture(0, a, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
            glDispatchCompute(2, 2, 1);
        }
        std::string fault = c.fault;
        if (const size_t at = fault.find("TEX"); at != std::string::npos) fault.replace(at, 3, texture_a);
        if (const size_t at = fault.find("BUF"); at != std::string::npos) fault.replace(at, 3, std::to_string(values));
        EXPECT_EQ(checks.report(), fault.empty() ? "" : fault + "\n") << int(c.first) << " " << c.barrier;
    }
    checks.uninstall();
    glDeleteTextures(1, &a);
    glDeleteTextures(1, &b);
    glDeleteTextures(1, &c16);
    glDeleteBuffers(1, &values);
    glDeleteBuffers(1, &copy);
    for (GLuint p : {store, fetch, other_store, write_values, read_values, load}) glDeleteProgram(p);
}

// The host sees a persistent read mapping take the GPU's writes only after
// a fence it waited for, and a shader's writes only with a client-mapped
// barrier before that fence: a read before reads what was there.
TEST_F(Gl_Checks, AHostReadThroughAPersistentMappingNeedsABarrierAndAFence) {
    gl_checks::Checks checks;
    ASSERT_TRUE(checks.install());
    const char* const write_source = R"(#version 460 core
layout(local_size_x = 1) in;
layout(std430, binding = 0) buffer Count { uint count; };
uniform uint value;
void main() { count = value; }
)";
    GLuint writer = program_from(write_source);
    checks.program_name = [](GLuint) { return std::string("counter"); };
    GLuint buffer = 0;
    glCreateBuffers(1, &buffer);
    const GLbitfield flags = GL_MAP_READ_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    glNamedBufferStorage(buffer, 4, nullptr, flags | GL_DYNAMIC_STORAGE_BIT);
    const GLuint zero = 0;
    glClearNamedBufferData(buffer, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, &zero);
    glFinish();
    const volatile GLuint* mapped = static_cast<const volatile GLuint*>(glMapNamedBufferRange(buffer, 0, 4, flags));
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(mapped[0], 0u);
    checks.buffer_name = [](GLuint) { return std::string("count"); };
    const std::string shader_fault = "the host reads buffer " + std::to_string(buffer) +
                                     " \"count\" through its persistent mapping after counter wrote it, with no "
                                     "GL_CLIENT_MAPPED_BUFFER_BARRIER_BIT and fence waited for between\n";
    enum Sync { None, Fence_Only, Barrier_And_Fence, Barrier_And_Finish };
    struct Case {
        Sync sync;
        bool sound;
    };
    const Case cases[] = {{None, false}, {Fence_Only, false}, {Barrier_And_Fence, true}, {Barrier_And_Finish, true}};
    GLuint value = 1;
    for (const Case& c : cases) {
        checks.clear_faults();
        const GLuint before = mapped[0];
        glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT);  // after the last case's store
        glUseProgram(writer);
        glUniform1ui(glGetUniformLocation(writer, "value"), ++value);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffer);
        glDispatchCompute(1, 1, 1);
        if (c.sync == Barrier_And_Fence || c.sync == Barrier_And_Finish)
            glMemoryBarrier(GL_CLIENT_MAPPED_BUFFER_BARRIER_BIT);
        if (c.sync == Fence_Only || c.sync == Barrier_And_Fence) {
            GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
            EXPECT_NE(glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 10'000'000'000ull), GL_WAIT_FAILED);
            glDeleteSync(fence);
        }
        if (c.sync == Barrier_And_Finish) glFinish();
        const GLuint seen = mapped[0];
        if (c.sound) {
            EXPECT_EQ(seen, value) << int(c.sync);
            EXPECT_EQ(checks.report(), "") << int(c.sync);
        } else {
            EXPECT_EQ(seen, before) << int(c.sync);
            EXPECT_EQ(checks.report(), shader_fault) << int(c.sync);
        }
    }
    // A clear is seen after a fence alone.
    checks.clear_faults();
    glClearNamedBufferData(buffer, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, &zero);
    EXPECT_EQ(mapped[0], value);
    EXPECT_NE(checks.report().find("after glClearNamedBufferData wrote it, with no fence waited for between"),
              std::string::npos)
        << checks.report();
    glFinish();
    EXPECT_EQ(mapped[0], 0u);
    glUnmapNamedBuffer(buffer);
    checks.uninstall();
    glDeleteBuffers(1, &buffer);
    glDeleteProgram(writer);
}

// A limit on the work groups a dispatch takes is answered to the program's
// query and holds every dispatch, the indirect ones by their command.
TEST_F(Gl_Checks, DispatchesAboveTheWorkGroupCountLimitAreNamed) {
    gl_checks::Options options;
    options.work_group_count_limit = 4;
    gl_checks::Checks checks(options);
    ASSERT_TRUE(checks.install());
    checks.program_name = [](GLuint) { return std::string("pass"); };
    for (GLuint axis = 0; axis < 3; axis++) {
        GLint limit = 0;
        glGetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_COUNT, axis, &limit);
        EXPECT_EQ(limit, 4) << axis;
    }
    GLuint counter = program_from(counter_source);
    GLuint buffer = 0, command = 0;
    glCreateBuffers(1, &buffer);
    glNamedBufferStorage(buffer, 4 + 4 * 64 * 64, nullptr, GL_DYNAMIC_STORAGE_BIT);
    glCreateBuffers(1, &command);
    const GLuint commands[6] = {4, 4, 4, 1, 5, 1};
    glNamedBufferStorage(command, sizeof commands, commands, 0);
    glUseProgram(counter);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffer);
    glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, command);
    struct Case {
        bool indirect;
        GLuint groups[3];
        const char* fault;  // "": none
    };
    const Case cases[] = {
        {false, {4, 4, 4}, ""},
        {false,
         {5, 1, 1},
         "glDispatchCompute with pass of 5 x 1 x 1 work groups, more than the 4 the driver takes along x"},
        {false,
         {1, 1, 9},
         "glDispatchCompute with pass of 1 x 1 x 9 work groups, more than the 4 the driver takes along z"},
        {true, {4, 4, 4}, ""},
        {true,
         {1, 5, 1},
         "glDispatchComputeIndirect with pass of 1 x 5 x 1 work groups, more than the 4 the driver takes along y"},
    };
    for (const Case& c : cases) {
        glMemoryBarrier(GL_ALL_BARRIER_BITS);
        checks.clear_faults();
        if (c.indirect)
            glDispatchComputeIndirect(c.groups[1] == 5 ? 12 : 0);
        else
            glDispatchCompute(c.groups[0], c.groups[1], c.groups[2]);
        if (*c.fault)
            EXPECT_EQ(checks.report(), std::string(c.fault) + "\n");
        else
            EXPECT_EQ(checks.report(), "") << c.groups[0] << " " << c.groups[1] << " " << c.groups[2];
    }
    checks.uninstall();
    glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
    glDeleteBuffers(1, &command);
    glDeleteProgram(counter);
}

TEST_F(Gl_Checks, BindFaultsAreNamed) {
    gl_checks::Checks checks;
    ASSERT_TRUE(checks.install());
    checks.program_name = [](GLuint) { return std::string("pass"); };
    GLuint load = program_from(load_source);
    GLuint a = texture_2d(GL_R32F, 16, 16), b = texture_2d(GL_R32F, 16, 16);
    // A load through a unit bound write-only.
    glUseProgram(load);
    glBindImageTexture(0, a, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
    glBindImageTexture(1, b, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
    glDispatchCompute(1, 1, 1);
    EXPECT_TRUE(contains(checks.faults(), "pass loads from image \"source\" through unit 0, bound GL_WRITE_ONLY"))
        << checks.report();
    glBindImageTexture(0, a, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    glBindImageTexture(1, b, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    checks.clear_faults();
    glDispatchCompute(1, 1, 1);
    EXPECT_TRUE(contains(checks.faults(), "pass stores to image \"destination\" through unit 1, bound GL_READ_ONLY"))
        << checks.report();

    // Loads, stores and atomics through a unit of another format than the
    // declared one, and a unit of another texel size than its texture's.
    GLuint atomic = program_from(R"(#version 460 core
layout(local_size_x = 1) in;
layout(binding = 0, r32ui) uniform uimage2D counts;
void main() { imageAtomicAdd(counts, ivec2(0), 1u); }
)");
    GLuint half = texture_2d(GL_R16F, 16, 16), counts = texture_2d(GL_R32UI, 4, 4),
           wide_texels = texture_2d(GL_RG32F, 4, 4);
    struct Format_Case {
        GLuint program;
        GLuint source, destination;
        GLenum source_format, destination_format;
        const char* fault;  // "": none
    };
    const Format_Case format_cases[] = {
        {load, half, b, GL_R16F, GL_R32F,
         "pass loads from image \"source\" declared GL_R32F through unit 0, bound GL_R16F"},
        {load, a, half, GL_R32F, GL_R16F,
         "pass stores to image \"destination\" declared GL_R32F through unit 1, bound GL_R16F"},
        {load, a, b, GL_R32F, GL_R32F, ""},
        // The bits of the texture taken as another format of their size.
        {load, counts, b, GL_R32F, GL_R32F, ""},
        {load, a, wide_texels, GL_R32F, GL_R32F,
         "pass binds unit 1 for image \"destination\" as GL_R32F over a texture of GL_RG32F"},
        {atomic, counts, 0, GL_R32I, 0,
         "pass takes atomics on image \"counts\" declared GL_R32UI through unit 0, bound GL_R32I"},
        {atomic, counts, 0, GL_R32UI, 0, ""},
    };
    for (const Format_Case& c : format_cases) {
        glUseProgram(c.program);
        glBindImageTexture(0, c.source, 0, GL_FALSE, 0, c.program == atomic ? GL_READ_WRITE : GL_READ_ONLY,
                           c.source_format);
        if (c.destination) glBindImageTexture(1, c.destination, 0, GL_FALSE, 0, GL_WRITE_ONLY, c.destination_format);
        glMemoryBarrier(GL_ALL_BARRIER_BITS);
        checks.clear_faults();
        glDispatchCompute(1, 1, 1);
        EXPECT_EQ(checks.report(), *c.fault ? std::string(c.fault) + "\n" : std::string()) << c.fault;
    }
    for (GLuint t : {half, counts, wide_texels}) glDeleteTextures(1, &t);
    glDeleteProgram(atomic);

    // More image units than GL 4.5 guarantees.
    std::string many = "#version 460 core\nlayout(local_size_x = 1) in;\n";
    std::string body;
    for (int i = 0; i < 9; i++) {
        many += "layout(binding = " + std::to_string(i) + ", r32f) uniform image2D i" + std::to_string(i) + ";\n";
        body += "imageStore(i" + std::to_string(i) + ", ivec2(0), vec4(" + std::to_string(i) + "));\n";
    }
    many += "void main() {\n" + body + "}\n";
    GLuint wide = program_from(many);
    GLint linked = GL_FALSE;
    glGetProgramiv(wide, GL_LINK_STATUS, &linked);
    if (linked) {
        checks.clear_faults();
        glUseProgram(wide);
        glDispatchCompute(1, 1, 1);
        EXPECT_TRUE(contains(checks.faults(), "pass uses 9 image units, more than the 8 GL 4.5 guarantees"))
            << checks.report();
    }

    // A program that did not link.
    GLuint broken = program_from("#version 460 core\nlayout(local_size_x = 1) in;\nvoid main() { undefined(); }\n");
    checks.clear_faults();
    glUseProgram(broken);
    glDispatchCompute(1, 1, 1);
    EXPECT_TRUE(contains(checks.faults(), "glDispatchCompute with pass, which did not link")) << checks.report();
    while (glGetError() != GL_NO_ERROR) {}
    checks.uninstall();
    glDeleteTextures(1, &a);
    glDeleteTextures(1, &b);
    for (GLuint p : {load, wide, broken}) glDeleteProgram(p);
}

namespace {

// A race across work groups: every group writes its index into one texel,
// so the last group to run decides what stays. And one within a group:
// every invocation writes its index into one shared slot, unsynchronised.
const char* const last_group_source = R"(#version 460 core
layout(local_size_x = 4) in;
layout(binding = 0, r32ui) uniform writeonly uimage2D races;
layout(binding = 1, r32ui) uniform writeonly uimage2D sound;
shared uint slot;
void main() {
    if (gl_LocalInvocationIndex == 0u) imageStore(races, ivec2(0, 0), uvec4(gl_WorkGroupID.x));
    slot = gl_LocalInvocationIndex;
    memoryBarrierShared();
    barrier();
    if (gl_LocalInvocationIndex == 0u) imageStore(races, ivec2(1 + gl_WorkGroupID.x, 0), uvec4(slot));
    imageStore(sound, ivec2(gl_GlobalInvocationID.x, 0), uvec4(gl_GlobalInvocationID.x * 3u + gl_NumWorkGroups.x));
}
)";

struct Order_Result {
    std::vector<uint32_t> races, sound;
};

Order_Result run_order(const gl_checks::Options& options, bool indirect) {
    gl_checks::Checks checks(options);
    EXPECT_TRUE(checks.install());
    GLuint program = program_from(last_group_source);
    GLuint races = texture_2d(GL_R32UI, 64, 1), sound = texture_2d(GL_R32UI, 64 * 4, 1);
    const GLuint zero = 0;
    glClearTexImage(races, 0, GL_RED_INTEGER, GL_UNSIGNED_INT, &zero);
    glClearTexImage(sound, 0, GL_RED_INTEGER, GL_UNSIGNED_INT, &zero);
    glUseProgram(program);
    glBindImageTexture(0, races, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32UI);
    glBindImageTexture(1, sound, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32UI);
    GLuint command_buffer = 0;
    if (indirect) {
        const GLuint command[3] = {60, 1, 1};
        glCreateBuffers(1, &command_buffer);
        glNamedBufferStorage(command_buffer, sizeof command, command, 0);
        glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, command_buffer);
        glDispatchComputeIndirect(0);
        glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, 0);
    } else {
        glDispatchCompute(60, 1, 1);
    }
    glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    Order_Result out;
    out.races.resize(64);
    out.sound.resize(256);
    glGetTextureImage(races, 0, GL_RED_INTEGER, GL_UNSIGNED_INT, 64 * 4, out.races.data());
    glGetTextureImage(sound, 0, GL_RED_INTEGER, GL_UNSIGNED_INT, 256 * 4, out.sound.data());
    EXPECT_TRUE(checks.faults().empty()) << checks.report();
    if (options.order != gl_checks::Group_Order::Normal) {
        EXPECT_EQ(checks.split_dispatches(), 1u);
    }
    checks.uninstall();
    glDeleteTextures(1, &races);
    glDeleteTextures(1, &sound);
    glDeleteProgram(program);
    if (command_buffer) glDeleteBuffers(1, &command_buffer);
    return out;
}

}  // namespace

TEST_F(Gl_Checks, TheOrderCheckShowsARaceAndKeepsASoundPass) {
    for (bool indirect : {false, true}) {
        SCOPED_TRACE(indirect ? "indirect" : "direct");
        gl_checks::Options plain;
        plain.barriers = plain.binds = true;
        const Order_Result normal = run_order(plain, indirect);
        // The sound part: every invocation writes its own texel from its indices.
        for (uint32_t i = 0; i < 240; i++) ASSERT_EQ(normal.sound[i], i * 3 + 60) << i;

        gl_checks::Options reversed;
        reversed.order = gl_checks::Group_Order::Reversed;
        const Order_Result r = run_order(reversed, indirect);
        EXPECT_EQ(r.sound, normal.sound);
        EXPECT_EQ(r.races[0], 0u);  // group 0 ran last

        gl_checks::Options shuffled;
        shuffled.order = gl_checks::Group_Order::Shuffled;
        shuffled.permute_invocations = true;
        shuffled.seed = 3;
        const Order_Result s = run_order(shuffled, indirect);
        EXPECT_EQ(s.sound, normal.sound);
        // One group at a time in the seed's order: the same race result every time.
        EXPECT_EQ(run_order(shuffled, indirect).races, s.races);
        EXPECT_NE(s.races[0], 0u);
    }
}

// Storage made without data holds the fill bytes with fill_new_storage, by
// whichever call made it (the unsized uploads, the immutable storage of
// textures, buffers), and only what was made while the checks were
// installed with the option on.
TEST_F(Gl_Checks, NewStorageWithoutDataHoldsTheFillBytes) {
    enum Call {
        Tex_Image_2D,
        Tex_Storage_2D,
        Texture_Storage_2D,
        Texture_Storage_3D,
        Buffer_Data,
        Named_Buffer_Storage,
        Buffer_Storage
    };
    struct Case {
        const char* what;
        Call call;
        GLenum internal;
        GLenum format, type;  // a texture's readback
        size_t bytes;
    };
    const Case cases[] = {
        {"glTexImage2D RGBA32F", Tex_Image_2D, GL_RGBA32F, GL_RGBA, GL_FLOAT, 4 * 4 * 16},
        {"glTexStorage2D RG32F", Tex_Storage_2D, GL_RG32F, GL_RG, GL_FLOAT, 4 * 4 * 8},
        {"glTextureStorage2D RGBA8", Texture_Storage_2D, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4 * 4 * 4},
        {"glTextureStorage3D R32F", Texture_Storage_3D, GL_R32F, GL_RED, GL_FLOAT, 4 * 4 * 4 * 4},
        {"glTextureStorage3D R16F", Texture_Storage_3D, GL_R16F, GL_RED, GL_HALF_FLOAT, 4 * 4 * 4 * 2},
        {"glTextureStorage3D R32UI", Texture_Storage_3D, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, 4 * 4 * 4 * 4},
        {"glBufferData", Buffer_Data, 0, 0, 0, 256},
        {"glNamedBufferStorage", Named_Buffer_Storage, 0, 0, 0, 256},
        {"glBufferStorage", Buffer_Storage, 0, 0, 0, 256},
    };
    // The case's texture or buffer, made as it says (4 texels a side).
    auto make = [](const Case& c) {
        GLuint object = 0;
        switch (c.call) {
        case Tex_Image_2D:
        case Tex_Storage_2D:
            glGenTextures(1, &object);
            glBindTexture(GL_TEXTURE_2D, object);
            if (c.call == Tex_Image_2D)
                glTexImage2D(GL_TEXTURE_2D, 0, GLint(c.internal), 4, 4, 0, c.format, c.type, nullptr);
            else
                glTexStorage2D(GL_TEXTURE_2D, 1, c.internal, 4, 4);
            break;
        case Texture_Storage_2D:
            glCreateTextures(GL_TEXTURE_2D, 1, &object);
            glTextureStorage2D(object, 1, c.internal, 4, 4);
            break;
        case Texture_Storage_3D:
            glCreateTextures(GL_TEXTURE_3D, 1, &object);
            glTextureStorage3D(object, 1, c.internal, 4, 4, 4);
            break;
        case Buffer_Data:
        case Buffer_Storage:
            glGenBuffers(1, &object);
            glBindBuffer(GL_SHADER_STORAGE_BUFFER, object);
            if (c.call == Buffer_Data)
                glBufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(c.bytes), nullptr, GL_STATIC_DRAW);
            else
                glBufferStorage(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(c.bytes), nullptr, GL_MAP_READ_BIT);
            break;
        case Named_Buffer_Storage:
            glCreateBuffers(1, &object);
            glNamedBufferStorage(object, GLsizeiptr(c.bytes), nullptr, 0);
            break;
        }
        return object;
    };
    for (bool fill : {false, true}) {
        gl_checks::Options o;
        o.fill_new_storage = fill;
        gl_checks::Checks checks(o);
        ASSERT_TRUE(checks.install());
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (fill ? ", filled" : ", as the driver leaves it"));
            const GLuint object = make(c);
            std::vector<uint8_t> bytes(c.bytes, 0xAA);
            glMemoryBarrier(GL_ALL_BARRIER_BITS);
            const bool buffer = c.internal == 0;
            if (buffer)
                glGetNamedBufferSubData(object, 0, GLsizeiptr(c.bytes), bytes.data());
            else
                glGetTextureImage(object, 0, c.format, c.type, GLsizei(c.bytes), bytes.data());
            // The fill byte in every byte of the texels' channels.
            if (fill)
                for (size_t i = 0; i < bytes.size(); i++) ASSERT_EQ(bytes[i], o.fill_byte) << "byte " << i;
            else
                EXPECT_NE(bytes, std::vector<uint8_t>(c.bytes, o.fill_byte));
            if (buffer)
                glDeleteBuffers(1, &object);
            else
                glDeleteTextures(1, &object);
        }
        EXPECT_EQ(checks.report(), "");
        checks.uninstall();
    }
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
}
