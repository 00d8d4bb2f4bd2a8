#include "cindrova2/overlay/overlay.h"

namespace overlay {

void resize_manips(std::vector<Manip>* manips, size_t count) {
    // std::vector value-initialises new records and keeps the old ones, which
    // is the growth rule the drags rely on.
    manips->resize(count);
}

Context& context() {
    static Context ctx;
    return ctx;
}

}  // namespace overlay
