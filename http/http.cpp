// The HTTP client: futures, the pool jobs that perform and free them, and the
// libcurl callbacks.
#include "http/http.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <curl/curl.h>
#include <memory>
#include <fcntl.h>
#include <unistd.h>

#include "kts/kts.h"

namespace http {

namespace {

// libcurl's global state is shared by every client of the process.
std::atomic_flag curl_spin = ATOMIC_FLAG_INIT;
int64_t curl_clients = 0;

void spin_lock() {
    while (curl_spin.test_and_set(std::memory_order_acquire)) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
}
void spin_unlock() { curl_spin.clear(std::memory_order_release); }

// The end of every pool job of a client: the last thing a job touches.
void finish_job(Client* c) {
    kts::Lock_Guard<kts::Mutex> guard(c->outstanding_lock);
    c->jobs.fetch_sub(1);
    c->outstanding_cond.broadcast();
}

void finish_outstanding(Client* c) {
    kts::Lock_Guard<kts::Mutex> guard(c->outstanding_lock);
    c->outstanding.fetch_sub(1);
    c->outstanding_cond.broadcast();
}

void queue_job(Client* c, kts::Work_Procedure procedure) {
    c->jobs.fetch_add(1);
    kts::queue(*c->pool, procedure, c);
}

void free_future(Future* f) { std::unique_ptr<Future> owner(f); }

int xferinfo_trampoline(void* record, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) {
    return progress_callback(record, int64_t(dltotal), int64_t(dlnow), int64_t(ultotal), int64_t(ulnow));
}

// Where Debian keeps the system's trusted certificates, one file each.
constexpr const char* SYSTEM_CA_FOLDER = "/etc/ssl/certs";

bool is_plain_http(std::string_view url) {
    constexpr std::string_view scheme = "http://";
    if (url.size() < scheme.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    return true;
}

Response perform(Client* c, Future* f, Transfer& t) {
    CURL* h = curl_easy_init();
    if (!h) return Event_Error{Error::Unknown, {}};
    const Request& r = f->request;
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, data_callback);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, header_callback);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, xferinfo_trampoline);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(h, CURLOPT_USERAGENT, c->user_agent.c_str());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    // Certificates are verified (libcurl's defaults for peer and host stay
    // on). Only web protocols are spoken, also after a redirect: a URL taken
    // from a path must not read local files or talk to other services.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // A request made over https is never carried on in the clear.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, is_plain_http(r.url) ? "http,https" : "https");
    curl_easy_setopt(h, CURLOPT_DEFAULT_PROTOCOL, "https");
    // An extra certificate authority is trusted beside the system's own.
    const std::string ca_bundle = extra_ca_bundle(c);
    if (!ca_bundle.empty()) {
        curl_easy_setopt(h, CURLOPT_CAINFO, ca_bundle.c_str());
        curl_easy_setopt(h, CURLOPT_CAPATH, SYSTEM_CA_FOLDER);
    }
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(h, CURLOPT_COOKIE, r.cookies.c_str());
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms(r.timeout));
    // An answer that says it is larger ends before its body comes.
    t.max_size = r.max_size;
    if (r.max_size > 0) curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(r.max_size));
    if (r.stall_timeout > 0) {
        const long seconds = std::max<long>(1, long(r.stall_timeout / 1000000000));
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, seconds);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, seconds);
    }
    char error_text[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    if (r.method != Method::Post && r.body.empty()) {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
        // The whole body is sent, zero bytes included.
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, r.body.c_str());
    }
    curl_slist* list = nullptr;
    bool listed = true;
    for (const auto& [name, value] : r.headers) {
        std::string line = name + ": " + value;
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (!grown) {
            listed = false;
            break;
        }
        list = grown;
    }
    CURLcode rc = CURLE_OUT_OF_MEMORY;
    if (listed) {
        rc = curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);
        if (rc == CURLE_OK) rc = curl_easy_perform(h);
    }
    Response out;
    if (rc == CURLE_OK) {
        Event_Response e;
        long code = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
        e.code = code;
        char* type = nullptr;
        if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) e.content_type = type;
        if (take_body(t, &e.data)) {
            e.headers = std::move(t.headers);
            out = std::move(e);
        } else {
            out = Event_Error{Error::Out_Of_Memory, "the answer could not be held"};
        }
    } else if (rc == CURLE_FILESIZE_EXCEEDED || t.too_large) {
        char why[64];
        const double m = double(r.max_size);
        if (r.max_size >= (1ull << 30))
            std::snprintf(why, sizeof why, "the answer is larger than %.0f GB", m / double(1ull << 30));
        else if (r.max_size >= (1ull << 20))
            std::snprintf(why, sizeof why, "the answer is larger than %.0f MB", m / double(1ull << 20));
        else
            std::snprintf(why, sizeof why, "the answer is larger than %llu bytes", (unsigned long long)r.max_size);
        out = Event_Error{Error::Unknown, why};
    } else {
        const Error kind = rc == CURLE_OPERATION_TIMEDOUT ? Error::Timedout
                           : rc == CURLE_OUT_OF_MEMORY    ? Error::Out_Of_Memory
                                                          : Error::Unknown;
        out = Event_Error{kind, error_text[0] ? std::string(error_text) : std::string(curl_easy_strerror(rc))};
    }
    curl_slist_free_all(list);
    curl_easy_cleanup(h);
    return out;
}

}  // namespace

