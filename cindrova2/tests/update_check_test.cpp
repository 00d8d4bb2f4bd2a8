// The update check against a local server: off without an address, only
// https (or this machine), newer versions only, and an updater that is run
// only when its SHA-256 matches the announced one.
#include "cindrova2/update_check.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "cindrova2/config.h"
#include "cindrova2/project/project.h"
#include "cindrova2/tests/app_env.h"
#include "http/http.h"
#include "http/tests/test_server.h"
#include "kio/process.h"
#include "kts/kts.h"

namespace {

namespace cm = cindrova2;

struct Update_Check : ::testing::Test {
    app_test::Exe_Folder exe;
    kts::Context pool;
    http::Client client;
    std::string manifest;
    std::string updater;
    int requests = 0;
    std::atomic<bool> released{false};   // lets the slow answer go
    http_testing::Test_Server server{[this](const http_testing::Seen_Request& r) {
        ++requests;
        if (r.target == "/manifest") return http_testing::response(200, manifest);
        if (r.target == "/updater") return http_testing::response(200, updater);
        if (r.target == "/slow") {
            // Answers only when the test is over (or after half a minute).
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!released && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return http_testing::response(404, "");
    }};

    void SetUp() override {
        exe.up("update_check_test");
        cm::app() = cm::App{};
        cm::app().kio = &exe.ctx;
        exe.ctx.process_provider = &kio::host_process_provider;
        *cm::app().config.store = cm::Preference_Store{};
        ASSERT_TRUE(kts::init(pool, 2));
        http::init(&client, "Mozilla/5.0", &pool);
        *cm::app().run.update_check = cm::Update_State{};
        cm::app().run.update_check->http = &client;
        cm::app().run.update_check->time_limit = 0.3;
        // The updater writes a marker beside itself.
        updater = "#!/bin/sh\ntouch \"$(dirname \"$0\")/updated\"\n";
    }
    void TearDown() override {
        released = true;
        http::fini(&client);
        kts::fini(pool);
        cm::app() = cm::App{};
        exe.down();
    }
    void announce(const std::string& version, const std::string& digest) {
        manifest = "[update]\nversion = " + version + "\nupdater_url = " + server.url("/updater") +
                   "\nupdater_sha256 = " + digest + "\n";
        cm::app().config.store->update_check_url = server.url("/manifest");
    }
    bool updated_now() const { return std::filesystem::exists(exe.path("updated")); }
    bool updated() {
        // The updater runs detached; give it up to half a minute.
        for (int i = 0; i < 3000 && !std::filesystem::exists(exe.path("updated")); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return std::filesystem::exists(exe.path("updated"));
    }
};

TEST_F(Update_Check, AddressRules) {
    cm::run_update_check();   // no address: no request
    EXPECT_EQ(requests, 0);
    for (const char* url : {"http://example.org/m", "ftp://x/", "file:///etc/passwd", "https://"})
        EXPECT_FALSE(cm::update_url_allowed(url)) << url;
    for (const char* url : {"https://example.org/m", "http://127.0.0.1:80/m", "http://localhost/m"})
        EXPECT_TRUE(cm::update_url_allowed(url)) << url;
    cm::app().config.store->update_check_url = "http://example.org/manifest";
    cm::run_update_check();
    EXPECT_FALSE(cm::app().run.update_check->update_available);
}

TEST_F(Update_Check, ANewerVersionAsksOncePerRunningVersion) {
    announce("1.2.6", cm::sha256_hex(updater));
    cm::run_update_check();
    EXPECT_TRUE(cm::app().run.update_check->update_available);
    ASSERT_TRUE(cm::dialog_shown());
    EXPECT_EQ(cm::app().dialog.title, "Update Available");
    EXPECT_EQ(cm::app().dialog.heading, "A new version of Cindrova is available");
    cm::answer_dialog(1);   // Dismiss
    EXPECT_EQ(cm::app().config.store->last_update_available_version, "1.2.5");
    EXPECT_FALSE(cm::app().quit);
    EXPECT_FALSE(updated_now());

    cm::app().run.update_check->update_available = false;
    cm::run_update_check();   // flag again, no question
    EXPECT_TRUE(cm::app().run.update_check->update_available);
    EXPECT_FALSE(cm::dialog_shown());

    for (const char* same_or_older : {"1.2.5", "1.2.4", "1.1.9"}) {
        *cm::app().run.update_check = cm::Update_State{};
        cm::app().run.update_check->http = &client;
        announce(same_or_older, cm::sha256_hex(updater));
        cm::run_update_check();
        EXPECT_FALSE(cm::app().run.update_check->update_available) << same_or_older;
    }
}

TEST_F(Update_Check, TheUpdaterRunsOnlyWhenItsDigestMatches) {
    announce("1.3.0", std::string(64, 'a'));
    cm::run_update_check();
    cm::answer_dialog(0);   // Update
    EXPECT_FALSE(cm::app().quit);
    EXPECT_FALSE(updated_now());
    ASSERT_TRUE(cm::dialog_shown());
    EXPECT_EQ(cm::app().dialog.title, "Update Failed");
    cm::answer_dialog(0);

    cm::app().run.update_check->updater_sha256 = cm::sha256_hex(updater);
    EXPECT_TRUE(cm::spawn_updater());
    EXPECT_TRUE(cm::app().quit);
    EXPECT_TRUE(updated());
}

TEST_F(Update_Check, TheCheckHasATimeLimit) {
    cm::app().config.store->update_check_url = server.url("/slow");
    const auto start = std::chrono::steady_clock::now();
    cm::run_update_check();
    // The limit is 0.3 s and the answer would take 30: ten seconds leave room
    // for a loaded machine and still tell the two apart.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_FALSE(cm::app().run.update_check->update_available);
}

}  // namespace
