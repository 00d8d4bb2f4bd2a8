// The session start and the null back-end.
#include "kui/session/context.h"

#include <cstdlib>

#include "base/log.h"

namespace kui_session {

namespace {

Init_Result null_init(Context*) { return {nullptr, true}; }
void null_fini(void*) {}
bool null_screenshot(void*, std::array<int64_t, 2>, std::array<int64_t, 2>, Pixels* pixels) {
    pixels->clear();
    return false;
}
void null_dock(void*, void*) {}

}  // namespace

const Backend null_backend = {"null", null_init, null_fini, null_screenshot, null_dock};

void init_with(Context* ctx, const Backend* preferred) {
    ctx->backend = preferred;
    Init_Result r = preferred->init(ctx);
    if (!r.ok) {
        log_error("Failed to initialize '%.*s' session. Falling back to the null session...",
                  int(preferred->name.size()), preferred->name.data());
        ctx->backend = &null_backend;
        r = null_backend.init(ctx);
    }
    if (r.ok) {
        ctx->instance = r.instance;
        log_info("Using '%.*s' session type", int(ctx->backend->name.size()), ctx->backend->name.data());
    }
}

void init(Context* ctx, kio::Context* kio_ctx, kam::Context* kam_ctx) {
    ctx->kio_ctx = kio_ctx;
    ctx->kam_ctx = kam_ctx;
    // With no X display named (a run on the offscreen driver) there is no
    // desktop to reach: the null session is the expected one, not a fallback.
    const char* display = std::getenv("DISPLAY");
    init_with(ctx, display && *display ? &x11_backend : &null_backend);
}

void fini(Context* ctx) {
    if (ctx->backend) ctx->backend->fini(ctx->instance);
    ctx->instance = nullptr;
    ctx->backend = nullptr;
}

bool screenshot(Context* ctx, std::array<int64_t, 2> position, std::array<int64_t, 2> size, Pixels* pixels) {
    if (!ctx->backend) return false;
    return ctx->backend->screenshot(ctx->instance, position, size, pixels);
}

void dock(Context* ctx, void* native_window) {
    if (ctx->backend) ctx->backend->dock(ctx->instance, native_window);
}

}  // namespace kui_session
