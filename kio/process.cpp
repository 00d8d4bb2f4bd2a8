// Process spawning: the host provider on posix_spawn with pipes, the "null"
// provider, and the mount kind "process" that serves a child's standard
// streams as the files "0", "1" and "2".
#include "kio/process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "base/log.h"

namespace kio {

namespace {

// ---- the mount kind "process" -------------------------------------------------

// The instance: the parent's ends of the three pipes (-1 when not made).
// With COMBINE_OUTPUT the error pipe is the output pipe.
struct Process_Pipes {
    kts::Mutex lock;
    int stdin_pipe = -1;
    int stdout_pipe = -1;
    int stderr_pipe = -1;
    bool opened[3] = {false, false, false};
};

// A pipe file is its descriptor, kept off zero so that no file is null.
File* file_of_fd(int fd) { return reinterpret_cast<File*>(intptr_t(fd) + 1); }
int fd_of_file(File* file) { return int(reinterpret_cast<intptr_t>(file) - 1); }

Process_Pipes* pipes_of(Mount* mount) { return static_cast<Process_Pipes*>(mount->instance); }

struct Posix_Process {
    Process base;   // first: the record begins with the context
    pid_t pid = -1;
    int stdin_pipe = -1;
    int stdout_pipe = -1;
    int stderr_pipe = -1;
    Stream* stdin = nullptr;
    Stream* stdout = nullptr;
    Stream* stderr = nullptr;
};

const char* process_name() { return "process"; }

Init_Result process_init(Context*, const Mount_Request& request) {
    if (request.source_kind != Source_Kind::POINTER || !request.pointer) return {};
    const Posix_Process* p = static_cast<const Posix_Process*>(request.pointer);
    auto pipes = std::make_unique<Process_Pipes>();
    pipes->stdin_pipe = p->stdin_pipe;
    pipes->stdout_pipe = p->stdout_pipe;
    pipes->stderr_pipe = p->stderr_pipe;
    return {pipes.release(), true};
}

void process_fini(Context*, void* instance) { std::unique_ptr<Process_Pipes> owner(static_cast<Process_Pipes*>(instance)); }

File_Result process_open(Mount* mount, std::string_view path, uint8_t) {
    Process_Pipes* pipes = pipes_of(mount);
    if (path.empty()) return {};
    int which;
    switch (path[0]) {
        case '0': which = 0; break;
        case '1': which = 1; break;
        case '2': which = 2; break;
        default: return {};
    }
    kts::Lock_Guard<kts::Mutex> guard(pipes->lock);
    const int fd = which == 0 ? pipes->stdin_pipe : which == 1 ? pipes->stdout_pipe : pipes->stderr_pipe;
    if (fd < 0) return {};
    // One stream per pipe: a second stream would close the descriptor a
    // second time, by then perhaps another file's.
    const int slot = (which == 2 && pipes->stderr_pipe == pipes->stdout_pipe) ? 1 : which;
    if (pipes->opened[slot]) return {};
    pipes->opened[slot] = true;
    return {file_of_fd(fd), true};
}

bool process_close(Mount*, File* file) {
    const int fd = fd_of_file(file);
    if (fd < 0) return false;
    return ::close(fd) == 0;
}

uint64_t process_read_at(Mount* mount, File* file, void* data, uint64_t size, uint64_t) {
    Process_Pipes* pipes = pipes_of(mount);
    const int fd = fd_of_file(file);
    if (fd != pipes->stdout_pipe && fd != pipes->stderr_pipe) return 0;
    if (size == 0) return 0;
    for (;;) {
        // Blocks while the child runs and has written nothing; 0 once it has
        // ended and the pipe is empty.
        ssize_t n = ::read(fd, data, size > 0x7ffff000ull ? 0x7ffff000ull : size);
        if (n >= 0) return uint64_t(n);
        if (errno != EINTR) return 0;
    }
}

// Writes without letting a child that closed its input end the program: the
// broken-pipe signal is blocked on this thread for the write and a pending
// one is taken back before the mask is restored.
uint64_t process_write_at(Mount*, File* file, const void* data, uint64_t size, uint64_t) {
    const int fd = fd_of_file(file);
    if (fd < 0 || size == 0) return 0;
    sigset_t pipe_set, previous;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, &previous);
    ssize_t n;
    do {
        n = ::write(fd, data, size > 0x7ffff000ull ? 0x7ffff000ull : size);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && errno == EPIPE && !sigismember(&previous, SIGPIPE)) {
        const timespec zero{0, 0};
        while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return n > 0 ? uint64_t(n) : 0;
}

Size_Result process_stat(Mount*, File*) { return {0, false}; }
bool process_truncate(Mount*, File*, uint64_t) { return false; }
bool process_flush(Mount*, File*) { return false; }
bool process_ready(Mount*, File* file) { return file != nullptr; }
void process_reset(Mount*, File*) {}
bool process_remove(Mount*, std::string_view) { return false; }
bool process_rename(Mount*, std::string_view, std::string_view) { return false; }
List_Result process_list(Mount*, std::string_view) { return {}; }
bool process_mkdir(Mount*, std::string_view) { return false; }
bool process_rmdir(Mount*, std::string_view) { return false; }

// ---- the host provider ----------------------------------------------------------

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// A child nobody joins is still reaped, so that it does not linger as a
// zombie for the rest of the run.
void reap_in_background(pid_t pid) {
    std::thread([pid]() {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

struct Pipe {
    int read = -1;
    int write = -1;
    bool make() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        read = fds[0];
        write = fds[1];
        return true;
    }
    void close() {
        close_fd(read);
        close_fd(write);
    }
};

Spawn_Result host_spawn(Context* ctx, const std::vector<std::string>& command, const Environment& environment,
                        uint8_t flags, std::string_view cwd) {
    if (!ctx || command.empty() || command[0].empty()) return {};

    // Environment: the captured one first (with INHERIT_ENVIRONMENT), the
    // caller's entries replacing those of the same name.
    Environment merged;
    if (flags & Process_Flag::INHERIT_ENVIRONMENT) merged = ctx->environment;
    for (const auto& [name, value] : environment) merged[name] = value;
    std::vector<std::string> env_lines;
    env_lines.reserve(merged.size());
    for (const auto& [name, value] : merged) env_lines.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& line : env_lines) envp.push_back(line.data());
    envp.push_back(nullptr);

    std::vector<std::string> args(command.begin(), command.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    auto p = std::make_unique<Posix_Process>();
    p->base.ctx = ctx;
    const bool capture = (flags & Process_Flag::CAPTURE_STDIO) && !(flags & Process_Flag::DETACHED);
    const bool combine = flags & Process_Flag::COMBINE_OUTPUT;

    Pipe in, out, err;
    auto close_all = [&]() {
        in.close();
        out.close();
        err.close();
    };
    if (capture) {
        if (!in.make() || !out.make() || (!combine && !err.make())) {
            close_all();
            return {};
        }
    }

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        close_all();
        return {};
    }
    bool actions_ok = true;
    if (capture) {
        // The pipes are close-on-exec; dup2 gives the child plain copies on
        // 0, 1 and 2 and nothing else of ours.
        actions_ok = posix_spawn_file_actions_adddup2(&actions, in.read, 0) == 0 &&
                     posix_spawn_file_actions_adddup2(&actions, out.write, 1) == 0 &&
                     posix_spawn_file_actions_adddup2(&actions, combine ? out.write : err.write, 2) == 0;
    }
    std::string folder(cwd);
    if (actions_ok && !folder.empty()) actions_ok = posix_spawn_file_actions_addchdir_np(&actions, folder.c_str()) == 0;
    if (!actions_ok) {
        posix_spawn_file_actions_destroy(&actions);
        close_all();
        return {};
    }

    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        log_debug("Error spawning \"%s\": 0x%x", process_command_line(command).c_str(), unsigned(error));
        close_all();
        return {};
    }
    p->pid = pid;

    if (flags & Process_Flag::DETACHED) {
        reap_in_background(pid);
        return {nullptr, true};
    }
    if (!capture) return {&p.release()->base, true};

    // The child's ends belong to the child now.
    close_fd(in.read);
    close_fd(out.write);
    close_fd(err.write);
    p->stdin_pipe = in.write;
    p->stdout_pipe = out.read;
    p->stderr_pipe = combine ? out.read : err.read;

    Mount_Request request;
    request.flags = File_Flag::READ | File_Flag::WRITE;
    request.source_kind = Source_Kind::POINTER;
    request.pointer = p.get();
    const std::string label = "pid:" + std::to_string(pid);
    Mount_Result m = mount(ctx, label, Mount_Flag::READ | Mount_Flag::WRITE | Mount_Flag::AUTO_UNMOUNT,
                           &process_operations, request);
    bool opened = m.ok;
    if (opened) {
        Stream_Result s0 = stream_open_file_on(ctx, m.mount, "0", File_Flag::WRITE);
        Stream_Result s1 = stream_open_file_on(ctx, m.mount, "1", File_Flag::READ);
        Stream_Result s2 = combine ? Stream_Result{nullptr, true} : stream_open_file_on(ctx, m.mount, "2", File_Flag::READ);
        p->stdin = s0.stream;
        p->stdout = s1.stream;
        p->stderr = combine ? nullptr : s2.stream;
        opened = s0.ok && s1.ok && s2.ok;
        if (!opened) {
            // An open stream closes its own pipe, and the last one closed
            // takes the mount with it; pipes without a stream are closed
            // here, and with no stream at all the mount goes explicitly.
            bool any = false;
            auto drop = [&](Stream*& stream, int& fd) {
                if (stream) {
                    stream_close(stream);
                    stream = nullptr;
                    any = true;
                } else {
                    close_fd(fd);
                }
            };
            drop(p->stdin, p->stdin_pipe);
            drop(p->stdout, p->stdout_pipe);
            if (!combine) drop(p->stderr, p->stderr_pipe);
            if (!any) unmount(ctx, m.mount);
        }
    } else {
        close_fd(p->stdin_pipe);
        close_fd(p->stdout_pipe);
        if (!combine) close_fd(p->stderr_pipe);
    }
    if (!opened) {
        // The child keeps running; it is reaped in the background.
        reap_in_background(pid);
        return {};
    }
    return {&p.release()->base, true};
}

Posix_Process* posix_of(Process* process) { return reinterpret_cast<Posix_Process*>(process); }

int64_t host_join(Process* process) {
    if (!process) return -1;
    Posix_Process* p = posix_of(process);
    if (p->stdin) {
        stream_close(p->stdin);
        p->stdin = nullptr;
    }
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(p->pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r != p->pid) return -1;
    int64_t code = -1;
    if (WIFEXITED(status)) code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) code = 128 + WTERMSIG(status);
    if (p->stdout) stream_close(p->stdout);
    if (p->stderr) stream_close(p->stderr);
    std::unique_ptr<Posix_Process> owner(p);
    return code;
}

Stream* host_stdin(Process* process) { return process ? posix_of(process)->stdin : nullptr; }
Stream* host_stdout(Process* process) { return process ? posix_of(process)->stdout : nullptr; }
Stream* host_stderr(Process* process) { return process ? posix_of(process)->stderr : nullptr; }

// ---- the "null" provider ----------------------------------------------------------

Spawn_Result null_spawn(Context*, const std::vector<std::string>&, const Environment&, uint8_t, std::string_view) {
    return {};
}
int64_t null_join(Process*) { return 1; }
Stream* null_stream(Process*) { return nullptr; }

}  // namespace

