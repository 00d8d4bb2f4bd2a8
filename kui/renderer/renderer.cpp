// The renderer context: start with the chosen back-end, orderly teardown.
#include "kui/renderer/renderer.h"

#include <memory>

namespace kui_renderer {

bool init(Renderer* renderer, const Backend_Options& options, base::Allocator* allocator) {
    renderer->kts_ctx = options.kts_ctx;
    renderer->kio_ctx = options.kio_ctx;
    renderer->kam_ctx = options.kam_ctx;
    const Backend* backend = find_backend(options.backend);
    if (!backend) return false;
    renderer->backend = backend;
    renderer->draw_list = create_draw_list(allocator);
    Backend_Started started = backend->init(options);
    if (!started.ok) return false;
    renderer->ctx = started.ctx;
    renderer->options_user = options.user;
    return init_font_library(renderer, allocator);
}

void destroy_renderer(Renderer* renderer) {
    destroy_draw_list(renderer->draw_list);
    renderer->draw_list = nullptr;
    fini_font_library(renderer);
    if (renderer->backend && renderer->ctx) renderer->backend->fini(renderer->ctx);
    std::destroy_at(renderer);
    std::construct_at(renderer);
}

}  // namespace kui_renderer
