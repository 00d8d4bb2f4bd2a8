#pragma once
// What the render-interface back-end's tests and its caller's start-up look at.
namespace kri {
struct Context;
}

namespace kui_renderer {

// The render interface of a started back-end context, or null.
kri::Context* render_interface_of(void* ctx);

}  // namespace kui_renderer
