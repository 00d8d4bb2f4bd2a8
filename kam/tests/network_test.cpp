// Asset reads of "http://" and "https://" names. A name a project gives is
// outside input: it reaches the network only when the user's preference
// allows it, and a network read that fails says why.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "http/tests/test_server.h"
#include "http/tests/tls_fixture.h"
#include "kam/context.h"
#include "kio/kio.h"
#include "kts/kts.h"

namespace {

using http_testing::Seen_Request;
using http_testing::Test_Server;

const char* const TRIANGLE = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

class Kam_Network : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kts::init(pool, 2));
        kio::Init_Options options;  // no home folder: no cache archive either
        options.flags = kio::Init_Flag::MEM_MOUNT | kio::Init_Flag::NET_MOUNT;
        options.kts_ctx = &pool;
        ASSERT_TRUE(kio::init(&files, options));
        files.net_stall_timeout = 1'000'000'000;
        ASSERT_TRUE(kam::init(&ctx, &pool, &files));
    }
    void TearDown() override {
        kam::fini(&ctx);
        kio::fini(&files);
        kts::fini(pool);
    }
    // A model read as a project's Import node starts it: its status and reason.
    std::pair<kam::Status, std::string> read_model(const std::string& url) {
        kam::Resource* r = kam::read_file_of_kind(&ctx, url, 0, kam::KIND_MODEL, kio::Cache_Policy{});
        if (!r) return {kam::Status::OUT_OF_MEMORY, "not started"};
        const kam::Status s = kam::wait(r);
        std::string why = kam::reason(r);
        kam::dispose(r);
        return {s, why};
    }
    kts::Context pool;
    kio::Context files;
    kam::Context ctx;
};

TEST_F(Kam_Network, ProjectFilesAreNotReadFromTheNetworkWithoutThePreference) {
    Test_Server server([](const Seen_Request&) { return http_testing::response(200, TRIANGLE); });
    ASSERT_GT(server.port(), 0);
    for (const std::string& url : {server.url("/model.obj"), "https://" + server.host_path("/model.obj")}) {
        SCOPED_TRACE(url);
        const auto [status, why] = read_model(url);
        EXPECT_NE(status, kam::Status::COMPLETED);
        EXPECT_EQ(why, kam::NETWORK_READS_OFF);
    }
    // The refusal comes before any connection: the server never heard of it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(server.count(), 0u);

    // A request that asks for the network itself (the home screen's
    // thumbnails) is made; with the preference, so is a project's. ("net://"
    // with a URL reaches plain HTTP; "http://" names go over HTTPS.)
    const std::string plain = "net://" + server.url("/model.obj");
    EXPECT_EQ(read_model(plain).second, kam::NETWORK_READS_OFF);
    kam::Resource* thumbnail = kam::read_request(&ctx, kam::Read{plain, true}, 0, "OBJ", {});
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(kam::wait(thumbnail), kam::Status::COMPLETED) << kam::reason(thumbnail);
    kam::dispose(thumbnail);
    EXPECT_EQ(server.count(), 1u);
    ctx.network_reads.store(true);
    const auto [status, why] = read_model(plain);
    EXPECT_EQ(status, kam::Status::COMPLETED) << why;
    EXPECT_EQ(server.count(), 2u);
}

