#pragma once
// The image atlas: the cells of flipbook pictures drawn in a frame are copied
// on the GPU into free rectangles of one large texture, packed with a
// binary-split tree that is emptied at the start of every frame.
#include <array>
#include <cstdint>

#include "base/allocator.h"
#include "kui/layout.h"

namespace kui {
struct Context;
}
namespace kui_renderer {
struct Renderer;
struct Texture;
}  // namespace kui_renderer

namespace kui_atlas {

// A leaf is a free rectangle; a node with children holds a cell of its own
// size at its x, y, and its children share the rest of its old space.
struct Node {
    Node* l = nullptr;
    Node* r = nullptr;
    int32_t x = 0, y = 0, w = 0, h = 0;
};

struct Atlas {
    base::Allocator* allocator = nullptr;
    kui_renderer::Texture* texture = nullptr;
    std::array<uint32_t, 2> fbos{};
    std::array<int32_t, 2> size{};
    Node root;
    kui_renderer::Renderer* render = nullptr;
};

constexpr int32_t atlas_size = 8192;

// A picture of the thumbnails: its texture, size, frames and cell grid.
struct Picture {
    kui_renderer::Texture* texture = nullptr;
    int32_t width = 0, height = 0;
    int32_t frame_count = 0;
    double frame_rate = 0;
    int32_t columns = 1, rows = 1;
};

// The texture, the framebuffers (when the back-end is OpenGL) and the root.
void create(Atlas* atlas, kui_renderer::Renderer* renderer, std::array<int32_t, 2> size = {atlas_size, atlas_size},
            base::Allocator* allocator = base::context_allocator());
void reset(Atlas* atlas);
void destroy(Atlas* atlas);
// The frame step's call: create in the first frame, reset in every other.
void begin_frame(Atlas* atlas, kui_renderer::Renderer* renderer);
// The node that now holds a cell of that size, or null when none fits.
Node* node_allocate(Atlas* atlas, Node* node, std::array<int32_t, 2> size);
void node_destroy(Atlas* atlas, Node* node);

// Where cell of the picture lies in its texture, in pixels.
struct Cell_Source {
    int32_t x0, y0, x1, y1;
};
Cell_Source cell_source(const Picture& picture, int32_t cell);
// Copies one cell into the atlas and draws it in the rectangle.
void draw_image_cell(kui::Context* ctx, Atlas* atlas, const kui::Rect& rect, const Picture& picture, int32_t cell,
                     double alpha);

}  // namespace kui_atlas
