// The preferences' viewport render quality as the set-up reads it. Kept in
// a file of its own: the preference record and the project settings'
// quality record share a name in this package.
#include "cindrova2/app/app.h"
#include "cindrova2/simulator_setup/simulator_setup_internal.h"

namespace cindrova2 {

Viewport_Quality viewport_render_quality() {
    const Render_Quality_Settings& q = app().render_quality;
    return {q.lighting_quality, q.checkerboard_rendering, q.disable_checkerboard_part};
}

}  // namespace cindrova2