const Mount_Operations process_operations = {
    process_name,  process_init,   process_fini,   process_open,   nullptr,       process_close,  process_read_at,
    process_write_at, process_stat, process_truncate, process_flush, process_ready, process_reset, process_remove,
    process_rename, process_list,  process_mkdir,  process_rmdir,  nullptr,       nullptr,
};

const Process_Provider host_process_provider = {
    "win32", host_spawn, host_join, nullptr, host_stdin, host_stdout, host_stderr, nullptr,
};

const Process_Provider null_process_provider = {
    "null", null_spawn, null_join, nullptr, null_stream, null_stream, null_stream, nullptr,
};

std::string process_command_line(const std::vector<std::string>& command) {
    std::string line;
    for (size_t i = 0; i < command.size(); ++i) {
        const std::string& a = command[i];
        if (i > 0) line.push_back(' ');
        const bool quote = a.find_first_of(" \t\v") != std::string::npos;
        if (quote) line.push_back('"');
        for (size_t k = 0; k < a.size(); ++k) {
            const char c = a[k];
            if (c == '"') line += "\\\"";
            else if (c == '\\' && k + 1 < a.size() && a[k + 1] == '"') line += "\\\\";
            else line.push_back(c);
        }
        if (quote) line.push_back('"');
    }
    return line;
}

