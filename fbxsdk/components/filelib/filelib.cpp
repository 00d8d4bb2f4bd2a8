#include "fbxsdk/components/filelib/filelib.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "fbxsdk/components/iff/iffchunk.h"

extern char** environ;

namespace filelib {

namespace {

int Fail(int code) {
    iff::fileLibError = code;
    return code;
}

SearchList* current_list = nullptr;

std::string Env(const char* name, const char* fallback = "") {
    const char* v = std::getenv(name);
    return v ? v : fallback;
}

}  // namespace

pid_t CfStartProcess(const std::vector<std::string>& argv, int in, int out) {
    if (argv.empty() || argv[0].empty()) {
        Fail(kSystem);
        return -1;
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in >= 0 && in != 0) posix_spawn_file_actions_adddup2(&actions, in, 0);
    if (out >= 0 && out != 1) posix_spawn_file_actions_adddup2(&actions, out, 1);
    pid_t pid = -1;
    const int r = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0) {
        errno = r;
        Fail(kSystem);
        return -1;
    }
    return pid;
}

int CfWaitProcess(pid_t pid) {
    if (pid <= 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Pipe CfOpenPipe(const std::vector<std::string>& argv, const char* mode, int fd) {
    Pipe p;
    int ends[2];
    if (!mode || pipe2(ends, O_CLOEXEC) != 0) {
        Fail(kSystem);
        return p;
    }
    const bool reading = mode[0] == 'r';
    // Reading: the child reads fd and writes the pipe; writing: the child
    // reads the pipe and writes fd.
    p.reads = reading;
    p.child = reading ? CfStartProcess(argv, fd, ends[1]) : CfStartProcess(argv, ends[0], fd);
    close(reading ? ends[1] : ends[0]);
    const int kept = reading ? ends[0] : ends[1];
    if (p.child < 0) {
        close(kept);
        return p;
    }
    p.stream = fdopen(kept, reading ? "rb" : "wb");
    if (!p.stream) {
        close(kept);
        CfWaitProcess(p.child);
        p.child = -1;
        Fail(kSystem);
    }
    return p;
}

std::vector<std::string> CfFilterProgram(const char* name) {
    // "zcat" is gzip's decompression to standard output; gzip is run
    // itself, since the zcat script looks gzip up on PATH. "compress" is
    // forced to write its output even when it saves nothing.
    static const struct {
        const char* name;
        std::vector<std::string> argv;
    } places[] = {
        {"zcat", {"/usr/bin/gzip", "-dc"}},
        {"zcat", {"/bin/gzip", "-dc"}},
        {"compress", {"/usr/bin/compress", "-f"}},
        {"compress", {"/bin/compress", "-f"}},
    };
    for (const auto& place : places) {
        if (!name || std::strcmp(place.name, name) != 0) continue;
        struct stat st;
        const char* program = place.argv[0].c_str();
        if (::stat(program, &st) == 0 && S_ISREG(st.st_mode) && ::access(program, X_OK) == 0) return place.argv;
    }
    errno = ENOENT;
    Fail(kSystem);
    return {};
}

namespace {

// A worker writing into a pipe whose reader is gone gets EPIPE, not a
// signal that would end the process.
void BlockBrokenPipeSignal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace

Pipe CfOpenFilter(const std::vector<std::string>& argv, const char* mode, FILE* stream, bool worker,
                  const std::vector<uint8_t>& head, bool close_source) {
    Pipe p;
    if (!mode || !stream) {
        Fail(kSystem);
        return p;
    }
    const bool reading = mode[0] == 'r';
    if (!worker) {
        std::fflush(stream);
        return CfOpenPipe(argv, reading ? "r" : "w", fileno(stream));
    }
    // The worker's pipe: the child reads its far end (feeder) or writes its
    // near end (drain).
    int work[2];
    if (pipe2(work, O_CLOEXEC) != 0) {
        Fail(kSystem);
        return p;
    }
    p = CfOpenPipe(argv, reading ? "r" : "w", reading ? work[0] : work[1]);
    ::close(reading ? work[0] : work[1]);
    const int kept = reading ? work[1] : work[0];
    if (!p.stream) {
        ::close(kept);
        return p;
    }
    p.source = stream;
    p.close_source = close_source;
    p.feeds = reading;
    if (reading) {
        p.worker = std::thread([kept, stream, head] {
            BlockBrokenPipeSignal();
            bool ok = head.empty() || CfWriteAll(kept, head.data(), head.size()) == head.size();
            char piece[512];
            while (ok) {
                const size_t n = std::fread(piece, 1, sizeof piece, stream);
                if (n == 0) break;
                ok = CfWriteAll(kept, piece, n) == n;
            }
            ::close(kept);
        });
    } else {
        p.worker = std::thread([kept, stream, close_source] {
            char piece[512];
            for (;;) {
                const ssize_t n = ::read(kept, piece, sizeof piece);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0 || std::fwrite(piece, 1, size_t(n), stream) != size_t(n)) break;
            }
            ::close(kept);
            std::fflush(stream);
            if (close_source) std::fclose(stream);
        });
    }
    return p;
}

int CfClosePipe(Pipe& p) {
    if (p.stream) std::fclose(p.stream);
    p.stream = nullptr;
    // A child whose output the library stopped reading ends on a broken
    // pipe: that is how reading less than all of it ends, not a failure.
    int status = -1;
    if (p.child > 0) {
        int raw = 0;
        pid_t r;
        while ((r = waitpid(p.child, &raw, 0)) < 0 && errno == EINTR) {}
        if (r == p.child)
            status = WIFEXITED(raw)                                            ? WEXITSTATUS(raw)
                     : p.reads && WIFSIGNALED(raw) && WTERMSIG(raw) == SIGPIPE ? 0
                                                                               : -1;
    }
    p.child = -1;
    if (p.worker.joinable()) p.worker.join();
    // A drain closed its stream itself; a feeder only read it.
    if (p.feeds && p.source && p.close_source) std::fclose(p.source);
    p.source = nullptr;
    p.feeds = false;
    return status;
}

size_t CfWriteAll(int fd, const void* bytes, size_t count) {
    const char* b = static_cast<const char*>(bytes);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, b + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(kSystem);
            break;
        }
        done += size_t(n);
    }
    return done;
}

