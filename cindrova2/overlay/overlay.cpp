#include "cindrova2/overlay/overlay.h"

#include <cmath>

namespace overlay {

void resize_manips(std::vector<Manip>* manips, size_t count) {
    // std::vector value-initialises new records and keeps the old ones, which
    // is the growth rule the drags rely on.
    manips->resize(count);
}

void update_gizmo_scales(Context* ctx, int32_t view_width, int32_t view_height, double ui_scale) {
    const double w = view_width, h = view_height;
    const double diagonal = std::sqrt(w * w + h * h);
    auto rescale = [&](Manip& r) {
        double f;
        if (ctx->orthographic) {
            f = ctx->orthographic_width * 140.0 * 0.00036;
        } else {
            const double distance = base::length(base::sub(r.position, ctx->camera_position));
            f = (ctx->fov / 60.0) * (distance * 140.0 / diagonal);
        }
        r.gizmo_scale = ctx->manipulator_scale * ui_scale * f;
    };
    for (Manip& r : ctx->manips) rescale(r);
    for (Manip& r : ctx->specific_manips) rescale(r);
}

Context& context() {
    static Context ctx;
    return ctx;
}

}  // namespace overlay
