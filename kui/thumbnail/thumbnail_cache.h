#pragma once
// The thumbnail cache: images of project files (their stored preview) and of
// image files or web images turned into textures the UI draws as still or
// animated thumbnails. Reading and decoding run on the worker pool; the
// textures are made on the main thread by update, at most two per frame.
// Cached thumbnails are keyed by path, at most 95 of them.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kui/atlas/atlas_cn2.h"
#include "kts/kts.h"

namespace kam {
struct Resource;
struct RAW_Options;
}
namespace kio {
struct Context;
}
namespace kui {
struct Context;
}
namespace kui_renderer {
struct Renderer;
}

namespace kui_thumbnail {

enum class Thumbnail_Kind : int64_t { Project = 0, File = 1, Custom = 2 };

namespace Thumbnail_Flag {
constexpr uint8_t Ready = 1;
constexpr uint8_t Failed = 2;
constexpr uint8_t User_Set = 4;
constexpr uint8_t Cached = 8;
}  // namespace Thumbnail_Flag

constexpr size_t max_cached = 95;
constexpr int textures_per_update = 2;

// The preview a project file stores: an encoded image (empty when the file
// has none) and the flipbook grid it is played with.
struct Preview {
    int32_t frame_count = 0;
    double frame_rate = 0;
    int32_t columns = 0;
    int32_t rows = 0;
    uint8_t flags = 0;  // bit 0: the user chose or exported it
    std::vector<uint8_t> image;
};
// Reads the preview of the project file at path; a missing or foreign file
// leaves it empty. Runs on a worker thread.
using Read_Preview_Proc = void (*)(kio::Context* kio_ctx, std::string_view path, Preview* preview);

struct Context;

struct Thumbnail {
    Context* owner = nullptr;
    Thumbnail_Kind kind = Thumbnail_Kind::File;
    kam::Resource* request = nullptr;
    kui_renderer::Renderer* renderer = nullptr;
    // The texture and its grid; frame_count and frame_rate as played.
    kui_atlas::Picture picture{nullptr, 0, 0, 1, 60.0, 1, 1};
    uint8_t flags = 0;
    std::string path;  // project file or image path; the cache key
    // Project thumbnails: the preview job's result, stored under
    // load_event's mutex; a waiter runs queued pool jobs meanwhile.
    kts::Event load_event;
    std::atomic<uint8_t> loading{0};
    Preview preview;
};

struct Context {
    kio::Context* kio = nullptr;
    kui::Context* ui = nullptr;
    Read_Preview_Proc read_preview = nullptr;
    std::vector<std::unique_ptr<Thumbnail>> thumbnails;      // every live thumbnail, oldest first
    std::vector<Thumbnail*> pending;                         // no texture yet, oldest first
    std::unordered_map<std::string_view, Thumbnail*> cache;  // keys are the thumbnails' own paths
};

void init(Context* ctx, kio::Context* kio_ctx, kui::Context* ui, Read_Preview_Proc read_preview);
// The thumbnail of an image file or URL. With cache, a known path answers its
// thumbnail once Ready and null while it loads or after it failed; an
// unknown one is created, cached and returned (not Ready yet). Without
// cache a new independent thumbnail is made every call; its caller owns it.
Thumbnail* file(Context* ctx, std::string_view path, bool cache);
// The cached thumbnail of a project file's stored preview, as file with cache.
Thumbnail* project(Context* ctx, std::string_view path);
Thumbnail* load_thumbnail_file(Context* ctx, std::string_view path);
Thumbnail* load_thumbnail_project(Context* ctx, std::string_view path);
// A thumbnail of caller-given bytes, which are copied into the memory mount
// and read from there: bare pixels shaped by raw, else an encoded image (a
// project's preview). Not cached; its caller owns it and sets its grid.
Thumbnail* load_thumbnail_custom(Context* ctx, std::span<const uint8_t> data, const kam::RAW_Options* raw = nullptr);
// Once a frame on the main thread: starts the decoding of finished previews,
// makes at most two textures, and evicts the oldest cached thumbnails down to
// 95.
void update(Context* ctx);
// Frees one thumbnail; a project thumbnail whose preview job runs is freed
// once the job has ended. Null does nothing.
void dispose(Thumbnail* thumbnail);
// Disposes every cached thumbnail.
void clear(Context* ctx);
// Disposes every thumbnail left and frees the lists.
void fini(Context* ctx);

}  // namespace kui_thumbnail
