// The OpenGL back-end.
#include "base/log.h"
#include "kri/kri.h"

namespace kri {

namespace {
bool gl_init(void*, const Options&, Context&) {
    log_error("The OpenGL render-interface back-end is not built yet");
    return false;
}
void gl_sizes(Backend_Sizes& out) {
    out = Backend_Sizes{};
    out.context = 16;
}
const Backend table{gl_init, nullptr, nullptr, nullptr, nullptr, gl_sizes, nullptr, nullptr, nullptr, nullptr};
}  // namespace

const Backend& gl_backend() { return table; }

}  // namespace kri
