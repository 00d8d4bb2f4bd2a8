// The image atlas and its per-frame binary-split packing.
#include "kui/atlas/atlas_cn2.h"

#include <new>

#include "base/gl/gl.h"
#include "kui/draw.h"
#include "kui/renderer/backend.h"
#include "kui/renderer/renderer.h"

namespace kui_atlas {

namespace {

Node* new_node(Atlas* atlas, const Node& value) {
    void* p = atlas->allocator->allocate(sizeof(Node), alignof(Node));
    return ::new (p) Node(value);
}

void free_node(Atlas* atlas, Node* node) { atlas->allocator->deallocate(node, sizeof(Node), alignof(Node)); }

// The copies are framebuffer blits on the renderer's OpenGL context, so
// they need textures with OpenGL names. Through the render interface a
// texture made without pixels is made on the GPU once a frame that uses it
// is submitted: until the atlas has its name, a frame that would copy into
// it references it (after the frame's fixed textures), and that frame's
// submission makes it.
bool attach(Atlas* atlas, bool reference_until_named) {
    if (atlas->fbos[0] != 0) return true;
    if (!atlas->texture || !gl::loaded()) return false;
    const uint32_t name = kui_renderer::gl_texture_name(atlas->render, atlas->texture);
    if (name == 0) {
        kui_renderer::Renderer* r = atlas->render;
        if (reference_until_named) r->backend->texture_reference(r->ctx, atlas->texture);
        return false;
    }
    gl::glCreateFramebuffers(2, atlas->fbos.data());
    gl::glNamedFramebufferTexture(atlas->fbos[0], GL_COLOR_ATTACHMENT0, name, 0);
    return true;
}

}  // namespace

void create(Atlas* atlas, kui_renderer::Renderer* renderer, std::array<int32_t, 2> size, base::Allocator* allocator) {
    *atlas = Atlas{};
    atlas->allocator = allocator;
    atlas->render = renderer;
    atlas->size = size;
    atlas->root = Node{nullptr, nullptr, 0, 0, size[0], size[1]};
    kui_renderer::Image image{size[0], size[1], kui_renderer::Channel_Kind::RGBA, {}};
    auto created = renderer->backend->texture_create(renderer->ctx, image, kui_renderer::Texture_Filter::LINEAR,
                                                     kui_renderer::Texture_Wrap::CLAMP, "Thumbnail atlas",
                                                     CINDROVA_HERE);
    atlas->texture = created.ok ? created.texture : nullptr;
    attach(atlas, false);
}

void reset(Atlas* atlas) {
    node_destroy(atlas, &atlas->root);
    atlas->root = Node{nullptr, nullptr, 0, 0, atlas->size[0], atlas->size[1]};
}

void destroy(Atlas* atlas) {
    if (!atlas->render) return;
    reset(atlas);
    kui_renderer::Renderer* r = atlas->render;
    if (atlas->texture) r->backend->texture_destroy(r->ctx, atlas->texture);
    if (atlas->fbos[0] != 0) gl::glDeleteFramebuffers(2, atlas->fbos.data());
    *atlas = Atlas{};
}

void begin_frame(Atlas* atlas, kui_renderer::Renderer* renderer) {
    if (!atlas->render)
        create(atlas, renderer);
    else
        reset(atlas);
}

Node* node_allocate(Atlas* atlas, Node* node, std::array<int32_t, 2> size) {
    if (!node) return nullptr;
    if (node->l) {
        if (Node* found = node_allocate(atlas, node->l, size)) return found;
        return node_allocate(atlas, node->r, size);
    }
    if (node->r) return node_allocate(atlas, node->r, size);
    const int32_t sw = size[0], sh = size[1];
    const int32_t dw = node->w - sw, dh = node->h - sh;
    if (dw < 0 || dh < 0) return nullptr;
    if (dw > dh) {
        node->l = new_node(atlas, {nullptr, nullptr, node->x, node->y + sh, sw, dh});
        node->r = new_node(atlas, {nullptr, nullptr, node->x + sw, node->y, dw, node->h});
    } else {
        node->l = new_node(atlas, {nullptr, nullptr, node->x + sw, node->y, dw, sh});
        node->r = new_node(atlas, {nullptr, nullptr, node->x, node->y + sh, node->w, dh});
    }
    node->w = sw;
    node->h = sh;
    return node;
}

void node_destroy(Atlas* atlas, Node* node) {
    if (!node) return;
    if (node->l) {
        node_destroy(atlas, node->l);
        free_node(atlas, node->l);
    }
    if (node->r) {
        node_destroy(atlas, node->r);
        free_node(atlas, node->r);
    }
}

Cell_Source cell_source(const Picture& p, int32_t cell) {
    const int32_t columns = p.columns > 0 ? p.columns : 1, rows = p.rows > 0 ? p.rows : 1;
    const int32_t n = std::min(columns * rows, p.frame_count);
    int32_t column = 0, row = 0;
    if (n >= 2) {
        column = cell % columns;
        row = cell / columns;
    }
    const float ox = float(column) / float(columns) * float(p.width);
    const float oy = float(row) / float(rows) * float(p.height);
    const float sx = float(p.width) / float(columns), sy = float(p.height) / float(rows);
    const int32_t x0 = int32_t(ox), y0 = int32_t(oy);
    return {x0, y0, x0 + int32_t(sx), y0 + int32_t(sy)};
}

void draw_image_cell(kui::Context* ctx, Atlas* atlas, const kui::Rect& rect, const Picture& picture, int32_t cell,
                     double alpha) {
    kui_renderer::Renderer* r = atlas->render;
    if (!r || !picture.texture || !attach(atlas, true)) return;
    const Cell_Source src = cell_source(picture, cell);
    const uint32_t handle = kui_renderer::gl_texture_name(r, picture.texture);
    if (handle == 0) return;
    Node* node = node_allocate(atlas, &atlas->root, {rect.w, rect.h});
    if (!node) return;
    gl::glNamedFramebufferTexture(atlas->fbos[1], GL_COLOR_ATTACHMENT0, GLuint(handle), 0);
    gl::glBlitNamedFramebuffer(atlas->fbos[1], atlas->fbos[0], src.x0, src.y0, src.x1, src.y1, node->x, node->y,
                               node->x + node->w, node->y + node->h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    const std::array<double, 2> uv0{double(node->x) / atlas->size[0], double(node->y) / atlas->size[1]};
    const std::array<double, 2> uv1{uv0[0] + double(node->w) / atlas->size[0],
                                    uv0[1] + double(node->h) / atlas->size[1]};
    const kui_renderer::Texture_Ref ref = r->backend->texture_reference(r->ctx, atlas->texture);
    const uint32_t a = uint32_t(alpha * 255);
    const kui_renderer::Color color{255, 255, 255, uint8_t(a)};
    kui::draw_texture(ctx, rect, ref.id, uv0, uv1, color);
}

}  // namespace kui_atlas
