#pragma once
// The desktop session: screenshots of a rectangle of the desktop and the
// docking of a native window, behind one table of operations. The "x11"
// back-end reads the root window of the X display; "null" does nothing.
#include <array>
#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

namespace kio {
struct Context;
}
namespace kam {
struct Context;
}

namespace kui_session {

struct Context;

struct Init_Result {
    void* instance = nullptr;
    bool ok = false;
};

// Screenshot pixels: width x height x 4 bytes, rows top to bottom without
// padding, each pixel blue, green, red and a byte that carries no colour.
using Pixels = std::pmr::vector<uint8_t>;

struct Backend {
    std::string_view name;
    Init_Result (*init)(Context* ctx);
    void (*fini)(void* instance);
    // False when there is no picture (no desktop, or no memory for it).
    bool (*screenshot)(void* instance, std::array<int64_t, 2> position, std::array<int64_t, 2> size,
                       Pixels* pixels);
    void (*dock)(void* instance, void* native_window);
};

struct Context {
    kio::Context* kio_ctx = nullptr;
    kam::Context* kam_ctx = nullptr;
    void* instance = nullptr;
    const Backend* backend = nullptr;
    // The allocator of the back-end's instance.
    std::pmr::memory_resource* allocator = std::pmr::get_default_resource();
};

extern const Backend x11_backend;
extern const Backend null_backend;

// Starts the first back-end of the list that starts ("x11", else "null"),
// logging the fall-back and the session type in use.
void init(Context* ctx, kio::Context* kio_ctx, kam::Context* kam_ctx);
void init_with(Context* ctx, const Backend* preferred);
void fini(Context* ctx);
bool screenshot(Context* ctx, std::array<int64_t, 2> position, std::array<int64_t, 2> size, Pixels* pixels);
void dock(Context* ctx, void* native_window);

}  // namespace kui_session
