#pragma once
// The network kind "net": web resources as read-only files. The part of a
// path after "://" is the URL; opening starts a GET through the kind's own
// HTTP client, the file is ready once the response has arrived, and reads
// serve its body. Responses with status 200 are kept in the zip archive
// "home://net-cache.zip" (mounted as "net-cache"), one file per URL named by
// the URL's key, with ".metadata" holding each URL's receive time, lifetime
// and Cache-Control flags. Fresh copies are served without a request.
#include <cstdint>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "http/http.h"
#include "kio/kind.h"

namespace kio {

// 128 bits as four 32-bit lanes, lowest first.
struct Net_Key {
    uint32_t lanes[4] = {0, 0, 0, 0};
    bool operator==(const Net_Key& other) const = default;
};
struct Net_Key_Hash {
    size_t operator()(const Net_Key& k) const {
        return (size_t(k.lanes[0]) | size_t(k.lanes[1]) << 32) ^ (size_t(k.lanes[2]) * 0x9e3779b97f4a7c15ull) ^
               size_t(k.lanes[3]);
    }
};

struct Net_Cache_Flag {
    static constexpr uint32_t NO_STORE = 1;
    static constexpr uint32_t NO_CACHE = 2;
    static constexpr uint32_t MUST_REVALIDATE = 4;
};

struct Net_Cache_Entry {
    int64_t time = 0;        // Unix seconds when the response was received or revalidated
    uint32_t lifetime = 0;   // seconds
    uint32_t flags = 0;      // Net_Cache_Flag
};

struct Net_Mount {
    Context* ctx = nullptr;
    http::Client client;
    std::shared_mutex entries_lock;
    std::unordered_map<Net_Key, Net_Cache_Entry, Net_Key_Hash> entries;
    Mount* cache_mount = nullptr;   // none when the archive could not be mounted
};

struct Net_File {
    kts::Mutex lock;                       // ready, read_at and stat run without the mount's lock
    http::Future* request = nullptr;       // an unconditional GET
    http::Future* revalidation = nullptr;  // a conditional GET
    Stream* cache_stream = nullptr;        // the cached copy
    std::string url;
    Net_Key key;
};

extern const Mount_Operations net_operations;

// Lane k mod 4 takes byte k: lane = lane * 33 + byte, each lane from 5381.
Net_Key net_url_key(std::string_view path);
// The key in lower-case hexadecimal without leading zeros: the file's name
// in the cache archive.
std::string net_key_name(const Net_Key& key);
// Unix seconds as an HTTP date: "Sun, 06 Nov 1994 08:49:37 GMT".
std::string net_http_date(int64_t unix_seconds);
// The entry a response earns: time now, lifetime from max-age less the Age
// header (an Age that is missing or not above 0 counts as -1), and flags.
Net_Cache_Entry net_parse_cache_control(std::string_view age, std::string_view text);

// ".metadata": read once by init, written once by fini.
void net_cache_read(Net_Mount* nm);
void net_cache_fini(Net_Mount* nm);
void net_cache_update(Net_Mount* nm, const Net_Key& key, const Net_Cache_Entry& entry);

struct Net_Body {
    bool ok = false;
    std::string_view body;   // owned by the request's future
};
// Waits for the request, and keeps a cacheable 200 response in the archive.
Net_Body net_response_data(Net_Mount* nm, Net_File* file);

}  // namespace kio
