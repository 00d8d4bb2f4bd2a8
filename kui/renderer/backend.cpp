// Choosing a back-end by name, and the null back-end, which does nothing and
// succeeds at everything.
#include "kui/renderer/backend.h"

#include "base/log.h"

namespace kui_renderer {

namespace {

// What the null back-end's context and textures point at.
uint8_t null_context_placeholder;
uint8_t null_texture_placeholder;

Backend_Started null_init(const Backend_Options&) { return {&null_context_placeholder, true}; }
void null_fini(void*) {}
bool null_begin(void*, std::array<float, 4>, std::array<uint32_t, 2>, bool) { return true; }
bool null_end(void*, Draw_List*) { return true; }
Texture_Created null_texture_create(void*, const Image&, Texture_Filter, Texture_Wrap, std::string_view,
                                    base::Source_Location) {
    return {reinterpret_cast<Texture*>(&null_texture_placeholder), true};
}
void null_texture_destroy(void*, Texture*) {}
void null_texture_update(void*, Texture*, const Image&) {}
Texture_Ref null_texture_reference(void*, Texture*) { return {0, true}; }
uint64_t null_texture_handle(void*, Texture*) { return 0; }
Texture_Ref null_texture_link(void*, uint64_t) { return {0, true}; }

}  // namespace

const Backend backend_null = {
    null_init,           null_fini,           null_begin,
    null_end,            null_texture_create, null_texture_destroy,
    null_texture_update, null_texture_reference, null_texture_handle,
    null_texture_link,
};

Backend_Kind backend_kind_by_name(std::string_view name) {
    if (name.size() >= 4 && name.substr(0, 4) == "kri-") return Backend_Kind::KRI;
    if (name == "null") return Backend_Kind::Null;
    if (name == "gl") return Backend_Kind::GL;
    return Backend_Kind::Unknown;
}

const Backend* find_backend(std::string_view name) {
    switch (backend_kind_by_name(name)) {
        case Backend_Kind::Null: return &backend_null;
        case Backend_Kind::GL: return &backend_gl;
        case Backend_Kind::KRI: return &backend_kri;  // the render interface chooses by the whole name
        case Backend_Kind::Unknown: break;
    }
    log_error("Unknown renderer backend: %.*s", int(name.size()), name.data());
    return nullptr;
}

}  // namespace kui_renderer
