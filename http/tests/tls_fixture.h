#pragma once
// For tests over TLS: a private certificate authority with a server
// certificate for 127.0.0.1 signed by it (made with openssl), and a Python
// HTTPS server script run as a child process that prints its port and ends
// when its standard input closes.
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
#include <vector>

extern char** environ;

namespace http_testing {

inline bool run_quietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

inline bool have_tls_tools() { return run_quietly("command -v openssl") && run_quietly("command -v python3"); }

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
        return run_quietly("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=TestCA -keyout " + f +
                           "/ca.key -out " + ca) &&
               run_quietly("openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout " + key + " -out " + f +
                           "/server.csr") &&
               run_quietly("printf 'subjectAltName=IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\n' > " + f + "/ext.cnf") &&
               run_quietly("openssl x509 -req -in " + f + "/server.csr -CA " + ca + " -CAkey " + f +
                           "/ca.key -CAcreateserial -days 2 -extfile " + f + "/ext.cnf -out " + cert);
    }
    ~Certificates() {
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }
};

// python3 <script> <cert> <key> <extra arguments...>
struct Tls_Server {
    pid_t pid = -1;
    int to_child = -1;
    int port = 0;
    bool start(const std::string& script, const Certificates& c, const std::vector<std::string>& extra) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<const char*> argv = {"python3", script.c_str(), c.cert.c_str(), c.key.c_str()};
        for (const std::string& e : extra) argv.push_back(e.c_str());
        argv.push_back(nullptr);
        const int rc = posix_spawnp(&pid, "python3", &actions, nullptr, const_cast<char**>(argv.data()), environ);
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

}  // namespace http_testing
