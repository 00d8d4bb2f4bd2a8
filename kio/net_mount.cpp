// The network kind and its cache archive.
#include "kio/net_mount.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>

#include "base/log.h"
#include "base/platform.h"
#include "kio/error.h"

namespace kio {

namespace {

constexpr uint32_t METADATA_VERSION = 1;
constexpr const char* METADATA_NAME = ".metadata";
constexpr const char* CACHE_LABEL = "net-cache";
constexpr const char* CACHE_SOURCE = "home://net-cache.zip";

Net_Mount* nm_of(Mount* mount) { return static_cast<Net_Mount*>(mount->instance); }
Net_File* nf_of(File* file) { return reinterpret_cast<Net_File*>(file); }

int64_t now_seconds() { return base::system_time_ns() / 1000000000; }

// A whole text that is a base-10 integer.
bool parse_integer(std::string_view text, int64_t* value) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, *value);
    return ec == std::errc() && ptr == end;
}

std::string_view header_value(const http::Event_Response& r, std::string_view name) {
    auto it = r.headers.find(name);
    return it == r.headers.end() ? std::string_view() : std::string_view(it->second);
}

void start_get(Net_Mount* nm, Net_File* f) {
    http::Request r;
    r.method = http::Method::Get;
    r.url = f->url;
    r.stall_timeout = nm->ctx->net_stall_timeout;
    r.max_size = nm->ctx->net_max_size;
    f->request = http::request(&nm->client, r);
}

void start_revalidation(Net_Mount* nm, Net_File* f, const Net_Cache_Entry& e) {
    http::Request r;
    r.method = http::Method::Get;
    r.url = f->url;
    r.stall_timeout = nm->ctx->net_stall_timeout;
    r.max_size = nm->ctx->net_max_size;
    r.headers["If-Modified-Since"] = net_http_date(e.time);
    f->revalidation = http::request(&nm->client, r);
}

Stream* open_cached(Net_Mount* nm, const Net_Key& key, uint8_t flags) {
    if (!nm->cache_mount) return nullptr;
    Stream_Result s = stream_open_file_on(nm->ctx, nm->cache_mount, net_key_name(key), flags);
    return s.ok ? s.stream : nullptr;
}

// Waits until the future is done, on its own lock and condition.
void wait_future(http::Future* f) {
    kts::Lock_Guard<kts::Mutex> guard(f->lock);
    while (!f->done.load()) f->cond.wait(f->lock);
}

// Step 1 of ready: a finished revalidation turns into the cached copy or
// into a fresh request. The file's lock is held.
void settle_revalidation(Net_Mount* nm, Net_File* f) {
    if (!f->revalidation || !f->revalidation->done.load()) return;
    bool served = false;
    {
        kts::Lock_Guard<kts::Mutex> guard(f->revalidation->lock);
        const http::Event_Response* r = std::get_if<http::Event_Response>(&f->revalidation->response);
        if (r && r->code == 304) {
            Net_Cache_Entry entry = net_parse_cache_control(header_value(*r, "age"), header_value(*r, "cache-control"));
            // Read-only: a copy opened for writing would be appended to the
            // archive again when it closes.
            if (Stream* s = open_cached(nm, f->key, File_Flag::READ)) {
                net_cache_update(nm, f->key, entry);
                f->cache_stream = s;
                served = true;
            }
        }
    }
    // Any other answer, and a 304 whose cached copy is gone, fetch anew.
    if (!served) {
        http::dispose(f->request);
        start_get(nm, f);
    }
    http::dispose(f->revalidation);
    f->revalidation = nullptr;
}

// read_at and stat: a file that only revalidates waits for that first.
void settle(Net_Mount* nm, Net_File* f) {
    if (f->revalidation && !f->request && !f->cache_stream) {
        wait_future(f->revalidation);
        settle_revalidation(nm, f);
    }
}

// ---- the slots ----------------------------------------------------------------------

const char* net_name() { return "net"; }

