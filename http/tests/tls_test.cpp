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
#include "kts/kts.h"

extern char** environ;

namespace {

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A certificate authority and a server certificate for 127.0.0.1 signed by it.
struct Certificates {
    std::string folder;
    std::string ca, cert, key;
    bool make() {
        char pattern[] = "/tmp/http_tls_XXXXXX";
        if (!mkdtemp(pattern)) return false;
        folder = pattern;
        ca = folder + "/ca.pem";
        cert = folder + "/server.pem";
        key = folder + "/server.key";
        const std::string f = folder;
        return run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=TestCA -keyout " + f + "/ca.key -out " +
                   ca) &&
               run("openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout " + key + " -out " + f +
                   "/server.csr") &&
               run("printf 'subjectAltName=IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\n' > " + f + "/ext.cnf") &&
               run("openssl x509 -req -in " + f + "/server.csr -CA " + ca + " -CAkey " + f +
                   "/ca.key -CAcreateserial -days 2 -extfile " + f + "/ext.cnf -out " + cert);
    }
    ~Certificates() {
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }
};

// The Python HTTPS server, ended when its standard input closes.
struct Tls_Server {
    pid_t pid = -1;
    int to_child = -1;
    int port = 0;
    bool start(const Certificates& c, int plain_port) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string script = std::string(CINDROVA_TEST_DATA) + "/tls_server.py";
        const std::string plain = std::to_string(plain_port);
        const char* argv[] = {"python3", script.c_str(), c.cert.c_str(), c.key.c_str(), plain.c_str(), nullptr};
        const int rc = posix_spawnp(&pid, "python3", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        to_child = in[1];
        if (rc != 0) {
            ::close(out[0]);
            return false;
        }
        FILE* f = ::fdopen(out[0], "r");
        if (!f || std::fscanf(f, "%d", &port) != 1) port = 0;
        if (f) std::fclose(f);
        return port > 0;
    }
    std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port) + path; }
    ~Tls_Server() {
        if (to_child >= 0) ::close(to_child);
        if (pid > 0) {
            for (int i = 0; i < 200; ++i) {
                if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

class Tls_Test : public ::testing::Test {
protected:
    void SetUp() override {
        if (!run("command -v openssl") || !run("command -v python3")) GTEST_SKIP() << "needs openssl and python3";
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