bool CfHasSuffix(const char* name, const char* suffix) {
    if (!name || !suffix || name[0] == '|' || std::strncmp(name, "pipe:", 5) == 0) return false;
    const size_t n = std::strlen(suffix);
    for (const char* p = std::strchr(name, '.'); p; p = std::strchr(p + 1, '.')) {
        if (std::strncmp(p + 1, suffix, n) != 0) continue;
        const char after = p[1 + n];
        if (after == 0 || after == ',' || after == '.') return true;
    }
    return false;
}

std::string CfDefaultSearchText(const char* name) {
    const std::string n = name ? name : "";
    static const std::string graph = Env("GRAPH", ".");
    const std::string h = Env("HOME"), f = Env("FLIB"), p = Env("PSOFT");
    return ". " + h + "/.flib/" + n + " " + h + "/.psoft/" + n + " " + graph + "/flib/" + n + " " + graph + "/psoft/" +
           n + " " + f + "/" + n + " " + p + "/" + n + " /usr/lib/flib/" + n + " /usr/lib/psoft/" + n +
           " /usr/local/psoft/lib/" + n + " /usr/local/spi/lib/" + n;
}

void CfParseSearchList(SearchList* list, const char* text) {
    if (!list || !text) return;
    const std::string t(text, strnlen(text, 4095));
    size_t i = 0;
    while (i <= t.size()) {
        const size_t j = std::min(t.find_first_of("\t;", i), t.size());
        std::string entry = t.substr(i, j - i);
        i = j + 1;
        if (entry.size() >= 261) {
            Fail(kEntryTooLong);
            continue;
        }
        while (!entry.empty() && entry.back() == '/') entry.pop_back();
        list->directories.push_back(entry + "/");
    }
}

SearchList* CfNewSearchList(const char* text) {
    auto* list = new SearchList();
    CfParseSearchList(list, text);
    return list;
}

void CfFreeSearchList(SearchList* list) {
    if (current_list == list) current_list = nullptr;
    delete list;
}

SearchList* CfSetSearchList(SearchList* list) {
    SearchList* previous = current_list;
    current_list = list;
    return previous;
}

