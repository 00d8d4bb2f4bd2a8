// The HTTP client against a server of the test's own on 127.0.0.1.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "http/http.h"
#include "http/tests/test_server.h"
#include "kts/kts.h"

using http_testing::Seen_Request;
using http_testing::Test_Server;

namespace {

// Polls as a caller does each frame; bounded.
bool wait_done(http::Future* f, int limit_ms = 10000) {
    for (int waited = 0; waited < limit_ms; waited += 2) {
        if (f->done.load()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return f->done.load();
}

const http::Event_Response* response_of(http::Future* f) { return std::get_if<http::Event_Response>(&f->response); }

http::Error error_of(http::Future* f) {
    const http::Event_Error* e = std::get_if<http::Event_Error>(&f->response);
    return e ? e->error : http::Error::None;
}

class Http_Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kts::init(pool, 2));
        http::init(&client, "Mozilla/5.0", &pool);
    }
    void TearDown() override {
        http::fini(&client);
        kts::fini(pool);
    }
    // Sends one request and waits for it.
    http::Future* fetch(const http::Request& r) {
        http::Future* f = http::request(&client, r);
        EXPECT_TRUE(wait_done(f));
        return f;
    }

    kts::Context pool;
    http::Client client;
};

TEST(Http_Encoding, UriEncodeAndQuery) {
    EXPECT_EQ(http::uri_encode("a b/c"), "a%20b%2fc");
    EXPECT_EQ(http::uri_encode("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(http::uri_encode("\xc3\xa9&="), "%c3%a9%26%3d");
    http::Request r;
    r.url = "https://example.invalid/s";
    r.query = {{"q", "a b/c"}};
    EXPECT_EQ(http::request_url(r), "https://example.invalid/s?q=a%20b%2fc");
    r.url = "x?y=1";
    r.query = {{"b", "2"}, {"a", "1"}};
    EXPECT_EQ(http::request_url(r), "x?y=1?a=1&b=2");   // map order; "?" even after an existing query
}

TEST(Http_Encoding, TimeoutInWholeMilliseconds) {
    const std::pair<int64_t, long> cases[] = {{1500000, 1}, {999999, 0}, {0, 0}, {2000000000, 2000}, {-5, 0}};
    for (auto [ns, ms] : cases) EXPECT_EQ(http::timeout_ms(ns), ms) << ns;
}

TEST(Http_Callbacks, HeadersAndProgress) {
    http::Transfer t;
    std::atomic<int64_t> progress{0};
    t.progress = &progress;
    auto header = [&](std::string line) { EXPECT_EQ(http::header_callback(line.data(), 1, line.size(), &t), line.size()); };
    header("HTTP/1.1 200 OK\r\n");
    header("Content-Length: 12 \r\n");
    header(":odd\r\n");
    header("X-Twice: first\r\n");
    header("x-twice:  second\t\r\n");
    header("\r\n");
    EXPECT_EQ(t.headers, (http::Header_Map{{"content-length", "12"}, {"x-twice", "second"}}));

    EXPECT_EQ(http::progress_callback(&t, 0, 10, 0, 0), 0);
    EXPECT_EQ(progress.load(), 0);   // unknown length: no progress
    http::progress_callback(&t, 3, 1, 0, 0);
    EXPECT_EQ(progress.load(), 34);
    http::progress_callback(&t, 200, 200, 0, 0);
    EXPECT_EQ(progress.load(), 100);
    http::progress_callback(&t, 200, 300, 0, 0);
    EXPECT_EQ(progress.load(), 100);
}

// A body that grows past where it goes to a temporary file holds no more
// memory than that while it comes, and comes back whole; one that passes its
// bound there is let go, the file with it.
TEST(Http_Callbacks, ABodyPastItsSpoolingPointGoesOnInATemporaryFile) {
    std::string sent;
    for (int i = 0; sent.size() < (3u << 20); ++i) sent += std::to_string(i) + ",";
    auto feed = [](http::Transfer& t, const std::string& bytes) {
        for (size_t at = 0; at < bytes.size(); at += 16384) {
            std::string piece = bytes.substr(at, 16384);
            if (http::data_callback(piece.data(), 1, piece.size(), &t) != piece.size()) return false;
        }
        return true;
    };
    http::Transfer t;
    t.spool_from = 1u << 20;
    t.max_size = 8u << 20;
    ASSERT_TRUE(feed(t, sent));
    EXPECT_GE(t.spool, 0);
    EXPECT_TRUE(t.pieces.empty());
    std::string body;
    ASSERT_TRUE(http::take_body(t, &body));
    EXPECT_EQ(body, sent);
    EXPECT_EQ(t.spool, -1);

    http::Transfer past;
    past.spool_from = 1u << 20;
    past.max_size = 2u << 20;
    EXPECT_FALSE(feed(past, sent));
    EXPECT_TRUE(past.too_large);
    EXPECT_EQ(past.spool, -1);
    EXPECT_TRUE(past.pieces.empty());
}

TEST_F(Http_Test, GetSendsQueryHeadersAndCookies) {
    Test_Server server([](const Seen_Request&) {
        return http_testing::response(200, "hello", {"Content-Type: text/plain", "X-Reply:  yes "});
    });
    http::Request r;
    r.url = server.url("/path");
    r.query = {{"q", "a b/c"}};
    r.headers = {{"X-Test", "v"}};
    r.cookies = "c=1";
    http::Future* f = fetch(r);
    const http::Event_Response* e = response_of(f);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->code, 200);
    EXPECT_EQ(e->data, "hello");
    EXPECT_EQ(e->content_type, "text/plain");
    EXPECT_EQ(e->headers.at("x-reply"), "yes");
    EXPECT_EQ(e->headers.at("content-length"), "5");
    EXPECT_TRUE(e->cookies.empty());
    EXPECT_EQ(f->progress.load(), 100);
    EXPECT_TRUE(f->request.url.empty());   // the worker released the request

    ASSERT_EQ(server.count(), 1u);
    const Seen_Request seen = server.requests()[0];
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.target, "/path?q=a%20b%2fc");
    EXPECT_EQ(seen.headers.at("x-test"), "v");
    EXPECT_EQ(seen.headers.at("cookie"), "c=1");
    EXPECT_EQ(seen.headers.at("user-agent"), "Mozilla/5.0");
    http::dispose(f);
}