void init(Client* client, std::string_view user_agent, kts::Context* pool) {
    spin_lock();
    if (curl_clients == 0) {
        if (curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK) {
            curl_clients = 1;
            client->curl_ready = true;
        }
    } else {
        ++curl_clients;
        client->curl_ready = true;
    }
    spin_unlock();
    client->user_agent = std::string(user_agent);
    client->pool = pool;
    client->outstanding.store(0);
    client->jobs.store(0);
}

void fini(Client* client) {
    {
        kts::Lock_Guard<kts::Mutex> guard(client->outstanding_lock);
        while (client->outstanding.load() > 0 || client->jobs.load() > 0) client->outstanding_cond.wait(client->outstanding_lock);
    }
    {
        kts::Lock_Guard<kts::Mutex> guard(client->dispose_lock);
        std::erase_if(client->disposing, [](Future* f) { return future_dispose(f); });
        client->disposing.clear();
    }
    {
        kts::Lock_Guard<kts::Mutex> guard(client->pending_lock);
        client->pending.clear();
    }
    client->user_agent.clear();
    spin_lock();
    if (client->curl_ready) {
        if (curl_clients == 1) curl_global_cleanup();
        --curl_clients;
        client->curl_ready = false;
    }
    spin_unlock();
}

std::string uri_encode(std::string_view text) {
    static const char HEX[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (unsigned char b : text) {
        const bool keep = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                          b == '.' || b == '_' || b == '~';
        if (keep) {
            out.push_back(char(b));
        } else {
            out.push_back('%');
            out.push_back(HEX[b >> 4]);
            out.push_back(HEX[b & 15]);
        }
    }
    return out;
}

std::string request_url(const Request& request) {
    std::string url = request.url;
    bool first = true;
    for (const auto& [key, value] : request.query) {
        url += first ? "?" : "&";
        url += uri_encode(key) + "=" + uri_encode(value);
        first = false;
    }
    return url;
}

long timeout_ms(int64_t timeout_ns) { return timeout_ns > 0 ? long(timeout_ns / 1000000) : 0; }

Future* request(Client* client, const Request& r) {
    auto f = std::make_unique<Future>();
    f->client = client;
    f->request = r;
    f->request.url = request_url(r);
    f->request.query.clear();
    if (!client->pool) {
        request_fini(&f->request);
        f->response = Event_Error{Error::Unknown, {}};
        f->done.store(true);
        return f.release();
    }
    Future* raw = f.release();
    client->outstanding.fetch_add(1);
    {
        kts::Lock_Guard<kts::Mutex> guard(client->pending_lock);
        client->pending.push_back(raw);
    }
    queue_job(client, request_worker_proc);
    return raw;
}

void dispose(Future* future) {
    if (!future) return;
    Client* c = future->client;
    if (!c || !c->pool) {
        // Never queued: nothing can hold it.
        future_dispose(future);
        return;
    }
    {
        kts::Lock_Guard<kts::Mutex> guard(c->pending_lock);
        auto it = std::find(c->pending.begin(), c->pending.end(), future);
        if (it != c->pending.end()) {
            c->pending.erase(it);
            finish_outstanding(c);
        }
    }
    {
        kts::Lock_Guard<kts::Mutex> guard(c->dispose_lock);
        c->disposing.push_back(future);
    }
    queue_job(c, dispose_worker_proc);
}

bool future_dispose(Future* future) {
    {
        // Taking the lock once makes sure the worker that stored the
        // response has let go of it before the future is freed.
        kts::Lock_Guard<kts::Mutex> guard(future->lock);
        if (future->in_progress.load()) return false;
    }
    request_fini(&future->request);
    if (Event_Response* e = std::get_if<Event_Response>(&future->response)) response_fini(e);
    free_future(future);
    return true;
}

void request_fini(Request* request) { *request = Request{}; }

void response_fini(Event_Response* response) { *response = Event_Response{}; }

void request_worker_proc(void* data, int64_t) {
    Client* c = static_cast<Client*>(data);
    Future* f = nullptr;
    {
        kts::Lock_Guard<kts::Mutex> guard(c->pending_lock);
        if (!c->pending.empty()) {
            f = c->pending.front();
            c->pending.pop_front();
            if (f->in_progress.exchange(true)) f = nullptr;
        }
    }
    if (f) {
        Transfer t;
        t.progress = &f->progress;
        Response response = perform(c, f, t);
        {
            kts::Lock_Guard<kts::Mutex> guard(f->lock);
            f->response = std::move(response);
            request_fini(&f->request);
            f->done.exchange(true);
            f->in_progress.exchange(false);
            f->cond.broadcast();
        }
        finish_outstanding(c);
    }
    finish_job(c);
}

void dispose_worker_proc(void* data, int64_t) {
    Client* c = static_cast<Client*>(data);
    bool again = false;
    {
        kts::Lock_Guard<kts::Mutex> guard(c->dispose_lock);
        std::erase_if(c->disposing, [](Future* f) { return future_dispose(f); });
        again = !c->disposing.empty();
    }
    // A future still in progress is tried again by a fresh job; this job
    // counts as finished only after the fresh one is queued.
    if (again) queue_job(c, dispose_worker_proc);
    finish_job(c);
}

Transfer::~Transfer() {
    if (spool >= 0) ::close(spool);
}

namespace {

// Writes all the bytes, or fails.
bool write_all(int fd, const char* bytes, uint64_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, bytes, size_t(std::min<uint64_t>(n, 1u << 30)));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        bytes += w;
        n -= uint64_t(w);
    }
    return true;
}

