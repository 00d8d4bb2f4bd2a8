#pragma once
// The renderer back-end: ten procedures through which the user interface gets
// everything it needs from the GPU. Every operation but init receives the
// back-end's own context first.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/log.h"
#include "kui/renderer/draw_list.h"
#include "kui/renderer/image.h"

struct SDL_Window;
namespace kts {
struct Context;
}
namespace kio {
struct Context;
}
namespace kam {
struct Context;
}

namespace kui_renderer {

struct Backend_Options {
    SDL_Window* window = nullptr;
    kts::Context* kts_ctx = nullptr;
    kio::Context* kio_ctx = nullptr;
    kam::Context* kam_ctx = nullptr;
    std::string_view backend;   // "gl", "null", or "kri-..."
    void* user = nullptr;       // for the render-interface back-end; the others ignore it
};

struct Backend_Started {
    void* ctx = nullptr;
    bool ok = false;
};

struct Texture_Created {
    Texture* texture = nullptr;
    bool ok = false;
};

// A per-frame texture id; callers use id even when ok is false (0 draws plain colour).
struct Texture_Ref {
    Texture_Id id = 0;
    bool ok = false;
};

struct Backend {
    Backend_Started (*init)(const Backend_Options& options);
    void (*fini)(void* ctx);
    // Starts a frame: clears the whole drawable (width, height in pixels) to the colour.
    bool (*begin)(void* ctx, std::array<float, 4> clear_color, std::array<uint32_t, 2> dimensions, bool vsync);
    // Draws the sorted words of the list, presents, forgets the frame's ids.
    bool (*end)(void* ctx, Draw_List* list);
    Texture_Created (*texture_create)(void* ctx, const Image& image, Texture_Filter filter, Texture_Wrap wrap,
                                      std::string_view label, base::Source_Location location);
    void (*texture_destroy)(void* ctx, Texture* texture);
    // image must have the texture's size and channel kind.
    void (*texture_update)(void* ctx, Texture* texture, const Image& image);
    Texture_Ref (*texture_reference)(void* ctx, Texture* texture);
    uint64_t (*texture_handle)(void* ctx, Texture* texture);
    // Makes a texture made outside the renderer drawable for this frame.
    Texture_Ref (*texture_link)(void* ctx, uint64_t native_handle);
};

// The back-ends of this build.
extern const Backend backend_null;
extern const Backend backend_gl;
// The render interface's: Backend_Options.user must point at storage of
// render_interface_storage_size() bytes, aligned to
// render_interface_storage_alignment(), which the back-end starts the render
// interface in and clears at fini (the caller frees it afterwards).
extern const Backend backend_kri;
size_t render_interface_storage_size();
size_t render_interface_storage_alignment();
// Whether the render interface keeps its program binaries in its cache
// across starts (off unless the application turns it on).
void set_render_interface_binary_programs(bool on);
bool render_interface_uses_binary_programs();

enum class Backend_Kind { Unknown, Null, GL, KRI };

// The back-end a name selects, bytes compared exactly: a name starting with
// "kri-" the render interface, "null" the null back-end, "gl" OpenGL.
Backend_Kind backend_kind_by_name(std::string_view name);

// The table of a name, or null (logged) when the name is unknown or the
// back-end is not part of this build.
const Backend* find_backend(std::string_view name);

}  // namespace kui_renderer
