#pragma once
// HTTP and HTTPS requests that never block the caller. A request is copied
// into a future, one pool job per request performs it with libcurl, and the
// caller polls the future's `done` until it is set, reads the response and
// disposes of the future. Certificates of HTTPS servers are verified.
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kts/sync.h"

namespace kts {
struct Context;
}

namespace http {

enum class Method : int64_t { Get = 0, Post = 1 };
enum class Error : int64_t { None = 0, Unknown = 1, Out_Of_Memory = 2, Timedout = 3 };

using Header_Map = std::map<std::string, std::string, std::less<>>;

// A completed exchange, whatever its status code.
struct Event_Response {
    int64_t code = 0;            // the status of the last response (after redirects)
    std::string content_type;    // empty when the server sent none
    std::string data;            // the body
    std::string cookies;         // always empty: no cookie engine runs
    Header_Map headers;          // names in lower case
};

struct Event_Error {
    Error error = Error::None;
    std::string message;  // libcurl's words for the failure ("SSL certificate problem: ..."); may be empty
};

// No alternative until the request is done.
using Response = std::variant<std::monostate, Event_Response, Event_Error>;

struct Request {
    Method method = Method::Get;
    std::string url;
    std::string body;
    std::string cookies;         // sent verbatim as the Cookie header
    Header_Map headers;
    Header_Map query;            // appended to the URL, encoded
    int64_t timeout = 0;         // nanoseconds; 0 means no limit
    // Nanoseconds in which the connection must be made and after which a
    // transfer that moves no byte ends with Timedout, however long it has
    // run; 0 means no limit. Whole seconds, at least one.
    int64_t stall_timeout = 0;
    // The largest body taken (bytes; 0: any): an answer whose size header or
    // running count passes it ends with Event_Error, the bytes dropped.
    uint64_t max_size = 0;
};

struct Client;

struct Future {
    Client* client = nullptr;
    Request request;
    Response response;
    kts::Mutex lock;             // held by the worker while it stores the response
    kts::Cond cond;              // signalled once the response is stored
    std::atomic<bool> in_progress{false};
    std::atomic<bool> done{false};
    std::atomic<int64_t> progress{0};   // 0 .. 100
};

struct Client {
    std::string user_agent;
    kts::Context* pool = nullptr;
    kts::Mutex pending_lock;
    std::deque<Future*> pending;        // oldest first
    kts::Mutex dispose_lock;
    std::vector<Future*> disposing;
    kts::Mutex outstanding_lock;
    kts::Cond outstanding_cond;
    std::atomic<int64_t> outstanding{0};
    // Pool jobs queued for this client and not yet finished. fini waits for
    // them too: a job still in the queue would otherwise reach a client that
    // is gone.
    std::atomic<int64_t> jobs{0};
    bool curl_ready = false;            // this client holds a share of libcurl's global state
    kts::Mutex settings_lock;
    std::string ca_bundle;              // an extra trusted certificate file; see set_ca_bundle
};

// Starts the client. The first client initialises libcurl's global state;
// a failure there is not reported (requests then fail on their own).
void init(Client* client, std::string_view user_agent, kts::Context* pool);
// Waits for every outstanding request and queued job, frees the futures
// handed to dispose, and releases libcurl's global state with the last
// client. Futures never disposed stay allocated.
void fini(Client* client);
// Answers the future at once; the transfer runs on the pool. Without a pool
// the future is done at once with Event_Error Unknown.
Future* request(Client* client, const Request& request);
// Withdraws a future no worker has taken, or frees it once its worker is
// done. Null is ignored. The caller must not touch the future afterwards.
void dispose(Future* future);

// Names a file of certificate authorities trusted beside the system's own
// (a company's or a test server's private authority); empty for none.
// Without one, the environment's CURL_CA_BUNDLE, then SSL_CERT_FILE, name it.
// Verification of peers and host names always stays on.
void set_ca_bundle(Client* client, std::string_view path);
// The file the next request trusts beside the system's authorities.
std::string extra_ca_bundle(Client* client);

// Bytes A-Z a-z 0-9 - . _ ~ stay; every other byte becomes %xx (lower case).
std::string uri_encode(std::string_view text);
// The URL with the query appended: "?" before the first pair, "&" between.
std::string request_url(const Request& request);
// The time limit libcurl is given: whole milliseconds, truncated.
long timeout_ms(int64_t timeout_ns);
// False while a worker holds the future; otherwise frees it.
bool future_dispose(Future* future);
void request_fini(Request* request);
void response_fini(Event_Response* response);

// The pool jobs (data: the client).
void request_worker_proc(void* data, int64_t worker_index);
void dispose_worker_proc(void* data, int64_t worker_index);

// The libcurl callbacks, exposed for their own tests. `record` is the
// transfer record of one job.
struct Transfer {
    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer();
    // The body as it came, in pieces: it grows by new pieces, never by a
    // copy of what it holds, and the pieces together never take more room
    // than the bound.
    std::vector<std::string> pieces;
    uint64_t received = 0;
    // A body that grows past spool_from bytes, under a bound above that,
    // goes on in a temporary file of its own (no name, gone when closed)
    // rather than in memory: an answer that will be refused for its size
    // costs no more memory than that while it comes. 0: never.
    uint64_t spool_from = 64ull << 20;
    int spool = -1;
    Header_Map headers;
    std::atomic<int64_t>* progress = nullptr;
    uint64_t max_size = 0;   // the request's bound; 0: none
    bool too_large = false;  // the body passed it
};
size_t data_callback(char* bytes, size_t size, size_t count, void* record);
// The pieces (or the temporary file) made one body, each piece let go once
// it is copied: the body and at most one piece are held at once. False when
// the temporary file could not be read back.
bool take_body(Transfer& transfer, std::string* body);
size_t header_callback(char* line, size_t size, size_t count, void* record);
int progress_callback(void* record, int64_t download_total, int64_t downloaded, int64_t upload_total,
                      int64_t uploaded);

}  // namespace http
