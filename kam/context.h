#pragma once
// The asset context: reader and writer registries, asynchronous read and
// write requests on the worker pool, their futures, and the cache of decoded
// assets keyed by content.
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kio/kind.h"
#include "kio/kio.h"
#include "kts/sync.h"

namespace kts {
struct Context;
}

namespace kam {

struct Context;

enum class Status : uint64_t {
    PENDING = 0,
    NOT_FOUND = 1,
    UNSUPPORTED = 2,
    MALFORMED = 3,
    COMPLETED = 4,
    OUT_OF_MEMORY = 5,
};

struct Read_Result {
    void* data = nullptr;
    bool ok = false;
};

using Test_Proc = bool (*)(Context* ctx, kio::Stream* stream);
using Read_Proc = Read_Result (*)(Context* ctx, kio::Stream* stream, uint64_t flags);
using Free_Proc = void (*)(Context* ctx, void* data);
using Write_Proc = bool (*)(Context* ctx, kio::Stream* dst, void* data, uint64_t flags);
using Clone_Proc = void* (*)(Context* ctx, void* data, uint64_t flags);

// What a reader makes of a file. A node asks only the readers of the kinds it
// takes, so that an image named in a model's place is refused instead of being
// handed over as a scene.
enum Reader_Kind : uint32_t {
    KIND_IMAGE = 1u << 0,
    KIND_VOLUME = 1u << 1,
    KIND_MODEL = 1u << 2,
    KIND_VECTOR_FIELD = 1u << 3,
    KIND_ANY = 0xFFFFFFFFu,
};

struct Reader {
    std::string name;
    Test_Proc test = nullptr;
    Read_Proc read = nullptr;
    Free_Proc free = nullptr;
    uint32_t kind = KIND_ANY;
};

struct Writer {
    std::string name;
    Write_Proc write = nullptr;
    Clone_Proc clone = nullptr;
    Free_Proc free = nullptr;
};

// The handle callers hold: it points at the request record that begins with it.
struct Resource {};

struct Future_Pool;

struct Future {
    Future_Pool* pool = nullptr;
    kts::Mutex mutex;
    kts::Cond cond;
    kts::Atomic_Flag pinned;   // a worker holds the request: it must not be freed
    kts::Atomic<Status> status;
};

constexpr uint32_t FUTURES_PER_POOL = 8192;

struct Future_Pool {
    Context* ctx = nullptr;
    Future futures[FUTURES_PER_POOL];
    uint32_t occupied[FUTURES_PER_POOL / 32] = {};
    int64_t count = 0;
};

struct Read {
    std::string path;
    // Whether the path may name a file of the network mount ("http://",
    // "https://"). Files that projects and scenes name are outside input:
    // they come from the network only when the context's network_reads
    // allows it.
    bool network = false;
};
struct Read_Again {
    std::string result;
    kio::Stream* stream = nullptr;
};
struct Write {
    std::string path;
};
using Request = std::variant<std::monostate, Read, Read_Again, Write>;

struct Resource_Private {
    Resource resource;
    Future* future = nullptr;
    Request request;
    uint64_t flags = 0;
    kio::Cache_Policy cache_policy;
    std::string handler;
    void* data = nullptr;
    Free_Proc free = nullptr;
    uint32_t kinds = KIND_ANY;  // the reader kinds a read may go to
    std::string reason;         // why a finished request did not complete
};

using Hash = unsigned __int128;

struct alignas(16) Asset {
    std::atomic<int64_t> references{0};
    Hash hash = 0;
    void* data = nullptr;
    Free_Proc free = nullptr;
    std::string path;
    bool cached = true;   // false when its key could not be computed: never shared
};

struct Context {
    kts::Context* kts_ctx = nullptr;
    kio::Context* kio_ctx = nullptr;
    kts::Mutex mutex;
    std::vector<Resource_Private*> queue;
    std::vector<Future_Pool*> future_pools;
    kts::Mutex dispose_mutex;
    std::vector<Resource_Private*> disposed;
    kts::Mutex retry_mutex;
    std::vector<Resource_Private*> retry;
    kts::Mutex request_mutex;
    kts::Cond request_cond;
    std::atomic<uint64_t> request_count{0};
    kts::Mutex asset_mutex;
    std::map<Hash, Asset*> assets;
    kts::Mutex rw_mutex;
    std::vector<Reader> readers;
    std::vector<Writer> writers;
    // Pool jobs of this context queued and not yet finished, so that fini
    // never leaves a job behind that would run on a finalised context.
    std::atomic<uint64_t> job_count{0};
    // The user's preference: reads of files may go to the network mount
    // whatever their request says.
    std::atomic<bool> network_reads{false};
};

// Why a read of a network file was not made (the request did not allow the
// network, nor the context).
extern const char* const NETWORK_READS_OFF;

// Start-up and shutdown.
bool init(Context* ctx, kts::Context* kts_ctx, kio::Context* kio_ctx);
void fini(Context* ctx);
bool register_reader_unlocked(Context* ctx, const Reader& reader);
bool register_writer_unlocked(Context* ctx, const Writer& writer);
// The test procedure of readers chosen only by name.
bool test_never(Context* ctx, kio::Stream* stream);

// Requests.
Resource* read_file(Context* ctx, std::string_view path, uint64_t flags, std::string_view handler,
                    kio::Cache_Policy cache_policy);
Resource* write_file(Context* ctx, std::string_view path, std::string_view handler, void* data, uint64_t flags,
                     kio::Cache_Policy cache_policy);
Resource* read_request(Context* ctx, Request request, uint64_t flags, std::string_view handler,
                       kio::Cache_Policy cache_policy);
Resource* write_request(Context* ctx, Request request, std::string_view handler, void* data, uint64_t flags,
                        kio::Cache_Policy cache_policy);
// A read of one of the given reader kinds: the reader is chosen by the name's
// extension without regard to case, else by probing the readers of those kinds
// only. A file whose extension belongs to another kind is refused.
Resource* read_file_of_kind(Context* ctx, std::string_view path, uint64_t flags, uint32_t kinds,
                            kio::Cache_Policy cache_policy);
// The reader a file name's extension stands for ("PNG" for "a.Png"); empty
// when the extension is not one of ours.
std::string_view reader_for_extension(std::string_view path);
// "model", "image", "volume", "vector field" (joined with " or ").
std::string kind_name(uint32_t kinds);
void dispose(Resource* handle);
void request_fini(Request& request);

// A reader that refuses a file says why here, on the worker thread that runs
// it; the request keeps the text (printf format).
void read_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The largest model file read: a model is read whole and decoded into
// meshes several times its size, so a bigger file is refused with its size
// rather than taking the machine's memory.
constexpr uint64_t MODEL_FILE_LIMIT = uint64_t(1) << 30;
// The whole file of a model reader's stream; above MODEL_FILE_LIMIT (or
// when its size cannot be told) nothing is read and the reason is given
// with read_error.
kio::Bytes_Result read_model_file(kio::Stream* stream);
// The same bound for the files of other readers (images, vector fields), which
// decode into several times their size too; `kinds` names them in the reason.
kio::Bytes_Result read_file_within_limit(kio::Stream* stream, const char* kinds);
// After a request finished without COMPLETED: the reason in words.
std::string reason(Resource* handle);

// What callers do with a handle's future.
Resource_Private* resource_private(Resource* handle);
Future* future_of(Resource* handle);
// The status now, without blocking.
Status poll(Resource* handle);
// Blocks until the request is no longer PENDING and answers its status.
Status wait(Resource* handle);
// After a COMPLETED read: the decoded data (the asset's data); else nothing.
void* result(Resource* handle);
// After a COMPLETED read: the cached asset the handle holds.
Asset* result_asset(Resource* handle);

// The 128-bit content key of a stream and read flags (XXH3, seed 0).
struct Key_Result {
    Hash hash = 0;
    bool ok = false;
};
// The asset key of the stream's bytes read with the flags by the named reader.
Key_Result content_key(kio::Stream* stream, uint64_t flags, std::string_view reader = {});

}  // namespace kam