// With the preference, a read that fails gives the network's reason, never
// what a reader makes of the bytes that did not come: a server that never
// answers, one that answers 404, and TLS spoken to a plain HTTP server.
TEST_F(Kam_Network, FailedNetworkReadsSayWhy) {
    ctx.network_reads.store(true);
    Test_Server silent([](const Seen_Request&) {
        std::this_thread::sleep_for(std::chrono::seconds(4));
        return std::string();
    });
    Test_Server missing([](const Seen_Request&) { return http_testing::response(404, "gone"); });
    Test_Server plain([](const Seen_Request&) { return http_testing::response(200, TRIANGLE); });
    struct Case {
        std::string url;
        std::string reason_start;
    } cases[] = {
        {"net://" + silent.url("/slow.obj"), "Network read failed: " + silent.url("/slow.obj") + ": no answer in time"},
        {"net://" + missing.url("/gone.obj"),
         "Network read failed: " + missing.url("/gone.obj") + ": the server answered 404"},
        {"https://" + plain.host_path("/m.obj"), "Network read failed: https://" + plain.host_path("/m.obj") + ": "},
        {"http://" + plain.host_path("/m.obj"), "Network read failed: https://" + plain.host_path("/m.obj") + ": "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const auto [status, why] = read_model(c.url);
        EXPECT_NE(status, kam::Status::COMPLETED);
        EXPECT_EQ(why.rfind(c.reason_start, 0), 0u) << why;
        EXPECT_GT(why.size(), c.reason_start.size() - 2) << why;
    }
}

// A model whose answer comes with no length and passes the network's bound
// is refused with the bound named, and the read never holds more than a
// part of the bound while the answer comes: a child reading 120 MiB under a
// bound of 80 MiB grows by less than that bound. (The server is the
// parent's, so what it sends is not counted.)
TEST(Kam_Network_Bound, AnAnswerPastTheBoundIsNotHeldWhileItComes) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer starts no threads in a child forked from a process that has some";
#elif defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory is no measure of what the read holds";
#endif
    const std::string answer = "HTTP/1.1 200 X\r\nConnection: close\r\n\r\n" + std::string(120u << 20, '\n');
    Test_Server server([&](const Seen_Request&) { return answer; });
    ASSERT_GT(server.port(), 0);
    const std::string url = "net://" + server.url("/large.obj");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // An exception must not reach the test runner of the child.
        try {
            kts::Context pool;
            kio::Context files;
            kam::Context ctx;
            if (!kts::init(pool, 2)) _exit(201);
            kio::Init_Options options;
            options.flags = kio::Init_Flag::MEM_MOUNT | kio::Init_Flag::NET_MOUNT;
            options.kts_ctx = &pool;
            if (!kio::init(&files, options)) _exit(202);
            files.net_max_size = 80u << 20;
            if (!kam::init(&ctx, &pool, &files)) _exit(203);
            ctx.network_reads.store(true);
            rusage before{}, after{};
            getrusage(RUSAGE_SELF, &before);
            kam::Resource* r = kam::read_file_of_kind(&ctx, url, 0, kam::KIND_MODEL, kio::Cache_Policy{});
            if (!r) _exit(204);
            const kam::Status status = kam::wait(r);
            const std::string why = kam::reason(r);
            getrusage(RUSAGE_SELF, &after);
            const bool said = why == "Network read failed: " + url.substr(6) + ": the answer is larger than 80 MB";
            _exit(status == kam::Status::COMPLETED || !said
                      ? 200
                      : int(std::min<long>((after.ru_maxrss - before.ru_maxrss) / 1024, 199)));
        } catch (...) {
            _exit(202);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 202) << "an exception";
    EXPECT_NE(WEXITSTATUS(status), 200) << "not refused for its size";
    EXPECT_LT(WEXITSTATUS(status), 80) << "MiB grown";
}

// An HTTPS server whose certificate no trusted authority signed: the reason
// is the certificate's.
TEST_F(Kam_Network, AnUntrustedCertificateIsTheReason) {
    if (!http_testing::have_tls_tools()) GTEST_SKIP() << "needs openssl and python3";
    ctx.network_reads.store(true);
    Test_Server plain([](const Seen_Request&) { return http_testing::response(200, TRIANGLE); });
    http_testing::Certificates certificates;
    ASSERT_TRUE(certificates.make());
    std::string script = CINDROVA_TEST_DATA;
    script.replace(script.rfind("/kam/tests/data"), std::string::npos, "/http/tests/data/tls_server.py");
    http_testing::Tls_Server server;
    ASSERT_TRUE(server.start(script, certificates, {std::to_string(plain.port())}));
    const std::string url = server.url("/m.obj");
    const auto [status, why] = read_model(url);
    EXPECT_NE(status, kam::Status::COMPLETED);
    EXPECT_EQ(why.rfind("Network read failed: " + url + ": SSL certificate problem", 0), 0u) << why;
}

}  // namespace