Init_Result net_init(Context* ctx, const Mount_Request&) {
    auto nm = std::make_unique<Net_Mount>();
    nm->ctx = ctx;
    http::init(&nm->client, "Mozilla/5.0", ctx->kts_ctx);
    if (const Mount_Operations* zip = find_mount_kind("zip")) {
        Mount_Request request;
        request.flags = File_Flag::READ | File_Flag::WRITE;
        request.source_kind = Source_Kind::TEXT;
        request.text = CACHE_SOURCE;
        clear_last_error();
        Mount_Result m = mount(ctx, CACHE_LABEL, Mount_Flag::READ | Mount_Flag::WRITE, zip, request);
        if (!m.ok) {
            // An archive that cannot be opened for reading and writing is
            // only a cache: a new one takes its place, which is said. When
            // none can be made either, network files are not cached.
            const std::string why = last_error_message();
            const Query_Result q = query(ctx, CACHE_SOURCE);
            const bool existed = q.ok && q.kind == Ent_Kind::FILE;
            request.flags |= File_Flag::CREATE;
            clear_last_error();
            m = mount(ctx, CACHE_LABEL, Mount_Flag::READ | Mount_Flag::WRITE, zip, request);
            if (m.ok && existed)
                log_warn("The network cache %s could not be read (%s): a new one replaces it", CACHE_SOURCE,
                         why.empty() ? "not a zip archive" : why.c_str());
            else if (!m.ok && existed)
                log_warn("The network cache %s could not be opened (%s): network files are not cached", CACHE_SOURCE,
                         why.empty() ? "no access" : why.c_str());
        }
        nm->cache_mount = m.ok ? m.mount : nullptr;
    }
    net_cache_read(nm.get());
    return {nm.release(), true};
}

void net_fini(Context* ctx, void* instance) {
    std::unique_ptr<Net_Mount> nm(static_cast<Net_Mount*>(instance));
    http::fini(&nm->client);
    if (nm->cache_mount) {
        net_cache_fini(nm.get());
        unmount(ctx, nm->cache_mount);
    }
}

File_Result net_open(Mount* mount, std::string_view path, uint8_t flags) {
    if (flags & (File_Flag::WRITE | File_Flag::CREATE)) return {};
    Net_Mount* nm = nm_of(mount);
    auto f = std::make_unique<Net_File>();
    f->url = std::string(path);
    f->key = net_url_key(path);
    Net_Cache_Entry e;
    bool known = false;
    {
        std::shared_lock<std::shared_mutex> guard(nm->entries_lock);
        auto it = nm->entries.find(f->key);
        if (it != nm->entries.end()) {
            e = it->second;
            known = true;
        }
    }
    if (!known) {
        start_get(nm, f.get());
        return {reinterpret_cast<File*>(f.release()), true};
    }
    const bool fresh = now_seconds() < e.time + int64_t(e.lifetime);
    const bool no_cache = e.flags & Net_Cache_Flag::NO_CACHE;
    const bool must_revalidate = e.flags & Net_Cache_Flag::MUST_REVALIDATE;
    if (fresh && !no_cache) {
        f->cache_stream = open_cached(nm, f->key, File_Flag::READ);
        if (!f->cache_stream) start_get(nm, f.get());
    } else if ((fresh && no_cache) || (!fresh && must_revalidate)) {
        start_revalidation(nm, f.get(), e);
    } else {
        start_get(nm, f.get());
    }
    return {reinterpret_cast<File*>(f.release()), true};
}

bool net_close(Mount*, File* file) {
    std::unique_ptr<Net_File> f(nf_of(file));
    http::dispose(f->request);
    http::dispose(f->revalidation);
    if (f->cache_stream) stream_close(f->cache_stream);
    return true;
}

bool net_ready(Mount* mount, File* file) {
    Net_File* f = nf_of(file);
    kts::Lock_Guard<kts::Mutex> guard(f->lock);
    settle_revalidation(nm_of(mount), f);
    if (f->cache_stream) return true;
    return f->request && f->request->done.load();
}

uint64_t net_read_at(Mount* mount, File* file, void* data, uint64_t size, uint64_t offset) {
    if (size == 0) return 0;
    Net_Mount* nm = nm_of(mount);
    Net_File* f = nf_of(file);
    kts::Lock_Guard<kts::Mutex> guard(f->lock);
    settle(nm, f);
    if (f->cache_stream) return stream_read_at(f->cache_stream, data, size, offset).count;
    Net_Body b = net_response_data(nm, f);
    if (!b.ok || offset >= b.body.size()) return 0;
    const uint64_t n = std::min<uint64_t>(size, b.body.size() - offset);
    std::memcpy(data, b.body.data() + offset, n);
    return n;
}

uint64_t net_write_at(Mount*, File*, const void*, uint64_t, uint64_t) { return 0; }

Size_Result net_stat(Mount* mount, File* file) {
    Net_Mount* nm = nm_of(mount);
    Net_File* f = nf_of(file);
    kts::Lock_Guard<kts::Mutex> guard(f->lock);
    settle(nm, f);
    if (f->cache_stream) return stream_size(f->cache_stream);
    Net_Body b = net_response_data(nm, f);
    if (!b.ok) return {0, false};
    return {b.body.size(), true};
}