std::string process_command_list(const std::vector<std::string>& command) {
    std::string out = "[";
    for (size_t i = 0; i < command.size(); ++i) {
        if (i > 0) out += ", ";
        out += "\"" + command[i] + "\"";
    }
    out += "]";
    return out;
}

Spawn_Result process_spawn(Context* ctx, const std::vector<std::string>& command, const Environment& environment,
                           uint8_t flags, std::string_view cwd) {
    log_info("Spawning: %s", process_command_list(command).c_str());
    if (!ctx || !ctx->process_provider || !ctx->process_provider->spawn) return {};
    return ctx->process_provider->spawn(ctx, command, environment, flags, cwd);
}

namespace {
const Process_Provider* provider_of(Process* process) {
    return process && process->ctx ? process->ctx->process_provider : nullptr;
}
}  // namespace

int64_t process_join(Process* process) {
    const Process_Provider* p = provider_of(process);
    return p && p->join ? p->join(process) : -1;
}

Stream* process_stdin(Process* process) {
    const Process_Provider* p = provider_of(process);
    return p && p->stdin ? p->stdin(process) : nullptr;
}

Stream* process_stdout(Process* process) {
    const Process_Provider* p = provider_of(process);
    return p && p->stdout ? p->stdout(process) : nullptr;
}

Stream* process_stderr(Process* process) {
    const Process_Provider* p = provider_of(process);
    return p && p->stderr ? p->stderr(process) : nullptr;
}

std::string process_read_all(Stream* stream) {
    std::string out;
    if (!stream) return out;
    char buffer[4096];
    for (;;) {
        Count_Result r = stream_read_at(stream, buffer, sizeof buffer, 0);
        if (!r.ok) break;
        out.append(buffer, r.count);
    }
    stream_reset(stream);
    return out;
}

}  // namespace kio
