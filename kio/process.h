#pragma once
// Spawning other programs. A process provider (a named table of procedures,
// chosen by kio::init) starts a child from an argument vector, an
// environment, flags and a working folder, and joins it for its exit code.
// With CAPTURE_STDIO the child's standard streams are pipes, exposed as the
// files "0", "1" and "2" of a small mount "pid:%d" and handed out as
// ordinary streams. The program is started directly from the argument
// vector; no shell ever sees it. A program named without a folder is looked
// up on this process's PATH.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kio/kind.h"

namespace kio {

struct Process_Flag {
    static constexpr uint8_t CAPTURE_STDIO = 1;
    static constexpr uint8_t COMBINE_OUTPUT = 2;        // standard error goes into standard output
    static constexpr uint8_t INHERIT_ENVIRONMENT = 4;   // start from the environment kio captured
    static constexpr uint8_t DETACHED = 8;              // nobody joins the child; nothing is captured
};

using Environment = std::map<std::string, std::string, std::less<>>;

// Every provider's record begins with this, so that joining and the stream
// getters find the provider through the context.
struct Process {
    Context* ctx = nullptr;
};

struct Spawn_Result {
    Process* process = nullptr;
    bool ok = false;
};

struct Process_Provider {
    const char* name;
    Spawn_Result (*spawn)(Context* ctx, const std::vector<std::string>& command, const Environment& environment,
                          uint8_t flags, std::string_view cwd);
    int64_t (*join)(Process* process);
    bool (*terminate)(Process* process);
    Stream* (*stdin)(Process* process);
    Stream* (*stdout)(Process* process);
    Stream* (*stderr)(Process* process);
    bool (*running)(Process* process);
};

// The host provider (posix_spawn with pipes). It carries the name the rest
// of the system knows the host provider by, "win32".
extern const Process_Provider host_process_provider;
// Spawns nothing; join answers 1.
extern const Process_Provider null_process_provider;

// The mount kind "process": files "0", "1", "2" of one spawned child.
extern const Mount_Operations process_operations;

// Logs "Spawning: %v" with the command list, then spawns through the
// context's provider. Fails without a provider.
Spawn_Result process_spawn(Context* ctx, const std::vector<std::string>& command, const Environment& environment,
                           uint8_t flags, std::string_view cwd);
// Closes the child's input, waits for it to end, closes its output streams
// and frees the process. -1 when the exit code cannot be read (nothing is
// freed then). A child ended by a signal answers 128 + the signal number.
int64_t process_join(Process* process);
Stream* process_stdin(Process* process);
Stream* process_stdout(Process* process);
Stream* process_stderr(Process* process);

// The command list as one line, quoted the way a Windows command line is:
// arguments holding a blank, tab or vertical tab in double quotes, every
// double quote as \" and a backslash before a double quote doubled. Used
// for the log; the host provider hands the argument vector over unchanged.
std::string process_command_line(const std::vector<std::string>& command);
// The command list as the log prints it: ["a", "b c"].
std::string process_command_list(const std::vector<std::string>& command);

// Reads a stream to its end (a pipe ends when the child closes it).
std::string process_read_all(Stream* stream);

}  // namespace kio