TEST_F(Http_Test, MethodFollowsTheBody) {
    Test_Server server([](const Seen_Request&) { return http_testing::response(200, "ok"); });
    struct Case {
        http::Method method;
        std::string body;
        const char* sent_method;
    };
    const Case cases[] = {
        {http::Method::Get, "", "GET"},
        {http::Method::Get, "payload", "POST"},           // a Get with a body is sent as a POST
        {http::Method::Post, "", "POST"},                 // an empty POST stays a POST
        {http::Method::Post, std::string("a\0b", 3), "POST"},   // the whole body, zero byte included
    };
    for (const Case& c : cases) {
        http::Request r;
        r.method = c.method;
        r.url = server.url("/m");
        r.body = c.body;
        http::dispose(fetch(r));
    }
    std::vector<Seen_Request> seen = server.requests();
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].method, cases[i].sent_method) << i;
        EXPECT_EQ(seen[i].body, cases[i].body) << i;
    }
    EXPECT_EQ(seen[2].headers.at("content-length"), "0");
}

TEST_F(Http_Test, StatusesRedirectsAndMissingContentType) {
    Test_Server server([&](const Seen_Request& r) {
        if (r.target == "/old") return http_testing::response(302, "", {"Location: /new", "X-Hop: old"});
        if (r.target == "/new") return http_testing::response(200, "arrived", {"X-Hop: new"});
        return http_testing::response(404, "not here");
    });
    http::Request r;
    r.url = server.url("/missing");
    http::Future* f = fetch(r);
    ASSERT_NE(response_of(f), nullptr);
    EXPECT_EQ(response_of(f)->code, 404);
    EXPECT_EQ(response_of(f)->data, "not here");
    EXPECT_EQ(response_of(f)->content_type, "");
    http::dispose(f);

    r.url = server.url("/old");
    f = fetch(r);
    ASSERT_NE(response_of(f), nullptr);
    EXPECT_EQ(response_of(f)->code, 200);
    EXPECT_EQ(response_of(f)->data, "arrived");
    EXPECT_EQ(response_of(f)->headers.at("x-hop"), "new");   // the last response's header wins
    http::dispose(f);
}

