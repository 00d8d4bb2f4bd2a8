// The online video lists: the list document, the thumbnail identifier, and
// requests over HTTPS to a server of the test's own (a private certificate
// authority; the client's verification stays on).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "http/http.h"
#include "http/tests/tls_fixture.h"
#include "kts/kts.h"
#include "kui/home_screen/home_screen.h"

namespace {

namespace hs = kui_home_screen;

std::string titles(const hs::Context& ctx) {
    std::string s;
    for (const hs::Item& i : ctx.items) s += std::string(i.name) + "|" + std::string(i.path) + ";";
    return s;
}

TEST(Video_List, DocumentsAndWhatTheyAdd) {
    struct Case {
        const char* body;
        bool ok;
        const char* items;
    };
    const Case cases[] = {
        {R"([{"name": "A", "desc": "x", "url": "https://v/a"}, {"url": "https://v/b", "name": "B", "desc": "", "n": 1}])",
         true, "A|https://v/a;B|https://v/b;"},
        {"[]", true, ""},
        {"", false, ""},
        {"not json", false, ""},
        {R"({"name": "A", "desc": "x", "url": "u"})", false, ""},     // the root must be an array
        {R"([{"name": "A", "desc": "x", "url": "u"},])", false, ""},  // strict JSON only
        // A bad element ends the list; the entries before it stay.
        {R"([{"name": "A", "desc": "x", "url": "u"}, {"name": "B", "url": "v"}, {"name": "C", "desc": "", "url": "w"}])",
         false, "A|u;"},
        {R"([{"name": "A", "desc": 5, "url": "u"}])", false, ""},
        {R"([7])", false, ""},
    };
    for (const Case& c : cases) {
        hs::Context ctx;
        hs::init_context(&ctx, nullptr, nullptr, nullptr);
        EXPECT_EQ(hs::add_youtube_items_from_json(&ctx, c.body), c.ok) << c.body;
        EXPECT_EQ(titles(ctx), c.items) << c.body;
        for (const hs::Item& i : ctx.items) EXPECT_EQ(i.type, hs::Item_Type::Video);
        hs::deinit_context(&ctx);
    }
}

TEST(Video_List, ThumbnailIdentifierIsTheUrlsTail) {
    struct Case {
        const char* url;
        const char* id;
    };
    const Case cases[] = {
        {"https://www.youtube.com/watch?v=dQw4-w9_WgXcQ", "dQw4-w9_WgXcQ"},
        {"https://youtu.be/abc123", "abc123"},
        {"https://example.com/videos/", ""},
        {"plainid", "plainid"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(hs::video_identifier(c.url), c.id) << c.url;
    hs::Context ctx;
    hs::init_context(&ctx, nullptr, nullptr, nullptr);
    ctx.online = {"https://site.example", "https://img.example/", {}};
    EXPECT_EQ(hs::video_thumbnail_url(&ctx, "https://v/watch?v=xyz"), "https://img.example/vi/xyz/hqdefault.jpg");
    EXPECT_EQ(hs::video_thumbnail_url(&ctx, "https://v/"), "");
    ctx.online.image_site = "";
    EXPECT_EQ(hs::video_thumbnail_url(&ctx, "https://v/watch?v=xyz"), "");
    hs::deinit_context(&ctx);
}

// The list server: the files of tests/data/site, and /status/N.
struct List_Server : http_testing::Tls_Server {
    bool start(const http_testing::Certificates& c) {
        return http_testing::Tls_Server::start(std::string(CINDROVA_TEST_DATA) + "/list_server.py", c,
                                               {std::string(CINDROVA_TEST_DATA) + "/site"});
    }
    std::string site() const { return url(""); }
};

class Video_Requests : public ::testing::Test {
protected:
    void SetUp() override {
        if (!http_testing::have_tls_tools()) GTEST_SKIP() << "needs openssl and python3";
        ASSERT_TRUE(certificates.make());
        ASSERT_TRUE(server.start(certificates));
        ASSERT_TRUE(kts::init(pool, 2));
        pool_up = true;
        unsetenv("CURL_CA_BUNDLE");
        unsetenv("SSL_CERT_FILE");
        http::init(&client, "Mozilla/5.0", &pool);
        http::set_ca_bundle(&client, certificates.ca);
        hs::init_context(&ctx, &client, nullptr, nullptr);
        ctx.online = {server.site(), "", {}};
    }
    void TearDown() override {
        if (!pool_up) return;
        hs::deinit_context(&ctx);
        http::fini(&client);
        kts::fini(pool);
    }
    // Polls as the panel does once a frame until nothing is pending.
    void poll_until_done() {
        for (int i = 0; i < 3000 && !ctx.requests.empty(); ++i) {
            hs::poll_requests(&ctx);
            if (!ctx.requests.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(ctx.requests.empty());
    }
    http_testing::Certificates certificates;
    List_Server server;
    kts::Context pool;
    bool pool_up = false;
    http::Client client;
    hs::Context ctx;
};

TEST_F(Video_Requests, ListsArriveInTheOrderTheyWereStarted) {
    hs::request_video_list(&ctx, hs::Video_List::Channel);
    hs::request_video_list(&ctx, hs::Video_List::Tutorials);
    ASSERT_EQ(ctx.requests.size(), 2u);
    // Both done before the first poll: still handled in start order.
    for (int i = 0; i < 3000 && !(ctx.requests[0].future->done && ctx.requests[1].future->done); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    hs::poll_requests(&ctx);
    EXPECT_TRUE(ctx.requests.empty());
    ASSERT_EQ(ctx.items.size(), 3u);
    EXPECT_EQ(ctx.items[0].name, "Campfire in five minutes");
    EXPECT_EQ(ctx.items[0].description, "From an empty graph\nto a lit campfire.");
    EXPECT_EQ(ctx.items[0].path, "https://videos.example/watch?v=Ab_3-xY");
    EXPECT_EQ(ctx.items[2].name, "Shading smoke");
}

TEST_F(Video_Requests, FailuresAddNothing) {
    const char* paths[] = {"/status/304", "/status/404", "/status/500", "/meta/cindrova/stream_videos.json",
                           "/nothing.json"};
    for (const char* p : paths) {
        hs::clear_items(&ctx);
        hs::add_youtube_items_from_url_json(&ctx, server.site() + p);
        poll_until_done();
        EXPECT_TRUE(ctx.items.empty()) << p;
        EXPECT_TRUE(ctx.requests.empty()) << p;
    }
}

TEST_F(Video_Requests, AnUntrustedServerIsRefused) {
    http::set_ca_bundle(&client, "");
    hs::request_video_list(&ctx, hs::Video_List::Channel);
    poll_until_done();
    EXPECT_TRUE(ctx.items.empty());
    EXPECT_TRUE(ctx.requests.empty());
}

TEST_F(Video_Requests, NothingGoesOutWithoutASecureSite) {
    const hs::Online settings[] = {
        {"", "", {}},
        {"http://127.0.0.1:" + std::to_string(server.port), "", {}},
    };
    for (const hs::Online& o : settings) {
        hs::clear_items(&ctx);
        ctx.online = o;
        hs::request_video_list(&ctx, hs::Video_List::Channel);
        EXPECT_TRUE(ctx.requests.empty()) << o.site;
    }
}

TEST_F(Video_Requests, ChangingThePageDropsPendingLists) {
    hs::request_video_list(&ctx, hs::Video_List::Channel);
    hs::clear_items(&ctx);
    EXPECT_TRUE(ctx.requests.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    hs::poll_requests(&ctx);
    EXPECT_TRUE(ctx.items.empty());
}

}  // namespace