bool net_truncate(Mount*, File*, uint64_t) { return false; }
bool net_flush(Mount*, File*) { return false; }
void net_reset(Mount*, File*) {}
bool net_remove(Mount*, std::string_view) { return false; }
bool net_rename(Mount*, std::string_view, std::string_view) { return false; }
List_Result net_list(Mount*, std::string_view) { return {}; }
bool net_mkdir(Mount*, std::string_view) { return false; }
bool net_rmdir(Mount*, std::string_view) { return false; }
Query_Result net_query(Mount*, std::string_view) { return {Ent_Kind::FILE, false}; }
Text_Result net_abspath(Mount*, std::string_view path) { return {std::string(path), true}; }

}  // namespace

const Mount_Operations net_operations = {
    net_name,  net_init,  net_fini,   net_open,   nullptr,   net_close, net_read_at, net_write_at, net_stat, net_truncate,
    net_flush, net_ready, net_reset,  net_remove, net_rename, net_list, net_mkdir,   net_rmdir,    net_query, net_abspath,
};

Net_Key net_url_key(std::string_view path) {
    Net_Key k;
    for (uint32_t& lane : k.lanes) lane = 5381;
    for (size_t i = 0; i < path.size(); ++i) {
        uint32_t& lane = k.lanes[i % 4];
        lane = lane * 33u + uint32_t(static_cast<unsigned char>(path[i]));
    }
    return k;
}

std::string net_key_name(const Net_Key& key) {
    char text[40];
    int highest = 3;
    while (highest > 0 && key.lanes[highest] == 0) --highest;
    int n = std::snprintf(text, sizeof text, "%x", key.lanes[highest]);
    for (int i = highest - 1; i >= 0; --i) n += std::snprintf(text + n, sizeof text - size_t(n), "%08x", key.lanes[i]);
    return std::string(text, size_t(n));
}

std::string net_http_date(int64_t unix_seconds) {
    static const char* const DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const base::Civil_Time t = base::utc_civil_time(unix_seconds * 1000000000);
    const int64_t days = base::days_from_civil(t.year, t.month, t.day);
    const int64_t weekday = ((days % 7) + 7 + 4) % 7;   // 1970-01-01 was a Thursday
    return base::format("%s, %02d %s %04d %02d:%02d:%02d GMT", DAYS[weekday], t.day, MONTHS[(t.month - 1) % 12],
                        t.year, t.hour, t.minute, t.second);
}

Net_Cache_Entry net_parse_cache_control(std::string_view age_text, std::string_view text) {
    int64_t age = -1;
    if (int64_t a; parse_integer(age_text, &a) && a > 0) age = a;
    Net_Cache_Entry e;
    e.time = now_seconds();
    while (true) {
        const size_t comma = text.find(',');
        std::string_view piece = text.substr(0, comma);
        const size_t start = piece.find_first_not_of(" \t\r\n\v\f");
        piece = start == std::string_view::npos ? std::string_view() : piece.substr(start);
        const size_t eq = piece.find('=');
        const std::string_view name = piece.substr(0, eq);
        const std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
        if (name == "max-age") {
            if (int64_t v; parse_integer(value, &v)) {
                // |v - age| in 64 bits, held to what the field keeps.
                const int64_t d = v - age;
                const uint64_t magnitude = d < 0 ? uint64_t(0) - uint64_t(d) : uint64_t(d);
                e.lifetime = uint32_t(std::min<uint64_t>(magnitude, std::numeric_limits<uint32_t>::max()));
            }
        } else if (name == "must-revalidate") {
            e.flags |= Net_Cache_Flag::MUST_REVALIDATE;
        } else if (name == "no-store") {
            e.flags |= Net_Cache_Flag::NO_STORE;
        } else if (name == "no-cache") {
            e.flags |= Net_Cache_Flag::NO_CACHE;
        }
        if (comma == std::string_view::npos) break;
        text = text.substr(comma + 1);
    }
    return e;
}

