#pragma once
// A tiny HTTP/1.1 server for tests, on 127.0.0.1 and a port the system
// picks. One connection at a time, one request per connection; the handler
// answers with the raw response bytes. The server stops itself in its
// destructor and after a bounded number of connections; every wait on a
// socket has a short limit.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace http_testing {

struct Seen_Request {
    std::string raw;        // everything read, also when it was no HTTP at all
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers;   // names in lower case
    std::string body;
};

// Builds a response: status line, the given headers, Content-Length and
// Connection: close, then the body.
inline std::string response(int code, std::string_view body, const std::vector<std::string>& headers = {}) {
    std::string r = "HTTP/1.1 " + std::to_string(code) + " X\r\n";
    for (const std::string& h : headers) r += h + "\r\n";
    r += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    r += body;
    return r;
}

class Test_Server {
public:
    using Handler = std::function<std::string(const Seen_Request&)>;

    explicit Test_Server(Handler handler) : handler_(std::move(handler)) {
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listen_fd_, 16) != 0)
            return;
        socklen_t len = sizeof addr;
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { run(); });
    }

    ~Test_Server() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
        if (listen_fd_ >= 0) ::close(listen_fd_);
    }

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by the path.
    std::string url(std::string_view path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
    }
    // The same without the scheme.
    std::string host_path(std::string_view path) const {
        return "127.0.0.1:" + std::to_string(port_) + std::string(path);
    }
    std::vector<Seen_Request> requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_.size();
    }

private:
    static constexpr int MAX_CONNECTIONS = 200;
    static constexpr int READ_LIMIT_MS = 2000;

    void run() {
        for (int served = 0; served < MAX_CONNECTIONS && !stop_.load();) {
            pollfd p{listen_fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            ++served;
            serve(fd);
            ::close(fd);
        }
    }

    // Reads until the end of the headers and the announced body, or until
    // the time limit or the peer's end.
    bool read_request(int fd, Seen_Request& r) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(READ_LIMIT_MS);
        size_t header_end = std::string::npos;
        size_t need = 0;
        char buffer[4096];
        while (!stop_.load()) {
            if (header_end != std::string::npos && r.raw.size() >= header_end + need) return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, int(std::min<int64_t>(left.count(), 50))) <= 0) continue;
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            r.raw.append(buffer, size_t(n));
            if (header_end == std::string::npos) {
                size_t end = r.raw.find("\r\n\r\n");
                if (end == std::string::npos) continue;
                header_end = end + 4;
                parse_head(r, r.raw.substr(0, end));
                auto cl = r.headers.find("content-length");
                need = cl == r.headers.end() ? 0 : size_t(std::stoul(cl->second));
            }
        }
        return false;
    }

    static void parse_head(Seen_Request& r, const std::string& head) {
        size_t line_end = head.find("\r\n");
        std::string first = head.substr(0, line_end);
        size_t s1 = first.find(' ');
        size_t s2 = first.find(' ', s1 + 1);
        r.method = first.substr(0, s1);
        r.target = s1 == std::string::npos ? "" : first.substr(s1 + 1, s2 - s1 - 1);
        size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
        while (pos < head.size()) {
            size_t e = head.find("\r\n", pos);
            if (e == std::string::npos) e = head.size();
            std::string line = head.substr(pos, e - pos);
            size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
                size_t v = line.find_first_not_of(' ', colon + 1);
                r.headers[name] = v == std::string::npos ? "" : line.substr(v);
            }
            pos = e + 2;
        }
    }

    void serve(int fd) {
        Seen_Request r;
        const bool complete = read_request(fd, r);
        if (complete) {
            size_t header_end = r.raw.find("\r\n\r\n") + 4;
            r.body = r.raw.substr(header_end);
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            seen_.push_back(r);
        }
        if (!complete) return;
        const std::string answer = handler_(r);
        size_t sent = 0;
        while (sent < answer.size()) {
            ssize_t n = ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += size_t(n);
        }
    }

    Handler handler_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Seen_Request> seen_;
};

}  // namespace http_testing
