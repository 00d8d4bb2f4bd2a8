#pragma once
// The renderer of the user interface: the draw list, the font library and the
// chosen back-end. This header is the package's face.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/log.h"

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

// A texture of the first layer of an image file held in memory (an image file
// built into the program), read through the renderer's asset context; the
// caller blocks until the read is done and owns the texture. A layer whose
// format the interface does not draw gives a texture of 0 x 0 pixels; no
// asset context or no memory mount gives null. The texture's size in pixels
// is written to *size when given. The read flags go to the image reader (2
// widens a three-channel layer to four, which then draws).
Texture* create_image_from_kam_image_layer(Renderer* renderer, std::span<const uint8_t> bytes, std::string_view label,
                                           base::Source_Location location,
                                           base::Allocator* allocator = base::context_allocator(),
                                           std::array<int32_t, 2>* size = nullptr, uint64_t read_flags = 0);
// The OpenGL name of a texture, for OpenGL code on the renderer's context:
// the "gl" back-end's handle, the render interface's name on "kri-gl" (0
// until the texture was first submitted), else 0.
uint32_t gl_texture_name(const Renderer* renderer, Texture* texture);

// The channel kind an image format (kam's numbering) uploads as; NONE when it
// is not drawn.
Channel_Kind channel_kind_of_image_format(uint16_t format);

}  // namespace kui_renderer
