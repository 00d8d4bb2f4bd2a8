// The client over TLS against a server of the test's own with a private
// certificate authority: verification stays on, an extra authority can be
// named, and https is never carried on over plain http.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "http/http.h"
#include "http/tests/test_server.h"
#include "http/tests/tls_fixture.h"
#include "kts/kts.h"

extern char** environ;

namespace {

using http_testing::Certificates;

// The Python HTTPS server of these tests.
struct Tls_Server : http_testing::Tls_Server {
    bool start(const Certificates& c, int plain_port) {
        return http_testing::Tls_Server::start(std::string(CINDROVA_TEST_DATA) + "/tls_server.py", c,
                                               {std::to_string(plain_port)});
    }
};

class Tls_Test : public ::testing::Test {
protected:
    void SetUp() override {
        if (!http_testing::have_tls_tools()) GTEST_SKIP() << "needs openssl and python3";
        ASSERT_TRUE(certificates.make());
        ASSERT_TRUE(server.start(certificates, plain.port()));
        ASSERT_TRUE(kts::init(pool, 2));
        http::init(&client, "Mozilla/5.0", &pool);
        unsetenv("CURL_CA_BUNDLE");
        unsetenv("SSL_CERT_FILE");
    }
    void TearDown() override {
        if (client.pool) http::fini(&client);
        kts::fini(pool);
        unsetenv("CURL_CA_BUNDLE");
        unsetenv("SSL_CERT_FILE");
    }
    // Status and body, or the client's error.
    std::string get(const std::string& url) {
        http::Request r;
        r.url = url;
        r.timeout = 10'000'000'000;
        http::Future* f = http::request(&client, r);
        for (int i = 0; i < 5000 && !f->done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::string out = "pending";
        if (const auto* ok = std::get_if<http::Event_Response>(&f->response))
            out = std::to_string(ok->code) + " " + ok->data;
        else if (std::get_if<http::Event_Error>(&f->response))
            out = "error";
        http::dispose(f);
        return out;
    }

    http_testing::Test_Server plain{[](const http_testing::Seen_Request&) { return http_testing::response(200, "leaked"); }};
    Certificates certificates;
    Tls_Server server;
    kts::Context pool;
    http::Client client;
};

TEST_F(Tls_Test, APrivateAuthorityIsTrustedOnlyWhenNamed) {
    EXPECT_EQ(get(server.url("/hello")), "error");   // verification is on
    http::set_ca_bundle(&client, certificates.ca);
    EXPECT_EQ(get(server.url("/hello")), "200 secure");
    http::set_ca_bundle(&client, "");
    EXPECT_EQ(get(server.url("/hello")), "error");
}

TEST_F(Tls_Test, TheEnvironmentNamesAnAuthorityTheUsualWay) {
    setenv("SSL_CERT_FILE", certificates.ca.c_str(), 1);
    EXPECT_EQ(get(server.url("/hello")), "200 secure");
    unsetenv("SSL_CERT_FILE");
    setenv("CURL_CA_BUNDLE", certificates.ca.c_str(), 1);
    EXPECT_EQ(get(server.url("/hello")), "200 secure");
}

TEST_F(Tls_Test, HttpsIsNeverCarriedOnInTheClear) {
    http::set_ca_bundle(&client, certificates.ca);
    EXPECT_EQ(get(server.url("/downgrade")), "error");
    EXPECT_EQ(plain.count(), 0u);
    EXPECT_EQ(get(server.url("/upgrade")), "200 secure");   // https to https is followed
}

}  // namespace