// The pieces so far move into a new temporary file; false (and the body
// stays in memory) where none can be made.
bool start_spool(Transfer* t) {
    const char* folder = std::getenv("TMPDIR");
    if (!folder || !*folder) folder = "/tmp";
    const int fd = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    for (const std::string& piece : t->pieces)
        if (!write_all(fd, piece.data(), piece.size())) {
            ::close(fd);
            return false;
        }
    t->spool = fd;
    std::vector<std::string>().swap(t->pieces);
    return true;
}

// What came is let go: the pieces and the temporary file.
void drop_body(Transfer* t) {
    std::vector<std::string>().swap(t->pieces);
    if (t->spool >= 0) ::close(t->spool);
    t->spool = -1;
}

}  // namespace

size_t data_callback(char* bytes, size_t size, size_t count, void* record) {
    Transfer* t = static_cast<Transfer*>(record);
    const uint64_t n = uint64_t(size) * count;
    // Past the bound the transfer ends (a short count stops it) and what
    // came is let go at once.
    if (t->max_size > 0 && t->received + n > t->max_size) {
        t->too_large = true;
        drop_body(t);
        return 0;
    }
    if (t->spool < 0 && t->spool_from > 0 && t->received + n > t->spool_from &&
        (t->max_size == 0 || t->max_size > t->spool_from))
        start_spool(t);
    if (t->spool >= 0) {
        if (!write_all(t->spool, bytes, n)) {
            // The file cannot take it: the transfer ends as a failed write.
            drop_body(t);
            return 0;
        }
        t->received += n;
        return n;
    }
    try {
        for (uint64_t done = 0; done < n;) {
            if (t->pieces.empty() || t->pieces.back().size() == t->pieces.back().capacity()) {
                // A new piece as large as what came so far (64 KiB at least,
                // 16 MiB at most), never reaching past the bound.
                uint64_t room = std::clamp<uint64_t>(t->received, 64 << 10, 16 << 20);
                room = std::max(room, n - done);
                if (t->max_size > 0) room = std::min(room, t->max_size - t->received);
                t->pieces.emplace_back();
                t->pieces.back().reserve(size_t(room));
            }
            std::string& piece = t->pieces.back();
            const uint64_t m = std::min<uint64_t>(n - done, piece.capacity() - piece.size());
            piece.append(bytes + done, size_t(m));
            done += m;
            t->received += m;
        }
    } catch (const std::exception&) {
        // No memory for it: the transfer ends as a failed write.
        drop_body(t);
        return 0;
    }
    return n;
}