TEST_F(Http_Test, TransferFailuresAreErrors) {
    Test_Server server([](const Seen_Request& r) {
        if (r.target == "/slow") std::this_thread::sleep_for(std::chrono::milliseconds(600));
        return http_testing::response(200, "late");
    });
    http::Request r;
    r.url = server.url("/slow");
    r.timeout = 100 * 1000000ll;
    http::Future* f = fetch(r);
    EXPECT_EQ(error_of(f), http::Error::Timedout);
    http::dispose(f);

    // A port with a socket bound but not listening refuses the connection.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    r.url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
    r.timeout = 2000 * 1000000ll;
    f = fetch(r);
    EXPECT_EQ(error_of(f), http::Error::Unknown);
    http::dispose(f);
    ::close(fd);

    // Only web protocols: a URL naming a local file reads nothing.
    r.url = "file:///etc/hostname";
    f = fetch(r);
    EXPECT_EQ(error_of(f), http::Error::Unknown);
    http::dispose(f);
}

TEST_F(Http_Test, UnknownLengthLeavesProgressAtZero) {
    Test_Server server([](const Seen_Request&) {
        return std::string("HTTP/1.1 200 X\r\nConnection: close\r\n\r\nuntil the end");
    });
    http::Request r;
    r.url = server.url("/stream");
    http::Future* f = fetch(r);
    ASSERT_NE(response_of(f), nullptr);
    EXPECT_EQ(response_of(f)->data, "until the end");
    EXPECT_EQ(f->progress.load(), 0);
    http::dispose(f);
}

// An answer larger than the request's bound is refused before it is held:
// by its size header, or, without one, as the running count passes the
// bound. An answer within it comes whole.
TEST_F(Http_Test, AnAnswerPastTheSizeBoundIsRefused) {
    const std::string big(64 * 1024, 'x');
    Test_Server server([&](const Seen_Request& r) {
        if (r.target == "/unsized") return "HTTP/1.1 200 X\r\nConnection: close\r\n\r\n" + big;
        return http_testing::response(200, r.target == "/small" ? std::string("fits") : big);
    });
    struct Case {
        const char* target;
        bool refused;
    };
    for (const Case& c : {Case{"/sized", true}, Case{"/unsized", true}, Case{"/small", false}}) {
        SCOPED_TRACE(c.target);
        http::Request r;
        r.url = server.url(c.target);
        r.max_size = 16 * 1024;
        http::Future* f = fetch(r);
        if (c.refused) {
            const http::Event_Error* e = std::get_if<http::Event_Error>(&f->response);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->message, "the answer is larger than 16384 bytes");
        } else {
            ASSERT_NE(response_of(f), nullptr);
            EXPECT_EQ(response_of(f)->data, "fits");
        }
        http::dispose(f);
    }
    // An answer of unknown length just within the bound is held in no more
    // than the bound: its body never grew to twice what it had to hold.
    {
        http::Request r;
        r.url = server.url("/unsized");
        r.max_size = 80 * 1024;
        http::Future* f = fetch(r);
        ASSERT_NE(response_of(f), nullptr);
        EXPECT_EQ(response_of(f)->data.size(), big.size());
        EXPECT_LE(response_of(f)->data.capacity(), r.max_size);
        http::dispose(f);
    }
    // Without a bound the same answer comes whole.
    http::Request r;
    r.url = server.url("/unsized");
    http::Future* f = fetch(r);
    ASSERT_NE(response_of(f), nullptr);
    EXPECT_EQ(response_of(f)->data.size(), big.size());
    http::dispose(f);
}

// An answer of unknown length that passes its bound is held within the bound
// while it grows, never in the bound and the half of it it grew from: a child
// fetching 48 MiB with no length under a bound of 32 MiB grows by the bound
// and what the client itself takes, short of the 48 MiB the bound and its
// half would be. (The server is the parent's: what it sends is not counted.)
TEST(Http_Bound, AnAnswerOfUnknownLengthIsHeldWithinItsBoundWhileItGrows) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer starts no threads in a child forked from a process that has some";
#elif defined(__SANITIZE_ADDRESS__)
    // Its shadow memory is no measure of what the read holds, and a child
    // forked while the server's thread holds the sanitizer's allocator lock
    // waits for it for ever.
    GTEST_SKIP() << "the address sanitizer's shadow memory is no measure of what the read holds";