void net_cache_read(Net_Mount* nm) {
    if (!nm->cache_mount) return;
    Stream_Result s = stream_open_file_on(nm->ctx, nm->cache_mount, METADATA_NAME, File_Flag::READ);
    if (!s.ok) return;
    uint32_t version = 0, count = 0;
    if (stream_read_value(s.stream, &version) && version == METADATA_VERSION && stream_read_value(s.stream, &count)) {
        std::unordered_map<Net_Key, Net_Cache_Entry, Net_Key_Hash> read;
        bool whole = true;
        for (uint32_t i = 0; i < count && whole; ++i) {
            Net_Key k;
            Net_Cache_Entry e;
            whole = stream_read_value(s.stream, &k.lanes[0]) && stream_read_value(s.stream, &k.lanes[1]) &&
                    stream_read_value(s.stream, &k.lanes[2]) && stream_read_value(s.stream, &k.lanes[3]) &&
                    stream_read_value(s.stream, &e.time) && stream_read_value(s.stream, &e.lifetime) &&
                    stream_read_value(s.stream, &e.flags);
            if (whole) read[k] = e;
        }
        if (whole) {
            std::unique_lock<std::shared_mutex> guard(nm->entries_lock);
            nm->entries = std::move(read);
        }
    }
    stream_close(s.stream);
}

void net_cache_fini(Net_Mount* nm) {
    if (!nm->cache_mount) return;
    // A rewritten zip entry is appended beside its old record: the old
    // ".metadata" goes first (its removal also compacts whatever else was
    // superseded), so the archive keeps one however often it is written.
    // Should the write below fail, only the expiry times are lost; the
    // cached files stay.
    const Mount_Operations* ops = nm->cache_mount->operations;
    if (ops->remove && mount_query(nm->cache_mount, METADATA_NAME).ok) {
        kts::Lock_Guard<kts::Recursive_Mutex> guard(nm->cache_mount->lock);
        ops->remove(nm->cache_mount, METADATA_NAME);
    }
    Stream_Result s = stream_open_file_on(nm->ctx, nm->cache_mount, METADATA_NAME,
                                          File_Flag::WRITE | File_Flag::CREATE | File_Flag::REMOVE_ON_ERROR);
    if (!s.ok) return;
    {
        std::shared_lock<std::shared_mutex> guard(nm->entries_lock);
        bool ok = stream_write_value(s.stream, METADATA_VERSION) &&
                  stream_write_value(s.stream, uint32_t(nm->entries.size()));
        for (const auto& [k, e] : nm->entries) {
            if (!ok) break;
            ok = stream_write_value(s.stream, k.lanes[0]) && stream_write_value(s.stream, k.lanes[1]) &&
                 stream_write_value(s.stream, k.lanes[2]) && stream_write_value(s.stream, k.lanes[3]) &&
                 stream_write_value(s.stream, e.time) && stream_write_value(s.stream, e.lifetime) &&
                 stream_write_value(s.stream, e.flags);
        }
    }
    stream_close(s.stream);
}

void net_cache_update(Net_Mount* nm, const Net_Key& key, const Net_Cache_Entry& entry) {
    std::unique_lock<std::shared_mutex> guard(nm->entries_lock);
    nm->entries[key] = entry;
}

Net_Body net_response_data(Net_Mount* nm, Net_File* f) {
    if (!f->request) return {};
    http::Future* r = f->request;
    wait_future(r);
    const http::Event_Response* e = std::get_if<http::Event_Response>(&r->response);
    // Why the file cannot be read, for whoever tells the user. A URL
    // without a scheme is fetched over HTTPS.
    const std::string shown = f->url.find("://") == std::string::npos ? "https://" + f->url : f->url;
    if (const http::Event_Error* failed = std::get_if<http::Event_Error>(&r->response)) {
        const std::string why =
            failed->error == http::Error::Timedout
                ? "no answer in time" + (failed->message.empty() ? "" : " (" + failed->message + ")")
            : failed->message.empty() ? std::string("the request failed")
                                      : failed->message;
        set_last_error(Error::Network, shown + ": " + why);
        return {};
    }
    if (!e) return {};
    if (e->code != 200) {
        set_last_error(Error::Network, base::format("%s: the server answered %lld", shown.c_str(), (long long)e->code));
        return {};
    }
    if (nm->cache_mount && !f->cache_stream) {
        Net_Cache_Entry entry = net_parse_cache_control(header_value(*e, "age"), header_value(*e, "cache-control"));
        if (!(entry.flags & Net_Cache_Flag::NO_STORE)) {
            Stream* s = open_cached(nm, f->key, File_Flag::READ | File_Flag::WRITE | File_Flag::CREATE |
                                                    File_Flag::REMOVE_ON_ERROR);
            if (s) {
                if (stream_write(s, e->data.data(), e->data.size()) || e->data.empty()) {
                    net_cache_update(nm, f->key, entry);
                    f->cache_stream = s;
                } else {
                    stream_close(s);   // removes the half-written file
                }
            }
        }
    }
    return {true, e->data};
}

}  // namespace kio
