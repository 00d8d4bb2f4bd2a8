#include "cindrova2/main_window_icon.h"

#include <SDL.h>

#include "base/embedded.h"
#include "kam/context.h"
#include "kam/image.h"
#include "kio/kio.h"

extern const base::Embedded_File cindrova2_window_icon_files[];
extern const size_t cindrova2_window_icon_file_count;

namespace cindrova2 {

std::span<const unsigned char> window_icon_png() {
    for (size_t i = 0; i < cindrova2_window_icon_file_count; i++)
        if (std::string_view(cindrova2_window_icon_files[i].path) == "window_icon.png")
            return {cindrova2_window_icon_files[i].data, cindrova2_window_icon_files[i].size};
    return {};
}

bool set_window_icon(SDL_Window* window, kam::Context* kam_ctx) {
    const std::span<const unsigned char> png = window_icon_png();
    if (!window || !kam_ctx || !kam_ctx->kio_ctx || png.empty()) return false;
    const std::string path = kio::mem_link_bytes(kam_ctx->kio_ctx, png.data(), png.size(), false);
    if (path.empty()) return false;
    kam::Resource* request = kam::read_file(kam_ctx, path, 0, "", kio::Cache_Policy{4096, 16});
    if (!request) return false;
    bool set = false;
    if (kam::wait(request) == kam::Status::COMPLETED) {
        const auto* image = static_cast<const kam::Image*>(kam::result(request));
        const kam::Image_Layer* layer = image && !image->layers.empty() ? image->layers[0] : nullptr;
        const bool rgba8 =
            layer && (layer->format == kam::Image_Format::RGBA_UNORM8 || layer->format == kam::Image_Format::SRGBA);
        const int w = rgba8 ? int(layer->dimensions[0]) : 0, h = rgba8 ? int(layer->dimensions[1]) : 0;
        if (w > 0 && h > 0 && layer->data.size() >= size_t(w) * size_t(h) * 4) {
            // Bytes R, G, B, A in memory whatever the machine's byte order.
            SDL_Surface* surface =
                SDL_CreateRGBSurfaceWithFormatFrom(layer->data.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
            if (surface) {
                SDL_SetWindowIcon(window, surface);
                SDL_FreeSurface(surface);
                set = true;
            }
        }
    }
    kam::dispose(request);
    return set;
}

}  // namespace cindrova2
