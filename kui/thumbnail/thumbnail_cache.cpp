// The thumbnail cache. A project thumbnail first runs a pool job that reads
// the file's preview; its bytes are then handed to the asset context, which
// decodes them on the pool like any image file's. The main thread only
// polls and uploads.
#include "kui/thumbnail/thumbnail_cache.h"

#include <algorithm>
#include <cstring>

#include "kam/context.h"
#include "kam/format_raw.h"
#include "kam/image.h"
#include "kio/kio.h"
#include "kts/kts.h"
#include "kui/kui.h"
#include "kui/renderer/backend.h"
#include "kui/renderer/image.h"
#include "base/log.h"
#include "kui/renderer/renderer.h"

namespace kui_thumbnail {

namespace {

constexpr kio::Cache_Policy READ_CACHE = {4096, 256};
// Widens three-channel layers to four, which the renderer draws.
constexpr uint64_t READ_FLAGS = 2;

Thumbnail* make(Context* ctx, Thumbnail_Kind kind, std::string_view path) {
    Thumbnail* t = ctx->thumbnails.emplace_back(std::make_unique<Thumbnail>()).get();
    t->owner = ctx;
    t->kind = kind;
    t->renderer = ctx->ui ? &ctx->ui->renderer : nullptr;
    t->path = std::string(path);
    ctx->pending.push_back(t);
    return t;
}

// The UI's asset context and pool; the renderer's when the UI names none.
kam::Context* assets_of(const kui::Context* ui) { return ui->kam_ctx ? ui->kam_ctx : ui->renderer.kam_ctx; }
kts::Context* pool_of(const kui::Context* ui) { return ui->kts_ctx ? ui->kts_ctx : ui->renderer.kts_ctx; }

kam::Resource* read_image(Context* ctx, std::string path) {
    kam::Context* assets = ctx->ui ? assets_of(ctx->ui) : nullptr;
    if (path.empty() || !assets) return nullptr;
    // Thumbnails of the home screen's online lists come from the network.
    return kam::read_request(assets, kam::Read{std::move(path), true}, READ_FLAGS, "", READ_CACHE);
}

void preview_job(void* data, int64_t) {
    auto* t = static_cast<Thumbnail*>(data);
    Preview preview;
    if (t->owner->read_preview) t->owner->read_preview(t->owner->kio, t->path, &preview);
    t->load_event.mutex.lock();
    t->preview = std::move(preview);
    t->loading.exchange(0);
    t->load_event.cond.signal();
    t->load_event.mutex.unlock();
}

void remove_from(std::vector<Thumbnail*>& list, Thumbnail* t) {
    const auto it = std::find(list.begin(), list.end(), t);
    if (it != list.end()) list.erase(it);
}

void insert_cached(Context* ctx, Thumbnail* t) {
    t->flags |= Thumbnail_Flag::Cached;
    ctx->cache[t->path] = t;
}

// A cached path's thumbnail once Ready; the miss is reported through found.
Thumbnail* lookup(Context* ctx, std::string_view path, bool* found) {
    const auto it = ctx->cache.find(path);
    *found = it != ctx->cache.end();
    if (!*found) return nullptr;
    return (it->second->flags & Thumbnail_Flag::Ready) ? it->second : nullptr;
}

// Creates the texture of a finished read; false while it has not finished.
bool finish(Thumbnail* t) {
    if (!t->request) {
        t->flags |= Thumbnail_Flag::Failed;
        return false;
    }
    if (kam::poll(t->request) == kam::Status::PENDING) return false;
    if (kam::wait(t->request) != kam::Status::COMPLETED) {
        t->flags |= Thumbnail_Flag::Failed;
        return false;
    }
    const auto* image = static_cast<const kam::Image*>(kam::result(t->request));
    if (!image) {
        t->flags |= Thumbnail_Flag::Failed;
        return false;
    }
    const kam::Image_Layer* layer = image->layers.empty() ? nullptr : image->layers[0];
    const kui_renderer::Channel_Kind kind =
        layer ? kui_renderer::channel_kind_of_image_format(uint16_t(layer->format)) : kui_renderer::Channel_Kind::NONE;
    kui_renderer::Image pixels;
    if (kind != kui_renderer::Channel_Kind::NONE) {
        const int32_t w = int32_t(layer->dimensions[0]), h = int32_t(layer->dimensions[1]);
        const uint64_t size = uint64_t(w) * uint64_t(h) * uint64_t(kui_renderer::bytes_per_pixel(kind));
        if (w > 0 && h > 0 && layer->data.size() >= size) {
            pixels = kui_renderer::create_image_blank(w, h, kind);
            if (pixels.data.size() >= size) std::memcpy(pixels.data.data(), layer->data.data(), size);
        }
    }
    kui_renderer::Renderer* r = t->renderer;
    if (r && r->backend) {
        const kui_renderer::Texture_Created created =
            r->backend->texture_create(r->ctx, pixels, kui_renderer::Texture_Filter::LINEAR,
                                       kui_renderer::Texture_Wrap::CLAMP, "Thumbnail", CINDROVA_HERE);
        if (created.ok) t->picture.texture = created.texture;
    }
    t->picture.width = pixels.width;
    t->picture.height = pixels.height;
    t->flags |= Thumbnail_Flag::Ready;
    kui_renderer::destroy_image(&pixels);
    return true;
}

}  // namespace

void init(Context* ctx, kio::Context* kio_ctx, kui::Context* ui, Read_Preview_Proc read_preview) {
    ctx->kio = kio_ctx;
    ctx->ui = ui;
    ctx->read_preview = read_preview;
}

Thumbnail* load_thumbnail_file(Context* ctx, std::string_view path) {
    Thumbnail* t = make(ctx, Thumbnail_Kind::File, path);
    t->request = read_image(ctx, t->path);
    return t;
}

Thumbnail* load_thumbnail_custom(Context* ctx, std::span<const uint8_t> data, const kam::RAW_Options* raw) {
    Thumbnail* t = make(ctx, Thumbnail_Kind::Custom, {});
    kam::Context* assets = ctx->ui ? assets_of(ctx->ui) : nullptr;
    if (!assets || !assets->kio_ctx) return t;
    const std::string linked = kio::mem_link_bytes(assets->kio_ctx, data.data(), data.size(), true);
    if (linked.empty()) return t;
    if (raw) {
        kam::RAW_Options options = *raw;
        options.flags = uint16_t(READ_FLAGS);
        t->request =
            kam::read_request(assets, kam::Read{linked, false}, kam::raw_options_pack(options), "RAW", READ_CACHE);
    } else {
        t->request = kam::read_request(assets, kam::Read{linked, false}, READ_FLAGS, "", READ_CACHE);
    }
    return t;
}

Thumbnail* load_thumbnail_project(Context* ctx, std::string_view path) {
    Thumbnail* t = make(ctx, Thumbnail_Kind::Project, path);
    kts::Context* pool = ctx->ui ? pool_of(ctx->ui) : nullptr;
    if (!pool) return t;  // nothing will read it: it stays without a request and fails
    t->load_event.ctx = pool;
    t->loading.store(0);
    t->loading.exchange(1);
    kts::queue(*pool, preview_job, t);
    return t;
}

Thumbnail* file(Context* ctx, std::string_view path, bool cache) {
    if (cache) {
        bool found = false;
        Thumbnail* hit = lookup(ctx, path, &found);
        if (found) return hit;
    }
    Thumbnail* t = load_thumbnail_file(ctx, path);
    if (cache) insert_cached(ctx, t);
    return t;
}

Thumbnail* project(Context* ctx, std::string_view path) {
    bool found = false;
    Thumbnail* hit = lookup(ctx, path, &found);
    if (found) return hit;
    Thumbnail* t = load_thumbnail_project(ctx, path);
    insert_cached(ctx, t);
    return t;
}

void update(Context* ctx) {
    int made = 0;
    for (size_t i = 0; i < ctx->pending.size();) {
        Thumbnail* t = ctx->pending[i];
        if (t->kind == Thumbnail_Kind::Project && !t->request) {
            if (t->loading.load()) {
                ++i;
                continue;
            }
            // The job has ended: its preview goes to the decoder.
            t->picture.frame_count = t->preview.frame_count;
            t->picture.frame_rate = t->preview.frame_rate;
            t->picture.columns = std::max(1, t->preview.columns);
            t->picture.rows = std::max(1, t->preview.rows);
            if (!t->preview.image.empty() && ctx->kio) {
                const std::string linked =
                    kio::mem_link_bytes(ctx->kio, t->preview.image.data(), t->preview.image.size(), true);
                t->request = read_image(ctx, linked);
            }
            if (t->preview.flags & 1) t->flags |= Thumbnail_Flag::User_Set;
            t->preview.image.clear();
            t->preview.image.shrink_to_fit();
        }
        if (made >= textures_per_update || !finish(t)) {
            ++i;
            continue;
        }
        ctx->pending.erase(ctx->pending.begin() + std::ptrdiff_t(i));
        ++made;
    }
    while (ctx->cache.size() > max_cached) {
        Thumbnail* oldest = nullptr;
        for (const auto& t : ctx->thumbnails)
            if (t->flags & Thumbnail_Flag::Cached) {
                oldest = t.get();
                break;
            }
        if (!oldest) break;
        dispose(oldest);
    }
}

void dispose(Thumbnail* t) {
    if (!t) return;
    Context* ctx = t->owner;
    if (t->flags & Thumbnail_Flag::Cached) {
        const auto it = ctx->cache.find(t->path);
        if (it != ctx->cache.end() && it->second == t) ctx->cache.erase(it);
    }
    remove_from(ctx->pending, t);
    if (t->kind == Thumbnail_Kind::Project) {
        t->load_event.mutex.lock();
        while (t->loading.load()) kts::event_wait(t->load_event);
        t->load_event.mutex.unlock();
        t->load_event.ctx = nullptr;
    }
    kam::dispose(t->request);
    t->request = nullptr;
    kui_renderer::Renderer* r = t->renderer;
    if (t->picture.texture && r && r->backend) r->backend->texture_destroy(r->ctx, t->picture.texture);
    t->picture.texture = nullptr;
    const auto owned = std::find_if(ctx->thumbnails.begin(), ctx->thumbnails.end(),
                                    [t](const std::unique_ptr<Thumbnail>& p) { return p.get() == t; });
    if (owned != ctx->thumbnails.end()) ctx->thumbnails.erase(owned);
}

void clear(Context* ctx) {
    std::vector<Thumbnail*> cached;
    for (const auto& t : ctx->thumbnails)
        if (t->flags & Thumbnail_Flag::Cached) cached.push_back(t.get());
    for (Thumbnail* t : cached) dispose(t);
    ctx->cache.clear();
}

void fini(Context* ctx) {
    clear(ctx);
    // Owners that have not freed theirs lose them here, after their jobs end.
    while (!ctx->thumbnails.empty()) dispose(ctx->thumbnails.back().get());
    std::vector<std::unique_ptr<Thumbnail>>().swap(ctx->thumbnails);
    ctx->pending = {};
    ctx->cache = {};
}

}  // namespace kui_thumbnail
