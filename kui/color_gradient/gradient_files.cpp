// The gradient file menu: gradients loaded from and saved to gradient files
// (the base64 text form) and exported as 512 x 16 PNG images.
#include <algorithm>
#include <cmath>

#include "kam/context.h"
#include "kam/image.h"
#include "kio/dialog.h"
#include "kio/kio.h"
#include "kui/color_gradient/main.h"

namespace kui_color_gradient {

namespace {

constexpr int32_t IMAGE_HEIGHT = 16;

std::string start_folder(bool image) {
    const Gradient_Services& s = gradient_services();
    std::string folder = s.last_directory ? s.last_directory(image) : std::string();
    return folder.empty() ? std::string("exe://") : folder;
}

void remember_folder(bool image, std::string_view path) {
    const Gradient_Services& s = gradient_services();
    if (s.set_last_directory) s.set_last_directory(image, path);
}

}  // namespace

std::vector<uint8_t> gradient_image_pixels(const Color_Gradient& gradient) {
    std::vector<color_gradient::Color> samples(CACHE_WIDTH);
    sample_gradient_row(gradient, samples);
    std::vector<uint8_t> pixels(size_t(CACHE_WIDTH) * IMAGE_HEIGHT * 4);
    for (size_t x = 0; x < samples.size(); ++x)
        for (size_t c = 0; c < 4; ++c)
            pixels[x * 4 + c] = uint8_t(std::clamp(std::trunc(samples[x][c] * 255), 0.0, 255.0));
    const size_t row = size_t(CACHE_WIDTH) * 4;
    for (int32_t y = 1; y < IMAGE_HEIGHT; ++y)
        std::copy_n(pixels.begin(), row, pixels.begin() + std::ptrdiff_t(row * size_t(y)));
    return pixels;
}

bool save_gradient_image(kam::Context* kam_ctx, const Color_Gradient& gradient, std::string_view path) {
    if (!kam_ctx) return false;
    std::vector<uint8_t> pixels = gradient_image_pixels(gradient);
    kam::Image_Result made = kam::image_new("main");
    if (!made.ok) return false;
    if (!kam::image_add_layer(made.image, "main", kam::Image_Format::RGBA_UNORM8, CACHE_WIDTH, IMAGE_HEIGHT,
                              std::span<uint8_t>(pixels), kam::Image_Data_Mode::COPY)
             .ok) {
        kam::image_free(made.image);
        return false;
    }
    kam::Resource* request =
        kam::write_request(kam_ctx, kam::Write{std::string(path)}, "PNG", made.image, 0, kio::Cache_Policy{});
    bool ok = false;
    if (request) {
        ok = kam::wait(request) == kam::Status::COMPLETED;
        kam::dispose(request);
    }
    kam::image_free(made.image);
    return ok;
}

void gradient_file_menu(kui::Context* ctx, Color_Gradient* gradient) {
    const Gradient_File_Action action = color_gradient_with_presets(ctx, "color_gradient", gradient);
    kio::Context* kio = ctx->kio_ctx;
    if (action == Gradient_File_Action::None || !kio) return;
    const std::vector<kio::File_Filter> gradients{{"Cindrova Color Gradient", {"cindrcg"}}};
    switch (action) {
    case Gradient_File_Action::Load: {
        const kio::Dialog_Result chosen =
            kio::open_file_dialog(kio, "Load Color Gradient", start_folder(false), "", gradients);
        if (!chosen.ok) return;
        remember_folder(false, chosen.path);
        const kio::Bytes_Result text = kio::read_entire_file(kio, chosen.path);
        if (text.ok)
            color_gradient::from_string(
                *gradient, std::string_view(reinterpret_cast<const char*>(text.data.data()), text.data.size()));
        return;
    }
    case Gradient_File_Action::Save: {
        const kio::Dialog_Result chosen =
            kio::save_file_dialog(kio, "Save Color Gradient", start_folder(false), "", gradients);
        if (!chosen.ok) return;
        remember_folder(false, chosen.path);
        kio::write_entire_file(kio, chosen.path, color_gradient::to_string(*gradient));
        return;
    }
    case Gradient_File_Action::Save_Image: {
        const kio::Dialog_Result chosen =
            kio::save_file_dialog(kio, "Save Color Gradient Image", start_folder(true), "", {{"PNG", {"png"}}});
        if (!chosen.ok) return;
        remember_folder(true, chosen.path);
        save_gradient_image(ctx->kam_ctx, *gradient, chosen.path);
        return;
    }
    case Gradient_File_Action::None: return;
    }
}

}  // namespace kui_color_gradient