bool take_body(Transfer& t, std::string* body) {
    body->clear();
    bool ok = true;
    if (t.spool >= 0) {
        try {
            body->resize(size_t(t.received));
        } catch (const std::exception&) {
            ok = false;
        }
        for (uint64_t at = 0; ok && at < t.received;) {
            const ssize_t r =
                ::pread(t.spool, body->data() + at, size_t(std::min<uint64_t>(t.received - at, 16u << 20)), off_t(at));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0)
                ok = false;
            else
                at += uint64_t(r);
        }
        if (!ok) std::string().swap(*body);
    } else if (t.pieces.size() == 1) {
        body->swap(t.pieces[0]);
    } else if (!t.pieces.empty()) {
        body->reserve(size_t(t.received));
        for (std::string& piece : t.pieces) {
            body->append(piece);
            std::string().swap(piece);
        }
    }
    drop_body(&t);
    return ok;
}

size_t header_callback(char* line, size_t size, size_t count, void* record) {
    Transfer* t = static_cast<Transfer*>(record);
    const size_t n = size * count;
    std::string_view text(line, n);
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return n;
    std::string name(text.substr(0, colon));
    for (char& ch : name)
        if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    std::string_view value = text.substr(colon + 1);
    const char* space = " \t\r\n\v\f";
    const size_t first = value.find_first_not_of(space);
    value = first == std::string_view::npos ? std::string_view() : value.substr(first);
    const size_t last = value.find_last_not_of(space);
    value = last == std::string_view::npos ? std::string_view() : value.substr(0, last + 1);
    t->headers[name] = std::string(value);
    return n;
}

int progress_callback(void* record, int64_t download_total, int64_t downloaded, int64_t, int64_t) {
    Transfer* t = static_cast<Transfer*>(record);
    if (download_total <= 0 || !t->progress) return 0;
    const double percent = std::ceil(double(downloaded) / double(download_total) * 100.0);
    t->progress->exchange(std::min<int64_t>(int64_t(percent), 100));
    return 0;
}

void set_ca_bundle(Client* client, std::string_view path) {
    if (!client) return;
    kts::Lock_Guard<kts::Mutex> guard(client->settings_lock);
    client->ca_bundle.assign(path);
}

std::string extra_ca_bundle(Client* client) {
    if (client) {
        kts::Lock_Guard<kts::Mutex> guard(client->settings_lock);
        if (!client->ca_bundle.empty()) return client->ca_bundle;
    }
    for (const char* name : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"})
        if (const char* value = std::getenv(name); value && *value) return value;
    return {};
}

}  // namespace http
