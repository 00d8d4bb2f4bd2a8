#pragma once
// The renderer of the user interface: the draw list, the font library and the
// chosen back-end. This header is the package's face.
#include <string_view>

#include "base/allocator.h"
#include "kui/renderer/backend.h"
#include "kui/renderer/draw_list.h"
#include "kui/renderer/font.h"
#include "kui/renderer/image.h"

namespace kui_renderer {

struct Renderer {
    kts::Context* kts_ctx = nullptr;
    kio::Context* kio_ctx = nullptr;
    kam::Context* kam_ctx = nullptr;
    const Backend* backend = nullptr;
    Draw_List* draw_list = nullptr;
    Font_Library font_library;
    void* ctx = nullptr;            // the back-end's context
    void* options_user = nullptr;
};

// Chooses the back-end by options.backend and starts it, with the draw list
// and the font library made from the allocator. On false the caller destroys
// the renderer.
bool init(Renderer* renderer, const Backend_Options& options,
          base::Allocator* allocator = base::context_allocator());

// Frees the draw list, every font, face and atlas (atlas textures through the
// back-end), then finalises the back-end and clears the record. Textures made
// by others must have been destroyed before.
void destroy_renderer(Renderer* renderer);

}  // namespace kui_renderer