#endif
    const std::string answer = "HTTP/1.1 200 X\r\nConnection: close\r\n\r\n" + std::string(48u << 20, 'x');
    Test_Server server([&](const Seen_Request&) { return answer; });
    ASSERT_GT(server.port(), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // An exception must not reach the test runner of the child.
        try {
            kts::Context pool;
            http::Client client;
            if (!kts::init(pool, 2)) _exit(201);
            http::init(&client, "Mozilla/5.0", &pool);
            rusage before{}, after{};
            getrusage(RUSAGE_SELF, &before);
            http::Request r;
            r.url = server.url("/unsized");
            r.max_size = 32u << 20;
            http::Future* f = http::request(&client, r);
            const bool done = wait_done(f, 60000);
            getrusage(RUSAGE_SELF, &after);
            const http::Event_Error* e = std::get_if<http::Event_Error>(&f->response);
            const bool refused = done && e && e->message == "the answer is larger than 32 MB";
            _exit(!refused ? 200 : int(std::min<long>((after.ru_maxrss - before.ru_maxrss) / 1024, 199)));
        } catch (...) {
            _exit(202);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 202) << "an exception";
    EXPECT_NE(WEXITSTATUS(status), 200) << "not refused for its size";
    EXPECT_LE(WEXITSTATUS(status), 44) << "MiB grown";
}

TEST_F(Http_Test, DisposingAPendingFutureWithdrawsIt) {
    Test_Server server([](const Seen_Request&) { return http_testing::response(200, "x"); });
    // Both workers are held by jobs that wait for a flag, so the request
    // stays pending. The flags outlive the test: a worker may still be
    // looking at them after the test has returned.
    static std::atomic<bool> release;
    static std::atomic<int> holding;
    release = false;
    holding = 0;
    struct Hold {
        std::atomic<bool>* release;
        std::atomic<int>* holding;
    };
    static Hold hold{&release, &holding};
    auto block = [](void* data, int64_t) {
        Hold* h = static_cast<Hold*>(data);
        h->holding->fetch_add(1);
        for (int i = 0; i < 5000 && !h->release->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    kts::queue(pool, block, &hold);
    kts::queue(pool, block, &hold);
    for (int i = 0; i < 5000 && holding.load() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(holding.load(), 2);

    http::Request r;
    r.url = server.url("/never");
    http::Future* f = http::request(&client, r);
    EXPECT_EQ(client.outstanding.load(), 1);
    http::dispose(f);
    EXPECT_EQ(client.outstanding.load(), 0);
    release.store(true);
    http::fini(&client);   // waits for the queued jobs, which find nothing to do
    EXPECT_EQ(server.count(), 0u);
    http::init(&client, "Mozilla/5.0", &pool);   // TearDown finishes it again
}

TEST_F(Http_Test, ManyRequestsAllComplete) {
    Test_Server server([](const Seen_Request& r) { return http_testing::response(200, r.target); });
    std::vector<http::Future*> futures;
    for (int i = 0; i < 8; ++i) {
        http::Request r;
        r.url = server.url("/n" + std::to_string(i));
        futures.push_back(http::request(&client, r));
    }
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(wait_done(futures[size_t(i)]));
        ASSERT_NE(response_of(futures[size_t(i)]), nullptr);
        EXPECT_EQ(response_of(futures[size_t(i)])->data, "/n" + std::to_string(i));
    }
    // Disposed while done or still being read: the disposal jobs free them.
    for (http::Future* f : futures) http::dispose(f);
}

TEST(Http_No_Pool, RequestsFailAtOnce) {
    http::Client client;
    http::init(&client, "Mozilla/5.0", nullptr);
    http::Request r;
    r.url = "http://127.0.0.1:1/";
    http::Future* f = http::request(&client, r);
    EXPECT_TRUE(f->done.load());
    EXPECT_EQ(error_of(f), http::Error::Unknown);
    http::dispose(f);
    http::dispose(nullptr);
    http::fini(&client);
}

}  // namespace
