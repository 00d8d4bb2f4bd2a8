#include <gtest/gtest.h>

#include "base/gl/gl.h"
#include "cindrova2/simulator/arena.h"
#include "cindrova2/simulator/context.h"
#include "test_support.h"

using namespace cindrova_simulator;

namespace {

// A simulation record whose buffer is large enough that no test below grows
// it (so no GL call is made).
std::unique_ptr<Simulation_Context> book_only() {
    auto sim = std::make_unique<Simulation_Context>();
    sim->ssbo_model_size = int64_t(1) << 40;
    return sim;
}

std::vector<Arena_Region> regions(const Simulation_Context& sim) {
    return {sim.model_arena.regions.begin(), sim.model_arena.regions.end()};
}

}  // namespace

namespace cindrova_simulator {
static bool operator==(const Arena_Region& a, const Arena_Region& b) {
    return a.offset == b.offset && a.size == b.size && a.free == b.free;
}
static void PrintTo(const Arena_Region& r, std::ostream* os) { *os << "{" << r.offset << ", " << r.size << ", " << r.free << "}"; }
}  // namespace cindrova_simulator

TEST(Arena, FirstFitSplitsTheRangeItTakes) {
    auto sim = book_only();
    EXPECT_EQ(arena_alloc(*sim, 512), 0u);
    EXPECT_EQ(regions(*sim), (std::vector<Arena_Region>{{0, 512, 0}}));

    auto s2 = book_only();
    EXPECT_EQ(arena_alloc(*s2, 256), 0u);
    EXPECT_EQ(arena_alloc(*s2, 512), 256u);
    EXPECT_EQ(arena_alloc(*s2, 256), 768u);
    arena_free(s2->model_arena, 256);
    EXPECT_EQ(arena_alloc(*s2, 256), 256u);
    EXPECT_EQ(regions(*s2), (std::vector<Arena_Region>{{0, 256, 0}, {256, 256, 0}, {512, 256, 1}, {768, 256, 0}}));

    // A request larger than every free range goes after the last region.
    EXPECT_EQ(arena_alloc(*s2, 1024), 1024u);
    EXPECT_EQ(s2->model_arena.regions.size(), 5u);
}

TEST(Arena, FreeMergesNeighbours) {
    auto sim = book_only();
    arena_alloc(*sim, 256);
    arena_alloc(*sim, 512);
    arena_alloc(*sim, 256);
    arena_free(sim->model_arena, 256);
    arena_free(sim->model_arena, 0);
    EXPECT_EQ(regions(*sim), (std::vector<Arena_Region>{{0, 768, 1}, {768, 256, 0}}));
    arena_free(sim->model_arena, 768);
    EXPECT_EQ(regions(*sim), (std::vector<Arena_Region>{{0, 1024, 1}}));

    // Freeing the first of two merges forward; unknown offsets change nothing.
    auto s2 = book_only();
    arena_alloc(*s2, 256);
    arena_alloc(*s2, 256);
    arena_alloc(*s2, 256);
    arena_free(s2->model_arena, 256);
    arena_free(s2->model_arena, 100);
    arena_free(s2->model_arena, 0);
    EXPECT_EQ(regions(*s2), (std::vector<Arena_Region>{{0, 512, 1}, {512, 256, 0}}));
    arena_fini(s2->model_arena);
    EXPECT_TRUE(s2->model_arena.regions.empty());
}

TEST(Arena, GrowingTheBufferKeepsTheRangesInUse) {
    REQUIRE_GL();
    auto sim = std::make_unique<Simulation_Context>();
    sim->ssbo_model_size = 1024;
    sim->ssbo_model = create_storage_buffer(1024);
    auto fill = [&](uint64_t offset, uint64_t size, uint8_t value) {
        std::vector<uint8_t> bytes(size, value);
        gl::glNamedBufferSubData(sim->ssbo_model, GLintptr(offset), GLsizeiptr(size), bytes.data());
    };
    EXPECT_EQ(arena_alloc(*sim, 256), 0u);
    fill(0, 256, 0xA1);
    EXPECT_EQ(arena_alloc(*sim, 256), 256u);
    fill(256, 256, 0xB2);
    EXPECT_EQ(arena_alloc(*sim, 256), 512u);
    fill(512, 256, 0xC3);
    arena_free(sim->model_arena, 256);   // its bytes are not carried over
    uint32_t old_buffer = sim->ssbo_model;

    // Ends at 3768: 1024 -> 4096. The new range starts inside the old buffer
    // and reaches past it; what the old buffer held of it is kept.
    fill(768, 256, 0xE5);
    while (gl::glGetError() != GL_NO_ERROR) {}
    EXPECT_EQ(arena_alloc(*sim, 3000), 768u);
    EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(sim->ssbo_model_size, 4096);
    EXPECT_NE(sim->ssbo_model, old_buffer);
    EXPECT_FALSE(gl::glIsBuffer(old_buffer));
    GLint64 size = 0;
    gl::glGetNamedBufferParameteri64v(sim->ssbo_model, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 4096);
    std::vector<uint8_t> bytes = sim_test::read_buffer(sim->ssbo_model, 1024);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 256), std::vector<uint8_t>(256, 0xA1));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 256, bytes.begin() + 512), std::vector<uint8_t>(256, 0));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 512, bytes.begin() + 768), std::vector<uint8_t>(256, 0xC3));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 768, bytes.begin() + 1024), std::vector<uint8_t>(256, 0xE5));

    // An end exactly at the size re-creates the buffer at the same size.
    fill(768, 8, 0xD4);
    old_buffer = sim->ssbo_model;
    EXPECT_EQ(arena_alloc(*sim, 4096 - 3768), 3768u);
    EXPECT_EQ(sim->ssbo_model_size, 4096);
    EXPECT_NE(sim->ssbo_model, old_buffer);
    bytes = sim_test::read_buffer(sim->ssbo_model, 776);
    EXPECT_EQ(bytes[0], 0xA1);
    EXPECT_EQ(bytes[775], 0xD4);
    gl::glDeleteBuffers(1, &sim->ssbo_model);
}