int CfOpenRegularForRead(const char* name) {
    if (!name || !*name) {
        errno = ENOENT;
        return -1;
    }
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    // Reads of a regular file never wait anyway; the flag goes so that
    // the descriptor behaves as an ordinary one wherever it is handed on.
    const int status = ::fcntl(fd, F_GETFL);
    if (status != -1) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

FILE* CfFopenRegularForRead(const char* name) {
    const int fd = CfOpenRegularForRead(name);
    if (fd < 0) return nullptr;
    FILE* f = ::fdopen(fd, "rb");
    if (!f) ::close(fd);
    return f;
}

bool CfIsRegularFile(const char* name) {
    const int fd = CfOpenRegularForRead(name);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool CfReadRegularFile(const char* name, size_t limit, std::string& out) {
    out.clear();
    const int fd = CfOpenRegularForRead(name);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && uint64_t(st.st_size) <= limit;
    if (ok) {
        // The size may change while it is read: never more than the limit.
        char buffer[1 << 16];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            if (out.size() + size_t(n) > limit) {
                ok = false;
                break;
            }
            out.append(buffer, size_t(n));
        }
    }
    ::close(fd);
    if (!ok) out.clear();
    return ok;
}

int CfAccess(const char* name, int mode) { return name && ::access(name, mode) == 0 ? 0 : -1; }

int CfStat(const char* name, struct stat* out) {
    if (!name) return -1;
    std::string n = name;
    if (n.size() > 1 && (n.back() == '/' || n.back() == '\\') && n[n.size() - 2] != ':') n.pop_back();
    return ::stat(n.c_str(), out);
}

namespace {
// The look-up of CfFindFile through the given list (none: the name alone).
const char* FindFileIn(const SearchList* search, const char* name, const char* mode) {
    if (!name || !*name) {
        Fail(kNoName);
        return nullptr;
    }
    if (!mode || mode[0] != 'r') {
        Fail(kNotReadMode);
        return nullptr;
    }
    const int access = std::strncmp(mode, "r+", 2) == 0 ? (R_OK | W_OK) : R_OK;
    auto fits = [&](const std::string& candidate, bool& denied) {
        struct stat st {};
        if (CfAccess(candidate.c_str(), access) != 0) {
            denied = denied || errno == EPERM;
            return false;
        }
        return CfStat(candidate.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
    };
    bool denied = false;
    const bool relative = name[0] != '0' && name[0] != '/' && name[0] != '\\' && name[1] != ':';
    if (search && relative) {
        for (const std::string& dir : search->directories) {
            if (fits(dir + name, denied)) {
                iff::fileLibError = 0;
                return dir.c_str();
            }
        }
        // A candidate refused for permission is the reason given.
        if (denied) errno = EPERM;
        Fail(kSystem);
        return nullptr;
    }
    if (fits(name, denied)) {
        iff::fileLibError = 0;
        return "";
    }
    Fail(kSystem);
    return nullptr;
}
}  // namespace

const char* CfFindFile(const char* name, const char* mode) { return FindFileIn(current_list, name, mode); }

std::string CfFindDriver(const char* host) {
    if (!host || !*host) return std::string();
    // The default text separates its folders by spaces, where a list's text
    // separates them by ';'. The current folder is not searched: a driver
    // is a program, and "." would run whatever lies where the user works.
    std::string text = CfDefaultSearchText("drivers");
    std::replace(text.begin(), text.end(), ' ', ';');
    if (text.rfind(".;", 0) == 0) text.erase(0, 2);
    // The drivers' list is searched without being made the current one, so
    // that other threads' look-ups keep the list they set.
    SearchList* list = CfNewSearchList(text.c_str());
    const char* dir = FindFileIn(list, host, "r");
    std::string found =
        dir && CfAccess((std::string(dir) + host).c_str(), F_OK) == 0 ? std::string(dir) : std::string();
    CfFreeSearchList(list);
    return found;
}

std::string CfTempName(const char* prefix) {
    // The folder is chosen at the first call and kept for the process.
    static const std::string dir = [] {
        std::string d = Env("FLTMPDIR");
        if (d.empty()) d = Env("TMPDIR");
        // This platform's temporary folder is /tmp (/usr/tmp is often absent).
        return d.empty() ? std::string("/tmp") : d;
    }();
    static std::atomic<int> counter{0};
    // Unique within the process and across processes; CfTempFile creates
    // the file exclusively, so a name taken meanwhile is never reused.
    return dir + "/" + (prefix ? prefix : "") + std::to_string(getpid()) + "." + std::to_string(++counter);
}

int CfTempFile() {
    for (int attempt = 0; attempt < 16; attempt++) {
        const std::string name = CfTempName("floc");
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::unlink(name.c_str());
            return fd;
        }
        if (errno != EEXIST) break;
    }
    Fail(kSystem);
    return -1;
}

}  // namespace filelib
